#pragma once
// Draws rows of IdentifyPresentation as a two-column table (a field and its value). UI thread only.

#include "core/identify/IdentifyPresentation.h"
#include "ui/shell/TextureManager.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class IdentifyRows {
public:
    IdentifyRows() = delete;
    // A table with the given id and column titles; a link value calls openLink when clicked.
    static void Draw(const char* tableId, const char* fieldTitle, const char* valueTitle,
                     const std::vector<core::IdentifyRow>& rows,
                     const std::function<void(const std::string&)>& openLink,
                     const std::function<TextureManager::TextureName(const std::string& icon)>& iconFor = {});
    // A section's title over a separator line.
    static void Heading(const char* text);
};

}  // namespace vsl::ui
