/*
 * Opens a source file at a line in the desktop editor without blocking the caller. OpenInVsCode
 * searches PATH for the launcher, builds the argument list and hands it to a detached thread that
 * runs the child with a reduced environment. That thread starts a second one as a watchdog, and
 * the two share the child and a finished flag through shared pointers. Problems before the thread
 * starts come back in `error`; later ones reach just the log.
 */
#include "core/debug/EditorLauncher.h"

#include "app/services/Logger.h"
#include "app/services/Subprocess.h"
#include "core/launch/PathText.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace vsl::core {

namespace {

namespace fs = std::filesystem;

// What a desktop program needs of the environment; everything else is removed for the child.
constexpr const char* kKeptVariables[] = {"PATH",
                                          "HOME",
                                          "USER",
                                          "LOGNAME",
                                          "DISPLAY",
                                          "WAYLAND_DISPLAY",
                                          "XAUTHORITY",
                                          "XDG_RUNTIME_DIR",
                                          "XDG_CONFIG_HOME",
                                          "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME",
                                          "DBUS_SESSION_BUS_ADDRESS",
                                          "LANG",
                                          "LC_ALL",
                                          "TMPDIR"};

// Works by subtraction: each variable whose name is not exactly one of the kept ones gets an entry
// without a value, which asks for its removal.
std::vector<std::pair<std::string, std::optional<std::string>>> ClearedEnvironment()
{
    std::vector<std::pair<std::string, std::optional<std::string>>> overrides;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        // An entry without '=' or with nothing before it has no name to remove.
        if (equals == 0 || equals == std::string_view::npos) continue;
        const std::string name(text.substr(0, equals));
        bool kept = false;
        for (const char* keep : kKeptVariables) kept = kept || name == keep;
        if (!kept) overrides.emplace_back(name, std::nullopt);
    }
    return overrides;
}

bool IsExecutableFile(const std::string& path)
{
    std::error_code ec;
    // The file type is tested as well because folders commonly carry the execute permission too.
    // The error code form returns false for a missing path instead of throwing.
    return fs::is_regular_file(pathtext::FromUtf8(path), ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// For the log: arguments are joined without quoting, so a path with spaces cannot be told from two
// arguments.
std::string EditorCommand::Describe() const
{
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

std::optional<std::string> EditorLauncher::FindVsCodeLauncher()
{
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty list, whose one empty entry is skipped, so nothing is found.
    return FindVsCodeLauncher(path != nullptr ? path : "", IsExecutableFile);
}

std::optional<std::string>
EditorLauncher::FindVsCodeLauncher(std::string_view pathList,
                                   const std::function<bool(const std::string&)>& isExecutable)
{
    if (!isExecutable) return std::nullopt;
    size_t start = 0;
    // `start` moves one past each separator and ends beyond the size: "/a:/b" is cut at 0 and 3,
    // then 6 > 5 stops the loop.
    while (start <= pathList.size()) {
        size_t end = pathList.find(':', start);
        if (end == std::string_view::npos) end = pathList.size();
        const std::string folder(pathList.substr(start, end - start));
        start = end + 1;
        // An empty or relative entry names the current folder, which a file name from debug
        // information could have been written into: skipped.
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = pathtext::Utf8((pathtext::FromUtf8(folder) / "code").lexically_normal());
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

// Empty args mean that no command could be built; callers must test for that before running it.
EditorCommand EditorLauncher::MakeVsCodeGoto(std::string_view launcher, std::string_view file, uint32_t line)
{
    EditorCommand command;
    if (launcher.empty() || file.empty()) return command;
    std::error_code ec;
    // An absolute path does not depend on the folder the child runs in, and its leading slash
    // keeps a file name that begins with '-' from looking like an option.
    fs::path target = fs::absolute(pathtext::FromUtf8(std::string(file)), ec);
    if (ec) target = fs::current_path(ec) / pathtext::FromUtf8(std::string(file));
    command.args = {std::string(launcher), "-g",
                    pathtext::Utf8(target.lexically_normal()) + ":" + std::to_string(line == 0 ? 1 : line)};
    return command;
}

// True means that the launch was handed to the thread, not that the editor opened.
bool EditorLauncher::OpenInVsCode(const std::string& file, uint32_t line, std::string& error)
{
    const std::optional<std::string> launcher = FindVsCodeLauncher();
    if (!launcher) {
        error = "VS Code was not found on PATH. Install the 'code' command (VS Code: Shell Command: Install 'code' "
                "command in PATH).";
        return false;
    }
    const EditorCommand command = MakeVsCodeGoto(*launcher, file, line);
    if (command.args.empty()) {
        error = "could not build a VS Code command for " + file;
        return false;
    }
    Logger::Log(LogLevel::Info, "Opening in VS Code: {}", command.Describe());
    // The arguments are copied into the thread because it is detached and outlives `command`.
    std::thread([args = command.args] {
        auto child = std::make_shared<Subprocess>();
        struct Deadline {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
        };
        auto deadline = std::make_shared<Deadline>();
        // The editor's launcher returns at once; one that hangs is ended with what it started.
        std::thread watchdog([child, deadline] {
            // The predicate is checked before waiting, so a child that ended before the watchdog
            // got here is noticed at once, and a spurious wake-up does not count as the end.
            std::unique_lock<std::mutex> lock(deadline->mutex);
            if (!deadline->done.wait_for(lock, std::chrono::seconds(kTimeLimitSeconds),
                                         [&] { return deadline->finished; }))
                child->Cancel();
        });
        SubprocessOptions options;
        options.env = ClearedEnvironment();
        options.nullInput = true;
        const int code = child->Run(
            args, [](const std::string& text) { Logger::Log(LogLevel::Info, "VS Code: {}", text); }, options);
        {
            // Set under the mutex so that the change cannot fall between the watchdog's check and
            // its sleep, which would lose the notification and hold the join below until the time
            // limit.
            std::lock_guard<std::mutex> lock(deadline->mutex);
            deadline->finished = true;
        }
        deadline->done.notify_all();
        // Needed before `watchdog` goes out of scope: destroying a thread that is still joinable
        // terminates the whole program.
        watchdog.join();
        if (code == -1) Logger::Log(LogLevel::Error, "Could not launch VS Code ({}).", args.front());
    }).detach();
    return true;
}

}  // namespace vsl::core
