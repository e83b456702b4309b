#include "ui/debugger/DrawnRows.h"

#include <imgui.h>

namespace vsl::ui {

void DrawnRows::Clear()
{
    m_lines.clear();
    m_places.clear();
}

void DrawnRows::PlaceLastItem(const std::string& name)
{
    // A cell scrolled out of sight cannot be clicked.
    if (!ImGui::IsItemVisible()) return;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_places[name] = {int((min.x + max.x) / 2), int((min.y + max.y) / 2)};
}

std::string DrawnRows::Text() const
{
    std::string text = "summary\t" + m_summary + "\n";
    for (const std::string& line : m_lines) text += line + "\n";
    for (const auto& [name, at] : m_places)
        text += name + "\t" + std::to_string(at[0]) + "\t" + std::to_string(at[1]) + "\n";
    return text;
}

}  // namespace vsl::ui
