#include "core/disk/amigafs/Volume.h"

#include "app/services/Logger.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/NameHash.h"
#include "core/disk/amigafs/VisitedBlocks.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace vsl::core::amigafs {

Volume::Volume(Device& device, const VolumeSpan& span, bool readOnly)
    : device_(device), span_(span), blockCount_(span.lastBlock - span.firstBlock + 1), readOnly_(readOnly)
{}

uint32_t Volume::BlockSize() const
{
    return kBlockSize;
}

uint32_t Volume::DataBytesPerBlock() const
{
    return IsFfs() ? kBlockSize : kOfsDataBytes;
}

std::unique_ptr<Volume> Volume::Mount(Device& device, size_t index, bool readOnly)
{
    if (!device.IsMounted() || index >= device.Volumes().size()) {
        Logger::Log(LogLevel::Error, "AmigaFS: no volume {} on device '{}'", index, device.Name());
        return nullptr;
    }
    const VolumeSpan& span = device.Volumes()[index];
    if (span.lastBlock < span.firstBlock || span.lastBlock >= device.SizeInBlocks() ||
        span.lastBlock - span.firstBlock < span.reservedBlocks) {
        Logger::Log(LogLevel::Error, "AmigaFS: volume {} of '{}' has an impossible size", index, device.Name());
        return nullptr;
    }
    std::unique_ptr<Volume> vol(new Volume(device, span, readOnly || device.IsReadOnly()));

    uint8_t block[kBlockSize];
    if (!vol->ReadBlock(0, block) || std::memcmp(block, "DOS", 3) != 0) {
        Logger::Log(LogLevel::Warning, "AmigaFS: volume {} of '{}' has no DOS boot block", index, device.Name());
        return nullptr;
    }
    std::memcpy(vol->fsId_.data(), block, 3);
    vol->dosType_ = block[3];
    if (vol->dosType_ > 7) {
        Logger::Log(LogLevel::Warning, "AmigaFS: volume {} of '{}' has the unsupported DOS type {}", index,
                    device.Name(), vol->dosType_);
        return nullptr;
    }

    // The root lies in the middle of the blocks after the reserved ones, whatever the boot block says.
    vol->rootBlock_ = (span.reservedBlocks + vol->blockCount_ - 1) / 2;
    if (!vol->Reload()) return nullptr;
    return vol;
}

bool Volume::Reload()
{
    uint8_t root[kBlockSize];
    if (!ReadBlock(rootBlock_, root) || GetBE32Signed(root + kOffType) != kTypeHeader ||
        GetBE32Signed(root + kOffSecType) != kSecRoot) {
        Logger::Log(LogLevel::Warning, "AmigaFS: block {} of '{}' is not a root block", rootBlock_, device_.Name());
        return false;
    }
    if (NormalChecksum(root, kOffChecksum) != GetBE32(root + kOffChecksum))
        Logger::Log(LogLevel::Warning, "AmigaFS: root block {} of '{}' has a wrong checksum", rootBlock_,
                    device_.Name());
    name_ = Entry::NameField(root);
    bitmap_.Load(root, blockCount_, span_.reservedBlocks,
                 [this](uint32_t b, uint8_t* dst) { return ReadBlock(b, dst); });
    return true;
}

bool Volume::ReadBlock(uint32_t block, uint8_t* dst) const
{
    if (block >= blockCount_) return false;
    return device_.ReadBlock(span_.firstBlock + block, dst);
}

bool Volume::WriteBlock(uint32_t block, const uint8_t* src)
{
    if (block >= blockCount_ || readOnly_) return false;
    if (openChanges_ != 0) {
        // The block's bytes before the change, once per change.
        ChangeFrame& frame = changes_[openChanges_ - 1];
        if (!frame.Holds(block)) {
            uint8_t before[kBlockSize];
            if (!ReadBlock(block, before)) return false;
            frame.Add(block, before);
        }
    }
    return device_.WriteBlock(span_.firstBlock + block, src);
}

void Volume::ChangeFrame::Add(uint32_t block, const uint8_t* bytes)
{
    // Room for a typical change's blocks at once, so the first ones are not copied as it grows.
    if (originals.capacity() == 0) {
        originals.reserve(kReservedOriginals * kBlockSize);
        blocks.reserve(kReservedOriginals);
    }
    held[block / 64] |= uint64_t{1} << (block % 64);
    blocks.push_back(block);
    originals.insert(originals.end(), bytes, bytes + kBlockSize);
}

void Volume::ChangeFrame::Clear()
{
    for (uint32_t block : blocks) held[block / 64] = 0;
    blocks.clear();
    originals.clear();
}

Volume::Change::Change(Volume& volume) : volume_(volume)
{
    volume_.BeginChange();
}

Volume::Change::~Change()
{
    if (!done_) volume_.EndChange(false);
}

void Volume::Change::Commit()
{
    if (!done_) volume_.EndChange(true);
    done_ = true;
}

void Volume::BeginChange()
{
    if (openChanges_ == changes_.size()) changes_.emplace_back();
    ChangeFrame& frame = changes_[openChanges_++];
    frame.held.resize((size_t{blockCount_} + 63) / 64, 0);
    frame.bitmap = bitmap_;
    frame.name = name_;
}

void Volume::EndChange(bool keep)
{
    if (openChanges_ == 0) return;
    ChangeFrame& frame = changes_[--openChanges_];
    if (keep) {
        if (openChanges_ != 0) {
            // The outer frame's older bytes win.
            ChangeFrame& outer = changes_[openChanges_ - 1];
            for (size_t i = 0; i < frame.blocks.size(); ++i) {
                if (!outer.Holds(frame.blocks[i])) outer.Add(frame.blocks[i], frame.originals.data() + i * kBlockSize);
            }
        }
        frame.Clear();
        return;
    }
    for (size_t i = 0; i < frame.blocks.size(); ++i) {
        const uint32_t block = frame.blocks[i];
        if (!device_.WriteBlock(span_.firstBlock + block, frame.originals.data() + i * kBlockSize))
            Logger::Log(LogLevel::Error, "AmigaFS: block {} of '{}' could not be put back", block, device_.Name());
    }
    frame.Clear();
    std::swap(bitmap_, frame.bitmap);
    std::swap(name_, frame.name);
}

bool Volume::FlushBitmap()
{
    return bitmap_.Write([this](uint32_t b, const uint8_t* src) { return WriteBlock(b, src); });
}

bool Volume::ReadEntry(uint32_t block, Entry& out) const
{
    uint8_t data[kBlockSize];
    if (!ReadBlock(block, data)) return false;
    return Entry::Decode(data, block, out);
}

void Volume::WalkDirectory(uint32_t dirBlock, const std::function<void(uint32_t, const uint8_t*)>& visit) const
{
    uint8_t dir[kBlockSize];
    if (!ReadBlock(dirBlock, dir)) return;
    VisitedBlocks visited;
    uint8_t scratch[kBlockSize];
    for (uint32_t slot = 0; slot < kHashTableSize; ++slot) {
        uint32_t b = GetBE32(dir + kOffTable + slot * 4);
        while (b != 0 && b < blockCount_ && visited.Insert(b)) {
            const uint8_t* data = BlockBytes(b, scratch);
            if (data == nullptr || GetBE32Signed(data + kOffType) != kTypeHeader) break;
            const uint32_t next = GetBE32(data + kOffHashChain);
            visit(b, data);
            b = next;
        }
    }
}

std::optional<uint32_t> Volume::FindEntry(uint32_t dirBlock, std::string_view name) const
{
    const bool intl = IsInternational();
    return WalkHashChain(dirBlock, name,
                         [&](uint32_t, const uint8_t* data) { return NamesEqual(Entry::NameView(data), name, intl); });
}

std::optional<uint32_t> Volume::WalkHashChain(uint32_t dirBlock, std::string_view name,
                                              const std::function<bool(uint32_t, const uint8_t*)>& visit) const
{
    uint8_t data[kBlockSize];
    if (!ReadBlock(dirBlock, data)) return std::nullopt;
    uint32_t b = GetBE32(data + kOffTable + HashName(name, IsInternational()) * 4);
    VisitedBlocks visited;
    while (b != 0 && b < blockCount_ && visited.Insert(b)) {
        if (!ReadBlock(b, data) || GetBE32Signed(data + kOffType) != kTypeHeader) break;
        if (visit(b, data)) return b;
        b = GetBE32(data + kOffHashChain);
    }
    return std::nullopt;
}

bool Volume::GetFileBlocks(uint32_t headerBlock, FileBlocks& out) const
{
    out = {};
    uint8_t data[kBlockSize];
    if (!ReadBlock(headerBlock, data) || GetBE32Signed(data + kOffType) != kTypeHeader ||
        GetBE32Signed(data + kOffSecType) != kSecFile)
        return false;
    out.header = headerBlock;

    // The size says how many data blocks the file needs; the tables say where they are. Only what the
    // tables name is kept, so a damaged size never makes the list larger than the disk's own pointers.
    const uint64_t size = GetBE32(data + kOffByteSize);
    const uint64_t needed = (size + DataBytesPerBlock() - 1) / DataBytesPerBlock();
    // Room for what the header's own table can name; a longer list grows as its extension blocks are read.
    out.data.reserve(static_cast<size_t>(std::min<uint64_t>(needed, kHashTableSize)));
    VisitedBlocks visitedExt;
    bool broken = false;
    while (true) {
        for (uint32_t i = 0; i < kHashTableSize && out.data.size() < needed; ++i) {
            const uint32_t ptr = GetBE32(data + kOffTableLast - i * 4);
            if (ptr == 0 || ptr >= blockCount_) {
                broken = true;
                break;
            }
            out.data.push_back(ptr);
        }
        if (broken || out.data.size() >= needed) break;
        const uint32_t ext = GetBE32(data + kOffExtension);
        if (ext == 0 || ext >= blockCount_ || !visitedExt.Insert(ext) || !ReadBlock(ext, data) ||
            GetBE32Signed(data + kOffType) != kTypeList) {
            broken = true;
            break;
        }
        out.extensions.push_back(ext);
    }
    if (broken) {
        Logger::Log(LogLevel::Warning, "AmigaFS: file header {} lists {} of its {} data blocks", headerBlock,
                    out.data.size(), needed);
    }
    return true;
}

}  // namespace vsl::core::amigafs
