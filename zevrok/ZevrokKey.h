#pragma once
// Tracker key values: the value types, their 32-bit binary form, the interpolation codes and the
// integer arithmetic that gives a track's value at a play position. The demo's player computes the
// same numbers from the compiled key table, so every step here is exact integer arithmetic that the
// 68000 code can match bit for bit.
//
// Places and play positions are unsigned 32-bit numbers in 65536ths of a played row: a key lies at
// row << 16 | frac << 8, a position at row << 16 | fraction.
//
// Threading: free functions without state.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

enum class ZevrokType : uint8_t { Unknown = 0, Fix = 1, Int = 2, Index = 3, Ptr = 4, Event = 5, Color = 6 };

// One key of a track as the song plays it.
struct ZevrokKey {
    uint16_t row = 0;    // played row
    uint8_t interp = 0;  // 0 step, 1 linear, 2 smooth, 3 ramp
    uint32_t value = 0;  // binary form
    uint8_t frac = 0;    // place in the row in 256ths

    bool operator==(const ZevrokKey&) const = default;
};

ZevrokType ZevrokTypeFromName(const std::string& name);
// -1 for a name that is none of the four.
int ZevrokInterpFromName(const std::string& name);
std::string ZevrokInterpName(uint8_t code);

// The binary form of a number. Numbers outside what the type holds (and NaN, as 0) saturate.
uint32_t ZevrokToBin(ZevrokType type, double number);
double ZevrokFromBin(ZevrokType type, uint32_t bits);

inline uint32_t ZevrokKeyPlace(const ZevrokKey& key)
{
    return uint32_t(key.row) << 16 | uint32_t(key.frac) << 8;
}

// How far offset lies into span (both in 65536ths of a row), in 65536ths.
uint32_t ZevrokSpanFraction(uint32_t offset, uint32_t span);
uint32_t ZevrokShape(uint8_t interp, uint32_t t);
uint32_t ZevrokBlend(uint32_t a, uint32_t b, uint32_t t);

// A track's value at a play position; keys sorted by place, fallback the value before the first key.
uint32_t ZevrokValueAt(const std::vector<ZevrokKey>& keys, uint32_t fallback, uint32_t row, uint16_t fraction,
                       ZevrokType type);
// The value from key `index` on (-1: before the first key), shared with the timeline evaluator.
uint32_t ValueFrom(const std::vector<ZevrokKey>& keys, uint32_t fallback, int index, uint32_t row, uint16_t fraction,
                   bool colour);

}  // namespace vsl::core
