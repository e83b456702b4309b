// The profiler group: the per-instruction CPU trace switch and the chip logs of the frame harvest. The
// tools that read the profilers, frame history and audio answer from the unavailable group until their
// services exist.

#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpChipLogTools.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

namespace vsl::core {

std::optional<McpToolHandler::Json> McpToolHandler::DispatchProfilerTools(const std::string& name, const Json& args,
                                                                          AmigaEmulator* emulator)
{
    if (std::optional<Json> answer = DispatchMcpChipLogTool(name, args, m_host, emulator)) return answer;
    if (name != "set_cpu_trace") return std::nullopt;
    if (emulator == nullptr) return mcp::Err("emulator not available");
    // Only a JSON boolean switches: 0, 1 or "true" are refused rather than guessed at.
    const auto enabled = args.is_object() ? args.find("enabled") : args.end();
    if (!args.is_object() || enabled == args.end() || !enabled->is_boolean())
        return mcp::Err("enabled (boolean) required");
    emulator->SetCpuTraceEnabled(enabled->get<bool>());
    return Json{{"cpuTrace", emulator->IsCpuTraceEnabled()}, {"ok", true}};
}

}  // namespace vsl::core
