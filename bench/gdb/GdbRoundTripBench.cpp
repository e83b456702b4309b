// Round-trip time of GDB register reads over loopback against the emulator window's machine, with the
// program's frame loop on the main thread (60 displayed frames a second: the read gate closed, the
// server's turn, the machine's frame, the gate opened) and a client thread sending packets one at a
// time and waiting for each answer. Paused, reads are answered on the server's network thread between
// frames; running, every packet waits for the frame's turn. The target is a median under 1 ms paused.
//
// Beside those, the same loop for a memory read while running, an instruction step (s) and a reverse
// step (bs, over frames the frame timeline recorded) while paused; then the same cases with the loop
// answering packets as they arrive between frames (GdbTargetWiring::ServeUntil in place of the sleep, as
// a packet wakes the program's loop): targets m running 0.5 ms, s 2 ms, bs 10 ms. Last, the first reverse
// step after a third of a second run forward, ten times, and each step case's p50, p99 and largest
// round trip against the target of a p99 under 2 ms.
//
// Added beside those: the same steps under a loop shaped as the program's own, whose frames read the
// machine (a window's reads, the gate closed), then present the picture for 5 ms (the gate open, nothing
// served) and wait for events until the next frame is due (packets that wait for the UI thread served
// as they arrive); while GDB talks to the paused machine on the server's thread the loop waits for it
// to be quiet before it draws again, as the program does. The first reverse step after a run is
// measured there fifty times.
//
// Usage: bench_gdb_round_trip [round trips per case, default 2000]

#include "app/GdbTargetWiring.h"
#include "bench/BenchCommandLine.h"
#include "bench/gdb/BenchTimeline.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "servers/GdbPacketFramer.h"
#include "servers/GdbServer.h"
#include "ui/emulator/EmulatorView.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Sends each packet and reads until its answer's checksum has arrived; the round trips in microseconds.
std::vector<double> RoundTrips(int port, const std::string& payload, int count)
{
    std::vector<double> times;
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return times;
    const std::string noAck = vsl::core::GdbPacketFramer::Frame("QStartNoAckMode");
    const std::string packet = vsl::core::GdbPacketFramer::Frame(payload);
    auto exchange = [socket](const std::string& bytes) {
        if (::send(socket, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) return false;
        std::string seen;
        char area[4096];
        for (;;) {
            const ssize_t got = ::recv(socket, area, sizeof area, 0);
            if (got <= 0) return false;
            seen.append(area, size_t(got));
            const size_t hash = seen.find('#', seen.find('$'));
            if (hash != std::string::npos && seen.size() >= hash + 3) return true;
        }
    };
    exchange(noAck);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!exchange(packet)) break;
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(socket);
    return times;
}

// The slowest round trips of a case, in microseconds.
struct Tail {
    double p50 = -1.0;
    double p99 = -1.0;
    double max = -1.0;
};

Tail TailOf(std::vector<double> times)
{
    Tail tail;
    if (times.empty()) return tail;
    std::sort(times.begin(), times.end());
    const auto at = [&times](double share) { return times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    tail.p50 = at(0.5);
    tail.p99 = at(0.99);
    tail.max = times.back();
    return tail;
}

// A step's line against its target: p99 under 2 ms.
void ReportStepTarget(const char* name, const std::vector<double>& times)
{
    const Tail tail = TailOf(times);
    if (tail.max < 0) {
        std::printf("%-34s target p99 under 2 ms: not met (no answers)\n", name);
        return;
    }
    std::printf("%-34s p50 %8.1f us, p99 %8.1f us, max %8.1f us; target p99 under 2 ms: %s\n", name, tail.p50, tail.p99,
                tail.max, tail.p99 < 2000.0 ? "met" : "not met");
}

void Report(const char* name, std::vector<double> times)
{
    if (times.empty()) {
        std::printf("%-34s no answers\n", name);
        return;
    }
    std::sort(times.begin(), times.end());
    const auto at = [&times](double share) { return times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    std::printf("%-34s %5zu round trips: median %8.1f us, p90 %8.1f us, p99 %8.1f us, max %8.1f us\n", name,
                times.size(), at(0.5), at(0.9), at(0.99), times.back());
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_gdb_round_trip [round trips per case, default 2000]\n"
                                      "  GDB register-read round trips over loopback, machine paused and running.\n"))
        return 0;
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    std::filesystem::current_path(VSL_PROGRAM_DIR);

    vsl::ui::EmulatorView view;
    view.GetEmulator().SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    if (!view.StartEmpty()) {
        std::fprintf(stderr, "The built-in core could not start from %s.\n", VSL_PROGRAM_DIR);
        return 1;
    }
    vsl::core::BreakpointRegistry registry(
        vsl::MakeBreakpointMachine([&view]() -> vsl::AmigaEmulator* { return &view.GetEmulator(); }));
    vsl::core::GdbTargetWiring wiring(&view, &registry);
    vsl::core::GdbServer server;
    server.SetTargetOps(wiring.MakeOps(&server));
    wiring.WireStops(server);
    if (!server.Start(0)) {
        std::fprintf(stderr, "The server did not start: %s\n", server.LastError().c_str());
        return 1;
    }

    // The frame timeline, recording only for the reverse steps (the first cases run without it).
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("bench_gdb_round_trip." + std::to_string(::getpid()) + ".json");
    vsl::core::UserPreferences prefs(settings);
    prefs.prefs.frameHistoryEnabled = false;
    vsl::core::FrameTimeline timeline;
    vsl::bench::InitBenchTimeline(view, timeline, prefs);

    // The program's frame loop at 60 displayed frames a second, until `done`; `served`: packets are
    // answered as they arrive between frames instead of at the next frame's turn.
    const auto frameLoop = [&](const std::atomic<bool>& done, bool served) {
        auto due = Clock::now();
        while (!done) {
            wiring.CloseReads();
            wiring.BeforeMachineFrame(server, std::chrono::microseconds(6000));
            if (prefs.prefs.frameHistoryEnabled) timeline.UpdateSettings();
            view.StepEmulator();
            wiring.OpenReads();
            due += std::chrono::microseconds(16667);
            if (served)
                wiring.ServeUntil(server, due);
            else
                std::this_thread::sleep_until(due);
        }
    };

    // The program's own loop, modelled: see the head of this file.
    const auto programLoop = [&](const std::atomic<bool>& done) {
        auto due = Clock::now();
        while (!done) {
            if (view.IsPaused() && server.AnsweredHereWithin(vsl::core::GdbServer::kQuietBeforeShown)) {
                wiring.ServeUntil(server, Clock::now() + std::chrono::milliseconds(1));
                continue;
            }
            wiring.CloseReads();
            wiring.BeforeMachineFrame(server, std::chrono::microseconds(6000));
            if (prefs.prefs.frameHistoryEnabled) timeline.UpdateSettings();
            view.StepEmulator();
            // The windows read the machine.
            std::vector<uint8_t> bytes(0x10000);
            vsl::core::ArMemoryAccess access;
            vsl::BuildEmulatorMemoryAccess(access, &view.GetEmulator());
            access.Read(0, bytes.data(), bytes.size(), nullptr);
            wiring.OpenReads();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            due = std::max(due + std::chrono::microseconds(16667), Clock::now());
            wiring.ServeUntil(server, due);
        }
    };

    struct Case {
        const char* name;
        std::string payload;
        bool paused;
        bool served = false;
        bool recorded = false;
    };
    const std::vector<Case> cases = {
        {"p11 (PC), machine paused", "p11", true},
        {"g (all registers), machine paused", "g", true},
        {"m (64 bytes), machine paused", "m400,40", true},
        {"p11 (PC), machine running", "p11", false},
        // Added beside the figures above, measured the same way.
        {"m (64 bytes), machine running", "m400,40", false},
        {"s (step), machine paused", "s", true},
        // Packets answered as they arrive.
        {"as they arrive: p11, running", "p11", false, true},
        {"as they arrive: m (64 bytes), running", "m400,40", false, true},
        {"as they arrive: s (step), paused", "s", true, true},
        // Reverse steps over recorded frames.
        {"bs (reverse step), machine paused", "bs", true, false, true},
        {"as they arrive: bs, paused", "bs", true, true, true},
    };
    std::vector<std::pair<std::string, std::vector<double>>> stepTimes;
    for (const Case& c : cases) {
        if (c.recorded && !prefs.prefs.frameHistoryEnabled) {
            // Two seconds of recorded frames to step back through (the cases before run as they always did).
            view.SetOnBeforeResume([&timeline] { timeline.ReleaseMachine(); });
            view.GetEmulator().SetOnFrameCompleted([&timeline](uint64_t frame) { timeline.RecordFrame(frame); });
            wiring.SetFrameTimeline(&timeline);
            prefs.prefs.frameHistoryEnabled = true;
            if (view.IsPaused()) view.TogglePause();
            std::atomic<bool> recorded{false};
            std::thread clock([&recorded] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                recorded = true;
            });
            frameLoop(recorded, false);
            clock.join();
        }
        if (view.IsPaused() != c.paused) view.TogglePause();
        std::atomic<bool> done{false};
        std::vector<double> times;
        const int trips = c.paused && !c.recorded ? count : count / 10;
        std::thread client([&] {
            times = RoundTrips(server.BoundPort(), c.payload, trips);
            done = true;
        });
        frameLoop(done, c.served);
        client.join();
        Report(c.name, times);
        if (c.payload == "s" || c.payload == "bs") stepTimes.emplace_back(c.name, times);
    }

    // The first reverse step after the machine ran forward: each time a third of a second of frames
    // recorded, the machine paused and one bs sent, answered as packets arrive.
    std::vector<double> firstBack;
    for (int run = 0; run < 10; ++run) {
        if (view.IsPaused()) view.TogglePause();
        std::atomic<bool> ran{false};
        std::thread clock([&ran] {
            std::this_thread::sleep_for(std::chrono::milliseconds(333));
            ran = true;
        });
        frameLoop(ran, false);
        clock.join();
        view.TogglePause();
        std::atomic<bool> done{false};
        std::vector<double> times;
        std::thread client([&] {
            times = RoundTrips(server.BoundPort(), "bs", 1);
            done = true;
        });
        frameLoop(done, true);
        client.join();
        firstBack.insert(firstBack.end(), times.begin(), times.end());
    }
    Report("first bs after a run, as arrive", firstBack);
    stepTimes.emplace_back("first bs after a run, as arrive", firstBack);

    // Added: the steps under the program's own loop, and the first reverse step after a run fifty times.
    const auto underProgramLoop = [&](const std::string& payload, int trips) {
        std::atomic<bool> done{false};
        std::vector<double> times;
        std::thread client([&] {
            times = RoundTrips(server.BoundPort(), payload, trips);
            done = true;
        });
        programLoop(done);
        client.join();
        return times;
    };
    const std::vector<double> loopSteps = underProgramLoop("s", count);
    Report("program's loop: s, paused", loopSteps);
    stepTimes.emplace_back("program's loop: s, paused", loopSteps);
    const std::vector<double> loopBacks = underProgramLoop("bs", count / 10);
    Report("program's loop: bs, paused", loopBacks);
    stepTimes.emplace_back("program's loop: bs, paused", loopBacks);
    std::vector<double> loopFirstBack;
    for (int run = 0; run < 50; ++run) {
        if (view.IsPaused()) view.TogglePause();
        std::atomic<bool> ran{false};
        std::thread clock([&ran] {
            std::this_thread::sleep_for(std::chrono::milliseconds(333));
            ran = true;
        });
        programLoop(ran);
        clock.join();
        view.TogglePause();
        const std::vector<double> times = underProgramLoop("bs", 1);
        loopFirstBack.insert(loopFirstBack.end(), times.begin(), times.end());
    }
    Report("program's loop: first bs after a run", loopFirstBack);
    stepTimes.emplace_back("program's loop: first bs after a run", loopFirstBack);

    // Added lines: every step and reverse step case above against its target.
    for (const auto& [name, times] : stepTimes) ReportStepTarget(name.c_str(), times);
    std::filesystem::remove(settings);
    server.Stop();
    return 0;
}
