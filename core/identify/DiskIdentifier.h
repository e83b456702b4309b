#pragma once
// Identifies one document's disk image: its MD5 and SHA-1 and its TOSEC catalogue entry.
//
// The bytes hashed are the document's own (SetSourceBytes) when the application handed them over,
// else the file at the path. For the MD5 the disk image inside a container is hashed (the catalogue
// lists images, not archives): the chosen entry of a ZIP, the unpacked tracks of a DMS, the
// decompressed bytes of an ADZ (gzip). The SHA-1 is always that of the bytes as they are. An MD5
// memo keyed by path, file size and last-write time spares re-reading an unchanged file.
//
// Threading: ComputeMD5, ComputeSHA1 and IdentifyFromCatalogue may run on several threads at once;
// the locks are held only to take the source bytes or to read/store the memo, never while hashing.

#include "core/identify/IdentifyResult.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::core {

class TosecManager;

class DiskIdentifier {
public:
    struct Md5CacheEntry {
        std::string md5;
        std::string hashedFileName;
        uint64_t fileSize = 0;
        std::filesystem::file_time_type lastWriteTime{};
    };

    // Bytes to hash instead of the file at the path; null: hash the file.
    void SetSourceBytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
    std::shared_ptr<const std::vector<uint8_t>> SourceBytes() const;

    // The MD5 of the disk image at `path` (inside its container), or "" when there is none; the
    // name of what was hashed goes to `hashedFileName` when given.
    std::string ComputeMD5(const std::string& path, std::string* hashedFileName);
    // The SHA-1 of the bytes at `path` as they are (archives are not opened), or "".
    std::string ComputeSHA1(const std::string& path);

    // Hashes the image and looks its MD5 up in the catalogue: the result holds the MD5, the hashed
    // name and, on a hit, the entry (with `identified` set and `name` its title). When the image
    // inside a container is not listed, the container's own MD5 is tried too (some catalogues list
    // the archives themselves). The catalogue must have finished loading for a hit.
    IdentifyResult IdentifyFromCatalogue(const std::string& path, const TosecManager& catalogue);

    // Largest image taken out of an ADZ; a bigger one gives no MD5 from a file and the packed bytes'
    // MD5 from source bytes.
    static constexpr uint64_t kMaxUnpackedBytes = 134217728;

private:
    // The MD5 of the container's own bytes, or "" when `path` names no container.
    std::string ContainerMD5(const std::string& path);

    mutable std::mutex m_sourceMutex;
    std::shared_ptr<const std::vector<uint8_t>> m_sourceBytes;
    std::mutex m_md5MemoMutex;
    std::unordered_map<std::string, Md5CacheEntry> m_md5Memo;
};

}  // namespace vsl::core
