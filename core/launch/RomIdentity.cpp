#include "core/launch/RomIdentity.h"

#include <fmt/format.h>

#include <tuple>

namespace vsl::core {

std::string RomIdentity::DisplayName() const
{
    if (identified && !name.empty()) return name;
    return path.filename().string();
}

std::string RomIdentity::VersionLabel() const
{
    if (!identified) return {};
    return fmt::format("Kickstart {}.{} (rev {}.{})", releaseMajor, releaseMinor, version, revision);
}

std::string RomIdentity::DetailLine() const
{
    std::string line;
    if (size != 0) {
        line = fmt::format("{} KB", size / 1024);
        if (!identified) return line + ", not in the ROM database";
        line += ", ";
    } else if (!identified) {
        return {};
    }
    line += fmt::format("CRC {:08X}", crc32);
    if (!model.empty()) line += ", " + model;
    if (encrypted) line += ", encrypted";
    return line;
}

bool OlderRom(const RomIdentity& a, const RomIdentity& b)
{
    const auto ka = std::tie(a.releaseMajor, a.releaseMinor, a.version, a.revision);
    const auto kb = std::tie(b.releaseMajor, b.releaseMinor, b.version, b.revision);
    if (ka != kb) return ka < kb;
    return a.path < b.path;
}

}  // namespace vsl::core
