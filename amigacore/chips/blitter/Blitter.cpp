/*
 * Carries out the chip's block copies, fills and line drawing on chip RAM. Register writes only
 * gather parameters, and a write of a size register marks a blit as pending. Run then does the
 * whole blit in one call and answers how many cycles it lasts, so the caller has to account for
 * the time. Area blits go through one of 32 specialised loops or through a plain reference loop
 * that must give the same results; lines have a routine of their own. All of them leave pointers,
 * data words and the zero flag behind as the starting state of the next blit.
 */
#include "amigacore/chips/blitter/Blitter.h"

#include "amigacore/chips/agnus/DmaSlots.h"

namespace vsl::builtin {

namespace {

// Keeps 21 bits and an even address, so a pointer that runs past 2 MB wraps to 0: 0x200002 becomes
// 0x000002. The loops mask at each access and let the running pointers overflow in between.
constexpr uint32_t kAddressMask = 0x1FFFFE;

// The minterm: each of the eight combinations of A, B and C picks one bit of LF.
uint16_t Minterm(uint8_t lf, uint16_t a, uint16_t b, uint16_t c)
{
    // The complements are computed as int and have their upper bits set; storing into 16 bits
    // drops them.
    uint16_t d = 0;
    if (lf & 0x01) d |= ~a & ~b & ~c;
    if (lf & 0x02) d |= ~a & ~b & c;
    if (lf & 0x04) d |= ~a & b & ~c;
    if (lf & 0x08) d |= ~a & b & c;
    if (lf & 0x10) d |= a & ~b & ~c;
    if (lf & 0x20) d |= a & ~b & c;
    if (lf & 0x40) d |= a & b & ~c;
    if (lf & 0x80) d |= a & b & c;
    return d;
}

// The minterm as a mux tree over C, B and A, each of LF's bits spread to a whole word once per blit.
class MintermMasks {
public:
    explicit MintermMasks(uint8_t lf)
    {
        // Bit i of LF belongs to A*4 + B*2 + C. LF 0xCA sets bits 1, 3, 6 and 7, so the result is
        // B where A is 1 and C where A is 0.
        for (int i = 0; i < 8; ++i) m_[i] = (lf >> i) & 1 ? 0xFFFF : 0;
    }
    uint16_t Apply(uint16_t a, uint16_t b, uint16_t c) const
    {
        // Mux(s, p, q): p where s has its bits set, q elsewhere.
        auto mux = [](uint16_t s, uint16_t p, uint16_t q) { return static_cast<uint16_t>(((p ^ q) & s) ^ q); };
        // b0 is the answer for the bits where A is 0 (LF bits 0-3), b1 for those where A is 1
        // (bits 4-7); A picks between them last. The result must equal Minterm's for every input.
        const uint16_t b0 = mux(b, mux(c, m_[3], m_[2]), mux(c, m_[1], m_[0]));
        const uint16_t b1 = mux(b, mux(c, m_[7], m_[6]), mux(c, m_[5], m_[4]));
        return mux(a, b1, b0);
    }

private:
    uint16_t m_[8];
};

// Inclusive or exclusive fill of one word from its lowest bit up, the carry going on to the next word.
uint16_t Fill(uint16_t d, bool exclusive, bool& carry)
{
    // Each set bit flips the carry. With no carry in, 0x24 (bits 2 and 5) gives 0x3C inclusive,
    // both edges kept, and 0x1C exclusive, where the upper edge is dropped. Since the bits run
    // from right to left, the carry reaches the neighbouring pixel in the next word only in a
    // descending blit.
    uint16_t out = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const bool set = d & (1u << bit);
        const bool value = exclusive ? set != carry : (set || carry);
        if (set) carry = !carry;
        if (value) out = static_cast<uint16_t>(out | (1u << bit));
    }
    return out;
}

}  // namespace

void Blitter::Reset()
{
    // Only register and blit state is cleared. The chip variant (ecs_), the choice of loop and the
    // write hooks stay as they were set.
    con0_ = con1_ = size_ = 0;
    afwm_ = alwm_ = 0xFFFF;
    pt_ = {};
    mod_ = {};
    dat_ = {};
    pending_ = false;
    zero_ = true;
    dlast_ = 0;
    sizv_ = sizh_ = 0;
    big_ = false;
}

bool Blitter::WriteRegister(uint32_t offset, uint16_t value)
{
    // A pointer is written in two halves, each leaving the other alone, so they may come in either
    // order. The high half keeps 5 bits and the low half drops bit 0.
    auto high = [&](int ch) { pt_[ch] = (pt_[ch] & 0xFFFF) | (static_cast<uint32_t>(value & 0x1F) << 16); };
    auto low = [&](int ch) { pt_[ch] = (pt_[ch] & 0xFFFF0000) | (value & 0xFFFE); };
    switch (offset) {
    case 0x040: con0_ = value; break;
    case 0x042: con1_ = value; break;
    case 0x044: afwm_ = value; break;
    case 0x046: alwm_ = value; break;
    case 0x048: high(kC); break;
    case 0x04A: low(kC); break;
    case 0x04C: high(kB); break;
    case 0x04E: low(kB); break;
    case 0x050: high(kA); break;
    case 0x052: low(kA); break;
    case 0x054: high(kD); break;
    case 0x056: low(kD); break;
    case 0x058:
        // This write comes last: it makes the blit pending with whatever the other registers hold
        // at the time Run is called. Clearing big_ takes back an earlier choice of the separate
        // size registers.
        size_ = value;
        big_ = false;
        pending_ = true;
        break;
    case 0x05A:
        // Without ecs_ the three registers from here on count as not the blitter's, and false
        // tells the caller so.
        if (!ecs_) return false;
        // Replaces the minterm alone; the channel bits and A's shift in the upper byte stay.
        con0_ = static_cast<uint16_t>((con0_ & 0xFF00) | (value & 0xFF));
        break;
    case 0x05C:
        if (!ecs_) return false;
        sizv_ = value & 0x7FFF;
        break;
    case 0x05E:
        if (!ecs_) return false;
        // The width starts the blit, so the height at 0x05C has to be written before it. A height
        // written earlier is kept and serves again.
        sizh_ = value & 0x7FF;
        big_ = true;
        pending_ = true;
        break;
    // Modulos stay even here and are read as signed 16-bit numbers later: 0xFFD8 steps back 40
    // bytes.
    case 0x060: mod_[kC] = value & 0xFFFE; break;
    case 0x062: mod_[kB] = value & 0xFFFE; break;
    case 0x064: mod_[kA] = value & 0xFFFE; break;
    case 0x066: mod_[kD] = value & 0xFFFE; break;
    case 0x070: dat_[kC] = value; break;
    case 0x072: dat_[kB] = value; break;
    case 0x074: dat_[kA] = value; break;
    default: return false;
    }
    return true;
}

uint16_t Blitter::Read(int channel)
{
    return chipRam.ReadWord(pt_[channel] & kAddressMask);
}

uint32_t Blitter::Words() const
{
    // A line handles one word per dot, so its height alone is the count and the width plays no
    // part.
    const uint32_t height = static_cast<uint32_t>(Height());
    if (con1_ & 1) return height;
    return height * static_cast<uint32_t>(Width());
}

uint32_t Blitter::Run()
{
    pending_ = false;
    return (con1_ & 1) ? RunLine() : RunArea();
}

uint32_t Blitter::RunArea()
{
    // The plain loop reads and writes through the members and is the yardstick for the specialised
    // ones; a change to one has to be made in the other.
    if (plainRoad) return RunAreaPlain();
    // One loop per mix of channels and direction, so that a word does only the work its blit asks for.
    const int channels = (con0_ >> 8) & 15;
    const bool desc = con1_ & 2;
    using Loop = void (Blitter::*)();
    // Two entries per channel mix, ascending first. BLTCON0 0x09F0 has channels 9 (A and D), so an
    // ascending copy takes entry 18 and a descending one entry 19.
    static constexpr Loop kLoops[32] = {
#define VSL_BLIT_LOOPS(n) &Blitter::AreaLoop<n, false>, &Blitter::AreaLoop<n, true>
        VSL_BLIT_LOOPS(0),  VSL_BLIT_LOOPS(1),  VSL_BLIT_LOOPS(2),  VSL_BLIT_LOOPS(3),
        VSL_BLIT_LOOPS(4),  VSL_BLIT_LOOPS(5),  VSL_BLIT_LOOPS(6),  VSL_BLIT_LOOPS(7),
        VSL_BLIT_LOOPS(8),  VSL_BLIT_LOOPS(9),  VSL_BLIT_LOOPS(10), VSL_BLIT_LOOPS(11),
        VSL_BLIT_LOOPS(12), VSL_BLIT_LOOPS(13), VSL_BLIT_LOOPS(14), VSL_BLIT_LOOPS(15),
#undef VSL_BLIT_LOOPS
    };
    (this->*kLoops[channels * 2 + (desc ? 1 : 0)])();
    for (auto& p : pt_) p &= kAddressMask;
    // A and D together take 2 cycles a word, so a copy of 20 words by 10 lines lasts 200 * 2 + 2 =
    // 402.
    return Words() * DmaSlots::BlitterCycleOf(con0_, false).length + 2;
}

// The area blit of RunAreaPlain with the channels (BLTCON0 bits 11-8: A, B, C, D) and the direction
// fixed: the same reads, minterm, fill and writes in the same order, word by word.
template <int kChannels, bool kDesc>
void Blitter::AreaLoop()
{
    // As template constants, these let the tests for unused channels vanish from the word loop. An
    // unused source keeps its data register's value for every word.
    constexpr bool useA = kChannels & 8, useB = kChannels & 4, useC = kChannels & 2, useD = kChannels & 1;
    const int height = Height();
    const int width = Width();
    const int ash = con0_ >> 12, bsh = con1_ >> 12;
    const MintermMasks lf(static_cast<uint8_t>(con0_));
    const bool fill = con1_ & 0x18;
    const bool exclusive = con1_ & 0x10;
    const bool fillCarry = con1_ & 4;
    constexpr uint32_t step = kDesc ? static_cast<uint32_t>(-2) : 2u;
    // The registers are worked on as local copies and stored back after the last line. Until then
    // the members hold the values from before the blit, which is what a write hook would find
    // there.
    uint32_t ptA = pt_[kA], ptB = pt_[kB], ptC = pt_[kC], ptD = pt_[kD];
    uint16_t datA = dat_[kA], datB = dat_[kB], datC = dat_[kC];
    // A descending blit subtracts its modulos. The sign is extended first and the result kept
    // unsigned, so adding it wraps cleanly.
    const uint32_t modA =
        static_cast<uint32_t>(kDesc ? -static_cast<int16_t>(mod_[kA]) : static_cast<int16_t>(mod_[kA]));
    const uint32_t modB =
        static_cast<uint32_t>(kDesc ? -static_cast<int16_t>(mod_[kB]) : static_cast<int16_t>(mod_[kB]));
    const uint32_t modC =
        static_cast<uint32_t>(kDesc ? -static_cast<int16_t>(mod_[kC]) : static_cast<int16_t>(mod_[kC]));
    const uint32_t modD =
        static_cast<uint32_t>(kDesc ? -static_cast<int16_t>(mod_[kD]) : static_cast<int16_t>(mod_[kD]));
    const uint16_t afwm = afwm_, alwm = alwm_;
    // Cleared once per blit, not per line: the bits shifted out of a line's last word enter the
    // first word of the next line.
    uint16_t previousA = 0, previousB = 0;
    uint16_t any = 0, d = dlast_;
    const uint32_t rowSpan = 2u * static_cast<uint32_t>(width - 1);  // from a line's first word to its last
    for (int y = 0; y < height; ++y) {
        // The fill carry starts afresh from BLTCON1 on each line.
        bool carry = fillCarry;
        // The line's words go straight to the RAM when they lie in one piece there.
        bool direct = false;
        uint32_t rowLowest = 0;
        if constexpr (useD) {
            if (writeBytes) {
                const uint32_t at = ptD & writeMask;
                // ptD is the line's lowest word when ascending and its highest when descending.
                // With 20 words rowSpan is 38, so a descending line needs at least 38 bytes below
                // it. A line that would wrap around the RAM goes word by word through writeChip
                // instead.
                direct = kDesc ? at >= rowSpan : at + rowSpan <= writeMask;
                rowLowest = kDesc ? at - rowSpan : at;
            }
        }
        for (int x = 0; x < width; ++x) {
            if constexpr (useA) {
                datA = chipRam.ReadWord(ptA & kAddressMask);
                ptA += step;
            }
            if constexpr (useB) {
                datB = chipRam.ReadWord(ptB & kAddressMask);
                ptB += step;
            }
            if constexpr (useC) {
                datC = chipRam.ReadWord(ptC & kAddressMask);
                ptC += step;
            }
            uint16_t a = datA;
            // In a line one word wide both masks apply to the same word.
            if (x == 0) a &= afwm;
            if (x == width - 1) a &= alwm;
            uint16_t as, bs;
            // The previous word supplies the bits that the shift leaves open. Ascending by 4,
            // previous 0x0001 and current 0x8000 give 0x1800; descending by 4, previous 0x8000 and
            // current 0x0001 give 0x0018.
            if constexpr (!kDesc) {
                as = static_cast<uint16_t>(((static_cast<uint32_t>(previousA) << 16) | a) >> ash);
                bs = static_cast<uint16_t>(((static_cast<uint32_t>(previousB) << 16) | datB) >> bsh);
            } else {
                as = static_cast<uint16_t>((((static_cast<uint32_t>(a) << 16) | previousA) << ash) >> 16);
                bs = static_cast<uint16_t>((((static_cast<uint32_t>(datB) << 16) | previousB) << bsh) >> 16);
            }
            // A is remembered after masking, so masked-out bits don't return through the shifter
            // in the next word.
            previousA = a;
            previousB = datB;
            d = lf.Apply(as, bs, datC);
            if (fill) [[unlikely]] {
                d = Fill(d, exclusive, carry);
            }
            // The zero flag follows the result even when channel D is off and nothing is written.
            any |= d;
            if constexpr (useD) {
                if (direct) {
                    uint8_t* const p = writeBytes + (ptD & writeMask);
                    p[0] = static_cast<uint8_t>(d >> 8);
                    p[1] = static_cast<uint8_t>(d);
                } else if (writeChip) {
                    writeChip(writeChipContext, ptD & kAddressMask, d);
                }
                ptD += step;
            }
        }
        if constexpr (useD) {
            // Direct writes bypass writeChip, so the line is reported once as a byte range: its
            // lowest address and rowSpan + 2 bytes. rowWritten is called without a test and must
            // be set whenever writeBytes is.
            if (direct) rowWritten(writeChipContext, rowLowest, rowSpan + 2);
        }
        if constexpr (useA) ptA += modA;
        if constexpr (useB) ptB += modB;
        if constexpr (useC) ptC += modC;
        if constexpr (useD) ptD += modD;
    }
    // The values stand in the order of the channel indices, C, B, A, D, and have to follow them if
    // those change.
    pt_ = {ptC, ptB, ptA, ptD};
    dat_ = {datC, datB, datA};
    zero_ = any == 0;
    dlast_ = d;
}

uint32_t Blitter::RunAreaPlain()
{
    const int height = Height();
    const int width = Width();
    const bool useA = con0_ & 0x0800, useB = con0_ & 0x0400, useC = con0_ & 0x0200, useD = con0_ & 0x0100;
    const int ash = con0_ >> 12, bsh = con1_ >> 12;
    const uint8_t lf = static_cast<uint8_t>(con0_);
    const bool desc = con1_ & 2;
    const bool fill = con1_ & 0x18;
    const bool exclusive = con1_ & 0x10;
    const int step = desc ? -2 : 2;
    zero_ = true;
    uint16_t previousA = 0, previousB = 0;
    for (int y = 0; y < height; ++y) {
        // Declared outside the word loop so that a fill continues from word to word within the
        // line.
        bool carry = con1_ & 4;
        for (int x = 0; x < width; ++x) {
            if (useA) {
                dat_[kA] = Read(kA);
                pt_[kA] += step;
            }
            if (useB) {
                dat_[kB] = Read(kB);
                pt_[kB] += step;
            }
            if (useC) {
                dat_[kC] = Read(kC);
                pt_[kC] += step;
            }
            uint16_t a = dat_[kA];
            if (x == 0) a &= afwm_;
            if (x == width - 1) a &= alwm_;
            // The shifters take the bits that left the previous word; descending blits shift left.
            uint16_t as, bs;
            if (!desc) {
                as = static_cast<uint16_t>(((static_cast<uint32_t>(previousA) << 16) | a) >> ash);
                bs = static_cast<uint16_t>(((static_cast<uint32_t>(previousB) << 16) | dat_[kB]) >> bsh);
            } else {
                as = static_cast<uint16_t>((((static_cast<uint32_t>(a) << 16) | previousA) << ash) >> 16);
                bs = static_cast<uint16_t>((((static_cast<uint32_t>(dat_[kB]) << 16) | previousB) << bsh) >> 16);
            }
            previousA = a;
            previousB = dat_[kB];
            uint16_t d = Minterm(lf, as, bs, dat_[kC]);
            // The same rule as Fill, spelled out bit by bit.
            if (fill) {
                uint16_t out = 0;
                for (int bit = 0; bit < 16; ++bit) {
                    const bool set = d & (1u << bit);
                    bool value;
                    if (exclusive) {
                        value = set != carry;
                    } else {
                        value = set || carry;
                    }
                    if (set) carry = !carry;
                    if (value) out = static_cast<uint16_t>(out | (1u << bit));
                }
                d = out;
            }
            if (d) zero_ = false;
            dlast_ = d;
            if (useD) {
                if (writeChip) writeChip(writeChipContext, pt_[kD] & kAddressMask, d);
                pt_[kD] += step;
            }
        }
        // The pointers have already stepped past the line's last word, so the modulo counts from
        // the word after it.
        const int sign = desc ? -1 : 1;
        if (useA) pt_[kA] += sign * static_cast<int16_t>(mod_[kA]);
        if (useB) pt_[kB] += sign * static_cast<int16_t>(mod_[kB]);
        if (useC) pt_[kC] += sign * static_cast<int16_t>(mod_[kC]);
        if (useD) pt_[kD] += sign * static_cast<int16_t>(mod_[kD]);
    }
    for (auto& p : pt_) p &= kAddressMask;
    // The cycles of the blitter's cycle table per word, and two more for the pipeline's last write.
    return Words() * DmaSlots::BlitterCycleOf(con0_, false).length + 2;
}

uint32_t Blitter::RunLine()
{
    const int length = Height();
    const uint8_t lf = static_cast<uint8_t>(con0_);
    const bool sud = con1_ & 0x10, sul = con1_ & 0x08, aul = con1_ & 0x04, single = con1_ & 0x02;
    // In line mode A's shift is the dot's position within its word and B's shift is the texture
    // bit in turn.
    int ash = con0_ >> 12;
    int bsh = con1_ >> 12;
    // The first decision follows this bit of BLTCON1, not the sign of the accumulator that is
    // loaded next.
    bool sign = con1_ & 0x40;
    int32_t accumulator = static_cast<int16_t>(pt_[kA] & 0xFFFF);
    const int16_t stepStraight = static_cast<int16_t>(mod_[kB]);  // 4 * dminor
    const int16_t stepDiagonal = static_cast<int16_t>(mod_[kA]);  // 4 * (dminor - dmajor)
    const int32_t rowBytes = static_cast<int16_t>(mod_[kC]);
    // Dots are read and written at C's address. D's pointer is not used as a start; it is only set
    // at the end.
    uint32_t address = pt_[kC];
    bool dotOnRow = false;
    zero_ = true;
    for (int i = 0; i < length; ++i) {
        // With 0x8000 in A's data register and a shift of 3, the dot is 0x1000.
        const uint16_t pixel = static_cast<uint16_t>(dat_[kA] >> ash);
        const uint16_t texture = ((dat_[kB] >> bsh) & 1) ? 0xFFFF : 0;
        const uint16_t c = chipRam.ReadWord(address & kAddressMask);
        const uint16_t d = Minterm(lf, pixel, texture, c);
        if (d) zero_ = false;
        // In single-dot mode only the first dot of each row is written, as area fill needs for its
        // edges. Skipped dots still count for the zero flag and the time.
        if (!single || !dotOnRow) {
            if (writeChip) writeChip(writeChipContext, address & kAddressMask, d);
            dotOnRow = true;
        }
        // The texture is read from bit bsh downwards, going from bit 0 round to bit 15.
        bsh = (bsh - 1) & 15;
        auto stepX = [&](bool left) {
            if (left) {
                // Leaving the word on one side enters the neighbouring word on the other: from
                // position 0 a step left goes to position 15 of the word 2 bytes lower.
                if (--ash < 0) {
                    ash = 15;
                    address -= 2;
                }
            } else if (++ash > 15) {
                ash = 0;
                address += 2;
            }
        };
        auto stepY = [&](bool up) {
            address += up ? -rowBytes : rowBytes;
            dotOnRow = false;
        };
        // The minor axis moves only while the error term is not negative; the major axis always.
        if (!sign) {
            if (sud) {
                stepY(sul);
            } else {
                stepX(sul);
            }
            accumulator += stepDiagonal;
        } else {
            accumulator += stepStraight;
        }
        // Only the low 16 bits decide, as in a 16-bit register: 0x7FFC plus 8 counts as negative.
        sign = static_cast<int16_t>(accumulator) < 0;
        if (sud) {
            stepX(aul);
        } else {
            stepY(aul);
        }
    }
    // The step after the last dot has been made too, so pointers, shifts, sign and accumulator
    // describe the next dot. A further blit with the other registers unchanged carries the line on
    // from there.
    pt_[kA] = (pt_[kA] & 0xFFFF0000) | static_cast<uint16_t>(accumulator);
    pt_[kC] = pt_[kD] = address & kAddressMask;
    con0_ = static_cast<uint16_t>((con0_ & 0x0FFF) | (ash << 12));
    con1_ = static_cast<uint16_t>((con1_ & 0x0FBF) | (bsh << 12) | (sign ? 0x40 : 0));
    // Four cycles a dot, the length BlitterCycleOf gives for line mode, and two for the end of the
    // pipeline; the two places must agree.
    return static_cast<uint32_t>(length * 4 + 2);
}

}  // namespace vsl::builtin
