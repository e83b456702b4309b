#include "tests/amigacore/TestDisks.h"

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Checksum.h"

#include <algorithm>
#include <fstream>

namespace vsl::testing {

namespace {

constexpr size_t kDoubleDensityBytes = 901120;

const uint8_t kStandardBootCode[] = {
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
    'd', 'o', 's', '.', 'l', 'i', 'b', 'r', 'a', 'r', 'y', 0,
};

}  // namespace

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> MakeBootableImage(const std::vector<DiskFile>& files, std::string& error) {
    vsl::core::AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(kDoubleDensityBytes, 0))) {
        error = "Our library did not take an empty floppy image.";
        return {};
    }
    handler.SetWriteProtected(false);
    if (!handler.Format("Vislanto", true)) {
        error = "Our library did not format the floppy.";
        return {};
    }
    for (const DiskFile& file : files) {
        uint32_t parent = 0;
        std::string name = file.path;
        if (const size_t slash = name.find('/'); slash != std::string::npos) {
            const std::string folder = name.substr(0, slash);
            name = name.substr(slash + 1);
            parent = handler.FindFile(0, folder);
            if (parent == 0) {
                if (!handler.CreateDirectory(0, folder)) {
                    error = "Our library did not create the folder " + folder + ".";
                    return {};
                }
                parent = handler.FindFile(0, folder);
            }
        }
        if (!handler.ImportFile(parent, name, file.bytes)) {
            error = "Our library did not store " + file.path + ".";
            return {};
        }
    }
    std::vector<uint8_t> image = handler.GetImageContent();
    if (image.size() != kDoubleDensityBytes) {
        error = "Our library returned an image of the wrong size.";
        return {};
    }
    image[0] = 'D', image[1] = 'O', image[2] = 'S', image[3] = 0;
    image[8] = 0, image[9] = 0, image[10] = 0x03, image[11] = 0x70;  // root block 880
    std::copy(std::begin(kStandardBootCode), std::end(kStandardBootCode), image.begin() + 12);
    std::fill(image.begin() + 4, image.begin() + 8, 0);
    const uint32_t sum = vsl::core::amigafs::BootBlockChecksum(image.data());
    for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    return image;
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

}  // namespace vsl::testing
