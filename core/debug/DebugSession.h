#pragma once
// Stop-on-entry for a compiled program the shell starts from a generated disk: its load address is
// known only once AmigaDOS has loaded it, so the session watches the launching CLI's cli_Module for
// the write that installs the command's seglist, arms the core's one-shot breakpoint at the first
// hunk's code, and when that hits pauses the machine, relocates the program's section map and tells
// the debugger's faces.
//
// The application owns one for the life of the process. UI thread only, driven from the host loop:
//   0 idle --Arm--> 1 armed (looking for a CLI process) --watch set--> 2 watching cli_Module
//   --watch hit--> 3 entry breakpoint armed --hit--> 0 (paused, relocated, told)
// Every other way back to 0 is an abandon, which cancels the breakpoint, removes the watch and logs.

#include "core/debug/CompiledProgram.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vsl::core {

class BreakpointRegistry;

class DebugSession {
public:
    // Emulated frames an attempt has to reach the entry (half a minute of a PAL machine), counted by
    // the machine's own frames, so a slow or a fast host loop gives the program the same time.
    static constexpr int kCountdown = 1500;
    static constexpr uint32_t kInstructionBudget = 20000000;
    static constexpr uint32_t kWatchLength = 4;

    // program also gives the machine; onEntryStop tells the debugger windows and GDB of the stop.
    void Init(CompiledProgram* program, BreakpointRegistry* breakpoints, std::function<void()> onEntryStop);

    void ArmStopOnEntry(const std::string& executablePath);
    // Once per host frame: gives up once the countdown of emulated frames has run out, and stops at
    // the entry once its breakpoint hit.
    void ServiceStopOnEntry();
    // At the end of every emulated frame (the machine's frame-complete callback): counts the attempt's
    // frames down and, while armed, looks for the launching CLI and sets the cli_Module watch. A host frame can hold many emulated ones
    // (turbo, or a busy host that draws seldom), and in them the shell may create its CLI, load the
    // program and write cli_Module: a watch set only once a host frame would come after the write,
    // and the program would run on unstopped into whatever breakpoints it meets.
    void OnEmulatedFrame();
    // Asked first when the machine halts on a debugger break: true when the halt was this session's
    // own cli_Module watch (handled; the machine runs on).
    bool ConsumeStopOnEntryWatch();
    void AbandonStopOnEntry(const std::string& reason);

    int StopState() const { return m_stopState; }
    uint32_t WatchAddress() const { return m_watchAddress; }

private:
    AmigaEmulator* Emulator() const;
    bool CoreHasOneShot(const AmigaEmulator& emulator) const;
    // The CLI (a BPTR) of the shell process that will load the program; none while there is none.
    std::optional<uint32_t> FindLaunchingCli(const AmigaEmulator& emulator) const;
    // Armed: sets the cli_Module watch once a launching CLI exists (or abandons when it cannot).
    void WatchLaunchingCli(AmigaEmulator& emulator);

    CompiledProgram* m_program = nullptr;
    BreakpointRegistry* m_breakpoints = nullptr;
    std::function<void()> m_onEntryStop;
    int m_stopState = 0;
    int m_countdown = 0;
    uint32_t m_watchAddress = 0;
    int32_t m_watchSlot = -1;
    // The program's seglist as the shell loaded it (an address; 0 until seen).
    uint32_t m_segList = 0;
    std::string m_programName;
};

}  // namespace vsl::core
