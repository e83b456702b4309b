/* Each line: what was done, then the result's bits and FPSR (its exception and accrued bytes cleared
   first). Lines starting with "T " are transcendental results, which the test compares within a bound
   of units in the last place; all others must match exactly. */
#include "FpuCompute.h"

typedef struct {
    unsigned w[3]; /* sign and exponent in the top half of w[0], then the 64-bit mantissa */
} X;

static void Put(const char* s)
{
    while (*s) Emit(*s++);
}
static void Hex(unsigned v, int digits)
{
    for (int i = digits - 1; i >= 0; --i) Emit("0123456789abcdef"[(v >> (4 * i)) & 15]);
}
static void PutX(const X* x)
{
    Hex(x->w[0] >> 16, 4);
    Emit(':');
    Hex(x->w[1], 8);
    Hex(x->w[2], 8);
}
static void Fpsr(unsigned s)
{
    Put(" fpsr ");
    Hex(s, 8);
    Emit('\n');
}

static const X kValues[] = {
    {{0x00000000, 0x00000000, 0x00000000}}, /* +0 */
    {{0x80000000, 0x00000000, 0x00000000}}, /* -0 */
    {{0x3FFF0000, 0x80000000, 0x00000000}}, /* 1 */
    {{0xBFFF0000, 0x80000000, 0x00000000}}, /* -1 */
    {{0x3FFF0000, 0xC0000000, 0x00000000}}, /* 1.5 */
    {{0x40000000, 0xC0000000, 0x00000000}}, /* 3 */
    {{0x3FFD0000, 0xAAAAAAAA, 0xAAAAAAAB}}, /* 1/3 */
    {{0x40000000, 0xC90FDAA2, 0x2168C235}}, /* pi */
    {{0xC0050000, 0xF1234567, 0x89ABCDEF}}, /* -120.5... */
    {{0x3FFF0000, 0x80000000, 0x00000001}}, /* 1 + ulp */
    {{0x7FFE0000, 0xFFFFFFFF, 0xFFFFFFFF}}, /* largest */
    {{0x00010000, 0x80000000, 0x00000000}}, /* smallest normal */
    {{0x00000000, 0x40000000, 0x00000000}}, /* denormal */
    {{0x80000000, 0x00000000, 0x00000001}}, /* smallest denormal, negative */
    {{0x43E70000, 0xB5E620F4, 0x8000001F}}, /* 2^1000 and a bit */
    {{0x7FFF0000, 0x00000000, 0x00000000}}, /* +inf */
    {{0xFFFF0000, 0x00000000, 0x00000000}}, /* -inf */
    {{0x7FFF0000, 0xC0000000, 0x00001234}}, /* a quiet NaN */
    {{0xFFFF0000, 0x90000000, 0x00005678}}, /* a signalling NaN */
};
#define VALUES ((int)(sizeof kValues / sizeof kValues[0]))

/* Runs one instruction on fp0 (loaded from *d), its source in memory, with FPCR `fpcr`. */
#define DYADIC(insn, fmt)                                                                                              \
    static unsigned insn##_##fmt(const X* d, const void* s, X* r, unsigned fpcr)                                       \
    {                                                                                                                  \
        unsigned fpsr;                                                                                                 \
        __asm__ volatile("fmovem.x %2,%%fp0\n\tfmove.l %4,%%fpcr\n\tfmove.l %5,%%fpsr\n\t" #insn "." #fmt              \
                         " %3,%%fp0\n\tfmove.l %%fpsr,%1\n\tfmove.l %5,%%fpcr\n\tfmovem.x %%fp0,%0"                    \
                         : "=m"(*r), "=d"(fpsr)                                                                        \
                         : "m"(*d), "m"(*(const X*)s), "d"(fpcr), "d"(0)                                               \
                         : "fp0", "memory");                                                                           \
        return fpsr;                                                                                                   \
    }
DYADIC(fadd, x)
DYADIC(fsub, x)
DYADIC(fmul, x)
DYADIC(fdiv, x)
DYADIC(fcmp, x)
DYADIC(fmod, x)
DYADIC(frem, x)
DYADIC(fscale, x)
DYADIC(fsgldiv, x)
DYADIC(fsglmul, x)
DYADIC(fsqrt, x)
DYADIC(fabs, x)
DYADIC(fneg, x)
DYADIC(fmove, x)
DYADIC(fint, x)
DYADIC(fintrz, x)
DYADIC(fgetexp, x)
DYADIC(fgetman, x)
/* FTST has no destination. */
static unsigned ftst_x(const X* d, const void* s, X* r, unsigned fpcr)
{
    unsigned fpsr;
    __asm__ volatile("fmovem.x %2,%%fp0\n\tfmove.l %4,%%fpcr\n\tfmove.l %5,%%fpsr\n\tftst.x %3\n\t"
                     "fmove.l %%fpsr,%1\n\tfmove.l %5,%%fpcr\n\tfmovem.x %%fp0,%0"
                     : "=m"(*r), "=d"(fpsr)
                     : "m"(*d), "m"(*(const X*)s), "d"(fpcr), "d"(0)
                     : "fp0", "memory");
    return fpsr;
}
DYADIC(fmove, s)
DYADIC(fmove, d)
DYADIC(fmove, l)
DYADIC(fmove, w)
DYADIC(fmove, b)
DYADIC(fsin, x)
DYADIC(fcos, x)
DYADIC(ftan, x)
DYADIC(fatan, x)
DYADIC(fasin, x)
DYADIC(facos, x)
DYADIC(fetox, x)
DYADIC(ftwotox, x)
DYADIC(ftentox, x)
DYADIC(flogn, x)
DYADIC(flog10, x)
DYADIC(flog2, x)
DYADIC(fsinh, x)
DYADIC(fcosh, x)
DYADIC(ftanh, x)
DYADIC(fatanh, x)
DYADIC(flognp1, x)
DYADIC(fetoxm1, x)
#ifdef VSL_FPU_040
DYADIC(fsadd, x)
DYADIC(fdadd, x)
DYADIC(fsmul, x)
DYADIC(fddiv, x)
DYADIC(fssqrt, x)
DYADIC(fdmove, x)
#endif

/* Stores fp0 (loaded from *x) in a format, with FPCR `fpcr`. */
#define STORE(fmt, type)                                                                                               \
    static unsigned store_##fmt(const X* x, type* r, unsigned fpcr)                                                    \
    {                                                                                                                  \
        unsigned fpsr;                                                                                                 \
        __asm__ volatile("fmovem.x %2,%%fp0\n\tfmove.l %3,%%fpcr\n\tfmove.l %4,%%fpsr\n\tfmove." #fmt                  \
                         " %%fp0,%0\n\tfmove.l %%fpsr,%1\n\tfmove.l %4,%%fpcr"                                         \
                         : "=m"(*r), "=d"(fpsr)                                                                        \
                         : "m"(*x), "d"(fpcr), "d"(0)                                                                  \
                         : "fp0", "memory");                                                                           \
        return fpsr;                                                                                                   \
    }
STORE(s, unsigned)
STORE(l, unsigned)
STORE(w, unsigned short)
STORE(b, unsigned char)
typedef struct {
    unsigned w[2];
} D;
STORE(d, D)

typedef unsigned (*Dyadic)(const X*, const void*, X*, unsigned);
struct Op {
    const char* name;
    Dyadic fn;
    int transcendental;
};
static const struct Op kDyadic[] = {
    {"fadd", fadd_x, 0},       {"fsub", fsub_x, 0},   {"fmul", fmul_x, 0},   {"fdiv", fdiv_x, 0},
    {"fcmp", fcmp_x, 0},       {"fmod", fmod_x, 0},   {"frem", frem_x, 0},   {"fsgldiv", fsgldiv_x, 0},
    {"fsglmul", fsglmul_x, 0},
#ifdef VSL_FPU_040
    {"fsadd", fsadd_x, 0},     {"fdadd", fdadd_x, 0}, {"fsmul", fsmul_x, 0}, {"fddiv", fddiv_x, 0},
#endif
};
static const struct Op kMonadic[] = {
    {"fsqrt", fsqrt_x, 0},     {"fabs", fabs_x, 0},       {"fneg", fneg_x, 0},       {"fmove", fmove_x, 0},
    {"fint", fint_x, 0},       {"fintrz", fintrz_x, 0},   {"fgetexp", fgetexp_x, 0}, {"fgetman", fgetman_x, 0},
    {"ftst", ftst_x, 0},
#ifdef VSL_FPU_040
    {"fssqrt", fssqrt_x, 0},   {"fdmove", fdmove_x, 0},
#endif
    {"fsin", fsin_x, 1},       {"fcos", fcos_x, 1},       {"ftan", ftan_x, 1},       {"fatan", fatan_x, 1},
    {"fasin", fasin_x, 1},     {"facos", facos_x, 1},     {"fetox", fetox_x, 1},     {"ftwotox", ftwotox_x, 1},
    {"ftentox", ftentox_x, 1}, {"flogn", flogn_x, 1},     {"flog10", flog10_x, 1},   {"flog2", flog2_x, 1},
    {"fsinh", fsinh_x, 1},     {"fcosh", fcosh_x, 1},     {"ftanh", ftanh_x, 1},     {"fatanh", fatanh_x, 1},
    {"flognp1", flognp1_x, 1}, {"fetoxm1", fetoxm1_x, 1},
};

static void Line(const char* name, int i, int j, unsigned fpcr, const X* r, unsigned fpsr, int transcendental)
{
    if (transcendental) Put("T ");
    Put(name);
    Emit(' ');
    Hex((unsigned)i, 2);
    if (j >= 0) {
        Emit(',');
        Hex((unsigned)j, 2);
    }
    Put(" cr ");
    Hex(fpcr, 2);
    Put(" > ");
    PutX(r);
    Fpsr(fpsr);
}

/* A stored value's line: its format, source and FPCR, and `digits` hex digits of high:low. */
static void Out(const char* name, int j, unsigned fpcr, unsigned high, unsigned low, int digits, unsigned fpsr)
{
    Put(name);
    Hex((unsigned)j, 2);
    Put(" cr ");
    Hex(fpcr, 2);
    Put(" > ");
    if (digits > 8) Hex(high, digits - 8);
    Hex(low, digits > 8 ? 8 : digits);
    Fpsr(fpsr);
}

/* The 1,000-term sum in double, with the compiler's own code for this processor. */
static void Sum(void)
{
    volatile double x = 0.1;
    double s = 0;
    for (int i = 1; i <= 1000; ++i) s += x / i;
    union {
        double d;
        unsigned w[2];
    } u = {s};
    Put("sum ");
    Hex(u.w[0], 8);
    Hex(u.w[1], 8);
    Emit('\n');
}

#define CR(off, name)                                                                                                  \
    static unsigned name(X* r, unsigned fpcr)                                                                          \
    {                                                                                                                  \
        unsigned fpsr;                                                                                                 \
        __asm__ volatile("fmove.l %2,%%fpcr\n\tfmove.l %3,%%fpsr\n\tfmovecr #" #off                                    \
                         ",%%fp0\n\tfmove.l %%fpsr,%1\n\tfmove.l %3,%%fpcr\n\tfmovem.x %%fp0,%0"                       \
                         : "=m"(*r), "=d"(fpsr)                                                                        \
                         : "d"(fpcr), "d"(0)                                                                           \
                         : "fp0", "memory");                                                                           \
        return fpsr;                                                                                                   \
    }
CR(0x00, cr00)
CR(0x0B, cr0b)
CR(0x0C, cr0c)
CR(0x0D, cr0d)
CR(0x0E, cr0e)
CR(0x0F, cr0f)
CR(0x30, cr30)
CR(0x31, cr31)
CR(0x32, cr32)
CR(0x33, cr33)
CR(0x34, cr34)
CR(0x35, cr35)
CR(0x36, cr36)
CR(0x37, cr37)
CR(0x38, cr38)
CR(0x39, cr39)
CR(0x3A, cr3a)
CR(0x3B, cr3b)
CR(0x3C, cr3c)
CR(0x3D, cr3d)
CR(0x3E, cr3e)
CR(0x3F, cr3f)
static unsigned (*const kRom[])(X*, unsigned) = {cr00, cr0b, cr0c, cr0d, cr0e, cr0f, cr30, cr31, cr32, cr33, cr34,
                                                 cr35, cr36, cr37, cr38, cr39, cr3a, cr3b, cr3c, cr3d, cr3e, cr3f};

/* Sources in the other formats, loaded with FMOVE (which rounds to FPCR's precision). */
static const unsigned kSingles[] = {0x3EAAAAAB, 0x00000001, 0x80400000, 0x7F800000, 0x7FC00000, 0x7F800001, 0x4B800001};
static const D kDoubles[] = {{{0x3FD55555, 0x55555555}}, {{0x00000000, 0x00000001}}, {{0x7FF00000, 0x00000000}},
                             {{0x7FF00000, 0x00000001}}, {{0x400921FB, 0x54442D18}}, {{0xC1E00000, 0x00200000}}};
static const unsigned kLongs[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0x12345679, 0xFFFFFFFF};

static const unsigned kModes[] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0};

void FpuCompute(void)
{
    X r;
    for (unsigned o = 0; o < sizeof kDyadic / sizeof kDyadic[0]; ++o) {
        for (int i = 0; i < VALUES; ++i) {
            for (int j = 0; j < VALUES; ++j) {
                const unsigned s = kDyadic[o].fn(&kValues[i], &kValues[j], &r, 0);
                Line(kDyadic[o].name, i, j, 0, &r, s, 0);
            }
        }
    }
    for (unsigned o = 0; o < sizeof kMonadic / sizeof kMonadic[0]; ++o) {
        for (int j = 0; j < VALUES; ++j) {
            const unsigned s = kMonadic[o].fn(&kValues[2], &kValues[j], &r, 0);
            Line(kMonadic[o].name, j, -1, 0, &r, s, kMonadic[o].transcendental);
        }
    }
    /* Rounding precision and mode through FPCR. */
    for (unsigned m = 0; m < sizeof kModes / sizeof kModes[0]; ++m) {
        static const int kPairs[][2] = {{2, 5}, {3, 5}, {7, 6}, {8, 7}, {9, 9}, {10, 10}, {11, 5}, {12, 5}, {14, 14}};
        for (unsigned p = 0; p < sizeof kPairs / sizeof kPairs[0]; ++p) {
            const int i = kPairs[p][0], j = kPairs[p][1];
            Line("fdiv", i, j, kModes[m], &r, fdiv_x(&kValues[i], &kValues[j], &r, kModes[m]), 0);
            Line("fadd", i, j, kModes[m], &r, fadd_x(&kValues[i], &kValues[j], &r, kModes[m]), 0);
            Line("fmul", i, j, kModes[m], &r, fmul_x(&kValues[i], &kValues[j], &r, kModes[m]), 0);
            Line("fsqrt", j, -1, kModes[m], &r, fsqrt_x(&kValues[i], &kValues[j], &r, kModes[m]), 0);
            Line("fint", j, -1, kModes[m], &r, fint_x(&kValues[i], &kValues[j], &r, kModes[m]), 0);
            Line("fmove", j, -1, kModes[m], &r, fmove_x(&kValues[i], &kValues[j], &r, kModes[m]), 0);
        }
        for (unsigned k = 0; k < sizeof kRom / sizeof kRom[0]; ++k)
            Line("fmovecr", (int)k, -1, kModes[m], &r, kRom[k](&r, kModes[m]), 0);
        /* Conversions in. */
        for (unsigned k = 0; k < sizeof kSingles / sizeof kSingles[0]; ++k)
            Line("fmove.s", (int)k, -1, kModes[m], &r, fmove_s(&kValues[0], &kSingles[k], &r, kModes[m]), 0);
        for (unsigned k = 0; k < sizeof kDoubles / sizeof kDoubles[0]; ++k)
            Line("fmove.d", (int)k, -1, kModes[m], &r, fmove_d(&kValues[0], &kDoubles[k], &r, kModes[m]), 0);
        for (unsigned k = 0; k < sizeof kLongs / sizeof kLongs[0]; ++k)
            Line("fmove.l", (int)k, -1, kModes[m], &r, fmove_l(&kValues[0], &kLongs[k], &r, kModes[m]), 0);
        /* Conversions out. */
        for (int j = 0; j < VALUES; ++j) {
            unsigned l;
            unsigned short w;
            unsigned char b;
            D d;
            unsigned s = store_s(&kValues[j], &l, kModes[m]);
            Out("out.s ", j, kModes[m], 0, l, 8, s);
            s = store_d(&kValues[j], &d, kModes[m]);
            Out("out.d ", j, kModes[m], d.w[0], d.w[1], 16, s);
            s = store_l(&kValues[j], &l, kModes[m]);
            Out("out.l ", j, kModes[m], 0, l, 8, s);
            s = store_w(&kValues[j], &w, kModes[m]);
            Out("out.w ", j, kModes[m], 0, w, 4, s);
            s = store_b(&kValues[j], &b, kModes[m]);
            Out("out.b ", j, kModes[m], 0, b, 2, s);
        }
    }
    for (int i = 0; i < VALUES; ++i) {
        for (int j = 0; j < VALUES; ++j) {
            static const X kSmall[] = {
                {{0x40000000, 0x80000000, 0}}, {{0xC0020000, 0xA0000000, 0}}, {{0x400C0000, 0x80000000, 0}}};
            (void)j;
            if (j >= 3) break;
            Line("fscale", i, j, 0, &r, fscale_x(&kValues[i], &kSmall[j], &r, 0), 0);
        }
    }
    Sum();
    Put("done\n");
}
