#pragma once
// The input tools of the execution group: a mouse click, a key press with modifiers, a whole text
// typed as timed key presses, and joystick directions and buttons. Input is timed in emulated
// frames: a press made while the machine is paused lands once frames advance.
//
// Threading: UI thread only.

#include "mcp_tools/McpHost.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

// The answer of one of these tools; empty for any other name.
std::optional<nlohmann::json> DispatchInputTool(const std::string& name, const nlohmann::json& args,
                                                AmigaEmulator* emulator, const McpHost& host);

}  // namespace vsl::core
