// The peer check: Debian's fs-uae (an independent Amiga emulator) runs the same AROS ROM pair as an
// Amiga 500 with no disk under a private Xvfb, and our core runs headless through its libretro entry
// points. Both settle on AROS's insert-disk picture; each picture is cropped to what the display
// shows (the box around everything that is not black, the red mouse pointer left out, since the two
// place the display differently in their windows) and scaled to 240 x 96, and the two must agree on
// at least 99 % of the pixels, a pixel agreeing when no colour channel differs by more than 48
// (fs-uae filters its scaled window). Both pictures are kept beside the test output when they differ.
//
// Bounded in time: fs-uae gets at most 100 seconds to settle (it needs about 25), polled every 3 seconds.

#include "platform/ChildProcess.h"
#include "platform/Pipe.h"
#include "platform/UniqueFd.h"
#include "tests/amigacore/HeadlessCore.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::CorePicture;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const fs::path kOutputDir = fs::path(VSL_BINARY_DIR) / "tests" / "aros_peer";

constexpr int kCompareWidth = 240;
constexpr int kCompareHeight = 96;
constexpr int kChannelTolerance = 48;
constexpr double kRequiredAgreement = 0.99;

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = list.find(':', start);
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

bool IsPointer(uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // The pointer is red and dark red; nothing else of the picture is reddish.
    return r > 24 && g * 2 < r && b * 2 < r;
}

bool IsContent(uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return std::max({r, g, b}) > 40 && !IsPointer(pixel);
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool Empty() const { return right < left || bottom < top; }
};

Box ContentBox(const CorePicture& picture) {
    Box box{static_cast<int>(picture.width), static_cast<int>(picture.height), -1, -1};
    for (unsigned y = 0; y < picture.height; ++y) {
        for (unsigned x = 0; x < picture.width; ++x) {
            if (!IsContent(picture.At(x, y))) continue;
            box.left = std::min(box.left, static_cast<int>(x));
            box.right = std::max(box.right, static_cast<int>(x));
            box.top = std::min(box.top, static_cast<int>(y));
            box.bottom = std::max(box.bottom, static_cast<int>(y));
        }
    }
    return box;
}

// The box scaled to the comparison size, each target pixel the average of the source area it covers
// (the pointer counts as black).
CorePicture CropAndScale(const CorePicture& picture, const Box& box) {
    CorePicture out;
    out.width = kCompareWidth;
    out.height = kCompareHeight;
    out.pixels.resize(static_cast<size_t>(kCompareWidth) * kCompareHeight);
    for (int ty = 0; ty < kCompareHeight; ++ty) {
        const int y0 = box.top + ty * box.Height() / kCompareHeight;
        const int y1 = std::max(y0 + 1, box.top + (ty + 1) * box.Height() / kCompareHeight);
        for (int tx = 0; tx < kCompareWidth; ++tx) {
            const int x0 = box.left + tx * box.Width() / kCompareWidth;
            const int x1 = std::max(x0 + 1, box.left + (tx + 1) * box.Width() / kCompareWidth);
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    uint32_t p = picture.At(static_cast<unsigned>(x), static_cast<unsigned>(y));
                    if (IsPointer(p)) p = 0;
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++n;
                }
            }
            out.pixels[static_cast<size_t>(ty) * kCompareWidth + tx] =
                static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n));
        }
    }
    return out;
}

bool Close(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        if (std::abs(ca - cb) > kChannelTolerance) return false;
    }
    return true;
}

// A pixel agrees when the other picture has a close colour at the same place or one pixel away (the
// two scalings place edges up to a pixel apart); disagreeing pixels are marked white in `marks`.
double Agreement(const CorePicture& a, const CorePicture& b, CorePicture& marks) {
    marks = a;
    size_t same = 0;
    const int w = static_cast<int>(a.width), h = static_cast<int>(a.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t pa = a.pixels[static_cast<size_t>(y) * w + x];
            const uint32_t pb = b.pixels[static_cast<size_t>(y) * w + x];
            bool aFound = false, bFound = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const size_t n = static_cast<size_t>(ny) * w + nx;
                    aFound = aFound || Close(pa, b.pixels[n]);
                    bFound = bFound || Close(pb, a.pixels[n]);
                }
            }
            if (aFound && bFound) {
                ++same;
                marks.pixels[static_cast<size_t>(y) * w + x] = (pa >> 2) & 0x3F3F3F;
            } else {
                marks.pixels[static_cast<size_t>(y) * w + x] = 0xFFFFFF;
            }
        }
    }
    return static_cast<double>(same) / static_cast<double>(a.pixels.size());
}

bool LoadPng(const fs::path& path, CorePicture& out) {
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!data) return false;
    out.width = static_cast<unsigned>(width);
    out.height = static_cast<unsigned>(height);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = (static_cast<uint32_t>(data[i * 3]) << 16) | (static_cast<uint32_t>(data[i * 3 + 1]) << 8) |
                        data[i * 3 + 2];
    }
    stbi_image_free(data);
    return true;
}

// The insert-disk picture is complete when its content reaches well below the eyes (the logo and the
// "Waiting for bootable media" line) and it no longer changes.
bool Settled(const CorePicture& previous, const CorePicture& current) {
    if (previous.pixels != current.pixels) return false;
    const Box box = ContentBox(current);
    return !box.Empty() && box.Width() * 2 > static_cast<int>(current.width) / 2 && box.Height() * 3 > box.Width();
}

int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    vsl::platform::ChildProcess child;
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    vsl::platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    options.stdoutFd = quiet.Get();
    options.stderrFd = quiet.Get();
    int error = 0;
    if (!child.Spawn(args, options, error)) return -1;
    return child.Reap();
}

class ArosPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"fs-uae", "Xvfb", "import"}) {
            if (!OnPath(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
        }
        if (!fs::exists(kEmulationDir + "/aros-amiga-m68k-rom.bin")) GTEST_SKIP() << "no AROS ROM in the build";
        fs::remove_all(kOutputDir);
        fs::create_directories(kOutputDir / "home");
    }

    // Starts a private X server; its display number, or "" when it cannot start.
    std::string StartServer() {
        auto pipe = vsl::platform::Pipe::Create();
        if (!pipe) return {};
        vsl::platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        vsl::platform::SpawnOptions options;
        options.stdoutFd = pipe->write.Get();
        options.stderrFd = quiet.Get();
        int error = 0;
        if (!server_.Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp"},
                           options, error)) {
            return {};
        }
        pipe->write.Reset();
        std::string number;
        pollfd wait{pipe->read.Get(), POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 15000) == 1 && ::read(pipe->read.Get(), &c, 1) == 1 && c != '\n') number.push_back(c);
        return number.empty() ? std::string() : ":" + number;
    }

    vsl::platform::ChildProcess server_;
};

TEST_F(ArosPeerTest, InsertDiskScreenMatchesFsUae) {
    // Our core first: run until the picture settles (checked every 100 frames, at most 3000).
    vsl::testing::HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.Variables()["puae_kickstart"] = "aros";
    core.Variables()["puae_model"] = "A500";
    ASSERT_TRUE(core.Start());
    CorePicture ours, previous;
    for (int frames = 0; frames < 3000; frames += 100) {
        core.RunFrames(100);
        previous = ours;
        ours = core.Picture();
        if (frames >= 400 && Settled(previous, ours)) break;
    }
    ASSERT_TRUE(Settled(previous, ours)) << "our picture did not settle";

    const std::string display = StartServer();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    const fs::path home = kOutputDir / "home";
    std::vector<std::string> environment = {"HOME=" + home.string(), "DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                            "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
    vsl::platform::ChildProcess peer;
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    options.ownProcessGroup = true;
    vsl::platform::UniqueFd log(::open((kOutputDir / "fs-uae.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    options.stdoutFd = log.Get();
    options.stderrFd = log.Get();
    int error = 0;
    ASSERT_TRUE(peer.Spawn({"fs-uae", "--amiga_model=A500", "--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
                            "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin", "--fullscreen=0",
                            "--window_width=720", "--window_height=576", "--floppy_drive_0_sounds=off",
                            "--automatic_input_grab=0"},
                           options, error))
        << "fs-uae did not start: " << error;

    CorePicture theirs, theirsBefore;
    bool settled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    int shot = 0;
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const fs::path path = kOutputDir / ("fs-uae-" + std::to_string(shot++ % 2) + ".png");
        if (RunProgram({"import", "-window", "root", path.string()}, environment) != 0) continue;
        theirsBefore = theirs;
        if (!LoadPng(path, theirs)) continue;
        settled = Settled(theirsBefore, theirs);
    }
    peer.Kill();
    peer.Reap();
    server_.Kill();
    server_.Reap();

    ours.SavePng((kOutputDir / "ours.png").string());
    theirs.SavePng((kOutputDir / "fs-uae.png").string());
    ASSERT_TRUE(settled) << "fs-uae's picture did not settle within 100 seconds; see " << kOutputDir;

    const Box ourBox = ContentBox(ours), theirBox = ContentBox(theirs);
    // Both display the same picture, so the boxes have the same shape.
    const double ourAspect = static_cast<double>(ourBox.Width()) / ourBox.Height();
    const double theirAspect = static_cast<double>(theirBox.Width()) / theirBox.Height();
    EXPECT_NEAR(ourAspect / theirAspect, 1.0, 0.05) << ourBox.Width() << "x" << ourBox.Height() << " against "
                                                     << theirBox.Width() << "x" << theirBox.Height();
    const CorePicture a = CropAndScale(ours, ourBox);
    const CorePicture b = CropAndScale(theirs, theirBox);
    CorePicture marks;
    const double agreement = Agreement(a, b, marks);
    marks.SavePng((kOutputDir / "differences.png").string());
    a.SavePng((kOutputDir / "ours-compared.png").string());
    b.SavePng((kOutputDir / "fs-uae-compared.png").string());
    EXPECT_GE(agreement, kRequiredAgreement) << "pictures kept in " << kOutputDir;
    std::printf("agreement with fs-uae: %.4f\n", agreement);
    if (agreement >= kRequiredAgreement && !HasFailure()) fs::remove_all(kOutputDir);
}

}  // namespace
