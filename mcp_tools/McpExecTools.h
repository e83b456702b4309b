#pragma once
// The reverse-engineering tools that read AmigaOS's own bookkeeping and the program's file: Exec's
// free memory, the resident modules, what survives a reset, the core's debug registry, and the map
// between an executable's hunks and the segments they were loaded into.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

// Declares list_free_memory, list_resident_modules, get_reboot_survivors, get_debug_resources and
// map_file_to_memory, answered through host.
void AppendMcpExecTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
