// The real program under its own Xvfb with the Floppy Drives window open at start: under real clicks
// a slot without a port cannot attach, a configured port that no device lists is still offered, an
// attach with the machine stopped leaves the slot pending, another slot cannot take the same port,
// and detaching returns the slot to an empty drive; also with the program's window made smaller and
// then as large as the screen. What the window shows is read from the rows it writes for checking
// (floppy_drives.txt); screenshots are kept and were looked at.

#include "tests/GwSimProcess.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A namespace of its own: the walks of this test binary are compiled as one unit.
namespace floppy_drives_walk {
namespace {

class FloppyDrivesWalkTest : public vsl::test::WalkFixture {
protected:
    FloppyDrivesWalkTest() : WalkFixture("vsl_floppy_drives_walk", {"dump", "profile"}) {}
    ~FloppyDrivesWalkTest() override
    {
        if (m_pty >= 0) ::close(m_pty);
    }

    // A pseudo-terminal standing for a controller's serial port that the system does not list: the
    // name of its other end; the fixture keeps its master end open until the walk ends.
    void OpenPseudoTerminal(std::string& name)
    {
        m_pty = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_pty, 0);
        ASSERT_EQ(grantpt(m_pty), 0);
        ASSERT_EQ(unlockpt(m_pty), 0);
        name = ptsname(m_pty);
    }

    // The cells of the window's row whose first two cells are kind and name.
    std::vector<std::string> Row(const std::string& kind, const std::string& name) const
    {
        std::istringstream lines(Dump("floppy_drives.txt"));
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = Cells(text);
            if (cells.size() >= 2 && cells[0] == kind && cells[1] == name) return cells;
        }
        return {};
    }
    std::string State(const std::string& slot) const
    {
        const auto cells = Row("state", slot);
        return cells.size() == 3 ? cells[2] : std::string();
    }
    std::string Message(const std::string& slot) const
    {
        const auto cells = Row("message", slot);
        return cells.size() == 3 ? cells[2] : std::string();
    }
    // Whether the window shows this slot with this tab ("image" or "live").
    bool Shows(const std::string& slot, const std::string& tab) const
    {
        return Row("selected", slot) == std::vector<std::string>{"selected", slot, tab};
    }
    // Shows the slot's Live drive tab by real clicks on its chip and the tab.
    bool ShowLivePanel(const std::string& slot)
    {
        if (Row("selected", slot).empty() && !ClickControl("chip." + slot)) return false;
        if (!WaitFor([&] { return !Row("selected", slot).empty(); })) return false;
        if (!Shows(slot, "live") && !ClickControl("tab.live")) return false;
        return WaitFor([&] { return Shows(slot, "live") && Row("control", "attach").size() == 4; });
    }
    // A real click on a control of the window, once the window shows it; an entry of an open list
    // lies in the list's own window above it, and is clicked as it is.
    bool ClickControl(const std::string& name, bool inPopup = false)
    {
        if (!WaitFor([&] { return Row("control", name).size() == 4; })) return false;
        const auto cells = Row("control", name);
        const int x = vsl::test::kWindowX + std::stoi(cells[2]), y = vsl::test::kWindowY + std::stoi(cells[3]);
        if (inPopup) {
            SlowClick(x, y);
            return true;
        }
        return ClickInWindow(m_dir / "dump", "FloppyDrives", x, y);
    }

private:
    int m_pty = -1;
};

TEST_F(FloppyDrivesWalkTest, AttachRefusalsPendingAndDetachUnderRealClicks)
{
    std::string pty;
    ASSERT_NO_FATAL_FAILURE(OpenPseudoTerminal(pty));
    const std::string slot = R"({"hardwareType":1,"comPort":"PORT","bridgeMode":0,"bridgeDensity":0,"driveCable":0,)"
                             R"("autoCache":true,"smartSpeed":true,"allowWrites":false})";
    const auto with = [&](const std::string& port) {
        std::string text = slot;
        text.replace(text.find("PORT"), 4, port);
        return text;
    };
    const std::string prefs = ",\"showLiveFloppy\":true,\"fbAssignedDrive\":1,\"fbSlots\":[" + with(pty) + "," +
                              with("") + "," + with(pty) + "," + with("") + "]";
    LaunchWithDump(prefs, {Program().string(), "--profile", (m_dir / "profile").string()});
    ASSERT_TRUE(WaitFor([&] { return !Dump("floppy_drives.txt").empty(); }, 120s)) << "the window never showed";
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "FloppyDrives").width > 0; })) << Dump("windows.txt");
    EXPECT_EQ(State("DF1"), "empty");

    // DF1 has no port: Attach is unavailable and a click on it does nothing.
    ASSERT_TRUE(ShowLivePanel("DF1")) << Dump("floppy_drives.txt");
    ASSERT_TRUE(ClickControl("attach"));
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_no_port.png"); }));
    EXPECT_EQ(State("DF1"), "empty");
    EXPECT_EQ(Message("DF1"), "");

    // The port list offers the configured port although the system lists no such device; choosing
    // it makes Attach available; with the machine stopped the slot waits, pending.
    ASSERT_TRUE(ClickControl("port"));
    ASSERT_TRUE(WaitFor([&] { return Row("control", "portitem." + pty).size() == 4; })) << Dump("floppy_drives.txt");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_ports.png"); }));
    ASSERT_TRUE(ClickControl("portitem." + pty, true));
    ASSERT_TRUE(WaitFor([&] { return Row("control", "portitem." + pty).empty(); }));
    ASSERT_TRUE(ClickControl("attach"));
    ASSERT_TRUE(WaitFor([&] { return State("DF1") == "pending"; })) << Dump("floppy_drives.txt");
    EXPECT_EQ(Message("DF1"), "DF1 is assigned to the live drive.");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_pending.png"); }));

    // DF2 (a drive switched off) is configured for the same port: its Attach stays unavailable, and a
    // click does nothing.
    ASSERT_TRUE(ShowLivePanel("DF2")) << Dump("floppy_drives.txt");
    ASSERT_TRUE(ClickControl("attach"));
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_port_in_use.png"); }));
    EXPECT_EQ(State("DF2"), "disabled");
    EXPECT_EQ(Message("DF2"), "");
    EXPECT_EQ(State("DF1"), "pending");

    // Back on DF1, Detach returns it to an empty drive.
    ASSERT_TRUE(ShowLivePanel("DF1")) << Dump("floppy_drives.txt");
    ASSERT_TRUE(ClickControl("detach"));
    ASSERT_TRUE(WaitFor([&] { return State("DF1") == "empty"; })) << Dump("floppy_drives.txt");
    EXPECT_EQ(Message("DF1"), "DF1 is file-backed again, and empty.");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_detached.png"); }));

    // Smaller, then as large as the screen: the window keeps drawing its rows.
    struct Size {
        const char* size;
        const char* png;
    };
    for (const Size& s : {Size{"900 700", "floppy_walk_small.png"}, Size{"1550 1150", "floppy_walk_large.png"}}) {
        Input(std::string("search --name VISLanto windowsize %1 ") + s.size);
        ASSERT_TRUE(WaitFor([&] { return Screenshot(s.png); }));
        EXPECT_EQ(State("DF1"), "empty");
    }
}

// With the machine running from an image in DF0: a port that answers but whose driver the built-in
// core does not carry, and a port that does not answer at all, each end in "failed" with the core's
// words in the window, and DF0's image stays where it was, its file untouched.
TEST_F(FloppyDrivesWalkTest, ARunningMachineSaysWhyALiveDriveFailsAndKeepsItsImage)
{
    std::string pty;
    ASSERT_NO_FATAL_FAILURE(OpenPseudoTerminal(pty));
    const fs::path image = m_dir / "boot.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", image);
    const std::string before = ReadText(image);
    const std::string slot = R"({"hardwareType":1,"comPort":"PORT","bridgeMode":0,"bridgeDensity":0,"driveCable":0,)"
                             R"("autoCache":true,"smartSpeed":true,"allowWrites":false})";
    const auto with = [&](const std::string& port) {
        std::string text = slot;
        text.replace(text.find("PORT"), 4, port);
        return text;
    };
    const std::string missing = "/dev/ttyACM" + std::to_string(900 + ::getpid() % 90);
    // DF1 takes a driver the core does not carry (SuperCard Pro); DF2 the Greaseweazle it carries.
    std::string notCarried = with(pty);
    notCarried.replace(notCarried.find("\"hardwareType\":1"), 16, "\"hardwareType\":2");
    const std::string prefs = ",\"showLiveFloppy\":true,\"fbAssignedDrive\":1,\"fbSlots\":[" + with("") + "," +
                              notCarried + "," + with(missing) + "," + with("") + "]";
    LaunchWithDump(prefs, {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + image.string(),
                           "--run", "--mute"});
    ASSERT_TRUE(WaitFor([&] { return State("DF0") == "image"; }, 120s)) << Dump("floppy_drives.txt");
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "FloppyDrives").width > 0; })) << Dump("windows.txt");

    // DF1: the device answers, the core has no driver for it.
    ASSERT_TRUE(ShowLivePanel("DF1")) << Dump("floppy_drives.txt");
    ASSERT_TRUE(ClickControl("attach"));
    ASSERT_TRUE(WaitFor([&] { return State("DF1") == "failed" && Row("core", "DF1").size() == 3; }, 60s))
        << Dump("floppy_drives.txt");
    EXPECT_EQ(Row("core", "DF1"), (std::vector<std::string>{"core", "DF1",
                                                            "SuperCard Pro: this core has no driver for it, so the "
                                                            "drive cannot be opened."}));
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_not_built.png"); }));
    EXPECT_EQ(State("DF0"), "image");

    // DF2: nothing answers on its port.
    ASSERT_TRUE(ShowLivePanel("DF2")) << Dump("floppy_drives.txt");
    ASSERT_TRUE(ClickControl("attach"));
    ASSERT_TRUE(WaitFor([&] { return State("DF2") == "failed" && Row("core", "DF2").size() == 3; }, 60s))
        << Dump("floppy_drives.txt");
    EXPECT_EQ(Row("core", "DF2"),
              (std::vector<std::string>{"core", "DF2",
                                        "Greaseweazle: " + missing + " cannot be opened: No such file or directory."}));
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_no_answer.png"); }));
    EXPECT_EQ(State("DF0"), "image");
    EXPECT_EQ(ReadText(image), before);
}

// The simulated Greaseweazle serving a bootable disk on its pseudo-terminal, DF0 holding a disk that
// does not boot (AROS waits at its insert-disk screen, a black picture): attaching the live drive to
// DF0 from the panel opens the device, the machine boots from it (its picture fills with the
// desktop), and Detach gives DF0 its image back.
TEST_F(FloppyDrivesWalkTest, TheSimulatedDriveOnDf0BootsTheMachineAndDetachGivesTheImageBack)
{
    if (!fs::exists(VSL_GW_SIM)) GTEST_SKIP() << "the simulated Greaseweazle was not built";
    const fs::path blank = m_dir / "blank.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "blank.adf", blank);
    vsl::test::GwSimProcess sim(VSL_GW_SIM, {(fs::path(VSL_TESTDATA_DIR) / "adf" / "g1a30c.adf").string()});
    ASSERT_FALSE(sim.Port().empty()) << "gw-sim did not start";
    const std::string slot = R"({"hardwareType":1,"comPort":"PORT","bridgeMode":0,"bridgeDensity":0,"driveCable":0,)"
                             R"("autoCache":true,"smartSpeed":true,"allowWrites":false})";
    std::string live = slot;
    live.replace(live.find("PORT"), 4, sim.Port());
    std::string none = slot;
    none.replace(none.find("PORT"), 4, "");
    const std::string prefs = ",\"showLiveFloppy\":true,\"fbAssignedDrive\":0,\"fbSlots\":[" + live + "," + none + "," +
                              none + "," + none + "]";
    LaunchWithDump(prefs, {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + blank.string(),
                           "--run", "--mute"});
    ASSERT_TRUE(WaitFor([&] { return State("DF0") == "image"; }, 120s)) << Dump("floppy_drives.txt");
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "FloppyDrives").width > 0; })) << Dump("windows.txt");

    // The emulator's picture, as lit pixels of the screen where the program shows it: the strip left of
    // the Floppy Drives window, which covers the rest.
    const auto share = [&](const std::string& png, const std::function<bool(const vsl::test::PixelColour&)>& test) {
        const std::vector<std::string> p = Line("emulator.txt", "picture");
        const DrawnWindow floppy = WindowDrawn(m_dir / "dump", "FloppyDrives");
        if (p.size() < 5 || !Screenshot(png)) return -1.0;
        const int left = static_cast<int>(std::stof(p[1])), top = static_cast<int>(std::stof(p[2]));
        const int right = std::min(static_cast<int>(std::stof(p[3])), floppy.width > 0 ? floppy.x : 1 << 20);
        const int w = right - left, h = static_cast<int>(std::stof(p[4])) - top;
        if (w <= 8 || h <= 8) return -1.0;
        const std::string rectangle = std::to_string(w) + "x" + std::to_string(h) + "+" +
                                      std::to_string(vsl::test::kWindowX + left) + "+" +
                                      std::to_string(vsl::test::kWindowY + top);
        const int count = PixelsWhere(Screenshots() / png, rectangle, test);
        return count < 0 ? -1.0 : double(count) / (double(w) * h);
    };
    const auto litShare = [&](const std::string& png) {
        return share(png, [](const vsl::test::PixelColour& c) { return std::max({c.r, c.g, c.b}) > 0.25; });
    };
    // The disk's own preferences paint AROS's desktop blue.
    const auto blueShare = [&](const std::string& png) {
        return share(png, [](const vsl::test::PixelColour& c) { return c.b > 0.4 && c.b > c.r + 0.2; });
    };
    // AROS waits for a bootable disk: its screen stays dark.
    ASSERT_TRUE(WaitFor([&] { return Line("emulator.txt", "picture").size() >= 5; }, 60s)) << Dump("emulator.txt");

    ASSERT_TRUE(ShowLivePanel("DF0")) << Dump("floppy_drives.txt");
    Input("mousemove 20 1100");
    // Its first frames are the light grey of a machine just started; a busy host shows them for a while.
    EXPECT_TRUE(WaitFor(
        [&] {
            const double lit = litShare("floppy_walk_live_waiting.png");
            return lit >= 0.0 && lit < 0.2;
        },
        120s))
        << "the machine did not come to wait for a bootable disk: it booted from its image";
    ASSERT_TRUE(ClickControl("attach"));
    ASSERT_TRUE(WaitFor([&] { return State("DF0") == "live drive"; }, 60s)) << Dump("floppy_drives.txt");
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_live_df0.png"); }));
    // Booted from the live drive: its desktop fills the picture.
    ASSERT_TRUE(WaitFor([&] { return blueShare("floppy_walk_live_booted.png") > 0.5; }, 300s))
        << "the machine did not boot from the live drive; " << Dump("floppy_drives.txt") << Dump("emulator.txt");

    ASSERT_TRUE(ShowLivePanel("DF0")) << Dump("floppy_drives.txt");
    ASSERT_TRUE(ClickControl("detach"));
    ASSERT_TRUE(WaitFor([&] { return State("DF0") == "image"; })) << Dump("floppy_drives.txt");
    // The image the slot held is in the drive again, and the message says so.
    EXPECT_EQ(Message("DF0"), "DF0 is file-backed again: blank.adf is in the drive.") << Dump("floppy_drives.txt");
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("floppy_walk_live_detached.png"); }));
    EXPECT_EQ(ReadText(blank), ReadText(fs::path(VSL_TESTDATA_DIR) / "adf" / "blank.adf"));
}

// A simulated Greaseweazle that answers every command but trickles the flux of its first track read,
// a byte every 300 ms and never the byte that ends it, serves DF0 of a running machine. While the
// read trickles, each way of letting the drive go (Detach in the window, the stop tool, the program's
// end) is taken at once: the window keeps drawing frames after it (the pointer moved is seen by the
// next frames), the simulator is still trickling all the while, and the stop tool answers.
TEST_F(FloppyDrivesWalkTest, ADriveWhoseDeviceTricklesItsFluxIsLetGoWithoutHoldingTheWindow)
{
    if (!fs::exists(VSL_GW_SIM)) GTEST_SKIP() << "the simulated Greaseweazle was not built";
    if (std::system("command -v curl >/dev/null") != 0) GTEST_SKIP() << "curl is needed";
    const fs::path blank = m_dir / "blank.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "blank.adf", blank);
    const std::string token = "floppy-walk-token";
    enum class Way { Detach, StopTool, Exit };
    struct Case {
        const char* name;
        Way way;
    };
    for (const Case& c : {Case{"detach", Way::Detach}, Case{"stop tool", Way::StopTool}, Case{"exit", Way::Exit}}) {
        SCOPED_TRACE(c.name);
        vsl::test::GwSimProcess sim(VSL_GW_SIM, {"--trickle-in-read", "1", "--trickle-ms", "300",
                                                 (fs::path(VSL_TESTDATA_DIR) / "adf" / "g1a30c.adf").string()});
        ASSERT_FALSE(sim.Port().empty()) << "gw-sim did not start";
        // The simulator's lines are read on a thread of their own, so that a wait for one can end.
        auto trickling = std::async(std::launch::async, [&] { return sim.WaitForLine("gw-sim: trickled 2"); });
        // Should the walk end early, the simulator ends first, so that the wait for its line ends too.
        struct SimulatorFirst {
            vsl::test::GwSimProcess& sim;
            ~SimulatorFirst() { sim.Stop(); }
        } simulatorFirst{sim};
        const std::string slot =
            R"({"hardwareType":1,"comPort":"PORT","bridgeMode":0,"bridgeDensity":0,"driveCable":0,)"
            R"("autoCache":true,"smartSpeed":true,"allowWrites":false})";
        // The first run types the simulator's port into the window; the others start with it set.
        const bool typed = c.way == Way::Detach;
        std::string live = slot;
        live.replace(live.find("PORT"), 4, typed ? "" : sim.Port());
        std::string none = slot;
        none.replace(none.find("PORT"), 4, "");
        const std::string prefs = ",\"showLiveFloppy\":true,\"fbAssignedDrive\":0,\"fbSlots\":[" + live + "," + none +
                                  "," + none + "," + none + "]";
        // Each run starts from the same window layout, not the one the run before left.
        std::error_code ignored;
        fs::remove(m_dir / "profile" / "window_layout.ini", ignored);
        const int mcpPort = vsl::test::FreeLoopbackPort();
        ASSERT_GT(mcpPort, 0);
        LaunchWithDump(prefs, {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=" + blank.string(),
                               "--run", "--mute", "--mcp-port", std::to_string(mcpPort), "--mcp-token", token});
        ASSERT_TRUE(WaitFor([&] { return State("DF0") == "image"; }, 120s)) << Dump("floppy_drives.txt");
        // The machine's window takes the front in the first frames of its machine (started from the
        // command line), and a click of the user's ends that: the walk reaches for the Floppy Drives
        // window once the Amiga's has come in front, as a user sees it do, never in the frames before,
        // where a click meant for the other window lands on the Amiga's picture.
        ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "Amiga Emulator").focused; }, 120s))
            << Dump("windows.txt");
        if (typed) {
            // A path the port list does not offer, typed: Enter takes it.
            ASSERT_TRUE(ShowLivePanel("DF0")) << Dump("floppy_drives.txt");
            for (int attempt = 0;
                 attempt < 3 && Row("port", "DF0") != std::vector<std::string>{"port", "DF0", sim.Port()}; ++attempt) {
                ASSERT_TRUE(ClickControl("portpath")) << Dump("floppy_drives.txt");
                Input("key ctrl+a");
                Input("type --delay 40 '" + sim.Port() + "'");
                Input("key Return");
                WaitFor([&] { return Row("port", "DF0").size() == 3 && Row("port", "DF0")[2] == sim.Port(); }, 30s);
            }
            ASSERT_EQ(Row("port", "DF0"), (std::vector<std::string>{"port", "DF0", sim.Port()}))
                << Dump("floppy_drives.txt");
        }
        ASSERT_TRUE(ShowLivePanel("DF0")) << Dump("floppy_drives.txt");
        ASSERT_TRUE(ClickControl("attach")) << Dump("floppy_drives.txt") << Dump("windows.txt");
        ASSERT_TRUE(WaitFor([&] { return State("DF0") == "live drive"; }, 120s)) << Dump("floppy_drives.txt");
        // The machine reads DF0: the read trickles.
        ASSERT_EQ(trickling.wait_for(300s), std::future_status::ready) << "the machine never read the live drive";
        ASSERT_FALSE(trickling.get().empty()) << "gw-sim ended";

        // The window draws: a frame takes the pointer where it was moved.
        int spot = 0;
        const auto drawing = [&] {
            const int x = 30 + 10 * (++spot % 2), y = 1120;
            Input("mousemove " + std::to_string(x) + " " + std::to_string(y));
            return WaitFor(
                [&] {
                    const auto cells = Cells(ReadText(m_dir / "dump" / "pointer.txt"));
                    return cells.size() >= 3 && cells[1] == std::to_string(x) && cells[2] == std::to_string(y);
                },
                120s);
        };
        ASSERT_TRUE(drawing());
        switch (c.way) {
        case Way::Detach:
            ASSERT_TRUE(ClickControl("detach"));
            ASSERT_TRUE(WaitFor([&] { return State("DF0") == "image"; }, 120s)) << Dump("floppy_drives.txt");
            EXPECT_EQ(Message("DF0"), "DF0 is file-backed again: blank.adf is in the drive.");
            break;
        case Way::StopTool: {
            std::ofstream(m_dir / "stop.json") << R"({"name":"stop"})";
            const std::string answer = vsl::test::Shell(
                "curl -s --max-time 120 -w '\\n%{http_code}' -H 'X-Vislanto-Token: " + token + "' --data-binary @'" +
                (m_dir / "stop.json").string() + "' http://127.0.0.1:" + std::to_string(mcpPort) + "/tool");
            EXPECT_NE(answer.find("\n200"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("error"), std::string::npos) << answer;
            ASSERT_TRUE(WaitFor([&] { return State("DF0") != "live drive"; }, 120s)) << Dump("floppy_drives.txt");
            break;
        }
        case Way::Exit:
            ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
            ASSERT_TRUE(m_program.WaitForExitFor(120000)) << "the program did not end";
            break;
        }
        if (c.way != Way::Exit) {
            ASSERT_TRUE(drawing()) << "the window stopped drawing";
            ASSERT_TRUE(
                Screenshot(std::string("floppy_walk_trickle_") + (c.way == Way::Detach ? "detach" : "stop") + ".png"));
        }
        // The simulator never stopped trickling: nothing waited for its read to end.
        EXPECT_TRUE(sim.Running());
        EXPECT_FALSE(sim.WaitForLine("gw-sim: trickled").empty()) << "gw-sim stopped trickling";
        if (c.way != Way::Exit) {
            ::kill(m_program.Pid(), SIGTERM);
            ASSERT_TRUE(m_program.WaitForExitFor(120000));
        }
        m_program.Reap();
    }
}

// One document is in one drive at a time, in the real program with the machine running: first.adf
// (named first on the command line) in DF0, second.adf put into DF1 by a click on its row in the
// Floppy Drives window. Every face that would put second.adf into another drive is refused with the
// sentence naming DF1: the tools' run_document, the console's DOCS 2 and LOAD d2 run by the tools, and
// the window's Mount file... for DF0 (the desktop's chooser, a stand-in zenity, answers second.adf).
// After each, the machine's own drive report (the console's LIVE table, the core's word on each
// drive's disk) and the window's rows show DF0 and DF1 with their disks and DF2 and DF3 empty, and cmp
// finds both files as they were. The error box is kept as a screenshot and was looked at.
TEST_F(FloppyDrivesWalkTest, ADocumentInADriveIsRefusedAnotherByTheToolsTheConsoleAndTheWindow)
{
    if (std::system("command -v curl >/dev/null && command -v jq >/dev/null") != 0)
        GTEST_SKIP() << "curl and jq are needed";
    const fs::path first = m_dir / "first.adf";
    const fs::path second = m_dir / "second.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", first);
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", second);
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << second.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const std::string token = "floppy-walk-token";
    const int mcpPort = vsl::test::FreeLoopbackPort();
    ASSERT_GT(mcpPort, 0);
    LaunchWithDump(",\"showLiveFloppy\":true,\"fbAssignedDrive\":1",
                   {Program().string(), "--profile", (m_dir / "profile").string(), first.string(), second.string(),
                    "--run", "--mute", "--mcp-port", std::to_string(mcpPort), "--mcp-token", token},
                   {"PATH=" + chooser.string() + ":" + std::getenv("PATH")});
    int calls = 0;
    // A tool's answer as jq prints its text: the console's output, else the error.
    const auto tool = [&](const std::string& call) {
        const fs::path body = m_dir / ("call" + std::to_string(++calls) + ".json");
        std::ofstream(body) << call;
        return vsl::test::Shell("curl -s --max-time 120 -H 'X-Vislanto-Token: " + token + "' --data-binary @'" +
                                body.string() + "' http://127.0.0.1:" + std::to_string(mcpPort) +
                                "/tool | jq -r '.output // .error // .'");
    };
    // The Media column of the console's LIVE table for the four drives, "yes" or "no" each.
    const auto media = [&] {
        std::istringstream lines(tool(R"({"name":"exec_console","args":{"cmd":"LIVE"}})"));
        std::string seen;
        for (std::string text; std::getline(lines, text);) {
            std::istringstream words(text);
            std::vector<std::string> cells;
            for (std::string word; words >> word;) cells.push_back(word);
            if (cells.size() >= 5 && cells[0].size() == 3 && cells[0].rfind("DF", 0) == 0 && cells[1] == "file")
                seen += cells[0] + ":" + cells[4] + " ";
        }
        return seen;
    };
    const auto disk = [&](const std::string& slot) {
        const auto cells = Row("disk", slot);
        return cells.size() == 3 ? cells[2] : std::string();
    };
    ASSERT_TRUE(WaitFor([&] { return disk("DF0") == "first.adf"; }, 120s)) << Dump("floppy_drives.txt");
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "FloppyDrives").width > 0; })) << Dump("windows.txt");

    // second.adf (the second document) into DF1, by a click on its row.
    for (int attempt = 0; attempt < 3 && disk("DF1").empty(); ++attempt) {
        if (!Shows("DF1", "image")) {
            ASSERT_TRUE(ClickControl("chip.DF1")) << Dump("floppy_drives.txt");
            ASSERT_TRUE(WaitFor([&] { return !Row("selected", "DF1").empty(); })) << Dump("floppy_drives.txt");
            if (!Shows("DF1", "image")) {
                ASSERT_TRUE(ClickControl("tab.image")) << Dump("floppy_drives.txt");
            }
        }
        ASSERT_TRUE(ClickControl("doc.2")) << Dump("floppy_drives.txt");
        WaitFor([&] { return !disk("DF1").empty(); }, 30s);
    }
    ASSERT_EQ(disk("DF1"), "second.adf") << Dump("floppy_drives.txt");
    const std::string both = "DF0:yes DF1:yes DF2:no DF3:no ";
    ASSERT_TRUE(WaitFor([&] { return media() == both; }, 120s)) << media();

    const std::string sentence = "Already mounted in DF1. Eject it there first.";
    const auto unchanged = [&] {
        EXPECT_EQ(disk("DF0"), "first.adf") << Dump("floppy_drives.txt");
        EXPECT_EQ(disk("DF1"), "second.adf") << Dump("floppy_drives.txt");
        for (const char* empty : {"DF2", "DF3"}) EXPECT_EQ(disk(empty), "") << Dump("floppy_drives.txt");
        EXPECT_EQ(media(), both);
    };
    struct Face {
        const char* name;
        const char* call;
    };
    for (const Face& face : {Face{"run_document", R"({"name":"run_document","args":{"index":1}})"},
                             Face{"console DOCS 2", R"({"name":"exec_console","args":{"cmd":"DOCS 2"}})"},
                             Face{"console LOAD d2", R"({"name":"exec_console","args":{"cmd":"LOAD d2"}})"}}) {
        SCOPED_TRACE(face.name);
        const std::string answer = tool(face.call);
        EXPECT_NE(answer.find(sentence), std::string::npos) << answer;
        unchanged();
    }

    // The window's Mount file... for DF0, answered with second.adf.
    for (int attempt = 0; attempt < 3 && Dump("error.txt").find(sentence) == std::string::npos; ++attempt) {
        if (!Shows("DF0", "image")) {
            ASSERT_TRUE(ClickControl("chip.DF0")) << Dump("floppy_drives.txt");
            ASSERT_TRUE(WaitFor([&] { return !Row("selected", "DF0").empty(); })) << Dump("floppy_drives.txt");
            if (!Shows("DF0", "image")) {
                ASSERT_TRUE(ClickControl("tab.image")) << Dump("floppy_drives.txt");
            }
        }
        ASSERT_TRUE(ClickControl("mount")) << Dump("floppy_drives.txt");
        WaitFor([&] { return Dump("error.txt").find(sentence) != std::string::npos; }, 30s);
    }
    EXPECT_EQ(Dump("error.txt").find(sentence), 0u) << Dump("error.txt");
    // The box is on the screen once a frame after it drew it has been shown.
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "Error").width > 0; })) << Dump("windows.txt");
    Input("mousemove 20 1100");
    // On the screen: the box's blue title bar in the picture taken.
    ASSERT_TRUE(WaitFor([&] {
        const DrawnWindow box = WindowDrawn(m_dir / "dump", "Error");
        if (box.width <= 0 || !Screenshot("floppy_walk_second_drive_refused.png")) return false;
        const std::string title = std::to_string(box.width) + "x16+" + std::to_string(vsl::test::kWindowX + box.x) +
                                  "+" + std::to_string(vsl::test::kWindowY + box.y + 2);
        return PixelsWhere(Screenshots() / "floppy_walk_second_drive_refused.png", title,
                           [](const vsl::test::PixelColour& c) { return c.b > c.r + 0.25; }) > box.width * 4;
    }));
    unchanged();
    for (const auto& [copy, original] : {std::pair{first, "testofs.adf"}, std::pair{second, "testffs.adf"}}) {
        const fs::path source = fs::path(VSL_TESTDATA_DIR) / "adf" / original;
        EXPECT_EQ(std::system(("cmp -s '" + copy.string() + "' '" + source.string() + "'").c_str()), 0) << copy;
    }
}

}  // namespace
}  // namespace floppy_drives_walk
