#pragma once
// The guides of the Help menu, in menu order, and where their pages are.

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

// The first page of the guides, and the page listing them all ("All Guides").
inline constexpr const char* kGettingStartedPage = "getting-started.html";
inline constexpr const char* kGuidesIndexPage = "index.html";

// websiteBase + "docs/" + page; empty when there is no website address.
inline std::string DocumentationAddress(const std::string& websiteBase, const std::string& page)
{
    return websiteBase.empty() ? std::string() : websiteBase + "docs/" + page;
}

}  // namespace vsl::ui
