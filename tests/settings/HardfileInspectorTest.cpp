// What the inspector reads from hard-disk images on disk: a partitioned image built block by block
// (RDB, two partitions, a file-system header), each kind of damage with its note, images without an
// RDB and their automatic geometry, the refusals, and a compressed image past 4 GiB, whose real size
// the gzip trailer cannot tell.

#include "core/launch/HardfileInspector.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::core::HardfileInfo;
using vsl::core::HardfileInspector;
using Bytes = std::vector<uint8_t>;

// Raw deflate of one piece, ended with the given flush (a full flush makes the bytes independent of
// what came before, so they can be repeated; Z_FINISH ends the stream).
Bytes DeflatePiece(const Bytes& data, int flush)
{
    z_stream stream{};
    // Negative window bits make raw deflate without a zlib header or trailer, so the pieces can be
    // joined inside a gzip frame written by hand. Level 1 favours speed.
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is meant for a stream finished in one call, so 64 spare bytes leave room for
    // the marker a flush adds.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    stream.next_in = const_cast<Bytes::value_type*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // A flush returns Z_OK and a finish returns Z_STREAM_END, so the check only rules out a stream
    // error. That the piece was taken whole is shown by avail_in reaching 0.
    EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
    EXPECT_EQ(stream.avail_in, 0u);
    out.resize(out.size() - stream.avail_out);
    // After a flush the stream is still unfinished, for which deflateEnd returns Z_DATA_ERROR; it
    // frees its memory all the same.
    deflateEnd(&stream);
    return out;
}

// Stores the value with its highest byte first, at a byte offset and not a block number:
// 0x444F5301 becomes the letters D, O, S and the byte 1. The image must already hold four bytes
// from the offset on.
void Put(Bytes& image, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) image[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Fills in the checksum long (offset 8) so the block's first `longs` longs sum to zero.
void Seal(Bytes& image, size_t block, uint32_t longs)
{
    const size_t at = block * 512;
    Put(image, at + 4, longs);
    // The checksum is part of its own sum, so it has to be zero while the others are added. If
    // they add up to 5, the stored value is 0xFFFFFFFB and the total wraps to 0. A field changed
    // after this call breaks the sum, so sealing comes last.
    Put(image, at + 8, 0);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < longs; ++i) {
        const size_t o = at + 4 * i;
        sum += static_cast<uint32_t>(image[o]) << 24 | static_cast<uint32_t>(image[o + 1]) << 16 |
               static_cast<uint32_t>(image[o + 2]) << 8 | image[o + 3];
    }
    Put(image, at + 8, 0u - sum);
}

// Writes over whatever the block holds and seals it again, so a damage case can call it on a
// finished image and get a block with a good checksum and just the intended fault. Cylinders low
// to high are both included. The name is stored as a length byte and then its letters, with no
// terminator.
void Partition(Bytes& image, size_t block, uint32_t next, const std::string& name, uint32_t flags, uint32_t low,
               uint32_t high, int32_t priority, uint32_t dosType)
{
    const size_t at = block * 512;
    std::memcpy(&image[at], "PART", 4);
    Put(image, at + 16, next);
    Put(image, at + 20, flags);
    image[at + 36] = static_cast<uint8_t>(name.size());
    std::memcpy(&image[at + 37], name.data(), name.size());
    Put(image, at + 132, 128);
    Put(image, at + 140, 1);   // surfaces
    Put(image, at + 148, 32);  // blocks per track
    Put(image, at + 152, 2);
    Put(image, at + 164, low);
    Put(image, at + 168, high);
    Put(image, at + 188, static_cast<uint32_t>(priority));
    Put(image, at + 192, dosType);
    Seal(image, block, 128);
}

// 1 MiB: RDSK at block 1, partitions DH0 (cylinders 2-31, bootable) and DH1 (32-63, no-mount) in
// blocks 2 and 3, a file-system header in block 4.
Bytes PartitionedImage()
{
    // 1 MiB is 2048 blocks of 512 bytes, exactly 64 cylinders of 32 blocks with one head. DH1
    // therefore ends on the very last block, and any higher cylinder lies outside the image.
    Bytes image(1 << 20, 0);
    const size_t at = 512;
    std::memcpy(&image[at], "RDSK", 4);
    Put(image, at + 16, 512);
    // The two list heads are block numbers, not byte offsets: partitions start at block 2, file
    // systems at block 4.
    Put(image, at + 28, 2);
    Put(image, at + 32, 4);
    Put(image, at + 64, 64);
    Put(image, at + 68, 32);
    Put(image, at + 72, 1);
    // The byte 1 cannot be printed and the rest is padding; the inspector is expected to show
    // "VSL?" with the spaces trimmed.
    std::memcpy(&image[at + 160], "VSL\x01  ", 6);
    std::memcpy(&image[at + 168], "Test Disk   ", 12);
    Seal(image, 1, 128);
    // Block 2 links to block 3, whose 0xFFFFFFFF ends the list.
    Partition(image, 2, 3, "DH0", 1, 2, 31, 5, 0x444F5301);
    Partition(image, 3, 0xFFFFFFFF, "DH1", 2, 32, 63, -3, 0x50465303);
    // This block is not sealed, unlike the others, and the test of the undamaged image still
    // expects no note.
    std::memcpy(&image[4 * 512], "FSHD", 4);
    Put(image, 4 * 512 + 16, 0xFFFFFFFF);
    Put(image, 4 * 512 + 32, 0x50465303);
    Put(image, 4 * 512 + 36, 0x00130002);
    return image;
}

class HardfileInspectorTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path is handed out. An existing file of that name is replaced, which lets the
    // damage cases share one name.
    fs::path Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    vsl::test::TempFolder dir_;
};

TEST_F(HardfileInspectorTest, APartitionedImageShowsItsGeometryPartitionsAndFileSystems)
{
    std::string error;
    const std::optional<HardfileInfo> info = HardfileInspector::Inspect(Write("rdb.hdf", PartitionedImage()), error);
    ASSERT_TRUE(info) << error;
    EXPECT_TRUE(info->hasRdb);
    EXPECT_EQ(info->rdbBlock, 1u);
    EXPECT_TRUE(info->rdbChecksumOk);
    EXPECT_EQ(info->size, 1u << 20);
    EXPECT_EQ(info->cylinders, 64u);
    EXPECT_EQ(info->sectors, 32u);
    EXPECT_EQ(info->heads, 1u);
    EXPECT_EQ(info->diskVendor, "VSL?");
    EXPECT_EQ(info->diskProduct, "Test Disk");
    EXPECT_TRUE(info->notes.empty()) << info->notes.front();
    ASSERT_EQ(info->partitions.size(), 2u);
    const auto& dh0 = info->partitions[0];
    EXPECT_EQ(dh0.name, "DH0");
    EXPECT_TRUE(dh0.bootable);
    EXPECT_FALSE(dh0.noMount);
    EXPECT_TRUE(dh0.checksumOk);
    // With 32 blocks to a cylinder, DH0 starts at 2 * 32 = 64, and cylinders 2 to 31 inclusive are
    // 30 cylinders, or 960 blocks.
    EXPECT_EQ(dh0.firstBlock, 64u);
    EXPECT_EQ(dh0.blockCount, 30u * 32);
    EXPECT_EQ(dh0.bootPriority, 5);
    EXPECT_EQ(HardfileInspector::DosTypeText(dh0.dosType), "DOS1");
    const auto& dh1 = info->partitions[1];
    EXPECT_EQ(dh1.name, "DH1");
    EXPECT_TRUE(dh1.noMount);
    // The priority was stored as an unsigned long, so it has to come back signed and not as
    // 4294967293.
    EXPECT_EQ(dh1.bootPriority, -3);
    ASSERT_EQ(info->fileSystems.size(), 1u);
    EXPECT_EQ(info->fileSystems[0].block, 4u);
    EXPECT_EQ(info->fileSystems[0].version, 0x00130002u);
}

TEST_F(HardfileInspectorTest, DamageIsNamedInANoteAndTheRestIsStillRead)
{
    // Notes are compared as a whole list, so a case also proves that its fault causes no second
    // note. The last member counts the partitions still read.
    const struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::vector<std::string> notes;
        size_t partitions;
    } cases[] = {
        {"RDSK checksum", [](Bytes& b) { b[512 + 200] ^= 1; }, {"RDSK block 1 has a bad checksum"}, 2},
        {"PART checksum", [](Bytes& b) { b[2 * 512 + 300] ^= 1; }, {"PART block 2 has a bad checksum"}, 2},
        {"list loops back", [](Bytes& b) { Partition(b, 3, 2, "DH1", 0, 32, 63, 0, 0x444F5301); }, {}, 2},
        {"not PART",
         [](Bytes& b) { std::memcpy(&b[3 * 512], "JUNK", 4); },
         {"block 3 in the partition list is not PART"},
         1},
        {"past the inspected area",
         [](Bytes& b) { Partition(b, 2, 5000, "DH0", 1, 2, 31, 0, 0x444F5301); },
         {"PART block 5000 lies outside the inspected area"},
         1},
        {"past the end",
         [](Bytes& b) { Partition(b, 3, 0xFFFFFFFF, "Big", 0, 32, 100, 0, 0x444F5301); },
         {"partition Big extends past the end of the image"},
         2},
        {"odd size",
         [](Bytes& b) { b.resize(b.size() + 100); },
         {"the image size is not a whole number of 512-byte blocks"},
         2},
    };
    for (const Case& c : cases) {
        // A fresh image each time keeps the faults apart. The flipped bits sit in bytes no checked
        // field uses, so both partitions stay readable. The list that loops back to block 2 ends
        // quietly with two entries. Block 5000 is beyond the 2048 there are, which leaves one
        // partition, while cylinder 100 would end at block 101 * 32 = 3232, yet that partition is
        // listed.
        Bytes image = PartitionedImage();
        c.damage(image);
        std::string error;
        const std::optional<HardfileInfo> info = HardfileInspector::Inspect(Write("damaged.hdf", image), error);
        ASSERT_TRUE(info) << c.what << ": " << error;
        EXPECT_EQ(info->notes, c.notes) << c.what;
        EXPECT_EQ(info->partitions.size(), c.partitions) << c.what;
    }
}

TEST_F(HardfileInspectorTest, PlainImagesGiveTheirDosTypeAndAutomaticGeometryAndUnreadableOnesARefusal)
{
    // Without an RDB the type comes from the first four bytes of the image.
    Bytes plain(20 * 512, 0);
    std::memcpy(plain.data(), "DOS\x03", 4);
    std::string error;
    std::optional<HardfileInfo> info = HardfileInspector::Inspect(Write("plain.hdf", plain), error);
    ASSERT_TRUE(info) << error;
    EXPECT_FALSE(info->hasRdb);
    EXPECT_EQ(HardfileInspector::DosTypeText(info->dosType), "DOS3");
    EXPECT_EQ(HardfileInspector::DosTypeDescription(info->dosType), "FFS International");
    EXPECT_EQ(info->autoSurfaces, 1u);

    // A sparse 1 GiB image takes 16 surfaces.
    const fs::path big = Write("big.hdf", plain);
    // Growing the file adds zeros at the end and leaves the DOS type at the start; only the size
    // changes the geometry.
    fs::resize_file(big, 1ull << 30);
    info = HardfileInspector::Inspect(big, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->autoSurfaces, 16u);

    const struct {
        fs::path path;
        const char* error;
    } refusals[] = {
        {dir_ / "missing.hdf", "not a regular file"},
        {dir_.Path(), "not a regular file"},
        {Write("tiny.hdf", Bytes(511, 0)), "the image is smaller than one block"},
    };
    for (const auto& refusal : refusals) {
        // Cleared so that a message left by the previous refusal cannot satisfy the comparison.
        error.clear();
        EXPECT_FALSE(HardfileInspector::Inspect(refusal.path, error)) << refusal.path;
        EXPECT_EQ(error, refusal.error);
    }
    const fs::path pipe = dir_ / "pipe.hdf";
    // Nobody writes to this pipe, so an ordinary open for reading would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(HardfileInspector::Inspect(pipe, error)) << "a pipe is never opened";

    const struct {
        uint32_t type;
        const char* text;
        const char* name;
    } types[] = {{0x444F5300, "DOS0", "OFS"},
                 {0x50465303, "PFS3", "Professional File System"},
                 {0x53465300, "SFS0", "Smart File System"},
                 {0x4B49434B, "KICK", ""},
                 {0, "0x00000000", ""},
                 {0x444F530C, "0x444F530C", ""}};
    // Letters followed by a small last byte read as letters and a digit, and four letters stay as
    // they are. A last byte of 12 is neither a digit nor printable, so the whole value is shown in
    // hex. A type without a known name gives an empty description.
    for (const auto& type : types) {
        EXPECT_EQ(HardfileInspector::DosTypeText(type.type), type.text);
        EXPECT_EQ(HardfileInspector::DosTypeDescription(type.type), type.name);
    }
}

// The gzip trailer holds the size modulo 2^32: an image of 4 GiB + 1 KiB would read as 1 KiB.
TEST_F(HardfileInspectorTest, ACompressedImagePastFourGibibytesGetsItsRealSize)
{
    // 4 GiB + 1 KiB: the gzip trailer's size field wraps, so only reading the stream through gives the size.
    // Written as one deflated 4 MiB piece repeated: each piece ends in a full flush, so its bytes stand alone.
    const fs::path path = dir_ / "huge.hdz";
    const uint64_t total = (4ull << 30) + 1024;
    Bytes piece(1 << 22, 0);
    std::memcpy(piece.data(), "DOS\x01", 4);
    const Bytes first = DeflatePiece(piece, Z_FULL_FLUSH);
    const uLong firstCrc = crc32(0, piece.data(), static_cast<uInt>(piece.size()));
    // Only the very first piece carries the DOS type. The buffer is all zeros from here on, for
    // the piece that is repeated and for the tail's checksum.
    std::memset(piece.data(), 0, 4);
    const Bytes zeros = DeflatePiece(piece, Z_FULL_FLUSH);
    const uLong zerosCrc = crc32(0, piece.data(), static_cast<uInt>(piece.size()));
    const Bytes tail = DeflatePiece(Bytes(1024, 0), Z_FINISH);
    // The tail's data was a separate 1024 zero bytes; the first 1024 bytes of the cleared buffer
    // are the same, so their checksum is too.
    const uLong tailCrc = crc32(0, piece.data(), 1024);
    std::ofstream out(path, std::ios::binary);
    // A minimal gzip header: the two magic bytes, method 8 for deflate, and flags of 0, so no file
    // name or extra field follows and the deflate data starts right after these ten bytes.
    const uint8_t header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
    uLong crc = firstCrc;
    // 4 GiB holds 1024 pieces of 4 MiB, and the first is already written, which leaves 1023.
    const uint64_t repeats = (total - 1024) / piece.size() - 1;
    for (uint64_t i = 0; i < repeats; ++i) {
        out.write(reinterpret_cast<const char*>(zeros.data()), static_cast<std::streamsize>(zeros.size()));
        // Joins two checksums using only the length of the second part, so 4 GiB of zeros need not
        // be run through crc32.
        crc = crc32_combine(crc, zerosCrc, static_cast<z_off_t>(piece.size()));
    }
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    crc = crc32_combine(crc, tailCrc, 1024);
    // The trailer is the checksum and then the size, lowest byte first, the reverse of Put.
    // Narrowed to 32 bits, the size becomes 1024.
    for (const uint32_t word : {static_cast<uint32_t>(crc), static_cast<uint32_t>(total)})
        for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>(word >> shift));
    out.close();
    // Checked after close, so a failed write, such as on a full disk, shows here and not as a
    // puzzling size below.
    ASSERT_TRUE(out);

    std::string error;
    const std::optional<HardfileInfo> info = HardfileInspector::Inspect(path, error);
    ASSERT_TRUE(info) << error;
    EXPECT_TRUE(info->compressed);
    EXPECT_EQ(info->size, total);
    EXPECT_EQ(info->autoSurfaces, 16u);
    EXPECT_EQ(HardfileInspector::DosTypeText(info->dosType), "DOS1");
    EXPECT_TRUE(info->notes.empty());

    // A damaged stream is still inspected, with a note on where the damage starts.
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Sixty-four bytes in the middle are overwritten, so a good part of the stream still unpacks
    // before the fault and the reported size falls short of the total.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(0xA5);
    std::ofstream(dir_ / "damaged.hdz", std::ios::binary) << bytes;
    const std::optional<HardfileInfo> damaged = HardfileInspector::Inspect(dir_ / "damaged.hdz", error);
    ASSERT_TRUE(damaged) << error;
    ASSERT_EQ(damaged->notes.size(), 1u);
    // Only the start of the note is compared, since how far the stream unpacks is not a fixed
    // figure here.
    EXPECT_EQ(damaged->notes[0].rfind("the compressed image is damaged after ", 0), 0u) << damaged->notes[0];
    EXPECT_LT(damaged->size, total);
}

}  // namespace
