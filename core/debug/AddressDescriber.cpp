#include "core/debug/AddressDescriber.h"

#include "core/debug/SegListResolver.h"

#include <fmt/format.h>

#include <array>

namespace vsl::core {

namespace {

struct ExecListRow {
    uint32_t offset;
    const char* name;
};

constexpr std::array<ExecListRow, 9> kExecLists = {{{322, "MemList"},
                                                    {336, "ResourceList"},
                                                    {350, "DeviceList"},
                                                    {364, "IntrList"},
                                                    {378, "LibList"},
                                                    {392, "PortList"},
                                                    {406, "TaskReady"},
                                                    {420, "TaskWait"},
                                                    {532, "SemaphoreList"}}};

struct ExecFieldRow {
    uint32_t offset, size;
    const char* name;
};

constexpr std::array<ExecFieldRow, 26> kExecFields = {{{20, 2, "LibNode.lib_Version"},
                                                       {22, 2, "LibNode.lib_Revision"},
                                                       {24, 4, "LibNode.lib_IdString"},
                                                       {32, 2, "LibNode.lib_OpenCnt"},
                                                       {34, 2, "SoftVer"},
                                                       {36, 2, "LowMemChkSum"},
                                                       {38, 4, "ChkBase"},
                                                       {42, 4, "ColdCapture"},
                                                       {46, 4, "CoolCapture"},
                                                       {50, 4, "WarmCapture"},
                                                       {54, 4, "SysStkUpper"},
                                                       {58, 4, "SysStkLower"},
                                                       {62, 4, "MaxLocMem"},
                                                       {66, 4, "DebugEntry"},
                                                       {70, 4, "DebugData"},
                                                       {74, 4, "AlertData"},
                                                       {78, 4, "MaxExtMem"},
                                                       {82, 2, "ChkSum"},
                                                       {84, 192, "IntVects[16]"},
                                                       {276, 4, "ThisTask"},
                                                       {292, 2, "SysFlags"},
                                                       {296, 2, "AttnFlags"},
                                                       {300, 4, "ResModules"},
                                                       {546, 4, "KickMemPtr"},
                                                       {550, 4, "KickTagPtr"},
                                                       {554, 4, "KickCheckSum"}}};

constexpr std::array<const char*, 16> kCiaRegs = {"PRA",  "PRB",  "DDRA",   "DDRB",   "TALO",  "TAHI",
                                                  "TBLO", "TBHI", "TODLOW", "TODMID", "TODHI", "(unused)",
                                                  "SDR",  "ICR",  "CRA",    "CRB"};

struct NodeListRow {
    uint32_t offset;
    const char* kind;
    bool jumpTable;
};

constexpr std::array<NodeListRow, 3> kNodeLists = {
    {{exec::kLibList, "library", true}, {exec::kDeviceList, "device", true}, {exec::kResourceList, "resource", false}}};

bool Holds(uint32_t base, uint32_t size, uint32_t address)
{
    return address >= base && address - base < size;
}

void Add(AddressDescription& description, std::string kind, std::string name, std::string detail, uint32_t base,
         uint32_t size)
{
    AddressLayer layer{std::move(kind), std::move(name), std::move(detail), base, size, 0};
    if ((base != 0 || size != 0) && description.address >= base) layer.offset = description.address - base;
    description.layers.push_back(std::move(layer));
}

void DescribeProgram(AddressDescription& description, uint32_t address, const AddressDescriber::Context& context)
{
    const exec::Readers& readers = context.readers;
    const auto readLong = [&readers](uint32_t at, bool& ok) { return readers.readLong(at, ok); };
    const auto readByte = [&readers](uint32_t at, bool& ok) { return readers.readByte(at, ok); };
    const std::vector<AmigaSegment> segments = SegListResolver::ResolveActiveProcess(readLong, readByte);
    for (size_t i = 0; i < segments.size(); ++i) {
        const AmigaSegment& segment = segments[i];
        if (!Holds(segment.start, segment.size, address)) continue;
        Add(description, "segment", fmt::format("segment {}", i), fmt::format("hunk {} of the running program", i),
            segment.start, segment.size);
        std::string name;
        uint32_t start = 0, size = 0;
        const uint32_t link = address - segment.start;
        if (i == 0 && context.symbolAt && context.symbolAt(link, name, start, size))
            Add(description, "function", name, fmt::format("link address ${:08X}", link), segment.start + start, size);
        return;
    }
}

void DescribeExecBase(AddressDescription& description, uint32_t address, uint32_t execBase)
{
    if (address < execBase || address - execBase > 1023) return;
    const uint32_t d = address - execBase;
    for (const ExecListRow& row : kExecLists) {
        if (d >= row.offset && d <= row.offset + 13) {
            Add(description, "execBase", fmt::format("ExecBase.{}", row.name),
                fmt::format("struct List at ExecBase+{}", row.offset), execBase + row.offset, 14);
            return;
        }
    }
    for (const ExecFieldRow& row : kExecFields) {
        if (d >= row.offset && d < row.offset + row.size) {
            Add(description, "execBase", fmt::format("ExecBase.{}", row.name), fmt::format("ExecBase+{}", row.offset),
                execBase + row.offset, row.size);
            return;
        }
    }
    Add(description, "execBase", "ExecBase", fmt::format("unnamed field at ExecBase+{}", d), execBase, 1024);
}

void DescribeNodes(AddressDescription& description, uint32_t address, const exec::Readers& readers, uint32_t execBase)
{
    for (const NodeListRow& row : kNodeLists) {
        for (const exec::LibraryNode& node : exec::ListLibraryNodes(readers, execBase + row.offset)) {
            if (address == node.address) {
                Add(description, "execNode", node.name,
                    fmt::format("base of the {} node (v{}.{}, {} opens)", row.kind, node.version, node.revision,
                                node.openCount),
                    node.address, 0);
                return;
            }
            const uint32_t distance = node.address - address;
            if (row.jumpTable && address < node.address && distance <= exec::JumpTableBytes(node) &&
                distance % 6 == 0) {
                Add(description, "libraryVector", fmt::format("{} LVO -{}", node.name, distance),
                    fmt::format("jump-table entry {} of {}", distance / 6, node.name), address, 6);
                return;
            }
        }
    }
    for (const exec::PortNode& port : exec::ListPorts(readers, execBase)) {
        if (port.address != address) continue;
        Add(description, "execNode", port.name,
            fmt::format("base of a public message port ({} queued)", port.queuedMessages), port.address, 0);
        return;
    }
}

void DescribeMemory(AddressDescription& description, uint32_t address, const exec::Readers& readers, uint32_t execBase)
{
    for (const exec::MemHeaderNode& header : exec::ListMemHeaders(readers, execBase)) {
        if (address < header.lower || address >= header.upper) continue;
        const char* type = (header.attributes & 2) ? "CHIP" : (header.attributes & 4) ? "FAST" : "MEM";
        Add(description, "memoryHeader", header.name.empty() ? std::string(type) : header.name,
            fmt::format("{} pool ${:08X}-${:08X}, {} bytes free", type, header.lower, header.upper, header.free),
            header.lower, header.upper - header.lower);
        for (const exec::FreeChunk& chunk : exec::ListFreeChunks(readers, header)) {
            if (!Holds(chunk.address, chunk.size, address)) continue;
            Add(description, "allocation", "free",
                fmt::format("inside a {}-byte free chunk \xE2\x80\x94 not owned by anything", chunk.size),
                chunk.address, chunk.size);
            return;
        }
        Add(description, "allocation", "allocated",
            "outside every free chunk of this pool, so it belongs to some allocation", 0, 0);
        return;
    }
}

void DescribeTaskStack(AddressDescription& description, uint32_t address, const exec::Readers& readers,
                       uint32_t execBase)
{
    for (const exec::TaskNode& task : exec::ListTasks(readers, execBase)) {
        if (task.spLower == 0 || task.spLower >= task.spUpper) continue;
        if (address < task.spLower || address >= task.spUpper) continue;
        const std::string name = task.name.empty() ? fmt::format("task ${:08X}", task.address) : task.name;
        Add(description, "taskStack", name,
            fmt::format("stack of {} ({}{})", task.name.empty() ? std::string("an unnamed task") : task.name,
                        exec::TaskStateName(task.state), task.running ? ", current task" : ""),
            task.spLower, task.spUpper - task.spLower);
        return;
    }
}

}  // namespace

bool AddressDescriber::DescribeCia(uint32_t address, char& cia, std::string& name, uint32_t& reg)
{
    if (address > 0xBFE000 && (address & 0xFF) == 0x01 && address - 0xBFE001 <= 0xFFF) {
        cia = 'A';
        reg = (address - 0xBFE001) / 256;
        name = kCiaRegs[reg];
        return true;
    }
    if (address >= 0xBFD000 && address < 0xBFE000 && (address & 0xFF) == 0x00) {
        cia = 'B';
        reg = address / 256 - 0xBFD0;
        name = kCiaRegs[reg];
        return true;
    }
    return false;
}

AddressDescription AddressDescriber::Describe(uint32_t address, const Context& context)
{
    AddressDescription description;
    description.address = address;
    for (const AddressRegion& region : context.regions) {
        if (!Holds(region.base, region.size, address)) continue;
        Add(description, "region", region.name, region.writable ? "writable" : "read-only", region.base, region.size);
        description.mapped = true;
        break;
    }
    if (address - 0xDFF000u <= 0x1FF) {
        const uint32_t offset = (address - 0xDFF000u) & ~1u;
        std::string name = context.customRegisterName ? context.customRegisterName(offset) : std::string();
        if (name.empty()) name = fmt::format("$DFF{:03X}", offset);
        Add(description, "customRegister", name,
            context.customRegisterDescription ? context.customRegisterDescription(offset) : std::string(),
            0xDFF000u + offset, 2);
        description.mapped = true;
    } else {
        char cia = 0;
        std::string name;
        uint32_t reg = 0;
        if (DescribeCia(address, cia, name, reg)) {
            Add(description, "cia", fmt::format("CIA-{} {}", cia, name), fmt::format("register {} of CIA-{}", reg, cia),
                address, 1);
            description.mapped = true;
        }
        const uint32_t offset = address - context.vectorBase;
        if (offset <= 0x3FF)
            Add(description, "vector", exec::VectorName(int32_t(offset / 4)),
                fmt::format("68k exception vector {} (byte {} of the longword)", offset / 4, offset % 4), address & ~3u,
                4);
    }
    const exec::Readers& readers = context.readers;
    if (context.inspectOs && readers.readLong && readers.readByte) {
        DescribeProgram(description, address, context);
        if (const std::optional<uint32_t> execBase = exec::ExecBase(readers)) {
            DescribeExecBase(description, address, *execBase);
            DescribeNodes(description, address, readers, *execBase);
            DescribeMemory(description, address, readers, *execBase);
            DescribeTaskStack(description, address, readers, *execBase);
        }
    }
    if (context.labelAt) {
        const std::string label = context.labelAt(address);
        if (!label.empty()) Add(description, "annotation", label, "label you set earlier", address, 0);
    }
    if (context.commentAt) {
        const std::string comment = context.commentAt(address);
        if (!comment.empty()) Add(description, "annotation", "comment", comment, address, 0);
    }
    return description;
}

}  // namespace vsl::core
