#pragma once
// The Copper window's Live list: the copper list as it lies in memory now, from COP1LC, COP2LC or a
// typed address, decoded once per emulated frame (or when the start changes) up to its end: the
// "End of Copperlist" WAIT, a MOVE to COPJMP1 or COPJMP2, the end of the memory region, or 4096
// instructions. No ImGui here.
//
// UI thread only.

#include "core/debug/CopperDisassembler.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class CopperListModel {
public:
    enum Source { kCop1 = 0, kCop2 = 1, kCustom = 2 };
    struct LiveRow {
        uint32_t address = 0;
        core::CopperInstruction instruction;
        uint16_t First() const { return static_cast<uint16_t>(instruction.raw); }
        uint16_t Second() const { return static_cast<uint16_t>(instruction.raw >> 16); }
    };
    static constexpr int kMaxInstructions = 4096;

    // COP1LC or COP2LC from the snapshot (24 bits), or the typed hexadecimal text (no digits: 0;
    // above $FFFFFFFF: $FFFFFFFF).
    static uint32_t StartValue(int source, const core::Custom& snapshot, const std::string& customText);

    // Reads the list again when the frame number or start value changed. False when the start lies in
    // no region with host memory (the rows are then empty).
    bool Refresh(uint32_t start, int64_t frame, const std::vector<AmigaEmulator::MemoryRegion>& regions,
                 const nlohmann::json& registers);
    // No machine: the rows go and the next Refresh reads again.
    void Clear();
    const std::vector<LiveRow>& Rows() const { return m_rows; }

private:
    std::vector<LiveRow> m_rows;
    int64_t m_frame = -1;
    uint32_t m_start = 0xFFFFFFFF;
    bool m_valid = false;
};

}  // namespace vsl::ui
