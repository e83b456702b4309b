#include "ui/shell/FontRoles.h"

#include "core/settings/PrivateFeaturesFlag.h"
#include "ui/shell/FontManager.h"

namespace vsl::ui {

namespace {

// The roles pushed and not yet popped; ImVector allocates through ImGui's allocator.
ImVector<int>& RoleStack()
{
    static ImVector<int> stack;
    return stack;
}

std::size_t Index(FontRole role)
{
    return static_cast<std::size_t>(role);
}

bool ValidRole(FontRole role)
{
    return static_cast<int>(role) >= 0 && static_cast<int>(role) < static_cast<int>(FontRoles::kCount);
}

}  // namespace

FontRoles& GlobalFontRoles()
{
    static FontRoles roles;
    return roles;
}

void FontRoles::Configure(const core::FontPrefs& prefs, const FontManager& manager)
{
    for (std::size_t role = 0; role < kCount; ++role) {
        ImFont* sized = manager.GetRoleFont(role);
        const std::string& face = prefs.roles[role].face;
        fonts[role] = sized ? sized : (face.empty() ? nullptr : manager.GetFont(face));
        scales[role] = role == 0 ? 1.0f : prefs.roles[role].scale;
    }
}

void FontRoles::RequestStep(FontRole role, int delta)
{
    RequestStepAtFrame(role, delta, ImGui::GetFrameCount());
}

bool FontRoles::RequestStepAtFrame(FontRole role, int delta, int frame)
{
    if (!ValidRole(role) || lastStepFrame[Index(role)] == frame) return false;
    lastStepFrame[Index(role)] = frame;
    pendingSteps[Index(role)] += delta;
    return true;
}

std::array<int, FontRoles::kCount> FontRoles::TakePendingSteps()
{
    std::array<int, kCount> steps = pendingSteps;
    pendingSteps.fill(0);
    return steps;
}

int WheelStepFor(FontRole role, bool ctrlHeld, float wheel, bool windowHovered)
{
    if (role == FontRole::Interface || !ctrlHeld || wheel == 0.0f || !windowHovered) return 0;
    return wheel > 0.0f ? 1 : -1;
}

void PushFontRole(FontRole role)
{
    const FontRoles& roles = GlobalFontRoles();
    ImFont* font = ValidRole(role) ? roles.fonts[Index(role)] : nullptr;
    // Sizes are baked into the atlas: a role without a font of its own keeps the current one.
    ImGui::PushFont(font ? font : ImGui::GetFont());
    RoleStack().push_back(static_cast<int>(role));
}

void PopFontRole()
{
    ImVector<int>& stack = RoleStack();
    if (stack.empty()) return;  // unbalanced pop: ignore rather than corrupt ImGui's font stack
    ImGui::PopFont();
    const FontRole role = static_cast<FontRole>(stack.back());
    stack.pop_back();

    const ImGuiIO& io = ImGui::GetIO();
    if (role == FontRole::Interface || !io.KeyCtrl || io.MouseWheel == 0.0f) return;
    const int step =
        WheelStepFor(role, io.KeyCtrl, io.MouseWheel, ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows));
    if (step != 0) GlobalFontRoles().RequestStep(role, step);
}

const char* FontRoleName(FontRole role)
{
    switch (role) {
    case FontRole::Interface: return "Interface";
    case FontRole::Code: return "Code & registers";
    case FontRole::Memory: return "Memory & hex";
    case FontRole::Console: return "Console & logs";
    }
    return "";
}

const char* FontRoleWindows(FontRole role)
{
    switch (role) {
    case FontRole::Interface: return "Menus, title bars, tabs, toolbars and every window not listed below.";
    case FontRole::Code:
        return "Disassembly, Profile, Copper, CPU, Custom Registers, CIA Registers, Call Stack, Blitter Operations, "
               "Register Operations, Breakpoints, Hunk viewer.";
    case FontRole::Memory:
        return core::PrivateFeaturesFlag() ? "Memory, Zevrok Memory, Block (hex), Annotations."
                                           : "Memory, Block (hex), Annotations.";
    case FontRole::Console: return "Debugger Console, Log, MCP Activity.";
    }
    return "";
}

}  // namespace vsl::ui
