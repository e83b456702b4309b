#include "mcp_tools/McpToolHandler.h"

#include "app/services/Logger.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpAudioDiskTools.h"
#include "mcp_tools/McpBreakpointTools.h"
#include "mcp_tools/McpChipLogTools.h"
#include "mcp_tools/McpChipsetTools.h"
#include "mcp_tools/McpConsoleTools.h"
#include "mcp_tools/McpFrameHistoryTools.h"
#include "mcp_tools/McpInputTools.h"
#include "mcp_tools/McpReTools.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpUiTools.h"
#include "servers/http/McpServer.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace vsl::core {

namespace {

// Compact JSON, cut to limit bytes with "..." in its last three (a text within the limit stays whole).
std::string Shortened(const nlohmann::json& value, size_t limit)
{
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > limit) {
        text.resize(limit - 3);
        text += "...";
    }
    return text;
}

}  // namespace

McpToolHandler::McpToolHandler(McpHost host) : m_host(std::move(host))
{
    BuildManifest();
}

void McpToolHandler::BuildManifest()
{
    // Every family's declarations; the catalogue lists them by their places, whatever the order here.
    std::vector<mcp::McpToolTable> tables;
    const auto registers = [this]() -> const Json& {
        m_customRegisterTable.Load();
        return m_customRegisterTable.Document();
    };
    DeclareStatusTools(tables.emplace_back());
    AppendMcpChipsetTools(tables.emplace_back(), registers);
    DeclareAnnotationTools(tables.emplace_back());
    DeclareWriteTools(tables.emplace_back());
    DeclareExecutionTools(tables.emplace_back());
    AppendMcpInputTools(tables.emplace_back(), m_host);
    DeclareStateTools(tables.emplace_back());
    AppendMcpBreakpointTools(tables.emplace_back(), m_host);
    DeclareDocumentTools(tables.emplace_back());
    DeclareProfilerTools(tables.emplace_back());
    AppendMcpChipLogTools(tables.emplace_back(), m_host, registers);
    DeclareZevrokTools(tables.emplace_back());
    AppendMcpFrameHistoryTools(tables.emplace_back(), m_host);
    AppendMcpAudioDiskTools(tables.emplace_back(), m_host);
    AppendMcpReToolManifest(tables.emplace_back(), m_host);
    AppendMcpUiToolManifest(
        tables.emplace_back(), m_host,
        [this](const Json&, const std::function<std::optional<Json>()>& click) { return UiClick(click); });
    AppendMcpConsoleToolManifest(tables.emplace_back(), m_host);
    m_registry = mcp::McpToolRegistry(std::move(tables));
    m_catalogue = m_registry.Catalogue(PrivateFeaturesFlag());
    m_argumentNames.clear();
    for (const Json& entry : m_catalogue) {
        std::set<std::string>& names = m_argumentNames[entry.value("name", std::string())];
        const auto schema = entry.find("inputSchema");
        if (schema == entry.end() || !schema->is_object() || !schema->contains("properties")) continue;
        for (const auto& [argument, property] : (*schema)["properties"].items()) {
            names.insert(argument);
            if (property.is_object() && property.contains("type"))
                m_argumentTypes[entry.value("name", std::string())][argument] = property["type"];
        }
    }
}

namespace {

bool HasJsonType(const nlohmann::json& value, const std::string& type)
{
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "boolean") return value.is_boolean();
    if (type == "string") return value.is_string();
    if (type == "array") return value.is_array();
    if (type == "object") return value.is_object();
    return true;
}

std::string TypeWords(const std::string& type)
{
    if (type == "integer") return "an integer";
    if (type == "number") return "a number";
    if (type == "boolean") return "true or false";
    if (type == "string") return "a string";
    if (type == "array") return "an array";
    if (type == "object") return "an object";
    return type;
}

}  // namespace

std::string McpToolHandler::ArgumentTypeError(const std::string& name, const Json& args) const
{
    if (!args.is_object()) return {};
    const auto tool = m_argumentTypes.find(name);
    if (tool == m_argumentTypes.end()) return {};
    for (const auto& [argument, value] : args.items()) {
        if (value.is_null()) continue;
        const auto declared = tool->second.find(argument);
        if (declared == tool->second.end()) continue;
        std::vector<std::string> types;
        if (declared->second.is_string()) types.push_back(declared->second.get<std::string>());
        if (declared->second.is_array())
            for (const Json& type : declared->second)
                if (type.is_string()) types.push_back(type.get<std::string>());
        bool fits = types.empty();
        for (const std::string& type : types) fits = fits || HasJsonType(value, type);
        if (fits) continue;
        std::vector<std::string> words;
        for (const std::string& type : types) words.push_back(TypeWords(type));
        return fmt::format("{} must be {}", argument, fmt::join(words, " or "));
    }
    return {};
}

std::string McpToolHandler::UnknownArgumentError(const std::string& name, const Json& args) const
{
    if (!args.is_object() || args.empty() || m_argumentNames.empty()) return {};
    const auto tool = m_argumentNames.find(name);
    if (tool == m_argumentNames.end()) return {};
    for (const auto& [argument, unused] : args.items()) {
        if (tool->second.count(argument) != 0) continue;
        std::string takes = tool->second.empty() ? "no arguments" : fmt::format("{}", fmt::join(tool->second, ", "));
        return fmt::format("unknown argument `{}` for {}; it takes: {}", argument, name, takes);
    }
    return {};
}

McpToolHandler::Json McpToolHandler::Dispatch(const std::string& name, const Json& args)
{
    const mcp::McpToolDeclaration* tool = m_registry.Find(name);
    if (tool == nullptr || (tool->Has(mcp::kPrivateFeature) && !PrivateFeaturesFlag()))
        return mcp::Err("unknown tool: " + name);
    if (std::string refusal = UnknownArgumentError(name, args); !refusal.empty()) return mcp::Err(refusal);
    AmigaEmulator* emulator = m_host.getEmulator ? m_host.getEmulator() : nullptr;
    if (std::optional<Json> answer = tool->run(args, emulator)) return std::move(*answer);
    return mcp::Err(tool->UnavailableSentence());
}

McpToolHandler::Json McpToolHandler::Handle(const std::string& name, const Json& args)
{
    return Handle(name, args, std::chrono::steady_clock::now());
}

McpToolHandler::Json McpToolHandler::Handle(const std::string& name, const Json& args,
                                            std::chrono::steady_clock::time_point received)
{
    return Handle(name, args, received, 0);
}

McpToolHandler::Json McpToolHandler::Handle(const std::string& name, const Json& args,
                                            std::chrono::steady_clock::time_point received, uint64_t callId)
{
    m_currentCallId = callId;
    Json answer;
    try {
        answer = Dispatch(name, args);
    } catch (const nlohmann::json::type_error& error) {
        // A tool read an argument as a type it is not: the answer names the argument, not the library.
        const std::string refusal = ArgumentTypeError(name, args);
        answer = mcp::Err(refusal.empty() ? std::string(error.what()) : refusal);
    }
    m_currentCallId = 0;
    const auto elapsed = std::chrono::steady_clock::now() - received;
    if (answer.is_object()) {
        const auto retry = answer.find(McpServer::kRetryKey);
        if (retry != answer.end() && retry->is_boolean() && retry->get<bool>()) return answer;
    }
    // The machine's frames that passed while the call waited and ran: a call on a running machine
    // is answered before the frame it arrived in is over.
    const AmigaEmulator* emulator = m_host.getEmulator ? m_host.getEmulator() : nullptr;
    const int framesWaited = emulator != nullptr && emulator->IsRunning() ? emulator->FramesCountedSince(received) : -1;
    Record(name, args, answer, std::chrono::duration<double, std::milli>(elapsed).count(), framesWaited);
    return answer;
}

std::optional<McpToolHandler::Json> McpToolHandler::UiClick(const std::function<std::optional<Json>()>& click)
{
    // Without the hooks to watch the click, or a call number to wait under, it answers once queued.
    const uint64_t callId = m_currentCallId;
    if (callId == 0 || !m_host.inputBusy || !m_host.refusedPresses) return click();
    const Json retry{{McpServer::kRetryKey, true}, {McpServer::kRetryBudgetKey, 20000}};
    const auto waiting = m_clickWaits.find(callId);
    if (waiting == m_clickWaits.end()) {
        const uint64_t before = m_host.refusedPresses().first;
        std::optional<Json> answer = click();
        if (!answer || !answer->is_object() || answer->contains("error")) return answer;
        m_clickWaits[callId] = ClickWait{before, false, std::move(*answer)};
        return retry;
    }
    // Played once the injector is done; the frame after that has seen what every control did with it.
    if (m_host.inputBusy()) return retry;
    if (!waiting->second.settled) {
        waiting->second.settled = true;
        return retry;
    }
    ClickWait done = std::move(waiting->second);
    m_clickWaits.erase(waiting);
    const auto [refused, sentence] = m_host.refusedPresses();
    if (refused != done.refusedBefore) return mcp::Err("the click was refused: " + sentence);
    return done.answer;
}

void McpToolHandler::Record(const std::string& name, const Json& args, const Json& answer, double ms, int framesWaited)
{
    TakeAnsweredElsewhere();
    m_activity.push_back(MakeEntry(name, args, answer, ms, framesWaited));
    while (m_activity.size() > kActivityLimit) m_activity.pop_front();
}

void McpToolHandler::RecordAnsweredElsewhere(const std::string& name, const Json& args, const Json& answer, double ms)
{
    // Answered from the machine as the call found it: no frame passed while it waited.
    ActivityEntry entry = MakeEntry(name, args, answer, ms, 0);
    // Nobody looked for a while: the oldest would leave the activity log anyway. It is let go after
    // the mutex, which other workers wait for.
    ActivityEntry dropped;
    std::lock_guard<std::mutex> lock(m_elsewhereMutex);
    if (m_answeredElsewhere.size() >= kActivityLimit) {
        dropped = std::move(m_answeredElsewhere.front());
        m_answeredElsewhere.pop_front();
    }
    m_answeredElsewhere.push_back(std::move(entry));
}

void McpToolHandler::TakeAnsweredElsewhere()
{
    std::deque<ActivityEntry> taken;
    {
        std::lock_guard<std::mutex> lock(m_elsewhereMutex);
        taken.swap(m_answeredElsewhere);
    }
    for (ActivityEntry& entry : taken) m_activity.push_back(std::move(entry));
    while (m_activity.size() > kActivityLimit) m_activity.pop_front();
}

std::deque<McpToolHandler::ActivityEntry>& McpToolHandler::Activity()
{
    TakeAnsweredElsewhere();
    return m_activity;
}

McpToolHandler::ActivityEntry McpToolHandler::MakeEntry(const std::string& name, const Json& args, const Json& answer,
                                                        double ms, int framesWaited)
{
    ActivityEntry entry;
    const std::tm local = Logger::LocalTime(std::time(nullptr));
    entry.time = fmt::format("{:02d}:{:02d}:{:02d}", local.tm_hour, local.tm_min, local.tm_sec);
    entry.tool = name;
    entry.arguments = args.is_null() ? std::string() : Shortened(args, kActivityTextLimit);
    const auto error = answer.is_object() ? answer.find("error") : answer.end();
    entry.ok = !answer.is_object() || error == answer.end();
    if (entry.ok) {
        entry.result = Shortened(answer, kActivityTextLimit);
    } else {
        entry.result = error->is_string() ? error->get<std::string>() : Shortened(*error, kActivityTextLimit);
    }
    entry.durationMs = ms;
    const std::string outcome = entry.ok ? std::string("ok") : "error: " + entry.result;
    if (framesWaited >= 0) {
        Logger::Log(LogLevel::Info, "MCP {} {} ({:.1f} ms, {} {})", name, outcome, ms, framesWaited,
                    framesWaited == 1 ? "frame" : "frames");
    } else {
        Logger::Log(LogLevel::Info, "MCP {} {} ({:.1f} ms)", name, outcome, ms);
    }
    return entry;
}

}  // namespace vsl::core
