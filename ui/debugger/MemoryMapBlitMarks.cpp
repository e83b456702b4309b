/*
 * Turns a recorded blit into rectangles over the memory map. Each used channel's rows are located
 * from its pointer, the blit width and its modulo, and each row is then cut into pieces that fit a
 * single map row. The address arithmetic mirrors the column layout of the map's picture, so the
 * two must change together.
 */
#include "ui/debugger/MemoryMapBlitMarks.h"

#include <algorithm>

namespace vsl::ui {

std::vector<MemoryMapBlitMarks::Mark> MemoryMapBlitMarks::Collect(const core::BlitRecord& blit, uint32_t address,
                                                                  int rowWidth, int fullWidth, int fullHeight)
{
    std::vector<Mark> marks;
    const auto& e = blit.event;
    if (rowWidth < 8 || fullWidth <= 0 || fullHeight <= 0 || e.height == 0 || e.width == 0) return marks;
    const uint32_t bytesPerRow = static_cast<uint32_t>(rowWidth) / 8;
    const uint32_t columnSpan = static_cast<uint32_t>(fullHeight) * bytesPerRow;
    // Rounded up, so a partly visible last column counts: 700 pixels at 320 a row give (700 + 320)
    // / 321 = 3 columns.
    const uint32_t columns = static_cast<uint32_t>((fullWidth + rowWidth) / (rowWidth + 1));
    const uint64_t visible = static_cast<uint64_t>(columns) * columnSpan;
    const bool descending = e.bltcon1 & 2;
    struct Source {
        bool used;
        uint32_t pointer;
        int16_t modulo;
        int channel;
    } sources[] = {{blit.useA, e.apt, e.amod, kA},
                   {blit.useB, e.bpt, e.bmod, kB},
                   {blit.useC, e.cpt, e.cmod, kC},
                   {blit.useD, e.dpt, e.dmod, kD}};
    // The blit width counts words, hence two bytes each.
    const int64_t rowBytes = 2 * static_cast<int64_t>(e.width);
    for (const Source& source : sources) {
        if (!source.used) continue;
        const int64_t stride = rowBytes + source.modulo;
        int64_t first = source.pointer;
        // A descending blit's pointer names the last word of its last row, so step back to the
        // lowest address and walk upward as for an ascending one. With 2 words, 3 rows, modulo 0
        // and pointer $100A: $100A - 2 - 2 * 4 = $1000.
        if (descending) first = first - (rowBytes - 2) - (static_cast<int64_t>(e.height) - 1) * stride;
        for (int64_t r = 0; r < e.height; ++r) {
            uint32_t at = static_cast<uint32_t>(first + r * stride);
            int64_t left = rowBytes;
            while (left > 0 && marks.size() < kMaxMarks && at >= address &&
                   static_cast<uint64_t>(at - address) < visible) {
                const uint32_t offset = at - address;
                const uint32_t column = offset / columnSpan, inColumn = offset % columnSpan;
                const int y = static_cast<int>(inColumn / bytesPerRow);
                const uint32_t byte = inColumn % bytesPerRow;
                // Stop at the end of the map row. With 40 bytes a row, 4 bytes starting at byte 38
                // become a 2-byte mark at x 304 to 320 and another at the start of the next row,
                // or of the next column after the bottom row.
                const int64_t n = std::min<int64_t>(left, bytesPerRow - byte);
                const int x0 = static_cast<int>(column * static_cast<uint32_t>(rowWidth + 1) + 8 * byte);
                marks.push_back({source.channel, x0, y, x0 + static_cast<int>(8 * n), y + 1});
                at += static_cast<uint32_t>(n);
                left -= n;
            }
        }
    }
    return marks;
}

uint32_t MemoryMapBlitMarks::Colour(int channel)
{
    switch (channel) {
    case kA: return 80u | 220u << 8 | 255u << 16 | 100u << 24;
    case kB: return 255u | 120u << 8 | 230u << 16 | 100u << 24;
    case kC: return 255u | 180u << 8 | 70u << 16 | 100u << 24;
    default: return 90u | 255u << 8 | 120u << 16 | 130u << 24;
    }
}

}  // namespace vsl::ui
