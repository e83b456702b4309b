#pragma once
// The chip log tools over the frame harvest: the blits and the custom-register writes of the last
// emulated frame, and the floppy DMA transfers of the whole session.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct McpHost;

// The answer of get_blitter_log, get_register_log or get_disk_log; empty for any other name and while
// the host record has no frame harvest (the unavailable group answers then). `registerTable` is the
// custom register file that names and describes the written registers.
std::optional<nlohmann::json> DispatchMcpChipLogTool(const std::string& name, const nlohmann::json& args,
                                                     const McpHost& host, const AmigaEmulator* emulator,
                                                     const nlohmann::json& registerTable);

}  // namespace vsl::core
