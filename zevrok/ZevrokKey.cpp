#include "zevrok/ZevrokKey.h"

#include <algorithm>
#include <cmath>

namespace vsl::core {

ZevrokType ZevrokTypeFromName(const std::string& name)
{
    static const char* const kNames[] = {"fix", "int", "index", "ptr", "event", "color"};
    for (int i = 0; i < 6; ++i)
        if (name == kNames[i]) return static_cast<ZevrokType>(i + 1);
    return ZevrokType::Unknown;
}

int ZevrokInterpFromName(const std::string& name)
{
    static const char* const kNames[] = {"step", "linear", "smooth", "ramp"};
    for (int i = 0; i < 4; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

std::string ZevrokInterpName(uint8_t code)
{
    switch (code) {
    case 1: return "linear";
    case 2: return "smooth";
    case 3: return "ramp";
    default: return "step";
    }
}

namespace {

// A number as a signed 32-bit integer, saturating outside the range; NaN gives 0.
int32_t SaturatedInt(double number)
{
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

}  // namespace

uint32_t ZevrokToBin(ZevrokType type, double number)
{
    if (type == ZevrokType::Color) {
        if (std::isnan(number) || number <= 0) return 0;
        if (number >= 4294967295.0) return 0xFFFFFFFFu;
        return static_cast<uint32_t>(number);
    }
    if (type == ZevrokType::Fix) return static_cast<uint32_t>(SaturatedInt(std::nearbyint(number * 65536.0)));
    return static_cast<uint32_t>(SaturatedInt(number));
}

double ZevrokFromBin(ZevrokType type, uint32_t bits)
{
    if (type == ZevrokType::Color) return static_cast<double>(bits);
    if (type == ZevrokType::Fix) return static_cast<double>(static_cast<int32_t>(bits)) * (1.0 / 65536.0);
    return static_cast<double>(static_cast<int32_t>(bits));
}

uint32_t ZevrokSpanFraction(uint32_t offset, uint32_t span)
{
    if ((span & 0xFFFF) == 0) {
        const uint32_t rows = span >> 16;
        return rows == 0 ? 0 : offset / rows;
    }
    uint32_t d = span >> 8;
    while (d >= 65536) {
        offset >>= 1;
        d >>= 1;
    }
    return d == 0 ? 0 : (offset << 8) / d;
}

uint32_t ZevrokShape(uint8_t interp, uint32_t t)
{
    if (interp == 1) return t;
    const uint32_t s = t >> 8;
    if (interp == 2) return ((384 - s) * s * s * 2) >> 8;
    return s * s;
}

namespace {

// from + ((t * (to - from) + 32768) >> 16) with a 64-bit signed product and an arithmetic shift.
int64_t Lerp(int64_t from, int64_t to, uint32_t t)
{
    const int64_t product = static_cast<int64_t>(t) * (to - from) + 32768;
    // >> on a negative int64_t is arithmetic with g++ (and C++20 defines it so).
    return from + (product >> 16);
}

}  // namespace

uint32_t ZevrokBlend(uint32_t a, uint32_t b, uint32_t t)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t ca = (a >> shift) & 0xFF;
        const int64_t cb = (b >> shift) & 0xFF;
        result |= (static_cast<uint32_t>(Lerp(ca, cb, t)) & 0xFF) << shift;
    }
    return result;
}

uint32_t ValueFrom(const std::vector<ZevrokKey>& keys, uint32_t fallback, int index, uint32_t row, uint16_t fraction,
                   bool colour)
{
    if (index < 0 || keys.empty()) return fallback;
    const size_t k = std::min(static_cast<size_t>(index), keys.size() - 1);
    const ZevrokKey& key = keys[k];
    if (k + 1 >= keys.size() || key.interp == 0) return key.value;
    const ZevrokKey& next = keys[k + 1];
    const uint32_t q = row << 16 | fraction;
    const uint32_t span = ZevrokKeyPlace(next) - ZevrokKeyPlace(key);
    const uint32_t offset = q - ZevrokKeyPlace(key);
    const uint32_t t = ZevrokShape(key.interp, ZevrokSpanFraction(offset, span));
    if (colour) return ZevrokBlend(key.value, next.value, t);
    const int64_t from = static_cast<int32_t>(key.value);
    const int64_t to = static_cast<int32_t>(next.value);
    return static_cast<uint32_t>(Lerp(from, to, t));
}

uint32_t ZevrokValueAt(const std::vector<ZevrokKey>& keys, uint32_t fallback, uint32_t row, uint16_t fraction,
                       ZevrokType type)
{
    const uint32_t q = row << 16 | fraction;
    const auto after = std::upper_bound(
        keys.begin(), keys.end(), q, [](uint32_t place, const ZevrokKey& key) { return place < ZevrokKeyPlace(key); });
    const int index = static_cast<int>(after - keys.begin()) - 1;
    return ValueFrom(keys, fallback, index, row, fraction, type == ZevrokType::Color);
}

}  // namespace vsl::core
