/*
 * Carries a launch from arming to the halt at the program's entry through one state field,
 * m_stopState, that three callers move on. OnEmulatedFrame counts time down and sets the watch,
 * ConsumeStopOnEntryWatch turns a watch hit into a one-shot breakpoint, and ServiceStopOnEntry
 * polls that breakpoint, pauses, relocates and notifies. The watchpoint slot and the seglist
 * address pass between them in members, so ArmStopOnEntry has to run first. Giving up goes through
 * AbandonStopOnEntry, which returns the breakpoint and the slot.
 */
#include "core/debug/DebugSession.h"

#include "app/services/Logger.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/SegListResolver.h"
#include "core/launch/PathText.h"
#include "emulator/AmigaEmulator.h"

namespace vsl::core {

namespace {

// StopState() hands these out as plain ints and the header's diagram uses the same numbers, so
// they change together.
enum : int { kIdle = 0, kArmed = 1, kWatching = 2, kEntryArmed = 3 };

std::string LowerStem(const std::string& path)
{
    // The stem drops folder and last extension, so "work/Demo.exe" gives "demo". Only ASCII
    // letters are folded; the bytes of other UTF-8 characters pass through unchanged.
    std::string name = pathtext::Utf8(pathtext::FromUtf8(path).stem());
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

}  // namespace

void DebugSession::Init(CompiledProgram* program, BreakpointRegistry* breakpoints, std::function<void()> onEntryStop)
{
    // Both pointers are borrowed and must outlive their use here. Either may be null: the other
    // methods test them before each use.
    m_program = program;
    m_breakpoints = breakpoints;
    m_onEntryStop = std::move(onEntryStop);
}

AmigaEmulator* DebugSession::Emulator() const
{
    return m_program != nullptr ? m_program->Emulator() : nullptr;
}

bool DebugSession::CoreHasOneShot(const AmigaEmulator& emulator) const
{
    // One attempt arms, polls and cancels, so a core with just some of the three exports counts as
    // having none.
    return emulator.HasCoreExport("vsl_arm_oneshot_breakpoint") &&
           emulator.HasCoreExport("vsl_cancel_oneshot_breakpoint") &&
           emulator.HasCoreExport("vsl_get_oneshot_breakpoint_status");
}

std::optional<uint32_t> DebugSession::FindLaunchingCli(const AmigaEmulator& emulator) const
{
    ArMemoryAccess access;
    BuildEmulatorMemoryAccess(access, &emulator);
    // At the end of a frame the shell is seldom the running task: a process with a CLI on exec's
    // lists is taken too, one whose CLI runs no command yet first, since that one is about to load
    // the program.
    std::optional<uint32_t> busy;
    for (const SegListResolver::ShellCli& shell : SegListResolver::ListShellClis(exec::ReadersOver(access))) {
        // An idle shell ends the search at once; otherwise the first busy one found is the answer,
        // and no shell at all gives an empty optional.
        if (shell.module == 0) return shell.cli;
        if (!busy) busy = shell.cli;
    }
    return busy;
}

void DebugSession::ArmStopOnEntry(const std::string& executablePath)
{
    // A new launch replaces the old one: its watch and its entry breakpoint would fire on the new
    // program's loading, so they go first.
    if (m_stopState != kIdle) AbandonStopOnEntry("a new program was launched");
    // These resets follow the abandon because it still needs the old m_watchSlot to give the
    // watchpoint back; clearing the slot first would leave it set in the registry.
    m_stopState = kArmed;
    m_countdown = kCountdown;
    m_watchAddress = 0;
    m_watchSlot = -1;
    m_segList = 0;
    m_programName = LowerStem(executablePath);
    Logger::Log(LogLevel::Info, "Debugger: stop-on-entry armed for \"{}\"", m_programName);
}

void DebugSession::ServiceStopOnEntry()
{
    if (m_stopState == kIdle) return;
    AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr || !emulator->IsRunning() || !CoreHasOneShot(*emulator)) {
        AbandonStopOnEntry("this core has no one-shot breakpoint support");
        return;
    }
    // OnEmulatedFrame does the counting; here the count is just tested, before any state's own
    // work, so it bounds the waiting in each of them. Status 1 with zero progress tells a
    // breakpoint that never ran from a program that was merely late.
    if (m_countdown <= 0) {
        uint32_t progress = 0;
        if (m_stopState == kEntryArmed && emulator->GetOneShotBreakpointStatus(nullptr, &progress) == 1 &&
            progress == 0) {
            AbandonStopOnEntry(
                "the one-shot breakpoint never advanced, so this CPU model's interpreter loop has no VSL hook. "
                "Breakpoints and watchpoints still work; stop-on-entry and the CPU trace do not. See PATCHES.md, "
                "\"CPU-loop hooks and CPU-model coverage\".");
        } else {
            AbandonStopOnEntry(
                "the program never reached its entry point in time (did it take over the machine, or bypass the "
                "CLI?)");
        }
        return;
    }
    // A second chance to set the watch, beside the one at the end of each emulated frame.
    if (m_stopState == kArmed) {
        WatchLaunchingCli(*emulator);
        return;
    }
    // While watching there is nothing to poll: the next step comes from ConsumeStopOnEntryWatch.
    if (m_stopState != kEntryArmed) return;
    uint32_t pc = 0;
    const int status = emulator->GetOneShotBreakpointStatus(&pc, nullptr);
    // Status 3 means the budget ran out and 2 means the breakpoint hit; anything else leaves the
    // attempt waiting for the next host frame.
    if (status == 3) {
        AbandonStopOnEntry("the instruction budget ran out before the entry point was reached");
        return;
    }
    if (status != 2) return;
    // Idle is set before the callback at the end, so a callback that arms a new launch does not
    // abandon this finished one.
    m_stopState = kIdle;
    if (m_program != nullptr) {
        const ProgramMachine& machine = m_program->Machine();
        // A machine known to be paused is not paused again; without an isPaused function it is
        // paused regardless.
        if (machine.pause && !(machine.isPaused && machine.isPaused())) machine.pause();
    }
    // The program is placed on the seglist its own shell loaded, whichever process runs now.
    std::string error;
    std::vector<AmigaSegment> own;
    if (m_segList != 0) {
        ArMemoryAccess access;
        BuildEmulatorMemoryAccess(access, emulator);
        own = SegListResolver::WalkSegList(
            m_segList, [&access](uint32_t address, bool& ok) { return access.ReadLong(address, &ok); });
    }
    // The walked seglist is tried first. RelocateHunkMap is the fallback when the walk gave no
    // segments or RelocateOnto refused them.
    const bool placed = m_program != nullptr &&
                        ((!own.empty() && m_program->RelocateOnto(own, error)) || m_program->RelocateHunkMap(error));
    if (placed) {
        Logger::Log(LogLevel::Info, "Debugger: stopped at entry ${:08X}, {} sections relocated", pc,
                    m_program->HunkMap().sections.size());
    } else {
        Logger::Log(LogLevel::Info, "Debugger: stopped at entry ${:08X} (relocation unavailable: {})", pc, error);
    }
    // Called last, so listeners find the machine paused and the section map already relocated, or
    // its failure logged.
    if (m_onEntryStop) m_onEntryStop();
}

void DebugSession::OnEmulatedFrame()
{
    if (m_stopState == kIdle) return;
    // Runs in every state but idle and stops at 0. Giving up is left to ServiceStopOnEntry.
    if (m_countdown > 0) --m_countdown;
    if (m_stopState != kArmed) return;
    AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr || !emulator->IsRunning() || !CoreHasOneShot(*emulator)) return;
    WatchLaunchingCli(*emulator);
}

void DebugSession::WatchLaunchingCli(AmigaEmulator& emulator)
{
    const std::optional<uint32_t> cli = FindLaunchingCli(emulator);
    // Without a CLI the state stays armed and a later frame looks again.
    if (!cli) return;
    WatchpointSpec spec;
    // The CLI is a BPTR, a longword count, so times 4 makes it a byte address.
    spec.address = *cli * 4 + SegListResolver::kCliModule;
    spec.length = kWatchLength;
    spec.write = true;
    spec.source = "CPU";
    std::string error;
    // A missing registry is treated like a full one: the slot is -1 and the attempt ends.
    const int32_t slot = m_breakpoints != nullptr ? m_breakpoints->AddWatchpoint(spec, error) : -1;
    if (slot < 0) {
        AbandonStopOnEntry("no free watchpoint slot for the cli_Module trap: " + error);
        return;
    }
    m_watchAddress = spec.address;
    m_watchSlot = slot;
    // Leaving the armed state keeps both callers from adding a second watch.
    m_stopState = kWatching;
    Logger::Log(LogLevel::Info, "Debugger: stop-on-entry watching cli_Module at ${:08X}", m_watchAddress);
}

bool DebugSession::ConsumeStopOnEntryWatch()
{
    AmigaEmulator* emulator = Emulator();
    if (m_stopState != kWatching || emulator == nullptr) return false;
    AmigaEmulator::MemwatchHit hit;
    if (!emulator->GetLastMemwatchHit(hit)) return false;
    // The lower bound is tested first because the unsigned subtraction would wrap. With the watch
    // at $1000, hits at $1000 to $1003 are this session's; others return false and remain the
    // caller's to handle.
    if (hit.address < m_watchAddress || hit.address - m_watchAddress >= kWatchLength) return false;
    ArMemoryAccess access;
    BuildEmulatorMemoryAccess(access, emulator);
    bool ok = true;
    // The whole longword is read back from memory; the hit's own value serves only when that read
    // fails.
    uint32_t module = access.ReadLong(m_watchAddress, &ok);
    if (!ok) module = hit.value;
    // A shell writes cli_Module for every command it runs and clears it between them: a clear, or
    // a seglist of another number of hunks than the program's, is another command, and the watch
    // stays for the program's own.
    const size_t hunks = m_program != nullptr ? m_program->HunkMap().sections.size() : 0;
    const auto readLong = [&access](uint32_t address, bool& readOk) { return access.ReadLong(address, &readOk); };
    if (module == 0) {
        Logger::Log(LogLevel::Info, "Debugger: stop-on-entry: the shell cleared cli_Module; still watching");
        return true;
    }
    // With a program of 3 sections, a command of 1 segment is passed over. A section count of 0
    // turns the comparison off, and the first non-zero module is accepted.
    if (const size_t segments = SegListResolver::WalkSegList(module * 4, readLong).size();
        hunks != 0 && segments != hunks) {
        Logger::Log(LogLevel::Info,
                    "Debugger: stop-on-entry: the shell loaded another command ({} segments, the program has {}); "
                    "still watching",
                    segments, hunks);
        return true;
    }
    // The slot is freed before the checks below, and -1 keeps an abandon from removing it a second
    // time.
    if (m_breakpoints != nullptr && m_watchSlot >= 0) m_breakpoints->RemoveWatchpointSlot(m_watchSlot);
    m_watchSlot = -1;
    // A segment begins with the longword linking to the next one and its code follows. For module
    // $12345 the seglist is at $48D14 and the entry at $48D18.
    const uint32_t entry = module * 4 + 4;
    m_segList = module * 4;
    bool mapped = false;
    for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions())
        if (entry >= region.base && entry - region.base < region.size) mapped = true;
    if (!mapped) {
        AbandonStopOnEntry(fmt::format(
            "the seglist pointer did not resolve to mapped memory (cli_Module=${:08X}, entry would be ${:08X})", module,
            entry));
        // Still true after an abandon: the halt came from this session's watch, whatever became of
        // the attempt.
        return true;
    }
    if (!emulator->ArmOneShotBreakpoint(entry, kInstructionBudget)) {
        AbandonStopOnEntry("the entry breakpoint could not be armed");
        return true;
    }
    m_stopState = kEntryArmed;
    Logger::Log(LogLevel::Info, "Debugger: stop-on-entry saw the seglist, will halt at ${:08X}", entry);
    return true;
}

void DebugSession::AbandonStopOnEntry(const std::string& reason)
{
    // Idle returns early, so a repeated abandon neither cancels nor logs again.
    if (m_stopState == kIdle) return;
    m_stopState = kIdle;
    if (AmigaEmulator* emulator = Emulator()) emulator->CancelOneShotBreakpoint();
    if (m_watchSlot >= 0) {
        if (m_breakpoints != nullptr) m_breakpoints->RemoveWatchpointSlot(m_watchSlot);
        m_watchSlot = -1;
    }
    Logger::Log(LogLevel::Warning, "Debugger: stop-on-entry abandoned - {}", reason);
}

}  // namespace vsl::core
