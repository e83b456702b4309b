#include "app/CommandLine.h"

#include "app/services/Logger.h"
#include "app/services/WholeNumber.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace vsl::core {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Paths typed on the command line mean what they meant in the shell that started us.
std::string ResolveAgainst(const std::filesystem::path& launchFolder, const std::string& path)
{
    if (path.empty() || launchFolder.empty()) return path;
    std::filesystem::path p(path);
    if (p.is_absolute()) return path;
    return (launchFolder / p).string();
}

// The first-pass options that take the next argument as their value.
bool IsFirstPassValueOption(std::string_view arg)
{
    return arg == "--profile" || arg == "--http-port" || arg == "--mcp-port" || arg == "--gdb-port" ||
           arg == "--mcp-token" || arg == "--mcp-token-file" || arg == "--model";
}

// The second-pass options that take the next argument as their value (they also take "=value").
bool IsSecondPassValueOption(std::string_view arg)
{
    return arg == "--dh0-dir" || arg == "--dh1-dir" || arg == "--record-audio" || arg == "--play-scenario" ||
           arg == "--bless-scenario";
}

// Options that stand alone, and those whose value follows "=" in the same argument.
bool IsKnownSwitchOrJoinedOption(std::string_view arg)
{
    static constexpr std::string_view kSwitches[] = {"-h",
                                                     "--help",
                                                     "--silent",
                                                     "--minimized",
                                                     "--hidden",
                                                     "--private-features",
                                                     "--dh0-ro",
                                                     "--dh1-ro",
                                                     "--run",
                                                     "--turbo",
                                                     "--mute",
                                                     "--exit-after-record",
                                                     "--exit-after-play"};
    static constexpr std::string_view kJoined[] = {
        "--dh0-dir=",       "--dh1-dir=",       "-ADF=", "--record-audio=", "--record-tap=", "--record-seconds=",
        "--play-scenario=", "--bless-scenario="};
    for (const std::string_view known : kSwitches)
        if (arg == known) return true;
    for (const std::string_view prefix : kJoined)
        if (StartsWith(arg, prefix)) return true;
    return false;
}

// The names after a heading, wrapped within 78 columns under the option's text.
std::string WrappedNames(const std::string& heading, const std::vector<std::string>& names)
{
    std::string text;
    std::string row = heading;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string word = " " + names[i] + (i + 1 < names.size() ? "," : ".");
        if (row.size() + word.size() > 78) {
            text += row + "\n";
            row = "                   ";
        }
        row += word;
    }
    return text + row + "\n";
}

// Whether an argument is one of the program's own options (so no value another option waits for).
bool IsOption(std::string_view arg)
{
    return IsFirstPassValueOption(arg) || IsSecondPassValueOption(arg) || IsKnownSwitchOrJoinedOption(arg) ||
           arg == "/?";
}

}  // namespace

std::optional<std::string> CommandLine::MissingValue(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (!IsFirstPassValueOption(arg) && !IsSecondPassValueOption(arg)) continue;
        if (i + 1 >= argc || IsOption(argv[i + 1] != nullptr ? argv[i + 1] : "")) return std::string(arg);
        ++i;
    }
    return std::nullopt;
}

std::optional<std::string> CommandLine::UnknownOption(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (IsFirstPassValueOption(arg) || IsSecondPassValueOption(arg)) {
            ++i;  // its value, whatever it looks like
            continue;
        }
        if (!StartsWith(arg, "-") || IsKnownSwitchOrJoinedOption(arg)) continue;
        return std::string(arg);
    }
    return std::nullopt;
}

bool CommandLine::HasHelpSwitch(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h" || arg == "/?" || arg == "--help") return true;
    }
    return false;
}

std::string CommandLine::UsageText(const std::vector<std::string>& models, const std::vector<std::string>& idleModels)
{
    static const char* const kLines[] = {
        "Usage: vislanto [options] [filename]\n\n",
        "Options:\n",
        "  -ADF=\"path\"    Load an ADF file. Can be specified multiple times.\n",
        "  --run          Immediately run the loaded disk in the emulator.\n",
        "  --turbo        Start the emulator in turbo mode.\n",
        "  --mute         Start the emulator with audio muted.\n",
        "  --dh0-dir PATH Mount a host directory as DH0.\n",
        "  --dh1-dir PATH Mount a host directory as DH1.\n",
        "  --dh0-ro       Make the command-line DH0 mount read-only.\n",
        "  --dh1-ro       Make the command-line DH1 mount read-only.\n",
        "  --play-scenario PATH  Replay a .vlscn scenario file.\n",
        "  --bless-scenario PATH  Replay a .vlscn scenario file and keep what it gave\n"
        "                    as its golden table.\n",
        "  --exit-after-play End the run once the scenario's replay has ended (status 1\n"
        "                    when it failed or did not match its goldens).\n",
        "\nRunning several instances side by side (each defaults to a plain launch):\n",
        "  --profile DIR     Keep user_prefs.json, workspaces, layouts, annotations,\n"
        "                    locks and saved states in DIR\n"
        "                    (created if missing) instead of next to the exe.\n",
        "  --http-port N     Local HTTP API port (default 7474).\n",
        "  --mcp-port N      MCP tool server port (default: the prefs' mcpPort).\n",
        "  --mcp-token T     MCP token (default: VISLANTO_MCP_TOKEN, else the prefs'\n"
        "                    mcpToken). Every user of this machine can read it in\n"
        "                    the process list: prefer --mcp-token-file.\n",
        "  --mcp-token-file F  MCP token from the first line of F, a file only you\n"
        "                    can read (chmod 600).\n",
        "  --gdb-port N      GDB server port (default: the prefs' gdbPort).\n",
        "  --silent          No sound at all: host mute and Paula's channel mask\n"
        "                    held off from the first frame.\n",
        "  --model ID        Select a machine preset (e.g. A500) before running.\n",
        "  --minimized       Start with the window minimised.\n",
        "  --hidden          Never show the window (MCP and HTTP still work).\n",
        "  --private-features  Show the in-house tracker's and demo engine's tools.\n",
        "  Ports, token and --silent are this launch's only; nothing is saved.\n",
        "  -h, --help, /? Show this help message.\n",
    };
    std::string text;
    for (const char* line : kLines) {
        text += line;
        if (std::string_view(line).rfind("  --model ID", 0) != 0) continue;
        if (!models.empty()) text += WrappedNames("                    ID, in any case:", models);
        if (!idleModels.empty()) text += WrappedNames("                    Listed, but not running here:", idleModels);
    }
    return text;
}

void CommandLine::PrintUsage(std::FILE* stream, const std::vector<std::string>& models,
                             const std::vector<std::string>& idleModels)
{
    std::string text = UsageText(models, idleModels);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::optional<int32_t> CommandLine::ParsePort(const char* text)
{
    // Only digits: "80x", " 7000" and "+7001" name no port.
    const std::optional<uint64_t> value = WholeNumber::UnsignedText(text != nullptr ? text : "", 1, 65535);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

void CommandLine::ReadFirstPass(int argc, const char* const* argv, LaunchOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (IsFirstPassValueOption(arg)) {
            if (!hasNext) continue;
            const char* value = argv[++i];
            if (arg == "--profile") {
                // Without a readable working folder the path is kept as typed.
                std::error_code ec;
                std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(value), ec);
                options.profileDir = ec ? std::filesystem::path(value) : absolute;
            } else if (arg == "--mcp-token") {
                options.mcpToken = std::string(value);
            } else if (arg == "--mcp-token-file") {
                std::error_code ec;
                const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(value), ec);
                options.mcpTokenFile = ec ? std::string(value) : absolute.string();
            } else if (arg == "--model") {
                options.model = value;
            } else {
                std::optional<int32_t> port = ParsePort(value);
                if (!port) {
                    // Dropped as the option's rule says; the log tells why the server keeps its port.
                    Logger::Log(LogLevel::Warning, "Startup: {} {} is not a port number (1 to 65535); ignored", arg,
                                value);
                    continue;
                }
                if (arg == "--http-port")
                    options.httpPort = port;
                else if (arg == "--mcp-port")
                    options.mcpPort = port;
                else
                    options.gdbPort = port;
            }
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--minimized") {
            options.minimized = true;
        } else if (arg == "--hidden") {
            options.hidden = true;
        } else if (arg == "--private-features") {
            options.privateFeatures = true;
        }
    }
}

StartupActions CommandLine::ReadSecondPass(int argc, const char* const* argv, const std::filesystem::path& launchFolder)
{
    StartupActions actions;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (StartsWith(arg, "--dh0-dir=") || StartsWith(arg, "--dh1-dir=")) {
            std::string dir = ResolveAgainst(launchFolder, std::string(arg.substr(10)));
            (arg[4] == '0' ? actions.dh0Dir : actions.dh1Dir) = dir;
        } else if ((arg == "--dh0-dir" || arg == "--dh1-dir") && hasNext) {
            std::string dir = ResolveAgainst(launchFolder, argv[++i]);
            (arg[4] == '0' ? actions.dh0Dir : actions.dh1Dir) = dir;
        } else if (arg == "--dh0-ro") {
            actions.dh0ReadOnly = true;
        } else if (arg == "--dh1-ro") {
            actions.dh1ReadOnly = true;
        } else if (StartsWith(arg, "-ADF=")) {
            std::string path(arg.substr(5));
            if (path.size() > 1 && path.front() == '"' && path.back() == '"') {
                path = path.substr(1, path.size() - 2);
            }
            actions.diskImages.push_back(ResolveAgainst(launchFolder, path));
        } else if (arg == "--run") {
            actions.run = true;
        } else if (arg == "--turbo") {
            actions.turbo = true;
        } else if (arg == "--mute") {
            actions.mute = true;
        } else if (StartsWith(arg, "--record-audio=")) {
            actions.audioRecordPath = ResolveAgainst(launchFolder, std::string(arg.substr(15)));
        } else if (arg == "--record-audio" && hasNext) {
            actions.audioRecordPath = ResolveAgainst(launchFolder, argv[++i]);
        } else if (StartsWith(arg, "--record-tap=")) {
            actions.audioTap = std::string(arg.substr(13));
        } else if (StartsWith(arg, "--record-seconds=")) {
            // A length that is not all of a number, or is negative, keeps the default.
            const char* text = argv[i] + 17;
            char* end = nullptr;
            errno = 0;
            const double seconds = std::strtod(text, &end);
            if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(seconds) || seconds < 0 ||
                std::isspace(static_cast<unsigned char>(*text)))
                Logger::Log(LogLevel::Warning, "Startup: {} is not a number of seconds; the recording keeps {} s", arg,
                            actions.recordSeconds);
            else
                actions.recordSeconds = seconds;
        } else if (StartsWith(arg, "--play-scenario=")) {
            actions.scenarioPath = ResolveAgainst(launchFolder, std::string(arg.substr(16)));
        } else if (arg == "--play-scenario" && hasNext) {
            actions.scenarioPath = ResolveAgainst(launchFolder, argv[++i]);
        } else if (StartsWith(arg, "--bless-scenario=")) {
            actions.scenarioPath = ResolveAgainst(launchFolder, std::string(arg.substr(17)));
            actions.blessScenario = true;
        } else if (arg == "--bless-scenario" && hasNext) {
            actions.scenarioPath = ResolveAgainst(launchFolder, argv[++i]);
            actions.blessScenario = true;
        } else if (arg == "--exit-after-record") {
            actions.exitAfterRecord = true;
        } else if (arg == "--exit-after-play") {
            actions.exitAfterPlay = true;
        } else if (IsFirstPassValueOption(arg)) {
            ++i;  // skip its value, present or not
        } else if (!StartsWith(arg, "-") && !arg.empty()) {
            actions.diskImages.push_back(ResolveAgainst(launchFolder, std::string(arg)));
        }
    }
    return actions;
}

bool CommandLine::ApplyDriveFolders(const StartupActions& actions, std::array<HostDirectoryMount, 2>& mounts)
{
    const std::string* folders[2] = {&actions.dh0Dir, &actions.dh1Dir};
    const bool readOnly[2] = {actions.dh0ReadOnly, actions.dh1ReadOnly};
    bool any = false;
    for (size_t drive = 0; drive < mounts.size(); ++drive) {
        if (folders[drive]->empty()) continue;
        HostDirectoryMount& mount = mounts[drive];
        mount.device = drive == 0 ? HostMountDevice::DH0 : HostMountDevice::DH1;
        mount.backingType = HostMountBacking::Directory;
        mount.enabled = true;
        mount.path = std::filesystem::path(*folders[drive]);
        mount.volumeLabel = HostMountDeviceName(mount.device);
        mount.readOnly = readOnly[drive];
        mount.bootPriority = drive == 0 ? 0 : -128;
        any = true;
    }
    return any;
}

}  // namespace vsl::core
