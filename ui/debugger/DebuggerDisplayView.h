#pragma once
// The "Display" window: the overlays over the emulator picture; each bitplane, sprite and playfield
// switched off and on (the emulator's display masks) beside lights for what the hardware registers
// enable; the screen mode the registers select, the display window (DIWSTRT/DIWSTOP) and the data fetch
// (DDFSTRT/DDFSTOP) with their sizes, from the registers at the end of the frame.
//
// UI thread only.

#include "emulator/BitplaneDecoder.h"
#include "emulator/DisplayMasks.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/shell/View.h"

#include <array>
#include <functional>
#include <map>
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
    // "displaytitle x y", "displaycorner x y", "section TITLE x y OPEN" for each section header drawn, "overlaycheck ID x y ON" for each switch and button, "light ID LIT" for each
    // register light, "masks $PLANES $SPRITES PLAYFIELDS", then "diw HSTART VSTART HSTOP VSTOP LABEL",
    // "ddf START STOP LABEL", "screenmode TEXT" while a machine runs.
    std::string Describe() const;
    // The overlays over the emulator picture this window switches (null: the sections are left out).
    void SetOverlays(PictureOverlays* overlays) { m_overlays = overlays; }
    // Called after a change of the renderer's display options (palette view, fine scroll, blocks,
    // blitter writes), which the window sends to the emulator at once.
    std::function<void()> onOptionsChanged;
    // The switch the performance overlay over the emulator picture reads (the user's setting, which
    // the application hands the emulator window every frame); null: the box is greyed.
    void SetPerformanceSwitch(bool* on) { m_performance = on; }
    // Whether each foldable section is open, by its title; saved with the workspace and handed back
    // whole. A title not in the map opens expanded.
    const std::map<std::string, bool>& SectionStates() const { return m_sectionStates; }
    void SetSectionStates(const std::map<std::string, bool>& states) { m_sectionStates = states; }

private:
    EmulatorView* m_emulatorView;
    bool m_valid = false;
    DisplayGeometry m_geometry;
    std::string m_mode;
    std::array<float, 2> m_title{};
    std::array<float, 2> m_corner{};  // just inside the resize grip
    PictureOverlays* m_overlays = nullptr;
    bool* m_performance = nullptr;
    std::map<std::string, bool> m_sectionStates;
    struct Switch {
        std::string id;
        float x = 0.0f, y = 0.0f;
        bool on = false;
    };
    std::vector<Switch> m_switches;  // the checkboxes, buttons and the Blitter header drawn in the last frame
    std::vector<Switch> m_lights;    // the register lights drawn in the last frame
    std::vector<Switch> m_sections;  // the section headers drawn in the last frame
    core::DisplayMasks m_masks;
    core::ScreenMode m_screenMode;
    bool m_pickPending = false;
    std::array<float, 2> m_pickButton{};
    std::string m_picked;  // what the last pick took, as the window shows it
    void DrawPixelPickRow();
    // A collapsing header that shows and keeps its open state in the section map; true when open.
    bool BeginSection(const char* title);
    void DrawOverlaySection();
    void DrawBitplanesSection(const core::Custom& registers, const std::string& from);
    void DrawSpritesSection(const core::Custom& registers);
    void DrawPlayfieldsSection(const core::Custom& registers);
    // A light after a checkbox: lit when the registers enable that layer, with its tooltip.
    void Light(const char* id, bool lit);
    bool MaskCheckbox(const char* label, uint8_t& mask, int bit);
    // A three-state box over the bits of all.
    void AllCheckbox(const char* label, uint8_t& mask, uint8_t all);
    // The last item's centre, remembered for Describe.
    void Remember(const char* label);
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
