#pragma once
// Denise: BPLCON0-2, the 32 colour registers, the eight sprites (position, control, data, attached
// pairs) and the collision registers. It turns one line of fetched bitplane data and the armed
// sprites into colour indexes (see Compositor for what an index byte means); the palette is applied
// later by the compose step.
// The enhanced Denise (SetEcs) answers DENISEID with its id and keeps BPLCON3's bits; the original
// one has neither register. Lisa, the AGA part (SetAga), has up to eight planes, 256 colour
// registers of 24 bits reached through BPLCON3's bank and LOCT bits, BPLCON4 (the planes' colour
// address xor and the sprites' colour banks), HAM8, sprites 16, 32 or 64 pixels wide (FMODE) in
// lores, hires or super-hires pixels (SPRES) and beside the window (BRDSPRT), the border blank,
// BPLCON1's eight-bit scroll, super-hires planes and CLXCON2; its lines are drawn and resolved by
// functions of their own (RenderLineAga, ResolveAga), so the original path stays as it is.

#include "amigacore/chips/agnus/Agnus.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vsl::builtin {

class Denise {
public:
    // The part of a line the picture shows: hires pixels from horizontal position kLeftLores.
    static constexpr int kLeftLores = 0x5C;
    static constexpr int kWidth = 720;
    // Index bytes: bit 7 set is a colour register number (bits 0-4); clear is the raw bitplane value
    // of the line's mode (plain, extra half-brite or hold-and-modify).
    static constexpr uint8_t kLiteral = 0x80;
    enum LineMode : uint8_t { kPlain = 0, kHalfBrite = 1, kHoldModify = 2 };

    void Reset();
    void SetEcs(bool on) { ecs_ = on; }
    void SetAga(bool on) { aga_ = on; }
    bool Aga() const { return aga_; }
    // DENISEID: the enhanced part's id $FC in the low byte; the original chip does not drive the
    // bus there, which reads all ones. LISAID, at the same address: $00F8 for the A1200's Lisa.
    uint16_t DeniseId() const { return aga_ ? 0x00F8 : ecs_ ? 0xFFFC : 0xFFFF; }
    // BPLCON3: the bits the enhanced part has (border blank, border not transparent, zero-clock
    // enable, sprites in the border, external blank).
    uint16_t Bplcon3() const { return bplcon3_; }
    // Off: the bitplanes are shifted as if BPLCON1 were 0 (a debugger switch, not machine state).
    void SetFineScroll(bool on) { fineScroll_ = on; }
    bool WriteRegister(uint32_t offset, uint16_t value);  // false when not a Denise register here
    uint16_t ReadClxdat();                                // clears the collisions
    uint16_t PeekClxdat() const { return static_cast<uint16_t>(clxdat_ | 0x8000); }
    uint16_t Bplcon0() const { return bplcon0_; }
    uint16_t PeekBplcon1() const { return bplcon1_; }
    uint16_t Color(int index) const { return color_[index & 31]; }
    const std::array<uint16_t, 32>& Colors() const { return color_; }

    // AGA: the 256 colour registers as 24-bit RGB, BPLCON4 and FMODE.
    static constexpr int kAgaColours = 256;
    const std::array<uint32_t, kAgaColours>& AgaColors() const { return agaColor_; }
    uint16_t Bplcon4() const { return bplcon4_; }
    uint16_t Fmode() const { return fmode_; }
    // A write to colour register `reg` (0-31) on Lisa: the register of BPLCON3's bank it reaches, and
    // whether it sets the low nibbles (LOCT) or the high ones (and the low ones to the same, as the
    // original chips' colours show them). False when BPLCON2's RDRAM turns writes into reads.
    bool WriteAgaColour(int reg, uint16_t value, int& index, bool& low);
    // Reading colour register `reg` with RDRAM set: the 12 bits of the bank's register that LOCT picks.
    bool ReadAgaColour(int reg, uint16_t& value) const;
    // The 24-bit colour a colour write makes of `was` (see WriteAgaColour).
    static uint32_t AgaColourAfter(uint32_t was, uint16_t value, bool low)
    {
        const uint32_t nibbles = ((value & 0xF00u) << 8) | ((value & 0x0F0u) << 4) | (value & 0x00Fu);
        return low ? (was & 0xF0F0F0u) | nibbles : (nibbles << 4) | nibbles;
    }

    // Lisa's sprites are 16, 32 or 64 pixels wide by FMODE's SPR32 and SPAGEM bits: the words of
    // each line (of data, then of datb) the sprite DMA fetches, 1, 2 or 4; the original chips' 1.
    int SpriteFetchWords() const
    {
        if (!aga_) return 1;
        const int width = (fmode_ >> 2) & 3;
        return width == 0 ? 1 : width == 3 ? 4 : 2;
    }
    // A line of a wide sprite, its words first pixel in the top bits; data arms the sprite.
    void WriteSpriteDataWide(int sprite, uint64_t data, uint64_t datb);
    // The wide sprites as a line shows them (Lisa's lines only): their pixels left aligned.
    struct WideSprites {
        uint8_t pixels = 16;
        std::array<uint64_t, 8> data{}, datb{};
    };

    void WriteSpritePos(int sprite, uint16_t value);
    void WriteSpriteCtl(int sprite, uint16_t value);
    void WriteSpriteData(int sprite, int word, uint16_t value);  // word 0 arms the sprite

    // What a line showed before priorities were settled: the sprites as they stood, the window's
    // part of the line and the registers that decide the mix. The compose step resolves it, so a
    // frame can be mixed again with planes or sprites hidden.
    struct SpriteLine {
        std::array<uint8_t, 8> armed{};
        std::array<uint16_t, 8> pos{}, ctl{}, data{}, datb{};
    };
    struct LineLayers {
        bool inside = false;
        int16_t from = 0, to = 0;  // picture pixels of the display window
        uint16_t bplcon0 = 0, bplcon2 = 0;
        uint8_t planes = 0;
        SpriteLine sprites;
        uint16_t bplcon3 = 0, bplcon4 = 0;  // Lisa's lines only
    };

    // What a line of bitplane values was drawn from: the fetched words and what places them. Kept
    // beside the line, it spares drawing the same words again; `valid` false says nothing is known.
    // Lisa's lines also keep whether they are super-hires, and their delays are the playfields'
    // super-hires ones. `id` names what a valid source holds: a source written anew takes an id no
    // other content had, so two valid sources of one id hold the same (two of different ids may too).
    // Each starts a cache line, so that its fields, looked at for every line, lie in one.
    struct alignas(64) RawSource {
        bool valid = false;
        uint64_t id = 0;
        bool hires = false;
        bool shres = false;
        uint8_t planes = 0;
        uint8_t delays[2] = {};
        int words = 0;
        int firstHires = 0;
        // The planes' words one after the other, each in chip RAM's byte order (as it is fetched).
        std::array<uint16_t, Agnus::kMaxPlanes * Agnus::kMaxWords> data{};
    };

    // Whether two valid sources make the same line of bitplane values.
    static bool SameRaw(const RawSource& a, const RawSource& b);
    // `to` holds what `from` holds: its fields and the words it keeps (planes times words of them; the
    // words past them, which no source reads, stay as they were). A whole copy moves 1.3 KB for a line
    // that mostly keeps a tenth of that.
    static void CopySource(const RawSource& from, RawSource& to);
    // Whether the source says its line holds no words (a line of 0s) already: RenderLine of a line
    // outside the vertical window leaves such a line as it is, and only marks its layers outside.
    static bool HoldsNoWords(const RawSource* source)
    {
        return source && source->valid && source->planes == 0 && source->words == 0;
    }
    // Whether two valid sources are known to hold the same by their ids alone.
    static bool SameId(const RawSource& a, const RawSource& b) { return a.valid && b.valid && a.id == b.id; }

    // One line inside (or outside, inside=false) the vertical display window; hstart/hstop are the
    // window's horizontal edges in lores positions. `raw` receives each pixel's bitplane bits (kWidth
    // bytes); collisions are detected here. With a source, a line whose source shows it already holds
    // these words is left as it is, and the source is brought up to date.
    void RenderLine(const Agnus::LineFetch& fetch, bool inside, int hstart, int hstop, uint8_t* raw, LineLayers& layers,
                    RawSource* source = nullptr);
    // RenderLine of a line inside the vertical window that fetches no bitplane words and whose source
    // holds none already (a line of 0s, `raw`): the line stays as it is; its layers and the sprites'
    // collisions are all that is left to do, and the many such lines of a frame need no more.
    void RenderEmptyLine(int hstart, int hstop, const uint8_t* raw, LineLayers& layers);
    // The picture columns [x0, x1] of the line's window that fetched word `word` of plane `plane`
    // covers, with the line's fine scroll; false when none.
    bool WordColumns(const Agnus::LineFetch& fetch, int plane, int word, int hstart, int hstop, int& x0, int& x1) const;
    // The colour indexes of a rendered line (see kLiteral) with the planes and sprites whose mask bits
    // are clear left out; answers the line's mode.
    static LineMode Resolve(const LineLayers& layers, const uint8_t* raw, uint8_t planeMask, uint8_t spriteMask,
                            uint8_t* out);
    // What each bitplane value (its low six bits) resolves to inside the window where no sprite is in
    // front of it, as Resolve lays it down; answers the line's mode.
    static LineMode ShowsOf(const LineLayers& layers, uint8_t planeMask, std::array<uint8_t, 64>& shows);

    // Lisa's line: as RenderLine, with up to eight planes; the line's layers also hold BPLCON3 and
    // BPLCON4, outside the display window too (the border blank).
    void RenderLineAga(const Agnus::LineFetch& fetch, bool inside, int hstart, int hstop, uint8_t* raw,
                       LineLayers& layers, WideSprites& wide, RawSource* source = nullptr);
    // Lisa's colour indexes: kAgaLiteral | register (0-255), kAgaBlack for a blanked border, or the
    // plane value (BPLAM applied) that the line's mode turns into a colour.
    static constexpr uint16_t kAgaLiteral = 0x100;
    static constexpr uint16_t kAgaBlack = 0x200;
    enum AgaMode : uint8_t { kAgaPlain = 0, kAgaHalfBrite = 1, kAgaHam6 = 2, kAgaHam8 = 3 };
    static AgaMode ResolveAga(const LineLayers& layers, const WideSprites& wide, const uint8_t* raw, uint8_t planeMask,
                              uint8_t spriteMask, uint16_t* out);
    // What each bitplane value resolves to inside the window where no sprite is in front of it, as
    // ResolveAga lays it down; answers the line's mode.
    static AgaMode AgaShowsOf(const LineLayers& layers, uint8_t planeMask, std::array<uint16_t, 256>& shows);

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("BPLCON0", bplcon0_);
        visit("BPLCON1", bplcon1_);
        visit("BPLCON2", bplcon2_);
        visit("BPLDAT", bpldat_);
        visit("COLOR", color_);
        visit("SPRPOS", sprpos_);
        visit("SPRCTL", sprctl_);
        visit("SPRDATA", sprdata_);
        visit("SPRDATB", sprdatb_);
        visit("SPRARMED", armed_);
        visit("CLXCON", clxcon_);
        visit("CLXDAT", clxdat_);
        if (ecs_ || aga_) visit("BPLCON3", bplcon3_);
        if (aga_) {
            visit("BPLCON4", bplcon4_);
            visit("FMODE", fmode_);
            visit("COLOR24", agaColor_);
            visit("SPRWIDEA", wideData_);
            visit("SPRWIDEB", wideDatb_);
            visit("CLXCON2", clxcon2_);
        }
    }

private:
    // The plane's BPLCON1 delay in picture pixels (0 with fine scroll off). Asked for every line.
    [[gnu::always_inline]] int PlaneDelay(int plane) const
    {
        if (aga_) return AgaPictureDelay(plane);
        const uint16_t bplcon1 = fineScroll_ ? bplcon1_ : 0;
        return ((plane & 1) ? (bplcon1 >> 4) & 15 : bplcon1 & 15) * 2;
    }
    // PlaneDelay on Lisa.
    int AgaPictureDelay(int plane) const;
    // Lisa's: the plane's delay in super-hires pixels, BPLCON1's eight bits of its playfield.
    static int AgaPlaneDelay(uint16_t bplcon1, int plane)
    {
        // Each playfield's eight bits in super-hires pixels: the original four (lores pixels), two below
        // them (quarter and half pixels) and two above (16 and 32 pixels).
        const bool even = plane & 1;
        const int low = (bplcon1 >> (even ? 12 : 8)) & 3;
        const int middle = (bplcon1 >> (even ? 4 : 0)) & 15;
        const int high = (bplcon1 >> (even ? 14 : 10)) & 3;
        return low | (middle << 2) | (high << 6);
    }
    // The same as this line counts it (fine scroll off: 0).
    int AgaPlaneDelay(int plane) const
    {
        // The high bits count as far as a fetch reaches: 16 lores pixels with the 16-bit fetch, 32 and
        // 64 with the wider ones.
        static constexpr int kMask[4] = {63, 127, 127, 255};
        return AgaPlaneDelay(fineScroll_ ? bplcon1_ : 0, plane) & kMask[fmode_ & 3];
    }
    // Lisa's super-hires line (BPLCON0's SHRES without HIRES).
    static bool Shres(uint16_t bplcon0) { return (bplcon0 & 0x0040) && !(bplcon0 & 0x8000); }
    void DrawShres(const Agnus::LineFetch& fetch, uint8_t* raw) const;
    // How sprite pixels are laid down: super-hires pixels a sprite pixel takes (4: lores) and
    // whether SPRxCTL's 70 and 35 ns position bits count (Lisa).
    struct SpriteResolution {
        uint8_t shresPerPixel = 4;
        bool fine = false;
    };
    static SpriteResolution AgaSpriteResolution(uint16_t bplcon0, uint16_t bplcon3);
    // Whether the source shows the line holds what these words (none unless `drawn`) make; when not,
    // the source is made to say it will. No source: false.
    // Asked for every line drawn: most are drawn from the words they were drawn from before.
    [[gnu::always_inline]] inline bool SameSource(RawSource* source, const Agnus::LineFetch& fetch, bool drawn);
    // The source says it holds what these words make (of these planes and words, placed as the line
    // places them).
    [[gnu::noinline]] void TakeSource(RawSource& source, const Agnus::LineFetch& fetch, bool hires, bool shres,
                                      int planes, int words);
    // The delays a source keeps for planes 1 and 2 (one of each playfield), the first in the low byte:
    // Lisa's picture-pixel delays follow from her playfields' super-hires ones (and so does the
    // super-hires line's placing).
    [[gnu::always_inline]] uint16_t SourceDelays() const
    {
        if (aga_) return AgaSourceDelays();
        return static_cast<uint16_t>(PlaneDelay(0) | PlaneDelay(1) << 8);
    }
    [[gnu::noinline]] uint16_t AgaSourceDelays() const;
    // The words a line fetched: `fetch`'s own, or when it brought its source's words (and so holds
    // none of them), the source's.
    const Agnus::LineFetch& FetchedWords(const Agnus::LineFetch& fetch, const RawSource* source);
    // The bitplane values the fetched words make across the line.
    template <int MaxPlanes>
    void DrawPlanes(const Agnus::LineFetch& fetch, uint8_t* raw) const;
    // The layers of a line drawn inside the window, [from, to) in picture pixels, with `planes` fetched.
    [[gnu::always_inline]] inline void MarkInside(LineLayers& layers, int from, int to, int planes) const;
    // The collisions of a line drawn inside the window (`planes`: the line fetched bitplanes).
    [[gnu::always_inline]] inline void CollideLine(const SpriteLine& sprites, const uint8_t* raw, int from, int to,
                                                   bool planes);
    // CLXDAT's bit of the playfields' collision (1) when they collide somewhere in [from, to), else 0.
    uint16_t PlayfieldsCollide(const uint8_t* raw, int from, int to) const;
    // The CLXDAT bits Collide can set on a line with the sprites armed as they are: none outside them.
    uint16_t CollisionsPossible() const;
    // The collisions of a line with sprites armed (`planes`: the line fetched bitplanes), kept out of
    // RenderLine, whose lines mostly have none, so that it holds fewer values across its calls.
    [[gnu::noinline]] void CollideSprites(const SpriteLine& sprites, const uint8_t* raw, int from, int to, bool planes);
    // Sprites have pixels only in [spriteLeft, spriteRight).
    void Collide(const uint8_t* raw, const std::array<uint8_t, kWidth>& spritePixels, int from, int to, int spriteLeft,
                 int spriteRight);
    // The pixel of the frontmost shown sprite at each position (sprite number << 5 | colour
    // register), 0 where none; false when no sprite has a pixel in [from, to). [left, right) is
    // where they are.
    static bool SpritePixels(const SpriteLine& sprites, int from, int to, uint8_t spriteMask,
                             std::array<uint8_t, kWidth>& out, int& left, int& right);
    // The same for Lisa's sprites of any width.
    static bool WideSpritePixels(const SpriteLine& sprites, const WideSprites& wide, SpriteResolution resolution,
                                 int from, int to, uint8_t spriteMask, std::array<uint8_t, kWidth>& out, int& left,
                                 int& right);
    // What both do, for sprite lines held in `Bits` (first pixel in the top bit), `pixels` of them wide.
    template <typename Bits>
    [[gnu::always_inline]] static inline bool
    DrawSpritePixels(const SpriteLine& sprites, const std::array<Bits, 8>& data, const std::array<Bits, 8>& datb,
                     int pixels, SpriteResolution resolution, int from, int to, uint8_t spriteMask,
                     std::array<uint8_t, kWidth>& out, int& left, int& right);

    uint16_t bplcon0_ = 0, bplcon1_ = 0, bplcon2_ = 0, clxcon_ = 0, clxdat_ = 0;
    uint16_t clxcon2_ = 0;  // Lisa's: planes 7 and 8 in the collisions
    bool fineScroll_ = true;
    bool ecs_ = false;
    bool aga_ = false;
    uint16_t bplcon3_ = 0;
    uint16_t bplcon4_ = 0, fmode_ = 0;
    std::array<uint32_t, kAgaColours> agaColor_{};
    std::array<uint64_t, 8> wideData_{}, wideDatb_{};  // the last wide line of each sprite
    std::array<uint16_t, 6> bpldat_{};
    std::array<uint16_t, 32> color_{};
    std::array<uint16_t, 8> sprpos_{}, sprctl_{}, sprdata_{}, sprdatb_{};
    std::array<uint8_t, 8> armed_{};
    // The id the next source written anew takes (not machine state: ids only tell sources apart).
    uint64_t nextSourceId_ = 1;
    std::unique_ptr<Agnus::LineFetch> kept_;  // FetchedWords' words when they are a source's
};

}  // namespace vsl::builtin
