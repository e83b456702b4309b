#pragma once
// The frame-history tools: get_frame_history, rewind, goto_frame, clear_frame_history, loop_frames and
// diff_frames, turning arguments into calls of the host's timeline forwards and results into answers.

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;
class FrameTimeline;

// Declares the six tools, answered through host. A tool whose host member is empty answers "frame
// history unavailable".
void AppendMcpFrameHistoryTools(mcp::McpToolTable& tools, const McpHost& host);

// Fills the host's frame-history members as forwards to a timeline (none when it is null).
void WireMcpFrameHistoryHooks(McpHost& host, FrameTimeline* timeline);

}  // namespace vsl::core
