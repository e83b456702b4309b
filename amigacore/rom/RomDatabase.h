#pragma once
// The ROM images the core knows by CRC-32: AROS's pair and the common Kickstarts, with the names,
// models, versions and kind flags that ROM identification reports, and reading a ROM file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

class RomDatabase {
public:
    // Kind flags as the frontend reads them.
    static constexpr uint32_t kKickstart = 0x100;
    static constexpr uint32_t kCd32Kickstart = 0x200;
    static constexpr uint32_t kCd32Extended = 0x400;
    static constexpr uint32_t kCdtvExtended = 0x800;

    struct Entry {
        uint32_t crc;
        uint32_t size;
        const char* name;
        const char* model;
        int releaseMajor;
        int releaseMinor;
        int version;
        int revision;
        uint32_t kind;
    };

    static uint32_t Crc32(const uint8_t* data, size_t size);
    static const Entry* Find(uint32_t crc, size_t size);
    // Reads a ROM image of 256 KiB to 2 MiB; false with a sentence in error otherwise.
    static bool ReadImage(const std::string& path, std::vector<uint8_t>& out, std::string& error);
};

}  // namespace vsl::builtin
