#pragma once
// The DOS-call breakpoint tools over the debugger's rules: each rule sits on a library function's
// jump-table entry as an ordinary PC breakpoint, and the emulator window decides at each stop there
// whether the call's string argument matches.

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;

// Declares add_dos_breakpoint, remove_dos_breakpoint and list_dos_breakpoints, answered through host;
// while the host record has no rules or no library tables they answer the missing-service hint.
void AppendMcpDosBreakpointTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
