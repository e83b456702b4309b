/*
 * Decodes the window, fetch and mode registers into beam units once, so that the labels and size
 * methods only combine stored numbers.
 */
#include "ui/debugger/DisplayGeometry.h"

#include "emulator/BitplaneFetch.h"

namespace vsl::ui {

DisplayGeometry DisplayGeometry::FromRegisters(const core::Custom& registers)
{
    const auto& r = registers.regs;
    const uint16_t diwstrt = r[0x08E / 2], diwstop = r[0x090 / 2], bplcon0 = r[0x100 / 2];
    DisplayGeometry g;
    // DIWSTRT 0x2C81 and DIWSTOP 0x2CC1 give 129,44 to 449,300, which is 320x256 in lores. The
    // horizontal stop has its bit 8 forced on, so it lies in 256 to 511.
    g.hstart = diwstrt & 0xFF;
    g.vstart = diwstrt >> 8;
    g.hstop = (diwstop & 0xFF) | 0x100;
    // Bit 8 of the stop line is the inverse of its bit 7.
    g.vstop = (diwstop >> 8) + ((diwstop & 0x8000) ? 0 : 0x100);
    g.ddfStart = (r[0x092 / 2] & 0xFE) * 2;
    g.ddfStop = (r[0x094 / 2] & 0xFE) * 2;
    g.fetchWidth = core::BitplaneFetch::Pixels(bplcon0, r[0x092 / 2], r[0x094 / 2]);
    // The shres bit is tested first and so wins when both bits are set.
    if (bplcon0 & 0x0040) {
        g.mode = "shres";
        g.pixelsPerLores = 4;
    } else if (bplcon0 & 0x8000) {
        g.mode = "hires";
        g.pixelsPerLores = 2;
    }
    g.interlaced = (bplcon0 & 0x0004) != 0;
    g.lineFactor = g.interlaced ? 2 : 1;
    return g;
}

std::string DisplayGeometry::DiwLabel() const
{
    return "DIW: " + std::to_string(Width()) + "x" + std::to_string(Height()) + " " + mode +
           (interlaced ? " lace" : "");
}

std::string DisplayGeometry::DdfLabel() const
{
    return "DDF: " + std::to_string(FetchWidth()) + "px";
}

}  // namespace vsl::ui
