/*
 * Rebuilds from a frame's copper and bitplane pointer logs which display modes were shown on which
 * lines. Build finds the lines where the mode or the first plane's pointer changes, turns them
 * into regions, then gives these their pointers and palettes. Best and Adjacent choose among the
 * usable regions, and Preview decodes one into an RGBA picture from memory. ShownRegisters and
 * RegistersOf go the other way, laying a region over a register snapshot. The region list is
 * replaced by each Build, so an index is good only until the next one.
 */
#include "ui/debugger/BitplaneTraceRegions.h"

#include "emulator/BitplaneFetch.h"
#include "ui/debugger/BitplanesModel.h"

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

// Byte offsets of the custom registers; the snapshot's array holds words, hence the division by
// two wherever they index it.
constexpr uint16_t kTraceBplcon0 = 0x100, kTraceDdfstrt = 0x092, kTraceDdfstop = 0x094, kTraceBpl1ptl = 0x0E2;
constexpr uint16_t kTraceColour00 = 0x180, kTraceColour31 = 0x1BE;
// HIRES, the plane count, HAM, dual playfield, bit 7 and the eighth plane: a new display region.
constexpr uint16_t kTraceModeBits = 0xFC90;
// A region takes the pointer writes from its first line and the 15 lines after it.
constexpr int kTracePointerLines = 16;
// How many lines after a mode change a pointer write still counts as part of the same split.
constexpr int kTraceNearLines = 8;

// The display registers as they stand on a line where a region begins.
struct TraceSplit {
    uint16_t line = 0, bplcon0 = 0, ddfstrt = 0, ddfstop = 0;
};

// Multiplying by 17 spreads a 4-bit level over 0 to 255. Red goes in the lowest byte: $F80 becomes
// 0xFF0088FF.
uint32_t TraceRgba12(uint16_t rgb)
{
    return ((rgb >> 8) & 0xFu) * 17 | (((rgb >> 4) & 0xFu) * 17) << 8 | ((rgb & 0xFu) * 17) << 16 | 0xFF000000u;
}

}  // namespace

void BitplaneTraceRegions::Build(const std::vector<AmigaEmulator::BplptEvent>& writes,
                                 const std::vector<AmigaEmulator::CopperExecEvent>& copper,
                                 const core::Custom* snapshot)
{
    m_regions.clear();
    // The running state follows the registers through the log. These values are the start when
    // there is neither a snapshot nor a pointer write for the first plane.
    TraceSplit running{0, 0, 0x38, 0xD0};
    if (snapshot) {
        running.bplcon0 = snapshot->regs[kTraceBplcon0 / 2];
        running.ddfstrt = snapshot->regs[kTraceDdfstrt / 2];
        running.ddfstop = snapshot->regs[kTraceDdfstop / 2];
    }
    for (const auto& write : writes)
        if (write.plane == 0) {
            // A pointer write carries the registers of its own moment, so the first one for plane
            // 0 takes precedence over the snapshot.
            running = {0, write.bplcon0, write.ddfstrt, write.ddfstop};
            break;
        }
    if (writes.empty() && copper.empty()) return;

    std::vector<TraceSplit> splits;
    // While open is set, pending holds a mode change still waiting for its pointer write, so that
    // the two do not become two regions.
    bool open = false;
    TraceSplit pending;
    for (const auto& event : copper) {
        if (event.first & 1) continue;  // WAIT or SKIP
        const uint16_t offset = event.first & 0x1FE, value = event.second;
        if (offset == kTraceBplcon0) {
            // Only a change in the mode bits starts a region: $1200 to $9200 does, $1200 to $1204
            // does not. A second mode change before a pointer write first stores the one that was
            // waiting.
            if ((value ^ running.bplcon0) & kTraceModeBits) {
                if (open) splits.push_back(pending);
                pending = {event.line, value, running.ddfstrt, running.ddfstop};
                open = true;
            } else if (open) {
                pending.bplcon0 = value;
            }
            running.bplcon0 = value;
        } else if (offset == kTraceDdfstrt || offset == kTraceDdfstop) {
            (offset == kTraceDdfstrt ? running.ddfstrt : running.ddfstop) = value;
            // A fetch change after the mode change still belongs to the waiting region. With none
            // waiting it affects just the running state and shows up in the next split.
            if (open) (offset == kTraceDdfstrt ? pending.ddfstrt : pending.ddfstop) = value;
        } else if (offset == kTraceBpl1ptl) {
            const TraceSplit here{event.line, running.bplcon0, running.ddfstrt, running.ddfstop};
            // Reloading the first plane's pointer starts a region even in an unchanged mode, since
            // the picture then comes from elsewhere in memory.
            if (!open) {
                splits.push_back(here);
            } else if (event.line - pending.line <= kTraceNearLines) {
                splits.push_back({pending.line, running.bplcon0, running.ddfstrt, running.ddfstop});
            } else {
                splits.push_back(pending);
                splits.push_back(here);
            }
            open = false;
        }
    }
    // A mode change with no pointer write after it is still a region; without this the last one
    // would be lost.
    if (open) splits.push_back(pending);
    // With no split found in the copper log, the pointer writes of the first plane mark the
    // regions instead.
    if (splits.empty())
        for (const auto& write : writes)
            if (write.plane == 0) splits.push_back({write.line, write.bplcon0, write.ddfstrt, write.ddfstop});
    // The sort must be stable: for splits on the same line the loop below keeps the last, which
    // has to be the latest in the log.
    std::stable_sort(splits.begin(), splits.end(),
                     [](const TraceSplit& a, const TraceSplit& b) { return a.line < b.line; });
    std::vector<TraceSplit> unique;
    for (const TraceSplit& split : splits) {
        if (!unique.empty() && unique.back().line == split.line)
            unique.back() = split;
        else
            unique.push_back(split);
    }

    // Declared outside the loop so that a plane whose pointer is not written again keeps the value
    // from the region before.
    std::array<uint32_t, 8> pointers{};
    for (size_t i = 0; i < unique.size(); ++i) {
        const TraceSplit& split = unique[i];
        Region region;
        region.firstLine = split.line;
        // The end line is exclusive: a region runs up to the next split, the last one to
        // kLastLine.
        region.endLine = i + 1 < unique.size() ? unique[i + 1].line : static_cast<uint16_t>(kLastLine);
        for (const auto& write : writes)
            if (write.plane < 8 && write.line >= split.line && write.line < split.line + kTracePointerLines)
                pointers[write.plane] = write.pointer;
        region.pointers = pointers;
        region.bplcon0 = split.bplcon0;
        region.ddfstrt = split.ddfstrt;
        region.ddfstop = split.ddfstop;
        // Bit 4 stands for eight planes and overrides the three-bit count, so $4200 gives 4 planes
        // and $0210 gives 8.
        region.planes = (split.bplcon0 & 0x10) ? 8 : (split.bplcon0 >> 12) & 7;
        // The super-high-resolution bit is tested first and wins when both resolution bits are
        // set.
        region.resolution = (split.bplcon0 & 0x40) ? 2 : (split.bplcon0 & 0x8000) ? 1 : 0;
        region.ham = split.bplcon0 & 0x800;
        region.dualPlayfield = split.bplcon0 & 0x400;
        m_regions.push_back(region);
    }

    // Palettes: the copper's colour MOVEs up to and on each region's first line.
    std::array<uint16_t, 32> colours{};
    if (snapshot)
        for (size_t c = 0; c < 32; ++c) colours[c] = snapshot->regs[kTraceColour00 / 2 + c] & 0xFFF;
    std::vector<size_t> order(m_regions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_regions[a].firstLine < m_regions[b].firstLine; });
    // The cursor and the colours carry on from region to region, so the log is read once and a
    // palette inherits earlier MOVEs. This relies on the log being in line order, since the scan
    // stops at the first later line.
    size_t cursor = 0;
    for (const size_t index : order) {
        Region& region = m_regions[index];
        for (; cursor < copper.size() && copper[cursor].line <= region.firstLine; ++cursor) {
            const auto& event = copper[cursor];
            const uint16_t offset = event.first & 0x1FE;
            if (!(event.first & 1) && offset >= kTraceColour00 && offset <= kTraceColour31)
                colours[(offset - kTraceColour00) / 2] = event.second & 0xFFF;
        }
        for (size_t c = 0; c < 32; ++c) region.palette[c] = TraceRgba12(colours[c]);
        region.paletteValid = true;
    }
}

// A region can be shown when it has planes, covers at least one line and has a non-zero pointer
// among its planes. A bad index is simply not usable.
bool BitplaneTraceRegions::Usable(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_regions.size())) return false;
    const Region& region = m_regions[static_cast<size_t>(index)];
    if (region.planes <= 0 || region.firstLine >= region.endLine) return false;
    for (int p = 0; p < std::min(region.planes, 8); ++p)
        if (region.pointers[static_cast<size_t>(p)] != 0) return true;
    return false;
}

int BitplaneTraceRegions::Best() const
{
    int best = -1;
    for (int i = 0; i < static_cast<int>(m_regions.size()); ++i) {
        if (!Usable(i)) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const Region& a = m_regions[static_cast<size_t>(i)];
        const Region& b = m_regions[static_cast<size_t>(best)];
        const int spanA = a.endLine - a.firstLine, spanB = b.endLine - b.firstLine;
        // The tallest region wins and a tie goes to more planes; if that is equal too, the earlier
        // one stays.
        if (spanA > spanB || (spanA == spanB && a.planes > b.planes)) best = i;
    }
    return best;
}

// Steps to the next usable region in the given direction, wrapping at both ends. An unusable
// starting index is replaced by Best, and -1 means there is nothing to show.
int BitplaneTraceRegions::Adjacent(int from, int step) const
{
    const int count = static_cast<int>(m_regions.size());
    if (count == 0) return -1;
    const int start = Usable(from) ? from : Best();
    if (start < 0) return -1;
    for (int i = 1; i <= count; ++i) {
        // The remainder can be negative in C++, so count is added before the second one: from 0
        // with step -1 and three regions, -1 becomes 2.
        const int candidate = ((start + step * i) % count + count) % count;
        if (Usable(candidate)) return candidate;
    }
    return start;
}

std::vector<AmigaEmulator::CopperExecEvent> BitplaneTraceRegions::CopperLog(const AmigaEmulator& emulator)
{
    // Asked without a buffer, the emulator tells how many it would copy.
    std::vector<AmigaEmulator::CopperExecEvent> copper(
        size_t(std::max(0, emulator.GetCopperExecEvents(nullptr, kMaxCopperEvents))));
    // The second call may copy fewer events than announced; the resize drops the unused tail, and
    // a negative result leaves an empty log.
    copper.resize(size_t(std::max(0, emulator.GetCopperExecEvents(copper.data(), int(copper.size())))));
    return copper;
}

// Sized by a first call without a buffer and trimmed after the second, like the copper log.
std::vector<AmigaEmulator::BplptEvent> BitplaneTraceRegions::PointerLog(const AmigaEmulator& emulator)
{
    std::vector<AmigaEmulator::BplptEvent> writes(
        size_t(std::max(0, emulator.GetBplptEvents(nullptr, kMaxPointerWrites))));
    writes.resize(size_t(std::max(0, emulator.GetBplptEvents(writes.data(), int(writes.size())))));
    return writes;
}

void BitplaneTraceRegions::BuildFromEmulator(const AmigaEmulator& emulator)
{
    core::Custom registers{};
    const bool valid = emulator.GetCustomRegisters(registers);
    // Build copies what it needs from the snapshot, so a local is enough. If the registers cannot
    // be read it works from the logs alone.
    Build(PointerLog(emulator), CopperLog(emulator), valid ? &registers : nullptr);
}

core::Custom BitplaneTraceRegions::ShownRegisters(const AmigaEmulator& emulator, const core::Custom& boundary,
                                                  std::string& from)
{
    // Stays empty whenever the boundary registers are returned unchanged, which tells the caller
    // no region was substituted.
    from.clear();
    // A copper list switches the planes on at the screen's top and off in the vertical blank, so
    // the frame boundary often shows none: then the frame's tallest display region tells the mode.
    if (((boundary.regs[0x100 / 2] >> 12) & 7) != 0 || (boundary.regs[0x100 / 2] & 0x10) != 0) return boundary;
    BitplaneTraceRegions trace;
    trace.BuildFromEmulator(emulator);
    const int best = trace.Best();
    if (best < 0) return boundary;
    const Region& region = trace.Regions()[size_t(best)];
    char text[96];
    std::snprintf(text, sizeof text, "lines %d\xe2\x80\x93%d as the copper set them (BPLCON0 $%04X at the frame end)",
                  region.firstLine, region.endLine, boundary.regs[0x100 / 2]);
    from = text;
    return RegistersOf(region, boundary);
}

core::Custom BitplaneTraceRegions::RegistersOf(const Region& region, const core::Custom& snapshot)
{
    // Starting from the snapshot keeps the registers a region does not record, such as the
    // modulos.
    core::Custom registers = snapshot;
    auto& r = registers.regs;
    r[kTraceBplcon0 / 2] = region.bplcon0;
    r[kTraceDdfstrt / 2] = region.ddfstrt;
    r[kTraceDdfstop / 2] = region.ddfstop;
    for (size_t p = 0; p < region.pointers.size(); ++p) {
        // A pointer fills two neighbouring words, high word first: $00012340 is stored as $0001
        // and $2340.
        r[0x0E0 / 2 + 2 * p] = uint16_t(region.pointers[p] >> 16);
        r[0x0E2 / 2 + 2 * p] = uint16_t(region.pointers[p]);
    }
    if (region.paletteValid) {
        for (size_t i = 0; i < region.palette.size(); ++i) {
            const uint32_t c = region.palette[i];  // 0xAABBGGRR, each channel a 4-bit level times 17
            // Reverses TraceRgba12: dividing by 17 restores the 4-bit levels, so 0xFF0088FF gives
            // $F80 again.
            r[0x180 / 2 + i] =
                uint16_t(((c & 0xFF) / 17) << 8 | (((c >> 8) & 0xFF) / 17) << 4 | ((c >> 16) & 0xFF) / 17);
        }
    }
    return registers;
}

void BitplaneTraceRegions::FetchWidth(const Region& region, int maxWidth, int& width, int& rowBytes)
{
    // The fallback for a fetch that yields no words or a row wider than maxWidth. Otherwise 40
    // words, for example, give 640 pixels and 80 bytes a row.
    width = 320;
    rowBytes = 40;
    const uint16_t bplcon0 = region.resolution == 2 ? 0x0040 : region.resolution == 1 ? 0x8000 : 0;
    const int words = core::BitplaneFetch::Words(bplcon0, region.ddfstrt, region.ddfstop);
    if (words < 1 || words * 16 > maxWidth) return;
    width = words * 16;
    rowBytes = words * 2;
}

std::vector<uint8_t> BitplaneTraceRegions::Preview(int index, const std::vector<AmigaEmulator::MemoryRegion>& memory,
                                                   int16_t modulo1, int16_t modulo2, int& width, int& height) const
{
    width = height = 0;
    if (index < 0 || index >= static_cast<int>(m_regions.size())) return {};
    const Region& region = m_regions[static_cast<size_t>(index)];
    if (region.planes <= 0) return {};
    int rowBytes = 0;
    FetchWidth(region, 1024, width, rowBytes);
    // The limits guard the buffer sizes below: an empty or reversed region still gives one row,
    // and a very tall one is cut.
    height = std::clamp(region.endLine - region.firstLine, 1, 576);
    const int planes = std::min(region.planes, 8);
    std::vector<uint8_t> indexes(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // One byte per pixel; rowBytes * 8 equals the width, because FetchWidth sets both from the
    // same word count.
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes) * 8);
    for (int p = 0; p < planes; ++p) {
        const uint32_t pointer = region.pointers[static_cast<size_t>(p)];
        // A plane without a pointer leaves its bit clear, and the others are still drawn.
        if (pointer == 0) continue;
        // Planes are counted from zero here, so the even indexes are the hardware's odd planes and
        // take the first modulo.
        const int32_t modulo = (p % 2 == 0) ? modulo1 : modulo2;
        for (int r = 0; r < height; ++r) {
            // The modulo is signed: -40 on a 40-byte row makes the offset zero and repeats the
            // same row.
            const uint32_t address = pointer + static_cast<uint32_t>(r * (rowBytes + modulo));
            BitplanesModel::DecodeRow(address, static_cast<size_t>(rowBytes), row.data(), memory);
            for (int x = 0; x < width; ++x)
                if (row[static_cast<size_t>(x)])
                    indexes[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(x)] |=
                        static_cast<uint8_t>(1u << p);
        }
    }
    const int steps = (1 << planes) - 1;
    std::vector<uint8_t> rgba(indexes.size() * 4);
    for (size_t i = 0; i < indexes.size(); ++i) {
        uint32_t colour;
        if (region.paletteValid && indexes[i] < 32) {
            colour = region.palette[indexes[i]];
        } else {
            // Without a palette, or for an index above 31, the index becomes a grey. With three
            // planes steps is 7, so index 7 gives 255 and index 3 gives 109.
            const uint32_t level = steps > 0 ? indexes[i] * 255u / static_cast<uint32_t>(steps) : 0;
            colour = level | level << 8 | level << 16 | 0xFF000000u;
        }
        // Writes the low byte first, which gives the order red, green, blue, alpha on a host of
        // either byte order.
        for (size_t b = 0; b < 4; ++b) rgba[i * 4 + b] = static_cast<uint8_t>(colour >> (8 * b));
    }
    return rgba;
}

const char* BitplaneTraceRegions::ResolutionName(int resolution)
{
    return resolution == 2 ? "SHRES" : resolution == 1 ? "HIRES" : "LORES";
}

}  // namespace vsl::ui
