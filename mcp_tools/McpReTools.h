#pragma once
// The reverse-engineering tools: memory snapshots, address descriptions, the disk's files, exec's
// lists, the CPU trace history, library-call tracing and DOS breakpoints, each family declared in
// its own file. Their catalogue entries follow the core tools'; a call answers {"available": false,
// "hint"} while the service it stands on is not part of the program yet.
//
// Threading: UI thread only (the catalogue is built once, while the tool handler is constructed).

#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// Declares the group's 26 tools, answered through host.
void AppendMcpReToolManifest(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
