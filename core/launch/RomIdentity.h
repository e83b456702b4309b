#pragma once
// What the core's ROM database says about one Kickstart or extension ROM file, and the texts the
// interface shows for it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vsl::core {

struct RomIdentity {
    std::filesystem::path path;
    bool identified = false;  // the core's database knows the image
    std::string name;         // the ROM's name in the database
    std::string model;        // the machine models the ROM belongs to
    int32_t releaseMajor = 0;
    int32_t releaseMinor = 0;
    int32_t version = 0;
    int32_t revision = 0;
    uint32_t crc32 = 0;
    uint32_t size = 0;
    int32_t kind = 0;  // the core's kind flags
    bool encrypted = false;

    // The database name, or the file's name when there is none.
    std::string DisplayName() const;
    // "Kickstart 3.1 (rev 40.68)"; empty for a ROM the database does not know.
    std::string VersionLabel() const;
    // Size, CRC, models and encryption in one line.
    std::string DetailLine() const;
};

// The strict ordering that puts the older ROM first.
bool OlderRom(const RomIdentity& a, const RomIdentity& b);

}  // namespace vsl::core
