#pragma once
// The screen-profile rules that need no window: which profile suits a work area, which monitor
// holds a window, where the main window goes after a profile switch, and the exchange of the
// per-profile settings (and table-layout file) when the profile changes. The application feeds
// them what GLFW reports and carries out the result.

#include "core/settings/ScreenProfile.h"
#include "core/settings/UserPreferences.h"

#include <vector>

struct GLFWwindow;

namespace vsl::ui {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// Hires when the work area is at least 2560 interface units wide: width / max(0.1, uiScale), and
// further divided by the content scale when that is above 1. Logs the reasoning.
core::ScreenProfile SuggestScreenProfileFor(int workWidth, int workHeight, float contentScaleX, float uiScale);

// The same for a live window (its monitor, or the primary one when the window is null); Hires
// without any monitor.
core::ScreenProfile SuggestScreenProfile(GLFWwindow* window, float uiScale);

// The first work area containing the window's centre (left and top edges inside, right and
// bottom outside); -1 when none does.
int MonitorHolding(const ScreenRect& window, const std::vector<ScreenRect>& workAreas);

// Where the main window goes after a profile switch.
struct ProfileWindowPlan {
    bool unmaximize = false;
    bool setRect = false;
    ScreenRect rect;
    bool maximize = false;
};

// restored: the new profile's settings were restored (saved rect and maximized from them).
// workArea: that of the monitor holding the window (all zero without one). current: the window's
// rectangle now.
ProfileWindowPlan PlanWindowAfterProfileSwitch(bool restored, const ScreenRect& saved, bool savedMaximized,
                                               bool windowMaximized, const ScreenRect& current,
                                               const ScreenRect& workArea, const std::vector<ScreenRect>& workAreas);

struct ProfileSwitchResult {
    bool changed = false;       // anything happened at all
    bool firstTime = false;     // no profile had been chosen before
    bool restored = false;      // the new profile's own settings came back
    bool tablesLoaded = false;  // the new profile's table-layout file was read
};

// The settings side of a profile switch: switches the table-layout file when the profile changes,
// keeps the old profile's values under its key, restores the new profile's values when it has
// some, records the new profile and saves. Nothing happens when profile is the current one and a
// profile was already chosen. Logs "Screen profile: … (settings restored|carried over)".
ProfileSwitchResult ExchangeProfileSettings(core::UserPreferences& settings, core::ScreenProfile current,
                                            core::ScreenProfile profile);

}  // namespace vsl::ui
