#pragma once
// The instruction history tools over the frame harvest's CPU trace history: its switch and size,
// paging, searching (filters, memory accesses, last writer) and the library calls it holds.

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;

// Declares configure_cpu_trace_history, get_cpu_trace, find_in_trace and trace_library_calls, answered
// through host; while the host record lacks the harvest (or, for the library calls, the tables) they
// answer the missing-service hint.
void AppendMcpTraceTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
