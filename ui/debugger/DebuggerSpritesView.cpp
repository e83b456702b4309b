#include "ui/debugger/DebuggerSpritesView.h"

#include "ui/debugger/PictureOverlays.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kSpritesGlyph = "\xef\x9b\xa2";

ImVec4 Colour(uint32_t packed)
{
    return ImGui::ColorConvertU32ToFloat4(packed);
}

}  // namespace

DebuggerSpritesView::DebuggerSpritesView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kSpritesGlyph) + " Sprites", "", kSpritesGlyph, ImVec2(340, 400),
            ImVec2(800, 240)}),
      m_emulatorView(emulatorView), m_histogram(textures)
{
    for (auto& preview : m_previews) preview = std::make_unique<PictureTexture>(textures);
}

void DebuggerSpritesView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (m_analysis.EnsureDecoded(running ? &m_emulatorView->GetEmulator() : nullptr,
                                 running ? m_emulatorView->GetEmulator().GetTotalFrames() : 0) &&
        m_analysis.CustomValid()) {
        const auto regions = m_emulatorView->GetEmulator().GetMemoryRegions();
        for (int n = 0; n < SpriteAnalysis::kChannels; ++n) {
            const auto indices = m_analysis.ChannelPreview(n, regions);
            m_previews[static_cast<size_t>(n)]->Set(
                SpriteAnalysis::PreviewRgba(indices, m_analysis.Sprites()[static_cast<size_t>(n)].palette), 16,
                static_cast<int>(indices.size() / 16));
        }
        m_histogram.Set(m_analysis.LineHistogram(), 80, 320);
    }
    if (!m_analysis.CustomValid()) {
        DrawCentredDisabled("No machine is running.");
        return;
    }
    if (m_analysis.MuxEventCount() == 0)
        ImGui::TextDisabled("No sprite pointer writes this frame: instances walked from the registers.");
    PushFontRole(FontRole::Code);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("##sprites", 9, flags)) {
        for (const char* column : {"Ch", "BBox", "Pointer", "VStart", "VStop", "HStart", "Height", "Mode", "Colours"})
            ImGui::TableSetupColumn(column);
        ImGui::TableHeadersRow();
        for (const auto& s : m_analysis.Sprites()) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(s.index)]), "%d%s", s.index,
                               s.active ? "" : " (off)");
            if (m_overlays && ImGui::IsItemHovered()) m_overlays->HoverSprite(s.index, -1);
            ImGui::TableNextColumn();
            if (m_overlays) {
                uint8_t& mask = m_overlays->Settings().spriteBoxes;
                bool boxed = (mask >> s.index) & 1;
                ImGui::PushID(s.index);
                if (ImGui::Checkbox("##bb", &boxed))
                    mask = static_cast<uint8_t>(boxed ? mask | (1u << s.index) : mask & ~(1u << s.index));
                ImGui::PopID();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Show bounding box overlay on emulator screen");
            }
            ImGui::TableNextColumn();
            ImGui::Text("$%06X", s.pointer);
            ImGui::TableNextColumn();
            ImGui::Text("%d", s.vstart);
            ImGui::TableNextColumn();
            ImGui::Text("%d", s.vstop);
            ImGui::TableNextColumn();
            ImGui::Text("%d", s.hstart);
            ImGui::TableNextColumn();
            ImGui::Text("%d", s.height);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(s.attached ? "attached" : s.evenOfPair ? "15 colours" : "3 colours");
            ImGui::TableNextColumn();
            for (int i = 1; i <= s.colorCount; ++i) {
                ImGui::PushID(s.index * 16 + i);
                ImGui::ColorButton("##c", Colour(s.palette[static_cast<size_t>(i)]),
                                   ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop, ImVec2(12, 12));
                ImGui::PopID();
                ImGui::SameLine(0.0f, 2.0f);
            }
            ImGui::NewLine();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    // The channels' pictures side by side, then the lines each occupied.
    for (int n = 0; n < SpriteAnalysis::kChannels; ++n) {
        if (n > 0) ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::TextColored(Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(n)]), "%d", n);
        m_previews[static_cast<size_t>(n)]->Draw(32.0f);
        ImGui::EndGroup();
    }
    ImGui::SameLine();
    m_histogram.Draw(40.0f);
    ImGui::TextUnformatted("Instances this frame");
    if (ImGui::BeginTable("##instances", 6, flags | ImGuiTableFlags_ScrollY)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const char* column : {"Ch", "Armed", "Pointer", "Lines", "HStart", "Colour 1"})
            ImGui::TableSetupColumn(column);
        ImGui::TableHeadersRow();
        for (const auto& row : m_analysis.TraceRows()) {
            const auto& s = m_analysis.Sprites()[static_cast<size_t>(row.sprite)];
            const auto& i = s.instances[static_cast<size_t>(row.instance)];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextColored(Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(row.sprite)]), "%d",
                               row.sprite);
            if (m_overlays && ImGui::IsItemHovered()) m_overlays->HoverSprite(row.sprite, row.instance);
            ImGui::TableNextColumn();
            ImGui::Text("%d", i.armLine);
            ImGui::TableNextColumn();
            ImGui::Text("$%06X", i.pointer);
            ImGui::TableNextColumn();
            ImGui::Text("%d-%d", i.vstart, i.vstop);
            ImGui::TableNextColumn();
            ImGui::Text("%d", i.hstart);
            ImGui::TableNextColumn();
            ImGui::PushID(row.sprite * 64 + row.instance);
            ImGui::ColorButton("##i", Colour(i.hasPalette ? i.palette[1] : s.palette[1]),
                               ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop, ImVec2(12, 12));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    PopFontRole();
}

std::string DebuggerSpritesView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "spritestitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    for (const auto& row : m_analysis.TraceRows()) {
        const auto& i =
            m_analysis.Sprites()[static_cast<size_t>(row.sprite)].instances[static_cast<size_t>(row.instance)];
        out << "sprite\t" << row.sprite << "\t" << i.vstart << "\t" << i.vstop << "\t" << i.hstart << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
