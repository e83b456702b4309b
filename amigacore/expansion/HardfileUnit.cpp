#include "amigacore/expansion/HardfileUnit.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vsl::builtin {

namespace {

using namespace device;

constexpr uint32_t kDosType = 0x444F5300;  // DOS\0

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The image's hash is the sum (modulo 2^64) of one 64-bit hash per 512-byte block, each over the
// block's number and bytes, so that a write changes it by the written blocks' old and new hashes
// alone. The last block of a file whose size is not a whole number of blocks counts its bytes only.
constexpr size_t kHashBlock = 512;

uint64_t Mix(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    value ^= value >> 33;
    return value;
}

uint64_t BlockHash(uint64_t block, const uint8_t* bytes, size_t length)
{
    uint64_t hash = Mix(block + 0x9E3779B97F4A7C15ull);
    for (size_t at = 0; at < length; at += 8) {
        uint64_t word = 0;
        for (size_t i = 0; i < 8 && at + i < length; ++i) word |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
        hash = Mix(hash ^ word) + at;
    }
    return Mix(hash ^ length);
}

int64_t Nanoseconds(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

uint64_t BlocksHash(uint64_t firstBlock, const uint8_t* bytes, size_t length)
{
    uint64_t sum = 0;
    for (size_t at = 0; at < length; at += kHashBlock)
        sum += BlockHash(firstBlock + at / kHashBlock, bytes + at, std::min(kHashBlock, length - at));
    return sum;
}

}  // namespace

HardfileUnit::~HardfileUnit()
{
    if (fd_ >= 0) ::close(fd_);
}

bool HardfileUnit::Open(const DriveSpec& drive, uint32_t unit, std::string& error)
{
    readOnly_ = drive.readOnly;
    unit_ = unit;
    fd_ = ::open(drive.path.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        error = drive.device + ": the hard-disk image " + drive.path + " cannot be opened" +
                (readOnly_ ? "." : " for writing.");
        return false;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 512 * 4) {
        error = drive.device + ": " + drive.path + " is not a hard-disk image (a regular file of at least 2 KiB).";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = static_cast<uint64_t>(status.st_size);
    uint8_t magic[2] = {};
    if (ReadAt(0, magic, 2) && magic[0] == 0x1F && magic[1] == 0x8B) {
        error = drive.device + ": " + drive.path +
                " is a compressed hard-disk image, which the built-in core does not read.";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    FindEntries(drive);
    if (entries_.empty()) {
        error = drive.device + ": " + drive.path + " holds no partition that can be mounted.";
        return false;
    }
    return true;
}

bool HardfileUnit::ReadStamp(FileStamp& stamp) const
{
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) return false;
    stamp.size = static_cast<uint64_t>(status.st_size);
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    stamp.modified = Nanoseconds(status.st_mtim);
    stamp.changed = Nanoseconds(status.st_ctim);
    return true;
}

bool HardfileUnit::Restamp() const
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    stampedAt_ = Nanoseconds(now);
    return ReadStamp(stamp_);
}

bool HardfileUnit::CurrentIdentity(Identity& identity, bool certain) const
{
    FileStamp now;
    if (!ReadStamp(now)) return false;
    // The coarsest file times in use (FAT's) count in two-second steps.
    constexpr int64_t kTimeStep = 2'000'000'000;
    const bool recent = std::max(stamp_.modified, stamp_.changed) > stampedAt_ - kTimeStep;
    if (!hashKnown_ || !(now == stamp_) || (certain && recent)) {
        hashKnown_ = false;
        constexpr size_t kChunk = 1 << 20;
        std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, now.size)));
        uint64_t sum = 0;
        for (uint64_t offset = 0; offset < now.size; offset += kChunk) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, now.size - offset));
            if (::pread(fd_, chunk.data(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
                return false;
            sum += BlocksHash(offset / kHashBlock, chunk.data(), length);
        }
        // A writer busy while the file was read leaves a hash of no one moment: it is made again next time.
        if (!Restamp() || !(stamp_ == now)) return false;
        hash_ = sum;
        hashKnown_ = true;
    }
    identity = {stamp_.size, hash_};
    return true;
}

void HardfileUnit::BeforeWrite(uint64_t offset, const uint8_t* data, uint32_t length)
{
    if (!hashKnown_) return;
    FileStamp now;
    oldBlocks_.resize(length);
    if (!ReadStamp(now) || !(now == stamp_) || !ReadAt(offset, oldBlocks_.data(), length)) {
        hashKnown_ = false;
        return;
    }
    hash_ += BlocksHash(offset / kHashBlock, data, length) - BlocksHash(offset / kHashBlock, oldBlocks_.data(), length);
}

void HardfileUnit::AfterWrite(bool written)
{
    if (!hashKnown_) return;
    hashKnown_ = written && Restamp();
}

bool HardfileUnit::ReadAt(uint64_t offset, void* out, size_t length) const
{
    if (offset + length > size_) return false;
    return ::pread(fd_, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

void HardfileUnit::FindEntries(const DriveSpec& drive)
{
    const bool wantsRdb = drive.sectors == 0;
    if (ReadPartitions(drive)) return;
    // A plain volume: the configured geometry, or the automatic one.
    unsigned sectors = drive.sectors, surfaces = drive.surfaces, reserved = drive.reserved;
    unsigned blockSize = drive.blockSize;
    if (wantsRdb) {
        sectors = 32;
        surfaces = size_ < (1ull << 30) ? 1 : 16;
        reserved = 2;
        blockSize = 512;
    }
    const uint64_t cylinderBytes = static_cast<uint64_t>(sectors) * surfaces * blockSize;
    const uint64_t cylinders = size_ / cylinderBytes;
    if (cylinders == 0) return;
    uint8_t first[4] = {};
    ReadAt(0, first, 4);
    uint32_t dosType = Be32(first);
    if ((dosType & 0xFFFFFF00) != kDosType) dosType = kDosType;
    MountEntry entry;
    entry.kind = MountEntry::kBlockDevice;
    entry.dosName = drive.device;
    entry.unit = unit_;
    entry.bootPriority = drive.bootPriority;
    entry.environment = {16,
                         blockSize / 4,
                         0,
                         surfaces,
                         1,
                         sectors,
                         reserved,
                         0,
                         0,
                         0,
                         static_cast<uint32_t>(std::min<uint64_t>(cylinders, 0xFFFFFFFFull) - 1),
                         30,
                         1,
                         0x00FFFE00,
                         0xFFFFFFFE,
                         static_cast<uint32_t>(drive.bootPriority),
                         dosType};
    entries_.push_back(entry);
}

bool HardfileUnit::ReadPartitions(const DriveSpec& drive)
{
    uint8_t block[512];
    uint32_t rdb = 16;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!ReadAt(static_cast<uint64_t>(i) * 512, block, sizeof block)) break;
        if (std::memcmp(block, "RDSK", 4) == 0) {
            rdb = i;
            break;
        }
    }
    if (rdb == 16) return false;
    uint32_t blockSize = Be32(block + 16);
    if (blockSize < 256 || blockSize > 32768 || (blockSize & (blockSize - 1)) != 0) blockSize = 512;
    uint32_t next = Be32(block + 28);
    std::vector<uint8_t> part(blockSize);
    // A partition list that loops is cut after as many blocks as the image could hold.
    for (int guard = 0; next != 0 && next != 0xFFFFFFFF && guard < 128; ++guard) {
        if (!ReadAt(static_cast<uint64_t>(next) * blockSize, part.data(), part.size())) break;
        if (std::memcmp(part.data(), "PART", 4) != 0) break;
        const uint32_t flags = Be32(&part[20]);
        const uint8_t nameLength = std::min<uint8_t>(part[36], 31);
        std::string name(reinterpret_cast<const char*>(&part[37]), nameLength);
        next = Be32(&part[16]);
        if (flags & 2) continue;  // no-mount
        bool safe = !name.empty();
        for (unsigned char c : name) safe = safe && c >= 0x20 && c != ':' && c != '/' && c != 0x7F;
        if (!safe) continue;
        MountEntry entry;
        entry.kind = MountEntry::kBlockDevice;
        entry.dosName = name;
        entry.unit = unit_;
        const uint32_t tableSize = std::min<uint32_t>(Be32(&part[128]), 16);
        for (uint32_t i = 0; i <= 16; ++i) entry.environment[i] = i <= tableSize ? Be32(&part[128 + 4 * i]) : 0;
        entry.environment[0] = 16;
        if (tableSize < 16) entry.environment[16] = kDosType;
        if (tableSize < 15) entry.environment[15] = 0;
        const int priority = static_cast<int32_t>(entry.environment[15]);
        // A partition boots when the drive is bootable and its own flags let it.
        entry.bootPriority = (flags & 1) && drive.bootPriority != -128 ? priority : -128;
        entry.environment[15] = static_cast<uint32_t>(entry.bootPriority);
        if (entry.environment[1] == 0 || entry.environment[3] == 0 || entry.environment[5] == 0) continue;
        entries_.push_back(entry);
    }
    return true;
}

HardfileUnit::Result HardfileUnit::Perform(uint16_t command, uint64_t offset, uint32_t length, uint32_t data,
                                           const GuestMemory& memory)
{
    Result result;
    switch (command) {
    case kCmdRead:
    case kTdRead64:
    case kNsdRead64:
    case kCmdWrite:
    case kTdFormat:
    case kTdWrite64:
    case kTdFormat64:
    case kNsdWrite64:
    case kNsdFormat64: {
        const bool write = command != kCmdRead && command != kTdRead64 && command != kNsdRead64;
        if (write && readOnly_) {
            result.error = kWriteProtected;
            return result;
        }
        if ((offset & 511) != 0 || (length & 511) != 0) {
            result.error = kBadLength;
            return result;
        }
        if (offset > size_ || length > size_ - offset) {
            result.error = kBadAddress;
            return result;
        }
        uint8_t* buffer = memory.Range(data, length);
        if (!buffer && length > 0) {
            result.error = kBadAddress;
            return result;
        }
        if (length == 0) return result;
        if (write) BeforeWrite(offset, buffer, length);
        const ssize_t done = write ? ::pwrite(fd_, buffer, length, static_cast<off_t>(offset))
                                   : ::pread(fd_, buffer, length, static_cast<off_t>(offset));
        if (write) AfterWrite(done == static_cast<ssize_t>(length));
        if (done != static_cast<ssize_t>(length)) {
            result.error = kNotSpecified;
            return result;
        }
        (write ? bytesWritten_ : bytesRead_) += length;
        result.actual = length;
        return result;
    }
    case kCmdUpdate:
    case kCmdClear:
    case kCmdStop:
    case kCmdStart:
    case kCmdFlush:
    case kTdMotor:
    case kTdSeek:
    case kTdSeek64:
    case kNsdSeek64:
    case kTdRemove:
    case kTdRemChangeInt:
    case kTdEject: return result;
    case kTdChangeNum: result.actual = 1; return result;
    case kTdChangeState:
        result.actual = 0;  // a disk is in
        return result;
    case kTdProtStatus: result.actual = readOnly_ ? 1 : 0; return result;
    case kTdGetDriveType: result.actual = 1; return result;
    case kTdGetNumTracks:
        result.actual = static_cast<uint32_t>(std::min<uint64_t>(size_ / (32 * 512), 0xFFFFFFFFull));
        return result;
    case kTdAddChangeInt:
        result.reply = false;  // kept until the file system removes it
        return result;
    case kTdGetGeometry: {
        if (!memory.Range(data, 32) || length < 32) {
            result.error = kBadLength;
            return result;
        }
        const uint32_t blocks = static_cast<uint32_t>(std::min<uint64_t>(size_ / 512, 0xFFFFFFFFull));
        const uint32_t values[6] = {512, blocks, blocks / 32, 32, 1, 32};
        for (int i = 0; i < 6; ++i) memory.SetLong(data + 4 * static_cast<uint32_t>(i), values[i]);
        memory.SetLong(data + 24, 1);  // buffers in any public memory
        memory.SetByte(data + 28, 0);  // direct access
        memory.SetByte(data + 29, 0);  // fixed medium
        memory.SetWord(data + 30, 0);
        result.actual = 32;
        return result;
    }
    default: result.error = kNoCommand; return result;
    }
}

}  // namespace vsl::builtin
