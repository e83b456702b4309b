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

// The filter of a disk-log snapshot; a zero or false field switches its filter off. A session is one
// run of the machine: `seq` and `frame` restart at each, `ordinal` grows across the whole log.
struct DiskLogQuery {
    int limit = 16;     // most entries returned; 0 or less: no limit (the newest are kept)
    int direction = 0;  // 0 any, 2 read, 3 write
    bool includeSectors = true;
    uint32_t sinceSeq = 0;        // only transfers of session `sinceSession` whose seq is at least this
    int32_t sinceSession = 0;     // 0: the current session
    uint64_t sinceOrdinal = 0;    // only transfers whose ordinal is greater than this
    int32_t session = 0;          // 0 all sessions, else only this one
    bool sessionCurrent = false;  // only the current session (wins over `session`)
    bool newestFirst = false;     // order of the returned entries
};

// One decoded AmigaDOS sector of a transfer.
struct DiskLogSector {
    uint8_t track = 0;
    uint8_t sector = 0;
    bool checksumOk = false;
    std::string sha1;  // of the decoded 512 bytes; empty when the record holds no digest for it
};

struct DiskLogEntry {
    uint32_t seq = 0;
    uint32_t session = 0;
    uint64_t ordinal = 0;
    uint32_t startCycle = 0;
    uint32_t endCycle = 0;
    uint32_t lRef = 0;
    uint32_t frame = 0;
    std::string direction;  // "read" or "write"
    std::string trigger;    // "cpu" or "copper"
    uint32_t pc = 0;
    uint8_t drive = 0;
    uint8_t cyl = 0;
    uint8_t side = 0;
    uint32_t dskpt = 0;
    uint32_t dskptEnd = 0;
    uint16_t dsklen = 0;
    uint16_t words = 0;
    uint32_t bytes = 0;
    bool turbo = false;
    bool aborted = false;
    bool persistedToFile = false;
    std::string sha1;
    bool standardTrack = false;
    uint32_t sectorCount = 0;
    uint32_t sectorsChecksumOk = 0;
    std::vector<DiskLogSector> sectors;  // only when the query asked for them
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
    uint32_t currentSession = 0;
    uint32_t sessionCount = 0;
    std::string order = "newestFirst";
    bool droppedEvents = false;  // the core's event ring lost transfers
    bool truncated = false;
    std::vector<DiskLogEntry> transfers;  // in `order`
};

}  // namespace vsl::core
