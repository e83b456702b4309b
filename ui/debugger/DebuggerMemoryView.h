#pragma once
// The Memory window: the machine's memory regions, one region at a time in a hex view whose RAM bytes
// can be edited in place (bytes changed since the region was chosen stand out, locked bytes take their
// lock's colour), a go-to-address box, memory locks from the hex view's context menu and the set-value
// dialog, the "Allocations" tab with the OS's free and used chip and fast memory, and a find dialog
// (text or hex bytes) whose Find Next and Find Previous step through the machine's memory. The rules live in
// MemoryViewModel and MemoryAllocationStats; this class draws them.
//
// UI thread only.

#include "core/debug/MemoryAllocationStats.h"
#include "core/debug/MemoryLocks.h"
#include "ui/debugger/MemoryFindModel.h"
#include "ui/debugger/MemoryViewModel.h"
#include "ui/shell/View.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class EmulatorView;

class DebuggerMemoryView : public View {
public:
    static constexpr const char* kName = "Memory";
    static constexpr const char* kIdentity = "Memory##debugger";

    explicit DebuggerMemoryView(EmulatorView* emulatorView);

    void DrawContents() override;

    // The lock store (null: no lock features) and what its resolution reads (the running machine).
    void SetMemoryLocks(core::MemoryLocks* locks, std::function<core::LockContext()> context)
    {
        m_locks = locks;
        m_lockContext = std::move(context);
    }
    // Shows an address: its region chosen, the cursor there, scrolled into view.
    void ShowAddress(uint32_t address);
    // The same with `length` bytes from there selected.
    void ShowRange(uint32_t address, uint32_t length);
    // Chooses the region holding an address and puts the cursor there, without opening the window
    // (a restored session); false when no region of the running machine holds it.
    bool SelectAddress(uint32_t address);
    // The first address of the region on show; none while no region is chosen.
    std::optional<uint32_t> SelectedRegionBase() const;
    void SetBytesPerLine(int bytes) { m_bytesPerLine = bytes > 0 ? bytes : 16; }
    int BytesPerLine() const { return m_bytesPerLine; }
    void Clear();
    MemoryViewModel& Model() { return m_model; }

    // Find, Find Next and Find Previous over the machine's memory through the program's one memory
    // searcher (not owned; null: find is unavailable). A hit is selected and scrolled into view.
    void SetMemorySearcher(core::MemorySearcher* searcher) { m_searcher = searcher; }
    // Opens the find dialog (its text box focused).
    void ShowFindDialog();
    // One step from the cursor; without a pattern the dialog opens instead.
    void FindNext() { FindStep(false); }
    void FindPrevious() { FindStep(true); }
    MemoryFindModel& Find() { return m_find; }
    // Called when the window gains the focus (the program's Find then acts on memory).
    std::function<void()> onFocused;
    // Set by the container every frame.
    bool turboActive = false;

    // For checking from outside: the window, the controls' centres, the regions, the drawn bytes
    // ("byte\t<address>\t<value>\t<mark>\tx\ty"), the cursor, the status, the open menu or dialog and
    // the allocation groups.
    std::string Describe() const;

private:
    void RefreshRegions();
    void DrawInspector();
    void DrawRegions();
    void DrawHex();
    void DrawContextMenu();
    void DrawSetValueDialog();
    void DrawToolbar();
    void DrawAllocations();
    core::LockContext LockContext() const;
    void Note(const char* kind, const std::string& name);
    void FindStep(bool backward);
    void DrawFindDialog();

    EmulatorView* m_emulatorView = nullptr;
    MemoryViewModel m_model;
    core::MemoryLocks* m_locks = nullptr;
    std::function<core::LockContext()> m_lockContext;
    int m_bytesPerLine = 16;
    bool m_showLocks = true;
    char m_gotoText[64] = {};
    char m_valueText[16] = {};
    bool m_openSetValue = false;
    bool m_setValueOpen = false;
    bool m_menuOpen = false;
    int m_scrollToRow = -1;
    core::MemoryAllocationStats::Result m_allocations;
    std::chrono::steady_clock::time_point m_lastWalk{};
    bool m_walkRequested = true;
    // What was drawn this frame, for Describe.
    std::string m_drawn;
    std::string m_lastDrawn;
    core::MemorySearcher* m_searcher = nullptr;
    MemoryFindModel m_find;
    char m_findText[128] = {};
    bool m_openFind = false;
    bool m_findOpen = false;
    bool m_wasFocused = false;
    bool m_selectInspector = false;  // an allocation's block was chosen: the Inspector tab comes forward
};

}  // namespace vsl::ui
