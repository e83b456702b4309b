#pragma once
// A block device holding Amiga volumes: a floppy, a hard disk with a Rigid Disk Block, or a hardfile
// (one volume over the whole device, no RDB).
//
// The device does not hold the bytes itself: it reads and writes 512-byte sectors through the
// SectorIo it is given, so the caller decides where the image lives (and records what was written).
// Every block number, pointer and length read from the disk is checked against the device size
// before use, and the RDB partition chain is bounded and loop-checked.
//
// Threading: one thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core::amigafs {

struct SectorIo {
    // Reads or writes count sectors from sector first; false on failure.
    std::function<bool(uint32_t first, uint32_t count, uint8_t* dst)> read;
    std::function<bool(uint32_t first, uint32_t count, const uint8_t* src)> write;
    // Optional: the 512 bytes of each of count sectors from first, one after the other where they
    // already lie in memory, or null when they must be read. The pointer is good until the next call
    // that reads or writes the device.
    std::function<const uint8_t*(uint32_t first, uint32_t count)> view;
};

enum class DeviceClass { Floppy = 1, HardDisk = 2, HardFile = 3 };

struct Geometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectors = 0;  // per track
};

// Where a volume lies on the device and what its partition table (or boot block) says of it.
struct VolumeSpan {
    uint32_t firstBlock = 0;
    uint32_t lastBlock = 0;
    std::string name;                   // partition name; empty for floppies and hardfiles
    std::array<char, 3> fsId{0, 0, 0};  // "DOS" for AmigaDOS
    uint8_t dosType = 0;                // the flag byte after the id
    uint32_t reservedBlocks = 2;        // boot blocks at the volume start
};

class Device {
public:
    Device(std::string name, uint32_t sizeInBlocks, SectorIo io);

    const std::string& Name() const { return name_; }
    DeviceClass Class() const { return class_; }
    bool IsPartitioned() const { return class_ != DeviceClass::Floppy; }
    const Geometry& GetGeometry() const { return geometry_; }
    uint32_t SizeInBlocks() const { return sizeInBlocks_; }
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Finds the volumes. False when the device holds no AmigaDOS layout at all (a hardfile without a
    // DOS boot block, an RDB whose partition list cannot be read); the device stays usable raw.
    // A floppy always mounts with one volume, whatever its boot block holds.
    bool Mount();
    bool IsMounted() const { return mounted_; }
    const std::vector<VolumeSpan>& Volumes() const { return volumes_; }

    bool ReadBlock(uint32_t block, uint8_t* dst) const;
    bool WriteBlock(uint32_t block, const uint8_t* src);
    // The block's bytes without a copy where the device holds them in memory, else read into scratch
    // (512 bytes); null when the block cannot be read. Good until the next call that reads or writes
    // (the in-memory device's bytes in place stay good across reads, until the next write).
    // Inline: walks and reads take every data block through it.
    const uint8_t* BlockBytes(uint32_t block, uint8_t* scratch) const
    {
        if (block >= sizeInBlocks_) return nullptr;
        if (io_.view) {
            if (const uint8_t* bytes = io_.view(block, 1)) return bytes;
        }
        return ReadBlock(block, scratch) ? scratch : nullptr;
    }
    // The bytes of count blocks from first, one after the other where the device holds them in memory;
    // null when it does not (each block is then taken through BlockBytes). Good until the next call
    // that reads or writes.
    const uint8_t* RunBytes(uint32_t first, uint32_t count) const
    {
        if (count == 0 || first >= sizeInBlocks_ || count > sizeInBlocks_ - first || !io_.view) return nullptr;
        return io_.view(first, count);
    }

    // The class a device of this many blocks gets before its contents are read: a floppy when the size
    // matches a DD or HD floppy of 80 to 83 cylinders, else a hard disk or hardfile.
    static bool IsFloppySize(uint32_t sizeInBlocks, Geometry* geometry = nullptr);

    // Where the RDB sits, if any (it must lie in the first 16 blocks).
    static constexpr uint32_t kRdbSearchBlocks = 16;

private:
    bool MountRdb(uint32_t rdbBlock);
    bool ReadPartition(uint32_t block, const uint8_t* data);

    std::string name_;
    uint32_t sizeInBlocks_ = 0;
    SectorIo io_;
    DeviceClass class_ = DeviceClass::HardFile;
    Geometry geometry_;
    bool readOnly_ = false;
    bool mounted_ = false;
    int64_t rdbBlock_ = -1;
    std::vector<VolumeSpan> volumes_;
};

}  // namespace vsl::core::amigafs
