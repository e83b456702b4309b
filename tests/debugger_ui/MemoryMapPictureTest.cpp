// The memory map's picture from made-up memory: where its columns fall, how words that straddle
// regions or lie outside every region look, the averaging of a reduced picture, the bytes a request
// copies, and the render worker handing pictures over while requests keep coming (also run under
// ThreadSanitizer by scripts/tsan-memory-map.sh).

#include "ui/debugger/MemoryMapPicture.h"
#include "ui/debugger/MemoryMapRenderWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::MemoryMapPicture;

AmigaEmulator::MemoryRegion Region(std::vector<uint8_t>& bytes, uint32_t base)
{
    AmigaEmulator::MemoryRegion region;
    region.host = bytes.data();
    region.base = base;
    region.size = static_cast<uint32_t>(bytes.size());
    return region;
}

// 'S' set, 'c' clear, 'u' unmapped, '|' separator, '?' anything else.
std::string Row(const std::vector<uint8_t>& pixels, int width, int row)
{
    std::string text;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p =
            &pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        if (std::memcmp(p, MemoryMapPicture::kSet, 4) == 0)
            text += 'S';
        else if (std::memcmp(p, MemoryMapPicture::kClear, 4) == 0)
            text += 'c';
        else if (std::memcmp(p, MemoryMapPicture::kUnmapped, 4) == 0)
            text += 'u';
        else if (std::memcmp(p, MemoryMapPicture::kSeparator, 4) == 0)
            text += '|';
        else
            text += '?';
    }
    return text;
}

TEST(MemoryMapPicture, ColumnsRunLikeNewspaperColumnsWithSeparators)
{
    // Row width 16 and a picture 100 wide, 2 rows high: six columns at 0, 17, 34, 51, 68 and 85, the
    // last cut to 15 pixels; column c row r shows the word at 2 (2c + r).
    std::vector<uint8_t> bytes(64, 0);
    for (size_t i = 0; i < 12; ++i) bytes[2 * i] = static_cast<uint8_t>(0x80 >> (i % 8));
    const std::vector<AmigaEmulator::MemoryRegion> regions = {Region(bytes, 0x1000)};
    EXPECT_EQ(MemoryMapPicture::Columns(100, 16), 6);
    std::vector<uint8_t> pixels(100 * 2 * 4);
    MemoryMapPicture::DoRenderPixels(pixels.data(), 100, 2, 0, 2, 0x1000, 16, regions);
    const std::string top = Row(pixels, 100, 0), bottom = Row(pixels, 100, 1);
    for (int c = 0; c < 6; ++c) {
        const int x0 = c * 17;
        SCOPED_TRACE(c);
        // Word 2c lights pixel (2c % 8), word 2c + 1 pixel ((2c + 1) % 8).
        EXPECT_EQ(top[static_cast<size_t>(x0 + (2 * c) % 8)], 'S');
        EXPECT_EQ(bottom[static_cast<size_t>(x0 + (2 * c + 1) % 8)], 'S');
        if (x0 + 16 < 100) {
            EXPECT_EQ(top[static_cast<size_t>(x0 + 16)], '|');
        }
    }
    EXPECT_EQ(top.substr(85), "ccScccccccccccc");
    EXPECT_EQ(std::count(top.begin(), top.end(), 'S'), 6);

    // A reduced picture averages each square: alternating bits give (220 + 40) / 2 = 130.
    std::vector<uint8_t> stripes(8, 0xAA);
    MemoryMapPicture::RenderRequest request;
    request.outputWidth = 8;
    request.outputHeight = 1;
    request.fullWidth = 16;
    request.fullHeight = 2;
    request.reduction = 2;
    request.address = 0x2000;
    request.rowWidth = 16;
    request.regions = {Region(stripes, 0x2000)};
    std::vector<uint8_t> out;
    MemoryMapPicture::RenderRequestPixels(request, out);
    ASSERT_EQ(out.size(), 8u * 4u);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(out[static_cast<size_t>(4 * x)], 130);
        EXPECT_EQ(out[static_cast<size_t>(4 * x + 3)], 255);
    }
}

TEST(MemoryMapPicture, WordsAcrossRegionsAndOutsideThemLookAsTheyAre)
{
    std::vector<uint8_t> first = {0x00, 0xFF}, second = {0xF0, 0x00};
    std::vector<uint8_t> pixels(32 * 4);
    struct Case {
        const char* what;
        std::vector<AmigaEmulator::MemoryRegion> regions;
        uint32_t address;
        const char* row;
    };
    const Case cases[] = {
        {"no regions", {}, 0x100, "uuuuuuuuuuuuuuuu|uuuuuuuuuuuuuuu"},
        {"a word from two regions",
         {Region(first, 0x100), Region(second, 0x102)},
         0x101,
         "SSSSSSSSSSSScccc|ccccccccccccccc"},
        {"half mapped", {Region(first, 0x100)}, 0x101, "SSSSSSSScccccccc|uuuuuuuuuuuuuuu"},
        {"no host memory",
         {AmigaEmulator::MemoryRegion{nullptr, 0x100, 4, "registers", false}},
         0x100,
         "cccccccccccccccc|ccccccccccccccc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryMapPicture::DoRenderPixels(pixels.data(), 32, 1, 0, 1, c.address, 16, c.regions);
        EXPECT_EQ(Row(pixels, 32, 0), c.row);
    }
}

TEST(MemoryMapPicture, RequestsCopyOnlyTheVisibleBytes)
{
    std::vector<uint8_t> chip(0x1000, 0x55), high(0x100, 0x33);
    const std::vector<AmigaEmulator::MemoryRegion> regions = {Region(chip, 0), Region(high, 0xFFFFFF00)};
    // 33 pixels at row width 16: two columns of 4 rows, 16 bytes from $FF8.
    auto request = MemoryMapPicture::BuildRenderRequest(33, 4, 33, 4, 1, 0xFF8, 16, regions);
    ASSERT_EQ(request.regions.size(), 1u);
    EXPECT_EQ(request.regions[0].base, 0xFF8u);
    EXPECT_EQ(request.regions[0].size, 8u);
    ASSERT_EQ(request.copies->size(), 1u);
    EXPECT_EQ(request.regions[0].host, request.copies->front().data());
    chip[0xFF8] = 0xFF;  // the request holds its own copy
    std::vector<uint8_t> out;
    MemoryMapPicture::RenderRequestPixels(request, out);
    EXPECT_EQ(Row(out, 33, 0), "cScScScScScScScS|uuuuuuuuuuuuuuuu");
    // Near the top of the address space the visible span stops at 2^32.
    request = MemoryMapPicture::BuildRenderRequest(33, 4, 33, 4, 1, 0xFFFFFFF8, 16, regions);
    ASSERT_EQ(request.regions.size(), 1u);
    EXPECT_EQ(request.regions[0].base, 0xFFFFFFF8u);
    EXPECT_EQ(request.regions[0].size, 8u);
}

TEST(MemoryMapRenderWorker, PicturesArriveForTheNewestRequestAtTheirOwnSize)
{
    std::vector<uint8_t> chip(0x4000);
    for (size_t i = 0; i < chip.size(); ++i) chip[i] = static_cast<uint8_t>(i * 7);
    const std::vector<AmigaEmulator::MemoryRegion> regions = {Region(chip, 0)};
    vsl::ui::MemoryMapRenderWorker worker;
    // Requests while the worker renders: the last one's picture is what finally arrives.
    for (uint32_t address = 0; address < 64; address += 2)
        worker.Submit(MemoryMapPicture::BuildRenderRequest(160, 64, 160, 64, 1, address, 32, regions));
    std::vector<uint8_t> expected;
    MemoryMapPicture::RenderRequestPixels(MemoryMapPicture::BuildRenderRequest(160, 64, 160, 64, 1, 62, 32, regions),
                                          expected);
    std::vector<uint8_t> pixels;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool newest = false;
    while (!newest && std::chrono::steady_clock::now() < deadline) {
        if (worker.TakeResult(pixels, 160, 64)) newest = pixels == expected;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(newest) << "the newest request's picture never arrived";
    // A picture of another size arrives at its own size; then nothing more is ready.
    worker.Submit(MemoryMapPicture::BuildRenderRequest(80, 64, 80, 64, 1, 6, 32, regions));
    MemoryMapPicture::RenderRequestPixels(MemoryMapPicture::BuildRenderRequest(80, 64, 80, 64, 1, 6, 32, regions),
                                          expected);
    bool arrived = false;
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!arrived && std::chrono::steady_clock::now() < again) {
        arrived = worker.TakeResult(pixels, 80, 64);
        if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(pixels, expected);
    EXPECT_FALSE(worker.TakeResult(pixels, 80, 64));
    // Destroyed while rendering: the worker stops without publishing.
    for (int i = 0; i < 8; ++i)
        worker.Submit(MemoryMapPicture::BuildRenderRequest(640, 256, 640, 256, 1, 0, 16, regions));
}

}  // namespace
