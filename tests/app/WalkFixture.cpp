#include "tests/app/WalkFixture.h"

#include "tests/app/ScreenShots.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace vsl::test {
namespace {

// The running walk's screenshots.
ScreenShots& Shots()
{
    static ScreenShots shots;
    return shots;
}

}  // namespace

fs::path WalkFixture::Program()
{
    return fs::path(VSL_BINARY_DIR) / "bin" / "vislanto";
}

fs::path WalkFixture::Screenshots()
{
    return fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";
}

void WalkFixture::Input(const std::string& arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

void WalkFixture::SlowClick(int x, int y, int button)
{
    Input("mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Input("mousedown " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Input("mouseup " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

bool WalkFixture::PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return WaitFor(condition, limit);
}

bool WalkFixture::Screenshot(const std::string& name)
{
    return Shots().Take(Screenshots() / name, nullptr);
}

int WalkFixture::PixelsWhere(const std::filesystem::path& png, const std::string& rectangle,
                             const std::function<bool(const PixelColour&)>& test)
{
    const ScreenGrab* grab = Shots().Find(png);
    const std::optional<ScreenArea> area = ScreenGrab::ParseArea(rectangle);
    return grab != nullptr && area ? grab->Count(*area, test) : -1;
}

std::vector<std::string> WalkFixture::Line(const char* file, const std::string& key) const
{
    std::istringstream lines(Dump(file));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = Cells(line);
        if (!cells.empty() && cells[0] == key) return cells;
    }
    return {};
}

std::vector<std::string> WalkFixture::Cells(const std::string& line)
{
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    cells.push_back(line.substr(start));
    return cells;
}

std::string WalkFixture::ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WalkFixture::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto checked = Clock::now();
        if (condition()) return true;
        const auto now = Clock::now();
        if (now > deadline) return false;
        // A check that reads the whole screen costs tens of milliseconds: resting twice as long as the
        // check took keeps a long wait for a picture to a third of a core. At least a quarter of a
        // second: each read is a new connection to the X server, which a starved machine serves
        // beside the program under test.
        std::this_thread::sleep_for(std::max<Clock::duration>(std::chrono::milliseconds(250), 2 * (now - checked)));
    }
}

bool WalkFixture::BringToFront(const std::string& name)
{
    struct Rect {
        std::string name;
        int x, y, w, h;
        bool focused;
    };
    const auto windows = [&] {
        std::vector<Rect> rects;
        std::istringstream lines(ReadText(m_dir / "dump" / "windows.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() < 6 || cells[0] != "window") continue;
            rects.push_back({cells[1], std::stoi(cells[2]), std::stoi(cells[3]), std::stoi(cells[4]),
                             std::stoi(cells[5]), cells.size() > 6 && cells[6] == "focused"});
        }
        return rects;
    };
    const auto focused = [&] {
        for (const Rect& r : windows())
            if (r.name == name) return r.focused;
        return false;
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto rects = windows();
        size_t at = 0;
        while (at < rects.size() && rects[at].name != name) ++at;
        if (at == rects.size()) return false;
        if (rects[at].focused) return true;
        const Rect& w = rects[at];
        const auto clear = [&](int cx, int cy) {
            for (size_t later = at + 1; later < rects.size(); ++later) {
                const Rect& o = rects[later];
                if (cx >= o.x - 4 && cx < o.x + o.w + 4 && cy >= o.y - 4 && cy < o.y + o.h + 4) return false;
            }
            return true;
        };
        // The title bar first; else the lowest clear spot of its body (a click anywhere in a window
        // brings it forward).
        int x = -1, y = w.y + 8;
        for (int cx = w.x + 30; cx < w.x + w.w - 30 && x < 0; cx += 10)
            if (clear(cx, y)) x = cx;
        for (int cy = w.y + w.h - 6; cy > w.y + 8 && x < 0; cy -= 10) {
            for (int cx = w.x + 10; cx < w.x + w.w - 10 && x < 0; cx += 10) {
                if (clear(cx, cy)) {
                    x = cx;
                    y = cy;
                }
            }
        }
        if (x < 0) return false;
        SlowClick(kWindowX + x, kWindowY + y);
        if (PollUntil(focused, std::chrono::seconds(3))) return true;
    }
    return false;
}

std::vector<std::string> WalkFixture::Environment(const std::vector<std::string>& without)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool keep = true;
        for (const std::string& name : without) keep = keep && entry.rfind(name + "=", 0) != 0;
        if (keep) environment.push_back(entry);
    }
    return environment;
}

WalkFixture::WalkFixture(std::string prefix, std::vector<std::string> folders)
    : m_prefix(std::move(prefix)), m_folders(std::move(folders))
{}

void WalkFixture::SetUp()
{
    m_dir = fs::temp_directory_path() / (m_prefix + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    for (const std::string& folder : m_folders) fs::create_directories(m_dir / folder);
    fs::create_directories(Screenshots());
    ASSERT_TRUE(fs::exists(Program())) << Program();
    const std::string missing = Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is needed";
    const std::string why = m_xvfb.Start("1600x1200x24");
    if (!why.empty()) GTEST_SKIP() << why;
}

void WalkFixture::LaunchWithDump(const std::string& extraPrefs, const std::vector<std::string>& arguments)
{
    std::ofstream(m_dir / "profile" / "user_prefs.json")
        << R"({"windowWidth":1500,"windowHeight":1100,"windowX":50,"windowY":50,"screenProfile":"hires",)"
           R"("showBlock":false,"showBlockDetails":false,"showDiskBitmap":false,"showBlockTypeMap":false,)"
           R"("showNdosMap":false,"showBlockChangeMap":false)"
        << extraPrefs << "}";
    std::vector<std::string> environment = Environment({"VSL_FILE_LIST_DUMP"});
    environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
    // A walk may start the program again: the earlier run's output file is closed first.
    if (m_launchOutput >= 0) ::close(m_launchOutput);
    m_launchOutput = ::open((m_dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(m_launchOutput, 0);
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    options.workdir = m_dir.string();
    options.stdoutFd = m_launchOutput;
    int error = 0;
    ASSERT_TRUE(m_program.Spawn(arguments, options, error)) << error;
}

void WalkFixture::TearDown()
{
    Shots().Flush();
    if (m_program.IsAlive()) {
        m_program.Kill();
        m_program.Reap();
    }
    if (m_launchOutput >= 0) ::close(m_launchOutput);
    m_launchOutput = -1;
    fs::remove_all(m_dir);
}

}  // namespace vsl::test
