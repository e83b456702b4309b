#include "emulator/EmulatorOptionDefaults.h"

#include <utility>

namespace vsl::core {

std::string_view EmulatorOptionDefault(std::string_view key)
{
    static constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
        {"puae_kickstart", "auto"},     {"puae_video_resolution", "lores"}, {"puae_video_vresolution", "single"},
        {"puae_video_standard", "PAL"}, {"puae_floppy_speed", "100"},
    };
    for (const auto& [name, value] : kDefaults) {
        if (name == key) return value;
    }
    return {};
}

}  // namespace vsl::core
