#pragma once
// One recent tool call of the AI assistant as the MCP tool handler logs it.

#include <string>

namespace vsl::core {

struct McpActivityEntry {
    std::string time;  // local time "%02d:%02d:%02d"
    std::string tool;
    std::string arguments;  // JSON text, cut to 200 characters
    std::string result;     // JSON text, or the error text of a failed call
    double durationMs = 0;
    bool ok = true;  // the answer had no "error" member
};

}  // namespace vsl::core
