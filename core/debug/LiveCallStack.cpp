#include "core/debug/LiveCallStack.h"

#include "emulator/AmigaEmulator.h"

#include <vector>

namespace vsl::core {

bool LiveCallStack::Unwind(const AmigaEmulator& emulator, const FunctionAt& functionAt, UnwindResult& result,
                           std::string& stopRegion) const
{
    AmigaEmulator::CpuState cpu;
    if (!emulator.GetCpuState(cpu)) return false;
    const std::vector<AmigaEmulator::MemoryRegion> regions = emulator.GetMemoryRegions();
    StackScanInputs inputs;
    for (size_t i = 0; i < 8; ++i) {
        inputs.registers[i] = cpu.d[i];
        inputs.registers[8 + i] = cpu.a[i];
    }
    inputs.pc = cpu.pc;
    inputs.readWord = [&regions](uint32_t address, uint16_t& value) {
        for (const AmigaEmulator::MemoryRegion& r : regions) {
            if (r.host == nullptr || address < r.base || address - r.base + 2 > r.size) continue;
            value = static_cast<uint16_t>(r.host[address - r.base] << 8 | r.host[address - r.base + 1]);
            return true;
        }
        return false;
    };
    inputs.functionAt = functionAt;
    const std::optional<uint32_t> link = m_tables.toLink ? m_tables.toLink(cpu.pc) : std::nullopt;
    if (m_tables.frames != nullptr && link && m_tables.frames->Covers(*link)) {
        UnwindInputs cfi;
        cfi.registers = inputs.registers;
        cfi.pc = cpu.pc;
        cfi.readLong = [&inputs](uint32_t address, uint32_t& value) {
            uint16_t high = 0, low = 0;
            if (!inputs.readWord(address, high) || !inputs.readWord(address + 2, low)) return false;
            value = uint32_t(high) << 16 | low;
            return true;
        };
        cfi.toLink = m_tables.toLink;
        cfi.frames = m_tables.frames;
        cfi.symbols = m_tables.symbols;
        cfi.lines = m_tables.lines;
        cfi.inlines = m_tables.inlines;
        result = StackUnwinder::Unwind(cfi);
    } else {
        result = StackScanUnwinder::Unwind(inputs);
    }
    stopRegion.clear();
    for (const AmigaEmulator::MemoryRegion& r : regions) {
        if (result.stopAddress >= r.base && result.stopAddress - r.base < r.size) stopRegion = r.name;
    }
    return true;
}

}  // namespace vsl::core
