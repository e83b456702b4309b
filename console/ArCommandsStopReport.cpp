// The stop report: when the machine stops on a debug break, one banner per reason the emulator
// recorded (boot block, exception, beam, disk transfer, debug-output rule, watchpoint), then where it
// broke, the registers and the instruction at the PC. It also ends the temporary breakpoint of TA.

#include "console/ArCommandInterpreter.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/M68kExceptionFrame.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

struct Agent {
    const char* text;
    bool cpu;  // the access was the CPU's own: its instruction is shown
};

Agent AgentOf(uint32_t mask)
{
    if (mask == 0) return {"CPU", true};
    if ((mask & 0x1) != 0) return {"CPU (fetch)", true};
    if ((mask & 0x2) != 0) return {"CPU (read)", true};
    if ((mask & 0x4) != 0) return {"CPU (write)", true};
    if ((mask & 0x1F8) != 0) return {"Blitter", false};
    if ((mask & 0x200) != 0) return {"Copper", false};
    if ((mask & 0x400) != 0) return {"Disk DMA", false};
    if ((mask & 0x7800) != 0) return {"Audio DMA", false};
    if ((mask & 0x7F8000) != 0) return {"Bitplane DMA", false};
    if ((mask & 0x7F800000) != 0) return {"Sprite DMA", false};
    return {"CPU", false};
}

}  // namespace

void ArCommandInterpreter::EmitWatchBanner(const ArHost::WatchpointHit& hit)
{
    const char letter = hit.size == 1 ? 'B' : hit.size == 2 ? 'W' : 'L';
    const int digits = hit.size == 1 ? 2 : hit.size == 2 ? 4 : 8;
    const Agent agent = AgentOf(hit.agentMask);
    if ((hit.accessFlags & 0x2) != 0) {
        const uint32_t value = digits == 8 ? hit.value : hit.value & ((1u << (digits * 4)) - 1);
        Emit(fmt::format("*** WATCH {:08X}.{} WROTE {:0{}X} by {} ***", hit.address, letter, value, digits, agent.text),
             ArColor::Heading);
    } else {
        Emit(fmt::format("*** WATCH {:08X}.{} READ by {} ***", hit.address, letter, agent.text), ArColor::Heading);
    }
    if (agent.cpu)
        EmitDisasmLine(hit.pc);
    else
        Emit(fmt::format("    (CPU was at {:08X})", hit.pc), ArColor::Default);
}

void ArCommandInterpreter::EmitExceptionFrame(const ArCpuState& cpu)
{
    // The stop is at the handler's first instruction: the frame is at the stack pointer, with a
    // format word on a processor that has a VBR.
    const M68kExceptionFrame::WordReader read = [this](uint32_t address, uint16_t& value) {
        bool readable = false;
        value = m_memory->ReadWord(address, &readable);
        return readable;
    };
    const std::optional<M68kExceptionFrame> frame = M68kExceptionFrame::Read(cpu.a[7], VectorBase().has_value(), read);
    if (!frame) return;
    const std::string format = frame->format < 0 ? std::string() : fmt::format(", format ${:X}", frame->format);
    Emit(fmt::format("    frame at ${:08X}: SR ${:04X}, returns to ${:08X}{} ({} bytes)", frame->address, frame->sr,
                     frame->pc, format, frame->size),
         ArColor::Default);
}

void ArCommandInterpreter::OnDebugBreak()
{
    if (m_hasPendingTraceBreakpoint) {
        if (m_host.removeBreakpoint) m_host.removeBreakpoint(m_pendingTraceBreakpoint);
        m_hasPendingTraceBreakpoint = false;
        StateChanged();
    }
    // Every hit is taken before anything prints: the consuming hooks clear them in the emulator.
    const bool bootblock = m_host.consumeBootblockHit && m_host.consumeBootblockHit();
    int vector = 0;
    const bool exception = m_host.consumeExceptionHit && m_host.consumeExceptionHit(vector);
    const bool beam = m_host.consumeBeamHit && m_host.consumeBeamHit();
    ArHost::DiskBreakHit disk;
    const bool diskHit = m_host.consumeDiskBreakHit && m_host.consumeDiskBreakHit(disk);
    ArHost::WatchpointHit watch;
    const bool watchHit = m_host.getLastWatchpointHit && m_host.getLastWatchpointHit(watch);
    KprintfHit kprintf;
    const bool kprintfHit = m_host.consumeKprintfHit && m_host.consumeKprintfHit(kprintf);

    ArCpuState cpu;
    if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) return;
    Emit("", ArColor::Default);
    if (bootblock)
        Emit(fmt::format("** BOOTBLOCK ENTRY @ {:06X} **",
                         m_host.getBootblockEntry ? m_host.getBootblockEntry() : cpu.pc),
             ArColor::Heading);
    if (exception) {
        Emit(fmt::format("*** EXCEPTION {} ({}) ***", exec::VectorName(vector), vector), ArColor::Heading);
        EmitExceptionFrame(cpu);
    }
    if (beam) Emit("*** BEAM POSITION REACHED ***", ArColor::Heading);
    if (diskHit) {
        Emit(fmt::format("*** DISK DMA {} df{}: cyl {} side {} -> ${:06X} ({} bytes) ***",
                         disk.isWrite ? "WRITE" : "READ", disk.drive, disk.cylinder, disk.side, disk.address,
                         disk.byteCount),
             ArColor::Heading);
        Emit("    armed by:", ArColor::Default);
        EmitDisasmLine(disk.armingPc);
    }
    if (kprintfHit) {
        Emit(fmt::format("*** KPRINTF MATCH \"{}\" ***", kprintf.text), ArColor::Heading);
        Emit("    " + kprintf.line, ArColor::Default);
    }
    if (watchHit) EmitWatchBanner(watch);
    Emit(fmt::format("*** BREAK AT {:08X} ***", cpu.pc), ArColor::Heading);
    EmitRegisters(cpu);
    EmitDisasmAtPc();
}

}  // namespace vsl::core
