#pragma once
// The instruction history tools over the frame harvest's CPU trace history: its switch and size,
// paging, searching (filters, memory accesses, last writer) and the library calls it holds.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsl::core {

struct McpHost;

// The answer of configure_cpu_trace_history, get_cpu_trace, find_in_trace or trace_library_calls; empty
// for any other name and while the host record lacks the harvest (or, for the library calls, the
// tables): the missing-service hint answers then.
std::optional<nlohmann::json> DispatchMcpTraceTool(const std::string& name, const nlohmann::json& args,
                                                   const McpHost& host);

}  // namespace vsl::core
