#include "amigacore/chips/denise/Compositor.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vsl::builtin {

namespace {

uint32_t Rgb(uint16_t colour)
{
    const uint32_t r = ((colour >> 8) & 0xF) * 0x11;
    const uint32_t g = ((colour >> 4) & 0xF) * 0x11;
    const uint32_t b = (colour & 0xF) * 0x11;
    return (r << 16) | (g << 8) | b;
}

// Extra half-brite: each gun at half strength (the low bit of the 4-bit value drops).
uint16_t Half(uint16_t colour)
{
    return static_cast<uint16_t>((colour >> 1) & 0x777);
}

// The pens a line's bitplanes address, as index bytes across the line. The line was resolved with
// every plane hidden, so any pixel that is not colour 0 is a sprite's, and stays in front.
void PaletteBars(const Denise::LineLayers& layers, uint8_t* in)
{
    int pens = 1;
    if (layers.inside) {
        const bool hires = layers.bplcon0 & 0x8000;
        const bool ham = (layers.bplcon0 & 0x0800) && layers.planes >= 5 && !hires;
        const bool dual = layers.bplcon0 & 0x0400;
        // Hold-and-modify and the two playfields address 16 registers; extra half-brite 64 colours.
        pens = ham || dual ? 16 : layers.planes >= 6 ? 64 : 1 << layers.planes;
    }
    for (int x = 0; x < Denise::kWidth; ++x) {
        const uint8_t v = in[x];
        if ((v & Denise::kLiteral) && (v & 63) != 0) continue;
        in[x] = static_cast<uint8_t>(Denise::kLiteral | (x * pens / Denise::kWidth));
    }
}

// Whether two objects of plain bytes hold the same bytes, compared eight at a time in place (they are
// compared for every line of every picture composed).
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0 && std::has_unique_object_representations_v<T>);
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    uint64_t differ = 0;
#pragma GCC unroll 16
    for (size_t i = 0; i < sizeof(T); i += 8) {
        uint64_t x, y;
        std::memcpy(&x, pa + i, 8);
        std::memcpy(&y, pb + i, 8);
        differ |= x ^ y;
    }
    return differ == 0;
}

// The pixels of a run of one palette from which Compose looks each bitplane value's colour up before the run.
constexpr int kPenTableRun = 64;

// Whether no sprite is armed on the line: none of them has a pixel on it.
bool NoSpriteArmed(const Denise::SpriteLine& sprites)
{
    uint64_t armed = 0;
    static_assert(sizeof sprites.armed == sizeof armed);
    std::memcpy(&armed, sprites.armed.data(), sizeof armed);
    return armed == 0;
}

// Whether two lines' sprites show the same: the same sprites, or none armed on either.
bool SameSprites(const Denise::SpriteLine& a, const Denise::SpriteLine& b)
{
    return (NoSpriteArmed(a) && NoSpriteArmed(b)) || SameBytes(a, b);
}

// The bytes of a line's bitplane values that its window shows.
size_t WindowBytes(const Denise::LineLayers& layers)
{
    return layers.to > layers.from ? static_cast<size_t>(layers.to - layers.from) : 0;
}

// The pixels of a line's window whose bitplane values (`raw`) differ from those its rows were composed
// from (`was`), in the colour `pens` gives each value (its bits in `mask`); the rows' other pixels stay.
// Both rows of a frame that is not interlaced show the line.
[[gnu::always_inline]] inline void WriteChangedValues(const uint32_t* pens, uint8_t mask, const uint8_t* raw,
                                                      const uint8_t* was, const Denise::LineLayers& layers,
                                                      uint32_t* picture, int row, bool interlace)
{
    uint32_t* out = picture + static_cast<size_t>(row) * Compositor::kWidth;
    uint32_t* second = !interlace && row + 1 < Compositor::kHeight ? out + Compositor::kWidth : out;
    int x = layers.from;
    for (; x + 8 <= layers.to; x += 8) {
        uint64_t now = 0, before = 0;
        std::memcpy(&now, raw + x, 8);
        std::memcpy(&before, was + x, 8);
        if (now == before) continue;
#pragma GCC unroll 8
        for (int at = x; at < x + 8; ++at) out[at] = second[at] = pens[raw[at] & mask];
    }
    for (; x < layers.to; ++x) out[x] = second[x] = pens[raw[x] & mask];
}

// Whether a line's rows hold what the line makes already: `same` says what they were composed from
// equals what makes the line now, and `lineRows` are the rows it fills. When they do not, `composed`
// takes what the rows are composed from next (the caller adds what only its chips have).
template <typename Line, typename Palette, typename Write>
bool RowsHold(Line& composed, bool same, uint8_t lineRows, bool paletteVis, uint8_t planeMask, uint8_t spriteMask,
              const Denise::LineLayers& layers, const uint8_t* raw, const Palette& palette, const Write* writes,
              const Write* writesEnd)
{
    if (same) {
        if ((composed.rows & lineRows) == lineRows) return true;
    } else {
        composed.rows = 0;
        composed.paletteVis = paletteVis;
        composed.planeMask = planeMask;
        composed.spriteMask = spriteMask;
        composed.layers = layers;
        composed.palette = palette;
        composed.writes.assign(writes, writesEnd);
        if (layers.inside) std::memcpy(composed.raw.data() + layers.from, raw + layers.from, WindowBytes(layers));
    }
    composed.rows |= lineRows;
    return false;
}

}  // namespace

Compositor::Compositor()
{
    for (Frame* frame : {&building_, &shown_}) frame->raw.assign(static_cast<size_t>(kLines) * kWidth, 0);
}

void Compositor::StartFrame(const std::array<uint16_t, 32>& palette)
{
    building_.startPalette = palette;
    building_.writes.clear();
    for (Denise::LineLayers& line : building_.lines) line.inside = false;
    TouchAllLines();
}

void Compositor::ColourWritten(int line, int hpos, int index, uint16_t value)
{
    if (building_.writes.size() >= 65536) return;  // a runaway list; later writes of this frame are not shown
    building_.writes.push_back({line, hpos * 4 - Denise::kLeftLores * 2, static_cast<uint8_t>(index & 31),
                                static_cast<uint16_t>(value & 0xFFF)});
}

void Compositor::AgaColourWritten(int line, int hpos, int index, bool low, uint16_t value)
{
    if (building_.writes.size() >= 65536) return;
    building_.writes.push_back({line, hpos * 4 - Denise::kLeftLores * 2, static_cast<uint8_t>(index & 255),
                                static_cast<uint16_t>((value & 0xFFF) | (low ? kLowNibbles : 0))});
}

void Compositor::AgaBplcon4Written(int line, int hpos, uint16_t value)
{
    if (building_.writes.size() >= 65536) return;
    // Lisa takes BPLCON4 half a colour clock (a lores pixel) after a colour register written at the
    // same position, as fs-uae's A1200 shows it.
    building_.writes.push_back({line, hpos * 4 - Denise::kLeftLores * 2 + 2, static_cast<uint8_t>(value >> 8),
                                static_cast<uint16_t>(kBplcon4Write | (value & 0xFF))});
}

void Compositor::FinishFrame(bool interlace, bool longFrame)
{
    building_.interlace = interlace;
    building_.longFrame = longFrame;
    // A line drawn anew from what the frame before showed takes that frame's id for it, so that the
    // frames after compare ids. The others (most lines) are not looked at: their records, 1.3 KB apart,
    // would each be a cache miss.
    for (size_t line = 0; line < building_.sources.size(); ++line) {
        if (!(building_.taken[line] | shown_.taken[line])) continue;
        Denise::RawSource& source = building_.sources[line];
        const Denise::RawSource& before = shown_.sources[line];
        if (source.valid && before.valid && source.id != before.id && Denise::SameRaw(source, before))
            source.id = before.id;
    }
    std::swap(building_, shown_);
    building_.taken.fill(0);
    ++shownChanges_;
    TouchAllLines();
}

bool Compositor::ComposedAlike(const ComposedLine& composed, const Denise::LineLayers& layers,
                               const std::array<uint16_t, 32>& palette, uint64_t paletteVersion,
                               const ColourWrite* writes, const ColourWrite* writesEnd) const
{
    if (composed.paletteVis != paletteVis_ || composed.planeMask != planeMask_ || composed.spriteMask != spriteMask_ ||
        (composed.paletteVersion != paletteVersion && !SameBytes(composed.palette, palette)) ||
        !std::equal(composed.writes.begin(), composed.writes.end(), writes, writesEnd)) {
        return false;
    }
    const Denise::LineLayers& was = composed.layers;
    if (was.inside != layers.inside) return false;
    // Outside the window the line's bitplane values and layers play no part.
    if (!layers.inside) return true;
    return was.from == layers.from && was.to == layers.to && was.bplcon0 == layers.bplcon0 &&
           was.bplcon2 == layers.bplcon2 && was.planes == layers.planes && SameSprites(was.sprites, layers.sprites);
}

bool Compositor::ComposedValues(const ComposedLine& composed, const Denise::LineLayers& layers, const uint8_t* raw,
                                const Denise::RawSource& source)
{
    return !layers.inside || Denise::SameId(composed.source, source) || Denise::SameRaw(composed.source, source) ||
           std::memcmp(composed.raw.data() + layers.from, raw + layers.from, WindowBytes(layers)) == 0;
}

void Compositor::Compose(uint32_t* picture) const
{
    const Frame& frame = shown_;
    if (frame.aga) {
        ComposeAga(picture);
        return;
    }
    if (composed_.empty()) composed_.resize(kComposedLines);
    if (picture != composedInto_) {
        for (ComposedLine& line : composed_) line.rows = 0;
        composedInto_ = picture;
    }
    const bool interlace = frame.interlace, longFrame = frame.longFrame;
    // The rows a line fills: both, or in an interlaced frame the even row of a long one and the odd of a short.
    const uint8_t lineRows = !interlace ? 3 : longFrame ? 1 : 2;
    const ColourWrite* write = frame.writes.data();
    const ColourWrite* const lastWrite = write + frame.writes.size();
    std::array<uint16_t, 32> palette = frame.startPalette;
    if (startVersion_ == 0 || !SameBytes(palette, startPalette_)) {
        startPalette_ = palette;
        startVersion_ = ++paletteVersions_;
    }
    uint64_t version = startVersion_;
    // The picture colours of the palette as it stands: 32 registers, then their half-brite forms.
    std::array<uint32_t, 64> rgb;
    for (int i = 0; i < 32; ++i) {
        rgb[i] = Rgb(palette[i]);
        rgb[32 + i] = Rgb(Half(palette[i]));
    }
    auto apply = [&](const ColourWrite& change) {
        if (palette[change.index] != change.value) version = ++paletteVersions_;
        palette[change.index] = change.value;
        rgb[change.index] = Rgb(change.value);
        rgb[32 + change.index] = Rgb(Half(change.value));
    };
    uint8_t in[kWidth];
    for (int line = 0; line < kLines; ++line) {
        // The colour writes this line takes: the run of writes up to the first of a later line.
        const ColourWrite* lineEnd = write;
        while (lineEnd != lastWrite && lineEnd->line <= line) ++lineEnd;
        const int row = (line - kFirstLine) * 2 + (interlace && !longFrame ? 1 : 0);
        if (row < 0 || row >= kHeight) {
            for (; write != lineEnd; ++write) apply(*write);
            continue;
        }
        const Denise::LineLayers& layers = frame.lines[static_cast<size_t>(line)];
        const uint8_t* raw = &frame.raw[static_cast<size_t>(line) * kWidth];
        ComposedLine& composed = composed_[static_cast<size_t>(line - kFirstLine)];
        const Denise::RawSource& source = frame.sources[static_cast<size_t>(line)];
        const bool alike = ComposedAlike(composed, layers, palette, version, write, lineEnd);
        const bool same = alike && ComposedValues(composed, layers, raw, source);
        // Rows composed alike, of a line whose palette no write moves, show each bitplane value by itself:
        // where the values changed (on a desktop mostly in a few places of the line) only those are
        // written again. Lines that show sprites or hold-and-modify are composed whole.
        std::array<uint8_t, 64> values;
        if (alike && !same && (composed.rows & lineRows) == lineRows && write == lineEnd && !paletteVis_ &&
            NoSpriteArmed(layers.sprites) && Denise::ShowsOf(layers, planeMask_, values) != Denise::kHoldModify) {
            std::array<uint32_t, 64> pens;
            for (int v = 0; v < 64; ++v) pens[v] = rgb[values[v] & 63];
            WriteChangedValues(pens.data(), 63, raw, composed.raw.data(), layers, picture, row, interlace);
            RowsHold(composed, false, lineRows, paletteVis_, planeMask_, spriteMask_, layers, raw, palette, write,
                     lineEnd);
            composed.paletteVersion = version;
            Denise::CopySource(source, composed.source);
            continue;
        }
        const bool rowsHold = RowsHold(composed, same, lineRows, paletteVis_, planeMask_, spriteMask_, layers, raw,
                                       palette, write, lineEnd);
        // The line's palette is the one of this version either way (equal to it, or just taken).
        composed.paletteVersion = version;
        if (rowsHold) {
            for (; write != lineEnd; ++write) apply(*write);
            continue;
        }
        if (!same) Denise::CopySource(source, composed.source);
        uint32_t* out = picture + static_cast<size_t>(row) * kWidth;
        // A line no sprite is armed on (most lines), neither in hold-and-modify nor showing its palette,
        // takes each pixel's colour from its bitplane value at once: the border colour 0 outside the
        // window, what the value resolves to inside it.
        std::array<uint8_t, 64> shows{};
        if (!paletteVis_ && (!layers.inside || NoSpriteArmed(layers.sprites)) &&
            (!layers.inside || Denise::ShowsOf(layers, planeMask_, shows) != Denise::kHoldModify)) {
            const int from = layers.inside ? layers.from : 0, to = layers.inside ? layers.to : 0;
            for (auto& value : shows) value &= 63;
            for (int x = 0; x < kWidth;) {
                for (; write != lastWrite && (write->line < line || (write->line == line && write->x <= x)); ++write) {
                    apply(*write);
                }
                const int end = write != lastWrite && write->line == line ? std::min(write->x, kWidth) : kWidth;
                const uint32_t border = rgb[Denise::kLiteral & 63];
                for (; x < std::min(end, from); ++x) out[x] = border;
                const int windowEnd = std::min(end, to);
                if (windowEnd - x >= kPenTableRun) {
                    // A long run looks each value's colour up once, then takes it by the value alone.
                    std::array<uint32_t, 64> pens;
                    for (int v = 0; v < 64; ++v) pens[v] = rgb[shows[v]];
#pragma GCC unroll 8
                    for (; x < windowEnd; ++x) out[x] = pens[raw[x] & 63];
                }
                for (; x < windowEnd; ++x) out[x] = rgb[shows[raw[x] & 63]];
                for (; x < end; ++x) out[x] = border;
            }
            for (; write != lastWrite && write->line <= line; ++write) apply(*write);
            if (!interlace && row + 1 < kHeight) std::memcpy(out + kWidth, out, kWidth * sizeof(uint32_t));
            continue;
        }
        Denise::LineMode mode = Denise::Resolve(layers, raw, paletteVis_ ? 0 : planeMask_, spriteMask_, in);
        if (paletteVis_) {
            PaletteBars(layers, in);
            mode = Denise::kPlain;
        }
        uint16_t hold = palette[0];
        // Runs of pixels between two colour writes share one palette.
        for (int x = 0; x < kWidth;) {
            for (; write != lastWrite && (write->line < line || (write->line == line && write->x <= x)); ++write) {
                apply(*write);
            }
            const int end = write != lastWrite && write->line == line ? std::min(write->x, kWidth) : kWidth;
            if (mode != Denise::kHoldModify) {
                // A literal index byte is 0x80 | register, so bits 0-5 pick the same colour either way.
                for (; x < end; ++x) out[x] = rgb[in[x] & 63];
                continue;
            }
            for (; x < end; ++x) {
                const uint8_t v = in[x];
                if (v & Denise::kLiteral) {
                    hold = palette[v & 31];
                    out[x] = rgb[v & 31];
                    continue;
                }
                const int data = v & 15;
                switch ((v >> 4) & 3) {
                case 0: hold = palette[data]; break;
                case 1: hold = static_cast<uint16_t>((hold & 0xFF0) | data); break;
                case 2: hold = static_cast<uint16_t>((hold & 0x0FF) | (data << 8)); break;
                default: hold = static_cast<uint16_t>((hold & 0xF0F) | (data << 4)); break;
                }
                out[x] = Rgb(hold);
            }
        }
        for (; write != lastWrite && write->line <= line; ++write) apply(*write);
        if (!interlace && row + 1 < kHeight) std::memcpy(out + kWidth, out, kWidth * sizeof(uint32_t));
    }
}

bool Compositor::ComposedAlikeAga(const ComposedAgaLine& composed, const Denise::LineLayers& layers,
                                  const Denise::WideSprites& wide,
                                  const std::array<uint32_t, Denise::kAgaColours>& palette, uint64_t paletteVersion,
                                  const ColourWrite* writes, const ColourWrite* writesEnd) const
{
    if (composed.paletteVis != paletteVis_ || composed.planeMask != planeMask_ || composed.spriteMask != spriteMask_ ||
        !std::equal(composed.writes.begin(), composed.writes.end(), writes, writesEnd) ||
        (composed.paletteVersion != paletteVersion &&
         std::memcmp(composed.palette.data(), palette.data(), sizeof palette) != 0)) {
        return false;
    }
    const Denise::LineLayers& was = composed.layers;
    // Outside the window BPLCON0 and BPLCON3 still decide the border (its blank).
    if (was.inside != layers.inside || was.bplcon0 != layers.bplcon0 || was.bplcon3 != layers.bplcon3) return false;
    if (!layers.inside) return true;
    return was.from == layers.from && was.to == layers.to && was.bplcon2 == layers.bplcon2 &&
           was.bplcon4 == layers.bplcon4 && was.planes == layers.planes &&
           // With no sprite armed on either the sprites' words play no part.
           ((NoSpriteArmed(was.sprites) && NoSpriteArmed(layers.sprites)) ||
            (SameBytes(was.sprites, layers.sprites) && composed.wide.pixels == wide.pixels &&
             SameBytes(composed.wide.data, wide.data) && SameBytes(composed.wide.datb, wide.datb)));
}

bool Compositor::ComposedValuesAga(const ComposedAgaLine& composed, const Denise::LineLayers& layers,
                                   const uint8_t* raw, const Denise::RawSource& source)
{
    return !layers.inside || Denise::SameId(composed.source, source) || Denise::SameRaw(composed.source, source) ||
           std::memcmp(composed.raw.data() + layers.from, raw + layers.from, WindowBytes(layers)) == 0;
}

uint64_t Compositor::PaletteStepAga(uint64_t from, uint8_t index, uint32_t colour) const
{
    // A version names one set of colours, so the step from it to `colour` at `index` gives one set too.
    // The key holds the version in its top 32 bits: past them (billions of changes) every step is new.
    if (from >> 32) return ++paletteVersions_;
    const uint64_t key = from << 32 | uint64_t(index) << 24 | (colour & 0xFFFFFFu);
    // A frame remembers a step for each of its (few) writes at most: past many frames' the old ones go.
    if (paletteStepsAga_.size() >= 1u << 14) paletteStepsAga_.clear();
    const auto [step, added] = paletteStepsAga_.try_emplace(key, 0);
    if (added) step->second = ++paletteVersions_;
    return step->second;
}

void Compositor::ComposeAga(uint32_t* picture) const
{
    const Frame& frame = shown_;
    if (composedAga_.empty()) composedAga_.resize(kComposedLines);
    if (picture != composedInto_) {
        for (ComposedAgaLine& line : composedAga_) line.rows = 0;
        composedInto_ = picture;
    }
    const bool interlace = frame.interlace, longFrame = frame.longFrame;
    const uint8_t lineRows = !interlace ? 3 : longFrame ? 1 : 2;
    const ColourWrite* write = frame.writes.data();
    const ColourWrite* const lastWrite = write + frame.writes.size();
    std::array<uint32_t, Denise::kAgaColours> palette = frame.startPalette24;
    if (startVersionAga_ == 0 || std::memcmp(palette.data(), startPaletteAga_.data(), sizeof palette) != 0) {
        startPaletteAga_ = palette;
        startVersionAga_ = ++paletteVersions_;
    }
    uint64_t version = startVersionAga_;
    // A frame of few writes looks up the versions its changes gave before (PaletteStepAga); one whose
    // copper writes colours all down the screen, where a look-up for each write would cost more than
    // the palettes it spares comparing, takes new ones.
    constexpr size_t kRememberedWrites = 1024;
    const bool rememberSteps = frame.writes.size() <= kRememberedWrites;
    auto apply = [&](const ColourWrite& change) {
        if (change.value & kBplcon4Write) return;  // the line's indexes took it (below)
        uint32_t& colour = palette[change.index];
        const uint32_t after = Denise::AgaColourAfter(colour, change.value & 0xFFF, change.value & kLowNibbles);
        if (after != colour)
            version = rememberSteps ? PaletteStepAga(version, change.index, after) : ++paletteVersions_;
        colour = after;
    };
    // Extra half-brite halves each 8-bit gun.
    auto half = [](uint32_t rgb) { return (rgb >> 1) & 0x7F7F7Fu; };
    std::array<uint16_t, kWidth> in, rest;
    // The colour of each bitplane value on lines whose pixels are written again alone: of the registers
    // in pensKey, with the palette of pensVersion (0: none yet).
    struct PenKey {
        uint16_t bplcon0 = 0, bplcon2 = 0, bplcon3 = 0, bplcon4 = 0;
        uint8_t planes = 0;
        bool operator==(const PenKey&) const = default;
    };
    PenKey pensKey;
    uint64_t pensVersion = 0;
    std::array<uint16_t, 256> shows;
    std::array<uint32_t, 256> valuePens;
    Denise::AgaMode shownMode = Denise::kAgaPlain;
    // Whether each bitplane value of a line with these registers shows one colour of its own (neither
    // hold-and-modify nor a sprite in front), in valuePens. The lines after one mostly have the same
    // registers and palette: the table is theirs too.
    auto PensFor = [&](const Denise::LineLayers& layers) {
        const PenKey key{layers.bplcon0, layers.bplcon2, layers.bplcon3, layers.bplcon4, layers.planes};
        if (!(key == pensKey) || version != pensVersion) {
            shownMode = Denise::AgaShowsOf(layers, planeMask_, shows);
            for (int v = 0; v < 256; ++v) {
                const uint16_t shown = shows[static_cast<size_t>(v)];
                valuePens[static_cast<size_t>(v)] = (shown & Denise::kAgaLiteral) ? palette[shown & 255]
                                                    : (shown & 0x20)              ? half(palette[shown & 31])
                                                                                  : palette[shown & 31];
            }
            pensKey = key;
            pensVersion = version;
        }
        return shownMode == Denise::kAgaPlain || shownMode == Denise::kAgaHalfBrite;
    };
    for (int line = 0; line < kLines; ++line) {
        const ColourWrite* lineEnd = write;
        while (lineEnd != lastWrite && lineEnd->line <= line) ++lineEnd;
        const int row = (line - kFirstLine) * 2 + (interlace && !longFrame ? 1 : 0);
        if (row < 0 || row >= kHeight) {
            for (; write != lineEnd; ++write) apply(*write);
            continue;
        }
        const Denise::LineLayers& layers = frame.lines[static_cast<size_t>(line)];
        const Denise::WideSprites& wide = frame.wide[static_cast<size_t>(line)];
        const uint8_t* raw = &frame.raw[static_cast<size_t>(line) * kWidth];
        ComposedAgaLine& composed = composedAga_[static_cast<size_t>(line - kFirstLine)];
        const Denise::RawSource& source = frame.sources[static_cast<size_t>(line)];
        const bool alike = ComposedAlikeAga(composed, layers, wide, palette, version, write, lineEnd);
        const bool same = alike && ComposedValuesAga(composed, layers, raw, source);
        // Rows composed alike, of a line whose palette no write moves, show each bitplane value by itself
        // (no sprite armed, neither hold-and-modify nor the palette shown, the window's planes there):
        // where the values changed only those pixels are written again, as a whole compose would.
        if (alike && !same && (composed.rows & lineRows) == lineRows && write == lineEnd && !paletteVis_ &&
            layers.inside && !((layers.bplcon0 & 1) && layers.planes == 0) && NoSpriteArmed(layers.sprites)) {
            if (PensFor(layers)) {
                WriteChangedValues(valuePens.data(), 0xFF, raw, composed.raw.data(), layers, picture, row, interlace);
                RowsHold(composed, false, lineRows, paletteVis_, planeMask_, spriteMask_, layers, raw, palette, write,
                         lineEnd);
                composed.paletteVersion = version;
                composed.wide = wide;
                Denise::CopySource(source, composed.source);
                continue;
            }
        }
        const bool rowsHold = RowsHold(composed, same, lineRows, paletteVis_, planeMask_, spriteMask_, layers, raw,
                                       palette, write, lineEnd);
        // The line's palette is the one of this version either way (equal to it, or just taken).
        composed.paletteVersion = version;
        if (rowsHold) {
            for (; write != lineEnd; ++write) apply(*write);
            continue;
        }
        if (!same) {
            composed.wide = wide;
            Denise::CopySource(source, composed.source);
        }
        // A line no write changes the palette or BPLCON4 of, with no sprite armed and the palette not
        // shown, takes each pixel's colour from its bitplane value at once (as ResolveAga and the loop
        // below would): the border (black when blanked, else colour 0) outside the window.
        const bool window = layers.inside && !((layers.bplcon0 & 1) && layers.planes == 0);
        if (!paletteVis_ && write == lineEnd && (!layers.inside || NoSpriteArmed(layers.sprites)) &&
            (!window || PensFor(layers))) {
            uint32_t* out = picture + static_cast<size_t>(row) * kWidth;
            const bool blank = (layers.bplcon0 & 1) && (layers.bplcon3 & 0x0020);
            const uint32_t border = blank ? 0 : palette[0];
            const int from = window ? layers.from : 0, to = window ? layers.to : 0;
            std::fill(out, out + from, border);
            for (int x = from; x < to; ++x) out[x] = valuePens[raw[x]];
            std::fill(out + to, out + kWidth, border);
            if (!interlace && row + 1 < kHeight) std::memcpy(out + kWidth, out, kWidth * sizeof(uint32_t));
            continue;
        }
        Denise::AgaMode mode =
            Denise::ResolveAga(layers, wide, raw, paletteVis_ ? 0 : planeMask_, spriteMask_, in.data());
        // BPLCON4 written during the line: the indexes from each write's column on are those its
        // value gives.
        for (const ColourWrite* change = write; change != lineEnd; ++change) {
            if (!(change->value & kBplcon4Write) || change->x >= kWidth) continue;
            Denise::LineLayers after = layers;
            after.bplcon4 = static_cast<uint16_t>((change->index << 8) | (change->value & 0xFF));
            Denise::ResolveAga(after, wide, raw, paletteVis_ ? 0 : planeMask_, spriteMask_, rest.data());
            const int from = std::max(change->x, 0);
            std::copy(rest.begin() + from, rest.end(), in.begin() + from);
        }
        if (paletteVis_) {
            const int pens = layers.inside ? 1 << layers.planes : 1;
            for (int x = 0; x < kWidth; ++x) {
                const uint16_t v = in[x];
                if ((v & Denise::kAgaLiteral) && (v & 255) != 0) continue;
                in[static_cast<size_t>(x)] = static_cast<uint16_t>(Denise::kAgaLiteral | (x * pens / kWidth));
            }
            mode = Denise::kAgaPlain;
        }
        uint32_t* out = picture + static_cast<size_t>(row) * kWidth;
        uint32_t hold = palette[0];
        for (int x = 0; x < kWidth;) {
            for (; write != lastWrite && (write->line < line || (write->line == line && write->x <= x)); ++write) {
                apply(*write);
            }
            const int end = write != lastWrite && write->line == line ? std::min(write->x, kWidth) : kWidth;
            for (; x < end; ++x) {
                const uint16_t v = in[static_cast<size_t>(x)];
                if (v & Denise::kAgaBlack) {
                    out[x] = 0;
                    continue;
                }
                if (v & Denise::kAgaLiteral) {
                    hold = palette[v & 255];
                    out[x] = hold;
                    continue;
                }
                switch (mode) {
                case Denise::kAgaHalfBrite: out[x] = (v & 0x20) ? half(palette[v & 31]) : palette[v & 31]; break;
                case Denise::kAgaHam6: {
                    // The four bits replace a gun's high nibble; its low nibble stays.
                    const uint32_t data = v & 15;
                    switch ((v >> 4) & 3) {
                    case 0: hold = palette[data]; break;
                    case 1: hold = (hold & 0xFFFF0Fu) | (data << 4); break;
                    case 2: hold = (hold & 0x0FFFFFu) | (data << 20); break;
                    default: hold = (hold & 0xFF0FFFu) | (data << 12); break;
                    }
                    out[x] = hold;
                    break;
                }
                case Denise::kAgaHam8: {
                    // Planes 1 and 2 say what the six bits of planes 3-8 do: a register, or a gun's
                    // high six bits.
                    const uint32_t data = (v >> 2) & 63;
                    switch (v & 3) {
                    case 0: hold = palette[data]; break;
                    case 1: hold = (hold & 0xFFFF03u) | (data << 2); break;
                    case 2: hold = (hold & 0x03FFFFu) | (data << 18); break;
                    default: hold = (hold & 0xFF03FFu) | (data << 10); break;
                    }
                    out[x] = hold;
                    break;
                }
                default: out[x] = palette[v & 255]; break;
                }
            }
        }
        for (; write != lastWrite && write->line <= line; ++write) apply(*write);
        if (!interlace && row + 1 < kHeight) std::memcpy(out + kWidth, out, kWidth * sizeof(uint32_t));
    }
}

}  // namespace vsl::builtin
