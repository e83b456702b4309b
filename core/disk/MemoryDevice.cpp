#include "core/disk/MemoryDevice.h"

#include "app/services/Logger.h"
#include "core/disk/GreaseweazelReader.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>

namespace vsl::core {

namespace {

std::atomic<int32_t> memCounter{0};
std::atomic<int32_t> lazyCounter{0};

uint32_t SectorsPerTrackFor(uint32_t totalBlocks)
{
    return totalBlocks < 160 ? 11 : totalBlocks / 160;
}

}  // namespace

MemoryDevice::MemoryDevice() = default;

MemoryDevice::~MemoryDevice() = default;

void MemoryDevice::Reset()
{
    device_.reset();
    deviceName_.clear();
    imageData_.clear();
    pristineBlocks_.clear();
    hasPristine_ = false;
    filePath_.clear();
    lazyReader_ = nullptr;
    modifiedBlocks_.clear();
    totalBlocks_ = 0;
    sectorsPerTrack_ = 11;
}

void MemoryDevice::Close()
{
    Reset();
}

bool MemoryDevice::IsOpen() const
{
    return device_ != nullptr && !imageData_.empty();
}

bool MemoryDevice::IsBlockCached(uint32_t block) const
{
    return lazyReader_ == nullptr || lazyReader_->IsBlockLoaded(block);
}

void MemoryDevice::PullLazyBlocks(uint32_t first, uint32_t count)
{
    if (lazyReader_ == nullptr) return;
    for (uint64_t i = first; i < uint64_t{first} + count && i < totalBlocks_; ++i) {
        const auto block = static_cast<uint32_t>(i);
        if (modifiedBlocks_.count(block) != 0) continue;
        const uint64_t offset = uint64_t{block} * kBlockSize;
        if (offset + kBlockSize > imageData_.size()) continue;
        if (!lazyReader_->CopyBlockIfLoaded(block, imageData_.data() + offset))
            lazyReader_->RequestCylinder(static_cast<int>(block / sectorsPerTrack_ / 2));
    }
}

amigafs::Device* MemoryDevice::OpenLazy(GreaseweazelReader* reader)
{
    Reset();
    if (reader == nullptr) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Cannot open lazy with null reader");
        return nullptr;
    }
    lazyReader_ = reader;
    // The device has the geometry of the disk being read (double or high density), whatever the
    // reader's buffer holds at this moment.
    imageData_ = reader->CopyBuffer();
    imageData_.resize(reader->ImageBytes(), 0);
    amigafs::Device* dev = CreateDevice("memory:floppy_" + std::to_string(++lazyCounter));
    Logger::Log(LogLevel::Info, "MemoryDevice: Opened lazy floppy reader ({} blocks)", totalBlocks_);
    return dev;
}

amigafs::Device* MemoryDevice::CreateDevice(const std::string& name)
{
    blockSize_ = kBlockSize;
    totalBlocks_ = static_cast<uint32_t>(std::min<size_t>(imageData_.size() / kBlockSize, UINT32_MAX));
    sectorsPerTrack_ = SectorsPerTrackFor(totalBlocks_);
    amigafs::SectorIo io;
    io.read = [this](uint32_t first, uint32_t count, uint8_t* dst) {
        PullLazyBlocks(first, count);
        return ReadSector(first, count, dst);
    };
    io.write = [this](uint32_t first, uint32_t count, const uint8_t* src) { return WriteSector(first, count, src); };
    device_ = std::make_unique<amigafs::Device>(name, totalBlocks_, std::move(io));
    deviceName_ = name;
    return device_.get();
}

amigafs::Device* MemoryDevice::Open(std::vector<uint8_t> bytes)
{
    Reset();
    if (bytes.empty()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Cannot open empty buffer");
        return nullptr;
    }
    if (bytes.size() > kMaxImageBytes) {
        Logger::Log(LogLevel::Error,
                    "MemoryDevice: a buffer of {} bytes cannot be opened as a disk image: it is "
                    "larger than any Amiga volume ({} bytes)",
                    bytes.size(), kMaxImageBytes);
        return nullptr;
    }
    imageData_ = std::move(bytes);
    hasPristine_ = true;
    const int32_t number = ++memCounter;
    amigafs::Device* dev = CreateDevice("memory:buffer_" + std::to_string(number));
    Logger::Log(LogLevel::Info, "MemoryDevice: Loaded {} blocks from memory buffer", totalBlocks_);
    return dev;
}

amigafs::Device* MemoryDevice::Open(const std::string& path)
{
    Reset();
    // Folders, devices and pipes report no usable size (or an endless one), and an image larger than
    // any volume could never be mounted: all are refused before a byte is allocated.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const auto refuse = [&path](const std::string& why) {
        Logger::Log(LogLevel::Error, "MemoryDevice: '{}' cannot be opened as a disk image: {}", path, why);
        return nullptr;
    };
    if (ec || !std::filesystem::exists(status)) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file: {}", path);
        return nullptr;
    }
    if (std::filesystem::is_directory(status)) return refuse("it is a folder");
    if (!std::filesystem::is_regular_file(status)) return refuse("it is a device or special file, not an image file");
    const uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) return refuse(ec.message());
    if (fileSize > kMaxImageBytes)
        return refuse(
            fmt::format("its {} bytes are more than any Amiga volume holds ({} bytes)", fileSize, kMaxImageBytes));
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file: {}", path);
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uintmax_t>(size) > kMaxImageBytes) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to read file: {}", path);
        return nullptr;
    }
    try {
        imageData_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        imageData_.clear();
        return refuse(fmt::format("there is not enough memory for its {} bytes", size));
    }
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(imageData_.data()), size)) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to read file: {}", path);
        imageData_.clear();
        return nullptr;
    }
    if (imageData_.empty()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to create ADF device for: {}", path);
        return nullptr;
    }
    hasPristine_ = true;
    filePath_ = path;
    amigafs::Device* dev = CreateDevice("memory:" + path);
    Logger::Log(LogLevel::Info, "MemoryDevice: Loaded {} ({} blocks) into memory buffer", path, totalBlocks_);
    return dev;
}

std::vector<bool> MemoryDevice::GetBlockModificationStatus() const
{
    std::vector<bool> flags(totalBlocks_, false);
    for (uint32_t b : modifiedBlocks_) {
        if (b < totalBlocks_) flags[b] = true;
    }
    return flags;
}

bool MemoryDevice::ReadSector(uint32_t first, uint32_t count, uint8_t* dst) const
{
    const uint64_t end = (uint64_t{first} + count) * blockSize_;
    if (end > imageData_.size()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Read out of bounds: sector={}, size={}", first, count);
        return false;
    }
    std::memcpy(dst, imageData_.data() + uint64_t{first} * blockSize_, size_t{count} * blockSize_);
    return true;
}

bool MemoryDevice::WriteSector(uint32_t first, uint32_t count, const uint8_t* src)
{
    const uint64_t end = (uint64_t{first} + count) * blockSize_;
    if (end > imageData_.size()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Write out of bounds: sector={}, size={}", first, count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t block = first + i;
        uint8_t* dst = imageData_.data() + uint64_t{block} * blockSize_;
        if (hasPristine_ && pristineBlocks_.count(block) == 0)
            pristineBlocks_.emplace(block, std::vector<uint8_t>(dst, dst + blockSize_));
        std::memcpy(dst, src + size_t{i} * blockSize_, blockSize_);
        modifiedBlocks_.insert(block);
    }
    return true;
}

std::vector<uint8_t> MemoryDevice::ReadBlockFromDisk(uint32_t block) const
{
    const uint64_t offset = uint64_t{block} * kBlockSize;
    if (hasPristine_) {
        if (offset + kBlockSize > imageData_.size()) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Block out of bounds: {}", block);
            return {};
        }
        const auto it = pristineBlocks_.find(block);
        if (it != pristineBlocks_.end()) return it->second;
        return {imageData_.begin() + static_cast<std::ptrdiff_t>(offset),
                imageData_.begin() + static_cast<std::ptrdiff_t>(offset + kBlockSize)};
    }
    if (!filePath_.empty()) {
        if (offset + kBlockSize > imageData_.size()) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Block out of bounds: {}", block);
            return {};
        }
        std::ifstream in(filePath_, std::ios::binary);
        if (!in) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file for reading: {}", filePath_);
            return {};
        }
        std::vector<uint8_t> data(kBlockSize);
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(data.data()), kBlockSize)) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to read block {} from file", block);
            return {};
        }
        return data;
    }
    Logger::Log(LogLevel::Error, "MemoryDevice: No file path to read from");
    return {};
}

bool MemoryDevice::RevertBlock(uint32_t block)
{
    if (modifiedBlocks_.count(block) == 0) return true;
    const uint64_t offset = uint64_t{block} * kBlockSize;
    if (hasPristine_) {
        const auto it = pristineBlocks_.find(block);
        if (it == pristineBlocks_.end() || offset + kBlockSize > imageData_.size()) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Revert block out of bounds: {}", block);
            return false;
        }
        std::memcpy(imageData_.data() + offset, it->second.data(), kBlockSize);
        modifiedBlocks_.erase(block);
        return true;
    }
    if (!filePath_.empty()) {
        std::ifstream in(filePath_, std::ios::binary);
        if (!in) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file for revert: {}", filePath_);
            return false;
        }
        if (offset + kBlockSize > imageData_.size()) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Revert block out of bounds: {}", block);
            return false;
        }
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(imageData_.data() + offset), kBlockSize)) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to read block {} from file", block);
            return false;
        }
        modifiedBlocks_.erase(block);
        return true;
    }
    Logger::Log(LogLevel::Error, "MemoryDevice: No file path to revert from and no original data");
    return false;
}

bool MemoryDevice::SaveAs(const std::string& path)
{
    if (!IsOpen()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: No data to save");
        return false;
    }
    // A crash or a full disk half-way must not leave a truncated image behind: write a temporary file
    // beside the target and rename it over the target only once it is complete.
    const std::filesystem::path target(path);
    std::filesystem::path temp = target;
    temp += ".vsltmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file for writing: {}", path);
            return false;
        }
        out.write(reinterpret_cast<const char*>(imageData_.data()), static_cast<std::streamsize>(imageData_.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to write file: {}", path);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to write file: {}", path);
        return false;
    }
    Logger::Log(LogLevel::Info, "MemoryDevice: Saved {} bytes to {}", imageData_.size(), path);
    return true;
}

bool MemoryDevice::Save()
{
    if (!IsOpen() || filePath_.empty()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: No file to save");
        return false;
    }
    return SaveAs(filePath_);
}

}  // namespace vsl::core
