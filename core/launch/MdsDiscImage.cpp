#include "core/launch/MdsDiscImage.h"

#include "core/launch/PathText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vsl::core {

namespace {

constexpr size_t kHeaderBytes = 0x58;
constexpr size_t kSessionBytes = 24;
constexpr size_t kTrackBytes = 80;
constexpr size_t kExtraBytes = 8;

// Track modes by the low half of the track block's mode byte.
constexpr uint8_t kModeAudio = 0x9;
constexpr uint8_t kModeMode1 = 0xA;
constexpr uint8_t kModeMode2 = 0xB;
constexpr uint8_t kModeForm1 = 0xC;
constexpr uint8_t kModeForm2 = 0xD;

}  // namespace

std::unique_ptr<DiscImage> MdsDiscImage::Open(const std::filesystem::path& descriptor, std::string& error)
{
    const std::string name = pathtext::Utf8(descriptor.filename());
    std::string text;
    if (!ReadDescriptor(descriptor, "an Alcohol descriptor", text, error)) return nullptr;
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const auto fits = [&](uint64_t offset, uint64_t length) {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    };
    if (!fits(0, kHeaderBytes) || std::memcmp(bytes.data(), "MEDIA DESCRIPTOR", 16) != 0) {
        error = fmt::format("{} is not an Alcohol descriptor: it does not start with \"MEDIA DESCRIPTOR\"", name);
        return nullptr;
    }
    const auto broken = [&](const std::string& why) {
        error = fmt::format("the Alcohol descriptor {} is damaged: {}", name, why);
        return nullptr;
    };
    const uint32_t sessions = Le16(bytes.data() + 0x14);
    const uint32_t sessionOffset = Le32(bytes.data() + 0x50);
    if (sessions == 0 || sessions > 99 || !fits(sessionOffset, uint64_t{sessions} * kSessionBytes))
        return broken("its session blocks lie outside it");

    struct Track {
        int number;
        uint8_t mode;
        uint32_t sectorSize;
        uint32_t start;
        uint64_t offset;
        uint32_t length;
    };
    std::vector<Track> tracks;
    for (uint32_t s = 0; s < sessions; ++s) {
        const uint8_t* session = bytes.data() + sessionOffset + s * kSessionBytes;
        const uint32_t blocks = session[0x0A];
        const uint32_t blockOffset = Le32(session + 0x14);
        if (!fits(blockOffset, uint64_t{blocks} * kTrackBytes)) return broken("its track blocks lie outside it");
        for (uint32_t b = 0; b < blocks; ++b) {
            const uint8_t* block = bytes.data() + blockOffset + b * kTrackBytes;
            const uint8_t point = block[4];
            if (point < 1 || point > 99) continue;  // lead-in entries
            const uint32_t extraOffset = Le32(block + 0x0C);
            if (!fits(extraOffset, kExtraBytes)) return broken(fmt::format("track {} has no length", point));
            tracks.push_back(Track{point, static_cast<uint8_t>(block[0] & 0x0F), Le16(block + 0x10), Le32(block + 0x24),
                                   Le64(block + 0x28), Le32(bytes.data() + extraOffset + 4)});
        }
    }
    std::sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) { return a.start < b.start; });
    if (tracks.empty()) return broken("it names no track");

    auto disc = std::make_unique<MdsDiscImage>();
    std::filesystem::path image = descriptor;
    image.replace_extension(".mdf");
    size_t file = 0;
    if (!disc->AddFile(image, file, error)) {
        error = fmt::format("the Alcohol image {} has no data file: {}", name, error);
        return nullptr;
    }
    std::vector<DiscTrack> toc;
    uint64_t end = 0;
    for (const Track& track : tracks) {
        const bool audio = track.mode == kModeAudio;
        uint32_t dataOffset = 0;
        switch (track.sectorSize) {
        case 2048: dataOffset = 0; break;
        case 2336: dataOffset = 8; break;
        case 2352:
        case 2448: dataOffset = track.mode == kModeMode1 || track.mode == kModeMode2 ? 16 : 24; break;
        default: return broken(fmt::format("track {} has sectors of {} bytes", track.number, track.sectorSize));
        }
        if (!audio && track.mode != kModeMode1 && track.mode != kModeMode2 && track.mode != kModeForm1 &&
            track.mode != kModeForm2)
            return broken(fmt::format("track {} has an unknown mode", track.number));
        if (uint64_t{track.start} + track.length > kMaxSectors) {
            error = fmt::format("the disc image {} holds more sectors than a CD can hold ({})", name, kMaxSectors);
            return nullptr;
        }
        if (track.start < end || track.length == 0)
            return broken(fmt::format("track {} overlaps another", track.number));
        disc->AddSpan(Span{track.start, track.length, file, track.offset, track.sectorSize, dataOffset, audio, false});
        toc.push_back(DiscTrack{track.number, audio, track.start, track.length});
        end = uint64_t{track.start} + track.length;
    }
    for (size_t i = 0; i + 1 < toc.size(); ++i) toc[i].sectorCount = toc[i + 1].firstSector - toc[i].firstSector;
    disc->SetLayout(std::move(toc), static_cast<uint32_t>(end));
    if (!disc->Check(name, error)) return nullptr;
    return disc;
}

}  // namespace vsl::core
