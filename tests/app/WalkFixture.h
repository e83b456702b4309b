#pragma once
// The start-up and clean-up every real-input walk of the program shares: a private folder, the
// program's presence, xdotool, and a private 1600x1200 Xvfb; at the end the program killed and
// reaped and the folder removed. Pointer and keys go through xdotool; screenshots of the whole screen
// are read from the X server in this process, checked in memory and kept under the build's
// tests/screenshots.

#include "platform/ChildProcess.h"
#include "tests/app/ScreenGrab.h"
#include "tests/shell/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vsl::test {

// Where the walks place the program's window on the screen (its settings say windowX/windowY 50).
inline constexpr int kWindowX = 50;
inline constexpr int kWindowY = 50;

class WalkFixture : public ::testing::Test {
public:
    // The program under test and where screenshots go.
    static std::filesystem::path Program();
    static std::filesystem::path Screenshots();

    // Sends one xdotool command ("mousemove 10 20 click 1"); a failing command fails the test.
    static void Input(const std::string& arguments);
    // A press long enough for a frame to see both the press and the release (button 3: the right one).
    // With the program started with a dump folder, each step waits until a frame has taken the one
    // before (the pointer at its place, the button held, let go); otherwise it rests a fifth of a
    // second after each.
    static void SlowClick(int x, int y, int button = 1);
    // A drag from one place to another in steps moves with the button held, each step waiting (as
    // SlowClick's do) for the frame that took it; without the dump folder it rests between them.
    static void SlowDrag(int fromX, int fromY, int toX, int toY, int steps = 5, int button = 1);
    // A move of the pointer that, as SlowClick's steps do, waits until a frame of the program has
    // taken it and another has followed (a hover answers in that one).
    static void SlowMove(int x, int y);
    // A press held, and its release, each step waiting as SlowClick's do, for a drag whose moves
    // (SlowMove) the walk looks at before it lets go.
    static void SlowPress(int x, int y, int button = 1);
    static void SlowRelease(int button = 1);
    // The pointer moved a pixel and back, each move as SlowMove's: a paused program draws only on
    // events, so the frame that follows shows what the last input did.
    static void NudgePointer();
    // Sends keys through xdotool ("key shift+F5", "keydown shift") and waits until the program's
    // frames have taken `events` more key events (presses, releases and typed characters) and drawn
    // one frame after them; without a dump folder it rests a fifth of a second.
    static void PacedKeys(const std::string& keys, int events);
    // For a test that starts the program itself with a dump folder: SlowClick and SlowDrag wait for
    // the frames of the process pid from now on (an empty dump and 0: rest between steps again).
    static void WatchProgram(const std::filesystem::path& dump, pid_t pid);
    // Polls the condition until it holds (true) or the limit passes (false).
    static bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // Takes the whole screen as Screenshots()/name; false when the X server could not be read. The
    // file is written once a few newer pictures have been taken, or at the end of the test.
    static bool Screenshot(const std::string& name);
    // How many pixels of a rectangle ("WxH+X+Y") of a screenshot the test selects (from r, g and b, 0
    // to 1); -1 when there is no such picture or rectangle.
    static int PixelsWhere(const std::filesystem::path& png, const std::string& rectangle,
                           const std::function<bool(const PixelColour&)>& test);
    // How many pixels of a rectangle ("WxH+X+Y") differ between two screenshots; -1 when either
    // picture or the rectangle is missing.
    static int PixelsDiffering(const std::filesystem::path& a, const std::filesystem::path& b,
                               const std::string& rectangle);
    // The tab-separated cells of one line of the rows the program writes for checking (the line's
    // own end, "\n" or "\r\n", is not part of the last cell).
    static std::vector<std::string> Cells(const std::string& line);
    // A whole file as bytes; empty when it cannot be read.
    static std::string ReadText(const std::filesystem::path& path);
    // The lines of a program's log that say how its start went, for a failure message to lead with
    // (a CI log keeps only the first part of a long one): its servers' "listening" and "failed to
    // bind" lines, the start of its main loop and its errors (the first few of them).
    static std::string StartLines(const std::string& log);
    // Polls the condition every 20 ms, or twice as long as a check took when that is longer; false when
    // it still fails after `limit`.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Where the program drew a window this frame, in the program's window (add kWindowX, kWindowY for
    // the screen), from the "windows.txt" the program writes into `dump`; by the name after "###" in
    // its title (or its whole name). Width 0 when it is not drawn.
    struct DrawnWindow {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool focused = false;
    };
    static DrawnWindow WindowDrawn(const std::filesystem::path& dump, const std::string& name);
    // How many menus and submenus (popups) the program drew in its last frame, from the same file.
    static int PopupsDrawn(const std::filesystem::path& dump);
    // The name of the window drawn topmost at a point of the program's window (as WindowDrawn counts
    // it); empty when none is.
    static std::string WindowAt(const std::filesystem::path& dump, int x, int y);
    // Brings a drawn window to the front by a click on a part of its title bar no other window covers,
    // (the program's window at originX, originY on the screen) until the dump says it has the focus.
    // False when it is not drawn, a modal dialog is open or it never took the focus.
    static bool RaiseWindow(const std::filesystem::path& dump, const std::string& name, int originX = kWindowX,
                            int originY = kWindowY);
    // A slow click at a screen point that lies in the named window, which is raised first when another
    // window covers the point; false (and no click) when it cannot be uncovered.
    static bool ClickInWindow(const std::filesystem::path& dump, const std::string& name, int x, int y,
                              int originX = kWindowX, int originY = kWindowY);
    // This process's environment for the program, less the variables named ("PATH", ...).
    static std::vector<std::string> Environment(const std::vector<std::string>& without = {});
    // The program's arguments with "--http-port" and a free loopback port added when they name none:
    // a walk's program never tries the user's port (7474) beside the other walks. `port` gets the
    // port the program listens on (0 when the arguments chose their own).
    static std::vector<std::string> WithOwnHttpPort(std::vector<std::string> arguments, int* port = nullptr);

protected:
    // The folder is temp/<prefix>_<pid> with the given sub-folders made in it.
    WalkFixture(std::string prefix, std::vector<std::string> folders);

    void SetUp() override;
    void TearDown() override;

    // Starts the program (arguments from its path on; a wrapper such as stdbuf may come first) with its
    // window at 1500 x 1100, the block windows shut, the preference members extraPrefs adds
    // (",\"name\":value"...), its drawn windows dumped to m_dir/dump and its output in m_dir/stdout.txt;
    // `environment` as SpawnWithDump takes it.
    void LaunchWithDump(const std::string& extraPrefs, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {});
    // Starts the program as it stands in the profile, its drawn windows dumped to m_dir/dump and its
    // output in m_dir/stdout.txt; `environment` adds variables ("NAME=value") or replaces those named.
    void SpawnWithDump(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    // For a walk that starts the program itself with its dump in m_dir/dump: SlowClick waits for the
    // frames of m_program from now on (SpawnWithDump does this itself).
    void WatchPointer();
    // Saves a window layout in m_dir/profile that puts the emulator and the debugger windows side by
    // side at fixed places in the 1500 x 1100 window LaunchWithDump makes, as a user's saved layout
    // would: for walks about what the windows do rather than where they first open.
    void SaveTiledDebuggerLayout() const;
    // Saves a window layout in m_dir/profile that places each window named (by its identity, the part
    // of its title after "###") at its rectangle.
    struct WindowPlace {
        const char* identity;
        int x, y, width, height;
    };
    void SaveWindowLayout(const std::vector<WindowPlace>& places) const;

    // Why the walk cannot run on this machine beyond the tools every walk needs; empty when it can.
    virtual std::string Missing() const { return {}; }

    // A file the program wrote into m_dir/dump; empty before it is written.
    std::string Dump(const char* name) const { return ReadText(m_dir / "dump" / name); }
    // The cells of that file's first line whose first cell is key; empty when none is.
    std::vector<std::string> Line(const char* file, const std::string& key) const;
    // Clicks the switch that a line "KEY STATE X Y" of the dump file places, a few times if need be,
    // until its state reads 1; false when it never does.
    bool SwitchOnInDump(const char* file, const std::string& key) const;

    std::filesystem::path m_dir;
    PrivateXvfb m_xvfb;
    vsl::platform::ChildProcess m_program;
    int m_launchOutput = -1;
    // The HTTP API port SpawnWithDump gave the program (0 when its arguments named one).
    int m_httpPort = 0;

private:
    std::string m_prefix;
    std::vector<std::string> m_folders;
};

}  // namespace vsl::test
