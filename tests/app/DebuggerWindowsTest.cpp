// The debugger's first windows in the real program under its own Xvfb, used as a person would: AROS
// boots a disk whose startup-sequence runs the debugger test program (it prints where it was loaded
// and then counts for ever). Debug > CPU and Debug > Disassembly open the two windows; Break stops the
// machine; the program's Checkpoint address typed into the Disassembly window's address box shows its
// code; a click in the gutter sets a breakpoint there; Resume runs the machine until it stops at
// Checkpoint, with the CPU window showing that PC. Step and Step Over then move the PC exactly as
// m68k-linux-gnu-objdump lists the program, the registers hold what the program computed, and Resume
// runs on into the next stop at the same breakpoint. Then the address links: a right click on A6's
// value opens the address menu, whose "Disassemble" shows Select; a click on a branch's link follows it;
// a right click on an address operand opens the line's context menu, whose "Set breakpoint" sets one;
// "Show Documentation" shows the clicked instruction's reference. Debug > Call Stack shows the halted
// stack (Checkpoint, then main right after its call); Debug > Profile with "CPU Trace" on lists each
// frame's instructions, and its most expensive row opens the Disassembly window's trace mode on that
// instruction. The program writes what each window
// drew (VSL_FILE_LIST_DUMP), which tells the walk where to click and what the user sees; screenshots
// are kept. On an A1200 whose CPU Model is 68040 the CPU window shows the FPU's registers and the
// 68040's own.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The program's window at (50, 50), 1500 x 1100; "Debug" in its menu bar, the CPU row first in the
// menu and Disassembly second.
using vsl::test::kWindowX;
using vsl::test::kWindowY;
constexpr int kMenuBarY = kWindowY + 11;
constexpr int kDebugTitleX = kWindowX + 330;
constexpr int kCpuRowY = kMenuBarY + 28;
constexpr int kDisassemblyRowY = kCpuRowY + 20;
// Call Stack is the menu's third row; Profile follows two separators and six rows more.
constexpr int kCallStackRowY = kCpuRowY + 40;
constexpr int kProfileRowY = kCpuRowY + 210;

uint32_t Hex(const std::string& text)
{
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// The instructions objdump lists for the program: offset from _start -> (next offset, mnemonic).
struct Listing {
    std::map<uint32_t, std::pair<uint32_t, std::string>> instructions;
    std::map<std::string, uint32_t> symbols;
};

Listing ReadListing(const std::string& elf)
{
    Listing listing;
    std::istringstream lines(vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d " + elf));
    const std::regex symbol("^([0-9a-f]+) <([A-Za-z_][A-Za-z0-9_]*)>:");
    const std::regex instruction("^ *([0-9a-f]+):\t[0-9a-f ]+\t([a-z.]+)");
    std::vector<std::pair<uint32_t, std::string>> ordered;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, symbol)) listing.symbols[m[2]] = Hex(m[1]);
        if (std::regex_search(line, m, instruction)) ordered.emplace_back(Hex(m[1]), m[2]);
    }
    const uint32_t start = listing.symbols.count("_start") ? listing.symbols["_start"] : 0;
    for (auto& [name, address] : listing.symbols) address -= start;
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
        listing.instructions[ordered[i].first - start] = {ordered[i + 1].first - start, ordered[i].second};
    return listing;
}

class DebuggerWindowsTest : public vsl::test::WalkFixture {
protected:
    DebuggerWindowsTest() : WalkFixture("vsl_debugger_walk", {"profile", "dump"}) {}

    std::string Missing() const override
    {
        return vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"debugtest", "debugtest.elf"});
    }

    std::string Cpu(const std::string& key) const
    {
        const auto cells = Line("cpu.txt", key);
        return cells.size() > 1 ? cells[1] : std::string();
    }
    // The cells of a dump's first four-cell line of that kind and name ("menu\tSet value...\tx\ty"),
    // or none.
    std::vector<std::string> NamedLine(const char* file, const std::string& kind, const std::string& name) const
    {
        std::istringstream lines(Dump(file));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 4 && cells[0] == kind && cells[1] == name) return cells;
        }
        return {};
    }
    // A screen point of the program from a dump line's cells at `at`, `at + 1`.
    static std::pair<int, int> Screen(const std::vector<std::string>& cells, size_t at)
    {
        return {kWindowX + std::stoi(cells[at]), kWindowY + std::stoi(cells[at + 1])};
    }
    // A click on a point of the named window: the windows opened after it, and the emulator window in
    // front at the start, may cover it, and then it is raised first.
    void ClickIn(const std::string& window, int x, int y)
    {
        if (!ClickInWindow(m_dir / "dump", window, x, y)) SlowClick(x, y);
    }
    void ClickCpuButton(int button)
    {
        std::istringstream lines(Dump("cpu.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() == 4 && c[0] == "button" && c[1] == std::to_string(button)) {
                const auto [x, y] = Screen(c, 2);
                ClickIn("CPU##debugger", x, y);
                return;
            }
        }
        ADD_FAILURE() << "button " << button << " is not drawn: " << Dump("cpu.txt");
    }
    bool PausedAt(uint32_t pc) const
    {
        return Cpu("state") == "paused" && !Cpu("PC").empty() && Cpu("PC") != "--------" && Hex(Cpu("PC")) == pc;
    }
    // Clicks a CPU window button until the machine is paused at `pc` (a press a busy frame missed is
    // repeated; a step that was taken is not).
    void ClickUntilPausedAt(int button, uint32_t pc, const std::string& what)
    {
        for (int attempt = 0; attempt < 3 && !PausedAt(pc); ++attempt) {
            const std::string before = Cpu("PC");
            ClickCpuButton(button);
            if (PollUntil([&] { return PausedAt(pc) || (Cpu("state") == "paused" && Cpu("PC") != before); }, 60s))
                break;
        }
        if (!PausedAt(pc))
            fs::copy_file(m_dir / "stdout.txt", Screenshots() / "debugger_failed_log.txt",
                          fs::copy_options::overwrite_existing);
        ASSERT_TRUE(PausedAt(pc)) << what << ": expected the PC at " << std::hex << pc << ", the CPU window shows\n"
                                  << Dump("cpu.txt") << "and the Disassembly window\n"
                                  << Dump("disassembly.txt");
    }

    // The Memory window's cursor is at the address.
    bool MemoryCursorAt(uint32_t address) const
    {
        const auto cells = Line("memory.txt", "cursor");
        return cells.size() > 1 && Hex(cells[1]) == address;
    }
    // The Memory window's drawn byte at an address ("byte", address, value, mark, x, y), or none.
    std::vector<std::string> MemoryByteLine(uint32_t address) const
    {
        char key[16];
        std::snprintf(key, sizeof key, "%08X", address);
        std::istringstream lines(Dump("memory.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 6 && cells[0] == "byte" && cells[1] == key) return cells;
        }
        return std::vector<std::string>();
    }
    // Types a text into the Memory window's address box (its old text deleted) and Return, until
    // `done` holds, four times at most; what `done` says then. Another window (the emulator window in
    // front at start, the CPU window once open) may lie over the Memory window: a click on a free part
    // of its title bar brings it to the front.
    bool TypeMemoryAddress(const std::string& text, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 4 && !done(); ++attempt) {
            if (!RaiseWindow(m_dir / "dump", "Memory##debugger")) continue;
            const auto box = Line("memory.txt", "control");  // the first control is the address box
            if (box.size() < 4u) continue;
            const auto [x, y] = Screen(box, 2);
            SlowClick(x, y);
            if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
            const auto gotoText = [&] {
                const auto cells = Line("memory.txt", "gototext");
                return cells.size() > 1 ? cells[1] : std::string();
            };
            SlowKey("End");  // a click may have put the cursor inside the text
            for (size_t left = gotoText().size(); left > 0; --left) SlowKey("BackSpace");
            for (const char c : text)
                SlowKey(c == '_'                                      ? std::string("underscore")
                        : std::isupper(static_cast<unsigned char>(c)) ? "shift+" + std::string(1, char(std::tolower(c)))
                                                                      : std::string(1, c));
            // Return only once the box shows the whole text (a key a busy frame lost is typed again).
            if (!PollUntil([&] { return gotoText() == text; }, 5s)) continue;
            SlowKey("Return");
            PollUntil(done, 10s);
        }
        return done();
    }

    // extraPrefs: more members of the saved preferences (",\"name\":value"...).
    // `arguments` go before --run ("--model", "A1200").
    void StartProgram(const fs::path& disk, const std::string& extraPrefs = "",
                      const std::vector<std::string>& arguments = {})
    {
        // Line-buffered, so the program's log lines reach the file as they are written.
        std::vector<std::string> line = {
            "/usr/bin/stdbuf",      "-oL", Program().string(), "--profile", (m_dir / "profile").string(),
            "-ADF=" + disk.string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        line.insert(line.end(), {"--run", "--turbo", "--mute"});
        LaunchWithDump(extraPrefs, line);
    }
    // Opens a window from its row of the Debug menu until the file it dumps appears.
    void OpenFromMenu(int rowY, const char* file)
    {
        for (int attempt = 0; attempt < 4 && Dump(file).empty(); ++attempt) {
            SlowClick(kDebugTitleX, kMenuBarY);
            PollUntil([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 10s);
            Screenshot("debugger_menu.png");
            SlowClick(kDebugTitleX + 30, rowY);
            PollUntil([&] { return !Dump(file).empty(); }, 5s);
        }
        ASSERT_FALSE(Dump(file).empty()) << file << " was not opened from the Debug menu";
    }
    // The value and state cells of the CPU window's extended register `name` ("-------- absent"),
    // "missing" when it is not listed.
    std::string Extended(const std::string& name) const
    {
        std::istringstream lines(Dump("cpu.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 4 && cells[0] == "ext" && cells[1] == name) return cells[2] + " " + cells[3];
        }
        return "missing";
    }
    // Right-clicks the point `where` answers until the context menu is drawn (with the items `expect`
    // among its items), keeps a screenshot of it, and clicks its item `choose`.
    void ChooseFromMenu(const std::function<std::pair<int, int>()>& where, const std::string& choose,
                        const char* screenshot, const std::vector<std::string>& expect = {})
    {
        const auto item = [&](const std::string& label) {
            std::istringstream lines(Dump("debugger_menu.txt"));
            for (std::string line; std::getline(lines, line);) {
                const auto c = Cells(line);
                if (c.size() == 4 && c[0] == "menu" && c[1] == label) return Screen(c, 2);
            }
            return std::pair<int, int>{-1, -1};
        };
        for (int attempt = 0; attempt < 3 && item(choose).first < 0; ++attempt) {
            const auto [x, y] = where();
            ASSERT_GE(x, 0) << "nothing to right-click:\n" << Dump("cpu.txt") << Dump("disassembly.txt");
            SlowClick(x, y, 3);
            PollUntil([&] { return item(choose).first >= 0; }, 10s);
        }
        ASSERT_GE(item(choose).first, 0) << "the menu did not open:\n" << Dump("debugger_menu.txt");
        for (const std::string& label : expect)
            EXPECT_GE(item(label).first, 0) << label << " is not in the menu:\n" << Dump("debugger_menu.txt");
        Screenshot(screenshot);
        const auto [x, y] = item(choose);
        m_lastMenuClick = {x, y};
        SlowClick(x, y);
        PollUntil([&] { return item(choose).first < 0; }, 10s);
    }
    // The screen point ChooseFromMenu clicked its item at last.
    std::pair<int, int> m_lastMenuClick{-1, -1};

    // Turbo off: Shift held over the whole press (a frame that sees F5 without it pauses the machine);
    // the four key events taken by the program's frames.
    static void TurboOff() { PacedKeys("key shift+F5", 4); }
    // Starts the program on a disk whose startup-sequence runs one of the test programs.
    void StartWithProgram(const std::string& name, const std::string& extraPrefs = "",
                          const std::vector<std::string>& arguments = {})
    {
        const std::string programs = VSL_DISK_PROGRAMS;
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(
            {{"S/startup-sequence", vsl::testing::Bytes("Stack 20000\nDF0:" + name + "\n")},
             {name, vsl::testing::ReadFile(programs + "/" + name)}},
            error);
        ASSERT_FALSE(image.empty()) << error;
        const fs::path disk = m_dir / (name + ".adf");
        ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
        StartProgram(disk, extraPrefs, arguments);
    }
    // Waits for the program's log (its serial output) to hold a line the pattern finds; its groups in
    // order, empty when it never came.
    std::vector<std::string> WaitForLog(const std::regex& pattern)
    {
        std::vector<std::string> groups;
        PollUntil(
            [&] {
                const std::string out = ReadText(m_dir / "stdout.txt");
                std::smatch match;
                if (!std::regex_search(out, match, pattern)) return false;
                for (size_t i = 1; i < match.size(); ++i) groups.push_back(match[i]);
                return true;
            },
            300s);
        return groups;
    }
    // A screenshot of a fresh frame: the program redraws a paused machine only on events, so the
    // pointer is nudged first and the frames that took it drawn.
    static void FreshScreenshot(const std::string& name)
    {
        NudgePointer();
        Screenshot(name);
    }
    // A key pressed and let go, its press and release (and character) taken by the program's frames.
    static void SlowKey(const std::string& key) { PacedKeys("key " + key, 2); }
};

TEST_F(DebuggerWindowsTest, GutterBreakpointStopsTheProgramAndStepsFollowObjdumpUnderRealInput)
{
    const std::string programs = VSL_DISK_PROGRAMS;
    const Listing listing = ReadListing(programs + "/debugtest.elf");
    ASSERT_TRUE(listing.symbols.count("Checkpoint") && listing.symbols.count("CheckpointReached"));
    StartWithProgram("debugtest");
    if (HasFatalFailure()) return;

    // The program says where AROS loaded it (its serial output goes into the log).
    const std::vector<std::string> said = WaitForLog(std::regex("debugtest: base ([0-9A-F]{8})"));
    ASSERT_EQ(said.size(), 1u) << "the program never said where it was loaded";
    const uint32_t base = Hex(said[0]);
    const uint32_t checkpoint = base + listing.symbols.at("Checkpoint");
    Screenshot("debugger_booted.png");

    // Turbo off (Shift+F5), then Debug > CPU and Debug > Disassembly.
    // Shift held over the whole press: a frame that sees F5 without it would pause the machine instead.
    TurboOff();
    OpenFromMenu(kCpuRowY, "cpu.txt");
    OpenFromMenu(kDisassemblyRowY, "disassembly.txt");
    ASSERT_TRUE(PollUntil([&] { return Cpu("state") == "running"; }, 30s))
        << "the CPU window does not show a running machine:\n"
        << Dump("cpu.txt");
    Screenshot("debugger_windows_open.png");

    // Debug > Call Stack and Debug > Profile open beside them; the Profile window's "CPU Trace" then
    // records every instruction of each frame.
    const auto profileCell = [&](const std::string& key, size_t cell) {
        const auto cells = Line("profile.txt", key);
        return cells.size() > cell ? cells[cell] : std::string();
    };
    const auto openUntil = [&](std::initializer_list<int> rows, const std::function<bool()>& open, const char* what) {
        for (size_t attempt = 0; attempt < 4 && !open(); ++attempt) {
            SlowClick(kDebugTitleX, kMenuBarY);
            PollUntil([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 10s);
            SlowClick(kDebugTitleX + 30, *(rows.begin() + attempt % rows.size()));
            PollUntil(open, 5s);
        }
        ASSERT_TRUE(open()) << what << " was not opened from the Debug menu:\n" << Dump("profile.txt");
    };
    openUntil(
        {kCallStackRowY}, [&] { return !profileCell("stackmode", 1).empty(); }, "Call Stack");
    if (HasFatalFailure()) return;
    openUntil(
        {kProfileRowY, kProfileRowY - 6, kProfileRowY + 6}, [&] { return !profileCell("cputrace", 1).empty(); },
        "Profile");
    if (HasFatalFailure()) return;
    for (int attempt = 0; attempt < 3 && profileCell("cputrace", 1) != "1"; ++attempt) {
        const auto box = Line("profile.txt", "cputrace");
        ASSERT_EQ(box.size(), 4u) << Dump("profile.txt");
        const auto [x, y] = Screen(box, 2);
        ClickIn("Profile##debugger", x, y);
        PollUntil([&] { return profileCell("cputrace", 1) == "1"; }, 10s);
    }
    ASSERT_EQ(profileCell("cputrace", 1), "1") << Dump("profile.txt");
    ASSERT_TRUE(PollUntil([&] { return !Line("profile.txt", "row").empty(); }, 30s)) << Dump("profile.txt");
    Screenshot("debugger_profile_running.png");

    // Break.
    for (int attempt = 0; attempt < 3 && Cpu("state") != "paused"; ++attempt) {
        ClickCpuButton(0);
        PollUntil([&] { return Cpu("state") == "paused"; }, 10s);
    }
    ASSERT_EQ(Cpu("state"), "paused") << Dump("cpu.txt");

    // The CPU window's extended part names the machine's 68000: A7 is the stack pointer its mode says,
    // and the registers and groups a 68000 lacks say so.
    const auto a7 = Line("cpu.txt", "A7");
    ASSERT_EQ(a7.size(), 3u) << Dump("cpu.txt");
    EXPECT_EQ(Line("cpu.txt", "model").at(1), "68000") << Dump("cpu.txt");
    EXPECT_EQ(Extended(a7[2]), a7[1] + " on") << Dump("cpu.txt");
    EXPECT_EQ(Extended("VBR"), "-------- absent");
    EXPECT_NE(Dump("cpu.txt").find("System & Cache  - none on a 68000###cpu_group_1"), std::string::npos);
    EXPECT_NE(Dump("cpu.txt").find("FPU  - none on a 68000###cpu_group_fpu"), std::string::npos);
    Screenshot("debugger_cpu_extended.png");

    // Checkpoint's address typed into the address box; its row appears in the table.
    char typed[16];
    std::snprintf(typed, sizeof typed, "%08X", checkpoint);
    char lowerTyped[16];
    std::snprintf(lowerTyped, sizeof lowerTyped, "%x", checkpoint);
    const auto row = [&]() -> std::vector<std::string> { return Line("disassembly.txt", typed); };
    // A cell of Checkpoint's row: 3 "pc" or "-", 4 the breakpoint ("on", "off", "-").
    const auto rowCell = [&](size_t cell) {
        const auto cells = row();
        return cells.size() > cell ? cells[cell] : std::string();
    };
    // The box is clicked until it has the keyboard, the address typed until the box shows it whole.
    const auto boxText = [&] {
        const auto box = Line("disassembly.txt", "goto");
        return box.size() > 3 ? box[3] : std::string();
    };
    for (int attempt = 0; attempt < 4 && row().empty(); ++attempt) {
        const auto box = Line("disassembly.txt", "goto");
        ASSERT_GE(box.size(), 3u) << Dump("disassembly.txt");
        const auto [x, y] = Screen(box, 1);
        // The windows opened after it may cover the box.
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Disassembly##debugger", x, y))
            << ReadText(m_dir / "dump" / "windows.txt");
        if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
        SlowKey("End");  // a click may have put the cursor inside the text
        for (size_t left = boxText().size(); left > 0; --left) SlowKey("BackSpace");
        for (const char c : std::string(lowerTyped)) SlowKey(std::string(1, c));
        if (!PollUntil([&] { return boxText() == lowerTyped; }, 5s)) continue;
        Input("key Return");
        PollUntil([&] { return !row().empty(); }, 10s);
    }
    ASSERT_FALSE(row().empty()) << "Checkpoint's row is not drawn:\n" << Dump("disassembly.txt");

    // A click in its gutter sets the breakpoint. The table may still be scrolling to the typed address
    // on a slow machine, so the row's place is read until two reads frames apart agree, and a
    // breakpoint a click set on another row (the table moved under it) is clicked away again: a second
    // breakpoint would stop the Step Over below inside the call.
    const auto strayBreakpoints = [&] {
        std::vector<std::vector<std::string>> stray;
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() >= 5 && c[0] != typed && c[4] == "on") stray.push_back(c);
        }
        return stray;
    };
    const auto settledRow = [&] {
        std::vector<std::string> cells;
        PollUntil(
            [&] {
                const auto first = row();
                NudgePointer();  // frames drawn after the first read
                cells = row();
                return cells.size() >= 5 && cells == first;
            },
            10s);
        return cells;
    };
    for (int attempt = 0; attempt < 4 && (rowCell(4) != "on" || !strayBreakpoints().empty()); ++attempt) {
        for (const auto& stray : strayBreakpoints()) {
            const auto [x, y] = Screen(stray, 1);
            ClickIn("Disassembly##debugger", x, y);
            PollUntil([&] { return strayBreakpoints().empty(); }, 10s);
        }
        if (rowCell(4) == "on") continue;
        const auto cells = settledRow();
        ASSERT_GE(cells.size(), 5u) << Dump("disassembly.txt");
        const auto [x, y] = Screen(cells, 1);
        ClickIn("Disassembly##debugger", x, y);
        PollUntil([&] { return rowCell(4) == "on"; }, 10s);
    }
    ASSERT_EQ(rowCell(4), "on") << Dump("disassembly.txt");
    ASSERT_TRUE(strayBreakpoints().empty()) << "a breakpoint is set on another row:\n" << Dump("disassembly.txt");
    Screenshot("debugger_breakpoint_set.png");

    // Resume: the machine runs until it stops at Checkpoint; the Disassembly window shows the PC's row.
    ClickUntilPausedAt(0, checkpoint, "Resume to the breakpoint");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return rowCell(3) == "pc"; }, 10s)) << Dump("disassembly.txt");
    Screenshot("debugger_stopped_at_checkpoint.png");

    // The Call Stack window unwinds the halted stack: Checkpoint, then main right after its call.
    const auto stackFrames = [&] {
        std::vector<std::vector<std::string>> frames;
        std::istringstream lines(Dump("profile.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() >= 6 && c[0] == "frame") frames.push_back(c);
        }
        return frames;
    };
    ASSERT_TRUE(PollUntil([&] { return profileCell("stackmode", 1) == "Live" && stackFrames().size() >= 2; }, 10s))
        << Dump("profile.txt");
    EXPECT_EQ(Hex(stackFrames()[0][3]), checkpoint);
    const uint32_t returnOffset = Hex(stackFrames()[1][3]) - base;
    bool afterCall = false;
    for (const auto& [at, next] : listing.instructions)
        afterCall =
            afterCall || (next.first == returnOffset && (next.second == "jsr" || next.second.rfind("bsr", 0) == 0));
    EXPECT_TRUE(afterCall) << "the caller's frame is not right after a call:\n" << Dump("profile.txt");
    EXPECT_GE(returnOffset, listing.symbols.at("main"));
    Screenshot("debugger_call_stack.png");

    // Step, Step, ...: each moves to the next instruction objdump lists, through Checkpoint's return.
    uint32_t offset = listing.symbols.at("Checkpoint");
    for (int step = 0; step < 2; ++step) {
        offset = listing.instructions.at(offset).first;
        ClickUntilPausedAt(3, base + offset, "Step " + std::to_string(step + 1));
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(offset, listing.symbols.at("CheckpointReached"));
    // At CheckpointReached D0 holds the round and D1 the value the program computed for it.
    const uint32_t round = Hex(Cpu("D0"));
    const uint32_t value = round * 3 + 7 + ((round * round) & 0xFF) * 0x10000;
    EXPECT_EQ(Hex(Cpu("D1")), value) << "round " << round << "\n" << Dump("cpu.txt");
    Screenshot("debugger_checkpoint_reached.png");

    // Step Over on instructions that call nothing steps one; on a call it runs the call and stops
    // after it. Through nop and rts back into main, then on to the next call there and over it.
    bool steppedOverACall = false;
    for (int step = 0; step < 16 && !steppedOverACall; ++step) {
        const auto& [next, mnemonic] = listing.instructions.at(offset);
        steppedOverACall = mnemonic == "jsr" || mnemonic == "bsrw" || mnemonic == "bsrs" || mnemonic == "bsrl";
        if (mnemonic == "rts") {
            // Back in main, after the call into Checkpoint: the address on the stack says where.
            ClickCpuButton(4);
            ASSERT_TRUE(PollUntil([&] { return Cpu("state") == "paused" && Hex(Cpu("PC")) != base + offset; }, 60s));
            offset = Hex(Cpu("PC")) - base;
            ASSERT_TRUE(listing.instructions.count(offset)) << "Step Over of rts stopped outside the program";
            continue;
        }
        ClickUntilPausedAt(4, base + next, "Step Over " + mnemonic);
        if (HasFatalFailure()) return;
        offset = next;
    }
    EXPECT_TRUE(steppedOverACall) << "no call met within 16 steps";
    Screenshot("debugger_stepped_over.png");

    // Resume: the machine runs on and stops at the breakpoint again, a later round.
    ClickUntilPausedAt(0, checkpoint, "Resume to the next round");
    if (HasFatalFailure()) return;
    Screenshot("debugger_stopped_again.png");

    // A6 holds Select's address (main keeps it there): a right click on its value in the CPU window
    // opens the address menu, whose "Disassemble" moves the Disassembly window to Select.
    const uint32_t select = base + listing.symbols.at("Select");
    ASSERT_EQ(Hex(Cpu("A6")), select) << Dump("cpu.txt");
    const auto navigated = [&] {
        const auto nav = Line("disassembly.txt", "nav");
        return nav.size() > 1 && nav[1] != "-" ? Hex(nav[1]) : 0u;
    };
    ChooseFromMenu(
        [&] {
            std::istringstream lines(Dump("cpu.txt"));
            for (std::string line; std::getline(lines, line);) {
                const auto c = Cells(line);
                if (c.size() == 4 && c[0] == "reglink" && c[1] == "A6") return Screen(c, 2);
            }
            return std::pair<int, int>{-1, -1};
        },
        "Disassemble", "debugger_address_menu.png");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return navigated() == select; }, 10s)) << Dump("disassembly.txt");

    // SerialText's first branch (BNE.B) is a link to its target: a left click moves the window there.
    const uint32_t branch = base + listing.symbols.at("SerialText") + 6;
    ASSERT_EQ(listing.instructions.at(branch - base).second, "bnes");
    const uint32_t target = base + listing.symbols.at("SerialText") + 10;
    const auto linkOf = [&](uint32_t lineAddress, const char* kind) -> std::pair<int, int> {
        char key[16];
        std::snprintf(key, sizeof key, "%08X", lineAddress);
        std::istringstream lines(Dump("disassembly.txt"));
        bool inRow = false;
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.empty()) continue;
            if (c[0] != "link") inRow = c[0] == key;
            if (inRow && c[0] == "link" && c.size() == 5 && c[4] == kind) return Screen(c, 1);
        }
        return {-1, -1};
    };
    ASSERT_TRUE(PollUntil([&] { return linkOf(branch, "nav").first >= 0; }, 10s)) << "the branch's link is not drawn:\n"
                                                                                  << Dump("disassembly.txt");
    for (int attempt = 0; attempt < 3 && navigated() != target; ++attempt) {
        const auto [x, y] = linkOf(branch, "nav");
        ClickIn("Disassembly##debugger", x, y);
        PollUntil([&] { return navigated() == target; }, 10s);
    }
    ASSERT_EQ(navigated(), target) << Dump("disassembly.txt");
    Screenshot("debugger_link_followed.png");

    // The target reads the serial port's register ($00DFF018, a link to memory): a right click on it
    // opens the line's context menu with the operand's items; "Set breakpoint" sets one on the line.
    char targetKey[16];
    std::snprintf(targetKey, sizeof targetKey, "%08X", target);
    const auto targetBreakpoint = [&] {
        const auto cells = Line("disassembly.txt", targetKey);
        return cells.size() > 4 ? cells[4] : std::string();
    };
    const auto selectedRow = [&] {
        const auto cells = Line("disassembly.txt", "selected");
        return cells.size() > 1 ? cells[1] : std::string();
    };
    const std::string selectedBefore = selectedRow();
    ASSERT_FALSE(selectedBefore.empty()) << Dump("disassembly.txt");
    ChooseFromMenu([&] { return linkOf(target, "mem"); }, "Set breakpoint", "debugger_context_menu.png",
                   {"Follow operand in disassembly", "Show operand in memory", "Copy hex bytes"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return targetBreakpoint() == "on"; }, 10s)) << Dump("disassembly.txt");
    // The menu took the click: the row of the listing under its item was not selected by it.
    std::string rowUnderItem;
    {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() >= 6 && c[0].size() == 8 && std::isxdigit(static_cast<unsigned char>(c[0][0])) &&
                std::abs(kWindowY + std::stoi(c[2]) - m_lastMenuClick.second) <= 8)
                rowUnderItem = c[0];
        }
    }
    EXPECT_FALSE(rowUnderItem.empty()) << "no row of the listing lay under the menu item at " << m_lastMenuClick.second
                                       << ":\n"
                                       << Dump("disassembly.txt");
    FreshScreenshot("debugger_context_menu_taken.png");
    EXPECT_EQ(selectedRow(), selectedBefore) << "the click on the menu item selected row " << rowUnderItem << ":\n"
                                             << Dump("disassembly.txt");

    // "Show Documentation" opens the pane under the code with the clicked line's instruction.
    for (int attempt = 0; attempt < 3 && Line("disassembly.txt", "docs").at(1) != "1"; ++attempt) {
        const auto box = Line("disassembly.txt", "docsbox");
        ASSERT_EQ(box.size(), 3u) << Dump("disassembly.txt");
        const auto [x, y] = Screen(box, 1);
        ClickIn("Disassembly##debugger", x, y);
        PollUntil([&] { return Line("disassembly.txt", "docs").at(1) == "1"; }, 10s);
    }
    const auto docKey = [&] {
        const auto docs = Line("disassembly.txt", "docs");
        return docs.size() > 2 ? docs[2] : std::string();
    };
    for (int attempt = 0; attempt < 3 && docKey() != "move"; ++attempt) {
        const auto cells = Line("disassembly.txt", targetKey);
        ASSERT_GE(cells.size(), 5u) << Dump("disassembly.txt");
        const auto [x, y] = Screen(cells, 1);
        ClickIn("Disassembly##debugger", x + 60, y);  // the address cell, right of the gutter
        PollUntil([&] { return docKey() == "move"; }, 10s);
    }
    ASSERT_EQ(docKey(), "move") << Dump("disassembly.txt");
    Screenshot("debugger_documentation.png");

    // The Profile lists the last traced frame most expensive first; its top row, clicked, shows that
    // instruction's first execution in the Disassembly window's trace mode, with its measured colour
    // clocks and its textbook cycles.
    std::vector<std::vector<std::string>> profileRows;
    {
        std::istringstream lines(Dump("profile.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() == 7 && c[0] == "row") profileRows.push_back(c);
        }
    }
    ASSERT_GE(profileRows.size(), 3u) << Dump("profile.txt");
    EXPECT_GE(std::stoul(profileRows[0][3]), std::stoul(profileRows[1][3]));
    EXPECT_GE(std::stoul(profileRows[1][3]), std::stoul(profileRows[2][3]));
    const std::string hot = profileRows[0][1];
    const auto selectedTraceRow = [&]() -> std::vector<std::string> {
        std::istringstream lines(Dump("profile.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() == 9 && c[0] == "trace" && c[8] == "selected") return c;
        }
        return {};
    };
    for (int attempt = 0; attempt < 3 && selectedTraceRow().empty(); ++attempt) {
        const auto [x, y] = Screen(profileRows[0], 5);
        ClickIn("Profile##debugger", x, y);
        PollUntil([&] { return profileCell("disasm", 1) == "trace" && !selectedTraceRow().empty(); }, 10s);
    }
    const auto traced = selectedTraceRow();
    ASSERT_FALSE(traced.empty()) << Dump("profile.txt") << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_EQ(traced[3], "$" + hot);
    EXPECT_NE(traced[5], "-1") << "the textbook cycles of " << traced[7];
    FreshScreenshot("debugger_trace_mode.png");

    // The CPU window follows the trace selection: the selected instruction's registers under a banner
    // naming its beam position and address.
    const std::string banner = "TRACE @ " + traced[2] + " - [" + traced[3] + "]";
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto cells = Line("cpu.txt", "trace");
            return cells.size() == 2 && cells[1] == banner;
        },
        10s))
        << "wanted " << banner << " in\n"
        << Dump("cpu.txt");
    EXPECT_EQ(Line("cpu.txt", "PC").at(1), hot) << Dump("cpu.txt");
    Screenshot("debugger_cpu_trace_entry.png");
}

// The Memory and Breakpoints windows on a program that counts into a variable: the variable's address
// typed into the Memory window's address box shows its bytes; four of them selected with the mouse and
// locked to 5 through the context menu's "Set value..." dialog read 5 while the program keeps counting;
// "Remove lock" lets the count go on; the Allocations tab lists the OS's chip and fast memory. Then a
// PC breakpoint at the program's Count, added through the Breakpoints window's dialog, stops the
// machine there, and Clear All empties the list. A label typed for Count in the Annotations window
// shows above Count in the Disassembly window, which also names the program's AllocMem call. A write
// watchpoint, a raster line and a one-shot KPrintF text set through the Breakpoints window each stop
// the machine. The label is in the profile's file (read by Python's JSON tool) and back after the
// program restarts, and a lock added in the Trainer window switches on.
TEST_F(DebuggerWindowsTest, AValueLockedFromTheMemoryWindowStaysWhileTheProgramWritesItUnderRealInput)
{
    const std::string programs = VSL_DISK_PROGRAMS;
    if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {"memtest"}); !missing.empty())
        GTEST_SKIP() << missing;
    // The windows this walk clicks through at the places a user has them.
    SaveTiledDebuggerLayout();
    StartWithProgram("memtest", R"(,"showDebugMemory":true,"showDebugBreakpoints":true,"showAnnotations":true,)"
                                R"("showDebugDisassembly":true)");
    if (HasFatalFailure()) return;
    const std::vector<std::string> said = WaitForLog(std::regex("memtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8})"));
    ASSERT_EQ(said.size(), 2u) << "the program never said where its counter is";
    const uint32_t base = Hex(said[0]);
    const uint32_t counter = Hex(said[1]);
    TurboOff();
    ASSERT_TRUE(PollUntil([&] { return !Line("memory.txt", "region").empty(); }, 30s))
        << "the Memory window shows no regions:\n"
        << Dump("memory.txt");

    // The counter's address typed into the address box.
    const auto cursorAt = [&](uint32_t address) { return MemoryCursorAt(address); };
    const auto byteLine = [&](uint32_t address) { return MemoryByteLine(address); };
    const auto raiseMemory = [&] { return RaiseWindow(m_dir / "dump", "Memory##debugger"); };
    const auto goTo = [&](uint32_t address) {
        char lowerTyped[16];
        std::snprintf(lowerTyped, sizeof lowerTyped, "%x", address);
        return TypeMemoryAddress(lowerTyped, [&] { return cursorAt(address) && !byteLine(address).empty(); });
    };
    const bool atCounter = goTo(counter);
    FreshScreenshot("memory_address_typed.png");
    ASSERT_TRUE(atCounter) << "counter " << std::hex << counter << "\n"
                           << Dump("memory.txt") << ReadText(m_dir / "dump" / "keyboard.txt");

    // Four bytes selected: a click on the first, a Shift+click on the last.
    const auto selectionIs = [&](uint32_t length) {
        const auto cells = Line("memory.txt", "cursor");
        return cells.size() > 2 && std::stoul(cells[2]) == length;
    };
    for (int attempt = 0; attempt < 3 && !selectionIs(4); ++attempt) {
        const auto first = byteLine(counter);
        const auto last = byteLine(counter + 3);
        ASSERT_FALSE(first.empty() || last.empty()) << Dump("memory.txt");
        const auto [x0, y0] = Screen(first, 4);
        const auto [x3, y3] = Screen(last, 4);
        ClickIn("Memory##debugger", x0, y0);
        PacedKeys("keydown shift", 1);
        SlowClick(x3, y3);
        PacedKeys("keyup shift", 1);
        PollUntil([&] { return selectionIs(4); }, 5s);
    }
    ASSERT_TRUE(selectionIs(4)) << Dump("memory.txt");

    // Right-click, "Set value...", 5 typed over the selected value, Lock.
    const auto menuItem = [&](const std::string& label) { return NamedLine("memory.txt", "menu", label); };
    const auto rightClickMenu = [&] {
        for (int attempt = 0; attempt < 3 && menuItem("Set value...").empty(); ++attempt) {
            const auto [x, y] = Screen(byteLine(counter + 1), 4);
            SlowClick(x, y, 3);
            PollUntil([&] { return !menuItem("Set value...").empty(); }, 5s);
        }
        if (menuItem("Set value...").empty()) Screenshot("memory_context_menu_missing.png");
        ASSERT_FALSE(menuItem("Set value...").empty()) << Dump("memory.txt");
    };
    rightClickMenu();
    ASSERT_TRUE(selectionIs(4)) << "a right click inside the selection keeps it";
    FreshScreenshot("memory_context_menu.png");
    {
        const auto [x, y] = Screen(menuItem("Set value..."), 2);
        SlowClick(x, y);
    }
    ASSERT_TRUE(PollUntil([&] { return !Line("memory.txt", "dialog").empty(); }, 10s)) << Dump("memory.txt");
    const auto dialog = Line("memory.txt", "dialog");
    ASSERT_EQ(dialog.size(), 4u);
    EXPECT_EQ(Hex(dialog[1]), counter);
    EXPECT_EQ(dialog[2], "4") << "four bytes selected give a 32-bit value";
    ASSERT_TRUE(PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s))
        << "the value field does not have the keyboard";
    SlowKey("5");
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto d = Line("memory.txt", "dialog");
            return d.size() == 4 && d[3] == "5";
        },
        5s))
        << Dump("memory.txt");
    FreshScreenshot("memory_set_value.png");
    {
        const auto lock = [&] {
            std::istringstream lines(Dump("memory.txt"));
            for (std::string line; std::getline(lines, line);) {
                const auto cells = Cells(line);
                if (cells.size() == 4 && cells[0] == "control" && cells[1] == "lock") return cells;
            }
            return std::vector<std::string>();
        }();
        ASSERT_FALSE(lock.empty()) << Dump("memory.txt");
        const auto [x, y] = Screen(lock, 2);
        ClickIn("Memory##debugger", x, y);
    }
    char forcing[64];
    std::snprintf(forcing, sizeof forcing, "Forcing $00000005 at $%08X.", counter);
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto status = Line("memory.txt", "status");
            return status.size() > 2 && status[2] == forcing;
        },
        10s))
        << Dump("memory.txt");

    // The counter reads 00 00 00 05, marked as a set lock, for a good while of the program's counting.
    const auto counterBytes = [&] {
        std::string bytes;
        for (uint32_t i = 0; i < 4; ++i) {
            const auto cells = byteLine(counter + i);
            bytes += cells.empty() ? "??" : cells[2];
        }
        return bytes;
    };
    ASSERT_TRUE(PollUntil([&] { return counterBytes() == "00000005"; }, 10s)) << Dump("memory.txt");
    // Each look once the program has counted five more rounds (it prints each round it counts).
    size_t outputSeen = ReadText(m_dir / "stdout.txt").size();
    const auto roundsSince = [&](size_t from) {
        const std::string out = ReadText(m_dir / "stdout.txt");
        int rounds = 0;
        for (size_t at = out.find("memtest: round ", from); at != std::string::npos;
             at = out.find("memtest: round ", at + 1))
            ++rounds;
        return rounds;
    };
    for (int look = 0; look < 10; ++look) {
        ASSERT_TRUE(PollUntil([&] { return roundsSince(outputSeen) >= 5; }, 60s))
            << "the program stopped counting at look " << look;
        outputSeen = ReadText(m_dir / "stdout.txt").size();
        ASSERT_EQ(counterBytes(), "00000005") << "look " << look;
        EXPECT_EQ(byteLine(counter)[3], "set");
    }
    FreshScreenshot("memory_value_locked.png");

    // "Remove lock": the count goes on.
    rightClickMenu();
    {
        const auto [x, y] = Screen(menuItem("Remove lock"), 2);
        SlowClick(x, y);
    }
    ASSERT_TRUE(
        PollUntil([&] { return counterBytes() != "00000005" && counterBytes().find('?') == std::string::npos; }, 10s))
        << Dump("memory.txt");
    EXPECT_TRUE(Line("memory.txt", "lock").empty()) << Dump("memory.txt");
    FreshScreenshot("memory_value_unlocked.png");

    // The Allocations tab lists chip and fast memory.
    for (int attempt = 0; attempt < 3 && Line("memory.txt", "group").empty(); ++attempt) {
        const auto tab = Line("memory.txt", "tab");
        ASSERT_GE(tab.size(), 4u) << Dump("memory.txt");
        const auto [x, y] = Screen(tab, 2);
        ClickIn("Memory##debugger", x, y);
        PollUntil([&] { return !Line("memory.txt", "group").empty(); }, 5s);
    }
    const auto chip = Line("memory.txt", "group");
    ASSERT_GE(chip.size(), 6u) << Dump("memory.txt");
    EXPECT_EQ(chip[1], "CHIP Memory");
    EXPECT_GT(std::stoul(chip[2]), 0u);
    EXPECT_EQ(std::stoul(chip[2]), std::stoul(chip[3]) + std::stoul(chip[4])) << "total = free + used";
    FreshScreenshot("memory_allocations.png");

    // AllocMem by the program, seen in the Allocations tab: in the Inspector tab the request word's third
    // byte is clicked and "3" typed, which asks the program for $3000 bytes of chip and of fast memory.
    // Each group's used memory then grows by the block (exec rounds to 8 bytes; AROS keeps up to a few
    // dozen bytes of its own) and its free memory shrinks by as much.
    const auto group = [&](const std::string& name) -> std::vector<uint64_t> {
        std::istringstream lines(Dump("memory.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 6 && cells[0] == "group" && cells[1] == name)
                return {std::stoull(cells[2]), std::stoull(cells[3]), std::stoull(cells[4])};
        }
        return {};
    };
    const std::vector<uint64_t> chipBefore = group("CHIP Memory"), fastBefore = group("FAST Memory");
    ASSERT_EQ(chipBefore.size(), 3u) << Dump("memory.txt");
    const std::vector<std::string> requestSaid = WaitForLog(std::regex("memtest: base .* request ([0-9A-F]{8})"));
    ASSERT_EQ(requestSaid.size(), 1u);
    const uint32_t request = Hex(requestSaid[0]);
    const auto clickTab = [&](const char* kind) {
        const auto tab = Line("memory.txt", kind);
        ASSERT_GE(tab.size(), 4u) << Dump("memory.txt");
        const auto [x, y] = Screen(tab, 2);
        ClickIn("Memory##debugger", x, y);
    };
    for (int attempt = 0; attempt < 3 && !Line("memory.txt", "group").empty(); ++attempt) {
        clickTab("inspectortab");
        PollUntil([&] { return Line("memory.txt", "group").empty(); }, 5s);
    }
    ASSERT_TRUE(goTo(request)) << Dump("memory.txt");
    const std::regex allocated("memtest: chip ([0-9A-F]{8}) fast ([0-9A-F]{8}) size 00003000");
    const auto saidAllocated = [&] { return std::regex_search(ReadText(m_dir / "stdout.txt"), allocated); };
    for (int attempt = 0; attempt < 3 && !saidAllocated(); ++attempt) {
        const auto third = byteLine(request + 2);
        ASSERT_FALSE(third.empty()) << Dump("memory.txt");
        const auto [x, y] = Screen(third, 4);
        ClickIn("Memory##debugger", x, y);
        if (!PollUntil([&] { return cursorAt(request + 2); }, 5s)) continue;
        SlowKey("3");
        PollUntil(saidAllocated, 20s);
    }
    const std::vector<std::string> blocks = WaitForLog(allocated);
    ASSERT_EQ(blocks.size(), 2u) << "the program did not allocate";
    EXPECT_NE(Hex(blocks[0]), 0u) << "no chip memory was given";
    for (int attempt = 0; attempt < 3 && Line("memory.txt", "group").empty(); ++attempt) {
        clickTab("tab");
        PollUntil([&] { return !Line("memory.txt", "group").empty(); }, 5s);
    }
    const auto grewBy = [](const std::vector<uint64_t>& before, const std::vector<uint64_t>& after) {
        return after.size() == 3 && before.size() == 3 && after[2] >= before[2] + 0x3000 &&
               after[2] <= before[2] + 0x3000 + 256 && after[0] - after[1] == after[2] &&
               before[1] - after[1] == after[2] - before[2];
    };
    // The tab reads the lists again once a second.
    ASSERT_TRUE(PollUntil([&] { return grewBy(chipBefore, group("CHIP Memory")); }, 10s))
        << "chip used before " << chipBefore.at(2) << "\n"
        << Dump("memory.txt");
    if (Hex(blocks[1]) != 0) {
        EXPECT_TRUE(PollUntil([&] { return grewBy(fastBefore, group("FAST Memory")); }, 10s)) << Dump("memory.txt");
    }
    FreshScreenshot("memory_allocations_after_allocmem.png");

    // Find in memory: with the Memory window focused (a byte clicked), Ctrl+F opens its find dialog;
    // "memtest" typed and Return finds the text, the cursor on it and its bytes spelling it; the dialog
    // closed, F3 steps on to another copy of the text (the program holds several).
    for (int attempt = 0; attempt < 3 && !Line("memory.txt", "group").empty(); ++attempt) {
        clickTab("inspectortab");
        PollUntil([&] { return Line("memory.txt", "group").empty(); }, 5s);
    }
    const auto findStatus = [&] { return Line("memory.txt", "findstatus"); };
    const auto findOpen = [&] {
        const auto cells = findStatus();
        return cells.size() > 1 && cells[1] == "open";
    };
    for (int attempt = 0; attempt < 3 && !findOpen(); ++attempt) {
        ASSERT_TRUE(goTo(request)) << Dump("memory.txt");
        const auto [x, y] = Screen(byteLine(request), 4);
        ClickIn("Memory##debugger", x, y);
        PacedKeys("key ctrl+f", 4);
        PollUntil(findOpen, 5s);
    }
    ASSERT_TRUE(findOpen()) << "Ctrl+F did not open the Memory window's find dialog:\n" << Dump("memory.txt");
    ASSERT_TRUE(PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s))
        << "the find text box does not have the keyboard";
    for (const char c : std::string("memtest")) SlowKey(std::string(1, c));
    SlowKey("Return");
    const auto foundAt = [&]() -> std::optional<uint32_t> {
        const auto cells = findStatus();
        if (cells.size() < 4 || cells[2] != "ok" || cells[3].rfind("Found at $", 0) != 0) return std::nullopt;
        return Hex(cells[3].substr(10));
    };
    const auto spells = [&](uint32_t at) {
        std::string bytes;
        for (uint32_t i = 0; i < 7; ++i) {
            const auto cells = byteLine(at + i);
            bytes += cells.empty() ? "??" : cells[2];
        }
        return bytes == "6D656D74657374" && cursorAt(at);
    };
    ASSERT_TRUE(PollUntil([&] { return foundAt() && spells(*foundAt()); }, 10s)) << Dump("memory.txt");
    const uint32_t firstHit = *foundAt();
    FreshScreenshot("memory_find_hit.png");
    for (int attempt = 0; attempt < 3 && findOpen(); ++attempt) {
        SlowKey("Escape");
        PollUntil([&] { return !findOpen(); }, 5s);
    }
    ASSERT_FALSE(findOpen()) << Dump("memory.txt");
    SlowKey("F3");
    ASSERT_TRUE(PollUntil([&] { return foundAt() && *foundAt() != firstHit && spells(*foundAt()); }, 10s))
        << "F3 did not step from $" << std::hex << firstHit << "\n"
        << Dump("memory.txt");
    FreshScreenshot("memory_find_next.png");
    // The toolbar's Find button opens the same dialog.
    for (int attempt = 0; attempt < 3 && !findOpen(); ++attempt) {
        std::vector<std::string> find;
        std::istringstream lines(Dump("memory.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 4 && cells[0] == "control" && cells[1] == "find") find = cells;
        }
        ASSERT_FALSE(find.empty()) << "no Find button in the Memory window's toolbar:\n" << Dump("memory.txt");
        const auto [x, y] = Screen(find, 2);
        ClickIn("Memory##debugger", x, y);
        PollUntil(findOpen, 5s);
    }
    if (!findOpen()) Screenshot("memory_find_button_missing.png");
    ASSERT_TRUE(findOpen()) << "the Find button did not open the find dialog:\n" << Dump("memory.txt");
    FreshScreenshot("memory_find_button.png");
    for (int attempt = 0; attempt < 3 && findOpen(); ++attempt) {
        SlowKey("Escape");
        PollUntil([&] { return !findOpen(); }, 5s);
    }
    ASSERT_FALSE(findOpen()) << Dump("memory.txt");

    // The Breakpoints window: Add, Count's address typed, Add; the machine stops there.
    const std::map<std::string, uint32_t> symbols = vsl::testing::ElfSymbols(programs + "/memtest.elf");
    ASSERT_TRUE(symbols.count("Count") && symbols.count("_start"));
    const uint32_t count = base + symbols.at("Count") - symbols.at("_start");
    const auto control = [&](const std::string& name) {
        std::istringstream lines(Dump("breakpoints.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 4 && cells[0] == "control" && cells[1] == name) return cells;
        }
        return std::vector<std::string>();
    };
    char countText[16];
    std::snprintf(countText, sizeof countText, "%08X", count);
    char countTyped[16];
    std::snprintf(countTyped, sizeof countTyped, "%x", count);
    const auto dialogAddress = [&] {
        const auto d = Line("breakpoints.txt", "dialog");
        return d.size() > 2 ? d[2] : std::string("-");
    };
    // Escape closes the Add dialog, with what was typed into it, and adds nothing.
    const auto dialogOpen = [&] { return !Line("breakpoints.txt", "dialog").empty(); };
    const auto breakpointRows = [&] {
        std::istringstream lines(Dump("breakpoints.txt"));
        size_t n = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            n += !cells.empty() && cells[0] == "row";
        }
        return n;
    };
    const size_t rowsBefore = breakpointRows();
    for (int attempt = 0; attempt < 3 && !dialogOpen(); ++attempt) {
        ASSERT_FALSE(control("add").empty()) << Dump("breakpoints.txt");
        const auto [x, y] = Screen(control("add"), 2);
        ClickIn("Breakpoints##debugger", x, y);
        PollUntil(dialogOpen, 5s);
    }
    ASSERT_TRUE(dialogOpen()) << Dump("breakpoints.txt");
    if (PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) SlowKey("4");
    FreshScreenshot("breakpoints_add_dialog_before_escape.png");
    for (int attempt = 0; attempt < 3 && dialogOpen(); ++attempt) {
        SlowKey("Escape");
        PollUntil([&] { return !dialogOpen(); }, 5s);
    }
    ASSERT_FALSE(dialogOpen()) << "Escape left the Add Breakpoint dialog open:\n" << Dump("breakpoints.txt");
    FreshScreenshot("breakpoints_add_dialog_escaped.png");
    EXPECT_EQ(breakpointRows(), rowsBefore) << Dump("breakpoints.txt");

    for (int attempt = 0; attempt < 3 && dialogAddress() != countTyped; ++attempt) {
        if (Line("breakpoints.txt", "dialog").empty()) {
            ASSERT_FALSE(control("add").empty()) << Dump("breakpoints.txt");
            const auto [x, y] = Screen(control("add"), 2);
            ClickIn("Breakpoints##debugger", x, y);
            if (!PollUntil([&] { return !Line("breakpoints.txt", "dialog").empty(); }, 5s)) continue;
        }
        if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) {
            const auto [x, y] = Screen(control("address"), 2);
            SlowClick(x, y);
            continue;
        }
        SlowKey("End");  // a click may have put the cursor inside the text
        for (size_t left = dialogAddress().size(); left > 0; --left) SlowKey("BackSpace");
        for (const char c : std::string(countTyped)) SlowKey(std::string(1, c));
        PollUntil([&] { return dialogAddress() == countTyped; }, 5s);
    }
    ASSERT_EQ(dialogAddress(), countTyped) << Dump("breakpoints.txt");
    FreshScreenshot("breakpoints_add_dialog.png");
    const auto rowOn = [&] {
        std::istringstream lines(Dump("breakpoints.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 5 && cells[0] == "row" && cells[2] == countText && cells[3] == "PC" && cells[4] == "on")
                return true;
        }
        return false;
    };
    for (int attempt = 0; attempt < 3 && !rowOn(); ++attempt) {
        const auto add = control("dialog_add");
        if (add.empty()) break;
        const auto [x, y] = Screen(add, 2);
        SlowClick(x, y);
        PollUntil(rowOn, 5s);
    }
    ASSERT_TRUE(rowOn()) << Dump("breakpoints.txt");
    const std::string hit = std::string("Last hit: PC $") + countText;
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto status = Line("breakpoints.txt", "status");
            return status.size() > 1 && status[1].rfind(hit, 0) == 0;
        },
        30s))
        << "the machine did not stop at Count:\n"
        << Dump("breakpoints.txt");
    FreshScreenshot("breakpoints_stopped_at_count.png");

    // The header's all-entries switch turns the one entry off and on again.
    const auto rowState = [&] {
        std::istringstream lines(Dump("breakpoints.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 5 && cells[0] == "row" && cells[2] == countText) return cells[4];
        }
        return std::string("-");
    };
    for (const char* wanted : {"off", "on"}) {
        for (int attempt = 0; attempt < 3 && rowState() != wanted; ++attempt) {
            ASSERT_FALSE(control("all").empty()) << Dump("breakpoints.txt");
            const auto [x, y] = Screen(control("all"), 2);
            ClickIn("Breakpoints##debugger", x, y);
            PollUntil([&] { return rowState() == wanted; }, 5s);
        }
        ASSERT_EQ(rowState(), wanted) << Dump("breakpoints.txt");
        FreshScreenshot(std::string("breakpoints_all_") + wanted + ".png");
    }

    // Count's address is a link: a click opens the Disassembly window there.
    const auto link = [&] { return NamedLine("breakpoints.txt", "link", countText); };
    const auto navigatedTo = [&] {
        const auto nav = Line("disassembly.txt", "nav");
        return nav.size() > 1 && nav[1] == countText;
    };
    ASSERT_FALSE(link().empty()) << Dump("breakpoints.txt");
    for (int attempt = 0; attempt < 3 && !navigatedTo(); ++attempt) {
        const auto [x, y] = Screen(link(), 2);
        ClickIn("Breakpoints##debugger", x, y);
        PollUntil(navigatedTo, 5s);
    }
    EXPECT_TRUE(navigatedTo()) << Dump("disassembly.txt");
    FreshScreenshot("breakpoints_address_link.png");

    // Clear All empties the list.
    for (int attempt = 0; attempt < 3 && !Line("breakpoints.txt", "row").empty(); ++attempt) {
        const auto [x, y] = Screen(control("clear"), 2);
        ClickIn("Breakpoints##debugger", x, y);
        PollUntil([&] { return Line("breakpoints.txt", "row").empty(); }, 5s);
    }
    EXPECT_TRUE(Line("breakpoints.txt", "row").empty()) << Dump("breakpoints.txt");
    FreshScreenshot("breakpoints_cleared.png");

    // The Annotations window: Count's address typed, "Label" chosen, a name typed, Enter.
    const char* const label = "counthere";
    const auto annotationRow = [&] {
        std::istringstream lines(Dump("annotations.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 3 && cells[0] == "row" && cells[1] == countText) return cells;
        }
        return std::vector<std::string>();
    };
    const auto annotationControl = [&](const std::string& kind, const std::string& name) {
        std::istringstream lines(Dump("annotations.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 4 && cells[0] == kind && cells[1] == name) return cells;
        }
        return std::vector<std::string>();
    };
    const auto form = [&] { return Line("annotations.txt", "form"); };
    // Clicks a text box until it has the keyboard and types into it until the form's cell shows the text.
    const auto typeInto = [&](const std::string& boxName, size_t cell, const std::string& text) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const auto f = form();
            if (f.size() > cell && f[cell] == text) return;
            const auto box = annotationControl("control", boxName);
            ASSERT_FALSE(box.empty()) << Dump("annotations.txt");
            const auto [x, y] = Screen(box, 2);
            ClickIn("Annotations##memory", x, y);
            if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
            const auto shown = form();
            SlowKey("End");  // a click may have put the cursor inside the text
            for (size_t left = shown.size() > cell ? shown[cell].size() : 0; left > 0; --left) SlowKey("BackSpace");
            for (const char c : text) SlowKey(std::string(1, c));
            PollUntil(
                [&] {
                    const auto now = form();
                    return now.size() > cell && now[cell] == text;
                },
                5s);
        }
        const auto f = form();
        ASSERT_TRUE(f.size() > cell && f[cell] == text) << Dump("annotations.txt");
    };
    ASSERT_TRUE(PollUntil([&] { return !form().empty(); }, 10s)) << "the Annotations window is not drawn";
    typeInto("address", 2, countTyped);
    for (int attempt = 0; attempt < 3 && form()[1] != "Label"; ++attempt) {
        if (annotationControl("item", "Label").empty()) {
            const auto [x, y] = Screen(annotationControl("control", "kind"), 2);
            ClickIn("Annotations##memory", x, y);
            PollUntil([&] { return !annotationControl("item", "Label").empty(); }, 5s);
        }
        if (annotationControl("item", "Label").empty()) continue;
        const auto [x, y] = Screen(annotationControl("item", "Label"), 2);
        SlowClick(x, y);
        PollUntil([&] { return form()[1] == "Label"; }, 5s);
    }
    ASSERT_EQ(form()[1], "Label") << Dump("annotations.txt");
    typeInto("text", 3, label);
    FreshScreenshot("annotations_label_typed.png");
    for (int attempt = 0; attempt < 3 && annotationRow().empty(); ++attempt) {
        SlowKey("Return");
        if (PollUntil([&] { return !annotationRow().empty(); }, 5s)) break;
        const auto [x, y] = Screen(annotationControl("control", "add"), 2);
        ClickIn("Annotations##memory", x, y);
        PollUntil([&] { return !annotationRow().empty(); }, 5s);
    }
    ASSERT_FALSE(annotationRow().empty()) << Dump("annotations.txt");
    EXPECT_EQ(annotationRow()[2], label);
    EXPECT_EQ(form()[2], "") << "the add row is emptied after an addition";
    EXPECT_EQ(form()[1], "Label") << "the add row keeps its kind";

    // The Disassembly window, stopped at Count, shows the label above it.
    const auto disassemblyLine = [&](const std::string& key, uint32_t address) {
        char at[16];
        std::snprintf(at, sizeof at, "%08X", address);
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 3 && cells[0] == key && cells[1] == at) return cells[2];
        }
        return std::string();
    };
    ASSERT_TRUE(PollUntil([&] { return disassemblyLine("label", count) == label; }, 10s)) << Dump("disassembly.txt");
    FreshScreenshot("disassembly_label.png");

    // The program's AllocMem call typed into the Disassembly window's address box: its JSR is named.
    ASSERT_TRUE(symbols.count("AllocMem"));
    const uint32_t allocMem = base + symbols.at("AllocMem") - symbols.at("_start");
    const auto named = [&] {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 3 && cells[0] == "suffix" && Hex(cells[1]) >= allocMem &&
                Hex(cells[1]) < allocMem + 32 && cells[2].find("exec/AllocMem()") != std::string::npos)
                return true;
        }
        return false;
    };
    char allocTyped[16];
    std::snprintf(allocTyped, sizeof allocTyped, "%x", allocMem);
    const auto disassemblyBox = [&] {
        const auto box = Line("disassembly.txt", "goto");
        return box.size() > 3 ? box[3] : std::string();
    };
    for (int attempt = 0; attempt < 4 && !named(); ++attempt) {
        // The emulator's window may lie over the address box: a click on a visible part of the
        // Disassembly window's title bar brings it to the front first.
        const auto window = Line("disassembly.txt", "window");
        ASSERT_GE(window.size(), 3u) << Dump("disassembly.txt");
        RaiseWindow(m_dir / "dump", "Disassembly##debugger");
        const auto box = Line("disassembly.txt", "goto");
        ASSERT_GE(box.size(), 3u) << Dump("disassembly.txt");
        const auto [x, y] = Screen(box, 1);
        // The windows opened after it may cover the box.
        ASSERT_TRUE(ClickInWindow(m_dir / "dump", "Disassembly##debugger", x, y))
            << ReadText(m_dir / "dump" / "windows.txt");
        if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
        SlowKey("End");  // a click may have put the cursor inside the text
        for (size_t left = disassemblyBox().size(); left > 0; --left) SlowKey("BackSpace");
        for (const char c : std::string(allocTyped)) SlowKey(std::string(1, c));
        if (!PollUntil([&] { return disassemblyBox() == allocTyped; }, 5s)) continue;
        SlowKey("Return");
        PollUntil(named, 10s);
    }
    ASSERT_TRUE(named()) << Dump("disassembly.txt");
    FreshScreenshot("disassembly_library_call.png");

    // The label is in the profile's file, which Python's JSON tool reads.
    const fs::path notes = m_dir / "profile" / "memory_annotations.json";
    const std::string pretty = vsl::testing::CommandOutput("python3 -m json.tool " + notes.string() + " 2>&1");
    EXPECT_NE(pretty.find("\"address\": " + std::to_string(count)), std::string::npos) << pretty;
    EXPECT_NE(pretty.find("\"label\": \"counthere\""), std::string::npos) << pretty;

    // The other kinds of break through the Breakpoints window, the machine resumed each time from the
    // CPU window (opened from the Debug menu): a write watchpoint on the counter, a raster line, and a
    // one-shot KPrintF text the program's serial output matches.
    for (int attempt = 0; attempt < 4 && Dump("cpu.txt").empty(); ++attempt) {
        SlowClick(kDebugTitleX, kMenuBarY);
        PollUntil([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 10s);
        SlowClick(kDebugTitleX + 30, kCpuRowY);
        PollUntil([&] { return !Dump("cpu.txt").empty(); }, 5s);
    }
    ASSERT_EQ(Cpu("state"), "paused") << Dump("cpu.txt");
    // Resumes and waits for the machine to stop again for `why`.
    const auto resumeUntil = [&](const std::function<bool()>& why, const char* what) {
        const std::string pc = Cpu("PC");
        for (int attempt = 0; attempt < 3 && !why(); ++attempt) {
            if (Cpu("state") == "paused") ClickCpuButton(0);
            if (PollUntil([&] { return why() && Cpu("state") == "paused"; }, 30s)) break;
        }
        ASSERT_TRUE(why() && Cpu("state") == "paused") << what << ": the machine did not stop (PC was " << pc << ")\n"
                                                       << Dump("cpu.txt") << Dump("breakpoints.txt");
    };
    const auto click = [&](const std::string& name) {
        const auto at = control(name);
        ASSERT_FALSE(at.empty()) << name << " is not drawn:\n" << Dump("breakpoints.txt");
        const auto [x, y] = Screen(at, 2);
        ClickIn("Breakpoints##debugger", x, y);
    };

    // Write watchpoint: Add, "Write watchpoint" from the type list, the counter's address, Add.
    const auto dialogType = [&] {
        const auto d = Line("breakpoints.txt", "dialog");
        return d.size() > 1 ? d[1] : std::string();
    };
    char counterTyped[16];
    std::snprintf(counterTyped, sizeof counterTyped, "%x", counter);
    for (int attempt = 0; attempt < 3 && dialogType() != "Write"; ++attempt) {
        if (Line("breakpoints.txt", "dialog").empty()) {
            click("add");
            if (!PollUntil([&] { return !Line("breakpoints.txt", "dialog").empty(); }, 5s)) continue;
        }
        if (control("type_Write").empty()) {
            click("type");
            if (!PollUntil([&] { return !control("type_Write").empty(); }, 5s)) continue;
        }
        click("type_Write");
        PollUntil([&] { return dialogType() == "Write"; }, 5s);
    }
    ASSERT_EQ(dialogType(), "Write") << Dump("breakpoints.txt");
    for (int attempt = 0; attempt < 3 && dialogAddress() != counterTyped; ++attempt) {
        click("address");
        if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
        SlowKey("End");  // a click may have put the cursor inside the text
        for (size_t left = dialogAddress().size(); left > 0; --left) SlowKey("BackSpace");
        for (const char c : std::string(counterTyped)) SlowKey(std::string(1, c));
        PollUntil([&] { return dialogAddress() == counterTyped; }, 5s);
    }
    ASSERT_EQ(dialogAddress(), counterTyped) << Dump("breakpoints.txt");
    FreshScreenshot("breakpoints_write_watch_dialog.png");
    const auto watchRow = [&] {
        std::istringstream lines(Dump("breakpoints.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 5 && cells[0] == "row" && Hex(cells[2]) == counter && cells[3].rfind("Write", 0) == 0)
                return true;
        }
        return false;
    };
    for (int attempt = 0; attempt < 3 && !watchRow(); ++attempt) {
        if (control("dialog_add").empty()) break;
        click("dialog_add");
        PollUntil(watchRow, 5s);
    }
    ASSERT_TRUE(watchRow()) << Dump("breakpoints.txt");
    char wrote[64];
    std::snprintf(wrote, sizeof wrote, " wrote $%08X ", counter);
    const auto statusSays = [&](const std::string& text) {
        const auto status = Line("breakpoints.txt", "status");
        return status.size() > 1 && status[1].rfind("Last hit: CPU", 0) == 0 &&
               status[1].find(text) != std::string::npos;
    };
    resumeUntil([&] { return statusSays(wrote); }, "write watchpoint");
    if (HasFatalFailure()) return;
    FreshScreenshot("breakpoints_write_watch_hit.png");
    for (int attempt = 0; attempt < 3 && !Line("breakpoints.txt", "row").empty(); ++attempt) {
        click("clear");
        PollUntil([&] { return Line("breakpoints.txt", "row").empty(); }, 5s);
    }
    ASSERT_TRUE(Line("breakpoints.txt", "row").empty()) << Dump("breakpoints.txt");

    // The list folded away, so the sections below it fit the window.
    for (int attempt = 0; attempt < 3 && !control("add").empty(); ++attempt) {
        click("header_list");
        PollUntil([&] { return control("add").empty(); }, 5s);
    }

    // Raster: "Break at scanline" ticked arms line 0; the machine stops there; unticked again.
    const auto beam = [&] {
        const auto b = Line("breakpoints.txt", "beam");
        return b.size() > 1 ? b[1] : std::string();
    };
    for (int attempt = 0; attempt < 3 && beam().empty(); ++attempt) {
        click("header_exceptions");
        PollUntil([&] { return !beam().empty(); }, 5s);
    }
    for (int attempt = 0; attempt < 3 && beam() != "0"; ++attempt) {
        click("beam");
        PollUntil([&] { return beam() == "0"; }, 5s);
    }
    ASSERT_EQ(beam(), "0") << Dump("breakpoints.txt");
    const std::string beforeRaster = Cpu("PC");
    resumeUntil([&] { return Cpu("PC") != beforeRaster; }, "raster line");
    if (HasFatalFailure()) return;
    FreshScreenshot("breakpoints_raster_hit.png");
    for (int attempt = 0; attempt < 3 && beam() != "-1"; ++attempt) {
        click("beam");
        PollUntil([&] { return beam() == "-1"; }, 5s);
    }
    ASSERT_EQ(beam(), "-1") << Dump("breakpoints.txt");
    for (int attempt = 0; attempt < 3 && !beam().empty(); ++attempt) {
        click("header_exceptions");
        PollUntil([&] { return beam().empty(); }, 5s);
    }

    // KPrintF: One-shot ticked, "round" typed, Enter; the program's next round line stops the machine
    // and the one-shot rule is gone.
    const auto kprintfForm = [&] { return Line("breakpoints.txt", "kprintf_form"); };
    for (int attempt = 0; attempt < 3 && kprintfForm().empty(); ++attempt) {
        click("header_kprintf");
        PollUntil([&] { return !kprintfForm().empty(); }, 5s);
    }
    for (int attempt = 0; attempt < 3 && kprintfForm()[2] != "oneshot"; ++attempt) {
        click("kprintf_oneshot");
        PollUntil([&] { return kprintfForm()[2] == "oneshot"; }, 5s);
    }
    ASSERT_EQ(kprintfForm()[2], "oneshot") << Dump("breakpoints.txt");
    for (int attempt = 0; attempt < 3 && kprintfForm()[1] != "round"; ++attempt) {
        click("kprintf_text");
        if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
        SlowKey("End");  // a click may have put the cursor inside the text
        for (size_t left = kprintfForm()[1].size(); left > 0; --left) SlowKey("BackSpace");
        for (const char c : std::string("round")) SlowKey(std::string(1, c));
        PollUntil([&] { return kprintfForm()[1] == "round"; }, 5s);
    }
    ASSERT_EQ(kprintfForm()[1], "round") << Dump("breakpoints.txt");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return !Line("breakpoints.txt", "kprintf").empty(); }, 5s)) << Dump("breakpoints.txt");
    EXPECT_EQ(Line("breakpoints.txt", "kprintf")[1], "round");
    FreshScreenshot("breakpoints_kprintf_rule.png");
    resumeUntil([&] { return Line("breakpoints.txt", "kprintf").empty(); }, "KPrintF text");
    if (HasFatalFailure()) return;
    FreshScreenshot("breakpoints_kprintf_hit.png");

    // Exception: "ZeroDiv" ticked and the machine resumed; the zero-divide vector ($14) read in the
    // Memory window; "8" typed into the request word's first byte asks the program for a division by
    // zero; the machine stops in supervisor mode on the first instruction of the vector's handler.
    // (Everything in the Memory window is done while the machine runs: a paused machine draws only on
    // input.)
    const auto exceptionMask = [&] {
        const auto e = Line("breakpoints.txt", "exceptions");
        return e.size() > 1 ? e[1] : std::string();
    };
    for (int attempt = 0; attempt < 3 && control("exception_ZeroDiv").empty(); ++attempt) {
        click("header_exceptions");
        PollUntil([&] { return !control("exception_ZeroDiv").empty(); }, 5s);
    }
    for (int attempt = 0; attempt < 3 && exceptionMask() != "20"; ++attempt) {
        click("exception_ZeroDiv");
        PollUntil([&] { return exceptionMask() == "20"; }, 5s);
    }
    ASSERT_EQ(exceptionMask(), "20") << Dump("breakpoints.txt");
    for (int attempt = 0; attempt < 3 && Cpu("state") != "running"; ++attempt) {
        if (Cpu("state") == "paused") ClickCpuButton(0);
        PollUntil([&] { return Cpu("state") == "running"; }, 10s);
    }
    ASSERT_EQ(Cpu("state"), "running") << Dump("cpu.txt");
    raiseMemory();
    for (int attempt = 0; attempt < 3 && !Line("memory.txt", "group").empty(); ++attempt) {
        clickTab("inspectortab");
        PollUntil([&] { return Line("memory.txt", "group").empty(); }, 5s);
    }
    ASSERT_TRUE(goTo(0x14)) << Dump("memory.txt");
    uint32_t vector = 0;
    for (uint32_t i = 0; i < 4; ++i) vector = vector << 8 | Hex(byteLine(0x14 + i).at(2));
    ASSERT_NE(vector, 0u) << Dump("memory.txt");
    char handlerText[16];
    std::snprintf(handlerText, sizeof handlerText, "%08X", vector);
    const auto stoppedInHandler = [&] {
        return Cpu("state") == "paused" && Cpu("PC") == handlerText && (Hex(Cpu("SR")) & 0x2000) != 0;
    };
    for (int attempt = 0; attempt < 3 && !stoppedInHandler(); ++attempt) {
        if (!goTo(request)) continue;
        const auto [x, y] = Screen(byteLine(request), 4);
        ClickIn("Memory##debugger", x, y);
        if (!PollUntil([&] { return cursorAt(request); }, 5s)) continue;
        SlowKey("8");
        PollUntil(stoppedInHandler, 30s);
    }
    ASSERT_TRUE(stoppedInHandler()) << "the machine did not stop on the zero-divide handler at " << handlerText << "\n"
                                    << Dump("cpu.txt") << Dump("memory.txt");
    FreshScreenshot("breakpoints_exception_hit.png");

    // The program ended and started again: the Annotations window lists the label from the file.
    m_program.Kill();
    m_program.Reap();
    fs::remove(m_dir / "dump" / "annotations.txt");
    // The desktop's file chooser is a stub first on the restarted program's PATH: it answers the
    // Trainer window's Save As with one file and its Open with another.
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    const fs::path savedTrainer = m_dir / "saved_trainer.json";
    const fs::path offeredTrainer = m_dir / "offered_trainer.json";
    std::ofstream(chooser / "zenity") << "#!/bin/sh\ncase \"$*\" in\n  *--save*) echo '" << savedTrainer.string()
                                      << "' ;;\n  *) echo '" << offeredTrainer.string() << "' ;;\nesac\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const std::string searchPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (chooser.string() + ":" + searchPath).c_str(), 1);
    StartWithProgram("memtest", R"(,"showAnnotations":true,"showDebugTrainer":true)");
    setenv("PATH", searchPath.c_str(), 1);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return !annotationRow().empty(); }, 60s)) << "the label did not come back:\n"
                                                                          << Dump("annotations.txt");
    EXPECT_EQ(annotationRow()[2], label);
    FreshScreenshot("annotations_after_restart.png");

    // The Trainer window on the restarted program: Add, a block lock on the counter through the
    // dialog, added off and resolved; its box ticked switches it on.
    const std::vector<std::string> again = WaitForLog(std::regex("memtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8})"));
    ASSERT_EQ(again.size(), 2u) << "the program did not start again";
    const uint32_t counterAgain = Hex(again[1]);
    char counterAgainTyped[16];
    std::snprintf(counterAgainTyped, sizeof counterAgainTyped, "%x", counterAgain);
    char counterAgainText[16];
    std::snprintf(counterAgainText, sizeof counterAgainText, "$%08X", counterAgain);
    const auto trainer = [&](const std::string& kind, const std::string& name) {
        std::istringstream lines(Dump("trainer.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 4 && cells[0] == kind && cells[1] == name) return cells;
        }
        return std::vector<std::string>();
    };
    // The lock row whose cell holds the text (4 the address, 7 the description).
    const auto trainerRow = [&](size_t cell, const std::string& text) {
        std::istringstream lines(Dump("trainer.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 10 && cells[0] == "row" && cells[cell] == text) return cells;
        }
        return std::vector<std::string>();
    };
    const auto lockRow = [&] { return trainerRow(4, counterAgainText); };
    const auto dialogAddressText = [&] {
        const auto d = Line("trainer.txt", "dialog");
        return d.size() > 4 ? d[4] : std::string("-");
    };
    ASSERT_TRUE(PollUntil([&] { return !trainer("control", "add").empty(); }, 30s)) << Dump("trainer.txt");
    for (int attempt = 0; attempt < 4 && dialogAddressText() != counterAgainTyped; ++attempt) {
        if (Line("trainer.txt", "dialog").empty()) {
            // The emulator's window may lie over the Trainer window: a click on a visible part of its
            // title bar brings it to the front first.
            const auto window = Line("trainer.txt", "window");
            ASSERT_GE(window.size(), 4u) << Dump("trainer.txt");
            RaiseWindow(m_dir / "dump", "Trainer##debugger");
            const auto [x, y] = Screen(trainer("control", "add"), 2);
            ClickIn("Trainer##debugger", x, y);
            if (!PollUntil([&] { return !Line("trainer.txt", "dialog").empty(); }, 5s)) continue;
        }
        const auto [x, y] = Screen(trainer("control", "address"), 2);
        SlowClick(x, y);
        if (!PollUntil([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
        SlowKey("End");  // a click may have put the cursor inside the text
        for (size_t left = dialogAddressText().size(); left > 0; --left) SlowKey("BackSpace");
        for (const char c : std::string(counterAgainTyped)) SlowKey(std::string(1, c));
        PollUntil([&] { return dialogAddressText() == counterAgainTyped; }, 5s);
    }
    ASSERT_EQ(dialogAddressText(), counterAgainTyped) << Dump("trainer.txt");
    FreshScreenshot("trainer_add_dialog.png");
    for (int attempt = 0; attempt < 3 && lockRow().empty(); ++attempt) {
        const auto add = trainer("control", "dialog_add");
        if (add.empty()) break;
        const auto [x, y] = Screen(add, 2);
        SlowClick(x, y);
        PollUntil([&] { return !lockRow().empty(); }, 5s);
    }
    ASSERT_FALSE(lockRow().empty()) << Dump("trainer.txt");
    EXPECT_EQ(lockRow()[2], "off") << "a lock is added switched off";
    EXPECT_EQ(lockRow()[3], "block");
    EXPECT_EQ(lockRow()[6], "resolved");
    for (int attempt = 0; attempt < 3 && lockRow()[2] != "on"; ++attempt) {
        const auto [x, y] = Screen(lockRow(), 8);
        ClickIn("Trainer##debugger", x, y);
        PollUntil([&] { return lockRow()[2] == "on"; }, 5s);
    }
    EXPECT_EQ(lockRow()[2], "on") << Dump("trainer.txt");
    const auto status = Line("trainer.txt", "status");
    ASSERT_EQ(status.size(), 3u) << Dump("trainer.txt");
    EXPECT_EQ(status[1], "ok");
    EXPECT_EQ(status[2], "unnamed lock enabled.");
    FreshScreenshot("trainer_lock_on.png");

    // Save As writes the lock as a trainer to the file the chooser names, which Python reads.
    for (int attempt = 0; attempt < 3 && !fs::exists(savedTrainer); ++attempt) {
        ASSERT_FALSE(trainer("control", "saveas").empty()) << Dump("trainer.txt");
        const auto [x, y] = Screen(trainer("control", "saveas"), 2);
        SlowClick(x, y);
        PollUntil([&] { return fs::exists(savedTrainer); }, 10s);
    }
    ASSERT_TRUE(fs::exists(savedTrainer)) << Dump("trainer.txt");
    char counterAnchor[16];
    std::snprintf(counterAnchor, sizeof counterAnchor, "0x%08X", counterAgain);
    EXPECT_EQ(vsl::testing::CommandOutput("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                          "e=d['entries']; print(d['version'], len(e), e[0]['mode'], "
                                          "e[0]['anchor']['addr'])\" " +
                                          savedTrainer.string() + " 2>&1"),
              std::string("1 1 block ") + counterAnchor + "\n");
    EXPECT_EQ(Line("trainer.txt", "status").at(2), "Saved 1 entry to " + savedTrainer.string() + ".")
        << Dump("trainer.txt");

    // Open puts the chooser's trainer in place of the locks, its entry switched off whatever the file says.
    std::ofstream(offeredTrainer) << R"({"format":"vislanto-trainer","version":1,"entries":[{"desc":"Offered",)"
                                  << R"("enabled":true,"mode":"set","anchor":{"kind":"absolute","addr":")"
                                  << counterAnchor << R"("},"size":4,"value":7}]})";
    const auto offeredRow = [&] { return trainerRow(7, "Offered"); };
    for (int attempt = 0; attempt < 3 && offeredRow().empty(); ++attempt) {
        const auto [x, y] = Screen(trainer("control", "open"), 2);
        SlowClick(x, y);
        PollUntil([&] { return !offeredRow().empty(); }, 10s);
    }
    ASSERT_FALSE(offeredRow().empty()) << Dump("trainer.txt");
    EXPECT_EQ(offeredRow()[2], "off");
    EXPECT_EQ(offeredRow()[4], counterAgainText);
    const std::string shown = Dump("trainer.txt");
    size_t rows = 0;
    for (size_t at = shown.find("\nrow\t"); at != std::string::npos; at = shown.find("\nrow\t", at + 1)) ++rows;
    EXPECT_EQ(rows, 1u) << "the block lock is replaced:\n" << shown;
    EXPECT_NE(shown.find("\ntrainer\t" + offeredTrainer.string() + "\tnone\n"), std::string::npos) << shown;
    FreshScreenshot("trainer_opened.png");
}

// The Memory window's address box takes the running program's names from the ELF beside its disk:
// the counter's name typed there shows the counter where the program says it is, and a name the
// program does not have leaves the cursor and says so in the window.
TEST_F(DebuggerWindowsTest, TheMemoryWindowsAddressBoxTakesASymbolNameAndSaysWhenItIsUnknown)
{
    const std::string programs = VSL_DISK_PROGRAMS;
    if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {"memtest", "memtest.elf"});
        !missing.empty())
        GTEST_SKIP() << missing;
    SaveTiledDebuggerLayout();
    fs::copy_file(programs + "/memtest.elf", m_dir / "memtest.elf");
    StartWithProgram("memtest", R"(,"showDebugMemory":true)");
    if (HasFatalFailure()) return;
    const std::vector<std::string> said = WaitForLog(std::regex("memtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8})"));
    ASSERT_EQ(said.size(), 2u) << "the program never said where its counter is";
    const uint32_t counter = Hex(said[1]);
    ASSERT_TRUE(
        PollUntil([&] { return ReadText(m_dir / "stdout.txt").find("pairs with memtest") != std::string::npos; }, 60s))
        << ReadText(m_dir / "stdout.txt");
    TurboOff();
    ASSERT_TRUE(PollUntil([&] { return !Line("memory.txt", "region").empty(); }, 30s)) << Dump("memory.txt");

    const bool atCounter = TypeMemoryAddress(
        "memtestCounter", [&] { return MemoryCursorAt(counter) && !MemoryByteLine(counter).empty(); });
    FreshScreenshot("memory_symbol_typed.png");
    ASSERT_TRUE(atCounter) << "counter " << std::hex << counter << "\n" << Dump("memory.txt");

    const auto sentence = [&] {
        const auto cells = Line("memory.txt", "gotoerror");
        return cells.size() > 1 ? cells[1] : std::string();
    };
    EXPECT_TRUE(TypeMemoryAddress("NoSuchName", [&] {
        return sentence() == "No symbol or label is named \"NoSuchName\"";
    })) << Dump("memory.txt");
    EXPECT_TRUE(MemoryCursorAt(counter)) << "an unknown name moved the cursor\n" << Dump("memory.txt");
    FreshScreenshot("memory_symbol_unknown.png");
}

// The Disk I/O window over AROS booting a floppy: each read of a track is listed, and the sectors its
// detail pane decodes from the MFM bytes carry the SHA-1 that dd and sha1sum give for those 512 bytes
// of the image file.
TEST_F(DebuggerWindowsTest, DiskIoWindowShowsTheBootsSectorsWithTheHashesOfTheImagesBytes)
{
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("echo \"disk io walk\"\n")}}, error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = m_dir / "diskio.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    ASSERT_NO_FATAL_FAILURE(StartProgram(disk, R"(,"showDiskIo":true)"));
    const auto chipset = [&] { return Dump("chipset.txt"); };
    // A read whose track decoded.
    const auto trackRow = [&] {
        std::istringstream lines(chipset());
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            // A read of a whole revolution starts anywhere on the track, so the sector it cuts does not
            // decode: ten or eleven sectors, every one with a good checksum.
            if (c.size() == 6 && c[0] == "row" && c[3] == "read" &&
                (c[5] == "10/10" || c[5] == "11 ok" || c[5] == "11/11" || c[5] == "10 ok"))
                return c;
        }
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(PollUntil([&] { return !trackRow().empty(); }, 240s))
        << "no whole track read:\n"
        << chipset() << [&] {
               const std::string out = ReadText(m_dir / "stdout.txt");
               return out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
           }();
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "DiskIo")) << Dump("windows.txt");
    const auto row = trackRow();
    ASSERT_FALSE(row.empty()) << chipset();
    const auto place = [&](const std::string& key) {
        std::istringstream lines(chipset());
        for (std::string line; std::getline(lines, line);) {
            const auto c = Cells(line);
            if (c.size() == 3 && c[0] == key) return std::pair<int, int>{std::stoi(c[1]), std::stoi(c[2])};
        }
        return std::pair<int, int>{-1, -1};
    };
    const auto [x, y] = place("seq " + row[1]);
    ASSERT_GE(x, 0) << "row " << row[1] << " is not on screen:\n" << chipset();
    SlowClick(kWindowX + x, kWindowY + y);
    // The frame that takes the click draws the table at its full height, the transfer's sectors below
    // out of view; the frames after it make room for them.
    std::string shown;
    ASSERT_TRUE(PollUntil(
        [&] {
            shown = chipset();
            return shown.find("selected\t" + row[1] + "\n") != std::string::npos &&
                   shown.find("\nsector\t") != std::string::npos;
        },
        10s))
        << shown << Dump("windows.txt");
    Screenshot("debugger_disk_io_sectors.png");
    const auto sha1OfSector = [&](int block) {
        const std::string command =
            "dd if=" + disk.string() + " bs=512 skip=" + std::to_string(block) + " count=1 status=none | sha1sum";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[128];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
            ::pclose(pipe);
        }
        return out.substr(0, 40);
    };
    int sectors = 0;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
        const auto c = Cells(line);
        if (c.size() != 5 || c[0] != "sector") continue;
        ++sectors;
        EXPECT_EQ(c[1], row[4]) << "the sector header names the track the drive stood on";
        EXPECT_EQ(c[3], "ok");
        EXPECT_EQ(c[4], sha1OfSector(std::stoi(c[1]) * 11 + std::stoi(c[2]))) << "track " << c[1] << " sector " << c[2];
    }
    EXPECT_EQ(sectors, std::stoi(row[5])) << shown;
}

}  // namespace

namespace {

// A walk that only opens windows: the walk fixture's start, with nothing of the debugger program.
class NewWindowPlacesTest : public vsl::test::WalkFixture {
protected:
    NewWindowPlacesTest() : WalkFixture("vsl_window_places_walk", {"profile", "dump"}) {}
};

// The debugger windows opened one after another from the Debug menu with real clicks, over a running
// machine whose window keeps the front, at the program's window size, resized smaller and maximized
// (as a window manager does, through the X server): each new window opens where the title bars of
// those open before still show, and a click on the part of each title bar the dump says is on top
// brings that window to the front. Screenshots of the cascades are kept.
TEST_F(NewWindowPlacesTest, DebuggerWindowsOpenedOneAfterAnotherLeaveEveryTitleBarInReach)
{
    const fs::path disk = m_dir / "empty.adf";
    std::ofstream(disk, std::ios::binary) << std::string(901120, '\0');
    struct Case {
        const char* name;
        int x, y, width, height;  // the program's window after the change; 0: as the walk starts it
    };
    const std::vector<const char*> windows = {"CPU##debugger", "Disassembly##debugger", "Call Stack",
                                              "Breakpoints##debugger", "Debugger Console##debugger"};
    // The Debug menu's rows: CPU, Disassembly, Call Stack, Breakpoints, Debugger Console.
    const int rows[] = {28, 48, 68, 88, 108};
    for (const Case& c :
         {Case{"as_started", 0, 0, 0, 0}, Case{"resized", 50, 50, 1180, 860}, Case{"maximized", 0, 0, 1600, 1200}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "profile");
        fs::remove_all(m_dir / "dump");
        fs::create_directories(m_dir / "profile");
        fs::create_directories(m_dir / "dump");
        ASSERT_NO_FATAL_FAILURE(LaunchWithDump("", {Program().string(), "--profile", (m_dir / "profile").string(),
                                                    "-ADF=" + disk.string(), "--run", "--mute"}));
        ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Amiga Emulator").width > 0; }, 120s))
            << Dump("windows.txt");
        const int originX = c.width != 0 ? c.x : kWindowX;
        const int originY = c.width != 0 ? c.y : kWindowY;
        if (c.width != 0) {
            Input("search --name VISLanto windowmove %1 " + std::to_string(c.x) + " " + std::to_string(c.y));
            Input("search --name VISLanto windowsize %1 " + std::to_string(c.width) + " " + std::to_string(c.height));
            ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == c.width; }, 60s))
                << Dump("windows.txt");
        }
        for (size_t i = 0; i < windows.size(); ++i) {
            for (int attempt = 0; attempt < 3 && WindowDrawn(m_dir / "dump", windows[i]).width == 0; ++attempt) {
                SlowClick(originX + 330, originY + 11);
                PollUntil([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 10s);
                SlowClick(originX + 350, originY + 11 + rows[i]);
                PollUntil([&] { return WindowDrawn(m_dir / "dump", windows[i]).width > 0; }, 10s);
            }
            ASSERT_GT(WindowDrawn(m_dir / "dump", windows[i]).width, 0) << windows[i] << " did not open:\n"
                                                                        << Dump("windows.txt");
        }
        Screenshot(std::string("window_places_") + c.name + ".png");
        // Every title bar shows a stretch on top of all others, read from one frame's windows.
        fs::create_directories(m_dir / "frame");
        fs::copy_file(m_dir / "dump" / "windows.txt", m_dir / "frame" / "windows.txt",
                      fs::copy_options::overwrite_existing);
        for (const char* name : windows) {
            const DrawnWindow window = WindowDrawn(m_dir / "frame", name);
            int longest = 0;
            for (int x = window.x + 30, run = 0; x < window.x + window.width - 30; x += 8) {
                run = WindowAt(m_dir / "frame", x, window.y + 8) == name ? run + 8 : 0;
                longest = std::max(longest, run);
            }
            EXPECT_GE(longest, 40) << name << " has no title bar in reach:\n"
                                   << ReadText(m_dir / "frame" / "windows.txt");
        }
        // The first of them, at the back, comes to the front by a click on its title bar.
        EXPECT_TRUE(RaiseWindow(m_dir / "dump", windows.front(), originX, originY))
            << windows.front() << " was not raised by its title bar:\n"
            << Dump("windows.txt");
        m_program.Kill();
        m_program.Reap();
    }
}

// An A1200 with its CPU set to a 68040 in the emulator settings, running disk_programs/fputest.c built
// for the 68040: once the program has said "done", Debug > CPU and Break show the 68040 with its FPU
// and MMU, FP0-FP7 as the program left them (FP4 FMOVECR's pi, FP5 infinity, FP7 zero), FPCR and the
// 68040's control and MMU registers (and no CAAR, which the 68040 lacks); the window made smaller by
// its corner still shows them.
TEST_F(DebuggerWindowsTest, TheCpuWindowShowsA68040sFpuAndControlRegistersUnderRealInput)
{
    if (!fs::exists(std::string(VSL_DISK_PROGRAMS) + "/fputest040")) GTEST_SKIP() << "fputest040 was not built";
    // The preferences a user leaves with the A1200 chosen and then its CPU Model set to 68040 (the
    // command line's --model would choose the preset's own CPU again).
    StartWithProgram("fputest040", R"(,"emulatorModel":"A1200","emulatorSettings":{"puae_cpu_model":"68040"})");
    if (HasFatalFailure()) return;
    ASSERT_EQ(WaitForLog(std::regex("fputest: (done)")).size(), 1u) << ReadText(m_dir / "stdout.txt");
    const std::vector<std::string> product = WaitForLog(std::regex("fputest: product ([0-9A-F]{16})"));
    ASSERT_EQ(product.size(), 1u);
    TurboOff();
    OpenFromMenu(kCpuRowY, "cpu.txt");
    if (HasFatalFailure()) return;
    for (int attempt = 0; attempt < 3 && Cpu("state") != "paused"; ++attempt) {
        ClickCpuButton(0);
        PollUntil([&] { return Cpu("state") == "paused"; }, 10s);
    }
    ASSERT_EQ(Cpu("state"), "paused") << Dump("cpu.txt");
    const auto model = Line("cpu.txt", "model");
    ASSERT_GE(model.size(), 3u) << Dump("cpu.txt");
    EXPECT_EQ(model[1], "68040") << Dump("cpu.txt");
    EXPECT_EQ(model[2], "FPU 68040 internal") << Dump("cpu.txt");
    EXPECT_EQ(Extended("FP4"), "4000-C90FDAA2-2168C235 on") << Dump("cpu.txt");
    EXPECT_EQ(Extended("FP5"), "7FFF-00000000-00000000 on") << Dump("cpu.txt");
    EXPECT_EQ(Extended("FP7"), "0000-00000000-00000000 on") << Dump("cpu.txt");
    // FP6 is the product the program printed, negated, as an extended value: its sign bit set and
    // the double's exponent moved to the extended bias.
    const uint64_t bits = std::stoull(product[0], nullptr, 16);
    const uint32_t exponent = uint32_t((bits >> 52) & 0x7FF) - 1023 + 16383;
    const uint64_t mantissa = (uint64_t(1) << 63) | ((bits & ((uint64_t(1) << 52) - 1)) << 11);
    char fp6[32];
    std::snprintf(fp6, sizeof fp6, "%04X-%08X-%08X on", uint32_t(((bits >> 63) ^ 1) << 15) | exponent,
                  uint32_t(mantissa >> 32), uint32_t(mantissa));
    EXPECT_EQ(Extended("FP6"), fp6) << Dump("cpu.txt");
    EXPECT_EQ(Extended("FPCR"), "00000000 on") << Dump("cpu.txt");
    for (const char* name : {"VBR", "CACR", "SFC", "DFC", "TC", "URP", "SRP", "ITT0", "ITT1", "DTT0", "DTT1", "MMUSR"})
        EXPECT_NE(Extended(name).substr(Extended(name).size() - 3), " absent") << name << "\n" << Dump("cpu.txt");
    EXPECT_EQ(Extended("CAAR"), "-------- absent") << Dump("cpu.txt");
    // The window drawn tall by its corner, so that its FPU section is in sight, then narrower: the
    // window still lists the FPU's registers.
    const std::string cpu = "CPU##debugger";
    const auto dragCornerTo = [&](int right, int bottom, const std::function<bool(const DrawnWindow&)>& done) {
        for (int attempt = 0; attempt < 3 && !done(WindowDrawn(m_dir / "dump", cpu)); ++attempt) {
            const DrawnWindow now = WindowDrawn(m_dir / "dump", cpu);
            SlowDrag(kWindowX + now.x + now.width - 3, kWindowY + now.y + now.height - 3, kWindowX + right,
                     kWindowY + bottom, 8);
            PollUntil([&] { return done(WindowDrawn(m_dir / "dump", cpu)); }, 10s);
        }
        return done(WindowDrawn(m_dir / "dump", cpu));
    };
    const DrawnWindow first = WindowDrawn(m_dir / "dump", cpu);
    ASSERT_GT(first.width, 300) << ReadText(m_dir / "dump" / "windows.txt");
    ASSERT_TRUE(dragCornerTo(first.x + first.width + 100, 1060, [](const DrawnWindow& w) { return w.height > 850; }))
        << ReadText(m_dir / "dump" / "windows.txt");
    FreshScreenshot("debugger_cpu_68040.png");
    const DrawnWindow tall = WindowDrawn(m_dir / "dump", cpu);
    ASSERT_TRUE(dragCornerTo(tall.x + tall.width - 260, tall.y + tall.height, [&](const DrawnWindow& w) {
        return w.width <= tall.width - 200;
    })) << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_EQ(Extended("FP4"), "4000-C90FDAA2-2168C235 on") << Dump("cpu.txt");
    FreshScreenshot("debugger_cpu_68040_smaller.png");
}

}  // namespace
