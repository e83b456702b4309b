#include "ui/layout/WindowGeometry.h"

#include "ui/layout/UiIntrospection.h"

#include <imgui_internal.h>

namespace vsl::ui {

void PlaceWindow(const std::string& imguiName, const ImVec2* pos, const ImVec2* size)
{
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    if (ImGuiWindow* window = FindWindowByIdentity(imguiName)) {
        if (size != nullptr) {
            ImGui::SetWindowSize(window, *size, ImGuiCond_Always);
        }
        if (pos != nullptr) {
            ImGui::SetWindowPos(window, *pos, ImGuiCond_Always);
        }
        return;
    }
    // The title is either "label###identity" or the identity itself: prepare both.
    const std::string identity = ImGuiIdTail(imguiName.c_str());
    for (const std::string& key : {"###" + identity, identity}) {
        ImGuiWindowSettings* settings = ImGui::FindOrCreateWindowSettings(key.c_str());
        if (pos != nullptr) {
            settings->Pos = ImVec2ih(static_cast<short>(pos->x), static_cast<short>(pos->y));
        }
        if (size != nullptr) {
            settings->Size = ImVec2ih(static_cast<short>(size->x), static_cast<short>(size->y));
        }
    }
}

std::vector<std::string> IniWindowNames(std::string_view iniText)
{
    std::vector<std::string> names;
    constexpr std::string_view kHeader = "[Window][";
    size_t start = 0;
    while (start < iniText.size()) {
        size_t end = iniText.find('\n', start);
        if (end == std::string_view::npos) {
            end = iniText.size();
        }
        std::string_view line = iniText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.substr(0, kHeader.size()) == kHeader && line.size() > kHeader.size() && line.back() == ']') {
            names.emplace_back(line.substr(kHeader.size(), line.size() - kHeader.size() - 1));
        }
    }
    return names;
}

void ApplyLoadedWindowSettings(std::string_view iniText)
{
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    for (const std::string& name : IniWindowNames(iniText)) {
        ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        const ImGuiWindowSettings* settings = window != nullptr ? ImGui::FindWindowSettings(window->ID) : nullptr;
        if (settings == nullptr) {
            continue;
        }
        ImGui::SetWindowPos(window, ImVec2(settings->Pos.x, settings->Pos.y), ImGuiCond_Always);
        if (settings->Size.x > 0 && settings->Size.y > 0) {
            ImGui::SetWindowSize(window, ImVec2(settings->Size.x, settings->Size.y), ImGuiCond_Always);
        }
        ImGui::SetWindowCollapsed(window, settings->Collapsed, ImGuiCond_Always);
    }
}

}  // namespace vsl::ui
