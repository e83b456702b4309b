#pragma once
// What the console's chip log commands print: the blits and the custom-register writes of the last
// emulated frame, with their totals. Plain values; LogSnapshots fills them from the frame harvest.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct BlitLogEntry {
    struct Channel {
        bool used = false;
        uint32_t pointer = 0;
        int16_t modulo = 0;
    };
    uint32_t startCycle = 0;  // the start as an L-Ref (line x 228 + colour clock)
    uint32_t lRef = 0;
    uint16_t line = 0;
    uint16_t clock = 0;
    bool copper = false;
    std::string op;  // "line", "clear", "copy", "fill", "xfill", "mask", "bob" or "-"
    uint16_t width = 0;
    uint16_t rows = 0;
    std::array<Channel, 4> channels{};  // A, B, C, D
    uint8_t minterm = 0;
    uint16_t bltcon0 = 0;
    uint16_t bltcon1 = 0;
    uint32_t cycles = 0;
};

struct BlitLogSnapshot {
    bool available = false;
    int totalBlits = 0;
    int cpuBlits = 0;
    int copperBlits = 0;
    uint32_t totalDmaCycles = 0;
    float busPercent = 0.0f;
    bool truncated = false;
    std::vector<BlitLogEntry> blits;
};

struct RegLogEntry {
    uint32_t lRef = 0;
    uint16_t line = 0;
    uint16_t clock = 0;
    uint16_t value = 0;
    uint16_t prevValue = 0;
    bool changed = false;
    bool first = false;
    bool copper = false;
    uint32_t pc = 0;
    std::string name;
};

struct RegLogSnapshot {
    bool available = false;
    bool coreSupported = true;
    int totalWrites = 0;
    int cpuWrites = 0;
    int copperWrites = 0;
    int changedWrites = 0;
    int distinctRegisters = 0;
    bool truncated = false;
    std::vector<RegLogEntry> writes;
};

// What DSKLOG asks: at most `limit` transfers (0: all) of one direction (0 any, 2 read, 3 write).
struct DiskLogQuery {
    int limit = 16;
    int direction = 0;
    bool includeSectors = true;
};

struct DiskLogEntry {
    uint32_t seq = 0;
    uint32_t frame = 0;
    std::string direction;  // "read" or "write"
    std::string trigger;    // "cpu" or "copper"
    uint32_t pc = 0;
    uint8_t drive = 0;
    uint8_t cylinder = 0;
    uint8_t side = 0;
    uint32_t dskpt = 0;
    uint32_t bytes = 0;
    bool turbo = false;
    bool aborted = false;
    bool persisted = false;
    std::string sha1;
    bool sectorsOk = false;
    int sectorCount = 0;
};

struct DiskLogSnapshot {
    bool available = false;
    int matched = 0;
    int totalTransfers = 0;
    int reads = 0;
    int writes = 0;
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    bool anyWrites = false;
    bool overflowed = false;
    bool truncated = false;
    std::vector<DiskLogEntry> transfers;  // oldest first
};

}  // namespace vsl::core
