#pragma once
// The chip log tools over the frame harvest: the blits and the custom-register writes of the last
// emulated frame, and the floppy DMA transfers of the whole session.

#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct McpHost;

// Declares get_blitter_log, get_register_log and get_disk_log, read from host's frame harvest; without
// one they are unavailable, and while no machine runs they answer that there is no log to read (which
// is no failure of the call). `registers` gives the custom register file that names and describes
// the written registers.
void AppendMcpChipLogTools(mcp::McpToolTable& tools, const McpHost& host,
                           const std::function<const nlohmann::json&()>& registers);

}  // namespace vsl::core
