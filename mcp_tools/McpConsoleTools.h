#pragma once
// exec_console and the console-command tools: one declaration per row of the console tool table,
// and calls that become console lines run through the debugger console exactly as if typed there
// (the command word or the chosen variant, then the arguments verbatim, then any input lines one by
// one).
//
// Threading: UI thread only; the runner is called synchronously.

#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace vsl::core {

using ConsoleRunner = std::function<std::string(const std::string&)>;

// Declares exec_console and one tool per row of the console tool table, each run through host's
// console executor.
void AppendMcpConsoleToolManifest(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
