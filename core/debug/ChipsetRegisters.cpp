/*
 * Passes register reads, writes, held ranges and the frame count between the debugger and the
 * emulator, keeping nothing but the callback that finds the emulator. The callback is asked again
 * on each call, so a machine that was stopped or replaced is noticed at once. Apart from
 * HasEmulator, the public calls go through Running and fail, or give 0, when it returns null.
 */
#include "core/debug/ChipsetRegisters.h"

#include "emulator/AmigaEmulator.h"

namespace vsl::core {

AmigaEmulator* ChipsetRegisters::Running() const
{
    AmigaEmulator* emulator = m_emulator ? m_emulator() : nullptr;
    return emulator && emulator->IsRunning() ? emulator : nullptr;
}

// True for a stopped emulator too, unlike the calls that go through Running.
bool ChipsetRegisters::HasEmulator() const
{
    return m_emulator && m_emulator() != nullptr;
}

bool ChipsetRegisters::ReadCustom(Custom& snapshot) const
{
    const AmigaEmulator* emulator = Running();
    return emulator && emulator->GetCustomRegisters(snapshot);
}

bool ChipsetRegisters::ReadCia(CIAState& snapshot) const
{
    const AmigaEmulator* emulator = Running();
    return emulator && emulator->GetCIARegisters(snapshot);
}

bool ChipsetRegisters::WriteCustom(uint32_t address, uint32_t value, int width) const
{
    const AmigaEmulator* emulator = Running();
    if (!emulator) return false;
    // The mask drops the chip base and the odd bit: $DFF0A1 and $0A0 both become $DFF0A0.
    const uint32_t at = 0xDFF000u + (address & 0x1FEu);
    if (width != 32) return emulator->WriteCustomRegister(at, static_cast<uint16_t>(value));
    const bool high = emulator->WriteCustomRegister(at, static_cast<uint16_t>(value >> 16));
    // A pair starting at $1FE has its low word at $DFF200, past the register file: only the high
    // word is sent and the result is false.
    const bool low = at + 2 <= 0xDFF1FE && emulator->WriteCustomRegister(at + 2, static_cast<uint16_t>(value));
    return high && low;
}

bool ChipsetRegisters::WriteCia(uint32_t address, uint8_t value) const
{
    const AmigaEmulator* emulator = Running();
    return emulator && emulator->WriteCIARegister(address, value);
}

bool ChipsetRegisters::SetHolds(const std::vector<RegisterHolds::CoreRange>& ranges) const
{
    const AmigaEmulator* emulator = Running();
    if (!emulator) return false;
    // An empty list of ranges is still sent on, as an empty list.
    std::vector<AmigaEmulator::ProtectEntry> list;
    for (const auto& range : ranges) {
        AmigaEmulator::ProtectEntry entry;
        entry.start = range.start;
        entry.length = range.size;
        entry.replace = range.replace ? 1 : 0;
        entry.width = range.size;
        entry.value = range.value;
        list.push_back(entry);
    }
    return emulator->SetProtections(list, AmigaEmulator::ProtectionOwner::RegisterHolds);
}

uint64_t ChipsetRegisters::FrameCount() const
{
    const AmigaEmulator* emulator = Running();
    return emulator ? emulator->GetTotalFrames() : 0;
}

}  // namespace vsl::core
