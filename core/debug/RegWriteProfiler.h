#pragma once
// The custom-chip register writes of the last completed frame as records that add the beam position,
// the register's previous value in the frame and whether the write changed it; and the palette in force
// on each line, replayed from the frame's colour-register writes.
//
// Threading: UI thread only; no lock.

#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::core {

struct RegWriteRecord {
    AmigaEmulator::RegWriteEvent event;
    uint32_t lRef = 0;
    uint16_t prevValue = 0;  // the previous write's value in this frame; the value itself for a first write
    bool changed = false;
    bool firstWrite = false;
};

class RegWriteProfiler {
public:
    struct FrameStats {
        int32_t totalWrites = 0, cpuWrites = 0, copperWrites = 0, changedWrites = 0, distinctRegisters = 0;
    };

    void UpdateFromEvents(const AmigaEmulator::RegWriteEvent* events, int count);
    void Clear() { m_records.clear(); }
    FrameStats ComputeStats() const;
    const std::vector<RegWriteRecord>& Records() const { return m_records; }

private:
    std::vector<RegWriteRecord> m_records;
};

// One palette (COLOR00-COLOR31 as $0RGB) per line: the colours in force at colour clock `clock`
// (clamped to 0-511) of each line, starting from `start`.
void PaletteByLine(const std::array<uint16_t, 32>& start, const AmigaEmulator::RegWriteEvent* events, int count,
                   int clock, int lines, std::vector<std::array<uint16_t, 32>>& out);

}  // namespace vsl::core
