#pragma once
// The one object that answers MCP tool calls. It gathers every tool family's declarations into one
// registry, lists the catalogue from it and answers a call by the one tool of that name: it refuses
// private tools while private features are off and argument names a tool's schema lacks, then runs
// the tool. Each call is timed, logged and kept in an activity log of the latest 500 calls for the
// MCP Activity window.
//
// Threading: UI thread only, but for what says otherwise; the catalogue, the private tools and the
// argument names never change after construction, so the server's workers may read them.

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/McpActivityEntry.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolRegistry.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vsl::core {

class MemoryAnnotations;
class ZevrokSession;

class McpToolHandler {
public:
    using Json = nlohmann::json;
    using ActivityEntry = McpActivityEntry;
    static constexpr size_t kActivityLimit = 500;
    static constexpr size_t kActivityTextLimit = 200;
    // The most bytes one read_memory answer carries.
    static constexpr uint32_t kMaxReadBytes = 8192;

    explicit McpToolHandler(McpHost host);

    // Runs one call; a retry answer is passed back without being recorded. The activity log's
    // duration runs from `received` (when the call reached the server; a call retried over frames
    // counts all of them) to the answer; without it, from now.
    Json Handle(const std::string& name, const Json& args);
    Json Handle(const std::string& name, const Json& args, std::chrono::steady_clock::time_point received);
    // The same for a call the transport server numbered: the runs of one call that retries over
    // frames carry one number, which is how a waiting run_until_frame knows its own wait. Number 0
    // is a call without one (its wait is then known by its target frame).
    Json Handle(const std::string& name, const Json& args, std::chrono::steady_clock::time_point received,
                uint64_t callId);
    // The caller of a numbered call is gone: what the handler kept for it is dropped, and the call
    // changes nothing more.
    void ForgetCall(uint64_t callId);

    const Json& Manifest() const { return m_catalogue; }
    // Every tool with its declaration, private ones included.
    const mcp::McpToolRegistry& Registry() const { return m_registry; }
    std::deque<ActivityEntry>& Activity();

    // A tool the catalogue marks private: hidden and refused while private features are off.
    bool IsPrivateTool(const std::string& name) const { return m_registry.Has(name, mcp::kPrivateFeature); }
    // The refusal of the first argument name (in byte order) the tool does not take; empty if none.
    std::string UnknownArgumentError(const std::string& name, const Json& args) const;
    // For a call whose tool could not read an argument as the type it needed: the first argument (in
    // byte order) whose JSON type is not the one the tool's schema gives it, named with what it must
    // be; empty if none. Null counts as absent.
    std::string ArgumentTypeError(const std::string& name, const Json& args) const;
    Json Dispatch(const std::string& name, const Json& args);

    // A tool that only reads the machine or the debugger's stores and needs no interface frame: it
    // may run between two frames, as its call arrives, and answers there what the next frame's drain
    // would have answered. Any thread.
    bool RunsBetweenFrames(const std::string& name) const { return m_registry.Has(name, mcp::kAnsweredBetweenFrames); }
    // Of those, a tool that reads only the machine itself (no debugger store the frame's harvest
    // fills): it may also run between two of the machine's frames inside one displayed frame.
    bool ReadsOnlyTheMachine(const std::string& name) const { return m_registry.Has(name, mcp::kReadsOnlyTheMachine); }

    // get_status's answer for the machine as it stands. UI thread.
    Json Status(AmigaEmulator* emulator);
    // read_memory's answer for `length` bytes from `address` (at most one answer's worth), each byte
    // from readByte (false: not readable there). Any thread.
    static Json MemoryDump(uint32_t address, uint32_t length,
                           const std::function<bool(uint32_t address, uint8_t& byte)>& readByte);
    // Records a call answered off the UI thread (McpMachineReadCopy) in the activity log and the log as
    // Handle records its own; any thread. The UI thread takes them into the activity log at its next
    // call or look at the log.
    void RecordAnsweredElsewhere(const std::string& name, const Json& args, const Json& answer, double ms);

private:
    void BuildManifest();
    void Record(const std::string& name, const Json& args, const Json& answer, double ms, int framesWaited);
    // The entry and log line of one answered call.
    static ActivityEntry MakeEntry(const std::string& name, const Json& args, const Json& answer, double ms,
                                   int framesWaited);
    void TakeAnsweredElsewhere();

    // The families whose tools answer through the handler's own state, each declared in its file.
    void DeclareStatusTools(mcp::McpToolTable& tools);
    void DeclareAnnotationTools(mcp::McpToolTable& tools);
    // The annotation store and the call's address, then the edit; the memory windows read again.
    std::optional<Json> EditAnnotation(const Json& args,
                                       const std::function<Json(MemoryAnnotations& store, uint32_t address)>& edit);
    void DeclareWriteTools(mcp::McpToolTable& tools);
    // save_state, load_state, list_states and delete_state.
    void DeclareStateTools(mcp::McpToolTable& tools);
    void DeclareExecutionTools(mcp::McpToolTable& tools);
    void DeclareDocumentTools(mcp::McpToolTable& tools);
    // The answer of the current call's document load once its worker is done (a retry before); none
    // when the call started no load.
    std::optional<Json> PendingDocumentLoad();
    // The CPU-trace switch and the CPU profile.
    void DeclareProfilerTools(mcp::McpToolTable& tools);
    // get_profile: the query from the arguments, the debugger's snapshot as JSON.
    Json GetProfile(const Json& args);
    // The tracker's tools and the demo engine's profile, each forwarding to its query.
    void DeclareZevrokTools(mcp::McpToolTable& tools);
    // The tracker's live session and the call's arguments (an object) to answer from; "zevrok
    // unavailable" without a session.
    std::optional<Json> WithZevrokSession(const Json& args,
                                          const std::function<Json(ZevrokSession& session, const Json& query)>& answer);

    // A pending wait of run_until_frame with wait:true: the call it belongs to (0: known by its
    // target alone), the frame it waits for, and when it stops waiting.
    struct PendingFrameWait {
        uint64_t callId = 0;
        uint64_t target = 0;
        int64_t timeoutMs = 0;
        std::chrono::steady_clock::time_point deadline{};
        // The machine was paused when the call set it running, and the run was at warp speed.
        bool foundPaused = false;
        bool turbo = false;
    };
    // A step_frame call that steps its frames over several drains: the frames still to step and
    // those stepped so far.
    struct FrameSteps {
        int64_t remaining = 0;
        int64_t stepped = 0;
    };
    Json StepFrames(const Json& args);
    Json RunUntilFrame(const Json& args, AmigaEmulator* emulator);
    // The earliest frame after `current` that a wait or a started run asks for; 0 when none.
    uint64_t NextFrameStop(uint64_t current) const;
    // Paused at a stop this handler planned: runs on to the next frame a call asks for. False when
    // the pause was not one (a breakpoint, the user) or nothing is asked for beyond it.
    bool RunOnFromPlannedStop(uint64_t current, bool turbo);
    // Forgets every run and stop: a pause, or a machine that stopped running.
    void EndFrameRuns();
    // get_annotations: the store's entries from "start" to "end", both inclusive.
    Json AnnotationsInRange(const Json& args) const;

    McpHost m_host;
    std::vector<PendingFrameWait> m_frameWaits;
    // The frames that runs started without waiting asked for and have not reached yet.
    std::set<uint64_t> m_frameRunTargets;
    // The frame at which the handler last had a run stop (0: none): a pause there is one of the
    // stops on the way to every call's frame, not a breakpoint.
    uint64_t m_plannedStop = 0;
    uint64_t m_currentCallId = 0;
    std::map<uint64_t, FrameSteps> m_frameSteps;
    // ui_click calls waiting for their click to be played, by call number: the refusals counted
    // before it was sent, whether the input has been seen done once, and the answer it then gives.
    struct ClickWait {
        uint64_t refusedBefore = 0;
        bool settled = false;
        Json answer;
    };
    std::map<uint64_t, ClickWait> m_clickWaits;
    // load_document and load_document_bytes calls whose file is still read on a worker, by call
    // number: where the load's outcome lands, and the answer the call then gives.
    struct DocumentLoadWait {
        std::shared_ptr<std::optional<McpDocumentLoad>> result;
        std::function<Json(const McpDocumentLoad&)> answer;
    };
    std::map<uint64_t, DocumentLoadWait> m_documentLoads;
    // Starts the load of path for the current call: the answer at once when the load ended before
    // the host returned, else the retry answer, and the call's later drains follow the load.
    Json StartDocumentLoad(const std::string& path, bool force, bool reload,
                           std::function<Json(const McpDocumentLoad&)> answer);
    // ui_click: answers once the click has been played, an error when a control refused it.
    std::optional<Json> UiClick(const std::function<std::optional<Json>()>& click);
    mcp::McpToolRegistry m_registry;
    Json m_catalogue;
    std::map<std::string, std::set<std::string>> m_argumentNames;
    // Per tool, the schema's "type" of each argument that has one (a name or a list of names).
    std::map<std::string, std::map<std::string, Json>> m_argumentTypes;
    std::deque<ActivityEntry> m_activity;
    // The calls answered off the UI thread since it last took them, oldest first, at most
    // kActivityLimit (older ones would leave the activity log at once); under the mutex, which a
    // worker holds only to add one and drop one.
    std::mutex m_elsewhereMutex;
    std::deque<ActivityEntry> m_answeredElsewhere;
    // Names the registers of the copper tool's MOVEs; read on first use.
    RegisterDescriptionDocument m_customRegisterTable{ChipsetRegisterDescriptions::kCustomRegistersPath};
};

}  // namespace vsl::core
