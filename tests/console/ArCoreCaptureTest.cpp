// The core debugger's text split into lines, and the library-call suffix of disassembled lines: its
// table file is read from the working folder once per interpreter, and the registers and memory it
// names the library by come from the host record and the memory access.

#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::ArCpuState;
using vsl::core::ArHost;
using vsl::core::ArMemoryAccess;
using Lines = std::vector<std::string>;

TEST(ArCoreCapture, TheCoresOutputSplitsAtEveryNewline)
{
    struct Case {
        bool answers;
        std::string output;
        Lines lines;
    };
    const Case cases[] = {
        {true, "A\r\nB\n", {"A", "B", ""}}, {true, "", {""}},     {true, "one", {"one"}},
        {true, "\n\n", {"", "", ""}},       {true, "x\r", {"x"}}, {false, "ignored\n", {}},
    };
    for (const Case& test : cases) {
        ArMemoryAccess memory;
        ArHost host;
        std::vector<std::string> asked;
        host.RunCoreDebugCommand = [&](const std::string& command, std::string& output) {
            asked.push_back(command);
            output = test.output;
            return test.answers;
        };
        vsl::core::ArCommandInterpreter interpreter(&memory, std::move(host));
        EXPECT_EQ(interpreter.CaptureUaeLines("c"), test.lines) << test.output;
        EXPECT_EQ(asked, Lines{"c"});
    }
    ArMemoryAccess memory;
    vsl::core::ArCommandInterpreter bare(&memory, ArHost());
    EXPECT_TRUE(bare.CaptureUaeLines("c").empty());
}

class ArLibraryCallSuffix : public vsl::test::ScratchFolderTest {
protected:
    ArLibraryCallSuffix() : ScratchFolderTest("vsl_lvo_suffix", {"assets"}) {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        m_previous = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
        ScratchFolderTest::TearDown();
    }
    fs::path m_previous;
};

TEST_F(ArLibraryCallSuffix, TablesAreReadOncePerInterpreterAndTheLibraryIsNamedFromA6)
{
    // dos.library's node at $1000: its name pointer at +10 names the text at $1100.
    std::vector<uint8_t> ram(0x2000, 0);
    ram[0x100A] = 0x00;
    ram[0x100B] = 0x00;
    ram[0x100C] = 0x11;
    ram[0x100D] = 0x00;
    const std::string name = "dos.library";
    std::copy(name.begin(), name.end(), ram.begin() + 0x1100);
    ArMemoryAccess memory;
    memory.SetBufferRegions({{ram.data(), 0, uint32_t(ram.size()), "chip", true}});
    int cpuReads = 0;
    const auto makeHost = [&] {
        ArHost host;
        host.GetCpuState = [&](ArCpuState& cpu) {
            ++cpuReads;
            cpu.a[6] = 0x1000;
            return true;
        };
        return host;
    };

    vsl::core::ArCommandInterpreter before(&memory, makeHost());
    EXPECT_EQ(before.LibraryCallSuffix("JSR -$1E(A6)"), "");
    std::ofstream(m_dir / "assets" / "amiga_lvos.json")
        << R"({"exec.library":{"-198":"AllocMem"},"dos.library":{"-30":"Open"}})";
    EXPECT_EQ(before.LibraryCallSuffix("JSR -$1E(A6)"), "") << "the tables are read once per interpreter";
    EXPECT_EQ(cpuReads, 0);

    vsl::core::ArCommandInterpreter after(&memory, makeHost());
    EXPECT_EQ(after.LibraryCallSuffix("JSR -$1E(A6)"), "  ; dos/Open()");
    EXPECT_GE(cpuReads, 1);
    EXPECT_EQ(after.LibraryCallSuffix("NOP"), "");
    EXPECT_EQ(after.LibraryCallSuffix("JSR -$C6(A6)"), "") << "dos.library has no function at -198";

    // Without registers the base is not known, and no library is named: taking it to be exec.library
    // would name a call the program may not make.
    ArHost blind;
    vsl::core::ArCommandInterpreter noCpu(&memory, std::move(blind));
    EXPECT_EQ(noCpu.LibraryCallSuffix("JSR -$C6(A6)"), "");
    // Away from the PC the register's value is some other call's base; a load above the row says which.
    EXPECT_EQ(after.LibraryCallSuffix("JSR -$1E(A6)", false), "");
    ram[0x1800 + 3] = 0x00;
    ram[0x1800 + 2] = 0x10;
    EXPECT_EQ(after.LibraryCallSuffix("JSR -$1E(A6)", false, {"MOVEA.L $00001800,A6"}), "  ; dos/Open()");
    EXPECT_EQ(after.LibraryCallSuffix("JSR -$1E(A6)", false, {"MOVEA.L $00001800,A6", "MOVEA.L D0,A6"}), "");
}

}  // namespace
