#pragma once
// The CPU window: the run control of the debugger (Break/Resume, Step Frame, End Frame, Step, Step
// Over, all through the emulator view's run control) and the 68000's registers: D0-D7, A0-A7 with
// A7's stack named, PC, SR with its flags and interrupt mask. The rules live in CpuRegistersModel;
// this class draws them.
//
// UI thread only.

#include "ui/debugger/CpuRegistersModel.h"
#include "ui/shell/View.h"

#include <array>
#include <string>

namespace vsl::ui {

class EmulatorView;

class DebuggerCPUView : public View {
public:
    static constexpr const char* kName = "CPU";
    static constexpr const char* kIdentity = "CPU##debugger";

    explicit DebuggerCPUView(EmulatorView* emulatorView);

    void DrawContents() override;
    // Set by the container every frame.
    bool turboActive = false;

    // The window's rectangle and the run-control buttons' centres on the screen ("button\t<n>\tx\ty",
    // 0 Break/Resume, then Step Frame, End Frame, Step, Step Over), then the shown values.
    std::string Describe() const;

private:
    void DrawRunControl(bool running, bool paused);
    void DrawPanel(const CpuRegistersModel::Panel& panel);

    EmulatorView* m_emulatorView = nullptr;
    CpuRegistersModel m_model;
    std::array<float, 4> m_window{};
    std::array<std::array<float, 2>, 5> m_buttons{};  // negative: not drawn
};

}  // namespace vsl::ui
