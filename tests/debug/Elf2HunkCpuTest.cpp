// elf2hunk and the CPU a program is linked for: a -m68000 program that still holds a 68020
// instruction (a routine of our own assembled for the 68020, or Debian's libgcc division, which is
// 68020 code) is refused with a sentence naming the function and the instruction, and no hunk file
// is written; linked with the run-time's runtime.c instead, or built for the 68020, the same program
// is wrapped. The truths are m68k-linux-gnu-readelf (the header's flags say which CPU the link is
// for) and objdump (read for the 68020, the instruction lies in that function; read for the 68000,
// objdump has no instruction there either).

#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::CommandFailure;
using vsl::testing::CommandOutput;

class Elf2HunkCpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CommandOutput("command -v m68k-linux-gnu-gcc").empty()) GTEST_SKIP() << "no m68k cross compiler";
        char folder[] = "/tmp/vsl_elf2hunk_cpu_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_dir = folder;
        // A C program that divides long longs and calls Widen, written in 68020 assembly (EXTB.L).
        std::ofstream(m_dir / "prog.c") << "extern int Widen(int);\n"
                                           "volatile unsigned long long a = 1000000000000ULL, b = 7;\n"
                                           "volatile int out;\n"
                                           "int main(void) { out = Widen((int)(a / b)); return 0; }\n";
        std::ofstream(m_dir / "widen.s") << "        .text\n        .globl Widen\n        .type Widen,@function\n"
                                            "Widen:  move.l 4(%sp),%d0\n        extb.l %d0\n        rts\n"
                                            "        .size Widen,.-Widen\n";
        // A 68020 routine under a global label without .type, after Widen; and 68020 code that only a
        // branch from inside Widen reaches, past the end .size gives Widen.
        std::ofstream(m_dir / "untyped.s") << "        .text\n        .globl Widen\n        .type Widen,@function\n"
                                              "Widen:  move.l 4(%sp),%d0\n        ext.w %d0\n        ext.l %d0\n"
                                              "        rts\n        .size Widen,.-Widen\n"
                                              "        .globl Mul020\nMul020: mulu.l %d1,%d0\n        rts\n";
        std::ofstream(m_dir / "after.s") << "        .text\n        .globl Widen\n        .type Widen,@function\n"
                                            "Widen:  move.l 4(%sp),%d0\n        bra.s 1f\n        nop\n"
                                            "        .size Widen,.-Widen\n1:      extb.l %d0\n        rts\n";
        std::ofstream(m_dir / "plain.s") << "        .text\n        .globl Widen\n        .type Widen,@function\n"
                                            "Widen:  move.l 4(%sp),%d0\n        ext.w %d0\n        ext.l %d0\n"
                                            "        rts\n        .size Widen,.-Widen\n";
    }
    void TearDown() override
    {
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    // Links start.s, the program, `routine` and the extra sources for `cpu`; "" once linked.
    std::string Link(const std::string& cpu, const std::string& routine, const std::string& extra,
                     const std::string& elf)
    {
        const std::string programs = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs/";
        const std::string object = (m_dir / (routine + ".o")).string();
        const std::string assembled =
            CommandFailure("m68k-linux-gnu-as -m68020 -o " + object + " " + (m_dir / (routine + ".s")).string());
        if (!assembled.empty()) return assembled;
        return CommandFailure("m68k-linux-gnu-gcc -m" + cpu +
                              " -Os -g -fno-reorder-functions -nostdlib -ffreestanding -fno-pic -Wl,-q "
                              "-Wl,--build-id=none -o " +
                              (m_dir / elf).string() + " " + programs + "start.s " + (m_dir / "prog.c").string() + " " +
                              object + " " + extra + " -lgcc");
    }

    // What elf2hunk printed, and whether it wrote the hunk file; `options` before the files.
    std::string Wrap(const std::string& elf, bool& written, const std::string& options = "")
    {
        const fs::path out = m_dir / (elf + ".hunk");
        fs::remove(out);
        const std::string said = CommandFailure(std::string(VSL_ELF2HUNK) + " " + options + " " +
                                                (m_dir / elf).string() + " " + out.string());
        written = fs::exists(out);
        return said;
    }

    // objdump's disassembly of one function, read for the 68000 or the 68020.
    std::string Dump(const std::string& elf, const std::string& function, const std::string& cpu)
    {
        return CommandOutput("m68k-linux-gnu-objdump -d -m m68k:" + cpu + " --disassemble=" + function + " " +
                             (m_dir / elf).string());
    }

    std::string Flags(const std::string& elf)
    {
        return CommandOutput("m68k-linux-gnu-readelf -h " + (m_dir / elf).string() + " | grep Flags");
    }

    fs::path m_dir;
};

TEST_F(Elf2HunkCpuTest, AProgramForThe68000ThatHoldsA68020InstructionIsRefusedWithItsFunction)
{
    const std::string runtime = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs/runtime.c";
    // Our own 68020 routine: refused by name, though the division comes from the run-time.
    ASSERT_EQ(Link("68000", "widen", runtime, "own.elf"), "");
    ASSERT_NE(Flags("own.elf").find("m68000"), std::string::npos) << Flags("own.elf");
    ASSERT_NE(Dump("own.elf", "Widen", "68020").find("\textbl"), std::string::npos)
        << Dump("own.elf", "Widen", "68020");
    ASSERT_NE(Dump("own.elf", "Widen", "68000").find(".short 0x49c0"), std::string::npos)
        << Dump("own.elf", "Widen", "68000");
    bool written = true;
    std::string said = Wrap("own.elf", written);
    EXPECT_FALSE(written);
    EXPECT_NE(said.find("the function Widen holds EXTB.L D0"), std::string::npos) << said;
    EXPECT_NE(said.find("an instruction the 68000 does not have"), std::string::npos) << said;

    // Debian's libgcc's 64-bit division, which uses the 68020's long division.
    ASSERT_EQ(Link("68000", "plain", "", "libgcc.elf"), "");
    ASSERT_NE(Flags("libgcc.elf").find("m68000"), std::string::npos) << Flags("libgcc.elf");
    said = Wrap("libgcc.elf", written);
    EXPECT_FALSE(written);
    std::smatch refused;
    ASSERT_TRUE(std::regex_search(said, refused, std::regex("the function (__\\w+) holds (\\S+)"))) << said;
    // objdump finds that instruction in that function.
    const std::string libgccDump = Dump("libgcc.elf", refused[1].str(), "68020");
    std::string mnemonic = refused[2].str();
    mnemonic.erase(std::remove(mnemonic.begin(), mnemonic.end(), '.'), mnemonic.end());
    std::transform(mnemonic.begin(), mnemonic.end(), mnemonic.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(libgccDump.find("\t" + mnemonic), std::string::npos) << said << "\n" << libgccDump;

    // A routine under a label of its own is named by that label, at the offset m68k-linux-gnu-nm gives
    // it; code past a function's .size is named as coming after that function.
    ASSERT_EQ(Link("68000", "untyped", runtime, "untyped.elf"), "");
    said = Wrap("untyped.elf", written);
    EXPECT_FALSE(written);
    std::smatch labelled;
    ASSERT_TRUE(std::regex_search(said, labelled,
                                  std::regex(R"(the label Mul020 holds MULU\.L D1,D0 \(at \.text\+\$([0-9A-F]{8})\))")))
        << said;
    const std::string nm = CommandOutput("m68k-linux-gnu-nm " + (m_dir / "untyped.elf").string());
    std::smatch mul, text;
    ASSERT_TRUE(std::regex_search(nm, mul, std::regex(R"(([0-9a-f]{8}) T Mul020)"))) << nm;
    const std::string sections = CommandOutput("m68k-linux-gnu-readelf -SW " + (m_dir / "untyped.elf").string());
    ASSERT_TRUE(std::regex_search(sections, text, std::regex(R"(\.text\s+PROGBITS\s+([0-9a-f]{8}))"))) << sections;
    EXPECT_EQ(std::stoul(labelled[1], nullptr, 16), std::stoul(mul[1], nullptr, 16) - std::stoul(text[1], nullptr, 16));
    ASSERT_EQ(Link("68000", "after", runtime, "after.elf"), "");
    said = Wrap("after.elf", written);
    EXPECT_FALSE(written);
    EXPECT_NE(said.find("the code after the function Widen holds EXTB.L D0"), std::string::npos) << said;

    // The same program with the run-time's division and a 68000 routine is wrapped; so is the
    // 68020 routine in a program linked for the 68020.
    ASSERT_EQ(Link("68000", "plain", runtime, "fixed.elf"), "");
    said = Wrap("fixed.elf", written);
    EXPECT_TRUE(written) << said;
    EXPECT_EQ(said, "");
    ASSERT_EQ(Link("68020", "widen", "", "for020.elf"), "");
    EXPECT_EQ(Flags("for020.elf").find("m68000"), std::string::npos) << Flags("for020.elf");
    said = Wrap("for020.elf", written);
    EXPECT_TRUE(written) << said;
}

// A C program with double arithmetic built -m68040 computes with the 68040's own double-rounding
// forms (FDADD, FDMUL), built -m68030 with the 68881's (FADD, FMUL): neither ELF's flags name a
// processor, so without -c both are wrapped as before; told the machine has a 68000 or a 68020 (no
// FPU), elf2hunk refuses both, naming the function and the instruction where objdump -m68040 finds it
// (m68k-linux-gnu-nm and readelf place it); told a 68030, it refuses the 68040's program only; told a
// 68040, it wraps both.
TEST_F(Elf2HunkCpuTest, AnFpuProgramIsRefusedForAMachineWithoutItsFpuNamingTheInstruction)
{
    std::ofstream(m_dir / "sum.c") << "volatile double out;\n"
                                      "double Sum(int n)\n{\n    double s = 0;\n"
                                      "    for (int i = 1; i <= n; ++i) s += 1.0 / ((double)i * i);\n"
                                      "    return s;\n}\n"
                                      "int main(void) { out = Sum(1000); return 0; }\n";
    const std::string programs = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs/";
    for (const std::string cpu : {"68040", "68030"}) {
        const std::string elf = "sum" + cpu + ".elf";
        ASSERT_EQ(CommandFailure("m68k-linux-gnu-gcc -m" + cpu +
                                 " -O2 -g -nostdlib -ffreestanding -fno-pic -Wl,-q -Wl,--build-id=none -o " +
                                 (m_dir / elf).string() + " " + programs + "start.s " + (m_dir / "sum.c").string() +
                                 " -lgcc"),
                  "");
        EXPECT_EQ(Flags(elf).find("m68000"), std::string::npos) << Flags(elf);
        bool written = false;
        std::string said = Wrap(elf, written);
        EXPECT_TRUE(written) << said;
        const std::string kind =
            cpu == "68040" ? "an instruction only the 68040 has" : "an FPU instruction (a 68030 or 68040 with its FPU";
        for (const std::string machine : {"68000", "68020"}) {
            said = Wrap(elf, written, "-c " + machine);
            EXPECT_FALSE(written) << cpu << " on " << machine;
            EXPECT_NE(said.find(kind), std::string::npos) << said;
            EXPECT_NE(said.find("which the " + machine + " does not have"), std::string::npos) << said;
            EXPECT_NE(said.find("build it for the " + machine + " with no floating-point arithmetic (it has no FPU)"),
                      std::string::npos)
                << said;
            std::smatch refused;
            ASSERT_TRUE(std::regex_search(
                said, refused,
                std::regex(R"(the function (\w+) holds ([A-Z0-9.]+) [^\n]*\(at \.text\+\$([0-9A-F]{8})\))")))
                << said;
            // objdump finds that instruction at that place, in that function.
            const std::string sections = CommandOutput("m68k-linux-gnu-readelf -SW " + (m_dir / elf).string());
            std::smatch text;
            ASSERT_TRUE(std::regex_search(sections, text, std::regex(R"(\.text\s+PROGBITS\s+([0-9a-f]{8}))")))
                << sections;
            const unsigned long address = std::stoul(text[1], nullptr, 16) + std::stoul(refused[3], nullptr, 16);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%lx", address);
            const std::string dump = Dump(elf, refused[1].str(), "68040");
            std::smatch line;
            ASSERT_TRUE(
                std::regex_search(dump, line, std::regex(std::string(R"(\n\s*)") + hex + R"(:\t[0-9a-f ]+\t(\S+))")))
                << hex << " in\n"
                << dump;
            std::string mnemonic = refused[2].str();
            mnemonic.erase(std::remove(mnemonic.begin(), mnemonic.end(), '.'), mnemonic.end());
            std::transform(mnemonic.begin(), mnemonic.end(), mnemonic.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(line[1].str(), mnemonic) << said << "\n" << dump;
            EXPECT_EQ(mnemonic[0], 'f') << said;
            if (cpu == "68040") {
                EXPECT_EQ(mnemonic.substr(0, 2), "fd") << said;
            }
            const std::string nm = CommandOutput("m68k-linux-gnu-nm " + (m_dir / elf).string());
            EXPECT_NE(nm.find(" T " + refused[1].str() + "\n"), std::string::npos) << nm;
        }
        said = Wrap(elf, written, "-c 68030");
        EXPECT_EQ(written, cpu == "68030") << said;
        if (cpu == "68040") {
            EXPECT_NE(said.find("which the 68030 does not have"), std::string::npos) << said;
            EXPECT_NE(said.find("build it for the 68030 (-m68030) or run it on a 68040"), std::string::npos) << said;
        }
        said = Wrap(elf, written, "-c 68040");
        EXPECT_TRUE(written) << said;
        EXPECT_EQ(said, "");
    }
    // A processor elf2hunk does not know is refused, and nothing is written.
    bool written = true;
    const std::string said = Wrap("sum68040.elf", written, "-c 68010");
    EXPECT_FALSE(written);
    EXPECT_NE(said.find("-c takes 68000, 68020, 68030 or 68040"), std::string::npos) << said;
}

// The README's recipe for the 68040 and the 68030, as it gives it: fpusum.c built freestanding and
// wrapped with elf2hunk -c for its processor, and built for Linux and run under qemu-m68k -cpu m68040 /
// -cpu m68030, which prints the sums the README quotes: different on the two processors.
TEST_F(Elf2HunkCpuTest, TheReadmesFpuRecipeWrapsForItsProcessorAndQemuPrintsTheSumsItQuotes)
{
    if (CommandOutput("command -v qemu-m68k").empty()) GTEST_SKIP() << "no qemu-m68k";
    std::ifstream in(std::string(VSL_SOURCE_DIR) + "/README.md");
    const std::string readme{std::istreambuf_iterator<char>(in), {}};
    std::smatch quoted040, quoted030;
    ASSERT_TRUE(std::regex_search(readme, quoted040, std::regex(R"(prints `fpusum: sum ([0-9a-f]{16})`)"))) << "README";
    ASSERT_TRUE(std::regex_search(readme, quoted030, std::regex(R"(`-cpu m68030`, the sum is `([0-9a-f]{16})`)")))
        << "README";
    EXPECT_NE(quoted040[1].str(), quoted030[1].str());
    const std::string src = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/disk_programs";
    for (const auto& [cpu, sum] :
         {std::pair{std::string("68040"), quoted040[1].str()}, std::pair{std::string("68030"), quoted030[1].str()}}) {
        const std::string elf = "fpusum" + cpu + ".elf";
        ASSERT_EQ(CommandFailure("m68k-linux-gnu-gcc -m" + cpu +
                                 " -O2 -g -fno-reorder-functions -nostdlib -ffreestanding -fno-pic -Wl,-q "
                                 "-Wl,--build-id=none -o " +
                                 (m_dir / elf).string() + " " + src + "/start.s " + src + "/fpusum.c -lgcc"),
                  "");
        bool written = false;
        const std::string said = Wrap(elf, written, "-c " + cpu);
        EXPECT_TRUE(written) << said;
        EXPECT_EQ(said, "");
        const std::string hosted = (m_dir / ("fpusum" + cpu + "-linux")).string();
        ASSERT_EQ(CommandFailure("m68k-linux-gnu-gcc -m" + cpu + " -O2 -static -o " + hosted + " " + src + "/fpusum.c"),
                  "");
        const std::string printed = CommandOutput("qemu-m68k -cpu m" + cpu + " " + hosted);
        EXPECT_NE(printed.find("fpusum: sum " + sum + "\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("fpusum: done\n"), std::string::npos) << printed;
    }
}

}  // namespace
