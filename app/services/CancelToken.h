#pragma once
// The cancel signal a background job receives: a flag it may poll between steps, and hooks that
// stop what it is blocked in (a child process, a chooser) the moment the job is cancelled.
//
// Threading: Cancel, Cancelled and OnCancel from any thread. The lock guards the hook list and is
// held while the hooks run, so a hook's registration that goes out of scope waits for a running
// hook: what a hook touches outlives the call. Hooks must not take long or call back into the
// token.
//
// States: live --Cancel--> cancelled (for good). A hook added once cancelled runs at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vsl::core {

class CancelToken {
public:
    // Removes its hook when it goes out of scope.
    class Hook {
    public:
        Hook() = default;
        Hook(CancelToken* token, uint64_t id) : m_token(token), m_id(id) {}
        ~Hook();
        Hook(Hook&& other) noexcept : m_token(other.m_token), m_id(other.m_id) { other.m_token = nullptr; }
        Hook& operator=(Hook&&) = delete;
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        CancelToken* m_token = nullptr;
        uint64_t m_id = 0;
    };

    bool Cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    void Cancel();
    // Calls hook when the token is cancelled (at once when it already is). Keep the Hook alive as
    // long as what the hook touches.
    [[nodiscard]] Hook OnCancel(std::function<void()> hook);

private:
    void Remove(uint64_t id);

    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::map<uint64_t, std::function<void()>> m_hooks;
    uint64_t m_nextId = 1;
};

}  // namespace vsl::core
