#pragma once
// What a shell command printed on its standard output (m68k-linux-gnu-nm, objdump, unadf, sox, ffprobe
// ...): the tests check our results with Debian's programs this way. A command whose report goes to
// standard error (sox's "stat") says "2>&1" itself.

#include <cstdio>
#include <string>

namespace vsl::testing {

// Empty when the command could not be started.
inline std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// Empty when the command ran and exited 0; otherwise what it printed on either stream ("failed" when
// it printed nothing).
inline std::string CommandFailure(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "popen failed";
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    return ::pclose(pipe) == 0 ? "" : output.empty() ? "failed" : output;
}

}  // namespace vsl::testing
