#include "ui/shell/KeyboardOwner.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {

namespace {

int& KeyboardClaimFrame()
{
    static int frame = -2;
    return frame;
}

}  // namespace

bool KeyboardTakenByTextOrModal()
{
    if (ImGui::GetCurrentContext() == nullptr) return false;
    const int frame = ImGui::GetFrameCount();
    const bool claimed = KeyboardClaimFrame() == frame || KeyboardClaimFrame() == frame - 1;
    return claimed || ImGui::GetIO().WantTextInput || ImGui::GetTopMostPopupModal() != nullptr;
}

void ClaimKeyboard()
{
    if (ImGui::GetCurrentContext() != nullptr) KeyboardClaimFrame() = ImGui::GetFrameCount();
}

}  // namespace vsl::ui
