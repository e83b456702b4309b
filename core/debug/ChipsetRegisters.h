#pragma once
// The running machine's chipset registers as the debugger reads and writes them: the custom-chip
// register file and the two CIAs, through the emulator frontend. A 32-bit pointer pair is written as
// its high word, then its low word. Writes act at once, as a CPU write would.
//
// UI thread only (the emulator is driven from it).

#include "core/debug/RegisterHolds.h"
#include "emulator/DebugRecords.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class ChipsetRegisters {
public:
    // The emulator in use now; null, or one that is not running, makes every call fail.
    explicit ChipsetRegisters(std::function<AmigaEmulator*()> emulator) : m_emulator(std::move(emulator)) {}

    bool HasEmulator() const;
    bool ReadCustom(Custom& snapshot) const;
    bool ReadCia(CIAState& snapshot) const;
    // address: $DFFxxx or a bare offset; width 32 writes both words (both are attempted; true only
    // when both were written).
    bool WriteCustom(uint32_t address, uint32_t value, int width) const;
    bool WriteCia(uint32_t address, uint8_t value) const;
    // Hands the core the whole list of held ranges (RegisterHolds' sender); false without a machine.
    bool SetHolds(const std::vector<RegisterHolds::CoreRange>& ranges) const;
    // The emulated frames run so far (0 without a running machine).
    uint64_t FrameCount() const;

private:
    AmigaEmulator* Running() const;
    std::function<AmigaEmulator*()> m_emulator;
};

}  // namespace vsl::core
