#pragma once
// The Help menu's operations (its web links come from the menu's own settings).

#include <functional>
#include <string>

namespace vsl::ui {

struct HelpMenuState {
    std::function<void()> onShowAbout;
    std::function<void()> onCheckForUpdates;
    // Why Check for Updates is greyed (no release feed address is set); empty: it can run.
    std::string updateCheckUnavailable;
    std::function<void()> onShowSetupWizard;
};

}  // namespace vsl::ui
