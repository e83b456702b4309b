#pragma once
// The profiler group's sound and disk-break tools: the host sound path's health and recording taps,
// Paula's four voices, WAV recording at the core and device taps, and the one disk DMA breakpoint.
// Each tool asks one host member and answers its error sentence when that member is empty.
//
// Threading: UI thread only.

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;

// Declares get_audio_stats, get_paula_state, start_audio_record, stop_audio_record,
// add_disk_breakpoint and remove_disk_breakpoint, answered through host.
void AppendMcpAudioDiskTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
