#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/app/ZevrokReadWait.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_profile = fs::temp_directory_path() / ("vsl_app_" + std::to_string(getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_profile);
        vsl::core::SetProfileFolder(m_profile);
        m_log.Start();
    }
    void TearDown() override
    {
        m_log.Stop();
        vsl::core::SetProfileFolder({});
        vsl::core::GetLaunchOptions() = vsl::core::LaunchOptions{};
        vsl::core::PrivateFeaturesFlag() = false;
        fs::remove_all(m_profile);
    }

    size_t Count(const std::string& line) const { return m_log.Count(line); }

    fs::path m_profile;
    vsl::test::WorkerLogCapture m_log;
};

TEST_F(ApplicationTest, ReadsTheSettingsOfTheProfileFolderBeforeAnyWindowExists)
{
    std::ofstream(m_profile / "user_prefs.json") << R"({"windowWidth": 900, "windowX": 12, "maximized": true})";
    vsl::core::Application app;
    EXPECT_EQ(app.GetUserPreferences().prefs.windowWidth, 900);
    EXPECT_EQ(app.GetUserPreferences().prefs.windowX, 12);
    EXPECT_TRUE(app.GetUserPreferences().prefs.maximized);
    EXPECT_EQ(app.GetWindow(), nullptr);
    EXPECT_EQ(app.GetWindowedRect(), vsl::core::WindowRect{});
}

// The file the console's PARALLEL connects is kept in the settings: the next start prints into it again
// (it is created then, in the console's folder), and PARALLEL OFF is kept as well.
TEST_F(ApplicationTest, TheParallelPortsFileIsKeptForTheNextStart)
{
    fs::path printed;
    {
        vsl::core::Application app;
        app.GetUserPreferences().prefs.consoleFileFolder = (m_profile / "files").string();
        EXPECT_EQ(app.GetConsole()->RunCommandCapture("PARALLEL printer.txt"),
                  "Parallel port output appends to printer.txt.");
        printed = fs::weakly_canonical(m_profile / "files" / "printer.txt");
        EXPECT_EQ(app.GetEmulatorView()->GetEmulator().GetParallelOutput(), printed.string());
    }
    fs::remove(printed);
    {
        vsl::core::Application app;
        EXPECT_EQ(app.GetEmulatorView()->GetEmulator().GetParallelOutput(), printed.string());
        EXPECT_TRUE(fs::exists(printed)) << "the kept file was not opened at the start";
        EXPECT_EQ(app.GetConsole()->RunCommandCapture("PARALLEL OFF"), "Parallel port disconnected.");
    }
    vsl::core::Application app;
    EXPECT_EQ(app.GetEmulatorView()->GetEmulator().GetParallelOutput(), "");
}

// A register name clicked in the console opens the Custom Registers window at that register, with the
// register's documentation chosen there.
TEST_F(ApplicationTest, ARegisterNameClickedInTheConsoleOpensTheCustomRegistersWindowThere)
{
    vsl::core::Application app;
    vsl::ui::View* custom = app.GetViews().FindByIdentity("Custom Registers##debugger");
    ASSERT_NE(custom, nullptr);
    custom->Close();
    ASSERT_TRUE(app.GetConsole()->Terminal().onLinkClick);
    app.GetConsole()->Terminal().onLinkClick(0x180);
    EXPECT_TRUE(custom->IsOpen());
}

TEST_F(ApplicationTest, ExitIsConfirmedAtOnceWithNothingUnsavedAndShutdownMayRunTwice)
{
    vsl::core::Application app;
    EXPECT_FALSE(app.IsExitConfirmed());
    EXPECT_FALSE(app.HasUnsavedChanges());
    app.RequestExit();
    EXPECT_TRUE(app.IsExitConfirmed());
    app.Shutdown();
    app.Shutdown();
}

TEST_F(ApplicationTest, PrivateFeaturesFollowTheSettingOrTheLaunchOptionAndAreAnnouncedOnce)
{
    const std::string line = "Startup: private features (Zevrok, drOsk engine tools) shown";
    struct Case {
        bool setting, option, shown;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        std::ofstream(m_profile / "user_prefs.json") << (c.setting ? R"({"privateFeatures": true})" : "{}");
        vsl::core::GetLaunchOptions().privateFeatures = c.option;
        m_log.Clear();
        // The application takes the one log observer over and drops it at shutdown.
        m_log.Start();
        vsl::core::Application app;
        EXPECT_EQ(vsl::core::PrivateFeaturesFlag(), c.shown) << c.setting << c.option;
        EXPECT_EQ(Count(line), c.shown ? 1u : 0u) << c.setting << c.option;
    }
}

// Opening an image from the menu: it must mount; a good one joins the recent files (newest first),
// a missing or unreadable one does not and says why in the log.
TEST_F(ApplicationTest, OpenedImageMustMountBeforeItJoinsTheRecentFiles)
{
    const fs::path good = m_profile / "good.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", good);
    const fs::path empty = m_profile / "empty.adf";
    std::ofstream(empty).close();
    const fs::path missing = m_profile / "missing.adf";

    vsl::core::Application app;
    // The application takes the one log observer over; the test listens again.
    m_log.Start();
    EXPECT_TRUE(app.LoadAdf(good.string()));
    ASSERT_EQ(app.GetUserPreferences().prefs.recentFiles.size(), 1u);
    EXPECT_EQ(app.GetUserPreferences().prefs.recentFiles[0], good.string());

    EXPECT_FALSE(app.LoadAdf(empty.string()));
    EXPECT_EQ(Count("Failed to mount ADF: " + empty.string()), 1u);
    EXPECT_FALSE(app.LoadAdf(missing.string()));
    EXPECT_EQ(Count("Failed to open file: " + missing.string()), 1u);
    EXPECT_EQ(app.GetUserPreferences().prefs.recentFiles, std::vector<std::string>{good.string()});
    // Only the image that mounted is open afterwards.
    EXPECT_NE(app.GetActiveDocument(), nullptr);
    ASSERT_EQ(app.GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(app.GetDocumentService().Documents()[0]->path, good.string());
}

// A production document beside an opened floppy loads only while private features are on; one that
// does not load says why in the log and leaves no document.
TEST_F(ApplicationTest, TheProductionDocumentBesideADiskLoadsWithPrivateFeatures)
{
    const fs::path disk = m_profile / "demo.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    const fs::path document = m_profile / "demo.zevrok";
    std::ofstream(document) << R"({"zevrok": 1, "manifest": {"tracks": [{"name": "a"}, {"name": "b"}]},
        "keys": {"a": [{"row": 1}, {"row": 2}], "b": [{"row": 3}]}})";

    vsl::core::Application app;
    m_log.Start();
    ASSERT_TRUE(app.LoadAdf(disk.string()));
    EXPECT_EQ(app.GetZevrokDocument().Pack(), nullptr) << "private features are off";
    EXPECT_EQ(m_log.CountStartingWith("Zevrok"), 0u);

    vsl::core::GetLaunchOptions().privateFeatures = true;  // --private-features
    vsl::core::Application shown;
    m_log.Start();
    ASSERT_TRUE(shown.LoadAdf(disk.string()));
    ASSERT_TRUE(vsl::test::FinishZevrokRead(shown));
    ASSERT_NE(shown.GetZevrokDocument().Pack(), nullptr);
    EXPECT_EQ(shown.GetZevrokDocument().Pack()->path, document.string());
    EXPECT_EQ(Count("Zevrok: loaded 2 tracks, 3 keys from " + document.string()), 1u);

    // The only document in the folder, found for a second image, with a member twice.
    std::ofstream(document, std::ios::trunc) << R"({"zevrok": 1, "kit": "a", "kit": "b"})";
    const fs::path second = m_profile / "second.adf";
    fs::copy_file(disk, second);
    ASSERT_TRUE(shown.LoadAdf(second.string()));
    ASSERT_TRUE(vsl::test::FinishZevrokRead(shown));
    EXPECT_EQ(shown.GetZevrokDocument().Pack(), nullptr);
    EXPECT_EQ(shown.GetZevrokDocument().Error(),
              document.string() + ": the member \"kit\" appears twice in one object");
    EXPECT_EQ(Count("Zevrok: " + shown.GetZevrokDocument().Error()), 1u);
}

// The tracker session follows the active disk's document: its kit stays untrusted and runs nothing
// until the user trusts it, the trust is kept in the preferences file by the kit's identity, and a
// later run finds the same kit ready at once.
TEST_F(ApplicationTest, TheTrackerSessionRunsAKitOnlyAfterItWasTrustedAndRemembersIt)
{
    const fs::path disk = m_profile / "demo.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    std::ofstream(m_profile / "demo.zevrok") << R"({"zevrok": 1, "manifest": {"hash": "0x1"}, "kit": "kit/kit.json",
        "trusted": true})";
    fs::create_directories(m_profile / "kit");
    std::ofstream(m_profile / "kit" / "kit.json") << R"({"kit": 1, "commands": {"check": ["check.py"]}})";
    std::ofstream(m_profile / "kit" / "check.py")
        << "import json, sys\n"
           "rows = [{'song': 0, 'pos': 0, 'pattern': 0, 'row': r, 'pass': 0, 'frame': 6 * r, 'frames': 6} "
           "for r in range(4)]\n"
           "json.dump({'issues': [], 'rows': rows}, open(sys.argv[-1], 'w'))\n";
    std::ofstream(m_profile / "user_prefs.json") << R"({"zevrokPython": "python3"})";
    vsl::core::GetLaunchOptions().privateFeatures = true;
    using State = vsl::core::ZevrokSession::KitState;
    auto updateUntil = [](vsl::core::Application& app, const std::function<bool()>& condition, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            app.UpdateZevrok();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    auto readText = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string hash;
    {
        vsl::core::Application app;
        ASSERT_TRUE(app.LoadAdf(disk.string()));
        ASSERT_TRUE(vsl::test::FinishZevrokRead(app));
        vsl::core::ZevrokSession& session = app.GetZevrokSession();
        app.UpdateZevrok();
        ASSERT_EQ(session.GetKitState(), State::Untrusted) << session.KitError();
        hash = session.KitHash();
        session.RequestCheck();
        EXPECT_FALSE(updateUntil(
            app, [&] { return session.Busy() || session.Check().ok; }, 1.0))
            << "an untrusted kit ran";
        EXPECT_EQ(readText(m_profile / "user_prefs.json").find(hash), std::string::npos);
        session.TrustKit();  // the trust banner's click
        EXPECT_TRUE(updateUntil(
            app, [&] { return session.Check().ok; }, 60.0))
            << (session.CheckIssues().empty() ? "" : session.CheckIssues()[0].text);
        EXPECT_EQ(session.Check().rows.size(), 4u);
    }
    EXPECT_NE(readText(m_profile / "user_prefs.json").find(hash), std::string::npos);
    {
        vsl::core::Application again;
        ASSERT_TRUE(again.LoadAdf(disk.string()));
        ASSERT_TRUE(vsl::test::FinishZevrokRead(again));
        again.UpdateZevrok();
        vsl::core::ZevrokSession& session = again.GetZevrokSession();
        EXPECT_EQ(session.GetKitState(), State::Ready);
        EXPECT_TRUE(updateUntil(
            again, [&] { return session.Busy() || session.Check().ok; }, 60.0))
            << "a trusted kit checks once the tools are known";
    }
    EXPECT_FALSE(fs::exists(m_profile / "zevrok_temp")) << "the session's files go with it";
}

// The debugger's back-ends are built with the application: named states live in the profile's
// "states" folder, and with no machine running nothing is harvested or searched.
TEST_F(ApplicationTest, DebugBackendsLiveInTheProfileAndWaitForAMachine)
{
    vsl::core::Application app;
    vsl::core::EmulatorStateStore& states = app.GetStateStore();
    EXPECT_EQ(states.FilePath("before-boss"), m_profile / "states" / "before-boss.vlst");
    std::string error;
    ASSERT_TRUE(states.Save("before-boss", {1, 2, 3}, 7, "core 1", "", true, error)) << error;
    EXPECT_TRUE(fs::is_regular_file(m_profile / "states" / "before-boss.vlst"));
    uint64_t frame = 0;
    EXPECT_FALSE(app.GetDebugFrameHarvest().LastFrame(frame)) << "no frame without a machine";
    EXPECT_TRUE(app.GetDosBreakpoints().Rules().empty());
    uint32_t found = 0;
    uint64_t length = 0;
    EXPECT_FALSE(app.GetMemorySearcher().FindNext({'A'}, true, false, 0, found, length));
}

}  // namespace
