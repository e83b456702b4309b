#pragma once
// The colour that stands for one of the machine's memory regions wherever the debugger marks which
// region an address lies in: ten colours by the region's index in the emulator's region list.

#include <imgui.h>

namespace vsl::ui {

// Index modulo 10 of the table; a negative index (no region) gives a translucent grey.
ImU32 GetMemRegionColor(int index);

}  // namespace vsl::ui
