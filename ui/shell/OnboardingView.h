#pragma once
// The first-start setup wizard's window: one modal "Setup" over SetupWizardModel, which holds every
// decision. It shows the pages, the ROMs the search found (and copies the ticked ones into the ROM
// folder), the machine list, the Workbench floppies and hardfiles found, and the buttons between
// pages.
//
// UI thread only; Draw once a frame.

#include "core/launch/RomCopy.h"
#include "core/launch/SetupWizardModel.h"
#include "core/launch/SystemFilesSearch.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class OnboardingView {
public:
    core::SetupWizardModel model;
    core::SystemFilesSearch search;
    std::function<void(const std::string& path)> onOpenDisk;
    std::function<void()> onStartMachine;
    // Ends the wizard and shows the System Files tab of the preferences; unset: no such button.
    std::function<void()> onOpenSystemFiles;

    OnboardingView();
    void Open() { model.Open(); }
    void Draw();

private:
    void DrawSteps();
    void DrawWelcome();
    void DrawFiles();
    void DrawMachines();
    void DrawWorkbench();
    void DrawControls();
    void DrawDone();
    void StartSearch();
    void CopyTicked(const core::SystemFileScan& scan);

    std::vector<bool> m_ticked;
    std::vector<std::string> m_copyLines;
};

}  // namespace vsl::ui
