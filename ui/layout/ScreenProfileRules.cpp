/*
 * Turns monitor measurements from GLFW into a Lores or Hires suggestion, plans the main window's
 * place after a profile switch, and exchanges the settings that belong to each profile.
 * SuggestScreenProfile collects the live numbers (monitor, work area, content scale) and leaves
 * the decision to SuggestScreenProfileFor. The window planner works on plain rectangles and
 * returns a plan without touching a window. ExchangeProfileSettings is the part with lasting
 * effects: it changes the preferences passed in, moves the global table-layout store to another
 * file and saves.
 */
#include "ui/layout/ScreenProfileRules.h"

#include "app/services/Logger.h"
#include "ui/layout/TableLayoutStore.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace vsl::ui {

namespace {

using core::Logger;
using core::LogLevel;
using core::ScreenProfile;

const char* ProfileTitle(ScreenProfile profile)
{
    return profile == ScreenProfile::Lores ? "Lores" : "Hires";
}

ScreenRect WorkAreaOf(GLFWmonitor* monitor)
{
    ScreenRect area;
    glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    return area;
}

}  // namespace

ScreenProfile SuggestScreenProfileFor(int workWidth, int workHeight, float contentScaleX, float uiScale)
{
    // The floor keeps a zero or negative uiScale from reaching the divisions below.
    const float s = std::max(0.1f, uiScale);
    // A work area 3840 wide at uiScale 1 gives 2560 units with content scale 1.5, which is just
    // Hires, but 1920 with content scale 2, which is Lores. The height plays no part except in the
    // log.
    const float units = contentScaleX > 1.0f ? workWidth / (s * contentScaleX) : workWidth / s;
    const ScreenProfile profile = units >= 2560.0f ? ScreenProfile::Hires : ScreenProfile::Lores;
    Logger::Log(LogLevel::Info, "Screen profile: work area {}x{} is {:.0f} interface units wide - suggesting {}",
                workWidth, workHeight, units, ProfileTitle(profile));
    return profile;
}

ScreenProfile SuggestScreenProfile(GLFWwindow* window, float uiScale)
{
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (window != nullptr && monitors != nullptr && count > 0) {
        ScreenRect rect;
        glfwGetWindowPos(window, &rect.x, &rect.y);
        glfwGetWindowSize(window, &rect.width, &rect.height);
        std::vector<ScreenRect> areas;
        for (int i = 0; i < count; ++i) {
            areas.push_back(WorkAreaOf(monitors[i]));
        }
        // areas is filled in the order of monitors, so one index serves both. With -1 (the centre
        // lies on no work area) the primary monitor chosen above stays.
        if (const int index = MonitorHolding(rect, areas); index >= 0) {
            monitor = monitors[index];
        }
    }
    if (monitor == nullptr) {
        return ScreenProfile::Hires;
    }
    const ScreenRect area = WorkAreaOf(monitor);
    float xs = 1.0f;
    float ys = 1.0f;
    glfwGetMonitorContentScale(monitor, &xs, &ys);
    if (xs <= 0.0f) {
        xs = 1.0f;
    }
    return SuggestScreenProfileFor(area.width, area.height, xs, uiScale);
}

int MonitorHolding(const ScreenRect& window, const std::vector<ScreenRect>& workAreas)
{
    // Deciding by the centre gives a window that straddles two monitors to one of them: at x 1800
    // and 400 wide its centre is 2000, so it belongs to the monitor starting at 1920.
    const int cx = window.x + window.width / 2;
    const int cy = window.y + window.height / 2;
    for (size_t i = 0; i < workAreas.size(); ++i) {
        const ScreenRect& a = workAreas[i];
        if (cx >= a.x && cx < a.x + a.width && cy >= a.y && cy < a.y + a.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ProfileWindowPlan PlanWindowAfterProfileSwitch(bool restored, const ScreenRect& saved, bool savedMaximized,
                                               bool windowMaximized, const ScreenRect& current,
                                               const ScreenRect& workArea, const std::vector<ScreenRect>& workAreas)
{
    ProfileWindowPlan plan;
    // Shrinks the wanted size to the work area first; the offsets are then never negative, so the
    // rectangle stays inside the area.
    auto centre = [&](int width, int height) {
        plan.rect.width = std::min(width, workArea.width);
        plan.rect.height = std::min(height, workArea.height);
        plan.rect.x = workArea.x + (workArea.width - plan.rect.width) / 2;
        plan.rect.y = workArea.y + (workArea.height - plan.rect.height) / 2;
    };
    // A restored profile without a usable saved size falls through to the plain size check further
    // down.
    if (restored && saved.width > 0 && saved.height > 0) {
        plan.unmaximize = windowMaximized;
        plan.setRect = true;
        plan.rect = saved;
        // Only the saved top-left corner is tested, and the pair (-1, -1) counts as no position.
        // For an area starting at x 0, a saved x of -199 still passes and -200 does not.
        const bool onSomeArea =
            !(saved.x == -1 && saved.y == -1) &&
            std::any_of(workAreas.begin(), workAreas.end(), [&](const ScreenRect& a) {
                return a.x - 199 <= saved.x && saved.x < a.x + a.width && a.y <= saved.y && saved.y < a.y + a.height;
            });
        // With no work area to centre in, the saved rectangle is kept as it is.
        if (!onSomeArea && workArea.width > 0) {
            centre(saved.width, saved.height);
        }
        // May be set together with unmaximize, when the window is maximized now and was so when
        // saved; the plan then carries the saved rectangle as well.
        plan.maximize = savedMaximized;
        return plan;
    }
    if (!windowMaximized && workArea.width > 0 &&
        (current.width > workArea.width || current.height > workArea.height)) {
        plan.setRect = true;
        // On a 1920x1040 work area at the origin this gives 1536x832 at (192, 104).
        centre(workArea.width * 4 / 5, workArea.height * 4 / 5);
    }
    return plan;
}

ProfileSwitchResult ExchangeProfileSettings(core::UserPreferences& settings, ScreenProfile current,
                                            ScreenProfile profile)
{
    ProfileSwitchResult result;
    auto& prefs = settings.prefs;
    // An empty stored name lets even the current profile through, so that a first choice is
    // recorded.
    if (profile == current && !prefs.screenProfile.empty()) {
        return result;
    }
    result.changed = true;
    result.firstTime = prefs.screenProfile.empty();
    if (profile != current) {
        result.tablesLoaded = GlobalTableLayout().SwitchFile(TableLayoutStore::FileFor(profile));
    }
    const std::string newKey = core::ScreenProfileName(profile);
    const std::string oldKey = prefs.screenProfile;
    if (oldKey != newKey) {
        // On a first choice there is no old key, and nothing is stored under an empty one. The old
        // values are collected before the restore below replaces them.
        if (!oldKey.empty()) {
            prefs.screenProfiles[oldKey] = settings.CurrentScreenProfilePrefs();
        }
        if (const auto saved = prefs.screenProfiles.find(newKey); saved != prefs.screenProfiles.end()) {
            settings.ApplyScreenProfilePrefs(saved->second);
            // The entry is applied before it is erased. From here the active profile's values live
            // in the settings themselves, and the map gets them back at the next switch.
            prefs.screenProfiles.erase(saved);
            result.restored = true;
        }
        prefs.screenProfile = newKey;
        settings.Save();
    }
    Logger::Log(LogLevel::Info, "Screen profile: {} (settings {})", ProfileTitle(profile),
                result.restored ? "restored" : "carried over");
    return result;
}

}  // namespace vsl::ui
