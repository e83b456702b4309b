/*
 * Converts between Denise positions, screen points and L-Refs. The other two constructors end in
 * FromDenise, so the wrap at the line's end is decided in one place.
 */
#include "ui/debugger/BeamPosition.h"

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

constexpr int kClocksPerLine = 228;

}  // namespace

BeamPosition BeamPosition::FromDenise(int h, int v)
{
    BeamPosition p;
    p.deniseH = h;
    p.deniseV = v;
    p.clock = h / 2 + 4;
    p.line = v;
    // Past clock 226 the position belongs to the next line: h = 446 gives 223 + 4 = 227, which
    // becomes clock 0 of line v + 1.
    if (p.clock >= 227) {
        p.clock = h / 2 - 223;
        p.line = v + 1;
    }
    // Negative parts count as zero, as the cast to unsigned would otherwise give a huge number.
    p.lref = static_cast<uint32_t>(std::max(p.line, 0)) * kClocksPerLine + static_cast<uint32_t>(std::max(p.clock, 0));
    return p;
}

BeamPosition BeamPosition::FromScreen(float dx, float dy, int left, int top, float sx, float sy)
{
    return FromDenise(left + static_cast<int>(dx / sx), top + static_cast<int>(dy / sy));
}

BeamPosition BeamPosition::FromLRef(uint32_t lref)
{
    int v = static_cast<int>(lref / kClocksPerLine);
    int h = static_cast<int>(lref % kClocksPerLine) * 2 - 8;
    if (h < 0 && lref >= kClocksPerLine) {
        v -= 1;
        h += 454;
    }
    return FromDenise(h, v);
}

std::vector<std::string> BeamPosition::Label(const char* resolution, int factor) const
{
    std::vector<std::string> lines;
    char text[64];
    std::snprintf(text, sizeof text, "Denise H:%d V:%d", deniseH, deniseV);
    lines.push_back(text);
    if (factor != 1) {
        std::snprintf(text, sizeof text, "%s H:%d", resolution, factor * deniseH);
        lines.push_back(text);
    }
    std::snprintf(text, sizeof text, "Agnus Line:%d CCK:%d", line, clock);
    lines.push_back(text);
    std::snprintf(text, sizeof text, "L-Ref: L%07X", lref);
    lines.push_back(text);
    return lines;
}

}  // namespace vsl::ui
