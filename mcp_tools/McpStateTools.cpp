// Named states from the tool server: the whole machine saved under a name and restored later, in the
// application's state store (the same states the console's and the debugger's own commands see).

#include "core/debug/EmulatorStateOperations.h"
#include "core/debug/EmulatorStateStore.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

namespace vsl::core {

namespace {

// The state's name from the call's arguments: none with name set, or the refusal.
std::optional<McpToolHandler::Json> StateNameRefusal(const McpToolHandler::Json& args, std::string& name)
{
    const auto nameMember = args.is_object() ? args.find("name") : args.end();
    if (!args.is_object() || nameMember == args.end() || !nameMember->is_string()) return mcp::Err("name required");
    name = nameMember->get<std::string>();
    if (!EmulatorStateStore::IsValidName(name))
        return mcp::Err("name must be 1-64 characters of letters, digits, '-', '_' or '.'");
    return std::nullopt;
}

// save_state and load_state: the store, the state's name and the machine, then the operation on them
// with the active document's path; the first of them missing is the refusal.
std::optional<McpToolHandler::Json> WithMachineState(
    const McpHost& host, const McpToolHandler::Json& args, AmigaEmulator* emulator,
    const std::function<McpToolHandler::Json(AmigaEmulator& machine, EmulatorStateStore& store, const std::string& name,
                                             const std::string& document)>& operation)
{
    EmulatorStateStore* store = host.stateStore;
    if (store == nullptr) return mcp::Err("state snapshots unavailable");
    std::string stateName;
    if (std::optional<McpToolHandler::Json> refusal = StateNameRefusal(args, stateName)) return refusal;
    if (emulator == nullptr) return mcp::Err("emulator not available");
    const std::string document = host.activeDocumentPath ? host.activeDocumentPath() : std::string();
    return operation(*emulator, *store, stateName, document);
}

}  // namespace

void McpToolHandler::DeclareStateTools(mcp::McpToolTable& tools)
{
    tools
        .Add(
            310, "save_state",
            R"~(Snapshot the entire machine (CPU, chip state, RAM and the beam position) under a name, so you can return to this moment later instead of re-booting. The snapshot is the machine as it stands, wherever the beam is: taken mid-frame (at a breakpoint, after steps or steps back), a restore resumes at that same beam position and runs on exactly as the machine would have from the moment of the save. Kept in memory by default; pass persist:true to also write it to disk so it survives an app restart. The core build and mounted document are recorded and checked on restore.)~",
            Json::object(
                {{"name", Json{{"type", "string"}, {"description", "1-64 chars: letters, digits, '-', '_', '.'"}}},
                 {"persist",
                  Json{{"type", "boolean"}, {"default", false}, {"description", "also write the snapshot to disk"}}}}),
            Json::array({"name"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            return WithMachineState(m_host, args, emulator,
                                    [&args](AmigaEmulator& machine, EmulatorStateStore& store,
                                            const std::string& stateName, const std::string& document) {
                                        const bool persist = args.value("persist", false);
                                        const StateOpResult result =
                                            SaveEmulatorState(machine, store, stateName, document, persist);
                                        if (!result.ok) return mcp::Err(result.error);
                                        Json answer{{"bytes", result.bytes},
                                                    {"frame", result.frame},
                                                    {"name", stateName},
                                                    {"ok", true},
                                                    {"persisted", result.persisted}};
                                        if (!result.warning.empty()) answer["warning"] = result.warning;
                                        return answer;
                                    });
        });
    tools
        .Add(
            320, "load_state",
            R"~(Restore a snapshot taken with save_state. The machine comes back exactly as it was saved — PC, registers, RAM, chip state and the beam position — and runs on from there as it would have from the moment of the save, so chipset state compares equal either side of a round trip. This does not change the run/pause state: a restore made while paused (the usual case, since you snapshot at a stop) leaves the machine paused, and injected input from click_mouse / press_key is duration-based and does not advance until you resume. `frameCount` is a host-side counter and is NOT rewound by a restore; the snapshot's own frame comes back in the reply's `frame` field. Refuses a snapshot taken on a different core build or with a different document mounted. Breakpoint/watchpoint state is re-read from the core afterwards.)~",
            Json::object({{"name", Json{{"type", "string"}}}}), Json::array({"name"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            return WithMachineState(m_host, args, emulator,
                                    [this](AmigaEmulator& machine, EmulatorStateStore& store,
                                           const std::string& stateName, const std::string& document) {
                                        const StateOpResult result =
                                            LoadEmulatorState(machine, store, stateName, document);
                                        if (!result.ok) return mcp::Err(result.error);
                                        // The breakpoint and memory windows read the restored machine again.
                                        if (m_host.markBreakpointsDirty) m_host.markBreakpointsDirty();
                                        if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
                                        return Json{{"bytes", result.bytes},
                                                    {"frame", result.frame},
                                                    {"frameCount", machine.GetTotalFrames()},
                                                    {"name", stateName},
                                                    {"ok", true}};
                                    });
        });
    tools
        .Add(
            330, "list_states",
            R"~(List saved machine-state snapshots (name, size, frame, whether persisted, core version, document, capture time), newest first.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator*) -> std::optional<Json> {
            EmulatorStateStore* store = m_host.stateStore;
            if (store == nullptr) return mcp::Err("state snapshots unavailable");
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
        });
    tools
        .Add(340, "delete_state", R"~(Delete a saved snapshot and its file.)~",
             Json::object({{"name", Json{{"type", "string"}}}}), Json::array({"name"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            EmulatorStateStore* store = m_host.stateStore;
            if (store == nullptr) return mcp::Err("state snapshots unavailable");
            std::string stateName;
            if (std::optional<Json> refusal = StateNameRefusal(args, stateName)) return refusal;
            if (!store->Remove(stateName)) return mcp::Err("no snapshot named '" + stateName + "'");
            return Json{{"name", stateName}, {"ok", true}};
        });
}

}  // namespace vsl::core
