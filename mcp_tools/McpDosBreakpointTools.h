#pragma once
// The DOS-call breakpoint tools over the debugger's rules: each rule sits on a library function's
// jump-table entry as an ordinary PC breakpoint, and the emulator window decides at each stop there
// whether the call's string argument matches.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;

// The answer of add_dos_breakpoint, remove_dos_breakpoint or list_dos_breakpoints; empty for any other
// name and while the host record has no rules or no library tables (the missing-service hint answers).
std::optional<nlohmann::json> DispatchMcpDosBreakpointTool(const std::string& name, const nlohmann::json& args,
                                                           const McpHost& host);

}  // namespace vsl::core
