#pragma once
// Starts a long-lived external program and feeds it bytes through its standard input, while its
// standard output and standard error go to a log file (created anew). The producer's counterpart
// of Subprocess: write the stream, then Finish (close the input and wait) or Kill.
//
// The input pipe asks for an 8 MiB buffer (the system may grant less, 1 MiB by default on Linux);
// a Write blocks while the buffer is full. SIGPIPE is ignored process-wide from the first Start on,
// so a write to a child that has gone fails instead of ending the program.
//
// Threading: no lock. Calls on one object must not overlap; Finish or Kill only after the last
// Write has returned.
//
// States: idle --Start--> running --Finish/Kill--> idle (reusable). A failed Start stays idle.

#include "platform/ChildProcess.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {

class PipeProcess {
public:
    static constexpr std::size_t kInputBufferSize = 8 * 1024 * 1024;
    static constexpr int kBusyWaits = 8;

    PipeProcess() = default;
    // Ends a running child as Kill does.
    ~PipeProcess();
    PipeProcess(const PipeProcess&) = delete;
    PipeProcess& operator=(const PipeProcess&) = delete;

    // args[0] is the program (looked up on PATH). On failure error holds "already running",
    // "nothing to run", "could not create a pipe", "could not create the log file <path>" or
    // "could not start <program> (error <n>: <reason>)"; it is cleared on success.
    bool Start(const std::vector<std::string>& args, const std::filesystem::path& logPath, std::string& error);

    // True when every byte went into the pipe; false when not running, after Finish/Kill, or when
    // the child has closed its input (ended). A count of 0 on a running child is true.
    bool Write(const void* data, std::uint64_t size);

    // When above 0, a Write that makes no progress for this long gives up (false), so a child that
    // stops reading without ending cannot hold the writer forever. A child at work meanwhile
    // (ChildProcess::AtWorkSince: it ran or waited for a processor, however briefly, started or
    // ended a process, or waits for a processor or the disk now: an encoder on a busy machine, one
    // starved at the idle priority, a wrapper script still starting it, or one still loading its
    // own files) is waited for again, up to busyWaits times in a row; one whose threads all slept
    // throughout is not. 0 (the default): no limit.
    void SetWriteTimeout(int milliseconds, int busyWaits = kBusyWaits)
    {
        m_writeTimeoutMs = milliseconds;
        m_busyWaits = busyWaits;
    }

    // Closes the input, waits for the child and returns its exit code (128 + signal number when a
    // signal ended it); -1 when no child exists.
    int Finish();
    // As Finish, but a child that has not ended timeoutMs after its input closed is killed; its
    // code is then 128 + 9.
    int Finish(int timeoutMs);

    // Ends the child at once and waits for it to go; no effect without a child.
    void Kill();

    bool IsRunning() const { return m_running; }

private:
    platform::ChildProcess m_child;
    platform::UniqueFd m_input;
    bool m_running = false;
    int m_writeTimeoutMs = 0;
    int m_busyWaits = kBusyWaits;
};

}  // namespace vsl::core
