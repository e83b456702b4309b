#pragma once

namespace vsl::ui {

// ImGui 1.86 indexes KeysDown by GLFW key code and has no named F1.
inline constexpr int kGlfwKeyF1 = 290;

}  // namespace vsl::ui
