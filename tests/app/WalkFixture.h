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
    static void SlowClick(int x, int y, int button = 1);
    // Polls the condition until it holds (true) or the limit passes (false).
    static bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // Takes the whole screen as Screenshots()/name; false when the X server could not be read. The
    // file is written once a few newer pictures have been taken, or at the end of the test.
    static bool Screenshot(const std::string& name);
    // How many pixels of a rectangle ("WxH+X+Y") of a screenshot the test selects (from r, g and b, 0
    // to 1); -1 when there is no such picture or rectangle.
    static int PixelsWhere(const std::filesystem::path& png, const std::string& rectangle,
                           const std::function<bool(const PixelColour&)>& test);
    // The tab-separated cells of one line of the rows the program writes for checking.
    static std::vector<std::string> Cells(const std::string& line);
    // A whole file as bytes; empty when it cannot be read.
    static std::string ReadText(const std::filesystem::path& path);
    // Polls the condition every 20 ms, or twice as long as a check took when that is longer; false when
    // it still fails after `limit`.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Brings the program's window `name` (its identity after "###") to the front by a click on a part
    // of it no window drawn later covers, its title bar when one is clear (the program's windows.txt
    // in the dump folder lists them back to front); false when it is not drawn or wholly covered.
    bool BringToFront(const std::string& name);
    // This process's environment for the program, less the variables named ("PATH", ...).
    static std::vector<std::string> Environment(const std::vector<std::string>& without = {});

protected:
    // The folder is temp/<prefix>_<pid> with the given sub-folders made in it.
    WalkFixture(std::string prefix, std::vector<std::string> folders);

    void SetUp() override;
    void TearDown() override;

    // Starts the program (arguments from its path on; a wrapper such as stdbuf may come first) with its
    // window at 1500 x 1100, the block windows shut, the preference members extraPrefs adds
    // (",\"name\":value"...), its drawn windows dumped to m_dir/dump and its output in m_dir/stdout.txt.
    void LaunchWithDump(const std::string& extraPrefs, const std::vector<std::string>& arguments);

    // Why the walk cannot run on this machine beyond the tools every walk needs; empty when it can.
    virtual std::string Missing() const { return {}; }

    // A file the program wrote into m_dir/dump; empty before it is written.
    std::string Dump(const char* name) const { return ReadText(m_dir / "dump" / name); }
    // The cells of that file's first line whose first cell is key; empty when none is.
    std::vector<std::string> Line(const char* file, const std::string& key) const;

    std::filesystem::path m_dir;
    PrivateXvfb m_xvfb;
    vsl::platform::ChildProcess m_program;
    int m_launchOutput = -1;

private:
    std::string m_prefix;
    std::vector<std::string> m_folders;
};

}  // namespace vsl::test
