#include "amigacore/chips/agnus/Agnus.h"

#include "amigacore/chips/denise/Denise.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vsl::builtin {

namespace {
constexpr uint32_t kAddressMask = 0x1FFFFE;
// Eight words side by side, shifted each on its own.
using Words8 = uint16_t __attribute__((vector_size(16)));
enum : uint8_t { kSprIdle = 0, kSprControl = 1, kSprWaiting = 2, kSprShowing = 3 };
}  // namespace

void Agnus::Reset()
{
    dmacon_ = diwstrt_ = diwstop_ = ddfstrt_ = ddfstop_ = bpl1mod_ = bpl2mod_ = 0;
    bplpt_ = {};
    bpl78pt_ = {};
    fmode_ = 0;
    sprpt_ = {};
    sprVstart_ = {};
    sprVstop_ = {};
    sprState_ = {};
    ForgetQuietLines();
    ++slotRegisterWrites_;
}

void Agnus::WriteDmacon(uint16_t value)
{
    ++slotRegisterWrites_;
    if (value & 0x8000) {
        dmacon_ = static_cast<uint16_t>(dmacon_ | (value & 0x07FF));
    } else {
        dmacon_ = static_cast<uint16_t>(dmacon_ & ~(value & 0x07FF));
    }
}

bool Agnus::WriteRegister(uint32_t offset, uint16_t value)
{
    if (offset >= 0x0E0 && offset < 0x0F8) {
        const int plane = static_cast<int>((offset - 0x0E0) / 4);
        uint32_t& p = bplpt_[plane];
        p = (offset & 2) ? ((p & 0xFFFF0000) | (value & 0xFFFE))
                         : ((p & 0xFFFF) | (static_cast<uint32_t>(value & 0x1F) << 16));
        return true;
    }
    if (aga_ && offset >= 0x0F8 && offset < 0x100) {
        uint32_t& p = bpl78pt_[(offset - 0x0F8) / 4];
        p = (offset & 2) ? ((p & 0xFFFF0000) | (value & 0xFFFE))
                         : ((p & 0xFFFF) | (static_cast<uint32_t>(value & 0x1F) << 16));
        return true;
    }
    if (offset >= 0x120 && offset < 0x140) {
        const int sprite = static_cast<int>((offset - 0x120) / 4);
        uint32_t& p = sprpt_[sprite];
        p = (offset & 2) ? ((p & 0xFFFF0000) | (value & 0xFFFE))
                         : ((p & 0xFFFF) | (static_cast<uint32_t>(value & 0x1F) << 16));
        return true;
    }
    switch (offset) {
    case 0x08E: diwstrt_ = value; break;
    case 0x090: diwstop_ = value; break;
    // Alice keeps DDFSTRT's bit 1, which the earlier chips do not have.
    case 0x092: ddfstrt_ = value & (aga_ ? 0xFE : 0xFC); break;
    case 0x094: ddfstop_ = value & 0xFC; break;
    case 0x108: bpl1mod_ = value & 0xFFFE; return true;
    case 0x10A: bpl2mod_ = value & 0xFFFE; return true;
    case 0x1FC:
        if (!aga_) return false;
        fmode_ = value & 0xC00F;
        break;
    default: return false;
    }
    ++slotRegisterWrites_;
    return true;
}

Agnus::FetchGeometry Agnus::KeepGeometry(uint16_t bplcon0) const
{
    GeometryMemo& memo = geometryMemo_;
    memo.valid = true;
    memo.bplcon0 = bplcon0;
    memo.writes = slotRegisterWrites_;
    memo.fetch = WindowFetch(bplcon0);
    return memo.fetch;
}

Agnus::FetchGeometry Agnus::WindowFetch(uint16_t bplcon0) const
{
    FetchGeometry fetch;
    // Alice's super-hires (SHRES) fetches as hires does, twice as many words in the same slots.
    const bool shres = aga_ && (bplcon0 & 0x0040) && !(bplcon0 & 0x8000);
    const bool hires = (bplcon0 & 0x8000) || shres;
    const int width = aga_ ? BitplaneFetchWidth() : 1;
    int planes = (bplcon0 >> 12) & 7;
    if (aga_) {
        // BPU3 makes eight; a line has room for four hires planes per word of the fetch width, two
        // super-hires ones.
        if (bplcon0 & 0x0010) planes = 8;
        if (hires) planes = std::min(planes, (shres ? 2 : 4) * width);
    } else {
        if (planes > 6) planes = 4;  // seven planes fetch four on the original and enhanced Agnus
        if (hires && planes > 4) planes = 4;
    }
    if (planes == 0) return fetch;
    // A fetch unit is a block of eight colour clocks (four in hires, two in super-hires) times the
    // fetch width. The earlier chips start at DDFSTRT rounded down to the lores block. Alice starts at
    // the first unit that begins at or after DDFSTRT, $18 plus a multiple of the unit, every bit of
    // DDFSTRT counting
    // ($38 stays $38 in 64-bit lores; $20 and $30 wait for it, $3C and $40 for $58; a 16-bit lores
    // fetch from $3C starts at $40), but counts its units from DDFSTRT itself (bit 1 left out), so
    // that an off-unit start fetches a unit more than the next unit's start would: as fs-uae's A1200
    // shows it.
    const int unit = (shres ? 2 : hires ? 4 : 8) * width;
    int start = std::max<int>(ddfstrt_ & (hires ? 0xFC : 0xF8), 0x18);
    const int counted = aga_ ? std::max<int>(ddfstrt_ & 0xFC, 0x18) : start;
    if (aga_) start = 0x18 + (std::max<int>(ddfstrt_, 0x18) - 0x18 + unit - 1) / unit * unit;
    const int stop = std::min<int>(ddfstop_ & (hires ? 0xFC : 0xF8), 0xD8);
    if (stop < start) return fetch;
    int words = 0;
    if (width == 1) {
        // Fetches come in blocks of eight colour clocks (two words per plane in hires); the block the
        // stop position falls into (hires: four clocks later) is the last one.
        words = hires ? (shres ? 4 : 2) * ((stop - counted + 4) / 8 + 1) : (stop - counted + 7) / 8 + 1;
    } else {
        // The last unit of a wider fetch is the first one that starts at or after DDFSTOP: lores
        // 64-bit from $38 fetches 16 words per plane to $98, 20 to $A0-$B8 and 24 to $D0, as fs-uae's
        // A1200 shows them.
        const int units = (stop > counted ? (stop - counted + unit - 1) / unit : 0) + 1;
        words = units * width;
    }
    fetch.planes = planes;
    fetch.hires = hires;
    fetch.shres = shres;
    fetch.start = start;
    fetch.width = width;
    fetch.words = std::min(words, kMaxWords);
    // The first pixel follows the first block's fetches: four slots into a 16-bit hires fetch, eight
    // into a lores one and into every wider fetch unit.
    // Super-hires: two slots in, as fs-uae's A1200 shows it.
    fetch.firstHires = (start * 2 + (shres && width == 1 ? 5 : hires && width == 1 ? 9 : 17)) * 2;
    return fetch;
}

bool Agnus::BringsLast(const FetchGeometry& fetch, const uint16_t* last) const
{
    const uint32_t bytes = static_cast<uint32_t>(fetch.words) * 2;
    for (int p = 0; p < fetch.planes; ++p) {
        const uint32_t first = (p < 6 ? bplpt_[p] : bpl78pt_[p - 6]) & kAddressMask;
        const uint8_t* words = chipRam.Span(first, bytes);
        if (!words || first + bytes > kAddressMask + 2) return false;
        if (std::memcmp(words, last + p * fetch.words, bytes) != 0) return false;
    }
    return true;
}

void Agnus::FetchBitplanes(int line, uint16_t bplcon0, LineFetch& out, bool addresses, const uint16_t* last,
                           int lastPlanes, int lastWords)
{
    const FetchGeometry fetch = BitplaneFetch(line, bplcon0);
    out.planes = fetch.planes;
    out.words = fetch.words;
    out.sameAsLast = false;
    if (fetch.planes == 0) {
        out.words = 0;
        return;
    }
    out.firstHires = fetch.firstHires;
    if (last && fetch.planes == lastPlanes && fetch.words == lastWords && BringsLast(fetch, last)) {
        // The words are last's: only the pointers move on (and the addresses are those of the words).
        out.sameAsLast = true;
        if (addresses) {
            for (int p = 0; p < fetch.planes; ++p) {
                const uint32_t first = (p < 6 ? bplpt_[p] : bpl78pt_[p - 6]) & kAddressMask;
                for (int w = 0; w < fetch.words; ++w)
                    out.address[p][static_cast<size_t>(w)] = first + static_cast<uint32_t>(w) * 2;
            }
        }
        // Each pointer past its words and its playfield's modulo (a 16-bit signed step).
        const uint32_t bytes = static_cast<uint32_t>(fetch.words) * 2;
        const uint32_t step[2] = {bytes + static_cast<uint32_t>(static_cast<int16_t>(bpl1mod_)),
                                  bytes + static_cast<uint32_t>(static_cast<int16_t>(bpl2mod_))};
        const int low = std::min(fetch.planes, 6);
        for (int p = 0; p < low; ++p) bplpt_[p] = (bplpt_[p] + step[p & 1]) & kAddressMask;
        for (int p = 6; p < fetch.planes; ++p) bpl78pt_[p - 6] = (bpl78pt_[p - 6] + step[p & 1]) & kAddressMask;
        return;
    }
    FetchWords(fetch, out, addresses);
}

void Agnus::FetchWords(const FetchGeometry& fetch, LineFetch& out, bool addresses)
{
    for (int p = 0; p < fetch.planes; ++p) {
        uint32_t& pointer = p < 6 ? bplpt_[p] : bpl78pt_[p - 6];
        uint32_t address = pointer;
        const uint32_t first = address & kAddressMask;
        const uint32_t bytes = static_cast<uint32_t>(fetch.words) * 2;
        const uint8_t* words = chipRam.Span(first, bytes);
        if (words && first + bytes <= kAddressMask + 2) {
            // The line's words of the plane in one piece, neither the address nor the RAM wrapping:
            // eight big-endian words at a time, then four.
            int w = 0;
            for (; w + 8 <= fetch.words; w += 8) {
                Words8 eight;
                std::memcpy(&eight, words + 2 * w, 16);
                if constexpr (std::endian::native == std::endian::little) eight = (eight << 8) | (eight >> 8);
                std::memcpy(&out.data[p][static_cast<size_t>(w)], &eight, 16);
            }
            for (; w + 4 <= fetch.words; w += 4) {
                uint64_t four = 0;
                std::memcpy(&four, words + 2 * w, 8);
                if constexpr (std::endian::native == std::endian::little) {
                    four = ((four & 0x00FF00FF00FF00FFull) << 8) | ((four >> 8) & 0x00FF00FF00FF00FFull);
                }
                std::memcpy(&out.data[p][static_cast<size_t>(w)], &four, 8);
            }
            for (; w < fetch.words; ++w) {
                out.data[p][static_cast<size_t>(w)] = static_cast<uint16_t>((words[2 * w] << 8) | words[2 * w + 1]);
            }
            if (addresses) {
                for (w = 0; w < fetch.words; ++w)
                    out.address[p][static_cast<size_t>(w)] = first + static_cast<uint32_t>(w) * 2;
            }
            address += bytes;
        } else {
            for (int w = 0; w < fetch.words; ++w) {
                out.address[p][w] = address & kAddressMask;
                out.data[p][w] = chipRam.ReadWord(address & kAddressMask);
                address += 2;
            }
        }
        address += static_cast<int16_t>((p & 1) ? bpl2mod_ : bpl1mod_);
        pointer = address & kAddressMask;
    }
}

uint8_t Agnus::SpriteFetches(int line) const
{
    if (line < kFirstDisplayLine || !DmaEnabled(kDmaSprite)) return 0;
    // The first display line fetches every control pair; an idle sprite waits for its start.
    if (line == kFirstDisplayLine) return 0xFF;
    return static_cast<uint8_t>(Fetching(line));
}

unsigned Agnus::Fetching(int line) const
{
    static_assert(kSprControl == 1 && kSprShowing == 3 && kSprWaiting == 2, "the fetching states are the odd ones");
    // The eight sprites side by side (this runs for every line, twice): a byte of all ones for each
    // one that fetches, in an odd state or waiting for this very line, then the bytes' top bits
    // gathered into bits 0-7.
    using Bytes8 = uint8_t __attribute__((vector_size(8)));
    using Lines8 = uint16_t __attribute__((vector_size(16)));
    Bytes8 state;
    Lines8 vstart;
    std::memcpy(&state, sprState_.data(), sizeof state);
    std::memcpy(&vstart, sprVstart_.data(), sizeof vstart);
    // A line beyond what VSTART can hold starts no sprite.
    const uint16_t at = line >= 0 && line <= 0xFFFF ? static_cast<uint16_t>(line) : 0;
    const bool anyStart = line >= 0 && line <= 0xFFFF;
    const Lines8 starts16 = anyStart ? reinterpret_cast<Lines8>(vstart == at) : Lines8{};
    const Bytes8 starts = __builtin_convertvector(starts16, Bytes8);
    const Bytes8 odd = reinterpret_cast<Bytes8>((state & uint8_t{1}) != 0);
    const Bytes8 waiting = reinterpret_cast<Bytes8>(state == uint8_t{kSprWaiting});
    const Bytes8 fetching = odd | (waiting & starts);
    static_assert(std::endian::native == std::endian::little, "sprite k's byte is byte k of the word");
    uint64_t tops = 0;
    std::memcpy(&tops, &fetching, sizeof tops);
    tops = (tops >> 7) & 0x0101010101010101ull;
    // Byte k's bit lands at bit 56 + k of the product; no two partial products meet there.
    return static_cast<unsigned>((tops * 0x0102040810204080ull) >> 56);
}

void Agnus::StartFrame()
{
    for (auto& state : sprState_) state = kSprIdle;
    ForgetQuietLines();
}

bool Agnus::FetchSpritesOfLine(int line, Denise& denise)
{
    if (line != kFirstDisplayLine && Fetching(line) == 0) {
        KeepQuietLines(line);
        return false;
    }
    return FetchLineSprites(line, denise);
}

void Agnus::KeepQuietLines(int line)
{
    // No sprite is in an odd state (those fetch on every line): only the waiting ones' starts fetch.
    // The lines between the starts on either side of this one fetch nothing while the states stay.
    if (line < 0 || line > 0xFFFF) return;
    int from = 0, to = 0x10000;
    for (int s = 0; s < 8; ++s) {
        if (sprState_[s] != kSprWaiting) continue;
        const int start = sprVstart_[s];
        if (start < line) from = std::max(from, start + 1);
        if (start > line) to = std::min(to, start);
    }
    quietFrom_ = from;
    quietTo_ = to;
}

bool Agnus::FetchLineSprites(int line, Denise& denise)
{
    ForgetQuietLines();
    // What SpriteFetches follows as the line began, taken before the first sprite that may change it.
    SpriteFetchState before;
    bool touched = false;
    auto touch = [&]() {
        if (touched) return;
        before = SpriteFetchesFollow();
        touched = true;
    };
    auto changed = [&]() { return touched && !(before == SpriteFetchesFollow()); };
    if (line == kFirstDisplayLine) {
        touch();
        sprState_.fill(kSprControl);
    }
    if (!DmaEnabled(kDmaSprite)) return changed();
    // Lisa's wide sprites fetch 2 or 4 words for each of the control and data words, the
    // control words first in their group.
    const int words = denise.SpriteFetchWords();
    // An idle sprite, and one waiting for a later (or an earlier) line, fetch nothing here; a sprite's
    // fetch changes no other sprite's state.
    for (unsigned fetching = Fetching(line); fetching != 0; fetching &= fetching - 1) {
        const int s = std::countr_zero(fetching);
        touch();
        auto fetchControl = [&]() {
            const uint16_t pos = chipRam.ReadWord(sprpt_[s] & kAddressMask);
            const uint16_t ctl = chipRam.ReadWord((sprpt_[s] + 2 * words) & kAddressMask);
            sprpt_[s] = (sprpt_[s] + 4 * words) & kAddressMask;
            denise.WriteSpritePos(s, pos);
            denise.WriteSpriteCtl(s, ctl);
            sprVstart_[s] = static_cast<uint16_t>((pos >> 8) | ((ctl & 4) << 6));
            sprVstop_[s] = static_cast<uint16_t>((ctl >> 8) | ((ctl & 2) << 7));
            sprState_[s] = kSprWaiting;
        };
        if (sprState_[s] == kSprControl) fetchControl();
        if (sprState_[s] == kSprWaiting && line == sprVstart_[s] && sprVstop_[s] > sprVstart_[s]) {
            sprState_[s] = kSprShowing;
        }
        if (sprState_[s] == kSprShowing) {
            if (line >= sprVstop_[s]) {
                // The line after the last data line holds the next control words.
                fetchControl();
                if (line == sprVstart_[s] && sprVstop_[s] > sprVstart_[s]) sprState_[s] = kSprShowing;
                if (sprState_[s] != kSprShowing) continue;
            }
            if (words > 1) {
                uint64_t a = 0, b = 0;
                for (int w = 0; w < words; ++w) {
                    a |= uint64_t{chipRam.ReadWord((sprpt_[s] + 2 * w) & kAddressMask)} << (48 - 16 * w);
                    b |= uint64_t{chipRam.ReadWord((sprpt_[s] + 2 * (words + w)) & kAddressMask)} << (48 - 16 * w);
                }
                sprpt_[s] = (sprpt_[s] + 4 * words) & kAddressMask;
                denise.WriteSpriteDataWide(s, a, b);
                continue;
            }
            const uint16_t a = chipRam.ReadWord(sprpt_[s] & kAddressMask);
            const uint16_t b = chipRam.ReadWord((sprpt_[s] + 2) & kAddressMask);
            sprpt_[s] = (sprpt_[s] + 4) & kAddressMask;
            denise.WriteSpriteData(s, 1, b);
            denise.WriteSpriteData(s, 0, a);
        }
    }
    return changed();
}

}  // namespace vsl::builtin
