#pragma once
// The "Display" window: the screen mode the registers select, the display window (DIWSTRT/DIWSTOP)
// and the data fetch (DDFSTRT/DDFSTOP) with their sizes, from the registers at the end of the frame.
//
// UI thread only.

#include "ui/debugger/DisplayGeometry.h"
#include "ui/shell/View.h"

#include <array>
#include <string>

namespace vsl::ui {

class EmulatorView;

class DebuggerDisplayView : public View {
public:
    static constexpr const char* kName = "Display";
    static constexpr const char* kIdentity = "Display##debugger";

    explicit DebuggerDisplayView(EmulatorView* emulatorView);
    void DrawContents() override;
    // "displaytitle x y", "diw HSTART VSTART HSTOP VSTOP LABEL", "ddf START STOP LABEL", "screenmode TEXT".
    std::string Describe() const;

private:
    EmulatorView* m_emulatorView;
    bool m_valid = false;
    DisplayGeometry m_geometry;
    std::string m_mode;
    std::array<float, 2> m_title{};
};

}  // namespace vsl::ui
