#pragma once
// The emulated Amiga of the built-in core: memory map, CPU, the chipset registers modelled so far,
// the colour-clock time base and the picture.
//
// Time: one running colour-clock counter (PAL: 313 lines of 227 clocks); the CPU gets two clock
// cycles per colour clock. RunFrame() advances line by line until the frame ends or a CPU hook stops
// it; a stopped frame resumes at the same point on the next call.
//
// Memory (24-bit): chip RAM at 0 (mirrored up to $1FFFFF), fast RAM at $200000, slow RAM at $C00000,
// CIAs at $BFxxxx, custom chips at $DFF000, ROM at $F80000. After reset the ROM also appears at 0
// (reads only; writes reach chip RAM) until CIA-A's OVL bit is cleared.
//
// Threading: one thread (the frontend's, inside the libretro calls).

#include "amigacore/CoreAbi.h"
#include "amigacore/cpu/M68000.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::builtin {

struct MachineConfig {
    uint32_t chipBytes = 512 * 1024;
    uint32_t slowBytes = 512 * 1024;
    uint32_t fastBytes = 0;
};

class Machine {
public:
    static constexpr int kLinesPerFrame = 313;
    static constexpr int kClocksPerLine = 227;
    static constexpr uint32_t kClocksPerFrame = kLinesPerFrame * kClocksPerLine;
    static constexpr double kColourClockHz = 3546895.0;
    static constexpr double kFramesPerSecond = kColourClockHz / kClocksPerFrame;
    static constexpr int kPictureWidth = 720;
    static constexpr int kPictureHeight = 576;

    static constexpr uint32_t kChipWindow = 0x200000;
    static constexpr uint32_t kFastBase = 0x200000;
    static constexpr uint32_t kSlowBase = 0xC00000;
    static constexpr uint32_t kRomBase = 0xF80000;
    static constexpr uint32_t kRomSize = 0x80000;
    static constexpr uint32_t kCustomBase = 0xDFF000;

    // Sizes are rounded down to whole 64 KiB pages and clamped to what the map has room for.
    // customShadow (256 entries) receives every custom register write; it must outlive the machine.
    Machine(const MachineConfig& config, CustomStorageEntry* customShadow);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Power-on: clears RAM, sets the overlay, resets chips and CPU. The clock keeps running.
    void HardReset();

    // Runs to the end of the current frame; false when a CPU hook stopped it first.
    bool RunFrame();

    M68000& Cpu() { return cpu_; }
    const MachineConfig& Config() const { return config_; }

    // Time base: low 32 bits of the running counter, the counter at the start of the frame in
    // progress, and the beam position inside that frame.
    uint32_t Clock() const { return static_cast<uint32_t>(clock_); }
    uint32_t FrameStartClock() const { return static_cast<uint32_t>(frameStart_); }
    int Line() const { return static_cast<int>((clock_ - frameStart_) / kClocksPerLine); }
    int LinePosition() const { return static_cast<int>((clock_ - frameStart_) % kClocksPerLine); }

    const uint32_t* Picture() const { return picture_.data(); }

    // Serial bytes sent since the last drain.
    size_t DrainSerial(uint8_t* out, size_t capacity);

    // Memory as the CPU sees it, without side effects on chip registers (those read as 0).
    uint16_t PeekWord(uint32_t address) const;
    // Host byte backing a guest address of RAM or ROM, or null.
    uint8_t* HostByte(uint32_t address);

    struct Bank {
        uint8_t* host = nullptr;
        uint32_t start = 0;
        uint32_t size = 0;
    };
    Bank ChipBank() { return {chip_.data(), 0, static_cast<uint32_t>(chip_.size())}; }
    Bank SlowBank() { return {slow_.empty() ? nullptr : slow_.data(), kSlowBase, static_cast<uint32_t>(slow_.size())}; }
    Bank FastBank() { return {fast_.empty() ? nullptr : fast_.data(), kFastBase, static_cast<uint32_t>(fast_.size())}; }
    Bank RomBank() { return {rom_.data(), kRomBase, kRomSize}; }

    // Chip registers as a CPU access reaches them (with their side effects).
    uint16_t ReadCustom(uint32_t address);
    void WriteCustom(uint32_t address, uint16_t value);
    uint8_t ReadCia(uint32_t address);
    void WriteCia(uint32_t address, uint8_t value);
    CiaState CiaSnapshot() const { return {cia_[0], cia_[1]}; }
    bool OverlayActive() const { return overlay_; }

    // One-shot breakpoint: stops before the instruction at address, or after budget instructions.
    bool ArmOneShot(uint32_t address, uint32_t budget);
    void CancelOneShot();
    int OneShotStatus(uint32_t* stopAddress, uint32_t* progress) const;

private:
    static uint8_t BusRead8(void* context, uint32_t address);
    static uint16_t BusRead16(void* context, uint32_t address);
    static void BusWrite8(void* context, uint32_t address, uint8_t value);
    static void BusWrite16(void* context, uint32_t address, uint16_t value);
    static void BusReset(void* context);
    static bool InstructionHook(void* context, M68000& cpu, uint32_t pc);

    void MapMemory();
    void SetOverlay(bool on);
    void ResetChips();
    void UpdateInterruptLevel();
    bool RunCpuUntil(uint64_t clock);
    void RenderPicture();
    uint16_t Register(uint32_t offset) const { return shadow_[(offset & 0x1FE) / 2].value; }

    MachineConfig config_;
    CustomStorageEntry* shadow_;
    std::vector<uint8_t> chip_;
    std::vector<uint8_t> slow_;
    std::vector<uint8_t> fast_;
    std::vector<uint8_t> rom_;
    M68000 cpu_;
    bool overlay_ = true;

    uint64_t clock_ = 0;
    uint64_t frameStart_ = 0;
    int64_t cpuCycleOffset_ = 0;  // CPU cycles minus twice the colour clock

    uint16_t dmacon_ = 0;
    uint16_t intena_ = 0;
    uint16_t intreq_ = 0;
    uint16_t adkcon_ = 0;
    std::array<CiaRegisters, 2> cia_{};  // [0] CIA-A, [1] CIA-B

    std::vector<uint8_t> serial_;
    std::vector<uint32_t> picture_;

    struct OneShot {
        int status = kOneShotIdle;
        uint32_t address = 0;
        uint32_t budget = 0;
        uint32_t progress = 0;
        uint32_t stopAddress = 0;
    } oneShot_;
};

}  // namespace vsl::builtin
