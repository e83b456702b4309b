// Frequent cheap looks at a crop of an X screen, for bench/amigacore/peer_boot_span.sh: each look reads
// the crop straight from the X server (no screenshot program started) and hashes it, a look every
// millisecond or two. A line is printed whenever the crop changes: the time of the look in milliseconds
// of the real-time clock (the midpoint of the look, to a hundredth of a millisecond), the hash, and what
// it shows: "blank" (the screen as it was at the first look, before the peer opened its window),
// "black" (every pixel black) or "picture".
//   bench_peer_look <width>x<height>+<x>+<y> <seconds to watch> [seconds unchanged to stop, 0: never]
// With a stop given, watching ends once that many seconds passed without a change after the crop first
// showed a picture. Stops at the end of the watch in any case; fails when the display cannot be opened.

#include "bench/BenchCommandLine.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A hash of the crop's rows as the server sent them (the pixels' bytes, no padding), eight bytes at a step.
uint64_t Hash(const XImage* image)
{
    uint64_t hash = 1469598103934665603ull;
    const size_t rowBytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->bits_per_pixel) / 8;
    for (int y = 0; y < image->height; ++y) {
        const char* row = image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        size_t x = 0;
        for (; x + 8 <= rowBytes; x += 8) {
            uint64_t word = 0;
            std::memcpy(&word, row + x, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; x < rowBytes; ++x) hash = (hash ^ static_cast<unsigned char>(row[x])) * 1099511628211ull;
    }
    return hash;
}

// True when every pixel of the crop is black.
bool Black(XImage* image)
{
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: bench_peer_look WxH+X+Y seconds [seconds unchanged to stop]\n";
    if (vsl::bench::PrintUsageIfAsked(argc, argv, usage)) return 0;
    unsigned width = 0, height = 0;
    int left = 0, top = 0;
    if (argc < 3 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &left, &top) != 4 || width == 0 ||
        height == 0 || width > 8192 || height > 8192) {
        std::fputs(usage, stderr);
        return 2;
    }
    const double watchMs = std::atof(argv[2]) * 1000.0;
    const double stopMs = argc > 3 ? std::atof(argv[3]) * 1000.0 : 0.0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_peer_look: the display cannot be opened\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const double start = NowMs();
    uint64_t previous = 0, blank = 0;
    bool any = false, shown = false;
    double lastChange = start;
    const timespec pause{0, 1000000};
    for (double now = start; now - start < watchMs; now = NowMs()) {
        const double before = NowMs();
        XImage* image = XGetImage(display, root, left, top, width, height, AllPlanes, ZPixmap);
        const double after = NowMs();
        if (image) {
            const uint64_t hash = Hash(image);
            if (!any) blank = hash;
            if (!any || hash != previous) {
                const char* kind = !any || hash == blank ? "blank" : Black(image) ? "black" : "picture";
                std::printf("%.2f %016" PRIx64 " %s\n", (before + after) / 2.0, hash, kind);
                std::fflush(stdout);
                if (std::strcmp(kind, "picture") == 0) shown = true;
                previous = hash;
                any = true;
                lastChange = after;
            }
            XDestroyImage(image);
        }
        if (stopMs > 0 && shown && after - lastChange >= stopMs) break;
        nanosleep(&pause, nullptr);
    }
    XCloseDisplay(display);
    return 0;
}
