#include "core/debug/RunCrashWatch.h"

namespace vsl::core {

void RunCrashWatch::Start(uint64_t requestId, uint64_t resets)
{
    m_active = true;
    m_requestId = requestId;
    m_resets = resets;
}

std::optional<std::string> RunCrashWatch::Update(uint64_t resets)
{
    if (!m_active || resets == m_resets) return std::nullopt;
    m_active = false;
    if (resets < m_resets) return std::nullopt;
    return std::string("the program took the machine down: it reset while the program ran (a guru or a Software "
                       "Failure ends in a reset). The program was run once and is not started again.");
}

}  // namespace vsl::core
