// The shell's ImGui parts in real frames without a window: font loading and roles, the log window,
// the unsaved-changes modal and its keys.

#include "HeadlessImGui.h"

#include "ui/shell/FontManager.h"
#include "ui/shell/FontRoles.h"
#include "ui/shell/KeyboardOwner.h"
#include "ui/shell/LogView.h"
#include "ui/shell/UnsavedChangesDialog.h"
#include "ui/shell/View.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::test::HeadlessImGui;
using vsl::ui::FontManager;
using vsl::ui::FontRole;

namespace {

// The font most of these cases are built from, copied under whatever name a case needs. Where it
// is not installed the fixture skips its tests.
const fs::path kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Icon fonts as the build leaves them. They are optional: CopyIcons reports their absence and the
// glyph check is left out.
const fs::path kBuiltFonts = fs::path(VSL_BINARY_DIR) / "bin" / "assets" / "fonts";

// Gives each test a font folder of its own and a live ImGui context, so ImGui::GetIO() is valid in
// the test body. What FontManager finds then depends on the files the test copies in.
class FontFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes running at the same time out of
        // each other's folders.
        m_dir = fs::temp_directory_path() / ("vsl_fonts_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left. copy_file throws when its
        // target exists, so a stale file would break CopyMono.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // A skip in SetUp keeps the test body from running, but TearDown still runs and removes
        // the folder made above.
        if (!fs::exists(kMono)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void CopyMono(const std::string& name) { fs::copy_file(kMono, m_dir / name); }
    // Returns false at the first missing icon font. The one before it may already be copied by
    // then, so false does not mean that the folder has no icon font.
    bool CopyIcons()
    {
        for (const char* icon : {"fa-regular-400.ttf", "fa-solid-900.ttf"}) {
            if (!fs::exists(kBuiltFonts / icon)) return false;
            fs::copy_file(kBuiltFonts / icon, m_dir / icon);
        }
        return true;
    }
    std::vector<std::string> Names(const FontManager& manager)
    {
        std::vector<std::string> names;
        for (const auto& info : manager.GetAvailableFonts()) names.push_back(info.name);
        return names;
    }
    FontManager Manager()
    {
        FontManager manager(m_dir);
        // An empty list takes the system faces out of play. Otherwise the fonts installed on the
        // machine could change the expected names.
        manager.SetSystemFaces({});
        return manager;
    }

    fs::path m_dir;
    HeadlessImGui m_imgui;
};

TEST_F(FontFolderTest, EmptyFolderFallsBackToTheBuiltInFont)
{
    FontManager manager = Manager();
    manager.LoadFonts(ImGui::GetIO(), 1.0f);
    EXPECT_EQ(Names(manager), std::vector<std::string>{"Default"});
    EXPECT_TRUE(manager.GetSelectableFaces().empty());
    // "Default" is a listed name without a font of its own: GetFont gives null for it, although
    // the atlas holds one font, the built-in one. Callers must allow for that null.
    EXPECT_EQ(manager.GetFont("Default"), nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
}

TEST_F(FontFolderTest, LoadsOnlyLowerCaseTtfFilesAndNeverTheIconFontsAsFaces)
{
    // The same font data goes in under three names, so only the extension can decide which is
    // loaded.
    CopyMono("a.ttf");
    CopyMono("B.TTF");
    CopyMono("c.otf");
    const bool icons = CopyIcons();
    FontManager manager = Manager();
    manager.LoadFonts(ImGui::GetIO(), 1.0f);
    EXPECT_EQ(Names(manager), std::vector<std::string>{"a"});
    ImFont* font = manager.GetFont("a");
    ASSERT_NE(font, nullptr);
    // Face names are matched by case, and they are the file name without its extension.
    EXPECT_EQ(manager.GetFont("A"), nullptr);
    EXPECT_FLOAT_EQ(font->FontSize, 16.0f);
    // FindGlyph would hand back the fallback glyph for a missing character and the check would
    // pass regardless. The NoFallback form returns null instead.
    EXPECT_NE(font->FindGlyphNoFallback(0x2014), nullptr);  // "—" from General Punctuation
    EXPECT_NE(font->FindGlyphNoFallback(0x2500), nullptr);  // box drawing
    if (icons) {
        EXPECT_NE(font->FindGlyphNoFallback(0xF15C), nullptr) << "icon glyphs merged";
    }
}

TEST_F(FontFolderTest, PixelFontGetsTwoLargeSizesThatAreNotSelectable)
{
    // The content is still the plain mono font; the file name alone brings the two extra sizes.
    CopyMono("amiga-demo-pixel-type-8x8.ttf");
    FontManager manager = Manager();
    manager.LoadFonts(ImGui::GetIO(), 1.5f);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"amiga-demo-pixel-type-8x8", "amiga-demo-pixel-type-8x8_48",
                                                        "amiga-demo-pixel-type-8x8_24"}));
    EXPECT_EQ(manager.GetSelectableFaces(), std::vector<std::string>{"amiga-demo-pixel-type-8x8"});
    // The number in the name is the size before scaling: 48 * 1.5 = 72. The plain face starts from
    // 16, so it comes out at 16 * 1.5 = 24.
    EXPECT_FLOAT_EQ(manager.GetFont("amiga-demo-pixel-type-8x8_48")->FontSize, 72.0f);
    EXPECT_FLOAT_EQ(manager.GetFont("amiga-demo-pixel-type-8x8")->FontSize, 24.0f);
}

TEST_F(FontFolderTest, OnlyTheFirstSystemFaceThatExistsIsLoadedFirst)
{
    CopyMono("sys1.bin");
    CopyMono("sys2.bin");
    CopyMono("folder.ttf");
    // The manager's folder does not exist, so folder.ttf beside it is not found and whatever loads
    // must come from the system faces. Those are given by full path, which is why the .bin ending
    // does not matter.
    FontManager manager(m_dir / "none");
    manager.SetSystemFaces({{"Missing", "/nonexistent/font.ttf"},
                            {"Cascadia Code", (m_dir / "sys1.bin").c_str()},
                            {"Consolas", (m_dir / "sys2.bin").c_str()}});
    manager.LoadFonts(ImGui::GetIO(), 1.0f);
    EXPECT_EQ(Names(manager), std::vector<std::string>{"Cascadia Code"});
    // ImGui draws with the atlas's first font unless told otherwise, so the place in the atlas
    // matters as well as the name.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], manager.GetFont("Cascadia Code"));
}

TEST_F(FontFolderTest, RebuildBakesEachRoleAtItsOwnSize)
{
    CopyMono("mono.ttf");
    CopyMono("other.ttf");
    FontManager manager = Manager();
    vsl::core::FontPrefs prefs;
    prefs.uiScale = 1.25f;
    prefs.roles[1].scale = 1.5f;
    prefs.roles[2].face = "other";
    prefs.roles[3].face = "no such face";
    prefs.roles[3].scale = 0.75f;
    // The scale passed here already includes prefs.uiScale, which is not applied again: 16 * 2.5 =
    // 40 for a role at scale 1, not 50. Role 1 gets 40 * 1.5 = 60. Role 3 names an unknown face,
    // yet still gets a font at its own size, 40 * 0.75 = 30.
    manager.RebuildAtlas(ImGui::GetIO(), 1.25f * 2.0f, prefs);

    ASSERT_NE(manager.GetRoleFont(0), nullptr);
    EXPECT_FLOAT_EQ(manager.GetRoleFont(0)->FontSize, 40.0f);
    EXPECT_FLOAT_EQ(manager.GetRoleFont(1)->FontSize, 60.0f);
    EXPECT_EQ(manager.GetRoleFont(2), manager.GetFont("other"));  // same size: the face's own font
    EXPECT_FLOAT_EQ(manager.GetRoleFont(3)->FontSize, 30.0f);
    // The sizes are baked into the atlas, so a global scale other than 1 would enlarge the text a
    // second time.
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);

    vsl::ui::FontRoles roles;
    roles.Configure(prefs, manager);
    EXPECT_EQ(roles.fonts[1], manager.GetRoleFont(1));
    EXPECT_FLOAT_EQ(roles.scales[1], 1.5f);
    EXPECT_FLOAT_EQ(roles.scales[0], 1.0f);

    // A second rebuild replaces the atlas rather than growing it.
    const int fontsAfterFirst = ImGui::GetIO().Fonts->Fonts.Size;
    // Only the overall scale differs. Role 2 can still share its face's font, so the number of
    // fonts must stay the same.
    manager.RebuildAtlas(ImGui::GetIO(), 1.0f, prefs);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, fontsAfterFirst);
}

// Ctrl + wheel over a window that pushes the console role twice in a frame steps it once; the
// interface role never steps.
TEST(FontRoleWheelTest, StepsOncePerFrameOverTheHoveredWindow)
{
    HeadlessImGui imgui;
    vsl::ui::FontRoles& roles = vsl::ui::GlobalFontRoles();
    // The roles are global to the process; taking the steps here drops any that an earlier test
    // left pending.
    roles.TakePendingSteps();
    ImGuiIO& io = ImGui::GetIO();
    auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Wheel");
        for (int i = 0; i < 2; ++i) {
            vsl::ui::PushFontRole(FontRole::Console);
            ImGui::TextUnformatted("console text");
            vsl::ui::PopFontRole();
        }
        vsl::ui::PushFontRole(FontRole::Interface);
        ImGui::TextUnformatted("interface text");
        vsl::ui::PopFontRole();
        ImGui::End();
    };
    io.MousePos = ImVec2(100, 100);
    imgui.Frame(draw);  // the window exists and is hovered from the next frame on
    io.KeyCtrl = true;
    // ImGui clears the wheel when a frame ends, so it is set again before each one. The three
    // frames give +1 - 1 - 1 = -1; counting both console pushes would give -2.
    io.MouseWheel = 1.0f;
    imgui.Frame(draw);
    io.MouseWheel = -1.0f;
    imgui.Frame(draw);
    io.MouseWheel = -1.0f;
    imgui.Frame(draw);
    EXPECT_EQ(roles.TakePendingSteps(), (std::array<int, 4>{0, 0, 0, -1}));

    // Nothing here releases Ctrl, so the pointer's place is what stops the step. The zeros also
    // show that the take before emptied the pending steps.
    io.MousePos = ImVec2(900, 600);  // not over the window
    io.MouseWheel = 1.0f;
    imgui.Frame(draw);
    EXPECT_EQ(roles.TakePendingSteps(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(LogViewFrameTest, DrawsOnlyWhileOpenAndRestoreKeepsFocusAway)
{
    HeadlessImGui imgui;
    vsl::ui::LogView log;
    // Twice what the buffer keeps: the size checked at the end is 10000.
    for (int i = 0; i < 20000; ++i) log.AddEntry(vsl::core::LogLevel::Warning, "line " + std::to_string(i));
    imgui.Frame([&] { log.Draw(); });
    EXPECT_EQ(ImGui::FindWindowByName("Log"), nullptr);

    // Gives "Other" the focus first. ImGui focuses a newly appearing window by default, so Restore
    // has to hold the log back from that.
    imgui.Frame([&] {
        ImGui::Begin("Other");
        ImGui::End();
    });
    log.Restore();
    imgui.Frame([&] {
        ImGui::Begin("Other");
        ImGui::End();
        log.Draw();
    });
    // ImGui derives the window's id from the ### part on, so the icon and label before it do not
    // affect the lookup.
    ImGuiWindow* window = ImGui::FindWindowByName("\xef\x85\x9c Log###Log");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(ImGui::GetCurrentContext()->NavWindow, window);

    log.Open();
    imgui.Frame([&] { log.Draw(); });
    EXPECT_EQ(log.Buffer().Size(), 10000u);
    EXPECT_EQ(log.FilterMask(), vsl::ui::LogBuffer::kAllLevels);
    log.Close();
    EXPECT_FALSE(log.IsOpen());
}

namespace {

// A tool window with a text field and a popup of its own.
class ToolWindow : public vsl::ui::View {
public:
    explicit ToolWindow(bool closesOnEscape) : View(MakeInfo()), m_closesOnEscape(closesOnEscape) {}
    void DrawContents() override
    {
        ImGui::InputText("Field", m_text, sizeof m_text);
        // OpenPopup and BeginPopup must run inside the same window to agree on the popup's id, so
        // the test asks through a flag rather than opening it from outside.
        if (popupWanted) ImGui::OpenPopup("Question");
        // Reset at once; left set, the popup would open again in the frame after Escape closed it.
        popupWanted = false;
        if (ImGui::BeginPopup("Question")) {
            ImGui::TextUnformatted("Sure?");
            ImGui::EndPopup();
        }
    }
    bool popupWanted = false;

protected:
    bool ClosesOnEscape() const override { return m_closesOnEscape; }

private:
    // Static because it runs to build the base class, before this class's own members exist.
    static Info MakeInfo()
    {
        Info info;
        info.name = "Tool";
        info.identity = "Tool";
        info.label = "Tool";
        return info;
    }
    bool m_closesOnEscape = false;
    char m_text[32] = {};
};

}  // namespace

// Escape closes a tool window that has the focus, as it closes an error box; not while a popup of
// its own is open (the popup takes it), not while another window has the focus, and never a window
// that does not ask for it.
TEST(ViewFrameTest, EscapeClosesAFocusedToolWindowAndNothingElse)
{
    HeadlessImGui imgui;
    ToolWindow tool(true);
    ToolWindow plain(false);
    const int escape = ImGui::GetIO().KeyMap[ImGuiKey_Escape];
    const auto draw = [&] {
        tool.Draw();
        plain.Draw();
        ImGui::Begin("Other");
        ImGui::End();
    };
    tool.Open();
    plain.Open();
    imgui.Frame(draw);
    ImGui::SetWindowFocus("Other");
    // PressKey draws frames itself, so it needs the same callback that keeps all three windows
    // alive.
    imgui.PressKey(escape, draw);
    EXPECT_TRUE(tool.IsOpen()) << "another window had the focus";

    ImGui::SetWindowFocus("Tool###Tool");
    tool.popupWanted = true;
    // This frame opens the popup, so that it is already there when the key goes down.
    imgui.Frame(draw);
    imgui.PressKey(escape, draw);
    EXPECT_TRUE(tool.IsOpen()) << "the popup took the Escape";

    ImGui::SetWindowFocus("Tool###Tool");
    imgui.Frame(draw);
    imgui.PressKey(escape, draw);
    EXPECT_FALSE(tool.IsOpen()) << "focused, nothing open over it";

    // Here the window has the focus and no popup, so ClosesOnEscape returning false is what keeps
    // it open.
    plain.Focus();
    imgui.Frame(draw);
    imgui.PressKey(escape, draw);
    EXPECT_TRUE(plain.IsOpen());
}

class UnsavedDialogTest : public ::testing::Test {
protected:
    // Queues an entry whose three callbacks write their names to calls, so a test can check which
    // ran and in what order. The save reports success, after which the dialog goes on to proceed.
    void Queue(const std::string& name)
    {
        dialog.Enqueue(
            name,
            [this, name] {
                calls.push_back(name + ":save");
                return true;
            },
            [this, name] { calls.push_back(name + ":proceed"); }, [this, name] { calls.push_back(name + ":cancel"); });
    }
    bool PopupOpen()
    {
        // ImGui remembers a window after it was last drawn, so finding the name does not prove
        // that the dialog is still up. The second check asks for a modal that is open now.
        return ImGui::FindWindowByName("Unsaved Changes") != nullptr && ImGui::GetTopMostPopupModal() != nullptr;
    }
    void Draw()
    {
        imgui.Frame([this] { dialog.Draw(); });
    }

    // Declared first and so destroyed last: the ImGui context outlives the dialog.
    HeadlessImGui imgui;
    vsl::ui::UnsavedChangesDialog dialog;
    std::vector<std::string> calls;
};

TEST_F(UnsavedDialogTest, NothingShowsWithAnEmptyQueue)
{
    Draw();
    Draw();
    EXPECT_EQ(ImGui::FindWindowByName("Unsaved Changes"), nullptr);
}

TEST_F(UnsavedDialogTest, EnterSavesByDefaultAndNeverDiscardsUnasked)
{
    Queue("a");
    Queue("b");
    // Two frames let the modal open and settle before the key arrives.
    Draw();
    Draw();
    imgui.PressKey(HeadlessImGui::kEnter, [this] { dialog.Draw(); });
    // One Enter answers one entry; "b" stays queued and is asked about in its turn.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:save", "a:proceed"}));
    Draw();
    Draw();
    imgui.PressKey(HeadlessImGui::kKeypadEnter, [this] { dialog.Draw(); });
    EXPECT_EQ(calls, (std::vector<std::string>{"a:save", "a:proceed", "b:save", "b:proceed"}));
}

TEST_F(UnsavedDialogTest, EnterPressesTheButtonTheUserMovedTo)
{
    Queue("a");
    Draw();
    Draw();
    // The trace holds no "a:save" afterwards: the button moved to goes straight to proceed.
    imgui.PressKey(HeadlessImGui::kLeft, [this] { dialog.Draw(); });  // Save -> Don't Save
    imgui.PressKey(HeadlessImGui::kEnter, [this] { dialog.Draw(); });
    EXPECT_EQ(calls, std::vector<std::string>{"a:proceed"});
}

TEST_F(UnsavedDialogTest, EscapeCancelsAndDropsTheQueue)
{
    Queue("a");
    Queue("b");
    Draw();
    Draw();
    imgui.PressKey(HeadlessImGui::kEscape, [this] { dialog.Draw(); });
    // Only the entry on show hears of the cancel; "b" leaves the queue without any of its
    // callbacks being called.
    EXPECT_EQ(calls, std::vector<std::string>{"a:cancel"});
    EXPECT_TRUE(dialog.Queue().Empty());
    Draw();
    EXPECT_FALSE(PopupOpen());
}

}  // namespace

// A window that takes every key as its own claims them for the next frame, whose menu shortcuts run
// before the window is drawn again; a frame without the claim gives them back.
TEST(KeyboardOwnerTest, AClaimHoldsForTheNextFrameOnly)
{
    vsl::test::HeadlessImGui imgui;
    std::vector<bool> taken;
    const auto look = [&] { taken.push_back(vsl::ui::KeyboardTakenByTextOrModal()); };
    imgui.Frame(look);
    // Looks before it claims, as a menu would, so this frame still reads false. The claim shows as
    // true in the third frame and is gone in the fourth.
    imgui.Frame([&] {
        look();
        vsl::ui::ClaimKeyboard();
    });
    imgui.Frame(look);
    imgui.Frame(look);
    EXPECT_EQ(taken, (std::vector<bool>{false, false, true, false}));
}
