#pragma once
// What this one launch was told to do differently from the saved settings: another profile folder,
// other server ports or token, a machine preset, silence, a minimised or hidden window, the private
// features. Nothing here is ever written to the settings file.
//
// Threading: written once by the first command-line pass at the top of main, before any other
// thread exists; read-only from then on, so any thread may read it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vsl::core {

struct LaunchOptions {
    std::optional<int32_t> httpPort;
    std::optional<int32_t> mcpPort;
    std::optional<int32_t> gdbPort;
    std::optional<std::string> mcpToken;  // an empty token still counts as given
    std::string mcpTokenFile;             // absolute; empty when no --mcp-token-file was given
    std::filesystem::path profileDir;     // absolute; empty when no --profile was given
    bool silent = false;
    std::optional<std::string> model;  // as given with --model, an empty text among them
    bool minimized = false;
    bool hidden = false;
    bool privateFeatures = false;
};

// The process's one instance, created with the defaults on first use.
LaunchOptions& GetLaunchOptions();

}  // namespace vsl::core
