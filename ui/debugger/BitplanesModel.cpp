/*
 * Turns a frame's custom registers and the view's controls into plane bytes, composite indices and
 * colours. EnsureDecoded decides whether a decode is due, picks the registers (the frame
 * boundary's or a trace region's) and hands them to Decode, which fetches the bytes, compares them
 * with the last result and expands just the rows that differ. Generations and changed-row spans
 * tell a caller holding pictures what to remake. The colour functions read the registers and
 * 24-bit palette of that snapshot, so they belong after a decode. The static helpers at the end
 * share no state with it.
 */
#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/PackedColour.h"

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

// Red sits in the lowest byte here, while PreviewRgb returns red in bits 16-23; callers must swap
// the two ends when going from one to the other.
uint32_t OpaqueRgba(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

// Multiplying a 4-bit gun by 17 repeats its digit, so the range ends meet exactly: 15 gives 255
// and 8 gives 136 (0x88).
uint32_t FromWord(uint16_t word)
{
    return OpaqueRgba(((word >> 8) & 15) * 17u, ((word >> 4) & 15) * 17u, (word & 15) * 17u);
}

}  // namespace

// Values are mixed in a fixed order, so swapping two controls' values changes the hash. Zoom, fit,
// aspect and inspector are left out because they change how tiles are shown, not what is decoded.
// A new option that affects the decode has to be added here, or changing it on a halted frame
// would keep the old picture.
uint64_t BitplanesModel::ControlSignature() const
{
    uint64_t h = 0x14650FB0739D0383ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ (v + 0x9E3779B97F4A7C15ull)) * 0x100000001B3ull; };
    const auto& o = options;
    // Narrowing to 32 bits gives a negative modulo its two's complement pattern: -40 mixes as
    // 0xFFFFFFD8.
    for (const int64_t v :
         {int64_t(o.useRegisters), int64_t(o.planes), int64_t(o.width), int64_t(o.height), int64_t(o.overrideBpl1mod),
          int64_t(o.bpl1mod), int64_t(o.overrideBpl2mod), int64_t(o.bpl2mod), int64_t(o.detectInterleave),
          int64_t(o.interleaved), int64_t(o.overrideWidth), int64_t(o.overrideHeight), int64_t(applyPalette),
          int64_t(showComposite), int64_t(o.useLivePointers)})
        mix(static_cast<uint32_t>(v));
    for (const uint32_t p : o.planePointers) mix(p);
    mix(uint64_t(source));
    mix(uint32_t(autoRegion));
    for (const int64_t v :
         {int64_t(o.explicitOddStride), int64_t(o.explicitEvenStride), int64_t(o.oddStride), int64_t(o.evenStride)})
        mix(static_cast<uint32_t>(v));
    return h;
}

bool BitplanesModel::EnsureDecoded(const AmigaEmulator* emulator, uint64_t frame, double now)
{
    const uint64_t signature = ControlSignature();
    // Nothing moved since the last attempt. This also holds after a failed one, so an unreadable
    // frame is not retried until the frame number or a control changes.
    if (static_cast<int64_t>(frame) == m_frameKey && signature == m_signatureKey) return false;
    // A later call takes the newest frame: the frame key stays until then.
    if (m_valid && frame != 0 && signature == m_signatureKey && now >= 0.0 && ShownFrame::SameSlice(now, m_decodedAt))
        return false;
    // The keys are stored and the snapshot invalidated before the registers are read, so each
    // early return below leaves a consistent "tried, nothing valid" state. With m_valid false the
    // refresh interval does not apply, and the next new frame is tried at once.
    m_frameKey = static_cast<int64_t>(frame);
    m_signatureKey = signature;
    m_decodedAt = now;
    m_valid = false;
    m_fallbackRegion = -1;
    core::Custom registers{};
    if (!emulator || frame == 0 || !emulator->GetCustomRegisters(registers)) return true;
    std::array<uint32_t, 256> colours{};
    // The palette is replaced with every snapshot. A count of 0 sends PreviewRgb back to the
    // 12-bit colour words, so colours of an earlier machine do not linger.
    const int entries = emulator->GetPalette24(colours);
    SetPalette24(colours, entries);
    options.useRegisters = source != Source::Manual;
    // Auto falls back on the frame's best display region when the planes are off at the boundary.
    core::Custom decoded = registers;
    // This trial decode gets no memory, as just its plane count is wanted.
    if (source == Source::Auto && core::BitplaneDecoder::Decode(registers.regs, options, {}, false).planes == 0) {
        m_trace.BuildFromEmulator(*emulator);
        // The regions are rebuilt for this frame, so a chosen index may no longer exist or have
        // planes; Usable decides before it is trusted. When no region qualifies, the boundary
        // registers are decoded as they are.
        const int region = m_trace.Usable(autoRegion) ? autoRegion : m_trace.Best();
        if (region >= 0) {
            decoded = BitplaneTraceRegions::RegistersOf(m_trace.Regions()[size_t(region)], registers);
            m_fallbackRegion = region;
        }
    }
    Decode(decoded, emulator->GetMemoryRegions());
    return true;
}

void BitplanesModel::Decode(const core::Custom& registers, const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    m_registers = registers;
    m_valid = true;
    std::vector<core::BitplaneMemoryView> views;
    // Regions without host memory are skipped.
    for (const auto& region : regions)
        if (region.host) views.push_back({region.host, region.base, region.size});
    core::BitplaneDecodeResult next = core::BitplaneDecoder::Fetch(registers.regs, options, views);
    // The pixels of the same bytes in the same geometry are the ones already made: a still picture
    // costs its fetch alone, a changed one the rows that changed, and a picture whose pixels stay
    // keeps its generation.
    const size_t pixels = static_cast<size_t>(std::max(next.width, 0)) * static_cast<size_t>(std::max(next.height, 0));
    // Old pixels can be reused only if plane count and size match and the previous result really
    // holds a full picture. The first decode and one after an empty result therefore count as a
    // new shape.
    const bool sameShape = next.planes == m_result.planes && next.width == m_result.width &&
                           next.height == m_result.height && m_result.pixels.size() == pixels && pixels != 0;
    const size_t rowBytes = static_cast<size_t>(std::max(next.width, 0) / 8);
    // An inverted span is the neutral start for the union below: min and max with the first real
    // span give that span, and if no plane changed it stays empty.
    RowSpan all{m_result.height, 0};
    for (size_t p = 0; p < 8; ++p) {
        RowSpan& span = m_changedRows[p];
        // Each plane starts as wholly changed and is trimmed from both ends while rows match. With
        // rows 10 and 20 changed the span becomes [10, 21); the equal rows between them are
        // included.
        span = {0, next.height};
        const std::vector<uint8_t>& now = next.planeBytes[p];
        const std::vector<uint8_t>& before = m_result.planeBytes[p];
        if (sameShape && now.size() == before.size()) {
            const auto rowSame = [&](int row) {
                const size_t at = static_cast<size_t>(row) * rowBytes;
                // A row reaching past the plane's bytes counts as the same, which also keeps
                // memcmp inside both buffers, their sizes being equal. A plane empty in both
                // results thus ends with no changed rows.
                return (at + rowBytes > now.size()) || std::memcmp(now.data() + at, before.data() + at, rowBytes) == 0;
            };
            while (span.first < span.end && rowSame(span.first)) ++span.first;
            while (span.end > span.first && rowSame(span.end - 1)) --span.end;
        }
        if (span.first >= span.end) {
            span = {0, 0};
            continue;
        }
        ++m_generations[p];
        // The composite mixes the planes, so its rows are the union of theirs: [10, 21) and [50,
        // 60) give [10, 60).
        all = {std::min(all.first, span.first), std::max(all.end, span.end)};
    }
    if (!sameShape) all = {0, next.height};
    // The old pixels have to move into the new result before Expand, which is given just the
    // changed rows; the others keep their contents from here. m_result's buffers are then moved
    // from until the assignment at the end.
    if (sameShape) {
        next.planeData = std::move(m_result.planeData);
        next.pixels = std::move(m_result.pixels);
    }
    m_changedRows[8] = all.first < all.end ? all : RowSpan{0, 0};
    if (all.first < all.end) {
        core::BitplaneDecoder::Expand(next, all.first, all.end);
        ++m_generations[8];
    }
    m_result = std::move(next);
}

uint16_t BitplanesModel::PreviewColor(int index) const
{
    // The colour words start at register offset 0x180, two bytes each, hence word index 192 for
    // colour 0. The mask keeps the twelve colour bits.
    return m_registers.regs[0x180 / 2 + static_cast<size_t>(std::clamp(index, 0, 31))] & 0xFFF;
}

uint32_t BitplanesModel::PreviewRgb(int index) const
{
    if (m_palette24Count > 0) return m_palette24[static_cast<size_t>(std::clamp(index, 0, m_palette24Count - 1))];
    const uint16_t word = PreviewColor(index);
    // Each gun's digit is doubled in place: $0F80 becomes 0xFF8800.
    return (((word >> 8) & 15) * 0x110000u) | (((word >> 4) & 15) * 0x1100u) | ((word & 15) * 0x11u);
}

uint32_t BitplanesModel::PlaneColour(int plane) const
{
    if (applyPalette && m_valid && m_palette24Count > 0 && plane >= 0 && plane < 8) {
        // Plane 0 takes colour 1, plane 2 colour 4 and plane 7 colour 128.
        const uint32_t c = PreviewRgb(1 << plane);
        return OpaqueRgba((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    // The limit of five planes follows from the 32 colour words: plane 5 would need index 32, so
    // it and higher planes stay white.
    if (applyPalette && m_valid && plane >= 0 && plane < 5) return FromWord(PreviewColor(1 << plane));
    return OpaqueRgba(255, 255, 255);
}

std::vector<uint32_t> BitplanesModel::CompositeTable(int planes) const
{
    planes = std::clamp(planes, 1, 8);
    const int entries = 1 << planes;
    const int top = std::max(entries - 1, 1);
    std::vector<uint32_t> table(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // The grey ramp spans the full range for each depth: with 4 planes, index 5 gives 5 * 255
        // / 15 = 85. It remains in place for indices the palette branches below do not cover, such
        // as 32 and up without 24-bit colours outside half-brite.
        const auto grey = static_cast<uint32_t>(i * 255 / top);
        table[static_cast<size_t>(i)] = OpaqueRgba(grey, grey, grey);
        if (!applyPalette || !m_valid) continue;
        if (m_palette24Count > 0) {
            // Lisa's registers; extra half-brite halves each 8-bit gun.
            const bool half = i >= 32 && i < 64 && m_result.displayMode == core::BitplaneDisplayMode::Ehb;
            const uint32_t c = PreviewRgb(half ? i - 32 : i);
            const int shift = half ? 1 : 0;
            table[static_cast<size_t>(i)] =
                OpaqueRgba(((c >> 16) & 0xFF) >> shift, ((c >> 8) & 0xFF) >> shift, (c & 0xFF) >> shift);
        } else if (i < 32) {
            table[static_cast<size_t>(i)] = FromWord(PreviewColor(i));
        } else if (i < 64 && m_result.displayMode == core::BitplaneDisplayMode::Ehb) {
            // Index 33 shows colour 1 at half strength, so a gun of 255 becomes 127. FromWord has
            // red in the low byte, so the guns are taken in the opposite order to the 24-bit
            // branch.
            const uint32_t c = FromWord(PreviewColor(i - 32));
            table[static_cast<size_t>(i)] =
                OpaqueRgba((c & 0xFF) >> 1, ((c >> 8) & 0xFF) >> 1, ((c >> 16) & 0xFF) >> 1);
        }
    }
    return table;
}

std::vector<uint8_t> BitplanesModel::CompositeRgba() const
{
    const size_t pixels =
        static_cast<size_t>(std::max(m_result.width, 0)) * static_cast<size_t>(std::max(m_result.height, 0));
    std::vector<uint8_t> rgba(pixels * 4);
    // Without planes the buffer keeps its size but stays all zero, alpha included.
    if (m_result.planes < 1 || pixels == 0) return rgba;
    CompositeRows(CompositeTable(m_result.planes), 0, m_result.height, rgba.data());
    return rgba;
}

// out receives row first at its start, not at its offset in the whole picture; a caller patching a
// full image must advance the pointer itself. Rows outside the picture are clamped away.
void BitplanesModel::CompositeRows(const std::vector<uint32_t>& table, int first, int end, uint8_t* out) const
{
    const size_t width = static_cast<size_t>(std::max(m_result.width, 0));
    first = std::clamp(first, 0, std::max(m_result.height, 0));
    end = std::clamp(end, first, std::max(m_result.height, 0));
    const size_t count = width * static_cast<size_t>(end - first);
    if (table.empty() || count == 0) return;
    // Filling all 256 entries lets any 8-bit index be looked up without a bounds check; those past
    // the table take its last colour.
    std::vector<uint32_t> words(256, OpaquePixelWord(table.back()));
    for (size_t i = 0; i < table.size() && i < words.size(); ++i) words[i] = OpaquePixelWord(table[i]);
    const bool whole = m_result.pixels.size() == width * static_cast<size_t>(std::max(m_result.height, 0));
    if (!whole) {
        // When the indices do not match the geometry, the rows are painted in colour 0 rather than
        // read.
        for (size_t i = 0; i < count; ++i) StorePixel(out, i, words[0]);
        return;
    }
    const uint8_t* indices = m_result.pixels.data() + width * static_cast<size_t>(first);
    for (size_t i = 0; i < count; ++i) StorePixel(out, i, words[indices[i]]);
}

void BitplanesModel::DecodeRow(uint32_t address, size_t count, uint8_t* out,
                               const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        uint8_t byte = 0;
        for (const auto& region : regions) {
            // Subtracting the base after the lower-bound test avoids forming base + size, which
            // could overflow 32 bits. The first region holding the address wins.
            if (region.host && at >= region.base && at - region.base < region.size) {
                byte = region.host[at - region.base];
                break;
            }
        }
        for (int bit = 0; bit < 8; ++bit) out[i * 8 + static_cast<size_t>(bit)] = (byte >> (7 - bit)) & 1;
    }
}

void BitplanesModel::ApplyPreferences(const Preferences& p)
{
    // Clamping before the cast keeps a stored number within the four sources. useRegisters is
    // derived from the source here and is not a preference of its own.
    source = static_cast<Source>(std::clamp(p.sourceMode, 0, 3));
    options.useRegisters = source != Source::Manual;
    options.planes = std::clamp(p.manualBplCount, 1, 8);
    options.width = std::clamp(p.manualWidth, 16, 2048);
    options.height = std::clamp(p.manualHeight, 1, 576);
    options.bpl1mod = p.manualModulo1;
    options.bpl2mod = p.manualModulo2;
    options.overrideBpl1mod = p.useManualModulo1;
    options.overrideBpl2mod = p.useManualModulo2;
    options.detectInterleave = p.interleavedAuto;
    options.interleaved = p.interleavedForce;
    options.useLivePointers = p.useRegisterPointers;
    options.planePointers = p.manualPointers;
    options.explicitOddStride = p.useManualStride1;
    options.explicitEvenStride = p.useManualStride2;
    options.oddStride = std::clamp(p.manualStride1, 1, 16384);
    options.evenStride = std::clamp(p.manualStride2, 1, 16384);
    options.overrideWidth = p.overrideWidth;
    options.overrideHeight = p.overrideHeight;
    applyPalette = p.applyPalette;
    showComposite = p.showComposite;
    zoom = std::clamp(p.zoom, 0.25f, 8.0f);
    lockAspect = p.lockAspect;
    fitToWindow = p.fitToWindow;
    showInspector = p.showInspector;
}

// The counterpart of ApplyPreferences: a setting added to one needs its line in the other, or it
// is lost on a save and reload. The chosen autoRegion is not kept.
BitplanesModel::Preferences BitplanesModel::CurrentPreferences() const
{
    Preferences p;
    p.sourceMode = static_cast<int>(source);
    p.manualBplCount = options.planes;
    p.manualWidth = options.width;
    p.manualHeight = options.height;
    p.manualModulo1 = options.bpl1mod;
    p.manualModulo2 = options.bpl2mod;
    p.useManualModulo1 = options.overrideBpl1mod;
    p.useManualModulo2 = options.overrideBpl2mod;
    p.interleavedAuto = options.detectInterleave;
    p.interleavedForce = options.interleaved;
    p.useRegisterPointers = options.useLivePointers;
    p.manualPointers = options.planePointers;
    p.useManualStride1 = options.explicitOddStride;
    p.useManualStride2 = options.explicitEvenStride;
    p.manualStride1 = options.oddStride;
    p.manualStride2 = options.evenStride;
    p.overrideWidth = options.overrideWidth;
    p.overrideHeight = options.overrideHeight;
    p.applyPalette = applyPalette;
    p.showComposite = showComposite;
    p.zoom = zoom;
    p.lockAspect = lockAspect;
    p.fitToWindow = fitToWindow;
    p.showInspector = showInspector;
    return p;
}

int BitplanesModel::ManualWidth(int typed)
{
    // The double modulo makes the remainder non-negative for negative input too. 325 gives 320; 10
    // rounds down to 0 and is raised to 16; -5 becomes -16 and then 16.
    return std::clamp(typed - (((typed % 16) + 16) % 16), 16, 2048);
}

BitplanesModel::Grid BitplanesModel::FitGrid(int tiles, float baseW, float baseH, float paneW, float paneH,
                                             float spacingX, float spacingY, float textLine)
{
    Grid grid;
    float best = 0.05f;
    for (int c = 1; c <= tiles; ++c) {
        const int rows = (tiles + c - 1) / c;
        const float byHeight =
            ((paneH - static_cast<float>(rows - 1) * spacingY) / static_cast<float>(rows) - textLine) / baseH;
        const float byWidth = ((paneW - static_cast<float>(c - 1) * spacingX) / static_cast<float>(c)) / baseW;
        const float scale = std::min(byHeight, byWidth);
        // The strict comparison gives ties to fewer columns; with no tiles, or none above 0.05,
        // the grid stays at one column.
        if (scale > best) {
            best = scale;
            grid.columns = c;
        }
    }
    grid.scale = std::max(best, 0.05f);
    return grid;
}

std::optional<BitplanesModel::BlitBox> BitplanesModel::BlitOutline(const core::BlitRecord& blit,
                                                                   const core::BitplaneDecodeResult& result)
{
    const int64_t words = blit.words, rows = blit.rows;
    const int w = result.width, h = result.height;
    if (words == 0 || rows == 0 || !blit.useD || result.planes <= 0 || w < 8 || h < 1) return std::nullopt;
    const int64_t dmod = static_cast<int16_t>(blit.event.dmod);
    int64_t first = blit.event.dpt;
    // A descending blit's pointer names its last word, so the lowest address is found by stepping
    // back. With 2 words, 3 rows, modulo 36 and pointer 1082: 1082 + 2 - 4 - 2 * 40 = 1000.
    if (blit.event.bltcon1 & 2) first = first + 2 - 2 * words - (rows - 1) * (2 * words + dmod);
    const int64_t rowBytes = w / 8;
    for (int plane = 0; plane < result.planes && plane < 8; ++plane) {
        const int64_t pointer = result.planePointers[static_cast<size_t>(plane)];
        // Planes count from 0 here but from 1 in the hardware, so plane 0 uses the odd modulo.
        const int64_t modulo = (plane % 2 == 0) ? result.oddModulo : result.evenModulo;
        // Interleaved planes put a row of each plane between two rows of the same one: 320 pixels,
        // 4 planes and modulo 0 give a stride of 160 bytes instead of 40.
        const int64_t stride = result.interleaved ? result.oddModulo + rowBytes * result.planes : rowBytes + modulo;
        if (pointer == 0 || stride < 1 || first < pointer || first >= pointer + h * stride) continue;
        const int64_t column = (first - pointer) % stride;
        // The address falls in the gap after this plane's row, which may belong to another plane,
        // so the search goes on.
        if (column >= rowBytes) continue;
        const int64_t row = (first - pointer) / stride;
        BlitBox box;
        box.plane = plane;
        // For a 320-wide plane at 1000 with stride 40, address 1085 is row 2, byte 5, so x0 is 40
        // / 320 = 0.125. The far edges are not clamped and can exceed 1 when the blit runs past
        // the picture.
        box.x0 = static_cast<float>(8 * column) / static_cast<float>(w);
        box.x1 = static_cast<float>(16 * words + 8 * column) / static_cast<float>(w);
        box.y0 = static_cast<float>(row) / static_cast<float>(h);
        box.y1 = static_cast<float>(row + rows) / static_cast<float>(h);
        return box;
    }
    return std::nullopt;
}

// Returns the byte's address; the pixel's bit in it is 7 - x % 8. For a plane at 0x20000, 320
// wide, not interleaved and with modulo 0, pixel (17, 2) lies at 0x20000 + 2 + 80 = 0x20052. The
// 64-bit sum lets a negative modulo step backwards before the result is narrowed.
uint32_t BitplanesModel::PixelAddress(const core::BitplaneDecodeResult& result, int plane, int x, int y,
                                      int textureWidth)
{
    const int64_t modulo = (plane % 2 == 1) ? result.evenModulo : result.oddModulo;
    const int64_t k = result.interleaved ? result.planes : 1;
    const int64_t address = int64_t(result.planePointers[static_cast<size_t>(std::clamp(plane, 0, 7))]) + x / 8 +
                            int64_t(y) * (modulo + (textureWidth / 8) * k);
    return static_cast<uint32_t>(address);
}

}  // namespace vsl::ui
