// A C program of ours built for the 68020 (disk_programs/compute020.c over the CPU tests' computation),
// sent to the real program's A1200 with the run request as a build script sends it: curl posts it to
// the local HTTP API. What the program prints on the serial port is held against two programs our
// code did not write. Its computation (32- and 64-bit multiply and divide, bit fields, scaled and
// memory-indirect operands, CAS and CAS2, ...) prints what the same computation built as a static
// Linux program prints under Debian's qemu-m68k -cpu m68020, and every line of it but "mulccr" is what
// the same executable prints on fs-uae's A1200 (fs-uae 3.1 takes MULS.L's N and Z from all 64 bits of
// a product cut to 32, which its own upstream found wrong for the 68020; qemu and ours take them from
// the 32 bits the register receives). What it reads of the machine (exec's
// AttnFlags, as AROS set them from the CPU it found; the Agnus id in VPOSR; LISAID) is what the same
// executable prints on fs-uae's A1200 with the same AROS, booted from a floppy whose startup-sequence
// runs it.

#include "tests/app/CompiledRunFixture.h"
#include "tests/app/FsUaePeer.h"

namespace {

using namespace vsl::test;

// The lines without the one that starts with `name`.
std::string Without(const std::string& lines, const std::string& name)
{
    std::string kept;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name, 0) != 0) kept += line + "\n";
    }
    return kept;
}

bool MachineLinesEnded(const std::string& serial)
{
    return LinesAfter(serial, "machine020: ").find("end\n") != std::string::npos;
}

// One A1200 model: ours by the program's --model, and fs-uae's A1200 with the same memory.
struct A1200Case {
    const char* model;
    const char* shown;  // how the status names the machine
    int fastKilobytes;
};

void PrintTo(const A1200Case& model, std::ostream* out)
{
    *out << model.model;
}

class CompiledRun020Test : public CompiledRunFixture, public ::testing::WithParamInterface<A1200Case> {
protected:
    CompiledRun020Test() : CompiledRunFixture("vsl_compiled_run020") {}
};

TEST_P(CompiledRun020Test, TheRunRequestsProgramPrintsWhatQemuAndFsUaesA1200Print)
{
#if !defined(VSL_COMPUTE020_LINUX) || !defined(VSL_QEMU_M68K)
    GTEST_SKIP() << "the m68k C library or qemu-m68k is not installed";
#else
    if (vsl::testing::CommandOutput("command -v fs-uae").empty()) GTEST_SKIP() << "fs-uae is not installed";
    const fs::path program = fs::path(kPrograms) / "compute020";
    ASSERT_TRUE(fs::exists(program)) << "the disk test programs were not built";
    const std::string qemuText =
        vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu m68020 " + VSL_COMPUTE020_LINUX);
    ASSERT_NE(qemuText.find("done\n"), std::string::npos) << "qemu-m68k printed: " << qemuText;

    // Ours: the build folder as a cross compiler leaves it, sent to the running A1200.
    const fs::path build = m_dir / "build";
    fs::copy_file(program, build / "compute020");
    Start("", {"--model", GetParam().model});
    ASSERT_NE(Run(build / "compute020", false).find(" 202"), std::string::npos) << Tail();
    ASSERT_TRUE(WaitFor([&] { return MachineLinesEnded(Log()); }, 300s)) << RunLines() << "\n" << Tail();
    const std::string ours = Log();
    const Json status = Json::parse(Tool("get_status"), nullptr, false);
    EXPECT_EQ(status.value("model", "").rfind(GetParam().shown, 0), 0u) << status.dump();
    EXPECT_EQ(LinesAfter(ours, "compute020: "), qemuText);

    // fs-uae's A1200 runs the same executable from a floppy.
    std::string error;
    const std::vector<uint8_t> disk = vsl::testing::MakeProgramDisk(kPrograms, "compute020", error);
    ASSERT_FALSE(disk.empty()) << error;
    const fs::path peerFolder = m_dir / "peer";
    fs::create_directories(peerFolder);
    ASSERT_TRUE(vsl::testing::WriteImage((peerFolder / "compute020.adf").string(), disk));
    FsUaePeer peer(peerFolder, {"--amiga_model=A1200", "--chip_memory=2048", "--slow_memory=0",
                                "--fast_memory=" + std::to_string(GetParam().fastKilobytes),
                                "--floppy_drive_0=" + (peerFolder / "compute020.adf").string()});
    const std::string theirs = peer.Run(MachineLinesEnded, error);
    ASSERT_TRUE(MachineLinesEnded(theirs)) << error << "\nserial: " << theirs;
    EXPECT_EQ(LinesAfter(ours, "machine020: "), LinesAfter(theirs, "machine020: "));
    EXPECT_EQ(Without(LinesAfter(ours, "compute020: "), "mulccr="),
              Without(LinesAfter(theirs, "compute020: "), "mulccr="));
    // AROS found a 68020 (AttnFlags' 68010 and 68020 bits), Alice and Lisa.
    const std::string machine = LinesAfter(ours, "machine020: ");
    EXPECT_NE(machine.find("agnus 23\nlisaid 00F8\n"), std::string::npos) << machine;
    std::printf("%s, ours and fs-uae's:\n%s", GetParam().model, machine.c_str());
    const size_t attn = machine.find("attnflags ");
    ASSERT_NE(attn, std::string::npos) << machine;
    EXPECT_EQ(std::stoul(machine.substr(attn + 10, 4), nullptr, 16) & 3u, 3u) << machine;
#endif
}

INSTANTIATE_TEST_SUITE_P(Models, CompiledRun020Test,
                         ::testing::Values(A1200Case{"A1200", "A1200 - ", 8192},
                                           A1200Case{"A1200OG", "A1200 OG - ", 0}),
                         [](const ::testing::TestParamInfo<A1200Case>& model) {
                             return std::string(model.param.model);
                         });

}  // namespace
