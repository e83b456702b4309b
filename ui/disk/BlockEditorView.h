#pragma once
// The "Block" window: a hex editor over one block of the active document with the structure
// overlay of its definition, plus the "Block Details" window with the block's structure table, and
// a status line (modified or unread, checksum state with "Fix", "Undo", "Restore" of a deleted file).
//
// The window never touches a disk image itself: every read, write, analysis and query goes through
// the callbacks its host installs, and every block it loads is reported back first. It is not tied
// to a document; the host feeds it the active document's geometry and layout on every switch.
//
// A write the host refuses (a write-protected image) never leaves the edited bytes on screen: the
// block is read back and shown as stored.
//
// UI thread only; the callbacks run synchronously inside the window's calls.

#include "core/disk/BlockDetails.h"
#include "ui/disk/BlockDetailsView.h"
#include "ui/disk/BlockEditorBase.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {
class DiskSearcher;
}

namespace vsl::ui {

class BlockEditorView : public BlockEditorBase {
public:
    // One sector of the current track as track mode shows it.
    struct TrackSector {
        uint32_t block = 0;
        // The sector's primary type, for its header.
        std::string typeLabel;
        // As read at the last load; empty for the current block, which shows the window's own bytes.
        std::vector<uint8_t> bytes;
        ImGuiHexEditorState hexState;
        std::vector<FieldInfo> fieldInfos;
        const ImU32* textColor = nullptr;
        uint32_t blockSize = 512;
    };
    enum class SearchType { Hex = 0, Ascii = 1 };
    // The last hit found or shown; it outlives blocks and documents and is never cleared.
    struct SearchHit {
        bool active = false;
        uint32_t block = 0;
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    // Track mode shows every sector of a floppy's track; a hardfile has too many.
    static constexpr uint32_t kMaxTrackSectors = 22;

    using ReadBlockFn = std::function<std::vector<uint8_t>(uint32_t block)>;
    using AnalyzeBlockFn = std::function<core::BlockDetails(uint32_t block, std::span<const uint8_t> bytes)>;
    using BlockFn = std::function<void(uint32_t block)>;
    using WriteBlockFn = std::function<bool(uint32_t block, uint32_t offset, const std::vector<uint8_t>& bytes)>;
    using BlockQueryFn = std::function<bool(uint32_t block)>;
    using HoverFn = std::function<void(int32_t first, int32_t last)>;

    BlockEditorView();
    ~BlockEditorView() override;

    void Draw() override;
    void GoToBlock(uint32_t block) override;
    bool ShowsBootBlock() const override;
    bool DrawsFieldBorders() const override;
    void OnNavigate(uint32_t block) override;

    // Current bytes of a block; empty shows "No data loaded.".
    void SetOnReadBlock(ReadBlockFn fn) { readCallback = std::move(fn); }
    // The block as stored in the image file, for the tint of changed bytes.
    void SetOnReadOriginalBlock(ReadBlockFn fn) { readOnDiskCallback = std::move(fn); }
    // Stores the whole edited block (offset: where the change starts); false when refused.
    void SetOnWriteBlock(WriteBlockFn fn) { writeCallback = std::move(fn); }
    // Why the last write or revert was not made, shown under the bytes until one is; empty: none.
    void SetWriteRefusal(std::string sentence) { writeRefusal = std::move(sentence); }
    // Why the hex view takes no typing (empty: it does, or no reason is known); shown as the write
    // refusal when the user types into the read-only view.
    void SetReadOnlyReason(std::string sentence) { readOnlyReason = std::move(sentence); }
    const std::string& WriteRefusal() const { return writeRefusal; }
    // What the block window drew last, for checking: "block N", "fix X Y" where its Fix button's
    // centre lies in the program's window (when it drew one), and "refusal TEXT"; tab-separated.
    std::string Describe() const;
    void SetOnAnalyzeBlock(AnalyzeBlockFn fn) { analyzeCallback = std::move(fn); }
    // Told at the start of every load, before reading.
    void SetOnBlockChanged(BlockFn fn) { blockChangedCallback = std::move(fn); }
    // Restores the deleted file whose header is shown; true reloads the block.
    void SetOnRestoreFile(BlockQueryFn fn) { restoreCallback = std::move(fn); }
    void SetIsBlockModified(BlockQueryFn fn) { modifiedQuery = std::move(fn); }
    // Drops a block's changes; true reloads it.
    void SetOnRevertBlock(BlockQueryFn fn) { revertCallback = std::move(fn); }
    // False while a block of a floppy being read has not arrived.
    void SetIsBlockCached(BlockQueryFn fn) { cachedQuery = std::move(fn); }
    void SetOnHoverRange(HoverFn fn) { hoverObserver = std::move(fn); }
    // Called when the window gains the focus.
    std::function<void()> focusCallback;

    void SetIsFFS(bool ffs) { isFFS = ffs; }
    void LoadBlock(uint32_t block);
    // Appends the block to the history even when it is the current entry, then loads it.
    void GoToBlockForce(uint32_t block);
    // Chooses the definition, rebuilds the highlights and checks the checksum the definition names.
    void UpdateBlockState();
    std::string DefinitionFor(uint32_t block, const core::BlockDetails& blockDetails,
                              const std::vector<uint32_t>& bitmapBlockList) const;
    // Applies an edit of length bytes at offset, as typing in the hex view does.
    void OnWrite(int32_t offset, const void* bytes, int32_t length);
    // The "Fix" button: recomputes the block's checksum (the boot checksum on block 0 of a DOS
    // boot block) and stores it.
    void FixChecksum();
    // The "Undo" button.
    void RevertCurrentBlock();
    // The "Restore" button.
    void RestoreCurrentFile();
    bool CanFixChecksum() const;
    bool IsCurrentBlockModified() const;
    bool IsCurrentBlockCached() const;

    void DrawBlockData(const ImVec2& size);
    float HexContentWidth() const;
    void SetBytesPerLine(int bytes);
    int GetBytesPerLine() const { return hexState.BytesPerLine; }

    void Open() { *blockOpen = true; }
    // Opens both windows without taking the focus on their first frame (start-up).
    void Restore();
    void Close() { *blockOpen = false; }
    bool IsOpen() const { return *blockOpen; }
    bool IsDetailsOpen() const { return *detailsOpen; }
    // The program's window registry keeps the two open flags; the window then reads and writes
    // those instead of its own. Both must outlive the window.
    void BindOpenFlags(bool* block, bool* details)
    {
        blockOpen = block != nullptr ? block : &windowOpen;
        detailsOpen = details != nullptr ? details : &detailsWindowOpen;
    }

    // The parts of Draw, for hosts that open the two windows themselves: the "Block" window's
    // flags and body, the "Block Details" body, then what waits until both were drawn.
    ImGuiWindowFlags BlockWindowFlags() const;
    void DrawBlockWindowContents();
    void DrawDetailsContents();
    void FinishFrame();

    // Track mode: every sector of the current block's track and side as a column of panels.
    void SetTrackMode(bool on);
    bool IsTrackMode() const { return trackMode; }
    bool TrackModeAvailable() const { return sectorsPerTrack <= kMaxTrackSectors; }
    // Rebuilds the sector panels; empty unless track mode can show this disk.
    void LoadTrack();
    const std::vector<TrackSector>& GetTrackSectors() const { return trackSectors; }
    std::string SectorHeader(uint32_t block, const std::string& label) const;

    // Find over the whole disk through the active document's searcher (null: none, finds nothing).
    void SetDiskSearcher(core::DiskSearcher* searcher) { diskSearcher = searcher; }
    // The "Find" dialog opens on the next draw.
    void ShowFindDialog() { findRequested = true; }
    void FindNext() { PerformSearch(false); }
    void FindPrevious() { PerformSearch(true); }
    // One step from the last hit (or the current block), wrapping around the disk.
    void PerformSearch(bool backward);
    // The dialog takes this pattern, so the next step continues a search made elsewhere.
    void SetSearchContext(const std::vector<uint8_t>& pattern, bool caseSensitive, SearchType type);
    void HighlightSearchResult(uint32_t block, uint64_t offset, uint64_t length);
    const SearchHit& GetSearchHit() const { return searchHit; }
    SearchType GetSearchType() const { return searchType; }
    void SetSearchType(SearchType type) { searchType = type; }
    bool IsCaseSensitive() const { return caseSensitive; }
    void SetCaseSensitive(bool on) { caseSensitive = on; }
    std::string GetAsciiSearchText() const { return asciiSearchText; }
    std::string GetHexSearchText() const { return hexSearchText; }
    void SetAsciiSearchText(const std::string& text);
    void SetHexSearchText(const std::string& text);
    // The yellow range of a hit on the shown block, after the hover range; once a frame.
    void ApplySearchHighlight();
    bool IsFindDialogRequested() const { return findRequested; }

    const core::BlockDetails& GetDetails() const { return details; }
    const std::vector<uint8_t>& GetOnDiskBytes() const { return onDiskBytes; }
    const std::vector<uint32_t>& GetBitmapBlocks() const { return bitmapBlocks; }
    // The volume's bitmap pages, as its root names them (empty: none known).
    void SetBitmapBlocks(std::vector<uint32_t> blocks) { bitmapBlocks = std::move(blocks); }
    BlockDetailsView& GetDetailsView() { return detailsView; }

    // The widget's hooks; public so the hex view can be driven the same way in tests.
    static int WriteHook(ImGuiHexEditorState* state, int offset, void* bytes, int length);
    static bool AddressHook(ImGuiHexEditorState* state, int offset, char* buffer, int size);
    static ImGuiHexEditorHighlightFlags ByteHook(ImGuiHexEditorState* state, int offset, ImVec4* fill, ImVec4* text,
                                                 ImVec4* border);

    static constexpr const char* kWindowTitle = "\xef\x80\x8a Block###Block";
    static constexpr const char* kDetailsTitle = "\xef\x80\x8b Block Details###Block Details";

private:
    // After an edit of the shown bytes: store them; a refusal brings back the stored block (or,
    // without a reader, the bytes from before the edit); then re-analyse.
    void StoreEdit(uint32_t offset, const std::vector<uint8_t>& before);
    void Reanalyze();
    void DrawStatusLine();
    // Records where the Fix button just drawn lies, for Describe.
    void NoteFixButton();
    void DrawBlockWindowBody();
    void DrawTrack(const ImVec2& size);
    void DrawFindDialog();
    void DrawTrackCheckbox();
    static bool SectorAddressHook(ImGuiHexEditorState* state, int offset, char* buffer, int size);
    static ImGuiHexEditorHighlightFlags SectorByteHook(ImGuiHexEditorState* state, int offset, ImVec4* fill,
                                                       ImVec4* text, ImVec4* border);

    ReadBlockFn readCallback;
    AnalyzeBlockFn analyzeCallback;
    BlockFn blockChangedCallback;
    WriteBlockFn writeCallback;
    std::string writeRefusal;
    std::string readOnlyReason;
    std::string fixButton;  // "X\tY" of the Fix button drawn last frame; empty: none
    BlockQueryFn restoreCallback;
    BlockQueryFn modifiedQuery;
    BlockQueryFn revertCallback;
    BlockQueryFn cachedQuery;
    ReadBlockFn readOnDiskCallback;
    HoverFn hoverObserver;
    core::BlockDetails details;
    std::vector<uint8_t> onDiskBytes;
    std::string loadedDefinitionName;
    std::vector<uint32_t> bitmapBlocks;
    BlockDetailsView detailsView;
    bool isFFS = false;
    bool pendingNavigation = false;
    uint32_t pendingBlock = 0;
    bool focusedLastFrame = false;
    bool windowOpen = true;
    bool detailsWindowOpen = true;
    bool* blockOpen = &windowOpen;
    bool* detailsOpen = &detailsWindowOpen;
    bool noFocusOnNextAppearance = false;

    bool trackMode = false;
    std::vector<TrackSector> trackSectors;
    int32_t trackScrollCountdown = 0;
    bool trackNavigationPending = false;
    uint32_t trackNavigationBlock = 0;

    core::DiskSearcher* diskSearcher = nullptr;
    bool findRequested = false;
    bool focusFindText = false;
    SearchType searchType = SearchType::Ascii;
    bool caseSensitive = false;
    char asciiSearchText[256] = {};
    char hexSearchText[512] = {};
    SearchHit searchHit;
};

}  // namespace vsl::ui
