// What the program costs while nothing changes: the real program under a private Xvfb (software GL)
// with two floppies open and no machine running, its CPU time (all threads) read from /proc over ten
// seconds once it has settled. Target: under 2 % of a core. Then the pointer moves over the window
// for a few seconds, which must cost more (frames are drawn when something changes).
//
// Usage: bench_idle [program, default: vislanto beside this benchmark] [testdata folder]

#include "bench/shell/BenchHost.h"

#include <fmt/format.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

}  // namespace

int main(int argc, char** argv)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path program = argc > 1 ? fs::path(argv[1]) : self.parent_path() / "vislanto";
    const fs::path testdata = argc > 2 ? fs::path(argv[2]) : fs::path(VSL_TESTDATA_DIR);
    if (!fs::exists(program)) {
        std::fprintf(stderr, "%s is not built\n", program.c_str());
        return 1;
    }
    // A private server, so nothing else drawing on it counts.
    unsetenv("DISPLAY");
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    if (xvfb <= 0) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "vsl_bench_idle_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path temp = pattern;
    fs::create_directories(temp / "profile");
    for (const char* name : {"testffs.adf", "testofs.adf"}) {
        fs::copy_file(testdata / "adf" / name, temp / name);
        fs::permissions(temp / name, fs::perms::owner_read | fs::perms::owner_write);
    }
    const std::string profile = (temp / "profile").string();
    const std::string first = "-ADF=" + (temp / "testffs.adf").string();
    const std::string second = "-ADF=" + (temp / "testofs.adf").string();

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
        execl(program.c_str(), program.c_str(), "--profile", profile.c_str(), "--silent", first.c_str(), second.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Start-up (fonts, the two documents, the first frames) is over well within this on a busy machine.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) {
        std::fprintf(stderr, "the program ended during start-up\n");
        vsl::bench::StopXvfb(xvfb);
        return 1;
    }
    const double idle = vsl::bench::CoreShare(pid, 10.0);

    // The pointer crossing the window: frames must be drawn.
    std::atomic<bool> moving{true};
    std::thread mover([&moving] {
        int step = 0;
        while (moving) {
            const std::string command =
                fmt::format("xdotool mousemove {} {} >/dev/null 2>&1", 200 + (step % 40) * 10, 300 + (step % 7) * 10);
            if (std::system(command.c_str()) != 0) break;
            ++step;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const double active = vsl::bench::CoreShare(pid, 3.0);
    moving = false;
    mover.join();

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    vsl::bench::StopXvfb(xvfb);
    std::error_code ec;
    fs::remove_all(temp, ec);

    fmt::print("idle with two disks open (Xvfb, software GL): {:6.2f} % of a core, target under 2 %: {}\n", idle,
               idle >= 0 && idle < 2.0 ? "met" : "MISSED");
    fmt::print("while the pointer moves over the window:     {:6.2f} % of a core (frames are drawn)\n", active);
    return 0;
}
