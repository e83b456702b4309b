#include "core/disk/amigafs/Formatter.h"

#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/Bitmap.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"

#include <algorithm>
#include <cstring>

namespace vsl::core::amigafs {

bool Formatter::FormatVolume(Device& device, const VolumeSpan& span, std::string_view name, uint8_t dosType,
                             std::time_t now, std::string& error)
{
    if (dosType > 5) {
        error = "Only OFS and FFS volumes (international, with or without a directory cache) can be formatted.";
        return false;
    }
    if (name.empty() || name.find_first_of(":/") != std::string_view::npos) {
        error = "A volume name must not be empty nor contain ':' or '/'.";
        return false;
    }
    if (span.lastBlock < span.firstBlock || span.lastBlock >= device.SizeInBlocks()) {
        error = "The volume does not lie on the device.";
        return false;
    }
    const uint32_t count = span.lastBlock - span.firstBlock + 1;
    const uint32_t reserved = span.reservedBlocks;
    const uint32_t pages = Bitmap::PagesNeeded(count, reserved);
    const uint32_t root = (reserved + count - 1) / 2;
    const bool dirCache = (dosType & kDosFlagDirCache) != 0;
    const uint32_t cacheBlock = root + 1 + pages;
    if (count < reserved + 4 || pages > kBitmapPageCount || cacheBlock >= count) {
        error = "The volume's size cannot hold a file system of this library (at most 25 bitmap pages).";
        return false;
    }
    auto write = [&](uint32_t block, const uint8_t* data) { return device.WriteBlock(span.firstBlock + block, data); };

    uint8_t block[kBlockSize] = {};
    // Boot blocks: the id and the file-system flags; no boot code, so no boot checksum.
    std::memcpy(block, "DOS", 3);
    block[3] = dosType;
    bool ok = write(0, block);
    std::memset(block, 0, sizeof block);
    for (uint32_t b = 1; b < reserved && ok; ++b) ok = write(b, block);

    std::vector<uint32_t> pageBlocks;
    for (uint32_t p = 0; p < pages; ++p) pageBlocks.push_back(root + 1 + p);
    Bitmap bitmap;
    bitmap.Create(count, reserved, pageBlocks);
    bitmap.SetFree(root, false);
    for (uint32_t b : pageBlocks) bitmap.SetFree(b, false);
    if (dirCache) {
        bitmap.SetFree(cacheBlock, false);
        PutBE32(block + kOffType, kTypeDirCache);
        PutBE32(block + kOffHeaderKey, cacheBlock);
        PutBE32(block + 8, root);
        PutBE32(block + kOffChecksum, NormalChecksum(block, kOffChecksum));
        ok = ok && write(cacheBlock, block);
    }

    const DateStamp stamp = StampFromTime(now);
    std::memset(block, 0, sizeof block);
    PutBE32(block + kOffType, kTypeHeader);
    PutBE32(block + 12, kHashTableSize);
    PutBE32(block + kOffBitmapFlag, 0xFFFFFFFFu);
    for (uint32_t p = 0; p < pages; ++p) PutBE32(block + kOffBitmapPages + p * 4, pageBlocks[p]);
    for (uint32_t off : {kOffDays, kOffRootAlteredDays, kOffRootCreatedDays}) {
        PutBE32(block + off, stamp.days);
        PutBE32(block + off + 4, stamp.minutes);
        PutBE32(block + off + 8, stamp.ticks);
    }
    const size_t nameLen = std::min<size_t>(name.size(), kMaxNameLen);
    block[kOffNameLen] = static_cast<uint8_t>(nameLen);
    std::memcpy(block + kOffName, name.data(), nameLen);
    PutBE32(block + kOffExtension, dirCache ? cacheBlock : 0);
    PutBE32(block + kOffSecType, static_cast<uint32_t>(kSecRoot));
    PutBE32(block + kOffChecksum, NormalChecksum(block, kOffChecksum));
    ok = ok && write(root, block);
    ok = ok && bitmap.Write(write);
    if (!ok) error = "The device refused a block while formatting.";
    return ok;
}

bool Formatter::FormatFloppy(Device& device, std::string_view name, uint8_t dosType, std::time_t now,
                             std::string& error)
{
    if (device.Class() != DeviceClass::Floppy || device.SizeInBlocks() < 4) {
        error = "Only floppy devices can be formatted as a whole.";
        return false;
    }
    VolumeSpan span;
    span.firstBlock = 0;
    span.lastBlock = device.SizeInBlocks() - 1;
    if (!FormatVolume(device, span, name, dosType, now, error)) return false;
    device.Mount();
    return true;
}

}  // namespace vsl::core::amigafs
