/*
 * Judges a rebuilt disk image and puts it in place of the old one. ZevrokRebuiltDiskFault looks at
 * the bytes and the document alone and answers with a sentence; ZevrokReplaceDisk does the writing
 * and does not ask for that judgement itself, so a caller must ask first and go on when the answer
 * is empty. The judgement takes one of two ways: the document's disk map where there is one,
 * otherwise the size of the old floppy and a trial mount. In the replacement the backup comes
 * before the new image, so a failed backup leaves the target untouched.
 */
#include "zevrok/ZevrokDiskWrite.h"

#include "core/disk/amigafs/Device.h"
#include "core/disk/amigafs/Volume.h"
#include "core/settings/AtomicFile.h"
#include "zevrok/ZevrokDiskMap.h"
#include "zevrok/ZevrokPack.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// Far above any floppy or the tracker's demo disks; a larger "image" is not one.
constexpr size_t kDiskLimit = 64u << 20;
// 80 cylinders of 2 sides with 11 sectors of 512 bytes: 80 * 2 * 11 * 512 = 901120.
constexpr uint64_t kDoubleDensityBytes = 901120;

// An AmigaDOS floppy our own file system mounts from the bytes: a DOS boot block and a root block.
bool FileSystemReads(const std::vector<uint8_t>& image)
{
    // Whole sectors count; a shorter tail is out of reach of the reads below.
    constexpr uint32_t kSector = 512;
    const uint32_t blocks = uint32_t(image.size() / kSector);
    amigafs::SectorIo io;
    io.read = [&image, blocks](uint32_t first, uint32_t count, uint8_t* dst) {
        // Compared by subtraction because first + count could wrap around 32 bits. With 1760
        // blocks, a read of 2 from block 1759 is refused, since 2 is more than the 1 left.
        if (first > blocks || count > blocks - first) return false;
        std::memcpy(dst, image.data() + size_t(first) * kSector, size_t(count) * kSector);
        return true;
    };
    // The image is const and is judged as it stands, so a write is refused here as well as by the
    // read-only flag.
    io.write = [](uint32_t, uint32_t, const uint8_t*) { return false; };
    amigafs::Device device("rebuilt disk", blocks, io);
    device.SetReadOnly(true);
    return device.Mount() && !device.Volumes().empty() && amigafs::Volume::Mount(device, 0, true) != nullptr;
}

}  // namespace

std::string ZevrokRebuiltDiskFault(const ZevrokPack* pack, const std::string& path, const std::vector<uint8_t>& image)
{
    const std::string size = fmt::format("{} bytes", image.size());
    if (pack != nullptr && pack->doc.is_object() && pack->doc.contains("disk")) {
        ZevrokDiskLayout spec;
        std::string error;
        // A map that is there but does not parse ends the check; it does not fall back to the
        // floppy rules.
        if (!ParseZevrokDiskLayout(pack->doc["disk"], &spec, &error))
            return "the document's disk map does not read (" + error + "), so the new disk cannot be checked";
        // Widened before the multiplication, so the product is formed in 64 bits.
        const uint64_t wanted = uint64_t(spec.sectors) * spec.sectorBytes;
        if (image.size() != wanted)
            return fmt::format("the kit's disk is {}, not the {} bytes of the document's disk map", size, wanted);
        const ZevrokDiskMap map = ReadZevrokDiskMap(spec, image);
        if (!map.ok) return "the document's disk map does not read the kit's disk: " + map.error;
        return std::string();
    }
    // The geometry of the image being replaced; a new demo disk is a double-density floppy.
    std::error_code ec;
    // The error_code form reports a missing file through ec instead of throwing; the default size
    // then applies.
    const uintmax_t old = fs::file_size(fs::path(path), ec);
    // The old size counts when it is a floppy's number of whole sectors. The remainder needs its
    // own test: 901121 / 512 is also 1760, but the odd byte rules it out.
    const uint64_t wanted = !ec && old > 0 && amigafs::Device::IsFloppySize(uint32_t(old / 512)) && old % 512 == 0
                                ? uint64_t(old)
                                : kDoubleDensityBytes;
    if (image.size() != wanted)
        return fmt::format("the kit's disk is {}, not a floppy of the {} bytes of {}", size, wanted,
                           fs::path(path).filename().string());
    if (!FileSystemReads(image)) return "the kit's disk has no AmigaDOS boot and root block our file system reads";
    return std::string();
}

bool ZevrokReplaceDisk(const std::string& path, const std::vector<uint8_t>& image, std::string& error)
{
    const fs::path target = fs::path(path);
    const fs::path backup = fs::path(path + ".bak");
    struct stat info {};
    // lstat describes the name itself, so a symbolic link is seen as a link and refused below
    // instead of being followed.
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        error = path + " is not a plain file, so it is not replaced";
        return false;
    }
    if (exists) {
        struct stat backupInfo {};
        if (::lstat(backup.c_str(), &backupInfo) == 0) {
            if (!S_ISREG(backupInfo.st_mode)) {
                error = "could not keep the old disk as .bak: " + backup.string() + " is not a plain file";
                return false;
            }
        } else {
            // Reading and keeping the old image comes first; each failure here returns while the
            // target still holds its old bytes.
            const FileReadResult old = ReadWholeFile(target, kDiskLimit);
            if (old.status != FileReadStatus::Ok) {
                error = "could not keep the old disk as .bak: it could not be read";
                return false;
            }
            std::string why;
            // The mask drops the file type bits of st_mode and keeps the permissions, so the
            // backup gets those of the disk.
            if (!WriteFileAtomically(backup, old.bytes, info.st_mode & 07777, why)) {
                error = "could not keep the old disk as .bak: " + why;
                return false;
            }
        }
    }
    std::string why;
    if (!WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                             exists ? mode_t(info.st_mode & 07777) : mode_t(0644), why)) {
        error = "could not replace " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vsl::core
