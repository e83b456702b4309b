// Track mode of the block window: every sector of the current block's track and side as a column
// of hex panels, the current one editable and framed, the others read-only snapshots.
#include "ui/disk/BlockEditorView.h"

#include "core/disk/DefinitionManager.h"
#include "ui/shell/ColorManager.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vsl::ui {

void BlockEditorView::SetTrackMode(bool on)
{
    trackMode = on;
    if (!definitionName.empty()) ApplyHighlights();
    LoadTrack();
}

void BlockEditorView::LoadTrack()
{
    trackSectors.clear();
    if (!trackMode || !TrackModeAvailable() || !readCallback || data.empty()) return;
    uint32_t count = sectorsPerTrack == 0 ? 11 : sectorsPerTrack;
    const uint32_t first = currentBlock - currentBlock % count;
    if (totalBlocks != 0) {
        if (first >= totalBlocks) return;
        count = std::min(count, totalBlocks - first);
    }
    std::vector<uint32_t> bitmapList = bitmapBlocks;
    // Sized once: the hex states point at their own sector's bytes from here on.
    trackSectors.resize(count);
    std::vector<core::BlockDetails> analyses(count);
    for (uint32_t i = 0; i < count; ++i) {
        TrackSector& sector = trackSectors[i];
        sector.block = first + i;
        if (sector.block == currentBlock) continue;
        sector.bytes = readCallback(sector.block);
        if (!analyzeCallback) continue;
        analyses[i] = analyzeCallback(sector.block, sector.bytes);
        sector.typeLabel = analyses[i].primaryTypeLabel;
        if (analyses[i].secondaryType == 1) bitmapList = analyses[i].bitmapBlocks;
    }
    for (uint32_t i = 0; i < count; ++i) {
        TrackSector& sector = trackSectors[i];
        if (sector.block == currentBlock) continue;
        ImGuiHexEditorState& state = sector.hexState;
        state.Bytes = sector.bytes.empty() ? nullptr : sector.bytes.data();
        state.MaxBytes = static_cast<int>(sector.bytes.size());
        state.AddressChars = hexState.AddressChars;
        state.LowercaseBytes = hexState.LowercaseBytes;
        state.ReadOnly = true;
        state.EnableClipboard = true;
        state.UserData = &sector;
        sector.textColor = &normalTextColor;
        sector.blockSize = blockSize;
        state.SingleHighlightCallback = &BlockEditorView::SectorByteHook;
        state.GetAddressNameCallback = &BlockEditorView::SectorAddressHook;
        const std::string name = DefinitionFor(sector.block, analyses[i], bitmapList);
        if (name.empty() || definitionManager == nullptr) continue;
        const nlohmann::json sectorDefinition = definitionManager->GetDefinition(name);
        const uint32_t base = name == "definitions/bootblock.json" && sector.block == 1 ? 512 : 0;
        BuildHighlightRanges(sectorDefinition, base, false, state.HighlightRanges, sector.fieldInfos);
    }
    trackScrollCountdown = 2;
}

std::string BlockEditorView::SectorHeader(uint32_t block, const std::string& label) const
{
    const uint32_t sectors = sectorsPerTrack == 0 ? 11 : sectorsPerTrack;
    const uint32_t headCount = heads == 0 ? 2 : heads;
    std::string text = fmt::format("Block {}  |  Cylinder {}  Head {}  Sector {}", block, block / sectors / headCount,
                                   (block / sectors) % headCount, block % sectors);
    if (block == 0 || block == 1)
        text += "  |  Boot block";
    else if (!label.empty())
        text += "  |  " + label;
    return text;
}

bool BlockEditorView::SectorAddressHook(ImGuiHexEditorState* state, int offset, char* buffer, int size)
{
    const auto* sector = state != nullptr ? static_cast<const TrackSector*>(state->UserData) : nullptr;
    if (sector == nullptr || buffer == nullptr || size <= 0) return false;
    const uint32_t address = sector->block * sector->blockSize + static_cast<uint32_t>(offset);
    std::snprintf(buffer, static_cast<size_t>(size), "%x:%04x", address >> 16, address & 0xFFFF);
    return true;
}

ImGuiHexEditorHighlightFlags BlockEditorView::SectorByteHook(ImGuiHexEditorState* state, int /*offset*/,
                                                             ImVec4* /*fill*/, ImVec4* text, ImVec4* /*border*/)
{
    const auto* sector = state != nullptr ? static_cast<const TrackSector*>(state->UserData) : nullptr;
    if (sector != nullptr && sector->textColor != nullptr) *text = ImGui::ColorConvertU32ToFloat4(*sector->textColor);
    return ImGuiHexEditorHighlightFlags_None;
}

void BlockEditorView::DrawTrackCheckbox()
{
    const bool available = TrackModeAvailable();
    bool shown = trackMode && available;
    ImGui::BeginDisabled(!available);
    if (ImGui::Checkbox("Track", &shown)) SetTrackMode(shown);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip(available ? "Show every sector of this track and side"
                                    : "A floppy's view: a hardfile's track is hundreds of sectors");
}

void BlockEditorView::DrawTrack(const ImVec2& size)
{
    ImGui::BeginChild("##block_data", size, false, ImGuiWindowFlags_HorizontalScrollbar);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float s = style.ItemSpacing.x;
    const float v = style.ItemSpacing.y;
    const float hexWidth = HexContentWidth();
    const float panelWidth = std::max(hexWidth + 2 * s, std::max(hexWidth, ImGui::GetContentRegionAvail().x));
    const float innerWidth = panelWidth - 2 * s;
    PushFontRole(FontRole::Memory);
    const float rowHeight = ImGui::CalcTextSize("0").y + v;
    PopFontRole();
    const int perLine = hexState.BytesPerLine > 0 ? hexState.BytesPerLine : 16;
    const ImU32 sectorText = ColorManager::Instance().GetColor("Yellow");
    const ImGuiWindowFlags hexFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

    bool currentDrawn = false;
    float currentTop = 0;
    float currentBottom = 0;
    for (TrackSector& sector : trackSectors) {
        ImGui::PushID(static_cast<int>(sector.block));
        const float top = ImGui::GetCursorPosY();
        const ImVec2 topLeft = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(0, s));
        ImGui::Indent(s);
        const bool isCurrent = sector.block == currentBlock;
        const std::string header = SectorHeader(sector.block, isCurrent ? details.primaryTypeLabel : sector.typeLabel);
        if (ImGui::Selectable(header.c_str(), isCurrent, 0, ImVec2(innerWidth, 0)) && !isCurrent) {
            trackNavigationPending = true;
            trackNavigationBlock = sector.block;
        }
        const size_t length = isCurrent ? data.size() : sector.bytes.size();
        const float rows = std::ceil(static_cast<float>(length) / static_cast<float>(perLine));
        const ImVec2 hexSize(innerWidth, std::max(rows * rowHeight, 1.0f));
        if (isCurrent) {
            DrawHexEditor(hexSize, "##hex_sector", hexFlags);
        } else {
            sector.hexState.BytesPerLine = hexState.BytesPerLine;
            ImGui::PushStyleColor(ImGuiCol_Text, sectorText);
            PushFontRole(FontRole::Memory);
            ImGui::BeginHexEditor("##hex_sector", &sector.hexState, hexSize, hexFlags);
            ImGui::EndHexEditor();
            PopFontRole();
            ImGui::PopStyleColor();
            const int hover = sector.hexState.HoverIndex;
            if (hover >= 0) {
                for (const FieldInfo& info : sector.fieldInfos) {
                    if (hover >= info.first && hover <= info.last) {
                        ImGui::SetTooltip("%s", info.name.c_str());
                        break;
                    }
                }
            }
        }
        ImGui::Unindent(s);
        ImGui::Dummy(ImVec2(0, s));
        const ImVec2 bottomRight(topLeft.x + panelWidth, ImGui::GetCursorScreenPos().y - v);
        if (isCurrent) {
            currentTop = top;
            currentBottom = ImGui::GetCursorPosY();
            currentDrawn = true;
            ImGui::GetWindowDrawList()->AddRect(topLeft, bottomRight, 0xFFFFFFFF);
        } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                   ImGui::IsMouseHoveringRect(topLeft, bottomRight, false) &&
                   ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
            trackNavigationPending = true;
            trackNavigationBlock = sector.block;
        }
        ImGui::Dummy(ImVec2(0, ImGui::GetTextLineHeight()));
        ImGui::PopID();
    }
    if (trackScrollCountdown > 0 && currentDrawn) {
        --trackScrollCountdown;
        const float scroll = ImGui::GetScrollY();
        if (currentTop < scroll || currentBottom > scroll + ImGui::GetWindowHeight()) ImGui::SetScrollY(currentTop);
    }
    ImGui::EndChild();
    if (trackNavigationPending) {
        trackNavigationPending = false;
        GoToBlock(trackNavigationBlock);
    }
}

}  // namespace vsl::ui
