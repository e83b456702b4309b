#pragma once
// The reverse-engineering tools that look at memory itself: the four memory snapshot tools and
// describe_address. They read their arguments, call the snapshot store or the address describer,
// and write the answer.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

// Declares snapshot_memory, diff_snapshots, list_memory_snapshots, delete_memory_snapshot and
// describe_address, answered through host.
void AppendMcpMemoryTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
