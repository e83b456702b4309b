#include "amigacore/debug/CpuExtStateBlock.h"

#include "amigacore/CoreAbi.h"
#include "amigacore/cpu/M68000.h"

#include <cstdio>
#include <cstring>

namespace vsl::builtin {

int CpuExtStateBlock::Write(const M68000& cpu, uint8_t* out)
{
    const M68000Registers regs = cpu.Registers();
    const M68000Model model = cpu.Model();
    const bool cpu020 = model != M68000Model::MC68000;
    const bool has040 = model == M68000Model::MC68040;
    const bool fpu = cpu.FloatingPoint().Model() != FpuModel::None;
    std::memset(out, 0, kCpuExtStateBytes);
    auto put = [out](int offset, uint32_t value) { std::memcpy(out + offset, &value, 4); };
    put(0, kCpuExtStateBytes);
    // The 68EC020 is reported as a 68020.
    put(4, model == M68000Model::MC68040 ? 68040 : model == M68000Model::MC68030 ? 68030 : cpu020 ? 68020 : 68000);
    put(20, (regs.sr & 0x2000) ? 1 : 0);
    put(28, (regs.sr >> 8) & 7);
    put(32, cpu.Stopped() ? 1 : 0);
    put(36, regs.usp);
    put(40, regs.ssp);
    if (!cpu020) return kCpuExtStateBytes;
    put(24, (regs.sr & 0x1000) ? 1 : 0);
    put(44, regs.msp);
    uint32_t valid = 0;
    auto control = [&](int slot, uint32_t value) {
        valid |= 1u << slot;
        put(52 + 4 * slot, value);
    };
    control(0, regs.sfc);
    control(1, regs.dfc);
    control(2, regs.cacr);
    control(10, regs.vbr);
    if (!has040) control(11, regs.caar);
    control(12, regs.msp);
    const M68000MmuRegisters& mmu = cpu.MmuRegisters();
    if (has040) {
        control(3, mmu.tc);
        for (int i = 0; i < 4; ++i) control(4 + i, mmu.tt[size_t(i)]);
        control(14, mmu.mmusr);
        control(15, mmu.urp040);
        control(16, mmu.srp040);
    }
    put(48, valid);
    if (!fpu) return kCpuExtStateBytes;
    put(8, has040 ? 68040 : 68882);
    put(12, has040 ? 68040 : 68030);
    put(124, 1);
    const FpuRegisters f = cpu.FloatingPoint().Registers();
    for (int i = 0; i < 8; ++i) {
        const FpuExtended& x = f.fp[size_t(i)];
        put(128 + 12 * i, uint32_t(x.signExponent) << 16);
        put(132 + 12 * i, uint32_t(x.mantissa >> 32));
        put(136 + 12 * i, uint32_t(x.mantissa));
        const std::string text = Fpu::Text(x);
        std::snprintf(reinterpret_cast<char*>(out + 272 + 40 * i), 40, "%s", text.c_str());
    }
    put(224, f.fpcr);
    put(228, f.fpsr);
    put(232, f.fpiar);
    if (!has040) {
        put(236, 1);
        put(240, uint32_t(mmu.crp >> 32));
        put(244, uint32_t(mmu.crp));
        put(248, uint32_t(mmu.srp >> 32));
        put(252, uint32_t(mmu.srp));
        put(256, mmu.tc);
        put(260, mmu.tt[0]);
        put(264, mmu.tt[1]);
        put(268, mmu.mmusr);
    }
    return kCpuExtStateBytes;
}

}  // namespace vsl::builtin
