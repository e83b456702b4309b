// The tracker's tools and the demo engine's profile: each forwards to one query of the tracker over the
// live session (or a snapshot of it), which reads its own arguments and builds the whole answer.

#include "core/settings/PrivateFeaturesFlag.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"
#include "zevrok/ZevrokQuery.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

McpToolHandler::Json DroskProfileAnswer(const DroskProfileStats& stats)
{
    using Json = McpToolHandler::Json;
    Json answer{{"present", stats.present}};
    if (!stats.present) {
        answer["reason"] = "no valid PROFILE block registered by the running program";
        return answer;
    }
    answer["blockAddress"] = fmt::format("{:08X}", stats.blockAddress);
    answer["version"] = stats.version;
    answer["windowFields"] = stats.windowFields;
    answer["linesPer2Fields"] = stats.linesPer2Fields;
    answer["timingOk"] = stats.timingOk;
    if (!stats.timingOk)
        answer["hint"] = "the program's raster-line counter (CIA-B TOD/HSYNC) was not running at profile_init(), so "
                         "every line figure below is meaningless";
    answer["frames"] = Json{{"lastDropped", stats.lastDropped},
                            {"lastFields", stats.lastFields},
                            {"lastRendered", stats.lastRendered},
                            {"lastWorstGap", stats.lastWorstGap},
                            {"rendered", stats.rendered},
                            {"totalDropped", stats.totalDropped},
                            {"totalRendered", stats.totalRendered},
                            {"windowComplete", stats.lastFields != 0},
                            {"worstGap", stats.worstGap}};
    Json sections = Json::array();
    for (const DroskProfileSection& section : stats.sections)
        sections.push_back(Json{{"called", section.lastCount != 0},
                                {"lastAvg", section.lastAvg},
                                {"lastCount", section.lastCount},
                                {"lastLines", section.lastLines},
                                {"lastMax", section.lastMax},
                                {"lastMin", section.lastMin},
                                {"name", section.name},
                                {"windowCount", section.windowCount},
                                {"windowMax", section.windowMax},
                                {"windowMin", section.windowMin},
                                {"windowTotal", section.windowTotal}});
    answer["sections"] = std::move(sections);
    if (stats.sectionsTruncated) answer["sectionsTruncated"] = true;
    return answer;
}

}  // namespace

std::optional<McpToolHandler::Json> McpToolHandler::DispatchZevrokTools(const std::string& name, const Json& args,
                                                                        AmigaEmulator*)
{
    if (name == "get_drosk_profile") {
        if (!m_host.getDroskProfileStats) return mcp::Err("drosk profile unavailable");
        return DroskProfileAnswer(m_host.getDroskProfileStats());
    }
    if (name == "get_zevrok") {
        if (!m_host.getZevrokSnapshot) return mcp::Err("zevrok unavailable");
        return ZevrokStatusJson(m_host.getZevrokSnapshot());
    }
    if (name == "get_zevrok_memory") {
        if (!m_host.getZevrokMemory) return mcp::Err("zevrok unavailable");
        return ZevrokMemoryJson(m_host.getZevrokMemory(), args.is_object() ? args : Json::object());
    }
    if (name.find("_zevrok") == std::string::npos && name != "inject_music") return std::nullopt;
    ZevrokSession* session = m_host.getZevrokSession ? m_host.getZevrokSession() : nullptr;
    // The one tracker tool listed with private features off says what it needs rather than that
    // nothing is there.
    if (session == nullptr && name == "inject_music" && !PrivateFeaturesFlag())
        return mcp::Err("inject_music works on a tracker document, which is open only with private features on "
                        "(Preferences > General, or --private-features)");
    if (session == nullptr) return mcp::Err("zevrok unavailable");
    static const Json kNoArgs = Json::object();
    const Json& query = args.is_object() ? args : kNoArgs;
    if (name == "get_zevrok_timeline") return ZevrokTimelineJson(*session, query);
    if (name == "get_zevrok_grid") return ZevrokGridJson(*session, query);
    if (name == "get_zevrok_keys") return ZevrokKeysJson(*session, query);
    if (name == "get_zevrok_music") return ZevrokMusicJson(*session, query);
    if (name == "get_zevrok_disk_map")
        return mcp::ErrorUnlessOk(ZevrokDiskMapJson(*session, query), "status", "no disk map");
    if (name == "get_zevrok_proof") return ZevrokProofJson(*session);
    if (name == "get_zevrok_issues") return ZevrokIssuesJson(*session);
    if (name == "set_zevrok_key") return ZevrokSetKeyJson(*session, query, false);
    if (name == "delete_zevrok_key") return ZevrokSetKeyJson(*session, query, true);
    if (name == "set_zevrok_keys") return ZevrokSetKeysJson(*session, query);
    if (name == "key_zevrok_every_hit") return ZevrokEveryHitJson(*session, query);
    if (name == "clear_zevrok_track") return ZevrokClearTrackJson(*session, query);
    if (name == "undo_zevrok") return ZevrokEditJson(*session, "undo");
    if (name == "redo_zevrok") return ZevrokEditJson(*session, "redo");
    if (name == "save_zevrok") return ZevrokEditJson(*session, "save");
    if (name == "check_zevrok") return ZevrokCheckJson(*session, query);
    if (name == "push_zevrok") return ZevrokPushJson(*session);
    if (name == "inject_music") return ZevrokInjectJson(*session, query);
    if (name == "write_zevrok_adf") return ZevrokWriteJson(*session, query);
    if (name == "seek_zevrok") return ZevrokSeekJson(*session, query, m_host.seekFrameHistory);
    if (name == "manage_zevrok_breakpoints") return ZevrokBreakpointsJson(*session, query);
    if (name == "manage_zevrok_bookmarks") return ZevrokBookmarksJson(*session, query);
    return std::nullopt;
}

}  // namespace vsl::core
