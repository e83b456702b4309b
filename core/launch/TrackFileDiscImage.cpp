#include "core/launch/TrackFileDiscImage.h"

#include "core/launch/CdImageResolver.h"
#include "core/launch/PathText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::core {

namespace {

// An ISO 9660 volume's descriptors start at sector 16; the primary one gives the volume's size in
// sectors at byte 80 (little-endian, then the same big-endian).
constexpr uint32_t kVolumeDescriptorSector = 16;
// A track may end a little before its volume does: a disc written track-at-once loses two run-out
// sectors, and some images drop the 150-sector gap after the data.
constexpr uint32_t kVolumeSlackSectors = 152;

}  // namespace

TrackFileDiscImage::~TrackFileDiscImage()
{
    for (const TrackFile& file : files_) {
        if (file.fd >= 0) ::close(file.fd);
    }
}

bool TrackFileDiscImage::AddFile(const std::filesystem::path& path, size_t& index, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT
                    ? fmt::format("the track file {} is not there", pathtext::Utf8(path))
                    : fmt::format("the track file {} cannot be opened: {}", pathtext::Utf8(path), std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = fmt::format("the track file {} is not a file", pathtext::Utf8(path));
        return false;
    }
    index = files_.size();
    files_.push_back(TrackFile{path, fd, static_cast<uint64_t>(info.st_size)});
    return true;
}

void TrackFileDiscImage::SetLayout(std::vector<DiscTrack> tracks, uint32_t sectorCount)
{
    tracks_ = std::move(tracks);
    sectorCount_ = sectorCount;
}

bool TrackFileDiscImage::ReadAt(size_t file, uint64_t offset, uint8_t* out, size_t length, std::string& error) const
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(files_[file].fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? fmt::format("the track file {} could not be read: {}", pathtext::Utf8(files_[file].path),
                                          std::strerror(errno))
                            : fmt::format("the track file {} ended before byte {}", pathtext::Utf8(files_[file].path),
                                          offset + length);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

const TrackFileDiscImage::Span* TrackFileDiscImage::SpanAt(uint32_t lba) const
{
    auto after = std::upper_bound(spans_.begin(), spans_.end(), lba,
                                  [](uint32_t address, const Span& span) { return address < span.firstSector; });
    if (after == spans_.begin()) return nullptr;
    const Span& span = *(after - 1);
    return lba - span.firstSector < span.count ? &span : nullptr;
}

bool TrackFileDiscImage::LocateSector(uint32_t lba, bool audio, const Span*& span, std::string& error) const
{
    if (lba >= sectorCount_) {
        error = fmt::format("sector {} lies past the end of the disc ({} sectors)", lba, sectorCount_);
        return false;
    }
    span = SpanAt(lba);
    if (span == nullptr) {
        error = fmt::format("sector {} lies in a gap between tracks that the image does not store", lba);
        return false;
    }
    if (span->audio != audio) {
        error = audio ? fmt::format("sector {} lies in a data track", lba)
                      : fmt::format("sector {} lies in an audio track", lba);
        return false;
    }
    return true;
}

bool TrackFileDiscImage::ReadDescriptor(const std::filesystem::path& path, const char* what, std::string& bytes,
                                        std::string& error)
{
    if (!CdImageResolver::TracksStayInside(path, error)) return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > CdImageResolver::kMaxCueSheetBytes) {
        error = fmt::format("{} is not {}: it {}", pathtext::Utf8(path.filename()), what,
                            ec ? "cannot be read" : "is too large");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t TrackFileDiscImage::RawDataOffset(const uint8_t* raw)
{
    static constexpr uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (std::memcmp(raw, kSync, sizeof kSync) != 0) return 0;
    return raw[15] == 1 ? 16 : raw[15] == 2 ? 24 : 0;
}

bool TrackFileDiscImage::ReadSector(uint32_t lba, uint8_t* out2048, std::string& error)
{
    const Span* span = nullptr;
    if (!LocateSector(lba, false, span, error)) return false;
    const uint64_t offset = span->byteOffset + uint64_t{lba - span->firstSector} * span->stride + span->dataOffset;
    return ReadAt(span->file, offset, out2048, kUserBytes, error);
}

bool TrackFileDiscImage::ReadAudioSector(uint32_t lba, uint8_t* out2352, std::string& error)
{
    const Span* span = nullptr;
    if (!LocateSector(lba, true, span, error)) return false;
    const uint64_t offset = span->byteOffset + uint64_t{lba - span->firstSector} * span->stride;
    if (!ReadAt(span->file, offset, out2352, kRawBytes, error)) return false;
    if (span->bigEndianAudio) {
        for (uint32_t i = 0; i + 1 < kRawBytes; i += 2) std::swap(out2352[i], out2352[i + 1]);
    }
    return true;
}

bool TrackFileDiscImage::Check(const std::string& imageName, std::string& error)
{
    if (tracks_.empty()) {
        error = fmt::format("the disc image {} holds no track", imageName);
        return false;
    }
    if (sectorCount_ > kMaxSectors) {
        error = fmt::format("the disc image {} holds {} sectors, more than a CD can hold ({})", imageName, sectorCount_,
                            kMaxSectors);
        return false;
    }
    uint32_t next = 0;
    for (const Span& span : spans_) {
        const uint32_t needed = span.audio ? kRawBytes : span.dataOffset + kUserBytes;
        if (span.firstSector < next || span.count == 0 || span.stride < needed ||
            uint64_t{span.firstSector} + span.count > sectorCount_) {
            error =
                fmt::format("the disc image {} lays its tracks out wrongly (sector {})", imageName, span.firstSector);
            return false;
        }
        const uint64_t end = span.byteOffset + uint64_t{span.count} * span.stride;
        if (end > files_[span.file].size) {
            error = fmt::format("the track file {} is truncated: its tracks need {} bytes, it holds {}",
                                pathtext::Utf8(files_[span.file].path.filename()), end, files_[span.file].size);
            return false;
        }
        next = span.firstSector + span.count;
    }
    const auto data = std::find_if(tracks_.begin(), tracks_.end(), [](const DiscTrack& track) { return !track.audio; });
    if (data == tracks_.end()) return true;  // an audio disc
    uint8_t sector[kUserBytes];
    std::string readError;
    if (data->sectorCount <= kVolumeDescriptorSector ||
        !ReadSector(data->firstSector + kVolumeDescriptorSector, sector, readError) ||
        std::memcmp(sector + 1, "CD001", 5) != 0) {
        error =
            fmt::format("the disc image {} is not a CD: its data track holds no ISO 9660 volume descriptor", imageName);
        return false;
    }
    if (sector[0] == 1) {
        const uint32_t volumeSectors = uint32_t{sector[80]} | (uint32_t{sector[81]} << 8) |
                                       (uint32_t{sector[82]} << 16) | (uint32_t{sector[83]} << 24);
        if (volumeSectors > uint64_t{data->sectorCount} + kVolumeSlackSectors) {
            error = fmt::format("the disc image {} is truncated: its volume holds {} sectors, its data track {}",
                                imageName, volumeSectors, data->sectorCount);
            return false;
        }
    }
    return true;
}

}  // namespace vsl::core
