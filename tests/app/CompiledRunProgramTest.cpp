// The real program under its own Xvfb, sent a freshly built Amiga program as a build script sends
// it: curl posts the run request to the local HTTP API with stop-on-entry. The truths the program's
// answers are held against are the program's own serial lines (where it says it was loaded) and
// gdb-multiarch's view of the ELF: the machine halts on the first instruction, the API reports the
// program loaded and paused, GDB's add-symbol-file from "monitor offsets" places main.c's lines
// where the assistant's resolve_source_line says, and a GDB breakpoint on a source line stops
// there. A second run of a rebuilt program drops the breakpoints whose code changed, and run targets
// that cannot be used are refused with a sentence in the log.

#include "tests/app/CompiledRunFixture.h"

namespace {

using namespace vsl::test;

class CompiledRunProgramTest : public CompiledRunFixture {
protected:
    CompiledRunProgramTest() : CompiledRunFixture("vsl_compiled_run") {}
};

TEST_F(CompiledRunProgramTest, ARunRequestStopsOnEntryAndGdbAndTheToolsPlaceTheSourceLines)
{
    // The build folder as a cross compiler leaves it: the hunk file and the ELF of the same link.
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    Start(R"(,"source":{"showInDisassembly":true})");
    ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
    // Polled while the run stops on its entry: the first paused answer after the stop already has the
    // program located on its own seglist, with the sections the log says were relocated.
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = Status();
            return StoppedAt(0) != 0 && status.value("paused", false);
        },
        180s))
        << status.dump() << "\n"
        << RunLines();
    const uint32_t entry = StoppedAt(0);
    std::smatch relocated;
    const std::string logAtStop = Log();
    ASSERT_TRUE(
        std::regex_search(logAtStop, relocated, std::regex(R"(stopped at entry \$[0-9A-F]{8}, (\d+) sections)")));
    EXPECT_EQ(status.value("programLoaded", false), true) << status.dump() << "\n" << RunLines();
    EXPECT_EQ(status.value("segments", 0), std::stoi(relocated[1].str())) << status.dump();
    EXPECT_NE(Log().find("Debugger: loaded "), std::string::npos) << Tail();
    EXPECT_NE(Log().find("from sibling ELF: " + (build / "gdbtest.elf").string()), std::string::npos) << Tail();
    EXPECT_EQ(status.value("sectionMap", false), true) << status.dump();
    EXPECT_GE(status.value("segments", 0), 1) << status.dump();
    EXPECT_EQ(Json::parse(Tool("get_registers"), nullptr, false).value("pc", ""), Hex8(entry));
    const Json segments = Json::parse(Tool("list_segments"), nullptr, false);
    EXPECT_EQ(segments.value("programBase", ""), "$" + Hex8(entry)) << segments.dump();
    EXPECT_EQ(segments["symbols"].value("loaded", false), true) << segments.dump();
    // The program's address describer: the entry is in the program's first hunk, $DFF180 is COLOR00 by
    // the register file shipped beside the program; a whole-memory snapshot is taken.
    const auto layerOf = [](const Json& answer, const std::string& kind) {
        for (const Json& layer : answer.value("layers", Json::array()))
            if (layer.value("kind", "") == kind) return layer;
        return Json::object();
    };
    const Json atEntry = Json::parse(Tool("describe_address", {{"addr", entry}}), nullptr, false);
    EXPECT_EQ(layerOf(atEntry, "segment").value("name", ""), "segment 0") << atEntry.dump();
    const Json color = Json::parse(Tool("describe_address", {{"addr", "$DFF180"}}), nullptr, false);
    EXPECT_EQ(layerOf(color, "customRegister").value("name", ""), "COLOR00") << color.dump();
    const Json whole = Json::parse(Tool("snapshot_memory", {{"name", "entry"}}), nullptr, false);
    EXPECT_EQ(whole.value("ok", false), true) << whole.dump();
    // The Disassembly window shows the source line addr2line gives for the entry, above it.
    const std::map<std::string, uint32_t> symbols = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    std::string where = vsl::testing::CommandOutput("m68k-linux-gnu-addr2line -e " + kPrograms + "/gdbtest.elf " +
                                                    Hex8(symbols.at("_start")));
    where = where.substr(0, where.find_first_of("\r\n "));
    const size_t colon = where.rfind(':');
    ASSERT_NE(colon, std::string::npos) << where;
    std::istringstream file(ReadText(where.substr(0, colon)));
    std::string text;
    for (int number = std::stoi(where.substr(colon + 1)); number > 0 && std::getline(file, text); --number) {}
    while (!text.empty() && text.back() == '\r') text.pop_back();
    const std::string row = "src\t" + Hex8(entry) + "\t" + where.substr(colon + 1) + "\t";
    EXPECT_TRUE(WaitFor([&] { return Dump("disassembly.txt").find(row) != std::string::npos; }, 30s))
        << where << "\n"
        << Dump("disassembly.txt");
    const std::string dump = Dump("disassembly.txt");
    const size_t at = dump.find(row);
    if (at != std::string::npos) {
        const std::string shown = dump.substr(at + row.size(), dump.find('\n', at) - at - row.size());
        // Tabs are shown expanded; the text is the file's line.
        EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), text.substr(text.find_first_not_of(" \t"))) << dump;
    }
    EXPECT_TRUE(Screenshot("compiled_run_stopped_on_entry.png"));

    // The line that stores the counter, as the assistant places it.
    const Json resolved =
        Json::parse(Tool("resolve_source_line", {{"file", "gdbtest.c"}, {"line", 15}}), nullptr, false);
    ASSERT_EQ(resolved.value("status", ""), "exact") << resolved.dump();
    ASSERT_FALSE(resolved["sites"].empty()) << resolved.dump();
    const std::string runtimeLo = resolved["sites"][0].value("runtimeLo", "");
    EXPECT_EQ(resolved["sites"][0].value("function", ""), "Tick") << resolved.dump();
    ASSERT_EQ(runtimeLo.size(), 8u) << resolved.dump();
    const uint32_t lineAddress = uint32_t(std::stoul(runtimeLo, nullptr, 16));
    // The same place described: the function the sibling ELF names there.
    const Json atLine = Json::parse(Tool("describe_address", {{"addr", lineAddress}}), nullptr, false);
    EXPECT_EQ(layerOf(atLine, "function").value("name", ""), "Tick") << atLine.dump();

    // GDB places the ELF with the offsets the server gives, and its own line table says the same.
    const std::string said = Gdb("echo ==entry\\n\ninfo registers pc\n" + PlaceElf(build / "gdbtest.elf") +
                                 "info line gdbtest.c:15\nbreak gdbtest.c:15\ncontinue\n"
                                 "echo ==hit\\n\ninfo registers pc\ndelete\ndetach\n");
    char pcText[16];
    std::snprintf(pcText, sizeof pcText, "0x%x", entry);
    EXPECT_NE(said.find(std::string("==entry\npc             ") + pcText), std::string::npos) << said;
    char lineText[16];
    std::snprintf(lineText, sizeof lineText, "0x%x", lineAddress);
    EXPECT_TRUE(std::regex_search(
        said, std::regex("Line 15 of \"[^\"]*gdbtest.c\" starts at address " + std::string(lineText))))
        << said;
    EXPECT_NE(said.find(std::string("==hit\npc             ") + lineText), std::string::npos) << said;

    // Let run, the program says where it was loaded: where the machine stopped.
    std::smatch places;
    const std::regex kPlaces("gdbtest: base ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = Log();
            return std::regex_search(log, places, kPlaces);
        },
        60s))
        << Tail();
    EXPECT_EQ(places[1].str(), Hex8(entry));
    // Located once, the program is not searched for again while other processes run.
    EXPECT_EQ(Log().find("program not located yet", Log().find("Debugger: stopped at entry")), std::string::npos)
        << RunLines();

    // A rebuilt program (here another one in its place): the breakpoint on main, whose code changed,
    // goes; the one on the counter's store, the same instructions in both builds, stays; the new
    // program stops on its entry.
    const fs::path rebuilt = m_dir / "rebuilt";
    fs::copy_file(kPrograms + "/memtest", rebuilt / "gdbtest");
    fs::copy_file(kPrograms + "/memtest.elf", rebuilt / "gdbtest.elf");
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    const uint32_t mainAddress = entry + (link.at("main") - link.at("_start"));
    ASSERT_NE(Tool("add_breakpoint", {{"addr", "$" + Hex8(mainAddress)}}).find(R"("ok":true)"), std::string::npos);
    ASSERT_NE(Tool("add_breakpoint", {{"addr", "$" + Hex8(lineAddress)}}).find(R"("ok":true)"), std::string::npos);
    // The first program still counts, so it stops on the store at once: the run request is posted
    // without waiting for that stop, as a build script's is.
    const size_t before = Log().size();
    ASSERT_NE(Run(rebuilt / "gdbtest", true).find(" 202"), std::string::npos);
    ASSERT_TRUE(WaitFor(
        [&] {
            status = Status();
            return status.value("programLoaded", false) && status.value("paused", false) && StoppedAt(before) != 0;
        },
        180s))
        << status.dump() << "\n"
        << RunLines();
    ASSERT_TRUE(status.contains("droppedBreakpoints")) << status.dump() << "\n" << RunLines();
    EXPECT_EQ(status["droppedBreakpoints"], Json::array({"$" + Hex8(mainAddress)})) << status.dump();
    const std::string breakpoints = Tool("list_breakpoints");
    EXPECT_EQ(breakpoints.find(Hex8(mainAddress)), std::string::npos) << breakpoints;
    EXPECT_NE(breakpoints.find(Hex8(lineAddress)), std::string::npos) << breakpoints;
    // The earlier stop-on-entry left no watch behind.
    EXPECT_EQ(Tool("list_watchpoints").find("\"address\""), std::string::npos);
    const uint32_t second = StoppedAt(before);
    EXPECT_EQ(Json::parse(Tool("get_registers"), nullptr, false).value("pc", ""), Hex8(second));

    // The ELF attached to the code in memory: the disk's file and its buffers hold the same bytes, so
    // a search alone cannot tell which copy runs and says so; given its address, the code is placed.
    const std::string elf = (rebuilt / "gdbtest.elf").string();
    Json attached = Json::parse(Tool("attach_symbols", {{"elf", elf}}), nullptr, false);
    ASSERT_TRUE(attached.contains("sections")) << attached.dump();
    EXPECT_EQ(attached["sections"][0].value("how", "").rfind("not placed: its bytes are in ", 0), 0u)
        << attached.dump();
    attached = Json::parse(Tool("attach_symbols", {{"elf", elf}, {"text", "$" + Hex8(second)}}), nullptr, false);
    EXPECT_EQ(attached.value("ok", false), true) << attached.dump();
    EXPECT_EQ(attached["sections"][0].value("name", ""), ".text") << attached.dump();
    EXPECT_EQ(attached["sections"][0].value("how", ""), "given") << attached.dump();
    EXPECT_EQ(attached["sections"][0].value("runtimeBase", ""), "$" + Hex8(second)) << attached.dump();
    EXPECT_GT(attached.value("functions", 0), 0) << attached.dump();
    const Json segments2 = Json::parse(Tool("list_segments"), nullptr, false);
    EXPECT_EQ(segments2["symbols"].value("path", ""), elf) << segments2.dump();
    EXPECT_NE(Log().find("from sibling ELF: " + (rebuilt / "gdbtest.elf").string(), before), std::string::npos);
}

// At the entry stop of a program whose start-up glue is assembler (plain labels, no types), the Call
// Stack window names the frame gdb's backtrace names, the Disassembly labels the entry with the glue's
// label, and every name gdb's own disassembly gives the operands there (the variable the glue stores
// the library base in among them) is shown beside the instruction.
TEST_F(CompiledRunProgramTest, AtTheEntryTheAssemblyLabelsAndVariablesAreNamedAsGdbNamesThem)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showEmulator":false,"showDebugCallStack":true,)"
          R"("showDebugProfile":true,"source":{"showInDisassembly":true})",
          {}, false);
    ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return StoppedAt(0) != 0 && Status().value("paused", false); }, 180s)) << RunLines();
    const uint32_t entry = StoppedAt(0);
    // The windows at the stop, before gdb lets the machine go again.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Dump("profile.txt").find("frame\t0\t_start\t" + Hex8(entry)) != std::string::npos &&
                   Dump("disassembly.txt").find("label\t" + Hex8(entry) + "\t_start\n") != std::string::npos;
        },
        30s))
        << Dump("profile.txt") << "\n"
        << Dump("disassembly.txt");
    const std::string stack = Dump("profile.txt"), listing = Dump("disassembly.txt");
    // The picture: the Disassembly in front, the machine's window out of the way.
    Tool("close_window", {{"window", "Amiga Emulator"}});
    Tool("focus_window", {{"window", "Disassembly"}});
    WaitFor([&] { return Dump("disassembly.txt") != listing; }, 10s);
    EXPECT_TRUE(Screenshot("compiled_run_entry_names.png"));
    const std::string gdb =
        Gdb(PlaceElf(build / "gdbtest.elf") +
            "python\nimport re\nf = gdb.newest_frame()\nwhile f is not None:\n"
            "    print('frame\\t%s\\t%08X' % (f.name(), f.pc()))\n    f = f.older()\n"
            "code = gdb.execute('x/6i $pc', to_string=True)\nprint('==code')\nprint(code)\n"
            "for line in code.splitlines():\n"
            "    m = re.match(r'^(?:=>)?\\s*0x([0-9a-f]+)[^:]*:\\s*(.*)$', line)\n"
            "    if not m:\n        continue\n"
            "    for a in re.findall(r'(?:^|[ ,])0x([0-9a-f]{5,8})(?!\\s*<)(?=$|[,)])', m.group(2)):\n"
            "        said = gdb.execute('info symbol 0x' + a, to_string=True).strip()\n"
            "        print('symbol\\t%08X\\t%s' % (int(m.group(1), 16), said))\n"
            "end\ndetach\n");
    // gdb's frames, the names its disassembly puts beside the operands, and those its `info symbol`
    // gives the data addresses the operands hold.
    std::vector<std::pair<std::string, std::string>> frames;
    std::vector<std::pair<std::string, std::string>> operands;
    std::istringstream lines(gdb);
    static const std::regex kFrame(R"(^frame\t(\S+)\t([0-9A-F]{8}))"), kRow(R"(^(=>)?\s*0x([0-9a-f]+)[^:]*:\s*(.*)$)"),
        kName(R"(<([A-Za-z_][\w.]*(\+\d+)?)>)"), kSymbol(R"(^symbol\t([0-9A-F]{8})\t(\S+)( \+ (\d+))? in section)");
    std::vector<size_t> named;  // the operands gdb's `info symbol` names
    bool code = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "==code") code = true;
        std::smatch match;
        if (!code && std::regex_search(line, match, kFrame)) frames.push_back({match[1], match[2]});
        if (std::regex_search(line, match, kSymbol)) {
            operands.push_back({match[1], match[2].str() + (match[3].matched ? "+" + match[4].str() : "")});
            named.push_back(operands.size() - 1);
            continue;
        }
        if (!code || !std::regex_search(line, match, kRow)) continue;
        const std::string at = Hex8(uint32_t(std::stoul(match[2], nullptr, 16)));
        const std::string text = match[3];
        for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it)
            operands.push_back({at, (*it)[1]});
    }
    // Where several symbols start at a data address, `info symbol` takes the linker's section
    // boundary (__bss_start where the start-up code's SysBase is): objdump's name for the operand of
    // the same instruction is the judge there.
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    const std::vector<vsl::testing::ObjdumpOperand> objdump =
        vsl::testing::ObjdumpOperandNames(kPrograms + "/gdbtest.elf");
    for (const size_t i : named) {
        const uint32_t at = uint32_t(std::stoul(operands[i].first, nullptr, 16)) - entry + link.at("_start");
        const auto same = std::find_if(objdump.begin(), objdump.end(),
                                       [&](const vsl::testing::ObjdumpOperand& o) { return o.instruction == at; });
        if (same != objdump.end()) operands[i].second = same->name;
    }
    ASSERT_TRUE(std::any_of(operands.begin(), operands.end(), [](const auto& o) { return o.second == "SysBase"; }))
        << gdb;
    ASSERT_FALSE(frames.empty()) << gdb;
    EXPECT_EQ(frames[0].first, "_start") << gdb;
    EXPECT_EQ(frames[0].second, Hex8(entry)) << gdb;
    // The glue stores the library base in a variable: gdb names that address, and the listing must.
    ASSERT_TRUE(std::any_of(operands.begin(), operands.end(), [](const auto& o) { return o.second == "main"; }) &&
                std::count_if(operands.begin(), operands.end(), [](const auto& o) { return o.second != "main"; }) > 0)
        << gdb;
    // The Call Stack names each frame gdb names.
    for (size_t i = 0; i < frames.size() && frames[i].first != "None"; ++i)
        EXPECT_NE(stack.find("frame\t" + std::to_string(i) + "\t" + frames[i].first + "\t" + frames[i].second),
                  std::string::npos)
            << stack << "\n"
            << gdb;
    // The Disassembly names each operand gdb names, beside its instruction.
    for (const auto& [at, name] : operands) {
        const size_t row = listing.find("suffix\t" + at + "\t");
        ASSERT_NE(row, std::string::npos) << "no names beside " << at << "\n" << listing << "\n" << gdb;
        EXPECT_NE(listing.substr(row, listing.find('\n', row) - row).find("<" + name + ">"), std::string::npos)
            << name << " at " << at << "\n"
            << listing;
    }
}

// The README's example stopped in Tick: the Call Stack lists the frames gdb-multiarch's backtrace
// lists at the same stop, with their names, return addresses and source lines, down to the start-up
// code's _start, whose call-frame information leaves the return address undefined: both walks end
// there, gdb's with no frame past it, ours saying it reached the end of the stack.
TEST_F(CompiledRunProgramTest, StoppedInAFunctionTheCallStackListsGdbsBacktraceDownToTheStartUpCode)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showEmulator":false,"showDebugCallStack":true)", {}, false);
    ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return StoppedAt(0) != 0 && Status().value("paused", false); }, 180s)) << RunLines();
    const uint32_t entry = StoppedAt(0);
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    const std::string tick = Hex8(entry + (link.at("Tick") - link.at("_start")));
    ASSERT_NE(Tool("add_breakpoint", {{"addr", "$" + tick}}).find(R"("ok":true)"), std::string::npos);
    Tool("resume");
    Json stack;
    ASSERT_TRUE(WaitFor(
        [&] {
            stack = Json::parse(Tool("get_profile", {{"view", "callstack"}}), nullptr, false);
            return stack.value("liveAvailable", false) && !stack["liveStack"].empty() &&
                   stack["liveStack"][0].value("pc", "") == tick;
        },
        120s))
        << stack.dump() << "\n"
        << RunLines();
    // gdb at the same stop: its frames (name, PC, file, line) and its own backtrace, for the record.
    const std::string gdb =
        Gdb(PlaceElf(build / "gdbtest.elf") +
            "python\nf = gdb.newest_frame()\nwhile f is not None:\n"
            "    s = f.find_sal()\n"
            "    print('frame\\t%s\\t%08X\\t%s\\t%d' % (f.name(), f.pc(), s.symtab.filename.split('/')[-1] "
            "if s.symtab else '-', s.line))\n"
            "    f = f.older()\nend\nbt\ndetach\n");
    std::vector<std::vector<std::string>> frames;
    std::istringstream lines(gdb);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() == 5 && cells[0] == "frame") frames.push_back(cells);
    }
    // gdb's backtrace ends at _start: no "?? ()" frames past it.
    ASSERT_EQ(frames.size(), 3u) << gdb;
    const size_t backtrace = gdb.find("\n#0 ");
    ASSERT_NE(backtrace, std::string::npos) << gdb;
    EXPECT_EQ(gdb.find("?? ()", backtrace), std::string::npos) << gdb;
    EXPECT_NE(gdb.find("\n#2 ", backtrace), std::string::npos) << gdb;
    EXPECT_EQ(gdb.find("\n#3 ", backtrace), std::string::npos) << gdb;
    EXPECT_EQ(frames[0][1], "Tick") << gdb;
    EXPECT_EQ(frames[2][1], "_start") << gdb;
    EXPECT_EQ(frames[2][3], "start.s") << gdb;
    ASSERT_EQ(stack["liveStack"].size(), frames.size()) << stack.dump() << "\n" << gdb;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Json& ours = stack["liveStack"][i];
        EXPECT_EQ(ours.value("name", ""), frames[i][1]) << stack.dump() << "\n" << gdb;
        EXPECT_EQ(ours.value("pc", ""), frames[i][2]) << stack.dump() << "\n" << gdb;
        EXPECT_EQ(std::to_string(ours.value("line", 0)), frames[i][4]) << stack.dump() << "\n" << gdb;
    }
    EXPECT_EQ(stack.value("liveStop", ""), "end of stack") << stack.dump();
    // The window's rows: each frame's name, PC and file:line as gdb gives them, then the stop.
    const auto rowsShown = [&] {
        const std::string shown = Dump("profile.txt");
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t row =
                shown.find("frame\t" + std::to_string(i) + "\t" + frames[i][1] + "\t" + frames[i][2] + "\t");
            if (row == std::string::npos) return false;
            const std::string text = shown.substr(row, shown.find('\n', row) - row);
            if (text.find("\t" + frames[i][3] + ":" + frames[i][4] + "\t") == std::string::npos) return false;
        }
        return shown.find("stop\tend of stack") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(rowsShown, 30s)) << Dump("profile.txt") << "\n" << gdb;
    // The picture: the machine's window shut, the Call Stack in front.
    Tool("close_window", {{"window", "Amiga Emulator"}});
    EXPECT_TRUE(RaiseWindow(m_dir / "dump", "Call Stack"));
    EXPECT_TRUE(Screenshot("compiled_run_call_stack.png"));
}

// A comment block over the entry of a stopped program: its rule spans the Disassembly's list to
// the window's edge, at two widths of the window, and as the list scrolls on under the header row,
// no block or label row is drawn over the header (each is clipped at the list's top).
TEST_F(CompiledRunProgramTest, ACommentBlockFitsTheListAndIsNotDrawnOverItsHeader)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showEmulator":false)", {}, false);
    ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return StoppedAt(0) != 0 && Status().value("paused", false); }, 180s)) << RunLines();
    const uint32_t entry = StoppedAt(0);
    ASSERT_EQ(Tool("set_block", {{"addr", entry},
                                 {"text", "Start-up glue\nopens the library\ncalls main\n"
                                          "closes the library\nreturns the result"}})
                  .find("error"),
              std::string::npos);
    Tool("close_window", {{"window", "Amiga Emulator"}});
    // The block's rows as drawn: "across", address, x, y, width, right edge, rows' top, clip top and
    // bottom, text.
    const auto across = [&] {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 10 && cells[0] == "across" && cells[1] == Hex8(entry)) rows.push_back(cells);
        }
        return rows;
    };
    const auto rule = [&] {
        for (const auto& row : across())
            if (row[9].rfind(";==", 0) == 0) return row;
        return std::vector<std::string>();
    };
    // The rule ends within a character or two of the edge: it spans the list, whatever its width.
    const auto fits = [&](const std::vector<std::string>& row) {
        if (row.empty()) return false;
        const int x = std::stoi(row[2]), width = std::stoi(row[4]), right = std::stoi(row[5]);
        const float cell = float(width) / float(row[9].size());
        return x + width <= right && float(right - x - width) < 2.0f * cell;
    };
    for (const int width : {1000, 560}) {
        SCOPED_TRACE(width);
        const std::string placed = Tool("dock_window", Json{{"window", "Disassembly"},
                                                            {"target", "float"},
                                                            {"x", 120},
                                                            {"y", 120},
                                                            {"width", width},
                                                            {"height", 520}});
        ASSERT_EQ(placed.find("error"), std::string::npos) << placed;
        Tool("focus_window", {{"window", "Disassembly"}});
        EXPECT_TRUE(WaitFor(
            [&] {
                const auto shown = WindowDrawn(m_dir / "dump", "Disassembly##debugger");
                return std::abs(shown.width - width) <= 1 && fits(rule());
            },
            30s))
            << Dump("disassembly.txt");
        EXPECT_TRUE(Screenshot("disassembly_block_" + std::to_string(width) + ".png"));
    }
    // The wheel over the list, a notch at a time, until a row of the block lies under the header.
    const auto underHeader = [&] {
        for (const auto& row : across())
            if (std::stoi(row[3]) < std::stoi(row[6]) - 4) return row;
        return std::vector<std::string>();
    };
    const auto windowRow = [&] {
        std::istringstream lines(Dump("disassembly.txt"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("window\t", 0) == 0) return Cells(line);
        return std::vector<std::string>();
    };
    const auto window = windowRow();
    ASSERT_EQ(window.size(), 5u) << Dump("disassembly.txt");
    const int wheelX = kWindowX + std::stoi(window[1]) + std::stoi(window[3]) / 2,
              wheelY = kWindowY + std::stoi(window[2]) + std::stoi(window[4]) * 3 / 4;
    for (int notch = 0; notch < 40 && underHeader().empty(); ++notch) {
        const std::string before = Dump("disassembly.txt");
        Input("mousemove " + std::to_string(wheelX) + " " + std::to_string(wheelY) + " click 5");
        WaitFor([&] { return Dump("disassembly.txt") != before; }, 5s);
    }
    const auto hidden = underHeader();
    ASSERT_FALSE(hidden.empty()) << Dump("disassembly.txt");
    EXPECT_TRUE(Screenshot("disassembly_block_under_header.png"));
    // Every row of the block and the label is clipped at the top of the list's rows.
    for (const auto& row : across())
        EXPECT_GE(std::stoi(row[7]), std::stoi(row[6]) - 2) << row[9] << "\n" << Dump("disassembly.txt");
}

// A run request that reaches the program in the frames where the machine stops on a breakpoint, as
// a build script's does when the user sets breakpoints and rebuilds at once: the first program
// still counts, so it stops on the store at once, and the request is posted without waiting for
// that stop. The builds alternate with another program in the same place, so a breakpoint whose
// code changed goes and one whose code stayed is kept. Each time, the new program boots and stops
// on its own entry, where the machine's registers say it stands.
TEST_F(CompiledRunProgramTest, ARunRequestMadeAsABreakpointStopsTheMachineStartsTheNewProgram)
{
    const fs::path build = m_dir / "build", rebuilt = m_dir / "rebuilt";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    fs::copy_file(kPrograms + "/memtest", rebuilt / "gdbtest");
    fs::copy_file(kPrograms + "/memtest.elf", rebuilt / "gdbtest.elf");
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    Start();
    Json status;
    const auto stoppedOnEntry = [&](size_t from) {
        return WaitFor(
            [&] {
                status = Status();
                return StoppedAt(from) != 0 && status.value("paused", false) && status.value("programLoaded", false);
            },
            180s);
    };
    for (int round = 0; round < 4; ++round) {
        const size_t before = Log().size();
        ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
        ASSERT_TRUE(stoppedOnEntry(before)) << "round " << round << ": " << status.dump() << "\n"
                                            << Log().substr(before);
        const uint32_t entry = StoppedAt(before);
        // main's code differs in the other program; Tick's store is the same there.
        for (const char* function : {"main", "Tick"}) {
            const uint32_t address = entry + (link.at(function) - link.at("_start"));
            ASSERT_NE(Tool("add_breakpoint", {{"addr", "$" + Hex8(address)}}).find(R"("ok":true)"), std::string::npos);
        }
        ASSERT_NE(Tool("resume").find("true"), std::string::npos);
        const size_t rebuild = Log().size();
        ASSERT_NE(Run(rebuilt / "gdbtest", true).find(" 202"), std::string::npos);
        ASSERT_TRUE(stoppedOnEntry(rebuild)) << "round " << round << ": " << status.dump() << "\n"
                                             << Tool("get_registers") << "\n"
                                             << Tool("list_breakpoints") << "\n"
                                             << Tool("list_watchpoints") << "\n"
                                             << Log().substr(rebuild);
        EXPECT_EQ(Json::parse(Tool("get_registers"), nullptr, false).value("pc", ""), Hex8(StoppedAt(rebuild)))
            << "round " << round;
        ASSERT_NE(Tool("clear_breakpoints").find("true"), std::string::npos) << Tool("clear_breakpoints");
    }
}

// A program opened from the console while a sent one runs, as a user loads the next build: the
// running program's debug information stays in force (gdbtest.c's line resolves where it did, the
// status keeps the program placed), and why the opened one is not placed is said once, naming what
// does not match, however many frames run.
TEST_F(CompiledRunProgramTest, AProgramLoadedFromTheConsoleWhileAnotherRunsLeavesTheRunningOnesLinesInForce)
{
    const fs::path build = m_dir / "build", documents = m_dir / "profile" / "documents";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    fs::create_directories(documents);
    fs::copy_file(kPrograms + "/memtest", documents / "memtest");
    fs::copy_file(kPrograms + "/memtest.elf", documents / "memtest.elf");
    Start();
    const size_t before = Log().size();
    ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = Status();
            return StoppedAt(before) != 0 && status.value("paused", false) && status.value("programLoaded", false);
        },
        180s))
        << status.dump() << "\n"
        << RunLines();
    const auto tickLine = [&] {
        const Json resolved =
            Json::parse(Tool("resolve_source_line", {{"file", "gdbtest.c"}, {"line", 15}}), nullptr, false);
        return resolved.value("status", "") == "exact" && !resolved["sites"].empty()
                   ? resolved["sites"][0].value("function", "") + "@" + resolved["sites"][0].value("runtimeLo", "")
                   : resolved.dump();
    };
    const std::string placed = tickLine();
    ASSERT_EQ(placed.rfind("Tick@", 0), 0u) << placed;
    const uint32_t segments = status.value("segments", 0u);
    ASSERT_GT(segments, 0u);
    ASSERT_NE(Tool("resume").find("true"), std::string::npos);

    // A scenario recorded now names the disk the run request put in DF0, as the format's reader reads it.
    ASSERT_NE(Tool("exec_console", {{"cmd", "scen rec media.vlscn"}}).find("Recording to"), std::string::npos);
    const uint64_t recording = Json::parse(Tool("get_status"), nullptr, false).value("frameCount", uint64_t(0));
    ASSERT_TRUE(WaitFor(
        [&] {
            return Json::parse(Tool("get_status"), nullptr, false).value("frameCount", uint64_t(0)) >= recording + 20;
        },
        120s));
    ASSERT_NE(Tool("exec_console", {{"cmd", "scen stop"}}).find("Wrote"), std::string::npos);
    {
        const fs::path reader = fs::path(VSL_SOURCE_DIR) / "tests" / "tools" / "vlscn_reader.py";
        const std::string read = vsl::test::Shell("python3 '" + reader.string() + "' '" +
                                                  (m_dir / "profile" / "scenarios" / "media.vlscn").string() + "'");
        const Json file = Json::parse(read, nullptr, false);
        ASSERT_TRUE(file.is_object() && file.contains("manifest")) << read;
        const Json media = file["manifest"]["media"];
        ASSERT_EQ(media.size(), 1u) << read;
        EXPECT_EQ(media[0].value("drive", -1), 0) << read;
        EXPECT_EQ(media[0].value("name", ""), "gdbtest") << read;
    }

    const size_t loaded = Log().size();
    const std::string answer = Tool("exec_console", {{"cmd", "load memtest"}});
    ASSERT_EQ(answer.find("\"error\""), std::string::npos) << answer;
    ASSERT_TRUE(WaitFor([&] { return Log().find("not located yet - ", loaded) != std::string::npos; }, 120s))
        << RunLines();
    // Many locating rounds later (one every ten frames drawn), still once.
    const uint64_t from = Json::parse(Tool("get_status"), nullptr, false).value("frameCount", uint64_t(0));
    ASSERT_TRUE(WaitFor(
        [&] { return Json::parse(Tool("get_status"), nullptr, false).value("frameCount", uint64_t(0)) >= from + 1500; },
        300s));
    const std::string log = Log().substr(loaded);
    size_t said = 0;
    std::string line;
    for (size_t at = log.find("not located yet - "); at != std::string::npos;
         at = log.find("not located yet - ", at + 1)) {
        ++said;
        line = log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at) - 1);
    }
    EXPECT_EQ(said, 1u) << RunLines();
    EXPECT_NE(line.find("memtest not located yet - "), std::string::npos) << line;
    EXPECT_NE(line.find("does not match"), std::string::npos) << line;
    EXPECT_EQ(tickLine(), placed) << RunLines();
    status = Status();
    EXPECT_TRUE(status.value("programLoaded", false)) << status.dump();
    EXPECT_EQ(status.value("segments", 0u), segments) << status.dump();
}

// The segment list asked for again and again while sent programs run: whichever task the machine
// happens to run when the tool asks, the program base is where the program's own serial line says
// it was loaded, in every run.
TEST_F(CompiledRunProgramTest, TheSegmentListOfARunningProgramIsWhereItSaysItWasLoaded)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    Start();
    const std::regex kBase("gdbtest: base ([0-9A-F]{8})");
    for (int run = 0; run < 4; ++run) {
        const size_t before = Log().size();
        ASSERT_NE(Run(build / "gdbtest", false).find(" 202"), std::string::npos);
        std::smatch said;
        std::string log;
        ASSERT_TRUE(WaitFor(
            [&] {
                log = Log().substr(before);
                return std::regex_search(log, said, kBase) && Status().value("programLoaded", false);
            },
            180s))
            << "run " << run << "\n"
            << RunLines();
        for (int ask = 0; ask < 25; ++ask) {
            const Json segments = Json::parse(Tool("list_segments"), nullptr, false);
            ASSERT_EQ(segments.value("programBase", ""), "$" + said[1].str())
                << "run " << run << ", asked " << ask << ": " << segments.dump();
        }
    }
}

// A program sent to run from its host folder (DH1, booted from a generated DH0) at the machine's
// real speed: the guest prints the program's serial line, its shell window ends with one "1>"
// prompt (AROS's shell printed two after a program named by its path that leaves its arguments
// unread), and no drive is reported as not confirmed by the guest: AROS uses them some 14 s after
// the reset, which the old 10 s of wall-clock time did not allow. The picture is the guest's own,
// taken through the screenshot tool.
TEST_F(CompiledRunProgramTest, AProgramRunFromItsHostFolderEndsAtOnePromptWithBothDrivesConfirmed)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/hostrun", build / "hostrun");
    Start("", {}, false, "host_directory");
    ASSERT_NE(Run(build / "hostrun", false).find(" 202"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return Log().find("hostrun: ran") != std::string::npos; }, 180s)) << Tail();
    ASSERT_TRUE(WaitFor(
        [&] {
            return Log().find("guest confirmed DH0 mounted as 'VislantoBoot'") != std::string::npos &&
                   Log().find("guest confirmed DH1 mounted as 'VislantoBuild'") != std::string::npos;
        },
        60s))
        << Tail();

    // The shell's window: its last line of text starts with the prompt, and nothing dark follows it.
    const fs::path png = m_dir / "guest_screen.png";
    int left = 0, right = -1;
    std::string error;
    const bool settled = WaitFor(
        [&] {
            const Json shot = Json::parse(Tool("screenshot"), nullptr, false);
            if (!shot.contains("image_png_base64")) return false;
            std::ofstream(m_dir / "guest_screen.b64") << shot["image_png_base64"].get<std::string>();
            vsl::test::Shell("base64 -d '" + (m_dir / "guest_screen.b64").string() + "' > '" + png.string() + "'");
            const std::optional<vsl::test::ScreenGrab> grab = vsl::test::ScreenGrab::FromPng(png, error);
            if (!grab) return false;
            const auto dark = [](const vsl::test::PixelColour& c) { return c.r < 0.2 && c.g < 0.2 && c.b < 0.2; };
            // The window's text starts at x 78; its title bar ends above y 55 of a 540-row display
            // (the picture is the core's frame, its rows as many as the frame has).
            const double rows = grab->Height() / 540.0;
            int last = -1;
            for (int y = int(55 * rows); y < std::min(grab->Height(), int(480 * rows)); ++y)
                if (grab->Count({78, y, 19, 1}, dark) > 0) last = y;
            if (last < 0) return false;
            left = grab->Count({78, last - 12, 19, 13}, dark);
            right = grab->Count({97, last - 12, 203, 13}, dark);
            return left > 20 && right == 0;
        },
        60s);
    EXPECT_TRUE(settled) << "the shell's last line: " << left << " dark pixels in the prompt, " << right
                         << " after it (a second prompt); the guest's screen is " << png << " " << error;
    EXPECT_EQ(Log().find("timed out waiting for guest confirmation"), std::string::npos) << Tail();
}

TEST_F(CompiledRunProgramTest, RunTargetsThatCannotBeUsedAreRefusedAndInstallNothing)
{
    const fs::path bad = m_dir / "bad";
    // Larger than an executable may be, though it begins as one.
    {
        std::ofstream big(bad / "huge", std::ios::binary);
        big.write("\x00\x00\x03\xF3", 4);
        big.seekp((17 << 20) - 1);
        big.put(0);
    }
    // A hunk file beside the ELF of another program.
    fs::copy_file(kPrograms + "/gdbtest", bad / "mismatch");
    fs::copy_file(kPrograms + "/memtest.elf", bad / "mismatch.elf");
    // Not a load file.
    std::ofstream(bad / "unit", std::ios::binary).write("\x00\x00\x03\xE7\x00\x00\x00\x00", 8);
    ASSERT_EQ(::mkfifo((bad / "pipe").c_str(), 0600), 0);
    Start();

    // Each is refused in the API's own answer, with the sentence the user is shown.
    struct Case {
        const char* file;
        const char* answer;  // what the API itself says
    };
    for (const Case& c : {Case{"huge", "compiled executable is larger than 16 MiB"},
                          Case{"mismatch", "the ELF beside the program does not pair with its hunks"},
                          Case{"unit", "compiled executable does not begin with HUNK_HEADER"},
                          Case{"pipe", "\"program does not exist\""}, Case{"", "\"program does not exist\""}}) {
        SCOPED_TRACE(c.file);
        const std::string answer = Run(bad / c.file, true);
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        EXPECT_EQ(answer.find(" 202"), std::string::npos) << "accepted: " << answer;
    }
    // Nothing was launched or installed.
    const Json status = Status();
    EXPECT_EQ(status.value("sectionMap", true), false) << status.dump();
    EXPECT_EQ(status.value("running", true), false) << status.dump();
    EXPECT_EQ(Log().find("Debugger: loaded "), std::string::npos) << Tail();
    EXPECT_NE(Tool("resolve_source_line", {{"file", "gdbtest.c"}, {"line", 15}}).find("no debug line table"),
              std::string::npos);
    // The attach reads regular files only.
    const std::string refused = Tool("attach_symbols", {{"elf", (bad / "pipe").string()}});
    EXPECT_NE(refused.find("cannot read " + (bad / "pipe").string()), std::string::npos) << refused;
    EXPECT_NE(refused.find("only plain files are read"), std::string::npos) << refused;
    EXPECT_NE(Tool("list_segments").find(R"("available":false)"), std::string::npos);
}

// Three debugger windows open over one another. Focused by the tool, each comes to the front (the
// window list says so) and its screenshot is the window whole: the X server's picture of its
// rectangle, pixel for pixel.
TEST_F(CompiledRunProgramTest, AFocusedWindowComesToTheFrontAndItsScreenshotIsTheWindow)
{
    Start(R"(,"windowWidth":1500,"windowHeight":1100,"showDebugCallStack":true,"showDebugProfile":true)", {}, false);
    const auto listed = [&](const std::string& name) {
        const Json list = Json::parse(Tool("list_windows", {{"group", "Debugger"}}), nullptr, false);
        for (const Json& row : list.value("windows", Json::array()))
            if (row.value("name", "") == name) return row;
        return Json();
    };
    for (const char* name : {"Disassembly", "Profile", "Call Stack", "Disassembly"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WaitFor([&] { return listed(name).contains("rect"); }, 60s)) << listed(name).dump();
        ASSERT_NE(Tool("focus_window", {{"window", name}}).find(R"("ok":true)"), std::string::npos);
        Json row;
        ASSERT_TRUE(WaitFor(
            [&] {
                row = listed(name);
                return row.value("focused", false);
            },
            30s))
            << row.dump();
        const Json rect = row["rect"];
        const vsl::test::ScreenArea area{kWindowX + int(rect.value("x", 0.0)), kWindowY + int(rect.value("y", 0.0)),
                                         int(rect.value("w", 0.0)), int(rect.value("h", 0.0))};
        const fs::path png = m_dir / "window.png";
        std::string error;
        int differing = -1, compared = 0;
        // The picture is still while nothing runs; a frame drawn between the two reads is taken again.
        WaitFor(
            [&] {
                const Json shot =
                    Json::parse(Tool("screenshot_window", {{"window", name}, {"maxWidth", 0}}), nullptr, false);
                if (!shot.contains("image_png_base64")) return false;
                std::ofstream(m_dir / "window.b64") << shot["image_png_base64"].get<std::string>();
                vsl::test::Shell("base64 -d '" + (m_dir / "window.b64").string() + "' > '" + png.string() + "'");
                const std::optional<vsl::test::ScreenGrab> ours = vsl::test::ScreenGrab::FromPng(png, error);
                const std::optional<vsl::test::ScreenGrab> screen = vsl::test::ScreenGrab::OfRoot(nullptr, error);
                if (!ours || !screen) return false;
                differing = 0;
                compared = std::min(ours->Width(), area.width) * std::min(ours->Height(), area.height);
                for (int y = 0; y < std::min(ours->Height(), area.height); ++y)
                    for (int x = 0; x < std::min(ours->Width(), area.width); ++x) {
                        uint8_t r = 0, g = 0, b = 0, sr = 0, sg = 0, sb = 0;
                        ours->At(x, y, r, g, b);
                        screen->At(area.x + x, area.y + y, sr, sg, sb);
                        if (std::abs(r - sr) + std::abs(g - sg) + std::abs(b - sb) > 24) ++differing;
                    }
                return differing * 100 <= compared;
            },
            30s);
        EXPECT_GT(compared, 10000) << error;
        EXPECT_LE(differing * 100, compared) << differing << " of " << compared << " pixels differ " << error;
    }
    EXPECT_TRUE(Screenshot("focused_debugger_window.png"));
}

}  // namespace

namespace {

using namespace vsl::test;

class CompiledRunTraceTest : public CompiledRunFixture {
protected:
    CompiledRunTraceTest() : CompiledRunFixture("vsl_compiled_run_trace") {}

    void RunTwiceWithTheTraceOn(const std::string& mode)
    {
        const fs::path build = m_dir / ("build_" + mode);
        fs::create_directories(build);
        fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest", fs::copy_options::overwrite_existing);
        fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf", fs::copy_options::overwrite_existing);
        // At the machine's own speed: the core records no trace while it runs as fast as it can.
        Start("", {}, false, mode);
        const auto counting = [&](size_t from) {
            return WaitFor([&] { return Log().find("gdbtest: round", from) != std::string::npos; }, 180s);
        };
        const auto profiled = [&] {
            Json profile;
            const bool rows = WaitFor(
                [&] {
                    profile = Json::parse(Tool("get_profile"), nullptr, false);
                    return profile.value("available", false) && profile.value("totalCycles", 0) > 0;
                },
                60s);
            EXPECT_TRUE(rows) << profile.dump() << "\n" << Tail();
            return rows;
        };
        ASSERT_NE(Run(build / "gdbtest", false).find(" 202"), std::string::npos);
        ASSERT_TRUE(counting(0)) << RunLines();
        const std::string traced = Tool("exec_console", {{"cmd", "TRACE ON"}});
        ASSERT_NE(traced.find("CPU trace enabled"), std::string::npos) << traced;
        ASSERT_TRUE(profiled()) << "the trace recorded nothing before the second run";
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run + 2));
            const size_t before = Log().size();
            ASSERT_NE(Run(build / "gdbtest", false).find(" 202"), std::string::npos);
            ASSERT_TRUE(counting(before)) << Log().substr(before);
            EXPECT_NE(Tool("exec_console", {{"cmd", "TRACE"}}).find("CPU trace is ON"), std::string::npos);
            profiled();
        }
    }
};

// The CPU trace switched on from the console, then the program sent again as a rebuild sends it, on
// the launch road the preference picks by default and on the bootable disk's: the switch still says
// on, and the frames of the program started again are traced (the profile has rows again once it
// counts), as they were before the second run.
TEST_F(CompiledRunTraceTest, ASecondRunRequestWithTheTraceOnTracesTheNextFramesOnTheDefaultRoad)
{
    RunTwiceWithTheTraceOn("automatic");
}

TEST_F(CompiledRunTraceTest, ASecondRunRequestWithTheTraceOnTracesTheNextFramesFromABootableDisk)
{
    RunTwiceWithTheTraceOn("bootable_adf");
}

}  // namespace
