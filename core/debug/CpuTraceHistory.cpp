/*
 * Collects the traced instructions of successive frames in a bounded deque and answers searches
 * over it. AppendFrame numbers the records and then trims from the old end, so the deque stays
 * ordered by sequence number. Query relies on that order to walk from either end. Memory searches
 * decode each candidate's accesses from its stored bytes and registers, so nothing about memory is
 * kept in the records.
 */
#include "core/debug/CpuTraceHistory.h"

#include <algorithm>

namespace vsl::core {

void CpuTraceHistory::SetEnabled(bool on)
{
    // Asking for the current state again must not empty a running history.
    if (on == m_enabled) return;
    if (on) {
        m_records.clear();
        m_dropped = false;
        // Forgetting the last frame lets the same frame number be recorded again after a restart.
        m_haveLastFrame = false;
        m_nextSeq = 1;
    }
    m_enabled = on;
}

void CpuTraceHistory::SetCapacity(uint64_t records)
{
    m_capacity = records == 0 ? 1 : records;
    DropToCapacity();
}

void CpuTraceHistory::Trim()
{
    DropToCapacity();
}

void CpuTraceHistory::DropToCapacity()
{
    while (m_records.size() > m_capacity) {
        m_records.pop_front();
        // Stays set until Clear or the next switch-on, so answers keep telling that older records
        // are gone.
        m_dropped = true;
    }
}

// Leaves recording and the capacity as they were.
void CpuTraceHistory::Clear()
{
    m_records.clear();
    m_dropped = false;
    m_haveLastFrame = false;
    m_lastFrame = 0;
    m_nextSeq = 1;
}

int CpuTraceHistory::FrameCount() const
{
    if (m_records.empty()) return 0;
    int frames = 1;
    // Records of one frame sit next to each other, so counting the changes suffices; a frame
    // partly trimmed away still counts.
    for (size_t i = 1; i < m_records.size(); ++i)
        if (m_records[i].frame != m_records[i - 1].frame) ++frames;
    return frames;
}

void CpuTraceHistory::AppendFrame(const AmigaEmulator::CpuTraceEntry* entries, int count, uint64_t frame,
                                  uint32_t frameStartCycles)
{
    // Compares with the last accepted frame only, which stops a frame offered twice in a row from
    // being stored twice.
    if (!m_enabled || entries == nullptr || count <= 0 || (m_haveLastFrame && frame == m_lastFrame)) return;
    m_haveLastFrame = true;
    m_lastFrame = frame;
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::CpuTraceEntry& entry = entries[i];
        CpuTraceRecord record;
        record.seq = m_nextSeq++;
        record.frame = frame;
        record.cycle = uint32_t(entry.cycle);
        record.vpos = entry.line;
        record.hpos = entry.clock;
        record.lRef = record.cycle >= frameStartCycles ? record.cycle - frameStartCycles
                                                       : uint32_t(record.vpos) * 228 + record.hpos;
        record.pc = entry.pc;
        // Capped at the size of the record's byte array, which bounds the copy below.
        record.length = std::min<uint8_t>(entry.length, 10);
        std::copy_n(entry.bytes.begin(), record.length, record.bytes.begin());
        record.sr = entry.sr;
        record.d = entry.d;
        record.a = entry.a;
        m_records.push_back(record);
    }
    // Trimmed once after the whole frame, so the deque may exceed its capacity while the loop
    // runs.
    DropToCapacity();
}

// Leaves the output untouched when the name isn't recognised.
bool CpuTraceHistory::ReadRegister(const CpuTraceRecord& record, const std::string& name, uint32_t& out)
{
    if (name.size() != 2) return false;
    const char first = name[0], second = name[1];
    if ((first == 'd' || first == 'D' || first == 'a' || first == 'A') && second >= '0' && second <= '7') {
        out = (first == 'd' || first == 'D') ? record.d[size_t(second - '0')] : record.a[size_t(second - '0')];
        return true;
    }
    const auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    const std::string folded{lower(first), lower(second)};
    if (folded == "pc") {
        out = record.pc;
        return true;
    }
    if (folded == "sr") {
        out = record.sr;
        return true;
    }
    if (name == "sp" || name == "SP") {
        out = record.a[7];
        return true;
    }
    return false;
}

CpuTraceSnapshot CpuTraceHistory::Query(const CpuTraceQuery& q) const
{
    CpuTraceSnapshot answer;
    answer.recording = m_enabled;
    if (m_records.empty()) {
        answer.note = m_enabled ? "History is on but empty - enable the CPU trace (set_cpu_trace) and run at least "
                                  "one frame."
                                : "CPU trace history is off - turn it on with configure_cpu_trace_history, enable "
                                  "set_cpu_trace, then run a frame.";
        return answer;
    }
    answer.available = true;
    answer.historyRecords = m_records.size();
    answer.oldestSeq = m_records.front().seq;
    answer.newestSeq = m_records.back().seq;
    answer.historyFrames = FrameCount();
    answer.dropped = m_dropped;

    // Exclusive end: address 0x1000 with length 4 ends at 0x1004.
    const uint32_t rangeEnd = q.addr + (q.len == 0 ? 1 : q.len);
    const bool lastWriter = q.mode == CpuTraceQueryMode::LastWriter;
    // The tests that need no decoding; callers run them first, so instructions are decoded only
    // for records that pass.
    const auto passes = [&](const CpuTraceRecord& r) {
        if (!lastWriter && r.seq < q.startSeq) return false;
        if (q.beforeSeq != 0 && r.seq >= q.beforeSeq) return false;
        if (q.hasFrame && r.frame != q.frame) return false;
        if (q.hasPcRange && (r.pc < q.pcLo || r.pc >= q.pcHi)) return false;
        if (!q.reg.empty()) {
            uint32_t value = 0;
            // An unknown register name matches no record, rather than being ignored.
            if (!ReadRegister(r, q.reg, value) || value != q.regValue) return false;
        }
        return true;
    };
    const auto touching = [&](const CpuTraceRecord& r, M68kAccess& found) {
        for (const M68kAccess& access : M68kEffectiveAddress::Decode(r.bytes.data(), r.length, r.pc, r.Registers())) {
            // Half-open overlap test: a 4-byte access at 0x0FFE ends at 0x1002 and so touches a
            // range starting at 0x1000. The first access that also passes the direction filters is
            // the one reported.
            if (!(access.address < rangeEnd && q.addr < uint32_t(access.address + access.size))) continue;
            if (q.writesOnly && !access.write) continue;
            if (q.readsOnly && !access.read) continue;
            if (lastWriter && !access.write) continue;
            found = access;
            return true;
        }
        return false;
    };

    // Searches backwards from the newest record and stops at the first write, so there is at most
    // one match; with none, totalMatches stays 0.
    if (lastWriter) {
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
            M68kAccess access;
            if (passes(*it) && touching(*it, access)) {
                answer.totalMatches = 1;
                answer.matches.push_back({*it, true, access});
                break;
            }
        }
        return answer;
    }

    const size_t limit = q.limit >= 1 ? size_t(q.limit) : SIZE_MAX;
    const auto consider = [&](const CpuTraceRecord& r) {
        if (!passes(r)) return;
        CpuTraceMatch match{r, false, {}};
        if (q.mode == CpuTraceQueryMode::Accesses) {
            if (!touching(r, match.access)) return;
            match.hasAccess = true;
        }
        // Counting goes on past the limit: 5 hits with a limit of 2 give totalMatches 5, two
        // stored matches and truncated set.
        ++answer.totalMatches;
        if (answer.matches.size() < limit)
            answer.matches.push_back(match);
        else
            answer.truncated = true;
    };
    // The direction also decides which matches survive the limit, the newest or the oldest.
    if (q.newestFirst) {
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) consider(*it);
    } else {
        for (const CpuTraceRecord& r : m_records) consider(r);
    }
    return answer;
}

}  // namespace vsl::core
