/*
 * Presents an Amiga disk image, held by a MemoryDevice, as blocks, files and folders, with at most
 * one volume mounted at a time. With a volume, block numbers count from its first block and are
 * shifted before they reach the memory device; without one they count from the start of the image.
 * A change checks write protection first, mostly works through a VolumeEditor or a direct block
 * write, and then drops the caches derived from the content. Changes stay in the memory device
 * until one of the save methods writes them out. The volume refers to the device, and the device
 * belongs to the memory device, so they are released in that order.
 */
#include "core/disk/AdfHandler.h"

#include "app/services/Logger.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/BlockReader.h"
#include "core/disk/FileOperations.h"
#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/disk/amigafs/NameHash.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "core/disk/content/AmigaTextCodec.h"
#include "core/settings/AtomicFile.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vsl::core {

using namespace amigafs;

namespace {

// The getters return references, so the empty results they fall back on need static lifetime.
const std::vector<uint8_t> kEmptyBytes;

// Gives the caller of a refused change the sentence it shows; always false.
bool RefuseChange(std::string* reason, std::string sentence)
{
    if (reason != nullptr) *reason = std::move(sentence);
    return false;
}
const std::string kEmptyString;
const std::set<uint32_t> kEmptySet;

// The identifier ends at its first zero byte, and unprintable characters show as "?". A flag up to
// 9 is written in decimal and a higher one in hex: "DOS" with 1 gives "DOS1", with 0x1F "DOS$1F".
std::string DosTypeText(const std::array<char, 3>& id, uint8_t flag)
{
    std::string text;
    for (char c : id) {
        if (c == 0) break;
        text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return flag <= 9 ? fmt::format("{}{}", text, flag) : fmt::format("{}${:02X}", text, flag);
}

// An Amiga date is three big-endian longs: days, minutes since midnight and ticks of 1/50 second
// within the minute. Minutes 125 and ticks 1500 give 02:05:30.
RootBlockInfo::DateTime StampToDateTime(const uint8_t* p)
{
    const uint32_t days = GetBE32(p);
    const uint32_t minutes = GetBE32(p + 4);
    const uint32_t ticks = GetBE32(p + 8);
    const CalendarDate date = DaysToDate(days);
    return {date.year,
            date.month,
            date.day,
            static_cast<int32_t>(minutes / 60),
            static_cast<int32_t>(minutes % 60),
            static_cast<int32_t>(ticks / 50)};
}

}  // namespace

// The memory device exists from the start, but a moved-from handler has none. That is why the
// methods below test the pointer and the mount functions create it again.
AdfHandler::AdfHandler() : memoryDevice(std::make_unique<MemoryDevice>())
{}

AdfHandler::~AdfHandler()
{
    Unmount();
}

AdfHandler::AdfHandler(AdfHandler&& other) noexcept
    : writeProtected(other.writeProtected), memoryDevice(std::move(other.memoryDevice)), device(other.device),
      volume(std::move(other.volume))
{
    // device is a plain pointer into what memoryDevice owns. It stays valid here because the move
    // hands over the owner and not the object, and the source must forget it so that it cannot
    // reach a device it no longer owns.
    other.device = nullptr;
}

AdfHandler& AdfHandler::operator=(AdfHandler&& other) noexcept
{
    // Without this test a self-assignment would close the very image it is meant to keep.
    if (this == &other) return *this;
    // The old volume and device are let go before their owner is replaced; afterwards the old
    // volume would refer to a destroyed device.
    Unmount();
    writeProtected = other.writeProtected;
    memoryDevice = std::move(other.memoryDevice);
    device = other.device;
    volume = std::move(other.volume);
    other.device = nullptr;
    // The owner map and the block view describe the previous image and would give wrong answers
    // for the new one.
    blockOwners.clear();
    modifiedBlocksView.clear();
    selectedPartition = 0;
    ClearBlockTypeCache();
    InvalidateCaches();
    return *this;
}

// Empties the lists as well as marking them stale, for when another image or partition takes over.
// The free-block count is not touched here.
void AdfHandler::ClearBlockTypeCache()
{
    blockKindsValid = false;
    blockTypesValid = false;
    blockKindsCache.clear();
    blockTypesCache.clear();
}

// Run after a change to the content. The lists keep their storage and are only marked stale, and
// the raised contentGeneration shows that something changed. A free count of -1 means unknown, and
// GetFreeBlocks counts again when next asked.
void AdfHandler::InvalidateCaches()
{
    ++contentGeneration;
    blockKindsValid = false;
    blockTypesValid = false;
    freeBlocksCache = -1;
}

void AdfHandler::InvalidateBlockTypesCache()
{
    InvalidateCaches();
}

// Drops the volume before closing the device it reads from. Nothing is saved here, so a caller who
// wants to keep changes has to save first. Calling it with nothing mounted does no harm, and the
// mount functions begin with it.
void AdfHandler::Unmount()
{
    ClearBlockTypeCache();
    volume.reset();
    device = nullptr;
    if (memoryDevice) memoryDevice->Close();
}

// The callback decides how the memory device takes the bytes, so the owned and the borrowed mount
// share the rest. A null result leaves the handler unmounted, because the previous image was
// already closed.
bool AdfHandler::MountFromMemory(const std::function<Device*(MemoryDevice&)>& open)
{
    Unmount();
    if (!memoryDevice) memoryDevice = std::make_unique<MemoryDevice>();
    Device* opened = open(*memoryDevice);
    if (!opened) {
        Logger::Log(LogLevel::Error, "Failed to open device from memory buffer");
        return false;
    }
    // The empty path selects the log sentence that names no file.
    return MountOpened(opened, {});
}

bool AdfHandler::Mount(std::vector<uint8_t> bytes)
{
    return MountFromMemory([&](MemoryDevice& memory) { return memory.Open(std::move(bytes)); });
}

bool AdfHandler::MountBorrowed(std::span<const uint8_t> bytes)
{
    return MountFromMemory([&](MemoryDevice& memory) { return memory.OpenBorrowed(bytes); });
}

bool AdfHandler::Mount(const std::string& path)
{
    Unmount();
    if (!memoryDevice) memoryDevice = std::make_unique<MemoryDevice>();
    Device* opened = memoryDevice->Open(path);
    if (!opened) {
        Logger::Log(LogLevel::Error, "Failed to open device into memory: {}", path);
        return false;
    }
    return MountOpened(opened, path);
}

// Follows the same steps as MountOpened, but the device is opened over a floppy reader, so blocks
// may not have arrived yet; IsBlockCached tells which are there.
bool AdfHandler::MountLazy(GreaseweazelReader* reader)
{
    Unmount();
    if (!memoryDevice) memoryDevice = std::make_unique<MemoryDevice>();
    Device* opened = memoryDevice->OpenLazy(reader);
    if (!opened) {
        Logger::Log(LogLevel::Error, "Failed to open lazy device for floppy reader");
        return false;
    }
    device = opened;
    selectedPartition = 0;
    if (!device->Mount()) {
        Logger::Log(LogLevel::Info, "AdfWrapper: NDOS disk (lazy) — no AmigaDOS filesystem, opening in raw block mode");
        return true;
    }
    if (!device->Volumes().empty()) MountVolume(0);
    return true;
}

// Succeeds as soon as the device is open, even without a file system or when the first volume does
// not mount. The handler is then in raw block mode with volume null, so a true result does not
// promise that files can be listed.
bool AdfHandler::MountOpened(Device* opened, const std::string& path)
{
    device = opened;
    selectedPartition = 0;
    if (!device->Mount()) {
        if (path.empty())
            Logger::Log(LogLevel::Info, "AdfWrapper: NDOS disk — no AmigaDOS filesystem, opening in raw block mode");
        else
            Logger::Log(LogLevel::Info,
                        "AdfWrapper: NDOS disk '{}' — no AmigaDOS filesystem, opening in raw block mode", path);
        return true;
    }
    if (!device->Volumes().empty()) MountVolume(0);
    return true;
}

// Only the volume changes here; selectedPartition is the caller's to keep in step. On failure
// volume is null, which puts the handler in raw mode.
bool AdfHandler::MountVolume(size_t index)
{
    volume = Volume::Mount(*device, index, false);
    return volume != nullptr;
}

// A double-sided floppy has 80 * 2 * 11 = 1760 blocks, or 901,120 bytes. An image of 450,560 bytes
// holds blocks 0-879, so 880 to 1759 are reported missing, the root block 880 among them. A
// full-size image, or a device of another class, gives an empty text.
std::string AdfHandler::ShortImageNotice() const
{
    constexpr uint64_t kFloppyBlocks = 80 * 2 * 11;
    constexpr uint64_t kFloppyBytes = kFloppyBlocks * 512;
    if (!device || device->Class() != amigafs::DeviceClass::HardFile) return {};
    const uint64_t bytes = GetImageContent().size();
    if (bytes >= kFloppyBytes) return {};
    // Integer division drops a partial last block, which therefore counts as missing.
    const uint64_t blocks = bytes / 512;
    const std::string held =
        blocks == 0 ? std::string("no whole block") : fmt::format("{} blocks, 0-{}", blocks, blocks - 1);
    return fmt::format("This floppy image is cut short: it holds {} bytes ({}) of the {} bytes ({} blocks) a floppy "
                       "has; blocks {} to {} are missing{}.",
                       bytes, held, kFloppyBytes, kFloppyBlocks, blocks, kFloppyBlocks - 1,
                       blocks <= kFloppyBlocks / 2 ? fmt::format(", the root block {} among them", kFloppyBlocks / 2)
                                                   : std::string());
}

bool AdfHandler::IsPartitionedDevice() const
{
    return device && device->IsPartitioned();
}

// Empty unless the device is partitioned and mounted. The index of an item is its place in the
// device's volume list, the same number SelectPartition takes.
std::vector<AdfHandler::PartitionInfo> AdfHandler::GetPartitions() const
{
    std::vector<PartitionInfo> list;
    if (!IsPartitionedDevice() || !device->IsMounted()) return list;
    const auto& spans = device->Volumes();
    for (size_t i = 0; i < spans.size(); ++i) {
        PartitionInfo info;
        info.index = static_cast<int32_t>(i);
        info.name = spans[i].name.empty() ? fmt::format("Partition {}", i) : spans[i].name;
        info.firstBlock = spans[i].firstBlock;
        info.lastBlock = spans[i].lastBlock;
        std::array<char, 3> id = spans[i].fsId;
        uint8_t flag = spans[i].dosType;
        // For the partition being browsed the mounted volume's own identifier and flag replace
        // those of the partition list; the others are not mounted, so the list is all there is for
        // them.
        if (volume && static_cast<int32_t>(i) == selectedPartition) {
            id = volume->FsId();
            flag = volume->DosType();
        }
        info.dosType = DosTypeText(id, flag);
        info.isDos = id[0] == 'D' && id[1] == 'O' && id[2] == 'S';
        list.push_back(std::move(info));
    }
    return list;
}

// Index -1 shows the whole image as raw blocks, and 0 and up choose a partition. On a device
// without partitions only 0 is accepted, and only while a volume is mounted. An index out of range
// leaves the present selection as it is.
bool AdfHandler::SelectPartition(int index)
{
    if (!IsPartitionedDevice()) return device != nullptr && index == 0 && volume != nullptr;
    const auto count = static_cast<int64_t>(device->Volumes().size());
    if (index >= count || index < -1) return false;
    ClearBlockTypeCache();
    blockOwners.clear();
    // ClearBlockTypeCache leaves this count alone, and the old partition's count would be wrong
    // for the next one.
    freeBlocksCache = -1;
    volume.reset();
    selectedPartition = index;
    if (index == -1) return true;
    if (MountVolume(static_cast<size_t>(index))) {
        Logger::Log(LogLevel::Info, "AdfWrapper: browsing partition {} ('{}')", index, volume->Name());
        return true;
    }
    Logger::Log(LogLevel::Warning,
                "AdfWrapper: partition {} has no filesystem adflib can mount; showing the whole image raw", index);
    // The earlier partition is not brought back. The view falls to the raw image, as if -1 had
    // been chosen, yet the result is false so the caller learns that the partition did not mount.
    selectedPartition = -1;
    return false;
}

// The distance between the block numbers of the view and those of the device: a volume starting at
// device block 100 has its block 5 at device block 105. Raw views count from the device's start,
// hence 0.
uint32_t AdfHandler::GetPartitionOffset() const
{
    return volume ? volume->FirstBlock() : 0;
}

// Three cases: a mounted partition counts its own blocks (100 to 299 gives 200), a partitioned
// device viewed raw gives its full size, and an unpartitioned one gives the product of its
// geometry, 80 * 2 * 11 = 1760 for a floppy.
uint32_t AdfHandler::GetTotalBlocks() const
{
    if (!device) return 0;
    if (volume && device->IsPartitioned()) return volume->LastBlock() - volume->FirstBlock() + 1;
    if (!volume && device->IsPartitioned()) return device->SizeInBlocks();
    const Geometry& g = device->GetGeometry();
    return g.cylinders * g.heads * g.sectors;
}

uint32_t AdfHandler::BlocksInView() const
{
    return GetTotalBlocks();
}

// Logs the blocked operation itself, so callers need only return.
bool AdfHandler::RequireWritable(const char* operation) const
{
    if (!writeProtected) return true;
    Logger::Log(LogLevel::Warning, "Blocked {} on write-protected image '{}'", operation, GetFilePath());
    return false;
}

// True also promises that volume is not null; the callers dereference it without a further test.
// Write protection is checked first, so a protected raw disk is reported as protected.
bool AdfHandler::RequireChangeable(const char* operation, std::string* reason) const
{
    if (!RequireWritable(operation)) return RefuseChange(reason, "The disk is write-protected.");
    if (!volume) return RefuseChange(reason, "The disk holds no file system this program can change.");
    return true;
}

bool AdfHandler::Format(const std::string& volumeName, bool ofs)
{
    if (!RequireWritable("format")) return false;
    if (!device) return false;
    std::string error;
    // The file system type is 0 for OFS and 1 for FFS. Protection and an open device are needed
    // beforehand, but no volume is, so a raw disk can be formatted.
    if (!Formatter::FormatFloppy(*device, volumeName, ofs ? 0 : 1, std::time(nullptr), error)) {
        Logger::Log(LogLevel::Error, "AdfWrapper: format failed: {}", error);
        return false;
    }
    // The mounted volume was read from the disk as it was before, so it is dropped and mounted
    // anew from the fresh structures.
    volume.reset();
    selectedPartition = 0;
    MountVolume(0);
    InvalidateCaches();
    return true;
}

// Formats a zero-filled image of 1760 * 512 bytes in memory and writes the file only once that has
// succeeded, so a failed format leaves nothing at the path. The zeroed image mounts in raw mode,
// which is enough for Format.
bool AdfHandler::CreateBlank(const std::string& path, const std::string& volumeName, bool ofs)
{
    constexpr size_t kFloppyBytes = 901120;
    AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(kFloppyBytes, 0))) {
        Logger::Log(LogLevel::Error, "Failed to size new ADF file: {}", path);
        return false;
    }
    // Format refuses a write-protected handler, so the protection is taken off explicitly.
    handler.SetWriteProtected(false);
    if (!handler.Format(volumeName, ofs)) return false;
    // A path that cannot be written is the caller's to report: nothing is logged for it here.
    const std::vector<uint8_t> image = handler.GetImageContent();
    SafeWriteOptions options;
    std::string error;
    return WriteFileSafely(path, FillWith(image.data(), image.size()), options, error) == SafeWriteStatus::Written;
}

bool AdfHandler::Save()
{
    if (!memoryDevice || !memoryDevice->IsOpen()) {
        Logger::Log(LogLevel::Error, "No device mounted, cannot save");
        return false;
    }
    return memoryDevice->Save();
}

bool AdfHandler::SaveAs(const std::string& path)
{
    if (!memoryDevice || !memoryDevice->IsOpen()) {
        Logger::Log(LogLevel::Error, "No device mounted, cannot save");
        return false;
    }
    return memoryDevice->SaveAs(path);
}

bool AdfHandler::SaveOverwritingChanges(const std::string& path)
{
    // With no image open the call goes to SaveAs, which logs the refusal and returns false.
    if (!memoryDevice || !memoryDevice->IsOpen()) return SaveAs(path);
    return memoryDevice->WriteImage(path, true);
}

SafeWriteStatus AdfHandler::LastSaveStatus() const
{
    // Having no memory device counts as a failed save.
    return memoryDevice ? memoryDevice->LastSaveStatus() : SafeWriteStatus::Failed;
}

std::string AdfHandler::LastSaveError() const
{
    return memoryDevice ? memoryDevice->LastSaveError() : std::string("No image is open.");
}

void AdfHandler::AttachHostFile(const std::string& path, const HostFileInfo& host)
{
    if (memoryDevice) memoryDevice->AttachHostFile(path, host);
}

bool AdfHandler::HasUnsavedChanges() const
{
    return memoryDevice && memoryDevice->HasModifiedBlocks();
}

void AdfHandler::ClearModifiedState()
{
    if (memoryDevice) memoryDevice->ClearModifiedBlocks();
}

// Unlike GetFileContent this does not ask whether an image is open. The reference points into the
// memory device, so it must not be kept across a mount, an unmount or a move of the handler.
const std::vector<uint8_t>& AdfHandler::GetImageContent() const
{
    return memoryDevice ? memoryDevice->GetData() : kEmptyBytes;
}

const std::vector<uint8_t>& AdfHandler::GetFileContent() const
{
    return memoryDevice && memoryDevice->IsOpen() ? memoryDevice->GetData() : kEmptyBytes;
}

const std::string& AdfHandler::GetFilePath() const
{
    return memoryDevice ? memoryDevice->GetFilePath() : kEmptyString;
}

std::vector<uint8_t> AdfHandler::ReadBlock(uint32_t block) const
{
    return BlockReader::ReadBlock(volume.get(), device, block);
}

// The memory device counts from the start of the image, so the partition's offset is added here
// and in the other calls that go past the volume.
std::vector<uint8_t> AdfHandler::ReadBlockFromDisk(uint32_t block) const
{
    if (!memoryDevice) return {};
    return memoryDevice->ReadBlockFromDisk(block + GetPartitionOffset());
}

std::string AdfHandler::ReadFileContent(uint32_t headerBlock) const
{
    return FileOperations::ReadFileContent(volume.get(), headerBlock);
}

std::vector<uint32_t> AdfHandler::GetFileBlocks(uint32_t headerBlock) const
{
    return FileOperations::GetFileBlocks(volume.get(), headerBlock);
}

FileNode AdfHandler::GetFileTree() const
{
    return FileOperations::GetFileTree(volume.get());
}

// A raw block write can hit the root block or other structures the volume has already read, so it
// is made to read them again. A failure is only logged and the volume stays mounted, which lets
// the user repair the block with another write.
void AdfHandler::RefreshVolumeState()
{
    if (volume && !volume->Reload())
        Logger::Log(LogLevel::Warning, "AdfWrapper: the volume's root block no longer reads as a root block");
}

// With a volume the number is relative to it and the data must have the volume's block size; in
// raw mode the number is a sector of the image and the data must be 512 bytes. Any other size is
// refused before anything is written.
bool AdfHandler::WriteBlock(uint32_t block, const std::vector<uint8_t>& data)
{
    if (!RequireWritable("write block")) return false;
    if (volume) {
        if (data.size() != volume->BlockSize()) {
            Logger::Log(LogLevel::Error, "WriteBlock: data size {} doesn't match block size {}", data.size(),
                        volume->BlockSize());
            return false;
        }
        if (!volume->WriteBlock(block, data.data())) {
            Logger::Log(LogLevel::Error, "Failed to write block {}", block);
            return false;
        }
        InvalidateCaches();
        RefreshVolumeState();
        return true;
    }
    if (memoryDevice && memoryDevice->IsOpen()) {
        if (data.size() != kBlockSize) {
            Logger::Log(LogLevel::Error, "WriteBlock: data size {} doesn't match block size 512", data.size());
            return false;
        }
        if (!memoryDevice->WriteSector(block, 1, data.data())) {
            Logger::Log(LogLevel::Error, "Failed to write block {}", block);
            return false;
        }
        // No volume is mounted on this path, so there is no state to reload.
        InvalidateCaches();
        return true;
    }
    return false;
}

// Needs a mounted volume, unlike WriteBlock, which also works on a raw image.
bool AdfHandler::ClearBlock(uint32_t block)
{
    if (!RequireWritable("clear block")) return false;
    if (!volume) return false;
    const std::vector<uint8_t> zero(volume->BlockSize(), 0);
    if (!volume->WriteBlock(block, zero.data())) {
        Logger::Log(LogLevel::Error, "Failed to clear block {}", block);
        return false;
    }
    InvalidateCaches();
    RefreshVolumeState();
    return true;
}

bool AdfHandler::RevertBlock(uint32_t block)
{
    if (!RequireWritable("revert block")) return false;
    if (!memoryDevice) return false;
    if (!memoryDevice->RevertBlock(block + GetPartitionOffset())) return false;
    InvalidateCaches();
    // The reverted block may be one the volume keeps in memory, so the volume is reloaded as after
    // a write.
    RefreshVolumeState();
    return true;
}

bool AdfHandler::IsBlockModified(uint32_t block) const
{
    return memoryDevice && memoryDevice->IsBlockModified(block + GetPartitionOffset());
}

// Returns either the device's own set or the member view, which each call for a partitioned device
// rebuilds; a reference kept from an earlier call then shows the new content. For a volume at
// offset 100 with 200 blocks, device block 150 appears as 50 and device block 300 is left out.
const std::set<uint32_t>& AdfHandler::GetModifiedBlocks()
{
    if (!memoryDevice) return kEmptySet;
    const uint32_t offset = GetPartitionOffset();
    if (offset == 0 && !IsPartitionedDevice()) return memoryDevice->GetModifiedBlocks();
    // Computed in 64 bits so that offset plus size cannot wrap round.
    const uint64_t end = uint64_t{offset} + BlocksInView();
    modifiedBlocksView.clear();
    for (uint32_t b : memoryDevice->GetModifiedBlocks()) {
        if (b >= offset && b < end) modifiedBlocksView.insert(b - offset);
    }
    return modifiedBlocksView;
}

// The same shift as in GetModifiedBlocks, as one flag per block of the view. Blocks past the end
// of the device's list stay false.
std::vector<bool> AdfHandler::GetBlockModificationStatus() const
{
    if (!memoryDevice) return {};
    std::vector<bool> deviceFlags = memoryDevice->GetBlockModificationStatus();
    const uint32_t offset = GetPartitionOffset();
    if (offset == 0 && !IsPartitionedDevice()) return deviceFlags;
    const uint32_t count = BlocksInView();
    std::vector<bool> flags(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t b = uint64_t{offset} + i;
        if (b < deviceFlags.size()) flags[i] = deviceFlags[b];
    }
    return flags;
}

bool AdfHandler::IsBlockCached(uint32_t block) const
{
    // Without a memory device there is nothing to wait for, so the block counts as present.
    return !memoryDevice || memoryDevice->IsBlockCached(block + GetPartitionOffset());
}

bool AdfHandler::IsBlockFree(uint32_t block) const
{
    // Blocks 0 and 1 are the boot blocks, which the bitmap does not cover, so they are not
    // reported as free.
    if (!volume || block < 2) return false;
    return volume->IsBlockFree(block);
}

uint32_t AdfHandler::GetFreeBlocks()
{
    if (!volume) return 0;
    // Counted once and kept until InvalidateCaches or a partition change sets it back to -1.
    if (freeBlocksCache < 0) freeBlocksCache = volume->CountFreeBlocks();
    return static_cast<uint32_t>(freeBlocksCache);
}

std::vector<bool> AdfHandler::GetBlockUsage() const
{
    return BlockReader::GetBlockUsage(volume.get());
}

std::vector<bool> AdfHandler::GetZeroFilledBlocks() const
{
    return BlockReader::GetZeroFilledBlocks(volume.get(), device, [this](uint32_t n) { return IsBlockCached(n); });
}

// Classifies the blocks once and keeps the list until the content changes. The same pass fills
// blockOwners, which AnalyzeBlock reads later, so the owners are known only after this has run.
const std::vector<BlockKind>& AdfHandler::GetAllBlockKinds()
{
    if (blockKindsValid) return blockKindsCache;
    blockOwners.clear();
    const RootBlockInfo root = GetRootBlockInfo();
    blockKindsCache = BlockAnalyzer::GetAllBlockKinds(
        volume.get(), device, root, [this](uint32_t n) { return IsBlockCached(n); }, &blockOwners);
    blockKindsValid = true;
    // The text labels are made from the kinds, so a new list of kinds makes them stale.
    blockTypesValid = false;
    return blockKindsCache;
}

const std::vector<std::string>& AdfHandler::GetAllBlockTypes()
{
    // Has to come before the test of blockTypesValid, because rebuilding the kinds clears that
    // flag.
    const std::vector<BlockKind>& kinds = GetAllBlockKinds();
    if (blockTypesValid) return blockTypesCache;
    blockTypesCache = BlockAnalyzer::BlockKindLabels(kinds);
    blockTypesValid = true;
    return blockTypesCache;
}

BlockDetails AdfHandler::AnalyzeBlock(uint32_t block, std::span<const uint8_t> data) const
{
    BlockDetails details = BlockAnalyzer::AnalyzeBlock(volume.get(), device, block, data, [this](uint32_t n) {
        return BlockReader::ReadBlock(volume.get(), device, n);
    });
    // An owner of 0 means the analysis of the block alone found none, as with a data block that
    // carries no link to its file. The map from the last GetAllBlockKinds run may still know it;
    // before such a run it does not help.
    if (details.ownerHeaderBlock == 0) {
        const auto it = blockOwners.find(block);
        if (it != blockOwners.end()) {
            details.ownerHeaderBlock = it->second;
            details.isDataBlock = true;
        }
    }
    // Deleting a file frees its blocks in the bitmap but can leave the header's bytes in place. A
    // block that still reads as a file header while the bitmap calls it free is therefore a
    // deleted file.
    if (volume && block > 1 && details.primaryType == kTypeHeader && details.secondaryType == kSecFile &&
        volume->IsBlockFree(block))
        details.isDeletedHeader = true;
    return details;
}

DiskInfo AdfHandler::GetDiskInfo()
{
    DiskInfo info;
    if (!device) return info;
    const Geometry& g = device->GetGeometry();
    info.cylinders = static_cast<int32_t>(g.cylinders);
    info.heads = static_cast<int32_t>(g.heads);
    info.sectors = static_cast<int32_t>(g.sectors);
    // A raw device has no notion of free space, so it is shown as entirely used.
    if (!volume) {
        info.volumeName = "Raw Device";
        info.fileSystem = "NDOS";
        info.totalBytes = uint64_t{device->SizeInBlocks()} * kBlockSize;
        info.usedBytes = info.totalBytes;
        info.usage = 1.0f;
        info.readOnly = device->IsReadOnly();
        return info;
    }
    // The geometry is that of the whole drive, so a partition's cylinders are worked out from its
    // size: 100,800 blocks with 16 heads and 63 sectors give 100.
    if (device->IsPartitioned() && g.heads * g.sectors != 0)
        info.cylinders = static_cast<int32_t>(GetTotalBlocks() / (g.heads * g.sectors));
    info.volumeName = volume->Name().empty() ? "Unnamed" : volume->Name();
    if (device->IsPartitioned()) {
        std::vector<uint8_t> root(kBlockSize);
        // On a partitioned device the name in the root block replaces the one the volume reports.
        // An empty or unreadable name leaves the earlier one, and the length byte is cut to 31 so
        // that a damaged one cannot run on past the name field.
        if (volume->ReadBlock(volume->RootBlock(), root.data()) && root[kOffNameLen] != 0) {
            const size_t len = std::min<size_t>(root[kOffNameLen], 31);
            info.volumeName.assign(reinterpret_cast<const char*>(root.data() + kOffName), len);
        }
    }
    info.fileSystem = volume->IsDos() ? (volume->IsFfs() ? "FFS" : "OFS") : "AmigaDOS";
    const uint64_t freeBlocks = GetFreeBlocks();
    const uint64_t blocks = uint64_t{volume->LastBlock()} - volume->FirstBlock() + 1;
    const uint64_t bsize = volume->BlockSize();
    info.totalBytes = bsize * blocks;
    // With 1760 blocks of 512 bytes and 1000 of them free, 760 * 512 = 389,120 bytes are used and
    // the usage is about 0.43.
    info.usedBytes = bsize * (blocks - freeBlocks);
    info.freeBytes = bsize * freeBlocks;
    if (blocks != 0) info.usage = static_cast<float>(blocks - freeBlocks) / static_cast<float>(blocks);
    info.readOnly = volume->IsReadOnly();
    return info;
}

// Checks a name in the Amiga's one-byte encoding, so its size in bytes is also its length in
// characters; the log lines convert it to UTF-8. The colon and the slash are refused because
// AmigaDOS uses them to separate volumes and folders in a path.
bool ValidateAmigaName(const std::string& name)
{
    if (name.empty()) {
        Logger::Log(LogLevel::Error, "Error: Filename is empty.");
        return false;
    }
    if (name.size() > kMaxNameLen) {
        Logger::Log(LogLevel::Error, "Error: Filename '{}' exceeds {} characters.", AmigaTextCodec::NameToUtf8(name),
                    kMaxNameLen);
        return false;
    }
    if (name.find_first_of(":/") != std::string::npos) {
        Logger::Log(LogLevel::Error, "Error: Filename '{}' contains invalid characters.",
                    AmigaTextCodec::NameToUtf8(name));
        return false;
    }
    // The cast matters: where char is signed, accented letters above 0x7F are negative and would
    // count as control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 32 || c == 127; })) {
        Logger::Log(LogLevel::Error, "Error: Filename '{}' contains control characters.",
                    AmigaTextCodec::NameToUtf8(name));
        return false;
    }
    return true;
}

// Callers pass 0 for the root folder. Block 0 is a boot block and cannot hold a directory, so the
// value is free for this use.
uint32_t AdfHandler::ResolveDir(uint32_t dir) const
{
    return dir == 0 && volume ? volume->RootBlock() : dir;
}

bool AdfHandler::SetVolumeName(const std::string& name, std::string* reason)
{
    if (!RequireChangeable("set volume name", reason)) return false;
    std::string error;
    VolumeEditor editor(*volume);
    // A name that is too long is cut to the limit here, not refused as a file name is.
    if (!editor.SetVolumeName(name.substr(0, kMaxNameLen), error)) {
        Logger::Log(LogLevel::Error, "Failed to set volume name '{}': {}", AmigaTextCodec::NameToUtf8(name), error);
        return RefuseChange(
            reason, fmt::format("The disk was not renamed to '{}': {}", AmigaTextCodec::NameToUtf8(name), error));
    }
    InvalidateCaches();
    return true;
}

// For callers that need no sentence: the text of the failure is dropped, though the log still has
// it.
bool AdfHandler::RenameFile(uint32_t parent, uint32_t entryBlock, const std::string& oldName,
                            const std::string& newName)
{
    std::string error;
    return RenameFile(parent, entryBlock, oldName, newName, error);
}

// The entry is found by its old name in the parent folder; the block number is accepted but not
// used. A rename is a move whose source and destination folder are the same.
bool AdfHandler::RenameFile(uint32_t parent, uint32_t /*entryBlock*/, const std::string& oldName,
                            const std::string& newName, std::string& error)
{
    if (!RequireWritable("rename")) {
        error = "The image is write-protected.";
        return false;
    }
    if (!volume) {
        error = "The image holds no file system.";
        return false;
    }
    if (!ValidateAmigaName(newName)) {
        error = fmt::format("'{}' is not a valid Amiga file name.", AmigaTextCodec::NameToUtf8(newName));
        return false;
    }
    VolumeEditor editor(*volume);
    const uint32_t dir = ResolveDir(parent);
    if (!editor.Rename(dir, oldName, dir, newName, error)) {
        Logger::Log(LogLevel::Error, "Failed to rename file: {} -> {}", AmigaTextCodec::NameToUtf8(oldName),
                    AmigaTextCodec::NameToUtf8(newName));
        Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
        return false;
    }
    return true;
}

bool AdfHandler::CreateDirectory(uint32_t parent, const std::string& name, std::string* reason)
{
    if (!RequireChangeable("create directory", reason)) return false;
    std::string error;
    VolumeEditor editor(*volume);
    const uint32_t dir = ResolveDir(parent);
    if (!editor.CreateDirectory(dir, name, error)) {
        Logger::Log(LogLevel::Error, "Failed to create directory '{}' in sector {}", AmigaTextCodec::NameToUtf8(name),
                    dir);
        Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
        if (reason != nullptr) *reason = error;
        return false;
    }
    InvalidateCaches();
    return true;
}

// Returns 0 when there is no such entry or no volume, which cannot be mistaken for a result
// because block 0 holds no entry.
uint32_t AdfHandler::FindFile(uint32_t parent, const std::string& name) const
{
    if (!volume) return 0;
    const std::optional<DirEntry> entry = FileOperations::FindDirEntry(volume.get(), ResolveDir(parent), name);
    return entry ? entry->block : 0;
}

// An empty newName keeps the present name. The tests run before the editor changes anything: a
// valid name, no folder moved into itself, and nothing of that name at the destination.
bool AdfHandler::MoveFile(uint32_t sourceParent, const std::string& name, uint32_t destinationParent,
                          const std::string& newName, std::string* reason)
{
    if (!RequireChangeable("move", reason)) return false;
    const std::string target = newName.empty() ? name : newName;
    const uint32_t from = ResolveDir(sourceParent);
    const uint32_t to = ResolveDir(destinationParent);
    if (!ValidateAmigaName(target))
        return RefuseChange(reason,
                            fmt::format("'{}' is not a valid Amiga file name.", AmigaTextCodec::NameToUtf8(target)));
    Entry entry;
    const uint32_t found = FindFile(from, name);
    // Only a directory can end up inside itself. The walk goes from the destination up through the
    // parents: when the folder at block 900 is to go into its subfolder at 910, the steps are 910,
    // then 900, which is the folder itself, so the move is refused. Such a move would cut the
    // whole branch off from the root.
    if (found != 0 && volume->ReadEntry(found, entry) && entry.IsDirectory()) {
        uint32_t current = to;
        // Parent fields on a damaged disk can form a ring; no honest path is longer than the
        // number of blocks, so that count ends the walk.
        for (uint32_t steps = 0; steps < volume->BlockCount() && current != 0 && current != volume->RootBlock();
             ++steps) {
            if (current == found) {
                Logger::Log(LogLevel::Error, "Error: cannot move directory '{}' into itself or a subdirectory.",
                            AmigaTextCodec::NameToUtf8(name));
                return RefuseChange(reason, fmt::format("The folder '{}' cannot go into itself or a folder inside it.",
                                                        AmigaTextCodec::NameToUtf8(name)));
            }
            Entry up;
            if (!volume->ReadEntry(current, up)) break;
            current = up.parent;
        }
    }
    // Finds the entry itself too, so a move to the same folder under the same name is refused as
    // well.
    const uint32_t existing = FindFile(to, target);
    if (existing != 0) {
        Logger::Log(LogLevel::Error, "Error: '{}' already exists in the destination directory.",
                    AmigaTextCodec::NameToUtf8(target));
        return RefuseChange(
            reason, fmt::format("'{}' already exists in the destination folder.", AmigaTextCodec::NameToUtf8(target)));
    }
    std::string error;
    VolumeEditor editor(*volume);
    if (!editor.Rename(from, name, to, target, error)) {
        Logger::Log(LogLevel::Error, "Failed to move file '{}' from sector {} to sector {}",
                    AmigaTextCodec::NameToUtf8(name), from, to);
        Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
        return RefuseChange(reason, fmt::format("'{}' was not moved: {}", AmigaTextCodec::NameToUtf8(name), error));
    }
    InvalidateCaches();
    return true;
}

bool AdfHandler::SetPermissions(uint32_t entryBlock, int32_t protection, std::string* reason)
{
    if (!RequireChangeable("set permissions", reason)) return false;
    Entry entry;
    // Read beforehand to make sure the block is an entry and to have its name for the message; the
    // editor then works from the block number.
    if (!volume->ReadEntry(entryBlock, entry)) {
        Logger::Log(LogLevel::Error, "Failed to read entry block {} for permission change.", entryBlock);
        return RefuseChange(reason,
                            fmt::format("Block {} holds no file or folder whose flags could change.", entryBlock));
    }
    std::string error;
    VolumeEditor editor(*volume);
    if (!editor.SetProtection(entryBlock, static_cast<uint32_t>(protection), error)) {
        Logger::Log(LogLevel::Error, "Failed to write entry block {} for permission change.", entryBlock);
        return RefuseChange(reason, fmt::format("The flags of '{}' were not changed: {}",
                                                AmigaTextCodec::NameToUtf8(entry.name), error));
    }
    return true;
}

bool AdfHandler::DeleteFile(uint32_t parent, const std::string& name, std::string* reason)
{
    if (!RequireChangeable("delete", reason)) return false;
    // A directory goes with everything in it or not at all: one entry that cannot go (a file with hard
    // links, a damaged chain) puts back everything removed before it.
    Volume::Change change(*volume);
    std::string why;
    // Leaving without a commit makes the change undo itself. The caches are dropped all the same,
    // since entries may have been removed, and lists rebuilt, before the failure.
    if (!DeleteEntry(ResolveDir(parent), name, 0, why)) {
        InvalidateCaches();
        return RefuseChange(reason, fmt::format("'{}' was not deleted: {}", AmigaTextCodec::NameToUtf8(name), why));
    }
    // Without this the deletion would be rolled back when change goes out of scope.
    change.Commit();
    return true;
}

// Looks the name up once and hands the found entry on; only the top of a deletion passes through
// here, the levels below use their listing.
bool AdfHandler::DeleteEntry(uint32_t parent, const std::string& name, int depth, std::string& why)
{
    const std::optional<DirEntry> entry = FileOperations::FindDirEntry(volume.get(), parent, name);
    if (!entry) {
        Logger::Log(LogLevel::Error, "Check failed: '{}' not found in sector {}", AmigaTextCodec::NameToUtf8(name),
                    parent);
        why = "it is no longer in its folder.";
        return false;
    }
    return DeleteListedEntry(parent, *entry, depth, why);
}

// Removes one entry and, for a folder, what it holds. RemoveTree is tried first, and only when the
// name leads to this very block, since it works by name and a damaged folder may hold another
// entry of the same name. When it answers NotPlain, the children go first and the emptied folder
// last.
bool AdfHandler::DeleteListedEntry(uint32_t parent, const DirEntry& entry, int depth, std::string& why)
{
    // Directory trees deeper than any AmigaDOS path are left to fail at their top instead of
    // recursing without bound.
    constexpr int kMaxDepth = 256;
    // A plain directory tree goes in one pass; one with damage or hard links goes entry by entry below.
    if (entry.isDirectory && depth < kMaxDepth && volume->FindEntry(parent, entry.name) == entry.block) {
        std::string error;
        VolumeEditor editor(*volume);
        // The budget shrinks with the depth, so the levels gone down here and those RemoveTree may
        // go down stay within one limit: 255 more at the top, 0 at depth 255.
        switch (editor.RemoveTree(parent, entry.name, kMaxDepth - depth - 1, error)) {
        case VolumeEditor::TreeRemoval::Removed: InvalidateCaches(); return true;
        case VolumeEditor::TreeRemoval::Failed:
            Logger::Log(LogLevel::Error, "Failed to delete '{}' from sector {}", AmigaTextCodec::NameToUtf8(entry.name),
                        parent);
            Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
            InvalidateCaches();
            why = error;
            return false;
        case VolumeEditor::TreeRemoval::NotPlain: break;
        }
    }
    // A directory's entries are listed once and removed as listed, not looked up again one by one.
    if (entry.isDirectory && depth < kMaxDepth) {
        for (const DirEntry& child : FileOperations::EnumerateDir(volume.get(), entry.block)) {
            // The first failure ends the whole deletion; DeleteFile then undoes what was removed
            // before it.
            if (!DeleteListedEntry(entry.block, child, depth + 1, why)) return false;
        }
    }
    std::string error;
    VolumeEditor editor(*volume);
    if (!editor.Remove(parent, entry.name, error)) {
        Logger::Log(LogLevel::Error, "Failed to delete '{}' from sector {}", AmigaTextCodec::NameToUtf8(entry.name),
                    parent);
        Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
        // The caller's sentence already names the top entry, so only a failure further down adds
        // the name of the entry at fault.
        why = depth == 0 ? error
                         : fmt::format("'{}' inside it cannot go: {}", AmigaTextCodec::NameToUtf8(entry.name), error);
        return false;
    }
    InvalidateCaches();
    return true;
}

bool AdfHandler::ImportFile(uint32_t parent, const std::string& name, const std::vector<uint8_t>& data,
                            std::string* reason)
{
    if (!RequireChangeable("import", reason)) return false;
    const uint32_t dir = ResolveDir(parent);
    // An existing entry is not overwritten; the caller has to delete or rename it first.
    if (volume->FindEntry(dir, name)) {
        Logger::Log(LogLevel::Error, "Error: '{}' already exists in the destination directory.",
                    AmigaTextCodec::NameToUtf8(name));
        return RefuseChange(
            reason, fmt::format("'{}' already exists in the destination folder.", AmigaTextCodec::NameToUtf8(name)));
    }
    std::string error;
    VolumeEditor editor(*volume);
    if (!editor.CreateFile(dir, name, data, error)) {
        Logger::Log(LogLevel::Error, "Failed to create file in ADF: {}", name);
        Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
        return RefuseChange(
            reason, fmt::format("'{}' was not written to the disk: {}", AmigaTextCodec::NameToUtf8(name), error));
    }
    InvalidateCaches();
    return true;
}

// Reads a host file and passes it to the overload above under its converted name. Failures are
// only logged, as there is no reason text to fill.
bool AdfHandler::ImportFile(uint32_t parent, const std::string& hostPath)
{
    if (!RequireWritable("import") || !volume) return false;
    const std::filesystem::path path(hostPath);
    // The host's UTF-8 name becomes the ISO 8859-1 name the Amiga reads.
    const std::optional<std::string> amigaName = AmigaTextCodec::NameFromUtf8(path.filename().string());
    if (!amigaName) {
        Logger::Log(LogLevel::Error, "Error: '{}' has a character that Amiga names cannot hold (ISO 8859-1).",
                    path.filename().string());
        return false;
    }
    const std::string& name = *amigaName;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        Logger::Log(LogLevel::Error, "Error getting file size: {}", ec.message());
        return false;
    }
    // Checked before the buffer is allocated, so a huge file costs no memory.
    if (size > kMaxImportBytes) {
        Logger::Log(LogLevel::Error, "File too large: {} bytes (max {} bytes)", size, kMaxImportBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Logger::Log(LogLevel::Error, "Failed to open host file: {}", hostPath);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and is imported with no data. A file that shrank since its size
    // was taken gives a short read and is refused, not padded with zeros.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        Logger::Log(LogLevel::Error, "Failed to read full content of file: {}", hostPath);
        return false;
    }
    return ImportFile(parent, name, bytes);
}

// Counts data blocks rounded up, the header, and the extension blocks that list data blocks beyond
// the header's table. At 512 data bytes per block, 1000 bytes need 2 + 1 = 3 blocks. An empty file
// needs its header alone.
uint32_t AdfHandler::CalculateRequiredBlocks(uint64_t size) const
{
    if (!volume) return 0;
    if (size == 0) return 1;
    const uint64_t perBlock = volume->DataBytesPerBlock();
    const uint64_t data = (size + perBlock - 1) / perBlock;
    // The header lists the first 72 data blocks and each extension up to 72 more: 72 blocks need
    // no extension, 73 need (73 - 1) / 72 = 1, and 145 need 2.
    const uint64_t extensions = data >= 73 ? (data - 1) / kHashTableSize : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(data + extensions + 1, UINT32_MAX));
}

// A folder costs one block for itself plus what lies in it, so a folder with one empty file needs
// 2. Anything that is neither a regular file nor a folder, or that cannot be examined, counts as
// 0.
uint32_t AdfHandler::HostPathBlocks(const std::string& path, int depth) const
{
    std::error_code ec;
    // Symbolic links are not followed, so a link back up the tree cannot loop.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec) return 0;
    if (std::filesystem::is_regular_file(status)) {
        const uintmax_t size = std::filesystem::file_size(path, ec);
        return ec ? 0 : CalculateRequiredBlocks(size);
    }
    if (!std::filesystem::is_directory(status)) return 0;
    // Summed in 64 bits and cut to 32 at the end, so a huge tree gives the largest number instead
    // of wrapping round to a small one that would seem to fit.
    uint64_t total = 1;
    if (depth < 256) {
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            total += HostPathBlocks(it->path().string(), depth + 1);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t AdfHandler::CalculateRequiredBlocks(const std::vector<std::string>& hostPaths) const
{
    uint64_t total = 0;
    for (const auto& p : hostPaths) total += HostPathBlocks(p, 0);
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

std::string AdfHandler::InsufficientSpaceMessage(const std::string& operation, uint32_t required, uint32_t free)
{
    return fmt::format("Not enough space on disk.\n\nRequired: {} blocks\nFree: {} blocks\n\n{} cancelled.", required,
                       free, operation);
}

// Makes an Amiga name usable on the host: control characters and those that host systems reserve
// become "_", so "a:b?" gives "a_b_". The input is still in the one-byte encoding, so each byte is
// a whole character.
std::string SanitizeFilename(const std::string& amigaName)
{
    if (amigaName.empty()) return "_unnamed_";
    std::string safe;
    safe.reserve(amigaName.size() + 1);
    for (char c : amigaName) {
        const auto u = static_cast<uint8_t>(c);
        safe += (u < 32 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) ? '_' : c;
    }
    // "." and ".." would name the folder itself or its parent.
    if (safe == "." || safe == "..") return "_" + safe;
    // Device names of Windows are compared in upper case, but the result keeps its own case: "con"
    // becomes "_con" and "Com1" becomes "_Com1", while "COM0" stays.
    std::string upper = safe;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool reserved3 = upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
    const bool reserved4 = upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
                           upper[3] >= '1' && upper[3] <= '9';
    return reserved3 || reserved4 ? "_" + safe : safe;
}

std::string HostFileName(const std::string& amigaName)
{
    // Sanitising comes first, while one byte is one character; only then is the name converted to
    // UTF-8.
    return AmigaTextCodec::NameToUtf8(SanitizeFilename(amigaName));
}

// Gives the bytes of a file, or false when the block is not a readable file header.
bool AdfHandler::ReadExportContent(uint32_t headerBlock, std::string& content) const
{
    if (!volume) return false;
    Entry entry;
    if (!volume->ReadEntry(headerBlock, entry)) {
        Logger::Log(LogLevel::Error, "Export failed: cannot read entry block {}", headerBlock);
        return false;
    }
    if (entry.secondaryType != kSecFile) {
        Logger::Log(LogLevel::Error, "Export failed: block {} is not a file", headerBlock);
        return false;
    }
    content = ReadFileContent(headerBlock);
    // An empty result may be an empty file or a failed read. The size in the header tells them
    // apart, so a damaged file is reported and not exported as an empty one.
    if (entry.byteSize != 0 && content.empty()) {
        Logger::Log(LogLevel::Error, "Export failed: file at block {} claims {} bytes but no content is readable",
                    headerBlock, entry.byteSize);
        return false;
    }
    return true;
}

bool AdfHandler::ExportFile(uint32_t headerBlock, const std::string& hostFilePath) const
{
    std::string content;
    if (!ReadExportContent(headerBlock, content)) return false;
    std::string error;
    if (WriteFileSafely(hostFilePath, FillWith(content.data(), content.size()), SafeWriteOptions{}, error) ==
        SafeWriteStatus::Written)
        return true;
    Logger::Log(LogLevel::Error, "Export failed: {}", error);
    return false;
}

namespace {

// Trees deeper than this are not exported (an Amiga path of 256 levels is already absurd).
constexpr int kMaxExportDepth = 256;

void Merge(AdfHandler::ExportResult& into, AdfHandler::ExportResult&& from)
{
    into.filesExported += from.filesExported;
    into.directoriesCreated += from.directoriesCreated;
    into.errors += from.errors;
    for (auto& m : from.messages) into.messages.push_back(std::move(m));
}

}  // namespace

// Creates the chosen folder if needed, opens it once and lets ExportNodeAt do the rest from that
// descriptor. Problems are counted and described in the result, and a failure below this folder
// does not stop the remaining entries.
AdfHandler::ExportResult AdfHandler::ExportNode(const FileNode& node, const std::string& hostFolder,
                                                bool createSubfolders) const
{
    namespace fs = std::filesystem;
    ExportResult result;
    std::error_code ec;
    if (!fs::exists(hostFolder, ec)) {
        fs::create_directories(hostFolder, ec);
        if (ec) {
            ++result.errors;
            result.messages.push_back(fmt::format("Failed to create directory '{}': {}", hostFolder, ec.message()));
            return result;
        }
    }
    // Everything below the chosen folder is made relative to a descriptor of it, never by path: a
    // link named like an exported folder or file, planted before or during the export, is never
    // followed and never replaced.
    platform::UniqueFd folder(::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        ++result.errors;
        result.messages.push_back(fmt::format("Failed to open directory '{}': {}", hostFolder, std::strerror(errno)));
        return result;
    }
    ExportNodeAt(node, folder.Get(), hostFolder, createSubfolders, 0, result);
    return result;
}

// Exports one node into the folder behind folderFd; shownFolder serves the messages only and is
// not used to reach a file. A folder recurses with the descriptor of its own subfolder, a file is
// read whole and written under a free name.
void AdfHandler::ExportNodeAt(const FileNode& node, int folderFd, const std::string& shownFolder, bool createSubfolders,
                              int depth, ExportResult& result) const
{
    auto fail = [&](std::string message) {
        ++result.errors;
        result.messages.push_back(std::move(message));
    };
    if (node.isDirectory) {
        // Also bounds the open descriptors, since each level of subfolders keeps one open while
        // its children are written.
        if (depth >= kMaxExportDepth) {
            fail(fmt::format("'{}' lies more than {} folders deep; it was not exported", node.name, kMaxExportDepth));
            return;
        }
        // The folder itself leaves no trace here: its children go straight into the current
        // folder. The depth still grows, so the limit also holds for a flattened export.
        if (!createSubfolders || node.name.empty() || node.name == "Root") {
            for (const FileNode& child : node.children)
                ExportNodeAt(child, folderFd, shownFolder, createSubfolders, depth + 1, result);
            return;
        }
        const std::string name = HostFileName(node.name);
        const std::string shown = shownFolder + "/" + name;
        // Creating first and looking at EEXIST afterwards leaves no gap between a test and the
        // creation. Only folders made here are counted, not those merged into.
        if (::mkdirat(folderFd, name.c_str(), 0777) == 0) {
            ++result.directoriesCreated;
        } else if (errno != EEXIST) {
            fail(fmt::format("Failed to create directory '{}': {}", shown, std::strerror(errno)));
            return;
        }
        // An existing folder is merged into; anything else of that name (a link above all) is not.
        platform::UniqueFd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub) {
            fail(fmt::format("Failed to create directory '{}': {}", shown,
                             errno == ELOOP || errno == ENOTDIR ? std::string("another entry has that name")
                                                                : std::string(std::strerror(errno))));
            return;
        }
        for (const FileNode& child : node.children)
            ExportNodeAt(child, sub.Get(), shown, createSubfolders, depth + 1, result);
        return;
    }
    std::string content;
    // One unreadable file is recorded and the export goes on with its siblings.
    if (!ReadExportContent(node.headerBlock, content)) {
        fail(fmt::format("Failed to export file '{}' to '{}'", node.name, shownFolder));
        return;
    }
    const std::string safe = HostFileName(node.name);
    const size_t dot = safe.rfind('.');
    // A dot in first place does not start an extension. The second "readme.txt" therefore becomes
    // "readme_1.txt", and the second ".info" becomes ".info_1".
    const bool hasExt = dot != std::string::npos && dot != 0;
    const std::string stem = hasExt ? safe.substr(0, dot) : safe;
    const std::string ext = hasExt ? safe.substr(dot) : std::string();
    // An existing entry of any kind keeps its name: the file takes the first free numbered name,
    // checked by the exclusive rename itself rather than beforehand.
    SafeWriteOptions options;
    // With replacement off, an occupied name comes back as Exists, which is what drives the
    // numbering below.
    options.replace = false;
    for (int n = 0; n <= 999; ++n) {
        const std::string name = n == 0 ? safe : fmt::format("{}_{}{}", stem, n, ext);
        options.shownName = shownFolder + "/" + name;
        std::string error;
        const SafeWriteStatus status =
            WriteFileAt(folderFd, name, FillWith(content.data(), content.size()), options, error);
        if (status == SafeWriteStatus::Written) {
            ++result.filesExported;
            return;
        }
        // Only an occupied name is worth another try; another error, such as a full disk, would
        // come back for each number.
        if (status != SafeWriteStatus::Exists) {
            fail(fmt::format("Failed to export file '{}': {}", node.name, error));
            return;
        }
    }
    fail(fmt::format("Could not find a unique name to export '{}' into '{}'", node.name, shownFolder));
}

AdfHandler::ExportResult AdfHandler::ExportNodes(const std::vector<FileNode>& nodes, const std::string& hostFolder,
                                                 bool createSubfolders) const
{
    ExportResult result;
    for (const FileNode& node : nodes) Merge(result, ExportNode(node, hostFolder, createSubfolders));
    return result;
}

// Finds file headers that still lie in free blocks. Three marks have to agree: the header type,
// the file subtype and the checksum, which weeds out leftover data that merely looks like a
// header. A result shows that the header survived, not that the data blocks did;
// RestoreDeletedFile checks those.
std::vector<FileNode> AdfHandler::GetDeletedFiles() const
{
    std::vector<FileNode> found;
    if (!volume) return found;
    const uint32_t last = volume->LastBlock() - volume->FirstBlock();
    // Every free block is looked at where the image holds it: most are not headers, and copying each
    // first cost more than the look. The bitmap says which blocks are free 32 at a time, and the blocks
    // of such a stretch are asked for as one where the image holds them in place.
    uint8_t scratch[kBlockSize];
    const Bitmap& bitmap = volume->GetBitmap();
    // The bitmap starts at block 2, so steps of 32 from there stay in line with its words. The
    // counter has 64 bits so that adding 32 near the top of the range cannot wrap and loop for
    // ever.
    for (uint64_t first = 2; first <= last; first += 32) {
        uint32_t free = bitmap.FreeBits(static_cast<uint32_t>(first));
        if (free == 0) continue;
        // The last stretch may be shorter: with 1760 blocks the last one starts at 1730 and covers
        // 30.
        const uint32_t stretch = static_cast<uint32_t>(std::min<uint64_t>(32, uint64_t{last} + 1 - first));
        const uint8_t* run = volume->RunBytes(static_cast<uint32_t>(first), stretch);
        // Each round clears the lowest set bit, so only free blocks are visited. With first = 2
        // and the bits 0b1100, the offsets are 2 and 3, which are blocks 4 and 5.
        for (; free != 0; free &= free - 1) {
            const uint32_t offset = static_cast<uint32_t>(std::countr_zero(free));
            const uint32_t b = static_cast<uint32_t>(first) + offset;
            // Blocks the image holds in place are there; only a floppy still being read lacks some.
            if (b > last || (run == nullptr && !IsBlockCached(b))) continue;
            // Where the stretch is not held in one piece, the block is fetched alone, with scratch
            // as room for a copy.
            const uint8_t* data = run ? run + size_t{offset} * kBlockSize : volume->BlockBytes(b, scratch);
            if (data == nullptr) continue;
            if (GetBE32Signed(data + kOffType) != kTypeHeader || GetBE32Signed(data + kOffSecType) != kSecFile ||
                NormalChecksum(data, kOffChecksum) != GetBE32(data + kOffChecksum))
                continue;
            FileNode node = FileOperations::ParseEntryBlock(data, b, static_cast<int32_t>(GetBE32(data + kOffParent)));
            node.isDirectory = false;
            node.isDeleted = true;
            found.push_back(std::move(node));
        }
    }
    return found;
}

namespace {

// "name", then "name_1" ... "name_99" (the extension kept, the base shortened to fit 30 bytes).
std::optional<std::string> UniqueRestoreName(const std::string& name, const std::vector<DirEntry>& entries,
                                             bool international)
{
    // AmigaDOS compares names without case, so "File" would clash with a live "FILE".
    auto taken = [&](const std::string& candidate) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const DirEntry& e) { return amigafs::NamesEqual(e.name, candidate, international); });
    };
    if (!taken(name)) return name;
    const size_t dot = name.rfind('.');
    const bool split = dot != std::string::npos && dot != 0;
    const std::string base = split ? name.substr(0, dot) : name;
    const std::string ext = split ? name.substr(dot) : std::string();
    for (int n = 1; n <= 99; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        std::string candidate = base + suffix + ext;
        if (candidate.size() > kMaxNameLen) {
            // The suffix and the extension are kept and the base gives way: with a limit of 30,
            // "_1" and ".txt" leave 24 bytes for the base. If the extension alone is too long,
            // room is 0 and the final cut shortens the whole.
            const size_t room = kMaxNameLen > suffix.size() + ext.size() ? kMaxNameLen - suffix.size() - ext.size() : 0;
            candidate = (base.substr(0, room) + suffix + ext).substr(0, kMaxNameLen);
        }
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

// On failure why gets a clause, not a sentence; RestoreDeletedFile puts it into sentences of its
// own.
bool AdfHandler::IsLiveDirectory(uint32_t dirBlock, std::string& why) const
{
    // Up the parent fields to the root, each step a used directory block that its parent's hash chain
    // really holds under its name; a deleted directory fails the first test, a reused block the second.
    uint32_t current = dirBlock;
    // The limit ends the walk when damaged parent fields form a ring that never reaches the root.
    for (int depth = 0; depth < 256; ++depth) {
        if (current == volume->RootBlock()) return true;
        Entry dir;
        if (!volume->ReadEntry(current, dir) || !dir.IsDirectory()) {
            why = fmt::format("block {} is not a directory", current);
            return false;
        }
        if (volume->IsBlockFree(current)) {
            why = fmt::format("'{}' was deleted; restore or recreate it first", dir.name);
            return false;
        }
        if (volume->FindEntry(dir.parent, dir.name) != current) {
            why = fmt::format("'{}' is no longer linked into its parent", dir.name);
            return false;
        }
        current = dir.parent;
    }
    why = "lies deeper than any directory tree";
    return false;
}

// Brings a deleted file back by marking its blocks as used again and linking its header into the
// folder it came from. The tests come first and change nothing: the header is a file and free, its
// folder is still live, a name is available and no block has been taken since. Only then does the
// change begin, and a failure inside it is undone.
bool AdfHandler::RestoreDeletedFile(uint32_t headerBlock, std::string* reason)
{
    if (!RequireChangeable("restore", reason)) return false;
    Entry entry;
    uint8_t header[kBlockSize];
    // The raw bytes are kept as well as the decoded entry, because a new name is patched into them
    // further down.
    if (!volume->ReadBlock(headerBlock, header)) {
        Logger::Log(LogLevel::Error, "Failed to read file header block {}", headerBlock);
        return RefuseChange(reason, fmt::format("Block {} could not be read.", headerBlock));
    }
    if (!Entry::Decode(header, headerBlock, entry) || !entry.IsFile()) {
        Logger::Log(LogLevel::Error, "Block {} is not a file header", headerBlock);
        return RefuseChange(reason, fmt::format("Block {} holds no deleted file.", headerBlock));
    }
    // A header the bitmap calls used is a live file; linking it again would put it in two chains.
    if (!volume->IsBlockFree(headerBlock)) {
        Logger::Log(LogLevel::Error, "Restore refused: block {} ('{}') is a live file, not a deleted one", headerBlock,
                    entry.name);
        return RefuseChange(reason, fmt::format("'{}' is not deleted: it is a file on the disk.",
                                                AmigaTextCodec::NameToUtf8(entry.name)));
    }
    Entry parent;
    if (!volume->ReadEntry(entry.parent, parent) || (parent.secondaryType != kSecRoot && !parent.IsDirectory())) {
        Logger::Log(LogLevel::Error, "Failed to read parent directory block {}", entry.parent);
        return RefuseChange(
            reason, fmt::format("The folder '{}' was deleted from is gone.", AmigaTextCodec::NameToUtf8(entry.name)));
    }
    std::string why;
    if (!IsLiveDirectory(entry.parent, why)) {
        Logger::Log(LogLevel::Error, "Restore refused: the directory of '{}' (block {}) {}",
                    AmigaTextCodec::NameToUtf8(entry.name), entry.parent, why);
        return RefuseChange(
            reason, fmt::format("The folder '{}' was deleted from {}.", AmigaTextCodec::NameToUtf8(entry.name), why));
    }
    // The name may have been used again since the deletion, so a restored "Letter" can come back
    // as "Letter_1".
    const auto name = UniqueRestoreName(entry.name, FileOperations::EnumerateDir(volume.get(), entry.parent),
                                        volume->IsInternational());
    if (!name) {
        Logger::Log(LogLevel::Error, "Could not find unique name for restored file");
        return RefuseChange(reason, fmt::format("No free name is left for '{}' in its folder.",
                                                AmigaTextCodec::NameToUtf8(entry.name)));
    }

    // The blocks the file needs back: refuse when any of them now belongs to a live file.
    std::vector<uint32_t> blocks{headerBlock};
    FileBlocks fileBlocks;
    // The header alone is not enough: the data and extension blocks were freed with it and have to
    // be claimed again.
    if (volume->GetFileBlocks(headerBlock, fileBlocks)) {
        blocks.insert(blocks.end(), fileBlocks.data.begin(), fileBlocks.data.end());
        blocks.insert(blocks.end(), fileBlocks.extensions.begin(), fileBlocks.extensions.end());
    }
    // A block listed twice is refused as well: the second time it is named, as a block taken already.
    // Only free blocks are marked, and those lie inside the volume.
    std::vector<bool> listed(volume->BlockCount());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The order of the two tests matters: a block that is free lies inside the volume, so it
        // can serve as an index into listed.
        if (!volume->IsBlockFree(blocks[i]) || listed[blocks[i]]) {
            Logger::Log(LogLevel::Error, "Restore refused: block {} of '{}' now belongs to a live file", blocks[i],
                        entry.name);
            return RefuseChange(reason, fmt::format("'{}' cannot come back: another file now uses its block {}.",
                                                    entry.name, blocks[i]));
        }
        listed[blocks[i]] = true;
    }
    // From here on a return without a commit puts the bitmap and the header back as they were.
    Volume::Change change(*volume);
    // The blocks are claimed before the entry is linked, so nothing that needs a free block in
    // between can be given one of them.
    for (uint32_t b : blocks) volume->GetBitmap().SetFree(b, false);

    if (*name != entry.name) {
        header[kOffNameLen] = static_cast<uint8_t>(name->size());
        // The old name is wiped first, so no tail of a longer name stays behind the new one.
        std::memset(header + kOffName, 0, kMaxNameLen + 1);
        std::memcpy(header + kOffName, name->data(), name->size());
        // The checksum covers the name, so it is computed last; the block would otherwise be
        // rejected as damaged.
        PutBE32(header + kOffChecksum, NormalChecksum(header, kOffChecksum));
        if (!volume->WriteBlock(headerBlock, header)) {
            Logger::Log(LogLevel::Error, "Failed to update file header with new name");
            return RefuseChange(reason, fmt::format("The header of '{}' could not be written.",
                                                    AmigaTextCodec::NameToUtf8(entry.name)));
        }
    }
    std::string error;
    VolumeEditor editor(*volume);
    // LinkEntry is given only the block number, so the header on the disk must carry the final
    // name by now.
    if (!editor.LinkEntry(entry.parent, headerBlock, error)) {
        Logger::Log(LogLevel::Error, "Failed to update parent directory hash table");
        Logger::Log(LogLevel::Error, "AdfWrapper: {}", error);
        return RefuseChange(reason, fmt::format("'{}' could not be put back in its folder: {}",
                                                AmigaTextCodec::NameToUtf8(entry.name), error));
    }
    change.Commit();
    InvalidateCaches();
    Logger::Log(LogLevel::Info, "Restored file '{}' to sector {}", *name, headerBlock);
    return true;
}

// Lists the blocks of an entry and, for a folder, of everything below it. Blocks are added to the
// caller's list, and the visited set keeps an entry that is reached twice, or a ring of folders on
// a damaged disk, from being followed again.
void CollectAllBlocksInTree(const Volume* vol, uint32_t block, std::vector<uint32_t>& blocks,
                            std::set<uint32_t>& visited)
{
    if (!vol) return;
    // Depth first without recursion, so a deep (or crafted) tree cannot exhaust the stack.
    std::vector<uint32_t> pending{block};
    while (!pending.empty()) {
        const uint32_t b = pending.back();
        pending.pop_back();
        if (!visited.insert(b).second) continue;
        Entry entry;
        if (!vol->ReadEntry(b, entry)) continue;
        if (entry.IsFile()) {
            blocks.push_back(b);
            FileBlocks fileBlocks;
            if (vol->GetFileBlocks(b, fileBlocks)) {
                blocks.insert(blocks.end(), fileBlocks.data.begin(), fileBlocks.data.end());
                blocks.insert(blocks.end(), fileBlocks.extensions.begin(), fileBlocks.extensions.end());
            }
        } else if (entry.secondaryType == kSecRoot || entry.IsDirectory()) {
            blocks.push_back(b);
            const auto children = FileOperations::EnumerateDir(vol, b);
            // Pushed in reverse, because the last one pushed is taken first; the children are thus
            // handled in the order of the listing.
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->block);
        } else {
            // Other entries, such as links, add only their own block; what they point to belongs
            // to another entry.
            blocks.push_back(b);
        }
    }
}

// Deletes an entry if it is still live and overwrites its blocks with zeros. The block list is
// collected before the deletion, while the structures that lead to the blocks are still whole. The
// bitmap and the folder link then have to agree on whether the entry is live or deleted; if they
// do not, nothing is touched.
bool AdfHandler::ScrubFile(uint32_t headerBlock, std::string* reason)
{
    if (!RequireChangeable("scrub", reason)) return false;
    Entry entry;
    if (!volume->ReadEntry(headerBlock, entry)) {
        Logger::Log(LogLevel::Error, "Scrub failed: Could not read entry block {}", headerBlock);
        return RefuseChange(reason, fmt::format("Block {} holds no file or folder to scrub.", headerBlock));
    }
    std::vector<uint32_t> blocks;
    if (entry.IsFile()) {
        blocks = FileOperations::GetFileBlocks(volume.get(), headerBlock);
        if (blocks.empty()) {
            Logger::Log(LogLevel::Error, "Scrub failed: Could not retrieve file blocks for header {}", headerBlock);
            return RefuseChange(
                reason, fmt::format("The blocks of '{}' could not be read.", AmigaTextCodec::NameToUtf8(entry.name)));
        }
    } else {
        std::set<uint32_t> visited;
        CollectAllBlocksInTree(volume.get(), headerBlock, blocks, visited);
        if (blocks.empty()) {
            Logger::Log(LogLevel::Error, "Scrub failed: Could not collect blocks for directory {}", headerBlock);
            return RefuseChange(reason, fmt::format("The blocks of the folder '{}' could not be read.",
                                                    AmigaTextCodec::NameToUtf8(entry.name)));
        }
    }
    const bool alreadyDeleted = volume->IsBlockFree(headerBlock);
    // A live entry is deleted through the directory that really holds it: its parent field may name
    // another directory (damage, or a crafted image), where the same name is someone else's file.
    const bool linked = volume->FindEntry(entry.parent, entry.name) == headerBlock;
    // The root block belongs to no folder and is refused here as well.
    if (!alreadyDeleted && (entry.secondaryType == kSecRoot || !linked)) {
        Logger::Log(LogLevel::Error, "Scrub refused: block {} ('{}') is not linked into the directory it names",
                    headerBlock, entry.name);
        return RefuseChange(reason, fmt::format("'{}' is not in the folder its header names; it is left alone.",
                                                AmigaTextCodec::NameToUtf8(entry.name)));
    }
    // A header the bitmap calls free but a directory still links is a live file on a damaged bitmap.
    if (alreadyDeleted && linked) {
        Logger::Log(LogLevel::Error, "Scrub refused: block {} ('{}') is still linked into its directory", headerBlock,
                    entry.name);
        return RefuseChange(reason, fmt::format("'{}' is still in its folder; it is left alone.",
                                                AmigaTextCodec::NameToUtf8(entry.name)));
    }
    // DeleteFile has already filled in the reason when it fails, and it has put the entry back, so
    // no block is wiped.
    if (!alreadyDeleted && !DeleteFile(entry.parent, entry.name, reason)) {
        Logger::Log(LogLevel::Error, "Scrub failed: Standard delete failed for '{}'",
                    AmigaTextCodec::NameToUtf8(entry.name));
        return false;
    }
    const std::vector<uint8_t> zero(kBlockSize, 0);
    uint32_t written = 0;
    for (uint32_t b : blocks) {
        // After an earlier deletion some blocks may have gone to other files, and these must keep
        // their content. For an entry deleted just now the list was taken while it still owned the
        // blocks, so the test is not needed.
        if (alreadyDeleted && !volume->IsBlockFree(b)) {
            Logger::Log(LogLevel::Error, "Scrub: skipping sector {} — reallocated to a live file", b);
            continue;
        }
        // Written straight to the device, whose numbers start at the beginning of the image, hence
        // the added first block.
        if (device->WriteBlock(b + volume->FirstBlock(), zero.data()))
            ++written;
        else
            Logger::Log(LogLevel::Error, "Warning: Failed to scrub sector {}", b);
    }
    InvalidateCaches();
    Logger::Log(LogLevel::Info, "Scrubbed {} blocks for header {}", written, headerBlock);
    return true;
}

// The result is valid as soon as a volume is mounted. If the root block cannot be read, the name
// and the block range are filled in, while the dates stay at their defaults and both tables stay
// empty.
RootBlockInfo AdfHandler::GetRootBlockInfo() const
{
    RootBlockInfo info;
    if (!volume) return info;
    info.valid = true;
    info.volumeName = volume->Name();
    info.blockSize = volume->BlockSize();
    info.rootBlock = volume->RootBlock();
    info.firstBlock = volume->FirstBlock();
    info.lastBlock = volume->LastBlock();
    uint8_t root[kBlockSize];
    if (!volume->ReadBlock(volume->RootBlock(), root)) return info;
    info.created = StampToDateTime(root + kOffRootCreatedDays);
    info.lastModified = StampToDateTime(root + kOffRootAlteredDays);
    info.checksum = GetBE32(root + kOffChecksum);
    info.bitmapFlag = GetBE32Signed(root + kOffBitmapFlag);
    info.bitmapExtension = GetBE32(root + kOffBitmapExt);
    info.extension = GetBE32(root + kOffExtension);
    // Each slot holds the first block of a chain of entries, or 0 when it is empty, stored as
    // big-endian longs.
    info.hashTable.resize(kHashTableSize);
    for (uint32_t i = 0; i < kHashTableSize; ++i) info.hashTable[i] = GetBE32(root + kOffTable + i * 4);
    info.bitmapPages.resize(kBitmapPageCount);
    for (uint32_t i = 0; i < kBitmapPageCount; ++i) info.bitmapPages[i] = GetBE32(root + kOffBitmapPages + i * 4);
    return info;
}

}  // namespace vsl::core
