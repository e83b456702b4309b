// The picture of the program's window a tool asks for, without a window: which framebuffer area is
// read for a rectangle in interface units, the frames a request waits, the box-filter scaling (the
// picture decoded by ImageMagick, not by our code), refusals while one is pending and the give-up.

#include "core/capture/AppCapture.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using vsl::core::AppCapture;
using vsl::core::UiCaptureRequest;
using vsl::core::UiCaptureResult;

namespace {

struct Read {
    int x = -1, y = -1, w = -1, h = -1;
};

UiCaptureRequest Rect(float x, float y, float width, float height)
{
    UiCaptureRequest request;
    request.wholeWindow = false;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    return request;
}

// The area Service reads for the request on a framebuffer of fbW x fbH pixels shown as dispW x dispH.
Read AreaRead(const UiCaptureRequest& request, int fbW, int fbH, float dispW, float dispH)
{
    AppCapture capture;
    EXPECT_TRUE(capture.Request(request));
    Read read;
    capture.Service(fbW, fbH, dispW, dispH, [&](int x, int y, int w, int h, uint8_t*) { read = {x, y, w, h}; });
    return read;
}

}  // namespace

TEST(AppCaptureTest, TheAreaReadForARectangle)
{
    const struct {
        const char* name;
        UiCaptureRequest request;
        int fbW, fbH;
        float dispW, dispH;
        Read read;  // y counted from the bottom, as OpenGL reads
    } cases[] = {
        {"whole window", UiCaptureRequest{}, 800, 600, 800, 600, {0, 0, 800, 600}},
        {"twice the density",
         Rect(10.5f, 20.25f, 100.2f, 50.1f),
         2560,
         1440,
         1280,
         720,
         {21, 1440 - 40 - 101, 201, 101}},
        {"left of the window", Rect(-30, 0, 100, 10), 1000, 500, 1000, 500, {0, 490, 100, 10}},
        {"no width", Rect(5, 5, 0, -4), 100, 100, 100, 100, {5, 94, 1, 1}},
        {"past the right edge", Rect(950, 0, 200, 10), 1000, 500, 1000, 500, {950, 490, 50, 10}},
        {"no display size", Rect(3, 4, 10, 10), 100, 100, 0, -1, {3, 86, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = AreaRead(c.request, c.fbW, c.fbH, c.dispW, c.dispH);
        EXPECT_EQ(read.x, c.read.x);
        EXPECT_EQ(read.y, c.read.y);
        EXPECT_EQ(read.w, c.read.w);
        EXPECT_EQ(read.h, c.read.h);
    }
}

TEST(AppCaptureTest, ARequestWaitsItsFramesAndIsScaledAndEncoded)
{
    AppCapture capture;
    UiCaptureRequest request;
    request.maxWidth = 2;
    request.delayFrames = 3;
    ASSERT_TRUE(capture.Request(request));
    EXPECT_FALSE(capture.Request(UiCaptureRequest{})) << "a second request while one is pending";
    // 4 x 2 pixels, bottom row first as OpenGL hands them: the bottom row white, the top row red
    // on the left half and blue on the right.
    int reads = 0;
    const auto read = [&](int, int, int w, int h, uint8_t* rgb) {
        ++reads;
        ASSERT_EQ(w, 4);
        ASSERT_EQ(h, 2);
        const uint8_t pixels[] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                  200, 0,   0,   100, 0,   0,   0,   0,   60,  0,   0,   20};
        std::copy(std::begin(pixels), std::end(pixels), rgb);
    };
    for (int frame = 0; frame < 3; ++frame) {
        capture.Service(4, 2, 4, 2, read);
        EXPECT_FALSE(capture.Take().has_value()) << frame;
    }
    EXPECT_EQ(reads, 0);
    capture.Service(4, 2, 4, 2, read);
    EXPECT_EQ(reads, 1);
    std::optional<UiCaptureResult> result = capture.Take();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(capture.Take().has_value()) << "a result is taken once";
    ASSERT_TRUE(result->ok) << result->error;
    EXPECT_EQ(result->width, 2);
    EXPECT_EQ(result->height, 1);
    EXPECT_EQ(result->sourceWidth, 4);
    EXPECT_EQ(result->sourceHeight, 2);
    EXPECT_TRUE(result->downscaled);
    // ImageMagick reads the PNG: each output pixel is the average of its 2 x 2 box.
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("vsl_app_capture_" + std::to_string(::getpid()) + ".png");
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(result->png.data()), static_cast<std::streamsize>(result->png.size()));
    EXPECT_EQ(vsl::testing::CommandOutput("convert '" + png.string() + "' -format '%[hex:p{0,0}] %[hex:p{1,0}]' info:"),
              "CA7F7F 7F7F93");
    std::filesystem::remove(png);
}

TEST(AppCaptureTest, RefusalsAndTheGiveUp)
{
    AppCapture capture;
    AppCapture::Clock::time_point clock = AppCapture::Clock::now();
    capture.now = [&] { return clock; };
    EXPECT_FALSE(capture.Take().has_value()) << "nothing asked";

    // No framebuffer: a failure, nothing read.
    ASSERT_TRUE(capture.Request(UiCaptureRequest{}));
    bool read = false;
    capture.Service(0, 600, 800, 600, [&](int, int, int, int, uint8_t*) { read = true; });
    std::optional<UiCaptureResult> failed = capture.Take();
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->ok);
    EXPECT_FALSE(read);
    EXPECT_EQ(failed->error, "application framebuffer has no size (window minimised?)");

    // A request no frame serves: nothing at 8 s, the failure just after, and then a new request.
    ASSERT_TRUE(capture.Request(UiCaptureRequest{}));
    clock += AppCapture::kGiveUp;
    EXPECT_FALSE(capture.Take().has_value());
    clock += std::chrono::milliseconds(1);
    failed = capture.Take();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->error, "the application did not render a frame within 8s, so there was nothing to capture (is "
                             "the window minimised?)");
    EXPECT_FALSE(capture.HasPending());
    EXPECT_TRUE(capture.Request(UiCaptureRequest{}));

    // A new request drops a result nobody took.
    capture.Service(2, 2, 2, 2, [](int, int, int, int, uint8_t*) {});
    ASSERT_TRUE(capture.Request(UiCaptureRequest{}));
    EXPECT_FALSE(capture.Take().has_value());
}
