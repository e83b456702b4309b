#pragma once
// The common part of the hex block editors: the bytes on show and the hex view over them, the
// disk's geometry, the navigation toolbar with its history of visited blocks, and the structure
// overlay: a block definition turned into coloured, named byte ranges plus a one-frame hover range.
//
// Owned by the window that derives from it; everything runs on the UI thread. Nothing outside the
// Draw functions needs an ImGui frame, so the loading, history and highlight rules can be driven
// without a window.

#include "ui/bootblock/BootBlockPanel.h"
#include "ui/widgets/HexEditor.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {
class DefinitionManager;
}

namespace vsl::ui {

class BlockEditorBase {
public:
    // A named byte range for the hover tooltip; both bounds inclusive, indices into the shown bytes.
    struct FieldInfo {
        int32_t first = 0;
        int32_t last = 0;
        std::string name;
    };

    BlockEditorBase();
    virtual ~BlockEditorBase();
    BlockEditorBase(const BlockEditorBase&) = delete;
    BlockEditorBase& operator=(const BlockEditorBase&) = delete;

    virtual void Draw() = 0;
    virtual void DrawToolbar();
    // The base only records the block; windows load it.
    virtual void GoToBlock(uint32_t block);
    virtual void ApplyHighlights();
    virtual bool ShowsBootBlock() const;
    virtual bool DrawsFieldBorders() const;
    virtual void OnNavigate(uint32_t block);

    void SetData(const std::vector<uint8_t>& bytes);
    // The disk's block size; 512 when the disk reports 0.
    void SetBlockSize(uint32_t size) { blockSize = size == 0 ? 512 : size; }
    void SetGeometry(uint32_t headCount, uint32_t sectorCount)
    {
        heads = headCount;
        sectorsPerTrack = sectorCount;
    }
    // (0, 0) while no document is open.
    void SetDiskLayout(uint32_t blocks, uint32_t root)
    {
        totalBlocks = blocks;
        rootBlock = root;
    }
    void SetDefinitionManager(core::DefinitionManager* manager) { definitionManager = manager; }
    void SetReadOnly(bool readOnly) { hexState.ReadOnly = readOnly; }

    // Definitions and highlights.
    void LoadDefinition(const std::string& name);
    void SetBlockDefinition(const nlohmann::json& definition, const std::string& name);
    // Ranges of the fields that overlap the 512 bytes shown from baseOffset of the structure.
    static void BuildHighlightRanges(const nlohmann::json& definition, uint32_t baseOffset, bool borders,
                                     std::vector<ImGuiHexEditorHighlightRange>& ranges,
                                     std::vector<FieldInfo>& fieldInfos);
    static uint32_t GetFieldSize(const nlohmann::json& field);
    // 512 while block 1 is shown under the 1024-byte boot-area definition, else 0.
    uint32_t GetViewBaseOffset() const;
    void SetHoverRange(int32_t first, int32_t last);
    // Once a frame before the hex view: back to the definition's ranges, plus a pending hover range.
    void ApplyHoverHighlight();
    void ClearHighlights();

    // History of visited blocks.
    void AddToHistory(uint32_t block);
    void NavigateToHistoryIndex(int32_t index);

    // Draws the hex view, then the boot-block panel's "Add to Brainfile" dialog while it is open.
    void DrawHexEditor(const ImVec2& size, const char* id, int32_t windowFlags);

    // The boot-block panel under the hex view (shown while ShowsBootBlock is true).
    void SetBootBlockInfo(const core::BootBlockInfo& info) { bootBlockPanel.SetBootBlockInfo(info); }
    // Room the owner leaves under the hex view for its own row and the panel.
    float GetBottomHeight() const { return bootBlockPanel.GetBottomHeight(ShowsBootBlock()); }
    // The panel, as the last item of the owner's row under the hex view.
    void DrawBootBlockInfo() { bootBlockPanel.Draw(ShowsBootBlock()); }
    void DrawAddDialog() { bootBlockPanel.DrawAddDialog(); }
    // Called by the dialog's Save with the record the user filled in.
    void SetOnAddToBrainfile(std::function<void(const core::BootBlockInfo&)> fn)
    {
        bootBlockPanel.onAddToBrainfile = std::move(fn);
    }
    BootBlockPanel& GetBootBlockPanel() { return bootBlockPanel; }

    // What the editor holds, for its window, the host and tests.
    const std::vector<uint8_t>& GetData() const { return data; }
    uint32_t GetCurrentBlock() const { return currentBlock; }
    uint32_t GetBlockSize() const { return blockSize; }
    uint32_t GetRootBlock() const { return rootBlock; }
    uint32_t GetTotalBlocks() const { return totalBlocks; }
    const std::vector<uint32_t>& GetHistory() const { return history; }
    int32_t GetHistoryCursor() const { return historyCursor; }
    const nlohmann::json& GetDefinition() const { return definition; }
    const std::string& GetDefinitionName() const { return definitionName; }
    const ImGuiHexEditorState& GetHexState() const { return hexState; }
    ImGuiHexEditorState& GetHexState() { return hexState; }
    int32_t GetDefinitionRangeCount() const { return definitionRangeCount; }
    const std::vector<FieldInfo>& GetFieldInfos() const { return fieldInfos; }
    // The field name shown for a byte of the view, empty when no field covers it.
    std::string FieldNameAt(int32_t index) const;

    // The "Root" button's target: the root block, 880 when none is known.
    uint32_t RootTarget() const { return rootBlock == 0 ? 880 : rootBlock; }

protected:
    void InitHexState();
    // The "Block #" field: go to a typed block (never a negative one).
    void SubmitBlockInput();

    std::vector<uint8_t> data;
    uint32_t currentBlock = 0;
    ImGuiHexEditorState hexState;
    uint32_t blockSize = 512;
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t totalBlocks = 0;
    uint32_t rootBlock = 0;
    core::DefinitionManager* definitionManager = nullptr;
    nlohmann::json definition;
    std::string definitionName;
    int32_t definitionRangeCount = 0;
    bool hoverPending = false;
    int32_t hoverFirst = 0;
    int32_t hoverLast = 0;
    std::vector<FieldInfo> fieldInfos;
    ImU32 normalTextColor = 0xFFFFFFFF;
    std::vector<uint32_t> history;
    int32_t historyCursor = -1;
    int32_t blockInput = 0;
    bool blockInputEditing = false;
    BootBlockPanel bootBlockPanel;
};

}  // namespace vsl::ui
