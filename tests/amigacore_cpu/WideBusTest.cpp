// The 68030's and 68040's 32-bit address bus beside the 68000's and 68EC020's 24-bit one: RAM mapped
// above 16 MiB (as the A4000's fast RAM at $07800000) is reached there alone, with no mirror of the
// low 16 MiB; what no memory holds up there reaches the bus callbacks with all 32 bits; code, the
// stack and exception frames work from it; the memory hook sees the whole address. A 24-bit CPU
// running the same words ignores the top eight bits, as it always has. The instruction words are
// m68k-linux-gnu-as's for the lines beside them.

#include "tests/amigacore_cpu/BareCpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::builtin::M68000;
using vsl::builtin::M68000Bus;
using vsl::builtin::M68000MemoryAccess;
using vsl::builtin::M68000Model;
using vsl::builtin::M68000Registers;

constexpr uint32_t kRam = 0x10000;
constexpr uint32_t kHighBase = 0x07800000;
constexpr uint32_t kHighSize = 0x10000;
constexpr uint32_t kHandlers = 0x400;
constexpr uint32_t kCode = 0x1000;

struct BusAccess {
    uint32_t address;
    int size;
    bool write;
    bool operator==(const BusAccess&) const = default;
};

class WideMachine : public vsl::testing::BareCpu {
public:
    explicit WideMachine(M68000Model model) : BareCpu(model, kRam, 0xFFFFFFFF), high(kHighSize, 0)
    {
        StopTable(0, kHandlers);
        cpu.MapHighMemory(kHighBase, kHighSize, high.data(), true);
        M68000Bus bus;
        bus.context = this;
        bus.read8 = [](void* self, uint32_t address) {
            static_cast<WideMachine*>(self)->bus.push_back({address, 1, false});
            return uint8_t(0x5A);
        };
        bus.read16 = [](void* self, uint32_t address) {
            static_cast<WideMachine*>(self)->bus.push_back({address, 2, false});
            return uint16_t(0x1234);
        };
        bus.write8 = [](void* self, uint32_t address, uint8_t) {
            static_cast<WideMachine*>(self)->bus.push_back({address, 1, true});
        };
        bus.write16 = [](void* self, uint32_t address, uint16_t) {
            static_cast<WideMachine*>(self)->bus.push_back({address, 2, true});
        };
        cpu.SetBus(bus);
    }
    // Runs the words at kCode from supervisor mode, the stack at $8000, until a STOP: the vector whose
    // handler stopped it, or -1 for the code's own STOP.
    int Run(const std::vector<uint16_t>& words)
    {
        uint32_t at = kCode;
        for (uint16_t w : words) {
            Word(at, w);
            at += 2;
        }
        Word(at, 0x4E72);
        Word(at + 2, 0x2700);
        M68000Registers regs;
        regs.pc = kCode;
        regs.sr = 0x2700;
        regs.ssp = regs.a[7] = 0x8000;
        cpu.SetRegisters(regs);
        for (int i = 0; i < 100 && !cpu.Stopped(); ++i) cpu.Execute(10000);
        const uint32_t pc = cpu.Pc();
        if (pc >= kHandlers && pc < kHandlers + 8 * 256) return int((pc - kHandlers) / 8);
        return -1;
    }
    uint32_t HighLong(uint32_t a) const
    {
        const uint32_t o = a - kHighBase;
        return uint32_t(high[o]) << 24 | uint32_t(high[o + 1]) << 16 | uint32_t(high[o + 2]) << 8 | high[o + 3];
    }
    std::vector<uint8_t> high;
    std::vector<BusAccess> bus;
};

// move.l #$11223344,d0; move.l d0,$07800010; move.l $07800010,d1; move.l #$55667788,$01000000;
// move.w $01000000,d2; move.b $00800010,d3
const std::vector<uint16_t> kDataAccesses = {0x203c, 0x1122, 0x3344, 0x23c0, 0x0780, 0x0010, 0x2239,
                                             0x0780, 0x0010, 0x23fc, 0x5566, 0x7788, 0x0100, 0x0000,
                                             0x3439, 0x0100, 0x0000, 0x1639, 0x0080, 0x0010};

TEST(WideBus, DataAboveSixteenMegabytesOnlyOnTheThirtyTwoBitProcessors)
{
    struct Case {
        M68000Model model;
        bool wide;
    };
    for (const Case c :
         {Case{M68000Model::MC68030, true}, Case{M68000Model::MC68040, true}, Case{M68000Model::MC68EC020, false}}) {
        SCOPED_TRACE(int(c.model));
        WideMachine m(c.model);
        ASSERT_EQ(m.Run(kDataAccesses), -1);
        const M68000Registers r = m.cpu.Registers();
        if (c.wide) {
            // The long lands in the high RAM and is read back from it; the unmapped long at 16 MiB
            // goes to the bus whole, as two words, and its word is read there; $00800010 is below 16
            // MiB and unmapped, a bus byte: no access reached the bus masked to 24 bits.
            EXPECT_EQ(m.HighLong(kHighBase + 0x10), 0x11223344u);
            EXPECT_EQ(r.d[1], 0x11223344u);
            EXPECT_EQ(r.d[2] & 0xFFFF, 0x1234u);
            EXPECT_EQ(r.d[3] & 0xFF, 0x5Au);
            const std::vector<BusAccess> expected = {
                {0x01000000, 2, true}, {0x01000002, 2, true}, {0x01000000, 2, false}, {0x00800010, 1, false}};
            EXPECT_EQ(m.bus, expected);
        } else {
            // The 68EC020 ignores the top eight bits: $07800010 is $800010, unmapped, on the bus;
            // $01000000 is RAM at 0 (its first long now holds the value), and the high RAM is untouched.
            EXPECT_EQ(m.HighLong(kHighBase + 0x10), 0u);
            EXPECT_EQ(m.LongAt(0), 0x55667788u);
            EXPECT_EQ(r.d[2] & 0xFFFF, 0x5566u);
            const std::vector<BusAccess> expected = {{0x00800010, 2, true},
                                                     {0x00800012, 2, true},
                                                     {0x00800010, 2, false},
                                                     {0x00800012, 2, false},
                                                     {0x00800010, 1, false}};
            EXPECT_EQ(m.bus, expected);
        }
    }
}

// lea $07801000,a7; bsr.s +2 (over the bra.s); bra.s +2; rts; jmp $07800100 - and at $07800100:
// moveq #7,d4; move.l d4,-(a7); trap #0. The return address and the trap's frame sit in the high
// RAM, the code there runs, and VBR there too is read for the trap's vector.
TEST(WideBus, CodeStackAndExceptionFramesAboveSixteenMegabytes)
{
    for (const M68000Model model : {M68000Model::MC68030, M68000Model::MC68040}) {
        SCOPED_TRACE(int(model));
        WideMachine m(model);
        const uint16_t high[] = {0x7807, 0x2f04, 0x4e40};
        for (size_t i = 0; i < std::size(high); ++i) {
            m.high[0x100 + 2 * i] = uint8_t(high[i] >> 8);
            m.high[0x101 + 2 * i] = uint8_t(high[i]);
        }
        // A vector table in the high RAM at $07802000 whose trap #0 points to the handlers' STOP for 32.
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t at = 0x2000 + 4 * v, to = kHandlers + 8 * v;
            for (int b = 0; b < 4; ++b) m.high[at + b] = uint8_t(to >> (24 - 8 * b));
        }
        // movec d5,vbr with d5 = $07802000: move.l #$07802000,d5; movec d5,vbr
        ASSERT_EQ(m.Run({0x2a3c, 0x0780, 0x2000, 0x4e7b, 0x5801, 0x4ff9, 0x0780, 0x1000, 0x6102, 0x6002, 0x4e75, 0x4ef9,
                         0x0780, 0x0100}),
                  32);
        const M68000Registers r = m.cpu.Registers();
        EXPECT_EQ(r.d[4], 7u);
        EXPECT_EQ(r.vbr, 0x07802000u);
        // Below the pushed d4 ($07800FFC) the format 0 frame: SR, the PC after the trap, the vector.
        EXPECT_EQ(m.HighLong(0x07800FFC), 7u);
        EXPECT_EQ(r.a[7], 0x07800FFCu - 8);
        EXPECT_EQ(m.HighLong(0x07800FF4 + 2), 0x07800106u);
        EXPECT_EQ(m.high[0xFFA] << 8 | m.high[0xFFB], 0x0080);  // format 0, vector 32
        // The BSR's return address was pushed at $07800FFC and taken back by the RTS.
        EXPECT_TRUE(m.bus.empty());
    }
}

// The memory hook (a debugger's watch) sees a high access with its whole address; the debugger's
// peeks and pokes reach the high RAM.
TEST(WideBus, TheMemoryHookAndPeeksSeeTheWholeAddress)
{
    WideMachine m(M68000Model::MC68040);
    std::vector<M68000MemoryAccess> seen;
    m.cpu.SetMemoryHook(
        [](void* context, M68000&, const M68000MemoryAccess& access) -> uint32_t {
            static_cast<std::vector<M68000MemoryAccess>*>(context)->push_back(access);
            return 0;
        },
        &seen);
    ASSERT_EQ(m.Run(kDataAccesses), -1);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, kHighBase + 0x10);
    EXPECT_TRUE(seen[0].write);
    EXPECT_EQ(seen[1].address, kHighBase + 0x10);
    EXPECT_EQ(seen[1].value, 0x11223344u);
    m.cpu.PokeWord(kHighBase + 0x20, 0xBEEF);
    EXPECT_EQ(m.high[0x20], 0xBE);
    EXPECT_EQ(m.cpu.PeekWord(kHighBase + 0x20), 0xBEEF);
    EXPECT_EQ(m.cpu.PeekByte(kHighBase + 0x21), 0xEF);
    // The written-block record counts a high write in the block of its low 24 bits.
    EXPECT_EQ(m.cpu.WrittenBlocks()[(kHighBase + 0x10) >> M68000::kWrittenBits & 0xFFF], 1);
}

}  // namespace
