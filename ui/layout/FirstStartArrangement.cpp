/*
 * Computes two side-by-side rectangles from the main viewport's work area and moves the two named
 * windows into them.
 */
#include "ui/layout/FirstStartArrangement.h"

#include <imgui_internal.h>

#include <cmath>

namespace vsl::ui {

void FirstStartArrangement::Split(ImVec2 workPos, ImVec2 workSize, Rect& documents, Rect& emulator)
{
    // Rounded down so the shared edge falls on a whole pixel: a width of 1366 gives 546 on the
    // left and the remaining 820 on the right.
    const float width = std::floor(workSize.x * kDocumentsShare);
    documents = {workPos, ImVec2(width, workSize.y)};
    emulator = {ImVec2(workPos.x + width, workPos.y), ImVec2(workSize.x - width, workSize.y)};
}

bool FirstStartArrangement::Apply(const char* documentsWindow, const char* emulatorWindow)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    Rect documents;
    Rect emulator;
    Split(viewport->WorkPos, viewport->WorkSize, documents, emulator);
    bool placed = true;
    for (const auto& [name, rect] : {std::pair{documentsWindow, documents}, std::pair{emulatorWindow, emulator}}) {
        // A missing window does not stop the other from being placed; the false result tells the
        // caller so.
        if (ImGui::FindWindowByName(name) == nullptr) {
            placed = false;
            continue;
        }
        ImGui::SetWindowPos(name, rect.pos);
        ImGui::SetWindowSize(name, rect.size);
    }
    return placed;
}

}  // namespace vsl::ui
