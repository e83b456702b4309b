// The main menu in real ImGui frames: shortcuts with exact modifiers, once per press; rows that
// run their callbacks and disabled rows that do not; recent entries and "Path Not Found"; the open
// dialog; the workspace switcher.

#include "MenuDriver.h"

#include "ui/menu/FileDialog.h"
#include "ui/menu/OpenFileChooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::test::MenuDriver;
using vsl::ui::FileDialog;
using vsl::ui::FileDialogResult;
using vsl::ui::MainLayout;

namespace {

// Fixture that draws the real menu over a context whose callbacks only count or record. Tests
// change the context between frames, and the next frame sees the change because the body reads it
// through this.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs once per driver frame. Draw stands left of the || so that it is still called after
        // exitReturned has become true; the other way round, short-circuiting would stop drawing
        // the menu. The chooser draws after the layout.
        driver.SetBody([this] {
            exitReturned = layout.Draw(context) || exitReturned;
            chooser.Draw();
        });
        // onOpenFile is read when the row or key is used, not now, so it does not matter that it
        // is assigned further down.
        context.file.onChooseFile = [this] { chooser.Choose(context.file.onOpenFile); };
        // Makes a callback that counts under the given name. It keeps only the pointer, which is
        // fine for the string literals used here.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        context.file.onSaveDiskImage = count("save");
        context.search.onFind = count("find");
        context.search.onFindNext = count("findNext");
        context.search.onFindPrevious = count("findPrevious");
        context.file.onExit = count("exit");
        context.emulator.onTogglePause = count("pause");
        context.emulator.onToggleTurbo = count("turbo");
        context.emulator.onStepFrame = count("stepFrame");
        context.emulator.onStepFrameBack = count("stepFrameBack");
        context.emulator.onStepInstruction = count("stepInstruction");
        context.editMenu.onRename = count("rename");
        context.editMenu.onDelete = count("delete");
        // The step becomes part of the name, so the direction is checked too: "textSize1",
        // "textSize-1" or "textSize0".
        context.view.onStepTextSize = [this](int step) { ++calls["textSize" + std::to_string(step)]; };
        context.file.onOpenFile = [this](const std::string& path) { opened.push_back(path); };
        // Drive and path are joined into one string, such as "1:/some/folder", so a single
        // comparison covers both.
        context.file.onMountHostDirectory = [this](int drive, const std::string& path) {
            mounted.push_back(std::to_string(drive) + ":" + path);
        };
        context.search.advancedFindOpen = &advancedFind;
        context.search.onAdvancedFindOpened = count("advancedOpened");
        // One frame without input, so the menu has been drawn before a test presses or clicks
        // anything.
        driver.Frame();
    }
    // The hook is static and outlives the fixture; left in place, it would answer the dialogs of
    // the next test.
    void TearDown() override { FileDialog::SetHook({}); }

    // Looks before it indexes, because operator[] would add an entry for a callback that has never
    // run.
    int Calls(const std::string& name) { return calls.count(name) ? calls[name] : 0; }

    MainLayout::DrawContext context;
    MainLayout layout;
    vsl::ui::OpenFileChooser chooser;  // without a task queue: the chooser answers within the frame
    MenuDriver driver;
    std::map<std::string, int> calls;
    std::vector<std::string> opened;
    std::vector<std::string> mounted;
    bool advancedFind = false;
    // Stays true once any frame has asked to quit, so a test can check it after several frames.
    bool exitReturned = false;
};

// One key press with its exact modifiers and the single callback it may cause.
struct ShortcutCase {
    const char* name;
    int key;
    bool ctrl, shift, alt;
    const char* expected;  // callback that must run once; null: none may run
};

TEST_F(MainMenuTest, ShortcutsNeedExactModifiersAndActOncePerPress)
{
    // Everything the shortcuts depend on is switched on, so a row that expects no callback can
    // only be explained by its modifiers.
    context.hasUnsavedChanges = true;
    context.hasDiskImageLoaded = true;
    context.emulator.emulatorRunning = true;
    context.editMenu.canRename = true;
    context.editMenu.canDelete = true;
    // Shift selects the second action on F3, F5 and F6, but with Ctrl and the = key it changes
    // nothing: both forms enlarge the text. Ctrl+Shift+S expects silence because it must not count
    // as Ctrl+S with a spare modifier.
    const ShortcutCase cases[] = {
        {"Ctrl+S", GLFW_KEY_S, true, false, false, "save"},
        {"Ctrl+Shift+S", GLFW_KEY_S, true, true, false, nullptr},
        {"Ctrl+F", GLFW_KEY_F, true, false, false, "find"},
        {"Ctrl+Alt+F", GLFW_KEY_F, true, false, true, nullptr},
        {"F3", GLFW_KEY_F3, false, false, false, "findNext"},
        {"Shift+F3", GLFW_KEY_F3, false, true, false, "findPrevious"},
        {"F2", GLFW_KEY_F2, false, false, false, "rename"},
        {"Shift+F2", GLFW_KEY_F2, false, true, false, nullptr},
        {"Del", GLFW_KEY_DELETE, false, false, false, "delete"},
        {"Ctrl+=", GLFW_KEY_EQUAL, true, false, false, "textSize1"},
        {"Ctrl+Shift+=", GLFW_KEY_EQUAL, true, true, false, "textSize1"},
        {"Ctrl+keypad +", GLFW_KEY_KP_ADD, true, false, false, "textSize1"},
        {"Ctrl+-", GLFW_KEY_MINUS, true, false, false, "textSize-1"},
        {"Ctrl+0", GLFW_KEY_0, true, false, false, "textSize0"},
        {"plain =", GLFW_KEY_EQUAL, false, false, false, nullptr},
        {"F5", GLFW_KEY_F5, false, false, false, "pause"},
        {"Shift+F5", GLFW_KEY_F5, false, true, false, "turbo"},
        {"Ctrl+F5", GLFW_KEY_F5, true, false, false, nullptr},
        {"F6", GLFW_KEY_F6, false, false, false, "stepFrame"},
        {"Shift+F6", GLFW_KEY_F6, false, true, false, "stepFrameBack"},
        {"F7", GLFW_KEY_F7, false, false, false, "stepInstruction"},
    };
    for (const ShortcutCase& c : cases) {
        // Without this the total below would include the callbacks of earlier rows.
        calls.clear();
        driver.Press(c.key, c.ctrl, c.shift, c.alt);
        int total = 0;
        // Summed over all names, so a press that also sets off some other callback is caught, not
        // just one that misses its own.
        for (const auto& [name, count] : calls) total += count;
        if (c.expected == nullptr) {
            EXPECT_EQ(total, 0) << c.name;
        } else {
            EXPECT_EQ(total, 1) << c.name;
            EXPECT_EQ(Calls(c.expected), 1) << c.name;
        }
    }
}

TEST_F(MainMenuTest, HeldKeyStepsOnceAndConditionsGateTheKeys)
{
    context.emulator.emulatorRunning = true;
    // Set directly instead of through Press, so the key stays down for all 30 frames below.
    ImGui::GetIO().KeysDown[GLFW_KEY_F6] = true;
    driver.Frames(30);
    ImGui::GetIO().KeysDown[GLFW_KEY_F6] = false;
    // A frame with the key up, so the next Press counts as a new one.
    driver.Frame();
    EXPECT_EQ(Calls("stepFrame"), 1);

    context.emulator.emulatorRunning = false;
    context.hasUnsavedChanges = false;
    driver.Press(GLFW_KEY_F6);
    driver.Press(GLFW_KEY_S, true);
    // Still 1 from the held key above: with no emulator running, the second press of F6 added
    // nothing.
    EXPECT_EQ(Calls("stepFrame"), 1);
    EXPECT_EQ(Calls("save"), 0);

    // The emulator holding the keyboard gets F5 alone.
    context.emulator.emulatorRunning = true;
    // The emulator is running again, so the captured keyboard is the only thing left that can keep
    // F5 from pausing.
    context.emulatorInputCaptured = true;
    driver.Press(GLFW_KEY_F5);
    EXPECT_EQ(Calls("pause"), 0);
}

// The two ways out exclude each other: with unsaved changes onExit is called and Draw does not ask
// to quit; without them Draw returns true and onExit stays silent.
TEST_F(MainMenuTest, AltF4AsksAboutUnsavedChangesOrQuits)
{
    context.hasUnsavedChanges = true;
    driver.Press(GLFW_KEY_F4, false, false, true);
    EXPECT_EQ(Calls("exit"), 1);
    EXPECT_FALSE(exitReturned);

    context.hasUnsavedChanges = false;
    driver.Press(GLFW_KEY_F4, false, false, true);
    // Still the one call from the first press.
    EXPECT_EQ(Calls("exit"), 1);
    EXPECT_TRUE(exitReturned);
}

TEST_F(MainMenuTest, ShortcutPressedWhileItsMenuIsOpenActsOnce)
{
    context.hasDiskImageLoaded = true;
    // With the Search menu open, both the shortcut handling and the row drawn for the same command
    // could react to the key; the count must still be 1.
    ASSERT_TRUE(driver.OpenMenu("Search"));
    ASSERT_TRUE(MenuDriver::PopupOpen("##Menu_00"));
    driver.Press(GLFW_KEY_F, true);
    EXPECT_EQ(Calls("find"), 1);
    // Ctrl+Shift+F sets the flag behind advancedFindOpen and reports the opening once.
    driver.Press(GLFW_KEY_F, true, true);
    EXPECT_TRUE(advancedFind);
    EXPECT_EQ(Calls("advancedOpened"), 1);
}

TEST_F(MainMenuTest, RowsRunTheirCallbackOnlyWhileEnabled)
{
    context.hasUnsavedChanges = false;
    ASSERT_TRUE(driver.OpenMenu("File"));
    // ClickLabel succeeds because the row is found and clicked; that the row is disabled shows
    // only in the count below.
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Save Disk Image"));
    EXPECT_EQ(Calls("save"), 0);

    context.hasUnsavedChanges = true;
    driver.Frame();
    // The menu may still be open after the click on the disabled row. Opening it again is only
    // done when needed, so the test does not depend on which it is.
    if (!MenuDriver::PopupOpen("##Menu_00")) {
        ASSERT_TRUE(driver.OpenMenu("File"));
    }
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Save Disk Image"));
    EXPECT_EQ(Calls("save"), 1);

    // A row whose service is missing is drawn disabled and does nothing.
    context.hasDiskImageLoaded = true;
    // The disk condition holds, so the empty callback alone has to disable the row.
    context.search.onFindNext = nullptr;
    ASSERT_TRUE(driver.OpenMenu("Search"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Find Next"));
    EXPECT_TRUE(MenuDriver::PopupOpen("##Menu_00")) << "a disabled row keeps its menu open";
    // Calling an empty std::function throws, so getting past this press is the check: the shortcut
    // must test the callback just as the row does.
    driver.Press(GLFW_KEY_F3);
}

// Every row that depends on the program's state, as a table: disabled while its condition is false
// (its service being there), enabled once it holds.
TEST_F(MainMenuTest, RowsFollowTheirEnableRules)
{
    const auto noop = [] {};
    for (auto* action :
         {&context.file.onSaveDiskImageAs, &context.file.onSaveSession, &context.file.onSaveSessionAs,
          &context.file.onCloseDocument, &context.file.onCloseAllDocuments, &context.editMenu.onNewFolder,
          &context.editMenu.onPermissions, &context.editMenu.onScrub, &context.editMenu.onRestore,
          &context.editMenu.onExport, &context.emulator.onRun, &context.emulator.onStop, &context.emulator.onReset,
          &context.emulator.onEjectDisk, &context.emulator.onStepOver, &context.search.onFindInMemory,
          &context.search.onFindNextInMemory}) {
        *action = noop;
    }
    // Set apart from the loop because the pointers in its list must all have one type, and this
    // callback takes arguments.
    context.disk.onFormatDisk = [](const std::string&, bool) {};
    struct Row {
        const char* menu;
        const char* label;
        // Points into the context of the fixture, so writing through it changes what the next
        // frame draws.
        bool* condition;
    };
    MainLayout::DrawContext& c = context;
    const Row rows[] = {
        {"File", "Save Disk Image", &c.hasUnsavedChanges},
        {"File", "Save Disk Image As...", &c.hasDiskImageLoaded},
        {"File", "Save Session", &c.hasFileLoaded},
        {"File", "Save Session As...", &c.hasFileLoaded},
        {"File", "Close Document", &c.hasFileLoaded},
        {"File", "Close All Documents", &c.hasFileLoaded},
        {"Edit", "New Folder", &c.editMenu.canNewFolder},
        {"Edit", "Rename", &c.editMenu.canRename},
        {"Edit", "Permissions", &c.editMenu.canPermissions},
        {"Edit", "Delete", &c.editMenu.canDelete},
        {"Edit", "Scrub", &c.editMenu.canScrub},
        {"Edit", "Restore", &c.editMenu.canRestore},
        {"Edit", "Export...", &c.editMenu.canExport},
        {"Search", "Find...", &c.hasDiskImageLoaded},
        {"Search", "Find Next", &c.hasDiskImageLoaded},
        {"Search", "Find Previous", &c.hasDiskImageLoaded},
        {"Search", "Advanced Find...", &c.hasDiskImageLoaded},
        {"Emulator", "Run", &c.emulator.canRun},
        {"Emulator", "Pause", &c.emulator.emulatorRunning},
        {"Emulator", "Stop", &c.emulator.emulatorRunning},
        {"Emulator", "Reset", &c.emulator.emulatorRunning},
        {"Emulator", "Eject Disk", &c.emulator.emulatorRunning},
        {"Emulator", "Turbo", &c.emulator.emulatorRunning},
        {"Emulator", "Step Frame", &c.emulator.emulatorRunning},
        {"Emulator", "Step Frame Back", &c.emulator.emulatorRunning},
        {"Emulator", "Step Instruction", &c.emulator.emulatorRunning},
        {"Emulator", "Step Over", &c.emulator.emulatorRunning},
        {"Disk", "Format Disk Image...", &c.disk.canFormatDisk},
        {"Search", "Find in Memory...", &c.search.memorySearchable},
        {"Search", "Find Next in Memory", &c.search.memorySearchable},
    };
    // Each row leaves its flag at false, so a flag switched on for one row cannot enable a later
    // one that should depend on another.
    for (const Row& row : rows) {
        for (const bool condition : {false, true}) {
            *row.condition = condition;
            ASSERT_TRUE(driver.OpenMenu(row.menu)) << row.menu;
            // The row is hovered and not clicked, so that an enabled one does not run its command
            // and change the state under test.
            ASSERT_TRUE(driver.Hover(MenuDriver::MenuWindowName(0).c_str(), [&row](ImGuiWindow* w) {
                return MenuDriver::IdIn(w, row.label);
            })) << row.label;
            // ImGui notes here whether the item under the mouse is disabled, so the row's state
            // can be read without activating it.
            EXPECT_EQ(ImGui::GetCurrentContext()->HoveredIdDisabled, !condition) << row.label << " " << condition;
            driver.Click(ImVec2(700.0f, 700.0f));  // closes the menu
        }
        *row.condition = false;
    }
}

// Choosing the row behaves like Alt+F4 without unsaved changes: Draw returns true and onExit is
// not called.
TEST_F(MainMenuTest, ExitRowFollowsTheExitRule)
{
    ASSERT_TRUE(driver.OpenMenu("File"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Exit"));
    EXPECT_TRUE(exitReturned);
    EXPECT_EQ(Calls("exit"), 0);
}

// Adds real files to the menu fixture, since the recent entries are checked against the file
// system when they are chosen.
class RecentPathsTest : public MainMenuTest {
protected:
    void SetUp() override
    {
        MainMenuTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("vsl_menu_recent_" + std::to_string(getpid()));
        // Clears what an aborted run with the same process id may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "folder");
        // The temporary stream is destroyed at the end of the statement, which closes the file, so
        // it is on disk before a test looks for it.
        std::ofstream(dir / "disk.adf") << "x";
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        MainMenuTest::TearDown();
    }
    // Walks from File down to one recent entry. At level 2 the entries hang directly under the
    // first submenu, in menu window 1; at level 3 the path goes on through a drive and "Recents"
    // to window 3. It returns false at the first step that cannot be found, so the caller's ASSERT
    // stops there.
    bool ClickRecent(const char* submenuPath0, const char* submenuPath1, int level, int index, const std::string& label)
    {
        if (!driver.OpenMenu("File")) return false;
        if (!driver.ClickLabel(MenuDriver::MenuWindowName(0), submenuPath0)) return false;
        if (submenuPath1 != nullptr && !driver.ClickLabel(MenuDriver::MenuWindowName(1), submenuPath1)) return false;
        if (level == 3 && !driver.ClickLabel(MenuDriver::MenuWindowName(2), "Recents")) return false;
        const std::string window = MenuDriver::MenuWindowName(level == 3 ? 3 : 1);
        // The id is built from both index and label, so the entry must stand at exactly that
        // position in the list.
        return driver.ClickItem(window.c_str(),
                                [index, &label](ImGuiWindow* w) { return MenuDriver::IdIn(w, index, label.c_str()); });
    }
    fs::path dir;
};

TEST_F(RecentPathsTest, ExistingFileOpensAndMissingOneAsksFirst)
{
    const std::string existing = (dir / "disk.adf").string();
    const std::string missing = (dir / "gone.adf").string();
    // The missing path comes first, so it is index 0 and the existing one index 1 in the clicks
    // below.
    context.file.recentFiles = {missing, existing};

    ASSERT_TRUE(ClickRecent("Open Recents", nullptr, 2, 1, existing));
    ASSERT_EQ(opened, std::vector<std::string>{existing});

    ASSERT_TRUE(ClickRecent("Open Recents", nullptr, 2, 0, missing));
    // Gives the popup the frame it needs to appear after the click that asks for it.
    driver.Frame();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(MenuDriver::PopupOpen("Path Not Found"));
    EXPECT_FALSE(layout.PathNotFound().IsDirectory());
    EXPECT_EQ(layout.PathNotFound().Path(), missing);
    ASSERT_TRUE(driver.ClickLabel("Path Not Found", "OK"));
    EXPECT_FALSE(MenuDriver::PopupOpen("Path Not Found"));
    // Closing the popup also clears the remembered path.
    EXPECT_TRUE(layout.PathNotFound().Path().empty());
}

TEST_F(RecentPathsTest, RecentFolderThatIsNowAFileIsReportedAsDirectory)
{
    const std::string folder = (dir / "folder").string();
    const std::string file = (dir / "disk.adf").string();
    // The first entry exists on disk but is a file, so a check for mere existence would let it
    // through and try to mount it.
    context.file.recentDirectories = {file, folder};

    ASSERT_TRUE(ClickRecent("Mount Host Directory", "DH1", 3, 1, folder));
    // DH1 must arrive as drive 1, together with the chosen folder.
    EXPECT_EQ(mounted, std::vector<std::string>{"1:" + folder});

    ASSERT_TRUE(ClickRecent("Mount Host Directory", "DH0", 3, 0, file));
    driver.Frame();
    EXPECT_EQ(mounted.size(), 1u);
    EXPECT_TRUE(MenuDriver::PopupOpen("Path Not Found"));
    EXPECT_TRUE(layout.PathNotFound().IsDirectory());
}

TEST_F(MainMenuTest, OpenDialogPassesTheChoiceAndReleasesHeldKeys)
{
    std::vector<FileDialog::Kind> asked;
    FileDialog::SetHook([&](FileDialog::Kind kind) {
        asked.push_back(kind);
        return FileDialogResult{FileDialogResult::Status::Chosen, "/tmp/chosen.adf", ""};
    });
    ImGuiIO& io = ImGui::GetIO();
    // Ctrl and O are set by hand and nothing here releases them, so the checks below see whether
    // the program itself did after the dialog closed.
    driver.SetModifiers(true, false, false, false);
    io.KeysDown[GLFW_KEY_O] = true;
    driver.Frame();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/chosen.adf"});
    EXPECT_FALSE(io.KeysDown[GLFW_KEY_O]) << "keys held during the dialog must not stay down";
    EXPECT_FALSE(io.KeyCtrl);

    // A cancelled dialog must not reach onOpenFile, not even with an empty path, so opened keeps
    // its single entry.
    FileDialog::SetHook([](FileDialog::Kind) { return FileDialogResult{FileDialogResult::Status::Cancelled, "", ""}; });
    driver.Press(GLFW_KEY_O, true);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(MainMenuTest, WithoutADesktopDialogTheProgramAsksForThePathItself)
{
    // Unavailable differs from Cancelled: the user has not decided anything yet, so the program's
    // own "Open File" popup has to ask.
    FileDialog::SetHook([](FileDialog::Kind) {
        return FileDialogResult{FileDialogResult::Status::Unavailable, "", "none"};
    });
    ASSERT_TRUE(driver.OpenMenu("File"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Open Disk Image..."));
    driver.Frame();
    ASSERT_TRUE(MenuDriver::PopupOpen("Open File"));
    driver.Frames(2);  // the path field takes the keyboard focus
    // The characters are queued and go to the focused field in the next frame, so they must not be
    // sent before the field has the focus.
    ImGui::GetIO().AddInputCharactersUTF8("/tmp/typed.adf");
    driver.Frame();
    // Enter in the path field confirms it; no button is clicked.
    driver.Press(GLFW_KEY_ENTER);
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/typed.adf"});
    EXPECT_FALSE(MenuDriver::PopupOpen("Open File"));
}

class SwitcherTest : public MainMenuTest {
protected:
    void SetUp() override
    {
        MainMenuTest::SetUp();
        context.workspaceMenu.names = {"A", "B", "C"};
        context.workspaceMenu.activeName = "A";
        context.workspaceMenu.onLoadWorkspace = [this](const std::string& name) { loaded.push_back(name); };
    }
    // Taps W and leaves Ctrl down on return, because releasing Ctrl is what loads the highlighted
    // workspace. The second frame, with W up, lets the next call count as a new press.
    void CtrlW(bool shift, bool alt = false)
    {
        driver.SetModifiers(true, shift, alt, false);
        ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
        driver.Frame();
        ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
        driver.Frame();
    }
    std::vector<std::string> loaded;
};

// Starts at A, index 0. The three presses highlight 1, 2 and 0, and Shift goes back from 0 to 2,
// which is why "C" is loaded at the end.
TEST_F(SwitcherTest, CtrlWWalksTheListAndLoadsOnRelease)
{
    CtrlW(false);
    ASSERT_TRUE(layout.IsSwitcherOpen());
    EXPECT_EQ(layout.SwitcherIndex(), 1);
    CtrlW(false);
    EXPECT_EQ(layout.SwitcherIndex(), 2);
    CtrlW(false);
    EXPECT_EQ(layout.SwitcherIndex(), 0) << "wraps past the end";
    CtrlW(true);
    EXPECT_EQ(layout.SwitcherIndex(), 2) << "Shift walks back and wraps";

    // No menu shortcut while the switcher is up.
    context.hasDiskImageLoaded = true;
    // Ctrl+F would run Find here, as a disk image is loaded; only the open switcher holds it back.
    driver.SetModifiers(true, false, false, false);
    ImGui::GetIO().KeysDown[GLFW_KEY_F] = true;
    driver.Frame();
    ImGui::GetIO().KeysDown[GLFW_KEY_F] = false;
    EXPECT_EQ(Calls("find"), 0);

    driver.SetModifiers(false, false, false, false);
    driver.Frame();
    EXPECT_FALSE(layout.IsSwitcherOpen());
    // A single entry: walking past B and A loaded neither of them.
    EXPECT_EQ(loaded, std::vector<std::string>{"C"});
}

TEST_F(SwitcherTest, OpeningRulesAndEscape)
{
    CtrlW(true);
    EXPECT_EQ(layout.SwitcherIndex(), 2) << "Ctrl+Shift+W from A highlights C";
    // Ctrl stays down during Escape, so its later release is a separate event that must not load
    // the workspace that was highlighted.
    driver.SetModifiers(true, false, false, false);
    ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
    driver.Frame();
    ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = false;
    driver.Frame();
    driver.SetModifiers(false, false, false, false);
    driver.Frame();
    EXPECT_FALSE(layout.IsSwitcherOpen());
    EXPECT_TRUE(loaded.empty()) << "Escape keeps the workspace even with Ctrl still held";

    CtrlW(false, true);
    EXPECT_FALSE(layout.IsSwitcherOpen()) << "Ctrl+Alt+W is not the switcher";

    // An active name that is not in the list is treated like the first entry, so the first press
    // highlights index 1, which is "B".
    context.workspaceMenu.activeName = "unknown";
    CtrlW(false);
    EXPECT_EQ(layout.SwitcherIndex(), 1);
    driver.SetModifiers(false, false, false, false);
    driver.Frame();
    EXPECT_EQ(loaded, std::vector<std::string>{"B"});

    // With no workspaces there is nothing to highlight, so the switcher does not open at all.
    context.workspaceMenu.names.clear();
    CtrlW(false);
    EXPECT_FALSE(layout.IsSwitcherOpen());
}

// Ctrl is still held when the click comes, so the row itself has to load the workspace and close
// the switcher.
TEST_F(SwitcherTest, ClickingARowLoadsIt)
{
    CtrlW(false);
    ASSERT_TRUE(
        driver.ClickItem("##workspace_switcher", [](ImGuiWindow* w) { return MenuDriver::IdIn(w, 2, "    C"); }));
    EXPECT_EQ(loaded, std::vector<std::string>{"C"});
    EXPECT_FALSE(layout.IsSwitcherOpen());
}

}  // namespace

// With the Memory window as the find target, Find, Find Next and Find Previous (rows and keys) work
// without a disk while a machine's memory is searchable, and not without one; with the block editor
// as the target they need a disk again.
TEST_F(MainMenuTest, FindRowsFollowTheMemoryWindowAsTheirTarget)
{
    // Without a disk, the block editor as target can never enable these rows, so only memory can:
    // of the four cases, just the one with both inMemory and searchable true is enabled.
    context.hasDiskImageLoaded = false;
    const struct {
        bool inMemory, searchable, enabled;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        context.search.findInMemory = c.inMemory;
        context.search.memorySearchable = c.searchable;
        for (const char* label : {"Find...", "Find Next", "Find Previous"}) {
            ASSERT_TRUE(driver.OpenMenu("Search"));
            ASSERT_TRUE(driver.Hover(MenuDriver::MenuWindowName(0).c_str(), [label](ImGuiWindow* w) {
                return MenuDriver::IdIn(w, label);
            })) << label;
            EXPECT_EQ(ImGui::GetCurrentContext()->HoveredIdDisabled, !c.enabled)
                << label << " inMemory " << c.inMemory << " searchable " << c.searchable;
            driver.Click(ImVec2(700.0f, 700.0f));
        }
        // The count goes on growing over the cases, so only the difference made by this press is
        // compared.
        const int before = Calls("findNext");
        driver.Press(GLFW_KEY_F3);
        driver.Frame();
        EXPECT_EQ(Calls("findNext") - before, c.enabled ? 1 : 0) << c.inMemory << " " << c.searchable;
    }

    // The rows at the end act on memory whatever the target.
    const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
    // The target is turned away from memory on purpose: these two rows must run with memory being
    // searchable alone, without a disk and without the Memory window as the target.
    context.search.findInMemory = false;
    context.search.memorySearchable = true;
    context.search.onFindInMemory = count("findInMemory");
    context.search.onFindNextInMemory = count("findNextInMemory");
    for (const char* label : {"Find in Memory...", "Find Next in Memory"}) {
        ASSERT_TRUE(driver.OpenMenu("Search"));
        ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), label)) << label;
    }
    EXPECT_EQ(Calls("findInMemory"), 1);
    EXPECT_EQ(Calls("findNextInMemory"), 1);
}
