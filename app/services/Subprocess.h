#pragma once
// Runs one external program to completion and hands its output to the caller line by line.
//
// The command is an argument list passed straight to the program (no shell, no quoting). Standard
// output and standard error share one pipe unless the options part them, so lines arrive in the
// order the child wrote them;
// standard input is the caller's own unless the options say /dev/null. The child leads a process group of its own: a cancel ends it
// together with everything it started, and whatever is still left of the group when the child
// ends is killed as well, so nothing started here outlives the run.
//
// Threading: Run blocks its thread (run it on a worker) and calls the line callback there. Cancel
// and the destructor may be called from any thread at any time; a lock shared with the reaping
// step in Run makes sure they never signal a process or group that has already been collected.
// Destroy the object only after Run has returned.
//
// States:
//   idle    --Run starts the child-->       running
//   running --child ends / Cancel-->        idle (Run returns)
// The cancel flag is cleared when Run starts, so a Cancel before Run has no effect on that run.

#include "platform/ChildProcess.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

struct SubprocessOptions {
    // Working folder of the child; empty means the caller's current folder.
    std::string workdir;
    // Environment overrides applied in order to a copy of the caller's environment: a value sets
    // the variable, no value removes it. Names are case-sensitive. Empty: inherit unchanged.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // When set, only these variables of the caller's environment reach the child (before the
    // overrides apply): a program named by a document or a tool gets what it needs, not the
    // caller's secrets.
    std::optional<std::vector<std::string>> inherit;
    // Standard input from /dev/null instead of the caller's own.
    bool nullInput = false;
    // When set, standard error has a pipe of its own and its lines come here, standard output's to
    // Run's callback; unset, both share one pipe and that callback.
    std::function<void(const std::string&)> onErrorLine;
    // A line longer than this is handed on in pieces of this many bytes, so a stream without line
    // breaks never piles up here; 0 keeps every line whole.
    std::size_t maxLineBytes = 0;
    // The child runs under a launcher that ends everything it started when it ends, also what left
    // its process group (ChildProcess's reapDescendants).
    bool reapDescendants = false;
};

class Subprocess {
public:
    using LineCallback = std::function<void(const std::string&)>;

    Subprocess() = default;
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Returns the child's exit code (128 + signal number when a signal ended it), 1 when the run
    // was cancelled, -1 when nothing was started (empty list, no pipe, program or folder not
    // usable, an override name that is empty or holds "="). Lines are split at every carriage
    // return or line feed; empty lines are dropped; a last line without terminator is delivered.
    // An exception from the callback ends the child before it propagates.
    int Run(const std::vector<std::string>& args, const LineCallback& onLine, const SubprocessOptions& options);
    int Run(const std::vector<std::string>& args, const LineCallback& onLine);

    // Kills the running child and its process group; does not wait. Safe from any thread.
    void Cancel();

    // The environment a child would get: the caller's, with the overrides applied, as sorted
    // "NAME=value" strings. Empty optional when an override name is unusable.
    static std::optional<std::vector<std::string>>
    BuildEnvironment(const std::vector<std::pair<std::string, std::optional<std::string>>>& overrides,
                     const std::optional<std::vector<std::string>>& inherit = std::nullopt);

private:
    void KillLocked();

    std::atomic<bool> m_cancel{false};
    // Guards m_child, and makes Cancel's setting of the flag and its kill one step, so a Cancel is
    // either wholly before a run (no effect) or wholly inside it.
    std::mutex m_childMutex;
    platform::ChildProcess m_child;
};

}  // namespace vsl::core
