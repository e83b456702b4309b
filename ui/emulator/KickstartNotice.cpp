#include "ui/emulator/KickstartNotice.h"

#include "core/launch/MachineRoms.h"

#include <system_error>

namespace vsl::ui {

std::string KickstartNoticeText(const std::string& kickstart, const std::string& modelId,
                                const std::filesystem::path& romFolder)
{
    if (kickstart == "aros") return {};
    auto missing = [&](const std::string& name) {
        return "No " + name + " in the ROM folder: this " + modelId + " is running AROS, the free Kickstart.";
    };
    if (kickstart.empty() || kickstart == "auto") {
        for (const std::string& name : core::PresetRomNames(modelId)) {
            if (!core::FindPresetRom(romFolder, name, {})) return missing(name);
        }
        return {};
    }
    const std::filesystem::path chosen(kickstart);
    if (!chosen.has_parent_path()) {
        return core::FindPresetRom(romFolder, kickstart, {}) ? std::string() : missing(kickstart);
    }
    std::error_code ec;
    if (!std::filesystem::exists(chosen, ec) || ec) {
        return "The Kickstart " + chosen.filename().string() +
               " is not there: this machine is running AROS, the free Kickstart.";
    }
    return {};
}

}  // namespace vsl::ui
