#pragma once
// The Copper window's Trace list: what the copper executed in the last completed frame, one row per
// instruction in beam order, merged with the CPU's writes to the list pointers (COP1LC, COP2LC) and
// its COPJMP strobes. It follows which list runs, notes where a copper MOVE re-pointed or restarted a
// list, and judges whether the list was changed part-way through the frame (the window's mid-frame
// badge and its summary). No ImGui here.
//
// UI thread only.

#include "core/debug/CopperDisassembler.h"
#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class CopperTraceModel {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // The most copper events and register writes of one frame taken.
    static constexpr int kMaxEvents = 16384;
    // A beam position as one number: line x 228 + colour clock.
    static constexpr uint32_t kClocksPerLine = 228;

    struct PointerWrite {
        uint32_t lref = 0;
        uint16_t reg = 0;
        uint16_t value = 0;
        uint32_t address = 0;  // the CPU's program counter, or the copper instruction's address
        bool fromCopper = false;
    };
    enum Kind : int32_t { kCopperRow = 0, kCpuWriteRow = 1 };
    struct TraceRow {
        int32_t kind = kCopperRow;
        std::string label;     // "L%07X##ctr%d"
        std::string list;      // "COP1" or "COP2"
        std::string sequence;  // 1-based copper event number, "--" for a CPU write
        std::string words;
        std::string mnemonic;  // the instruction's, or the written register's label
        std::string details;
        core::CopperInstruction::Type type = core::CopperInstruction::Noop;
        bool isColor = false;
        float red = 0.0f, green = 0.0f, blue = 0.0f;
        uint16_t firstWord = 0, secondWord = 0;
        uint32_t address = 0;
        uint32_t lref = 0, line = 0, clock = 0;
        std::string note;  // "jumps to", "list now" or empty
        uint32_t target = kNone;
    };

    // The frame's writes to $080-$08A, in event order.
    static std::vector<PointerWrite> PointerWrites(const std::vector<AmigaEmulator::RegWriteEvent>& writes);

    // Takes the last completed frame's events from the emulator once per new frame number; false when
    // the frame was already taken.
    bool Capture(const AmigaEmulator& emulator, int64_t frame, const nlohmann::json& registers);
    // Rebuilds the rows from one frame's copper events and pointer writes.
    void Rebuild(const std::vector<AmigaEmulator::CopperExecEvent>& copper, const std::vector<PointerWrite>& writes,
                 const nlohmann::json& registers);
    // Drops the trace; the next Capture takes a frame whatever its number. The selection stays.
    void Clear();

    const std::vector<TraceRow>& Rows() const { return m_rows; }
    bool MidFrame() const { return m_midFrame; }
    const std::string& Summary() const { return m_summary; }
    int FirstCpuWriteRow() const { return m_firstCpuWriteRow; }

    // The last row at or before the marker; -1 when there is no marker or every row is after it.
    int MarkerRow(uint32_t marker) const;
    // The row a jump to this L-Ref selects: the row at it, else the one before the first row after it,
    // else the last row; -1 when there are no rows or the first row is already after it.
    int RowForLRef(uint32_t lref) const;

    int selected = 0;

private:
    std::vector<AmigaEmulator::CopperExecEvent> m_copper;
    std::vector<PointerWrite> m_writes;
    std::vector<AmigaEmulator::CopperExecEvent> m_copperBuffer;
    std::vector<AmigaEmulator::RegWriteEvent> m_writeBuffer;
    std::vector<TraceRow> m_rows;
    bool m_midFrame = false;
    std::string m_summary;
    int m_firstCpuWriteRow = -1;
    int64_t m_frame = -1;
};

}  // namespace vsl::ui
