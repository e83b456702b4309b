#pragma once
// The console-command tools: one catalogue entry per row of the console tool table, and calls that
// become console lines run through the debugger console exactly as if typed there (the command
// word or the chosen variant, then the arguments verbatim, then any input lines one by one).
//
// Threading: UI thread only; the runner is called synchronously.

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace vsl::core {

using ConsoleRunner = std::function<std::string(const std::string&)>;

// Appends one entry per table row, in table order, to the end of tools.
void AppendMcpConsoleToolManifest(mcp::McpToolTable& tools);
// The answer of one of the console-command tools; empty for any other name. Every refusal is
// decided before the first line runs.
std::optional<nlohmann::json> DispatchMcpConsoleTool(const std::string& name, const nlohmann::json& args,
                                                     const ConsoleRunner& runner);

}  // namespace vsl::core
