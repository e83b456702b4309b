#include "ui/debugger/DebuggerCIAView.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/KeyCodes.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>

namespace vsl::ui {

DebuggerCIAView::DebuggerCIAView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(icons::kIconClock) + " CIA Registers", "", icons::kIconClock,
            ImVec2(800, 500)}),
      m_emulatorView(emulatorView),
      m_chipset([emulatorView]() -> AmigaEmulator* { return emulatorView ? &emulatorView->GetEmulator() : nullptr; }),
      m_registers(core::ChipsetRegisterDescriptions::kCiaRegistersPath),
      m_docs(core::ChipsetRegisterDescriptions::kCiaDocsPath)
{
    m_renderer.SetNavigationTarget(&m_selectedDoc);
}

void DebuggerCIAView::Clear()
{
    m_model.Clear();
    m_selectedKey.clear();
    m_selectedAddress = 0;
    m_panelValue = 0;
    m_status = {};
    m_sync = true;
}

void DebuggerCIAView::DrawContents()
{
    m_rowsText.clear();
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    m_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (m_focused && ImGui::IsKeyPressed(kGlfwKeyF1, false)) m_showDetails = !m_showDetails;
    LoadCIARegistersDef();
    LoadRegisterDocs();
    core::CIAState snapshot{};
    bool live = false;
    if (m_emulatorView && m_emulatorView->IsRunning()) {
        if (!m_chipset.ReadCia(snapshot)) {
            DrawCentredDisabled("CIA Registers unavailable (rebuild PuAE with vsl_get_cia_state)");
            return;
        }
        live = true;
    }
    ImGui::Checkbox("Show Details", &m_showDetails);
    ImGui::Spacing();
    const float height = ImGui::GetContentRegionAvail().y;
    const float top = m_showDetails ? std::max(50.0f, m_detailsSplit * height) : height;
    const float bottom = std::max(50.0f, height - m_detailsSplit * height - 4.0f);
    ImGui::BeginChild("##CIARegsTop", ImVec2(0, top));
    ImGui::SetNextItemWidth(200.0f);
    ImGui::InputTextWithHint("##CIARegFilter", "Filter registers...", m_filter.data(), m_filter.size());
    ImGui::SameLine();
    if (ImGui::Button("Clear")) m_filter.fill(0);
    ImGui::Spacing();
    PushFontRole(FontRole::Code);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("CIARegsTable", 6, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort, 80.0f,
                                CiaRegistersModel::kAddress);
        ImGui::TableSetupColumn("Chip", ImGuiTableColumnFlags_WidthFixed, 45.0f, CiaRegistersModel::kChip);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 60.0f, CiaRegistersModel::kName);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, 55.0f,
                                CiaRegistersModel::kValue);
        ImGui::TableSetupColumn("R/W", ImGuiTableColumnFlags_WidthFixed, 30.0f, CiaRegistersModel::kAccess);
        ImGui::TableSetupColumn("Description", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoSort, 0.0f,
                                CiaRegistersModel::kDescription);
        ImGui::TableHeadersRow();
        // The values change every frame: while the machine runs on by itself they are taken at a reading
        // pace; a machine that stands shows what it holds at once.
        const bool standing = live && m_emulatorView->IsPaused();
        const int64_t frame = live ? static_cast<int64_t>(m_reading.Follow(m_chipset.FrameCount(), standing)) : 0;
        const bool built = m_model.Refresh(snapshot, live, frame, m_registers.Document(), standing);
        if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs()) {
            if ((specs->SpecsDirty || built) && specs->SpecsCount > 0)
                m_model.Sort(static_cast<int>(specs->Specs[0].ColumnUserID),
                             specs->Specs[0].SortDirection != ImGuiSortDirection_Descending);
            specs->SpecsDirty = false;
        }
        const std::string filter(m_filter.data());
        for (const auto& row : m_model.Rows()) {
            if (!CiaRegistersModel::PassesFilter(row, filter)) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string id = "##selrow_" + row.key;
            const bool shared = !row.docName.empty() && row.docName == m_selectedDoc;
            if (ImGui::Selectable(id.c_str(), shared,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
                if (!row.docName.empty()) m_selectedDoc = row.docName;
                m_selectedName = row.name;
                m_selectedKey = row.key;
                m_selectedAddress = static_cast<uint32_t>(std::strtoul(row.key.c_str(), nullptr, 16));
                m_sync = true;
            }
            if (row.key == m_selectedKey && m_sync && live) m_panelValue = row.value;
            ImGui::SameLine();
            ImGui::TextUnformatted(row.address.c_str());
            ImGui::TableNextColumn();
            if (row.chip == "ciaa")
                ImGui::TextColored(ImVec4(0.4f, 0.8f, 1.0f, 1.0f), "CIAA");
            else if (row.chip == "ciab")
                ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.4f, 1.0f), "CIAB");
            else
                ImGui::TextUnformatted(row.chip.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.name.c_str());
            ImGui::TableNextColumn();
            char value[8];
            if (live) {
                std::snprintf(value, sizeof value, "$%02X", row.value);
                ImGui::TextColored(ImVec4(0.4f, 1.0f, 0.4f, 1.0f), "%s", value);
            } else {
                std::snprintf(value, sizeof value, "--");
                ImGui::TextDisabled("--");
            }
            if (const auto hold = RegisterPanelActions::Covering(
                    m_locks, static_cast<uint32_t>(std::strtoul(row.key.c_str(), nullptr, 16))))
                DrawLockMark(*hold);
            m_rowsText += row.key + "\t" + row.name + "\t" + value + "\n";
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.rw.c_str());
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", row.description.c_str());
        }
        ImGui::EndTable();
    }
    PopFontRole();
    ImGui::EndChild();
    if (m_showDetails) {
        const float moved = DrawSplitter("##CIASplitter", false, ImGui::GetContentRegionAvail().x);
        if (moved != 0.0f && height > 0.0f && top + moved >= 50.0f && bottom - moved >= 50.0f)
            m_detailsSplit = (top + moved) / height;
        ImGui::BeginChild("##CIARegsBottom", ImVec2(0, bottom), false, ImGuiWindowFlags_HorizontalScrollbar);
        DrawDetailPanel();
        DrawDocPanel();
        ImGui::EndChild();
    }
}

void DebuggerCIAView::DrawDetailPanel()
{
    if (m_selectedKey.empty()) return;
    ImGui::Text("%s  $%06X", m_selectedName.empty() ? m_selectedKey.c_str() : m_selectedName.c_str(),
                m_selectedAddress);
    ImGui::SameLine();
    if (!ImGui::IsAnyItemActive() || m_sync) std::snprintf(m_valueText, sizeof m_valueText, "%02X", m_panelValue);
    ImGui::SetNextItemWidth(40.0f);
    if (ImGui::InputText("##ciadetval", m_valueText, sizeof m_valueText,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_AutoSelectAll)) {
        m_sync = false;
        m_panelValue = static_cast<uint8_t>(std::strtoul(m_valueText, nullptr, 16));
    }
    ImGui::SameLine();
    ImGui::Checkbox("Sync", &m_sync);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Follow the selected register's live value.\nTurn off to hold a value here while the register changes.");
    const auto covering = RegisterPanelActions::Covering(m_locks, m_selectedAddress);
    const bool setLock = covering && covering->mode == core::LockMode::Set;
    ImGui::SameLine();
    const bool canWrite = m_emulatorView != nullptr;
    ImGui::BeginDisabled(!canWrite);
    if (ImGui::Button("Set##cia")) {
        const uint32_t address = m_selectedAddress;
        const uint8_t value = m_panelValue;
        m_status = RegisterPanelActions::Set([this, address, value] { return m_chipset.WriteCia(address, value); },
                                             m_locks, address, value, 1);
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", setLock ? "Write this value and hold it: the lock below is updated to\nforce this "
                                          "value from now on."
                                        : "Write this value to the register once.");
    if (m_locks.store) {
        ImGui::SameLine();
        bool locked = covering != nullptr;
        if (ImGui::Checkbox("Lock##cia", &locked)) {
            const std::string name = m_selectedName.empty() ? m_selectedKey : m_selectedName;
            m_status = locked ? RegisterPanelActions::Lock(m_locks, m_selectedAddress, 1, m_panelValue, name, 6)
                              : RegisterPanelActions::Unlock(m_locks, m_selectedAddress, 6);
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip(
                "Force this value: every CPU write to the register is rewritten\nto it. Same store as the Trainer "
                "window and the PR console\ncommand, so it shows up in both.");
    }
    if (!m_status.text.empty()) {
        if (m_status.isError)
            ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.45f, 1.0f), "%s", m_status.text.c_str());
        else
            ImGui::TextDisabled("%s", m_status.text.c_str());
    }
    ImGui::TextDisabled("%s Most CIA registers are hardware-driven (timers, TOD, port inputs), so forcing one rarely "
                        "behaves like locking a RAM variable.",
                        icons::kIconCircleInfo);
    ImGui::Separator();
}

void DebuggerCIAView::DrawDocPanel()
{
    if (m_selectedDoc.empty()) {
        DrawCentredDisabled("Select a register above to view documentation");
        return;
    }
    const auto text = core::ChipsetRegisterDescriptions::LookupDoc(m_docs.Document(), m_selectedDoc);
    if (!text) {
        ImGui::TextDisabled("No documentation found for '%s'", m_selectedDoc.c_str());
        return;
    }
    if (m_selectedDoc != m_cachedDocName) {
        m_cachedDocName = m_selectedDoc;
        m_cachedDoc = *text;
    }
    m_renderer.Print(m_cachedDoc);
    ImGui::Dummy(ImVec2(0, 20));
}

std::string DebuggerCIAView::Describe() const
{
    if (!IsOpen()) return {};
    char value[8];
    std::snprintf(value, sizeof value, "%02X", m_panelValue);
    return "selected\t" + m_selectedKey + "\t" + value + "\t" + m_status.text + "\n" + m_rowsText;
}

}  // namespace vsl::ui
