// The catalogue's tools whose services this build does not have yet. Each answers the sentence its
// group answers when the service is missing, so an assistant learns at once that it cannot use it.

#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

#include <map>

namespace vsl::core {

namespace {

// Tools whose missing service has a group-wide sentence; every other one answers "<name> unavailable".
const std::map<std::string, std::string>& GroupSentences()
{
    static const std::map<std::string, std::string> sentences = [] {
        std::map<std::string, std::string> table;
        table["get_blitter_log"] = "blitter log unavailable";
        table["get_register_log"] = "register log unavailable";
        table["get_disk_log"] = "disk log unavailable";
        return table;
    }();
    return sentences;
}

}  // namespace

std::optional<McpToolHandler::Json> McpToolHandler::DispatchUnavailableTools(const std::string& name, const Json&,
                                                                             AmigaEmulator*)
{
    if (m_argumentNames.count(name) == 0) return std::nullopt;
    const auto sentence = GroupSentences().find(name);
    return mcp::Err(sentence != GroupSentences().end() ? sentence->second : name + " unavailable");
}

}  // namespace vsl::core
