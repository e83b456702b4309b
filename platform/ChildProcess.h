#pragma once
// One child process started from an argument list (no shell), held through a pidfd until it is
// reaped.
//
// The child starts with every signal at its default action and an empty signal mask, whatever the
// parent ignores or blocks (an ignored SIGPIPE, say, would otherwise survive exec). Only the
// descriptors named as its standard streams are passed on; everything else the process opens
// should be close-on-exec.
//
// With ownProcessGroup the child leads a new process group, so Kill also ends every descendant
// that stays in the group (one that moves to a group or session of its own escapes).
//
// With reapDescendants nothing escapes: the child runs under a small launcher of ours that adopts
// every orphan of the child's tree (a child subreaper). When the child ends, when Kill is called or
// when this process dies, the launcher ends the child's group and every descendant left, also one
// that moved to a session of its own, collects them, and exits last with the child's exit code.
// Pid is then the launcher's; a pipe given as a standard stream is closed by the time it exits.
//
// Threading: not synchronised. The owner must make sure Kill never overlaps Reap (a lock around
// both does it): once reaped, the child's process id and group id may belong to someone else.
// WaitForExit may run outside that lock, since it leaves the child unreaped.
//
// States: empty --Spawn--> alive --Reap--> empty. Kill and WaitForExit act only while alive.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::platform {

struct SpawnOptions {
    // Working folder of the child; empty means the parent's.
    std::string workdir;
    // Full environment as "NAME=value" strings; null means the parent's own.
    const std::vector<std::string>* environment = nullptr;
    // Descriptors that become the child's standard streams; -1 keeps the parent's.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    bool ownProcessGroup = false;
    bool reapDescendants = false;
};

// What a child's process tree has done up to one moment: each of its threads with the processor time
// it has used, the time it has waited for a processor and how often it was given one
// (/proc/<pid>/task/<tid>/schedstat, in nanoseconds; where the system keeps no such counts, the user
// and system time of the thread's stat line, in clock ticks). The kernel brings a thread's counts up
// to date when it leaves a processor, so two looks are the same only when no thread of the tree ran
// or was taken off a processor's queue between them and no process of it started or ended.
struct ChildWork {
    struct Thread {
        pid_t process = 0;
        pid_t thread = 0;
        std::uint64_t ran = 0;
        std::uint64_t waited = 0;
        std::uint64_t runs = 0;
        bool operator==(const Thread&) const = default;
    };
    std::vector<Thread> threads;  // by process and thread id
    bool operator==(const ChildWork&) const = default;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still held is killed and reaped, so none is left running or as a zombie.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts args[0] (looked up on PATH when it has no slash) with args as its argument vector.
    // Fails (returns false with an errno value in errorCode) when a child is already held, args is
    // empty or holds a NUL character, or the program, folder or descriptors cannot be used.
    bool Spawn(const std::vector<std::string>& args, const SpawnOptions& options, int& errorCode);

    bool IsAlive() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Sends SIGKILL to the child and, when it leads its own group, to the whole group. No effect
    // once reaped. Does not wait.
    void Kill();

    // Blocks until the child has ended, leaving it unreaped so its ids stay reserved.
    void WaitForExit();
    // Waits at most timeoutMs for the child to end, leaving it unreaped; true when it has ended.
    bool WaitForExitFor(int timeoutMs);

    // What the child and the processes it started have done so far, to compare with a later look
    // (AtWorkSince); empty when no child is held.
    ChildWork WorkSoFar() const;
    // Whether the child was at work since `before` was taken: a thread of it, or of a process it
    // started, ran or waited for a processor meanwhile, a process of that tree started or ended, or
    // a thread now runs, waits for a processor, or waits in the kernel where no signal interrupts it
    // (reading from the disk, most often). A child starved of the processor on a busy machine uses
    // next to none, less than a clock tick in a long while, and is at work all the same; one whose
    // threads all slept throughout (waiting for input, a timer or a child that sleeps) is not. False
    // when no child is held.
    bool AtWorkSince(const ChildWork& before) const;

    // Waits for the child, kills what is left of its group, collects it and returns its exit code:
    // the status it passed to exit, 128 plus the signal number when a signal ended it, 1 when the
    // status cannot be read, -1 when no child is held.
    int Reap();

private:
    bool SpawnReaping(const std::vector<std::string>& args, const SpawnOptions& options, int& errorCode);

    pid_t m_pid = -1;
    // Reaping launcher only: closing it tells the launcher to end the child's tree.
    int m_controlFd = -1;
    bool m_reaping = false;
    int m_pidfd = -1;
    bool m_ownGroup = false;
};

}  // namespace vsl::platform
