// The floating-point units of the 68030 (a 68882) and the 68040: a C computation built with
// m68k-linux-gnu-gcc -m68030 / -m68040 prints the bits of every result under qemu-m68k -cpu m68030 /
// -cpu m68040, and the same computation built freestanding prints the same lines on the interpreter.
// That qemu keeps FPSR's exception and accrued bytes clear, so the exception bytes, the FPU's
// exceptions through their vectors and the FSAVE/FRESTORE frames are checked against the MC68881/68882
// and MC68040 user's manuals below: the expected words are written from the manuals' descriptions.

#include "amigacore/cpu/M68000.h"

#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore_cpu/BareCpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::builtin::Fpu;
using vsl::builtin::FpuModel;
using vsl::builtin::M68000;
using vsl::builtin::M68000Bus;
using vsl::builtin::M68000Model;
using vsl::builtin::M68000Registers;

constexpr uint32_t kFpuRam = 0x80000;
constexpr uint32_t kFpuCode = 0x1000;
constexpr uint32_t kFpuPort = 0xE00001;
constexpr uint32_t kFpuHandlers = 0x40000;  // vector v: STOP at kFpuHandlers + 8 * v

// A 68030 or 68040 over 512 KiB of RAM; bytes written to kFpuPort are collected.
class FpuMachine : public vsl::testing::BareCpu {
public:
    explicit FpuMachine(M68000Model model) : BareCpu(model, kFpuRam, kFpuPort) { StopTable(0, kFpuHandlers); }
    // Runs `words` at kFpuCode (ending in a STOP of its own) from supervisor mode with the stack at
    // 0x8000; the vector taken, or -1 when the code ran to its own STOP.
    int Run(const std::vector<uint16_t>& words, M68000Registers regs = {})
    {
        uint32_t at = kFpuCode;
        for (uint16_t w : words) {
            Word(at, w);
            at += 2;
        }
        Word(at, 0x4E72);
        Word(at + 2, 0x2700);
        regs.pc = kFpuCode;
        regs.sr = 0x2700;
        regs.ssp = 0x8000;
        regs.a[7] = 0x8000;
        cpu.SetRegisters(regs);
        for (int i = 0; i < 100 && !cpu.Stopped(); ++i) cpu.Execute(100000);
        const uint32_t pc = cpu.Pc();
        if (pc >= kFpuHandlers && pc < kFpuHandlers + 8 * 256) return int((pc - kFpuHandlers) / 8);
        return -1;
    }

    // Runs a freestanding program image (program/Start.s's start-up at kFpuCode, the stack at the top
    // of RAM) until it stops; true when it reached a STOP.
    bool RunImage(const std::vector<uint8_t>& image, int slices)
    {
        std::copy(image.begin(), image.end(), ram.begin() + kFpuCode);
        M68000Registers regs;
        regs.pc = kFpuCode;
        regs.sr = 0x2700;
        regs.ssp = kFpuRam;
        regs.a[7] = kFpuRam;
        cpu.SetRegisters(regs);
        for (int i = 0; i < slices && !cpu.Stopped(); ++i) cpu.Execute(100000);
        return cpu.Stopped();
    }
};

std::vector<uint8_t> ReadFpuImage(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An extended value's bits "eeee:mmmmmmmmmmmmmmmm" as a long double (the host's is the same format).
long double ExtendedOf(const std::string& bits)
{
    const uint16_t se = uint16_t(std::stoul(bits.substr(0, 4), nullptr, 16));
    const uint64_t m = std::stoull(bits.substr(5, 16), nullptr, 16);
    uint8_t b[sizeof(long double)] = {};
    std::memcpy(b, &m, 8);
    std::memcpy(b + 8, &se, 2);
    long double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// Units in the last place (64-bit mantissa) between two results; 0 for the same bits, and for two NaNs.
long double UlpsApart(const std::string& a, const std::string& b)
{
    if (a == b) return 0;
    const long double x = ExtendedOf(a), y = ExtendedOf(b);
    if (std::isnan(x) && std::isnan(y)) return 0;
    if (std::isnan(x) || std::isnan(y) || std::isinf(x) || std::isinf(y)) return INFINITY;
    if (std::signbit(x) != std::signbit(y) && x != 0 && y != 0) return INFINITY;
    const long double ulp = std::ldexp(1.0L, std::max(std::ilogb(std::max(std::fabs(x), std::fabs(y))), -16382) - 63);
    return std::fabs(x - y) / ulp;
}

// A line without FPSR's exception and accrued bytes (which that qemu leaves clear): what was done, the
// result and FPSR's condition codes, and the quotient byte but for FMOD and FREM (that qemu's is not
// the manual's sign and low seven bits of the quotient: 3 mod 1 gives it 0; QuotientByte checks ours).
std::string Judged(const std::string& line)
{
    const size_t at = line.rfind(" fpsr ");
    if (at == std::string::npos) return line;
    const bool remainder = line.rfind("fmod ", 0) == 0 || line.rfind("frem ", 0) == 0;
    // FMOVE to memory leaves the condition codes as they were (that qemu sets them from the value); that
    // qemu leaves them clear after FMOVECR, which sets them.
    if (line.rfind("out.", 0) == 0 || line.rfind("fmovecr ", 0) == 0) return line.substr(0, at);
    return line.substr(0, at + 6) + line.substr(at + 6, remainder ? 2 : 4);
}
// The transcendental results of the 68881's instruction set are the host's C library's, rounded: within
// this many units in the last place of qemu's. Every other result is exact.
constexpr long double kTranscendentalUlps = 2;
// The source operands of the computation's monadic lines, by index (FpuCompute.c's kValues).
constexpr const char* kFpuValues[] = {
    "0000:0000000000000000", "8000:0000000000000000", "3fff:8000000000000000", "bfff:8000000000000000",
    "3fff:c000000000000000", "4000:c000000000000000", "3ffd:aaaaaaaaaaaaaaab", "4000:c90fdaa22168c235",
    "c005:f123456789abcdef", "3fff:8000000000000001", "7ffe:ffffffffffffffff", "0001:8000000000000000",
    "0000:4000000000000000", "8000:0000000000000001", "43e7:b5e620f48000001f", "7fff:0000000000000000",
    "ffff:0000000000000000", "7fff:c000000000001234", "ffff:9000000000005678",
};
// Whether a transcendental line is judged, and how far apart its results may lie. Not judged: NaN
// sources (that qemu's logarithms of a NaN are infinite or its default NaN), denormal ones (its sine,
// tangent and arc functions of a denormal halve it), and the trigonometric functions of arguments of
// 2^63 and more, whose reduction by pi differs. The trigonometric ones reduce their argument by a pi
// of finite precision: they may differ by |x| * 2^-62 besides the units in the last place.
bool TranscendentalAgrees(const std::string& ours, const std::string& theirs, long double& ulps)
{
    ulps = 0;
    const size_t name = 2, space = ours.find(' ', name);
    const std::string op = ours.substr(name, space - name);
    const int index = std::stoi(ours.substr(space + 1, 2), nullptr, 16);
    const long double x = ExtendedOf(kFpuValues[index]);
    const bool trig = op == "fsin" || op == "fcos" || op == "ftan";
    if (std::isnan(x) || std::fpclassify(x) == FP_SUBNORMAL || (trig && std::fabs(x) >= 0x1p63L)) return true;
    const size_t at = theirs.find(" > ");
    if (ours.substr(0, at + 3) != theirs.substr(0, at + 3)) return false;
    ulps = UlpsApart(ours.substr(at + 3, 21), theirs.substr(at + 3, 21));
    if (ulps <= kTranscendentalUlps) return true;
    const long double apart = std::fabs(ExtendedOf(ours.substr(at + 3, 21)) - ExtendedOf(theirs.substr(at + 3, 21)));
    return trig && apart <= std::fabs(x) * 0x1p-62L;
}
// Lines that qemu does not judge: a byte or word out of range (that qemu cuts the long it would store
// to the low bits; the manual has the largest integer of the sign, which IntegerOverflow checks), and
// FMOVECR in a directed rounding mode at extended precision (that qemu gives the nearest value; the
// chip rounds its ROM's longer values as FPCR says, which ConstantRom checks), and the two below.
bool NotJudged(const std::string& line)
{
    if (line.rfind("out.b ", 0) == 0 || line.rfind("out.w ", 0) == 0) {
        const int index = std::stoi(line.substr(6, 2), nullptr, 16);
        return index == 0x0a || index == 0x0e || index >= 0x0f;
    }
    const int cr = std::stoi(line.substr(line.find(" cr ") + 4, 2), nullptr, 16);
    if (line.rfind("fmovecr ", 0) == 0 && (cr & 0xC0) == 0 && (cr & 0x30) != 0) return true;
    // FMOVE and FMOVECR into a register at single or double precision: that qemu keeps the extended
    // value, where the chip rounds it to the precision as it does every result (RoundingPrecision).
    return (line.rfind("fmovecr ", 0) == 0 || line.rfind("fmove ", 0) == 0) && (cr & 0xC0) != 0;
    return false;
}
// Two NaN operands: that qemu returns the source's NaN for some operations (FADD, FMUL) and the
// destination's for others; the manual says the destination's, which NanOperands checks.
bool TwoNans(const std::string& line)
{
    const size_t sp = line.find(' ');
    if (sp == std::string::npos || line.size() < sp + 6 || line[sp + 3] != ',') return false;
    const auto nan = [](const std::string& i) { return i == "11" || i == "12"; };
    return nan(line.substr(sp + 1, 2)) && nan(line.substr(sp + 4, 2));
}

struct FpuProgram {
    const char* name;
    M68000Model model;
    const char* qemuCpu;
    const char* bare;
    const char* linux;
};

TEST(FpuCompiledProgram, PrintsWhatTheLinuxBuildPrintsUnderQemu)
{
#if !defined(VSL_FPU68030_BARE) || !defined(VSL_FPU68030_LINUX) || !defined(VSL_FPU68040_LINUX)
    GTEST_SKIP() << "m68k-linux-gnu-gcc, the m68k C library or qemu-m68k is not installed";
#else
    const FpuProgram programs[] = {
        {"68030", M68000Model::MC68030, "m68030", VSL_FPU68030_BARE, VSL_FPU68030_LINUX},
        {"68040", M68000Model::MC68040, "m68040", VSL_FPU68040_BARE, VSL_FPU68040_LINUX},
    };
    std::string sums[2];
    int n = 0;
    for (const FpuProgram& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string expected =
            vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu " + p.qemuCpu + " " + p.linux);
        ASSERT_NE(expected.find("done\n"), std::string::npos) << "qemu-m68k printed: " << expected.substr(0, 400);
        const std::vector<uint8_t> image = ReadFpuImage(p.bare);
        ASSERT_FALSE(image.empty());
        ASSERT_LT(image.size(), 0x30000u);
        FpuMachine m(p.model);
        ASSERT_TRUE(m.RunImage(image, 20000)) << "the program did not reach its STOP; pc=" << std::hex << m.cpu.Pc();
        ASSERT_LT(m.cpu.Pc(), kFpuHandlers) << "it took exception " << (m.cpu.Pc() - kFpuHandlers) / 8;
        const std::vector<std::string> theirs = LinesOf(expected), ours = LinesOf(m.output);
        ASSERT_EQ(ours.size(), theirs.size()) << m.output.substr(0, 400);
        int mismatches = 0;
        long double worst = 0;
        for (size_t i = 0; i < theirs.size() && mismatches < 60; ++i) {
            const std::string& t = theirs[i];
            const std::string& o = ours[i];
            if (t.rfind("sum ", 0) == 0) sums[n] = t;
            if (t.rfind("T ", 0) == 0) {
                long double ulps;
                const bool agrees = TranscendentalAgrees(o, t, ulps);
                if (agrees) worst = std::max(worst, ulps);
                if (!agrees) {
                    ++mismatches;
                    ADD_FAILURE() << "ours  " << o << "\nqemu's " << t << " (" << double(ulps) << " ulps)";
                }
            } else if (Judged(o) != Judged(t) &&
                       !((TwoNans(t) || NotJudged(t)) && o.substr(0, 14) == t.substr(0, 14))) {
                ++mismatches;
                ADD_FAILURE() << "ours  " << o << "\nqemu's " << t;
            }
        }
        RecordProperty(std::string("worst_transcendental_ulps_") + p.name, std::to_string(double(worst)));
        ++n;
    }
    // Both builds reached the compiler-made double sum.
    EXPECT_FALSE(sums[0].empty());
    EXPECT_FALSE(sums[1].empty());
#endif
}

// The 68020 computation's integer code (program020/, built -m68020) prints on the 68030 and the
// 68040 what qemu-m68k -cpu m68030 / -cpu m68040 prints for its Linux build.
TEST(FpuCompiledProgram, IntegerCodeRunsOnBothAsUnderQemu)
{
#if !defined(VSL_COMPUTE020_BARE) || !defined(VSL_COMPUTE020_LINUX)
    GTEST_SKIP() << "m68k-linux-gnu-gcc, the m68k C library or qemu-m68k is not installed";
#else
    for (const auto& [model, cpu] :
         {std::pair{M68000Model::MC68030, "m68030"}, std::pair{M68000Model::MC68040, "m68040"}}) {
        SCOPED_TRACE(cpu);
        const std::string expected =
            vsl::testing::CommandOutput(std::string(VSL_QEMU_M68K) + " -cpu " + cpu + " " + VSL_COMPUTE020_LINUX);
        ASSERT_NE(expected.find("done\n"), std::string::npos) << expected.substr(0, 400);
        const std::vector<uint8_t> image = ReadFpuImage(VSL_COMPUTE020_BARE);
        ASSERT_FALSE(image.empty());
        FpuMachine m(model);
        ASSERT_TRUE(m.RunImage(image, 2000));
        const size_t done = m.output.find("done\n");
        ASSERT_NE(done, std::string::npos) << m.output.substr(0, 400);
        EXPECT_EQ(m.output.substr(0, done + 5), expected);
    }
#endif
}

// The 68030's and 68040's control registers and MMU instructions, from their user's manuals (the words
// from m68k-linux-gnu-as -m68030 / -m68040): each processor's registers keep what is written, and
// CACR its defined bits; a register or instruction the processor lacks takes the illegal instruction
// (4) or line F (11) exception.
TEST(Cpu030And040, ControlRegistersAndMmuInstructions)
{
    struct Case {
        const char* name;
        M68000Model model;
        std::vector<uint16_t> code;
        int vector;  // -1: none
        uint32_t d1 = 0, d2 = 0, d3 = 0;
        uint32_t d0 = 0;  // 0: d0 is $FFFFFFFF
    };
    const Case cases[] = {
        {"68040 TC by MOVEC", M68000Model::MC68040, {0x4e7b, 0x0003, 0x4e7a, 0x1003}, -1, 0x8000C000, 0, 0, 0x8000C000},
        {"68040 CACR keeps DE and IE", M68000Model::MC68040, {0x4e7b, 0x0002, 0x4e7a, 0x1002}, -1, 0x80008000},
        {"68040 URP, SRP, DTT1",
         M68000Model::MC68040,
         {0x4e7b, 0x0806, 0x4e7a, 0x2806, 0x4e7b, 0x0007, 0x4e7a, 0x3007},
         -1,
         0,
         0x8000C000,
         0x8000C000,
         0x8000C000},
        {"68040 has no CAAR", M68000Model::MC68040, {0x4e7a, 0x1802}, 4},
        {"68030 CACR keeps its enables, freezes, bursts and WA",
         M68000Model::MC68030,
         {0x4e7b, 0x0002, 0x4e7a, 0x1002},
         -1,
         0x3313},
        {"68030 has no TC in MOVEC", M68000Model::MC68030, {0x4e7b, 0x0003}, 4},
        {"68EC020 has no TC in MOVEC", M68000Model::MC68EC020, {0x4e7b, 0x0003}, 4},
        {"68EC020 has no PMOVE", M68000Model::MC68EC020, {0xf010, 0x4000}, 11},
        {"68030 has no MOVE16", M68000Model::MC68030, {0xf620, 0x9000}, 11},
        {"68040 has no PMOVE", M68000Model::MC68040, {0xf010, 0x4000}, 11},
        // cinva bc; cpushl dc,(a0); pflusha; ptestr (a0)
        {"68040 cache and MMU instructions", M68000Model::MC68040, {0xf4d8, 0xf468, 0xf518, 0xf568}, -1},
        // pflusha; pflush #1,#7; ploadr #1,(a0)
        {"68030 PFLUSH and PLOAD", M68000Model::MC68030, {0xf000, 0x2400, 0xf000, 0x30f1, 0xf010, 0x2211}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FpuMachine m(c.model);
        M68000Registers regs;
        regs.d[0] = 0xFFFFFFFF;
        if (c.d0) regs.d[0] = c.d0;
        regs.a[0] = 0x3000;
        EXPECT_EQ(m.Run(c.code, regs), c.vector);
        if (c.vector >= 0) continue;
        const M68000Registers r = m.cpu.Registers();
        EXPECT_EQ(r.d[1], c.d1) << std::hex << r.d[1];
        EXPECT_EQ(r.d[2], c.d2) << std::hex << r.d[2];
        EXPECT_EQ(r.d[3], c.d3) << std::hex << r.d[3];
    }
}

// PMOVE moves the 68030's TC, CRP (64 bits), TT0 and TT1 between memory and the MMU; PTEST finds no
// translation (MMUSR's I bit), which PMOVE PSR,(a1) reads back.
TEST(Cpu030And040, PmoveAndPtest)
{
    FpuMachine m(M68000Model::MC68030);
    m.Long(0x3000, 0x80C08640);
    m.Long(0x3004, 0x00000002);
    M68000Registers regs;
    regs.a[0] = 0x3000;
    regs.a[1] = 0x3100;
    // pmove (a0),tc; pmove tc,(a1); pmove (a0),crp; pmove crp,8(a1); pmove (a0),tt0; pmove tt1,(a1)...
    EXPECT_EQ(m.Run({0xf010, 0x4000, 0xf011, 0x4200, 0xf010, 0x4c00, 0xf029, 0x4e00, 0x0008, 0xf010, 0x0800}, regs),
              -1);
    EXPECT_EQ(m.LongAt(0x3100), 0x80C08640u);
    EXPECT_EQ(m.LongAt(0x3108), 0x80C08640u);
    EXPECT_EQ(m.LongAt(0x310C), 2u);
    const vsl::builtin::M68000MmuRegisters mmu = m.cpu.MmuRegisters();
    EXPECT_EQ(mmu.tc, 0x80C08640u);
    EXPECT_EQ(mmu.crp, 0x80C0864000000002ull);
    EXPECT_EQ(mmu.tt[0], 0x80C08640u);
    EXPECT_EQ(mmu.tt[1], 0u);
    FpuMachine t(M68000Model::MC68030);
    // ptestr #1,(a0),#7; pmove psr,(a1)
    EXPECT_EQ(t.Run({0xf010, 0x9e11, 0xf011, 0x6200}, regs), -1);
    EXPECT_EQ(t.WordAt(0x3100), 0x0400);
    // In user mode (move #0,sr first) PMOVE is privileged.
    FpuMachine u(M68000Model::MC68030);
    EXPECT_EQ(u.Run({0x46fc, 0x0000, 0xf010, 0x4000}, regs), 8);
}

// MOVE16 copies the 16-byte line holding its source to the one holding its destination (the low four
// bits of both addresses ignored) and steps (An)+ by 16, as the MC68040 user's manual describes.
TEST(Cpu030And040, Move16)
{
    FpuMachine m(M68000Model::MC68040);
    for (uint32_t i = 0; i < 32; ++i) m.ram[0x3000 + i] = uint8_t(i + 1);
    M68000Registers regs;
    regs.a[0] = 0x3013;  // the line at $3010
    regs.a[1] = 0x3208;  // the line at $3200
    // move16 (a0)+,(a1)+; move16 (a0),$3100
    EXPECT_EQ(m.Run({0xf620, 0x9000, 0xf610, 0x0000, 0x3100}, regs), -1);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(m.ram[0x3200 + i], uint8_t(0x11 + i));
        EXPECT_EQ(m.ram[0x3100 + i], 0);  // the line at $3020 is still zero
    }
    EXPECT_EQ(m.cpu.Registers().a[0], 0x3023u);
    EXPECT_EQ(m.cpu.Registers().a[1], 0x3218u);
}

// What one instruction sequence leaves, from the MC68881/MC68882 user's manual: FPSR (its exception
// byte, accrued byte, quotient byte and condition codes), fp0, and the vector taken with FPCR's
// enable byte set for the exception.
struct FpuCase {
    const char* name;
    std::vector<uint16_t> code;  // from m68k-linux-gnu-as -m68030
    uint32_t fpsr;
    vsl::builtin::FpuExtended fp0;
    uint16_t enable = 0;  // FPCR's enable bit for the exception raised, when it has one
    int vector = -1;
};

constexpr uint16_t kFmoveL1Fp0[] = {0xf23c, 0x4000, 0x0000, 0x0001};

TEST(FpuManual, ExceptionQuotientAndConditionBytes)
{
    const FpuCase cases[] = {
        // fmove.l #1,fp0; fmove.l #0,fp1; fdiv fp1,fp0: divide by zero, +inf.
        {"one by zero",
         {0xf23c, 0x4000, 0x0000, 0x0001, 0xf23c, 0x4080, 0x0000, 0x0000, 0xf200, 0x0420},
         Fpu::kCcI | Fpu::kDz | 0x10,
         {0x7FFF, 0},
         0x0400,
         50},
        // 0 / 0: an operand error, the default NaN.
        {"zero by zero",
         {0xf23c, 0x4000, 0x0000, 0x0000, 0xf23c, 0x4080, 0x0000, 0x0000, 0xf200, 0x0420},
         Fpu::kCcNan | Fpu::kOperr | 0x80,
         {0x7FFF, ~0ull},
         0x2000,
         52},
        // 1 / 3: inexact.
        {"one by three",
         {0xf23c, 0x4000, 0x0000, 0x0001, 0xf23c, 0x4080, 0x0000, 0x0003, 0xf200, 0x0420},
         Fpu::kInex2 | 0x08,
         {0x3FFD, 0xAAAAAAAAAAAAAAABULL},
         0x0200,
         49},
        // 0 / 0, then FBGT (a signalling predicate) on the NaN: a branch on unordered.
        {"branch on unordered",
         {0xf23c, 0x4000, 0x0000, 0x0000, 0xf23c, 0x4080, 0x0000, 0x0000, 0xf200, 0x0420, 0xf292, 0x0002},
         Fpu::kCcNan | Fpu::kOperr | Fpu::kBsun | 0x80,
         {0x7FFF, ~0ull},
         0x8000,
         48},
        // 5 mod 3: 2, quotient 1.
        {"fmod quotient",
         {0xf23c, 0x4000, 0x0000, 0x0005, 0xf23c, 0x4080, 0x0000, 0x0003, 0xf200, 0x0421},
         0x00010000,
         {0x4000, 0x8000000000000000ULL}},
        // -7 rem 2: the quotient -3.5 rounds to -4 (even), the remainder is 1, the quotient byte's
        // sign set.
        {"frem quotient",
         {0xf23c, 0x4000, 0xffff, 0xfff9, 0xf23c, 0x4080, 0x0000, 0x0002, 0xf200, 0x0425},
         0x00840000,
         {0x3FFF, 0x8000000000000000ULL}},
        // 300 mod 1: quotient 300, of which the byte keeps the low seven bits (44); the remainder +0.
        {"fmod quotient low bits",
         {0xf23c, 0x4000, 0x0000, 0x012c, 0xf23c, 0x4080, 0x0000, 0x0001, 0xf200, 0x0421},
         Fpu::kCcZ | 0x002C0000,
         {0x0000, 0}},
        // FMOVECR #0 (pi) rounded toward zero: the ROM's longer value rounds down to ...C234.
        {"pi toward zero",
         {0xf23c, 0x9000, 0x0000, 0x0010, 0xf200, 0x5c00},
         Fpu::kInex2 | 0x08,
         {0x4000, 0xC90FDAA22168C234ULL}},
        // FMOVECR #$0B (log10(2)) toward plus infinity: a unit above the nearest value the ROM gives.
        {"log10(2) toward plus infinity",
         {0xf23c, 0x9000, 0x0000, 0x0030, 0xf200, 0x5c0b},
         Fpu::kInex2 | 0x08,
         {0x3FFD, 0x9A209A84FBCFF799ULL}},
        // Single precision in FPCR: 1/3 is rounded to 24 bits, and so is what FMOVE moves.
        {"single precision",
         {0xf23c, 0x9000, 0x0000, 0x0040, 0xf23c, 0x4000, 0x0000, 0x0001, 0xf23c, 0x4080, 0x0000, 0x0003, 0xf200,
          0x0420},
         Fpu::kInex2 | 0x08,
         {0x3FFD, 0xAAAAAB0000000000ULL}},
    };
    for (const M68000Model model : {M68000Model::MC68030, M68000Model::MC68040}) {
        for (const FpuCase& c : cases) {
            SCOPED_TRACE(c.name);
            FpuMachine m(model);
            EXPECT_EQ(m.Run(c.code), -1);
            const vsl::builtin::FpuRegisters r = m.cpu.FloatingPoint().Registers();
            EXPECT_EQ(r.fpsr, c.fpsr) << std::hex << r.fpsr;
            EXPECT_EQ(r.fp[0].signExponent, c.fp0.signExponent) << std::hex << r.fp[0].signExponent;
            EXPECT_EQ(r.fp[0].mantissa, c.fp0.mantissa) << std::hex << r.fp[0].mantissa;
            if (c.vector < 0) continue;
            // With the exception enabled (fmove.l #enable,fpcr first) it waits for the next
            // floating-point instruction: with none after it, the program runs to its end.
            std::vector<uint16_t> code = {0xf23c, 0x9000, 0x0000, c.enable};
            code.insert(code.end(), c.code.begin(), c.code.end());
            FpuMachine alone(model);
            EXPECT_EQ(alone.Run(code), c.vector == 48 ? 48 : -1);
            // An FNOP after it takes it before it runs: a format 0 frame whose PC is the FNOP, so that
            // RTE runs it again (BSUN: the conditional instruction that raised it takes it so itself).
            const uint32_t taker = kFpuCode + 2 * uint32_t(c.vector == 48 ? code.size() - 2 : code.size());
            code.insert(code.end(), {0xf280, 0x0000});
            FpuMachine e(model);
            EXPECT_EQ(e.Run(code), c.vector);
            EXPECT_EQ(e.cpu.Registers().a[7], 0x8000u - 8);
            EXPECT_EQ(e.LongAt(0x8000 - 6), taker) << "the frame's PC: the instruction that took it";
            EXPECT_EQ(e.WordAt(0x8000 - 2), uint16_t(4 * c.vector)) << "format 0";
        }
    }
}

// Two NaN operands give the destination's NaN, made non-signalling, with SNAN for the signalling one.
TEST(FpuManual, NanOperands)
{
    FpuMachine m(M68000Model::MC68030);
    // fp0 <- (a0) quiet NaN, fp1 <- (a1) signalling NaN, both by FMOVEM (which converts nothing).
    const uint32_t quiet = 0x3000, signalling = 0x3010;
    m.Long(quiet, 0x7FFF0000);
    m.Long(quiet + 4, 0xC0000000);
    m.Long(quiet + 8, 0x00001234);
    m.Long(signalling, 0xFFFF0000);
    m.Long(signalling + 4, 0x90000000);
    m.Long(signalling + 8, 0x00005678);
    M68000Registers regs;
    regs.a[0] = signalling;
    regs.a[1] = quiet;
    // fmovem.x (a0),fp0; fmovem.x (a1),fp1; fadd.x fp1,fp0: the destination fp0 is the signalling one.
    EXPECT_EQ(m.Run({0xf210, 0xd080, 0xf211, 0xd040, 0xf200, 0x0422}, regs), -1);
    const vsl::builtin::FpuRegisters r = m.cpu.FloatingPoint().Registers();
    EXPECT_EQ(r.fp[0].signExponent, 0xFFFF);
    EXPECT_EQ(r.fp[0].mantissa, 0xD000000000005678ULL);
    EXPECT_EQ(r.fpsr & 0xFFFFFF00, Fpu::kCcN | Fpu::kCcNan | Fpu::kSnan);
}

// FMOVE to an integer beyond its range: an operand error and the largest integer of the sign.
TEST(FpuManual, IntegerOverflow)
{
    for (const bool negative : {false, true}) {
        FpuMachine m(M68000Model::MC68030);
        M68000Registers regs;
        regs.d[0] = 0x12345678;
        // fmove.l #+-1000000,fp0; fmove.w fp0,d0
        EXPECT_EQ(m.Run({0xf23c, 0x4000, uint16_t(negative ? 0xfff0 : 0x000f), uint16_t(negative ? 0xbdc0 : 0x4240),
                         0xf200, 0x7000},
                        regs),
                  -1);
        EXPECT_EQ(m.cpu.Registers().d[0], negative ? 0x12348000u : 0x12347FFFu);
        EXPECT_EQ(m.cpu.FloatingPoint().Registers().fpsr & 0xFF00, Fpu::kOperr);
    }
}

// FScc, FBcc, FDBcc and FTRAPcc on 2 > 1: fsgt d0 sets it, fslt d1 clears it, fbgt skips moveq #1,d2,
// fdbgt d3 (true) falls through to moveq #1,d4 without counting, and ftrapgt traps (vector 7).
TEST(FpuManual, ConditionalInstructions)
{
    FpuMachine m(M68000Model::MC68040);
    M68000Registers regs;
    regs.d[1] = 0xFFFFFFFF;
    regs.d[3] = 5;
    EXPECT_EQ(m.Run({0xf23c, 0x4000, 0x0000, 0x0002, 0xf23c, 0x4080, 0x0000, 0x0001, 0xf200, 0x0438, 0xf240, 0x0012,
                     0xf241, 0x0014, 0xf292, 0x0004, 0x7401, 0xf24b, 0x0012, 0x0002, 0x7801, 0xf27c, 0x0012},
                    regs),
              7);
    const M68000Registers r = m.cpu.Registers();
    EXPECT_EQ(r.d[0] & 0xFF, 0xFFu);
    EXPECT_EQ(r.d[1], 0xFFFFFF00u);
    EXPECT_EQ(r.d[2], 0u);
    EXPECT_EQ(r.d[3], 5u);
    EXPECT_EQ(r.d[4], 1u);
}

// FSAVE's frames: the null frame after a reset, the idle frame once an instruction has run (the
// 68882's 60 bytes with format long $1F380000, the 68040's 4 bytes $41000000); FRESTORE of a null
// frame resets the FPU, of a frame the chip never builds takes the format error (vector 14); FMOVEM
// moves data registers through the stack unchanged.
TEST(FpuManual, SaveAndRestoreFrames)
{
    struct Chip {
        M68000Model model;
        uint32_t idle;
        uint32_t bytes;
    };
    for (const Chip& chip : {Chip{M68000Model::MC68030, 0x1F380000, 60}, Chip{M68000Model::MC68040, 0x41000000, 4}}) {
        FpuMachine null(chip.model);
        EXPECT_EQ(null.Run({0xf327}), -1);  // fsave -(sp)
        EXPECT_EQ(null.cpu.Registers().a[7], 0x8000u - 4);
        EXPECT_EQ(null.LongAt(0x8000 - 4), 0u);

        FpuMachine idle(chip.model);
        EXPECT_EQ(idle.Run({0xf23c, 0x4000, 0x0000, 0x0001, 0xf327}), -1);  // fmove.l #1,fp0; fsave -(sp)
        EXPECT_EQ(idle.cpu.Registers().a[7], 0x8000u - chip.bytes);
        EXPECT_EQ(idle.LongAt(0x8000 - chip.bytes), chip.idle);

        // frestore (a0)+ of the null frame: FPCR, FPSR and the data registers as after a reset.
        FpuMachine reset(chip.model);
        reset.Long(0x3000, 0);
        M68000Registers regs;
        regs.a[0] = 0x3000;
        EXPECT_EQ(reset.Run({0xf23c, 0x9000, 0x0000, 0x0030, 0xf23c, 0x4000, 0x0000, 0x0001, 0xf358}, regs), -1);
        EXPECT_EQ(reset.cpu.Registers().a[0], 0x3004u);
        EXPECT_EQ(reset.cpu.FloatingPoint().Registers().fpcr, 0u);
        EXPECT_EQ(reset.cpu.FloatingPoint().Registers().fp[0], vsl::builtin::FpuExtended{});

        FpuMachine bad(chip.model);
        bad.Long(0x3000, 0x12340000);
        EXPECT_EQ(bad.Run({0xf358}, regs), 14);
    }
    // fmovem.x fp0-fp1,-(sp); fmovem.x (sp)+,fp2-fp3 after fmove.l #1,fp0
    FpuMachine m(M68000Model::MC68030);
    EXPECT_EQ(m.Run({kFmoveL1Fp0[0], kFmoveL1Fp0[1], kFmoveL1Fp0[2], kFmoveL1Fp0[3], 0xf227, 0xe003, 0xf21f, 0xd030}),
              -1);
    const vsl::builtin::FpuRegisters r = m.cpu.FloatingPoint().Registers();
    EXPECT_EQ(r.fp[2], (vsl::builtin::FpuExtended{0x3FFF, 0x8000000000000000ULL}));
    EXPECT_EQ(r.fp[3], vsl::builtin::FpuExtended{});
    EXPECT_EQ(m.cpu.Registers().a[7], 0x8000u);
}

// An exception handler's road through the coprocessor, as the MC68881/MC68882 user's manual draws
// it: FSQRT of -4 with OPERR enabled leaves the exception waiting. FSAVE takes none and saves the
// 68882's 60-byte idle frame with the exceptional operand (the source, -4: $C0010000 80000000 0) at
// $28, the command word at $24 and the BIU flags at $38 with EXC PEND (bit 27) 0; FRESTORE of that
// frame makes the exception wait again, so the FNOP after it takes vector 52; the minimum handler's
// BSET #3 of the flags' byte first clears it, so the FNOP runs. A frame with no exception waiting has
// EXC PEND 1 ($78000000). On the 68040 FSAVE saves its 100-byte busy frame ($41600000) while one
// waits, as the MC68040 user's manual and Motorola's M68040FPSP lay it out: an operand error is the
// conversion unit's, E1 (bit 2 of the byte at $48) set, the command word in CMDREG1B at $40, the
// source in ETEMP at $58. FRESTORE of it makes the exception wait again; Motorola's handlers clear E1
// (BCLR #2 of that byte) first, so that nothing waits.
TEST(FpuManual, AWaitingExceptionGoesThroughFsaveAndFrestore)
{
    // fmove.l #$2000,fpcr; fmove.l #-4,fp1; fsqrt.x fp1,fp0; fsave -(sp)
    const std::vector<uint16_t> raise = {0xf23c, 0x9000, 0x0000, 0x2000, 0xf23c, 0x4080,
                                         0xffff, 0xfffc, 0xf200, 0x0404, 0xf327};
    const auto with = [&raise](std::vector<uint16_t> more) {
        std::vector<uint16_t> code = raise;
        code.insert(code.end(), more.begin(), more.end());
        return code;
    };
    constexpr uint16_t kFnop[] = {0xf280, 0x0000}, kFrestore = 0xf35f, kBsetPend[] = {0x08ef, 0x0003, 0x0038};
    {
        FpuMachine m(M68000Model::MC68030);
        EXPECT_EQ(m.Run(raise), -1) << "FSAVE takes no waiting exception";
        const uint32_t frame = 0x8000 - 60;
        EXPECT_EQ(m.cpu.Registers().a[7], frame);
        EXPECT_EQ(m.LongAt(frame), 0x1F380000u);
        EXPECT_EQ(m.LongAt(frame + 0x24), 0x04040000u);
        EXPECT_EQ(m.LongAt(frame + 0x28), 0xC0010000u);
        EXPECT_EQ(m.LongAt(frame + 0x2C), 0x80000000u);
        EXPECT_EQ(m.LongAt(frame + 0x30), 0u);
        EXPECT_EQ(m.LongAt(frame + 0x38), 0x70000000u);
    }
    {
        FpuMachine m(M68000Model::MC68030);  // FSAVE cleared it: the FNOP after runs
        EXPECT_EQ(m.Run(with({kFnop[0], kFnop[1]})), -1);
    }
    {
        FpuMachine m(M68000Model::MC68030);  // restored as saved: waiting again
        EXPECT_EQ(m.Run(with({kFrestore, kFnop[0], kFnop[1]})), 52);
        EXPECT_EQ(m.LongAt(0x8000 - 6), kFpuCode + 2 * uint32_t(raise.size() + 1));
    }
    {
        FpuMachine m(M68000Model::MC68030);  // the handler set EXC PEND: nothing waits
        EXPECT_EQ(m.Run(with({kBsetPend[0], kBsetPend[1], kBsetPend[2], kFrestore, kFnop[0], kFnop[1]})), -1);
        EXPECT_EQ(m.cpu.Registers().a[7], 0x8000u);
    }
    {
        FpuMachine m(M68000Model::MC68030);  // nothing raised: EXC PEND 1
        EXPECT_EQ(m.Run({kFmoveL1Fp0[0], kFmoveL1Fp0[1], kFmoveL1Fp0[2], kFmoveL1Fp0[3], 0xf327}), -1);
        EXPECT_EQ(m.LongAt(0x8000 - 60 + 0x38), 0x78000000u);
    }
    {
        FpuMachine m(M68000Model::MC68040);
        EXPECT_EQ(m.Run(raise), -1);
        const uint32_t frame = 0x8000 - 100;
        EXPECT_EQ(m.cpu.Registers().a[7], frame);
        EXPECT_EQ(m.LongAt(frame), 0x41600000u);
        EXPECT_EQ(m.LongAt(frame + 0x40), 0x04040000u) << "CMDREG1B";
        EXPECT_EQ(m.LongAt(frame + 0x48), 0x04000000u) << "E1";
        EXPECT_EQ(m.LongAt(frame + 0x58), 0xC0010000u) << "ETEMP";
        EXPECT_EQ(m.LongAt(frame + 0x5C), 0x80000000u);
        EXPECT_EQ(m.LongAt(frame + 0x60), 0u);
        EXPECT_EQ(m.LongAt(frame + 0x34), 0u) << "no E3: CMDREG3B clear";
    }
    {
        FpuMachine m(M68000Model::MC68040);  // restored as saved: waiting again
        EXPECT_EQ(m.Run(with({kFrestore, kFnop[0], kFnop[1]})), 52);
        EXPECT_EQ(m.LongAt(0x8000 - 6), kFpuCode + 2 * uint32_t(raise.size() + 1));
    }
    {
        // The handler cleared E1 (bclr #2,$48(sp)): nothing waits.
        FpuMachine m(M68000Model::MC68040);
        constexpr uint16_t kBclrE1[] = {0x08af, 0x0002, 0x0048};
        EXPECT_EQ(m.Run(with({kBclrE1[0], kBclrE1[1], kBclrE1[2], kFrestore, kFnop[0], kFnop[1]})), -1);
        EXPECT_EQ(m.cpu.Registers().a[7], 0x8000u);
    }
    {
        // An overflow is the write-back's: E3 (bit 1) with the command word in CMDREG3B at $34 (its
        // bit 2 at bit 5, bits 3-5 at 2-4: FMUL's $0023 as $0013). FRESTORE (sp) of the frame and
        // FSAVE again give the same frame, the exception waiting in between.
        // fmove.x #$7FFE0000FFFFFFFFFFFFFFFF,fp0; fmove.l #$1000,fpcr; fmul.x fp0,fp0; fsave -(sp);
        // frestore (sp); fsave -(sp)
        FpuMachine m(M68000Model::MC68040);
        EXPECT_EQ(m.Run({0xf23c, 0x4800, 0x7ffe, 0x0000, 0xffff, 0xffff, 0xffff, 0xffff, 0xf23c, 0x9000, 0x0000, 0x1000,
                         0xf200, 0x0023, 0xf327, 0xf357, 0xf327}),
                  -1);
        const uint32_t first = 0x8000 - 100, second = first - 100;
        EXPECT_EQ(m.cpu.Registers().a[7], second);
        EXPECT_EQ(m.LongAt(first), 0x41600000u);
        EXPECT_EQ(m.LongAt(first + 0x48), 0x02000000u) << "E3";
        EXPECT_EQ(m.LongAt(first + 0x34), 0x00130000u) << "CMDREG3B";
        EXPECT_EQ(m.LongAt(first + 0x40), 0u) << "no E1: CMDREG1B clear";
        for (uint32_t offset = 0; offset < 100; offset += 4)
            EXPECT_EQ(m.LongAt(second + offset), m.LongAt(first + offset)) << "at $" << std::hex << offset;
    }
}

// FMOVE out of range with OPERR enabled (fmove.l #$2000,fpcr; fmove.l #1000000,fp0; fmove.w fp0,(a0)):
// the 68040 takes it at once, after the move, with its format 3 frame: the next instruction's PC and
// the destination's effective address (MC68040 user's manual, 9.7.3); the 68881/68882 leaves it
// waiting for the next floating-point instruction.
TEST(FpuManual, The68040TakesFmoveOutExceptionsAfterTheInstruction)
{
    const std::vector<uint16_t> code = {0xf23c, 0x9000, 0x0000, 0x2000, 0xf23c, 0x4000, 0x000f, 0x4240, 0xf210, 0x7000};
    M68000Registers regs;
    regs.a[0] = 0x3000;
    FpuMachine m(M68000Model::MC68040);
    EXPECT_EQ(m.Run(code, regs), 52);
    EXPECT_EQ(m.WordAt(0x3000), 0x7FFFu) << "the move was made";
    EXPECT_EQ(m.cpu.Registers().a[7], 0x8000u - 12);
    EXPECT_EQ(m.LongAt(0x8000 - 10), kFpuCode + 2 * uint32_t(code.size())) << "the next instruction";
    EXPECT_EQ(m.WordAt(0x8000 - 6), 0x3000u | 4 * 52) << "format 3";
    EXPECT_EQ(m.LongAt(0x8000 - 4), 0x3000u) << "the effective address";

    FpuMachine waiting(M68000Model::MC68030);
    EXPECT_EQ(waiting.Run(code, regs), -1);
    EXPECT_EQ(waiting.WordAt(0x3000), 0x7FFFu);
    std::vector<uint16_t> then = code;
    then.insert(then.end(), {0xf280, 0x0000});
    FpuMachine taken(M68000Model::MC68030);
    EXPECT_EQ(taken.Run(then, regs), 52);
    EXPECT_EQ(taken.WordAt(0x8000 - 2), 4 * 52) << "format 0";
}

// Packed decimal (which that qemu does not run), by the manual's layout: the mantissa's sign, the
// exponent's sign and three exponent digits, one integer digit, sixteen fraction digits. Pi with a
// k-factor of 5 (five significant digits) is 3.1416E0; with -3 (three digits after the point)
// 3.142E0; 1.25E1 reads as 12.5; -2.5E-3 as the extended value nearest -0.0025.
TEST(FpuManual, PackedDecimal)
{
    Fpu f;
    f.SetModel(FpuModel::MC68882);
    f.Reset();
    f.Reg(0) = vsl::builtin::FpuExtended{0x4000, 0xC90FDAA22168C235ULL};
    uint8_t b[12];
    const auto longs = [&]() {
        std::vector<uint32_t> l;
        for (int i = 0; i < 12; i += 4)
            l.push_back(uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3]);
        return l;
    };
    f.Store(Fpu::kPacked, 0, 5, b);
    EXPECT_EQ(longs(), (std::vector<uint32_t>{0x00000003, 0x14160000, 0}));
    EXPECT_NE(f.Registers().fpsr & Fpu::kInex2, 0u);
    f.Store(Fpu::kPacked, 0, -3, b);
    EXPECT_EQ(longs(), (std::vector<uint32_t>{0x00000003, 0x14200000, 0}));
    const auto load = [&](uint32_t w0, uint32_t w1, uint32_t w2) {
        const uint32_t w[3] = {w0, w1, w2};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) b[4 * i + j] = uint8_t(w[i] >> (24 - 8 * j));
        return f.Load(Fpu::kPacked, b);
    };
    EXPECT_EQ(load(0x00010001, 0x25000000, 0), (vsl::builtin::FpuExtended{0x4002, 0xC800000000000000ULL}));  // 12.5
    const vsl::builtin::FpuExtended small = load(0xC0030002, 0x50000000, 0);
    long double v;
    uint8_t raw[sizeof v] = {};
    std::memcpy(raw, &small.mantissa, 8);
    std::memcpy(raw + 8, &small.signExponent, 2);
    std::memcpy(&v, raw, sizeof v);
    EXPECT_EQ(v, -0.0025L);
}

// The 68000 and the 68EC020 have no FPU: an FPU instruction is a line F word (vector 11) there.
TEST(FpuManual, NoFpuOnTheOtherProcessors)
{
    for (const M68000Model model : {M68000Model::MC68000, M68000Model::MC68EC020}) {
        FpuMachine m(model);
        EXPECT_EQ(m.Run({0xf23c, 0x4000, 0x0000, 0x0001}), 11);
        EXPECT_EQ(m.cpu.FloatingPoint().Model(), FpuModel::None);
    }
}

}  // namespace
