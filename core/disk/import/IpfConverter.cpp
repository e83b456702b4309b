#include "core/disk/import/IpfConverter.h"

#include "app/services/Logger.h"
#include "core/disk/import/AmigaMfmDecoder.h"
#include "core/disk/import/CapsImageLoader.h"
#include "core/disk/import/ImportCommon.h"
#include "core/disk/import/LibdiskClassifier.h"

#include <cstring>
#include <string_view>

namespace vsl::core {

namespace {

bool IsUnprotectedName(std::string_view name)
{
    return name.empty() || name.rfind("AmigaDOS", 0) == 0 || name.rfind("Unformatted", 0) == 0;
}

}  // namespace

bool IpfConverter::IsIpf(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "CAPS", 4) == 0;
}

std::optional<std::vector<uint8_t>> IpfConverter::ConvertToBuffer(const std::vector<uint8_t>& bytes,
                                                                  std::vector<IpfTrackInfo>* tracks)
{
    return ConvertToBuffer(CapsImageLoader::Instance(), bytes, tracks);
}

std::optional<std::vector<uint8_t>> IpfConverter::ConvertToBuffer(CapsImageLoader& loader,
                                                                  const std::vector<uint8_t>& bytes,
                                                                  std::vector<IpfTrackInfo>* tracks)
{
    Logger::Log(LogLevel::Info, "Decoding IPF image ({} bytes) via capsimg", bytes.size());
    const auto image = loader.Decode(bytes);
    if (!image) {
        Logger::Log(LogLevel::Error, "IPF decode failed: {}", loader.LastError());
        return std::nullopt;
    }
    std::vector<uint8_t> adf(kDdImageBytes, 0);
    const LibdiskClassifier classifier;
    unsigned standard = 0;
    unsigned protectedCount = 0;
    for (const CapsTrack& t : image->tracks) {
        const auto decoded = AmigaMfmDecoder::DecodeTrack(t.cells.data(), t.cells.size());
        IpfTrackInfo info;
        info.cylinder = t.cylinder;
        info.head = t.head;
        info.bitLength = t.bitLength;
        info.weakAreas = t.weakAreas;
        info.density = static_cast<int32_t>(t.density);
        info.sectorsDecoded = static_cast<uint32_t>(decoded.sectors.size());
        info.standard = decoded.complete;
        if (decoded.complete) {
            info.format = kFormatAmigaDos;
            ++standard;
        } else if (classifier.HasProbeDisk() && !t.cells.empty()) {
            const uint64_t trackNumber = uint64_t(t.cylinder) * 2 + t.head;
            info.format = trackNumber <= LibdiskClassifier::kMaxTrack
                              ? classifier.Classify(t.cells.data(), t.cells.size(), unsigned(trackNumber))
                              : std::string();
            if (!IsUnprotectedName(info.format)) {
                info.protection = true;
                ++protectedCount;
            }
        }
        PlaceValidSectors(decoded, AmigaMfmDecoder::kSectorsPerTrack, adf);
        if (tracks != nullptr) {
            tracks->push_back(std::move(info));
        }
    }
    Logger::Log(LogLevel::Info, "IPF: {} of {} tracks standard AmigaDOS, {} identified as copy-protection", standard,
                image->tracks.size(), protectedCount);
    return adf;
}

}  // namespace vsl::core
