#pragma once
// The notice above the emulator's picture when a machine runs on AROS, the free Kickstart, because
// the ROM it would boot is not in the ROM folder.

#include <filesystem>
#include <string>

namespace vsl::ui {

// kickstart: the machine's "puae_kickstart" setting ("auto" when unset); modelId: the preset's
// short name. Empty when no notice is due.
std::string KickstartNoticeText(const std::string& kickstart, const std::string& modelId,
                                const std::filesystem::path& romFolder);

}  // namespace vsl::ui
