// The segment, attach, source-line and core-option tools over a host of stand-ins: what each check
// refuses with which text (and that a refused call reaches no host member), what reaches the host
// when the arguments hold, and the segment list walked over a guest memory laid out here.

#include "mcp_tools/McpSourceTools.h"
#include "tests/debug/GuestMemoryFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;
using Json = nlohmann::json;

// One recorder shared by the four lambdas of the recording host, so a field means what the last
// call stored there: path holds the elf, the source file or the option key, and flag holds
// stmtOnly or persist. A call leaves the fields it does not use at their earlier values, while
// count adds up over calls.
struct Calls {
    int count = 0;
    std::string path;
    std::map<std::string, uint32_t> addresses;
    uint32_t line = 0;
    uint64_t frame = 0;
    bool flag = false;
    std::string value;
};

// Each lambda keeps a reference to calls, so the recorder must outlive the returned host and its
// copies.
McpHost HostRecording(Calls& calls)
{
    McpHost host;
    host.attachSymbols = [&calls](const std::string& elf, const std::map<std::string, uint32_t>& addresses) {
        ++calls.count;
        calls.path = elf;
        calls.addresses = addresses;
        return Json{{"ok", true}};
    };
    host.resolveSourceLine = [&calls](const std::string& path, uint32_t line, bool stmtOnly) {
        ++calls.count;
        calls.path = path;
        calls.line = line;
        calls.flag = stmtOnly;
        return Json{{"status", "exact"}};
    };
    host.lineCoverage = [&calls](const std::string& path, uint32_t line, uint64_t frame) {
        ++calls.count;
        calls.path = path;
        calls.line = line;
        calls.frame = frame;
        return Json{{"siteCount", 0}};
    };
    host.setCoreOption = [&calls](const std::string& key, const std::string& value, bool persist) {
        ++calls.count;
        calls.path = key;
        calls.value = value;
        calls.flag = persist;
        return Json{{"ok", true}};
    };
    return host;
}

TEST(McpSourceToolsTest, RefusedArgumentsReachNoHostMember)
{
    // The three escapes are the UTF-8 bytes of an em dash. A hex escape takes in every hex digit
    // that follows it, so the space after the last one also keeps the "e" of "expected" out of it.
    const std::string notANumber =
        "could not parse data \"x\" \xE2\x80\x94 expected an integer or a hex string like \"0x1234\" / \"$1234\"";
    // The rows pin the order of checks as well as the texts: an empty object given to
    // resolve_source_line lacks both arguments and is answered for the file. A null "data" or
    // "sections" is refused, although leaving it out is allowed. The JSON type counts as well as
    // the value: 4294967296 is one past uint32_t, the forty-digit literal parses as a double and
    // is printed as one, and 1e3 is refused for frame because it is a floating-point value, though
    // whole. In "sections..chip" the second dot belongs to the section name.
    const struct {
        const char* tool;
        Json args;
        std::string error;
    } cases[] = {
        {"attach_symbols", Json::object(), "elf (path to the program's .elf) required"},
        {"attach_symbols", Json{{"elf", 3}}, "elf (path to the program's .elf) required"},
        {"attach_symbols", Json{{"elf", "a.elf"}, {"data", nullptr}}, "data required"},
        {"attach_symbols", Json{{"elf", "a.elf"}, {"data", "x"}}, notANumber},
        {"attach_symbols", Json{{"elf", "a.elf"}, {"sections", nullptr}},
         "sections must be an object of section name -> address"},
        {"attach_symbols", Json{{"elf", "a.elf"}, {"sections", Json::array()}},
         "sections must be an object of section name -> address"},
        {"attach_symbols", Json{{"elf", "a.elf"}, {"sections", {{".chip", "zz"}}}}, "sections..chip is not an address"},
        {"resolve_source_line", Json{{"line", 3}}, "file is required"},
        {"resolve_source_line", Json::object(), "file is required"},
        {"resolve_source_line", Json{{"file", "a.c"}}, "line is required"},
        {"line_coverage", Json{{"file", ""}, {"line", 3}}, "file is required"},
        {"line_coverage", Json{{"file", "a.c"}}, "line is required"},
        {"line_coverage", Json{{"file", "a.c"}, {"line", -1}},
         "`line` of line_coverage must be a whole number from 0 to 4294967295, not -1"},
        {"resolve_source_line", Json{{"file", "a.c"}, {"line", 4294967296ull}},
         "`line` of resolve_source_line must be a whole number from 0 to 4294967295, not 4294967296"},
        {"resolve_source_line",
         Json{{"file", "a.c"}, {"line", Json::parse("1234567890123456789012345678901234567890")}},
         "`line` of resolve_source_line must be a whole number from 0 to 4294967295, not 1.2345678901234568e+39"},
        {"resolve_source_line", Json{{"file", "a.c"}, {"line", 12.5}},
         "`line` of resolve_source_line must be a whole number from 0 to 4294967295, not 12.5"},
        {"resolve_source_line", Json{{"file", "a.c"}, {"line", "12"}},
         "`line` of resolve_source_line must be a whole number from 0 to 4294967295, not \"12\""},
        {"resolve_source_line", Json{{"file", "a.c"}, {"line", true}},
         "`line` of resolve_source_line must be a whole number from 0 to 4294967295, not true"},
        {"line_coverage", Json{{"file", "a.c"}, {"line", 3}, {"frame", -1}},
         "`frame` of line_coverage must be a whole number of at least 0, not -1"},
        {"line_coverage", Json{{"file", "a.c"}, {"line", 3}, {"frame", 1e3}},
         "`frame` of line_coverage must be a whole number of at least 0, not 1000.0"},
        {"set_core_option", Json::object(), "key (string) required, e.g. \"puae_floppy_speed\""},
        {"set_core_option", Json{{"key", "floppy_speed"}, {"value", "800"}},
         "unknown core option `floppy_speed`; did you mean: puae_floppy_speed"},
        {"set_core_option", Json{{"key", "no_such_thing"}, {"value", "1"}}, "unknown core option `no_such_thing`"},
        {"set_core_option", Json{{"key", "puae_floppy_speed"}}, "value required (or clear: true)"},
        {"set_core_option", Json{{"key", "puae_floppy_speed"}, {"value", 300}},
         "`300` is not a value of puae_floppy_speed; it takes: 100, 200, 400, 800, 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
        // A fresh recorder per row, so the zero count below speaks for this row alone.
        Calls calls;
        const std::optional<Json> answer = DispatchMcpSourceTool(c.tool, c.args, HostRecording(calls));
        // Guards the dereference below: ASSERT leaves the test on an empty optional, where EXPECT
        // would go on.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, Json({{"error", c.error}}));
        EXPECT_EQ(calls.count, 0);
    }
    // Without their host members the tools say what is missing.
    const McpHost empty;
    // The arguments are empty too, yet the answer is about the line table and not the file, so the
    // host member is checked before the arguments.
    EXPECT_EQ(*DispatchMcpSourceTool("resolve_source_line", Json::object(), empty),
              Json({{"error", "no debug line table is loaded (build with -g and launch through Vislanto's VS Code "
                              "target)"}}));
    EXPECT_EQ(
        *DispatchMcpSourceTool("attach_symbols", Json{{"elf", "a.elf"}}, empty),
        Json({{"available", false}, {"hint", "Symbols can only be attached with Vislanto's emulator attached."}}));
    EXPECT_EQ(*DispatchMcpSourceTool("list_segments", Json::object(), empty),
              Json({{"available", false},
                    {"hint", "No AmigaDOS process is running, or its segment list is unreadable. Run a program from a "
                             "booted disk and try again."}}));
    // A tool name this dispatcher does not serve gives an empty optional, which a caller can tell
    // from an error answer.
    EXPECT_FALSE(DispatchMcpSourceTool("read_memory", Json::object(), empty).has_value());
}

TEST(McpSourceToolsTest, AcceptedArgumentsReachTheHostAsGiven)
{
    // One recorder serves all the calls below, so some checks rest on values that earlier calls
    // left behind.
    Calls calls;
    const McpHost host = HostRecording(calls);
    // A name in "sections" beats the alias of the same name; ".text" stays beside "text".
    DispatchMcpSourceTool("attach_symbols",
                          Json{{"elf", "/p/a.elf"},
                               {"text", "$100"},
                               {"bss", 0x300},
                               {"sections", {{"text", "0x200"}, {".text", " $400 "}}}},
                          host);
    EXPECT_EQ(calls.path, "/p/a.elf");
    // Of the two values for "text", 0x100 from the alias and 0x200 from sections, the second
    // arrives. The integer 0x300 passes unchanged, and " $400 " loses its blanks before it is read
    // as hex.
    EXPECT_EQ(calls.addresses, (std::map<std::string, uint32_t>{{".text", 0x400}, {"bss", 0x300}, {"text", 0x200}}));
    DispatchMcpSourceTool("resolve_source_line", Json{{"file", "main.c"}, {"line", 0}}, host);
    EXPECT_EQ(calls.line, 0u);
    // stmtOnly was not given, so it reaches the host as true.
    EXPECT_TRUE(calls.flag);
    DispatchMcpSourceTool("line_coverage", Json{{"file", "main.c"}, {"line", 4294967295ull}}, host);
    // The largest uint32_t is still accepted; one more is refused in the table above.
    EXPECT_EQ(calls.line, 0xFFFFFFFFu);
    EXPECT_EQ(calls.frame, 0u);
    DispatchMcpSourceTool("set_core_option", Json{{"key", "puae_floppy_speed"}, {"value", 800}}, host);
    // The integer 800 reaches the host as text, the type its value parameter takes.
    EXPECT_EQ(calls.value, "800");
    // The flag was still true from resolve_source_line, so false shows that this call wrote it:
    // persist is off unless asked for.
    EXPECT_FALSE(calls.flag);
    // clear: the value is neither read nor checked.
    DispatchMcpSourceTool("set_core_option", Json{{"key", "puae_floppy_speed"}, {"value", "bad"}, {"clear", true}},
                          host);
    // The previous call left "800" here, so the empty string must come from the clear call.
    EXPECT_EQ(calls.value, "");
    EXPECT_EQ(calls.count, 5);
}

TEST(McpSourceToolsTest, SegmentsAreListedFromTheRunningCommandsSeglist)
{
    vsl::testing::GuestMemory memory(0x10000);
    // Address 4 holds the pointer to ExecBase, from which the running task is found at offset 276.
    memory.Long(4, 0x100);
    memory.Long(0x100 + 276, 0x400);
    // The node type is the byte at offset 8; 13 marks a process, which carries the DOS fields used
    // next and a plain task does not.
    memory.bytes[0x400 + 8] = 13;
    // The CLI pointer is a BCPL pointer, an address divided by 4, so what it points to must lie on
    // a multiple of 4: 0x800 is stored as 0x200.
    memory.Long(0x400 + 172, 0x800 / 4);
    // The module pointer leads to the link longword of the first segment, not to the size before
    // it: 0x2004 is stored as 0x801.
    memory.Long(0x800 + 60, 0x2004 / 4);
    // The size longword counts itself and the link, 8 bytes in all, so 0x48 leaves 0x40.
    memory.Long(0x2000, 0x48);  // 0x40 bytes of code
    memory.Long(0x2004, 0x3004 / 4);
    memory.Long(0x3000, 0x18);
    // A zero link ends the list.
    memory.Long(0x3004, 0);
    McpHost host;
    host.execReaders = [&memory] { return memory.Readers(); };
    host.debugSymbolsInfo = [] { return DebugSymbolsInfo{true, "/p/a.elf", 7}; };
    const Json answer = *DispatchMcpSourceTool("list_segments", Json::object(), host);
    // A base is the node plus 4, just past the link: 0x2004 gives $00002008, and 0x40 more gives
    // the end $00002048, which is exclusive. The programBase equals the base of segment 0.
    EXPECT_EQ(answer, Json::parse(R"({"available":true,"programBase":"$00002008","segmentCount":2,
        "segments":[{"base":"$00002008","end":"$00002048","index":0,"node":"$00002004","size":64},
                    {"base":"$00003008","end":"$00003018","index":1,"node":"$00003004","size":16}],
        "symbols":{"functionCount":7,"loaded":true,"path":"/p/a.elf"}})"));
}

// Between frames the program is often not the running task: a device's task, a handler process or
// nothing runs while it waits. The segment list is then the command the waiting shell runs, the
// same one the running shell gives; a process started without a shell answers its own seglist only
// when no shell runs a command.
TEST(McpSourceToolsTest, TheShellsCommandIsListedWhateverTaskRunsAtTheFrameEnd)
{
    constexpr uint32_t kExec = 0x100, kShell = 0x400, kDevice = 0x600, kHandler = 0x700;
    constexpr uint8_t kNtTask = 1, kNtProcess = 13;
    struct Case {
        const char* what;
        uint32_t running;       // ThisTask
        bool shellRunsCommand;  // cli_Module set
        const char* base;       // the programBase answered; empty: unavailable
        int segments;
    };
    // The first four rows differ only in the running task and must give the same answer. In the
    // last two the shell runs no command: the handler then answers with its own seglist, while a
    // device's plain task has none and leaves the list unavailable.
    const Case cases[] = {
        {"the shell itself", kShell, true, "$00002008", 2},
        {"a device's task", kDevice, true, "$00002008", 2},
        {"a handler process with its own seglist", kHandler, true, "$00002008", 2},
        {"nothing", 0, true, "$00002008", 2},
        {"a handler process, the shell between commands", kHandler, false, "$00005008", 1},
        {"a device's task, the shell between commands", kDevice, false, "", 0},
    };
    for (const Case& c : cases) {
        vsl::testing::GuestMemory memory(0x10000);
        memory.Long(4, kExec);
        memory.Long(kExec + 276, c.running);
        memory.bytes[kShell + 8] = kNtProcess;
        memory.bytes[kDevice + 8] = kNtTask;
        memory.bytes[kHandler + 8] = kNtProcess;
        // exec's TaskWait list holds the tasks that do not run.
        std::vector<uint32_t> waiting;
        // exec keeps the running task off its lists, so it is left out here; with nothing running,
        // all three wait.
        for (uint32_t task : {kShell, kDevice, kHandler})
            if (task != c.running) waiting.push_back(task);
        // Offset 406 is the list of ready tasks. It is set up as an empty list because a walk
        // needs a valid header to find its end.
        memory.MakeList(kExec + 406, {});
        memory.MakeList(kExec + 420, waiting);
        // The shell's CLI and the command it runs: two segments.
        memory.Long(kShell + 172, 0x800 / 4);
        // With a zero module the shell still has its CLI but no command, which is what opens the
        // way to the fallback.
        memory.Long(0x800 + 60, c.shellRunsCommand ? 0x2004 / 4 : 0);
        memory.Long(0x2000, 0x48);
        memory.Long(0x2004, 0x3004 / 4);
        memory.Long(0x3000, 0x18);
        memory.Long(0x3004, 0);
        // The handler: no CLI, its seglist array's fourth element is its code.
        memory.Long(kHandler + 128, 0x900 / 4);
        // The array starts at 0x900 and holds longwords, so its fourth element is at offset 12; it
        // is a BCPL pointer like the others.
        memory.Long(0x900 + 12, 0x5004 / 4);
        // One segment of 0x28 less 8, or 0x20 bytes, whose base is 0x5004 plus 4, the $00005008
        // expected above.
        memory.Long(0x5000, 0x28);
        memory.Long(0x5004, 0);
        McpHost host;
        host.execReaders = [&memory] { return memory.Readers(); };
        const Json answer = *DispatchMcpSourceTool("list_segments", Json::object(), host);
        // The defaults stand in for absent fields, so an unavailable answer compares as an empty
        // base and zero segments and needs no branch of its own.
        EXPECT_EQ(answer.value("programBase", ""), c.base) << c.what << ": " << answer.dump();
        EXPECT_EQ(answer.value("segmentCount", 0), c.segments) << c.what;
    }
}

}  // namespace
