#include "emulator/DemoPerformance.h"

#include <algorithm>

namespace vsl {

void DemoPerformance::Reset()
{
    *this = DemoPerformance();
}

void DemoPerformance::AddFrame(uint32_t frameStart, uint32_t frameEnd, const std::vector<IdleMark>& marks,
                               double coreFps)
{
    if (frameEnd == frameStart) return;
    const uint32_t frameLength = frameEnd - frameStart;
    m_summedCycles += frameLength;
    ++m_countedFrames;
    if (marks.empty()) return;
    const double cyclesPerSecond = static_cast<double>(m_summedCycles) / static_cast<double>(m_countedFrames) * coreFps;
    for (const IdleMark& mark : marks) {
        // Marks of another frame (a record kept over from before a seek) are left alone.
        if (mark.cycle - frameStart >= frameLength) continue;
        if (!mark.start) {
            if (!m_inIdle) continue;
            m_idleCycles += mark.cycle - m_idleBegin;
            m_inIdle = false;
            m_idleEndedSinceStart = true;
            continue;
        }
        if (m_inIdle) continue;
        m_inIdle = true;
        m_idleBegin = mark.cycle;
        // Each idle start closes the round begun at the one before, provided the CPU ran in between;
        // a loop faster than the display closes several rounds in one frame.
        if (m_startKnown && m_idleEndedSinceStart) AddRound(mark.cycle - m_lastStart, cyclesPerSecond);
        m_lastStart = mark.cycle;
        m_idleAtLastStart = m_idleCycles;
        m_startKnown = true;
        m_idleEndedSinceStart = false;
    }
}

void DemoPerformance::AddRound(uint32_t period, double cyclesPerSecond)
{
    if (period == 0) return;
    if (m_ringCount == kRing) {
        m_sumPeriods -= m_ring[m_ringIndex][0];
        m_sumIdle -= m_ring[m_ringIndex][1];
    } else {
        ++m_ringCount;
    }
    const uint64_t idle = std::min<uint64_t>(m_idleCycles - m_idleAtLastStart, period);
    m_ring[m_ringIndex] = {period, static_cast<uint32_t>(idle)};
    m_ringIndex = (m_ringIndex + 1) % kRing;
    m_sumPeriods += period;
    m_sumIdle += idle;
    m_result.frameRate =
        static_cast<float>(cyclesPerSecond * static_cast<double>(m_ringCount) / static_cast<double>(m_sumPeriods));
    m_result.idlePercent =
        static_cast<float>(static_cast<double>(m_sumIdle) * 100.0 / static_cast<double>(m_sumPeriods));
    m_result.valid = true;
}

}  // namespace vsl
