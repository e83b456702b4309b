#include "emulator/SaveStateExtraction.h"

#include <cstring>
#include <functional>
#include <map>

namespace vsl::core {

namespace {

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

struct Chunk {
    std::string tag;
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Walks the chunks; `handle` answers false to end the walk.
void Walk(const uint8_t* data, size_t size, const std::function<bool(const Chunk&)>& handle)
{
    size_t at = 0;
    while (size - at >= 8) {
        const std::string tag(reinterpret_cast<const char*>(data + at), 4);
        if (at > 0 && tag == "END ") return;
        const uint32_t length = Be32(data + at + 4);
        if (length <= 12) {
            at += 8;
            continue;
        }
        if (size - at < 12) return;
        const bool compressed = Be32(data + at + 8) & 1;
        const size_t dataSize = length - 12;
        if (size - at - 12 < dataSize) return;
        if (compressed && dataSize < 4) return;
        if (!compressed && !handle({tag, data + at + 12, dataSize, at + 12})) return;
        const size_t n = compressed ? dataSize - 4 : dataSize;
        const size_t next = at + 12 + dataSize + (4 - n % 4);
        if (next <= at) return;
        at = next;
        if (at > size) return;
    }
}

struct ChipRun {
    uint16_t first, last, step;
};
// Registers $000 to $1FE, one word each.
constexpr uint32_t kShadowWords = 256;

constexpr ChipRun kChipRuns[] = {
    {0x000, 0x01E, 2}, {0x020, 0x020, 4}, {0x024, 0x046, 2}, {0x048, 0x054, 4}, {0x058, 0x07E, 2},
    {0x080, 0x084, 4}, {0x088, 0x09E, 2}, {0x0E0, 0x0FC, 4}, {0x100, 0x11E, 2}, {0x180, 0x1FE, 2},
};

}  // namespace

std::vector<CustomRegisterValue> ExtractCustomRegisters(const uint8_t* data, size_t size)
{
    if (!data || size < 8 || std::memcmp(data, "ASF ", 4) != 0) return {};
    std::vector<CustomRegisterValue> values;
    bool chipComplete = false;
    bool failed = false;
    // The built-in core's record of every register as last written, beside the chunks above.
    std::vector<CustomRegisterValue> shadow;
    auto emit = [&](uint32_t offset, uint16_t value) { values.push_back({static_cast<uint16_t>(offset), value}); };
    Walk(data, size, [&](const Chunk& c) {
        if (c.tag == "CHIP") {
            if (c.size < 4) return true;
            size_t at = 4;
            bool complete = true;
            auto word = [&]() -> uint16_t {
                if (c.size - at < 2) {
                    complete = false;
                    return 0;
                }
                const uint16_t v = Be16(c.data + at);
                at += 2;
                return v;
            };
            for (const ChipRun& run : kChipRuns) {
                for (uint32_t offset = run.first; offset <= run.last; offset += run.step) {
                    emit(offset, word());
                    if (run.step == 4) emit(offset + 2, word());
                }
            }
            if (!complete) {
                failed = true;
                return false;
            }
            chipComplete = true;
            return true;
        }
        if (c.tag == "VSHD" && c.size >= 2 * kShadowWords) {
            shadow.clear();
            for (uint32_t i = 0; i < kShadowWords; ++i)
                shadow.push_back({static_cast<uint16_t>(2 * i), Be16(c.data + 2 * i)});
            return true;
        }
        if (c.tag.size() == 4 && c.tag.compare(0, 3, "SPR") == 0 && c.tag[3] >= '0' && c.tag[3] <= '7') {
            if (c.size < 12) {
                failed = true;
                return false;
            }
            const uint32_t n = static_cast<uint32_t>(c.tag[3] - '0');
            emit(0x120 + 4 * n, Be16(c.data));
            emit(0x122 + 4 * n, Be16(c.data + 2));
            for (uint32_t k = 0; k < 4; ++k) emit(0x140 + 8 * n + 2 * k, Be16(c.data + 4 + 2 * k));
            return true;
        }
        if (c.tag.size() == 4 && c.tag.compare(0, 3, "AUD") == 0 && c.tag[3] >= '0' && c.tag[3] <= '3') {
            if (c.size < 16) {
                failed = true;
                return false;
            }
            const uint32_t base = 0x0A0 + 16 * static_cast<uint32_t>(c.tag[3] - '0');
            emit(base, Be16(c.data + 12));
            emit(base + 2, Be16(c.data + 14));
            emit(base + 4, Be16(c.data + 6));
            emit(base + 6, Be16(c.data + 8));
            emit(base + 8, c.data[1]);
            emit(base + 10, Be16(c.data + 10));
            return true;
        }
        return true;
    });
    if (failed || !chipComplete) return {};
    // The whole record holds what the chunks leave out (the unused slots, a volume's high byte).
    if (!shadow.empty()) return shadow;
    return values;
}

std::vector<SaveStateRamRegion> ExtractRamRegions(const uint8_t* data, size_t size)
{
    if (!data || size < 4 || std::memcmp(data, "ASF ", 4) != 0 || size < 8) return {};
    std::vector<SaveStateRamRegion> regions;
    std::map<std::string, int32_t> ordinals;
    Walk(data, size, [&](const Chunk& c) {
        if (c.tag == "BRAM" || c.tag == "CRAM" || c.tag == "FRAM" || c.tag == "ZRAM" || c.tag == "A3K1" ||
            c.tag == "A3K2") {
            regions.push_back({c.tag, c.offset, c.size, ordinals[c.tag]++});
        }
        return true;
    });
    return regions;
}

}  // namespace vsl::core
