#pragma once
// Where this launch's MCP token comes from, first found first: "--mcp-token" (which every user of
// the machine can read in the process list), "--mcp-token-file" (its first line; the file must be a
// regular file that only its owner can read), the environment's VISLANTO_MCP_TOKEN, then the token
// saved in the settings. A token given by the first three is this launch's only and is never saved.
//
// Threading: no state; any thread.

#include "app/LaunchOptions.h"

#include <string>

namespace vsl::core {

class McpTokenSource {
public:
    struct Choice {
        std::string token;  // empty: none (one is then made), or error is set
        // Given for this launch (by option, file or environment), even when empty.
        bool given = false;
        // Where it came from, for the log: "--mcp-token", "--mcp-token-file", "VISLANTO_MCP_TOKEN", "settings".
        std::string from;
        // Why the given token file cannot be used; the server then does not start.
        std::string error;
    };

    static constexpr const char* kEnvironmentName = "VISLANTO_MCP_TOKEN";

    // environment: the value of VISLANTO_MCP_TOKEN, or null when it is not set.
    static Choice Choose(const LaunchOptions& options, const char* environment, const std::string& saved);
    // The token on the file's first line (blanks around it dropped); false with the reason.
    static bool ReadTokenFile(const std::string& path, std::string& token, std::string& error);
};

}  // namespace vsl::core
