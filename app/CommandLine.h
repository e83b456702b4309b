#pragma once
// The program's command line, read in two passes.
//
// The first pass (before anything else in main) fills the launch options. The second pass collects
// the start-up actions (disks to open, host folders to mount, run, turbo, mute, audio recording,
// scenario replay) that main carries out once the window and the application exist. Both look at
// every argument after the program path, in order. An option neither pass knows (a word beginning
// with "-" that is no option's value) is refused before anything starts: UnknownOption names it, and
// main prints it with the usage text. A bare argument (not an option, not an option's value) names a
// disk image, wherever it stands, as the usage line "[options] [filename]" shows.
//
// Paths of the second pass are made absolute against the folder the program was started from,
// because start-up moves the working folder to the program's own folder before they are used.

#include "app/LaunchOptions.h"
#include "core/launch/HostDirectoryMount.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// What the second pass asks start-up to do.
struct StartupActions {
    std::string dh0Dir;
    std::string dh1Dir;
    bool dh0ReadOnly = false;
    bool dh1ReadOnly = false;
    std::vector<std::string> diskImages;  // in order of appearance
    bool run = false;
    bool turbo = false;
    bool mute = false;
    std::string audioRecordPath;
    std::string audioTap = "both";
    double recordSeconds = 10.0;
    std::string scenarioPath;
    bool blessScenario = false;  // the scenario is blessed (its replay kept as its golden table), not judged
    bool exitAfterRecord = false;
    bool exitAfterPlay = false;  // the run ends once the scenario's replay has ended
};

class CommandLine {
public:
    CommandLine() = delete;

    // True when any argument after the program path is exactly "-h", "/?" or "--help", wherever it
    // stands (also where an option expects its value).
    static bool HasHelpSwitch(int argc, const char* const* argv);

    // The first argument that looks like an option ("-" first) but is none of either pass's, nor the
    // value of an option that takes the next argument; none when every option is known.
    static std::optional<std::string> UnknownOption(int argc, const char* const* argv);

    // The first option that takes the next argument as its value but has none: it ends the line,
    // or the program's own option follows it ("--model --run"). None when every such option has one.
    static std::optional<std::string> MissingValue(int argc, const char* const* argv);

    // The usage text; with the machine names --model takes, a line after --model lists them, and
    // the names of the models that are listed but cannot run here on a line of their own.
    static std::string UsageText(const std::vector<std::string>& models = {},
                                 const std::vector<std::string>& idleModels = {});
    static void PrintUsage(std::FILE* stream, const std::vector<std::string>& models = {},
                           const std::vector<std::string>& idleModels = {});

    // Fills options from the first-pass options. Relative --profile folders are made absolute
    // against the current working folder, so call this before the working folder changes.
    static void ReadFirstPass(int argc, const char* const* argv, LaunchOptions& options);

    // Collects the second-pass options. Relative paths are made absolute against launchFolder (the
    // folder the program was started from); an empty launchFolder leaves them as given.
    static StartupActions ReadSecondPass(int argc, const char* const* argv, const std::filesystem::path& launchFolder);

    // Puts the folders of --dh0-dir and --dh1-dir into the configured mounts (DH0 then DH1): each
    // drive given becomes an enabled host folder named after the drive, read-only as --dh0-ro or
    // --dh1-ro say; DH0 boots (priority 0) and DH1 does not (-128), so that a folder given alone
    // starts the machine. The drives' other fields stay as configured. False, with the mounts
    // untouched, when no folder was given.
    static bool ApplyDriveFolders(const StartupActions& actions, std::array<HostDirectoryMount, 2>& mounts);

    // Reads a port value: decimal digits only (no blanks, sign or trailing text), given only when
    // it lies in 1..65535; anything else names no port, and the server keeps its own.
    static std::optional<int32_t> ParsePort(const char* text);
};

}  // namespace vsl::core
