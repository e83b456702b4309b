#include "core/disk/MemoryDevice.h"

#include "app/services/Logger.h"
#include "core/disk/GreaseweazelReader.h"
#include "core/settings/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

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
    borrowed_ = nullptr;
    fileBuffer_.reset();
    chunkLoaded_.clear();
    fileFd_.Reset();
    openedIdentity_ = {};
    size_ = 0;
    pristineBytes_.clear();
    pristineOrder_.clear();
    pristineKept_.clear();
    pristineIndex_.clear();
    hasPristine_ = false;
    filePath_.clear();
    hostFile_.reset();
    lazyReader_ = nullptr;
    modifiedBits_.clear();
    modifiedCount_ = 0;
    modifiedList_.clear();
    modifiedListStale_ = false;
    totalBlocks_ = 0;
    sectorsPerTrack_ = 11;
}

void MemoryDevice::Close()
{
    Reset();
}

bool MemoryDevice::IsOpen() const
{
    return device_ != nullptr && size_ != 0;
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
        if (IsBlockModified(block)) continue;
        const uint64_t offset = uint64_t{block} * kBlockSize;
        if (offset + kBlockSize > size_) continue;
        if (!lazyReader_->CopyBlockIfLoaded(block, Bytes() + offset))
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
    size_ = imageData_.size();
    amigafs::Device* dev = CreateDevice("memory:floppy_" + std::to_string(++lazyCounter));
    Logger::Log(LogLevel::Info, "MemoryDevice: Opened lazy floppy reader ({} blocks)", totalBlocks_);
    return dev;
}

amigafs::Device* MemoryDevice::CreateDevice(const std::string& name)
{
    blockSize_ = kBlockSize;
    totalBlocks_ = static_cast<uint32_t>(std::min<uint64_t>(size_ / kBlockSize, UINT32_MAX));
    sectorsPerTrack_ = SectorsPerTrackFor(totalBlocks_);
    amigafs::SectorIo io;
    io.read = [this](uint32_t first, uint32_t count, uint8_t* dst) {
        PullLazyBlocks(first, count);
        return ReadSector(first, count, dst);
    };
    io.write = [this](uint32_t first, uint32_t count, const uint8_t* src) { return WriteSector(first, count, src); };
    io.view = [this](uint32_t first, uint32_t count) { return SectorsInPlace(first, count); };
    device_ = std::make_unique<amigafs::Device>(name, totalBlocks_, std::move(io));
    deviceName_ = name;
    return device_.get();
}

namespace {

// A buffer that can be opened as an image: not empty, and no larger than any volume; logs why not.
bool OpenableBuffer(size_t size)
{
    if (size == 0) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Cannot open empty buffer");
        return false;
    }
    if (size > MemoryDevice::kMaxImageBytes) {
        Logger::Log(LogLevel::Error,
                    "MemoryDevice: a buffer of {} bytes cannot be opened as a disk image: it is "
                    "larger than any Amiga volume ({} bytes)",
                    size, MemoryDevice::kMaxImageBytes);
        return false;
    }
    return true;
}

}  // namespace

amigafs::Device* MemoryDevice::Open(std::vector<uint8_t> bytes)
{
    Reset();
    if (!OpenableBuffer(bytes.size())) return nullptr;
    imageData_ = std::move(bytes);
    size_ = imageData_.size();
    return OpenedFromMemory();
}

amigafs::Device* MemoryDevice::OpenBorrowed(std::span<const uint8_t> bytes)
{
    Reset();
    if (!OpenableBuffer(bytes.size())) return nullptr;
    borrowed_ = bytes.data();
    size_ = bytes.size();
    return OpenedFromMemory();
}

amigafs::Device* MemoryDevice::OpenedFromMemory()
{
    hasPristine_ = true;
    const int32_t number = ++memCounter;
    amigafs::Device* dev = CreateDevice("memory:buffer_" + std::to_string(number));
    Logger::Log(LogLevel::Info, "MemoryDevice: Loaded {} blocks from memory buffer", totalBlocks_);
    return dev;
}

void MemoryDevice::TakeIn() const
{
    if (borrowed_ == nullptr) return;
    imageData_.assign(borrowed_, borrowed_ + size_);
    borrowed_ = nullptr;
}

amigafs::Device* MemoryDevice::Open(const std::string& path)
{
    Reset();
    // Folders, devices and pipes are refused before they are opened for reading, and an image larger
    // than any volume could never be mounted: it is refused before a byte is allocated.
    HostFileInfo host;
    std::string error;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file: {}", path);
        return nullptr;
    }
    uint64_t size = 0;
    platform::UniqueFd fd(OpenRegularFile(path, kMaxImageBytes, size, &host, error));
    if (!fd) {
        Logger::Log(LogLevel::Error, "MemoryDevice: '{}' cannot be opened as a disk image: {}", path, error);
        return nullptr;
    }
    if (size == 0) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Failed to create ADF device for: {}", path);
        return nullptr;
    }
    if (size <= kReadWholeBytes) {
        std::vector<uint8_t> bytes;
        if (!ReadRegularFile(path, kMaxImageBytes, bytes, &host, error)) {
            Logger::Log(LogLevel::Error, "MemoryDevice: '{}' cannot be opened as a disk image: {}", path, error);
            return nullptr;
        }
        if (bytes.empty()) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to create ADF device for: {}", path);
            return nullptr;
        }
        imageData_ = std::move(bytes);
        size_ = imageData_.size();
    } else {
        // Left uncleared: every byte is read from the file before it is used.
        try {
            fileBuffer_.reset(new uint8_t[size]);
        } catch (const std::bad_alloc&) {
            Logger::Log(LogLevel::Error, "MemoryDevice: there is not enough memory to open the {} bytes of '{}'", size,
                        path);
            return nullptr;
        }
        chunkLoaded_.assign(static_cast<size_t>((size + kChunkBytes - 1) / kChunkBytes), false);
        fileFd_ = std::move(fd);
        openedIdentity_ = host.identity;
        size_ = size;
    }
    hasPristine_ = true;
    AttachHostFile(path, host);
    amigafs::Device* dev = CreateDevice("memory:" + path);
    Logger::Log(LogLevel::Info, "MemoryDevice: Loaded {} ({} blocks) into memory buffer", path, totalBlocks_);
    return dev;
}

bool MemoryDevice::EnsureLoaded(uint64_t offset, uint64_t length) const
{
    if (!fileBuffer_ || length == 0) return true;
    const uint64_t last = std::min(offset + length, size_) - 1;
    for (uint64_t chunk = offset / kChunkBytes; chunk <= last / kChunkBytes; ++chunk) {
        if (chunkLoaded_[static_cast<size_t>(chunk)]) continue;
        // A file changed in place since it was opened would give blocks of two different images: its
        // blocks not read yet are refused instead.
        struct stat now {};
        if (::fstat(fileFd_.Get(), &now) != 0 || IdentityOf(now) != openedIdentity_) {
            Logger::Log(LogLevel::Error,
                        "MemoryDevice: '{}' was changed by another program since it was opened; its blocks not read "
                        "yet cannot be read",
                        filePath_);
            return false;
        }
        const uint64_t start = chunk * kChunkBytes;
        const uint64_t bytes = std::min(kChunkBytes, size_ - start);
        uint64_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(fileFd_.Get(), fileBuffer_.get() + start + done,
                                      static_cast<size_t>(bytes - done), static_cast<off_t>(start + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Logger::Log(LogLevel::Error, "MemoryDevice: '{}' cannot be read at byte {}: {}", filePath_,
                            start + done, n == 0 ? "the file became shorter" : std::strerror(errno));
                return false;
            }
            done += static_cast<uint64_t>(n);
        }
        chunkLoaded_[static_cast<size_t>(chunk)] = true;
    }
    return true;
}

const std::vector<uint8_t>& MemoryDevice::GetData() const
{
    TakeIn();
    if (!fileBuffer_) return imageData_;
    // Read to the end, then held like an image opened from bytes.
    if (!EnsureLoaded(0, size_)) {
        static const std::vector<uint8_t> kNothing;
        return kNothing;
    }
    imageData_.assign(fileBuffer_.get(), fileBuffer_.get() + size_);
    fileBuffer_.reset();
    chunkLoaded_.clear();
    fileFd_.Reset();
    return imageData_;
}

void MemoryDevice::AttachHostFile(const std::string& path, const HostFileInfo& host)
{
    filePath_ = path;
    hostFile_ = host;
}

std::vector<bool> MemoryDevice::GetBlockModificationStatus() const
{
    // From the bits, not the list: the list is made on demand, and this is what the windows ask
    // while other readers may ask too.
    std::vector<bool> flags(totalBlocks_, false);
    for (uint32_t b = 0; b < totalBlocks_; ++b) flags[b] = IsBlockModified(b);
    return flags;
}

const std::set<uint32_t>& MemoryDevice::GetModifiedBlocks() const
{
    if (modifiedListStale_) {
        modifiedList_.clear();
        for (size_t word = 0; word < modifiedBits_.size(); ++word) {
            for (uint64_t bits = modifiedBits_[word]; bits != 0; bits &= bits - 1)
                modifiedList_.insert(modifiedList_.end(), static_cast<uint32_t>(word * 64 + std::countr_zero(bits)));
        }
        modifiedListStale_ = false;
    }
    return modifiedList_;
}

void MemoryDevice::ClearModifiedBlocks()
{
    std::fill(modifiedBits_.begin(), modifiedBits_.end(), 0);
    modifiedCount_ = 0;
    modifiedListStale_ = true;
}

void MemoryDevice::MarkModified(uint32_t block, bool modified)
{
    if (modifiedBits_.empty()) modifiedBits_.assign((size_t{totalBlocks_} + 63) / 64, 0);
    uint64_t& word = modifiedBits_[block / 64];
    const uint64_t bit = uint64_t{1} << (block % 64);
    if (((word & bit) != 0) == modified) return;
    word ^= bit;
    modified ? ++modifiedCount_ : --modifiedCount_;
    modifiedListStale_ = true;
}

bool MemoryDevice::ReadSector(uint32_t first, uint32_t count, uint8_t* dst) const
{
    const uint64_t end = (uint64_t{first} + count) * blockSize_;
    if (end > size_) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Read out of bounds: sector={}, size={}", first, count);
        return false;
    }
    const uint64_t offset = uint64_t{first} * blockSize_;
    if (!EnsureLoaded(offset, end - offset)) return false;
    std::memcpy(dst, View() + offset, size_t{count} * blockSize_);
    return true;
}

const uint8_t* MemoryDevice::SectorsInPlace(uint32_t first, uint32_t count) const
{
    // A floppy still being read gives its blocks through the copying road, which pulls them in first.
    if (lazyReader_ != nullptr || count == 0) return nullptr;
    const uint64_t offset = uint64_t{first} * blockSize_;
    const uint64_t length = uint64_t{count} * blockSize_;
    if (offset + length > size_) return nullptr;
    // Only an image read from its file in chunks has chunks to load.
    if (fileBuffer_ && !EnsureLoaded(offset, length)) return nullptr;
    return View() + offset;
}

bool MemoryDevice::WriteSector(uint32_t first, uint32_t count, const uint8_t* src)
{
    const uint64_t end = (uint64_t{first} + count) * blockSize_;
    if (end > size_) {
        Logger::Log(LogLevel::Error, "MemoryDevice: Write out of bounds: sector={}, size={}", first, count);
        return false;
    }
    // The bytes as opened are kept for every written block, so its chunk is read first.
    if (!EnsureLoaded(uint64_t{first} * blockSize_, end - uint64_t{first} * blockSize_)) return false;
    TakeIn();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t block = first + i;
        uint8_t* dst = Bytes() + uint64_t{block} * blockSize_;
        if (hasPristine_) {
            // The bytes as opened, kept the first time the block is written.
            if (pristineKept_.empty()) {
                pristineKept_.assign((size_t{totalBlocks_} + 63) / 64, 0);
                // Room for the blocks of a typical first change at once, so they are not copied as it grows.
                pristineBytes_.reserve(size_t{kReservedPristine} * kBlockSize);
                pristineOrder_.reserve(kReservedPristine);
            }
            uint64_t& kept = pristineKept_[block / 64];
            const uint64_t bit = uint64_t{1} << (block % 64);
            if ((kept & bit) == 0) {
                kept |= bit;
                pristineOrder_.push_back(block);
                pristineBytes_.insert(pristineBytes_.end(), dst, dst + kBlockSize);
            }
        }
        std::memcpy(dst, src + size_t{i} * blockSize_, blockSize_);
        MarkModified(block, true);
    }
    return true;
}

const uint8_t* MemoryDevice::PristineBlock(uint32_t block) const
{
    if (block >= totalBlocks_ || pristineKept_.empty() || ((pristineKept_[block / 64] >> (block % 64)) & 1u) == 0)
        return nullptr;
    if (pristineIndex_.size() != pristineOrder_.size()) {
        pristineIndex_.clear();
        pristineIndex_.reserve(pristineOrder_.size());
        for (uint32_t i = 0; i < pristineOrder_.size(); ++i) pristineIndex_.emplace_back(pristineOrder_[i], i);
        std::sort(pristineIndex_.begin(), pristineIndex_.end());
    }
    const auto it = std::lower_bound(pristineIndex_.begin(), pristineIndex_.end(), std::make_pair(block, 0u));
    return pristineBytes_.data() + size_t{it->second} * kBlockSize;
}

std::vector<uint8_t> MemoryDevice::ReadBlockFromDisk(uint32_t block) const
{
    const uint64_t offset = uint64_t{block} * kBlockSize;
    if (hasPristine_) {
        if (offset + kBlockSize > size_) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Block out of bounds: {}", block);
            return {};
        }
        if (const uint8_t* pristine = PristineBlock(block)) return {pristine, pristine + kBlockSize};
        if (!EnsureLoaded(offset, kBlockSize)) return {};
        return {View() + offset, View() + offset + kBlockSize};
    }
    if (!filePath_.empty()) {
        if (offset + kBlockSize > size_) {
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
    if (!IsBlockModified(block)) return true;
    const uint64_t offset = uint64_t{block} * kBlockSize;
    if (hasPristine_) {
        const uint8_t* pristine = PristineBlock(block);
        if (pristine == nullptr || offset + kBlockSize > size_) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Revert block out of bounds: {}", block);
            return false;
        }
        TakeIn();
        std::memcpy(Bytes() + offset, pristine, kBlockSize);
        MarkModified(block, false);
        return true;
    }
    if (!filePath_.empty()) {
        std::ifstream in(filePath_, std::ios::binary);
        if (!in) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to open file for revert: {}", filePath_);
            return false;
        }
        if (offset + kBlockSize > size_) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Revert block out of bounds: {}", block);
            return false;
        }
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(Bytes() + offset), kBlockSize)) {
            Logger::Log(LogLevel::Error, "MemoryDevice: Failed to read block {} from file", block);
            return false;
        }
        MarkModified(block, false);
        return true;
    }
    Logger::Log(LogLevel::Error, "MemoryDevice: No file path to revert from and no original data");
    return false;
}

bool MemoryDevice::WriteImage(const std::string& path, bool overwriteChanged)
{
    std::string& error = lastSaveError_;
    error.clear();
    if (!IsOpen()) {
        error = "There is no image to save.";
        lastSaveStatus_ = SafeWriteStatus::Failed;
        return false;
    }
    // A crash or a full disk half-way must not leave a truncated image behind, a link is saved into the
    // file it names, and the file keeps its mode and owner; see WriteFileSafely.
    SafeWriteOptions options;
    options.followLink = true;
    options.refuseWriteProtected = true;
    // Saving in place writes over the file that was read, and only that one.
    if (hostFile_ && !filePath_.empty() && path == filePath_ && !overwriteChanged)
        options.expected = hostFile_->identity;
    if (!EnsureLoaded(0, size_)) {
        error = "The image file '" + filePath_ +
                "' was changed by another program since it was opened, so the image can no longer be read whole.";
        lastSaveStatus_ = SafeWriteStatus::Failed;
        return false;
    }
    FileIdentity written;
    lastSaveStatus_ = WriteFileSafely(path, FillWith(View(), size_), options, error, &written);
    if (lastSaveStatus_ != SafeWriteStatus::Written) {
        Logger::Log(LogLevel::Error, "MemoryDevice: {}", error);
        return false;
    }
    filePath_ = path;
    hostFile_ = HostFileInfo{written, false};
    Logger::Log(LogLevel::Info, "MemoryDevice: Saved {} bytes to {}", size_, path);
    return true;
}

bool MemoryDevice::SaveAs(const std::string& path)
{
    return WriteImage(path, false);
}

bool MemoryDevice::Save()
{
    if (!IsOpen() || filePath_.empty()) {
        Logger::Log(LogLevel::Error, "MemoryDevice: No file to save");
        lastSaveError_ = "The image has no file to save to.";
        lastSaveStatus_ = SafeWriteStatus::Failed;
        return false;
    }
    return SaveAs(filePath_);
}

}  // namespace vsl::core
