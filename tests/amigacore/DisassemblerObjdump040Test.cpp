// Checks the disassembler, told the CPU is a 68040 (and a 68030), against binutils: a table of FPU
// instructions and the 68040's MOVE16 is assembled by m68k-linux-gnu-as -m68040, and every instruction
// must read as objdump -m68040 reads it (through the notation mapping of the 68000 comparison) and be
// as long. Told the CPU is a 68020, the same words stay data.

#include "amigacore/disasm/M68kDisassembler.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/FpuLines.h"
#include "tests/amigacore/ObjdumpStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using vsl::builtin::M68kDisassembler;

using vsl::test::fpulines::k68030Lines;
using vsl::test::fpulines::k68040Lines;
using vsl::test::fpulines::k68882Lines;

class DisassemblerObjdump040 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vsl::testing::CommandFailure("command -v m68k-linux-gnu-as && command -v m68k-linux-gnu-objdump").empty())
            GTEST_SKIP() << "binutils for m68k are not installed (scripts/setup.sh installs them)";
        folder = std::filesystem::temp_directory_path() / ("vsl_disasm040_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(DisassemblerObjdump040, EveryTableInstructionReadsAsObjdumpReadsIt)
{
    ASSERT_EQ(std::string(k68040Lines[k68882Lines]), "fsadd.x fp1,fp0");
    const std::string report = vsl::test::objdump::CompareTable(
        folder, k68040Lines, "68040", M68kDisassembler::Cpu::MC68040,
        [](const auto& read, uint32_t address, const std::string& ours, size_t index, const char* line) {
            // The 68030 reads the 68882's instructions alike and leaves MOVE16 as data; the 68020 (no
            // FPU) leaves every line F word as data.
            const auto as030 = M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68030);
            if (index < k68882Lines) {
                EXPECT_EQ(as030.text, ours) << line;
            } else if (std::string(line).rfind("move16", 0) == 0) {
                EXPECT_EQ(as030.text.rfind("DC.W", 0), 0u) << line;
            }
            if ((read(address) & 0xF000) == 0xF000) {
                EXPECT_EQ(M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68020)
                              .text.rfind("DC.W", 0),
                          0u)
                    << line;
            }
        });
    EXPECT_TRUE(report.empty()) << report;
}

TEST_F(DisassemblerObjdump040, The68030sMmuInstructionsReadAsObjdumpReadsThem)
{
    const std::string report = vsl::test::objdump::CompareTable(
        folder, k68030Lines, "68030", M68kDisassembler::Cpu::MC68030,
        [](const auto& read, uint32_t address, const std::string&, size_t, const char* line) {
            // The 68040 has no PMOVE, PFLUSH with a function code, PLOAD or PTEST of the 68030's.
            if ((read(address) & 0xF000) == 0xF000) {
                EXPECT_EQ(M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68040)
                              .text.rfind("DC.W", 0),
                          0u)
                    << line;
            }
        });
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
