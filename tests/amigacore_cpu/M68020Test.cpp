// The 68020 interpreter (M68000Model::MC68EC020): a C computation built for the 68020 prints what the
// same computation prints under qemu-m68k -cpu m68020, and its exception frames, MOVEC and VBR, CMP2,
// CHK2, PACK and UNPK (which that qemu does not run) give what the MC68020 user's manual says: the
// expected words below are written from the manual's frame layouts and instruction descriptions.

#include "amigacore/cpu/M68000.h"

#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore_cpu/BareCpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::builtin::M68000;
using vsl::builtin::M68000Bus;
using vsl::builtin::M68000Model;
using vsl::builtin::M68000Registers;

constexpr uint32_t kRam020 = 0x80000;
constexpr uint32_t kCode020 = 0x1000;
constexpr uint32_t kPort020 = 0xE00001;
constexpr uint32_t kUsp020 = 0x7000, kIsp020 = 0x8000, kMsp020 = 0x6000;
// Three vector tables: at 0, and at the two bases the tests give VBR. Every vector of table t points
// to a STOP of its own at kHandlers020[t] + 8 * vector, so where the CPU stops says which was taken.
constexpr uint32_t kTables020[3] = {0x0, 0x10000, 0x20000};
constexpr uint32_t kHandlers020[3] = {0x40000, 0x50000, 0x60000};

// A 68EC020 over 512 KiB of RAM; bytes written to kPort020 are collected.
class Cpu020 : public vsl::testing::BareCpu {
public:
    explicit Cpu020(M68000Model model = M68000Model::MC68EC020) : BareCpu(model, kRam020, kPort020)
    {
        for (int t = 0; t < 3; ++t) StopTable(kTables020[t], kHandlers020[t]);
    }
    void Code(const std::vector<uint16_t>& words, uint32_t at = kCode020)
    {
        for (uint16_t w : words) {
            Word(at, w);
            at += 2;
        }
    }
    // Registers for a start at kCode020 with VBR at the second table.
    static M68000Registers Start(uint16_t sr)
    {
        M68000Registers r;
        r.pc = kCode020;
        r.sr = sr;
        r.usp = kUsp020;
        r.ssp = kIsp020;
        r.msp = kMsp020;
        r.vbr = kTables020[1];
        return r;
    }
    // Runs until the CPU stops (a handler's STOP); false if it never does.
    bool RunToStop(int slices = 100)
    {
        for (int i = 0; i < slices && !cpu.Stopped(); ++i) cpu.Execute(100000);
        return cpu.Stopped();
    }
    // The table and vector of the handler the CPU stopped in, or {-1, -1}.
    std::pair<int, int> Handler() const
    {
        const uint32_t pc = cpu.Pc();
        for (int t = 0; t < 3; ++t) {
            if (pc >= kHandlers020[t] && pc < kHandlers020[t] + 8 * 256) return {t, int((pc - kHandlers020[t]) / 8)};
        }
        return {-1, -1};
    }
    std::vector<uint16_t> WordsAt(uint32_t a, size_t n) const
    {
        std::vector<uint16_t> w;
        for (size_t i = 0; i < n; ++i) w.push_back(WordAt(a + 2 * uint32_t(i)));
        return w;
    }
};

std::vector<uint8_t> ReadFile020(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The rows of Flags020.c's table that qemu judges: each case's name and operands, and its registers and
// CCRs. After a division overflow the 68020's N and Z (which the manual leaves undefined) are not
// qemu's: those rows, and the one qemu cannot run, are judged by fs-uae's A1200 in the peer tests
// (Cpu020PeerTest), as every other row is there too.
std::map<std::string, std::string> QemuJudgedRows(const std::string& table)
{
    std::map<std::string, std::string> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" > ");
        if (arrow == std::string::npos) continue;
        const std::string result = line.substr(arrow + 3);
        const size_t ccr = result.find(" ccr ");
        const bool overflow = ccr != std::string::npos && (std::stoul(result.substr(ccr + 5, 2), nullptr, 16) & 2) != 0;
        if (line.rfind("div", 0) == 0 && overflow) continue;
        rows[line.substr(0, arrow)] = result;
    }
    return rows;
}

TEST(M68020CompiledProgram, PrintsWhatTheLinuxBuildPrintsUnderQemu)
{
#if !defined(VSL_COMPUTE020_BARE) || !defined(VSL_COMPUTE020_LINUX)
    GTEST_SKIP() << "m68k-linux-gnu-gcc, the m68k C library or qemu-m68k is not installed";
#else
    const std::string expected =
        vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu m68020 " + VSL_COMPUTE020_LINUX);
    ASSERT_FALSE(expected.empty()) << "qemu-m68k printed nothing";
    ASSERT_NE(expected.find("done\n"), std::string::npos) << expected;
    // The condition codes of the long multiplies and divides (Flags020.c), which the bare build prints
    // after the computation's "done".
    const std::string qemuTable =
        vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu m68020 " + VSL_COMPUTE020_LINUX + " flags");
    ASSERT_NE(qemuTable.find("end\n"), std::string::npos) << qemuTable;
    const std::map<std::string, std::string> judged = QemuJudgedRows(qemuTable);
    // The multiplies (with 32-bit products that overflow among them) and the divisions that fit.
    ASSERT_EQ(judged.size(), 40u) << qemuTable;

    const std::vector<uint8_t> image = ReadFile020(VSL_COMPUTE020_BARE);
    ASSERT_FALSE(image.empty());
    ASSERT_LT(image.size(), 0x30000u);
    // Once straight, once with a memory hook, which sends every data access down the slow paths.
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "with a memory hook" : "without hooks");
        Cpu020 m;
        std::copy(image.begin(), image.end(), m.ram.begin() + kCode020);
        M68000Registers regs = Cpu020::Start(0x2700);
        regs.vbr = 0;
        m.cpu.SetRegisters(regs);
        if (hooked)
            m.cpu.SetMemoryHook([](void*, M68000&, const vsl::builtin::M68000MemoryAccess&) { return 0u; }, nullptr);
        ASSERT_TRUE(m.RunToStop(2000)) << "the program did not reach its STOP; pc=" << std::hex << m.cpu.Pc();
        EXPECT_EQ(m.Handler().first, -1) << "it took exception " << m.Handler().second;
        const size_t done = m.output.find("done\n");
        ASSERT_NE(done, std::string::npos) << m.output;
        EXPECT_EQ(m.output.substr(0, done + 5), expected);
        const std::string table = m.output.substr(done + 5);
        EXPECT_NE(table.find("end\n"), std::string::npos) << table;
        const std::map<std::string, std::string> ours = QemuJudgedRows(table);
        for (const auto& [row, result] : judged) {
            const auto it = ours.find(row);
            EXPECT_TRUE(it != ours.end() && it->second == result)
                << row << ": ours " << (it == ours.end() ? std::string("(none)") : it->second) << ", qemu's " << result;
        }
    }
#endif
}

// One instruction that takes an exception, and the frame the manual says it stacks on the interrupt
// stack: format 0 is SR, PC, format and vector offset; format 2 adds the instruction's address.
struct FrameCase {
    const char* name;
    std::vector<uint16_t> code;
    uint16_t sr;
    int vector;
    std::vector<uint16_t> frame;
    uint16_t srMask = 0xFFFF;  // the flags the manual leaves undefined are not compared
    uint32_t d0 = 0, d1 = 0, a0 = 0;
    std::vector<uint16_t> stacked{};  // words already on the interrupt stack, ending at kIsp020
};

TEST(M68020Exceptions, StackTheFramesTheManualDescribesThroughVbr)
{
    const std::vector<FrameCase> cases = {
        {"TRAP #3 from user mode", {0x4E43}, 0x0000, 35, {0x0000, 0x0000, 0x1002, 0x008C}},
        {"CHK.W below zero", {0x4181}, 0x0000, 6, {0x0008, 0x0000, 0x1002, 0x2018, 0x0000, 0x1000}, 0xFFF8, 0xFFFF, 10},
        {"DIVU.W by zero", {0x80C1}, 0x0010, 5, {0x0010, 0x0000, 0x1002, 0x2014, 0x0000, 0x1000}, 0xFFF1, 7, 0},
        {"TRAPV with V set", {0x4E76}, 0x0002, 7, {0x0002, 0x0000, 0x1002, 0x201C, 0x0000, 0x1000}},
        {"TRAPT.W", {0x50FA, 0x0001}, 0x0000, 7, {0x0000, 0x0000, 0x1004, 0x201C, 0x0000, 0x1000}},
        {"ILLEGAL", {0x4AFC}, 0x0000, 4, {0x0000, 0x0000, 0x1000, 0x0010}},
        {"BKPT with nothing to answer it", {0x484A}, 0x0000, 4, {0x0000, 0x0000, 0x1000, 0x0010}},
        {"an FPU instruction (line F)", {0xF200, 0x0000}, 0x0000, 11, {0x0000, 0x0000, 0x1000, 0x002C}},
        {"MOVE from SR in user mode", {0x40C0}, 0x0000, 8, {0x0000, 0x0000, 0x1000, 0x0020}},
        {"MOVEC from the 68030's TC", {0x4E7A, 0x0003}, 0x2000, 4, {0x2000, 0x0000, 0x1000, 0x0010}},
        {"MOVEC to the 68030's MMUSR", {0x4E7B, 0x0805}, 0x2000, 4, {0x2000, 0x0000, 0x1000, 0x0010}},
        {"MOVEC in user mode", {0x4E7A, 0x0801}, 0x0000, 8, {0x0000, 0x0000, 0x1000, 0x0020}},
        {"trace after a NOP", {0x4E71}, 0x8000, 9, {0x8000, 0x0000, 0x1002, 0x2024, 0x0000, 0x1000}},
        {"CHK2.L out of bounds",
         {0x04D0, 0x0800},
         0x0000,
         6,
         {0x0001, 0x0000, 0x1004, 0x2018, 0x0000, 0x1000},
         0xFFF5,
         300,
         0,
         0x3000},
        {"RTE of a frame the 68020 never builds (format 3)",
         {0x4E73},
         0x2000,
         14,
         {0x2000, 0x0000, 0x1000, 0x0038},
         0xFFFF,
         0,
         0,
         0,
         {0x0000, 0x0000, 0x2000, 0x3000, 0x0000, 0x0000}},
    };
    for (const FrameCase& k : cases) {
        SCOPED_TRACE(k.name);
        Cpu020 m;
        m.Code(k.code);
        m.Long(0x3000, 100);  // CHK2's bounds
        m.Long(0x3004, 200);
        M68000Registers r = Cpu020::Start(k.sr);
        r.d[0] = k.d0;
        r.d[1] = k.d1;
        r.a[0] = k.a0;
        r.ssp = kIsp020 - uint32_t(2 * k.stacked.size());
        for (size_t i = 0; i < k.stacked.size(); ++i) m.Word(r.ssp + 2 * uint32_t(i), k.stacked[i]);
        m.cpu.SetRegisters(r);
        ASSERT_TRUE(m.RunToStop());
        EXPECT_EQ(m.Handler(), std::make_pair(1, k.vector)) << "stopped at " << std::hex << m.cpu.Pc();
        const M68000Registers after = m.cpu.Registers();
        const uint32_t frameAt = r.ssp - uint32_t(2 * k.frame.size());
        EXPECT_EQ(after.ssp, frameAt);
        std::vector<uint16_t> frame = m.WordsAt(frameAt, k.frame.size());
        frame[0] &= k.srMask;
        std::vector<uint16_t> want = k.frame;
        want[0] &= k.srMask;
        EXPECT_EQ(frame, want);
        EXPECT_EQ(after.sr & 0x3000, 0x2000) << "the handler runs in supervisor mode on the interrupt stack";
    }
}

TEST(M68020Exceptions, AnOddJumpTargetStacksTheShortBusFaultFrame)
{
    // Only instruction fetches fault on the 68020: format $A, 16 words, vector offset $00C, the fault
    // address in the data cycle fault address at offset $10.
    Cpu020 m;
    m.Code({0x4ED0});  // JMP (A0)
    M68000Registers r = Cpu020::Start(0x2000);
    r.a[0] = 0x2001;
    m.cpu.SetRegisters(r);
    ASSERT_TRUE(m.RunToStop());
    EXPECT_EQ(m.Handler(), std::make_pair(1, 3));
    const uint32_t sp = m.cpu.Registers().ssp;
    EXPECT_EQ(sp, kIsp020 - 32);
    EXPECT_EQ(m.WordAt(sp), 0x2000);
    EXPECT_EQ(m.WordAt(sp + 6), 0xA00C);
    EXPECT_EQ(m.WordsAt(sp + 16, 2), (std::vector<uint16_t>{0x0000, 0x2001}));
}

TEST(M68020Exceptions, MovecMovesTheVectorBaseAndReadsBackEachRegister)
{
    Cpu020 m;
    // MOVEC D0,VBR; TRAP #0: the trap goes through the table at the new base.
    m.Code({0x4E7B, 0x0801, 0x4E40});
    M68000Registers r = Cpu020::Start(0x2000);
    r.d[0] = kTables020[2];
    m.cpu.SetRegisters(r);
    ASSERT_TRUE(m.RunToStop());
    EXPECT_EQ(m.Handler(), std::make_pair(2, 32));
    EXPECT_EQ(m.WordsAt(kIsp020 - 8, 4), (std::vector<uint16_t>{0x2000, 0x0000, 0x1006, 0x0080}));
    EXPECT_EQ(m.cpu.Registers().vbr, kTables020[2]);

    // Each control register written and read back: SFC and DFC keep three bits, CACR its E and F bits
    // (CE and C only act, and read as 0).
    Cpu020 n;
    n.Code({0x4E7B, 0x0000,                  // MOVEC D0,SFC
            0x4E7B, 0x1001,                  // MOVEC D1,DFC
            0x4E7B, 0x2002,                  // MOVEC D2,CACR
            0x4E7B, 0x3802,                  // MOVEC D3,CAAR
            0x4E7B, 0x4803,                  // MOVEC D4,MSP
            0x4E7B, 0x5800,                  // MOVEC D5,USP
            0x4E7A, 0x8000, 0x4E7A, 0x9001,  // MOVEC SFC,A0; MOVEC DFC,A1
            0x4E7A, 0xA002, 0x4E7A, 0xB802,  // CACR,A2; CAAR,A3
            0x4E7A, 0xC803, 0x4E7A, 0xD800,  // MSP,A4; USP,A5
            0x4E7A, 0x6804,                  // MOVEC ISP,D6
            0x4E72, 0x2700});
    r = Cpu020::Start(0x2000);
    r.d = {0xFFFFFFFF, 0x12345675, 0x0000000F, 0x000000FC, 0x00123456, 0x00654320, 0, 0};
    n.cpu.SetRegisters(r);
    ASSERT_TRUE(n.RunToStop());
    const M68000Registers got = n.cpu.Registers();
    EXPECT_EQ(got.a[0], 7u);
    EXPECT_EQ(got.a[1], 5u);
    EXPECT_EQ(got.a[2], 3u);
    EXPECT_EQ(got.a[3], 0xFCu);
    EXPECT_EQ(got.a[4], 0x123456u);
    EXPECT_EQ(got.a[5], 0x654320u);
    EXPECT_EQ(got.d[6], kIsp020);
    EXPECT_EQ(got.msp, 0x123456u);
    EXPECT_EQ(got.usp, 0x654320u);
    EXPECT_EQ(got.cacr, 3u);
    EXPECT_EQ(got.sfc, 7);
    EXPECT_EQ(got.dfc, 5);
}

TEST(M68020Exceptions, RteUnwindsFormatsZeroOneAndTwo)
{
    struct RteCase {
        const char* name;
        std::vector<uint16_t> isp;  // the words on the interrupt stack, lowest address first
        std::vector<uint16_t> msp;
        uint16_t sr;
        uint32_t pc;
        uint32_t ispAfter, mspAfter;
    };
    const std::vector<RteCase> cases = {
        {"format 0", {0x0004, 0x0000, 0x2000, 0x0000}, {}, 0x0004, 0x2000, kIsp020, kMsp020},
        {"format 2", {0x0000, 0x0000, 0x2002, 0x2018, 0x0000, 0x1FFE}, {}, 0x0000, 0x2002, kIsp020, kMsp020},
        // A throwaway frame on the interrupt stack sends RTE on to the master stack's frame.
        {"format 1, then format 0 on the master stack",
         {0x3000, 0x0000, 0x1000, 0x1064},
         {0x0001, 0x0000, 0x2004, 0x0064},
         0x0001,
         0x2004,
         kIsp020,
         kMsp020},
    };
    for (const RteCase& k : cases) {
        SCOPED_TRACE(k.name);
        Cpu020 m;
        m.Code({0x4E73});
        M68000Registers r = Cpu020::Start(0x2000);
        r.ssp = kIsp020 - uint32_t(2 * k.isp.size());
        r.msp = kMsp020 - uint32_t(2 * k.msp.size());
        for (size_t i = 0; i < k.isp.size(); ++i) m.Word(r.ssp + 2 * uint32_t(i), k.isp[i]);
        for (size_t i = 0; i < k.msp.size(); ++i) m.Word(r.msp + 2 * uint32_t(i), k.msp[i]);
        m.cpu.SetRegisters(r);
        m.cpu.Step();
        const M68000Registers after = m.cpu.Registers();
        EXPECT_EQ(after.sr, k.sr);
        EXPECT_EQ(after.pc, k.pc);
        EXPECT_EQ(after.ssp, k.ispAfter);
        EXPECT_EQ(after.msp, k.mspAfter);
        EXPECT_EQ(after.a[7], kUsp020) << "back in user mode";
    }
}

TEST(M68020Exceptions, AnInterruptOnTheMasterStackLeavesAThrowawayFrameOnTheInterruptStack)
{
    Cpu020 m;
    m.Code({0x4E71});
    m.cpu.SetRegisters(Cpu020::Start(0x3000));  // S and M: running on the master stack
    m.cpu.SetInterruptLevel(3);
    m.cpu.Step();
    EXPECT_EQ(m.Handler(), std::make_pair(1, 27));
    const M68000Registers r = m.cpu.Registers();
    EXPECT_EQ(r.sr, 0x2300) << "the handler runs with M clear and the mask at the level";
    EXPECT_EQ(r.msp, kMsp020 - 8);
    EXPECT_EQ(r.ssp, kIsp020 - 8);
    EXPECT_EQ(r.a[7], kIsp020 - 8);
    EXPECT_EQ(m.WordsAt(kMsp020 - 8, 4), (std::vector<uint16_t>{0x3000, 0x0000, 0x1000, 0x006C}));
    EXPECT_EQ(m.WordsAt(kIsp020 - 8, 4), (std::vector<uint16_t>{0x3000, 0x0000, 0x1000, 0x106C}));
}

TEST(M68020Instructions, BoundsAndBcdConversionsGiveTheManualsResults)
{
    // CMP2/CHK2 set Z when the register equals a bound and C when it lies outside them; an address
    // register takes word bounds sign-extended. PACK adds the adjustment to the word and keeps its two
    // low nibbles; UNPK spreads a byte's nibbles into a word and adds the adjustment.
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t d0, a0, a1;
        uint32_t wantD1;
        uint8_t wantCcr;  // Z and C where the instruction sets them (others masked)
        uint8_t ccrMask;
        std::vector<uint8_t> memory;      // at $3000 before
        std::vector<uint8_t> wantMemory;  // at $3000 after
    };
    const std::vector<uint8_t> wordBounds = {0xFF, 0xCE, 0x00, 0x32};  // -50, 50
    const std::vector<uint8_t> byteBounds = {0x20, 0xE0};
    const std::vector<Case> cases = {
        {"CMP2.W inside", {0x02D0, 0x0000}, 7, 0x3000, 0, 0, 0x00, 0x05, wordBounds, wordBounds},
        {"CMP2.W on the upper bound", {0x02D0, 0x0000}, 50, 0x3000, 0, 0, 0x04, 0x05, wordBounds, wordBounds},
        {"CMP2.W on the lower bound", {0x02D0, 0x0000}, 0xFFCE, 0x3000, 0, 0, 0x04, 0x05, wordBounds, wordBounds},
        {"CMP2.W above", {0x02D0, 0x0000}, 51, 0x3000, 0, 0, 0x01, 0x05, wordBounds, wordBounds},
        {"CMP2.W below", {0x02D0, 0x0000}, 0x1234FFCD, 0x3000, 0, 0, 0x01, 0x05, wordBounds, wordBounds},
        {"CMP2.B unsigned bounds", {0x00D0, 0x0000}, 0xF0, 0x3000, 0, 0, 0x01, 0x05, byteBounds, byteBounds},
        {"CMP2.B unsigned inside", {0x00D0, 0x0000}, 0x80, 0x3000, 0, 0, 0x00, 0x05, byteBounds, byteBounds},
        // CMP2.W (A0),A1: A1 = -40 against the sign-extended bounds; the upper half counts.
        {"CMP2.W of an address register",
         {0x02D0, 0x9000},
         0,
         0x3000,
         0xFFFFFFD8,
         0,
         0x00,
         0x05,
         wordBounds,
         wordBounds},
        {"CMP2.W of an address register out of range",
         {0x02D0, 0x9000},
         0,
         0x3000,
         0x0000FFD8,
         0,
         0x01,
         0x05,
         wordBounds,
         wordBounds},
        {"PACK D0,D1,#0", {0x8340, 0x0000}, 0x3132, 0, 0, 0x12, 0, 0, {}, {}},
        {"PACK D0,D1,#$0102", {0x8340, 0x0102}, 0x3132, 0, 0, 0x24, 0, 0, {}, {}},
        {"UNPK D0,D1,#$3030", {0x8380, 0x3030}, 0x97, 0, 0, 0x3937, 0, 0, {}, {}},
        {"PACK -(A0),-(A1),#-$3030", {0x8348, 0xCFD0}, 0, 0x3002, 0x3003, 0, 0, 0, {'4', '2', 0}, {'4', '2', 0x42}},
        {"UNPK -(A0),-(A1),#$3030", {0x8388, 0x3030}, 0, 0x3001, 0x3003, 0, 0, 0, {0x97, 0, 0}, {0x97, '9', '7'}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cpu020 m;
        std::vector<uint16_t> code = k.code;
        code.insert(code.end(), {0x40C7, 0x4E72, 0x2700});  // MOVE SR,D7: STOP sets the flags
        m.Code(code);
        for (size_t i = 0; i < k.memory.size(); ++i) m.ram[0x3000 + i] = k.memory[i];
        M68000Registers r = Cpu020::Start(0x2000);
        r.d[0] = k.d0;
        r.d[1] = 0xAAAA0000;
        r.a[0] = k.a0;
        r.a[1] = k.a1;
        m.cpu.SetRegisters(r);
        ASSERT_TRUE(m.RunToStop());
        EXPECT_EQ(m.Handler().first, -1);
        const M68000Registers after = m.cpu.Registers();
        EXPECT_EQ(after.d[7] & k.ccrMask, k.wantCcr);
        if (k.memory.empty()) {
            EXPECT_EQ(after.d[1] & (k.wantD1 > 0xFF ? 0xFFFF : 0xFF), k.wantD1);
            EXPECT_EQ(after.d[1] & 0xFFFF0000, 0xAAAA0000u) << "only the low byte or word is written";
        } else {
            EXPECT_EQ(std::vector<uint8_t>(m.ram.begin() + 0x3000, m.ram.begin() + 0x3000 + long(k.wantMemory.size())),
                      k.wantMemory);
        }
    }
}

TEST(M68020Instructions, LongMultiplyAndDivideFlagsAreTheOnesPublishedForThe68020)
{
    // Cases whose results a 68020 instruction tester's published runs give (quoted in the threads
    // github.com/michalsc/Emu68/issues/59 and /36, and github.com/tonioni/WinUAE/issues/150, where
    // that tester's author set MULS.L's flags from the 32 bits the register receives): a product cut
    // to 32 bits takes N from its bit 31 whatever the true product's sign; a division overflow sets N
    // and V and keeps the registers; a division that fits keeps X and clears V and C.
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint8_t ccr;                     // before
        std::vector<uint32_t> d, wantD;  // D0 to D4 before and after
        uint8_t wantCcr;
    };
    const std::vector<Case> cases = {
        {"MULU.L D0,D3: the high half $21, bit 31 of the low half set",
         {0x4C00, 0x3000},
         0x00,
         {0x22, 0, 0, 0xFFFFFF00, 0},
         {0x22, 0, 0, 0xFFFFDE00, 0},
         0x0A},
        {"MULS.L #-1431655765,D0 with D0 = 2: the product negative, its low 32 bits positive",
         {0x4C3C, 0x0800, 0xAAAA, 0xAAAB},
         0x00,
         {2, 0, 0, 0, 0},
         {0x55555556, 0, 0, 0, 0},
         0x02},
        {"DIVU.L D0,D4:D2 overflowing",
         {0x4C40, 0x2404},
         0x00,
         {0x22, 0, 0xFFFFFFFF, 0, 0xFFFF0000},
         {0x22, 0, 0xFFFFFFFF, 0, 0xFFFF0000},
         0x0A},
        {"DIVU.L D0,D0 of 16", {0x4C40, 0x0000}, 0x1F, {0x10, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 0x10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cpu020 m;
        std::vector<uint16_t> code = k.code;
        code.insert(code.end(), {0x40C7, 0x4E72, 0x2700});  // MOVE SR,D7: STOP sets the flags
        m.Code(code);
        M68000Registers r = Cpu020::Start(uint16_t(0x2000 | k.ccr));
        for (size_t i = 0; i < k.d.size(); ++i) r.d[i] = k.d[i];
        m.cpu.SetRegisters(r);
        ASSERT_TRUE(m.RunToStop());
        EXPECT_EQ(m.Handler().first, -1);
        const M68000Registers after = m.cpu.Registers();
        for (size_t i = 0; i < k.wantD.size(); ++i) EXPECT_EQ(after.d[i], k.wantD[i]) << "D" << i;
        EXPECT_EQ(after.d[7] & 0x1F, k.wantCcr);
    }
}

TEST(M68020Instructions, DataMayLieAtOddAddressesButNotOnTheMc68000)
{
    // MOVE.L (A0),D0 with A0 odd: the 68020 reads the four bytes there; the 68000 takes an address error.
    for (const M68000Model model : {M68000Model::MC68EC020, M68000Model::MC68000}) {
        Cpu020 m(model);
        m.Code({0x2010, 0x4E72, 0x2700});
        for (uint32_t i = 0; i < 6; ++i) m.ram[0x3001 + i] = uint8_t(0x11 * (i + 1));
        M68000Registers r = Cpu020::Start(0x2000);
        r.a[0] = 0x3001;
        m.cpu.SetRegisters(r);
        ASSERT_TRUE(m.RunToStop());
        if (model == M68000Model::MC68EC020) {
            EXPECT_EQ(m.Handler().first, -1);
            EXPECT_EQ(m.cpu.Registers().d[0], 0x11223344u);
        } else {
            EXPECT_EQ(m.Handler(), std::make_pair(0, 3)) << "the 68000 has no VBR and faults";
        }
    }
}

TEST(M68020Instructions, AnOddAccessReachesTheMemoryHookOnceWithItsWholeValue)
{
    // MOVE.L (A0),D0 and MOVE.W D0,(A1) at odd addresses with a memory hook: one access each, as wide
    // as the instruction's, and the bytes land where they belong.
    struct Seen {
        uint32_t address, value;
        uint8_t size;
        bool write;
    };
    std::vector<Seen> seen;
    Cpu020 m;
    m.Code({0x2010, 0x3280, 0x4E72, 0x2700});
    for (uint32_t i = 0; i < 4; ++i) m.ram[0x3001 + i] = uint8_t(0x11 * (i + 1));
    M68000Registers r = Cpu020::Start(0x2000);
    r.a[0] = 0x3001;
    r.a[1] = 0x3011;
    m.cpu.SetRegisters(r);
    m.cpu.SetMemoryHook(
        [](void* out, M68000&, const vsl::builtin::M68000MemoryAccess& a) -> uint32_t {
            static_cast<std::vector<Seen>*>(out)->push_back({a.address, a.value, a.size, a.write});
            return 0;
        },
        &seen);
    ASSERT_TRUE(m.RunToStop());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, 0x3001u);
    EXPECT_EQ(seen[0].value, 0x11223344u);
    EXPECT_EQ(seen[0].size, 4);
    EXPECT_FALSE(seen[0].write);
    EXPECT_EQ(seen[1].address, 0x3011u);
    EXPECT_EQ(seen[1].value, 0x3344u);
    EXPECT_EQ(seen[1].size, 2);
    EXPECT_TRUE(seen[1].write);
    EXPECT_EQ(m.ram[0x3011], 0x33);
    EXPECT_EQ(m.ram[0x3012], 0x44);
}

}  // namespace
