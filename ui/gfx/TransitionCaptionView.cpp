/*
 * Reads the transition manager's state, without changing it, and draws the matching caption for
 * the current frame. The texts are built first, then measured, because their sizes decide where
 * they are placed.
 */
#include "ui/gfx/TransitionCaptionView.h"

#include "ui/gfx/TransitionCaption.h"
#include "ui/gfx/WorkspaceTransitionManager.h"

#include <imgui.h>

#include <cfloat>
#include <string>

namespace vsl::ui {
namespace {

void DrawOutlined(ImDrawList* list, ImFont* font, ImVec2 position, const std::string& text, unsigned alpha)
{
    const float size = font->FontSize;
    const ImU32 outline = IM_COL32(0, 0, 0, alpha);
    // Offsets of -2, 0 and 2 without the centre give eight black copies around the text. The white
    // copy comes last so that it covers their overlap.
    for (int dy = -2; dy <= 2; dy += 2) {
        for (int dx = -2; dx <= 2; dx += 2) {
            if (dx == 0 && dy == 0) continue;
            list->AddText(font, size, ImVec2(position.x + static_cast<float>(dx), position.y + static_cast<float>(dy)),
                          outline, text.c_str());
        }
    }
    list->AddText(font, size, position, IM_COL32(255, 255, 255, alpha), text.c_str());
}

ImVec2 Measure(ImFont* font, const std::string& text)
{
    // FLT_MAX and a wrap width of 0 keep the text on one line, so the width is that of the whole
    // caption.
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str());
}

}  // namespace

void DrawTransitionCaption(const WorkspaceTransitionManager& transitions, ImFont* titleFont, ImFont* subtitleFont)
{
    // The manager resets elapsed when it goes from kShowOld to kBlend. Drawn earlier, the caption
    // would take its fade from the previous transition.
    if (transitions.state != WorkspaceTransitionManager::kBlend &&
        transitions.state != WorkspaceTransitionManager::kShowNew)
        return;
    if (titleFont == nullptr) titleFont = ImGui::GetFont();
    if (subtitleFont == nullptr) subtitleFont = ImGui::GetFont();

    std::string name;
    std::string author;
    const int index = transitions.currentIndex;
    // An index outside the list leaves both strings empty; the title is still drawn.
    if (index >= 0 && index < static_cast<int>(transitions.transitions.size())) {
        name = transitions.transitions[static_cast<size_t>(index)].name;
        author = transitions.transitions[static_cast<size_t>(index)].author;
    }
    const std::string title = CaptionText(transitions.targetWorkspace);
    const std::string subtitle = CaptionSubtitle(name, author);
    const ImVec2 titleSize = Measure(titleFont, title);
    const ImVec2 subtitleSize = Measure(subtitleFont, subtitle);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const CaptionPlacement place =
        PlaceCaption(display.x, display.y, titleSize.x, titleSize.y, subtitleSize.x, subtitleSize.y);
    // The fade reaches 0 when elapsed is twice the duration, which is also when the manager ends
    // the hold.
    const unsigned alpha = CaptionAlphaByte(transitions.elapsed, transitions.duration);

    ImDrawList* list = ImGui::GetForegroundDrawList();
    DrawOutlined(list, titleFont, ImVec2(place.titleX, place.titleY), title, alpha);
    DrawOutlined(list, subtitleFont, ImVec2(place.subtitleX, place.subtitleY), subtitle, alpha);
}

}  // namespace vsl::ui
