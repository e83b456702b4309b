#pragma once
// The reading half every disc image format shares: the disc as runs of sectors ("spans") stored in
// track files, each run at a byte offset with its sector size and where a sector's 2048 user bytes
// lie in it. A format's reader opens its files, lays out the spans and the table of contents, and
// calls Check, which refuses a layout the files cannot hold. Sectors are read from the files as
// they are asked for (pread; nothing is cached).
//
// Threads: as DiscImage (one thread at a time reads; the files stay open read-only until the image goes).

#include "core/launch/DiscImage.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {

class TrackFileDiscImage : public DiscImage {
public:
    struct Span {
        uint32_t firstSector = 0;  // logical block address of the run's first sector
        uint32_t count = 0;
        size_t file = 0;          // as AddFile answered
        uint64_t byteOffset = 0;  // of the run's first sector in its file
        uint32_t stride = 2048;   // bytes from one sector to the next (subchannel bytes included)
        uint32_t dataOffset = 0;  // of the 2048 user bytes in a data sector
        bool audio = false;
        bool bigEndianAudio = false;  // samples stored high byte first
    };

    TrackFileDiscImage() = default;
    TrackFileDiscImage(const TrackFileDiscImage&) = delete;
    TrackFileDiscImage& operator=(const TrackFileDiscImage&) = delete;
    ~TrackFileDiscImage() override;

    const std::vector<DiscTrack>& Tracks() const override { return tracks_; }
    uint32_t SectorCount() const override { return sectorCount_; }
    bool ReadSector(uint32_t lba, uint8_t* out2048, std::string& error) override;
    bool ReadAudioSector(uint32_t lba, uint8_t* out2352, std::string& error) override;

protected:
    // Opens a track file read-only; its index for Span::file, or false with a sentence in error.
    bool AddFile(const std::filesystem::path& path, size_t& index, std::string& error);
    uint64_t FileSize(size_t index) const { return files_[index].size; }
    const std::filesystem::path& FilePath(size_t index) const { return files_[index].path; }
    // Spans are added in rising order of address, none overlapping.
    void AddSpan(const Span& span) { spans_.push_back(span); }
    // The table of contents (tracks in order) and the lead-out.
    void SetLayout(std::vector<DiscTrack> tracks, uint32_t sectorCount);
    // Whether the layout is a disc the files hold: spans in order, inside their files, the disc no
    // larger than a CD, and the first data track an ISO 9660 volume no longer than the track.
    // False with a sentence naming the image (its file name) in error.
    bool Check(const std::string& imageName, std::string& error);
    // The whole of an image's own descriptor file (a control file, a descriptor), checked first as
    // CdImageResolver::TracksStayInside checks it and no larger than a cue sheet may be; false with
    // "<name> is not <what>: ..." or the folder's refusal in error.
    static bool ReadDescriptor(const std::filesystem::path& path, const char* what, std::string& bytes,
                               std::string& error);
    // Numbers as the image formats store them.
    static uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
    static uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
    static uint64_t Le64(const uint8_t* p) { return uint64_t{Le32(p)} | (uint64_t{Le32(p + 4)} << 32); }
    static uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | uint32_t{p[1]}; }
    static uint32_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }
    static uint64_t Be64(const uint8_t* p) { return (uint64_t{Be32(p)} << 32) | uint64_t{Be32(p + 4)}; }
    // Where the 2048 user bytes lie in a raw sector (2352 bytes or more), by the mode in its
    // header: 16 for Mode 1, 24 for Mode 2 Form 1; 0 when the sector holds no such header.
    static uint32_t RawDataOffset(const uint8_t* raw);
    // Reads bytes from a track file; false with a sentence on a short read or an error.
    bool ReadAt(size_t file, uint64_t offset, uint8_t* out, size_t length, std::string& error) const;

private:
    struct TrackFile {
        std::filesystem::path path;
        int fd = -1;
        uint64_t size = 0;
    };
    const Span* SpanAt(uint32_t lba) const;
    bool LocateSector(uint32_t lba, bool audio, const Span*& span, std::string& error) const;

    std::vector<TrackFile> files_;
    std::vector<Span> spans_;
    std::vector<DiscTrack> tracks_;
    uint32_t sectorCount_ = 0;
};

}  // namespace vsl::core
