// The "GIF & Video Capture" window and the screenshot to the clipboard. What it shows and does lives
// in CaptureWindowModel and in the emulator's recorders; this file draws and wires.

#include "core/capture/ClipboardImage.h"
#include "core/capture/FfmpegRecorder.h"
#include "core/capture/PngImage.h"
#include "core/capture/VideoCaptureSink.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuRows.h"
#include "ui/shell/RootWindow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

namespace vsl::ui {

namespace {

// Reads the emulated picture for stills and GIF frames, and draws the one window that starts,
// stops and reports GIF and video recording. Each call of DrawGifCaptureWindow first services the
// recorders, then draws the GIF half and hands over to DrawVideoCaptureSection for the rest.
// CaptureGifFrameIfRecording runs apart from the drawing and feeds pictures to the same
// m_captureModel that the controls edit. While drawing, both halves append tab-separated lines to
// m_captureDescribed, a text account of the controls, their values and their screen positions.
constexpr char kIconRecord[] = "\xef\x86\x92";  // U+F192 circle-dot
// The window's title after its film icon; "GIF Capture" is its identity.
const char* CaptureTitle()
{
    // ImGui takes the window's ID from the part starting at ###, so the icon and visible words can
    // change without losing the stored position and size. The static string is built once, which
    // keeps the returned pointer valid after the call.
    static const std::string title = std::string(icons::kIconFilm) + " GIF & Video Capture###GIF Capture";
    return title.c_str();
}

// The text is passed through a "%s" format, so a percent sign in a path or message is printed and
// not parsed.
void DisabledWrapped(const std::string& text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// A box of a fixed number of text lines below a button for the status lines that come and go, so
// that nothing below them moves; a longer text scrolls inside it.
bool BeginStatusBox(const char* id, int lines)
{
    // With a line height of 17 including spacing and an item spacing of 4, three lines give 3 * 17
    // + 4 = 55 pixels.
    const float height =
        ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(lines) + ImGui::GetStyle().ItemSpacing.y;
    // ImGui wants EndChild after BeginChild whatever it returned, so callers put EndChild outside
    // the if.
    return ImGui::BeginChild(id, ImVec2(0.0f, height), false, ImGuiWindowFlags_NoBackground);
}

}  // namespace

// A failed capture stops at the && before the encoder sees the empty buffer. The error text stays
// local, so the caller learns only that it failed.
bool EmulatorView::CaptureScreenshotPNG(std::vector<uint8_t>& png) const
{
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    std::string error;
    return m_emulator->CaptureScreenshotRGB(rgb, width, height, error) &&
           core::EncodePng(rgb.data(), width, height, png);
}

// Unlike CaptureScreenshotPNG, this hands the caller's error string to both steps, so the reason
// for a failure reaches the caller.
bool EmulatorView::CopyScreenshotToClipboard(std::string& error)
{
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    if (!m_emulator->CaptureScreenshotRGB(rgb, width, height, error)) return false;
    return core::CopyImageToClipboard(rgb.data(), width, height, error);
}

void EmulatorView::CaptureGifFrameIfRecording()
{
    CaptureWindowModel& model = m_captureModel;
    // A pending start counts as well as a running recording. In the idle case no picture is read
    // at all.
    if (!model.gifStartPending && !model.IsGifRecording()) return;
    int width = 0;
    int height = 0;
    const bool picture = m_emulator->CaptureFrameRGBA(m_capturePicture, width, height);
    // StepGif is on the left of the && and so runs on each call, with null pixels when no picture
    // could be read. Its true result asks for the machine to be paused; m_paused is tested because
    // TogglePause would resume a machine that is already paused.
    if (model.StepGif(picture ? m_capturePicture.data() : nullptr, width, height, m_emulator->GetDisplayAspect(),
                      IsRunning()) &&
        !m_paused) {
        TogglePause();
    }
}

void EmulatorView::KeepCaptureWindowOver()
{
    // With a modal popup on top the order is left alone, or this window would be raised over the
    // dialog that blocks it.
    if (!m_captureWindowOpen || ImGui::GetTopMostPopupModal() != nullptr) return;
    ImGuiWindow* capture = ImGui::FindWindowByName(CaptureTitle());
    // Active tells of the current ImGui frame and WasActive of the one before, so this works
    // whether it is called before or after the window is drawn. Only the display order changes,
    // not the focus.
    if (capture != nullptr && (capture->Active || capture->WasActive)) ImGui::BringWindowToDisplayFront(capture);
}

void EmulatorView::DrawGifCaptureWindow()
{
    // The recorders are serviced before the test for an open window, so a recording goes on while
    // the window is closed.
    m_emulator->PollVideoCapture();
    m_emulator->DrainAudioRecorders();
    // Also cleared ahead of that test, so a closed window leaves an empty description and not the
    // last one drawn.
    m_captureDescribed.clear();
    if (!m_captureWindowOpen) return;
    CaptureWindowModel& model = m_captureModel;
    // A height of 0 lets ImGui fit the window to its content; the size is only a first default and
    // later gives way to the user's own.
    ImGui::SetNextWindowSize(ImVec2(360.0f, 0.0f), ImGuiCond_FirstUseEver);
    if (!ui::BeginRootWindow(CaptureTitle(), &m_captureWindowOpen)) {
        ImGui::End();
        return;
    }
    ImGui::TextWrapped("Record the next N emulated frames to an animated GIF.");
    ImGui::Spacing();
    // Read once, so the disabled block and the choice of button below agree for the whole draw,
    // even when a click changes the state in between.
    const bool gifRecording = model.IsGifRecording();
    ImGui::BeginDisabled(gifRecording);
    ImGui::SetNextItemWidth(120.0f);
    // The limits hold for typed values as well as the step buttons: 0 becomes 1 and 250000 becomes
    // 100000.
    if (ImGui::InputInt("Frames", &model.gifFrameCount, 1, 100))
        model.gifFrameCount = std::clamp(model.gifFrameCount, 1, 100000);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("How many emulated frames to record (~50 frames = 1 second PAL).");
    char gifPath[1024] = {};
    // std::string::copy writes no terminator. The zeroed array and the one byte held back supply
    // it, so at most 1023 characters are shown; the model's path is replaced only when the field
    // is edited.
    model.gifPath.copy(gifPath, sizeof gifPath - 1);
    // The 90 pixels make room for the 80 pixel Browse button and the gap before it. Without a file
    // dialog, -1 stretches the field to the right edge.
    ImGui::SetNextItemWidth(m_onChooseSaveFile ? ImGui::GetContentRegionAvail().x - 90.0f : -1.0f);
    if (ImGui::InputTextWithHint("##gifPath", "output.gif", gifPath, sizeof gifPath)) model.gifPath = gifPath;
    // IsItemActive and NoteCaptureItem both ask about the last item submitted, so this has to stay
    // directly after the text field.
    NoteCaptureItem("capturegifpath", std::string(ImGui::IsItemActive() ? "active" : "idle") + "\t" + model.gifPath,
                    true);
    if (m_onChooseSaveFile) {
        ImGui::SameLine();
        if (ImGui::Button("Browse...", ImVec2(80.0f, 0.0f))) {
            // The callback captures this and goes through m_captureModel, not the local reference,
            // so the view must still exist when the dialog answers.
            m_onChooseSaveFile(
                model.gifPath.empty() ? std::string("capture.gif") : model.gifPath,
                [this](const std::string& chosen) { m_captureModel.gifPath = CaptureWindowModel::GifPathOf(chosen); });
        }
        NoteCaptureItem("capturegifbrowse", "Browse...", true);
    }
    ImGui::EndDisabled();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (gifRecording) {
        if (ImGui::Button((std::string(icons::kIconStop) + "  Stop").c_str(), ImVec2(-1.0f, 0.0f))) model.StopGif();
        NoteCaptureItem("capturegif", "Stop", true);
    } else {
        ImGui::BeginDisabled(model.gifPath.empty());
        if (ImGui::Button((std::string(kIconRecord) + "  Capture").c_str(), ImVec2(-1.0f, 0.0f))) {
            // A typed name goes into the home folder, and a machine that is off is started for it.
            model.gifPath = CaptureWindowModel::PlacedPath(model.gifPath, FileDialog::HomeFolder());
            // Success is judged by asking IsRunning again after PowerOn; if the machine is still
            // off, no GIF is begun and the status text says so.
            if (!IsRunning()) PowerOn();
            if (!IsRunning()) {
                model.gifStatus = "Could not start the emulator.";
            } else {
                if (m_paused) TogglePause();
                int width = 0;
                int height = 0;
                const bool picture = m_emulator->CaptureFrameRGBA(m_capturePicture, width, height);
                // Called even when no picture could be read, with null pixels. While the model has
                // gifStartPending set, CaptureGifFrameIfRecording keeps offering it pictures.
                model.BeginGif(picture ? m_capturePicture.data() : nullptr, width, height,
                               m_emulator->GetDisplayAspect());
            }
        }
        NoteCaptureItem("capturegif", "Capture", true);
        ImGui::EndDisabled();
    }
    if (BeginStatusBox("##gifstatus", 3)) {
        // Asks the model again and does not use gifRecording, so a recording begun or stopped by
        // the button above shows at once. The hints below exclude each other: with no path and the
        // machine off, only the missing path is mentioned.
        if (model.IsGifRecording()) {
            // 25 of 100 frames give 0.25; a frame count below 1 gives 0 and avoids the division.
            const float fraction = model.gifFrameCount < 1 ? 0.0f
                                                           : static_cast<float>(model.gifFramesCaptured) /
                                                                 static_cast<float>(model.gifFrameCount);
            const std::string overlay =
                std::to_string(model.gifFramesCaptured) + " / " + std::to_string(model.gifFrameCount);
            ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), overlay.c_str());
        } else if (model.gifPath.empty()) {
            DisabledWrapped("Choose an output file first.");
        } else if (!IsRunning()) {
            DisabledWrapped("Capture will start the emulator.");
        } else if (m_paused) {
            DisabledWrapped("Capture will resume the emulator.");
        }
        if (!model.gifStatus.empty()) ImGui::TextWrapped("%s", model.gifStatus.c_str());
    }
    ImGui::EndChild();
    DrawVideoCaptureSection();
    ImGui::End();
}

// Appends one line for the last submitted item, so it must be called before another item is drawn.
// The position is the centre of its rectangle: corners (10, 20) and (90, 40) give 50 and 30. With
// labelLast the order is kind, x, y, label, and an empty label drops its tab too; otherwise it is
// kind, label, x, y.
void EmulatorView::NoteCaptureItem(const char* kind, const std::string& label, bool labelLast)
{
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const std::string at =
        std::to_string(static_cast<int>((a.x + b.x) / 2)) + "\t" + std::to_string(static_cast<int>((a.y + b.y) / 2));
    m_captureDescribed +=
        std::string(kind) + "\t" + (labelLast ? at + (label.empty() ? "" : "\t" + label) : label + "\t" + at) + "\n";
}

void EmulatorView::DrawVideoCaptureSection()
{
    CaptureWindowModel& model = m_captureModel;
    // Settings and the FFmpeg probe are brought up to date before any control reads the model, so
    // the codec reasons and the FFmpeg status below rest on the same state.
    model.LoadSettings(m_prefs);
    model.PollFfmpegProbe();
    const core::VideoCaptureSink* latest = m_emulator->LatestVideoCapture();
    // Both states are sampled once, which keeps the greyed controls, the button and the status box
    // consistent within one draw.
    const bool active = m_emulator->IsVideoRecording();
    const bool finishing = m_emulator->IsVideoFinishing();
    // Leaves 80 pixels and a gap on the right, for the Browse button or for the labels ImGui draws
    // after a control.
    const float width = ImGui::GetContentRegionAvail().x - 80.0f - ImGui::GetStyle().ItemSpacing.x;

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextUnformatted("Video + sound");
    // This block stays open until just before the Record button and locks the settings while a
    // file is recorded or finished. The nested blocks can only disable more: BeginDisabled(false)
    // does not re-enable anything inside it.
    ImGui::BeginDisabled(active || finishing);
    const core::VideoCaptureCodecInfo& current = core::GetVideoCaptureCodecInfo(model.videoCodec);
    m_captureDescribed += std::string("capturecodec\t") + current.label + "\n";
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("Codec##video", current.label)) {
        std::size_t count = 0;
        const core::VideoCaptureCodecInfo* rows = core::GetVideoCaptureCodecs(count);
        for (std::size_t i = 0; i < count; ++i) {
            // An empty reason means the codec can be had. The other reason strings in this section
            // follow the same convention.
            const std::string reason = model.CodecReason(rows[i].codec);
            ImGui::BeginDisabled(!reason.empty());
            if (ImGui::Selectable(rows[i].label, rows[i].codec == model.videoCodec)) {
                model.videoCodec = rows[i].codec;
                model.videoCodecChosen = true;
                // The path is adjusted before saving, so the stored settings hold a codec and a
                // path that were updated together.
                model.FixOutputExtension();
                model.SaveSettings(m_prefs);
            }
            ImGui::EndDisabled();
            // ImGui reports no hover for disabled items by default; the flag lets a greyed row
            // still explain why it is greyed.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                WrappedTooltip(reason.empty() ? std::string(rows[i].help)
                                              : std::string(rows[i].help) + "\n\n" + reason);
            }
        }
        ImGui::EndCombo();
    } else if (ImGui::IsItemHovered()) {
        WrappedTooltip(current.help);
    }
    ImGui::BeginDisabled(current.lossless);
    // A negative stored quality means the codec's default. With -1 stored and a default of 23 the
    // slider shows 23, but the model keeps -1 until the slider is moved, so the shown value
    // follows a change of codec.
    int quality = model.videoQuality < 0 ? current.defaultCrf : model.videoQuality;
    ImGui::SetNextItemWidth(width);
    if (ImGui::SliderInt("Quality##video", &quality, 0, 51, current.lossless ? "lossless" : "CRF %d"))
        model.videoQuality = quality;
    // Saves once when the slider is released, not at each step of a drag.
    if (ImGui::IsItemDeactivatedAfterEdit()) model.SaveSettings(m_prefs);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        WrappedTooltip("Lower is sharper and larger. 18 looks lossless for H.264; 23 is its usual default. H.265 "
                       "reaches the same look a few steps higher.");
    char path[1024] = {};
    model.videoOutputPath.copy(path, sizeof path - 1);
    const std::string hint = std::string("capture") + current.extension;
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputTextWithHint("##videoPath", hint.c_str(), path, sizeof path)) model.videoOutputPath = path;
    NoteCaptureItem("capturepath",
                    std::string(ImGui::IsItemActive() ? "active" : "idle") + "\t" + model.videoOutputPath, true);
    // The extension is settled only when editing ends; doing it on each keystroke would rewrite
    // the name while it is being typed. NoteCaptureItem submits no item, so this still asks about
    // the text field.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        model.FixOutputExtension();
        model.SaveSettings(m_prefs);
    }
    if (m_onChooseSaveFile) {
        ImGui::SameLine();
        if (ImGui::Button("Browse...##video", ImVec2(80.0f, 0.0f))) {
            // A path set by the dialog does not pass through the field's end-of-edit branch, so
            // the callback fixes the extension and saves by itself.
            m_onChooseSaveFile(model.videoOutputPath.empty() ? hint : model.videoOutputPath,
                               [this](const std::string& chosen) {
                                   m_captureModel.videoOutputPath = chosen;
                                   m_captureModel.FixOutputExtension();
                                   m_captureModel.SaveSettings(m_prefs);
                               });
        }
        NoteCaptureItem("capturevideobrowse", "Browse...", true);
    }

    int outWidth = 0;
    int outHeight = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    // The 4:3 start value also reaches the description at the bottom if the size query leaves it
    // unchanged.
    double aspect = 4.0 / 3.0;
    const bool picture = m_emulator->GetVideoCaptureSize(outWidth, outHeight, sourceWidth, sourceHeight, &aspect);
    std::string machineLabel = "Machine's size";
    std::string fourKLabel = "4K for YouTube";
    if (picture) {
        int w = 0;
        int h = 0;
        // The aspect is passed as a whole-number ratio: 4:3 becomes lround(13333.33), that is
        // 13333 to 10000.
        core::FfmpegRecorder::FourKSize(outWidth, outHeight, static_cast<int>(std::lround(aspect * 10000.0)), 10000, w,
                                        h);
        machineLabel += " (" + std::to_string(outWidth) + "x" + std::to_string(outHeight) + ")";
        fourKLabel += " (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    }
    // The tracker's 4K video (a private feature, hidden while those are off): a choice of its own
    // beside the size, with why it cannot be had.
    const bool tracker =
        m_composedRecording.install && (!m_composedRecording.available || m_composedRecording.available());
    const std::string trackerReason = tracker && !current.needsFfmpeg
                                          ? "The 4K Zevrok video needs one of FFmpeg's codecs: H.264, H.265 or FFV1."
                                          : "";
    // This is the choice in effect, not the stored tick. With a codec that does not need FFmpeg it
    // is false while m_videoComposed keeps its value, so the choice returns with a suitable codec.
    const bool composed = tracker && m_videoComposed && trackerReason.empty();
    const std::string fourKReason = !current.needsFfmpeg ? "4K needs one of FFmpeg's codecs: H.264, H.265 or FFV1."
                                    : composed           ? "The Zevrok video is 4K already."
                                                         : "";
    // In the same way model.video4k survives while 4K is ruled out; the combo then shows the
    // machine's size.
    const bool fourK = model.video4k && fourKReason.empty();
    ImGui::BeginDisabled(!fourKReason.empty());
    ImGui::SetNextItemWidth(width);
    const std::string& sizeLabel = fourK ? fourKLabel : machineLabel;
    const bool sizeOpen = ImGui::BeginCombo("Size##video", sizeLabel.c_str());
    NoteCaptureItem("capturesize", sizeLabel, true);
    if (sizeOpen) {
        if (ImGui::Selectable(machineLabel.c_str(), !fourK)) model.video4k = false, model.SaveSettings(m_prefs);
        NoteCaptureItem("capturesizeitem", machineLabel, false);
        if (ImGui::Selectable(fourKLabel.c_str(), fourK)) model.video4k = true, model.SaveSettings(m_prefs);
        NoteCaptureItem("capturesizeitem", fourKLabel, false);
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        WrappedTooltip(!fourKReason.empty() ? fourKReason
                                            : "4K: the picture enlarged without blurring to fill 3840x2160 at "
                                              "its shape, at the machine's frame rate. YouTube gives a 4K "
                                              "upload many times the bitrate of a small one, which keeps pixel "
                                              "edges sharp; it serves 720x574 at 480p.");
    }
    if (tracker) {
        ImGui::BeginDisabled(!trackerReason.empty());
        // The box shows the effective choice through a local copy, and only a click writes
        // m_videoComposed. Binding the member directly would show a tick while the choice is ruled
        // out.
        bool ticked = composed;
        if (ImGui::Checkbox("Zevrok video (4K)##video", &ticked)) m_videoComposed = ticked;
        ImGui::EndDisabled();
        NoteCaptureItem("capturezevrok", composed ? "1" : "0", true);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            WrappedTooltip(!trackerReason.empty() ? trackerReason
                                                  : "3840x2160: the Amiga's picture top left, the Zevrok grid top "
                                                    "right; along the bottom the timeline, the memory over the "
                                                    "drives, and Paula's voices over the DMA slots.");
        }
        if (m_composedRecording.drawOptions) {
            ImGui::BeginDisabled(active || finishing);
            // The callback draws its own controls here and returns the lines that describe them
            // for m_captureDescribed.
            m_captureDescribed += m_composedRecording.drawOptions(composed);
            ImGui::EndDisabled();
        }
    }
    bool warning = false;
    const std::string status = model.FfmpegStatus(warning);
    m_captureDescribed += "captureffmpeg\t" + status + "\n";
    if (warning) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.65f, 0.15f, 1.0f));
        ImGui::TextWrapped("%s", status.c_str());
        ImGui::PopStyleColor();
    } else {
        DisabledWrapped(status);
    }
    char ffmpeg[1024] = {};
    model.ffmpegPath.copy(ffmpeg, sizeof ffmpeg - 1);
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputTextWithHint("FFmpeg##video", "ffmpeg on PATH", ffmpeg, sizeof ffmpeg)) model.ffmpegPath = ffmpeg;
    // The model follows each keystroke, but saving and probing wait until editing ends, so
    // half-typed paths are not probed.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        model.SaveSettings(m_prefs);
        model.StartFfmpegProbe();
    }
    if (m_onChooseOpenFile) {
        if (ImGui::Button("Locate FFmpeg...##video")) {
            m_onChooseOpenFile([this](const std::string& chosen) {
                m_captureModel.ffmpegPath = chosen;
                m_captureModel.SaveSettings(m_prefs);
                m_captureModel.StartFfmpegProbe();
            });
        }
        ImGui::SameLine();
    }
    // An empty path stands for the FFmpeg on PATH, so the button has nothing to do when none was
    // chosen.
    ImGui::BeginDisabled(model.ffmpegPath.empty());
    if (ImGui::Button("Use PATH##video")) {
        model.ffmpegPath.clear();
        model.SaveSettings(m_prefs);
        model.StartFfmpegProbe();
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Forget the chosen FFmpeg and use the one on PATH.");
    // The lock on the settings ends here, above the buttons, or Stop could not be pressed during a
    // recording.
    ImGui::EndDisabled();

    // Filled only when nothing is being recorded or finished; the status box below reads it again.
    std::string reason;
    if (active) {
        if (ImGui::Button((std::string(icons::kIconStop) + "  Stop##video").c_str(), ImVec2(-1.0f, 0.0f))) {
            m_emulator->StopVideoRecording();
            // A leftover message would take precedence in the status box and hide the recorder's
            // result.
            model.videoMessage.clear();
        }
        NoteCaptureItem("capturerecord", "Stop", true);
    } else if (finishing) {
        ImGui::BeginDisabled();
        ImGui::Button((std::string(icons::kIconClock) + "  Writing the file...##video").c_str(), ImVec2(-1.0f, 0.0f));
        ImGui::EndDisabled();
    } else {
        reason = model.StartReason(IsRunning());
        // The model's own reason comes first; the tracker is asked only when nothing else prevents
        // a start.
        if (reason.empty() && composed && m_composedRecording.unavailableReason)
            reason = m_composedRecording.unavailableReason();
        ImGui::BeginDisabled(!reason.empty());
        if (ImGui::Button((std::string(kIconRecord) + "  Record##video").c_str(), ImVec2(-1.0f, 0.0f))) {
            if (m_paused) TogglePause();
            // The folder is settled first and the extension second, and both before the path goes
            // to the recorder. The field then shows the name actually used.
            model.videoOutputPath = CaptureWindowModel::PlacedPath(model.videoOutputPath, FileDialog::HomeFolder());
            model.FixOutputExtension();
            AmigaEmulator::VideoCaptureOptions options;
            options.codec = model.videoCodec;
            // A negative quality is passed on as it is, and not replaced by the default that the
            // slider shows.
            options.crf = model.videoQuality;
            // Taken from the model's ffmpegTools, not from the text typed in the field.
            options.ffmpegPath = model.ffmpegTools.path;
            options.fourK = fourK && !composed;
            // The composed picture is installed before the recording starts. A text returned here
            // counts as failure: StartVideoRecording is then skipped and the text goes into the
            // message below.
            std::string error = composed ? m_composedRecording.install(options) : std::string();
            if (error.empty() && m_emulator->StartVideoRecording(model.videoOutputPath, options, error))
                model.videoMessage.clear();
            else
                model.videoMessage = "Could not start recording: " + error;
            // Runs after a failed start too, so the placed path and the other settings are kept
            // either way.
            model.SaveSettings(m_prefs);
        }
        NoteCaptureItem("capturerecord", "Record", true);
        ImGui::EndDisabled();
        // Written even when the reason is empty, which tells a reader of the description that
        // recording can start.
        m_captureDescribed += "capturereason\t" + reason + "\n";
    }
    if (!model.videoMessage.empty()) m_captureDescribed += "capturestatus\t" + model.videoMessage + "\n";
    if (BeginStatusBox("##videostatus", 4)) {
        if (active) {
            m_captureDescribed += "capturerecording\t" + std::to_string(m_emulator->GetVideoFramesRecorded()) + "\n";
            // Megabytes here are units of 1024 * 1024 bytes, so 5242880 bytes read as 5.0 MB.
            ImGui::Text("Recording: %u frames, %.1f MB", static_cast<unsigned>(m_emulator->GetVideoFramesRecorded()),
                        static_cast<double>(m_emulator->GetVideoBytesWritten()) / 1048576.0);
        } else if (finishing) {
            DisabledWrapped(std::to_string(m_emulator->GetVideoFramesRecorded()) +
                            " frames: FFmpeg is putting the picture and sound together.");
        } else if (!reason.empty()) {
            DisabledWrapped(reason);
        }
        // The window's own message wins over the recorder's result, and the result is held back
        // during a recording, so the outcome of an earlier one does not appear beside the running
        // count.
        const std::string& result = m_emulator->GetVideoResultMessage();
        if (!model.videoMessage.empty())
            ImGui::TextWrapped("%s", model.videoMessage.c_str());
        else if (!active && !result.empty())
            ImGui::TextWrapped("%s", result.c_str());
    }
    ImGui::EndChild();
    static_cast<void>(latest);
    // Output sizes of 0 tell the model that there is no picture to describe.
    DisabledWrapped(
        model.Description(picture ? outWidth : 0, picture ? outHeight : 0, sourceWidth, sourceHeight, aspect));
}

}  // namespace vsl::ui
