// The real program under its own Xvfb, used as a person would: File > Mount Host Directory > DH0 >
// Choose Directory... with the desktop's folder chooser (a stand-in zenity that answers with the
// folder), the folder's entries in the Documents panel, a row selected with the pointer, and a file
// made by another process showing up while the selection stays on its row. An image's own toolbar:
// Import into the folder selected, Export saying in the list what it wrote. What the list holds is
// read from the rows the program writes for checking (VSL_FILE_LIST_DUMP); screenshots are kept.

#include "core/disk/DiskDocument.h"
#include "core/documents/SessionDocuments.h"
#include "core/documents/SessionSerializer.h"
#include "tests/app/WalkFixture.h"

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
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Places in a 1000x700 window whose top-left corner is at (100, 80).
constexpr int kMenuBarY = 90;
constexpr int kFileTitleX = 115;
constexpr int kMountRowY = 158;  // "Mount Host Directory" in the File menu
constexpr int kMountRowX = 150;
constexpr int kDriveRowX = 450;   // "DH0" in its submenu, same height
constexpr int kChooseRowX = 600;  // "Choose Directory..." in DH0's submenu, same height
constexpr int kRootArrowX = 155;  // the folder's own row, first in the list
// Below the folder's volume summary, which has one line more than an image's: the drive it is on.
constexpr int kRootRowY = 393;
constexpr int kRowHeight = 26;
constexpr int kRowTextX = 200;
constexpr int kFirstTabX = 150;   // tabs of the Documents panel: the image opened first
constexpr int kSecondTabX = 222;  // and the folder
constexpr int kTabY = 191;
constexpr int kImageFirstRowY = 373;  // an image's list has its volume summary above the rows

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Lines of the rows file that name a path, "<path>\t<comment>" (the comment is the last cell).
std::vector<std::string> PathsWithComments(const std::string& rows)
{
    std::vector<std::string> out;
    std::istringstream in(rows);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = vsl::test::WalkFixture::Cells(line);
        if (cells.size() >= 7) out.push_back(cells[1] + "\t" + cells[6]);
    }
    return out;
}

bool Same(const fs::path& a, const fs::path& b)
{
    return std::system(("cmp -s '" + a.string() + "' '" + b.string() + "'").c_str()) == 0;
}

class HostFolderProgramTest : public vsl::test::WalkFixture {
protected:
    HostFolderProgramTest() : WalkFixture("vsl_hostprog", {"dump", "chooser", "profile"}) {}

    fs::path Rows(int document = 1) const
    {
        return m_dir / "dump" / ("FileListView_" + std::to_string(document) + ".txt");
    }
    fs::path Selection(int document = 1) const
    {
        return m_dir / "dump" / ("FileListView_" + std::to_string(document) + "_selection.txt");
    }

    // A stand-in for the desktop's folder chooser that answers with folder, and a profile that
    // places the window and opens images writable.
    void PrepareChooserAndProfile(const fs::path& folder)
    {
        WriteText(m_dir / "chooser" / "zenity", "#!/bin/sh\necho \"$@\" >> '" + (m_dir / "chooser.log").string() +
                                                    "'\necho '" + folder.string() + "'\n");
        fs::permissions(m_dir / "chooser" / "zenity", fs::perms::owner_all);
        WriteText(m_dir / "profile" / "user_prefs.json",
                  R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,"screenProfile":"hires",)"
                  R"("showBlock":false,"showBlockDetails":false,"openImagesWriteProtected":false})");
    }

    // The program with the chooser first on its PATH and its rows written for checking; an image
    // path given opens at start-up as the first document.
    void StartProgram(const std::string& image = {})
    {
        std::vector<std::string> environment = Environment({"PATH", "VSL_FILE_LIST_DUMP"});
        environment.push_back("PATH=" + (m_dir / "chooser").string() + ":/usr/bin:/bin");
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.workdir = m_dir.string();
        std::vector<std::string> args{Program().string()};
        if (!image.empty()) args.push_back(image);
        args.push_back("--profile");
        args.push_back((m_dir / "profile").string());
        int error = 0;
        ASSERT_TRUE(m_program.Spawn(WithOwnHttpPort(args), options, error)) << error;
        WatchPointer();
        // The program writes the active document's id from its first frames on.
        ASSERT_TRUE(WaitFor([&] { return fs::exists(m_dir / "dump" / "active.txt"); }, 60s)) << "no frames";
    }

    // File > Mount Host Directory > DH0 > Choose Directory...; each submenu opens while the pointer
    // rests on its row, and the pointer moves along the row into it. True once the rows of the
    // document with that id exist.
    bool MountThroughMenu(int document)
    {
        for (int attempt = 0; attempt < 3 && !fs::exists(Rows(document)); ++attempt) {
            // Each menu drawn before the pointer goes on into it, and each move and click taken by a
            // frame before the next: a click sent in one go just after start-up is lost on a busy
            // machine, and the waits below then run out before the next try.
            const fs::path dump = m_dir / "dump";
            SlowClick(kFileTitleX, kMenuBarY);
            WaitFor([&] { return PopupsDrawn(dump) >= 1; }, 30s);
            SlowMove(kMountRowX, kMountRowY);
            WaitFor([&] { return PopupsDrawn(dump) >= 2; }, 30s);
            SlowMove((kMountRowX + kDriveRowX) / 2, kMountRowY);
            SlowMove(kDriveRowX, kMountRowY);
            WaitFor([&] { return PopupsDrawn(dump) >= 3; }, 30s);
            SlowMove((kDriveRowX + kChooseRowX) / 2, kMountRowY);
            SlowMove(kChooseRowX, kMountRowY);
            Screenshot("host_folder_menu.png");
            SlowClick(kChooseRowX, kMountRowY);
            WaitFor([&] { return fs::exists(Rows(document)); }, 10s);
        }
        return fs::exists(Rows(document));
    }

    // A click whose steps each wait for the frame that took them (the fixture's), with Ctrl held
    // around it when asked.
    static void SlowClick(int x, int y, bool ctrl = false)
    {
        if (ctrl) Input("keydown ctrl");
        WalkFixture::SlowClick(x, y);
        if (ctrl) Input("keyup ctrl");
    }
    fs::path VisibleRows(int document) const
    {
        return m_dir / "dump" / ("FileListView_" + std::to_string(document) + ".visible.txt");
    }
    // The key the rows file gives an entry ("Work/alpha.txt", or "emptyfile" in an image); empty when
    // it is not listed.
    std::string KeyOf(int document, const std::string& path) const
    {
        std::istringstream lines(ReadText(Rows(document)));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() >= 2 && cells[1] == path) return cells[0];
        }
        return {};
    }
    // The row the list draws an entry on now (0 the first drawn); -1 when it is not drawn.
    int DrawnRow(int document, const std::string& path) const
    {
        const std::string key = KeyOf(document, path);
        if (key.empty()) return -1;
        std::istringstream lines(ReadText(VisibleRows(document)));
        int row = 0;
        for (std::string line; std::getline(lines, line); ++row)
            if (line == key) return row;
        return -1;
    }
    bool Selected(int document, const std::string& path) const
    {
        const std::string key = KeyOf(document, path);
        std::istringstream lines(ReadText(Selection(document)));
        for (std::string line; std::getline(lines, line);)
            if (!key.empty() && line.rfind(key + "\t", 0) == 0) return true;
        return false;
    }
    // The folder's own row opened with a click on its arrow, clicked again until an entry inside it is
    // drawn (a click before the list drew the row lands elsewhere); false when it never is.
    bool OpenFolderRow(int document, const std::string& inside)
    {
        for (int attempt = 0; attempt < 4 && DrawnRow(document, inside) < 0; ++attempt) {
            SlowClick(kRootArrowX, kRootRowY);
            WaitFor([&] { return DrawnRow(document, inside) >= 0; }, 10s);
        }
        return DrawnRow(document, inside) >= 0;
    }
    // A click on an entry's name where the list draws it (its first row at firstRowY), again until the
    // selection holds it; with Ctrl it is added to the selection. False when it never does.
    bool SelectRow(int document, const std::string& path, int firstRowY, bool ctrl = false)
    {
        for (int attempt = 0; attempt < 3 && !Selected(document, path); ++attempt) {
            const int row = DrawnRow(document, path);
            if (row < 0) return false;
            SlowClick(kRowTextX, firstRowY + kRowHeight * row, ctrl);
            WaitFor([&] { return Selected(document, path); }, 10s);
        }
        return Selected(document, path);
    }
    static void CtrlKey(const std::string& key)
    {
        Input("keydown ctrl");
        Input("keydown " + key);
        std::this_thread::sleep_for(250ms);
        Input("keyup " + key);
        Input("keyup ctrl");
    }
    // A click on a button of a list's toolbar (or the report's dismiss button) where the list drew
    // it in the window at (100, 80); false when the list does not show it, or shows it disabled.
    bool ClickToolbar(int document, const std::string& name)
    {
        const std::string file = "FileListView_" + std::to_string(document) + ".toolbar.txt";
        const std::vector<std::string> cells = Line(file.c_str(), name);
        if (cells.size() < 4 || cells[3] != "1") return false;
        SlowClick(100 + std::stoi(cells[1]), 80 + std::stoi(cells[2]));
        return true;
    }
    std::string Report(int document) const
    {
        return ReadText(m_dir / "dump" / ("FileListView_" + std::to_string(document) + ".report.txt"));
    }
    bool WaitActive(int document)
    {
        return WaitFor([&] { return ReadText(m_dir / "dump" / "active.txt") == std::to_string(document) + "\n"; }, 10s);
    }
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
    PrepareChooserAndProfile(work);
    StartProgram();
    ASSERT_TRUE(MountThroughMenu(1)) << "the folder did not open";
    EXPECT_NE(ReadText(m_dir / "chooser.log").find("--directory"), std::string::npos) << "not the folder chooser";

    const std::vector<std::string> wanted{std::string("Work/\t"),
                                          std::string("Work/alpha.txt\t"),
                                          std::string("Work/Sub/\t"),
                                          std::string("Work/Sub/inner.txt\t"),
                                          std::string("Work/Sub/Deeper/\t"),
                                          std::string("Work/inlink\t"),
                                          std::string("Work/outlink\tSymlink target outside document root"),
                                          std::string("Work/README\tAmiga case-insensitive name collision"),
                                          std::string("Work/readme\tAmiga case-insensitive name collision")};
    // The rows file appears with the document; the folder is read after it, so its rows may come a
    // few frames later on a busy machine.
    std::string rows;
    std::vector<std::string> listed;
    WaitFor([&] {
        rows = ReadText(Rows());
        listed = PathsWithComments(rows);
        return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& want) {
            return std::find(listed.begin(), listed.end(), want) != listed.end();
        });
    });
    for (const std::string& want : wanted)
        EXPECT_NE(std::find(listed.begin(), listed.end(), want), listed.end()) << want << "\n" << rows;
    EXPECT_EQ(rows.find("secret"), std::string::npos) << "nothing behind the outside link is listed";

    // The folder's row opens it; alpha.txt's row, where the list draws it, selects it.
    ASSERT_TRUE(OpenFolderRow(1, "Work/alpha.txt")) << ReadText(VisibleRows(1)) << ReadText(Rows());
    ASSERT_TRUE(SelectRow(1, "Work/alpha.txt", kRootRowY)) << ReadText(Selection());
    EXPECT_EQ(ReadText(Selection()).find("\tWork/alpha.txt\n") != std::string::npos, true) << ReadText(Selection());
    Screenshot("host_folder_mounted.png");
    const std::string selectedBefore = ReadText(Selection());

    // Another process makes a file that sorts first: it shows up by itself (the folder is read again
    // every second; how soon is the benchmark's business, a busy machine only delays it). The list
    // changes in place: the entries already listed keep their numbers and the selection stays on
    // alpha.txt, as it was.
    const auto made = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("sh -c 'echo new > \"" + (work / "Aardvark.txt").string() + "\"'").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return ReadText(Rows()).find("\tWork/Aardvark.txt\t") != std::string::npos; }, 120s))
        << "the new file is not listed:\n"
        << ReadText(Rows());
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made);
    RecordProperty("new_file_listed_after_ms", static_cast<int>(shown.count()));
    // A move of the pointer taken by a later frame: the selection the listing's frame wrote after
    // the rows is on disk by then.
    SlowMove(kRowTextX + 400, kRootRowY + 8 * kRowHeight);
    EXPECT_EQ(ReadText(Selection()), selectedBefore);
    Screenshot("host_folder_refreshed.png");
}

// The clipboard road between an image and a folder: three files of a copy of testffs.adf into the
// folder (one of them under a new name, the folder already holding it), then a folder of the host
// into the image twice (the second as "Tree (1)"); the image is saved and read back with unadf.
TEST_F(HostFolderProgramTest, FilesCopyBetweenAnImageAndAFolderThroughTheClipboard)
{
    if (std::system("command -v unadf >/dev/null") != 0) GTEST_SKIP() << "unadf is needed";
    const fs::path work = m_dir / "Work";
    fs::create_directories(work / "Tree" / "Inner");
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    WriteText(work / "Tree" / "one.bin", bytes);
    WriteText(work / "Tree" / "Inner" / "two.txt", "two");
    WriteText(work / "secret.S", "already here");
    const fs::path image = m_dir / "disk.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", image);
    fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    const fs::path original = m_dir / "original";
    fs::create_directories(original);
    ASSERT_EQ(std::system(("cd '" + original.string() + "' && unadf '" + image.string() + "' >/dev/null 2>&1").c_str()),
              0);

    PrepareChooserAndProfile(work);
    StartProgram(image.string());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Rows(1)); }, 30s)) << "the image did not open";
    ASSERT_TRUE(MountThroughMenu(2)) << "the folder did not open";

    // In the image's tab: secret.S, then mod.And.DistantCall and emptyfile with Ctrl; Ctrl+C.
    SlowClick(kFirstTabX, kTabY);
    ASSERT_TRUE(WaitActive(1));
    // Each click is waited for before the next: a Ctrl-click that lands after the next one would
    // select the rows in another order or not at all.
    int expected = 0;
    for (const char* name : {"secret.S", "mod.And.DistantCall", "emptyfile"}) {
        ASSERT_FALSE(KeyOf(1, name).empty()) << name << "\n" << ReadText(Rows(1));
        ASSERT_TRUE(SelectRow(1, name, kImageFirstRowY, ++expected > 1)) << name << "\n" << ReadText(Selection(1));
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string selected = ReadText(Selection(1));
            return std::count(selected.begin(), selected.end(), '\n') == 3;
        },
        10s))
        << ReadText(Selection(1));
    Screenshot("host_folder_image_selected.png");
    CtrlKey("c");

    // In the folder's tab: its own row selected (the folder itself is the target); Ctrl+V.
    SlowClick(kSecondTabX, kTabY);
    ASSERT_TRUE(WaitActive(2));
    SlowClick(kRowTextX, kRootRowY);
    ASSERT_TRUE(WaitFor([&] { return ReadText(Selection(2)) == "0\tWork/\n"; }, 120s)) << ReadText(Selection(2));
    CtrlKey("v");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(work / "emptyfile"); }, 120s)) << "nothing was pasted";
    // The paste writes its files one by one, in an order of its own: all three are waited for.
    WaitFor(
        [&] {
            return Same(original / "secret.S", work / "secret (1).S") &&
                   Same(original / "mod.And.DistantCall", work / "mod.And.DistantCall") &&
                   Same(original / "emptyfile", work / "emptyfile");
        },
        30s);
    EXPECT_TRUE(Same(original / "secret.S", work / "secret (1).S"));
    EXPECT_EQ(ReadText(work / "secret.S"), "already here");
    EXPECT_TRUE(Same(original / "mod.And.DistantCall", work / "mod.And.DistantCall"));
    EXPECT_TRUE(Same(original / "emptyfile", work / "emptyfile"));
    ASSERT_TRUE(WaitFor([&] { return ReadText(Rows(2)).find("\tWork/secret (1).S\t") != std::string::npos; }, 120s));

    // The folder Tree into the image, twice: select its row, Ctrl+C, then the image's list, Ctrl+V,
    // and again.
    ASSERT_TRUE(OpenFolderRow(2, "Work/Tree/")) << ReadText(VisibleRows(2)) << ReadText(Rows(2));
    ASSERT_TRUE(SelectRow(2, "Work/Tree/", kRootRowY)) << ReadText(Selection(2));
    Screenshot("host_folder_tree_selected.png");
    CtrlKey("c");
    SlowClick(kFirstTabX, kTabY);
    ASSERT_TRUE(WaitActive(1));
    // A click on a file of the root gives the list the keyboard; with one entry selected the paste
    // goes to the folder holding it, with several to the root: the root either way.
    const int emptyRow = DrawnRow(1, "emptyfile");
    ASSERT_GE(emptyRow, 0) << ReadText(VisibleRows(1));
    SlowClick(kRowTextX, kImageFirstRowY + kRowHeight * emptyRow);
    ASSERT_TRUE(WaitFor([&] { return ReadText(Selection(1)).find("\tRoot/emptyfile\n") != std::string::npos; }, 120s))
        << ReadText(Selection(1));
    CtrlKey("v");
    ASSERT_TRUE(WaitFor([&] { return ReadText(Rows(1)).find("\tTree/Inner/two.txt\t") != std::string::npos; }, 120s))
        << ReadText(Rows(1));
    CtrlKey("v");
    ASSERT_TRUE(
        WaitFor([&] { return ReadText(Rows(1)).find("\tTree (1)/Inner/two.txt\t") != std::string::npos; }, 120s))
        << ReadText(Rows(1));
    Screenshot("host_folder_pasted_into_image.png");

    // Ctrl+S writes the image in place; unadf reads back what was pasted.
    const auto before = fs::last_write_time(image);
    CtrlKey("s");
    // Written beside the image and renamed over it: a new time is a whole file.
    ASSERT_TRUE(WaitFor([&] { return fs::last_write_time(image) != before; }, 120s)) << "the image was not saved";
    const fs::path saved = m_dir / "saved";
    fs::create_directories(saved);
    ASSERT_EQ(std::system(("cd '" + saved.string() + "' && unadf '" + image.string() + "' >/dev/null 2>&1").c_str()),
              0);
    for (const char* copy : {"Tree", "Tree (1)"}) {
        EXPECT_TRUE(Same(work / "Tree" / "one.bin", saved / copy / "one.bin")) << copy;
        EXPECT_TRUE(Same(work / "Tree" / "Inner" / "two.txt", saved / copy / "Inner" / "two.txt")) << copy;
    }
    EXPECT_TRUE(Same(original / "secret.S", saved / "secret.S")) << "a copy leaves the source as it was";
}

// The image's toolbar under real input. With the folder dir_2 selected, Import takes the host file
// the chooser answers into dir_2; with a file of the root selected, into the root beside it. With a
// file selected, Export writes it into the folder the chooser answers, and the list says under its
// toolbar what it wrote and where, also once the window is made smaller, until its dismiss button is
// clicked. Ctrl+S saves the image, and unadf finds the two imports where they were put; cmp finds the
// export equal to what unadf extracts.
TEST_F(HostFolderProgramTest, TheToolbarImportsIntoTheSelectedFolderAndExportSaysWhatItWrote)
{
    if (std::system("command -v unadf >/dev/null") != 0) GTEST_SKIP() << "unadf is needed";
    const fs::path image = m_dir / "disk.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", image);
    fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    const fs::path notes = m_dir / "notes.txt";
    WriteText(notes, "imported from the host\n");
    const fs::path exported = m_dir / "exported";
    fs::create_directories(exported);
    const fs::path answer = m_dir / "answer.txt";
    PrepareChooserAndProfile(m_dir);
    // The chooser answers whatever the walk wrote last; the Amiga Emulator window stays shut, off the
    // list.
    WriteText(m_dir / "chooser" / "zenity", "#!/bin/sh\ncat '" + answer.string() + "'\n");
    WriteText(m_dir / "profile" / "user_prefs.json",
              R"({"windowWidth":1480,"windowHeight":1000,"windowX":100,"windowY":80,"screenProfile":"hires",)"
              R"("showBlock":false,"showBlockDetails":false,"openImagesWriteProtected":false,"showEmulator":false})");
    StartProgram(image.string());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Rows(1)); }, 30s)) << "the image did not open";
    const auto listed = [&](const std::string& path) {
        return ReadText(Rows(1)).find("\t" + path + "\t") != std::string::npos;
    };

    struct Import {
        const char* select;  // the row selected before Import
        const char* lands;   // where the file is listed then
    };
    for (const Import& step : {Import{"dir_2/", "dir_2/notes.txt"}, Import{"secret.S", "notes.txt"}}) {
        SCOPED_TRACE(step.select);
        ASSERT_TRUE(SelectRow(1, step.select, kImageFirstRowY)) << ReadText(Selection(1));
        WriteText(answer, notes.string() + "\n");
        for (int attempt = 0; attempt < 3 && !listed(step.lands); ++attempt) {
            ASSERT_TRUE(ClickToolbar(1, "Import")) << Dump("FileListView_1.toolbar.txt");
            WaitFor([&] { return listed(step.lands); }, 10s);
        }
        ASSERT_TRUE(listed(step.lands)) << ReadText(Rows(1));
    }
    Screenshot("toolbar_imported.png");

    ASSERT_TRUE(SelectRow(1, "secret.S", kImageFirstRowY)) << ReadText(Selection(1));
    WriteText(answer, exported.string() + "\n");
    const std::string said = "Exported 'secret.S' to " + exported.string() + ".\n";
    for (int attempt = 0; attempt < 3 && Report(1) != said; ++attempt) {
        ASSERT_TRUE(ClickToolbar(1, "Export")) << Dump("FileListView_1.toolbar.txt");
        WaitFor([&] { return Report(1) == said; }, 10s);
    }
    ASSERT_EQ(Report(1), said);
    ASSERT_TRUE(WaitFor([&] { return Screenshot("toolbar_export_report.png"); }));
    const fs::path original = m_dir / "original";
    fs::create_directories(original);
    ASSERT_EQ(std::system(("cd '" + original.string() + "' && unadf '" + image.string() + "' >/dev/null 2>&1").c_str()),
              0);
    EXPECT_TRUE(Same(original / "secret.S", exported / "secret.S"));

    // A smaller window keeps the line; its dismiss button, where the list now draws it, takes it away.
    Input("search --name VISLanto windowsize 900 640");
    // Drawn out to the new edge (a corner just inside lit, the bare root window's black beyond it).
    const auto lit = [&](const char* rectangle) {
        return PixelsWhere(Screenshots() / "toolbar_export_report_small.png", rectangle,
                           [](const vsl::test::PixelColour& c) { return c.r + c.g + c.b > 0; });
    };
    ASSERT_TRUE(WaitFor([&] {
        return Screenshot("toolbar_export_report_small.png") && lit("20x20+975+695") > 0 && lit("40x40+1010+730") == 0;
    })) << "the window was not drawn at its new size";
    EXPECT_EQ(Report(1), said);
    for (int attempt = 0; attempt < 3 && Report(1) != "\n"; ++attempt) {
        ASSERT_TRUE(ClickToolbar(1, "DismissReport")) << Dump("FileListView_1.toolbar.txt");
        WaitFor([&] { return Report(1) == "\n"; }, 10s);
    }
    EXPECT_EQ(Report(1), "\n");
    EXPECT_TRUE(Line("FileListView_1.toolbar.txt", "DismissReport").empty());

    const auto saved = fs::last_write_time(image);
    CtrlKey("s");
    ASSERT_TRUE(WaitFor([&] { return fs::last_write_time(image) != saved; }, 120s)) << "the image was not saved";
    const fs::path listing = m_dir / "unadf.txt";
    ASSERT_EQ(std::system(("unadf -r -l '" + image.string() + "' > '" + listing.string() + "'").c_str()), 0);
    const std::string names = ReadText(listing);
    EXPECT_NE(names.find("  dir_2/notes.txt\n"), std::string::npos) << names;
    EXPECT_NE(names.find("  notes.txt\n"), std::string::npos) << names;
    const fs::path inFolder = m_dir / "in_folder.txt";
    ASSERT_EQ(std::system(("unadf -p '" + image.string() + "' dir_2/notes.txt > '" + inFolder.string() + "'").c_str()),
              0);
    EXPECT_TRUE(Same(notes, inFolder));
}

// A session whose host folder has moved since it was saved, opened from the command line: the folder's
// list says it is unavailable and offers Locate..., pressed with the pointer while the desktop's folder
// chooser (a stand-in zenity) answers. A plain file is refused with the restore's own sentence in the
// error box, the list still waiting and the settings file as it was (cmp); the folder where it went,
// holding a file more than when the session was saved, is then shown with the line "Directory
// contents changed since this session was saved." under its summary. Screenshots are kept.
TEST_F(HostFolderProgramTest, AMovedFolderLocatedAfterItsSessionSaysItChangedSinceTheSession)
{
    const fs::path folder = m_dir / "Work";
    const fs::path moved = m_dir / "Moved Work";
    fs::create_directories(folder);
    WriteText(folder / "notes.txt", "notes\n");
    const fs::path session = m_dir / "work.visl";
    {
        vsl::core::DiskDocument document;
        document.id = 1;
        document.kind = vsl::core::DocumentKind::HostDirectory;
        document.path = folder.string();
        document.hostDirectory = std::make_unique<vsl::core::HostDirectoryDocument>();
        std::string error;
        ASSERT_TRUE(document.hostDirectory->Open(folder, true, error)) << error;
        vsl::core::VislSession saved;
        saved.documents.push_back(vsl::core::SessionDocuments::Capture(document));
        saved.documents.back().name = "Work";
        saved.activeDocumentId = 1;
        ASSERT_TRUE(vsl::core::SessionSerializer::Write(session.string(), saved, error)) << error;
    }
    fs::rename(folder, moved);
    WriteText(moved / "added.txt", "added since\n");
    WriteText(m_dir / "plain.txt", "a file, not a folder\n");
    PrepareChooserAndProfile(m_dir / "plain.txt");
    ASSERT_NO_FATAL_FAILURE(StartProgram(session.string()));
    const auto banner = [&] { return ReadText(m_dir / "dump" / "FileListView_1.banner.txt"); };
    const auto content = [&] { return ReadText(m_dir / "dump" / "FileListView_1.content.txt"); };
    const auto error = [&] { return ReadText(m_dir / "dump" / "error.txt"); };
    // Locate... as the banner last drew it, clicked until `done` (a slow frame may miss a click).
    const auto locate = [&](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
            const std::string text = banner();
            const size_t at = text.find("\nLocate...\t");
            if (at == std::string::npos) {
                WaitFor(done, 5s);
                continue;
            }
            std::istringstream cells(text.substr(at + 11));
            int x = 0, y = 0;
            cells >> x >> y;
            SlowClick(100 + x, 80 + y);
            WaitFor(done, 10s);
        }
        return done();
    };
    ASSERT_TRUE(WaitFor([&] { return banner().find("\nLocate...\t") != std::string::npos; }, 60s)) << banner();
    const std::string prefs = ReadText(m_dir / "profile" / "user_prefs.json");

    const std::string refusal =
        "Session restore: unable to locate directory: host directory is missing or is not a directory\n";
    ASSERT_TRUE(locate([&] { return error() == refusal; })) << error();
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "Error").width > 0; })) << error();
    // On the screen: the box's blue title bar in the picture taken.
    ASSERT_TRUE(WaitFor([&] {
        const DrawnWindow box = WindowDrawn(m_dir / "dump", "Error");
        if (box.width <= 0 || !Screenshot("host_folder_locate_refused.png")) return false;
        const std::string title =
            std::to_string(box.width) + "x16+" + std::to_string(100 + box.x) + "+" + std::to_string(80 + box.y + 2);
        return PixelsWhere(Screenshots() / "host_folder_locate_refused.png", title,
                           [](const vsl::test::PixelColour& c) { return c.b > c.r + 0.25; }) > box.width * 4;
    }));
    EXPECT_NE(banner().find("title\tDirectory unavailable\n"), std::string::npos) << banner();
    EXPECT_EQ(ReadText(m_dir / "profile" / "user_prefs.json"), prefs);
    EXPECT_EQ(ReadText(m_dir / "plain.txt"), "a file, not a folder\n");
    for (int attempt = 0; attempt < 5 && error() != "\n"; ++attempt) {
        Input("key Return");
        WaitFor([&] { return error() == "\n"; }, 5s);
    }
    ASSERT_EQ(error(), "\n");

    WriteText(m_dir / "chooser" / "zenity", "#!/bin/sh\necho '" + moved.string() + "'\n");
    const std::string changed = "Directory contents changed since this session was saved.\n";
    ASSERT_TRUE(locate([&] { return content() == changed; })) << content() << banner();
    ASSERT_TRUE(WaitFor([&] { return ReadText(Rows()).find("added.txt") != std::string::npos; })) << ReadText(Rows());
    EXPECT_EQ(banner(), "");
    Input("mousemove 20 1100");
    ASSERT_TRUE(WaitFor([&] { return Screenshot("host_folder_located_changed.png"); }));
}

}  // namespace
