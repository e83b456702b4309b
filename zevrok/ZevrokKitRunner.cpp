/*
 * Finds the command, checks its script, runs it in a new folder and turns what happened into one
 * ZevrokKitResult. A command the kit lacks or a script outside its folder returns early with ran
 * false, before any folder is made. Otherwise the child's lines go into two tails while a watchdog
 * holds the time limit, and the report is read before the run folder is removed. The report's
 * issues come first; at most one of the runner's own is added after them.
 */
#include "zevrok/ZevrokKitRunner.h"

#include "app/services/JsonText.h"
#include "zevrok/ZevrokKitEnvironment.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/ZevrokOutputTail.h"
#include "zevrok/ZevrokWatchdog.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// Shared by all runs of the process, so two runs of one command at the same clock value still get
// different folder names.
std::atomic<uint64_t> runCounter{0};

const std::vector<std::string> kRunnerBlocks = {"push", "inject", "write"};

// Whether `script` names a file inside the kit's folder once links and ".." are resolved.
bool InsideKit(const fs::path& kitDir, const fs::path& script)
{
    std::error_code ec;
    const fs::path root = fs::canonical(kitDir, ec);
    if (ec) return false;
    // Links are resolved before comparing, since a link inside the folder may lead out of it. The
    // script need not exist for this, but the kit's folder must.
    const fs::path target = fs::weakly_canonical(script, ec);
    if (ec) return false;
    const fs::path relative = target.lexically_relative(root);
    // With the kit in /k, /k/a.py gives "a.py" and passes; /x/a.py gives "../x/a.py" and is
    // refused, as is "." for the folder itself.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

ZevrokKitResult ZevrokRunKit(const ZevrokKitInfo& kit, const ZevrokTools& tools, const std::string& command,
                             const std::vector<std::string>& extra, int32_t timeoutMs, Subprocess* subprocess,
                             const std::string& scratch, const std::atomic<bool>* stop)
{
    ZevrokKitResult result;
    const auto found = kit.commands.find(command);
    if (found == kit.commands.end()) {
        result.issues.push_back(ZevrokMakeIssue("block", "kit.role", "The kit has no " + command + " command",
                                                kit.path + " names no \"" + command + "\" command.", kRunnerBlocks));
        return result;
    }
    const fs::path script = fs::path(kit.dir) / fs::path(found->second.front());
    if (!InsideKit(fs::path(kit.dir), script)) {
        result.issues.push_back(
            ZevrokMakeIssue("block", "kit.script", "The kit's " + command + " script is not in the kit's folder",
                            script.string() + " is outside " + kit.dir + ", so it is not run.", kRunnerBlocks));
        return result;
    }

    const uint64_t number = runCounter.fetch_add(1);
    const int64_t clock = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string base = scratch.empty() ? ZevrokScratchDir(std::string()) : scratch;
    const fs::path runDir = fs::path(base) / (command + "-" + std::to_string(clock) + "-" + std::to_string(number));
    // The scratch folder is this user's alone; the run folder is new (made exclusively) or not used.
    const bool made = ZevrokMakePrivateFolder(base, nullptr) && ::mkdir(runDir.c_str(), 0700) == 0;
    const fs::path reportPath = runDir / "report.json";

    const std::string python = ZevrokPythonOf(tools);
    std::vector<std::string> args = {python, script.string()};
    args.insert(args.end(), found->second.begin() + 1, found->second.end());
    args.insert(args.end(), extra.begin(), extra.end());
    // Added after the kit's own words and extra, so the report path stays last whatever the caller
    // passes.
    args.push_back(reportPath.string());

    SubprocessOptions options = ZevrokKitEnvironment(tools.toolsDir);
    options.workdir = made ? runDir.string() : (runDir / "missing").string();
    ZevrokOutputTail out, errors;
    options.onErrorLine = [&errors](const std::string& line) { errors.Add(line); };
    options.maxLineBytes = ZevrokOutputTail::kMaxLineBytes;
    Subprocess own;
    Subprocess& run = subprocess ? *subprocess : own;
    const auto started = std::chrono::steady_clock::now();
    bool stopped = false;
    {
        // Started before Run, which blocks, and destroyed before `own`, so the handle it was given
        // outlives it.
        ZevrokWatchdog watchdog(run, timeoutMs, stop);
        result.exitCode = run.Run(
            args, [&out](const std::string& line) { out.Add(line); }, options);
        result.timedOut = watchdog.Finish();
        stopped = watchdog.Stopped();
    }
    result.output = out.Text();
    result.errors = errors.Text();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.ran = result.exitCode != -1;

    std::error_code ec;
    // symlink_status does not follow a link, so only a real file at this path is read as the
    // report.
    if (made && fs::is_regular_file(fs::symlink_status(reportPath, ec)))
        result.report = ParseJsonOrDiscarded(ZevrokReadText(reportPath.string()));
    if (result.report.is_discarded()) result.report = nullptr;
    if (made) fs::remove_all(runDir, ec);

    result.issues = ZevrokParseIssues(result.report);
    // The order of the cases matters: a stopped or timed-out child may also have a nonzero exit
    // code, which would otherwise be reported as a plain failure.
    if (!result.ran) {
        result.issues.push_back(ZevrokMakeIssue("block", "tool.python", "The kit could not be run",
                                                "Could not start " + python + ".", kRunnerBlocks));
    } else if (stopped) {
        result.issues.push_back(ZevrokMakeIssue("block", "kit.cancelled", "The kit's " + command + " was stopped",
                                                "Stopped after " + std::to_string(int(result.seconds)) + " s.", {}));
    } else if (result.timedOut) {
        result.issues.push_back(ZevrokMakeIssue("block", "kit.timeout", "The kit's " + command + " took too long",
                                                "Stopped after " + std::to_string(timeoutMs / 1000) + " s.",
                                                kRunnerBlocks));
    } else if (result.exitCode != 0 && result.issues.empty()) {
        // Reached only when the report named no issue. Errors follow output, so the cut favours
        // them: 500 bytes of output and 400 of errors make 900, the first 300 go, and 200 of
        // output and all the errors stay.
        const std::string printed = result.output + result.errors;
        const std::string tail = printed.size() <= 600 ? printed : "..." + printed.substr(printed.size() - 600);
        result.issues.push_back(ZevrokMakeIssue("block", "kit." + command, "The kit's " + command + " failed",
                                                "Exit " + std::to_string(result.exitCode) + ": " + tail,
                                                kRunnerBlocks));
    }
    return result;
}

}  // namespace vsl::core
