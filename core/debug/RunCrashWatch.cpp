#include "core/debug/RunCrashWatch.h"

namespace vsl::core {

void RunCrashWatch::Start(uint64_t requestId, Counts counts)
{
    m_active = true;
    m_requestId = requestId;
    m_counts = counts;
}

std::optional<std::string> RunCrashWatch::Update(Counts counts)
{
    if (!m_active || (counts.resets == m_counts.resets && counts.faults == m_counts.faults)) return std::nullopt;
    m_active = false;
    if (counts.resets < m_counts.resets || counts.faults < m_counts.faults) return std::nullopt;
    if (counts.faults > m_counts.faults)
        return std::string("the program took the machine down: the processor took an address error or an illegal "
                           "instruction while the program ran, which the guest answers with an alert (a "
                           "guru or a Software Failure). The program was run once and is not started again.");
    return std::string("the program took the machine down: it reset while the program ran (a guru or a Software "
                       "Failure ends in a reset). The program was run once and is not started again.");
}

}  // namespace vsl::core
