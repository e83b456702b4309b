/*
 * Makes the files the ROM tests need and gives access to the real core that identifies them. One
 * CRC-32 routine, working on the raw register, both measures a byte vector and helps choose its
 * last four bytes so that it gets a wanted checksum. Disk and encrypted images are built in memory
 * first. The emulator is loaded on first use and kept for the process, and the identifier handed
 * to tests borrows it.
 */
#include "RomFiles.h"

#include "emulator/AmigaEmulator.h"
#include "emulator/KickstartRoms.h"

#include <array>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include <stdlib.h>

namespace vsl::test {
namespace fs = std::filesystem;

namespace {

// Takes and returns the raw CRC register, without start value or final inversion, so a second call
// can go on where the first stopped. Tail depends on that.
uint32_t Update(uint32_t state, const uint8_t* data, size_t size)
{
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    for (size_t i = 0; i < size; ++i) state = kTable[(state ^ data[i]) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t Tail(uint32_t state, uint32_t tail)
{
    const uint8_t bytes[4] = {uint8_t(tail), uint8_t(tail >> 8), uint8_t(tail >> 16), uint8_t(tail >> 24)};
    return Update(state, bytes, 4);
}

}  // namespace

uint32_t Crc32(const std::vector<uint8_t>& bytes)
{
    return ~Update(0xFFFFFFFFu, bytes.data(), bytes.size());
}

// The same arguments give the same bytes; another seed gives other bytes with the same CRC. size
// must be at least 4, as size - 4 is unsigned.
std::vector<uint8_t> MakeRomBytes(uint32_t crc, size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // The register after the last four bytes is affine in them: solve for the tail over GF(2).
    const uint32_t state = Update(0xFFFFFFFFu, bytes.data(), size - 4);
    const uint32_t base = Tail(state, 0);
    std::array<uint32_t, 32> columns{};
    // Flipping one tail bit changes the register by a fixed pattern, whatever the other bits are.
    // The XOR with base leaves just that pattern.
    for (int bit = 0; bit < 32; ++bit) columns[bit] = Tail(state, 1u << bit) ^ base;
    // Crc32 inverts the register at the end, so the register to reach is ~crc.
    uint32_t want = ~crc ^ base;
    // Gaussian elimination: rows are output bits, columns are tail bits.
    std::array<uint64_t, 32> rows{};  // low 32 bits: coefficients, bit 32: right-hand side
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) rows[r] |= uint64_t((columns[c] >> r) & 1) << c;
        rows[r] |= uint64_t((want >> r) & 1) << 32;
    }
    for (int c = 0, r0 = 0; c < 32; ++c) {
        int pivot = r0;
        while (pivot < 32 && !((rows[pivot] >> c) & 1)) ++pivot;
        if (pivot == 32) throw std::runtime_error("CRC tail is not solvable");
        std::swap(rows[pivot], rows[r0]);
        // Clears the column above the pivot as well as below, so row c ends up holding tail bit c
        // alone and no back substitution is needed.
        for (int r = 0; r < 32; ++r) {
            if (r != r0 && ((rows[r] >> c) & 1)) rows[r] ^= rows[r0];
        }
        ++r0;
    }
    uint32_t tail = 0;
    for (int c = 0; c < 32; ++c) tail |= uint32_t((rows[c] >> 32) & 1) << c;
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = uint8_t(tail >> (8 * i));
    if (Crc32(bytes) != crc) throw std::runtime_error("CRC tail was solved wrongly");
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The key starts at the first byte after the header, repeats, and must not be empty.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& key)
{
    std::vector<uint8_t> image(core::kEncryptedRomHeader, core::kEncryptedRomHeader + core::kEncryptedRomHeaderSize);
    for (size_t i = 0; i < plain.size(); ++i) image.push_back(plain[i] ^ key[i % key.size()]);
    return image;
}

// size must reach past the root block, which ends at byte 451072 (450560 + 512).
void WriteAdf(const fs::path& path, const std::string& volume, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    const size_t root = 880 * 512;
    bytes[root + 3] = 2;    // a header block
    bytes[root + 511] = 1;  // of the root type
    bytes[root + 432] = static_cast<uint8_t>(volume.size());
    std::copy(volume.begin(), volume.end(), bytes.begin() + root + 433);
    WriteBytes(path, bytes);
}

// A failed load is remembered as null too, so later calls do not try again.
const AmigaEmulator* CoreEmulator()
{
    static const std::shared_ptr<AmigaEmulator> emulator = [] {
        const fs::path corePath = (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal();
        std::shared_ptr<AmigaEmulator> loaded;
        if (!fs::exists(corePath)) return loaded;
        loaded = std::make_shared<AmigaEmulator>();
        if (!loaded->LoadCore(corePath.string()) || !KickstartRoms::Available(*loaded)) loaded.reset();
        return loaded;
    }();
    return emulator.get();
}

core::RomIdentifier CoreIdentifier()
{
    const AmigaEmulator* emulator = CoreEmulator();
    if (!emulator) return {};
    return [emulator](const fs::path& file, const fs::path& keyFolder) {
        return KickstartRoms::Identify(*emulator, file, keyFolder);
    };
}

RomTempFolder::RomTempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "vsl-roms-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

RomTempFolder::~RomTempFolder()
{
    std::error_code ec;
    // Without owner rights on the folder its entries could not be deleted. The error_code
    // overloads report failure without throwing, as a destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

}  // namespace vsl::test
