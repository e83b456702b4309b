#pragma once
// SuperCard Pro flux images to plain double-density ADF bytes.
//
// Flux is turned into MFM cells by a software PLL and decoded as AmigaDOS tracks; each valid sector
// lands where its own header says. Any input converts in bounded time: cells per track, cells per file
// byte and sync words per track are limited, and no two tracks may decode the same flux. Stateless;
// any thread.

#include "core/disk/import/IpfTrackInfo.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vsl::core {

struct ScpHeader {
    uint8_t revolutions = 0;
    uint8_t firstTrack = 0;
    uint8_t lastTrack = 0;
    uint32_t tickNs = 25;
};

class ScpConverter {
public:
    static constexpr size_t kHeaderBytes = 688;
    static constexpr int kMaxTrack = 167;

    ScpConverter() = delete;

    static bool IsScp(const std::vector<uint8_t>& bytes);

    // MFM cells of one track from `revolutions` passes (at least one); empty when absent or unreadable.
    static std::vector<uint8_t> DecodeTrackMfm(const std::vector<uint8_t>& bytes, int track, int revolutions);
    // The same; with `usedFlux`, a track whose decoded revolutions overlap flux bytes listed there (by
    // an earlier track) is refused, and its own ranges are added; with `cellBudget`, a track needing
    // more cells than are left is refused, and the cells it takes are subtracted.
    static std::vector<uint8_t> DecodeTrackMfm(const std::vector<uint8_t>& bytes, int track, int revolutions,
                                               std::vector<std::pair<uint64_t, uint64_t>>* usedFlux,
                                               uint64_t* cellBudget);

    // The 901,120-byte image, or no value when the header is refused. One record per track is
    // appended to `tracks` when it is not null.
    static std::optional<std::vector<uint8_t>> ConvertToBuffer(const std::vector<uint8_t>& bytes,
                                                               std::vector<IpfTrackInfo>* tracks);

    // Checks the file header; logs the reason for a refusal. Public for the tests and the fuzzer.
    static bool ParseHeader(const std::vector<uint8_t>& bytes, ScpHeader& header, bool log = true);
};

}  // namespace vsl::core
