#include "ui/debugger/MemoryAnnotationsView.h"

#include "ui/debugger/AddressLink.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

const char* const kKinds[] = {"Comment", "Label", "Block"};

// The table's text columns in their order, by the store's field numbers.
constexpr int kColumnFields[] = {MemoryAnnotationsModel::kLabel, MemoryAnnotationsModel::kComment,
                                 MemoryAnnotationsModel::kBlock};

// Cells show tabs and line ends as blanks, so a dump line stays one line.
std::string OneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

MemoryAnnotationsView::MemoryAnnotationsView(core::MemoryAnnotations* store)
    : View({kName, kIdentity, std::string(icons::kIconTag) + " Annotations", "", icons::kIconTag, ImVec2(560, 360)}),
      m_model(store)
{}

void MemoryAnnotationsView::Note(const char* kind, const std::string& name)
{
    const auto c = ItemCentre();
    m_drawn += fmt::format("{}\t{}\t{}\t{}\n", kind, name, int(c[0]), int(c[1]));
}

void MemoryAnnotationsView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    if (m_model.Store() == nullptr) {
        ImGui::TextDisabled("Annotation store unavailable.");
        m_lastDrawn = m_drawn;
        return;
    }
    DrawAddRow();
    ImGui::Separator();
    if (m_model.Store()->Entries().empty()) {
        ImGui::TextDisabled("No annotations defined.");
    } else {
        DrawTable();
    }
    m_model.ApplyPending();
    m_lastDrawn = m_drawn;
}

void MemoryAnnotationsView::DrawAddRow()
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Address");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f);
    bool add = ImGui::InputText("##addaddr", m_newAddress, sizeof m_newAddress,
                                ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue);
    Note("control", "address");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    // The combo's own centre, taken before a list it opens becomes the current window.
    const ImVec2 combo = ImGui::GetCursorScreenPos();
    m_drawn +=
        fmt::format("control\tkind\t{}\t{}\n", int(combo.x + 50.0f), int(combo.y + ImGui::GetFrameHeight() * 0.5f));
    if (ImGui::BeginCombo("##addtype", kKinds[std::clamp(m_newKind, 0, 2)])) {
        for (int kind = 0; kind < 3; ++kind) {
            if (ImGui::Selectable(kKinds[kind], kind == m_newKind)) m_newKind = kind;
            Note("item", kKinds[kind]);
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 70.0f, 40.0f));
    add |= ImGui::InputText("##addtext", m_newText, sizeof m_newText, ImGuiInputTextFlags_EnterReturnsTrue);
    Note("control", "text");
    ImGui::SameLine();
    add |= ImGui::Button((std::string(icons::kIconPlus) + " Add").c_str());
    Note("control", "add");
    if (add && m_model.Add(m_newKind, m_newAddress, m_newText)) {
        m_newAddress[0] = '\0';
        m_newText[0] = '\0';
    }
    m_drawn += fmt::format("form\t{}\t{}\t{}\n", kKinds[std::clamp(m_newKind, 0, 2)], m_newAddress, m_newText);
}

void MemoryAnnotationsView::DrawTable()
{
    PushFontRole(FontRole::Memory);
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                  ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("##annotations_table", 5, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("Label", ImGuiTableColumnFlags_WidthStretch, 0.25f);
        ImGui::TableSetupColumn("Comment", ImGuiTableColumnFlags_WidthStretch, 0.4f);
        ImGui::TableSetupColumn("Block", ImGuiTableColumnFlags_WidthStretch, 0.35f);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, 30.0f);
        ImGui::TableHeadersRow();
        for (const auto& [address, annotation] : m_model.Store()->Entries()) {
            ImGui::PushID(int(address));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (m_addressContext != nullptr && m_addressContext->breakpoints != nullptr) {
                DrawAddressLink("annot", address, "$%08X", *m_addressContext, AddressLinkHost::DebuggerWindow,
                                AddressDefault::ShowInMemory);
            } else {
                ImGui::Text("$%08X", address);
            }
            for (int column = 0; column < 3; ++column) {
                ImGui::TableSetColumnIndex(column + 1);
                DrawCell(address, annotation, kColumnFields[column]);
                if (column == 0) {
                    const auto c = ItemCentre();
                    m_drawn +=
                        fmt::format("row\t{:08X}\t{}\t{}\t{}\t{}\t{}\n", address, OneLine(annotation.label),
                                    OneLine(annotation.comment), OneLine(annotation.block), int(c[0]), int(c[1]));
                }
            }
            ImGui::TableSetColumnIndex(4);
            if (ImGui::SmallButton((std::string(icons::kIconTrash) + "##del").c_str())) m_model.MarkDelete(address);
            Note("delete", fmt::format("{:08X}", address));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    PopFontRole();
}

void MemoryAnnotationsView::DrawCell(uint32_t address, const core::Annotation& annotation, int field)
{
    ImGui::PushID(field);
    if (m_model.IsEditing(address, field)) {
        ImGui::SetNextItemWidth(-1.0f);
        if (field == MemoryAnnotationsModel::kBlock) {
            ImGui::InputTextMultiline("##edit", m_edit, sizeof m_edit,
                                      ImVec2(-1.0f, ImGui::GetTextLineHeight() * 4.0f));
            if (ImGui::IsItemDeactivatedAfterEdit()) {
                m_model.Buffer() = m_edit;
                m_model.CommitEdit();
            }
        } else if (ImGui::InputText("##edit", m_edit, sizeof m_edit, ImGuiInputTextFlags_EnterReturnsTrue)) {
            m_model.Buffer() = m_edit;
            m_model.CommitEdit();
        }
        m_drawn += fmt::format("edit\t{:08X}\t{}\n", address, field);
        ImGui::PopID();
        return;
    }
    const std::string& text = MemoryAnnotationsModel::Field(annotation, field);
    if (text.empty()) {
        ImGui::TextDisabled("-");
    } else {
        ImGui::TextUnformatted(text.c_str());
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        m_model.BeginEdit(address, field);
        const std::string& start = m_model.Buffer();
        const size_t length = std::min(start.size(), sizeof m_edit - 1);
        std::memcpy(m_edit, start.data(), length);
        m_edit[length] = '\0';
    }
    ImGui::PopID();
}

std::string MemoryAnnotationsView::Describe() const
{
    if (!IsOpen()) return {};
    return m_lastDrawn;
}

}  // namespace vsl::ui
