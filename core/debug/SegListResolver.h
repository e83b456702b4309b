#pragma once
// Where the running AmigaDOS program was loaded: the segment list of the process that runs now,
// found by walking ExecBase, ThisTask and the process's CLI (or its own seglist array) in guest
// memory. Reads only through the caller's two readers, so every face can use its own memory access.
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

    // The segments in seglist order: the first one is the program's first hunk and its entry.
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
