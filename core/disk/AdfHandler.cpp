#include "core/disk/AdfHandler.h"

#include "app/services/Logger.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/BlockReader.h"
#include "core/disk/FileOperations.h"
#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>

namespace vsl::core {

using namespace amigafs;

namespace {

const std::vector<uint8_t> kEmptyBytes;
const std::string kEmptyString;
const std::set<uint32_t> kEmptySet;

std::string DosTypeText(const std::array<char, 3>& id, uint8_t flag)
{
    std::string text;
    for (char c : id) {
        if (c == 0)
            break;
        text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return flag <= 9 ? fmt::format("{}{}", text, flag) : fmt::format("{}${:02X}", text, flag);
}

RootBlockInfo::DateTime StampToDateTime(const uint8_t* p)
{
    const uint32_t days = GetBE32(p);
    const uint32_t minutes = GetBE32(p + 4);
    const uint32_t ticks = GetBE32(p + 8);
    const CalendarDate date = DaysToDate(days);
    return {date.year, date.month, date.day, static_cast<int32_t>(minutes / 60), static_cast<int32_t>(minutes % 60),
            static_cast<int32_t>(ticks / 50)};
}

}  // namespace

AdfHandler::AdfHandler() : memoryDevice(std::make_unique<MemoryDevice>()) {}

AdfHandler::~AdfHandler() { Unmount(); }

AdfHandler::AdfHandler(AdfHandler&& other) noexcept
    : writeProtected(other.writeProtected),
      memoryDevice(std::move(other.memoryDevice)),
      device(other.device),
      volume(std::move(other.volume))
{
    other.device = nullptr;
}

AdfHandler& AdfHandler::operator=(AdfHandler&& other) noexcept
{
    if (this == &other)
        return *this;
    Unmount();
    writeProtected = other.writeProtected;
    memoryDevice = std::move(other.memoryDevice);
    device = other.device;
    volume = std::move(other.volume);
    other.device = nullptr;
    blockOwners.clear();
    modifiedBlocksView.clear();
    selectedPartition = 0;
    ClearBlockTypeCache();
    InvalidateCaches();
    return *this;
}

void AdfHandler::ClearBlockTypeCache()
{
    blockTypesValid = false;
    blockTypesCache.clear();
}

void AdfHandler::InvalidateCaches()
{
    blockTypesValid = false;
    freeBlocksCache = -1;
}

void AdfHandler::InvalidateBlockTypesCache() { InvalidateCaches(); }

void AdfHandler::Unmount()
{
    ClearBlockTypeCache();
    volume.reset();
    device = nullptr;
    if (memoryDevice)
        memoryDevice->Close();
}

bool AdfHandler::Mount(std::vector<uint8_t> bytes)
{
    Unmount();
    if (!memoryDevice)
        memoryDevice = std::make_unique<MemoryDevice>();
    Device* opened = memoryDevice->Open(std::move(bytes));
    if (!opened) {
        Logger::Log(LogLevel::Error, "Failed to open device from memory buffer");
        return false;
    }
    return MountOpened(opened, {});
}

bool AdfHandler::Mount(const std::string& path)
{
    Unmount();
    if (!memoryDevice)
        memoryDevice = std::make_unique<MemoryDevice>();
    Device* opened = memoryDevice->Open(path);
    if (!opened) {
        Logger::Log(LogLevel::Error, "Failed to open device into memory: {}", path);
        return false;
    }
    return MountOpened(opened, path);
}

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
    if (!device->Volumes().empty())
        MountVolume(0);
    return true;
}

bool AdfHandler::MountVolume(size_t index)
{
    volume = Volume::Mount(*device, index, false);
    return volume != nullptr;
}

bool AdfHandler::IsPartitionedDevice() const { return device && device->IsPartitioned(); }

std::vector<AdfHandler::PartitionInfo> AdfHandler::GetPartitions() const
{
    std::vector<PartitionInfo> list;
    if (!IsPartitionedDevice() || !device->IsMounted())
        return list;
    const auto& spans = device->Volumes();
    for (size_t i = 0; i < spans.size(); ++i) {
        PartitionInfo info;
        info.index = static_cast<int32_t>(i);
        info.name = spans[i].name.empty() ? fmt::format("Partition {}", i) : spans[i].name;
        info.firstBlock = spans[i].firstBlock;
        info.lastBlock = spans[i].lastBlock;
        std::array<char, 3> id = spans[i].fsId;
        uint8_t flag = spans[i].dosType;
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

bool AdfHandler::SelectPartition(int index)
{
    if (!IsPartitionedDevice())
        return device != nullptr && index == 0 && volume != nullptr;
    const auto count = static_cast<int64_t>(device->Volumes().size());
    if (index >= count || index < -1)
        return false;
    ClearBlockTypeCache();
    blockOwners.clear();
    freeBlocksCache = -1;
    volume.reset();
    selectedPartition = index;
    if (index == -1)
        return true;
    if (MountVolume(static_cast<size_t>(index))) {
        Logger::Log(LogLevel::Info, "AdfWrapper: browsing partition {} ('{}')", index, volume->Name());
        return true;
    }
    Logger::Log(LogLevel::Warning,
                "AdfWrapper: partition {} has no filesystem adflib can mount; showing the whole image raw", index);
    selectedPartition = -1;
    return false;
}

uint32_t AdfHandler::GetPartitionOffset() const { return volume ? volume->FirstBlock() : 0; }

uint32_t AdfHandler::GetTotalBlocks() const
{
    if (!device)
        return 0;
    if (volume && device->IsPartitioned())
        return volume->LastBlock() - volume->FirstBlock() + 1;
    if (!volume && device->IsPartitioned())
        return device->SizeInBlocks();
    const Geometry& g = device->GetGeometry();
    return g.cylinders * g.heads * g.sectors;
}

uint32_t AdfHandler::BlocksInView() const { return GetTotalBlocks(); }

bool AdfHandler::RequireWritable(const char* operation) const
{
    if (!writeProtected)
        return true;
    Logger::Log(LogLevel::Warning, "Blocked {} on write-protected image '{}'", operation, GetFilePath());
    return false;
}

bool AdfHandler::Format(const std::string& volumeName, bool ofs)
{
    if (!RequireWritable("format"))
        return false;
    if (!device)
        return false;
    std::string error;
    if (!Formatter::FormatFloppy(*device, volumeName, ofs ? 0 : 1, std::time(nullptr), error)) {
        Logger::Log(LogLevel::Error, "AdfWrapper: format failed: {}", error);
        return false;
    }
    volume.reset();
    selectedPartition = 0;
    MountVolume(0);
    InvalidateCaches();
    return true;
}

bool AdfHandler::CreateBlank(const std::string& path, const std::string& volumeName, bool ofs)
{
    constexpr size_t kFloppyBytes = 901120;
    {
        std::ofstream probe(path, std::ios::binary | std::ios::trunc);
        if (!probe)
            return false;
    }
    AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(kFloppyBytes, 0))) {
        Logger::Log(LogLevel::Error, "Failed to size new ADF file: {}", path);
        return false;
    }
    handler.SetWriteProtected(false);
    if (!handler.Format(volumeName, ofs))
        return false;
    if (!handler.SaveAs(path)) {
        Logger::Log(LogLevel::Error, "Failed to flush new ADF file: {}", path);
        return false;
    }
    return true;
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
    if (!memoryDevice->SaveAs(path))
        return false;
    memoryDevice->SetFilePath(path);
    return true;
}

bool AdfHandler::HasUnsavedChanges() const { return memoryDevice && !memoryDevice->GetModifiedBlocks().empty(); }

void AdfHandler::ClearModifiedState()
{
    if (memoryDevice)
        memoryDevice->ClearModifiedBlocks();
}

const std::vector<uint8_t>& AdfHandler::GetImageContent() const
{
    return memoryDevice ? memoryDevice->GetData() : kEmptyBytes;
}

const std::vector<uint8_t>& AdfHandler::GetFileContent() const
{
    return memoryDevice && memoryDevice->IsOpen() ? memoryDevice->GetData() : kEmptyBytes;
}

const std::string& AdfHandler::GetFilePath() const { return memoryDevice ? memoryDevice->GetFilePath() : kEmptyString; }

std::vector<uint8_t> AdfHandler::ReadBlock(uint32_t block) const
{
    return BlockReader::ReadBlock(volume.get(), device, block);
}

std::vector<uint8_t> AdfHandler::ReadBlockFromDisk(uint32_t block) const
{
    if (!memoryDevice)
        return {};
    return memoryDevice->ReadBlockFromDisk(block + GetPartitionOffset());
}

std::string AdfHandler::ReadFileContent(uint32_t headerBlock) const
{
    return FileOperations::ReadFileContent(volume.get(), headerBlock, [this](uint32_t n) {
        return BlockReader::ReadBlock(volume.get(), device, n);
    });
}

std::vector<uint32_t> AdfHandler::GetFileBlocks(uint32_t headerBlock) const
{
    return FileOperations::GetFileBlocks(volume.get(), headerBlock);
}

FileNode AdfHandler::GetFileTree() const { return FileOperations::GetFileTree(volume.get()); }

void AdfHandler::RefreshVolumeState()
{
    if (volume && !volume->Reload())
        Logger::Log(LogLevel::Warning, "AdfWrapper: the volume's root block no longer reads as a root block");
}

bool AdfHandler::WriteBlock(uint32_t block, const std::vector<uint8_t>& data)
{
    if (!RequireWritable("write block"))
        return false;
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
        InvalidateCaches();
        return true;
    }
    return false;
}

bool AdfHandler::ClearBlock(uint32_t block)
{
    if (!RequireWritable("clear block"))
        return false;
    if (!volume)
        return false;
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
    if (!RequireWritable("revert block"))
        return false;
    if (!memoryDevice)
        return false;
    if (!memoryDevice->RevertBlock(block + GetPartitionOffset()))
        return false;
    RefreshVolumeState();
    return true;
}

bool AdfHandler::IsBlockModified(uint32_t block) const
{
    return memoryDevice && memoryDevice->IsBlockModified(block + GetPartitionOffset());
}

const std::set<uint32_t>& AdfHandler::GetModifiedBlocks()
{
    if (!memoryDevice)
        return kEmptySet;
    const uint32_t offset = GetPartitionOffset();
    if (offset == 0 && !IsPartitionedDevice())
        return memoryDevice->GetModifiedBlocks();
    const uint64_t end = uint64_t{offset} + BlocksInView();
    modifiedBlocksView.clear();
    for (uint32_t b : memoryDevice->GetModifiedBlocks()) {
        if (b >= offset && b < end)
            modifiedBlocksView.insert(b - offset);
    }
    return modifiedBlocksView;
}

std::vector<bool> AdfHandler::GetBlockModificationStatus() const
{
    if (!memoryDevice)
        return {};
    std::vector<bool> deviceFlags = memoryDevice->GetBlockModificationStatus();
    const uint32_t offset = GetPartitionOffset();
    if (offset == 0 && !IsPartitionedDevice())
        return deviceFlags;
    const uint32_t count = BlocksInView();
    std::vector<bool> flags(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t b = uint64_t{offset} + i;
        if (b < deviceFlags.size())
            flags[i] = deviceFlags[b];
    }
    return flags;
}

bool AdfHandler::IsBlockCached(uint32_t block) const
{
    return !memoryDevice || memoryDevice->IsBlockCached(block + GetPartitionOffset());
}

bool AdfHandler::IsBlockFree(uint32_t block) const
{
    if (!volume || block < 2)
        return false;
    return volume->IsBlockFree(block);
}

uint32_t AdfHandler::GetFreeBlocks()
{
    if (!volume)
        return 0;
    if (freeBlocksCache < 0)
        freeBlocksCache = volume->CountFreeBlocks();
    return static_cast<uint32_t>(freeBlocksCache);
}

std::vector<bool> AdfHandler::GetBlockUsage() const { return BlockReader::GetBlockUsage(volume.get()); }

std::vector<bool> AdfHandler::GetZeroFilledBlocks() const
{
    return BlockReader::GetZeroFilledBlocks(volume.get(), device, [this](uint32_t n) { return IsBlockCached(n); });
}

std::vector<std::string> AdfHandler::GetAllBlockTypes()
{
    if (blockTypesValid)
        return blockTypesCache;
    blockOwners.clear();
    const RootBlockInfo root = GetRootBlockInfo();
    blockTypesCache = BlockAnalyzer::GetAllBlockTypes(volume.get(), device, root,
                                                      [this](uint32_t n) { return IsBlockCached(n); }, &blockOwners);
    blockTypesValid = true;
    return blockTypesCache;
}

BlockDetails AdfHandler::AnalyzeBlock(uint32_t block, std::span<const uint8_t> data) const
{
    BlockDetails details = BlockAnalyzer::AnalyzeBlock(volume.get(), device, block, data, [this](uint32_t n) {
        return BlockReader::ReadBlock(volume.get(), device, n);
    });
    if (details.ownerHeaderBlock == 0) {
        const auto it = blockOwners.find(block);
        if (it != blockOwners.end()) {
            details.ownerHeaderBlock = it->second;
            details.isDataBlock = true;
        }
    }
    if (volume && block > 1 && details.primaryType == kTypeHeader && details.secondaryType == kSecFile &&
        volume->IsBlockFree(block))
        details.isDeletedHeader = true;
    return details;
}

DiskInfo AdfHandler::GetDiskInfo()
{
    DiskInfo info;
    if (!device)
        return info;
    const Geometry& g = device->GetGeometry();
    info.cylinders = static_cast<int32_t>(g.cylinders);
    info.heads = static_cast<int32_t>(g.heads);
    info.sectors = static_cast<int32_t>(g.sectors);
    if (!volume) {
        info.volumeName = "Raw Device";
        info.fileSystem = "NDOS";
        info.totalBytes = device->SizeInBlocks() * kBlockSize;
        info.usedBytes = info.totalBytes;
        info.usage = 1.0f;
        info.readOnly = device->IsReadOnly();
        return info;
    }
    if (device->IsPartitioned() && g.heads * g.sectors != 0)
        info.cylinders = static_cast<int32_t>(GetTotalBlocks() / (g.heads * g.sectors));
    info.volumeName = volume->Name().empty() ? "Unnamed" : volume->Name();
    if (device->IsPartitioned()) {
        std::vector<uint8_t> root(kBlockSize);
        if (volume->ReadBlock(volume->RootBlock(), root.data()) && root[kOffNameLen] != 0) {
            const size_t len = std::min<size_t>(root[kOffNameLen], 31);
            info.volumeName.assign(reinterpret_cast<const char*>(root.data() + kOffName), len);
        }
    }
    info.fileSystem = volume->IsDos() ? (volume->IsFfs() ? "FFS" : "OFS") : "AmigaDOS";
    const uint32_t freeBlocks = GetFreeBlocks();
    const uint32_t blocks = volume->LastBlock() - volume->FirstBlock() + 1;
    const uint32_t bsize = volume->BlockSize();
    info.totalBytes = bsize * blocks;
    info.usedBytes = bsize * (blocks - freeBlocks);
    info.freeBytes = bsize * freeBlocks;
    if (blocks != 0)
        info.usage = static_cast<float>(blocks - freeBlocks) / static_cast<float>(blocks);
    info.readOnly = volume->IsReadOnly();
    return info;
}

RootBlockInfo AdfHandler::GetRootBlockInfo() const
{
    RootBlockInfo info;
    if (!volume)
        return info;
    info.valid = true;
    info.volumeName = volume->Name();
    info.blockSize = volume->BlockSize();
    info.rootBlock = volume->RootBlock();
    info.firstBlock = volume->FirstBlock();
    info.lastBlock = volume->LastBlock();
    uint8_t root[kBlockSize];
    if (!volume->ReadBlock(volume->RootBlock(), root))
        return info;
    info.created = StampToDateTime(root + kOffRootCreatedDays);
    info.lastModified = StampToDateTime(root + kOffRootAlteredDays);
    info.checksum = GetBE32(root + kOffChecksum);
    info.bitmapFlag = GetBE32Signed(root + kOffBitmapFlag);
    info.bitmapExtension = GetBE32(root + kOffBitmapExt);
    info.extension = GetBE32(root + kOffExtension);
    info.hashTable.resize(kHashTableSize);
    for (uint32_t i = 0; i < kHashTableSize; ++i)
        info.hashTable[i] = GetBE32(root + kOffTable + i * 4);
    info.bitmapPages.resize(kBitmapPageCount);
    for (uint32_t i = 0; i < kBitmapPageCount; ++i)
        info.bitmapPages[i] = GetBE32(root + kOffBitmapPages + i * 4);
    return info;
}

}  // namespace vsl::core
