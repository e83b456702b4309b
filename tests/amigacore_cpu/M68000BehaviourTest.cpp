// What the rest of the core relies on beyond single instructions: reset, the cycle budget, interrupts,
// STOP, trace, the hooks, the bus path for unmapped and read-only memory, halting, and independence of
// two instances.

#include "amigacore/cpu/M68000.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using vsl::builtin::M68000;
using vsl::builtin::M68000Bus;
using vsl::builtin::M68000MemoryAccess;
using vsl::builtin::M68000Registers;
using vsl::builtin::M68000StopReason;

constexpr uint32_t kProgram = 0x1000;
constexpr uint32_t kStack = 0x8000;
constexpr uint16_t kNop = 0x4E71;

// The hash the bus-cycle tables compare runs by: 64-bit values mixed in byte by byte (FNV-1a).
struct BusHash {
    uint64_t value = 1469598103934665603ull;
    void Mix(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            value ^= (v >> (8 * i)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
};

// The bus of memory shared with DMA whose bus cycles never wait.
M68000Bus NeverWaitingBus()
{
    M68000Bus bus;
    bus.chipWait = [](void*, uint64_t) { return uint32_t(0); };
    return bus;
}

// One CPU over 64 KiB of RAM at 0 plus 64 KiB of "ROM" at $F80000; everything else goes to the bus, which
// records what it sees.
class CpuFixture : public ::testing::Test {
protected:
    CpuFixture() : ram_(0x10000, 0), rom_(0x10000, 0)
    {
        cpu_.MapMemory(0, 0x10000, ram_.data(), true);
        cpu_.MapMemory(0xF80000, 0x10000, rom_.data(), false);
        M68000Bus bus;
        bus.context = this;
        bus.read8 = [](void* self, uint32_t address) -> uint8_t {
            static_cast<CpuFixture*>(self)->busReads_.push_back(address);
            return 0x5A;
        };
        bus.write8 = [](void* self, uint32_t address, uint8_t value) {
            static_cast<CpuFixture*>(self)->busWrites_.push_back({address, value});
        };
        bus.write16 = [](void* self, uint32_t address, uint16_t value) {
            static_cast<CpuFixture*>(self)->busWrites_.push_back({address, value});
        };
        bus.resetDevices = [](void* self) { ++static_cast<CpuFixture*>(self)->resets_; };
        cpu_.SetBus(bus);
        Long(0, kStack);
        Long(4, kProgram);
    }

    // A case of the bus-cycle tables begins: the CPU reset with a hook on every memory access or none,
    // the registers the cases' modes use, the PC at `pc` and the cycle count at `cycles`.
    void StartBusCase(bool hooked, uint32_t pc, uint64_t cycles)
    {
        cpu_.SetMemoryHook(hooked ? +[](void*, M68000&, const M68000MemoryAccess&) { return uint32_t(0); }
                                  : M68000::MemoryHook(nullptr),
                           nullptr);
        cpu_.Reset();
        M68000Registers regs = cpu_.Registers();
        for (int i = 0; i < 8; ++i) regs.d[size_t(i)] = 0x01020300u * uint32_t(i + 1) + 0x10;
        regs.d[1] = 2;
        regs.d[3] = 7;
        for (int i = 0; i < 7; ++i) regs.a[size_t(i)] = 0x4040 + 0x10 * uint32_t(i);
        regs.pc = pc;
        cpu_.SetRegisters(regs);
        vsl::builtin::M68000State state = cpu_.State();
        state.cycles = cycles;
        cpu_.SetState(state);
    }

    // A case's instruction words at kProgram, after a NOP (the run loop dispatches the first instruction,
    // the chain the rest) and before 64 more, over operands of a known pattern at $4000.
    void LayBusCase(const std::vector<uint16_t>& words)
    {
        for (uint32_t a = 0x4000; a < 0x4100; a += 2) Word(a, uint16_t(a * 0x9E37));
        uint32_t at = kProgram;
        Word(at, kNop);
        at += 2;
        for (uint16_t w : words) {
            Word(at, w);
            at += 2;
        }
        for (int i = 0; i < 64; ++i, at += 2) Word(at, kNop);
    }

    // The memory a bus case may have written, its operands' and the stack's, into `hash`.
    void MixBusCaseMemory(BusHash& hash) const
    {
        for (uint32_t a = 0x4000; a < 0x4500; a += 2) hash.Mix(WordAt(a));
        for (uint32_t a = kStack - 0x80; a < kStack; a += 2) hash.Mix(WordAt(a));
    }

    // The program loaded now, run from reset on the 68000 and the 68EC020, in plain memory and in memory
    // shared with DMA that never waits, cut into `runs` runs that end every 1 to 23 cycles: every run's
    // registers, cycles and instruction count, and the memory at the end, must be the same. `checkEnd`
    // sees each processor's last registers in plain memory (and the memory as the shared run left it).
    void
    ExpectPlainAndSharedAlike(int runs,
                              const std::function<void(vsl::builtin::M68000Model, const M68000Registers&)>& checkEnd)
    {
        const std::vector<uint8_t> loaded = ram_;
        const M68000Bus neverWaits = NeverWaitingBus();
        for (const auto model : {vsl::builtin::M68000Model::MC68000, vsl::builtin::M68000Model::MC68EC020}) {
            SCOPED_TRACE(model == vsl::builtin::M68000Model::MC68000 ? "68000" : "68EC020");
            cpu_.SetModel(model);
            std::vector<RunPoint> trace[2];
            std::vector<uint8_t> memory[2];
            for (const bool shared : {false, true}) {
                ram_ = loaded;
                cpu_.SetBus(shared ? neverWaits : M68000Bus{});
                cpu_.SetChipBus(0, 0x10000, shared);
                cpu_.Reset();
                M68000Registers regs = cpu_.Registers();
                regs.d = {};
                std::fill(regs.a.begin(), regs.a.begin() + 7, 0u);
                cpu_.SetRegisters(regs);
                const uint64_t cycles = cpu_.Cycles(), instructions = cpu_.Instructions();
                for (int run = 0; run < runs; ++run) {
                    cpu_.Execute(1 + run % 23);
                    trace[shared].push_back(
                        {cpu_.Registers(), cpu_.Cycles() - cycles, cpu_.Instructions() - instructions});
                }
                memory[shared] = ram_;
            }
            checkEnd(model, trace[0].back().regs);
            for (size_t i = 0; i < trace[0].size(); ++i) {
                const RunPoint& plain = trace[0][i];
                const RunPoint& shared = trace[1][i];
                ASSERT_EQ(plain.regs.pc, shared.regs.pc) << "run " << i;
                ASSERT_EQ(plain.cycles, shared.cycles) << "run " << i;
                ASSERT_EQ(plain.instructions, shared.instructions) << "run " << i;
                ASSERT_EQ(plain.regs.sr, shared.regs.sr) << "run " << i;
                ASSERT_EQ(plain.regs.d, shared.regs.d) << "run " << i;
                ASSERT_EQ(plain.regs.a, shared.regs.a) << "run " << i;
                ASSERT_EQ(plain.regs.ssp, shared.regs.ssp) << "run " << i;
            }
            EXPECT_TRUE(memory[0] == memory[1]);
        }
    }

    void Long(uint32_t address, uint32_t value)
    {
        Word(address, uint16_t(value >> 16));
        Word(address + 2, uint16_t(value));
    }
    void Word(uint32_t address, uint16_t value)
    {
        ram_[address] = uint8_t(value >> 8);
        ram_[address + 1] = uint8_t(value);
    }
    uint16_t WordAt(uint32_t address) const { return uint16_t(ram_[address] << 8 | ram_[address + 1]); }
    uint32_t LongAt(uint32_t address) const { return uint32_t(WordAt(address)) << 16 | WordAt(address + 2); }
    void Code(uint32_t address, std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words) {
            Word(address, w);
            address += 2;
        }
    }
    void Vector(int number, uint32_t handler) { Long(uint32_t(number) * 4, handler); }
    // Where a run of a program cut into runs ended.
    struct RunPoint {
        M68000Registers regs;
        uint64_t cycles;
        uint64_t instructions;
    };
    // The runs of a road against those of the plain road, run by run: the first that differs fails.
    static void ExpectSameRuns(const std::vector<RunPoint>& plain, const std::vector<RunPoint>& road)
    {
        ASSERT_EQ(plain.size(), road.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(plain[i].regs.pc, road[i].regs.pc) << "run " << i;
            ASSERT_EQ(plain[i].cycles, road[i].cycles) << "run " << i;
            ASSERT_EQ(plain[i].instructions, road[i].instructions) << "run " << i;
            ASSERT_EQ(plain[i].regs.sr, road[i].regs.sr) << "run " << i;
            ASSERT_EQ(plain[i].regs.d, road[i].regs.d) << "run " << i;
            ASSERT_EQ(plain[i].regs.a, road[i].regs.a) << "run " << i;
        }
    }

    // The search loop's cases on the processor set (SearchLoopsInOneStepRunAsRoundByRound).
    void SearchLoopsRunAsRoundByRound();

    struct BusWrite {
        uint32_t address;
        uint32_t value;
    };
    std::vector<uint8_t> ram_;
    std::vector<uint8_t> rom_;
    std::vector<uint32_t> busReads_;
    std::vector<BusWrite> busWrites_;
    int resets_ = 0;
    M68000 cpu_;
};

TEST_F(CpuFixture, ResetStartsSupervisorAtTheResetVectorAndRunsTheBudget)
{
    Code(kProgram, {0x7000, 0x5280, 0x60FC});  // moveq #0,d0; loop: addq.l #1,d0; bra.s loop
    cpu_.Reset();
    EXPECT_EQ(cpu_.Pc(), kProgram);
    EXPECT_EQ(cpu_.Registers().a[7], kStack);
    EXPECT_EQ(cpu_.Sr(), 0x2700);

    const uint64_t before = cpu_.Cycles();
    int64_t used = cpu_.Execute(1000);
    EXPECT_GE(used, 1000);
    EXPECT_LT(used, 1000 + 12);  // stops after the instruction that crosses the budget
    EXPECT_EQ(cpu_.Cycles() - before, uint64_t(used));
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::CyclesDone);
    // moveq 4 cycles, then 8 per pass through addq (8) + bra (10): the count follows from the cycle tables.
    const uint32_t d0 = cpu_.Registers().d[0];
    EXPECT_NEAR(double(d0), (1000.0 - 4) / 18.0, 1.0);
}

// Every write into host memory counts its 4 KiB blocks as written, whatever road it takes: the plain
// window of the longest mapped run, another mapped page, a MOVEM block in either direction, an
// exception frame, a debugger's poke; a long that reaches into the next block marks both. A write the
// bus takes (ROM here) and the instruction fetches mark nothing.
TEST_F(CpuFixture, WritesIntoHostMemoryMarkTheirBlocks)
{
    std::vector<uint8_t> other(0x10000, 0);
    cpu_.MapMemory(0x20000, 0x10000, other.data(), true);  // not joined to the RAM at 0: outside the window
    Vector(32, 0x2000);
    Code(0x2000, {kNop});
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t a0;
        std::vector<uint32_t> blocks;  // expected, by address >> 12
    };
    const Case cases[] = {
        {"move.l d0,(a0) across a block's end", {0x2080}, 0x3FFE, {0x3, 0x4}},
        {"move.w d0,($21234).l in the other mapping", {0x33C0, 0x0002, 0x1234}, 0, {0x21}},
        {"move.b d0,(a0) at a block's last byte", {0x1080}, 0x6FFF, {0x6}},
        {"movem.l d0-d7,-(a7)", {0x48E7, 0xFF00}, 0, {0x7}},
        {"movem.l d0-d3,(a0) across a block's end", {0x48D0, 0x000F}, 0x5FF8, {0x5, 0x6}},
        {"movem.w d0-d1,(a0) in the other mapping", {0x4890, 0x0003}, 0x2AFFE, {0x2A, 0x2B}},
        {"trap #0 stacks its frame", {0x4E40}, 0, {0x7}},
        {"move.b d0,(a0) into ROM goes to the bus", {0x1080}, 0xF80100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.code.size(); ++i) Word(kProgram + uint32_t(2 * i), c.code[i]);
        M68000Registers regs;
        regs.pc = kProgram;
        regs.sr = 0x2700;
        regs.a[0] = c.a0;
        regs.a[7] = kStack;
        regs.ssp = kStack;
        for (int i = 0; i < 8; ++i) regs.d[size_t(i)] = 0x11111111u * uint32_t(i + 1);
        cpu_.SetRegisters(regs);
        cpu_.ClearWritten();
        cpu_.Step();
        std::vector<uint32_t> marked;
        for (uint32_t block = 0; block < M68000::kWrittenBlocks; ++block)
            if (cpu_.WrittenBlocks()[block]) marked.push_back(block);
        EXPECT_EQ(marked, c.blocks);
    }
    cpu_.ClearWritten();
    cpu_.PokeByte(0x9ABC, 1);
    cpu_.PokeWord(0x2CFFE, 2);
    cpu_.NoteWritten(0xE000, 0x2001);  // someone else's write of three blocks' bytes
    std::vector<uint32_t> marked;
    for (uint32_t block = 0; block < M68000::kWrittenBlocks; ++block)
        if (cpu_.WrittenBlocks()[block]) marked.push_back(block);
    EXPECT_EQ(marked, (std::vector<uint32_t>{0x9, 0xE, 0xF, 0x10, 0x2C}));
}

TEST_F(CpuFixture, AutovectoredInterruptsRespectTheMaskAndLevelSevenIsAnEdge)
{
    Code(kProgram, {0x46FC, 0x2200, 0x60FE});  // move #$2200,sr; bra.s *
    Code(0x2000, {0x5281, 0x4E73});            // addq.l #1,d1; rte
    Code(0x2100, {0x5282, 0x4E73});            // addq.l #1,d2; rte
    Vector(26, 0x2000);                        // level 2
    Vector(27, 0x2000);                        // level 3
    Vector(31, 0x2100);                        // level 7
    cpu_.Reset();
    cpu_.Step();  // mask 2 now

    cpu_.SetInterruptLevel(2);  // not above the mask
    cpu_.Execute(200);
    EXPECT_EQ(cpu_.Registers().d[1], 0u);

    cpu_.SetInterruptLevel(3);
    cpu_.Step();  // takes the interrupt
    EXPECT_EQ(cpu_.Pc(), 0x2000u);
    EXPECT_EQ(cpu_.Sr() & 0x0700, 0x0300);
    const uint32_t sp = cpu_.Registers().a[7];
    EXPECT_EQ(WordAt(sp), 0x2200);            // stacked SR
    EXPECT_EQ(LongAt(sp + 2), kProgram + 4);  // stacked PC: the interrupted instruction
    cpu_.SetInterruptLevel(0);
    cpu_.Execute(100);
    EXPECT_EQ(cpu_.Registers().d[1], 1u);
    EXPECT_EQ(cpu_.Sr() & 0x0700, 0x0200);  // RTE restored the mask

    // Level 7 is taken even at mask 7, once per rising edge of the line.
    auto regs = cpu_.Registers();
    regs.sr = 0x2700;
    cpu_.SetRegisters(regs);
    cpu_.SetInterruptLevel(7);
    cpu_.Execute(400);
    EXPECT_EQ(cpu_.Registers().d[2], 1u);
    cpu_.SetInterruptLevel(0);
    cpu_.SetInterruptLevel(7);
    cpu_.Execute(400);
    EXPECT_EQ(cpu_.Registers().d[2], 2u);
}

TEST_F(CpuFixture, StopWaitsForAnInterruptAndResumesAfterIt)
{
    Code(kProgram, {0x4E72, 0x2000, 0x7605, 0x60FE});  // stop #$2000; moveq #5,d3; bra.s *
    Code(0x2000, {0x5281, 0x4E73});
    Vector(25, 0x2000);
    cpu_.Reset();
    cpu_.Execute(1000);
    EXPECT_TRUE(cpu_.Stopped());
    EXPECT_EQ(cpu_.Registers().d[3], 0u);
    const uint64_t before = cpu_.Cycles();
    EXPECT_EQ(cpu_.Execute(500), 500);  // a stopped CPU uses up its budget
    EXPECT_EQ(cpu_.Cycles() - before, 500u);

    cpu_.SetInterruptLevel(1);
    cpu_.Step();
    EXPECT_FALSE(cpu_.Stopped());
    EXPECT_EQ(LongAt(cpu_.Registers().a[7] + 2), kProgram + 4);  // returns past STOP
    cpu_.SetInterruptLevel(0);
    cpu_.Execute(200);
    EXPECT_EQ(cpu_.Registers().d[1], 1u);
    EXPECT_EQ(cpu_.Registers().d[3], 5u);
}

TEST_F(CpuFixture, TraceTakesAnExceptionAfterEachInstruction)
{
    Code(kProgram, {0x007C, 0x8000, 0x7601, 0x7802, 0x60FE});  // ori #$8000,sr; moveq #1,d3; moveq #2,d4
    Code(0x2000, {0x5281, 0x0257, 0x7FFF, 0x4E73});            // addq.l #1,d1; andi.w #$7fff,(sp); rte
    Vector(9, 0x2000);
    cpu_.Reset();
    cpu_.Step();  // ORI sets T; the trace applies from the next instruction
    cpu_.Step();  // moveq #1,d3
    EXPECT_EQ(cpu_.Registers().d[3], 1u);
    cpu_.Step();  // trace exception
    EXPECT_EQ(cpu_.Pc(), 0x2000u);
    EXPECT_EQ(cpu_.Sr() & 0x8000, 0);
    cpu_.Execute(200);
    EXPECT_EQ(cpu_.Registers().d[1], 1u);  // the handler cleared T in the stacked SR
    EXPECT_EQ(cpu_.Registers().d[4], 2u);
}

TEST_F(CpuFixture, UserModePrivilegedInstructionTraps)
{
    Code(kProgram, {0x46FC, 0x0000, 0x46FC, 0x2700});  // move #0,sr (to user); move #$2700,sr
    Code(0x2000, {0x60FE});
    Vector(8, 0x2000);
    Long(0x100, 0);
    cpu_.Reset();
    cpu_.Step();
    EXPECT_EQ(cpu_.Sr() & 0x2000, 0);
    cpu_.Step();
    EXPECT_EQ(cpu_.Pc(), 0x2000u);
    EXPECT_EQ(cpu_.Registers().ssp, kStack - 6);
    EXPECT_EQ(LongAt(kStack - 4), kProgram + 4);  // the offending instruction
}

TEST_F(CpuFixture, InstructionHookBreaksOnceAndResumes)
{
    Code(kProgram, {0x7000, 0x5280, 0x60FC});
    cpu_.Reset();
    struct Counter {
        int calls = 0;
        uint32_t breakAt = 0;
    } counter{0, kProgram + 2};
    cpu_.SetInstructionHook(
        [](void* ctx, M68000&, uint32_t pc) {
            auto* c = static_cast<Counter*>(ctx);
            ++c->calls;
            return pc == c->breakAt;
        },
        &counter);
    cpu_.Execute(1000);
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::InstructionHook);
    EXPECT_EQ(cpu_.Pc(), kProgram + 2);
    EXPECT_EQ(cpu_.Registers().d[0], 0u);
    cpu_.Execute(1000);  // resumes: executes the addq, stops at it again one pass later
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::InstructionHook);
    EXPECT_EQ(cpu_.Registers().d[0], 1u);
    cpu_.SetInstructionHook(nullptr, nullptr);
    cpu_.Execute(100);
    EXPECT_GT(cpu_.Registers().d[0], 1u);
}

TEST_F(CpuFixture, NarrowedInstructionHookStopsAtItsAddressAmongInstructionsWithExtensionWords)
{
    // move.l #$12345678,d0; addi.w #$1111,d0; move.w d0,$4000; moveq #1,d1; bra.s * (the moveq is watched)
    Code(kProgram, {0x203C, 0x1234, 0x5678, 0x0640, 0x1111, 0x31C0, 0x4000, 0x7201, 0x60FE});
    const uint32_t watched = kProgram + 14;
    struct Seen {
        std::vector<uint32_t> pcs;
    } seen;
    const auto hook = [](void* ctx, M68000&, uint32_t pc) {
        static_cast<Seen*>(ctx)->pcs.push_back(pc);
        return true;
    };
    cpu_.Reset();
    cpu_.SetInstructionHookAddresses(&watched, 1);
    cpu_.SetInstructionHook(hook, &seen);
    cpu_.Execute(1000);
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::InstructionHook);
    EXPECT_EQ(cpu_.Pc(), watched);
    EXPECT_EQ(cpu_.Registers().d[0], 0x12346789u);
    EXPECT_EQ(WordAt(0x4000), 0x6789);
    EXPECT_EQ(seen.pcs, std::vector<uint32_t>{watched});

    // The page mapped anew (another copy of the program, with other values) is fetched from its new memory.
    std::vector<uint8_t> other(ram_);
    other[kProgram + 2] = 0x0A;  // move.l #$0A345678,d0
    cpu_.MapMemory(0, 0x10000, other.data(), true);
    cpu_.Reset();
    seen.pcs.clear();
    cpu_.Execute(1000);
    EXPECT_EQ(cpu_.Pc(), watched);
    EXPECT_EQ(cpu_.Registers().d[0], 0x0A346789u);
    EXPECT_EQ(seen.pcs, std::vector<uint32_t>{watched});
}

// Watched instructions reached by running on from the block before (one whose extension word ends that
// block among them) and by jumps between blocks of one page each stop the CPU at their address, every
// time they come round.
TEST_F(CpuFixture, NarrowedInstructionHookStopsAtWatchedAddressesReachedFromOtherBlocks)
{
    // jmp $1FF8.w; at $1FF8: moveq #1,d0; moveq #2,d1; moveq #3,d2; move.w #$1234,d3 (over the blocks' edge);
    // at $2002: addq.l #1,d0; jmp $3000; at $3000: addq.l #1,d1; jmp $2002.w
    Code(kProgram, {0x4EF8, 0x1FF8});
    Code(0x1FF8, {0x7001, 0x7202, 0x7403, 0x363C, 0x1234, 0x5280, 0x4EF9, 0x0000, 0x3000});
    Code(0x3000, {0x5281, 0x4EF8, 0x2002});
    struct Case {
        std::vector<uint32_t> watched;
        std::vector<uint32_t> stops;  // the first stops, in order
    };
    const Case cases[] = {
        {{0x2002, 0x3000}, {0x2002, 0x3000, 0x2002, 0x3000, 0x2002}},
        {{0x1FFE}, {0x1FFE}},
        {{0x1FFA, 0x3002}, {0x1FFA, 0x3002, 0x3002}},
    };
    // In plain memory, and in memory shared with DMA, where the blocks of watched instructions are never
    // cached for the words of that memory.
    M68000Bus neverWaits;
    neverWaits.chipWait = [](void*, uint64_t) { return uint32_t(0); };
    for (const bool shared : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (shared ? "shared, " : "plain, ") << "first watched $" << std::hex << c.watched[0]);
            cpu_.SetBus(shared ? neverWaits : M68000Bus{});
            cpu_.SetChipBus(0, 0x10000, shared);
            // The hook may be asked at other addresses too (the filter is coarse), so it checks the address.
            struct Seen {
                const std::vector<uint32_t>* watched;
                std::vector<uint32_t> stops;
            } seen{&c.watched, {}};
            cpu_.Reset();
            cpu_.SetInstructionHookAddresses(c.watched.data(), c.watched.size());
            cpu_.SetInstructionHook(
                [](void* ctx, M68000&, uint32_t pc) {
                    auto& s = *static_cast<Seen*>(ctx);
                    if (std::find(s.watched->begin(), s.watched->end(), pc) == s.watched->end()) return false;
                    s.stops.push_back(pc);
                    return true;
                },
                &seen);
            std::vector<uint32_t> stops;
            for (size_t i = 0; i < c.stops.size() + 1; ++i) {
                cpu_.Execute(1000);
                if (cpu_.LastStopReason() != M68000StopReason::InstructionHook) break;
                stops.push_back(cpu_.Pc());
                if (cpu_.Pc() == 0x2002) {
                    EXPECT_EQ(cpu_.Registers().d[3] & 0xFFFF, 0x1234u);
                }
            }
            stops.resize(std::min(stops.size(), c.stops.size()));
            EXPECT_EQ(stops, c.stops);
            seen.stops.resize(std::min(seen.stops.size(), c.stops.size()));
            EXPECT_EQ(seen.stops, c.stops);
        }
}

// Code entered below the block the last instruction words came from (by a jump, or by a debugger moving pc)
// takes its words from its own memory and meets the breakpoints and bus waits there. The two pages lie in
// host buffers of their own, so words read through the upper page's place would be others.
TEST_F(CpuFixture, CodeEnteredBelowTheLastFetchBlockRunsFromItsOwnMemory)
{
    std::vector<uint8_t> upper(0x10000, 0);
    cpu_.MapMemory(0x10000, 0x10000, upper.data(), true);
    // At $10000: moveq #7,d7; jmp $1000.w. At $1000: moveq #1,d0; moveq #2,d1; moveq #3,d2; bra.s *
    const uint16_t upperCode[] = {0x7E07, 0x4EF8, 0x1000};
    for (size_t i = 0; i < std::size(upperCode); ++i) {
        upper[2 * i] = uint8_t(upperCode[i] >> 8);
        upper[2 * i + 1] = uint8_t(upperCode[i]);
    }
    Code(0x1000, {0x7001, 0x7202, 0x7403, 0x60FE});
    std::vector<uint64_t> asks;  // the cycles the bus was asked at
    M68000Bus waits;
    waits.context = &asks;
    waits.chipWait = [](void* record, uint64_t cycle) {
        static_cast<std::vector<uint64_t>*>(record)->push_back(cycle);
        return uint32_t(2);
    };
    enum class Way { Jump, JumpToAWatchedBlock, JumpIntoSharedMemory, DebuggerMovesPc };
    const struct {
        const char* what;
        Way way;
    } cases[] = {
        {"a jump down", Way::Jump},
        {"a jump down to a block with a breakpoint", Way::JumpToAWatchedBlock},
        {"a jump down into memory shared with DMA", Way::JumpIntoSharedMemory},
        {"the debugger moving pc down", Way::DebuggerMovesPc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t watched = 0x1004;
        cpu_.SetInstructionHookAddresses(&watched, c.way == Way::JumpToAWatchedBlock ? 1 : 0);
        cpu_.SetInstructionHook(c.way == Way::JumpToAWatchedBlock
                                    ? +[](void*, M68000&, uint32_t pc) { return pc == 0x1004; }
                                    : M68000::InstructionHook(nullptr),
                                nullptr);
        cpu_.SetChipBus(0, 0x10000, c.way == Way::JumpIntoSharedMemory);
        cpu_.SetBus(c.way == Way::JumpIntoSharedMemory ? waits : M68000Bus{});
        M68000Registers regs = cpu_.Registers();
        regs.d = {};
        regs.pc = 0x10000;
        cpu_.SetRegisters(regs);
        if (c.way == Way::DebuggerMovesPc) {
            cpu_.Step();  // moveq #7,d7, from the upper page
            regs = cpu_.Registers();
            regs.pc = 0x1000;
            cpu_.SetRegisters(regs);
        } else {
            cpu_.Step();
            cpu_.Step();  // the jump
        }
        ASSERT_EQ(cpu_.Pc(), 0x1000u);
        asks.clear();
        const uint64_t start = cpu_.Cycles();
        cpu_.Execute(100);
        const M68000Registers after = cpu_.Registers();
        EXPECT_EQ(after.d[7], 7u);
        EXPECT_EQ(after.d[0], 1u);
        EXPECT_EQ(after.d[1], 2u);
        if (c.way == Way::JumpToAWatchedBlock) {
            EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::InstructionHook);
            EXPECT_EQ(cpu_.Pc(), watched);
            EXPECT_EQ(after.d[2], 0u);
        } else {
            EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::CyclesDone);
            EXPECT_EQ(cpu_.Pc(), 0x1006u);
            EXPECT_EQ(after.d[2], 3u);
        }
        // Each word fetched there waited for the bus: one for each move (4 cycles and the wait of 2), before
        // the branch's.
        if (c.way == Way::JumpIntoSharedMemory) {
            EXPECT_EQ(std::count_if(asks.begin(), asks.end(), [&](uint64_t at) { return at < start + 3 * 6; }), 3);
            EXPECT_GT(asks.size(), 3u);
        } else {
            EXPECT_TRUE(asks.empty());
        }
    }
    cpu_.SetInstructionHook(nullptr, nullptr);
}

// Code that runs across the edge between the last block of plain memory and memory shared with DMA
// above it, both ways: a jump from shared memory to the block's last word while another block is the
// fetch block (the next instruction's words are shared), a branch from there back into the block, where
// the instructions with an extension word take the plain road that reads the block's words, on from the
// block's last words into shared memory, and a jump to the other block. Each run's registers, cycles and
// instruction count must be as with the upper page plain. The pages lie in host buffers of their own, so
// words read through the other page's place would be others.
TEST_F(CpuFixture, CodeAcrossTheEdgeOfSharedMemoryRunsFromItsOwnWords)
{
    std::vector<uint8_t> upper(0x10000, 0);
    cpu_.MapMemory(0x10000, 0x10000, upper.data(), true);
    const auto upperCode = [&](uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            upper[address - 0x10000] = uint8_t(w >> 8);
            upper[address - 0x10000 + 1] = uint8_t(w);
            address += 2;
        }
    };
    // From m68k-linux-gnu-as -m68000. At $E000: other: addq.l #1,d6; jmp far.l. At $FFF0: low:
    // move.w #$1234,d3; addq.l #1,d2; add.w d3,d4; move.w #$5678,d5; nop; edge: moveq #1,d0; at $10000:
    // addq.l #1,d1; not.b d7; bmi.s low; jmp other.l. At $10080: far: jmp edge.l.
    Code(0xE000, {0x5286, 0x4EF9, 0x0001, 0x0080});
    Code(0xFFF0, {0x363C, 0x1234, 0x5282, 0xD843, 0x3A3C, 0x5678, 0x4E71, 0x7001});
    upperCode(0x10000, {0x5281, 0x4607, 0x6BEA, 0x4EF9, 0x0000, 0xE000});
    upperCode(0x10080, {0x4EF9, 0x0000, 0xFFFE});
    const M68000Bus neverWaits = NeverWaitingBus();
    std::vector<RunPoint> trace[2];
    for (const bool shared : {false, true}) {
        cpu_.SetBus(shared ? neverWaits : M68000Bus{});
        cpu_.SetChipBus(0x10000, 0x10000, shared);
        cpu_.Reset();
        M68000Registers regs = cpu_.Registers();
        regs.d = {};
        regs.pc = 0xE000;
        cpu_.SetRegisters(regs);
        const uint64_t cycles = cpu_.Cycles(), instructions = cpu_.Instructions();
        for (int run = 0; run < 300; ++run) {
            cpu_.Execute(1 + run * 37 % 400);
            trace[shared].push_back({cpu_.Registers(), cpu_.Cycles() - cycles, cpu_.Instructions() - instructions});
        }
    }
    ExpectSameRuns(trace[0], trace[1]);
    if (HasFatalFailure()) return;
    // By hand from the listing: each round from the other block (counted in d6) passes the edge twice
    // (by the jump, then on from the block), d2 counting the rounds in the block and d1 the passes, the
    // ADD adding the MOVE's word up in d4.
    const M68000Registers& last = trace[1].back().regs;
    EXPECT_GT(last.d[2], 20u);
    EXPECT_LE(last.d[6] - last.d[2], 1u);
    EXPECT_GE(last.d[1] + 1, 2 * last.d[2]);
    EXPECT_LE(last.d[1], 2 * last.d[2] + 1);
    EXPECT_EQ(last.d[0], 1u);
    EXPECT_EQ(last.d[3], 0x1234u);
    EXPECT_EQ(last.d[5], 0x5678u);
    // (The run may have ended between the ADDQ and the ADD.)
    const uint32_t sum = last.d[4] & 0xFFFF;
    EXPECT_TRUE(sum == ((last.d[2] * 0x1234) & 0xFFFF) || sum == (((last.d[2] - 1) * 0x1234) & 0xFFFF)) << sum;
}

TEST_F(CpuFixture, MemoryHookStopsAfterTheAccessAndCanDropWrites)
{
    Code(kProgram, {0x7007, 0x31C0, 0x4000, 0x7201, 0x31C0, 0x4002, 0x60FE});
    // moveq #7,d0; move.w d0,$4000; moveq #1,d1; move.w d0,$4002; bra.s *
    cpu_.Reset();
    struct Watch {
        std::vector<M68000MemoryAccess> seen;
    } watch;
    cpu_.SetMemoryHook(
        [](void* ctx, M68000&, const M68000MemoryAccess& access) -> uint32_t {
            auto* w = static_cast<Watch*>(ctx);
            w->seen.push_back(access);
            if (access.write && access.address == 0x4000) return M68000::kHookStop;
            if (access.write && access.address == 0x4002) return M68000::kHookDropWrite;
            return 0;
        },
        &watch);
    cpu_.Execute(1000);
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::MemoryHook);
    EXPECT_EQ(cpu_.Pc(), kProgram + 6);  // the writing instruction completed
    EXPECT_EQ(WordAt(0x4000), 7);
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].size, 2);
    EXPECT_EQ(watch.seen[0].value, 7u);
    EXPECT_EQ(watch.seen[0].pc, kProgram + 2);

    cpu_.Execute(100);
    EXPECT_EQ(cpu_.Registers().d[1], 1u);
    EXPECT_EQ(WordAt(0x4002), 0);  // write protected

    // A stop asked for by the last instruction of a budget belongs to that run.
    cpu_.Reset();
    watch.seen.clear();
    cpu_.Execute(4);  // moveq only
    cpu_.Execute(1);  // the watched write is the budget's one instruction
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::MemoryHook);
    EXPECT_EQ(cpu_.Execute(0), 0);
}

TEST_F(CpuFixture, NarrowedMemoryHookSeesOnlyAccessesTouchingItsRanges)
{
    // move.w d0,$4000; move.w d0,$4010; move.l d0,$401E; move.b d0,$4023; move.w d0,$4030; bra.s *
    // Every access is in the watched page; only the word at $4010, the long over $4020-$4021 and the byte
    // at $4023 touch a range ($4010-$4011, $4020-$4023).
    Code(kProgram, {0x31C0, 0x4000, 0x31C0, 0x4010, 0x21C0, 0x401E, 0x11C0, 0x4023, 0x31C0, 0x4030, 0x60FE});
    struct Seen {
        std::vector<uint32_t> addresses;
    };
    const auto record = [](void* ctx, M68000&, const M68000MemoryAccess& access) -> uint32_t {
        static_cast<Seen*>(ctx)->addresses.push_back(access.address);
        return 0;
    };
    const std::vector<M68000::AddressRange> ranges = {{0x4010, 2}, {0x4020, 4}};
    cpu_.Reset();
    Seen narrowed;
    cpu_.SetMemoryHookRanges(ranges.data(), ranges.size());
    cpu_.SetMemoryHook(record, &narrowed);
    cpu_.Execute(200);
    EXPECT_EQ(narrowed.addresses, (std::vector<uint32_t>{0x4010, 0x401E, 0x4023}));

    // A range running past the end of the address space leaves the whole page to the hook.
    const std::vector<M68000::AddressRange> wrapping = {{0x4010, 2}, {0xFFFFFE, 4}};
    cpu_.Reset();
    Seen wide;
    cpu_.SetMemoryHookRanges(wrapping.data(), wrapping.size());
    cpu_.SetMemoryHook(record, &wide);
    cpu_.Execute(200);
    EXPECT_EQ(wide.addresses, (std::vector<uint32_t>{0x4000, 0x4010, 0x401E, 0x4023, 0x4030}));
}

// The debugger sets its hook and ranges again at every stop: the same ranges keep working (with a new
// hook's context too), other ranges replace them, and a hook taken away and set again sees the accesses
// again. Accesses in other 64-byte blocks of the watched page, or one reaching into a range's block
// from below, are told apart exactly.
TEST_F(CpuFixture, MemoryHookRangesSetAgainOrChangedTakeEffect)
{
    // move.l d0,$403E; move.w d0,$4080; move.w d0,$40C2; bra.s *
    Code(kProgram, {0x21C0, 0x403E, 0x31C0, 0x4080, 0x31C0, 0x40C2, 0x60FE});
    using Seen = std::vector<uint32_t>;
    const auto record = [](void* ctx, M68000&, const M68000MemoryAccess& access) -> uint32_t {
        static_cast<Seen*>(ctx)->push_back(access.address);
        return 0;
    };
    const auto run = [&](const std::vector<M68000::AddressRange>& ranges, M68000::MemoryHook hook) {
        Seen seen;
        cpu_.Reset();
        cpu_.SetMemoryHookRanges(ranges.data(), ranges.size());
        cpu_.SetMemoryHook(hook, hook ? &seen : nullptr);
        cpu_.Execute(200);
        return seen;
    };
    const std::vector<M68000::AddressRange> low = {{0x4040, 1}};
    const std::vector<M68000::AddressRange> high = {{0x40C2, 2}};
    EXPECT_EQ(run(low, record), (Seen{0x403E}));
    EXPECT_EQ(run(low, record), (Seen{0x403E}));
    EXPECT_EQ(run(high, record), (Seen{0x40C2}));
    EXPECT_EQ(run(high, nullptr), (Seen{}));
    EXPECT_EQ(run(high, record), (Seen{0x40C2}));
    EXPECT_EQ(run({}, record), (Seen{0x403E, 0x4080, 0x40C2}));
    EXPECT_EQ(run(low, record), (Seen{0x403E}));
}

TEST_F(CpuFixture, ExceptionHookStopsAtTheHandler)
{
    Code(kProgram, {0x4E40, 0x60FE});  // trap #0
    Code(0x3000, {0x60FE});
    Vector(32, 0x3000);
    cpu_.Reset();
    struct Seen {
        int vector = 0;
        uint32_t pc = 0;
    } seen;
    cpu_.SetExceptionHook(
        [](void* ctx, M68000&, int vector, uint32_t pc) {
            *static_cast<Seen*>(ctx) = {vector, pc};
            return true;
        },
        &seen);
    cpu_.Execute(1000);
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::ExceptionHook);
    EXPECT_EQ(seen.vector, 32);
    EXPECT_EQ(seen.pc, kProgram + 2);
    EXPECT_EQ(cpu_.Pc(), 0x3000u);
    EXPECT_EQ(LongAt(cpu_.Registers().a[7] + 2), kProgram + 2);
}

// A line-A word the hook takes is an emulator trap: the hook's register changes stand, execution goes on
// after the word, no exception. A word it declines takes the line-A exception as without a hook.
TEST_F(CpuFixture, LineAHookMakesATrapOfTheWordsItTakes)
{
    Code(kProgram, {0x7005, 0xA00E, 0x5280, 0xA00F, 0x60FE});  // moveq #5,d0; $A00E; addq.l #1,d0; $A00F
    Code(0x3000, {0x60FE});
    Vector(10, 0x3000);
    cpu_.Reset();
    struct Seen {
        std::vector<uint16_t> opcodes;
        uint32_t pc = 0;
    } seen;
    cpu_.SetLineAHook(
        [](void* ctx, M68000& cpu, uint32_t pc, uint16_t opcode) {
            auto& s = *static_cast<Seen*>(ctx);
            s.opcodes.push_back(opcode);
            if (opcode != 0xA00E) return false;
            s.pc = pc;
            vsl::builtin::M68000Registers regs = cpu.Registers();
            regs.d[0] *= 10;
            cpu.SetRegisters(regs);
            return true;
        },
        &seen);
    cpu_.Execute(200);
    EXPECT_EQ(seen.opcodes, (std::vector<uint16_t>{0xA00E, 0xA00F}));
    EXPECT_EQ(seen.pc, kProgram + 2);
    EXPECT_EQ(cpu_.Registers().d[0], 51u) << "the hook's D0, then the instruction after the trap word";
    EXPECT_EQ(cpu_.Pc(), 0x3000u) << "the declined word took its exception";
    EXPECT_EQ(LongAt(cpu_.Registers().a[7] + 2), kProgram + 6);
}

TEST_F(CpuFixture, UnmappedAndReadOnlyMemoryGoThroughTheBus)
{
    Code(kProgram, {0x1439, 0x00DF, 0xF000, 0x13C2, 0x00DF, 0xF001, 0x33FC, 0x1234, 0x00F8, 0x0010, 0x4E70, 0x60FE});
    // move.b $dff000,d2; move.b d2,$dff001; move.w #$1234,$f80010; reset; bra.s *
    rom_[0x10] = 0xAB;
    cpu_.Reset();
    cpu_.Execute(200);
    ASSERT_EQ(busReads_.size(), 1u);
    EXPECT_EQ(busReads_[0], 0xDFF000u);
    EXPECT_EQ(cpu_.Registers().d[2] & 0xFF, 0x5Au);
    ASSERT_EQ(busWrites_.size(), 2u);
    EXPECT_EQ(busWrites_[0].address, 0xDFF001u);
    EXPECT_EQ(busWrites_[0].value, 0x5Au);
    EXPECT_EQ(busWrites_[1].address, 0xF80010u);  // ROM page: the write goes to the bus instead
    EXPECT_EQ(rom_[0x10], 0xAB);
    EXPECT_EQ(resets_, 1);
}

TEST_F(CpuFixture, DoubleFaultHaltsUntilReset)
{
    Long(0, 0x7FFF);           // odd supervisor stack
    Code(kProgram, {0x3010});  // move.w (a0),d0 with a0 odd
    cpu_.Reset();
    auto regs = cpu_.Registers();
    regs.a[0] = 0x101;
    cpu_.SetRegisters(regs);
    cpu_.Execute(100);
    EXPECT_TRUE(cpu_.Halted());
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::Halted);
    Long(0, kStack);
    cpu_.Reset();
    EXPECT_FALSE(cpu_.Halted());
    EXPECT_EQ(cpu_.Pc(), kProgram);
}

TEST_F(CpuFixture, StateRoundTripsAndInstancesAreIndependent)
{
    Code(kProgram, {0x7000, 0x5280, 0x60FC});
    cpu_.Reset();
    cpu_.Execute(500);
    const auto saved = cpu_.State();

    std::vector<uint8_t> otherRam(ram_);
    M68000 other;
    other.MapMemory(0, 0x10000, otherRam.data(), true);
    other.SetState(saved);
    other.Execute(300);
    cpu_.Execute(300);
    EXPECT_EQ(other.Registers().d[0], cpu_.Registers().d[0]);
    EXPECT_EQ(other.Pc(), cpu_.Pc());
    EXPECT_EQ(other.Cycles(), cpu_.Cycles());

    other.SetInterruptLevel(7);  // nothing of this reaches the first CPU
    EXPECT_EQ(cpu_.InterruptLevel(), 0);
    cpu_.SetState(saved);
    EXPECT_EQ(cpu_.Registers().d[0], saved.regs.d[0]);
    EXPECT_EQ(cpu_.Cycles(), saved.cycles);
}

TEST_F(CpuFixture, RequestStopFromABusCallbackEndsTheRun)
{
    Code(kProgram, {0x1439, 0x00DF, 0xF000, 0x7605, 0x60FE});  // move.b $dff000,d2; moveq #5,d3
    M68000Bus bus;
    bus.context = &cpu_;
    bus.read8 = [](void* cpu, uint32_t) -> uint8_t {
        static_cast<M68000*>(cpu)->RequestStop();
        return 0;
    };
    cpu_.SetBus(bus);
    cpu_.Reset();
    cpu_.Execute(1000);
    EXPECT_EQ(cpu_.LastStopReason(), M68000StopReason::Requested);
    EXPECT_EQ(cpu_.Pc(), kProgram + 6);
    EXPECT_EQ(cpu_.Registers().d[3], 0u);
}

// A bus that notes each access with the instruction the CPU says makes it; reads give `value`.
struct AccessLog {
    M68000* cpu = nullptr;
    uint16_t value = 0;
    std::vector<std::pair<uint32_t, uint32_t>> accesses;  // address, instruction

    void Note(uint32_t address) { accesses.emplace_back(address, cpu->InstructionPc()); }
    M68000Bus Bus()
    {
        M68000Bus bus;
        bus.context = this;
        bus.read8 = [](void* self, uint32_t address) -> uint8_t {
            static_cast<AccessLog*>(self)->Note(address);
            return static_cast<uint8_t>(static_cast<AccessLog*>(self)->value);
        };
        bus.read16 = [](void* self, uint32_t address) -> uint16_t {
            static_cast<AccessLog*>(self)->Note(address);
            return static_cast<AccessLog*>(self)->value;
        };
        bus.write8 = [](void* self, uint32_t address, uint8_t) { static_cast<AccessLog*>(self)->Note(address); };
        bus.write16 = [](void* self, uint32_t address, uint16_t) { static_cast<AccessLog*>(self)->Note(address); };
        return bus;
    }
};

// A bus callback is told which instruction makes the access (the event log names it): instructions of
// every length, one whose extension words run on into the next 4 KiB block of code and the one after it,
// met in a chain of instructions, and one at a time.
TEST_F(CpuFixture, BusCallbacksSeeTheAddressOfTheInstructionMakingTheAccess)
{
    // Assembled with m68k-linux-gnu-as -m68000 (its listing gives the offsets from kProgram):
    //   $000 lea $bfe001,a0            $012 move.l #$12345678,$dff040  $020 bra.w next
    //   $006 move.w d0,$dff180         $01c move.b (a0),d2             $ff8 next: nop
    //   $00c move.w $dff006,d1         $01e moveq #7,d3                $ffa move.w #$1234,$dff096
    //   $1002 move.b d3,(a0)           $1004 bra.s *
    Code(kProgram, {0x41F9, 0x00BF, 0xE001, 0x33C0, 0x00DF, 0xF180, 0x3239, 0x00DF, 0xF006, 0x23FC, 0x1234, 0x5678,
                    0x00DF, 0xF040, 0x1410, 0x7607, 0x6000, 0x0FD6});
    Code(kProgram + 0xFF8, {0x4E71, 0x33FC, 0x1234, 0x00DF, 0xF096, 0x1083, 0x60FE});
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0xDFF180, kProgram + 0x006}, {0xDFF006, kProgram + 0x00C}, {0xDFF040, kProgram + 0x012},
        {0xDFF042, kProgram + 0x012}, {0xBFE001, kProgram + 0x01C}, {0xDFF096, kProgram + 0xFFA},
        {0xBFE001, kProgram + 0x1002}};
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "one instruction at a time" : "in one run");
        AccessLog seen{&cpu_, 0, {}};
        cpu_.SetBus(seen.Bus());
        cpu_.Reset();
        if (stepping) {
            for (int i = 0; i < 12; ++i) cpu_.Step();
        } else {
            cpu_.Execute(400);
        }
        EXPECT_EQ(cpu_.Pc(), kProgram + 0x1004);
        EXPECT_EQ(seen.accesses, expected);
    }
}

// The same after instructions on registers alone, which the interpreter runs with less bookkeeping: each
// instruction with a memory operand below comes right after one of them, and the bus callback still names
// it, not the instruction before (its register forms are among those that run so).
TEST_F(CpuFixture, BusCallbacksAfterRegisterOnlyInstructionsSeeTheRightInstruction)
{
    // Each from m68k-linux-gnu-as -m68000: the (a0) operand reads, writes, or reads and then writes $dff000.
    const struct {
        const char* what;
        uint16_t op;
        int accesses;
    } cases[] = {
        {"add.w (a0),d0", 0xD050, 1},  {"sub.w (a0),d0", 0x9050, 1},  {"and.w (a0),d0", 0xC050, 1},
        {"or.w (a0),d0", 0x8050, 1},   {"cmp.w (a0),d0", 0xB050, 1},  {"adda.w (a0),a1", 0xD2D0, 1},
        {"suba.w (a0),a1", 0x92D0, 1}, {"cmpa.w (a0),a1", 0xB2D0, 1}, {"addq.w #1,(a0)", 0x5250, 2},
        {"subq.w #1,(a0)", 0x5350, 2}, {"move.w (a0),d1", 0x3210, 1}, {"move.w d0,(a0)", 0x3080, 1},
        {"eor.w d0,(a0)", 0xB150, 2},  {"neg.w (a0)", 0x4450, 2},     {"tst.w (a0)", 0x4A50, 1},
    };
    // Instructions on registers alone, one before each of the above in turn: moveq #1,d0, swap d0,
    // lsl.l #2,d0, lsl.l d1,d0, ext.l d0 and add.l d1,d0.
    const uint16_t before[] = {0x7001, 0x4840, 0xE588, 0xE3A8, 0x48C0, 0xD081};
    uint32_t at = kProgram;
    Code(at, {0x41F9, 0x00DF, 0xF000});  // lea $dff000,a0
    at += 6;
    std::vector<std::pair<uint32_t, uint32_t>> expected;  // address, instruction
    for (size_t i = 0; i < std::size(cases); ++i) {
        Code(at, {before[i % std::size(before)], cases[i].op});
        for (int n = 0; n < cases[i].accesses; ++n) expected.emplace_back(0xDFF000, at + 2);
        at += 4;
    }
    Code(at, {0x60FE});  // bra.s *
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "one instruction at a time" : "in one run");
        AccessLog seen{&cpu_, 0x0101, {}};
        cpu_.SetBus(seen.Bus());
        cpu_.Reset();
        if (stepping) {
            for (size_t i = 0; i < 1 + 2 * std::size(cases); ++i) cpu_.Step();
        } else {
            cpu_.Execute(1000);
        }
        EXPECT_EQ(cpu_.Pc(), at);
        ASSERT_EQ(seen.accesses.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(seen.accesses[i], expected[i]) << "access " << i;
    }
}

// Short branches and DBcc, and instructions on registers alone, keep the CPU's state in registers from
// one instruction to the next while their words lie in the block of the last fetch, and take their
// ordinary road everywhere else. In memory shared with DMA whose bus never waits, every instruction
// takes the ordinary road at the plain times; the same program there must go exactly as in plain
// memory, cut into runs that end after every few cycles (so the chain stops after every kind of
// instruction) on both processors: each run's registers, cycles and instruction count, and the memory
// at the end. The program passes taken and untaken branches in and out of the block, a DBcc that loops,
// runs out and stops on its condition, words that reach past the end of the block, and a branch to an
// odd address, whose address error ends it in the handler (whose words reach past a block's end too).
TEST_F(CpuFixture, BranchesAndRegisterInstructionsGoAsInSharedMemory)
{
    // From m68k-linux-gnu-as -m68000. At $1000: moveq #3,d0; moveq #0,d1; moveq #0,d3; moveq #3,d6;
    // move.l #$12345678,d2; loop1: addq.w #1,d1; eor.l d1,d2; exg d1,d3; exg d3,d1; clr.b d4; tst.w d1;
    // seq d5; btst d0,d2; bne.s 1f; not.w d4; 1: cmp.w #2,d1; beq.s 2f; bra.s 2f; nop; 2: addx.l d1,d2;
    // movea.l d2,a1; move.w a1,d4; dbra d0,loop1; moveq #5,d0; loop2: subq.w #1,d6; tst.w d6;
    // dbeq d0,loop2; bra.w far.
    Code(kProgram, {0x7003, 0x7200, 0x7600, 0x7C03, 0x243C, 0x1234, 0x5678, 0x5241, 0xB382, 0xC343, 0xC741, 0x4204,
                    0x4A41, 0x57C5, 0x0102, 0x6602, 0x4644, 0x0C41, 0x0002, 0x6704, 0x6002, 0x4E71, 0xD581, 0x2242,
                    0x3809, 0x51C8, 0xFFDA, 0x7005, 0x5346, 0x4A46, 0x57C8, 0xFFFA, 0x6000, 0x0FB2});
    // At $1FF0, across the end of the block: back: moveq #7,d3; bra.s odd; far: moveq #1,d0; 3: nop;
    // tst.w d0; dbra d0,3b; bmi.s far; bpl.s next; nop; next: moveq #0,d5; bne.s next; bcc.s back;
    // odd: bra.s odd+3.
    Code(0x1FF0, {0x7607, 0x6016, 0x7001, 0x4E71, 0x4A40, 0x51C8, 0xFFFA, 0x6BF4, 0x6A02, 0x4E71, 0x7A00, 0x66FC,
                  0x64E6, 0x6001});
    // The address error's handler, its words across the end of a block: moveq #-1,d7; addq.l #1,d6; bra.s *
    Code(0x2FFA, {0x7EFF, 0x5286, 0x60FE});
    Vector(3, 0x2FFA);
    ExpectPlainAndSharedAlike(200, [](vsl::builtin::M68000Model, const M68000Registers& last) {
        // Both went all the way: into the handler, with the stack pointer below the fault's frame.
        EXPECT_EQ(last.pc, 0x2FFEu);
        EXPECT_EQ(last.d[7], 0xFFFFFFFFu);
        EXPECT_EQ(last.d[3], 7u);
        EXPECT_LT(last.a[7], kStack);
    });
}

// The instructions with extension words or operands in memory take a road of their own in plain memory
// when their words lie in the fetch block and their operands in the memory window (see FastMove). This
// program runs them in plain and in shared memory (where they take the ordinary roads), cut into runs
// that end every few cycles, as above: every run's registers, cycles and instruction count, and the
// memory at the end, must be the same. It passes MOVE between all modes in all sizes, byte steps of the
// stack pointer, (An)+ on both sides with one register, a write to ROM and reads from ROM and the bus
// after a source's (An)+ (the road gives up after the source has moved An, and must put it back),
// arithmetic, compares and tests on memory, immediates and static bit operations on registers, MOVEM
// both ways, BSR and RTS (to a target in another block, from a stack that crosses a written block),
// a write to the words ahead of it, instructions whose words reach past the end of the block, and an odd
// read whose address error ends it in the handler.
TEST_F(CpuFixture, MemoryOperandInstructionsGoAsInSharedMemory)
{
    // From m68k-linux-gnu-as -m68000 (linked at $1000): lea $4000,a0; lea $4100,a1; moveq #2,d1;
    // move.l #$11223344,(a0); move.w #$5566,4(a0); move.b #$77,6(a0); move.l (a0),d0; move.w 4(a0),d2;
    // move.b 6(a0),d3; move.l (a0)+,(a1)+; move.w (a0)+,-(a1); move.b -(a0),2(a1,d1.w); move.l d0,$4200;
    // move.w $4200,d4; move.l $4202.l,d5; move.w data(pc),d6; move.w 2f(pc,d1.w),d7; bra.s 3f;
    // 2: dc.w 1,2,3 (as $0102,$0304,$0506); 3: move.l #$CAFEF00D,$4204.l; move.b (sp)+,d0; move.b d0,-(sp);
    // lea $4300,a2; move.l a2,a3; move.l #$4300,(a2); move.l (a2)+,(a2)+; move.w (a3)+,0(a3,a3.w);
    // lea $4400,a4; move.l (a4)+,$F80000; move.w (a4)+,$F80010.l; move.w $100000,d2; move.l $F80000,d3;
    // lea $4008,a0; add.l (a0)+,d2; sub.w -(a0),d3; cmp.b 1(a0),d1; and.w (a1),d4; or.l $4200,d5; tst.w -(a1);
    // tst.l 2(a1); tst.b $4201; add.l #$10000,d0; sub.w #3,d1; cmp.l #$11223344,d0; and.b #$F,d2;
    // or.w #$8000,d3; eor.l #$55555555,d4; btst #31,d0; bchg #3,d1; bclr #17,d2; bset #0,d3;
    // movem.l d0-d7/a0-a4,-(sp); movem.l (sp)+,d0-d7/a0-a4; movem.w d0-d3,$4500; movem.w $4500,d4-d7;
    // movem.l d0/a1,8(a0); movem.l 8(a0),d6/a5; lea 1f+2(pc),a2; move.w #$42,(a2); 1: move.w #$1234,d5;
    // bsr.s sub; bsr.w sub; move.l sp,a5; move.l #far,-(sp); rts; back: move.l #$5002,a6; move.l a6,sp;
    // bsr.s sub; move.l #$8000,sp; lea $4000,a0; bra.w edge; sub: addq.l #1,d7; rts;
    // data: dc.w $1357,$2468,$9ABC.
    Code(kProgram,
         {0x41F8, 0x4000, 0x43F8, 0x4100, 0x7202, 0x20BC, 0x1122, 0x3344, 0x317C, 0x5566, 0x0004, 0x117C, 0x0077,
          0x0006, 0x2010, 0x3428, 0x0004, 0x1628, 0x0006, 0x22D8, 0x3318, 0x13A0, 0x1002, 0x21C0, 0x4200, 0x3838,
          0x4200, 0x2A39, 0x0000, 0x4202, 0x3C3A, 0x00EA, 0x3E3B, 0x1004, 0x6006, 0x0102, 0x0304, 0x0506, 0x23FC,
          0xCAFE, 0xF00D, 0x0000, 0x4204, 0x101F, 0x1F00, 0x45F8, 0x4300, 0x264A, 0x24BC, 0x0000, 0x4300, 0x24DA,
          0x379B, 0xB000, 0x49F8, 0x4400, 0x23DC, 0x00F8, 0x0000, 0x33DC, 0x00F8, 0x0010, 0x3439, 0x0010, 0x0000,
          0x2639, 0x00F8, 0x0000, 0x41F8, 0x4008, 0xD498, 0x9660, 0xB228, 0x0001, 0xC851, 0x8AB8, 0x4200, 0x4A61,
          0x4AA9, 0x0002, 0x4A38, 0x4201, 0x0680, 0x0001, 0x0000, 0x5741, 0x0C80, 0x1122, 0x3344, 0x0202, 0x000F,
          0x0043, 0x8000, 0x0A84, 0x5555, 0x5555, 0x0800, 0x001F, 0x0841, 0x0003, 0x0882, 0x0011, 0x08C3, 0x0000,
          0x48E7, 0xFFF8, 0x4CDF, 0x1FFF, 0x48B8, 0x000F, 0x4500, 0x4CB8, 0x00F0, 0x4500, 0x48E8, 0x0201, 0x0008,
          0x4CE8, 0x2040, 0x0008, 0x45FA, 0x0008, 0x34BC, 0x0042, 0x3A3C, 0x1234, 0x6126, 0x6100, 0x0024, 0x2A4F,
          0x2F3C, 0x0000, 0x2014, 0x4E75, 0x2C7C, 0x0000, 0x5002, 0x2E4E, 0x610E, 0x2E7C, 0x0000, 0x8000, 0x41F8,
          0x4000, 0x6000, 0x0ED6, 0x5287, 0x4E75, 0x1357, 0x2468, 0x9ABC});
    // At $1FF8, across the end of the block: edge: move.w 2(a0),d0; move.l 4(a0),d1; move.w (a0),6(a0);
    // move.l d1,-(a0); move.l #$4000,a0; move.l #done,-(sp); rts; far: addq.w #1,d2; jmp back;
    // done: move.w 1(a0),d0.
    Code(0x1FF8, {0x3028, 0x0002, 0x2228, 0x0004, 0x3150, 0x0006, 0x2101, 0x207C, 0x0000, 0x4000, 0x2F3C, 0x0000,
                  0x201A, 0x4E75, 0x5242, 0x4EFA, 0xF0F4, 0x3028, 0x0001});
    // The address error's handler: moveq #-1,d7; addq.l #1,d6; bra.s *
    Code(0x2FFA, {0x7EFF, 0x5286, 0x60FE});
    Vector(3, 0x2FFA);
    ExpectPlainAndSharedAlike(400, [this](vsl::builtin::M68000Model model, const M68000Registers& last) {
        if (model == vsl::builtin::M68000Model::MC68000) {
            // Into the handler, after the whole program: the source's An of the write to ROM put back and
            // moved on once, the word written ahead of the instruction after it read, the far RTS taken.
            EXPECT_EQ(last.pc, 0x2FFEu);
            EXPECT_EQ(last.d[7], 0xFFFFFFFFu);
            EXPECT_EQ(last.a[4], 0x4406u);
            EXPECT_EQ(last.d[5] & 0xFFFF, 0x0042u);
            EXPECT_EQ(LongAt(0x4204), 0xCAFEF00Du);
        }
    });
}

// In memory shared with DMA, the bus's wait for the prefetch that ends an instruction on registers alone
// sees the CPU as that instruction left it: its result in the registers, the instruction count not yet
// moved on, and the next instruction's address as the one being executed. Each instruction here is one
// word, so the closing prefetch of the one at A fetches the word at A + 4 and names A + 2.
TEST_F(CpuFixture, SharedMemoryBusSeesEachRegisterInstructionAsItEnds)
{
    // From m68k-linux-gnu-as -m68000: moveq #1,d0; addq.l #1,d0; swap d0; not.w d0; bra.s *
    Code(kProgram, {0x7001, 0x5280, 0x4840, 0x4640, 0x60FE});
    struct Seen {
        uint64_t instructions;
        uint32_t d0;
        uint32_t instructionPc;
    };
    struct Log {
        M68000* cpu;
        std::vector<Seen> seen;
    } log{&cpu_, {}};
    M68000Bus bus;
    bus.context = &log;
    bus.chipWait = [](void* self, uint64_t) {
        auto* record = static_cast<Log*>(self);
        record->seen.push_back(
            {record->cpu->Instructions(), record->cpu->Registers().d[0], record->cpu->InstructionPc()});
        return uint32_t(2);
    };
    cpu_.SetBus(bus);
    cpu_.SetChipBus(0, 0x10000, true);
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "one instruction at a time" : "in one run");
        cpu_.Reset();
        M68000Registers regs = cpu_.Registers();
        regs.d[0] = 0xFFFFFFFF;
        cpu_.SetRegisters(regs);
        const uint64_t start = cpu_.Instructions();
        log.seen.clear();
        if (stepping) {
            for (int i = 0; i < 6; ++i) cpu_.Step();
        } else {
            cpu_.Execute(60);
        }
        // The result of each instruction, by hand from the listing.
        const uint32_t results[] = {1, 2, 0x00020000, 0x0002FFFF};
        for (uint32_t n = 0; n < std::size(results); ++n) {
            SCOPED_TRACE("instruction " + std::to_string(n));
            const auto found = std::find_if(log.seen.begin(), log.seen.end(), [&](const Seen& s) {
                return s.instructions == start + n && s.instructionPc == kProgram + 2 * (n + 1);
            });
            ASSERT_NE(found, log.seen.end());
            EXPECT_EQ(found->d0, results[n]);
        }
        EXPECT_EQ(cpu_.Registers().d[0], 0x0002FFFFu);
        EXPECT_EQ(cpu_.Pc(), kProgram + 8);
    }
}

// Pages shared with other bus masters: every bus cycle there (instruction words and data alike) asks
// the bus how long it waits, the waits add to the instruction's time, and each bus cycle of an
// instruction is asked for no earlier than 4 cycles after the one before. Other pages never ask, and
// without a wait callback shared pages run at the plain 68000 times the test vectors check.
TEST_F(CpuFixture, SharedPagesWaitForTheBusAndOthersDoNot)
{
    struct Asked {
        std::vector<uint64_t> cycles;
        uint32_t wait = 2;
    } asked;
    M68000Bus bus;
    bus.context = &asked;
    bus.chipWait = [](void* self, uint64_t cycle) {
        auto* record = static_cast<Asked*>(self);
        record->cycles.push_back(cycle);
        return record->wait;
    };
    // move.w $4000.w,d0 twice, then bra.s *: 12 cycles each (opcode, extension word, data).
    const std::initializer_list<uint16_t> program = {0x3038, 0x4000, 0x3038, 0x4000, 0x60FE};
    Code(kProgram, program);
    uint32_t at = 0;
    for (uint16_t w : program) {
        rom_[at++] = uint8_t(w >> 8);
        rom_[at++] = uint8_t(w);
    }
    auto run = [&](uint32_t pc) {
        M68000Registers regs = cpu_.Registers();
        regs.pc = pc;
        cpu_.SetRegisters(regs);
        asked.cycles.clear();
        const uint64_t before = cpu_.Cycles();
        cpu_.Step();
        cpu_.Step();
        return cpu_.Cycles() - before;
    };
    const struct {
        const char* what;
        bool withBus;
        uint32_t pc;
        uint64_t cycles;
        size_t asks;
    } cases[] = {
        {"code in ROM, data in shared RAM", true, 0xF80000, 2 * (12 + 2), 2},
        {"code and data in shared RAM", true, kProgram, 2 * (12 + 3 * 2), 6},
        {"no wait callback", false, kProgram, 2 * 12, 0},
    };
    cpu_.SetChipBus(0, 0x10000, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cpu_.SetBus(c.withBus ? bus : M68000Bus{});
        EXPECT_EQ(run(c.pc), c.cycles);
        EXPECT_EQ(asked.cycles.size(), c.asks);
        for (size_t i = 1; i < asked.cycles.size(); ++i) EXPECT_GE(asked.cycles[i], asked.cycles[i - 1] + 4);
        EXPECT_EQ(cpu_.Registers().d[0] & 0xFFFF, WordAt(0x4000));
    }
    // The same code with the page no longer shared asks nothing.
    cpu_.SetChipBus(0, 0x10000, false);
    cpu_.SetBus(bus);
    EXPECT_EQ(run(kProgram), 2u * 12u);
    EXPECT_TRUE(asked.cycles.empty());
}

// The instructions of the shared-bus tables below, each as its words: every size and addressing mode
// of MOVE from and to each mode, ADD to and from memory and CLR, then MOVEM, LEA and PEA, JSR, JMP and
// RTS, a taken and a fallen-through branch and DBcc.
std::vector<std::vector<uint16_t>> SharedBusCases()
{
    // Source operands by mode: the mode and register field, and the extension words.
    struct Ea {
        uint16_t field;
        std::vector<uint16_t> ext;
        bool byteOk;   // allowed for bytes (not An)
        bool dataAlt;  // allowed as a destination
    };
    auto eas = [](int size) {
        std::vector<Ea> list = {
            {0x01, {}, true, true},        {0x09, {}, false, false},     {0x10, {}, true, true},
            {0x18, {}, true, true},        {0x20, {}, true, true},       {0x28, {0x0010}, true, true},
            {0x30, {0x1004}, true, true},  {0x38, {0x4010}, true, true}, {0x39, {0x0000, 0x4020}, true, true},
            {0x3A, {0x0100}, true, false}, {0x3B, {0x1010}, true, false}};
        list.push_back(size == 4 ? Ea{0x3C, {0x89AB, 0xCDEF}, true, false} : Ea{0x3C, {0x00A5}, true, false});
        return list;
    };
    std::vector<std::vector<uint16_t>> cases;
    const int sizes[] = {1, 2, 4};
    for (int size : sizes) {
        const uint16_t moveSize = size == 1 ? 0x1000 : size == 2 ? 0x3000 : 0x2000;
        const uint16_t aluSize = size == 1 ? 0x00 : size == 2 ? 0x40 : 0x80;
        for (const Ea& ea : eas(size)) {
            if (size == 1 && !ea.byteOk) continue;
            // move.s <ea>,d0 and move.s d2,<ea>
            std::vector<uint16_t> w = {uint16_t(moveSize | ea.field)};
            w.insert(w.end(), ea.ext.begin(), ea.ext.end());
            cases.push_back(w);
            // add.s <ea>,d3
            w = {uint16_t(0xD600 | aluSize | ea.field)};
            w.insert(w.end(), ea.ext.begin(), ea.ext.end());
            cases.push_back(w);
            if (ea.dataAlt) {
                const uint16_t reg = ea.field & 7, mode = (ea.field >> 3) & 7;
                w = {uint16_t(moveSize | reg << 9 | mode << 6 | 0x02)};
                w.insert(w.end(), ea.ext.begin(), ea.ext.end());
                cases.push_back(w);
                // move.s <ea>,<ea> with the same operand on both sides
                w = {uint16_t(moveSize | reg << 9 | mode << 6 | ea.field)};
                w.insert(w.end(), ea.ext.begin(), ea.ext.end());
                w.insert(w.end(), ea.ext.begin(), ea.ext.end());
                cases.push_back(w);
                // add.s d2,<ea> (memory only), clr.s <ea>
                if (mode >= 2) {
                    w = {uint16_t(0xD500 | aluSize | ea.field)};
                    w.insert(w.end(), ea.ext.begin(), ea.ext.end());
                    cases.push_back(w);
                }
                w = {uint16_t(0x4200 | aluSize | ea.field)};
                w.insert(w.end(), ea.ext.begin(), ea.ext.end());
                cases.push_back(w);
            }
        }
    }
    // movem both ways and sizes, lea, pea, jsr (an), jmp abs.w, bsr/rts, branches, dbra.
    const std::vector<std::vector<uint16_t>> more = {{0x48E7, 0xF0F0},
                                                     {0x4CDF, 0x0F0F},
                                                     {0x48A7, 0xF0F0},
                                                     {0x4C98, 0x00FF},
                                                     {0x48D0, 0x0303, 0x4CE8, 0x0303, 0x0008},
                                                     {0x41F9, 0x0000, 0x4300},
                                                     {0x4878, 0x4400},
                                                     {0x4EB8, 0x1100},
                                                     {0x4EF8, 0x1100},
                                                     {0x6100, 0x00FE},
                                                     {0x6704},
                                                     {0x6604},
                                                     {0x51CB, 0x00FE},
                                                     {0x5249, 0x3F02, 0x3A1F},
                                                     {0x48E7, 0xFFFE, 0x4CDF, 0x7FFF}};
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// Every bus cycle in memory shared with DMA, as the bus sees it: a table of instructions in every size
// and addressing mode (MOVE from and to each mode, ADD to and from memory, CLR, MOVEM, LEA and PEA, JSR,
// JMP and RTS, a taken and a fallen-through branch, DBcc), each run alone in shared memory on both
// processors with a bus whose waits vary by cycle. For each, the cycle of every bus cycle asked about,
// the instruction count then, the cycles in all, the registers and the memory written make one hash,
// which must be the same by the plain roads (a memory hook set) and must stay what it was: a cheaper
// road to the shared bus that asks at another cycle, one time more or less, or waits another time,
// changes it.
TEST_F(CpuFixture, SharedBusCyclesOfEveryModeStayAsTheyWere)
{
    struct Recorder {
        M68000* cpu;
        BusHash hash;
        uint64_t instructions = 0;  // the count the run began with
    } recorder{&cpu_, {}};
    M68000Bus bus;
    bus.context = &recorder;
    bus.chipWait = [](void* self, uint64_t cycle) {
        auto* r = static_cast<Recorder*>(self);
        r->hash.Mix(cycle);
        r->hash.Mix(r->cpu->Instructions() - r->instructions);
        // 0 to 6 cycles, in steps of 2, varying with the cycle asked at.
        return uint32_t((cycle * 7 + cycle / 5) % 4 * 2);
    };
    struct Case {
        std::vector<uint16_t> words;
    };
    std::vector<Case> cases;
    for (const auto& w : SharedBusCases()) cases.push_back({w});
    Code(0x1100, {0x7001, 0x4E75});  // moveq #1,d0; rts

    // One case from reset, after a NOP (the run loop dispatches the first instruction, the chain the
    // rest): the hash of everything the bus and the CPU show. A memory hook that does nothing sends
    // every instruction through the run loop and every data access through the hook's road, the plain
    // roads to the shared bus.
    const auto run = [&](const Case& c, bool watched) {
        LayBusCase(c.words);
        StartBusCase(watched, kProgram, 1000);  // every run from the same cycle, for the same waits
        BusHash& hash = recorder.hash;
        hash = {};
        const uint64_t instructions = cpu_.Instructions();
        recorder.instructions = instructions;
        hash.Mix(uint64_t(cpu_.Execute(160)));
        hash.Mix(cpu_.Instructions() - instructions);
        const M68000Registers after = cpu_.Registers();
        for (uint32_t d : after.d) hash.Mix(d);
        for (uint32_t a : after.a) hash.Mix(a);
        hash.Mix(after.pc);
        hash.Mix(after.sr);
        hash.Mix(cpu_.Cycles());
        MixBusCaseMemory(hash);
        cpu_.SetMemoryHook(nullptr, nullptr);
        return hash.value;
    };
    uint64_t all = 0;
    for (const auto model : {vsl::builtin::M68000Model::MC68000, vsl::builtin::M68000Model::MC68EC020}) {
        cpu_.SetModel(model);
        cpu_.SetBus(bus);
        cpu_.SetChipBus(0, 0x10000, true);
        for (size_t i = 0; i < cases.size(); ++i) {
            const uint64_t hash = run(cases[i], false);
            EXPECT_EQ(hash, run(cases[i], true)) << "case " << i << ", first word " << cases[i].words[0];
            all = all * 31 + hash;
        }
    }
    EXPECT_EQ(cases.size(), 178u);
    EXPECT_EQ(all, 13386398596013133147ull);
}

// The same instructions with a bus that stands for DMA sharing the operands' memory: each time the CPU
// waits for its slot, the memory around the operands goes into the hash as the wait finds it, and is
// then written over (as a DMA channel would while the CPU waits). A read reads after its wait, and a
// write writes after its own and before the next, so the hash must be the same by the roads straight
// to the shared pages as by the plain roads (a memory hook set); a road that took its operand before
// its wait, or wrote before it, changes it.
TEST_F(CpuFixture, SharedDataAccessesMeetTheMemoryTheirWaitLeft)
{
    struct Dma {
        std::vector<uint8_t>* ram;
        BusHash hash;
        uint16_t round = 0;
        void Mix(uint64_t v) { hash.Mix(v); }
    } dma{&ram_, {}};
    M68000Bus bus;
    bus.context = &dma;
    bus.chipWait = [](void* self, uint64_t cycle) {
        auto* d = static_cast<Dma*>(self);
        d->Mix(cycle);
        ++d->round;
        std::vector<uint8_t>& ram = *d->ram;
        for (uint32_t a = 0x4000; a < 0x4100; a += 2) {
            d->Mix(uint64_t(ram[a]) << 8 | ram[a + 1]);
            const uint16_t v = uint16_t(a * 0x9E37 + d->round * 0x0101);
            ram[a] = uint8_t(v >> 8);
            ram[a + 1] = uint8_t(v);
        }
        return uint32_t(cycle % 3 * 2);
    };
    std::vector<std::vector<uint16_t>> cases = SharedBusCases();
    Code(0x1100, {0x7001, 0x4E75});  // moveq #1,d0; rts
    const auto run = [&](const std::vector<uint16_t>& words, bool watched) {
        LayBusCase(words);
        StartBusCase(watched, kProgram, 1000);
        dma.hash = {};
        dma.round = 0;
        cpu_.Execute(160);
        const M68000Registers after = cpu_.Registers();
        for (uint32_t d : after.d) dma.Mix(d);
        for (uint32_t a : after.a) dma.Mix(a);
        dma.Mix(cpu_.Cycles());
        MixBusCaseMemory(dma.hash);
        cpu_.SetMemoryHook(nullptr, nullptr);
        return dma.hash.value;
    };
    for (const auto model : {vsl::builtin::M68000Model::MC68000, vsl::builtin::M68000Model::MC68EC020}) {
        SCOPED_TRACE(model == vsl::builtin::M68000Model::MC68000 ? "68000" : "68EC020");
        cpu_.SetModel(model);
        cpu_.SetBus(bus);
        cpu_.SetChipBus(0, 0x10000, true);
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(run(cases[i], false), run(cases[i], true)) << "case " << i << ", first word " << cases[i][0];
    }
}

// A shared bus of lines of slots for the chip view's tests: slots held by the display, the bus's answer
// to chipWait, and the view of each line it answered on, opened for the CPU.
struct ChipLines {
    using M68000ChipView = vsl::builtin::M68000ChipView;
    static constexpr uint64_t kSlots = 227;  // a line's slots, two CPU cycles each; line n begins at 2 * kSlots * n
    M68000* cpu = nullptr;
    bool view = true;  // whether the bus opens the view of the line it answered on
    // The slots of a line whose bus cycles the view answers (half its span), up to all of them. A bus
    // cycle asked for past them, which the view leaves to chipWait, passes the first slot it could take
    // there (for a bus master the view's tables do not show).
    uint64_t viewSlots = kSlots;
    uint64_t asks = 0;
    std::array<uint64_t, M68000ChipView::kRingSize> bookings{};
    std::array<uint8_t, kSlots> freeAhead{};
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // what reached write8 and write16
    // The display's slots: runs of held slots of every length up to 7, a different pattern on each
    // line.
    static bool Held(uint64_t line, uint64_t slot)
    {
        const uint64_t x = (slot + line * 37) % 23;
        return x < (line + slot / 29) % 8;
    }
    void Open(uint64_t line)
    {
        if (!view) return;
        for (uint64_t j = 0; j < kSlots; ++j) {
            uint64_t k = j;
            while (k < kSlots && Held(line, k)) ++k;
            freeAhead[j] = uint8_t(k - j);
        }
        M68000ChipView v;
        v.base = 2 * kSlots * line - 1;
        v.span = 2 * viewSlots;
        v.lineStart = line * kSlots;
        v.lineSlots = kSlots;
        v.freeAhead = freeAhead.data();
        v.bookings = bookings.data();
        cpu->SetChipView(v);
    }
    // Bookings of other bus masters (users 1 and 3) on every fifth slot of three in seven. With
    // `everyUser`, entries of every user code (free and the CPU's among them) on every third entry of
    // the ring, for the slots from `first` on that the entries stand for, a quarter of them left over
    // from the slot a ring's length before (which hold nothing).
    bool everyUser = false;
    void BookOthers(uint64_t first = 0)
    {
        constexpr uint64_t kRing = M68000ChipView::kRingSize;
        for (uint64_t i = 0; i < kRing; ++i) {
            if (everyUser) {
                const uint64_t slot = first + (i + kRing - first % kRing) % kRing;
                const uint64_t of = i % 4 == 0 ? slot - kRing : slot;
                bookings[i] = i % 3 == 0 ? of << 4 | (i / 3 % 16) : 0;
            } else {
                bookings[i] = i % 5 == 0 && i % 7 < 3 ? i << 4 | (i % 2 ? 1 : 3) : 0;
            }
        }
    }
    // This bus: its chipWait (Wait) and its writes (kept in `writes`); reads are left to the defaults.
    M68000Bus Bus()
    {
        M68000Bus bus;
        bus.context = this;
        bus.chipWait = &Wait;
        bus.write8 = [](void* self, uint32_t address, uint8_t value) {
            static_cast<ChipLines*>(self)->writes.push_back({address, value});
        };
        bus.write16 = [](void* self, uint32_t address, uint16_t value) {
            static_cast<ChipLines*>(self)->writes.push_back({address, value});
        };
        return bus;
    }
    // chipWait: the first slot at or after the one the cycle starts with that the display leaves free
    // and no one else booked, booked for the CPU.
    static uint32_t Wait(void* self, uint64_t cycle)
    {
        auto* l = static_cast<ChipLines*>(self);
        ++l->asks;
        uint64_t line = (cycle + 1) / (2 * kSlots);
        uint64_t j = (cycle + 1 - 2 * kSlots * line) / 2;
        bool pass = cycle + 1 - 2 * kSlots * line >= 2 * l->viewSlots;
        for (;; ++j) {
            if (j == kSlots) {
                ++line;
                j = 0;
            }
            const uint64_t slot = line * kSlots + j;
            const uint64_t entry = l->bookings[slot % M68000ChipView::kRingSize];
            const uint64_t user = entry & 15;
            if (Held(line, j) ||
                ((entry >> 4) == slot && user != M68000ChipView::kFree && user != M68000ChipView::kCpu))
                continue;
            if (pass) {
                pass = false;
                continue;
            }
            l->bookings[slot % M68000ChipView::kRingSize] = slot << 4 | M68000ChipView::kCpu;
            l->Open(line);
            return uint32_t(2 * kSlots * line + 2 * j - cycle);
        }
    }
};

// The chip view, with which the CPU finds its slots of the shared bus itself: each instruction of the
// shared-bus table, in shared memory and from code outside it, on both processors, runs on a bus whose
// lines have slots held by the display and slots booked by other bus masters, started at cycles that
// spread the runs over the lines' ends. Every run must book the same slots, take the same time and
// leave the same registers and memory with the view open (where the CPU's own roads answer, a long's
// two word cycles found in one look among them), with the view never opened (every bus cycle asks the
// bus), and with a memory hook set (the plain roads, each word cycle on its own).
TEST_F(CpuFixture, TheChipViewTakesTheSlotsTheBusWould)
{
    using vsl::builtin::M68000ChipView;
    constexpr uint64_t kSlots = ChipLines::kSlots;
    ChipLines lines;
    lines.cpu = &cpu_;
    const M68000Bus bus = lines.Bus();
    const std::vector<std::vector<uint16_t>> cases = SharedBusCases();
    Code(0x1100, {0x7001, 0x4E75});  // moveq #1,d0; rts
    enum Road { kView, kNoView, kPlain };
    // The hash of what a run leaves: the slots booked, the time, the registers and the memory.
    const auto run = [&](const std::vector<uint16_t>& words, uint32_t origin, uint64_t start, Road road) {
        for (uint32_t a = 0x4000; a < 0x4100; a += 2) Word(a, uint16_t(a * 0x9E37));
        std::vector<uint16_t> program = {kNop};
        program.insert(program.end(), words.begin(), words.end());
        program.resize(program.size() + 64, kNop);
        for (size_t i = 0; i < program.size(); ++i) {
            uint8_t* at = origin >= 0xF80000 ? &rom_[origin - 0xF80000 + 2 * i] : &ram_[origin + 2 * i];
            at[0] = uint8_t(program[i] >> 8);
            at[1] = uint8_t(program[i]);
        }
        lines.BookOthers((start + 1) / 2);
        lines.view = road != kNoView;
        StartBusCase(road == kPlain, origin, start);
        cpu_.CloseChipView();
        lines.Open((start + 1) / (2 * kSlots));
        uint64_t hash = 1469598103934665603ull;
        const auto mix = [&hash](uint64_t v) {
            for (int i = 0; i < 8; ++i) {
                hash ^= (v >> (8 * i)) & 0xFF;
                hash *= 1099511628211ull;
            }
        };
        const uint64_t instructions = cpu_.Instructions();
        mix(uint64_t(cpu_.Execute(160)));
        cpu_.CloseChipView();
        mix(cpu_.Instructions() - instructions);
        for (uint64_t entry : lines.bookings) mix(entry);
        const M68000Registers after = cpu_.Registers();
        for (uint32_t d : after.d) mix(d);
        for (uint32_t a : after.a) mix(a);
        mix(after.pc);
        mix(after.sr);
        mix(cpu_.Cycles());
        for (uint32_t a = 0x4000; a < 0x4500; a += 2) mix(WordAt(a));
        for (uint32_t a = kStack - 0x80; a < kStack; a += 2) mix(WordAt(a));
        cpu_.SetMemoryHook(nullptr, nullptr);
        return hash;
    };
    uint64_t askedWithView = 0, askedWithout = 0;
    for (const auto model : {vsl::builtin::M68000Model::MC68000, vsl::builtin::M68000Model::MC68EC020}) {
        cpu_.SetModel(model);
        cpu_.SetBus(bus);
        cpu_.SetChipBus(0, 0x10000, true);
        for (const uint32_t origin : {kProgram, 0xF80000u}) {
            for (size_t i = 0; i < 2 * cases.size(); ++i) {
                // Each case with the first bookings, then with entries of every user.
                lines.everyUser = i >= cases.size();
                SCOPED_TRACE("case " + std::to_string(i % cases.size()) + ", code at " + std::to_string(origin) +
                             (lines.everyUser ? ", entries of every user" : ""));
                const std::vector<uint16_t>& words = cases[i % cases.size()];
                const uint64_t start = 10 * 2 * kSlots + (i * 37) % (2 * kSlots);
                lines.asks = 0;
                const uint64_t hash = run(words, origin, start, kView);
                askedWithView += lines.asks;
                lines.asks = 0;
                EXPECT_EQ(hash, run(words, origin, start, kNoView));
                askedWithout += lines.asks;
                EXPECT_EQ(hash, run(words, origin, start, kPlain));
                // A view that ends short of its line's last slots, whose bus cycles asked for there
                // (the second of a long among them) take other slots than its tables say.
                lines.viewSlots = kSlots - 5;
                const uint64_t shortView = run(words, origin, start, kView);
                EXPECT_EQ(shortView, run(words, origin, start, kNoView)) << "with a view short of its line";
                lines.viewSlots = kSlots;
            }
        }
    }
    // The view answered most bus cycles.
    EXPECT_LT(askedWithView * 3, askedWithout);
    cpu_.SetChipBus(0, 0x10000, false);
}

// Random bytes as code, vectors and data, with the rest of the address space on the bus: whatever the
// program does (illegal opcodes, odd jumps, double faults, STOP), the interpreter stays inside its model.
TEST(M68000RandomCode, RunsWithoutLeavingTheModel)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> ram(0x10000);
        for (auto& b : ram) b = next();
        M68000 cpu;
        cpu.MapMemory(0, 0x10000, ram.data(), true);
        cpu.Reset();
        for (int slice = 0; slice < 200; ++slice) {
            cpu.SetInterruptLevel(next() & 7);
            cpu.Execute(500);
            if (cpu.Halted()) cpu.Reset();
        }
        EXPECT_GT(cpu.Cycles(), 200u * 500u);
    }
}

// ADDQ/SUBQ, the immediate forms and Dn,Dn arithmetic on data registers work on the register's low byte or
// word in place (and ADDQ/SUBQ have an entry for each quick value), which the recorded vectors cover only
// in part: every size, quick value and operation, over values at the edges of each size, with the bytes
// above the operand set, must leave the register, the flags and the time a model of the chip gives.
TEST_F(CpuFixture, ArithmeticOnDataRegistersMatchesAModelOfTheChip)
{
    enum class Op { Add, Sub, And, Or, Eor, Cmp };
    struct Form {
        const char* name;
        Op op;
        int source;  // 0: quick, 1: immediate, 2: D2
    };
    const Form forms[] = {{"addq", Op::Add, 0}, {"subq", Op::Sub, 0}, {"addi", Op::Add, 1}, {"subi", Op::Sub, 1},
                          {"andi", Op::And, 1}, {"ori", Op::Or, 1},   {"eori", Op::Eor, 1}, {"cmpi", Op::Cmp, 1},
                          {"add", Op::Add, 2},  {"sub", Op::Sub, 2},  {"and", Op::And, 2},  {"or", Op::Or, 2},
                          {"eor", Op::Eor, 2},  {"cmp", Op::Cmp, 2}};
    const uint32_t values[] = {0,      1,          0x7F,       0x80,       0xFF,       0x7FFF,     0x8000,
                               0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xFEDCBA98, 0x0000FF01};
    const uint16_t immediateBase[] = {0x0000, 0x0200, 0x0400, 0x0600, 0x0A00, 0x0C00};  // or and sub add eor cmp
    const uint16_t registerBase[] = {0xD000, 0x9000, 0xC000, 0x8000, 0xB000, 0xB000};   // add sub and or eor cmp
    int cases = 0;
    for (const Form& form : forms) {
        for (int size = 0; size < 3; ++size) {
            const int bits = 8 << size;
            const uint64_t mask = (uint64_t(1) << bits) - 1;
            const int sources = form.source == 0 ? 8 : int(std::size(values));
            for (int k = 0; k < sources; ++k) {
                const uint32_t s = form.source == 0 ? uint32_t(k + 1) : values[k];
                std::vector<uint16_t> words;
                if (form.source == 0) {
                    words.push_back(
                        uint16_t(0x5000 | ((k + 1) & 7) << 9 | (form.op == Op::Sub ? 0x100 : 0) | size << 6 | 1));
                } else if (form.source == 1) {
                    const int index = form.op == Op::Or    ? 0
                                      : form.op == Op::And ? 1
                                      : form.op == Op::Sub ? 2
                                      : form.op == Op::Add ? 3
                                      : form.op == Op::Eor ? 4
                                                           : 5;
                    words.push_back(uint16_t(immediateBase[index] | size << 6 | 1));
                    // A byte immediate is the low byte of its word: the high one must not matter.
                    if (size == 0) words.push_back(uint16_t(0xA500 | (s & 0xFF)));
                    if (size == 1) words.push_back(uint16_t(s));
                    if (size == 2) words.insert(words.end(), {uint16_t(s >> 16), uint16_t(s)});
                } else {
                    const int index = int(form.op);
                    const int opmode = form.op == Op::Eor ? 4 + size : size;
                    words.push_back(form.op == Op::Eor ? uint16_t(registerBase[index] | 2 << 9 | opmode << 6 | 1)
                                                       : uint16_t(registerBase[index] | 1 << 9 | opmode << 6 | 2));
                }
                for (const uint32_t d : values) {
                    for (const uint16_t ccr : {uint16_t(0x00), uint16_t(0x1F)}) {
                        // A NOP first, so that the instruction's words lie in the block of the last fetch.
                        uint32_t at = kProgram;
                        Word(at, 0x4E71);
                        at += 2;
                        for (uint16_t w : words) {
                            Word(at, w);
                            at += 2;
                        }
                        Code(at, {0x4E71, 0x4E71});
                        M68000Registers regs;
                        regs.ssp = kStack;
                        regs.a[7] = kStack;
                        regs.pc = kProgram;
                        regs.sr = uint16_t(0x2700 | ccr);
                        regs.d[1] = d;
                        regs.d[2] = s;
                        cpu_.SetRegisters(regs);
                        cpu_.Step();
                        const int cycles = cpu_.Step();

                        const uint64_t a = d & mask, b = s & mask;
                        uint64_t r = 0;
                        bool carry = false, overflow = false;
                        const int top = bits - 1;
                        switch (form.op) {
                        case Op::Add:
                            r = a + b;
                            carry = (r >> bits) & 1;
                            overflow = ((~(a ^ b) & (a ^ r)) >> top) & 1;
                            break;
                        case Op::Sub:
                        case Op::Cmp:
                            r = a - b;
                            carry = b > a;
                            overflow = (((a ^ b) & (a ^ r)) >> top) & 1;
                            break;
                        case Op::And: r = a & b; break;
                        case Op::Or: r = a | b; break;
                        case Op::Eor: r = a ^ b; break;
                        }
                        r &= mask;
                        const bool arith = form.op == Op::Add || form.op == Op::Sub;
                        const bool x = arith ? carry : (ccr & 0x10) != 0;
                        const uint16_t wantCcr = uint16_t((x ? 0x10 : 0) | ((r >> top) & 1 ? 8 : 0) | (r == 0 ? 4 : 0) |
                                                          (overflow ? 2 : 0) | (carry ? 1 : 0));
                        const uint32_t wantD = form.op == Op::Cmp ? d : uint32_t((d & ~mask) | r);
                        int wantCycles = 0;
                        if (form.source == 0) {
                            wantCycles = size == 2 ? 8 : 4;
                        } else if (form.source == 1) {
                            wantCycles = size < 2 ? 8 : form.op == Op::Cmp ? 14 : 16;
                        } else {
                            wantCycles = size < 2 || form.op == Op::Cmp ? (size < 2 ? 4 : 6) : 8;
                        }
                        const M68000Registers after = cpu_.Registers();
                        SCOPED_TRACE(std::string(form.name) + "." + "bwl"[size] + " source " + std::to_string(s) +
                                     " to " + std::to_string(d) + " ccr " + std::to_string(ccr));
                        ASSERT_EQ(after.d[1], wantD);
                        ASSERT_EQ(after.sr & 0x1F, wantCcr);
                        ASSERT_EQ(cycles, wantCycles);
                        ASSERT_EQ(after.pc, at);
                        ++cases;
                    }
                }
            }
        }
    }
    // ADDQ/SUBQ to an address register: the whole register, whatever the size, and no flags.
    for (const bool sub : {false, true}) {
        for (int size = 1; size < 3; ++size) {
            for (int q = 1; q <= 8; ++q) {
                for (const uint32_t v : values) {
                    Code(
                        kProgram,
                        {0x4E71, uint16_t(0x5000 | (q & 7) << 9 | (sub ? 0x100 : 0) | size << 6 | 1 << 3 | 1), 0x4E71});
                    M68000Registers regs;
                    regs.ssp = kStack;
                    regs.a[7] = kStack;
                    regs.pc = kProgram;
                    regs.sr = 0x2715;
                    regs.a[1] = v;
                    cpu_.SetRegisters(regs);
                    cpu_.Step();
                    const int cycles = cpu_.Step();
                    const M68000Registers after = cpu_.Registers();
                    SCOPED_TRACE(std::string(sub ? "subq" : "addq") + "bwl"[size] + " #" + std::to_string(q) + " to " +
                                 std::to_string(v));
                    ASSERT_EQ(after.a[1], sub ? v - uint32_t(q) : v + uint32_t(q));
                    ASSERT_EQ(after.sr, 0x2715);
                    ASSERT_EQ(cycles, 8);
                    ++cases;
                }
            }
        }
    }
    EXPECT_GT(cases, 5000);
}

// A loop looking through memory for a word, as the ROM's search for resident tags, with its rounds taken
// in one step against every round run instruction by instruction (SetPlainScans): over RAM, over ROM,
// running off mapped memory onto the bus, at addresses whose top byte the 68000 ignores, and across
// $80000000 (where the flags the rounds leave change), each cut
// into runs ending every 1 to 97 cycles with now and then a long one, on the 68000 and on the 68EC020
// (whose rounds take half the time). Every run's registers, cycles and instruction count, the bus reads
// and the addresses the loop found must be the same.
TEST_F(CpuFixture, SearchLoopsInOneStepRunAsRoundByRound)
{
    for (const auto model : {vsl::builtin::M68000Model::MC68000, vsl::builtin::M68000Model::MC68EC020}) {
        SCOPED_TRACE(model == vsl::builtin::M68000Model::MC68000 ? "68000" : "68EC020");
        cpu_.SetModel(model);
        SearchLoopsRunAsRoundByRound();
        if (HasFailure()) return;
    }
}

void CpuFixture::SearchLoopsRunAsRoundByRound()
{
    struct Case {
        const char* name;
        uint32_t start, end;         // A2 and D5 as the loop begins
        std::vector<uint32_t> tags;  // where $4AFC lies
        int firstRuns = 1;           // the first run's lengths tried, from 5850 cycles on (1: none)
    };
    const Case cases[] = {
        {"RAM", 0x2000, 0x3000, {0x2000, 0x2002, 0x2468, 0x2801, 0x2FFC, 0x2FFE}},
        {"ROM", 0xF80000, 0xF81000, {0xF80010, 0xF80FFE}},
        {"RAM into the bus", 0xFF00, 0x10100, {0xFF40}},
        {"the top byte set", 0x01002000, 0x01002800, {0x2222}},
        {"nothing found", 0x3000, 0x3400, {}},
        // Dm less An turns from an overflow to none as An passes $80000000 (read at $FFFF00 on, then at
        // 0): a first run ending on each of the cycles around the round that passes it.
        {"across 2^31", 0x7FFFFF00, 0x80000100, {0x7FFFFFF0}, 100},
    };
    std::vector<uint8_t> top(0x10000, 0);
    cpu_.MapMemory(0xFF0000, 0x10000, top.data(), true);
    for (const Case& c : cases) {
        for (int first = 0; first < c.firstRuns; ++first) {
            SCOPED_TRACE(std::string(c.name) + ", first run " + std::to_string(first));
            std::vector<RunPoint> trace[2];
            std::vector<uint32_t> reads[2];
            std::vector<uint8_t> found[2];
            for (const bool plain : {true, false}) {
                std::fill(ram_.begin() + 0x1000, ram_.end(), uint8_t(0));
                std::fill(rom_.begin(), rom_.end(), uint8_t(0));
                std::fill(top.begin(), top.end(), uint8_t(0x11));
                for (uint32_t a = 0x2000; a < 0x10000; a += 2) Word(a, uint16_t(0x4AFB + (a % 7 == 0 ? 2 : 0)));
                for (const uint32_t tag : c.tags) {
                    if ((tag & 0xFFFFFF) >= 0xFF0000) {
                        top[tag & 0xFFFF] = 0x4A;
                        top[(tag & 0xFFFF) + 1] = 0xFC;
                    } else if (tag >= 0xF80000) {
                        rom_[tag - 0xF80000] = 0x4A;
                        rom_[tag - 0xF80000 + 1] = 0xFC;
                    } else {
                        Word(tag & 0xFFFF, 0x4AFC);
                    }
                }
                Code(kProgram, {0x45F9, uint16_t(c.start >> 16), uint16_t(c.start),  // lea start,a2
                                0x2A3C, uint16_t(c.end >> 16), uint16_t(c.end),      // move.l #end,d5
                                0x47F8, 0x8000 - 0x800,                              // lea $7800.w,a3
                                0x0C52, 0x4AFC,                                      // L: cmpi.w #$4afc,(a2)
                                0x6600, 0x0004,                                      // bne.w N
                                0x26CA,                                              // move.l a2,(a3)+
                                0x548A,                                              // N: addq.l #2,a2
                                0xBA8A,                                              // cmp.l a2,d5
                                0x6200, 0xFFF0,                                      // bhi.w L
                                0x60FE});                                            // bra.s *
                cpu_.SetPlainScans(plain);
                cpu_.Reset();
                M68000Registers regs = cpu_.Registers();
                regs.d = {};
                std::fill(regs.a.begin(), regs.a.begin() + 7, 0u);
                regs.sr = 0x2700;
                cpu_.SetRegisters(regs);
                busReads_.clear();
                const uint64_t cycles = cpu_.Cycles(), instructions = cpu_.Instructions();
                if (c.firstRuns > 1) {
                    cpu_.Execute(5850 + first);
                    trace[plain].push_back(
                        {cpu_.Registers(), cpu_.Cycles() - cycles, cpu_.Instructions() - instructions});
                }
                for (int run = 0; run < 20000 && cpu_.Pc() != kProgram + 0x22; ++run) {
                    cpu_.Execute(run % 10 == 9 ? 3000 + run : 1 + run % 97);
                    trace[plain].push_back(
                        {cpu_.Registers(), cpu_.Cycles() - cycles, cpu_.Instructions() - instructions});
                }
                reads[plain] = busReads_;
                found[plain].assign(ram_.begin() + 0x7800, ram_.begin() + 0x8000 - 0x100);
            }
            cpu_.SetPlainScans(false);
            ASSERT_EQ(trace[1].back().regs.pc, kProgram + 0x22) << "the loop did not end";
            ExpectSameRuns(trace[1], trace[0]);
            EXPECT_EQ(reads[0], reads[1]);
            EXPECT_TRUE(found[0] == found[1]);
        }
    }
}

// Loops filling memory with a long, as the ROM's memset and its pattern fills, and summing longs with
// their carries, as its checksum, with their rounds taken in one step against every round run
// instruction by instruction (SetPlainScans), the code in ROM: in memory shared with DMA whose bus has
// slots held by the display and slots booked by other bus masters (the view of each line opened by the
// bus as it answers, so that the rounds at a line's end ask the bus itself), in RAM read straight
// outside the memory window, over ROM, across a page's end onto the bus and across the top of memory,
// at an odd address, with the address's top byte set, over the loop's own words, and with other
// registers; each cut into runs ending every 1 to 97 cycles with now and then a long one. Every run's
// registers, cycles and instruction count, the slots booked, the memory, the bus's writes and the
// blocks marked written must be the same.
TEST_F(CpuFixture, FillAndSumLoopsInOneStepRunAsRoundByRound)
{
    using vsl::builtin::M68000ChipView;
    constexpr uint64_t kSlots = ChipLines::kSlots;
    ChipLines lines;
    lines.cpu = &cpu_;
    const M68000Bus bus = lines.Bus();
    // memset's loop and a pattern fill, the address, the count and the value loaded first, in the
    // registers given (Am, Ak, Dn, Dj; Am, Dk).
    struct Registers {
        uint16_t m, k, n, j;
    };
    const auto words = [](std::initializer_list<uint16_t> w) { return std::vector<uint16_t>(w); };
    const auto memset = [&words](uint32_t at, uint32_t count, Registers r) {
        return words({uint16_t(0x41F9 | r.m << 9), uint16_t(at >> 16), uint16_t(at),        // lea at,am
                      uint16_t(0x207C | r.k << 9), uint16_t(count >> 16), uint16_t(count),  // movea.l #count,ak
                      uint16_t(0x203C | r.n << 9), 0x1234, 0x5678,                          // move.l #$12345678,dn
                      uint16_t(0x20C0 | r.m << 9 | r.n),                                    // L: move.l dn,(am)+
                      uint16_t(0x5988 | r.k),                                               // subq.l #4,ak
                      uint16_t(0x7004 | r.j << 9),                                          // moveq #4,dj
                      uint16_t(0xB088 | r.j << 9 | r.k),                                    // cmp.l ak,dj
                      0x65F6,                                                               // bcs.s L
                      0x60FE});                                                             // bra.s *
    };
    const auto pattern = [&words](uint32_t at, uint32_t count, Registers r) {
        return words({uint16_t(0x41F9 | r.m << 9), uint16_t(at >> 16), uint16_t(at),        // lea at,am
                      uint16_t(0x203C | r.k << 9), uint16_t(count >> 16), uint16_t(count),  // move.l #count,dk
                      0x6008,                                                               // bra.s T
                      uint16_t(0x20FC | r.m << 9), 0xDEAD, 0xBEEF,  // L: move.l #$deadbeef,(am)+
                      uint16_t(0x5380 | r.k),                       // subq.l #1,dk
                      uint16_t(0x4A80 | r.k),                       // T: tst.l dk
                      0x66F4,                                       // bne.s L
                      0x60FE});                                     // bra.s *
    };
    // The checksum's loop: An, Dk and Dm in m, k and n.
    const auto sum = [&words](uint32_t at, uint32_t count, Registers r) {
        return words({uint16_t(0x41F9 | r.m << 9), uint16_t(at >> 16), uint16_t(at),        // lea at,an
                      uint16_t(0x203C | r.k << 9), uint16_t(count >> 16), uint16_t(count),  // move.l #count,dk
                      uint16_t(0x7000 | r.n << 9),                                          // moveq #0,dm
                      uint16_t(0xD098 | r.n << 9 | r.m),                                    // L: add.l (an)+,dm
                      0x6402,                                                               // bcc.s N
                      uint16_t(0x5280 | r.n),                                               // addq.l #1,dm
                      uint16_t(0x5380 | r.k),                                               // N: subq.l #1,dk
                      0x66F6,                                                               // bne.s L
                      0x60FE});                                                             // bra.s *
    };
    const Registers rom{3, 0, 3, 1}, others{2, 4, 6, 0};  // the ROM's memset (A3, A0, D3, D1), and others
    struct Case {
        const char* name;
        std::vector<uint16_t> program;
        bool shared = true;          // RAM at 0 shared with DMA (else read straight)
        uint32_t origin = 0xF80000;  // where the program lies
        bool ends = true;            // at its last word or the address error's (else it runs on, changed)
    };
    const Case cases[] = {
        {"memset into shared RAM", memset(0x2000, 0x1800, rom)},
        {"memset, other registers", memset(0x3002, 0x1004, others)},
        {"memset, Dj the value's register", memset(0x2000, 0x400, {3, 0, 1, 1})},
        {"memset across the page's end", memset(0xF000, 0x1400, rom)},
        {"memset at an odd address", memset(0x2001, 0x100, rom)},
        {"memset, the top byte set", memset(0x01002000, 0x800, rom)},
        {"memset, one round", memset(0x2000, 8, rom)},
        {"memset into straight RAM", memset(0xFF0000, 0x2000, rom), false},
        {"memset over its own loop", memset(0xFF0000, 0x400, rom), false, 0xFF0100, false},
        {"pattern into shared RAM", pattern(0x2000, 0x600, {3, 2, 0, 0})},
        {"pattern, other registers", pattern(0x4000, 0x400, {0, 0, 0, 0})},
        {"pattern across the page's end", pattern(0xFC00, 0x200, {3, 2, 0, 0})},
        {"pattern, no rounds", pattern(0x2000, 0, {3, 2, 0, 0})},
        {"pattern into straight RAM", pattern(0xFF0000, 0x800, {5, 7, 0, 0}), false},
        {"sum over ROM", sum(0xF88000, 0x1C00, {0, 0, 1, 0})},
        {"sum, other registers", sum(0xF88002, 0x1000, {5, 6, 2, 0})},
        {"sum over shared RAM", sum(0x1000, 0x800, {0, 0, 1, 0})},
        {"sum over straight RAM", sum(0x1000, 0x800, {0, 0, 1, 0}), false},
        {"sum across the top of memory", sum(0xFFF000, 0x800, {0, 0, 1, 0}), false},
        {"sum at an odd address", sum(0xF88001, 0x100, {0, 0, 1, 0})},
        {"sum, one round", sum(0xF88000, 1, {0, 0, 1, 0})},
        {"sum, the count 0", sum(0xF88000, 0, {0, 0, 1, 0}), true, 0xF80000, false},
    };
    std::vector<uint8_t> top(0x10000, 0), other(0x10000, 0);
    cpu_.MapMemory(0x200000, 0x10000, other.data(), true);  // the memory window, where it is not shared
    cpu_.MapMemory(0xFF0000, 0x10000, top.data(), true);    // straight, outside the window
    for (size_t i = 0x8000; i < 0xF000; ++i) rom_[i] = uint8_t(i * 0x6F + (i >> 8));  // what the sums read
    Long(0x0C, 0xF8F000);                                                             // address errors: to bra.s *
    rom_[0xF000] = 0x60;
    rom_[0xF001] = 0xFE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunPoint> trace[2];
        std::vector<uint8_t> memory[2], written[2];
        std::vector<std::pair<uint32_t, uint32_t>> writes[2];
        std::array<uint64_t, M68000ChipView::kRingSize> booked[2];
        const uint32_t end = c.origin + 2 * uint32_t(c.program.size()) - 2;
        for (const bool plain : {true, false}) {
            for (size_t i = 0x1000; i < ram_.size(); ++i) ram_[i] = uint8_t(i * 0x9D + (i >> 9));
            for (size_t i = 0; i < top.size(); ++i) top[i] = uint8_t(i * 0x3B + (i >> 7));
            for (size_t i = 0; i < c.program.size(); ++i) {
                uint8_t* at =
                    c.origin >= 0xFF0000 ? &top[c.origin - 0xFF0000 + 2 * i] : &rom_[c.origin - 0xF80000 + 2 * i];
                at[0] = uint8_t(c.program[i] >> 8);
                at[1] = uint8_t(c.program[i]);
            }
            lines.BookOthers();
            cpu_.SetBus(bus);
            cpu_.SetChipBus(0, 0x10000, c.shared);
            cpu_.SetPlainScans(plain);
            cpu_.Reset();
            M68000Registers regs = cpu_.Registers();
            regs.d = {};
            std::fill(regs.a.begin(), regs.a.begin() + 7, 0u);
            regs.pc = c.origin;
            regs.sr = 0x2700;
            cpu_.SetRegisters(regs);
            vsl::builtin::M68000State state = cpu_.State();
            state.cycles = 10 * 2 * kSlots + 77;
            cpu_.SetState(state);
            lines.Open((state.cycles + 1) / (2 * kSlots));
            cpu_.ClearWritten();
            lines.writes.clear();
            const uint64_t cycles = cpu_.Cycles(), instructions = cpu_.Instructions();
            for (int run = 0; run < 6000 && cpu_.Pc() != end && cpu_.Pc() != 0xF8F000; ++run) {
                cpu_.Execute(run % 10 == 9 ? 3000 + run : 1 + run % 97);
                trace[plain].push_back({cpu_.Registers(), cpu_.Cycles() - cycles, cpu_.Instructions() - instructions});
            }
            cpu_.CloseChipView();
            memory[plain] = ram_;
            memory[plain].insert(memory[plain].end(), top.begin(), top.end());
            written[plain].assign(cpu_.WrittenBlocks(), cpu_.WrittenBlocks() + M68000::kWrittenBlocks);
            writes[plain] = lines.writes;
            booked[plain] = lines.bookings;
        }
        cpu_.SetPlainScans(false);
        if (c.ends) {
            ASSERT_TRUE(trace[1].back().regs.pc == end || trace[1].back().regs.pc == 0xF8F000) << "no end";
        }
        ExpectSameRuns(trace[1], trace[0]);
        EXPECT_TRUE(memory[0] == memory[1]);
        EXPECT_TRUE(written[0] == written[1]);
        EXPECT_EQ(writes[0], writes[1]);
        EXPECT_TRUE(booked[0] == booked[1]);
    }
    cpu_.SetChipBus(0, 0x10000, false);
    cpu_.UnmapMemory(0x200000, 0x10000);
    cpu_.UnmapMemory(0xFF0000, 0x10000);
}

}  // namespace
