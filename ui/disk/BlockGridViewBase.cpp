#include "ui/disk/BlockGridViewBase.h"
#include "ui/shell/RootWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vsl::ui {

namespace {

constexpr uint32_t kLegendOutline = IM_COL32(200, 200, 200, 100);

bool AnyPopupOpen()
{
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

}  // namespace

void BlockGridViewBase::DrawAdditionalTooltipInfo(uint32_t /*block*/)
{}

void BlockGridViewBase::SetHighlightedBlocks(const std::vector<uint32_t>& blocks)
{
    highlightedBlocks = std::set<uint32_t>(blocks.begin(), blocks.end());
}

void BlockGridViewBase::SetSelectedBlocks(const std::set<uint32_t>& blocks)
{
    if (&blocks != &selectedBlocks) selectedBlocks = blocks;
}

void BlockGridViewBase::ClearSelection()
{
    selectedBlocks.clear();
    if (onBlocksSelected) onBlocksSelected(selectedBlocks);
}

void BlockGridViewBase::ResetCommonState()
{
    highlightedBlocks.clear();
    selectedBlocks.clear();
    currentBlock = kNoBlock;
    dragging = false;
}

void BlockGridViewBase::UpdateSelectionRange(uint32_t a, uint32_t b)
{
    selectedBlocks.clear();
    const uint32_t low = std::min(a, b);
    const uint32_t high = std::max(a, b);
    for (uint64_t block = low; block <= high; ++block) selectedBlocks.insert(static_cast<uint32_t>(block));
}

void BlockGridViewBase::BeginDrag(uint32_t block)
{
    dragging = true;
    dragAnchor = block;
    selectedBlocks = {block};
}

void BlockGridViewBase::DragTo(uint32_t block)
{
    if (dragging && block != kNoBlock) UpdateSelectionRange(dragAnchor, block);
}

void BlockGridViewBase::EndDrag()
{
    if (!dragging) return;
    dragging = false;
    if (onBlocksSelected && !selectedBlocks.empty()) onBlocksSelected(selectedBlocks);
}

void BlockGridViewBase::ContextClick(uint32_t block)
{
    currentBlock = block;
    if (onBlockSelected) onBlockSelected(block);
}

void BlockGridViewBase::RequestClearBlock()
{
    pendingClearBlock = currentBlock;
    clearWholeSelection = false;
    confirmRequest = true;
}

void BlockGridViewBase::RequestClearSelection()
{
    if (selectedBlocks.empty()) return;
    clearWholeSelection = true;
    confirmRequest = true;
}

void BlockGridViewBase::InsertBinary()
{
    if (onInsertBinary) onInsertBinary(selectedBlocks.empty() ? currentBlock : *selectedBlocks.begin());
}

void BlockGridViewBase::SaveSelection()
{
    if (onSaveBlocks && !selectedBlocks.empty()) onSaveBlocks(selectedBlocks);
}

void BlockGridViewBase::DeselectAll()
{
    if (selectedBlocks.empty()) return;
    ClearSelection();
}

void BlockGridViewBase::ConfirmClear()
{
    if (!onClearBlock) return;
    if (clearWholeSelection) {
        const std::set<uint32_t> blocks = selectedBlocks;
        for (uint32_t block : blocks) onClearBlock(block);
    } else if (pendingClearBlock != kNoBlock) {
        onClearBlock(pendingClearBlock);
    }
}

void BlockGridViewBase::LayoutCells(const ImVec2& origin, float availableWidth, float s)
{
    const uint32_t cylinders = static_cast<uint32_t>(std::max(0, diskInfo.cylinders));
    const uint32_t heads = static_cast<uint32_t>(std::max(0, diskInfo.heads));
    const uint32_t sectors = static_cast<uint32_t>(std::max(0, diskInfo.sectors));
    const uint64_t perCylinder = uint64_t(heads) * sectors;
    const float label = 40 * s;
    float width = 10 * s;
    if (perCylinder != 0) {
        const float headGaps = heads >= 2 ? float(heads - 1) * 12 * s : 0.0f;
        const float cellGaps = perCylinder != 1 ? float(perCylinder - 1) * 2 * s : 0.0f;
        width = std::max(10 * s, (availableWidth - (label + headGaps + cellGaps)) / float(perCylinder));
    }
    cellRects.clear();
    // A hostile geometry must not make a frame allocate without bound.
    const uint64_t cells = std::min<uint64_t>(uint64_t(cylinders) * perCylinder, 1u << 24);
    if (cellRects.capacity() < cells) cellRects.reserve(cells);
    for (uint32_t c = 0; c < cylinders && cellRects.size() < cells; ++c) {
        const float top = origin.y + float(c) * 12 * s;
        for (uint32_t h = 0; h < heads; ++h) {
            for (uint32_t k = 0; k < sectors; ++k) {
                const uint64_t block = k + uint64_t(sectors) * (h + uint64_t(heads) * c);
                const float left = origin.x + label + float(h) * (float(sectors) * (width + 2 * s) + 12 * s) +
                                   float(k) * (width + 2 * s);
                cellRects.push_back({static_cast<uint32_t>(block), left, top, left + width, top + 10 * s});
            }
        }
    }
}

uint32_t BlockGridViewBase::GetBlockAtPosition(const ImVec2& point) const
{
    for (const CellRect& cell : cellRects) {
        if (point.x >= cell.minX && point.x <= cell.maxX && point.y >= cell.minY && point.y <= cell.maxY)
            return cell.block;
    }
    return kNoBlock;
}

void BlockGridViewBase::Draw()
{
    if (!openFlag) return;
    ImGuiWindowFlags flags = ImGuiWindowFlags_None;
    if (skipFocus) {
        skipFocus = false;
        flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    }
    if (ui::BeginRootWindow(GetWindowTitle(), &openFlag, flags)) DrawContents();
    ImGui::End();
}

void BlockGridViewBase::DrawContents()
{
    if (HasData())
        DrawGrid();
    else
        ImGui::TextDisabled("%s", GetEmptyMessage());
}

void BlockGridViewBase::DrawCellTooltip(uint32_t block, uint32_t cylinder, uint32_t head, uint32_t sector)
{
    ImGui::BeginTooltip();
    ImGui::Text("Block: %u", block);
    ImGui::Text("Cyl: %u, Head: %u, Sec: %u", cylinder, head, sector);
    const std::string status = GetBlockStatusText(block);
    if (!status.empty()) ImGui::TextUnformatted(status.c_str());
    DrawAdditionalTooltipInfo(block);
    if (highlightedBlocks.count(block) != 0) ImGui::TextColored(ImVec4(1, 1, 0, 1), "Part of selected file");
    if (selectedBlocks.count(block) != 0) ImGui::TextColored(ImVec4(0, 1, 1, 1), "Selected");
    ImGui::EndTooltip();
}

void BlockGridViewBase::DrawGrid()
{
    const float s = ImGui::GetFontSize() / 16.0f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    LayoutCells(origin, available, s);

    const uint32_t cylinders = static_cast<uint32_t>(std::max(0, diskInfo.cylinders));
    const uint32_t heads = static_cast<uint32_t>(std::max(0, diskInfo.heads));
    const uint32_t sectors = static_cast<uint32_t>(std::max(0, diskInfo.sectors));
    const size_t perRow = size_t(heads) * sectors;
    const float windowTop = ImGui::GetWindowPos().y;
    const float windowBottom = windowTop + ImGui::GetWindowSize().y;
    const bool hoverable = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !dragging && !AnyPopupOpen();
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);

    for (uint32_t c = 0; c < cylinders; ++c) {
        const float top = origin.y + float(c) * 12 * s;
        if (top + 10 * s < windowTop - 10 * s || top > windowBottom + 10 * s) continue;
        char label[16];
        std::snprintf(label, sizeof(label), "C%02u", c);
        drawList->AddText(ImVec2(origin.x, top), textColour, label);
        const size_t first = size_t(c) * perRow;
        for (size_t i = first; i < first + perRow && i < cellRects.size(); ++i) {
            const CellRect& cell = cellRects[i];
            const ImVec2 min(cell.minX, cell.minY);
            const ImVec2 max(cell.maxX, cell.maxY);
            drawList->AddRectFilled(min, max, GetBlockColor(cell.block));
            if (selectedBlocks.count(cell.block) != 0)
                drawList->AddRect(min, max, kSelectedOutline, 0.0f, 0, 2 * s);
            else if (highlightedBlocks.count(cell.block) != 0)
                drawList->AddRect(min, max, kHighlightedOutline, 0.0f, 0, 2 * s);
            if (cell.block == currentBlock)
                drawList->AddCircleFilled(ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), 3.5f * s, 0xFFFFFFFF);
            if (hoverable && ImGui::IsMouseHoveringRect(min, max)) {
                drawList->AddRect(min, max, 0xFFFFFFFF, 0.0f, 0, s);
                const auto k = static_cast<uint32_t>((i - first) % sectors);
                const auto h = static_cast<uint32_t>((i - first) / sectors);
                DrawCellTooltip(cell.block, c, h, k);
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && onBlockSelected) onBlockSelected(cell.block);
                if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                    ContextClick(cell.block);
                    ImGui::OpenPopup(kContextMenuId);
                }
            }
        }
    }
    HandleDragSelection(drawList);
    DrawContextMenu();
    DrawClearConfirmModal();
    DrawLegend(drawList, origin.x, origin.y + float(cylinders) * 12 * s, available, s);
}

void BlockGridViewBase::HandleDragSelection(ImDrawList* drawList)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (!dragging && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !AnyPopupOpen()) {
        const uint32_t block = GetBlockAtPosition(mouse);
        if (block != kNoBlock) BeginDrag(block);
    }
    if (dragging) {
        DragTo(GetBlockAtPosition(mouse));
        for (const CellRect& cell : cellRects) {
            if (selectedBlocks.count(cell.block) != 0)
                drawList->AddRectFilled(ImVec2(cell.minX, cell.minY), ImVec2(cell.maxX, cell.maxY), kDragOverlay);
        }
        if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) EndDrag();
    }
}

void BlockGridViewBase::DrawContextMenu()
{
    if (ImGui::BeginPopup(kContextMenuId)) {
        const bool hasSelection = !selectedBlocks.empty();
        if (ImGui::MenuItem("Clear Block")) {
            RequestClearBlock();
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::MenuItem("Clear Selection", nullptr, false, hasSelection)) {
            RequestClearSelection();
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Insert Binary File...")) {
            InsertBinary();
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::MenuItem("Save Blocks As...", nullptr, false, hasSelection)) {
            SaveSelection();
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Deselect All", nullptr, false, hasSelection)) DeselectAll();
        ImGui::Separator();
        if (hasSelection)
            ImGui::TextDisabled("%zu blocks selected", selectedBlocks.size());
        else
            ImGui::TextDisabled("No selection");
        ImGui::EndPopup();
    }
    if (confirmRequest) {
        ImGui::OpenPopup(kConfirmId);
        confirmRequest = false;
    }
}

void BlockGridViewBase::DrawClearConfirmModal()
{
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kConfirmId, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (clearWholeSelection)
        ImGui::Text("Are you sure you want to clear %zu blocks?", selectedBlocks.size());
    else
        ImGui::Text("Are you sure you want to clear block %u?", pendingClearBlock);
    ImGui::Separator();
    const float width = 120.0f * ImGui::GetFontSize() / 13.0f;
    if (ImGui::Button("Clear", ImVec2(width, 0))) {
        ConfirmClear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(width, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void BlockGridViewBase::DrawLegend(ImDrawList* drawList, float x0, float gridBottom, float available, float s)
{
    if (legendCache.empty()) legendCache = GetLegendItems();
    if (legendCache.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(x0, gridBottom + 15 * s));
        ImGui::Dummy(ImVec2(0, 0));
        return;
    }
    const float label = 40 * s;
    drawList->AddText(ImVec2(x0 + label, gridBottom + 10 * s), ImGui::GetColorU32(ImGuiCol_TextDisabled), "Key:");
    const float keyTop = gridBottom + 28 * s;
    float widest = 0;
    for (const LegendItem& item : legendCache) widest = std::max(widest, ImGui::CalcTextSize(item.label.c_str()).x);
    const float columnWidth = 5 * s + 12 * s + widest + 30 * s;
    const int columns = std::max(1, static_cast<int>(std::max(columnWidth, available - label) / columnWidth));
    const int rows = (static_cast<int>(legendCache.size()) + columns - 1) / columns;
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    for (size_t n = 0; n < legendCache.size(); ++n) {
        const int column = static_cast<int>(n) / rows;
        const int row = static_cast<int>(n) % rows;
        const ImVec2 swatch(x0 + label + float(column) * columnWidth, keyTop + float(row) * 18 * s);
        const ImVec2 swatchEnd(swatch.x + 12 * s, swatch.y + 12 * s);
        drawList->AddRectFilled(swatch, swatchEnd, legendCache[n].color);
        drawList->AddRect(swatch, swatchEnd, kLegendOutline, 0.0f, 0, 1.0f);
        drawList->AddText(ImVec2(swatch.x + 12 * s + 5 * s, swatch.y - s), textColour, legendCache[n].label.c_str());
    }
    ImGui::SetCursorScreenPos(ImVec2(x0, keyTop + float(rows) * 18 * s + 10 * s));
    ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace vsl::ui
