/*
 * Presents a block store as a floppy, a hard file or a partitioned hard disk and lists the volumes
 * on it. The constructor settles the class from the size and, for other sizes, from a search for
 * an RDSK block. Mount then builds the volume list: one span over the whole device, or one per
 * usable partition in the chain that starts at the RDSK block. Block access goes through the
 * caller's SectorIo functions, behind a range check in ReadBlock and WriteBlock.
 */
#include "core/disk/amigafs/Device.h"

#include "app/services/Logger.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/VisitedBlocks.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace vsl::core::amigafs {

namespace {

constexpr uint32_t kRdbBlockSizeOffset = 16;
constexpr uint32_t kRdbPartitionListOffset = 28;
constexpr uint32_t kRdbCylindersOffset = 64;
constexpr uint32_t kRdbSectorsOffset = 68;
constexpr uint32_t kRdbHeadsOffset = 72;

constexpr uint32_t kPartNextOffset = 16;
constexpr uint32_t kPartNameLenOffset = 36;
constexpr uint32_t kPartNameOffset = 37;
constexpr uint32_t kPartNameMax = 31;
constexpr uint32_t kPartSurfacesOffset = 140;
constexpr uint32_t kPartSectorsPerBlockOffset = 144;
constexpr uint32_t kPartBlocksPerTrackOffset = 148;
constexpr uint32_t kPartReservedOffset = 152;
constexpr uint32_t kPartLowCylOffset = 164;
constexpr uint32_t kPartHighCylOffset = 168;
constexpr uint32_t kPartDosTypeOffset = 192;

constexpr uint32_t kEndOfList = 0xFFFFFFFFu;

bool HasId(const uint8_t* data, const char* id)
{
    return std::memcmp(data, id, 4) == 0;
}

}  // namespace

Device::Device(std::string name, uint32_t sizeInBlocks, SectorIo io)
    : name_(std::move(name)), sizeInBlocks_(sizeInBlocks), io_(std::move(io))
{
    // The size alone decides, before any block is read, so a device of floppy size is not searched
    // for an RDSK block.
    if (IsFloppySize(sizeInBlocks_, &geometry_)) {
        class_ = DeviceClass::Floppy;
        return;
    }
    class_ = DeviceClass::HardFile;
    // With no known geometry, each block counts as a cylinder of one head and one sector; MountRdb
    // may replace this with the disk's own figures.
    geometry_ = {sizeInBlocks_, 1, 1};
    uint8_t block[kBlockSize];
    for (uint32_t b = 0; b < kRdbSearchBlocks && b < sizeInBlocks_; ++b) {
        if (ReadBlock(b, block) && HasId(block, "RDSK")) {
            class_ = DeviceClass::HardDisk;
            rdbBlock_ = b;
            break;
        }
    }
}

// Accepts 80 to 83 cylinders of two heads with 11 or 22 sectors: 80 * 2 * 11 = 1760 blocks is the
// smallest match, 83 * 2 * 22 = 3652 the largest. The geometry is written only on a match, and the
// pointer may be null.
bool Device::IsFloppySize(uint32_t sizeInBlocks, Geometry* geometry)
{
    for (uint32_t sectors : {11u, 22u}) {
        for (uint32_t cylinders = 80; cylinders <= 83; ++cylinders) {
            if (sizeInBlocks == cylinders * 2 * sectors) {
                if (geometry) *geometry = {cylinders, 2, sectors};
                return true;
            }
        }
    }
    return false;
}

bool Device::ReadBlock(uint32_t block, uint8_t* dst) const
{
    if (block >= sizeInBlocks_ || !io_.read) return false;
    return io_.read(block, 1, dst);
}

bool Device::WriteBlock(uint32_t block, const uint8_t* src)
{
    // A missing write function or the read-only flag refuses the write before anything reaches the
    // store.
    if (block >= sizeInBlocks_ || !io_.write || readOnly_) return false;
    return io_.write(block, 1, src);
}

bool Device::Mount()
{
    // Mounting again starts from an empty list, so volumes are not listed twice and a failed
    // attempt leaves none from before.
    volumes_.clear();
    mounted_ = false;
    if (sizeInBlocks_ < 2) {
        Logger::Log(LogLevel::Warning, "AmigaFS: device '{}' is too small to hold a volume", name_);
        return false;
    }

    uint8_t boot[kBlockSize];
    const bool bootRead = ReadBlock(0, boot);
    VolumeSpan whole;
    whole.firstBlock = 0;
    whole.lastBlock = sizeInBlocks_ - 1;
    if (bootRead) {
        // The first three bytes are the file system's letters and the fourth its flags; if block 0
        // cannot be read, the span keeps its defaults.
        std::memcpy(whole.fsId.data(), boot, 3);
        whole.dosType = boot[3];
    }

    switch (class_) {
    case DeviceClass::Floppy:
        // A floppy mounts whatever its boot block holds, even an unreadable one, while a hard file
        // must start with "DOS".
        volumes_.push_back(whole);
        mounted_ = true;
        return true;
    case DeviceClass::HardFile:
        if (!bootRead || std::memcmp(boot, "DOS", 3) != 0) return false;
        volumes_.push_back(whole);
        mounted_ = true;
        return true;
    case DeviceClass::HardDisk: return MountRdb(static_cast<uint32_t>(rdbBlock_));
    }
    return false;
}

bool Device::MountRdb(uint32_t rdbBlock)
{
    uint8_t rdb[kBlockSize];
    if (!ReadBlock(rdbBlock, rdb) || !HasId(rdb, "RDSK")) return false;
    const uint32_t blockSize = GetBE32(rdb + kRdbBlockSizeOffset);
    if (blockSize != kBlockSize) {
        Logger::Log(LogLevel::Error, "AmigaFS: RDB of '{}' uses {}-byte blocks; only 512 is supported", name_,
                    blockSize);
        return false;
    }
    const Geometry rdbGeometry{GetBE32(rdb + kRdbCylindersOffset), GetBE32(rdb + kRdbHeadsOffset),
                               GetBE32(rdb + kRdbSectorsOffset)};
    const uint64_t rdbBlocks = uint64_t{rdbGeometry.cylinders} * rdbGeometry.heads * rdbGeometry.sectors;
    // Figures that give no blocks, or more than the device has, are ignored and the constructor's
    // geometry stays.
    if (rdbBlocks != 0 && rdbBlocks <= sizeInBlocks_) geometry_ = rdbGeometry;

    // The partition chain: each PART block names the next. A chain that leaves the device, repeats a
    // block or runs into a block that is not a PART ends there.
    VisitedBlocks visited;
    uint32_t next = GetBE32(rdb + kRdbPartitionListOffset);
    uint8_t part[kBlockSize];
    // Both 0 and the end mark finish the list without a warning. The disk mounts even when no
    // partition was usable, so a mounted device may have no volumes.
    while (next != kEndOfList && next != 0) {
        if (next >= sizeInBlocks_ || !visited.Insert(next)) {
            Logger::Log(LogLevel::Warning, "AmigaFS: partition list of '{}' is broken at block {}", name_, next);
            break;
        }
        if (!ReadBlock(next, part) || !HasId(part, "PART")) {
            Logger::Log(LogLevel::Warning, "AmigaFS: block {} of '{}' is not a partition block", next, name_);
            break;
        }
        // The result is not needed: a rejected partition adds no volume, but its link is still
        // followed to the next one.
        ReadPartition(next, part);
        next = GetBE32(part + kPartNextOffset);
    }
    mounted_ = true;
    return true;
}

// Turns a partition's cylinder range into a block range and adds it to the volumes, or returns
// false and adds nothing. With 1 surface, 32 blocks per track and cylinders 2 to 99, first is 64,
// end is 3200 and the last block is 3199.
bool Device::ReadPartition(uint32_t block, const uint8_t* data)
{
    const uint32_t surfaces = GetBE32(data + kPartSurfacesOffset);
    const uint32_t sectorsPerBlock = GetBE32(data + kPartSectorsPerBlockOffset);
    const uint32_t blocksPerTrack = GetBE32(data + kPartBlocksPerTrackOffset);
    const uint32_t lowCyl = GetBE32(data + kPartLowCylOffset);
    const uint32_t highCyl = GetBE32(data + kPartHighCylOffset);
    const uint64_t perCylinder = uint64_t{surfaces} * blocksPerTrack;
    const uint64_t first = uint64_t{lowCyl} * perCylinder;
    const uint64_t end = (uint64_t{highCyl} + 1) * perCylinder;
    // As end is one past the last block, a partition may finish exactly at the device's end. A
    // sectors-per-block value of 0 is accepted like 1.
    if (perCylinder == 0 || highCyl < lowCyl || end > sizeInBlocks_ || (sectorsPerBlock != 1 && sectorsPerBlock != 0)) {
        Logger::Log(LogLevel::Warning, "AmigaFS: partition at block {} of '{}' lies outside the disk; skipped", block,
                    name_);
        return false;
    }
    VolumeSpan span;
    span.firstBlock = static_cast<uint32_t>(first);
    span.lastBlock = static_cast<uint32_t>(end - 1);
    // The length byte comes from the disk, so it is capped at 31 to keep the name inside its
    // field.
    const uint32_t nameLen = std::min<uint32_t>(data[kPartNameLenOffset], kPartNameMax);
    span.name.assign(reinterpret_cast<const char*>(data + kPartNameOffset), nameLen);
    std::memcpy(span.fsId.data(), data + kPartDosTypeOffset, 3);
    span.dosType = data[kPartDosTypeOffset + 3];
    const uint32_t reserved = GetBE32(data + kPartReservedOffset);
    const uint64_t blocks = end - first;
    // Keeps the reserved count between 1 and the smaller of 1024 and the partition's size: 0
    // becomes 1, and 5000 in a partition of 3136 blocks becomes 1024.
    span.reservedBlocks = std::clamp<uint32_t>(reserved, 1, static_cast<uint32_t>(std::min<uint64_t>(blocks, 1024)));
    volumes_.push_back(span);
    return true;
}

}  // namespace vsl::core::amigafs
