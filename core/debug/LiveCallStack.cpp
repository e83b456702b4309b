#include "core/debug/LiveCallStack.h"

#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"

#include <algorithm>
#include <vector>

namespace vsl::core {

UnwindInputs LiveCallStack::CallFrameInputs(const StackScanInputs& scan) const
{
    UnwindInputs cfi;
    cfi.registers = scan.registers;
    cfi.pc = scan.pc;
    cfi.readLong = [&scan](uint32_t address, uint32_t& value) {
        uint16_t high = 0, low = 0;
        if (!scan.readWord(address, high) || !scan.readWord(address + 2, low)) return false;
        value = uint32_t(high) << 16 | low;
        return true;
    };
    cfi.toLink = m_tables.toLink;
    cfi.frames = m_tables.frames;
    cfi.symbols = m_tables.symbols;
    cfi.lines = m_tables.lines;
    cfi.inlines = m_tables.inlines;
    return cfi;
}

void LiveCallStack::ResumeWithCallFrameInfo(const StackScanInputs& scan, UnwindResult& result) const
{
    const auto link = [this](uint32_t runtime) {
        return m_tables.toLink ? m_tables.toLink(runtime) : std::optional<uint32_t>();
    };
    for (size_t i = 0; i < result.frames.size(); ++i) {
        UnwoundFrame& frame = result.frames[i];
        // A return address's line is the call's, before it; an interrupted flow's PC is its own.
        const bool returnAddress = i > 0 && !frame.interrupted;
        const std::optional<uint32_t> at = link(returnAddress ? frame.pc - 2 : frame.pc);
        if (!at) continue;
        if (i > 0 && m_tables.frames != nullptr && m_tables.frames->Covers(*at)) {
            // The scan found its way back into code the call-frame information describes: from this
            // frame on that information walks, and stops where it stops, as from a PC it covers. Code
            // without it (assembly helpers) saves no registers the rows name, so the rest are the
            // machine's own.
            UnwindInputs cfi = CallFrameInputs(scan);
            cfi.registers[15] = frame.sp;
            cfi.pc = frame.pc;
            cfi.pcIsReturn = returnAddress;
            cfi.frameLimit = uint32_t(std::max(scan.maxFrames - int(i), 1));
            UnwindResult rest = StackUnwinder::Unwind(cfi);
            result.frames.resize(i);
            for (UnwoundFrame& resumed : rest.frames) result.frames.push_back(std::move(resumed));
            result.stop = rest.stop;
            result.stopAddress = rest.stopAddress;
            return;
        }
        if (m_tables.lines == nullptr) continue;
        if (const std::optional<SourceLocation> location = m_tables.lines->ResolveLine(*at)) {
            frame.file = location->path;
            frame.line = location->line;
        }
    }
}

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
    // A 68010 or later stacks a format word and finds its vectors at the VBR; a handler's flow in user
    // mode goes on on the user stack.
    CpuExtendedState ext;
    if (emulator.GetCpuExtState(ext)) {
        inputs.formatWords = ext.cpuModel >= 68010;
        const CpuRegReading vbr = ReadCpuRegister(ext, GetCpuRegister(kRegVbr));
        if (vbr.valid) inputs.vectorBase = static_cast<uint32_t>(vbr.value);
        if (ext.supervisor) inputs.userStack = ext.usp;
    }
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
        result = StackUnwinder::Unwind(CallFrameInputs(inputs));
    } else {
        result = StackScanUnwinder::Unwind(inputs);
        ResumeWithCallFrameInfo(inputs, result);
    }
    stopRegion.clear();
    for (const AmigaEmulator::MemoryRegion& r : regions) {
        if (result.stopAddress >= r.base && result.stopAddress - r.base < r.size) stopRegion = r.name;
    }
    return true;
}

}  // namespace vsl::core
