#pragma once
// The window behind the block maps: every block of the active document as a small cell in a
// cylinder / head / sector grid, coloured by the map, with the current block marked by a dot, the
// blocks of the file that owns it outlined in yellow and the user's selection in cyan, a tooltip
// per cell, a colour key under the grid and a context menu of block operations.
//
// The grid owns no disk access: what it shows comes in through the maps' SetData and the three
// setters, and every operation goes out through the five callbacks the program fills. Selection
// and menu actions are plain member functions so they can be driven without a frame.
//
// UI thread only; callbacks run synchronously inside Draw.

#include "core/disk/DiskInfo.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vsl::ui {

class BlockGridViewBase {
public:
    struct LegendItem {
        std::string label;
        uint32_t color = 0;
    };
    struct CellRect {
        uint32_t block = 0;
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
    };

    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;
    static constexpr uint32_t kSelectedOutline = 0xFFFFFF00;     // cyan
    static constexpr uint32_t kHighlightedOutline = 0xFF00FFFF;  // yellow
    static constexpr uint32_t kDragOverlay = 0x50D77800;
    static constexpr const char* kContextMenuId = "BlockGridContextMenu";
    static constexpr const char* kConfirmId = "Confirm Clear Block";

    BlockGridViewBase() = default;
    virtual ~BlockGridViewBase() = default;
    BlockGridViewBase(const BlockGridViewBase&) = delete;
    BlockGridViewBase& operator=(const BlockGridViewBase&) = delete;

    virtual const char* GetWindowTitle() const = 0;
    virtual const char* GetEmptyMessage() const = 0;
    virtual bool HasData() const = 0;
    virtual uint32_t GetBlockColor(uint32_t block) const = 0;
    // One tooltip line; empty: none.
    virtual std::string GetBlockStatusText(uint32_t block) const = 0;
    virtual std::vector<LegendItem> GetLegendItems() const = 0;
    virtual void DrawAdditionalTooltipInfo(uint32_t block);

    // A cell double-clicked, or right-clicked before its menu opens: show that block.
    void SetOnBlockSelected(std::function<void(uint32_t)> fn) { onBlockSelected = std::move(fn); }
    // A click or drag ended with a selection, or "Deselect All" (empty set).
    void SetOnBlocksSelected(std::function<void(const std::set<uint32_t>&)> fn) { onBlocksSelected = std::move(fn); }
    // A confirmed clear, once per block in ascending order.
    void SetOnClearBlock(std::function<void(uint32_t)> fn) { onClearBlock = std::move(fn); }
    void SetOnSaveBlocks(std::function<void(const std::set<uint32_t>&)> fn) { onSaveBlocks = std::move(fn); }
    void SetOnInsertBinary(std::function<void(uint32_t)> fn) { onInsertBinary = std::move(fn); }

    void SetHighlightedBlocks(const std::vector<uint32_t>& blocks);
    void SetSelectedBlocks(const std::set<uint32_t>& blocks);
    void SetCurrentBlock(uint32_t block) { currentBlock = block; }
    // Empties the selection and reports the empty set.
    void ClearSelection();

    void Open() { openFlag = true; }
    void Restore()
    {
        openFlag = true;
        skipFocus = true;
    }
    void Close() { openFlag = false; }
    bool IsOpen() const { return openFlag; }

    // A window of its own, titled GetWindowTitle(); DrawContents is the body, for hosts that
    // open the window themselves.
    void Draw();
    void DrawContents();

    // Lays out every cell for a grid whose top-left is origin in a region availableWidth wide, at
    // unit = font size / 16. Rows are laid out whether visible or not.
    void LayoutCells(const ImVec2& origin, float availableWidth, float unit);
    uint32_t GetBlockAtPosition(const ImVec2& point) const;
    void UpdateSelectionRange(uint32_t a, uint32_t b);

    // The steps of a drag selection: press on a cell, move over cells, release.
    void BeginDrag(uint32_t block);
    void DragTo(uint32_t block);
    void EndDrag();

    // The context menu's entries.
    void RequestClearBlock();
    void RequestClearSelection();
    void InsertBinary();
    void SaveSelection();
    void DeselectAll();
    // "Clear" in the confirmation.
    void ConfirmClear();
    // The block a right click made current, as the menu acts on it.
    void ContextClick(uint32_t block);

    const std::set<uint32_t>& GetSelectedBlocks() const { return selectedBlocks; }
    const std::set<uint32_t>& GetHighlightedBlocks() const { return highlightedBlocks; }
    uint32_t GetCurrentBlock() const { return currentBlock; }
    bool IsDragging() const { return dragging; }
    bool IsConfirmRequested() const { return confirmRequest; }
    bool ClearsWholeSelection() const { return clearWholeSelection; }
    uint32_t GetPendingClearBlock() const { return pendingClearBlock; }
    const std::vector<CellRect>& GetCellRects() const { return cellRects; }
    const core::DiskInfo& GetDiskInfo() const { return diskInfo; }
    const std::vector<LegendItem>& GetLegendCache() const { return legendCache; }

protected:
    // For the maps' SetData: no selection, highlights, current block or drag; keeps the legend,
    // the callbacks and the disk summary.
    void ResetCommonState();

    void DrawGrid();
    void HandleDragSelection(ImDrawList* drawList);
    void DrawContextMenu();
    void DrawClearConfirmModal();
    void DrawLegend(ImDrawList* drawList, float x0, float gridBottom, float available, float unit);
    void DrawCellTooltip(uint32_t block, uint32_t cylinder, uint32_t head, uint32_t sector);

    bool openFlag = true;
    bool skipFocus = false;
    core::DiskInfo diskInfo;
    std::set<uint32_t> highlightedBlocks;
    std::set<uint32_t> selectedBlocks;
    uint32_t currentBlock = kNoBlock;
    std::vector<CellRect> cellRects;
    std::vector<LegendItem> legendCache;
    bool dragging = false;
    uint32_t dragAnchor = kNoBlock;
    uint32_t pendingClearBlock = kNoBlock;
    bool confirmRequest = false;
    bool clearWholeSelection = false;
    std::function<void(uint32_t)> onBlockSelected;
    std::function<void(const std::set<uint32_t>&)> onBlocksSelected;
    std::function<void(uint32_t)> onClearBlock;
    std::function<void(const std::set<uint32_t>&)> onSaveBlocks;
    std::function<void(uint32_t)> onInsertBinary;
};

}  // namespace vsl::ui
