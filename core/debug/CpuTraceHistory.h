#pragma once
// The rolling history of executed 68000 instructions across many frames. The core's own trace holds
// only the frame that has just run; each completed frame's entries are appended here as records
// numbered by a running sequence number and tagged with their frame, up to a capacity counted in
// records (the oldest go first). Queries filter by sequence, frame, PC range and register value, and
// find the instructions that touched a memory range or the last one that wrote it.
//
// Threading: UI thread only (appends from the frame loop, queries from the debugger's faces); no lock.

#include "core/debug/M68kEffectiveAddress.h"
#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vsl::core {

struct CpuTraceRecord {
    uint64_t seq = 0;
    uint64_t frame = 0;
    uint32_t cycle = 0;
    uint32_t lRef = 0;  // position in the frame
    uint16_t vpos = 0, hpos = 0;
    uint32_t pc = 0;
    std::array<uint8_t, 10> bytes{};
    uint8_t length = 0;
    uint16_t sr = 0;
    std::array<uint32_t, 8> d{}, a{};

    M68kRegisters Registers() const { return {d, a}; }
};

enum class CpuTraceQueryMode : uint32_t { Filter = 0, Accesses = 1, LastWriter = 2 };

struct CpuTraceQuery {
    CpuTraceQueryMode mode = CpuTraceQueryMode::Filter;
    bool hasPcRange = false;
    uint32_t pcLo = 0, pcHi = 0;  // pcLo <= pc < pcHi
    bool hasFrame = false;
    uint64_t frame = 0;
    uint32_t addr = 0;
    uint32_t len = 1;  // 0 counts as 1
    bool readsOnly = false;
    bool writesOnly = false;
    uint64_t beforeSeq = 0;  // 0: no bound
    std::string reg;         // a register name the record must hold regValue in
    uint32_t regValue = 0;
    uint64_t startSeq = 0;  // not used by LastWriter
    int32_t limit = 64;     // below 1: no limit; not used by LastWriter
    bool newestFirst = false;
};

struct CpuTraceMatch {
    CpuTraceRecord record;
    bool hasAccess = false;
    M68kAccess access;
};

struct CpuTraceSnapshot {
    bool available = false;
    bool recording = false;
    std::string note;
    uint64_t historyRecords = 0;
    uint64_t oldestSeq = 0, newestSeq = 0;
    int32_t historyFrames = 0;
    bool dropped = false;
    uint32_t totalMatches = 0;
    bool truncated = false;
    std::vector<CpuTraceMatch> matches;
};

class CpuTraceHistory {
public:
    static constexpr uint64_t kDefaultCapacity = 500000;

    // Switching on empties the history and restarts the numbering; switching off keeps the records.
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }
    void SetCapacity(uint64_t records);  // 0 counts as 1
    uint64_t Capacity() const { return m_capacity; }
    void Trim();
    void Clear();
    int FrameCount() const;
    size_t Size() const { return m_records.size(); }
    const std::deque<CpuTraceRecord>& Records() const { return m_records; }

    // Appends one traced frame; the same frame number offered twice in a row is taken once.
    void AppendFrame(const AmigaEmulator::CpuTraceEntry* entries, int count, uint64_t frame, uint32_t frameStartCycles);
    CpuTraceSnapshot Query(const CpuTraceQuery& query) const;
    // "d0"-"d7", "a0"-"a7" (either case), "pc", "sr" (any case), "sp"/"SP"; false for anything else.
    static bool ReadRegister(const CpuTraceRecord& record, const std::string& name, uint32_t& out);

private:
    void DropToCapacity();

    std::deque<CpuTraceRecord> m_records;
    uint64_t m_capacity = kDefaultCapacity;
    bool m_enabled = false;
    bool m_dropped = false;
    uint64_t m_nextSeq = 1;
    uint64_t m_lastFrame = 0;
    bool m_haveLastFrame = false;
};

}  // namespace vsl::core
