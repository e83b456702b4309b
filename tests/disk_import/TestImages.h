#pragma once
// Writers of the image kinds the importers read, built from a plain ADF, plus a child-process
// runner for xdms. Only for tests.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vsl::test {

inline constexpr size_t kAdfBytes = 901120;
inline constexpr size_t kTrackBytes = 5632;  // one side of one cylinder

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> LoadTestAdf();

// The eleven sectors of one track (cylinder x 2 + head) of a plain image.
std::vector<std::array<uint8_t, 512>> TrackSectors(const std::vector<uint8_t>& adf, unsigned track);

// A writable AmigaDOS track with clocks, as a drive would write it.
std::vector<uint8_t> EncodeTrack(const std::vector<uint8_t>& adf, unsigned track);

struct ScpOptions {
    unsigned revolutions = 1;
    unsigned firstTrack = 0;
    unsigned lastTrack = 159;
    uint8_t resolution = 0;  // ticks of 25 x (value + 1) ns
    int jitterTicks = 0;     // deterministic +-jitter added to every flux word
    std::vector<unsigned> absentTracks;
};

// Flux words of one track's cells: one transition per 1 cell, `revolutions` copies in a row.
std::vector<std::vector<uint16_t>> CellsToFlux(const std::vector<uint8_t>& cells, unsigned revolutions, unsigned tickNs,
                                               int jitterTicks);

// A SuperCard Pro image from per-track flux words (per revolution; no revolutions: track absent).
std::vector<uint8_t> MakeScpFromFlux(const std::vector<std::vector<std::vector<uint16_t>>>& trackFlux,
                                     const ScpOptions& options);
// A SuperCard Pro image from per-track cells (empty cells: track absent).
std::vector<uint8_t> MakeScp(const std::vector<std::vector<uint8_t>>& trackCells, const ScpOptions& options);

// Per-track cells of a whole disk from a plain image.
std::vector<std::vector<uint8_t>> DiskCells(const std::vector<uint8_t>& adf);

// An image for the capsimg stand-in of the tests: "CAPS", cylinder and head range, then each track
// (cylinder, head, density kind, weak areas, cells).
struct StubTrack {
    uint32_t cylinder, head, density, weak;
    std::vector<uint8_t> cells;
};
std::vector<uint8_t> MakeCapsStub(const std::vector<StubTrack>& tracks, uint32_t minCyl, uint32_t maxCyl);

struct ExtTrack {
    bool raw = false;
    std::vector<uint8_t> data;
    uint32_t bits = 0;  // 0: data size x 8
};
std::vector<uint8_t> MakeExtAdf(const std::vector<ExtTrack>& tracks);

// A DMS archive storing the listed cylinders of a plain image with the given mode (0 stored, 1
// run-length), plus optional banner and FILEID.DIZ text tracks.
struct DmsOptions {
    std::vector<unsigned> cylinders;  // empty: 0..79
    uint8_t mode = 0;
    std::string banner;
    std::string fileId;
};
std::vector<uint8_t> MakeDms(const std::vector<uint8_t>& adf, const DmsOptions& options);
// One raw track record (header with CRCs, then the packed bytes).
std::vector<uint8_t> DmsTrackRecord(uint16_t number, const std::vector<uint8_t>& unpacked, uint8_t mode);
std::vector<uint8_t> DmsRle(const std::vector<uint8_t>& data);
// An archive of 80 disk tracks whose packed data is noise (the same on every call): each record in
// `mode` with right header and data CRCs and the unpacked checksum sums[track] (missing: 1), and a
// right archive header CRC. What its tracks unpack to is whatever xdms makes of the noise (heavy
// mode: zeros, whose checksum is 0; quick mode: not every track unpacks).
std::vector<uint8_t> NoiseDms(uint8_t mode, const std::vector<uint16_t>& sums = {});

// A ZIP archive (written through libzip); an entry name ending in "/" becomes a folder.
std::vector<uint8_t> MakeZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);

// Runs a program from PATH with output discarded; exit code, or -1 when it could not start.
int RunQuiet(const std::vector<std::string>& args);

// A fresh folder for one test, removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace vsl::test
