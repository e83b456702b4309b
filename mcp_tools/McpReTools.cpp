#include "mcp_tools/McpReTools.h"

#include "mcp_tools/McpDiskFileTools.h"
#include "mcp_tools/McpDosBreakpointTools.h"
#include "mcp_tools/McpExecTools.h"
#include "mcp_tools/McpMemoryTools.h"
#include "mcp_tools/McpSourceTools.h"
#include "mcp_tools/McpTraceTools.h"

namespace vsl::core {

void AppendMcpReToolManifest(mcp::McpToolTable& tools, const McpHost& host)
{
    AppendMcpMemoryTools(tools, host);
    AppendMcpExecTools(tools, host);
    AppendMcpDiskFileTools(tools, host);
    AppendMcpDosBreakpointTools(tools, host);
    AppendMcpTraceTools(tools, host);
    AppendMcpSourceTools(tools, host);
}

}  // namespace vsl::core
