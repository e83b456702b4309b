#pragma once
// Fills the machine hooks of a tool or console host record from the emulator window (run control
// and the KPrintF rules of its emulator) and the breakpoint registry (PC breakpoints and
// watchpoints). Every record filled this way gets
// the same hooks with the same behaviour. Each hook holds a plain pointer it does not own, tests it
// on every call and answers false, nothing or an empty list without it.
//
// Threading: UI thread only, like the window and the registry behind the hooks.

#include "core/debug/BreakpointRegistry.h"
#include "ui/emulator/EmulatorView.h"

#include <type_traits>

namespace vsl::ui {

template <typename Host>
void WireEmulatorHostHooks(Host& host, EmulatorView* view, core::BreakpointRegistry* breakpoints)
{
    host.isRunning = [view] { return view != nullptr && view->IsRunning(); };
    host.isPaused = [view] { return view != nullptr && view->IsPaused(); };
    host.pause = [view] {
        if (view != nullptr && view->IsRunning() && !view->IsPaused()) view->TogglePause();
    };
    // Resuming re-arms the core's debugger trap first, so the next breakpoint stops the machine
    // even when the window was not paused.
    host.resume = [view] {
        if (view == nullptr || !view->ResumeRefusal().empty()) return;
        if (view->IsRunning()) view->GetEmulator().ArmDebugTrace();
        if (view->IsPaused()) view->TogglePause();
    };
    host.resumeRefusal = [view] { return view != nullptr ? view->ResumeRefusal() : std::string(); };
    using StepResult = typename decltype(host.stepInstruction)::result_type;
    host.stepInstruction = [view]() -> StepResult {
        if (view != nullptr) view->StepInstruction();
        if constexpr (std::is_same_v<StepResult, bool>) return view != nullptr;
    };
    host.stepOver = [view] { return view != nullptr && view->StepOver(); };
    host.runUntilFrame = [view](uint64_t frame, bool turbo) {
        return view != nullptr && view->RunUntilFrame(frame, turbo);
    };
    // Records that also drive whole frames (the tool host's and the console's).
    if constexpr (requires { host.stepFrame; }) {
        host.stepFrame = [view] {
            if (view != nullptr) view->StepFrame();
        };
        host.endFrame = [view] {
            if (view != nullptr) view->EndFrame();
        };
    }
    // Records that also drive the machine's power (the tool host's).
    if constexpr (requires { host.start; }) {
        host.start = [view](std::string& failure) {
            if (view == nullptr) return false;
            const bool started = view->PowerOn();
            failure = view->LastStartFailure();
            return started;
        };
        host.stop = [view] {
            if (view != nullptr && view->IsRunning()) view->Stop();
        };
        host.frameCount = [view] { return view != nullptr ? view->GetEmulator().GetTotalFrames() : uint64_t{0}; };
        host.endFrameRun = [view] {
            if (view != nullptr) view->EndRunUntilFrame();
        };
    }

    host.addBreakpoint = [breakpoints](uint32_t address) {
        return breakpoints != nullptr && breakpoints->AddBreakpointAt(address, "PC", 2, "CPU");
    };
    host.addSmartBreakpoint = [breakpoints](uint32_t address, bool conditional, const std::string& reg,
                                            const std::string& oper, uint32_t value, uint32_t mask, int32_t ignoreCount,
                                            bool oneShot) {
        return breakpoints != nullptr &&
               breakpoints->AddSmartBreakpointAt(address, conditional, reg, oper, value, mask, ignoreCount, oneShot);
    };
    host.removeBreakpoint = [breakpoints](uint32_t address) {
        return breakpoints != nullptr && breakpoints->RemoveEntryAt(address, "PC");
    };
    host.listBreakpoints = [breakpoints] {
        return breakpoints != nullptr ? breakpoints->ListPcBreakpoints() : std::vector<core::PcBreakpointInfo>();
    };
    host.clearBreakpoints = [breakpoints] {
        if (breakpoints != nullptr) breakpoints->ClearAllByType("PC");
    };
    host.addWriteWatchpoint = [breakpoints](uint32_t address) {
        return breakpoints != nullptr && breakpoints->AddBreakpointAt(address, "Write", 2, "CPU");
    };
    host.removeWriteWatchpoint = [breakpoints](uint32_t address) {
        return breakpoints != nullptr && breakpoints->RemoveEntryAt(address, "Write");
    };
    host.listWatchpointAddresses = [breakpoints] {
        return breakpoints != nullptr ? breakpoints->ListWatchpointAddresses() : std::vector<uint32_t>();
    };
    // Records that manage watchpoints by slot (the tool host's) get the registry's slot operations too.
    if constexpr (requires { host.addWatchpoint; }) {
        host.addWatchpoint = [breakpoints](const core::WatchpointSpec& spec, std::string& error) {
            if (breakpoints != nullptr) return breakpoints->AddWatchpoint(spec, error);
            error = "watchpoints unavailable";
            return int32_t{-1};
        };
        host.removeWatchpointSlot = [breakpoints](int32_t slot) {
            return breakpoints != nullptr && breakpoints->RemoveWatchpointSlot(slot);
        };
        host.listWatchpoints = [breakpoints] {
            return breakpoints != nullptr ? breakpoints->ListWatchpoints() : std::vector<core::WatchpointInfo>();
        };
        host.watchpointLog = [breakpoints](int32_t slot, int32_t limit, bool clear) {
            return breakpoints != nullptr ? breakpoints->GetWatchpointLog(slot, limit, clear)
                                          : std::vector<core::WatchpointHit>();
        };
    }

    // The KPrintF rules live with the emulator, which matches them against each serial line.
    host.addKprintfBreakpoint = [view](const std::string& text, core::KprintfMatch match, bool caseSensitive,
                                       bool oneShot) {
        return view != nullptr ? view->GetEmulator().GetKprintfBreakpoints().Add(text, match, caseSensitive, oneShot)
                               : int32_t{0};
    };
    host.removeKprintfBreakpoint = [view](int32_t id) {
        return view != nullptr && view->GetEmulator().GetKprintfBreakpoints().Remove(id);
    };
    host.clearKprintfBreakpoints = [view] {
        if (view != nullptr) view->GetEmulator().GetKprintfBreakpoints().Clear();
    };
    host.listKprintfBreakpoints = [view] {
        return view != nullptr ? view->GetEmulator().GetKprintfBreakpoints().Rules()
                               : std::vector<core::KprintfBreakpoint>();
    };
}

}  // namespace vsl::ui
