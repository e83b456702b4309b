#pragma once
// What an Amiga hard-disk image on the host (".hdf", or a gzip-compressed ".hdz") holds before it is
// mounted: its Rigid Disk Block with the geometry, partitions and file-system headers it declares,
// or, without one, the DOS type of its first block and the automatic geometry it is mounted with.
//
// Reads, never writes, and is lenient: an odd or damaged image still gives a result with notes on
// what looked wrong; only a file that cannot be read or is shorter than one block gives none. Only
// the first 512 KiB are examined; the size of a compressed image is found by inflating all of it
// (in pieces, never held whole), since the gzip trailer keeps the size only modulo 4 GiB.
//
// Stateless; any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

struct HardfilePartition {
    uint32_t block = 0;
    bool checksumOk = false;
    std::string name;
    bool bootable = false;
    bool noMount = false;
    uint32_t sizeBlock = 0;  // in longs, as stored
    uint32_t surfaces = 0;
    uint32_t blocksPerTrack = 0;
    uint32_t reserved = 0;
    uint32_t lowCylinder = 0;
    uint32_t highCylinder = 0;
    int32_t bootPriority = 0;
    uint32_t dosType = 0;
    uint64_t firstBlock = 0;  // 512-byte blocks
    uint64_t blockCount = 0;  // 512-byte blocks
};

struct HardfileFileSystem {
    uint32_t block = 0;
    uint32_t dosType = 0;
    uint32_t version = 0;  // major in the high 16 bits
};

struct HardfileInfo {
    uint64_t size = 0;  // of the whole (inflated) image
    bool compressed = false;
    bool hasRdb = false;
    uint32_t rdbBlock = 0;
    bool rdbChecksumOk = false;
    uint32_t blockSize = 512;
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectors = 0;
    std::string diskVendor;
    std::string diskProduct;
    std::vector<HardfilePartition> partitions;
    std::vector<HardfileFileSystem> fileSystems;
    uint32_t dosType = 0;  // without RDB: the first long of the image
    uint32_t autoSectors = 32;
    uint32_t autoSurfaces = 1;
    uint32_t autoReserved = 2;
    uint32_t autoBlockSize = 512;
    std::vector<std::string> notes;
};

class HardfileInspector {
public:
    enum GunzipResult : int {
        kGunzipOk = 0,
        kGunzipCannotOpen = 1,
        kGunzipTooLarge = 2,
        kGunzipDamaged = 3,
        kGunzipStopped = 4,
    };

    HardfileInspector() = delete;

    static constexpr size_t kInspectedBytes = 524288;

    // Told the inflated bytes so far while a compressed image is read through; false stops the read.
    using Progress = std::function<bool(uint64_t inflatedBytes)>;

    // No value with a sentence fragment in `error` when the file cannot be read, is under a block,
    // or the progress call stopped the read.
    static std::optional<HardfileInfo> Inspect(const std::filesystem::path& path, std::string& error,
                                               const Progress& progress = {});
    // The first bytes of an image whose whole (inflated) size is `totalBytes`.
    static HardfileInfo InspectBytes(std::span<const uint8_t> bytes, uint64_t totalBytes);
    // "DOS1", "PFS3", or "0x0000ABCD".
    static std::string DosTypeText(uint32_t dosType);
    // "FFS", "Professional File System", ...; empty for an unknown type.
    static std::string DosTypeDescription(uint32_t dosType);
    static bool ChecksumValid(std::span<const uint8_t> bytes);

    // Decompresses a whole gzip file. Output above `limit` bytes stops the read (kGunzipTooLarge,
    // bytes emptied); a broken stream gives kGunzipDamaged with zlib's reason in `error`, and so
    // does one that runs past the size its trailer states (stopped there, never unpacked further). With
    // openedFd (a file opened and checked already) the stream is read from its start through that
    // descriptor, which stays open, and path is not opened.
    static int Gunzip(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error,
                      int openedFd = -1);
    // The unpacked size a gzip file's last four bytes state (modulo 4 GiB); none when it is no regular
    // file long enough to hold a member.
    static std::optional<uint64_t> StatedGzipSize(const std::filesystem::path& path);
    // Handed each piece of an unpacked stream in order.
    using Take = std::function<void(const uint8_t* piece, size_t length)>;
    // The same without holding the image: its pieces go to take as they are unpacked (so a caller
    // that only hashes it needs a mebibyte, whatever its size). The results are those above, the
    // trailer's bound included; after a failure take may have seen the pieces before it. With `stop`,
    // its turning true ends the read between two pieces (kGunzipStopped).
    static int Gunzip(const std::string& path, uint64_t limit, const Take& take, std::string& error,
                      const std::atomic<bool>* stop = nullptr);
};

}  // namespace vsl::core
