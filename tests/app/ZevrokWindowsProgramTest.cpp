// The tracker's windows in the real program under its own Xvfb while the test demo runs, used as a
// person would: the Control window's cards and timeline strip, and the Music and Memory windows
// opened from its toolbar by clicks, the Disk Map window from the program's window list; each is
// kept as a screenshot. A drag of the timeline's playhead with the real pointer rewinds the
// emulator: the frame history's position (the history tool) and the song frame the demo's own block
// holds afterwards (read from guest memory by the status tool) are those of the place the pointer
// was let go. A key set by a tool and pushed with a click on the Control window's Push is the value
// the demo prints on its serial port.

#include "tests/app/ZevrokDemoWalk.h"
#include "zevrok/ZevrokViewFigures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;

class ZevrokWindowsProgramTest : public vsl::test::ZevrokDemoWalk {
protected:
    ZevrokWindowsProgramTest() : ZevrokDemoWalk("vsl_zevrok_windows_walk") {}

    std::string Missing() const override { return DemoMissing(); }

    // The cells of the first line of a dump file whose first cells are `key`.
    std::vector<std::string> DumpLine(const std::string& file, const std::vector<std::string>& key) const
    {
        return vsl::test::ZevrokDumpLine(m_dir / "dump" / file, key);
    }
    std::string DumpText(const std::string& file) const { return ReadText(m_dir / "dump" / file); }
    // The screen point of a control the Control window drew.
    std::pair<int, int> Control(const std::string& name) const
    {
        const std::vector<std::string> cells = DumpLine("zevrok_control.txt", {"control", name});
        if (cells.size() < 4) return {-1, -1};
        return {kWindowX + std::stoi(cells[2]), kWindowY + std::stoi(cells[3])};
    }
    bool Drawn(const std::string& identity) const { return WindowDrawn(m_dir / "dump", identity).width > 0; }
    // Raises a window and keeps a screenshot once it is drawn in front.
    void Look(const std::string& identity, const std::string& picture)
    {
        ASSERT_TRUE(PollUntil([&] { return Drawn(identity); }, 30s)) << identity << " is not drawn";
        ASSERT_TRUE(RaiseWindow(m_dir / "dump", identity)) << identity;
        ASSERT_TRUE(Screenshot(picture));
    }
    // The window's place as the tool server's float dock places it, on the program's window.
    void Place(const std::string& name, int x, int y, int width, int height)
    {
        const Json placed =
            Tool("dock_window",
                 Json{{"window", name}, {"target", "float"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}});
        ASSERT_FALSE(placed.contains("error")) << placed.dump();
    }
};

TEST_F(ZevrokWindowsProgramTest, TheWindowsShowTheRunningDemoTheTimelineRewindsItAndPushReachesIt)
{
    // Frames are recorded while a debugger window is open, as a user who debugs the demo has it.
    // The kit's check reports the song's samples with its packing figures: a 4-bit one that saves 300
    // bytes, an 8-bit one far below the bar, a 4-bit one whose deltas are larger, one the song never
    // plays, and one checked with a setting the document no longer has.
    const auto samples = [&] {
        const std::filesystem::path script = m_dir / "kit" / "check.py";
        std::string text = ReadText(script);
        const std::string anchor = "extra={\"rows\": rows,";
        ASSERT_NE(text.find(anchor), std::string::npos);
        text.insert(text.find(anchor) + anchor.size(),
                    R"( "samples": [)"
                    R"({"index": 1, "name": "kick", "bytes": 2048, "codec": "4bit", "packed": 1324, "delta4": 1024,)"
                    R"( "db": 34.5, "worst": 3, "setting": "auto", "why": "measures above the bar", "used": True},)"
                    R"({"index": 2, "name": "hat", "bytes": 1000, "codec": "8bit", "packed": 700, "delta4": 500,)"
                    R"( "db": 12.0, "worst": 40, "setting": "auto", "why": "too noisy as 4-bit", "used": True},)"
                    R"({"index": 3, "name": "", "bytes": 100, "loop": True, "codec": "4bit", "packed": 40,)"
                    R"( "delta4": 68, "db": 22.0, "worst": 9, "setting": "4bit", "why": "set 4-bit", "used": True},)"
                    R"({"index": 4, "name": "unused", "bytes": 9000, "codec": "4bit", "packed": 8000,)"
                    R"( "delta4": 4518, "db": 40.0, "worst": 1, "setting": "auto", "why": "-", "used": False}],)");
        vsl::test::WriteText(script, text);
    };
    ASSERT_NO_FATAL_FAILURE(LaunchDemo(R"(,"frameHistoryEnabled":true)", samples));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    ASSERT_FALSE(Tool("open_window", Json{{"window", "CPU"}}).contains("error"));
    ASSERT_FALSE(Tool("open_window", Json{{"window", "Zevrok Control"}}).contains("error"));
    ASSERT_NO_FATAL_FAILURE(Place("Zevrok Control", 20, 60, 1080, 900));

    // The strip holds the song and the history band once some hundred frames are recorded.
    Json history;
    ASSERT_TRUE(WaitFor(
        [&] {
            history = Tool("get_frame_history");
            return history.value("frameCount", 0) >= 200 && DumpLine("zevrok_control.txt", {"timeline"}).size() >= 9 &&
                   DumpLine("zevrok_control.txt", {"timeline"})[8] == "draggable";
        },
        120s))
        << history.dump() << "\n"
        << DumpText("zevrok_control.txt");
    ASSERT_FALSE(Tool("pause").contains("error"));
    ASSERT_TRUE(WaitFor([&] { return Tool("get_status").value("paused", false); }, 30s));
    ASSERT_NO_FATAL_FAILURE(Look("ZevrokControl", "zevrok_windows_control.png"));
    EXPECT_FALSE(DumpLine("zevrok_control.txt", {"card", "Live", "Block", "this build"}).empty())
        << DumpText("zevrok_control.txt");
    EXPECT_FALSE(DumpLine("zevrok_control.txt", {"card", "Kit", "State", "trusted"}).empty());
    EXPECT_FALSE(DumpLine("zevrok_control.txt", {"card", "Keys", "Tracks", "3 keyed of 5"}).empty());
    // The Song card: the song's facts as the kit's check script wrote them (48 rows of 8 frames at 50
    // a second in one position of four channels, four samples with bytes) and the document's module.
    for (const std::vector<std::string>& fact :
         std::vector<std::vector<std::string>>{{"Module", "-"},
                                               {"Length", "00:07.68"},
                                               {"Rows", "48 played"},
                                               {"Positions", "1, 4 channels"},
                                               {"Samples", "4"},
                                               {"Keys placed", "on these songs"}}) {
        EXPECT_FALSE(DumpLine("zevrok_control.txt", {"card", "Song", fact[0], fact[1]}).empty())
            << fact[0] << "\n"
            << DumpText("zevrok_control.txt");
    }

    // The drag: from the playhead's handle to a place of the song the history holds, by the pointer.
    const std::vector<std::string> strip = DumpLine("zevrok_control.txt", {"timeline"});
    const int plotLeft = std::stoi(strip[1]), plotRight = std::stoi(strip[2]), top = std::stoi(strip[3]);
    const double maxFrame = std::stod(strip[5]);
    const uint64_t positionBefore = history.value("position", uint64_t(0));
    const uint64_t oldest = history.value("oldestFrame", uint64_t(0));
    const uint64_t newest = history.value("newestFrame", uint64_t(0));
    const int y = kWindowY + top + 4;
    // The handle is grabbed once the strip says a drag holds it (the drag line names the frame under
    // the handle). A press the strip did not take as a grab is let go and made again where the
    // playhead is drawn then, as a user grabs a handle again.
    int from = 0;
    std::string atPress;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::vector<std::string> playhead = DumpLine("zevrok_control.txt", {"playhead"});
        ASSERT_EQ(playhead.size(), 3u) << DumpText("zevrok_control.txt");
        from = std::stoi(playhead[1]);
        // On the handle, taken by a frame and another after it (the hover the press starts from).
        SlowMove(kWindowX + from, y);
        Input("mousedown 1");
        if (PollUntil([&] { return DumpLine("zevrok_control.txt", {"drag"}).size() == 3; }, 10s)) break;
        atPress += "attempt " + std::to_string(attempt) + " pressed at " + std::to_string(from) + ":\n" +
                   DumpText("zevrok_control.txt") + "\n";
        Input("mouseup 1");
    }
    ASSERT_EQ(DumpLine("zevrok_control.txt", {"drag"}).size(), 3u) << "the handle was never grabbed\n" << atPress;
    // A tenth of the strip back from the playhead, or forward when that runs off the plot.
    const int step = std::max(20, (plotRight - plotLeft) / 10);
    const int to = from - step > plotLeft + 4 ? from - step : from + step;
    // Each step of the drag taken by a frame of the program before the next.
    for (int i = 1; i <= 8; ++i) SlowMove(kWindowX + from + (to - from) * i / 8, y);
    // The song frame under the pointer, from the strip's own axis (time, linear over the plot); the
    // drag follows the pointer to the recorded frame nearest to it.
    const double under = double(to - plotLeft) / double(plotRight - plotLeft) * maxFrame;
    std::vector<std::string> drag;
    EXPECT_TRUE(PollUntil(
        [&] {
            drag = DumpLine("zevrok_control.txt", {"drag"});
            return drag.size() == 3 && std::abs(std::stod(drag[1]) - under) <= 3.0;
        },
        10s))
        << "the drag did not follow the pointer to frame " << under << "; last seen:\n"
        << DumpText("zevrok_control.txt");
    ASSERT_TRUE(Screenshot("zevrok_windows_timeline_drag.png"));
    Input("mouseup 1");
    ASSERT_EQ(drag.size(), 3u);
    const uint32_t songFrame = uint32_t(std::stoul(drag[1]));
    const uint64_t machineFrame = std::stoull(drag[2]);
    EXPECT_GE(machineFrame, oldest);
    EXPECT_LE(machineFrame, newest);
    // The frame history now stands at that frame, and the demo's block in guest memory shows it.
    Json status;
    EXPECT_TRUE(WaitFor(
        [&] {
            history = Tool("get_frame_history");
            status = Tool("get_zevrok");
            return history.value("position", uint64_t(0)) == machineFrame &&
                   status["block"].value("frame", -1) == int(songFrame);
        },
        20s))
        << "the history stands at " << history.value("position", uint64_t(0)) << " (was " << positionBefore
        << ", sought " << machineFrame << "); the demo's block: " << status["block"].dump();
    EXPECT_NE(history.value("position", uint64_t(0)), positionBefore);

    // Push by a click: a key set by a tool goes into the demo, which prints it.
    const Json set = Tool("set_zevrok_key", Json{{"track", "level"}, {"place", "00:00"}, {"value", 5151}});
    ASSERT_EQ(set.value("set", false), true) << set.dump();
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::vector<std::string> tip = DumpLine("zevrok_control.txt", {"tooltip"});
            const auto [x, yy] = Control("push");
            if (x >= 0) Input("mousemove " + std::to_string(x) + " " + std::to_string(yy));
            return tip.size() == 2 && tip[1].rfind("Pack the keys", 0) == 0;
        },
        30s))
        << "Push is not offered:\n"
        << DumpText("zevrok_control.txt");
    const size_t before = Serial("zevdemo: F ").size();
    {
        const auto [x, yy] = Control("push");
        SlowClick(x, yy);
    }
    ASSERT_TRUE(KitIdle());
    ASSERT_TRUE(Screenshot("zevrok_windows_pushed.png"));
    Tool("resume");
    EXPECT_TRUE(WaitFor([&] { return PrintsLevel(before, 5151); }, 60s))
        << "the demo never printed 5151; last line: " << LastSerial("zevdemo: F ")
        << "\nissues: " << Tool("get_zevrok_issues").dump() << "\n"
        << DumpText("zevrok_control.txt");

    // The Music and Memory windows from the toolbar, the Disk Map from the window list.
    for (const auto& [control, identity] :
         std::vector<std::pair<std::string, std::string>>{{"memory", "ZevrokMemory"}, {"music", "ZevrokMusic"}}) {
        // Clicked again while the window has drawn nothing of itself: a busy machine can miss a click.
        const std::string file = "zevrok_" + control + ".txt";
        for (int attempt = 0; attempt < 3 && DumpText(file).empty(); ++attempt) {
            ASSERT_TRUE(RaiseWindow(m_dir / "dump", "ZevrokControl"));
            const auto [x, yy] = Control(control);
            ASSERT_GE(x, 0) << DumpText("zevrok_control.txt");
            SlowClick(x, yy);
            PollUntil([&] { return !DumpText(file).empty(); }, 10s);
        }
        ASSERT_NO_FATAL_FAILURE(Look(identity, "zevrok_windows_" + control + ".png"));
    }
    // The totals as the figures above make them: samples 1 and 3 of the three played are 4-bit, 1024 +
    // 700 + 68 bytes, 300 saved (sample 3's larger deltas save nothing); the never-played has no row.
    EXPECT_FALSE(
        DumpLine("zevrok_music.txt", {"totals", "2 of 3 samples 4-bit: 1,792 bytes of samples, 300 saved"}).empty())
        << DumpText("zevrok_music.txt");
    EXPECT_FALSE(DumpLine("zevrok_music.txt", {"sample", "1", "kick", "4-bit"}).empty());
    EXPECT_FALSE(DumpLine("zevrok_music.txt", {"sample", "2", "hat", "8-bit"}).empty());
    // Sample 3 was checked as set 4-bit, but the document leaves it on Auto: a new check is due.
    EXPECT_FALSE(DumpLine("zevrok_music.txt", {"sample", "3", "", "4-bit ..."}).empty());
    EXPECT_TRUE(DumpLine("zevrok_music.txt", {"sample", "4"}).empty()) << DumpText("zevrok_music.txt");
    // Its song section: the same facts, and the order list's one position, playing.
    EXPECT_FALSE(DumpLine("zevrok_music.txt", {"fact", "Rows", "48 played"}).empty()) << DumpText("zevrok_music.txt");
    EXPECT_FALSE(DumpLine("zevrok_music.txt", {"orderlist", "Pos 00"}).empty()) << DumpText("zevrok_music.txt");
    const std::vector<std::string> position = DumpLine("zevrok_music.txt", {"ordercell", "0", "0"});
    ASSERT_EQ(position.size(), 6u) << DumpText("zevrok_music.txt");
    EXPECT_EQ(position[5], "current");
    EXPECT_TRUE(PollUntil(
        [&] {
            return !DumpLine("zevrok_memory.txt", {"row", "tracker block"}).empty();
        },
        20s))
        << DumpText("zevrok_memory.txt");
    EXPECT_FALSE(DumpLine("zevrok_memory.txt", {"table", "3", "4", "present"}).empty())
        << DumpText("zevrok_memory.txt");
    // The demo's entries belong to its program, named and coloured as its block lists it.
    EXPECT_EQ(DumpLine("zevrok_memory.txt", {"row", "tracker block"}).size(), 7u) << DumpText("zevrok_memory.txt");
    EXPECT_EQ(DumpLine("zevrok_memory.txt", {"row", "tracker block"}).back(), "40C0FF");
    EXPECT_FALSE(DumpLine("zevrok_memory.txt", {"legend", "zevdemo", "40C0FF"}).empty())
        << DumpText("zevrok_memory.txt");
    ASSERT_FALSE(Tool("open_window", Json{{"window", "Zevrok Disk Map"}}).contains("error"));
    ASSERT_NO_FATAL_FAILURE(Look("ZevrokDiskMap", "zevrok_windows_diskmap.png"));
    EXPECT_TRUE(PollUntil(
        [&] {
            return !DumpLine("zevrok_diskmap.txt", {"error"}).empty() ||
                   !DumpLine("zevrok_diskmap.txt", {"nomap"}).empty() ||
                   !DumpLine("zevrok_diskmap.txt", {"summary"}).empty();
        },
        10s))
        << DumpText("zevrok_diskmap.txt");

    // A double click on the strip shows its row in the grid, which is a tab of the Documents panel
    // behind another: the jump brings the grid's tab forward, its cursor on that row.
    ASSERT_FALSE(Tool("open_window", Json{{"window", "Zevrok Grid"}}).contains("error"));
    for (const char* window : {"Zevrok Grid", "Zevrok Memory"}) {
        const Json docked = Tool("dock_window", Json{{"window", window}, {"target", "panel"}, {"panel", "Documents"}});
        ASSERT_FALSE(docked.contains("error")) << docked.dump();
    }
    const auto gridTab = [&] {
        for (const Json& row : Tool("list_windows").value("windows", Json::array()))
            if (row.value("name", "") == "Zevrok Grid")
                return row.value("hostPanel", "") == "Documents" ? (row.value("isSelectedTab", false) ? 1 : 0) : -1;
        return -1;
    };
    ASSERT_TRUE(PollUntil([&] { return gridTab() == 0; }, 20s)) << Tool("list_windows").dump();
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "ZevrokControl"));
    const std::vector<std::string> axis = DumpLine("zevrok_control.txt", {"timeline"});
    const std::vector<std::string> head = DumpLine("zevrok_control.txt", {"playhead"});
    ASSERT_GE(axis.size(), 6u) << DumpText("zevrok_control.txt");
    const double left = std::stod(axis[1]), right = std::stod(axis[2]), end = std::stod(axis[5]);
    const double playX = head.size() == 3 ? std::stod(head[1]) : left;
    // A bookmark a quarter into the song, or three quarters when the playhead is near the first: a
    // click on its flag at the strip's top shows its row.
    const double shown = std::abs(playX - (left + 0.25 * (right - left))) > 40 ? 0.25 : 0.75;
    const int jumpRow = int(shown * end) / 8;
    const Json marked = Tool("manage_zevrok_bookmarks", Json{{"action", "add"}, {"playedRow", jumpRow}});
    ASSERT_FALSE(marked.contains("error")) << marked.dump();
    const int jumpX = kWindowX + int(left + double(jumpRow * 8) / end * (right - left)) + 5;
    const int jumpY = kWindowY + std::stoi(axis[3]) + 5;
    ASSERT_TRUE(PollUntil(
        [&] {
            Input("mousemove " + std::to_string(jumpX) + " " + std::to_string(jumpY));
            const std::vector<std::string> tip = DumpLine("zevrok_control.txt", {"tooltip"});
            return tip.size() == 2 && tip[1].rfind("Bookmark", 0) == 0;
        },
        20s))
        << "no bookmark under the pointer:\n"
        << DumpText("zevrok_control.txt");
    SlowClick(jumpX, jumpY);
    EXPECT_TRUE(PollUntil([&] { return gridTab() == 1; }, 20s)) << "the grid's tab was not brought forward:\n"
                                                                << DumpText("zevrok_control.txt");
    std::vector<std::string> cursor;
    EXPECT_TRUE(PollUntil(
        [&] {
            cursor = DumpLine("zevrok_grid.txt", {"cursor"});
            return cursor.size() == 4 && std::abs(std::stoi(cursor[1]) - jumpRow) <= 1;
        },
        10s))
        << "the grid's cursor is not on row " << jumpRow << ":\n"
        << DumpText("zevrok_grid.txt");
    // ... and the grid scrolls to it: only the rows in view are drawn.
    EXPECT_TRUE(PollUntil(
        [&] { return DumpText("zevrok_grid.txt").find("\t" + std::to_string(jumpRow) + "\t0\t") != std::string::npos; },
        10s))
        << DumpText("zevrok_grid.txt");
    ASSERT_TRUE(Screenshot("zevrok_windows_grid_tab.png"));
}

}  // namespace

namespace {

class ZevrokDiskMapProgramTest : public vsl::test::WalkFixture {
protected:
    ZevrokDiskMapProgramTest() : WalkFixture("vsl_zevrok_diskmap_walk", {"profile", "dump"}) {}

    std::string Missing() const override
    {
        return std::system("command -v python3 >/dev/null") == 0 ? std::string() : "python3 is needed";
    }

    std::vector<std::string> DumpLine(const std::string& file, const std::vector<std::string>& key) const
    {
        return vsl::test::ZevrokDumpLine(m_dir / "dump" / file, key);
    }
    std::pair<int, int> MenuRow(const std::string& name) const
    {
        const std::vector<std::string> cells = DumpLine("zevrok_menu.txt", {name});
        if (cells.size() < 3) return {-1, -1};
        return {kWindowX + std::stoi(cells[1]), kWindowY + std::stoi(cells[2])};
    }
    int Loads() const
    {
        const std::vector<std::string> cells = DumpLine("zevrok_diskmap.txt", {"loads"});
        return cells.size() == 2 ? std::stoi(cells[1]) : -1;
    }
};

// The demo disk that the fixture script wrote beside its map, opened by the user, whose Disk Map
// window (from the Zevrok menu, by the pointer) reports what the script says it wrote; a new disk
// file is read again, an unchanged one is not.
TEST_F(ZevrokDiskMapProgramTest, TheDiskMapWindowReadsTheDiskAsItWasWrittenAndAgainWhenItChanges)
{
    const std::string fixture = vsl::test::Shell("python3 '" + std::string(VSL_ZEVROK_TEST_DIR) +
                                                 "/zevrok_fixtures.py' disk '" + m_dir.string() + "' 2>&1; echo rc=$?");
    ASSERT_NE(fixture.find("rc=0"), std::string::npos) << fixture;
    const nlohmann::json written = nlohmann::json::parse(ReadText(m_dir / "disk.json"), nullptr, false);
    ASSERT_TRUE(written.is_object());
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"privateFeatures":true,"onboardingDone":true)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), (m_dir / "disk.adf").string()}));

    ASSERT_TRUE(PollUntil([&] { return MenuRow("title").first >= 0; }, 60s)) << ReadText(m_dir / "stdout.txt");
    for (int attempt = 0; attempt < 3 && MenuRow("Zevrok Disk Map").first < 0; ++attempt) {
        const auto [x, y] = MenuRow("title");
        SlowClick(x, y);
        PollUntil([&] { return MenuRow("Zevrok Disk Map").first >= 0; }, 10s);
    }
    ASSERT_GE(MenuRow("Zevrok Disk Map").first, 0) << ReadText(m_dir / "dump" / "zevrok_menu.txt");
    {
        const auto [x, y] = MenuRow("Zevrok Disk Map");
        SlowClick(x, y);
    }
    ASSERT_TRUE(PollUntil([&] { return !DumpLine("zevrok_diskmap.txt", {"summary"}).empty(); }, 30s))
        << ReadText(m_dir / "dump" / "zevrok_diskmap.txt");
    const int loads = Loads();
    ASSERT_GE(loads, 1);
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "ZevrokDiskMap"));
    ASSERT_TRUE(Screenshot("zevrok_diskmap_window.png"));

    // What the script wrote: its blocks, the sectors they take, and per kind the totals.
    uint32_t usedEnd = 0;
    std::map<int, std::array<uint64_t, 4>> kinds;  // blocks, sectors, packed, unpacked
    for (const nlohmann::json& block : written["blocks"]) {
        const uint64_t bytes = block["bytes"], sectors = (bytes + 511) / 512;
        usedEnd = std::max<uint32_t>(usedEnd, uint32_t(block["sector"].get<uint64_t>() + sectors));
        std::array<uint64_t, 4>& total = kinds[block["kind"].get<int>()];
        total[0] += 1, total[1] += sectors, total[2] += bytes, total[3] += block["unpacked"].get<uint64_t>();
    }
    const uint32_t free = 1760 - usedEnd;
    const std::vector<std::string> summary = DumpLine("zevrok_diskmap.txt", {"summary"});
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1], std::to_string(written["blocks"].size()) + " blocks, " + std::to_string(usedEnd) +
                              " of 1760 sectors used, " + std::to_string(free) + " free (" +
                              vsl::core::ZevrokBytesText(uint64_t(free) * 512) + " bytes)");
    uint64_t all[4] = {};
    for (const auto& [kind, total] : kinds) {
        const std::vector<std::string> row = DumpLine("zevrok_diskmap.txt", {"kind", std::to_string(kind)});
        ASSERT_EQ(row.size(), 9u) << kind << "\n" << ReadText(m_dir / "dump" / "zevrok_diskmap.txt");
        EXPECT_EQ(row[4], std::to_string(total[0])) << kind;
        EXPECT_EQ(row[5], std::to_string(total[1])) << kind;
        EXPECT_EQ(row[6], vsl::core::ZevrokBytesText(total[2])) << kind;
        EXPECT_EQ(row[7], vsl::core::ZevrokBytesText(total[3])) << kind;
        for (int i = 0; i < 4; ++i) all[i] += total[i];
    }
    const std::vector<std::string> totals = DumpLine("zevrok_diskmap.txt", {"kind", "all"});
    ASSERT_EQ(totals.size(), 7u);
    EXPECT_EQ(totals[2], std::to_string(all[0]));
    EXPECT_EQ(totals[6], vsl::core::ZevrokRatioText(all[2], all[3]));
    // The directory region lies on cylinder 0, head 0 (sectors 2 and 3).
    EXPECT_FALSE(DumpLine("zevrok_diskmap.txt", {"region", "directory", "2", "0.0 - 0.0"}).empty())
        << ReadText(m_dir / "dump" / "zevrok_diskmap.txt");

    // Unchanged over all the frames since it opened, the map was not read again; a disk file of a new
    // time is.
    EXPECT_EQ(Loads(), loads) << "the map was read again with nothing changed";
    std::filesystem::last_write_time(m_dir / "disk.adf",
                                     std::filesystem::last_write_time(m_dir / "disk.adf") + std::chrono::seconds(5));
    EXPECT_TRUE(PollUntil([&] { return Loads() == loads + 1; }, 10s)) << Loads() << " loads, was " << loads;
}

// The example production beside the program, opened by the user with the tracker's grid open from
// the Zevrok menu: the machine started by the toolbar's Run takes the front (and the keyboard), and
// the grid stays shown over it, also after a click into the grid and then into the machine's picture;
// the menu's row then closes the grid the user sees.
using ZevrokFrontProgramTest = ZevrokDiskMapProgramTest;

TEST_F(ZevrokFrontProgramTest, TheTrackersWindowsStayInFrontOfTheMachineWhenItStartsAndAfterAClickIntoIt)
{
    const std::filesystem::path example = Program().parent_path() / "examples" / "zevdemo";
    if (!std::filesystem::exists(example / "zevdemo.adf")) GTEST_SKIP() << "the example production was not built";
    std::filesystem::copy(example, m_dir / "zevdemo", std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(LaunchWithDump(R"(,"privateFeatures":true,"onboardingDone":true)",
                                           {Program().string(), "--profile", (m_dir / "profile").string(), "--mute",
                                            (m_dir / "zevdemo" / "zevdemo.adf").string()}));
    ASSERT_TRUE(PollUntil([&] { return MenuRow("title").first >= 0; }, 60s)) << ReadText(m_dir / "stdout.txt");
    const auto openFromMenu = [&](const std::string& row) {
        for (int attempt = 0; attempt < 3 && MenuRow(row).first < 0; ++attempt) {
            const auto [x, y] = MenuRow("title");
            SlowClick(x, y);
            PollUntil([&] { return MenuRow(row).first >= 0; }, 10s);
        }
        ASSERT_GE(MenuRow(row).first, 0) << ReadText(m_dir / "dump" / "zevrok_menu.txt");
        const auto [x, y] = MenuRow(row);
        SlowClick(x, y);
    };
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Zevrok Grid"));
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Zevrok").width > 0; }, 30s))
        << ReadText(m_dir / "dump" / "windows.txt");

    // The toolbar's Run button, clicked again only when a starved frame missed the click.
    const std::string emulator = "Amiga Emulator";
    for (int attempt = 0; attempt < 3 && WindowDrawn(m_dir / "dump", emulator).width == 0; ++attempt) {
        SlowClick(kWindowX + 568, kWindowY + 45);
        PollUntil([&] { return WindowDrawn(m_dir / "dump", emulator).width > 0; }, 20s);
    }
    // Once the machine's window has taken the focus, the grid is drawn after it (windows.txt lists
    // back to front).
    std::string windows;
    ASSERT_TRUE(PollUntil(
        [&] {
            windows = ReadText(m_dir / "dump" / "windows.txt");
            return WindowDrawn(m_dir / "dump", emulator).focused;
        },
        60s))
        << windows;
    const size_t machine = windows.find("window\t" + emulator + "\t");
    const size_t grid = windows.find("window\tZevrok\t");
    ASSERT_NE(machine, std::string::npos) << windows;
    ASSERT_NE(grid, std::string::npos) << windows;
    EXPECT_GT(grid, machine) << "the grid fell behind the machine's window:\n" << windows;
    ASSERT_TRUE(Screenshot("zevrok_front_of_machine.png"));

    // The user clicks into the grid, then into the machine's picture, which gives the machine the
    // mouse and the keyboard: the machine's window has the focus, and the grid is still drawn over it.
    // The grid opens over the machine's window: dragged by its title bar to the right, it leaves the
    // picture's left half showing.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Zevrok")) << ReadText(m_dir / "dump" / "windows.txt");
    const DrawnWindow opened = WindowDrawn(m_dir / "dump", "Zevrok");
    const DrawnWindow picture = WindowDrawn(m_dir / "dump", emulator);
    const int shift = picture.x + picture.width / 2 - opened.x;
    for (int attempt = 0; attempt < 3 && WindowDrawn(m_dir / "dump", "Zevrok").x < opened.x + shift - 20; ++attempt) {
        const DrawnWindow now = WindowDrawn(m_dir / "dump", "Zevrok");
        SlowDrag(kWindowX + now.x + 60, kWindowY + now.y + 8, kWindowX + opened.x + shift + 60, kWindowY + now.y + 8);
        PollUntil([&] { return WindowDrawn(m_dir / "dump", "Zevrok").x >= opened.x + shift - 20; }, 10s);
    }
    ASSERT_GE(WindowDrawn(m_dir / "dump", "Zevrok").x, opened.x + shift - 20)
        << ReadText(m_dir / "dump" / "windows.txt");
    int px = -1, py = -1;
    for (int y = picture.y + picture.height / 3; y < picture.y + picture.height * 2 / 3 && px < 0; y += 10)
        for (int x = picture.x + picture.width / 4; x < picture.x + picture.width * 3 / 4 && px < 0; x += 10)
            if (WindowAt(m_dir / "dump", x, y) == emulator) px = x, py = y;
    ASSERT_GE(px, 0) << "the grid covers the machine's picture:\n" << ReadText(m_dir / "dump" / "windows.txt");
    for (int attempt = 0; attempt < 3 && !WindowDrawn(m_dir / "dump", emulator).focused; ++attempt) {
        SlowClick(kWindowX + px, kWindowY + py);
        PollUntil([&] { return WindowDrawn(m_dir / "dump", emulator).focused; }, 10s);
    }
    ASSERT_TRUE(WindowDrawn(m_dir / "dump", emulator).focused) << ReadText(m_dir / "dump" / "windows.txt");
    windows = ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_GT(windows.find("window\tZevrok\t"), windows.find("window\t" + emulator + "\t"))
        << "a click into the machine's window put it over the grid:\n"
        << windows;
    ASSERT_TRUE(Screenshot("zevrok_front_after_click.png"));

    // The grid the user sees is closed by its menu row.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Zevrok Grid"));
    EXPECT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Zevrok").width == 0; }, 30s))
        << ReadText(m_dir / "dump" / "windows.txt");
}

}  // namespace
