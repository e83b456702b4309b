#include "ui/menu/DialogWidgets.h"

#include <imgui.h>

#include <cfloat>

namespace vsl::ui {

namespace {

constexpr float kButtonWidth = 120.0f;
const ImVec4 kErrorColour(1.0f, 0.35f, 0.35f, 1.0f);

}  // namespace

bool DialogButton(const char* label, bool enabled)
{
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label, ImVec2(kButtonWidth, 0.0f));
    ImGui::EndDisabled();
    return pressed;
}

bool CancelButton()
{
    ImGui::SameLine();
    return DialogButton("Cancel");
}

bool NameField(const char* id, char* buffer, std::size_t size)
{
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    return ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
}

void ErrorLine(const std::string& error)
{
    if (error.empty()) return;
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
    ImGui::TextWrapped("%s", error.c_str());
    ImGui::PopStyleColor();
}

void NameCombo(const char* id, const std::vector<std::string>& names, int& index, const char* emptyText)
{
    ImGui::SetNextItemWidth(-FLT_MIN);
    const char* preview = names.empty() ? emptyText : names[static_cast<std::size_t>(index)].c_str();
    if (!ImGui::BeginCombo(id, preview)) return;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool selected = static_cast<int>(i) == index;
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(names[i].c_str(), selected)) index = static_cast<int>(i);
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void ClampIndex(int& index, std::size_t size)
{
    if (index < 0 || static_cast<std::size_t>(index) >= size) index = 0;
}

}  // namespace vsl::ui
