#include "core/settings/ScreenProfile.h"

namespace vsl::core {

std::optional<ScreenProfile> ParseScreenProfile(std::string_view text)
{
    if (text == "hires") {
        return ScreenProfile::Hires;
    }
    if (text == "lores") {
        return ScreenProfile::Lores;
    }
    return std::nullopt;
}

const char* ScreenProfileName(ScreenProfile profile)
{
    return profile == ScreenProfile::Lores ? "lores" : "hires";
}

const char* TableLayoutFileName(ScreenProfile profile)
{
    return profile == ScreenProfile::Lores ? "table_layout_lores.ini" : "table_layout.ini";
}

}  // namespace vsl::core
