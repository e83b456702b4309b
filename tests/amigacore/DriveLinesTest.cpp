// The drives' lines as the CPU sees them through the CIAs: the index hole of the selected, spinning
// disk pulses CIA-B's FLAG input once a revolution (and not without a disk or with the motor off),
// and a connected external drive identifies itself on the ready line while an unconnected one
// answers nothing. The machine runs its own small boot ROM, which leaves CIA-B alone.

#include "amigacore/Machine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vsl::builtin::Machine;

constexpr uint32_t kCiaAPra = 0xBFE001;
constexpr uint32_t kCiaBPrb = 0xBFD100;
constexpr uint32_t kCiaBDdrb = 0xBFD300;
constexpr uint32_t kCiaBIcr = 0xBFDD00;

class DriveLinesTest : public ::testing::Test {
protected:
    DriveLinesTest()
        : shadow_(std::make_unique<vsl::builtin::CustomStorageEntry[]>(vsl::builtin::kCustomRegisterCount)),
          machine_(std::make_unique<Machine>(vsl::builtin::MachineConfig{}, shadow_.get()))
    {
        machine_->WriteCia(kCiaBDdrb, 0xFF);
        machine_->WriteCia(kCiaBPrb, 0xFF);
    }

    // Selects one drive (0-3), latching its motor on or off.
    void Select(int drive, bool motor)
    {
        const uint8_t motorBit = motor ? 0x00 : 0x80;
        machine_->WriteCia(kCiaBPrb, static_cast<uint8_t>(0x78 | motorBit | 0x07));
        machine_->WriteCia(kCiaBPrb, static_cast<uint8_t>((0x78 & ~(0x08 << drive)) | motorBit | 0x07));
    }
    void Deselect() { machine_->WriteCia(kCiaBPrb, 0xFF); }

    // Frames (of `frames`) at whose end CIA-B had seen a FLAG edge; each read clears it.
    int FlagFrames(int frames)
    {
        machine_->ReadCia(kCiaBIcr);
        int seen = 0;
        for (int i = 0; i < frames; ++i) {
            machine_->RunFrame();
            if (machine_->ReadCia(kCiaBIcr) & 0x10) ++seen;
        }
        return seen;
    }

    std::unique_ptr<vsl::builtin::CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
};

TEST_F(DriveLinesTest, TheIndexHolePulsesCiaBFlagOnceARevolution)
{
    std::string error;
    ASSERT_TRUE(machine_->Drive(0).Insert(std::vector<uint8_t>(901120, 0), false, error)) << error;
    Select(0, true);
    // 300 rpm: a revolution is 6334 MFM words of 113 colour clocks, ten frames of 71051.
    EXPECT_NEAR(FlagFrames(100), 10, 1);
    Select(0, false);
    EXPECT_EQ(FlagFrames(30), 0) << "pulses with the motor off";
    Select(0, true);
    Deselect();
    EXPECT_EQ(FlagFrames(30), 0) << "pulses from a drive that is not selected";
    Select(0, true);
    machine_->Drive(0).Eject();
    EXPECT_EQ(FlagFrames(30), 0) << "pulses without a disk";
}

TEST_F(DriveLinesTest, AConnectedExternalDriveIdentifiesItselfAndAnAbsentOneDoesNot)
{
    machine_->Drive(1).SetPresent(true);
    struct Case {
        int drive;
        uint32_t id;
    } cases[] = {{1, 0xFFFFFFFFu}, {2, 0x00000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        // Motor on, then off: the drive starts shifting out its identification, one bit per selection.
        Select(c.drive, true);
        Select(c.drive, false);
        Deselect();
        uint32_t id = 0;
        for (int bit = 0; bit < 32; ++bit) {
            Select(c.drive, false);
            const bool ready = !(machine_->ReadCia(kCiaAPra) & 0x20);
            id = (id << 1) | (ready ? 1 : 0);
            Deselect();
        }
        EXPECT_EQ(id, c.id);
    }
}

}  // namespace
