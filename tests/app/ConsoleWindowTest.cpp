// The Debugger Console in the real program under its own Xvfb, used as a person would: AROS boots a
// disk whose startup-sequence runs gdbtest (it prints where its eight known bytes are, then counts),
// the console window is open, and real keystrokes type "M <address>" into it and Return. The dump row
// appears; Up and a click put the cursor on its third byte, two keys type over it and Return writes it
// back: the row is redrawn, the next row follows, and a second M reads the changed byte back from the
// machine. "? 1+2" answers. The program writes what the console shows (VSL_FILE_LIST_DUMP), which
// tells the walk where the grid is; a screenshot is kept.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;

class ConsoleWindowTest : public vsl::test::WalkFixture {
protected:
    ConsoleWindowTest() : WalkFixture("vsl_console_walk", {"profile", "dump"}) {}

    std::string Missing() const override { return vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"gdbtest"}); }

    std::string Console() const { return ReadText(m_dir / "dump" / "console.txt"); }
    std::vector<std::string> Field(const std::string& key) const
    {
        std::istringstream lines(Console());
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (!cells.empty() && cells[0] == key) return cells;
        }
        return {};
    }
    // The rows of the console, by index.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        std::istringstream lines(Console());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("row\t", 0) == 0) rows.push_back(line.substr(line.find('\t', 4) + 1));
        return rows;
    }
    int FindRow(const std::string& prefix) const
    {
        const std::vector<std::string> rows = Rows();
        for (size_t i = rows.size(); i-- > 0;)
            if (rows[i].rfind(prefix, 0) == 0) return int(i);
        return -1;
    }
    // The screen point of a grid cell's centre.
    std::pair<int, int> Cell(int row, int column) const
    {
        const std::vector<std::string> grid = Field("grid");
        const double x = std::stod(grid.at(1)), y = std::stod(grid.at(2));
        const double w = std::stod(grid.at(3)), h = std::stod(grid.at(4)), scroll = std::stod(grid.at(5));
        return {kWindowX + int(x + (column + 0.5) * w), kWindowY + int(y + (row + 0.5) * h - scroll)};
    }
    // Each key held over a frame or two, so a busy frame sees both its press and its release.
    static void SlowKey(const std::string& key)
    {
        Input("keydown " + key);
        std::this_thread::sleep_for(80ms);
        Input("keyup " + key);
        std::this_thread::sleep_for(80ms);
    }
    static void Type(const std::string& text)
    {
        for (const char c : text)
            SlowKey(c == ' ' ? "space" : c == '?' ? "question" : c == '+' ? "plus" : std::string(1, c));
    }

    // A click on a point of the console window, raised first when another window (the emulator window
    // in front at the start, the Memory window a link opened) covers the point.
    void ClickConsole(int x, int y)
    {
        if (!ClickInWindow(m_dir / "dump", "Debugger Console##debugger", x, y)) SlowClick(x, y);
    }

    // Once the console is drawn, a click on the empty row under the banner (twice: the first click only
    // gives the grid the keyboard).
    void FocusPrompt(std::chrono::milliseconds limit)
    {
        ASSERT_TRUE(PollUntil([&] { return Field("grid").size() == 6 && Field("grid")[3] != "0.00"; }, limit))
            << "the console window is not drawn:\n"
            << Console();
        const int prompt = std::stoi(Field("cursor").at(1));
        for (int click = 0; click < 2; ++click) {
            const auto [x, y] = Cell(prompt, 0);
            ClickConsole(x, y);
            std::this_thread::sleep_for(200ms);
        }
    }

    // The program on a disk of gdbtest with the console open, its output in stdout.txt; the program's
    // window at the size given.
    void StartProgram(const std::vector<std::string>& extra, int width = 1500, int height = 1100)
    {
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "gdbtest", error);
        ASSERT_FALSE(image.empty()) << error;
        const fs::path disk = m_dir / "gdbtest.adf";
        ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
        std::ofstream(m_dir / "profile" / "user_prefs.json")
            << R"({"windowWidth":)" << width << R"(,"windowHeight":)" << height
            << R"(,"windowX":50,"windowY":50,"screenProfile":"hires",)"
               R"("showBlock":false,"showBlockDetails":false,"showDiskBitmap":false,"showBlockTypeMap":false,)"
               R"("showNdosMap":false,"showBlockChangeMap":false,"showDebugConsole":true})";
        std::vector<std::string> environment = Environment({"VSL_FILE_LIST_DUMP"});
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        m_output = ::open((m_dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(m_output, 0);
        vsl::platform::SpawnOptions options;
        int spawnError = 0;
        options.environment = &environment;
        options.workdir = m_dir.string();
        options.stdoutFd = m_output;
        std::vector<std::string> command = {"/usr/bin/stdbuf",
                                            "-oL",
                                            Program().string(),
                                            "--profile",
                                            (m_dir / "profile").string(),
                                            "-ADF=" + disk.string(),
                                            "--run",
                                            "--mute"};
        command.insert(command.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_program.Spawn(WithOwnHttpPort(command), options, spawnError)) << spawnError;
        WatchPointer();
    }

    void TearDown() override
    {
        if (m_output >= 0) ::close(m_output);
        WalkFixture::TearDown();
    }
    int m_output = -1;
};

TEST_F(ConsoleWindowTest, ATypedDumpIsEditedInPlaceAndTheMachineHasTheNewByteUnderRealInput)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--turbo"}));

    // The program says where its bytes are.
    uint32_t bytes = 0;
    const std::regex said("gdbtest: base [0-9A-F]{8} counter [0-9A-F]{8} bytes ([0-9A-F]{8})");
    ASSERT_TRUE(PollUntil(
        [&] {
            std::smatch m;
            const std::string out = ReadText(m_dir / "stdout.txt");
            if (!std::regex_search(out, m, said)) return false;
            bytes = uint32_t(std::stoul(m[1], nullptr, 16));
            return true;
        },
        300s))
        << "the program never said where its bytes are";
    // Turbo off (Shift held over the whole press of F5).
    for (const char* step : {"keydown shift", "keydown F5", "keyup F5", "keyup shift"}) {
        Input(step);
        std::this_thread::sleep_for(150ms);
    }
    ASSERT_NO_FATAL_FAILURE(FocusPrompt(30s));
    char address[16];
    std::snprintf(address, sizeof address, "%X", bytes);
    char rowStart[32];
    std::snprintf(rowStart, sizeof rowStart, "%08X: 1122 3344 5566 7788", bytes);
    Type(std::string("m ") + address);
    ASSERT_TRUE(PollUntil([&] { return FindRow(std::string("m ") + address) >= 0; }, 10s))
        << "the typed command is not on the screen:\n"
        << Console();
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow(rowStart) >= 0; }, 10s)) << "no dump row:\n" << Console();
    const int dumpRow = FindRow(rowStart);
    Screenshot("console_dumped.png");

    // Up to the dump row (a click alone never takes the cursor off its row), a click on its third
    // byte, "ab" typed over it, Return.
    const int below = std::stoi(Field("cursor").at(1));
    ASSERT_GT(below, dumpRow) << Console();
    for (int row = below; row > dumpRow; --row) SlowKey("Up");
    ASSERT_TRUE(PollUntil([&] { return Field("cursor").at(1) == std::to_string(dumpRow); }, 10s)) << Console();
    const auto [x, y] = Cell(dumpRow, 15);
    ClickConsole(x, y);
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto cursor = Field("cursor");
            return cursor.size() == 3 && cursor[1] == std::to_string(dumpRow) && cursor[2] == "15";
        },
        10s))
        << Console();
    Type("ab");
    SlowKey("Return");
    char edited[32];
    std::snprintf(edited, sizeof edited, "%08X: 1122 AB44 5566 7788", bytes);
    char next[16];
    std::snprintf(next, sizeof next, "%08X: ", bytes + 16);
    ASSERT_TRUE(PollUntil([&] { return FindRow(edited) == dumpRow && FindRow(next) == dumpRow + 1; }, 10s))
        << "the edited row was not written back:\n"
        << Console();

    // Outside the macOS key behaviour Ctrl is the shortcut key only: Ctrl+A selects all without moving
    // the cursor to column 0, and Ctrl+K kills nothing. Each is judged once a later state shows the
    // console took it: the whole grid selected, the M command's answer below.
    const std::vector<std::string> before = Field("cursor");
    const std::string nextRow = Rows().at(size_t(dumpRow + 1));
    const auto ctrlKey = [&](const char* letter) {
        for (const std::string& step : {std::string("keydown ctrl"), std::string("keydown ") + letter,
                                        std::string("keyup ") + letter, std::string("keyup ctrl")}) {
            Input(step);
            std::this_thread::sleep_for(100ms);  // held over a frame, as SlowKey's keys are
        }
    };
    ctrlKey("a");
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::vector<std::string> selection = Field("selection");
            return selection.size() == 2 && selection[1] == std::to_string(Rows().size());
        },
        30s))
        << Console();
    EXPECT_EQ(Field("cursor"), before) << Console();
    ctrlKey("k");
    // Read back from the machine: M typed on a fresh row below the last (Ctrl+End, Down); then Escape
    // ends the dump mode and leaves the cursor on a cleared row for the calculator.
    SlowKey("ctrl+End");
    SlowKey("Down");
    Type(std::string("m ") + address);
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow(edited) > dumpRow + 1; }, 10s)) << Console();
    // The keys after Ctrl+K were taken, so Ctrl+K was too: the row below the edited one is whole.
    EXPECT_EQ(Rows().at(size_t(dumpRow + 1)), nextRow) << Console();
    const int after = FindRow(edited);
    SlowKey("Escape");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Cancelled.") > after; }, 10s)) << Console();
    Type("? 1+2");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("= $3 = !3 = %11") > after; }, 10s)) << Console();
    Screenshot("console_edited.png");

    // R shows the registers and the instruction at the PC; D typed with that PC lists the same
    // instruction row.
    const int answer = FindRow("= $3 = !3 = %11");
    Type("r");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("PC=") > answer && FindRow("A4=") > answer; }, 10s)) << Console();
    const int pcRow = FindRow("PC=");
    EXPECT_EQ(FindRow("D0="), pcRow - 4) << Console();
    const std::string pc = Rows().at(size_t(pcRow)).substr(3, 8);
    ASSERT_TRUE(PollUntil([&] { return FindRow(pc + ": ") > pcRow; }, 10s)) << Console();
    const int listed = FindRow(pc + ": ");
    const std::string atPc = Rows().at(size_t(listed));
    Type("d " + pc);
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow(pc + ": ") > listed + 1; }, 10s)) << Console();
    // The machine runs on between R and D, so an operand's value read from memory (after " == ", or in
    // brackets after the operand: "MOVE.L D0,$00C4E930 [0000C67B]") may differ; the address, the bytes
    // and the instruction may not.
    const auto instruction = [](const std::string& row) {
        const std::string text = row.substr(0, row.find(" == "));
        return text.substr(0, text.find(" ["));
    };
    EXPECT_EQ(instruction(Rows().at(size_t(FindRow(pc + ": ")))), instruction(atPc));
    Screenshot("console_registers.png");

    // STATE reaches the program's one named-state store: a snapshot saved to disk lands in the
    // profile's states folder, and loading it back by name restores the machine.
    const int listedPc = FindRow(pc + ": ");
    SlowKey("Escape");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Cancelled.") > listedPc; }, 10s)) << Console();
    Type("state save walk p");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Saved snapshot 'walk' to disk.") > listedPc; }, 20s)) << Console();
    EXPECT_TRUE(fs::is_regular_file(m_dir / "profile" / "states" / "walk.vlst"));
    const int saved = FindRow("Saved snapshot 'walk' to disk.");
    Type("state load walk");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Restored snapshot 'walk'.") > saved; }, 20s)) << Console();
    EXPECT_EQ(Rows().at(size_t(FindRow("Restored snapshot 'walk'.") + 1)).rfind("Frame: ", 0), 0u) << Console();
    // PR edits the program's one lock store: the lock lands in the profile's locks file.
    const int restored = FindRow("Restored snapshot 'walk'.");
    Type("pr 100 block walk lock");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Lock L001 set: blocking 1 byte(s) at $00000100.") > restored; }, 20s))
        << Console();
    std::ifstream locks(m_dir / "profile" / "memory_locks.json");
    const std::string locksText((std::istreambuf_iterator<char>(locks)), std::istreambuf_iterator<char>());
    EXPECT_NE(locksText.find("\"walk lock\""), std::string::npos) << locksText;
    const int locked = FindRow("Lock L001 set: blocking 1 byte(s) at $00000100.");
    Type("pr clear");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("All memory locks removed.") > locked; }, 20s)) << Console();
    // DOCS lists the program's open documents: the disk it was started with, an ADF in no hard drive.
    const int cleared = FindRow("All memory locks removed.");
    Type("docs");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("  d1:  ADF            -   doc:") > cleared; }, 20s)) << Console();
    const std::string document = Rows().at(size_t(FindRow("  d1:  ADF            -   doc:")));
    EXPECT_NE(document.find("gdbtest.adf"), std::string::npos) << document;
}

// The addresses a listing prints are links: a real left click on the address of an M row shows it in
// the Memory window, a right click opens the address menu (not the terminal's Copy/Paste menu); a
// left click on a register's name opens the Custom Registers window at it.
TEST_F(ConsoleWindowTest, AnAddressInTheOutputIsALinkUnderRealClicks)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({}));
    ASSERT_NO_FATAL_FAILURE(FocusPrompt(120s));
    // Chip memory is there from the start: the exception vectors.
    Type("m 400");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("00000400: ") >= 0; }, 20s)) << "no dump row:\n" << Console();
    const int row = FindRow("00000400: ");
    SlowKey("Escape");
    const auto [x, y] = Cell(row, 3);
    const auto memoryCursor = [&] {
        std::istringstream lines(ReadText(m_dir / "dump" / "memory.txt"));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() >= 2 && cells[0] == "cursor") return cells[1];
        }
        return std::string();
    };
    for (int attempt = 0; attempt < 3 && memoryCursor() != "00000400"; ++attempt) {
        ClickConsole(x, y);
        PollUntil([&] { return memoryCursor() == "00000400"; }, 5s);
    }
    EXPECT_EQ(memoryCursor(), "00000400") << ReadText(m_dir / "dump" / "memory.txt");
    Screenshot("console_link_memory.png");

    // The Memory window came up; the console is brought back by a click on its grid's empty bottom.
    const int after = std::stoi(Field("cursor").at(1));
    const auto [bx, by] = Cell(after + 2, 40);
    ClickConsole(bx, by);
    const auto [rx, ry] = Cell(FindRow("00000400: "), 3);
    for (int attempt = 0; attempt < 3 && Field("addressmenu").empty(); ++attempt) {
        SlowClick(rx, ry, 3);
        PollUntil([&] { return !Field("addressmenu").empty(); }, 5s);
    }
    ASSERT_EQ(Field("addressmenu").size(), 2u) << Console();
    EXPECT_EQ(Field("addressmenu")[1], "00000400");
    Screenshot("console_link_menu.png");

    // A register's name is a link too: a left click on COLOR00 in the row E prints opens the Custom
    // Registers window at that register.
    SlowKey("Escape");
    const auto [ex, ey] = Cell(std::stoi(Field("cursor").at(1)) + 2, 40);
    ClickConsole(ex, ey);
    Type("e 180");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("DFF180 COLOR00") >= 0; }, 20s)) << "no register row:\n" << Console();
    SlowKey("Escape");
    const auto customDoc = [&] {
        const std::string chipset = ReadText(m_dir / "dump" / "chipset.txt");
        const size_t custom = chipset.find("[custom]\n");
        if (custom == std::string::npos) return std::string();
        const size_t doc = chipset.find("\ndoc\t", custom);
        return doc == std::string::npos ? std::string("open")
                                        : chipset.substr(doc + 5, chipset.find('\n', doc + 5) - doc - 5);
    };
    const auto [nx, ny] = Cell(FindRow("DFF180 COLOR00"), 9);
    for (int attempt = 0; attempt < 3 && customDoc().empty(); ++attempt) {
        ClickConsole(nx, ny);
        PollUntil([&] { return !customDoc().empty(); }, 5s);
    }
    EXPECT_NE(customDoc(), "") << "the Custom Registers window did not open:\n"
                               << ReadText(m_dir / "dump" / "chipset.txt");
    EXPECT_EQ(customDoc(), "color") << "not COLOR00's documentation (the register file names it so)";
    Screenshot("console_link_register.png");
}

// A break taken with the Pause key in the console prints the stop report; the command typed next goes
// on the fresh row under the report, not over one of its rows, and prints its answer there; so does
// the command typed after a click into the report.
// The console at the size it opens at in a 1280x720 program window: the row the cursor stands on is
// shown whole (not under the grid's horizontal scroll bar) after a break report and after each of a run
// of commands that fills the grid, and again once the program's window and with it the console is
// made smaller.
TEST_F(ConsoleWindowTest, TheInputLineStaysInViewAtTheSizeTheConsoleOpensAt)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({}, 1280, 720));
    ASSERT_NO_FATAL_FAILURE(FocusPrompt(120s));
    const auto cursorShown = [&] {
        const std::vector<std::string> shown = Field("shown"), cursor = Field("cursor");
        if (shown.size() != 3 || cursor.size() != 3) return false;
        const int row = std::stoi(cursor[1]);
        return std::stoi(shown[1]) <= row && row <= std::stoi(shown[2]);
    };
    ASSERT_TRUE(
        PollUntil([&] { return ReadText(m_dir / "stdout.txt").find("gdbtest: base ") != std::string::npos; }, 300s))
        << "the program never ran";
    SlowKey("Pause");
    ASSERT_TRUE(
        PollUntil([&] { return FindRow("PC=") > FindRow("*** BREAK AT ") && FindRow("*** BREAK AT ") >= 0; }, 20s))
        << Console();
    EXPECT_TRUE(PollUntil(cursorShown, 10s)) << Console();
    for (int command = 0; command < 12; ++command) {
        const size_t rows = Rows().size();
        Type("d");
        SlowKey("Return");
        ASSERT_TRUE(PollUntil([&] { return Rows().size() > rows; }, 10s)) << Console();
        EXPECT_TRUE(PollUntil(cursorShown, 10s)) << "after command " << command << ":\n" << Console();
    }
    Screenshot("console_input_line_1280x720.png");
    // The program's window made smaller (xdotool resizes it as a window manager would).
    vsl::testing::CommandOutput("xdotool search --name 'VISLanto 0.9.3' windowsize 900 500");
    // The console is kept inside the smaller window: judged once it is drawn there.
    ASSERT_TRUE(PollUntil(
        [&] {
            const DrawnWindow console = WindowDrawn(m_dir / "dump", "Debugger Console##debugger");
            return console.width > 0 && console.y + console.height <= 500;
        },
        20s))
        << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_TRUE(PollUntil(cursorShown, 10s)) << Console();
    Screenshot("console_input_line_900x500.png");
}

TEST_F(ConsoleWindowTest, TheCommandTypedAfterABreakReportGoesOnTheRowUnderIt)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram({}));
    ASSERT_NO_FATAL_FAILURE(FocusPrompt(120s));
    // The machine runs the program before it is broken into.
    ASSERT_TRUE(
        PollUntil([&] { return ReadText(m_dir / "stdout.txt").find("gdbtest: base ") != std::string::npos; }, 300s))
        << "the program never ran";
    SlowKey("Pause");
    ASSERT_TRUE(
        PollUntil([&] { return FindRow("*** BREAK AT ") >= 0 && FindRow("PC=") > FindRow("*** BREAK AT "); }, 20s))
        << "no stop report:\n"
        << Console();
    const int report = FindRow("*** BREAK AT ");
    const std::vector<std::string> reported = Rows();
    const int last = int(reported.size()) - 1;
    ASSERT_TRUE(PollUntil([&] { return Field("cursor").size() == 3 && std::stoi(Field("cursor")[1]) > report; }, 10s))
        << Console();
    const int cursor = std::stoi(Field("cursor")[1]);
    EXPECT_EQ(Rows().at(size_t(cursor)), "") << "the cursor stands on a row of the report:\n" << Console();
    Screenshot("console_break_report.png");

    Type("? 1+2");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("= $3 = !3 = %11") > report; }, 10s)) << "the command printed nothing:\n"
                                                                                     << Console();
    const std::vector<std::string> rows = Rows();
    const int answer = FindRow("= $3 = !3 = %11");
    EXPECT_EQ(rows.at(size_t(answer - 1)), "? 1+2") << Console();
    EXPECT_GE(answer - 1, last) << "the command went over the report:\n" << Console();
    for (int row = report; row < last; ++row)
        EXPECT_EQ(rows.at(size_t(row)), reported.at(size_t(row))) << "report row " << row << " changed";
    Screenshot("console_after_break.png");

    // The console made narrower by its corner, a click into the report (on its first row's stars, no
    // link) leaves the cursor where it was: the command typed next goes on the fresh row under the
    // answer and runs, and the report is unchanged.
    const std::string console = "Debugger Console##debugger";
    const DrawnWindow wide = WindowDrawn(m_dir / "dump", console);
    ASSERT_GT(wide.width, 400) << ReadText(m_dir / "dump" / "windows.txt");
    for (int attempt = 0; attempt < 3 && WindowDrawn(m_dir / "dump", console).width > wide.width - 150; ++attempt) {
        const DrawnWindow now = WindowDrawn(m_dir / "dump", console);
        SlowDrag(kWindowX + now.x + now.width - 3, kWindowY + now.y + now.height - 3,
                 kWindowX + wide.x + wide.width - 200, kWindowY + now.y + now.height - 3);
        PollUntil([&] { return WindowDrawn(m_dir / "dump", console).width <= wide.width - 150; }, 10s);
    }
    ASSERT_LE(WindowDrawn(m_dir / "dump", console).width, wide.width - 150) << ReadText(m_dir / "dump" / "windows.txt");
    const int prompt = std::stoi(Field("cursor").at(1));
    ASSERT_GT(prompt, answer) << Console();
    const auto [sx, sy] = Cell(report, 1);
    ClickConsole(sx, sy);
    Type("? 5+5");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("= $A = !10 = %1010") > answer; }, 10s))
        << "the command typed after the click printed nothing:\n"
        << Console();
    EXPECT_EQ(FindRow("? 5+5"), prompt) << "the command is not on the row the cursor stood on:\n" << Console();
    EXPECT_EQ(FindRow("= $A = !10 = %1010"), prompt + 1) << Console();
    const std::vector<std::string> clicked = Rows();
    for (int row = report; row < last; ++row)
        EXPECT_EQ(clicked.at(size_t(row)), reported.at(size_t(row))) << "report row " << row << " changed";
    Screenshot("console_typed_after_click.png");

    // A breakpoint the machine runs into after G prints its report on its own; the next command again
    // goes on the fresh row under it.
    const std::string pc = rows.at(size_t(FindRow("PC="))).substr(3, 8);
    Type("bs " + pc);
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Breakpoint set at $" + pc) > answer; }, 10s)) << Console();
    Type("g");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil(
        [&] {
            return FindRow("*** BREAK AT " + pc + " ***") > answer &&
                   FindRow("PC=") > FindRow("*** BREAK AT " + pc + " ***");
        },
        60s))
        << "the breakpoint was not reached:\n"
        << Console();
    const int hit = FindRow("*** BREAK AT " + pc + " ***");
    ASSERT_TRUE(PollUntil([&] { return std::stoi(Field("cursor").at(1)) > hit; }, 10s)) << Console();
    const int lastOfHit = int(Rows().size()) - 1;
    EXPECT_EQ(Rows().at(size_t(std::stoi(Field("cursor").at(1)))), "") << Console();
    Type("? 2+2");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("= $4 = !4 = %100") > hit; }, 10s)) << "the command printed nothing:\n"
                                                                                   << Console();
    EXPECT_EQ(Rows().at(size_t(FindRow("= $4 = !4 = %100") - 1)), "? 2+2") << Console();
    EXPECT_GE(FindRow("= $4 = !4 = %100") - 1, lastOfHit) << "the command went over the report:\n" << Console();
    Screenshot("console_after_breakpoint.png");

    // The Break button, clicked while the machine runs again: its report, then the next command
    // typed goes under it.
    Type("bd " + pc);
    SlowKey("Return");
    const int removed = FindRow("= $4 = !4 = %100");
    Type("g");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("Emulator running.") > removed; }, 10s)) << Console();
    const int resumed = FindRow("Emulator running.");
    const std::vector<std::string> button = Field("button");
    ASSERT_EQ(button.size(), 4u) << Console();
    ClickConsole(kWindowX + std::stoi(button[2]), kWindowY + std::stoi(button[3]));
    ASSERT_TRUE(
        PollUntil([&] { return FindRow("*** BREAK AT ") > resumed && FindRow("PC=") > FindRow("*** BREAK AT "); }, 20s))
        << "the Break button printed no report:\n"
        << Console();
    const int broken = FindRow("*** BREAK AT ");
    ASSERT_TRUE(PollUntil([&] { return std::stoi(Field("cursor").at(1)) > broken; }, 10s)) << Console();
    const int lastOfBreak = int(Rows().size()) - 1;
    Type("? 3+3");
    SlowKey("Return");
    ASSERT_TRUE(PollUntil([&] { return FindRow("= $6 = !6 = %110") > broken; }, 10s))
        << "the command printed nothing:\n"
        << Console();
    EXPECT_EQ(Rows().at(size_t(FindRow("= $6 = !6 = %110") - 1)), "? 3+3") << Console();
    EXPECT_GE(FindRow("= $6 = !6 = %110") - 1, lastOfBreak) << "the command went over the report:\n" << Console();
    Screenshot("console_after_break_button.png");
}

}  // namespace
