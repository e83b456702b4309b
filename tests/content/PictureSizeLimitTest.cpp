// Every picture is held to one size limit before a pixel is made, whatever its format: files of a few
// bytes to a few hundred kilobytes that declare 16000 × 16000 or 16384 × 16384 (file, ffprobe where
// its own limit lets it, read the same size from them) are refused with the IFF decoders' sentence, and the process's peak memory
// stays within 100 MiB of what it was; a picture at the limit decodes whole.

#include "core/disk/content/PictureSizeLimit.h"
#include "core/disk/content/ImageLoader.h"

#include "tests/content/ByteWriters.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

using test::Be32;
using test::Le16;
using test::Le32;

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A whole 8-bit grey PNG of that size, every pixel black; deflated row by row, so that the test never
// holds the picture itself. withData false: the header alone.
std::vector<uint8_t> BlackPng(uint32_t width, uint32_t height, bool withData = true)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Be32(header, width);
    Be32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, no filter set, no interlace
    PngChunk(png, "IHDR", header);
    if (!withData) return png;
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    const std::vector<uint8_t> row(size_t(width) + 1, 0);  // filter byte, then the pixels
    std::vector<uint8_t> packed;
    std::vector<uint8_t> buffer(1 << 16);
    for (uint32_t y = 0; y < height; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in != 0));
    }
    deflateEnd(&stream);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    return png;
}

// A GIF whose screen is that size and whose one image is a single pixel.
std::vector<uint8_t> GifScreen(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(gif, width);
    Le16(gif, height);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // a two-colour table
    gif.insert(gif.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0});         // the image: 1 × 1 at 0, 0
    gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0, ';'});               // clear, colour 0, end
    return gif;
}

// A baseline JPEG's start: its frame header declares the size; a few bytes of scan follow.
std::vector<uint8_t> JpegFrame(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    jpeg.insert(jpeg.end(), 64, 1);
    jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0, 11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                             uint8_t(width), 1, 1, 0x11, 0});
    jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    jpeg.insert(jpeg.end(), 15, 0);
    jpeg.push_back(0);
    jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x10, 1});
    jpeg.insert(jpeg.end(), 15, 0);
    jpeg.push_back(0);
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    jpeg.insert(jpeg.end(), 64, 0);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A 24-bit BMP of that size with a few bytes of its pixels.
std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bmp = {'B', 'M'};
    Le32(bmp, 54 + 64);
    Le32(bmp, 0);
    Le32(bmp, 54);
    Le32(bmp, 40);
    Le32(bmp, width);
    Le32(bmp, height);
    Le16(bmp, 1);
    Le16(bmp, 24);
    for (int i = 0; i < 6; ++i) Le32(bmp, 0);
    bmp.insert(bmp.end(), 64, 0);
    return bmp;
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
uint64_t StatusKiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
    }
    ADD_FAILURE() << key << " not in /proc/self/status";
    return 0;
}

// The peak resident size starts again from the present one.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return bool(clear);
}

std::string Chomped(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// What ffprobe reads as the picture's size: "WIDTHxHEIGHT".
std::string ProbedSize(const std::filesystem::path& file)
{
    return Chomped(test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height", "-of", "csv=s=x:p=0", file.string()}));
}

// What file(1) says the picture is.
std::string FileSays(const std::filesystem::path& file)
{
    return Chomped(test::RunProgram({"file", "-b", file.string()}));
}

TEST(PictureSizeLimit, PicturesOverTheLimitAreRefusedBeforeAnyPixelIsMade)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        std::string said;    // part of what file(1) says of it; empty: not asked
        std::string probed;  // what ffprobe reads; empty: not asked (it refuses 16384 x 16384 itself)
    };
    const std::vector<Case> cases = {
        {"huge.png", BlackPng(16384, 16384), "PNG image data, 16384 x 16384, 8-bit grayscale", ""},
        {"screen.gif", GifScreen(16000, 16000), "GIF image data, version 89a, 16000 x 16000", "16000x16000"},
        {"frame.jpg", JpegFrame(16000, 16000), "16000x16000", ""},
        {"header.bmp", BmpHeader(16000, 16000), "16000 x 16000", ""},
        {"wide.png", BlackPng(8193, 1, false), "", ""},
        {"tall.gif", GifScreen(1, 8193), "", ""},
        {"over.png", BlackPng(4097, 4097, false), "", ""},  // each side allowed, 16.8 Mpixels in all
        {"over.bmp", BmpHeader(8192, 2049), "", ""},
    };
    EXPECT_GT(cases[0].file.size(), 200000u);
    EXPECT_LT(cases[0].file.size(), 300000u);
    EXPECT_EQ(cases[1].file.size(), 35u);
    const test::TempDir dir;
    const bool probe = test::HaveProgram("ffprobe");
    ASSERT_TRUE(test::HaveProgram("file"));
    const ImageLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFileBytes(dir.Path() / c.name, c.file);
        if (!c.said.empty()) {
            EXPECT_NE(FileSays(dir.Path() / c.name).find(c.said), std::string::npos) << FileSays(dir.Path() / c.name);
        }
        if (probe && !c.probed.empty()) {
            EXPECT_EQ(ProbedSize(dir.Path() / c.name), c.probed);
        }
        ASSERT_TRUE(ResetPeak()) << "/proc/self/clear_refs cannot be written";
        const uint64_t before = StatusKiB("VmRSS");
        const DecodedImage image = loader.Decode(c.file, c.name);
        const uint64_t peak = StatusKiB("VmHWM");
        EXPECT_EQ(image.error, "The picture's size is not valid.");
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_LT(peak, before + 100 * 1024) << "peak " << peak << " KiB from " << before << " KiB";
    }
    // A picture of no size is refused too, by the decoder's own reading of its header.
    const DecodedImage flat = loader.Decode(BlackPng(0, 16, false), "flat.png");
    EXPECT_FALSE(flat.error.empty());
    EXPECT_TRUE(flat.pixels.empty());
}

TEST(PictureSizeLimit, PicturesAtTheLimitDecodeWhole)
{
    struct Case {
        uint32_t width;
        uint32_t height;
    };
    const ImageLoader loader;
    for (const Case& c : {Case{8192, 2048}, Case{4096, 4096}, Case{1, 8192}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const DecodedImage image = loader.Decode(BlackPng(c.width, c.height), "limit.png");
        ASSERT_EQ(image.error, "");
        EXPECT_EQ(image.width, int(c.width));
        EXPECT_EQ(image.height, int(c.height));
        ASSERT_EQ(image.pixels.size(), size_t(c.width) * c.height * 4);
        EXPECT_EQ(image.pixels[0], 0);
        EXPECT_EQ(image.pixels[3], 255);
    }
    // The limit itself, as every decoder asks it.
    struct Size {
        int64_t width;
        int64_t height;
        bool allowed;
    };
    for (const Size& s : {Size{1, 1, true}, Size{8192, 2048, true}, Size{2048, 8192, true}, Size{4096, 4096, true},
                          Size{8193, 1, false}, Size{1, 8193, false}, Size{4097, 4096, false}, Size{0, 10, false},
                          Size{10, -1, false}, Size{int64_t(1) << 40, int64_t(1) << 40, false}}) {
        EXPECT_EQ(PictureSizeLimit::Allows(s.width, s.height), s.allowed) << s.width << " x " << s.height;
    }
}

}  // namespace
}  // namespace vsl::core
