#include "ui/layout/FirstStartArrangement.h"

#include <imgui_internal.h>

#include <cmath>

namespace vsl::ui {

void FirstStartArrangement::Split(ImVec2 workPos, ImVec2 workSize, Rect& documents, Rect& emulator)
{
    const float width = std::floor(workSize.x * kDocumentsShare);
    documents = {workPos, ImVec2(width, workSize.y)};
    emulator = {ImVec2(workPos.x + width, workPos.y), ImVec2(workSize.x - width, workSize.y)};
}

FirstStartArrangement::Rect FirstStartArrangement::Prepare(ImVec2 workPos, ImVec2 workSize)
{
    Rect documents;
    Rect emulator;
    Split(workPos, workSize, documents, emulator);
    ImGuiWindowSettings* settings = ImGui::FindOrCreateWindowSettings(kEmulatorWindow);
    settings->Pos = ImVec2ih(static_cast<short>(emulator.pos.x), static_cast<short>(emulator.pos.y));
    settings->Size = ImVec2ih(static_cast<short>(emulator.size.x), static_cast<short>(emulator.size.y));
    return documents;
}

}  // namespace vsl::ui
