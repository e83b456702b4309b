#include "ui/debugger/DebuggerCPUView.h"

#include "emulator/MachineConfigDecoding.h"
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
const ImVec4 kFpuColor(0.5f, 1.0f, 0.7f, 1.0f);
const ImVec4 kStackLabel(1.0f, 0.8f, 0.4f, 1.0f);
const ImVec4 kControlLabel(0.75f, 0.6f, 1.0f, 1.0f);

// The catalogue's address registers, whose values link to memory.
bool IsAddressRegister(core::CpuRegId id)
{
    switch (id) {
    case core::kRegUsp:
    case core::kRegIsp:
    case core::kRegMsp:
    case core::kRegVbr:
    case core::kRegCaar:
    case core::kRegCrp:
    case core::kRegSrp:
    case core::kRegUrp:
    case core::kRegFpiar: return true;
    default: return false;
    }
}

void TooltipAlways(const std::string& text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

}  // namespace

DebuggerCPUView::DebuggerCPUView(EmulatorView* emulatorView)
    : View(
          {kName, kIdentity, std::string(icons::kIconMicrochip) + " CPU", "", icons::kIconMicrochip, ImVec2(640, 400)}),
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
    CpuRegistersModel::Machine machine;
    if (running) {
        const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
        const core::MachineConfig config = emulator.GetMachineConfig();
        machine.configured = config.valid;
        machine.cpuModel = config.cpuModel;
        machine.fpuModel = config.fpuModel;
        machine.addressBits = core::AddressBits(config);
        machine.extendedExport = emulator.HasCoreExport("vsl_get_cpu_ext_state");
    }
    const CpuRegistersModel::Panel& panel = m_model.Update(
        running, paused,
        [this](AmigaEmulator::CpuState& state) { return m_emulatorView->GetEmulator().GetCpuState(state); },
        [this](core::CpuExtendedState& state) { return m_emulatorView->GetEmulator().GetCpuExtState(state); }, machine);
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
    if (!panel.valid) {
        ImGui::TextDisabled("%s", CpuRegistersModel::Value(value, digits, false).c_str());
        return;
    }
    DrawRegLink(name, value, digits, panel);
}

void DebuggerCPUView::DrawRegLink(const char* name, uint32_t value, int digits, const CpuRegistersModel::Panel& panel)
{
    const std::string text = CpuRegistersModel::Value(value, digits, true);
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
    ImGui::TextColored(kSpecialColor, "%d", panel.cpuModel);
    for (const std::string& part : CpuRegistersModel::ModelParts(panel)) {
        ImGui::SameLine();
        ImGui::TextDisabled("|");
        ImGui::SameLine();
        ImGui::TextUnformatted(part.c_str());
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
                ImGui::TextDisabled("(%s)", CpuRegistersModel::StackName(regs.sr, panel.cpuModel).c_str());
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
            if (!CpuRegistersModel::FlagOnCpu(flag, panel.cpuModel)) {
                ImGui::TextColored(kNotOnCpu, "%s", flag.name);
            } else if (valid && (regs.sr & (1u << flag.bit)) != 0) {
                ImGui::TextColored(kFlagSetColor, "%s", flag.name);
            } else {
                ImGui::TextDisabled("%s", flag.name);
            }
            TooltipAlways(CpuRegistersModel::FlagTooltip(flag, panel.cpuModel));
        }
        const std::string ipl = CpuRegistersModel::IplText(regs.sr, valid);
        if (valid) {
            ImGui::TextUnformatted(ipl.c_str());
        } else {
            ImGui::TextDisabled("%s", ipl.c_str());
        }
        TooltipAlways("Interrupt priority mask (SR bits 10-8): levels at or below are held off");
        ImGui::SameLine();
        if (panel.hasExt && panel.ext.stopped) {
            ImGui::TextColored(kBanner, "STOP");
        } else {
            ImGui::TextDisabled("STOP");
        }
        TooltipAlways("CPU halted by a STOP instruction, waiting for an interrupt");
        ImGui::EndTable();
    }
    if (!panel.note.empty()) {
        ImGui::Spacing();
        ImGui::TextDisabled("%s", panel.note.c_str());
    }
    ImGui::Spacing();
    DrawStackTable(panel);
    for (int group : {1, 2}) DrawExtGroup(group, panel);
    DrawFpu(panel);
}

void DebuggerCPUView::DrawExtValue(const core::CpuRegDef& def, const CpuRegistersModel::Panel& panel)
{
    const bool exists = CpuRegistersModel::ExtExists(def, panel);
    const std::string tooltip = CpuRegistersModel::ExtTooltip(def, panel);
    const std::string label = CpuRegistersModel::ExtName(def, panel.cpuModel) + ":";
    const ImVec4 colour = def.group == 0 ? kStackLabel : def.group == 3 ? kFpuColor : kControlLabel;
    if (exists) {
        ImGui::TextColored(colour, "%s", label.c_str());
    } else {
        ImGui::TextDisabled("%s", label.c_str());
    }
    TooltipAlways(tooltip);
    ImGui::SameLine(66.0f);
    const core::CpuRegReading reading = panel.hasExt ? core::ReadCpuRegister(panel.ext, def) : core::CpuRegReading{};
    if (!reading.valid) {
        ImGui::TextDisabled("%s", CpuRegistersModel::ExtValue(def, panel).c_str());
        TooltipAlways(tooltip);
        return;
    }
    const std::string link = "X" + std::string(def.name);
    if (reading.width == 16) {
        ImGui::Text("%08X:", uint32_t(reading.value >> 32));
        ImGui::SameLine(0.0f, 0.0f);
        DrawRegLink(link.c_str(), uint32_t(reading.value), 8, panel);
        return;
    }
    if (IsAddressRegister(def.id)) {
        DrawRegLink(link.c_str(), uint32_t(reading.value), int(reading.width), panel);
        return;
    }
    ImGui::TextUnformatted(core::FormatCpuRegister(reading).c_str());
    TooltipAlways(tooltip);
}

void DebuggerCPUView::DrawStackTable(const CpuRegistersModel::Panel& panel)
{
    if (!ImGui::CollapsingHeader(CpuRegistersModel::StackHeader(panel).c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (!ImGui::BeginTable("CpuStackTable", 3)) return;
    const std::string active = panel.hasExt ? core::ActiveStackName(panel.ext) : std::string();
    for (const core::CpuRegDef& def : core::CpuRegisterCatalog()) {
        if (def.group != 0) continue;
        ImGui::TableNextColumn();
        DrawExtValue(def, panel);
        if (!active.empty() && CpuRegistersModel::ExtName(def, panel.cpuModel) == active) {
            ImGui::SameLine();
            ImGui::TextColored(kFlagSetColor, "A7");
        }
    }
    ImGui::EndTable();
}

void DebuggerCPUView::DrawExtGroup(int group, const CpuRegistersModel::Panel& panel)
{
    if (!ImGui::CollapsingHeader(CpuRegistersModel::GroupHeader(group, panel).c_str(), ImGuiTreeNodeFlags_DefaultOpen))
        return;
    if (!ImGui::BeginTable(("CpuExtTable" + std::to_string(group)).c_str(), 3)) return;
    for (const core::CpuRegDef& def : core::CpuRegisterCatalog()) {
        if (def.group != group) continue;
        ImGui::TableNextColumn();
        DrawExtValue(def, panel);
    }
    ImGui::EndTable();
}

void DebuggerCPUView::DrawFpu(const CpuRegistersModel::Panel& panel)
{
    if (!ImGui::CollapsingHeader(CpuRegistersModel::FpuHeader(panel).c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    const bool hasFpu = panel.fpuModel != 0;
    if (ImGui::BeginTable("CpuFpuTable", 3, ImGuiTableFlags_SizingFixedFit)) {
        for (int i = 0; i < 8; ++i) {
            const core::CpuRegDef& def = core::GetCpuRegister(core::CpuRegId(core::kRegFp0 + i));
            const std::string tooltip = CpuRegistersModel::ExtTooltip(def, panel);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (hasFpu) {
                ImGui::TextColored(kFpuColor, "%s:", def.name);
            } else {
                ImGui::TextDisabled("%s:", def.name);
            }
            TooltipAlways(tooltip);
            const core::CpuRegReading reading =
                panel.hasExt ? core::ReadCpuRegister(panel.ext, def) : core::CpuRegReading{};
            ImGui::TableSetColumnIndex(1);
            if (reading.valid && reading.fp != nullptr) {
                ImGui::TextUnformatted(core::FormatFpValue(*reading.fp).c_str());
                ImGui::TableSetColumnIndex(2);
                ImGui::TextDisabled("%s", core::FormatFpRaw(*reading.fp).c_str());
                TooltipAlways("96-bit extended: sign/exponent - mantissa hi - mantissa lo");
            } else {
                ImGui::TextDisabled("-");
                TooltipAlways(tooltip);
                ImGui::TableSetColumnIndex(2);
                ImGui::TextDisabled("----------------------");
            }
        }
        ImGui::EndTable();
    }
    const bool values = panel.hasExt && panel.ext.fpuValid && hasFpu;
    DrawExtValue(core::GetCpuRegister(core::kRegFpcr), panel);
    if (values) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", core::DecodeFpcr(panel.ext.fpcr).c_str());
    }
    DrawExtValue(core::GetCpuRegister(core::kRegFpsr), panel);
    if (values) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", core::DecodeFpsr(panel.ext.fpsr).c_str());
    }
    DrawExtValue(core::GetCpuRegister(core::kRegFpiar), panel);
}

}  // namespace vsl::ui
