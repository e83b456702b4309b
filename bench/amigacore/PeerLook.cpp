// Frequent cheap looks at a crop of an X screen, for bench/amigacore/peer_boot_span.sh: each look reads
// the crop straight from the X server (no screenshot program started) and hashes it, a look every
// millisecond or two. A line is printed whenever the crop changes: the time of the look in milliseconds
// of the real-time clock (the midpoint of the look, to a hundredth of a millisecond), the hash, and what
// it shows: "blank" (the screen as it was at the first look, before the peer opened its window),
// "black" (every pixel black) or "picture".
//   bench_peer_look <width>x<height>+<x>+<y> <seconds to watch> [seconds unchanged to stop, 0: never]
//       [file that will hold the peer's process id]
// With a stop given, watching ends once that many seconds passed without a change after the crop first
// showed a picture. Stops at the end of the watch in any case; fails when the display cannot be opened.
// With a process id file, each line also gives, read just after the look, what the peer used of the
// host so far, in seconds to the microsecond: its thread named "emulation" (fs-uae's) on a core, that
// thread waiting for a core while it could run (other threads and processes had the cores), and the
// whole process on a core (all its threads, those ended included); "-" for what cannot be read yet (no
// id in the file, no such thread yet). The look's own time stamp is taken as before, ahead of these.

#include "bench/BenchCommandLine.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <dirent.h>
#include <sys/types.h>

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

// What the peer process used of the host so far, read from /proc and its process clock.
class PeerUse {
public:
    explicit PeerUse(const char* pidFile) : pidFile_(pidFile) {}

    // " <emulation on a core> <emulation waiting> <process on a core>", each "-" when not known.
    std::string Fields()
    {
        if (pid_ <= 0) {
            std::ifstream file(pidFile_);
            long pid = 0;
            if (file >> pid && pid > 0) pid_ = static_cast<pid_t>(pid);
        }
        if (pid_ <= 0) return " - - -";
        if (emulationTid_ <= 0) emulationTid_ = FindThread("emulation");
        char text[96];
        double running = 0, waiting = 0;
        std::string fields;
        if (emulationTid_ > 0 && ReadSchedStat(emulationTid_, running, waiting)) {
            std::snprintf(text, sizeof text, " %.6f %.6f", running, waiting);
            fields = text;
        } else {
            fields = " - -";
        }
        clockid_t clock{};
        timespec used{};
        if (clock_getcpuclockid(pid_, &clock) == 0 && clock_gettime(clock, &used) == 0) {
            std::snprintf(text, sizeof text, " %.6f",
                          static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9);
            fields += text;
        } else {
            fields += " -";
        }
        return fields;
    }

private:
    // The thread of the peer with this name, or 0.
    pid_t FindThread(const char* name) const
    {
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
        DIR* folder = opendir(tasks.c_str());
        if (!folder) return 0;
        pid_t found = 0;
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            std::string thread;
            if (std::getline(comm, thread) && thread == name) {
                found = static_cast<pid_t>(std::atol(entry->d_name));
                break;
            }
        }
        closedir(folder);
        return found;
    }

    // A thread's seconds on a core and waiting on a run queue (the kernel's schedstat, in nanoseconds).
    bool ReadSchedStat(pid_t tid, double& running, double& waiting) const
    {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(tid) + "/schedstat");
        unsigned long long run = 0, wait = 0;
        if (!(file >> run >> wait)) return false;
        running = static_cast<double>(run) * 1e-9;
        waiting = static_cast<double>(wait) * 1e-9;
        return true;
    }

    const char* pidFile_;
    pid_t pid_ = 0;
    pid_t emulationTid_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: bench_peer_look WxH+X+Y seconds [seconds unchanged to stop] [peer pid file]\n";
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
    PeerUse peer(argc > 4 ? argv[4] : "");
    const bool usePeer = argc > 4;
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
                std::printf("%.2f %016" PRIx64 " %s", (before + after) / 2.0, hash, kind);
                if (usePeer) std::fputs(peer.Fields().c_str(), stdout);
                std::fputc('\n', stdout);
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
