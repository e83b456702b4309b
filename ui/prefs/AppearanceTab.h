#pragma once
// The Preferences window's Appearance tab: the screen profile, the interface size and the face and size
// of the four text roles of the dense windows, with snapping of pixel fonts to their crisp sizes. Every
// change is stored in the user's preferences and saved at once (a dragged slider when it is let go);
// the application rebuilds the live fonts from the stored setting at the start of a frame.
//
// UI thread only; Draw inside the tab.

#include "core/settings/ScreenProfile.h"

#include <functional>
#include <string>

namespace vsl::core {
class UserPreferences;
}

namespace vsl::ui {

class FontManager;

class AppearanceTab {
public:
    core::UserPreferences* preferences = nullptr;  // null: the tab is empty
    const FontManager* fonts = nullptr;            // null: only the default faces, samples in the default font
    // Both set: the screen-profile choice is shown.
    std::function<core::ScreenProfile()> getScreenProfile;
    std::function<void(core::ScreenProfile)> setScreenProfile;

    void Draw();

    // The crisp size of a pixel font nearest to a size: a multiple of 8, at least 8.
    static float CrispSize(float pixels);
    // Whether a face is drawn on an 8 px grid (Topaz, MicroKnight, P0T-NOoDLE, mO'sOul, "pixel" faces).
    static bool IsPixelFace(const std::string& face);
    // A slider's percentage to the nearest multiple of 5.
    static int SnapPercent(int percent) { return (percent + 2) / 5 * 5; }

    // What the tab last drew, for checking from outside: "uiscale <percent> <px>", one "role <n> <face>
    // <percent>" per role and "selected <n>".
    std::string Describe() const;

private:
    void DrawScreenProfile();
    void DrawInterfaceSize(float basePixels);
    void DrawRoleTable(float basePixels);
    void DrawSelectedRole(float basePixels);
    // Stores a font setting (normalised) and saves the preferences.
    void Store(bool save = true);

    int m_selectedRole = 1;
    float m_pendingScale = -1.0f;  // above 0 while the interface-size slider is dragged
    std::string m_described;
};

}  // namespace vsl::ui
