#pragma once
// The colours the chip-log windows (Blitter Operations, Register Operations) give who started an
// operation: the CPU in blue, the copper in orange, as text and as a row's tint.

#include <imgui.h>

namespace vsl::ui {

inline const ImVec4 kCpuText(0.3f, 0.7f, 1.0f, 1.0f);
inline const ImVec4 kCopperText(1.0f, 0.6f, 0.1f, 1.0f);
inline const ImVec4 kCpuTint(0.2f, 0.6f, 1.0f, 0.12f);
inline const ImVec4 kCopperTint(1.0f, 0.55f, 0.1f, 0.12f);

}  // namespace vsl::ui
