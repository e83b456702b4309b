#pragma once
// Whether the interface is arranged for a large screen (Hires) or a small one (Lores). The profile
// selects the workspace layout, the table-layout file and the settings kept per profile.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vsl::core {

enum class ScreenProfile : int32_t { Hires = 0, Lores = 1 };

// Exactly "hires" or "lores"; other letter cases, blanks and the empty text give no value.
std::optional<ScreenProfile> ParseScreenProfile(std::string_view text);

// The profile's text in files: "lores" for Lores, "hires" for every other value.
const char* ScreenProfileName(ScreenProfile profile);

// The table-layout file name (without folder) of a profile.
const char* TableLayoutFileName(ScreenProfile profile);

}  // namespace vsl::core
