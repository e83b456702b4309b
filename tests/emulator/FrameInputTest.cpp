// Frame input capture and replay in the frontend, driven through its input-poll and input-state
// callbacks as the core calls them (no core needed): records of empty and busy frames, replayed
// records replacing the host's input (their movement for one poll, what they hold for every poll of
// the frame), and the input before a replay restored as it was.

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

TEST_F(FrameInputTest, ReplayedRecordsMoveOnceHoldForTheFrameAndTheInputBeforeComesBack)
{
    emulator_->SetMouseState(0, 0, true, false, false);
    emulator_->EndInputReplay();  // nothing runs: nothing happens
    EXPECT_FALSE(emulator_->IsReplayingInput());
    // The host's input before the replay: the left button held, movement the machine has not read, an
    // injected joystick button and key.
    emulator_->SetMouseState(6, -1, true, false, false);
    emulator_->SetInjectedJoypadButton(1, 8, true);
    emulator_->PressKey(97, 5, {});
    emulator_->SetInputCaptureEnabled(true);
    Poll();
    const FrameInput recorded = emulator_->GetLastFrameInput();
    EXPECT_EQ(State(0, kMouse, 0), 6);  // the machine reads the movement
    EXPECT_EQ(State(0, kMouse, 1), -1);
    emulator_->SetMouseState(2, 3, true, false, false);
    emulator_->BeginInputReplay();
    emulator_->SetMouseState(0, 0, false, false, false);
    emulator_->BeginInputReplay();  // a second begin keeps the first saved state

    FrameInput first, second;
    first.joypad0 = 0x0100;
    second.joypad0 = 0x0011;  // B and UP
    second.mouseDx = 4;
    second.mouseButtons = 2;
    emulator_->SetReplayInput(first);
    emulator_->SetReplayInput(second);
    emulator_->SetKeyState(50, true);  // the host's input does not reach the machine
    struct Expected {
        unsigned id;
        int16_t down;
    };
    const auto replayedButtons = [&](const char* poll) {
        for (const Expected& e : {Expected{0, 1}, Expected{4, 1}, Expected{8, 0}, Expected{5, 0}})
            EXPECT_EQ(State(0, kJoypad, e.id), e.down) << poll << ": button " << e.id;
        EXPECT_EQ(State(0, kMouse, 2), 0) << poll;
        EXPECT_EQ(State(0, kMouse, 3), 1) << poll;
        EXPECT_EQ(State(1, kJoypad, 8), 0) << poll << ": the injected button is the host's";
    };
    Poll();
    replayedButtons("first poll");
    EXPECT_EQ(State(0, kMouse, 0), 4);
    // The same frame polled again (run in steps): held as it was, the movement not made twice.
    Poll();
    replayedButtons("second poll");
    EXPECT_EQ(State(0, kMouse, 0), 0);
    // A record for a frame under way: only what it holds.
    emulator_->SetReplayInput(second, false);
    Poll();
    replayedButtons("a frame under way");
    EXPECT_EQ(State(0, kMouse, 0), 0);
    EXPECT_TRUE(emulator_->GetLastFrameInput().heldKeys == recorded.heldKeys &&
                emulator_->GetLastFrameInput().mouseDx == recorded.mouseDx)
        << "a replay leaves the last frame's record as it was";

    emulator_->EndInputReplay();
    EXPECT_FALSE(emulator_->IsReplayingInput());
    EXPECT_EQ(State(0, kMouse, 2), 1) << "the left button held before the replay";
    EXPECT_EQ(State(0, kMouse, 0), 2) << "the movement the machine had not read before the replay";
    EXPECT_EQ(State(0, kMouse, 1), 3);
    EXPECT_EQ(State(0, kJoypad, 0), 0);
    EXPECT_EQ(State(1, kJoypad, 8), 1) << "the injected button";
    EXPECT_TRUE(emulator_->IsInjectedKeyHeld(97)) << "the injected key, with its time";
    Poll();
    EXPECT_EQ(emulator_->GetLastFrameInput().joypad1, 1u << 8);
}

}  // namespace
