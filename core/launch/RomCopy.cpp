#include "core/launch/RomCopy.h"

#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <cstring>
#include <set>
#include <system_error>

namespace vsl::core {
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxRomBytes = 4u << 20;  // far above any ROM image; a key file is smaller still

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes)
{
    std::string error;
    return ReadRegularFile(path, kMaxRomBytes, bytes, nullptr, error);
}

bool IsEncrypted(const std::vector<uint8_t>& bytes)
{
    return bytes.size() > kEncryptedRomHeaderSize &&
           std::memcmp(bytes.data(), kEncryptedRomHeader, kEncryptedRomHeaderSize) == 0;
}

// The key files to try: those beside the image first (the one listed last leading), then the others.
std::vector<fs::path> KeyCandidates(const fs::path& source, const std::vector<fs::path>& keyFiles)
{
    std::vector<fs::path> candidates;
    for (const fs::path& key : keyFiles) {
        if (key.parent_path() == source.parent_path()) {
            candidates.insert(candidates.begin(), key);
        } else {
            candidates.push_back(key);
        }
    }
    return candidates;
}

// Decodes an encrypted image in place; false when no key file decodes it.
bool Decode(const fs::path& source, const std::vector<fs::path>& keyFiles, std::vector<uint8_t>& bytes)
{
    for (const fs::path& keyFile : KeyCandidates(source, keyFiles)) {
        std::vector<uint8_t> key;
        if (!ReadFile(keyFile, key)) continue;
        if (std::optional<std::vector<uint8_t>> plain = DecodeCloantoRom(bytes, key)) {
            bytes = std::move(*plain);
            return true;
        }
    }
    return false;
}

void CopyOne(const fs::path& folder, const RomIdentity& rom, const std::vector<fs::path>& keyFiles,
             const RomIdentifier& identify, RomCopy& record)
{
    const std::string written = "could not be written to " + folder.string();
    std::vector<uint8_t> bytes;
    if (!ReadFile(rom.path, bytes)) {
        record.message = "could not be read";
        return;
    }
    if (IsEncrypted(bytes) && !Decode(rom.path, keyFiles, bytes)) {
        record.message = "is encrypted, and there is no rom.key to decode it with";
        return;
    }
    std::error_code ec;
    if (fs::symlink_status(record.target, ec).type() != fs::file_type::not_found && !ec) {
        std::vector<uint8_t> existing;
        if (ReadFile(record.target, existing) && existing == bytes) {
            record.status = RomCopy::AlreadyThere;
            return;
        }
        record.status = RomCopy::NameTaken;
        record.message =
            "a different file is already called " + record.target.filename().string() + "; it was left as it is";
        return;
    }
    // The copy goes through a fresh temporary name and a rename, never replacing an entry that has
    // appeared meanwhile, so no file of the user (a "<name>.part" of theirs included) is touched.
    SafeWriteOptions options;
    options.replace = false;
    std::string error;
    const SafeWriteStatus status = WriteFileSafely(record.target, FillWith(bytes.data(), bytes.size()), options, error);
    if (status == SafeWriteStatus::Exists || status == SafeWriteStatus::NotAFile) {
        record.status = RomCopy::NameTaken;
        record.message =
            "a different file is already called " + record.target.filename().string() + "; it was left as it is";
        return;
    }
    if (status != SafeWriteStatus::Written) {
        record.message = written;
        return;
    }
    if (identify) {
        const std::optional<RomIdentity> copy = identify(record.target, folder);
        if (!copy || !copy->identified || copy->crc32 != rom.crc32) {
            fs::remove(record.target, ec);
            record.message = "the copy did not identify as " + rom.DisplayName();
            return;
        }
    }
    record.status = RomCopy::Copied;
}

}  // namespace

std::vector<RomCopy> CopyRomsInto(const fs::path& folder, const std::vector<RomIdentity>& roms,
                                  const std::vector<fs::path>& keyFiles, const RomIdentifier& identify)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<RomCopy> copies;
    std::set<uint32_t> crcs;
    std::set<std::string> names;
    for (const RomIdentity& rom : roms) {
        if (!rom.identified || !crcs.insert(rom.crc32).second) continue;
        RomCopy record;
        record.source = rom.path;
        std::string name = CanonicalRomName(rom);
        if (name.empty() || !names.insert(name).second) name = rom.path.filename().string();
        record.target = folder / name;
        CopyOne(folder, rom, keyFiles, identify, record);
        copies.push_back(std::move(record));
    }
    return copies;
}

std::string RomCopySummary(const std::vector<RomCopy>& copies)
{
    int copied = 0;
    int already = 0;
    for (const RomCopy& copy : copies) {
        copied += copy.status == RomCopy::Copied;
        already += copy.status == RomCopy::AlreadyThere;
    }
    return fmt::format("Copied {}{}.", copied, already ? fmt::format(", {} already there", already) : "");
}

}  // namespace vsl::core
