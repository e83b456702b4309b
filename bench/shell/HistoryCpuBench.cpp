// What the frame history costs in the real program: the program under a private Xvfb (software GL)
// runs the built-in machine (AROS) with the CPU window open, and its CPU time (all threads, from
// /proc) is read over a stretch with frame history recording off and one with it on, alternated a
// few times. Beside it, what the program itself measures of each recorded frame (the mean of its
// record cost, from get_frame_history). Targets: under 0.3 ms a recorded frame, and the program's
// CPU with history on within 5 points of a core of the same program with it off.
//
// Usage: bench_history_cpu [seconds a stretch, default 10] [rounds, default 3] [program, default:
//        vislanto beside this benchmark] [seconds to settle first, default 30: AROS's boot, whose own
//        CPU varies, is over]
// The program is driven through its tool server (curl on 127.0.0.1); the token is private to the run.

#include "bench/BenchCommandLine.h"
#include "bench/shell/BenchHost.h"
#include "tests/app/LoopbackPort.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kUsage =
    "usage: bench_history_cpu [seconds a stretch, default 10] [rounds, default 3] [program] [settle, default 30]\n"
    "The real program running AROS under a private Xvfb with the CPU window open: its CPU share with frame\n"
    "history off and on (alternated), and the record cost a frame it measures itself.\n";

struct Client {
    int port = 0;
    std::string token;
    fs::path bodies;
    int count = 0;

    // One tool call; the answer's JSON, or null when the server did not answer.
    Json Call(const std::string& name, const Json& args = Json::object())
    {
        const fs::path body = bodies / (std::to_string(++count) + ".json");
        std::ofstream(body) << Json{{"name", name}, {"args", args}}.dump();
        const std::string command = fmt::format(
            "curl -s --max-time 60 -H 'X-Vislanto-Token: {}' --data-binary @'{}' http://127.0.0.1:{}/tool 2>/dev/null",
            token, body.string(), port);
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            ::pclose(pipe);
        }
        return Json::parse(out, nullptr, false);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 10.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path program = argc > 3 ? fs::path(argv[3]) : self.parent_path() / "vislanto";
    const double settle = argc > 4 ? std::max(0.0, std::atof(argv[4])) : 30.0;
    if (!fs::exists(program) || std::system("command -v curl >/dev/null") != 0) {
        std::fprintf(stderr, "bench_history_cpu: %s is not built, or curl is missing\n", program.c_str());
        return 1;
    }
    // A private server, so nothing else drawing on it counts.
    unsetenv("DISPLAY");
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    if (xvfb <= 0) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "vsl_bench_history_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path temp = pattern;
    fs::create_directories(temp / "profile");
    fs::create_directories(temp / "bodies");
    std::ofstream(temp / "profile" / "user_prefs.json") << Json{
        {"windowWidth", 1200},
        {"windowHeight", 760},
        {"onboardingDone", true},
        {"frameHistoryEnabled", false}}.dump();

    Client client;
    client.port = vsl::test::FreeLoopbackPort();
    const std::string http = std::to_string(vsl::test::FreeLoopbackPort());
    client.bodies = temp / "bodies";
    std::random_device random;
    client.token = fmt::format("{:08x}{:08x}{:08x}{:08x}", random(), random(), random(), random());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
        const std::string port = std::to_string(client.port);
        execl(program.c_str(), program.c_str(), "--profile", (temp / "profile").c_str(), "--silent", "--mute", "--run",
              "--mcp-port", port.c_str(), "--mcp-token", client.token.c_str(), "--http-port", http.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto finish = [&](int code) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        vsl::bench::StopXvfb(xvfb);
        std::error_code ec;
        fs::remove_all(temp, ec);
        return code;
    };
    // The tool server answers once the program is up; then the machine must be running.
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        const Json status = client.Call("get_status");
        up = status.is_object() && status.value("running", false);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!up || client.Call("open_window", {{"window", "CPU"}}).contains("error")) {
        std::fprintf(stderr, "bench_history_cpu: the program did not come up running its machine\n");
        return finish(1);
    }
    // Past AROS's boot (to its insert-disk screen) and the window's first frames.
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));

    std::vector<double> off, on, cost, encode, delta, tracked;
    double checkedDeltas = 0, deltaMismatches = 0, checkedCaptures = 0, captureFailures = 0;
    double stateBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool record : {false, true}) {
            const Json before = client.Call("get_frame_history", {{"record", record}});
            if (!before.is_object() || before.value("recording", !record) != record) {
                std::fprintf(stderr, "bench_history_cpu: recording did not switch %s: %s\n", record ? "on" : "off",
                             before.dump().c_str());
                return finish(1);
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));  // the switch's own first frames
            const double share = vsl::bench::CoreShare(pid, seconds);
            if (share < 0) {
                std::fprintf(stderr, "bench_history_cpu: the program ended\n");
                return finish(1);
            }
            (record ? on : off).push_back(share);
            if (record) {
                const Json stats = client.Call("get_frame_history");
                cost.push_back(stats.is_object() ? stats["frameCostMs"].value("mean", -1.0) : -1.0);
                encode.push_back(stats.is_object() ? stats.value("avgRecordMs", -1.0) : -1.0);
                delta.push_back(stats.is_object() ? stats.value("avgDeltaBytes", -1.0) : -1.0);
                stateBytes = stats.is_object() ? stats.value("saveStateBytes", 0.0) : 0.0;
                // A program whose core lists the pages written since the frame before takes its deltas
                // from that list; one without it reports none.
                tracked.push_back(stats.is_object() && stats.contains("writtenPages")
                                      ? stats["writtenPages"].value("deltas", 0.0)
                                      : -1.0);
                // Run with VSL_CHECK_WRITTEN_PAGES=1, the program checks every delta and frame-start state.
                if (stats.is_object() && stats.contains("writtenPages")) {
                    const Json& pages = stats["writtenPages"];
                    checkedDeltas += pages.value("checked", 0.0);
                    deltaMismatches += pages.value("mismatches", 0.0);
                    checkedCaptures = std::max(checkedCaptures, pages.value("captureChecked", 0.0));
                    captureFailures = std::max(captureFailures, pages.value("captureFailures", 0.0));
                }
            }
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? -1.0 : values[values.size() / 2];
    };
    const double offShare = median(off), onShare = median(on), frameCost = median(cost);
    fmt::print(
        "the real program running AROS, CPU window open, {} rounds of {:.0f} s after {:.0f} s (Xvfb, software GL)\n",
        rounds, seconds, settle);
    for (int round = 0; round < rounds; ++round)
        fmt::print("  round {}: history off {:6.1f} %  on {:6.1f} %  record cost {:.3f} ms a frame\n", round + 1,
                   off[static_cast<size_t>(round)], on[static_cast<size_t>(round)], cost[static_cast<size_t>(round)]);
    fmt::print("history off: {:6.1f} % of a core (median)\n", offShare);
    fmt::print("history on:  {:6.1f} % of a core (median), {:+.1f} points; target within +5: {}\n", onShare,
               onShare - offShare, onShare - offShare <= 5.0 ? "met" : "NOT met");
    fmt::print("  of which the delta and its store (the history's own mean): {:.3f} ms; {:.0f} bytes a delta of a "
               "{:.0f}-byte state\n",
               median(encode), median(delta), stateBytes);
    const double trackedDeltas = tracked.empty() ? -1.0 : *std::max_element(tracked.begin(), tracked.end());
    if (trackedDeltas < 0) {
        fmt::print("  deltas from the written pages: none (the program does not take them)\n");
    } else {
        fmt::print("  deltas from the written pages: {:.0f} in the last stretch on\n", trackedDeltas);
    }
    if (checkedDeltas > 0 || checkedCaptures > 0)
        fmt::print("  checked: {:.0f} deltas against the whole comparison, {:.0f} differed; {:.0f} frame-start states "
                   "against whole ones, {:.0f} differed\n",
                   checkedDeltas, deltaMismatches, checkedCaptures, captureFailures);
    fmt::print("record cost a frame (the program's own mean): {:.3f} ms; target under 0.3 ms: {}\n", frameCost,
               frameCost >= 0 && frameCost < 0.3 ? "met" : "NOT met");
    return finish(0);
}
