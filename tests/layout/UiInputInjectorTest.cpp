// Injected input played into a real ImGui context: clicks press real buttons, keys reach
// io.KeysDown[] with their modifiers, text reaches a text field, and the frame timing holds.

#include "ui/layout/UiInputInjector.h"
#include "ui/layout/UiKeyNames.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using vsl::core::UiInputEvent;
using vsl::ui::UiInputInjector;

// hold is the number of frames the button stays down; the release takes one frame more.
UiInputEvent Click(float x, float y, int hold = 1, int button = 0)
{
    UiInputEvent e;
    e.kind = UiInputEvent::kClick;
    e.x = x;
    e.y = y;
    e.holdFrames = hold;
    e.button = button;
    return e;
}

UiInputEvent Key(const std::string& name, bool ctrl = false, bool shift = false)
{
    UiInputEvent e;
    e.kind = UiInputEvent::kKey;
    e.keyName = name;
    // Fills in the key code as well as the name. A misspelt name is reported here and not as a key
    // press that never arrives.
    EXPECT_TRUE(vsl::ui::ParseImGuiKeyName(name, e.key)) << name;
    e.ctrl = ctrl;
    e.shift = shift;
    return e;
}

// Plays the injector's queue into one panel with a button and a text field. Each call of Frame
// applies the injector once before the panel is drawn, so an event shows up in the same frame's
// input state, and the counters below add up over the whole test.
class Injection : public testing::Test {
protected:
    // One frame with a window holding a button at a known place; records presses per frame.
    void Frame()
    {
        ui.Frame(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(100, 100));
                ImGui::SetNextWindowSize(ImVec2(300, 200));
                ImGui::Begin("Panel");
                ImGui::SetCursorScreenPos(ImVec2(120, 140));
                pressedThisFrame = ImGui::Button("Press me", ImVec2(100, 30));
                presses += pressedThisFrame ? 1 : 0;
                mouseDown.push_back(ImGui::GetIO().MouseDown[0]);
                // Without key repeat this is true only in the frame the key goes down, so a held
                // key counts once.
                enterPressed += ImGui::IsKeyPressed(GLFW_KEY_ENTER, false) ? 1 : 0;
                if (ImGui::IsKeyPressed(GLFW_KEY_S, false) && ImGui::GetIO().KeyCtrl && !ImGui::GetIO().KeyShift) {
                    ++ctrlS;
                }
                ImGui::SetCursorScreenPos(ImVec2(120, 200));
                // SetKeyboardFocusHere aims at the next widget, so it has to stand directly before
                // the InputText. The flag makes it a single request.
                if (focusField) {
                    ImGui::SetKeyboardFocusHere();
                    focusField = false;
                }
                ImGui::InputText("##field", field, sizeof field);
                ImGui::End();
            },
            [&] { injector.Apply(); });
    }

    vsl::test::HeadlessUi ui;
    UiInputInjector injector;
    int presses = 0;
    bool pressedThisFrame = false;
    int enterPressed = 0;
    int ctrlS = 0;
    bool focusField = false;
    char field[64] = {};
    // One entry per call of Frame, including the warm-up frame, which is why tests clear it before
    // they compare.
    std::vector<bool> mouseDown;
};

TEST_F(Injection, AClickPressesARealButtonWithTheSpecifiedTiming)
{
    // ImGui finds the window under the mouse among those of the previous frame, so the panel must
    // have been drawn once before a click can hit it.
    Frame();
    injector.Push(Click(150, 150, 2));
    injector.Push(Click(150, 150, 1));
    EXPECT_TRUE(injector.Busy());
    mouseDown.clear();
    // The first click takes 2 + 1 frames and the second 1 + 1, five in all; the sixth shows that
    // the button stays up.
    for (int i = 0; i < 6; ++i) {
        Frame();
    }
    // Frame N press, N+1 held, N+2 released (the button fires), N+3 second press, N+4 release.
    EXPECT_EQ(mouseDown, (std::vector<bool>{true, true, false, true, false, false}));
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(injector.Busy());
}

TEST_F(Injection, AClickOutsideTheButtonPressesNothing)
{
    Frame();
    // The point is inside the panel, which spans 100 to 400 by 100 to 300, but below both the
    // button and the field.
    injector.Push(Click(350, 280));
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_EQ(presses, 0);
}

TEST_F(Injection, ADragIsADownMovesAndAnUp)
{
    Frame();
    UiInputEvent down = Click(150, 150);
    down.kind = UiInputEvent::kDown;
    UiInputEvent move;
    move.kind = UiInputEvent::kMove;
    move.x = 160;
    move.y = 155;
    // The up event gets no position, so the release happens where the move left the pointer, at
    // (160, 155), still within the button's 120 to 220 by 140 to 170.
    UiInputEvent up;
    up.kind = UiInputEvent::kUp;
    for (const UiInputEvent& e : {down, move, up}) {
        injector.Push(e);
    }
    mouseDown.clear();
    for (int i = 0; i < 6; ++i) {
        Frame();
    }
    // The button stays down through the down and the move event, two frames each, and goes up with
    // the first frame of the third.
    EXPECT_EQ(mouseDown, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(presses, 1);  // released over the button
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 160);
}

TEST_F(Injection, KeysArePressedOnceWithExactModifiers)
{
    Frame();
    injector.Push(Key("enter"));
    // "S" and "s" name the same key; only the modifiers tell this press from the next one. ctrlS
    // counts this one alone because it asks for Shift to be up.
    injector.Push(Key("S", true));
    injector.Push(Key("s", true, true));  // Ctrl+Shift+S is another shortcut
    for (int i = 0; i < 8; ++i) {
        Frame();
    }
    EXPECT_EQ(enterPressed, 1);
    EXPECT_EQ(ctrlS, 1);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);  // released with the key
    EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_S]);
}

TEST_F(Injection, TextLastsOneFrameAndReachesAFocusedField)
{
    // The first frame asks for the focus and the second lets it take effect before any text
    // arrives.
    focusField = true;
    Frame();
    Frame();
    UiInputEvent text;
    text.kind = UiInputEvent::kText;
    // The accented letter takes more than one byte in UTF-8, so the text has to be decoded into
    // characters and not passed on byte by byte.
    text.text = "Hé!";
    // Ignored for text: the injector is idle after two frames, and the characters arrive once and
    // not ten times.
    text.holdFrames = 10;
    injector.Push(text);
    Frame();
    Frame();
    EXPECT_FALSE(injector.Busy());
    Frame();
    EXPECT_STREQ(field, "Hé!");
}

TEST(InjectionWithoutContext, EventsWaitForAContext)
{
    UiInputInjector injector;
    injector.Push(Click(150, 150));
    // With no ImGui context there is no input state to write to, so Apply keeps the event queued
    // until a later call finds one.
    injector.Apply();
    EXPECT_TRUE(injector.Busy());
    vsl::test::HeadlessUi ui;
    for (int i = 0; i < 3; ++i) {
        ui.Frame({}, [&] { injector.Apply(); });
    }
    EXPECT_FALSE(injector.Busy());
}

TEST(InjectionThreads, PushFromAnotherThreadIsPlayed)
{
    UiInputInjector injector;
    // The join makes sure the event is queued before the first Apply, so the frame counts below
    // are exact.
    std::thread([&] { injector.Push(Click(1, 1, 0)); }).join();
    vsl::test::HeadlessUi ui;
    ui.Frame({}, [&] { injector.Apply(); });
    EXPECT_TRUE(injector.Busy());  // holdFrames 0 counts as 1: still under way after its first frame
    ui.Frame({}, [&] { injector.Apply(); });
    EXPECT_FALSE(injector.Busy());
}

TEST(KeyNames, ParseIgnoresCaseAndRefusesUnknownNames)
{
    // Different start values, so that the comparison of a and b can't pass with both left unset.
    int a = -1;
    int b = -2;
    ASSERT_TRUE(vsl::ui::ParseImGuiKeyName("Escape", a));
    ASSERT_TRUE(vsl::ui::ParseImGuiKeyName("eScApE", b));
    EXPECT_EQ(a, GLFW_KEY_ESCAPE);
    EXPECT_EQ(a, b);
    const std::pair<const char*, int> known[] = {{"F1", GLFW_KEY_F1},
                                                 {"Keypad0", GLFW_KEY_KP_0},
                                                 {"LeftArrow", GLFW_KEY_LEFT},
                                                 {"KeypadEnter", GLFW_KEY_KP_ENTER},
                                                 {"GraveAccent", GLFW_KEY_GRAVE_ACCENT},
                                                 {"9", GLFW_KEY_9}};
    for (const auto& [name, code] : known) {
        int key = -1;
        EXPECT_TRUE(vsl::ui::ParseImGuiKeyName(name, key)) << name;
        EXPECT_EQ(key, code) << name;
    }
    // A refused name leaves the output as it was, which the 7 shows after both failures.
    int key = 7;
    EXPECT_FALSE(vsl::ui::ParseImGuiKeyName("", key));
    EXPECT_FALSE(vsl::ui::ParseImGuiKeyName("Hyper", key));
    EXPECT_EQ(key, 7);
    const auto names = vsl::ui::ImGuiKeyNames();
    EXPECT_EQ(names.front(), "Tab");
    // Every name the list offers must also parse, so the list can be shown to callers as the
    // accepted names.
    for (const std::string& name : names) {
        EXPECT_TRUE(vsl::ui::ParseImGuiKeyName(name, key)) << name;
    }
}

}  // namespace
