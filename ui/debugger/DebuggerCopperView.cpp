#include "ui/debugger/DebuggerCopperView.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <cstdio>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kCopperGlyph = "\xef\x83\x8b";  // U+F0CB list-ol

ImVec4 KindColour(core::CopperInstruction::Type type)
{
    switch (type) {
    case core::CopperInstruction::Move: return ImVec4(0.4f, 1.0f, 0.4f, 1.0f);
    case core::CopperInstruction::Wait: return ImVec4(1.0f, 0.8f, 0.4f, 1.0f);
    case core::CopperInstruction::Skip: return ImVec4(0.4f, 0.8f, 1.0f, 1.0f);
    case core::CopperInstruction::Noop: return ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
    }
    return ImVec4(1, 1, 1, 1);
}

}  // namespace

DebuggerCopperView::DebuggerCopperView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints)
    : View({kName, kIdentity, std::string(kCopperGlyph) + " Copper", "", kCopperGlyph, ImVec2(700, 400),
            ImVec2(690, 90)}),
      m_emulatorView(emulatorView), m_breakpoints(breakpoints),
      m_chipset([emulatorView]() -> AmigaEmulator* { return emulatorView ? &emulatorView->GetEmulator() : nullptr; }),
      m_registers(core::ChipsetRegisterDescriptions::kCustomRegistersPath),
      m_docs(core::ChipsetRegisterDescriptions::kCustomDocsPath),
      m_bitfields(core::ChipsetRegisterDescriptions::kCustomBitfieldsPath)
{
    m_renderer.SetNavigationTarget(&m_docKey);
}

void DebuggerCopperView::SelectMoveInstruction(uint16_t first, uint16_t second, uint32_t address)
{
    const uint32_t offset = first & 0x1FE;
    const auto entry = core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), offset);
    if (entry.name.empty()) return;
    m_selectedAddress = address;
    m_docKey = entry.docName;
    m_decoderOffset = offset;
    m_bitfields.Load();
    // A new instruction is a new register for the decoder, even when two MOVEs write the same one.
    m_decoder.decoder.Update(m_bitfields.Document(), "", "", 0, 16, false);
    m_decoder.decoder.Update(m_bitfields.Document(), entry.docName, entry.name, second, 16, true);
    m_decoder.address = 0xDFF000u + offset;
}

void DebuggerCopperView::DrawContents()
{
    m_gutters.clear();
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    LoadCustomRegistersDef();
    LoadRegisterDocs();
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::Button("Live");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::BeginDisabled();
    ImGui::Button("Trace");
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Run the emulator to capture copper trace data");
    ImGui::Separator();
    ImGui::Checkbox("Show Documentation", &m_showDocs);
    ImGui::SameLine(0.0f, 20.0f);
    ImGui::Checkbox("Show Decoder", &m_showDecoder);
    ImGui::Spacing();

    const float height = ImGui::GetContentRegionAvail().y;
    const float top = m_showDocs ? std::max(50.0f, m_docSplit * height) : height;
    const float bottom = std::max(50.0f, height - m_docSplit * height - 4.0f);
    ImGui::BeginChild("##CopperTop", ImVec2(0, top));
    const float width = ImGui::GetContentRegionAvail().x;
    const bool decoder = m_showDecoder && width >= 304.0f;
    const float list = decoder ? std::min(width - 154.0f, std::max(150.0f, m_decoderSplit * width)) : width;
    ImGui::BeginChild("##CopperList", ImVec2(list, 0));
    DrawLiveMode();
    ImGui::EndChild();
    if (decoder) {
        ImGui::SameLine(0.0f, 0.0f);
        const float moved = DrawSplitter("##CopperDecoderSplitter", true, ImGui::GetContentRegionAvail().y);
        if (moved != 0.0f && list + moved >= 150.0f && list + moved <= width - 154.0f)
            m_decoderSplit = (list + moved) / width;
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::BeginChild("##CopperDecoder", ImVec2(0, 0));
        const bool canWrite = m_emulatorView != nullptr && m_decoder.decoder.HasRegister();
        m_decoder.Draw(canWrite ? std::function<bool()>([this] {
            return m_chipset.WriteCustom(m_decoderOffset, m_decoder.decoder.Value(), 16);
        })
                                : std::function<bool()>());
        ImGui::EndChild();
    }
    ImGui::EndChild();
    if (m_showDocs) {
        const float moved = DrawSplitter("##CopperSplitter", false, ImGui::GetContentRegionAvail().x);
        if (moved != 0.0f && top + moved >= 50.0f && bottom - moved >= 50.0f) m_docSplit = (top + moved) / height;
        ImGui::BeginChild("##CopperDocsBottom", ImVec2(0, bottom), false, ImGuiWindowFlags_HorizontalScrollbar);
        DrawDocPanel();
        ImGui::EndChild();
    }
}

void DebuggerCopperView::DrawLiveMode()
{
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    core::Custom snapshot{};
    if (running && !m_chipset.ReadCustom(snapshot)) {
        DrawCentredDisabled("Custom Registers unavailable");
        return;
    }
    if (running) {
        const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
        const uint64_t signature = emulator.GetMemoryRegionsSignature();
        if (signature != m_regionSignature) {
            m_regions = emulator.GetMemoryRegions();
            m_regionSignature = signature;
        }
    }
    ImGui::BeginDisabled(!running);
    ImGui::TextUnformatted("Copperlist Source:");
    ImGui::SameLine();
    ImGui::RadioButton("COP1LC", &m_source, CopperListModel::kCop1);
    ImGui::SameLine();
    ImGui::RadioButton("COP2LC", &m_source, CopperListModel::kCop2);
    ImGui::SameLine();
    ImGui::RadioButton("Custom", &m_source, CopperListModel::kCustom);
    if (m_source == CopperListModel::kCustom) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(100.0f);
        ImGui::InputText("##CopperAddr", m_customAddress, sizeof m_customAddress, ImGuiInputTextFlags_CharsHexadecimal);
    }
    ImGui::EndDisabled();
    bool valid = false;
    if (!running) {
        ImGui::TextDisabled("Start Address: $--------");
        m_live.Clear();
        m_startKnown = false;
    } else {
        m_start = CopperListModel::StartValue(m_source, snapshot, m_customAddress);
        m_startKnown = true;
        ImGui::Text("Start Address: $%08X", m_start);
        valid =
            m_live.Refresh(m_start, static_cast<int64_t>(m_chipset.FrameCount()), m_regions, m_registers.Document());
    }
    ImGui::Separator();
    if (running && !valid) {
        ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.5f, 1.0f), "Address $%08X is not in a valid memory region.", m_start);
        return;
    }
    PushFontRole(FontRole::Code);
    ImGui::BeginDisabled(!running);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("CopperTable", 5, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 48.0f);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableSetupColumn("Words", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        ImGui::TableSetupColumn("Instruction", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableSetupColumn("Details", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        const auto& rows = m_live.Rows();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const auto& row = rows[static_cast<size_t>(i)];
                const auto& instruction = row.instruction;
                std::string docName;
                bool named = false;
                if (instruction.type == core::CopperInstruction::Move) {
                    const auto entry =
                        core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), row.First() & 0x1FE);
                    docName = entry.docName;
                    named = !entry.name.empty();
                }
                ImGui::TableNextRow();
                const bool selected = row.address == m_selectedAddress;
                if (selected && named && instruction.type == core::CopperInstruction::Move) {
                    const auto entry =
                        core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), row.First() & 0x1FE);
                    m_bitfields.Load();
                    m_decoder.decoder.Update(m_bitfields.Document(), entry.docName, entry.name, row.Second(), 16, true);
                } else if (!selected && !docName.empty() && docName == m_docKey) {
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(60, 85, 75, 110));
                }
                ImGui::TableNextColumn();
                char id[40];
                std::snprintf(id, sizeof id, "##liverow_%X_%d", row.address, i);
                const ImVec2 cell = ImGui::GetCursorScreenPos();
                if (ImGui::Selectable(id, selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap) &&
                    instruction.type == core::CopperInstruction::Move)
                    SelectMoveInstruction(row.First(), row.Second(), row.address);
                ImGui::SetCursorScreenPos(cell);
                DrawGutter(row.address, i);
                ImGui::SameLine();
                ImGui::Text("%d", i + 1);
                ImGui::TableNextColumn();
                ImGui::Text("$%08X", row.address);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(instruction.rawText.c_str());
                ImGui::TableNextColumn();
                ImGui::TextColored(KindColour(instruction.type), "%s", instruction.mnemonic.c_str());
                ImGui::TableNextColumn();
                if (instruction.type == core::CopperInstruction::Move && named && onRegisterClick) {
                    ImGui::PushID(i);
                    if (ImGui::SmallButton(instruction.registerName.c_str()))
                        onRegisterClick(row.First() & 0x1FEu, row.Second());
                    ImGui::PopID();
                    ImGui::SameLine();
                    ImGui::Text("= $%04X", row.Second());
                } else {
                    ImGui::TextUnformatted(instruction.description.c_str());
                }
                if (instruction.isColor) {
                    ImGui::SameLine();
                    ImGui::ColorButton("##CopColor", ImVec4(instruction.red, instruction.green, instruction.blue, 1.0f),
                                       ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoPicker |
                                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                                       ImVec2(16, 16));
                }
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    PopFontRole();
}

void DebuggerCopperView::DrawGutter(uint32_t address, int rowIndex)
{
    const float h = ImGui::GetTextLineHeight();
    ImGui::PushID(rowIndex);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##cbp", ImVec2(h, h));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    m_gutters[address] = {at.x + h * 0.5f, at.y + h * 0.5f};
    if (!m_breakpoints) return;
    if (clicked) m_breakpoints->ToggleCopperBreakpointAt(address);
    const ImVec2 centre(at.x + h * 0.5f, at.y + h * 0.5f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (m_breakpoints->GetCopperBreakpointStatus(address).exists) {
        draw->AddCircleFilled(centre, 0.32f * h, IM_COL32(230, 70, 70, 255));
        if (hovered) ImGui::SetTooltip("Copper breakpoint \xe2\x80\x94 click to remove");
    } else if (hovered) {
        draw->AddCircle(centre, 0.32f * h, IM_COL32(230, 70, 70, 150), 0, 1.5f);
        ImGui::SetTooltip("Set Copper breakpoint at $%08X\n(breaks when the Copper executes this instruction)",
                          address);
    }
}

void DebuggerCopperView::DrawDocPanel()
{
    if (m_docKey.empty()) {
        DrawCentredDisabled("Select a MOVE instruction to view its register's documentation");
        return;
    }
    if (m_docKey != m_cachedDocName) {
        const auto text = core::ChipsetRegisterDescriptions::LookupDoc(m_docs.Document(), m_docKey);
        if (!text) {
            ImGui::TextDisabled("No documentation found for '%s'", m_docKey.c_str());
            return;
        }
        m_cachedDocName = m_docKey;
        m_cachedDoc = *text;
    }
    m_renderer.Print(m_cachedDoc);
    ImGui::Dummy(ImVec2(0, 20));
}

std::string DebuggerCopperView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    char text[160];
    if (m_startKnown) {
        std::snprintf(text, sizeof text, "start\t$%08X\n", m_start);
        out << text;
    }
    int n = 0;
    for (const auto& row : m_live.Rows()) {
        const bool bp = m_breakpoints && m_breakpoints->GetCopperBreakpointStatus(row.address).exists;
        std::snprintf(text, sizeof text, "row\t%d\t$%08X\t%s\t%s\t", ++n, row.address, row.instruction.rawText.c_str(),
                      row.instruction.mnemonic.c_str());
        out << text << row.instruction.description << (bp ? "\tbp" : "") << "\n";
    }
    for (const auto& [address, centre] : m_gutters) {
        std::snprintf(text, sizeof text, "gutter\t$%08X\t%.0f\t%.0f\n", address, centre[0], centre[1]);
        out << text;
    }
    char value[16];
    std::snprintf(value, sizeof value, "%04X", m_decoder.decoder.Value());
    out << "decoder\t" << m_decoder.decoder.Name() << "\t" << value << "\n";
    return out.str();
}

}  // namespace vsl::ui
