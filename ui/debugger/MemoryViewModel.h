#pragma once
// What the Memory window shows and what its controls do, without ImGui: the machine's memory regions,
// the region on show with a copy of its bytes taken when it was chosen (changed bytes stand out), the
// cursor and selection of the hex view, byte edits (through the guest memory access, so ROM refuses),
// "go to address", and the memory-lock actions of the hex view's context menu and the set-value
// dialog, with the status line they leave.
//
// UI thread only.

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/MemoryLocks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class MemoryViewModel {
public:
    struct Region {
        const uint8_t* host = nullptr;
        uint32_t base = 0;
        uint32_t size = 0;
        std::string name;
        bool writable = false;
    };
    enum class ByteMark { Plain, Changed, Block, Set, Patch };

    // The regions as the machine gives them now (empty: no machine). A selection whose region moved
    // or changed its size is dropped.
    void SetRegions(std::vector<Region> regions);
    // Writes an edit's bytes into a region (the machine's own write, which keeps its record of written
    // memory); empty: the regions are read-only.
    void SetWriter(core::ArMemoryAccess::RegionWrite writer) { m_writer = std::move(writer); }
    const std::vector<Region>& Regions() const { return m_regions; }
    void SelectRegion(int index);
    int SelectedIndex() const { return m_selected; }
    const Region* Selected() const;
    // The region holding the address is chosen and the cursor put there; false when none does.
    bool GoTo(uint32_t address);
    // The same with `length` bytes from there selected (cut at the region's end; 0 selects one).
    bool GoToRange(uint32_t address, uint32_t length);
    // "goto" text: "$", "0x" and blanks skipped, hex up to the first other character.
    static std::optional<uint32_t> ParseAddress(const std::string& text);
    // Where a name is: the running program's symbol, or a label of the user's; none when unknown.
    using NameResolver = std::function<std::optional<uint32_t>(const std::string& name)>;
    void SetNameResolver(NameResolver resolver) { m_names = std::move(resolver); }
    // The address box's text: a hex address ("$" or "0x" before it, or bare), or a name. A bare word
    // of hex digits is the name when something has that name, else the number. The region holding the
    // place is chosen; a name nothing has, or a place outside every region, leaves the selection and
    // says why in AddressError (cleared by a move). False without a move; empty text does nothing.
    bool GoToText(const std::string& text);
    const std::string& AddressError() const { return m_addressError; }

    // Cursor and selection, as offsets into the selected region.
    void Click(uint32_t offset, bool extend);
    uint32_t Cursor() const { return m_cursor; }
    // First offset and length of the selection (at least the cursor's byte).
    uint32_t SelectionStart() const;
    uint32_t SelectionLength() const;
    // A hex digit typed at the cursor: the first sets the high nibble, the second the low one and
    // moves on. False with a sentence when the memory refuses (ROM).
    bool TypeHexDigit(char digit, std::string& error);
    // The byte at an offset of the selected region, and how it is marked.
    uint8_t ByteAt(uint32_t offset) const;
    ByteMark MarkAt(uint32_t offset, const core::MemoryLocks* locks, bool showLocks) const;
    // How strongly a locked byte's cell is filled in its lock's colour: 0.25 while the lock is on,
    // 0.1 while it is off, 0 for a byte no resolved lock covers (or outlines hidden).
    // `mode` (may be null) gets the covering lock's mode.
    float LockFillAlpha(uint32_t offset, const core::MemoryLocks* locks, bool showLocks,
                        core::LockMode* mode = nullptr) const;

    // Lock actions on the selection. `context` gives the memory the store resolves against.
    void LockSelection(core::MemoryLocks* locks, const core::LockContext& context);
    void RemoveLockAtSelection(core::MemoryLocks* locks, const core::LockContext& context);
    // The set-value dialog: opened on the selection (2 or 4 bytes give that width, else 1, the value
    // read big-endian from the bytes), its value text, and Lock.
    void OpenSetValue();
    struct SetValueDialog {
        uint32_t address = 0;
        uint32_t value = 0;
        int size = 1;
    };
    SetValueDialog& Dialog() { return m_dialog; }
    static uint32_t ParseHexValue(const std::string& text);
    // "$100 does not fit in 8 bits", or empty when the value fits.
    std::string DialogRangeError() const;
    void ConfirmSetValue(core::MemoryLocks* locks, const core::LockContext& context);

    const std::string& Status() const { return m_status; }
    bool StatusIsError() const { return m_statusIsError; }

private:
    void SetStatus(std::string text, bool error);
    core::ArMemoryAccess RegionAccess() const;

    std::vector<Region> m_regions;
    core::ArMemoryAccess::RegionWrite m_writer;
    NameResolver m_names;
    std::string m_addressError;
    int m_selected = -1;
    std::vector<uint8_t> m_snapshot;
    uint32_t m_cursor = 0;
    uint32_t m_anchor = 0;
    bool m_lowNibble = false;
    SetValueDialog m_dialog;
    std::string m_status;
    bool m_statusIsError = false;
};

}  // namespace vsl::ui
