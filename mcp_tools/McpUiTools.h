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

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// How the tool handler answers ui_click once the click has been played: given the call's arguments and
// the click itself (which queues it), the answer to give now.
using McpUiClickWait = std::function<std::optional<nlohmann::json>(
    const nlohmann::json& args, const std::function<std::optional<nlohmann::json>()>& click)>;

// Declares the group's 17 tools, answered through host; with awaitClick, ui_click answers through it.
void AppendMcpUiToolManifest(mcp::McpToolTable& tools, const McpHost& host, const McpUiClickWait& awaitClick);
// The group's tool names, in catalogue order.
std::vector<std::string> McpUiToolNames();
// The answer of one of the group's tools (ui_click answers once queued); empty for any other name.
std::optional<nlohmann::json> DispatchMcpUiTool(const std::string& name, const nlohmann::json& args,
                                                const McpHost& host);

}  // namespace vsl::core
