/*
 * Builds the 1024-byte boot block from the disk's own first four bytes, a root block number, a
 * fixed piece of 68000 code and a checksum. The install function checks the image size, derives
 * the root block number from it and leaves the format test to the builder. The image is written
 * only after both checks have passed.
 */
#include "core/bootblock/StandardBootBlock.h"

#include "core/disk/amigafs/Checksum.h"

#include <algorithm>
#include <iterator>

namespace vsl::core {

namespace {

constexpr size_t kDoubleDensityBytes = 901120;
constexpr size_t kHighDensityBytes = 1802240;

// lea name(pc),a1; jsr FindResident(a6); tst.l d0; beq.s fail; move.l d0,a0; move.l 22(a0),a0
// (the resident's init); moveq #0,d0; rts; fail: moveq #-1,d0; rts; name: "dos.library".
const uint8_t kBootCode[] = {
    0x43, 0xFA, 0x00, 0x18, 0x4E, 0xAE, 0xFF, 0xA0, 0x4A, 0x80, 0x67, 0x0A, 0x20, 0x40, 0x20, 0x68, 0x00, 0x16, 0x70,
    0x00, 0x4E, 0x75, 0x70, 0xFF, 0x4E, 0x75, 'd',  'o',  's',  '.',  'l',  'i',  'b',  'r',  'a',  'r',  'y',  0,
};

void PutLong(uint8_t* at, uint32_t value)
{
    // Big-endian, the byte order of the 68000: 880 (0x370) becomes 00 00 03 70.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

std::vector<uint8_t> StandardBootBlockFor(const std::vector<uint8_t>& block0, uint32_t rootBlock)
{
    if (block0.size() < 4 || block0[0] != 'D' || block0[1] != 'O' || block0[2] != 'S') return {};
    std::vector<uint8_t> boot(1024, 0);
    std::copy(block0.begin(), block0.begin() + 4, boot.begin());
    PutLong(boot.data() + 8, rootBlock);
    std::copy(std::begin(kBootCode), std::end(kBootCode), boot.begin() + 12);
    // Computed last, because the sum has to cover the flavour byte, root number and code placed
    // above.
    PutLong(boot.data() + 4, amigafs::BootBlockChecksum(boot.data()));
    return boot;
}

bool InstallStandardBootBlock(std::vector<uint8_t>& image, std::string& error)
{
    if (image.size() != kDoubleDensityBytes && image.size() != kHighDensityBytes) {
        error = "A boot block can only be installed on a floppy image of 901120 or 1802240 bytes.";
        return false;
    }
    // The root block sits in the middle of the disk.
    const std::vector<uint8_t> boot = StandardBootBlockFor(std::vector<uint8_t>(image.begin(), image.begin() + 4),
                                                           static_cast<uint32_t>(image.size() / 512 / 2));
    // 901120 bytes give root block 880 and 1802240 give 1760. An empty result is the builder's
    // sign that the "DOS" mark is missing.
    if (boot.empty()) {
        error = "The disk is not formatted for AmigaDOS, so it cannot be made bootable.";
        return false;
    }
    std::copy(boot.begin(), boot.end(), image.begin());
    return true;
}

}  // namespace vsl::core
