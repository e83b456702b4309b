#pragma once
// The symbol, source-line, segment and core-option tools of the reverse-engineering group: where
// the running program's hunks were loaded, symbols attached to code in memory, a source line's
// machine code and its coverage, one core option set. The arguments are checked here; the answers
// come from the host.
//
// Threading: UI thread only, like every tool.

#include "core/debug/AmigaSegment.h"
#include "mcp_tools/McpHost.h"

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// The running process's segments through the host's readers; empty when there are none.
std::vector<AmigaSegment> ResolveSegments(const McpHost& host);
// {"functionCount", "loaded", "path"} of the symbols in force.
nlohmann::json SymbolsToJson(const McpHost& host);

// Declares list_segments, attach_symbols, resolve_source_line, line_coverage and set_core_option,
// answered through host.
void AppendMcpSourceTools(mcp::McpToolTable& tools, const McpHost& host);
// The answer of one of those tools; empty for any other name.
std::optional<nlohmann::json> DispatchMcpSourceTool(const std::string& name, const nlohmann::json& args,
                                                    const McpHost& host);

}  // namespace vsl::core
