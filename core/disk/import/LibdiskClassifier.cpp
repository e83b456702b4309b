#include "core/disk/import/LibdiskClassifier.h"

#include "core/disk/import/AmigaMfmDecoder.h"

#include <array>
#include <cstdint>
#include <fmt/format.h>

namespace vsl::core {

namespace {

// Sync words seen on custom-format tracks: each breaks the MFM clock rule, so data never forms it.
constexpr std::array<uint16_t, 8> kSyncWords = {0x4489, 0x8914, 0x4521, 0x2291, 0x8912, 0x4A84, 0xA245, 0x448A};
// A sync word counts once it repeats at least this often (noise forms an odd one by chance).
constexpr unsigned kMinSyncHits = 2;

}  // namespace

std::string LibdiskClassifier::Classify(const unsigned char* cells, size_t length, unsigned int track) const
{
    if (cells == nullptr || length == 0 || track > kMaxTrack) {
        return {};
    }
    const auto decoded = AmigaMfmDecoder::DecodeTrack(cells, length);
    const uint64_t bits = uint64_t(length) * 8;
    if (decoded.complete) {
        return bits > kLongTrackBits ? fmt::format("AmigaDOS Long Track ({} Bits)", bits) : "AmigaDOS";
    }
    if (!decoded.sectors.empty()) {
        return {};
    }
    // One table look-up per cell instead of a comparison with every sync word.
    static const std::array<uint8_t, 65536> kSyncIndex = [] {
        std::array<uint8_t, 65536> index{};
        for (size_t k = 0; k < kSyncWords.size(); ++k) {
            index[kSyncWords[k]] = static_cast<uint8_t>(k + 1);
        }
        return index;
    }();
    std::array<unsigned, kSyncWords.size()> hits{};
    uint16_t shift = 0;
    for (uint64_t n = 0; n < bits; ++n) {
        shift = static_cast<uint16_t>((shift << 1) | ((cells[n >> 3] >> (7 - (n & 7))) & 1u));
        const uint8_t k = kSyncIndex[shift];
        if (k != 0 && n >= 15) {
            ++hits[k - 1];
        }
    }
    for (size_t k = 0; k < kSyncWords.size(); ++k) {
        if (hits[k] >= kMinSyncHits) {
            return fmt::format("Custom format (sync 0x{:04X})", kSyncWords[k]);
        }
    }
    return "Unformatted";
}

}  // namespace vsl::core
