#include "ui/debugger/DebuggerAudioView.h"

#include "core/debug/PaulaPeriodToNote.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kAudioGlyph = "\xef\x80\xa8";
const ImVec4 kVoiceColour[4] = {
    ImVec4(220 / 255.0f, 200 / 255.0f, 60 / 255.0f, 1.0f), ImVec4(80 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1.0f),
    ImVec4(200 / 255.0f, 120 / 255.0f, 200 / 255.0f, 1.0f), ImVec4(120 / 255.0f, 200 / 255.0f, 120 / 255.0f, 1.0f)};
const ImVec4 kMuted(110 / 255.0f, 110 / 255.0f, 110 / 255.0f, 1.0f);
constexpr double kPaulaClock = 3546895.0;

}  // namespace

DebuggerAudioView::DebuggerAudioView(EmulatorView* emulatorView)
    : View(
          {kName, kIdentity, std::string(kAudioGlyph) + " Audio", "", kAudioGlyph, ImVec2(350, 200), ImVec2(1145, 30)}),
      m_emulatorView(emulatorView)
{}

void DebuggerAudioView::DrawContents()
{
    m_places.clear();
    const ImVec2 at = ImGui::GetWindowPos();
    m_places["audiotitle"] = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    AmigaEmulator* emulator = running ? &m_emulatorView->GetEmulator() : nullptr;
    // The emulator's mask is the truth (the console or a tool may change it too).
    if (emulator && emulator->GetAudioChannelMask() != m_mask.Mask() && m_mask.SoloVoice() < 0)
        m_mask.Set(emulator->GetAudioChannelMask());
    m_emulatorMask = emulator ? emulator->GetAudioChannelMask() : -1;
    bool changed = false;
    ImGui::TextUnformatted("Channels:");
    for (int voice = 0; voice < 4; ++voice) {
        ImGui::SameLine();
        ImGui::PushID(voice);
        bool audible = m_mask.Audible(voice);
        ImGui::PushStyleColor(ImGuiCol_Text, audible ? kVoiceColour[voice] : kMuted);
        char label[8];
        std::snprintf(label, sizeof label, "%d", voice);
        if (ImGui::Checkbox(label, &audible)) {
            m_mask.Toggle(voice);
            changed = true;
        }
        ImGui::PopStyleColor();
        m_places["mute " + std::to_string(voice)] = ItemCentre();
        ImGui::SameLine(0.0f, 2.0f);
        const bool solo = m_mask.SoloVoice() == voice;
        if (solo) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ImGui::SmallButton("S")) {
            m_mask.Solo(voice);
            changed = true;
        }
        if (solo) ImGui::PopStyleColor();
        m_places["solo " + std::to_string(voice)] = ItemCentre();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Solo channel %d (click again to restore)", voice);
        ImGui::PopID();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("All")) {
        m_mask.Set(AudioChannelMask::kAll);
        changed = true;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("None")) {
        m_mask.Set(0);
        changed = true;
    }
    if (changed && emulator) emulator->SetAudioChannelMask(m_mask.Mask());
    ImGui::Separator();
    core::Custom registers{};
    if (!emulator || !emulator->GetCustomRegisters(registers)) {
        m_voices.clear();
        DrawCentredDisabled("Custom registers unavailable.");
        return;
    }
    std::ostringstream voices;
    PushFontRole(FontRole::Code);
    const auto& r = registers.regs;
    if (ImGui::BeginTable("paula_channels", 8, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        for (const char* column : {"Ch", "AUDxLC", "LEN", "PER", "Hz", "Note", "VOL", "DMA"})
            ImGui::TableSetupColumn(column);
        ImGui::TableHeadersRow();
        const uint16_t dmacon = r[0x002 / 2];
        for (int voice = 0; voice < 4; ++voice) {
            const size_t base = static_cast<size_t>(0x0A0 + 0x10 * voice) / 2;
            const uint32_t pointer = (static_cast<uint32_t>(r[base]) << 16) | r[base + 1];
            const uint16_t length = r[base + 2], period = r[base + 3], volume = r[base + 4];
            const bool dma = (dmacon & 0x200) && (dmacon & (1 << voice));
            int cents = 0;
            const std::string note = core::PaulaPeriodToNote(period, &cents);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(m_mask.Audible(voice) ? kVoiceColour[voice] : kMuted, "%d", voice);
            ImGui::TableNextColumn();
            ImGui::Text("$%06X", pointer);
            ImGui::TableNextColumn();
            ImGui::Text("%u", length);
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
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(dma ? "on" : "off");
            voices << "voice\t" << voice << "\t" << period << "\t" << note << "\t" << volume << "\t"
                   << (dma ? "on" : "off") << "\n";
        }
        ImGui::EndTable();
    }
    PopFontRole();
    // The scopes: what each voice played in the last frame, 2 x 2.
    emulator->SetAudioTraceEnabled(true);
    if (emulator->GetTotalFrames() != m_capturedFrame) {
        m_capturedFrame = emulator->GetTotalFrames();
        m_capture.Take(*emulator);
    }
    const float width = (ImGui::GetContentRegionAvail().x - 4.0f) / 2.0f;
    const float height = std::max(40.0f, (ImGui::GetContentRegionAvail().y - 4.0f) / 2.0f);
    for (int voice = 0; voice < 4; ++voice) {
        const auto& v = m_capture.Voices()[static_cast<size_t>(voice)];
        if (voice % 2 == 1) ImGui::SameLine(0.0f, 4.0f);
        char label[48];
        std::snprintf(label, sizeof label, "CH%d%s", voice, m_mask.Audible(voice) ? "" : "  MUTED");
        ImGui::PushID(voice);
        ImGui::PushStyleColor(ImGuiCol_PlotLines, m_mask.Audible(voice) ? kVoiceColour[voice] : kMuted);
        ImGui::PlotLines("##scope", v.levels.empty() ? nullptr : v.levels.data(), static_cast<int>(v.levels.size()), 0,
                         label, -1.0f, 1.0f, ImVec2(width, height));
        ImGui::PopStyleColor();
        ImGui::PopID();
        char peak[32];
        std::snprintf(peak, sizeof peak, "%.3f", v.peak);
        voices << "scope\t" << voice << "\t" << v.levels.size() << "\t" << peak << "\n";
    }
    m_voices = voices.str();
}

std::string DebuggerAudioView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    for (const auto& [name, centre] : m_places) out << name << "\t" << centre[0] << "\t" << centre[1] << "\n";
    out << "mask\t" << m_emulatorMask << "\n" << m_voices;
    return out.str();
}

}  // namespace vsl::ui
