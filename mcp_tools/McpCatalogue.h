#pragma once
// The tool catalogue's entry form and its shared argument schemas, and the four families of core
// entries (machine state and run control; states, breakpoints, documents and console; display
// masks and tracker; frame history, logs, audio and disk), each appended in catalogue order.

#include <nlohmann/json.hpp>

#include <string>

namespace vsl::core::mcp {

using Json = nlohmann::json;

// Appends {"name", "description", "inputSchema": {"type": "object", "properties", ["required"]}};
// "required" only when it holds a name, "properties" always an object.
void AddTool(Json& catalogue, const std::string& name, const std::string& description, Json properties,
             const Json& required);
// The same, marked private: the handler keeps it out of the catalogue and refuses it while private
// features are off. The mark never reaches a client.
void AddPrivateTool(Json& catalogue, const std::string& name, const std::string& description, Json properties,
                    const Json& required);
inline constexpr const char* kPrivateToolMark = "vislantoPrivate";
Json AddressSchema();
Json MaskArgument(const std::string& group, const std::string& range);
Json WithPlaceArguments(Json properties);

void AppendMachineStateEntries(Json& catalogue);
void AppendStateBreakpointDocumentEntries(Json& catalogue);
void AppendDisplayTrackerEntries(Json& catalogue);
void AppendHistoryAudioDiskEntries(Json& catalogue);

}  // namespace vsl::core::mcp
