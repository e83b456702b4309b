#pragma once
// The tool catalogue's shared argument schemas, and the four families of core declarations
// (machine state and run control; states, breakpoints, documents and console; display masks and
// tracker; frame history, logs, audio and disk).

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vsl::core::mcp {

using Json = nlohmann::json;

Json AddressSchema();
Json MaskArgument(const std::string& group, const std::string& range);
Json WithPlaceArguments(Json properties);

void AppendMachineStateEntries(McpToolTable& tools);
void AppendStateBreakpointDocumentEntries(McpToolTable& tools);
void AppendDisplayTrackerEntries(McpToolTable& tools);
void AppendHistoryAudioDiskEntries(McpToolTable& tools);

}  // namespace vsl::core::mcp
