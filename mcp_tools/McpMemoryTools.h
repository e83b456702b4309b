#pragma once
// The reverse-engineering tools that look at memory itself: the four memory snapshot tools and
// describe_address. They read their arguments, call the snapshot store or the address describer,
// and write the answer.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

// The answer of snapshot_memory, diff_snapshots, list_memory_snapshots, delete_memory_snapshot or
// describe_address; empty for any other name.
std::optional<nlohmann::json> DispatchMcpMemoryTool(const std::string& name, const nlohmann::json& args,
                                                    const McpHost& host);

}  // namespace vsl::core
