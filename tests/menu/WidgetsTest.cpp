// Menu icon rows, the toolbar, the other menus and the dialogs in real ImGui frames.

#include "MenuDriver.h"

#include "ui/menu/FileDialog.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuIcons.h"
#include "ui/menu/OpenFileChooser.h"
#include "ui/menu/Toolbar.h"
#include "ui/shell/AboutView.h"
#include "ui/shell/OnboardingView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using vsl::test::MenuDriver;
using vsl::ui::MainLayout;
using vsl::ui::Toolbar;
using vsl::ui::ToolbarContext;
namespace icons = vsl::ui::icons;

namespace {

// Draws a two-row window for three frames and returns its menu columns as they stood in the last
// one. The body left in the driver refers to this function's locals, so a caller must set another
// body before it draws again.
ImGuiMenuColumns ColumnsAfterFrames(MenuDriver& driver, const char* wideIcon)
{
    ImGuiMenuColumns columns;
    driver.SetBody([&] {
        ImGui::Begin("Rows");
        vsl::ui::MenuItemIcon(nullptr, "Plain", nullptr, false, true);
        vsl::ui::MenuItemIcon(wideIcon, "Wide", "Ctrl+W", false, true);
        // Has to be read between Begin and End, while "Rows" is the current window. Later frames
        // overwrite earlier ones, so the settled layout is what gets returned.
        columns = ImGui::GetCurrentWindow()->DC.MenuColumns;
        ImGui::End();
    });
    // ImGui works out column offsets at the start of a frame from the widths declared in the frame
    // before. After a single frame the offsets would not yet know about the wide icon.
    driver.Frames(3);
    return columns;
}

TEST(MenuIcons, GullyIsAtLeastOnePointThreeFontSizesAndGrowsWithTheWidestIcon)
{
    MenuDriver driver;
    // Filled from inside a frame by the body below, and then used as the yardstick for both column
    // checks.
    float minimum = 0.0f;
    driver.SetBody([&] { minimum = vsl::ui::MenuIconGullyWidth(); });
    driver.Frame();
    // The double cast cuts the fraction off, as the gully width must be a whole number: a font
    // size of 13 gives 16.9 and therefore 16.
    EXPECT_EQ(minimum, static_cast<float>(static_cast<int>(ImGui::GetFontSize() * 1.3f)));

    const ImGuiMenuColumns narrow = ColumnsAfterFrames(driver, nullptr);
    // With no icon in either row the icon column falls back to the minimum, and the label column
    // follows after one spacing.
    EXPECT_EQ(narrow.OffsetLabel, static_cast<int>(minimum) + narrow.Spacing) << "labels start after the gully";

    const char* wide = "WWWWWWWW";
    const float wideWidth = ImGui::CalcTextSize(wide).x;
    // Guards the next check. If this text were no wider than the minimum gully, the label offset
    // would not show that the gully grows.
    ASSERT_GT(wideWidth, minimum);
    const ImGuiMenuColumns widened = ColumnsAfterFrames(driver, wide);
    // The row without an icon shares the columns with the wide one, so one offset, set by the
    // widest icon, serves both.
    EXPECT_EQ(widened.OffsetLabel, static_cast<int>(wideWidth) + widened.Spacing);
}

TEST(MenuIcons, MenuBarEntriesGetNoGullyAndNullCheckPointerIsNeverWritten)
{
    MenuDriver driver;
    // Starts at -1 so that the expected 0 can only come from the body having read the bar's
    // columns.
    int barIconWidth = -1;
    bool checked = false;
    bool toggledNull = false;
    driver.SetBody([&] {
        if (ImGui::BeginMainMenuBar()) {
            if (vsl::ui::BeginMenuIcon(icons::kIconGears, "Menu", true)) ImGui::EndMenu();
            // Slot 0 is the icon column. It is read before EndMainMenuBar, while the bar is still
            // the current window, and stays 0 when the entry declares no icon width.
            barIconWidth = ImGui::GetCurrentWindow()->DC.MenuColumns.Widths[0];
            ImGui::EndMainMenuBar();
        }
        // Keeps the rows clear of the menu bar at the top of the screen, so the clicks further
        // down land on them.
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("Rows");
        vsl::ui::MenuItemIcon(icons::kIconCheck, "Checked", nullptr, &checked, true);
        // The row returns true just in the frame that takes the click, so the result is latched
        // over later frames. The call stands left of the || because the other order would stop
        // drawing the row once the latch is set.
        toggledNull =
            vsl::ui::MenuItemIcon(icons::kIconCheck, "Null", nullptr, static_cast<bool*>(nullptr), true) || toggledNull;
        ImGui::End();
    });
    driver.Frame();
    EXPECT_EQ(barIconWidth, 0);
    ASSERT_TRUE(driver.ClickLabel("Rows", "Checked"));
    EXPECT_TRUE(checked);
    ASSERT_TRUE(driver.ClickLabel("Rows", "Null"));
    // With a null pointer there is no flag to flip, so the return value is the sole sign that the
    // row was activated.
    EXPECT_TRUE(toggledNull);
}

// Draws the toolbar from a context the tests may change between frames, and counts which callbacks
// fire. The body reads the context and the scale through this, so a change shows in the next frame
// drawn without setting the body again.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Builds a callback that adds one to the counter of its name. The lambda keeps the bare
        // pointer, which is enough because the names passed are string literals. An entry in calls
        // appears with the first firing, so the size of the map is the number of different actions
        // fired.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        context.onSave = count("save");
        context.onSaveAs = count("saveAs");
        context.onRun = count("run");
        context.onResume = count("resume");
        context.onTogglePause = count("pause");
        context.onStepFrame = count("stepFrame");
        context.onStepFrameBack = count("stepFrameBack");
        context.onToggleDebuggerConsole = count("console");
        context.onFind = count("find");
        context.fileList.onDelete = count("delete");
        driver.SetBody([this] {
            Toolbar::Draw(context, scale);
            // Taken straight after the toolbar is drawn, so a test can compare the top of the work
            // area with the height of the strip.
            workTop = ImGui::GetMainViewport()->WorkPos.y;
        });
        // Gives the toolbar window a first frame before a test looks for items in it.
        driver.Frame();
    }
    // Finds a button by the hash of its icon and id together. ImGui hashes the text on both sides
    // of "##", so asking for "##PlayPause" with the pause icon finds nothing while the play icon
    // is shown; a hit therefore also proves the icon. True means the button was found and clicked,
    // not that it was enabled.
    bool Click(const char* icon, const char* id)
    {
        const std::string label = std::string(icon) + id;
        return driver.ClickItem("Toolbar", [&](ImGuiWindow* w) { return MenuDriver::IdIn(w, label.c_str()); });
    }
    // Looks before it reads, because calls[name] alone would insert a zero entry and spoil a check
    // on the size of the map.
    int Calls(const char* name) { return calls.count(name) ? calls[name] : 0; }

    ToolbarContext context;
    MenuDriver driver;
    std::map<std::string, int> calls;
    float scale = 1.0f;
    float workTop = 0.0f;
};

// The enable rules as a table: the document's kind and state, the machine's state and the services
// that are there decide.
TEST(ToolbarRules, EnableRulesFollowDocumentMachineAndServices)
{
    using Enabled = Toolbar::Enabled;
    // One row of the table. The values are given by position, so the order of these seven flags
    // and of the fifteen expected ones must be kept when a field is added. The services flag
    // stands for four callbacks that are set or left empty together.
    struct Case {
        const char* name;
        bool doc, disk, unsaved, running, paused, stepBack, services;
        Enabled expected;
    };
    // save, saveAs, newFolder, remove, scrub, rename, permissions, restore, export, find, play,
    // stop, stepFrameBack, stepFrame, console
    const Case cases[] = {
        {"nothing open",
         false,
         false,
         false,
         false,
         false,
         false,
         true,
         {false, false, false, false, false, false, false, false, false, false, true, false, false, false, true}},
        {"nothing open, no services",
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {false, false, false, false, false, false, false, false, false, false, false, false, false, false, false}},
        {"file-list flags without a document",
         false,
         true,
         true,
         false,
         false,
         false,
         true,
         {false, false, false, false, false, false, false, false, false, false, true, false, false, false, true}},
        {"host folder",
         true,
         false,
         true,
         false,
         false,
         false,
         true,
         {false, false, true, true, true, true, true, true, true, true, true, false, false, false, true}},
        {"clean disk image",
         true,
         true,
         false,
         false,
         false,
         false,
         true,
         {false, true, true, true, true, true, true, true, true, true, true, false, false, false, true}},
        {"changed disk image",
         true,
         true,
         true,
         false,
         false,
         false,
         true,
         {true, true, true, true, true, true, true, true, true, true, true, false, false, false, true}},
        {"machine running",
         false,
         false,
         false,
         true,
         false,
         true,
         true,
         {false, false, false, false, false, false, false, false, false, true, true, true, true, false, true}},
        {"machine paused, nothing recorded",
         false,
         false,
         false,
         true,
         true,
         false,
         true,
         {false, false, false, false, false, false, false, false, false, true, true, true, false, true, true}},
        {"machine paused, no resume service",
         false,
         false,
         false,
         true,
         true,
         true,
         false,
         {false, false, false, false, false, false, false, false, false, true, false, true, true, true, false}},
    };
    // Puts the fields in one fixed order so that two rule sets can be compared and printed whole.
    // A field added to Enabled goes unchecked until it is added here too.
    const auto flags = [](const Enabled& e) {
        return std::vector<bool>{e.save,      e.saveAs,      e.newFolder,     e.remove,      e.scrub,
                                 e.rename,    e.permissions, e.restore,       e.exportFiles, e.find,
                                 e.playPause, e.stop,        e.stepFrameBack, e.stepFrame,   e.debuggerConsole};
    };
    for (const Case& c : cases) {
        ToolbarContext context;
        context.hasDocument = c.doc;
        context.documentIsDiskImage = c.disk;
        context.documentHasUnsavedChanges = c.unsaved;
        // The seven file-list flags are on in every case. A file action expected to be off is
        // therefore off because there is no document, not because the list forbids it.
        context.fileList = {true, true, true, true, true, true, true, {}, {}, {}, {}, {}, {}, {}};
        context.emulatorRunning = c.running;
        context.emulatorPaused = c.paused;
        // Forward and backward stepping follow different state. "machine running" has a recording
        // but no pause and allows just the step back; "machine paused, nothing recorded" allows
        // just the step forward.
        context.frameHistoryCanStepBack = c.stepBack;
        if (c.services) {
            // These four are the callbacks whose presence the table varies. Save, find and the
            // step buttons are expected to be enabled in some cases although their callbacks stay
            // empty here, so their rules rest on state alone. Without services the paused machine
            // loses play and console but keeps stop.
            context.onRun = context.onResume = context.onTogglePause = context.onToggleDebuggerConsole = [] {};
        }
        EXPECT_EQ(flags(Toolbar::EnableRules(context)), flags(c.expected)) << c.name;
    }
}

// Clicks seven buttons on an untouched context, five of them disabled. Click reports true for a
// disabled button as well, so the proof lies in the counters at the end.
TEST_F(ToolbarTest, WithNothingOpenOnlyOpenPlayAndConsoleWork)
{
    // Disabled buttons are found and clicked, and do nothing.
    EXPECT_TRUE(Click(icons::kIconFloppyDisk, "##Save"));
    EXPECT_TRUE(Click(icons::kIconFileExport, "##SaveAs"));
    EXPECT_TRUE(Click(icons::kIconTrash, "##Delete"));
    EXPECT_TRUE(Click(icons::kIconMagnifyingGlass, "##Find"));
    EXPECT_TRUE(Click(icons::kIconForwardStep, "##StepFrame"));
    EXPECT_TRUE(Click(icons::kIconMicrochip, "##DebuggerConsole"));
    EXPECT_TRUE(Click(icons::kIconPlay, "##PlayPause"));
    EXPECT_EQ(Calls("console"), 1);
    EXPECT_EQ(Calls("run"), 1);
    // Two names in the map mean that console and run fired and none of the five disabled buttons
    // did, without asking for each by name.
    EXPECT_EQ(calls.size(), 2u);
}

// Walks one toolbar through changing states. The counters are not reset on the way, so the totals
// at the end also show that clicks made while a button was disabled were not counted.
TEST_F(ToolbarTest, DocumentKindAndEmulatorStateDecide)
{
    context.hasDocument = true;
    context.documentIsDiskImage = false;  // a host folder
    context.documentHasUnsavedChanges = true;
    context.fileList.canDelete = true;
    // Asserted and not just expected: a click that missed its button would also leave the counters
    // at zero and make the next check pass for nothing.
    ASSERT_TRUE(Click(icons::kIconFloppyDisk, "##Save"));
    ASSERT_TRUE(Click(icons::kIconFileExport, "##SaveAs"));
    EXPECT_EQ(Calls("save") + Calls("saveAs"), 0) << "a host folder is not saved as an image";
    EXPECT_TRUE(Click(icons::kIconTrash, "##Delete"));
    EXPECT_TRUE(Click(icons::kIconMagnifyingGlass, "##Find"));

    // Same document and same unsaved changes; the kind alone now turns the save button on.
    // Together with the earlier click without effect this gives the final save count of 1.
    context.documentIsDiskImage = true;
    EXPECT_TRUE(Click(icons::kIconFloppyDisk, "##Save"));

    context.emulatorRunning = true;
    // A running machine shows the pause icon on this button, and the click lands in onTogglePause.
    EXPECT_TRUE(Click(icons::kIconPause, "##PlayPause"));
    ASSERT_TRUE(Click(icons::kIconForwardStep, "##StepFrame"));
    ASSERT_TRUE(Click(icons::kIconBackwardStep, "##StepFrameBack"));
    // Neither condition holds yet: the step forward needs the pause and the step back needs
    // recorded frames.
    EXPECT_EQ(Calls("stepFrame") + Calls("stepFrameBack"), 0) << "stepping waits for a pause and a recording";
    context.emulatorPaused = true;
    context.frameHistoryCanStepBack = true;
    // The play icon is back, but with a paused machine the click must resume it and not start a
    // new run. The resume and pause counts of 1 below tell the two apart.
    EXPECT_TRUE(Click(icons::kIconPlay, "##PlayPause"));
    EXPECT_TRUE(Click(icons::kIconForwardStep, "##StepFrame"));
    EXPECT_TRUE(Click(icons::kIconBackwardStep, "##StepFrameBack"));
    EXPECT_EQ(Calls("pause"), 1);
    EXPECT_EQ(Calls("resume"), 1);
    EXPECT_EQ(Calls("stepFrame"), 1);
    EXPECT_EQ(Calls("stepFrameBack"), 1);
    EXPECT_EQ(Calls("save"), 1);
    EXPECT_EQ(Calls("delete"), 1);
}

TEST_F(ToolbarTest, OpenButtonUsesTheChooserOrArmsTheProgramsOwnDialog)
{
    std::vector<std::string> opened;
    vsl::ui::OpenFileChooser chooser;  // without a task queue: the chooser answers within the frame
    context.onChooseFile = [&] { chooser.Choose([&](const std::string& path) { opened.push_back(path); }); };
    // The hook answers in place of the file dialog, so the chosen path reaches the callback
    // without anyone at the screen.
    vsl::ui::FileDialog::SetHook([](vsl::ui::FileDialog::Kind) {
        return vsl::ui::FileDialogResult{vsl::ui::FileDialogResult::Status::Chosen, "/disks/a.adf", ""};
    });
    ASSERT_TRUE(Click(icons::kIconFolderOpen, "##Open"));
    EXPECT_EQ(opened, std::vector<std::string>{"/disks/a.adf"});

    // With the dialog unavailable the chooser has to fall back to the dialog the program draws
    // itself, which the check on IsOwnDialogOpen confirms.
    vsl::ui::FileDialog::SetHook([](vsl::ui::FileDialog::Kind) {
        return vsl::ui::FileDialogResult{vsl::ui::FileDialogResult::Status::Unavailable, "", ""};
    });
    ASSERT_TRUE(Click(icons::kIconFolderOpen, "##Open"));
    EXPECT_TRUE(chooser.IsOwnDialogOpen());
    // The hook belongs to the class and not to this chooser, so it would outlive the test. An
    // empty one replaces it before other tests use the dialog.
    vsl::ui::FileDialog::SetHook({});
}

TEST_F(ToolbarTest, StripTakesItsHeightOffTheWorkArea)
{
    // The body passes this member to Draw, so the new scale takes effect in the frame that
    // follows.
    scale = 2.0f;
    driver.Frame();
    // At scale 2 the strip is 96 high, 48 for each unit of scale. This fixture draws no menu bar,
    // so the top of the work area equals the height of the strip alone.
    EXPECT_EQ(workTop, 96.0f);
    ImGuiWindow* strip = MenuDriver::Window("Toolbar");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Size.y, 96.0f);
}

// Draws the whole main layout each frame. Tests fill the context or the layout's settings and then
// walk the menus by window name: MenuWindowName(0) is the opened menu, 1 its submenu, and so on
// inward.
class OtherMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver.SetBody([this] { layout.Draw(context); });
        driver.Frame();
    }
    // Makes a window row. The row keeps the address of the flag and not a copy, so the flag must
    // live as long as frames are drawn with it. A null address stands for a window without a view.
    vsl::ui::WindowState Row(const char* name, const char* group, bool* open)
    {
        vsl::ui::WindowState row;
        row.name = name;
        row.group = group;
        row.open = open;
        return row;
    }
    MainLayout::DrawContext context;
    MainLayout layout;
    MenuDriver driver;
};

TEST_F(OtherMenusTest, HideAllClosesEveryWindowAndGroupsSplitIntoSubmenus)
{
    // A plain array, because each row needs the address of a real bool, which a vector of bool
    // cannot give.
    bool flags[5] = {true, true, true, true, true};
    // The two "Tools" rows are parted by an "Other" row on purpose, since a group forms a submenu
    // from neighbouring rows. The empty group puts its row straight into the View menu.
    context.windowStates = {Row("Amiga Emulator", "", &flags[0]), Row("One", "Tools", &flags[1]),
                            Row("Cpu", "Debugger", &flags[2]), Row("Two", "Other", &flags[3]),
                            Row("Three", "Tools", &flags[4])};
    ASSERT_TRUE(driver.OpenMenu("View"));
    const std::string view = MenuDriver::MenuWindowName(0);
    // Two "Tools" submenus, one at each place; "Cpu" belongs to the Debug menu.
    ASSERT_TRUE(driver.Hover(view.c_str(), [](ImGuiWindow* w) { return MenuDriver::IdIn(w, "Tools"); }));
    // Hover fails when no item with that id is in the window, which is how a missing row is shown.
    EXPECT_FALSE(driver.Hover(view.c_str(), [](ImGuiWindow* w) { return MenuDriver::IdIn(w, "Cpu"); }));
    ASSERT_TRUE(driver.ClickLabel(view, "Amiga Emulator"));
    EXPECT_FALSE(flags[0]);
    // Choosing a row closed the menu, so it has to be opened again for the next one.
    ASSERT_TRUE(driver.OpenMenu("View"));
    ASSERT_TRUE(driver.ClickLabel(view, "Hide All"));
    // Flag 0 was already off from its own click. The other four prove the row works, flag 2 among
    // them although its window is listed under Debug.
    for (bool open : flags) EXPECT_FALSE(open);
}

// A window the program does not have yet keeps its row, disabled; its neighbours still toggle.
TEST_F(OtherMenusTest, WindowRowsWithoutAViewAreShownDisabled)
{
    bool breakpoints = false;
    context.windowStates = {Row("Amiga Emulator", "", nullptr), Row("CPU", "Debugger", nullptr),
                            Row("Breakpoints", "Debugger", &breakpoints)};
    for (const char* menu : {"View", "Debug"}) {
        const char* row = std::string(menu) == "Debug" ? "CPU" : "Amiga Emulator";
        ASSERT_TRUE(driver.OpenMenu(menu)) << menu;
        ASSERT_TRUE(driver.Hover(MenuDriver::MenuWindowName(0).c_str(),
                                 [row](ImGuiWindow* w) { return MenuDriver::IdIn(w, row); }))
            << row << " has a row";
        // Hovering alone would succeed on an enabled row too. ImGui records separately whether the
        // item under the pointer is disabled.
        EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled) << row << " is disabled";
        driver.Click(ImVec2(700.0f, 700.0f));  // closes the menu: clicking another title would toggle it
    }
    ASSERT_TRUE(driver.OpenMenu("Debug"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Breakpoints"));
    // The row beside the disabled "CPU" still writes through its own pointer.
    EXPECT_TRUE(breakpoints);
}

// Help's links are the website's documentation pages, handed to the opener; without a website
// address (or with one that is not http or https) they are disabled.
TEST_F(OtherMenusTest, HelpLinksOpenTheDocumentationPagesOfTheWebsite)
{
    std::vector<std::string> opened;
    // Takes the place of opening a browser and records each address handed over.
    layout.settings.openUrl = [&](const std::string& url) { opened.push_back(url); };
    struct Case {
        const char* base;
        const char* submenu;  // null: a row of the Help menu itself
        const char* label;
        const char* expected;  // null: the row is disabled
    };
    const Case cases[] = {
        {"https://vislanto.example/", nullptr, "Getting Started", "https://vislanto.example/docs/getting-started.html"},
        {"https://vislanto.example/", "Guides", "All Guides", "https://vislanto.example/docs/"},
        {"https://vislanto.example/", "Guides", "AI Enthusiast", "https://vislanto.example/docs/ai.html"},
        {"https://vislanto.example/", nullptr, "VISLanto Website", "https://vislanto.example/"},
        {"https://vislanto.example/", nullptr, "Releases", "https://vislanto.example/releases"},
        {"", nullptr, "Getting Started", nullptr},
        {"", "Guides", "Explorer", nullptr},
        {"file:///usr/share/doc/", nullptr, "Getting Started", nullptr},
    };
    for (const Case& c : cases) {
        layout.settings.websiteBase = c.base;
        layout.settings.releasesPage = std::string(c.base).empty() ? "" : "https://vislanto.example/releases";
        // Emptied for every case, so an address left from the previous one can neither satisfy nor
        // break the check.
        opened.clear();
        ASSERT_TRUE(driver.OpenMenu("Help"));
        std::string window = MenuDriver::MenuWindowName(0);
        // A click on the submenu's title opens it, and its rows then live in the next menu window
        // inward.
        if (c.submenu != nullptr) {
            ASSERT_TRUE(driver.ClickLabel(window, c.submenu));
            window = MenuDriver::MenuWindowName(1);
        }
        ASSERT_TRUE(driver.ClickLabel(window, c.label)) << c.label;
        // A disabled row is still found and clicked by the line above, so an empty list means the
        // click had no effect and not that it missed.
        if (c.expected == nullptr) {
            EXPECT_TRUE(opened.empty()) << c.base << " " << c.label;
        } else {
            // Comparing whole lists checks the address and also that it was handed over exactly
            // once.
            EXPECT_EQ(opened, std::vector<std::string>{c.expected}) << c.label;
        }
        driver.Click(ImVec2(700.0f, 700.0f));  // closes what is still open
    }
}

// With the guides beside the program, Getting Started and the Guides rows open those pages as file
// addresses, whatever the website; a page missing from the folder leaves its row disabled, and a
// disabled row says why when the pointer rests on it. The website rows stay disabled without an
// address.
TEST_F(OtherMenusTest, HelpRowsOpenTheGuidesBesideTheProgramAndSayWhyARowIsDisabled)
{
    // The process id keeps parallel runs apart. The last folder has a space in its name so that
    // the escaping of file addresses is exercised.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vsl_guides_" + std::to_string(::getpid())) / "my guides";
    std::filesystem::create_directories(folder);
    // Four pages are written and none for "Pirate", which makes that row the one with its page
    // missing.
    for (const char* page : {"getting-started.html", "index.html", "explorer.html", "ai.html"})
        std::ofstream(folder / page) << "<html></html>\n";
    std::vector<std::string> opened;
    layout.settings.openUrl = [&](const std::string& url) { opened.push_back(url); };
    layout.settings.guidesFolder = folder.string();
    // The space of "my guides" must come out as %20. The parent path is used as it is, so this
    // expects a temporary directory whose path needs no escaping.
    const std::string base = "file://" + folder.parent_path().string() + "/my%20guides/";
    struct Case {
        const char* website;
        const char* submenu;  // null: a row of the Help menu itself
        const char* label;
        const char* expected;  // a page of the folder; null: the row is disabled and has a tooltip
    };
    // The first two cases differ just in the website and expect the same local page, which shows
    // that the folder wins over the website.
    const Case cases[] = {
        {"", nullptr, "Getting Started", "getting-started.html"},
        {"https://vislanto.example/", nullptr, "Getting Started", "getting-started.html"},
        {"", "Guides", "All Guides", "index.html"},
        {"", "Guides", "Explorer", "explorer.html"},
        {"", "Guides", "AI Enthusiast", "ai.html"},
        {"", "Guides", "Pirate", nullptr},
        {"", nullptr, "VISLanto Website", nullptr},
        {"", nullptr, "Releases", nullptr},
    };
    for (const Case& c : cases) {
        layout.settings.websiteBase = c.website;
        opened.clear();
        ASSERT_TRUE(driver.OpenMenu("Help"));
        std::string window = MenuDriver::MenuWindowName(0);
        if (c.submenu != nullptr) {
            ASSERT_TRUE(driver.ClickLabel(window, c.submenu));
            window = MenuDriver::MenuWindowName(1);
        }
        if (c.expected == nullptr) {
            // The pointer is put on the row without clicking, because the tooltip that explains
            // the disabled row belongs to hovering.
            ASSERT_TRUE(driver.Hover(window.c_str(), [&](ImGuiWindow* w) { return MenuDriver::IdIn(w, c.label); }))
                << c.label;
            EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled) << c.label << " is disabled";
            driver.Frame();
            // "##Tooltip_00" is the name ImGui gives its first tooltip window. ImGui keeps windows
            // after they stop being drawn, so Active has to be checked as well as the pointer.
            const ImGuiWindow* tooltip = MenuDriver::Window("##Tooltip_00");
            EXPECT_TRUE(tooltip != nullptr && tooltip->Active) << c.label << " has no tooltip";
            // The pointer still rests on the disabled row, so this clicks that very row without
            // another search.
            driver.Click(ImGui::GetIO().MousePos);
            // The message is built just when the check fails, and then the list holds an element
            // for front() to read.
            EXPECT_TRUE(opened.empty()) << c.label << " opened " << opened.front();
        } else {
            ASSERT_TRUE(driver.ClickLabel(window, c.label)) << c.label;
            EXPECT_EQ(opened, std::vector<std::string>{base + c.expected}) << c.label;
        }
        driver.Click(ImVec2(700.0f, 700.0f));  // closes what is still open
    }
    // Removes the folder named after the process id, and with it the guides folder inside.
    std::filesystem::remove_all(folder.parent_path());
}

TEST_F(OtherMenusTest, FrameHistoryReportsAllFiveValuesOnce)
{
    std::vector<std::string> reports;
    // Joins the five values into one string so that a single comparison covers them all. The bools
    // print as 0 or 1.
    context.frameHistory.onFrameHistorySettings = [&](bool record, int budget, bool save, bool previews, int every) {
        reports.push_back(std::to_string(record) + "|" + std::to_string(budget) + "|" + std::to_string(save) + "|" +
                          std::to_string(previews) + "|" + std::to_string(every));
    };
    ASSERT_TRUE(driver.OpenMenu("Emulator"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Frame History"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(1), "Scrub previews"));
    // One click must give one report that carries the whole set and not just the changed setting.
    // The fourth value, 0, is the setting that was clicked.
    EXPECT_EQ(reports, std::vector<std::string>{"1|256|0|0|10"})
        << "record, 256 MB, no session, previews off, every 10";
}

// The Emulator menu's Scenarios rows: nothing to do without a machine; Record while idle, Stop only
// while recording, and Play and Bless list the folder's files and hand the one clicked on.
TEST_F(OtherMenusTest, ScenarioRowsFollowTheRecorderAndHandTheFileClicked)
{
    std::vector<std::string> calls;
    context.emulator.onRecordScenario = [&] { calls.push_back("record"); };
    context.emulator.onStopScenario = [&] { calls.push_back("stop"); };
    context.emulator.onPlayScenario = [&](const std::string& name, bool bless) {
        calls.push_back((bless ? "bless " : "play ") + name);
    };
    context.emulator.scenarioFiles = {"new.vlscn", "old.vlscn"};
    // Opens the menus afresh, clicks a row and, if asked, a file in its submenu. The result says
    // whether everything was found, so it is ignored for rows expected to be disabled: a disabled
    // submenu does not open and its files cannot be found.
    const auto click = [&](const char* row, const char* item = nullptr) {
        EXPECT_TRUE(driver.OpenMenu("Emulator"));
        EXPECT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Scenarios"));
        const bool clicked = driver.ClickLabel(MenuDriver::MenuWindowName(1), row) &&
                             (item == nullptr || driver.ClickLabel(MenuDriver::MenuWindowName(2), item));
        // A click on an empty spot closes whatever is still open. Otherwise the next OpenMenu
        // would click the title of an open menu and close it.
        driver.Click(ImVec2(700.0f, 700.0f));
        return clicked;
    };
    // Without a running machine none of these may reach a callback, although all three are set and
    // the files are listed.
    click("Record Scenario");
    click("Stop Recording");
    click("Play Scenario", "old.vlscn");
    EXPECT_TRUE(calls.empty()) << calls.front();

    // Running but not yet recording: the stop row must still do nothing while the other three
    // work.
    context.emulator.emulatorRunning = true;
    click("Stop Recording");
    EXPECT_TRUE(click("Record Scenario"));
    EXPECT_TRUE(click("Play Scenario", "old.vlscn"));
    EXPECT_TRUE(click("Bless Scenario", "new.vlscn"));
    // The flag is set by hand because the record callback here just takes a note. From now on
    // recording and playing must be refused and stopping allowed.
    context.emulator.scenarioRecording = true;
    click("Record Scenario");
    EXPECT_TRUE(click("Stop Recording"));
    click("Play Scenario", "old.vlscn");
    // Seven clicks were made since the machine started and four calls are expected. The order
    // shows which ones got through.
    EXPECT_EQ(calls, (std::vector<std::string>{"record", "play old.vlscn", "bless new.vlscn", "stop"}));
}

TEST_F(OtherMenusTest, ConfigurationRejectedByTheCalleeKeepsTheDialogWithItsError)
{
    std::vector<std::string> names;
    // The callee refuses by returning false and explains itself through the error text, which the
    // dialog has to show.
    context.configurations.onSaveCustomConfiguration = [&](const std::string& name, std::string& error) {
        names.push_back(name);
        error = "A configuration with that name exists.";
        return false;
    };
    layout.SaveConfigurationDialog().Open("", context.configurations.onSaveCustomConfiguration);
    // Typed characters go to the active text field and are dropped at the end of a frame without
    // one, so the popup needs time to open and take the keyboard first.
    driver.Frames(3);
    ASSERT_TRUE(MenuDriver::PopupOpen("Save Emulator Configuration"));
    ImGui::GetIO().AddInputCharactersUTF8("Fast");
    // Lets the field take in the typed text before Enter submits it.
    driver.Frame();
    driver.Press(GLFW_KEY_ENTER);
    EXPECT_EQ(names, std::vector<std::string>{"Fast"});
    EXPECT_TRUE(MenuDriver::PopupOpen("Save Emulator Configuration"));
    EXPECT_EQ(layout.SaveConfigurationDialog().Error(), "A configuration with that name exists.");
    // The rejected name stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(layout.SaveConfigurationDialog().Text(), "Fast");

    ASSERT_TRUE(driver.ClickLabel("Save Emulator Configuration", "Cancel"));
    EXPECT_FALSE(MenuDriver::PopupOpen("Save Emulator Configuration"));
    // Cancelling also clears the error, so the next opening does not start with an old message.
    EXPECT_TRUE(layout.SaveConfigurationDialog().Error().empty());
}

TEST_F(OtherMenusTest, RenameFromTheCustomMenuRenamesThatConfiguration)
{
    std::vector<std::string> renames;
    // Both configurations have the same name on purpose; just the path can tell which one is
    // meant.
    context.configurations.customConfigurations = {{"Fast", "/cfg/fast.json"}, {"Fast", "/cfg/fast2.json"}};
    context.configurations.onRenameCustomConfiguration = [&](const std::string& path, const std::string& name,
                                                             std::string&) {
        renames.push_back(path + ">" + name);
        return true;
    };
    ASSERT_TRUE(driver.OpenMenu("Emulator"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Configurations"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(1), "Custom"));
    // The part after "##" is not displayed but belongs to the id, so the path in it separates the
    // two rows that both read "Fast".
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(2), "    Fast##emu_config_/cfg/fast2.json"));
    ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(3), "Rename..."));
    driver.Frames(2);
    ASSERT_TRUE(MenuDriver::PopupOpen("Rename Emulator Configuration"));
    EXPECT_EQ(layout.RenameConfigurationDialog().Text(), "Fast");
    ImGui::GetIO().AddInputCharactersUTF8("Faster");  // the pre-filled name is selected, so typing replaces it
    driver.Frame();
    driver.Press(GLFW_KEY_ENTER);
    // The path of the second entry shows that the dialog remembered the row it was opened from.
    // Enter submits it once, and the true returned by the callback closes the dialog.
    EXPECT_EQ(renames, std::vector<std::string>{"/cfg/fast2.json>Faster"});
    EXPECT_FALSE(MenuDriver::PopupOpen("Rename Emulator Configuration"));
}

TEST_F(OtherMenusTest, ConfigurationsOfferPresetsAndTheUsersUaeFiles)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("vsl_menu_uae_" + std::to_string(getpid()));
    // A process id can come round again, so leftovers of an earlier run are cleared first.
    fs::remove_all(folder);
    // A folder with the right ending, to show that the name alone does not make a configuration.
    fs::create_directories(folder / "dir.uae");
    std::ofstream(folder / "b game.uae") << "x";
    std::ofstream(folder / "a.UAE") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    // A link to a regular file counts as a file and is listed under the link's own name.
    fs::create_symlink(folder / "b game.uae", folder / "linked.uae");
    layout.settings.uaeConfigFolder = folder.string();
    layout.settings.machinePresets = {{"A500", "A500 - Amiga 500"}, {"A1200", "A1200 - Amiga 1200"}};
    std::vector<std::string> chosen;
    // An empty string means the model can be used. Any text disables its row and gives the reason.
    context.configurations.getModelUnavailableReason = [](const std::string& id) {
        return id == "A1200" ? std::string("no Kickstart 3.1 ROM") : std::string();
    };
    context.configurations.onSelectModel = [&](const std::string& id) { chosen.push_back("model " + id); };
    context.configurations.onLoadUaeConfig = [&](const std::string& path) { chosen.push_back(path); };

    // Clicks a row of the Configurations submenu, identified by a pushed string (model id or file
    // path) and its label. False means that the menu did not open or that there is no such row.
    const auto pick = [&](const std::string& pushed, const char* label) {
        // A disabled row or a failed search leaves the menu open. Opening it again would then
        // toggle it shut, so this is done only when the submenu is gone.
        if (!MenuDriver::PopupOpen(MenuDriver::MenuWindowName(1).c_str())) {
            if (!driver.OpenMenu("Emulator")) return false;
            if (!driver.ClickLabel(MenuDriver::MenuWindowName(0), "Configurations")) return false;
        }
        return driver.ClickItem(MenuDriver::MenuWindowName(1).c_str(), [&pushed, label](ImGuiWindow* w) {
            // Rebuilds the id as ImGui does under PushID: the window's id seeds the hash of the
            // pushed string, and that seeds the hash of the label.
            return ImHashStr(label, 0, ImHashStr(pushed.c_str(), 0, w->ID));
        });
    };
    // True although the model is unavailable, because the disabled row exists and can be clicked.
    // That nothing came of it shows in the list below, which has no entry for it.
    EXPECT_TRUE(pick("A1200", "A1200 - Amiga 1200"));
    EXPECT_TRUE(pick("A500", "A500 - Amiga 500"));
    EXPECT_TRUE(pick((folder / "linked.uae").string(), "linked"));
    EXPECT_FALSE(pick((folder / "a.UAE").string(), "a")) << "only the exact .uae extension counts";
    EXPECT_FALSE(pick((folder / "dir.uae").string(), "dir")) << "folders are not configurations";
    EXPECT_EQ(chosen, (std::vector<std::string>{"model A500", (folder / "linked.uae").string()}));
    fs::remove_all(folder);
}

TEST_F(OtherMenusTest, NewDiskWithoutBootBlocksIsCreatedPlain)
{
    std::vector<std::string> created;
    context.file.diskTemplates = {"DD OFS", "DD FFS"};
    context.file.onCreateDisk = [&](const std::string& templ, const std::string& label, bool bootable,
                                    const std::string& bootBlock, bool startup) {
        created.push_back(templ + "|" + label + "|" + std::to_string(bootable) + "|" + bootBlock + "|" +
                          std::to_string(startup));
    };
    // A reference to the choices the dialog keeps between openings, so writing here acts like
    // settings left from an earlier use.
    vsl::ui::NewDiskDialog::Choices& kept = layout.GetNewDiskDialog().GetChoices();
    // Two templates are on offer, so index 5 is out of range and the dialog must fall back to the
    // first, "DD OFS".
    kept.templateIndex = 5;  // the list shrank since the last opening
    // Bootable is asked for, but the context names no boot blocks. The disk must then be made
    // plain, and the startup option falls away with it.
    kept.bootable = true;
    kept.emptyStartup = true;
    layout.GetNewDiskDialog().Open(context.file.diskTemplates, context.file.bootBlockNames, context.file.onCreateDisk);
    driver.Frames(2);
    ASSERT_TRUE(driver.ClickLabel("New Disk", "Create..."));
    // Reads as template, label, bootable, boot block and startup. The empty place between the bars
    // is the boot block's name.
    EXPECT_EQ(created, std::vector<std::string>{"DD OFS|Empty|0||0"});
}

TEST_F(OtherMenusTest, FormatStaysDisabledWhileFormattingIsNotAllowed)
{
    int formats = 0;
    context.disk.onFormatDisk = [&](const std::string&, bool) { ++formats; };
    context.disk.canFormatDisk = false;
    layout.GetFormatDiskDialog().Open("", "Empty", true, context.disk.onFormatDisk);
    driver.Frames(2);
    ASSERT_TRUE(MenuDriver::PopupOpen("Format Disk"));
    // The button is found and clicked while disabled, so the count of 0 below means it refused and
    // not that it was missed.
    ASSERT_TRUE(driver.ClickLabel("Format Disk", "Format"));
    EXPECT_EQ(formats, 0);
    EXPECT_TRUE(MenuDriver::PopupOpen("Format Disk"));
    // The permission is looked at while the dialog is open, so the same dialog becomes usable
    // without being opened again.
    context.disk.canFormatDisk = true;
    ASSERT_TRUE(driver.ClickLabel("Format Disk", "Format"));
    EXPECT_EQ(formats, 1);
}

TEST_F(OtherMenusTest, ScreenProfileOfferReturnsUntilAnswered)
{
    std::vector<vsl::core::ScreenProfile> chosen;
    context.workspaceMenu.suggestProfile = true;
    context.workspaceMenu.suggestedProfile = vsl::core::ScreenProfile::Lores;
    // Notes the answer but leaves the offer standing, which is what makes the dialog come back
    // below.
    context.workspaceMenu.onSetScreenProfile = [&](vsl::core::ScreenProfile p) { chosen.push_back(p); };
    driver.Frames(2);
    ASSERT_TRUE(MenuDriver::PopupOpen("Screen Profile"));
    // Hires is picked although Lores is suggested, so the result must come from the button and not
    // from the suggestion.
    ASSERT_TRUE(driver.ClickLabel("Screen Profile", "Use Hires"));
    EXPECT_EQ(chosen, std::vector<vsl::core::ScreenProfile>{vsl::core::ScreenProfile::Hires});
    driver.Frame();
    EXPECT_TRUE(MenuDriver::PopupOpen("Screen Profile")) << "asked again while the offer stands";
    context.workspaceMenu.suggestProfile = false;
}

TEST_F(OtherMenusTest, ScreenProfileOfferAnswersFromTheKeyboard)
{
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // KeyMap tells ImGui which index of its key array belongs to a key it knows by name. The
    // indexes here are GLFW codes, the same codes the cases below pass to Press.
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    using vsl::core::ScreenProfile;
    struct Case {
        ScreenProfile suggested;
        std::vector<int> keys;
        ScreenProfile expected;
    };
    // The first three cases press no arrow and get the suggested profile, so the focus must start
    // on its button. From Hires, Right leads to Lores; from Lores, Right and then Left comes back
    // to Lores.
    const Case cases[] = {
        {ScreenProfile::Lores, {GLFW_KEY_ENTER}, ScreenProfile::Lores},
        {ScreenProfile::Hires, {GLFW_KEY_KP_ENTER}, ScreenProfile::Hires},
        {ScreenProfile::Hires, {GLFW_KEY_SPACE}, ScreenProfile::Hires},
        {ScreenProfile::Hires, {GLFW_KEY_RIGHT, GLFW_KEY_ENTER}, ScreenProfile::Lores},
        {ScreenProfile::Lores, {GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_ENTER}, ScreenProfile::Lores},
    };
    for (const Case& c : cases) {
        std::vector<ScreenProfile> chosen;
        context.workspaceMenu.suggestProfile = true;
        context.workspaceMenu.suggestedProfile = c.suggested;
        // Set anew for each case because it refers to that turn's list. It withdraws the offer,
        // without which the dialog would open again and the last check would fail.
        context.workspaceMenu.onSetScreenProfile = [&](ScreenProfile p) {
            chosen.push_back(p);
            context.workspaceMenu.suggestProfile = false;
        };
        // Gives the popup time to open and the keyboard focus time to settle before the first key.
        driver.Frames(3);
        ASSERT_TRUE(MenuDriver::PopupOpen("Screen Profile"));
        for (const int key : c.keys) driver.Press(key);
        EXPECT_EQ(chosen, std::vector<ScreenProfile>{c.expected}) << "keys pressed: " << c.keys.size();
        driver.Frames(2);
        EXPECT_FALSE(MenuDriver::PopupOpen("Screen Profile"));
    }
}

}  // namespace

namespace {

// Each open disk image has one row under Disk > Disk Images, named by its document id alone, and
// choosing it selects that document.
TEST_F(OtherMenusTest, DiskImagesRowsSelectTheirDocument)
{
    std::vector<unsigned> selected;
    context.disk.diskDocuments = {{3, "work.adf", true, false}, {7, "game.adf", false, true}};
    context.disk.onSelectDocument = [&](unsigned id) { selected.push_back(id); };
    // The rows are clicked in the reverse of their listed order, so the recorded ids follow the
    // clicks and not the list.
    for (const unsigned id : {7u, 3u}) {
        ASSERT_TRUE(driver.OpenMenu("Disk"));
        ASSERT_TRUE(driver.ClickLabel(MenuDriver::MenuWindowName(0), "Disk Images"));
        // Document 7 has the play icon in front of its name and document 3 gets three spaces in
        // that place. The prefix is part of the label and so of the id that is looked up.
        const std::string label =
            std::string(id == 7 ? vsl::ui::icons::kIconPlay : "   ") + "  " + (id == 7 ? "game.adf" : "work.adf");
        ASSERT_TRUE(driver.ClickItem(MenuDriver::MenuWindowName(1).c_str(), [&](ImGuiWindow* w) {
            // The id is built from the document's number first and the label second, so rows with
            // equal names would still be told apart.
            return MenuDriver::IdIn(w, static_cast<int>(id), label.c_str());
        })) << id;
    }
    EXPECT_EQ(selected, (std::vector<unsigned>{7, 3}));
}

}  // namespace

// The About box's links open their addresses through the program's opener: a mouse click on each
// row of the box hands that row's address over once, and nothing is copied to the clipboard.
TEST(AboutView, ALinkClickedOpensItsAddressThroughTheOpener)
{
    MenuDriver driver;
    vsl::ui::AboutView about(nullptr);
    about.coreVersion = "Vislanto built-in core 0.2, 68000/OCS";
    std::vector<std::string> opened;
    about.openUrl = [&](const std::string& url) { opened.push_back(url); };
    driver.SetBody([&] { about.Draw(); });
    about.Open();
    driver.Frames(3);
    ImGuiWindow* window = MenuDriver::Window("About");
    ASSERT_NE(window, nullptr);
    // A known text is put on the clipboard, so that a link which copied its address would be
    // noticed at the end.
    ImGui::SetClipboardText("before");
    // Clicks down the window's left part until three addresses opened (the Website, Guides and
    // Github rows lie above the scrolling credits); a row clicked again at the next height opens
    // the same address again, which counts once.
    std::vector<std::string> rows;
    const ImVec2 min = window->Pos;
    // Scans in steps of 4 down and 40 across, starting a little inside the edge and staying within
    // the left four fifths of the box. It ends early once three different rows have answered.
    for (float y = min.y + 4; y < min.y + window->Size.y && rows.size() < 3; y += 4.0f) {
        for (float x = min.x + 20; x < min.x + window->Size.x * 0.8f; x += 40.0f) {
            const size_t before = opened.size();
            driver.Click(ImVec2(x, y));
            // Nothing opened, so the click hit no link; the next spot to the right is tried.
            if (opened.size() == before) continue;
            EXPECT_EQ(opened.size(), before + 1) << "one click opened more than once";
            // A row is higher than one step and gets clicked more than once. If four heights hit
            // the same link, opened grows by four but rows by one.
            if (rows.empty() || rows.back() != opened.back()) rows.push_back(opened.back());
            break;
        }
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "https://vislanto.github.io");
    EXPECT_EQ(rows[1], "https://vislanto.github.io/guides");
    // rfind with position 0 can match just at the start, so this asks whether the address begins
    // that way and leaves the rest open.
    EXPECT_EQ(rows[2].rfind("https://github.com/", 0), 0u) << rows[2];
    EXPECT_STREQ(ImGui::GetClipboardText(), "before");
    // Following links must not close the box.
    EXPECT_TRUE(about.IsOpen());
}

// The About box shows the third-party notices the build puts beside the program when its button is
// clicked, the file's own text; a missing file is said, with its path, and nothing else changes.
TEST(AboutView, TheNoticesButtonShowsTheNoticesFileOrSaysItIsMissing)
{
    const std::string shipped = std::string(VSL_SOURCE_DIR) + "/THIRD_PARTY_NOTICES.md";
    const std::string expected = [&] {
        // Binary mode keeps the bytes as they are, so the comparison with the text in the box is
        // exact.
        std::ifstream in(shipped, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Guards against an unreadable file. Its text would come out empty, and the comparison below
    // would prove nothing.
    ASSERT_NE(expected.find("AROS"), std::string::npos);
    const struct {
        std::string path;
        bool shown;
    } cases[] = {{shipped, true}, {std::string(VSL_SOURCE_DIR) + "/no-such-notices.md", false}};
    for (const auto& c : cases) {
        // Each case has a driver and a view of its own, so notices loaded in one cannot show up in
        // the other.
        MenuDriver driver;
        vsl::ui::AboutView about(nullptr);
        about.noticesPath = c.path;
        driver.SetBody([&] { about.Draw(); });
        about.Open();
        driver.Frames(3);
        ASSERT_FALSE(about.NoticesShown());
        ASSERT_TRUE(driver.ClickLabel("About", "Third-Party Notices")) << c.path;
        driver.Frames(2);
        // The notices count as shown in both cases; for the missing file the message takes the
        // place of the text.
        ASSERT_TRUE(about.NoticesShown());
        if (c.shown) {
            EXPECT_EQ(about.NoticesText(), expected);
            const ImGuiWindow* box = MenuDriver::Window("About");
            ASSERT_NE(box, nullptr);
            bool child = false;
            // Looks for the area that draws the text. ImGui builds the name of a child window from
            // its parent's name, the given name and an id, so a part of the name is searched for.
            // Parent and Active are checked too, since windows no longer drawn stay in the list.
            for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                child |= w->ParentWindow == box &&
                         std::string(w->Name).find("third_party_notices") != std::string::npos && w->Active;
            }
            EXPECT_TRUE(child) << "the notices are drawn in the box";
        } else {
            EXPECT_EQ(about.NoticesText(), "The third-party notices are missing: " + c.path + " could not be opened.");
        }
        // The same button now carries the opposite label, so finding it also proves that the label
        // switched.
        ASSERT_TRUE(driver.ClickLabel("About", "Hide Third-Party Notices"));
        driver.Frames(2);
        EXPECT_FALSE(about.NoticesShown());
        EXPECT_TRUE(about.IsOpen());
    }
}

// The About box credits what the build ships, as the third-party notices list it: every row of the
// notices' ROM, font and library tables has one credit whose name begins that row's first cell and
// whose licence is the row's licence cell, and no credit stands for anything the notices lack.
TEST(AboutView, ItsCreditsAreTheRowsOfTheThirdPartyNotices)
{
    std::ifstream in(std::string(VSL_SOURCE_DIR) + "/THIRD_PARTY_NOTICES.md");
    ASSERT_TRUE(in);
    struct Row {
        std::string what;
        std::string licence;
    };
    std::vector<Row> rows;
    // Holds the last "## " heading read, so a table row further down can be tied to its section.
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) section = line.substr(3);
        const bool credited = section == "ROMs" || section == "Fonts" || section == "Libraries linked into the program";
        // Keeps the table rows of the three credited sections. Their header rows are recognised by
        // their first word, and a rule line beginning with "|-" already fails the test for a bar
        // and a blank.
        if (!credited || line.rfind("| ", 0) != 0 || line.rfind("| what", 0) == 0 || line.rfind("| library", 0) == 0) {
            continue;
        }
        std::vector<std::string> cells;
        // Cuts the row at each " |". In "| a | b |" at starts on the blank at 1 and bar is 3, so
        // the cell is the one character at 2; at then moves to 5, the blank after the next bar.
        for (size_t at = 1; at < line.size();) {
            const size_t bar = line.find(" |", at);
            if (bar == std::string::npos) break;
            std::string cell = line.substr(at + 1, bar - at - 1);
            // Backquotes are markup of the notices and would keep a name from matching its credit.
            cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
            cells.push_back(cell);
            at = bar + 2;
        }
        ASSERT_GE(cells.size(), 3u) << line;
        // The first cell names the component and the last one is its licence; the cells between
        // them are not compared.
        rows.push_back({cells.front(), cells.back()});
    }
    // Without a lower bound a changed table layout could yield few rows or none, and the loop
    // below would check next to nothing.
    ASSERT_GE(rows.size(), 20u);
    vsl::ui::AboutView about(nullptr);
    const auto& credits = about.Libraries();
    // Counts how many rows chose each credit, in the same order as the credits.
    std::vector<int> used(credits.size(), 0);
    for (const Row& row : rows) {
        // The longest credit name that begins the row is its credit ("zlib" is not "zlib/libpng").
        int best = -1;
        for (size_t i = 0; i < credits.size(); ++i) {
            if (row.what.rfind(credits[i].name, 0) != 0) continue;
            // On equal lengths the earlier credit stays, since just a longer name replaces it.
            if (best < 0 || credits[i].name.size() > credits[static_cast<size_t>(best)].name.size())
                best = static_cast<int>(i);
        }
        // A best of -1 means that no credit fits. This must stop the test here, because the lines
        // below use it as an index.
        ASSERT_GE(best, 0) << "no credit for the notices' row: " << row.what;
        EXPECT_EQ(credits[static_cast<size_t>(best)].licence, row.licence) << row.what;
        EXPECT_EQ(credits[static_cast<size_t>(best)].address.rfind("https://", 0), 0u) << row.what;
        ++used[static_cast<size_t>(best)];
    }
    for (size_t i = 0; i < credits.size(); ++i) {
        // A count of 0 is a credit the notices do not have, and 2 means that two rows share one
        // credit.
        EXPECT_EQ(used[i], 1) << "a credit the notices list " << used[i] << " times: " << credits[i].name;
    }
}

// Escape closes the About box, as its Close button does.
TEST(AboutView, EscapeClosesTheBox)
{
    MenuDriver driver;
    vsl::ui::AboutView about(nullptr);
    driver.SetBody([&] { about.Draw(); });
    about.Open();
    driver.Frames(3);
    ASSERT_TRUE(about.IsOpen());
    // The view's own flag and ImGui's popup are checked separately, before and after the key,
    // because closing one does not by itself close the other.
    ASSERT_TRUE(MenuDriver::PopupOpen("About"));
    driver.Press(GLFW_KEY_ESCAPE);
    driver.Frames(2);
    EXPECT_FALSE(about.IsOpen());
    EXPECT_FALSE(MenuDriver::PopupOpen("About"));
}

// The setup wizard stays inside the program's window: after the window shrinks to 800 x 600 the
// wizard's frame, and so its Back and Next buttons, lie inside it.
TEST(OnboardingView, TheWizardStaysInsideAWindowThatShrinks)
{
    MenuDriver driver;
    vsl::ui::OnboardingView wizard;
    wizard.model.open = true;
    driver.SetBody([&] { wizard.Draw(); });
    driver.Frames(3);
    // ImGui takes the id from the "###" part, so the title in front could change without making it
    // a different window.
    ImGuiWindow* window = MenuDriver::Window("Setup###SetupWizard");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Active);
    // It opens in the middle of the window.
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 640.0f, 1.0f);
    // 640 and 360 are the middle of a 1280 x 720 display. The tolerance of one allows for
    // positions rounded to whole pixels.
    EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 360.0f, 1.0f);
    // Two smaller sizes and then a large one again, so the wizard has to fit after growing as well
    // as after shrinking.
    for (const ImVec2 display : {ImVec2(800, 600), ImVec2(640, 480), ImVec2(1280, 720)}) {
        ImGui::GetIO().DisplaySize = display;
        // The wizard gets a few frames to follow the new display size before its position is
        // judged.
        driver.Frames(3);
        window = MenuDriver::Window("Setup###SetupWizard");
        ASSERT_NE(window, nullptr);
        EXPECT_GE(window->Pos.x, 0.0f) << display.x;
        EXPECT_GE(window->Pos.y, 0.0f) << display.x;
        // Half a pixel is allowed for rounding at the right and bottom edges, while the left and
        // top edges may not go below zero at all.
        EXPECT_LE(window->Pos.x + window->Size.x, display.x + 0.5f) << display.x;
        EXPECT_LE(window->Pos.y + window->Size.y, display.y + 0.5f) << display.x;
    }
}
