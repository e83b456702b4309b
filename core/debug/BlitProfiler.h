#pragma once
// The blits of the last completed frame, each the core's blit event with what every blitter view needs
// worked out once (beam positions, duration, channel use, minterm, line mode) and, when the core
// captures them, the words the blit wrote through its D channel. Records of a frame share their word
// buffers, so a copy kept by a view keeps its words after the profiler moves on; buffers no one else
// holds are reused from a pool of at most 512.
//
// Threading: UI thread only; no lock.

#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vsl::core {

struct BlitRecord {
    AmigaEmulator::BlitEvent event;
    uint32_t id = 0;  // the start L-Ref
    uint16_t rows = 1, words = 1;
    bool useA = false, useB = false, useC = false, useD = false;
    uint8_t minterm = 0;
    bool lineMode = false;
    uint32_t cycles = 0;
    uint32_t blitNumber = 0;
    uint16_t startLine = 0, startClock = 0;
    uint32_t startLRef = 0;
    uint16_t endLine = 0, endClock = 0;
    uint32_t endLRef = 0;
    std::shared_ptr<std::vector<AmigaEmulator::BlitWord>> destWords;
    bool destTruncated = false;
};

class BlitProfiler {
public:
    static constexpr int kMaxBlits = 512;
    static constexpr size_t kMaxPooledBuffers = 512;
    static constexpr float kFrameColourClocks = 71364.0f;  // 313 lines x 228

    struct FrameStats {
        uint32_t totalBlits = 0, cpuBlits = 0, copperBlits = 0, totalDmaCycles = 0;
        float busPercent = 0.0f;
    };

    // Rebuilds the records from the emulator's last frame; a null emulator clears them.
    void Update(const AmigaEmulator* emulator);
    static BlitRecord Enrich(const AmigaEmulator::BlitEvent& event);
    std::shared_ptr<std::vector<AmigaEmulator::BlitWord>> AcquireWordBuffer(size_t words);
    FrameStats ComputeStats() const;
    // The blit a value names: the first whose start (its id) is the value; else the first running
    // then (start to end, both included); else the one that began last before it (the earlier of
    // equal starts); null when none did.
    static const BlitRecord* ForBeamPosition(const std::vector<BlitRecord>& records, uint32_t value);
    void Clear() { m_records.clear(); }
    const std::vector<BlitRecord>& Records() const { return m_records; }
    size_t PooledBuffers() const { return m_wordBuffers.size(); }

private:
    std::vector<BlitRecord> m_records;
    std::array<AmigaEmulator::BlitEvent, kMaxBlits> m_scratch{};
    std::vector<std::shared_ptr<std::vector<AmigaEmulator::BlitWord>>> m_wordBuffers;
};

}  // namespace vsl::core
