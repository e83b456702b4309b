#pragma once
// The CPU window: the run control of the debugger (Break/Resume, Step Frame, End Frame, Step, Step
// Over, all through the emulator view's run control) and the 680x0's registers: D0-D7, A0-A7 with
// A7's stack named, PC, SR with its flags, interrupt mask and STOP lamp, then the stack pointers, the
// system and cache registers, the MMU and the FPU of the configured CPU. The rules live in
// CpuRegistersModel; this class draws them.
//
// UI thread only.

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/CpuRegistersModel.h"
#include "ui/shell/View.h"

#include <imgui.h>

#include <array>
#include <cstdint>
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
    // Set by the container once: while paused, A0-A7, PC and SR are address links acting through it.
    void SetAddressContext(const AddressActionContext* context) { m_addressContext = context; }
    // Shows one traced instruction's registers in place of the live ones (show false: live again).
    void SetTraceEntry(bool show, const AmigaEmulator::CpuTraceEntry& entry) { m_model.SetTraceEntry(show, entry); }
    bool ShowsTraceEntry() const { return m_model.ShowsTraceEntry(); }

    // The window's rectangle and the run-control buttons' centres on the screen ("button\t<n>\tx\ty",
    // 0 Break/Resume, then Step Frame, End Frame, Step, Step Over), the register links' centres
    // ("reglink\t<name>\tx\ty"), then the shown values.
    std::string Describe() const;

private:
    void DrawRunControl(bool running, bool paused);
    void DrawPanel(const CpuRegistersModel::Panel& panel);
    // A label in its colour, then the value at 50 pixels: an address link while the panel is
    // interactive and a context with a breakpoint registry is set, else plain text.
    // A register's value as an address link (plain text when not interactive or without a name).
    void DrawRegLink(const char* name, uint32_t value, int digits, const CpuRegistersModel::Panel& panel);
    // One extended register: its label and value, with the reason in the tooltip when it has none.
    void DrawExtValue(const core::CpuRegDef& def, const CpuRegistersModel::Panel& panel);
    void DrawStackTable(const CpuRegistersModel::Panel& panel);
    void DrawExtGroup(int group, const CpuRegistersModel::Panel& panel);
    void DrawFpu(const CpuRegistersModel::Panel& panel);
    void DrawRegisterRow(const char* label, const char* name, const ImVec4& colour, uint32_t value, int digits,
                         const CpuRegistersModel::Panel& panel);

    EmulatorView* m_emulatorView = nullptr;
    const AddressActionContext* m_addressContext = nullptr;
    CpuRegistersModel m_model;
    std::string m_regLinks;  // this frame's link centres, for Describe
    std::array<float, 4> m_window{};
    std::array<std::array<float, 2>, 5> m_buttons{};  // negative: not drawn
};

}  // namespace vsl::ui
