// The built-in core's live floppy drives: the configuration text it takes, the drivers and ports it
// lists, and what a drive whose driver the core does not carry, or whose port does not answer,
// reports after the next vertical blank.

#include "amigacore/floppy/BridgeHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

using vsl::builtin::BridgeHost;

TEST(BridgeHostTest, ParsesTheConfigurationText)
{
    struct Case {
        const char* text;
        bool ok;
        int type, flags;
        const char* port;
        int mode, density;
    };
    const Case cases[] = {
        {"[1|67|COM3|0|0]", true, 1, 67, "COM3", 0, 0}, {"[4|9|/dev/ttyACM0|3|2]", true, 4, 9, "/dev/ttyACM0", 3, 2},
        {"[1|67||0|0]", false, 0, 0, "", 0, 0},         {"[1|67|COM3|0]", false, 0, 0, "", 0, 0},
        {"1|67|COM3|0|0", false, 0, 0, "", 0, 0},       {"[x|67|COM3|0|0]", false, 0, 0, "", 0, 0},
        {"[1|67|COM3|0|0|5]", false, 0, 0, "", 0, 0},   {"[-1|0|COM3|0|0]", false, 0, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        BridgeHost::Settings s;
        EXPECT_EQ(BridgeHost::ParseConfig(c.text, s), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.density, c.density);
    }
}

TEST(BridgeHostTest, ListsFitTheBufferOrFail)
{
    char buffer[1024] = {};
    const int n = BridgeHost::FillList(BridgeHost::Drivers(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), "DrawBridge aka Arduino Reader/Writer\nGreaseweazle\nSuperCard Pro\n"
                                   "XCopy Standalone (streaming)\nXCopy Standalone (buffered)\n");
    EXPECT_EQ(n, int(std::string(buffer).size()));
    char small[8] = {};
    EXPECT_EQ(BridgeHost::FillList(BridgeHost::Drivers(), small, sizeof small), -1);
}

TEST(BridgeHostTest, AnAnsweringPortWithoutTheDriverAndAPortThatDoesNotAnswerFail)
{
    // A pseudo-terminal stands in for a controller that is plugged in.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string port = ptsname(master);

    BridgeHost host;
    BridgeHost::Status status;
    EXPECT_FALSE(host.GetStatus(0, status)) << "not assigned";
    EXPECT_FALSE(host.Configure(4, "[2|9|" + port + "|0|0]"));
    EXPECT_FALSE(host.Configure(0, "[5|9|" + port + "|0|0]")) << "no such driver";
    ASSERT_TRUE(host.Configure(0, "[2|9|" + port + "|0|0]"));
    EXPECT_FALSE(host.Configure(1, "[3|9|" + port + "|0|0]")) << "one device per port";
    ASSERT_TRUE(host.Configure(2, "[0|9|/nonexistent/ttyACM9|0|0]"));
    // The driver this core carries, on a port that is not there: its own sentence, from its worker.
    ASSERT_TRUE(host.Configure(3, "[1|9|/nonexistent/ttyACM8|0|0]"));

    ASSERT_TRUE(host.GetStatus(0, status));
    EXPECT_EQ(status.states[0], 1);
    EXPECT_EQ(status.states[1], 0);
    EXPECT_STREQ(status.name, "SuperCard Pro");
    EXPECT_STREQ(status.message, "") << "nothing happens before the vertical blank";

    host.VerticalBlank();
    ASSERT_TRUE(host.GetStatus(0, status));
    EXPECT_EQ(status.states[1], 0);
    EXPECT_EQ(std::string(status.message),
              "SuperCard Pro: this core has no driver for it, so the drive cannot be opened.");
    ASSERT_TRUE(host.GetStatus(2, status));
    EXPECT_EQ(status.states[1], 0);
    EXPECT_EQ(
        std::string(status.message),
        "DrawBridge aka Arduino Reader/Writer: /nonexistent/ttyACM9 does not answer (No such file or directory).");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (host.GetStatus(3, status) && status.message[0] == '\0' && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(status.states[0], 1);
    EXPECT_EQ(status.states[1], 0);
    EXPECT_EQ(std::string(status.message),
              "Greaseweazle: /nonexistent/ttyACM8 cannot be opened: No such file or directory.");
    EXPECT_EQ(host.Source(3), nullptr);

    host.Clear(2);
    EXPECT_FALSE(host.GetStatus(2, status));
    EXPECT_EQ(status.states[0], 0) << "zeroed";
    EXPECT_EQ(host.Shutdown(), 2);
    EXPECT_FALSE(host.GetStatus(0, status));
    close(master);
}
