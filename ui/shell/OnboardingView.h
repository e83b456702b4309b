#pragma once
// The first-start setup wizard's window: one modal "Setup" over SetupWizardModel, which holds every
// decision. It shows the pages, the system files finder of the preferences (the folders to look in,
// with the user's own added, the ROMs found and their copy into the ROM folder), the machine list,
// the Workbench floppies and hardfiles found, and the buttons between pages.
//
// UI thread only; Draw once a frame.

#include "core/launch/SetupWizardModel.h"
#include "ui/prefs/SystemFilesFinder.h"

#include <functional>
#include <string>

namespace vsl::ui {

class OnboardingView {
public:
    core::SetupWizardModel model;
    // Its host sets the emulator, the core loader and the folder chooser; the ROM folder is the model's.
    SystemFilesFinder finder;
    std::function<void(const std::string& path)> onOpenDisk;
    // The Done page's "Start the ..." button: ends the wizard, then starts the machine; unset: it
    // only ends the wizard (as Finish does).
    std::function<void()> onStartMachine;
    // Ends the wizard and shows the System Files tab of the preferences; unset: the button only ends it.
    std::function<void()> onOpenSystemFiles;
    // The Controls page's keyboard joystick: its state now and its change (which also stores it);
    // unset: no checkbox.
    std::function<bool()> keyboardJoystick;
    std::function<void(bool on)> setKeyboardJoystick;

    OnboardingView();
    void Open() { model.Open(); }
    // Takes back a wizard that is owed but has not appeared yet (it waits for another box to close);
    // true when it did. One that has appeared stays.
    bool Withdraw()
    {
        if (!model.open || m_appeared) return false;
        model.open = false;
        return true;
    }
    void Draw();

private:
    void DrawSteps();
    void DrawWelcome();
    void DrawFiles();
    void DrawMachines();
    void DrawWorkbench();
    void DrawControls();
    void DrawDone();

    // Where the wizard moves in the next frame to lie inside the program's window again.
    bool m_moveInside = false;
    int m_placeAfterFrames = 0;  // frames until the wizard's place is judged
    bool m_appeared = false;     // its box has been opened this run
    float m_workWidth = 0.0f;
    float m_workHeight = 0.0f;
    float m_insideX = 0.0f;
    float m_insideY = 0.0f;
};

}  // namespace vsl::ui
