#pragma once
// Where the running AmigaDOS program was loaded: the segment list of the program that runs now,
// found by walking ExecBase, ThisTask and the process's CLI (or its own seglist array) in guest
// memory, and the shells on exec's task lists when the running task runs no program. Reads only
// through the caller's two readers, so every face can use its own memory access.
//
// Where AROS keeps them: a process (struct Process) holds a BPTR to its seglist array in pr_SegList
// (offset 128); the array's fourth element is the process's own code. A command a shell runs gets
// no process of its own: it runs in the shell's, and its seglist is the shell CLI's cli_Module
// (offset 60 of the CommandLineInterface that pr_CLI, offset 172, points to). All of these live in
// guest RAM and only the guest's own code writes them, on the emulated CPU: dos.library fills the
// array when it creates the process, the shell writes cli_Module after LoadSeg and clears it when the
// command returns. Nothing in the emulator writes them, which is why stop-on-entry can wait for the
// program with a CPU write watch on cli_Module.
//
// Stateless; every call walks the guest structures afresh and never writes them. A walk that cannot
// read what it needs answers an empty list.

#include "core/debug/AmigaSegment.h"
#include "core/debug/ExecReaders.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vsl::core {

class SegListResolver {
public:
    // A reader clears ok when the read fails (it may also set it when the read works).
    using LongReader = std::function<uint32_t(uint32_t address, bool& ok)>;
    using ByteReader = std::function<uint8_t(uint32_t address, bool& ok)>;

    // Offsets of the exec and dos fields the walk reads.
    static constexpr uint32_t kThisTask = 276, kNodeType = 8, kProcessCli = 172, kCliModule = 60, kProcessSegList = 128,
                              kSegListProgram = 12;
    static constexpr uint8_t kNtProcess = 13;
    static constexpr int kMaxSegments = 256;

    // The segments in seglist order: the first one is the program's first hunk and its entry. The
    // program is the command the running process's CLI runs; else, when the running task runs none
    // (a device's task or a handler runs at the end of most frames while the program waits), the
    // first command a shell on exec's lists runs; else the running process's own seglist.
    static std::vector<AmigaSegment> ResolveActiveProcess(const LongReader& readLong, const ByteReader& readByte);
    // The start of the first segment.
    static std::optional<uint32_t> ProgramBase(const LongReader& readLong, const ByteReader& readByte);
    // The first segment, in list order, whose data holds the address.
    static std::optional<AmigaSegment> FindSegmentContaining(uint32_t address, const LongReader& readLong,
                                                             const ByteReader& readByte);
    // The shells on exec's task lists: each process with a CLI, and the command its CLI runs
    // (cli_Module, a BPTR; 0 while it runs none), in list order.
    struct ShellCli {
        uint32_t cli = 0;  // BPTR
        uint32_t module = 0;
    };
    static std::vector<ShellCli> ListShellClis(const exec::Readers& readers);
    // The segments of the seglist whose first link longword is at `link` (a byte address).
    static std::vector<AmigaSegment> WalkSegList(uint32_t link, const LongReader& readLong);
};

}  // namespace vsl::core
