#pragma once
// "Was this shortcut pressed?" for the menu's keys, from ImGui's key state (GLFW key codes) and the
// modifier flags. A key counts once, on the frame it goes down; the modifiers must match exactly.
//
// Threading: UI thread, inside an ImGui frame.

namespace vsl::ui {

enum KeyModifier : unsigned {
    kModNone = 0,
    kModCtrl = 1u << 0,
    kModShift = 1u << 1,
    kModAlt = 1u << 2,
    kModSuper = 1u << 3,
};

// The modifiers held now, as KeyModifier bits.
unsigned HeldModifiers();

// key went down this frame (auto-repeat counts only with repeat) while exactly mods are held.
bool ShortcutPressed(int glfwKey, unsigned mods, bool repeat = false);

}  // namespace vsl::ui
