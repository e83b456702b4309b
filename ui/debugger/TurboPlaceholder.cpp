#include "ui/debugger/TurboPlaceholder.h"

#include "ui/menu/IconsFontAwesome6.h"

#include <imgui.h>

namespace vsl::ui {

void DrawTurboSuppressedPlaceholder()
{
    const char* label = "Turbo Enabled";
    ImGui::SetWindowFontScale(3.0f);
    const ImVec2 glyph = ImGui::CalcTextSize(icons::kIconForwardFast);
    ImGui::SetWindowFontScale(1.0f);
    const ImVec2 text = ImGui::CalcTextSize(label);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 free = ImGui::GetContentRegionAvail();
    const ImVec2 start = ImGui::GetCursorPos();
    ImGui::SetCursorPos(
        ImVec2(start.x + (free.x - glyph.x) * 0.5f, start.y + (free.y - (glyph.y + spacing + text.y)) * 0.5f));
    ImGui::SetWindowFontScale(3.0f);
    ImGui::TextDisabled("%s", icons::kIconForwardFast);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::SetCursorPosX(start.x + (free.x - text.x) * 0.5f);
    ImGui::TextDisabled("%s", label);
}

}  // namespace vsl::ui
