#pragma once
// "Open in the editor" for a source line: finds Visual Studio Code's "code" launcher on PATH and
// starts it at the file and line, on a detached thread, so the interface never waits for it. The
// file name comes from debug information, so it never reaches a shell: the launcher gets an
// argument vector, with the file made absolute (a name beginning with "-" cannot become an
// option), a cleared environment plus what a desktop program needs, /dev/null as its input and a
// time limit after which it and everything it started are ended.
//
// Stateless; OpenInVsCode runs on the UI thread and returns at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

struct EditorCommand {
    std::vector<std::string> args;  // the program, then its arguments
    std::string Describe() const;
};

class EditorLauncher {
public:
    static constexpr int kTimeLimitSeconds = 60;

    // The launcher on this host: "code" in the folders of PATH.
    static std::optional<std::string> FindVsCodeLauncher();
    // The search itself: PATH split at ":", relative and empty folders skipped, the first folder
    // whose "code" passes the test.
    static std::optional<std::string> FindVsCodeLauncher(std::string_view pathList,
                                                         const std::function<bool(const std::string&)>& isExecutable);
    // launcher, "-g", <absolute file>:<line> (line 0 counts as 1); empty for an empty launcher or file.
    static EditorCommand MakeVsCodeGoto(std::string_view launcher, std::string_view file, uint32_t line);
    // True once the launch thread is started; false with the reason.
    static bool OpenInVsCode(const std::string& file, uint32_t line, std::string& error);
};

}  // namespace vsl::core
