#include "core/debug/ExecReaders.h"

#include "core/debug/ArMemoryAccess.h"

#include <array>
#include <utility>

namespace vsl::core::exec {

namespace {

constexpr uint32_t kNodeSucc = 0, kNodePri = 9, kNodeName = 10;

char Printable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E ? char(byte) : '.';
}

std::string NodeName(const Readers& readers, uint32_t node)
{
    return ReadCString(readers, readers.Long(node + kNodeName), kMaxNameLength);
}

int32_t SignedByte(uint8_t value)
{
    return int32_t(int8_t(value));
}

constexpr std::array<std::pair<int32_t, const char*>, 19> kNamedVectors{{
    {2, "Bus Error"},      {3, "Address Error"},  {4, "Illegal Instruct."}, {5, "Zero Divide"},
    {6, "CHK Instruct."},  {7, "TRAPV"},          {8, "Privilege Viol."},   {9, "Trace"},
    {10, "Line-A (1010)"}, {11, "Line-F (1111)"}, {14, "Format Error"},     {24, "Spurious Int"},
    {25, "Level 1 Int"},   {26, "Level 2 Int"},   {27, "Level 3 Int"},      {28, "Level 4 Int"},
    {29, "Level 5 Int"},   {30, "Level 6 Int"},   {31, "Level 7 Int"},
}};

constexpr std::array<const char*, 16> kInterruptNames{"TBE",     "DSKBLK", "SOFTINT", "PORTS", "COPER", "VERTB",
                                                      "BLIT",    "AUD0",   "AUD1",    "AUD2",  "AUD3",  "RBF",
                                                      "DSKSYNC", "EXTER",  "INTEN",   "NMI"};

}  // namespace

uint32_t Readers::Long(uint32_t address) const
{
    if (!readLong) return 0;
    bool ok = false;
    const uint32_t value = readLong(address, ok);
    return ok ? value : 0;
}

uint16_t Readers::Word(uint32_t address) const
{
    return uint16_t(Byte(address) << 8 | Byte(address + 1));
}

uint8_t Readers::Byte(uint32_t address) const
{
    if (!readByte) return 0;
    bool ok = false;
    const uint8_t value = readByte(address, ok);
    return ok ? value : 0;
}

Readers ReadersOver(const ArMemoryAccess& access)
{
    Readers readers;
    const ArMemoryAccess* memory = &access;
    readers.readLong = [memory](uint32_t address, bool& ok) {
        uint8_t bytes[4] = {};
        ok = memory->Read(address, bytes, 4, nullptr) == 4;
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    };
    readers.readByte = [memory](uint32_t address, bool& ok) {
        uint8_t byte = 0;
        ok = memory->Read(address, &byte, 1, nullptr) == 1;
        return byte;
    };
    readers.isValidAddress = [memory](uint32_t address) { return memory->FindRegion(address) != nullptr; };
    return readers;
}

std::optional<uint32_t> ExecBase(const Readers& readers)
{
    if (!readers.readLong) return std::nullopt;
    bool ok = false;
    const uint32_t value = readers.readLong(4, ok);
    if (!ok || value == 0 || (value & 1) != 0) return std::nullopt;
    if (readers.isValidAddress && !readers.isValidAddress(value)) return std::nullopt;
    return value;
}

std::string ReadCString(const Readers& readers, uint32_t address, uint64_t maxLength)
{
    std::string text;
    if (address == 0 || !readers.readByte) return text;
    for (uint64_t i = 0; i < maxLength; ++i) {
        bool ok = false;
        const uint8_t byte = readers.readByte(uint32_t(address + i), ok);
        if (!ok || byte == 0) break;
        text.push_back(Printable(byte));
    }
    return text;
}

std::string ReadBString(const Readers& readers, uint32_t address, uint64_t maxLength)
{
    std::string text;
    if (address == 0 || !readers.readByte) return text;
    bool ok = false;
    const uint8_t length = readers.readByte(address, ok);
    if (!ok) return text;
    const uint64_t count = std::min<uint64_t>(length, maxLength);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t byte = readers.readByte(uint32_t(address + 1 + i), ok);
        if (!ok) break;
        text.push_back(Printable(byte));
    }
    return text;
}

void ForEachNode(const Readers& readers, uint32_t listAddress, int32_t maxNodes,
                 const std::function<void(uint32_t node)>& visit)
{
    if (!readers.readLong || !visit || maxNodes <= 0) return;
    bool ok = false;
    uint32_t node = readers.readLong(listAddress, ok);
    int32_t visited = 0;
    while (ok && node != 0) {
        const uint32_t next = readers.readLong(node + kNodeSucc, ok);
        // The tail marker (a node whose successor is 0) is not a member of the list.
        if (!ok || next == 0) return;
        visit(node);
        if (++visited >= maxNodes) return;
        node = next;
    }
}

std::vector<LibraryNode> ListLibraryNodes(const Readers& readers, uint32_t listAddress)
{
    std::vector<LibraryNode> nodes;
    ForEachNode(readers, listAddress, kMaxNodes, [&](uint32_t node) {
        LibraryNode library;
        library.address = node;
        library.negSize = readers.Word(node + 16);
        library.version = readers.Word(node + 20);
        library.revision = readers.Word(node + 22);
        library.openCount = readers.Word(node + 32);
        library.name = NodeName(readers, node);
        library.idString = ReadCString(readers, readers.Long(node + 24), kMaxNameLength);
        nodes.push_back(std::move(library));
    });
    return nodes;
}

uint32_t JumpTableBytes(const LibraryNode& node)
{
    constexpr uint32_t kStandardVectors = 4 * 6, kLargestTable = 4096 * 6, kUsualBound = 256 * 6;
    return node.negSize >= kStandardVectors && node.negSize <= kLargestTable ? node.negSize : kUsualBound;
}

std::vector<TaskNode> ListTasks(const Readers& readers, uint32_t execBase)
{
    std::vector<TaskNode> tasks;
    const auto add = [&](uint32_t node, bool running) {
        TaskNode task;
        task.address = node;
        task.priority = SignedByte(readers.Byte(node + kNodePri));
        task.state = readers.Byte(node + 15);
        task.sigWait = readers.Long(node + 22);
        task.spLower = readers.Long(node + 58);
        task.spUpper = readers.Long(node + 62);
        task.name = NodeName(readers, node);
        task.running = running;
        tasks.push_back(std::move(task));
    };
    if (readers.readLong) {
        bool ok = false;
        const uint32_t current = readers.readLong(execBase + kThisTask, ok);
        if (ok && current != 0) add(current, true);
    }
    ForEachNode(readers, execBase + kTaskReady, kMaxNodes, [&](uint32_t node) { add(node, false); });
    ForEachNode(readers, execBase + kTaskWait, kMaxNodes, [&](uint32_t node) { add(node, false); });
    return tasks;
}

std::vector<MemHeaderNode> ListMemHeaders(const Readers& readers, uint32_t execBase)
{
    std::vector<MemHeaderNode> headers;
    ForEachNode(readers, execBase + kMemList, kMaxNodes, [&](uint32_t node) {
        MemHeaderNode header;
        header.address = node;
        header.attributes = readers.Word(node + 14);
        header.first = readers.Long(node + 16);
        header.lower = readers.Long(node + 20);
        header.upper = readers.Long(node + 24);
        header.free = readers.Long(node + 28);
        header.name = NodeName(readers, node);
        headers.push_back(std::move(header));
    });
    return headers;
}

std::vector<FreeChunk> ListFreeChunks(const Readers& readers, const MemHeaderNode& header)
{
    std::vector<FreeChunk> chunks;
    uint32_t chunk = header.first;
    while (chunk != 0 && readers.readLong) {
        bool ok = false;
        const uint32_t size = readers.readLong(chunk + 4, ok);
        if (!ok || size == 0) break;
        if (chunk < header.lower || chunk >= header.upper || header.upper - chunk < size) break;
        chunks.push_back({chunk, size});
        const uint32_t next = readers.readLong(chunk, ok);
        if (!ok || next == 0 || chunks.size() >= size_t(kMaxNodes)) break;
        chunk = next;
    }
    return chunks;
}

std::vector<PortNode> ListPorts(const Readers& readers, uint32_t execBase)
{
    std::vector<PortNode> ports;
    ForEachNode(readers, execBase + kPortList, kMaxNodes, [&](uint32_t node) {
        PortNode port;
        port.address = node;
        port.priority = SignedByte(readers.Byte(node + kNodePri));
        ForEachNode(readers, node + 20, kMaxNodes, [&](uint32_t) { ++port.queuedMessages; });
        port.name = NodeName(readers, node);
        ports.push_back(std::move(port));
    });
    return ports;
}

const char* TaskStateName(uint8_t state)
{
    switch (state) {
    case 1: return "Added";
    case 2: return "Run";
    case 3: return "Ready";
    case 4: return "Wait";
    case 5: return "Except";
    case 6: return "Removed";
    default: return "?";
    }
}

std::optional<const char*> ExceptionVectorName(int32_t vector)
{
    for (const auto& [number, name] : kNamedVectors)
        if (number == vector) return name;
    return std::nullopt;
}

std::string VectorName(int32_t vector)
{
    if (vector == 0) return "Reset SSP";
    if (vector == 1) return "Reset PC";
    if (const std::optional<const char*> name = ExceptionVectorName(vector)) return *name;
    if (vector >= 32 && vector <= 47) return "TRAP #" + std::to_string(vector - 32);
    if (vector >= 12 && vector <= 23) return "reserved vector " + std::to_string(vector);
    return "user interrupt vector " + std::to_string(vector);
}

std::optional<const char*> InterruptName(int32_t bit)
{
    if (bit < 0 || bit >= int32_t(kInterruptNames.size())) return std::nullopt;
    return kInterruptNames[size_t(bit)];
}

}  // namespace vsl::core::exec
