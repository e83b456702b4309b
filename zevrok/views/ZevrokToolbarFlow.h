#pragma once
// A toolbar whose groups of widgets flow onto the next line as a whole when the window is too narrow
// for them: each group's width of the previous frame is kept in ImGui's state storage under the
// group's id, and a group that no longer fits starts a new line one frame after it stopped fitting.
// Groups on one line stand behind a thin divider.
//
// UI thread only, inside a window.

namespace vsl::ui::zev {

struct ToolbarFlow {
    float height = 0;  // of the dividers
    bool first = true;
    const char* id = nullptr;

    explicit ToolbarFlow(float dividerHeight) : height(dividerHeight) {}
    // Starts a group: the first of the flow where it is, any other behind a divider or on a new line.
    void Begin(const char* groupId);
    // Ends the group begun last and keeps its width for the next frame.
    void End();
    // Places the next item of the given width as a group is placed (a text measured this frame).
    void Place(float width);
};

}  // namespace vsl::ui::zev
