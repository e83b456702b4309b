// The real program, end to end: help, the core check at start-up, and a run under its own Xvfb
// that opens the window, is screenshot, is closed through the window manager's close message and
// saves its window geometry.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/import/PrivateTempDir.h"
#include "tests/amigacore/SerialBootBlock.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/ScreenShots.h"
#include "tests/app/WalkFixture.h"
#include "tests/capture/SmallDisk.h"
#include "tests/disk/VolumeChecker.h"
#include "tests/disk_import/TestImages.h"
#include "tests/documents/LocalHttpServer.h"
#include "tests/roms/RomFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kProgram = fs::path(VSL_BINARY_DIR) / "bin" / "vislanto";
const fs::path kCloseTool = VSL_CLOSE_WINDOW_TOOL;
const fs::path kTestCores = fs::path(VSL_BINARY_DIR) / "tests" / "cores";
const fs::path kScreenshots = fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";
const std::string kClearColour = "115,140,153";
// The middle of the main menu bar of a window whose top is at y 80, as in every test here.
constexpr int kMenuBarY = 90;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the process has a library whose file name begins with `name` in its memory (/proc/PID/maps).
bool LibraryMapped(pid_t pid, const std::string& name)
{
    std::istringstream maps(ReadFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) return true;
    }
    return false;
}

// One row of a file list as the program describes it (VSL_FILE_LIST_DUMP).
struct ListedRow {
    uint32_t key = 0;
    std::string path;  // folders end in "/"
    std::string size;
    std::string dataType;
    std::string flags;
    std::string date;
    std::string comment;
};

struct ListedDocument {
    std::string partition;  // the chosen partition's label, if any
    std::vector<ListedRow> rows;
};

std::optional<ListedDocument> ReadListing(const fs::path& file)
{
    if (!fs::exists(file)) return std::nullopt;
    ListedDocument doc;
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(line);
        if (cells.size() == 2 && cells[0] == "partition:") {
            doc.partition = cells[1];
        } else if (cells.size() == 7) {
            doc.rows.push_back({static_cast<uint32_t>(std::stoul(cells[0])), cells[1], cells[2], cells[3], cells[4],
                                cells[5], cells[6]});
        }
    }
    return doc;
}

// A child process with its output in files; killed if still running when destroyed.
class Child {
public:
    // display: the DISPLAY value, or empty to run without one. extraFd is handed to the child as
    // the same descriptor number (Xvfb's -displayfd). overrides ("NAME=value") replace the
    // variables of those names.
    Child(const std::vector<std::string>& argv, const fs::path& workDir, const fs::path& outputDir,
          const std::string& display, int extraFd = -1, const std::vector<std::string>& overrides = {})
        : m_stdout(outputDir / "stdout.txt"), m_stderr(outputDir / "stderr.txt")
    {
        std::vector<std::string> replaced{"DISPLAY="};
        for (const std::string& o : overrides) replaced.push_back(o.substr(0, o.find('=') + 1));
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            bool keep = true;
            for (const std::string& name : replaced) keep = keep && std::string(*e).rfind(name, 0) != 0;
            if (keep) env.emplace_back(*e);
        }
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        env.insert(env.end(), overrides.begin(), overrides.end());

        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_stdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        (void)extraFd;  // inherited as is: the test opens it without O_CLOEXEC
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Child()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    bool Running()
    {
        Poll();
        return m_pid > 0 && !m_status;
    }

    // Exit code, or nullopt when it did not end normally within the timeout (it is then killed).
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        if (Running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_status = -1;
            return std::nullopt;
        }
        if (!m_status || !WIFEXITED(*m_status)) return std::nullopt;
        return WEXITSTATUS(*m_status);
    }

    // Sends a signal to the running child.
    void Signal(int signal)
    {
        if (Running()) kill(m_pid, signal);
    }

    void Terminate()
    {
        if (Running()) {
            kill(m_pid, SIGTERM);
            Wait(5s);
        }
    }

    std::string Stdout() const { return ReadFile(m_stdout); }
    std::string Stderr() const { return ReadFile(m_stderr); }

private:
    void Poll()
    {
        if (m_pid <= 0 || m_status) return;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
    fs::path m_stdout;
    fs::path m_stderr;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("vsl_program_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "out");
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    }

    void TearDown() override
    {
        vsl::test::WalkFixture::WatchProgram({}, 0);
        m_shots.Discard(m_dir);
        m_shots.Flush();
        m_program.reset();
        // A failed walk keeps what the program wrote beside its screenshots: the log says where it was.
        if (HasFailure()) {
            const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::error_code ignored;
            fs::create_directories(kScreenshots, ignored);
            for (const char* name : {"stdout.txt", "stderr.txt"})
                fs::copy_file(m_dir / "out" / name, kScreenshots / (test + "_program_" + name),
                              fs::copy_options::overwrite_existing, ignored);
            // And the X server's messages, with whether it was still there (a program that could not
            // open its display points at the server).
            const fs::path xvfb = kScreenshots / (test + "_xvfb_stderr.txt");
            fs::copy_file(m_dir / "xvfb" / "stderr.txt", xvfb, fs::copy_options::overwrite_existing, ignored);
            if (m_xvfb) std::ofstream(xvfb, std::ios::app) << (m_xvfb->Running() ? "" : "(the X server had ended)\n");
        }
        m_closeTool.reset();
        StopXvfb();
        fs::remove_all(m_dir);
    }

    // Starts a private X server on a free display number (Xvfb picks it and reports it).
    void StartXvfb(const std::string& screen = "1600x1200x24")
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fs::create_directories(m_dir / "xvfb");
        // -r: no auto-repeat, as PrivateXvfb: a held key is never typed again while the walk is starved.
        m_xvfb.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                screen, "-nolisten", "tcp", "-noreset", "-r"},
                       fs::path(), m_dir / "xvfb", "", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(m_xvfb->Started());
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report a display: " << m_xvfb->Stderr();
        const std::string silent = vsl::test::WaitForXServer(number);
        ASSERT_TRUE(silent.empty()) << silent << "\nXvfb: " << m_xvfb->Stderr();
        m_display = ":" + number;
        // The shared paced input (WalkFixture) speaks to $DISPLAY; the children get m_display anyway.
        ASSERT_EQ(::setenv("DISPLAY", m_display.c_str(), 1), 0);
    }

    void StopXvfb()
    {
        if (m_xvfb) m_xvfb->Terminate();
        m_xvfb.reset();
    }

    // Runs the program with arguments; output goes to m_dir/out. With a dump folder in the environment
    // (VSL_FILE_LIST_DUMP), Click and PressFor wait for the frames of this run that took each step:
    // what an earlier run wrote there of the pointer, the keys and the frames is removed first.
    Child& Start(const fs::path& program, std::vector<std::string> args, const fs::path& workDir = {},
                 const std::vector<std::string>& environment = {})
    {
        // A port of its own for the HTTP API, not the user's 7474, which the in-process application
        // tests and any other suite on the machine bind too: one that finds it taken says so in its
        // menu bar and its log. First, since a test's arguments may end in an option without its value.
        if (std::find(args.begin(), args.end(), "--http-port") == args.end()) {
            const std::vector<std::string> own = vsl::test::WalkFixture::WithOwnHttpPort({});
            args.insert(args.begin(), own.begin(), own.end());
        }
        args.insert(args.begin(), program.string());
        m_dump.clear();
        for (const std::string& variable : environment) {
            const std::string name = "VSL_FILE_LIST_DUMP=";
            if (variable.rfind(name, 0) == 0) m_dump = variable.substr(name.size());
        }
        std::error_code ignored;
        for (const char* file : {"pointer.txt", "keys.txt", "frames.txt"})
            if (!m_dump.empty()) fs::remove(m_dump / file, ignored);
        // A fresh home is the runtime folder too: without one, the sound library's client leaves a folder
        // of its own in the system's temporary folder at every start.
        std::vector<std::string> variables = environment;
        const auto named = [&variables](const std::string& name) {
            return std::find_if(variables.begin(), variables.end(),
                                [&name](const std::string& v) { return v.rfind(name, 0) == 0; });
        };
        if (const auto home = named("HOME="); home != variables.end() && named("XDG_RUNTIME_DIR=") == variables.end()) {
            std::string runtime = "XDG_RUNTIME_DIR=" + home->substr(5);
            variables.push_back(std::move(runtime));
        }
        m_program.emplace(args, workDir.empty() ? m_dir : workDir, m_dir / "out", m_display, -1, variables);
        EXPECT_TRUE(m_program->Started());
        vsl::test::WalkFixture::WatchProgram(m_dump, m_dump.empty() ? 0 : m_program->Pid());
        return *m_program;
    }

    // A copy of the program in a folder of its own, with the given file as its emulator core.
    fs::path ProgramWithCore(const std::optional<fs::path>& core, const std::string& coreBytes = {})
    {
        fs::path folder = m_dir / "install";
        fs::create_directories(folder / "emulation");
        fs::copy_file(kProgram, folder / "vislanto", fs::copy_options::overwrite_existing);
        fs::path target = folder / "emulation" / "puae_libretro.so";
        if (core)
            fs::copy_file(*core, target, fs::copy_options::overwrite_existing);
        else
            std::ofstream(target, std::ios::binary) << coreBytes;
        return folder / "vislanto";
    }

    // Asks the window to close as a window manager's close button would; retries until the window
    // exists (a busy machine can take long to open it; two minutes at most).
    bool CloseWindow()
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        do {
            fs::create_directories(m_dir / "close");
            m_closeTool.emplace(std::vector<std::string>{kCloseTool.string(), "VISLanto 0.9.3"}, fs::path(),
                                m_dir / "close", m_display);
            if (m_closeTool->Wait(10s) == 0) return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    std::optional<nlohmann::json> SavedSettings(const fs::path& profile)
    {
        fs::path file = profile / "user_prefs.json";
        if (!fs::exists(file)) return std::nullopt;
        return nlohmann::json::parse(ReadFile(file), nullptr, false);
    }

    // A profile with a screen profile chosen, so the first-start question does not cover the window,
    // and the block windows, block maps and the Amiga Emulator closed unless a test asks for them (or
    // runs the machine), so they cover nothing it looks at.
    void WriteSettings(const fs::path& profile, nlohmann::json j)
    {
        fs::create_directories(profile);
        if (!j.contains("screenProfile")) j["screenProfile"] = "hires";
        for (const char* window : {"showBlock", "showBlockDetails", "showDiskBitmap", "showBlockTypeMap", "showNdosMap",
                                   "showBlockChangeMap", "showEmulator"}) {
            if (!j.contains(window)) j[window] = false;
        }
        std::ofstream(profile / "user_prefs.json") << j.dump(4);
    }

    // A saved place of the emulator window, 60 pixels in from the main window's corner at `width` x
    // `height`, which the program keeps as the user left it: the walks whose screen places follow that
    // window's toolbar and picture open it there.
    void KeepEmulatorPlace(const fs::path& profile, int width, int height)
    {
        fs::create_directories(profile);
        std::ofstream(profile / "window_layout.ini")
            << "[Window][###Amiga Emulator]\nPos=60,60\nSize=" << width << "," << height << "\nCollapsed=0\n";
    }

    // Whether the window is mapped on the X server (xwininfo's "Map State").
    std::string MapState()
    {
        fs::create_directories(m_dir / "xwininfo");
        Child info({"/usr/bin/xwininfo", "-name", "VISLanto 0.9.3"}, fs::path(), m_dir / "xwininfo", m_display);
        info.Wait(10s);
        std::string out = info.Stdout();
        auto at = out.find("Map State: ");
        if (at == std::string::npos) return "";
        return out.substr(at + 11, out.find('\n', at) - at - 11);
    }

    // RGB of one pixel of a screenshot ("r,g,b"); empty when there is no such picture or pixel.
    std::string Pixel(const fs::path& png, int x, int y)
    {
        const vsl::test::ScreenGrab* grab = m_shots.Find(png);
        if (grab == nullptr || x < 0 || y < 0 || x >= grab->Width() || y >= grab->Height()) return "";
        uint8_t r = 0, g = 0, b = 0;
        grab->At(x, y, r, g, b);
        return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
    }

    // Polls a condition until it holds; false after two minutes (a busy machine is slow, and a
    // passing test never waits that long).
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        return vsl::test::WalkFixture::WaitFor(condition, 120s);
    }

    // Polls a condition for at most the given time.
    static bool WaitUntilFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        return vsl::test::WalkFixture::WaitFor(condition, timeout);
    }

    // The whole screen of the test's X server as png's picture (kept for the checks, written for people).
    bool TakeScreenshot(const fs::path& png) { return !m_display.empty() && m_shots.Take(png, m_display.c_str()); }

    // The brightest grey in a rectangle of a screenshot: the largest, over its pixels, of the
    // smallest of red, green and blue (0 to 255), so only white-ish pixels score high.
    int Brightest(const fs::path& png, int x, int y, int width, int height)
    {
        const vsl::test::ScreenGrab* grab = m_shots.Find(png);
        int brightest = 0;
        if (grab != nullptr) {
            grab->ForEach({x, y, width, height}, [&](uint8_t r, uint8_t g, uint8_t b) {
                brightest = std::max<int>(brightest, std::min({r, g, b}));
            });
        }
        return brightest;
    }

    // Resizes the program's window (placed at 100, 80) to width x height and takes screenshots named
    // `name` until it shows the new size settled: the same picture twice in a row (a frame drawn while
    // the size changed can show the old layout), the bare root window, black, beyond the new right
    // edge, and the menu bar still reaching it.
    bool ResizeWindowTo(int width, int height, const std::string& name)
    {
        Xdotool({"search", "--name", "VISLanto", "windowsize", "%1", std::to_string(width), std::to_string(height)});
        const std::string area = std::to_string(width) + "x" + std::to_string(height) + "+100+80";
        std::string lastDigest;
        return ScreenshotShowing(name, [&](const fs::path& png) {
            const std::string digest = PixelDigest(png, area);
            const bool settled = digest == lastDigest;
            lastDigest = digest;
            return settled && Pixel(png, 100 + width + 50, 380) == "0,0,0" &&
                   Pixel(png, 100 + width - 10, kMenuBarY) != "0,0,0";
        });
    }

    // Takes screenshots of the whole screen until the pixel shows the window's clear colour and the
    // menu bar, which the program draws from its second frame on, lies above it.
    bool ScreenshotShowingWindowAt(const fs::path& png, int x, int y)
    {
        fs::create_directories(png.parent_path());
        return WaitUntil([&] {
            return TakeScreenshot(png) && Pixel(png, x, y) == kClearColour && Pixel(png, x, kMenuBarY) != kClearColour;
        });
    }

    // Input through the X server. It takes effect with one of the program's next frames: the
    // caller waits for what it changes.
    void Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "/usr/bin/xdotool");
        fs::create_directories(m_dir / "xdotool");
        Child tool(args, fs::path(), m_dir / "xdotool", m_display);
        EXPECT_EQ(tool.Wait(20s), 0) << tool.Stderr();
    }

    // Holds a key combination until condition holds (ImGui samples the keys once a frame, so a
    // press and release between two frames would not count), then releases it.
    bool HoldKeysUntil(const std::vector<std::string>& keys, const std::function<bool()>& condition)
    {
        for (const std::string& key : keys) Xdotool({"keydown", key});
        const bool seen = WaitUntil(condition);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) Xdotool({"keyup", *key});
        return seen;
    }

    // A click at a point of the screen, as a hand makes it: the pointer moved there, the button
    // pressed and let go, each step once a frame of the program has taken the one before, and two
    // frames drawn after the release (the program's pointer dump says so). Only for a program started
    // with a dump folder.
    void Click(int x, int y)
    {
        ASSERT_FALSE(m_dump.empty()) << "a click needs the program started with a dump folder";
        vsl::test::WalkFixture::SlowClick(x, y);
    }

    // The same, for walks that click through a sequence of controls: what the click changed has been
    // drawn by the time it returns.
    void ClickAt(int x, int y) { Click(x, y); }

    // Waits until a frame of the program took the pointer at x, y on the screen with the buttons held
    // (bit 0 the left) and another frame followed (its pointer dump).
    bool PointerTaken(int x, int y, int buttons)
    {
        return WaitUntil([&] {
            const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(ReadFile(m_dump / "pointer.txt"));
            return cells.size() == 5 && cells[1] == std::to_string(x) && cells[2] == std::to_string(y) &&
                   std::atoi(cells[3].c_str()) == buttons && std::atoi(cells[4].c_str()) >= 1;
        });
    }

    // Opens a menu of the main menu bar by a click on its title at titleX, then its submenu by resting
    // the pointer on the row at rowX, rowY, each waited for in the windows the program drew (its dump).
    void OpenSubmenu(const fs::path& dump, int titleX, int rowX, int rowY)
    {
        const auto menus = [&] { return vsl::test::WalkFixture::PopupsDrawn(dump); };
        ClickAt(titleX, kMenuBarY);
        ASSERT_TRUE(WaitUntil([&] { return menus() >= 1; })) << "no menu: " << ReadFile(dump / "windows.txt");
        Xdotool({"mousemove", std::to_string(rowX), std::to_string(rowY)});
        ASSERT_TRUE(WaitUntil([&] { return menus() >= 2; })) << "no submenu: " << ReadFile(dump / "windows.txt");
    }

    // A key tap with no hold time, as a quick hand types it: press and release may fall into one
    // frame of the program.
    void Tap(const std::string& key) { Xdotool({"key", "--delay", "0", key}); }

    // Text typed key by key, delay milliseconds apart.
    void Type(const std::string& text, int delay = 40) { Xdotool({"type", "--delay", std::to_string(delay), text}); }

    // Where the file lists of the Documents panel draw their rows in a 1800 x 1000 window at 100, 80.
    static constexpr int kListNameX = 220, kListFirstRowY = 372, kListRowHeight = 26;

    // The drawn row (0 on top) of an entry of document id's list, from the rows the program dumps
    // (VSL_FILE_LIST_DUMP): its key from the listing, its place in the order the list drew last;
    // -1 when either does not hold it.
    static int DrawnRowOf(const fs::path& dump, int id, const std::string& path)
    {
        const std::optional<ListedDocument> doc = ReadListing(dump / ("FileListView_" + std::to_string(id) + ".txt"));
        if (!doc) return -1;
        const auto entry =
            std::find_if(doc->rows.begin(), doc->rows.end(), [&](const ListedRow& r) { return r.path == path; });
        if (entry == doc->rows.end()) return -1;
        std::istringstream visible(ReadFile(dump / ("FileListView_" + std::to_string(id) + ".visible.txt")));
        int row = 0;
        for (std::string line; std::getline(visible, line); ++row) {
            if (!line.empty() && std::stoul(line) == entry->key) return row;
        }
        return -1;
    }

    // A click on an entry's name, repeated until the list shows it as the one selected entry (a
    // press between two slow frames may go unseen). The row is looked up in the drawn order each
    // time: after a change the listing can be written before the list is drawn sorted again.
    bool SelectListRow(const fs::path& dump, int id, const std::string& path)
    {
        const std::optional<ListedDocument> doc = ReadListing(dump / ("FileListView_" + std::to_string(id) + ".txt"));
        if (!doc) return false;
        const auto entry =
            std::find_if(doc->rows.begin(), doc->rows.end(), [&](const ListedRow& r) { return r.path == path; });
        if (entry == doc->rows.end()) return false;
        const fs::path selected = dump / ("FileListView_" + std::to_string(id) + ".selected.txt");
        // An entry already the one selected is not clicked again: a second click on the same row soon
        // after the first, by the interface's clock (the frames' times, which stand still between
        // frames of an idle window), is a double click, which opens the entry.
        if (ReadFile(selected) == std::to_string(entry->key) + "\n") return true;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int row = DrawnRowOf(dump, id, path);
            if (row < 0) return false;
            ClickAt(kListNameX, kListFirstRowY + row * kListRowHeight);
            if (WaitUntilFor([&] { return ReadFile(selected) == std::to_string(entry->key) + "\n"; }, 3s)) return true;
        }
        return false;
    }

    // A click the program acts on: a press and release that fall between two of its frames are lost,
    // so the click is repeated until shown() sees what it does, each try waiting long enough for a
    // slow frame. Only for clicks whose effect a second click would not undo within that time.
    bool ClickUntil(int x, int y, const std::string& name, const std::function<bool(const fs::path& png)>& shown)
    {
        const fs::path png = kScreenshots / name;
        fs::create_directories(png.parent_path());
        return ClickUntil(
            x, y, [&] { return TakeScreenshot(png) && shown(png); }, 30s);
    }

    // The same for a click whose effect shows in the program's files or output. A click that turns
    // something round (a column's order) may take it too: the try after a late frame undoes a repeat.
    bool ClickUntil(int x, int y, const std::function<bool()>& done, std::chrono::milliseconds eachTry = 10s)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(x, y);
            if (WaitUntilFor(done, eachTry)) return true;
        }
        return false;
    }

    // Holds keys until a screenshot shows what they do (a held key is one press for the program).
    bool PressUntil(const std::vector<std::string>& keys, const std::string& name,
                    const std::function<bool(const fs::path& png)>& shown)
    {
        const fs::path png = kScreenshots / name;
        fs::create_directories(png.parent_path());
        return HoldKeysUntil(keys, [&] { return TakeScreenshot(png) && shown(png); });
    }

    // Waits until the program drew three frames with no button held since it last took a change of
    // the pointer or its buttons (its pointer dump, VSL_FILE_LIST_DUMP): what the last click or
    // key changed is on the screen by then.
    static bool WaitForFramesAfterInput(const fs::path& dump)
    {
        return WaitUntil([&] {
            const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(ReadFile(dump / "pointer.txt"));
            const std::vector<std::string> keys = vsl::test::WalkFixture::Cells(ReadFile(dump / "keys.txt"));
            return cells.size() == 5 && cells[3] == "0" && std::atoi(cells[4].c_str()) >= 3 && keys.size() == 3 &&
                   std::atoi(keys[2].c_str()) >= 2;
        });
    }

    // The key presses and releases the program's frames have taken so far (its keys dump,
    // VSL_FILE_LIST_DUMP); -1 before the first frame wrote it.
    static long long KeysTaken(const fs::path& dump)
    {
        const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(ReadFile(dump / "keys.txt"));
        return cells.size() == 3 ? std::atoll(cells[1].c_str()) : -1;
    }

    // Waits until the program's frames took key events beyond `before` and drew two more frames
    // with no key changing: what the keys did, or would have done, is in the dump by then.
    static bool WaitForKeysTaken(const fs::path& dump, long long before)
    {
        return WaitUntil([&] {
            const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(ReadFile(dump / "keys.txt"));
            return cells.size() == 3 && std::atoll(cells[1].c_str()) > before && std::atoi(cells[2].c_str()) >= 2;
        });
    }

    // Presses keys together and lets them go, for a press whose effect does not show: the presses
    // are let go once the program's frames have taken them, and it returns once the releases are
    // taken and two more frames drawn (its keys dump). Only for a program started with a dump folder.
    void PressFor(const std::vector<std::string>& keys)
    {
        ASSERT_FALSE(m_dump.empty()) << "a key press needs the program started with a dump folder";
        const long long keyCount = static_cast<long long>(keys.size());
        const long long before = KeysTaken(m_dump);
        for (const std::string& key : keys) Xdotool({"keydown", key});
        // A press may bring a typed character with it, which counts as well.
        const bool pressed = WaitUntil([&] { return KeysTaken(m_dump) >= before + keyCount; });
        const long long afterPresses = KeysTaken(m_dump);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) Xdotool({"keyup", *key});
        ASSERT_TRUE(pressed) << "the presses were not taken: " << ReadFile(m_dump / "keys.txt");
        ASSERT_TRUE(WaitForKeysTaken(m_dump, afterPresses + keyCount - 1)) << ReadFile(m_dump / "keys.txt");
    }

    // The frames file of the program's dump: the frames drawn since it started, the machine's frame
    // counter ("-" with no machine) and "running", "paused" or "off"; empty before the first frame.
    struct DumpedFrames {
        long long drawn = -1;
        long long machine = -1;
        std::string state;
    };
    static DumpedFrames FramesOf(const fs::path& dump)
    {
        const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(ReadFile(dump / "frames.txt"));
        DumpedFrames frames;
        if (cells.size() != 4 || cells[0] != "frames") return frames;
        frames.drawn = std::atoll(cells[1].c_str());
        frames.machine = cells[2] == "-" ? -1 : std::atoll(cells[2].c_str());
        frames.state = cells[3].substr(0, cells[3].find('\n'));
        return frames;
    }

    // Waits until the program has drawn `count` more frames than it had when called; the second of
    // two began after anything sent before the call (a frame already begun may not have seen it).
    static bool WaitForFramesDrawn(const fs::path& dump, long long count)
    {
        const long long before = FramesOf(dump).drawn;
        return before >= 0 && WaitUntil([&] { return FramesOf(dump).drawn >= before + count; });
    }

    // Mean grey (0 to 1) of a rectangle ("WxH+X+Y") of a screenshot: each pixel's Rec. 709 luma of
    // its red, green and blue as stored, at 16 bits.
    double MeanGrey(const fs::path& png, const std::string& rectangle)
    {
        const vsl::test::ScreenGrab* grab = m_shots.Find(png);
        const std::optional<vsl::test::ScreenArea> area = vsl::test::ScreenGrab::ParseArea(rectangle);
        if (grab == nullptr || !area) return 0;
        double sum = 0;
        long pixels = 0;
        grab->ForEach(*area, [&](uint8_t r, uint8_t g, uint8_t b) {
            sum += std::round(65535.0 * (0.212656 * r + 0.715158 * g + 0.072186 * b) / 255.0) / 65535.0;
            ++pixels;
        });
        return pixels > 0 ? sum / static_cast<double>(pixels) : 0;
    }

    // A digest of a rectangle's pixels (FNV-1a over its size and colours): equal digests, equal
    // pictures. Empty when there is no such picture.
    std::string PixelDigest(const fs::path& png, const std::string& rectangle)
    {
        const vsl::test::ScreenGrab* grab = m_shots.Find(png);
        const std::optional<vsl::test::ScreenArea> area = vsl::test::ScreenGrab::ParseArea(rectangle);
        if (grab == nullptr || !area) return "";
        uint64_t hash = 0xcbf29ce484222325ull;
        const auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
        long pixels = 0;
        grab->ForEach(*area, [&](uint8_t r, uint8_t g, uint8_t b) {
            mix(r);
            mix(g);
            mix(b);
            ++pixels;
        });
        std::ostringstream digest;
        digest << std::hex << hash << "/" << std::dec << pixels;
        return digest.str();
    }

    // How many pixels of a rectangle of a screenshot have exactly one colour ("r,g,b").
    int ColourPixels(const fs::path& png, const std::string& rectangle, const std::string& rgb)
    {
        int want[3] = {-1, -1, -1};
        if (std::sscanf(rgb.c_str(), "%d,%d,%d", &want[0], &want[1], &want[2]) != 3) return 0;
        return CountPixels(png, rectangle, [&](uint8_t r, uint8_t g, uint8_t b) {
            return r == want[0] && g == want[1] && b == want[2];
        });
    }

    // How many pixels of a rectangle of a screenshot are pure black.
    int BlackPixels(const fs::path& png, const std::string& rectangle)
    {
        return CountPixels(png, rectangle, [](uint8_t r, uint8_t g, uint8_t b) { return r + g + b == 0; });
    }

    // How many pixels of a rectangle ("WxH+X+Y") of a screenshot the test selects; 0 when there is no
    // such picture.
    int CountPixels(const fs::path& png, const std::string& rectangle,
                    const std::function<bool(uint8_t r, uint8_t g, uint8_t b)>& test)
    {
        const vsl::test::ScreenGrab* grab = m_shots.Find(png);
        const std::optional<vsl::test::ScreenArea> area = vsl::test::ScreenGrab::ParseArea(rectangle);
        if (grab == nullptr || !area) return 0;
        int count = 0;
        grab->ForEach(*area, [&](uint8_t r, uint8_t g, uint8_t b) { count += test(r, g, b) ? 1 : 0; });
        return count;
    }

    // Screenshots into the screenshot folder until one shows what shown() looks for.
    bool ScreenshotShowing(const std::string& name, const std::function<bool(const fs::path& png)>& shown)
    {
        const fs::path png = kScreenshots / name;
        fs::create_directories(png.parent_path());
        return WaitUntil([&] { return TakeScreenshot(png) && shown(png); });
    }

    // How many pixels of a rectangle ("WxH+X+Y") of a screenshot have the log's information colour,
    // light blue (102, 204, 255).
    int InfoLinePixels(const fs::path& png, const std::string& rectangle)
    {
        return ColourPixels(png, rectangle, "102,204,255");
    }

    // Whether the saved settings name want as the newest recent file.
    // Opens the Disk Identifier from the Disk menu (a 1800 x 1000 window at 100, 80) until its dump
    // names the disk by the catalogue's name; false when it never does.
    bool OpenIdentifierNaming(const fs::path& dump, const std::string& tosecName)
    {
        constexpr int kDiskTitleX = 376, kMenuX = 460, kIdentifierY = 310;
        const auto named = [&] {
            return ReadFile(dump / "identify.txt").find("TOSEC Name\t" + tosecName + "\n") != std::string::npos;
        };
        // The row opens and closes the window: it is clicked only while the window is shut, so a try
        // after a window that opened before the catalogue named the disk does not shut it again.
        for (int attempt = 0; attempt < 5 && !named(); ++attempt) {
            if (ReadFile(dump / "identify.txt").empty()) {
                ClickAt(kDiskTitleX, kMenuBarY);
                ClickAt(kMenuX, kIdentifierY);
            }
            WaitUntilFor(named, 3s);
        }
        return named();
    }

    // A file's MD5 as md5sum prints it (its output kept in m_dir/<folder>); empty when it gave none.
    std::string Md5sumOf(const fs::path& file, const std::string& folder)
    {
        fs::create_directories(m_dir / folder);
        Child md5sum({"/usr/bin/md5sum", file.string()}, fs::path(), m_dir / folder, "");
        md5sum.Wait(20s);
        const std::string digest = md5sum.Stdout().substr(0, 32);
        return digest.size() == 32 ? digest : std::string();
    }

    bool FirstRecentFileIs(const fs::path& profile, const fs::path& want)
    {
        auto saved = SavedSettings(profile);
        return saved && saved->is_object() && saved->contains("recentFiles") && (*saved)["recentFiles"].is_array() &&
               !(*saved)["recentFiles"].empty() && (*saved)["recentFiles"][0] == want.string();
    }

    fs::path m_dir;
    fs::path m_dump;  // the running program's dump folder; empty when it was started without one
    std::string m_display;
    std::optional<Child> m_xvfb;
    std::optional<Child> m_program;
    std::optional<Child> m_closeTool;
    vsl::test::ScreenShots m_shots;
};

TEST_F(ProgramTest, HelpSwitchesPrintUsageAndExitZeroBeforeAnythingElse)
{
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"/?"}, {"--profile", "never_made", "--mcp-token", "-h"}}) {
        Child& p = Start(kProgram, args);
        EXPECT_EQ(p.Wait(20s), 0) << args.back();
        EXPECT_EQ(p.Stdout().rfind("Usage: vislanto [options] [filename]\n\nOptions:\n", 0), 0u) << p.Stdout();
        EXPECT_NE(p.Stdout().find("  -h, --help, /? Show this help message.\n"), std::string::npos);
        // The machine names --model takes, as the program lists its models.
        EXPECT_NE(p.Stdout().find("ID, in any case: A500OG, A500, A500+, A600,"), std::string::npos) << p.Stdout();
        // Those the built-in core cannot run are set apart; CD32 is one of them.
        const size_t idle = p.Stdout().find("Listed, but not running here: ");
        ASSERT_NE(idle, std::string::npos) << p.Stdout();
        EXPECT_NE(p.Stdout().find("CD32", idle), std::string::npos) << p.Stdout();
        EXPECT_EQ(p.Stdout().find("CD32"), p.Stdout().find("CD32", idle)) << p.Stdout();
        EXPECT_NE(p.Stdout().find("  --private-features"), std::string::npos) << p.Stdout();
    }
    EXPECT_FALSE(fs::exists(m_dir / "never_made"));
}

// A misspelt option starts nothing (no profile folder, no window: no display is given, so reaching
// GLFW would log its failure), says which option it did not know and prints the usage to stderr,
// with status 2; the value after it is not opened as a disk.
TEST_F(ProgramTest, UnknownOptionsAreRefusedWithTheUsageBeforeAnythingStarts)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"--profile", "never_made", "--modle", "A1200"},
                                          {"--profile", "never_made", "disk.adf", "--rn"},
                                          {"--profile", "never_made", "--model=A1200", "disk.adf"}}) {
        Child& p = Start(kProgram, args);
        EXPECT_EQ(p.Wait(20s), 2) << args[2];
        const std::string named = args[2] == "--modle" ? "--modle" : args[2] == "disk.adf" ? "--rn" : "--model=A1200";
        EXPECT_EQ(p.Stderr().rfind("vislanto: unknown option '" + named +
                                       "'; nothing was started.\n\n"
                                       "Usage: vislanto [options] [filename]\n",
                                   0),
                  0u)
            << p.Stderr();
        EXPECT_NE(p.Stderr().find("  --model ID        Select a machine preset"), std::string::npos) << p.Stderr();
        EXPECT_EQ(p.Stdout().find("Startup:"), std::string::npos) << p.Stdout();
        EXPECT_EQ(p.Stdout().find("File not found"), std::string::npos) << p.Stdout();
        EXPECT_EQ((p.Stdout() + p.Stderr()).find("GLFW"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(m_dir / "never_made"));
}

// An option that needs a value and has none starts nothing either (no profile folder, no window,
// no machine of the default model): the option is named, the usage follows on stderr, status 2.
TEST_F(ProgramTest, OptionsWithoutTheirValueAreRefusedBeforeAnythingStarts)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"--profile", "never_made", "--model"},
                                          {"--profile", "never_made", "--model", "--run"},
                                          {"--profile", "never_made", "disk.adf", "--dh0-dir"}}) {
        Child& p = Start(kProgram, args);
        EXPECT_EQ(p.Wait(20s), 2) << args[2];
        const std::string named = args[2] == "--model" ? "--model" : "--dh0-dir";
        EXPECT_EQ(p.Stderr().rfind("vislanto: " + named +
                                       " needs a value; nothing was started.\n\n"
                                       "Usage: vislanto [options] [filename]\n",
                                   0),
                  0u)
            << p.Stderr();
        EXPECT_EQ(p.Stdout().find("Startup:"), std::string::npos) << p.Stdout();
        EXPECT_EQ((p.Stdout() + p.Stderr()).find("GLFW"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(m_dir / "never_made"));
}

// Without an X display no window can be opened: the program says so and what to do, with status 1,
// whether no display is named or the one named is not there.
TEST_F(ProgramTest, StartWithoutADisplaySaysNoWindowCanBeOpenedAndWhatToDo)
{
    int unused = 900;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)) ||
           fs::exists("/tmp/.X" + std::to_string(unused) + "-lock"))
        ++unused;
    const std::string absent = ":" + std::to_string(unused);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "there is no X display (the DISPLAY environment variable is not set)"},
        {{"DISPLAY=" + absent}, "the X display '" + absent + "' cannot be opened"},
    };
    for (const auto& [environment, why] : cases) {
        SCOPED_TRACE(why);
        Child& p = Start(kProgram, {"--profile", (m_dir / "prof").string(), "--hidden"}, m_dir, environment);
        EXPECT_EQ(p.Wait(30s), 1);
        EXPECT_NE(p.Stderr().find("Startup: No window can be opened: " + why +
                                  ". Vislanto needs an X display even with --hidden: start it from a desktop "
                                  "session, or on a machine without a screen under a virtual display (xvfb-run -a "
                                  "vislanto --hidden ...)"),
                  std::string::npos)
            << p.Stderr();
    }
}

// A second start on a profile in use starts nothing: it names the process that holds the profile
// (status 1), writes none of its files, and the first instance runs on and saves as usual.
TEST_F(ProgramTest, ASecondStartOnAProfileInUseSaysWhoHoldsItAndStartsNothing)
{
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"onboardingDone", true}});
    Child& first = Start(kProgram, {"--profile", profile.string()});
    ASSERT_TRUE(WaitUntil([&] { return first.Stdout().find("Startup: Starting main loop") != std::string::npos; }))
        << first.Stdout();
    const std::string settings = ReadFile(profile / "user_prefs.json");
    fs::create_directories(m_dir / "second");
    Child second({kProgram.string(), "--profile", profile.string(), "--model", "A1200"}, m_dir, m_dir / "second",
                 m_display);
    EXPECT_EQ(second.Wait(60s), 1) << second.Stderr();
    EXPECT_NE(second.Stderr().find("Startup: the profile folder " + profile.string() +
                                   " is in use by another Vislanto (process " + std::to_string(first.Pid()) +
                                   "); nothing was started. Close that Vislanto first, or start this one with a "
                                   "profile of its own (--profile DIR)."),
              std::string::npos)
        << second.Stderr();
    EXPECT_EQ(second.Stdout().find("Startup: Starting main loop"), std::string::npos) << second.Stdout();
    EXPECT_EQ(ReadFile(profile / "user_prefs.json"), settings);
    EXPECT_TRUE(first.Running());
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(first.Wait(60s), 0) << first.Stderr();
    EXPECT_TRUE(SavedSettings(profile).has_value());
}

TEST_F(ProgramTest, CoreThatIsNotALibraryStopsStartupBeforeAnyWindow)
{
    fs::path program = ProgramWithCore(std::nullopt, "not a shared library\n");
    Child& p = Start(program, {"--profile", "prof"});
    EXPECT_EQ(p.Wait(20s), 1);
    EXPECT_NE(p.Stderr().find("Startup: Fatal: Could not open emulator core './emulation/puae_libretro.so'"),
              std::string::npos)
        << p.Stderr();
    // No display was given: reaching GLFW would have logged its own failure.
    EXPECT_EQ(p.Stdout().find("GLFW"), std::string::npos);
    EXPECT_EQ(p.Stderr().find("GLFW"), std::string::npos);
}

TEST_F(ProgramTest, CoreLackingRequiredNamesIsNamedAndStopsStartup)
{
    fs::path program = ProgramWithCore(kTestCores / "test_core_no_oneshot.so");
    Child& p = Start(program, {});
    EXPECT_EQ(p.Wait(20s), 1);
    EXPECT_NE(p.Stderr().find("Startup: Fatal: Emulator core './emulation/puae_libretro.so' is not the required "
                              "patched PuAE fork (missing symbols: vsl_arm_oneshot_breakpoint, "
                              "vsl_cancel_oneshot_breakpoint, vsl_get_oneshot_breakpoint_status)."),
              std::string::npos)
        << p.Stderr();
}

TEST_F(ProgramTest, ProfileFolderThatCannotBeMadeEndsWithStatusOne)
{
    std::ofstream(m_dir / "a_file") << "x";
    Child& p = Start(kProgram, {"--profile", "a_file/prof"});
    EXPECT_EQ(p.Wait(20s), 1);
    EXPECT_NE(p.Stderr().find("Startup: cannot make the profile directory " + (m_dir / "a_file/prof").string()),
              std::string::npos)
        << p.Stderr();
}

// The smoke test: a real window under Xvfb at its saved place, drawn, screenshot, closed through the
// window manager's close message, and the geometry saved in the profile folder given relative to the
// folder the program was started from.
TEST_F(ProgramTest, WindowOpensAtItsSavedPlaceAndSavesGeometryOnClose)
{
    StartXvfb();
    fs::path profile = m_dir / "rel" / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 800}, {"windowHeight", 600}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});

    Child& p = Start(kProgram, {"--profile", "rel/prof"}, m_dir);
    const fs::path shot = kScreenshots / "program_window.png";
    ASSERT_TRUE(ScreenshotShowingWindowAt(shot, 500, 400)) << p.Stdout() << p.Stderr();
    EXPECT_EQ(Pixel(shot, 99, 400), "0,0,0");        // left of the window: bare root window
    EXPECT_EQ(Pixel(shot, 850, 400), kClearColour);  // inside: the clear colour
    EXPECT_NE(Pixel(shot, 101, 400), kClearColour);  // the Documents panel along the left edge
    EXPECT_EQ(Pixel(shot, 899, 679), kClearColour);  // bottom-right corner of 800 x 600
    EXPECT_EQ(Pixel(shot, 900, 400), "0,0,0");
    EXPECT_EQ(Pixel(shot, 500, 680), "0,0,0");
    EXPECT_NE(Pixel(shot, 500, 85), kClearColour);  // the main menu bar across the top
    EXPECT_EQ(MapState(), "IsViewable");

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    EXPECT_NE(p.Stdout().find("Startup: Starting main loop..."), std::string::npos);

    auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved && saved->is_object());
    EXPECT_EQ((*saved)["windowWidth"], 800);
    EXPECT_EQ((*saved)["windowHeight"], 600);
    EXPECT_EQ((*saved)["windowX"], 100);
    EXPECT_EQ((*saved)["windowY"], 80);
    EXPECT_EQ((*saved)["maximized"], false);
}

// Resized as a window manager resizes it when the user drags an edge or maximizes (xdotool asks the X
// server, as a window manager does), five times in a row, growing and shrinking to odd sizes, under
// Xvfb's software OpenGL renderer: once with a disk open, once with the machine running and the
// chipset windows open over it; then moved. The program lives through every resize, and a screenshot
// after each shows the interface drawn out to the window's new edges: its last row and column drawn,
// the bare root window just beyond them. The screenshot after the last resize of each is kept.
TEST_F(ProgramTest, ResizedFiveTimesTheWindowLivesAndIsDrawnAtEachNewSize)
{
    StartXvfb("2100x1300x24");
    const fs::path disk = m_dir / "disk.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    struct Case {
        const char* name;
        bool running;
    };
    for (const Case& c : {Case{"disk_open", false}, Case{"running_with_chipset_windows", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path profile = m_dir / c.name;
        nlohmann::json settings = {{"windowWidth", 1280}, {"windowHeight", 720}, {"windowX", 100}, {"windowY", 80}};
        std::vector<std::string> args = {"--profile", profile.string(), "-ADF=" + disk.string()};
        if (c.running) {
            for (const char* window :
                 {"showDebugCustom", "showDebugCopper", "showDebugCia", "showDebugDisplay", "showDebugBitplanes",
                  "showDebugSprites", "showDmaStats", "showRegisterOps", "showMemoryMap", "showBlitter"})
                settings[window] = true;
            args.push_back("--run");
        }
        WriteSettings(profile, settings);
        Child& p = Start(kProgram, args, m_dir, {"SDL_AUDIODRIVER=dummy"});
        struct Size {
            int width, height;
        };
        // The window's last row and column drawn (nine in ten pixels not black: the emulator's picture
        // may be black in places), and the bare root window, all black, just beyond.
        const auto drawnAt = [&](const Size& s, int left = 100, int top = 80) {
            const auto area = [](int width, int height, int x, int y) {
                return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                       std::to_string(y);
            };
            const auto drawn = [&](const fs::path& png, const std::string& rectangle, int length) {
                return CountPixels(png, rectangle, [](uint8_t r, uint8_t g, uint8_t b) { return r + g + b != 0; }) >=
                       length * 9 / 10;
            };
            const int right = left + s.width;
            const int bottom = top + s.height;
            return [=, this](const fs::path& png) {
                return drawn(png, area(s.width, 1, left, bottom - 1), s.width) &&
                       drawn(png, area(1, s.height, right - 1, top), s.height) &&
                       BlackPixels(png, area(s.width + 2, 1, left, bottom)) == s.width + 2 &&
                       BlackPixels(png, area(1, s.height + 2, right, top)) == s.height + 2;
            };
        };
        ASSERT_TRUE(ScreenshotShowing("resize_" + std::string(c.name) + "_start.png", drawnAt({1280, 720})))
            << p.Stdout() << p.Stderr();
        if (c.running) {
            ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("KPrintF: ") != std::string::npos; }))
                << "the machine did not start: " << p.Stdout();
        }
        const Size sizes[] = {{1600, 900}, {1919, 1079}, {800, 600}, {1280, 720}, {1501, 1111}};
        for (size_t i = 0; i < std::size(sizes); ++i) {
            const Size s = sizes[i];
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
            Xdotool({"search", "--name", "VISLanto", "windowsize", "%1", std::to_string(s.width),
                     std::to_string(s.height)});
            const std::string shot = i + 1 == std::size(sizes)
                                         ? "program_resized_" + std::string(c.name) + ".png"
                                         : "resize_" + std::string(c.name) + "_" + std::to_string(i) + ".png";
            EXPECT_TRUE(ScreenshotShowing(shot, drawnAt(s))) << "not drawn at the new size";
            ASSERT_TRUE(p.Running()) << p.Stdout() << p.Stderr();
        }
        // Moved, as a user drags its title bar: drawn whole at the new place.
        Xdotool({"search", "--name", "VISLanto", "windowmove", "%1", "160", "130"});
        EXPECT_TRUE(ScreenshotShowing("resize_" + std::string(c.name) + "_moved.png", drawnAt({1501, 1111}, 160, 130)))
            << "not drawn at the new place";
        EXPECT_EQ(p.Stderr().find("X Error"), std::string::npos) << p.Stderr();
        p.Signal(SIGTERM);
        const std::optional<int> status = p.Wait(30s);
        ASSERT_TRUE(status) << "still running after SIGTERM";
        EXPECT_EQ(*status, 0) << p.Stderr();
        const std::optional<nlohmann::json> saved = SavedSettings(profile);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->value("windowWidth", 0), 1501);
        EXPECT_EQ(saved->value("windowHeight", 0), 1111);
        EXPECT_EQ(saved->value("windowX", 0), 160);
        EXPECT_EQ(saved->value("windowY", 0), 130);
    }
}

// The shell under Xvfb: the log window restored from the settings shows the session's start-up
// lines in the console font with its level colours, and its open flag is saved again at the end.
TEST_F(ProgramTest, LogWindowShowsTheSessionsLinesAndStaysOpenAcrossRuns)
{
    StartXvfb();
    fs::path profile = m_dir / "prof";
    WriteSettings(profile,
                  {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}, {"showLog", true}});

    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir);
    const fs::path shot = kScreenshots / "program_log_window.png";
    ASSERT_TRUE(ScreenshotShowingWindowAt(shot, 1000, 700)) << p.Stdout() << p.Stderr();
    // Information lines are drawn in light blue inside the log window's area.
    EXPECT_GT(InfoLinePixels(shot, "700x400+100+100"), 200) << "no information lines drawn in the log window";

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    const std::string out = p.Stdout();
    EXPECT_NE(out.find("Fonts: Loaded font: DejaVuSansMono"), std::string::npos) << out;
    EXPECT_NE(out.find("Fonts: Font atlas built successfully."), std::string::npos) << out;
    EXPECT_NE(out.find("Logo texture loaded ("), std::string::npos) << out;
    auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved && saved->is_object());
    EXPECT_EQ((*saved)["showLog"], true);
}

// The Audio debugger window opens at its first-use size, 880 x 620 (looked at in the screenshot); made
// smaller with the program's window, it is drawn inside it.
TEST_F(ProgramTest, TheAudioWindowFirstOpensAtItsFullSize)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1400},
                            {"windowHeight", 1000},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"onboardingDone", true},
                            {"showDebugAudio", true}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "--mute"}, m_dir,
                     {"SDL_AUDIODRIVER=dummy", "VSL_FILE_LIST_DUMP=" + dump.string()});
    vsl::test::WalkFixture::DrawnWindow audio;
    ASSERT_TRUE(WaitUntil([&] {
        audio = vsl::test::WalkFixture::WindowDrawn(dump, "Audio##debugger");
        return audio.width > 0;
    })) << ReadFile(dump / "windows.txt")
        << p.Stdout();
    EXPECT_EQ(audio.width, 880) << ReadFile(dump / "windows.txt");
    EXPECT_EQ(audio.height, 620) << ReadFile(dump / "windows.txt");
    // The window's title bar, drawn over the clear colour.
    EXPECT_TRUE(ScreenshotShowing("audio_window_first_use.png", [&](const fs::path& png) {
        const std::string title = Pixel(png, 100 + audio.x + audio.width / 2, 80 + audio.y + 4);
        return !title.empty() && title != "0,0,0" && title != kClearColour;
    }));
    Xdotool({"search", "--name", "VISLanto 0.9.3", "windowsize", "1000", "700"});
    ASSERT_TRUE(WaitUntil([&] {
        const vsl::test::WalkFixture::DrawnWindow now = vsl::test::WalkFixture::WindowDrawn(dump, "Audio##debugger");
        return now.width > 0 && now.x + now.width <= 1000 && now.y + now.height <= 700;
    })) << ReadFile(dump / "windows.txt");
    EXPECT_TRUE(ScreenshotShowing("audio_window_resized.png", [&](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
}

// Input through the X server (xdotool): the About box from the Help menu, Ctrl + wheel over the log
// window stepping the console text size, and the interface scale from the View menu; the new sizes
// are baked into the font atlas between frames and saved. Every step waits for what the user would
// see (a screenshot, the saved settings) rather than for a fixed time, so a slow machine only
// makes it slower.
TEST_F(ProgramTest, AboutBoxWheelStepsAndTextSizeUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    fs::path profile = m_dir / "prof";
    WriteSettings(profile,
                  {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}, {"showLog", true}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "program_before_input.png", 1000, 700)) << p.Stderr();

    const fs::path shot = m_dir / "shot.png";
    auto fontSetting = [&](const std::function<double(const nlohmann::json&)>& read) {
        auto saved = SavedSettings(profile);
        return saved && saved->is_object() && saved->contains("fonts") ? read((*saved)["fonts"]) : -1.0;
    };
    auto consoleScale = [](const nlohmann::json& fonts) { return fonts["roles"][3]["scale"].get<double>(); };
    auto uiScale = [](const nlohmann::json& fonts) { return fonts["uiScale"].get<double>(); };

    // Help > About: the menu first (its About row shows a white icon), then the modal, which dims
    // everything behind it. Its logo is the program's first SVG picture: librsvg comes in with it.
    EXPECT_FALSE(LibraryMapped(p.Pid(), "librsvg-2.so")) << "librsvg is loaded before any picture is drawn";
    EXPECT_FALSE(LibraryMapped(p.Pid(), "libarchive.so")) << "libarchive is loaded before any archive is opened";
    Xdotool({"mousemove", "534", "91", "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return TakeScreenshot(shot) && Brightest(shot, 520, 236, 20, 14) > 240; }))
        << "the Help menu did not open";
    Xdotool({"mousemove", "566", "242", "click", "1"});
    const fs::path about = kScreenshots / "program_about.png";
    ASSERT_TRUE(WaitUntil([&] { return TakeScreenshot(about) && Pixel(about, 1000, 700) != kClearColour; }))
        << "no modal over the window";
    EXPECT_TRUE(LibraryMapped(p.Pid(), "librsvg-2.so"));
    // The logo at the top of the box, in the SVG file's own colours: its letters (#E6E9EF) over the
    // blue (#4A90E2) line.
    const auto logoPixels = [&](uint8_t red, uint8_t green, uint8_t blue) {
        return CountPixels(about, "420x70+390+210", [&](uint8_t r, uint8_t g, uint8_t b) {
            return std::abs(r - red) < 8 && std::abs(g - green) < 8 && std::abs(b - blue) < 8;
        });
    };
    EXPECT_TRUE(WaitUntil([&] {
        return TakeScreenshot(about) && logoPixels(0xE6, 0xE9, 0xEF) > 2000 && logoPixels(0x4A, 0x90, 0xE2) > 500;
    })) << "the About box shows no logo";
    // The DejaVu licence is longer than its row: its end wraps onto the next row, right of where the
    // address under it ends, instead of running past the list's edge.
    EXPECT_TRUE(WaitUntil([&] {
        return TakeScreenshot(about) && CountPixels(about, "170x10+620+573", [](uint8_t r, uint8_t g, uint8_t b) {
                                            return r == g && g == b && r > 0x60;
                                        }) > 30;
    })) << "the licence line does not wrap";
    Xdotool({"mousemove", "410", "661", "click", "1"});  // its Close button
    ASSERT_TRUE(ScreenshotShowingWindowAt(shot, 1000, 700)) << "the About box did not close";

    // Ctrl + wheel up twice over the log window's rows: the console role grows by two steps. Ctrl
    // is held until the step is saved: ImGui reads it when a frame starts, so a press and release
    // between two frames would not count.
    const vsl::test::WalkFixture::DrawnWindow log = vsl::test::WalkFixture::WindowDrawn(dump, "Log");
    ASSERT_GT(log.width, 0) << ReadFile(dump / "windows.txt");
    Xdotool({"mousemove", std::to_string(100 + log.x + log.width / 2), std::to_string(80 + log.y + log.height / 2)});
    for (double expected : {1.05, 1.1}) {
        Xdotool({"keydown", "ctrl"});
        Xdotool({"click", "4"});
        EXPECT_TRUE(WaitUntil([&] { return std::abs(fontSetting(consoleScale) - expected) < 1e-4; }))
            << "console text scale " << fontSetting(consoleScale) << ", expected " << expected;
        Xdotool({"keyup", "ctrl"});
    }
    // Larger text: Ctrl and "=", held the same way.
    Xdotool({"keydown", "ctrl"});
    Xdotool({"keydown", "equal"});
    EXPECT_TRUE(WaitUntil([&] { return std::abs(fontSetting(uiScale) - 1.1) < 1e-4; }))
        << "interface scale " << fontSetting(uiScale);
    Xdotool({"keyup", "equal"});
    Xdotool({"keyup", "ctrl"});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "program_larger_text.png", 1000, 700));

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved && saved->is_object());
    const auto& fonts = (*saved)["fonts"];
    EXPECT_NEAR(fonts["roles"][3]["scale"].get<double>(), 1.1, 1e-4) << fonts.dump();
    EXPECT_NEAR(fonts["roles"][0]["scale"].get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(fonts["uiScale"].get<double>(), 1.1, 1e-4) << fonts.dump();
    EXPECT_EQ((*saved)["showLog"], true);
}

// Help under real input, with a stand-in xdg-open on PATH that notes each address it is given:
// Getting Started and every row of Guides hand over the file address of a page that exists in the
// build's guides folder beside the program, also once the window has been made smaller; the website
// rows, with no address set, stay greyed and show a tooltip. Menu rows are 20 pixels apart from y 118;
// the Guides submenu opens right of the menu, its rows level with "Guides" (138) and, after its
// separator, from y 161.
TEST_F(ProgramTest, HelpRowsOpenTheGuidePagesBesideTheProgramUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path opener = m_dir / "opener";
    const fs::path noted = m_dir / "opened.txt";
    fs::create_directories(opener);
    std::ofstream(opener / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << noted.string() << "'\n";
    fs::permissions(opener / "xdg-open", fs::perms::owner_all);
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir,
                     {"PATH=" + opener.string() + ":/usr/bin:/bin", "VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "help_before.png", 1000, 700)) << p.Stderr();

    const auto notedLines = [&] {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(noted));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    // The path a file address names, its %XX escapes decoded.
    const auto pathOf = [](const std::string& address) {
        const std::string scheme = "file://";
        if (address.rfind(scheme, 0) != 0) return fs::path();
        std::string path;
        for (size_t i = scheme.size(); i < address.size(); ++i) {
            if (address[i] == '%' && i + 2 < address.size()) {
                path += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                path += address[i];
            }
        }
        return fs::path(path);
    };
    const fs::path guides = fs::canonical(kProgram.parent_path() / "guides");
    constexpr int kHelpX = 534, kRowX = 566, kGuidesY = 138, kSubmenuX = 800;
    const fs::path shot = m_dir / "help.png";
    const std::string underSubmenu = Pixel(kScreenshots / "help_before.png", kSubmenuX, 282);
    const auto openHelp = [&] {
        Xdotool({"mousemove", std::to_string(kHelpX), "91", "click", "1"});
        return WaitUntil([&] { return TakeScreenshot(shot) && Brightest(shot, 520, 236, 20, 14) > 240; });
    };
    const auto openGuides = [&](const char* picture) {
        Xdotool({"mousemove", std::to_string(kRowX), std::to_string(kGuidesY)});
        return ScreenshotShowing(picture,
                                 [&](const fs::path& png) { return Pixel(png, kSubmenuX, 282) != underSubmenu; });
    };
    struct Row {
        const char* label;
        int y;  // 0: the Help menu's own Getting Started row
        const char* page;
    };
    const Row rows[] = {{"Getting Started", 0, "getting-started.html"},
                        {"All Guides", kGuidesY, "index.html"},
                        {"Explorer", 161, "explorer.html"},
                        {"Archivist", 181, "archivist.html"},
                        {"Tinkerer", 201, "tinkerer.html"},
                        {"Curious", 221, "curious.html"},
                        {"Pirate", 241, "pirate.html"},
                        {"Developer", 261, "developer.html"},
                        {"AI Enthusiast", 281, "ai.html"}};
    const auto clickRow = [&](const Row& row, size_t count) {
        SCOPED_TRACE(row.label);
        // A click a starved frame did not take leaves the menu open: it is closed and the row clicked again.
        const auto took = [&] { return notedLines().size() >= count; };
        for (int attempt = 0; attempt < 3 && !took(); ++attempt) {
            if (attempt > 0) {
                Xdotool({"mousemove", "700", "600", "click", "1"});
                ASSERT_TRUE(WaitUntil([&] { return TakeScreenshot(shot) && Brightest(shot, 520, 236, 20, 14) < 240; }))
                    << "the Help menu did not close";
            }
            ASSERT_TRUE(openHelp()) << "the Help menu did not open";
            if (row.y == 0) {
                Click(kRowX, 118);
            } else {
                ASSERT_TRUE(openGuides("help_guides.png")) << "the Guides submenu did not open";
                // Into the submenu level with its parent row first, so the pointer never crosses the other rows.
                Xdotool({"mousemove", std::to_string(kSubmenuX), std::to_string(kGuidesY)});
                Click(kSubmenuX, row.y);
            }
            WaitUntilFor(took, 30s);
        }
        ASSERT_TRUE(took()) << p.Stdout();
        const std::vector<std::string> lines = notedLines();
        ASSERT_EQ(lines.size(), count) << "one click, one page";
        const fs::path page = pathOf(lines.back());
        EXPECT_EQ(page.filename(), row.page) << lines.back();
        EXPECT_TRUE(fs::is_regular_file(page)) << lines.back();
        std::error_code error;
        EXPECT_EQ(fs::canonical(page.parent_path(), error), guides) << lines.back();
    };
    size_t count = 0;
    for (const Row& row : rows) clickRow(row, ++count);

    // The menu as a user sees it, Guides open; the website row's tooltip says why it is greyed, and
    // clicking it opens nothing.
    ASSERT_TRUE(openHelp());
    ASSERT_TRUE(openGuides("help_menu_guides.png"));
    EXPECT_LT(Brightest(kScreenshots / "help_menu_guides.png", 700, 166, 40, 16), 200) << "a tooltip already";
    Xdotool({"mousemove", std::to_string(kRowX), "158"});
    // The tooltip's text covers the menu's empty right end beside the row, dark without it.
    ASSERT_TRUE(ScreenshotShowing("help_menu_website_tooltip.png", [&](const fs::path& png) {
        return Brightest(png, 700, 166, 40, 16) > 200;
    })) << "no tooltip on the greyed website row";
    Click(kRowX, 178);  // Releases, greyed as well
    Xdotool({"mousemove", "700", "600", "click", "1"});

    // A smaller window keeps the menu where it was and its rows working.
    ASSERT_TRUE(ResizeWindowTo(800, 560, "help_resized.png")) << "the window was not made smaller";
    clickRow(rows[0], ++count);
    clickRow(rows[8], ++count);
    EXPECT_EQ(notedLines().size(), count) << "a greyed row opened something";

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// Help > Getting Started under real input when no browser can be started (a stand-in xdg-open
// first on PATH that notes its address and exits with xdg-open's "no browser" status): a "Page Not
// Opened" message shows inside the window, its "Copy Address" button puts the page's file address
// on the display's clipboard (read back by xclip), and OK dismisses it; the same in a smaller
// window. Once the stand-in succeeds, the click opens the same page and no message shows.
TEST_F(ProgramTest, HelpPageThatNoBrowserOpensIsShownWithItsAddressUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/xclip"))
        GTEST_SKIP() << "xdotool and xclip are needed";
    StartXvfb();
    const fs::path opener = m_dir / "opener";
    const fs::path noted = m_dir / "opened.txt";
    fs::create_directories(opener);
    const auto standIn = [&](int status) {
        const fs::path script = opener / "xdg-open";
        const fs::path written = opener / "xdg-open.new";
        std::ofstream(written) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << noted.string() << "'\nexit " << status
                               << "\n";
        fs::permissions(written, fs::perms::owner_all);
        fs::rename(written, script);
    };
    standIn(3);
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir,
                     {"PATH=" + opener.string() + ":/usr/bin:/bin", "VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "help_no_browser_before.png", 1000, 700)) << p.Stderr();
    // The build folder's path holds no byte a file address escapes.
    const std::string page =
        "file://" + (fs::canonical(kProgram.parent_path() / "guides") / "getting-started.html").string();
    const auto notedCount = [&] {
        std::istringstream in(ReadFile(noted));
        size_t count = 0;
        for (std::string line; std::getline(in, line);) count += line == page ? 1 : 0;
        return count;
    };
    const fs::path shot = m_dir / "help.png";
    // Help, then Getting Started; a click a starved frame did not take leaves the menu open, so it is
    // closed and the row clicked again.
    const auto clickGettingStarted = [&](size_t count) {
        for (int attempt = 0; attempt < 3 && notedCount() < count; ++attempt) {
            if (attempt > 0) {
                Xdotool({"key", "Escape"});
                ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::PopupsDrawn(dump) == 0; }));
            }
            Xdotool({"mousemove", "534", "91", "click", "1"});
            ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::PopupsDrawn(dump) >= 1; }))
                << "the Help menu did not open";
            Click(566, 118);
            WaitUntilFor([&] { return notedCount() >= count; }, 30s);
        }
        ASSERT_EQ(notedCount(), count) << "one click, one launch";
    };
    const auto message = [&] { return vsl::test::WalkFixture::WindowDrawn(dump, "Page Not Opened"); };
    // The message for the page, drawn whole inside a window of width x height, as a screenshot shows it.
    const auto messageShown = [&](int width, int height, const char* picture) {
        SCOPED_TRACE(picture);
        ASSERT_TRUE(WaitUntil([&] { return message().width > 0; })) << ReadFile(dump / "windows.txt") << p.Stdout();
        // Its text is white on the box, where the window showed no white before; the box is read
        // again with each picture, as its first frame only takes its size.
        vsl::test::WalkFixture::DrawnWindow box;
        ASSERT_TRUE(ScreenshotShowing(picture, [&](const fs::path& png) {
            box = message();
            return box.width > 40 && box.height > 60 &&
                   Brightest(png, 100 + box.x + 10, 80 + box.y + 30, box.width - 20, box.height - 40) > 220;
        })) << "the message is not on the screen";
        EXPECT_LT(Brightest(kScreenshots / "help_no_browser_before.png", 100 + box.x + 10, 80 + box.y + 30,
                            box.width - 20, box.height - 40),
                  220);
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.x + box.width, width);
        EXPECT_LE(box.y + box.height, height);
        // The buttons, "Copy Address" and then "OK", on its last line.
        const int buttonY = 80 + box.y + box.height - 19;
        Click(100 + box.x + 68, buttonY);
        std::string copied;
        EXPECT_TRUE(WaitUntil([&] {
            fs::create_directories(m_dir / "xclip");
            Child xclip({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, fs::path(), m_dir / "xclip", m_display);
            xclip.Wait(20s);
            copied = xclip.Stdout();
            return copied == page;
        })) << "the clipboard holds \""
            << copied << "\"";
        ASSERT_GT(message().width, 0) << "copying closed the message";
        Click(100 + box.x + 196, buttonY);
        ASSERT_TRUE(WaitUntil([&] { return message().width == 0; })) << "OK did not dismiss the message";
    };
    clickGettingStarted(1);
    messageShown(1000, 700, "help_no_browser.png");

    // A smaller window: the message fits inside it.
    ASSERT_TRUE(ResizeWindowTo(800, 560, "help_no_browser_resized_before.png")) << "the window was not made smaller";
    clickGettingStarted(2);
    messageShown(800, 560, "help_no_browser_resized.png");

    // A browser that starts: the same page goes to it, and once the launch has settled (its log line)
    // and two more frames are drawn, no message shows.
    standIn(0);
    clickGettingStarted(3);
    ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("Open URL: opened " + page) != std::string::npos; }))
        << p.Stdout();
    ASSERT_TRUE(WaitForFramesDrawn(dump, 2));
    EXPECT_EQ(message().width, 0) << "a message for a page that opened";
    ASSERT_TRUE(TakeScreenshot(kScreenshots / "help_browser_opened.png"));

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The tooltip of a machine the built-in core cannot be, under real input: Emulator > Configurations
// opened, the pointer on the A4040 RTG row (greyed) shows why, its lines wrapped so that the whole
// tooltip lies inside the window, in a wide window and in a narrow one. What the tooltip adds to the
// screen is what changed from the picture with the pointer on the A500 OG row (apart from the
// submenu itself): none of it may touch the window's right or bottom edge, where a tooltip wider
// than the window would be cut off. The Emulator menu's rows are 20 pixels apart from y 118, one
// separator adding 3 pixels: "Configurations" at y 407; its submenu's rows are level with it.
TEST_F(ProgramTest, UnavailableModelTooltipIsWrappedInsideTheWindowUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "model_tooltip_start.png", 1000, 700)) << p.Stderr();
    constexpr int kEmulatorX = 310, kRowX = 350, kConfigurationsY = 407;
    // The submenu: the last popup drawn, in the program's window.
    const auto submenu = [&] {
        std::istringstream lines(ReadFile(dump / "windows.txt"));
        std::vector<int> rect;
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(line);
            if (cells.size() >= 8 && cells[7] == "popup")
                rect = {std::atoi(cells[2].c_str()), std::atoi(cells[3].c_str()), std::atoi(cells[4].c_str()),
                        std::atoi(cells[5].c_str())};
        }
        return rect;
    };
    const auto check = [&](int width, int height, const std::string& name) {
        SCOPED_TRACE(name);
        OpenSubmenu(dump, kEmulatorX, kRowX, kConfigurationsY);
        std::vector<int> sub;
        ASSERT_TRUE(WaitUntil([&] {
            sub = submenu();
            return sub.size() == 4 && sub[3] > 14 * 20;
        })) << ReadFile(dump / "windows.txt");
        // Into the submenu level with its parent row, then down its rows (A500 OG first): the pointer
        // rests on A2000, the eighth (a machine the core can be: no tooltip), then on A4040 RTG,
        // the eleventh.
        const int rowX = 100 + sub[0] + 40;
        const int firstRowY = 80 + sub[1] + 16;
        const int restY = firstRowY + 7 * 20;
        Xdotool({"mousemove", std::to_string(rowX), std::to_string(kConfigurationsY)});
        Xdotool({"mousemove", std::to_string(rowX), std::to_string(restY)});
        ASSERT_TRUE(WaitForFramesDrawn(dump, 2));
        const fs::path before = kScreenshots / (name + "_row.png");
        ASSERT_TRUE(TakeScreenshot(before));
        Xdotool({"mousemove", std::to_string(rowX), std::to_string(firstRowY + 10 * 20)});
        // The tooltip's pixels: those that changed, apart from the A2000 row losing its highlight.
        struct Box {
            int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        };
        const auto tooltipBox = [&](const fs::path& png) {
            Box box;
            const vsl::test::ScreenGrab* now = m_shots.Find(png);
            const vsl::test::ScreenGrab* old = m_shots.Find(before);
            if (now == nullptr || old == nullptr) return box;
            for (int y = 80; y < 80 + height + 20 && y < now->Height(); ++y) {
                if (y >= restY - 12 && y <= restY + 12) continue;
                for (int x = 100; x < 100 + width + 20 && x < now->Width(); ++x) {
                    uint8_t r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
                    old->At(x, y, r0, g0, b0);
                    now->At(x, y, r1, g1, b1);
                    if (r0 == r1 && g0 == g1 && b0 == b1) continue;
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
            }
            return box;
        };
        Box box;
        const fs::path shown = kScreenshots / (name + ".png");
        ASSERT_TRUE(WaitUntil([&] {
            if (!TakeScreenshot(shown)) return false;
            box = tooltipBox(shown);
            // Text on it.
            return box.right > box.left + 100 &&
                   Brightest(shown, box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1) > 200;
        })) << "no tooltip";
        EXPECT_GE(box.left, 100);
        EXPECT_GE(box.top, 80);
        EXPECT_LT(box.right, 100 + width - 1) << "the tooltip reaches the window's right edge";
        EXPECT_LT(box.bottom, 80 + height - 1) << "the tooltip reaches the window's bottom edge";
        // Wrapped: more than two lines of 16-pixel text.
        EXPECT_GT(box.bottom - box.top, 3 * 16) << "one line, not wrapped";
        Xdotool({"key", "Escape"});
        Xdotool({"mousemove", std::to_string(100 + width - 60), std::to_string(80 + height - 30), "click", "1"});
        ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::PopupsDrawn(dump) == 0; }));
    };
    check(1000, 700, "model_tooltip_wide");

    ASSERT_TRUE(ResizeWindowTo(760, 700, "model_tooltip_narrow_start.png")) << "the window was not made narrower";
    check(760, 700, "model_tooltip_narrow");

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The window sits at (100, 80) with 16-pixel text: the bar's "File" at (115, 90), its rows 20
// pixels apart from y 118, the "Open Recents" submenu's first entry right of the menu at y 138;
// "Debug" at (430, 90).
constexpr int kFileTitleX = 115;
constexpr int kDebugTitleX = 430;
constexpr int kOpenRecentsY = 138;
constexpr int kFirstRecentX = 480;

// The menus under real X input: the File menu drawn, Ctrl+O running the desktop chooser as a child
// process (a stand-in zenity on PATH) and opening its choice, which joins the recent files; the
// same entry, once the file has gone, shows "Path Not Found" instead of opening anything. Every
// step waits for what the user would see.
TEST_F(ProgramTest, FileMenuChooserAndRecentFilesUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path disk = m_dir / "disk.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho 'Gtk-WARNING: toolkit noise'\necho '" << disk.string()
                                      << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    // Older entries make the recent-files submenu tall enough to be seen below the toolbar.
    nlohmann::json older = nlohmann::json::array();
    for (int i = 0; i < 5; ++i) older.push_back((m_dir / ("older" + std::to_string(i) + ".adf")).string());
    fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}, {"recentFiles", older}});
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, {"PATH=" + chooser.string() + ":/usr/bin:/bin"});
    const fs::path before = kScreenshots / "menus_before.png";
    ASSERT_TRUE(ScreenshotShowingWindowAt(before, 1000, 700)) << p.Stderr();
    // What lies where the menus will open (the Documents panel, the bare window); an open menu
    // changes it, a closed one gives it back.
    const std::string underFile = Pixel(before, 150, 330);
    const std::string underRecents = Pixel(before, kFirstRecentX, 230);
    const std::string underDebug = Pixel(before, kDebugTitleX + 20, 330);
    const auto showsAgain = [&](int x, int y, const std::string& colour) {
        return ScreenshotShowing("menu_closed_again.png",
                                 [&](const fs::path& png) { return Pixel(png, x, y) == colour; });
    };
    const auto fileMenuShown = [&](const fs::path& png) { return Pixel(png, 150, 330) != underFile; };

    Xdotool({"mousemove", std::to_string(kFileTitleX), std::to_string(kMenuBarY), "click", "1"});
    ASSERT_TRUE(ScreenshotShowing("menu_file_open.png", fileMenuShown)) << "no File menu";
    Xdotool({"mousemove", "700", "600", "click", "1"});  // closes it
    ASSERT_TRUE(showsAgain(150, 330, underFile)) << "the File menu stayed open";
    // The Debug menu lists the debugger's windows, greyed out while the program has no debugger.
    Xdotool({"mousemove", std::to_string(kDebugTitleX), std::to_string(kMenuBarY), "click", "1"});
    ASSERT_TRUE(ScreenshotShowing("menu_debug_disabled_rows.png", [&](const fs::path& png) {
        return Pixel(png, kDebugTitleX + 20, 330) != underDebug;
    })) << "no Debug menu";
    Xdotool({"mousemove", "700", "600", "click", "1"});
    ASSERT_TRUE(showsAgain(kDebugTitleX + 20, 330, underDebug)) << "the Debug menu stayed open";

    EXPECT_TRUE(HoldKeysUntil({"ctrl", "o"}, [&] { return FirstRecentFileIs(profile, disk); })) << p.Stdout();
    EXPECT_NE(p.Stdout().find("Loading " + disk.string() + "..."), std::string::npos);

    fs::rename(disk, m_dir / "moved.adf");
    Xdotool({"mousemove", std::to_string(kFileTitleX), std::to_string(kMenuBarY), "click", "1"});
    ASSERT_TRUE(ScreenshotShowing("menu_file_open.png", fileMenuShown)) << "no File menu";
    // Resting on the "Open Recents" row opens the submenu; the pointer then goes straight into it.
    Xdotool({"mousemove", "150", std::to_string(kOpenRecentsY)});
    ASSERT_TRUE(ScreenshotShowing("menu_open_recents.png", [&](const fs::path& png) {
        return Pixel(png, kFirstRecentX, 230) != underRecents;
    })) << "no recent-files submenu";
    Xdotool({"mousemove", std::to_string(kFirstRecentX), std::to_string(kOpenRecentsY), "click", "1"});
    // The modal dims the window behind it; nothing was loaded.
    EXPECT_TRUE(ScreenshotShowing("dialog_path_not_found.png", [&](const fs::path& png) {
        return Pixel(png, 1000, 700) != kClearColour;
    })) << "no dialog";
    const std::string out = p.Stdout();
    EXPECT_EQ(out.find("Loading " + disk.string()), out.rfind("Loading " + disk.string())) << "loaded twice";

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// Without a desktop chooser the program asks for the path itself: the typed path opens and joins
// the recent files.
TEST_F(ProgramTest, OpenDialogWithoutADesktopChooserUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path disk = m_dir / "typed.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    fs::create_directories(m_dir / "nothing");
    fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, {"PATH=" + (m_dir / "nothing").string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "menus_no_chooser.png", 1000, 700)) << p.Stderr();

    const auto dialogShown = [&](const fs::path& png) { return Pixel(png, 1000, 700) != kClearColour; };
    ASSERT_TRUE(HoldKeysUntil({"ctrl", "o"}, [&] {
        return ScreenshotShowing("dialog_open_fallback.png", dialogShown);
    })) << "no dialog";
    Xdotool({"type", "--delay", "30", disk.string()});
    EXPECT_TRUE(HoldKeysUntil({"Return"}, [&] { return FirstRecentFileIs(profile, disk); })) << p.Stdout();
    EXPECT_NE(p.Stdout().find("File dialog: No file dialog program (zenity or kdialog) could be started."),
              std::string::npos);

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// Each run is closed only once its window is up on the screen, so what it saves is the window it
// showed, however slowly a busy machine starts it.
TEST_F(ProgramTest, SavedSizeTooSmallOrPlaceOffScreenIsReplaced)
{
    StartXvfb();
    fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 319}, {"windowHeight", 600}, {"windowX", 100}, {"windowY", 80}});
    Child& p = Start(kProgram, {"--profile", profile.string()});
    // Up on the screen: mapped, and the main loop running.
    auto shown = [&](Child& program) {
        return WaitUntil([&] {
            return program.Stdout().find("Startup: Starting main loop...") != std::string::npos &&
                   MapState() == "IsViewable";
        });
    };
    ASSERT_TRUE(shown(p)) << "map state " << MapState() << "; " << p.Stdout() << p.Stderr();
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(120s), 0) << p.Stderr();
    EXPECT_NE(p.Stdout().find("Startup: ignoring saved window size 319x600 (too small); falling back to 1280x720"),
              std::string::npos)
        << p.Stdout();
    auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["windowWidth"], 1280);
    EXPECT_EQ((*saved)["windowHeight"], 720);

    WriteSettings(profile, {{"windowWidth", 640}, {"windowHeight", 480}, {"windowX", 5000}, {"windowY", 80}});
    Child& q = Start(kProgram, {"--profile", profile.string()});
    ASSERT_TRUE(shown(q)) << "map state " << MapState() << "; " << q.Stdout() << q.Stderr();
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(q.Wait(120s), 0) << q.Stderr();
    EXPECT_NE(q.Stdout().find("Startup: saved window position (5000, 80) is not on any connected monitor; "
                              "letting the OS place the window"),
              std::string::npos)
        << q.Stdout();
    saved = SavedSettings(profile);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["windowWidth"], 640);
    EXPECT_LT((*saved)["windowX"].get<int>(), 1600);
}

TEST_F(ProgramTest, WithoutADisplayGlfwFailsAndTheRunEndsWithStatusOne)
{
    Child& p = Start(kProgram, {"--profile", "prof"});
    EXPECT_EQ(p.Wait(20s), 1);
    EXPECT_NE(p.Stdout().find("GLFW: Error "), std::string::npos) << p.Stdout() << p.Stderr();
}

// A run that was killed leaves its private temporary folder behind; the next start removes the
// folders of runs that have ended, and only those: a folder of this live process, one of a live
// process of another start, one of another user, a link and a file named like one, and a folder of
// the older naming stay as they were.
TEST_F(ProgramTest, TemporaryFoldersOfEndedRunsAreRemovedAtTheNextStart)
{
    const fs::path base = m_dir / "tmp";
    fs::create_directories(base);
    // This process's own folder, made the program's way while it runs.
    const char* const tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> savedTmpdir = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    ASSERT_EQ(setenv("TMPDIR", base.c_str(), 1), 0);
    std::string error;
    const std::optional<fs::path> own = vsl::core::PrivateTempDir::Folder(error);
    if (savedTmpdir)
        setenv("TMPDIR", savedTmpdir->c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(own) << error;
    ASSERT_EQ(own->parent_path(), base);
    std::ofstream(*own / "in-use.adf") << "in use";
    // A process's start time (clock ticks since boot, field 22 of /proc/<pid>/stat).
    const auto startOf = [](pid_t pid) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int number = 3; number <= 22; ++number) fields >> field;
        return field;
    };
    const auto runFolder = [&](pid_t pid, const std::string& start, const std::string& tail) {
        const fs::path folder = base / ("vsl-import-" + std::to_string(pid) + "-" + start + "-" + tail);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(folder / "left.adf") << "left";
        return folder;
    };
    // A run that has ended: a real process of ours, killed, its folder left behind.
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        pause();
        _exit(0);
    }
    const std::string killedStart = startOf(killed);
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    const pid_t alive = fork();
    ASSERT_GE(alive, 0);
    if (alive == 0) {
        pause();
        _exit(0);
    }
    const std::string ownStart = startOf(getpid());
    const fs::path ended = runFolder(killed, killedStart, "Ab3dE9");
    // The id of a run that ended long ago, now this very process's: the start time tells them apart.
    const fs::path reused = runFolder(getpid(), std::to_string(std::stoull(ownStart) + 1), "Zz9zZ9");
    const fs::path live = runFolder(alive, startOf(alive), "Liv3xx");
    const fs::path otherUser = runFolder(killed, killedStart, "0ther1");
    ASSERT_EQ(chown(otherUser.c_str(), 65534, 65534), 0);
    const fs::path elsewhere = m_dir / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "keep";
    const fs::path link = base / ("vsl-import-" + std::to_string(killed) + "-" + killedStart + "-L1nk00");
    fs::create_directory_symlink(elsewhere, link);
    const fs::path file = base / ("vsl-import-" + std::to_string(killed) + "-" + killedStart + "-F1le00");
    std::ofstream(file) << "a file";
    const fs::path older = base / "vsl-import-Ab12Cd";
    fs::create_directory(older);

    Child& p = Start(kProgram, {"--profile", "prof"}, {}, {"TMPDIR=" + base.string()});
    EXPECT_EQ(p.Wait(20s), 1);  // no display: the run ends at the window, after the clean-up
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
    EXPECT_NE(p.Stdout().find("Startup: removed 2 temporary folder(s) left by ended runs"), std::string::npos)
        << p.Stdout();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_EQ(ReadFile(*own / "in-use.adf"), "in use");
    EXPECT_EQ(ReadFile(live / "left.adf"), "left");
    EXPECT_EQ(ReadFile(otherUser / "left.adf"), "left");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(elsewhere / "keep.txt"), "keep");
    EXPECT_EQ(ReadFile(file), "a file");
    EXPECT_TRUE(fs::is_directory(older));
    fs::remove_all(*own);
}

// A mistyped disk on the command line raises the error box in the first frame; a folder given for DH0
// in the same start is this run's drive and leaves the Hard Drives window shut. Frames go on behind
// the box, which has the keys: Return closes it, and nothing covers the main area.
TEST_F(ProgramTest, AWindowOpeningWithTheStartUpErrorBoxOpensBehindItUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb();
    const fs::path dump = m_dir / "dump";
    const fs::path profile = m_dir / "prof";
    fs::create_directories(m_dir / "dh0");
    WriteSettings(
        profile,
        {{"windowWidth", 1400}, {"windowHeight", 900}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p =
        Start(kProgram, {"--profile", profile.string(), "-ADF=missing.adf", "--dh0-dir", (m_dir / "dh0").string()},
              m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
    const auto error = [&] { return ReadFile(dump / "error.txt"); };
    const std::string shown = "File not found: " + (m_dir / "missing.adf").string() + "\n";
    ASSERT_TRUE(WaitUntil([&] { return error() == shown || !p.Running(); })) << error();
    // Frames go on with the box in front: the box dims the main area behind it.
    const auto dimmed = [&](const fs::path& png) {
        const std::string behind = Pixel(png, 1300, 850);
        return !behind.empty() && behind != kClearColour && behind != "0,0,0" && Pixel(png, 800, kMenuBarY) != "0,0,0";
    };
    ASSERT_TRUE(ScreenshotShowing("startup_error_over_hard_drives.png", dimmed)) << p.Stderr();
    ASSERT_TRUE(p.Running()) << p.Stderr();
    EXPECT_TRUE(HoldKeysUntil({"Return"}, [&] { return error() == "\n"; })) << error();
    EXPECT_TRUE(ScreenshotShowing("startup_error_closed_hard_drives.png",
                                  [&](const fs::path& png) { return Pixel(png, 1300, 850) == kClearColour; }));
    EXPECT_EQ(vsl::test::WalkFixture::WindowDrawn(dump, "Hard Drives").width, 0) << ReadFile(dump / "windows.txt");
    EXPECT_TRUE(p.Running()) << p.Stderr();
}

// A second instance finds the HTTP port taken: the menu bar says so for the whole run and names the
// option that gives it another port; the pointer on the warning shows the whole sentence.
TEST_F(ProgramTest, ATakenHttpPortIsShownInTheMenuBarWithTheOptionThatChoosesAnother)
{
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 4), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    StartXvfb();
    fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1400}, {"windowHeight", 800}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p = Start(kProgram, {"--profile", "prof", "--http-port", port});
    // The warning's orange at the right end of the menu bar.
    const auto warned = [&](const fs::path& png) {
        return CountPixels(png, "700x14+800+83", [](uint8_t r, uint8_t g, uint8_t b) {
                   return r > 230 && g > 140 && g < 190 && b < 80;
               }) > 40;
    };
    ASSERT_TRUE(ScreenshotShowing("http_port_taken.png", warned)) << p.Stdout() << p.Stderr();
    EXPECT_NE(p.Stderr().find("VislantoHttpServer: failed to bind port " + port), std::string::npos) << p.Stderr();
    // Under the pointer, the whole sentence opens below the bar, over the clear colour.
    const auto covered = [&](const fs::path& png) {
        return CountPixels(png, "400x40+1000+105",
                           [](uint8_t r, uint8_t g, uint8_t b) { return !(r == 115 && g == 140 && b == 153); }) > 4000;
    };
    Xdotool({"mousemove", "1420", "90"});
    EXPECT_TRUE(ScreenshotShowing("http_port_taken_tooltip.png", covered));
    close(holder);
}

// Start-up moves the working folder to the program's folder; disk paths typed relative to the
// shell's folder must still name the files there.
TEST_F(ProgramTest, RelativeDiskPathsMeanTheFolderTheProgramWasStartedFrom)
{
    StartXvfb();
    fs::create_directories(m_dir / "disks");
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", m_dir / "disks" / "present.adf");
    Child& p = Start(kProgram, {"disks/present.adf", "-ADF=disks/missing.adf", "--hidden", "--profile", "prof"}, m_dir);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0);
    EXPECT_NE(p.Stderr().find("Startup: File not found: " + (m_dir / "disks/missing.adf").string()), std::string::npos)
        << p.Stderr();
    EXPECT_EQ(p.Stderr().find("present.adf"), std::string::npos) << p.Stderr();
    // The image that exists opened from the start folder, as a document.
    EXPECT_NE(p.Stdout().find("Loading " + (m_dir / "disks/present.adf").string() + "..."), std::string::npos)
        << p.Stdout();
}

// A hidden run never maps its window yet runs the loop and answers a close; the accepted core is
// only checked, so a library with every required name lets start-up go on.
TEST_F(ProgramTest, HiddenWindowIsNeverShownAndStillClosesCleanly)
{
    StartXvfb();
    fs::path program = ProgramWithCore(kTestCores / "test_core_full.so");
    fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 700}, {"windowHeight", 500}, {"maximized", true}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(program, {"--hidden", "--profile", profile.string()}, fs::path(),
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});

    ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("Startup: Starting main loop...") != std::string::npos; }))
        << p.Stderr();
    // Frames drawn by the loop: a window that was going to be shown would be by now.
    ASSERT_TRUE(WaitForFramesAfterInput(dump)) << p.Stderr();
    EXPECT_TRUE(p.Running());
    EXPECT_EQ(MapState(), "IsUnMapped");

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["windowWidth"], 700);
    EXPECT_EQ((*saved)["windowHeight"], 500);
    EXPECT_EQ((*saved)["maximized"], false);
}

// First start without a chosen screen profile: the question suggests the profile that suits the
// screen's work area (Hires from 2560 interface units on), its first button takes it, and the
// choice is saved at once.
TEST_F(ProgramTest, ScreenProfileSuggestedAtFirstStartFollowsTheScreenWidth)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        const char* screen;
        const char* profile;
        const char* line;
    };
    for (const Case& c :
         {Case{"2560x1440x24", "hires", "work area 2560x1440 is 2560 interface units wide - suggesting Hires"},
          Case{"1280x1024x24", "lores", "work area 1280x1024 is 1280 interface units wide - suggesting Lores"}}) {
        SCOPED_TRACE(c.screen);
        StartXvfb(c.screen);
        const fs::path profile = m_dir / (std::string("prof_") + c.profile);
        fs::create_directories(profile);
        std::ofstream(profile / "user_prefs.json")
            << nlohmann::json{{"windowWidth", 1280}, {"windowHeight", 720}, {"windowX", 0}, {"windowY", 0}}.dump();
        Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir);
        const std::string line = std::string("Screen profile: ") + c.line;
        EXPECT_TRUE(WaitUntil([&] { return p.Stdout().find(line) != std::string::npos; })) << p.Stdout();
        // The question appears from the second frame on and dims the window behind it.
        EXPECT_TRUE(ScreenshotShowing(std::string("screen_profile_") + c.profile + ".png", [&](const fs::path& png) {
            const std::string seen = Pixel(png, 1200, 650);
            return seen != kClearColour && seen != "0,0,0";  // dimmed window
        }));
        auto saved = SavedSettings(profile);
        EXPECT_FALSE(saved && saved->contains("screenProfile") && !(*saved)["screenProfile"].get<std::string>().empty())
            << "nothing is chosen before the user answers";

        // The suggested profile's button comes first, in the middle of the window.
        Xdotool({"mousemove", "494", "414", "click", "1"});
        EXPECT_TRUE(WaitUntil([&] {
            saved = SavedSettings(profile);
            return saved && saved->is_object() && saved->value("screenProfile", "") == c.profile;
        })) << (saved ? saved->dump() : std::string("no settings"));
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
        // The table column layouts are kept in the chosen profile's own file.
        const bool lores = std::string(c.profile) == "lores";
        const fs::path tables = profile / (lores ? "table_layout_lores.ini" : "table_layout.ini");
        const std::string text = ReadFile(tables);
        EXPECT_EQ(text.rfind("; Vislanto table column layout", 0), 0u) << tables;
        EXPECT_NE(text.find("[Table][0x6A9A5C90,6]"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(profile / (lores ? "table_layout.ini" : "table_layout_lores.ini")));
        StopXvfb();
    }
}

// Panels and workspaces under real input: a panel made from View > Panels > New Panel..., then
// Ctrl+W switching to the next workspace through the animated transition, which restores that
// workspace's panel with the log window as its tab. The workspace in force and its panel are
// saved at exit.
TEST_F(ProgramTest, NewPanelAndCtrlWWorkspaceSwitchUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000},
                            {"windowHeight", 700},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"activeWorkspace", "Alpha"}});
    const nlohmann::json workspaces = nlohmann::json::array({
        {{"name", "Alpha"},
         {"windowStates", {{"Log", false}}},
         {"imguiLayout", ""},
         {"panels", nlohmann::json::array()}},
        {{"name", "Beta"},
         {"windowStates", {{"Log", true}, {"Tools", true}}},
         {"panels", nlohmann::json::array({{{"name", "Tools"}, {"id", 0x1234}, {"open", true}}})},
         {"imguiLayout", "[Window][###Tools##panel_00001234]\nPos=500,200\nSize=400,300\nCollapsed=0\n\n"
                         "[Vislanto][Panels]\nMember=0x00001234,Log\nSelected=0x00001234,Log\n\n"}},
    });
    std::ofstream(profile / "workspaces.json") << workspaces.dump(2);

    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir);
    const fs::path alpha = kScreenshots / "layout_alpha.png";
    ASSERT_TRUE(ScreenshotShowingWindowAt(alpha, 1050, 700)) << p.Stderr();
    const int centreX = 600;  // the middle of the main area, where a new panel opens
    const int centreY = 463;
    EXPECT_EQ(Pixel(alpha, centreX, centreY), kClearColour);
    EXPECT_NE(Pixel(alpha, 150, 330), kClearColour);  // the Documents panel at the left edge

    // View > Panels > New Panel..., a name, Enter. The menu, its submenu and the dialog each show
    // before the next step.
    Xdotool({"mousemove", "485", std::to_string(kMenuBarY), "click", "1"});
    ASSERT_TRUE(ScreenshotShowing("layout_view_menu.png", [&](const fs::path& png) {
        return Pixel(png, 520, 178) != kClearColour;
    })) << "no View menu";
    Xdotool({"mousemove", "520", "178"});
    ASSERT_TRUE(ScreenshotShowing("layout_panels_menu.png", [&](const fs::path& png) {
        return Pixel(png, 720, 178) != kClearColour;
    })) << "no Panels submenu";
    Xdotool({"mousemove", "720", "178", "click", "1"});
    // The dialog dims the window; its name field has the keyboard from the frame after it opens.
    ASSERT_TRUE(ScreenshotShowing("layout_new_panel_dialog.png", [&](const fs::path& png) {
        return Pixel(png, 1000, 700) != kClearColour;
    })) << "no New Panel dialog";
    Xdotool({"type", "--delay", "30", "Notes"});
    const fs::path notes = kScreenshots / "layout_new_panel.png";
    ASSERT_TRUE(HoldKeysUntil({"Return"}, [&] {
        return TakeScreenshot(notes) && Pixel(notes, 1000, 700) == kClearColour &&
               Pixel(notes, centreX, centreY) != kClearColour;
    })) << "no new panel";

    // Ctrl+W opens the switcher on the next workspace, over the middle of the window (right of the
    // new panel too); letting go of Ctrl switches to it.
    const fs::path switcher = kScreenshots / "layout_switcher.png";
    ASSERT_TRUE(HoldKeysUntil({"ctrl", "w"}, [&] {
        return TakeScreenshot(switcher) && Pixel(switcher, 920, 430) != kClearColour;
    })) << "no workspace switcher";
    // The Tools panel at (500, 200) of the window shows the log's information lines in light blue
    // once the transition has blended into the new layout.
    EXPECT_TRUE(ScreenshotShowing("layout_workspace_beta.png", [&](const fs::path& png) {
        return InfoLinePixels(png, "400x300+600+280") > 100;
    })) << "no log lines inside the restored panel";

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    const auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved && saved->is_object());
    EXPECT_EQ((*saved)["activeWorkspace"], "Beta");
    ASSERT_EQ((*saved)["panels"].size(), 1u) << saved->dump();  // the switch replaced the user's panels
    EXPECT_EQ((*saved)["panels"][0]["name"], "Tools");
    EXPECT_EQ((*saved)["panels"][0]["id"], 0x1234);
}

// View > Screen Profile > Lores under real input: the window takes the Lores place kept in the
// settings, the Hires values wait under their key, and the workspace in force comes back through
// the transition scaled from its Hires layout to the smaller window.
TEST_F(ProgramTest, ScreenProfileSwitchMovesTheWindowAndScalesTheWorkspace)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000},
                            {"windowHeight", 700},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"activeWorkspace", "Wide"},
                            {"screenProfiles",
                             {{"lores",
                               {{"windowWidth", 800},
                                {"windowHeight", 600},
                                {"windowX", 300},
                                {"windowY", 200},
                                {"maximized", false}}}}}});
    const nlohmann::json workspaces = nlohmann::json::array({
        {{"name", "Wide"},
         {"windowStates", {{"Log", true}}},
         {"panels", nlohmann::json::array()},
         {"imguiLayout", "[Window][###Log]\nPos=500,300\nSize=400,300\nCollapsed=0\n\n"
                         "[Vislanto][MainArea]\nDockSpace ID=0x00000000 Pos=0,67 Size=1000,633\n\n"}},
    });
    std::ofstream(profile / "workspaces.json") << workspaces.dump(2);

    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir);
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "profile_hires.png", 1050, 300)) << p.Stderr();
    Xdotool({"mousemove", "485", std::to_string(kMenuBarY), "click", "1"});
    ASSERT_TRUE(ScreenshotShowing("profile_view_menu.png", [&](const fs::path& png) {
        return Pixel(png, 520, 158) != kClearColour;
    })) << "no View menu";
    Xdotool({"mousemove", "520", "158"});
    ASSERT_TRUE(ScreenshotShowing("profile_menu.png", [&](const fs::path& png) {
        return Pixel(png, 720, 178) != kClearColour;
    })) << "no Screen Profile submenu";
    Xdotool({"mousemove", "720", "178", "click", "1"});
    EXPECT_TRUE(WaitUntil([&] {
        return p.Stdout().find("Workspace: 'Wide' has no Lores layout; scaling the Hires one by 0.80 x 0.86") !=
               std::string::npos;
    })) << p.Stdout();
    // The smaller window at its Lores place, the log scaled into it.
    EXPECT_TRUE(ScreenshotShowing("profile_lores.png", [&](const fs::path& png) {
        return InfoLinePixels(png, "320x250+700+460") > 50 && Pixel(png, 1150, 850) == "0,0,0";
    })) << "no scaled log window in the moved window";

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    EXPECT_NE(p.Stdout().find("Screen profile: Lores (settings restored)"), std::string::npos);
    const auto saved = SavedSettings(profile);
    ASSERT_TRUE(saved && saved->is_object());
    EXPECT_EQ((*saved)["screenProfile"], "lores");
    EXPECT_EQ((*saved)["windowWidth"], 800);
    EXPECT_EQ((*saved)["windowX"], 300);
    EXPECT_EQ((*saved)["screenProfiles"]["hires"]["windowWidth"], 1000);
    EXPECT_EQ((*saved)["screenProfiles"]["hires"]["windowX"], 100);
    EXPECT_FALSE((*saved)["screenProfiles"].contains("lores"));
    EXPECT_EQ((*saved)["activeWorkspace"], "Wide");
    // Leaving Hires wrote its column layouts to its own file.
    EXPECT_NE(ReadFile(profile / "table_layout.ini").find("[Table][0x6A9A5C90,6]"), std::string::npos);
}

// ---- Disk documents under real X input ----

std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

uint32_t BigEndian32(const std::string& image, uint64_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(image[at + static_cast<uint64_t>(i)]);
    return v;
}

// The protection text straight from a header block of the image file: bits at byte 320.
std::string FlagsFromImage(const std::string& image, uint64_t firstBlock, uint32_t key)
{
    const uint32_t bits = BigEndian32(image, (firstBlock + key) * 512 + 320);
    std::string text = "--------";
    const char* set = "HSPA";
    for (int i = 0; i < 4; ++i) {
        if (bits & (0x80u >> i)) text[static_cast<size_t>(i)] = set[i];
    }
    const char* clear = "RWED";
    for (int i = 0; i < 4; ++i) {
        if (!(bits & (0x08u >> i))) text[static_cast<size_t>(4 + i)] = clear[i];
    }
    return text;
}

// The list in unadf's line form, files and folders only (unadf lists no links; the type comes
// from the header block in the image file), with protection bits checked against the image.
std::vector<std::string> AsUnadfLines(const ListedDocument& doc, const std::string& image, uint64_t firstBlock)
{
    std::vector<std::string> lines;
    for (const ListedRow& row : doc.rows) {
        if (row.path.rfind("[Deleted Files]", 0) == 0) continue;
        const int32_t type = static_cast<int32_t>(BigEndian32(image, (firstBlock + row.key) * 512 + 508));
        if (type != -3 && type != 2) continue;
        EXPECT_EQ(row.flags, FlagsFromImage(image, firstBlock, row.key)) << row.path;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        std::sscanf(row.date.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec);
        char text[600];
        const bool folder = !row.path.empty() && row.path.back() == '/';
        std::string size = folder ? std::string(9, ' ') : "";
        if (!folder) {
            char number[32];
            std::snprintf(number, sizeof number, "%7lu  ", std::stoul(row.size));
            size = number;
        }
        std::snprintf(text, sizeof text, "%s%4d/%02d/%02d  %2d:%02d:%02d  %s", size.c_str(), y, mo, d, h, mi, sec,
                      row.path.c_str());
        std::string line = text;
        if (!row.comment.empty()) line += ", " + row.comment;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> UnadfLines(const fs::path& image, const fs::path& work)
{
    fs::create_directories(work);
    Child unadf({"/usr/bin/unadf", "-r", "-l", image.string()}, fs::path(), work, "");
    unadf.Wait(60s);
    std::vector<std::string> lines;
    std::istringstream in(unadf.Stdout());
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 20 && line[13] == '/' && line[16] == '/') lines.push_back(Latin1ToUtf8(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The top-level names of a listing, in the order the list shows them.
std::vector<std::string> TopLevelOrder(const ListedDocument& doc)
{
    std::vector<std::string> names;
    for (const ListedRow& row : doc.rows) {
        const std::string path = row.path.back() == '/' ? row.path.substr(0, row.path.size() - 1) : row.path;
        if (path.find('/') == std::string::npos) names.push_back(path);
    }
    return names;
}

// Three documents from the command line, each file list the same tree as unadf lists (names, sizes,
// dates, comments; protection bits read from the image's header blocks); switching between their
// tabs, sorting by every column with "[Deleted Files]" last, and choosing a partition of the hard
// disk, all by real pointer input. Then the chooser road opens a DMS, an SCP, an extended ADF and a
// ZIP holding an ADF, and refuses a damaged file with its message, leaving the others alone.
TEST_F(ProgramTest, DiskDocumentsShowWhatUnadfListsUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/unadf")) GTEST_SKIP() << "xdotool or unadf missing";
    StartXvfb("1920x1200x24");
    const fs::path adfDir = fs::path(VSL_TESTDATA_DIR) / "adf";
    for (const char* name : {"testffs.adf", "testofs.adf"}) fs::copy_file(adfDir / name, m_dir / name);
    {
        Child gunzip({"/bin/sh", "-c",
                      "gzip -dc '" + (adfDir / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" +
                          (m_dir / "hd6.hdf").string() + "'"},
                     fs::path(), m_dir / "out", "");
        ASSERT_EQ(gunzip.Wait(60s), 0);
    }
    const fs::path dump = m_dir / "dump";
    const fs::path answer = m_dir / "answer.txt";
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\ncat '" << answer.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1800}, {"windowHeight", 1000}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p = Start(kProgram, {"testffs.adf", "-ADF=testofs.adf", "-ADF=hd6.hdf", "--profile", profile.string()},
                     m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string(), "PATH=" + chooser.string() + ":/usr/bin:/bin"});
    auto listing = [&](int id) { return ReadListing(dump / ("FileListView_" + std::to_string(id) + ".txt")); };
    auto active = [&] { return ReadFile(dump / "active.txt"); };
    ASSERT_TRUE(WaitUntil([&] { return listing(1) && listing(2) && listing(3) && active() == "3\n"; }))
        << p.Stdout() << p.Stderr();
    ASSERT_TRUE(ScreenshotShowing("documents_three_open.png", [](const fs::path&) { return true; }));

    const std::string ffs = ReadFile(m_dir / "testffs.adf");
    const std::string ofs = ReadFile(m_dir / "testofs.adf");
    EXPECT_EQ(AsUnadfLines(*listing(1), ffs, 0), UnadfLines(m_dir / "testffs.adf", m_dir / "unadf"));
    EXPECT_EQ(AsUnadfLines(*listing(2), ofs, 0), UnadfLines(m_dir / "testofs.adf", m_dir / "unadf"));

    // The hard disk's chosen partition, cut out of the image, is what unadf reads.
    const std::string hd = ReadFile(m_dir / "hd6.hdf");
    auto checkPartition = [&](const ListedDocument& doc) {
        const size_t at = doc.partition.find("(blocks ");
        ASSERT_NE(at, std::string::npos) << doc.partition;
        unsigned long first = 0, last = 0;
        ASSERT_EQ(std::sscanf(doc.partition.c_str() + at, "(blocks %lu-%lu)", &first, &last), 2);
        const fs::path cut = m_dir / ("part_" + std::to_string(first) + ".adf");
        std::ofstream(cut, std::ios::binary) << hd.substr(first * 512, (last - first + 1) * 512);
        EXPECT_EQ(AsUnadfLines(doc, hd, first), UnadfLines(cut, m_dir / "unadf")) << doc.partition;
    };
    checkPartition(*listing(3));

    // Tabs of the Documents panel: the first two documents become active as their tab is clicked.
    constexpr int kTabY = 191;
    // A starved frame can still miss a press: each click is made again until its effect shows.
    const auto clickTab = [&](int x, const std::string& id) {
        EXPECT_TRUE(ClickUntil(x, kTabY, [&] { return active() == id + "\n"; })) << active();
    };
    clickTab(165, "1");
    clickTab(290, "2");
    clickTab(165, "1");

    // The panel's resize grip dragged to the right shows every column. A slow frame can miss a
    // press that moves on at once, so the drag holds each step and is made again until the panel
    // covers the place where the bare background showed.
    const fs::path widePanel = kScreenshots / "documents_wide_panel.png";
    fs::create_directories(widePanel.parent_path());
    const auto panelIsWide = [&] { return TakeScreenshot(widePanel) && Pixel(widePanel, 1500, 900) != kClearColour; };
    // The grip at the panel's lower right corner, where the program drew the panel (the window stands
    // at 100, 80).
    const vsl::test::WalkFixture::DrawnWindow documents =
        vsl::test::WalkFixture::WindowDrawn(dump, "Documents##panel_AD001234");
    ASSERT_GT(documents.width, 0) << ReadFile(dump / "windows.txt");
    const int gripX = 100 + documents.x + documents.width - 8;
    const int gripY = 80 + documents.y + documents.height - 6;
    for (int attempt = 0; attempt < 6 && !panelIsWide(); ++attempt) {
        // Each step of the drag taken by a frame with the button held before the next.
        vsl::test::WalkFixture::SlowDrag(gripX, gripY, 1860, gripY, 4);
        WaitUntilFor(panelIsWide, 5s);
    }
    ASSERT_TRUE(panelIsWide()) << "the Documents panel did not widen; see " << widePanel;

    // Sorting by each column header of the first document's table (one click each).
    const ListedDocument start = *listing(1);
    std::vector<const ListedRow*> top;
    for (const ListedRow& row : start.rows) {
        const std::string path = row.path.back() == '/' ? row.path.substr(0, row.path.size() - 1) : row.path;
        if (path.find('/') == std::string::npos) top.push_back(&row);
    }
    ASSERT_GT(top.size(), 5u);
    auto nameOf = [](const ListedRow* r) {
        return r->path.back() == '/' ? r->path.substr(0, r->path.size() - 1) : r->path;
    };
    auto expectOrder = [&](const std::function<bool(const ListedRow*, const ListedRow*)>& before) {
        std::vector<const ListedRow*> rows;
        const ListedRow* deleted = nullptr;
        for (const ListedRow* r : top) {
            if (nameOf(r) == "[Deleted Files]")
                deleted = r;
            else
                rows.push_back(r);
        }
        std::stable_sort(rows.begin(), rows.end(), before);
        std::vector<std::string> names;
        for (const ListedRow* r : rows) names.push_back(nameOf(r));
        if (deleted) names.push_back("[Deleted Files]");
        return names;
    };
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    auto byName = [&](const ListedRow* a, const ListedRow* b) {
        return lower(nameOf(a)) != lower(nameOf(b)) ? lower(nameOf(a)) < lower(nameOf(b)) : nameOf(a) < nameOf(b);
    };
    auto exact = [&](const ListedRow* a, const ListedRow* b) { return nameOf(a) < nameOf(b); };
    auto sizeOf = [](const ListedRow* r) { return r->size == "-" ? 0L : std::stol(r->size); };
    EXPECT_EQ(TopLevelOrder(start), expectOrder(byName));  // the default: A to Z

    constexpr int kHeaderY = 350;
    struct Click {
        const char* column;
        int x;
        std::function<bool(const ListedRow*, const ListedRow*)> before;
    };
    const std::vector<Click> clicks = {
        {"Name", 200, [&](const ListedRow* a, const ListedRow* b) { return byName(b, a); }},
        {"Size", 450,
         [&](const ListedRow* a, const ListedRow* b) {
             return sizeOf(a) != sizeOf(b) ? sizeOf(a) > sizeOf(b) : exact(a, b);
         }},
        {"DataType", 560,
         [&](const ListedRow* a, const ListedRow* b) {
             return a->dataType != b->dataType ? a->dataType > b->dataType : exact(a, b);
         }},
        {"Flags", 760, exact},
        {"Date", 880,
         [&](const ListedRow* a, const ListedRow* b) { return a->date != b->date ? a->date > b->date : exact(a, b); }},
        {"Comment", 1070, exact},
    };
    // A header click turns the order round, so one made again after a late frame took the first is
    // undone by the next: the clicks still end on the order wanted.
    for (const Click& click : clicks) {
        const std::vector<std::string> want = expectOrder(click.before);
        std::vector<std::string> seen;
        EXPECT_TRUE(ClickUntil(click.x, kHeaderY,
                               [&] {
                                   const auto doc = listing(1);
                                   if (doc) seen = TopLevelOrder(*doc);
                                   return doc && seen == want;
                               }))
            << click.column << ": " << ::testing::PrintToString(seen);
    }
    ASSERT_TRUE(ScreenshotShowing("documents_sorted_by_comment.png", [](const fs::path&) { return true; }));

    // The hard disk's tab, its partition combo, and the third entry of the open list.
    ASSERT_TRUE(ClickUntil(395, kTabY, [&] { return active() == "3\n"; })) << active();
    const std::string firstPartition = listing(3)->partition;
    const auto otherPartition = [&] { return listing(3) && listing(3)->partition != firstPartition; };
    for (int attempt = 0; attempt < 5 && !otherPartition(); ++attempt) {
        ClickAt(400, 217);
        ASSERT_TRUE(ScreenshotShowing("documents_partition_combo.png", [](const fs::path&) { return true; }));
        ClickAt(400, 290);
        WaitUntilFor(otherPartition, 10s);
    }
    ASSERT_TRUE(WaitUntil(otherPartition)) << listing(3)->partition;
    checkPartition(*listing(3));

    // File > Open (Ctrl+O) through the chooser: four converted kinds, then a damaged file.
    const std::string sourceAdf = ReadFile(m_dir / "testffs.adf");
    {
        Child make(
            {"/bin/sh", "-c", "cd '" + m_dir.string() + "' && cp testffs.adf inner.adf && zip -q pack.zip inner.adf"},
            fs::path(), m_dir / "out", "");
        ASSERT_EQ(make.Wait(60s), 0);
    }
    const std::vector<std::string> ffsLines = UnadfLines(m_dir / "testffs.adf", m_dir / "unadf");
    {
        const std::vector<uint8_t> adf(sourceAdf.begin(), sourceAdf.end());
        std::vector<vsl::test::ExtTrack> tracks;
        for (unsigned t = 0; t < 160; ++t) {
            tracks.push_back({false, std::vector<uint8_t>(adf.begin() + t * vsl::test::kTrackBytes,
                                                          adf.begin() + (t + 1) * vsl::test::kTrackBytes)});
        }
        vsl::test::WriteFile(m_dir / "disk.dms", vsl::test::MakeDms(adf, {}));
        vsl::test::WriteFile(m_dir / "flux.scp", vsl::test::MakeScp(vsl::test::DiskCells(adf), {}));
        vsl::test::WriteFile(m_dir / "ext.adf", vsl::test::MakeExtAdf(tracks));
    }
    int nextId = 4;
    for (const char* name : {"disk.dms", "flux.scp", "ext.adf", "pack.zip"}) {
        std::ofstream(answer) << (m_dir / name).string() << "\n";
        const int id = nextId++;
        EXPECT_TRUE(HoldKeysUntil({"ctrl", "o"}, [&] { return listing(id).has_value(); })) << name;
        if (auto doc = listing(id)) {
            EXPECT_EQ(AsUnadfLines(*doc, ffs, 0), ffsLines) << name;
        }
    }
    std::ofstream(m_dir / "broken.dms", std::ios::binary) << "DMS!\x01\x02\x03";
    std::ofstream(answer) << (m_dir / "broken.dms").string() << "\n";
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "o"}, [&] {
        return p.Stderr().find("Not a recognized Amiga file format: " + (m_dir / "broken.dms").string()) !=
               std::string::npos;
    }));
    ASSERT_TRUE(ScreenshotShowing("documents_error_box.png",
                                  [&](const fs::path& png) { return Pixel(png, 1700, 900) != kClearColour; }));
    // The box is on the screen: its frame came after the refusal, and so did the listings it wrote.
    EXPECT_FALSE(listing(nextId).has_value());
    EXPECT_EQ(AsUnadfLines(*listing(1), ffs, 0), ffsLines);

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The emulator window at its kept place, (160, 140) on the screen, with room for its 720 x 576 picture
// at its own size: its right edge and bottom, to which its toolbar and close button keep.
constexpr int kEmulatorRight = 896;
constexpr int kEmulatorBottom = 810;
// The Disk Sound toggle of its toolbar, after the magnifier.
constexpr int kDiskSoundToggleX = 444;
// The Drives menu shows CD0, Launch WHDLoad Archive... and Run Amiga Program from Host... above the
// floppy drives, and the WHDLoad and hard-drive rows below them. Where it fits below the Drives
// button, DF0's row lies this much lower than the menu's first row;
constexpr int kLaunchRowsBelow = 68;
// in a window too short for that it keeps to the window's bottom edge, and DF0's row lies this much
// lower than the button (higher, since the saved-state rows at its foot).
constexpr int kLaunchRows = -39;
// and its host-program row makes the menu this much wider, which moves the submenus right.
constexpr int kLaunchWidth = 125;

// An ImageMagick rectangle, "WxH+X+Y".
std::string Rect(int width, int height, int x, int y)
{
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

// Where the program reports a window (by the name after "###" in its title), in the program's
// window, once it is drawn.
vsl::test::WalkFixture::DrawnWindow ShownWindow(const fs::path& dump, const std::string& name)
{
    vsl::test::WalkFixture::DrawnWindow window;
    vsl::test::WalkFixture::WaitFor([&] {
        window = vsl::test::WalkFixture::WindowDrawn(dump, name);
        return window.width > 0;
    });
    return window;
}

vsl::test::WalkFixture::DrawnWindow EmulatorWindow(const fs::path& dump)
{
    return ShownWindow(dump, "Amiga Emulator");
}

// The emulator under real X input: the toolbar's Run button starts the machine, the emulator window
// shows its picture, the lit power LED and the Kickstart notice; a click on the picture captures
// the mouse and keyboard, typed keys and movement reach the machine, F12 releases the mouse, F5
// pauses, and the power LED powers the machine off again.
TEST_F(ProgramTest, EmulatorStartsFromTheToolbarAndTakesInputUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 900}, {"windowX", 100}, {"windowY", 80}});
    const fs::path dump = m_dir / "dump";
    Child& p =
        Start(kProgram, {"--profile", profile.string(), "--mute"}, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "emulator_before_start.png", 1000, 900)) << p.Stderr();

    // The toolbar's Run button opens the emulator window at its first place, where the program reports
    // it; its power LED is a red disc at the right end of its toolbar, the Kickstart notice an orange
    // line above the picture.
    Xdotool({"mousemove", "668", "125", "click", "1"});
    const vsl::test::WalkFixture::DrawnWindow emulator = EmulatorWindow(dump);
    ASSERT_GT(emulator.width, 0) << ReadFile(dump / "windows.txt");
    const int left = 100 + emulator.x, top = 80 + emulator.y;
    const int right = left + emulator.width, bottom = top + emulator.height;
    const int pictureX = left + emulator.width / 2, pictureY = top + emulator.height / 2;
    const std::string led = Rect(200, 60, right - 200, bottom - 56);
    auto ledLit = [&](const fs::path& png) { return ColourPixels(png, led, "255,0,0") > 40; };
    auto ledDark = [&](const fs::path& png) { return ColourPixels(png, led, "60,0,0") > 40; };
    ASSERT_TRUE(ScreenshotShowing("emulator_running.png",
                                  [&](const fs::path& png) {
                                      return ledLit(png) &&
                                             ColourPixels(png, Rect(600, 20, left + 40, top + 30), "255,191,77") > 20 &&
                                             Pixel(png, pictureX, pictureY) != kClearColour;
                                  }))
        << "the machine did not start: " << p.Stdout();
    EXPECT_NE(p.Stdout().find("Emulator: PuAE VSL version: "), std::string::npos);

    // Capture, type and move; then release with F12 and pause with F5, each key taken by a frame of
    // the program before the next and what it did shown in the program's dump.
    const auto captured = [&] { return ReadFile(dump / "emulator.txt").find("captured\t1\n") != std::string::npos; };
    Xdotool({"mousemove", std::to_string(pictureX), std::to_string(pictureY), "click", "1"});
    ASSERT_TRUE(WaitUntil(captured)) << "the click did not capture: " << ReadFile(dump / "emulator.txt");
    Xdotool({"type", "--delay", "60", "dir"});
    Xdotool({"mousemove_relative", "--", "40", "25"});
    PressFor({"F12"});
    EXPECT_TRUE(WaitUntil([&] { return !captured(); })) << "F12 did not release: " << ReadFile(dump / "emulator.txt");
    PressFor({"F5"});
    EXPECT_TRUE(WaitUntil([&] { return FramesOf(dump).state == "paused"; })) << ReadFile(dump / "frames.txt");
    ASSERT_TRUE(ScreenshotShowing("emulator_paused.png", [&](const fs::path& png) { return ledLit(png); }));

    // The power LED turns the machine off.
    Xdotool({"mousemove", std::to_string(right - 14), std::to_string(bottom - 22), "click", "1"});
    ASSERT_TRUE(ScreenshotShowing("emulator_powered_off.png", [&](const fs::path& png) { return ledDark(png); }))
        << "the machine did not power off";

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The emulator toolbar's Disk Sound toggle, lit while the drives are heard, goes dark when clicked
// (looked at); and on a remote display (an xrdp session) the captured mouse is measured against a
// hidden pointer kept on the picture: a jump the size of a recentring is dropped and counted, and
// the release says how often the pointer was brought back and how many jumps were dropped.
TEST_F(ProgramTest, EmulatorDiskSoundToggleAndRemoteMouseUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 900}, {"windowX", 100}, {"windowY", 80}});
    KeepEmulatorPlace(profile, 736, 670);
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "--mute"}, m_dir,
                     {"XRDP_SESSION=1", "VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "disk_sound_before_start.png", 1000, 900)) << p.Stderr();
    const std::string led = Rect(200, 60, kEmulatorRight - 200, kEmulatorBottom - 56);
    Xdotool({"mousemove", "668", "125", "click", "1"});  // the toolbar's Run button
    ASSERT_TRUE(ScreenshotShowing("disk_sound_running.png",
                                  [&](const fs::path& png) {
                                      return ColourPixels(png, led, "255,0,0") > 40 &&
                                             Pixel(png, 520, 430) != kClearColour;
                                  }))
        << "the machine did not start: " << p.Stdout();

    // The toggle sits after the magnifier; lit (the active button colour) while the drives sound.
    constexpr int kDiskSoundX = kDiskSoundToggleX, kDiskSoundY = kEmulatorBottom - 20;
    // A pixel of the button's face beside its glyphs: the active colour, blue, while lit.
    constexpr int kFaceX = kDiskSoundX - 16, kFaceY = kDiskSoundY - 9;
    EXPECT_EQ(Pixel(kScreenshots / "disk_sound_running.png", kFaceX, kFaceY), "15,135,250");
    const std::string lit = Pixel(kScreenshots / "disk_sound_running.png", kFaceX, kFaceY);
    Xdotool({"mousemove", std::to_string(kDiskSoundX), std::to_string(kDiskSoundY), "click", "1"});
    Xdotool({"mousemove", "520", "300"});
    EXPECT_TRUE(ScreenshotShowing("disk_sound_off.png", [&](const fs::path& png) {
        return Pixel(png, kFaceX, kFaceY) != lit;
    })) << "the toggle did not go dark";
    Xdotool({"mousemove", std::to_string(kDiskSoundX), std::to_string(kDiskSoundY), "click", "1"});
    Xdotool({"mousemove", "520", "300"});
    EXPECT_TRUE(ScreenshotShowing("disk_sound_on_again.png", [&](const fs::path& png) {
        return Pixel(png, kFaceX, kFaceY) == lit;
    })) << "the toggle did not light again";

    // Captured on a remote display: small moves pass, a jump across the picture is dropped. Each move
    // is taken by a frame of its own before the next: the program draws two frames after it.
    Xdotool({"mousemove", "520", "430", "click", "1"});
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "emulator.txt").find("captured\t1\n") != std::string::npos; }))
        << "the click did not capture: " << ReadFile(dump / "emulator.txt");
    for (int i = 0; i < 4; ++i) {
        Xdotool({"mousemove_relative", "--", "12", "8"});
        ASSERT_TRUE(WaitForFramesDrawn(dump, 2)) << ReadFile(dump / "frames.txt");
    }
    Xdotool({"mousemove_relative", "--", "300", "0"});
    ASSERT_TRUE(WaitForFramesDrawn(dump, 2)) << ReadFile(dump / "frames.txt");
    Xdotool({"key", "F12"});
    const std::regex released("Emulator: remote mouse capture released, ([0-9]+) recentres, ([0-9]+) warp-sized jumps "
                              "dropped");
    std::smatch match;
    ASSERT_TRUE(WaitUntil([&] {
        const std::string out = p.Stdout();
        return std::regex_search(out, match, released);
    })) << p.Stdout();
    const std::string out = p.Stdout();
    ASSERT_TRUE(std::regex_search(out, match, released));
    EXPECT_GE(std::stoi(match[1]), 1) << match[0];
    EXPECT_GE(std::stoi(match[2]), 1) << match[0];

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// `vislanto -ADF=disk.adf --run` boots the disk in DF0 at start-up: AROS leaves its insert-disk
// screen and runs the disk's startup-sequence, which writes a file to DF0. The document opened
// write-protected, so AROS is refused and the file on disk stays as it was. The user closes the
// emulator window, unlocks the document in its file list, presses Run: the machine's write reaches
// the document (its file list shows the new file, Save lights up) but not the file, until the
// toolbar's Save writes it; unadf then reads the file AROS wrote. All by real X input; the boot is
// in turbo so it takes seconds, not the fifty of real time.
TEST_F(ProgramTest, EmulatorBootsTheCommandLineDiskAndItsWritesReachTheDocumentUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/unadf")) GTEST_SKIP() << "xdotool or unadf missing";
    if (!fs::exists(kProgram.parent_path() / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    }
    std::string error;
    const std::vector<uint8_t> original = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Echo >DF0:Written \"Vislanto wrote this\"\n")}}, error);
    ASSERT_FALSE(original.empty()) << error;
    const fs::path disk = m_dir / "writer.adf";
    vsl::test::WriteFile(disk, original);
    const std::string originalBytes(original.begin(), original.end());
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=writer.adf", "--run", "--turbo", "--mute"}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});

    // The emulator window opens at its first place, where the program reports it; the middle of its
    // picture is the Amiga's screen. AROS's insert-disk screen is black but for the eyes and a line
    // of text; a booted AROS shows its grey desktop with the shell's window.
    const vsl::test::WalkFixture::DrawnWindow emulator = EmulatorWindow(dump);
    ASSERT_GT(emulator.width, 0) << ReadFile(dump / "windows.txt");
    const int left = 100 + emulator.x, top = 80 + emulator.y;
    const std::string picture = Rect(560, 380, left + 80, top + 100);
    ASSERT_TRUE(ScreenshotShowing("emulator_disk_booted.png",
                                  [&](const fs::path& png) { return MeanGrey(png, picture) > 0.4; }))
        << "DF0 did not boot: " << p.Stdout();
    EXPECT_EQ(ReadFile(disk), originalBytes) << "a write-protected document took the machine's write";

    // The emulator window's close button; the file list's lock (orange while write-protected) is
    // at the top right of its panel under it.
    Click(left + emulator.width - 14, top + 10);
    const std::string lock = "40x40+360+197";
    const std::string orange = "242,184,64";
    fs::path unchangedPng;
    ASSERT_TRUE(ScreenshotShowing("emulator_document_locked.png", [&](const fs::path& png) {
        unchangedPng = png;
        return ColourPixels(png, lock, orange) > 10;
    }));
    // The toolbar's Save button is dim while the document has nothing to save.
    const int saveDim = Brightest(unchangedPng, 151, 112, 24, 24);
    Click(380, 217);
    ASSERT_TRUE(ScreenshotShowing("emulator_document_unlocked.png",
                                  [&](const fs::path& png) { return ColourPixels(png, lock, orange) == 0; }));

    // The toolbar's Run button starts the machine again with the disk still in DF0.
    Click(668, 125);
    auto listing = [&] { return ReadListing(dump / "FileListView_1.txt"); };
    ASSERT_TRUE(WaitUntil([&] {
        const auto doc = listing();
        return doc &&
               std::any_of(doc->rows.begin(), doc->rows.end(), [](const auto& row) { return row.path == "Written"; });
    })) << "the machine's write did not reach the document: "
        << p.Stdout();
    ASSERT_TRUE(ScreenshotShowing("emulator_document_changed.png",
                                  [&](const fs::path& png) { return Brightest(png, 151, 112, 24, 24) > saveDim + 40; }))
        << "Save did not light up (dim " << saveDim << ")";
    EXPECT_EQ(ReadFile(disk), originalBytes) << "the file changed before Save";

    Click(163, 124);  // the toolbar's Save
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(disk) != originalBytes; })) << p.Stdout();
    const fs::path extracted = m_dir / "extracted";
    fs::create_directories(extracted);
    fs::create_directories(m_dir / "unadf");
    Child unadf({"/usr/bin/unadf", disk.string(), "-d", extracted.string()}, fs::path(), m_dir / "unadf", "");
    unadf.Wait(60s);
    EXPECT_EQ(ReadFile(extracted / "Written"), "Vislanto wrote this\n") << unadf.Stdout() << unadf.Stderr();
    EXPECT_EQ(ReadFile(extracted / "S" / "startup-sequence"), "Echo >DF0:Written \"Vislanto wrote this\"\n");

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The walk of a new user through the emulator window, by real X input: a bootable disk of ours is
// open as a document (in DF0, as -ADF puts it). The user presses Run and Shift+F5 (turbo, so the
// boots take seconds), ejects the disk from DF0 in the Drives menu and resets: AROS's insert-disk
// screen and the Kickstart notice. Drives > DF0 > Images > the document puts it back; AROS boots it
// to its shell. Turbo off; a click captures the input; typing reaches the shell and the mouse moves
// the Amiga's pointer; F12 releases. F5 pauses (the picture stands still), F6 steps a frame, F5
// resumes; Reset restarts AROS from the disk.
TEST_F(ProgramTest, EmulatorWalkInsertsADocumentBootsItAndRunsTheMachineUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (!fs::exists(kProgram.parent_path() / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    }
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Echo \"Hello from Vislanto\"\n")}}, error);
    ASSERT_FALSE(image.empty()) << error;
    vsl::test::WriteFile(m_dir / "boot.adf", image);
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 900}, {"windowX", 100}, {"windowY", 80}});
    KeepEmulatorPlace(profile, 736, 670);
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=boot.adf", "--mute"}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "emulator_walk_start.png", 1000, 900)) << p.Stderr();

    // Screen places: the toolbar's Run and Reset; the emulator window (at 160, 140) with its picture,
    // its Kickstart notice line and its own toolbar (Drives, Turbo) at the bottom. Every step waits
    // for what it changes on the screen: a busy machine draws the program's frames slowly, more so in
    // turbo, and a press or a hover only counts once a frame has seen it.
    const std::string picture = "560x380+240+240";
    const std::string notice = "600x20+200+170";
    const std::string noticeOrange = "255,191,77";
    const int bottom = kEmulatorBottom;
    const std::string turboBox = Rect(16, 16, 292, bottom - 27);
    const std::string runButton = "24x24+656+113";
    // Menus are opaque: where they open over the main window's clear colour, it shows this.
    const std::string menuOverClear = "20,20,20";
    // DF1 to DF3 in the Drives menu, right of the Drives button: the button's own hover colour is no
    // sign that the menu opened.
    const std::string drivesRows = Rect(95, 45, 250, bottom + 5 + kLaunchRows);
    const std::string df0Submenu =
        Rect(150, 35, 385 + kLaunchWidth, bottom + 25 + kLaunchRows);  // Mount... and Images in DF0's submenu
    // The Images submenu's row past the image's name (the menus are narrower while DF0 is empty).
    const std::string imagesSubmenu = Rect(24, 18, 612 + kLaunchWidth, bottom + 50 + kLaunchRows);
    auto df0SubmenuOpen = [&](const fs::path& png) { return ColourPixels(png, df0Submenu, menuOverClear) > 1500; };
    auto menusClosed = [&](const fs::path& png) { return ColourPixels(png, df0Submenu, menuOverClear) < 200; };
    // The Drives menu, then DF0's row, whose submenu (Eject, Write protected, Mount..., Images) opens
    // while the pointer rests on it.
    auto openDf0Menu = [&](const std::string& name) {
        ASSERT_TRUE(TakeScreenshot(m_dir / "before_drives.png"));
        const std::string closed = PixelDigest(m_dir / "before_drives.png", drivesRows);
        ASSERT_TRUE(ClickUntil(207, bottom - 20, name + "_drives.png", [&](const fs::path& png) {
            return PixelDigest(png, drivesRows) != closed;
        })) << "the Drives menu did not open";
        Xdotool({"mousemove", "270", std::to_string(bottom - 5 + kLaunchRows)});
        Xdotool({"mousemove", "275", std::to_string(bottom - 5 + kLaunchRows)});
        ASSERT_TRUE(ScreenshotShowing(name + "_df0.png", df0SubmenuOpen)) << "DF0's submenu did not open";
    };

    // The machine starts with DF0 holding the document: eject it and reset the machine with the
    // drive empty.
    ASSERT_TRUE(TakeScreenshot(m_dir / "before_run.png"));
    const std::string stopped = PixelDigest(m_dir / "before_run.png", runButton);
    ASSERT_TRUE(ClickUntil(668, 125, "emulator_walk_running.png", [&](const fs::path& png) {
        return ColourPixels(png, notice, noticeOrange) > 20;
    })) << p.Stdout();

    // Turbo (Shift+F5) ticks its box in the window's toolbar; the machine's restarts and boots
    // below go at its speed.
    const std::string tick = "66,150,250";
    EXPECT_EQ(ColourPixels(kScreenshots / "emulator_walk_running.png", turboBox, tick), 0);
    Xdotool({"mousemove", "700", "100"});
    EXPECT_TRUE(PressUntil({"shift", "F5"}, "emulator_walk_turbo.png", [&](const fs::path& png) {
        return ColourPixels(png, turboBox, tick) > 20;
    })) << "turbo's box did not tick";
    // The Run button of a running machine (shows the pause sign), with the pointer away from it.
    const std::string running = PixelDigest(kScreenshots / "emulator_walk_turbo.png", runButton);
    openDf0Menu("emulator_walk_eject");
    if (HasFatalFailure()) return;
    Xdotool({"mousemove", std::to_string(383 + kLaunchWidth), std::to_string(bottom - 5 + kLaunchRows)});
    ASSERT_TRUE(ClickUntil(383 + kLaunchWidth, bottom - 5 + kLaunchRows, "emulator_walk_ejected.png", menusClosed))
        << "Eject did not close the menu";
    // Reset: AROS starts again with no disk. The picture goes black at once; the insert-disk screen
    // is black but for the eyes (white) and a line of text; the notice stays.
    ASSERT_TRUE(ClickUntil(747, 124, "emulator_walk_reset_empty.png",
                           [&](const fs::path& png) { return MeanGrey(png, picture) < 0.15; }));
    ASSERT_TRUE(ScreenshotShowing("emulator_walk_insert_disk.png", [&](const fs::path& png) {
        return MeanGrey(png, picture) < 0.15 && ColourPixels(png, picture, "255,255,255") > 100 &&
               ColourPixels(png, notice, noticeOrange) > 20;
    }));

    // Drives > DF0 > Images > boot.adf.
    openDf0Menu("emulator_walk_insert");
    if (HasFatalFailure()) return;
    Xdotool({"mousemove", std::to_string(375 + kLaunchWidth), std::to_string(bottom + 15 + kLaunchRows)});
    Xdotool({"mousemove", std::to_string(380 + kLaunchWidth), std::to_string(bottom + 59 + kLaunchRows)});
    Xdotool({"mousemove", std::to_string(385 + kLaunchWidth), std::to_string(bottom + 59 + kLaunchRows)});
    ASSERT_TRUE(ScreenshotShowing("emulator_walk_images.png", [&](const fs::path& png) {
        return ColourPixels(png, imagesSubmenu, menuOverClear) > 150;
    })) << "the Images submenu did not open";
    Xdotool({"mousemove", std::to_string(500 + kLaunchWidth), std::to_string(bottom + 59 + kLaunchRows)});
    Xdotool({"mousemove", std::to_string(573 + kLaunchWidth), std::to_string(bottom + 59 + kLaunchRows)});
    ASSERT_TRUE(ClickUntil(573 + kLaunchWidth, bottom + 59 + kLaunchRows, "emulator_walk_inserted.png", menusClosed))
        << "the image was not chosen";
    // Reset with the disk in DF0, and AROS boots it. AROS's own trackdisk.device can hang on a disk
    // it notices while running (a quick command of the new DF0 handler sleeps on the device task's
    // port at some moments), and on a busy machine the moment of the insert is anyone's: the
    // headless insert test plays inserts noticed by the running system at moments of its own.
    const auto resets = [&] {
        const std::string out = p.Stdout();
        int count = 0;
        for (size_t at = out.find("Emulator: Warm reset"); at != std::string::npos;
             at = out.find("Emulator: Warm reset", at + 1))
            ++count;
        return count;
    };
    const int resetsBefore = resets();
    ASSERT_TRUE(ClickUntil(747, 124, [&] { return resets() > resetsBefore; })) << "Reset was not taken";
    fs::path booted;
    ASSERT_TRUE(ScreenshotShowing("emulator_walk_booted.png",
                                  [&](const fs::path& png) {
                                      booted = png;
                                      return MeanGrey(png, picture) > 0.4;
                                  }))
        << "the inserted disk did not boot: " << p.Stdout();
    // Turbo off: typed keys are held for a displayed frame, which in turbo lasts long enough in
    // emulated time for AROS to repeat them.
    EXPECT_TRUE(PressUntil({"shift", "F5"}, "emulator_walk_turbo_off.png",
                           [&](const fs::path& png) { return ColourPixels(png, turboBox, tick) == 0; }));
    // The startup-sequence has run once the shell stands still: two screenshots fifty emulated frames
    // (a second of the machine's time) apart alike, the second after a frame drawn past those
    // (bounded; the typing below shows whether the shell took it).
    const std::string shell = "500x140+250+250";
    WaitUntilFor(
        [&] {
            if (!TakeScreenshot(m_dir / "settling_1.png")) return false;
            const long long from = FramesOf(dump).machine;
            if (from < 0 || !WaitUntilFor([&] { return FramesOf(dump).machine >= from + 50; }, 30s) ||
                !WaitForFramesDrawn(dump, 2))
                return false;
            return TakeScreenshot(m_dir / "settling_2.png") &&
                   PixelDigest(m_dir / "settling_1.png", shell) == PixelDigest(m_dir / "settling_2.png", shell);
        },
        30s);

    // Keyboard and mouse while the window has the input.
    const std::string pointer = "150x100+240+200";
    ASSERT_TRUE(TakeScreenshot(m_dir / "before_input.png"));
    const auto captured = [&] { return ReadFile(dump / "emulator.txt").find("captured\t1\n") != std::string::npos; };
    Click(520, 500);  // captures
    ASSERT_TRUE(WaitUntil(captured)) << "the click did not capture: " << ReadFile(dump / "emulator.txt");
    Xdotool({"type", "--delay", "80", "echo walk"});
    Xdotool({"key", "--delay", "80", "Return"});
    Xdotool({"mousemove_relative", "--", "60", "40"});
    ASSERT_TRUE(ScreenshotShowing("emulator_walk_typed.png", [&](const fs::path& png) {
        return PixelDigest(png, shell) != PixelDigest(m_dir / "before_input.png", shell);
    })) << "typing did not reach the shell";
    EXPECT_TRUE(ScreenshotShowing("emulator_walk_pointer.png", [&](const fs::path& png) {
        return PixelDigest(png, pointer) != PixelDigest(m_dir / "before_input.png", pointer);
    })) << "the Amiga's pointer did not move";
    // F12 gives the input back, so F5 below reaches the program: the Run button shows the pause.
    PressFor({"F12"});
    ASSERT_TRUE(WaitUntil([&] { return !captured(); })) << "F12 did not release: " << ReadFile(dump / "emulator.txt");

    // Pause: the Run button changes, the picture's corner says PAUSED, and the picture stands still.
    // Both are waited for: a frame is put on the screen a changed rectangle at a time, so a
    // screenshot can come between the Run button's and the picture's.
    const std::string pauseMarker = Rect(120, 40, 170, 195);
    EXPECT_TRUE(PressUntil({"F5"}, "emulator_walk_paused.png", [&](const fs::path& png) {
        return PixelDigest(png, runButton) != running && ColourPixels(png, pauseMarker, "240,190,0") > 500;
    })) << "the machine did not pause";
    // Paused, the machine's frame counter stays where it stopped while the program draws frames, the
    // slow refresh of an idle window among them, and the picture is the one the pause showed.
    ASSERT_TRUE(WaitUntil([&] { return FramesOf(dump).state == "paused"; })) << ReadFile(dump / "frames.txt");
    const DumpedFrames paused = FramesOf(dump);
    ASSERT_TRUE(WaitForFramesDrawn(dump, 5)) << ReadFile(dump / "frames.txt");
    ASSERT_TRUE(TakeScreenshot(m_dir / "paused_later.png"));
    EXPECT_EQ(FramesOf(dump).machine, paused.machine) << "the paused machine ran on";
    EXPECT_EQ(PixelDigest(kScreenshots / "emulator_walk_paused.png", picture),
              PixelDigest(m_dir / "paused_later.png", picture));
    PressFor({"F6"});  // one frame
    EXPECT_TRUE(WaitUntil([&] { return FramesOf(dump).machine == paused.machine + 1; }))
        << "F6 did not step one frame from " << paused.machine << ": " << ReadFile(dump / "frames.txt");
    EXPECT_EQ(FramesOf(dump).state, "paused");
    ASSERT_TRUE(TakeScreenshot(kScreenshots / "emulator_walk_stepped.png"));
    EXPECT_TRUE(PressUntil({"F5"}, "emulator_walk_resumed.png", [&](const fs::path& png) {
        return PixelDigest(png, runButton) == running;
    })) << "the machine did not resume";
    EXPECT_NE(running, stopped);

    // Reset: AROS starts over (a black picture) and boots the disk again.
    EXPECT_TRUE(ClickUntil(747, 124, "emulator_walk_reset.png",
                           [&](const fs::path& png) { return MeanGrey(png, picture) < 0.15; }));
    EXPECT_TRUE(ScreenshotShowing("emulator_walk_rebooted.png",
                                  [&](const fs::path& png) { return MeanGrey(png, picture) > 0.4; }));

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// A new user's first minutes with the emulator, by real X input. The program starts with a blank
// disk open (its block windows shown, as a fresh profile has them) and `--run`, on a host without a
// sound card. The emulator window is in front of the disk's windows and shows AROS's insert-disk
// screen at its own size, 720 x 576 black pixels; a small note says there is no sound device, the log
// says so once, with no lines of the sound library's own, and names the joystick the A500 has. A
// click on the picture gives the Amiga the mouse and keys and says how to take them back; a click
// on the main toolbar's pause while captured pauses (the toolbar is not the Amiga's) and the picture
// marks the pause; keys typed into the window while the picture does not have them are said to go
// nowhere. A cut-off image chosen for DF0 through the Drives menu is refused with its reason.
TEST_F(ProgramTest, EmulatorMeetsANewUserInFrontAtItsOwnSizeAndSaysWhereInputGoesUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (!fs::exists(kProgram.parent_path() / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    }
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "blank.adf", m_dir / "blank.adf");
    fs::permissions(m_dir / "blank.adf", fs::perms::owner_read | fs::perms::owner_write);
    {
        std::ofstream cut(m_dir / "cut.adf", std::ios::binary);
        cut << std::string(450560, '\0');
    }
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << (m_dir / "cut.adf").string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1400},
                            {"windowHeight", 1000},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"showBlock", true},
                            {"showBlockDetails", true},
                            {"showDiskBitmap", true},
                            {"showBlockTypeMap", true},
                            {"showNdosMap", true},
                            {"showBlockChangeMap", true}});
    // ALSA pointed at a card that is not there: no sound device, whatever the host has.
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=blank.adf", "--run"}, m_dir,
                     {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=VislantoNoSuchCard",
                      "PATH=" + chooser.string() + ":" + std::getenv("PATH"), "VSL_FILE_LIST_DUMP=" + dump.string()});
    // The places below are those of the emulator window at (160, 140) on the screen, moved to where the
    // program reports the window.
    const vsl::test::WalkFixture::DrawnWindow emulator = EmulatorWindow(dump);
    ASSERT_GT(emulator.width, 0) << ReadFile(dump / "windows.txt");
    const int dx = 100 + emulator.x - 160, dy = 80 + emulator.y - 140;

    // The picture: a row above AROS's eyes and a column left of its logo, inside the main window,
    // are black from one edge of the picture to the other.
    auto blackRow = [&](const fs::path& png) { return BlackPixels(png, Rect(1400, 1, 100, 300 + dy)); };
    auto blackColumn = [&](const fs::path& png) { return BlackPixels(png, Rect(1, 1000, 300 + dx, 80)); };
    int row = 0;
    int column = 0;
    ASSERT_TRUE(ScreenshotShowing("emulator_new_user_front.png",
                                  [&](const fs::path& png) {
                                      row = blackRow(png);
                                      column = blackColumn(png);
                                      return row == 720 && column == 576;
                                  }))
        << "the picture is not in front at 720 x 576: last " << row << " x " << column << "\n"
        << p.Stdout();
    // The sound note in the picture's corner, in its own grey.
    EXPECT_GT(ColourPixels(kScreenshots / "emulator_new_user_front.png", Rect(200, 40, 690 + dx, 730 + dy), "48,48,48"),
              500);
    const std::string out = p.Stdout();
    const std::string err = p.Stderr();
    size_t soundLines = 0;
    for (size_t at = out.find("Emulator: sound device"); at != std::string::npos;
         at = out.find("Emulator: sound device", at + 1)) {
        ++soundLines;
    }
    EXPECT_EQ(soundLines, 1u) << out;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos);
    EXPECT_NE(out.find("controller port 0 holds a joystick"), std::string::npos);
    EXPECT_EQ(out.find("CD32"), std::string::npos) << "an A500 has no CD32 pad";

    // A click on the picture gives the Amiga the input and says how to take it back.
    const std::string banner = "30,70,150";
    const std::string top = Rect(720, 80, 168 + dx, 185 + dy);
    ASSERT_TRUE(ClickUntil(600 + dx, 500 + dy, "emulator_new_user_captured.png", [&](const fs::path& png) {
        return ColourPixels(png, top, banner) > 2000;
    })) << "no word on the capture";

    // While captured, the main toolbar's pause is the program's: the machine pauses and the
    // picture shows it.
    const std::string marker = Rect(120, 40, 170 + dx, 195 + dy);
    const std::string yellow = "240,190,0";
    ASSERT_TRUE(ClickUntil(668, 125, "emulator_new_user_paused.png", [&](const fs::path& png) {
        return ColourPixels(png, marker, yellow) > 500 &&
               ColourPixels(png, Rect(720, 60, 168 + dx, 225 + dy), banner) > 2000;
    })) << "the toolbar's pause did not reach the program";
    ASSERT_TRUE(ClickUntil(668, 125, "emulator_new_user_resumed.png", [&](const fs::path& png) {
        return ColourPixels(png, marker, yellow) == 0;
    })) << "the machine did not resume";

    // Keys typed into the window after a click beside the picture (its title) go nowhere, and it says so.
    Click(500 + dx, 150 + dy);
    ASSERT_TRUE(ScreenshotShowing("emulator_new_user_keys_refused.png", [&](const fs::path& png) {
        Xdotool({"type", "--delay", "80", "dir"});
        return ColourPixels(png, top, banner) > 2000;
    })) << "typing beside the picture was not answered";

    // Drives > DF0 > Mount... with a cut-off image: the window says why the drive did not take it.
    ASSERT_TRUE(ClickUntil(208 + dx, 790 + dy, "emulator_new_user_drives.png", [&](const fs::path& png) {
        return ColourPixels(png, Rect(130, 60, 210 + dx, 795 + dy), "20,20,20") > 1000;
    })) << "the Drives menu did not open";
    // The menu is kept inside the main window's bottom edge, so it does not follow a window placed
    // lower than (160, 140) down.
    const int menuDy = std::min(dy, 0);
    // DF0's row; its submenu (Eject, Write protected, Mount..., Images) opens while the pointer rests
    // on it, then the pointer goes along the row into it and down to Mount....
    Xdotool({"mousemove", std::to_string(260 + dx), std::to_string(805 + menuDy + kLaunchRowsBelow)});
    Xdotool({"mousemove", std::to_string(265 + dx), std::to_string(805 + menuDy + kLaunchRowsBelow)});
    ASSERT_TRUE(ScreenshotShowing("emulator_new_user_df0.png", [&](const fs::path& png) {
        return ColourPixels(png, Rect(150, 60, 370 + dx + kLaunchWidth, 800 + menuDy + kLaunchRowsBelow), "20,20,20") >
               2000;
    })) << "DF0's submenu did not open";
    Xdotool({"mousemove", std::to_string(380 + dx + kLaunchWidth), std::to_string(805 + menuDy + kLaunchRowsBelow)});
    Xdotool({"mousemove", std::to_string(403 + dx + kLaunchWidth), std::to_string(845 + menuDy + kLaunchRowsBelow)});
    const std::string message = Rect(760, 50, 160 + dx, 185 + dy);
    Click(403 + dx + kLaunchWidth,
          845 + menuDy + kLaunchRowsBelow);  // once: a second click would land beside the closed menu
    ASSERT_TRUE(ScreenshotShowing("emulator_new_user_disk_refused.png",
                                  [&](const fs::path& png) { return ColourPixels(png, message, "255,102,102") > 40; }))
        << "no word on the refused disk: " << p.Stderr();
    EXPECT_NE(p.Stderr().find("Emulator: DF0 did not take 'cut.adf': The image is 450560 bytes long"),
              std::string::npos)
        << p.Stderr();

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// With the sound device open, SIGTERM and SIGINT still end the program, as they do without sound.
TEST_F(ProgramTest, SigtermAndSigintEndTheProgramWhileItsSoundDeviceIsOpen)
{
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // SDL's stand-in device opens wherever the test runs.
        Child& p = Start(kProgram, {"--profile", profile.string(), "--run"}, m_dir, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("audio via SDL (dummy)") != std::string::npos; }))
            << "the sound device did not open: " << p.Stdout();
        p.Signal(signal);
        EXPECT_TRUE(WaitUntilFor([&] { return !p.Running(); }, 60s)) << "still running a minute after the signal";
    }
}

// Ended by a signal, as a desktop ends a program it closes (or Ctrl+C in a terminal), the program
// takes the road of File > Exit without its questions: it ends with status 0 within the few seconds a
// desktop waits, its layout and window geometry (as resized last) are in the profile for the next
// start, and the private temporary folder it made for the disk it ran is gone. Its X server gone (the
// display's connection lost), it keeps the same without the display and ends with status 1.
TEST_F(ProgramTest, SignalsEndTheProgramAsExitDoesAndLeaveNoTemporaryFolder)
{
    const fs::path disk = m_dir / "boot.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    struct Case {
        int signal;  // 0: the X server ends instead
        int status;
        const char* said;
    };
    for (const Case& c : {Case{SIGTERM, 0, "SIGTERM received; saving the layout and settings before ending"},
                          Case{SIGHUP, 0, "SIGHUP received; saving the layout and settings before ending"},
                          Case{0, 1, "the connection to the X display was lost; saving the layout and settings"}}) {
        SCOPED_TRACE(c.said);
        if (!m_xvfb) {
            ASSERT_NO_FATAL_FAILURE(StartXvfb());
        }
        const fs::path profile = m_dir / ("prof" + std::to_string(c.signal));
        const fs::path temporary = m_dir / ("tmp" + std::to_string(c.signal));
        fs::create_directories(temporary);
        WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
        Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=" + disk.string(), "--run"}, m_dir,
                         {"SDL_AUDIODRIVER=dummy", "TMPDIR=" + temporary.string()});
        // Running: the machine's ROM talks on its serial port once the window's loop runs its frames.
        ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("KPrintF: ") != std::string::npos; }))
            << "the machine did not start: " << p.Stdout();
        EXPECT_FALSE(fs::is_empty(temporary)) << "no temporary folder was made";
        Xdotool({"search", "--name", "VISLanto", "windowsize", "%1", "1203", "777"});
        ASSERT_TRUE(ScreenshotShowing("ended_resized.png", [&](const fs::path& png) {
            return Pixel(png, 100 + 1203 - 1, 80 + 777 - 1) != "0,0,0" &&
                   Pixel(png, 100 + 1203, 80 + 777 - 1) == "0,0,0";
        })) << "not drawn at the new size";
        if (c.signal != 0)
            p.Signal(c.signal);
        else
            StopXvfb();
        const std::optional<int> status = p.Wait(10s);
        ASSERT_TRUE(status) << "still running ten seconds later";
        EXPECT_EQ(*status, c.status);
        EXPECT_NE((p.Stdout() + p.Stderr()).find(c.said), std::string::npos) << p.Stdout() << p.Stderr();
        EXPECT_TRUE(fs::is_empty(temporary)) << "left behind: " << fs::directory_iterator(temporary)->path();
        EXPECT_TRUE(fs::exists(profile / "window_layout_lores.ini") || fs::exists(profile / "window_layout.ini"))
            << "no window layout saved";
        const std::optional<nlohmann::json> saved = SavedSettings(profile);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->value("windowWidth", 0), 1203);
        EXPECT_EQ(saved->value("windowHeight", 0), 777);
    }
}

// Shift+F12 opens the Debugger Console and closes it again, also after a click on the running
// machine's picture has handed it the keys.
TEST_F(ProgramTest, ShiftF12TogglesTheConsoleWhileThePictureHasTheKeysUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    KeepEmulatorPlace(profile, 736, 640);
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "--run"}, m_dir,
                     {"SDL_AUDIODRIVER=dummy", "VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "console_key_start.png", 1000, 700)) << p.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("KPrintF: ") != std::string::npos; })) << p.Stdout();
    // The middle of the emulator window, right of the documents.
    Click(800, 430);
    const auto count = [&](const std::string& line) {
        const std::string out = p.Stdout();
        size_t n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(PressUntil({"shift+F12"}, "console_key_opened.png", [&](const fs::path&) {
        return count("Debugger Console: opened with Shift+F12") == 1;
    })) << p.Stdout();
    ASSERT_TRUE(PressUntil({"shift+F12"}, "console_key_closed.png", [&](const fs::path&) {
        return count("Debugger Console: closed with Shift+F12") == 1;
    })) << p.Stdout();
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// sox's reading of a WAV file: "channels rate seconds", or empty when sox cannot read it.
std::string SoxReads(const fs::path& wav)
{
    std::string out;
    FILE* pipe = ::popen(("soxi -c '" + wav.string() + "' 2>/dev/null && soxi -r '" + wav.string() +
                          "' 2>/dev/null && soxi -D '" + wav.string() + "' 2>/dev/null")
                             .c_str(),
                         "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (::pclose(pipe) != 0) return {};
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// The command line's audio capture: --record-audio with each --record-tap=, --record-seconds= and
// --exit-after-record records the machine's sound (the core tap at the chips' 44.1 kHz, the device
// tap beside it as take.device.wav) and ends the run by itself once the taps have stopped, logging
// the four statistics lines; sox reads files of the seconds asked for. A path that cannot be written
// is logged as a failed recording, and the run goes on.
TEST_F(ProgramTest, CommandLineAudioRecordingEndsTheRunAndSoxReadsWhatItWrote)
{
    if (!fs::exists("/usr/bin/soxi")) GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    struct Case {
        std::string tap;
        bool core, device;
    };
    // Tap names are exact: "Core" is none of them, so both taps record.
    for (const Case& c :
         {Case{"both", true, true}, Case{"core", true, false}, Case{"device", false, true}, Case{"Core", true, true}}) {
        SCOPED_TRACE(c.tap);
        const fs::path folder = m_dir / ("take-" + c.tap);
        fs::create_directories(folder);
        Child& p = Start(kProgram,
                         {"--profile", profile.string(), "--run", "--record-audio", (folder / "take.wav").string(),
                          "--record-tap=" + c.tap, "--record-seconds=1.5", "--exit-after-record"},
                         m_dir, {"SDL_AUDIODRIVER=dummy"});
        const std::optional<int> status = p.Wait(180s);
        ASSERT_TRUE(status) << "the run did not end after its recording: " << p.Stdout();
        EXPECT_EQ(*status, 0);
        const std::string out = p.Stdout();
        EXPECT_NE(out.find("Startup: audio capture complete, exiting"), std::string::npos) << out;
        for (const char* line :
             {"AudioDiag: producer blocks=", "AudioDiag: emulation update mean/max=", "AudioDiag: discarded frames=",
              "AudioDiag: consumer callbacks=", "AudioDiag: host loop ", "AudioDiag: REALTIME RATIO ",
              "AudioDiag: pacing targetFps=", "AudioDiag: frames retro_run=", "AudioDiag: audio thinks ",
              "AudioDiag: BEAMCON0=$"}) {
            EXPECT_NE(out.find(line), std::string::npos) << line;
        }
        // The device tap takes the path itself when it records alone.
        const fs::path coreFile = folder / "take.wav";
        const fs::path deviceFile = c.core ? folder / "take.device.wav" : folder / "take.wav";
        if (c.core) {
            const std::string read = SoxReads(coreFile);
            EXPECT_EQ(read.rfind("2 44100 1.5", 0), 0u) << "sox reads the core tap as: " << read;
        }
        if (c.device) {
            const std::string read = SoxReads(deviceFile);
            EXPECT_EQ(read.rfind("2 ", 0), 0u) << "sox reads the device tap as: " << read;
            EXPECT_NE(read.find(" 1.5"), std::string::npos) << "sox reads the device tap as: " << read;
        }
        if (!c.device) {
            EXPECT_FALSE(fs::exists(folder / "take.device.wav"));
        }
    }

    // A plain file where the recording's folder would be.
    std::ofstream(m_dir / "plain") << "x";
    const fs::path nowhere = m_dir / "plain" / "take.wav";
    Child& p = Start(kProgram,
                     {"--profile", profile.string(), "--run", "--record-audio", nowhere.string(), "--record-tap=core",
                      "--exit-after-record"},
                     m_dir, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("Startup: Starting main loop") != std::string::npos; }));
    // Errors go to the standard error stream.
    EXPECT_NE(
        p.Stderr().find("[ERROR] Startup: audio recording failed: " + (m_dir / "plain").string() + " is not a folder"),
        std::string::npos)
        << p.Stderr();
    EXPECT_EQ(ReadFile(m_dir / "plain"), "x");
    EXPECT_TRUE(p.Running()) << "a failed recording ended the run";
    p.Terminate();
}

// A disk with room for about six seconds of the twenty asked for: the recording fails there, and the
// run ends at once with an error and exit status 1 rather than a success; a new name stays absent and
// an old file keeps its bytes.
TEST_F(ProgramTest, CommandLineAudioRecordingOnAFullDiskEndsTheRunAsAFailure)
{
    const fs::path small = m_dir / "small";
    vsl::testing::SmallDisk disk(small, "1m");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    std::ofstream(small / "old.wav") << "the user's old take";
    for (const char* name : {"take.wav", "old.wav"}) {
        SCOPED_TRACE(name);
        const fs::path take = small / name;
        Child& p = Start(kProgram,
                         {"--profile", profile.string(), "--run", "--record-audio", take.string(), "--record-tap=core",
                          "--record-seconds=20", "--exit-after-record"},
                         m_dir, {"SDL_AUDIODRIVER=dummy"});
        const std::optional<int> status = p.Wait(180s);
        ASSERT_TRUE(status) << "the run did not end after its recording failed: " << p.Stdout();
        EXPECT_EQ(*status, 1);
        const std::string failure =
            "[ERROR] Startup: audio capture failed (core tap: could not write " + take.string() + " after ";
        EXPECT_NE(p.Stderr().find(failure), std::string::npos) << p.Stderr();
        EXPECT_NE(p.Stderr().find("(is the disk full?); the recording was not saved), exiting"), std::string::npos)
            << p.Stderr();
        EXPECT_EQ(p.Stdout().find("audio capture complete"), std::string::npos) << p.Stdout();
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(small))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"old.wav"});
        EXPECT_EQ(ReadFile(small / "old.wav"), "the user's old take");
    }
}

}  // namespace

// In the File menu, "New Disk" comes after a separator below "Mount Host Directory"; its submenu
// lists the templates from its own row's height, one row each.
constexpr int kNewDiskY = 186;
constexpr int kTemplateX = 480;
constexpr int kMenuRow = 20;
constexpr int kCustomY = 266;

// File > New Disk under real input: the templates the build put beside the program are listed; one
// becomes an unsaved "Untitled.adf" document; Ctrl+S asks for a file name (stand-in zenity) and the
// saved image is an empty volume unadf lists. The New Disk dialog then makes a labelled disk with a
// startup-sequence, saved and listed the same way.
TEST_F(ProgramTest, NewDiskFromATemplateUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/unadf")) GTEST_SKIP() << "xdotool or unadf missing";
    StartXvfb();
    const fs::path saved = m_dir / "new.adf";
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    // The stand-in chooser answers with the path the test wrote last.
    const fs::path answer = m_dir / "answer";
    std::ofstream(answer) << saved.string() << "\n";
    std::ofstream(chooser / "zenity") << "#!/bin/sh\ncat '" << answer.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir,
                     {"PATH=" + chooser.string() + ":/usr/bin:/bin", "VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "newdisk_before.png", 1000, 700)) << p.Stderr();

    const auto created = [&] {
        return p.Stdout().find("Created new in-memory disk from template: Blank DD OFS.adf") != std::string::npos;
    };
    ASSERT_NO_FATAL_FAILURE(OpenSubmenu(dump, kFileTitleX, 150, kNewDiskY));
    TakeScreenshot(kScreenshots / "newdisk_menu.png");
    Xdotool({"mousemove", std::to_string(kTemplateX), std::to_string(kNewDiskY)});
    ClickAt(kTemplateX, kNewDiskY + kMenuRow);
    ASSERT_TRUE(WaitUntil(created)) << p.Stdout();
    TakeScreenshot(kScreenshots / "newdisk_document.png");

    EXPECT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return fs::exists(saved); })) << p.Stdout();
    const auto unadf = [&](const fs::path& image) {
        fs::create_directories(m_dir / "unadf");
        Child tool({"/usr/bin/unadf", "-l", image.string()}, fs::path(), m_dir / "unadf", "");
        tool.Wait(20s);
        return tool.Stdout();
    };
    std::string listing;
    ASSERT_TRUE(WaitUntil([&] {
        listing = ReadFile(saved).size() == 901120 ? unadf(saved) : "";
        return listing.find("\"Empty\"") != std::string::npos;
    })) << listing;
    EXPECT_NE(listing.find("OFS"), std::string::npos) << listing;

    // File > New Disk > Custom...: the dialog's first template (DD FFS) with the label "Work".
    ASSERT_NO_FATAL_FAILURE(OpenSubmenu(dump, kFileTitleX, 150, kNewDiskY));
    Xdotool({"mousemove", std::to_string(kTemplateX), std::to_string(kNewDiskY)});
    ClickAt(kTemplateX, kCustomY);
    ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "New Disk").width > 0; }))
        << "no New Disk dialog: " << ReadFile(dump / "windows.txt");
    TakeScreenshot(kScreenshots / "newdisk_dialog.png");
    // The label field holds "Empty": clicked, it has the keyboard; Ctrl+A selects the old label and
    // "Work" replaces it.
    ClickAt(598, 440);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "keyboard.txt") == "text\n"; }))
        << "the label field did not take the keyboard";
    PressFor({"ctrl", "a"});
    Type("Work");
    // Each click waits for the frames after it: the boot block list and the startup-sequence box
    // the first one shows are drawn before the second.
    ClickAt(430, 477);  // Bootable: the boot block list and the startup-sequence box appear
    ClickAt(430, 549);  // Create empty S/startup-sequence
    TakeScreenshot(kScreenshots / "newdisk_dialog_bootable.png");
    ClickAt(479, 627);  // Create...
    ASSERT_TRUE(WaitUntil([&] {
        return p.Stdout().find("Created new in-memory disk from template: Blank DD FFS.adf") != std::string::npos;
    })) << p.Stdout();
    const fs::path work = m_dir / "work.adf";
    std::ofstream(answer) << work.string() << "\n";
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return fs::exists(work) && fs::file_size(work) == 901120; }))
        << p.Stdout();
    TakeScreenshot(kScreenshots / "newdisk_custom_saved.png");
    listing = unadf(work);
    EXPECT_NE(listing.find("\"Work\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("FFS"), std::string::npos) << listing;
    fs::create_directories(m_dir / "unadf_r");
    Child recursive({"/usr/bin/unadf", "-r", "-l", work.string()}, fs::path(), m_dir / "unadf_r", "");
    recursive.Wait(20s);
    EXPECT_NE(recursive.Stdout().find("S/startup-sequence"), std::string::npos) << recursive.Stdout();
    // The boot block is the first one offered, the standard one: the disk's FFS type, the root block,
    // boot code and a valid checksum.
    const std::string image = ReadFile(work);
    EXPECT_EQ(image.substr(0, 4), std::string("DOS\x01", 4));
    EXPECT_EQ(BigEndian32(image, 8), 880u);
    EXPECT_NE(BigEndian32(image, 12), 0u);
    EXPECT_EQ(BigEndian32(image, 4),
              vsl::core::amigafs::BootBlockChecksum(reinterpret_cast<const uint8_t*>(image.data())));

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// A window destroyed by another X client (`xdotool windowclose`, as some window managers and session
// tools do) ends the run as a close does, once its loop sees the window gone: status 0, the layout and
// the window's geometry as resized last in the profile, no storm of X errors in the log, and what was
// unsaved, which nobody can now be asked about, kept as copies in the profile's "unsaved" folder that
// unadf reads, while a run with nothing unsaved makes no such folder.
TEST_F(ProgramTest, AWindowDestroyedByAnotherClientEndsTheRunAsACloseDoesKeepingTheUnsavedWork)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/unadf")) GTEST_SKIP() << "xdotool or unadf missing";
    StartXvfb();
    for (const bool unsaved : {false, true}) {
        SCOPED_TRACE(unsaved ? "with an unsaved new disk" : "with nothing unsaved");
        const fs::path profile = m_dir / (unsaved ? "prof_unsaved" : "prof_clean");
        WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
        const fs::path dump = m_dir / (unsaved ? "dump_unsaved" : "dump_clean");
        Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir,
                         {"SDL_AUDIODRIVER=dummy", "VSL_FILE_LIST_DUMP=" + dump.string()});
        ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "destroyed_before.png", 1000, 700)) << p.Stderr();
        Xdotool({"search", "--name", "VISLanto 0.9.3", "windowsize", "%1", "1203", "777"});
        ASSERT_TRUE(ScreenshotShowing("destroyed_resized.png", [&](const fs::path& png) {
            return Pixel(png, 100 + 1203 - 1, 80 + 777 - 1) != "0,0,0" &&
                   Pixel(png, 100 + 1203, 80 + 777 - 1) == "0,0,0";
        })) << "not drawn at the new size";
        if (unsaved) {
            ASSERT_NO_FATAL_FAILURE(OpenSubmenu(dump, kFileTitleX, 150, kNewDiskY));
            Xdotool({"mousemove", std::to_string(kTemplateX), std::to_string(kNewDiskY)});
            ClickAt(kTemplateX, kNewDiskY + kMenuRow);
            ASSERT_TRUE(WaitUntil([&] {
                return p.Stdout().find("Created new in-memory disk from template: Blank DD OFS.adf") !=
                       std::string::npos;
            })) << p.Stdout();
        }

        Xdotool({"search", "--name", "VISLanto 0.9.3", "windowclose"});
        const std::optional<int> status = p.Wait(120s);
        ASSERT_TRUE(status) << "did not end by itself within two minutes (or was ended by a signal): " << p.Stdout()
                            << p.Stderr();
        EXPECT_EQ(*status, 0) << p.Stdout() << p.Stderr();
        const std::string log = p.Stdout() + p.Stderr();
        EXPECT_NE(log.find("the window was destroyed by another program"), std::string::npos) << log;
        // What ending needs of the gone window fails a few times; a loop drawing into it fails without end.
        size_t errors = 0;
        for (size_t at = log.find("X error: "); at != std::string::npos; at = log.find("X error: ", at + 1)) ++errors;
        EXPECT_LT(errors, 20u) << log;
        EXPECT_EQ(log.find("Assertion"), std::string::npos) << log;

        EXPECT_TRUE(fs::exists(profile / "window_layout_hires.ini") || fs::exists(profile / "window_layout.ini"))
            << "no window layout saved";
        const std::optional<nlohmann::json> saved = SavedSettings(profile);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->value("windowWidth", 0), 1203);
        EXPECT_EQ(saved->value("windowHeight", 0), 777);

        const fs::path keptFolder = profile / "unsaved";
        if (!unsaved) {
            EXPECT_FALSE(fs::exists(keptFolder)) << "a folder for unsaved work made with nothing unsaved";
            continue;
        }
        std::vector<fs::path> kept;
        if (fs::is_directory(keptFolder))
            for (const auto& entry : fs::directory_iterator(keptFolder)) kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << log;
        EXPECT_EQ(kept[0].filename().string().rfind("Untitled-", 0), 0u) << kept[0];
        EXPECT_EQ(kept[0].extension(), ".adf") << kept[0];
        EXPECT_NE(log.find("kept the unsaved 'Untitled' as " + kept[0].string()), std::string::npos) << log;
        EXPECT_EQ(fs::file_size(kept[0]), 901120u);
        fs::create_directories(m_dir / "unadf");
        Child tool({"/usr/bin/unadf", "-l", kept[0].string()}, fs::path(), m_dir / "unadf", "");
        tool.Wait(20s);
        EXPECT_NE(tool.Stdout().find("Empty"), std::string::npos) << tool.Stdout();
        EXPECT_NE(tool.Stdout().find("OFS"), std::string::npos) << tool.Stdout();
    }
}

// Work kept after an ending is offered back: a new disk left unsaved, the program ended by SIGTERM
// (it keeps the disk in the profile's "unsaved" folder), the next start names the kept copies and
// when they were kept (this one and an older one) in a box and in the log; Discard, clicked, removes
// the older file, and Open opens the new copy as a document. The copy is still in the folder, and the
// start after that offers it again (it stays until the user discards it). A setup wizard owed to the
// profile waits for the start after a kept copy was opened.
TEST_F(ProgramTest, AKeptCopyIsNamedAtTheNextStartAndOpensOnTheUsersWord)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    const fs::path dump = m_dir / "dump";
    const std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy", "VSL_FILE_LIST_DUMP=" + dump.string()};
    fs::path copy;
    {
        Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, environment);
        ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "kept_before.png", 1000, 700)) << p.Stderr();
        ASSERT_NO_FATAL_FAILURE(OpenSubmenu(dump, kFileTitleX, 150, kNewDiskY));
        Xdotool({"mousemove", std::to_string(kTemplateX), std::to_string(kNewDiskY)});
        ClickAt(kTemplateX, kNewDiskY + kMenuRow);
        ASSERT_TRUE(WaitUntil([&] {
            return p.Stdout().find("Created new in-memory disk from template: Blank DD OFS.adf") != std::string::npos;
        })) << p.Stdout();
        p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(120s), 0) << p.Stdout() << p.Stderr();
        std::vector<fs::path> kept;
        if (fs::is_directory(profile / "unsaved"))
            for (const auto& entry : fs::directory_iterator(profile / "unsaved")) kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << p.Stdout();
        copy = kept[0];
    }
    // The name says when: Untitled-YYYYmmdd-HHMMSS.adf.
    const std::string stamp = copy.stem().string().substr(std::string("Untitled-").size());
    ASSERT_EQ(stamp.size(), 15u) << copy;
    const std::string when = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
                             stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
    // A copy kept at an earlier ending, years before: listed first.
    const fs::path older = profile / "unsaved" / "Older-20000101-000000.adf";
    fs::copy_file(copy, older);
    // The setup wizard is owed to this profile (its first start opened a disk): it waits for the box,
    // and once a kept copy is opened from the box, for the start after.
    {
        std::optional<nlohmann::json> settings = SavedSettings(profile);
        ASSERT_TRUE(settings.has_value());
        (*settings)["onboardingHeld"] = true;
        std::ofstream(profile / "user_prefs.json") << settings->dump(4);
    }
    {
        Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, environment);
        EXPECT_TRUE(WaitUntil([&] {
            return p.Stdout().find("Unsaved documents: 'Untitled' was kept at " + when + " as " + copy.string()) !=
                   std::string::npos;
        })) << p.Stdout();
        EXPECT_NE(p.Stdout().find("Unsaved documents: 'Older' was kept at 2000-01-01 00:00:00 as " + older.string()),
                  std::string::npos)
            << p.Stdout();
        // The button of the first row ("open" or "discard"), once the box lists the copies as expected
        // and has settled: it sizes itself to its rows over its first frames, moving its buttons, so
        // a place counts once two more frames have drawn the button there.
        const auto button = [&](const std::string& key, const std::string& rows) {
            std::vector<std::string> found, settled;
            long long settledAt = -1;
            EXPECT_TRUE(WaitUntil([&] {
                const long long drawn = FramesOf(dump).drawn;
                const std::string kept = ReadFile(dump / "kept.txt");
                std::istringstream lines(kept);
                found.clear();
                for (std::string line; std::getline(lines, line);) {
                    const auto cells = vsl::test::WalkFixture::Cells(line);
                    if (cells.size() == 4 && cells[0] == key && cells[1] == "0") found = cells;
                }
                if (kept.rfind(rows, 0) != 0 || found.size() != 4) return false;
                if (found != settled || settledAt < 0) {
                    settled = found;
                    settledAt = drawn;
                    return false;
                }
                return drawn >= settledAt + 2;
            })) << ReadFile(dump / "kept.txt")
                << p.Stdout();
            return found;
        };
        const std::vector<std::string> discard = button("discard", "copy\t0\tOlder\t2000-01-01 00:00:00\n");
        ASSERT_EQ(discard.size(), 4u);
        ASSERT_NE(ReadFile(dump / "kept.txt").find("copy\t1\tUntitled\t" + when + "\n"), std::string::npos);
        ASSERT_TRUE(ScreenshotShowing("kept_offered.png", [&](const fs::path&) { return true; }));
        ClickAt(100 + std::stoi(discard[2]), 80 + std::stoi(discard[3]));
        EXPECT_TRUE(WaitUntil([&] {
            return p.Stdout().find("Unsaved documents: discarded the kept copy " + older.string()) != std::string::npos;
        })) << p.Stdout();
        EXPECT_FALSE(fs::exists(older));
        const std::vector<std::string> open = button("open", "copy\t0\tUntitled\t" + when + "\n");
        ASSERT_EQ(open.size(), 4u);
        ASSERT_TRUE(ScreenshotShowing("kept_one_discarded.png", [&](const fs::path&) { return true; }));
        ClickAt(100 + std::stoi(open[2]), 80 + std::stoi(open[3]));
        EXPECT_TRUE(WaitUntil([&] {
            return p.Stdout().find("Unsaved documents: opening the kept copy " + copy.string()) != std::string::npos &&
                   p.Stdout().find("Loading " + copy.string()) != std::string::npos;
        })) << p.Stdout();
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "1\n"; })) << p.Stdout();
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(dump / "kept.txt").empty(); })) << "the box stayed";
        EXPECT_TRUE(WaitUntil([&] {
            return p.Stdout().find("Setup wizard: held until the next start without a disk (a kept copy was opened)") !=
                   std::string::npos;
        })) << p.Stdout();
        // Frames drawn after the box closed show the copy, not the wizard over it.
        const long long closedAt = FramesOf(dump).drawn;
        EXPECT_TRUE(WaitUntil([&] { return FramesOf(dump).drawn >= closedAt + 10; }));
        EXPECT_EQ(ReadFile(dump / "windows.txt").find("SetupWizard"), std::string::npos)
            << ReadFile(dump / "windows.txt");
        ASSERT_TRUE(ScreenshotShowing("kept_opened.png", [&](const fs::path&) { return true; }));
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
    {
        Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, environment);
        ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("Startup: Starting main loop") != std::string::npos; }))
            << p.Stdout();
        EXPECT_TRUE(WaitUntil([&] {
            return ReadFile(dump / "kept.txt").rfind("copy\t0\tUntitled\t" + when + "\n", 0) == 0;
        })) << ReadFile(dump / "kept.txt")
            << p.Stdout();
        ASSERT_TRUE(ScreenshotShowing("kept_offered_again.png", [&](const fs::path&) { return true; }));
        EXPECT_NE(p.Stdout().find("Unsaved documents: 'Untitled' was kept at " + when), std::string::npos)
            << p.Stdout();
        EXPECT_EQ(p.Stdout().find("'Older' was kept at"), std::string::npos) << p.Stdout();
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
    EXPECT_TRUE(fs::exists(copy));
}

// ---- File-list actions under real X input ----

// A new user's session with two documents: the write-protected image refuses a paste with its
// message; unlocked, a folder is made from the list's toolbar, a file renamed with F2, a file dragged
// into the folder, a file copied from the other document with Ctrl+C and pasted with Ctrl+V, a file
// deleted with Del and restored from "[Deleted Files]", its protection bits set in the permissions
// dialog, and the image saved with Ctrl+S. unadf lists exactly those changes, the bytes of every file
// are what they were, the volume is sound, and locked again the image refuses every change.
TEST_F(ProgramTest, FileListActionsChangeTheImageAsUnadfShowsUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/unadf")) GTEST_SKIP() << "xdotool or unadf missing";
    StartXvfb("1920x1200x24");
    const fs::path adfDir = fs::path(VSL_TESTDATA_DIR) / "adf";
    fs::copy_file(adfDir / "testffs.adf", m_dir / "other.adf");
    fs::copy_file(adfDir / "testofs.adf", m_dir / "work.adf");
    for (const char* name : {"other.adf", "work.adf"})
        fs::permissions(m_dir / name, fs::perms::owner_write, fs::perm_options::add);
    const fs::path dump = m_dir / "dump";
    fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1800}, {"windowHeight", 1000}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p = Start(kProgram, {"other.adf", "-ADF=work.adf", "--profile", profile.string()}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});
    auto listing = [&](int id) { return ReadListing(dump / ("FileListView_" + std::to_string(id) + ".txt")); };
    auto paths = [&](int id) {
        std::vector<std::string> out;
        if (auto doc = listing(id)) {
            for (const ListedRow& row : doc->rows) out.push_back(row.path);
        }
        return out;
    };
    auto active = [&] { return ReadFile(dump / "active.txt"); };
    ASSERT_TRUE(WaitUntil([&] { return listing(1) && listing(2) && active() == "2\n"; })) << p.Stdout() << p.Stderr();
    ASSERT_TRUE(ScreenshotShowing("filelist_start.png", [](const fs::path&) { return true; }));
    const std::string original = ReadFile(m_dir / "work.adf");

    // Where things are in the Documents panel of a 1800 x 1000 window at 100, 80.
    constexpr int kOtherTab = 148, kWorkTab = 262, kTabY = 191;
    constexpr int kLockX = 619, kLockY = 216;
    constexpr int kToolbarY = 311, kNewFolderX = 163, kPermissionsX = 323, kRestoreX = 364;
    constexpr int kNameX = kListNameX, kBackgroundY = 900;
    const auto rowY = [&](int row) { return kListFirstRowY + row * kListRowHeight; };
    const auto rowOf = [&](int id, const std::string& path) { return DrawnRowOf(dump, id, path); };
    const auto SelectRow = [&](int id, const std::string& path) { return SelectListRow(dump, id, path); };
    const auto dialogIs = [&](const std::string& title) {
        return [&, title] { return ReadFile(dump / "dialog.txt") == title + "\n"; };
    };
    const auto fieldTyping = [&] { return ReadFile(dump / "keyboard.txt") == "text\n"; };
    const auto has = [&](int id, const std::string& path) {
        const std::vector<std::string> all = paths(id);
        return std::find(all.begin(), all.end(), path) != all.end();
    };
    const std::string francais = "fran\xc3\xa7"
                                 "ais";

    // secret.S of the other document onto the clipboard.
    ASSERT_TRUE(ClickUntil(kOtherTab, kTabY, [&] { return active() == "1\n"; }));
    ASSERT_TRUE(SelectRow(1, "secret.S"));
    PressFor({"ctrl", "c"});

    // The new image opens write-protected: the paste is refused with its message.
    ASSERT_TRUE(ClickUntil(kWorkTab, kTabY, [&] { return active() == "2\n"; }));
    ClickAt(kNameX, kBackgroundY);
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "v"}, [&] {
        return p.Stdout().find("Blocked copy on write-protected image '" + (m_dir / "work.adf").string() + "'") !=
               std::string::npos;
    })) << p.Stdout();
    EXPECT_TRUE(ScreenshotShowing("filelist_write_protected_refusal.png",
                                  [&](const fs::path& png) { return Pixel(png, 858, 629) != kClearColour; }));
    // The error box's OK, until the box is gone: a click on the lock while it stands is lost to it.
    ASSERT_TRUE(ClickUntil(858, 629, [&] { return ReadFile(dump / "error.txt") == "\n"; }))
        << "the error box did not close: " << ReadFile(dump / "error.txt");
    EXPECT_EQ(paths(2), (std::vector<std::string>{francais, "MOON.GIF"}));

    // Unlock, then a new folder from the list's toolbar (greyed until the image is writable). The
    // lock turns round: a second click only after a try long enough for a slow frame.
    ASSERT_TRUE(ClickUntil(
        kLockX, kLockY,
        [&] {
            return p.Stdout().find("Image '" + (m_dir / "work.adf").string() + "' is now writable") !=
                   std::string::npos;
        },
        60s))
        << p.Stdout();
    for (int attempt = 0; attempt < 5 && !dialogIs("New Folder")(); ++attempt) {
        ClickAt(kNewFolderX, kToolbarY);
        WaitUntilFor(dialogIs("New Folder"), 3s);
    }
    // A dialog's field takes the keyboard on the frame after the dialog opens: keys typed before
    // that are lost, so typing waits for it.
    ASSERT_TRUE(WaitUntil(fieldTyping)) << ReadFile(dump / "keyboard.txt");
    Type("Pictures", 60);
    ASSERT_TRUE(ScreenshotShowing("filelist_new_folder_dialog.png", [](const fs::path&) { return true; }));
    EXPECT_TRUE(HoldKeysUntil({"Return"}, [&] { return has(2, "Pictures/"); })) << p.Stdout();

    // F2 renames the clicked file.
    ASSERT_TRUE(SelectRow(2, "MOON.GIF"));
    ASSERT_TRUE(HoldKeysUntil({"F2"}, dialogIs("Rename File")));
    ASSERT_TRUE(WaitUntil(fieldTyping)) << ReadFile(dump / "keyboard.txt");
    Type("Moon.gif", 60);
    EXPECT_TRUE(HoldKeysUntil({"Return"}, [&] { return has(2, "Moon.gif"); })) << p.Stdout();

    // français dragged onto the folder.
    {
        const int from = rowY(rowOf(2, francais));
        const int to = rowY(rowOf(2, "Pictures/"));
        // Each step taken by a frame of the program before the next.
        Xdotool({"mousemove", std::to_string(kNameX), std::to_string(from)});
        ASSERT_TRUE(PointerTaken(kNameX, from, 0)) << ReadFile(dump / "pointer.txt");
        Xdotool({"mousedown", "1"});
        ASSERT_TRUE(PointerTaken(kNameX, from, 1)) << ReadFile(dump / "pointer.txt");
        for (int step = 1; step <= 8; ++step) {
            const int y = from + (to - from) * step / 8;
            Xdotool({"mousemove", std::to_string(kNameX + 2), std::to_string(y)});
            ASSERT_TRUE(PointerTaken(kNameX + 2, y, 1)) << ReadFile(dump / "pointer.txt");
        }
        ASSERT_TRUE(ScreenshotShowing("filelist_drag_into_folder.png", [](const fs::path&) { return true; }));
        Xdotool({"mouseup", "1"});
        EXPECT_TRUE(WaitUntil([&] { return has(2, "Pictures/" + francais); })) << p.Stdout();
    }

    // Ctrl+V pastes the other document's file into the root.
    ClickAt(kNameX, kBackgroundY);
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "v"}, [&] { return has(2, "secret.S"); })) << p.Stdout();

    // Del deletes Moon.gif after the question; "[Deleted Files]" opened, it is restored.
    ASSERT_TRUE(SelectRow(2, "Moon.gif"));
    ASSERT_TRUE(HoldKeysUntil({"Delete"}, dialogIs("Delete File(s)?")));
    ASSERT_TRUE(ScreenshotShowing("filelist_delete_question.png", [](const fs::path&) { return true; }));
    EXPECT_TRUE(HoldKeysUntil({"Return"}, [&] { return has(2, "[Deleted Files]/Moon.gif"); })) << p.Stdout();
    // Its arrow, once the list has drawn its row (the rows file can be a frame ahead of the drawn
    // order), clicked again when a slow frame missed the press.
    ASSERT_TRUE(WaitUntil([&] { return rowOf(2, "[Deleted Files]/") >= 0; }));
    const auto deletedShown = [&] { return rowOf(2, "[Deleted Files]/Moon.gif") >= 0; };
    for (int attempt = 0; attempt < 5 && !deletedShown(); ++attempt) {
        ClickAt(155, rowY(rowOf(2, "[Deleted Files]/")));
        WaitUntilFor(deletedShown, 3s);
    }
    ASSERT_TRUE(WaitUntil([&] { return rowOf(2, "[Deleted Files]/Moon.gif") >= 0; }))
        << "notice: " << ReadFile(dump / "FileListView_2.notice.txt")
        << "rows: " << ReadFile(dump / "FileListView_2.visible.txt")
        << (TakeScreenshot(kScreenshots / "filelist_deleted_folder_not_opened.png") ? "" : "");
    ASSERT_TRUE(SelectRow(2, "[Deleted Files]/Moon.gif"));
    ASSERT_TRUE(ScreenshotShowing("filelist_deleted_file_selected.png", [](const fs::path&) { return true; }));
    for (int attempt = 0; attempt < 5 && !has(2, "Moon.gif"); ++attempt) {
        ClickAt(kRestoreX, kToolbarY);
        WaitUntilFor([&] { return has(2, "Moon.gif"); }, 3s);
    }
    EXPECT_TRUE(WaitUntil([&] { return has(2, "Moon.gif") && !has(2, "[Deleted Files]/"); })) << p.Stdout();

    // Protection bits: Script ticked, Delete cleared.
    ASSERT_TRUE(SelectRow(2, "Moon.gif"));
    for (int attempt = 0; attempt < 5 && !dialogIs("Set Permissions")(); ++attempt) {
        ClickAt(kPermissionsX, kToolbarY);
        WaitUntilFor(dialogIs("Set Permissions"), 3s);
    }
    ClickAt(886, 509);
    ClickAt(886, 688);
    ASSERT_TRUE(ScreenshotShowing("filelist_permissions_dialog.png", [](const fs::path&) { return true; }));
    ClickAt(934, 742);
    EXPECT_TRUE(WaitUntil([&] {
        const std::optional<ListedDocument> doc = listing(2);
        if (!doc) return false;
        for (const ListedRow& row : doc->rows) {
            if (row.path == "Moon.gif") return row.flags == "-S--RWE-";
        }
        return false;
    }));

    // Written beside the image and renamed over it: new bytes are the whole new file.
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return ReadFile(m_dir / "work.adf") != original; }));
    ASSERT_TRUE(ScreenshotShowing("filelist_saved.png", [](const fs::path&) { return true; }));

    // unadf: exactly the four changes.
    const fs::path saved = m_dir / "work.adf";
    std::vector<std::string> names;
    for (const std::string& line : UnadfLines(saved, m_dir / "unadf"))
        names.push_back(line.substr(0, 9) + line.substr(31));
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = {"         Pictures/", "      1  Pictures/" + francais,
                                     " 173847  Moon.gif, comment of MOON.GIF", "   1092  secret.S"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    const auto unadfP = [&](const fs::path& image, const std::string& path) {
        Child cat({"/usr/bin/unadf", "-p", image.string(), path}, fs::path(), m_dir / "unadf", "");
        cat.Wait(60s);
        return cat.Stdout();
    };
    EXPECT_EQ(unadfP(saved, "Moon.gif"), unadfP(adfDir / "testofs.adf", "MOON.GIF"));
    EXPECT_EQ(unadfP(saved, "secret.S"), unadfP(adfDir / "testffs.adf", "secret.S"));
    EXPECT_EQ(unadfP(saved, "Pictures/fran\xe7"
                            "ais"),
              unadfP(adfDir / "testofs.adf", "fran\xe7"
                                             "ais"));
    const std::string image = ReadFile(saved);
    const vsl::test::VolumeCheckResult check = vsl::test::CheckVolume(std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_TRUE(check.findings.empty()) << (check.findings.empty() ? "" : check.findings.front());
    EXPECT_EQ(check.files, 3u);
    // The bits in Moon.gif's header block, read from the file.
    const std::optional<ListedDocument> last = listing(2);
    ASSERT_TRUE(last.has_value());
    for (const ListedRow& row : last->rows) {
        if (row.path == "Moon.gif") {
            EXPECT_EQ(FlagsFromImage(image, 0, row.key), "-S--RWE-");
        }
    }

    // Locked again: Del and the paste change nothing; Ctrl+S has nothing to write.
    ClickAt(kLockX, kLockY);
    const std::vector<std::string> before = paths(2);
    ASSERT_TRUE(SelectRow(2, "secret.S"));
    const long long keysBeforeDelete = KeysTaken(dump);
    Xdotool({"keydown", "Delete"});
    ASSERT_TRUE(WaitForKeysTaken(dump, keysBeforeDelete)) << ReadFile(dump / "keys.txt");
    EXPECT_FALSE(dialogIs("Delete File(s)?")()) << ReadFile(dump / "dialog.txt");
    Xdotool({"keyup", "Delete"});
    ClickAt(kNameX, kBackgroundY);
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "v"}, [&] {
        const std::string out = p.Stdout();
        size_t count = 0;
        for (size_t at = out.find("Blocked copy on"); at != std::string::npos; at = out.find("Blocked copy on", at + 1))
            ++count;
        return count >= 2;
    }));
    ASSERT_TRUE(ScreenshotShowing("filelist_locked_again.png",
                                  [&](const fs::path& png) { return Pixel(png, 858, 629) != kClearColour; }));
    ClickAt(858, 629);
    // Ctrl+S taken and frames drawn after it: a save would have been written by then.
    PressFor({"ctrl", "s"});
    EXPECT_EQ(paths(2), before);
    EXPECT_EQ(ReadFile(saved), image);

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// ---- Who has the keys, and errors in the window, under real X input ----

// A disk named bare after the options opens; a missing -ADF disk is named in an error box. Then,
// with key taps that have no hold time (xdotool key): F2 renames, and the field holds the entry's
// whole name selected (a second rename replaces the name, it does not type into the old one); Del
// typed in the Rename field edits the field and opens no Delete question; F2 while the Delete
// question is open leaves it open; a fast Ctrl+A leaves no Ctrl held behind (a Del after it still
// asks); a rename onto a name in use is refused in an error box, leaving the list and the image
// file as they were.
TEST_F(ProgramTest, KeysGoWhereTheUserTypesAndErrorsShowInTheWindowUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb("1920x1200x24");
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", m_dir / "work.adf");
    fs::permissions(m_dir / "work.adf", fs::perms::owner_write, fs::perm_options::add);
    const std::string original = ReadFile(m_dir / "work.adf");
    const fs::path dump = m_dir / "dump";
    const fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1800}, {"windowHeight", 1000}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=missing.adf", "work.adf"}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});
    const auto paths = [&] {
        std::vector<std::string> out;
        if (auto doc = ReadListing(dump / "FileListView_1.txt")) {
            for (const ListedRow& row : doc->rows) out.push_back(row.path);
        }
        return out;
    };
    const auto dialog = [&] { return ReadFile(dump / "dialog.txt"); };
    const auto error = [&] { return ReadFile(dump / "error.txt"); };
    const std::string francais = "fran\xc3\xa7"
                                 "ais";
    ASSERT_TRUE(WaitUntil([&] { return paths().size() == 2 && ReadFile(dump / "active.txt") == "1\n"; }))
        << p.Stdout() << p.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return error() == "File not found: " + (m_dir / "missing.adf").string() + "\n"; }))
        << error();
    ASSERT_TRUE(ScreenshotShowing("keys_missing_disk_error.png",
                                  [&](const fs::path& png) { return Pixel(png, 1000, 600) != "0,0,0"; }));
    Tap("Return");
    ASSERT_TRUE(WaitUntil([&] { return error() == "\n"; })) << error();

    constexpr int kLockX = 619, kLockY = 216;
    const auto SelectRow = [&](const std::string& path) { return SelectListRow(dump, 1, path); };
    const auto dialogIs = [&](const std::string& title) { return [&, title] { return dialog() == title + "\n"; }; };
    // The Rename dialog is open and its field has the keyboard (it takes it on the frame after the
    // dialog opens): what is typed from now on goes into the field.
    const auto renameFieldTyping = [&] {
        return dialog() == "Rename File\n" && ReadFile(dump / "keyboard.txt") == "text\n";
    };
    ClickAt(kLockX, kLockY);

    // Two renames by taps: each field starts with its own entry's whole name selected.
    ASSERT_TRUE(SelectRow("MOON.GIF"));
    Tap("F2");
    ASSERT_TRUE(WaitUntil(renameFieldTyping)) << dialog();
    ASSERT_TRUE(ScreenshotShowing("keys_rename_field.png", [](const fs::path&) { return true; }));
    Type("Moon.gif");
    Tap("Return");
    ASSERT_TRUE(WaitUntil([&] {
        return paths() == std::vector<std::string>{francais, "Moon.gif"};
    })) << paths().size()
        << p.Stdout();
    ASSERT_TRUE(SelectRow(francais));
    Tap("F2");
    ASSERT_TRUE(WaitUntil(renameFieldTyping)) << dialog();
    Type("Notes");
    Tap("Return");
    ASSERT_TRUE(WaitUntil([&] {
        return paths() == std::vector<std::string>{"Moon.gif", "Notes"};
    })) << (paths().empty() ? "" : paths().back())
        << p.Stdout();

    // Del in the Rename field is the field's: it clears the selected name, and no question opens.
    ASSERT_TRUE(SelectRow("Notes"));
    Tap("F2");
    ASSERT_TRUE(WaitUntil(renameFieldTyping)) << dialog();
    const long long keysBeforeDelete = KeysTaken(dump);
    Tap("Delete");
    ASSERT_TRUE(WaitForKeysTaken(dump, keysBeforeDelete)) << ReadFile(dump / "keys.txt");
    EXPECT_FALSE(dialogIs("Delete File(s)?")());
    EXPECT_EQ(dialog(), "Rename File\n");
    // The cleared field takes a name in use: the rename is refused in the window.
    const long long keysBeforeName = KeysTaken(dump);
    Type("Moon.gif");
    ASSERT_TRUE(WaitForKeysTaken(dump, keysBeforeName + 15)) << ReadFile(dump / "keys.txt");
    ASSERT_TRUE(ScreenshotShowing("keys_rename_clash_typed.png", [](const fs::path&) { return true; }));
    const long long keysBeforeReturn = KeysTaken(dump);
    Tap("Return");
    ASSERT_TRUE(WaitUntil([&] { return error().find("already exists") != std::string::npos; }))
        << "error box: " << error() << "dialog: " << dialog()
        << "selection: " << ReadFile(dump / "FileListView_1_selection.txt")
        << "rows: " << ReadFile(dump / "FileListView_1.txt")
        << p.Stdout().substr(p.Stdout().size() > 3000 ? p.Stdout().size() - 3000 : 0);
    EXPECT_NE(error().find("Could not rename 'Notes' to 'Moon.gif'"), std::string::npos) << error();
    // The Return's press and release both taken, and frames drawn after: the box stood through them.
    ASSERT_TRUE(WaitForKeysTaken(dump, keysBeforeReturn + 1)) << ReadFile(dump / "keys.txt");
    // The Enter that confirmed the rename does not close its error box: it stays until answered.
    EXPECT_NE(error().find("already exists"), std::string::npos) << error();
    ASSERT_TRUE(ScreenshotShowing("keys_rename_clash_error.png", [](const fs::path&) { return true; }));
    Tap("Return");
    ASSERT_TRUE(WaitUntil([&] { return error() == "\n"; })) << error();
    EXPECT_EQ(paths(), (std::vector<std::string>{"Moon.gif", "Notes"}));

    // F2 while the Delete question is open leaves the question where it is; Escape answers it.
    ASSERT_TRUE(SelectRow("Notes"));
    Tap("Delete");
    ASSERT_TRUE(WaitUntil(dialogIs("Delete File(s)?"))) << dialog();
    const long long keysBeforeF2 = KeysTaken(dump);
    Tap("F2");
    ASSERT_TRUE(WaitForKeysTaken(dump, keysBeforeF2)) << ReadFile(dump / "keys.txt");
    EXPECT_FALSE(dialogIs("Rename File")());
    EXPECT_EQ(dialog(), "Delete File(s)?\n");
    ASSERT_TRUE(ScreenshotShowing("keys_delete_question_kept.png", [](const fs::path&) { return true; }));
    Tap("Escape");
    ASSERT_TRUE(WaitUntil(dialogIs(""))) << dialog();

    // A fast Ctrl+A, then Del alone: Ctrl is up again, so Del asks.
    ASSERT_TRUE(SelectRow("Notes"));
    Tap("ctrl+a");
    Tap("Delete");
    ASSERT_TRUE(WaitUntil(dialogIs("Delete File(s)?"))) << dialog();
    Tap("Escape");
    ASSERT_TRUE(WaitUntil(dialogIs(""))) << dialog();

    // Saved, the image holds the two renames and nothing of the refused one; unadf agrees.
    EXPECT_EQ(paths(), (std::vector<std::string>{"Moon.gif", "Notes"}));
    // Written beside the image and renamed over it: new bytes are the whole new file.
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return ReadFile(m_dir / "work.adf") != original; }));
    const std::string image = ReadFile(m_dir / "work.adf");
    const vsl::test::VolumeCheckResult check = vsl::test::CheckVolume(std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_TRUE(check.findings.empty()) << (check.findings.empty() ? "" : check.findings.front());
    if (fs::exists("/usr/bin/unadf")) {
        std::vector<std::string> names;
        for (const std::string& line : UnadfLines(m_dir / "work.adf", m_dir / "unadf"))
            names.push_back(line.substr(31));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Moon.gif, comment of MOON.GIF", "Notes"}));
    }
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// ---- First start and window places, under real X input ----

// A window's rectangle as the layout file at exit holds it ("[Window][name]" with Pos= and Size=).
struct SavedWindow {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<SavedWindow> SavedWindowIn(const std::string& layout, const std::string& name)
{
    const size_t at = layout.find("[Window][" + name + "]\n");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream lines(layout.substr(at));
    SavedWindow w;
    int found = 0;
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty() && line[0] != '[') {
        if (std::sscanf(line.c_str(), "Pos=%d,%d", &w.x, &w.y) == 2) ++found;
        if (std::sscanf(line.c_str(), "Size=%d,%d", &w.width, &w.height) == 2) ++found;
    }
    return found == 2 ? std::optional<SavedWindow>(w) : std::nullopt;
}

// A new user's first start with --run: the Documents panel and the running Amiga side by side in
// the main area, neither covering the other, the Amiga in front. The emulator window is dragged
// down; at the next start (the same profile) both windows come back where they were left, as the
// screen and the layout file written at exit show; with the layout file deleted they stand side by
// side again. Every start names a disk, so the setup wizard waits until one that does not.
TEST_F(ProgramTest, FirstStartShowsDocumentsBesideTheAmigaAndWindowsComeBackUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    // A fresh profile opens a 1280 x 720 window at the top left of the screen (no window manager).
    constexpr int kEmulatorTitleX = 1000, kTitleY = 80, kDocumentsTitleX = 200, kDragDown = 120;
    const std::string kActiveTitle = "41,74,122";
    StartXvfb("1920x1200x24");
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", m_dir / "work.adf");
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    const auto layoutFile = [&]() -> std::string {
        for (const char* name : {"window_layout.ini", "window_layout_lores.ini"}) {
            if (fs::exists(profile / name)) return ReadFile(profile / name);
        }
        return "";
    };
    // The Documents panel's and the emulator window's rectangles in the layout file.
    const auto savedWindows = [&] {
        const std::string layout = layoutFile();
        return std::pair{SavedWindowIn(layout, "###Documents##panel_AD001234"),
                         SavedWindowIn(layout, "###Amiga Emulator")};
    };
    {
        Child& p = Start(kProgram, {"--profile", profile.string(), "--run", "work.adf"}, m_dir,
                         {"VSL_FILE_LIST_DUMP=" + dump.string()});
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "1\n"; })) << p.Stdout() << p.Stderr();
        // Both windows stand side by side under the first-start question about the screen profile.
        ASSERT_TRUE(ScreenshotShowing("first_start_question.png", [&](const fs::path& png) {
            return Pixel(png, kEmulatorTitleX, kTitleY) != kClearColour &&
                   Pixel(png, kDocumentsTitleX, kTitleY) != kClearColour;
        }));
        // Its first button answers it; the running Amiga is the window in front.
        ASSERT_TRUE(ClickUntil(494, 415, "first_start_run.png", [&](const fs::path& png) {
            return Pixel(png, kEmulatorTitleX, kTitleY) == kActiveTitle;
        }));
        EXPECT_TRUE(WaitUntil([&] { return p.Stdout().find("Emulator: PuAE VSL version") != std::string::npos; }));
        // A first start that runs a disk keeps the setup wizard for the next start instead of covering
        // the running machine with it.
        EXPECT_TRUE(WaitUntil([&] { return p.Stdout().find("Setup wizard: held") != std::string::npos; }))
            << p.Stdout();
        EXPECT_EQ(p.Stdout().find("Setup wizard: opened"), std::string::npos);

        // The emulator window is dragged down by its title bar, each step of the drag taken by a frame
        // of the program before the next (its pointer record says so), until its list of drawn windows
        // has it lower by the drag and in front.
        const auto emulatorDrawn = [&] { return vsl::test::WalkFixture::WindowDrawn(dump, "Amiga Emulator"); };
        const auto placed = emulatorDrawn();
        ASSERT_GT(placed.width, 0) << ReadFile(dump / "windows.txt");
        // The shared paced input speaks to $DISPLAY.
        ASSERT_EQ(::setenv("DISPLAY", m_display.c_str(), 1), 0);
        vsl::test::WalkFixture::WatchProgram(dump, p.Pid());
        vsl::test::WalkFixture::SlowDrag(kEmulatorTitleX, kTitleY, kEmulatorTitleX, kTitleY + kDragDown, 4);
        vsl::test::WalkFixture::WatchProgram({}, 0);
        ASSERT_TRUE(WaitUntil([&] {
            const auto now = emulatorDrawn();
            return now.focused && now.x == placed.x && now.y == placed.y + kDragDown;
        })) << ReadFile(dump / "windows.txt");
        ASSERT_TRUE(ScreenshotShowing("first_start_dragged.png", [&](const fs::path& png) {
            return Pixel(png, kEmulatorTitleX, kTitleY + kDragDown) == kActiveTitle;
        }));
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
    const auto [documents, emulator] = savedWindows();
    ASSERT_TRUE(documents && emulator) << layoutFile();
    // Side by side across the whole 1280-pixel width, the documents on the left, neither covering
    // the other; the emulator window only moved down.
    EXPECT_EQ(documents->x, 0);
    EXPECT_GE(documents->width, 400);
    EXPECT_EQ(emulator->x, documents->x + documents->width);
    EXPECT_EQ(emulator->x + emulator->width, 1280);
    EXPECT_GE(emulator->width, 640);
    EXPECT_GT(documents->y, 0);
    EXPECT_EQ(documents->y + documents->height, 720);
    EXPECT_NEAR(emulator->y, documents->y + kDragDown, 8);

    // The next start puts both back: nothing at the emulator's first place, its title where it was
    // dragged, the documents where they were.
    {
        Child& p = Start(kProgram, {"--profile", profile.string(), "work.adf"}, m_dir,
                         {"VSL_FILE_LIST_DUMP=" + dump.string()});
        ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("Startup: Starting main loop") != std::string::npos; }))
            << p.Stdout() << p.Stderr();
        EXPECT_TRUE(ScreenshotShowing("layout_restored.png", [&](const fs::path& png) {
            const std::string moved = Pixel(png, kEmulatorTitleX, kTitleY + kDragDown);
            return Pixel(png, kEmulatorTitleX, kTitleY) == kClearColour && moved != kClearColour && moved != "0,0,0" &&
                   Pixel(png, kDocumentsTitleX, kTitleY) != kClearColour;
        }));
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
    const auto [documentsAgain, emulatorAgain] = savedWindows();
    ASSERT_TRUE(documentsAgain && emulatorAgain) << layoutFile();
    for (const auto& [was, is] : {std::pair{*documents, *documentsAgain}, std::pair{*emulator, *emulatorAgain}}) {
        EXPECT_EQ(is.x, was.x);
        EXPECT_EQ(is.y, was.y);
        EXPECT_EQ(is.width, was.width);
        EXPECT_EQ(is.height, was.height);
    }

    // The layout file deleted, as its first line says to: the next start arranges the two windows as
    // the first one did, side by side, the Amiga no longer moved down nor over the documents.
    for (const char* name : {"window_layout.ini", "window_layout_lores.ini"}) fs::remove(profile / name);
    {
        Child& p = Start(kProgram, {"--profile", profile.string(), "work.adf"}, m_dir,
                         {"VSL_FILE_LIST_DUMP=" + dump.string()});
        ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("Startup: Starting main loop") != std::string::npos; }))
            << p.Stdout() << p.Stderr();
        const auto beside = [&] {
            const auto emulatorNow = vsl::test::WalkFixture::WindowDrawn(dump, "Amiga Emulator");
            const auto documentsNow = vsl::test::WalkFixture::WindowDrawn(dump, "Documents##panel_AD001234");
            return emulatorNow.width > 0 && documentsNow.width > 0 && documentsNow.x == 0 &&
                   emulatorNow.x == documentsNow.x + documentsNow.width && emulatorNow.y == documentsNow.y;
        };
        EXPECT_TRUE(WaitUntil(beside)) << ReadFile(dump / "windows.txt");
        EXPECT_TRUE(ScreenshotShowing("layout_file_deleted.png", [&](const fs::path& png) {
            return Pixel(png, kEmulatorTitleX, kTitleY) != kClearColour &&
                   Pixel(png, kDocumentsTitleX, kTitleY) != kClearColour;
        }));
        // A start with a disk keeps the setup wizard owed since the first start.
        EXPECT_TRUE(WaitUntil([&] { return p.Stdout().find("Setup wizard: held") != std::string::npos; }))
            << p.Stdout();
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
    const auto [documentsDefault, emulatorDefault] = savedWindows();
    ASSERT_TRUE(documentsDefault && emulatorDefault) << layoutFile();
    EXPECT_EQ(documentsDefault->x, 0);
    EXPECT_EQ(emulatorDefault->x, documentsDefault->x + documentsDefault->width);
    EXPECT_EQ(emulatorDefault->x + emulatorDefault->width, 1280);
    EXPECT_EQ(emulatorDefault->y, documentsDefault->y);

    // Started without a disk at last, the program opens the setup wizard it kept back; a layout file
    // that holds no window's place counts as none, and the two windows stand side by side again.
    for (const char* name : {"window_layout.ini", "window_layout_lores.ini"}) fs::remove(profile / name);
    std::ofstream(profile / "window_layout.ini") << "; not a layout\n[Window\nPos=garbage\n";
    {
        Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
        EXPECT_TRUE(WaitUntil([&] { return p.Stdout().find("Setup wizard: opened") != std::string::npos; }))
            << p.Stdout();
        EXPECT_TRUE(WaitUntil([&] {
            const auto emulatorNow = vsl::test::WalkFixture::WindowDrawn(dump, "Amiga Emulator");
            const auto documentsNow = vsl::test::WalkFixture::WindowDrawn(dump, "Documents##panel_AD001234");
            return emulatorNow.width > 0 && documentsNow.width > 0 && documentsNow.x == 0 &&
                   emulatorNow.x == documentsNow.x + documentsNow.width && emulatorNow.y == documentsNow.y;
        })) << ReadFile(dump / "windows.txt");
        EXPECT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "SetupWizard").width > 0; }))
            << ReadFile(dump / "windows.txt");
        const auto wizard = vsl::test::WalkFixture::WindowDrawn(dump, "SetupWizard");
        EXPECT_TRUE(ScreenshotShowing("setup_wizard_after_disk_starts.png", [&](const fs::path& png) {
            return Pixel(png, wizard.x + wizard.width / 2, wizard.y + wizard.height / 2) != kClearColour &&
                   Pixel(png, kDocumentsTitleX, kMenuBarY) != kClearColour;
        }));
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
    const std::optional<nlohmann::json> settings = SavedSettings(profile);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->value("onboardingHeld", true)) << settings->dump();
}

// A first session that ends with no document open (a fresh profile closed by a signal, as a desktop
// ends it) saves a layout whose Documents panel has no members. A disk named on a later start's
// command line, bare or with -ADF=, still shows as the panel's tab: the panel is what lies under a
// click in its middle, and no file list floats as a window of its own behind it.
TEST_F(ProgramTest, ADiskNamedAfterADocumentlessFirstSessionShowsInTheDocumentsPanelUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb("1920x1200x24");
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", m_dir / "work.adf");
    const fs::path first = m_dir / "first";
    const std::string panel = "Documents##panel_AD001234";
    {
        // Ended once the first start has set the Documents panel and the Amiga side by side, as a
        // user sees them before closing.
        const fs::path firstDump = m_dir / "dump_first";
        Child& p = Start(kProgram, {"--profile", first.string()}, m_dir, {"VSL_FILE_LIST_DUMP=" + firstDump.string()});
        ASSERT_TRUE(WaitUntil([&] {
            const vsl::test::WalkFixture::DrawnWindow documents = vsl::test::WalkFixture::WindowDrawn(firstDump, panel);
            const vsl::test::WalkFixture::DrawnWindow emulator =
                vsl::test::WalkFixture::WindowDrawn(firstDump, "Amiga Emulator");
            return documents.width > 0 && emulator.width > 0 && emulator.x == documents.x + documents.width;
        })) << p.Stdout()
            << ReadFile(firstDump / "windows.txt");
        p.Signal(SIGTERM);
        ASSERT_EQ(p.Wait(30s), 0) << p.Stderr();
    }
    std::string layout;
    for (const char* name : {"window_layout.ini", "window_layout_lores.ini"}) {
        if (fs::exists(first / name)) layout = ReadFile(first / name);
    }
    ASSERT_NE(layout.find("[Vislanto][Panels]"), std::string::npos) << layout;
    ASSERT_EQ(layout.find("FileListView_"), std::string::npos) << layout;

    // The window stands at the top left of the screen (no window manager). Each start begins from the
    // first session's profile, not from what the one before saved; the third with the window's size
    // saved as 1920 x 1080 (the layout was saved at 1280 x 720).
    struct Case {
        std::string disk;
        bool wide;
    };
    for (const auto& [disk, wide] : {Case{"work.adf", false}, Case{"-ADF=work.adf", false}, Case{"work.adf", true}}) {
        SCOPED_TRACE(disk + (wide ? " in a 1920 x 1080 window" : ""));
        const std::string name = std::to_string(disk.size()) + (wide ? "_wide" : "");
        const fs::path profile = m_dir / ("prof" + name);
        fs::copy(first, profile, fs::copy_options::recursive);
        if (wide) {
            nlohmann::json settings = *SavedSettings(profile);
            settings["windowWidth"] = 1920;
            settings["windowHeight"] = 1080;
            std::ofstream(profile / "user_prefs.json") << settings.dump(4);
        }
        const fs::path dump = m_dir / ("dump" + name);
        Child& p =
            Start(kProgram, {disk, "--profile", profile.string()}, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
        // The screen profile is still to be chosen: once its question is up, Enter takes the
        // suggested one.
        ASSERT_TRUE(WaitUntil([&] {
            return !ReadFile(dump / "FileListView_1.visible.txt").empty() &&
                   vsl::test::WalkFixture::WindowDrawn(dump, panel).width > 0 &&
                   vsl::test::WalkFixture::WindowDrawn(dump, "Screen Profile").focused;
        })) << p.Stdout()
            << p.Stderr();
        EXPECT_TRUE(HoldKeysUntil({"Return"}, [&] {
            return vsl::test::WalkFixture::WindowDrawn(dump, "Screen Profile").width == 0;
        })) << ReadFile(dump / "windows.txt");
        const vsl::test::WalkFixture::DrawnWindow drawn = vsl::test::WalkFixture::WindowDrawn(dump, panel);
        const int x = drawn.x + drawn.width / 2, y = drawn.y + drawn.height / 2;
        EXPECT_TRUE(ClickUntil(x, y, [&] { return vsl::test::WalkFixture::WindowDrawn(dump, panel).focused; }))
            << ReadFile(dump / "windows.txt");
        EXPECT_EQ(vsl::test::WalkFixture::WindowAt(dump, x, y), panel) << ReadFile(dump / "windows.txt");
        EXPECT_EQ(vsl::test::WalkFixture::WindowDrawn(dump, "FileListView_1").width, 0)
            << ReadFile(dump / "windows.txt");
        // The panel and the Amiga side by side fill the window down to its foot, whatever its size.
        const vsl::test::WalkFixture::DrawnWindow emulator =
            vsl::test::WalkFixture::WindowDrawn(dump, "Amiga Emulator");
        EXPECT_EQ(emulator.x, drawn.x + drawn.width) << ReadFile(dump / "windows.txt");
        EXPECT_EQ(emulator.x + emulator.width, wide ? 1920 : 1280) << ReadFile(dump / "windows.txt");
        EXPECT_EQ(drawn.y + drawn.height, wide ? 1080 : 720) << ReadFile(dump / "windows.txt");
        EXPECT_TRUE(
            ScreenshotShowing("documentless_first_session_" + name + ".png", [](const fs::path&) { return true; }));
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
}

// A hard-disk image named on the command line is a document like a floppy's, and no floppy drive is
// asked to take it: without --run no error box comes up; with --run the machine boots it from DH0 as
// the toolbar's Run does: the guest confirms the drive mounted, and AROS leaves its black insert-disk
// screen for the grey desktop of a booted system with its shell (the same image boots on fs-uae in the
// AROS peer test).
TEST_F(ProgramTest, AHardDiskImageOnTheCommandLineOpensWithoutAFloppyAndRunBootsItFromDh0)
{
    if (!fs::exists(kProgram.parent_path() / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    }
    const fs::path adfDir = fs::path(VSL_TESTDATA_DIR) / "adf";
    {
        Child gunzip({"/bin/sh", "-c",
                      "gzip -dc '" + (adfDir / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" +
                          (m_dir / "hd6.hdf").string() + "'"},
                     fs::path(), m_dir / "out", "");
        ASSERT_EQ(gunzip.Wait(60s), 0);
    }
    StartXvfb();
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "--run" : "no --run");
        const fs::path profile = m_dir / (run ? "prof_run" : "prof");
        const fs::path dump = m_dir / (run ? "dump_run" : "dump");
        WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
        std::vector<std::string> args{"--profile", profile.string(), "-ADF=hd6.hdf", "--mute"};
        if (run) args.push_back("--run");
        Child& p = Start(kProgram, args, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
        ASSERT_TRUE(WaitUntil([&] { return !ReadFile(dump / "FileListView_1.visible.txt").empty(); }))
            << p.Stdout() << p.Stderr();
        if (run) {
            ASSERT_TRUE(WaitUntil([&] { return p.Stdout().find("booting hardfile document") != std::string::npos; }))
                << p.Stdout();
            // The guest itself reports DH0 mounted once its file system has the drive.
            EXPECT_TRUE(WaitUntil([&] {
                return p.Stdout().find("Host mounts: guest confirmed DH0 mounted") != std::string::npos;
            })) << p.Stdout();
            const vsl::test::WalkFixture::DrawnWindow emulator = EmulatorWindow(dump);
            ASSERT_GT(emulator.width, 0) << ReadFile(dump / "windows.txt");
            const std::string picture = Rect(560, 380, 100 + emulator.x + 80, 80 + emulator.y + 100);
            EXPECT_TRUE(ScreenshotShowing("hard_disk_command_line_run.png",
                                          [&](const fs::path& png) { return MeanGrey(png, picture) > 0.4; }))
                << "DH0 did not boot: " << p.Stdout();
            EXPECT_EQ(vsl::test::WalkFixture::WindowDrawn(dump, "Hard Drives").width, 0)
                << ReadFile(dump / "windows.txt");
        } else {
            EXPECT_TRUE(ScreenshotShowing("hard_disk_command_line.png", [](const fs::path&) { return true; }));
        }
        EXPECT_EQ(p.Stdout().find("instead of a floppy drive"), std::string::npos) << p.Stdout();
        const std::string shown = ReadFile(dump / "error.txt");
        EXPECT_TRUE(shown.empty() || shown == "\n") << shown;
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
    }
}

// Start-up refusals come up in the error box with their own reasons, one after the other, each closed
// with Enter: an IPF image without the capsimg plug-in (where the plug-in goes), an unknown machine
// model (the models there are), a token file that is not there, a scenario file that is not there and
// a recording into a folder that is not there. A refused port number is only logged.
TEST_F(ProgramTest, StartUpRefusalsAreSaidInTheWindowWithTheirReasonsUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb();
    std::ofstream(m_dir / "disk.ipf", std::ios::binary) << std::string("CAPS\0\0\0\x0c", 8);
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    Child& p =
        Start(kProgram,
              {"--profile", profile.string(), "-ADF=disk.ipf", "--model", "BOGUS", "--mcp-token-file", "missing.token",
               "--play-scenario", "missing.vlscn", "--record-audio=/missing/x.wav", "--gdb-port", "70000", "--mute"},
              m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
    const bool plugin = fs::exists(kProgram.parent_path() / "emulation" / "capsimg.so");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Could not open the IPF image 'disk.ipf': capsimg", plugin ? "capsimg" : "emulation/capsimg.so"},
        {"--model BOGUS: there is no such machine model. The models that run are A500OG", "do not run here."},
        {"The MCP tool server is off: the MCP token file " + (m_dir / "missing.token").string() + " cannot be opened",
         "No such file or directory"},
        {"--play-scenario: the scenario was not replayed: cannot open", "missing.vlscn"},
        {"--record-audio: the recording was not started: the folder /missing does not exist", "."},
    };
    std::vector<std::string> seen;
    for (size_t shot = 0; shot < expected.size(); ++shot) {
        std::string message;
        ASSERT_TRUE(WaitUntil([&] {
            message = ReadFile(dump / "error.txt");
            while (!message.empty() && message.back() == '\n') message.pop_back();
            return !message.empty() && std::find(seen.begin(), seen.end(), message) == seen.end();
        })) << "shown so far: "
            << ::testing::PrintToString(seen) << "\n"
            << p.Stdout();
        seen.push_back(message);
        ASSERT_TRUE(
            ScreenshotShowing("start_refusal_" + std::to_string(shot) + ".png", [](const fs::path&) { return true; }));
        // Enter closes the box (pressed again only when a starved frame missed it); the next waiting
        // one comes up after it.
        const auto changed = [&] {
            std::string now = ReadFile(dump / "error.txt");
            while (!now.empty() && now.back() == '\n') now.pop_back();
            return now != message;
        };
        bool closed = false;
        for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
            Xdotool({"key", "Return"});
            closed = WaitUntilFor(changed, 5s);
        }
        EXPECT_TRUE(closed) << message;
    }
    for (const auto& [start, part] : expected) {
        const bool found = std::any_of(seen.begin(), seen.end(), [&](const std::string& m) {
            return m.rfind(start, 0) == 0 && m.find(part) != std::string::npos;
        });
        EXPECT_TRUE(found) << start << "\nshown: " << ::testing::PrintToString(seen);
    }
    EXPECT_NE(p.Stdout().find("Startup: --gdb-port 70000 is not a port number (1 to 65535); ignored"),
              std::string::npos);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
}

// A machine model the command line names that cannot start is refused in the window (closed with
// Enter), with the core's reason where the model exists, and with the models that run set apart
// from those that do not: --run then starts no machine at all, and the settings keep their model.
TEST_F(ProgramTest, AModelTheCoreCannotBeIsRefusedOnTheCommandLineUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb();
    const std::string runnable = "The models that run are A500OG, A500, A500+, A600, A1200OG, A1200, A2000OG, A2000, "
                                 "A4030, A4040; A4040RTG, CDTV, CD32, CD32FR are listed but do not run here.";
    const std::pair<std::string, std::string> cases[] = {
        {"CDTV", "--model CDTV: this machine is unavailable: the built-in core is a 68000/OCS, 68000/ECS, "
                 "68EC020/AGA, 68030/AGA or 68040/AGA Amiga (A500, A500OG, A500+, A600, A1200OG, A1200, A2000OG, "
                 "A2000, A4030, A4040); it has no CDTV CD drive yet. " +
                     runnable},
        {"", "--model \"\": there is no such machine model. " + runnable},
        {"A1220", "--model A1220: there is no such machine model. " + runnable},
    };
    for (const auto& [model, expected] : cases) {
        SCOPED_TRACE("--model '" + model + "'");
        const fs::path profile = m_dir / ("prof" + model);
        const fs::path dump = m_dir / ("dump" + model);
        WriteSettings(profile, {{"windowWidth", 1000},
                                {"windowHeight", 700},
                                {"windowX", 100},
                                {"windowY", 80},
                                {"emulatorModel", "A500OG"},
                                {"onboardingDone", true}});
        Child& p = Start(kProgram, {"--profile", profile.string(), "--model", model, "--run", "--mute"}, m_dir,
                         {"VSL_FILE_LIST_DUMP=" + dump.string()});
        std::string message;
        ASSERT_TRUE(WaitUntil([&] {
            message = ReadFile(dump / "error.txt");
            while (!message.empty() && message.back() == '\n') message.pop_back();
            return !message.empty();
        })) << p.Stdout();
        EXPECT_EQ(message, expected);
        EXPECT_EQ(message.find("PLUS"), std::string::npos) << "the core's own name reached the user";
        // The box shows in the middle of the program's window: its white text is seen there.
        const auto boxText = [&](const fs::path& png) {
            return CountPixels(png, Rect(360, 50, 420, 405),
                               [](uint8_t r, uint8_t g, uint8_t b) { return r > 230 && g > 230 && b > 230; });
        };
        EXPECT_TRUE(ScreenshotShowing("model_refusal" + model + ".png",
                                      [&](const fs::path& png) { return boxText(png) > 200; }));
        bool closed = false;
        for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
            Xdotool({"key", "Return"});
            closed = WaitUntilFor([&] { return ReadFile(dump / "error.txt").find(expected) == std::string::npos; }, 5s);
        }
        EXPECT_TRUE(closed) << message;
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
        // The run was asked for and refused: no machine booted, neither the refused one nor the one of
        // the settings (AROS never said which CPU it found).
        EXPECT_NE(p.Stderr().find("Startup: no machine is started"), std::string::npos) << p.Stderr();
        EXPECT_EQ(p.Stdout().find("KPrintF: CPU: "), std::string::npos) << p.Stdout();
        EXPECT_EQ(p.Stdout().find("cannot start"), std::string::npos) << p.Stdout();
        const std::optional<nlohmann::json> saved = SavedSettings(profile);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->value("emulatorModel", ""), "A500OG");
    }
}

// The listed names start their machines whatever their case, and so does the core's own name of the
// A500+: the machine of that model boots (its CPU and chip RAM, as AROS reports them), and the
// settings keep the listed name.
TEST_F(ProgramTest, ModelsNamedOnTheCommandLineInAnyCaseStartThoseMachines)
{
    StartXvfb();
    struct Case {
        std::string typed, cpu, chipEnd, saved;
    };
    const Case cases[] = {
        {"a500+", "CPU: 68000 ", "RAM upper: 000fffff", "A500+"},
        {"A500PLUS", "CPU: 68000 ", "RAM upper: 000fffff", "A500+"},
        {"A1200", "CPU: 68EC020 ", "RAM upper: 001fffff", "A1200"},
        {"a1200", "CPU: 68EC020 ", "RAM upper: 001fffff", "A1200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--model " + c.typed);
        const fs::path profile = m_dir / ("prof" + c.typed);
        WriteSettings(
            profile,
            {{"windowWidth", 1000}, {"windowHeight", 700}, {"emulatorModel", "A500OG"}, {"onboardingDone", true}});
        Child& p = Start(kProgram, {"--profile", profile.string(), "--model", c.typed, "--run", "--mute"});
        // AROS says which CPU it found and where chip RAM ends (1 MiB on the A500+, 2 MiB on the A1200).
        ASSERT_TRUE(WaitUntil([&] {
            const std::string said = p.Stdout();
            return said.find("KPrintF: " + c.cpu) != std::string::npos &&
                   said.find("KPrintF: " + c.chipEnd) != std::string::npos;
        })) << p.Stdout();
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(60s), 0) << p.Stderr();
        EXPECT_EQ(p.Stderr().find("unknown machine model"), std::string::npos) << p.Stderr();
        const std::optional<nlohmann::json> saved = SavedSettings(profile);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->value("emulatorModel", ""), c.saved);
    }
}

// The Boot Block Viewer's Preview tab boots the disk's boot block on a machine of its own: a boot
// block of ours (m68k-linux-gnu-as) sends a line to the serial port, which the program logs. A click
// on the picture takes the input (the caption changes, looked at), the middle button gives it back,
// and closing the viewer stops the preview's machine.
TEST_F(ProgramTest, BootBlockPreviewRunsTheDisksBootBlockUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    if (!fs::exists("/usr/bin/m68k-linux-gnu-as")) GTEST_SKIP() << "m68k-linux-gnu-as missing";
    StartXvfb("1920x1200x24");
    std::string error;
    const std::vector<uint8_t> boot = vsl::testing::SerialBootBlock(m_dir, "Vislanto preview: boot block ran", error);
    ASSERT_EQ(boot.size(), 1024u) << error;
    std::string image = ReadFile(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf");
    std::copy(boot.begin(), boot.end(), image.begin());
    std::ofstream(m_dir / "work.adf", std::ios::binary) << image;
    const fs::path dump = m_dir / "dump";
    const fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1800}, {"windowHeight", 1000}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p = Start(kProgram, {"work.adf", "--profile", profile.string(), "--mute"}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});
    const auto logged = [&](const std::string& text) { return p.Stdout().find(text) != std::string::npos; };
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "1\n"; })) << p.Stdout() << p.Stderr();

    constexpr int kDiskTitleX = 376, kMenuX = 460, kViewerY = 329;
    const auto viewerOpened = [&] { return logged("Boot Block Viewer opened on 'work.adf'"); };
    for (int attempt = 0; attempt < 5 && !viewerOpened(); ++attempt) {
        ClickAt(kDiskTitleX, kMenuBarY);
        ClickAt(kMenuX, kViewerY);
        WaitUntilFor(viewerOpened, 3s);
    }
    ASSERT_TRUE(logged("Boot Block Viewer opened on 'work.adf'")) << p.Stdout();
    ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "Boot Block Viewer").width > 0; }))
        << ReadFile(dump / "windows.txt");
    // Where the viewer opened (the program's window stands at 100,80 on the screen): the places below
    // are given as they are with the viewer's top left at 160,140.
    const vsl::test::WalkFixture::DrawnWindow viewer = vsl::test::WalkFixture::WindowDrawn(dump, "Boot Block Viewer");
    ASSERT_GT(viewer.width, 0) << ReadFile(dump / "windows.txt");
    const int dx = 100 + viewer.x - 160, dy = 80 + viewer.y - 140;
    ASSERT_TRUE(ScreenshotShowing("bootblock_preview_viewer.png", [](const fs::path&) { return true; }));
    EXPECT_FALSE(logged("Boot block preview: booting")) << "the Hex tab runs nothing";

    // The tab's first showing boots the disk's boot block; the guest's own line is the proof.
    constexpr int kPreviewTabX = 473, kPreviewTabY = 188;
    const auto booting = [&] { return logged("Boot block preview: booting"); };
    for (int attempt = 0; attempt < 5 && !booting(); ++attempt) {
        ClickAt(kPreviewTabX + dx, kPreviewTabY + dy);
        WaitUntilFor(booting, 3s);
    }
    ASSERT_TRUE(logged("Boot block preview: booting on A500")) << p.Stdout();
    ASSERT_TRUE(WaitUntil([&] { return logged("KPrintF: Vislanto preview: boot block ran"); })) << p.Stdout();
    // The boot block paints the background $F80: the picture in the tab is the preview's machine.
    const std::string picture = Rect(500, 300, 620 + dx, 240 + dy);
    EXPECT_TRUE(ScreenshotShowing("bootblock_preview_running.png", [&](const fs::path& png) {
        return ColourPixels(png, picture, "255,136,0") > 50000;
    })) << "no orange picture in the Preview tab";

    // A click on the picture takes the input: the caption below it turns amber; the middle button
    // gives it back (grey again).
    const std::string caption = Rect(300, 30, 720 + dx, 580 + dy);
    const auto amberText = [&](const fs::path& png) {
        return CountPixels(png, caption,
                           [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 160 && b > 40 && b < 130; });
    };
    const auto greyText = [&](const fs::path& png) {
        return CountPixels(png, caption, [](uint8_t r, uint8_t g, uint8_t b) { return r > 180 && g > 180 && b > 180; });
    };
    EXPECT_TRUE(ClickUntil(871 + dx, 415 + dy, "bootblock_preview_captured.png",
                           [&](const fs::path& png) { return amberText(png) > 30 && greyText(png) == 0; }));
    Xdotool({"click", "2"});
    EXPECT_TRUE(ScreenshotShowing("bootblock_preview_released.png",
                                  [&](const fs::path& png) { return amberText(png) == 0 && greyText(png) > 30; }));

    // Closing the viewer stops the machine at the next frame.
    const auto stopped = [&] { return logged("Boot block preview: stopped"); };
    for (int attempt = 0; attempt < 5 && !stopped(); ++attempt) {
        ClickAt(100 + viewer.x + viewer.width - 12, 80 + viewer.y + 11);  // the close box
        WaitUntilFor(stopped, 3s);
    }
    EXPECT_TRUE(logged("Boot block preview: stopped")) << p.Stdout();

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// ---- The Disk menu's tools and damaged disks, under real X input ----

// A disk whose MOON.GIF lost a data block shows the damage: the file marked in the list, a notice
// over the files whose button opens the validator on that disk, and opening the file says what could
// not be read. From the Disk menu the Boot Block Viewer opens on the disk, the Disk Identifier row
// is disabled with its reason, and the standard boot block is installed: saved, the image starts
// with it, its checksum right, the rest of the image as it was.
TEST_F(ProgramTest, DiskMenuToolsAndDamageUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
    StartXvfb("1920x1200x24");
    // MOON.GIF's third data block taken over by another file (its header key changed).
    std::string image = ReadFile(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf");
    uint32_t moonHeader = 0;
    {
        vsl::core::AdfHandler handler;
        ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(image.begin(), image.end())));
        moonHeader = handler.FindFile(0, "MOON.GIF");
        ASSERT_NE(moonHeader, 0u);
        const uint32_t third = BigEndian32(image, uint64_t{moonHeader} * 512 + 308 - 8);
        image[uint64_t{third} * 512 + 7] ^= 0x40;
    }
    std::ofstream(m_dir / "work.adf", std::ios::binary) << image;
    fs::permissions(m_dir / "work.adf", fs::perms::owner_write, fs::perm_options::add);
    // The TOSEC browser downloads from the test's own server on 127.0.0.1 (it serves testffs.adf).
    const std::string served = ReadFile(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf");
    vsl::test::LocalHttpServer server(std::vector<uint8_t>(served.begin(), served.end()));
    // A TOSEC catalogue of our own in the profile folder lists this very image (its md5sum) and
    // two entries for the browser.
    const std::string md5 = Md5sumOf(m_dir / "work.adf", "md5sum");
    ASSERT_EQ(md5.size(), 32u) << ReadFile(m_dir / "md5sum" / "stderr.txt");
    // The entry the browser downloads lists the served image's own md5sum: the catalogued file.
    const std::string servedMd5 = Md5sumOf(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", "served_md5sum");
    ASSERT_EQ(servedMd5.size(), 32u) << ReadFile(m_dir / "served_md5sum" / "stderr.txt");
    const fs::path dump = m_dir / "dump";
    const fs::path profile = m_dir / "prof";
    fs::create_directories(profile / "tosec");
    std::ofstream(profile / "tosec" / "tosec.json")
        << R"j([{"name": "Moon Pictures (1993)(Vislanto)", "Title": "Moon Pictures", "Year": "1993",)j"
        << R"j( "roms": [{"name": "Moon Pictures (1993)(Vislanto).adf", "md5": ")j" << md5 << R"j("}]},)j"
        << R"j( {"name": "Test Volume (1993)(Vislanto)", "Title": "Test Volume", "Year": "1993", "Publisher": "Vislanto",)j"
        << R"j(  "Download URL": ")j" << server.Url("/disk.adf") << R"j(",)j"
        << R"j(  "roms": [{"name": "Test Volume (1993)(Vislanto).adf", "md5": ")j" << servedMd5 << R"j("}]},)j"
        << R"j( {"name": "Test Drive (1987)(Accolade)", "Title": "Test Drive", "Year": "1987", "Publisher": "Accolade",)j"
        << R"j(  "Language": "en", "Cracked": true, "CrackGroup": "Vislanto Crew",)j"
        << R"j(  "roms": [{"name": "Test Drive (1987)(Accolade).adf", "md5": "ffeeddccbbaa99887766554433221100"}]}])j";
    // Online look-ups go to a game database that stops answering (the server's /slow/ paths): the
    // Disk Identifier's Cancel gives up on it. The answer cache lives in a home folder of the test's.
    const std::string password = "walk-secret-4711";
    WriteSettings(profile, {{"windowWidth", 1800},
                            {"windowHeight", 1000},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"maximized", false},
                            {"identifyOnline", true},
                            {"gameDatabaseUrl", server.Url("/slow")},
                            {"gameDatabaseUser", "walker"},
                            {"gameDatabasePassword", password}});
    fs::create_directories(m_dir / "home");
    Child& p = Start(kProgram, {"work.adf", "--profile", profile.string()}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string(), "HOME=" + (m_dir / "home").string()});
    const auto error = [&] { return ReadFile(dump / "error.txt"); };
    const auto notice = [&] { return ReadFile(dump / "FileListView_1.notice.txt"); };
    const auto logged = [&](const std::string& text) { return p.Stdout().find(text) != std::string::npos; };
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "1\n"; })) << p.Stdout() << p.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return notice() == "This disk has problems: 1 file is damaged.\n"; })) << notice();
    // The marked row shows in the damage colour (orange) in the name column, once the whole window
    // is drawn (an early frame shows the list before the menu bar and the tabs push it down).
    constexpr int kMoonRowY = 438;
    const std::string moonName = "150x20+150+" + std::to_string(kMoonRowY - 10);
    EXPECT_TRUE(ScreenshotShowing("disk_damage_notice.png", [&](const fs::path& png) {
        return Pixel(png, 1000, 600) != "0,0,0" && ColourPixels(png, moonName, "255,170,40") > 20;
    }));

    // Opening the damaged file says what could not be read.
    // A double click whose presses fall between two slow frames is not seen as one: tried again.
    const auto readError = [&] { return error().find("could not be read whole") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !readError(); ++attempt) {
        vsl::test::WalkFixture::SlowMove(230, kMoonRowY);
        Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        WaitUntilFor(readError, 5s);
    }
    ASSERT_TRUE(readError()) << error() << p.Stdout();
    const std::string third = "(3 of " + std::to_string((173847 + 487) / 488) + ") does not belong to this file.";
    EXPECT_NE(error().find("'MOON.GIF' could not be read whole: Data block "), std::string::npos) << error();
    EXPECT_NE(error().find(third), std::string::npos) << error();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("disk_damaged_file_opened.png", [](const fs::path&) { return true; }));
    Tap("Return");
    ASSERT_TRUE(WaitUntil([&] { return error() == "\n"; })) << error();
    // The viewer the double click opened comes to the front once the box has gone, over the notice: it
    // is closed by its own button (the moon no longer shows where the file list is behind it).
    // The program's window is at 100, 80 on the screen; a window's close box is 14 pixels in from its
    // right edge on the title bar's middle line.
    const auto origin = [&](const std::string& name) {
        const vsl::test::WalkFixture::DrawnWindow window = ShownWindow(dump, name);
        EXPECT_GT(window.width, 0) << name << " is not drawn: " << ReadFile(dump / "windows.txt");
        return std::pair{100 + window.x, 80 + window.y};
    };
    const auto closeBox = [&](const std::string& name) {
        const vsl::test::WalkFixture::DrawnWindow window = ShownWindow(dump, name);
        EXPECT_GT(window.width, 0) << name << " is not drawn: " << ReadFile(dump / "windows.txt");
        return std::pair{100 + window.x + window.width - 14, 80 + window.y + 11};
    };
    const auto [viewerCloseX, viewerCloseY] = closeBox("ImageViewer1");
    EXPECT_TRUE(ClickUntil(viewerCloseX, viewerCloseY, "disk_viewer_closed.png",
                           [&](const fs::path& png) { return Pixel(png, 456, 580) == "15,15,15"; }));

    // The notice's button opens the validator, which validates this disk.
    const auto validating = [&] { return logged("Validating disk filesystem"); };
    for (int attempt = 0; attempt < 5 && !validating(); ++attempt) {
        ClickAt(189, 368);
        WaitUntilFor(validating, 3s);
    }
    EXPECT_TRUE(logged("Validating disk filesystem")) << p.Stdout();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("disk_validator_open.png", [](const fs::path&) { return true; }));

    // Disk menu: the identifier row opens the Disk Identifier window, which names the disk from the
    // catalogue; the row closes it again. Then the viewer opens on the disk.
    constexpr int kDiskTitleX = 376, kMenuX = 460, kIdentifierY = 310, kViewerY = 329, kInstallY = 350;
    const auto identified = [&] { return ReadFile(dump / "identify.txt"); };
    ASSERT_TRUE(OpenIdentifierNaming(dump, "Moon Pictures (1993)(Vislanto).adf")) << identified() << p.Stdout();
    EXPECT_NE(identified().find("Status\tKnown Dump\n"), std::string::npos) << identified();
    EXPECT_NE(identified().find("MD5 Hash\t" + md5 + "\n"), std::string::npos) << identified();
    EXPECT_NE(identified().find("Filename Match\tRenamed\t(work.adf)\n"), std::string::npos) << identified();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("disk_identifier_names_the_disk.png", [](const fs::path&) { return true; }));
    // Identify asks the game database, which never answers: the window keeps drawing its spinner
    // line, and Cancel ends the search (the server sees the client hang up) with the catalogue's
    // answer kept. The password went to the server only, never into the log.
    const auto [identifierX, identifierY] = origin("Identify Disk");
    const int kIdentifyX = identifierX + 45, kCancelX = identifierX + 127, kIdentifyY = identifierY + 41;
    const auto waiting = [&] { return identified().find("Working\tSearching by SHA1 hash...") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !waiting(); ++attempt) {
        ClickAt(kIdentifyX, kIdentifyY);
        WaitUntilFor(waiting, 3s);
    }
    ASSERT_TRUE(waiting()) << identified() << p.Stdout();
    // The window says it searches before the request goes out: the server has it before Cancel.
    ASSERT_TRUE(WaitUntil([&] { return server.slowClientCame.load(); })) << "the game database was never asked";
    ASSERT_TRUE(ScreenshotShowing("disk_identifier_searching.png", [](const fs::path&) { return true; }));
    EXPECT_TRUE(waiting()) << "still waiting on the server: " << identified();
    const auto cancelled = [&] { return identified().find("Error\tIdentification cancelled\n") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !cancelled(); ++attempt) {
        ClickAt(kCancelX, kIdentifyY);
        WaitUntilFor(cancelled, 3s);
    }
    ASSERT_TRUE(cancelled()) << identified() << p.Stdout();
    EXPECT_TRUE(WaitUntil([&] { return server.slowClientLeft.load(); })) << "the request was dropped";
    EXPECT_NE(identified().find("TOSEC Name\tMoon Pictures (1993)(Vislanto).adf\n"), std::string::npos) << identified();
    EXPECT_TRUE(logged("Identify: Identification of 'work.adf' cancelled")) << p.Stdout();
    EXPECT_TRUE(WaitUntil([&] { return logged("devpassword=<redacted>"); })) << p.Stdout();
    EXPECT_EQ(p.Stdout().find(password), std::string::npos);
    EXPECT_EQ(p.Stderr().find(password), std::string::npos);
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("disk_identifier_cancelled.png", [](const fs::path&) { return true; }));
    for (int attempt = 0; attempt < 5 && !identified().empty(); ++attempt) {
        ClickAt(kDiskTitleX, kMenuBarY);
        ClickAt(kMenuX, kIdentifierY);
        WaitUntilFor([&] { return identified().empty(); }, 3s);
    }
    ASSERT_TRUE(identified().empty()) << identified();
    const auto viewerOpened = [&] { return logged("Boot Block Viewer opened on 'work.adf'"); };
    for (int attempt = 0; attempt < 5 && !viewerOpened(); ++attempt) {
        ClickAt(kDiskTitleX, kMenuBarY);
        ClickAt(kMenuX, kViewerY);
        WaitUntilFor(viewerOpened, 3s);
    }
    EXPECT_TRUE(logged("Boot Block Viewer opened on 'work.adf'")) << p.Stdout();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("disk_boot_block_viewer.png", [](const fs::path&) { return true; }));
    Tap("Escape");

    // Locked, the install is refused (its row disabled); unlocked, it installs.
    ClickAt(kDiskTitleX, kMenuBarY);
    ClickAt(kMenuX, kInstallY);
    const long long keysBeforeEscape = KeysTaken(dump);
    Tap("Escape");
    // The Escape after the click taken: the click on the row was too.
    ASSERT_TRUE(WaitForKeysTaken(dump, keysBeforeEscape)) << ReadFile(dump / "keys.txt");
    EXPECT_FALSE(logged("Standard boot block installed"));
    // The viewer and the validator may cover the lock: closed first with their close boxes.
    for (const char* name : {"Boot Block Viewer", "Disk Validation Results"}) {
        if (vsl::test::WalkFixture::WindowDrawn(dump, name).width == 0) continue;
        const auto [closeX, closeY] = closeBox(name);
        ClickAt(closeX, closeY);
        WaitUntilFor([&] { return vsl::test::WalkFixture::WindowDrawn(dump, name).width == 0; }, 30s);
    }
    // The lock: the install row is greyed until the image is writable.
    ClickAt(619, 216);
    ASSERT_TRUE(WaitUntil([&] { return logged("Image '" + (m_dir / "work.adf").string() + "' is now writable"); }))
        << p.Stdout();
    const auto installed = [&] { return logged("Standard boot block installed"); };
    for (int attempt = 0; attempt < 5 && !installed(); ++attempt) {
        ClickAt(kDiskTitleX, kMenuBarY);
        ClickAt(kMenuX, kInstallY);
        WaitUntilFor(installed, 3s);
    }
    ASSERT_TRUE(logged("Standard boot block installed")) << p.Stdout();
    // Written beside the image and renamed over it: new bytes are the whole new file.
    EXPECT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return ReadFile(m_dir / "work.adf") != image; }));
    const std::string saved = ReadFile(m_dir / "work.adf");
    ASSERT_EQ(saved.size(), image.size());
    EXPECT_EQ(saved.substr(0, 4), image.substr(0, 4)) << "the DOS type is kept";
    EXPECT_EQ(BigEndian32(saved, 8), 880u);
    EXPECT_NE(BigEndian32(saved, 12), 0u);
    EXPECT_EQ(BigEndian32(saved, 4),
              vsl::core::amigafs::BootBlockChecksum(reinterpret_cast<const uint8_t*>(saved.data())));
    EXPECT_EQ(saved.substr(1024), image.substr(1024)) << "only the boot block changed";

    // Disk > TOSEC Browser: typing "test" leaves the two test entries, a click on "Year" sorts
    // them by year, a click selects the one with a download, and Download opens it as a document.
    constexpr int kBrowserRowY = 392;
    const auto browser = [&] { return ReadFile(dump / "tosec_browser.txt"); };
    for (int attempt = 0; attempt < 5 && browser().empty(); ++attempt) {
        ClickAt(kDiskTitleX, kMenuBarY);
        ClickAt(kMenuX, kBrowserRowY);
        WaitUntilFor([&] { return !browser().empty(); }, 3s);
    }
    ASSERT_FALSE(browser().empty()) << p.Stdout();
    const auto [browserX, browserY] = origin("TOSEC Browser");
    // The language list offers the catalogue's languages: "en" leaves Test Drive, shown with its
    // crack group and tag; the group list then offers only that entry's group, and ticking it
    // keeps the row. Both undone, the three entries are back.
    const int kFilterX = browserX + 134, kLanguageY = browserY + 232, kLanguageEnY = browserY + 280,
              kLanguageAllY = browserY + 256, kGroupRowY = browserY + 706;
    const std::string testDrive = "  Test Drive\t1987\tAccolade\tVislanto Crew\t[cr]\n";
    const auto english = [&] { return browser() == "search\t\nlanguage\ten\n" + testDrive; };
    for (int attempt = 0; attempt < 5 && !english(); ++attempt) {
        ClickAt(kFilterX, kLanguageY);
        WaitUntilFor([&] { return vsl::test::WalkFixture::PopupsDrawn(dump) >= 1; }, 5s);  // the list
        ClickAt(kFilterX, kLanguageEnY);
        WaitUntilFor(english, 2s);
    }
    ASSERT_TRUE(english()) << browser();
    const auto grouped = [&] { return browser() == "search\t\nlanguage\ten\ngroup\tVislanto Crew\n" + testDrive; };
    for (int attempt = 0; attempt < 5 && !grouped(); ++attempt) {
        ClickAt(kFilterX, kGroupRowY);
        WaitUntilFor(grouped, 2s);
    }
    ASSERT_TRUE(grouped()) << browser();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("tosec_browser_language_and_group.png", [](const fs::path&) { return true; }));
    for (int attempt = 0; attempt < 5 && !english(); ++attempt) {
        ClickAt(kFilterX, kGroupRowY);
        WaitUntilFor(english, 2s);
    }
    ASSERT_TRUE(english()) << browser();
    const auto everything = [&] { return browser().find("Moon Pictures") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !everything(); ++attempt) {
        ClickAt(kFilterX, kLanguageY);
        WaitUntilFor([&] { return vsl::test::WalkFixture::PopupsDrawn(dump) >= 1; }, 5s);
        ClickAt(kFilterX, kLanguageAllY);
        WaitUntilFor(everything, 2s);
    }
    ASSERT_EQ(browser(), "search\t\n  Moon Pictures\t1993\t\n" + testDrive + "  Test Volume\t1993\tVislanto\n");
    const int kSearchX = browserX + 141, kSearchY = browserY + 69, kYearHeaderX = browserX + 701,
              kYearHeaderY = browserY + 40, kFirstRowY = browserY + 59;
    ClickAt(kSearchX, kSearchY);
    Type("test");
    ASSERT_TRUE(WaitUntil([&] { return browser().starts_with("search\ttest\n"); })) << browser();
    ASSERT_TRUE(WaitUntil([&] {
        return browser() == "search\ttest\n" + testDrive + "  Test Volume\t1993\tVislanto\n";
    })) << browser();
    // The first click sorts by year upwards (the same order), the second downwards.
    const std::string downwards = "search\ttest\n  Test Volume\t1993\tVislanto\n" + testDrive;
    for (int attempt = 0; attempt < 6 && browser() != downwards; ++attempt) {
        ClickAt(kYearHeaderX, kYearHeaderY);
        WaitUntilFor([&] { return browser() == downwards; }, 2s);
    }
    ASSERT_EQ(browser(), downwards);
    const auto picked = [&] { return browser().find("* Test Volume") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !picked(); ++attempt) {
        ClickAt(browserX + 540, kFirstRowY);
        WaitUntilFor(picked, 2s);
    }
    ASSERT_NE(browser().find("* Test Volume\t1993"), std::string::npos) << browser();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("tosec_browser_selected.png", [](const fs::path&) { return true; }));
    const int kDownloadX = browserX + 347, kDownloadY = browserY + 616;
    const auto downloaded = [&] { return ReadFile(dump / "FileListView_2.txt"); };
    for (int attempt = 0; attempt < 5 && downloaded().empty(); ++attempt) {
        ClickAt(kDownloadX, kDownloadY);
        WaitUntilFor([&] { return !downloaded().empty(); }, 5s);
    }
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "2\n"; })) << p.Stdout();
    EXPECT_NE(downloaded().find("textfile.txt"), std::string::npos) << downloaded();
    EXPECT_NE(downloaded().find("blue2c.gif"), std::string::npos) << downloaded();
    EXPECT_TRUE(logged("Test Volume (1993)(Vislanto).adf")) << "the document is named after the entry";
    // The browser goes, so that the new document's file list shows.
    ClickAt(kDiskTitleX, kMenuBarY);
    ClickAt(kMenuX, kBrowserRowY);
    ASSERT_TRUE(WaitUntil([&] { return browser().empty(); })) << browser();
    ASSERT_TRUE(WaitForFramesAfterInput(dump));
    ASSERT_TRUE(ScreenshotShowing("tosec_browser_download_opened.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The image is replaced by another program while it is open with a change: Ctrl+S asks "File
// Changed on Disk" instead of writing. Escape cancels (the other program's file stays), and a second
// Ctrl+S answered with Overwrite writes this version, as unadf shows.
TEST_F(ProgramTest, SaveOverAnImageChangedOnDiskAsksUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/unadf")) GTEST_SKIP() << "xdotool or unadf missing";
    // The question's Overwrite button, centred in a 1800 x 1000 window at 100, 80.
    constexpr int kOverwriteX = 843, kAnswerY = 652;
    StartXvfb("1920x1200x24");
    const fs::path adfDir = fs::path(VSL_TESTDATA_DIR) / "adf";
    const fs::path work = m_dir / "work.adf";
    fs::copy_file(adfDir / "testffs.adf", m_dir / "other.adf");
    fs::copy_file(adfDir / "testofs.adf", work);
    for (const fs::path& image : {m_dir / "other.adf", work})
        fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    const fs::path dump = m_dir / "dump";
    const fs::path profile = m_dir / "prof";
    WriteSettings(
        profile,
        {{"windowWidth", 1800}, {"windowHeight", 1000}, {"windowX", 100}, {"windowY", 80}, {"maximized", false}});
    Child& p = Start(kProgram, {"other.adf", "-ADF=work.adf", "--profile", profile.string()}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});
    const auto has = [&](const std::string& path) {
        const std::optional<ListedDocument> doc = ReadListing(dump / "FileListView_2.txt");
        return doc &&
               std::any_of(doc->rows.begin(), doc->rows.end(), [&](const ListedRow& r) { return r.path == path; });
    };
    const auto logged = [&](const std::string& text) {
        size_t count = 0;
        const std::string out = p.Stdout() + p.Stderr();
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return has("MOON.GIF") && ReadFile(dump / "active.txt") == "2\n"; })) << p.Stdout();

    // Unlock the image and make a folder from the list's toolbar (its New Folder is greyed until the
    // image is writable).
    Click(619, 216);
    ASSERT_TRUE(WaitUntil([&] { return logged("Image '" + work.string() + "' is now writable") > 0; })) << p.Stdout();
    const auto askingName = [&] { return ReadFile(dump / "dialog.txt") == "New Folder\n"; };
    for (int attempt = 0; attempt < 5 && !askingName(); ++attempt) {
        Click(163, 311);
        WaitUntilFor(askingName, 3s);
    }
    // The name field takes the keyboard once the dialog is drawn: letters typed before are lost.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "keyboard.txt") == "text\n"; })) << p.Stdout();
    Xdotool({"type", "--delay", "60", "MINE"});
    ASSERT_TRUE(ScreenshotShowing("save_changed_new_folder.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(HoldKeysUntil({"Return"}, [&] { return has("MINE/"); })) << ReadFile(dump / "FileListView_2.txt");

    // Another program puts its own image in its place.
    fs::copy_file(adfDir / "testffs.adf", m_dir / "theirs.adf");
    fs::permissions(m_dir / "theirs.adf", fs::perms::owner_write, fs::perm_options::add);
    fs::rename(m_dir / "theirs.adf", work);
    const std::string theirs = ReadFile(work);
    const std::string question = "was changed or replaced by another program since it was opened";

    Click(300, 900);  // the list's empty part takes the keyboard back from the closed dialog
    ASSERT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return logged(question) == 1; })) << p.Stdout();
    ASSERT_TRUE(ScreenshotShowing("save_file_changed_question.png", [&](const fs::path& png) {
        return Pixel(png, kOverwriteX, kAnswerY) != kClearColour;
    }));
    ASSERT_TRUE(HoldKeysUntil({"Escape"}, [&] { return logged("Save cancelled: " + work.string()) == 1; }))
        << p.Stdout();
    EXPECT_EQ(ReadFile(work), theirs);

    ASSERT_TRUE(HoldKeysUntil({"ctrl", "s"}, [&] { return logged(question) == 2; })) << p.Stdout();
    // The question is drawn before its Overwrite is clicked.
    ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "File Changed on Disk").width > 0; }))
        << ReadFile(dump / "windows.txt");
    for (int attempt = 0; attempt < 5 && ReadFile(work) == theirs; ++attempt) {
        Click(kOverwriteX, kAnswerY);
        WaitUntilFor([&] { return ReadFile(work) != theirs; }, 3s);
    }
    ASSERT_NE(ReadFile(work), theirs) << p.Stdout();
    ASSERT_TRUE(ScreenshotShowing("save_file_changed_overwritten.png", [](const fs::path&) { return true; }));
    fs::create_directories(m_dir / "unadf");
    Child listing({"/usr/bin/unadf", "-l", work.string()}, fs::path(), m_dir / "unadf", "");
    listing.Wait(20s);
    EXPECT_NE(listing.Stdout().find("MINE/"), std::string::npos) << listing.Stdout();
    EXPECT_NE(listing.Stdout().find("MOON.GIF"), std::string::npos) << listing.Stdout();

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The setup wizard on a fresh profile under real input: it finds a made-up Kickstart (random bytes
// with the checksum of a real one) in the user's FS-UAE folder and, once the user adds a folder of
// their own with "Add folder..." (a stand-in folder chooser), a second one there; it copies both into
// the program's ROM folder, shows which machines are ready and what the others lack, and the Done
// page's "Start the A500" records that setup is done and starts the machine. The next start shows no wizard.
TEST_F(ProgramTest, SetupWizardOnAFreshProfileFindsRomsAndIsNotShownAgainUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const fs::path core = fs::path(VSL_BINARY_DIR) / "bin" / "emulation" / "puae_libretro.so";
    if (!fs::exists(core)) GTEST_SKIP() << "the built-in core is not built";
    StartXvfb();
    const fs::path program = ProgramWithCore(core);
    const fs::path romFolder = program.parent_path() / "emulation";
    const fs::path home = m_dir / "home";
    const fs::path kickstarts = home / "Documents" / "FS-UAE" / "Kickstarts";
    fs::create_directories(kickstarts);
    const std::vector<uint8_t> kick13 = vsl::test::MakeRomBytes(vsl::test::kKick13Crc, 262144, 1);
    const std::vector<uint8_t> kick31 = vsl::test::MakeRomBytes(vsl::test::kKick31A1200Crc, 524288, 2);
    const fs::path mine = m_dir / "my roms";
    fs::create_directories(mine);
    vsl::test::WriteBytes(kickstarts / "Kickstart13.rom", kick13);
    vsl::test::WriteBytes(mine / "my-a1200.rom", kick31);
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << mine.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const fs::path profile = m_dir / "prof";  // no settings file: a first start

    const fs::path dump = m_dir / "dump";
    Child& p = Start(program, {"--profile", profile.string()}, program.parent_path(),
                     {"HOME=" + home.string(), "PATH=" + chooser.string() + ":/usr/bin:/bin",
                      "VSL_FILE_LIST_DUMP=" + dump.string()});
    auto logged = [&](const std::string& line) { return p.Stdout().find(line) != std::string::npos; };
    auto clickUntilLogged = [&](int x, int y, const std::string& name, const std::string& line) {
        return ClickUntil(x, y, name, [&](const fs::path&) { return logged(line); });
    };
    // The screen profile question comes first (its suggested button in the middle), then the wizard.
    ASSERT_TRUE(WaitUntil([&] { return logged("Screen profile: work area"); })) << p.Stdout();
    // The question is logged before its first frame: a click before its box is drawn lands on nothing.
    ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "Screen Profile").width > 0; }))
        << ReadFile(dump / "windows.txt");
    ASSERT_TRUE(clickUntilLogged(494, 414, "setup_welcome.png", "Setup wizard: opened")) << p.Stdout();
    constexpr int kNextX = 986;
    constexpr int kButtonsY = 617;
    ASSERT_TRUE(clickUntilLogged(kNextX, kButtonsY, "setup_files_page.png", "Setup wizard: page System files"));
    ASSERT_TRUE(WaitUntil([&] { return logged("System files: found 1 ROMs"); })) << p.Stdout();
    // "Add folder..." at the right above the folders; the chosen folder is searched as well.
    ASSERT_TRUE(clickUntilLogged(897, 220, "setup_files_added.png", "System files: found 2 ROMs")) << p.Stdout();
    // "Copy 2 ROMs" below the two ROMs found.
    ASSERT_TRUE(ClickUntil(299, 574, "setup_files_copied.png", [&](const fs::path&) {
        return fs::exists(romFolder / "kick34005.A500") && fs::exists(romFolder / "kick40068.A1200");
    })) << p.Stdout();
    EXPECT_EQ(vsl::test::ReadBytes(romFolder / "kick34005.A500"), kick13);
    EXPECT_EQ(vsl::test::ReadBytes(romFolder / "kick40068.A1200"), kick31);
    ASSERT_TRUE(clickUntilLogged(kNextX, kButtonsY, "setup_machines.png", "Setup wizard: page Machine"));
    ASSERT_TRUE(ScreenshotShowing("setup_machines.png", [&](const fs::path&) { return true; }));
    for (const char* page : {"Workbench", "Controls", "Done"}) {
        ASSERT_TRUE(clickUntilLogged(kNextX, kButtonsY, std::string("setup_") + page + ".png",
                                     std::string("Setup wizard: page ") + page));
    }
    // The Done page's "Start the A500" (the machine the copied Kickstart made ready).
    constexpr int kStartX = 311;
    constexpr int kStartY = 256;
    ASSERT_TRUE(clickUntilLogged(kStartX, kStartY, "setup_finished.png", "Setup wizard: finished"));
    std::optional<nlohmann::json> saved;
    EXPECT_TRUE(WaitUntil([&] {
        saved = SavedSettings(profile);
        return saved && saved->value("onboardingDone", false);
    })) << (saved ? saved->dump() : std::string("no settings"));
    // That button starts the machine (an A500 on the Kickstart the wizard copied).
    EXPECT_TRUE(WaitUntil([&] { return logged("Setup wizard: the machine started"); })) << p.Stdout();
    EXPECT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "SetupWizard").width == 0; }))
        << ReadFile(dump / "windows.txt");
    EXPECT_TRUE(ScreenshotShowing("setup_machine_started.png", [&](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();

    // The second start: the settings say setup is done, so no wizard. The program says when it
    // decided; only then is the absence of the wizard worth a look.
    Child& again = Start(program, {"--profile", profile.string()}, program.parent_path(), {"HOME=" + home.string()});
    ASSERT_TRUE(WaitUntil([&] { return again.Stdout().find("Setup wizard: not shown") != std::string::npos; }))
        << again.Stdout();
    EXPECT_EQ(again.Stdout().find("Setup wizard: opened"), std::string::npos) << again.Stdout();
    ASSERT_TRUE(ScreenshotShowing("setup_second_start.png", [&](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(again.Wait(30s), 0) << again.Stderr();
}

// The setup wizard where no Kickstart is found anywhere: its Done page names no machine ("none -
// AROS, the free Kickstart") beside the sentence that the machine starts on AROS, and its button
// reads "Start the machine"; pressing it ends the wizard and starts the machine.
TEST_F(ProgramTest, SetupWizardWithoutAnyKickstartOffersToStartTheMachineOnArosUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const fs::path core = fs::path(VSL_BINARY_DIR) / "bin" / "emulation" / "puae_libretro.so";
    if (!fs::exists(core)) GTEST_SKIP() << "the built-in core is not built";
    StartXvfb();
    const fs::path program = ProgramWithCore(core);
    const fs::path home = m_dir / "home";
    fs::create_directories(home);
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    Child& p = Start(program, {"--profile", profile.string()}, program.parent_path(),
                     {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "VSL_FILE_LIST_DUMP=" + dump.string()});
    auto logged = [&](const std::string& line) { return p.Stdout().find(line) != std::string::npos; };
    auto clickUntilLogged = [&](int x, int y, const std::string& name, const std::string& line) {
        return ClickUntil(x, y, name, [&](const fs::path&) { return logged(line); });
    };
    ASSERT_TRUE(WaitUntil([&] { return logged("Screen profile: work area"); })) << p.Stdout();
    // The question is logged before its first frame: a click before its box is drawn lands on nothing.
    ASSERT_TRUE(WaitUntil([&] { return vsl::test::WalkFixture::WindowDrawn(dump, "Screen Profile").width > 0; }))
        << ReadFile(dump / "windows.txt");
    ASSERT_TRUE(clickUntilLogged(494, 414, "setup_aros_welcome.png", "Setup wizard: opened")) << p.Stdout();
    constexpr int kNextX = 986;
    constexpr int kButtonsY = 617;
    for (const char* page : {"System files", "Machine", "Workbench", "Controls", "Done"}) {
        ASSERT_TRUE(clickUntilLogged(kNextX, kButtonsY, std::string("setup_aros_") + page + ".png",
                                     std::string("Setup wizard: page ") + page));
    }
    // The Done page drawn: frames after the click that turned to it.
    ASSERT_TRUE(WaitForFramesAfterInput(dump)) << ReadFile(dump / "pointer.txt");
    ASSERT_TRUE(ScreenshotShowing("setup_aros_Done.png", [&](const fs::path&) { return true; }));
    // "Start the machine", under the sentence about AROS.
    constexpr int kStartX = 311;
    constexpr int kStartY = 280;
    ASSERT_TRUE(clickUntilLogged(kStartX, kStartY, "setup_aros_finished.png", "Setup wizard: finished"));
    EXPECT_TRUE(WaitUntil([&] { return logged("Setup wizard: the machine started"); })) << p.Stdout();
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// A session through the File menu under real input, across two runs of the program: two documents
// (one from a ZIP archive, the other booted in DF0 by the running machine) saved with "Save Session
// As..." (the desktop chooser answers with the path), the program closed, a fresh run opening it with
// "Open Session..." (documents and the machine's state back) and writing it back with "Save Session"
// (no chooser: it is the session's own file). zipinfo, unzip and jq read the archive.
TEST_F(ProgramTest, SessionSavedFromTheFileMenuComesBackInTheNextRunUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/jq") || !fs::exists("/usr/bin/zipinfo"))
        GTEST_SKIP() << "xdotool, jq or zipinfo missing";
    // Rows of the File menu of a 1000 x 700 window at 100, 80.
    constexpr int kRowX = 150, kOpenSessionY = 270, kSaveSessionY = 290, kSaveSessionAsY = 310;
    StartXvfb();
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", m_dir / "boot.adf");
    {
        std::ifstream in(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", std::ios::binary);
        const std::vector<uint8_t> inner((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<uint8_t> zip = vsl::test::MakeZip({{"inner.adf", inner}});
        std::ofstream(m_dir / "archive.zip", std::ios::binary)
            .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    }
    const fs::path session = m_dir / "s.visl";
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << session.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", 100}, {"windowY", 80}});
    KeepEmulatorPlace(profile, 736, 640);
    const std::vector<std::string> environment = {"PATH=" + chooser.string() + ":/usr/bin:/bin",
                                                  "VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string()};
    const auto count = [](const std::string& out, const std::string& text) {
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    const auto RunShell = [&](const std::string& command) {
        fs::create_directories(m_dir / "sh");
        Child shell({"/bin/sh", "-c", command}, fs::path(), m_dir / "sh", "");
        shell.Wait(30s);
        return shell.Stdout();
    };
    // Opens the File menu and clicks a row until the program's output shows what the row does.
    const auto fileMenuRow = [&](Child& p, int rowY, const std::string& name, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
            ClickAt(kFileTitleX, kMenuBarY);
            ASSERT_TRUE(ScreenshotShowing(name, [](const fs::path&) { return true; }));
            Click(kRowX, rowY);
            WaitUntilFor(done, 5s);
        }
        ASSERT_TRUE(done()) << p.Stdout();
    };

    {
        Child& p = Start(kProgram, {"archive.zip", "-ADF=boot.adf", "--run", "--profile", profile.string()}, m_dir,
                         environment);
        ASSERT_TRUE(WaitUntil([&] { return count(p.Stdout(), "Loaded disk from ZIP") == 1; })) << p.Stdout();
        ASSERT_TRUE(WaitUntil([&] { return count(p.Stdout(), "PuAE VSL version") == 1; })) << p.Stdout();
        fileMenuRow(p, kSaveSessionAsY, "session_menu_save_as.png",
                    [&] { return count(p.Stdout(), "Session saved to " + session.string()) == 1; });
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    }
    const std::string listing = RunShell("zipinfo -1 '" + session.string() + "'");
    EXPECT_NE(listing.find("documents/1/disk.adf"), std::string::npos) << listing;
    EXPECT_NE(listing.find("documents/2/disk.adf"), std::string::npos) << listing;
    EXPECT_NE(listing.find("snapshot.bin"), std::string::npos) << listing;
    // What each document came from, and the machine had a document in DF0.
    const std::string q = "'" + session.string() + "'";
    EXPECT_EQ(RunShell("for d in 1 2; do unzip -p " + q +
                       " documents/$d/doc.json | jq -r '[.sourceKind, .zipEntryName, .name] | @tsv'; done | sort"),
              "adf\t\tboot.adf\nzip\tinner.adf\tarchive.zip\n");
    const std::string df0 = RunShell("unzip -p " + q + " manifest.json | jq -r .snapshot.df0DocumentId");
    EXPECT_TRUE(df0 == "1\n" || df0 == "2\n") << df0;
    const auto plainId = [&] {
        return RunShell("for d in 1 2; do unzip -p " + q + " documents/$d/disk.adf | cmp -s - '" +
                        (m_dir / "boot.adf").string() + "' && echo $d; done");
    };
    const std::string plain = plainId();
    EXPECT_TRUE(plain == "1\n" || plain == "2\n") << plain;

    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, environment);
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "session_second_run.png", 1000, 700)) << p.Stderr();
    fileMenuRow(p, kOpenSessionY, "session_menu_open.png",
                [&] { return count(p.Stdout(), "Session restored: 2 document(s), snapshot=yes") == 1; });
    EXPECT_EQ(count(p.Stdout(), "snapshot could not be applied"), 0u) << p.Stdout();
    ASSERT_TRUE(ScreenshotShowing("session_restored.png", [](const fs::path&) { return true; }));
    fs::remove(session);
    fileMenuRow(p, kSaveSessionY, "session_menu_save.png",
                [&] { return count(p.Stdout(), "Session saved to " + session.string()) == 1; });
    EXPECT_EQ(RunShell("unzip -p '" + session.string() + "' manifest.json | jq -r .format"), "vsl.visl\n")
        << RunShell("ls -la '" + m_dir.string() + "'") << p.Stdout();
    EXPECT_EQ(plainId(), plain);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// File > Open URL... under real input against a local HTTP server: each download opens at once as
// a document whose list shows the transfer; Cancel on one that stalls ends the transfer and the
// document; a server busy the first time leaves the document saying so with Retry, which opens the
// disk in that same document; a missing file's document goes with Close, leaving the others.
TEST_F(ProgramTest, OpenUrlOpensPlaceholdersThatCancelRetryAndCloseUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    // The "Open URL..." row of the File menu of a 1000 x 700 window at 100, 80.
    constexpr int kOpenUrlY = 206, kOriginX = 100, kOriginY = 80;
    StartXvfb();
    std::ifstream in(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vsl::test::LocalHttpServer server(image);
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    WriteSettings(profile,
                  {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", kOriginX}, {"windowY", kOriginY}});
    Child& p = Start(kProgram, {"--profile", profile.string()}, m_dir, {"VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowingWindowAt(kScreenshots / "download_start.png", 1000, 700)) << p.Stderr();
    // libcurl comes in with the first transfer, not with the program.
    EXPECT_FALSE(LibraryMapped(p.Pid(), "libcurl.so")) << "libcurl is loaded before anything is downloaded";
    const auto logged = [&](const std::string& text) { return p.Stdout().find(text) != std::string::npos; };
    const auto download = [&](const std::string& path, const std::string& started) {
        for (int attempt = 0; attempt < 5 && !logged(started); ++attempt) {
            ClickAt(kFileTitleX, kMenuBarY);
            Click(150, kOpenUrlY);
            // The address field takes the keyboard once drawn.
            if (!WaitUntilFor([&] { return ReadFile(dump / "keyboard.txt") == "text\n"; }, 5s)) continue;
            Type(server.Url(path), 20);
            HoldKeysUntil({"Return"}, [&] { return logged(started); });
        }
        ASSERT_TRUE(logged(started)) << p.Stdout();
    };
    // The banner of document id as the program last wrote it, and the screen point of its button.
    const auto banner = [&](int id) { return ReadFile(dump / ("FileListView_" + std::to_string(id) + ".banner.txt")); };
    const auto pressBanner = [&](int id, const std::string& label, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
            const std::string text = banner(id);
            const size_t at = text.find("\n" + label + "\t");
            if (at == std::string::npos) {
                WaitUntilFor([&] { return banner(id).find("\n" + label + "\t") != std::string::npos; }, 5s);
                continue;
            }
            std::istringstream cells(text.substr(at + label.size() + 2));
            int x = 0, y = 0;
            cells >> x >> y;
            Click(kOriginX + x, kOriginY + y);
            WaitUntilFor(done, 5s);
        }
        return done();
    };

    // 1: a transfer that stalls, then its Cancel.
    download("/slow.adf", "Download: started 'slow.adf'");
    ASSERT_TRUE(WaitUntil([&] { return banner(1).starts_with("state\tdownloading\n"); })) << banner(1);
    EXPECT_TRUE(LibraryMapped(p.Pid(), "libcurl.so"));
    ASSERT_TRUE(ScreenshotShowing("download_progress.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(pressBanner(1, "Cancel", [&] { return logged("Download: cancelled 'slow.adf'"); })) << p.Stdout();
    EXPECT_TRUE(WaitUntil([&] { return server.slowClientLeft.load(); }));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "0\n"; })) << ReadFile(dump / "active.txt");

    // 2: busy the first time: the document says so, and Retry brings the disk into it.
    download("/flaky.adf", "Download: started 'flaky.adf'");
    ASSERT_TRUE(WaitUntil([&] {
        return banner(2).starts_with("state\tfailed\n") && banner(2).find("\nRetry\t") != std::string::npos;
    })) << banner(2);
    EXPECT_NE(banner(2).find("503"), std::string::npos) << banner(2);
    ASSERT_TRUE(ScreenshotShowing("download_failed.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(pressBanner(2, "Retry", [&] { return logged("Download: mounted 'flaky.adf' as in-memory document"); }))
        << p.Stdout();
    EXPECT_EQ(server.flakyRequests.load(), 2);
    ASSERT_TRUE(WaitUntil([&] { return banner(2).empty() && !ReadFile(dump / "FileListView_2.txt").empty(); }))
        << banner(2);
    ASSERT_TRUE(ScreenshotShowing("download_opened.png", [](const fs::path&) { return true; }));

    // 3: a file the server does not have: Close takes its document away and leaves the disk's.
    download("/missing.adf", "Download: started 'missing.adf'");
    ASSERT_TRUE(WaitUntil([&] { return banner(3).find("\nClose\t") != std::string::npos; })) << banner(3);
    EXPECT_NE(banner(3).find("404"), std::string::npos) << banner(3);
    ASSERT_TRUE(pressBanner(3, "Close", [&] { return ReadFile(dump / "active.txt") == "2\n"; }))
        << ReadFile(dump / "active.txt");
    const std::string shownError = ReadFile(dump / "error.txt");
    EXPECT_TRUE(shownError.empty() || shownError == "\n") << "a failed download went to the error box: " << shownError;
    ASSERT_TRUE(ScreenshotShowing("download_closed.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// A host folder opened from the command line is moved away by another program: its list's banner
// says so, names it and offers Locate..., which asks the desktop's folder chooser (a stand-in zenity
// that answers where the folder went); the list then shows the folder's files from there.
TEST_F(ProgramTest, AMissingFolderIsLocatedFromItsBannerUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    constexpr int kOriginX = 100, kOriginY = 80;
    StartXvfb();
    const fs::path folder = m_dir / "Work";
    const fs::path moved = m_dir / "Moved Work";
    fs::create_directories(folder / "Sub");
    std::ofstream(folder / "notes.txt") << "notes\n";
    std::ofstream(folder / "Sub" / "inner.txt") << "inner\n";
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << moved.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    WriteSettings(profile,
                  {{"windowWidth", 1000}, {"windowHeight", 700}, {"windowX", kOriginX}, {"windowY", kOriginY}});
    Child& p = Start(kProgram, {folder.string(), "--profile", profile.string()}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string(), "PATH=" + chooser.string() + ":" + std::getenv("PATH")});
    const auto rows = [&] { return ReadFile(dump / "FileListView_1.txt"); };
    const auto banner = [&] { return ReadFile(dump / "FileListView_1.banner.txt"); };
    ASSERT_TRUE(WaitUntil([&] { return rows().find("notes.txt") != std::string::npos; })) << rows() << p.Stdout();
    fs::rename(folder, moved);
    ASSERT_TRUE(WaitUntil([&] { return banner().find("\nLocate...\t") != std::string::npos; })) << banner();
    const std::string canonical = fs::weakly_canonical(folder).string();
    EXPECT_NE(banner().find("title\tDirectory unavailable\n"), std::string::npos) << banner();
    EXPECT_NE(banner().find("detail\tThe referenced directory '" + canonical + "' could not be found.\n"),
              std::string::npos)
        << banner();
    ASSERT_TRUE(ScreenshotShowing("folder_missing.png", [](const fs::path&) { return true; }));
    const auto located = [&] { return banner().empty() && rows().find("notes.txt") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !located(); ++attempt) {
        const std::string text = banner();
        const size_t at = text.find("\nLocate...\t");
        if (at == std::string::npos) {
            WaitUntilFor(located, 5s);
            continue;
        }
        std::istringstream cells(text.substr(at + 11));
        int x = 0, y = 0;
        cells >> x >> y;
        Click(kOriginX + x, kOriginY + y);
        WaitUntilFor(located, 10s);
    }
    ASSERT_TRUE(located()) << banner() << rows() << p.Stdout();
    EXPECT_NE(p.Stdout().find("Host directory located at '" + moved.string() + "'"), std::string::npos) << p.Stdout();
    EXPECT_NE(rows().find("Sub/"), std::string::npos) << rows();
    ASSERT_TRUE(ScreenshotShowing("folder_located.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The Disk Identifier's game-database and demoscene sections as a user sees them, against both
// databases served by Python's own web server from files the test writes (the answers as the two
// services send them, the pictures made by FFmpeg): Identify fills the game's logo, its table with
// the two company logos and the rating's stars, the description, the screenshot beside the box art;
// Search Pouet fills the production's table with its vote icons.
TEST_F(ProgramTest, TheIdentifierShowsBothDatabasesAnswersWithTheirPicturesUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/ffmpeg") || !fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "xdotool, ffmpeg or python3 missing";
    StartXvfb("1920x1200x24");
    const fs::path web = m_dir / "web";
    for (const char* folder : {"api2", "v1/search/prod", "media"}) fs::create_directories(web / folder);
    const struct {
        const char* file;
        const char* source;
    } pictures[] = {
        {"ss.png", "testsrc=size=320x240"},    {"box.png", "smptebars=size=180x240"},
        {"wheel.png", "testsrc2=size=600x90"}, {"dev.png", "rgbtestsrc=size=48x24"},
        {"pub.png", "rgbtestsrc=size=32x32"},
    };
    for (const auto& picture : pictures) {
        Child ffmpeg({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture.source, "-frames:v",
                      "1", (web / "media" / picture.file).string()},
                     fs::path(), m_dir, "");
        ASSERT_EQ(ffmpeg.Wait(60s), 0) << ffmpeg.Stderr();
    }
    fs::create_directories(m_dir / "python");
    Child server(
        {"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", web.string(), "0"},
        fs::path(), m_dir / "python", "");
    std::string base;
    ASSERT_TRUE(WaitUntil([&] {
        std::smatch port;
        const std::string said = server.Stdout();
        if (!std::regex_search(said, port, std::regex("port ([0-9]+)"))) return false;
        base = "http://127.0.0.1:" + port[1].str();
        return true;
    })) << server.Stdout()
        << server.Stderr();
    std::ofstream(web / "api2" / "jeuInfos.php") << R"j({"header": {}, "response": {"jeu": {"id": "4711",
             "noms": [{"region": "wor", "text": "Test Volume"}],
             "developpeur": {"text": "Vislanto Labs"}, "editeur": {"text": "Vislanto Press"},
             "systeme": {"text": "Amiga"}, "joueurs": {"text": "1-2"}, "note": {"text": "15"},
             "genres": [{"noms": [{"langue": "en", "text": "Shoot'em Up"}]}],
             "familles": [{"noms": [{"langue": "en", "text": "Test Series"}]}],
             "synopsis": [{"langue": "en", "text": "A disk of test files: links, folders and a picture or two."}],
             "dates": [{"region": "wor", "text": "1993"}],
             "medias": [{"type": "ss", "parent": "jeu", "url": ")j"
                                                 << base << R"j(/media/ss.png"},
                        {"type": "box-2D", "parent": "jeu", "url": ")j"
                                                 << base << R"j(/media/box.png"},
                        {"type": "wheel", "parent": "jeu", "url": ")j"
                                                 << base << R"j(/media/wheel.png"},
                        {"type": "pictocouleur", "parent": "developpeur", "url": ")j"
                                                 << base << R"j(/media/dev.png"},
                        {"type": "pictocouleur", "parent": "editeur", "url": ")j"
                                                 << base << R"j(/media/pub.png"}]}}})j";
    std::ofstream(web / "v1" / "search" / "prod" / "index.html")
        << R"j({"success": true, "results": {"42": {"name": "Test Volume",
             "platforms": {"1": {"name": "Commodore Amiga OCS/ECS"}},
             "voteup": 12, "votepig": 3, "votedown": 1, "voteavg": 0.61, "releaseDate": "1993-04-10",
             "groups": [{"name": "Vislanto Crew", "id": 77}], "party": {"name": "The Party"}, "party_year": 1993,
             "party_compo": "Amiga Demo", "party_place": 2, "types": ["demo"]}}})j";

    // The disk, named as the catalogue of the profile lists it (by its md5sum).
    const fs::path disk = m_dir / "Test Volume (1993)(Vislanto).adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    const std::string md5 = Md5sumOf(disk, "md5sum");
    ASSERT_EQ(md5.size(), 32u) << ReadFile(m_dir / "md5sum" / "stderr.txt");
    const fs::path profile = m_dir / "prof";
    const fs::path dump = m_dir / "dump";
    fs::create_directories(profile / "tosec");
    std::ofstream(profile / "tosec" / "tosec.json")
        << R"j([{"name": "Test Volume (1993)(Vislanto)", "Title": "Test Volume", "Year": "1993",)j"
        << R"j( "roms": [{"name": "Test Volume (1993)(Vislanto).adf", "md5": ")j" << md5 << R"j("}]}])j";
    WriteSettings(profile, {{"windowWidth", 1800},
                            {"windowHeight", 1000},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"maximized", false},
                            {"identifyOnline", true},
                            {"gameDatabaseUrl", base},
                            {"demoDatabaseUrl", base},
                            {"demoSiteUrl", "https://demos.example"},
                            {"gameDatabaseUser", "walker"},
                            {"gameDatabasePassword", "walk-secret"}});
    fs::create_directories(m_dir / "home");
    Child& p = Start(kProgram, {disk.string(), "--profile", profile.string()}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string(), "HOME=" + (m_dir / "home").string()});
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dump / "active.txt") == "1\n"; })) << p.Stdout() << p.Stderr();
    const auto identified = [&] { return ReadFile(dump / "identify.txt"); };
    ASSERT_TRUE(OpenIdentifierNaming(dump, "Test Volume (1993)(Vislanto).adf")) << identified() << p.Stdout();
    // A button of the window where the window last drew it.
    const auto press = [&](const std::string& label, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 8 && !done(); ++attempt) {
            const std::string text = identified();
            const size_t at = text.find("Button\t" + label + "\t");
            if (at == std::string::npos) {
                WaitUntilFor([&] { return identified().find("Button\t" + label + "\t") != std::string::npos; }, 5s);
                continue;
            }
            std::istringstream cells(text.substr(at + label.size() + 8));
            int x = 0, y = 0;
            cells >> x >> y;
            // Below the window's bottom: the wheel scrolls the window's contents up first.
            const vsl::test::WalkFixture::DrawnWindow window = ShownWindow(dump, "Identify Disk");
            if (window.width > 0 && y > window.y + window.height - 20) {
                for (int turn = 0; turn < 10; ++turn)
                    Xdotool({"mousemove", std::to_string(100 + window.x + window.width / 2),
                             std::to_string(80 + window.y + window.height / 2), "click", "5"});
                WaitUntilFor([&] { return identified() != text; }, 5s);
                continue;
            }
            Click(100 + x, 80 + y);
            WaitUntilFor(done, 10s);
        }
        return done();
    };
    const auto gameShown = [&] {
        const std::string text = identified();
        return text.find("Developer\tVislanto Labs\n") != std::string::npos &&
               text.find("Status\tIdentification complete") != std::string::npos;
    };
    ASSERT_TRUE(press("Identify", gameShown)) << identified() << p.Stdout();
    EXPECT_NE(identified().find("Rating\t(15/20)\n"), std::string::npos) << identified();
    ASSERT_TRUE(ScreenshotShowing("identifier_game.png", [](const fs::path&) { return true; }));
    const auto productionShown = [&] { return identified().find("Prod Name\tTest Volume\n") != std::string::npos; };
    ASSERT_TRUE(press("Search Pouet", productionShown)) << identified() << p.Stdout();
    EXPECT_NE(identified().find("Place\t2nd"), std::string::npos) << identified();
    // The stars' outline (200, 160, 0) shows where the rating is drawn.
    ASSERT_TRUE(ScreenshotShowing("identifier_panel.png", [&](const fs::path& shot) {
        return ColourPixels(shot, "1800x1000+100+80", "200,160,0") >= 10;
    })) << identified();
    const std::string requested = server.Stderr();
    for (const char* path : {"/api2/jeuInfos.php?", "/media/ss.png", "/media/box.png", "/media/wheel.png",
                             "/media/dev.png", "/media/pub.png", "/v1/search/prod/?q=Test"})
        EXPECT_NE(requested.find(path), std::string::npos) << path << " was not asked for:\n" << requested;
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// Advanced Find under real input (Ctrl+Shift+F over testffs.adf): a text search and a hex search each
// keep their own hits, as many as grep finds in the image; the radio buttons bring back each type's
// own table and status, and the text typed for one type is not the other's.
TEST_F(ProgramTest, AdvancedFindKeepsEachSearchTypesHitsUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/grep")) GTEST_SKIP() << "xdotool or grep missing";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000}, {"windowHeight", 900}, {"windowX", 100}, {"windowY", 80}});
    const fs::path image = m_dir / "testffs.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", image);
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=testffs.adf", "--mute"}, m_dir,
                     {"VSL_FILE_LIST_DUMP=" + dump.string()});
    const auto grepCount = [&](const std::string& options, const std::string& text) {
        return std::stoi(vsl::testing::CommandOutput("LC_ALL=C grep -boa" + options + "F '" + text + "' '" +
                                                     image.string() + "' | wc -l"));
    };
    const int texts = grepCount("i", "move"), dos = grepCount("", "DOS");
    ASSERT_GT(texts, 0);
    ASSERT_GT(dos, 0);
    const auto line = [&](const std::string& kind, const std::string& name = "") {
        std::istringstream lines(ReadFile(dump / "find.txt"));
        for (std::string text; std::getline(lines, text);) {
            std::vector<std::string> cells;
            std::istringstream split(text);
            for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
            if (!cells.empty() && cells[0] == kind && (name.empty() || (cells.size() > 1 && cells[1] == name)))
                return cells;
        }
        return std::vector<std::string>();
    };
    const auto status = [&] {
        const auto cells = line("status");
        return cells.size() > 1 ? cells[1] : std::string();
    };
    const auto clickControl = [&](const std::string& name) {
        const auto cells = line("control", name);
        ASSERT_EQ(cells.size(), 4u) << ReadFile(dump / "find.txt");
        Click(100 + std::stoi(cells[2]), 80 + std::stoi(cells[3]));
    };
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dump / "windows.txt"); })) << p.Stdout();
    ASSERT_TRUE(HoldKeysUntil({"ctrl", "shift", "f"}, [&] { return !line("control", "input").empty(); }))
        << "Ctrl+Shift+F did not open Advanced Find: " << p.Stdout();
    // Types into the input of the current type until a search of it reports what it found.
    const auto search = [&](const std::string& text, int expected) {
        const std::string found = "Found " + std::to_string(expected) + " matches.";
        for (int attempt = 0; attempt < 4 && status() != found; ++attempt) {
            clickControl("input");
            WaitUntilFor([&] { return ReadFile(dump / "keyboard.txt") == "text\n"; }, 5s);
            PressFor({"ctrl", "a"});
            Type(text, 60);
            PressFor({"Return"});
            WaitUntilFor([&] { return status() == found; }, 10s);
        }
        EXPECT_EQ(status(), found) << ReadFile(dump / "find.txt");
    };
    search("move", texts);
    const auto textRows = line("rows");
    ASSERT_EQ(textRows.size(), 3u);
    EXPECT_EQ(textRows[1], std::to_string(texts));
    for (int attempt = 0; attempt < 4 && !status().empty(); ++attempt) {
        clickControl("hex");
        WaitUntilFor([&] { return status().empty(); }, 5s);
    }
    ASSERT_EQ(status(), "") << "the hex side shows the text's status: " << ReadFile(dump / "find.txt");
    search("44 4f 53", dos);
    EXPECT_EQ(line("rows"), (std::vector<std::string>{"rows", std::to_string(dos), "0"})) << "DOS starts block 0";
    ASSERT_TRUE(ScreenshotShowing("advanced_find_hex.png", [](const fs::path&) { return true; }));
    // Back on ASCII: the text's hits and status as they were.
    const std::string textStatus = "Found " + std::to_string(texts) + " matches.";
    ASSERT_TRUE(ClickUntil(100 + std::stoi(line("control", "ascii")[2]), 80 + std::stoi(line("control", "ascii")[3]),
                           [&] { return status() == textStatus; }))
        << ReadFile(dump / "find.txt");
    EXPECT_EQ(line("rows"), textRows);
    ASSERT_TRUE(ScreenshotShowing("advanced_find_text_again.png", [](const fs::path&) { return true; }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// The capture window under real input. With the performance overlay set, the picture carries the
// green frame-rate row. The Emulator menu's "Screenshots & Capture" opens "GIF & Video Capture";
// from its fields and buttons the machine is recorded with FFmpeg's H.264 (the codec a user who never
// chose one gets when FFmpeg is there; ffprobe reads it) and then into a GIF of 50 frames, which
// identify reads as 50 frames at 720 x 540 (the PAL picture at its 4:3 shape). Each step waits for
// what the one before it did, as the program reports it (its windows and the capture window's
// controls in its dump folder, its settings, its log); the GIF's path is typed while the program
// is stopped, as one slow frame meets a whole click, Ctrl+A, path and Return.
TEST_F(ProgramTest, CaptureWindowRecordsAVideoAndAGifUnderRealInput)
{
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "xdotool or ffmpeg missing";
    StartXvfb();
    const fs::path profile = m_dir / "prof";
    WriteSettings(profile, {{"windowWidth", 1000},
                            {"windowHeight", 900},
                            {"windowX", 100},
                            {"windowY", 80},
                            {"showPerfOverlay", true},
                            {"showPerfGraph", true}});
    KeepEmulatorPlace(profile, 736, 670);
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", m_dir / "testffs.adf");
    // "Locate FFmpeg..." asks the desktop's chooser (a stand-in zenity) and gets a stand-in FFmpeg.
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    const fs::path standIn = m_dir / "standin-ffmpeg";
    std::ofstream(standIn)
        << "#!/bin/sh\nif [ \"$1\" = -version ]; then echo 'ffmpeg version 9.9-standin'; exit 0; fi\n"
           "echo ' V....D libx264  H.264'\n";
    fs::permissions(standIn, fs::perms::owner_all);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << standIn.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const fs::path dump = m_dir / "dump";
    Child& p = Start(kProgram, {"--profile", profile.string(), "-ADF=testffs.adf", "--run", "--mute"}, m_dir,
                     {"PATH=" + chooser.string() + ":" + std::getenv("PATH"), "VSL_FILE_LIST_DUMP=" + dump.string()});
    ASSERT_TRUE(ScreenshotShowing(
        "capture_perf_overlay.png",
        [&](const fs::path& png) { return ColourPixels(png, Rect(360, 40, 176, 200), "80,220,80") > 10; }))
        << "no frame-rate row over the picture: " << p.Stdout();

    // What the capture window drew last: the cells of its line of one kind ("capturepath", ...).
    const auto captureLine = [&](const std::string& kind) {
        std::istringstream lines(ReadFile(dump / "capture.txt"));
        for (std::string text; std::getline(lines, text);) {
            std::vector<std::string> cells = vsl::test::WalkFixture::Cells(text);
            if (cells[0] == kind) return cells;
        }
        return std::vector<std::string>();
    };
    // The Emulator menu, its "Screenshots & Capture" and the window's item. The click on the title
    // waits until the program drew the menu (a popup in its list of windows); each move of the pointer
    // waits until the program's frames took it (the place its pointer dump gives, two frames on), so a
    // submenu opened by a hover is open before the pointer goes on into it. A try that stops short
    // closes the menus again before the next.
    const auto menusOpen = [&] {
        std::istringstream lines(ReadFile(dump / "windows.txt"));
        int popups = 0;
        for (std::string text; std::getline(lines, text);) {
            const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(text);
            popups += cells.size() >= 8 && cells[7] == "popup" ? 1 : 0;
        }
        return popups;
    };
    const auto moveTo = [&](int x, int y) {
        Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        return WaitUntilFor(
            [&] {
                const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(ReadFile(dump / "pointer.txt"));
                return cells.size() == 5 && cells[1] == std::to_string(x) && cells[2] == std::to_string(y) &&
                       std::atoi(cells[4].c_str()) >= 2;
            },
            60s);
    };
    const auto captureOpen = [&] { return vsl::test::WalkFixture::WindowDrawn(dump, "GIF Capture").width > 0; };
    for (int attempt = 0; attempt < 4 && !captureOpen(); ++attempt) {
        if (attempt > 0) {
            Xdotool({"key", "Escape"});
            WaitUntilFor([&] { return menusOpen() == 0; }, 30s);
        }
        Click(310, kMenuBarY);  // Emulator
        if (!WaitUntilFor([&] { return menusOpen() >= 1; }, 60s)) continue;
        // Screenshots & Capture, then along its row into the submenu and down to GIF & Video Capture.
        if (!moveTo(390, 494) || !moveTo(600, 494) || !moveTo(731, 538)) continue;
        Click(731, 538);
        WaitUntilFor(captureOpen, 60s);
    }
    ASSERT_TRUE(captureOpen()) << ReadFile(dump / "windows.txt");
    // The probe finds FFmpeg: H.264 is chosen and its CRF shows on the quality slider.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> ffmpeg = captureLine("captureffmpeg"), codec = captureLine("capturecodec");
        return ffmpeg.size() == 2 && ffmpeg[1].find("(on PATH)") != std::string::npos && codec.size() == 2 &&
               codec[1].rfind("H.264", 0) == 0;
    })) << ReadFile(dump / "capture.txt");
    // The window opens at its first place, where the program reports it; the places below are those
    // of a window at (160, 140) on the screen, moved by as much.
    const vsl::test::WalkFixture::DrawnWindow capture = ShownWindow(dump, "GIF Capture");
    ASSERT_GT(capture.width, 0) << ReadFile(dump / "windows.txt");
    const int dx = 100 + capture.x - 160, dy = 80 + capture.y - 140;
    ASSERT_TRUE(ScreenshotShowing("capture_window.png", [&](const fs::path& png) {
        return ColourPixels(png, Rect(250, 340, 166 + dx, 140 + dy), "255,255,255") > 200;
    }));

    // A control of the window where it was drawn last, on the screen.
    const auto clickControl = [&](const std::string& kind, const std::function<bool()>& done) {
        std::vector<std::string> cells;
        if (!WaitUntil([&] { return (cells = captureLine(kind)).size() >= 3; })) return false;
        return ClickUntil(100 + std::stoi(cells[1]), 80 + std::stoi(cells[2]), done);
    };
    // The key taps below need no hold: each press and release reaches the program on a frame of its
    // own, and a typed character reaches the field only after the keys and clicks before it.
    // A path typed into one of the window's path fields: a click until the field takes the keyboard,
    // then Ctrl+A (a second try replaces what the first left), the path until the field holds it,
    // and Return until the field lets the keyboard go with exactly that path in it.
    const auto typeInto = [&](const std::string& field, const std::string& text) {
        const auto state = [&](const char* want, bool exact) {
            const std::vector<std::string> cells = captureLine(field);
            return cells.size() >= 4 && cells[3] == want && (!exact || (cells.size() == 5 && cells[4] == text));
        };
        const auto typed = [&] {
            const std::vector<std::string> cells = captureLine(field);
            return cells.size() == 5 && cells[4] == text;
        };
        for (int attempt = 0; attempt < 4 && !state("idle", true); ++attempt) {
            if (!clickControl(field, [&] { return state("active", false); })) continue;
            Xdotool({"key", "ctrl+a"});
            Type(text, 30);
            if (!WaitUntil(typed)) continue;
            Xdotool({"key", "Return"});
            WaitUntilFor([&] { return state("idle", true); }, 30s);
        }
        return state("idle", true);
    };
    const auto settingsHold = [&](const std::string& text) {
        return ReadFile(profile / "user_prefs.json").find(text) != std::string::npos;
    };
    const auto captureLines = [&] {
        const std::string out = p.Stdout();
        int count = 0;
        for (size_t at = out.find("Capture: "); at != std::string::npos; at = out.find("Capture: ", at + 1)) ++count;
        return count;
    };

    const fs::path video = m_dir / "walk.mp4";
    ASSERT_TRUE(typeInto("capturepath", video.string())) << ReadFile(dump / "capture.txt");
    ASSERT_TRUE(WaitUntil([&] { return settingsHold(video.string()); }))
        << "the video's path did not reach the settings";
    // Record: FFmpeg's command line is logged as the recording starts; the Stop button then stands
    // where Record was, whatever the status lines below it say.
    const int linesBefore = captureLines();
    // The click counts once the button says Stop: retried before the line is logged, it would stop
    // the recording.
    ASSERT_TRUE(clickControl("capturerecord",
                             [&] {
                                 const std::vector<std::string> button = captureLine("capturerecord");
                                 return captureLines() > linesBefore || (button.size() >= 4 && button[3] == "Stop");
                             }))
        << "the recording did not start: " << p.Stdout();
    ASSERT_TRUE(WaitUntil([&] { return captureLines() > linesBefore; })) << p.Stdout();
    // A second of the machine's frames recorded.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> recorded = captureLine("capturerecording");
        return recorded.size() == 2 && std::stoi(recorded[1]) >= 50;
    })) << ReadFile(dump / "capture.txt");
    ASSERT_TRUE(ScreenshotShowing("capture_video_recording.png", [](const fs::path&) { return true; }));
    const auto saved = [&] { return p.Stdout().find("Capture: Saved ") != std::string::npos; };
    // Stop: the button gives way to "Writing the file..." (no click on it does anything) and Record,
    // and FFmpeg may take a while to finish the file on a busy machine.
    const auto stopped = [&] {
        const std::vector<std::string> button = captureLine("capturerecord");
        return saved() || button.size() < 4 || button[3] != "Stop";
    };
    ASSERT_TRUE(clickControl("capturerecord", stopped)) << ReadFile(dump / "capture.txt");
    ASSERT_TRUE(WaitUntil(saved)) << p.Stdout();
    EXPECT_EQ(
        vsl::testing::CommandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                    "-of csv=p=0 '" +
                                    video.string() + "'"),
        "h264,720,576\n");
    ASSERT_TRUE(ScreenshotShowing("capture_video_saved.png", [](const fs::path&) { return true; }));

    ASSERT_TRUE(ClickUntil(220 + dx, 557 + dy, [&] { return settingsHold(standIn.string()); }))  // Locate FFmpeg...
        << "the chosen FFmpeg did not reach the settings";
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> ffmpeg = captureLine("captureffmpeg");
        return ffmpeg.size() == 2 && ffmpeg[1].find("9.9") != std::string::npos &&
               ffmpeg[1].find("(chosen)") != std::string::npos;
    })) << ReadFile(dump / "capture.txt");
    ASSERT_TRUE(ScreenshotShowing("capture_ffmpeg_chosen.png", [](const fs::path&) { return true; }));

    // The GIF's path is typed as a starved program takes it: with the program stopped, the click into
    // the field, Ctrl+A, the path and Return all wait for it, and the frame after it goes on sees
    // them all at once. The path reaches the field, whole, once the click has made it active.
    const fs::path gif = m_dir / "walk.gif";
    {
        std::vector<std::string> field;
        ASSERT_TRUE(WaitUntil([&] { return (field = captureLine("capturegifpath")).size() == 5; }));
        ASSERT_EQ(::kill(p.Pid(), SIGSTOP), 0);
        Click(100 + std::stoi(field[1]), 80 + std::stoi(field[2]));
        Xdotool({"key", "ctrl+a"});
        Type(gif.string(), 10);
        Xdotool({"key", "Return"});
        ASSERT_EQ(::kill(p.Pid(), SIGCONT), 0);
    }
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> field = captureLine("capturegifpath");
        return field.size() == 5 && field[3] == "idle" && field[4] == gif.string();
    })) << "the path typed during a stalled frame did not reach the field: "
        << ReadFile(dump / "capture.txt");
    ASSERT_TRUE(ScreenshotShowing("capture_gif_path.png", [](const fs::path&) { return true; }));
    // The button turns into Stop once the capture runs: a click retried before the file is there would
    // stop it again after a few frames.
    ASSERT_TRUE(clickControl("capturegif",
                             [&] {
                                 const std::vector<std::string> button = captureLine("capturegif");
                                 return fs::exists(gif) || (button.size() >= 4 && button[3] == "Stop");
                             }))
        << "no GIF capture started: " << p.Stdout() << ReadFile(dump / "capture.txt");
    // The GIF is written a frame at a time, slowly on a starved machine: the wait goes on while the file
    // grows, and ends after two minutes without a new frame.
    std::string frames;
    bool whole = false;
    for (long before = 0;;) {
        long now = 0;
        const bool moved = WaitUntil([&] {
            frames = vsl::testing::CommandOutput("identify -format '%w %h\\n' '" + gif.string() +
                                                 "' 2>/dev/null | sort | uniq -c");
            whole = frames.find("50 720 540") != std::string::npos;
            now = 0;
            std::istringstream rows(frames);
            for (std::string row; std::getline(rows, row);) now += std::atol(row.c_str());
            return whole || now > before;
        });
        if (whole || !moved) break;
        before = now;
    }
    ASSERT_TRUE(whole) << "frames and sizes identify reads: " << frames;
    ASSERT_TRUE(ScreenshotShowing("capture_gif_saved.png", [](const fs::path&) { return true; }));

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}
