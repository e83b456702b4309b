#include "core/launch/NrgDiscImage.h"

#include "core/launch/PathText.h"

#include <fmt/format.h>

#include <cstring>
#include <vector>

namespace vsl::core {

namespace {

constexpr uint32_t kMaxChunks = 256;
constexpr uint32_t kMaxChunkBytes = 1 << 20;
constexpr size_t kDaoHeaderBytes = 22;

}  // namespace

std::unique_ptr<DiscImage> NrgDiscImage::Open(const std::filesystem::path& image, std::string& error)
{
    const std::string name = pathtext::Utf8(image.filename());
    auto disc = std::make_unique<NrgDiscImage>();
    size_t file = 0;
    if (!disc->AddFile(image, file, error)) return nullptr;
    const uint64_t size = disc->FileSize(file);
    const auto notNero = [&](const std::string& why) {
        error = fmt::format("{} is not a Nero image: {}", name, why);
        return nullptr;
    };
    uint8_t footer[12] = {};
    std::string readError;
    if (size < sizeof footer || !disc->ReadAt(file, size - sizeof footer, footer, sizeof footer, readError))
        return notNero("it is too short");
    bool version2 = false;
    uint64_t chain = 0;
    if (std::memcmp(footer, "NER5", 4) == 0) {
        version2 = true;
        chain = Be64(footer + 4);
    } else if (std::memcmp(footer + 4, "NERO", 4) == 0) {
        chain = Be32(footer + 8);
    } else {
        return notNero("it has no Nero footer at its end");
    }
    const uint64_t chainEnd = size - (version2 ? 12 : 8);

    std::vector<uint8_t> dao;
    for (uint32_t count = 0; chain + 8 <= chainEnd; ++count) {
        uint8_t head[8];
        if (count >= kMaxChunks || !disc->ReadAt(file, chain, head, sizeof head, readError))
            return notNero("its chunk chain is damaged");
        const uint32_t length = Be32(head + 4);
        if (length > kMaxChunkBytes || chain + 8 + length > chainEnd) return notNero("its chunk chain is damaged");
        if (std::memcmp(head, "END!", 4) == 0) break;
        if (std::memcmp(head, version2 ? "DAOX" : "DAOI", 4) == 0) {
            dao.resize(length);
            if (!disc->ReadAt(file, chain + 8, dao.data(), length, readError))
                return notNero("its chunk chain is damaged");
        }
        chain += 8 + length;
    }
    if (dao.size() < kDaoHeaderBytes)
        return notNero("it has no disc-at-once chunk (a track-at-once image is not read)");
    const size_t entryBytes = version2 ? 42 : 30;
    const uint32_t first = dao[20], last = dao[21];
    if (first < 1 || last < first || last > 99 || kDaoHeaderBytes + (last - first + 1) * entryBytes > dao.size())
        return notNero("its disc-at-once chunk lists its tracks wrongly");

    std::vector<DiscTrack> toc;
    uint64_t lba = 0;
    for (uint32_t number = first; number <= last; ++number) {
        const uint8_t* entry = dao.data() + kDaoHeaderBytes + (number - first) * entryBytes;
        const uint32_t stride = Be16(entry + 12);
        const uint32_t modeField = Be16(entry + 14);
        const uint32_t mode = modeField >= 0x100 ? modeField >> 8 : modeField;
        const auto offset = [&](size_t at) { return version2 ? Be64(entry + at) : uint64_t{Be32(entry + at)}; };
        const uint64_t index0 = offset(18), index1 = offset(version2 ? 26 : 22), end = offset(version2 ? 34 : 26);
        const bool audio = mode == 0x07 || mode == 0x10;
        uint32_t dataOffset = 0;
        if (stride == 2048 && (mode == 0x00 || mode == 0x02)) {
            dataOffset = 0;
        } else if (stride == 2336 && mode == 0x03) {
            dataOffset = 8;
        } else if ((stride == 2352 || stride == 2448) &&
                   (audio || mode == 0x05 || mode == 0x06 || mode == 0x0F || mode == 0x11)) {
            dataOffset = mode == 0x06 || mode == 0x11 ? 24 : audio ? 0 : 16;
        } else {
            error = fmt::format("the Nero image {} gives track {} a sector kind it does not read (mode {}, {} bytes)",
                                name, number, mode, stride);
            return nullptr;
        }
        if (index0 > index1 || index1 >= end || end > chainEnd || (end - index1) % stride != 0 ||
            (index1 - index0) % stride != 0) {
            error = fmt::format("the Nero image {} lays track {} out wrongly", name, number);
            return nullptr;
        }
        const uint64_t gap = (index1 - index0) / stride, count = (end - index1) / stride;
        if (number > first) lba += gap;  // the first track's gap lies before address 0
        if (lba + count > kMaxSectors) {
            error = fmt::format("the disc image {} holds more sectors than a CD can hold ({})", name, kMaxSectors);
            return nullptr;
        }
        if (number > first && gap > 0)
            disc->AddSpan(Span{static_cast<uint32_t>(lba - gap), static_cast<uint32_t>(gap), file, index0, stride,
                               dataOffset, audio, false});
        disc->AddSpan(Span{static_cast<uint32_t>(lba), static_cast<uint32_t>(count), file, index1, stride, dataOffset,
                           audio, false});
        toc.push_back(
            DiscTrack{static_cast<int>(number), audio, static_cast<uint32_t>(lba), static_cast<uint32_t>(count)});
        lba += count;
    }
    for (size_t i = 0; i + 1 < toc.size(); ++i) toc[i].sectorCount = toc[i + 1].firstSector - toc[i].firstSector;
    disc->SetLayout(std::move(toc), static_cast<uint32_t>(lba));
    if (!disc->Check(name, error)) return nullptr;
    return disc;
}

}  // namespace vsl::core
