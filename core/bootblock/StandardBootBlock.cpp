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
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

bool InstallStandardBootBlock(std::vector<uint8_t>& image, std::string& error)
{
    if (image.size() != kDoubleDensityBytes && image.size() != kHighDensityBytes) {
        error = "A boot block can only be installed on a floppy image of 901120 or 1802240 bytes.";
        return false;
    }
    if (image[0] != 'D' || image[1] != 'O' || image[2] != 'S') {
        error = "The disk is not formatted for AmigaDOS, so it cannot be made bootable.";
        return false;
    }
    const uint8_t flavour = image[3];
    std::fill(image.begin(), image.begin() + 1024, 0);
    image[0] = 'D', image[1] = 'O', image[2] = 'S', image[3] = flavour;
    // The root block sits in the middle of the disk.
    PutLong(image.data() + 8, static_cast<uint32_t>(image.size() / 512 / 2));
    std::copy(std::begin(kBootCode), std::end(kBootCode), image.begin() + 12);
    PutLong(image.data() + 4, amigafs::BootBlockChecksum(image.data()));
    return true;
}

}  // namespace vsl::core
