#include "ui/shell/KeyboardOwner.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {

bool KeyboardTakenByTextOrModal()
{
    if (ImGui::GetCurrentContext() == nullptr) return false;
    return ImGui::GetIO().WantTextInput || ImGui::GetTopMostPopupModal() != nullptr;
}

}  // namespace vsl::ui
