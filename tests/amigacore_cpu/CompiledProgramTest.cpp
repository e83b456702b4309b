// Compiler-generated 68000 code (gcc -m68000 -O2) must compute what the same C source computes on the host,
// on the 68000 and on the 68020.

#include "amigacore/cpu/M68000.h"

#include "tests/amigacore_cpu/program/Workload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(M68000CompiledProgram, WorkloadMatchesTheHostBuild)
{
#ifndef VSL_M68K_WORKLOAD
    GTEST_SKIP() << "m68k-linux-gnu-gcc is not installed";
#else
    std::ifstream in(VSL_M68K_WORKLOAD, std::ios::binary);
    ASSERT_TRUE(in) << VSL_M68K_WORKLOAD;
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr uint32_t kLoad = 0x1000, kResults = 0x8000, kRamSize = 0x80000;
    ASSERT_FALSE(image.empty());
    ASSERT_LT(image.size(), kResults - kLoad);

    uint32_t expected[WORKLOAD_RESULTS];
    Workload(0xC0FFEEu, expected);
    // The 68020 runs the 68000's code as it is.
    for (const auto model : {vsl::builtin::M68000Model::MC68000, vsl::builtin::M68000Model::MC68EC020}) {
        SCOPED_TRACE(model == vsl::builtin::M68000Model::MC68000 ? "68000" : "68EC020");
        std::vector<uint8_t> ram(kRamSize, 0);
        std::copy(image.begin(), image.end(), ram.begin() + kLoad);
        vsl::builtin::M68000 cpu;
        cpu.SetModel(model);
        cpu.MapMemory(0, kRamSize, ram.data(), true);
        vsl::builtin::M68000Registers regs;
        regs.pc = kLoad;
        regs.sr = 0x2700;
        regs.ssp = regs.a[7] = kRamSize;
        cpu.SetRegisters(regs);
        for (int slice = 0; slice < 2000 && !cpu.Stopped() && !cpu.Halted(); ++slice) cpu.Execute(100000);
        ASSERT_TRUE(cpu.Stopped()) << "the program did not reach its STOP; pc=" << std::hex << cpu.Pc();
        for (uint32_t i = 0; i < WORKLOAD_RESULTS; ++i) {
            const uint8_t* p = &ram[kResults + 4 * i];
            const uint32_t got = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            EXPECT_EQ(got, expected[i]) << "result " << i;
        }
    }
#endif
}

}  // namespace
