// The real program under its own Xvfb, used as a person would: File > Mount Host Directory > DH0 >
// Choose Directory... with the desktop's folder chooser (a stand-in zenity that answers with the
// folder), the folder's entries in the Documents panel, a row selected with the pointer, and a file
// made by another process showing up while the selection stays on its row. What the list holds is
// read from the rows the program writes for checking (VSL_FILE_LIST_DUMP); screenshots are kept.

#include "platform/ChildProcess.h"
#include "tests/shell/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kProgram = fs::path(VSL_BINARY_DIR) / "bin" / "vislanto";
const fs::path kScreenshots = fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";

// Places in a 1000x700 window whose top-left corner is at (100, 80).
constexpr int kMenuBarY = 90;
constexpr int kFileTitleX = 115;
constexpr int kMountRowY = 158;      // "Mount Host Directory" in the File menu
constexpr int kMountRowX = 150;
constexpr int kDriveRowX = 450;      // "DH0" in its submenu, same height
constexpr int kChooseRowX = 600;     // "Choose Directory..." in DH0's submenu, same height
constexpr int kRootArrowX = 155;     // the folder's own row, first in the list
constexpr int kRootRowY = 239;
constexpr int kRowHeight = 26;
constexpr int kRowTextX = 200;

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Lines of the rows file that name a path, "<path>\t<comment>" (the comment is the last cell).
std::vector<std::string> PathsWithComments(const std::string& rows)
{
    std::vector<std::string> out;
    std::istringstream in(rows);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            cells.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        cells.push_back(line.substr(start));
        if (cells.size() >= 7) out.push_back(cells[1] + "\t" + cells[6]);
    }
    return out;
}

class HostFolderProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_hostprog_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "dump");
        fs::create_directories(m_dir / "chooser");
        fs::create_directories(m_dir / "profile");
        fs::create_directories(kScreenshots);
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
        if (std::system("command -v xdotool >/dev/null && command -v import >/dev/null") != 0) {
            GTEST_SKIP() << "xdotool and ImageMagick are needed";
        }
        const std::string why = m_xvfb.Start("1600x1200x24");
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override
    {
        if (m_program.IsAlive()) {
            m_program.Kill();
            m_program.Reap();
        }
        fs::remove_all(m_dir);
    }

    static void Input(const std::string& arguments)
    {
        ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
    }
    static bool Screenshot(const std::string& name)
    {
        return std::system(("import -window root '" + (kScreenshots / name).string() + "' >/dev/null 2>&1").c_str()) == 0;
    }

    fs::path Rows() const { return m_dir / "dump" / "FileListView_1.txt"; }
    fs::path Selection() const { return m_dir / "dump" / "FileListView_1_selection.txt"; }

    fs::path m_dir;
    vsl::test::PrivateXvfb m_xvfb;
    vsl::platform::ChildProcess m_program;
};

TEST_F(HostFolderProgramTest, MountedFolderIsListedFollowsChangesAndKeepsTheSelection)
{
    // The folder: files, sub-folders, a link that stays inside, one that leaves, and two names that
    // differ only in case; beside it, what the outside link points at.
    const fs::path work = m_dir / "Work";
    fs::create_directories(work / "Sub" / "Deeper");
    fs::create_directories(m_dir / "outside");
    WriteText(m_dir / "outside" / "secret.txt", "not yours");
    WriteText(work / "alpha.txt", "alpha");
    WriteText(work / "Sub" / "inner.txt", "inner");
    WriteText(work / "README", "upper");
    WriteText(work / "readme", "lower");
    fs::create_symlink("Sub/inner.txt", work / "inlink");
    fs::create_symlink("../outside/secret.txt", work / "outlink");
    WriteText(m_dir / "chooser" / "zenity", "#!/bin/sh\necho \"$@\" >> '" + (m_dir / "chooser.log").string() +
                                                "'\necho '" + work.string() + "'\n");
    fs::permissions(m_dir / "chooser" / "zenity", fs::perms::owner_all);
    WriteText(m_dir / "profile" / "user_prefs.json",
              R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,"screenProfile":"hires",)"
              R"("showBlock":false,"showBlockDetails":false})");

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("PATH=", 0) != 0 && entry.rfind("VSL_FILE_LIST_DUMP=", 0) != 0) environment.push_back(entry);
    }
    environment.push_back("PATH=" + (m_dir / "chooser").string() + ":/usr/bin:/bin");
    environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    options.workdir = m_dir.string();
    int error = 0;
    ASSERT_TRUE(m_program.Spawn({kProgram.string(), "--profile", (m_dir / "profile").string()}, options, error)) << error;
    // The program writes the active document's id from its first frames on.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_dir / "dump" / "active.txt"); }, 60s)) << "no frames";

    // File > Mount Host Directory > DH0 > Choose Directory...; each submenu opens while the pointer
    // rests on its row, and the pointer moves along the row into it.
    for (int attempt = 0; attempt < 3 && !fs::exists(Rows()); ++attempt) {
        Input("mousemove " + std::to_string(kFileTitleX) + " " + std::to_string(kMenuBarY) + " click 1");
        std::this_thread::sleep_for(500ms);
        Input("mousemove " + std::to_string(kMountRowX) + " " + std::to_string(kMountRowY));
        std::this_thread::sleep_for(500ms);
        Input("mousemove " + std::to_string((kMountRowX + kDriveRowX) / 2) + " " + std::to_string(kMountRowY));
        Input("mousemove " + std::to_string(kDriveRowX) + " " + std::to_string(kMountRowY));
        std::this_thread::sleep_for(500ms);
        Input("mousemove " + std::to_string((kDriveRowX + kChooseRowX) / 2) + " " + std::to_string(kMountRowY));
        Input("mousemove " + std::to_string(kChooseRowX) + " " + std::to_string(kMountRowY));
        std::this_thread::sleep_for(300ms);
        Screenshot("host_folder_menu.png");
        Input("click 1");
        WaitFor([&] { return fs::exists(Rows()); }, 10s);
    }
    ASSERT_TRUE(fs::exists(Rows())) << "the folder did not open";
    EXPECT_NE(ReadText(m_dir / "chooser.log").find("--directory"), std::string::npos) << "not the folder chooser";

    const std::string rows = ReadText(Rows());
    const std::vector<std::string> listed = PathsWithComments(rows);
    for (const std::string& want : {
             std::string("Work/\t"), std::string("Work/alpha.txt\t"), std::string("Work/Sub/\t"),
             std::string("Work/Sub/inner.txt\t"), std::string("Work/Sub/Deeper/\t"), std::string("Work/inlink\t"),
             std::string("Work/outlink\tSymlink target outside document root"),
             std::string("Work/README\tAmiga case-insensitive name collision"),
             std::string("Work/readme\tAmiga case-insensitive name collision")}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), want), listed.end()) << want << "\n" << rows;
    }
    EXPECT_EQ(rows.find("secret"), std::string::npos) << "nothing behind the outside link is listed";

    // The folder's row opens it; its entries follow in the order of the rows file.
    Input("mousemove " + std::to_string(kRootArrowX) + " " + std::to_string(kRootRowY) + " click 1");
    std::vector<std::string> topLevel;
    for (const std::string& line : listed) {
        const std::string path = line.substr(0, line.find('\t'));
        if (path.rfind("Work/", 0) != 0) continue;
        std::string below = path.substr(std::string("Work/").size());
        if (!below.empty() && below.back() == '/') below.pop_back();
        if (!below.empty() && below.find('/') == std::string::npos) topLevel.push_back(path);
    }
    const auto at = std::find(topLevel.begin(), topLevel.end(), "Work/alpha.txt");
    ASSERT_NE(at, topLevel.end());
    const int rowY = kRootRowY + kRowHeight * (1 + static_cast<int>(at - topLevel.begin()));
    ASSERT_TRUE(WaitFor([&] {
        Input("mousemove " + std::to_string(kRowTextX) + " " + std::to_string(rowY) + " click 1");
        return WaitFor([&] { return ReadText(Selection()).find("\tWork/alpha.txt\n") != std::string::npos; }, 1s);
    })) << ReadText(Selection());
    Screenshot("host_folder_mounted.png");
    const std::string selectedBefore = ReadText(Selection());

    // Another process makes a file that sorts first: it shows up within two seconds, every number
    // after it moves, and the selection stays on alpha.txt.
    const auto made = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("sh -c 'echo new > \"" + (work / "Aardvark.txt").string() + "\"'").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return ReadText(Rows()).find("\tWork/Aardvark.txt\t") != std::string::npos; }, 10s));
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made);
    EXPECT_LE(shown.count(), 2000) << "the new file took " << shown.count() << " ms";
    EXPECT_TRUE(WaitFor([&] {
        const std::string now = ReadText(Selection());
        return now != selectedBefore && now.find("\tWork/alpha.txt\n") != std::string::npos;
    }, 5s)) << "selection: " << ReadText(Selection()) << " before: " << selectedBefore;
    std::this_thread::sleep_for(300ms);
    Screenshot("host_folder_refreshed.png");
}

}  // namespace
