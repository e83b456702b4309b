/*
 * Tests picture decoding by round trip. RandomPicture makes an IlbmSpec of pixel values and
 * colours, WriteIlbm turns it into file bytes, the loader decodes them, and ExpectSamePixels
 * compares the result with what Expected works out from the same spec without calling the decoder.
 * The IlbmDecoder tests seed their generators with fixed numbers, so a failing picture comes back
 * on the next run as long as the order of draws is kept. The remaining checks cover pixel aspect,
 * damaged bytes, and a PNG and a text given to the same loader.
 */
#include "core/disk/content/ImageLoader.h"
#include "core/disk/content/IlbmDecoder.h"

#include "app/services/Logger.h"
#include "tests/content/IlbmWriter.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

using test::IlbmSpec;
using test::Rgb;
using test::WriteIlbm;

// The mask keeps the high four bits of a draw: 0xA7 becomes 0xA0, and no component exceeds 0xF0.
// Three numbers are drawn per colour from the caller's generator, so a different count changes
// everything drawn afterwards.
std::vector<Rgb> RandomPalette(size_t count, std::mt19937& random)
{
    std::vector<Rgb> palette(count);
    for (Rgb& c : palette) {
        for (auto& component : c) component = uint8_t(random() & 0xF0);  // 12-bit colours as stored
    }
    return palette;
}

// What an Amiga shows for each pixel, worked out from the bitplane values.
std::vector<uint8_t> Expected(const IlbmSpec& s, bool ehb, bool ham)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < s.height; ++y) {
        // A hold-and-modify pixel builds on its left neighbour, so every row has to start again
        // from colour 0 and not from the end of the row above.
        Rgb held = s.palette[0];
        for (int x = 0; x < s.width; ++x) {
            const size_t i = size_t(y) * size_t(s.width) + size_t(x);
            const uint32_t v = s.values[i];
            Rgb c{};
            if (ham) {
                const uint32_t data = v & 15;
                // Multiplying by 17 repeats the four bits in both halves of the byte: 10 gives 170
                // (0xAA) and 15 gives 255. For v = 0x1A the operation is 1 and the data 10, so
                // blue becomes 170 while red and green stay as held.
                const uint8_t wide = uint8_t(data * 17);
                switch (v >> 4) {
                case 0: held = s.palette[data]; break;
                case 1: held[2] = wide; break;
                case 2: held[0] = wide; break;
                case 3: held[1] = wide; break;
                }
                c = held;
            } else if (ehb && v >= 32) {
                // Values 32 to 63 show entries 0 to 31 at half brightness: v = 40 takes entry 8,
                // and a component of 0x30 there becomes 0x18.
                const Rgb& base = s.palette[v - 32];
                c = {uint8_t(base[0] / 2), uint8_t(base[1] / 2), uint8_t(base[2] / 2)};
            } else {
                c = s.palette[v];
            }
            // Masking changes alpha alone. A transparent pixel keeps its colour bytes, so the
            // decoder has to deliver those as well.
            bool opaque = true;
            if (s.masking == 1) opaque = s.mask[i];
            if (s.masking == 2) opaque = v != s.transparent;
            rgba.insert(rgba.end(), {c[0], c[1], c[2], uint8_t(opaque ? 255 : 0)});
        }
    }
    return rgba;
}

// Each value is below 1 << planes and the palette has exactly that many entries, so plain lookups
// in Expected stay in range. The palette is drawn after the values; smooth values draw nothing
// from the generator.
IlbmSpec RandomPicture(int width, int height, int planes, std::mt19937& random, bool smooth)
{
    IlbmSpec s;
    s.width = width;
    s.height = height;
    s.planes = planes;
    s.values.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < s.values.size(); ++i) {
        // Smooth pictures have long runs so ByteRun1 has repeats to pack.
        s.values[i] = smooth ? uint32_t((i / 37) % (1u << planes)) : uint32_t(random() % (1u << planes));
    }
    s.palette = RandomPalette(size_t(1) << planes, random);
    return s;
}

// The ASSERT macros leave only this helper, so a calling loop goes on to its next picture. Sizes
// are compared first because the loop indexes both buffers, and it ends at the first wrong byte:
// byte 13 is reported as pixel 3.
void ExpectSamePixels(const DecodedImage& image, const std::vector<uint8_t>& expected, const std::string& what)
{
    ASSERT_TRUE(image.error.empty()) << what << ": " << image.error;
    ASSERT_EQ(image.pixels.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(image.pixels[i], expected[i]) << what << " byte " << i << " (pixel " << i / 4 << ")";
    }
}

TEST(IlbmDecoder, EveryPlaneCountCompressedAndNotMatchesTheReference)
{
    std::mt19937 random(1985);
    ImageLoader loader;
    for (int planes = 1; planes <= 8; ++planes) {
        for (bool compress : {false, true}) {
            for (bool smooth : {false, true}) {
                // ILBM rows are padded to whole 16-bit words. A width of 48 fills three words
                // exactly, while 33 needs a third word for a single pixel, so padding read as
                // pixels would show up at five planes.
                IlbmSpec s = RandomPicture(planes == 5 ? 33 : 48, 17, planes, random, smooth);
                s.compress = compress;
                const auto image = loader.Decode(WriteIlbm(s), "pic.iff");
                const std::string what =
                    std::to_string(planes) + " planes" + (compress ? " packed" : "") + (smooth ? " smooth" : "");
                EXPECT_EQ(image.width, s.width) << what;
                EXPECT_EQ(image.height, s.height) << what;
                ExpectSamePixels(image, Expected(s, false, false), what);
            }
        }
    }
}

TEST(IlbmDecoder, ExtraHalfBriteAndHam6)
{
    std::mt19937 random(7);
    ImageLoader loader;
    for (bool compress : {false, true}) {
        IlbmSpec ehb = RandomPicture(64, 20, 6, random, compress);
        // The 64 colours made for six planes are cut to the 32 that are stored; values from 32 up
        // then refer to the halved copies.
        ehb.palette.resize(32);
        ehb.writeCamg = true;
        ehb.camg = IlbmDecoder::kCamgExtraHalfBrite;
        ehb.compress = compress;
        ExpectSamePixels(loader.Decode(WriteIlbm(ehb), "ehb"), Expected(ehb, true, false), "EHB");

        IlbmSpec ham = RandomPicture(64, 20, 6, random, compress);
        // Hold-and-modify uses four data bits, so 16 base colours are enough; the upper two bits
        // of a value choose the operation.
        ham.palette.resize(16);
        ham.writeCamg = true;
        ham.camg = IlbmDecoder::kCamgHam;
        ham.compress = compress;
        ExpectSamePixels(loader.Decode(WriteIlbm(ham), "ham"), Expected(ham, false, true), "HAM6");
    }
}

TEST(IlbmDecoder, MaskPlaneAndTransparentColourBecomeAlpha)
{
    std::mt19937 random(3);
    ImageLoader loader;
    IlbmSpec masked = RandomPicture(40, 9, 3, random, false);
    masked.masking = 1;
    // One mask entry per pixel, in the same row order as the values, because Expected uses one
    // index for both.
    for (size_t i = 0; i < masked.values.size(); ++i) masked.mask.push_back(random() & 1);
    masked.compress = true;
    ExpectSamePixels(loader.Decode(WriteIlbm(masked), "brush"), Expected(masked, false, false), "mask plane");

    IlbmSpec keyed = RandomPicture(40, 9, 2, random, false);
    keyed.masking = 2;
    keyed.transparent = 1;
    ExpectSamePixels(loader.Decode(WriteIlbm(keyed), "brush"), Expected(keyed, false, false), "transparent colour");
}

TEST(IlbmDecoder, AspectFromHeaderThenViewModesThenSize)
{
    std::mt19937 random(11);
    ImageLoader loader;
    IlbmSpec s = RandomPicture(320, 256, 1, random, true);
    s.xAspect = 10;
    s.yAspect = 20;
    EXPECT_FLOAT_EQ(loader.Decode(WriteIlbm(s), "a").pixelAspect, 0.5f);
    // A zero in the header's ratio makes it unusable, so the view mode decides. By size alone 320
    // × 256 would give 1.0, so the 0.5 below can only come from the hires flag.
    s.xAspect = 0;
    s.writeCamg = true;
    s.camg = IlbmDecoder::kCamgHires;
    EXPECT_FLOAT_EQ(loader.Decode(WriteIlbm(s), "a").pixelAspect, 0.5f);
    s.camg = IlbmDecoder::kCamgHires | IlbmDecoder::kCamgLace;
    EXPECT_FLOAT_EQ(loader.Decode(WriteIlbm(s), "a").pixelAspect, 1.0f);
    s.writeCamg = false;
    EXPECT_FLOAT_EQ(loader.Decode(WriteIlbm(s), "a").pixelAspect, 1.0f);

    struct Size {
        int w, h;
        float ratio;
    };
    // The pair 384 and 385 wide pins the exact width at which 280 lines change from 1.1 to 1.0.
    for (const Size& size : std::vector<Size>{{320, 200, 1.2f},
                                              {320, 256, 1.0f},
                                              {640, 200, 0.6f},
                                              {640, 256, 0.5f},
                                              {704, 280, 0.55f},
                                              {384, 280, 1.1f},
                                              {385, 280, 1.0f},
                                              {320, 240, 1.1f},
                                              {640, 240, 0.55f},
                                              {320, 300, 1.0f},
                                              {640, 512, 1.0f}}) {
        EXPECT_FLOAT_EQ(ImageLoader::DetectPixelAspectRatio(size.w, size.h), size.ratio) << size.w << "x" << size.h;
    }
}

TEST(IlbmDecoder, DamagedFilesAreRefusedOrDecodedWithinBounds)
{
    std::mt19937 random(5);
    ImageLoader loader;
    IlbmSpec s = RandomPicture(32, 8, 4, random, false);
    s.compress = true;
    const auto file = WriteIlbm(s);
    // Every cut either fails with a message or gives a whole picture; never more or fewer pixels.
    for (size_t length = 0; length < file.size(); ++length) {
        // The copy holds exactly length bytes, from none up to one less than the whole file, so
        // cuts fall inside headers as well as inside the packed body.
        const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        const auto image = loader.Decode(cut, "cut.iff");
        if (image.error.empty()) {
            EXPECT_EQ(image.pixels.size(), size_t(32 * 8 * 4)) << length;
        } else {
            EXPECT_TRUE(image.pixels.empty()) << length;
        }
    }
    auto huge = file;
    huge[20] = 0xFF;  // width 0xFF20
    // The width is stored high byte first, so with both bytes set it reads 0xFFFF, which is 65535.
    huge[21] = 0xFF;
    EXPECT_FALSE(loader.Decode(huge, "huge.iff").error.empty());
    // A large picture whose body could never fill it is refused before its buffer is made.
    IlbmSpec big = RandomPicture(64, 64, 1, random, true);
    auto bigFile = WriteIlbm(big);
    // 0x0FA0 is 4000. One plane of that size unpacks to 500 × 4000 = 2,000,000 bytes, against 512
    // for the 64 × 64 picture actually written. Its 16 million pixels are within the general size
    // limit, so the message has to come from the check on the body's length.
    bigFile[20] = 0x0F;  // 4000 × 4000
    bigFile[21] = 0xA0;
    bigFile[22] = 0x0F;
    bigFile[23] = 0xA0;
    EXPECT_EQ(loader.Decode(bigFile, "big.iff").error, "The picture's data is far shorter than its size says.");
    EXPECT_EQ(loader.Decode(std::vector<uint8_t>{}, "none").error, "Empty input data");
}

TEST(ImageLoader, CommonFormatsThroughStb)
{
    const int w = 5;
    const int h = 3;
    std::vector<uint8_t> rgba;
    // Each channel follows its own formula, so swapped channels or shifted rows cannot compare
    // equal.
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {uint8_t(i * 10), uint8_t(255 - i), uint8_t(i * 3), 255});
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // Appending keeps the result right however many pieces the encoder hands over.
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, w, h, 4, rgba.data(), w * 4);
    ImageLoader loader;
    const auto image = loader.Decode(png, "picture.png");
    ASSERT_TRUE(image.error.empty()) << image.error;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.pixels, rgba);
    EXPECT_FLOAT_EQ(image.pixelAspect, 1.1f);

    std::vector<std::string> warnings;
    // Installed only after the PNG was decoded, so the count below covers the failing call alone.
    // The lambda refers to the local vector, so it has to be removed before this test returns.
    Logger::SetCallback([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Warning) warnings.push_back(text);
    });
    const std::string text = "Just some text\n";
    const auto failed = loader.Decode(text, "readme.txt");
    Logger::SetCallback(nullptr);
    EXPECT_TRUE(failed.pixels.empty());
    EXPECT_FALSE(failed.error.empty());
    // Stops here if the count is wrong, since the next line indexes the first entry.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Failed to decode image: readme.txt");
}

}  // namespace
}  // namespace vsl::core
