#pragma once
// The frame-history tools: get_frame_history, rewind, goto_frame, clear_frame_history, loop_frames and
// diff_frames, turning arguments into calls of the host's timeline forwards and results into answers.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;
class FrameTimeline;

// The answer of one of the six tools; empty for any other name. A tool whose host member is empty
// answers "frame history unavailable".
std::optional<nlohmann::json> DispatchMcpFrameHistoryTool(const std::string& name, const nlohmann::json& args,
                                                          const McpHost& host);

// Fills the host's frame-history members as forwards to a timeline (none when it is null).
void WireMcpFrameHistoryHooks(McpHost& host, FrameTimeline* timeline);

}  // namespace vsl::core
