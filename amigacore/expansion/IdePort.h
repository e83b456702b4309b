#pragma once
// The IDE port of the A4000's motherboard, or of the A1200's Gayle: two drive positions (device 0
// and 1) on one 16-bit bus, and the port's interrupt registers.
//
// The A4000's registers (24-bit addresses; an 8-bit register answers on the high byte lane, bits
// 15-8):
//   $DD2020-$DD203F  the task file: register n at $DD2020 + 4n ($DD2022 + 4n alike); the data
//                    register (0) is 16 bits wide
//   $DD3020          the interrupt status: bit 7 set while a drive holds its interrupt (INTRQ)
//   $DD303A          the alternate status (read) and device control (written): register 6 of the
//                    control block at $DD3020 + 4n
// The rest of $DD2000-$DD3FFF reads 0. Gayle's (in $DA0000-$DABFFF):
//   $DA0000-$DA001F  the task file, register n at $DA0000 + 4n ($DA0002 + 4n alike)
//   $DA1018          the alternate status and device control (register 6 of the control block)
//   $DA8000          the drive's interrupt line now (bit 7)
//   $DA9000          the interrupt latch: bit 7 set when the line rises, cleared by writing a 0 there
//   $DAA000          the interrupt enable (bit 7: the IDE interrupt), $DAB000 the configuration
// A drive that is not there reads 0 in every register, as an empty bus does. The interrupt goes to
// the machine's INT2 (Paula's PORTS request) and stays there as long as it is held: the drive's line
// on the A4000, the latched and enabled bit on Gayle.
//
// Threading: the emulation thread only.

#include "amigacore/expansion/AtaDrive.h"
#include "amigacore/state/StateChunks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::builtin {

class IdePort {
public:
    static constexpr uint32_t kFirst = 0xDD2000;
    static constexpr uint32_t kLast = 0xDD3FFF;
    static constexpr uint32_t kTaskFile = 0xDD2020;
    static constexpr uint32_t kControlBlock = 0xDD3020;
    static constexpr uint32_t kInterruptStatus = 0xDD3020;
    static constexpr uint32_t kAlternateStatus = 0xDD303A;

    static constexpr uint32_t kGayleFirst = 0xDA0000;
    static constexpr uint32_t kGayleLast = 0xDABFFF;
    static constexpr uint32_t kGayleTaskFile = 0xDA0000;
    static constexpr uint32_t kGayleControlBlock = 0xDA1000;
    static constexpr uint32_t kGayleStatus = 0xDA8000;
    static constexpr uint32_t kGayleInterrupt = 0xDA9000;
    static constexpr uint32_t kGayleEnable = 0xDAA000;
    static constexpr uint32_t kGayleConfig = 0xDAB000;
    static constexpr uint8_t kGayleIde = 0x80;

    enum class Layout { A4000, Gayle };
    void SetLayout(Layout layout) { layout_ = layout; }
    bool Claims(uint32_t address) const;

    // The drive at its position (null takes it off the bus); owned by the caller, who keeps it alive
    // while it is attached.
    void Attach(unsigned position, AtaDrive* drive);
    // The reset line: every drive as after power-on.
    void Reset();

    // Accesses at colour clock `now`: what fell due by then is done first (Advance).
    uint8_t Read8(uint32_t address, uint64_t now);
    uint16_t Read16(uint32_t address, uint64_t now);
    void Write8(uint32_t address, uint8_t value, uint64_t now);
    void Write16(uint32_t address, uint16_t value, uint64_t now);

    // A busy drive's step ends kBusyClocks colour clocks (about 64 microseconds) after it began: at
    // the first access or Advance from then on. Due: when the next one ends (kNever: none).
    static constexpr uint64_t kBusyClocks = 227;
    static constexpr uint64_t kNever = ~uint64_t{0};
    uint64_t Due() const { return due_; }
    void Advance(uint64_t now);

    // The interrupt line (INTRQ of the selected drive), and the call made when it rises.
    bool InterruptActive() const;
    std::function<void()> interruptRaised;

    // Save states. The port's part holds, per position, whether a drive is there, its image's
    // identity (its size and a hash of its bytes: the blocks stay the user's file) and the drive's
    // registers and data block. A load goes in two steps so that the machine can still refuse after
    // the first: Prepare checks that the same positions hold drives and that each image still holds
    // what it held at the save, answering false with a sentence otherwise; Apply takes the prepared
    // state over. A state without the part (of a build before the port had drives) leaves every
    // drive as after power-on.
    struct Restore {
        std::array<std::vector<uint8_t>, 2> fields;  // empty: no drive there
        std::array<std::vector<uint8_t>, 2> blocks;
        uint64_t due = kNever;
        std::array<uint8_t, 4> gayle{};  // the line last seen, the latch, the enable, the configuration
    };
    void SaveState(ChunkWriter& out) const;
    bool Prepare(ChunkReader in, Restore& restore, std::string& error) const;
    void Apply(const Restore& restore);

private:
    enum class Block { None, TaskFile, Control };
    // Which block and register of the port an address is: the task file's registers (0-7), the
    // control block's, or neither.
    Block BlockOf(uint32_t address, int& reg) const;
    // The selected drive's INTRQ.
    bool DriveLine() const;
    // The drive that answers reads: the one the DEV bit names (both hold the same device/head).
    AtaDrive* Answering() const;
    uint8_t ReadRegister(uint32_t address);
    void WriteRegister(uint32_t address, uint8_t value);
    // After an access at `now`: schedules a step the access began, and raises the line when it rose.
    void Follow(bool before, uint64_t now);

    std::array<AtaDrive*, 2> drives_{};
    uint64_t due_ = kNever;
    Layout layout_ = Layout::A4000;
    bool driveLine_ = false;  // the drive's line as last seen
    uint8_t gayleIrq_ = 0, gayleEnable_ = 0, gayleConfig_ = 0;
};

}  // namespace vsl::builtin
