#include "ui/disk/FloppyDiskView.h"

#include "ui/menu/IconsFontAwesome6.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

using core::ReadState;
using core::WriteState;

const ImVec4 kRedText(1.0f, 0.4f, 0.4f, 1.0f);
const ImVec4 kGreenText(0.3f, 1.0f, 0.3f, 1.0f);

bool WriterBusy(WriteState s)
{
    return s == WriteState::Starting || s == WriteState::Running || s == WriteState::Verifying;
}

void Help(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

ImU32 Colour(const FloppyRgba& c)
{
    return IM_COL32(c.r, c.g, c.b, c.a);
}

float Unit()
{
    return ImGui::GetFontSize() / 13.0f;
}

}  // namespace

FloppyDiskView::FloppyDiskView()
    : View({kName, "Write to Disk", std::string(icons::kIconFloppyDisk) + " Floppy Disk I/O", "Disk",
            icons::kIconFloppyDisk, ImVec2(740.0f, 760.0f)})
{}

void FloppyDiskView::ApplySettings(int drive, int format, bool verify, bool pre, bool erase, bool readTwice)
{
    driveIndex = drive == 1 ? 1 : 0;
    formatIndex = format == 1 ? 1 : 0;
    verifyAfterWrite = verify;
    preErase = pre;
    eraseEmpty = erase;
    readVerify = readTwice;
}

bool FloppyDiskView::IsBusy() const
{
    return WriterBusy(writer.state.load()) || reader.state.load() == ReadState::Reading ||
           compareReader.state.load() == ReadState::Reading;
}

void FloppyDiskView::Open(Mode m)
{
    View::Focus();
    mode = m;
    selectModeTab = true;
    if (m == Mode::Write) RefreshWriteSelection();
}

void FloppyDiskView::RunInfo()
{
    Open(Mode::Write);
    writer.RunInfo();
}

void FloppyDiskView::RunBandwidth()
{
    Open(Mode::Write);
    writer.RunBandwidth();
}

void FloppyDiskView::RunRPM()
{
    Open(Mode::Write);
    writer.RunRPM(s_drives[size_t(driveIndex)]);
}

void FloppyDiskView::SaveSettings()
{
    if (onSaveSettings) onSaveSettings(driveIndex, formatIndex, verifyAfterWrite, preErase, eraseEmpty, readVerify);
}

void FloppyDiskView::RefreshWriteSource()
{
    if (!getWriteSource) {
        writeSource = WriteSourceInfo{};
        return;
    }
    writeSource = getWriteSource(writeSourceId);
    if (writeSourceId != 0 && writeSource.documentId == 0) writeSourceId = 0;
}

void FloppyDiskView::RefreshWriteSelection()
{
    RefreshWriteSource();
    zeroBlocks = getZeroBlocks ? getZeroBlocks(writeSource.documentId) : std::vector<bool>();
}

void FloppyDiskView::StartClock()
{
    timerRunning = true;
    timerStart = std::chrono::steady_clock::now();
    elapsedSeconds = 0.0;
}

core::ReadConfig FloppyDiskView::MakeReadConfig() const
{
    core::ReadConfig config;
    config.drive = s_drives[size_t(driveIndex)];
    config.format = s_formats[size_t(formatIndex)];
    return config;
}

void FloppyDiskView::StartWrite()
{
    core::WriteConfig config;
    config.drive = s_drives[size_t(driveIndex)];
    config.format = s_formats[size_t(formatIndex)];
    config.imagePath = writeSource.fileExists ? writeSource.path : std::string();
    config.verify = verifyAfterWrite;
    config.skipEmptyTracks = skipEmptyTracks;
    config.preErase = preErase;
    config.eraseEmpty = eraseEmpty;
    config.zeroBlocks = zeroBlocks;
    if (writeSource.inMemory && getImageData) config.imageData = getImageData(writeSource.documentId);
    StartClock();
    writer.Start(config);
}

void FloppyDiskView::StartFormat()
{
    core::WriteConfig config;
    config.drive = s_drives[size_t(driveIndex)];
    config.format = s_formats[size_t(formatIndex)];
    config.verify = verifyAfterWrite;
    config.preErase = preErase;
    if (buildFormatImage) config.imageData = buildFormatImage(templateName, std::string(volumeLabel.data()));
    if (config.imageData.empty()) return;
    StartClock();
    writer.Start(config);
}

void FloppyDiskView::StartRead()
{
    readResultTaken = false;
    readFailureReported = false;
    core::ReadConfig config = MakeReadConfig();
    config.verify = readVerify;
    StartClock();
    reader.Start(config);
    if (reader.state.load() == ReadState::Reading && onReadStarted) onReadStarted(reader);
}

void FloppyDiskView::StartCompare()
{
    compareError.clear();
    compareSummary.clear();
    compareDetails.clear();
    compareResult.clear();
    compareImage = getImageData ? getImageData(writeSource.documentId) : std::vector<uint8_t>();
    compareImageName = writeSource.displayName;
    const size_t diskBytes = FloppyDiskModel::DiskBytes(formatIndex);
    compareError = FloppyDiskModel::CompareRefusal(compareImageName, compareImage.size(), diskBytes);
    if (!compareError.empty()) {
        compareImage.clear();
        return;
    }
    compareFinished = false;
    StartClock();
    compareReader.Start(MakeReadConfig());
}

void FloppyDiskView::FinishCompare()
{
    const int sectors = static_cast<int>(compareReader.SectorsPerTrack());
    FloppyCompareReport report =
        FloppyDiskModel::Compare(compareReader.CopyBuffer(), compareImage, compareImageName, sectors);
    std::vector<uint8_t>().swap(compareImage);
    compareResult = std::move(report.result);
    compareSummary = std::move(report.summary);
    compareDetails = std::move(report.details);
}

void FloppyDiskView::Poll()
{
    if (!compareFinished && compareReader.state.load() == ReadState::Done) {
        compareFinished = true;
        FinishCompare();
    }
    const ReadState readState = reader.state.load();
    if (readState == ReadState::Done && !readResultTaken) {
        readResultTaken = true;
        readFailureReported = true;
        if (onDiskRead) onDiskRead(reader.CopyBuffer());
    } else if ((readState == ReadState::Error || readState == ReadState::Cancelled) && !readFailureReported) {
        readFailureReported = true;
        readResultTaken = true;
        if (onReadFailed) onReadFailed();
    }
}

// ----- drawing -----

void FloppyDiskView::DrawContents()
{
    DrawConfigPanel();
    ImGui::Separator();
    DrawProgressSection();
    ImGui::Separator();
    DrawOutputLog();
}

void FloppyDiskView::DrawConfigPanel()
{
    const float unit = Unit();
    const bool writerBusy = WriterBusy(writer.state.load());
    const bool readBusy = reader.state.load() == ReadState::Reading;
    const bool compareBusy = compareReader.state.load() == ReadState::Reading;
    const bool busy = writerBusy || readBusy || compareBusy;

    ImGui::BeginDisabled(busy);
    ImGui::SetNextItemWidth(100.0f * unit);
    if (ImGui::BeginCombo("Drive", s_drives[size_t(driveIndex)])) {
        for (int i = 0; i < 2; ++i) {
            if (ImGui::Selectable(s_drives[size_t(i)], i == driveIndex)) {
                driveIndex = i;
                SaveSettings();
            }
            if (i == driveIndex) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f * unit);
    if (ImGui::BeginCombo("Format", s_formats[size_t(formatIndex)])) {
        for (int i = 0; i < 2; ++i) {
            if (ImGui::Selectable(s_formats[size_t(i)], i == formatIndex)) {
                formatIndex = i;
                SaveSettings();
            }
            if (i == formatIndex) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();

    ImGui::Spacing();
    const bool forcing = selectModeTab;
    if (!forcing) selectModeFrames = 0;
    if (ImGui::BeginTabBar("FloppyDiskModeTabs")) {
        static const char* const kTabs[] = {"Write to Disk", "Read from Disk", "Format Disk", "Compare"};
        for (int i = 0; i < 4; ++i) {
            ImGuiTabItemFlags flags = ImGuiTabItemFlags_None;
            if (selectModeTab && static_cast<int>(mode) == i) flags |= ImGuiTabItemFlags_SetSelected;
            ImGui::BeginDisabled(busy);
            const bool open = ImGui::BeginTabItem(kTabs[i], nullptr, flags);
            ImGui::EndDisabled();
            if (busy && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("Mode is locked while an operation is running.");
            if (!open) continue;
            // A tab bar drawn for the first time opens its first tab whatever was asked; the asked-for
            // mode stands until its tab is the open one.
            if (forcing && i != static_cast<int>(mode)) {
                ImGui::EndTabItem();
                continue;
            }
            if (forcing) selectModeTab = false;
            mode = static_cast<Mode>(i);
            ImGui::Spacing();
            switch (mode) {
            case Mode::Write: DrawWriteConfig(writerBusy); break;
            case Mode::Read: DrawReadConfig(readBusy); break;
            case Mode::Format: DrawFormatConfig(writerBusy); break;
            case Mode::Compare: DrawCompareConfig(compareBusy); break;
            }
            ImGui::EndTabItem();
        }
        if (forcing && ++selectModeFrames > 3) selectModeTab = false;
        ImGui::EndTabBar();
    }
}

void FloppyDiskView::DrawImageSelector(bool busy)
{
    std::string preview;
    if (writeSourceId != 0)
        preview = writeSource.displayName;
    else if (writeSource.displayName.empty())
        preview = "Active document (none open)";
    else
        preview = fmt::format("Active document ({})", writeSource.displayName);
    ImGui::BeginDisabled(busy);
    ImGui::SetNextItemWidth(300.0f * Unit());
    if (ImGui::BeginCombo("Image", preview.c_str())) {
        if (ImGui::Selectable("Active document", writeSourceId == 0)) {
            writeSourceId = 0;
            RefreshWriteSelection();
        }
        if (writeSourceId == 0) ImGui::SetItemDefaultFocus();
        const std::vector<DiskDocumentInfo> documents = getDocuments ? getDocuments() : std::vector<DiskDocumentInfo>();
        if (!documents.empty()) ImGui::Separator();
        for (const DiskDocumentInfo& document : documents) {
            std::string label = document.displayName;
            if (document.driveIndex >= 0) label += fmt::format("  (DF{})", document.driveIndex);
            const std::string id = fmt::format("{}##doc{}", label, document.id);
            if (ImGui::Selectable(id.c_str(), writeSourceId == document.id)) {
                writeSourceId = document.id;
                RefreshWriteSelection();
            }
            if (writeSourceId == document.id) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

void FloppyDiskView::DrawWriteConfig(bool busy)
{
    RefreshWriteSource();
    DrawImageSelector(busy);
    ImGui::TextUnformatted("Source:");
    ImGui::SameLine();
    if (writeSource.documentId == 0)
        ImGui::TextColored(kRedText, "No disk image open");
    else if (writeSource.fileExists)
        ImGui::TextWrapped("%s", writeSource.path.c_str());
    else if (writeSource.inMemory)
        ImGui::TextWrapped("%s (in memory)", writeSource.displayName.c_str());
    else
        ImGui::TextColored(kRedText, "Nothing to write");

    ImGui::BeginDisabled(busy);
    if (ImGui::Checkbox("Verify after write", &verifyAfterWrite)) SaveSettings();
    if (ImGui::Checkbox("Pre-erase (clean rewrite)", &preErase)) SaveSettings();
    if (ImGui::Checkbox("Erase empty tracks", &eraseEmpty)) SaveSettings();
    Help("Skips writing tracks that are empty in the ADF.\nUse '--pre-erase' to ensure the disk is clean first.");
    ImGui::BeginDisabled(zeroBlocks.empty());
    ImGui::Checkbox("Fast write (skip empty tracks)", &skipEmptyTracks);
    ImGui::EndDisabled();
    if (zeroBlocks.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Requires NDOS block data (load an ADF first)");
    ImGui::EndDisabled();

    const bool hasBytes = writeSource.fileExists || writeSource.inMemory;
    ImGui::BeginDisabled(busy || !hasBytes);
    if (ImGui::Button("Write to Disk")) {
        if (skipEmptyTracks)
            RefreshWriteSelection();
        else
            RefreshWriteSource();
        StartWrite();
    }
    ImGui::EndDisabled();
    if (!hasBytes && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", writeSource.documentId == 0 ? "Open a disk image, or pick one above."
                                                            : "This document has no image behind it yet.");
    DrawWriterActionRow(busy);
}

void FloppyDiskView::DrawFormatConfig(bool busy)
{
    const std::vector<std::string> templates = getTemplates ? getTemplates() : std::vector<std::string>();
    if (!templates.empty() && std::find(templates.begin(), templates.end(), templateName) == templates.end())
        templateName = templates.front();
    ImGui::TextWrapped("Writes a blank filesystem to the disk in drive %s. Everything on that disk is destroyed.",
                       s_drives[size_t(driveIndex)]);
    ImGui::Spacing();
    ImGui::BeginDisabled(busy);
    ImGui::SetNextItemWidth(300.0f * Unit());
    if (ImGui::BeginCombo("Filesystem", templates.empty() ? "No templates found" : templateName.c_str())) {
        for (const std::string& name : templates) {
            if (ImGui::Selectable(name.c_str(), name == templateName)) templateName = name;
            if (name == templateName) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    Help("The same blank images the New Disk menu creates from,\nread out of images/.");
    ImGui::SetNextItemWidth(300.0f * Unit());
    ImGui::InputText("Volume label", volumeLabel.data(), volumeLabel.size());
    if (ImGui::Checkbox("Verify after write", &verifyAfterWrite)) SaveSettings();
    if (ImGui::Checkbox("Pre-erase (clean rewrite)", &preErase)) SaveSettings();
    Help("Erases each track before writing it. Slower, but it is what\nclears whatever the disk held before - worth it "
         "on media\nthat was last written in another format.");
    ImGui::EndDisabled();
    ImGui::BeginDisabled(templates.empty() || !buildFormatImage || busy);
    if (ImGui::Button("Format Disk")) StartFormat();
    ImGui::EndDisabled();
    if (templates.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("No blank images in images/ to format from.");
    DrawWriterActionRow(busy);
}

void FloppyDiskView::DrawReadConfig(bool busy)
{
    ImGui::TextWrapped("Reads the full %s disk in drive %s and opens it as a new document, block by block.",
                       formatIndex == 1 ? "1760KB" : "880KB", s_drives[size_t(driveIndex)]);
    ImGui::Spacing();
    ImGui::BeginDisabled(busy);
    if (ImGui::Checkbox("Verify (read twice, compare)", &readVerify)) SaveSettings();
    ImGui::EndDisabled();
    Help("Re-reads every cylinder and compares it against the first read.\nRoughly doubles read time but flags tracks "
         "that decoded\ndifferently between the two passes - a sign of a flaky\ndrive or marginal media rather than a "
         "clean read.");
    ImGui::Spacing();
    ImGui::BeginDisabled(busy);
    if (ImGui::Button("Read from Disk")) StartRead();
    ImGui::EndDisabled();
    DrawReaderActionRow(reader, busy);
}

void FloppyDiskView::DrawCompareConfig(bool busy)
{
    RefreshWriteSource();
    DrawImageSelector(busy);
    ImGui::TextWrapped("Reads the disk in drive %s and compares every sector with the selected image. Tracks that "
                       "match turn green, tracks that differ turn red.",
                       s_drives[size_t(driveIndex)]);
    ImGui::Spacing();
    const bool noImage = writeSource.documentId == 0 || !getImageData;
    ImGui::BeginDisabled(noImage || busy);
    if (ImGui::Button("Compare")) StartCompare();
    ImGui::EndDisabled();
    if (noImage && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Open a disk image, or pick one above.");
    DrawReaderActionRow(compareReader, busy);
    if (!compareError.empty())
        ImGui::TextColored(kRedText, "%s", compareError.c_str());
    else if (!compareSummary.empty())
        ImGui::TextColored(compareDetails.empty() ? kGreenText : kRedText, "%s", compareSummary.c_str());
}

void FloppyDiskView::DrawMeasureButtons()
{
    // A measuring run while a read or write runs would interleave with that job on the same board.
    const bool anyBusy = IsBusy();
    const char* const drive = s_drives[size_t(driveIndex)];
    ImGui::BeginDisabled(anyBusy);
    ImGui::SameLine();
    if (ImGui::Button("Info")) writer.RunInfo();
    ImGui::SameLine();
    if (ImGui::Button("Bandwidth")) writer.RunBandwidth();
    ImGui::SameLine();
    if (ImGui::Button("RPM")) writer.RunRPM(drive);
    ImGui::EndDisabled();
    if (anyBusy && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("The Greaseweazle is busy; measure when the operation has finished.");
}

void FloppyDiskView::DrawElapsedStatus(bool finalState, const char* format, const ImVec4& colour)
{
    const auto now = std::chrono::steady_clock::now();
    if (timerRunning && finalState) {
        timerRunning = false;
        elapsedSeconds = std::chrono::duration<double>(now - timerStart).count();
    }
    const double shown = timerRunning ? std::chrono::duration<double>(now - timerStart).count() : elapsedSeconds;
    ImGui::SameLine();
    ImGui::TextColored(colour, "%s", fmt::format(fmt::runtime(format), FloppyDiskModel::Elapsed(shown)).c_str());
}

void FloppyDiskView::DrawWriterActionRow(bool busy)
{
    DrawMeasureButtons();
    ImGui::SameLine();
    ImGui::BeginDisabled(!busy);
    if (ImGui::Button("Cancel", ImVec2(80.0f * Unit(), 0.0f))) writer.Cancel();
    ImGui::EndDisabled();
    const WriteState s = writer.state.load();
    const bool final = s == WriteState::Done || s == WriteState::Error || s == WriteState::Cancelled;
    switch (s) {
    case WriteState::Idle:
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(0.5f, 0.5f, 0.5f, 1), "Ready");
        break;
    case WriteState::Starting: DrawElapsedStatus(final, "Starting... {}", ImVec4(1, 1, 0, 1)); break;
    case WriteState::Running: DrawElapsedStatus(final, "Writing... {}", ImVec4(0.3f, 0.7f, 1, 1)); break;
    case WriteState::Verifying: DrawElapsedStatus(final, "Verifying... {}", ImVec4(0.8f, 0.6f, 1, 1)); break;
    case WriteState::Done: DrawElapsedStatus(final, "Done! {}", ImVec4(0.3f, 1, 0.3f, 1)); break;
    case WriteState::Error: DrawElapsedStatus(final, "Error {}", ImVec4(1, 0.3f, 0.3f, 1)); break;
    case WriteState::Cancelled: DrawElapsedStatus(final, "Cancelled {}", ImVec4(1, 0.7f, 0.3f, 1)); break;
    }
}

void FloppyDiskView::DrawReaderActionRow(core::GreaseweazelReader& r, bool busy)
{
    DrawMeasureButtons();
    ImGui::SameLine();
    ImGui::BeginDisabled(!busy);
    if (ImGui::Button("Cancel", ImVec2(80.0f * Unit(), 0.0f))) r.Cancel();
    ImGui::EndDisabled();
    const ReadState s = r.state.load();
    const bool final = s == ReadState::Done || s == ReadState::Error || s == ReadState::Cancelled;
    switch (s) {
    case ReadState::Idle:
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(0.5f, 0.5f, 0.5f, 1), "Ready");
        break;
    case ReadState::Reading: DrawElapsedStatus(final, "Reading... {}", ImVec4(0.3f, 0.7f, 1, 1)); break;
    case ReadState::Done: DrawElapsedStatus(final, "Done! {}", ImVec4(0.3f, 1, 0.3f, 1)); break;
    case ReadState::Error:
        DrawElapsedStatus(final, "Error {}", ImVec4(1, 0.3f, 0.3f, 1));
        ImGui::TextColored(ImVec4(1, 0.6f, 0.6f, 1), "Check that GreaseWeazle is connected and a disk is inserted.");
        break;
    case ReadState::Cancelled: DrawElapsedStatus(final, "Cancelled {}", ImVec4(1, 0.7f, 0.3f, 1)); break;
    }
}

void FloppyDiskView::DrawProgressSection()
{
    float progress = 0.0f;
    std::string status;
    if (mode == Mode::Write || mode == Mode::Format) {
        const core::WriteProgress p = writer.GetProgress();
        progress = p.progress;
        status = p.status;
    } else {
        const core::ReadProgress p = (mode == Mode::Read ? reader : compareReader).GetProgress();
        progress = p.progress;
        status = p.status;
    }
    progress = std::clamp(progress, 0.0f, 1.0f);
    const std::string overlay = fmt::format("{:.0f}%", progress * 100.0f);
    ImGui::ProgressBar(progress, ImVec2(-1.0f, 0.0f), overlay.c_str());
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());
    ImGui::Spacing();
    DrawTrackGrid();
}

void FloppyDiskView::DrawTrackGrid()
{
    const float unit = Unit();
    const bool writerMode = mode == Mode::Write || mode == Mode::Format;
    const bool showCompare = mode == Mode::Compare && !compareResult.empty();
    std::vector<uint32_t> states;
    if (writerMode)
        states = writer.GetProgress().trackStates;
    else
        states = (mode == Mode::Compare ? compareReader : reader).GetProgress().trackStates;
    const float time = static_cast<float>(ImGui::GetTime());
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 outline = IM_COL32(80, 80, 80, 255);

    struct Entry {
        const char* label;
        FloppyRgba colour;
    };
    std::vector<Entry> legend;
    const FloppyRgba grey{60, 60, 60, 255}, blue{50, 120, 255, 255}, green{50, 200, 50, 255}, bright{50, 255, 150, 255},
        red{255, 60, 60, 255}, orange{255, 170, 40, 255}, dark{30, 30, 30, 255};
    if (writerMode)
        legend = {{"Pending", grey},
                  {"Writing", blue},
                  {verifyAfterWrite ? "Verified" : "Written", verifyAfterWrite ? bright : green},
                  {"Failed", red},
                  {"Skipped", dark}};
    else if (mode == Mode::Read)
        legend = {{"Pending", grey},
                  {"Reading", blue},
                  {readVerify ? "Verified" : "Loaded", readVerify ? bright : green},
                  {"Failed", red}};
    else
        legend = {{"Pending", grey}, {"Reading", blue}, {"Same", green}, {"Different", red}, {"Unread", orange}};
    const float swatch = 10.0f * unit;
    for (size_t i = 0; i < legend.size(); ++i) {
        if (i > 0) ImGui::SameLine(0.0f, 8.0f * unit);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float y = at.y + (ImGui::GetTextLineHeight() - swatch) * 0.5f;
        draw->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + swatch, y + swatch), Colour(legend[i].colour));
        draw->AddRect(ImVec2(at.x, y), ImVec2(at.x + swatch, y + swatch), outline);
        ImGui::Dummy(ImVec2(swatch, ImGui::GetTextLineHeight()));
        ImGui::SameLine();
        ImGui::TextUnformatted(legend[i].label);
    }
    ImGui::Spacing();

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float cell = 24.0f * unit;
    const float pitch = 26.0f * unit;
    const ImU32 title = IM_COL32(220, 220, 220, 255);
    const ImU32 axis = IM_COL32(180, 180, 180, 255);
    const bool hovering = ImGui::IsWindowHovered();
    const ImVec2 mouse = ImGui::GetMousePos();
    for (int head = 0; head < 2; ++head) {
        const float x0 = origin.x + 32.0f * unit + 320.0f * unit * float(head);
        const std::string side = fmt::format("Side {} (Head {})", head, head);
        draw->AddText(ImVec2(x0, origin.y), title, side.c_str());
        for (int column = 0; column < 10; ++column) {
            const std::string text = std::to_string(column);
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            draw->AddText(ImVec2(x0 + pitch * float(column) + (cell - size.x) * 0.5f,
                                 origin.y + 20.0f * unit + (cell - size.y) * 0.5f),
                          axis, text.c_str());
        }
        for (int row = 0; row < 8; ++row) {
            const std::string text = std::to_string(row * 10);
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            draw->AddText(ImVec2(x0 - 4.0f * unit - size.x,
                                 origin.y + 44.0f * unit + pitch * float(row) + (cell - size.y) * 0.5f),
                          axis, text.c_str());
        }
        for (int cylinder = 0; cylinder < 80; ++cylinder) {
            const int track = cylinder * 2 + head;
            const ImVec2 a(x0 + pitch * float(cylinder % 10), origin.y + 44.0f * unit + pitch * float(cylinder / 10));
            const ImVec2 b(a.x + cell, a.y + cell);
            const size_t t = static_cast<size_t>(track);
            FloppyRgba colour;
            std::string status;
            if (showCompare) {
                const bool inList = t < compareResult.size();
                const uint32_t mask = inList ? compareResult[t].differingSectors : 0;
                colour = FloppyDiskModel::CompareColour(inList, mask);
                status = inList
                             ? FloppyDiskModel::CompareStatusName(mask, FloppyDiskModel::SectorsPerTrack(formatIndex))
                             : std::string("Pending");
            } else {
                const bool inList = t < states.size();
                const uint32_t state = inList ? states[t] : 0;
                colour = FloppyDiskModel::CellColour(mode, inList, state, time);
                status = FloppyDiskModel::TrackStatusName(mode, inList, state);
            }
            draw->AddRectFilled(a, b, Colour(colour));
            draw->AddRect(a, b, outline);
            if (hovering && mouse.x >= a.x && mouse.x < b.x && mouse.y >= a.y && mouse.y < b.y)
                ImGui::SetTooltip("%s", FloppyDiskModel::TrackTooltip(track, status, formatIndex == 1).c_str());
        }
    }
    ImGui::Dummy(ImVec2(612.0f * unit, 252.0f * unit));
}

void FloppyDiskView::DrawOutputLog()
{
    ImGui::TextUnformatted("Output Log:");
    std::string text;
    if (mode == Mode::Read) {
        text = reader.GetOutput();
    } else if (mode == Mode::Compare) {
        text = compareReader.GetOutput();
        if (!compareSummary.empty()) text += "\n" + compareSummary + "\n" + compareDetails;
    } else {
        text = writer.GetOutput();
    }
    const float reserve = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    if (ImGui::BeginChild("OutputLog", ImVec2(0.0f, -reserve), true, ImGuiWindowFlags_HorizontalScrollbar)) {
        ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        if (autoScroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 10.0f) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
    ImGui::Checkbox("Auto-scroll", &autoScroll);
}

}  // namespace vsl::ui
