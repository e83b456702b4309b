#pragma once
// The Help menu's operations (its web links come from the menu's own settings).

#include <functional>

namespace vsl::ui {

struct HelpMenuState {
    std::function<void()> onShowAbout;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onShowSetupWizard;
};

}  // namespace vsl::ui
