// The console's text grid and its window without a machine: output written over the rows below a
// command, trimming at 5000 rows, typing and deleting in both modes, word motion, selection, paste,
// and the window's handling of Return, Escape and the programmatic entry.

#include "console/ARConsoleTerminal.h"
#include "console/ARConsoleView.h"
#include "console/ArColorResolve.h"
#include "ui/debugger/WireEmulatorHostHooks.h"
#include "ui/menu/HostPathDialog.h"
#include "ui/shell/ColorManager.h"

#include <imgui.h>

#include <gtest/gtest.h>

namespace {

using vsl::core::ArColor;
using vsl::core::ArLine;
using vsl::ui::ARConsoleTerminal;

ARConsoleTerminal WithRows(int count)
{
    ARConsoleTerminal terminal;
    for (int i = 1; i < count; ++i) terminal.PutLine("row " + std::to_string(i));
    return terminal;
}

TEST(ARConsoleTerminal, OutputOverwritesTheRowsBelowAndTheGridKeepsItsLast5000Rows)
{
    ARConsoleTerminal terminal;
    ArLine wide(std::string(200, 'x'), ArColor::Info);
    terminal.PutLine(wide);
    EXPECT_EQ(terminal.GetLineTextRaw(1).size(), 160u);
    EXPECT_EQ(terminal.Line(1).spans.at(0).length, 200u);

    ARConsoleTerminal ten = WithRows(10);
    ten.SetWritePos(3);
    ten.PutLine("a");
    ten.PutLine("b");
    EXPECT_EQ(ten.GetLineText(3), "a");
    EXPECT_EQ(ten.GetLineText(4), "b");
    EXPECT_EQ(ten.GetLineText(5), "row 5");
    EXPECT_EQ(ten.WritePos(), 5);
    ten.SetWritePos(10);
    ten.PutLine("c");
    ten.PutLine("d");
    EXPECT_EQ(ten.LineCount(), 12);
    EXPECT_EQ(ten.GetLineText(11), "d");

    ARConsoleTerminal full = WithRows(5000);
    full.SetCursor(0, 4);
    full.SetSelection(0, 0, 10, 3);
    full.PutLine("row 5000");
    EXPECT_EQ(full.LineCount(), 5000);
    EXPECT_EQ(full.GetLineText(0), "row 1");
    EXPECT_EQ(full.WritePos(), full.LineCount());
    EXPECT_EQ(full.CursorRow(), 0);
    int first = 0, last = 0;
    EXPECT_TRUE(full.SelectionRange(9, first, last));
    EXPECT_FALSE(full.SelectionRange(10, first, last));
    full.SetSelection(0, 0, 0, 5);
    full.PutLine("row 5001");
    EXPECT_FALSE(full.SelectionActive());

    ARConsoleTerminal blank;
    blank.PutLine("   ");
    EXPECT_EQ(blank.MoveCursorToNewLine(false), 1);
    EXPECT_EQ(blank.LineCount(), 2);
    EXPECT_EQ(blank.MoveCursorToNewLine(true), 2);
    EXPECT_EQ(blank.LineCount(), 3);
    // Down moves a row; on the last row it adds an empty one, column kept, unless the last is empty.
    blank.PutLine("text");
    blank.SetCursor(blank.LineCount() - 1, 3);
    const int rows = blank.LineCount();
    blank.CursorDown();
    EXPECT_EQ(blank.LineCount(), rows + 1);
    EXPECT_EQ(blank.CursorRow(), rows);
    EXPECT_EQ(blank.CursorCol(), 3);
    blank.CursorDown();
    EXPECT_EQ(blank.LineCount(), rows + 1) << "an empty last row is not doubled";
    blank.SetCursor(0, 0);
    blank.CursorDown();
    EXPECT_EQ(blank.CursorRow(), 1);
}

TEST(ARConsoleTerminal, TypingAndDeletingInOverwriteAndInsertMode)
{
    ARConsoleTerminal terminal;
    terminal.PutLine("hello");
    terminal.SetCursor(1, 20);
    terminal.TypeChar('x');
    EXPECT_EQ(terminal.GetLineTextRaw(1), "hello" + std::string(15, ' ') + "x");
    EXPECT_EQ(terminal.CursorCol(), 21);

    terminal.WriteLineAt(2, ArLine("0123456789", ArColor::Address));
    terminal.SetCursor(2, 3);
    terminal.TypeChar('Z');
    const auto& spans = terminal.Line(2).spans;
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(std::make_pair(spans[0].start, spans[0].length), std::make_pair(0u, 3u));
    EXPECT_EQ(std::make_pair(spans[1].start, spans[1].length), std::make_pair(4u, 6u));
    terminal.insertMode = true;
    terminal.TypeChar('Y');
    EXPECT_EQ(terminal.GetLineText(2), "012ZY456789");
    EXPECT_TRUE(terminal.Line(2).spans.empty());

    terminal.WriteLineAt(3, ArLine(std::string(160, 'a'), ArColor::Default));
    terminal.SetCursor(3, 159);
    terminal.TypeChar('b');
    EXPECT_EQ(terminal.GetLineTextRaw(3).size(), 160u);
    EXPECT_EQ(terminal.CursorCol(), 159);
    terminal.insertMode = false;

    // Backspace at column 0 does nothing; in overwrite mode it blanks the character left of the cursor.
    terminal.WriteLineAt(4, ArLine("abcdef", ArColor::Data));
    terminal.SetCursor(4, 0);
    terminal.Backspace();
    EXPECT_EQ(terminal.GetLineText(4), "abcdef");
    terminal.SetCursor(4, 3);
    terminal.Backspace();
    EXPECT_EQ(terminal.GetLineText(4), "ab def");
    EXPECT_EQ(terminal.Line(4).spans.size(), 2u);

    // Words: the next word from the first of two two-letter words separated by two blanks starts at 4.
    terminal.WriteLineAt(5, ArLine("ab  cd", ArColor::Default));
    terminal.SetCursor(5, 0);
    EXPECT_EQ(terminal.NextWordCol(), 4);
    terminal.SetCursor(5, 30);
    EXPECT_EQ(terminal.NextWordCol(), 6);
    EXPECT_EQ(terminal.PrevWordCol(), 4);
    terminal.SetCursor(5, 6);
    terminal.DeleteWordBack();
    EXPECT_EQ(terminal.GetLineText(5), "ab");
    terminal.SetCursor(5, 0);
    terminal.KillToLineEnd();
    EXPECT_EQ(terminal.GetLineTextRaw(5), "");
}

TEST(ARConsoleTerminal, SelectionAndPaste)
{
    ARConsoleTerminal terminal;
    terminal.WriteLineAt(0, ArLine("first line  ", ArColor::Default));
    terminal.WriteLineAt(1, ArLine("", ArColor::Default));
    terminal.WriteLineAt(2, ArLine("third", ArColor::Default));
    terminal.SetSelection(0, 6, 2, 2);
    EXPECT_EQ(terminal.GetSelectedText(), "line\n\nthi");

    terminal.SetCursor(2, 0);
    terminal.PasteText("a\rb\nc");
    EXPECT_EQ(terminal.GetLineText(2), "abird");
    EXPECT_EQ(terminal.GetLineText(3), "c");
    EXPECT_FALSE(terminal.SelectionActive());
}

TEST(ARConsoleView, ReturnRunsTheRowAndTheCursorFollowsTheOutput)
{
    vsl::ui::ARConsoleView console(nullptr, nullptr, VSL_SOURCE_DIR "/assets");
    ARConsoleTerminal& terminal = console.Terminal();
    // Construction: an empty row, five banner rows, two empty rows, the cursor on the last of them.
    EXPECT_EQ(terminal.LineCount(), 8);
    EXPECT_EQ(terminal.GetLineText(4), "\u2502 assembly monitor v.0.1 \u2502");
    EXPECT_EQ(terminal.CursorRow(), 7);

    // A capture answers the text of the printed rows, joined by newlines; the grid shows them as well.
    EXPECT_EQ(console.RunCommandCapture("? 10+10"), "= $20 = !32 = %100000");
    EXPECT_EQ(console.RunCommandCapture("VER"),
              "  VISLanto         0.9.3\n  Core             unknown\n  Console          0.3");
    EXPECT_EQ(console.RunCommandCapture("M 0"), "Error: emulator not running");
    EXPECT_EQ(terminal.GetLineText(terminal.LineCount() - 2), "Error: emulator not running");
    EXPECT_EQ(console.RunCommandCapture(""), "");

    // Return on an empty row in the middle moves to the next row; on a row that prints, the output
    // overwrites the rows below and the cursor lands on a cleared row after it.
    terminal.WriteLineAt(1, ArLine("? 1+2", ArColor::Default));
    terminal.onReturn(1, terminal.GetLineTextRaw(1));
    EXPECT_EQ(terminal.GetLineText(2), "= $3 = !3 = %11");
    EXPECT_EQ(terminal.GetLineText(3), "");
    EXPECT_EQ(terminal.CursorRow(), 3);
    EXPECT_EQ(terminal.GetLineText(4), "\u2502 assembly monitor v.0.1 \u2502");
    terminal.onReturn(6, "");
    EXPECT_EQ(terminal.CursorRow(), 7);

    // CLEAR leaves the same screen as construction.
    console.RunCommandCapture("CLEAR");
    EXPECT_EQ(terminal.LineCount(), 8);
    EXPECT_EQ(terminal.CursorRow(), 7);
    console.AddOutputLine("from outside");
    EXPECT_EQ(terminal.GetLineText(8), "from outside");
    // A failure wider than the grid: all of it on the rows that follow (no blank near the edge: cut at
    // it), each row
    // in the error colour.
    std::string verdict = "Replayed 600 frames from /home/user/profile/scenarios/";
    verdict += std::string(100, 'x') + ".vlscn - diverged at frame 127 (video)";
    ASSERT_GT(verdict.size(), size_t(vsl::ui::ARConsoleTerminal::kColumns));
    const int first = terminal.LineCount();
    console.AddOutputLine(verdict, vsl::core::ArColor::Error);
    std::string joined;
    int rows = 0;
    for (int row = first; row < terminal.LineCount() && !terminal.GetLineText(row).empty(); ++row, ++rows) {
        joined += terminal.GetLineTextRaw(row);
        ASSERT_EQ(terminal.Line(row).spans.size(), 1u);
        EXPECT_EQ(terminal.Line(row).spans[0].color, vsl::core::ArColor::Error);
        EXPECT_LE(terminal.GetLineTextRaw(row).size(), size_t(vsl::ui::ARConsoleTerminal::kColumns));
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(joined, verdict);
    EXPECT_EQ(terminal.GetLineTextRaw(first + 1), " - diverged at frame 127 (video)");
}

// A click into the console never takes the typing away from the row the cursor stands on: a click on
// an answer printed earlier, or below the last row, leaves the cursor where it was, and a click on the
// cursor's own row moves it along that row only. The command typed after the click runs, and the
// earlier answer is still there, word for word.
TEST(ARConsoleView, TypingAfterAClickIntoOlderOutputGoesOnTheCursorsRow)
{
    const struct {
        const char* what;
        int row;  // the clicked row, counted from the cursor's
        int column;
        int cursorColumn;  // where the cursor stands after the click
    } cases[] = {
        {"on the earlier answer", -2, 5, 0},
        {"on the banner", -100, 3, 0},
        {"below the last row", 1000, 40, 0},
        {"on the cursor's row", 0, 3, 3},
    };
    for (const auto& click : cases) {
        vsl::ui::ARConsoleView console(nullptr, nullptr, VSL_SOURCE_DIR "/assets");
        ARConsoleTerminal& terminal = console.Terminal();
        const int asked = terminal.CursorRow();
        for (const char c : std::string("? 1+2")) terminal.TypeChar(c);
        terminal.onReturn(asked, terminal.GetLineTextRaw(asked));
        ASSERT_EQ(terminal.GetLineText(asked + 1), "= $3 = !3 = %11") << click.what;
        const int prompt = terminal.CursorRow();
        ASSERT_EQ(prompt, asked + 2) << click.what;
        std::vector<std::string> before;
        for (int row = 0; row < terminal.LineCount(); ++row) before.push_back(terminal.GetLineTextRaw(row));

        terminal.ClickCell(std::max(0, prompt + click.row), click.column);
        EXPECT_EQ(terminal.CursorRow(), prompt) << click.what;
        EXPECT_EQ(terminal.CursorCol(), click.cursorColumn) << click.what;
        for (const char c : std::string("? 2+3")) terminal.TypeChar(c);
        terminal.onReturn(terminal.CursorRow(), terminal.GetLineTextRaw(terminal.CursorRow()));

        EXPECT_EQ(terminal.GetLineText(prompt), std::string(size_t(click.cursorColumn), ' ') + "? 2+3") << click.what;
        EXPECT_EQ(terminal.GetLineText(prompt + 1), "= $5 = !5 = %101") << click.what;
        for (int row = 0; row < prompt; ++row)
            EXPECT_EQ(terminal.GetLineTextRaw(row), before[size_t(row)]) << click.what << ": row " << row;
    }
}

// A verdict printed into a console narrower than its grid: broken into rows as wide as the console
// shows, so none of it runs past the window's edge; all of it is there, in its colour.
TEST(ARConsoleView, AVerdictWrapsAtTheWidthTheConsoleShows)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    {
        vsl::ui::ARConsoleView console(nullptr, nullptr, VSL_SOURCE_DIR "/assets");
        ARConsoleTerminal& terminal = console.Terminal();
        const auto frame = [&](float width) {
            io.DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 300));
            ImGui::Begin("Console under test");
            terminal.Draw(false);
            ImGui::End();
            ImGui::Render();
        };
        for (const float width : {420.0f, 700.0f}) {
            SCOPED_TRACE(width);
            frame(width);
            frame(width);
            const int shown = terminal.VisibleColumns();
            ASSERT_GT(shown, 20);
            ASSERT_LT(shown, ARConsoleTerminal::kColumns);
            // The same number of cells across as the window has room for.
            EXPECT_LE(float(shown) * ImGui::CalcTextSize("M").x, width);
            const std::string verdict = "Replayed 600 frames from /home/user/profile/scenarios/intro.vlscn - "
                                        "diverged at frame 127 (video: 3412 pixels differ from the golden)";
            ASSERT_GT(verdict.size(), size_t(shown));
            const int first = terminal.LineCount();
            console.AddOutputLine(verdict, ArColor::Error);
            std::string joined;
            int rows = 0;
            for (int row = first; row < terminal.LineCount() && !terminal.GetLineText(row).empty(); ++row, ++rows) {
                joined += terminal.GetLineTextRaw(row);
                EXPECT_LE(terminal.GetLineTextRaw(row).size(), size_t(shown)) << terminal.GetLineTextRaw(row);
                ASSERT_EQ(terminal.Line(row).spans.size(), 1u);
                EXPECT_EQ(terminal.Line(row).spans[0].color, ArColor::Error);
            }
            EXPECT_GE(rows, 2);
            EXPECT_EQ(joined, verdict);
        }
    }
    ImGui::DestroyContext(context);
}

// LOAD without a name asks the desktop's open dialog and opens what the user chose, and the console
// asks for the keyboard back; cancelling it opens nothing; a caller that captures the answer never
// gets a dialog on the user's screen, nor the console brought forward.
TEST(ARConsoleView, LoadWithoutANameAsksTheOpenDialogUnlessACallerCapturesTheAnswer)
{
    std::vector<vsl::core::HostPathRequest> asked;
    vsl::core::HostPathAnswer answer;
    vsl::ui::HostPathDialog::SetHook([&](const vsl::core::HostPathRequest& request) {
        asked.push_back(request);
        return answer;
    });
    vsl::ui::ARConsoleView console(nullptr, nullptr, VSL_SOURCE_DIR "/assets");
    std::vector<std::pair<std::string, bool>> loads;
    console.onLoadDocument = [&](const std::string& path, bool force, const auto&, std::string&) {
        loads.emplace_back(path, force);
        return true;
    };
    const auto lastRows = [&console](int count) {
        std::string rows;
        ARConsoleTerminal& terminal = console.Terminal();
        for (int row = std::max(0, terminal.CursorRow() - count); row < terminal.CursorRow(); ++row)
            rows += terminal.GetLineText(row) + "\n";
        return rows;
    };

    answer.status = vsl::core::HostPathAnswer::Status::Chosen;
    answer.paths = {"/home/user/disks/Game.adf"};
    console.Close();
    console.ExecuteCommandLine("LOAD FORCE");
    EXPECT_TRUE(console.IsOpen()) << "the console did not ask for the keyboard back after the load";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, vsl::core::HostPathRequest::Kind::OpenFile);
    EXPECT_EQ(loads, (std::vector<std::pair<std::string, bool>>{{"/home/user/disks/Game.adf", true}}));
    EXPECT_NE(lastRows(2).find("Loading /home/user/disks/Game.adf..."), std::string::npos) << lastRows(3);

    answer.status = vsl::core::HostPathAnswer::Status::Cancelled;
    answer.paths.clear();
    console.ExecuteCommandLine("L");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(loads.size(), 1u) << "a cancelled dialog opened a document";
    EXPECT_NE(lastRows(2).find("Load cancelled."), std::string::npos) << lastRows(3);

    answer.status = vsl::core::HostPathAnswer::Status::Chosen;
    answer.paths = {"/home/user/disks/Other.adf"};
    console.Close();
    EXPECT_EQ(console.RunCommandCapture("LOAD /home/user/disks/Third.adf"), "Loading /home/user/disks/Third.adf...");
    EXPECT_FALSE(console.IsOpen()) << "a captured line brought the console forward";
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(console.RunCommandCapture("LOAD"), "Load cancelled.");
    EXPECT_EQ(asked.size(), 2u) << "a captured line showed a dialog";
    EXPECT_EQ(loads.size(), 2u);
    vsl::ui::HostPathDialog::SetHook({});
}

TEST(ArHost, TheConsolesMachineHooksComeFromTheSharedWiring)
{
    vsl::core::BreakpointRegistry registry;
    vsl::core::ArHost host;
    vsl::ui::WireEmulatorHostHooks(host, nullptr, &registry);
    EXPECT_FALSE(host.isRunning());
    EXPECT_FALSE(host.stepInstruction());
    EXPECT_TRUE(host.addWriteWatchpoint(0xDFF180));
    EXPECT_TRUE(host.addBreakpoint(0x1000));
    EXPECT_EQ(host.listWatchpointAddresses(), std::vector<uint32_t>{0xDFF180});
    ASSERT_EQ(host.listBreakpoints().size(), 1u);
    EXPECT_EQ(host.listBreakpoints()[0].address, 0x1000u);
    EXPECT_TRUE(host.removeWriteWatchpoint(0xDFF180));
    EXPECT_FALSE(host.removeWriteWatchpoint(0xDFF180));
    host.clearBreakpoints();
    EXPECT_TRUE(registry.Entries().empty());
    EXPECT_EQ(host.addKprintfBreakpoint("x", vsl::core::KprintfMatch::Contains, false, false), 0);

    // The console window's record: without an emulator view the machine commands refuse.
    vsl::ui::ARConsoleView console(nullptr, &registry, VSL_SOURCE_DIR "/assets");
    EXPECT_EQ(console.RunCommandCapture("R"), "Error: emulator not running");
}

TEST(ResolveArColor, RolesResolveAtDrawingTimeToFixedThemeOrStyleColours)
{
    ImGui::CreateContext();
    using vsl::ui::ResolveArColor;
    const auto rgb = [](uint32_t packed) { return packed & 0x00FFFFFF; };
    // Red in the lowest byte: #8CBFFF packs as 0xFFBF8C.
    EXPECT_EQ(rgb(ResolveArColor(ArColor::Address)), 0xFFBF8Cu);
    EXPECT_EQ(rgb(ResolveArColor(ArColor::Error)), 0x7373FFu);
    EXPECT_EQ(rgb(ResolveArColor(ArColor::Heading)), 0x4DB3FFu);
    const uint32_t text = ImGui::GetColorU32(ImGuiCol_Text);
    for (int role : {0, 2, 10, 34, 255}) EXPECT_EQ(ResolveArColor(ArColor(role)), text) << role;
    // A change of style recolours plain text at once.
    ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(0.2f, 0.4f, 0.6f, 1.0f);
    EXPECT_NE(ResolveArColor(ArColor::Default), text);
    EXPECT_EQ(ResolveArColor(ArColor::Data), ImGui::GetColorU32(ImGuiCol_Text));
    const vsl::ui::ColorManager& colours = vsl::ui::ColorManager::Instance();
    EXPECT_EQ(ResolveArColor(ArColor::AsmOpcode),
              colours.HasColor("Asm.Opcode") ? colours.GetColor("Asm.Opcode") : IM_COL32(242, 217, 140, 255));
    EXPECT_EQ(ResolveArColor(ArColor::SrcKeyword),
              colours.HasColor("Src.Keyword") ? colours.GetColor("Src.Keyword") : IM_COL32(0xC5, 0x86, 0xC0, 255));
    ImGui::DestroyContext();
}

}  // namespace
