// Named states from the tool server: the whole machine saved under a name and restored later, in the
// application's state store (the same states the console's and the debugger's own commands see).

#include "core/debug/EmulatorStateOperations.h"
#include "core/debug/EmulatorStateStore.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

namespace vsl::core {

std::optional<McpToolHandler::Json> McpToolHandler::DispatchStateTools(const std::string& name, const Json& args,
                                                                       AmigaEmulator* emulator)
{
    if (name != "save_state" && name != "load_state" && name != "list_states" && name != "delete_state")
        return std::nullopt;
    EmulatorStateStore* store = m_host.stateStore;
    if (store == nullptr) return mcp::Err("state snapshots unavailable");
    if (name == "list_states") {
        Json states = Json::array();
        for (const EmulatorStateStore::StateInfo& info : store->List())
            states.push_back(Json{{"bytes", info.bytes},
                                  {"coreVersion", info.coreVersion},
                                  {"created", info.created},
                                  {"document", info.document},
                                  {"frame", info.frame},
                                  {"name", info.name},
                                  {"persisted", info.persisted}});
        return Json{{"directory", store->FilePath("state").parent_path().string()}, {"states", std::move(states)}};
    }
    const auto nameMember = args.is_object() ? args.find("name") : args.end();
    if (!args.is_object() || nameMember == args.end() || !nameMember->is_string()) return mcp::Err("name required");
    const std::string stateName = nameMember->get<std::string>();
    if (!EmulatorStateStore::IsValidName(stateName))
        return mcp::Err("name must be 1-64 characters of letters, digits, '-', '_' or '.'");
    if (name == "delete_state") {
        if (!store->Remove(stateName)) return mcp::Err("no snapshot named '" + stateName + "'");
        return Json{{"name", stateName}, {"ok", true}};
    }
    if (emulator == nullptr) return mcp::Err("emulator not available");
    const std::string document = m_host.activeDocumentPath ? m_host.activeDocumentPath() : std::string();
    if (name == "save_state") {
        const bool persist = args.value("persist", false);
        const StateOpResult result = SaveEmulatorState(*emulator, *store, stateName, document, persist);
        if (!result.ok) return mcp::Err(result.error);
        Json answer{{"bytes", result.bytes},
                    {"frame", result.frame},
                    {"name", stateName},
                    {"ok", true},
                    {"persisted", result.persisted}};
        if (!result.warning.empty()) answer["warning"] = result.warning;
        return answer;
    }
    const StateOpResult result = LoadEmulatorState(*emulator, *store, stateName, document);
    if (!result.ok) return mcp::Err(result.error);
    // The breakpoint and memory windows read the restored machine again.
    if (m_host.markBreakpointsDirty) m_host.markBreakpointsDirty();
    if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
    return Json{{"bytes", result.bytes},
                {"frame", result.frame},
                {"frameCount", emulator->GetTotalFrames()},
                {"name", stateName},
                {"ok", true}};
}

}  // namespace vsl::core
