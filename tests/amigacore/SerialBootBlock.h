#pragma once
// A boot block of the tests' own, assembled by m68k-linux-gnu-as: its code sends a line to the serial
// port (SERDAT), which the machine logs as "KPrintF: <text>", then paints the background orange
// ($F80) forever. What the guest prints and shows is the proof that the boot block ran.

#include "tests/amigacore/CommandOutput.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vsl::testing {

// A boot block whose code writes `text` and a line end to SERDAT, then waits forever: "DOS", the
// checksum and the root block, then the code at byte 12, as Kickstart runs it.
inline std::vector<uint8_t> SerialBootBlock(const std::filesystem::path& folder, const std::string& text,
                                            std::string& error)
{
    const std::filesystem::path source = folder / "boot.s";
    const std::filesystem::path object = folder / "boot.o";
    const std::filesystem::path raw = folder / "boot.bin";
    std::ofstream(source) << "    .text\n"
                             "    lea     msg(%pc),%a0\n"
                             "next:\n"
                             "    move.b  (%a0)+,%d0\n"
                             "    beq.s   done\n"
                             "wait:\n"
                             "    btst    #5,0xdff018\n"
                             "    beq.s   wait\n"
                             "    and.w   #0xff,%d0\n"
                             "    or.w    #0x100,%d0\n"
                             "    move.w  %d0,0xdff030\n"
                             "    bra.s   next\n"
                             "done:\n"
                             "    move.w  #0x0f80,0xdff180\n"
                             "    bra.s   done\n"
                             "msg:\n"
                             "    .ascii  \""
                          << text << "\\n\"\n    .byte 0\n";
    CommandOutput("m68k-linux-gnu-as -m68000 -o " + object.string() + " " + source.string() +
                  " 2>&1 && m68k-linux-gnu-objcopy -O binary -j .text " + object.string() + " " + raw.string());
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (code.empty()) {
        error = "m68k-linux-gnu-as made no code";
        return {};
    }
    std::vector<uint8_t> blocks(1024, 0);
    blocks[0] = 'D';
    blocks[1] = 'O';
    blocks[2] = 'S';
    blocks[8] = 0x00;
    blocks[9] = 0x00;
    blocks[10] = 0x03;
    blocks[11] = 0x70;  // root block 880
    std::copy(code.begin(), code.end(), blocks.begin() + 12);
    // The checksum: the longword sum with every carry added back in, complemented.
    uint32_t sum = 0;
    for (size_t i = 0; i < blocks.size(); i += 4) {
        const uint32_t word = (uint32_t(blocks[i]) << 24) | (uint32_t(blocks[i + 1]) << 16) |
                              (uint32_t(blocks[i + 2]) << 8) | blocks[i + 3];
        const uint32_t before = sum;
        sum += word;
        if (sum < before) ++sum;
    }
    sum = ~sum;
    for (int b = 0; b < 4; ++b) blocks[4 + static_cast<size_t>(b)] = static_cast<uint8_t>(sum >> (24 - 8 * b));
    return blocks;
}

}  // namespace vsl::testing
