#include "platform/TerminationSignals.h"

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

}  // namespace

bool TerminationSignals::Install(std::function<void()> wake)
{
    if (g_wakeFds[0] >= 0) return true;
    if (::pipe2(g_wakeFds, O_CLOEXEC) != 0) return false;
    std::thread([wake = std::move(wake)] {
        char byte = 0;
        while (::read(g_wakeFds[0], &byte, 1) == 1) {
            if (wake) wake();
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

int TerminationSignals::Requested()
{
    return g_signal;
}

}  // namespace vsl::platform
