#pragma once
// The View menu's own rows (apart from the window table, the panels and the workspaces): fonts,
// text size and the appearance editor.

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct ViewMenuState {
    std::vector<std::string> fontNames;
    std::string currentFontName;
    std::function<void(const std::string& name)> onSelectFont;
    std::function<void(int step)> onStepTextSize;  // +1 larger, -1 smaller, 0 reset
    std::function<void()> onShowAppearance;
};

}  // namespace vsl::ui
