#pragma once
// The compile-and-run target: the program a build script or an editor sends through the local API,
// booted from a generated disk, with the debug information of the ELF file its link wrote beside it
// (symbols, line table, inline scopes, call frames, the map of its sections onto the hunks). Once
// AmigaDOS has loaded it, the map is relocated onto the running segments, so link-time addresses
// translate to runtime ones; the run state goes to the API once a frame. Symbols can also be attached
// to code already in memory, from an ELF alone.
//
// The application owns one for the life of the process. UI thread only; the run state leaves it
// only through the publish callback.
//
//   idle --BeginWaitForLoad--> waiting --located by PublishRunState--> located --BeginWaitForLoad--> waiting
//   AttachSymbols ends the waiting without locating.

#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"
#include "core/debug/ElfImage.h"
#include "core/debug/ElfSectionBytes.h"
#include "core/debug/FunctionSymbolTable.h"
#include "core/debug/HunkSymbolMap.h"
#include "emulator/ProgramCpuCheck.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

// The debug tables in force; not owned, any may be null.
struct ActiveDebugInfo {
    const DebugSymbols* symbols = nullptr;
    const DebugLines* lines = nullptr;
    const DebugInline* inlines = nullptr;
    const DebugFrame* frames = nullptr;
};

// What the local API's status reports of the run.
struct ProgramRunState {
    bool sectionMap = false;
    bool programLoaded = false;
    uint32_t segments = 0;
    bool paused = false;
    bool running = false;
    uint64_t runId = 0;
    std::vector<uint32_t> droppedBreakpoints;
};

// The emulator window's side of a run; every member may be empty.
struct ProgramMachine {
    std::function<AmigaEmulator*()> emulator;
    std::function<bool()> isPaused;
    std::function<bool()> isRunning;
    // Pauses a running machine (nothing when it is paused already).
    std::function<void()> pause;
    // Boots the hunk file's bytes from a generated bootable disk; false with the reason.
    std::function<bool(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error)> runExecutable;
};

class CompiledProgram {
public:
    // Caps of what a run request or an attach may make the program read.
    static constexpr uint64_t kMaxExecutableBytes = 16ull << 20;
    static constexpr uint64_t kMaxElfBytes = ElfImage::kMaxFileBytes;

    struct AttachedSection {
        std::string name;
        uint32_t linkAddress = 0;
        uint32_t size = 0;
        bool placed = false;
        uint32_t runtimeAddress = 0;
        std::string how;  // "given", "found", or why it was not placed
    };

    void Init(ProgramMachine machine, std::function<void(const ProgramRunState&)> publish);

    // Whether the file can be run and debugged as a compiled program: a regular file of at most
    // 16 MiB that begins with HUNK_HEADER and, when an ELF lies beside it, whose ELF pairs with its
    // hunks. Nothing changes; false with a sentence for the user.
    static bool CheckRunTarget(const std::string& path, std::string& error);
    // The same on a machine preset with its processor: a program built for a processor the machine
    // lacks (its ELF's flags, else its hunks' code say which) is refused with both named.
    struct RunMachine {
        AmigaModel model = AmigaModel::A500;
        ProgramCpu cpu = ProgramCpu::M68000;
    };
    static bool CheckRunTarget(const std::string& path, const RunMachine& machine, std::string& error);
    bool RunViaBootableAdf(const std::string& path, std::string& error);
    // Replaces the tables and the map with those of the sibling ELF; the outcome goes to the log.
    void LoadDebugInfo(const std::string& executablePath);
    struct NamedExecutable {
        std::string name;  // for the log: the host file or the path on the disk
        std::vector<uint8_t> bytes;
    };
    // A file the user opened (a hunk file, or a disk image holding programs): the ELF beside it,
    // when it pairs with one of the programs, replaces the tables and the map, and the program is
    // awaited in the machine as a run request's is. While a program already placed runs, its tables
    // stay in force until the machine runs the new one (it is located as the first would be): what
    // keeps it from being placed is said once. False, leaving everything as it was, when there is no
    // such ELF or it pairs with none of them; the outcome goes to the log.
    bool LoadSiblingDebugInfo(const std::string& openedPath, const std::vector<NamedExecutable>& programs);
    // Without an ELF: the symbols of a hunk file's HUNK_SYMBOL blocks in all its hunks, placed once a
    // shell runs a program whose segments have the file's hunk sizes. False, changing nothing, for a
    // file without such symbols.
    bool LoadHunkSymbols(const NamedExecutable& program);
    // The hunk symbols as offsets from the first segment's start (those of the other hunks too, see
    // HunkSymbolMap::Place), and the segments they were placed on; empty until placed.
    const std::vector<SegmentSymbol>& HunkSymbols() const { return m_hunkSymbols; }
    const std::vector<AmigaSegment>& HunkSymbolSegments() const { return m_hunkSymbolSegments; }
    // The segments of the program the running process runs, walked afresh; empty without a machine.
    std::vector<AmigaSegment> RunningProgramSegments() const;
    void ClearDebugInfo();
    void BeginWaitForLoad(uint64_t runId);
    ActiveDebugInfo Resolve(const ActiveDebugInfo& fallback) const;
    // Once a frame: retries locating on every tenth call while waiting, then publishes.
    void PublishRunState();
    // Places the map on the running program (the running process's seglist, or a command a shell
    // runs) and counts it located; false with the reason, the map as it was.
    bool RelocateHunkMap(std::string& error);
    // The same onto one seglist, the program's own (as the stop on its entry saw it).
    bool RelocateOnto(const std::vector<AmigaSegment>& segments, std::string& error);
    bool AttachSymbols(const std::string& elfPath, const std::map<std::string, uint32_t>& given,
                       const std::vector<MemorySpan>& spans, std::vector<AttachedSection>& results, std::string& error);

    // Of the runtime addresses, those in the relocated code of the program in force where the new
    // build's ELF (beside newExecutable) holds different bytes: breakpoints there would land inside
    // other instructions. Empty without a relocated map or without both ELFs.
    std::vector<uint32_t> ChangedInstructions(const std::vector<uint32_t>& addresses,
                                              const std::string& newExecutable) const;
    void SetDroppedBreakpoints(std::vector<uint32_t> addresses) { m_droppedBreakpoints = std::move(addresses); }

    const ElfHunkMap& HunkMap() const { return m_hunkMap; }
    const DebugSymbols* Symbols() const { return m_symbols.get(); }
    const DebugLines* Lines() const { return m_lines.get(); }
    // The ELF the tables came from; empty when none is loaded.
    const std::string& ElfPath() const { return m_elfPath; }
    bool WaitingForLoad() const { return m_waitingForLoad; }
    // A program opened while another was placed, awaited before its tables replace the ones in force.
    bool HasPendingProgram() const { return m_pending != nullptr; }
    bool Located() const { return m_located; }
    AmigaEmulator* Emulator() const { return m_machine.emulator ? m_machine.emulator() : nullptr; }
    const ProgramMachine& Machine() const { return m_machine; }
    // Changes whenever the tables or the placement of the map change.
    uint64_t Generation() const { return m_generation; }

private:
    static bool CheckRunTarget(const std::string& path, const RunMachine* machine, std::string& error);
    struct PendingProgram {
        std::string name;
        std::string elf;
        std::vector<uint8_t> elfBytes;
        ElfHunkMap map;
        std::string locateError;  // said once while it is awaited
    };
    bool InstallTables(const std::string& elf, const std::vector<uint8_t>& elfBytes);
    // Once the machine runs the pending program, its tables and map take the place of those in force.
    void LocatePending();
    void PlaceHunkSymbols();

    ProgramMachine m_machine;
    std::function<void(const ProgramRunState&)> m_publish;
    std::unique_ptr<DebugSymbols> m_symbols;
    std::unique_ptr<DebugLines> m_lines;
    std::unique_ptr<DebugInline> m_inlines;
    std::unique_ptr<DebugFrame> m_frames;
    ElfHunkMap m_hunkMap;
    std::string m_elfPath;
    bool m_waitingForLoad = false;
    bool m_located = false;
    std::string m_locateError;
    uint64_t m_runId = 0;
    int m_publishCount = 0;
    std::vector<uint32_t> m_droppedBreakpoints;
    uint64_t m_generation = 1;
    HunkSymbolMap m_hunkSymbolMap;
    std::vector<SegmentSymbol> m_hunkSymbols;
    std::vector<AmigaSegment> m_hunkSymbolSegments;
    std::unique_ptr<PendingProgram> m_pending;
};

}  // namespace vsl::core
