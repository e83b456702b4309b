// The menu's services without a frame: the desktop file chooser run as a real child process (fake
// chooser programs written as shell scripts), the browser opener's address rules and worker, and
// the binding of the menu record to the settings and the workspace list.

#include "core/settings/UserPreferences.h"
#include "core/settings/WorkspaceManager.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/HostPathDialog.h"
#include "ui/menu/MenuBinding.h"
#include "ui/menu/UrlOpener.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::ScreenProfile;
using vsl::core::UserPreferences;
using vsl::core::WorkspaceManager;
using vsl::ui::FileDialog;
using vsl::ui::FileDialogResult;
using vsl::ui::MainLayout;
using vsl::ui::MenuBinding;
using vsl::ui::UrlOpener;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vsl_menu_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Script(const std::string& name, const std::string& body)
    {
        const fs::path path = dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    fs::path dir;
};

using FileDialogTest = TempDir;

class UrlOpenerProcessTest : public TempDir {
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? path : "/usr/bin:/bin";
    }
    void TearDown() override
    {
        ::setenv("PATH", m_path.c_str(), 1);
        TempDir::TearDown();
    }
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Alive and not a zombie ("State:" of /proc/<pid>/status other than Z).
    static bool IsRunning(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
        return false;
    }
    std::string m_path;
};

TEST_F(FileDialogTest, ChoiceIsTheAbsolutePathAmongToolkitNoise)
{
    const std::string chooser = Script("chooser", "echo 'Gtk-Message: mapped without a transient parent' >&2\n"
                                                  "echo '/home/user/My Disks/game.adf'");
    const FileDialogResult result = FileDialog::RunCommands({{chooser}});
    EXPECT_EQ(result.status, FileDialogResult::Status::Chosen);
    EXPECT_EQ(result.path, "/home/user/My Disks/game.adf");
}

TEST_F(FileDialogTest, OutcomesOfTheChooserProgram)
{
    EXPECT_EQ(FileDialog::RunCommands({{Script("cancel", "exit 1")}}).status, FileDialogResult::Status::Cancelled);
    EXPECT_EQ(FileDialog::RunCommands({{Script("empty", "exit 0")}}).status, FileDialogResult::Status::Cancelled)
        << "status 0 without a path chooses nothing";
    const FileDialogResult crashed = FileDialog::RunCommands({{Script("crash", "echo broken; kill -SEGV $$")}});
    EXPECT_EQ(crashed.status, FileDialogResult::Status::Failed);
    EXPECT_NE(crashed.error.find("broken"), std::string::npos);

    // A missing program makes way for the next; none at all leaves it to the program's own dialog.
    const std::string missing = (dir / "no-such-chooser").string();
    const std::string second = Script("second", "echo /tmp/x.adf");
    EXPECT_EQ(FileDialog::RunCommands({{missing}, {second}}).path, "/tmp/x.adf");
    EXPECT_EQ(FileDialog::RunCommands({{missing}}).status, FileDialogResult::Status::Unavailable);
}

TEST(FileDialogHook, ReplacesTheChooserUntilCleared)
{
    FileDialog::SetHook([](FileDialog::Kind kind) {
        return FileDialogResult{FileDialogResult::Status::Chosen,
                                kind == FileDialog::Kind::ChooseFolder ? "/folder" : "/file", ""};
    });
    EXPECT_EQ(FileDialog::Run(FileDialog::Kind::ChooseFolder).path, "/folder");
    EXPECT_EQ(FileDialog::Run(FileDialog::Kind::OpenFile).path, "/file");
    FileDialog::SetHook({});
    EXPECT_EQ(FileDialog::Commands(FileDialog::Kind::OpenFile).front().front(), "zenity");
}

// Save As starts in the folder of the document's file with its name as an ADF; a document without
// a file (a download, a new disk) suggests its name, or "disk.adf", in the user's home folder, never
// in the working folder (the program's own). The other save dialogs follow the same rule.
TEST(FileDialogCommands, SaveAsStartsBesideTheDocumentsFileElseInTheHomeFolder)
{
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved != nullptr ? saved : "";
    setenv("HOME", "/home/tester", 1);
    struct Case {
        std::string current;
        std::string suggested;
    };
    for (const Case& c : {Case{"/home/user/disks/game.dms", "/home/user/disks/game.adf"},
                          Case{"/home/user/work disk.adf", "/home/user/work disk.adf"},
                          Case{"/home/user/archive.zip", "/home/user/archive.adf"}, Case{"", "/home/tester/disk.adf"},
                          Case{"Listed Game (1990)(Maker).zip", "/home/tester/Listed Game (1990)(Maker).adf"}}) {
        const auto commands = FileDialog::Commands(FileDialog::Kind::SaveAdf, c.current);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_NE(std::find(commands[0].begin(), commands[0].end(), "--filename=" + c.suggested), commands[0].end())
            << c.current;
        EXPECT_EQ(commands[1].at(2), c.suggested) << c.current;
    }
    const auto session = FileDialog::Commands(FileDialog::Kind::SaveSession, "");
    EXPECT_NE(std::find(session[0].begin(), session[0].end(), "--filename=/home/tester/session.visl"),
              session[0].end());
    // A recording's chooser starts where its file is, a bare name in the home folder.
    for (const auto& [current, suggested] :
         std::vector<std::pair<std::string, std::string>>{{"", "/home/tester/capture.gif"},
                                                          {"walk.mp4", "/home/tester/walk.mp4"},
                                                          {"/films/demo.mkv", "/films/demo.mkv"}}) {
        const auto recording = FileDialog::Commands(FileDialog::Kind::SaveRecording, current);
        ASSERT_EQ(recording.size(), 2u);
        EXPECT_NE(std::find(recording[0].begin(), recording[0].end(), "--filename=" + suggested), recording[0].end())
            << current;
        EXPECT_NE(std::find(recording[0].begin(), recording[0].end(), "--confirm-overwrite"), recording[0].end());
        EXPECT_EQ(recording[1].at(2), suggested) << current;
    }
    vsl::core::HostPathRequest request;
    request.kind = vsl::core::HostPathRequest::Kind::SaveFile;
    request.suggestedName = "blocks.bin";
    const auto save = vsl::ui::HostPathDialog::Commands(request);
    EXPECT_NE(std::find(save[0].begin(), save[0].end(), "--filename=/home/tester/blocks.bin"), save[0].end());
    if (saved != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(UrlOpener, OnlyPlainWebAddressesAreOpenable)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/docs/ai.html", true},
        {"HTTP://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"-https://example.org/", false},
        {"", false},
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(UrlOpener::IsOpenableUrl(url), openable) << url;
}

// The program's own pages are opened as file addresses: only HTML pages, so that no other file or
// handler is reached through the opener; a path's blanks and other bytes are escaped.
TEST(UrlOpener, OnlyFileAddressesOfHtmlPagesAreOpenablePages)
{
    const std::pair<const char*, bool> cases[] = {
        {"file:///opt/vislanto/guides/ai.html", true},
        {"FILE:///opt/guides/index.html", true},
        {"file:///etc/passwd", false},
        {"file:///opt/guides/run.desktop", false},
        {"file:///opt/guides/a.html.sh", false},
        {"file://host/opt/guides/ai.html", false},
        {"file:///opt/my guides/ai.html", false},
        {"file:///opt/guides/ai.html?x=1.html", false},
        {"file:///opt/guides/ai.html#top.html", false},
        {"file:///.html", false},
        {"https://example.org/docs/ai.html", false},
        {"", false},
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(UrlOpener::IsOpenablePage(url), openable) << url;

    const std::pair<const char*, const char*> addresses[] = {
        {"/opt/vislanto/guides/ai.html", "file:///opt/vislanto/guides/ai.html"},
        {"/home/a b/guides/index.html", "file:///home/a%20b/guides/index.html"},
        {"/tmp/50%#?/x.html", "file:///tmp/50%25%23%3F/x.html"},
        {"/tmp/\xc3\xa9t\xc3\xa9/x.html", "file:///tmp/%C3%A9t%C3%A9/x.html"},
        {"guides/ai.html", ""},
        {"", ""},
    };
    for (const auto& [path, address] : addresses) {
        EXPECT_EQ(UrlOpener::PageAddress(path), address) << path;
        if (address[0] != '\0') {
            EXPECT_TRUE(UrlOpener::IsOpenablePage(address)) << address;
        }
    }
}

TEST(UrlOpener, RunsXdgOpenOffTheCallingThreadInItsOwnSessionAndWaitsForIt)
{
    std::mutex mutex;
    std::vector<std::vector<std::string>> commands;
    std::vector<std::thread::id> threads;
    {
        UrlOpener opener([&](const std::vector<std::string>& args) {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(args);
            threads.push_back(std::this_thread::get_id());
            return 0;
        });
        EXPECT_FALSE(opener.Open("file:///etc/passwd"));
        EXPECT_TRUE(opener.Open("https://example.org/docs/"));
        opener.WaitUntilSettled();
        EXPECT_TRUE(opener.Open("file:///opt/guides/ai.html"));
        opener.WaitUntilSettled();
        EXPECT_FALSE(opener.TakeFailure().has_value());
    }
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"setsid", "-w", "xdg-open", "https://example.org/docs/"}));
    EXPECT_EQ(commands[1], (std::vector<std::string>{"setsid", "-w", "xdg-open", "file:///opt/guides/ai.html"}));
    for (const std::thread::id& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

// Each launch's outcome from its runner's answer: 0 and "still running" opened the page, every other
// answer is a failure kept with its page and a sentence saying why, one for each launch that failed.
// A launch that is slow to fail does not hold up the others.
TEST(UrlOpener, EveryLaunchThatEndsBadlyIsAFailureWithItsPageAndWhy)
{
    struct Case {
        const char* url;
        int status;
        const char* reason;  // empty: opened
    };
    const Case cases[] = {
        {"https://example.org/opened", 0, ""},
        {"https://example.org/running", UrlOpener::kStillRunning, ""},
        {"https://example.org/no-browser", 3, "xdg-open found no browser to open it with."},
        {"https://example.org/browser-failed", 4, "The browser xdg-open chose did not start."},
        {"https://example.org/not-installed", 127, "xdg-open is not installed."},
        {"https://example.org/not-started", -1, "The program setsid, which starts xdg-open, could not be run."},
        {"https://example.org/killed", 137, "xdg-open was ended by signal 9."},
        {"https://example.org/odd", 9, "xdg-open ended with status 9."},
    };
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    int woken = 0;
    std::map<std::string, std::string> failures;
    {
        UrlOpener opener([&](const std::vector<std::string>& args) {
            const std::string url = args.back();
            // The first launch answers only once every other one has settled.
            if (url == cases[0].url) {
                std::unique_lock<std::mutex> lock(mutex);
                release.wait(lock, [&] { return released; });
            }
            for (const Case& row : cases)
                if (url == row.url) return row.status;
            return 0;
        });
        opener.SetOnFailure([&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++woken;
        });
        for (const Case& row : cases) ASSERT_TRUE(opener.Open(row.url)) << row.url;
        const auto failuresTaken = [&] {
            while (const std::optional<UrlOpener::Failure> failure = opener.TakeFailure())
                failures[failure->url] = failure->reason;
        };
        // Everything but the held launch settles while it waits.
        for (;;) {
            failuresTaken();
            std::lock_guard<std::mutex> lock(mutex);
            if (woken == 6 && failures.size() == 6u) break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        release.notify_all();
        opener.WaitUntilSettled();
        failuresTaken();
        EXPECT_FALSE(opener.TakeFailure().has_value()) << "a failure was handed out twice";
    }
    EXPECT_EQ(woken, 6);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.url);
        const auto found = failures.find(row.url);
        if (row.reason[0] == '\0') {
            EXPECT_EQ(found, failures.end());
        } else {
            ASSERT_NE(found, failures.end());
            EXPECT_EQ(found->second, row.reason);
        }
    }
}

// The real launch, through setsid and a stand-in xdg-open first on PATH: one that fails is reported
// with its page; one that succeeds gets the address as its only argument and is no failure; one
// that is still running when its chance ends (it waits on a pipe, as xdg-open waits on a browser)
// opened the page, and is collected once it ends; with no xdg-open at all, that is what is said.
TEST_F(UrlOpenerProcessTest, AFailingXdgOpenIsReportedAndOneThatSucceedsOrStaysIsNot)
{
    const std::string url = "file:///opt/vislanto/guides/getting-started.html";
    const std::string noted = (dir / "noted.txt").string();
    const std::string fifo = (dir / "hold").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string body;  // empty: no xdg-open on PATH
        int chanceMs;
        const char* reason;
    };
    const Case cases[] = {
        {"fails", "echo 'xdg-open: no method available' >&2\nexit 3", UrlOpener::kLaunchChanceMs,
         "xdg-open found no browser to open it with."},
        {"succeeds", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + noted + "'", UrlOpener::kLaunchChanceMs, ""},
        {"stays", "echo $$ > '" + noted + ".pid'\nread line < '" + fifo + "'\nexit 4", 0, ""},
        {"missing", "", UrlOpener::kLaunchChanceMs, "xdg-open is not installed."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const fs::path bin = dir / row.name;
        fs::create_directories(bin);
        fs::create_symlink("/usr/bin/setsid", bin / "setsid");
        if (!row.body.empty()) {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << row.body << "\n";
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        ::setenv("PATH", bin.c_str(), 1);
        UrlOpener opener({}, row.chanceMs);
        ASSERT_TRUE(opener.Open(url));
        opener.WaitUntilSettled();
        ::setenv("PATH", m_path.c_str(), 1);
        const std::optional<UrlOpener::Failure> failure = opener.TakeFailure();
        if (row.reason[0] == '\0') {
            EXPECT_FALSE(failure.has_value()) << failure->reason;
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->url, url);
            EXPECT_EQ(failure->reason, row.reason);
        }
    }
    // The page reached xdg-open whole, as its one argument.
    EXPECT_EQ(ReadText(noted), "1|" + url + "\n");
    // The launch still running was left to run: it ends when the pipe is written, and is collected
    // (its process is gone, not left as a zombie).
    std::string pidText;
    while (pidText.empty() || pidText.back() != '\n') {
        pidText = ReadText(noted + ".pid");
        std::this_thread::yield();
    }
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    EXPECT_TRUE(IsRunning(pid));
    std::ofstream(fifo) << "go\n";
    while (fs::exists("/proc/" + std::to_string(pid))) std::this_thread::yield();
}

class MenuBindingTest : public TempDir {
protected:
    void SetUp() override
    {
        TempDir::SetUp();
        prefs = std::make_unique<UserPreferences>(dir / "user_prefs.json");
        workspaces = std::make_unique<WorkspaceManager>(dir / "workspaces.json");
        for (const char* name : {"Tosec", "Debug", "Lores only"}) {
            WorkspaceManager::Workspace workspace;
            workspace.name = name;
            workspace.layouts[std::string(name) == "Lores only" ? ScreenProfile::Lores : ScreenProfile::Hires] = {};
            workspaces->workspaces.push_back(workspace);
        }
        sources.preferences = prefs.get();
        sources.workspaces = workspaces.get();
        sources.getScreenProfile = [] { return ScreenProfile::Hires; };
    }
    MainLayout::DrawContext Fill(MenuBinding& binding)
    {
        MainLayout::DrawContext context;
        binding.Fill(context);
        return context;
    }

    std::unique_ptr<UserPreferences> prefs;
    std::unique_ptr<WorkspaceManager> workspaces;
    MenuBinding::Sources sources;
};

TEST_F(MenuBindingTest, WorkspaceMenuShowsTheWorkspaceInForceAndAsksForSwitches)
{
    std::string active = "Tosec";
    std::vector<std::string> requested;
    sources.activeWorkspace = [&] { return active; };
    sources.requestWorkspace = [&](const std::string& name) { requested.push_back(name); };
    MenuBinding binding(sources);
    auto context = Fill(binding);
    EXPECT_EQ(context.workspaceMenu.names, (std::vector<std::string>{"Tosec", "Debug", "Lores only"}));
    EXPECT_EQ(context.workspaceMenu.scaledWorkspaces, std::vector<std::string>{"Lores only"});
    EXPECT_EQ(context.workspaceMenu.activeName, "Tosec");
    EXPECT_FLOAT_EQ(context.workspaceMenu.transitionDuration, 0.6f);

    context.workspaceMenu.onLoadWorkspace("Debug");
    EXPECT_EQ(requested, std::vector<std::string>{"Debug"});
    EXPECT_EQ(Fill(binding).workspaceMenu.activeName, "Tosec") << "a request alone changes nothing shown";
    active = "Debug";
    EXPECT_EQ(Fill(binding).workspaceMenu.activeName, "Debug");

    context.workspaceMenu.onSetTransitionDuration(1.5f);
    EXPECT_FLOAT_EQ(UserPreferences(dir / "user_prefs.json").prefs.transitionDuration, 1.5f);

    // A workspace service that is missing leaves its rows disabled.
    MenuBinding bare(MenuBinding::Sources{});
    auto bareContext = Fill(bare);
    EXPECT_FALSE(bareContext.workspaceMenu.onLoadWorkspace);
    EXPECT_FALSE(bareContext.workspaceMenu.onDeleteWorkspace);
    EXPECT_TRUE(bareContext.workspaceMenu.names.empty());
}

TEST_F(MenuBindingTest, RenameToItsOwnNameIsNotPassedOn)
{
    std::vector<std::string> renames;
    sources.renameWorkspace = [&](const std::string& oldName, const std::string& newName, std::string& error) {
        renames.push_back(oldName + ">" + newName);
        error = "A workspace with that name exists.";
        return false;
    };
    MenuBinding binding(sources);
    auto context = Fill(binding);
    context.workspaceMenu.onRenameWorkspace("Debug", "Debug");
    context.workspaceMenu.onRenameWorkspace("Debug", "Tosec");
    EXPECT_EQ(renames, std::vector<std::string>{"Debug>Tosec"});
}

TEST_F(MenuBindingTest, ControllersAreRebuiltOnlyWhenDirtyAndTypesAreStored)
{
    int asked = 0;
    std::vector<MenuBinding::ConnectedController> connected{{3, "Pad", 1}, {4, "Stick", 0}};
    sources.getConnectedControllers = [&] {
        ++asked;
        return connected;
    };
    std::vector<std::string> applied;
    sources.setEmulatorControllerType = [&](const std::string& name, const std::string& type) {
        applied.push_back(name + "=" + type);
    };
    MenuBinding binding(sources);
    auto context = Fill(binding);
    ASSERT_EQ(context.controller.controllers.size(), 2u);
    EXPECT_EQ(context.controller.controllers[0].type, "CD32 Controller");
    EXPECT_EQ(context.controller.controllers[1].type, "Standard Joystick");
    Fill(binding);
    EXPECT_EQ(asked, 1);

    connected[1].kind = 1;
    context.controller.onSetControllerType("Stick", "CD32 Controller");
    EXPECT_EQ(applied, std::vector<std::string>{"Stick=CD32 Controller"});
    EXPECT_EQ(UserPreferences(dir / "user_prefs.json").prefs.controllerTypes.at("Stick"), "CD32 Controller");
    EXPECT_EQ(Fill(binding).controller.controllers[1].type, "CD32 Controller");
    EXPECT_EQ(asked, 2);

    // Without an emulator view there are no controllers and no keyboard joystick.
    MenuBinding bare(MenuBinding::Sources{});
    auto bareContext = Fill(bare);
    EXPECT_TRUE(bareContext.controller.controllers.empty());
    EXPECT_FALSE(bareContext.controller.keyboardJoystick);
    EXPECT_FALSE(bareContext.controller.onSetKeyboardJoystick);
}

TEST_F(MenuBindingTest, ProfileOfferAndOnboardingDecision)
{
    int onboarding = 0;
    sources.maybeStartOnboarding = [&] { ++onboarding; };
    sources.suggestedProfile = ScreenProfile::Lores;
    MenuBinding binding(sources);
    auto context = Fill(binding);
    EXPECT_TRUE(context.workspaceMenu.suggestProfile);
    EXPECT_EQ(context.workspaceMenu.suggestedProfile, ScreenProfile::Lores);
    EXPECT_EQ(onboarding, 0);

    prefs->prefs.screenProfile = "lores";
    EXPECT_FALSE(Fill(binding).workspaceMenu.suggestProfile);
    Fill(binding);
    EXPECT_EQ(onboarding, 1) << "decided once per run";

    sources.replayingScenario = true;
    prefs->prefs.screenProfile.clear();
    MenuBinding replay(sources);
    EXPECT_FALSE(Fill(replay).workspaceMenu.suggestProfile);

    sources.replayingScenario = false;
    sources.windowHidden = true;
    prefs->prefs.screenProfile = "hires";
    MenuBinding hidden(sources);
    Fill(hidden);
    EXPECT_EQ(onboarding, 1);
}

TEST(MenuBindingRows, CustomConfigurationNamesAreFileStems)
{
    const auto rows = MenuBinding::CustomConfigurationRows({"/cfg/A1200 fast.json", "/cfg/plain"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"A1200 fast", "/cfg/A1200 fast.json"}));
    EXPECT_EQ(rows[1].first, "plain");
}

}  // namespace
