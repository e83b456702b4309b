// Frame input capture and replay in the frontend, driven through its input-poll and input-state
// callbacks as the core calls them (no core needed): records of empty and busy frames, replayed
// records replacing the host's input for exactly one poll, and the input before a replay restored.

#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::core::FrameInput;
using vsl::core::KeyEvent;

constexpr unsigned kJoypad = 1, kMouse = 2;

class FrameInputTest : public ::testing::Test {
protected:
    void SetUp() override { AmigaEmulator::s_instance = emulator_.get(); }
    void TearDown() override { AmigaEmulator::s_instance = nullptr; }
    void Poll() { AmigaEmulator::InputPollCallback(); }
    int16_t State(unsigned port, unsigned device, unsigned id)
    {
        return AmigaEmulator::InputStateCallback(port, device, 0, id);
    }
    std::unique_ptr<AmigaEmulator> emulator_ = std::make_unique<AmigaEmulator>();
};

TEST_F(FrameInputTest, CaptureOfQuietAndBusyFrames)
{
    emulator_->SetInputCaptureEnabled(true);
    Poll();
    const FrameInput& quiet = emulator_->GetLastFrameInput();
    EXPECT_EQ(quiet.joypad0 | quiet.joypad1 | quiet.mouseDx | quiet.mouseDy | quiet.mouseButtons, 0);
    EXPECT_TRUE(quiet.heldKeys.empty());
    EXPECT_TRUE(quiet.keyEvents.empty());

    // Key 97 held by the host and injected too: once in the keys, one press event.
    emulator_->SendKeyEvent(true, 97);
    emulator_->PressKey(97, 5, {});
    emulator_->SendKeyEvent(true, 13);
    emulator_->SendKeyEvent(false, 13);
    emulator_->SetInjectedJoypadButton(1, 8, true);
    emulator_->SetMouseState(3, -2, false, true, false);
    Poll();
    const FrameInput& busy = emulator_->GetLastFrameInput();
    EXPECT_EQ(busy.heldKeys, std::vector<uint16_t>({97}));
    EXPECT_EQ(busy.keyEvents, std::vector<KeyEvent>({{97, 1, 0}, {13, 1, 0}, {13, 0, 0}}));
    EXPECT_EQ(busy.joypad1, 1u << 8);
    EXPECT_EQ(busy.mouseDx, 3);
    EXPECT_EQ(busy.mouseDy, -2);
    EXPECT_EQ(busy.mouseButtons, 2);
    Poll();
    EXPECT_TRUE(emulator_->GetLastFrameInput().keyEvents.empty()) << "events belong to one poll";

    emulator_->SetInputCaptureEnabled(false);
    EXPECT_TRUE(emulator_->GetLastFrameInput().heldKeys.empty());
    EXPECT_EQ(emulator_->GetLastFrameInput().joypad1, 0);
}

TEST_F(FrameInputTest, ReplayedRecordsHoldForOnePollAndTheInputBeforeComesBack)
{
    emulator_->SetMouseState(0, 0, true, false, false);
    emulator_->EndInputReplay();  // nothing runs: nothing happens
    EXPECT_FALSE(emulator_->IsReplayingInput());
    emulator_->BeginInputReplay();
    emulator_->SetMouseState(0, 0, false, false, false);
    emulator_->BeginInputReplay();  // a second begin keeps the first saved state

    FrameInput first, second;
    first.joypad0 = 0x0100;
    second.joypad0 = 0x0011;  // B and UP
    emulator_->SetReplayInput(first);
    emulator_->SetReplayInput(second);
    emulator_->SetKeyState(50, true);  // the host's input does not reach the machine
    Poll();
    struct Expected {
        unsigned id;
        int16_t down;
    };
    for (const Expected& e : {Expected{0, 1}, Expected{4, 1}, Expected{8, 0}, Expected{5, 0}}) {
        EXPECT_EQ(State(0, kJoypad, e.id), e.down) << "button " << e.id;
    }
    EXPECT_EQ(State(0, kMouse, 2), 0);
    Poll();  // no record set: everything released
    EXPECT_EQ(State(0, kJoypad, 0), 0);
    EXPECT_EQ(State(0, kJoypad, 4), 0);

    emulator_->EndInputReplay();
    EXPECT_FALSE(emulator_->IsReplayingInput());
    EXPECT_EQ(State(0, kMouse, 2), 1) << "the left button held before the replay";
    EXPECT_EQ(State(0, kJoypad, 0), 0);
}

}  // namespace
