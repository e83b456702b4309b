// Compressed input that unpacks to far more than it declares: a PNG of 16 x 16 whose data inflates to
// 256 MiB, a GIF whose LZW codes and an IFF picture whose ByteRun1 body do the same, a DMS archive of
// 1024 tracks, a gzip-packed floppy, ZIP entries and a session's snapshot and frame history. Each is
// decoded by a child process (decode_probe) the way the program decodes it; each must come out
// refused with a sentence, or shown within its declared size, while the child's peak memory (the
// kernel's count of its resident high-water mark) stays within 100 MiB of what the same child needs
// for a good file of the kind. The bombs are made here, from one deflated stream of zeros (python's
// zlib, gzip -l and unzip say what they hold); the good files come from the peers (ImageMagick, gzip,
// zip), and the pictures the check lets through are compared with ImageMagick's pixels, so that the
// check does not refuse the files encoders really write.

#include "core/disk/content/ImageLoader.h"
#include "core/disk/content/PngDataLimit.h"

#include "tests/content/ByteWriters.h"
#include "tests/content/IlbmWriter.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kBomb = uint64_t{256} << 20;
constexpr uint64_t kFloppy = 901120;

using test::Be16;
using test::Be32;
using test::Le16;
using test::Le32;

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// One raw deflate stream of `size` zero bytes, with the checksums of what it holds; made a mebibyte
// at a time, so the test never holds the zeros it packs.
struct Zeros {
    std::vector<uint8_t> deflated;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t adler = 1;
};

Zeros Deflated(uint64_t size)
{
    Zeros zeros;
    zeros.size = size;
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::vector<uint8_t> piece(1 << 20, 0);
    std::vector<uint8_t> out(1 << 16);
    for (uint64_t left = size;;) {
        const size_t n = size_t(std::min<uint64_t>(left, piece.size()));
        zeros.crc = uint32_t(crc32(zeros.crc, piece.data(), uInt(n)));
        zeros.adler = uint32_t(adler32(zeros.adler, piece.data(), uInt(n)));
        left -= n;
        stream.next_in = const_cast<Bytef*>(piece.data());
        stream.avail_in = uInt(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, flush);
            zeros.deflated.insert(zeros.deflated.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&stream);
    return zeros;
}

const Zeros& BombZeros()
{
    static const Zeros zeros = Deflated(kBomb);
    return zeros;
}

uint32_t ZeroCrc(uint64_t size)
{
    const std::vector<uint8_t> piece(1 << 20, 0);
    uint32_t crc = 0;
    for (uint64_t left = size; left != 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, piece.size()));
        crc = uint32_t(crc32(crc, piece.data(), uInt(n)));
        left -= n;
    }
    return crc;
}

// --- pictures -------------------------------------------------------------------------------------

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    Append(out, data);
    Be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// An 8-bit RGBA PNG of that size whose one IDAT holds the zeros in a zlib stream: every row's filter
// byte and pixels are zero, and whatever is more than the rows is left over.
std::vector<uint8_t> ZeroPng(uint32_t width, uint32_t height, const Zeros& zeros)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Be32(header, width);
    Be32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    std::vector<uint8_t> data = {0x78, 0xDA};
    Append(data, zeros.deflated);
    Be32(data, zeros.adler);
    PngChunk(png, "IDAT", data);
    PngChunk(png, "IEND", {});
    return png;
}

// Writes GIF LZW codes, least significant bit first, in sub-blocks of up to 255 bytes.
class LzwWriter {
public:
    void Put(uint32_t code, int bits)
    {
        pending |= uint64_t(code) << count;
        count += bits;
        while (count >= 8) {
            bytes.push_back(uint8_t(pending));
            pending >>= 8;
            count -= 8;
        }
    }
    std::vector<uint8_t> SubBlocks()
    {
        if (count > 0) bytes.push_back(uint8_t(pending));
        std::vector<uint8_t> out;
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::vector<uint8_t> bytes;
    uint64_t pending = 0;
    int count = 0;
};

// A GIF whose screen and image are width x height and whose LZW codes spell `pixels` zero pixels:
// each code the string one longer than the last (the table's newest entry), a clear code before the
// table is full.
std::vector<uint8_t> ZeroGif(uint32_t width, uint32_t height, uint64_t pixels)
{
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(gif, width);
    Le16(gif, height);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // two colours
    gif.push_back(',');
    Le16(gif, 0);
    Le16(gif, 0);
    Le16(gif, width);
    Le16(gif, height);
    gif.push_back(0);
    gif.push_back(2);  // smallest code size: clear 4, end 5, first entry 6
    LzwWriter codes;
    uint64_t left = pixels;
    int bits = 3;
    while (left > 0) {
        codes.Put(4, bits);  // at the width the codes before it had
        bits = 3;
        // The decoder's next entry after the i-th code is 6 + i; it widens its codes on a power of two.
        for (uint32_t i = 0; left > 0 && 5 + i < 4094; ++i) {
            const uint64_t length = std::min<uint64_t>(i + 1, left);
            codes.Put(length == 1 ? 0 : uint32_t(4 + length), bits);
            left -= length;
            if (((6 + i) & ((1u << bits) - 1)) == 0 && 6 + i <= 0xFFF) ++bits;
            if (length < i + 1) break;
        }
        if (left == 0) codes.Put(5, bits);
    }
    Append(gif, codes.SubBlocks());
    gif.push_back(';');
    return gif;
}

// A one-plane ILBM of width x height whose ByteRun1 body repeats 128 zero bytes until it spells
// `bytes` of them.
std::vector<uint8_t> ZeroIlbm(uint32_t width, uint32_t height, uint64_t bytes)
{
    std::vector<uint8_t> bmhd;
    Be16(bmhd, uint16_t(width));
    Be16(bmhd, uint16_t(height));
    Be32(bmhd, 0);
    bmhd.insert(bmhd.end(), {1, 0, 1, 0});  // one plane, no mask, ByteRun1
    Be16(bmhd, 0);
    bmhd.insert(bmhd.end(), {10, 11});
    Be16(bmhd, uint16_t(width));
    Be16(bmhd, uint16_t(height));
    std::vector<uint8_t> body;
    for (uint64_t n = 0; n < bytes; n += 128) body.insert(body.end(), {0x81, 0x00});
    std::vector<uint8_t> form = {'I', 'L', 'B', 'M'};
    test::Chunk(form, "BMHD", bmhd);
    test::Chunk(form, "CMAP", {0, 0, 0, 255, 255, 255});
    test::Chunk(form, "BODY", body);
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
    Be32(file, uint32_t(form.size()));
    Append(file, form);
    return file;
}

// --- disks and sessions ---------------------------------------------------------------------------

// A DMS archive of `records` run-length tracks, numbered round the 80 tracks of a floppy, each of
// which says it unpacks to 32,000 zero bytes from five.
std::vector<uint8_t> ZeroDms(size_t records)
{
    std::vector<uint8_t> dms = {'D', 'M', 'S', '!'};
    dms.resize(56, 0);
    for (size_t r = 0; r < records; ++r) {
        const std::vector<uint8_t> data = {0x90, 0xFF, 0x00, 0x7D, 0x00};  // 0x7D00 times zero
        dms.insert(dms.end(), {'T', 'R'});
        Be16(dms, uint16_t(r % 80));
        Be16(dms, 0);
        Be16(dms, uint16_t(data.size()));
        Be16(dms, uint16_t(data.size()));
        Be16(dms, 32000);
        dms.insert(dms.end(), {0, 1});  // no flags, run-length mode
        Be16(dms, 0);                   // the sum of zeros
        Be16(dms, 0);
        Be16(dms, 0);
        Append(dms, data);
    }
    return dms;
}

// A gzip member holding the zeros.
std::vector<uint8_t> ZeroGzip(const Zeros& zeros)
{
    std::vector<uint8_t> gz = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 3};
    Append(gz, zeros.deflated);
    Le32(gz, zeros.crc);
    Le32(gz, uint32_t(zeros.size));
    return gz;
}

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> data;  // stored as it is (method 0) unless deflated is set
    const Zeros* deflated = nullptr;
    uint64_t declared = 0;  // the size the headers state for deflated zeros
};

// A ZIP archive written field by field, so that an entry may state a size its data does not have.
std::vector<uint8_t> Zip(const std::vector<ZipEntry>& entries)
{
    std::vector<uint8_t> zip;
    std::vector<uint8_t> directory;
    for (const ZipEntry& e : entries) {
        const bool packed = e.deflated != nullptr;
        const uint32_t size = uint32_t(packed ? e.declared : e.data.size());
        const uint32_t crc = packed ? ZeroCrc(e.declared) : uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
        const uint32_t stored = uint32_t(packed ? e.deflated->deflated.size() : e.data.size());
        const uint32_t offset = uint32_t(zip.size());
        const auto common = [&](std::vector<uint8_t>& out) {
            Le16(out, 20);
            Le16(out, 0);
            Le16(out, packed ? 8 : 0);
            Le16(out, 0);
            Le16(out, 0x21);
            Le32(out, crc);
            Le32(out, stored);
            Le32(out, size);
            Le16(out, uint32_t(e.name.size()));
            Le16(out, 0);
        };
        Le32(zip, 0x04034B50);
        common(zip);
        zip.insert(zip.end(), e.name.begin(), e.name.end());
        Append(zip, packed ? e.deflated->deflated : e.data);
        Le32(directory, 0x02014B50);
        Le16(directory, 20);
        common(directory);
        Le16(directory, 0);
        Le16(directory, 0);
        Le16(directory, 0);
        Le32(directory, 0);
        Le32(directory, offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    const uint32_t start = uint32_t(zip.size());
    Append(zip, directory);
    Le32(zip, 0x06054B50);
    Le16(zip, 0);
    Le16(zip, 0);
    Le16(zip, uint32_t(entries.size()));
    Le16(zip, uint32_t(entries.size()));
    Le32(zip, uint32_t(directory.size()));
    Le32(zip, start);
    Le16(zip, 0);
    return zip;
}

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A frame history's byte form with one keyframe of `state` bytes and no input.
std::vector<uint8_t> History(const std::vector<uint8_t>& state)
{
    std::vector<uint8_t> blob = {'V', 'L', 'F', 'H'};
    const auto le = [&blob](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) blob.push_back(uint8_t(value >> (8 * i)));
    };
    le(1, 4);
    le(state.size(), 8);
    le(60, 4);
    le(1, 8);
    le(100, 8);
    blob.push_back(1);
    le(state.size(), 8);
    Append(blob, state);
    le(0, 8);  // both joypads and the mouse still
    blob.push_back(0);
    le(0, 4);  // no keys held, no key events
    le(0, 4);
    return blob;
}

// A session whose manifest names a snapshot and a frame history, with the entries given for them.
std::vector<uint8_t> Session(ZipEntry snapshot, ZipEntry history)
{
    snapshot.name = "snapshot.bin";
    history.name = "framehistory.bin";
    const std::string manifest = R"({"format":"vsl.visl","version":1,"snapshot":{"present":true},)"
                                 R"("frameHistory":{"present":true}})";
    return Zip({{"manifest.json", Text(manifest)}, snapshot, history});
}

// --- the child ------------------------------------------------------------------------------------

struct ProbeRun {
    std::string output;  // the outcome line
    std::string log;     // everything the child wrote
    uint64_t peakKiB = 0;
    int status = -1;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs decode_probe on the file; the child's peak resident size is the kernel's count it passes on.
ProbeRun Probe(const std::string& kind, const fs::path& file, const fs::path& dir)
{
    const std::string probe = std::string(VSL_BINARY_DIR) + "/tests/tools/decode_probe";
    const fs::path out = dir / "probe.out";
    const fs::path err = dir / "probe.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {probe, kind, file.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProbeRun run;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << probe << " could not be started";
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The log lines come first; the outcome is the last line.
    run.log = ReadText(out);
    while (!run.log.empty() && run.log.back() == '\n') run.log.pop_back();
    run.output = run.log.substr(run.log.find_last_of('\n') + 1);
    const std::string errors = ReadText(err);
    run.log += "\n" + errors;
    const size_t peak = errors.rfind("VmHWM:");
    if (peak != std::string::npos) run.peakKiB = std::stoull(errors.substr(peak + 6));
    return run;
}

struct Bomb {
    std::string kind;  // decode_probe's kind
    std::string name;  // the file's name
    std::vector<uint8_t> file;
    std::string outcome;  // what decode_probe says
    std::string logged;   // a line the log must hold; empty: none asked
};

class DecompressionBombTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = m_dir.Path() / name;
        test::WriteFileBytes(path, bytes);
        return path;
    }
    std::string Shell(const std::string& command) { return test::RunProgram({"sh", "-c", command}); }

    // The child's peak for a good file of each kind: what the program needs of its own.
    uint64_t Baseline(const std::string& kind, const fs::path& good, const std::string& outcome)
    {
        const ProbeRun run = Probe(kind, good, m_dir.Path());
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.output, outcome) << run.log;
        return run.peakKiB;
    }

    void Expect(const Bomb& bomb, uint64_t baselineKiB)
    {
        SCOPED_TRACE(bomb.name);
        const fs::path path = Write(bomb.name, bomb.file);
        EXPECT_LT(bomb.file.size(), 5u << 20);
        const ProbeRun run = Probe(bomb.kind, path, m_dir.Path());
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.output, bomb.outcome) << run.log;
        if (!bomb.logged.empty()) {
            EXPECT_NE(run.log.find(bomb.logged), std::string::npos) << run.log;
        }
        std::printf("%s: %s; peak %llu KiB, %llu KiB for a good file\n", bomb.name.c_str(), run.output.c_str(),
                    static_cast<unsigned long long>(run.peakKiB), static_cast<unsigned long long>(baselineKiB));
        EXPECT_GT(run.peakKiB, 0u);
        EXPECT_LT(run.peakKiB, baselineKiB + 100 * 1024)
            << "peak " << run.peakKiB << " KiB, " << baselineKiB << " KiB for a good file";
    }

    test::TempDir m_dir;
};

TEST_F(DecompressionBombTest, PicturesAreRefusedOrShownWithinTheirDeclaredSize)
{
    const Zeros& zeros = BombZeros();
    ASSERT_LT(zeros.deflated.size(), 300000u);
    const fs::path good = m_dir.Path() / "good.png";
    ASSERT_TRUE(test::HaveProgram("convert"));
    Shell("convert -size 16x16 xc:red PNG32:'" + good.string() + "'");
    const uint64_t baseline = Baseline("picture", good, "shown 16x16");

    const std::vector<uint8_t> png = ZeroPng(16, 16, zeros);
    // The peers: file(1) reads the header's size, python's zlib what the data holds.
    const fs::path bombPng = Write("bomb.png", png);
    EXPECT_NE(Shell("file -b '" + bombPng.string() + "'").find("PNG image data, 16 x 16, 8-bit/color RGBA"),
              std::string::npos);
    EXPECT_EQ(Shell("python3 -c \"import sys,struct,zlib; d=open(sys.argv[1],'rb').read(); n=struct.unpack('>I',"
                    "d[33:37])[0]; print(len(zlib.decompress(d[41:41+n])))\" '" +
                    bombPng.string() + "'"),
              std::to_string(kBomb) + "\n");
    const std::vector<Bomb> bombs = {
        {"picture", "bomb.png", png, "refused: The picture's data unpacks to more than its size says.",
         "Refused image"},
        // LZW and ByteRun1 fill only the picture the header declares; the rest is read past.
        {"picture", "bomb.gif", ZeroGif(16, 16, kBomb), "shown 16x16", ""},
        {"picture", "bomb.iff", ZeroIlbm(16, 16, kBomb), "shown 16x16", ""},
    };
    for (const Bomb& bomb : bombs) Expect(bomb, baseline);
    // ImageMagick takes the GIF for a 16 x 16 picture too.
    const fs::path gif = m_dir.Path() / "bomb.gif";
    EXPECT_EQ(Shell("identify -format '%wx%h' '" + gif.string() + "'"), "16x16");
}

TEST_F(DecompressionBombTest, DiskImagesAreRefusedOrCutToTheirDisk)
{
    const Zeros& zeros = BombZeros();
    const fs::path adf = test::AdfDir() / "testffs.adf";
    ASSERT_EQ(fs::file_size(adf), kFloppy);
    const fs::path good = m_dir.Path() / "good.adz";
    Shell("gzip -9 -c '" + adf.string() + "' > '" + good.string() + "'");
    const uint64_t baseline = Baseline("disk", good, "disk " + std::to_string(kFloppy));
    const fs::path goodZip = m_dir.Path() / "good.zip";
    Shell("cd '" + m_dir.Path().string() + "' && cp '" + adf.string() + "' game.adf && zip -q -9 good.zip game.adf");
    EXPECT_EQ(Probe("disk", goodZip, m_dir.Path()).output, "disk " + std::to_string(kFloppy));

    const std::vector<uint8_t> gz = ZeroGzip(zeros);
    const std::vector<uint8_t> declaredZip = Zip({{"game.adf", {}, &zeros, kBomb}});
    // Says it holds a floppy, unpacks to 256 MiB.
    const std::vector<uint8_t> lyingZip = Zip({{"game.adf", {}, &zeros, kFloppy}});
    // The peers: gzip's own list of what the member holds; unzip's of what the entries declare, and
    // its test of the entry that lies.
    const fs::path bombGz = Write("bomb.adz", gz);
    EXPECT_NE(Shell("gzip -l '" + bombGz.string() + "'").find(std::to_string(kBomb)), std::string::npos);
    const fs::path bombZip = Write("declared.zip", declaredZip);
    EXPECT_NE(Shell("unzip -l '" + bombZip.string() + "'").find(std::to_string(kBomb)), std::string::npos);
    const fs::path lying = Write("lying.zip", lyingZip);
    EXPECT_NE(Shell("unzip -l '" + lying.string() + "'").find(std::to_string(kFloppy)), std::string::npos);
    EXPECT_NE(Shell("unzip -t '" + lying.string() + "' 2>&1").find("bad CRC"), std::string::npos);

    const std::vector<Bomb> bombs = {
        {"disk", "bomb.adz", gz,
         "refused: Could not open the compressed disk image 'bomb.adz': it unpacks to more than 16 MiB.", ""},
        {"disk", "disk.adf.gz", gz,
         "refused: Could not open the compressed disk image 'disk.adf.gz': it unpacks to more than 16 MiB.", ""},
        {"disk", "declared.zip", declaredZip,
         "refused: Could not open 'declared.zip': ZIP entry 'game.adf' is too large (268435456 bytes) \xE2\x80\x94 "
         "refusing to extract.",
         ""},
        {"disk", "lying.zip", lyingZip,
         "refused: Could not open 'lying.zip': ZIP entry 'game.adf' holds more data than the 901120 bytes it "
         "declares \xE2\x80\x94 refusing to extract.",
         ""},
        // 1024 tracks of 32,000 bytes each: the 80 tracks of a high-density floppy are all it gives.
        {"disk", "bomb.dms", ZeroDms(1024), "disk 1802240", ""},
    };
    for (const Bomb& bomb : bombs) Expect(bomb, baseline);

    // Identification hashes the image inside a container as it unpacks it, up to 128 MiB.
    const std::string md5 = Shell("gunzip -c '" + good.string() + "' | md5sum | cut -c1-32");
    EXPECT_EQ(Probe("identify", good, m_dir.Path()).output + "\n", "md5 " + md5);
    const std::vector<Bomb> identified = {
        {"identify", "bomb.adz", gz, "md5 none",
         "Failed to decompress 'bomb.adz' for MD5: it unpacks to more than 128 MiB"},
        {"identify", "bomb.hdz", gz, "md5 none",
         "Failed to decompress 'bomb.hdz' for MD5: it unpacks to more than 128 MiB"},
    };
    for (const Bomb& bomb : identified) Expect(bomb, baseline);
}

// A compressed hardfile is unpacked no further than its gzip trailer states: one that runs on past
// it is refused there, never inflated in full first.
TEST_F(DecompressionBombTest, CompressedHardfilesUnpackNoFurtherThanTheirTrailerStates)
{
    constexpr uint64_t kStated = uint64_t{10} << 20;
    const fs::path good = Write("good.hdz", ZeroGzip(Deflated(kStated)));
    const uint64_t baseline = Baseline("hardfile", good, "hardfile " + std::to_string(kStated));

    // Its trailer states 10 MiB; its data inflates to 768 MiB.
    std::vector<uint8_t> bomb = ZeroGzip(Deflated(uint64_t{768} << 20));
    bomb.resize(bomb.size() - 4);
    Le32(bomb, uint32_t(kStated));
    // The peers: file reads the size the trailer states, and gzip's test finds the data longer.
    const fs::path listed = Write("listed.hdz", bomb);
    EXPECT_NE(Shell("file '" + listed.string() + "'").find("original size modulo 2^32 " + std::to_string(kStated)),
              std::string::npos);
    EXPECT_NE(Shell("gzip -t '" + listed.string() + "' 2>&1").find("length error"), std::string::npos);
    Expect({"hardfile", "bomb.hdz", bomb,
            "refused: The compressed hardfile is damaged: it unpacks to more than the 10485760 bytes its gzip "
            "trailer states",
            ""},
           baseline);
}

TEST_F(DecompressionBombTest, SessionEntriesAreReadNoFurtherThanTheyDeclare)
{
    const Zeros& zeros = BombZeros();
    const std::vector<uint8_t> state(4096, 0x5A);
    const std::vector<uint8_t> goodSession = Session({"", state}, {"", History(state)});
    const fs::path good = Write("good.visl", goodSession);
    EXPECT_NE(Shell("unzip -l '" + good.string() + "'").find("framehistory.bin"), std::string::npos);
    const uint64_t baseline = Baseline("session", good, "session snapshot 4096 history 1");

    // A history whose stated size is that of a good one, and whose data unpacks to 256 MiB.
    const uint64_t historySize = History(state).size();
    const std::vector<Bomb> bombs = {
        {"session", "snapshot.visl", Session({"", {}, &zeros, kBomb}, {"", History(state)}),
         "session snapshot none history 1",
         "left out: The session's snapshot.bin is larger than 134217728 bytes and was left out."},
        {"session", "history.visl", Session({"", state}, {"", {}, &zeros, kBomb}), "session snapshot 4096 history none",
         "left out: The session's framehistory.bin is larger than 134217728 bytes and was left out."},
        {"session", "lying.visl", Session({"", {}, &zeros, 4096}, {"", {}, &zeros, historySize}),
         "session snapshot none history none",
         "left out: The session's snapshot.bin holds more than the 4096 bytes it declares and was left out."},
    };
    for (const Bomb& bomb : bombs) Expect(bomb, baseline);
}

// What ImageMagick makes of a PNG, as RGBA bytes of 8 bits.
std::vector<uint8_t> MagickPixels(const fs::path& png)
{
    const fs::path raw = png.string() + ".rgba";
    test::RunProgram({"convert", png.string(), "-depth", "8", "rgba:" + raw.string()});
    return test::ReadFileBytes(raw);
}

TEST_F(DecompressionBombTest, PicturesEncodersWriteStillDecodeAsImageMagickDecodesThem)
{
    ASSERT_TRUE(test::HaveProgram("convert"));
    struct Made {
        std::string name;
        std::string options;  // what the encoder is asked for
    };
    const std::vector<Made> made = {
        {"rgb.png", "-size 97x61 gradient:red-blue PNG24:"},
        {"rgba.png", "-size 64x48 gradient:'#ff000080'-'#0000ffff' PNG32:"},
        {"interlaced.png", "-seed 7 -size 103x57 plasma:fractal -interlace PNG PNG24:"},
        {"palette.png", "-size 80x50 gradient:yellow-green -colors 16 PNG8:"},
        {"grey16.png", "-size 40x33 gradient: -colorspace Gray -depth 16 PNG:"},
        {"rgb16.png", "-size 33x21 gradient:red-cyan -depth 16 PNG48:"},
        {"mono.png", "-size 45x13 pattern:checkerboard -monochrome PNG:"},
        {"interlaced-grey.png", "-size 9x5 gradient: -colorspace Gray -interlace PNG PNG:"},
    };
    const ImageLoader loader;
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const fs::path path = m_dir.Path() / m.name;
        Shell("convert " + m.options + "'" + path.string() + "'");
        const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
        ASSERT_FALSE(bytes.empty());
        EXPECT_FALSE(PngDataLimit::Overflows(bytes));
        const DecodedImage image = loader.Decode(bytes, m.name);
        ASSERT_EQ(image.error, "");
        const std::vector<uint8_t> peer = MagickPixels(path);
        ASSERT_EQ(peer.size(), image.pixels.size());
        size_t off = 0;
        for (size_t i = 0; i < peer.size(); ++i) off += std::abs(int(peer[i]) - int(image.pixels[i])) > 1;
        EXPECT_EQ(off, 0u);
    }
    // A stream padded past its rows, as some encoders write it: libpng shows it (with a warning), and
    // so does this decoder; the same padding grown to the bomb's is refused.
    const Zeros padded = Deflated(PngDataLimit::RowBytes(16, 16, 8, 6, false) + 1000);
    const fs::path pad = Write("pad.png", ZeroPng(16, 16, padded));
    const DecodedImage shown = loader.Decode(test::ReadFileBytes(pad), "pad.png");
    ASSERT_EQ(shown.error, "");
    EXPECT_EQ(shown.pixels, MagickPixels(pad));
    EXPECT_TRUE(PngDataLimit::Overflows(ZeroPng(16, 16, BombZeros())));

    // The rows' size against what a PNG decoder counts: one filter byte a row; an interlaced
    // picture's seven passes, empty ones left out.
    struct Rows {
        uint32_t width, height;
        int depth, type;
        bool interlaced;
        uint64_t bytes;
    };
    for (const Rows& r : {Rows{16, 16, 8, 6, false, 16 * 65}, Rows{45, 13, 1, 0, false, 13 * 7},
                          Rows{33, 21, 16, 2, false, 21 * 199}, Rows{1, 1, 8, 2, true, 4}, Rows{9, 5, 8, 0, true, 56},
                          Rows{16, 16, 8, 5, false, 0}, Rows{0, 16, 8, 6, false, 0}}) {
        EXPECT_EQ(PngDataLimit::RowBytes(r.width, r.height, r.depth, r.type, r.interlaced), r.bytes)
            << r.width << "x" << r.height << " type " << r.type;
    }
}

}  // namespace
}  // namespace vsl::core
