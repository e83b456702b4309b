// Round trips of tool calls to the real program, as an assistant's bridge makes them: one kept-alive
// connection, one request in one send, the next sent once the answer is in (the method of the
// transport's own figure in bench_server_flood, here against the program's frame loop). The program
// runs under a private Xvfb (software GL) booting the built-in machine (AROS); the calls are timed
// while it runs and again after a pause tool has paused it, in blocks of get_status and read_memory
// calls. Several programs given are measured in turn, round after round (alternated), so a build is
// paired with another on the same machine in the same run. Targets: median under 1 ms running, and
// paused no slower than running. Beside them, the machine's speed (emulated frames a second of wall
// time, from its own frame counter) over a few seconds with no calls and over as long with eight
// clients flooding the server with calls: the flood must not slow the Amiga. Added after those: every
// call's p50, p99 and slowest round trip, and the calls of a probe made running beside eight flooding
// clients (after the paused blocks, the machine resumed), against a target of a p99 under 1 ms.
// Added after those: right after that probe, one of ten times as many calls beside eight flooding
// clients (its p99 overall and each round's), and the flooding clients' own round trips meanwhile.
// Added after those: the longer probe again with the program's threads on the lower half of the
// cores this benchmark may use and the probe and the flooding clients on the upper half (as taskset
// would place them), beside the machine's load average.
//
// Usage: bench_tool_round_trip [--windows] [calls a block, default 200] [rounds, default 3] [seconds to
//        settle, default 20] [program ..., default: vislanto beside this benchmark]
// --windows opens the CPU and Copper windows first, so each frame draws more.

#include "bench/BenchCommandLine.h"
#include "bench/shell/BenchHost.h"
#include "tests/app/LoopbackPort.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: bench_tool_round_trip [--windows] [calls a block, default 200] [rounds, default 3]\n"
    "                             [settle seconds, default 20] [program ...]\n"
    "Kept-alive tool-call round trips to the real program running AROS under a private Xvfb, running and\n"
    "paused; several programs are measured in turn each round.\n";
// The server's keep-alive allowance of requests on one connection.
constexpr int kCallsPerConnection = 100;

// One kept-alive connection to the tool server.
class Connection {
public:
    Connection(int port, std::string token) : m_port(port), m_token(std::move(token)) {}
    ~Connection() { Close(); }

    // One call; its answer's JSON, or null when the server did not answer. `ms` gets the round trip.
    Json Call(const std::string& name, const Json& args, double* ms = nullptr)
    {
        if (m_socket < 0 || m_calls >= kCallsPerConnection) Open();
        if (m_socket < 0) return Json();
        const std::string body = Json{{"name", name}, {"args", args}}.dump();
        const std::string request =
            "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: " + m_token +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const auto start = Clock::now();
        ++m_calls;
        if (::send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            Close();
            return Json();
        }
        size_t end = std::string::npos;
        size_t length = 0;
        char area[16384];
        for (;;) {
            if (end == std::string::npos && (end = m_seen.find("\r\n\r\n")) != std::string::npos) {
                const size_t field = m_seen.find("Content-Length: ");
                length = field < end ? std::stoul(m_seen.substr(field + 16)) : 0;
            }
            if (end != std::string::npos && m_seen.size() >= end + 4 + length) break;
            const ssize_t got = ::recv(m_socket, area, sizeof area, 0);
            if (got <= 0) {
                Close();
                return Json();
            }
            m_seen.append(area, size_t(got));
        }
        if (ms != nullptr) *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::string answer = m_seen.substr(end + 4, length);
        m_seen.erase(0, end + 4 + length);
        return Json::parse(answer, nullptr, false);
    }

    // The server drops a connection idle for 5 s: a block after a pause starts on a new one.
    void Open()
    {
        Close();
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_port));
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
        m_calls = 0;
    }

private:
    void Close()
    {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        m_seen.clear();
    }

    int m_port;
    std::string m_token;
    int m_socket = -1;
    int m_calls = 0;
    std::string m_seen;
};

struct Figures {
    std::vector<double> trips;         // every call's round trip, ms
    std::vector<double> blockMedians;  // each block's median
    std::vector<double> quietFps;      // emulated frames a second with no calls
    std::vector<double> floodFps;      // the same under a flood of calls
    int floodCalls = 0;
    std::vector<double> floodTrips;  // the probe's round trips beside eight flooding clients, ms
    // Added after: a probe of ten times as many calls beside eight flooding clients, right after the
    // one above, so that its p99 is not one of a handful of slowest calls; and the flooding clients'
    // own round trips meanwhile, for what a flooding client gets beside the quiet one.
    std::vector<double> longFloodTrips;
    std::vector<double> flooderTrips;
    // Added after: the longer probe with the program, the probe and the flooders on cores apart.
    std::vector<double> pinnedFloodTrips;
    std::string pinnedCores;               // where each ran, the last round's
    std::vector<std::string> pinnedLoads;  // /proc/loadavg before and after each round's probe
};

double Median(std::vector<double> values)
{
    return values.empty() ? -1.0 : vsl::bench::Percentile(std::move(values), 0.5);
}

// The program with its own profile, its tool server on a free port and its HTTP API on another (not
// the user's 7474); its pid, or -1.
pid_t StartProgram(const fs::path& program, const fs::path& temp, int port, const std::string& token)
{
    const std::string http = std::to_string(vsl::test::FreeLoopbackPort());
    fs::remove_all(temp / "profile");
    fs::create_directories(temp / "profile");
    std::ofstream(temp / "profile" / "user_prefs.json")
        << Json{{"windowWidth", 1200}, {"windowHeight", 760}, {"onboardingDone", true}}.dump();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
        const std::string text = std::to_string(port);
        execl(program.c_str(), program.c_str(), "--profile", (temp / "profile").c_str(), "--silent", "--mute", "--run",
              "--mcp-port", text.c_str(), "--mcp-token", token.c_str(), "--http-port", http.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// One block of calls alternating get_status and read_memory; false when one went unanswered.
bool Block(Connection& connection, int calls, Figures& figures)
{
    std::vector<double> block;
    connection.Open();
    for (int i = 0; i < calls; ++i) {
        double ms = 0;
        const Json answer = (i % 2 == 0) ? connection.Call("get_status", Json::object(), &ms)
                                         : connection.Call("read_memory", {{"addr", "$F80000"}, {"len", 64}}, &ms);
        if (!answer.is_object() || answer.contains("error")) {
            std::fprintf(stderr, "bench_tool_round_trip: call %d answered %s\n", i, answer.dump().c_str());
            return false;
        }
        block.push_back(ms);
    }
    figures.trips.insert(figures.trips.end(), block.begin(), block.end());
    figures.blockMedians.push_back(Median(block));
    return true;
}

// Emulated frames a second over `seconds`, from the machine's own counter, with `clients` threads
// calling tools meanwhile as fast as they are answered; -1 when a status went unanswered.
double Speed(int port, const std::string& token, double seconds, int clients, int& calls)
{
    std::atomic<bool> flooding{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> flood;
    for (int c = 0; c < clients; ++c) {
        flood.emplace_back([&, c] {
            Connection connection(port, token);
            while (flooding) {
                const Json answer = c % 2 == 0 ? connection.Call("get_status", Json::object())
                                               : connection.Call("read_memory", {{"addr", "$F80000"}, {"len", 256}});
                if (answer.is_object() && !answer.contains("error")) ++answered;
            }
        });
    }
    Connection probe(port, token);
    const Json before = probe.Call("get_status", Json::object());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    probe.Open();  // idle for longer than the server keeps a connection
    const Json after = probe.Call("get_status", Json::object());
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    calls += answered.load();
    if (!before.is_object() || !after.is_object()) return -1.0;
    const double frames = after.value("frameCount", 0.0) - before.value("frameCount", 0.0);
    return frames / took;
}

// `calls` timed calls alternating get_status and read_memory on one connection into `trips` while
// `clients` other threads call tools as fast as they are answered, all of them on `cpus` when given;
// false when one went unanswered.
bool FloodTrips(int port, const std::string& token, int calls, int clients, std::vector<double>& trips,
                const cpu_set_t* cpus = nullptr)
{
    std::atomic<bool> flooding{true};
    std::vector<std::thread> flood;
    for (int c = 0; c < clients; ++c) {
        flood.emplace_back([&, c] {
            if (cpus != nullptr) pthread_setaffinity_np(pthread_self(), sizeof *cpus, cpus);
            Connection connection(port, token);
            while (flooding) {
                if (c % 2 == 0)
                    connection.Call("get_status", Json::object());
                else
                    connection.Call("read_memory", {{"addr", "$F80000"}, {"len", 256}});
            }
        });
    }
    cpu_set_t mine;
    const bool restore = cpus != nullptr && pthread_getaffinity_np(pthread_self(), sizeof mine, &mine) == 0;
    if (cpus != nullptr) pthread_setaffinity_np(pthread_self(), sizeof *cpus, cpus);
    Connection probe(port, token);
    bool ok = true;
    for (int i = 0; ok && i < calls; ++i) {
        double ms = 0;
        const Json answer = (i % 2 == 0) ? probe.Call("get_status", Json::object(), &ms)
                                         : probe.Call("read_memory", {{"addr", "$F80000"}, {"len", 64}}, &ms);
        ok = answer.is_object() && !answer.contains("error");
        if (ok) trips.push_back(ms);
    }
    if (restore) pthread_setaffinity_np(pthread_self(), sizeof mine, &mine);
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    return ok;
}

// The same with `calls` probe calls into longFloodTrips, and every flooding client's round trips
// (their calls while the probe makes its own) into flooderTrips; false when a probe call went
// unanswered.
bool LongFloodTrips(int port, const std::string& token, int calls, int clients, Figures& figures)
{
    std::atomic<bool> flooding{true};
    std::atomic<bool> probing{false};
    std::vector<std::vector<double>> flooders(static_cast<size_t>(clients));
    std::vector<std::thread> flood;
    for (int c = 0; c < clients; ++c) {
        flood.emplace_back([&, c] {
            Connection connection(port, token);
            while (flooding) {
                double ms = -1;
                const Json answer = c % 2 == 0
                                        ? connection.Call("get_status", Json::object(), &ms)
                                        : connection.Call("read_memory", {{"addr", "$F80000"}, {"len", 256}}, &ms);
                if (probing && answer.is_object() && !answer.contains("error")) flooders[size_t(c)].push_back(ms);
            }
        });
    }
    Connection probe(port, token);
    bool ok = true;
    probing = true;
    for (int i = 0; ok && i < calls; ++i) {
        double ms = 0;
        const Json answer = (i % 2 == 0) ? probe.Call("get_status", Json::object(), &ms)
                                         : probe.Call("read_memory", {{"addr", "$F80000"}, {"len", 64}}, &ms);
        ok = answer.is_object() && !answer.contains("error");
        if (ok) figures.longFloodTrips.push_back(ms);
    }
    probing = false;
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    for (const std::vector<double>& trips : flooders)
        figures.flooderTrips.insert(figures.flooderTrips.end(), trips.begin(), trips.end());
    return ok;
}

// The CPUs this process may run on, in order.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

cpu_set_t CpuSet(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

std::string CpuList(const std::vector<int>& cpus)
{
    if (cpus.empty()) return "none";
    if (cpus.size() == 1) return std::to_string(cpus.front());
    if (cpus.back() - cpus.front() + 1 == int(cpus.size())) return fmt::format("{}-{}", cpus.front(), cpus.back());
    return fmt::format("{}", fmt::join(cpus, ","));
}

// Every thread of a running program onto `cpus` (what taskset -a -p does); threads it starts later
// inherit it. False when one of them could not be moved.
bool PinProgram(pid_t pid, const std::vector<int>& cpus)
{
    const cpu_set_t set = CpuSet(cpus);
    std::error_code ec;
    bool ok = true;
    for (const fs::directory_entry& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid), ec))
        ok = sched_setaffinity(static_cast<pid_t>(std::stoi(task.path().filename().string())), sizeof set, &set) == 0 &&
             ok;
    return ok && !ec;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// `calls` probe calls into pinnedFloodTrips beside `clients` flooding clients, with the program's
// threads on the lower half of this benchmark's CPUs and the probe and the flooders on the upper
// half; false when a probe call went unanswered or there are too few CPUs to keep them apart.
bool PinnedFloodTrips(pid_t pid, int port, const std::string& token, int calls, int clients, Figures& figures)
{
    const std::vector<int> cpus = AllowedCpus();
    if (cpus.size() < 2) {
        std::fprintf(stderr, "bench_tool_round_trip: %zu CPUs are too few to keep the flooders apart\n", cpus.size());
        return false;
    }
    const size_t half = cpus.size() / 2;
    const std::vector<int> program(cpus.begin(), cpus.begin() + std::ptrdiff_t(half));
    const std::vector<int> clientCpus(cpus.begin() + std::ptrdiff_t(half), cpus.end());
    if (!PinProgram(pid, program)) {
        std::fprintf(stderr, "bench_tool_round_trip: the program's threads could not be pinned\n");
        return false;
    }
    figures.pinnedCores =
        fmt::format("program on CPUs {}, the probe and the flooders on {}", CpuList(program), CpuList(clientCpus));
    const std::string loadBefore = LoadAverage();
    const cpu_set_t clientSet = CpuSet(clientCpus);
    const bool ok = FloodTrips(port, token, calls, clients, figures.pinnedFloodTrips, &clientSet);
    figures.pinnedLoads.push_back(loadBefore + " before, " + LoadAverage() + " after");
    return ok;
}

// One round with one program: blocks running, the speed quiet and flooded, then blocks paused.
bool Round(const fs::path& program, const fs::path& temp, int calls, double settle, bool windows, Figures& running,
           Figures& paused)
{
    const int port = vsl::test::FreeLoopbackPort();
    std::random_device random;
    const std::string token = fmt::format("{:08x}{:08x}{:08x}{:08x}", random(), random(), random(), random());
    const pid_t pid = StartProgram(program, temp, port, token);
    if (pid <= 0) return false;
    vsl::bench::EndWithBenchmark(pid);
    Connection connection(port, token);
    bool ok = false;
    for (int i = 0; i < 600 && !ok; ++i) {
        const Json status = connection.Call("get_status", Json::object());
        ok = status.is_object() && status.value("running", false) && !status.value("paused", true);
        if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (const char* window : {"CPU", "Copper"}) {
        if (!ok || !windows) break;
        const Json opened = connection.Call("open_window", {{"window", window}});
        if (!opened.is_object() || opened.contains("error"))
            std::fprintf(stderr, "bench_tool_round_trip: %s did not open: %s\n", window, opened.dump().c_str());
    }
    if (ok) {
        // Past AROS's boot and the window's first frames.
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        constexpr int kBlocks = 3;
        for (int b = 0; ok && b < kBlocks; ++b) ok = Block(connection, calls, running);
        constexpr double kSpeedSeconds = 5.0;
        if (ok) {
            running.quietFps.push_back(Speed(port, token, kSpeedSeconds, 0, running.floodCalls));
            running.floodFps.push_back(Speed(port, token, kSpeedSeconds, 8, running.floodCalls));
            ok = running.quietFps.back() >= 0 && running.floodFps.back() >= 0;
        }
        connection.Open();
        const Json pause = connection.Call("pause", Json::object());
        ok = ok && pause.is_object() && !pause.contains("error");
        if (!ok) std::fprintf(stderr, "bench_tool_round_trip: pause answered %s\n", pause.dump().c_str());
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the interface settles
        for (int b = 0; ok && b < kBlocks; ++b) ok = Block(connection, calls, paused);
        // Added after the figures above: calls while running beside eight flooding clients.
        connection.Open();
        const Json resume = connection.Call("resume", Json::object());
        ok = ok && resume.is_object() && !resume.contains("error");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ok = ok && FloodTrips(port, token, calls, 8, running.floodTrips);
        if (!ok) std::fprintf(stderr, "bench_tool_round_trip: the flooded calls failed\n");
        // Added after it: the longer probe beside eight flooding clients.
        ok = ok && LongFloodTrips(port, token, 10 * calls, 8, running);
        if (!ok) std::fprintf(stderr, "bench_tool_round_trip: the longer flooded probe failed\n");
        // Added after it: the longer probe again, the program, the probe and the flooders on cores apart.
        ok = ok && PinnedFloodTrips(pid, port, token, 10 * calls, 8, running);
        if (!ok) std::fprintf(stderr, "bench_tool_round_trip: the pinned flooded probe failed\n");
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    vsl::bench::ForgetChild(pid);
    return ok;
}

// Every call's p50, p99 and slowest round trip.
void PrintTail(const char* what, const std::vector<double>& trips)
{
    const double most = trips.empty() ? -1.0 : *std::max_element(trips.begin(), trips.end());
    fmt::print("    {:16} {:5} calls: p50 {:.3f} ms, p99 {:.3f} ms, max {:.3f} ms\n", what, trips.size(), Median(trips),
               vsl::bench::Percentile(trips, 0.99), most);
}

// Each round's p99 of trips made round after round in equal numbers, as "a, b, c".
std::string RoundP99s(const std::vector<double>& trips, int rounds)
{
    const size_t perRound = trips.size() / size_t(rounds);
    std::string roundP99s;
    for (int round = 0; perRound > 0 && round < rounds; ++round) {
        const auto from = trips.begin() + std::ptrdiff_t(size_t(round) * perRound);
        roundP99s +=
            fmt::format("{}{:.3f}", round == 0 ? "" : ", ",
                        vsl::bench::Percentile(std::vector<double>(from, from + std::ptrdiff_t(perRound)), 0.99));
    }
    return roundP99s;
}

void Print(const char* what, const Figures& figures)
{
    fmt::print("    {:8} {:5} calls: median {:.3f} ms, p90 {:.3f} ms, p99 {:.3f} ms; median of block medians "
               "{:.3f} ms\n",
               what, figures.trips.size(), Median(figures.trips), vsl::bench::Percentile(figures.trips, 0.9),
               vsl::bench::Percentile(figures.trips, 0.99), Median(figures.blockMedians));
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const bool windows = argc > 1 && std::string(argv[1]) == "--windows";
    const int first = windows ? 2 : 1;
    const int calls = argc > first ? std::max(10, std::atoi(argv[first])) : 200;
    const int rounds = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 3;
    const double settle = argc > first + 2 ? std::max(0.0, std::atof(argv[first + 2])) : 20.0;
    std::vector<fs::path> programs;
    for (int i = first + 3; i < argc; ++i) programs.emplace_back(argv[i]);
    if (programs.empty()) programs.push_back(fs::read_symlink("/proc/self/exe").parent_path() / "vislanto");
    for (const fs::path& program : programs) {
        if (!fs::exists(program)) {
            std::fprintf(stderr, "bench_tool_round_trip: %s is not built\n", program.c_str());
            return 1;
        }
    }
    unsetenv("DISPLAY");
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    if (xvfb <= 0) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "vsl_bench_tool_trip_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path temp = pattern;
    std::map<size_t, std::pair<Figures, Figures>> figures;
    bool ok = true;
    for (int round = 0; ok && round < rounds; ++round) {
        for (size_t p = 0; ok && p < programs.size(); ++p) {
            ok = Round(programs[p], temp, calls, settle, windows, figures[p].first, figures[p].second);
            if (!ok)
                std::fprintf(stderr, "bench_tool_round_trip: round %d of %s failed\n", round + 1, programs[p].c_str());
        }
    }
    vsl::bench::StopXvfb(xvfb);
    std::error_code ec;
    fs::remove_all(temp, ec);
    if (!ok) return 1;
    fmt::print("kept-alive tool calls (get_status and read_memory alternated) to the real program running AROS "
               "(Xvfb, software GL){}, {} rounds, 3 blocks of {} calls each way a round\n",
               windows ? " with the CPU and Copper windows open" : "", rounds, calls);
    bool met = true;
    for (size_t p = 0; p < programs.size(); ++p) {
        const auto& [running, paused] = figures[p];
        fmt::print("  {}\n", programs[p].string());
        Print("running", running);
        Print("paused", paused);
        fmt::print("    speed    {:.1f} emulated frames/s with no calls, {:.1f} under a flood of 8 clients ({} calls "
                   "answered in {} x 5 s)\n",
                   Median(running.quietFps), Median(running.floodFps), running.floodCalls, running.floodFps.size());
        met = met && Median(running.trips) < 1.0;
    }
    fmt::print("target median under 1 ms running: {}\n", met ? "met" : "NOT met");
    // Added lines: the slowest calls, running, paused and running beside eight flooding clients.
    bool tailMet = true;
    for (size_t p = 0; p < programs.size(); ++p) {
        const auto& [running, paused] = figures[p];
        fmt::print("  {}\n", programs[p].string());
        PrintTail("running", running.trips);
        PrintTail("paused", paused.trips);
        PrintTail("running, flooded", running.floodTrips);
        fmt::print("    target p99 under 1 ms running: {}; beside 8 flooding clients: {}\n",
                   vsl::bench::Percentile(running.trips, 0.99) < 1.0 ? "met" : "not met",
                   vsl::bench::Percentile(running.floodTrips, 0.99) < 1.0 ? "met" : "not met");
        tailMet = tailMet && vsl::bench::Percentile(running.trips, 0.99) < 1.0 &&
                  vsl::bench::Percentile(running.floodTrips, 0.99) < 1.0;
    }
    fmt::print("target p99 under 1 ms running, also beside 8 flooding clients: {}\n", tailMet ? "met" : "not met");
    // Added lines: the longer probe beside eight flooding clients, each round's p99 of it, and what the
    // flooding clients' own calls took meanwhile.
    bool longMet = true;
    for (size_t p = 0; p < programs.size(); ++p) {
        const Figures& running = figures[p].first;
        fmt::print("  {}\n", programs[p].string());
        PrintTail("flooded, longer", running.longFloodTrips);
        fmt::print("    {:16} p99 each round: {} ms\n", "", RoundP99s(running.longFloodTrips, rounds));
        PrintTail("the flooders", running.flooderTrips);
        const bool longerMet = vsl::bench::Percentile(running.longFloodTrips, 0.99) < 1.0;
        fmt::print("    target p99 under 1 ms beside 8 flooding clients, longer probe: {}\n",
                   longerMet ? "met" : "not met");
        longMet = longMet && longerMet;
    }
    fmt::print("target p99 under 1 ms beside 8 flooding clients, longer probe: {}\n", longMet ? "met" : "not met");
    // Added lines: the longer probe with the flooding clients on other cores than the program.
    bool pinnedMet = true;
    for (size_t p = 0; p < programs.size(); ++p) {
        const Figures& running = figures[p].first;
        fmt::print("  {}\n", programs[p].string());
        PrintTail("flooded, pinned", running.pinnedFloodTrips);
        fmt::print("    {:16} p99 each round: {} ms\n", "", RoundP99s(running.pinnedFloodTrips, rounds));
        fmt::print("    {:16} {}\n", "", running.pinnedCores);
        for (size_t round = 0; round < running.pinnedLoads.size(); ++round)
            fmt::print("    {:16} load average round {}: {}\n", "", round + 1, running.pinnedLoads[round]);
        const bool pinned = vsl::bench::Percentile(running.pinnedFloodTrips, 0.99) < 1.0;
        fmt::print("    target p99 under 1 ms beside 8 flooding clients on other cores: {}\n",
                   pinned ? "met" : "not met");
        pinnedMet = pinnedMet && pinned;
    }
    fmt::print("target p99 under 1 ms beside 8 flooding clients on other cores than the program: {}\n",
               pinnedMet ? "met" : "not met");
    return 0;
}
