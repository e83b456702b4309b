// The tracker's tools in the real program under its own Xvfb, over the tool server's HTTP transport with
// curl and through the bridge with the official MCP SDK client: the test demo's disk opens with its production beside it
// (the kit trusted earlier by the user), boots under AROS, and what the demo prints on its serial port
// (the program's log) is the check: get_zevrok reads the block the demo runs, a key set by a tool and
// pushed is the value the demo prints afterwards (by curl, then by the SDK client through the bridge),
// so is one typed as the console's ZEV lines, and the
// demo-profile tool reads the figures the demo prints for its last measuring window.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/mcp_client/BridgeSession.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "ui/prefs/PreferencesModel.h"
#include "zevrok/ZevrokKitHash.h"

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

constexpr const char* kToken = "7c1e5a9b3d2f4e6a8b0c1d2e3f4a5b6c";

class ZevrokToolsProgramTest : public vsl::test::WalkFixture {
protected:
    ZevrokToolsProgramTest() : WalkFixture("vsl_zevrok_tools_walk", {"profile", "dump", "bodies"}) {}

    std::string Missing() const override
    {
        if (std::system("command -v python3 >/dev/null && command -v curl >/dev/null") != 0)
            return "python3 and curl are needed";
        if (const std::string missing = vsl::test::BridgeClientMissing(); !missing.empty()) return missing;
        return vsl::testing::ArosProgramsMissing(VSL_ZEVROK_PROGRAMS, {"zevdemo"});
    }

    // One tool call over HTTP; the answer's JSON (a discarded value when it is none).
    Json Tool(const std::string& name, const Json& args = Json::object())
    {
        const fs::path body = m_dir / "bodies" / (std::to_string(++m_bodies) + ".json");
        std::ofstream(body) << Json{{"name", name}, {"args", args}}.dump();
        return Json::parse(vsl::test::Shell("curl -s --max-time 30 -H 'X-Vislanto-Token: " + std::string(kToken) +
                                            "' --data-binary @'" + body.string() +
                                            "' http://127.0.0.1:" + std::to_string(m_port) + "/tool"),
                           nullptr, false);
    }
    // The console through its tool: what the line printed.
    std::string Console(const std::string& line)
    {
        return Tool("exec_console", Json{{"cmd", line}}).value("output", "");
    }

    // The demo's serial lines with their prefix, as the program logged them.
    std::vector<std::string> Serial(const std::string& prefix) const
    {
        std::vector<std::string> found;
        std::istringstream log(ReadText(m_dir / "stdout.txt"));
        const std::string marker = "KPrintF: " + prefix;
        for (std::string line; std::getline(log, line);)
            if (const size_t at = line.find(marker); at != std::string::npos) found.push_back(line.substr(at + 9));
        return found;
    }
    std::string LastSerial(const std::string& prefix) const
    {
        const std::vector<std::string> lines = Serial(prefix);
        return lines.empty() ? std::string("(none)") : lines.back();
    }
    // Whether a frame line after the first `after` of them prints level as the first value.
    bool PrintsLevel(size_t after, uint32_t level) const
    {
        char value[16];
        std::snprintf(value, sizeof value, " V %08X ", level);
        const std::vector<std::string> lines = Serial("zevdemo: F ");
        for (size_t i = after; i < lines.size(); ++i)
            if (lines[i].find(value) != std::string::npos) return true;
        return false;
    }

    // Pauses, runs the push (a tool or a console line), waits for the kit's job, and runs again.
    void PushPaused(const std::function<void()>& push)
    {
        ASSERT_FALSE(Tool("pause").contains("error"));
        ASSERT_TRUE(WaitFor([&] { return Tool("get_status").value("paused", false); }, 30s)) << Tool("get_status");
        push();
        Json issues;
        ASSERT_TRUE(WaitFor(
            [&] {
                issues = Tool("get_zevrok_issues");
                return issues.value("busy", std::string("?")).empty();
            },
            60s))
            << issues.dump();
        Tool("resume");
    }

    // The test demo's disk with its production beside it (its kit trusted earlier by the user) opens,
    // boots, and runs with the block the document describes; the kit's check has come back.
    void BootDemo()
    {
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_ZEVROK_PROGRAMS, "zevdemo", error);
        ASSERT_FALSE(image.empty()) << error;
        ASSERT_TRUE(vsl::testing::WriteImage((m_dir / "zevdemo.adf").string(), image));
        ASSERT_TRUE(vsl::testing::MakeDemoProduction(m_dir));
        const std::string hash = vsl::core::ZevrokKitHash((m_dir / "kit").string(), {});
        m_port = vsl::test::FreeLoopbackPort();
        ASSERT_GT(m_port, 0);
        // The user trusted this kit in an earlier session (its hash is in the preferences), and has the
        // machine's debug registry on, through which the demo registers its blocks.
        ASSERT_NO_FATAL_FAILURE(LaunchWithDump(
            R"(,"privateFeatures":true,"onboardingDone":true,"orlimarDebugEnabled":true,"zevrokPython":"python3",)"
            R"("zevrokTrustedKits":[")" +
                hash + R"("])",
            {"/usr/bin/stdbuf", "-oL", Program().string(), "--profile", (m_dir / "profile").string(), "--mute",
             "--mcp-port", std::to_string(m_port), "--mcp-token", kToken, (m_dir / "zevdemo.adf").string()}));
        ASSERT_TRUE(WaitFor([&] { return Tool("get_status").contains("appVersion"); }, 60s))
            << ReadText(m_dir / "stdout.txt");
        ASSERT_FALSE(Tool("run_document", Json{{"index", 0}}).contains("error"));

        // The status tool reads the block of the demo that runs: its manifest is the document's.
        Json status;
        ASSERT_TRUE(WaitFor(
            [&] {
                status = Tool("get_zevrok");
                return status.value("manifestMatch", false);
            },
            180s))
            << status.dump() << "\nlast serial line: " << LastSerial("zevdemo");
        EXPECT_EQ(status["pack"]["manifest"], "0x1234ABCD");
        EXPECT_EQ(status["tracks"][0]["name"], "level");
        Json issues;
        ASSERT_TRUE(WaitFor(
            [&] {
                issues = Tool("get_zevrok_issues");
                return issues.value("checked", false) && issues.value("busy", std::string("?")).empty();
            },
            60s))
            << issues.dump();
        EXPECT_EQ(issues["kit"], "ready");
    }

    int m_port = 0;
    int m_bodies = 0;
};

TEST_F(ZevrokToolsProgramTest, ToolsOverHttpAndTheBridgeAndConsoleLinesChangeWhatTheDemoPrints)
{
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    Json issues;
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

// The key grid under real input: the Zevrok menu opens it over the running demo; a click on a cell
// of the "level" track and the digits typed there, then Enter, key the value in the grid (its cell
// shows it, and a screenshot is kept); the grid's own Push button, clicked while the machine is
// paused, sends it to the demo, whose serial lines then print it. Then by keys and the pointer: a
// colour cell shows its editor, M and F9 bookmark the row and set its breakpoint (the tools list
// them), Delete removes a key, Ctrl+C puts a key on the display's clipboard (read back by xclip) and
// Ctrl+V keys it on the next line, a proof issue takes the cursor to its cut, and a group's band menu
// folds the group.
TEST_F(ZevrokToolsProgramTest, KeysTypedIntoTheGridReachTheDemoAfterItsPushUnderRealInput)
{
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    const fs::path dump = m_dir / "dump";
    const auto place = [&](const char* file, const std::vector<std::string>& key) -> std::pair<int, int> {
        std::istringstream lines(ReadText(dump / file));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() >= key.size() + 2 && std::equal(key.begin(), key.end(), cells.begin()))
                return {vsl::test::kWindowX + std::stoi(cells[key.size()]),
                        vsl::test::kWindowY + std::stoi(cells[key.size() + 1])};
        }
        return {-1, -1};
    };
    const auto grid = [&] { return ReadText(dump / "zevrok_grid.txt"); };
    // A key held over a few frames, so that no frame misses it (a chord too: "ctrl+v").
    const auto press = [](const std::string& key) { Input("keydown " + key + " sleep 0.1 keyup " + key); };

    // Zevrok > Zevrok Grid, by the pointer.
    ASSERT_TRUE(PollUntil([&] { return place("zevrok_menu.txt", {"title"}).first >= 0; }, 60s))
        << ReadText(dump / "zevrok_menu.txt");
    for (int attempt = 0; attempt < 3 && place("zevrok_menu.txt", {"Zevrok Grid"}).first < 0; ++attempt) {
        const auto [x, y] = place("zevrok_menu.txt", {"title"});
        SlowClick(x, y);
        PollUntil([&] { return place("zevrok_menu.txt", {"Zevrok Grid"}).first >= 0; }, 10s);
    }
    {
        const auto [x, y] = place("zevrok_menu.txt", {"Zevrok Grid"});
        ASSERT_GE(x, 0) << "the Zevrok menu did not open:\n" << ReadText(dump / "zevrok_menu.txt");
        SlowClick(x, y);
    }
    ASSERT_TRUE(PollUntil(
        [&] {
            return place("zevrok_grid.txt", {"control", "Follow"}).first >= 0;
        },
        30s))
        << "the grid window did not open:\n"
        << ReadText(dump / "windows.txt");
    // The grid stops following the playhead and shows every group's tracks.
    for (const char* option : {"Follow", "Auto groups"}) {
        const auto [x, y] = place("zevrok_grid.txt", {"control", option});
        ASSERT_TRUE(ClickInWindow(dump, "Zevrok", x, y)) << option << "\n" << ReadText(dump / "windows.txt");
    }
    std::regex levelCell("cell\tlevel\t([0-9]+)\t0\t([0-9]+)\t([0-9]+)\t.*");
    std::smatch m;
    int row = -1, cx = 0, cy = 0;
    // A cell well inside the grid's body: below the two header rows (the group bands' line and one
    // more), above the options line under the grid.
    const int top = place("zevrok_grid.txt", {"group", "g0"}).second - vsl::test::kWindowY + 60;
    const int bottom = place("zevrok_grid.txt", {"control", "Follow"}).second - vsl::test::kWindowY - 40;
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                if (std::regex_match(line, m, levelCell) && std::stoi(m[3].str()) > top &&
                    std::stoi(m[3].str()) < bottom) {
                    row = std::stoi(m[1].str());
                    cx = vsl::test::kWindowX + std::stoi(m[2].str());
                    cy = vsl::test::kWindowY + std::stoi(m[3].str());
                    return true;
                }
            return false;
        },
        30s))
        << "no cell of the level track drawn:\n"
        << grid();
    ASSERT_TRUE(ClickInWindow(dump, "Zevrok", cx, cy)) << ReadText(dump / "windows.txt");
    const std::string cursor = "cursor\t" + std::to_string(row) + "\t0\t0";
    ASSERT_TRUE(PollUntil([&] { return grid().find(cursor) != std::string::npos; }, 10s))
        << "the click did not select row " << row << " of level:\n"
        << grid();
    Input("type --delay 80 24680");
    ASSERT_TRUE(PollUntil([&] { return grid().find("edit\ton\t24680") != std::string::npos; }, 10s)) << grid();
    press("Return");
    const std::string keyed = "cell\tlevel\t" + std::to_string(row) + "\t0\t";
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            const size_t at = text.find(keyed);
            if (at == std::string::npos || text.find("edit\toff") == std::string::npos) return false;
            const std::string line = text.substr(at, text.find('\n', at) - at);
            return line.size() > 8 && line.compare(line.size() - 8, 8, "\t24680  ") == 0;
        },
        10s))
        << "the typed value was not keyed:\n"
        << grid();
    ASSERT_TRUE(Screenshot("zevrok_grid_keyed.png"));

    // The grid's Push, clicked while the machine is paused; the demo prints the value afterwards.
    const size_t before = Serial("zevdemo: F ").size();
    const auto pushes = [&] { return Tool("get_zevrok_proof").value("pushes", 0); };
    const int pushesBefore = pushes();
    ASSERT_NO_FATAL_FAILURE(PushPaused([&] {
        // The button is enabled from the first frame that sees the machine paused.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            const auto [x, y] = place("zevrok_grid.txt", {"control", "push"});
            ASSERT_TRUE(ClickInWindow(dump, "Zevrok", x, y)) << grid();
            started = PollUntil(
                [&] {
                    return Tool("get_zevrok_issues").value("busy", std::string()) == "push" || pushes() > pushesBefore;
                },
                5s);
        }
        ASSERT_TRUE(started) << "the grid's Push started nothing:\n" << grid();
    }));
    EXPECT_EQ(pushes(), pushesBefore + 1) << Tool("get_zevrok_proof").value("lastPush", "");
    EXPECT_TRUE(WaitFor([&] { return PrintsLevel(before, 24680); }, 60s))
        << "the demo never printed 24680; last line: " << LastSerial("zevdemo: F ")
        << "\nissues: " << Tool("get_zevrok_issues").dump();

    // A colour track's cell: the detail pane shows its colour editor.
    const std::regex skyCell("cell\tsky\t" + std::to_string(row) + "\t0\t([0-9]+)\t([0-9]+)\t.*");
    std::istringstream lines(grid());
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, skyCell))
            ClickInWindow(dump, "Zevrok", vsl::test::kWindowX + std::stoi(m[1].str()),
                          vsl::test::kWindowY + std::stoi(m[2].str()));
    EXPECT_TRUE(
        PollUntil([&] { return grid().find("cursor\t" + std::to_string(row) + "\t0\t2") != std::string::npos; }, 10s))
        << grid();
    // M bookmarks the row, F9 sets its breakpoint: the gutter shows both (the screenshot), the session has them.
    press("m");
    EXPECT_TRUE(PollUntil(
        [&] { return grid().find("message\tBookmark 1 set: Ctrl+1 comes back here") != std::string::npos; }, 10s))
        << grid();
    press("F9");
    const auto bookmarks = [&] { return Tool("manage_zevrok_bookmarks", Json{{"action", "list"}}); };
    const auto breakpoints = [&] { return Tool("manage_zevrok_breakpoints", Json{{"action", "list"}}); };
    EXPECT_TRUE(WaitFor([&] { return breakpoints().value("count", 0) == 1; }, 10s)) << breakpoints().dump();
    const Json marks = bookmarks();
    ASSERT_EQ(marks.value("count", 0), 1) << marks.dump();
    EXPECT_EQ(marks["bookmarks"][0].value("playedRow", -1), row) << marks.dump();
    EXPECT_EQ(marks["bookmarks"][0]["slot"], 1) << marks.dump();
    EXPECT_TRUE(Screenshot("zevrok_grid_colour.png"));

    // Delete on the keyed cell removes the key.
    {
        // The gutter is wider now (a bookmarked row with a breakpoint): the cell has moved right.
        const std::regex cell("cell\tlevel\t" + std::to_string(row) + "\t0\t([0-9]+)\t([0-9]+)\t.*");
        std::istringstream drawn(grid());
        for (std::string line; std::getline(drawn, line);)
            if (std::regex_match(line, m, cell))
                cx = vsl::test::kWindowX + std::stoi(m[1].str()), cy = vsl::test::kWindowY + std::stoi(m[2].str());
    }
    ASSERT_TRUE(ClickInWindow(dump, "Zevrok", cx, cy)) << ReadText(dump / "windows.txt");
    ASSERT_TRUE(PollUntil([&] { return grid().find(cursor) != std::string::npos; }, 10s)) << grid();
    press("Delete");
    EXPECT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            const size_t at = text.find(keyed);
            return at != std::string::npos &&
                   text.substr(at, text.find('\n', at) - at).find("24680") == std::string::npos;
        },
        10s))
        << "the key was not deleted:\n"
        << grid();

    // Copy and paste through the display's clipboard: xclip reads what Ctrl+C put there, and Ctrl+V
    // one line further down keys the same value there.
    Input("type --delay 80 777");
    press("Return");
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            const size_t at = text.find(keyed);
            return at != std::string::npos &&
                   text.substr(at, text.find('\n', at) - at).find("\t777 ") != std::string::npos;
        },
        10s))
        << grid();
    press("ctrl+c");
    std::string copied;
    EXPECT_TRUE(PollUntil(
        [&] {
            copied = vsl::test::Shell("xclip -o -selection clipboard 2>/dev/null");
            return copied == "777 step";
        },
        10s))
        << "the clipboard holds \"" << copied << "\"";
    press("Down");
    const std::regex cursorLine("cursor\t([0-9]+)\t([0-9]+)\t0");
    int pasteRow = -1, pasteTick = 0;
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            const size_t at = text.find("cursor\t");
            const std::string line = at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
            if (!std::regex_match(line, m, cursorLine) || std::stoi(m[1].str()) == row) return false;
            pasteRow = std::stoi(m[1].str()), pasteTick = std::stoi(m[2].str());
            return true;
        },
        10s))
        << grid();
    press("ctrl+v");
    const std::string pasted = "cell\tlevel\t" + std::to_string(pasteRow) + "\t" + std::to_string(pasteTick) + "\t";
    EXPECT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            const size_t at = text.find(pasted);
            return at != std::string::npos &&
                   text.substr(at, text.find('\n', at) - at).find("\t777 ") != std::string::npos;
        },
        10s))
        << "nothing pasted at row " << pasteRow << ":\n"
        << grid();

    // The program's own issue about the opening cut keeps the cut's place beside its track: a click
    // on it takes the cursor to the cut's key (row 2, tick 0) on the director's track.
    ASSERT_TRUE(PollUntil(
        [&] {
            return place("zevrok_grid.txt", {"issue", "The opening cut has a thin margin"}).first >= 0;
        },
        30s))
        << grid();
    {
        const auto [x, y] = place("zevrok_grid.txt", {"issue", "The opening cut has a thin margin"});
        ASSERT_TRUE(ClickInWindow(dump, "Zevrok", x, y));
    }
    EXPECT_TRUE(PollUntil([&] { return grid().find("cursor\t2\t0\t4\n") != std::string::npos; }, 10s)) << grid();

    // A right click on the g0 band opens its menu; "Folded" folds the group to one column: no cell of
    // its tracks is drawn any more, and the band says it is pinned.
    {
        const auto [x, y] = place("zevrok_grid.txt", {"group", "g0"});
        ASSERT_GE(x, 0) << grid();
        SlowClick(x, y, 3);
    }
    ASSERT_TRUE(PollUntil(
        [&] {
            return place("zevrok_grid.txt", {"control", "Folded"}).first >= 0;
        },
        10s))
        << "no group menu:\n"
        << grid();
    ASSERT_TRUE(Screenshot("zevrok_grid_group_menu.png"));
    {
        const auto [x, y] = place("zevrok_grid.txt", {"control", "Folded"});
        SlowClick(x, y);
    }
    EXPECT_TRUE(PollUntil([&] { return grid().find("cell\tlevel\t") == std::string::npos; }, 10s)) << grid();
    EXPECT_NE(grid().find("cell\tdrift\t"), std::string::npos) << grid();
}

}  // namespace
