#include "ui/menu/ShortcutKeys.h"

#include <imgui.h>

namespace vsl::ui {

unsigned HeldModifiers()
{
    const ImGuiIO& io = ImGui::GetIO();
    return (io.KeyCtrl ? kModCtrl : 0u) | (io.KeyShift ? kModShift : 0u) | (io.KeyAlt ? kModAlt : 0u) |
           (io.KeySuper ? kModSuper : 0u);
}

bool ShortcutPressed(int glfwKey, unsigned mods, bool repeat)
{
    if (glfwKey < 0 || glfwKey >= static_cast<int>(IM_ARRAYSIZE(ImGuiIO::KeysDown))) return false;
    return HeldModifiers() == mods && ImGui::IsKeyPressed(glfwKey, repeat);
}

}  // namespace vsl::ui
