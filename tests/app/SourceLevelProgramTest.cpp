// The source-level debugger on a program built with -g, as a user meets it: a disk whose
// startup-sequence runs the program, given with -ADF= and --run, with the program's ELF beside the
// disk (and its -O0 and -O2 builds sent by run requests). The truths are gdb-multiarch (its backtrace
// with inline frames, placed with "monitor offsets"), m68k-linux-gnu-nm (the functions the profile
// groups by, the Disassembly labels), the program's own serial lines (its base
// and the count its loop runs) and screenshots of the Disassembly and Call Stack windows.

#include "tests/app/CompiledRunFixture.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace {

using namespace vsl::test;

class SourceLevelProgramTest : public CompiledRunFixture {
protected:
    SourceLevelProgramTest() : CompiledRunFixture("vsl_source_level") {}

    std::string Missing() const override
    {
        if (!fs::exists(fs::path(kPrograms) / "srctest.elf") || !fs::exists(fs::path(kPrograms) / "srctest_o2.elf"))
            return "the source-level test program was not built";
        return CompiledRunFixture::Missing();
    }

    // The 1-based number of the fixture's source line that holds the marker.
    static uint32_t MarkedLine(const std::string& marker)
    {
        std::istringstream source(ReadText(kSource));
        uint32_t number = 0;
        for (std::string line; std::getline(source, line);) {
            ++number;
            if (line.find(marker) != std::string::npos) return number;
        }
        return 0;
    }

    // GDB's frames, innermost first (function, PC, line), from its session's "==stopped" on.
    static std::vector<std::vector<std::string>> GdbFrames(const std::string& gdb)
    {
        std::vector<std::vector<std::string>> frames;
        std::istringstream lines(gdb.substr(std::min(gdb.find("==stopped"), gdb.size())));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() == 4 && cells[0] == "frame") frames.push_back(cells);
        }
        return frames;
    }

    // GDB lets the waiting program go (`go`) and finds libgcc's `routine` (__mulsi3 has no
    // call-frame information; the run-time's __udivdi3 has its compiler's). Our breakpoint there
    // stops the program; at that stop GDB, attached again, lists the frames with their lines, and
    // ours are the same, ending where the call-frame information ends the stack: at the start-up
    // code's _start, GDB's last frame. (The stop is one, so a loop that calls from two places gives
    // both the same caller.)
    void ExpectGdbsStackInLibgcc(const fs::path& elf, const std::string& routineName = "__mulsi3",
                                 const std::string& go = "set var srcGo = 1\n")
    {
        SCOPED_TRACE(elf.filename().string());
        const std::string placed = PlaceElf(elf);
        const std::string listFrames = "echo ==stopped\\n\npython\nf = gdb.newest_frame()\nwhile f is not None:\n"
                                       "    print('frame\\t%s\\t%08X\\t%d' % (f.name(), f.pc(), f.find_sal().line))\n"
                                       "    f = f.older()\nend\n";
        const std::string found =
            Gdb(placed + "break *" + routineName + "\n" + go + "continue\n" + listFrames + "delete\ndetach\n");
        const std::vector<std::vector<std::string>> first = GdbFrames(found);
        ASSERT_FALSE(first.empty()) << found;
        const std::string routine = first[0][2];
        ASSERT_NE(Tool("add_breakpoint", {{"addr", "$" + routine}}).find(R"("ok":true)"), std::string::npos);
        Json stack;
        ASSERT_TRUE(WaitFor(
            [&] {
                stack = Json::parse(Tool("get_profile", {{"view", "callstack"}}), nullptr, false);
                return stack.value("liveAvailable", false) && !stack["liveStack"].empty() &&
                       stack["liveStack"][0].value("pc", "") == routine;
            },
            60s))
            << stack.dump() << "\n"
            << RunLines();
        const std::string gdb = Gdb(placed + listFrames + "detach\n");
        EXPECT_NE(Tool("remove_breakpoint", {{"addr", "$" + routine}}).find(R"("ok":true)"), std::string::npos);
        const std::vector<std::vector<std::string>> frames = GdbFrames(gdb);
        ASSERT_GE(frames.size(), 5u) << gdb;
        EXPECT_EQ(frames.back()[1], "_start") << gdb;
        EXPECT_EQ(frames[0][2], routine) << gdb;
        // libgcc names the routine twice; either name is the routine GDB stopped in.
        const std::map<std::string, uint32_t> nm = vsl::testing::ElfSymbols(elf.string());
        const std::string ours0 = stack["liveStack"][0].value("name", "");
        EXPECT_TRUE(nm.count(ours0) && nm.count(frames[0][1]) && nm.at(ours0) == nm.at(frames[0][1]))
            << stack.dump() << "\n"
            << gdb;
        ASSERT_EQ(stack["liveStack"].size(), frames.size()) << stack.dump() << "\n" << gdb;
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Json& ours = stack["liveStack"][i];
            if (i > 0) {
                EXPECT_EQ(ours.value("name", ""), frames[i][1]) << stack.dump() << "\n" << gdb;
            }
            EXPECT_EQ(ours.value("pc", ""), frames[i][2]) << stack.dump() << "\n" << gdb;
            EXPECT_EQ(std::to_string(ours.value("line", 0)), frames[i][3]) << stack.dump() << "\n" << gdb;
        }
        EXPECT_EQ(stack.value("liveStop", ""), "end of stack") << stack.dump() << "\n" << gdb;
    }

    // What list_segments answers once a frame ends with the program running: the tool reads the task
    // that runs at that moment, which is now and then another one than the program.
    Json SegmentsOfTheRunningProgram()
    {
        Json segments;
        WaitFor(
            [&] {
                segments = Json::parse(Tool("list_segments"), nullptr, false);
                return segments.value("available", false);
            },
            60s);
        return segments;
    }

    // disk_programs/longlong.c built for `cpu` (68000 or 68020) in `build` with the README's
    // commands for compiling and wrapping a C program, sent by a run request: it prints what the
    // same file built as a Linux program prints under qemu-m68k; GDB steps from a C line into the
    // run-time's __udivdi3 and finds its line there, and stopped in it our call stack is GDB's
    // backtrace.
    void ExpectLongLongBuildRuns(const std::string& cpu, const fs::path& build)
    {
        const std::string source = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs/longlong.c";
        const fs::path hosted = m_dir / "bad" / "longlong-linux";
        const std::string qemu =
            vsl::testing::CommandOutput("m68k-linux-gnu-gcc -m" + cpu + " -O2 -static -DLONGLONG_LINUX -o " +
                                        hosted.string() + " " + source + " && qemu-m68k " + hosted.string());
        ASSERT_NE(qemu.find("longlong: end="), std::string::npos) << qemu;
        // The README's commands as they stand, for this file, this CPU and this folder.
        const std::string readme = ReadText(std::string(VSL_SOURCE_DIR) + "/README.md");
        const size_t from = readme.find("    m68k-linux-gnu-gcc -m68000 ");
        const size_t wrap = readme.find("    build/tests/tools/elf2hunk ", from);
        ASSERT_NE(wrap, std::string::npos) << "the README lost its compile-and-run commands";
        std::string commands = readme.substr(from, readme.find('\n', wrap) - from);
        const auto replace = [&](const std::string& what, const std::string& with) {
            for (size_t at = commands.find(what); at != std::string::npos; at = commands.find(what, at + with.size()))
                commands.replace(at, what.size(), with);
        };
        replace("-m68000", "-m" + cpu);
        replace("~/vsl-demo/gdbtest", (build / "longlong").string());
        replace("gdbtest.c", "longlong.c");
        replace("build/tests/tools/elf2hunk", VSL_ELF2HUNK);
        const std::string built =
            vsl::testing::CommandOutput("src=" + std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs && " +
                                        commands + " 2>&1 && echo built");
        ASSERT_NE(built.find("built"), std::string::npos) << commands << "\n" << built;
        // The division is the run-time's, not libgcc's.
        const std::string lines = vsl::testing::CommandOutput("m68k-linux-gnu-objdump --dwarf=decodedline " +
                                                              (build / "longlong.elf").string());
        EXPECT_NE(lines.find("runtime.c"), std::string::npos) << lines.substr(0, 2000);

        const size_t before = Log().size();
        ASSERT_NE(Run(build / "longlong", false).find(" 202"), std::string::npos);
        ASSERT_TRUE(WaitFor([&] { return Log().find("longlong: end=", before) != std::string::npos; }, 180s))
            << RunLines() << "\n"
            << Tail();
        EXPECT_EQ(LinesAfter(Log().substr(before), "longlong: "), LinesAfter(qemu, "longlong: "));
        ASSERT_TRUE(WaitFor([&] { return Status().value("programLoaded", false); }, 60s)) << RunLines();
        EXPECT_EQ(Log().find("could not map ELF sections", before), std::string::npos) << RunLines();
        const std::string stepped =
            Gdb(PlaceElf(build / "longlong.elf") + "break Quotient\ncontinue\nstep\nbt 1\ndelete\ndetach\n");
        EXPECT_TRUE(std::regex_search(stepped, std::regex("__udivdi3 \\(.*\\) at \\S*runtime\\.c:[0-9]+"))) << stepped;
        ExpectGdbsStackInLibgcc(build / "longlong.elf", "__udivdi3", "");
    }

    static inline const std::string kSource = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs/srctest.c";
};

TEST_F(SourceLevelProgramTest, TheSiblingElfOfADiskGivesSourceCallStackProfileAndCoverage)
{
    const uint32_t inlinedLine = MarkedLine("INLINED LINE"), countedLine = MarkedLine("COUNTED LINE");
    ASSERT_NE(inlinedLine, 0u);
    ASSERT_NE(countedLine, 0u);
    const fs::path build = m_dir / "build";
    std::string error;
    ASSERT_TRUE(vsl::testing::WriteImage((build / "srctest.adf").string(),
                                         vsl::testing::MakeProgramDisk(kPrograms, "srctest", error)))
        << error;
    const fs::path elf = build / "srctest.elf";
    fs::copy_file(kPrograms + "/srctest.elf", elf);
    // A stub editor first on the program's PATH writes down the arguments it was started with.
    const fs::path editor = m_dir / "bad";
    std::ofstream(editor / "code") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (editor / "args.tmp").string()
                                   << "\" && /bin/mv \"" << (editor / "args.tmp").string() << "\" \""
                                   << (editor / "args").string() << "\"\n";
    fs::permissions(editor / "code", fs::perms::owner_all);
    m_pathPrefix = editor.string() + ":";
    // Room for the Disassembly and Call Stack windows where they first open, the machine's window shut.
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showEmulator":false,"showDebugCallStack":true,)"
          R"("showDebugProfile":true,"showDebugBreakpoints":true,)"
          R"("source":{"showInDisassembly":true})",
          {"-ADF=" + (build / "srctest.adf").string(), "--run"}, false);

    // The log says which ELF was loaded and which program on the disk it belongs to.
    ASSERT_TRUE(WaitFor([&] { return Log().find("from sibling ELF: " + elf.string()) != std::string::npos; }, 60s))
        << Tail();
    EXPECT_NE(Log().find("Debugger: the ELF " + elf.string() + " pairs with srctest"), std::string::npos) << Tail();
    std::smatch said;
    const std::regex kBase("srctest: base ([0-9A-F]{8}) count ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = Log();
            return std::regex_search(log, said, kBase);
        },
        180s))
        << Tail();
    const uint32_t base = uint32_t(std::stoul(said[1].str(), nullptr, 16));
    const uint64_t count = std::stoul(said[2].str(), nullptr, 16);
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = Status();
            return status.value("programLoaded", false);
        },
        60s))
        << status.dump() << "\n"
        << RunLines();
    EXPECT_EQ(SegmentsOfTheRunningProgram().value("programBase", ""), "$" + Hex8(base));

    // The whole loop is recorded: the CPU trace and its history are on before the program is let go.
    const std::string traced = Tool("exec_console", {{"cmd", "TRACE ON"}});
    ASSERT_NE(traced.find("CPU trace enabled"), std::string::npos) << traced;
    ASSERT_NE(Tool("configure_cpu_trace_history", {{"enabled", true}}).find(R"("ok":true)"), std::string::npos);
    Json history;
    ASSERT_TRUE(WaitFor(
        [&] {
            history = Json::parse(Tool("configure_cpu_trace_history"), nullptr, false);
            return history.value("records", 0) > 0;
        },
        30s))
        << history.dump() << "\n"
        << Tail();

    // GDB stops inside the inlined helper, deep in the recursion, and says where every frame is. While
    // GDB holds the machine there, the history stops recording (as an assistant would stop it), so that
    // it keeps the loop however long the machine runs before the stop by our breakpoint below: its ring
    // holds only some thirty frames, which a busy host lets pass before the next stop.
    const std::string keepHistory =
        "shell curl -s --max-time 60 -o /dev/null -H 'X-Vislanto-Token: " + std::string(kToken) + "' " +
        Body(Json{{"name", "configure_cpu_trace_history"}, {"args", {{"enabled", false}}}}) +
        " http://127.0.0.1:" + std::to_string(m_mcpPort) + "/tool\n";
    const std::string gdb =
        Gdb(PlaceElf(elf) + "break srctest.c:" + std::to_string(inlinedLine) +
            "\nset var srcGo = 1\ncontinue\necho ==stopped\\n\n"
            "python\nf = gdb.newest_frame()\nwhile f is not None:\n"
            "    print('frame\\t%s\\t%08X\\t%s' % (f.name(), f.pc(), 'inline' if f.type() == gdb.INLINE_FRAME else "
            "'normal'))\n    f = f.older()\nend\n"
            "echo ==coverage\\n\nmonitor line-coverage srctest.c:" +
            std::to_string(countedLine) + "\necho ==end\\n\n" + keepHistory + "delete\ndetach\n");
    std::vector<std::vector<std::string>> gdbFrames;
    {
        std::istringstream lines(gdb.substr(std::min(gdb.find("==stopped"), gdb.size())));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() == 4 && cells[0] == "frame") gdbFrames.push_back(cells);
        }
    }
    // Past main GDB goes on into the start-up code, whose call-frame information ends the stack at
    // _start: GDB's last frame, and ours.
    ASSERT_GE(gdbFrames.size(), 6u) << gdb;
    EXPECT_EQ(gdbFrames.back()[1], "_start") << gdb;
    EXPECT_EQ(gdbFrames[0][1], "Accumulate") << gdb;
    EXPECT_EQ(gdbFrames[0][3], "inline") << gdb;
    const size_t coverageAt = gdb.find("==coverage");
    ASSERT_NE(coverageAt, std::string::npos) << gdb;
    EXPECT_NE(
        gdb.find("srctest.c:" + std::to_string(countedLine) + " ran " + std::to_string(count) + " times", coverageAt),
        std::string::npos)
        << gdb;

    history = Json::parse(Tool("configure_cpu_trace_history"), nullptr, false);
    ASSERT_FALSE(history.value("enabled", true)) << history.dump() << "\n" << gdb;
    ASSERT_GT(history.value("records", 0), 0) << history.dump();

    // The same stop again, by our own breakpoint: the Call Stack lists what GDB listed.
    ASSERT_NE(Tool("add_breakpoint", {{"addr", "$" + gdbFrames[0][2]}}).find(R"("ok":true)"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return Status().value("paused", false); }, 60s)) << RunLines();
    // The Breakpoints window's status names the stop's source line, the one GDB broke at.
    const std::string lastHit = "Last hit: PC $" + gdbFrames[0][2] + "  (";
    const auto breakStatus = [&] {
        const auto cells = Line("breakpoints.txt", "status");
        return cells.size() > 1 ? cells[1] : std::string();
    };
    ASSERT_TRUE(WaitFor([&] { return breakStatus().rfind(lastHit, 0) == 0; }, 30s)) << Dump("breakpoints.txt");
    EXPECT_NE(breakStatus().find("/srctest.c:" + std::to_string(inlinedLine) + ")"), std::string::npos)
        << breakStatus();
    // The picture once a frame has drawn the window in front (RaiseWindow waits for the dump to say so).
    RaiseWindow(m_dir / "dump", "Breakpoints##debugger");
    Screenshot("source_breakpoint_status.png");
    Json stack;
    ASSERT_TRUE(WaitFor(
        [&] {
            stack = Json::parse(Tool("get_profile", {{"view", "callstack"}}), nullptr, false);
            return stack.value("liveAvailable", false) && stack["liveStack"].size() >= 2;
        },
        30s))
        << stack.dump();
    for (size_t i = 0; i < gdbFrames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Json& ours = stack["liveStack"][i];
        EXPECT_EQ(ours.value("name", ""), gdbFrames[i][1]) << stack.dump() << "\n" << gdb;
        EXPECT_EQ(ours.value("pc", ""), gdbFrames[i][2]) << stack.dump() << "\n" << gdb;
        EXPECT_EQ(ours.value("inlined", false), gdbFrames[i][3] == "inline") << stack.dump();
    }
    EXPECT_EQ(stack["liveStack"].size(), gdbFrames.size()) << stack.dump();
    EXPECT_EQ(stack.value("liveStop", ""), "end of stack") << stack.dump() << "\n" << gdb;

    // COV counts the marked line as often as the program says its loop ran.
    const std::string cov =
        Json::parse(Tool("exec_console", {{"cmd", "COV srctest.c:" + std::to_string(countedLine)}}), nullptr, false)
            .value("output", "");
    EXPECT_NE(cov.find("Line " + std::to_string(countedLine) + ": " + std::to_string(count) + " hit(s) across "),
              std::string::npos)
        << cov;

    // The profile groups the traced frame by the functions nm lists, where nm puts them.
    const std::map<std::string, uint32_t> nm = vsl::testing::ElfSymbols(elf.string());
    const Json functions = Json::parse(Tool("get_profile", {{"view", "functions"}}), nullptr, false);
    ASSERT_TRUE(functions.contains("functions")) << functions.dump();
    std::set<std::string> names;
    std::set<uint32_t> relocations;  // runtime start minus nm's address, one value for the whole program
    for (const Json& row : functions["functions"]) {
        const std::string name = row.value("name", "");
        if (!nm.count(name)) continue;
        names.insert(name);
        // The profile gives a function's start as nm prints it, and where the program runs it.
        EXPECT_EQ(row.value("address", ""), Hex8(nm.at(name))) << name;
        relocations.insert(uint32_t(std::stoul(row.value("runtimeAddress", "0"), nullptr, 16) - nm.at(name)));
    }
    ASSERT_EQ(relocations.size(), 1u) << functions.dump();
    // The instructions view names the same places the same two ways.
    const Json instructionRows =
        Json::parse(Tool("get_profile", {{"view", "instructions"}, {"limit", 0}}), nullptr, false);
    size_t named = 0;
    for (const Json& row : instructionRows.value("instructions", Json::array())) {
        if (!row.contains("elfPc")) continue;
        ++named;
        const uint32_t runtime = uint32_t(std::stoul(row.value("pc", "0"), nullptr, 16));
        EXPECT_EQ(runtime - uint32_t(std::stoul(row.value("elfPc", "0"), nullptr, 16)), *relocations.begin()) << row;
    }
    EXPECT_GE(named, 1u) << instructionRows.dump().substr(0, 2000);
    // The last traced frame ran main's waiting loop, and Descend and Leaf when it ended in them.
    EXPECT_TRUE(names.count("main") || names.count("Descend")) << functions.dump();
    EXPECT_EQ(names.size(), functions["functions"].size()) << functions.dump();

    // The windows: the source line above the stopped instruction, and the named frames.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Dump("disassembly.txt")
                       .find("src\t" + gdbFrames[0][2] + "\t" + std::to_string(inlinedLine) + "\t") !=
                   std::string::npos;
        },
        30s))
        << Dump("disassembly.txt");
    EXPECT_NE(Dump("disassembly.txt").find("\t0\t; ---- srctest.c ----"), std::string::npos) << Dump("disassembly.txt");
    ASSERT_TRUE(WaitFor([&] { return Dump("profile.txt").find("frame\t1\tLeaf\t") != std::string::npos; }, 30s))
        << Dump("profile.txt");
    EXPECT_NE(Dump("profile.txt").find("frame\t0\tAccumulate\t" + gdbFrames[0][2]), std::string::npos)
        << Dump("profile.txt");
    // The program's functions, where nm puts them, label the Disassembly's rows (here Leaf's first,
    // just above the stop) and name the operands that call them.
    const uint32_t leaf = base + nm.at("Leaf") - nm.at("_start");
    const uint32_t multiply = base + nm.at("__mulsi3") - nm.at("_start");
    ASSERT_TRUE(WaitFor(
        [&] { return Dump("disassembly.txt").find("label\t" + Hex8(leaf) + "\tLeaf\n") != std::string::npos; }, 30s))
        << Dump("disassembly.txt");
    const Json listed = Json::parse(Tool("disassemble", {{"addr", "$" + Hex8(leaf)}, {"count", 1}}), nullptr, false);
    EXPECT_EQ(listed["lines"][0].value("label", ""), "Leaf") << listed.dump();

    // A click on a code row low in the Disassembly window brings it in front of the machine's window.
    std::vector<std::string> window;
    {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string text; std::getline(lines, text) && window.size() != 5;) window = Cells(text);
    }
    ASSERT_EQ(window.size(), 5u) << Dump("disassembly.txt");
    const int left = std::stoi(window[1]), top = std::stoi(window[2]);
    const int width = std::stoi(window[3]), height = std::stoi(window[4]);
    const std::string listingBefore = Dump("disassembly.txt");
    // (Raised first by its title bar when another window lies over that row.)
    if (!ClickInWindow(m_dir / "dump", "Disassembly##debugger", kWindowX + left + width / 2,
                       kWindowY + top + height - 30))
        SlowClick(kWindowX + left + width / 2, kWindowY + top + height - 30);
    WaitFor([&] { return Dump("disassembly.txt") != listingBefore; }, 10s);
    EXPECT_TRUE(Screenshot("source_level_disassembly_and_call_stack.png"));

    // A double click on the source line above the stopped instruction opens it in the editor.
    std::vector<std::string> row;
    {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string text; std::getline(lines, text) && row.empty();) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() == 5 && cells[0] == "srcat" && cells[1] == gdbFrames[0][2] &&
                cells[2] == std::to_string(inlinedLine))
                row = cells;
        }
    }
    ASSERT_FALSE(row.empty()) << Dump("disassembly.txt");
    Input("mousemove " + std::to_string(kWindowX + std::stoi(row[3])) + " " +
          std::to_string(kWindowY + std::stoi(row[4])) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(editor / "args"); }, 30s)) << Tail();
    EXPECT_EQ(ReadText(editor / "args"),
              "-g\n" + fs::path(kSource).lexically_normal().string() + ":" + std::to_string(inlinedLine) + "\n");

    // The source line's menu acts on the address GDB chose for the line: the breakpoint set there
    // above is offered for clearing, and clearing it takes it out of the registry.
    const auto menuItem = [&](const std::string& label) {
        std::istringstream lines(Dump("debugger_menu.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() == 4 && cells[0] == "menu" && cells[1] == label) return cells;
        }
        return std::vector<std::string>{};
    };
    const auto click = [&](const std::vector<std::string>& cells, size_t x, int button = 1) {
        if (cells.size() <= x + 1 || cells[x].empty()) return;  // not drawn this frame
        SlowClick(kWindowX + int(std::stof(cells[x])), kWindowY + int(std::stof(cells[x + 1])), button);
    };
    // A text box (its dump line: name, x, y, text) clicked until it has the keyboard, then its text
    // replaced until the box shows the text whole.
    const auto typeInto = [&](const std::function<std::vector<std::string>()>& box, const std::string& text) {
        for (int attempt = 0; attempt < 3 && box()[3] != text; ++attempt) {
            click(box(), 1);
            if (!WaitFor([&] { return ReadText(m_dir / "dump" / "keyboard.txt") == "text\n"; }, 5s)) continue;
            Input("key ctrl+a BackSpace");
            Input("type --delay 30 " + text);
            // A program starved of the processor takes its keys a frame or a few at a time: another try
            // would clear what it took and start again, so this one waits for the whole text.
            WaitFor([&] { return box()[3] == text; }, 60s);
        }
    };
    const auto sourceRow = [&] {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() == 5 && cells[0] == "srcat" && cells[1] == gdbFrames[0][2] &&
                cells[2] == std::to_string(inlinedLine))
                return cells;
        }
        return row;
    };
    for (int attempt = 0; attempt < 3 && menuItem("Clear breakpoint").empty(); ++attempt) {
        click(sourceRow(), 3, 3);
        WaitFor([&] { return !menuItem("Clear breakpoint").empty(); }, 10s);
    }
    ASSERT_FALSE(menuItem("Clear breakpoint").empty()) << Dump("debugger_menu.txt");
    EXPECT_FALSE(menuItem("Open in VS Code").empty()) << Dump("debugger_menu.txt");
    EXPECT_TRUE(Screenshot("source_level_line_menu.png"));
    const auto selected = [&] {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string text; std::getline(lines, text);)
            if (text.rfind("selected\t", 0) == 0) return text;
        return std::string();
    };
    const std::string selectedBefore = selected();
    ASSERT_FALSE(selectedBefore.empty()) << Dump("disassembly.txt");
    click(menuItem("Clear breakpoint"), 2);
    ASSERT_TRUE(WaitFor([&] { return Tool("list_breakpoints").find(gdbFrames[0][2]) == std::string::npos; }, 10s))
        << Tool("list_breakpoints");
    // "Set breakpoint" from the line's menu sets it again; the click is the menu's alone, so the
    // Disassembly's selection stays as it was, whatever row lay under the item.
    for (int attempt = 0; attempt < 3 && menuItem("Set breakpoint").empty(); ++attempt) {
        click(sourceRow(), 3, 3);
        WaitFor([&] { return !menuItem("Set breakpoint").empty(); }, 10s);
    }
    ASSERT_FALSE(menuItem("Set breakpoint").empty()) << Dump("debugger_menu.txt");
    click(menuItem("Set breakpoint"), 2);
    ASSERT_TRUE(WaitFor([&] { return Tool("list_breakpoints").find(gdbFrames[0][2]) != std::string::npos; }, 10s))
        << Tool("list_breakpoints");
    const std::string afterSet = Dump("disassembly.txt");
    WaitFor([&] { return Dump("disassembly.txt") != afterSet; }, 5s);
    EXPECT_EQ(selected(), selectedBefore) << Dump("disassembly.txt");
    EXPECT_TRUE(Screenshot("source_level_line_menu_set.png"));
    click(sourceRow(), 3, 3);
    WaitFor([&] { return !menuItem("Clear breakpoint").empty(); }, 10s);
    click(menuItem("Clear breakpoint"), 2);
    ASSERT_TRUE(WaitFor([&] { return Tool("list_breakpoints").find(gdbFrames[0][2]) == std::string::npos; }, 10s))
        << Tool("list_breakpoints");

    // "Source paths...": an Add with nothing typed adds nothing; a typed root is added and kept in the
    // preferences file, and its remove button takes it out of the file again.
    const auto control = [&](const std::string& name) {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string text; std::getline(lines, text);) {
            std::vector<std::string> cells = Cells(text);
            if (cells.size() >= 3 && cells[0] == name) {
                cells.resize(4);
                return cells;
            }
        }
        return std::vector<std::string>(4);  // not drawn: four empty cells
    };
    const auto savedRoots = [&] {
        const Json prefs = Json::parse(ReadText(m_dir / "profile" / "user_prefs.json"), nullptr, false);
        std::vector<std::string> roots;
        if (prefs.is_object() && prefs.contains("source") && prefs["source"].contains("searchRoots"))
            for (const Json& root : prefs["source"]["searchRoots"]) roots.push_back(root.get<std::string>());
        return roots;
    };
    ASSERT_TRUE(savedRoots().empty()) << ReadText(m_dir / "profile" / "user_prefs.json");
    for (int attempt = 0; attempt < 3 && control("srcpopup")[1].empty(); ++attempt) {
        ASSERT_FALSE(control("srcpaths")[1].empty()) << Dump("disassembly.txt");
        click(control("srcpaths"), 1);
        WaitFor([&] { return !control("srcpopup")[1].empty(); }, 10s);
    }
    ASSERT_FALSE(control("srcrootadd")[1].empty()) << Dump("disassembly.txt");
    click(control("srcrootadd"), 1);
    const std::string root = (m_dir / "bodies").string();
    typeInto([&] { return control("srcrootinput"); }, root);
    ASSERT_EQ(control("srcrootinput")[3], root) << Dump("disassembly.txt");
    click(control("srcrootadd"), 1);
    ASSERT_TRUE(WaitFor([&] { return savedRoots() == std::vector<std::string>{root}; }, 10s))
        << ReadText(m_dir / "profile" / "user_prefs.json");
    ASSERT_TRUE(WaitFor([&] { return control("srcrootremove")[3] == root; }, 10s)) << Dump("disassembly.txt");
    EXPECT_TRUE(Screenshot("source_level_paths_popup.png"));
    click(control("srcrootremove"), 1);
    ASSERT_TRUE(WaitFor([&] { return savedRoots().empty(); }, 10s)) << ReadText(m_dir / "profile" / "user_prefs.json");
    Input("key Escape");

    // Trace mode: each source line shown above a traced instruction is the line addr2line gives for
    // the instruction's address (the ELF's addresses are the program's less its base, from _start).
    const auto toLink = [&](const std::string& runtime) {
        return Hex8(uint32_t(std::stoul(runtime, nullptr, 16)) - base + nm.at("_start"));
    };
    const auto addr2line = [&](const std::string& runtime) {
        std::string where =
            vsl::testing::CommandOutput("m68k-linux-gnu-addr2line -e " + elf.string() + " " + toLink(runtime));
        where = where.substr(0, where.find_first_of("\r\n "));
        return fs::path(where).filename().string();
    };
    ASSERT_EQ(addr2line(gdbFrames[0][2]), "srctest.c:" + std::to_string(inlinedLine));
    const auto traceLine = [&](const std::string& key) {
        std::istringstream lines(Dump("profile.txt"));
        for (std::string text; std::getline(lines, text);) {
            std::vector<std::string> cells = Cells(text);
            if (cells.size() >= 3 && cells[0] == key) {
                cells.resize(std::max<size_t>(cells.size(), 4));
                return cells;
            }
        }
        return std::vector<std::string>(4);  // not drawn: four empty cells
    };
    for (int attempt = 0; attempt < 3 && traceLine("disasm")[1] != "trace"; ++attempt) {
        click(traceLine("disasm"), 2);
        WaitFor([&] { return traceLine("disasm")[1] == "trace"; }, 10s);
    }
    ASSERT_EQ(traceLine("disasm").at(1), "trace") << Dump("profile.txt");
    // The traced frame's busiest instruction of the program's own code goes into the PC search.
    std::string hot;
    const Json hotspots = Json::parse(Tool("get_profile", {{"view", "instructions"}}), nullptr, false);
    for (const Json& spot : hotspots.value("instructions", Json::array())) {
        std::string pc = spot.value("pc", "");
        if (!pc.empty() && pc[0] == '$') pc.erase(0, 1);
        if (addr2line(pc).rfind("srctest.c:", 0) == 0 && addr2line(pc) != "srctest.c:0") {
            hot = pc;
            break;
        }
    }
    ASSERT_FALSE(hot.empty()) << hotspots.dump();
    typeInto([&] { return traceLine("tracesearch"); }, hot);
    ASSERT_EQ(traceLine("tracesearch")[3], hot) << Dump("profile.txt");
    // A cell of the selected trace row (1 its index, 3 its address), empty while none is drawn.
    const auto selectedTrace = [&](size_t cell) {
        std::istringstream lines(Dump("profile.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() == 9 && cells[0] == "trace" && cells[8] == "selected") return cells[cell];
        }
        return std::string();
    };
    const auto selectedPc = [&] { return selectedTrace(3); };
    for (int attempt = 0; attempt < 3 && selectedPc() != "$" + hot; ++attempt) {
        ASSERT_FALSE(traceLine("tracenext")[1].empty()) << Dump("profile.txt");
        click(traceLine("tracenext"), 1);
        WaitFor([&] { return selectedPc() == "$" + hot; }, 10s);
    }
    ASSERT_EQ(selectedPc(), "$" + hot) << Dump("profile.txt");
    // The selected row is brought wholly into view, however many source rows stand above the rows
    // before it, and the number beside Prev and Next is the one the table's "#" column gives it.
    const auto selectedInView = [&] {
        const std::vector<std::string> shown = traceLine("tracevisible");
        const std::string at = selectedTrace(1);
        if (at.empty() || shown[1].empty() || shown[2].empty()) return false;
        const int index = std::stoi(at), first = std::stoi(shown[1]), last = std::stoi(shown[2]);
        return first >= 0 && first <= index && index <= last;
    };
    EXPECT_TRUE(WaitFor(selectedInView, 30s)) << Dump("profile.txt");
    EXPECT_EQ(traceLine("tracecounter")[1], selectedTrace(1)) << Dump("profile.txt");
    std::map<std::string, std::string> pcOfRow;
    std::vector<std::vector<std::string>> sourceRows;
    {
        std::istringstream lines(Dump("profile.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() >= 8 && cells[0] == "trace") pcOfRow[cells[1]] = cells[3].substr(1);
            if (cells.size() == 5 && cells[0] == "tsrc") sourceRows.push_back(cells);
        }
    }
    ASSERT_FALSE(sourceRows.empty()) << Dump("profile.txt");
    for (const std::vector<std::string>& source : sourceRows) {
        ASSERT_TRUE(pcOfRow.count(source[1])) << Dump("profile.txt");
        EXPECT_EQ(fs::path(source[2]).filename().string() + ":" + source[3], addr2line(pcOfRow[source[1]]))
            << "trace row " << source[1] << " at " << pcOfRow[source[1]];
    }
    // The window draws the source rows above the trace rows in view once its scroll to the selected
    // row has settled, a few frames after the selection moved.
    EXPECT_TRUE(WaitFor([&] { return Dump("profile.txt").find("tsrcat\t") != std::string::npos; }, 30s))
        << Dump("profile.txt");
    EXPECT_TRUE(Screenshot("source_level_trace_mode.png"));
    // Next and Prev step through the frame one traced instruction at a time.
    const auto selectedIndex = [&] { return selectedTrace(1); };
    const std::string stepFrom = selectedIndex();
    ASSERT_FALSE(stepFrom.empty()) << Dump("profile.txt");
    const std::string stepTo = std::to_string(std::stoi(stepFrom) + 1);
    click(traceLine("tracestep"), 3);
    EXPECT_TRUE(WaitFor([&] { return selectedIndex() == stepTo; }, 10s)) << Dump("profile.txt");
    EXPECT_TRUE(WaitFor([&] { return traceLine("tracecounter")[1] == stepTo; }, 10s)) << Dump("profile.txt");
    click(traceLine("tracestep"), 1);
    EXPECT_TRUE(WaitFor([&] { return selectedIndex() == stepFrom; }, 10s)) << Dump("profile.txt");

    // The Profile window: each drawn instruction row's source cell is the line addr2line gives.
    const auto profileRows = [&] {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(Dump("profile.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() == 8 && cells[0] == "row" && !cells[7].empty()) rows.push_back(cells);
        }
        return rows;
    };
    ASSERT_TRUE(WaitFor([&] { return !profileRows().empty(); }, 30s)) << Dump("profile.txt");
    for (const std::vector<std::string>& cells : profileRows())
        EXPECT_EQ(cells[7], addr2line(cells[1])) << "profile row " << cells[1];

    // Grouped by function, a function's row shows it in the live disassembly where nm puts it.
    const std::vector<std::string> profileWindow = traceLine("profilewindow");
    ASSERT_FALSE(profileWindow[1].empty()) << Dump("profile.txt");
    // Brought forward (the Disassembly window raised for the trace may cover its whole title bar), by a
    // click on a part of its title bar no other window covers, else as an assistant focuses it.
    if (!RaiseWindow(m_dir / "dump", "Profile##debugger")) {
        ASSERT_NE(Tool("focus_window", {{"window", "Profile"}}).find(R"("ok":true)"), std::string::npos);
    }
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "Profile##debugger").focused; }, 30s))
        << Dump("windows.txt");
    for (int attempt = 0; attempt < 3 && traceLine("groupbox")[1] != "1"; ++attempt) {
        click(traceLine("groupbox"), 2);
        WaitFor([&] { return traceLine("groupbox")[1] == "1"; }, 10s);
    }
    ASSERT_EQ(traceLine("groupbox")[1], "1") << Dump("profile.txt");
    std::vector<std::string> function;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::istringstream lines(Dump("profile.txt"));
            for (std::string text; std::getline(lines, text);) {
                const std::vector<std::string> cells = Cells(text);
                if (cells.size() == 6 && cells[0] == "function" && nm.count(cells[1])) {
                    function = cells;
                    return true;
                }
            }
            return false;
        },
        30s))
        << Dump("profile.txt");
    const std::string shown = "nav\t" + Hex8(base + nm.at(function[1]) - nm.at("_start")) + "\n";
    for (int attempt = 0; attempt < 3 && Dump("disassembly.txt").find(shown) == std::string::npos; ++attempt) {
        click(function, 4);
        WaitFor([&] { return Dump("disassembly.txt").find(shown) != std::string::npos; }, 10s);
    }
    EXPECT_NE(Dump("disassembly.txt").find(shown), std::string::npos) << function[1] << "\n" << Dump("disassembly.txt");
    EXPECT_TRUE(Screenshot("source_level_profile_functions.png"));

    // Scrolled up by the wheel from there, past Leaf's call of the multiplication (its operand named
    // after the routine) and on above the rows first decoded, to where nm puts SetAPen: the rows
    // decoded above the list as it goes keep the view in place, so every notch moves the rows by less
    // than the pane and no row passes unseen.
    const auto rowLines = [](const std::string& dump) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(dump);
        for (std::string text; std::getline(lines, text);) {
            std::vector<std::string> cells = Cells(text);
            if (cells.size() >= 6 && cells[0].size() == 8 &&
                cells[0].find_first_not_of("0123456789ABCDEF") == std::string::npos)
                rows.push_back(std::move(cells));
        }
        return rows;
    };
    // The drawn instruction rows' addresses and where they stand on the screen: what a notch moves.
    const auto rowPlaces = [&] {
        std::string places;
        for (const std::vector<std::string>& cells : rowLines(Dump("disassembly.txt")))
            places += cells[0] + "@" + cells[2] + " ";
        return places;
    };
    const uint32_t setAPen = base + nm.at("SetAPen") - nm.at("_start");
    const int paneX = kWindowX + left + width / 2, paneY = kWindowY + top + height / 2;
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Disassembly##debugger")) << Dump("disassembly.txt");
    ASSERT_TRUE(WaitFor([&] { return rowPlaces().find(shown.substr(4, 8) + "@") != std::string::npos; }, 30s))
        << Dump("disassembly.txt");
    std::vector<std::vector<std::string>> view = rowLines(Dump("disassembly.txt"));
    std::string callAt;
    for (int notch = 0; notch < 120 && !HasFailure(); ++notch) {
        const std::string before = rowPlaces();
        Input("mousemove " + std::to_string(paneX) + " " + std::to_string(paneY) + " click 4");
        WaitFor([&] { return !rowPlaces().empty() && rowPlaces() != before; }, 10s);
        const std::string dump = Dump("disassembly.txt");
        const std::vector<std::vector<std::string>> rows = rowLines(dump);
        if (rows.empty()) continue;
        // Rows above the view came in: the lowest of them reaches the highest row shown before.
        EXPECT_GE(std::stoul(rows.back()[0], nullptr, 16), std::stoul(view.front()[0], nullptr, 16))
            << "notch " << notch << " passed over the rows between " << rows.back()[0] << " and " << view.front()[0]
            << "\n"
            << dump;
        view = rows;
        for (const std::vector<std::string>& cells : rows) {
            if (!callAt.empty() || cells[5].find("$" + Hex8(multiply)) == std::string::npos) continue;
            callAt = cells[0];
            EXPECT_NE(dump.find("suffix\t" + callAt + "\t  <__mulsi3>"), std::string::npos) << dump;
            EXPECT_TRUE(Screenshot("source_level_symbol_names.png"));
        }
        if (std::stoul(view.front()[0], nullptr, 16) <= setAPen) break;
    }
    EXPECT_FALSE(callAt.empty()) << "the wheel never showed Leaf's call of __mulsi3";
    EXPECT_LE(std::stoul(view.front()[0], nullptr, 16), setAPen) << Dump("disassembly.txt");
}

// A source line's menu over rows of every kind: with the program in its waiting loop, labels and
// comment blocks on the instructions below and the whole source between statements shown (its
// comment and blank lines too), each source line with code is right-clicked and its "Set breakpoint"
// or "Clear breakpoint" clicked wherever the item lies: over an instruction, a label, a comment block
// or another source line, the menu opened where the pointer is or, at the rows' right end, to its
// left. The press and the release come a frame apart, held over several frames, or back to back in
// one command; with nothing selected, with a row selected, the machine paused and running. Each click
// sets or clears the breakpoint (the tools' list says so) and leaves the Disassembly's selection as it
// was: the click is the menu's alone.
TEST_F(SourceLevelProgramTest, ASourceLinesMenuTakesTheClickOnItsItemWhateverRowLiesUnderIt)
{
    const fs::path build = m_dir / "build";
    std::string error;
    ASSERT_TRUE(vsl::testing::WriteImage((build / "srctest.adf").string(),
                                         vsl::testing::MakeProgramDisk(kPrograms, "srctest", error)))
        << error;
    fs::copy_file(kPrograms + "/srctest.elf", build / "srctest.elf");
    // The Disassembly window tall, over the machine's, so that many rows show.
    SaveWindowLayout({{"Amiga Emulator", 460, 75, 736, 670}, {"Disassembly##debugger", 460, 80, 1020, 1000}});
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showEmulator":false,)"
          R"("source":{"showInDisassembly":true,"detail":2})",
          {"-ADF=" + (build / "srctest.adf").string(), "--run"}, false);
    WatchPointer();
    ASSERT_TRUE(WaitFor([&] { return Log().find("srctest: base ") != std::string::npos; }, 180s)) << Tail();
    ASSERT_TRUE(WaitFor([&] { return Status().value("programLoaded", false); }, 60s)) << RunLines();
    Tool("pause");
    ASSERT_TRUE(WaitFor([&] { return Status().value("paused", false); }, 60s)) << RunLines();
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "Disassembly##debugger")) << Dump("windows.txt");

    // The rows the Disassembly drew: instructions (address, gutter, y), source lines (address, line,
    // x, y) and the rows drawn across the columns (labels, comment blocks: address, x, middle, text).
    struct Row {
        std::string kind;
        std::string address;
        int x = 0, y = 0;
        std::string text;
    };
    const auto rows = [&] {
        std::vector<Row> drawn;
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> c = Cells(text);
            if (c.size() == 5 && c[0] == "srcat")
                drawn.push_back({"source", c[1], std::stoi(c[3]), std::stoi(c[4]), c[2]});
            else if (c.size() >= 10 && c[0] == "across")
                drawn.push_back({c[9].rfind(';', 0) == 0 ? "comment block" : "label", c[1], std::stoi(c[2]),
                                 std::stoi(c[3]) + 8, c[9]});
            else if (c.size() >= 6 && c[0].size() == 8 && std::isxdigit(static_cast<unsigned char>(c[0][0])))
                drawn.push_back({"instruction", c[0], std::stoi(c[1]), std::stoi(c[2]), c[5]});
        }
        return drawn;
    };
    const auto count = [&](const std::string& kind) {
        const std::vector<Row> drawn = rows();
        return std::count_if(drawn.begin(), drawn.end(), [&](const Row& r) { return r.kind == kind; });
    };
    ASSERT_TRUE(WaitFor([&] { return count("source") >= 4; }, 60s)) << Dump("disassembly.txt");
    // Labels and comment blocks on every few instructions.
    {
        int n = 0;
        for (const Row& row : rows()) {
            if (row.kind != "instruction") continue;
            ++n;
            if (n % 3 == 1) Tool("set_label", {{"addr", "$" + row.address}, {"text", "here_" + row.address}});
            if (n % 3 == 2) Tool("set_block", {{"addr", "$" + row.address}, {"text", "note " + row.address}});
        }
    }
    ASSERT_TRUE(WaitFor([&] { return count("label") > 0 && count("comment block") > 0; }, 30s))
        << Dump("disassembly.txt");
    Screenshot("source_menu_rows.png");

    const auto menuItem = [&](const std::string& label) {
        std::istringstream lines(Dump("debugger_menu.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() == 4 && cells[0] == "menu" && cells[1] == label)
                return std::pair<int, int>{kWindowX + std::stoi(cells[2]), kWindowY + std::stoi(cells[3])};
        }
        return std::pair<int, int>{-1, -1};
    };
    const auto selected = [&] { return Line("disassembly.txt", "selected"); };
    const auto pointer = [&] { return Cells(Dump("pointer.txt")); };
    std::map<std::string, int> kindsUnder;
    int clicked = 0;
    const auto clickEveryLinesItem = [&](const std::string& phase) {
        const std::vector<Row> start = rows();
        for (size_t i = 0; i < start.size(); ++i) {
            if (start[i].kind != "source" || start[i].text == "0") continue;
            // The row found again as it is drawn now (the rows move as labels and breakpoints change).
            const auto now = [&]() -> std::optional<Row> {
                for (const Row& r : rows())
                    if (r.kind == "source" && r.address == start[i].address && r.text == start[i].text) return r;
                return std::nullopt;
            };
            std::string item;
            for (int attempt = 0; attempt < 3 && item.empty(); ++attempt) {
                const std::optional<Row> row = now();
                if (!row) break;
                // On the line's text, or at the row's far right, where the menu opens to the left of
                // the pointer (and above it low in the window) to fit the screen.
                SlowClick(kWindowX + (clicked % 2 == 0 ? row->x : 1450), kWindowY + row->y, 3);
                WaitFor(
                    [&] {
                        return menuItem("Set breakpoint").first >= 0 || menuItem("Clear breakpoint").first >= 0 ||
                               menuItem("Open in VS Code").first >= 0;
                    },
                    10s);
                if (menuItem("Set breakpoint").first >= 0)
                    item = "Set breakpoint";
                else if (menuItem("Clear breakpoint").first >= 0)
                    item = "Clear breakpoint";
                else if (menuItem("Open in VS Code").first >= 0)
                    break;  // a line without code
            }
            if (item.empty()) {
                Input("key Escape");
                WaitFor([&] { return menuItem("Open in VS Code").first < 0; }, 10s);
                continue;
            }
            const auto [x, y] = menuItem(item);
            // What lies under the item in the listing.
            std::string under = "nothing";
            int best = 1000;
            for (const Row& r : rows()) {
                const int d = std::abs(kWindowY + r.y - y);
                if (d < best && d <= 9) {
                    best = d;
                    under = r.kind;
                }
            }
            if (kindsUnder[under]++ == 0) Screenshot("source_menu_over_" + under + ".png");
            const std::vector<std::string> selectedBefore = selected();
            const std::string breakpointsBefore = Tool("list_breakpoints");
            const int style = clicked % 3;
            SCOPED_TRACE(phase + ": source line " + start[i].text + " at " + start[i].address + ", " + item + " over " +
                         under + ", click style " + std::to_string(style));
            if (style == 0) {
                SlowClick(x, y);
            } else if (style == 1) {
                // Held over a few frames before it is let go.
                Input("mousemove " + std::to_string(x) + " " + std::to_string(y));
                WaitFor(
                    [&] {
                        const auto p = pointer();
                        return p.size() >= 5 && p[1] == std::to_string(x) && p[2] == std::to_string(y);
                    },
                    10s);
                Input("mousedown 1");
                WaitFor(
                    [&] {
                        const auto p = pointer();
                        // The last cell ends the line: its newline is read with it.
                        return p.size() >= 5 && p[3] == "1" && std::atoi(p[4].c_str()) >= 3;
                    },
                    10s);
                Input("mouseup 1");
            } else {
                Input("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
            }
            EXPECT_TRUE(WaitFor([&] { return Tool("list_breakpoints") != breakpointsBefore; }, 20s))
                << "the click on " << item << " did nothing: " << Tool("list_breakpoints");
            WaitFor([&] { return menuItem(item).first < 0; }, 10s);
            // A frame after the click's: the pointer moved by a pixel is seen by one.
            Input("mousemove " + std::to_string(x + 1) + " " + std::to_string(y));
            WaitFor(
                [&] {
                    const auto p = pointer();
                    return p.size() >= 3 && p[1] == std::to_string(x + 1) && p[2] == std::to_string(y);
                },
                10s);
            if (selected() != selectedBefore) Screenshot("source_menu_selected_" + std::to_string(clicked) + ".png");
            EXPECT_EQ(selected(), selectedBefore) << Dump("disassembly.txt");
            ++clicked;
        }
    };
    clickEveryLinesItem("paused, nothing selected");
    // An instruction selected by a click on its address.
    for (int attempt = 0; attempt < 3 && selected().size() > 1 && selected()[1] == "-"; ++attempt) {
        for (const Row& r : rows()) {
            if (r.kind != "instruction") continue;
            SlowClick(kWindowX + r.x + 60, kWindowY + r.y);
            break;
        }
        WaitFor([&] { return selected().size() > 1 && selected()[1] != "-"; }, 10s);
    }
    ASSERT_NE(selected().at(1), "-") << Dump("disassembly.txt");
    clickEveryLinesItem("paused, a row selected");
    Tool("resume");
    ASSERT_TRUE(WaitFor([&] { return !Status().value("paused", true); }, 60s)) << RunLines();
    clickEveryLinesItem("running");
    std::string seen;
    for (const auto& [kind, times] : kindsUnder) seen += kind + " " + std::to_string(times) + "; ";
    EXPECT_GE(clicked, 12) << seen << Dump("disassembly.txt");
    for (const char* kind : {"instruction", "label", "comment block", "source"})
        EXPECT_GT(kindsUnder[kind], 0) << "no item lay over a row of kind " << kind << ": " << seen;
    Screenshot("source_menu_rows_after.png");
}

// A hunk file opened as it is (as File > Open and -ADF= open one: on a bootable disk made for it)
// with its ELF beside it: the ELF loads, the Source box is enabled, and once the program runs it is
// placed where it says it was loaded.
TEST_F(SourceLevelProgramTest, TheSiblingElfOfAnOpenedHunkFileLoadsAndPlacesTheProgram)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/srctest", build / "srctest");
    fs::copy_file(kPrograms + "/srctest.elf", build / "srctest.elf");
    Start("", {"-ADF=" + (build / "srctest").string(), "--run"});
    ASSERT_TRUE(WaitFor(
        [&] {
            return Log().find("Debugger: the ELF " + (build / "srctest.elf").string() + " pairs with " +
                              (build / "srctest").string()) != std::string::npos;
        },
        60s))
        << Tail();
    EXPECT_NE(Log().find("from sibling ELF: " + (build / "srctest.elf").string()), std::string::npos) << Tail();
    EXPECT_TRUE(WaitFor([&] { return Dump("disassembly.txt").find("source\t1\t") != std::string::npos; }, 30s))
        << Dump("disassembly.txt");
    std::smatch said;
    const std::regex kBase("srctest: base ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = Log();
            return std::regex_search(log, said, kBase);
        },
        180s))
        << Tail();
    ASSERT_TRUE(WaitFor([&] { return Status().value("programLoaded", false); }, 60s)) << RunLines();
    const Json segments = SegmentsOfTheRunningProgram();
    EXPECT_EQ(segments.value("programBase", ""), "$" + said[1].str()) << segments.dump();
    EXPECT_EQ(segments["symbols"].value("path", ""), (build / "srctest.elf").string()) << segments.dump();

    // Stopped in libgcc, the call stack is GDB's, in this build and in the -O0 and -O2 builds of the
    // same program sent by run requests.
    ExpectGdbsStackInLibgcc(build / "srctest.elf");
    for (const std::string variant : {"srctest_o0", "srctest_o2"}) {
        fs::copy_file(kPrograms + "/" + variant, build / variant);
        fs::copy_file(kPrograms + "/" + variant + ".elf", build / (variant + ".elf"));
        const size_t before = Log().size();
        ASSERT_NE(Run(build / variant, false).find(" 202"), std::string::npos);
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string log = Log().substr(before);
                return std::regex_search(log, kBase);
            },
            180s))
            << Tail();
        ASSERT_TRUE(WaitFor([&] { return Status().value("programLoaded", false); }, 60s)) << RunLines();
        ExpectGdbsStackInLibgcc(build / (variant + ".elf"));
    }
}

// A hunk file with its own symbols (HUNK_SYMBOL, as elf2hunk -s writes them) and no ELF: the
// profile groups the traced frames by those symbols, where nm puts the functions in the running program.
TEST_F(SourceLevelProgramTest, AHunkFilesOwnSymbolsNameTheProfilesFunctions)
{
    const fs::path program = m_dir / "bad" / "srctest";
    ASSERT_EQ(std::system((std::string(VSL_ELF2HUNK) + " -s " + kPrograms + "/srctest.elf " + program.string() +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    Start("", {"-ADF=" + program.string(), "--run"}, false);
    std::smatch said;
    const std::regex kBase("srctest: base ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = Log();
            return std::regex_search(log, said, kBase);
        },
        180s))
        << Tail();
    ASSERT_TRUE(WaitFor(
        [&] { return Log().find("Debugger: hunk symbols placed at $" + said[1].str()) != std::string::npos; }, 60s))
        << Tail();
    const std::string traced = Tool("exec_console", {{"cmd", "TRACE ON"}});
    ASSERT_NE(traced.find("CPU trace enabled"), std::string::npos) << traced;
    const std::map<std::string, uint32_t> nm = vsl::testing::ElfSymbols(kPrograms + "/srctest.elf");
    Json functions;
    std::set<std::string> names;
    ASSERT_TRUE(WaitFor(
        [&] {
            functions = Json::parse(Tool("get_profile", {{"view", "functions"}}), nullptr, false);
            names.clear();
            for (const Json& row : functions.value("functions", Json::array())) {
                const std::string name = row.value("name", "");
                if (!nm.count(name)) continue;
                names.insert(name);
                // A hunk file's symbols carry no ELF address: the row gives where the function runs, the
                // program's base plus the function's offset from _start as nm lists it.
                const uint32_t runtime =
                    uint32_t(std::stoul(said[1].str(), nullptr, 16)) + nm.at(name) - nm.at("_start");
                EXPECT_EQ(row.value("address", ""), Hex8(runtime)) << name;
                EXPECT_EQ(row.value("runtimeAddress", ""), Hex8(runtime)) << name;
            }
            return names.count("main") != 0;
        },
        30s))
        << functions.dump();
}

// A C program of 64-bit division, multiplication and shifts, a struct copy and a local array
// initialiser built with the README's commands, which link the run-time's 68000 routines before
// libgcc's (68020 code): built for the 68000 it runs on the A500, and on the A1200 built for either
// CPU, each sent by a run request.
TEST_F(SourceLevelProgramTest, LongLongArithmeticBuiltAsTheReadmeSaysRunsOnTheA500AndUnwindsThroughTheRunTime)
{
    Start(R"(,"showDebugCallStack":true)", {"--model", "A500"});
    ExpectLongLongBuildRuns("68000", m_dir / "build");
}

TEST_F(SourceLevelProgramTest, LongLongArithmeticBuiltAsTheReadmeSaysRunsOnTheA1200ForEitherCpu)
{
    Start(R"(,"showDebugCallStack":true)", {"--model", "A1200"});
    {
        SCOPED_TRACE("68000");
        ExpectLongLongBuildRuns("68000", m_dir / "build");
    }
    SCOPED_TRACE("68020");
    ExpectLongLongBuildRuns("68020", m_dir / "rebuilt");
}

}  // namespace
