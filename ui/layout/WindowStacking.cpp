#include "ui/layout/WindowStacking.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace vsl::ui {

void WindowStacking::KeepOver(ImGuiWindow* base, std::vector<ImGuiWindow*> companions)
{
    if (base == nullptr || !base->Active) return;
    ImVector<ImGuiWindow*>& windows = GImGui->Windows;
    companions.erase(std::remove_if(companions.begin(), companions.end(),
                                    [&](ImGuiWindow* window) {
                                        return window == nullptr || window == base || !window->Active ||
                                               !windows.contains(window);
                                    }),
                     companions.end());
    std::sort(companions.begin(), companions.end(), [](ImGuiWindow* a, ImGuiWindow* b) {
        return ImGui::FindWindowDisplayIndex(a) < ImGui::FindWindowDisplayIndex(b);
    });
    // The display list runs back to front; each companion behind the base goes right above it, after
    // the companions moved before it.
    int lifted = 0;
    for (ImGuiWindow* window : companions) {
        const int at = windows.index_from_ptr(windows.find(window));
        const int under = windows.index_from_ptr(windows.find(base));
        if (at > under) continue;
        windows.erase(windows.Data + at);
        windows.insert(windows.Data + under + lifted, window);
        ++lifted;
    }
}

}  // namespace vsl::ui
