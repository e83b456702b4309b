#pragma once
// Where the windows stood when the program last ended: ImGui's settings text (window positions,
// sizes, panel memberships) without the "[Table]" sections, which the table-layout store keeps.
// Written at exit into the profile folder, one file per screen profile, and loaded at the next start
// over the built-in arrangement and the active workspace's, so every window comes back where the
// user left it.
//
// UI thread only (ImGui's settings belong to it); no lock.

#include "core/settings/ScreenProfile.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vsl::ui {

class WindowLayoutFile {
public:
    WindowLayoutFile() = delete;

    static constexpr const char* kFileComment =
        "; Vislanto window places and sizes at the last exit. Delete to start with the default arrangement.\n";
    // Larger files are not ImGui's settings text and are not read.
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

    // "window_layout.ini" for Hires, "window_layout_lores.ini" for Lores, in the profile folder.
    static std::filesystem::path FileFor(core::ScreenProfile profile);

    // The file's settings text; none when it is missing, unreadable, too large or holds no window.
    static std::optional<std::string> Read(const std::filesystem::path& path);
    // Writes ImGui's live settings without table sections, safely (temporary file, then rename);
    // false with a sentence in error, the old file kept.
    static bool Save(const std::filesystem::path& path, std::string& error);
};

}  // namespace vsl::ui
