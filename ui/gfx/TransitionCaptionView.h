#pragma once
// Draws the workspace-switch caption on ImGui's foreground draw list while a transition blends or
// holds the new picture (states 4 and 5); draws nothing otherwise. Call inside an ImGui frame that is
// rendered over the finished picture. A null font means ImGui's current font.

struct ImFont;

namespace vsl::ui {

class WorkspaceTransitionManager;

void DrawTransitionCaption(const WorkspaceTransitionManager& transitions, ImFont* titleFont, ImFont* subtitleFont);

}  // namespace vsl::ui
