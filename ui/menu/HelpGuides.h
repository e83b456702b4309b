#pragma once
// The online guides of the Help menu, in menu order, and the documentation addresses.

#include <array>
#include <string>

namespace vsl::ui {

struct HelpGuide {
    const char* label;
    const char* page;
};

inline constexpr std::array<HelpGuide, 7> kHelpGuides{{
    {"Explorer", "explorer.html"},
    {"Archivist", "archivist.html"},
    {"Tinkerer", "tinkerer.html"},
    {"Curious", "curious.html"},
    {"Pirate", "pirate.html"},
    {"Developer", "developer.html"},
    {"AI Enthusiast", "ai.html"},
}};

// websiteBase + "docs/" + page; empty when there is no website address.
inline std::string DocumentationAddress(const std::string& websiteBase, const std::string& page)
{
    return websiteBase.empty() ? std::string() : websiteBase + "docs/" + page;
}

}  // namespace vsl::ui
