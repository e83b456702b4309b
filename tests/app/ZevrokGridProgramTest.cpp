// The tracker's key grid in the real program under its own Xvfb, over the running test demo, used
// by the pointer and the keyboard as a person would; the demo's serial lines, the tracker's tools
// over HTTP and xclip on the display's clipboard are the checks.

#include "tests/app/ShellOutput.h"
#include "tests/app/ZevrokDemoWalk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

class ZevrokGridProgramTest : public vsl::test::ZevrokDemoWalk {
protected:
    ZevrokGridProgramTest() : ZevrokDemoWalk("vsl_zevrok_grid_walk") {}

    std::string Missing() const override
    {
        if (const std::string missing = DemoMissing(); !missing.empty()) return missing;
        return std::system("command -v xclip >/dev/null && command -v m68k-linux-gnu-nm >/dev/null") == 0
                   ? std::string()
                   : "xclip and m68k-linux-gnu-nm are needed";
    }
    // The grid across the window's top, the emulator under it with its picture in view.
    void SaveGridAboveTheAmigaLayout() const
    {
        SaveWindowLayout({{"Zevrok", 10, 60, 1480, 660}, {"Amiga Emulator", 10, 730, 540, 360}});
    }
    // The screen point a dump line of the kind (its first cells) gives; (-1, -1) when none does.
    std::pair<int, int> Place(const char* file, const std::vector<std::string>& key) const
    {
        std::istringstream lines(ReadText(m_dir / "dump" / file));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() >= key.size() + 2 && std::equal(key.begin(), key.end(), cells.begin()))
                return {vsl::test::kWindowX + std::stoi(cells[key.size()]),
                        vsl::test::kWindowY + std::stoi(cells[key.size() + 1])};
        }
        return {-1, -1};
    }
    std::string Grid() const { return ReadText(m_dir / "dump" / "zevrok_grid.txt"); }
    // Zevrok > Zevrok Grid, by the pointer, until the grid window is drawn.
    void OpenGridFromTheMenu()
    {
        ASSERT_TRUE(PollUntil([&] { return Place("zevrok_menu.txt", {"title"}).first >= 0; }, 60s))
            << ReadText(m_dir / "dump" / "zevrok_menu.txt");
        for (int attempt = 0; attempt < 3 && Place("zevrok_menu.txt", {"Zevrok Grid"}).first < 0; ++attempt) {
            const auto [x, y] = Place("zevrok_menu.txt", {"title"});
            SlowClick(x, y);
            PollUntil([&] { return Place("zevrok_menu.txt", {"Zevrok Grid"}).first >= 0; }, 10s);
        }
        const auto [x, y] = Place("zevrok_menu.txt", {"Zevrok Grid"});
        ASSERT_GE(x, 0) << "the Zevrok menu did not open:\n" << ReadText(m_dir / "dump" / "zevrok_menu.txt");
        SlowClick(x, y);
        ASSERT_TRUE(PollUntil(
            [&] {
                return Place("zevrok_grid.txt", {"control", "Follow"}).first >= 0;
            },
            30s))
            << "the grid window did not open:\n"
            << ReadText(m_dir / "dump" / "windows.txt");
    }
    // Clicks one of the options under the grid until the grid says it is off.
    void SwitchOptionOff(const std::string& option)
    {
        const fs::path dump = m_dir / "dump";
        const auto off = [&] { return vsl::test::ZevrokDumpLine(dump / "zevrok_grid.txt", {"option", option}); };
        for (int attempt = 0; attempt < 3 && off() != std::vector<std::string>{"option", option, "0"}; ++attempt) {
            const auto [x, y] = Place("zevrok_grid.txt", {"control", option});
            ASSERT_TRUE(ClickInWindow(dump, "Zevrok", x, y)) << option << "\n" << ReadText(dump / "windows.txt");
            PollUntil([&] { return off() == std::vector<std::string>{"option", option, "0"}; }, 30s);
        }
        ASSERT_EQ(off(), (std::vector<std::string>{"option", option, "0"})) << Grid();
    }
};

// The key grid under real input: the Zevrok menu opens it over the running demo; a click on a cell
// of the "level" track and the digits typed there, then Enter, key the value in the grid (its cell
// shows it, and a screenshot is kept); the grid's own Push button, clicked while the machine is
// paused, sends it to the demo, whose serial lines then print it. Then by keys and the pointer: a
// colour cell shows its editor, M and F9 bookmark the row and set its breakpoint (the tools list
// them), Delete removes a key, Ctrl+C puts a key on the display's clipboard (read back by xclip) and
// Ctrl+V keys it on the next line, a proof issue takes the cursor to its cut, and a group's band menu
// folds the group.
TEST_F(ZevrokGridProgramTest, KeysTypedIntoTheGridReachTheDemoAfterItsPushUnderRealInput)
{
    // The emulator under the grid, its picture in view for the eyedropper.
    ASSERT_NO_FATAL_FAILURE(LaunchDemo("", [&] { SaveGridAboveTheAmigaLayout(); }));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    const fs::path dump = m_dir / "dump";
    const auto place = [&](const char* file, const std::vector<std::string>& key) { return Place(file, key); };
    const auto grid = [&] { return Grid(); };
    // A key held over a few frames, so that no frame misses it (a chord too: "ctrl+v").
    const auto press = [](const std::string& key) { Input("keydown " + key + " sleep 0.1 keyup " + key); };

    ASSERT_NO_FATAL_FAILURE(OpenGridFromTheMenu());
    // The grid stops following the playhead and shows every group's tracks: each option clicked until
    // the grid says it is off, before a cell's place is read from it.
    for (const std::string option : {"Follow", "Auto groups"}) ASSERT_NO_FATAL_FAILURE(SwitchOptionOff(option));
    std::regex levelCell("cell\tlevel\t([0-9]+)\t0\t([0-9]+)\t([0-9]+)\t.*");
    std::smatch m;
    int row = -1, cx = 0, cy = 0;
    // A cell well inside the grid's body: below the two header rows (the group bands' line and one
    // more), above the options line under the grid.
    const int top = place("zevrok_grid.txt", {"group", "g0"}).second - vsl::test::kWindowY + 60;
    const int bottom = place("zevrok_grid.txt", {"control", "Follow"}).second - vsl::test::kWindowY - 40;
    // The grid's rows move while the demo runs (a row opens into its frames once the demo's cut is
    // recorded there): the cell is found again and clicked until the grid's cursor is on it.
    std::string cursor;
    for (int attempt = 0; attempt < 3 && (cursor.empty() || grid().find(cursor) == std::string::npos); ++attempt) {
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
        cursor = "cursor\t" + std::to_string(row) + "\t0\t0";
        PollUntil([&] { return grid().find(cursor) != std::string::npos; }, 10s);
    }
    ASSERT_NE(grid().find(cursor), std::string::npos) << "the click did not select row " << row << " of level:\n"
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

    // The eyedropper, with the machine paused on a frame the demo painted: the sky cell's pick button,
    // then one click on the picture in its left border far below the line the demo, asked to, painted
    // its sky colour (COLOR00) from, as its serial line for the paused frame says. The key takes the
    // picture's colour and keeps the alpha the keys give there (none keyed: the default's 00).
    const std::string skyAddress = PaintSky();
    ASSERT_FALSE(skyAddress.empty());
    const size_t paintedAt = Serial("zevdemo: F ").size();
    ASSERT_TRUE(WaitFor([&] { return Serial("zevdemo: F ").size() > paintedAt + 4; }, 30s));
    const std::optional<PaintedFrame> shown = PauseOnAPaintedFrame();
    ASSERT_TRUE(shown);
    const std::string sky = shown->sky;
    ASSERT_TRUE(PollUntil(
        [&] {
            return place("zevrok_grid.txt", {"control", "pick"}).first >= 0;
        },
        10s))
        << "the eyedropper is not enabled over the running machine:\n"
        << grid();
    for (int attempt = 0; attempt < 3 && grid().find("picking\ton") == std::string::npos; ++attempt) {
        const auto [x, y] = place("zevrok_grid.txt", {"control", "pick"});
        ASSERT_TRUE(ClickInWindow(dump, "Zevrok", x, y)) << ReadText(dump / "windows.txt");
        PollUntil([&] { return grid().find("picking\ton") != std::string::npos; }, 5s);
    }
    ASSERT_NE(grid().find("picking\ton"), std::string::npos) << grid();
    const std::vector<std::string> picture = vsl::test::ZevrokDumpLine(dump / "emulator.txt", {"picture"});
    ASSERT_EQ(picture.size(), 7u) << ReadText(dump / "emulator.txt");
    const float minX = std::stof(picture[1]), minY = std::stof(picture[2]);
    const float maxX = std::stof(picture[3]), maxY = std::stof(picture[4]);
    const float frameWidth = std::stof(picture[5]);
    const int pickX = vsl::test::kWindowX + int(minX + 4.5f * (maxX - minX) / frameWidth);
    const int pickY = vsl::test::kWindowY + int(minY + 0.8f * (maxY - minY));
    Input("mousemove " + std::to_string(pickX) + " " + std::to_string(pickY) + " sleep 0.3");
    EXPECT_TRUE(Screenshot("zevrok_grid_eyedropper.png"));
    SlowClick(pickX, pickY);
    ASSERT_TRUE(PollUntil([&] { return grid().find("picking\toff") != std::string::npos; }, 10s)) << grid();
    const std::vector<std::string> picked = vsl::test::ZevrokDumpLine(dump / "emulator.txt", {"picked"});
    ASSERT_EQ(picked.size(), 6u) << ReadText(dump / "emulator.txt");
    EXPECT_EQ(picked[3], sky) << "the picture there is not the sky the demo painted from line " << shown->line
                              << " of frame " << shown->frame << "; its switch at " << skyAddress << " reads "
                              << Tool("read_memory", Json{{"addr", skyAddress}, {"len", 2}}).dump() << "\n"
                              << ReadText(dump / "emulator.txt");
    if (picked[4] != "-") {
        EXPECT_GT(std::stoi(picked[4]), shown->line) << "picked above the line the demo painted from";
    }
    const std::string skyKey = "cell\tsky\t" + std::to_string(row) + "\t0\t";
    EXPECT_TRUE(PollUntil(
        [&] {
            const std::string text = grid();
            const size_t at = text.find(skyKey);
            return at != std::string::npos &&
                   text.substr(at, text.find('\n', at) - at).find("#" + sky + "00") != std::string::npos;
        },
        10s))
        << "the picked colour was not keyed on row " << row << " of sky:\n"
        << grid();
    Tool("resume");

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
    // The list grows as the demo plays on: the line is looked up again before each click.
    for (int attempt = 0; attempt < 3 && grid().find("cursor\t2\t0\t4\n") == std::string::npos; ++attempt) {
        const auto [x, y] = place("zevrok_grid.txt", {"issue", "The opening cut has a thin margin"});
        ASSERT_TRUE(ClickInWindow(dump, "Zevrok", x, y));
        PollUntil([&] { return grid().find("cursor\t2\t0\t4\n") != std::string::npos; }, 5s);
    }
    EXPECT_NE(grid().find("cursor\t2\t0\t4\n"), std::string::npos) << grid();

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
    // Folded, the group's cell on the row keyed above counts its keyed tracks and marks the change
    // since the save in its corner (the screenshot): the menu closed by a click on the status line,
    // the grid scrolled down to the row by the wheel.
    {
        const auto [x, y] = place("zevrok_grid.txt", {"control", "st_live"});
        SlowClick(x, y);
    }
    const std::string foldedRow = "folded\tg0\t" + std::to_string(row) + "\t0\t";
    for (int attempt = 0; attempt < 10 && grid().find(foldedRow) == std::string::npos; ++attempt) {
        const auto [x, y] = place("zevrok_grid.txt", {"group", "g0"});
        Input("mousemove " + std::to_string(x) + " " + std::to_string(y + 120) + " sleep 0.1 click 5");
        PollUntil([&] { return grid().find(foldedRow) != std::string::npos; }, 2s);
    }
    {
        const std::string text = grid();
        const size_t at = text.find(foldedRow);
        ASSERT_NE(at, std::string::npos) << text;
        const std::vector<std::string> cells = Cells(text.substr(at, text.find('\n', at) - at));
        ASSERT_EQ(cells.size(), 8u) << text.substr(at, 200);
        EXPECT_EQ(cells[6], "2") << "level and sky are keyed on row " << row;
        EXPECT_EQ(cells[7], "0") << "keyed since the save";
    }
    ASSERT_TRUE(Screenshot("zevrok_grid_folded.png"));

    // A drag of the right one of the g1 and g2 bands onto the left one moves that group before it.
    const auto g1 = place("zevrok_grid.txt", {"group", "g1"}), g2 = place("zevrok_grid.txt", {"group", "g2"});
    ASSERT_GE(g1.first, 0) << grid();
    ASSERT_GE(g2.first, 0) << grid();
    const bool g2Right = g2.first > g1.first;
    const auto from = g2Right ? g2 : g1, to = g2Right ? g1 : g2;
    const std::string moved = g2Right ? "g2" : "g1", other = g2Right ? "g1" : "g2";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (place("zevrok_grid.txt", {"group", moved}).first < place("zevrok_grid.txt", {"group", other}).first) break;
        ASSERT_TRUE(RaiseWindow(dump, "Zevrok"));
        std::string drag = "mousemove " + std::to_string(from.first) + " " + std::to_string(from.second) +
                           " sleep 0.3 mousedown 1 sleep 0.2";
        for (int i = 1; i <= 8; ++i)
            drag += " mousemove " + std::to_string(from.first + (to.first - from.first) * i / 8) + " " +
                    std::to_string(from.second) + " sleep 0.08";
        Input(drag + " sleep 0.3 mouseup 1");
        PollUntil(
            [&] {
                return place("zevrok_grid.txt", {"group", moved}).first <
                       place("zevrok_grid.txt", {"group", other}).first;
            },
            5s);
    }
    EXPECT_LT(place("zevrok_grid.txt", {"group", moved}).first, place("zevrok_grid.txt", {"group", other}).first)
        << "the drag did not move " << moved << " before " << other << ":\n"
        << grid();
    EXPECT_TRUE(Screenshot("zevrok_grid_dragged.png"));
}

// With "Follow" on and the demo running, the row under the pointer stays there while the playhead
// runs out of view (following waits while the pointer is over the lines), so the click and the keys
// typed after it land on the row aimed at; once the pointer leaves the grid it follows the playhead
// again. Then the production is closed while the demo runs: the grid says so, with no manifest
// error.
TEST_F(ZevrokGridProgramTest, WithFollowOnTheRowUnderThePointerTakesTheTypedKeyAndAClosedProductionIsNoError)
{
    ASSERT_NO_FATAL_FAILURE(LaunchDemo("", [&] { SaveGridAboveTheAmigaLayout(); }));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    ASSERT_NO_FATAL_FAILURE(OpenGridFromTheMenu());
    ASSERT_NO_FATAL_FAILURE(SwitchOptionOff("Auto groups"));
    ASSERT_EQ(vsl::test::ZevrokDumpLine(m_dir / "dump" / "zevrok_grid.txt", {"option", "Follow"}),
              (std::vector<std::string>{"option", "Follow", "1"}));
    const auto playhead = [&] {
        const auto cells = vsl::test::ZevrokDumpLine(m_dir / "dump" / "zevrok_grid.txt", {"playhead"});
        return cells.size() == 2 ? std::stoi(cells[1]) : -1;
    };
    // The level track's cells drawn in the grid's body (row, x, y on the screen).
    const int top = Place("zevrok_grid.txt", {"group", "g0"}).second + 60;
    const int bottom = Place("zevrok_grid.txt", {"control", "Follow"}).second - 40;
    struct Cell {
        int row, x, y;
    };
    const auto levelCells = [&] {
        std::vector<Cell> cells;
        static const std::regex kLevel("cell\tlevel\t([0-9]+)\t0\t([0-9]+)\t([0-9]+)\t.*");
        std::istringstream lines(Grid());
        std::smatch m;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, m, kLevel)) {
                const Cell c{std::stoi(m[1].str()), vsl::test::kWindowX + std::stoi(m[2].str()),
                             vsl::test::kWindowY + std::stoi(m[3].str())};
                if (c.y > top && c.y < bottom) cells.push_back(c);
            }
        return cells;
    };
    const auto drawnAt = [&](int row) -> std::optional<Cell> {
        for (const Cell& c : levelCells())
            if (c.row == row) return c;
        return std::nullopt;
    };
    // The grid follows the playing demo: the playhead's row is in view.
    ASSERT_TRUE(PollUntil([&] { return playhead() >= 0 && drawnAt(playhead()).has_value(); }, 60s)) << Grid();
    // Aimed at a row a little below the playhead, the pointer resting there.
    std::optional<Cell> aimed;
    for (int attempt = 0; attempt < 3 && !aimed; ++attempt) {
        const std::vector<Cell> cells = levelCells();
        ASSERT_GE(cells.size(), 3u) << Grid();
        const Cell target = cells[cells.size() / 2];
        SlowMove(target.x, target.y);
        if (PollUntil(
                [&] {
                    return vsl::test::ZevrokDumpLine(m_dir / "dump" / "zevrok_grid.txt", {"follow"}) ==
                           std::vector<std::string>{"follow", "waits"};
                },
                10s) &&
            drawnAt(target.row) && drawnAt(target.row)->y == target.y)
            aimed = target;
    }
    ASSERT_TRUE(aimed) << "following did not wait for the pointer:\n" << Grid();
    // The playhead runs on well past every line drawn: the row aimed at stays under the pointer.
    const auto lastDrawnRow = [&] {
        int last = -1;
        static const std::regex kRow("cell\tlevel\t([0-9]+)\t.*");
        std::istringstream lines(Grid());
        std::smatch m;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, m, kRow)) last = std::max(last, std::stoi(m[1].str()));
        return last;
    };
    ASSERT_TRUE(PollUntil([&] { return lastDrawnRow() >= 0 && playhead() > lastDrawnRow() + 4; }, 180s))
        << "the playhead never left the view:\n"
        << Grid();
    const std::optional<Cell> still = drawnAt(aimed->row);
    ASSERT_TRUE(still && still->y == aimed->y) << "the row aimed at moved away from the pointer:\n" << Grid();
    EXPECT_TRUE(Screenshot("zevrok_grid_follow_waits.png"));
    // The click and the digits land on that row.
    SlowClick(aimed->x, aimed->y);
    const std::string cursor = "cursor\t" + std::to_string(aimed->row) + "\t0\t0";
    ASSERT_TRUE(PollUntil([&] { return Grid().find(cursor) != std::string::npos; }, 10s))
        << "the click did not select row " << aimed->row << ":\n"
        << Grid();
    Input("type --delay 80 13579");
    ASSERT_TRUE(PollUntil([&] { return Grid().find("edit\ton\t13579") != std::string::npos; }, 10s)) << Grid();
    Input("keydown Return sleep 0.1 keyup Return");
    const Json keys = [&] {
        Json answer;
        PollUntil(
            [&] {
                answer = Tool("get_zevrok_keys", Json{{"track", "level"}});
                return answer.dump().find("13579") != std::string::npos;
            },
            10s);
        return answer;
    }();
    const std::string keyed = "cell\tlevel\t" + std::to_string(aimed->row) + "\t0\t";
    EXPECT_TRUE(PollUntil(
        [&] {
            const std::string text = Grid();
            const size_t at = text.find(keyed);
            return at != std::string::npos &&
                   text.substr(at, text.find('\n', at) - at).find("\t13579") != std::string::npos;
        },
        10s))
        << "the key is not on row " << aimed->row << ":\n"
        << Grid() << "\n"
        << keys.dump();
    // The pointer away from the grid: it follows the playhead again.
    SlowMove(vsl::test::kWindowX + 5, vsl::test::kWindowY + 5);
    EXPECT_TRUE(PollUntil(
        [&] {
            return vsl::test::ZevrokDumpLine(m_dir / "dump" / "zevrok_grid.txt", {"follow"}) ==
                       std::vector<std::string>{"follow", "on"} &&
                   playhead() >= 0 && drawnAt(playhead()).has_value();
        },
        60s))
        << Grid();

    // The production closed while the demo runs (the key saved first, so nothing asks).
    const Json saved = Tool("save_zevrok");
    const Json closed = Tool("close_document", Json{{"index", 0}});
    ASSERT_TRUE(PollUntil(
        [&] {
            return Place("zevrok_grid.txt", {"control", "st_closed"}).first >= 0;
        },
        30s))
        << saved.dump() << "\n"
        << closed.dump() << "\n"
        << Grid();
    EXPECT_LT(Place("zevrok_grid.txt", {"control", "st_manifest"}).first, 0) << Grid();
    EXPECT_GE(Place("zevrok_grid.txt", {"control", "st_live"}).first, 0) << "the demo's block is still read\n"
                                                                         << Grid();
    RaiseWindow(m_dir / "dump", "Zevrok");
    EXPECT_TRUE(Screenshot("zevrok_grid_production_closed.png"));
}

// The picture shown after the host stalled: the program stopped (SIGSTOP) while the paused machine
// runs on to a frame some frames ahead, for longer than the emulated time it catches up in one batch of
// frames, so that those frames run at once when it goes on (its count of clamped stalls says they did).
// The demo paints its sky from the first of those frames on, having painted none before; the screen,
// read from a screenshot where the demo paints, shows the sky of the batch's last frame, the one the
// machine stands in, as the demo's serial line for that frame (numbered by CIA-A's time of day) says.
TEST_F(ZevrokGridProgramTest, ThePictureAfterACatchUpBatchIsTheMachinesLastFrame)
{
    ASSERT_NO_FATAL_FAILURE(LaunchDemo("", [&] { SaveGridAboveTheAmigaLayout(); }));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    const fs::path dump = m_dir / "dump";
    const std::vector<std::string> picture = vsl::test::ZevrokDumpLine(dump / "emulator.txt", {"picture"});
    ASSERT_EQ(picture.size(), 7u) << ReadText(dump / "emulator.txt");
    const float minX = std::stof(picture[1]), minY = std::stof(picture[2]);
    const float maxX = std::stof(picture[3]), maxY = std::stof(picture[4]);
    // The left border, far below the lines the demo paints from.
    const int spotX = vsl::test::kWindowX + int(minX + 4.5f * (maxX - minX) / std::stof(picture[5]));
    const int spotY = vsl::test::kWindowY + int(minY + 0.8f * (maxY - minY));
    const std::string spot = "1x1+" + std::to_string(spotX) + "+" + std::to_string(spotY);
    // The pointer rests on the emulator window's title, off the picture; each move waits for the
    // program's frames to take it, so a screenshot after it shows what the program presents paused.
    const int restX = vsl::test::kWindowX + 300, restY = vsl::test::kWindowY + 738;
    int shots = 0;
    const auto shown = [&](const std::string& colour) {
        SlowMove(restX + (shots & 1) * 20, restY);
        const std::string png = "zevrok_catch_up_" + std::to_string(++shots) + ".png";
        if (!Screenshot(png)) return -1;
        const double r = std::stoi(colour.substr(0, 2), nullptr, 16) / 255.0;
        const double g = std::stoi(colour.substr(2, 2), nullptr, 16) / 255.0;
        const double b = std::stoi(colour.substr(4, 2), nullptr, 16) / 255.0;
        return PixelsWhere(Screenshots() / png, spot, [&](const vsl::test::PixelColour& c) {
            return std::abs(c.r - r) < 0.02 && std::abs(c.g - g) < 0.02 && std::abs(c.b - b) < 0.02;
        });
    };
    const auto clamps = [&] { return Tool("get_audio_stats")["discardedTime"].value("elapsedClamp", uint64_t(0)); };
    const auto frameCount = [&] { return Tool("get_status").value("frameCount", uint64_t(0)); };
    const auto paused = [&] { return Tool("get_status").value("paused", false); };
    std::string skyAddress;
    bool batched = false;
    std::optional<PaintedFrame> painted;
    for (int attempt = 0; attempt < 6 && !painted; ++attempt) {
        ASSERT_FALSE(Tool("pause").contains("error"));
        ASSERT_TRUE(WaitFor(paused, 30s));
        // Before the batch the demo paints nothing: the frames the machine shows now have no sky.
        if (!skyAddress.empty()) {
            ASSERT_TRUE(Tool("write_memory", Json{{"addr", skyAddress}, {"hex", "0000"}}).value("ok", false));
            const uint64_t from = frameCount();
            ASSERT_TRUE(Tool("run_until_frame", Json{{"frame", from + 3}, {"wait", true}}).value("reached", false));
        }
        ASSERT_TRUE(PausedFramePainted() == std::nullopt) << LastSerial("zevdemo: F ");
        skyAddress = PaintSky();
        ASSERT_FALSE(skyAddress.empty());
        const uint64_t before = clamps();
        const uint64_t target = frameCount() + 11;
        ASSERT_TRUE(Tool("run_until_frame", Json{{"frame", target}}).value("ok", false));
        // The stall: twice the twelve frames' time the machine catches up at most in one go.
        ASSERT_EQ(::kill(m_program.Pid(), SIGSTOP), 0);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(::kill(m_program.Pid(), SIGCONT), 0);
        ASSERT_TRUE(WaitFor([&] { return paused() && frameCount() >= target; }, 30s)) << Tool("get_status").dump();
        // The run may have got to its frame before the stall; and the demo misses a frame now and then.
        if (clamps() == before) continue;
        batched = true;
        painted = PausedFramePainted();
    }
    ASSERT_TRUE(batched) << "no stall was caught up in a batch: " << Tool("get_audio_stats").dump();
    ASSERT_TRUE(painted) << "the demo never painted a batch's last frame; last line: " << LastSerial("zevdemo: F ");
    EXPECT_EQ(shown(painted->sky), 1) << "the screen does not show the sky " << painted->sky
                                      << " the demo painted from line " << painted->line << " of frame "
                                      << painted->frame << ": it shows an older frame";
}

// The grid's channel lamps follow Paula: paused while the demo's last voice line says voice 0 plays a
// note, its lamp is lit (and the Paula state the tools read has the voice's DMA on at the location the
// demo printed); paused while the voice is quiet, the lamp is dark. The other lamps stay dark.
TEST_F(ZevrokGridProgramTest, AChannelLampIsLitWhileTheDemoPlaysItsVoice)
{
    ASSERT_NO_FATAL_FAILURE(LaunchDemo("", [&] { SaveGridAboveTheAmigaLayout(); }));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    const fs::path dump = m_dir / "dump";
    ASSERT_FALSE(Tool("open_window", Json{{"window", "Zevrok Grid"}}).contains("error"));
    // The lamps as the grid drew them: channel to how lit.
    const auto lamps = [&] {
        std::map<int, double> lit;
        std::istringstream lines(ReadText(dump / "zevrok_grid.txt"));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() == 5 && cells[0] == "lamp") lit[std::stoi(cells[1])] = std::stod(cells[4]);
        }
        return lit;
    };
    ASSERT_TRUE(PollUntil([&] { return lamps().size() == 4; }, 60s)) << ReadText(dump / "zevrok_grid.txt");
    static const std::regex kPlays("zevdemo: voice 0 plays sample 1 at row [0-9A-F]{4} from ([0-9A-F]{8})");
    const auto voiceLine = [&] {
        const std::vector<std::string> voice = Serial("zevdemo: voice 0 ");
        return voice.empty() ? std::string() : voice.back();
    };
    // Whether the voice's last line says it plays (or is quiet), looked for while the demo plays its
    // song round twice (its frame lines counted, however slowly the machine runs); the minutes are only a
    // limit for a demo that stopped.
    constexpr size_t kTwoSongs = 2 * 48 * 8;
    const auto voiceSays = [&](bool playing) {
        const size_t from = Serial("zevdemo: F ").size();
        PollUntil(
            [&] {
                return std::regex_search(voiceLine(), kPlays) == playing ||
                       Serial("zevdemo: F ").size() > from + kTwoSongs;
            },
            600s);
        return std::regex_search(voiceLine(), kPlays) == playing;
    };
    // Paused in a note, then paused in the quiet; the machine resumes between the two.
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "in a note" : "quiet");
        bool held = false;
        for (int attempt = 0; attempt < 40 && !held; ++attempt) {
            ASSERT_TRUE(voiceSays(playing)) << voiceLine() << "\n" << LastSerial("zevdemo: F ");
            ASSERT_FALSE(Tool("pause").contains("error"));
            ASSERT_TRUE(PollUntil([&] { return Tool("get_status").value("paused", false); }, 30s));
            // The program's log catches up with the paused machine: the demo's last frame line is the
            // frame its block stands on.
            ASSERT_TRUE(PollUntil(
                [&] {
                    const Json block = Tool("get_zevrok").value("block", Json::object());
                    char frame[8];
                    std::snprintf(frame, sizeof frame, "%04X", block.value("frame", 0u));
                    return block.value("present", false) &&
                           LastSerial("zevdemo: F ").rfind(std::string("zevdemo: F ") + frame + " ", 0) == 0;
                },
                30s))
                << LastSerial("zevdemo: F ") << "\n"
                << Tool("get_zevrok").dump();
            held = std::regex_search(voiceLine(), kPlays) == playing;
            if (!held) Tool("resume");
        }
        ASSERT_TRUE(held) << voiceLine();
        const Json paula = Tool("get_paula_state");
        ASSERT_TRUE(paula.contains("channels")) << paula.dump();
        std::smatch m;
        const std::string line = voiceLine();
        if (playing) {
            ASSERT_TRUE(std::regex_search(line, m, kPlays));
            EXPECT_TRUE(paula["channels"][0].value("dmaOn", false)) << paula.dump();
            EXPECT_EQ(paula["channels"][0].value("lc", 0u), uint32_t(std::stoul(m[1].str(), nullptr, 16)))
                << paula.dump();
        } else {
            EXPECT_FALSE(paula["channels"][0].value("dmaOn", true)) << paula.dump();
        }
        // The grid is drawn again while the machine stands: the lamps as Paula left them (the flash of
        // the last note faded by the demo frames since, however few interface frames showed them).
        ASSERT_TRUE(PollUntil(
            [&] {
                const std::map<int, double> lit = lamps();
                return lit.size() == 4 && (playing ? lit.at(0) >= 0.6 : lit.at(0) < 0.02);
            },
            60s))
            << ReadText(dump / "zevrok_grid.txt") << "\n"
            << paula.dump() << "\n"
            << LastSerial("zevdemo: F ");
        for (int channel = 1; channel < 4; ++channel) EXPECT_EQ(lamps().at(channel), 0.0) << channel;
        Screenshot(playing ? "zevrok_grid_lamp_lit.png" : "zevrok_grid_lamp_dark.png");
        Tool("resume");
    }
}

// The program's own stop for a tracker breakpoint: a row breakpoint on the running demo pauses the
// machine on the row's first frame (the frame before it asks for a stop one frame on, the row's own
// frame for one at once), as the demo's last serial line says; an event breakpoint on the frame the
// demo says it fired.
TEST_F(ZevrokGridProgramTest, TrackerBreakpointsPauseTheProgramOnTheFramesTheDemoNames)
{
    ASSERT_NO_FATAL_FAILURE(LaunchDemo(""));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    const auto stopAt = [&](const Json& breakpoint, const std::string& kind) {
        ASSERT_FALSE(Tool("manage_zevrok_breakpoints", breakpoint).contains("error")) << breakpoint.dump();
        ASSERT_TRUE(WaitFor([&] { return Tool("get_status").value("paused", false); }, 120s))
            << "never paused; last line: " << LastSerial("zevdemo: F ");
        // The program's log catches up with the paused machine.
        ASSERT_TRUE(WaitFor(
            [&] {
                const Json block = Tool("get_zevrok").value("block", Json::object());
                char frame[8];
                std::snprintf(frame, sizeof frame, "%04X", block.value("frame", 0u));
                return block.value("present", false) &&
                       LastSerial("zevdemo: F ").rfind(std::string("zevdemo: F ") + frame + " ", 0) == 0;
            },
            30s))
            << LastSerial("zevdemo: F ");
        const Json listed = Tool("manage_zevrok_breakpoints", Json{{"action", "list"}});
        ASSERT_TRUE(listed.contains("lastBreak") && listed["lastBreak"].is_object()) << listed.dump();
        EXPECT_EQ(listed["lastBreak"].value("kind", ""), kind) << listed.dump();
        Tool("manage_zevrok_breakpoints", Json{{"action", "clear"}});
    };
    ASSERT_NO_FATAL_FAILURE(stopAt(Json{{"action", "add"}, {"kind", "row"}, {"playedRow", 30}}, "row"));
    EXPECT_EQ(LastSerial("zevdemo: F ").rfind("zevdemo: F 00F0 R 001E ", 0), 0u)
        << "not the first frame of row 30: " << LastSerial("zevdemo: F ");
    Tool("resume");
    ASSERT_NO_FATAL_FAILURE(
        stopAt(Json{{"action", "add"}, {"kind", "event"}, {"track", "flash"}, {"value", 3}}, "event"));
    EXPECT_NE(LastSerial("zevdemo: F ").find(" E 0003/0007/003C"), std::string::npos)
        << "not the frame the demo fired the event on: " << LastSerial("zevdemo: F ");
    Tool("resume");
}

// The Control window's timeline before the demo has run says how it fills in, and stops saying so once
// the demo plays and its parts are recorded.
TEST_F(ZevrokGridProgramTest, TheTimelineSaysToRunTheDemoUntilItHasRun)
{
    // A Control window tall enough to show its timeline.
    ASSERT_NO_FATAL_FAILURE(LaunchDemo("", [&] { SaveWindowLayout({{"ZevrokControl", 260, 40, 1300, 1100}}); }));
    ASSERT_FALSE(Tool("open_window", Json{{"window", "Zevrok Control"}}).contains("error"));
    const fs::path control = m_dir / "dump" / "zevrok_control.txt";
    const std::vector<std::string> note = {"note", "Run the demo to fill it in: the parts are recorded as it plays"};
    ASSERT_TRUE(WaitFor([&] { return !vsl::test::ZevrokDumpLine(control, note).empty(); }, 120s)) << ReadText(control);
    Screenshot("zevrok_timeline_not_run.png");
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    EXPECT_TRUE(WaitFor([&] { return vsl::test::ZevrokDumpLine(control, note).empty(); }, 60s)) << ReadText(control);
    EXPECT_TRUE(vsl::test::ZevrokDumpLine(control, {"note"}).empty()) << ReadText(control);
}

}  // namespace
