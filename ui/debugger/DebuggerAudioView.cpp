#include "ui/debugger/DebuggerAudioView.h"
#include "ui/debugger/TurboPlaceholder.h"

#include "core/debug/LogSnapshots.h"
#include "core/debug/PaulaPeriodToNote.h"
#include "core/settings/UserPreferences.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kAudioGlyph = "\xef\x80\xa8";
constexpr const char* kMutedGlyph = "\xef\x9a\xa9";
const ImU32 kVoiceColour[4] = {IM_COL32(220, 200, 60, 255), IM_COL32(80, 200, 200, 255), IM_COL32(200, 120, 200, 255),
                               IM_COL32(120, 200, 120, 255)};
const ImU32 kMutedColour = IM_COL32(110, 110, 110, 255);
constexpr double kPaulaClock = 3546895.0;

ImU32 WithAlpha(ImU32 colour, int alpha)
{
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

}  // namespace

DebuggerAudioView::DebuggerAudioView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(kAudioGlyph) + " Audio", "", kAudioGlyph, ImVec2(880, 620)}),
      m_emulatorView(emulatorView)
{}

void DebuggerAudioView::SetCaptureActive(bool on)
{
    if (m_captureActive == on) return;
    m_captureActive = on;
    AmigaEmulator* emulator = m_emulatorView && m_emulatorView->IsRunning() ? &m_emulatorView->GetEmulator() : nullptr;
    if (emulator) emulator->SetAudioTraceEnabled(on);
    if (on) {
        if (emulator) emulator->SetAudioChannelMask(m_mask.Mask());
        ApplyFilterSettings();
    } else {
        m_capture.Clear();
        m_customValid = false;
        m_capturedFrame = ~0ull;
    }
}

void DebuggerAudioView::FollowOpenState()
{
    if (!IsOpen()) SetCaptureActive(false);
}

void DebuggerAudioView::ApplyFilterSettings()
{
    if (!m_emulatorView || !m_emulatorView->IsRunning()) return;
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    emulator.SetUserVariable(AudioWindowSettings::kFilterVariable, m_settings.FilterModeValue());
    emulator.SetUserVariable(AudioWindowSettings::kFilterModelVariable, m_settings.FilterModelValue());
}

void DebuggerAudioView::SaveSettings()
{
    if (!m_preferences) return;
    auto& stored = m_preferences->prefs.audio;
    bool changed = m_settings.Store(stored);
    if ((stored.channelMask & AudioChannelMask::kAll) != m_mask.Mask()) {
        stored.channelMask = static_cast<uint8_t>(m_mask.Mask());
        changed = true;
    }
    if (changed) m_preferences->Save();
}

void DebuggerAudioView::DrawContents()
{
    m_places.clear();
    m_lines.clear();
    const ImVec2 at = ImGui::GetWindowPos();
    m_places["audiotitle"] = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    m_places["audioclose"] = {at.x + ImGui::GetWindowWidth() - ImGui::GetStyle().FramePadding.x -
                                  ImGui::GetFontSize() * 0.5f,
                              at.y + ImGui::GetFrameHeight() * 0.5f};
    // Just inside the resize grip of the bottom right corner.
    m_places["audiocorner"] = {at.x + ImGui::GetWindowWidth() - 3.0f, at.y + ImGui::GetWindowHeight() - 3.0f};
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    if (m_preferences && !m_preferencesLoaded) {
        m_settings.Load(m_preferences->prefs.audio);
        m_mask.Set(m_preferences->prefs.audio.channelMask & AudioChannelMask::kAll);
        m_preferencesLoaded = true;
    }
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (!running) {
        m_emulatorMask = -1;
        ImGui::TextDisabled("No emulation running.");
        return;
    }
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    SetCaptureActive(true);
    // The emulator's mask is the truth after the window sent its own (the console or a tool may
    // change it too).
    if (emulator.GetAudioChannelMask() != m_mask.Mask() && m_mask.SoloVoice() < 0)
        m_mask.Set(emulator.GetAudioChannelMask());
    if (emulator.GetTotalFrames() != m_capturedFrame) {
        m_customValid = emulator.GetCustomRegisters(m_custom);
        if (!m_settings.freeze) m_capture.Take(emulator, m_customValid ? &m_custom : nullptr);
        m_capturedFrame = emulator.GetTotalFrames();
    }

    DrawToolbar();
    m_emulatorMask = emulator.GetAudioChannelMask();
    ImGui::Separator();
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float table = m_settings.showRegisters ? 5.0f * line + 12.0f : 0.0f;
    const float height = std::max(ImGui::GetContentRegionAvail().y - table - (line + 4.0f), 80.0f);
    if (ImGui::BeginChild("##scopes", ImVec2(0.0f, height), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        DrawScopeGrid();
    ImGui::EndChild();
    // The voices' registers are listed for the dump whether or not the table shows.
    if (m_customValid) {
        const auto& r = m_custom.regs;
        std::ostringstream voices;
        for (int voice = 0; voice < 4; ++voice) {
            const size_t base = static_cast<size_t>(0x0A0 + 0x10 * voice) / 2;
            const uint16_t period = r[base + 3], volume = r[base + 4];
            const bool dma = (r[0x002 / 2] & 0x200) && (r[0x002 / 2] & (1 << voice));
            voices << "voice\t" << voice << "\t" << period << "\t" << core::PaulaPeriodToNote(period, nullptr) << "\t"
                   << volume << "\t" << (dma ? "on" : "off") << "\n";
        }
        m_lines += voices.str();
    }
    if (m_settings.showRegisters) {
        ImGui::Spacing();
        DrawRegisterTable();
    }
    ImGui::Separator();
    DrawStatusBar();
}

void DebuggerAudioView::DrawToolbar()
{
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    bool maskChanged = false;
    ImGui::TextUnformatted("Channels:");
    for (int voice = 0; voice < 4; ++voice) {
        ImGui::SameLine();
        ImGui::PushID(voice);
        bool audible = m_mask.Audible(voice);
        ImGui::PushStyleColor(ImGuiCol_Text, audible ? kVoiceColour[voice] : kMutedColour);
        char label[8];
        std::snprintf(label, sizeof label, "%d", voice);
        if (ImGui::Checkbox(label, &audible)) {
            m_mask.Toggle(voice);
            maskChanged = true;
        }
        ImGui::PopStyleColor();
        m_places["mute " + std::to_string(voice)] = ItemCentre();
        ImGui::SameLine(0.0f, 2.0f);
        const bool solo = m_mask.SoloVoice() == voice;
        if (solo) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ImGui::SmallButton("S")) {
            m_mask.Solo(voice);
            maskChanged = true;
        }
        if (solo) ImGui::PopStyleColor();
        m_places["solo " + std::to_string(voice)] = ItemCentre();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Solo channel %d (click again to restore)", voice);
        ImGui::PopID();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("All")) {
        m_mask.Set(AudioChannelMask::kAll);
        maskChanged = true;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("None")) {
        m_mask.Set(0);
        maskChanged = true;
    }
    if (maskChanged) {
        emulator.SetAudioChannelMask(m_mask.Mask());
        SaveSettings();
    }

    bool save = false;
    ImGui::TextUnformatted("Low-pass:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(130.0f);
    static const char* const kModes[] = {"Off", "Emulated (LED)", "On"};
    static const char* const kModels[] = {"Auto", "A500", "A1200"};
    bool filterChanged = false;
    const int shownMode = std::clamp(m_settings.filterMode, 0, 2);
    if (ImGui::BeginCombo("##filtermode", kModes[shownMode])) {
        for (int mode = 0; mode < 3; ++mode) {
            if (ImGui::Selectable(kModes[mode], mode == shownMode) && mode != m_settings.filterMode) {
                m_settings.filterMode = mode;
                filterChanged = true;
            }
            m_places["filteritem " + std::to_string(mode)] = ItemCentre();
        }
        ImGui::EndCombo();
    }
    m_places["filtermode"] = ItemCentre();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Off: filter bypassed.\nEmulated: follows the power LED, as on real hardware.\nOn: filter "
                          "always in circuit.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f);
    filterChanged |= ImGui::Combo("##filtermodel", &m_settings.filterModel, kModels, 3);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Filter model. Auto picks A1200 for AGA machines, A500 otherwise.");
    if (filterChanged) {
        ApplyFilterSettings();
        save = true;
    }
    const AmigaEmulator::AudioFilterState live = emulator.GetAudioFilterState();
    ImGui::SameLine();
    if (live.ledFilterOn)
        ImGui::TextColored(ImVec4(0.45f, 0.85f, 0.45f, 1.0f), "LED filter ON");
    else
        ImGui::TextDisabled("LED filter off");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Live filter state read from the core.\nModel in use: %s",
                          AudioWindowSettings::ModelInUseName(live.filterModel));
    m_lines += "filter\t" + m_settings.FilterModeValue() + "\t" + m_settings.FilterModelValue() + "\t" +
               (live.ledFilterOn ? "on" : "off") + "\n";
    ImGui::SameLine();
    ImGui::TextUnformatted("|");
    ImGui::SameLine();
    bool muted = m_emulatorView->IsMuted();
    const std::string muteLabel = std::string(muted ? kMutedGlyph : kAudioGlyph) + " Mute";
    if (ImGui::Checkbox(muteLabel.c_str(), &muted)) m_emulatorView->SetMuted(muted);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Host output mute, shared with the emulator toolbar.\nPaula keeps running - the scopes stay "
                          "live.");

    ImGui::TextUnformatted("Window:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(140.0f);
    save |= ImGui::SliderInt("##timebase", &m_settings.timeBaseSamples, AudioWindowSettings::kMinTimeBase,
                             AudioWindowSettings::kMaxTimeBase, "%d samples", ImGuiSliderFlags_Logarithmic);
    ImGui::SameLine();
    ImGui::TextUnformatted("Y:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    save |= ImGui::SliderFloat("##yzoom", &m_settings.yZoom, AudioWindowSettings::kMinYZoom,
                               AudioWindowSettings::kMaxYZoom, "x%.2f", ImGuiSliderFlags_Logarithmic);
    ImGui::SameLine();
    ImGui::Checkbox("Freeze", &m_settings.freeze);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stop scrolling the scopes without pausing the emulator.");
    ImGui::SameLine();
    save |= ImGui::Checkbox("Registers", &m_settings.showRegisters);
    if (save) SaveSettings();
}

void DebuggerAudioView::DrawScopeGrid()
{
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImVec2 cell((available.x - 4.0f) / 2.0f, (available.y - 4.0f) / 2.0f);
    if (cell.x < 40.0f || cell.y < 40.0f) return;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    int clickedVoice = -1, click = 0;
    for (int voice = 0; voice < 4; ++voice) {
        const ImVec2 at(origin.x + static_cast<float>(voice & 1) * (cell.x + 4.0f),
                        origin.y + static_cast<float>(voice >> 1) * (cell.y + 4.0f));
        if (const int result = DrawScope(voice, at, cell)) {
            clickedVoice = voice;
            click = result;
        }
    }
    if (click != 0) {
        if (click == 1)
            m_mask.Toggle(clickedVoice);
        else
            m_mask.Solo(clickedVoice);
        m_emulatorView->GetEmulator().SetAudioChannelMask(m_mask.Mask());
        SaveSettings();
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + available.y));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

int DebuggerAudioView::DrawScope(int voice, ImVec2 p, ImVec2 s)
{
    const PaulaChannelCapture::Voice& v = m_capture.Voices()[static_cast<size_t>(voice)];
    const bool audible = m_mask.Audible(voice);
    const ImU32 colour = audible ? kVoiceColour[voice] : kMutedColour;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, ImVec2(p.x + s.x, p.y + s.y), IM_COL32(18, 18, 22, 255));
    draw->AddRect(p, ImVec2(p.x + s.x, p.y + s.y), IM_COL32(70, 70, 80, 255));
    const float hh = ImGui::GetTextLineHeight() + 4.0f;
    const ImVec2 plot(p.x + 4.0f, p.y + hh);
    const float pw = std::max(s.x - 22.0f, 8.0f), ph = std::max(s.y - hh - 4.0f, 8.0f);
    const float centre = plot.y + ph * 0.5f;
    draw->AddLine(ImVec2(plot.x, centre), ImVec2(plot.x + pw, centre), IM_COL32(60, 60, 70, 255));
    for (const float quarter : {-0.25f, 0.25f})
        draw->AddLine(ImVec2(plot.x, centre + quarter * ph), ImVec2(plot.x + pw, centre + quarter * ph),
                      IM_COL32(38, 38, 46, 255));

    char text[96];
    std::snprintf(text, sizeof text, "CH%d", voice);
    draw->AddText(ImVec2(p.x + 5.0f, p.y + 2.0f), colour, text);
    if (v.dmaOn) {
        const double kHz = v.period >= 2 ? kPaulaClock / v.period / 1000.0 : 0.0;
        std::snprintf(text, sizeof text, "per %u (%.1f kHz %s)  vol %u", v.period, kHz,
                      core::PaulaPeriodToNote(v.period, nullptr).c_str(), v.volume);
        draw->AddText(ImVec2(p.x + 40.0f, p.y + 2.0f), IM_COL32(190, 190, 200, 255), text);
    } else {
        draw->AddText(ImVec2(p.x + 40.0f, p.y + 2.0f), IM_COL32(140, 140, 150, 255), "DMA off");
    }
    if (!audible) {
        const float width = ImGui::CalcTextSize("MUTED").x;
        draw->AddText(ImVec2(p.x + s.x - width - 16.0f, p.y + 2.0f), IM_COL32(230, 120, 120, 255), "MUTED");
    }

    const std::vector<float> levels = m_capture.Newest(voice, m_settings.timeBaseSamples);
    if (levels.size() < 2) {
        const ImVec2 size = ImGui::CalcTextSize("no samples");
        draw->AddText(ImVec2(plot.x + (pw - size.x) * 0.5f, centre - size.y * 0.5f), IM_COL32(90, 90, 100, 255),
                      "no samples");
    } else {
        draw->PushClipRect(plot, ImVec2(plot.x + pw, plot.y + ph), true);
        const float step = pw / static_cast<float>(levels.size() - 1);
        const auto y = [&](float level) {
            return centre - std::clamp(level * m_settings.yZoom, -1.0f, 1.0f) * ph * 0.5f;
        };
        for (size_t i = 1; i < levels.size(); ++i) {
            const ImVec2 a(plot.x + static_cast<float>(i - 1) * step, y(levels[i - 1]));
            const ImVec2 b(plot.x + static_cast<float>(i) * step, y(levels[i]));
            draw->AddQuadFilled(a, b, ImVec2(b.x, centre), ImVec2(a.x, centre), WithAlpha(colour, 60));
            draw->AddLine(a, b, colour);
        }
        draw->PopClipRect();
    }

    // The level meter: this frame's peak as a bar, the slowly falling hold as a line.
    const ImVec2 meter(p.x + s.x - 13.0f, plot.y);
    draw->AddRectFilled(meter, ImVec2(meter.x + 10.0f, meter.y + ph), IM_COL32(28, 28, 34, 255));
    const float bar = std::clamp(v.peak, 0.0f, 1.0f) * ph;
    draw->AddRectFilled(ImVec2(meter.x, meter.y + ph - bar), ImVec2(meter.x + 10.0f, meter.y + ph),
                        WithAlpha(colour, 200));
    if (v.peakHold > 0.001f) {
        const float hold = meter.y + ph - std::clamp(v.peakHold, 0.0f, 1.0f) * ph;
        draw->AddLine(ImVec2(meter.x, hold), ImVec2(meter.x + 10.0f, hold), IM_COL32(255, 255, 255, 200));
    }
    draw->AddRect(meter, ImVec2(meter.x + 10.0f, meter.y + ph), IM_COL32(70, 70, 80, 255));

    ImGui::SetCursorScreenPos(p);
    ImGui::PushID(voice);
    int result = 0;
    if (ImGui::InvisibleButton("##scope", s, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight))
        result = ImGui::IsMouseReleased(ImGuiMouseButton_Right) ? 2 : 1;
    ImGui::PopID();
    m_places["scopebox " + std::to_string(voice)] = ItemCentre();
    if (ImGui::IsItemHovered()) {
        draw->AddRect(p, ImVec2(p.x + s.x, p.y + s.y), WithAlpha(colour, 170));
        const bool solo = m_mask.SoloVoice() == voice;
        ImGui::SetTooltip("Channel %d - %s%s\n%d samples this frame\npeak %.3f   rms %.3f\n\nClick to %s, right-click "
                          "to %s",
                          voice, audible ? "audible" : "muted", solo ? " (solo)" : "",
                          static_cast<int>(v.levels.size()), v.peak, v.rms, audible ? "mute" : "unmute",
                          solo ? "unsolo" : "solo");
    }
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%zu\t%.3f\n", v.levels.size(), v.peak);
    m_lines += "scope\t" + std::to_string(voice) + "\t" + numbers;
    std::snprintf(numbers, sizeof numbers, "%.3f\t%.3f\n", v.peak, v.peakHold);
    m_lines += "meter\t" + std::to_string(voice) + "\t" + numbers;
    return result;
}

void DebuggerAudioView::DrawRegisterTable()
{
    if (!m_customValid) {
        ImGui::TextDisabled("Custom registers unavailable.");
        return;
    }
    const auto& r = m_custom.regs;
    // Interrupts and modulation as the chips read them back (INTENAR, INTREQR, ADKCONR), the same state
    // the console and the tools report: the last word written to INTENA, INTREQ or ADKCON only sets or
    // clears some bits.
    const core::PaulaStateSnapshot state =
        core::LogSnapshots::MakePaulaState(m_custom, static_cast<uint8_t>(m_mask.Mask()));
    const uint16_t dmacon = r[0x002 / 2];
    PushFontRole(FontRole::Code);
    if (ImGui::BeginTable("paula_channels", 12,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp)) {
        const std::pair<const char*, float> columns[] = {{"Ch", 28},  {"AUDxLC", 66}, {"LEN", 52},  {"PER", 48},
                                                         {"Hz", 62},  {"Note", 46},   {"VOL", 42},  {"DMA", 40},
                                                         {"INT", 40}, {"Att", 52},    {"Peak", 48}, {"RMS", 48}};
        for (const auto& [name, width] : columns)
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, width);
        ImGui::TableHeadersRow();
        for (int voice = 0; voice < 4; ++voice) {
            const size_t base = static_cast<size_t>(0x0A0 + 0x10 * voice) / 2;
            const uint32_t pointer = (static_cast<uint32_t>(r[base] & 0xFF) << 16) | r[base + 1];
            const uint16_t length = r[base + 2], period = r[base + 3], rawVolume = r[base + 4];
            const unsigned volume = std::min<unsigned>(rawVolume & 0x7F, 64);
            const bool dma = (dmacon & 0x200) && (dmacon & (1 << voice));
            const PaulaChannelCapture::Voice& v = m_capture.Voices()[static_cast<size_t>(voice)];
            int cents = 0;
            const std::string note = core::PaulaPeriodToNote(period, &cents);
            ImGui::PushID(voice);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(
                ImGui::ColorConvertU32ToFloat4(m_mask.Audible(voice) ? kVoiceColour[voice] : kMutedColour), "%d",
                voice);
            ImGui::TableNextColumn();
            if (pointer == 0)
                ImGui::TextDisabled("---");
            else
                ImGui::Text("$%06X", pointer);
            ImGui::TableNextColumn();
            ImGui::Text("%u", length);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%u words (%u bytes)", length, 2u * length);
            ImGui::TableNextColumn();
            ImGui::Text("%u", period);
            ImGui::TableNextColumn();
            if (period < 2)
                ImGui::TextDisabled("--");
            else
                ImGui::Text("%.0f", kPaulaClock / period);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(note.c_str());
            if (period >= 2 && ImGui::IsItemHovered())
                ImGui::SetTooltip("ProTracker note for this period (%+d cents).\nThe pitch you hear also depends on "
                                  "the sample loaded.",
                                  cents);
            ImGui::TableNextColumn();
            ImGui::Text("%u", volume);
            if (volume != rawVolume && ImGui::IsItemHovered())
                ImGui::SetTooltip("AUDxVOL is write-only; this is the write shadow. Raw $%04X, of which Paula uses "
                                  "bits 0-6 (max 64).",
                                  rawVolume);
            ImGui::TableNextColumn();
            if (dma)
                ImGui::TextColored(ImVec4(0.45f, 0.85f, 0.45f, 1.0f), "on");
            else
                ImGui::TextDisabled("off");
            ImGui::TableNextColumn();
            const unsigned bit = 1u << (7 + voice);
            const core::PaulaChannelState& channel = state.channels[static_cast<size_t>(voice)];
            if (channel.intPending)
                ImGui::TextColored(ImVec4(0.95f, 0.8f, 0.35f, 1.0f), "req");
            else
                ImGui::TextDisabled(channel.intEnabled ? "ena" : "--");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("INTREQ %s, INTENA %s (bit $%04X)", channel.intPending ? "set" : "clear",
                                  channel.intEnabled ? "set" : "clear", bit);
            ImGui::TableNextColumn();
            const bool modVolume = channel.attachVolume, modPeriod = channel.attachPeriod;
            if (!modVolume && !modPeriod) {
                ImGui::TextDisabled("--");
            } else {
                ImGui::TextColored(ImVec4(0.85f, 0.65f, 0.95f, 1.0f), "%s%s", modVolume ? "V" : "",
                                   modPeriod ? "P" : "");
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("ADKCON: channel %d modulates channel %d's %s", voice, (voice + 1) & 3,
                                      modVolume && modPeriod ? "volume and period"
                                      : modVolume            ? "volume"
                                                             : "period");
            }
            ImGui::TableNextColumn();
            ImGui::Text("%.3f", v.peak);
            ImGui::TableNextColumn();
            ImGui::Text("%.3f", v.rms);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    PopFontRole();
}

void DebuggerAudioView::DrawStatusBar()
{
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    size_t samples = 0;
    for (const auto& voice : m_capture.Voices()) samples += voice.levels.size();
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples/frame", samples);
    ImGui::TextUnformatted(text);
    std::string status = text;
    const AmigaEmulator::AudioStats stats = emulator.GetAudioStats(false);
    ImGui::SameLine();
    if (stats.audio.initialized && !stats.backend.empty()) {
        const uint64_t dropped = stats.audio.framesDroppedOverrun + stats.audio.framesDroppedResampler;
        std::snprintf(text, sizeof text, "ring %u/%u  underruns %llu  held %llu  dropped %llu", stats.audio.level,
                      stats.audio.ringCapacity, static_cast<unsigned long long>(stats.audio.underrunCallbacks),
                      static_cast<unsigned long long>(stats.audio.framesHeld),
                      static_cast<unsigned long long>(dropped));
        ImGui::TextUnformatted("|");
        ImGui::SameLine();
        const bool trouble = stats.audio.underrunCallbacks != 0 || dropped != 0;
        ImGui::TextColored(trouble ? ImVec4(0.95f, 0.65f, 0.35f, 1.0f) : ImVec4(0.55f, 0.55f, 0.6f, 1.0f), "%s", text);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Host audio path (the same numbers the AUDIO console command prints).\nUnderruns and "
                              "held frames mean the fault is downstream of Paula.");
        status += std::string(" | ") + text;
    } else {
        ImGui::TextDisabled("| host audio not running");
        status += " | host audio not running";
    }
    m_lines += "status\t" + status + "\n";
}

std::string DebuggerAudioView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    for (const auto& [name, centre] : m_places) out << name << "\t" << centre[0] << "\t" << centre[1] << "\n";
    out << "mask\t" << m_emulatorMask << "\n" << m_lines;
    return out.str();
}

}  // namespace vsl::ui
