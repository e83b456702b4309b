#include "core/debug/CopperRasterMap.h"

#include <algorithm>

namespace vsl::core::copraster {

namespace {

constexpr int kLRefLine = 228;

// Flag bits of a DMA slot record.
constexpr uint32_t kCopperResumes = 1u << 4;
constexpr uint32_t kBusRefused = 1u << 7;
constexpr uint32_t kDataFetch = 0x7000;
constexpr uint32_t kLongLine = 1u << 19;
constexpr uint32_t kBlankStart = 1u << 20, kBlankEnd = 1u << 21;
constexpr uint32_t kDisplayWindow = 0xC00000;
constexpr uint32_t kSyncStart = 1u << 25, kSyncEnd = 1u << 26;

uint32_t Scaled(uint32_t colour, double factor)
{
    if (factor >= 1.0) return colour;
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = (colour >> shift) & 0xFF;
        out |= uint32_t(double(channel) * factor) << shift;
    }
    return out;
}

// The painting context of one Build: the result's storage and the input's DMA grid.
class Painter {
public:
    Painter(const Input& input, Result& result) : m_input(input), m_result(result) {}

    bool HasDma() const { return m_input.slots != nullptr && m_input.slotsPerLine > 0 && m_input.lines > 0; }
    int RowLength(int row) const { return m_result.rowLengths[size_t(row)]; }
    // Rows below both the map's height and the grid's lines.
    int DmaRows() const { return std::min(m_result.height, m_input.lines); }
    // Columns of a row that have both a cell and a slot.
    int DmaColumns(int row) const { return std::min(RowLength(row), m_input.slotsPerLine); }
    const AmigaEmulator::DmaSlotRecord& Slot(int row, int column) const
    {
        return m_input.slots[size_t(row) * size_t(m_input.slotsPerLine) + size_t(column)];
    }
    size_t Index(int row, int column) const { return size_t(row) * size_t(m_result.width) + size_t(column); }
    void Paint(int row, int column, uint32_t colour)
    {
        uint32_t& pixel = m_result.pixels[Index(row, column)];
        pixel = BlendOver(pixel, colour);
    }
    RasterCell& Cell(int row, int column) { return m_result.cells[Index(row, column)]; }

private:
    const Input& m_input;
    Result& m_result;
};

void PaintSpan(Painter& p, int row, int width, int start, int end, uint32_t colour)
{
    int column = start;
    do {
        p.Paint(row, column, colour);
        column = (column + 1) % width;
    } while (column != end);
}

void PaintBlanking(Painter& p, const Result& result, const Palette& palette)
{
    for (int row = 0; row < p.DmaRows(); ++row) {
        int blankStart = -1, blankEnd = -1, syncStart = -1, syncEnd = -1;
        for (int column = 0; column < p.DmaColumns(row); ++column) {
            const uint32_t flags = p.Slot(row, column).flags;
            if (flags == 0) continue;
            if (flags & kBlankStart) blankStart = column;
            if (flags & kBlankEnd) blankEnd = column;
            if (flags & kSyncStart) syncStart = column;
            if (flags & kSyncEnd) syncEnd = column;
        }
        if (blankStart >= 0 && blankEnd >= 0 && palette.blank != 0)
            PaintSpan(p, row, result.width, blankStart, blankEnd, palette.blank);
        if (syncStart >= 0 && syncEnd >= 0 && palette.sync != 0)
            PaintSpan(p, row, result.width, syncStart, syncEnd, palette.sync);
    }
}

void PaintChannels(Painter& p, Result& result, const Palette& palette, uint16_t channels, int slotsPerLine)
{
    for (int row = 0; row < p.DmaRows(); ++row) {
        for (int column = 0; column < p.DmaColumns(row); ++column) {
            const AmigaEmulator::DmaSlotRecord& slot = p.Slot(row, column);
            const int n = slot.channel;
            if (n < 1 || n > 9 || (channels & (1u << n)) == 0) continue;
            double factor = 1.0;
            if (n == 5) factor = 1.0 - std::min<int>(slot.detail, 6) * 0.1;
            if (n == 3 && slot.detail == 1) factor = 0.7;
            if (n == 3 && slot.detail == 2) factor = 0.5;
            p.Paint(row, column, Scaled(palette.channel[size_t(n)], factor));
            RasterCell& cell = p.Cell(row, column);
            cell.dmaChannel = uint8_t(n);
            cell.dmaSlot = row * slotsPerLine + column;
            ++result.dmaCells;
        }
    }
}

void PaintWaitStalls(Painter& p, const Input& input, const Palette& palette, int rowLimit)
{
    const int64_t limit = int64_t(rowLimit) * kLRefLine;
    for (int i = 0; i < input.copperCount; ++i) {
        const AmigaEmulator::CopperExecEvent& event = input.copper[i];
        if ((event.first & 1) == 0 || (event.second & 1) != 0) continue;
        const int64_t from = int64_t(event.line) * kLRefLine + event.clock + 1;
        int64_t to = limit;
        if (i + 1 < input.copperCount) {
            const AmigaEmulator::CopperExecEvent& next = input.copper[i + 1];
            to = std::min(limit, int64_t(next.line) * kLRefLine + next.clock + 1);
        }
        for (int64_t k = from; k < to; ++k) {
            const int row = int(k / kLRefLine), column = int(k % kLRefLine);
            if (row >= rowLimit || column >= p.RowLength(row)) continue;
            p.Cell(row, column).waitStall = true;
            p.Paint(row, column, palette.waitStall);
            if (row < input.lines && column < input.slotsPerLine && (p.Slot(row, column).flags & kCopperResumes)) break;
        }
    }
}

void PaintCopper(Painter& p, const Input& input, Result& result, const Palette& palette, int rowLimit)
{
    for (int i = 0; i < input.copperCount; ++i) {
        const AmigaEmulator::CopperExecEvent& event = input.copper[i];
        if (event.line >= rowLimit || event.clock >= p.RowLength(event.line)) continue;
        const uint8_t cls = Classify(event.first, event.second);
        p.Paint(event.line, event.clock, palette.copper[cls]);
        RasterCell& cell = p.Cell(event.line, event.clock);
        cell.copperClass = cls;
        cell.copperEvent = i;
        ++result.copperCells;
    }
}

void PaintMarkers(Painter& p, const Palette& palette, bool busDenied, bool geometry)
{
    for (int row = 0; row < p.DmaRows(); ++row) {
        for (int column = 0; column < p.DmaColumns(row); ++column) {
            const uint32_t flags = p.Slot(row, column).flags;
            if (busDenied && (flags & kBusRefused)) {
                p.Paint(row, column, palette.busDenied);
                p.Cell(row, column).busDenied = true;
            }
        }
    }
    if (!geometry) return;
    for (int row = 0; row < p.DmaRows(); ++row) {
        for (int column = 0; column < p.DmaColumns(row); ++column) {
            const uint32_t flags = p.Slot(row, column).flags;
            if (flags & kDataFetch) p.Paint(row, column, palette.ddf);
            if (flags & kDisplayWindow) p.Paint(row, column, palette.diw);
        }
    }
}

void Dim(Result& result, int32_t fromLRef)
{
    for (int row = 0; row < result.height; ++row) {
        for (int column = 0; column < result.width; ++column) {
            if (int64_t(column) + int64_t(row) * kLRefLine < fromLRef) continue;
            uint32_t& pixel = result.pixels[size_t(row) * size_t(result.width) + size_t(column)];
            pixel = (((pixel >> 24) >> 2) << 24) | (pixel & 0x00FFFFFFu);
        }
    }
}

// A short line's tail shows the start of the next line, so the beam reads on without a gap.
void Compact(Result& result)
{
    const size_t width = size_t(result.width);
    for (int row = 0; row < result.height; ++row) {
        const size_t length = result.rowLengths[size_t(row)];
        if (length >= width) continue;
        const size_t at = size_t(row) * width;
        if (row + 1 == result.height) {
            std::fill(result.pixels.begin() + long(at + length), result.pixels.begin() + long(at + width), 0u);
            std::fill(result.cells.begin() + long(at + length), result.cells.begin() + long(at + width), RasterCell{});
            continue;
        }
        const size_t next = at + width;
        std::copy_n(result.pixels.begin() + long(next), width - length, result.pixels.begin() + long(at + length));
        std::copy_n(result.cells.begin() + long(next), width - length, result.cells.begin() + long(at + length));
    }
}

void PaintTailGeometry(Painter& p, const Input& input, const Result& result, const Palette& palette)
{
    if (result.height <= 1) return;
    const int m = std::min(input.slotsPerLine, result.width);
    for (int row = 1; row < input.lines && row < result.height; ++row) {
        for (int column = p.RowLength(row - 1); column < m; ++column) {
            const uint32_t flags = p.Slot(row, column).flags;
            if (flags & kDataFetch) p.Paint(row - 1, column, palette.ddf);
            if (flags & kDisplayWindow) p.Paint(row - 1, column, palette.diw);
        }
    }
}

}  // namespace

Palette Palette::Default()
{
    Palette palette;
    palette.copper = {0x00000000u, 0xFF3C3CFFu, 0xFF2891FFu, 0xFFF0F0F0u,
                      0xFFFF785Au, 0xFFFF5AFFu, 0xFF3CE63Cu, 0xFF3CEBFFu};
    palette.waitStall = 0x6E2828AAu;
    palette.busDenied = 0xDC00B4FFu;
    palette.blank = 0x6E000000u;
    palette.sync = 0x965A2828u;
    palette.ddf = 0xC800A5FFu;
    palette.diw = 0xC8FF783Cu;
    return palette;
}

uint8_t Classify(uint16_t first, uint16_t second)
{
    if (first & 1) return (second & 1) ? kSkip : kWait;
    const uint16_t reg = first & 0x1FE;
    if (reg >= 0x040 && reg <= 0x076) return kBlitterMove;
    if (reg >= 0x0E0 && reg <= 0x0FE) return kBitplanePointerMove;
    if (reg >= 0x120 && reg <= 0x17E) return kSpriteMove;
    if (reg >= 0x180 && reg <= 0x1BE) return kColourMove;
    return kOtherMove;
}

int DeriveFrameHeight(const AmigaEmulator::DmaSlotRecord* slots, int slotsPerLine, int lines, int fallback)
{
    if (slotsPerLine <= 0 || lines <= 0 || slots == nullptr) return fallback;
    const int columns = std::min(slotsPerLine, kLRefLine);
    for (int row = lines - 1; row >= 0; --row) {
        const AmigaEmulator::DmaSlotRecord* line = slots + size_t(row) * size_t(slotsPerLine);
        for (int column = 0; column < columns; ++column)
            if (line[column].channel != 0 || line[column].flags != 0) return row + 1;
    }
    return fallback;
}

uint32_t BlendOver(uint32_t dst, uint32_t src)
{
    const uint32_t sa = src >> 24;
    if (sa == 0) return dst;
    if (sa == 255) return src;
    const uint32_t da = dst >> 24;
    const uint32_t d = (255 - sa) * da;
    const uint32_t outAlpha = sa + d / 255;
    uint32_t out = outAlpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, t = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, (s * sa + d * t / 255) / outAlpha) << shift;
    }
    return out;
}

void Build(const Input& input, const RasterFrameMap& map, const Palette& palette, const Options& options,
           Result& result)
{
    result.copperCells = result.dmaCells = 0;
    if (!map.valid || map.width <= 0 || map.height <= 0) {
        result.width = result.height = result.lineLength = 0;
        result.pixels.clear();
        result.cells.clear();
        result.rowLengths.clear();
        return;
    }
    result.width = map.width;
    result.height = map.height;
    const size_t cells = size_t(map.width) * size_t(map.height);
    result.pixels.assign(cells, 0u);
    result.cells.assign(cells, RasterCell{});
    const bool fitted = map.lineLength >= 1 && map.lineLength <= map.width - 1;
    result.lineLength = fitted ? map.lineLength : map.width;
    result.rowLengths.assign(size_t(map.height), uint16_t(result.lineLength));

    Painter p(input, result);
    const bool dma = p.HasDma();
    if (dma && fitted && result.lineLength < input.slotsPerLine) {
        const int probe = std::min(input.slotsPerLine, 16);
        for (int row = 0; row < p.DmaRows(); ++row)
            for (int column = 0; column < probe; ++column)
                if (p.Slot(row, column).flags & kLongLine) {
                    result.rowLengths[size_t(row)] = uint16_t(result.lineLength + 1);
                    break;
                }
    }
    const int rowLimit = input.lines >= 1 ? std::min(input.lines, result.height) : result.height;
    const bool copperEvents = input.copper != nullptr && input.copperCount > 0;

    if (options.blanking && dma) PaintBlanking(p, result, palette);
    if (options.dmaChannels != 0 && dma) PaintChannels(p, result, palette, options.dmaChannels, input.slotsPerLine);
    if (options.copper && options.waitStalls && dma && copperEvents) PaintWaitStalls(p, input, palette, rowLimit);
    if (options.copper && copperEvents) PaintCopper(p, input, result, palette, rowLimit);
    if (dma) PaintMarkers(p, palette, options.busDenied, options.geometry);
    if (options.dimFromLRef != -1) Dim(result, options.dimFromLRef);
    Compact(result);
    if (options.geometry && dma) PaintTailGeometry(p, input, result, palette);
}

}  // namespace vsl::core::copraster
