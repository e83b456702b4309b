// The run-time a freestanding C program links beside start.s, in 68000 code: the memory functions
// GCC calls for struct copies and array initialisers (memcpy, memmove, memset, memcmp) and the
// integer helpers libgcc would give for what the 68000 cannot do in one instruction (32-bit multiply
// and divide, 64-bit multiply, divide, modulo, shifts, compares and bit counts). Debian's libgcc is
// 68020 code (DIVU.L, MULU.L, BFFFO): linked before -lgcc, these are the ones the program takes, and
// compiled with the program's flags they carry its line information (-g) for the debugger.
//
// Nothing here calls a helper it does not define itself, and no helper reaches itself: 16-bit
// products come from MULU.W, 64-bit shifts inside the helpers are by constants (which the compiler
// writes inline), and the byte loops hold a barrier that keeps the compiler from turning them back
// into calls to memcpy or memset.

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;
typedef __SIZE_TYPE__ size_t;
typedef __UINTPTR_TYPE__ uptr;
typedef u32 __attribute__((may_alias)) u32a;

// Keeps a loop a loop: the compiler cannot see what happens to the pointer.
#define OPAQUE(p) __asm__("" : "+r"(p))

void* memcpy(void* restrict to, const void* restrict from, size_t count);
void* memmove(void* to, const void* from, size_t count);
void* memset(void* to, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
u32 __mulsi3(u32 a, u32 b);
u32 __udivsi3(u32 a, u32 b);
u32 __umodsi3(u32 a, u32 b);
s32 __divsi3(s32 a, s32 b);
s32 __modsi3(s32 a, s32 b);
u64 __muldi3(u64 a, u64 b);
u64 __udivdi3(u64 a, u64 b);
u64 __umoddi3(u64 a, u64 b);
s64 __divdi3(s64 a, s64 b);
s64 __moddi3(s64 a, s64 b);
u64 __ashldi3(u64 a, int shift);
u64 __lshrdi3(u64 a, int shift);
s64 __ashrdi3(s64 a, int shift);
s64 __negdi2(s64 a);
int __cmpdi2(s64 a, s64 b);
int __ucmpdi2(u64 a, u64 b);
int __clzsi2(u32 a);
int __clzdi2(u64 a);
int __ctzsi2(u32 a);
int __ctzdi2(u64 a);
int __ffssi2(u32 a);
int __ffsdi2(u64 a);
int __clrsbsi2(s32 a);
int __clrsbdi2(s64 a);

void* memcpy(void* restrict to, const void* restrict from, size_t count)
{
    u8* d = to;
    const u8* s = from;
    if ((((uptr)d | (uptr)s) & 1) == 0) {
        for (; count >= 4; count -= 4, d += 4, s += 4) {
            *(u32a*)d = *(const u32a*)s;
            OPAQUE(d);
        }
    }
    for (; count != 0; --count) {
        *d++ = *s++;
        OPAQUE(d);
    }
    return to;
}

void* memmove(void* to, const void* from, size_t count)
{
    u8* d = to;
    const u8* s = from;
    if (d <= s || d >= s + count) return memcpy(to, from, count);
    // The target overlaps the source's end: copied from the end down.
    d += count;
    s += count;
    if ((((uptr)d | (uptr)s) & 1) == 0) {
        for (; count >= 4; count -= 4) {
            d -= 4;
            s -= 4;
            *(u32a*)d = *(const u32a*)s;
            OPAQUE(d);
        }
    }
    for (; count != 0; --count) {
        *--d = *--s;
        OPAQUE(d);
    }
    return to;
}

void* memset(void* to, int value, size_t count)
{
    u8* d = to;
    const u8 byte = (u8)value;
    if (((uptr)d & 1) != 0 && count != 0) {
        *d++ = byte;
        --count;
    }
    u32 four = (u32)byte << 8 | byte;
    four |= four << 16;
    for (; count >= 4; count -= 4, d += 4) {
        *(u32a*)d = four;
        OPAQUE(d);
    }
    for (; count != 0; --count) {
        *d++ = byte;
        OPAQUE(d);
    }
    return to;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const u8* x = a;
    const u8* y = b;
    for (; count != 0; --count, ++x, ++y) {
        if (*x != *y) return *x - *y;
        OPAQUE(x);
    }
    return 0;
}

// MULU.W: the 32-bit product of two 16-bit numbers, the 68000's one multiply.
static u32 Multiply16(u16 a, u16 b)
{
    u32 product = a;
    __asm__("mulu.w %1,%0" : "+d"(product) : "dmi"(b));
    return product;
}

u32 __mulsi3(u32 a, u32 b)
{
    const u32 cross = Multiply16((u16)(a >> 16), (u16)b) + Multiply16((u16)a, (u16)(b >> 16));
    return Multiply16((u16)a, (u16)b) + (cross << 16);
}

// Shift and subtract, one quotient bit a step from the dividend's highest set bit; a divisor of
// zero gives all ones (the C program's fault, as on any machine).
static u32 DivideU32(u32 dividend, u32 divisor, u32* remainder)
{
    u32 quotient = 0, rest = 0;
    for (int step = 0; step < 32; ++step) {
        const u32 carry = rest >> 31;
        rest = rest << 1 | dividend >> 31;
        dividend <<= 1;
        quotient <<= 1;
        if (carry != 0 || rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
    }
    *remainder = rest;
    return quotient;
}

u32 __udivsi3(u32 a, u32 b)
{
    u32 rest;
    return DivideU32(a, b, &rest);
}

u32 __umodsi3(u32 a, u32 b)
{
    u32 rest;
    DivideU32(a, b, &rest);
    return rest;
}

// C's signed division truncates towards zero; the remainder takes the dividend's sign.
s32 __divsi3(s32 a, s32 b)
{
    const u32 ua = a < 0 ? 0u - (u32)a : (u32)a, ub = b < 0 ? 0u - (u32)b : (u32)b;
    u32 rest;
    const u32 quotient = DivideU32(ua, ub, &rest);
    return (s32)((a < 0) != (b < 0) ? 0u - quotient : quotient);
}

s32 __modsi3(s32 a, s32 b)
{
    const u32 ua = a < 0 ? 0u - (u32)a : (u32)a, ub = b < 0 ? 0u - (u32)b : (u32)b;
    u32 rest;
    DivideU32(ua, ub, &rest);
    return (s32)(a < 0 ? 0u - rest : rest);
}

// The 64-bit product of two 32-bit numbers from four 16-bit ones.
static u64 Multiply32(u32 a, u32 b)
{
    const u32 low = Multiply16((u16)a, (u16)b), high = Multiply16((u16)(a >> 16), (u16)(b >> 16));
    const u32 cross1 = Multiply16((u16)(a >> 16), (u16)b), cross2 = Multiply16((u16)a, (u16)(b >> 16));
    const u32 middle = cross1 + cross2;
    const u32 middleCarry = middle < cross1 ? 0x10000u : 0;
    const u32 resultLow = low + (middle << 16);
    const u32 resultHigh = high + (middle >> 16) + middleCarry + (resultLow < low ? 1 : 0);
    return (u64)resultHigh << 32 | resultLow;
}

u64 __muldi3(u64 a, u64 b)
{
    const u32 aLow = (u32)a, aHigh = (u32)(a >> 32), bLow = (u32)b, bHigh = (u32)(b >> 32);
    return Multiply32(aLow, bLow) + ((u64)(__mulsi3(aLow, bHigh) + __mulsi3(aHigh, bLow)) << 32);
}

static u64 DivideU64(u64 dividend, u64 divisor, u64* remainder)
{
    if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
        u32 rest;
        const u32 quotient = DivideU32((u32)dividend, (u32)divisor, &rest);
        *remainder = rest;
        return quotient;
    }
    u64 quotient = 0, rest = 0;
    for (int step = 0; step < 64; ++step) {
        const u32 carry = (u32)(rest >> 63);
        rest = rest << 1 | dividend >> 63;
        dividend <<= 1;
        quotient <<= 1;
        if (carry != 0 || rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
    }
    *remainder = rest;
    return quotient;
}

u64 __udivdi3(u64 a, u64 b)
{
    u64 rest;
    return DivideU64(a, b, &rest);
}

u64 __umoddi3(u64 a, u64 b)
{
    u64 rest;
    DivideU64(a, b, &rest);
    return rest;
}

s64 __divdi3(s64 a, s64 b)
{
    const u64 ua = a < 0 ? 0u - (u64)a : (u64)a, ub = b < 0 ? 0u - (u64)b : (u64)b;
    u64 rest;
    const u64 quotient = DivideU64(ua, ub, &rest);
    return (s64)((a < 0) != (b < 0) ? 0u - quotient : quotient);
}

s64 __moddi3(s64 a, s64 b)
{
    const u64 ua = a < 0 ? 0u - (u64)a : (u64)a, ub = b < 0 ? 0u - (u64)b : (u64)b;
    u64 rest;
    DivideU64(ua, ub, &rest);
    return (s64)(a < 0 ? 0u - rest : rest);
}

// Shifts of 0 to 63 places (others are undefined in C), by the two 32-bit halves.
u64 __ashldi3(u64 a, int shift)
{
    const u32 low = (u32)a, high = (u32)(a >> 32);
    if (shift == 0) return a;
    if (shift >= 32) return (u64)(low << (shift - 32)) << 32;
    return (u64)(high << shift | low >> (32 - shift)) << 32 | (u32)(low << shift);
}

u64 __lshrdi3(u64 a, int shift)
{
    const u32 low = (u32)a, high = (u32)(a >> 32);
    if (shift == 0) return a;
    if (shift >= 32) return high >> (shift - 32);
    return (u64)(high >> shift) << 32 | (low >> shift | high << (32 - shift));
}

s64 __ashrdi3(s64 a, int shift)
{
    const u32 low = (u32)a;
    const s32 high = (s32)((u64)a >> 32);
    if (shift == 0) return a;
    const u32 sign = high < 0 ? 0xFFFFFFFFu : 0;
    if (shift >= 32) return (s64)((u64)sign << 32 | (u32)(high >> (shift - 32)));
    return (s64)((u64)(u32)(high >> shift) << 32 | (low >> shift | (u32)high << (32 - shift)));
}

s64 __negdi2(s64 a)
{
    return (s64)(0u - (u64)a);
}

// 0, 1 or 2 as a is less than, equal to or greater than b.
int __cmpdi2(s64 a, s64 b)
{
    return a < b ? 0 : a == b ? 1 : 2;
}

int __ucmpdi2(u64 a, u64 b)
{
    return a < b ? 0 : a == b ? 1 : 2;
}

// Leading zeros of a number that is not zero (zero gives its width, where C leaves it undefined).
int __clzsi2(u32 a)
{
    int count = 0;
    if (a == 0) return 32;
    if ((a & 0xFFFF0000u) == 0) count += 16, a <<= 16;
    if ((a & 0xFF000000u) == 0) count += 8, a <<= 8;
    if ((a & 0xF0000000u) == 0) count += 4, a <<= 4;
    if ((a & 0xC0000000u) == 0) count += 2, a <<= 2;
    if ((a & 0x80000000u) == 0) count += 1;
    return count;
}

int __clzdi2(u64 a)
{
    const u32 high = (u32)(a >> 32);
    return high != 0 ? __clzsi2(high) : 32 + __clzsi2((u32)a);
}

int __ctzsi2(u32 a)
{
    int count = 0;
    if (a == 0) return 32;
    if ((a & 0xFFFFu) == 0) count += 16, a >>= 16;
    if ((a & 0xFFu) == 0) count += 8, a >>= 8;
    if ((a & 0xFu) == 0) count += 4, a >>= 4;
    if ((a & 0x3u) == 0) count += 2, a >>= 2;
    if ((a & 0x1u) == 0) count += 1;
    return count;
}

int __ctzdi2(u64 a)
{
    const u32 low = (u32)a;
    return low != 0 ? __ctzsi2(low) : 32 + __ctzsi2((u32)(a >> 32));
}

int __ffssi2(u32 a)
{
    return a == 0 ? 0 : __ctzsi2(a) + 1;
}

int __ffsdi2(u64 a)
{
    return a == 0 ? 0 : __ctzdi2(a) + 1;
}

// The copies of the sign bit below it.
int __clrsbsi2(s32 a)
{
    const u32 bits = a < 0 ? ~(u32)a : (u32)a;
    return __clzsi2(bits) - 1;
}

int __clrsbdi2(s64 a)
{
    const u64 bits = a < 0 ? ~(u64)a : (u64)a;
    return __clzdi2(bits) - 1;
}
