// The MCP host's members for the reverse-engineering tools: those of the emulator window, and the
// debug symbol of a link address from the program's debug information.

#include "app/Application.h"
#include "core/debug/SymbolAtLink.h"
#include "mcp_tools/McpHost.h"
#include "ui/debugger/WireReverseToolHooks.h"

namespace vsl::core {

void Application::FillReverseEngineeringHooks(McpHost& host)
{
    ui::WireReverseToolHooks(host, m_emulatorView.get(), &m_memorySnapshots);
    host.resolveSymbol = [this](uint32_t link, std::string& name, uint32_t& start, uint32_t& size) {
        return SymbolAtLink::Find(GetActiveDebugInfo().symbols, m_compiledProgram.HunkMap(), link, name, start, size);
    };
}

}  // namespace vsl::core
