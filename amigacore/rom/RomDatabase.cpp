/*
 * Identifies a ROM image by its contents and loads one from disk. `ReadImage` supplies the bytes,
 * up to a size limit, `Crc32` reduces them to a checksum, and `Find` looks that up together with
 * the size in a constant table. The three do not call one another, so the caller chains them. The
 * entries are static, so a pointer from `Find` stays valid while the program runs.
 */
#include "amigacore/rom/RomDatabase.h"

#include <array>
#include <cstdio>

namespace vsl::builtin {

namespace {

// Name and version do not identify a row: 39.106 and 40.68 each stand for both an A1200 and an
// A4000 image, and the checksum tells them apart.
constexpr RomDatabase::Entry kEntries[] = {
    {0x3AD2601F, 0x80000, "AROS Kickstart ROM (m68k)", "A500-A600-A1200-A2000-A3000-A4000", 0, 0, 0, 0,
     RomDatabase::kKickstart},
    {0xA63586E4, 0x80000, "AROS extension ROM (m68k)", "A500-A600-A1200-A2000-A3000-A4000", 0, 0, 0, 0, 0},
    {0xA6CE1636, 0x40000, "Kickstart v1.2 rev 33.180", "A500-A1000-A2000", 1, 2, 33, 180, RomDatabase::kKickstart},
    {0xC4F0F55F, 0x40000, "Kickstart v1.3 rev 34.5", "A500-A1000-A2000-CDTV", 1, 3, 34, 5, RomDatabase::kKickstart},
    {0xC3BDB240, 0x80000, "Kickstart v2.04 rev 37.175", "A500+", 2, 4, 37, 175, RomDatabase::kKickstart},
    {0x43B0DF7B, 0x80000, "Kickstart v2.05 rev 37.350", "A600HD", 2, 5, 37, 350, RomDatabase::kKickstart},
    {0x6C9B07D2, 0x80000, "Kickstart v3.0 rev 39.106", "A1200", 3, 0, 39, 106, RomDatabase::kKickstart},
    {0x9E6AC152, 0x80000, "Kickstart v3.0 rev 39.106", "A4000", 3, 0, 39, 106, RomDatabase::kKickstart},
    {0xFC24AE0D, 0x80000, "Kickstart v3.1 rev 40.63", "A500-A600-A2000", 3, 1, 40, 63, RomDatabase::kKickstart},
    {0x1483A091, 0x80000, "Kickstart v3.1 rev 40.68", "A1200", 3, 1, 40, 68, RomDatabase::kKickstart},
    {0xD6BAE334, 0x80000, "Kickstart v3.1 rev 40.68", "A4000", 3, 1, 40, 68, RomDatabase::kKickstart},
    {0x1E62D4A5, 0x80000, "Kickstart v3.1 rev 40.60", "CD32", 3, 1, 40, 60,
     RomDatabase::kKickstart | RomDatabase::kCd32Kickstart},
    {0x87746BE2, 0x80000, "CD32 Extended-ROM rev 40.60", "CD32", 3, 1, 40, 60, RomDatabase::kCd32Extended},
    {0x42BAA124, 0x40000, "CDTV Extended-ROM v1.0", "CDTV", 1, 0, 1, 0, RomDatabase::kCdtvExtended},
};

}  // namespace

uint32_t RomDatabase::Crc32(const uint8_t* data, size_t size)
{
    // Built on the first call only; other threads arriving meanwhile wait for it. Entry i is what
    // eight single-bit steps make of the byte i, so the loop below takes a whole byte per step.
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    // Starting from all ones makes leading zero bytes count. With the final inversion, empty input
    // gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

const RomDatabase::Entry* RomDatabase::Find(uint32_t crc, size_t size)
{
    for (const Entry& entry : kEntries) {
        if (entry.crc == crc && entry.size == size) return &entry;
    }
    return nullptr;
}

bool RomDatabase::ReadImage(const std::string& path, std::vector<uint8_t>& out, std::string& error)
{
    constexpr long kLargest = 2 * 1024 * 1024 + 11;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "The ROM file " + path + " cannot be opened.";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the append, so `bytes` never holds more than `kLargest`, 2097163 bytes,
        // however long the file is.
        if (bytes.size() + got > static_cast<size_t>(kLargest)) {
            std::fclose(file);
            error = "The ROM file " + path + " is larger than any ROM image.";
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // `fread` returns 0 at the end of the file and on an error alike; the stream has to be asked
    // which before it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "The ROM file " + path + " could not be read.";
        return false;
    }
    // `out` is replaced only on success; a failed call leaves the caller's bytes as they were.
    out = std::move(bytes);
    return true;
}

}  // namespace vsl::builtin
