// The GDB server over a real loopback socket, with a target of plain flags and a UI thread of its own
// that pumps the queue as the program does once a frame. The malformed-packet table checks that every
// bad input is answered or ends only that connection, that the server goes on serving the next client,
// and that a flood of unfinished packet bytes does not grow the process.

#include "servers/GdbServer.h"
#include "tests/servers/GdbTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vsl::core::GdbPacketHandler;
using vsl::core::GdbServer;
using vsl::core::GdbTargetOps;
using vsl::testing::Client;
using vsl::testing::ResidentKiB;

// The target: a paused or running machine of flags, answered on a UI thread that pumps every 2 ms.
class GdbServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdbTargetOps ops;
        ops.isRunning = [] { return true; };
        ops.isPaused = [this] { return paused.load(); };
        ops.readRegisters = [this](vsl::core::GdbRegs& regs) {
            regs.values[17] = 0x00FC00D2;
            ++registerReads;
            return true;
        };
        ops.readMemory = [](uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) {
            for (uint64_t i = 0; i < length; ++i) out[i] = uint8_t(address + i);
            if (readable) readable->assign(length, true);
            return length;
        };
        ops.resume = [this] {
            paused = false;
            resumedNow = true;
            ++resumes;
        };
        ops.stepInstruction = [this] { ++steps; };
        ops.interrupt = [this] {
            ++interrupts;
            interruptAsked = true;
        };
        ops.interruptAnsweredLater = [this] { return answeredLater.load(); };
        ops.monitorCommand = [](const std::string& command) { return "ran " + command + "\n"; };
        ops.writeMemory = [this](uint32_t, const uint8_t*, uint64_t, std::string&) {
            ++memoryWrites;
            return true;
        };
        // The target's points, and which removals the UI thread made.
        ops.insertBreakpoint = [this](uint32_t address) { return Note("insertBreakpoint", address); };
        ops.removeBreakpoint = [this](uint32_t address) { return Note("removeBreakpoint", address); };
        ops.insertWatchpoint = [this](const vsl::core::WatchpointSpec& spec, std::string&) {
            Note("insertWatchpoint", spec.address);
            return 7;
        };
        ops.removeWatchpoint = [this](int slot) { return Note("removeWatchpoint", uint32_t(slot)); };
        server.SetTargetOps(ops);
        server.SetOnPacketQueued([this] { ++wakes; });
        ASSERT_TRUE(server.Start(0)) << server.LastError();
        port = server.BoundPort();
        ui = std::thread([this] {
            uiThread = std::this_thread::get_id();
            while (!uiStop) {
                if (interruptAsked.exchange(false)) paused = true;  // the machine stops before the next frame
                server.Pump(std::chrono::microseconds(1000));
                // A machine that stops in the frame it was set running in (a breakpoint at once, a
                // reverse move done in one slice) tells the server right after the queue's turn.
                if (resumedNow.exchange(false) && stopsAtOnce) {
                    paused = true;
                    server.NotifyStopped(GdbPacketHandler::Stopped, 0);
                }
                ++uiFrames;
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    void TearDown() override
    {
        uiStop = true;
        if (ui.joinable()) ui.join();
        server.Stop();
    }
    // A fresh client still gets registers: the server and its UI side are alive.
    void ExpectServing(const std::string& after)
    {
        Client client(port);
        ASSERT_TRUE(client.Connected()) << "no connection after " << after;
        ASSERT_TRUE(client.Send(Client::Packet("p11")));
        EXPECT_TRUE(client.WaitFor(Client::Packet("00fc00d2"))) << "after " << after << ", saw: " << client.Seen();
    }
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The stop reply NotifyStopped sends: the target's registers (all zero but the PC) go with it.
    static std::string StopReplyWithRegisters(GdbPacketHandler::StopReason reason, uint32_t address)
    {
        vsl::core::GdbRegs regs;
        regs.values[17] = 0x00FC00D2;
        return Client::Packet(GdbPacketHandler::FormatStopReply(reason, address, &regs));
    }

    GdbServer server;
    int port = 0;
    std::atomic<bool> paused{true};
    std::atomic<bool> interruptAsked{false};
    std::atomic<bool> answeredLater{false};
    std::atomic<bool> resumedNow{false}, stopsAtOnce{false};
    std::atomic<int> registerReads{0}, resumes{0}, steps{0}, interrupts{0}, wakes{0}, memoryWrites{0};
    std::atomic<bool> uiStop{false};
    std::atomic<uint64_t> uiFrames{0};
    std::thread ui;
    std::atomic<std::thread::id> uiThread{};
    std::mutex pointsMutex;
    std::vector<std::string> pointCalls;  // "<call> <hex>", " (network thread)" added off the UI thread
    bool Note(const std::string& call, uint32_t value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %X%s", call.c_str(), value,
                      std::this_thread::get_id() == uiThread.load() ? "" : " (network thread)");
        std::lock_guard lock(pointsMutex);
        pointCalls.push_back(text);
        return true;
    }
    std::string PointCalls()
    {
        std::lock_guard lock(pointsMutex);
        std::string joined;
        for (const std::string& call : pointCalls) joined += (joined.empty() ? "" : "; ") + call;
        return joined;
    }
};

// A client that goes, dropping its connection or detaching, with a breakpoint and a watchpoint it
// never removed: the UI thread removes both; what the client removed itself is not removed again.
TEST_F(GdbServerTest, AClientThatGoesLeavesNoBreakpointOrWatchpointInTheTarget)
{
    for (const bool detach : {false, true}) {
        SCOPED_TRACE(detach ? "detached" : "dropped");
        {
            std::lock_guard lock(pointsMutex);
            pointCalls.clear();
        }
        {
            Client client(port);
            ASSERT_TRUE(client.Connected());
            for (const char* packet : {"Z0,1000,2", "Z2,2000,4", "Z0,3000,2", "z0,3000,2"}) {
                ASSERT_TRUE(client.Send(Client::Packet(packet)));
                ASSERT_TRUE(client.WaitFor("+" + Client::Packet("OK"))) << packet << ": " << client.Seen();
            }
            if (detach) {
                ASSERT_TRUE(client.Send(Client::Packet("D")));
                ASSERT_TRUE(client.WaitForClose()) << client.Seen();
            }
        }
        const std::string expected = "insertBreakpoint 1000; insertWatchpoint 2000; insertBreakpoint 3000; "
                                     "removeBreakpoint 3000; removeWatchpoint 7; removeBreakpoint 1000";
        EXPECT_TRUE(WaitFor([&] { return PointCalls().size() >= expected.size() && !server.IsClientConnected(); }))
            << PointCalls();
        EXPECT_EQ(PointCalls(), expected);
        ExpectServing(detach ? "a detach" : "a dropped connection");
        EXPECT_EQ(PointCalls(), expected) << "removed twice";
    }
}

TEST_F(GdbServerTest, PacketsAreFramedCheckedAcknowledgedAndAnswered)
{
    Client client(port);
    ASSERT_TRUE(client.Connected());
    // An acknowledgement before a packet is skipped; the packet is answered.
    ASSERT_TRUE(client.Send("+$g#67"));
    ASSERT_TRUE(client.WaitFor("+" + Client::Packet(std::string(136, '0') + "00fc00d2" + std::string(216, 'x'))))
        << client.Seen();
    // A wrong checksum is refused and never handled.
    const int readsBefore = registerReads;
    ASSERT_TRUE(client.Send("$m0,4#00"));
    EXPECT_TRUE(client.WaitForExactly("-")) << client.Seen();
    ASSERT_TRUE(client.Send("$g#00"));
    EXPECT_TRUE(client.WaitForExactly("-")) << client.Seen();
    EXPECT_EQ(registerReads, readsBefore);
    // Split over several reads of the server, and two in one send, in order; garbage before "$" goes
    // with the packet. Each part is sent once the server has read the one before, so no read of the
    // server's holds two of them (what was sent before has all been read: it was answered).
    const std::string split = Client::Packet("m10,4");
    ASSERT_TRUE(client.SendAtOnce());
    for (const std::string& part : {split.substr(0, 4), split.substr(4, 3), split.substr(7, 1), split.substr(8)}) {
        const uint64_t before = server.BytesReceived();
        ASSERT_TRUE(client.Send(part));
        ASSERT_TRUE(WaitFor([&] { return server.BytesReceived() >= before + part.size(); }))
            << "the server read " << server.BytesReceived() - before << " of " << part.size() << " bytes";
        ASSERT_EQ(server.BytesReceived(), before + part.size());
    }
    ASSERT_TRUE(client.WaitFor("+" + Client::Packet("10111213"))) << client.Seen();
    ASSERT_TRUE(client.Send("junk" + Client::Packet("qC") + Client::Packet("qfThreadInfo")));
    ASSERT_TRUE(client.WaitFor("+" + Client::Packet("QC1") + "+" + Client::Packet("m1"))) << client.Seen();
    // The monitor command waits for the UI thread even while paused, and wakes it.
    EXPECT_EQ(wakes, 0) << "reads while paused are answered without the UI thread";
    ASSERT_TRUE(client.Send(Client::Packet("qRcmd,7265736574")));
    ASSERT_TRUE(client.WaitFor(Client::Packet("72616e2072657365740a"))) << client.Seen();
    EXPECT_EQ(wakes, 1);
    // No acknowledgements after QStartNoAckMode; a bad packet then gets no answer at all.
    ASSERT_TRUE(client.Send(Client::Packet("QStartNoAckMode")));
    ASSERT_TRUE(client.WaitFor("+" + Client::Packet("OK")));
    ASSERT_TRUE(client.Send("$m0,4#00"));
    EXPECT_EQ(client.Drain(300ms), "");
    ASSERT_TRUE(client.Send(Client::Packet("qC")));
    EXPECT_TRUE(client.WaitForExactly(Client::Packet("QC1"))) << "a bad packet got an answer: " << client.Seen();
    // Output reaches the client as one "O" packet.
    server.NotifyOutput("hi");
    server.NotifyOutput("");
    EXPECT_TRUE(client.WaitForExactly(Client::Packet("O6869"))) << client.Seen();
    // Detach answers OK, closes, and lets the paused machine run on.
    EXPECT_EQ(resumes, 0);
    ASSERT_TRUE(client.Send(Client::Packet("D")));
    EXPECT_TRUE(client.WaitFor(Client::Packet("OK")));
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(paused);
    paused = true;
    ExpectServing("detach");
}

TEST_F(GdbServerTest, ContinueOwesOneStopReplyAndTheInterruptByteStopsTheMachine)
{
    Client client(port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Client::Packet("c")));
    ASSERT_TRUE(client.WaitFor("+"));
    EXPECT_EQ(client.Drain(300ms), "") << "a continue is answered only when the machine stops";
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(paused);
    server.NotifyStopped(GdbPacketHandler::WriteWatchpoint, 0xDFF180);
    server.NotifyStopped(GdbPacketHandler::Stopped, 0);
    EXPECT_TRUE(client.WaitForExactly(StopReplyWithRegisters(GdbPacketHandler::WriteWatchpoint, 0xDFF180)))
        << client.Seen();
    EXPECT_EQ(client.Drain(300ms), "") << "a second stop reply";

    // While running, even a register read waits for the UI thread; it is answered all the same.
    paused = false;
    ASSERT_TRUE(client.Send(Client::Packet("p11")));
    ASSERT_TRUE(client.WaitFor(Client::Packet("00fc00d2"))) << client.Seen();

    // Ctrl-C with a continue outstanding: the machine is asked to stop and GDB hears T02.
    ASSERT_TRUE(client.Send(Client::Packet("c")));
    ASSERT_TRUE(client.WaitFor("+"));
    ASSERT_TRUE(client.Send("\x03"));
    ASSERT_TRUE(client.WaitFor(Client::Packet("T02thread:1;"))) << client.Seen();
    EXPECT_EQ(interrupts, 1);
    EXPECT_TRUE(WaitFor([&] { return paused.load(); })) << "the interrupt did not stop the machine";
    // Nothing outstanding: the byte still stops the machine but sends nothing.
    ASSERT_TRUE(client.Send("\x03"));
    EXPECT_EQ(client.Drain(300ms), "");
    EXPECT_EQ(interrupts, 2);

    // A target that answers the interrupt itself (once it stands where it stops): the byte sends
    // nothing, the target's stop reply comes once.
    ASSERT_TRUE(client.Send(Client::Packet("c")));
    ASSERT_TRUE(client.WaitFor("+"));
    answeredLater = true;
    ASSERT_TRUE(client.Send("\x03"));
    EXPECT_EQ(client.Drain(300ms), "") << "the interrupt was answered before the target stopped";
    EXPECT_EQ(interrupts, 3);
    server.NotifyStopped(GdbPacketHandler::Interrupted, 0);
    EXPECT_TRUE(client.WaitForExactly(StopReplyWithRegisters(GdbPacketHandler::Interrupted, 0))) << client.Seen();
    EXPECT_EQ(client.Drain(300ms), "") << "a second stop reply";
}

// The program puts off drawing the frame a continue stopped in while GDB reads the machine: only a stop
// GDB waited for counts, from when its reply was queued; a stop no continue waited for (the user's own
// breakpoint) does not.
TEST_F(GdbServerTest, OnlyAStopReplyGdbWaitsForMarksTheMachineAsJustStopped)
{
    constexpr auto kEver = std::chrono::hours(24);
    Client client(port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Client::Packet("p11")));
    ASSERT_TRUE(client.WaitFor(Client::Packet("00fc00d2"))) << client.Seen();
    server.NotifyStopped(GdbPacketHandler::SoftwareBreakpoint, 0);
    EXPECT_FALSE(server.StoppedWithin(kEver)) << "a stop no continue waited for";
    // The machine stops in the continue's own turn of the UI thread, which tells the server then.
    stopsAtOnce = true;
    ASSERT_TRUE(client.Send(Client::Packet("c")));
    EXPECT_TRUE(client.WaitFor(StopReplyWithRegisters(GdbPacketHandler::Stopped, 0))) << client.Seen();
    EXPECT_TRUE(server.StoppedWithin(kEver));
    EXPECT_FALSE(server.StoppedWithin(std::chrono::nanoseconds(0)));
}

// A continue whose stop comes in the same turn of the UI thread, before the server's thread has taken
// the continue's answer: GDB hears that stop once, and a later stop no continue waits for (the user ran
// the machine from the program's own windows into a breakpoint) reaches it not at all, where it would
// be taken for the answer of GDB's next packet. Two register reads after each stop must be answered
// with exactly their registers.
TEST_F(GdbServerTest, AStopInTheContinuesOwnTurnIsToldOnceAndALaterStopNotAtAll)
{
    Client client(port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Client::Packet("QStartNoAckMode")));
    ASSERT_TRUE(client.WaitForExactly("+" + Client::Packet("OK"))) << client.Seen();
    stopsAtOnce = true;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(client.Send(Client::Packet("c")));
        ASSERT_TRUE(client.WaitForExactly(StopReplyWithRegisters(GdbPacketHandler::Stopped, 0))) << client.Seen();
        server.NotifyStopped(GdbPacketHandler::SoftwareBreakpoint, 0);
        for (int read = 0; read < 2; ++read) {
            ASSERT_TRUE(client.Send(Client::Packet("p11")));
            ASSERT_TRUE(client.WaitForExactly(Client::Packet("00fc00d2"))) << client.Seen();
        }
    }
    EXPECT_EQ(resumes, 50);
}

TEST_F(GdbServerTest, MalformedInputIsAnsweredOrClosedAndTheServerServesOn)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool closes;        // the server ends the connection
        std::string reply;  // else what it answers ("" = nothing)
    };
    std::string garbage;
    for (int i = 0; i < 70000; ++i) garbage += char((i * 7919 + 13) % 251 == '$' ? 'x' : (i * 7919 + 13) % 251);
    const std::vector<Case> cases = {
        {"bad checksum", "$g#ff", false, "-"},
        {"checksum not hex", "$g#zz", false, "-"},
        {"truncated after #", "$g#6", false, ""},
        {"truncated payload", "$m1000,", false, ""},
        {"lone hash", "#67", true, ""},
        {"empty packet", "$#00", false, "+$#00"},
        {"unknown packet", Client::Packet("\x7f\x80zz"), false, "+$#00"},
        {"nul bytes", std::string("$\0\0#00", 6), false, "+$#00"},
        {"binary garbage without $", garbage, true, ""},
        {"binary garbage between packets", Client::Packet("p11") + garbage, false, "+$00fc00d2"},
        {"1 MiB packet", "$" + std::string(1 << 20, 'a'), true, ""},
        {"1 MiB of valid-looking payload", "$M0,80000:" + std::string(1 << 20, '0'), true, ""},
        {"huge read", Client::Packet("m0,ffffffff"), false, "+$"},
        {"bad register number", Client::Packet("pzz"), false, "+$E16"},
        {"nine-digit address", Client::Packet("m123456789,4"), false, "+$E16"},
    };
    for (const Case& c : cases) {
        Client client(port);
        ASSERT_TRUE(client.Connected()) << c.name;
        ASSERT_TRUE(client.Send(c.bytes) || c.closes) << c.name;
        if (c.closes) {
            EXPECT_TRUE(client.WaitForClose()) << c.name << ": the connection stayed open";
        } else if (c.reply.empty()) {
            EXPECT_EQ(client.Drain(300ms), "") << c.name;
        } else {
            EXPECT_TRUE(client.WaitFor(c.reply)) << c.name << ", saw: " << client.Seen().substr(0, 80);
        }
        client.Close();
        ExpectServing(c.name);
    }
    // A client that leaves in the middle of a packet, or while its packet waits for the UI thread.
    {
        Client client(port);
        ASSERT_TRUE(client.Send("$m100,"));
    }
    ExpectServing("a disconnect mid-packet");
    {
        Client client(port);
        paused = false;
        ASSERT_TRUE(client.Send(Client::Packet("g")));
    }
    paused = true;
    ExpectServing("a disconnect while waiting for the UI thread");

    // Unfinished packets never pile up: 64 connections of 1 MiB each leave the process about as big.
    const size_t before = ResidentKiB();
    for (int round = 0; round < 64; ++round) {
        Client client(port);
        client.Send("$" + std::string(1 << 20, 'b'));
        EXPECT_TRUE(client.WaitForClose()) << "round " << round;
    }
    const size_t after = ResidentKiB();
    EXPECT_LT(after, before + 16 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
    EXPECT_TRUE(server.IsRunning());
    EXPECT_GT(uiFrames.load(), 0u);
}

TEST_F(GdbServerTest, AWebPagesRequestIsClosedBeforeAnyPacketInItActs)
{
    const std::string write = Client::Packet("M100,4:deadbeef");
    const std::string body = "+" + write + Client::Packet("c");
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a form's POST",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" + length + "\r\n" + body},
        {"a POST in two pieces", "POST / HTTP/1.1\r\n"},
        {"a GET with packets in its path", "GET /" + write + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"a preflight", "OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccess-Control-Request-Method: PUT\r\n\r\n"},
        {"acknowledgements, then HTTP", "+-+PUT / HTTP/1.1\r\n\r\n" + body},
    };
    for (const auto& c : cases) {
        Client client(port);
        ASSERT_TRUE(client.Connected()) << c.name;
        client.Send(c.bytes);
        if (std::string(c.name) == "a POST in two pieces") client.Send("Host: 127.0.0.1\r\n" + length + "\r\n" + body);
        EXPECT_TRUE(client.WaitForClose()) << c.name << ": the connection stayed open";
        EXPECT_EQ(client.Seen(), "") << c.name;
        ExpectServing(c.name);
    }
    // curl sends what a page's fetch() does.
    const std::string curl = "curl -s -m 20 -o /dev/null -H 'Content-Type: text/plain' --data-binary '" + body +
                             "' http://127.0.0.1:" + std::to_string(port) + "/ ; echo \" $?\"";
    FILE* pipe = ::popen(curl.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    for (char area[128]; std::fgets(area, sizeof area, pipe);) said += area;
    ::pclose(pipe);
    // 52: the server sent nothing; 56: it reset the connection.
    EXPECT_TRUE(said.find(" 52") != std::string::npos || said.find(" 56") != std::string::npos) << said;
    ExpectServing("curl");
    EXPECT_EQ(memoryWrites, 0);
    EXPECT_EQ(resumes, 0);

    // The same packets from a GDB client do write and continue.
    Client gdb(port);
    ASSERT_TRUE(gdb.Send(body));
    EXPECT_TRUE(gdb.WaitFor("+$OK")) << gdb.Seen();
    EXPECT_TRUE(WaitFor([this] { return resumes.load() == 1; })) << "resumes: " << resumes;
    EXPECT_EQ(memoryWrites, 1);
}

TEST_F(GdbServerTest, AThousandConnectionsInARowAreEachAcceptedAndNoneIsLeftOpen)
{
    const auto openFiles = [] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    };
    const size_t before = openFiles();
    for (int round = 0; round < 1000; ++round) {
        Client client(port);
        ASSERT_TRUE(client.Connected()) << "round " << round;
    }
    ExpectServing("a thousand connections");
    EXPECT_TRUE(WaitFor([this] { return !server.IsClientConnected(); }));
    EXPECT_TRUE(WaitFor([&] { return openFiles() <= before; }))
        << before << " files open before, " << openFiles() << " after";
    EXPECT_TRUE(server.IsRunning());
}

TEST_F(GdbServerTest, APortInUseIsRefusedWithItsNumberAndAnUnansweredPacketTimesOut)
{
    GdbServer second;
    EXPECT_FALSE(second.Start(port));
    EXPECT_EQ(second.LastError(), "port " + std::to_string(port) + " is already in use");
    EXPECT_FALSE(second.IsRunning());
    EXPECT_FALSE(second.Start(70000));
    EXPECT_EQ(second.LastError(), "port 70000 is not a TCP port (0 to 65535)");

    // Without a UI thread a queued packet is answered E01 after the time-out and carried out later.
    uiStop = true;
    ui.join();
    server.SetAnswerTimeout(300ms);
    Client client(port);
    ASSERT_TRUE(client.Send(Client::Packet("s")));
    ASSERT_TRUE(client.WaitFor(Client::Packet("E01"))) << client.Seen();
    EXPECT_EQ(steps, 0);
    server.Pump(std::chrono::microseconds(0));
    EXPECT_EQ(steps, 1);
}

// GDB asks which actions vCont takes before its first step: the answer needs no machine, so it comes
// while no UI thread turns and the machine runs, when a register read is still answered E01 after the
// time-out (the road the question took before, where its answer was E01 too).
TEST_F(GdbServerTest, TheActionsOfVContAreToldWithoutTheUiThreadWhileReadsStillWaitForIt)
{
    uiStop = true;
    ui.join();
    paused = false;
    server.SetAnswerTimeout(300ms);
    Client client(port);
    ASSERT_TRUE(client.Send(Client::Packet("vCont?")));
    std::string answer;
    ASSERT_TRUE(client.WaitForPacket(answer)) << client.Seen();
    EXPECT_EQ(answer, "vCont;c;C;s;S;t;r");
    ASSERT_TRUE(client.Send(Client::Packet("g")));
    ASSERT_TRUE(client.WaitForPacket(answer)) << client.Seen();
    EXPECT_EQ(answer, "E01");
    EXPECT_EQ(registerReads, 0);
    server.Pump(std::chrono::microseconds(0));
    EXPECT_EQ(registerReads, 1) << "the queued read was not carried out at the UI thread's turn";
}

}  // namespace
