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
    // A company's logo for a row that names one, at its own proportions.
    struct Logo {
        TextureManager::TextureName texture = 0;
        int width = 0;
        int height = 0;
    };
    // A table with the given id and column titles; a link value calls openLink when clicked. A row
    // with a logo key draws logoFor's picture 1.5 lines high before its value.
    static void Draw(const char* tableId, const char* fieldTitle, const char* valueTitle,
                     const std::vector<core::IdentifyRow>& rows,
                     const std::function<void(const std::string&)>& openLink,
                     const std::function<TextureManager::TextureName(const std::string& icon)>& iconFor = {},
                     const std::function<Logo(const std::string& key)>& logoFor = {});
    // A section's title over a separator line.
    static void Heading(const char* text);
};

}  // namespace vsl::ui
