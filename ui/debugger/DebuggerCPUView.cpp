#include "ui/debugger/DebuggerCPUView.h"

#include "ui/debugger/AddressLink.h"
#include "ui/debugger/AddressMenu.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace vsl::ui {

namespace {

const ImVec4 kDataColor(0.4f, 0.8f, 1.0f, 1.0f);
const ImVec4 kAddrColor(1.0f, 0.8f, 0.4f, 1.0f);
const ImVec4 kSpecialColor(1.0f, 0.4f, 0.4f, 1.0f);
const ImVec4 kFlagSetColor(0.2f, 1.0f, 0.2f, 1.0f);
const ImVec4 kNotOnCpu(0.5f, 0.5f, 0.5f, 0.35f);
const ImVec4 kBanner(1.0f, 0.7f, 0.2f, 1.0f);
const ImVec4 kTraceBanner(1.0f, 0.75f, 0.2f, 1.0f);

void TooltipAlways(const std::string& text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

}  // namespace

DebuggerCPUView::DebuggerCPUView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(icons::kIconMicrochip) + " CPU", "", icons::kIconMicrochip, ImVec2(640, 400),
            ImVec2(740, 10)}),
      m_emulatorView(emulatorView)
{}

void DebuggerCPUView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    m_window = {at.x, at.y, size.x, size.y};
    m_regLinks.clear();
    for (auto& button : m_buttons) button = {-1.0f, -1.0f};
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    const bool running = m_emulatorView != nullptr && m_emulatorView->IsRunning();
    const bool paused = running && m_emulatorView->IsPaused();
    DrawRunControl(running, paused);
    ImGui::Separator();
    const CpuRegistersModel::Panel& panel = m_model.Update(running, paused, [this](AmigaEmulator::CpuState& state) {
        return m_emulatorView->GetEmulator().GetCpuState(state);
    });
    PushFontRole(FontRole::Code);
    if (panel.unavailable) {
        const char* text = "CPU State unavailable (core does not export it)";
        const ImVec2 textSize = ImGui::CalcTextSize(text);
        const ImVec2 free = ImGui::GetContentRegionAvail();
        const ImVec2 cursor = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(cursor.x + (free.x - textSize.x) * 0.5f, cursor.y + (free.y - textSize.y) * 0.5f));
        ImGui::TextDisabled("%s", text);
    } else {
        if (!panel.traceBanner.empty()) {
            ImGui::TextColored(kTraceBanner, "%s", panel.traceBanner.c_str());
            ImGui::Separator();
        } else if (panel.runningBanner) {
            ImGui::TextColored(kBanner, "%s Running...", icons::kIconPlay);
            ImGui::Separator();
        }
        ImGui::BeginDisabled(panel.runningBanner);
        DrawPanel(panel);
        ImGui::EndDisabled();
    }
    PopFontRole();
}

std::string DebuggerCPUView::Describe() const
{
    char line[96];
    std::snprintf(line, sizeof line, "window\t%d\t%d\t%d\t%d\n", int(m_window[0]), int(m_window[1]), int(m_window[2]),
                  int(m_window[3]));
    std::string text = line;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i][0] < 0.0f) continue;
        std::snprintf(line, sizeof line, "button\t%zu\t%d\t%d\n", i, int(m_buttons[i][0]), int(m_buttons[i][1]));
        text += line;
    }
    return text + m_regLinks + CpuRegistersModel::Describe(m_model.Shown());
}

void DebuggerCPUView::DrawRunControl(bool running, bool paused)
{
    const CpuRegistersModel::Button pause = CpuRegistersModel::PauseButton(running, paused);
    ImGui::BeginDisabled(!pause.enabled);
    if (ImGui::Button(pause.label.c_str())) m_emulatorView->TogglePause();
    m_buttons[0] = ItemCentre();
    ImGui::EndDisabled();
    TooltipAlways(pause.tooltip);
    const auto steps = CpuRegistersModel::StepButtons(running, paused);
    for (size_t i = 0; i < steps.size(); ++i) {
        ImGui::SameLine();
        ImGui::BeginDisabled(!steps[i].enabled);
        if (ImGui::Button(steps[i].label.c_str())) {
            switch (i) {
            case 0: m_emulatorView->StepFrame(); break;
            case 1: m_emulatorView->EndFrame(); break;
            case 2: m_emulatorView->StepInstruction(); break;
            default: m_emulatorView->StepOver(); break;
            }
        }
        m_buttons[i + 1] = ItemCentre();
        ImGui::EndDisabled();
        TooltipAlways(steps[i].tooltip);
    }
    if (running) {
        ImGui::SameLine(0.0f, 16.0f);
        AmigaEmulator& emulator = m_emulatorView->GetEmulator();
        bool trace = emulator.IsCpuTraceEnabled();
        if (ImGui::Checkbox("CPU Trace", &trace)) emulator.SetCpuTraceEnabled(trace);
        TooltipAlways("Record every M68K instruction per frame\nEnables Trace mode in the Disassembly view\n"
                      "~14k-17k entries/frame on A500 (~3.7 MB)");
    }
}

void DebuggerCPUView::DrawRegisterRow(const char* label, const char* name, const ImVec4& colour, uint32_t value,
                                      int digits, const CpuRegistersModel::Panel& panel)
{
    ImGui::TextColored(colour, "%s", label);
    ImGui::SameLine(50.0f);
    const std::string text = CpuRegistersModel::Value(value, digits, panel.valid);
    if (!panel.valid) {
        ImGui::TextDisabled("%s", text.c_str());
        return;
    }
    if (name == nullptr || !panel.interactive || m_addressContext == nullptr ||
        m_addressContext->breakpoints == nullptr) {
        ImGui::TextUnformatted(text.c_str());
        return;
    }
    const AddressActionContext& context = *m_addressContext;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    ImGui::InvisibleButton((std::string("##reglink_") + name).c_str(), size,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    const std::string popup = std::string("##reglinkctx_") + name;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddText(at, ImGui::GetColorU32(kHyperlinkColor), text.c_str());
    char line[64];
    std::snprintf(line, sizeof line, "reglink\t%s\t%d\t%d\n", name, int(at.x + size.x * 0.5f),
                  int(at.y + size.y * 0.5f));
    m_regLinks += line;
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        draw->AddLine(ImVec2(at.x, at.y + size.y - 1.0f), ImVec2(at.x + size.x, at.y + size.y - 1.0f),
                      ImGui::GetColorU32(kHyperlinkColor), 1.0f);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            RunAddressDefaultAction(value, context, AddressLinkHost::DebuggerWindow, AddressDefault::ShowInMemory);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(popup.c_str());
    }
    if (ImGui::BeginPopup(popup.c_str())) {
        DrawAddressMenuBody(value, context, AddressLinkHost::DebuggerWindow, AddressDefault::ShowInMemory);
        ImGui::EndPopup();
    }
}

void DebuggerCPUView::DrawPanel(const CpuRegistersModel::Panel& panel)
{
    const bool valid = panel.valid;
    const AmigaEmulator::CpuState& regs = panel.regs;
    ImGui::TextColored(kSpecialColor, "%d", CpuRegistersModel::kCpuModel);
    for (const char* part : {"FPU none", "MMU none", "24-bit address"}) {
        ImGui::SameLine();
        ImGui::TextDisabled("|");
        ImGui::SameLine();
        ImGui::TextUnformatted(part);
    }
    ImGui::Separator();

    if (ImGui::BeginTable("CpuRegsTable", 2)) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted("Data Registers");
        ImGui::Separator();
        for (int i = 0; i < 8; ++i) {
            const std::string label = "D" + std::to_string(i) + ":";
            DrawRegisterRow(label.c_str(), nullptr, kDataColor, regs.d[size_t(i)], 8, panel);
        }
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted("Address Registers");
        ImGui::Separator();
        for (int i = 0; i < 8; ++i) {
            const std::string label = "A" + std::to_string(i) + ":";
            DrawRegisterRow(label.c_str(), label.substr(0, 2).c_str(), kAddrColor, regs.a[size_t(i)], 8, panel);
            if (i == 7 && valid) {
                ImGui::SameLine();
                ImGui::TextDisabled("(%s)", CpuRegistersModel::StackName(regs.sr));
            }
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (ImGui::BeginTable("CpuSpecialTable", 2)) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted("Special Purpose");
        ImGui::Separator();
        DrawRegisterRow("PC:", "PC", kSpecialColor, regs.pc, 8, panel);
        DrawRegisterRow("SR:", "SR", kSpecialColor, regs.sr, 4, panel);
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted("Status Flags");
        ImGui::Separator();
        bool first = true;
        for (const CpuRegistersModel::Flag& flag : CpuRegistersModel::Flags()) {
            if (!first) ImGui::SameLine(0.0f, flag.bit == 4 ? 16.0f : -1.0f);
            first = false;
            if (!flag.onThisCpu) {
                ImGui::TextColored(kNotOnCpu, "%s", flag.name);
            } else if (valid && (regs.sr & (1u << flag.bit)) != 0) {
                ImGui::TextColored(kFlagSetColor, "%s", flag.name);
            } else {
                ImGui::TextDisabled("%s", flag.name);
            }
            TooltipAlways(CpuRegistersModel::FlagTooltip(flag));
        }
        const std::string ipl = CpuRegistersModel::IplText(regs.sr, valid);
        if (valid) {
            ImGui::TextUnformatted(ipl.c_str());
        } else {
            ImGui::TextDisabled("%s", ipl.c_str());
        }
        TooltipAlways("Interrupt priority mask (SR bits 10-8): levels at or below are held off");
        ImGui::EndTable();
    }
    if (!panel.note.empty()) {
        ImGui::Spacing();
        ImGui::TextDisabled("%s", panel.note.c_str());
    }
}

}  // namespace vsl::ui
