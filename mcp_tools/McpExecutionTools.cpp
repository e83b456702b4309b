// The execution group: pausing, resuming and stepping the machine through the emulator window, and
// the breakpoint, watchpoint and KPrintF tools.

#include "mcp_tools/McpBreakpointTools.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

namespace vsl::core {

namespace {

constexpr int64_t kMaxStepCount = 65536;

}  // namespace

std::optional<McpToolHandler::Json> McpToolHandler::DispatchExecutionTools(const std::string& name, const Json& args,
                                                                           AmigaEmulator*)
{
    const auto paused = [this] { return m_host.isPaused ? m_host.isPaused() : false; };
    if (name == "pause" || name == "resume") {
        const std::function<void()>& hook = name == "pause" ? m_host.pause : m_host.resume;
        if (hook) hook();
        return Json{{"ok", true}, {"paused", paused()}};
    }
    if (name == "step") {
        if (!m_host.stepInstruction) return mcp::Err("step unavailable");
        int64_t count = 1;
        if (args.is_object() && args.contains("count")) {
            if (!args["count"].is_number_integer()) return mcp::Err("count must be an integer");
            count = args["count"].is_number_unsigned() && args["count"].get<uint64_t>() > kMaxStepCount
                        ? kMaxStepCount + 1
                        : args["count"].get<int64_t>();
        }
        if (count < 1 || count > kMaxStepCount) return mcp::Err("count must be between 1 and 65536");
        for (int64_t i = 0; i < count; ++i) m_host.stepInstruction();
        if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
        return Json{{"ok", true}, {"stepped", count}};
    }
    if (name == "step_over") {
        if (!m_host.stepOver) return mcp::Err("step_over unavailable");
        return Json{{"ok", m_host.stepOver()}};
    }
    return DispatchBreakpointTool(name, args, m_host);
}

}  // namespace vsl::core
