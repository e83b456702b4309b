#include "amigacore/chips/denise/Denise.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace vsl::builtin {

namespace {

// Bytes of 0 or 1, first pixel in the lowest address: the eight bits of a byte, leftmost first, and the
// four bits of a nibble each shown twice (lores).
constexpr uint64_t PixelBytes(unsigned bits, int count, int width)
{
    uint64_t out = 0;
    for (int i = 0; i < count; ++i) {
        if (bits & (1u << (count - 1 - i))) {
            for (int k = 0; k < width; ++k) out |= uint64_t{1} << ((i * width + k) * 8);
        }
    }
    return out;
}

template <int Count, int Width>
constexpr std::array<uint64_t, (1 << Count)> PixelTable()
{
    std::array<uint64_t, (1 << Count)> table{};
    for (unsigned bits = 0; bits < table.size(); ++bits) table[bits] = PixelBytes(bits, Count, Width);
    return table;
}

static_assert(std::endian::native == std::endian::little, "pixel bytes are laid out low byte first");
constexpr std::array<uint64_t, 256> kEightPixels = PixelTable<8, 1>();
constexpr std::array<uint64_t, 16> kFourDoubled = PixelTable<4, 2>();

// The words [w0, w1) of `Count` planes (first, first + step, ...) that share one delay, put down side by
// side from `at` eight pixels at a time: stored, or added to what is there.
template <int Count, bool Hires, bool Add>
void PutWords(const Agnus::LineFetch& fetch, int first, int step, int w0, int w1, uint8_t* at)
{
    std::array<const uint16_t*, Count> planes;
    for (int k = 0; k < Count; ++k) planes[k] = fetch.data[first + k * step].data();
    for (int w = w0; w < w1; ++w) {
        for (int part = 0; part < (Hires ? 2 : 4); ++part, at += 8) {
            uint64_t pixels = 0;
            for (int k = 0; k < Count; ++k) {
                const uint16_t word = planes[k][w];
                const uint64_t ones = Hires ? kEightPixels[(word >> (8 - part * 8)) & 0xFF]
                                            : kFourDoubled[(word >> (12 - part * 4)) & 0xF];
                pixels |= ones << (first + k * step);
            }
            if constexpr (Add) {
                uint64_t was;
                std::memcpy(&was, at, 8);
                pixels |= was;
            }
            std::memcpy(at, &pixels, 8);
        }
    }
}

// A word in chip RAM's byte order (big-endian) from the host's, and back.
uint16_t ChipOrder(uint16_t word)
{
    if constexpr (std::endian::native == std::endian::little) return static_cast<uint16_t>((word << 8) | (word >> 8));
    return word;
}

using PutWordsFunction = void (*)(const Agnus::LineFetch&, int, int, int, int, uint8_t*);

template <bool Hires, bool Add, int... Counts>
constexpr std::array<PutWordsFunction, sizeof...(Counts)> PutWordsTable(std::integer_sequence<int, Counts...>)
{
    return {&PutWords<Counts + 1, Hires, Add>...};
}

// By whether the words are added, hires, and the count of planes less one (up to Lisa's eight).
constexpr std::array<std::array<std::array<PutWordsFunction, 8>, 2>, 2> kPutWords = {{
    {{PutWordsTable<false, false>(std::make_integer_sequence<int, 8>()),
      PutWordsTable<true, false>(std::make_integer_sequence<int, 8>())}},
    {{PutWordsTable<false, true>(std::make_integer_sequence<int, 8>()),
      PutWordsTable<true, true>(std::make_integer_sequence<int, 8>())}},
}};

// Whether a sprite of `pair` shows over the playfields' pixel, whose odd and even planes are set as
// given. In dual playfield each playfield hides the sprites from its priority code on; otherwise
// playfield 2's code decides wherever a plane is set.
[[gnu::always_inline]] inline bool SpriteShows(bool dual, bool oddSet, bool evenSet, bool pf2First, int pf1p, int pf2p,
                                               int pair)
{
    if (!dual) return !(oddSet || evenSet) || pair < pf2p;
    const int frontCode = pf2First ? pf2p : pf1p;
    const int backCode = pf2First ? pf1p : pf2p;
    const bool frontSet = pf2First ? evenSet : oddSet;
    const bool backSet = pf2First ? oddSet : evenSet;
    return !(frontSet && pair >= frontCode) && !(!frontSet && backSet && pair >= backCode);
}

}  // namespace

void Denise::Reset()
{
    bplcon0_ = bplcon1_ = bplcon2_ = clxcon_ = clxdat_ = 0;
    clxcon2_ = 0;
    bplcon3_ = 0;
    bplcon4_ = 0;
    fmode_ = 0;
    // Lisa starts with the second playfield's colours eight on and the sprites' in the second bank
    // of sixteen, where the original chips have them.
    if (aga_) {
        bplcon3_ = 0x0C00;
        bplcon4_ = 0x0011;
    }
    agaColor_ = {};
    wideData_ = {};
    wideDatb_ = {};
    bpldat_ = {};
    color_ = {};
    sprpos_ = {};
    sprctl_ = {};
    sprdata_ = {};
    sprdatb_ = {};
    armed_ = {};
}

bool Denise::WriteRegister(uint32_t offset, uint16_t value)
{
    if (offset >= 0x180 && offset < 0x1C0) {
        if (aga_) {
            int index = 0;
            bool low = false;
            WriteAgaColour(static_cast<int>((offset - 0x180) / 2), value, index, low);
            return true;
        }
        color_[(offset - 0x180) / 2] = value & 0x0FFF;
        return true;
    }
    if (offset >= 0x140 && offset < 0x180) {
        const int sprite = static_cast<int>((offset - 0x140) / 8);
        switch (offset & 6) {
        case 0: WriteSpritePos(sprite, value); break;
        case 2: WriteSpriteCtl(sprite, value); break;
        case 4: WriteSpriteData(sprite, 0, value); break;
        default: WriteSpriteData(sprite, 1, value); break;
        }
        return true;
    }
    if (offset >= 0x110 && offset < 0x11C) {
        bpldat_[(offset - 0x110) / 2] = value;
        return true;
    }
    switch (offset) {
    case 0x098:
        clxcon_ = value;
        clxcon2_ = 0;  // a write of CLXCON clears Lisa's CLXCON2
        return true;
    case 0x10E:
        if (!aga_) return false;
        clxcon2_ = value & 0x00C3;
        return true;
    case 0x100: bplcon0_ = value; return true;
    case 0x102: bplcon1_ = value; return true;
    case 0x104: bplcon2_ = value; return true;
    case 0x106:
        if (aga_) {
            bplcon3_ = value;
            return true;
        }
        if (!ecs_) return false;
        bplcon3_ = value & 0x0037;
        return true;
    case 0x10C:
        if (!aga_) return false;
        bplcon4_ = value;
        return true;
    case 0x1FC:
        if (!aga_) return false;
        fmode_ = value;
        return true;
    default: return false;
    }
}

bool Denise::WriteAgaColour(int reg, uint16_t value, int& index, bool& low)
{
    index = ((bplcon3_ >> 13) << 5) | (reg & 31);
    low = bplcon3_ & 0x0200;
    if (bplcon2_ & 0x0100) return false;  // RDRAM: the colour table is read, not written
    agaColor_[static_cast<size_t>(index)] = AgaColourAfter(agaColor_[static_cast<size_t>(index)], value, low);
    // The first bank's high nibbles stay where readers of the original registers find them.
    if (index < 32 && !low) color_[static_cast<size_t>(index)] = value & 0x0FFF;
    return true;
}

bool Denise::ReadAgaColour(int reg, uint16_t& value) const
{
    if (!aga_ || !(bplcon2_ & 0x0100)) return false;
    const uint32_t rgb = agaColor_[static_cast<size_t>(((bplcon3_ >> 13) << 5) | (reg & 31))];
    const uint32_t nibbles = (bplcon3_ & 0x0200) ? rgb : rgb >> 4;
    value = static_cast<uint16_t>(((nibbles >> 8) & 0xF00) | ((nibbles >> 4) & 0x0F0) | (nibbles & 0x00F));
    return true;
}

uint16_t Denise::ReadClxdat()
{
    const uint16_t value = PeekClxdat();
    clxdat_ = 0;
    return value;
}

void Denise::WriteSpritePos(int sprite, uint16_t value)
{
    sprpos_[sprite & 7] = value;
}
void Denise::WriteSpriteCtl(int sprite, uint16_t value)
{
    sprctl_[sprite & 7] = value;
    armed_[sprite & 7] = 0;
}
void Denise::WriteSpriteData(int sprite, int word, uint16_t value)
{
    if (word == 0) {
        sprdata_[sprite & 7] = value;
        armed_[sprite & 7] = 1;
    } else {
        sprdatb_[sprite & 7] = value;
    }
}

void Denise::WriteSpriteDataWide(int sprite, uint64_t data, uint64_t datb)
{
    wideData_[sprite & 7] = data;
    wideDatb_[sprite & 7] = datb;
    sprdatb_[sprite & 7] = static_cast<uint16_t>(datb >> 48);
    WriteSpriteData(sprite, 0, static_cast<uint16_t>(data >> 48));
}

int Denise::AgaPictureDelay(int plane) const
{
    // Picture pixels of lores and hires lines: the lores part of the playfield's delay and the
    // half-pixel bit of the first playfield's, which moves both (as fs-uae's A1200 shows it).
    return (AgaPlaneDelay(plane) & ~3) / 2 + ((AgaPlaneDelay(0) >> 1) & 1);
}

uint16_t Denise::AgaSourceDelays() const
{
    return static_cast<uint16_t>(AgaPlaneDelay(0) | AgaPlaneDelay(1) << 8);
}

bool Denise::WordColumns(const Agnus::LineFetch& fetch, int plane, int word, int hstart, int hstop, int& x0,
                         int& x1) const
{
    constexpr int kLeft = kLeftLores * 2;
    const int from = std::clamp(hstart * 2 - kLeft, 0, kWidth);
    const int to = std::clamp(hstop * 2 - kLeft, 0, kWidth);
    // A word is 16 picture pixels in hires, 8 in super-hires and 32 in lores.
    const int wordPixels = (bplcon0_ & 0x8000) ? 16 : (aga_ && Shres(bplcon0_)) ? 8 : 32;
    const int position = fetch.firstHires + PlaneDelay(plane) - kLeft + word * wordPixels;
    x0 = std::max(position, from);
    x1 = std::min(position + wordPixels, to) - 1;
    return x0 <= x1;
}

bool Denise::SameRaw(const RawSource& a, const RawSource& b)
{
    if (SameId(a, b)) return true;
    if (!a.valid || !b.valid || a.planes != b.planes || a.words != b.words) return false;
    if (a.words > 0 && (a.hires != b.hires || a.shres != b.shres || a.firstHires != b.firstHires ||
                        a.delays[0] != b.delays[0] || a.delays[1] != b.delays[1])) {
        return false;
    }
    const size_t words = static_cast<size_t>(a.planes) * static_cast<size_t>(a.words);
    return std::memcmp(a.data.data(), b.data.data(), words * sizeof(uint16_t)) == 0;
}

void Denise::CopySource(const RawSource& from, RawSource& to)
{
    to.valid = from.valid;
    to.id = from.id;
    to.hires = from.hires;
    to.shres = from.shres;
    to.planes = from.planes;
    to.delays[0] = from.delays[0];
    to.delays[1] = from.delays[1];
    to.words = from.words;
    to.firstHires = from.firstHires;
    if (!from.valid) return;
    const size_t words =
        std::min(static_cast<size_t>(from.planes) * static_cast<size_t>(std::max(from.words, 0)), from.data.size());
    std::memcpy(to.data.data(), from.data.data(), words * sizeof(uint16_t));
}

bool Denise::SameSource(RawSource* source, const Agnus::LineFetch& fetch, bool drawn)
{
    if (!source) return false;
    const bool hires = bplcon0_ & 0x8000;
    const bool shres = aga_ && Shres(bplcon0_);
    const int planes = drawn ? std::clamp(fetch.planes, 0, aga_ ? 8 : 6) : 0;
    const int words = planes > 0 ? std::clamp(fetch.words, 0, Agnus::kMaxWords) : 0;
    if (source->valid && source->planes == planes && source->words == words) {
        // A line drawn from no words is all 0, however it came to be.
        if (words == 0) return true;
        if (source->hires == hires && source->shres == shres && source->firstHires == fetch.firstHires &&
            (source->delays[0] | source->delays[1] << 8) == SourceDelays()) {
            // A fetch that brought the source's words was compared with them already (and its own are not kept).
            if (fetch.sameAsLast) return true;
            bool same = true;
            for (int p = 0; p < planes && same; ++p) {
                const uint16_t* kept = &source->data[static_cast<size_t>(p * words)];
                for (int w = 0; w < words && same; ++w) same = ChipOrder(fetch.data[p][w]) == kept[w];
            }
            if (same) return true;
        }
    }
    TakeSource(*source, fetch, hires, shres, planes, words);
    return false;
}

void Denise::TakeSource(RawSource& source, const Agnus::LineFetch& fetch, bool hires, bool shres, int planes, int words)
{
    source.valid = true;
    source.id = nextSourceId_++;
    source.hires = hires;
    source.shres = shres;
    source.planes = static_cast<uint8_t>(planes);
    source.words = words;
    source.firstHires = words > 0 ? fetch.firstHires : 0;
    const uint16_t delays = words > 0 ? SourceDelays() : 0;
    source.delays[0] = static_cast<uint8_t>(delays);
    source.delays[1] = static_cast<uint8_t>(delays >> 8);
    for (int p = 0; p < planes && !fetch.sameAsLast; ++p) {
        uint16_t* kept = &source.data[static_cast<size_t>(p * words)];
        for (int w = 0; w < words; ++w) kept[w] = ChipOrder(fetch.data[p][w]);
    }
}

const Agnus::LineFetch& Denise::FetchedWords(const Agnus::LineFetch& fetch, const RawSource* source)
{
    if (!fetch.sameAsLast || !source) return fetch;
    // The words are the source's: laid out as a fetch brings them.
    if (!kept_) kept_ = std::make_unique<Agnus::LineFetch>();
    Agnus::LineFetch& words = *kept_;
    words.planes = fetch.planes;
    words.words = fetch.words;
    words.firstHires = fetch.firstHires;
    const size_t count = static_cast<size_t>(std::clamp(fetch.words, 0, Agnus::kMaxWords));
    for (int p = 0; p < std::clamp(fetch.planes, 0, Agnus::kMaxPlanes); ++p) {
        const uint16_t* kept = &source->data[static_cast<size_t>(p) * count];
        for (size_t w = 0; w < count; ++w) words.data[p][w] = ChipOrder(kept[w]);
    }
    return words;
}

template <int MaxPlanes>
void Denise::DrawPlanes(const Agnus::LineFetch& fetch, uint8_t* raw) const
{
    constexpr int kLeft = kLeftLores * 2;
    // Raw bitplane values across the visible part of the line. The odd planes share one delay and the
    // even planes another; the planes of one delay are put down together, a word of each at a time. The
    // first group's words that land whole on the line are stored and the rest of the line cleared; the
    // other group and the words across an edge of the line are added to that.
    const bool hires = bplcon0_ & 0x8000;
    const int pixelWidth = hires ? 1 : 2;
    const int wordPixels = 16 * pixelWidth;
    const int planes = std::clamp(fetch.planes, 0, MaxPlanes);
    const int words = std::clamp(fetch.words, 0, Agnus::kMaxWords);
    const bool oneDelay = planes < 2 || PlaneDelay(0) == PlaneDelay(1);
    const int step = oneDelay ? 1 : 2;
    // The words of a plane starting at `position` that land whole on the line: [w0, w1).
    const int wordShift = hires ? 4 : 5;  // a word is 1 << wordShift picture pixels
    auto wholeWords = [&](int position, int& w0, int& w1) {
        w0 = std::clamp(position >= 0 ? 0 : (wordPixels - 1 - position) >> wordShift, 0, words);
        w1 = std::clamp(kWidth - position >= wordPixels ? (kWidth - position) >> wordShift : 0, w0, words);
    };
    for (int first = 0; first < std::min(step, planes); ++first) {
        const int count = (planes - first + step - 1) / step;
        const int position = fetch.firstHires + PlaneDelay(first) - kLeft;
        int w0 = 0, w1 = 0;
        wholeWords(position, w0, w1);
        const bool add = first > 0;
        if (w1 > w0) {
            kPutWords[add][hires][count - 1](fetch, first, step, w0, w1, raw + position + w0 * wordPixels);
        }
        if (!add) {
            const int wholeFrom = w1 > w0 ? position + w0 * wordPixels : 0;
            const int wholeTo = w1 > w0 ? position + w1 * wordPixels : 0;
            std::memset(raw, 0, static_cast<size_t>(wholeFrom));
            std::memset(raw + wholeTo, 0, static_cast<size_t>(kWidth - wholeTo));
        }
    }
    if (planes == 0) std::memset(raw, 0, kWidth);
    // The words across an edge of the line, a pixel at a time.
    for (int p = 0; p < planes; ++p) {
        const uint8_t bit = static_cast<uint8_t>(1u << p);
        const int position = fetch.firstHires + PlaneDelay(p) - kLeft;
        int w0 = 0, w1 = 0;
        wholeWords(position, w0, w1);
        for (int w = 0; w < words; ++w) {
            if (w == w0) w = w1;  // past the whole words
            if (w >= words) break;
            const uint16_t word = fetch.data[p][w];
            if (!word) continue;
            for (int i = 0; i < 16; ++i) {
                if (!(word & (0x8000u >> i))) continue;
                const int x = position + w * wordPixels + i * pixelWidth;
                if (x < 0 || x + pixelWidth > kWidth) continue;
                raw[x] |= bit;
                if (pixelWidth == 2) raw[x + 1] |= bit;
            }
        }
    }
}

void Denise::MarkInside(LineLayers& layers, int from, int to, int planes) const
{
    layers.inside = true;
    layers.from = static_cast<int16_t>(from);
    layers.to = static_cast<int16_t>(to);
    layers.bplcon0 = bplcon0_;
    layers.bplcon2 = bplcon2_;
    layers.planes = static_cast<uint8_t>(planes);
    layers.sprites = {armed_, sprpos_, sprctl_, sprdata_, sprdatb_};
}

void Denise::CollideLine(const SpriteLine& sprites, const uint8_t* raw, int from, int to, bool planes)
{
    if (clxdat_ == 0x7FFF) return;
    // Most lines have no sprite armed: only the playfields can collide there, and only until their bit
    // is set.
    uint64_t armed = 0;
    static_assert(sizeof armed_ == sizeof armed);
    std::memcpy(&armed, armed_.data(), sizeof armed);
    if (armed == 0) {
        if (planes && !(clxdat_ & 1)) clxdat_ |= PlayfieldsCollide(raw, from, to);
        return;
    }
    CollideSprites(sprites, raw, from, to, planes);
}

void Denise::RenderLine(const Agnus::LineFetch& fetch, bool inside, int hstart, int hstop, uint8_t* raw,
                        LineLayers& layers, RawSource* source)
{
    constexpr int kLeft = kLeftLores * 2;
    layers.inside = false;
    const int from = std::clamp(hstart * 2 - kLeft, 0, kWidth);
    const int to = std::clamp(hstop * 2 - kLeft, 0, kWidth);
    const bool drawn = inside && from < to;
    const bool unchanged = SameSource(source, fetch, drawn);
    if (!drawn) {
        if (!unchanged) std::memset(raw, 0, kWidth);
        return;
    }
    MarkInside(layers, from, to, fetch.planes);
    if (!unchanged) DrawPlanes<6>(FetchedWords(fetch, source), raw);
    CollideLine(layers.sprites, raw, from, to, fetch.planes > 0);
}

void Denise::RenderEmptyLine(int hstart, int hstop, const uint8_t* raw, LineLayers& layers)
{
    constexpr int kLeft = kLeftLores * 2;
    const int from = std::clamp(hstart * 2 - kLeft, 0, kWidth);
    const int to = std::clamp(hstop * 2 - kLeft, 0, kWidth);
    if (from >= to) {
        layers.inside = false;
        return;
    }
    MarkInside(layers, from, to, 0);
    CollideLine(layers.sprites, raw, from, to, false);
}

void Denise::CollideSprites(const SpriteLine& sprites, const uint8_t* raw, int from, int to, bool planes)
{
    if ((CollisionsPossible() & ~clxdat_) == 0) return;
    std::array<uint8_t, kWidth> spritePixels;
    int spriteLeft = 0, spriteRight = 0;
    const bool anySprite = SpritePixels(sprites, from, to, 0xFF, spritePixels, spriteLeft, spriteRight);
    if (anySprite || planes) Collide(raw, spritePixels, from, to, spriteLeft, spriteRight);
}

template <typename Bits>
bool Denise::DrawSpritePixels(const SpriteLine& sprites, const std::array<Bits, 8>& data,
                              const std::array<Bits, 8>& datb, int pixels, SpriteResolution resolution, int from,
                              int to, uint8_t spriteMask, std::array<uint8_t, kWidth>& out, int& left, int& right)
{
    constexpr int kLeft = kLeftLores * 2;
    constexpr int kTopBit = static_cast<int>(sizeof(Bits)) * 8 - 1;
    // Positions in super-hires pixels from the picture's left edge; a picture pixel shows the
    // super-hires pixel at its left half.
    const int step = resolution.shresPerPixel;
    auto start = [&](int s) {
        int shres = (((sprites.pos[s] & 0xFF) << 1) | (sprites.ctl[s] & 1)) * 4;
        // Lisa's 70 ns bit; its 35 ns one falls between two picture pixels, and the sprite starts at
        // the left one, as on fs-uae's A1200.
        if (resolution.fine) shres |= (sprites.ctl[s] >> 3) & 2;
        return shres + 4 - kLeft * 2;
    };
    auto column = [](int shres) { return shres >= 0 ? (shres + 1) / 2 : -((-shres) / 2); };
    bool any = false;
    left = to;
    right = from;
    // Most lines have no sprite armed at all.
    uint64_t armed = 0;
    static_assert(sizeof sprites.armed == sizeof armed);
    std::memcpy(&armed, sprites.armed.data(), sizeof armed);
    if (armed == 0) return false;
    // Only the part of the line the armed sprites can reach is cleared: nothing reads beyond the pixels drawn.
    int reachFrom = to, reachTo = from;
    for (int s = 0; s < 8; ++s) {
        if (!sprites.armed[s]) continue;
        const int x0 = start(s);
        reachFrom = std::min(reachFrom, std::max(column(x0), from));
        reachTo = std::max(reachTo, std::min(column(x0 + pixels * step), to));
    }
    if (reachFrom >= reachTo) return false;
    std::memset(out.data() + reachFrom, 0, static_cast<size_t>(reachTo - reachFrom));
    for (int s = 7; s >= 0; --s) {
        if (!sprites.armed[s]) continue;
        const bool attached = (s & 1) && (sprites.ctl[s] & 0x80) && sprites.armed[s - 1];
        // A hidden sprite draws nothing; an attached pair shows while either half is shown.
        const bool shown = attached ? (spriteMask & (3u << (s - 1))) != 0 : (spriteMask & (1u << s)) != 0;
        if (shown) {
            const int x0 = start(s);
            for (int i = 0; i < pixels; ++i) {
                const Bits mask = static_cast<Bits>(Bits{1} << (kTopBit - i));
                int value = ((data[s] & mask) ? 1 : 0) | ((datb[s] & mask) ? 2 : 0);
                if (attached) {
                    const int even = ((data[s - 1] & mask) ? 1 : 0) | ((datb[s - 1] & mask) ? 2 : 0);
                    value = (value << 2) | even;
                }
                if (!value) continue;
                const int colour = attached ? 16 + value : 16 + (s / 2) * 4 + value;
                const int end = column(x0 + (i + 1) * step);
                for (int x = column(x0 + i * step); x < end; ++x) {
                    if (x < from || x >= to) continue;
                    // Lower numbered sprites win; an attached pair shows as its odd sprite.
                    out[x] = static_cast<uint8_t>((s << 5) | (colour & 31));
                    any = true;
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
            }
        }
        // In an attached pair the even sprite draws nothing of its own.
        if (attached) --s;
    }
    return any;
}

bool Denise::SpritePixels(const SpriteLine& sprites, int from, int to, uint8_t spriteMask,
                          std::array<uint8_t, kWidth>& out, int& left, int& right)
{
    return DrawSpritePixels(sprites, sprites.data, sprites.datb, 16, SpriteResolution{}, from, to, spriteMask, out,
                            left, right);
}

Denise::LineMode Denise::ShowsOf(const LineLayers& layers, uint8_t planeMask, std::array<uint8_t, 64>& shows)
{
    const uint16_t bplcon0 = layers.bplcon0;
    const bool hires = bplcon0 & 0x8000;
    const bool ham = (bplcon0 & 0x0800) && layers.planes >= 5 && !hires;
    const bool dual = bplcon0 & 0x0400;
    const bool halfBrite = !ham && !dual && layers.planes == 6;
    const bool pf2First = layers.bplcon2 & 0x40;
    const uint8_t planes = static_cast<uint8_t>(((1u << layers.planes) - 1) & planeMask);
    const LineMode mode = ham ? kHoldModify : halfBrite ? kHalfBrite : kPlain;
    if (!dual) {
        // One playfield: the value itself in hold-and-modify and extra half-brite, else the register
        // it names.
        const uint8_t literal = ham || halfBrite ? 0 : kLiteral;
        const uint8_t bits = ham || halfBrite ? 63 : 31;
        for (int raw6 = 0; raw6 < 64; ++raw6) shows[raw6] = static_cast<uint8_t>(literal | (raw6 & planes & bits));
        return mode;
    }
    for (int raw6 = 0; raw6 < 64; ++raw6) {
        const uint8_t value = static_cast<uint8_t>(raw6 & planes);
        const uint8_t v1 = static_cast<uint8_t>((value & 1) | ((value >> 1) & 2) | ((value >> 2) & 4));
        const uint8_t v2 = static_cast<uint8_t>(((value >> 1) & 1) | ((value >> 2) & 2) | ((value >> 3) & 4));
        const uint8_t front = pf2First ? (v2 ? v2 + 8 : 0) : v1;
        const uint8_t back = pf2First ? v1 : (v2 ? v2 + 8 : 0);
        shows[raw6] = static_cast<uint8_t>(kLiteral | (front ? front : back));
    }
    return mode;
}

Denise::LineMode Denise::Resolve(const LineLayers& layers, const uint8_t* raw, uint8_t planeMask, uint8_t spriteMask,
                                 uint8_t* out)
{
    std::memset(out, kLiteral, kWidth);
    if (!layers.inside) return kPlain;
    const int from = layers.from, to = layers.to;

    const uint16_t bplcon2 = layers.bplcon2;
    const bool dual = layers.bplcon0 & 0x0400;
    const int pf1p = bplcon2 & 7, pf2p = (bplcon2 >> 3) & 7;
    const bool pf2First = bplcon2 & 0x40;
    const uint8_t planes = static_cast<uint8_t>(((1u << layers.planes) - 1) & planeMask);

    // What each bitplane value shows where no sprite is in front of it.
    std::array<uint8_t, 64> shows;
    const LineMode mode = ShowsOf(layers, planeMask, shows);
    for (int x = from; x < to; ++x) out[x] = shows[raw[x] & 63];

    std::array<uint8_t, kWidth> spritePixels;
    int left = 0, right = 0;
    if (!SpritePixels(layers.sprites, from, to, spriteMask, spritePixels, left, right)) return mode;
    // Where a sprite has a pixel, it shows unless a playfield of higher priority has one there.
    for (int x = left; x < right; ++x) {
        const uint8_t sprite = spritePixels[x];
        if (!sprite) continue;
        const uint8_t value = raw[x] & planes;
        const int pair = (sprite >> 5) / 2;
        if (SpriteShows(dual, (value & 0x15) != 0, (value & 0x2A) != 0, pf2First, pf1p, pf2p, pair))
            out[x] = static_cast<uint8_t>(kLiteral | (sprite & 31));
    }
    return mode;
}

uint16_t Denise::PlayfieldsCollide(const uint8_t* raw, int from, int to) const
{
    const uint8_t enable = static_cast<uint8_t>(((clxcon_ >> 6) & 0x3F) | (clxcon2_ & 0xC0));
    const uint8_t match = static_cast<uint8_t>((clxcon_ & 0x3F) | ((clxcon2_ & 3) << 6));
    // The playfields collide where both match.
    for (int x = from; x < to; ++x) {
        if (((raw[x] ^ match) & enable) == 0) return 1;
    }
    return 0;
}

uint16_t Denise::CollisionsPossible() const
{
    // The playfields' bit, and for each group of sprites with a pixel (an armed sprite whose line has
    // a bit set, its odd sprite counting when enabled) its bits against the odd and the even planes
    // and against the other such groups.
    static constexpr int kPairBit[4][4] = {{0, 9, 10, 11}, {9, 0, 12, 13}, {10, 12, 0, 14}, {11, 13, 14, 0}};
    const int oddSprites = (clxcon_ >> 12) & 0xF;
    auto shows = [&](int s) { return armed_[s] && (sprdata_[s] | sprdatb_[s]) != 0; };
    unsigned groups = 0;
    for (int g = 0; g < 4; ++g) {
        if (shows(g * 2) || ((oddSprites & (1 << g)) && shows(g * 2 + 1))) groups |= 1u << g;
    }
    uint16_t possible = 1;
    for (int g = 0; g < 4; ++g) {
        if (!(groups & (1u << g))) continue;
        possible |= static_cast<uint16_t>((1u << (1 + g)) | (1u << (5 + g)));
        for (int other = 0; other < 4; ++other) {
            if (other != g && (groups & (1u << other))) possible |= static_cast<uint16_t>(1u << kPairBit[other][g]);
        }
    }
    return possible;
}

void Denise::Collide(const uint8_t* raw, const std::array<uint8_t, kWidth>& spritePixels, int from, int to,
                     int spriteLeft, int spriteRight)
{
    // Lisa's CLXCON2 adds planes 7 and 8 (0 on the other chips).
    const uint8_t enable = static_cast<uint8_t>(((clxcon_ >> 6) & 0x3F) | (clxcon2_ & 0xC0));
    const uint8_t match = static_cast<uint8_t>((clxcon_ & 0x3F) | ((clxcon2_ & 3) << 6));
    // Plane 8 takes part in the odd planes' match too, as fs-uae's A1200 shows it.
    const uint8_t oddMask = enable & 0xD5, evenMask = enable & 0xAA;
    const int oddSprites = (clxcon_ >> 12) & 0xF;  // sprites 1, 3, 5, 7 take part when enabled
    // Without a sprite pixel only the playfields can collide, and they have once the bit is set.
    if ((clxdat_ & 1) && std::max(from, spriteLeft) >= std::min(to, spriteRight)) return;
    // One pixel where the playfields collide is enough, and none is needed once the bit is set.
    uint16_t found = (clxdat_ & 1) ? 0 : PlayfieldsCollide(raw, from, to);
    // Where each sprite starts, in picture pixels.
    std::array<int, 8> left{};
    for (int s = 0; s < 8; ++s) {
        left[s] = ((((sprpos_[s] & 0xFF) << 1) | (sprctl_[s] & 1)) + 1) * 2 - kLeftLores * 2;
    }
    auto covers = [&](int s, int x) {
        if (!armed_[s] || x < left[s] || x >= left[s] + 32) return false;
        const uint16_t mask = static_cast<uint16_t>(0x8000u >> ((x - left[s]) / 2));
        return ((sprdata_[s] | sprdatb_[s]) & mask) != 0;
    };
    static constexpr int kPairBit[4][4] = {{0, 9, 10, 11}, {9, 0, 12, 13}, {10, 12, 0, 14}, {11, 13, 14, 0}};
    for (int x = std::max(from, spriteLeft); x < std::min(to, spriteRight); ++x) {
        if (!spritePixels[x]) continue;
        const bool odd = ((raw[x] ^ match) & oddMask) == 0;
        const bool even = ((raw[x] ^ match) & evenMask) == 0;
        // Each group: its even sprite, and its odd one when enabled.
        bool groups[4];
        for (int g = 0; g < 4; ++g) {
            groups[g] = covers(g * 2, x) || ((oddSprites & (1 << g)) && covers(g * 2 + 1, x));
            if (!groups[g]) continue;
            if (odd) found |= static_cast<uint16_t>(1u << (1 + g));
            if (even) found |= static_cast<uint16_t>(1u << (5 + g));
            for (int other = 0; other < g; ++other) {
                if (groups[other]) found |= static_cast<uint16_t>(1u << kPairBit[other][g]);
            }
        }
    }
    clxdat_ |= found;
}

// --- Lisa ---------------------------------------------------------------------------------------

void Denise::DrawShres(const Agnus::LineFetch& fetch, uint8_t* raw) const
{
    // Sixteen super-hires pixels a word, two to a picture pixel, which shows the first of its two
    // (fs-uae's A1200 shows them so at this width); the scroll moves them a super-hires pixel at a
    // time.
    std::memset(raw, 0, kWidth);
    const int planes = std::clamp(fetch.planes, 0, 8);
    const int words = std::clamp(fetch.words, 0, Agnus::kMaxWords);
    for (int p = 0; p < planes; ++p) {
        const uint8_t bit = static_cast<uint8_t>(1u << p);
        const int position = (fetch.firstHires - kLeftLores * 2) * 2 + AgaPlaneDelay(p);
        for (int w = 0; w < words; ++w) {
            const uint16_t word = fetch.data[p][w];
            if (!word) continue;
            const int first = position + w * 16;
            for (int i = first & 1; i < 16; i += 2) {
                const int x = (first + i) / 2;
                if (x >= 0 && x < kWidth && (word & (0x8000u >> i))) raw[x] |= bit;
            }
        }
    }
}

void Denise::RenderLineAga(const Agnus::LineFetch& fetch, bool inside, int hstart, int hstop, uint8_t* raw,
                           LineLayers& layers, WideSprites& wide, RawSource* source)
{
    constexpr int kLeft = kLeftLores * 2;
    const int from = std::clamp(hstart * 2 - kLeft, 0, kWidth);
    const int to = std::clamp(hstop * 2 - kLeft, 0, kWidth);
    // The border's blank is decided outside the window too.
    layers.inside = false;
    layers.bplcon0 = bplcon0_;
    layers.bplcon2 = bplcon2_;
    layers.bplcon3 = bplcon3_;
    layers.bplcon4 = bplcon4_;
    const bool drawn = inside && from < to;
    const bool unchanged = SameSource(source, fetch, drawn);
    if (!drawn) {
        if (!unchanged) std::memset(raw, 0, kWidth);
        return;
    }
    layers.inside = true;
    layers.from = static_cast<int16_t>(from);
    layers.to = static_cast<int16_t>(to);
    layers.planes = static_cast<uint8_t>(std::clamp(fetch.planes, 0, 8));
    layers.sprites = {armed_, sprpos_, sprctl_, sprdata_, sprdatb_};
    const int words = SpriteFetchWords();
    wide.pixels = static_cast<uint8_t>(16 * words);
    if (words == 1) {
        for (int s = 0; s < 8; ++s) {
            wide.data[s] = uint64_t{sprdata_[s]} << 48;
            wide.datb[s] = uint64_t{sprdatb_[s]} << 48;
        }
    } else {
        wide.data = wideData_;
        wide.datb = wideDatb_;
    }
    if (!unchanged && Shres(bplcon0_)) {
        DrawShres(FetchedWords(fetch, source), raw);
    } else if (!unchanged) {
        DrawPlanes<8>(FetchedWords(fetch, source), raw);
    }
    // A line without planes is all border with ECSENA (see ResolveAga): nothing collides there.
    if (clxdat_ == 0x7FFF || ((bplcon0_ & 1) && layers.planes == 0)) return;
    // Most lines have no sprite armed: only the playfields' bit can be set there.
    uint64_t armed = 0;
    static_assert(sizeof armed_ == sizeof armed);
    std::memcpy(&armed, armed_.data(), sizeof armed);
    if (((armed == 0 ? uint16_t{1} : CollisionsPossible()) & ~clxdat_) == 0) return;
    std::array<uint8_t, kWidth> spritePixels;
    int spriteLeft = 0, spriteRight = 0;
    const bool anySprite = WideSpritePixels(layers.sprites, wide, AgaSpriteResolution(bplcon0_, bplcon3_), from, to,
                                            0xFF, spritePixels, spriteLeft, spriteRight);
    if (anySprite || fetch.planes > 0) Collide(raw, spritePixels, from, to, spriteLeft, spriteRight);
}

Denise::AgaMode Denise::AgaShowsOf(const LineLayers& layers, uint8_t planeMask, std::array<uint16_t, 256>& shows)
{
    const uint16_t bplcon0 = layers.bplcon0, bplcon2 = layers.bplcon2, bplcon3 = layers.bplcon3;
    const int planeCount = layers.planes;
    const bool hamBit = bplcon0 & 0x0800;
    const bool dual = bplcon0 & 0x0400;
    const AgaMode mode = hamBit && !dual && planeCount == 8   ? kAgaHam8
                         : hamBit && !dual && planeCount >= 5 ? kAgaHam6
                         // Extra half-brite: six planes, unless BPLCON2's KILLEHB gives them 64 colours.
                         : !hamBit && !dual && planeCount == 6 && !(bplcon2 & 0x0200) ? kAgaHalfBrite
                                                                                      : kAgaPlain;
    const bool pf2First = bplcon2 & 0x40;
    const uint8_t planes = static_cast<uint8_t>(((1u << planeCount) - 1) & planeMask);
    // BPLCON4's BPLAM is xored with the planes' colour address; BPLCON3's PF2OF moves the second
    // playfield's colours.
    const uint8_t xorMask = static_cast<uint8_t>(layers.bplcon4 >> 8);
    static constexpr uint8_t kPf2Offset[8] = {0, 2, 4, 8, 16, 32, 64, 128};
    const uint8_t pf2Offset = kPf2Offset[(bplcon3 >> 10) & 7];
    for (int v = 0; v < 256; ++v) {
        const uint8_t value = static_cast<uint8_t>(v & planes);
        if (dual) {
            const int v1 = (value & 1) | ((value >> 1) & 2) | ((value >> 2) & 4) | ((value >> 3) & 8);
            const int v2 = ((value >> 1) & 1) | ((value >> 2) & 2) | ((value >> 3) & 4) | ((value >> 4) & 8);
            const int p2 = v2 ? (v2 + pf2Offset) & 255 : 0;
            const int front = pf2First ? p2 : v1;
            const int back = pf2First ? v1 : p2;
            const bool frontSet = pf2First ? v2 != 0 : v1 != 0;
            shows[v] = static_cast<uint16_t>(kAgaLiteral | ((frontSet ? front : back) ^ xorMask));
        } else if (mode != kAgaPlain) {
            shows[v] = static_cast<uint16_t>(value ^ xorMask);
        } else {
            shows[v] = static_cast<uint16_t>(kAgaLiteral | (value ^ xorMask));
        }
    }
    return mode;
}

Denise::AgaMode Denise::ResolveAga(const LineLayers& layers, const WideSprites& wide, const uint8_t* raw,
                                   uint8_t planeMask, uint8_t spriteMask, uint16_t* out)
{
    const uint16_t bplcon0 = layers.bplcon0, bplcon2 = layers.bplcon2, bplcon3 = layers.bplcon3;
    // BRDRBLNK (with ECSENA): the border shows black instead of colour 0. BRDNTRAN changes only what
    // a genlock sees.
    const bool ecs = bplcon0 & 1;
    const bool blank = ecs && (bplcon3 & 0x0020);
    const uint16_t border = blank ? kAgaBlack : kAgaLiteral;
    std::fill(out, out + kWidth, border);
    if (!layers.inside) return kAgaPlain;
    // With ECSENA a line without planes is border from end to end; BRDSPRT shows the sprites in the
    // border beside the window (not above or below it), unless it is blanked.
    const bool window = !(ecs && layers.planes == 0);
    const int from = window ? layers.from : 0, to = window ? layers.to : 0;
    const bool borderSprites = ecs && (bplcon3 & 0x0002) && !blank;
    const int spritesFrom = borderSprites ? 0 : from, spritesTo = borderSprites ? kWidth : to;

    const bool dual = bplcon0 & 0x0400;
    const bool pf2First = bplcon2 & 0x40;
    const int pf1p = bplcon2 & 7, pf2p = (bplcon2 >> 3) & 7;
    const uint8_t planes = static_cast<uint8_t>(((1u << layers.planes) - 1) & planeMask);
    std::array<uint16_t, 256> shows;
    const AgaMode mode = AgaShowsOf(layers, planeMask, shows);
    for (int x = from; x < to; ++x) out[x] = shows[raw[x]];

    std::array<uint8_t, kWidth> spritePixels;
    int left = 0, right = 0;
    if (!WideSpritePixels(layers.sprites, wide, AgaSpriteResolution(bplcon0, bplcon3), spritesFrom, spritesTo,
                          spriteMask, spritePixels, left, right)) {
        return mode;
    }
    // The sprites' colours: sixteen registers from the bank BPLCON4 gives even (ESPRM) and odd (OSPRM)
    // sprites; an attached pair takes the odd sprite's.
    const int evenBank = (layers.bplcon4 >> 4) & 15, oddBank = layers.bplcon4 & 15;
    for (int x = left; x < right; ++x) {
        const uint8_t sprite = spritePixels[x];
        if (!sprite) continue;
        const uint8_t value = x >= from && x < to ? raw[x] & planes : 0;  // the border has no planes
        const int number = sprite >> 5;
        const int pair = number / 2;
        if (SpriteShows(dual, (value & 0x55) != 0, (value & 0xAA) != 0, pf2First, pf1p, pf2p, pair)) {
            const int bank = (number & 1) ? oddBank : evenBank;
            out[x] = static_cast<uint16_t>(kAgaLiteral | (bank << 4) | (sprite & 15));
        }
    }
    return mode;
}

bool Denise::WideSpritePixels(const SpriteLine& sprites, const WideSprites& wide, SpriteResolution resolution, int from,
                              int to, uint8_t spriteMask, std::array<uint8_t, kWidth>& out, int& left, int& right)
{
    return DrawSpritePixels(sprites, wide.data, wide.datb, std::clamp<int>(wide.pixels, 16, 64), resolution, from, to,
                            spriteMask, out, left, right);
}

Denise::SpriteResolution Denise::AgaSpriteResolution(uint16_t bplcon0, uint16_t bplcon3)
{
    // BPLCON3's SPRES: lores, hires or super-hires pixels; 0 keeps the enhanced chips' choice, hires
    // pixels on a super-hires line and lores ones otherwise.
    static constexpr uint8_t kStep[4] = {4, 4, 2, 1};
    const int spres = (bplcon3 >> 6) & 3;
    return {spres == 0 && Shres(bplcon0) ? uint8_t{2} : kStep[spres], true};
}

}  // namespace vsl::builtin
