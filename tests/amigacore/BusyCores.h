#pragma once
// A busy host for the tests that must hold under load.

#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vsl::testing {

// A busy host: this process is held to two of its cores and busy loops run beside it on the same two,
// three to a core, as a build beside it would load them. They are ended by their PIDs, and the process
// gets its cores back.
class BusyCores {
public:
    BusyCores()
    {
        if (::sched_getaffinity(0, sizeof m_before, &m_before) != 0) return;
        cpu_set_t held;
        CPU_ZERO(&held);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
            if (!CPU_ISSET(cpu, &m_before)) continue;
            CPU_SET(cpu, &held);
            ++taken;
        }
        if (taken == 0 || ::sched_setaffinity(0, sizeof held, &held) != 0) return;
        m_held = true;
        for (int i = 0; i < 3 * taken; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                volatile uint64_t spin = 0;
                for (;;) spin = spin + 1;
            }
            if (child > 0) m_loops.push_back(child);
        }
    }
    ~BusyCores()
    {
        for (const pid_t loop : m_loops) {
            ::kill(loop, SIGKILL);
            ::waitpid(loop, nullptr, 0);
        }
        if (m_held) ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    size_t Loops() const { return m_loops.size(); }

private:
    cpu_set_t m_before{};
    bool m_held = false;
    std::vector<pid_t> m_loops;
};

}  // namespace vsl::testing
