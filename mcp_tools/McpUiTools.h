#pragma once
// The tools that see and drive the program's own interface (its windows, captures, workspaces,
// log and input), as opposed to the emulated Amiga. Their catalogue entries follow the
// reverse-engineering tools'; a call answers {"available": false, "hint"} when the interface
// hooks it needs are not wired into the host record.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// Appends the group's 17 entries, in catalogue order, to the end of tools.
void AppendMcpUiToolManifest(mcp::McpToolTable& tools);
// The group's tool names (catalogue order, but set_screen_profile last).
const std::vector<std::string>& McpUiToolNames();
// The answer of one of the group's tools; empty for any other name.
std::optional<nlohmann::json> DispatchMcpUiTool(const std::string& name, const nlohmann::json& args,
                                                const McpHost& host);

}  // namespace vsl::core
