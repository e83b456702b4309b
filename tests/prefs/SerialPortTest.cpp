// The serial port's texts and status, its host side over real sockets on this computer, and the
// machine's serial output reaching `nc` through a server the frontend opened.

#include "core/launch/HostPortsStatus.h"
#include "core/launch/SerialPortTarget.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/EmulatorAudio.h"
#include "emulator/SerialPortHost.h"
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::HostPortsStatus;
using vsl::core::SerialPortTarget;

namespace {

// Checks the condition before sleeping, so one that already holds returns at once. Callers put
// their work inside it: polling the host, stepping the emulator or reading a socket, so each round
// also moves the test forward. The limit is tested between rounds only, so a slow condition can
// overrun it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A blocking client socket connected to address:port; -1 when the connection is refused.
int Connect(const char* address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    // The kernel completes the handshake for a listening socket by itself, so success here does
    // not mean that the server has accepted the client yet. Tests poll the host afterwards for
    // that.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Collects bytes until at least the wanted number is there, the peer closes, or WaitFor gives up
// after its 30 seconds. The result can therefore be longer than asked for, since a whole buffer is
// appended at a time, or shorter, and an empty string means that nothing came.
std::string ReadSome(int fd, size_t want)
{
    std::string text;
    char buffer[256];
    WaitFor([&] {
        // The socket is a blocking one, so MSG_DONTWAIT is what lets the deadline work. A result
        // of -1 means there is nothing to read yet and the wait goes on; 0 is the peer's orderly
        // close and ends it.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        return text.size() >= want || n == 0;
    });
    return text;
}

// An IPv4 address of this computer that is not a loopback one; empty when it has none.
std::string OtherAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string found;
    // Stops at the first address that qualifies, since one is enough to try the server from
    // outside loopback.
    for (ifaddrs* at = list; at && found.empty(); at = at->ifa_next) {
        // An interface without an address has a null ifa_addr, so that has to be tested before the
        // family is read.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
        // A prefix test: rfind from position 0 can match only at the start, so the whole 127.x.x.x
        // range is passed over and not just 127.0.0.1.
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

TEST(SerialPortTargetTest, TextsParseIntoTargetsAndBack)
{
    // One text with what parsing it must give. The last two fields are the expected ToCoreName()
    // and ListensBeyondThisComputer(); in rows that must not parse, everything after the flag is
    // filler that is never compared.
    struct Case {
        const char* text;
        bool parses;
        int mode;
        const char* host;
        int port;
        const char* core;
        bool beyond;
    };
    const Case cases[] = {
        {"", true, SerialPortTarget::Off, "", 1234, "", false},
        {"   ", true, SerialPortTarget::Off, "", 1234, "", false},
        {"off", true, SerialPortTarget::Off, "", 1234, "", false},
        {" \tNone\t ", true, SerialPortTarget::Off, "", 1234, "", false},
        {"COM3", true, SerialPortTarget::Device, "", 1234, "COM3", false},
        {"com3", true, SerialPortTarget::Device, "", 1234, "com3", false},
        {"COM", true, SerialPortTarget::Device, "", 1234, "COM", false},
        {"/dev/ttyUSB0", true, SerialPortTarget::Device, "", 1234, "/dev/ttyUSB0", false},
        {"TCP://:4000", true, SerialPortTarget::TcpListen, "", 4000, "TCP://127.0.0.1:4000", false},
        {"tcp://0.0.0.0:23", true, SerialPortTarget::TcpListen, "0.0.0.0", 23, "TCP://0.0.0.0:23", true},
        {"TCP://LOCALHOST:23", true, SerialPortTarget::TcpListen, "LOCALHOST", 23, "TCP://LOCALHOST:23", false},
        {"TCP://127.1.2.3:23", true, SerialPortTarget::TcpListen, "127.1.2.3", 23, "TCP://127.1.2.3:23", false},
        {"TCP://[::1]:23", true, SerialPortTarget::TcpListen, "::1", 23, "TCP://::1:23", false},
        {"TCP://192.168.1.5:23", true, SerialPortTarget::TcpListen, "192.168.1.5", 23, "TCP://192.168.1.5:23", true},
        {"TCP://h:1234/Connect", true, SerialPortTarget::TcpConnect, "h", 1234, "TCP://h:1234/connect", false},
        {"TCP://0.0.0.0:9/connect", true, SerialPortTarget::TcpConnect, "0.0.0.0", 9, "TCP://0.0.0.0:9/connect", false},
        {"TCP:", true, SerialPortTarget::TcpListen, "", 1234, "TCP://127.0.0.1:1234", false},
        {"TCP://", true, SerialPortTarget::TcpListen, "", 1234, "TCP://127.0.0.1:1234", false},
        {"TCP:///connect", true, SerialPortTarget::TcpConnect, "", 1234, "TCP://127.0.0.1:1234/connect", false},
        {"TCP://h", true, SerialPortTarget::TcpListen, "h", 1234, "TCP://h:1234", true},
        {"TCP://a:b:5000", true, SerialPortTarget::TcpListen, "a:b", 5000, "TCP://a:b:5000", true},
        {"TCP://h:5000/wait", true, SerialPortTarget::TcpListen, "h", 5000, "TCP://h:5000", true},
        {"TCP://h:00080", true, SerialPortTarget::TcpListen, "h", 80, "TCP://h:80", true},
        {"TCP://h:0", false, 0, "", 0, "", false},
        {"TCP://h:65536", false, 0, "", 0, "", false},
        {"TCP://h:123456", false, 0, "", 0, "", false},
        {"TCP://h:12a", false, 0, "", 0, "", false},
        {"TCP://h:", false, 0, "", 0, "", false},
        {"TCP://h:5000/", false, 0, "", 0, "", false},
        {"TCP://h:5000/later", false, 0, "", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto target = SerialPortTarget::Parse(c.text);
        // An assertion rather than an expectation, so a wrong answer ends the test before the
        // fields of a target are looked at.
        ASSERT_EQ(target.has_value(), c.parses);
        if (!target) continue;
        EXPECT_EQ(target->mode, c.mode);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->ToCoreName(), c.core);
        EXPECT_EQ(target->ListensBeyondThisComputer(), c.beyond);
        EXPECT_EQ(SerialPortTarget::Parse(target->ToCoreName()).value_or(SerialPortTarget{}).mode, c.mode)
            << "the core text reads back as the same kind of target";
    }
    EXPECT_STREQ(vsl::core::SerialPortModeName(1), "tcp-listen");
    EXPECT_STREQ(vsl::core::SerialPortModeName(2), "tcp-connect");
    EXPECT_STREQ(vsl::core::SerialPortModeName(3), "device");
    // A number outside the known modes is named like the off mode.
    EXPECT_STREQ(vsl::core::SerialPortModeName(7), "off");
}

TEST(SerialPortTargetTest, StatusBlocksDecodeByTheirLengthAndDescribeThePort)
{
    // Zero-filled, so each field that is not written below reads as zero or as an empty text.
    std::vector<uint8_t> block(vsl::core::kHostPortsStatusMidiSize, 0);
    // One byte short of the 1188 that is accepted below, so this pins the smallest length that
    // decodes.
    EXPECT_FALSE(vsl::core::ParseHostPortsStatus(block.data(), 1187).has_value());
    EXPECT_FALSE(vsl::core::ParseHostPortsStatus(nullptr, 2000).has_value());
    // Writes a 32-bit value lowest byte first, whatever the byte order of the computer running the
    // test: put(1188, 3) stores 3, 0, 0, 0.
    const auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, 7);
    // Bytes 28 to 283 hold no terminating zero, so the decoder has to stop at the field's width.
    // Reading on to the next zero byte would tie the text's length to whatever follows the field.
    std::memset(block.data() + 28, 'x', 256);  // a target that fills its field
    // The two MIDI device numbers lie just past the serial part. They are in the buffer for both
    // calls below, so only the length passed in decides whether they are read.
    put(1188, 3);
    put(1192, 2);
    // With 1188 bytes the block ends right before the MIDI fields, so the devices must come out as
    // -2 and -1 and not as the 3 and 2 stored behind the end.
    auto status = vsl::core::ParseHostPortsStatus(block.data(), 1188);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->serialMode, 0) << "a mode of 7 reads as off";
    EXPECT_EQ(status->serialTarget, std::string(256, 'x'));
    EXPECT_FALSE(status->hasMidi);
    EXPECT_EQ(status->midiOutDevice, -2);
    EXPECT_EQ(status->midiInDevice, -1);
    // A length greater than the known layout is accepted and decodes with the MIDI fields, so a
    // longer block still reads.
    status = vsl::core::ParseHostPortsStatus(block.data(), 5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->hasMidi);
    EXPECT_EQ(status->midiOutDevice, 3);
    EXPECT_EQ(status->midiInDevice, 2);

    // Builds a status from the values that the description depends on. The baud rate is fixed at
    // 9600 and appears only in the texts for a device.
    const auto make = [](int mode, bool open, bool connected, const char* target, const char* peer, const char* error,
                         uint32_t out, uint32_t in, uint32_t dropped) {
        HostPortsStatus s;
        s.serialMode = mode;
        s.serialOpen = open;
        s.serialConnected = connected;
        s.serialTarget = target;
        s.serialPeer = peer;
        s.serialError = error;
        s.serialBytesOut = out;
        s.serialBytesIn = in;
        s.serialBytesDropped = dropped;
        s.serialBaud = 9600;
        return s;
    };
    struct Case {
        HostPortsStatus status;
        const char* text;
    };
    // The dropped count is shown only when it is not zero, and an error takes the place of the
    // counters. For TCP the text leaves out the scheme and the /connect ending, and once a client
    // or server is connected it names the peer instead of the target. A connecting port reads
    // "connecting to" whether or not it is marked open.
    const Case cases[] = {
        {make(0, false, false, "", "", "", 0, 0, 0), "off"},
        {make(3, true, false, "COM1", "", "", 10, 2, 1), "COM1 open at 9600 baud - 10 out, 2 in, 1 dropped"},
        {make(3, true, false, "COM1", "", "", 10, 2, 0), "COM1 open at 9600 baud - 10 out, 2 in"},
        {make(1, true, false, "TCP://127.0.0.1:1234", "", "", 0, 0, 0),
         "listening on 127.0.0.1:1234, no client - 0 out, 0 in"},
        {make(1, true, true, "TCP://127.0.0.1:1234", "127.0.0.1:5000", "", 5, 1, 0),
         "client 127.0.0.1:5000 connected - 5 out, 1 in"},
        {make(2, false, false, "TCP://h:23/connect", "", "", 0, 0, 0), "connecting to h:23 - 0 out, 0 in"},
        {make(2, true, false, "TCP://h:23/connect", "", "refused", 0, 0, 0), "connecting to h:23 - refused"},
        {make(2, true, true, "TCP://h:23/connect", "10.0.0.1:23", "", 3, 0, 0),
         "connected to 10.0.0.1:23 - 3 out, 0 in"},
        {make(1, false, false, "TCP://h:23", "", "address in use", 0, 0, 0), "failed: address in use"},
    };
    for (const Case& c : cases) EXPECT_EQ(vsl::core::DescribeSerialStatus(c.status), c.text);
}

// Runs the enumeration on a made-up device folder and a made-up sysfs folder, so the result does
// not depend on the ports of the computer running the test.
TEST(SerialPortTargetTest, OnlyDevicesTheKernelBacksAreListed)
{
    // The process id keeps test runs going on at the same time out of each other's folders;
    // leftovers under the same name are removed first.
    const fs::path root = fs::temp_directory_path() / ("vsl-serial-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // All five names get both a device folder and a file in dev. tty5 must still be missing from
    // the result, so its name alone rules it out.
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM3", "tty5"}) {
        fs::create_directories(root / "sys" / name / "device");
        fs::create_directories(root / "dev");
        std::ofstream(root / "dev" / name) << "";
    }
    // Only the ttyS names get a type file: 4 keeps ttyS0 and 0 drops ttyS1. The USB and ACM names
    // are listed without one.
    std::ofstream(root / "sys" / "ttyS0" / "type") << "4\n";
    std::ofstream(root / "sys" / "ttyS1" / "type") << "0\n";  // no UART behind it
    fs::create_directories(root / "sys" / "ttyUSB1");         // no device
    const auto devices = vsl::core::EnumerateHostSerialDevices((root / "dev").string(), (root / "sys").string());
    // The comparison includes the order. The list comes back sorted by path, with ttyACM3 first,
    // although ttyS0 was created first.
    const std::vector<std::string> expected = {(root / "dev" / "ttyACM3").string(), (root / "dev" / "ttyS0").string(),
                                               (root / "dev" / "ttyUSB0").string()};
    EXPECT_EQ(devices, expected);
    fs::remove_all(root);
}

TEST(SerialPortHostTest, AServerTakesOneClientOnThisComputerOnlyAndCountsTheTraffic)
{
    vsl::SerialPortHost host;
    SerialPortTarget target;
    target.mode = SerialPortTarget::TcpListen;
    target.port = 0;  // a free port
    std::string error;
    ASSERT_TRUE(host.Open(target, error)) << error;
    // Port 0 lets the system choose, so the real number has to be asked for after Open, and the
    // status text must show that one too.
    const int port = host.ListeningPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(vsl::core::DescribeSerialStatus(host.Status()),
              "listening on 127.0.0.1:" + std::to_string(port) + ", no client - 0 out, 0 in");
    const std::string other = OtherAddress();
    if (!other.empty()) {
        // The listener is bound to loopback, so the same port on another address of this computer
        // must refuse.
        EXPECT_EQ(Connect(other.c_str(), port), -1) << "the server answered on " << other;
    }
    const uint8_t early[] = {'l', 'o', 's', 't'};
    // These 4 bytes must be dropped and not kept for a later client. The checks further down
    // depend on it: the client's first bytes are "HELLO", and the dropped count is 4.
    host.Write(early, sizeof early);  // nobody listens yet

    const int client = Connect("127.0.0.1", port);
    ASSERT_GE(client, 0);
    // The connection is already made as far as the kernel goes; the status changes once Poll has
    // taken the client.
    ASSERT_TRUE(WaitFor([&] {
        host.Poll();
        return host.Status().serialConnected;
    }));
    const int second = Connect("127.0.0.1", port);
    ASSERT_GE(second, 0) << "the kernel takes the connection";
    host.Poll();
    // An empty result here comes from the close, which ends ReadSome early. The first client must
    // stay connected, as the traffic below shows.
    EXPECT_EQ(ReadSome(second, 1), "") << "a second client is closed at once";
    ::close(second);

    const uint8_t hello[] = {'H', 'E', 'L', 'L', 'O'};
    host.Write(hello, sizeof hello);
    // There is no Poll between the write and this read, so Write has to get the bytes on their way
    // without one.
    EXPECT_EQ(ReadSome(client, 5), "HELLO");
    ASSERT_EQ(::send(client, "abc", 3, 0), 3);
    // Incoming bytes are counted when the host polls, and they may not have arrived by the first
    // round.
    ASSERT_TRUE(WaitFor([&] {
        host.Poll();
        return host.Status().serialBytesIn == 3;
    }));
    const HostPortsStatus status = host.Status();
    // Only "HELLO" counts as sent; the 4 bytes written before there was a client are in the
    // dropped count alone.
    EXPECT_EQ(status.serialBytesOut, 5u);
    EXPECT_EQ(status.serialBytesDropped, 4u);
    // Compares just the beginning, because the system picks the client's own port.
    EXPECT_EQ(vsl::core::DescribeSerialStatus(status).rfind("client 127.0.0.1:", 0), 0u);
    ::close(client);
    ASSERT_TRUE(WaitFor([&] {
        host.Poll();
        return !host.Status().serialConnected;
    })) << "a client that left frees the port for the next";

    // A port another program holds is reported, and the port stays closed.
    vsl::SerialPortHost busy;
    // The first host is still open and holds this port, so the second cannot listen on it.
    target.port = port;
    EXPECT_FALSE(busy.Open(target, error));
    EXPECT_NE(error.find("Listening on 127.0.0.1:" + std::to_string(port) + " failed"), std::string::npos) << error;
    // A failed Open is also kept in the status, so the reason can still be shown after the call
    // has returned.
    EXPECT_EQ(vsl::core::DescribeSerialStatus(busy.Status()).rfind("failed: ", 0), 0u);
}

// Goes the whole way: the emulated machine writes to its serial port, the host passes the bytes to
// its client, and nc writes them to a file that the test reads. It is skipped where the core, the
// test program or nc is missing.
TEST(SerialPortHostTest, WhatTheMachineWritesToSerdatReachesNc)
{
    const fs::path core = fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath();
    const fs::path program = fs::path(VSL_BINARY_DIR) / "tests" / "chip_programs" / "ports.rom";
    if (!fs::exists(core) || !fs::exists(program)) GTEST_SKIP() << "the core or the chip test programs are not built";
    if (!fs::exists("/usr/bin/nc")) GTEST_SKIP() << "nc (netcat-openbsd) is not installed";
    vsl::AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(core.lexically_normal().string()));
    emulator.SetUserVariable("puae_kickstart", program.string());  // sends "PORTS" on the serial port
    SerialPortTarget target;
    target.mode = SerialPortTarget::TcpListen;
    target.port = 0;
    std::string error;
    // The server is opened before a disk is loaded, so nc can be connected by the time the program
    // starts sending.
    ASSERT_TRUE(emulator.SetSerialPort(target, error)) << error;
    const int port = emulator.GetSerialPortHost().ListeningPort();

    const fs::path received = fs::temp_directory_path() / ("vsl-nc-" + std::to_string(::getpid()) + ".txt");
    const int out = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    vsl::platform::SpawnOptions options;
    options.stdoutFd = out;
    vsl::platform::ChildProcess nc;
    int spawnError = 0;
    // nc is the client here. The -d option keeps it from reading standard input, and its output
    // goes straight into the file opened above.
    const bool spawned = nc.Spawn({"nc", "-d", "127.0.0.1", std::to_string(port)}, options, spawnError);
    ::close(out);
    ASSERT_TRUE(spawned) << spawnError;
    // Must come before the machine runs: what the port sends without a client is dropped, so an
    // early "PORTS" would be lost.
    ASSERT_TRUE(WaitFor([&] {
        emulator.PollHostPorts();
        return emulator.GetHostPortsStatus().serialConnected;
    })) << "nc never connected";

    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    std::string text;
    // Each round runs one frame and then reads the whole file again, so it does not matter if the
    // text arrives in pieces. The last text is kept outside the loop for the failure message.
    const bool arrived = WaitFor([&] {
        emulator.StepOneFrame(false);
        std::ifstream in(received);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        return text.find("PORTS") != std::string::npos;
    });
    EXPECT_TRUE(arrived) << "nc received '" << text << "'; "
                         << vsl::core::DescribeSerialStatus(emulator.GetHostPortsStatus());
    EXPECT_GE(emulator.GetHostPortsStatus().serialBytesOut, 5u);
    // nc would stay for as long as the connection is open, so it is ended first and its exit
    // collected afterwards.
    nc.Kill();
    nc.Reap();
    fs::remove(received);
}
