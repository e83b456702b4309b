#include "core/disk/DirectoryFingerprint.h"

#include <charconv>

namespace vsl::core {

void DirectoryFingerprint::Add(std::string_view idText, uint64_t size, uint64_t writeTime)
{
    ++entryCount;
    totalBytes += size;
    if (writeTime > newestWriteTime) newestWriteTime = writeTime;
    const auto fold = [this](std::string_view bytes) {
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * kHashPrime;
    };
    fold(idText);
    fold(std::to_string(size));
}

std::string DirectoryFingerprint::ToString() const
{
    return std::to_string(entryCount) + ":" + std::to_string(totalBytes) + ":" + std::to_string(newestWriteTime) + ":" +
           std::to_string(hash);
}

std::optional<DirectoryFingerprint> DirectoryFingerprint::Parse(const std::string& text)
{
    uint64_t fields[4] = {};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t colon = i < 3 ? text.find(':', start) : text.size();
        if (colon == std::string::npos || colon == start) return std::nullopt;
        for (size_t k = start; k < colon; ++k)
            if (text[k] < '0' || text[k] > '9') return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data() + start, text.data() + colon, fields[i]);
        if (ec != std::errc() || end != text.data() + colon) return std::nullopt;
        start = colon + 1;
    }
    DirectoryFingerprint result;
    result.entryCount = fields[0];
    result.totalBytes = fields[1];
    result.newestWriteTime = fields[2];
    result.hash = fields[3];
    return result;
}

}  // namespace vsl::core
