#pragma once
// The "Display" window: the screen mode the registers select, the display window (DIWSTRT/DIWSTOP)
// and the data fetch (DDFSTRT/DDFSTOP) with their sizes, from the registers at the end of the frame.
//
// UI thread only.

#include "ui/debugger/DisplayGeometry.h"
#include "ui/shell/View.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class EmulatorView;
class PictureOverlays;

class DebuggerDisplayView : public View {
public:
    static constexpr const char* kName = "Display";
    static constexpr const char* kIdentity = "Display##debugger";

    explicit DebuggerDisplayView(EmulatorView* emulatorView);
    // A pick this window started is cancelled, so the emulator window never calls back into it.
    ~DebuggerDisplayView() override;
    void DrawContents() override;
    // "displaytitle x y", "overlaycheck ID x y" for each overlay switch, "diw HSTART VSTART HSTOP VSTOP
    // LABEL", "ddf START STOP LABEL", "screenmode TEXT".
    std::string Describe() const;
    // The overlays over the emulator picture this window switches (null: the sections are left out).
    void SetOverlays(PictureOverlays* overlays) { m_overlays = overlays; }
    // Called after a change of the renderer's display options (palette view, fine scroll, blocks,
    // blitter writes), which the window sends to the emulator at once.
    std::function<void()> onOptionsChanged;

private:
    EmulatorView* m_emulatorView;
    bool m_valid = false;
    DisplayGeometry m_geometry;
    std::string m_mode;
    std::array<float, 2> m_title{};
    PictureOverlays* m_overlays = nullptr;
    struct Switch {
        std::string id;
        float x = 0.0f, y = 0.0f;
        bool on = false;
    };
    std::vector<Switch> m_switches;  // the overlay checkboxes drawn in the last frame
    bool m_pickPending = false;
    std::array<float, 2> m_pickButton{};
    std::string m_picked;  // what the last pick took, as the window shows it
    void DrawPixelPickRow();
    void DrawOverlaySection();
    void DrawBlitterSection();
    void DrawBlocksSection();
    void OptionsChanged();
    // A switch of the loaded core's renderer: greyed with a note when the core lacks it; a change is
    // applied, then reported.
    void OptionCheckbox(const char* label, bool available, bool value, const char* tooltip,
                        const std::function<void(bool)>& apply);
    void DrawRasterSection();
    // A checkbox whose centre is remembered for Describe.
    bool Checkbox(const char* label, bool* value);
};

}  // namespace vsl::ui
