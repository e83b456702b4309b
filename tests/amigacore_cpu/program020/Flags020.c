/* The condition codes of the 68020's long multiplies and divides on chosen operands: MULS.L and MULU.L
   with a 32-bit product (no overflow; overflow whose low 32 bits are negative, positive or zero while
   the true product is positive or negative) and with a 64-bit one, DIVS.L and DIVU.L dividing and
   overflowing. Each case runs twice, with X, N, Z, V and C all clear before it and all set, and prints
   its operands, its registers after it and the two CCRs:
       "muls.l 00010000 00000000 00010000 > 00000000 00000000 ccr 06 16"
   Built like Compute020.c: as a Linux program for qemu-m68k, freestanding for our interpreter and as a
   program for the A1200, so that each machine's table can be set beside the others. */
#include "Compute020.h"

typedef unsigned int u32;

static void Text(const char* s)
{
    while (*s) Emit(*s++);
}

static void Hex(u32 v, int digits)
{
    for (int i = digits - 1; i >= 0; --i) Emit("0123456789abcdef"[(v >> (4 * i)) & 15]);
}

/* One case's line: its name, its two registers and its source before it, its two registers after it,
   its CCRs. */
static void Row(const char* name, u32 a, u32 b, u32 source, u32 r0, u32 r1, u32 ccr0, u32 ccr1)
{
    Text(name);
    Emit(' ');
    Hex(a, 8);
    Emit(' ');
    Hex(b, 8);
    Emit(' ');
    Hex(source, 8);
    Text(" > ");
    Hex(r0, 8);
    Emit(' ');
    Hex(r1, 8);
    Text(" ccr ");
    Hex(ccr0 & 0x1F, 2);
    Emit(' ');
    Hex(ccr1 & 0x1F, 2);
    Emit('\n');
}

/* The instruction `insn` (its operands: %0 the first register, %1 the second, %3 the source) run with
   the CCR first cleared, then all set. */
#define CASE(name, insn, first, second, source)                                                                        \
    do {                                                                                                               \
        u32 r0[2], r1[2], ccr[2];                                                                                      \
        for (int set = 0; set < 2; ++set) {                                                                            \
            u32 x = (first), y = (second), pre = set ? 0x1F : 0, after;                                                \
            __asm__ volatile("move.w %4,%%ccr\n\t" insn "\n\tmove.w %%ccr,%2"                                          \
                             : "+d"(x), "+d"(y), "=&d"(after)                                                          \
                             : "d"((u32)(source)), "d"(pre));                                                          \
            r0[set] = x;                                                                                               \
            r1[set] = y;                                                                                               \
            ccr[set] = after;                                                                                          \
        }                                                                                                              \
        if (r0[0] != r0[1] || r1[0] != r1[1]) Text("registers depend on the ccr: ");                                   \
        Row(name, (first), (second), (source), r0[0], r1[0], ccr[0], ccr[1]);                                          \
    } while (0)

/* 32 x 32 into 32 bits: the product in Dl (the first register; the second is left alone). */
#define MUL32(name, insn, a, b) CASE(name, insn " %3,%0", a, 0, b)
/* 32 x 32 into 64 bits: Dh (the first register) : Dl (the second). */
#define MUL64(name, insn, a, b) CASE(name, insn " %3,%0:%1", 0, a, b)
/* 32 by 32 bits: the quotient in Dq (the first register). */
#define DIV32(name, insn, a, b) CASE(name, insn " %3,%0", a, 0, b)
/* 64 by 32 bits: Dr (the first register, the high half and then the remainder) : Dq (the second). */
#define DIV64(name, insn, hi, lo, b) CASE(name, insn " %3,%0:%1", hi, lo, b)

void Flags020(int all)
{
    /* 32-bit products that fit */
    MUL32("muls.l", "muls.l", 3, 5);
    MUL32("muls.l", "muls.l", -3, 5);
    MUL32("muls.l", "muls.l", 0, 12345);
    MUL32("muls.l", "muls.l", 0x7FFF, -0x10000);
    /* overflowing: the low 32 bits zero, the true product positive and negative */
    MUL32("muls.l", "muls.l", 0x10000, 0x10000);
    MUL32("muls.l", "muls.l", 0x10000, -0x10000);
    MUL32("muls.l", "muls.l", 0x80000000u, 0x80000000u);
    /* the low 32 bits negative, the true product positive and negative */
    MUL32("muls.l", "muls.l", 0x10000, 0x8000);
    MUL32("muls.l", "muls.l", 0x80000000u, -1);
    MUL32("muls.l", "muls.l", -0x12345, 0x10001);
    /* the low 32 bits positive, the true product positive and negative */
    MUL32("muls.l", "muls.l", 0x12345, 0x10001);
    MUL32("muls.l", "muls.l", 0x7FFFFFFF, 0x7FFFFFFF);
    MUL32("muls.l", "muls.l", -0x10000, 0x8001);
    MUL32("mulu.l", "mulu.l", 3, 5);
    MUL32("mulu.l", "mulu.l", 0, 7);
    MUL32("mulu.l", "mulu.l", 0x10000, 0x8000); /* bit 31 set, no overflow */
    MUL32("mulu.l", "mulu.l", 0x10000, 0x10000);
    MUL32("mulu.l", "mulu.l", 0x12345, 0x10001);
    MUL32("mulu.l", "mulu.l", 0xFFFFFFFFu, 2);
    MUL32("mulu.l", "mulu.l", 0xFFFFFFFFu, 0xFFFFFFFFu);
    /* 64-bit products: N from bit 63, Z of all 64 bits */
    MUL64("muls.l 64", "muls.l", 3, 5);
    MUL64("muls.l 64", "muls.l", -3, 5);
    MUL64("muls.l 64", "muls.l", 0, -5);
    MUL64("muls.l 64", "muls.l", 0x10000, 0x10000);
    MUL64("muls.l 64", "muls.l", 0x10000, -0x10000);
    MUL64("muls.l 64", "muls.l", 0x10000, 0x8000);
    MUL64("muls.l 64", "muls.l", 0x80000000u, 0x80000000u);
    MUL64("mulu.l 64", "mulu.l", 0x10000, 0x10000);
    MUL64("mulu.l 64", "mulu.l", 0xFFFFFFFFu, 0xFFFFFFFFu);
    MUL64("mulu.l 64", "mulu.l", 0x10000, 0x8000);
    MUL64("mulu.l 64", "mulu.l", 0, 0xFFFFFFFFu);
    /* divisions that fit: positive, negative and zero quotients */
    DIV32("divs.l", "divs.l", 100, 7);
    DIV32("divs.l", "divs.l", -100, 7);
    DIV32("divs.l", "divs.l", 5, -7);
    DIV32("divu.l", "divu.l", 0x80000000u, 1);
    DIV32("divu.l", "divu.l", 6, 7);
    DIV64("divsl.l", "divsl.l", 0, -100, 7);
    DIV64("divul.l", "divul.l", 0, 100, 7);
    DIV64("divs.l 64", "divs.l", 0xFFFFFFFFu, 0x80000000u, 2);
    DIV64("divu.l 64", "divu.l", 1, 0, 4);
    /* overflowing: the registers are kept, V is set */
    /* (qemu-m68k dies of its host's divide fault on this one: its Linux build leaves it out) */
    if (all) DIV32("divs.l", "divs.l", 0x80000000u, -1);
    DIV64("divs.l 64", "divs.l", 1, 0, 1);
    DIV64("divs.l 64", "divs.l", 0xFFFFFFFFu, 0, 1);
    DIV64("divs.l 64", "divs.l", 0, 0x80000000u, 1);
    DIV64("divs.l 64", "divs.l", 0x7FFFFFFF, 0, -1);
    DIV64("divu.l 64", "divu.l", 5, 0, 2);
    DIV64("divu.l 64", "divu.l", 2, 0, 2);
    DIV64("divu.l 64", "divu.l", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    Text("end\n");
}
