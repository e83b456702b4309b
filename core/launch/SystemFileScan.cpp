#include "core/launch/SystemFileScan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vsl::core {
namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 6> kSystemDiskNames = {"Workbench", "Extras", "Install",
                                                         "Storage",   "Locale", "Fonts"};

// Archive, disk and program formats that are never a ROM image, whatever their size.
constexpr std::array<const char*, 10> kNotRoms = {".zip", ".lha", ".lzx", ".dms", ".ipf",
                                                  ".adz", ".exe", ".dll", ".gz",  ".7z"};

constexpr uint32_t kRomKindMask = 0x20000F00u;

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) return false;
    return Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

bool IsNotRom(const std::string& lowerExtension)
{
    return std::find(kNotRoms.begin(), kNotRoms.end(), lowerExtension) != kNotRoms.end();
}

void ExamineFile(const fs::path& path, uint64_t size, const RomIdentifier& identify, SystemFileScan& scan)
{
    const std::string name = Lower(path.filename().string());
    const std::string extension = Lower(path.extension().string());
    if (name == "rom.key") {
        scan.keyFiles.push_back(path);
        return;
    }
    if (extension == ".adf") {
        if (size != 901120 && size != 1802240) return;
        const std::optional<std::string> volume = AdfVolumeName(path);
        if (volume && IsSystemDiskVolume(*volume)) scan.disks.push_back({path, *volume});
        return;
    }
    if (extension == ".hdf") {
        scan.hardfiles.push_back({path, size});
        return;
    }
    if (size < 131072 || size > 2097152 + kEncryptedRomHeaderSize || !identify || IsNotRom(extension)) return;
    const std::optional<RomIdentity> rom = identify(path, path.parent_path());
    if (rom && rom->identified && (static_cast<uint32_t>(rom->kind) & kRomKindMask)) AddRom(scan.roms, *rom);
}

}  // namespace

void AddRom(std::vector<RomIdentity>& list, const RomIdentity& rom)
{
    auto listed = std::find_if(list.begin(), list.end(), [&](const RomIdentity& r) { return r.crc32 == rom.crc32; });
    if (listed == list.end()) {
        list.push_back(rom);
        return;
    }
    if (listed->encrypted == rom.encrypted) {
        std::error_code listedError;
        std::error_code newError;
        const uint64_t listedSize = fs::file_size(listed->path, listedError);
        const uint64_t newSize = fs::file_size(rom.path, newError);
        if (listedError || newError || newSize >= listedSize) return;
    } else if (rom.encrypted) {
        return;
    }
    *listed = rom;
}

SystemFileScan ScanForSystemFiles(const fs::path& root, const RomIdentifier& identify, const ScanLimits& limits)
{
    SystemFileScan scan;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return scan;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (true) {
        if (ec) {
            scan.stopped = scan.entries != 0;
            break;
        }
        if (it == end) break;
        if (++scan.entries > limits.maxEntries) {
            scan.stopped = true;
            break;
        }
        std::error_code entryError;
        const fs::file_status status = it->symlink_status(entryError);
        if (!entryError && fs::is_directory(status)) {
            if (it.depth() >= limits.maxDepth) it.disable_recursion_pending();
        } else if (!entryError) {
            const fs::path path = it->path();
            const bool regular = fs::is_regular_file(path, entryError);
            const uint64_t size = regular && !entryError ? fs::file_size(path, entryError) : 0;
            if (regular && !entryError) ExamineFile(path, size, identify, scan);
        }
        it.increment(ec);
    }
    std::sort(scan.roms.begin(), scan.roms.end(), OlderRom);
    return scan;
}

void MergeScan(SystemFileScan& into, const SystemFileScan& from)
{
    for (const RomIdentity& rom : from.roms) AddRom(into.roms, rom);
    std::sort(into.roms.begin(), into.roms.end(), OlderRom);
    for (const fs::path& key : from.keyFiles) {
        if (std::find(into.keyFiles.begin(), into.keyFiles.end(), key) == into.keyFiles.end()) {
            into.keyFiles.push_back(key);
        }
    }
    for (const FoundDisk& disk : from.disks) {
        auto same = [&](const FoundDisk& d) { return d.path == disk.path; };
        if (std::none_of(into.disks.begin(), into.disks.end(), same)) into.disks.push_back(disk);
    }
    for (const FoundHardfile& hardfile : from.hardfiles) {
        auto same = [&](const FoundHardfile& h) { return h.path == hardfile.path; };
        if (std::none_of(into.hardfiles.begin(), into.hardfiles.end(), same)) into.hardfiles.push_back(hardfile);
    }
    into.entries += from.entries;
    into.stopped = into.stopped || from.stopped;
}

std::vector<SearchFolder> DefaultSearchFolders(const EnvironmentReader& environment)
{
    const EnvironmentReader read = environment ? environment : [](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return std::string(value ? value : "");
    };
    struct Candidate {
        const char* variable;
        fs::path subfolder;
        const char* whose;
    };
    // The Windows folders come first (a Wine prefix or a shared Windows profile sets them); then
    // where FS-UAE keeps its Kickstarts on Linux, also under the XDG documents folder.
    const Candidate candidates[] = {
        {"PUBLIC", fs::path("Documents") / "Amiga Files" / "Shared", "Amiga Forever"},
        {"USERPROFILE", fs::path("Documents") / "Amiga Files" / "Shared", "Amiga Forever"},
        {"USERPROFILE", fs::path("Documents") / "FS-UAE" / "Kickstarts", "FS-UAE"},
        {"HOME", fs::path("Documents") / "FS-UAE" / "Kickstarts", "FS-UAE"},
        {"HOME", fs::path("FS-UAE") / "Kickstarts", "FS-UAE"},
        {"XDG_DOCUMENTS_DIR", fs::path("FS-UAE") / "Kickstarts", "FS-UAE"},
        {"HOME", fs::path(".config") / "fs-uae" / "Kickstarts", "FS-UAE"},
        {"ProgramFiles", fs::path("WinUAE") / "Roms", "WinUAE"},
        {"ProgramFiles(x86)", fs::path("WinUAE") / "Roms", "WinUAE"},
    };
    std::vector<SearchFolder> folders;
    for (const Candidate& candidate : candidates) {
        const std::string value = read(candidate.variable);
        if (value.empty()) continue;
        const fs::path path = fs::path(value) / candidate.subfolder;
        std::error_code ec;
        if (!fs::is_directory(path, ec)) continue;
        auto same = [&](const SearchFolder& f) { return f.path == path; };
        if (std::none_of(folders.begin(), folders.end(), same)) folders.push_back({path, candidate.whose});
    }
    return folders;
}

std::optional<std::string> AdfVolumeName(const fs::path& adf)
{
    std::error_code ec;
    const uint64_t size = fs::file_size(adf, ec);
    if (ec || (size != 901120 && size != 1802240)) return std::nullopt;
    // The root block sits in the middle of the disk: block 880 of a DD image, 1760 of an HD one.
    const uint64_t rootOffset = (size / 512 / 2) * 512;
    std::ifstream in(adf, std::ios::binary);
    std::array<unsigned char, 512> block{};
    if (!in.seekg(static_cast<std::streamoff>(rootOffset)) ||
        !in.read(reinterpret_cast<char*>(block.data()), block.size())) {
        return std::nullopt;
    }
    auto longAt = [&](size_t offset) {
        return (uint32_t(block[offset]) << 24) | (uint32_t(block[offset + 1]) << 16) |
               (uint32_t(block[offset + 2]) << 8) | uint32_t(block[offset + 3]);
    };
    if (longAt(0) != 2 || longAt(508) != 1) return std::nullopt;  // a header block of the root type
    const size_t length = std::min<size_t>(block[432], 30);
    return std::string(reinterpret_cast<const char*>(block.data()) + 433, length);
}

bool IsSystemDiskVolume(const std::string& name)
{
    return std::any_of(kSystemDiskNames.begin(), kSystemDiskNames.end(),
                       [&](const char* prefix) { return StartsWithNoCase(name, prefix); });
}

bool IsWorkbenchVolume(const std::string& name)
{
    return StartsWithNoCase(name, "Workbench");
}

}  // namespace vsl::core
