// The tracker's tools in the real program under its own Xvfb, over the tool server's HTTP transport with
// curl and through the bridge with the official MCP SDK client: the test demo's disk opens with its production beside it
// (the kit trusted earlier by the user), boots under AROS, and what the demo prints on its serial port
// (the program's log) is the check: get_zevrok reads the block the demo runs, a key set by a tool and
// pushed is the value the demo prints afterwards (by curl, then by the SDK client through the bridge),
// so is one typed as the console's ZEV lines, and the
// demo-profile tool reads the figures the demo prints for its last measuring window.

#include "tests/app/ZevrokDemoWalk.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

class ZevrokToolsProgramTest : public vsl::test::ZevrokDemoWalk {
protected:
    ZevrokToolsProgramTest() : ZevrokDemoWalk("vsl_zevrok_tools_walk") {}

    std::string Missing() const override
    {
        if (const std::string missing = DemoMissing(); !missing.empty()) return missing;
        return vsl::test::BridgeClientMissing();
    }
};

TEST_F(ZevrokToolsProgramTest, ToolsOverHttpAndTheBridgeAndConsoleLinesChangeWhatTheDemoPrints)
{
    ASSERT_NO_FATAL_FAILURE(LaunchDemo(""));
    ASSERT_NO_FATAL_FAILURE(BootDemo());

    // The status tool reads the block of the demo that runs: its manifest is the document's.
    const Json status = Tool("get_zevrok");
    EXPECT_EQ(status["pack"]["manifest"], "0x1234ABCD");
    EXPECT_EQ(status["tracks"][0]["name"], "level");
    Json issues = Tool("get_zevrok_issues");
    EXPECT_EQ(issues["kit"], "ready");

    // A key by a tool, pushed by a tool: the demo prints it.
    const Json set = Tool("set_zevrok_key", Json{{"track", "level"}, {"place", "00:00"}, {"value", 4242}});
    ASSERT_EQ(set.value("set", false), true) << set.dump();
    size_t before = Serial("zevdemo: F ").size();
    ASSERT_NO_FATAL_FAILURE(PushPaused([&] {
        const Json pushed = Tool("push_zevrok");
        EXPECT_EQ(pushed.value("started", false), true) << pushed.dump();
    }));
    EXPECT_TRUE(WaitFor([&] { return PrintsLevel(before, 4242); }, 60s))
        << "the demo never printed 4242; last line: " << LastSerial("zevdemo: F ")
        << "\nissues: " << Tool("get_zevrok_issues").dump();

    // Through the bridge, as an assistant's desktop application starts it: the SDK client lists the
    // tracker's tools, reads the status, sets a key and pushes it while the machine is paused.
    before = Serial("zevdemo: F ").size();
    const Json plan = {{"steps",
                        {Json{{"do", "list"}}, Json{{"do", "call"}, {"name", "get_zevrok"}},
                         Json{{"do", "call"},
                              {"name", "set_zevrok_key"},
                              {"args", {{"track", "level"}, {"place", "00:00"}, {"value", 31337}}}},
                         Json{{"do", "call"}, {"name", "pause"}}, Json{{"do", "call"}, {"name", "push_zevrok"}}}}};
    const Json report = vsl::test::RunBridgeSession(
        m_dir / "session",
        vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(), m_port, kToken), plan);
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump().substr(0, 3000);
    const auto text = [&](size_t step) {
        for (const Json& item : report["steps"][step]["ok"].value("content", Json::array()))
            if (item.value("type", "") == "text") return Json::parse(item.value("text", ""), nullptr, false);
        return Json();
    };
    std::set<std::string> listed;
    for (const Json& tool : report["steps"][0]["ok"]["tools"]) listed.insert(tool.value("name", ""));
    EXPECT_EQ(listed.count("get_zevrok"), 1u);
    EXPECT_EQ(listed.count("inject_music"), 1u);
    EXPECT_EQ(text(1).value("manifestMatch", false), true) << report["steps"][1].dump();
    EXPECT_EQ(text(2).value("set", false), true) << report["steps"][2].dump();
    EXPECT_EQ(text(4).value("started", false), true) << report["steps"][4].dump();
    ASSERT_TRUE(WaitFor(
        [&] {
            issues = Tool("get_zevrok_issues");
            return issues.value("busy", std::string("?")).empty();
        },
        60s))
        << issues.dump();
    Tool("resume");
    EXPECT_TRUE(WaitFor([&] { return PrintsLevel(before, 31337); }, 60s))
        << "the demo never printed 31337; last line: " << LastSerial("zevdemo: F ");

    // The same by the console's lines.
    EXPECT_EQ(Console("ZEV KEY level 00:00 777"),
              "Keyed level at played row 0 tick 0 - 1 key(s) on the track, unsaved");
    before = Serial("zevdemo: F ").size();
    ASSERT_NO_FATAL_FAILURE(
        PushPaused([&] { EXPECT_EQ(Console("ZEV PUSH"), "Push started - ZEV PROOF shows how it went"); }));
    EXPECT_TRUE(WaitFor([&] { return PrintsLevel(before, 777); }, 60s))
        << "the demo never printed 777; last line: " << LastSerial("zevdemo: F ");

    // The profile tool: the last completed window is the one the demo printed last.
    static const std::regex kProfile("zevdemo: P T ([0-9A-F]{8}) F ([0-9A-F]{4}) R ([0-9A-F]{4}) L ([0-9A-F]{4}) "
                                     "N ([0-9A-F]{4}) A ([0-9A-F]{4}) X ([0-9A-F]{4}) C ([0-9A-F]{8})");
    Json profile;
    std::string printed;
    ASSERT_FALSE(Tool("pause").contains("error"));
    const bool agree = WaitFor(
        [&] {
            profile = Tool("get_drosk_profile");
            printed = LastSerial("zevdemo: P ");
            std::smatch m;
            if (!std::regex_match(printed, m, kProfile) || !profile.value("present", false)) return false;
            const auto hex = [&](int group) { return std::stoul(m[group].str(), nullptr, 16); };
            const Json& play = profile["sections"][0];
            return profile["frames"]["lastFields"] == hex(2) && profile["frames"]["lastRendered"] == hex(3) &&
                   play["lastMin"] == hex(5) && play["lastAvg"] == hex(6) && play["lastMax"] == hex(7) &&
                   play["lastCount"] == hex(8) && profile["frames"]["totalRendered"].get<uint32_t>() >= hex(1);
        },
        30s);
    EXPECT_TRUE(agree) << "the tool: " << profile.dump() << "\nthe demo: " << printed;
    EXPECT_EQ(profile["sections"][0]["name"], "play");
    EXPECT_EQ(profile["frames"]["lastFields"], 25);
    Tool("resume");
}

}  // namespace
