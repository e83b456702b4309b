#pragma once
// Agnus' share of the display: DMACON, the display window and data fetch registers, the bitplane and
// sprite pointers with the DMA that follows them line by line. The beam counters live in the
// machine's time base; Agnus is told which line it fetches for.
// The A1200's Agnus (Alice, SetAga) also fetches up to eight planes (BPLCON0's BPU3, BPL7PT and
// BPL8PT) and, by FMODE's BPL32 and BPAGEM bits, 32 or 64 bits of a plane at a time: one slot then
// brings two or four words, a fetch unit is two or four times as long (lores: 16 or 32 colour
// clocks, hires 8 or 16), its slots come first in it and the rest of it is free. The words still go
// to Denise one by one, as the original chip fetched them. Its super-hires (BPLCON0's SHRES) fetches
// in the hires slots, twice the words.

#include <array>
#include <cstdint>

#include "amigacore/chips/ChipRam.h"

namespace vsl::builtin {

class Denise;

class Agnus {
public:
    enum : uint16_t {
        kDmaAudio = 0x000F,
        kDmaDisk = 0x0010,
        kDmaSprite = 0x0020,
        kDmaBlitter = 0x0040,
        kDmaCopper = 0x0080,
        kDmaBitplane = 0x0100,
        kDmaMaster = 0x0200,
        kDmaBlitterNasty = 0x0400,
    };
    static constexpr int kMaxWords = 80;
    static constexpr int kMaxPlanes = 8;
    static constexpr int kFirstDisplayLine = 25;  // bitplane and sprite DMA start after the vertical blank

    // The data fetched for one line: words per plane, and where the first bit appears in hires pixels
    // counted from horizontal position 0.
    struct LineFetch {
        int planes = 0;
        int words = 0;
        int firstHires = 0;
        std::array<std::array<uint16_t, kMaxWords>, kMaxPlanes> data{};
        std::array<std::array<uint32_t, kMaxWords>, kMaxPlanes> address{};  // where each word was read
        // Set by FetchBitplanes: the line brought the planes and words of the earlier line it was
        // handed, word for word, and `data` was left as it was (the words are those of that line).
        // False: `data` holds the line's words.
        bool sameAsLast = false;
    };

    // The chip RAM its bitplane and sprite DMA reads.
    ChipRam chipRam;

    void Reset();
    void SetAga(bool on)
    {
        aga_ = on;
        ++slotRegisterWrites_;
    }
    bool Aga() const { return aga_; }
    // FMODE (Alice only; 0 on the others): its bitplane fetch width in words, 1, 2 or 4.
    uint16_t Fmode() const { return fmode_; }
    int BitplaneFetchWidth() const
    {
        const int bits = fmode_ & 3;
        return bits == 3 ? 4 : bits ? 2 : 1;
    }
    bool WriteRegister(uint32_t offset, uint16_t value);  // false when not an Agnus register here
    void WriteDmacon(uint16_t value);
    uint16_t Dmacon() const { return dmacon_; }
    bool DmaEnabled(uint16_t channel) const { return (dmacon_ & kDmaMaster) && (dmacon_ & channel); }

    int VStart() const { return diwstrt_ >> 8; }
    int VStop() const { return (diwstop_ >> 8) | ((diwstop_ & 0x8000) ? 0 : 0x100); }
    int HStart() const { return diwstrt_ & 0xFF; }
    int HStop() const { return (diwstop_ & 0xFF) | 0x100; }
    uint16_t Ddfstrt() const { return ddfstrt_; }

    // Where bitplane DMA fetches on a line: planes (0 for none), resolution, first slot, words per
    // plane, and the words one slot brings (FMODE's fetch width: 1, 2 or 4).
    struct FetchGeometry {
        int planes = 0;
        bool hires = false;  // also for super-hires
        bool shres = false;
        int start = 0;
        int words = 0;
        int width = 1;
        // Where the first pixel appears, in hires pixels from horizontal position 0.
        int firstHires = 0;
    };
    FetchGeometry BitplaneFetch(int line, uint16_t bplcon0) const
    {
        // The window's lines only decide whether the line fetches; where it fetches follows the
        // registers, the same for every line of the frame while they stay.
        if (!DmaEnabled(kDmaBitplane) || line < kFirstDisplayLine || line < VStart() || line >= VStop()) return {};
        const GeometryMemo& memo = geometryMemo_;
        if (memo.writes == slotRegisterWrites_ && memo.bplcon0 == bplcon0 && memo.valid) return memo.fetch;
        return KeepGeometry(bplcon0);
    }
    // What BitplaneFetch follows besides the line (with BPLCON0 from Denise), and DMACON's bits of
    // the other channels that take a line's fixed slots (not the sprites'), packed: while they stay
    // the same, two lines' fetches and fixed slots differ only where the lines do.
    struct SlotRegisters {
        uint64_t window = 0;  // DMACON's bits, DIWSTRT, DIWSTOP
        uint64_t fetch = 0;   // DDFSTRT, DDFSTOP, FMODE, BPLCON0
        bool operator==(const SlotRegisters&) const = default;
    };
    SlotRegisters SlotRegistersOf(uint16_t bplcon0) const
    {
        constexpr uint16_t kLineChannels = kDmaMaster | kDmaBitplane | kDmaDisk | kDmaAudio;
        return {(dmacon_ & kLineChannels) | uint64_t{diwstrt_} << 16 | uint64_t{diwstop_} << 32,
                ddfstrt_ | uint64_t{ddfstop_} << 16 | uint64_t{fmode_} << 32 | uint64_t{bplcon0} << 48};
    }
    // Moves on with every write of a register SlotRegistersOf packs (and every reset, load or change of
    // chip): while it stays, so do they.
    uint64_t SlotRegisterWrites() const { return slotRegisterWrites_; }
    // Bitplane DMA of one line (bplcon0 from Denise decides planes and resolution). Without
    // `addresses` the words' addresses in `out` may stay those of an earlier line. `last` holds the
    // words of an earlier line in chip RAM's byte order (`lastPlanes` planes of `lastWords` words, one
    // plane after the other):
    // a line that brings the same, read in one piece from chip RAM, is only compared with them (see
    // LineFetch::sameAsLast).
    void FetchBitplanes(int line, uint16_t bplcon0, LineFetch& out, bool addresses = true,
                        const uint16_t* last = nullptr, int lastPlanes = 0, int lastWords = 0);
    // Which sprites fetch on this line (bits 0-7), as far as the sprite states say before the line.
    uint8_t SpriteFetches(int line) const;
    // What SpriteFetches follows of the sprites' state, to tell whether it can have changed.
    struct SpriteFetchState {
        std::array<uint8_t, 8> state{};
        std::array<uint16_t, 8> vstart{};
        bool operator==(const SpriteFetchState&) const = default;
    };
    SpriteFetchState SpriteFetchesFollow() const { return {sprState_, sprVstart_}; }
    // Sprite DMA of one line: control and data words go to Denise as the chip would write them.
    // Answers whether what SpriteFetchesFollow shows differs from what it showed before the line.
    bool FetchSprites(int line, Denise& denise)
    {
        if (line < kFirstDisplayLine) return false;
        // Most lines fetch no sprite, and change nothing: most of them lie between the lines that do.
        if (line != kFirstDisplayLine && (!DmaEnabled(kDmaSprite) || (line >= quietFrom_ && line < quietTo_))) {
            return false;
        }
        return FetchSpritesOfLine(line, denise);
    }
    void StartFrame();

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        ++slotRegisterWrites_;  // a load writes them all
        ForgetQuietLines();     // and the sprites' states
        visit("DMACON", dmacon_);
        visit("DIWSTRT", diwstrt_);
        visit("DIWSTOP", diwstop_);
        visit("DDFSTRT", ddfstrt_);
        visit("DDFSTOP", ddfstop_);
        visit("BPLPT", bplpt_);
        visit("BPL1MOD", bpl1mod_);
        visit("BPL2MOD", bpl2mod_);
        visit("SPRPT", sprpt_);
        visit("SPRVSTART", sprVstart_);
        visit("SPRVSTOP", sprVstop_);
        visit("SPRSTATE", sprState_);
        // The original and the enhanced Agnus have none of these (and their saved states stay as
        // they were).
        if (aga_) {
            visit("BPL78PT", bpl78pt_);
            visit("FMODE", fmode_);
        }
    }

private:
    // Whether the planes' words of a fetch of this geometry equal `last`'s, each plane read in one
    // piece from chip RAM (false when one is not).
    // Asked for every line that fetches: kept in FetchBitplanes, with no call of its own.
    [[gnu::always_inline]] inline bool BringsLast(const FetchGeometry& fetch, const uint16_t* last) const;
    // The line's words read from chip RAM (the few lines whose words are not last's, kept out of
    // FetchBitplanes so that the many that are need less of the stack).
    [[gnu::noinline]] void FetchWords(const FetchGeometry& fetch, LineFetch& out, bool addresses);
    // BitplaneFetch for a line inside the window with bitplane DMA on.
    FetchGeometry WindowFetch(uint16_t bplcon0) const;
    // WindowFetch's answer, kept with the registers it follows.
    FetchGeometry KeepGeometry(uint16_t bplcon0) const;
    // FetchSprites of a line that may fetch a sprite (kept apart from the many lines that do not).
    [[gnu::noinline]] bool FetchLineSprites(int line, Denise& denise);
    // The sprites that fetch on a line after the first display line (bits 0-7), by their states alone.
    unsigned Fetching(int line) const;
    // Lines [quietFrom_, quietTo_) fetch no sprite while the sprites' states and starts stay as they
    // are (empty while not known): FetchSprites of most lines needs to look at no sprite.
    int quietFrom_ = 0, quietTo_ = 0;
    // FetchSprites of a line that may fetch a sprite, as far as the lines kept quiet tell.
    [[gnu::noinline]] bool FetchSpritesOfLine(int line, Denise& denise);
    // FetchSprites of a line that fetches no sprite: the lines about it that fetch none either.
    [[gnu::noinline]] void KeepQuietLines(int line);
    // The sprites' states or starts may have changed.
    void ForgetQuietLines() { quietFrom_ = quietTo_ = 0; }
    // WindowFetch's last answer, the BPLCON0 it followed, and SlotRegisterWrites then: the other
    // registers it follows (DDFSTRT, DDFSTOP, FMODE and the chip) have stayed while that stays.
    struct GeometryMemo {
        bool valid = false;
        uint16_t bplcon0 = 0;
        uint64_t writes = 0;
        FetchGeometry fetch;
    };
    mutable GeometryMemo geometryMemo_;

    uint16_t dmacon_ = 0, diwstrt_ = 0, diwstop_ = 0, ddfstrt_ = 0, ddfstop_ = 0, bpl1mod_ = 0, bpl2mod_ = 0;
    std::array<uint32_t, 6> bplpt_{};
    bool aga_ = false;
    uint16_t fmode_ = 0;
    std::array<uint32_t, 2> bpl78pt_{};  // BPL7PT and BPL8PT
    std::array<uint32_t, 8> sprpt_{};
    std::array<uint16_t, 8> sprVstart_{}, sprVstop_{};
    std::array<uint8_t, 8> sprState_{};  // 0 idle, 1 fetch control words, 2 waiting for VSTART, 3 showing
    uint64_t slotRegisterWrites_ = 0;
};

}  // namespace vsl::builtin
