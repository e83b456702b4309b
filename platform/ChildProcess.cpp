#include "platform/ChildProcess.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

extern char** environ;

namespace vsl::platform {
namespace {

// RAII for the two posix_spawn configuration objects.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool haveActions = false;
    bool haveAttr = false;

    ~SpawnSetup()
    {
        if (haveActions) posix_spawn_file_actions_destroy(&actions);
        if (haveAttr) posix_spawnattr_destroy(&attr);
    }
};

// Straight system calls: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++ callers.
int OpenPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
void SignalPidfd(int pidfd, int signal)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

bool HasNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

int Configure(SpawnSetup& setup, const SpawnOptions& options)
{
    if (int rc = posix_spawn_file_actions_init(&setup.actions); rc != 0) return rc;
    setup.haveActions = true;
    if (int rc = posix_spawnattr_init(&setup.attr); rc != 0) return rc;
    setup.haveAttr = true;

    const int targets[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
    for (int i = 0; i < 3; ++i) {
        if (sources[i] < 0) continue;
        // dup2 onto the standard number also clears close-on-exec there, even when the numbers
        // match (glibc handles that case since 2.29).
        if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, sources[i], targets[i]); rc != 0) return rc;
    }
    if (!options.workdir.empty()) {
        if (HasNul(options.workdir)) return EINVAL;
        if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, options.workdir.c_str()); rc != 0) return rc;
    }

    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (int rc = posix_spawnattr_setsigdefault(&setup.attr, &all); rc != 0) return rc;
    if (int rc = posix_spawnattr_setsigmask(&setup.attr, &none); rc != 0) return rc;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        if (int rc = posix_spawnattr_setpgroup(&setup.attr, 0); rc != 0) return rc;
    }
    return posix_spawnattr_setflags(&setup.attr, flags);
}

std::vector<char*> PointerArray(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    if (IsAlive()) {
        Kill();
        Reap();
    }
}

bool ChildProcess::Spawn(const std::vector<std::string>& args, const SpawnOptions& options, int& errorCode)
{
    errorCode = 0;
    if (IsAlive()) {
        errorCode = EBUSY;
        return false;
    }
    if (args.empty() || args[0].empty()) {
        errorCode = ENOENT;
        return false;
    }
    for (const std::string& arg : args) {
        if (HasNul(arg)) {
            errorCode = EINVAL;
            return false;
        }
    }
    if (options.environment != nullptr) {
        for (const std::string& entry : *options.environment) {
            if (HasNul(entry)) {
                errorCode = EINVAL;
                return false;
            }
        }
    }

    SpawnSetup setup;
    if (int rc = Configure(setup, options); rc != 0) {
        errorCode = rc;
        return false;
    }
    std::vector<char*> argv = PointerArray(args);
    std::vector<char*> envp;
    char** env = environ;
    if (options.environment != nullptr) {
        envp = PointerArray(*options.environment);
        env = envp.data();
    }

    pid_t pid = -1;
    // glibc reports a failed exec (missing program, bad folder) as the result of this call.
    const int rc = posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, argv.data(), env);
    if (rc != 0) {
        errorCode = rc;
        return false;
    }
    m_pid = pid;
    m_ownGroup = options.ownProcessGroup;
    // The child is ours until we reap it, so its id cannot be reused before this call. Without a
    // pidfd (an old kernel) signals go by process id, which the owner's locking keeps safe.
    m_pidfd = OpenPidfd(pid);
    return true;
}

void ChildProcess::Kill()
{
    if (!IsAlive()) return;
    // A pidfd also guards against a reap by someone else (SIGCHLD ignored, a stray waitpid(-1)).
    if (m_pidfd >= 0)
        SignalPidfd(m_pidfd, SIGKILL);
    else
        ::kill(m_pid, SIGKILL);
    // The unreaped leader keeps the group id reserved, so this cannot reach a stranger's group.
    if (m_ownGroup) ::killpg(m_pid, SIGKILL);
}

void ChildProcess::WaitForExit()
{
    if (!IsAlive()) return;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
}

bool ChildProcess::WaitForExitFor(int timeoutMs)
{
    if (!IsAlive()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        siginfo_t info{};
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0)
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (m_pidfd >= 0) {
            pollfd watch{m_pidfd, POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 20) * 1000));
        }
    }
}

int ChildProcess::Reap()
{
    if (!IsAlive()) return -1;
    WaitForExit();
    if (m_ownGroup) ::killpg(m_pid, SIGKILL);
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(m_pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    int code = 1;
    if (got == m_pid) {
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            code = 128 + WTERMSIG(status);
    }
    if (m_pidfd >= 0) ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = -1;
    m_ownGroup = false;
    return code;
}

}  // namespace vsl::platform
