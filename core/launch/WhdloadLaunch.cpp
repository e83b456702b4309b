#include "core/launch/WhdloadLaunch.h"

#include "core/launch/PathText.h"

#include <array>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

struct Kickstart {
    const char* file;
    const char* alternative;
    uintmax_t size;
};

constexpr std::array<Kickstart, 5> kKickstarts = {{
    {"kick33180.A500", "amiga-os-120.rom", 262144},
    {"kick34005.A500", "amiga-os-130.rom", 262144},
    {"kick40063.A600", "amiga-os-310-a600.rom", 524288},
    {"kick40068.A1200", "amiga-os-310-a1200.rom", 524288},
    {"kick40068.A4000", "amiga-os-310-a4000.rom", 524288},
}};

}  // namespace

const char* WhdloadPrefsModeName(int mode)
{
    switch (mode) {
    case 1: return "config";
    case 2: return "splash";
    case 3: return "both";
    default: return "none";
    }
}

bool WhdloadLaunch::IsArchiveExtension(const fs::path& path)
{
    const std::string extension = pathtext::LowerExtension(path);
    return extension == ".lha" || extension == ".lzh" || extension == ".lzx";
}

std::string WhdloadLaunch::SanitizeLabel(const std::string& text)
{
    if (text.empty()) return "Game";
    std::string label;
    for (const char c : text) {
        if (label.size() >= 30) break;
        const auto byte = static_cast<unsigned char>(c);
        const bool replace = byte < 0x20 || byte == 0x7F || c == '"' || c == ',' || c == '/' || c == ':' || c == '\\';
        label.push_back(replace ? '_' : c);
    }
    return label;
}

std::optional<WhdloadSource> WhdloadLaunch::Resolve(const fs::path& path, std::string& error)
{
    std::error_code ec;
    const fs::path canonical = path.empty() ? fs::path() : fs::weakly_canonical(path, ec);
    if (path.empty() || ec) {
        error = "no WHDLoad archive or directory given";
        return std::nullopt;
    }
    WhdloadSource source;
    source.inputPath = canonical;
    if (fs::is_directory(canonical, ec)) {
        source.gamePath = canonical;
        source.label = SanitizeLabel(pathtext::Utf8(canonical.filename()));
        return source;
    }
    if (!fs::is_regular_file(canonical, ec)) {
        error = "no such file or directory: " + pathtext::Utf8(canonical);
        return std::nullopt;
    }
    if (IsArchiveExtension(canonical)) {
        source.gamePath = canonical;
        source.isArchive = true;
        source.label = SanitizeLabel(pathtext::Utf8(canonical.stem()));
        return source;
    }
    const std::string extension = pathtext::LowerExtension(canonical);
    if (extension == ".slave" || extension == ".info") {
        const fs::path beside = canonical.parent_path() / canonical.stem();
        source.gamePath = fs::is_directory(beside, ec) ? beside : canonical.parent_path();
        source.label = SanitizeLabel(pathtext::Utf8(source.gamePath.filename()));
        return source;
    }
    error = "not a WHDLoad archive (.lha, .lzx), game directory, .slave or .info: " + pathtext::Utf8(canonical);
    return std::nullopt;
}

int WhdloadLaunch::InstallKickstarts(const fs::path& payloadDir, const fs::path& romDir,
                                     std::vector<std::string>* missing)
{
    const fs::path target = payloadDir / "Devs" / "Kickstarts";
    std::error_code ec;
    fs::create_directories(target, ec);
    int count = 0;
    for (const Kickstart& row : kKickstarts) {
        const fs::path file = target / row.file;
        if (fs::is_regular_file(fs::symlink_status(file, ec))) {
            ++count;
            continue;
        }
        bool copied = false;
        for (const char* name : {row.file, row.alternative}) {
            const fs::path candidate = romDir / name;
            std::error_code sizeError;
            if (!fs::is_regular_file(candidate, sizeError) || fs::file_size(candidate, sizeError) != row.size ||
                sizeError) {
                continue;
            }
            std::error_code copyError;
            if (fs::copy_file(candidate, file, fs::copy_options::none, copyError) && !copyError) {
                copied = true;
                break;
            }
        }
        if (copied) {
            ++count;
        } else if (missing) {
            missing->push_back(row.file);
        }
    }
    return count;
}

EmulatorLaunchProfile WhdloadLaunch::BuildProfile(const WhdloadSource& source, const fs::path& payloadDir,
                                                  const fs::path& savesDir, EmulatorLaunchProfile base)
{
    base.transientOverride = true;
    base.minimalBootRom = false;
    HostDirectoryMount dh0;
    dh0.enabled = true;
    dh0.device = HostMountDevice::DH0;
    dh0.backingType = source.isArchive ? HostMountBacking::Archive : HostMountBacking::Directory;
    dh0.path = source.gamePath;
    dh0.volumeLabel = source.label;
    dh0.readOnly = source.isArchive;
    dh0.bootPriority = -128;
    dh0.source = HostMountSource::WhdloadOverride;
    base.mounts[0] = dh0;
    HostDirectoryMount& dh1 = base.mounts[1];
    if (dh1.enabled) {
        dh1.bootPriority = -128;
        dh1.source = HostMountSource::WhdloadOverride;
        if (dh1.backingType != HostMountBacking::Hardfile && dh1.volumeLabel == dh0.volumeLabel) {
            dh1.volumeLabel += "_DH1";
        }
    }
    base.extraVolumesBefore = {ExtraVolume{"WHDLoad", "WHDLoad", payloadDir, false, 0}};
    base.extraVolumesAfter = {ExtraVolume{"WHDSaves", "WHDSaves", savesDir, false, -128}};
    return base;
}

}  // namespace vsl::core
