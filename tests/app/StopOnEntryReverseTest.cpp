// The real program under its own Xvfb on the A500 and the A1200, frame history on and no debugger
// window open: a run request with stop-on-entry halts the program on its first instruction, the CPU
// window is opened only then (as a user who was not debugging opens it), and gdb-multiarch walks a
// few instructions forward and back inside that one frame. Every step back lands where the forward
// walk was, register for register, down to the stop itself, which is the oldest position; no move
// answers that nothing is recorded.

#include "tests/app/CompiledRunFixture.h"

namespace {

using namespace vsl::test;

// A model, and whether a debugger window is open while the program loads (else the CPU window is
// opened only after the stop).
struct EntryCase {
    const char* model;
    bool windowBefore;
};

void PrintTo(const EntryCase& entryCase, std::ostream* out)
{
    *out << entryCase.model << (entryCase.windowBefore ? " with a debugger window open" : " with the CPU window later");
}

class StopOnEntryReverseTest : public CompiledRunFixture, public ::testing::WithParamInterface<EntryCase> {
protected:
    StopOnEntryReverseTest() : CompiledRunFixture("vsl_entry_reverse") {}
};

TEST_P(StopOnEntryReverseTest, TheStopOnEntryIsAPositionStepsBackReturnTo)
{
    const fs::path build = m_dir / "build";
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    const EntryCase& entryCase = GetParam();
    Start(std::string(R"(,"frameHistoryEnabled":true,"showDebugDisassembly":)") +
              (entryCase.windowBefore ? "true" : "false"),
          {"--model", entryCase.model});
    const Json before = Json::parse(Tool("list_windows", {{"group", "Debugger"}, {"openOnly", true}}), nullptr, false);
    ASSERT_EQ(before.value("count", -1), entryCase.windowBefore ? 1 : 0) << before.dump();
    ASSERT_NE(Run(build / "gdbtest", true).find(" 202"), std::string::npos);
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
    ASSERT_EQ(Json::parse(Tool("open_window", {{"window", "CPU"}}), nullptr, false).value("ok", false), true);
    ASSERT_TRUE(WaitFor(
        [&] {
            return Tool("list_windows", {{"group", "Debugger"}, {"openOnly", true}}).find(R"("name":"CPU")") !=
                   std::string::npos;
        },
        30s));

    // Six instructions forward from the entry, every register logged, then six steps back and one
    // more, which must answer that the history begins there.
    std::ofstream(m_dir / "walk.gdb")
        << "python\n"
           "names = ['pc', 'ps'] + ['d%d' % i for i in range(8)] + ['a%d' % i for i in range(6)] + ['fp', 'sp']\n"
           "def reg(n):\n    return int(gdb.parse_and_eval('$' + n)) & 0xffffffff\n"
           "def snap(tag):\n    print(tag + ' ' + ' '.join('%08x' % reg(n) for n in names))\n"
           "snap('F')\n"
           "for i in range(6):\n    gdb.execute('stepi', to_string=True)\n    snap('F')\n"
           "for i in range(6):\n"
           "    said = gdb.execute('reverse-stepi', to_string=True)\n"
           "    print('SAID ' + said.replace('\\n', ' | '))\n"
           "    snap('R')\n"
           "said = gdb.execute('reverse-stepi', to_string=True)\n"
           "print('LAST ' + said.replace('\\n', ' | '))\n"
           "snap('E')\n"
           "end\n"
           "detach\n";
    const std::string said = Gdb("source " + (m_dir / "walk.gdb").string() + "\n");
    std::vector<std::string> forward, backward, end;
    static const std::regex kSnap(R"(^([FRE]) ([0-9a-f ]+)$)", std::regex::multiline);
    for (std::sregex_iterator it(said.begin(), said.end(), kSnap), last; it != last; ++it)
        ((*it)[1] == "F" ? forward : (*it)[1] == "R" ? backward : end).push_back((*it)[2].str());
    ASSERT_EQ(forward.size(), 7u) << said << "\n" << Tail();
    ASSERT_EQ(backward.size(), 6u) << said << "\n" << Tail();
    std::string entryText = Hex8(entry);
    for (char& c : entryText) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(forward[0].substr(0, 8), entryText) << said;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(backward[i], forward[5 - i]) << "reverse step " << i + 1 << "\n" << said;
    EXPECT_EQ(said.find("nothing recorded"), std::string::npos) << said << "\n" << Tail();
    // One more step back goes to the instruction that called the entry (the stack pointer four bytes
    // higher, the return address not yet pushed) where the frame's start is held, or, where only the
    // stop itself could be kept, stays at the stop and says that the history begins there.
    ASSERT_EQ(end.size(), 1u) << said;
    const auto sp = [](const std::string& snap) { return std::stoul(snap.substr(snap.rfind(' ') + 1), nullptr, 16); };
    if (said.find("No more reverse-execution history") != std::string::npos)
        EXPECT_EQ(end[0], forward[0]) << said;
    else
        EXPECT_EQ(sp(end[0]), sp(forward[0]) + 4) << said;
    EXPECT_EQ(said.find("Remote failure reply"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Models, StopOnEntryReverseTest,
                         ::testing::Values(EntryCase{"A500", true}, EntryCase{"A1200", true}, EntryCase{"A500", false},
                                           EntryCase{"A1200", false}),
                         [](const ::testing::TestParamInfo<EntryCase>& c) {
                             return std::string(c.param.model) +
                                    (c.param.windowBefore ? "_WindowOpen" : "_WindowLater");
                         });

}  // namespace
