#pragma once
// The input tools of the execution group: a mouse click, a key press with modifiers, a whole text
// typed as timed key presses, and joystick directions and buttons. Input is timed in emulated
// frames: a press made while the machine is paused lands once frames advance.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

// Declares these tools, answered through host and the running emulator.
void AppendMcpInputTools(mcp::McpToolTable& tools, const McpHost& host);

}  // namespace vsl::core
