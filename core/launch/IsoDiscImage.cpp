#include "core/launch/IsoDiscImage.h"

#include "core/launch/PathText.h"

#include <fmt/format.h>

namespace vsl::core {

std::unique_ptr<DiscImage> IsoDiscImage::Open(const std::filesystem::path& image, std::string& error)
{
    auto disc = std::make_unique<IsoDiscImage>();
    size_t file = 0;
    if (!disc->AddFile(image, file, error)) return nullptr;
    const std::string name = pathtext::Utf8(image.filename());
    const uint64_t size = disc->FileSize(file);
    // Sector 16 holds the first volume descriptor, so no ISO 9660 volume is shorter than 17 sectors.
    if (size < uint64_t{17} * kUserBytes) {
        error = fmt::format("the disc image {} is too short for an ISO 9660 volume: it holds {} bytes", name, size);
        return nullptr;
    }
    if (size % kUserBytes != 0) {
        error = fmt::format("the disc image {} is truncated: its {} bytes are not a whole number of 2048-byte sectors",
                            name, size);
        return nullptr;
    }
    if (size / kUserBytes > kMaxSectors) {
        error = fmt::format("the disc image {} holds {} sectors, more than a CD can hold ({})", name, size / kUserBytes,
                            kMaxSectors);
        return nullptr;
    }
    const auto sectors = static_cast<uint32_t>(size / kUserBytes);
    disc->AddSpan(Span{0, sectors, file, 0, kUserBytes, 0, false, false});
    disc->SetLayout({DiscTrack{1, false, 0, sectors}}, sectors);
    if (!disc->Check(name, error)) return nullptr;
    return disc;
}

}  // namespace vsl::core
