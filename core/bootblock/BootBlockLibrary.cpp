/*
 * Maps display names to files in one folder and keeps a sorted listing of that folder in memory.
 * Load picks the folder and Refresh rebuilds the listing from disk; Read, Save, Rename and Delete
 * address their files through FileOf, so they agree on the cleaned spelling of a name. Save,
 * Rename and Delete refresh after a successful change, which replaces the elements of entries, so
 * references into it do not survive such a call. Load belongs first because FileOf builds on the
 * chosen folder; Save can manage without it through EnsureDir.
 */
#include "core/bootblock/BootBlockLibrary.h"

#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vsl::core {
namespace fs = std::filesystem;

namespace {

// Library files are 1024 bytes; anything far larger is not a boot block and is not read whole.
constexpr size_t kMaxReadBytes = size_t{1} << 20;

std::string Utf8Of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathOfUtf8(const std::string& text)
{
    // The char8_t text tells fs::path that the bytes are UTF-8, whatever the narrow encoding of
    // the platform is.
    return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

bool BootBlockLibrary::Load()
{
    std::error_code ec;
    fs::path working = fs::current_path(ec);
    if (ec) working = ".";
    return Load(working);
}

bool BootBlockLibrary::Load(const fs::path& workingFolder)
{
    folder = workingFolder / "bootblocks";
    std::error_code ec;
    // When neither folder exists, the path under the working folder stays chosen, and a later
    // EnsureDir creates it there.
    if (!fs::exists(folder, ec)) {
        const fs::path beside = workingFolder / ".." / "bootblocks";
        std::error_code ec2;
        if (fs::exists(beside, ec2)) folder = beside;
    }
    Refresh();
    return true;
}

void BootBlockLibrary::Refresh()
{
    entries.clear();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    fs::directory_iterator it(folder, ec);
    // A folder that stops being readable part-way keeps what was listed so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // A failed type query also gives false, so one unreadable item is skipped without ending
        // the scan.
        if (!it->is_regular_file(typeError))  // follows symbolic links
            continue;
        std::string extension = Utf8Of(it->path().extension());
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        if (extension != ".bin") continue;
        entries.push_back({Utf8Of(it->path().stem()), Utf8Of(it->path())});
    }
    std::sort(entries.begin(), entries.end(),
              [](const BootBlockEntry& a, const BootBlockEntry& b) { return a.name < b.name; });
}

fs::path BootBlockLibrary::EnsureDir()
{
    // The folder is still empty when no Load has run; the default place is then used without
    // looking beside the working folder.
    if (folder.empty()) {
        std::error_code ec;
        fs::path working = fs::current_path(ec);
        folder = (ec ? fs::path(".") : working) / "bootblocks";
    }
    std::error_code ec;
    const bool present = fs::exists(folder, ec);
    if (ec || !present) {
        std::error_code ignored;  // a failure shows when the file is written
        fs::create_directories(folder, ignored);
    }
    return folder;
}

std::string BootBlockLibrary::SanitizeName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        // Bytes of multi-byte UTF-8 characters are 128 or more. Compared as a signed char they
        // would be negative and dropped as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32) continue;
        switch (ch) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|': out.push_back('_'); break;
        default: out.push_back(ch);
        }
    }
    // Trimming comes after the replacement, so "../a:b " first becomes ".._a_b " and then "_a_b".
    // Different names can therefore share one file.
    const size_t first = out.find_first_not_of(". ");
    if (first == std::string::npos) return "bootblock";
    const size_t last = out.find_last_not_of(". ");
    return out.substr(first, last - first + 1);
}

fs::path BootBlockLibrary::FileOf(const std::string& name) const
{
    // The extension is appended rather than replaced, so "v1.2" becomes "v1.2.bin" and the stem
    // listed by Refresh is "v1.2" again.
    return folder / PathOfUtf8(SanitizeName(name) + ".bin");
}

std::vector<uint8_t> BootBlockLibrary::Read(const std::string& name) const
{
    const FileReadResult file = ReadWholeFile(FileOf(name), kMaxReadBytes);
    if (file.status != FileReadStatus::Ok) return {};
    return std::vector<uint8_t>(file.bytes.begin(), file.bytes.end());
}

bool BootBlockLibrary::Save(const std::string& name, const std::vector<uint8_t>& block0,
                            const std::vector<uint8_t>& block1)
{
    std::string error;
    return Save(name, block0, block1, error);
}

bool BootBlockLibrary::Save(const std::string& name, const std::vector<uint8_t>& block0,
                            const std::vector<uint8_t>& block1, std::string& error)
{
    EnsureDir();
    const fs::path target = FileOf(name);
    // The buffer starts as zeros and block 1 has a fixed place at 512: a 300-byte block 0 leaves
    // bytes 300 to 511 zero and does not shift block 1.
    std::string bytes(1024, '\0');
    std::copy_n(block0.begin(), std::min<size_t>(block0.size(), 512), bytes.begin());
    std::copy_n(block1.begin(), std::min<size_t>(block1.size(), 512), bytes.begin() + 512);
    std::string why;
    if (!WriteFileAtomically(target, bytes, 0644, why)) {
        Logger::Log(LogLevel::Error, "BootBlockLibrary: could not write '{}'", Utf8Of(target));
        error = "The boot block could not be saved to the library (" + why + ").";
        return false;
    }
    Logger::Log(LogLevel::Info, "BootBlockLibrary: saved '{}'", Utf8Of(target));
    Refresh();
    return true;
}

bool BootBlockLibrary::Rename(const std::string& oldName, const std::string& newName)
{
    const fs::path source = FileOf(oldName);
    const fs::path target = FileOf(newName);
    // Compared after cleaning, so "a:b" and "a?b" count as the same file; the disk is not
    // consulted in that case.
    if (source == target) return true;
    // The kernel refuses an existing target itself, so an entry made after any check is never replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            Logger::Log(LogLevel::Error, "BootBlockLibrary: rename target '{}' already exists", Utf8Of(target));
        } else {
            Logger::Log(LogLevel::Error, "BootBlockLibrary: rename failed: {}", std::strerror(errno));
        }
        return false;
    }
    Refresh();
    return true;
}

bool BootBlockLibrary::Delete(const std::string& name)
{
    const fs::path target = FileOf(name);
    std::error_code ec;
    // fs::remove returns false without an error code when the file does not exist, so both results
    // are tested and a missing file is reported as a failure.
    if (!fs::remove(target, ec) || ec) {
        Logger::Log(LogLevel::Error, "BootBlockLibrary: delete failed for '{}'", Utf8Of(target));
        return false;
    }
    Refresh();
    return true;
}

}  // namespace vsl::core
