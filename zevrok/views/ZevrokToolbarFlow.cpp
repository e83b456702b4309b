/*
 * Wraps a toolbar's groups by their widths of the frame before: Begin reads the stored width and
 * lets Place choose a divider or a new line, then End measures the group and stores its width
 * under the id Begin was given.
 */
#include "zevrok/views/ZevrokToolbarFlow.h"

#include <imgui.h>

namespace vsl::ui::zev {

void ToolbarFlow::Begin(const char* groupId)
{
    id = groupId;
    // A group not measured yet counts as zero wide.
    Place(ImGui::GetStateStorage()->GetFloat(ImGui::GetID(groupId), 0.0f));
    ImGui::BeginGroup();
}

void ToolbarFlow::Place(float width)
{
    if (first) {
        first = false;
    } else {
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < ImGui::GetStyle().ItemSpacing.x + 1 + width) {
            ImGui::NewLine();
        } else {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 2), ImVec2(at.x, at.y + height - 2),
                                                ImGui::GetColorU32(ImGuiCol_Separator));
            ImGui::Dummy(ImVec2(1, height));
            ImGui::SameLine();
        }
    }
}

void ToolbarFlow::End()
{
    ImGui::EndGroup();
    if (id != nullptr) ImGui::GetStateStorage()->SetFloat(ImGui::GetID(id), ImGui::GetItemRectSize().x);
}

}  // namespace vsl::ui::zev
