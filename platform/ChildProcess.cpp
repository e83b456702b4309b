#include "platform/ChildProcess.h"

#include "platform/ProcessStat.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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

// ---- the reaping launcher. Everything from here to the exec runs in a child forked from a process
// with many threads, so it uses system calls only: no allocation, no locks, no stdio.

// Descriptor numbers the launcher moves its own ends to before it arranges the standard streams.
constexpr int kControlFd = 3;
constexpr int kStatusFd = 4;

void WriteErrno(int fd, int error)
{
    const ssize_t ignored = ::write(fd, &error, sizeof error);
    (void)ignored;
}

// The process ids listed in /proc/self/task/<own id>/children, at most `room` of them; -1 when the
// list cannot be read.
int ListChildren(pid_t self, pid_t* out, int room)
{
    char path[64] = "/proc/self/task/";
    size_t at = std::strlen(path);
    char digits[16];
    int n = 0;
    for (pid_t v = self; v > 0 && n < 15; v /= 10) digits[n++] = char('0' + v % 10);
    while (n > 0) path[at++] = digits[--n];
    std::memcpy(path + at, "/children", 10);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[4096];
    ssize_t got = 0;
    while (got < ssize_t(sizeof text)) {
        const ssize_t r = ::read(fd, text + got, sizeof text - size_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
    }
    ::close(fd);
    int count = 0;
    long value = -1;
    for (ssize_t i = 0; i <= got && count < room; ++i) {
        const char c = i < got ? text[i] : ' ';
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (value > 0) {
            out[count++] = pid_t(value);
            value = -1;
        }
    }
    return count;
}

// Ends every process left below the launcher and collects them. Orphans come to the launcher as
// their parents die, so the list is read again after every death until nothing is left.
void EndTree(pid_t self)
{
    for (;;) {
        pid_t children[512];
        const int count = ListChildren(self, children, 512);
        for (int i = 0; i < count; ++i) {
            // Unreaped, a child's id (and the id of a group it leads) cannot belong to anyone else.
            ::kill(children[i], SIGKILL);
            ::kill(-children[i], SIGKILL);
        }
        int status = 0;
        const pid_t got = ::waitpid(-1, &status, count < 0 ? WNOHANG : 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

[[noreturn]] void RunLauncher(const char* path, char* const* argv, char* const* envp, const char* workdir,
                              const int (&sources)[3])
{
    sigset_t none;
    sigemptyset(&none);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &standard, nullptr);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    ::setpgid(0, 0);

    // The standard streams take their sources; control and status move to 3 and 4; nothing else of
    // this process stays open.
    for (int i = 0; i < 3; ++i)
        if (sources[i] >= 0 && ::dup2(sources[i], i) < 0) {
            WriteErrno(kStatusFd, errno);
            ::_exit(127);
        }
    ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(kControlFd, F_SETFD, FD_CLOEXEC);
    if (::syscall(SYS_close_range, 5u, ~0u, 0u) != 0)
        for (int fd = 5; fd < 65536; ++fd) ::close(fd);

    const pid_t child = ::fork();
    if (child < 0) {
        WriteErrno(kStatusFd, errno);
        ::_exit(127);
    }
    if (child == 0) {
        ::setpgid(0, 0);
        if (workdir != nullptr && ::chdir(workdir) != 0) {
            WriteErrno(kStatusFd, errno);
            ::_exit(127);
        }
        ::execve(path, argv, envp);
        WriteErrno(kStatusFd, errno);
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(kStatusFd);
    // The launcher holds none of the streams, so they end when the tree has gone.
    for (int i = 0; i < 3; ++i)
        if (sources[i] >= 0) ::close(i);

    const int childFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        siginfo_t info{};
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0)
            break;
        pollfd watch[2] = {{kControlFd, POLLIN, 0}, {childFd, POLLIN, 0}};
        const int ready = ::poll(watch, childFd >= 0 ? 2 : 1, childFd >= 0 ? -1 : 20);
        // Data, the end of the control pipe (a Kill, or the owner gone): end the tree now.
        if (ready > 0 && watch[0].revents != 0) break;
    }
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    EndTree(::getpid());
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    ::_exit(WIFSIGNALED(status) ? std::min(128 + WTERMSIG(status), 255) : 1);
}

// The program a name without a slash stands for on PATH, as posix_spawnp would find it.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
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

    if (options.reapDescendants) return SpawnReaping(args, options, errorCode);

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

bool ChildProcess::SpawnReaping(const std::vector<std::string>& args, const SpawnOptions& options, int& errorCode)
{
    if (HasNul(options.workdir)) {
        errorCode = EINVAL;
        return false;
    }
    const std::string program = FindProgram(args[0]);
    if (program.empty()) {
        errorCode = ENOENT;
        return false;
    }
    // Everything the launcher needs is made before the fork: it may not allocate.
    std::vector<char*> argv = PointerArray(args);
    std::vector<char*> envp;
    char* const* env = environ;
    if (options.environment != nullptr) {
        envp = PointerArray(*options.environment);
        env = envp.data();
    }
    int control[2] = {-1, -1};
    int status[2] = {-1, -1};
    if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0) {
        errorCode = errno;
        for (int fd : {control[0], control[1], status[0], status[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    // Above the standard and fixed numbers, so the launcher can move each end where it belongs.
    const int controlEnd = ::fcntl(control[0], F_DUPFD_CLOEXEC, 16);
    const int statusEnd = ::fcntl(status[1], F_DUPFD_CLOEXEC, 16);
    ::close(control[0]);
    ::close(status[1]);
    int sources[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
    int moved[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i)
        if (sources[i] >= 0) sources[i] = moved[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 16);
    const char* workdir = options.workdir.empty() ? nullptr : options.workdir.c_str();

    const pid_t pid = controlEnd < 0 || statusEnd < 0 ? -1 : ::fork();
    if (pid == 0) {
        if (::dup2(controlEnd, kControlFd) < 0 || ::dup2(statusEnd, kStatusFd) < 0) ::_exit(127);
        RunLauncher(program.c_str(), argv.data(), env, workdir, sources);
    }
    const int forkError = errno;
    for (int fd : {controlEnd, statusEnd, moved[0], moved[1], moved[2]})
        if (fd >= 0) ::close(fd);
    if (pid < 0) {
        errorCode = forkError;
        ::close(control[1]);
        ::close(status[0]);
        return false;
    }
    // Nothing comes before the end of the status pipe but an errno of a start that failed.
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t r = ::read(status[0], reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    ::close(status[0]);
    if (got == sizeof error) {
        ::close(control[1]);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        errorCode = error != 0 ? error : ENOEXEC;
        return false;
    }
    m_pid = pid;
    m_ownGroup = false;
    m_controlFd = control[1];
    m_reaping = true;
    m_pidfd = OpenPidfd(pid);
    return true;
}

void ChildProcess::Kill()
{
    if (!IsAlive()) return;
    if (m_reaping) {
        // The launcher ends the tree and then itself; killing it first would let orphans go.
        if (m_controlFd >= 0) ::close(m_controlFd);
        m_controlFd = -1;
        return;
    }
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

namespace {

// Enough for any encoder with its helpers; a larger tree is counted this far.
constexpr std::size_t kMaxTreeProcesses = 256;

// The thread ids of a process (/proc/<pid>/task); empty when it is gone.
std::vector<pid_t> ThreadsOf(pid_t pid)
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && task != end; task.increment(error)) {
        const std::string name = task->path().filename().string();
        char* last = nullptr;
        const long tid = std::strtol(name.c_str(), &last, 10);
        if (last != name.c_str() && *last == '\0' && tid > 0) threads.push_back(static_cast<pid_t>(tid));
    }
    return threads;
}

// The process pid and those it started, theirs and so on, parents before their children.
std::vector<pid_t> ProcessTree(pid_t pid)
{
    std::vector<pid_t> tree{pid};
    for (std::size_t i = 0; i < tree.size() && tree.size() < kMaxTreeProcesses; ++i) {
        for (const pid_t tid : ThreadsOf(tree[i])) {
            std::ifstream children("/proc/" + std::to_string(tree[i]) + "/task/" + std::to_string(tid) + "/children");
            for (long child = 0; children >> child && tree.size() < kMaxTreeProcesses;) {
                if (child > 0) tree.push_back(static_cast<pid_t>(child));
            }
        }
    }
    return tree;
}

// A thread's counts (ChildWork), given its stat line.
ChildWork::Thread ThreadWork(pid_t process, pid_t tid, const ProcessStat& stat)
{
    ChildWork::Thread thread;
    thread.process = process;
    thread.thread = tid;
    std::ifstream schedule("/proc/" + std::to_string(process) + "/task/" + std::to_string(tid) + "/schedstat");
    if (schedule >> thread.ran >> thread.waited >> thread.runs) return thread;
    thread.ran = stat.Number(14).value_or(0) + stat.Number(15).value_or(0);
    thread.waited = 0;
    thread.runs = 0;
    return thread;
}

// Where a thread said to sleep waits, as the kernel names it: "0" when it names none, which it
// does for a thread still on a run queue; empty when it cannot be read.
std::string WaitOf(pid_t process, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(tid) + "/wchan");
    std::string where;
    std::getline(in, where);
    return where;
}

// Fills `work` with the tree of `root` as it is now; true when a thread of it runs, waits for a
// processor or waits where no signal interrupts it.
bool LookAtTree(pid_t root, ChildWork& work)
{
    bool atWork = false;
    // A thread that is taken off the processor while the kernel works for it on its way to sleep
    // (a shell reaping the command it ran, so a launcher script between two steps) is said to
    // sleep while it waits for a processor, for as long as the machine is busy: the kernel names no
    // place where it waits, as for any thread still on a run queue (one just gone to sleep may stay
    // there until the processor next comes to it, and counts too, that once). It counts as at work
    // where the kernel names the waits of other threads of the tree, which shows that it names
    // waits at all.
    bool namedWait = false;
    bool unnamedWait = false;
    for (const pid_t process : ProcessTree(root)) {
        for (const pid_t tid : ThreadsOf(process)) {
            const std::optional<ProcessStat> stat = ProcessStat::ReadThread(process, tid);
            if (!stat) continue;
            const char state = stat->State();
            if (state == 'R' || state == 'D') {
                atWork = true;
            } else if (state == 'S' && !atWork) {
                const std::string where = WaitOf(process, tid);
                if (where == "0")
                    unnamedWait = true;
                else if (!where.empty())
                    namedWait = true;
            }
            work.threads.push_back(ThreadWork(process, tid, *stat));
        }
    }
    if (unnamedWait && namedWait) atWork = true;
    std::sort(work.threads.begin(), work.threads.end(), [](const ChildWork::Thread& a, const ChildWork::Thread& b) {
        return a.process != b.process ? a.process < b.process : a.thread < b.thread;
    });
    return atWork;
}

}  // namespace

ChildWork ChildProcess::WorkSoFar() const
{
    ChildWork work;
    if (IsAlive()) LookAtTree(m_pid, work);
    return work;
}

bool ChildProcess::AtWorkSince(const ChildWork& before) const
{
    if (!IsAlive()) return false;
    ChildWork now;
    return LookAtTree(m_pid, now) || now != before;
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
    if (m_controlFd >= 0) ::close(m_controlFd);
    m_pidfd = -1;
    m_controlFd = -1;
    m_reaping = false;
    m_pid = -1;
    m_ownGroup = false;
    return code;
}

}  // namespace vsl::platform
