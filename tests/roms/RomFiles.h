#pragma once
// Made-up ROM files for tests: random bytes of a chosen size whose CRC-32 is chosen too, so the
// emulator core's ROM database takes them for the Kickstart of that checksum; and identification
// through the real built-in core.

#include "core/launch/MachineRoms.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::test {

// Known images of the core's database.
inline constexpr uint32_t kKick13Crc = 0xC4F0F55F;       // Kickstart 1.3 34.5, 256 KiB, A500
inline constexpr uint32_t kKick31A1200Crc = 0x1483A091;  // Kickstart 3.1 40.68, 512 KiB, A1200
inline constexpr uint32_t kKick31A4000Crc = 0xD6BAE334;  // Kickstart 3.1 40.68, 512 KiB, A4000
inline constexpr uint32_t kKick204Crc = 0xC3BDB240;      // Kickstart 2.04 37.175, 512 KiB, A500+

uint32_t Crc32(const std::vector<uint8_t>& bytes);
// size random bytes (from seed) whose CRC-32 is crc.
std::vector<uint8_t> MakeRomBytes(uint32_t crc, size_t size, uint32_t seed);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// The encrypted form of an image: the header, then the image with the key laid over it.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& key);
// A floppy image whose root block names the volume.
void WriteAdf(const std::filesystem::path& path, const std::string& volume, size_t size = 901120);

// The emulator with the built-in core loaded (one per process), or null when the core is not built.
const AmigaEmulator* CoreEmulator();
// The built-in core's identification, or an empty identifier when the core is not built.
core::RomIdentifier CoreIdentifier();

// A fresh private folder, removed with the object.
class RomTempFolder {
public:
    RomTempFolder();
    ~RomTempFolder();
    RomTempFolder(const RomTempFolder&) = delete;
    RomTempFolder& operator=(const RomTempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace vsl::test
