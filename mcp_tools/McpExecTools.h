#pragma once
// The reverse-engineering tools that read AmigaOS's own bookkeeping and the program's file: Exec's
// free memory, the resident modules, what survives a reset, the core's debug registry, and the map
// between an executable's hunks and the segments they were loaded into.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

// The answer of list_free_memory, list_resident_modules, get_reboot_survivors, get_debug_resources or
// map_file_to_memory; empty for any other name.
std::optional<nlohmann::json> DispatchMcpExecTool(const std::string& name, const nlohmann::json& args,
                                                  const McpHost& host);

}  // namespace vsl::core
