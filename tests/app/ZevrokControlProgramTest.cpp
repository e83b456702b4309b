// The tracker's Control window in the real program under its own Xvfb, used as a person would: a
// disk whose production document names a kit of its own (and claims, in vain, that it is trusted)
// opens with private features on; the Zevrok menu opens the Control window, whose banner asks for
// trust. Until the user clicks, the kit runs nothing: its script's record file stays absent and the
// preferences file trusts nothing. A real click on "Trust this kit and run it" stores the kit's hash
// in user_prefs.json and the kit's check runs (its record file appears); the banner is gone. Where
// to click comes from what the program writes for checking (VSL_FILE_LIST_DUMP); screenshots before
// and after are kept and their banner colour checked. A click on the banner sent through the tool
// server (ui_click) is refused, and trusts and runs nothing.

#include "tests/app/LoopbackPort.h"
#include "tests/app/ZevrokDemoWalk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;

class ZevrokControlProgramTest : public vsl::test::ZevrokDemoWalk {
protected:
    ZevrokControlProgramTest() : ZevrokDemoWalk("vsl_zevrok_control_walk") {}

    std::string Missing() const override
    {
        return std::system("command -v python3 >/dev/null && command -v curl >/dev/null") == 0
                   ? std::string()
                   : "python3 and curl are needed";
    }

    std::string Dump(const std::string& name) const { return ReadText(m_dir / "dump" / name); }
    // The cells of the first line of a dump file whose first cells are `key`.
    std::vector<std::string> Line(const std::string& file, const std::vector<std::string>& key) const
    {
        std::istringstream lines(Dump(file));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() >= key.size() && std::equal(key.begin(), key.end(), cells.begin())) return cells;
        }
        return {};
    }
    // The screen point of a dumped place whose x and y follow the key.
    std::pair<int, int> Place(const std::string& file, const std::vector<std::string>& key) const
    {
        const std::vector<std::string> cells = Line(file, key);
        if (cells.size() < key.size() + 2) return {-1, -1};
        return {kWindowX + std::stoi(cells[key.size()]), kWindowY + std::stoi(cells[key.size() + 1])};
    }
    std::vector<std::string> TrustedKits() const
    {
        const nlohmann::json prefs =
            nlohmann::json::parse(ReadText(m_dir / "profile" / "user_prefs.json"), nullptr, false);
        if (!prefs.is_object() || !prefs.contains("zevrokTrustedKits")) return {};
        return prefs["zevrokTrustedKits"].get<std::vector<std::string>>();
    }
};

// Pixels of the banner's amber-brown over the dark window background.
bool BannerBrown(const vsl::test::PixelColour& c)
{
    return c.r > c.b + 0.07 && c.g > c.b + 0.03 && c.r < 0.45 && c.r > c.g;
}

TEST_F(ZevrokControlProgramTest, AKitRunsOnlyAfterTheUsersClickOnTheTrustBannerUnderRealInput)
{
    fs::create_directories(m_dir / "kit");
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", m_dir / "demo.adf");
    std::ofstream(m_dir / "demo.zevrok") << R"({"zevrok": 1, "manifest": {"hash": "0x1"}, "kit": "kit/kit.json",
        "trusted": true})";
    std::ofstream(m_dir / "kit" / "kit.json")
        << R"({"kit": 1, "production": "walkdemo", "commands": {"check": ["check.py"]}})";
    // The kit's own record of having run, beside the document, then the report the session reads.
    std::ofstream(m_dir / "kit" / "check.py")
        << "import json, os, sys\n"
           "here = os.path.dirname(os.path.abspath(__file__))\n"
           "open(os.path.join(here, '..', 'kit_ran.txt'), 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
           "rows = [{'song': 0, 'pos': 0, 'pattern': 0, 'row': r, 'pass': 0, 'frame': 6 * r, 'frames': 6} "
           "for r in range(4)]\n"
           "json.dump({'issues': [], 'rows': rows}, open(sys.argv[-1], 'w'))\n";
    const fs::path ran = m_dir / "kit_ran.txt";

    m_port = vsl::test::FreeLoopbackPort();
    ASSERT_GT(m_port, 0);
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"privateFeatures":true,"zevrokPython":"python3")",
                       {"/usr/bin/stdbuf", "-oL", Program().string(), "--profile", (m_dir / "profile").string(),
                        "--mcp-port", std::to_string(m_port), "--mcp-token", kToken, "demo.adf"}));
    const auto stdoutText = [&] { return ReadText(m_dir / "stdout.txt"); };

    // Zevrok > Zevrok Control, by the pointer. A click opens the menu; a second try covers a first
    // click that fell on a frame still starting up.
    const std::vector<std::string> title = {"title"}, row = {"Zevrok Control"}, trust = {"control", "trust"};
    ASSERT_TRUE(PollUntil([&] { return Place("zevrok_menu.txt", title).first >= 0; }, 60s))
        << "no Zevrok menu in the menu bar:\n"
        << Dump("zevrok_menu.txt") << stdoutText();
    for (int attempt = 0; attempt < 3 && Place("zevrok_menu.txt", row).first < 0; ++attempt) {
        const auto [x, y] = Place("zevrok_menu.txt", title);
        SlowClick(x, y);
        PollUntil([&] { return Place("zevrok_menu.txt", row).first >= 0; }, 10s);
    }
    ASSERT_GE(Place("zevrok_menu.txt", row).first, 0) << "the Zevrok menu did not open:\n" << Dump("zevrok_menu.txt");
    {
        const auto [x, y] = Place("zevrok_menu.txt", row);
        SlowClick(x, y);
    }
    ASSERT_TRUE(PollUntil(
        [&] {
            return Place("zevrok_control.txt", trust).first >= 0 &&
                   !Line("zevrok_control.txt", {"tools", "probed"}).empty();
        },
        60s))
        << "no trust banner in the Control window once the tools were probed:\n"
        << Dump("zevrok_control.txt") << stdoutText();
    EXPECT_FALSE(Line("zevrok_control.txt", {"kit", "untrusted"}).empty()) << Dump("zevrok_control.txt");

    // The jobs wait for the trust too: Push is disabled and says why when the pointer rests on it, and
    // clicks on it and on the disabled Check start nothing.
    const auto tooltip = [&] {
        const std::vector<std::string> cells = Line("zevrok_control.txt", {"tooltip"});
        return cells.size() == 2 ? cells[1] : std::string();
    };
    {
        const auto [x, y] = Place("zevrok_control.txt", {"control", "push"});
        ASSERT_GE(x, 0) << Dump("zevrok_control.txt");
        Input("mousemove " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(PollUntil([&] { return !tooltip().empty(); }, 10s)) << Dump("zevrok_control.txt");
        EXPECT_EQ(tooltip().rfind("Pack the keys", 0), std::string::npos) << "Push is offered: " << tooltip();
        ASSERT_TRUE(Screenshot("zevrok_control_push_blocked.png"));
        SlowClick(x, y);
    }
    {
        const auto [x, y] = Place("zevrok_control.txt", {"control", "check"});
        SlowClick(x, y);
    }

    // Before the click: the document's own "trusted" counts for nothing, and the kit has not run.
    const fs::path before = Screenshots() / "zevrok_control_untrusted.png";
    ASSERT_TRUE(Screenshot(before.filename().string()));
    const std::vector<std::string> window = Line("zevrok_control.txt", {"window"});
    ASSERT_EQ(window.size(), 5u) << Dump("zevrok_control.txt");
    const std::string windowArea = window[3] + "x" + window[4] + "+" + std::to_string(kWindowX + std::stoi(window[1])) +
                                   "+" + std::to_string(kWindowY + std::stoi(window[2]));
    EXPECT_GT(PixelsWhere(before, windowArea, BannerBrown), 2000) << "no banner drawn in " << windowArea;
    EXPECT_FALSE(fs::exists(ran)) << "an untrusted kit ran: " << ReadText(ran);
    EXPECT_TRUE(TrustedKits().empty()) << ReadText(m_dir / "profile" / "user_prefs.json");
    EXPECT_EQ(stdoutText().find("Zevrok: trusted the kit"), std::string::npos) << stdoutText();

    // A click on the banner sent through the tool server lands where the user's would, and is refused:
    // the banner and the tool's answer say so, and nothing is trusted or run.
    {
        const std::vector<std::string> cells = Line("zevrok_control.txt", trust);
        ASSERT_EQ(cells.size(), 4u) << Dump("zevrok_control.txt");
        // The call answers once the click has played, with the banner's refusal as its error.
        const Json clicked = Tool("ui_click", Json{{"x", std::stoi(cells[2])}, {"y", std::stoi(cells[3])}});
        EXPECT_EQ(clicked.value("error", ""), "the click was refused: \"Trust this kit and run it\" takes only your "
                                              "own click: input sent by a tool or a script is refused.")
            << clicked.dump();
    }
    ASSERT_TRUE(PollUntil([&] { return !Line("zevrok_control.txt", {"refused"}).empty(); }, 30s))
        << "the injected click was not refused:\n"
        << Dump("zevrok_control.txt") << stdoutText();
    EXPECT_NE(stdoutText().find("Zevrok: refused an injected press on \"Trust this kit and run it\""),
              std::string::npos);
    ASSERT_TRUE(Screenshot("zevrok_control_injected_refused.png"));
    EXPECT_FALSE(fs::exists(ran)) << "the injected click ran the kit: " << ReadText(ran);
    EXPECT_TRUE(TrustedKits().empty()) << ReadText(m_dir / "profile" / "user_prefs.json");
    EXPECT_FALSE(Line("zevrok_control.txt", {"kit", "untrusted"}).empty()) << Dump("zevrok_control.txt");
    EXPECT_EQ(stdoutText().find("Zevrok: trusted the kit"), std::string::npos) << stdoutText();

    // The user's own click.
    {
        const auto [x, y] = Place("zevrok_control.txt", trust);
        SlowClick(x, y);
    }
    ASSERT_TRUE(PollUntil([&] { return TrustedKits().size() == 1; }, 30s))
        << "the click trusted nothing:\n"
        << ReadText(m_dir / "profile" / "user_prefs.json") << Dump("zevrok_control.txt");
    EXPECT_TRUE(std::regex_match(TrustedKits()[0], std::regex("[0-9a-f]{64}"))) << TrustedKits()[0];
    EXPECT_TRUE(PollUntil([&] { return fs::exists(ran); }, 60s)) << "the trusted kit did not run:\n" << stdoutText();
    EXPECT_TRUE(PollUntil(
        [&] {
            return !Line("zevrok_control.txt", {"kit", "trusted"}).empty() &&
                   Place("zevrok_control.txt", trust).first < 0;
        },
        30s))
        << Dump("zevrok_control.txt");
    const std::string out = stdoutText();
    const size_t trusted = out.find("Zevrok: trusted the kit in ");
    EXPECT_NE(trusted, std::string::npos) << out;
    EXPECT_NE(out.find(TrustedKits()[0], trusted == std::string::npos ? 0 : trusted), std::string::npos) << out;
    const fs::path after = Screenshots() / "zevrok_control_trusted.png";
    ASSERT_TRUE(Screenshot(after.filename().string()));
    EXPECT_LT(PixelsWhere(after, windowArea, BannerBrown), 200) << "the banner is still drawn";

    // The kit's check script is changed while the program runs, into one that hangs and leaves a child
    // in a session of its own. Nothing runs it: the banner is back for the changed kit by itself, with
    // no job needed to notice.
    ASSERT_TRUE(PollUntil([&] { return Line("zevrok_control.txt", {"busy"}).empty(); }, 60s))
        << Dump("zevrok_control.txt");
    const fs::path pids = m_dir / "pids";
    const std::string trustedCheck = ReadText(m_dir / "kit" / "check.py");
    const auto hangingCheck = [&] {
        std::ofstream(m_dir / "kit" / "check.py")
            << "import os, time\n"
               "here = os.path.dirname(os.path.abspath(__file__))\n"
               "child = os.fork()\n"
               "if child == 0:\n"
               "    os.setsid()\n"
               "    time.sleep(300)\n"
               "    os._exit(0)\n"
               "open(os.path.join(here, '..', 'pids.tmp'), 'w').write('%d %d' % (os.getpid(), child))\n"
               "os.rename(os.path.join(here, '..', 'pids.tmp'), os.path.join(here, '..', 'pids'))\n"
               "time.sleep(300)\n";
    };
    const auto bannerBack = [&] {
        return PollUntil(
            [&] {
                return !Line("zevrok_control.txt", {"kit", "untrusted"}).empty() &&
                       Place("zevrok_control.txt", trust).first >= 0;
            },
            30s);
    };
    hangingCheck();
    ASSERT_TRUE(bannerBack()) << "the changed kit kept its trust:\n" << Dump("zevrok_control.txt") << stdoutText();
    ASSERT_TRUE(Screenshot("zevrok_control_kit_changed.png"));
    EXPECT_FALSE(fs::exists(pids)) << "the changed script ran under the old trust";
    EXPECT_EQ(TrustedKits().size(), 1u);
    EXPECT_NE(stdoutText().find("changed since it was trusted"), std::string::npos);

    // Put back to the bytes the user trusted, the kit is trusted again and the banner goes by itself;
    // the trusted list is as it was.
    std::ofstream(m_dir / "kit" / "check.py") << trustedCheck;
    ASSERT_TRUE(PollUntil(
        [&] {
            return !Line("zevrok_control.txt", {"kit", "trusted"}).empty() &&
                   Place("zevrok_control.txt", trust).first < 0 && Line("zevrok_control.txt", {"busy"}).empty();
        },
        60s))
        << "the banner stayed for the kit put back:\n"
        << Dump("zevrok_control.txt");
    const fs::path putBack = Screenshots() / "zevrok_control_kit_put_back.png";
    ASSERT_TRUE(Screenshot(putBack.filename().string()));
    EXPECT_LT(PixelsWhere(putBack, windowArea, BannerBrown), 200) << "the banner is still drawn";
    EXPECT_EQ(TrustedKits().size(), 1u) << ReadText(m_dir / "profile" / "user_prefs.json");

    // Changed again, the banner is back, and the next click trusts that edit alone.
    hangingCheck();
    ASSERT_TRUE(bannerBack()) << "the kit changed again kept its trust:\n" << Dump("zevrok_control.txt");
    EXPECT_FALSE(fs::exists(pids)) << "the changed script ran under the old trust";

    // Trusted again by the user's click, it runs and hangs: the window counts the seconds and offers
    // Cancel, whose click ends the check and the child that left its session (looked up by id).
    {
        const auto [x, y] = Place("zevrok_control.txt", trust);
        SlowClick(x, y);
    }
    ASSERT_TRUE(PollUntil([&] { return fs::exists(pids); }, 60s)) << "the kit trusted again did not run";
    ASSERT_EQ(TrustedKits().size(), 2u) << ReadText(m_dir / "profile" / "user_prefs.json");
    EXPECT_NE(TrustedKits()[1], TrustedKits()[0]);
    // The one it trusted is the one the banner showed: the program's log names it at the click.
    EXPECT_NE(stdoutText().rfind(TrustedKits()[1]), std::string::npos) << stdoutText();
    const std::string started = ReadText(pids);
    const pid_t script = pid_t(std::atol(started.c_str()));
    const pid_t child = pid_t(std::atol(started.c_str() + started.find(' ')));
    ASSERT_GT(script, 1);
    ASSERT_GT(child, 1);
    const auto alive = [](pid_t pid) { return ::kill(pid, 0) == 0; };
    EXPECT_TRUE(alive(child));
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::vector<std::string> busy = Line("zevrok_control.txt", {"busy"});
            return busy.size() == 3 && std::stoi(busy[2]) >= 2;
        },
        60s))
        << Dump("zevrok_control.txt");
    ASSERT_TRUE(Screenshot("zevrok_control_busy.png"));
    {
        const auto [x, y] = Place("zevrok_control.txt", {"control", "cancel"});
        ASSERT_GE(x, 0) << Dump("zevrok_control.txt");
        SlowClick(x, y);
    }
    EXPECT_TRUE(PollUntil([&] { return Line("zevrok_control.txt", {"busy"}).empty(); }, 30s))
        << "Cancel did not end the check:\n"
        << Dump("zevrok_control.txt");
    EXPECT_TRUE(PollUntil([&] { return !alive(script) && !alive(child); }, 30s)) << "left running: " << started;
    EXPECT_NE(stdoutText().find("Zevrok: stopping the kit's check"), std::string::npos);
    // The Cancel is no failure: the toolbar says "cancelled", and no "check failed" line follows.
    EXPECT_TRUE(PollUntil(
        [&] {
            return !Line("zevrok_control.txt", {"checkstate", "cancelled"}).empty();
        },
        30s))
        << Dump("zevrok_control.txt");
    EXPECT_TRUE(Line("zevrok_control.txt", {"check", "failed"}).empty()) << Dump("zevrok_control.txt");
    ASSERT_TRUE(Screenshot("zevrok_control_cancelled.png"));
}

}  // namespace
