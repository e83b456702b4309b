// The host loop's interface steps in real ImGui frames without a window: injected pointer, key and
// text events press the program's own menu rows and buttons, the way a tool drives the interface.

#include "app/Application.h"
#include "app/HostFrame.h"
#include "core/settings/ProfilePath.h"
#include "tests/layout/HeadlessUi.h"
#include "ui/layout/UiInputEvent.h"
#include "ui/layout/UiKeyNames.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MainLayout.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using vsl::core::UiInputEvent;

namespace {

class HostFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsl::core::SetProfileFolder(m_folder.path);
        // A profile is chosen, so the first-start question does not cover the interface.
        std::ofstream(m_folder.path / "user_prefs.json") << R"({"screenProfile": "hires"})";
        vsl::ui::MainLayout::ResetState();
        m_app = std::make_unique<vsl::core::Application>();
        m_host = std::make_unique<vsl::core::HostFrame>(*m_app, false);
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    }
    void TearDown() override
    {
        vsl::ui::FileDialog::SetHook({});
        m_host.reset();
        m_app->Shutdown();
        m_app.reset();
        vsl::core::SetProfileFolder({});
    }

    void Frame()
    {
        m_ui.Frame([&] { m_exitAsked |= m_host->Draw(); }, [&] { m_host->BeforeNewFrame(); });
    }

    // Plays one event to its end, plus the frame that hands the pointer back.
    void Play(const UiInputEvent& event)
    {
        m_app->GetUiInputInjector().Push(event);
        for (int i = 0; i < 20 && m_app->GetUiInputInjector().Busy(); ++i) Frame();
        ASSERT_FALSE(m_app->GetUiInputInjector().Busy());
    }

    static UiInputEvent Pointer(int kind, ImVec2 at)
    {
        UiInputEvent e;
        e.kind = kind;
        e.x = at.x;
        e.y = at.y;
        return e;
    }

    // Moves the injected pointer over the window until the item is hovered; its place, or
    // nothing when no place of the window hovers it.
    std::optional<ImVec2> FindItem(const char* windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        if (window == nullptr || !window->Active) return std::nullopt;
        const ImVec2 min = window->Pos;
        const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        for (float y = min.y + 3; y < max.y; y += 6.0f) {
            for (float x = min.x + 6; x < max.x; x += 8.0f) {
                Play(Pointer(UiInputEvent::kMove, ImVec2(x, y)));
                window = ImGui::FindWindowByName(windowName);
                if (window == nullptr || !window->Active) return std::nullopt;
                if (ImGui::GetCurrentContext()->HoveredId == idOf(window)) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }

    bool ClickItem(const char* windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf)
    {
        const std::optional<ImVec2> at = FindItem(windowName, idOf);
        if (!at) return false;
        Play(Pointer(UiInputEvent::kClick, *at));
        return true;
    }

    bool OpenMenu(const char* title)
    {
        return ClickItem("##MainMenuBar",
                         [title](ImGuiWindow* w) { return ImHashStr(title, 0, ImHashStr("##menubar", 0, w->ID)); });
    }

    bool ClickLabel(const char* windowName, const char* label)
    {
        return ClickItem(windowName, [label](ImGuiWindow* w) { return ImHashStr(label, 0, w->ID); });
    }

    // A key event of a named key with modifiers.
    static UiInputEvent Key(const char* name, bool ctrl = false)
    {
        UiInputEvent key;
        key.kind = UiInputEvent::kKey;
        EXPECT_TRUE(vsl::ui::ParseImGuiKeyName(name, key.key)) << name;
        key.ctrl = ctrl;
        return key;
    }

    // A disk image of the test data copied into the profile folder.
    fs::path CopyOfDisk(const char* name)
    {
        const fs::path disk = m_folder.path / name;
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
        return disk;
    }

    static bool PopupOpen(const char* name)
    {
        for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack) {
            if (popup.Window != nullptr && std::string(popup.Window->Name) == name) return true;
        }
        return false;
    }

    vsl::test::TempFolder m_folder;
    vsl::test::HeadlessUi m_ui;
    std::unique_ptr<vsl::core::Application> m_app;
    std::unique_ptr<vsl::core::HostFrame> m_host;
    bool m_exitAsked = false;
};

TEST_F(HostFrameTest, InjectedClicksOpenTheAboutBoxFromTheHelpMenu)
{
    Frame();
    Frame();
    ASSERT_FALSE(PopupOpen("About"));
    ASSERT_TRUE(OpenMenu("Help"));
    ASSERT_TRUE(ImGui::FindWindowByName("##Menu_00") && ImGui::FindWindowByName("##Menu_00")->Active);
    ASSERT_TRUE(ClickLabel("##Menu_00", "About"));
    Frame();
    EXPECT_TRUE(PopupOpen("About"));
    EXPECT_FALSE(m_exitAsked);
}

TEST_F(HostFrameTest, InjectedAltF4AsksToQuitButF4AloneDoesNot)
{
    Frame();
    Frame();
    UiInputEvent key;
    key.kind = UiInputEvent::kKey;
    ASSERT_TRUE(vsl::ui::ParseImGuiKeyName("F4", key.key));
    Play(key);
    EXPECT_FALSE(m_exitAsked);
    key.alt = true;
    Play(key);
    EXPECT_TRUE(m_exitAsked);
}

// Ctrl+O asks the desktop chooser once (here its stand-in) and opens the choice, which joins the
// recent files; once the file has gone its recent entry asks "Path Not Found" instead.
TEST_F(HostFrameTest, InjectedCtrlOOpensTheChoiceAndAGoneRecentFileIsReported)
{
    const fs::path disk = CopyOfDisk("chosen.adf");
    int asked = 0;
    vsl::ui::FileDialog::SetHook([&](vsl::ui::FileDialog::Kind) {
        ++asked;
        return vsl::ui::FileDialogResult{vsl::ui::FileDialogResult::Status::Chosen, disk.string(), ""};
    });
    Frame();
    Frame();
    Play(Key("O", true));
    Frame();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(m_app->GetRecentFiles(), std::vector<std::string>{disk.string()});

    fs::remove(disk);
    ASSERT_TRUE(OpenMenu("File"));
    ASSERT_TRUE(ClickLabel("##Menu_00", "Open Recents"));
    ASSERT_TRUE(ClickItem("##Menu_01", [&](ImGuiWindow* w) {
        const int position = 0;
        return ImHashStr(disk.string().c_str(), 0, ImHashData(&position, sizeof(position), w->ID));
    }));
    Frame();
    EXPECT_TRUE(PopupOpen("Path Not Found"));
    EXPECT_EQ(vsl::ui::MainLayout::s_fileNotFoundPath, disk.string());
}

// Without a desktop chooser the toolbar's Open button brings the program's own dialog; the path
// typed into its field opens on Enter.
TEST_F(HostFrameTest, InjectedToolbarOpenWithoutAChooserTakesATypedPath)
{
    const fs::path disk = CopyOfDisk("typed.adf");
    vsl::ui::FileDialog::SetHook([](vsl::ui::FileDialog::Kind) {
        return vsl::ui::FileDialogResult{vsl::ui::FileDialogResult::Status::Unavailable, "", "none"};
    });
    Frame();
    Frame();
    const std::string open = std::string(vsl::ui::icons::kIconFolderOpen) + "##Open";
    ASSERT_TRUE(ClickItem("Toolbar", [&](ImGuiWindow* w) { return ImHashStr(open.c_str(), 0, w->ID); }));
    Frame();
    ASSERT_TRUE(PopupOpen("Open File"));
    Frame();  // the field takes the keyboard the frame after the dialog appeared
    UiInputEvent text;
    text.kind = UiInputEvent::kText;
    text.text = disk.string();
    Play(text);
    Play(Key("Enter"));
    Frame();
    EXPECT_FALSE(PopupOpen("Open File"));
    EXPECT_EQ(m_app->GetRecentFiles(), std::vector<std::string>{disk.string()});
}

// Rows of windows and services the program does not have yet are there, and disabled.
TEST_F(HostFrameTest, MissingServicesShowDisabledRows)
{
    Frame();
    Frame();
    struct Row {
        const char* menu;
        const char* label;
    } rows[] = {{"Debug", "CPU"}, {"Emulator", "Run"}, {"Disk", "Floppy Drives"}, {"View", "Amiga Emulator"},
                {"Help", "Check for Updates..."}};
    for (const Row& row : rows) {
        ASSERT_TRUE(OpenMenu(row.menu)) << row.menu;
        ASSERT_TRUE(FindItem("##Menu_00", [&](ImGuiWindow* w) { return ImHashStr(row.label, 0, w->ID); }))
            << row.label;
        EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled) << row.label;
        Play(Pointer(UiInputEvent::kClick, ImVec2(1200.0f, 700.0f)));  // closes the menu
    }
}

}  // namespace
