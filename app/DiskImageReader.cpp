#include "app/DiskImageReader.h"

#include "app/services/CancelToken.h"
#include "app/services/Logger.h"
#include "core/disk/import/DmsArchive.h"
#include "core/disk/import/DmsConverter.h"
#include "core/settings/AtomicFile.h"

#include <filesystem>

namespace vsl::core {

std::optional<std::vector<uint8_t>> DiskImageReader::Read(const std::string& path, CancelToken* cancel,
                                                          std::string& error)
{
    FileReadResult read = ReadWholeFile(std::filesystem::path(path), kMaxImageBytes);
    switch (read.status) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable: error = "Could not open the file " + path + "."; return std::nullopt;
    case FileReadStatus::TooLarge:
        error = "Could not open the file " + path + ": it is larger than any disk image this program reads.";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(read.bytes.begin(), read.bytes.end());
    read.bytes.clear();
    if (!DmsArchive::HasMagic(bytes)) return bytes;

    int code = 0;
    std::string reason;
    std::optional<std::vector<uint8_t>> image = DmsConverter::Convert(bytes, code, reason, cancel);
    if (!image) {
        Logger::Log(LogLevel::Error, "DMS conversion of {} failed with error code: {} ({})", path, code, reason);
        error = "Could not unpack the DMS archive " + path + ": " + reason + ".";
        return std::nullopt;
    }
    return image;
}

}  // namespace vsl::core
