#include "ui/disk/FloppyDiskModel.h"

#include <fmt/format.h>

#include <cmath>

namespace vsl::ui {

namespace {

constexpr FloppyRgba kGrey{60, 60, 60, 255};
constexpr FloppyRgba kGreen{50, 200, 50, 255};
constexpr FloppyRgba kBrightGreen{50, 255, 150, 255};
constexpr FloppyRgba kRed{255, 60, 60, 255};
constexpr FloppyRgba kOrange{255, 170, 40, 255};
constexpr FloppyRgba kDark{30, 30, 30, 255};

FloppyRgba PulseA(float time)
{
    const float p = 0.5f + 0.5f * std::sin(6.0f * time);
    return {50, 80, static_cast<uint8_t>(120.0f + 135.0f * p), 255};
}

FloppyRgba PulseB(float time)
{
    const float p = 0.5f + 0.5f * std::sin(6.0f * time);
    return {120, 60, static_cast<uint8_t>(100.0f + 155.0f * p), 255};
}

bool IsWriter(FloppyDiskModel::Mode mode)
{
    return mode == FloppyDiskModel::Mode::Write || mode == FloppyDiskModel::Mode::Format;
}

}  // namespace

FloppyCompareReport FloppyDiskModel::Compare(const std::vector<uint8_t>& disk, const std::vector<uint8_t>& image,
                                             const std::string& imageName, int sectorsPerTrack)
{
    FloppyCompareReport report;
    report.result = core::CompareDiskImages(disk, image, kTracks, sectorsPerTrack, 512);
    int tracks = 0;
    int sectors = 0;
    for (size_t t = 0; t < report.result.size(); ++t) {
        const uint32_t mask = report.result[t].differingSectors;
        if (mask == 0) continue;
        ++tracks;
        std::string blocks;
        for (int s = 0; s < sectorsPerTrack && s < 32; ++s) {
            if ((mask >> s & 1u) == 0) continue;
            blocks += fmt::format("{}{}", blocks.empty() ? "" : ", ", t * size_t(sectorsPerTrack) + size_t(s));
            ++sectors;
        }
        report.details += fmt::format("Cylinder {} head {} (track {}) differs: blocks {}\n", t / 2, t % 2, t, blocks);
    }
    report.summary =
        tracks > 0 ? fmt::format("{} of {} tracks differ from {} ({} sectors).", tracks, kTracks, imageName, sectors)
                   : fmt::format("The disk matches {}: all {} tracks are the same.", imageName, kTracks);
    return report;
}

std::string FloppyDiskModel::CompareRefusal(const std::string& imageName, size_t imageBytes, size_t diskBytes)
{
    if (imageBytes == 0) return fmt::format("{} has no image to compare against.", imageName);
    if (imageBytes != diskBytes)
        return fmt::format("{} is {} bytes; the compare reads an {}-byte {} disk.", imageName, imageBytes, diskBytes,
                           diskBytes == kHdBytes ? "HD" : "DD");
    return {};
}

std::string FloppyDiskModel::Elapsed(double seconds)
{
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    return fmt::format("{}m:{:02}s", whole / 60, whole % 60);
}

FloppyRgba FloppyDiskModel::CellColour(Mode mode, bool inList, uint32_t state, float time)
{
    if (!inList) return kGrey;
    if (IsWriter(mode)) {
        switch (state) {
        case 1: return PulseA(time);
        case 2: return kGreen;
        case 3: return PulseB(time);
        case 4: return kBrightGreen;
        case 5: return kRed;
        case 6: return kDark;
        default: return kGrey;
        }
    }
    switch (state) {
    case 2: return PulseA(time);
    case 3: return kGreen;
    case 4: return PulseB(time);
    case 5: return kBrightGreen;
    case 6: return mode == Mode::Compare ? kOrange : kRed;
    default: return kGrey;
    }
}

FloppyRgba FloppyDiskModel::CompareColour(bool inList, uint32_t differingSectors)
{
    if (!inList) return kGrey;
    return differingSectors != 0 ? kRed : kGreen;
}

std::string FloppyDiskModel::TrackStatusName(Mode mode, bool inList, uint32_t state)
{
    if (!inList) return "Pending";
    static const char* const kWriter[] = {"Pending",  "Writing", "Written", "Verifying",
                                          "Verified", "Failed",  "Skipped"};
    static const char* const kReader[] = {"Pending", "Queued", "Reading", "Loaded", "Verifying", "Verified", "Failed"};
    if (state > 6) return "Unknown";
    return IsWriter(mode) ? kWriter[state] : kReader[state];
}

std::string FloppyDiskModel::CompareStatusName(uint32_t differingSectors, int sectorsPerTrack)
{
    if (differingSectors == 0) return "Same";
    std::string list;
    for (int s = 0; s < sectorsPerTrack && s < 32; ++s) {
        if ((differingSectors >> s & 1u) != 0) list += fmt::format("{}{}", list.empty() ? "" : ", ", s);
    }
    return fmt::format("Different (sectors {})", list);
}

std::string FloppyDiskModel::TrackTooltip(int track, const std::string& status, bool highDensity)
{
    return fmt::format("Cylinder {}, Head {} (Track {})\nStatus: {}\n---\nBit cell: {} us\nBit rate: {} kbit/s\n"
                       "Rotation: 300 RPM (200 ms/rev)\nSectors: {} x 512 = {} bytes\nRaw MFM: ~{} bits/track",
                       track / 2, track % 2, track, status, highDensity ? "1.0" : "2.0", highDensity ? "500" : "250",
                       highDensity ? 22 : 11, highDensity ? 11264 : 5632, highDensity ? 200000 : 100000);
}

}  // namespace vsl::ui
