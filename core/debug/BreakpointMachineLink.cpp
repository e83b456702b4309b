#include "core/debug/BreakpointMachineLink.h"

#include "emulator/AmigaEmulator.h"

namespace vsl {

core::BreakpointMachine MakeBreakpointMachine(std::function<AmigaEmulator*()> emulator)
{
    core::BreakpointMachine machine;
    machine.isRunning = [emulator] {
        const AmigaEmulator* emu = emulator();
        return emu && emu->IsRunning();
    };
    machine.runCommand = [emulator](const std::string& command, std::string& output) {
        const AmigaEmulator* emu = emulator();
        return emu && emu->ExecuteDebugCommand(command, output);
    };
    machine.armDebugTrace = [emulator] {
        if (const AmigaEmulator* emu = emulator()) emu->ArmDebugTrace();
    };
    machine.readPc = [emulator](uint32_t& pc) {
        const AmigaEmulator* emu = emulator();
        AmigaEmulator::CpuState cpu;
        if (!emu || !emu->GetCpuState(cpu)) return false;
        pc = cpu.pc;
        return true;
    };
    machine.lastWatchHit = [emulator](core::MachineWatchHit& hit) {
        const AmigaEmulator* emu = emulator();
        AmigaEmulator::MemwatchHit raw;
        if (!emu || !emu->GetLastMemwatchHit(raw)) return false;
        hit = {raw.pc, raw.address, raw.value, raw.access, raw.size, raw.sourceMask};
        return true;
    };
    machine.totalFrames = [emulator]() -> uint64_t {
        const AmigaEmulator* emu = emulator();
        return emu ? emu->GetTotalFrames() : 0;
    };
    machine.armExceptionBreak = [emulator](uint64_t vectors) {
        if (const AmigaEmulator* emu = emulator()) emu->ArmExceptionBreak(vectors);
    };
    machine.armBeamBreak = [emulator](int line, int clock) {
        if (const AmigaEmulator* emu = emulator()) emu->ArmBeamBreak(line, clock);
    };
    machine.armDiskBreak = [emulator](int access, int cylinder, int side, int sector, uint32_t low, uint32_t high) {
        if (const AmigaEmulator* emu = emulator()) emu->ArmDiskBreak(access, cylinder, side, sector, low, high);
    };
    return machine;
}

}  // namespace vsl
