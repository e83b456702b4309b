// The index pulse of a spinning drive on CIA-B's /FLAG, frame after frame: once a revolution of the
// track under the head (its words at the disk's speed), counted from the clocks the frames ran, and
// none once the motor stops.

#include "amigacore/Machine.h"
#include "amigacore/floppy/DiskController.h"
#include "amigacore/floppy/FloppyDrive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;

TEST(IndexPulse, ASpinningDriveSendsOnePulseARevolution)
{
    auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
    Machine machine(MachineConfig{}, shadow.get());
    std::string error;
    ASSERT_TRUE(machine.Drive(0).Insert(std::vector<uint8_t>(901120, 0), false, error)) << error;
    machine.RunFrame();
    // CIA-B port B: all outputs, then DF0 selected with its motor on (the motor line is latched as
    // the drive is selected).
    machine.WriteCia(0xBFD300, 0xFF);
    machine.WriteCia(0xBFD100, 0xFF);
    machine.WriteCia(0xBFD100, 0x7F);
    machine.WriteCia(0xBFD100, 0x77);
    ASSERT_TRUE(machine.Drive(0).Motor());
    machine.ReadCia(0xBFDD00);  // the flags so far are cleared
    const uint64_t revolution = uint64_t{FloppyDrive::kDdTrackWords} * DiskController::kClocksPerWord;
    // The phases: spinning, deselected for more than a revolution (the motor spins on, no pulse reaches
    // the CIA), selected again (the pulses go on where the disk has come to), the motor stopped.
    enum Phase { kSpinning, kDeselected, kSelectedAgain, kStopped };
    for (const Phase phase : {kSpinning, kDeselected, kSelectedAgain, kStopped}) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        if (phase == kDeselected) machine.WriteCia(0xBFD100, 0x7F);
        if (phase == kSelectedAgain) machine.WriteCia(0xBFD100, 0x77);
        if (phase == kStopped) {
            machine.WriteCia(0xBFD100, 0xFF);
            machine.WriteCia(0xBFD100, 0xF7);  // selected again with the motor line high: it stops
            ASSERT_FALSE(machine.Drive(0).Motor());
        }
        machine.ReadCia(0xBFDD00);
        const uint64_t from = machine.Clock();
        int pulses = 0;
        // Each frame is shorter than a revolution: a frame sees one pulse at most.
        for (int frame = 0; frame < 45; ++frame) {
            machine.RunFrame();
            if (machine.ReadCia(0xBFDD00) & 0x10) ++pulses;
        }
        const uint64_t to = machine.Clock();
        const bool pulsing = phase == kSpinning || phase == kSelectedAgain;
        const int expected = pulsing ? static_cast<int>(to / revolution - from / revolution) : 0;
        EXPECT_EQ(pulses, expected) << "clocks " << from << " to " << to;
        if (pulsing) {
            EXPECT_GE(pulses, 4);
        }
    }
}

// What the host does to the drive between frames while it spins selected: the pulses follow the
// disk in it at once (none without one, a high-density disk's at its half speed).
struct HostChange {
    const char* what;
    bool eject;
    size_t insertBytes;  // 0: none inserted
    int trackWords;      // of the revolution the pulses come at; 0: no pulses
};

TEST(IndexPulse, ThePulsesFollowTheDiskTheHostPutsInBetweenFrames)
{
    const HostChange changes[] = {
        {"the disk left in", false, 0, FloppyDrive::kDdTrackWords},
        {"the disk ejected", true, 0, 0},
        {"another double-density disk swapped in", true, FloppyDrive::kDdBytes, FloppyDrive::kDdTrackWords},
        {"a high-density disk swapped in", true, FloppyDrive::kHdBytes, 2 * FloppyDrive::kDdTrackWords},
        {"a disk inserted without an eject", false, FloppyDrive::kHdBytes, 2 * FloppyDrive::kDdTrackWords},
    };
    for (const HostChange& change : changes) {
        SCOPED_TRACE(change.what);
        auto shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        Machine machine(MachineConfig{}, shadow.get());
        std::string error;
        ASSERT_TRUE(machine.Drive(0).Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error)) << error;
        machine.RunFrame();
        machine.WriteCia(0xBFD300, 0xFF);
        machine.WriteCia(0xBFD100, 0xFF);
        machine.WriteCia(0xBFD100, 0x77);  // DF0 selected, its motor on
        for (int frame = 0; frame < 20; ++frame) machine.RunFrame();
        if (change.eject) machine.Drive(0).Eject();
        if (change.insertBytes) {
            ASSERT_TRUE(machine.Drive(0).Insert(std::vector<uint8_t>(change.insertBytes, 0), false, error)) << error;
        }
        machine.ReadCia(0xBFDD00);
        const uint64_t from = machine.Clock();
        int pulses = 0;
        for (int frame = 0; frame < 60; ++frame) {
            machine.RunFrame();
            if (machine.ReadCia(0xBFDD00) & 0x10) ++pulses;
        }
        const uint64_t to = machine.Clock();
        const uint64_t revolution = uint64_t(change.trackWords) * DiskController::kClocksPerWord;
        const int expected = revolution ? static_cast<int>(to / revolution - from / revolution) : 0;
        EXPECT_EQ(pulses, expected) << "clocks " << from << " to " << to;
        if (revolution) {
            EXPECT_GE(pulses, 2);
        }
    }
}

}  // namespace
