#pragma once
// Unpacks a ZIP or 7-Zip archive of a disc (".7z" by its name, anything else as a ZIP) into a folder,
// refusing archives that would write anywhere else or swamp the disk: entry names that are absolute
// or climb with "..", links, more entries or more bytes than a disc needs, and entries (in a 7-Zip
// archive, which keeps no packed size for each file: the whole archive) that unpack to far more
// than they take in the archive. The whole archive is checked before the first byte is written;
// files are created afresh (never through a link, never over an existing file) below the folder.
//
// Stateless; any thread (a worker thread unpacks while the window goes on).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {

class CdArchiveExtractor {
public:
    static constexpr uint64_t kMaxTotalBytes = uint64_t{4} << 30;  // larger than any CD or DVD image kept here
    static constexpr uint64_t kMaxEntries = 10000;
    // An entry above kRatioFloor bytes that unpacks to more than kMaxRatio times its packed size.
    static constexpr uint64_t kMaxRatio = 500;
    static constexpr uint64_t kRatioFloor = uint64_t{16} << 20;

    // True when every entry was written below destination (an existing folder); otherwise false with
    // one sentence in error (a refused archive writes nothing; a failure part-way may leave files,
    // which the caller's staging folder takes away).
    static bool Extract(const std::filesystem::path& archive, const std::filesystem::path& destination,
                        std::string& error);
    // The files the archive holds (folders left out), by their names in it, after the checks
    // Extract makes before it writes; false with one sentence in error.
    static bool List(const std::filesystem::path& archive, std::vector<std::string>& files, std::string& error);
};

}  // namespace vsl::core
