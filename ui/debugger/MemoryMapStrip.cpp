/*
 * Turns a list of memory regions into a vertical strip of bands. Layout has to run first: it
 * splits the addresses into segments and gives each one a height and a run of pixel rows. Render
 * and the two mappings between address and height then work from those segments without changing
 * them. A segment holds just an index into the region list, so Render and Label need the same list
 * that Layout was given. Heights are measured from the strip's top.
 */
#include "ui/debugger/MemoryMapStrip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace vsl::ui {

// Segments come out in address order and without holes, from address 0 to the end of the last
// region, whatever the order of the list.
void MemoryMapStrip::Layout(const std::vector<AmigaEmulator::MemoryRegion>& regions, float height, int rows)
{
    m_segments.clear();
    m_rows = rows;
    if (regions.empty()) return;
    std::vector<int> order(regions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return regions[static_cast<size_t>(a)].base < regions[static_cast<size_t>(b)].base;
    });
    uint32_t cursor = 0;
    for (const int index : order) {
        const auto& region = regions[static_cast<size_t>(index)];
        const uint32_t end = region.base + region.size;
        // Where regions overlap, the one that starts first wins: after one at $0-$80000, a region
        // at $40000-$C0000 gets just $80000-$C0000, and one that ends by $80000 gets no band.
        if (cursor >= end) continue;
        if (cursor < region.base) m_segments.push_back({true, -1, cursor, region.base});
        m_segments.push_back({false, index, std::max(cursor, region.base), end});
        cursor = end;
    }
    int gaps = 0;
    uint64_t sum = 0;
    for (const Segment& s : m_segments) {
        if (s.gap)
            ++gaps;
        else
            sum += s.end - s.start;
    }
    const float spare = height - kGapHeight * static_cast<float>(gaps);
    float y = 0.0f;
    for (Segment& s : m_segments) {
        float band = s.gap ? kGapHeight : kMinBand;
        // A region gets its share of the height left over by the gaps, then the limits apply. With
        // 400 pixels and regions of 512K and 1.5M the shares are 100 and 300, and the second is
        // cut to 220.
        if (!s.gap && sum > 0 && spare > 0.0f)
            band = std::clamp(static_cast<float>(static_cast<double>(s.end - s.start) / static_cast<double>(sum) *
                                                 static_cast<double>(spare)),
                              kMinBand, kMaxBand);
        s.top = y;
        s.bottom = y + band;
        y = s.bottom;
    }
    // The limits make the sum miss the height, so the bands are scaled to fit: 100 and 220 in 400
    // pixels become 125 and 275. A finished band can therefore lie outside kMinBand and kMaxBand.
    if (y > 0.0f && height > 0.0f) {
        const float scale = height / y;
        for (Segment& s : m_segments) {
            s.top *= scale;
            s.bottom *= scale;
        }
    }
    const float total = m_segments.back().bottom > 0.0f ? m_segments.back().bottom : 1.0f;
    int previous = 0;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        Segment& s = m_segments[i];
        s.firstRow = previous;
        // Each segment starts on the row where the one before it ended and the last takes what is
        // left, so rounding neither loses a row nor paints one twice.
        const int end =
            i + 1 == m_segments.size()
                ? rows
                : std::min(rows,
                           std::max(previous, static_cast<int>(s.bottom / total * static_cast<float>(rows) + 0.5f)));
        s.rowCount = end - previous;
        previous = end;
    }
}

std::vector<uint8_t> MemoryMapStrip::Render(const std::vector<AmigaEmulator::MemoryRegion>& regions,
                                            const std::function<uint32_t(int)>& colourOf) const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * static_cast<size_t>(std::max(m_rows, 0)) * 4);
    // Everything starts in the colour of a gap. The loop below passes gaps over, so their rows
    // keep it.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 120, pixels[i + 1] = 20, pixels[i + 2] = 20, pixels[i + 3] = 255;
    }
    for (const Segment& s : m_segments) {
        if (s.gap || s.rowCount <= 0 || s.region < 0 || s.region >= static_cast<int>(regions.size())) continue;
        const auto& region = regions[static_cast<size_t>(s.region)];
        const uint32_t colour = colourOf ? colourOf(s.region) : 0xFFFFFFFFu;
        const uint64_t span = s.end > s.start ? s.end - s.start : 1;
        for (int i = 0; i < s.rowCount; ++i) {
            float brightness = 0.3f;
            if (region.host) {
                // A row samples one byte: $80000 bytes over 128 rows are read 4096 apart. The
                // first term steps over the part of a region hidden by an earlier one, and 64 bits
                // keep row times span from overflowing.
                const uint64_t offset =
                    (s.start - region.base) + static_cast<uint64_t>(i) * span / static_cast<uint64_t>(s.rowCount);
                // Byte 0 gives 0.25 and byte 255 gives 0.80, so the region's colour still shows
                // over cleared memory. Without host memory the row keeps the flat 0.3.
                brightness = static_cast<float>(region.host[offset]) / 255.0f * 0.55f + 0.25f;
            }
            const int row = s.firstRow + i;
            if (row < 0 || row >= m_rows) continue;
            const uint8_t shade[4] = {static_cast<uint8_t>(static_cast<float>(colour & 0xFF) * brightness),
                                      static_cast<uint8_t>(static_cast<float>((colour >> 8) & 0xFF) * brightness),
                                      static_cast<uint8_t>(static_cast<float>((colour >> 16) & 0xFF) * brightness),
                                      255};
            uint8_t* p = &pixels[static_cast<size_t>(row) * kWidth * 4];
            for (int x = 0; x < kWidth; ++x) std::memcpy(p + 4 * static_cast<size_t>(x), shade, 4);
        }
    }
    return pixels;
}

bool MemoryMapStrip::AddressToY(uint32_t address, float& y) const
{
    // Past the last region no segment matches and y is left as the caller set it.
    for (const Segment& s : m_segments) {
        if (address >= s.start && address < s.end) {
            y = static_cast<float>(address - s.start) / static_cast<float>(s.end - s.start) * (s.bottom - s.top) +
                s.top;
            return true;
        }
    }
    return false;
}

uint32_t MemoryMapStrip::YToAddress(float y) const
{
    if (m_segments.empty()) return 0;
    y = std::clamp(y, m_segments.front().top, m_segments.back().bottom);
    for (const Segment& s : m_segments) {
        // Both edges count as inside and the first match wins: on the border below a region the
        // result is that region's end, which is also the next band's start.
        if (y < s.top || y > s.bottom) continue;
        if (s.gap) return s.start;
        const float height = s.bottom - s.top > 0.0f ? s.bottom - s.top : 1.0f;
        return static_cast<uint32_t>(s.start + static_cast<int64_t>(static_cast<double>(s.end - s.start) *
                                                                    static_cast<double>((y - s.top) / height)));
    }
    return m_segments.back().start;
}

std::string MemoryMapStrip::Label(const Segment& segment, const std::vector<AmigaEmulator::MemoryRegion>& regions) const
{
    char text[96];
    if (segment.gap || segment.region < 0 || segment.region >= static_cast<int>(regions.size())) {
        std::snprintf(text, sizeof text, "void %06X-%06X", segment.start, segment.end);
        return text;
    }
    const std::string name = ShortName(regions[static_cast<size_t>(segment.region)].name);
    std::snprintf(text, sizeof text, "%s  $%06X", name.c_str(), segment.start);
    return text;
}

std::string MemoryMapStrip::ShortName(std::string name)
{
    const size_t cut = name.find('(');
    // A name without a bracket is returned as it is, trailing blanks included.
    if (cut != std::string::npos) {
        name.resize(cut);
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    return name;
}

}  // namespace vsl::ui
