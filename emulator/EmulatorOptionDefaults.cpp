#include "emulator/EmulatorOptionDefaults.h"

#include "core/launch/EmulatorOptions.h"

namespace vsl::core {

std::string_view ProgramOptionDefault(std::string_view key)
{
    if (key == "puae_kickstart") return "auto";
    return EmulatorOptionDefault(key);
}

}  // namespace vsl::core
