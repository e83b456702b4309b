/*
 * Reads and patches raw floppy images in memory as 512-byte blocks of big-endian longs, and looks
 * up header blocks in a parsed file tree. Block numbers and offsets are used unchecked, so they
 * must lie inside the image.
 */
#include "tests/validation/ImageEdit.h"

#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"

namespace vsl::test {

uint32_t GetLong(const std::vector<uint8_t>& image, uint32_t block, uint32_t offset)
{
    return core::amigafs::GetBE32(image.data() + size_t{block} * 512 + offset);
}

void SetBitmapFree(std::vector<uint8_t>& image, uint32_t bitmapBlock, uint32_t block, bool free)
{
    uint8_t* page = image.data() + size_t{bitmapBlock} * 512;
    // The bitmap starts at block 2: block 880 gives index 878, which is long 27, bit 14.
    const uint32_t index = block - 2;
    uint8_t* word = page + 4 + (index / 32) * 4;
    uint32_t value = core::amigafs::GetBE32(word);
    const uint32_t bit = 1u << (index % 32);
    value = free ? (value | bit) : (value & ~bit);
    core::amigafs::PutBE32(word, value);
    // Must follow the bit change, since the sum covers it.
    core::amigafs::PutBE32(page, core::amigafs::NormalChecksum(page, 0));
}

uint32_t FindHeader(const core::FileNode& node, const std::string& name)
{
    for (const auto& child : node.children) {
        if (child.name == name) return child.headerBlock;
        if (const uint32_t found = FindHeader(child, name)) return found;
    }
    return 0;
}

}  // namespace vsl::test
