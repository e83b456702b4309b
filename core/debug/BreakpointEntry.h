#pragma once

#include <cstdint>
#include <string>

namespace vsl::core {

// One entry of the breakpoint registry: a PC breakpoint (type "PC") or a memory watchpoint (type
// "Read", "Write", "Exec" or the letters of a mix such as "R+W"). (address, type) is the key.
struct BreakpointEntry {
    std::string address;  // "%08X"
    std::string type;
    bool enabled = true;
    int32_t slot = -1;  // core watch slot of a watchpoint
    int32_t size = 2;   // watched bytes; below 1 means 2
    std::string source = "CPU";
    bool valueEnabled = false;
    uint32_t value = 0;
    std::string regName;  // named register the watchpoint was set on (display only)
    bool logOnly = false;
    uint32_t maxHits = 0;  // log-only: removed after this many hits; 0 = no limit
    uint64_t logHits = 0;
    bool condEnabled = false;
    std::string condReg = "D0";
    std::string condOper = "==";
    uint32_t condValue = 0;
    uint32_t condMask = 0xFFFFFFFF;
    int32_t ignoreCount = 0;
    bool oneShot = false;
    int32_t bpSlot = -1;    // core breakpoint slot of a PC entry
    int32_t condSlot = -1;  // core breakpoint slot holding a PC entry's condition

    bool IsPc() const { return type == "PC"; }
};

// What a PC breakpoint looks like to the console, the tools and the GDB server.
struct PcBreakpointInfo {
    uint32_t address = 0;
    bool enabled = false;
    bool hasCondition = false;
    std::string condReg;
    std::string condOper;
    uint32_t condValue = 0;
    uint32_t condMask = 0xFFFFFFFF;
    int32_t ignoreCount = 0;
    bool oneShot = false;
    uint64_t hits = 0;
    std::string origin;
};

// A watchpoint as the console and the tools list it: what was asked for, its slot and its hits.
struct WatchpointInfo {
    uint32_t address = 0;
    uint32_t length = 2;
    bool read = false, write = false, exec = false;
    std::string source;
    bool hasValue = false;
    uint32_t value = 0;
    bool logOnly = false;
    uint32_t maxHits = 0;
    bool oneShot = false;
    int32_t slot = -1;
    bool enabled = false;
    uint64_t hits = 0;
};

// The argument of BreakpointRegistry::AddWatchpoint.
struct WatchpointSpec {
    uint32_t address = 0;
    uint32_t length = 2;
    bool read = false, write = false, exec = false;
    std::string source;  // empty = "CPU"
    bool hasValue = false;
    uint32_t value = 0;
    bool logOnly = false;
    uint32_t maxHits = 0;
    bool oneShot = false;
};

// One recorded hit of a log-only watchpoint.
struct WatchpointHit {
    int32_t slot = -1;
    uint32_t pc = 0;
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t access = 0;
    int32_t size = 0;
    std::string source;
    uint64_t frame = 0;
};

// The last stop per address, for the window's status line.
struct BreakpointHitInfo {
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t access = 0;
    int32_t size = 0;
    std::string source;
    uint32_t pc = 0;
    bool isPcBreak = false;
    uint64_t hits = 0;
};

struct BreakpointStatus {
    bool exists = false;
    bool enabled = false;
};

// The disk DMA break: access -1 off, 0 any, 1 read, 2 write; -1 = any for the rest; 0, 0 = any address.
struct DiskBreak {
    int32_t access = -1;
    int32_t cyl = -1;
    int32_t side = -1;
    int32_t sector = -1;
    uint32_t addrLo = 0;
    uint32_t addrHi = 0;
};

}  // namespace vsl::core
