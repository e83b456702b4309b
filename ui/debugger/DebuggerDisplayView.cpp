#include "ui/debugger/DebuggerDisplayView.h"

#include "emulator/BitplaneDecoder.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"

#include <imgui.h>

#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kDisplayGlyph = "\xef\x8e\x90";

}  // namespace

DebuggerDisplayView::DebuggerDisplayView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(kDisplayGlyph) + " Display", "", kDisplayGlyph, ImVec2(340, 200),
            ImVec2(800, 30)}),
      m_emulatorView(emulatorView)
{}

void DebuggerDisplayView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    core::Custom registers{};
    m_valid =
        m_emulatorView && m_emulatorView->IsRunning() && m_emulatorView->GetEmulator().GetCustomRegisters(registers);
    if (!m_valid) {
        DrawCentredDisabled("No machine is running.");
        return;
    }
    m_geometry = DisplayGeometry::FromRegisters(registers);
    m_mode = core::ScreenModeSummary(core::DescribeScreenMode(registers.regs));
    const auto& r = registers.regs;
    ImGui::Text("Mode: %s", m_mode.c_str());
    ImGui::Separator();
    ImGui::Text("DIWSTRT $%04X  DIWSTOP $%04X", r[0x08E / 2], r[0x090 / 2]);
    ImGui::Text("Display window: (%d,%d) to (%d,%d)", m_geometry.hstart, m_geometry.vstart, m_geometry.hstop,
                m_geometry.vstop);
    ImGui::TextUnformatted(m_geometry.DiwLabel().c_str());
    ImGui::Separator();
    ImGui::Text("DDFSTRT $%04X  DDFSTOP $%04X", r[0x092 / 2], r[0x094 / 2]);
    ImGui::Text("Fetch from %d to %d (low-resolution pixels)", m_geometry.ddfStart, m_geometry.ddfStop);
    ImGui::TextUnformatted(m_geometry.DdfLabel().c_str());
    ImGui::Separator();
    ImGui::Text("BPLCON0 $%04X  BPL1MOD %d  BPL2MOD %d", r[0x100 / 2], static_cast<int16_t>(r[0x108 / 2]),
                static_cast<int16_t>(r[0x10A / 2]));
}

std::string DebuggerDisplayView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "displaytitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    if (!m_valid) return out.str();
    const auto& g = m_geometry;
    out << "diw\t" << g.hstart << "\t" << g.vstart << "\t" << g.hstop << "\t" << g.vstop << "\t" << g.DiwLabel()
        << "\n";
    out << "ddf\t" << g.ddfStart << "\t" << g.ddfStop << "\t" << g.DdfLabel() << "\n";
    out << "screenmode\t" << m_mode << "\n";
    return out.str();
}

}  // namespace vsl::ui
