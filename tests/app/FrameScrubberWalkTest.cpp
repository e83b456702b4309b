// The Frame Scrubber in the real program under its own Xvfb, used as a person would, on a program of
// known timing booted as the machine's Kickstart (scrub.s): copper waits at three lines writing
// COLOR00, a blit started on the line of the copper's interrupt, two functions after it. The window,
// the Disassembly and the CPU window open from the saved layout; clicks on "CPU Trace" and "Bus Slots"
// fill the timeline; F5 pauses the machine. The Copper's ticks and the blit bar are where the
// program's source puts their lines on the drawn canvas; the idle share is the drawn idle spans', and
// the idle row's tooltip gives the span the CPU sleeps in and whether it is cut at the frame's edge;
// a real drag of the playhead from the first wait's line into the functions' time moves the
// Disassembly window's trace row onto an instruction nm places inside those functions, and the
// tooltip there gives the 68000 manual's cycles of that instruction as its expected figure; a click
// on the blit bar pins its detail window (its trigger, size, control flags, channels, masks, minterm
// terms and operation name as the program's source sets the blitter up, the grey strip of a
// destination outside the display, and a link that shows the destination in the Memory window) and
// the Memory Map (which "Memory Map" on A3 of the CPU window's address menus showed at the blit's
// destination before) marks that blit. Then, on the paused machine, the other address
// menus: "Set PC to here" on A5 (frame) moves the PC there, "Run to here" on A4 (work_outer) runs the
// machine until it stops there, inside a frame (the scrubbing comes first: the rest of such a frame
// cannot be scrubbed). Last the transport: Record on, a run, the step-back button shows the frame
// before the newest, and hovering the seek bar shows a recorded frame's thumbnail; the A and B
// buttons set the loop marks (swapping when B comes before A), the marks dragged on the seek bar stop
// at the newest frame and at each other, the loop button loops between them, and the speed button
// cycles 1x, 2x, 1/8x and a right click resets it to 1x. Last, zoomed in on a wait's line, each
// copper tick's tooltip names the register its MOVE writes as the chipset register descriptions name
// it. Screenshots are kept and looked at.
//
// The second walk is about the one beam position the debugger's windows share, over the same program:
// with the raster overlay on and the Frame Scrubber, Disassembly, Copper, Blitter Operations and
// Register Operations windows open side by side, a click on the picture at a line inside the blit
// moves the scrubber's playhead there, the Copper window's trace to the instructions the copper ran
// on the wait's line before it, the Disassembly trace to an instruction of the functions the CPU runs
// meanwhile (nm's addresses) and selects the blit in Blitter Operations; a step in the Disassembly
// trace and one in the Copper trace move the others the same way. Last a beam break armed from the
// raster's menu stops the machine inside the frame: the scrubber says "PARTIAL" at the line the core
// reports and the playhead cannot be dragged past the stop. The instruction hovered in the scrubber is
// scrolled into the Disassembly's view; with the program's window maximized and the Disassembly made
// shorter, a click on the picture still moves every window and the hovered row is brought in.
//
// The third walk hovers a blit bar of the scrubber over a program that blits into its displayed plane
// (chipwindows.s): the picture's blit overlay fills and labels that blit's box while it is hovered;
// pinned, the blit's detail marks its destination with the green strip of a displayed plane.

#include "tests/amigacore/CommandOutput.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;
using vsl::test::PixelColour;

uint32_t HexOf(const std::string& text)
{
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// "L00ABCDE" or "$0001F00" as a number.
uint32_t LRefOf(const std::string& text)
{
    return text.empty() ? 0 : HexOf(text.substr(1));
}

class FrameScrubberWalkTest : public vsl::test::WalkFixture {
protected:
    FrameScrubberWalkTest() : WalkFixture("vsl_scrubber_walk", {"profile", "dump"}) {}

    std::vector<std::vector<std::string>> Lines(const char* file, const std::string& key) const
    {
        std::vector<std::vector<std::string>> found;
        std::istringstream lines(Dump(file));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells = Cells(line);
            if (!cells.empty() && cells[0] == key) found.push_back(std::move(cells));
        }
        return found;
    }
    std::string Cell(const char* file, const std::string& key, size_t at) const
    {
        const auto cells = Line(file, key);
        return cells.size() > at ? cells[at] : std::string();
    }
    // Clicks a checkbox the scrubber describes ("trace", "dma") until it shows on.
    void SwitchOn(const std::string& key)
    {
        if (!SwitchOnInDump("scrubber.txt", key)) Screenshot("scrubber_switch_failed.png");
        ASSERT_EQ(Cell("scrubber.txt", key, 1), "1") << key << " did not switch on:\n" << Dump("scrubber.txt");
    }
    // Right-clicks a CPU register's value until the address menu holds `choose`, and clicks it.
    void ChooseOnRegister(const std::string& reg, const std::string& choose, const char* screenshot)
    {
        const auto item = [&] {
            for (const auto& c : Lines("debugger_menu.txt", "menu"))
                if (c.size() == 4 && c[1] == choose)
                    return std::pair<int, int>{kWindowX + std::stoi(c[2]), kWindowY + std::stoi(c[3])};
            return std::pair<int, int>{-1, -1};
        };
        for (int attempt = 0; attempt < 3 && item().first < 0; ++attempt) {
            for (const auto& c : Lines("cpu.txt", "reglink"))
                if (c.size() == 4 && c[1] == reg) SlowClick(kWindowX + std::stoi(c[2]), kWindowY + std::stoi(c[3]), 3);
            PollUntil([&] { return item().first >= 0; }, 10s);
        }
        ASSERT_GE(item().first, 0) << "the address menu of " << reg << " did not open:\n"
                                   << Dump("cpu.txt") << Dump("debugger_menu.txt");
        Screenshot(screenshot);
        const auto [x, y] = item();
        SlowClick(x, y);
        PollUntil([&] { return item().first < 0; }, 10s);
    }
    // A fresh frame of a paused machine: the program redraws it only on events.
    static void FreshScreenshot(const std::string& name)
    {
        NudgePointer();
        Screenshot(name);
    }
    // The pointer rested on a point and moved a pixel on, each move taken by a frame and followed by
    // another: a tooltip or hover the point has is drawn by then.
    static void Hover(int x, int y)
    {
        SlowMove(x, y);
        SlowMove(x + 1, y);
    }
};

TEST_F(FrameScrubberWalkTest, DragMovesThePlayheadAndTheTraceRowAndABlitBarPinsItsDetail)
{
    // What the program's source and nm say, before anything runs.
    std::vector<uint32_t> colourLines;
    uint32_t interruptLine = 0;
    {
        std::ifstream in(std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/scrub.s");
        const std::regex wait(R"(\.word\s+0x([0-9A-Fa-f]{2})[0-9A-Fa-f]{2},0xFFFE,\s*COLOR00)");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, wait)) colourLines.push_back(HexOf(m[1]));
            if (line.find("INTREQ,0x8010") != std::string::npos && !colourLines.empty())
                interruptLine = colourLines.back();
        }
    }
    ASSERT_EQ(colourLines.size(), 3u);
    std::map<std::string, uint32_t> nm;
    {
        std::istringstream lines(
            vsl::testing::CommandOutput("m68k-linux-gnu-nm " + std::string(VSL_CHIP_PROGRAMS) + "/scrub.elf"));
        for (std::string address, type, name; lines >> address >> type >> name;) nm[name] = HexOf(address);
    }
    ASSERT_TRUE(nm.count("work_outer") && nm.count("work_inner") && nm.count("coplist") && nm.count("frame"));

    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "scrub.rom", roms / "kick34005.A500");
    // The windows stand side by side as a user left them, so the scrubber's canvas is not under the
    // emulator window where the walk drags over it.
    SaveTiledDebuggerLayout();
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() +
                           R"(","showFrameScrubber":true,"showDebugDisassembly":true,)"
                           R"("showDebugCpu":true)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    ASSERT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "running"; }, 120s))
        << "the Frame Scrubber does not show a running machine:\n"
        << Dump("scrubber.txt");
    ASSERT_NO_FATAL_FAILURE(SwitchOn("trace"));
    ASSERT_NO_FATAL_FAILURE(SwitchOn("dma"));
    // The program's ROM carries no symbols here (the bands are checked against nm without a window):
    // the trace's instructions are counted once a frame is traced.
    const auto traced = [&] {
        const std::string count = Cell("scrubber.txt", "totals", 4);
        return !count.empty() && std::stoi(count) > 0;
    };
    ASSERT_TRUE(PollUntil([&] { return !Line("scrubber.txt", "blit").empty() && traced(); }, 30s))
        << "no blit bar or traced frame drawn:\n"
        << Dump("scrubber.txt");
    // F5 pauses: the frame on the canvas stays.
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "machine", 1) != "paused"; ++attempt) {
        Input("key F5");
        PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "paused"; }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "machine", 1), "paused") << Dump("scrubber.txt");
    ASSERT_TRUE(PollUntil([&] { return Cell("cpu.txt", "state", 1) == "paused"; }, 10s)) << Dump("cpu.txt");

    // The CPU window's address menu of A3, on the machine paused.
    ASSERT_NO_FATAL_FAILURE(ChooseOnRegister("A3", "Memory Map", "scrubber_memory_map_menu.png"));
    ASSERT_TRUE(PollUntil([&] { return Cell("chipset.txt", "map", 1) == "030000"; }, 10s)) << Dump("chipset.txt");
    FreshScreenshot("scrubber_memory_map.png");

    // Where the source's lines fall on the canvas: line L at L x 228 / 71364 of its width at zoom 1.
    const auto canvas = Line("scrubber.txt", "canvas");
    ASSERT_EQ(canvas.size(), 5u) << Dump("scrubber.txt");
    const float cx = std::stof(canvas[1]), cy = std::stof(canvas[2]), cw = std::stof(canvas[3]);
    const auto lineX = [&](float line) { return cx + cw * line * 228.0f / 71364.0f; };
    for (uint32_t line : colourLines) {
        bool tick = false;
        for (const auto& c : Lines("scrubber.txt", "copper")) {
            const float x = std::stof(c[3]);
            tick |= x >= lineX(static_cast<float>(line)) - 1.0f && x <= lineX(static_cast<float>(line + 1)) + 1.0f;
        }
        EXPECT_TRUE(tick) << "no Copper tick at line " << line << ":\n" << Dump("scrubber.txt");
    }
    const auto blit = Line("scrubber.txt", "blit");
    ASSERT_EQ(blit.size(), 5u);
    const float blitX = std::stof(blit[3]);
    EXPECT_GE(blitX, lineX(static_cast<float>(interruptLine)));
    EXPECT_LE(blitX, lineX(static_cast<float>(interruptLine + 4)));
    FreshScreenshot("scrubber_before_drag.png");
    // The idle share the controls give is the drawn idle spans' length over the frame's.
    {
        uint64_t idle = 0;
        for (const auto& c : Lines("scrubber.txt", "idle"))
            if (c.size() == 3) idle += std::stoull(c[2]) - std::stoull(c[1]);
        ASSERT_GT(idle, 0u) << Dump("scrubber.txt");
        char share[16];
        std::snprintf(share, sizeof share, "%5.1f", 100.0 * static_cast<double>(idle) / 71364.0);
        EXPECT_EQ(Cell("scrubber.txt", "idleshare", 1), share) << Dump("scrubber.txt");
        // Over the idle row on the first wait's line: the vertical blank's interrupt wakes the CPU at
        // the frame's start, it goes back to STOP on line 0 and sleeps until the copper's interrupt,
        // so the span runs from line 0 to the interrupt's line, whole within the frame, as drawn.
        const int ix = kWindowX + static_cast<int>(lineX(static_cast<float>(colourLines[0]))),
                  iy = kWindowY + static_cast<int>(cy + 24.0f + 6.0f);
        const auto tip = [&] { return Line("scrubber.txt", "idletip"); };
        for (int attempt = 0; attempt < 3 && tip().size() != 4; ++attempt) {
            Hover(ix, iy);
            PollUntil([&] { return tip().size() == 4; }, 5s);
        }
        const auto t = tip();
        ASSERT_EQ(t.size(), 4u) << Dump("scrubber.txt");
        EXPECT_EQ(std::stoul(t[1]) / 228, 0u) << Dump("scrubber.txt");
        EXPECT_EQ(std::stoul(t[2]) / 228, interruptLine) << Dump("scrubber.txt");
        EXPECT_EQ(t[3], "0");
        bool drawn = false;
        for (const auto& c : Lines("scrubber.txt", "idle")) drawn |= c.size() == 3 && c[1] == t[1] && c[2] == t[2];
        EXPECT_TRUE(drawn) << Dump("scrubber.txt");
        FreshScreenshot("scrubber_idle_tooltip.png");
        // After its work the CPU sleeps on into the next frame: that span, under the last wait's line
        // (left of the windows beside the scrubber), is cut at the frame's edge.
        const int ex = kWindowX + static_cast<int>(lineX(static_cast<float>(colourLines[2])));
        const auto endTip = [&] {
            const auto c = tip();
            return c.size() == 4 && c[2] == "71364" ? c : std::vector<std::string>{};
        };
        for (int attempt = 0; attempt < 3 && endTip().empty(); ++attempt) {
            Hover(ex, iy);
            PollUntil([&] { return !endTip().empty(); }, 5s);
        }
        ASSERT_EQ(endTip().size(), 4u) << Dump("scrubber.txt");
        EXPECT_EQ(endTip()[3], "1");
        FreshScreenshot("scrubber_idle_tooltip_clamped.png");
        Input("mousemove " + std::to_string(ix) + " " + std::to_string(kWindowY + 40));
    }

    // A drag on the heat row from the first wait's line to 20 lines after the interrupt, in steps.
    const int y = kWindowY + static_cast<int>(cy + 6.0f);
    const int fromX = kWindowX + static_cast<int>(lineX(static_cast<float>(colourLines[0])));
    const float targetLine = static_cast<float>(interruptLine + 20);
    const int toX = kWindowX + static_cast<int>(lineX(targetLine));
    const auto playheadLine = [&] {
        const std::string lref = Cell("scrubber.txt", "playhead", 1);
        return lref.empty() ? -1.0f : static_cast<float>(std::stoul(lref)) / 228.0f;
    };
    for (int attempt = 0; attempt < 3 && std::abs(playheadLine() - targetLine) > 1.5f; ++attempt) {
        SlowPress(fromX, y);
        for (int step = 1; step <= 8; ++step) SlowMove(fromX + (toX - fromX) * step / 8, y);
        FreshScreenshot("scrubber_during_drag.png");
        SlowRelease();
        PollUntil([&] { return std::abs(playheadLine() - targetLine) <= 1.5f; }, 5s);
    }
    ASSERT_LE(std::abs(playheadLine() - targetLine), 1.5f) << Dump("scrubber.txt");
    // The Disassembly window follows into trace mode, its selected row an instruction inside the two
    // functions as nm places them (work_outer up to the copper list that follows work_inner).
    const auto selected = [&]() -> uint32_t {
        for (const auto& c : Lines("profile.txt", "trace"))
            if (c.size() > 8 && c.back() == "selected") return HexOf(c[3].substr(1));
        return 0;
    };
    ASSERT_TRUE(PollUntil([&] { return selected() != 0; }, 10s)) << Dump("profile.txt");
    EXPECT_EQ(Cell("profile.txt", "disasm", 1), "trace");
    EXPECT_GE(selected(), nm["work_outer"]) << Dump("profile.txt");
    EXPECT_LT(selected(), nm["coplist"]) << Dump("profile.txt");
    FreshScreenshot("scrubber_after_drag.png");

    // The mouse over the heat row there: the tooltip gives the instruction under it (one of
    // work_inner's loop) with the 68000 manual's cycles for it as the expected figure, the colour
    // clocks the trace measured to the next instruction, and their difference.
    {
        const std::map<std::string, int> manual = {{"ADD.L D0,D1", 8}, {"DBF D0,#$FFFC", 10}};
        const int hx = toX + 3, hy = y;
        const auto tip = [&] { return Line("scrubber.txt", "cputip"); };
        for (int attempt = 0; attempt < 3 && tip().size() != 8; ++attempt) {
            Hover(hx, hy);
            PollUntil([&] { return tip().size() == 8; }, 5s);
        }
        const auto t = tip();
        ASSERT_EQ(t.size(), 8u) << Dump("scrubber.txt");
        ASSERT_TRUE(manual.count(t[7])) << "not an instruction of work_inner's loop: " << t[7];
        EXPECT_GE(HexOf(t[2]), nm["work_inner"]);
        EXPECT_LT(HexOf(t[2]), nm["coplist"]);
        EXPECT_EQ(std::stoi(t[3]), manual.at(t[7])) << t[7];
        EXPECT_EQ(std::stoi(t[5]), 2 * std::stoi(t[4]) - manual.at(t[7])) << t[7];
        // The Disassembly trace's own row of that instruction measured the same colour clocks.
        for (const auto& c : Lines("profile.txt", "trace"))
            if (c.size() > 4 && c[1] == t[1]) {
                EXPECT_EQ(c[4], t[4]) << "trace row " << t[1];
            }
        FreshScreenshot("scrubber_cpu_tooltip.png");
    }

    // A click on the blit bar pins its detail.
    const auto marks = [&] {
        const std::string count = Cell("chipset.txt", "marks", 1);
        return count.empty() ? 0 : std::stoi(count);
    };
    EXPECT_EQ(marks(), 0) << "the Memory Map marks a blit before one was pinned:\n" << Dump("chipset.txt");
    const int blitY = kWindowY + static_cast<int>(std::stof(blit[4]));
    for (int attempt = 0; attempt < 3 && Line("scrubber.txt", "pinned").empty(); ++attempt) {
        SlowClick(kWindowX + static_cast<int>(blitX), blitY);
        PollUntil([&] { return !Line("scrubber.txt", "pinned").empty(); }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "pinned", 1), blit[2]) << Dump("scrubber.txt");
    // The pinned blit is the one the Memory Map (showing its destination) marks.
    EXPECT_TRUE(PollUntil([&] { return marks() > 0; }, 10s)) << Dump("chipset.txt");
    // Its detail says what the program's source set up: BLTCON0 $09F0 (A and D on, D = A), BLTCON1 0,
    // the source and destination addresses, the size in words and rows, started by the CPU.
    {
        std::map<std::string, uint32_t> equ;
        uint32_t bltcon0 = 0;
        std::ifstream in(std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/scrub.s");
        const std::regex value(R"(\.equ\s+(\w+),\s*(0x[0-9A-Fa-f]+|\d+))");
        const std::regex control(R"(move\.w\s+#0x([0-9A-Fa-f]{4}),BLTCON0)");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, value)) equ[m[1]] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 0));
            if (std::regex_search(line, m, control)) bltcon0 = HexOf(m[1]);
        }
        ASSERT_EQ(bltcon0, 0x09F0u);
        const auto detail = [&](const std::string& what) {
            for (const auto& c : Lines("scrubber.txt", "blitdetail"))
                if (c.size() >= 2 && c[1] == what) return c.size() > 2 ? c[2] : std::string();
            return std::string("missing");
        };
        ASSERT_TRUE(PollUntil([&] { return detail("trigger") != "missing"; }, 10s)) << Dump("scrubber.txt");
        EXPECT_EQ(detail("trigger"), "Trigger: CPU");
        EXPECT_EQ(detail("size"),
                  std::to_string(equ["BLIT_WORDS"] * 16) + "x" + std::to_string(equ["BLIT_ROWS"]) + "px");
        EXPECT_EQ(detail("flags"), "USEA USED");
        char a[40], d[40];
        std::snprintf(a, sizeof a, "$%06X  Shift 0  Mod 0", equ["BLIT_SRC"]);
        std::snprintf(d, sizeof d, "$%06X  Mod 0", equ["BLIT_DST"]);
        EXPECT_EQ(detail("a"), a);
        EXPECT_EQ(detail("d"), d);
        EXPECT_EQ(detail("masks"), "FWM %1111 1111 1111 1111  LWM %1111 1111 1111 1111");
        // D = A does not depend on B or C.
        EXPECT_EQ(detail("b"), "(not used)");
        EXPECT_EQ(detail("c"), "(not used)");
        EXPECT_EQ(Lines("scrubber.txt", "blitdetail").size(), 11u) << Dump("scrubber.txt");
        for (const auto& c : Lines("scrubber.txt", "blitdetail"))
            if (c.size() == 4 && c[1] == "minterm") {
                EXPECT_EQ(c[2], "$F0 ");
                EXPECT_EQ(c[3], "ABC ABc AbC Abc");  // the rows where A is set
            }
        EXPECT_EQ(detail("common"), "copy");
        // The program shows no bitplanes: its destination lies in no displayed buffer.
        EXPECT_EQ(Cell("scrubber.txt", "blitstrip", 1), "0") << Dump("scrubber.txt");
    }
    FreshScreenshot("scrubber_blit_pinned.png");
    // The destination's address in the pinned detail is a link: a click shows that memory in the
    // Memory window.
    {
        std::vector<std::string> link;
        for (const auto& c : Lines("scrubber.txt", "blitlink"))
            if (c.size() == 5 && c[1] == "Destination") link = c;
        ASSERT_EQ(link.size(), 5u) << Dump("scrubber.txt");
        const auto cursor = [&] { return Line("memory.txt", "cursor"); };
        const std::string wanted = "00" + link[2];
        for (int attempt = 0; attempt < 3 && (cursor().size() < 2 || cursor()[1] != wanted); ++attempt) {
            SlowClick(kWindowX + static_cast<int>(std::stof(link[3])), kWindowY + static_cast<int>(std::stof(link[4])));
            PollUntil([&] { return cursor().size() >= 2 && cursor()[1] == wanted; }, 5s);
        }
        ASSERT_GE(cursor().size(), 2u) << Dump("memory.txt");
        EXPECT_EQ(cursor()[1], wanted) << Dump("memory.txt");
        FreshScreenshot("scrubber_blit_link_memory.png");
        // The Memory window opened over the CPU window, whose address menus come later.
        ASSERT_TRUE(RaiseWindow(m_dir / "dump", "CPU##debugger")) << ReadText(m_dir / "dump" / "windows.txt");
    }

    // A click on the Copper tick of the first wait's line puts the playhead on it and opens the Copper
    // window's trace there.
    std::vector<std::string> lastTick;
    for (const auto& c : Lines("scrubber.txt", "copper"))
        if (std::stof(c[3]) >= lineX(static_cast<float>(colourLines[0])) - 1.0f &&
            std::stof(c[3]) <= lineX(static_cast<float>(colourLines[0] + 1)) + 1.0f)
            lastTick = c;
    ASSERT_EQ(lastTick.size(), 5u) << Dump("scrubber.txt");
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "playhead", 1) != lastTick[2]; ++attempt) {
        SlowClick(kWindowX + static_cast<int>(std::stof(lastTick[3])),
                  kWindowY + static_cast<int>(std::stof(lastTick[4])));
        PollUntil([&] { return Cell("scrubber.txt", "playhead", 1) == lastTick[2]; }, 5s);
    }
    EXPECT_EQ(Cell("scrubber.txt", "playhead", 1), lastTick[2]) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return Dump("chipset.txt").find("[copper]") != std::string::npos; }, 10s))
        << "the Copper window did not open:\n"
        << Dump("chipset.txt");
    FreshScreenshot("scrubber_copper_tick.png");

    // On the machine paused, the CPU window's address menus run it: "Set PC to here" on A5, then "Run
    // to here" on A4, which stops it inside a frame. The Disassembly goes back to the live machine
    // first (the CPU window shows a trace row's registers while it walks the trace).
    for (int attempt = 0; attempt < 3 && Cell("profile.txt", "disasm", 1) != "live"; ++attempt) {
        const auto disasm = Line("profile.txt", "disasm");
        ASSERT_EQ(disasm.size(), 6u) << Dump("profile.txt");
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Disassembly##debugger", kWindowX + std::stoi(disasm[4]),
                                  kWindowY + std::stoi(disasm[5])));
        PollUntil([&] { return Cell("profile.txt", "disasm", 1) == "live"; }, 5s);
    }
    ASSERT_EQ(Cell("profile.txt", "disasm", 1), "live") << Dump("profile.txt");
    ASSERT_NO_FATAL_FAILURE(ChooseOnRegister("A5", "Set PC to here", "scrubber_set_pc_menu.png"));
    const auto pc = [&] {
        const std::string text = Cell("cpu.txt", "PC", 1);
        return text.empty() || text == "--------" ? 0u : HexOf(text);
    };
    ASSERT_TRUE(PollUntil([&] { return pc() == nm["frame"]; }, 10s)) << Dump("cpu.txt");
    ASSERT_NO_FATAL_FAILURE(ChooseOnRegister("A4", "Run to here", "scrubber_run_to_menu.png"));
    ASSERT_TRUE(PollUntil([&] { return Cell("cpu.txt", "state", 1) == "paused" && pc() == nm["work_outer"]; }, 30s))
        << Dump("cpu.txt");

    // The transport: Record on, the machine run again (F5) for some frames, then a click on the
    // step-back button shows the frame before the newest, with the machine paused on it.
    // The Disassembly raised above stands over the scrubber's transport.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Frame Scrubber##debugger")) << ReadText(m_dir / "dump" / "windows.txt");
    ASSERT_TRUE(SwitchOnInDump("scrubber.txt", "record")) << Dump("scrubber.txt");
    const auto recorded = [&] {
        const auto t = Line("scrubber.txt", "transport");
        return t.size() == 4 ? std::stoull(t[2]) - std::stoull(t[1]) : 0ull;
    };
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "machine", 1) != "running"; ++attempt) {
        Input("key F5");
        PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "running"; }, 5s);
    }
    ASSERT_TRUE(PollUntil([&] { return recorded() >= 10; }, 30s)) << Dump("scrubber.txt");
    const auto stepBack = Line("scrubber.txt", "stepback");
    ASSERT_EQ(stepBack.size(), 3u) << Dump("scrubber.txt");
    SlowClick(kWindowX + static_cast<int>(std::stof(stepBack[1])), kWindowY + static_cast<int>(std::stof(stepBack[2])));
    const auto browsing = [&] {
        const auto t = Line("scrubber.txt", "transport");
        return t.size() == 4 && Cell("scrubber.txt", "machine", 1) == "paused" &&
               std::stoull(t[3]) + 1 == std::stoull(t[2]);
    };
    ASSERT_TRUE(PollUntil(browsing, 10s)) << "step back did not show the frame before the newest:\n"
                                          << Dump("scrubber.txt");
    FreshScreenshot("scrubber_stepped_back.png");
    // Hovering the seek bar's middle shows a recorded frame's thumbnail from the recorded range.
    const auto seekbar = Line("scrubber.txt", "seekbar");
    ASSERT_EQ(seekbar.size(), 4u) << Dump("scrubber.txt");
    Input("mousemove " +
          std::to_string(kWindowX + static_cast<int>(std::stof(seekbar[1]) + std::stof(seekbar[3]) / 2)) + " " +
          std::to_string(kWindowY + static_cast<int>(std::stof(seekbar[2]))));
    ASSERT_TRUE(PollUntil([&] { return !Line("scrubber.txt", "preview").empty(); }, 10s)) << Dump("scrubber.txt");
    // The thumbnail and the range as one frame wrote them (the file is rewritten as the frames go).
    const std::string described = Dump("scrubber.txt");
    const auto lineOf = [&](const std::string& key) {
        std::istringstream lines(described);
        for (std::string line; std::getline(lines, line);)
            if (const auto cells = Cells(line); cells.size() >= 4 && cells[0] == key) return cells;
        return std::vector<std::string>{};
    };
    const auto preview = lineOf("preview");
    const auto range = lineOf("transport");
    ASSERT_TRUE(preview.size() >= 3 && range.size() >= 3) << described;
    // The seek bar starts at the second recorded frame (a seek starts from the state before); the
    // nearest thumbnail at or before the hovered frame may be the first recorded one's.
    EXPECT_GE(std::stoull(preview[2]) + 1, std::stoull(range[1])) << described;
    EXPECT_LE(std::stoull(preview[2]), std::stoull(range[2])) << described;
    Screenshot("scrubber_thumbnail.png");

    // The loop marks: A at the frame shown, three steps back, then B there, before A: the marks swap,
    // so A is the earlier frame and B the later.
    const auto position = [&] {
        const auto t = Line("scrubber.txt", "transport");
        return t.size() == 4 ? std::stoull(t[3]) : 0ull;
    };
    const auto loopMarks = [&] {
        const auto m = Line("scrubber.txt", "loopmarks");
        return m.size() == 4 ? std::vector<uint64_t>{std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[3])}
                             : std::vector<uint64_t>{0, 0, 0};
    };
    // A slow click on a control the scrubber describes as "KEY ... X Y" (x and y its last cells).
    const auto clickControl = [&](const std::string& key, int button = 1) {
        const auto c = Line("scrubber.txt", key);
        ASSERT_GE(c.size(), 3u) << key << ":\n" << Dump("scrubber.txt");
        const size_t at =
            key == "marka" || key == "markb" || key == "stepback" || key == "stepforward" || key == "play" ? 1 : 2;
        SlowClick(kWindowX + static_cast<int>(std::stof(c[at])), kWindowY + static_cast<int>(std::stof(c[at + 1])),
                  button);
    };
    const uint64_t markFrame = position();
    ASSERT_GT(markFrame, std::stoull(range[1]) + 4) << Dump("scrubber.txt");
    for (int attempt = 0; attempt < 3 && loopMarks()[0] != markFrame; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("marka"));
        PollUntil([&] { return loopMarks()[0] == markFrame; }, 5s);
    }
    ASSERT_EQ(loopMarks()[0], markFrame) << Dump("scrubber.txt");
    for (uint64_t back = 1; back <= 3; ++back) {
        for (int attempt = 0; attempt < 3 && position() != markFrame - back; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickControl("stepback"));
            PollUntil([&] { return position() == markFrame - back; }, 5s);
        }
        ASSERT_EQ(position(), markFrame - back) << Dump("scrubber.txt");
    }
    for (int attempt = 0; attempt < 3 && loopMarks()[1] == 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("markb"));
        PollUntil([&] { return loopMarks()[1] != 0; }, 5s);
    }
    EXPECT_EQ(loopMarks()[0], markFrame - 3) << Dump("scrubber.txt");
    EXPECT_EQ(loopMarks()[1], markFrame) << Dump("scrubber.txt");
    FreshScreenshot("scrubber_loop_marks.png");

    // The marks dragged on the seek bar: B to the bar's right end stops at the newest frame, A past B
    // stops on B; the A button then puts A back on the frame shown.
    const auto dragHandle = [&](const std::string& mark, int targetX, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
            std::vector<std::string> handle;
            for (const auto& c : Lines("scrubber.txt", "markhandle"))
                if (c.size() == 4 && c[1] == mark) handle = c;
            ASSERT_EQ(handle.size(), 4u) << Dump("scrubber.txt");
            const int handleX = kWindowX + static_cast<int>(std::stof(handle[2]));
            const int handleY = kWindowY + static_cast<int>(std::stof(handle[3]));
            SlowPress(handleX, handleY);
            for (int step = 1; step <= 8; ++step) SlowMove(handleX + (targetX - handleX) * step / 8, handleY);
            SlowRelease();
            PollUntil(done, 5s);
        }
    };
    const uint64_t newest = std::stoull(Line("scrubber.txt", "transport")[2]);
    const auto bar = Line("scrubber.txt", "seekbar");
    const int barRight = kWindowX + static_cast<int>(std::stof(bar[1]) + std::stof(bar[3])) + 20;
    ASSERT_NO_FATAL_FAILURE(dragHandle("B", barRight, [&] { return loopMarks()[1] == newest; }));
    EXPECT_EQ(loopMarks()[1], newest) << Dump("scrubber.txt");
    ASSERT_NO_FATAL_FAILURE(dragHandle("A", barRight, [&] { return loopMarks()[0] == newest; }));
    EXPECT_EQ(loopMarks()[0], newest) << "A passed B:\n" << Dump("scrubber.txt");
    EXPECT_EQ(loopMarks()[1], newest);
    for (int attempt = 0; attempt < 3 && loopMarks()[0] != markFrame - 3; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("marka"));
        PollUntil([&] { return loopMarks()[0] == markFrame - 3; }, 5s);
    }
    ASSERT_EQ(loopMarks()[0], markFrame - 3) << Dump("scrubber.txt");

    // The loop button plays A to B: the frame history reports the loop and the frame shown stays in it.
    ASSERT_EQ(Cell("scrubber.txt", "loopbutton", 1), "1") << Dump("scrubber.txt");
    for (int attempt = 0; attempt < 3 && loopMarks()[2] != 1; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("loopbutton"));
        PollUntil([&] { return loopMarks()[2] == 1; }, 5s);
    }
    ASSERT_EQ(loopMarks()[2], 1u) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return position() >= markFrame - 3 && position() <= newest; }, 10s))
        << Dump("scrubber.txt");
    FreshScreenshot("scrubber_looping.png");

    // The speed button: a click from 1x goes to 2x, the next round to 1/8x, a right click back to 1x;
    // the label is the frame history's own speed, read back each frame.
    EXPECT_EQ(Cell("scrubber.txt", "speed", 1), "1x") << Dump("scrubber.txt");
    for (const char* wanted : {"2x", "1/8x"}) {
        const std::string before = Cell("scrubber.txt", "speed", 1);
        for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "speed", 1) == before; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickControl("speed"));
            PollUntil([&] { return Cell("scrubber.txt", "speed", 1) != before; }, 5s);
        }
        EXPECT_EQ(Cell("scrubber.txt", "speed", 1), wanted) << Dump("scrubber.txt");
    }
    FreshScreenshot("scrubber_speed_eighth.png");
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "speed", 1) != "1x"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("speed", 3));
        PollUntil([&] { return Cell("scrubber.txt", "speed", 1) == "1x"; }, 5s);
    }
    EXPECT_EQ(Cell("scrubber.txt", "speed", 1), "1x") << Dump("scrubber.txt");
    // The loop button again stops the loop.
    for (int attempt = 0; attempt < 3 && loopMarks()[2] != 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("loopbutton"));
        PollUntil([&] { return loopMarks()[2] == 0; }, 5s);
    }
    EXPECT_EQ(loopMarks()[2], 0u) << Dump("scrubber.txt");
    FreshScreenshot("scrubber_loop_stopped.png");

    // With the loop off, playback between the marks stops at B, short of the newest frame: B goes two
    // frames after A, the frame shown one after A, and the play button runs on to B and no further.
    const uint64_t markA = loopMarks()[0];
    const auto stepTo = [&](uint64_t frame) {
        for (int attempt = 0; attempt < 12 && position() != frame; ++attempt) {
            const uint64_t before = position();
            ASSERT_NO_FATAL_FAILURE(clickControl(before > frame ? "stepback" : "stepforward"));
            PollUntil([&] { return position() != before; }, 5s);
        }
        ASSERT_EQ(position(), frame) << Dump("scrubber.txt");
    };
    ASSERT_NO_FATAL_FAILURE(stepTo(markA + 2));
    for (int attempt = 0; attempt < 3 && loopMarks()[1] != markA + 2; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("markb"));
        PollUntil([&] { return loopMarks()[1] == markA + 2; }, 5s);
    }
    ASSERT_EQ(loopMarks()[1], markA + 2) << Dump("scrubber.txt");
    ASSERT_LT(markA + 2, newest);
    ASSERT_NO_FATAL_FAILURE(stepTo(markA + 1));
    const auto stopped = [&] { return Cell("scrubber.txt", "stopreason", 3) == "playback reached mark B"; };
    for (int attempt = 0; attempt < 3 && !stopped(); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickControl("play"));
        PollUntil(stopped, 10s);
    }
    ASSERT_TRUE(stopped()) << Dump("scrubber.txt");
    EXPECT_EQ(position(), markA + 2) << Dump("scrubber.txt");
    EXPECT_EQ(Cell("scrubber.txt", "playing", 1), "0") << Dump("scrubber.txt");
    FreshScreenshot("scrubber_stopped_at_b.png");

    // A copper tick's tooltip names the register the copper list's MOVE writes, as the chipset
    // register descriptions shipped with the program name it. Zoomed in on the second wait's line
    // (a WAIT, the COLOR00 MOVE and the interrupt's MOVE a few clocks apart), each tick in turn.
    const nlohmann::json defs = [] {
        std::ifstream in(std::string(VSL_SOURCE_DIR) + "/assets/custom_registers.json");
        return nlohmann::json::parse(in, nullptr, false);
    }();
    ASSERT_TRUE(defs.is_object());
    {
        const auto c = Line("scrubber.txt", "canvas");
        ASSERT_EQ(c.size(), 5u);
        const float x =
            std::stof(c[1]) + std::stof(c[3]) * (static_cast<float>(colourLines[1]) + 0.02f) * 228.0f / 71364.0f;
        const int zx = kWindowX + static_cast<int>(x), zy = kWindowY + static_cast<int>(std::stof(c[2]) + 6.0f);
        SlowMove(zx, zy);
        for (int wheel = 0; wheel < 40; ++wheel) Input("click 4");
    }
    ASSERT_TRUE(PollUntil(
        [&] {
            int onScreen = 0;
            for (const auto& c : Lines("scrubber.txt", "copper"))
                onScreen += c.size() == 5 && std::stoul(c[2]) / 228 == colourLines[1] ? 1 : 0;
            return onScreen >= 2;
        },
        20s))
        << Dump("scrubber.txt");
    std::vector<std::string> moves;
    for (const auto& tick : Lines("scrubber.txt", "copper")) {
        if (tick.size() != 5 || std::stoul(tick[2]) / 228 != colourLines[1]) continue;
        const int tx = kWindowX + static_cast<int>(std::stof(tick[3])),
                  ty = kWindowY + static_cast<int>(std::stof(tick[4]));
        const auto tip = [&] {
            const auto t = Line("scrubber.txt", "coppertip");
            return t.size() == 6 && t[1] == tick[1] ? t : std::vector<std::string>{};
        };
        for (int attempt = 0; attempt < 3 && tip().empty(); ++attempt) {
            Hover(tx, ty);
            SlowMove(tx, ty);
            PollUntil([&] { return !tip().empty(); }, 5s);
        }
        const auto t = tip();
        if (t.empty()) continue;  // a neighbour nearer to the pixel took the mouse
        const uint32_t first = HexOf(t[2]);
        if ((first & 1) != 0) {
            EXPECT_EQ(t[5].rfind("Wait for", 0), 0u) << t[5];
            continue;
        }
        char key[8];
        std::snprintf(key, sizeof key, "%03X", first & 0x1FEu);
        ASSERT_TRUE(defs.contains(key)) << key;
        const std::string name = defs[key]["name"].get<std::string>();
        EXPECT_EQ(t[5].rfind(name + " = $", 0), 0u)
            << "the MOVE to $" << key << " is not named " << name << ": " << t[5];
        EXPECT_EQ(t[4], name == "COLOR00" ? "1" : "0") << t[5];
        moves.push_back(name);
        FreshScreenshot("scrubber_copper_tooltip_" + name + ".png");
    }
    // The line's COLOR00 MOVE at least was hovered and named.
    EXPECT_NE(std::find(moves.begin(), moves.end(), "COLOR00"), moves.end()) << Dump("scrubber.txt");

    // Zoomed in this far, the instructions wide enough carry their trace number over their bus slots
    // ("Show instruction #" is on): the tooltip of the instruction under a number is that one's.
    ASSERT_EQ(Cell("scrubber.txt", "instrnumbers", 1), "1") << Dump("scrubber.txt");
    ASSERT_TRUE(PollUntil([&] { return !Line("scrubber.txt", "instrlabel").empty(); }, 10s)) << Dump("scrubber.txt");
    {
        const auto label = Line("scrubber.txt", "instrlabel");
        const auto c = Line("scrubber.txt", "canvas");
        ASSERT_EQ(label.size(), 4u);
        ASSERT_EQ(c.size(), 5u);
        const int lx = kWindowX + static_cast<int>(std::max(std::stof(label[3]), std::stof(c[1])) + 6.0f),
                  ly = kWindowY + static_cast<int>(std::stof(c[2]) + 12.0f + 6.0f);
        const auto tip = [&] { return Line("scrubber.txt", "cputip"); };
        for (int attempt = 0; attempt < 3 && (tip().size() != 8 || tip()[1] != label[1]); ++attempt) {
            Hover(lx, ly);
            PollUntil([&] { return tip().size() == 8 && tip()[1] == label[1]; }, 5s);
        }
        ASSERT_EQ(tip().size(), 8u) << Dump("scrubber.txt");
        EXPECT_EQ(tip()[1], label[1]) << Dump("scrubber.txt");
        FreshScreenshot("scrubber_instruction_numbers.png");
    }
}

// The transport over a short frame history, on the same program: the loop marks set with the A and B
// buttons while the machine runs and records; once the history has dropped both marked frames
// the loop button is disabled and its tooltip, hovered, names the marked range and the one now held,
// as the transport line reports it. Then playback started with the play button stops when Record is
// switched off (the frames are thrown away): the transport shows the warning glyph, whose tooltip is
// "Playback stopped: " and the frame history's reason, the one it logs. The history holds at most 300
// frames (six seconds): packed, this program's frames take a few hundred bytes each, so that even the
// smallest byte budget, 1 MiB, would hold minutes of them before it let the marked frames go.
TEST_F(FrameScrubberWalkTest, TheTransportSaysWhyPlaybackStoppedAndThatTheMarksAreNoLongerRecorded)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "scrub.rom", roms / "kick34005.A500");
    SaveWindowLayout({
        {"Amiga Emulator", 10, 70, 640, 520},
        {"Frame Scrubber##debugger", 10, 600, 1200, 300},
    });
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() +
                           R"(","showFrameScrubber":true,"frameHistoryBudgetMB":8,"frameHistoryMaxFrames":300)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    ASSERT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "running"; }, 120s))
        << Dump("scrubber.txt");
    ASSERT_TRUE(SwitchOnInDump("scrubber.txt", "record")) << Dump("scrubber.txt");
    const auto transport = [&] {
        const auto t = Line("scrubber.txt", "transport");
        return t.size() == 4 ? std::vector<uint64_t>{std::stoull(t[1]), std::stoull(t[2]), std::stoull(t[3])}
                             : std::vector<uint64_t>{0, 0, 0};
    };
    const auto loopMarks = [&] {
        const auto m = Line("scrubber.txt", "loopmarks");
        return m.size() == 4 ? std::vector<uint64_t>{std::stoull(m[1]), std::stoull(m[2])}
                             : std::vector<uint64_t>{0, 0};
    };
    const auto click = [&](const std::string& key, size_t at) {
        const auto c = Line("scrubber.txt", key);
        ASSERT_GE(c.size(), at + 2) << key << ":\n" << Dump("scrubber.txt");
        SlowClick(kWindowX + static_cast<int>(std::stof(c[at])), kWindowY + static_cast<int>(std::stof(c[at + 1])));
    };
    ASSERT_TRUE(PollUntil([&] { return transport()[0] != 0 && transport()[1] > transport()[0] + 2; }, 60s))
        << Dump("scrubber.txt");

    // A at a frame being recorded, B a few frames later.
    for (int attempt = 0; attempt < 3 && loopMarks()[0] == 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("marka", 1));
        PollUntil([&] { return loopMarks()[0] != 0; }, 5s);
    }
    const uint64_t a = loopMarks()[0];
    ASSERT_NE(a, 0u) << Dump("scrubber.txt");
    ASSERT_TRUE(PollUntil([&] { return transport()[2] > a + 3; }, 30s)) << Dump("scrubber.txt");
    for (int attempt = 0; attempt < 3 && loopMarks()[1] == 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("markb", 1));
        PollUntil([&] { return loopMarks()[1] != 0; }, 5s);
    }
    const uint64_t b = loopMarks()[1];
    ASSERT_GT(b, a) << Dump("scrubber.txt");
    FreshScreenshot("scrubber_marks_recorded.png");

    // The history rolls on past both marks.
    ASSERT_TRUE(PollUntil([&] { return transport()[0] > b; }, 180s)) << "the history never dropped the marked frames:\n"
                                                                     << Dump("scrubber.txt");
    const auto loopButton = [&] { return Line("scrubber.txt", "loopbutton"); };
    ASSERT_TRUE(PollUntil([&] { return loopButton().size() == 5 && loopButton()[1] == "0"; }, 10s))
        << Dump("scrubber.txt");
    const std::regex evicted(
        "Frames " + std::to_string(a) + "-" + std::to_string(b) +
        R"( are no longer recorded \(the timeline now holds (\d+)-(\d+)\) - mark the range again)");
    // Hovered, its tooltip says so, with the range the transport line reports that frame.
    const auto hoveredTip = [&] {
        for (const auto& c : Lines("scrubber.txt", "tooltip"))
            if (c.size() == 2 && c[1].rfind("Frames ", 0) == 0) return c[1];
        return std::string();
    };
    for (int attempt = 0; attempt < 3 && hoveredTip().empty(); ++attempt) {
        const auto c = loopButton();
        ASSERT_EQ(c.size(), 5u) << Dump("scrubber.txt");
        const int x = kWindowX + static_cast<int>(std::stof(c[2])), y = kWindowY + static_cast<int>(std::stof(c[3]));
        Hover(x, y);
        PollUntil([&] { return !hoveredTip().empty(); }, 5s);
    }
    std::smatch held;
    const std::string tip = hoveredTip();
    ASSERT_TRUE(std::regex_match(tip, held, evicted)) << tip << "\n" << Dump("scrubber.txt");
    EXPECT_GT(std::stoull(held[1]), b);
    EXPECT_GE(std::stoull(held[2]), std::stoull(held[1]));
    Screenshot("scrubber_marks_evicted.png");

    // Playback from the frame shown, then Record off: the frames go and playback stops, saying why.
    // Ping-pong, so that playback goes on until then: without a loop, forward playback from the
    // newest frame ends there at once.
    for (int attempt = 0; attempt < 6 && Cell("scrubber.txt", "direction", 1) != "2"; ++attempt) {
        const std::string before = Cell("scrubber.txt", "direction", 1);
        ASSERT_NO_FATAL_FAILURE(click("direction", 2));
        PollUntil([&] { return Cell("scrubber.txt", "direction", 1) != before; }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "direction", 1), "2") << Dump("scrubber.txt");
    const auto playing = [&] { return Cell("scrubber.txt", "playing", 1) == "1"; };
    for (int attempt = 0; attempt < 3 && !playing(); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("play", 1));
        PollUntil(playing, 5s);
    }
    ASSERT_TRUE(playing()) << Dump("scrubber.txt");
    EXPECT_TRUE(Line("scrubber.txt", "stopreason").empty()) << Dump("scrubber.txt");
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "record", 1) != "0"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("record", 2));
        PollUntil([&] { return Cell("scrubber.txt", "record", 1) == "0"; }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "record", 1), "0") << Dump("scrubber.txt");
    ASSERT_TRUE(PollUntil([&] { return Line("scrubber.txt", "stopreason").size() == 4; }, 10s)) << Dump("scrubber.txt");
    EXPECT_EQ(Cell("scrubber.txt", "playing", 1), "0") << Dump("scrubber.txt");
    const std::string reason = Line("scrubber.txt", "stopreason")[3];
    EXPECT_EQ(reason, "the recorded timeline no longer holds anything to play");
    const auto stopTip = [&] {
        for (const auto& c : Lines("scrubber.txt", "tooltip"))
            if (c.size() == 2 && c[1].rfind("Playback stopped: ", 0) == 0) return c[1];
        return std::string();
    };
    for (int attempt = 0; attempt < 3 && stopTip().empty(); ++attempt) {
        const auto c = Line("scrubber.txt", "stopreason");
        ASSERT_EQ(c.size(), 4u) << Dump("scrubber.txt");
        const int x = kWindowX + static_cast<int>(std::stof(c[1])), y = kWindowY + static_cast<int>(std::stof(c[2]));
        Hover(x, y);
        PollUntil([&] { return !stopTip().empty(); }, 5s);
    }
    EXPECT_EQ(stopTip(), "Playback stopped: " + reason) << Dump("scrubber.txt");
    Screenshot("scrubber_playback_stopped.png");
}

class BeamPositionWalkTest : public FrameScrubberWalkTest {
protected:
    // The cells of the line starting with key in one window's part of chipset.txt ("[copper]" ...).
    std::vector<std::string> SectionLine(const std::string& section, const std::string& key) const
    {
        const std::string text = Dump("chipset.txt");
        const size_t at = text.find("[" + section + "]\n");
        if (at == std::string::npos) return {};
        std::istringstream lines(text.substr(at + section.size() + 3));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] == '[') break;
            std::vector<std::string> cells = Cells(line);
            if (!cells.empty() && cells[0] == key) return cells;
        }
        return {};
    }
    // Whether the Disassembly trace lists a row after the selected one (it lists the rows round it).
    // Whether the Disassembly trace's selected row is the instruction running at a beam position:
    // it started at or before it, and the row after it (when the window lists one) after it.
    bool SelectedTraceRowRunsAt(uint32_t lref) const
    {
        bool seen = false;
        for (const auto& c : Lines("profile.txt", "trace")) {
            if (c.size() <= 8) continue;
            if (seen) return LRefOf(c[2]) > lref;
            if (c.back() != "selected") continue;
            if (LRefOf(c[2]) > lref) return false;
            seen = true;
        }
        return seen;
    }
    bool TraceRowAfterSelected() const
    {
        bool seen = false;
        for (const auto& c : Lines("profile.txt", "trace")) {
            if (seen) return true;
            seen = c.size() > 8 && c.back() == "selected";
        }
        return false;
    }
    // The Disassembly trace's selected row: its L-Ref and PC (0, 0 when none).
    std::pair<uint32_t, uint32_t> SelectedTraceRow() const
    {
        for (const auto& c : Lines("profile.txt", "trace"))
            if (c.size() > 8 && c.back() == "selected") return {LRefOf(c[2]), HexOf(c[3].substr(1))};
        return {0, 0};
    }
    // Whether the Disassembly trace's row of `key` ("tracehoverrow", or the selected row for "selected")
    // lies wholly inside the table's visible part, as the window reports the rows it drew.
    bool TraceRowInView(const std::string& key) const
    {
        int row = -1;
        if (key == "selected") {
            for (const auto& c : Lines("profile.txt", "trace"))
                if (c.size() > 8 && c.back() == "selected") row = std::stoi(c[1]);
        } else if (const auto cells = Line("profile.txt", key); cells.size() == 2) {
            row = std::stoi(cells[1]);
        }
        const auto visible = Line("profile.txt", "tracevisible");
        return row >= 0 && visible.size() == 3 && std::stoi(visible[1]) <= row && row <= std::stoi(visible[2]);
    }
    uint32_t PlayheadLRef() const
    {
        const std::string lref = Cell("scrubber.txt", "playhead", 1);
        return lref.empty() ? ~0u : static_cast<uint32_t>(std::stoul(lref));
    }
    // The window layout: the emulator, the scrubber and the four windows that follow it, none over
    // another, in the 1500 x 1100 window.
    void SaveSideBySideLayout() const
    {
        SaveWindowLayout({
            {"Amiga Emulator", 10, 70, 600, 520},
            {"Frame Scrubber##debugger", 10, 600, 980, 255},
            {"Disassembly##debugger", 620, 70, 870, 330},
            {"Copper##debugger", 620, 405, 870, 190},
            {"Blitter", 10, 862, 740, 230},
            {"RegisterOps", 755, 862, 740, 230},
        });
    }
};

TEST_F(BeamPositionWalkTest, AClickOnThePictureMovesEveryDebuggerWindowAndABreakShowsAPartialFrame)
{
    // The program's source: the copper's wait lines, the interrupt's line, the blit's size; nm: the
    // functions and the copper list.
    std::vector<uint32_t> colourLines;
    uint32_t interruptLine = 0, blitRows = 0, blitWords = 0;
    {
        std::ifstream in(std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/scrub.s");
        const std::regex wait(R"(\.word\s+0x([0-9A-Fa-f]{2})[0-9A-Fa-f]{2},0xFFFE,\s*COLOR00)");
        const std::regex equ(R"(\.equ\s+(BLIT_ROWS|BLIT_WORDS),\s*(\d+))");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, wait)) colourLines.push_back(HexOf(m[1]));
            if (line.find("INTREQ,0x8010") != std::string::npos && !colourLines.empty())
                interruptLine = colourLines.back();
            if (std::regex_search(line, m, equ))
                (m[1] == "BLIT_ROWS" ? blitRows : blitWords) = static_cast<uint32_t>(std::stoul(m[2]));
        }
    }
    ASSERT_EQ(colourLines.size(), 3u);
    ASSERT_GT(blitRows * blitWords, 0u);
    std::map<std::string, uint32_t> nm;
    {
        std::istringstream lines(
            vsl::testing::CommandOutput("m68k-linux-gnu-nm " + std::string(VSL_CHIP_PROGRAMS) + "/scrub.elf"));
        for (std::string address, type, name; lines >> address >> type >> name;) nm[name] = HexOf(address);
    }
    ASSERT_TRUE(nm.count("frame") && nm.count("coplist") && nm.count("coplist_end"));

    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "scrub.rom", roms / "kick34005.A500");
    SaveSideBySideLayout();
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() +
                           R"(","showFrameScrubber":true,"showDebugDisassembly":true,"showDebugCopper":true,)"
                           R"("showBlitter":true,"showRegisterOps":true,"raster":{"enabled":true})",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    ASSERT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "running"; }, 120s))
        << Dump("scrubber.txt");
    ASSERT_NO_FATAL_FAILURE(SwitchOn("trace"));
    const auto traced = [&] {
        const std::string count = Cell("scrubber.txt", "totals", 4);
        return !count.empty() && std::stoi(count) > 0;
    };
    ASSERT_TRUE(PollUntil([&] { return !Line("scrubber.txt", "blit").empty() && traced(); }, 30s))
        << Dump("scrubber.txt");
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "machine", 1) != "paused"; ++attempt) {
        Input("key F5");
        PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "paused"; }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "machine", 1), "paused") << Dump("scrubber.txt");
    ASSERT_TRUE(PollUntil([&] { return !Line("chipset.txt", "overlaymap").empty(); }, 20s)) << Dump("chipset.txt");

    // The blit starts on the interrupt's line; copying A to D, it takes two bus slots a word, more than
    // two lines of colour clocks, so the line after its start lies inside it wherever the click falls.
    const uint32_t blitId = static_cast<uint32_t>(std::stoul(Line("scrubber.txt", "blit")[2]));
    ASSERT_EQ(blitId / 228, interruptLine) << Dump("scrubber.txt");
    ASSERT_GT(blitRows * blitWords * 2, 2u * 228);
    const uint32_t clickLine = interruptLine + 1;

    // The picture's rectangle and where its top stands on the beam; a click on line clickLine.
    const auto picture = Line("chipset.txt", "overlaypicture");
    const auto map = Line("chipset.txt", "overlaymap");
    ASSERT_EQ(picture.size(), 5u);
    ASSERT_EQ(map.size(), 5u);
    const float x0 = std::stof(picture[1]), y0 = std::stof(picture[2]), x1 = std::stof(picture[3]),
                y1 = std::stof(picture[4]);
    const float top = std::stof(map[2]), sy = (y1 - y0) / std::stof(map[4]);
    const int clickX = kWindowX + static_cast<int>((x0 + x1) * 0.5f);
    const int clickY = kWindowY + static_cast<int>(y0 + (static_cast<float>(clickLine) - top + 0.5f) * sy);
    const auto beamChosen = [&]() -> int64_t {
        const auto beam = Line("chipset.txt", "overlaybeam");
        return beam.size() >= 2 ? std::stoll(beam[1]) : -1;
    };
    for (int attempt = 0; attempt < 3 && beamChosen() / 228 != clickLine; ++attempt) {
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Amiga Emulator", clickX, clickY));
        PollUntil([&] { return beamChosen() / 228 == clickLine; }, 5s);
    }
    ASSERT_EQ(beamChosen() / 228, clickLine) << Dump("chipset.txt");
    const auto lref = static_cast<uint32_t>(beamChosen());

    // Every window follows, each read from its own rows.
    EXPECT_TRUE(PollUntil([&] { return PlayheadLRef() == lref; }, 10s)) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return SelectedTraceRow().first != 0; }, 10s)) << Dump("profile.txt");
    EXPECT_EQ(Cell("profile.txt", "disasm", 1), "trace");
    {
        const auto [rowLRef, pc] = SelectedTraceRow();
        // The instruction running at the position, one of the program's own (frame .. coplist).
        EXPECT_TRUE(SelectedTraceRowRunsAt(lref)) << lref << "\n" << Dump("profile.txt");
        EXPECT_LE(rowLRef, lref) << Dump("profile.txt");
        EXPECT_GE(pc, nm["frame"]) << Dump("profile.txt");
        EXPECT_LT(pc, nm["coplist"]) << Dump("profile.txt");
    }
    const auto copperRow = [&] { return SectionLine("copper", "selectedrow"); };
    EXPECT_TRUE(PollUntil([&] { return copperRow().size() == 5; }, 10s)) << Dump("chipset.txt");
    EXPECT_EQ(SectionLine("copper", "mode").at(1), "Trace");
    if (copperRow().size() == 5) {
        // The last thing the copper did before the line: the instructions after the interrupt's wait,
        // in the list the program copied to chip memory (the Copper window's "start").
        EXPECT_EQ(std::stoul(copperRow()[2]), interruptLine) << Dump("chipset.txt");
        const auto start = SectionLine("copper", "start");
        ASSERT_EQ(start.size(), 2u) << Dump("chipset.txt");
        EXPECT_GE(LRefOf(copperRow()[4]), LRefOf(start[1]));
        EXPECT_LT(LRefOf(copperRow()[4]), LRefOf(start[1]) + nm["coplist_end"] - nm["coplist"]);
        EXPECT_LE(std::stoul(copperRow()[1]), lref);
    }
    EXPECT_TRUE(PollUntil([&] { return SectionLine("blitter", "selected").size() == 3; }, 10s)) << Dump("chipset.txt");
    if (SectionLine("blitter", "selected").size() == 3) {
        EXPECT_EQ(std::stoul(SectionLine("blitter", "selected")[2]), blitId) << Dump("chipset.txt");
    }
    FreshScreenshot("beam_picture_click.png");

    // A step to the next row of the Disassembly trace moves the others to that row's position.
    const auto step = Line("profile.txt", "tracestep");
    ASSERT_EQ(step.size(), 5u) << Dump("profile.txt");
    const uint32_t before = SelectedTraceRow().first;
    for (int attempt = 0; attempt < 3 && SelectedTraceRow().first == before; ++attempt) {
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Disassembly##debugger",
                                  kWindowX + static_cast<int>(std::stof(step[3])),
                                  kWindowY + static_cast<int>(std::stof(step[4]))));
        PollUntil([&] { return SelectedTraceRow().first != before; }, 5s);
    }
    const uint32_t stepped = SelectedTraceRow().first;
    ASSERT_GT(stepped, before) << Dump("profile.txt");
    EXPECT_TRUE(PollUntil([&] { return PlayheadLRef() == stepped; }, 10s)) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return beamChosen() == stepped; }, 10s)) << Dump("chipset.txt");
    if (copperRow().size() == 5) {
        EXPECT_LE(std::stoul(copperRow()[1]), stepped);
    }
    FreshScreenshot("beam_disassembly_step.png");

    // A step to the next row of the Copper trace: the playhead, the raster's marker and the
    // Disassembly trace go to that instruction's time.
    const auto copperStep = SectionLine("copper", "tracestep");
    ASSERT_EQ(copperStep.size(), 5u) << Dump("chipset.txt");
    const std::string copperBefore = copperRow().size() == 5 ? copperRow()[1] : "";
    for (int attempt = 0; attempt < 3 && copperRow().size() == 5 && copperRow()[1] == copperBefore; ++attempt) {
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Copper##debugger",
                                  kWindowX + static_cast<int>(std::stof(copperStep[3])),
                                  kWindowY + static_cast<int>(std::stof(copperStep[4]))));
        PollUntil([&] { return copperRow().size() == 5 && copperRow()[1] != copperBefore; }, 5s);
    }
    ASSERT_EQ(copperRow().size(), 5u);
    const auto copperLRef = static_cast<uint32_t>(std::stoul(copperRow()[1]));
    ASSERT_NE(copperRow()[1], copperBefore) << Dump("chipset.txt");
    EXPECT_TRUE(PollUntil([&] { return PlayheadLRef() == copperLRef; }, 10s)) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return beamChosen() == copperLRef; }, 10s)) << Dump("chipset.txt");
    // The instruction running then: the last to start at or before it (when the CPU waits in STOP,
    // the last traced one).
    EXPECT_TRUE(PollUntil([&] { return SelectedTraceRowRunsAt(copperLRef); }, 10s)) << Dump("profile.txt");
    EXPECT_GE(SelectedTraceRow().second, nm["frame"]) << Dump("profile.txt");
    EXPECT_LT(SelectedTraceRow().second, nm["coplist"]) << Dump("profile.txt");
    // The scrubber marks the Copper instruction chosen there.
    EXPECT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "highlightcopper", 1) == copperRow()[1]; }, 10s))
        << Dump("scrubber.txt");
    FreshScreenshot("beam_copper_step.png");

    // The mouse over the scrubber's heat row five lines after the click: the Disassembly trace marks
    // the instruction that ran there (one starting on that line or the line before it).
    {
        const auto canvas = Line("scrubber.txt", "canvas");
        ASSERT_EQ(canvas.size(), 5u);
        const float hoverLine = static_cast<float>(clickLine + 5) + 0.5f;
        const int hx =
            kWindowX + static_cast<int>(std::stof(canvas[1]) + std::stof(canvas[3]) * hoverLine * 228.0f / 71364.0f);
        const int hy = kWindowY + static_cast<int>(std::stof(canvas[2]) + 6.0f);
        const auto hovered = [&]() -> int64_t {
            const auto h = Line("profile.txt", "tracehover");
            return h.size() == 2 ? std::stoll(h[1]) : -1;
        };
        for (int attempt = 0; attempt < 3 && hovered() < 0; ++attempt) {
            Hover(hx, hy);
            PollUntil([&] { return hovered() >= 0; }, 5s);
        }
        ASSERT_GE(hovered(), 0) << Dump("profile.txt");
        EXPECT_GE(hovered() / 228, clickLine + 4) << Dump("profile.txt");
        EXPECT_LE(hovered() / 228, clickLine + 5) << Dump("profile.txt");
        // Five lines on from the selected row lie hundreds of rows below it: the table scrolls the
        // marked row into view.
        EXPECT_TRUE(PollUntil([&] { return TraceRowInView("tracehoverrow"); }, 10s)) << Dump("profile.txt");
        FreshScreenshot("beam_scrubber_hover.png");
        // The mouse gone from the canvas, the mark goes.
        Input("mousemove " + std::to_string(hx) + " " + std::to_string(kWindowY + 30));
        EXPECT_TRUE(PollUntil([&] { return hovered() < 0; }, 10s)) << Dump("profile.txt");
    }

    // The blit picked in Blitter Operations is outlined in the scrubber.
    const auto blitRow = SectionLine("blitter", "select 1");
    ASSERT_EQ(blitRow.size(), 3u) << Dump("chipset.txt");
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "highlightblit", 1).empty(); ++attempt) {
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Blitter", kWindowX + std::stoi(blitRow[1]),
                                  kWindowY + std::stoi(blitRow[2])));
        PollUntil([&] { return !Cell("scrubber.txt", "highlightblit", 1).empty(); }, 5s);
    }
    EXPECT_EQ(Cell("scrubber.txt", "highlightblit", 1), std::to_string(blitId)) << Dump("scrubber.txt");
    FreshScreenshot("beam_blit_highlighted.png");

    // A beam break on a line after the blit, armed from the raster's menu; the machine runs on and
    // stops there, inside the frame.
    const uint32_t wantedLine = (interruptLine + colourLines[2]) / 2;
    const std::string prefix = "Break anywhere on line ";
    const auto menuItem = [&] {
        for (const auto& c : Lines("debugger_menu.txt", "menu"))
            if (c.size() == 4 && c[1].rfind(prefix, 0) == 0) return c;
        return std::vector<std::string>{};
    };
    const int breakY = kWindowY + static_cast<int>(y0 + (static_cast<float>(wantedLine) - top + 0.5f) * sy);
    for (int attempt = 0; attempt < 3 && menuItem().empty(); ++attempt) {
        SlowMove(clickX, breakY);
        SlowClick(clickX, breakY, 3);
        PollUntil([&] { return !menuItem().empty(); }, 5s);
    }
    ASSERT_FALSE(menuItem().empty()) << Dump("debugger_menu.txt");
    // The line of the cell under the pointer, a line or so from the one aimed at; after the blit's end
    // and before the last wait either way.
    const auto breakLine = static_cast<uint32_t>(std::stoul(menuItem()[1].substr(prefix.size())));
    ASSERT_GT(breakLine, interruptLine + 4);
    ASSERT_LT(breakLine, colourLines[2]);
    Screenshot("beam_break_menu.png");
    SlowClick(kWindowX + static_cast<int>(std::stof(menuItem()[2])),
              kWindowY + static_cast<int>(std::stof(menuItem()[3])));
    ASSERT_TRUE(PollUntil([&] { return Cell("chipset.txt", "overlaybeambreak", 1) == std::to_string(breakLine); }, 10s))
        << Dump("chipset.txt");
    for (int attempt = 0; attempt < 3 && Line("scrubber.txt", "partial").empty(); ++attempt) {
        Input("key F5");
        PollUntil([&] { return !Line("scrubber.txt", "partial").empty(); }, 10s);
    }
    ASSERT_FALSE(Line("scrubber.txt", "partial").empty()) << Dump("scrubber.txt");
    ASSERT_EQ(Cell("scrubber.txt", "machine", 1), "paused");
    // The line the label gives is the one the core's beam stands on, and the one the break asked for.
    EXPECT_TRUE(PollUntil([&] { return !Line("scrubber.txt", "beam").empty(); }, 10s)) << Dump("scrubber.txt");
    EXPECT_EQ(Cell("scrubber.txt", "partial", 1), Cell("scrubber.txt", "beam", 1)) << Dump("scrubber.txt");
    EXPECT_EQ(Cell("scrubber.txt", "partial", 1), std::to_string(breakLine)) << Dump("scrubber.txt");
    const auto stopLRef = static_cast<uint32_t>(std::stoul(Cell("scrubber.txt", "partial", 2)));
    EXPECT_LE(PlayheadLRef(), stopLRef);
    // The timeline is the stopped frame's up to the stop, over the whole frame at zoom 1: the copper's
    // ticks stand on the source's waits above the stop's line, and none lies past the stop, where the
    // last wait's line is (that part has not run: void).
    const auto drawnTicks = [&] {
        std::vector<uint32_t> lrefs;
        for (const auto& c : Lines("scrubber.txt", "copper"))
            if (c.size() == 5) lrefs.push_back(static_cast<uint32_t>(std::stoul(c[2])));
        return lrefs;
    };
    const auto checkTicks = [&](const char* when) {
        ASSERT_EQ(Cell("scrubber.txt", "view", 1), "1.000") << when << Dump("scrubber.txt");
        const std::vector<uint32_t> ticks = drawnTicks();
        const auto onLine = [&](uint32_t line) {
            return std::any_of(ticks.begin(), ticks.end(), [&](uint32_t tick) { return tick / 228 == line; });
        };
        EXPECT_TRUE(onLine(colourLines[0]) && onLine(colourLines[1])) << when << Dump("scrubber.txt");
        EXPECT_FALSE(onLine(colourLines[2])) << when << Dump("scrubber.txt");
        for (uint32_t tick : ticks) EXPECT_LE(tick, stopLRef) << when << "a copper tick past the stop";
    };
    checkTicks("at the stop: ");

    // A drag of the playhead from the stop to the canvas's right end leaves it on the stop.
    const auto canvas = Line("scrubber.txt", "canvas");
    const auto stop = Line("scrubber.txt", "stop");
    ASSERT_EQ(canvas.size(), 5u);
    ASSERT_EQ(stop.size(), 3u) << Dump("scrubber.txt");
    const int dragY = kWindowY + static_cast<int>(std::stof(canvas[2]) + 6.0f);
    const int fromX = kWindowX + static_cast<int>(std::stof(stop[2])) - 30;
    const int toX = kWindowX + static_cast<int>(std::stof(canvas[1]) + std::stof(canvas[3])) - 4;
    SlowPress(fromX, dragY);
    // The press takes the playhead to the pointer, before the stop.
    EXPECT_TRUE(PollUntil([&] { return PlayheadLRef() < stopLRef; }, 10s)) << Dump("scrubber.txt");
    for (int i = 1; i <= 8; ++i) SlowMove(fromX + (toX - fromX) * i / 8, dragY);
    // Dragged on to the right end, it stands on the stop (never past it).
    PollUntil([&] { return PlayheadLRef() == stopLRef; }, 10s);
    FreshScreenshot("beam_partial_frame_drag.png");
    SlowRelease();
    EXPECT_EQ(PlayheadLRef(), stopLRef) << Dump("scrubber.txt");
    FreshScreenshot("beam_partial_frame.png");

    // The scrubber's window made wider by its corner grip: the stop keeps its share of the wider
    // canvas (the whole frame at zoom 1), the label stays.
    const DrawnWindow scrubberWindow = WindowDrawn(m_dir / "dump", "Frame Scrubber##debugger");
    ASSERT_GT(scrubberWindow.width, 0);
    const float oldWidth = std::stof(canvas[3]);
    const auto canvasWidth = [&] {
        const auto c = Line("scrubber.txt", "canvas");
        return c.size() == 5 ? std::stof(c[3]) : 0.0f;
    };
    const int gripX = kWindowX + scrubberWindow.x + scrubberWindow.width - 4,
              gripY = kWindowY + scrubberWindow.y + scrubberWindow.height - 4;
    for (int attempt = 0; attempt < 3 && canvasWidth() < oldWidth + 200.0f; ++attempt) {
        SlowPress(gripX, gripY);
        for (int i = 1; i <= 6; ++i) SlowMove(gripX + 60 * i, gripY + 10 * i);
        SlowRelease();
        PollUntil([&] { return canvasWidth() >= oldWidth + 200.0f; }, 5s);
    }
    ASSERT_GE(canvasWidth(), oldWidth + 200.0f) << Dump("scrubber.txt");
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto c = Line("scrubber.txt", "canvas"), s = Line("scrubber.txt", "stop");
            if (c.size() != 5 || s.size() != 3) return false;
            const float share = (std::stof(s[2]) - std::stof(c[1])) / std::stof(c[3]);
            return std::abs(share - static_cast<float>(stopLRef) / 71364.0f) < 0.005f;
        },
        10s))
        << Dump("scrubber.txt");
    EXPECT_EQ(Cell("scrubber.txt", "partial", 1), std::to_string(breakLine));
    checkTicks("wider: ");
    FreshScreenshot("beam_partial_frame_wider.png");

    // The program's window maximized, as a window manager does, and the Disassembly made shorter by
    // its corner grip: a click on the picture still moves every window, the selected row stands in
    // the shorter table, and the row hovered in the scrubber is scrolled into it.
    Input("search --name VISLanto windowmove %1 0 0");
    Input("search --name VISLanto windowsize %1 1600 1200");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == 1600; }, 60s))
        << Dump("windows.txt");
    const DrawnWindow disassembly = WindowDrawn(m_dir / "dump", "Disassembly##debugger");
    ASSERT_GT(disassembly.height, 200) << Dump("windows.txt");
    const auto disassemblyHeight = [&] { return WindowDrawn(m_dir / "dump", "Disassembly##debugger").height; };
    const int cornerX = disassembly.x + disassembly.width - 4, cornerY = disassembly.y + disassembly.height - 4;
    for (int attempt = 0; attempt < 3 && disassemblyHeight() > disassembly.height - 100; ++attempt) {
        SlowPress(cornerX, cornerY);
        for (int i = 1; i <= 6; ++i) SlowMove(cornerX, cornerY - 22 * i);
        SlowRelease();
        PollUntil([&] { return disassemblyHeight() <= disassembly.height - 100; }, 5s);
    }
    ASSERT_LE(disassemblyHeight(), disassembly.height - 100) << Dump("windows.txt");
    const auto maxPicture = Line("chipset.txt", "overlaypicture");
    const auto maxMap = Line("chipset.txt", "overlaymap");
    ASSERT_EQ(maxPicture.size(), 5u);
    ASSERT_EQ(maxMap.size(), 5u);
    const float my0 = std::stof(maxPicture[2]), mtop = std::stof(maxMap[2]),
                msy = (std::stof(maxPicture[4]) - my0) / std::stof(maxMap[4]);
    const uint32_t maxLine = clickLine + 2;
    const int maxX = static_cast<int>((std::stof(maxPicture[1]) + std::stof(maxPicture[3])) * 0.5f);
    const int maxY = static_cast<int>(my0 + (static_cast<float>(maxLine) - mtop + 0.5f) * msy);
    for (int attempt = 0; attempt < 3 && beamChosen() / 228 != maxLine; ++attempt) {
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Amiga Emulator", maxX, maxY, 0, 0));
        PollUntil([&] { return beamChosen() / 228 == maxLine; }, 5s);
    }
    ASSERT_EQ(beamChosen() / 228, maxLine) << Dump("chipset.txt");
    const auto maxLRef = static_cast<uint32_t>(beamChosen());
    EXPECT_TRUE(PollUntil([&] { return PlayheadLRef() == maxLRef; }, 10s)) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return SelectedTraceRowRunsAt(maxLRef); }, 10s)) << Dump("profile.txt");
    EXPECT_TRUE(PollUntil([&] { return TraceRowInView("selected"); }, 10s)) << Dump("profile.txt");
    FreshScreenshot("beam_maximized_picture_click.png");
    {
        const auto c = Line("scrubber.txt", "canvas");
        ASSERT_EQ(c.size(), 5u);
        const float hoverLine = static_cast<float>(maxLine + 4) + 0.5f;
        const int hx = static_cast<int>(std::stof(c[1]) + std::stof(c[3]) * hoverLine * 228.0f / 71364.0f);
        const int hy = static_cast<int>(std::stof(c[2]) + 6.0f);
        const auto hoveredLine = [&]() -> int64_t {
            const auto h = Line("profile.txt", "tracehover");
            return h.size() == 2 ? std::stoll(h[1]) / 228 : -1;
        };
        for (int attempt = 0; attempt < 3 && hoveredLine() < maxLine + 3; ++attempt) {
            Hover(hx, hy);
            PollUntil([&] { return hoveredLine() >= maxLine + 3; }, 5s);
        }
        EXPECT_GE(hoveredLine(), maxLine + 3) << Dump("profile.txt");
        EXPECT_LE(hoveredLine(), maxLine + 4) << Dump("profile.txt");
        EXPECT_TRUE(PollUntil([&] { return TraceRowInView("tracehoverrow"); }, 10s)) << Dump("profile.txt");
        FreshScreenshot("beam_maximized_scrubber_hover.png");
    }
}

}  // namespace

// The blit under the Frame Scrubber's mouse is the one the picture's blit overlay fills and labels, over
// a program whose copper starts a blit into its displayed plane 1 (chipwindows.s): before the hover
// the box is outlined only; with the mouse on the scrubber's bar the overlay names that blit as the
// one it fills and "blit dest" is written under the box; with the mouse gone it is outlined again.
TEST_F(BeamPositionWalkTest, TheBlitUnderTheScrubbersMouseIsTheOneThePictureFills)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "chipwindows.rom", roms / "kick34005.A500");
    SaveWindowLayout({
        {"Amiga Emulator", 10, 70, 760, 620},
        {"Frame Scrubber##debugger", 10, 700, 1200, 300},
    });
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() +
                           R"(","showFrameScrubber":true,"blitOverlay":{"enabled":true,"useProvenance":false})",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    ASSERT_TRUE(PollUntil(
        [&] { return !Line("scrubber.txt", "blit").empty() && !Line("chipset.txt", "overlayblit").empty(); }, 120s))
        << Dump("scrubber.txt") << Dump("chipset.txt");
    for (int attempt = 0; attempt < 3 && Cell("scrubber.txt", "machine", 1) != "paused"; ++attempt) {
        Input("key F5");
        PollUntil([&] { return Cell("scrubber.txt", "machine", 1) == "paused"; }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "machine", 1), "paused") << Dump("scrubber.txt");
    const auto bar = Line("scrubber.txt", "blit");
    const auto box = Line("chipset.txt", "overlayblit");
    ASSERT_EQ(bar.size(), 5u);
    ASSERT_EQ(box.size(), 7u);
    // The scrubber's bar and the picture's box are the same blit (its start L-Ref).
    ASSERT_EQ(bar[2], box[1]) << Dump("scrubber.txt") << Dump("chipset.txt");
    EXPECT_TRUE(Line("chipset.txt", "overlayshownblit").empty()) << Dump("chipset.txt");

    // Under the box, where the label goes: green text pixels (the overlay's colour for a blit into a
    // displayed plane) only while the blit is filled.
    const float left = std::stof(box[3]), bottom = std::stof(box[6]);
    const std::string label = "60x14+" + std::to_string(kWindowX + static_cast<int>(left)) + "+" +
                              std::to_string(kWindowY + static_cast<int>(bottom) + 2);
    const auto green = [](const PixelColour& c) { return c.g > 0.75 && c.r < 0.6 && c.b < 0.7; };
    const fs::path before = Screenshots() / "beam_overlay_blit_before.png";
    FreshScreenshot(before.filename().string());
    const int greenBefore = PixelsWhere(before, label, green);

    const int bx = kWindowX + static_cast<int>(std::stof(bar[3])), by = kWindowY + static_cast<int>(std::stof(bar[4]));
    for (int attempt = 0; attempt < 3 && Cell("chipset.txt", "overlayshownblit", 1) != bar[2]; ++attempt) {
        Hover(bx, by);
        PollUntil([&] { return Cell("chipset.txt", "overlayshownblit", 1) == bar[2]; }, 5s);
    }
    ASSERT_EQ(Cell("chipset.txt", "overlayshownblit", 1), bar[2]) << Dump("chipset.txt");
    // The detail of the blit under the mouse stands in a tooltip of a fixed 825 pixels.
    EXPECT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "blittip", 2) == "825"; }, 10s)) << Dump("scrubber.txt");
    // It marks where the destination lies as the pinned detail does: the green strip of a displayed
    // plane.
    EXPECT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "blittip", 3) == "1"; }, 10s)) << Dump("scrubber.txt");
    const fs::path hovered = Screenshots() / "beam_overlay_blit_hovered.png";
    PollUntil(
        [&] {
            return Screenshot(hovered.filename().string()) && PixelsWhere(hovered, label, green) > greenBefore + 10;
        },
        10s);
    EXPECT_GT(PixelsWhere(hovered, label, green), greenBefore + 10) << "no \"blit dest\" label under the box";

    // The mouse off the canvas: nothing is highlighted, the box is outlined only.
    Input("mousemove " + std::to_string(bx) + " " + std::to_string(kWindowY + 40));
    EXPECT_TRUE(PollUntil([&] { return Line("chipset.txt", "overlayshownblit").empty(); }, 10s)) << Dump("chipset.txt");
    FreshScreenshot("beam_overlay_blit_after.png");

    // Pinned, the blit's detail marks its destination as lying in a displayed plane (the green strip:
    // the copper's blit writes into plane 1 the program shows).
    for (int attempt = 0; attempt < 3 && Line("scrubber.txt", "pinned").empty(); ++attempt) {
        SlowClick(bx, by);
        PollUntil([&] { return !Line("scrubber.txt", "pinned").empty(); }, 5s);
    }
    ASSERT_EQ(Cell("scrubber.txt", "pinned", 1), bar[2]) << Dump("scrubber.txt");
    EXPECT_TRUE(PollUntil([&] { return Cell("scrubber.txt", "blitstrip", 1) == "1"; }, 10s)) << Dump("scrubber.txt");
    EXPECT_EQ(Cell("scrubber.txt", "blitdetail", 2), "Trigger: Copper") << Dump("scrubber.txt");
    FreshScreenshot("beam_overlay_blit_pinned.png");

    // The pinned detail is a frame of its own without a title bar: its window begins where the
    // scrubber says the detail does, and the close box stands inside it, in its top right corner.
    const DrawnWindow pin = WindowDrawn(m_dir / "dump", "##scrubberpin_blitdetail");
    ASSERT_GT(pin.width, 0) << Dump("windows.txt");
    const auto pinned = Line("scrubber.txt", "pinned");
    ASSERT_EQ(pinned.size(), 4u);
    EXPECT_EQ(std::stoi(pinned[3]), pin.y);
    const auto closeBox = Line("scrubber.txt", "pinclose");
    ASSERT_EQ(closeBox.size(), 3u) << Dump("scrubber.txt");
    EXPECT_GT(std::stof(closeBox[1]), pin.x + pin.width * 0.5f);
    EXPECT_LT(std::stof(closeBox[2]), pin.y + 40.0f);

    // The program's window maximized, as a window manager does: the pin stays where it was, and its
    // close box unpins it.
    Input("search --name VISLanto windowmove %1 0 0");
    Input("search --name VISLanto windowsize %1 1600 1200");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == 1600; }, 60s))
        << Dump("windows.txt");
    EXPECT_EQ(Cell("scrubber.txt", "pinned", 1), bar[2]) << Dump("scrubber.txt");
    FreshScreenshot("beam_blit_pinned_maximized.png");
    for (int attempt = 0; attempt < 3 && !Line("scrubber.txt", "pinned").empty(); ++attempt) {
        const auto c = Line("scrubber.txt", "pinclose");
        ASSERT_EQ(c.size(), 3u) << Dump("scrubber.txt");
        SlowClick(static_cast<int>(std::stof(c[1])), static_cast<int>(std::stof(c[2])));
        PollUntil([&] { return Line("scrubber.txt", "pinned").empty(); }, 5s);
    }
    EXPECT_TRUE(Line("scrubber.txt", "pinned").empty()) << Dump("scrubber.txt");
    FreshScreenshot("beam_blit_unpinned.png");

    // Made smaller than the layout, the scrubber still shows a hovered blit's detail 825 pixels wide.
    Input("search --name VISLanto windowsize %1 1300 1050");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == 1300; }, 60s))
        << Dump("windows.txt");
    const auto smallBar = [&] { return Line("scrubber.txt", "blit"); };
    ASSERT_TRUE(PollUntil([&] { return smallBar().size() == 5; }, 10s)) << Dump("scrubber.txt");
    const int sx = static_cast<int>(std::stof(smallBar()[3])), sy = static_cast<int>(std::stof(smallBar()[4]));
    const auto tipShown = [&] { return Cell("scrubber.txt", "blittip", 2) == "825"; };
    for (int attempt = 0; attempt < 3 && !tipShown(); ++attempt) {
        Hover(sx, sy);
        PollUntil(tipShown, 5s);
    }
    EXPECT_TRUE(tipShown()) << Dump("scrubber.txt");
    Screenshot("beam_blit_tooltip_smaller_window.png");
}
