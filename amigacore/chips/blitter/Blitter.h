#pragma once
// The blitter: area mode (four channels, all 256 minterms, A/B shifts, first/last word masks,
// ascending and descending, inclusive and exclusive fill) and line mode (octants, texture, single dot
// per line). A blit is carried out whole when BLTSIZE is written; the chip then stays busy for the
// time the real one would take, and the machine raises the blitter interrupt when that ends.
// The enhanced blitter (SetEcs) also takes BLTCON0L (the minterm alone) and the larger blits of
// BLTSIZV (up to 32768 lines) and BLTSIZH (up to 2048 words, which starts the blit); the original
// one ignores those writes.

#include <array>
#include <cstdint>

#include "amigacore/chips/ChipRam.h"

namespace vsl::builtin {

class Blitter {
public:
    // The chip RAM its channels read, and where channel D's words go (null: nowhere).
    ChipRam chipRam;
    void (*writeChip)(void* context, uint32_t address, uint16_t value) = nullptr;
    void* writeChipContext = nullptr;
    // Where an area blit's channel D words go instead while set: straight into these bytes (the chip
    // RAM, `writeMask` its size less two), each line's words told to `rowWritten` (with
    // writeChipContext) once written, as one range from its lowest address. A line that would wrap
    // round the RAM's end goes to writeChip word by word.
    uint8_t* writeBytes = nullptr;
    uint32_t writeMask = 0;
    void (*rowWritten)(void* context, uint32_t address, uint32_t bytes) = nullptr;
    // Area blits word by word through one general loop (true), instead of the loop made for the
    // blit's channels and direction: the reference those loops are checked against.
    bool plainRoad = false;

    void Reset();
    void SetEcs(bool on) { ecs_ = on; }
    // Register writes ($040-$074); false when the offset is not a blitter register.
    bool WriteRegister(uint32_t offset, uint16_t value);
    // True when the write started a blit (BLTSIZE, BLTSIZH); Run() then carries it out.
    bool StartPending() const { return pending_; }
    // Performs the pending blit; returns its duration in colour clocks on a bus it has to itself.
    uint32_t Run();
    bool Zero() const { return zero_; }
    uint16_t Con0() const { return con0_; }
    bool LineMode() const { return con1_ & 1; }
    // The words of the blit BLTSIZE started (dots in line mode).
    uint32_t Words() const;
    // The lines and the words per line of the blit last started.
    int Height() const
    {
        if (big_) return (sizv_ & 0x7FFF) ? (sizv_ & 0x7FFF) : 0x8000;
        return (size_ >> 6) ? (size_ >> 6) : 1024;
    }
    int Width() const
    {
        if (big_) return (sizh_ & 0x7FF) ? (sizh_ & 0x7FF) : 0x800;
        return (size_ & 0x3F) ? (size_ & 0x3F) : 64;
    }
    uint16_t LastD() const { return dlast_; }

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("BLTCON0", con0_);
        visit("BLTCON1", con1_);
        visit("BLTAFWM", afwm_);
        visit("BLTALWM", alwm_);
        visit("BLTPT", pt_);    // C, B, A, D
        visit("BLTMOD", mod_);  // C, B, A, D
        visit("BLTDAT", dat_);  // C, B, A
        visit("BLTSIZE", size_);
        visit("PENDING", pending_);
        visit("ZERO", zero_);
        visit("DLAST", dlast_);
        // The original blitter has none of these (and its saved states stay as they were).
        if (ecs_) {
            visit("BLTSIZV", sizv_);
            visit("BLTSIZH", sizh_);
            visit("BIG", big_);
        }
    }

private:
    enum { kC = 0, kB = 1, kA = 2, kD = 3 };
    uint32_t RunArea();
    uint32_t RunAreaPlain();
    template <int kChannels, bool kDesc>
    void AreaLoop();
    uint32_t RunLine();
    uint16_t Read(int channel);

    uint16_t con0_ = 0, con1_ = 0, afwm_ = 0xFFFF, alwm_ = 0xFFFF, size_ = 0;
    std::array<uint32_t, 4> pt_{};
    std::array<uint16_t, 4> mod_{};
    std::array<uint16_t, 3> dat_{};
    bool pending_ = false;
    bool zero_ = true;
    uint16_t dlast_ = 0;
    bool ecs_ = false;
    // The sizes BLTSIZV and BLTSIZH last took, and whether the blit last started was theirs.
    uint16_t sizv_ = 0, sizh_ = 0;
    bool big_ = false;
};

}  // namespace vsl::builtin
