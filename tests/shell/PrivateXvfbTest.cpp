// Starting the tests' private X servers: a server that ends before it reports a display is started
// again, and one that never starts is a failure with the server's own words, not a skip.

#include "tests/shell/PrivateXvfb.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A folder put first on PATH for the test, holding a stand-in "Xvfb" script; PATH is restored after.
class FakeXvfbPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("vsl_fake_xvfb_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_dir.string() + ":" + m_path).c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        fs::remove_all(m_dir);
    }

    // Writes the stand-in: `body` runs with "$@" holding Xvfb's arguments; every start adds a line to
    // the file "starts".
    void WriteXvfb(const std::string& body) const
    {
        const fs::path script = m_dir / "Xvfb";
        std::ofstream(script) << "#!/bin/sh\necho start >> '" << (m_dir / "starts").string() << "'\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    int Starts() const
    {
        std::ifstream in(m_dir / "starts");
        std::string line;
        int count = 0;
        while (std::getline(in, line)) ++count;
        return count;
    }

    fs::path m_dir;
    std::string m_path;
};

TEST_F(FakeXvfbPath, AServerThatEndsBeforeReportingIsTriedThreeTimesAndItsWordsAreTheError)
{
    WriteXvfb("echo 'Fatal server error: no screens found' >&2\nexit 1");
    vsl::platform::ChildProcess server;
    std::string error;
    bool installed = false;
    const std::string number = vsl::test::StartXvfbServer(server, {"-screen", "0", "640x480x24"}, error, installed);
    EXPECT_TRUE(number.empty());
    EXPECT_TRUE(installed) << "a server that runs and ends is installed: the test must fail, not skip";
    EXPECT_EQ(Starts(), 3);
    EXPECT_NE(error.find("try 3"), std::string::npos) << error;
    EXPECT_NE(error.find("ended (status 1) before it reported a display"), std::string::npos) << error;
    EXPECT_NE(error.find("Fatal server error: no screens found"), std::string::npos) << error;
    EXPECT_FALSE(server.IsAlive());

    // What the walks and screenshot tests call: the same server is a failure of the test, with its words.
    vsl::test::PrivateXvfb display;
    std::string why;
    EXPECT_NONFATAL_FAILURE(why = display.Start(), "Fatal server error: no screens found");
    EXPECT_NE(why.find("Fatal server error: no screens found"), std::string::npos) << why;
}

TEST_F(FakeXvfbPath, AServerThatReportsNothingInTimeIsStoppedAndTriedAgain)
{
    WriteXvfb("echo 'still loading' >&2\nexec sleep 30");
    vsl::platform::ChildProcess server;
    std::string error;
    bool installed = false;
    const std::string number = vsl::test::StartXvfbServer(server, {}, error, installed, 1);
    EXPECT_TRUE(number.empty());
    EXPECT_TRUE(installed);
    EXPECT_EQ(Starts(), 3);
    EXPECT_NE(error.find("Xvfb reported no display within 1 s"), std::string::npos) << error;
    EXPECT_NE(error.find("still loading"), std::string::npos) << error;
    EXPECT_FALSE(server.IsAlive());
}

TEST_F(FakeXvfbPath, ALostFirstStartIsFollowedByARealServerThatAnswers)
{
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // The first start loses, as a server does that another took its display number from; the
    // second is the real server with the arguments it was given.
    WriteXvfb("if [ \"$(wc -l < '" + (m_dir / "starts").string() +
              "')\" -lt 2 ]; then echo 'Server is already active for display 0' >&2; exit 1; fi\n"
              "exec /usr/bin/Xvfb \"$@\"");
    vsl::platform::ChildProcess server;
    std::string error;
    bool installed = false;
    const std::string number = vsl::test::StartXvfbServer(
        server, {"-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, error, installed);
    ASSERT_FALSE(number.empty()) << error;
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(vsl::test::WaitForXServer(number, 5), "");
    server.Kill();
    server.Reap();
}

TEST(PrivateXvfbStart, WithoutXvfbOnThePathTheServerIsNotInstalled)
{
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    vsl::platform::ChildProcess server;
    std::string error;
    bool installed = true;
    const std::string number = vsl::test::StartXvfbServer(server, {}, error, installed);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(number.empty());
    EXPECT_FALSE(installed) << error;
}

}  // namespace

// The walks' server types a held key once: with auto-repeat on (the server's own default, kept by a
// plain start) a walk starved between its keydown and keyup would type the key again and again. Asked
// of each server itself.
TEST(PrivateXvfbKeys, TheWalksServerHasNoAutoRepeatAPlainOneHas)
{
    const auto autoRepeat = [](const std::string& number) {
        Display* display = XOpenDisplay((":" + number).c_str());
        if (display == nullptr) return -1;
        XKeyboardState state{};
        XGetKeyboardControl(display, &state);
        XCloseDisplay(display);
        return state.global_auto_repeat;
    };
    vsl::test::PrivateXvfb walks;
    const std::string why = walks.Start("640x480x24");
    if (!why.empty()) GTEST_SKIP() << why;
    const char* shown = std::getenv("DISPLAY");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(autoRepeat(std::string(shown).substr(1)), AutoRepeatModeOff);

    vsl::platform::ChildProcess plain;
    std::string error;
    bool installed = false;
    // -noreset, as every server of the tests: without it the server starts over when its last client
    // leaves (the start's own probe), and a client that comes during that is turned away.
    const std::string number =
        vsl::test::StartXvfbServer(plain, {"-screen", "0", "640x480x24", "-noreset"}, error, installed);
    ASSERT_FALSE(number.empty()) << error;
    EXPECT_EQ(autoRepeat(number), AutoRepeatModeOn);
    plain.Kill();
    plain.Reap();
}
