#include "ui/debugger/DebuggerSpritesView.h"
#include "ui/debugger/TurboPlaceholder.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/PictureOverlays.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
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
      m_emulatorView(emulatorView), m_histogram(textures), m_instancePreview(textures)
{
    for (auto& preview : m_previews) preview = std::make_unique<PictureTexture>(textures);
}

void DebuggerSpritesView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    m_corner = {at.x + ImGui::GetWindowWidth() - 3.0f, at.y + ImGui::GetWindowHeight() - 3.0f};
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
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
    // Room for the rows (when there is), so the detail of a picked one fits below.
    const float rowsHeight =
        (static_cast<float>(m_analysis.TraceRows().size()) + 1.5f) * ImGui::GetTextLineHeightWithSpacing() + 8.0f;
    if (ImGui::BeginTable("##instances", 6, flags | ImGuiTableFlags_ScrollY,
                          ImVec2(0.0f, std::max(std::min(ImGui::GetContentRegionAvail().y, rowsHeight), 60.0f)))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const char* column : {"Ch", "Armed", "Pointer", "Lines", "HStart", "Colour 1"})
            ImGui::TableSetupColumn(column);
        ImGui::TableHeadersRow();
        m_rowPlaces.clear();
        const auto& rows = m_analysis.TraceRows();
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const auto& s = m_analysis.Sprites()[static_cast<size_t>(row.sprite)];
            const auto& i = s.instances[static_cast<size_t>(row.instance)];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::PushID(static_cast<int>(r) + 1000);
            char label[16];
            std::snprintf(label, sizeof label, "%d", row.sprite);
            ImGui::PushStyleColor(ImGuiCol_Text,
                                  Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(row.sprite)]));
            if (ImGui::Selectable(label, m_selectedRow == static_cast<int>(r), ImGuiSelectableFlags_SpanAllColumns))
                m_selectedRow = m_selectedRow == static_cast<int>(r) ? -1 : static_cast<int>(r);
            if (m_overlays && ImGui::IsItemHovered()) m_overlays->HoverSprite(row.sprite, row.instance);
            ImGui::PopStyleColor();
            ImGui::PopID();
            const auto centre = ItemCentre();
            m_rowPlaces.push_back({static_cast<float>(r), centre[0], centre[1]});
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
    m_detailLine.clear();
    const auto& rows = m_analysis.TraceRows();
    if (m_selectedRow >= static_cast<int>(rows.size())) m_selectedRow = -1;
    if (m_selectedRow >= 0)
        DrawInstanceDetail(rows[static_cast<size_t>(m_selectedRow)].sprite,
                           rows[static_cast<size_t>(m_selectedRow)].instance);
}

void DebuggerSpritesView::DrawInstanceDetail(int channel, int index)
{
    const auto& s = m_analysis.Sprites()[static_cast<size_t>(channel)];
    const int count = static_cast<int>(s.instances.size());
    ImGui::Separator();
    ImGui::TextColored(Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(channel)]), "SPR%d", channel);
    ImGui::SameLine(0.0f, 10.0f);
    ImGui::TextDisabled("%d instance%s this frame", count, count == 1 ? "" : "s");
    if (index < 0 || index >= count) {
        ImGui::TextDisabled("No instances this frame.");
        return;
    }
    const auto& instance = s.instances[static_cast<size_t>(index)];
    const uint16_t pos = SpriteAnalysis::PosWord(instance), ctl = SpriteAnalysis::CtlWord(instance, s.attached);
    char line[96];
    std::snprintf(line, sizeof line, "spritedetail\t%d\t%d\t$%04X\t$%04X\n", channel, index, pos, ctl);
    m_detailLine = line;
    ImGui::BeginGroup();
    ImGui::Text("Instance %d / %d", index, count - 1);
    ImGui::SameLine(0.0f, 14.0f);
    ImGui::TextDisabled("ptr");
    ImGui::SameLine(0.0f, 4.0f);
    if (instance.pointer == 0)
        ImGui::TextDisabled("---");
    else
        ImGui::Text("$%06X", instance.pointer);
    if (instance.armLine != 0) {
        ImGui::SameLine(0.0f, 14.0f);
        ImGui::TextDisabled("armed vpos %d", instance.armLine);
    }
    ImGui::Text("pos=$%04X", pos);
    ImGui::SameLine(0.0f, 16.0f);
    ImGui::Text("ctl=$%04X", ctl);
    if (ImGui::BeginTable("spr_bits", 2,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter,
                          ImVec2(200.0f, 0.0f))) {
        ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        const int att = s.attached ? 1 : 0;
        const std::pair<const char*, int> fields[] = {{"VSTRT[7:0]", instance.vstart & 0xFF},
                                                      {"SH[8:1]", (instance.hstart >> 1) & 0xFF},
                                                      {"VSTOP[7:0]", instance.vstop & 0xFF},
                                                      {"ATT", att},
                                                      {"SV8", (instance.vstart >> 8) & 1},
                                                      {"EV8", (instance.vstop >> 8) & 1},
                                                      {"SH0", instance.hstart & 1}};
        for (const auto& [name, value] : fields) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (std::string(name) == "ATT" && (channel & 1) && att)
                ImGui::TextColored(ImVec4(1.0f, 0.7f, 0.2f, 1.0f), "%s", name);
            else
                ImGui::Text("%s", name);
            ImGui::TableNextColumn();
            ImGui::Text("%d ($%X)", value, value);
        }
        ImGui::EndTable();
    }
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 24.0f);
    ImGui::BeginGroup();
    ImGui::Text("HSTART: %d (lores px)", instance.hstart);
    ImGui::Text("VSTART: %d", instance.vstart);
    ImGui::Text("VSTOP:  %d", instance.vstop);
    ImGui::Text("Height: %d lines", std::max(instance.vstop - instance.vstart, 0));
    ImGui::Text("Color base: COLOR[%d..%d]", s.colorBase + 1, s.colorBase + s.colorCount);
    if (instance.vstop <= instance.vstart)
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "\xe2\x9a\xa0 Invisible sprite (vstop <= vstart)");
    if (s.attached) {
        ImGui::TextColored(ImVec4(0.7f, 0.9f, 0.5f, 1.0f), "Odd sprite of attached pair");
        ImGui::TextDisabled("Preview rendered on the even partner (SPR%d).", channel - 1);
    } else if (s.evenOfPair) {
        ImGui::TextColored(ImVec4(0.7f, 0.9f, 0.5f, 1.0f), "Even sprite of attached pair (15-colour mode)");
    }
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 24.0f);
    ImGui::BeginGroup();
    ImGui::TextDisabled("Preview");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    ImGui::SliderFloat("##zoom", &m_previewZoom, 1.0f, 16.0f, "%.0fx");
    const uint64_t frame = m_emulatorView->GetEmulator().GetTotalFrames();
    if (m_previewedRow != m_selectedRow || m_previewedFrame != frame) {
        m_previewedRow = m_selectedRow;
        m_previewedFrame = frame;
        const auto indices =
            m_analysis.InstancePreview(channel, index, m_emulatorView->GetEmulator().GetMemoryRegions());
        m_instancePreview.Set(SpriteAnalysis::PreviewRgba(indices, instance.hasPalette ? instance.palette : s.palette),
                              16, static_cast<int>(indices.size() / 16));
    }
    if (m_instancePreview.Width() > 0)
        m_instancePreview.DrawSized(ImVec2(static_cast<float>(m_instancePreview.Width()) * m_previewZoom,
                                           static_cast<float>(m_instancePreview.Height()) * m_previewZoom));
    else
        ImGui::TextDisabled(s.attached ? "(shown on even partner)" : "(no image)");
    ImGui::TextDisabled(instance.hasPalette ? "Palette (arm time)" : "Palette (end-frame)");
    const auto& palette = instance.hasPalette ? instance.palette : s.palette;
    for (int j = 1; j <= std::min(s.colorCount, 15); ++j) {
        if (j > 1) ImGui::SameLine(0.0f, 2.0f);
        ImGui::PushID(j);
        ImGui::ColorButton("##pc", Colour(palette[static_cast<size_t>(j)]),
                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop, ImVec2(14.0f, 18.0f));
        ImGui::PopID();
    }
    ImGui::EndGroup();
}

std::string DebuggerSpritesView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "spritestitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    out << "spritescorner\t" << m_corner[0] << "\t" << m_corner[1] << "\n";
    for (const auto& [row, x, y] : m_rowPlaces) out << "instancerow " << row << "\t" << x << "\t" << y << "\n";
    out << m_detailLine;
    for (const auto& row : m_analysis.TraceRows()) {
        const auto& i =
            m_analysis.Sprites()[static_cast<size_t>(row.sprite)].instances[static_cast<size_t>(row.instance)];
        out << "sprite\t" << row.sprite << "\t" << i.vstart << "\t" << i.vstop << "\t" << i.hstart << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
