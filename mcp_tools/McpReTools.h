#pragma once
// The reverse-engineering tools: memory snapshots, address descriptions, the disk's files, exec's
// lists, the CPU trace history, library-call tracing and DOS breakpoints. Their catalogue entries
// follow the core tools'; a call answers {"available": false, "hint"} while the service it stands
// on is not part of the program yet.
//
// Threading: UI thread only (the catalogue is built once, while the tool handler is constructed).

#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// Appends the group's 26 entries, in catalogue order, to the end of tools.
void AppendMcpReToolManifest(mcp::McpToolTable& tools);
// The group's tool names (snapshot and disk tools first, then the exec, trace and DOS tools).
const std::vector<std::string>& McpReToolNames();
// The answer of one of the group's tools; empty for any other name.
std::optional<nlohmann::json> DispatchMcpReTool(const std::string& name, const nlohmann::json& args,
                                                const McpHost& host);

}  // namespace vsl::core
