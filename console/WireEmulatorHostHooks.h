#pragma once
// Fills the machine-generic members of a host record (run state, pause and resume, single steps,
// execution breakpoints and write watchpoints) from the emulator window and the breakpoint registry.
// A template over the record's type, so any record that declares these members with the console's
// signatures is wired the same way. Either pointer may be null: the members then answer false, an
// empty list or nothing. The view and the registry must outlive every holder of the record.

#include "console/ArCommandInterpreter.h"
#include "core/debug/BreakpointRegistry.h"
#include "emulator/AmigaEmulator.h"
#include "ui/emulator/EmulatorView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

// The address of a registry entry's text, as the console reads hex addresses.
inline std::optional<uint32_t> ReadEntryAddress(const std::string& text)
{
    return core::ParseHexAddress(text);
}

template <typename Host>
void WireEmulatorHostHooks(Host& host, EmulatorView* view, core::BreakpointRegistry* registry)
{
    host.IsRunning = [view] { return view != nullptr && view->IsRunning(); };
    host.IsPaused = [view] { return view != nullptr && view->IsPaused(); };
    host.Pause = [view] {
        if (view != nullptr && view->IsRunning() && !view->IsPaused()) view->TogglePause();
    };
    host.Resume = [view] {
        if (view == nullptr) return;
        if (view->GetEmulator().IsRunning()) view->GetEmulator().ArmDebugTrace();
        if (view->IsPaused()) view->TogglePause();
    };
    host.StepInstruction = [view] {
        if (view == nullptr) return false;
        view->StepInstruction();
        return true;
    };
    host.StepOver = [view] { return view != nullptr && view->StepOver(); };
    host.AddPcBreakpoint = [registry](uint32_t address) {
        return registry != nullptr && registry->AddBreakpointAt(address, "PC", 2, "CPU");
    };
    host.AddConditionalBreakpoint = [registry](uint32_t address, bool hasCondition, const std::string& reg,
                                               const std::string& comparison, uint32_t value, uint32_t mask,
                                               int ignoreCount, bool oneShot) {
        return registry != nullptr && registry->AddSmartBreakpointAt(address, hasCondition, reg, comparison, value,
                                                                     mask, ignoreCount, oneShot);
    };
    host.RemovePcBreakpoint = [registry](uint32_t address) {
        return registry != nullptr && registry->RemoveEntryAt(address, "PC");
    };
    host.ListPcBreakpoints = [registry] {
        return registry == nullptr ? std::vector<core::PcBreakpointInfo>() : registry->ListPcBreakpoints();
    };
    host.ClearPcBreakpoints = [registry] {
        if (registry == nullptr) return;
        std::vector<uint32_t> addresses;
        for (const core::PcBreakpointInfo& info : registry->ListPcBreakpoints()) addresses.push_back(info.address);
        for (uint32_t address : addresses) registry->RemoveEntryAt(address, "PC");
    };
    host.AddWatchpoint = [registry](uint32_t address) {
        return registry != nullptr && registry->AddBreakpointAt(address, "Write", 2, "CPU");
    };
    host.RemoveWatchpoint = [registry](uint32_t address) {
        return registry != nullptr && registry->RemoveEntryAt(address, "Write");
    };
    host.ListWatchpoints = [registry] {
        std::vector<uint32_t> addresses;
        if (registry == nullptr) return addresses;
        for (const core::BreakpointEntry& entry : registry->Entries())
            if (entry.type != "PC")
                if (const std::optional<uint32_t> address = ReadEntryAddress(entry.address))
                    addresses.push_back(*address);
        return addresses;
    };
}

}  // namespace vsl::ui
