// The console's host members for the special breaks and the floppy image: the exception, beam, disk
// and Copper breaks are settings of the breakpoint registry (which keeps them across runs and hands
// them to each machine it sees start); the boot-block break is a flag of the running machine, and
// the disk commands read and patch the disk in a drive of the running machine.

#include "console/ARConsoleView.h"
#include "core/debug/BreakpointRegistry.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void ARConsoleView::WireTrapAndDiskHooks(core::ArHost& host)
{
    if (core::BreakpointRegistry* breakpoints = m_breakpoints) {
        host.setExceptionMask = [breakpoints](uint64_t mask) { breakpoints->SetExceptionMask(mask); };
        host.setBeamBreak = [breakpoints](int32_t line, int32_t position) {
            breakpoints->SetBeamBreak(line, position);
        };
        host.toggleCopperBreakpoint = [breakpoints](uint32_t address) {
            breakpoints->ToggleCopperBreakpointAt(address);
        };
        host.setDiskBreak = [breakpoints](int32_t mode, int32_t cylinder, int32_t side, int32_t sector, uint32_t low,
                                          uint32_t high) {
            breakpoints->SetDiskBreak({mode, cylinder, side, sector, low, high});
            return true;
        };
    }
    EmulatorView* view = m_emulatorView;
    if (view == nullptr) return;
    const auto emulator = [view]() -> AmigaEmulator* { return view->IsRunning() ? &view->GetEmulator() : nullptr; };
    host.setBootblockBreak = [emulator](bool armed) {
        if (AmigaEmulator* machine = emulator()) machine->ArmBreakOnBootblock(armed);
    };
    host.isBootblockBreakArmed = [emulator] { return emulator() != nullptr && emulator()->IsBootblockArmed(); };
    host.readDiskTrack = [emulator](int drive, int track, uint8_t* buffer, int size) {
        AmigaEmulator* machine = emulator();
        return machine != nullptr ? machine->ReadDiskTrack(drive, track, buffer, size) : -1;
    };
    host.isDiskInserted = [emulator](int drive) {
        AmigaEmulator* machine = emulator();
        return machine != nullptr && machine->IsDiskInserted(drive);
    };
    host.writeDiskBytes = [emulator](int drive, uint32_t offset, const uint8_t* data, uint32_t length) {
        AmigaEmulator* machine = emulator();
        return machine != nullptr && machine->WriteDiskBytes(drive, offset, data, length);
    };
}

}  // namespace vsl::ui
