#pragma once
// Reads the running AmigaOS's own bookkeeping out of guest memory: ExecBase at address 4, its lists of
// libraries, devices, resources, tasks, memory headers and public ports, a header's free chunks, and the
// guest's two string forms (C and BCPL). Every walk is bounded (512 nodes, 512 chunks, 80 characters
// per name), so damaged guest structures give short results, never a runaway loop. Nothing here writes
// the guest or keeps state.
//
// Threading: none of its own; every call reads through the caller's `Readers`, whose callables must be
// safe on the calling thread (in practice the UI thread between frames).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {
class ArMemoryAccess;
}

namespace vsl::core::exec {

// How the readers reach guest memory; an empty callable reads nothing (every read through it fails).
struct Readers {
    std::function<uint32_t(uint32_t address, bool& ok)> readLong;  // big-endian; ok: all four bytes read
    std::function<uint8_t(uint32_t address, bool& ok)> readByte;
    std::function<bool(uint32_t address)> isValidAddress;  // only ExecBase asks it

    // 0 when the access is missing or fails.
    uint32_t Long(uint32_t address) const;
    // Two byte reads; an unreadable byte contributes 0.
    uint16_t Word(uint32_t address) const;
    uint8_t Byte(uint32_t address) const;
};

// Readers over the debugger's guest memory access; `access` must outlive the copies.
Readers ReadersOver(const ArMemoryAccess& access);

struct LibraryNode {
    uint32_t address = 0;
    uint16_t version = 0, revision = 0, openCount = 0;
    uint16_t negSize = 0;  // lib_NegSize: the bytes below the base, the jump table among them
    std::string name, idString;
};

struct TaskNode {
    uint32_t address = 0;
    int32_t priority = 0;
    uint8_t state = 0;
    uint32_t sigWait = 0, spLower = 0, spUpper = 0;
    std::string name;
    bool running = false;  // the task read from ThisTask
};

struct MemHeaderNode {
    uint32_t address = 0;
    uint16_t attributes = 0;
    uint32_t lower = 0, upper = 0, free = 0, first = 0;
    std::string name;
};

struct PortNode {
    uint32_t address = 0;
    int32_t priority = 0;
    uint32_t queuedMessages = 0;
    std::string name;
};

struct FreeChunk {
    uint32_t address = 0, size = 0;
};

// Offsets into ExecBase of the fields the walks read.
constexpr uint32_t kThisTask = 276, kMemList = 322, kResourceList = 336, kDeviceList = 350, kLibList = 378,
                   kPortList = 392, kTaskReady = 406, kTaskWait = 420;
constexpr int kMaxNodes = 512;
constexpr uint64_t kMaxNameLength = 80;

// The long at address 4 when it is readable, non-zero, even and (when the check is set) mapped.
std::optional<uint32_t> ExecBase(const Readers& readers);
// Printable bytes 0x20-0x7E as they are, others as '.'; a C string ends at NUL or an unreadable byte.
std::string ReadCString(const Readers& readers, uint32_t address, uint64_t maxLength);
// `address` is a byte address (a BCPL pointer times 4); a NUL does not end the string.
std::string ReadBString(const Readers& readers, uint32_t address, uint64_t maxLength);
// Visits the nodes of the List at `listAddress` in order, at most `maxNodes` of them.
void ForEachNode(const Readers& readers, uint32_t listAddress, int32_t maxNodes,
                 const std::function<void(uint32_t node)>& visit);

std::vector<LibraryNode> ListLibraryNodes(const Readers& readers, uint32_t listAddress);
// How far below its base a library's jump table reaches: its own negative size, which ends the table
// (the bytes below it belong to something else). A size too small for the four standard vectors or
// larger than any real table reads as garbage (a node half overwritten, a base misread); then the
// common bound of 256 entries stands in.
uint32_t JumpTableBytes(const LibraryNode& node);
// ThisTask first (running), then the ready and the waiting tasks.
std::vector<TaskNode> ListTasks(const Readers& readers, uint32_t execBase);
std::vector<MemHeaderNode> ListMemHeaders(const Readers& readers, uint32_t execBase);
std::vector<FreeChunk> ListFreeChunks(const Readers& readers, const MemHeaderNode& header);
std::vector<PortNode> ListPorts(const Readers& readers, uint32_t execBase);

const char* TaskStateName(uint8_t state);
std::optional<const char*> ExceptionVectorName(int32_t vector);
std::string VectorName(int32_t vector);
std::optional<const char*> InterruptName(int32_t bit);

}  // namespace vsl::core::exec
