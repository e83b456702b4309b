/* Exercises what the 68020 has beyond the 68000: 32-bit multiply and divide with their 64-bit forms, the
   bit-field instructions, scaled indexes and memory-indirect operands, CAS and CAS2, EXTB, LINK.L and
   RTD, TRAPcc not taken, long branches, TST of address registers and immediates, MOVE from CCR (CMP2,
   CHK2, PACK and UNPK, which Debian's qemu-m68k does not run, are checked against the manual in
   M68020Test.cpp). Built with m68k-linux-gnu-gcc -m68020 both as a Linux program (run under
   qemu-m68k) and freestanding (run on our interpreter); the two must print the same lines. */
#include "Compute020.h"

typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;

static void Text(const char* s)
{
    while (*s) Emit(*s++);
}

static void Hex(u32 v)
{
    for (int i = 7; i >= 0; --i) Emit("0123456789abcdef"[(v >> (4 * i)) & 15]);
}

static void Line(const char* name, u32 v)
{
    Text(name);
    Emit('=');
    Hex(v);
    Emit('\n');
}

/* N, Z, V and C as MOVE from CCR reads them into the low word of a register (X depends on code outside
   the computation, the upper word on what the register held). */
#define NZVC(ccr) ((ccr)&0xF)

static u32 seed = 0x2468ace1u;
static u32 Next(void)
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

static void Multiply(void)
{
    u32 sum = 0, ccrs = 0;
    for (int i = 0; i < 64; ++i) {
        u32 a = Next(), b = Next();
        u64 p = (u64)a * b; /* mulu.l with a 64-bit product */
        long long q = (long long)(s32)a * (s32)b;
        sum = sum * 31 + (u32)(p >> 32) + (u32)p + (u32)((unsigned long long)q >> 32) + (u32)q;
        u32 lo = a, ccr;
        __asm__ volatile("muls.l %2,%0\n\tmove.w %%ccr,%1" : "+d"(lo), "=d"(ccr) : "d"(b)); /* V on overflow */
        ccrs = ccrs * 3 + NZVC(ccr);
        sum += lo;
    }
    Line("mul", sum);
    Line("mulccr", ccrs);
}

static void Divide(void)
{
    u32 sum = 0;
    for (int i = 0; i < 64; ++i) {
        u32 a = Next(), b = (Next() >> (i & 15)) | 1;
        s32 sa = (s32)a, sb = (s32)b;
        sum = sum * 7 + a / b + a % b + (u32)(sa / sb) + (u32)(sa % sb);
        /* 64 by 32 bits: the high part below the divisor, so that the quotient fits */
        u32 hi = Next() % b, lo = Next(), d = b;
        __asm__ volatile("divu.l %2,%0:%1" : "+d"(hi), "+d"(lo) : "d"(d));
        sum += hi * 3 + lo;
        s32 shi = -1, slo = (s32)(Next() | 0x80000000u);
        __asm__ volatile("divs.l %2,%0:%1" : "+d"(shi), "+d"(slo) : "d"(sb | 0x100));
        sum += (u32)shi * 5 + (u32)slo;
        u32 r = 0, qq = a;
        __asm__ volatile("divul.l %2,%0:%1" : "=d"(r), "+d"(qq) : "d"(b));
        sum += r ^ qq;
    }
    /* an overflowing division leaves its registers and sets V */
    u32 hi = 5, lo = 0, ccr;
    __asm__ volatile("divu.l %3,%0:%1\n\tmove.w %%ccr,%2" : "+d"(hi), "+d"(lo), "=d"(ccr) : "d"(2));
    Line("div", sum);
    Line("divovf", hi ^ lo ^ (NZVC(ccr) & 2) << 8);
}

static unsigned char bytes[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                  0x0f, 0xed, 0xcb, 0xa9, 0x87, 0x65, 0x43, 0x21};

static void BitFields(void)
{
    u32 sum = 0, ccrs = 0;
    for (u32 off = 0; off < 32; off += 3) {
        for (u32 width = 1; width <= 32; width += 5) {
            u32 d = 0x8badf00du ^ (off * 0x01010101u), e, f, g, ccr;
            __asm__ volatile("bfextu %2{%3:%4},%0\n\tmove.w %%ccr,%1"
                             : "=d"(e), "=d"(ccr)
                             : "d"(d), "d"(off), "d"(width));
            ccrs = ccrs * 3 + NZVC(ccr);
            __asm__ volatile("bfexts %1{%2:%3},%0" : "=d"(f) : "d"(d), "d"(off), "d"(width));
            __asm__ volatile("bfffo %1{%2:%3},%0" : "=d"(g) : "d"(d & 0x00F000F0u), "d"(off), "d"(width));
            sum = sum * 33 + e + f * 3 + g * 5;
            u32 x = d;
            __asm__ volatile("bfins %1,%0{%2:%3}" : "+d"(x) : "d"(0x5a5a5a5au), "d"(off), "d"(width));
            u32 y = d;
            __asm__ volatile("bfchg %0{%1:%2}" : "+d"(y) : "d"(off), "d"(width));
            u32 z = d;
            __asm__ volatile("bfclr %0{%1:%2}\n\tbfset %0{#1:#3}" : "+d"(z) : "d"(off), "d"(width));
            sum += x ^ (y * 7) ^ (z * 11);
            /* the same in memory, the offset counted from the second byte and taking negative ones too */
            s32 moff = (s32)off - 12;
            __asm__ volatile("bfextu (%2){%3:%4},%0\n\tmove.w %%ccr,%1"
                             : "=d"(e), "=d"(ccr)
                             : "a"(bytes + 4), "d"(moff), "d"(width)
                             : "memory");
            __asm__ volatile("bfexts (%1){%2:%3},%0" : "=d"(f) : "a"(bytes + 4), "d"(moff), "d"(width) : "memory");
            __asm__ volatile("bfffo (%1){%2:%3},%0" : "=d"(g) : "a"(bytes + 4), "d"(moff), "d"(width) : "memory");
            sum = sum * 33 + e + f * 3 + g * 5 + NZVC(ccr);
            __asm__ volatile("bfins %0,(%1){%2:%3}"
                             :
                             : "d"(e * 0x9e3779b9u), "a"(bytes + 4), "d"(moff + 5), "d"(width)
                             : "memory");
            __asm__ volatile("bfchg (%0){%1:%2}" : : "a"(bytes + 4), "d"(moff + 1), "d"(width) : "memory");
            __asm__ volatile("bftst (%1){#7:#9}\n\tmove.w %%ccr,%0" : "=d"(ccr) : "a"(bytes) : "memory");
            ccrs += NZVC(ccr);
        }
    }
    u32 mem = 0;
    for (int i = 0; i < 16; ++i) mem = mem * 131 + bytes[i];
    __asm__ volatile("bfset (%0){#28:#7}\n\tbfclr (%0){#3:#2}" : : "a"(bytes + 4) : "memory");
    for (int i = 0; i < 16; ++i) mem = mem * 131 + bytes[i];
    Line("bitfield", sum);
    Line("bitccr", ccrs);
    Line("bitmem", mem);
}

/* One long past the last row: the post-indexed operand of the last row's last column reads it. */
static s32 table[64 + 1];
static s32* pointers[8];

static void Indexes(void)
{
    for (int i = 0; i < 64 + 1; ++i) table[i] = (s32)(Next() >> 3);
    for (int i = 0; i < 8; ++i) pointers[i] = &table[i * 8];
    u32 sum = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            s32 v, w, x;
            s32* const* p = pointers;
            /* ([bd,An],Xn*4,od): post-indexed; ([bd,An,Xn*4],od): pre-indexed; (bd,An,Xn*8) */
            __asm__ volatile("move.l ([0,%1],%2.l*4,4),%0" : "=d"(v) : "a"(p + i), "d"(j));
            __asm__ volatile("move.l ([-4,%1,%2.l*4],8),%0" : "=d"(w) : "a"(p + 1), "d"(i));
            __asm__ volatile("move.l (-8,%1,%2.l*8),%0" : "=d"(x) : "a"(table + 8), "d"(i * 2 + (j & 1)));
            sum = sum * 17 + (u32)v + (u32)w * 3 + (u32)x * 5 + (u32)table[i * 8 + j] + (u32)pointers[i][j];
        }
    }
    /* base register suppressed, index alone; and a PC-relative memory-indirect operand */
    s32 y, z;
    u32 k = 3;
    __asm__ volatile("move.l (%c2,%1.l*4),%0" : "=d"(y) : "d"(k), "i"(table));
    __asm__ volatile("bra.s 1f\n\t.even\n0:\t.long table\n1:\tmove.l ([0b,%%pc],%1.l*4),%0" : "=d"(z) : "d"(k));
    Line("index", sum);
    Line("indexpc", (u32)y + (u32)z * 3);
}

static u32 word32 = 100;
static u32 pair[2] = {7, 9};

static void Atomics(void)
{
    u32 sum = 0, ccr;
    for (u32 i = 95; i < 105; ++i) {
        u32 cmp = i, upd = i * 3;
        __asm__ volatile("cas.l %0,%2,(%3)\n\tmove.w %%ccr,%1"
                         : "+d"(cmp), "=d"(ccr)
                         : "d"(upd), "a"(&word32)
                         : "memory");
        sum = sum * 5 + cmp + word32 + NZVC(ccr);
    }
    sum += __sync_val_compare_and_swap(&word32, 300u, 1u) + word32;
    u32 c1 = 7, c2 = 9, u1 = 70, u2 = 90;
    __asm__ volatile("cas2.l %0:%1,%2:%3,(%4):(%5)"
                     : "+d"(c1), "+d"(c2)
                     : "d"(u1), "d"(u2), "a"(&pair[0]), "a"(&pair[1])
                     : "memory");
    sum = sum * 5 + c1 + c2 + pair[0] + pair[1];
    c1 = 70;
    c2 = 1;
    __asm__ volatile("cas2.l %0:%1,%3:%4,(%5):(%6)\n\tmove.w %%ccr,%2"
                     : "+d"(c1), "+d"(c2), "=d"(ccr)
                     : "d"(5u), "d"(6u), "a"(&pair[0]), "a"(&pair[1])
                     : "memory");
    sum = sum * 5 + c1 + c2 + pair[0] + pair[1] + NZVC(ccr);
    Line("cas", sum);
}

static s32 __attribute__((noinline)) Frame(s32 x)
{
    s32 r;
    /* a 32-bit frame, filled and read back */
    __asm__ volatile("link.l %%a5,#-70000\n\t"
                     "move.l %1,(-69996,%%a5)\n\t"
                     "move.l (-69996,%%a5),%0\n\t"
                     "addq.l #1,%0\n\t"
                     "unlk %%a5"
                     : "=d"(r)
                     : "d"(x)
                     : "memory");
    return r;
}

static u32 Rtd(u32 x)
{
    u32 r;
    /* a callee that pops its caller's argument with RTD */
    __asm__ volatile("move.l %1,-(%%sp)\n\t"
                     "bsr.l 1f\n\t"
                     "bra.l 2f\n"
                     "1:\tmove.l 4(%%sp),%0\n\t"
                     "add.l %0,%0\n\t"
                     "rtd #4\n"
                     "2:"
                     : "=d"(r)
                     : "d"(x)
                     : "memory");
    return r;
}

static void Misc(void)
{
    u32 sum = 0, ccr;
    for (int i = -200; i < 200; i += 13) {
        signed char c = (signed char)(i * 3);
        s32 e = c; /* EXTB.L */
        u32 t;
        __asm__ volatile("extb.l %0" : "=d"(t) : "0"((u32)(i * 5)));
        sum = sum * 3 + (u32)e + t;
    }
    const void* ap = &sum;
    __asm__ volatile("tst.l %1\n\tmove.w %%ccr,%0" : "=d"(ccr) : "a"(ap));
    sum += NZVC(ccr) * 11;
    __asm__ volatile("tst.w #-5\n\tmove.w %%ccr,%0" : "=d"(ccr));
    sum += NZVC(ccr) * 13;
    __asm__ volatile("tst.b (0f,%%pc)\n\tmove.w %%ccr,%0\n\tbra.s 1f\n0:\t.byte 0x80,0\n1:" : "=d"(ccr));
    sum += NZVC(ccr) * 17;
    __asm__ volatile("cmpi.l #5,(0f,%%pc)\n\tmove.w %%ccr,%0\n\tbra.s 1f\n0:\t.long 7\n1:" : "=d"(ccr));
    sum += NZVC(ccr) * 19;
    /* TRAPcc whose condition is false */
    __asm__ volatile("moveq #0,%%d0\n\ttrapne\n\ttrapmi.w #1\n\ttrapcs.l #2" : : : "d0");
    sum += (u32)Frame(41) * 23 + Rtd(1234) * 29;
    Line("misc", sum);
}

void Compute020(void)
{
    Multiply();
    Divide();
    BitFields();
    Indexes();
    Atomics();
    Misc();
    Text("done\n");
}
