#pragma once
// What a WHDLoad launch needs besides the core's own installation of WHDLoad: the game the user
// chose (an archive, a game folder, a ".slave" or a ".info" icon), the Kickstart images copied into
// the installation, and the launch profile that boots the installation with the game as DH0 and the
// saved games on their own volume, for this run only.
//
// Stateless; any thread.

#include "core/launch/EmulatorLaunchProfile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct WhdloadSource {
    std::filesystem::path inputPath;  // the choice, canonical as far as it exists
    std::filesystem::path gamePath;   // what DH0 mounts: the game's folder or the archive
    std::string label;                // DH0's volume label, 1 to 30 bytes
    bool isArchive = false;
};

// The word of a prefs mode: "none", "config", "splash" or "both" (anything else is "none").
const char* WhdloadPrefsModeName(int mode);

class WhdloadLaunch {
public:
    static bool IsArchiveExtension(const std::filesystem::path& path);
    static std::string SanitizeLabel(const std::string& text);
    // Empty with a sentence in error when the choice is no WHDLoad game.
    static std::optional<WhdloadSource> Resolve(const std::filesystem::path& path, std::string& error);
    // Copies the Kickstart images WHDLoad looks for from the ROM folder into payload/Devs/Kickstarts
    // (never over a file); the number present afterwards, the names missing appended to `missing`.
    static int InstallKickstarts(const std::filesystem::path& payloadDir, const std::filesystem::path& romDir,
                                 std::vector<std::string>* missing);
    static EmulatorLaunchProfile BuildProfile(const WhdloadSource& source, const std::filesystem::path& payloadDir,
                                              const std::filesystem::path& savesDir, EmulatorLaunchProfile base);
};

}  // namespace vsl::core
