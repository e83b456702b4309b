#pragma once
// What every benchmark does first: "--help" (or "-h") prints its usage and ends it before anything
// starts, and SIGTERM or SIGINT end the processes it started (a private X server, a peer emulator's
// script, a tool it runs) before the benchmark itself ends by the same signal.

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/types.h>

namespace vsl::bench {

// True, with the usage printed on standard output, when the command line asks for it.
inline bool PrintUsageIfAsked(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

namespace detail {

// Processes to end with the benchmark: a process id, or a process group as its negative id.
inline volatile sig_atomic_t g_children[8] = {};

inline void EndChildrenThenSelf(int signal)
{
    for (volatile sig_atomic_t& child : g_children) {
        if (child != 0) kill(static_cast<pid_t>(child), SIGTERM);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace detail

// From now until ForgetChild, SIGTERM or SIGINT end `process` (a pid, or -pgid for a process group)
// first. A benchmark holds only a few children at once; past eight they are not followed.
inline void EndWithBenchmark(pid_t process)
{
    if (process == 0 || process == -1) return;
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = &detail::EndChildrenThenSelf;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        return true;
    }();
    (void)installed;
    for (volatile sig_atomic_t& child : detail::g_children) {
        if (child == 0) {
            child = process;
            return;
        }
    }
}

inline void ForgetChild(pid_t process)
{
    for (volatile sig_atomic_t& child : detail::g_children) {
        if (child == process) child = 0;
    }
}

}  // namespace vsl::bench
