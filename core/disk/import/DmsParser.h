#pragma once
// Facts about a DMS archive for the information tabs: header fields, one row per stored track, and
// the banner and FILEID.DIZ texts. Never builds the disk image (DmsConverter does that). A text
// packed with one of the LZ/Huffman modes is unpacked through xdms, as the disk tracks are, so such
// an archive's parse waits for that short child process.
//
// Stateless; any thread.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace vsl::core {

struct DmsTrackInfo {
    uint16_t number = 0;
    uint16_t packedLength = 0;
    uint16_t unpackedLength = 0;
    uint8_t mode = 0;
    uint16_t unpackedChecksum = 0;
    uint16_t headerCrc = 0;
    uint16_t dataCrc = 0;
    uint8_t flags = 0;
};

struct DmsInfo {
    std::string name;
    uint16_t creatorVersion = 0;
    bool registered = false;
    std::time_t creationDate = 0;
    uint16_t lowestTrack = 0;
    uint16_t highestTrack = 0;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
    uint16_t diskType = 0;
    uint16_t compressionMode = 0;
    uint16_t generalInfo = 0;
    uint16_t headerCrc = 0;
    // Ordinary tracks in file order (never the banner or FILEID.DIZ).
    std::vector<DmsTrackInfo> tracks;
    std::string banner;
    std::string fileIdDiz;
    // Why a banner or FILEID.DIZ record the archive holds could not be unpacked (empty: none failed).
    std::string bannerFailure;
    std::string fileIdFailure;
    // The file opened and began with "DMS!".
    bool valid = false;
};

// Track numbers of the two text tracks.
inline constexpr uint16_t kDmsBannerTrack = 0xFFFF;
inline constexpr uint16_t kDmsFileIdTrack = 80;
inline constexpr uint16_t kDmsMaxTrackBytes = 32000;

// Unpacks one track. Returns 0 on success, 2 when unpackedLength exceeds 32,000, 14 when the data
// cannot be unpacked (damaged, or a packing mode this program cannot undo itself: quick, medium,
// deep and heavy), 15 for a mode above 6. Both buffers hold 32,000 bytes; `packed` is also scratch.
uint16_t UnpackTrack(uint8_t* packed, uint8_t* out, uint16_t firstStageLength, uint16_t unpackedLength, uint8_t mode,
                     uint8_t flags);

// Reads the run-length stage: 0x90 escapes a run ("0x90 0" is a literal 0x90, "0x90 n b" n copies of
// b, "0x90 0xFF b hi lo" a 16-bit count). False when the input ends early or the output would overrun.
bool UnpackDmsRle(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength);

class DmsParser {
public:
    DmsParser() = delete;

    // Never fails outright; `valid` says whether the header was found.
    static DmsInfo Parse(const std::string& path);
    static DmsInfo ParseBuffer(const std::vector<uint8_t>& bytes, const std::string& name);
};

}  // namespace vsl::core
