// The annotation commands over the debugger's real annotation store and its file: what each command
// stores and prints, the listing with its comment blocks, every refusal leaving the store as it was,
// and a label that is still there when the program starts again with the same file.

#include "core/debug/MemoryAnnotations.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::ArColor;
using vsl::core::ArCommandInterpreter;
using vsl::core::ArHost;
using vsl::core::ArLine;
using vsl::core::ArMemoryAccess;
using vsl::core::MemoryAnnotations;
using Lines = std::vector<std::string>;

TEST(ArAnnotationCommands, LabelsCommentsAndBlocksAreStoredListedAndKept)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_console_notes_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = (folder / "memory_annotations.json").string();
    MemoryAnnotations store(file);
    ArMemoryAccess memory;
    ArHost host;
    host.memoryAnnotations = &store;
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const auto run = [&](const std::string& row) { return console.Run(row); };
    const std::vector<ArLine>& out = console.out;

    EXPECT_EQ(run("TL 1000 \"main\""), Lines{"Labelled $00001000: main"});
    EXPECT_EQ(run("TM 1000 \"x\""), Lines{"Tagged $00001000: x"});
    EXPECT_EQ(run("TB 1000 \"one\\ntwo\""), Lines{"Block set at $00001000"});
    EXPECT_EQ(run("TL 2000 \"a_label_longer_than_15\""), Lines{"Labelled $00002000: a_label_longer_than_15"});
    const Lines rows = run("TMS");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "Address    Label            Comment");
    EXPECT_EQ(rows[2], "$00001000  main             x");
    EXPECT_EQ(rows[3], "  ;" + std::string(60, '='));
    EXPECT_EQ(rows[4], "  ; one");
    EXPECT_EQ(rows[5], "  ; two");
    EXPECT_EQ(rows[6], rows[3]);
    EXPECT_EQ(rows[7], "$00002000  a_label_longer_than_15  ");
    EXPECT_EQ(out[3].spans.at(0).color, ArColor::AsmComment);
    EXPECT_EQ(out[2].spans.at(1).start, 11u);
    EXPECT_EQ(out[2].spans.at(1).length, 15u);

    // Refusals change nothing.
    const std::map<uint32_t, vsl::core::Annotation> before = store.Entries();
    for (const auto& [row, line] : std::vector<std::pair<std::string, std::string>>{
             {"TM 1000", "Usage: TM <addr> \"<comment>\""},
             {"TL 1000", "Usage: TL <addr> \"<label>\""},
             {"TM 1000 x", "Error: comment must be in double quotes"},
             {"TB 1000 \"x", "Error: block must be in double quotes"},
             {"TM 1000 \"\"", "Error: empty comment"},
             {"TM zz \"x\"", "Error: invalid address"},
             {"TMD zz", "Error: invalid address"},
         }) {
        EXPECT_EQ(run(row), Lines{line}) << row;
        EXPECT_EQ(out.at(0).spans.at(0).color, ArColor::Error) << row;
    }
    EXPECT_EQ(store.Entries(), before);
    EXPECT_TRUE(run("TMD 3000").empty());

    // The label is in the store's file: a new store over it (the next start) has it.
    MemoryAnnotations restarted(file);
    std::string error;
    ASSERT_TRUE(restarted.Load(error)) << error;
    EXPECT_EQ(restarted.GetLabel(0x1000), "main");

    EXPECT_EQ(run("TBD 1000"), Lines{"Removed comment block at $00001000"});
    EXPECT_FALSE(store.GetBlock(0x1000));
    EXPECT_EQ(run("TMD 1000"), Lines{"Removed annotation at $00001000"});
    EXPECT_FALSE(store.GetLabel(0x1000));
    run("TMD 2000");
    EXPECT_EQ(run("TMS"), Lines{"No annotations defined."});

    ArCommandInterpreter bare(&memory, ArHost{});
    Lines lines;
    bare.OnOutput = [&](const ArLine& line) { lines.push_back(line.text); };
    for (const char* row : {"TM 1 \"x\"", "TL 1 \"x\"", "TB 1 \"x\"", "TMD 1", "TBD 1", "TMS"}) bare.ExecuteLine(row);
    EXPECT_EQ(lines, Lines(6, "Error: annotations unavailable"));
    fs::remove_all(folder);
}

}  // namespace

// The console's disassembly carries the user's annotations as the Disassembly window does: a row's
// comment block framed above it, its label on a line of its own, the names of a call's target and
// of a data operand after the instruction, and the comments of the row and its operands.
TEST(ArAnnotationCommands, TheConsolesDisassemblyShowsLabelsBlocksAndComments)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_console_dd_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    MemoryAnnotations store((folder / "memory_annotations.json").string());
    store.SetLabel(0x1000, "main");
    store.SetBlock(0x1000, "entry\npoint");
    store.SetLabel(0x1010, "sub");
    store.SetLabel(0x2000, "g_score");
    store.SetComment(0x2000, "the score");
    store.SetComment(0x1006, "load it");
    const std::map<uint32_t, std::pair<uint32_t, std::string>> code = {
        {0x1000, {0x1006, "JSR $00001010"}},
        {0x1006, {0x100C, "MOVE.L $00002000,D0"}},
        {0x100C, {0x100E, "RTS"}},
    };
    ArMemoryAccess memory;
    ArHost host;
    host.memoryAnnotations = &store;
    host.isRunning = [] { return true; };
    host.DisassembleOne = [&code](uint32_t address, vsl::core::Disassembler::Line& line) {
        const auto it = code.find(address);
        if (it == code.end()) return false;
        line.address = address;
        line.next = it->second.first;
        line.bytes = "4E75";
        line.text = it->second.second;
        return true;
    };
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const Lines rows = console.Run("D 1000 100C");
    const std::string rule = ";" + std::string(47, '=');
    ASSERT_EQ(rows.size(), 9u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], rule);
    EXPECT_EQ(rows[1], "; entry");
    EXPECT_EQ(rows[2], "; point");
    EXPECT_EQ(rows[3], rule);
    EXPECT_EQ(rows[4], "main:");
    EXPECT_EQ(rows[5].substr(rows[5].size() - 7), "  <sub>") << rows[5];
    EXPECT_NE(rows[6].find("MOVE.L $00002000,D0  <g_score>  ; load it  ; the score"), std::string::npos) << rows[6];
    EXPECT_NE(rows[7].find("RTS"), std::string::npos) << rows[7];
    EXPECT_EQ(rows[8], rule);
    const std::vector<ArLine>& out = console.out;
    EXPECT_EQ(out[0].spans.at(0).color, ArColor::AsmComment);
    EXPECT_EQ(out[4].spans.at(0).color, ArColor::AsmLabel);
    const auto spanAt = [](const ArLine& line, size_t at) {
        for (const auto& span : line.spans)
            if (span.start == at) return span.color;
        return ArColor::Default;
    };
    EXPECT_EQ(spanAt(out[6], out[6].text.find("  <g_score>")), ArColor::AsmLabel);
    EXPECT_EQ(spanAt(out[6], out[6].text.find("  ; load it")), ArColor::Info);
    fs::remove_all(folder);
}
