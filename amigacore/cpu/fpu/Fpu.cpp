#include "amigacore/cpu/fpu/Fpu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vsl::builtin {

namespace {

using Ld = long double;
static_assert(sizeof(Ld) >= 10, "long double must be the x87 extended format");

constexpr uint64_t kIntegerBit = 1ull << 63;
constexpr uint64_t kQuietBit = 1ull << 62;
constexpr FpuExtended kDefaultNan{0x7FFF, ~0ull};

bool IsNan(const FpuExtended& x)
{
    return (x.signExponent & 0x7FFF) == 0x7FFF && (x.mantissa & ~kIntegerBit) != 0;
}
bool IsInf(const FpuExtended& x)
{
    return (x.signExponent & 0x7FFF) == 0x7FFF && (x.mantissa & ~kIntegerBit) == 0;
}
bool IsZero(const FpuExtended& x)
{
    return (x.signExponent & 0x7FFF) == 0 && x.mantissa == 0;
}
bool Negative(const FpuExtended& x)
{
    return (x.signExponent & 0x8000) != 0;
}
bool IsSignalling(const FpuExtended& x)
{
    return IsNan(x) && !(x.mantissa & kQuietBit);
}

// An unnormal (a non-zero exponent without the integer bit) as the normal value it stands for: the
// 68881 takes it so, where the x87 refuses it.
FpuExtended Normalised(FpuExtended x)
{
    int e = x.signExponent & 0x7FFF;
    if (e == 0 || e == 0x7FFF || (x.mantissa & kIntegerBit)) return x;
    if (x.mantissa == 0) return FpuExtended{uint16_t(x.signExponent & 0x8000), 0};
    while (e > 0 && !(x.mantissa & kIntegerBit)) {
        x.mantissa <<= 1;
        --e;
    }
    if (e == 0 && (x.mantissa & kIntegerBit)) e = 0;  // lands as a denormal's pattern
    x.signExponent = uint16_t((x.signExponent & 0x8000) | e);
    return x;
}

// The x87 wants the integer bit of an infinity and a NaN set, where the 68881 ignores it; an infinity
// comes back with the mantissa clear, as the 68881 writes it.
Ld ToHost(const FpuExtended& v)
{
    FpuExtended x = Normalised(v);
    if ((x.signExponent & 0x7FFF) == 0x7FFF) x.mantissa |= kIntegerBit;
    uint8_t b[sizeof(Ld)] = {};
    std::memcpy(b, &x.mantissa, 8);
    std::memcpy(b + 8, &x.signExponent, 2);
    Ld r;
    std::memcpy(&r, b, sizeof r);
    return r;
}
FpuExtended FromHost(Ld v)
{
    uint8_t b[sizeof(Ld)];
    std::memcpy(b, &v, sizeof v);
    FpuExtended x;
    std::memcpy(&x.mantissa, b, 8);
    std::memcpy(&x.signExponent, b + 8, 2);
    if ((x.signExponent & 0x7FFF) == 0x7FFF && x.mantissa == kIntegerBit) x.mantissa = 0;
    return x;
}

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The x87's control word set from FPCR for the operations between construction and destruction (all
// exceptions masked, so that they only raise flags), and its status word read back as FPSR's exception
// bits. The host's own control word comes back at the end.
class HostMode {
public:
    // precision: 0 extended, 1 single, 2 double (FPCR's numbering); rounding: 0 nearest, 1 toward zero,
    // 2 toward minus infinity, 3 toward plus infinity.
    HostMode(int precision, int rounding)
    {
        asm volatile("fnstcw %0" : "=m"(saved_));
        static constexpr uint16_t kPc[4] = {3, 0, 2, 3};  // x87: 0 single, 2 double, 3 extended
        static constexpr uint16_t kRc[4] = {0, 3, 1, 2};  // x87: 0 nearest, 1 down, 2 up, 3 zero
        const uint16_t cw = uint16_t((saved_ & ~0x0F3F) | 0x3F | kPc[precision & 3] << 8 | kRc[rounding & 3] << 10);
        asm volatile("fldcw %0" : : "m"(cw) : "memory");
        asm volatile("fnclex" : : : "memory");
    }
    ~HostMode() { asm volatile("fldcw %0" : : "m"(saved_) : "memory"); }
    HostMode(const HostMode&) = delete;
    HostMode& operator=(const HostMode&) = delete;
    // The x87's flags since construction as FPSR's exception bits (OPERR, OVFL, UNFL, DZ, INEX2).
    uint32_t Flags() const
    {
        uint16_t sw;
        asm volatile("fnstsw %0" : "=m"(sw) : : "memory");
        uint32_t f = 0;
        if (sw & 0x01) f |= Fpu::kOperr;
        if (sw & 0x04) f |= Fpu::kDz;
        if (sw & 0x08) f |= Fpu::kOvfl;
        if (sw & 0x10) f |= Fpu::kUnfl;
        if (sw & 0x20) f |= Fpu::kInex2;
        return f;
    }

private:
    uint16_t saved_ = 0;
};

// Keeps the compiler from moving host arithmetic across the mode changes around it.
Ld Barrier(Ld v)
{
    asm volatile("" : "+t"(v));
    return v;
}

Ld Scale(Ld x, Ld n)
{
    Ld r;
    asm volatile("fscale" : "=t"(r) : "0"(x), "u"(n));
    return r;
}
Ld SquareRoot(Ld x)
{
    asm volatile("fsqrt" : "+t"(x));
    return x;
}
int64_t RoundToInt64(Ld x)
{
    int64_t r;
    asm volatile("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// The constant ROM: offset, the value as the chip gives it rounded to nearest, and where the exact
// value lies from it (+1 above, -1 below), for the directed rounding modes. The chip's own ROM holds
// log10(2) and e a unit below the nearest 64-bit value.
struct RomConstant {
    int offset;
    uint16_t exponent;
    uint64_t mantissa;
    int direction;
};
constexpr RomConstant kRom[] = {
    {0x00, 0x4000, 0xC90FDAA22168C235ULL, -1},  // pi
    {0x0B, 0x3FFD, 0x9A209A84FBCFF798ULL, 1},   // log10(2)
    {0x0C, 0x4000, 0xADF85458A2BB4A9AULL, 1},   // e
    {0x0D, 0x3FFF, 0xB8AA3B295C17F0BCULL, -1},  // log2(e)
    {0x0E, 0x3FFD, 0xDE5BD8A937287195ULL, 1},   // log10(e)
    {0x30, 0x3FFE, 0xB17217F7D1CF79ACULL, -1},  // ln(2)
    {0x31, 0x4000, 0x935D8DDDAAA8AC17ULL, -1},  // ln(10)
    {0x32, 0x3FFF, 0x8000000000000000ULL, 0},   // 10^0
    {0x33, 0x4002, 0xA000000000000000ULL, 0},   // 10^1
    {0x34, 0x4005, 0xC800000000000000ULL, 0},   // 10^2
    {0x35, 0x400C, 0x9C40000000000000ULL, 0},   // 10^4
    {0x36, 0x4019, 0xBEBC200000000000ULL, 0},   // 10^8
    {0x37, 0x4034, 0x8E1BC9BF04000000ULL, 0},   // 10^16
    {0x38, 0x4069, 0x9DC5ADA82B70B59EULL, -1},  // 10^32
    {0x39, 0x40D3, 0xC2781F49FFCFA6D5ULL, 1},   // 10^64
    {0x3A, 0x41A8, 0x93BA47C980E98CE0ULL, -1},  // 10^128
    {0x3B, 0x4351, 0xAA7EEBFB9DF9DE8EULL, -1},  // 10^256
    {0x3C, 0x46A3, 0xE319A0AEA60E91C7ULL, -1},  // 10^512
    {0x3D, 0x4D48, 0xC976758681750C17ULL, 1},   // 10^1024
    {0x3E, 0x5A92, 0x9E8B3B5DC53D5DE5ULL, -1},  // 10^2048
    {0x3F, 0x7525, 0xC46052028A20979BULL, -1},  // 10^4096
};

}  // namespace

int Fpu::FormatBytes(int format)
{
    static constexpr int kBytes[8] = {4, 4, 12, 12, 2, 8, 1, 12};
    return kBytes[format & 7];
}

std::string Fpu::Text(const FpuExtended& v)
{
    if (IsNan(v)) return "nan";
    if (IsInf(v)) return Negative(v) ? "-inf" : "inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.21Lg", ToHost(v));
    return text;
}

void Fpu::Reset()
{
    regs_ = FpuRegisters{};
}

void Fpu::SetConditionCodes(const FpuExtended& v)
{
    uint32_t cc = Negative(v) ? kCcN : 0;
    if (IsNan(v)) {
        cc |= kCcNan;
    } else if (IsInf(v)) {
        cc |= kCcI;
    } else if (IsZero(v)) {
        cc |= kCcZ;
    }
    regs_.fpsr = (regs_.fpsr & 0x00FFFFFF) | cc;
}

FpuExtended Fpu::Load(int format, const uint8_t* b)
{
    loadFlags_ = 0;
    switch (format) {
    case kLong: return FromHost(Ld(int32_t(Be32(b))));
    case kWord: return FromHost(Ld(int16_t(uint16_t(b[0] << 8 | b[1]))));
    case kByte: return FromHost(Ld(int8_t(b[0])));
    case kSingle: {
        const uint32_t v = Be32(b);
        if ((v & 0x7F800000) == 0x7F800000 && (v & 0x7FFFFF)) {
            if (!(v & 0x400000)) loadFlags_ |= kSnan;
            return FpuExtended{uint16_t((v >> 16 & 0x8000) | 0x7FFF),
                               kIntegerBit | kQuietBit | uint64_t(v & 0x7FFFFF) << 40};
        }
        float f;
        std::memcpy(&f, &v, 4);
        return FromHost(Ld(f));
    }
    case kDouble: {
        const uint64_t v = uint64_t(Be32(b)) << 32 | Be32(b + 4);
        if ((v & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL && (v & 0xFFFFFFFFFFFFFULL)) {
            if (!(v & 0x8000000000000ULL)) loadFlags_ |= kSnan;
            return FpuExtended{uint16_t((v >> 48 & 0x8000) | 0x7FFF),
                               kIntegerBit | kQuietBit | (v & 0xFFFFFFFFFFFFFULL) << 11};
        }
        double d;
        std::memcpy(&d, &v, 8);
        return FromHost(Ld(d));
    }
    case kExtended: return FpuExtended{uint16_t(b[0] << 8 | b[1]), uint64_t(Be32(b + 4)) << 32 | Be32(b + 8)};
    default: {
        // Packed decimal: a sign and three exponent digits, one integer and sixteen fraction digits.
        const uint32_t w0 = Be32(b);
        if ((w0 & 0x7FFF0000) == 0x7FFF0000) {
            const uint64_t m = uint64_t(Be32(b + 4)) << 32 | Be32(b + 8);
            return FpuExtended{uint16_t((w0 >> 16 & 0x8000) | 0x7FFF), m};
        }
        char text[40];
        int n = 0;
        if (w0 & 0x80000000u) text[n++] = '-';
        text[n++] = char('0' + (w0 & 15));
        text[n++] = '.';
        for (int i = 0; i < 16; ++i) text[n++] = char('0' + ((Be32(b + 4 + (i / 8) * 4) >> (28 - 4 * (i % 8))) & 15));
        text[n++] = 'e';
        if (w0 & 0x40000000u) text[n++] = '-';
        for (int i = 0; i < 3; ++i) text[n++] = char('0' + ((w0 >> (24 - 4 * i)) & 15));
        text[n] = 0;
        const int rounding = int(regs_.fpcr >> 4) & 3;
        HostMode mode(0, rounding);
        const Ld v = strtold(text, nullptr);
        return FromHost(v);
    }
    }
}

bool Fpu::Arithmetic(int opmode, const FpuExtended& srcIn, int dst)
{
    const bool has040 = model_ == FpuModel::MC68040;
    const bool dyadic =
        (opmode >= 0x20 && opmode <= 0x28) || opmode == 0x38 || (has040 && opmode >= 0x60 && opmode <= 0x6F);
    // The 68040's single- and double-rounding forms, and which operation each is.
    int precision = int(regs_.fpcr >> 6) & 3;
    if (precision == 3) precision = 0;
    const int rounding = int(regs_.fpcr >> 4) & 3;
    int op = opmode;
    if (opmode >= 0x40) {
        if (!has040 || opmode >= 0x70) return false;
        static constexpr int kBase[32] = {0x00, 0x04, -1,   -1, 0x00, 0x04, -1,   -1, -1,   -1, -1,
                                          -1,   -1,   -1,   -1, -1,   -1,   -1,   -1, -1,   -1, -1,
                                          -1,   -1,   0x18, -1, 0x1A, -1,   0x18, -1, 0x1A, -1};
        if (opmode < 0x60) {
            op = kBase[opmode - 0x40];
        } else {
            static constexpr int kDyadic[16] = {0x20, -1, 0x22, 0x23, 0x20, -1, 0x22, 0x23,
                                                0x28, -1, -1,   -1,   0x28, -1, -1,   -1};
            op = kDyadic[opmode - 0x60];
        }
        if (op < 0) return false;
        precision = (opmode & 4) ? 2 : 1;
    }
    static constexpr bool kKnown[0x3B] = {
        1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1,
    };
    if (op > 0x3A || (op != 0x3A && !kKnown[op])) return false;

    regs_.null = false;
    regs_.fpsr &= ~0x0000FF00u;  // a new exception byte
    uint32_t flags = loadFlags_;
    loadFlags_ = 0;
    const FpuExtended src = Normalised(srcIn);
    FpuExtended& d = regs_.fp[size_t(dst & 7)];
    const FpuExtended dstv = Normalised(d);
    auto finish = [&](uint32_t f) {
        regs_.fpsr |= f;
        uint32_t accrued = 0;
        if (f & (kBsun | kSnan | kOperr)) accrued |= 0x80;
        if (f & kOvfl) accrued |= 0x40;
        if ((f & kUnfl) && (f & kInex2)) accrued |= 0x20;
        if (f & kDz) accrued |= 0x10;
        if (f & (kInex1 | kInex2 | kOvfl)) accrued |= 0x08;
        regs_.fpsr |= accrued;
    };
    auto result = [&](const FpuExtended& r) {
        d = r;
        SetConditionCodes(r);
    };
    const bool compare = op == 0x38 || op == 0x3A;

    // FMOVE, FABS and FNEG of a NaN move it as it is (FABS and FNEG set its sign).
    if (IsNan(src) && (op == 0x00 || op == 0x18 || op == 0x1A)) {
        FpuExtended n = src;
        if (op != 0x00) n.signExponent = uint16_t(op == 0x18 ? n.signExponent & 0x7FFF : n.signExponent ^ 0x8000);
        result(n);
        finish(flags);
        return true;
    }
    // NaN operands: the result is the NaN (the destination's when both are), made non-signalling.
    if (IsNan(src) || (dyadic && IsNan(dstv))) {
        FpuExtended n = dyadic && IsNan(dstv) ? dstv : src;
        if (IsSignalling(src) || (dyadic && IsSignalling(dstv))) flags |= kSnan;
        n.mantissa |= kQuietBit;
        if (op == 0x38) {
            regs_.fpsr = (regs_.fpsr & 0x00FFFFFF) | kCcNan;
        } else if (compare) {
            SetConditionCodes(n);
        } else if (op >= 0x30 && op <= 0x37) {
            result(n);
            regs_.fp[size_t(opmode & 7)] = n;
        } else {
            result(n);
        }
        finish(flags);
        return true;
    }

    const Ld s = ToHost(src);
    const Ld t = ToHost(dstv);
    // A result rounded to the rounding precision and mode, its flags added; an invalid operation gives
    // the 68881's default NaN.
    auto deliver = [&](Ld r, uint32_t f) {
        if ((f & kOperr) || std::isnan(r)) {
            f |= kOperr;
            result(kDefaultNan);
        } else {
            result(FromHost(r));
        }
        finish(f);
    };
    // An operation the x87 does in one step at the rounding precision.
    auto direct = [&](auto fn) {
        Ld r;
        uint32_t f;
        {
            HostMode mode(precision, rounding);
            r = Barrier(fn(Barrier(t), Barrier(s)));
            f = mode.Flags();
        }
        deliver(r, f);
    };
    // An exact value, or one computed at extended precision and rounded to nearest, rounded to the
    // rounding precision and mode.
    auto rounded = [&](Ld exact, uint32_t f) {
        Ld r;
        {
            HostMode mode(precision, rounding);
            r = Barrier(Barrier(exact) * Barrier(Ld(1)));
            f |= mode.Flags();
        }
        deliver(r, f);
    };
    // A function of the host's C library, run in its own (nearest, extended) mode.
    auto library = [&](auto fn) {
        Ld r;
        uint32_t f;
        {
            HostMode mode(0, 0);
            r = Barrier(fn(Barrier(s)));
            f = mode.Flags();
        }
        rounded(r, f);
    };
    auto operr = [&]() {
        result(kDefaultNan);
        finish(kOperr);
    };

    switch (op) {
    case 0x00: rounded(s, 0); break;  // FMOVE
    case 0x01: {                      // FINT
        Ld r;
        uint32_t f;
        {
            HostMode mode(0, rounding);
            r = Barrier(std::nearbyint(Barrier(s)));
            f = r != s ? kInex2 : 0;
        }
        rounded(r, f);
        break;
    }
    case 0x03: rounded(std::trunc(s), std::trunc(s) != s ? kInex2 : 0); break;  // FINTRZ
    case 0x04: direct([](Ld, Ld x) { return SquareRoot(x); }); break;
    case 0x18: rounded(std::fabs(s), 0); break;                  // FABS
    case 0x1A: rounded(-s, 0); break;                            // FNEG
    case 0x20: direct([](Ld a, Ld b) { return a / b; }); break;  // FDIV
    case 0x22: direct([](Ld a, Ld b) { return a + b; }); break;  // FADD
    case 0x23: direct([](Ld a, Ld b) { return a * b; }); break;  // FMUL
    case 0x28: direct([](Ld a, Ld b) { return a - b; }); break;  // FSUB
    case 0x24:                                                   // FSGLDIV
    case 0x27: {  // FSGLMUL: of both operands' upper 24 mantissa bits, rounded to single precision
        const auto single = [](FpuExtended x) {
            x.mantissa &= 0xFFFFFF0000000000ULL;
            return ToHost(x);
        };
        const Ld a = single(dstv), c = single(src);
        Ld r;
        uint32_t f;
        {
            HostMode mode(1, rounding);
            r = Barrier(op == 0x24 ? Barrier(a) / Barrier(c) : Barrier(a) * Barrier(c));
            f = mode.Flags();
        }
        deliver(r, f);
        break;
    }
    case 0x38:  // FCMP: Z when equal, N when the destination is below the source
        regs_.fpsr = (regs_.fpsr & 0x00FFFFFF) | (t == s ? kCcZ : t < s ? kCcN : 0);
        finish(0);
        break;
    case 0x3A:  // FTST
        SetConditionCodes(src);
        finish(0);
        break;
    case 0x1E:  // FGETEXP
    case 0x1F:  // FGETMAN
        if (IsInf(src)) {
            operr();
        } else if (IsZero(src)) {
            result(src);
            finish(0);
        } else {
            FpuExtended x = src;
            int e = x.signExponent & 0x7FFF;
            if (e == 0) {  // a denormal: its exponent once normalised
                e = 1;
                while (!(x.mantissa & kIntegerBit)) {
                    x.mantissa <<= 1;
                    --e;
                }
            }
            if (op == 0x1E) {
                rounded(Ld(e - 16383), 0);
            } else {
                x.signExponent = uint16_t((x.signExponent & 0x8000) | 0x3FFF);
                rounded(ToHost(x), 0);
            }
        }
        break;
    case 0x21:    // FMOD
    case 0x25: {  // FREM
        if (IsZero(src) || IsInf(dstv)) {
            operr();
            break;
        }
        Ld r;
        if (IsInf(src)) {
            r = t;
        } else {
            HostMode mode(0, 0);
            r = Barrier(op == 0x21 ? std::fmod(Barrier(t), Barrier(s)) : std::remainder(Barrier(t), Barrier(s)));
        }
        Ld q = 0;
        if (!IsInf(src)) {
            HostMode mode(0, 0);
            q = Barrier(std::nearbyint(Barrier((t - r) / s)));
        }
        const bool qNegative = Negative(src) != Negative(dstv);
        const uint32_t qLow = uint32_t(std::fmod(std::fabs(q), 128.0L));
        regs_.fpsr = (regs_.fpsr & 0xFF00FFFF) | (qNegative ? 0x800000u : 0) | (qLow << 16);
        if (r == 0) r = Negative(dstv) ? -0.0L : 0.0L;
        rounded(r, 0);
        break;
    }
    case 0x26: {  // FSCALE: the destination times two to the source's integer part
        if (IsInf(src)) {
            operr();
            break;
        }
        Ld n = std::trunc(s);
        if (n > 32768) n = 32768;
        if (n < -32768) n = -32768;
        Ld r;
        uint32_t f;
        {
            HostMode mode(precision, rounding);
            r = Barrier(Scale(Barrier(t), Barrier(n)));
            f = mode.Flags();
        }
        rounded(r, f);
        break;
    }
    case 0x02: library([](Ld x) { return std::sinh(x); }); break;
    case 0x06: library([](Ld x) { return std::log1p(x); }); break;
    case 0x08: library([](Ld x) { return std::expm1(x); }); break;
    case 0x09: library([](Ld x) { return std::tanh(x); }); break;
    case 0x0A: library([](Ld x) { return std::atan(x); }); break;
    case 0x0C: library([](Ld x) { return std::asin(x); }); break;
    case 0x0D: library([](Ld x) { return std::atanh(x); }); break;
    case 0x0E: library([](Ld x) { return std::sin(x); }); break;
    case 0x0F: library([](Ld x) { return std::tan(x); }); break;
    case 0x10: library([](Ld x) { return std::exp(x); }); break;
    case 0x11: library([](Ld x) { return std::exp2(x); }); break;
    case 0x12: library([](Ld x) { return ::powl(10.0L, x); }); break;
    case 0x14: library([](Ld x) { return std::log(x); }); break;
    case 0x15: library([](Ld x) { return std::log10(x); }); break;
    case 0x16: library([](Ld x) { return std::log2(x); }); break;
    case 0x19: library([](Ld x) { return std::cosh(x); }); break;
    case 0x1C: library([](Ld x) { return std::acos(x); }); break;
    case 0x1D: library([](Ld x) { return std::cos(x); }); break;
    default: {  // FSINCOS: the cosine into FPc, the sine into FPs
        library([](Ld x) { return std::cos(x); });
        regs_.fp[size_t(opmode & 7)] = d;
        d = dstv;
        library([](Ld x) { return std::sin(x); });
        break;
    }
    }
    return true;
}

void Fpu::Store(int format, int reg, int k, uint8_t* b)
{
    regs_.null = false;
    regs_.fpsr &= ~0x0000FF00u;
    const FpuExtended x = Normalised(regs_.fp[size_t(reg & 7)]);
    const int rounding = int(regs_.fpcr >> 4) & 3;
    uint32_t flags = 0;
    auto finish = [&]() {
        regs_.fpsr |= flags;
        uint32_t accrued = 0;
        if (flags & (kSnan | kOperr)) accrued |= 0x80;
        if (flags & kOvfl) accrued |= 0x40;
        if ((flags & kUnfl) && (flags & kInex2)) accrued |= 0x20;
        if (flags & (kInex2 | kOvfl)) accrued |= 0x08;
        regs_.fpsr |= accrued;
    };
    switch (format) {
    case kByte:
    case kWord:
    case kLong: {
        const int bits = format == kByte ? 8 : format == kWord ? 16 : 32;
        const int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << (bits - 1)) - 1;
        int64_t v;
        if (IsNan(x)) {  // the largest integer, whatever the sign
            flags |= kOperr | (IsSignalling(x) ? kSnan : 0);
            v = hi;
        } else if (IsInf(x)) {
            flags |= kOperr;
            v = Negative(x) ? lo : hi;
        } else {
            const Ld s = ToHost(x);
            Ld r;
            {
                HostMode mode(0, rounding);
                r = Barrier(std::nearbyint(Barrier(s)));
            }
            if (r < Ld(lo) || r > Ld(hi)) {
                flags |= kOperr;
                v = Negative(x) ? lo : hi;
            } else {
                v = RoundToInt64(r);
                if (r != s) flags |= kInex2;
            }
        }
        const uint32_t u = uint32_t(v);
        if (bits == 8) {
            b[0] = uint8_t(u);
        } else if (bits == 16) {
            b[0] = uint8_t(u >> 8);
            b[1] = uint8_t(u);
        } else {
            PutBe32(b, u);
        }
        break;
    }
    case kSingle: {
        uint32_t u;
        if (IsNan(x)) {
            if (IsSignalling(x)) flags |= kSnan;
            u = (Negative(x) ? 0x80000000u : 0) | 0x7F800000u | uint32_t((x.mantissa | kQuietBit) >> 40 & 0x7FFFFF);
        } else {
            float f;
            {
                HostMode mode(0, rounding);
                volatile float out = float(Barrier(ToHost(x)));
                f = out;
                flags |= mode.Flags();
            }
            std::memcpy(&u, &f, 4);
        }
        PutBe32(b, u);
        break;
    }
    case kDouble: {
        uint64_t u;
        if (IsNan(x)) {
            if (IsSignalling(x)) flags |= kSnan;
            u = (Negative(x) ? 0x8000000000000000ULL : 0) | 0x7FF0000000000000ULL |
                ((x.mantissa | kQuietBit) >> 11 & 0xFFFFFFFFFFFFFULL);
        } else {
            double f;
            {
                HostMode mode(0, rounding);
                volatile double out = double(Barrier(ToHost(x)));
                f = out;
                flags |= mode.Flags();
            }
            std::memcpy(&u, &f, 8);
        }
        PutBe32(b, uint32_t(u >> 32));
        PutBe32(b + 4, uint32_t(u));
        break;
    }
    case kExtended: {
        const FpuExtended& raw = regs_.fp[size_t(reg & 7)];
        b[0] = uint8_t(raw.signExponent >> 8);
        b[1] = uint8_t(raw.signExponent);
        b[2] = b[3] = 0;
        PutBe32(b + 4, uint32_t(raw.mantissa >> 32));
        PutBe32(b + 8, uint32_t(raw.mantissa));
        break;
    }
    default: {  // packed decimal, k significant digits (k > 0) or -k digits after the point
        std::memset(b, 0, 12);
        if (IsNan(x) || IsInf(x)) {
            PutBe32(b, (Negative(x) ? 0x80000000u : 0) | 0x7FFF0000u);
            PutBe32(b + 4, uint32_t(x.mantissa >> 32));
            PutBe32(b + 8, uint32_t(x.mantissa));
            break;
        }
        const Ld v = std::fabs(ToHost(x));
        int exp10 = 0;
        if (v != 0) {
            char probe[64];
            std::snprintf(probe, sizeof probe, "%.16Le", v);
            exp10 = std::atoi(std::strchr(probe, 'e') + 1);
        }
        int digits = k > 0 ? k : exp10 + 1 - k;
        if (digits > 17) {
            if (k > 17) flags |= kOperr;
            digits = 17;
        }
        if (digits < 1) digits = 1;
        char text[64];
        {
            HostMode mode(0, rounding);
            std::snprintf(text, sizeof text, "%.*Le", digits - 1, v);
        }
        const char* e = std::strchr(text, 'e');
        exp10 = std::atoi(e + 1);
        uint32_t w0 = (Negative(x) ? 0x80000000u : 0) | (exp10 < 0 ? 0x40000000u : 0);
        const int ae = std::abs(exp10);
        w0 |= uint32_t(ae / 100 % 10) << 24 | uint32_t(ae / 10 % 10) << 20 | uint32_t(ae % 10) << 16;
        w0 |= uint32_t(ae / 1000 % 10) << 12;
        w0 |= uint32_t(text[0] - '0');
        PutBe32(b, w0);
        int i = 0;
        for (const char* p = text + 2; p < e && i < 16; ++p, ++i) {
            b[4 + i / 2] = uint8_t(b[4 + i / 2] | (uint32_t(*p - '0') << (i % 2 ? 0 : 4)));
        }
        Ld back = strtold(text, nullptr);
        if (back != v) flags |= kInex2;
        break;
    }
    }
    finish();
}

void Fpu::LoadConstant(int offset, int dst)
{
    regs_.null = false;
    regs_.fpsr &= ~0x0000FF00u;
    FpuExtended v{0, 0};
    int direction = 0;
    for (const RomConstant& c : kRom) {
        if (c.offset == offset) {
            v = FpuExtended{c.exponent, c.mantissa};
            direction = c.direction;
        }
    }
    const int rounding = int(regs_.fpcr >> 4) & 3;
    int precision = int(regs_.fpcr >> 6) & 3;
    if (precision == 3) precision = 0;
    // The ROM holds more bits than 64: a directed mode that points past the nearest value's side of the
    // exact one takes the neighbour.
    Ld x = ToHost(v);
    const bool down = rounding == 1 || rounding == 2;  // every constant is positive
    if (direction < 0 && down) x = std::nextafter(x, Ld(0));
    if (direction > 0 && rounding == 3) x = std::nextafter(x, HUGE_VALL);
    Ld r;
    uint32_t f;
    {
        HostMode mode(precision, rounding);
        r = Barrier(Barrier(x) * Barrier(Ld(1)));
        f = mode.Flags();
    }
    if (direction != 0) f |= kInex2;
    FpuExtended& d = regs_.fp[size_t(dst & 7)];
    d = FromHost(r);
    SetConditionCodes(d);
    regs_.fpsr |= f;
    if (f & kInex2) regs_.fpsr |= 0x08;
}

bool Fpu::Condition(int predicate)
{
    const uint32_t s = regs_.fpsr;
    const bool n = s & kCcN, z = s & kCcZ, nan = s & kCcNan;
    bool r;
    switch (predicate & 15) {
    case 0: r = false; break;
    case 1: r = z; break;
    case 2: r = !(nan || z || n); break;
    case 3: r = z || !(nan || n); break;
    case 4: r = n && !(nan || z); break;
    case 5: r = z || (n && !nan); break;
    case 6: r = !(nan || z); break;
    case 7: r = !nan; break;
    case 8: r = nan; break;
    case 9: r = nan || z; break;
    case 10: r = nan || !(n || z); break;
    case 11: r = nan || z || !n; break;
    case 12: r = nan || (n && !z); break;
    case 13: r = nan || z || n; break;
    case 14: r = !z; break;
    default: r = true; break;
    }
    if ((predicate & 16) && nan) regs_.fpsr |= kBsun | 0x80;
    return r;
}

int Fpu::EnabledExceptionVector() const
{
    const uint32_t raised = (regs_.fpsr >> 8) & (regs_.fpcr >> 8) & 0xFF;
    if (!raised) return 0;
    if (raised & 0x80) return 48;  // BSUN
    if (raised & 0x40) return 54;  // SNAN
    if (raised & 0x20) return 52;  // OPERR
    if (raised & 0x10) return 53;  // OVFL
    if (raised & 0x08) return 51;  // UNFL
    if (raised & 0x04) return 50;  // DZ
    return 49;                     // INEX1, INEX2
}

bool Fpu::NoteExceptions(uint16_t command, const FpuExtended& operand)
{
    const int vector = EnabledExceptionVector();
    if (vector == 0 || vector == 48) return false;
    regs_.pending = true;
    regs_.exceptionalCommand = command;
    regs_.exceptionalOperand = operand;
    return true;
}

namespace {

// The 68040's busy frame (100 bytes) by byte offset from its format long, as the MC68040 user's manual
// and Motorola's M68040FPSP lay it out: an exception of the conversion unit (E1: SNAN, OPERR, DZ) keeps
// its command word in CMDREG1B and the source operand in ETEMP, one of the write-back (E3: OVFL, UNFL,
// INEX) in CMDREG3B and WBTEMP. E1 and E3 are bits 2 and 1 of the byte at $48.
constexpr int kBusyWbtemp = 0x18, kBusyCmdreg3b = 0x34, kBusyCmdreg1b = 0x40, kBusyEByte = 0x48, kBusyEtemp = 0x58;
constexpr uint32_t kBusyE1 = 0x04000000u, kBusyE3 = 0x02000000u;

// CMDREG3B holds the command word's bits 0, 1 and 6-9 in place, bit 2 at bit 5 and bits 3-5 at 2-4.
uint16_t Cmdreg3b(uint16_t command)
{
    return uint16_t((command & 0x03C3) | (command & 0x0004) << 3 | (command & 0x0038) >> 1);
}
uint16_t FromCmdreg3b(uint16_t c)
{
    return uint16_t((c & 0x03C3) | (c & 0x0020) >> 3 | (c & 0x001C) << 1);
}

// An extended operand in a frame's three longs: sign and exponent in the first's upper half.
void PutOperand(uint32_t* longs, const FpuExtended& x)
{
    longs[0] = uint32_t(x.signExponent) << 16;
    longs[1] = uint32_t(x.mantissa >> 32);
    longs[2] = uint32_t(x.mantissa);
}

}  // namespace

int Fpu::SaveFrame(uint32_t* longs)
{
    if (regs_.null) {
        longs[0] = 0;
        return 1;
    }
    const bool pending = regs_.pending;
    regs_.pending = false;
    const uint16_t command = regs_.exceptionalCommand;
    const FpuExtended& operand = regs_.exceptionalOperand;
    if (model_ == FpuModel::MC68040) {
        if (!pending) {
            longs[0] = 0x41000000u;
            return 1;
        }
        // The busy frame: of its internal registers only those that tell of the exception are modelled.
        longs[0] = 0x41600000u;
        for (int i = 1; i <= 0x60 / 4; ++i) longs[i] = 0;
        const int vector = EnabledExceptionVector();
        if (vector == 53 || vector == 51 || vector == 49) {
            longs[kBusyEByte / 4] = kBusyE3;
            longs[kBusyCmdreg3b / 4] = uint32_t(Cmdreg3b(command)) << 16;
            PutOperand(longs + kBusyWbtemp / 4, operand);
        } else if (vector != 0) {
            longs[kBusyEByte / 4] = kBusyE1;
            longs[kBusyCmdreg1b / 4] = uint32_t(command) << 16;
            PutOperand(longs + kBusyEtemp / 4, operand);
        }
        return 1 + 0x60 / 4;
    }
    // The 68882's frame holds 32 bytes of its conversion unit's state first, then what the 68881's
    // holds: the command word, the exceptional operand (12 bytes), the operand register and the BIU
    // flags.
    const int body = model_ == FpuModel::MC68882 ? 0x38 : 0x18;
    const int at = model_ == FpuModel::MC68882 ? 0x20 / 4 : 0;
    longs[0] = 0x1F000000u | uint32_t(body) << 16;
    for (int i = 1; i <= body / 4; ++i) longs[i] = 0;
    if (pending) {
        longs[at + 1] = uint32_t(command) << 16;
        PutOperand(longs + at + 2, operand);
    }
    // The BIU flags: no instruction or operand transfer pending (bits 30-28), EXC PEND (27) 0 while an
    // exception waits.
    longs[body / 4] = pending ? 0x70000000u : 0x78000000u;
    return 1 + body / 4;
}

int Fpu::RestoreFrameBytes(uint32_t formatLong) const
{
    const uint32_t version = formatLong >> 24, size = (formatLong >> 16) & 0xFF;
    if (version == 0) return 4;
    if (model_ == FpuModel::MC68040) return version == 0x41 && (size == 0 || size == 0x60) ? 4 + int(size) : 0;
    if (version != 0x1F) return 0;
    if (size == (model_ == FpuModel::MC68882 ? 0x38u : 0x18u)) return 4 + int(size);
    return 0;
}

void Fpu::Restore(uint32_t formatLong, FrameRead read, void* context)
{
    if ((formatLong >> 24) == 0) {
        Reset();
        return;
    }
    const int size = int(formatLong >> 16) & 0xFF;
    // Every read comes first, so that one the bus refuses leaves the unit as it was.
    int commandAt = 0, operandAt = 0;
    bool fromCmdreg3b = false;
    if (model_ == FpuModel::MC68040) {
        const uint32_t e = size == 0x60 ? read(context, kBusyEByte) : 0;
        if (e & kBusyE3) {
            commandAt = kBusyCmdreg3b;
            operandAt = kBusyWbtemp;
            fromCmdreg3b = true;
        } else if (e & kBusyE1) {
            commandAt = kBusyCmdreg1b;
            operandAt = kBusyEtemp;
        }
    } else if ((read(context, size) & 0x08000000u) == 0) {
        // A 68881's or 68882's idle frame whose EXC PEND the handler left 0; its BIU flags are its last long.
        const int at = model_ == FpuModel::MC68882 ? 0x20 : 0;
        commandAt = at + 4;
        operandAt = at + 8;
    }
    const bool waits = commandAt != 0 && EnabledExceptionVector() != 0;
    uint16_t command = 0;
    FpuExtended operand{0, 0};
    if (waits) {
        const uint16_t word = uint16_t(read(context, commandAt) >> 16);
        command = fromCmdreg3b ? FromCmdreg3b(word) : word;
        const uint32_t se = read(context, operandAt), high = read(context, operandAt + 4),
                       low = read(context, operandAt + 8);
        operand = FpuExtended{uint16_t(se >> 16), uint64_t(high) << 32 | low};
    }
    regs_.null = false;
    regs_.pending = waits;
    if (waits) {
        regs_.exceptionalCommand = command;
        regs_.exceptionalOperand = operand;
    }
}

}  // namespace vsl::builtin
