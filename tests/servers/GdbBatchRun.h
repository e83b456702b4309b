#pragma once
// Runs gdb-multiarch in batch mode on a script while the test answers the server's packets (or runs
// the machine's frames) on its own thread, and gives back what gdb printed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vsl::testing {

struct GdbBatchResult {
    bool ended = false;   // gdb finished before the limit (it was killed otherwise)
    bool killed = false;  // killed because `killWhen` said so
    std::string said;     // its standard output and error
};

// gdb-multiarch -batch -nx -x `script`, its output going to `output`; `meanwhile` is called over and
// over until gdb ends or `limit` passes, when gdb is killed; it is killed at once (SIGKILL, as a client
// that dies) when `killWhen` is given and answers true.
inline GdbBatchResult RunGdbBatch(const std::filesystem::path& script, const std::filesystem::path& output,
                                  std::chrono::steady_clock::duration limit, const std::function<void()>& meanwhile,
                                  const std::function<bool()>& killWhen = nullptr)
{
    GdbBatchResult result;
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execlp("gdb-multiarch", "gdb-multiarch", "-batch", "-nx", "-x", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child <= 0) return result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!result.ended && std::chrono::steady_clock::now() < deadline) {
        result.ended = ::waitpid(child, &status, WNOHANG) == child;
        if (result.ended) break;
        if (killWhen && killWhen()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.killed = true;
            break;
        }
        meanwhile();
    }
    if (!result.ended && !result.killed) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::stringstream read;
    read << std::ifstream(output).rdbuf();
    result.said = read.str();
    return result;
}

}  // namespace vsl::testing
