#pragma once
// The stopping-point tools of the execution group: PC breakpoints (plain, conditional, counted,
// one-shot), memory watchpoints with their hit log, and KPrintF text breakpoints on the serial
// debug output. They are the breakpoint registry's own operations, reached through the host, so a
// breakpoint set here shows in the debugger's windows and one set there shows here.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

// Declares these tools, answered through host.
void AppendMcpBreakpointTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
