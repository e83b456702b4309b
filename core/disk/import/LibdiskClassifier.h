#pragma once
// Names the format of a raw MFM track that the AmigaDOS decoder could not read completely, so the
// IPF importer can tell copy-protected tracks from damaged or empty ones.
//
// Answers: "AmigaDOS" and "AmigaDOS Long Track (<n> Bits)" for complete AmigaDOS tracks,
// "Unformatted" for tracks without any sync mark, "Custom format (sync 0x<hex>)" for tracks built
// around a sync word but holding no AmigaDOS sector, and "" when unsure (a damaged AmigaDOS track).
// Works in memory only. Stateless apart from construction; one thread at a time.

#include <cstddef>
#include <string>

namespace vsl::core {

class LibdiskClassifier {
public:
    static constexpr unsigned kMaxTrack = 159;
    // A standard track holds about 101,300 cells; beyond this it is written long on purpose.
    static constexpr size_t kLongTrackBits = 103000;

    LibdiskClassifier() = default;

    // Always true: the classifier needs no scratch disk.
    bool HasProbeDisk() const { return true; }

    // `length` is in bytes; track is cylinder x 2 + head (0..159).
    std::string Classify(const unsigned char* cells, size_t length, unsigned int track) const;
};

}  // namespace vsl::core
