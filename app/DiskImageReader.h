#pragma once
// The reading half of opening a disk image: the whole file into memory, a DMS archive unpacked to
// the plain image it holds. Slow (a whole-file read, the external unpacker), so the open road runs
// it as a background task and mounts the bytes on the UI thread.
//
// Threading: any thread; no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class CancelToken;

class DiskImageReader {
public:
    // Larger files are refused rather than read (no image this program opens comes near it).
    static constexpr std::size_t kMaxImageBytes = 256u * 1024u * 1024u;

    DiskImageReader() = delete;

    // The image's bytes, or no value with error set to a whole sentence. cancel may be null.
    static std::optional<std::vector<uint8_t>> Read(const std::string& path, CancelToken* cancel, std::string& error);
};

}  // namespace vsl::core
