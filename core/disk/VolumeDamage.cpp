#include "core/disk/VolumeDamage.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Volume.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace vsl::core {

using namespace amigafs;

std::string VolumeDamage::OfFile(const Volume& volume, uint32_t headerBlock)
{
    uint8_t header[kBlockSize];
    if (!volume.ReadBlock(headerBlock, header)) return {};
    return OfFile(volume, headerBlock, header);
}

std::string VolumeDamage::OfFile(const Volume& volume, uint32_t headerBlock, const uint8_t* header)
{
    return FaultOfFile(volume, headerBlock, header).text;
}

VolumeDamage::FileFault VolumeDamage::FaultOfFile(const Volume& volume, uint32_t headerBlock, const uint8_t* header)
{
    if (GetBE32Signed(header + kOffType) != kTypeHeader || GetBE32Signed(header + kOffSecType) != kSecFile) return {};
    if (NormalChecksum(header, kOffChecksum) != GetBE32(header + kOffChecksum))
        return {FilePart::Header, headerBlock, fmt::format("Its header block ({}) has a wrong checksum.", headerBlock)};

    const uint64_t size = GetBE32(header + kOffByteSize);
    const uint64_t perBlock = volume.DataBytesPerBlock();
    const uint64_t needed = (size + perBlock - 1) / perBlock;
    // Only OFS data blocks are read again below; on FFS the list is counted, not kept.
    const bool ofs = !volume.IsFfs();
    std::vector<uint32_t> data;
    const uint32_t blockCount = volume.BlockCount();
    uint64_t listed = 0;
    uint8_t table[kBlockSize];
    std::copy(header, header + kBlockSize, table);
    int extensions = 0;
    while (listed < needed) {
        // The table's share of the list: every slot, or the ones the size still needs. Written through a
        // plain pointer, as the data blocks are read below.
        const auto slots = static_cast<uint32_t>(std::min<uint64_t>(needed - listed, kHashTableSize));
        uint32_t* out = nullptr;
        if (ofs) {
            data.resize(data.size() + slots);
            out = data.data() + data.size() - slots;
        }
        for (uint32_t i = 0; i < slots; ++i) {
            const uint32_t ptr = GetBE32(table + kOffTableLast - i * 4);
            if (ptr == 0 || ptr >= blockCount)
                return {
                    FilePart::BlockList, headerBlock,
                    fmt::format("Its block list names {} of the {} data blocks its size needs.", listed + i, needed)};
            if (out != nullptr) out[i] = ptr;
        }
        listed += slots;
        if (listed >= needed) break;
        const uint32_t ext = GetBE32(table + kOffExtension);
        if (ext == 0 || ext >= blockCount || ++extensions > static_cast<int>(blockCount) ||
            !volume.ReadBlock(ext, table) || GetBE32Signed(table + kOffType) != kTypeList)
            return {FilePart::BlockList, headerBlock,
                    fmt::format("Its block list names {} of the {} data blocks its size needs (extension block {} "
                                "is missing or not an extension block).",
                                listed, needed, ext)};
        if (NormalChecksum(table, kOffChecksum) != GetBE32(table + kOffChecksum))
            return {FilePart::BlockList, ext, fmt::format("Its extension block {} has a wrong checksum.", ext)};
    }
    // OFS data blocks carry their own header: the file they belong to, their place and a checksum. They
    // are checked where the image holds them, without a copy; blocks that follow one another on the
    // disk (most of a file's) are asked for as one stretch.
    // The list is read through a plain pointer: the fuzzing build calls the vector's accessors instead of
    // inlining them, several times a block.
    if (ofs) {
        uint8_t scratch[kBlockSize];
        const uint32_t* list = data.data();
        const size_t count = data.size();
        const uint8_t* run = nullptr;
        size_t runStart = 0;
        size_t runEnd = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t ptr = list[i];
            if (i >= runEnd) {
                runStart = i;
                runEnd = i + 1;
                while (runEnd < count && list[runEnd] == list[runEnd - 1] + 1) ++runEnd;
                run = volume.RunBytes(ptr, static_cast<uint32_t>(runEnd - i));
            }
            const uint8_t* block = run != nullptr ? run + (i - runStart) * kBlockSize : volume.BlockBytes(ptr, scratch);
            if (block == nullptr)
                return {FilePart::DataBlock, ptr,
                        fmt::format("Data block {} ({} of {}) cannot be read.", ptr, i + 1, count)};
            if (GetBE32Signed(block + kOffType) != kTypeData || GetBE32(block + kOffHeaderKey) != headerBlock ||
                GetBE32(block + kOffHighSeq) != i + 1)
                return {FilePart::DataBlock, ptr,
                        fmt::format("Data block {} ({} of {}) does not belong to this file.", ptr, i + 1, count)};
            if (NormalChecksum(block, kOffChecksum) != GetBE32(block + kOffChecksum))
                return {FilePart::DataBlock, ptr,
                        fmt::format("Data block {} ({} of {}) has a wrong checksum.", ptr, i + 1, count)};
        }
    }
    return {};
}

std::vector<std::string> VolumeDamage::OfVolume(const Volume& volume)
{
    std::vector<std::string> faults;
    uint8_t root[kBlockSize];
    if (!volume.ReadBlock(volume.RootBlock(), root)) {
        faults.push_back(fmt::format("The root block ({}) cannot be read.", volume.RootBlock()));
        return faults;
    }
    if (NormalChecksum(root, kOffChecksum) != GetBE32(root + kOffChecksum))
        faults.push_back(fmt::format("The root block ({}) has a wrong checksum.", volume.RootBlock()));
    uint8_t page[kBlockSize];
    for (uint32_t i = 0; i < kBitmapPageCount; ++i) {
        const uint32_t block = GetBE32(root + kOffBitmapPages + i * 4);
        if (block == 0) break;
        if (block >= volume.BlockCount() || !volume.ReadBlock(block, page)) {
            faults.push_back(fmt::format("Bitmap block {} cannot be read.", block));
        } else if (NormalChecksum(page, 0) != GetBE32(page)) {
            faults.push_back(
                fmt::format("Bitmap block {} has a wrong checksum: the free-space map may be wrong.", block));
        }
    }
    return faults;
}

namespace {

void CollectHeaderless(const Volume& volume, const FileNode& node, const std::string& folder,
                       std::vector<std::string>& paths)
{
    for (const FileNode& child : node.children) {
        const std::string path = folder.empty() ? child.name : folder + "/" + child.name;
        if (child.isDirectory) {
            CollectHeaderless(volume, child, path, paths);
            continue;
        }
        if (child.damage.empty() || child.link != LinkKind::None) continue;
        uint8_t block[kBlockSize];
        if (!volume.ReadBlock(child.headerBlock, block)) continue;
        const VolumeDamage::FileFault fault = VolumeDamage::FaultOfFile(volume, child.headerBlock, block);
        if (fault.part != VolumeDamage::FilePart::DataBlock || !volume.ReadBlock(fault.block, block)) continue;
        // A block written as data alone: no type of an OFS block in its first long, and no header key
        // naming this file.
        if (GetBE32Signed(block + kOffType) != kTypeData && GetBE32(block + kOffHeaderKey) != child.headerBlock)
            paths.push_back(path);
    }
}

size_t CountDamaged(const FileNode& node)
{
    size_t count = node.damage.empty() ? 0 : 1;
    for (const FileNode& child : node.children) count += CountDamaged(child);
    return count;
}

}  // namespace

std::vector<std::string> VolumeDamage::HeaderlessFiles(const Volume& volume, const FileNode& tree)
{
    std::vector<std::string> paths;
    if (volume.IsDos() && !volume.IsFfs()) CollectHeaderless(volume, tree, "", paths);
    return paths;
}

std::string VolumeDamage::MachineWriteNote(const Volume& volume, const FileNode& tree)
{
    const std::vector<std::string> paths = HeaderlessFiles(volume, tree);
    if (paths.empty()) return {};
    constexpr size_t kNamed = 3;
    std::string names;
    for (size_t i = 0; i < paths.size() && i < kNamed; ++i) names += (i == 0 ? "" : ", ") + paths[i];
    if (paths.size() > kNamed) names += fmt::format(" and {} more", paths.size() - kNamed);
    std::string note = fmt::format(
        "The emulated Amiga wrote {} with no OFS data-block headers, as on an FFS disk: other programs read zeros "
        "where the bytes are.",
        names);
    // OFS-INTL: the international flag alone.
    if (volume.DosType() == kDosFlagIntl)
        note += " AROS's file system writes OFS-INTL (DOS\\2) disks this way; AROS reads the files back, so copy "
                "them in the emulated Amiga to a DOS\\0 or FFS disk to keep them.";
    return note;
}

std::string VolumeDamage::Summary(const Volume& volume, const FileNode& tree)
{
    std::string text;
    for (const std::string& fault : OfVolume(volume)) text += " " + fault;
    const size_t damaged = CountDamaged(tree);
    if (damaged == 1) text += " 1 file is damaged.";
    if (damaged > 1) text += fmt::format(" {} files are damaged.", damaged);
    return text.empty() ? text : "This disk has problems:" + text;
}

}  // namespace vsl::core
