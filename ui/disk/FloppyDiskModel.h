#pragma once
// What the Floppy Disk I/O window shows, worked out without drawing: the compare report, the texts
// of the action rows and the track grid, cell colours and tooltips. The window only draws these.
//
// Stateless; any thread.

#include "core/disk/content/CompareDiskImages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct FloppyCompareReport {
    std::vector<core::TrackCompareResult> result;  // one record per track
    std::string summary;                           // one line
    std::string details;                           // one line per differing track
};

struct FloppyRgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const FloppyRgba&) const = default;
};

class FloppyDiskModel {
public:
    enum class Mode : int32_t { Write = 0, Read = 1, Format = 2, Compare = 3 };

    static constexpr int kTracks = 160;
    static constexpr size_t kDdBytes = 901120;
    static constexpr size_t kHdBytes = 1802240;

    FloppyDiskModel() = delete;

    // The disk read compared with the image, track by track (sectorsPerTrack 11 or 22).
    static FloppyCompareReport Compare(const std::vector<uint8_t>& disk, const std::vector<uint8_t>& image,
                                       const std::string& imageName, int sectorsPerTrack);
    // Why an image cannot be compared with a disk of `diskBytes`; empty when it can.
    static std::string CompareRefusal(const std::string& imageName, size_t imageBytes, size_t diskBytes);

    // "%dm:%02ds" of the whole seconds.
    static std::string Elapsed(double seconds);

    // Cell colour of a track state; `time` drives the pulse of tracks in work.
    static FloppyRgba CellColour(Mode mode, bool inList, uint32_t state, float time);
    static FloppyRgba CompareColour(bool inList, uint32_t differingSectors);
    // The state's name as the tooltip gives it.
    static std::string TrackStatusName(Mode mode, bool inList, uint32_t state);
    // "Same" or "Different (sectors 0, 5, 10)".
    static std::string CompareStatusName(uint32_t differingSectors, int sectorsPerTrack);
    static std::string TrackTooltip(int track, const std::string& status, bool highDensity);

    // Bytes of a whole disk of the format at `formatIndex` (0 double density, 1 high density).
    static size_t DiskBytes(int formatIndex) { return formatIndex == 1 ? kHdBytes : kDdBytes; }
    static int SectorsPerTrack(int formatIndex) { return formatIndex == 1 ? 22 : 11; }
};

}  // namespace vsl::ui
