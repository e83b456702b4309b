/*
 * Runs each hook at most once, under the mutex that registration and removal also take.
 */
#include "app/services/CancelToken.h"

#include <utility>

namespace vsl::core {

CancelToken::Hook::~Hook()
{
    if (m_token != nullptr) m_token->Remove(m_id);
}

void CancelToken::Cancel()
{
    std::lock_guard lock(m_mutex);
    // Flipped under the lock, so a racing OnCancel has either stored its hook already or sees the
    // flag.
    if (m_cancelled.exchange(true, std::memory_order_acq_rel)) return;
    for (auto& [id, hook] : m_hooks) {
        if (hook) hook();
    }
}

CancelToken::Hook CancelToken::OnCancel(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    if (Cancelled()) {
        if (hook) hook();
        // Nothing was stored, so this Hook's null token makes its destructor skip Remove.
        return {};
    }
    const uint64_t id = m_nextId++;
    m_hooks.emplace(id, std::move(hook));
    return {this, id};
}

void CancelToken::Remove(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_hooks.erase(id);
}

}  // namespace vsl::core
