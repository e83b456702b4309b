/*
 * Finds out which tool versions are installed by running the tools and reading what they print.
 * Each probe is a child process under a watchdog, and its output lines are picked apart by
 * position or by a marker. Only a failed Python probe sets the error; a missing lz4 module or
 * salvador just leaves its version empty.
 */
#include "zevrok/ZevrokTools.h"

#include "app/services/Subprocess.h"
#include "zevrok/ZevrokKitEnvironment.h"
#include "zevrok/ZevrokWatchdog.h"

#include <filesystem>
#include <vector>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// The order of the prints is what ZevrokProbeTools relies on: Python's version first, lz4's
// second. The except branch prints an empty line, so a missing module does not make the whole
// probe fail.
const char* const kProbeScript = "import sys\n"
                                 "print(sys.version.split()[0])\n"
                                 "try:\n"
                                 " import lz4\n"
                                 " print(lz4.__version__)\n"
                                 "except Exception:\n"
                                 " print('')";

// Runs one probe with the kit's environment and its time limit: the exit code (-1 not started, or
// ended at the limit) and the lines.
int RunProbe(const std::vector<std::string>& args, int timeLimitMs, std::vector<std::string>& lines)
{
    Subprocess run;
    SubprocessOptions options = ZevrokKitEnvironment(std::string());
    // Set up before Run, which blocks, so that the time limit covers the whole run.
    ZevrokWatchdog watchdog(run, timeLimitMs);
    const int code = run.Run(
        args, [&lines](const std::string& line) { lines.push_back(line); }, options);
    // Finish tells whether the limit was hit; the child's own exit code then no longer counts.
    return watchdog.Finish() ? -1 : code;
}

}  // namespace

std::string ZevrokPythonOf(const ZevrokTools& tools)
{
    return tools.python.empty() ? std::string("python") : tools.python;
}

ZevrokToolVersions ZevrokProbeTools(const ZevrokTools& tools, int timeLimitMs)
{
    ZevrokToolVersions versions;
    const std::string python = ZevrokPythonOf(tools);
    std::vector<std::string> lines;
    const int code = RunProbe({python, "-c", kProbeScript}, timeLimitMs, lines);
    if (code != 0 || lines.empty()) {
        versions.error = "could not run " + python;
    } else {
        versions.ok = true;
        versions.python = lines[0];
        if (lines.size() > 1) versions.lz4 = lines[1];
    }

    if (tools.toolsDir.empty()) return versions;
    std::string salvador;
    for (const char* name : {"salvador.exe", "salvador"}) {
        const fs::path candidate = fs::path(tools.toolsDir) / name;
        // With an error code, a folder that cannot be read counts as no match instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) {
            salvador = candidate.string();
            break;
        }
    }
    if (salvador.empty()) return versions;
    // RunProbe appends, so Python's lines must go first.
    lines.clear();
    // The exit code is ignored here; only the printed text decides.
    RunProbe({salvador}, timeLimitMs, lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // The version is the run of digits and dots after the first " v": "tool v1.4.2 by" gives
    // "1.4.2".
    const size_t at = text.find(" v");
    if (at == std::string::npos) return versions;
    for (size_t i = at + 2; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i)
        versions.salvador += text[i];
    return versions;
}

}  // namespace vsl::core
