/*
 * Builds Amiga disk images in byte vectors for tests to boot, and picks blocks back out of them. A
 * floppy goes through one AdfHandler, which formats it and takes the files, and gets its boot
 * block last, on the bytes the handler gives back. A hard disk is laid out by hand first,
 * partition tables and then checksums; the formatter then writes its volumes straight into the
 * same vector through MemoryIo, and only after that does an AdfHandler mount it, add the files and
 * save it. Failures come back as an empty vector or false.
 */
#include "tests/amigacore/TestDisks.h"

#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace vsl::testing {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> MakeBootableImage(const std::vector<DiskFile>& files, std::string& error, size_t imageBytes)
{
    vsl::core::AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(imageBytes, 0))) {
        error = "Our library did not take an empty floppy image.";
        return {};
    }
    // Format and ImportFile write to the mounted image, so the protection comes off before them.
    handler.SetWriteProtected(false);
    if (!handler.Format("Vislanto", true)) {
        error = "Our library did not format the floppy.";
        return {};
    }
    for (const DiskFile& file : files) {
        // Parent 0 is the root. Only the first slash splits the path: "S/startup-sequence" gives
        // folder "S" and name "startup-sequence".
        uint32_t parent = 0;
        std::string name = file.path;
        if (const size_t slash = name.find('/'); slash != std::string::npos) {
            const std::string folder = name.substr(0, slash);
            name = name.substr(slash + 1);
            parent = handler.FindFile(0, folder);
            // FindFile gives 0 for a folder that is not there yet, so a second file in the same
            // folder reuses the one made for the first.
            if (parent == 0) {
                if (!handler.CreateDirectory(0, folder)) {
                    error = "Our library did not create the folder " + folder + ".";
                    return {};
                }
                parent = handler.FindFile(0, folder);
            }
        }
        if (!handler.ImportFile(parent, name, file.bytes)) {
            error = "Our library did not store " + file.path + ".";
            return {};
        }
    }
    std::vector<uint8_t> image = handler.GetImageContent();
    if (image.size() != imageBytes) {
        error = "Our library returned an image of the wrong size.";
        return {};
    }
    if (!vsl::core::InstallStandardBootBlock(image, error)) return {};
    return image;
}

std::vector<uint8_t> WithDosFlags(std::vector<uint8_t> image, uint8_t flags, std::string& error)
{
    if (image.size() < 1024) {
        error = "The image has no boot block.";
        return {};
    }
    // Byte 3 follows the letters "DOS" at the start of the boot block. The block's checksum covers
    // it, so the boot block is installed after the change, not before.
    image[3] = flags;
    if (!vsl::core::InstallStandardBootBlock(image, error)) return {};
    return image;
}

std::vector<uint8_t> FirstDataBlockOf(const std::vector<uint8_t>& image, const std::string& name)
{
    // Longs on an Amiga disk are big-endian, so they are put together byte by byte, whatever the
    // host's order.
    const auto longAt = [&](size_t offset) {
        return (uint32_t{image[offset]} << 24) | (uint32_t{image[offset + 1]} << 16) |
               (uint32_t{image[offset + 2]} << 8) | uint32_t{image[offset + 3]};
    };
    const size_t blocks = image.size() / 512;
    // Blocks 0 and 1 are the boot block, so the search starts after them.
    for (size_t block = 2; block < blocks; ++block) {
        const size_t at = block * 512;
        if (longAt(at) != 2 || longAt(at + 508) != 0xFFFFFFFDu) continue;
        // The name is stored as a length byte with its characters after it. The cap of 30 keeps a
        // stray length from reading on past the name; a longer `name` therefore matches nothing.
        const size_t length = std::min<size_t>(image[at + 432], 30);
        if (std::string(image.begin() + at + 433, image.begin() + at + 433 + length) != name) continue;
        const uint32_t data = longAt(at + 16);
        // An empty file has no first data block (0). The upper bound keeps the copy inside the
        // image: block 882 gives bytes 451584 to 452095.
        if (data == 0 || data >= blocks) return {};
        return std::vector<uint8_t>(image.begin() + data * 512, image.begin() + (data + 1) * 512);
    }
    return {};
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

// The callbacks hold a reference to `image`, not a copy: the vector must outlive the returned
// SectorIo, and sector ranges must lie within it.
vsl::core::amigafs::SectorIo MemoryIo(std::vector<uint8_t>& image)
{
    vsl::core::amigafs::SectorIo io;
    io.read = [&image](uint32_t first, uint32_t count, uint8_t* out) {
        std::memcpy(out, &image[static_cast<size_t>(first) * 512], static_cast<size_t>(count) * 512);
        return true;
    };
    io.write = [&image](uint32_t first, uint32_t count, const uint8_t* in) {
        std::memcpy(&image[static_cast<size_t>(first) * 512], in, static_cast<size_t>(count) * 512);
        return true;
    };
    return io;
}

bool MakePartitionedDisk(const std::filesystem::path& path, const std::vector<uint8_t>& program,
                         const std::string& startup, std::string& error)
{
    namespace amigafs = vsl::core::amigafs;
    // 8192 blocks of 512 bytes are 4 MiB; at 32 blocks a cylinder that makes 256 cylinders, 0 to
    // 255.
    constexpr uint32_t kBlocks = 8192, kSectors = 32;
    std::vector<uint8_t> image(static_cast<size_t>(kBlocks) * 512, 0);
    const auto put = [&image](uint32_t block, uint32_t offset, uint32_t value) {
        amigafs::PutBE32(&image[static_cast<size_t>(block) * 512 + offset], value);
    };
    std::memcpy(&image[0], "RDSK", 4);
    put(0, 4, 64);
    put(0, 16, 512);
    // 0xFFFFFFFF ends a block list, here and in the partition chain below; 0 would name a real
    // block.
    put(0, 24, 0xFFFFFFFF);
    put(0, 28, 1);  // the partition list
    put(0, 32, 0xFFFFFFFF);
    put(0, 36, 0xFFFFFFFF);
    put(0, 64, kBlocks / kSectors);
    put(0, 68, kSectors);
    put(0, 72, 1);
    put(0, 128, 0);
    put(0, 132, kSectors - 1);
    put(0, 136, 1);
    put(0, 140, kBlocks / kSectors - 1);
    put(0, 144, kSectors);
    struct Part {
        const char* name;
        uint32_t low, high;
        int32_t priority;
    };
    // Cylinder 0 stays outside both partitions, as it holds the tables written here. Both are
    // marked bootable, and the higher priority puts DH0 ahead of DH1.
    const Part parts[] = {{"DH0", 1, 128, 0}, {"DH1", 129, kBlocks / kSectors - 1, -10}};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t block = 1 + i;
        std::memcpy(&image[block * 512], "PART", 4);
        put(block, 4, 64);
        // Block 1 (DH0) links to block 2 (DH1), which ends the chain.
        put(block, 16, i == 0 ? 2 : 0xFFFFFFFF);
        put(block, 20, 1);  // bootable
        image[block * 512 + 36] = 3;
        std::memcpy(&image[block * 512 + 37], parts[i].name, 3);
        // The first long counts the 16 that follow it. The table fills bytes 128 to 195 of the
        // block, inside the 256 bytes the checksum covers.
        const uint32_t environment[17] = {16,
                                          128,
                                          0,
                                          1,
                                          1,
                                          kSectors,
                                          2,
                                          0,
                                          0,
                                          parts[i].low,
                                          parts[i].high,
                                          30,
                                          0,
                                          0xFFFFFF,
                                          0xFFFFFFFE,
                                          static_cast<uint32_t>(parts[i].priority),
                                          0x444F5300};
        for (uint32_t j = 0; j < 17; ++j) put(block, 128 + 4 * j, environment[j]);
    }
    // The checksums cover the first 64 longs of each block: their sum is zero.
    for (uint32_t block = 0; block < 3; ++block) {
        // The checksum's own long is still zero while the block is summed, so storing the negated
        // sum brings the total to zero modulo 2^32. Any later change to these blocks would need it
        // worked out again.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 64; ++i) sum += amigafs::GetBE32(&image[block * 512 + 4 * i]);
        put(block, 8, 0u - sum);
    }
    amigafs::Device device("disk.hdf", kBlocks, MemoryIo(image));
    for (const Part& part : parts) {
        amigafs::VolumeSpan span;
        // Cylinders become inclusive block ranges: DH0 takes blocks 32 to 4127 and DH1 4128 to
        // 8191, the last of the image.
        span.firstBlock = part.low * kSectors;
        span.lastBlock = (part.high + 1) * kSectors - 1;
        span.fsId = {'D', 'O', 'S'};
        if (!amigafs::Formatter::FormatVolume(device, span, part.name == std::string("DH0") ? "Boot" : "Data", 0, 0,
                                              error))
            return false;
    }
    vsl::core::AdfHandler handler;
    // Mounting waits until both volumes are formatted in `image`; finding two partitions also
    // shows that the library can follow the tables written above.
    if (!handler.Mount(image) || handler.GetPartitions().size() != 2) {
        error = "Our library does not read the partitioned disk it made.";
        return false;
    }
    handler.SetWriteProtected(false);
    bool ok = true;
    // Each step runs only if those before it succeeded. Parent 0 means the root of the partition
    // selected last, so the order decides which volume a file lands on.
    ok = ok && handler.SelectPartition(0);
    ok = ok && handler.CreateDirectory(0, "S");
    ok = ok && handler.ImportFile(handler.FindFile(0, "S"), "startup-sequence", Bytes(startup));
    ok = ok && handler.ImportFile(0, "drivetest", program);
    ok = ok && handler.SelectPartition(1);
    ok = ok && handler.ImportFile(0, "Second", Bytes("on the second partition\n"));
    ok = ok && handler.SaveAs(path.string());
    if (!ok) error = "Our library did not put the files on the partitioned disk.";
    return ok;
}

}  // namespace vsl::testing
