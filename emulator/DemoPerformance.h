#pragma once
// The running program's own frame rate and idle share, worked out from the CPU's idle periods: a
// main loop that waits for the display once per round starts an idle period once per round, so the
// distance between idle starts is the length of the program's frame. The last 50 rounds are kept,
// so the figures follow a program whose pace changes within a second.
//
// Cycle stamps are the core's 32-bit colour-clock counter, which may wrap; every difference is taken
// modulo 2^32. UI thread only (the emulator frontend feeds it once per completed frame).

#include <array>
#include <cstdint>
#include <vector>

namespace vsl {

class DemoPerformance {
public:
    struct IdleMark {
        uint32_t cycle = 0;
        bool start = false;  // true: the CPU starts waiting; false: it goes on
    };
    struct Figures {
        float frameRate = 0.0f;    // rounds of the program's main loop per second
        float idlePercent = 0.0f;  // share of those rounds the CPU spent waiting
        bool valid = false;
    };

    void Reset();
    // One completed frame, from frameStart to frameEnd (the next frame's start), with the idle marks
    // the core recorded in it; coreFps is the machine's frame rate (50 on PAL).
    void AddFrame(uint32_t frameStart, uint32_t frameEnd, const std::vector<IdleMark>& marks, double coreFps);
    const Figures& Result() const { return m_result; }

private:
    static constexpr size_t kRing = 50;
    void AddRound(uint32_t period, double cyclesPerSecond);
    uint64_t m_summedCycles = 0;
    uint64_t m_countedFrames = 0;
    bool m_inIdle = false;
    uint32_t m_idleBegin = 0;
    uint64_t m_idleCycles = 0;
    bool m_startKnown = false;
    uint32_t m_lastStart = 0;
    uint64_t m_idleAtLastStart = 0;
    bool m_idleEndedSinceStart = false;
    std::array<std::array<uint32_t, 2>, kRing> m_ring{};
    size_t m_ringIndex = 0;
    size_t m_ringCount = 0;
    uint64_t m_sumPeriods = 0;
    uint64_t m_sumIdle = 0;
    Figures m_result;
};

}  // namespace vsl
