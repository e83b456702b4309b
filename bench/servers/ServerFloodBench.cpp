// The local servers under a hostile local client on 127.0.0.1:
//  - GDB: connect/close cycles in a row on the GDB port, then a register read; the target is 1,000
//    cycles in under 20 s (a short listen queue made one connect in five wait a second).
//  - MCP: tool calls from a well-behaved client while slow clients send their headers a byte a second
//    and hang on; the target is every call answered within a second, the process's resident size
//    within 10 MiB of where it started once the slow clients are gone.
//  - MCP: tool calls one after another on one kept-alive connection, as an assistant's bridge makes
//    them, each request in one send; the target is a median round trip under 2 ms. The calls are
//    served as soon as they are queued (the program serves them once a frame), so the figure is the
//    transport's own.
//
// Usage: bench_server_flood [connect/close cycles, default 1000] [slow clients, default 40]

#include "bench/BenchCommandLine.h"
#include "servers/GdbPacketFramer.h"
#include "servers/GdbServer.h"
#include "servers/http/McpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int Connect(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

size_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Connect/close cycles on a GDB server with a paused target, then one register read.
bool GdbCycles(int cycles)
{
    vsl::core::GdbServer server;
    vsl::core::GdbTargetOps ops;
    ops.isRunning = [] { return true; };
    ops.isPaused = [] { return true; };
    ops.readRegisters = [](vsl::core::GdbRegs& regs) {
        regs.values[17] = 0xFC00D2;
        return true;
    };
    server.SetTargetOps(ops);
    if (!server.Start(0)) return false;
    const int port = server.BoundPort();
    const auto start = Clock::now();
    Clock::duration slowest{};
    int failed = 0;
    for (int i = 0; i < cycles; ++i) {
        const auto before = Clock::now();
        const int socket = Connect(port);
        slowest = std::max(slowest, Clock::now() - before);
        if (socket < 0)
            ++failed;
        else
            ::close(socket);
    }
    const auto took = Clock::now() - start;
    const int socket = Connect(port);
    const std::string read = vsl::core::GdbPacketFramer::Frame("p11");
    std::string seen;
    if (socket >= 0 && ::send(socket, read.data(), read.size(), MSG_NOSIGNAL) == ssize_t(read.size())) {
        char area[256];
        while (seen.find("#") == std::string::npos || seen.find('$') == std::string::npos) {
            const ssize_t got = ::recv(socket, area, sizeof area, 0);
            if (got <= 0) break;
            seen.append(area, size_t(got));
        }
    }
    if (socket >= 0) ::close(socket);
    server.Stop();
    const bool answered = seen.find("00fc00d2") != std::string::npos;
    const bool ok = failed == 0 && answered && took < 20s;
    std::printf("gdb: %d connect/close cycles in %.2f s (slowest connect %.1f ms, %d failed), register read %s: %s\n",
                cycles, Seconds(took), Seconds(slowest) * 1000, failed, answered ? "answered" : "NOT answered",
                ok ? "ok" : "FAILED");
    return ok;
}

// A started tool server whose queued calls a thread of its own answers every `pause`.
class ServedMcp {
public:
    static constexpr const char* kToken = "00112233445566778899aabbccddeeff";
    explicit ServedMcp(std::chrono::microseconds pause)
    {
        m_server.Start(0, kToken);
        m_drainer = std::thread([this, pause] {
            while (m_running) {
                m_server.DrainPending([](const std::string& name, const nlohmann::json&) {
                    return nlohmann::json{{"tool", name}};
                });
                std::this_thread::sleep_for(pause);
            }
        });
    }
    ~ServedMcp()
    {
        m_running = false;
        m_drainer.join();
        m_server.Stop();
    }
    bool Running() const { return m_server.IsRunning(); }
    int Port() const { return m_server.BoundPort(); }

private:
    vsl::core::McpServer m_server;
    std::atomic<bool> m_running{true};
    std::thread m_drainer;
};

// Tool calls while slow clients hold connections open.
bool SlowClients(int count)
{
    ServedMcp server(2ms);
    if (!server.Running()) return false;
    const std::string token = ServedMcp::kToken;
    std::atomic<bool> running{true};
    const size_t before = ResidentKiB();
    std::vector<int> slow;
    for (int i = 0; i < count; ++i) slow.push_back(Connect(server.Port()));
    const std::string dribble = "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(100, 'p');
    std::thread pacer([&] {
        for (size_t at = 0; running && at < dribble.size(); ++at) {
            for (int socket : slow)
                if (socket >= 0) ::send(socket, dribble.data() + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int tick = 0; tick < 10 && running; ++tick) std::this_thread::sleep_for(100ms);
        }
    });
    Clock::duration slowest{};
    int answered = 0;
    const int calls = 20;
    for (int i = 0; i < calls; ++i) {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_read_timeout(15, 0);
        const auto start = Clock::now();
        const httplib::Result result =
            client.Post("/tool", {{"X-Vislanto-Token", token}}, R"({"name":"get_status"})", "application/json");
        slowest = std::max(slowest, Clock::now() - start);
        if (result && result->status == 200) ++answered;
        std::this_thread::sleep_for(300ms);  // spread over the slow clients' lifetime
    }
    // The slow clients are dropped at their header deadline; then the memory is looked at.
    for (int socket : slow) {
        char area[512];
        while (socket >= 0 && ::recv(socket, area, sizeof area, 0) > 0) {}
        if (socket >= 0) ::close(socket);
    }
    const size_t after = ResidentKiB();
    running = false;
    pacer.join();
    const bool ok = answered == calls && slowest < 1s && after < before + 10 * 1024;
    std::printf("mcp: %d of %d tool calls answered beside %d slow clients, slowest %.1f ms; resident %zu KiB "
                "before, %zu KiB after: %s\n",
                answered, calls, count, Seconds(slowest) * 1000, before, after, ok ? "ok" : "FAILED");
    return ok;
}

// Round trips of get_status on one kept-alive connection.
bool KeptAlive(int calls)
{
    ServedMcp server(50us);
    if (!server.Running()) return false;
    const std::string token = ServedMcp::kToken;
    const int socket = Connect(server.Port());
    const std::string body = R"({"name":"get_status"})";
    const std::string request = "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: " + token +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    std::vector<double> trips;
    std::string seen;
    for (int i = 0; socket >= 0 && i < calls; ++i) {
        const auto start = Clock::now();
        if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) break;
        // One answer: its headers, then as many body bytes as they announce.
        size_t end = std::string::npos;
        size_t length = 0;
        char area[4096];
        for (;;) {
            if (end == std::string::npos && (end = seen.find("\r\n\r\n")) != std::string::npos) {
                const size_t field = seen.find("Content-Length: ");
                length = field < end ? std::stoul(seen.substr(field + 16)) : 0;
            }
            if (end != std::string::npos && seen.size() >= end + 4 + length) break;
            const ssize_t got = ::recv(socket, area, sizeof area, 0);
            if (got <= 0) break;
            seen.append(area, size_t(got));
        }
        if (end == std::string::npos || seen.size() < end + 4 + length || seen.rfind("HTTP/1.1 200", 0) != 0) break;
        seen.erase(0, end + 4 + length);
        trips.push_back(Seconds(Clock::now() - start) * 1000);
    }
    if (socket >= 0) ::close(socket);
    if (trips.size() != size_t(calls)) {
        std::printf("mcp kept alive: only %zu of %d calls answered: FAILED\n", trips.size(), calls);
        return false;
    }
    std::sort(trips.begin(), trips.end());
    const double median = trips[trips.size() / 2];
    const bool ok = median < 2.0;
    std::printf("mcp kept alive: %d get_status calls on one connection, median %.3f ms, slowest %.3f ms "
                "(target median 2 ms): %s\n",
                calls, median, trips.back(), ok ? "ok" : "FAILED");
    // The same calls, the slowest of them against the program's target for a call while it runs.
    const double p99 = trips[std::min(trips.size() - 1, size_t(0.99 * double(trips.size())))];
    std::printf("mcp kept alive: the same %d calls, p50 %.3f ms, p99 %.3f ms, max %.3f ms (target p99 under 1 ms): "
                "%s\n",
                calls, median, p99, trips.back(), p99 < 1.0 ? "met" : "not met");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "Usage: bench_server_flood [connect/close cycles, default 1000] [slow clients, "
                                      "default 40]\n"))
        return 0;
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int slow = argc > 2 ? std::atoi(argv[2]) : 40;
    const bool gdb = GdbCycles(cycles);
    const bool mcp = SlowClients(slow);
    const bool kept = KeptAlive(100);  // the connection's whole keep-alive allowance
    return gdb && mcp && kept ? 0 : 1;
}
