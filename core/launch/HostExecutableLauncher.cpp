#include "core/launch/HostExecutableLauncher.h"

#include "core/disk/content/AmigaTextCodec.h"
#include "core/launch/PathText.h"

#include "core/launch/UaeConfigBuilder.h"

#include <array>
#include <fstream>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

bool FullyAbsolute(const fs::path& path)
{
    return path.is_absolute() && path.has_root_directory();
}

// The host name as the guest reads it from the mounted folder: in ISO 8859-1, converted as every
// import converts a host name; nothing when the guest cannot name it.
std::optional<std::string> GuestName(const fs::path& program, std::string& error)
{
    std::optional<std::string> name = AmigaTextCodec::NameFromUtf8(pathtext::GenericUtf8(program.filename()));
    if (!name) error = "program filename has a character that Amiga names cannot hold (they are ISO 8859-1)";
    return name;
}

}  // namespace

bool HostExecutableLauncher::ValidateHunk(const fs::path& program, std::string& error)
{
    error.clear();
    if (!FullyAbsolute(program)) {
        error = "program path must be absolute";
        return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(program, ec);
    if (ec || !fs::is_regular_file(status)) {
        error = "program does not exist or is not a regular file";
        return false;
    }
    std::array<char, 4> magic{};
    std::ifstream in(program, std::ios::binary);
    if (!in || !in.read(magic.data(), static_cast<std::streamsize>(magic.size()))) {
        error = "program is too small to be an Amiga HUNK executable";
        return false;
    }
    if (magic != std::array<char, 4>{0x00, 0x00, 0x03, static_cast<char>(0xF3)}) {
        error = "program does not begin with the HUNK_HEADER magic";
        return false;
    }
    const std::string name = pathtext::GenericUtf8(program.filename());
    if (name.empty() || name.find_first_of("\n\r\":") != std::string::npos) {
        error = "program filename contains a character that AmigaDOS cannot launch safely";
        return false;
    }
    return GuestName(program, error).has_value();
}

std::string HostExecutableLauncher::BuildStartupSequence(const std::string& programName)
{
    // A program named by its path ("DH1:name") that does not read its arguments leaves AROS's boot
    // shell printing its prompt twice when that line ends the script ("1> 1>", on fs-uae too); a
    // command after it takes what is left of the line. CD is silent and leaves the shell in the
    // program's folder. The path stays, so a program named like a built-in command is still found.
    return "\"DH1:" + programName + "\"\nCD DH1:\n";
}

bool HostExecutableLauncher::RetireStartupSequence(const fs::path& workspace, std::string& error)
{
    const fs::path script = workspace / "dh0" / "S" / "startup-sequence";
    std::error_code ec;
    if (workspace.empty() || !fs::is_regular_file(script, ec)) return true;
    return UaeConfigBuilder::WriteAtomic(script, "CD DH1:\n", error);
}

std::optional<HostExecutableLaunchFiles> HostExecutableLauncher::Prepare(const fs::path& program,
                                                                         const fs::path& workspace, std::string& error)
{
    if (!ValidateHunk(program, error)) return std::nullopt;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(program, ec);
    if (ec) {
        error = "unable to resolve program path: " + ec.message();
        return std::nullopt;
    }
    // A link resolves to its target, whose name is the one the guest sees.
    const std::optional<std::string> guestName = GuestName(canonical, error);
    if (!guestName) return std::nullopt;
    if (!FullyAbsolute(workspace)) {
        error = "launcher workspace path must be absolute";
        return std::nullopt;
    }
    HostExecutableLaunchFiles files;
    files.program = canonical;
    files.programFolder = canonical.parent_path();
    files.workspace = workspace;
    files.bootFolder = workspace / "dh0";
    files.startupSequence = files.bootFolder / "S" / "startup-sequence";
    fs::create_directories(files.bootFolder / "S", ec);
    if (ec) {
        error = "unable to create launcher workspace: " + ec.message();
        return std::nullopt;
    }

    HostDirectoryMount& boot = files.profile.mounts[0];
    boot.backingType = HostMountBacking::Directory;
    boot.device = HostMountDevice::DH0;
    boot.enabled = true;
    boot.path = files.bootFolder;
    boot.volumeLabel = "VislantoBoot";
    boot.readOnly = false;
    boot.bootPriority = 0;
    boot.source = HostMountSource::OrlimarOverride;
    HostDirectoryMount& build = files.profile.mounts[1];
    build.backingType = HostMountBacking::Directory;
    build.device = HostMountDevice::DH1;
    build.enabled = true;
    build.path = files.programFolder;
    build.volumeLabel = "VislantoBuild";
    build.readOnly = true;
    build.bootPriority = -128;
    build.source = HostMountSource::OrlimarOverride;
    files.profile.transientOverride = true;
    files.profile.minimalBootRom = true;

    // Written beside itself and renamed into place, so a second launch replaces the line whole.
    std::string why;
    if (!UaeConfigBuilder::WriteAtomic(files.startupSequence, BuildStartupSequence(*guestName), why)) {
        error = "unable to write " + pathtext::GenericUtf8(files.startupSequence);
        return std::nullopt;
    }
    return files;
}

}  // namespace vsl::core
