#pragma once
// Fills the reverse-engineering members of a tool host record from the emulator window: the run's
// memory snapshot store, the machine's memory areas (with their bytes for a capture), guest-memory
// readers for the AmigaOS walks, and the custom-chip register names and descriptions of the shipped
// register file. The program and the tests wire a record the same way.
//
// Threading: UI thread only, like the window behind the hooks.

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/MachineMemoryRegions.h"
#include "core/debug/MemorySnapshotStore.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "ui/emulator/EmulatorView.h"

#include <memory>

namespace vsl::ui {

template <typename Host>
void WireReverseToolHooks(Host& host, EmulatorView* view, core::MemorySnapshotStore* snapshots)
{
    const auto emulator = [view]() -> const AmigaEmulator* { return view != nullptr ? &view->GetEmulator() : nullptr; };
    host.memorySnapshots = snapshots;
    host.liveMemoryRegions = [emulator] { return core::MachineMemoryRegions::Live(emulator()); };
    host.addressRegions = [emulator] { return core::MachineMemoryRegions::Areas(emulator()); };
    host.execReaders = [emulator] { return MakeEmulatorExecReaders(emulator()); };
    auto registers =
        std::make_shared<core::RegisterDescriptionDocument>(core::ChipsetRegisterDescriptions::kCustomRegistersPath);
    host.customRegisterName = [registers](uint32_t offset) {
        registers->Load();
        return core::ChipsetRegisterDescriptions::LookupCustom(registers->Document(), 0xDFF000u + offset).name;
    };
    host.customRegisterDescription = [registers](uint32_t offset) {
        registers->Load();
        return core::ChipsetRegisterDescriptions::LookupCustom(registers->Document(), 0xDFF000u + offset).description;
    };
}

}  // namespace vsl::ui
