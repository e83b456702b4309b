#pragma once
// The profiler group's sound and disk-break tools: the host sound path's health and recording taps,
// Paula's four voices, WAV recording at the core and device taps, and the one disk DMA breakpoint.
// Each tool asks one host member and answers its error sentence when that member is empty.
//
// Threading: UI thread only.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;

// The answer of get_audio_stats, get_paula_state, start_audio_record, stop_audio_record,
// add_disk_breakpoint or remove_disk_breakpoint; empty for any other name.
std::optional<nlohmann::json> DispatchMcpAudioDiskTool(const std::string& name, const nlohmann::json& args,
                                                       const McpHost& host);

}  // namespace vsl::core
