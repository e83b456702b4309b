/*
 * Checks a compiled Amiga program before it runs, loads the debug tables of the ELF beside it and
 * ties their link addresses to where the machine loaded the program. A load builds the section map
 * and the tables first; PublishRunState then keeps looking for a seglist that fits, since the
 * program's place is unknown until AmigaDOS has loaded it. A newly opened program can wait as
 * m_pending while the tables of the one running stay in force. AttachSymbols takes another way: it
 * places sections from given addresses or by searching memory for their bytes.
 */
#include "core/debug/CompiledProgram.h"

#include "app/services/Logger.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/SegListResolver.h"
#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"
#include "emulator/AmigaEmulator.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace {

namespace fs = std::filesystem;
using pathtext::FromUtf8;

constexpr uint8_t kHunkHeader[4] = {0x00, 0x00, 0x03, 0xF3};
// Relocation runs on every tenth frame while the program is awaited.
constexpr int kLocateEvery = 10;
// The longest 68000 instruction: a breakpoint's instruction is compared over this many bytes.
constexpr uint32_t kInstructionBytes = 10;
constexpr size_t kProbeBytes = 256, kMostCandidates = 4;

// A regular file of at most maxBytes, whole; false with the reason (the reader's own sentence).
bool ReadCapped(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error)
{
    return ReadRegularFile(FromUtf8(path), maxBytes, bytes, nullptr, error);
}

// Each way to fail has its own sentence in `error`, so the tests run from the general (does it
// exist) to the particular (does it start with HUNK_HEADER). The content is checked no further
// than those first four bytes.
bool ReadExecutable(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::error_code ec;
    const fs::file_status status = fs::status(FromUtf8(path), ec);
    if (ec || !fs::exists(status)) {
        error = "unable to open compiled executable";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = "compiled executable is not a regular file";
        return false;
    }
    const uintmax_t size = fs::file_size(FromUtf8(path), ec);
    // A size query that fails is let through here, because the capped read below applies the same
    // limit and gives its own reason.
    if (!ec && size > CompiledProgram::kMaxExecutableBytes) {
        error = "compiled executable is larger than 16 MiB";
        return false;
    }
    std::string why;
    if (!ReadCapped(path, CompiledProgram::kMaxExecutableBytes, bytes, why)) {
        error = "unable to read compiled executable: " + why;
        return false;
    }
    // This must come before the header comparison, which reads four bytes whatever the length of
    // the file.
    if (bytes.size() < 4) {
        error = "compiled executable is too small";
        return false;
    }
    if (!std::equal(bytes.begin(), bytes.begin() + 4, kHunkHeader)) {
        error = "compiled executable does not begin with HUNK_HEADER";
        return false;
    }
    return true;
}

// The segment walk over the machine's memory as the debugger's faces read it.
std::vector<AmigaSegment> RunningSegments(const AmigaEmulator* emulator)
{
    ArMemoryAccess access;
    BuildEmulatorMemoryAccess(access, emulator);
    return SegListResolver::ResolveActiveProcess(
        [&access](uint32_t address, bool& ok) { return access.ReadLong(address, &ok); },
        [&access](uint32_t address, bool& ok) { return access.ReadByte(address, &ok); });
}

// The seglists of the commands that the shells on exec's task lists are running.
std::vector<std::vector<AmigaSegment>> ShellCommandSegments(const AmigaEmulator* emulator)
{
    std::vector<std::vector<AmigaSegment>> lists;
    ArMemoryAccess access;
    BuildEmulatorMemoryAccess(access, emulator);
    const auto readLong = [&access](uint32_t address, bool& ok) { return access.ReadLong(address, &ok); };
    // The module value counts longwords, so 0x1000 stands for the byte address 0x4000. A shell
    // whose value is 0 has no command to walk and is left out.
    for (const SegListResolver::ShellCli& shell : SegListResolver::ListShellClis(exec::ReadersOver(access)))
        if (shell.module != 0) lists.push_back(SegListResolver::WalkSegList(shell.module * 4, readLong));
    return lists;
}

}  // namespace

void CompiledProgram::Init(ProgramMachine machine, std::function<void(const ProgramRunState&)> publish)
{
    m_machine = std::move(machine);
    m_publish = std::move(publish);
}

bool CompiledProgram::CheckRunTarget(const std::string& path, std::string& error)
{
    return CheckRunTarget(path, nullptr, error);
}

bool CompiledProgram::CheckRunTarget(const std::string& path, const RunMachine& machine, std::string& error)
{
    return CheckRunTarget(path, &machine, error);
}

// Both public forms end here; a null machine leaves out the CPU check. Having no sibling ELF is
// fine, but one that is there must be readable and must pair with the hunks, or the program is
// refused.
bool CompiledProgram::CheckRunTarget(const std::string& path, const RunMachine* machine, std::string& error)
{
    error.clear();
    std::vector<uint8_t> executable;
    if (!ReadExecutable(path, executable, error)) return false;
    const std::string name = pathtext::Utf8(FromUtf8(path).filename());
    const std::optional<std::string> elf = DebugSymbols::FindSiblingElf(path);
    ProgramCpuCheck::Need need;
    if (elf) {
        std::vector<uint8_t> elfBytes;
        std::string why;
        if (!ReadCapped(*elf, kMaxElfBytes, elfBytes, why)) {
            error = "the ELF beside the program cannot be read (" + *elf + "): " + why;
            return false;
        }
        // This map serves only as a test and is dropped on return, so checking a program never
        // disturbs the debug information in force.
        ElfHunkMap map;
        if (!map.BuildFromBytes(elfBytes, executable, why)) {
            error = "the ELF beside the program does not pair with its hunks (" + *elf + "): " + why;
            return false;
        }
        if (machine)
            need = ProgramCpuCheck::FromElfAndHunks(elfBytes, pathtext::Utf8(FromUtf8(*elf).filename()), executable);
    } else if (machine) {
        need = ProgramCpuCheck::FromHunks(executable);
    }
    // The text is the verdict: an empty refusal means the program may run, and the return below
    // reads just that.
    if (machine) error = ProgramCpuCheck::Refusal(name, need, machine->model, machine->cpu);
    return error.empty();
}

// Applies only the executable's own checks, not the ELF pairing or CPU check of CheckRunTarget.
// The callback gets the bytes already read and the bare file name, not the path.
bool CompiledProgram::RunViaBootableAdf(const std::string& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadExecutable(path, bytes, error)) return false;
    if (!m_machine.runExecutable) {
        error = "no emulator";
        return false;
    }
    const std::string name = pathtext::Utf8(FromUtf8(path).filename());
    return m_machine.runExecutable(bytes, name, error);
}

// Drops the tables and the hunk symbols but not m_hunkMap: each caller clears or replaces the map
// itself. The waiting and located flags and m_pending are left alone as well.
void CompiledProgram::ClearDebugInfo()
{
    // The generation rises whenever tables are dropped or a placement changes, so a result worked
    // out under an older number may no longer hold.
    ++m_generation;
    m_symbols.reset();
    m_lines.reset();
    m_inlines.reset();
    m_frames.reset();
    m_elfPath.clear();
    m_hunkSymbolMap.Clear();
    m_hunkSymbols.clear();
    m_hunkSymbolSegments.clear();
}

// The old information goes first, so every early return below leaves the debugger with no tables
// rather than with those of another program. Finding where the program runs is left to the later
// relocation.
void CompiledProgram::LoadDebugInfo(const std::string& executablePath)
{
    ClearDebugInfo();
    m_hunkMap.Clear();
    const std::optional<std::string> elf = DebugSymbols::FindSiblingElf(executablePath);
    if (!elf) {
        Logger::Log(LogLevel::Info, "Debugger: no unambiguous sibling ELF found for compile-and-run target");
        return;
    }
    std::vector<uint8_t> elfBytes, executable;
    std::string error;
    // The second read runs only when the first worked, so `error` holds the reason of the one that
    // failed.
    if (!ReadCapped(*elf, kMaxElfBytes, elfBytes, error) ||
        !ReadCapped(executablePath, kMaxExecutableBytes, executable, error)) {
        Logger::Log(LogLevel::Warning, "Debugger: could not read the program or its ELF {} - {}", *elf, error);
        return;
    }
    // Tables whose addresses cannot be placed on the hunks would name the wrong code, so a map that
    // fails installs nothing.
    if (!m_hunkMap.BuildFromBytes(elfBytes, executable, error)) {
        Logger::Log(LogLevel::Warning, "Debugger: could not map ELF sections to hunks - {}", error);
        Logger::Log(LogLevel::Warning, "Debugger: no debug information installed from {}", *elf);
        return;
    }
    InstallTables(*elf, elfBytes);
}

// True means that one of the programs pairs with the ELF, whether its tables are installed now or
// held in m_pending until the machine runs it.
bool CompiledProgram::LoadSiblingDebugInfo(const std::string& openedPath, const std::vector<NamedExecutable>& programs)
{
    const std::optional<std::string> elf = DebugSymbols::FindSiblingElf(openedPath);
    if (!elf) return false;
    std::vector<uint8_t> elfBytes;
    std::string error;
    if (!ReadCapped(*elf, kMaxElfBytes, elfBytes, error)) {
        Logger::Log(LogLevel::Warning, "Debugger: could not read the ELF beside {}: {} - {}", openedPath, *elf, error);
        return false;
    }
    // The ELF names its own build: of the programs, the one whose hunks it pairs with. The tables
    // in force stay when none does, so an unrelated ELF in the same folder changes nothing.
    std::string why;
    // The first program that pairs wins. Of those that do not, only the first mismatch is kept for
    // the log line at the end.
    for (const NamedExecutable& program : programs) {
        ElfHunkMap map;
        std::string mismatch;
        if (!map.BuildFromBytes(elfBytes, program.bytes, mismatch)) {
            if (why.empty()) why = program.name + ": " + mismatch;
            continue;
        }
        // Both conditions matter: without a placed program that has symbols there is nothing worth
        // keeping, and the new tables go in at once.
        if (m_located && m_symbols != nullptr) {
            // The program placed now may go on running for a long time (the new one may never run):
            // its lines and frames stay in force until the machine runs the new one.
            m_pending = std::make_unique<PendingProgram>(
                PendingProgram{program.name, *elf, std::move(elfBytes), std::move(map), std::string()});
            Logger::Log(LogLevel::Info,
                        "Debugger: the ELF {} pairs with {}; the debug information of the program running stays "
                        "until the machine runs {}",
                        *elf, program.name, program.name);
            return true;
        }
        m_pending.reset();
        ClearDebugInfo();
        // The map goes in before InstallTables, which clears it again when the ELF's symbols
        // cannot be read.
        m_hunkMap = std::move(map);
        Logger::Log(LogLevel::Info, "Debugger: the ELF {} pairs with {}; mapped {} ELF sections to hunks", *elf,
                    program.name, m_hunkMap.sections.size());
        if (!InstallTables(*elf, elfBytes)) return false;
        // The program is placed once AmigaDOS has loaded it.
        m_waitingForLoad = true;
        m_located = false;
        m_locateError.clear();
        return true;
    }
    Logger::Log(LogLevel::Info, "Debugger: the ELF {} beside {} pairs with no program there{}", *elf, openedPath,
                why.empty() ? std::string() : " (" + why + ")");
    return false;
}

// For programs whose names come from their own hunks. A failed load changes nothing. A good one
// also forgets the old placement, and the empty segment list is what makes PublishRunState look
// for the program again.
bool CompiledProgram::LoadHunkSymbols(const NamedExecutable& program)
{
    HunkSymbolMap map;
    if (!map.Load(program.bytes)) return false;
    m_hunkSymbolMap = std::move(map);
    m_hunkSymbols.clear();

    m_hunkSymbolSegments.clear();
    ++m_generation;
    Logger::Log(LogLevel::Info, "Debugger: loaded {} hunk symbols in {} hunks from {}",
                m_hunkSymbolMap.Symbols().size(), m_hunkSymbolMap.HunkSizes().size(), program.name);
    return true;
}

std::vector<AmigaSegment> CompiledProgram::RunningProgramSegments() const
{
    const AmigaEmulator* emulator = Emulator();
    return emulator != nullptr ? RunningSegments(emulator) : std::vector<AmigaSegment>{};
}

void CompiledProgram::PlaceHunkSymbols()
{
    const AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr) return;
    // The program's seglist: one segment per hunk, each large enough for its hunk.
    std::vector<std::vector<AmigaSegment>> lists = ShellCommandSegments(emulator);
    // The running process goes to the front, so it is tried before any shell's command.
    lists.insert(lists.begin(), RunningSegments(emulator));
    for (const std::vector<AmigaSegment>& segments : lists) {
        // When no list fits, nothing is stored, and PublishRunState tries again ten calls later.
        if (!m_hunkSymbolMap.Fits(segments)) continue;
        m_hunkSymbols = m_hunkSymbolMap.Place(segments);
        // Keeping the segments also ends the search, as PublishRunState places hunk symbols only
        // while this list is empty.
        m_hunkSymbolSegments = segments;
        ++m_generation;
        Logger::Log(LogLevel::Info, "Debugger: hunk symbols placed at ${:08X}", segments.front().start);
        return;
    }
}

// Function symbols are required; lines, inline scopes and frames are each optional. A table that
// fails to load leaves its member as it was, which is null because the callers run ClearDebugInfo
// first.
bool CompiledProgram::InstallTables(const std::string& elf, const std::vector<uint8_t>& elfBytes)
{
    auto symbols = std::make_unique<DebugSymbols>();
    if (!symbols->LoadFromElf(std::span<const uint8_t>(elfBytes))) {
        Logger::Log(LogLevel::Warning, "Debugger: found sibling .elf but could not parse its symbol table: {}", elf);
        // Without symbols the map has no use. Clearing it makes RelocateHunkMap refuse and the
        // published state report no section map.
        m_hunkMap.Clear();
        return false;
    }
    Logger::Log(LogLevel::Info, "Debugger: loaded {} debug function symbols from sibling ELF: {}",
                symbols->symbols().size(), elf);
    m_symbols = std::move(symbols);
    m_elfPath = elf;
    if (auto lines = std::make_unique<DebugLines>(); lines->LoadFromElf(std::span<const uint8_t>(elfBytes))) {
        Logger::Log(LogLevel::Info, "Debugger: loaded {} source line rows from {}", lines->rows().size(), elf);
        m_lines = std::move(lines);
    }
    if (auto inlines = std::make_unique<DebugInline>(); inlines->LoadFromElf(std::span<const uint8_t>(elfBytes))) {
        Logger::Log(LogLevel::Info, "Debugger: loaded {} inline scopes from {}", inlines->ScopeCount(), elf);
        m_inlines = std::move(inlines);
    }
    if (auto frames = std::make_unique<DebugFrame>(); frames->LoadFromElf(std::span<const uint8_t>(elfBytes))) {
        Logger::Log(LogLevel::Info, "Debugger: loaded {} call-frame descriptions from {}", frames->fdes().size(), elf);
        m_frames = std::move(frames);
    }
    return true;
}

// Starts a new wait and clears the last reason, so that this run can log its own. The run id is
// only stored here, to be sent out with each published state.
void CompiledProgram::BeginWaitForLoad(uint64_t runId)
{
    // A run request boots its own program: one opened before it is no longer awaited.
    m_pending.reset();
    m_waitingForLoad = true;
    m_located = false;
    m_locateError.clear();
    m_runId = runId;
}

// The four tables are chosen as one set, never mixed, and the symbols decide. If neither side has
// symbols the own set is returned, which may still hold a line table, as after AttachSymbols on an
// ELF with lines only.
ActiveDebugInfo CompiledProgram::Resolve(const ActiveDebugInfo& fallback) const
{
    const ActiveDebugInfo own{m_symbols.get(), m_lines.get(), m_inlines.get(), m_frames.get()};
    if (own.symbols != nullptr) return own;
    if (fallback.symbols != nullptr) return fallback;
    return own;
}

bool CompiledProgram::RelocateHunkMap(std::string& error)
{
    if (m_hunkMap.sections.empty()) {
        error = "no section map has been built";
        return false;
    }
    const AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr) {
        error = "no emulator";
        return false;
    }
    // At the end of a frame the program is often not the running task (it waits, or a shell runs):
    // the commands that the shells on exec's lists run are tried as well. Whichever other process
    // happens to run says nothing about the program, so the refusal names the program's own shape.
    std::vector<std::vector<AmigaSegment>> candidates = ShellCommandSegments(emulator);
    // The running process is always the first entry, even when its list is empty; the choice of
    // message below relies on that.
    candidates.insert(candidates.begin(), RunningSegments(emulator));
    for (const std::vector<AmigaSegment>& segments : candidates) {
        std::string mismatch;
        if (!segments.empty() && RelocateOnto(segments, mismatch)) {
            error.clear();
            return true;
        }
    }
    // A single empty entry means that neither a process nor a shell command was found. Otherwise
    // something was running but did not match, and a map of three sections ends the message with
    // "3 sections".
    error = candidates.front().empty() && candidates.size() == 1
                ? "no AmigaDOS process seglist found (is the program running?)"
                : "no running process or shell command has a seglist that matches the program's " +
                      std::to_string(m_hunkMap.sections.size()) + " sections";
    return false;
}

bool CompiledProgram::RelocateOnto(const std::vector<AmigaSegment>& segments, std::string& error)
{
    // Relocate changes the map only when it succeeds.
    if (!m_hunkMap.Relocate(segments, error)) return false;
    ++m_generation;
    m_waitingForLoad = false;
    m_located = true;
    m_locateError.clear();
    return true;
}

// The counterpart of RelocateHunkMap for a program that was opened while another was placed.
// Nothing in force is touched until a seglist matches the pending map.
void CompiledProgram::LocatePending()
{
    const AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr || m_pending == nullptr) return;
    std::vector<std::vector<AmigaSegment>> candidates = ShellCommandSegments(emulator);
    candidates.insert(candidates.begin(), RunningSegments(emulator));
    std::string firstMismatch;
    for (const std::vector<AmigaSegment>& segments : candidates) {
        if (segments.empty()) continue;
        // Each try relocates a copy, so m_pending stays unplaced and complete for the next
        // candidate or the next call.
        ElfHunkMap map = m_pending->map;
        std::string mismatch;
        if (!map.Relocate(segments, mismatch)) {
            if (firstMismatch.empty()) firstMismatch = mismatch;
            continue;
        }
        // The machine runs it: its tables take over, placed where it runs.
        std::unique_ptr<PendingProgram> pending = std::move(m_pending);
        // The pending program has been moved into a local by now, so it is no longer awaited, yet
        // its ELF bytes and name last until the function returns.
        ClearDebugInfo();
        m_hunkMap = std::move(map);
        if (!InstallTables(pending->elf, pending->elfBytes)) return;
        ++m_generation;
        m_waitingForLoad = false;
        m_located = true;
        m_locateError.clear();
        Logger::Log(LogLevel::Info, "Vislanto run: {} located; its debug information is in force", pending->name);
        return;
    }
    const std::string error = firstMismatch.empty() ? std::string("no AmigaDOS process seglist found")
                                                    : "the program running does not match it: " + firstMismatch;
    // Only the first reason is kept and logged. Later tries that fail stay silent, or the log
    // would gain a line every tenth call.
    if (m_pending->locateError.empty()) {
        m_pending->locateError = error;
        Logger::Log(LogLevel::Info, "Vislanto run: {} not located yet - {}", m_pending->name, error);
    }
}

// Does the periodic search as well as the publishing, so the search goes on even when no publish
// callback is set.
void CompiledProgram::PublishRunState()
{
    // The count rises before the test, so calls 10, 20, 30 and so on do the search and the nine
    // between them only publish.
    const bool locateNow = ++m_publishCount % kLocateEvery == 0;
    // The pending program goes first: when it takes over it clears m_waitingForLoad, and the
    // relocation below is skipped in the same call.
    if (locateNow && m_pending != nullptr) LocatePending();
    // Hunk symbols are placed only while there are no ELF symbols, and only until one placement
    // has worked.
    if (locateNow && !m_hunkSymbolMap.Empty() && m_hunkSymbolSegments.empty() && m_symbols == nullptr)
        PlaceHunkSymbols();
    // RelocateHunkMap has to stay the left operand of the test below. With m_locateError tested
    // first, one failed try would stop all later ones, and a program that loads slowly would never
    // be found.
    if (m_waitingForLoad && locateNow) {
        std::string error;
        // Said once a wait, as a debug line, not news: until the shell has loaded the program it is
        // not there to be found, and a run that then works has nothing to report. The reason stays the
        // same while other programs come and go.
        if (!RelocateHunkMap(error) && m_locateError.empty()) {
            m_locateError = error;
            Logger::Log(LogLevel::Debug, "Vislanto run: program not located yet - {}", error);
        }
    }
    if (!m_publish) return;
    ProgramRunState state;
    // The map can exist well before the program is found, so `sectionMap` may be true while
    // `programLoaded` is false and `segments` is 0.
    state.sectionMap = !m_hunkMap.sections.empty();
    state.programLoaded = m_located;
    state.segments = m_located ? uint32_t(m_hunkMap.sections.size()) : 0;
    // Either callback may be unset, which reads as false.
    state.paused = m_machine.isPaused && m_machine.isPaused();
    state.running = m_machine.isRunning && m_machine.isRunning();
    state.runId = m_runId;
    state.droppedBreakpoints = m_droppedBreakpoints;
    m_publish(state);
}

// Tells which of the runtime addresses hold another instruction in the new build. Both builds are
// read at the same link address, so code that merely moved counts as changed when other bytes now
// stand there. An empty result can also mean that no comparison was possible: no relocated map, no
// ELF on one side, or a file that could not be read.
std::vector<uint32_t> CompiledProgram::ChangedInstructions(const std::vector<uint32_t>& addresses,
                                                           const std::string& newExecutable) const
{
    std::vector<uint32_t> changed;
    const std::optional<std::string> newElf = DebugSymbols::FindSiblingElf(newExecutable);
    if (!m_hunkMap.relocated || m_elfPath.empty() || !newElf) return changed;
    std::vector<uint8_t> oldBytes, newBytes;
    std::vector<ElfSectionBytes> oldSections, newSections;
    std::string error;
    if (!ReadCapped(m_elfPath, kMaxElfBytes, oldBytes, error) || !ReadCapped(*newElf, kMaxElfBytes, newBytes, error) ||
        !ReadElfSectionBytes(oldBytes, oldSections, error) || !ReadElfSectionBytes(newBytes, newSections, error))
        return changed;
    // The instruction bytes at a link address, cut at the end of its section; empty outside code.
    const auto code = [](const std::vector<ElfSectionBytes>& sections, uint32_t link) {
        for (const ElfSectionBytes& section : sections) {
            // The test against the section's start comes before the subtraction, which is unsigned
            // and would wrap to a huge offset for a lower address.
            if (!section.executable || section.bss || link < section.address || link - section.address >= section.size)
                continue;
            const uint32_t from = link - section.address;
            // For a section at $1000 of size $20, link address $1018 gives from = $18 and leaves 8
            // bytes, so 8 are compared instead of 10.
            const uint32_t length = std::min(kInstructionBytes, section.size - from);
            return std::vector<uint8_t>(section.bytes.begin() + from, section.bytes.begin() + from + length);
        }
        return std::vector<uint8_t>();
    };
    for (uint32_t address : addresses) {
        // An address outside the mapped sections has no link address and is passed over.
        const std::optional<uint32_t> link = m_hunkMap.ToLink(address);
        if (!link) continue;
        const std::vector<uint8_t> before = code(oldSections, *link);
        // No bytes means the address was not in the old build's code, so there is no instruction
        // to compare.
        if (before.empty()) continue;
        // If the new build has no code at that address the right-hand list is shorter or empty, so
        // the two differ and the address is reported.
        if (code(newSections, *link) != before) changed.push_back(address);
    }
    return changed;
}

// Takes the tables of any ELF without pairing it with an executable. The steps that can fail come
// before the first member is changed, so on false the earlier tables and map are still in force.
// True does not mean that a section was placed: `results` says that for each one.
bool CompiledProgram::AttachSymbols(const std::string& elfPath, const std::map<std::string, uint32_t>& given,
                                    const std::vector<MemorySpan>& spans, std::vector<AttachedSection>& results,
                                    std::string& error)
{
    results.clear();
    std::vector<uint8_t> bytes;
    std::string why;
    // An empty file counts as unreadable too; the reader gives no reason then, so the message ends
    // at the path.
    if (!ReadCapped(elfPath, kMaxElfBytes, bytes, why) || bytes.empty()) {
        error = "cannot read " + elfPath + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    std::vector<ElfSectionBytes> sections;
    if (!ReadElfSectionBytes(bytes, sections, error)) return false;
    auto symbols = std::make_unique<DebugSymbols>();
    auto lines = std::make_unique<DebugLines>();
    const bool haveSymbols = symbols->LoadFromElf(std::span<const uint8_t>(bytes));
    const bool haveLines = lines->LoadFromElf(std::span<const uint8_t>(bytes));
    if (!haveSymbols && !haveLines) {
        error = "no function symbols and no line table in " + elfPath;
        return false;
    }
    // One of the two may be missing, and its member becomes null so that no table of the previous
    // ELF stays beside the new ones.
    m_symbols = haveSymbols ? std::move(symbols) : nullptr;
    m_lines = haveLines ? std::move(lines) : nullptr;
    m_inlines.reset();
    m_frames.reset();
    if (auto inlines = std::make_unique<DebugInline>(); inlines->LoadFromElf(std::span<const uint8_t>(bytes)))
        m_inlines = std::move(inlines);
    if (auto frames = std::make_unique<DebugFrame>(); frames->LoadFromElf(std::span<const uint8_t>(bytes)))
        m_frames = std::move(frames);
    m_elfPath = elfPath;
    // Ends the wait for a load, as a later relocation onto a seglist would move the sections away
    // from the addresses set here.
    m_waitingForLoad = false;

    std::vector<MappedSection> mapped;
    for (const ElfSectionBytes& section : sections) {
        MappedSection entry;
        entry.name = section.name;
        entry.linkAddress = section.address;
        entry.size = section.size;
        entry.chip = section.name.find("MEMF_CHIP") != std::string::npos;
        entry.bss = section.bss;
        mapped.push_back(std::move(entry));
    }
    // The sections must be set before any is placed. They keep the order of `sections`, so index i
    // means the same section in both, which Place depends on below.
    m_hunkMap.SetSections(std::move(mapped));

    // Short names a caller may use in `given`. Only the first section of each kind gets one: with
    // .text, .text.hot, .data and .bss the aliases are "text", none, "data" and "bss", and
    // .text.hot can be given only by its full name.
    std::vector<std::string> aliases(sections.size());
    bool text = false, data = false, bss = false;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].executable && !text) {
            aliases[i] = "text";
            text = true;
        } else if (sections[i].bss && !sections[i].executable && !bss) {
            aliases[i] = "bss";
            bss = true;
        } else if (!sections[i].executable && !sections[i].bss && !data) {
            aliases[i] = "data";
            data = true;
        }
    }
    size_t placed = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const ElfSectionBytes& section = sections[i];
        AttachedSection result{section.name, section.address, section.size, false, 0, {}};
        auto at = given.find(section.name);
        // The full name wins; the alias is looked up only when that is absent.
        if (at == given.end() && !aliases[i].empty()) at = given.find(aliases[i]);
        if (at != given.end()) {
            result.placed = true;
            result.runtimeAddress = at->second;
            result.how = "given";
        } else if (section.bss) {
            result.how = "not placed: a bss section has no bytes to find - pass its address";
        } else {
            // Only an image found in exactly one place is accepted. With several matches, a guess
            // could put the symbols on the wrong copy, so the section stays unplaced and the
            // caller is asked for its address.
            const std::vector<uint32_t> found = FindSectionImage(section, spans, kProbeBytes, kMostCandidates);
            if (found.size() == 1) {
                result.placed = true;
                result.runtimeAddress = found.front();
                result.how = "found";
            } else if (found.empty()) {
                result.how = "not placed: its bytes are not in memory (not loaded yet, or packed)";
            } else {
                result.how =
                    "not placed: its bytes are in " + std::to_string(found.size()) + " places - pass its address";
            }
        }
        // A section that was not placed keeps its entry in the map and in `results`, with the
        // reason in `how`.
        if (result.placed) {
            m_hunkMap.Place(i, result.runtimeAddress);
            ++placed;
        }
        results.push_back(std::move(result));
    }
    // Raised once, after the tables and all placements are set, so the new number stands for the
    // finished state.
    ++m_generation;
    Logger::Log(LogLevel::Info, "Debugger: attached {} ({} symbols) to {} of {} sections", elfPath,
                m_symbols ? m_symbols->symbols().size() : 0, placed, sections.size());
    return true;
}

}  // namespace vsl::core
