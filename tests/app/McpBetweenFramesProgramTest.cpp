// The real program under its own Xvfb running the built-in machine (AROS), its tool calls answered
// between frames as they arrive: a call made while the Amiga runs is answered before the machine's
// next frame ends (the frames the program logs as passed while the call waited, never a clock); the
// answers are the ones the program gives when it answers calls only once a frame
// (VSL_TOOL_CALLS_EACH_FRAME), paused at the same frame and running, as the official MCP SDK client
// reads them through the bridge; a flood of calls from curl does not stop the frames; and an
// assistant's calls through the bridge are answered while eight other clients flood the server.

#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/prefs/PreferencesModel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr const char* kBetweenFramesToken = "3a5c7e9f1b2d4f6a8c0e2a4c6e8f0b1d";
// The machine pauses at this frame in both runs of the comparison: well past the start of AROS's
// boot, reached in turbo.
constexpr uint64_t kComparedPauseFrame = 600;

// One kept-alive connection to the tool server, one request in one send, as the bridge makes them.
class KeptAliveConnection {
public:
    explicit KeptAliveConnection(int port) : m_port(port) {}
    ~KeptAliveConnection() { Close(); }

    // The answer's JSON; null when the server did not answer.
    Json Call(const std::string& name, const Json& args = Json::object())
    {
        // The server's keep-alive allowance is 100 requests a connection.
        if (m_socket < 0 || m_calls >= 100) Open();
        if (m_socket < 0) return Json();
        const std::string body = Json{{"name", name}, {"args", args}}.dump();
        const std::string request =
            "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: " + std::string(kBetweenFramesToken) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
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
        const std::string answer = m_seen.substr(end + 4, length);
        m_seen.erase(0, end + 4 + length);
        return Json::parse(answer, nullptr, false);
    }

private:
    void Open()
    {
        Close();
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit{30, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_port));
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
        m_calls = 0;
    }
    void Close()
    {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        m_seen.clear();
    }

    int m_port;
    int m_socket = -1;
    int m_calls = 0;
    std::string m_seen;
};

uint64_t FrameCountOf(const Json& status)
{
    return status.is_object() ? status.value("frameCount", uint64_t(0)) : 0;
}

double SpeedFactorOf(const Json& status)
{
    if (!status.is_object() || !status.contains("performance")) return 0.0;
    return status["performance"].value("speedFactor", 0.0);
}

// The text of a tool result as the SDK reports it, read as JSON; an empty object when there is none.
Json ToolResultOf(const Json& step)
{
    if (!step.is_object() || !step.contains("ok") || !step["ok"].is_object()) return Json::object();
    for (const Json& item : step["ok"].value("content", Json::array())) {
        if (!item.is_object() || item.value("type", "") != "text") continue;
        const Json parsed = Json::parse(item.value("text", ""), nullptr, false);
        return parsed.is_object() ? parsed : Json::object();
    }
    return Json::object();
}

class McpBetweenFramesProgramTest : public vsl::test::WalkFixture {
protected:
    McpBetweenFramesProgramTest() : WalkFixture("vsl_mcp_frames", {"profile", "dump", "session", "flood"}) {}

    std::string Missing() const override
    {
        return std::system("command -v curl >/dev/null") == 0 ? "" : "curl is needed";
    }

    // The program with the built-in machine running from the start; `eachFrame` has it answer tool
    // calls only once a frame, as earlier versions did.
    void Start(bool eachFrame)
    {
        if (m_program.IsAlive()) {
            m_program.Kill();
            m_program.Reap();
        }
        m_port = vsl::test::FreeLoopbackPort();
        ASSERT_GT(m_port, 0);
        const int httpPort = vsl::test::FreeLoopbackPort();
        fs::remove_all(m_dir / "profile");
        fs::create_directories(m_dir / "profile");
        std::ofstream(m_dir / "profile" / "user_prefs.json")
            << R"({"windowWidth":1200,"windowHeight":760,"windowX":20,"windowY":20,"screenProfile":"hires",)"
               R"("onboardingDone":true,"showEmulator":true})";
        SpawnWithDump({Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute", "--mcp-port",
                       std::to_string(m_port), "--mcp-token", kBetweenFramesToken, "--http-port",
                       std::to_string(httpPort)},
                      {std::string("VSL_TOOL_CALLS_EACH_FRAME=") + (eachFrame ? "1" : "0")});
        KeptAliveConnection connection(m_port);
        Json status;
        ASSERT_TRUE(WaitFor(
            [&] {
                status = connection.Call("get_status");
                return status.is_object() && status.value("running", false) && !status.value("paused", true) &&
                       FrameCountOf(status) >= 50;
            },
            180s))
            << "the machine never ran; last: " << status.dump();
    }

    // The frames the program logged as waited by each get_status and read_memory call ("MCP get_status
    // ok (0.3 ms, 1 frame)"), in its output from byte `from` on.
    std::vector<int> FramesWaited(size_t from) const
    {
        const std::string output = ReadText(m_dir / "stdout.txt");
        const std::string part = from < output.size() ? output.substr(from) : std::string();
        static const std::regex line("MCP (get_status|read_memory) ok \\([0-9.]+ ms, ([0-9]+) frames?\\)");
        std::vector<int> frames;
        for (std::sregex_iterator it(part.begin(), part.end(), line), end; it != end; ++it)
            frames.push_back(std::stoi((*it)[2]));
        return frames;
    }

    std::string Snippet() const
    {
        return vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(), m_port,
                                                           kBetweenFramesToken);
    }

    int m_port = 0;
};

}  // namespace

TEST_F(McpBetweenFramesProgramTest, ACallWhileTheAmigaRunsIsAnsweredBeforeItsNextFrameEnds)
{
    Start(false);
    KeptAliveConnection connection(m_port);
    // Each call is sent the moment the answer before it is in. How many of the machine's frames passed
    // while a call waited is what the program logs for it: a count from its own receipt, which this
    // process, kept off the cores on a busy machine, cannot see from outside (and a host too slow for
    // the machine runs its frames back to back, so every call arrives inside one).
    size_t logged = ReadText(m_dir / "stdout.txt").size();
    uint64_t previous = FrameCountOf(connection.Call("get_status"));
    const uint64_t first = previous;
    const Json reads{{"addr", "$F80000"}, {"len", 16}};
    std::vector<uint64_t> answerGaps;
    for (int call = 0; call < 400; ++call) {
        const Json status = connection.Call("get_status");
        ASSERT_TRUE(status.is_object() && status.contains("frameCount")) << call << ": " << status.dump();
        ASSERT_TRUE(status.value("running", false) && !status.value("paused", true)) << status.dump();
        const uint64_t frame = FrameCountOf(status);
        ASSERT_GE(frame, previous) << call;
        answerGaps.push_back(frame - previous);
        previous = frame;
        // A memory read between them, answered the same way.
        const Json bytes = connection.Call("read_memory", reads);
        ASSERT_TRUE(bytes.is_object()) << call;
        ASSERT_EQ(bytes.value("hex", "").size(), 32u) << bytes.dump();
    }
    std::vector<int> waited = FramesWaited(logged);
    ASSERT_EQ(waited.size(), 801u) << "the program did not log every call with its frames";
    std::sort(waited.begin(), waited.end());
    std::sort(answerGaps.begin(), answerGaps.end());
    EXPECT_LE(waited[waited.size() / 2], 1)
        << "the typical call waited " << waited[waited.size() / 2] << " frames; between two answers here typically "
        << answerGaps[answerGaps.size() / 2] << " frames passed";
    // The machine ran all along (at 50 frames a second it passes many frames over 800 calls).
    EXPECT_GT(previous, first);

    EXPECT_EQ(SpeedFactorOf(connection.Call("get_status")), 1.0) << "real speed";

    // In warp mode one displayed frame runs a batch of the machine's frames; a call is answered
    // between two of them, not after the batch (which would be several frames). How many frames a
    // batch holds follows the host's speed, so the calls go on until the machine has passed 200 frames
    // in warp (four seconds of its time), however long that takes the host, and at least 400 calls.
    const uint64_t warped = FrameCountOf(connection.Call("get_status"));
    const Json warp = connection.Call("run_until_frame", {{"frame", warped + 1000000}, {"turbo", true}});
    ASSERT_TRUE(warp.is_object() && !warp.contains("error")) << warp.dump();
    logged = ReadText(m_dir / "stdout.txt").size();
    previous = FrameCountOf(connection.Call("get_status"));
    const uint64_t warpStart = previous;
    int calls = 1;
    const auto warpedLongEnough = [&] {
        for (int call = 0; call < 100; ++call, ++calls) {
            const Json status = connection.Call("get_status");
            if (!status.is_object() || !status.value("running", false) || status.value("paused", true)) {
                ADD_FAILURE() << status.dump();
                return true;
            }
            // The status says the machine is paced to run ten times its own speed.
            EXPECT_EQ(SpeedFactorOf(status), 10.0) << status.dump();
            const uint64_t frame = FrameCountOf(status);
            EXPECT_GE(frame, previous) << calls;
            previous = frame;
        }
        return calls > 400 && previous >= warpStart + 200;
    };
    ASSERT_TRUE(WaitFor(warpedLongEnough, 300s))
        << "warp mode did not run: " << previous - warpStart << " frames over " << calls << " calls";
    if (HasFailure()) return;
    waited = FramesWaited(logged);
    ASSERT_EQ(waited.size(), static_cast<size_t>(calls)) << "the program did not log every call with its frames";
    std::sort(waited.begin(), waited.end());
    EXPECT_LE(waited[waited.size() / 2], 1) << "the typical call waited " << waited[waited.size() / 2] << " frames; "
                                            << previous - warpStart << " frames over " << calls << " calls";
}

TEST_F(McpBetweenFramesProgramTest, AFloodOfCallsFromCurlDoesNotStopTheFrames)
{
    Start(false);
    std::ofstream(m_dir / "flood" / "status.json") << R"({"name":"get_status"})";
    std::ofstream(m_dir / "flood" / "read.json") << R"({"name":"read_memory","args":{"addr":"$F80000","len":256}})";
    // Eight curl processes at a time, each sending 50 calls one after another on its connection.
    std::atomic<bool> flooding{true};
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> flood;
    for (int client = 0; client < 8; ++client) {
        flood.emplace_back([&, client] {
            const std::string body = (m_dir / "flood" / (client % 2 == 0 ? "status.json" : "read.json")).string();
            std::string urls;
            for (int i = 0; i < 50; ++i) urls += " http://127.0.0.1:" + std::to_string(m_port) + "/tool";
            while (flooding) {
                const std::string out =
                    vsl::test::Shell("curl -s --max-time 60 -H 'X-Vislanto-Token: " + std::string(kBetweenFramesToken) +
                                     "' -H 'Content-Type: application/json' --data-binary @'" + body +
                                     "' -w '\\n%{http_code}\\n'" + urls + " 2>/dev/null");
                for (size_t at = out.find("\n200\n"); at != std::string::npos; at = out.find("\n200\n", at + 1))
                    ++answered;
                const std::regex status("\\n([0-9]{3})\\n");
                for (std::sregex_iterator it(out.begin(), out.end(), status), end; it != end; ++it)
                    if ((*it)[1] != "200") ++refused;
            }
        });
    }
    // While it lasts the frames go on: the machine passes 250 frames (five seconds of its time).
    KeptAliveConnection connection(m_port);
    ASSERT_TRUE(WaitFor([&] { return answered.load() >= 100; }, 120s)) << "the flood was not answered";
    const uint64_t start = FrameCountOf(connection.Call("get_status"));
    uint64_t now = start;
    const bool advanced = WaitFor(
        [&] {
            const Json status = connection.Call("get_status");
            now = FrameCountOf(status);
            return status.is_object() && status.value("running", false) && now >= start + 250;
        },
        300s);
    const int answeredDuring = answered.load();
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    EXPECT_TRUE(advanced) << "frames went only from " << start << " to " << now;
    EXPECT_GT(answeredDuring, 200);
    EXPECT_EQ(refused.load(), 0);
}

TEST_F(McpBetweenFramesProgramTest, AQuietClientIsAnsweredWhileEightClientsFlood)
{
    // Eight clients call as fast as they are answered, each on its own kept-alive connection: half of
    // them the reads answered beside the frames, half reads the interface thread answers between
    // them. An assistant's calls through the bridge, read by the official MCP SDK client meanwhile,
    // are each answered, with the machine as it runs and the ROM's own bytes.
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    const fs::path romFile = Program().parent_path() / "emulation" / "aros-amiga-m68k-rom.bin";
    std::ifstream rom(romFile, std::ios::binary);
    std::vector<unsigned char> romStart(64);
    ASSERT_TRUE(rom.read(reinterpret_cast<char*>(romStart.data()), std::streamsize(romStart.size()))) << romFile;
    std::string romHex;
    for (const unsigned char byte : romStart) romHex += fmt::format("{:02X}", byte);
    Start(false);
    const std::vector<std::pair<std::string, Json>> floods{{"get_status", Json::object()},
                                                           {"read_memory", {{"addr", "$F80000"}, {"len", 256}}},
                                                           {"disassemble", {{"addr", "$F80010"}, {"count", 16}}},
                                                           {"get_registers", Json::object()}};
    std::atomic<bool> flooding{true};
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> flood;
    for (int c = 0; c < 8; ++c) {
        flood.emplace_back([&, c] {
            KeptAliveConnection connection(m_port);
            const auto& [name, args] = floods[size_t(c) % floods.size()];
            while (flooding) {
                const Json answer = connection.Call(name, args);
                if (answer.is_object() && !answer.contains("error"))
                    ++answered;
                else
                    ++failed;
            }
        });
    }
    ASSERT_TRUE(WaitFor([&] { return answered.load() >= 400; }, 120s)) << "the flood was not answered";
    Json steps = Json::array();
    constexpr int kReads = 40;
    for (int read = 0; read < kReads; ++read) {
        steps.push_back({{"do", "call"}, {"name", "get_status"}, {"args", Json::object()}});
        steps.push_back({{"do", "call"}, {"name", "read_memory"}, {"args", {{"addr", "$F80000"}, {"len", 64}}}});
    }
    const int floodBefore = answered.load();
    const Json report = vsl::test::RunBridgeSession(m_dir / "quiet", Snippet(), Json{{"steps", steps}});
    const int floodDuring = answered.load() - floodBefore;
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), steps.size()) << report.dump().substr(0, 4000);
    uint64_t previous = 0, first = 0;
    for (size_t step = 0; step < steps.size(); step += 2) {
        SCOPED_TRACE(step);
        const Json status = ToolResultOf(report["steps"][step]);
        ASSERT_TRUE(status.value("running", false) && !status.value("paused", true)) << report["steps"][step];
        const uint64_t frame = FrameCountOf(status);
        EXPECT_GE(frame, previous);
        if (step == 0) first = frame;
        previous = frame;
        EXPECT_EQ(ToolResultOf(report["steps"][step + 1]).value("hex", ""), romHex) << report["steps"][step + 1];
    }
    // The machine ran on, and the eight went on being answered all the while.
    EXPECT_GT(previous, first);
    EXPECT_GT(floodDuring, 8 * kReads);
    EXPECT_EQ(failed.load(), 0);
}

TEST_F(McpBetweenFramesProgramTest, WhatAToolChangedIsInTheAnswerRightAfter)
{
    // get_status and read_memory are answered from a copy of the machine the program takes between
    // frames: a pause, a resume or a write answered on one connection shows in the next answer on
    // another, at once, however soon it is asked.
    Start(false);
    KeptAliveConnection control(m_port);
    KeptAliveConnection reader(m_port);
    const Json word{{"addr", "$7FF00"}, {"len", 4}};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Reads first, so that the copy holds the page.
        ASSERT_TRUE(reader.Call("read_memory", word).contains("hex"));
        ASSERT_FALSE(control.Call("pause").contains("error"));
        const Json paused = reader.Call("get_status");
        ASSERT_TRUE(paused.value("paused", false)) << paused.dump();
        ASSERT_EQ(FrameCountOf(reader.Call("get_status")), FrameCountOf(paused));
        ASSERT_TRUE(reader.Call("read_memory", word).contains("hex"));
        const std::string hex = fmt::format("{:08X}", 0x5EED0000u + unsigned(round));
        const Json written = control.Call("write_memory", {{"addr", "$7FF00"}, {"hex", hex}});
        ASSERT_TRUE(written.value("ok", false)) << written.dump();
        ASSERT_EQ(reader.Call("read_memory", word).value("hex", ""), hex);
        ASSERT_FALSE(control.Call("resume").contains("error"));
        const Json running = reader.Call("get_status");
        ASSERT_TRUE(running.value("running", false) && !running.value("paused", true)) << running.dump();
    }
}

TEST_F(McpBetweenFramesProgramTest, TheAnswersAreTheOnesTheFramesGaveBeforePausedAndRunning)
{
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    const Json reads = Json::array({
        Json{{"do", "call"}, {"name", "get_status"}},
        Json{{"do", "call"}, {"name", "get_registers"}},
        Json{{"do", "call"}, {"name", "get_custom_registers"}},
        Json{{"do", "call"}, {"name", "get_cia_registers"}},
        Json{{"do", "call"}, {"name", "read_memory"}, {"args", {{"addr", "$0"}, {"len", 1024}}}},
        Json{{"do", "call"}, {"name", "read_memory"}, {"args", {{"addr", "$F80000"}, {"len", 256}}}},
        Json{{"do", "call"}, {"name", "disassemble"}, {"args", {{"addr", "$F800D2"}, {"count", 12}}}},
        Json{{"do", "call"}, {"name", "list_memory_regions"}},
        Json{{"do", "call"}, {"name", "list_breakpoints"}},
    });
    // Paused at the same frame, then running again.
    Json plan{
        {"steps", Json::array({Json{{"do", "call"},
                                    {"name", "run_until_frame"},
                                    {"args", {{"frame", kComparedPauseFrame}, {"turbo", true}, {"wait", true}}}}})}};
    for (const Json& step : reads) plan["steps"].push_back(step);
    plan["steps"].push_back(Json{{"do", "call"}, {"name", "resume"}});
    for (const Json& step : reads) plan["steps"].push_back(step);

    std::vector<Json> reports;
    for (const bool eachFrame : {true, false}) {
        Start(eachFrame);
        {
            // Paused before the bridge starts: on a busy machine its start alone can take longer than
            // the machine needs to run past the compared frame.
            KeptAliveConnection connection(m_port);
            ASSERT_FALSE(connection.Call("pause").contains("error"));
            const Json status = connection.Call("get_status");
            ASSERT_TRUE(status.value("paused", false)) << status.dump();
            ASSERT_LT(FrameCountOf(status), kComparedPauseFrame) << status.dump();
        }
        reports.push_back(vsl::test::RunBridgeSession(m_dir / (eachFrame ? "each" : "between"), Snippet(), plan));
        const Json& report = reports.back();
        ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
        ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump().substr(0, 4000);
        for (const Json& step : report["steps"]) {
            ASSERT_TRUE(step.contains("ok")) << step.dump();
            ASSERT_FALSE(step["ok"].value("isError", false)) << step.dump();
        }
        const Json arrived = ToolResultOf(report["steps"][0]);
        ASSERT_TRUE(arrived.value("reached", false)) << arrived.dump();
    }
    const size_t count = reads.size();
    const auto answer = [&](size_t run, size_t step) { return ToolResultOf(reports[run]["steps"][step]); };
    // The figures of the host's own speed differ from run to run; nothing else of a paused machine does.
    const auto steady = [](Json value) {
        value.erase("performance");
        return value;
    };
    for (size_t i = 0; i < count; ++i) {
        const std::string tool = reads[i]["name"];
        const Json before = answer(0, 1 + i), now = answer(1, 1 + i);
        ASSERT_FALSE(before.empty()) << tool;
        EXPECT_EQ(steady(now), steady(before)) << "paused: " << tool;
    }
    EXPECT_EQ(answer(1, 1).value("frameCount", uint64_t(0)), kComparedPauseFrame);
    EXPECT_TRUE(answer(1, 1).value("paused", false));
    // Running, what does not move with the machine's time is the same; the status says it runs.
    const size_t running = 2 + count;
    for (size_t run : {0u, 1u}) {
        const Json status = answer(run, running);
        EXPECT_TRUE(status.value("running", false) && !status.value("paused", true)) << status.dump();
        EXPECT_GE(status.value("frameCount", uint64_t(0)), kComparedPauseFrame) << status.dump();
    }
    for (const char* key : {"appVersion", "coreLoaded", "coreVersion", "frameSession", "gameLoaded", "model"})
        EXPECT_EQ(answer(1, running)[key], answer(0, running)[key]) << key;
    EXPECT_EQ(answer(1, running).size(), answer(0, running).size()) << answer(1, running).dump();
    for (size_t i : {5u, 7u, 8u}) EXPECT_EQ(answer(1, running + i), answer(0, running + i)) << reads[i]["name"];
    // A register snapshot of the running machine has the same members.
    EXPECT_EQ(answer(1, running + 1).size(), answer(0, running + 1).size());
}

// Waits for frames through the official SDK client, some cancelled by it: a cancelled wait changes
// nothing once its caller is gone, so a pause after two of them holds (every status read after it,
// one a frame, says paused at one frame), and a wait for 300 frames on after another cancelled one
// stops the machine 300 frames on. Two clients waiting for two frames at once each get their own
// frame, and the machine stopped at each.
TEST_F(McpBetweenFramesProgramTest, ACancelledWaitChangesNothingMoreAndEachWaitStopsAtItsOwnFrame)
{
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    // Calls answered once a frame each: the status reads below lie on that many of the program's frames.
    Start(true);
    // A connection of its own for each call: a kept-alive one idles out during the sessions.
    const auto direct = [this](const std::string& name) { return KeptAliveConnection(m_port).Call(name); };
    ASSERT_FALSE(direct("pause").contains("error"));
    const uint64_t pausedAt = FrameCountOf(direct("get_status"));
    ASSERT_GT(pausedAt, 0u);

    const auto call = [](const std::string& name, const Json& args = Json::object()) {
        return Json{{"do", "call"}, {"name", name}, {"args", args}};
    };
    // Cancelled once the machine has been seen running in ten status reads (one a frame): by then the
    // call has reached the program and runs again each frame.
    const auto cancelledWait = [&](uint64_t frame) {
        Json step = call("run_until_frame", {{"frame", frame}, {"wait", true}, {"timeoutMs", 5000}});
        step["abortWhenRunning"] = 10;
        return step;
    };
    constexpr int kStatusReads = 40;
    // Two cancelled waits for two frames far off, then a pause.
    Json steps = Json::array({cancelledWait(pausedAt + 100000), cancelledWait(pausedAt + 100500), call("pause")});
    const size_t firstRead = steps.size();
    for (int read = 0; read < kStatusReads; ++read) steps.push_back(call("get_status"));
    // One more cancelled wait, then a wait for 300 frames on from where the machine is then.
    steps.push_back(cancelledWait(pausedAt + 200000));
    const size_t stoppedStatus = steps.size();
    steps.push_back(call("get_status"));
    Json shortWait = call("run_until_frame", {{"wait", true}});
    shortWait["argsFromStep"] = {{"frame", {{"step", stoppedStatus}, {"key", "frameCount"}, {"plus", 300}}}};
    const size_t shortWaitStep = steps.size();
    steps.push_back(shortWait);
    const size_t afterShort = steps.size();
    for (int read = 0; read < 10; ++read) steps.push_back(call("get_status"));
    const Json report = vsl::test::RunBridgeSession(m_dir / "cancel", Snippet(), Json{{"steps", steps}});
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), steps.size()) << report.dump().substr(0, 4000);
    for (const size_t cancelled : {size_t(0), size_t(1), firstRead + kStatusReads})
        EXPECT_TRUE(report["steps"][cancelled].contains("thrown")) << cancelled << ": " << report["steps"][cancelled];
    EXPECT_EQ(ToolResultOf(report["steps"][2]), (Json{{"ok", true}, {"paused", true}}));
    // Every read after the pause: paused, at one frame.
    const uint64_t heldAt = FrameCountOf(ToolResultOf(report["steps"][firstRead]));
    for (size_t read = firstRead; read < firstRead + kStatusReads; ++read) {
        const Json status = ToolResultOf(report["steps"][read]);
        EXPECT_TRUE(status.value("paused", false)) << read << ": " << status.dump();
        EXPECT_EQ(FrameCountOf(status), heldAt) << read << ": " << status.dump();
    }
    const uint64_t stoppedAt = FrameCountOf(ToolResultOf(report["steps"][stoppedStatus]));
    const Json arrived = ToolResultOf(report["steps"][shortWaitStep]);
    EXPECT_EQ(arrived.value("reached", false), true) << arrived.dump();
    EXPECT_EQ(arrived.value("current", uint64_t(0)), stoppedAt + 300) << arrived.dump();
    for (size_t read = afterShort; read < afterShort + 10; ++read) {
        const Json status = ToolResultOf(report["steps"][read]);
        EXPECT_TRUE(status.value("paused", false)) << read << ": " << status.dump();
        EXPECT_EQ(FrameCountOf(status), stoppedAt + 300) << read << ": " << status.dump();
    }

    // Two clients at once: one waits for 1000 frames on; once that run goes, the other waits for 100
    // frames on from where it finds the machine. The machine stops at the nearer frame, answers that
    // client there, and runs on to the farther one.
    const uint64_t base = FrameCountOf(direct("get_status"));
    ASSERT_EQ(base, stoppedAt + 300);
    Json far, near;
    std::thread farClient([&] {
        far = vsl::test::RunBridgeSession(
            m_dir / "far", Snippet(),
            Json{{"steps", Json::array({call("run_until_frame", {{"frame", base + 1000}, {"wait", true}})})}});
    });
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = direct("get_status");
            return status.is_object() && !status.value("paused", true);
        },
        120s))
        << status.dump();
    Json nearWait = call("run_until_frame", {{"wait", true}});
    nearWait["argsFromStep"] = {{"frame", {{"step", 0}, {"key", "frameCount"}, {"plus", 100}}}};
    near = vsl::test::RunBridgeSession(m_dir / "near", Snippet(),
                                       Json{{"steps", Json::array({call("get_status"), nearWait})}});
    farClient.join();
    ASSERT_FALSE(near.contains("fatal")) << near.value("fatal", "");
    ASSERT_FALSE(far.contains("fatal")) << far.value("fatal", "");
    ASSERT_EQ(near["steps"].size(), 2u) << near.dump().substr(0, 2000);
    ASSERT_EQ(far["steps"].size(), 1u) << far.dump().substr(0, 2000);
    const uint64_t nearTarget = FrameCountOf(ToolResultOf(near["steps"][0])) + 100;
    ASSERT_LT(nearTarget, base + 1000);
    const Json nearAnswer = ToolResultOf(near["steps"][1]);
    EXPECT_EQ(nearAnswer.value("reached", false), true) << nearAnswer.dump();
    EXPECT_EQ(nearAnswer.value("current", uint64_t(0)), nearTarget) << nearAnswer.dump();
    const Json farAnswer = ToolResultOf(far["steps"][0]);
    EXPECT_EQ(farAnswer.value("reached", false), true) << farAnswer.dump();
    EXPECT_EQ(farAnswer.value("current", uint64_t(0)), base + 1000) << farAnswer.dump();
    const Json last = direct("get_status");
    EXPECT_TRUE(last.is_object() && last.value("paused", false)) << last.dump();
    EXPECT_EQ(FrameCountOf(last), base + 1000) << last.dump();
}

// A call cancelled through the official SDK client with nothing after it: a wait for a frame 300 on
// (and one in warp mode for 3000 on) and a step of 3000 frames each end where the cancel finds them,
// the machine paused there: the status read at once says paused, at the frame a read ten seconds
// later still says, short of where the call would have gone.
TEST_F(McpBetweenFramesProgramTest, ACancelledCallEndsItsWorkWhereTheCancelArrives)
{
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    Start(false);
    const auto call = [](const std::string& name, const Json& args = Json::object()) {
        return Json{{"do", "call"}, {"name", name}, {"args", args}};
    };
    const auto from = [](size_t step, int64_t plus) {
        return Json{{"step", step}, {"key", "frameCount"}, {"plus", plus}};
    };
    Json steps = Json::array({call("pause"), call("get_status")});
    struct Cancelled {
        size_t call, atOnce, later;
        int64_t goal;
    };
    std::vector<Cancelled> cancels;
    // The call, cancelled once the machine has run `seen` frames of it; the status at once; ten
    // seconds of nothing; the status again.
    const auto cancelled = [&](Json step, int64_t goal, int64_t seen) {
        const size_t before = steps.size() - 1;
        if (step["name"] == "run_until_frame") step["argsFromStep"] = {{"frame", from(before, goal)}};
        step["abortWhenFrame"] = from(before, seen);
        steps.push_back(step);
        steps.push_back(call("get_status"));
        steps.push_back(Json{{"do", "idle"}, {"ms", 10000}});
        steps.push_back(call("get_status"));
        cancels.push_back({before + 1, before + 2, before + 4, goal});
    };
    cancelled(call("run_until_frame", {{"wait", true}}), 300, 20);
    cancelled(call("run_until_frame", {{"wait", true}, {"turbo", true}}), 3000, 100);
    cancelled(call("step_frame", {{"count", 3000}}), 3000, 100);
    const Json report = vsl::test::RunBridgeSession(m_dir / "cancelled", Snippet(), Json{{"steps", steps}});
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), steps.size()) << report.dump().substr(0, 4000);
    EXPECT_EQ(ToolResultOf(report["steps"][0]), (Json{{"ok", true}, {"paused", true}}));
    for (const Cancelled& c : cancels) {
        const Json& thrown = report["steps"][c.call];
        ASSERT_TRUE(thrown.contains("thrown")) << steps[c.call].dump() << ": " << thrown.dump();
        const uint64_t began = FrameCountOf(ToolResultOf(report["steps"][c.call - 1]));
        const Json atOnce = ToolResultOf(report["steps"][c.atOnce]);
        const Json later = ToolResultOf(report["steps"][c.later]);
        SCOPED_TRACE(steps[c.call].dump() + " began at " + std::to_string(began) + ", read " + thrown.dump());
        EXPECT_TRUE(atOnce.value("running", false) && atOnce.value("paused", false)) << atOnce.dump();
        EXPECT_TRUE(later.value("paused", false)) << later.dump();
        const uint64_t stopped = FrameCountOf(atOnce);
        EXPECT_EQ(FrameCountOf(later), stopped) << "the machine moved on after the cancel";
        // Not before the frames the reads beside the call saw, and well short of the call's goal.
        EXPECT_GE(stopped, thrown.value("seenFrame", uint64_t(0)));
        EXPECT_LT(stopped, began + uint64_t(c.goal) * 9 / 10);
    }
}
