// TRACE, CALLSTACK and PROFILE over a made-up profile answer: which query each line asks, the rows and
// colours each prints, and the refusals with their exact texts. Then STACK and CALL over made-up memory.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::ProfileQuery;
using vsl::core::ProfileSnapshot;
using vsl::core::ProfileView;

// The dashes EmitTableHead prints under a table head.
std::string Dashes(const std::string& head)
{
    // One dash per character of the head, so an expected rule is as wide as its head, trailing
    // text included, and a changed head needs no second edit here.
    return std::string(head.size(), '-');
}

// Feeds the console through hooks that read this fixture's fields at call time, so a test can
// change `answer` or `trace` after SetUp and the next command sees the change.
class ProfileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.isCpuTraceEnabled = [this] { return trace; };
        host.setCpuTraceEnabled = [this](bool on) { trace = on; };
        // Hands back the same `answer` whatever the query says. A limit or view is therefore
        // checked through `queries`, while the printed rows depend on what the test put into
        // `answer`.
        host.getProfileSnapshot = [this](const ProfileQuery& query) {
            queries.push_back(query);
            return answer;
        };
        console.Start(&memory, std::move(host));
    }
    // A traced frame with symbols: two functions, two instructions, nested bands and both stacks.
    void FillAnswer()
    {
        // `liveAvailable` is not set here, so a test that wants the halted machine's stack has to
        // turn it on itself.
        answer.available = true;
        answer.haveSymbols = true;
        answer.totalCycles = 1000;
        answer.resolvedCycles = 625;
        answer.unresolvedCycles = 375;
        answer.playheadLRef = 0x1234;
        // Cycles come before the count here: 500 cycles over 100 calls print as an average of 5.0,
        // and 0.5f prints as 50.0 percent. The second entry has a count of zero, so its average
        // must print as 0.0 instead of being divided.
        answer.functions = {{"hot_loop", 0x10, 500, 100, 0.5f}, {"idle", 0x40, 125, 0, 0.125f}};
        // The count comes before the cycles here, the reverse of the function entries: 50 runs and
        // 300 cycles give the printed average of 6.0.
        answer.instructions = {{0x00C01000, 50, 300, 6, 6, "dbf d0,$c01000"}, {0x00FC0000, 4, 40, 10, 10, "nop"}};
        // Start, end and depth lead each band, and each one lies inside the one before: 0-900
        // holds 10-400, which holds 20-30. The empty name makes the deepest band print as
        // (unresolved).
        answer.frames = {{0, 900, 0, 0x10, "main"}, {10, 400, 1, 0x20, "inner"}, {20, 30, 2, 0x30, ""}};
        answer.callStack = {{0, 900, 0, 0x00C00010, "main"}, {10, 400, 1, 0x00C00020, ""}};
        // The first frame has a source file and line, which print as [inner.c:12]. The second has
        // neither, so the bracket is left out, and its final `true` adds (inlined).
        answer.liveStack = {{0x00C01000, 0x7FFF0, 0x7FFF8, "inner", "inner.c", 12, false},
                            {0x00C01010, 0x7FFF8, 0x80000, "", "", 0, true}};
        answer.liveStop = "end of stack";
    }

    // Declared before the console, which is given its address, so it is built first and destroyed
    // after it.
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    // Left as constructed it stands for a machine with no profile, which is the state the refusal
    // test starts from.
    ProfileSnapshot answer;
    std::vector<ProfileQuery> queries;
    bool trace = false;
};

TEST_F(ProfileCommandsTest, EachLineAsksForItsViewAndRowCount)
{
    FillAnswer();
    // A count of 0 or a word that is no number falls back to 20 rows. The leading ! makes !5
    // decimal, while a plain 10 means 16. The call stack views ask for 32 whatever count follows,
    // as `stack 5` shows.
    const struct {
        const char* line;
        ProfileView view;
        int limit;
    } cases[] = {
        {"PROFILE", ProfileView::Functions, 20},
        {"PROF 0", ProfileView::Functions, 20},
        // Counts are hex, and a word that is a hex number is a count, not a view.
        {"profile flame 10", ProfileView::Flame, 16},
        {"PROFILE FA", ProfileView::Functions, 0xFA},
        {"PROFILE INSTR !5", ProfileView::Instructions, 5},
        {"PROFILE ins xyz", ProfileView::Instructions, 20},
        {"PROFILE Flat", ProfileView::Flat, 20},
        {"PROFILE CS", ProfileView::CallStack, 32},
        {"PROFILE stack 5", ProfileView::CallStack, 32},
        {"CALLSTACK", ProfileView::CallStack, 32},
        {"CS TRACE", ProfileView::CallStack, 32},
    };
    for (const auto& c : cases) {
        // Emptied before each command so that a size of one proves the line asked exactly once,
        // not that an earlier query was left over.
        queries.clear();
        console.Run(c.line);
        ASSERT_EQ(queries.size(), 1u) << c.line;
        EXPECT_EQ(queries[0].view, c.view) << c.line;
        EXPECT_EQ(queries[0].limit, c.limit) << c.line;
        // Both bounds stay zero because none of these lines names an address range.
        EXPECT_EQ(queries[0].pcLo, 0u) << c.line;
        EXPECT_EQ(queries[0].pcHi, 0u) << c.line;
    }
}

TEST_F(ProfileCommandsTest, RefusalsAndMissingDataSayWhatToDo)
{
    const std::string noData = "No profile data - enable CPU trace (Disassembly Trace/Profile) and run a frame.";
    const struct {
        const char* line;
        std::vector<std::string> rows;
    } cases[] = {
        {"PROFILE bogus", {"Error: view must be FUNC | INSTR | FLAT | FLAME | CS"}},
        {"PROFILE", {noData}},
        {"PROFILE INSTR", {noData}},
        {"CS X", {"Usage: CALLSTACK [LIVE|TRACE]"}},
        {"CS", {noData}},
        {"CS LIVE", {"Live unwind unavailable - pause the machine and load a program with a sibling .elf."}},
        {"TRACE maybe", {"Error: TRACE ON | OFF"}},
    };
    // The whole output is compared, so a refusal must be the one row printed, with no title or
    // table head before it.
    for (const auto& c : cases) EXPECT_EQ(console.Run(c.line), c.rows) << c.line;
    // The refused TRACE word must not have reached the setter.
    EXPECT_FALSE(trace);

    // A traced frame without symbols: the function view points at the instruction view.
    answer.available = true;
    EXPECT_EQ(console.Run("PROFILE"),
              (std::vector<std::string>{"No debug symbols - load a program with a sibling .elf for named functions.",
                                        "Try PROFILE INSTR for per-instruction hot spots."}));
    // T is enough to choose the traced stack. The title is printed even though no frames follow,
    // with the playhead at its zero default as seven hex digits.
    EXPECT_EQ(console.Run("CS T"),
              (std::vector<std::string>{"Call stack @ L0000000 (scrubber playhead)",
                                        "(no debug symbols - load a program with a sibling .elf)"}));

    // Without the hooks every command says its service is missing and asks nothing.
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    for (const char* line : {"PROFILE", "PROF INSTR", "CALLSTACK", "CS LIVE"})
        EXPECT_EQ(bare.One(line), "Error: profiler unavailable") << line;
    // TRACE depends on other hooks than the profile views, so the service it names as missing
    // differs.
    EXPECT_EQ(bare.One("TRACE ON"), "Error: CPU trace unavailable");
    for (const vsl::core::ArLine& line : bare.out) EXPECT_EQ(line.spans.at(0).color, ArColor::Error);
}

TEST_F(ProfileCommandsTest, TheViewsPrintTheirRowsWithAddressesColoured)
{
    FillAnswer();
    // 625 of 1000 cycles is 62.5 percent, which the title rounds up to 63, while the table keeps
    // one decimal.
    EXPECT_EQ(console.Run("PROFILE"),
              (std::vector<std::string>{
                  "Function profile - 2 functions (resolved 63% of 1000 CCK)", "  Cycles  %frm  Count    Avg  Function",
                  Dashes("  Cycles  %frm  Count    Avg  Function"), "     500  50.0    100    5.0  hot_loop",
                  "     125  12.5      0    0.0  idle"}));
    EXPECT_EQ(console.Run("PROFILE INSTR"),
              (std::vector<std::string>{"Instruction profile - top 2 by cycles (1000 CCK total)",
                                        "  Cycles  Count    Avg  PC         Instruction",
                                        Dashes("  Cycles  Count    Avg  PC         Instruction"),
                                        "     300     50    6.0  $00C01000  dbf d0,$c01000",
                                        "      40      4   10.0  $00FC0000  nop"}));
    // Rows 0 to 2 are the title, the head and the dashes, so index 3 is the first row of data.
    const vsl::core::ArLine& row = console.out[3];
    // One span means that just the PC column is coloured; the $c01000 inside the instruction text
    // stays plain. The assertion also guards the indexing below.
    ASSERT_EQ(row.spans.size(), 1u);
    EXPECT_EQ(row.text.substr(row.spans[0].start, row.spans[0].length), "$00C01000");
    EXPECT_EQ(row.spans[0].color, ArColor::Address);

    // Each depth level moves the name two spaces right, so depth 2 starts four columns after depth
    // 0.
    EXPECT_EQ(console.Run("PROFILE FLAME"),
              (std::vector<std::string>{
                  "Flame graph - 3 bands (indent = call depth)", "Depth  L-start   L-end     Function",
                  Dashes("Depth  L-start   L-end     Function"), "   0         0       900   main",
                  "   1        10       400     inner", "   2        20        30       (unresolved)"}));
    answer.frames.clear();
    EXPECT_EQ(console.Run("PROFILE FLAT").back(), "(no bands - needs CPU trace + debug symbols)");

    // The halted machine's stack by default, the traced one when asked.
    answer.liveAvailable = true;
    // With the live stack available, a bare CS prefers it. In the refusal test, where it is not,
    // the same line gives the traced path's missing-data message and not the live one.
    EXPECT_EQ(console.Run("CS"), (std::vector<std::string>{
                                     "Call stack @ halted PC (live DWARF unwind)", "  #  PC         Function / source",
                                     Dashes("  #  PC         Function / source"), "  0  $00C01000  inner  [inner.c:12]",
                                     "  1  $00C01010  (unresolved) (inlined)", "(end of stack)"}));
    // Nine characters are the dollar sign and eight hex digits. `at` throws if the row has no
    // span, which fails the test.
    EXPECT_EQ(console.out[3].text.substr(console.out[3].spans.at(0).start, 9), "$00C01000");
    EXPECT_EQ(console.Run("CS TRACE"),
              (std::vector<std::string>{"Call stack @ L0001234 (scrubber playhead)", "Depth  Address    Function",
                                        Dashes("Depth  Address    Function"), "   0   $00C00010  main",
                                        "   1   $00C00020  (unresolved)"}));
    // As a view of PROFILE the call stack follows the same default as CS, so it too shows the live
    // stack here.
    EXPECT_EQ(console.Run("PROFILE CS"), console.Run("CS LIVE"));
}

TEST_F(ProfileCommandsTest, TraceSwitchesAndReports)
{
    // The rows run in order on one console and share `trace`. The bare TRACE must follow a row
    // that enables tracing to show that it reports without switching, and the last row leaves
    // tracing on for the check after the loop.
    const struct {
        const char* line;
        bool after;
        std::string last;
    } cases[] = {
        {"TRACE enable", true, "CPU trace enabled - run a frame, then PROFILE / CALLSTACK."},
        {"TRACE", true, "Usage: TRACE ON | OFF  (records every instruction; feeds PROFILE / CALLSTACK)"},
        {"TRACE 0", false, "CPU trace disabled."},
        {"TRACE 1", true, "CPU trace enabled - run a frame, then PROFILE / CALLSTACK."},
        {"trace off extra", false, "CPU trace disabled."},
        {"TRACE DISABLE", false, "CPU trace disabled."},
        {"TRACE ON", true, "CPU trace enabled - run a frame, then PROFILE / CALLSTACK."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console.Run(c.line).back(), c.last) << c.line;
        // Reads the flag the hook writes, so a message printed without calling the setter would
        // fail.
        EXPECT_EQ(trace, c.after) << c.line;
    }
    EXPECT_EQ(console.Run("TRACE").front(), "CPU trace is ON");
}

}  // namespace

namespace {

// STACK and CALL over made-up chip memory and a made-up disassembler: A7 at $1000, code at $400.
class StackCommandsTest : public ::testing::Test {
protected:
    // Halfway into the 0x2000 bytes of chip memory, which leaves room for 1024 longwords above it.
    // Being a static constant, it can be used in the hook below without a capture.
    static constexpr uint32_t kSp = 0x1000;
    void SetUp() override
    {
        // Sized before its pointer is registered as a region. Tests may change the bytes
        // afterwards, but resizing the vector could leave the region pointing at freed memory.
        chip.assign(0x2000, 0);
        memory.SetBufferRegions({{chip.data(), 0, uint32_t(chip.size()), "Chip RAM", true}});
        ArHost host;
        host.isRunning = [] { return true; };
        host.GetCpuState = [](vsl::core::ArCpuState& cpu) {
            cpu.a[7] = kSp;
            return true;
        };
        // Only addresses listed in `code` decode; anywhere else the hook reports failure. A test
        // thus decides exactly which instructions a backward search can find.
        host.DisassembleOne = [this](uint32_t address, vsl::core::Disassembler::Line& line) {
            const auto at = code.find(address);
            if (at == code.end()) return false;
            line.address = address;
            line.next = at->second.first;
            line.text = at->second.second;
            return true;
        };
        console.Start(&memory, std::move(host));
    }
    // Stores the high byte first, as the 68000 does: 0x00000408 becomes 00 00 04 08. The index is
    // unchecked, so the address must be at most 0x1FFC.
    void Long(uint32_t address, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) chip[address + uint32_t(i)] = uint8_t(value >> (24 - 8 * i));
    }

    std::vector<uint8_t> chip;
    vsl::core::ArMemoryAccess memory;
    // Keyed by instruction address; the pair holds the address just after the instruction, then
    // its text.
    std::map<uint32_t, std::pair<uint32_t, std::string>> code;
    vsl::test::RecordingConsole console;
};

TEST_F(StackCommandsTest, StackDumpsLongwordsFromA7WithTheirRegions)
{
    Long(kSp, 0x00000408);
    Long(kSp + 4, 0x00F80000);
    // Counts are hex unless marked with !. 100 is 256 rows, the largest accepted here, while 0,
    // 101 and a non-number fall back to 16.
    const struct {
        const char* line;
        size_t rows;
    } cases[] = {{"STACK", 16},     {"STACK 0", 16},    {"STACK 101", 16},
                 {"STACK xyz", 16}, {"STACK 100", 256}, {"STACK !3", 3}};
    // The three extra rows are the title, the head and the dashes. Even 256 longwords end at
    // $13FF, inside chip memory, so none of these listings is cut short.
    for (const auto& c : cases) EXPECT_EQ(console.Run(c.line).size(), c.rows + 3) << c.line;
    // $00F80000 lies in no registered region, so its last column is empty and the row ends in the
    // two separator spaces.
    const std::vector<std::string> rows = console.Run("STACK 2");
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Stack at A7=$00001000", "Offset  Address    Value      Points to",
                                        Dashes("Offset  Address    Value      Points to"),
                                        "A7+000  $00001000  $00000408  Chip RAM", "A7+004  $00001004  $00F80000  "}));
    const vsl::core::ArLine& line = console.out[3];
    ASSERT_EQ(line.spans.size(), 2u);
    EXPECT_EQ(line.text.substr(line.spans[0].start, line.spans[0].length), "$00001000");
    EXPECT_EQ(line.text.substr(line.spans[1].start, line.spans[1].length), "$00000408");
    EXPECT_EQ(line.spans[1].color, ArColor::Data);

    // The listing ends at the first longword that cannot be read: the second one here.
    Long(0x1FFC, 0x00000408);
    ArHost host;
    host.isRunning = [] { return true; };
    host.GetCpuState = [](vsl::core::ArCpuState& cpu) {
        cpu.a[7] = 0x1FFC;
        return true;
    };
    console.Start(&memory, std::move(host));
    // Three heading rows and one longword: $1FFC is the last that fits, and the next would start
    // at $2000, past the region.
    EXPECT_EQ(console.Run("STACK").size(), 4u);
}

TEST_F(StackCommandsTest, CallFindsReturnAddressesThatFollowABsrOrJsr)
{
    // An entry counts as a call site when its end equals the stacked value: this one ends at $408,
    // the value stored in the third slot.
    code[0x406] = {0x408, "bsr.s $500"};
    code[0x404] = {0x408, "  jsr (a0)  "};  // ends at $408 too: the nearer site wins
    // Six bytes before its return address and in capitals, so the search must reach that far back
    // and ignore case.
    code[0x600] = {0x606, "JSR $00000800"};
    code[0x702] = {0x708, "bra.w $900"};  // not a call
    code[0x802] = {0x806, "bsr.w $900"};  // ends before the value
    Long(kSp, 0x00000409);                // odd
    Long(kSp + 4, 0x00F00000);            // in no region
    Long(kSp + 8, 0x00000408);
    Long(kSp + 12, 0x00000708);
    Long(kSp + 16, 0x00000808);
    Long(kSp + 20, 0x00000606);
    // 10 is hex, so 16 slots are scanned. Frames are numbered by hits, not slots: the third slot
    // gives #0 and the sixth gives #1, as the two between them are rejected.
    EXPECT_EQ(console.Run("CALL 10"), (std::vector<std::string>{"Call chain (heuristic) from A7=$00001000",
                                                                "Frame  Return     Call site  Instruction",
                                                                Dashes("Frame  Return     Call site  Instruction"),
                                                                "#0     $00000408  $00000406  bsr.s $500",
                                                                "#1     $00000606  $00000600  JSR $00000800"}));
    const vsl::core::ArLine& line = console.out[3];
    EXPECT_EQ(line.text.substr(line.spans.at(0).start, 9), "$00000408");
    EXPECT_EQ(line.text.substr(line.spans.at(1).start, 9), "$00000406");
    // Five slots reach the first call only; two reach none.
    EXPECT_EQ(console.Run("CALL 5").back(), "#0     $00000408  $00000406  bsr.s $500");
    EXPECT_EQ(console.Run("CALL 2").back(), "No probable return addresses found.");

    // Never more than 32 frames, however many slots are scanned.
    for (uint32_t k = 0; k < 40; ++k) Long(kSp + 4 * k, 0x00000408);
    EXPECT_EQ(console.Run("CALL").size(), 3u + 32u);

    vsl::test::RecordingConsole stopped;
    // An empty host has no running check to answer, and both commands treat that as a stopped
    // machine even though memory is attached.
    stopped.Start(&memory, ArHost{});
    EXPECT_EQ(stopped.One("CALL"), "Error: emulator not running");
    EXPECT_EQ(stopped.One("STACK"), "Error: emulator not running");
}

}  // namespace
