#include "tests/emulator/BootableDisk.h"

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Checksum.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vsl::test {

std::vector<uint8_t> BootableDisk(const std::string& startupSequence, size_t imageBytes)
{
    static const uint8_t kBootCode[] = {
        0x43, 0xFA, 0x00, 0x18,  // lea     name(pc),a1
        0x4E, 0xAE, 0xFF, 0xA0,  // jsr     FindResident(a6)
        0x4A, 0x80,              // tst.l   d0
        0x67, 0x0A,              // beq.s   fail
        0x20, 0x40,              // move.l  d0,a0
        0x20, 0x68, 0x00, 0x16,  // move.l  22(a0),a0
        0x70, 0x00,              // moveq   #0,d0
        0x4E, 0x75,              // rts
        0x70, 0xFF,              // fail: moveq #-1,d0
        0x4E, 0x75,              // rts
        'd',  'o',  's',  '.',  'l', 'i', 'b', 'r', 'a', 'r', 'y', 0,
    };
    core::AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(imageBytes, 0)));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.Format("Vislanto", true));
    EXPECT_TRUE(handler.CreateDirectory(0, "S"));
    EXPECT_TRUE(handler.ImportFile(handler.FindFile(0, "S"), "startup-sequence",
                                   std::vector<uint8_t>(startupSequence.begin(), startupSequence.end())));
    std::vector<uint8_t> image = handler.GetImageContent();
    EXPECT_EQ(image.size(), imageBytes);
    if (image.size() < 1024) return image;
    // The root block sits in the middle of the disk: block 880 on a DD disk, 1760 on an HD one.
    const uint32_t root = static_cast<uint32_t>(imageBytes / 512 / 2);
    image[0] = 'D', image[1] = 'O', image[2] = 'S', image[3] = 0;
    std::fill(image.begin() + 4, image.begin() + 8, 0);
    for (int i = 0; i < 4; ++i) image[8 + i] = static_cast<uint8_t>(root >> (24 - 8 * i));
    std::copy(std::begin(kBootCode), std::end(kBootCode), image.begin() + 12);
    const uint32_t sum = core::amigafs::BootBlockChecksum(image.data());
    for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    return image;
}

}  // namespace vsl::test
