// The DMA Stats window's claim on the core's bus-slot record, on a machine of the built-in core: the
// window open switches the recording on, closed (or in turbo) gives it back, and the recording stays
// on while the frame scrubber still claims it.

#include "ui/debugger/DmaStatsView.h"
#include "core/debug/DebugFrameHarvest.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vsl::core::DmaDebugUsers;

TEST(DmaStatsView, ClosingTheWindowLeavesTheRecordToTheScrubberThatStillWantsIt)
{
    vsl::ui::EmulatorView view;
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    const auto core = std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath();
    ASSERT_TRUE(emulator.LoadCore(core.lexically_normal().string()));
    emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/chipwindows.rom");
    ASSERT_TRUE(emulator.StartEmpty());
    vsl::core::DebugFrameHarvest harvest;
    DmaDebugUsers& users = harvest.DmaRecordUsers();
    vsl::ui::DmaStatsView window(&view, &harvest.Activity(), &users);
    ASSERT_EQ(emulator.GetDebugDma(), 0);

    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 0) << "a closed window wants nothing";
    window.Open();
    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 1);
    // Turbo: the window shows its notice and gives the record back; off again, it takes it again.
    window.turboActive = true;
    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 0);
    window.turboActive = false;
    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 1);

    // The scrubber's "Bus Slots" claims it too: the window closing leaves it on, frame after frame.
    users.Claim(emulator, DmaDebugUsers::kScrubber);
    window.Close();
    for (int frame = 0; frame < 3; ++frame) {
        window.FollowOpenState();
        emulator.StepOneFrame(true);
        harvest.Harvest(&emulator);
        EXPECT_EQ(emulator.GetDebugDma(), 1) << frame;
    }
    EXPECT_TRUE(harvest.Activity().HasDma());
    users.Release(emulator, DmaDebugUsers::kScrubber);
    EXPECT_EQ(emulator.GetDebugDma(), 0);
}

}  // namespace
