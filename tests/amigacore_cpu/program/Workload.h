/* A deterministic mix of compiler-generated work (sorting, checksums, 32-bit multiply and divide, a 64-bit
   value kept in two halves, recursion, jump tables, function pointers, byte and string handling). Built twice: for
   the host, and with m68k-linux-gnu-gcc -m68000 for the interpreter; both runs must give the same results.
   Plain C that is also valid C++. */
#ifndef VSL_CPU_WORKLOAD_H
#define VSL_CPU_WORKLOAD_H

#include <stdint.h>

#define WORKLOAD_RESULTS 10

static uint32_t WlCrc32(const uint8_t* p, uint32_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

static void WlSort(int32_t* a, int lo, int hi)
{
    while (lo < hi) {
        int32_t pivot = a[(lo + hi) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) ++i;
            while (a[j] > pivot) --j;
            if (i <= j) {
                int32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            WlSort(a, lo, j);
            lo = i;
        } else {
            WlSort(a, i, hi);
            hi = j;
        }
    }
}

static uint32_t WlFib(uint32_t n)
{
    return n < 2 ? n : WlFib(n - 1) + WlFib(n - 2);
}

static uint32_t WlOpAdd(uint32_t a, uint32_t b)
{
    return a + b;
}
static uint32_t WlOpXor(uint32_t a, uint32_t b)
{
    return a ^ (b << 3);
}
static uint32_t WlOpMul(uint32_t a, uint32_t b)
{
    return a * (b | 1u);
}

static uint32_t WlClassify(uint32_t v)
{
    switch (v % 9u) {
    case 0: return 3;
    case 1: return v >> 3;
    case 2: return v * 5u;
    case 3: return ~v;
    case 4: return v ^ 0x5A5A5A5Au;
    case 5: return v + 0x1234u;
    case 6: return v & 0xFFFFu;
    case 7: return (v << 7) | (v >> 25);
    default: return 42;
    }
}

static void Workload(uint32_t seed, uint32_t* results)
{
    int32_t values[96];
    uint32_t x = seed;
    for (int i = 0; i < 96; ++i) {
        x = x * 1103515245u + 12345u;
        values[i] = (int32_t)((x ^ (x >> 16)) - 0x40000000u);
    }
    WlSort(values, 0, 95);
    uint8_t sorted[96 * 4]; /* byte order spelled out: the host and the 68000 differ */
    for (int i = 0; i < 96; ++i) {
        for (int k = 0; k < 4; ++k) sorted[i * 4 + k] = (uint8_t)((uint32_t)values[i] >> (24 - 8 * k));
    }
    results[0] = WlCrc32(sorted, sizeof sorted);

    uint32_t udiv = 0, sdiv = 0;
    for (int i = 0; i < 96; ++i) {
        uint32_t u = (uint32_t)values[i];
        udiv += u / (uint32_t)(i + 3) + u % 1000u;
        int32_t divisor = i <= 48 ? i - 53 : i - 48; /* never 0 or -1 */
        sdiv += (uint32_t)(values[i] / divisor - values[i] % 77);
    }
    results[1] = udiv;
    results[2] = sdiv;

    uint32_t hi = 0x01234567u, lo = 0x89ABCDEFu;
    for (int i = 0; i < 20; ++i) {
        uint32_t add = (uint32_t)values[i];
        uint32_t sum = lo + add;
        hi += (sum < lo) + (hi << 5) + (lo >> 27);
        lo = sum * 69069u + 1u;
    }
    results[3] = hi;
    results[4] = lo ^ (hi / 1000003u);

    results[5] = WlFib(17);

    uint32_t (*ops[3])(uint32_t, uint32_t) = {WlOpAdd, WlOpXor, WlOpMul};
    uint32_t acc = 1;
    for (int i = 0; i < 96; ++i)
        acc = ops[(uint32_t)values[i] % 3u](acc, (uint32_t)i) + WlClassify((uint32_t)values[i]);
    results[6] = acc;

    char text[64];
    const char* src = "The quick brown fox jumps over the lazy dog 0123456789";
    int len = 0;
    while (src[len]) {
        char ch = src[len];
        text[len] = (char)(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        ++len;
    }
    for (int i = 0, j = len - 1; i < j; ++i, --j) {
        char t = text[i];
        text[i] = text[j];
        text[j] = t;
    }
    results[7] = WlCrc32((const uint8_t*)text, (uint32_t)len) + (uint32_t)len;

    int16_t shorts[32];
    uint32_t dot = 0;
    for (int i = 0; i < 32; ++i) shorts[i] = (int16_t)(values[i * 3] >> 13);
    for (int i = 0; i < 31; ++i) dot += (uint32_t)(shorts[i] * shorts[i + 1]);
    results[8] = dot;

    uint8_t bytes[40];
    for (int i = 0; i < 40; ++i) bytes[i] = (uint8_t)(values[i] >> 5);
    uint32_t bits = 0;
    for (int i = 0; i < 40; ++i) {
        uint8_t b = bytes[i];
        while (b) {
            bits += b & 1u;
            b >>= 1;
        }
    }
    results[9] = bits;
}

#endif
