// The real program under its own Xvfb, sent programs that cannot run as a build script sends them:
// curl posts the run request to the local HTTP API. A program built for the 68020 (compute020, with
// its ELF beside it and without) is refused on the Amiga 500 before the machine runs it, with a
// sentence naming both processors; the guest never prints a line of it, while the 68000 program
// sent after it runs. A program that takes the machine down (crashtest's reboot, illegaltest's ILLEGAL
// instruction, oddjumptest's jump to an odd address: AROS answers the last two with an alert that may
// hang the machine with no reset) is reported in /api/status's runError, and the guest prints its line
// once, never the line after the crash: a reboot does not start it again, by either launch road.

#include "tests/app/CompiledRunFixture.h"

namespace {

using namespace vsl::test;

class RunRefusalTest : public CompiledRunFixture {
protected:
    RunRefusalTest() : CompiledRunFixture("vsl_run_refusal") {}

    // How many lines of the guest's serial output in the log hold `text`.
    size_t Said(const std::string& marker) const
    {
        const std::string lines = LinesAfter(Log(), marker);
        return size_t(std::count(lines.begin(), lines.end(), '\n'));
    }
    uint64_t Frames() { return Json::parse(Tool("get_status"), nullptr, false).value("frameCount", uint64_t(0)); }
};

TEST_F(RunRefusalTest, AProgramForACpuTheMachineLacksIsRefusedBeforeItRuns)
{
    const fs::path build = m_dir / "build";
    ASSERT_TRUE(fs::exists(kPrograms + "/compute020")) << "the disk test programs were not built";
    fs::copy_file(kPrograms + "/compute020", build / "compute020");
    fs::copy_file(kPrograms + "/compute020.elf", build / "compute020.elf");
    fs::create_directories(build / "alone");
    fs::copy_file(kPrograms + "/compute020", build / "alone" / "compute020");
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    Start();
    // With its ELF the header's flags say the 68020; without it the code's instructions do.
    const std::string withElf = Run(build / "compute020", false);
    EXPECT_NE(withElf.find(" 422"), std::string::npos) << withElf;
    for (const char* named : {"compute020 needs a 68020", "compute020.elf", "the A500 has a 68000"})
        EXPECT_NE(withElf.find(named), std::string::npos) << named << " in " << withElf;
    const std::string alone = Run(build / "alone" / "compute020", false);
    EXPECT_NE(alone.find(" 422"), std::string::npos) << alone;
    for (const char* named : {"compute020 needs a 68020", "code hunk 0 holds", "the A500 has a 68000"})
        EXPECT_NE(alone.find(named), std::string::npos) << named << " in " << alone;
    // A program for the 68000 sent after them runs; the refused ones never printed.
    ASSERT_NE(Run(build / "gdbtest", false).find(" 202"), std::string::npos) << Tail();
    ASSERT_TRUE(WaitFor([&] { return Said("gdbtest: round ") >= 2; }, 180s)) << RunLines() << Tail();
    EXPECT_EQ(Said("compute020: "), 0u) << Tail();
    EXPECT_EQ(Said("machine020: "), 0u) << Tail();
    EXPECT_FALSE(Status().contains("runError")) << Status().dump();
}

// The double-precision computation built -m68040 and -m68030 (the README's recipe) sent to an A1200,
// whose 68EC020 has no FPU, and to an A500: curl's run request is answered 422 with the sentence naming
// the processor the program needs, the instruction and the machine's processor; the guest never prints
// a line of either; the program named on the command line with --run is refused as the machine would
// start, which starts nothing, and so are the MCP tools' run_document of it and start (the Run button's
// road, the menu's); a 68000 program sent after them runs.
struct FpuRefusal {
    const char* model;
    const char* cpu;

    friend void PrintTo(const FpuRefusal& refusal, std::ostream* out) { *out << refusal.model; }
};

class RunFpuRefusalTest : public RunRefusalTest, public ::testing::WithParamInterface<FpuRefusal> {};

TEST_P(RunFpuRefusalTest, AProgramForThe68040OrAnFpuIsRefusedByTheHttpApiMcpAndTheCommandLine)
{
    const fs::path build = m_dir / "build";
    for (const char* program : {"fpusum68040", "fpusum68030"}) {
        ASSERT_TRUE(fs::exists(kPrograms + "/" + program)) << "the disk test programs were not built";
        fs::copy_file(kPrograms + "/" + program, build / program);
        fs::copy_file(kPrograms + "/" + program + ".elf", build / (std::string(program) + ".elf"));
    }
    const std::string model = GetParam().model, cpu = GetParam().cpu;
    // The command line's program, run as the machine starts, is refused too.
    Start("", {"--model", model, (build / "fpusum68040").string(), "--run"});
    ASSERT_TRUE(WaitFor(
        [&] { return Log().find("Emulator: run refused: fpusum68040 needs a 68040") != std::string::npos; }, 60s))
        << Tail();
    // So are the MCP tools' run of that open document and start (the Run button's and the menu's road),
    // and the machine stays off.
    for (const char* tool : {"run_document", "start"}) {
        const std::string answer = Tool(tool, tool[0] == 'r' ? Json{{"index", 0}} : Json::object());
        EXPECT_NE(answer.find("fpusum68040 needs a 68040 (its code hunk 0 holds FD"), std::string::npos)
            << tool << ": " << answer;
        EXPECT_NE(answer.find("the " + model + " has a " + cpu), std::string::npos) << tool << ": " << answer;
        EXPECT_EQ(Frames(), 0u) << Tail();
    }
    const std::pair<const char*, const char*> sent[] = {
        {"fpusum68040", "fpusum68040 needs a 68040 (its code hunk 0 holds FD"},
        {"fpusum68030", "fpusum68030 needs a 68030 or 68040 (its code hunk 0 holds F"},
    };
    for (const auto& [program, needs] : sent) {
        const std::string answer = Run(build / program, false);
        EXPECT_NE(answer.find(" 422"), std::string::npos) << answer;
        for (const std::string& named :
             {std::string(needs), "the " + model + " has a " + cpu,
              "build the program for the " + cpu + " with no floating-point arithmetic (it has no FPU)"})
            EXPECT_NE(answer.find(named), std::string::npos) << named << " in " << answer;
    }
    // A program for the 68000 sent after them runs; the refused ones never printed.
    fs::copy_file(kPrograms + "/gdbtest", build / "gdbtest");
    fs::copy_file(kPrograms + "/gdbtest.elf", build / "gdbtest.elf");
    ASSERT_NE(Run(build / "gdbtest", false).find(" 202"), std::string::npos) << Tail();
    ASSERT_TRUE(WaitFor([&] { return Said("gdbtest: round ") >= 2; }, 180s)) << RunLines() << Tail();
    EXPECT_EQ(Said("fpusum: "), 0u) << Tail();
    EXPECT_FALSE(Status().contains("runError")) << Status().dump();
}

INSTANTIATE_TEST_SUITE_P(Models, RunFpuRefusalTest,
                         ::testing::Values(FpuRefusal{"A1200", "68020"}, FpuRefusal{"A500", "68000"}),
                         [](const ::testing::TestParamInfo<FpuRefusal>& refusal) { return refusal.param.model; });

// A program that takes the machine down, and the road it was sent by: crashtest reboots the machine
// (exec's ColdReboot, as a guru's end does); illegaltest's ILLEGAL instruction and oddjumptest's jump
// to an odd address raise the guest's alert, which may hang the machine with no reset at all.
struct CrashRun {
    const char* program;
    const char* road;

    friend void PrintTo(const CrashRun& crash, std::ostream* out) { *out << crash.program << " by " << crash.road; }
};

class RunCrashTest : public RunRefusalTest, public ::testing::WithParamInterface<CrashRun> {};

TEST_P(RunCrashTest, AProgramThatTakesTheMachineDownIsReportedAndRunOnce)
{
    const std::string program = GetParam().program;
    const std::string said = program + ": ";
    const fs::path build = m_dir / "build";
    ASSERT_TRUE(fs::exists(kPrograms + "/" + program)) << "the disk test programs were not built";
    fs::copy_file(kPrograms + "/" + program, build / program);
    fs::copy_file(kPrograms + "/" + program + ".elf", build / (program + ".elf"));
    Start("", {}, true, GetParam().road);
    ASSERT_NE(Run(build / program, false).find(" 202"), std::string::npos) << Tail();
    ASSERT_TRUE(WaitFor([&] { return Said(said) >= 1; }, 180s)) << RunLines() << Tail();
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = Status();
            return status.contains("runError");
        },
        180s))
        << status.dump() << "\n"
        << RunLines() << Tail();
    EXPECT_NE(status.value("runError", "").find("took the machine down"), std::string::npos) << status.dump();
    // Long enough for the reboot to reach the startup-sequence again several times over: 60 seconds of
    // the machine's time.
    const uint64_t from = Frames();
    ASSERT_TRUE(WaitFor([&] { return Frames() > from + 3000; }, 300s)) << Tail();
    EXPECT_EQ(LinesAfter(Log(), said), "running\n") << Tail();
    EXPECT_NE(Log().find("Vislanto run: request 1 failed: the program took the machine down"), std::string::npos)
        << RunLines();
}

INSTANTIATE_TEST_SUITE_P(Roads, RunCrashTest,
                         ::testing::Values(CrashRun{"crashtest", "bootable_adf"},
                                           CrashRun{"crashtest", "host_directory"},
                                           CrashRun{"illegaltest", "bootable_adf"},
                                           CrashRun{"illegaltest", "host_directory"},
                                           CrashRun{"oddjumptest", "host_directory"}),
                         [](const ::testing::TestParamInfo<CrashRun>& crash) {
                             return std::string(crash.param.program) + "_" + crash.param.road;
                         });

}  // namespace
