// The breakpoint, watchpoint and KPrintF tools over the debugger's own registry and the emulator
// window, wired as the program wires them. Without a machine: every answer and refusal text, and a
// refused call leaves the registry exactly as it was. With AROS running a test program: a PC
// breakpoint stops the machine at the instruction, a log-mode watchpoint records the program's
// writes while it runs on, and a KPrintF rule stops it at the end of the serial line it matches.

#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/TestDisks.h"
#include "ui/debugger/BreakpointsModel.h"
#include "ui/debugger/WireEmulatorHostHooks.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::AmigaEmulator;

// The directory of the built test programs, given as a macro by the build. Only the test that
// boots AROS reads it.
const std::string kPrograms = VSL_DISK_PROGRAMS;

// The refusal shape shared by the tests: an object with the single key `error`. Answers are
// compared whole, so a refusal that also carried `ok` or a note would not be equal to it.
Json Error(const std::string& text)
{
    return Json{{"error", text}};
}

// Holds one window, one registry and one tool handler for each test. GoogleTest builds a new
// fixture per test, so slots, rule ids and hit counts start afresh and the tests can name exact
// numbers such as slot 0 or id 1.
class McpBreakpointToolsTest : public ::testing::Test {
protected:
    // The body runs after `view` and `registry` are constructed, so the hooks can take their
    // addresses. `getEmulator` is set before the host is moved into the handler, because `host` is
    // not to be used after the move.
    McpBreakpointToolsTest()
    {
        vsl::core::McpHost host;
        vsl::ui::WireEmulatorHostHooks(host, &view, &registry);
        host.getEmulator = [this] { return &view.GetEmulator(); };
        handler = std::make_unique<vsl::core::McpToolHandler>(std::move(host));
    }

    // Calls the handler directly on the test's own thread, with no server between. An answer that
    // asks to be run again therefore comes back as plain JSON, and the test has to repeat the call
    // itself.
    Json Call(const std::string& tool, const Json& args = Json::object()) { return handler->Handle(tool, args); }

    // Declared before `registry` and `handler`, whose callbacks reach into it. Members are
    // destroyed in reverse order, so the window outlives both of them; moving this line down would
    // break that.
    vsl::ui::EmulatorView view;
    // The lambda is called on the spot to build the registry's link to the machine. The link made
    // from the emulator alone lacks the window's knowledge of why it last stopped, so
    // `stopWasBreak` is added before the registry gets it.
    vsl::core::BreakpointRegistry registry{[this] {
        vsl::core::BreakpointMachine machine =
            vsl::MakeBreakpointMachine([this]() -> AmigaEmulator* { return &view.GetEmulator(); });
        machine.stopWasBreak = [this] { return view.LastStopWasBreak(); };
        return machine;
    }()};
    std::unique_ptr<vsl::core::McpToolHandler> handler;
};

}  // namespace

TEST_F(McpBreakpointToolsTest, WithoutAMachineTheRegistryHoldsWhatTheToolsSetAndRefusalsChangeNothing)
{
    // The note expected when a breakpoint is accepted with no machine: the call succeeds, but
    // `armed` is false.
    const std::string held =
        "the emulator is not running; the breakpoint is held by the host and injected into the core when it starts";
    EXPECT_EQ(Call("add_breakpoint", Json{{"addr", 0xFC0000}}), (Json{{"addr", "00FC0000"},
                                                                      {"armed", false},
                                                                      {"note", held},
                                                                      {"ok", true},
                                                                      {"replaced", false},
                                                                      {"type", "PC"}}));
    // The hex string names the same address as the number 0xFC0000 above, so this replaces that
    // breakpoint instead of adding a second. The list further down therefore has three entries
    // after four successful adds.
    EXPECT_EQ(Call("add_breakpoint", Json{{"addr", "$fc0000"}})["replaced"], true);
    const Json counted = Call("add_breakpoint", Json{{"addr", "0x1000"}, {"ignoreCount", 3}});
    EXPECT_EQ(counted["conditional"], false);
    EXPECT_EQ(counted["ignoreCount"], 3);
    EXPECT_EQ(counted["oneShot"], false);
    // The register is given in lower case with blanks around it and the value as a `$` string. The
    // list below must show them as `D1` and `00000010`, with the mask nobody gave filled in as
    // `FFFFFFFF`.
    EXPECT_EQ(Call("add_breakpoint", Json{{"addr", 0x2000},
                                          {"register", " d1 "},
                                          {"operator", ">="},
                                          {"value", "$10"},
                                          {"oneShot", true}})["ok"],
              true);
    // Only the address is given, so this fixes the defaults: a CPU write, one byte long, that
    // breaks. It takes slot 0, which the removal by slot relies on later.
    EXPECT_EQ(Call("add_watchpoint", Json{{"addr", 0x4000}}), (Json{{"access", "w"},
                                                                    {"addr", "00004000"},
                                                                    {"len", 1},
                                                                    {"mode", "break"},
                                                                    {"ok", true},
                                                                    {"slot", 0},
                                                                    {"source", "CPU"}}));
    // Each argument is in a loose spelling that the answer must return in its settled form. The
    // length is a string without a prefix and is still read as hex: "100" becomes 0x100, which is
    // 256 bytes, not 100.
    const Json logged = Call(
        "add_watchpoint",
        Json{{"addr", 0x5000}, {"access", "XR"}, {"len", "100"}, {"source", " blt "}, {"mode", "Log"}, {"value", 7}});
    EXPECT_EQ(logged["access"], "rx");
    EXPECT_EQ(logged["len"], 0x100);
    EXPECT_EQ(logged["source"], "BLT");
    EXPECT_EQ(logged["mode"], "log");
    // The ids count up from 1 in the order of adding. The second rule uses the short form `re`,
    // which the list must report as `regex`.
    ASSERT_EQ(Call("add_kprintf_breakpoint", Json{{"text", "begin"}}), (Json{{"id", 1}, {"ok", true}}));
    ASSERT_EQ(Call("add_kprintf_breakpoint", Json{{"text", "^round [0-9]+$"}, {"match", "re"}})["id"], 2);

    const Json breakpoints = Call("list_breakpoints")["breakpoints"];
    ASSERT_EQ(breakpoints.size(), 3u) << breakpoints;
    // The condition was added last and is found last. Sorted by address, the entry at 0xFC0000
    // would stand here instead, so the index also checks that the list keeps the order of adding.
    EXPECT_EQ(breakpoints[2]["condition"],
              (Json{{"mask", "FFFFFFFF"}, {"operator", ">="}, {"register", "D1"}, {"value", "00000010"}}));
    EXPECT_FALSE(breakpoints[0].contains("condition"));
    const Json watches = Call("list_watchpoints")["watchpoints"];
    ASSERT_EQ(watches.size(), 2u) << watches;
    // A watchpoint without a value filter lists its value as JSON null, so it can be told from one
    // that filters on zero.
    EXPECT_EQ(watches[0]["value"], nullptr);
    EXPECT_EQ(watches[1]["value"], "00000007");
    EXPECT_EQ(Call("list_kprintf_breakpoints")["kprintfBreakpoints"][1]["match"], "regex");

    // Each refusal, in the order the tools check, leaves the registry and the rules as they were.
    const Json before = registry.ExportEntries();
    // The KPrintF rules are kept by the emulator, not by the registry, so the registry's snapshot
    // does not cover them and their number is noted separately.
    const size_t rules = view.GetEmulator().GetKprintfBreakpoints().Rules().size();
    // Many rows sit just past a limit: 2147483648 is one above the largest signed 32-bit number,
    // and slot 4294967296 would become the existing slot 0 if cut to 32 bits. The 40-digit number
    // fits no 64-bit integer, so the JSON parser makes it a floating-point value and the answer is
    // about type, not range. A mask alone already counts as an unfinished condition. The duplicate
    // rows need the watchpoint at 0x4000 and the rule `begin` from above.
    const struct {
        const char* tool;
        Json args;
        Json answer;
    } refusals[] = {
        {"add_breakpoint", Json::object(), Error("addr required")},
        {"add_breakpoint", Json{{"addr", 1}, {"mask", 1}},
         Error("register, operator, and value are all required for a condition")},
        {"add_breakpoint", Json{{"addr", 1}, {"register", "D0"}, {"operator", "=="}},
         Error("register, operator, and value are all required for a condition")},
        {"add_breakpoint", Json{{"addr", 1}, {"ignoreCount", 1.5}}, Error("ignoreCount must be an integer")},
        {"add_breakpoint", Json{{"addr", 1}, {"ignoreCount", -1}}, Error("ignoreCount must be >= 0")},
        {"add_breakpoint", Json{{"addr", 1}, {"ignoreCount", 2147483648ull}},
         Error("ignoreCount must be a whole number from 0 to 2147483647, not 2147483648")},
        {"add_breakpoint", Json{{"addr", 1}, {"ignoreCount", UINT64_MAX}},
         Error("ignoreCount must be a whole number from 0 to 2147483647, not 18446744073709551615")},
        {"add_breakpoint", Json{{"addr", 1}, {"ignoreCount", Json::parse("1234567890123456789012345678901234567890")}},
         Error("ignoreCount must be an integer")},
        {"add_breakpoint", Json{{"addr", -1}}, Error("addr must be a whole number from 0 to 4294967295, not -1")},
        {"add_breakpoint", Json{{"addr", 4294967296ull}},
         Error("addr must be a whole number from 0 to 4294967295, not 4294967296")},
        {"add_breakpoint", Json{{"addr", "123456789"}},
         Error("could not parse addr \"123456789\" \xE2\x80\x94 expected an integer or a hex string like \"0x1234\" / "
               "\"$1234\"")},
        {"add_breakpoint", Json{{"addr", 1}, {"register", "D0"}, {"operator", "=="}, {"value", -1}},
         Error("value must be a whole number from 0 to 4294967295, not -1")},
        {"get_watchpoint_log", Json{{"slot", 4294967296ull}},
         Error("`slot` of get_watchpoint_log must be a whole number from -2147483648 to 2147483647, not 4294967296")},
        {"get_watchpoint_log", Json{{"limit", -2147483649ll}},
         Error("`limit` of get_watchpoint_log must be a whole number from -2147483648 to 2147483647, not "
               "-2147483649")},
        {"add_breakpoint", Json{{"addr", 1}, {"oneShot", 1}}, Error("oneShot must be a boolean")},
        {"remove_breakpoint", Json::object(), Error("addr required")},
        {"remove_breakpoint", Json{{"addr", -1}}, Error("addr must be a whole number from 0 to 4294967295, not -1")},
        {"remove_breakpoint", Json{{"addr", "zz"}},
         Error("could not parse addr \"zz\" \xE2\x80\x94 expected an integer or a hex string like \"0x1234\" / "
               "\"$1234\"")},
        {"add_watchpoint", Json{{"addr", 1}, {"len", 0}}, Error("len must be between 1 and 0x1000000")},
        {"add_watchpoint", Json{{"addr", 1}, {"len", 2.5}}, Error("len must be an integer or hex string")},
        {"add_watchpoint", Json{{"addr", 1}, {"access", ""}}, Error("access must include at least one of r, w, x")},
        {"add_watchpoint", Json{{"addr", 1}, {"access", "r "}},
         Error(R"(access may only contain r, w and x (e.g. "r", "rw", "x"))")},
        {"add_watchpoint", Json{{"addr", 1}, {"source", "CIA"}},
         Error("source must be one of CPU, COP, BLT, DSK, BPL, SPR, AUD, ALL")},
        {"add_watchpoint", Json{{"addr", 1}, {"source", "dma"}},
         Error("source must be one of CPU, COP, BLT, DSK, BPL, SPR, AUD, ALL")},
        {"add_watchpoint", Json{{"addr", 1}, {"source", "CPUD"}},
         Error("source must be one of CPU, COP, BLT, DSK, BPL, SPR, AUD, ALL")},
        {"add_watchpoint", Json{{"addr", 1}, {"mode", "stop"}}, Error(R"(mode must be "break" or "log")")},
        {"add_watchpoint", Json{{"addr", 1}, {"maxHits", -1}}, Error("maxHits must be >= 0")},
        {"add_watchpoint", Json{{"addr", 0x4000}}, Error("a Write watchpoint already exists at $00004000")},
        {"remove_watchpoint", Json{{"addr", nullptr}}, Error("addr or slot required")},
        {"remove_watchpoint", Json{{"slot", 7}}, Error("no watchpoint in slot 7")},
        {"remove_watchpoint", Json{{"addr", 0x6000}}, Error("no watchpoint at 00006000")},
        {"add_kprintf_breakpoint", Json{{"text", ""}}, Error("text required")},
        {"add_kprintf_breakpoint", Json{{"text", "x"}, {"match", "like"}},
         Error("match must be contains, exact, prefix or regex")},
        {"add_kprintf_breakpoint", Json{{"text", "begin"}},
         Error("a KPrintF breakpoint with that text and match mode already exists")},
        {"add_kprintf_breakpoint", Json{{"text", "("}, {"match", "regex"}},
         Error("duplicate rule, or the regex failed to compile")},
        {"remove_kprintf_breakpoint", Json::object(), Error("id or text required")},
        {"remove_kprintf_breakpoint", Json{{"text", "nothing"}}, Error("no KPrintF breakpoint with that text")},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(Call(refusal.tool, refusal.args), refusal.answer) << refusal.tool << " " << refusal.args;
    // Compared once after the whole table, by content and not just by count, so an entry altered
    // in place by a refused call would show as well.
    EXPECT_EQ(registry.ExportEntries(), before);
    EXPECT_EQ(view.GetEmulator().GetKprintfBreakpoints().Rules().size(), rules);

    // Removing: by address, by slot (the address then ignored), by rule text; clearing counts.
    EXPECT_EQ(Call("remove_breakpoint", Json{{"addr", 0x3000}}),
              (Json{{"addr", "00003000"},
                    {"error", "no PC breakpoint at this address"},
                    {"ok", false},
                    {"reason", "no PC breakpoint at this address"}}));
    // Slot 0 holds the watchpoint at 0x4000, while the address given belongs to the other one. The
    // next call still finds 0x5000, which proves that the slot decided.
    EXPECT_EQ(Call("remove_watchpoint", Json{{"slot", 0}, {"addr", 0x5000}}), (Json{{"ok", true}, {"slot", 0}}));
    EXPECT_EQ(Call("remove_watchpoint", Json{{"addr", "5000"}})["ok"], true);
    EXPECT_EQ(Call("list_watchpoints"), (Json{{"watchpoints", Json::array()}}));
    // An id that matches nothing gets a bare `ok: false`, unlike an unknown text, which gets an
    // error message in the table above.
    EXPECT_EQ(Call("remove_kprintf_breakpoint", Json{{"id", 9}}), (Json{{"ok", false}}));
    EXPECT_EQ(Call("remove_kprintf_breakpoint", Json{{"text", "begin"}}), (Json{{"ok", true}}));
    // The three are those at 0xFC0000, 0x1000 and 0x2000. Clearing an empty list is still a
    // success, with a count of 0.
    EXPECT_EQ(Call("clear_breakpoints"), (Json{{"ok", true}, {"removed", 3}}));
    EXPECT_EQ(Call("clear_breakpoints"), (Json{{"ok", true}, {"removed", 0}}));
    EXPECT_EQ(Call("clear_kprintf_breakpoints"), (Json{{"ok", true}}));
    EXPECT_TRUE(registry.Entries().empty());
    EXPECT_TRUE(view.GetEmulator().GetKprintfBreakpoints().Rules().empty());
}

// One long run in which each part starts from the state the part before left: running or paused,
// with its own breakpoints removed. Reordering the parts, or dropping a removal, changes what the
// later ones see.
TEST_F(McpBreakpointToolsTest, TheToolsStopTheRunningAmigaWhereTheySay)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"gdbtest"}); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string elf = kPrograms + "/gdbtest.elf";
    // These are the addresses from linking, not from loading. Only the distance between two
    // symbols is of use once AROS has put the program somewhere in memory.
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
    ASSERT_TRUE(link.count("_start") && link.count("Tick")) << "the ELF has no _start or Tick";
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "gdbtest", error);
    ASSERT_FALSE(image.empty()) << error;

    // The program as the emulator window runs it, its stops reaching the registry as in the program.
    uint32_t base = 0, counter = 0;
    std::string lastLine;
    view.SetCorePath((fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
    AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    // The program prints where it was loaded and where its counter lies. `regex_match` needs the
    // whole line to fit, so a partial line leaves `base` at 0, which the boot loop takes as "not
    // known yet". Each line is also kept for the failure messages.
    emulator.SetOnSerialLine([&](const std::string& line) {
        static const std::regex kPlaces("gdbtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8}) bytes [0-9A-F]{8}");
        std::smatch match;
        if (std::regex_match(line, match, kPlaces)) {
            base = uint32_t(std::stoul(match[1], nullptr, 16));
            counter = uint32_t(std::stoul(match[2], nullptr, 16));
        }
        lastLine = line;
    });
    // The first hook lets the registry claim a stop that belongs to a log-mode watchpoint, so that
    // the program can run on; the second tells it of a stop. The hit count and the write log
    // checked below depend on this wiring.
    view.SetOnBreakCheck([this] { return registry.ConsumeLogModeBreak(); });
    view.SetOnDebugStop([this] { registry.OnDebugBreak(); });
    // Answers for id 1 only, the number also passed to `MountDisk` below; any other id gets an
    // empty vector. The image is captured by copy, so the callback does not depend on the local
    // variable.
    view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
    view.MountDisk(0, image, "gdbtest.adf", 1, "adf", false);
    ASSERT_TRUE(view.PowerOn());
    // Booting, frame by frame as fast as the machine goes; then the window's own paced frames.
    view.TogglePause();
    // Ends as soon as the serial callback has filled in `base`. The limit of 4000 frames turns a
    // failed boot into a test failure with the last serial line, instead of an endless loop.
    for (int frame = 0; frame < 4000 && base == 0; ++frame) view.StepFrame();
    ASSERT_NE(base, 0u) << "the program never said where it was loaded; last line: " << lastLine;
    // Leaves the pause that the stepping needed. If the window stayed paused, the first wait for
    // `IsPaused` would be satisfied at once, without any breakpoint being hit.
    view.TogglePause();
    // Does per round what the window's frame does: the registry first, then the emulator. The
    // condition is tested before each round and once more at the end, so it also counts when it
    // comes true in the last round, and it must bear being called again after success. 600 rounds
    // sleep for at least 2.4 seconds in total.
    const auto runUntil = [&](const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            registry.FrameStep();
            view.StepEmulator();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done();
    };
    // Moves `Tick` from its linked to its loaded address. If `_start` were linked at 0x100, `Tick`
    // at 0x180 and the program loaded at 0xC01000, the result would be 0xC01080.
    const uint32_t tick = base + (link.at("Tick") - link.at("_start"));

    // A PC breakpoint at Tick: the machine stops with the PC there and the registry counts the hit.
    EXPECT_EQ(Call("add_breakpoint", Json{{"addr", tick}})["armed"], true);
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(runUntil([&] { return view.IsPaused(); }, 600)) << "no stop at Tick; last line: " << lastLine;
    ASSERT_TRUE(emulator.GetCpuState(cpu));
    EXPECT_EQ(cpu.pc, tick);
    EXPECT_EQ(Call("list_breakpoints")["breakpoints"][0]["hits"], 1);
    EXPECT_EQ(Call("get_status").value("paused", false), true);
    // Removed before resuming, since the program comes to `Tick` again and would stop there in the
    // next part, which expects it to keep running.
    EXPECT_EQ(Call("remove_breakpoint", Json{{"addr", tick}})["ok"], true);
    Call("resume");
    ASSERT_FALSE(view.IsPaused());

    // A log-mode watchpoint on the counter: the program runs on and every write is recorded.
    const Json watch = Call("add_watchpoint", Json{{"addr", counter}, {"len", 4}, {"mode", "log"}});
    ASSERT_EQ(watch["ok"], true) << watch;
    Json log;
    ASSERT_TRUE(runUntil(
        [&] {
            // Each poll overwrites `log`, so the last answer remains for the failure message and
            // for the checks on the single hits.
            log = Call("get_watchpoint_log");
            return log["count"].get<size_t>() >= 3;
        },
        600))
        << log;
    EXPECT_FALSE(view.IsPaused());
    // The watch covers four bytes, so any address from `counter` to `counter + 3` is accepted. The
    // round in which logging began is unknown, so only the form of the value is checked: round 5
    // writes 11, and all such values are odd.
    for (const Json& hit : log["hits"]) {
        const uint32_t address = uint32_t(std::stoul(hit["addr"].get<std::string>(), nullptr, 16));
        EXPECT_TRUE(address >= counter && address < counter + 4) << hit;
        EXPECT_EQ(hit["access"], "w") << hit;
        EXPECT_EQ(std::stoul(hit["value"].get<std::string>(), nullptr, 16) % 2, 1u) << hit;  // round * 2 + 1
    }
    EXPECT_EQ(Call("remove_watchpoint", Json{{"addr", counter}})["ok"], true);

    // Every source the tool offers is one the running core's watch command takes; the names it no
    // longer offers are the ones the core refuses.
    Json offered;
    // Reads the list of sources from the tool's published schema. If the tool were missing,
    // `offered` would stay null and the assertion below would end the test.
    for (const Json& entry : handler->Manifest())
        if (entry["name"] == "add_watchpoint") offered = entry["inputSchema"]["properties"]["source"]["enum"];
    ASSERT_EQ(offered, (Json{"CPU", "COP", "BLT", "DSK", "BPL", "SPR", "AUD", "ALL"}));
    for (const Json& source : offered) {
        // The core is running here, so `ok` means that it took the source, not just that the
        // registry holds the entry. Each watchpoint is removed again because a second write
        // watchpoint at the same address is refused.
        const Json added =
            Call("add_watchpoint", Json{{"addr", counter}, {"len", 4}, {"mode", "log"}, {"source", source}});
        EXPECT_EQ(added["ok"], true) << source << ": " << added;
        EXPECT_EQ(Call("remove_watchpoint", Json{{"addr", counter}})["ok"], true) << source;
    }
    // So is every source the Breakpoints window's add dialog offers.
    for (const char* token : vsl::ui::BreakpointsModel::kSourceTokens) {
        // Goes to the registry directly, since these names come from the window's dialog and not
        // from the tool's schema.
        vsl::core::WatchpointSpec spec;
        spec.address = counter;
        spec.length = 4;
        spec.write = true;
        spec.logOnly = true;
        spec.source = token;
        std::string refusal;
        const int32_t slot = registry.AddWatchpoint(spec, refusal);
        EXPECT_GE(slot, 0) << token << ": " << refusal;
        // A refusal gives a negative slot. The expectation above has then already reported it, and
        // there is nothing to remove.
        if (slot >= 0) {
            EXPECT_TRUE(registry.RemoveWatchpointSlot(slot)) << token;
        }
    }
    for (const char* refused : {"DMA", "CPUD", "CPUI"}) {
        // The tool checks the source against its own list and would refuse these names itself.
        // Only a direct call to the registry shows that the core refuses them too; the tool's
        // answer is checked after it.
        vsl::core::WatchpointSpec spec;
        spec.address = counter;
        spec.length = 4;
        spec.write = true;
        spec.source = refused;
        std::string refusal;
        EXPECT_LT(registry.AddWatchpoint(spec, refusal), 0) << refused << " was taken by the core";
        EXPECT_EQ(refusal, "the core rejected the watchpoint command") << refused;
        EXPECT_EQ(Call("add_watchpoint", Json{{"addr", counter}, {"source", refused}}),
                  Error("source must be one of CPU, COP, BLT, DSK, BPL, SPR, AUD, ALL"));
    }
    // Also shows that a watchpoint the core refused does not stay behind in the registry.
    EXPECT_EQ(Call("list_watchpoints"), (Json{{"watchpoints", Json::array()}}));

    // A KPrintF rule: the machine stops at the end of the line it matches.
    ASSERT_EQ(Call("add_kprintf_breakpoint", Json{{"text", "gdbtest: round"}, {"match", "prefix"}})["ok"], true);
    ASSERT_TRUE(runUntil([&] { return view.IsPaused(); }, 600)) << "no KPrintF stop; last line: " << lastLine;
    const Json rules = Call("list_kprintf_breakpoints")["kprintfBreakpoints"];
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_GE(rules[0]["hits"].get<uint64_t>(), 1u);
    // `rfind` with position 0 can only match at the start, so this tests that the recorded line
    // begins with the text.
    EXPECT_EQ(rules[0]["lastLine"].get<std::string>().rfind("gdbtest: round ", 0), 0u) << rules;
    const Json status = Call("get_status");
    EXPECT_EQ(status["lastKprintfMatch"]["text"], "gdbtest: round") << status;
    EXPECT_EQ(status["lastKprintfMatch"]["line"], rules[0]["lastLine"]);
    EXPECT_EQ(status["whdload"], (Json{{"active", false}}));
    ASSERT_EQ(status["hardDrives"].size(), 2u);
    EXPECT_EQ(status["hardDrives"][1]["device"], "DH1");
    EXPECT_EQ(status["hardDrives"][0]["state"], "disabled");
    EXPECT_EQ(status["frameSession"], emulator.GetFrameSession());
    EXPECT_EQ(Call("clear_kprintf_breakpoints")["ok"], true);

    // Frames: stepped while paused, then a run to a frame that the call waits for across re-runs.
    // The frame the KPrintF rule stopped inside has its number already: the first step ends it.
    const uint64_t ended = emulator.IsPartialFrame() ? 1 : 0;
    // The frame number at the KPrintF stop, from which the expected counts below are worked out.
    const uint64_t before = Call("get_status")["frameCount"];
    // Stopped inside a frame that is already counted, the first step only finishes it: from 1000,
    // three steps lead to 1002. Stopped between frames they lead to 1003. `stepped` is 3 in both
    // cases.
    EXPECT_EQ(Call("step_frame", Json{{"count", 3}}),
              (Json{{"frameCount", before + 3 - ended}, {"ok", true}, {"stepped", 3}}));
    const uint64_t target = before + 40;
    // Plays the server's part: while the answer carries the retry key, it advances the machine and
    // repeats the call with the same arguments. If the rounds run out, the last answer still has
    // that key, and the checks on the result fail.
    const auto waitFor = [&](const Json& args) {
        Json answer = Call("run_until_frame", args);
        for (int frame = 0; frame < 2000 && answer.contains("__mcp_retry"); ++frame) {
            EXPECT_EQ(answer["__mcp_retry_budget_ms"], 305000);
            registry.FrameStep();
            view.StepEmulator();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            answer = Call("run_until_frame", args);
        }
        return answer;
    };
    // Nothing here resumes the paused machine, so the call has to start it as well as stop it. The
    // frame count checked below must be exactly the target, not one frame later.
    const Json reached = waitFor(Json{{"frame", target}, {"wait", true}});
    EXPECT_EQ(reached["reached"], true) << reached;
    EXPECT_EQ(reached["note"], "target reached; emulator is paused");
    EXPECT_TRUE(view.IsPaused());
    EXPECT_EQ(emulator.GetTotalFrames(), target);
    // The machine stands on this very frame, so a target equal to the current frame counts as
    // already past.
    EXPECT_EQ(Call("run_until_frame", Json{{"frame", target}})["alreadyPast"], true);
    // A breakpoint on the way ends the run early, paused at the breakpoint.
    ASSERT_EQ(Call("add_breakpoint", Json{{"addr", tick}})["ok"], true);
    // The target is 5000 frames further on, so the breakpoint at `Tick` comes first. The answer
    // must call this an early stop and not a timeout, and the turbo switched on for the run must
    // be off again.
    const Json early = waitFor(Json{{"frame", target + 5000}, {"wait", true}, {"turbo", true}});
    EXPECT_EQ(early["stoppedEarly"], true) << early;
    EXPECT_FALSE(early.contains("timedOut"));
    ASSERT_TRUE(emulator.GetCpuState(cpu));
    EXPECT_EQ(cpu.pc, tick);
    EXPECT_FALSE(view.IsTurbo()) << "the run's turbo outlived it";

    // Stopping works from the paused state the breakpoint left. After that there is no machine, so
    // stepping and a second stop are both refused with the same text.
    EXPECT_EQ(Call("stop"), (Json{{"ok", true}, {"running", false}}));
    EXPECT_EQ(Call("step_frame"), Error("emulator not running"));
    EXPECT_EQ(Call("stop"), Error("emulator not running"));
}
