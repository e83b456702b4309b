#include "platform/TerminationSignals.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vsl::platform {

namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_wakeFds[2] = {-1, -1};

void OnSignal(int signal)
{
    if (g_signal != 0) ::_exit(128 + signal);
    g_signal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wakeFds[1], &byte, 1);
}

// The thread that turns the handler's bytes into calls of `wake`. It is joined when asked, or when
// the process ends by exit(), so that no thread of ours outlives the program's own end.
class Watcher {
public:
    ~Watcher()
    {
        Stop();
        if (m_thread.joinable()) m_thread.detach();
    }

    void Start(std::function<void()> wake)
    {
        m_thread = std::thread([this, wake = std::move(wake)] {
            char byte = 0;
            while (::read(g_wakeFds[0], &byte, 1) == 1 && !m_stopping.load()) {
                if (wake) wake();
            }
        });
    }

    void Stop()
    {
        // Asked from `wake` itself (a call it makes failed fatally): the thread ends with the process.
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return;
        m_stopping.store(true);
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(g_wakeFds[1], &byte, 1);
        m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

Watcher g_watcher;

}  // namespace

bool TerminationSignals::Install(std::function<void()> wake)
{
    if (g_wakeFds[0] >= 0) return true;
    if (::pipe2(g_wakeFds, O_CLOEXEC) != 0) return false;
    g_watcher.Start(std::move(wake));
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

void TerminationSignals::StopWatching()
{
    g_watcher.Stop();
}

int TerminationSignals::Requested()
{
    return g_signal;
}

}  // namespace vsl::platform
