#include "tests/app/WalkFixture.h"

#include "tests/app/LoopbackPort.h"
#include "tests/app/ScreenShots.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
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

// The program the walk started with a dump folder: where it writes the pointer and buttons its last
// frame took, and its process. Empty (0) while none runs.
struct ProbedProgram {
    fs::path pointerFile;
    pid_t pid = 0;
};
ProbedProgram& Probed()
{
    static ProbedProgram probed;
    return probed;
}

// What the program's last frame took of the pointer: its place on the screen, the buttons held (bit 0
// the left, 1 the right, 2 the middle) and the frames drawn since either changed (up to 3).
struct SeenPointer {
    bool inside = false;
    int x = 0;
    int y = 0;
    int buttons = 0;
    int framesSince = 0;
};

std::optional<SeenPointer> ReadSeenPointer(const fs::path& file)
{
    const std::vector<std::string> cells = WalkFixture::Cells(WalkFixture::ReadText(file));
    if (cells.size() < 5 || cells[0] != "pointer") return std::nullopt;
    SeenPointer seen;
    try {
        seen.buttons = std::stoi(cells[3]);
        seen.framesSince = std::stoi(cells[4]);
        if (cells[1] != "none") {
            seen.inside = true;
            seen.x = std::stoi(cells[1]);
            seen.y = std::stoi(cells[2]);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return seen;
}

bool ProbedProgramEnded()
{
    // Ended, or already collected (no such child any more); left unreaped for its owner.
    siginfo_t info{};
    if (Probed().pid <= 0) return true;
    if (::waitid(P_PID, static_cast<id_t>(Probed().pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return info.si_pid != 0;
}

// Waits until a frame of the program has taken the state the test asks of the pointer; false when it
// ended or the limit passed first.
bool WaitForSeenPointer(const std::function<bool(const SeenPointer&)>& taken, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const std::optional<SeenPointer> seen = ReadSeenPointer(Probed().pointerFile);
        if (seen && taken(*seen)) return true;
        if (Clock::now() > deadline || ProbedProgramEnded()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The interface's bit of an X button (1 left, 2 middle, 3 right); 0 for the wheel and beyond.
int ButtonBit(int button)
{
    switch (button) {
    case 1: return 1;
    case 3: return 2;
    case 2: return 4;
    default: return 0;
    }
}

// The interface's clock as the program's last frame wrote it (seconds); negative before it has.
double ProgramClock()
{
    if (Probed().pointerFile.empty()) return -1.0;
    const std::vector<std::string> cells =
        WalkFixture::Cells(WalkFixture::ReadText(Probed().pointerFile.parent_path() / "clock.txt"));
    if (cells.size() != 2 || cells[0] != "clock") return -1.0;
    try {
        return std::stod(cells[1]);
    } catch (const std::exception&) {
        return -1.0;
    }
}

// The last press SlowClick made, so that two presses close in time and place do not make a double
// click, which the interface counts when the second comes within 0.3 s of its clock and 6 pixels.
struct LastPress {
    std::chrono::steady_clock::time_point at;
    int x = 0;
    int y = 0;
    int button = 0;
    double clock = -1.0;  // the interface's clock once a frame had taken the press; negative unknown
};
std::optional<LastPress>& LastSlowPress()
{
    static std::optional<LastPress> last;
    return last;
}

void KeepApartFromLastPress(int x, int y, int button)
{
    const std::optional<LastPress>& last = LastSlowPress();
    if (!last || last->button != button || std::abs(last->x - x) > 8 || std::abs(last->y - y) > 8) return;
    // The interface's clock runs by its frames' times, each counted at most a tenth of a second: a
    // program that waits for input between two presses, or a starved one, sees much less time pass
    // between them than the walk does. So the next press waits until the program's own clock is past
    // the double-click time, the pointer moved a pixel and back to draw the frames that advance it.
    constexpr double kApartSeconds = 0.45;
    if (last->clock >= 0.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        double seen = ProgramClock();
        while (seen < last->clock + kApartSeconds && std::chrono::steady_clock::now() < deadline &&
               !ProbedProgramEnded()) {
            WalkFixture::Input("mousemove_relative -- 1 0 mousemove_relative -- -1 0");
            const auto moved = std::chrono::steady_clock::now();
            const double from = seen;
            while ((seen = ProgramClock()) <= from &&
                   std::chrono::steady_clock::now() < moved + std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return;
    }
    // Without the program's clock: twice the double-click time of the walk's own.
    const auto apart = last->at + std::chrono::milliseconds(600);
    std::this_thread::sleep_until(apart);
}

// Notes the interface's clock once a frame took the press just made.
void NotePressTaken()
{
    if (LastSlowPress()) LastSlowPress()->clock = ProgramClock();
}

// Sends one input and waits for the frame that took it; one the program never shows (the pointer
// outside the window or held by a capture) gets as long as a hand takes instead.
void PacedStep(const std::string& input, const std::function<bool(const SeenPointer&)>& taken,
               std::chrono::milliseconds limit)
{
    WalkFixture::Input(input);
    if (WaitForSeenPointer(taken, limit)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Lets a button go and waits for its frame and two more: a popup the press opened is measured in the
// first and placed in the second, so what the program writes of it then is where it shows.
void PacedRelease(int button, int bit)
{
    PacedStep(
        "mouseup " + std::to_string(button),
        [bit](const SeenPointer& seen) { return (seen.buttons & bit) == 0 && seen.framesSince >= 2; },
        std::chrono::seconds(20));
}

// A press about to be made at x, y: kept apart from the last one there, and noted for the next.
void NotePress(int x, int y, int button)
{
    KeepApartFromLastPress(x, y, button);
    LastSlowPress() = LastPress{std::chrono::steady_clock::now(), x, y, button};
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
    // Each step waits for the frame that took the one before: the pointer at its place, then the
    // button held, then let go. A starved program takes as long as it needs; a quiet one answers
    // within a few of its frames.
    SlowPress(x, y, button);
    SlowRelease(button);
}

void WalkFixture::SlowMove(int x, int y)
{
    const std::string move = "mousemove " + std::to_string(x) + " " + std::to_string(y);
    if (!Probed().pointerFile.empty() && !ProbedProgramEnded()) {
        PacedStep(
            move,
            [&](const SeenPointer& seen) { return seen.inside && seen.x == x && seen.y == y && seen.framesSince >= 1; },
            std::chrono::seconds(20));
        return;
    }
    Input(move);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void WalkFixture::SlowPress(int x, int y, int button)
{
    const int bit = ButtonBit(button);
    if (!Probed().pointerFile.empty() && bit != 0 && !ProbedProgramEnded()) {
        PacedStep(
            "mousemove " + std::to_string(x) + " " + std::to_string(y),
            [&](const SeenPointer& seen) { return seen.inside && seen.x == x && seen.y == y; },
            std::chrono::seconds(5));
        NotePress(x, y, button);
        PacedStep(
            "mousedown " + std::to_string(button), [&](const SeenPointer& seen) { return (seen.buttons & bit) != 0; },
            std::chrono::seconds(20));
        NotePressTaken();
        return;
    }
    Input("mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Input("mousedown " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void WalkFixture::SlowRelease(int button)
{
    const int bit = ButtonBit(button);
    if (!Probed().pointerFile.empty() && bit != 0 && !ProbedProgramEnded()) {
        PacedRelease(button, bit);
        return;
    }
    Input("mouseup " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void WalkFixture::NudgePointer()
{
    const std::optional<SeenPointer> seen =
        Probed().pointerFile.empty() ? std::nullopt : ReadSeenPointer(Probed().pointerFile);
    if (seen && seen->inside && !ProbedProgramEnded()) {
        SlowMove(seen->x + 1, seen->y);
        SlowMove(seen->x, seen->y);
        return;
    }
    Input("mousemove_relative -- 1 0");
    Input("mousemove_relative -- -1 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void WalkFixture::PacedKeys(const std::string& keys, int events)
{
    const fs::path file = Probed().pointerFile.empty() ? fs::path() : Probed().pointerFile.parent_path() / "keys.txt";
    // The key events frames have taken so far and the frames drawn since the last (up to 3).
    const auto taken = [&]() -> std::pair<long long, int> {
        const std::vector<std::string> cells = Cells(ReadText(file));
        if (cells.size() != 3 || cells[0] != "keys") return {-1, 0};
        try {
            return {std::stoll(cells[1]), std::stoi(cells[2])};
        } catch (const std::exception&) {
            return {-1, 0};
        }
    };
    const long long before = file.empty() ? -1 : taken().first;
    Input(keys);
    if (before >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && !ProbedProgramEnded()) {
            const auto [count, framesSince] = taken();
            if (count >= before + events && framesSince >= 1) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void WalkFixture::SlowDrag(int fromX, int fromY, int toX, int toY, int steps, int button)
{
    const int bit = ButtonBit(button);
    steps = std::max(1, steps);
    const auto along = [&](int i, int from, int to) { return from + (to - from) * i / steps; };
    if (!Probed().pointerFile.empty() && bit != 0 && !ProbedProgramEnded()) {
        // Every move is taken by a frame with the button held before the next, so a drag that follows
        // the pointer frame by frame sees each of them however slow the frames come.
        const auto at = [bit](int x, int y, bool held) {
            return [=](const SeenPointer& seen) {
                return seen.inside && seen.x == x && seen.y == y && ((seen.buttons & bit) != 0) == held;
            };
        };
        PacedStep("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY), at(fromX, fromY, false),
                  std::chrono::seconds(5));
        NotePress(fromX, fromY, button);
        PacedStep("mousedown " + std::to_string(button), at(fromX, fromY, true), std::chrono::seconds(20));
        NotePressTaken();
        for (int i = 1; i <= steps; ++i) {
            const int x = along(i, fromX, toX), y = along(i, fromY, toY);
            PacedStep("mousemove " + std::to_string(x) + " " + std::to_string(y), at(x, y, true),
                      std::chrono::seconds(20));
        }
        PacedRelease(button, bit);
        return;
    }
    Input("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Input("mousedown " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 1; i <= steps; ++i) {
        Input("mousemove " + std::to_string(along(i, fromX, toX)) + " " + std::to_string(along(i, fromY, toY)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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

int WalkFixture::PixelsDiffering(const std::filesystem::path& a, const std::filesystem::path& b,
                                 const std::string& rectangle)
{
    const std::optional<ScreenArea> area = ScreenGrab::ParseArea(rectangle);
    const ScreenGrab* first = Shots().Find(a);
    const ScreenGrab* second = Shots().Find(b);
    if (!area || first == nullptr || second == nullptr) return -1;
    int differing = 0;
    for (int y = area->y; y < area->y + area->height; ++y) {
        for (int x = area->x; x < area->x + area->width; ++x) {
            uint8_t r1 = 0, g1 = 0, b1 = 0, r2 = 0, g2 = 0, b2 = 0;
            first->At(x, y, r1, g1, b1);
            second->At(x, y, r2, g2, b2);
            if (r1 != r2 || g1 != g2 || b1 != b2) ++differing;
        }
    }
    return differing;
}

bool WalkFixture::SwitchOnInDump(const char* file, const std::string& key) const
{
    const auto state = [&] {
        const auto cells = Line(file, key);
        return cells.size() > 1 ? cells[1] : std::string();
    };
    for (int attempt = 0; attempt < 4 && state() != "1"; ++attempt) {
        const auto cells = Line(file, key);
        if (cells.size() != 4) return false;
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[2])), kWindowY + static_cast<int>(std::stof(cells[3])));
        PollUntil([&] { return state() == "1"; }, std::chrono::seconds(5));
    }
    return state() == "1";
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
    size_t end = line.size();
    if (end > start && line[end - 1] == '\n') --end;
    if (end > start && line[end - 1] == '\r') --end;
    cells.push_back(line.substr(start, end - start));
    return cells;
}

std::vector<std::string> WalkFixture::WithOwnHttpPort(std::vector<std::string> arguments, int* port)
{
    const bool named = std::any_of(arguments.begin(), arguments.end(),
                                   [](const std::string& argument) { return argument == "--http-port"; });
    const int chosen = named ? 0 : FreeLoopbackPort();
    if (!named) {
        arguments.push_back("--http-port");
        arguments.push_back(std::to_string(chosen));
    }
    if (port != nullptr) *port = chosen;
    return arguments;
}

std::string WalkFixture::ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WalkFixture::StartLines(const std::string& log)
{
    static const char* const kSaying[] = {"listening on",       "failed to bind", "could not start",
                                          "Starting main loop", "[ERROR]",        "Fatal"};
    constexpr int kMostLines = 24;
    std::istringstream lines(log);
    std::string said;
    int kept = 0;
    for (std::string line; std::getline(lines, line) && kept < kMostLines;) {
        const bool says = std::any_of(std::begin(kSaying), std::end(kSaying),
                                      [&](const char* words) { return line.find(words) != std::string::npos; });
        if (!says) continue;
        said += line + "\n";
        ++kept;
    }
    return said;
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

int WalkFixture::PopupsDrawn(const fs::path& dump)
{
    std::istringstream lines(ReadText(dump / "windows.txt"));
    int popups = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = Cells(line);
        popups += cells.size() >= 8 && cells[7] == "popup" ? 1 : 0;
    }
    return popups;
}

namespace {

struct DumpedWindow {
    std::string name;
    WalkFixture::DrawnWindow rect;
    bool modal = false;
};

// The windows of a dump back to front, as the program draws them.
std::vector<DumpedWindow> WindowsOfDump(const fs::path& dump)
{
    std::vector<DumpedWindow> windows;
    std::istringstream lines(WalkFixture::ReadText(dump / "windows.txt"));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = WalkFixture::Cells(line);
        if (cells.size() < 6 || cells[0] != "window") continue;
        windows.push_back({cells[1],
                           {std::stoi(cells[2]), std::stoi(cells[3]), std::stoi(cells[4]), std::stoi(cells[5]),
                            cells.size() > 6 && cells[6] == "focused"},
                           cells.size() > 7 && cells[7] == "modal"});
    }
    return windows;
}

// `pad` widens the window on every side.
bool WindowHolds(const WalkFixture::DrawnWindow& window, int x, int y, int pad = 0)
{
    return x >= window.x - pad && x < window.x + window.width + pad && y >= window.y - pad &&
           y < window.y + window.height + pad;
}

// Whether the named window is the one a click at a point reaches, with room to spare: ImGui takes a
// press a few pixels outside a window's edge as one on its resize border.
bool ClearlyOnTop(const std::vector<DumpedWindow>& windows, const std::string& name, int x, int y)
{
    constexpr int kBorderReach = 8;
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (window->name == name) return WindowHolds(window->rect, x, y);
        if (WindowHolds(window->rect, x, y, kBorderReach)) return false;
    }
    return false;
}

std::string TopWindowAt(const std::vector<DumpedWindow>& windows, int x, int y)
{
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        if (WindowHolds(window->rect, x, y)) return window->name;
    return {};
}

}  // namespace

WalkFixture::DrawnWindow WalkFixture::WindowDrawn(const fs::path& dump, const std::string& name)
{
    for (const DumpedWindow& window : WindowsOfDump(dump))
        if (window.name == name) return window.rect;
    return {};
}

std::string WalkFixture::WindowAt(const fs::path& dump, int x, int y)
{
    return TopWindowAt(WindowsOfDump(dump), x, y);
}

bool WalkFixture::RaiseWindow(const fs::path& dump, const std::string& name, int originX, int originY)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DrawnWindow window = WindowDrawn(dump, name);
        if (window.width == 0) return false;
        if (window.focused) return true;
        // While a modal dialog is open no other window takes the focus.
        const std::vector<DumpedWindow> windows = WindowsOfDump(dump);
        if (std::any_of(windows.begin(), windows.end(), [](const DumpedWindow& w) { return w.modal; })) return false;
        // Past the collapse arrow and short of the close box, on the title's middle line; else, when
        // the windows in front cover the whole title bar (cascaded windows raised oldest first), in
        // the window's left, bottom or right padding, where a click lands on no item and only brings
        // the window to the front.
        int x = -1;
        int y = window.y + 8;
        for (int at = window.x + 30; at < window.x + window.width - 30 && x < 0; at += 10)
            if (ClearlyOnTop(windows, name, at, y)) x = at;
        for (int at = window.y + 30; at < window.y + window.height - 30 && x < 0; at += 10) {
            if (!ClearlyOnTop(windows, name, window.x + 5, at)) continue;
            x = window.x + 5;
            y = at;
        }
        for (int at = window.x + 30; at < window.x + window.width - 40 && x < 0; at += 10) {
            if (!ClearlyOnTop(windows, name, at, window.y + window.height - 6)) continue;
            x = at;
            y = window.y + window.height - 6;
        }
        for (int at = window.y + 30; at < window.y + window.height - 30 && x < 0; at += 10) {
            if (!ClearlyOnTop(windows, name, window.x + window.width - 5, at)) continue;
            x = window.x + window.width - 5;
            y = at;
        }
        if (x < 0) return false;
        SlowClick(originX + x, originY + y);
        if (WaitFor([&] { return WindowDrawn(dump, name).focused; }, std::chrono::seconds(3))) return true;
    }
    return false;
}

bool WalkFixture::ClickInWindow(const fs::path& dump, const std::string& name, int x, int y, int originX, int originY)
{
    const int inX = x - originX;
    const int inY = y - originY;
    if (!ClearlyOnTop(WindowsOfDump(dump), name, inX, inY) && !RaiseWindow(dump, name, originX, originY)) return false;
    if (!ClearlyOnTop(WindowsOfDump(dump), name, inX, inY)) return false;
    SlowClick(x, y);
    return true;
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

void WalkFixture::LaunchWithDump(const std::string& extraPrefs, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment)
{
    // The Amiga Emulator stays closed until the walk runs the machine, unless the walk says otherwise.
    std::ofstream(m_dir / "profile" / "user_prefs.json")
        << R"({"windowWidth":1500,"windowHeight":1100,"windowX":50,"windowY":50,"screenProfile":"hires",)"
           R"("showBlock":false,"showBlockDetails":false,"showDiskBitmap":false,"showBlockTypeMap":false,)"
           R"("showNdosMap":false,"showBlockChangeMap":false)"
        << (extraPrefs.find("\"showEmulator\"") == std::string::npos ? R"(,"showEmulator":false)" : "") << extraPrefs
        << "}";
    // A profile of an earlier session's: the Amiga window where that session left it, beside the
    // Documents panel at its own picture's size, so that the windows a walk opens stay in reach of
    // the pointer.
    if (!fs::exists(m_dir / "profile" / "window_layout.ini"))
        std::ofstream(m_dir / "profile" / "window_layout.ini")
            << "[Window][###Amiga Emulator]\nPos=455,75\nSize=736,670\nCollapsed=0\n\n";
    SpawnWithDump(arguments, environment);
}

void WalkFixture::SpawnWithDump(const std::vector<std::string>& arguments, const std::vector<std::string>& changes)
{
    std::vector<std::string> replaced = {"VSL_FILE_LIST_DUMP"};
    for (const std::string& change : changes) replaced.push_back(change.substr(0, change.find('=')));
    std::vector<std::string> environment = Environment(replaced);
    environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
    environment.insert(environment.end(), changes.begin(), changes.end());
    // A walk may start the program again: the earlier run's output file is closed first, and what
    // the earlier run's frames took of the pointer is not this run's.
    if (m_launchOutput >= 0) ::close(m_launchOutput);
    Probed() = {};
    std::error_code ignored;
    fs::remove(m_dir / "dump" / "pointer.txt", ignored);
    m_launchOutput = ::open((m_dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(m_launchOutput, 0);
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    options.workdir = m_dir.string();
    options.stdoutFd = m_launchOutput;
    int error = 0;
    ASSERT_TRUE(m_program.Spawn(WithOwnHttpPort(arguments, &m_httpPort), options, error)) << error;
    WatchPointer();
}

void WalkFixture::WatchProgram(const fs::path& dump, pid_t pid)
{
    Probed() = dump.empty() ? ProbedProgram{} : ProbedProgram{dump / "pointer.txt", pid};
}

void WalkFixture::WatchPointer()
{
    WatchProgram(m_dir / "dump", m_program.Pid());
}

void WalkFixture::SaveWindowLayout(const std::vector<WindowPlace>& places) const
{
    std::ofstream layout(m_dir / "profile" / "window_layout.ini");
    for (const WindowPlace& place : places)
        layout << "[Window][###" << place.identity << "]\nPos=" << place.x << "," << place.y << "\nSize=" << place.width
               << "," << place.height << "\nCollapsed=0\n\n";
}

void WalkFixture::SaveTiledDebuggerLayout() const
{
    // The main area starts under the menu bar and the toolbar, 70 pixels down.
    SaveWindowLayout({
        {"Amiga Emulator", 60, 60, 736, 670},
        {"CPU##debugger", 740, 80, 640, 400},
        {"Memory##debugger", 800, 80, 660, 560},
        {"Disassembly##debugger", 20, 500, 700, 400},
        {"Breakpoints##debugger", 800, 660, 520, 300},
        {"Annotations##memory", 800, 965, 560, 360},
        {"Custom Registers##debugger", 690, 100, 800, 500},
        {"CIA Registers##debugger", 690, 130, 800, 500},
        {"Copper##debugger", 690, 610, 700, 400},
        {"Display##debugger", 800, 100, 340, 200},
        {"Audio##debugger", 1145, 100, 350, 200},
        {"Sprites##debugger", 800, 310, 340, 400},
        {"Bitplanes##debugger", 1145, 310, 350, 400},
        {"Memory Map", 800, 720, 695, 320},
        {"OrlimarBitmaps##debugger", 10, 630, 640, 460},
        {"Frame Scrubber##debugger", 40, 730, 980, 300},
    });
}

void WalkFixture::TearDown()
{
    Probed() = {};
    LastSlowPress().reset();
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
