#include "core/debug/SegListResolver.h"

namespace vsl::core {

std::vector<AmigaSegment> SegListResolver::WalkSegList(uint32_t link, const LongReader& readLong)
{
    std::vector<AmigaSegment> segments;
    // A loop in the links is cut by the limit.
    for (int count = 0; count < kMaxSegments && link != 0; ++count) {
        bool ok = true;
        const uint32_t blockSize = readLong(link - 4, ok);
        if (!ok || blockSize < 8) break;
        segments.push_back({link + 4, blockSize - 8});
        const uint32_t next = readLong(link, ok);
        if (!ok) break;
        link = next * 4;
    }
    return segments;
}

std::vector<AmigaSegment> SegListResolver::ResolveActiveProcess(const LongReader& readLong, const ByteReader& readByte)
{
    if (!readLong || !readByte) return {};
    bool ok = true;
    const uint32_t execBase = readLong(4, ok);
    if (!ok || execBase == 0) return {};
    const uint32_t task = readLong(execBase + kThisTask, ok);
    const bool process = ok && task != 0 && readByte(task + kNodeType, ok) == kNtProcess && ok;

    // A command run by a shell: the CLI's module.
    if (process) {
        const uint32_t cli = readLong(task + kProcessCli, ok);
        if (ok && cli * 4 != 0) {
            const uint32_t module = readLong(cli * 4 + kCliModule, ok);
            if (ok && module * 4 != 0) return WalkSegList(module * 4, readLong);
        }
    }
    // The program is seldom the running task when the machine is looked at between frames: a
    // device's task, a handler or nothing runs while it waits. The command a shell on exec's lists
    // runs is then the program.
    exec::Readers readers;
    readers.readLong = readLong;
    readers.readByte = readByte;
    for (const ShellCli& shell : ListShellClis(readers))
        if (shell.module != 0) return WalkSegList(shell.module * 4, readLong);
    // A process started without a shell: its own seglist array, whose fourth element is the program.
    if (!process) return {};
    const uint32_t array = readLong(task + kProcessSegList, ok);
    if (!ok || array * 4 == 0) return {};
    const uint32_t entry = readLong(array * 4 + kSegListProgram, ok);
    if (!ok || entry * 4 == 0) return {};
    return WalkSegList(entry * 4, readLong);
}

std::vector<SegListResolver::ShellCli> SegListResolver::ListShellClis(const exec::Readers& readers)
{
    std::vector<ShellCli> shells;
    const std::optional<uint32_t> execBase = exec::ExecBase(readers);
    if (!execBase || !readers.readLong || !readers.readByte) return shells;
    for (const exec::TaskNode& task : exec::ListTasks(readers, *execBase)) {
        bool ok = true;
        if (readers.readByte(task.address + kNodeType, ok) != kNtProcess || !ok) continue;
        const uint32_t cli = readers.readLong(task.address + kProcessCli, ok);
        if (!ok || cli == 0) continue;
        const uint32_t module = readers.readLong(cli * 4 + kCliModule, ok);
        if (!ok) continue;
        shells.push_back({cli, module});
    }
    return shells;
}

std::optional<uint32_t> SegListResolver::ProgramBase(const LongReader& readLong, const ByteReader& readByte)
{
    const std::vector<AmigaSegment> segments = ResolveActiveProcess(readLong, readByte);
    if (segments.empty()) return std::nullopt;
    return segments.front().start;
}

std::optional<AmigaSegment> SegListResolver::FindSegmentContaining(uint32_t address, const LongReader& readLong,
                                                                   const ByteReader& readByte)
{
    for (const AmigaSegment& segment : ResolveActiveProcess(readLong, readByte)) {
        if (address >= segment.start && address - segment.start < segment.size) return segment;
    }
    return std::nullopt;
}

}  // namespace vsl::core
