// Save states of a machine whose CPU is a 68EC020 hold its registers beyond the 68000's (MSP, VBR,
// CACR, CAAR, SFC, DFC, and SR's M bit), and a state of one processor is refused by a machine with
// the other, leaving it as it was; a 68000 machine's states have no part for them.

#include "amigacore/CoreAbi.h"
#include "amigacore/Machine.h"
#include "amigacore/debug/CpuExtStateBlock.h"
#include "amigacore/state/MachineState.h"

#include "emulator/CpuRegisterCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vsl::builtin;

struct ModelMachine {
    explicit ModelMachine(M68000Model model) : shadow(std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount))
    {
        machine = std::make_unique<Machine>(MachineConfig{}, shadow.get());
        machine->Cpu().SetModel(model);
        machine->RunFrame();
    }
    std::unique_ptr<CustomStorageEntry[]> shadow;
    std::unique_ptr<Machine> machine;
};

bool HasPart(const std::vector<uint8_t>& state, const char* tag)
{
    return std::search(state.begin(), state.end(), tag, tag + 4) != state.end();
}

TEST(CpuModelState, AStateOfA68020MachineRestoresItsOwnRegisters)
{
    ModelMachine x(M68000Model::MC68EC020);
    M68000& cpu = x.machine->Cpu();
    M68000Registers r = cpu.Registers();
    r.sr = 0x3704;  // supervisor on the master stack
    r.ssp = 0x7F00;
    r.msp = 0x6F00;
    r.usp = 0x5F00;
    r.vbr = 0x00C01000;
    r.cacr = 1;
    r.caar = 0x40;
    r.sfc = 5;
    r.dfc = 6;
    cpu.SetRegisters(r);
    const M68000Registers saved = cpu.Registers();
    std::vector<uint8_t> state;
    MachineState::Save(*x.machine, "test core", state);
    EXPECT_TRUE(HasPart(state, "V020"));

    M68000Registers other = saved;
    other.sr = 0x2000;
    other.msp = other.vbr = other.caar = other.cacr = 0;
    other.sfc = other.dfc = 0;
    other.ssp = 0x100;
    cpu.SetRegisters(other);
    std::string error;
    ASSERT_TRUE(MachineState::Load(*x.machine, "test core", state.data(), state.size(), error)) << error;
    const M68000Registers back = cpu.Registers();
    EXPECT_EQ(back.sr, 0x3704);
    EXPECT_EQ(back.a[7], 0x6F00u) << "a7 is the master stack pointer again";
    EXPECT_EQ(back.ssp, 0x7F00u);
    EXPECT_EQ(back.msp, 0x6F00u);
    EXPECT_EQ(back.usp, 0x5F00u);
    EXPECT_EQ(back.vbr, 0x00C01000u);
    EXPECT_EQ(back.cacr, 1u);
    EXPECT_EQ(back.caar, 0x40u);
    EXPECT_EQ(back.sfc, 5);
    EXPECT_EQ(back.dfc, 6);
}

TEST(CpuModelState, AStateOfTheOtherProcessorIsRefusedAndChangesNothing)
{
    ModelMachine x(M68000Model::MC68EC020);
    ModelMachine y(M68000Model::MC68000);
    std::vector<uint8_t> of020, of000;
    MachineState::Save(*x.machine, "test core", of020);
    MachineState::Save(*y.machine, "test core", of000);
    EXPECT_FALSE(HasPart(of000, "V020")) << "a 68000 machine's states stay as they were";

    for (auto [target, state] : {std::pair{&x, &of000}, std::pair{&y, &of020}}) {
        M68000Registers r = target->machine->Cpu().Registers();
        r.d[3] = 0xFEEDF00D;
        target->machine->Cpu().SetRegisters(r);
        std::string error;
        EXPECT_FALSE(MachineState::Load(*target->machine, "test core", state->data(), state->size(), error));
        EXPECT_NE(error.find("68020"), std::string::npos) << error;
        EXPECT_EQ(target->machine->Cpu().Registers().d[3], 0xFEEDF00Du);
    }
}

// A 68030's or 68040's state holds its FPU's and MMU's registers in a part of their own (with an
// exception waiting for the next floating-point instruction, its command word and operand in a part
// beside), and comes back with them; a machine with another processor (or none of the two) refuses
// it, unchanged.
TEST(CpuModelState, AStateOfA68030Or68040MachineRestoresItsFpuAndMmu)
{
    for (const M68000Model model : {M68000Model::MC68030, M68000Model::MC68040}) {
        ModelMachine x(model);
        M68000& cpu = x.machine->Cpu();
        FpuRegisters fpu = cpu.FloatingPoint().Registers();
        fpu.fp[0] = FpuExtended{0x4000, 0xC90FDAA22168C235ULL};
        fpu.fp[7] = FpuExtended{0x8001, 0x8000000000000001ULL};
        fpu.fpcr = 0x0410;
        fpu.fpsr = 0x08000208;
        fpu.fpiar = 0x00F81234;
        fpu.null = false;
        cpu.FloatingPoint().SetRegisters(fpu);
        M68000MmuRegisters mmu;
        mmu.tc = 0x80C08640;
        mmu.crp = 0x7FFF000300001000ULL;
        mmu.srp040 = 0x2000;
        mmu.tt = {1, 2, 3, 4};
        mmu.mmusr = 0x0400;
        cpu.SetMmuRegisters(mmu);
        std::vector<uint8_t> state;
        MachineState::Save(*x.machine, "test core", state);
        EXPECT_TRUE(HasPart(state, "V020"));
        EXPECT_TRUE(HasPart(state, "V030"));

        cpu.FloatingPoint().Reset();
        cpu.SetMmuRegisters({});
        std::string error;
        ASSERT_TRUE(MachineState::Load(*x.machine, "test core", state.data(), state.size(), error)) << error;
        const FpuRegisters back = cpu.FloatingPoint().Registers();
        EXPECT_EQ(back.fp, fpu.fp);
        EXPECT_EQ(back.fpcr, fpu.fpcr);
        EXPECT_EQ(back.fpsr, fpu.fpsr);
        EXPECT_EQ(back.fpiar, fpu.fpiar);
        EXPECT_FALSE(back.null);
        EXPECT_FALSE(back.pending);
        EXPECT_EQ(cpu.MmuRegisters(), mmu);
        // An exception waiting for the next floating-point instruction comes back waiting, with the
        // command word and operand FSAVE's frame tells of it.
        fpu.pending = true;
        fpu.exceptionalCommand = 0x0504;
        fpu.exceptionalOperand = FpuExtended{0xC002, 0x9000000000000001ULL};
        cpu.FloatingPoint().SetRegisters(fpu);
        MachineState::Save(*x.machine, "test core", state);
        EXPECT_TRUE(HasPart(state, "VFPX"));
        cpu.FloatingPoint().Reset();
        ASSERT_TRUE(MachineState::Load(*x.machine, "test core", state.data(), state.size(), error)) << error;
        EXPECT_TRUE(cpu.FloatingPoint().Registers().pending);
        EXPECT_FALSE(cpu.FloatingPoint().Registers().null);
        EXPECT_EQ(cpu.FloatingPoint().Registers().exceptionalCommand, 0x0504);
        EXPECT_EQ(cpu.FloatingPoint().Registers().exceptionalOperand, fpu.exceptionalOperand);

        for (const M68000Model other :
             {M68000Model::MC68EC020, model == M68000Model::MC68030 ? M68000Model::MC68040 : M68000Model::MC68030}) {
            ModelMachine y(other);
            M68000Registers r = y.machine->Cpu().Registers();
            r.d[3] = 0xFEEDF00D;
            y.machine->Cpu().SetRegisters(r);
            EXPECT_FALSE(MachineState::Load(*y.machine, "test core", state.data(), state.size(), error));
            EXPECT_NE(error.find(model == M68000Model::MC68030 ? "with a 68030" : "with a 68040"), std::string::npos)
                << error;
            EXPECT_EQ(y.machine->Cpu().Registers().d[3], 0xFEEDF00Du);
        }
    }
}

// The extended state block the frontend reads, as its own parser reads it: a 68030's and a 68040's
// FPU registers (with their decimal text), FPCR, FPSR and FPIAR, the 68030's MMU registers and the
// 68040's MOVEC ones; a 68EC020's block has no FPU.
TEST(CpuModelState, TheExtendedStateBlockHoldsTheFpuAndMmuRegisters)
{
    for (const M68000Model model : {M68000Model::MC68030, M68000Model::MC68040, M68000Model::MC68EC020}) {
        ModelMachine x(model);
        M68000& cpu = x.machine->Cpu();
        FpuRegisters fpu = cpu.FloatingPoint().Registers();
        fpu.fp[1] = FpuExtended{0x4000, 0xC90FDAA22168C235ULL};
        fpu.fp[2] = FpuExtended{0xFFFF, 0};
        fpu.fpcr = 0x0410;
        fpu.fpsr = 0x08000208;
        fpu.fpiar = 0x00F81234;
        cpu.FloatingPoint().SetRegisters(fpu);
        M68000MmuRegisters mmu;
        mmu.tc = 0x80C08640;
        mmu.crp = 0x7FFF000300001000ULL;
        mmu.urp040 = 0x1000;
        mmu.srp040 = 0x2000;
        mmu.tt = {1, 2, 3, 4};
        cpu.SetMmuRegisters(mmu);
        vsl::core::CpuExtRaw raw;
        ASSERT_EQ(CpuExtStateBlock::Write(cpu, raw.bytes.data()), kCpuExtStateBytes);
        const std::optional<vsl::core::CpuExtendedState> s = vsl::core::ParseCpuExtState(raw, kCpuExtStateBytes);
        ASSERT_TRUE(s.has_value());
        if (model == M68000Model::MC68EC020) {
            EXPECT_EQ(s->cpuModel, 68020);
            EXPECT_FALSE(s->fpuValid);
            EXPECT_FALSE(s->mmu030Valid);
            continue;
        }
        const bool is040 = model == M68000Model::MC68040;
        EXPECT_EQ(s->cpuModel, is040 ? 68040 : 68030);
        EXPECT_EQ(s->fpuModel, is040 ? 68040 : 68882);
        ASSERT_TRUE(s->fpuValid);
        EXPECT_EQ(s->fp[1].exponent, 0x40000000u);
        EXPECT_EQ(s->fp[1].mantissaHigh, 0xC90FDAA2u);
        EXPECT_EQ(s->fp[1].mantissaLow, 0x2168C235u);
        EXPECT_EQ(s->fp[1].text.rfind("3.1415926535897932", 0), 0u) << s->fp[1].text;
        EXPECT_EQ(s->fp[2].text, "-inf");
        EXPECT_EQ(s->fp[0].text, "nan") << "a register after a reset";
        EXPECT_EQ(s->fpcr, 0x0410u);
        EXPECT_EQ(s->fpsr, 0x08000208u);
        EXPECT_EQ(s->fpiar, 0x00F81234u);
        EXPECT_EQ(s->mmu030Valid, !is040);
        if (!is040) {
            EXPECT_EQ(s->tc, 0x80C08640u);
            EXPECT_EQ(s->crp, 0x7FFF000300001000ULL);
            EXPECT_EQ(s->tt0, 1u);
            EXPECT_EQ(s->tt1, 2u);
            EXPECT_EQ(s->controlValid & (1u << 11), 1u << 11) << "the 68030 has CAAR";
        } else {
            EXPECT_EQ(s->controlValid & (1u << 11), 0u) << "the 68040 has no CAAR";
            EXPECT_EQ(s->control[3], 0x80C08640u);  // TC
            EXPECT_EQ(s->control[7], 4u);           // DTT1
            EXPECT_EQ(s->control[15], 0x1000u);     // URP
            EXPECT_EQ(s->control[16], 0x2000u);     // SRP
            EXPECT_NE(s->controlValid & (1u << 16), 0u);
        }
    }
}

}  // namespace
