// The Custom Registers window in the real program under its own Xvfb, used as a person would: AROS
// boots with an empty disk in the drive and shows its insert-disk screen; the window (open from the
// saved layout) lists the registers with the machine's values. Typing COLOR00 into the filter leaves
// its row; a click selects it; a value typed into the decoder and Set writes it, so the screen's
// background changes; Lock then holds it while the system keeps writing its own colour. The program
// writes what the window drew (VSL_FILE_LIST_DUMP), which tells the walk where to click and what the
// user sees; screenshots are kept. The Copper window, open beneath it, then shows the system's copper
// list live and, in Trace mode, as it ran: the first list's jump to the second and the second's rows.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;
using vsl::test::PixelColour;

class ChipsetWindowsTest : public vsl::test::WalkFixture {
protected:
    ChipsetWindowsTest() : WalkFixture("vsl_chipset_walk", {"profile", "dump"}) {}

    std::string Dump() const { return ReadText(m_dir / "dump" / "chipset.txt"); }
    // The cells of the dump's first line that starts with key.
    std::vector<std::string> Line(const std::string& key) const
    {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (!cells.empty() && cells[0] == key) return cells;
        }
        return {};
    }
    std::string Cell(const std::string& key, size_t index) const
    {
        const auto cells = Line(key);
        return cells.size() > index ? cells[index] : std::string();
    }
    bool Click(const std::string& key)
    {
        const auto cells = Line(key);
        if (cells.size() < 3) return false;
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[1])), kWindowY + static_cast<int>(std::stof(cells[2])));
        return true;
    }
    // A key pressed and let go, its press and release (and character) taken by the program's frames.
    static void SlowKey(const std::string& key) { PacedKeys("key " + key, 2); }
    // Whether a text field has the keyboard, as the program says.
    bool Typing() const { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }
    // The Memory Map's address field: `text` typed over what it holds, then Enter, until the map shows
    // `shown` (a busy machine can miss a key: the field is emptied and typed again); false when it never
    // does.
    bool TypeMapAddress(const std::string& text, const std::string& shown)
    {
        for (int attempt = 0; attempt < 5 && Cell("map", 1) != shown; ++attempt) {
            if (!Click("mapcontrol address")) return false;
            if (!PollUntil([&] { return Typing(); }, std::chrono::seconds(5))) continue;
            Input("key ctrl+a");
            SlowKey("BackSpace");
            for (const char c : text) SlowKey(std::string(1, c));
            SlowKey("Return");
            PollUntil([&] { return Cell("map", 1) == shown; }, std::chrono::seconds(5));
        }
        return Cell("map", 1) == shown;
    }
    // The machine's frames so far ("frames DRAWN MACHINE STATE"); 0 before the first is dumped or
    // while no machine runs.
    uint64_t Frames() const
    {
        const auto cells = Cells(ReadText(m_dir / "dump" / "frames.txt"));
        return cells.size() == 4 && cells[0] == "frames" && cells[2] != "-" ? std::stoull(cells[2]) : 0;
    }
};

TEST_F(ChipsetWindowsTest, ColourWrittenAndLockedInTheCustomRegistersWindowHoldsOnScreen)
{
    const fs::path disk = m_dir / "empty.adf";
    std::ofstream(disk, std::ios::binary) << std::string(901120, '\0');
    ASSERT_NO_FATAL_FAILURE(LaunchWithDump(
        R"(,"showDebugCustom":true,"showDebugCopper":true,"showDmaStats":true)",
        {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + disk.string(), "--run", "--mute"}));

    // The window lists the machine's registers once AROS has its display up (copper and bitplanes on).
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string dmacon = Cell("DMACONR", 1);
            return dmacon.size() == 5 && dmacon[0] == '$' &&
                   (std::stoul(dmacon.substr(1), nullptr, 16) & 0x0380) == 0x0380;
        },
        120s))
        << "no live DMACONR in the Custom Registers window:\n"
        << Dump();
    for (const char* name : {"BPLCON0", "DIWSTRT", "COLOR00"})
        EXPECT_EQ(Cell(name, 1).size(), 5u) << name << "\n" << Dump();
    const std::string systemColour = Cell("COLOR00", 1);
    Screenshot("chipset_registers_open.png");

    // COLOR00 typed into the filter: its row alone is left.
    const auto filterReady = [&] { return Line("row COLOR01").empty() && !Line("row COLOR00").empty(); };
    for (int attempt = 0; attempt < 3 && !filterReady(); ++attempt) {
        // The window's title bar first (a part the emulator window in front leaves free), so it is in
        // front and has the focus.
        ASSERT_GE(Line("window").size(), 5u) << Dump();
        ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Custom Registers##debugger"))
            << ReadText(m_dir / "dump" / "windows.txt");
        ASSERT_TRUE(Click("filter")) << Dump();
        if (!PollUntil([&] { return Typing(); }, 5s)) continue;
        for (const char c : std::string("color00")) SlowKey(std::string(1, c));
        PollUntil(filterReady, 5s);
    }
    ASSERT_TRUE(filterReady()) << Dump();

    // A click selects it; the decoder shows COLOR00.
    for (int attempt = 0; attempt < 3 && Cell("decoder", 1) != "COLOR00"; ++attempt) {
        ASSERT_TRUE(Click("row COLOR00"));
        PollUntil([&] { return Cell("decoder", 1) == "COLOR00"; }, 5s);
    }
    ASSERT_EQ(Cell("decoder", 1), "COLOR00") << Dump();

    // Magenta typed into the decoder's value and Set: the register takes it.
    for (int attempt = 0; attempt < 3 && Cell("decoder", 2) != "00000F0F"; ++attempt) {
        ASSERT_TRUE(Click("decval")) << Dump();
        if (!PollUntil([&] { return Typing(); }, 5s)) continue;
        for (const char c : std::string("0f0f")) SlowKey(std::string(1, c));
        PollUntil([&] { return Cell("decoder", 2) == "00000F0F"; }, 5s);
    }
    ASSERT_EQ(Cell("decoder", 2), "00000F0F") << Dump();
    ASSERT_TRUE(Click("set"));
    ASSERT_TRUE(PollUntil([&] { return Cell("decoder", 3) == "Written."; }, 10s)) << Dump();

    // Lock: the value is held while the system writes COLOR00 frame after frame.
    for (int attempt = 0; attempt < 3 && Cell("decoder", 3).rfind("Locked", 0) != 0; ++attempt) {
        ASSERT_TRUE(Click("lock"));
        PollUntil([&] { return Cell("decoder", 3).rfind("Locked", 0) == 0; }, 5s);
    }
    ASSERT_EQ(Cell("decoder", 3), "Locked $00DFF180.") << Dump();
    ASSERT_TRUE(PollUntil([&] { return Cell("COLOR00", 1) == "$0F0F"; }, 10s)) << Dump();
    // Two seconds of the machine's time (a hundred frames) later it still holds.
    const uint64_t lockedAt = Frames();
    ASSERT_GT(lockedAt, 0u) << ReadText(m_dir / "dump" / "frames.txt");
    ASSERT_TRUE(PollUntil([&] { return Frames() >= lockedAt + 100; }, 120s))
        << "the machine stopped at frame " << Frames();
    EXPECT_EQ(Cell("COLOR00", 1), "$0F0F") << "the lock did not hold; the system's colour was " << systemColour;
    Screenshot("chipset_colour_locked.png");
    // It is a memory lock of the program's store, saved in the profile as the Trainer and PR see it: a
    // set lock of two bytes at $DFF180 with its "L001" id.
    {
        const nlohmann::json saved =
            nlohmann::json::parse(ReadText(m_dir / "profile" / "memory_locks.json"), nullptr, false);
        const nlohmann::json entries = saved.is_object() ? saved.value("entries", nlohmann::json()) : saved;
        ASSERT_TRUE(entries.is_array()) << saved.dump();
        ASSERT_EQ(entries.size(), 1u) << saved.dump();
        EXPECT_EQ(entries[0].value("id", ""), "L001") << saved.dump();
        EXPECT_EQ(entries[0].value("mode", ""), "set") << saved.dump();
        EXPECT_NE(saved.dump().find("COLOR00 = $0F0F"), std::string::npos) << saved.dump();
    }

    // The Custom Registers window closed by its close box: the Copper window beneath lists the
    // system's first copper list live.
    for (int attempt = 0; attempt < 3 && !Line("window").empty(); ++attempt) {
        ASSERT_TRUE(Click("closebox")) << Dump();
        PollUntil([&] { return Line("window").empty(); }, 5s);
    }
    ASSERT_TRUE(Line("window").empty()) << Dump();
    ASSERT_TRUE(PollUntil([&] { return Cell("row", 1) == "1" && Cell("mode", 1) == "Live"; }, 10s)) << Dump();
    Screenshot("chipset_copper_live.png");

    // Trace: what the copper ran in the last frame; the first list jumps to the second, whose rows
    // follow under COP2.
    const auto traced = [&] {
        std::istringstream lines(Dump());
        bool jumped = false, second = false;
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() < 8 || cells[0] != "trace") continue;
            if (cells.size() >= 10 && cells[7].rfind("COPJMP2", 0) == 0 && cells[8] == "jumps to") jumped = true;
            if (jumped && cells[2] == "COP2") second = true;
        }
        return jumped && second;
    };
    for (int attempt = 0; attempt < 3 && Cell("mode", 1) != "Trace"; ++attempt) {
        ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Copper##debugger")) << ReadText(m_dir / "dump" / "windows.txt");
        ASSERT_TRUE(Click("tracebutton")) << Dump();
        PollUntil([&] { return Cell("mode", 1) == "Trace"; }, 5s);
    }
    ASSERT_EQ(Cell("mode", 1), "Trace") << Dump();
    ASSERT_TRUE(PollUntil(traced, 10s)) << Dump();
    Screenshot("chipset_copper_trace.png");

    // The DMA Stats window, open from the saved layout, counts the frame's bus slots: AROS's display
    // fetches bitplanes and its copper list runs; the channels and the idle rest add up to the frame.
    // Each dump is read whole: the window shows another frame's counts from one dump to the next.
    const auto dmaChannel = [&](const std::string& dump, const std::string& name) -> int64_t {
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 3 && cells[0] == "channel" && cells[1] == name) return std::stoll(cells[2]);
        }
        return -1;
    };
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string dump = Dump();
            return dmaChannel(dump, "Bitplane") > 0 && dmaChannel(dump, "Copper") > 0;
        },
        20s))
        << Dump();
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "DMA Stats##dma_stats")) << ReadText(m_dir / "dump" / "windows.txt");
    NudgePointer();  // frames drawn with it in front
    Screenshot("chipset_dma_stats.png");
    const std::string dump = Dump();
    std::vector<std::string> total;
    {
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);)
            if (const auto cells = Cells(line); !cells.empty() && cells[0] == "total") total = cells;
    }
    ASSERT_EQ(total.size(), 4u) << dump;
    // The Amiga 500 has no FMODE: its bitplanes come 16 bits a slot.
    EXPECT_NE(dump.find("fetch\t16\n"), std::string::npos) << dump;
    int64_t sum = 0;
    for (const char* name : {"Copper", "Blitter", "CPU", "Bitplane", "Sprite", "Disk", "Audio", "Other", "Idle"}) {
        ASSERT_GE(dmaChannel(dump, name), 0) << name << "\n" << dump;
        sum += dmaChannel(dump, name);
    }
    // A whole PAL frame, or the lines a stop left of it.
    EXPECT_EQ(std::stoll(total[2]) % 228, 0) << dump;
    EXPECT_EQ(sum, std::stoll(total[2])) << dump;
    EXPECT_EQ(std::stoll(total[1]), sum - dmaChannel(dump, "Idle")) << dump;
}

// The Display, Sprites and Memory Map windows over AROS keep what the user left: the Display
// window's sections open as the saved workspace had them (Playfields folded), the Sprites window's
// Scanlines panel and the Memory Map's two panels come at the sizes the settings keep, and, dragged,
// go back into the settings when the program ends. The Display window's Performance box puts the
// speed panel over the emulator's picture. The Memory Map moves as its controls say: an address
// typed, a picture dragged by ten pixels moves ten rows, a region button jumps to the region, the
// scale buttons and Ctrl+wheel change the scale, and the magnifier names the byte under the mouse.
TEST_F(ChipsetWindowsTest, PictureWindowsKeepTheirSectionsAndPanelSizesAndTheMemoryMapMoves)
{
    const fs::path disk = m_dir / "empty.adf";
    std::ofstream(disk, std::ios::binary) << std::string(901120, '\0');
    {
        std::ofstream layout(m_dir / "profile" / "window_layout.ini");
        for (const char* place : {"[Window][###Amiga Emulator]\nPos=20,60\nSize=640,520\n",
                                  "[Window][###Sprites##debugger]\nPos=670,60\nSize=340,560\n",
                                  "[Window][###Display##debugger]\nPos=1020,60\nSize=460,1000\n",
                                  "[Window][###Memory Map]\nPos=20,630\nSize=990,440\n",
                                  "[Window][###Blitter]\nPos=20,1075\nSize=600,120\n"})
            layout << place << "Collapsed=0\n\n";
        // The workspace in force folded the Display window's Playfields section.
        std::ofstream(m_dir / "profile" / "workspaces.json")
            << R"([{"name":"Walk","imguiLayout":"","windowStates":{"Amiga Emulator":true,"Display":true,)"
               R"("Sprites":true,"Memory Map":true,"Blitter":true},"sectionStates":{"Display/Playfields":false}}])";
    }
    ASSERT_NO_FATAL_FAILURE(LaunchWithDump(
        R"(,"showDebugDisplay":true,"showDebugSprites":true,"showMemoryMap":true,"showBlitter":true,)"
        R"("activeWorkspace":"Walk",)"
        R"("spritesScanlinesPanelW":100,"memMapLeftColumnW":300,"memMapPreviewH":150)",
        {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + disk.string(), "--run", "--mute"}));
    // The cells of the first line whose first two cells are these.
    const auto line2 = [&](const std::string& key, const std::string& name) {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 2 && cells[0] == key && cells[1] == name) return cells;
        }
        return std::vector<std::string>{};
    };
    // The last cell of a section's or a switch's line (open or ticked "1", folded or clear "0"), ""
    // while the line is not written.
    const auto stateOf = [&](const std::string& key, const std::string& name) {
        const auto cells = line2(key, name);
        return cells.size() == 5 ? cells[4] : std::string();
    };
    const auto clickAt = [&](const std::vector<std::string>& cells, size_t x) {
        ASSERT_GT(cells.size(), x + 1) << Dump();
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[x])),
                  kWindowY + static_cast<int>(std::stof(cells[x + 1])));
    };
    // A press at a place, a hand's slow move by (dx, dy) and the release.
    const auto drag = [&](const std::vector<std::string>& cells, size_t x, int dx, int dy) {
        ASSERT_GT(cells.size(), x + 1) << Dump();
        const int fromX = kWindowX + static_cast<int>(std::stof(cells[x]));
        const int fromY = kWindowY + static_cast<int>(std::stof(cells[x + 1]));
        SlowDrag(fromX, fromY, fromX + dx, fromY + dy);
    };

    // The sections and sizes as kept.
    ASSERT_TRUE(PollUntil(
        [&] {
            return line2("section", "Playfields").size() == 5 && line2("section", "Sprites").size() == 5 &&
                   !Line("mappanels").empty() && !Line("spritespanels").empty();
        },
        120s))
        << Dump();
    EXPECT_EQ(line2("section", "Playfields")[4], "0") << Dump();
    EXPECT_EQ(stateOf("section", "Sprites"), "1") << Dump();
    EXPECT_TRUE(line2("overlaycheck", "Playfield 1##pf1").empty()) << "a folded section draws its switches";
    EXPECT_EQ(Cell("spritespanels", 1), "100") << Dump();
    EXPECT_EQ(Cell("mappanels", 1), "300") << Dump();
    EXPECT_EQ(Cell("mappanels", 2), "150") << Dump();
    Screenshot("picture_windows_restored.png");

    // Performance: the speed panel over the picture.
    const auto emulatorDump = [&] { return ReadText(m_dir / "dump" / "emulator.txt"); };
    EXPECT_EQ(emulatorDump().find("perfrow\t"), std::string::npos) << emulatorDump();
    for (int attempt = 0; attempt < 3 && stateOf("overlaycheck", "Performance##perf") != "1"; ++attempt) {
        ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Display##debugger")) << ReadText(m_dir / "dump" / "windows.txt");
        ASSERT_NO_FATAL_FAILURE(clickAt(line2("overlaycheck", "Performance##perf"), 2));
        PollUntil([&] { return stateOf("overlaycheck", "Performance##perf") == "1"; }, 5s);
    }
    EXPECT_TRUE(PollUntil([&] { return emulatorDump().find("perfrow\t") != std::string::npos; }, 10s))
        << emulatorDump();
    // The magnifier alone (the geometry outline off) names the place under the mouse on AROS's hires
    // screen in hires pixels too.
    const auto setCheck = [&](const std::string& id, const std::string& wanted) {
        for (int attempt = 0; attempt < 3 && stateOf("overlaycheck", id) != wanted; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickAt(line2("overlaycheck", id), 2));
            PollUntil([&] { return stateOf("overlaycheck", id) == wanted; }, 5s);
        }
        ASSERT_EQ(stateOf("overlaycheck", id), wanted) << id << "\n" << Dump();
    };
    ASSERT_NO_FATAL_FAILURE(setCheck("Geometry##geo", "0"));
    ASSERT_NO_FATAL_FAILURE(setCheck("Magnifier##mag", "1"));
    const auto onScreen = Line("overlaypicture");
    ASSERT_EQ(onScreen.size(), 5u) << Dump();
    const int hoverX = kWindowX + static_cast<int>((std::stof(onScreen[1]) + std::stof(onScreen[3])) / 2.0f);
    const int hoverY = kWindowY + static_cast<int>((std::stof(onScreen[2]) + std::stof(onScreen[4])) / 2.0f);
    const auto hiresLine = [&] { return Dump().find("overlaybeamline\thires H:") != std::string::npos; };
    for (int attempt = 0; attempt < 3 && !hiresLine(); ++attempt) {
        Input("mousemove " + std::to_string(hoverX + attempt) + " " + std::to_string(hoverY));
        PollUntil(hiresLine, 5s);
    }
    EXPECT_TRUE(hiresLine()) << Dump();
    EXPECT_NE(Dump().find("overlaybeamline\tDenise H:"), std::string::npos) << Dump();
    Screenshot("picture_windows_magnifier_hires.png");
    ASSERT_NO_FATAL_FAILURE(setCheck("Magnifier##mag", "0"));
    // The Sprites section folded by a click on its header; its switches go.
    for (int attempt = 0; attempt < 3 && stateOf("section", "Sprites") != "0"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(line2("section", "Sprites"), 2));
        PollUntil([&] { return stateOf("section", "Sprites") == "0"; }, 5s);
    }
    EXPECT_EQ(stateOf("section", "Sprites"), "0") << Dump();
    EXPECT_TRUE(line2("overlaycheck", "SPR0##spr0").empty()) << Dump();
    Screenshot("picture_windows_display_sections.png");
    // With the Bitplanes and blocks sections folded too, the Blitter section's capture switch is in
    // view: ticked, the core captures each blit's words and the Blitter Operations window shows data.
    for (const char* title : {"Bitplanes", "Copper & Bitplane Blocks"}) {
        for (int attempt = 0; attempt < 3 && stateOf("section", title) != "0"; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickAt(line2("section", title), 2));
            PollUntil([&] { return stateOf("section", title) == "0"; }, 5s);
        }
    }
    ASSERT_TRUE(PollUntil([&] { return Cell("summary", 1).find("Data off") != std::string::npos; }, 5s)) << Dump();
    for (int attempt = 0; attempt < 3 && stateOf("overlaycheck", "Capture destination data##blitcap") != "1";
         ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(line2("overlaycheck", "Capture destination data##blitcap"), 2));
        PollUntil([&] { return stateOf("overlaycheck", "Capture destination data##blitcap") == "1"; }, 5s);
    }
    EXPECT_TRUE(PollUntil([&] { return Cell("summary", 1).find("Data off") == std::string::npos; }, 5s)) << Dump();
    Screenshot("picture_windows_display_blitter.png");

    // The bar beside the Scanlines panel dragged 30 pixels left widens the panel by 30.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Sprites##debugger")) << ReadText(m_dir / "dump" / "windows.txt");
    ASSERT_NO_FATAL_FAILURE(drag(Line("spritespanels"), 3, -30, 0));
    ASSERT_TRUE(PollUntil([&] { return Cell("spritespanels", 1) == "130"; }, 5s)) << Dump();
    Screenshot("picture_windows_sprites_panel.png");

    // The Memory Map: an address typed and Enter.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Memory Map")) << ReadText(m_dir / "dump" / "windows.txt");
    // The address field: 1000 typed over what it holds, then Enter.
    const auto typeAddress = [&] { ASSERT_TRUE(TypeMapAddress("1000", "001000")) << Dump(); };
    ASSERT_NO_FATAL_FAILURE(typeAddress());
    ASSERT_EQ(Cell("map", 1), "001000") << Dump();
    ASSERT_EQ(Cell("map", 2), "320") << Dump();
    // Dragged up by ten pixels at 1x: ten rows of 40 bytes further on.
    ASSERT_NO_FATAL_FAILURE(drag(Line("picture"), 1, 0, -10));
    ASSERT_TRUE(PollUntil([&] { return Cell("map", 1) == "001190"; }, 5s)) << Dump();
    // A bitplane pointer's row (once AROS has its screen up) moves the picture to the plane at its
    // width. AROS swaps its screen's buffers, so the rows change places from frame to frame: the row
    // taken is any pointer the frames listed.
    std::map<std::string, std::string> pointers;  // address -> width, of every frame seen
    const auto seePointers = [&] {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 4 && cells[0] == "guess") pointers[cells[2]] = cells[3];
        }
        return !pointers.empty();
    };
    ASSERT_TRUE(PollUntil(seePointers, 60s)) << Dump();
    for (int attempt = 0; attempt < 3 && pointers.count(Cell("map", 1)) == 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(Line("guess"), 4));
        PollUntil([&] { return seePointers() && pointers.count(Cell("map", 1)) == 1; }, 5s);
    }
    ASSERT_EQ(pointers.count(Cell("map", 1)), 1u) << Dump();
    EXPECT_EQ(Cell("map", 2), pointers[Cell("map", 1)]) << Dump();
    ASSERT_NO_FATAL_FAILURE(typeAddress());
    // The column splitter dragged 40 pixels right widens the left column by 40.
    ASSERT_NO_FATAL_FAILURE(drag(Line("mapcontrol splitter"), 1, 40, 0));
    ASSERT_TRUE(PollUntil([&] { return Cell("mappanels", 1) == "340"; }, 5s)) << Dump();
    // A region's button moves the picture to the start of one of the strip's region bands.
    const auto regionStarts = [&] {
        std::set<std::string> starts;
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 4 && cells[0] == "band" && cells[1] == "region") starts.insert(cells[2]);
        }
        return starts;
    };
    std::string regionButton;
    for (int i = 0; !Line("mapcontrol region " + std::to_string(i)).empty(); ++i)
        regionButton = "region " + std::to_string(i);
    ASSERT_FALSE(regionButton.empty()) << Dump();
    for (int attempt = 0; attempt < 3 && regionStarts().count(Cell("map", 1)) == 0; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(Line("mapcontrol " + regionButton), 1));
        PollUntil([&] { return regionStarts().count(Cell("map", 1)) == 1; }, 5s);
    }
    EXPECT_EQ(regionStarts().count(Cell("map", 1)), 1u) << Dump();
    // Back to $1000; scale up: 2x halves the picture's pixels.
    ASSERT_NO_FATAL_FAILURE(typeAddress());
    const auto pictureWidth = [&] { return std::stoi(Cell("map", 3).substr(0, Cell("map", 3).find('x'))); };
    ASSERT_TRUE(PollUntil([&] { return !Cell("map", 3).empty() && pictureWidth() > 100; }, 5s)) << Dump();
    const int fullWidth = pictureWidth();
    for (int attempt = 0; attempt < 3 && Cell("mapscale", 1) != "1"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(Line("mapcontrol scaleup"), 1));
        PollUntil([&] { return Cell("mapscale", 1) == "1"; }, 5s);
    }
    EXPECT_EQ(Cell("mapscale", 2), "2x") << Dump();
    EXPECT_TRUE(PollUntil([&] { return std::abs(pictureWidth() - fullWidth / 2) <= 1; }, 5s)) << Dump();
    // Ctrl+wheel down over the picture, twice: 1/2x.
    const auto picture = Line("picture");
    ASSERT_GE(picture.size(), 3u) << Dump();
    SlowMove(kWindowX + static_cast<int>(std::stof(picture[1])) + 40,
             kWindowY + static_cast<int>(std::stof(picture[2])) + 40);
    for (const char* wanted : {"0", "-1"}) {
        for (int attempt = 0; attempt < 3 && Cell("mapscale", 1) != wanted; ++attempt) {
            // Ctrl is let go once the wheel's notch has zoomed: the wheel is not queued behind the
            // keys, and a frame that took the release with it would see a plain wheel.
            PacedKeys("keydown ctrl", 1);
            Input("click 5");
            PollUntil([&] { return Cell("mapscale", 1) == wanted; }, 5s);
            PacedKeys("keyup ctrl", 1);
        }
        ASSERT_EQ(Cell("mapscale", 1), wanted) << Dump();
    }
    EXPECT_EQ(Cell("mapscale", 2), "1/2x") << Dump();
    // The magnifier on; five screen pixels in and down at 1/2x are ten bits: ten rows and a byte on.
    for (int attempt = 0; attempt < 3 && Cell("mapmagnifier", 1) != "1"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(Line("mapcontrol magnifier"), 1));
        PollUntil([&] { return Cell("mapmagnifier", 1) == "1"; }, 5s);
    }
    Input("mousemove " + std::to_string(kWindowX + static_cast<int>(std::stof(picture[1])) + 5) + " " +
          std::to_string(kWindowY + static_cast<int>(std::stof(picture[2])) + 5));
    char byte[8];
    std::snprintf(byte, sizeof byte, "%06X", 0x1000 + 10 * std::stoi(Cell("map", 2)) / 8 + 1);
    EXPECT_TRUE(PollUntil([&] { return Cell("hover", 1) == byte; }, 5s))
        << Cell("hover", 1) << " at " << Cell("map", 1) << " width " << Cell("map", 2);
    NudgePointer();  // frames drawn with the loupe there
    Screenshot("picture_windows_memory_map_loupe.png");

    // The program ended as a desktop ends it: the dragged sizes are in the settings.
    const std::string scanlines = Cell("spritespanels", 1), left = Cell("mappanels", 1), preview = Cell("mappanels", 2);
    ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
    ASSERT_TRUE(m_program.WaitForExitFor(30000));
    const std::string saved = ReadText(m_dir / "profile" / "user_prefs.json");
    const auto setting = [&](const std::string& key) {
        std::smatch match;
        const std::regex number("\"" + key + "\"\\s*:\\s*([-0-9.eE]+)");
        return std::regex_search(saved, match, number) ? std::stod(match[1].str()) : -1.0;
    };
    EXPECT_DOUBLE_EQ(setting("spritesScanlinesPanelW"), std::stod(scanlines)) << saved;
    EXPECT_DOUBLE_EQ(setting("memMapLeftColumnW"), std::stod(left)) << saved;
    EXPECT_DOUBLE_EQ(setting("memMapPreviewH"), std::stod(preview)) << saved;
    EXPECT_DOUBLE_EQ(setting("spritesScanlinesPanelW"), 130.0) << saved;
    EXPECT_DOUBLE_EQ(setting("memMapLeftColumnW"), 340.0) << saved;
}

// The Memory Map on an A4040 takes the 68040's whole 32 bits: its strip has a band for the A4000's
// motherboard fast RAM at $07800000-$07FFFFFF, the region's button and a click on its band move the
// picture there, an address typed there is taken whole (eight digits), the magnifier names the bytes
// under the mouse there, and a drag moves on through them. Resized smaller, the window keeps the place.
TEST_F(ChipsetWindowsTest, TheMemoryMapOfAnA4040ReachesItsFastRamAbove16MiB)
{
    const fs::path disk = m_dir / "empty.adf";
    std::ofstream(disk, std::ios::binary) << std::string(901120, '\0');
    {
        std::ofstream layout(m_dir / "profile" / "window_layout.ini");
        for (const char* place : {"[Window][###Amiga Emulator]\nPos=1020,60\nSize=460,400\n",
                                  "[Window][###Memory Map]\nPos=20,60\nSize=990,700\n"})
            layout << place << "Collapsed=0\n\n";
    }
    ASSERT_NO_FATAL_FAILURE(LaunchWithDump(R"(,"showMemoryMap":true,"memMapLeftColumnW":300,"memMapPreviewH":360)",
                                           {Program().string(), "--profile", (m_dir / "profile").string(), "--model",
                                            "A4040", "-ADF=" + disk.string(), "--run", "--mute"}));
    const auto clickAt = [&](const std::vector<std::string>& cells, size_t x, int dx = 0, int dy = 0) {
        ASSERT_GT(cells.size(), x + 1) << Dump();
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[x])) + dx,
                  kWindowY + static_cast<int>(std::stof(cells[x + 1])) + dy);
    };
    // The strip's band of the fast RAM: "band region 07800000 08000000 TOP BOTTOM".
    const auto fastBand = [&] {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 6 && cells[0] == "band" && cells[1] == "region" && cells[2] == "07800000") return cells;
        }
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(PollUntil([&] { return !fastBand().empty(); }, 120s)) << Dump();
    EXPECT_EQ(fastBand()[3], "08000000") << Dump();
    // Chip RAM is still there, written with eight digits as every address of this machine.
    EXPECT_NE(Dump().find("band\tregion\t00000000\t"), std::string::npos) << Dump();
    const auto inFast = [&](const std::string& address) {
        return address.size() == 8 && address >= "07800000" && address < "08000000";
    };

    // The region's button (the highest region there is) moves the picture to its start.
    int last = -1;
    for (int i = 0; !Line("mapcontrol region " + std::to_string(i)).empty(); ++i) last = i;
    ASSERT_GE(last, 0) << Dump();
    for (int i = last; i >= 0 && Cell("map", 1) != "07800000"; --i) {
        ASSERT_NO_FATAL_FAILURE(clickAt(Line("mapcontrol region " + std::to_string(i)), 1));
        PollUntil([&] { return Cell("map", 1) == "07800000"; }, 5s);
    }
    ASSERT_EQ(Cell("map", 1), "07800000") << Dump();
    Screenshot("memory_map_a4040_fast_ram.png");

    // An address typed in the fast RAM is taken whole.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Memory Map")) << ReadText(m_dir / "dump" / "windows.txt");
    ASSERT_TRUE(TypeMapAddress("07A01000", "07A01000")) << Dump();
    // The magnifier names the byte under the mouse: ten rows down and a byte in at 1x.
    for (int attempt = 0; attempt < 3 && Cell("mapmagnifier", 1) != "1"; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(clickAt(Line("mapcontrol magnifier"), 1));
        PollUntil([&] { return Cell("mapmagnifier", 1) == "1"; }, 5s);
    }
    const auto picture = Line("picture");
    ASSERT_GE(picture.size(), 3u) << Dump();
    Input("mousemove " + std::to_string(kWindowX + static_cast<int>(std::stof(picture[1])) + 9) + " " +
          std::to_string(kWindowY + static_cast<int>(std::stof(picture[2])) + 10));
    char byte[16];
    std::snprintf(byte, sizeof byte, "%08X", 0x07A01000 + 10 * std::stoi(Cell("map", 2)) / 8 + 1);
    EXPECT_TRUE(PollUntil([&] { return Cell("hover", 1) == byte; }, 5s))
        << Cell("hover", 1) << " at " << Cell("map", 1) << " width " << Cell("map", 2);
    NudgePointer();
    Screenshot("memory_map_a4040_loupe.png");

    // Dragged up by ten pixels at 1x: ten rows further on, still in the fast RAM.
    const int fromX = kWindowX + static_cast<int>(std::stof(picture[1])) + 60;
    const int fromY = kWindowY + static_cast<int>(std::stof(picture[2])) + 60;
    SlowDrag(fromX, fromY, fromX, fromY - 10);
    char moved[16];
    std::snprintf(moved, sizeof moved, "%08X", 0x07A01000 + 10 * std::stoi(Cell("map", 2)) / 8);
    EXPECT_TRUE(PollUntil([&] { return Cell("map", 1) == moved; }, 5s)) << Dump();

    // A click on the fast RAM's band moves the picture into the fast RAM at that height.
    ASSERT_NO_FATAL_FAILURE(clickAt(Line("mapcontrol address"), 1));  // away from the picture
    for (int attempt = 0; attempt < 3 && Cell("map", 1) != "07800000"; ++attempt) {
        const auto band = fastBand();
        const auto strip = Line("strip");
        ASSERT_GE(strip.size(), 3u) << Dump();
        const float top = std::stof(band[4]);
        SlowClick(kWindowX + static_cast<int>(std::stof(strip[1])) + 20,
                  kWindowY + static_cast<int>(std::stof(strip[2]) + top) + 1);
        PollUntil([&] { return inFast(Cell("map", 1)) && Cell("map", 1) < "07A00000"; }, 5s);
        if (inFast(Cell("map", 1)) && Cell("map", 1) < "07A00000") break;
    }
    EXPECT_TRUE(inFast(Cell("map", 1)) && Cell("map", 1) < "07A00000") << Dump();
    const std::string place = Cell("map", 1);

    // The window made smaller by its corner keeps the address and the band.
    const auto drawn = WindowDrawn(m_dir / "dump", "Memory Map");
    ASSERT_GT(drawn.width, 0);
    const int cornerX = kWindowX + drawn.x + drawn.width - 3, cornerY = kWindowY + drawn.y + drawn.height - 3;
    for (int attempt = 0; attempt < 3 && WindowDrawn(m_dir / "dump", "Memory Map").width > drawn.width - 200;
         ++attempt) {
        SlowDrag(cornerX, cornerY, cornerX - 300, cornerY - 250, 6);
        PollUntil([&] { return WindowDrawn(m_dir / "dump", "Memory Map").width <= drawn.width - 200; }, 5s);
    }
    ASSERT_LE(WindowDrawn(m_dir / "dump", "Memory Map").width, drawn.width - 200);
    EXPECT_TRUE(PollUntil([&] { return !fastBand().empty(); }, 5s)) << Dump();
    EXPECT_EQ(Cell("map", 1), place) << Dump();
    NudgePointer();
    Screenshot("memory_map_a4040_resized.png");
}

// The Display window's bitplane-pointer block on the A1200 has a row for each of Lisa's eight plane
// pointers: a click ticks BPL8PT, and the block goes into the settings the program keeps at its end.
// On an A500 the same rows stop at BPL6PT, the pointers its chips have.
TEST_F(ChipsetWindowsTest, TheDisplayWindowOffersARowForEachPlanePointerTheChipsHave)
{
    const fs::path disk = m_dir / "empty.adf";
    std::ofstream(disk, std::ios::binary) << std::string(901120, '\0');
    const struct {
        const char* model;
        int rows;
    } machines[] = {{"A1200", 8}, {"A500", 6}};
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.model);
        {
            std::ofstream(m_dir / "profile" / "window_layout.ini")
                << "[Window][###Amiga Emulator]\nPos=20,60\nSize=640,520\nCollapsed=0\n\n"
                << "[Window][###Display##debugger]\nPos=700,60\nSize=460,1000\nCollapsed=0\n\n";
            // The sections above the blocks folded, so that the block's rows are in view.
            std::ofstream(m_dir / "profile" / "workspaces.json")
                << R"([{"name":"Walk","imguiLayout":"","windowStates":{"Amiga Emulator":true,"Display":true},)"
                   R"("sectionStates":{"Display/Bitplanes":false,"Display/Sprites":false,"Display/Playfields":false,)"
                   R"("Display/Overlays":false}}])";
        }
        std::filesystem::remove_all(m_dir / "dump");
        std::filesystem::create_directories(m_dir / "dump");
        ASSERT_NO_FATAL_FAILURE(
            LaunchWithDump(R"(,"showDebugDisplay":true,"activeWorkspace":"Walk","onboardingDone":true)",
                           {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + disk.string(),
                            "--model", machine.model, "--run", "--mute"}));
        const auto row = [&](int plane) {
            const std::string id = "BPL" + std::to_string(plane + 1) + "PT##bpp" + std::to_string(plane);
            std::istringstream lines(Dump());
            for (std::string line; std::getline(lines, line);) {
                const auto cells = Cells(line);
                if (cells.size() == 5 && cells[0] == "overlaycheck" && cells[1] == id) return cells;
            }
            return std::vector<std::string>{};
        };
        ASSERT_TRUE(PollUntil([&] { return !row(machine.rows - 1).empty(); }, 120s)) << Dump();
        for (int plane = 0; plane < 8; ++plane)
            EXPECT_EQ(row(plane).empty(), plane >= machine.rows) << "BPL" << plane + 1 << "PT\n" << Dump();
        // The last row ticked with a click.
        const int last = machine.rows - 1;
        for (int attempt = 0; attempt < 3 && row(last)[4] != "1"; ++attempt) {
            const auto cells = row(last);
            SlowClick(kWindowX + static_cast<int>(std::stof(cells[2])),
                      kWindowY + static_cast<int>(std::stof(cells[3])));
            PollUntil([&] { return row(last)[4] == "1"; }, 5s);
        }
        EXPECT_EQ(row(last)[4], "1") << Dump();
        Screenshot(std::string("display_pointer_block_") + machine.model + ".png");
        ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
        ASSERT_TRUE(m_program.WaitForExitFor(30000));
        m_program.Reap();
        const std::string saved = ReadText(m_dir / "profile" / "user_prefs.json");
        std::smatch mask;
        ASSERT_TRUE(std::regex_search(saved, mask, std::regex(R"("bplptrMask"\s*:\s*([0-9]+))"))) << saved;
        EXPECT_EQ(std::stoi(mask[1].str()), 1 << last) << saved;
    }
}

// The picture windows on a program of our own booted as the machine's Kickstart (it sits in the ROM
// folder under the name the A500 looks for): a four-plane picture, sprites 0 and 3 and a tone on
// channel 2. Each window, opened from the saved layout, shows what the program set up; channel 2 is
// muted with a click on its checkbox and on its scope, soloed with a right click, the low-pass filter
// switched on; closing the Audio window stops the audio trace; a bitplane pointer row moves the memory
// map to the plane; the picture the program registered with the debug gate is listed and decoded in
// its registered palette. Then the Display window's overlays: sprite boxes, the copper raster and the
// copper's blit are seen on the picture where the program put them, a click locks the crosshair, the
// magnifier enlarges the sprite, and a raster cell's menu arms a beam break. Screenshots are kept.
TEST_F(ChipsetWindowsTest, PictureWindowsShowAProgramsPlanesSpritesDisplayAndChannels)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "chipwindows.rom", roms / "kick34005.A500");
    // The picture windows beside the emulator's picture, whose overlays the walk reads off the screen.
    SaveTiledDebuggerLayout();
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() +
                           R"(","showDebugDisplay":true,"showDebugSprites":true,"showDebugBitplanes":true,)"
                           R"("showDebugAudio":true,"showMemoryMap":true,"showOrlimarBitmaps":true,)"
                           R"("orlimarDebugEnabled":true)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));

    // Every window shows the program's set-up.
    const auto has = [&](const std::string& wanted) { return Dump().find(wanted) != std::string::npos; };
    ASSERT_TRUE(PollUntil([&] { return has("geometry\t4\t320\t256"); }, 120s)) << "no four-plane picture:\n" << Dump();
    ASSERT_TRUE(PollUntil([&] { return has("sprite\t0\t80\t96\t144") && has("sprite\t3\t128\t144\t192"); }, 10s))
        << Dump();
    EXPECT_TRUE(has("plane\t1\t$010000\t320")) << Dump();
    EXPECT_TRUE(has("plane\t4\t$017800\t320")) << Dump();
    EXPECT_TRUE(has("diw\t129\t44\t449\t300\tDIW: 320x256 lores")) << Dump();
    EXPECT_TRUE(has("ddf\t112\t416\tDDF: 320px")) << Dump();
    EXPECT_TRUE(has("voice\t2\t400\tC#2\t64\ton")) << Dump();
    // A window's corner dragged down by `by` pixels (in steps, as a hand does). On a busy machine one
    // frame can see the press together with the first moves, away from the corner, and the window
    // keeps its size: the drag is made again until the corner has moved.
    const auto dragCorner = [&](const std::string& place, int by) {
        const auto start = Line(place);
        ASSERT_GE(start.size(), 3u) << Dump();
        const float startY = std::stof(start[2]);
        const auto moved = [&] {
            const auto cells = Line(place);
            return cells.size() >= 3 && std::stof(cells[2]) >= startY + static_cast<float>(by) / 4;
        };
        for (int attempt = 0; attempt < 3 && !moved(); ++attempt) {
            const auto corner = Line(place);
            ASSERT_GE(corner.size(), 3u) << Dump();
            const int x = kWindowX + static_cast<int>(std::stof(corner[1]));
            const int y = kWindowY + static_cast<int>(std::stof(corner[2]));
            const int left = by - static_cast<int>(std::stof(corner[2]) - startY);
            SlowDrag(x, y, x, y + left, 6);
            PollUntil(moved, 3s);
        }
        ASSERT_TRUE(moved()) << place << " did not move down by " << by << "\n" << Dump();
    };
    ASSERT_TRUE(PollUntil([&] { return has("guess\t1\t010000\t320"); }, 10s)) << Dump();

    // A window brought to the front by a free part of its title bar (another window may cover the
    // middle of it), by the name the program reports it under.
    const auto front = [&](const char* title, const char* screenshot) {
        static const std::map<std::string, std::string> kWindows = {{"displaytitle", "Display##debugger"},
                                                                    {"spritestitle", "Sprites##debugger"},
                                                                    {"bitplanestitle", "Bitplanes##debugger"},
                                                                    {"audiotitle", "Audio##debugger"},
                                                                    {"maptitle", "Memory Map"},
                                                                    {"bitmapstitle", "OrlimarBitmaps##debugger"}};
        ASSERT_FALSE(Line(title).empty()) << Dump();
        ASSERT_TRUE(RaiseWindow(m_dir / "dump", kWindows.at(title))) << ReadText(m_dir / "dump" / "windows.txt");
        NudgePointer();  // frames drawn with it in front
        Screenshot(screenshot);
    };
    // Newest first: each window cascaded before another has its title bar above that one, so none
    // raised before it covers it.
    // The program registered its picture and palette with the debug gate: the bitmap window lists
    // the picture and decodes it; the registered palette chosen from the list draws it.
    ASSERT_TRUE(PollUntil([&] { return has("registered\t1\t1\n"); }, 10s)) << Dump();
    EXPECT_TRUE(has("bitmap\t$010000\tpicture\t320x256x4\n")) << Dump();
    EXPECT_TRUE(has("selected\t$010000\n")) << Dump();
    EXPECT_TRUE(has("preview\t320\t256\n")) << Dump();
    EXPECT_EQ(Cell("palette", 1), "0") << Dump();
    front("bitmapstitle", "chipset_bitmaps.png");
    for (int attempt = 0; attempt < 3 && Cell("palette", 1) == "0"; ++attempt) {
        ASSERT_TRUE(Click("palettecombo")) << Dump();
        PollUntil([&] { return Dump().find("paletteitem ") != std::string::npos; }, 5s);
        NudgePointer();  // the list settles in its place after its first frame: frames drawn after it
        // The registered palette's row is the one not named by a fixed choice (0, -1, -2).
        std::string item;
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("paletteitem ", 0) == 0 && line.rfind("paletteitem -", 0) != 0 &&
                line.rfind("paletteitem 0\t", 0) != 0)
                item = Cells(line)[0];
        ASSERT_FALSE(item.empty()) << Dump();
        ASSERT_TRUE(Click(item)) << Dump();
        PollUntil([&] { return Cell("palette", 1) != "0"; }, 5s);
    }
    EXPECT_EQ(Cell("palette", 2), "16") << Dump();
    EXPECT_TRUE(has("preview\t320\t256\n")) << Dump();
    Screenshot("chipset_bitmaps_palette.png");

    // Memory map: the BPL1 row shows the first plane at its width.
    front("maptitle", "chipset_memory_map.png");
    for (int attempt = 0; attempt < 3 && Cell("map", 1) != "010000"; ++attempt) {
        const auto cells = Line("guess");
        ASSERT_GE(cells.size(), 6u) << Dump();
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[4])), kWindowY + static_cast<int>(std::stof(cells[5])));
        PollUntil([&] { return Cell("map", 1) == "010000"; }, 5s);
    }
    EXPECT_EQ(Cell("map", 1), "010000") << Dump();
    EXPECT_EQ(Cell("map", 2), "320") << Dump();
    ASSERT_TRUE(PollUntil([&] { return Cell("map", 3).rfind("0x", 0) != 0 && !Cell("map", 3).empty(); }, 10s));
    Screenshot("chipset_memory_map_plane.png");
    // The strip of the whole address space: a click inside a gap band moves the map to the gap's
    // start; the frame marks the part shown.
    {
        const auto strip = Line("strip");
        ASSERT_GE(strip.size(), 5u) << Dump();
        std::vector<std::string> gap;
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 6 && cells[0] == "band" && cells[1] == "gap" &&
                std::stof(cells[5]) - std::stof(cells[4]) > 6)
                gap = cells;
        }
        ASSERT_FALSE(gap.empty()) << Dump();
        const int x = kWindowX + static_cast<int>(std::stof(strip[1]) + std::stof(strip[3]) / 2);
        const int y = kWindowY + static_cast<int>(std::stof(strip[2]) + (std::stof(gap[4]) + std::stof(gap[5])) / 2);
        for (int attempt = 0; attempt < 3 && Cell("map", 1) != gap[2]; ++attempt) {
            SlowClick(x, y);
            PollUntil([&] { return Cell("map", 1) == gap[2]; }, 5s);
        }
        EXPECT_EQ(Cell("map", 1), gap[2]) << Dump();
        Screenshot("chipset_memory_map_strip.png");
    }
    // Back at the first plane, the magnifier over the picture names the byte under the mouse: five
    // rows and five pixels in, 5 x 40 bytes on.
    {
        const auto cells = Line("guess");
        ASSERT_GE(cells.size(), 6u) << Dump();
        for (int attempt = 0; attempt < 3 && Cell("map", 1) != "010000"; ++attempt) {
            SlowClick(kWindowX + static_cast<int>(std::stof(cells[4])),
                      kWindowY + static_cast<int>(std::stof(cells[5])));
            PollUntil([&] { return Cell("map", 1) == "010000"; }, 5s);
        }
        for (int attempt = 0; attempt < 3 && Cell("mapmagnifier", 1) != "1"; ++attempt) {
            ASSERT_TRUE(Click("mapcontrol magnifier")) << Dump();
            PollUntil([&] { return Cell("mapmagnifier", 1) == "1"; }, 5s);
        }
        const auto picture = Line("picture");
        ASSERT_GE(picture.size(), 3u) << Dump();
        Input("mousemove " + std::to_string(kWindowX + static_cast<int>(std::stof(picture[1])) + 5) + " " +
              std::to_string(kWindowY + static_cast<int>(std::stof(picture[2])) + 5));
        EXPECT_TRUE(PollUntil([&] { return Cell("hover", 1) == "0100C8"; }, 5s)) << Dump();
        Screenshot("chipset_memory_map_magnifier.png");
    }
    // A row width typed into the map (336), then the bitmap window's Map button for the picture's
    // data: the map goes there and takes the width of the bitplane pointer at that address, 320.
    for (int attempt = 0; attempt < 3 && Cell("map", 2) != "336"; ++attempt) {
        ASSERT_TRUE(Click("mapcontrol width")) << Dump();
        if (!PollUntil([&] { return Typing(); }, 5s)) continue;
        Input("key ctrl+a");
        for (const char c : std::string("336")) SlowKey(std::string(1, c));
        SlowKey("Return");
        PollUntil([&] { return Cell("map", 2) == "336"; }, 5s);
    }
    ASSERT_EQ(Cell("map", 2), "336") << Dump();
    front("bitmapstitle", "chipset_bitmaps_map_button.png");
    for (int attempt = 0; attempt < 3 && Cell("map", 2) != "320"; ++attempt) {
        ASSERT_TRUE(Click("mapbutton $010000")) << Dump();
        PollUntil([&] { return Cell("map", 2) == "320"; }, 5s);
    }
    EXPECT_EQ(Cell("map", 1), "010000") << Dump();
    EXPECT_EQ(Cell("map", 2), "320") << Dump();

    // Audio: a click on channel 2's box mutes it in the emulator.
    front("audiotitle", "chipset_audio.png");
    // The Audio window opens small; its corner dragged down makes room for the scopes.
    dragCorner("audiocorner", 360);
    // Channel 2's scope has a frame of samples at 100/128; the others are empty.
    EXPECT_TRUE(
        PollUntil([&] { return Cell("scope", 1) == "0" && Line("scope").size() >= 4 && has("\t0.781\n"); }, 10s))
        << Dump();
    EXPECT_TRUE(has("scope\t0\t0\t0.000")) << Dump();
    for (int attempt = 0; attempt < 3 && Cell("mask", 1) != "11"; ++attempt) {
        ASSERT_TRUE(Click("mute 2")) << Dump();
        PollUntil([&] { return Cell("mask", 1) == "11"; }, 5s);
    }
    EXPECT_EQ(Cell("mask", 1), "11") << Dump();
    Screenshot("chipset_audio_muted.png");
    // A left click on channel 1's scope mutes it too; a right click on channel 2's solos it, and
    // again brings back the mask from before.
    const auto clickUntil = [&](const std::string& place, int button, const std::string& mask) {
        for (int attempt = 0; attempt < 3 && Cell("mask", 1) != mask; ++attempt) {
            const auto cells = Line(place);
            ASSERT_GE(cells.size(), 3u) << Dump();
            SlowClick(kWindowX + static_cast<int>(std::stof(cells[1])),
                      kWindowY + static_cast<int>(std::stof(cells[2])), button);
            PollUntil([&] { return Cell("mask", 1) == mask; }, 5s);
        }
        EXPECT_EQ(Cell("mask", 1), mask) << place << "\n" << Dump();
    };
    clickUntil("scopebox 1", 1, "9");
    clickUntil("scopebox 2", 3, "4");
    // Channel 2's meter: the frame's peak with the hold at it; the silent channel 0's is empty.
    EXPECT_TRUE(PollUntil([&] { return has("meter\t2\t0.781\t0.781\n"); }, 5s)) << Dump();
    EXPECT_TRUE(has("meter\t0\t0.000\t0.000\n")) << Dump();
    Screenshot("chipset_audio_scope_solo.png");
    clickUntil("scopebox 2", 3, "9");
    // The low-pass filter set to "On" is in circuit in the machine at once, though the LED is dark.
    EXPECT_EQ(Cell("filter", 3), "off") << Dump();
    for (int attempt = 0; attempt < 3 && Cell("filter", 3) != "on"; ++attempt) {
        ASSERT_TRUE(Click("filtermode")) << Dump();
        PollUntil([&] { return !Line("filteritem 2").empty(); }, 5s);
        NudgePointer();  // the list settles in its place after its first frame: frames drawn after it
        ASSERT_TRUE(Click("filteritem 2")) << Dump();
        PollUntil([&] { return Cell("filter", 3) == "on"; }, 5s);
    }
    EXPECT_EQ(Cell("filter", 1), "on") << Dump();
    EXPECT_EQ(Cell("filter", 3), "on") << Dump();
    EXPECT_NE(Cell("status", 1).find("samples/frame"), std::string::npos) << Dump();
    Screenshot("chipset_audio_filter.png");
    // Closing the window stops the emulator's audio trace.
    ASSERT_TRUE(PollUntil([&] { return !Cell("audiotrace", 1).empty() && Cell("audiotrace", 1) != "0"; }, 5s))
        << Dump();
    for (int attempt = 0; attempt < 3 && !Line("audiotitle").empty(); ++attempt) {
        ASSERT_TRUE(Click("audioclose")) << Dump();
        PollUntil([&] { return Line("audiotitle").empty(); }, 5s);
    }
    EXPECT_TRUE(Line("audiotitle").empty()) << Dump();
    EXPECT_TRUE(PollUntil([&] { return Cell("audiotrace", 1) == "0"; }, 10s)) << Dump();

    front("bitplanestitle", "chipset_bitplanes.png");
    // Frame trace: the copper's pointer reloads make one display region of the four planes from $10000.
    for (int attempt = 0; attempt < 3 && Line("regions").empty(); ++attempt) {
        ASSERT_TRUE(Click("traceswitch")) << Dump();
        PollUntil([&] { return !Line("regions").empty(); }, 5s);
    }
    EXPECT_EQ(Cell("regions", 1), "1") << Dump();
    const auto region = Line("regionrow");
    ASSERT_GE(region.size(), 6u) << Dump();
    EXPECT_EQ(region[3], "312") << Dump();
    EXPECT_EQ(region[4], "4") << Dump();
    EXPECT_EQ(region[5], "$010000") << Dump();
    for (int attempt = 0; attempt < 3 && Line("regiondetail").empty(); ++attempt) {
        ASSERT_TRUE(Click("region 0")) << Dump();
        PollUntil([&] { return !Line("regiondetail").empty(); }, 5s);
    }
    EXPECT_EQ(Cell("regiondetail", 2), "320") << Dump();
    Screenshot("chipset_bitplanes_trace.png");

    front("spritestitle", "chipset_sprites.png");
    front("spritestitle", "chipset_sprites_front.png");
    dragCorner("spritescorner", 380);
    // Sprite 3 picked in the channel table of the Sprites window made taller: the detail panel rebuilds
    // the control words the program wrote for its first instance ($8060, $9000).
    ASSERT_TRUE(PollUntil([&] { return !Line("channelrow 3").empty(); }, 10s)) << Dump();
    for (int attempt = 0; attempt < 3 && Line("spritedetail").empty(); ++attempt) {
        ASSERT_TRUE(Click("channelrow 3")) << Dump();
        PollUntil([&] { return !Line("spritedetail").empty(); }, 5s);
    }
    EXPECT_EQ(Line("spritedetail"), (std::vector<std::string>{"spritedetail", "3", "0", "$8060", "$9000"})) << Dump();
    Screenshot("chipset_sprites_detail.png");
    // Trace mode lists every instance in beam order and clears the pick; the second row is sprite 3's.
    for (int attempt = 0; attempt < 3 && Cell("spritetrace", 3) != "1"; ++attempt) {
        ASSERT_TRUE(Click("spritetrace")) << Dump();
        PollUntil([&] { return Cell("spritetrace", 3) == "1"; }, 5s);
    }
    ASSERT_TRUE(PollUntil([&] { return !Line("instancerow 1").empty() && Line("spritedetail").empty(); }, 10s))
        << Dump();
    for (int attempt = 0; attempt < 3 && Line("spritedetail").empty(); ++attempt) {
        ASSERT_TRUE(Click("instancerow 1")) << Dump();
        PollUntil([&] { return !Line("spritedetail").empty(); }, 5s);
    }
    EXPECT_EQ(Line("spritedetail"), (std::vector<std::string>{"spritedetail", "3", "0", "$8060", "$9000"})) << Dump();
    Screenshot("chipset_sprites_trace.png");

    // Overlays: the Display window's switches put the sprite boxes, the copper raster and the blit boxes
    // over the picture.
    front("displaytitle", "chipset_display.png");
    front("displaytitle", "chipset_display_overlays.png");
    // An overlay checkbox: its place and whether it is ticked.
    const auto overlaySwitch = [&](const std::string& id) {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 5 && cells[0] == "overlaycheck" && cells[1] == id) return cells;
        }
        return std::vector<std::string>{};
    };
    // Clicked until it shows the state wanted: a click a busy frame missed is made again.
    const auto setSwitch = [&](const std::string& id, bool on) {
        const std::string wanted = on ? "1" : "0";
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto cells = overlaySwitch(id);
            ASSERT_EQ(cells.size(), 5u) << id << "\n" << Dump();
            if (cells[4] == wanted) return;
            SlowClick(kWindowX + static_cast<int>(std::stof(cells[2])),
                      kWindowY + static_cast<int>(std::stof(cells[3])));
            PollUntil([&] { return overlaySwitch(id).size() == 5 && overlaySwitch(id)[4] == wanted; }, 5s);
        }
        const auto cells = overlaySwitch(id);
        ASSERT_TRUE(cells.size() == 5 && cells[4] == wanted) << id << " is not " << wanted << "\n" << Dump();
    };
    for (const char* id : {"Sprite BBoxes##sbb", "Raster Overlay##rasterovlist", "Blit Overlay##blitovlist"}) {
        ASSERT_NO_FATAL_FAILURE(setSwitch(id, true));
    }
    // The blit's pixels are tagged (pixel provenance is on by default): it has no geometry box.
    ASSERT_TRUE(PollUntil(
        [&] {
            return !Line("overlaysprite").empty() && !Line("overlayraster").empty() && !Line("overlayprovblit").empty();
        },
        10s))
        << Dump();
    EXPECT_TRUE(Line("overlayblit").empty()) << Dump();
    ASSERT_TRUE(PollUntil([&] { return std::stoi(Cell("overlayraster", 1)) >= 4; }, 10s)) << Dump();
    // The picture's rectangle and where it starts on the beam (Denise position, line).
    const auto picture = Line("overlaypicture");
    const auto map = Line("overlaymap");
    ASSERT_EQ(picture.size(), 5u) << Dump();
    ASSERT_EQ(map.size(), 5u) << Dump();
    const float x0 = std::stof(picture[1]), y0 = std::stof(picture[2]), x1 = std::stof(picture[3]),
                y1 = std::stof(picture[4]);
    const float left = std::stof(map[1]), top = std::stof(map[2]);
    const float sx = (x1 - x0) / std::stof(map[3]), sy = (y1 - y0) / std::stof(map[4]);
    // Bring the emulator window in front with a click on the picture's bottom-right corner (a raster
    // cell far from what is checked); the overlays keep the click, the machine does not take the mouse.
    SlowClick(kWindowX + static_cast<int>(x1 - 4.0f), kWindowY + static_cast<int>(y1 - 4.0f));

    // The copper's blit: plane 1's rows 100-115 from byte 10, 64 pixels wide, shown from the display
    // window's corner ($81, line $2C). The pixels the core says it wrote are exactly that rectangle,
    // painted in the blit's colour (190, 255, 38 at the overlay's opacity); the rows above it are the
    // program's scrambled planes.
    const float destLeft = x0 + (0x81 + 80 - left) * sx, destTop = y0 + (0x2C + 100 - top) * sy;
    const auto tagged = Line("overlayprovblit");
    ASSERT_EQ(tagged.size(), 7u) << Dump();
    EXPECT_EQ(tagged[1], "1") << "the frame's first blit";
    EXPECT_NEAR(std::stof(tagged[3]), destLeft, 0.5f) << Dump();
    EXPECT_NEAR(std::stof(tagged[4]), destTop, 0.5f) << Dump();
    EXPECT_NEAR(std::stof(tagged[5]), destLeft + 64 * sx, 0.5f) << Dump();
    EXPECT_NEAR(std::stof(tagged[6]), destTop + 16 * sy, 0.5f) << Dump();
    const auto tinted = [](const PixelColour& c) { return c.g > 0.62 && c.b < 0.5 && c.r > 0.4; };
    const auto area = [&](float x, float y, float w, float h) {
        return std::to_string(static_cast<int>(w) - 4) + "x" + std::to_string(static_cast<int>(h) - 4) + "+" +
               std::to_string(kWindowX + static_cast<int>(x) + 2) + "+" +
               std::to_string(kWindowY + static_cast<int>(y) + 2);
    };
    const fs::path provenance = Screenshots() / "chipset_blit_provenance.png";
    const int inside = static_cast<int>((64 * sx - 4) * (16 * sy - 4));
    PollUntil(
        [&] {
            return Screenshot(provenance.filename().string()) &&
                   PixelsWhere(provenance, area(destLeft, destTop, 64 * sx, 16 * sy), tinted) >= inside * 9 / 10;
        },
        10s);
    EXPECT_GE(PixelsWhere(provenance, area(destLeft, destTop, 64 * sx, 16 * sy), tinted), inside * 9 / 10)
        << "the blit's pixels are not painted " << Dump();
    EXPECT_LT(PixelsWhere(provenance, area(destLeft, destTop - 16 * sy, 64 * sx, 16 * sy), tinted), inside / 2)
        << "the rows above the blit are painted too";
    // Without the pixel provenance the blit gets its geometry box.
    front("displaytitle", "chipset_display_blitter_section.png");
    // The Blitter section lies below the window's fold: the wheel over the window scrolls, a click at
    // a time, until the switch wanted lies between the title bar and the bottom edge. The program reads
    // a wheel click frames after it is sent on a busy machine, so each click is followed by a wait for
    // the window to have moved: a second click sent on a stale picture scrolls past the switch.
    const auto wheelDisplay = [&](int wheelButton, int clicks) {
        const auto title = Line("displaytitle");
        ASSERT_GE(title.size(), 3u) << Dump();
        Input("mousemove " + std::to_string(kWindowX + static_cast<int>(std::stof(title[1]))) + " " +
              std::to_string(kWindowY + static_cast<int>(std::stof(title[2])) + 60));
        for (int wheel = 0; wheel < clicks; ++wheel) Input("click " + std::to_string(wheelButton));
    };
    const auto switchY = [&](const std::string& id) {
        const auto cells = overlaySwitch(id);
        return cells.size() == 5 ? cells[3] : std::string();
    };
    const auto scrollTo = [&](const std::string& id) {
        const auto inView = [&] {
            const auto cells = overlaySwitch(id);
            const auto title = Line("displaytitle"), corner = Line("displaycorner");
            if (cells.size() != 5 || title.size() < 3 || corner.size() < 3) return 0;
            const float y = std::stof(cells[3]);
            return y < std::stof(title[2]) + 30.0f ? 4 : y > std::stof(corner[2]) - 20.0f ? 5 : 0;
        };
        for (int step = 0; step < 60 && inView() != 0; ++step) {
            const std::string before = switchY(id);
            ASSERT_NO_FATAL_FAILURE(wheelDisplay(inView(), 1));
            // At either end of the window the wheel moves nothing: the wait ends at its deadline.
            PollUntil([&] { return switchY(id) != before; }, 5s);
        }
        ASSERT_EQ(inView(), 0) << id << " not scrolled into view\n" << Dump();
    };
    ASSERT_NO_FATAL_FAILURE(scrollTo("Blitter##header"));
    ASSERT_NO_FATAL_FAILURE(setSwitch("Blitter##header", true));
    ASSERT_NO_FATAL_FAILURE(scrollTo("Pixel provenance##blitprov"));
    Screenshot("chipset_display_blitter_section.png");
    ASSERT_NO_FATAL_FAILURE(setSwitch("Pixel provenance##blitprov", false));
    // Back to the overlay switches: the first section's header comes down to the window's top.
    ASSERT_NO_FATAL_FAILURE(wheelDisplay(4, 40));
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto title = Line("displaytitle");
            std::istringstream lines(Dump());
            for (std::string line; std::getline(lines, line);) {
                const auto cells = Cells(line);
                if (cells.size() == 5 && cells[0] == "section" && cells[1] == "Overlays")
                    return title.size() >= 3 && std::stof(cells[3]) >= std::stof(title[2]);
            }
            return false;
        },
        20s))
        << Dump();
    ASSERT_TRUE(PollUntil([&] { return !Line("overlayblit").empty() && Line("overlayprovblit").empty(); }, 10s))
        << Dump();
    SlowClick(kWindowX + static_cast<int>(x1 - 4.0f), kWindowY + static_cast<int>(y1 - 4.0f));
    const fs::path shot = Screenshots() / "chipset_overlays_on_picture.png";
    // Sprite 0 sits at Denise position 144 on lines 80-96: its box's top edge, 16 low-resolution pixels
    // long, is drawn in the channel's cyan; the row 8 pixels above it is mostly not.
    const auto strip = [&](float h0, float h1, float y) {
        const int from = kWindowX + static_cast<int>(x0 + (h0 - left) * sx) + 3;
        const int to = kWindowX + static_cast<int>(x0 + (h1 - left) * sx) - 3;
        const int row = kWindowY + static_cast<int>(y);
        return std::to_string(to - from) + "x3+" + std::to_string(from) + "+" + std::to_string(row - 1);
    };
    const float boxTop = y0 + (80.0f - top) * sy;
    const auto cyan = [](const PixelColour& c) { return c.r < 0.35 && c.g > 0.7 && c.b > 0.7; };
    const int stripPixels = 3 * (static_cast<int>(16 * sx) - 6);
    // A starved machine can paint the overlays frames after the dump lists them: the picture is taken
    // again until the sprite's box is on it.
    PollUntil(
        [&] {
            return Screenshot(shot.filename().string()) &&
                   PixelsWhere(shot, strip(144, 160, boxTop), cyan) >= stripPixels / 3;
        },
        10s);
    const int onEdge = PixelsWhere(shot, strip(144, 160, boxTop), cyan);
    const int above = PixelsWhere(shot, strip(144, 160, boxTop - 8.0f), cyan);
    EXPECT_GE(onEdge, stripPixels / 3) << "sprite box edge at y " << boxTop << " " << Dump();
    EXPECT_LT(above, onEdge / 2) << "above the sprite box";
    // The box holds the sprite: its colour 1 (red) fills the middle of the box.
    const auto redInBox = [&](const fs::path& taken) {
        return PixelsWhere(taken, strip(148, 156, y0 + (88.0f - top) * sy),
                           [](const PixelColour& c) { return c.r > 0.8 && c.g < 0.3 && c.b < 0.3; });
    };
    const int redPixels = 3 * (static_cast<int>(8 * sx) - 6) * 8 / 10;
    EXPECT_GE(redInBox(shot), redPixels) << "no sprite inside its box";
    // The Display window's SPR0 box hides sprite 0 in the machine's picture (the box stays, the red
    // goes: a few red pixels of the noisy planes remain), the lights show the four planes the program
    // enables, and "All Sprites", mixed now, brings the sprite back.
    front("displaytitle", "chipset_display_layers.png");
    dragCorner("displaycorner", 640);
    Screenshot("chipset_display_layers.png");
    const auto light = [&](const std::string& id) {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 3 && cells[0] == "light" && cells[1] == id) return cells[2];
        }
        return std::string("none");
    };
    EXPECT_EQ(light("##bplledi3"), "1") << Dump();
    EXPECT_EQ(light("##bplledi4"), "0") << Dump();
    ASSERT_NO_FATAL_FAILURE(setSwitch("SPR0##spr0", false));
    ASSERT_TRUE(PollUntil([&] { return Cell("masks", 2) == "$FE"; }, 10s)) << Dump();
    const fs::path hidden = Screenshots() / "chipset_sprite0_hidden.png";
    EXPECT_TRUE(
        PollUntil([&] { return Screenshot(hidden.filename().string()) && redInBox(hidden) < redPixels / 4; }, 10s))
        << "sprite 0 still drawn: " << redInBox(hidden) << " red pixels";
    const auto all = overlaySwitch("All Sprites##sprall");
    ASSERT_EQ(all.size(), 5u) << Dump();
    for (int attempt = 0; attempt < 3 && Cell("masks", 2) != "$FF"; ++attempt) {
        SlowClick(kWindowX + static_cast<int>(std::stof(all[2])), kWindowY + static_cast<int>(std::stof(all[3])));
        PollUntil([&] { return Cell("masks", 2) == "$FF"; }, 5s);
    }
    EXPECT_EQ(Line("masks"), (std::vector<std::string>{"masks", "$FF", "$FF", "3"})) << Dump();
    EXPECT_TRUE(PollUntil([&] { return Screenshot(hidden.filename().string()) && redInBox(hidden) >= redPixels; }, 10s))
        << "sprite 0 not back: " << redInBox(hidden) << " red pixels";
    // The copper's blit: plane 1's rows 100-115 from byte 10, 64 pixels, shown from the display window's
    // corner ($81, line $2C): its box's top edge is green, the row above it mostly not.
    const auto blit = Line("overlayblit");
    ASSERT_EQ(blit.size(), 7u) << Dump();
    EXPECT_EQ(blit[2], "1") << "not in the displayed planes";
    const float blitTop = y0 + (0x2C + 100 - top) * sy;
    EXPECT_NEAR(std::stof(blit[3]), x0 + (0x81 + 80 - left) * sx, 0.5f) << Dump();
    EXPECT_NEAR(std::stof(blit[4]), blitTop, 0.5f) << Dump();
    const auto boxGreen = [](const PixelColour& c) { return c.g > 0.5 && c.g > c.r + 0.15 && c.g > c.b + 0.1; };
    const float blitLeft = 0x81 + 80;
    const int blitEdge = PixelsWhere(shot, strip(blitLeft, blitLeft + 64, blitTop), boxGreen);
    EXPECT_GE(blitEdge, static_cast<int>(64 * sx - 6) * 6 / 10) << "blit box edge at y " << blitTop;
    EXPECT_LT(PixelsWhere(shot, strip(blitLeft, blitLeft + 64, blitTop - 8.0f), boxGreen), blitEdge / 2)
        << "above the blit box";
    // The copper's four writes on line 160 lie left of the display window (Denise 129): copper cells in
    // green over the black border there; line 150's border stays black.
    const auto border = [&](float line) {
        const int from = kWindowX + static_cast<int>(x0) + 1;
        const int to = kWindowX + static_cast<int>(x0 + (129.0f - left) * sx) - 2;
        const int row = kWindowY + static_cast<int>(y0 + (line - top + 0.5f) * sy);
        return std::to_string(to - from) + "x1+" + std::to_string(from) + "+" + std::to_string(row);
    };
    const auto green = [](const PixelColour& c) { return c.g > 0.35 && c.r < 0.3 && c.b < 0.3; };
    EXPECT_GE(PixelsWhere(shot, border(160.0f), green), 4) << "no copper cells on line 160 " << Dump();
    EXPECT_EQ(PixelsWhere(shot, border(150.0f), green), 0) << "copper cells on line 150";

    // A click inside the blit's box makes it the active blit: the box is drawn filled, and the Memory
    // Map (showing plane 1 at its width) marks the bytes its channels touch: at least the program's
    // 16 destination rows. A second click lets it go and the marks leave.
    const auto clickBlit = [&] {
        SlowClick(kWindowX + static_cast<int>((std::stof(blit[3]) + std::stof(blit[5])) * 0.5f),
                  kWindowY + static_cast<int>((std::stof(blit[4]) + std::stof(blit[6])) * 0.5f));
    };
    for (int attempt = 0; attempt < 3 && Cell("overlayactiveblit", 1) != blit[1]; ++attempt) {
        clickBlit();
        PollUntil([&] { return Cell("overlayactiveblit", 1) == blit[1]; }, 5s);
    }
    ASSERT_EQ(Cell("overlayactiveblit", 1), blit[1]) << Dump();
    ASSERT_TRUE(PollUntil([&] { return !Cell("marks", 1).empty() && std::stoi(Cell("marks", 1)) >= 16; }, 10s))
        << Dump();
    Screenshot("chipset_active_blit.png");
    // The Bitplanes window, back on the frame boundary, outlines the same blit on plane 1's tile where
    // chipwindows.s blits: rows 100-115, bytes 10-17 of a 320 x 256 plane.
    front("bitplanestitle", "chipset_bitplanes_blit.png");
    for (int attempt = 0; attempt < 3 && Cell("source", 1) != "0"; ++attempt) {
        ASSERT_TRUE(Click("source Auto")) << Dump();
        PollUntil([&] { return Cell("source", 1) == "0"; }, 5s);
    }
    const auto tileOf = [&](const std::string& plane) {
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 6 && cells[0] == "tilerect" && cells[1] == plane) return cells;
        }
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(PollUntil([&] { return Line("bitplaneblit").size() == 6 && tileOf("1").size() == 6; }, 10s)) << Dump();
    Screenshot("chipset_bitplanes_blit.png");
    {
        const auto box = Line("bitplaneblit");
        const auto tile = tileOf("1");
        EXPECT_EQ(box[1], "1") << Dump();
        const float tx = std::stof(tile[2]), ty = std::stof(tile[3]);
        const float tw = std::stof(tile[4]) - tx, th = std::stof(tile[5]) - ty;
        EXPECT_NEAR((std::stof(box[2]) - tx) / tw, 80.0f / 320.0f, 0.01f) << Dump();
        EXPECT_NEAR((std::stof(box[4]) - tx) / tw, 144.0f / 320.0f, 0.01f) << Dump();
        EXPECT_NEAR((std::stof(box[3]) - ty) / th, 100.0f / 256.0f, 0.01f) << Dump();
        EXPECT_NEAR((std::stof(box[5]) - ty) / th, 116.0f / 256.0f, 0.01f) << Dump();
    }
    for (int attempt = 0; attempt < 3 && !Line("overlayactiveblit").empty(); ++attempt) {
        clickBlit();
        PollUntil([&] { return Line("overlayactiveblit").empty(); }, 5s);
    }
    EXPECT_TRUE(Line("overlayactiveblit").empty()) << Dump();
    EXPECT_TRUE(PollUntil([&] { return Cell("marks", 1) == "0"; }, 10s)) << Dump();

    // Geometry: a click on the picture locks the crosshair on the Denise position under the pointer (the
    // machine does not take the mouse), and its heavy line crosses the picture there. The raster cell
    // clicked above moved every window there, the crosshair too, locked: a right click lets it go.
    ASSERT_NO_FATAL_FAILURE(setSwitch("Geometry##geo", true));
    // The picture is drawn before the Display window in a frame: the frame whose switch was ticked
    // painted the picture without the geometry and wrote no crosshair. The picture's next frames
    // show the crosshair the raster click locked.
    ASSERT_TRUE(PollUntil([&] { return !Line("overlaycrosshair").empty(); }, 10s)) << Dump();
    const float px = x0 + (200.0f - left + 0.5f) * sx, py = y0 + (150.0f - top + 0.5f) * sy;
    for (int attempt = 0; attempt < 3 && !Line("overlaycrosshair").empty(); ++attempt) {
        SlowClick(kWindowX + static_cast<int>(px), kWindowY + static_cast<int>(py), 3);
        PollUntil([&] { return Line("overlaycrosshair").empty(); }, 5s);
    }
    ASSERT_TRUE(Line("overlaycrosshair").empty()) << Dump();
    for (int attempt = 0; attempt < 3 && Cell("overlaycrosshair", 1) != "200"; ++attempt) {
        SlowClick(kWindowX + static_cast<int>(px), kWindowY + static_cast<int>(py));
        PollUntil([&] { return Cell("overlaycrosshair", 1) == "200"; }, 5s);
    }
    EXPECT_EQ(Cell("overlaycrosshair", 1), "200") << Dump();
    EXPECT_EQ(Cell("overlaycrosshair", 2), "150") << Dump();
    const fs::path crosshair = Screenshots() / "chipset_crosshair_on_picture.png";
    const auto row = [&](float y) {
        const int from = kWindowX + static_cast<int>(x0) + 2;
        const int to = kWindowX + static_cast<int>(px) - 12;
        return std::to_string(to - from) + "x3+" + std::to_string(from) + "+" +
               std::to_string(kWindowY + static_cast<int>(y) - 1);
    };
    const auto amber = [](const PixelColour& c) { return c.r > 0.75 && c.g > 0.6 && c.b < 0.45; };
    const int lineWanted = static_cast<int>(px - x0 - 14.0f) * 8 / 10;
    PollUntil(
        [&] {
            return Screenshot(crosshair.filename().string()) && PixelsWhere(crosshair, row(py), amber) >= lineWanted;
        },
        10s);
    const int onLine = PixelsWhere(crosshair, row(py), amber);
    EXPECT_GE(onLine, lineWanted) << "no crosshair line at y " << py;
    EXPECT_LT(PixelsWhere(crosshair, row(py - 10.0f), amber), onLine / 3) << "crosshair line too wide";

    // The magnifier: hovering sprite 0's middle shows it enlarged (16 screen pixels a lores pixel) in the
    // tooltip, far more red than the sprite itself covers on the picture.
    ASSERT_NO_FATAL_FAILURE(setSwitch("Magnifier##mag", true));
    const int mx = kWindowX + static_cast<int>(x0 + (152.0f - left) * sx);
    const int my = kWindowY + static_cast<int>(y0 + (88.0f - top) * sy);
    const auto red = [](const PixelColour& c) { return c.r > 0.8 && c.g < 0.3 && c.b < 0.3; };
    const std::string around = "600x400+" + std::to_string(mx - 40) + "+" + std::to_string(my - 40);
    const fs::path magnified = Screenshots() / "chipset_magnifier.png";
    int enlarged = 0;
    for (int attempt = 0; attempt < 5 && enlarged < 20000; ++attempt) {
        SlowMove(mx + attempt % 2, my);
        ASSERT_TRUE(Screenshot("chipset_magnifier.png"));
        enlarged = PixelsWhere(magnified, around, red);
    }
    EXPECT_GE(enlarged, 20000) << "no enlarged sprite near the mouse";

    // With the magnifier and the geometry off, a right click on a raster cell of line 160 opens its menu;
    // "Break anywhere on line 160" arms the beam break in the registry.
    ASSERT_NO_FATAL_FAILURE(setSwitch("Magnifier##mag", false));
    ASSERT_NO_FATAL_FAILURE(setSwitch("Geometry##geo", false));
    const auto menuItem = [&](const std::string& label) {
        std::istringstream lines(ReadText(m_dir / "dump" / "debugger_menu.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 4 && cells[0] == "menu" && cells[1] == label) return cells;
        }
        return std::vector<std::string>{};
    };
    const int cellX = kWindowX + static_cast<int>(x0) + 3;
    const int cellY = kWindowY + static_cast<int>(y0 + (160.0f - top + 0.5f) * sy);
    for (int attempt = 0; attempt < 3 && menuItem("Break anywhere on line 160").empty(); ++attempt) {
        SlowClick(cellX, cellY, 3);
        PollUntil([&] { return !menuItem("Break anywhere on line 160").empty(); }, 5s);
    }
    const auto breakItem = menuItem("Break anywhere on line 160");
    ASSERT_EQ(breakItem.size(), 4u) << ReadText(m_dir / "dump" / "debugger_menu.txt");
    Screenshot("chipset_raster_menu.png");
    SlowClick(kWindowX + static_cast<int>(std::stof(breakItem[2])),
              kWindowY + static_cast<int>(std::stof(breakItem[3])));
    EXPECT_TRUE(
        PollUntil([&] { return Cell("overlaybeambreak", 1) == "160" && Cell("overlaybeambreak", 2) == "-1"; }, 10s))
        << Dump();
    // Last (a pin moves every window to the blit's start): Alt+click on the blit, which pins it in the
    // Frame Scrubber, makes it the blit every window shows as well, its box filled again; a plain click
    // lets it go.
    for (int attempt = 0; attempt < 3 && Cell("overlayactiveblit", 1) != blit[1]; ++attempt) {
        Input("keydown alt");
        clickBlit();
        Input("keyup alt");
        PollUntil([&] { return Cell("overlayactiveblit", 1) == blit[1]; }, 5s);
    }
    EXPECT_EQ(Cell("overlayactiveblit", 1), blit[1]) << Dump();
    for (int attempt = 0; attempt < 3 && !Line("overlayactiveblit").empty(); ++attempt) {
        clickBlit();
        PollUntil([&] { return Line("overlayactiveblit").empty(); }, 5s);
    }
    EXPECT_TRUE(Line("overlayactiveblit").empty()) << Dump();
    EXPECT_TRUE(PollUntil([&] { return Cell("marks", 1) == "0"; }, 10s)) << Dump();
}

// The Bitplanes window on a machine with the AGA chips (the core's "vsl_chipset" set in the user's
// emulator settings) running Lisa's picture program (programs/aga.s) as its Kickstart: it decodes
// eight planes, and its Palette section, opened by a click, shows 256 swatches in the 24-bit colours
// the program's copper loaded (red 23i, green 71i + 40, blue 7i xor $5A), read off the screenshot, also
// after the window is made taller.
TEST_F(ChipsetWindowsTest, BitplanesWindowShowsLisasEightPlanesAndTwoHundredAndFiftySixColours)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "aga.rom", roms / "kick34005.A500");
    // The emulator, and a Bitplanes window wide enough for its controls beside the planes.
    SaveWindowLayout({{"Amiga Emulator", 20, 60, 736, 670}, {"Bitplanes##debugger", 600, 40, 760, 1040}});
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() +
                           R"(","showDebugBitplanes":true,"emulatorSettings":{"vsl_chipset":"aga"})",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    const auto has = [&](const std::string& wanted) { return Dump().find(wanted) != std::string::npos; };
    ASSERT_TRUE(PollUntil([&] { return has("geometry\t8\t320\t256"); }, 120s)) << "no eight planes:\n" << Dump();
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Bitplanes##debugger")) << ReadText(m_dir / "dump" / "windows.txt");
    // The Palette section's header lies below the controls: the wheel over them scrolls it into view.
    const DrawnWindow window = WindowDrawn(m_dir / "dump", "Bitplanes##debugger");
    const auto headerY = [&] {
        const auto cells = Line("paletteheader");
        return cells.size() >= 3 ? std::stof(cells[2]) : 1e9f;
    };
    for (int attempt = 0; attempt < 20 && headerY() > static_cast<float>(window.y + window.height / 2); ++attempt) {
        const auto fit = Line("paletteheader");
        ASSERT_GE(fit.size(), 3u) << Dump();
        const float was = headerY();
        Input("mousemove " + std::to_string(kWindowX + static_cast<int>(std::stof(fit[1]))) + " " +
              std::to_string(kWindowY + window.y + window.height / 2) + " click 5 click 5 click 5");
        PollUntil([&] { return headerY() < was; }, 3s);
    }
    ASSERT_LT(headerY(), static_cast<float>(window.y + window.height)) << Dump();
    for (int attempt = 0; attempt < 3 && Cell("bitplanepalette", 1) == "0"; ++attempt) {
        ASSERT_TRUE(Click("paletteheader")) << Dump();
        PollUntil([&] { return Cell("bitplanepalette", 1) != "0" && !Cell("bitplanepalette", 1).empty(); }, 5s);
    }
    ASSERT_EQ(Cell("bitplanepalette", 1), "256") << Dump();
    EXPECT_EQ(Cell("bitplanepalette", 2), "256") << Dump();
    const auto colour = [](int i) {
        return std::array<int, 3>{(23 * i) & 0xFF, (71 * i + 40) & 0xFF, ((7 * i) & 0xFF) ^ 0x5A};
    };
    // Each swatch checked is the program's colour at its centre, within a step of the screen's rounding.
    const auto swatchesRight = [&](const std::string& png) {
        for (const int i : {1, 37, 128, 200, 255}) {
            const auto cells = Line("swatch " + std::to_string(i));
            if (cells.size() < 3) return false;
            const int x = kWindowX + static_cast<int>(std::stof(cells[1]));
            const int y = kWindowY + static_cast<int>(std::stof(cells[2]));
            const auto want = colour(i);
            const int matching = PixelsWhere(
                Screenshots() / png, "1x1+" + std::to_string(x) + "+" + std::to_string(y), [&](const PixelColour& c) {
                    return std::abs(c.r * 255 - want[0]) <= 2 && std::abs(c.g * 255 - want[1]) <= 2 &&
                           std::abs(c.b * 255 - want[2]) <= 2;
                });
            if (matching != 1) return false;
        }
        return true;
    };
    EXPECT_TRUE(PollUntil(
        [&] { return Screenshot("chipset_aga_palette.png") && swatchesRight("chipset_aga_palette.png"); }, 10s))
        << Dump();
    // Made wider by its lower corner, the window still shows the 256 colours.
    const DrawnWindow before = WindowDrawn(m_dir / "dump", "Bitplanes##debugger");
    ASSERT_GT(before.width, 0);
    const int cornerX = kWindowX + before.x + before.width - 3, cornerY = kWindowY + before.y + before.height - 3;
    // Kept on the 1200-pixel-tall screen: the pointer stops at its edge, so a frame never takes a move
    // past it and each such step waits out its time.
    SlowDrag(cornerX, cornerY, cornerX + 40, std::min(cornerY + 120, 1199), 6);
    ASSERT_TRUE(
        PollUntil([&] { return WindowDrawn(m_dir / "dump", "Bitplanes##debugger").height > before.height; }, 5s))
        << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_EQ(Cell("bitplanepalette", 1), "256") << Dump();
    EXPECT_TRUE(PollUntil(
        [&] { return Screenshot("chipset_aga_palette_wider.png") && swatchesRight("chipset_aga_palette_wider.png"); },
        10s))
        << Dump();
}

// The blitter windows over a program whose copper starts one blit a frame (chipwindows.s: after the
// wait for line $A0, BLTCON0 $09F0, BLTCON1 0, A and D at $010FAA, 16 rows of 4 words). Blitter
// Operations lists it as the fixture's source says; its minterm link opens the Blitter Minterm window
// on exactly its words, which explains them (expression, previews) and edits them: a preset loads its
// words, a truth-table box flips its row, a word typed in hexadecimal is taken by its low 16 bits.
TEST_F(ChipsetWindowsTest, BlitterWindowsListTheFramesBlitAndExplainAndEditItsWords)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "chipwindows.rom", roms / "kick34005.A500");
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() + R"(","showBlitter":true,"showBlitterMinterm":true)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    const auto blitRow = [&] { return Line("row"); };
    // The first frames of the program may start the copper list late; from then on the blit starts
    // every frame right after the line $A0 wait.
    ASSERT_TRUE(PollUntil([&] { return blitRow().size() >= 9 && blitRow()[3] == "160"; }, 120s))
        << "no blit listed on line 160:\n"
        << Dump();
    const auto row = blitRow();
    EXPECT_EQ(row[1], "1");
    EXPECT_EQ(row[3], "160");  // the copper's wait for line $A0
    EXPECT_EQ(row[4], "Copper");
    EXPECT_EQ(row[5], "copy");
    EXPECT_EQ(row[6], "64x16");
    EXPECT_EQ(row[7], "$010FAA");
    EXPECT_EQ(row[8], "$010FAA");
    EXPECT_EQ(Cell("summary", 1).rfind("1 blits | CPU: 0  Copper: 1 | Bus: ", 0), 0u) << Dump();

    // A fresh explainer: the cookie-cut minterm, every channel, its three-term expression.
    ASSERT_TRUE(PollUntil([&] { return Cell("textures", 1) == "4"; }, 20s)) << Dump();
    EXPECT_EQ(Cell("minterm", 1), "$CA");
    EXPECT_EQ(Cell("expression", 1), "B\xC2\xB7"
                                     "C + !A\xC2\xB7"
                                     "C + A\xC2\xB7"
                                     "B");
    EXPECT_EQ(Cell("channels", 1), "ABCD");
    // The previews are on screen: the green of their lit pixels.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Blitter Minterm")) << ReadText(m_dir / "dump" / "windows.txt");
    const fs::path shot = Screenshots() / "blitter_windows_open.png";
    const auto green = [](const PixelColour& c) { return c.r < 0.05 && c.g > 0.66 && c.g < 0.75 && c.b < 0.05; };
    ASSERT_TRUE(PollUntil(
        [&] { return Screenshot(shot.filename().string()) && PixelsWhere(shot, "1600x1200+0+0", green) > 3000; }, 20s))
        << "no green preview pixels in " << shot;

    // The blit's minterm link: its own words, Auto off; the explainer comes forward.
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Blitter")) << ReadText(m_dir / "dump" / "windows.txt");
    // The minterm column lies past the window's right edge: the table is scrolled to it, as a hand
    // does with a sideways wheel over the rows.
    const auto select = Line("select 1");
    ASSERT_GE(select.size(), 3u) << Dump();
    Input("mousemove " + std::to_string(kWindowX + std::stoi(select[1])) + " " +
          std::to_string(kWindowY + std::stoi(select[2])));
    for (int step = 0; step < 20 && Line("minterm 1").empty(); ++step) {
        Input("click 7");
        PollUntil([&] { return !Line("minterm 1").empty(); }, 500ms);
    }
    ASSERT_FALSE(Line("minterm 1").empty()) << Dump();
    ASSERT_TRUE(Click("minterm 1")) << Dump();
    ASSERT_TRUE(PollUntil([&] { return Cell("bltcon0", 1) == "09F0"; }, 10s)) << Dump();
    EXPECT_EQ(Cell("bltcon1", 1), "0000");
    EXPECT_EQ(Cell("expression", 1), "A");
    EXPECT_EQ(Cell("channels", 1), "A--D");
    EXPECT_EQ(Cell("auto", 1), "0");

    // "xfill": the exclusive fill bit (EFE, bit 4) with descending mode.
    ASSERT_TRUE(Click("preset xfill")) << Dump();
    ASSERT_TRUE(PollUntil([&] { return Cell("bltcon1", 1) == "0012"; }, 10s)) << Dump();
    // Row 0 (A = B = C = 0) switched on: D becomes A OR (NOT B AND NOT C).
    ASSERT_TRUE(Click("truth 0")) << Dump();
    ASSERT_TRUE(PollUntil([&] { return Cell("minterm", 1) == "$F1"; }, 10s)) << Dump();
    EXPECT_EQ(Cell("bltcon0", 1), "09F1");
    // Five digits typed into BLTCON0: its low 16 bits are the word.
    // The field takes the keyboard on a frame after the click: keys sent before that go elsewhere
    // (a click a slow frame missed is made again; one more on the field keeps it).
    const auto typing = [&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; };
    for (int attempt = 0; attempt < 3 && !typing(); ++attempt) {
        ASSERT_TRUE(Click("field bltcon0")) << Dump();
        PollUntil(typing, 5s);
    }
    ASSERT_TRUE(typing()) << "the BLTCON0 field did not take the keyboard";
    Input("key ctrl+a");
    Input("type --delay 80 12345");
    Input("key Return");
    ASSERT_TRUE(PollUntil([&] { return Cell("bltcon0", 1) == "2345"; }, 10s)) << Dump();
    EXPECT_EQ(Cell("minterm", 1), "$45");
    EXPECT_EQ(Cell("bltcon1", 1), "0012");
    Screenshot("blitter_windows_edited.png");
}

// Register Operations lists the copper's writes as chipwindows.s makes them: after the wait for line
// $A0, COLOR31 written four times with 0 (the first, then the same value again), and the blitter's
// registers; a name typed into the filter keeps only those registers.
TEST_F(ChipsetWindowsTest, RegisterOperationsListTheCopperListsWritesAndFilterThemByName)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "chipwindows.rom", roms / "kick34005.A500");
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + roms.string() + R"(","showRegisterOps":true)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    const auto regRows = [&](const std::string& name) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(Dump());
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() == 7 && c[0] == "row" && c[4] == name) rows.push_back(c);
        }
        return rows;
    };
    // Only the rows on screen are drawn: the filter narrows the frame's writes to those wanted.
    ASSERT_TRUE(PollUntil([&] { return !regRows("BPL1PTH").empty(); }, 60s)) << Dump();
    EXPECT_EQ(regRows("BPL1PTH")[0][5], "$0001");
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "RegisterOps")) << ReadText(m_dir / "dump" / "windows.txt");
    // The field's line says whether it has the keyboard and what it holds: each step waits for the
    // window to show the one before, then the old text goes a key at a time and the new one is typed.
    const auto filter = [&](const std::string& text) {
        ASSERT_TRUE(Click("filter")) << Dump();
        ASSERT_TRUE(PollUntil([&] { return Cell("filtertext", 1) == "active"; }, 60s)) << Dump();
        const std::string old = Cell("filtertext", 2);
        if (!old.empty()) {
            Input("key End");
            for (size_t i = 0; i < old.size(); ++i) Input("key BackSpace");
            ASSERT_TRUE(PollUntil([&] { return Line("filtertext").size() == 3 && Cell("filtertext", 2).empty(); }, 60s))
                << Dump();
        }
        Input("type --delay 80 " + text);
        ASSERT_TRUE(PollUntil([&] { return Cell("filtertext", 2) == text; }, 60s)) << Dump();
    };
    ASSERT_NO_FATAL_FAILURE(filter("color31"));
    ASSERT_TRUE(PollUntil([&] { return regRows("COLOR31").size() == 4 && regRows("BPL1PTH").empty(); }, 60s)) << Dump();
    const auto colour31 = regRows("COLOR31");
    for (size_t i = 0; i < colour31.size(); ++i) {
        EXPECT_EQ(colour31[i][2], "160");
        EXPECT_EQ(colour31[i][3], "Copper");
        EXPECT_EQ(colour31[i][5], "$0000");
        EXPECT_EQ(colour31[i][6], i == 0 ? "first" : "same");
    }
    ASSERT_NO_FATAL_FAILURE(filter("blt"));
    ASSERT_TRUE(PollUntil([&] { return regRows("COLOR31").empty() && regRows("BLTSIZE").size() == 1; }, 60s)) << Dump();
    EXPECT_EQ(regRows("BLTSIZE")[0][5], "$0404");  // 16 rows of 4 words
    EXPECT_EQ(regRows("BLTCON0")[0][5], "$09F0");
    EXPECT_EQ(regRows("BLTCON1").size(), 1u);
    Screenshot("register_operations_filtered.png");
}

}  // namespace
