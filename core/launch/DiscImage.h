#pragma once
// A CD image as the CD drive reads it: its tracks (data and audio, as a table of contents lists
// them) and the 2048 user bytes of any data sector, read from the image file when asked, never the
// whole image into memory. Open picks the reader by the file's kind and checks the image before it
// answers, so a file that is no disc of its kind is refused when it is chosen, with the reason.
//
// Threads: Open may run on any thread. One image is used by one thread at a time (the emulation
// thread reads sectors while the machine runs); Tracks and SectorCount never change after Open, so
// another thread may read them once it holds the image.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {

struct DiscTrack {
    int number = 0;
    bool audio = false;
    uint32_t firstSector = 0;  // the track's start (INDEX 01) as a logical block address
    uint32_t sectorCount = 0;  // up to the next track's start, or the lead-out
};

class DiscImage {
public:
    // The lead-out of a disc can lie no later than 99:59:74; that is 449,849 sectors past the
    // first track's start at 00:02:00.
    static constexpr uint32_t kMaxSectors = 99 * 60 * 75 + 59 * 75 + 74 - 150;
    static constexpr uint32_t kUserBytes = 2048;
    static constexpr uint32_t kRawBytes = 2352;

    virtual ~DiscImage() = default;
    // Opens a disc image by its kind (.iso, .cue with its tracks, .ccd/.img, .mds/.mdf, .nrg); null with a sentence in error.
    // A .chd is read through its converted copy in the disc cache (CdImageResolver); Open refuses it.
    static std::unique_ptr<DiscImage> Open(const std::filesystem::path& image, std::string& error);
    virtual const std::vector<DiscTrack>& Tracks() const = 0;
    virtual uint32_t SectorCount() const = 0;  // the whole disc: the lead-out's address
    // The 2048 user bytes of the data sector at a logical block address; false with a sentence past the disc's end, in an audio track, or on a read error.
    virtual bool ReadSector(uint32_t lba, uint8_t* out2048, std::string& error) = 0;
    // The 2352 bytes of an audio sector (44.1 kHz, 16-bit stereo samples, little-endian); false
    // with a sentence past the disc's end, in a data track, or on a read error.
    virtual bool ReadAudioSector(uint32_t lba, uint8_t* out2352, std::string& error) = 0;
};

}  // namespace vsl::core
