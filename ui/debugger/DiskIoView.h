#pragma once
// The "Disk I/O" window: every floppy DMA transfer the machine made, oldest first, as the disk
// profiler logged them, under a summary of reads and writes; for the selected transfer a pane with
// its addresses, its SHA-1, the AmigaDOS sectors decoded from its MFM data (each with the SHA-1 of its
// 512 bytes) and a hex dump of the raw bytes. The DSKPT link opens the Memory window on the range
// (onShowMemory), the PC link the Disassembly (onShowCode), a row with a beam position reports it
// (onJumpToLRef).
//
// UI thread only. The profiler outlives the window.

#include "core/debug/DiskProfiler.h"
#include "ui/debugger/DrawnRows.h"
#include "ui/shell/View.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vsl::ui {

class DiskIoView : public View {
public:
    static constexpr const char* kName = "Disk I/O";
    static constexpr const char* kIdentity = "DiskIo";

    explicit DiskIoView(const core::DiskProfiler* profiler);

    void DrawContents() override;

    std::function<void(uint32_t address, uint32_t length)> onShowMemory;
    std::function<void(uint32_t pc)> onShowCode;
    std::function<void(uint32_t lref)> onJumpToLRef;

    // The "Sectors" cell: "-" with none decoded, "N ok" for a standard track, else "valid/decoded".
    static std::string SectorsText(const core::DiskRecord& record);
    // The "Flags" cell, each word with a trailing blank.
    static std::string FlagsText(const core::DiskRecord& record);
    // The bytes a transfer moved (two a word).
    static uint32_t Bytes(const core::DiskRecord& record) { return uint32_t(record.event.words) * 2u; }

    // "summary TEXT", "row INDEX SEQ DIR TRACK SECTORS" per row drawn, "selected INDEX", for the detail
    // pane "sector TRACK SECTOR ok|BAD SHA1", and the centres "seq INDEX x y", "dskpt INDEX x y",
    // "pc INDEX x y", "tab NAME x y".
    std::string Describe() const;

private:
    void DrawStatsBar(const core::DiskProfiler::Stats& stats);
    void DrawTable();
    void DrawDetail(const core::DiskRecord& record);

    const core::DiskProfiler* m_profiler;
    int m_selectedIndex = -1;
    bool m_follow = true;
    bool m_writesOnly = false;
    DrawnRows m_drawn;
};

}  // namespace vsl::ui
