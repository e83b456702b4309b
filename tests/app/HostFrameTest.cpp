// The host loop's interface steps in real ImGui frames without a window: injected pointer, key and
// text events press the program's own menu rows and buttons, the way a tool drives the interface.

#include "app/HostFrame.h"
#include "app/Application.h"
#include "app/MenuContext.h"
#include "core/capture/AppCapture.h"
#include "core/disk/DiskDocument.h"
#include "core/interface/UiInputEvent.h"
#include "core/settings/ProfilePath.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/disk_import/TestImages.h"
#include "tests/layout/HeadlessUi.h"
#include "tests/layout/HoverSeek.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/FileListView.h"
#include "ui/drives/HardDrivesView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/layout/PanelView.h"
#include "ui/layout/TableLayoutStore.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/layout/UiKeyNames.h"
#include "ui/layout/WindowGeometry.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MainLayout.h"
#include "ui/menu/MenuBinding.h"
#include "ui/menu/Toolbar.h"
#include "ui/shell/View.h"
#include "ui/validation/ValidationView.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::UiInputEvent;
using Json = nlohmann::json;

namespace {

class HostFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsl::core::SetProfileFolder(m_folder.path);
        // A profile is chosen, so the first-start question does not cover the interface.
        std::ofstream(m_folder.path / "user_prefs.json") << R"({"screenProfile": "hires"})";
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

    // Draws frames until background work (the chooser, reading an image) has come back.
    void Settle()
    {
        // Generous: a busy machine reads slowly, and the loop ends as soon as the work is back.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (m_app->GetTaskQueue().Busy() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frame();
        }
        ASSERT_FALSE(m_app->GetTaskQueue().Busy()) << "background work still running after two minutes";
        Frame();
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
        return vsl::test::SeekHover(windowName, idOf, [&](ImVec2 at) { Play(Pointer(UiInputEvent::kMove, at)); });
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

    void Type(const std::string& text)
    {
        UiInputEvent e;
        e.kind = UiInputEvent::kText;
        e.text = text;
        Play(e);
    }

    // Opens View > Panels (the menu, then the submenu by hovering its row).
    bool OpenPanelsMenu()
    {
        if (!OpenMenu("View")) return false;
        if (!FindItem("##Menu_00", [](ImGuiWindow* w) { return ImHashStr("Panels", 0, w->ID); })) return false;
        Frame();
        ImGuiWindow* submenu = ImGui::FindWindowByName("##Menu_01");
        return submenu != nullptr && submenu->Active;
    }

    // By identity: "Log" or a panel's "Documents##panel_AD001234".
    static bool WindowDrawn(const char* identity)
    {
        ImGuiWindow* window = vsl::ui::FindWindowByIdentity(identity);
        return window != nullptr && window->Active;
    }

    // The live window's rectangle as (x, y, width, height).
    static ImVec4 Rect(const char* identity)
    {
        ImGuiWindow* window = vsl::ui::FindWindowByIdentity(identity);
        if (window == nullptr) return ImVec4(-1, -1, -1, -1);
        return ImVec4(window->Pos.x, window->Pos.y, window->Size.x, window->Size.y);
    }
    // The rectangle a window covered in the last frame's drawing (its draw list's vertices, the
    // border's smoothing rounded away) as (x, y, width, height); nothing when it was not drawn.
    static std::optional<ImVec4> DrawnRect(const char* identity)
    {
        ImGuiWindow* window = vsl::ui::FindWindowByIdentity(identity);
        if (window == nullptr || !window->Active || window->DrawList->VtxBuffer.empty()) return std::nullopt;
        ImVec2 min(FLT_MAX, FLT_MAX);
        ImVec2 max(-FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            min = ImMin(min, v.pos);
            max = ImMax(max, v.pos);
        }
        return ImVec4(std::round(min.x), std::round(min.y), std::round(max.x - min.x), std::round(max.y - min.y));
    }
    void PlaceLog(ImVec2 pos, ImVec2 size)
    {
        vsl::ui::PlaceWindow("Log", &pos, &size);
        Frame();
    }

    static bool PopupOpen(const char* name)
    {
        for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack) {
            if (popup.Window != nullptr && std::string(popup.Window->Name) == name) return true;
        }
        return false;
    }

    // What the main menu's workspace and screen-profile rows reach.
    vsl::ui::MenuBinding::Sources Menu() { return vsl::core::MenuContext::BindingSources(*m_app, false); }

    vsl::test::UiTempFolder m_folder;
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

// The host loop's questions: with nothing going on the next frame may wait; injected input keeps
// frames coming until it has played, a tool's picture of the window has every frame drawn whole
// until it is taken, and work on the task queue is named as background work until it is back.
TEST_F(HostFrameTest, TheLoopWaitsOnlyWhenNothingPlaysOrWaitsForAFrame)
{
    Frame();
    Frame();
    const vsl::core::FramePacer::Activity idle = m_host->Activity(0.25);
    EXPECT_FALSE(idle.continuous);
    EXPECT_FALSE(idle.backgroundWork);
    EXPECT_LT(idle.pictureDue, 0.0) << "no machine runs";
    EXPECT_EQ(idle.sinceFrame, 0.25);
    EXPECT_FALSE(m_host->NeedsWholeFrame());

    m_app->GetUiInputInjector().Push(Pointer(UiInputEvent::kMove, ImVec2(40, 40)));
    EXPECT_TRUE(m_host->Activity(0).continuous);
    for (int i = 0; i < 20 && m_app->GetUiInputInjector().Busy(); ++i) Frame();
    EXPECT_FALSE(m_host->Activity(0).continuous) << "the input has played";

    ASSERT_TRUE(m_host->Capture().Request({}));
    EXPECT_TRUE(m_host->NeedsWholeFrame());
    EXPECT_TRUE(m_host->Activity(0).continuous);
    // The loop reads the finished frame for it; then frames may wait again.
    m_host->Capture().Service(64, 48, 64.0f, 48.0f, [](int, int, int, int, uint8_t*) {});
    EXPECT_FALSE(m_host->NeedsWholeFrame());
    EXPECT_TRUE(m_host->Capture().Take().has_value());

    std::atomic<bool> release{false};
    m_app->GetTaskQueue().Post("hold", [&release](vsl::core::CancelToken&) -> vsl::core::TaskQueue::UiHalf {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    });
    EXPECT_TRUE(m_host->Activity(0).backgroundWork);
    EXPECT_FALSE(m_host->Activity(0).continuous);
    release = true;
    Settle();
    EXPECT_FALSE(m_host->Activity(0).backgroundWork);
}

// An operation that throws (memory exhausted half-way through a window) ends that operation only:
// the frame ends normally, the failure is shown, and the program and its documents go on.
TEST_F(HostFrameTest, AnExceptionFromAnOperationIsReportedAndTheProgramKeepsRunning)
{
    const fs::path image = m_folder.path / "kept.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", image);
    fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(m_app->LoadAdf(image.string()));
    Frame();
    Frame();
    struct Thrown {
        const char* what;
        std::function<void()> raise;
    };
    for (const Thrown& t : {Thrown{"std::bad_alloc", [] { throw std::bad_alloc(); }},
                            Thrown{"refused", [] { throw std::runtime_error("refused"); }}}) {
        m_app->GetErrorBox().ClearRequest();
        m_app->GetTaskQueue().Post("throws",
                                   [raise = t.raise](vsl::core::CancelToken&) -> vsl::core::TaskQueue::UiHalf {
                                       return [raise] {
                                           ImGui::Begin("Half done");
                                           ImGui::BeginChild("inner");
                                           raise();
                                       };
                                   });
        Settle();
        // The user sees the sentence in the error box and dismisses it.
        ASSERT_TRUE(PopupOpen("Error")) << t.what;
        EXPECT_NE(m_app->GetErrorBox().Message().find(t.what), std::string::npos) << m_app->GetErrorBox().Message();
        Frame();  // the box takes its size and place
        Frame();
        ASSERT_TRUE(ClickLabel("Error", "OK")) << t.what;
        Frame();
        EXPECT_FALSE(PopupOpen("Error")) << t.what;
        EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u) << t.what;
    }
    // Later frames are whole again: the menu still answers.
    Frame();
    ASSERT_TRUE(OpenMenu("Help"));
    ASSERT_TRUE(ClickLabel("##Menu_00", "About"));
    Frame();
    EXPECT_TRUE(PopupOpen("About"));
    EXPECT_FALSE(m_exitAsked);
}

// Ctrl+S on an image another program replaced since it was opened asks "File Changed on Disk";
// Cancel writes nothing, and a second Ctrl+S answered with Overwrite writes this version.
TEST_F(HostFrameTest, InjectedSaveOverAFileChangedOnDiskAsksAndTheAnswerDecides)
{
    const fs::path disk = CopyOfDisk("changed.adf");
    fs::permissions(disk, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(m_app->LoadAdf(disk.string()));
    vsl::core::DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    document->adf.SetWriteProtected(false);
    ASSERT_TRUE(document->adf.CreateDirectory(0, "MINE"));
    const fs::path theirs = CopyOfDisk("theirs.adf");
    fs::permissions(theirs, fs::perms::owner_write, fs::perm_options::add);
    {
        std::fstream edit(theirs, std::ios::in | std::ios::out | std::ios::binary);
        edit.seekp(5000);
        edit.put('\x5a');
    }
    fs::rename(theirs, disk);
    const std::string theirBytes = [&] {
        std::ifstream in(disk, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const auto bytesOnDisk = [&] {
        std::ifstream in(disk, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Frame();
    Frame();
    for (const char* answer : {"Cancel", "Overwrite"}) {
        Play(Key("S", true));
        Frame();
        Frame();
        Frame();
        ASSERT_TRUE(PopupOpen(vsl::ui::FileChangedDialog::kTitle)) << answer;
        EXPECT_EQ(bytesOnDisk(), theirBytes) << "written before the answer";
        ASSERT_TRUE(
            ClickLabel(vsl::ui::FileChangedDialog::kTitle, answer == std::string("Cancel") ? "Cancel" : "Overwrite"));
        Frame();
        EXPECT_FALSE(PopupOpen(vsl::ui::FileChangedDialog::kTitle)) << answer;
    }
    EXPECT_NE(bytesOnDisk(), theirBytes);
    EXPECT_EQ(bytesOnDisk(),
              std::string(document->adf.GetImageContent().begin(), document->adf.GetImageContent().end()));
    EXPECT_FALSE(document->HasUnsavedChanges());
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
    Settle();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(m_app->GetUserPreferences().prefs.recentFiles, std::vector<std::string>{disk.string()});

    fs::remove(disk);
    ASSERT_TRUE(OpenMenu("File"));
    ASSERT_TRUE(ClickLabel("##Menu_00", "Open Recents"));
    ASSERT_TRUE(ClickItem("##Menu_01", [&](ImGuiWindow* w) {
        const int position = 0;
        return ImHashStr(disk.string().c_str(), 0, ImHashData(&position, sizeof(position), w->ID));
    }));
    Frame();
    EXPECT_TRUE(PopupOpen("Path Not Found"));
    EXPECT_EQ(m_host->GetMainLayout().PathNotFound().Path(), disk.string());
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
    Settle();
    ASSERT_TRUE(PopupOpen("Open File"));
    Frame();  // the field takes the keyboard the frame after the dialog appeared
    UiInputEvent text;
    text.kind = UiInputEvent::kText;
    text.text = disk.string();
    Play(text);
    Play(Key("Enter"));
    Settle();
    EXPECT_FALSE(PopupOpen("Open File"));
    EXPECT_EQ(m_app->GetUserPreferences().prefs.recentFiles, std::vector<std::string>{disk.string()});
}

// Rows of windows and services the program does not have yet are there, and disabled; those it has
// are enabled.
TEST_F(HostFrameTest, MissingServicesShowDisabledRows)
{
    Frame();
    Frame();
    struct Row {
        const char* menu;
        const char* label;
        bool live;
    } rows[] = {{"Debug", "Frame Scrubber", true},
                {"Disk", "TOSEC Browser", true},
                // The emulator window, its run control, the preferences, the update check and the
                // debugger's first windows are there.
                {"Emulator", "Run", true},
                {"Emulator", "Preferences...", true},
                // With no release feed address set (a fresh profile) there is nothing to ask.
                {"Help", "Check for Updates...", false},
                {"Help", "Setup Wizard", true},
                {"Debug", "CPU", true},
                {"Debug", "Disassembly", true},
                {"Debug", "Call Stack", true},
                {"View", "Amiga Emulator", true}};
    for (const Row& row : rows) {
        ASSERT_TRUE(OpenMenu(row.menu)) << row.menu;
        ASSERT_TRUE(FindItem("##Menu_00", [&](ImGuiWindow* w) { return ImHashStr(row.label, 0, w->ID); })) << row.label;
        EXPECT_EQ(ImGui::GetCurrentContext()->HoveredIdDisabled, !row.live) << row.label;
        Play(Pointer(UiInputEvent::kClick, ImVec2(1200.0f, 700.0f)));  // closes the menu
    }
}

// Check for Updates is greyed while no release feed address is set, its tooltip saying why; with an
// address it is live.
TEST_F(HostFrameTest, CheckForUpdatesIsGreyedWithItsReasonWithoutAFeedAddress)
{
    for (const bool withAddress : {false, true}) {
        m_app->GetUserPreferences().prefs.updateFeedUrl =
            withAddress ? "http://127.0.0.1:9/repos/vislanto/vislanto/releases/latest" : "";
        Frame();
        Frame();
        ASSERT_TRUE(OpenMenu("Help"));
        ASSERT_TRUE(FindItem("##Menu_00", [](ImGuiWindow* w) { return ImHashStr("Check for Updates...", 0, w->ID); }));
        EXPECT_EQ(ImGui::GetCurrentContext()->HoveredIdDisabled, !withAddress);
        Frame();
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        EXPECT_EQ(tip != nullptr && tip->Active, !withAddress);
        if (!withAddress) {
            const float text =
                ImGui::CalcTextSize("No release feed address is set, so there is nothing to ask (updateFeedUrl in the "
                                    "settings).")
                    .x;
            EXPECT_NEAR(tip->Size.x, text + 2.0f * ImGui::GetStyle().WindowPadding.x, 2.0f);
        }
        Play(Pointer(UiInputEvent::kClick, ImVec2(1200.0f, 700.0f)));  // closes the menu
    }
}

// With the built-in core, which has no WHDLoad of its own, the Emulator menu's WHDLoad row is
// greyed with the reason in its tooltip, and pressing it opens no file dialog.
TEST_F(HostFrameTest, TheWhdloadRowIsGreyedWithItsReasonOnTheBuiltInCore)
{
    vsl::ui::EmulatorView* view = m_app->GetEmulatorView();
    ASSERT_NE(view, nullptr);
    view->SetCorePath((fs::path(VSL_BINARY_DIR) / "bin" / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal());
    if (view->WhdloadUnavailableReason().empty()) GTEST_SKIP() << "the core in use can launch WHDLoad archives";
    Frame();
    Frame();
    ASSERT_TRUE(OpenMenu("Emulator"));
    ASSERT_TRUE(FindItem("##Menu_00", [](ImGuiWindow* w) { return ImHashStr("Launch WHDLoad Archive...", 0, w->ID); }));
    EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled);
    Frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tip != nullptr && tip->Active);
    Play(Pointer(UiInputEvent::kClick, ImGui::GetIO().MousePos));
    Frame();
    EXPECT_FALSE(PopupOpen("Open File"));
}

// The emulator window's Drives menu greys its WHDLoad row on the built-in core too, its tooltip
// giving the same reason as the Emulator menu's row, and pressing it opens no file dialog.
TEST_F(HostFrameTest, TheDrivesMenusWhdloadRowIsGreyedWithItsReasonOnTheBuiltInCore)
{
    vsl::ui::EmulatorView* view = m_app->GetEmulatorView();
    ASSERT_NE(view, nullptr);
    view->SetCorePath((fs::path(VSL_BINARY_DIR) / "bin" / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal());
    const std::string reason = view->WhdloadUnavailableReason();
    if (reason.empty()) GTEST_SKIP() << "the core in use can launch WHDLoad archives";
    *view->OpenFlag() = true;
    Frame();
    Frame();
    const ImGuiWindow* emulator = ImGui::FindWindowByName("###Amiga Emulator");
    ASSERT_TRUE(emulator != nullptr && emulator->Active);
    // The Drives button, wherever in the window (or its toolbar) it is drawn.
    const std::string drives = std::string("\xef\x83\x87") + " Drives";
    const auto hoveredIs = [](const std::string& label) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.HoveredWindow != nullptr && g.HoveredId == ImHashStr(label.c_str(), 0, g.HoveredWindow->ID);
    };
    const auto seek = [&](const ImGuiWindow* window, const std::string& label) -> std::optional<ImVec2> {
        for (float y = window->Pos.y + 3; y < window->Pos.y + window->Size.y; y += 5.0f) {
            for (float x = window->Pos.x + 6; x < window->Pos.x + std::min(window->Size.x, 400.0f); x += 12.0f) {
                Play(Pointer(UiInputEvent::kMove, ImVec2(x, y)));
                if (hoveredIs(label)) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    };
    const std::optional<ImVec2> button = seek(emulator, drives);
    ASSERT_TRUE(button.has_value()) << "no Drives button";
    Play(Pointer(UiInputEvent::kClick, *button));
    Frame();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty());
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    ASSERT_TRUE(popup != nullptr && popup->Active);
    const std::optional<ImVec2> row = seek(popup, "Launch WHDLoad Archive...");
    ASSERT_TRUE(row.has_value()) << "no WHDLoad row in the Drives menu";
    EXPECT_TRUE(g.HoveredIdDisabled);
    // Along the row, away from the CD submenu the pointer passed on its way (a pointer at rest keeps
    // a submenu open): it closes, as it does for a user.
    for (float x = row->x + 2.0f; x > popup->Pos.x + 2.0f && ImGui::FindWindowByName("##Menu_00") != nullptr &&
                                  ImGui::FindWindowByName("##Menu_00")->Active;
         x -= 2.0f)
        Play(Pointer(UiInputEvent::kMove, ImVec2(x, row->y)));
    ASSERT_TRUE(hoveredIs("Launch WHDLoad Archive..."));
    Frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tip != nullptr && tip->Active);
    EXPECT_NEAR(tip->Size.x, ImGui::CalcTextSize(reason.c_str()).x + 2.0f * ImGui::GetStyle().WindowPadding.x, 2.0f);
    Play(Pointer(UiInputEvent::kClick, ImGui::GetIO().MousePos));
    Frame();
    EXPECT_FALSE(PopupOpen("Open File"));
}

// With no machine running, the Emulator menu's Load State row is greyed and its tooltip says what it
// waits for: the tooltip is as wide as that sentence.
TEST_F(HostFrameTest, TheLoadStateRowIsGreyedWithItsReasonWhileNoMachineRuns)
{
    vsl::ui::EmulatorView* view = m_app->GetEmulatorView();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->IsRunning());
    Frame();
    Frame();
    ASSERT_TRUE(OpenMenu("Emulator"));
    ASSERT_TRUE(FindItem("##Menu_00", [](ImGuiWindow* w) { return ImHashStr("Load State", 0, w->ID); }));
    EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled);
    Frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tip != nullptr && tip->Active);
    const float text = ImGui::CalcTextSize("Start the machine first: a state is loaded into a running machine.").x;
    EXPECT_NEAR(tip->Size.x, text + 2.0f * ImGui::GetStyle().WindowPadding.x, 2.0f);
}

// Started without a layout that places it, the Documents panel takes the left part of the main
// area below the menu bar and the toolbar, and is drawn there from its first frame on: it never
// shows at another place first. The toolbar, too, is drawn below the menu bar from the start.
TEST_F(HostFrameTest, DocumentsPanelAndToolbarAreDrawnInTheirPlacesFromTheFirstFrame)
{
    std::vector<std::optional<ImVec4>> panel;
    std::vector<std::optional<ImVec4>> toolbar;
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
        panel.push_back(DrawnRect("Documents##panel_AD001234"));
        toolbar.push_back(DrawnRect("Toolbar"));
    }
    const ImGuiWindow* menuBar = ImGui::FindWindowByName("##MainMenuBar");
    ASSERT_TRUE(menuBar != nullptr && menuBar->Active);
    const float top = menuBar->Size.y + vsl::ui::Toolbar::Height(1.0f);
    const auto same = [](const std::optional<ImVec4>& a, const ImVec4& b) {
        return a && std::abs(a->x - b.x) <= 1 && std::abs(a->y - b.y) <= 1 && std::abs(a->z - b.z) <= 2 &&
               std::abs(a->w - b.w) <= 2;
    };
    const auto text = [](const std::optional<ImVec4>& r) {
        return r ? std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->z) + "x" +
                       std::to_string(r->w)
                 : std::string("not drawn");
    };
    const ImVec4 documents(0, top, 0.3f * 1280, 720 - top);
    const ImVec4 bar(0, menuBar->Size.y, 1280, vsl::ui::Toolbar::Height(1.0f));
    for (size_t frame = 0; frame < panel.size(); ++frame) {
        EXPECT_TRUE(same(panel[frame], documents)) << "frame " << frame + 1 << ": " << text(panel[frame]);
        EXPECT_TRUE(same(toolbar[frame], bar)) << "frame " << frame + 1 << ": " << text(toolbar[frame]);
    }
}

// In full-screen mode the emulator's picture is all the window shows: the main menu bar is not
// drawn under it, and it is back on the first frame after full screen ends.
TEST_F(HostFrameTest, TheMainMenuIsNotDrawnUnderTheFullScreenPicture)
{
    const auto menuDrawn = [] {
        const ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        return bar != nullptr && bar->Active;
    };
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_TRUE(menuDrawn());
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    view.SetFullscreen(true);
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        EXPECT_FALSE(menuDrawn()) << "frame " << frame;
    }
    view.SetFullscreen(false);
    Frame();
    EXPECT_TRUE(menuDrawn());
}

// A user panel made from View > Panels > New Panel... with injected clicks and typing: it is
// drawn, a window placed into it by a tool becomes its tab, it is kept in the settings and comes
// back on the next start; the menu deletes it and its window floats again.
TEST_F(HostFrameTest, PanelMadeFromTheViewMenuHoldsAWindowAndComesBackOnTheNextStart)
{
    Frame();
    Frame();
    ASSERT_TRUE(WindowDrawn("Documents##panel_AD001234"));  // the permanent panel
    ASSERT_TRUE(OpenPanelsMenu());
    ASSERT_TRUE(ClickLabel("##Menu_01", "New Panel..."));
    Frame();
    ASSERT_TRUE(PopupOpen("New Panel"));
    Type("Tools");
    Frame();
    ASSERT_TRUE(ClickLabel("New Panel", "Create"));
    Frame();
    ASSERT_EQ(m_app->GetPanelManager().Panels().size(), 1u);
    const vsl::ui::PanelView& panel = *m_app->GetPanelManager().Panels().front();
    EXPECT_EQ(panel.name, "Tools");
    const unsigned id = panel.id;
    EXPECT_TRUE(WindowDrawn(panel.WindowIdentity().c_str()));

    // A tool puts the log into the panel: the log is drawn as the panel's tab, not on its own.
    m_app->GetLogView().Open();
    Frame();
    ASSERT_TRUE(WindowDrawn("Log"));
    vsl::core::UiDockRequest request;
    request.window = "Log";
    request.target = vsl::core::UiDockRequest::kPanel;
    request.targetName = "Tools";
    bool done = false;
    std::string error;
    m_app->QueueDockRequest(request, [&](bool ok, const std::string& why) {
        done = ok;
        error = why;
    });
    Frame();
    Frame();
    EXPECT_TRUE(done) << error;
    EXPECT_EQ(m_app->GetPanelDocking().PanelOf("Log"), id);
    EXPECT_FALSE(WindowDrawn("Log"));
    const vsl::core::UiLayoutSnapshot snapshot = m_app->GetUiLayoutSnapshot();
    const auto log = std::find_if(snapshot.windows.begin(), snapshot.windows.end(),
                                  [](const vsl::core::UiWindowInfo& w) { return w.name == "Log"; });
    ASSERT_NE(log, snapshot.windows.end());
    EXPECT_TRUE(log->docked);
    EXPECT_EQ(log->hostPanel, "Tools");
    EXPECT_EQ(snapshot.panels.size(), 2u);  // Tools, then the permanent Documents panel

    // An unknown window is refused with its reason.
    request.window = "No Such Window";
    m_app->QueueDockRequest(request, [&](bool ok, const std::string& why) {
        done = ok;
        error = why;
    });
    Frame();
    EXPECT_FALSE(done);
    EXPECT_EQ(error, "unknown window: 'No Such Window' (call list_windows for the addressable names)");

    // Kept in the settings and restored by the next start.
    m_app->StoreViewSettings();
    m_app->GetUserPreferences().Save();
    {
        vsl::core::Application next;
        ASSERT_EQ(next.GetPanelManager().Panels().size(), 1u);
        EXPECT_EQ(next.GetPanelManager().Panels().front()->name, "Tools");
        EXPECT_EQ(next.GetPanelManager().Panels().front()->id, id);
        next.Shutdown();
    }

    // View > Panels > Tools > Delete.
    ASSERT_TRUE(OpenPanelsMenu());
    ASSERT_TRUE(FindItem("##Menu_01", [](ImGuiWindow* w) {
        int index = 0;
        return ImHashStr("Tools", 0, ImHashData(&index, sizeof(index), w->ID));
    }));
    Frame();
    ASSERT_TRUE(ClickLabel("##Menu_02", "Delete"));
    Frame();
    EXPECT_TRUE(m_app->GetPanelManager().Panels().empty());
    EXPECT_EQ(m_app->GetPanelDocking().PanelOf("Log"), 0u);
    EXPECT_TRUE(WindowDrawn("Log"));
}

// The Boot Block Viewer is a window of the registry: the tools list it by its name as a window (not
// as an unregistered one), open and close it by that name, and a workspace saved with it open opens
// it again; only one window of its title is ever drawn.
TEST_F(HostFrameTest, TheBootBlockViewerIsARegisteredWindowForToolsAndWorkspaces)
{
    vsl::core::McpToolHandler& tools = *m_app->GetMcpToolHandler();
    const auto row = [&]() -> Json {
        Json found;
        int titled = 0;
        const Json list = tools.Handle("list_windows", Json::object());
        for (const Json& window : list["windows"]) {
            if (window["name"] == "Boot Block Viewer") found = window;
            if (window["name"].get<std::string>().find("Boot Block Viewer") != std::string::npos) ++titled;
        }
        EXPECT_LE(titled, 1) << "the viewer is listed twice";
        return found;
    };
    Frame();
    Json viewer = row();
    ASSERT_TRUE(viewer.is_object()) << tools.Handle("list_windows", Json::object()).dump();
    EXPECT_EQ(viewer["kind"], "window");
    EXPECT_EQ(viewer["group"], "Disk");
    EXPECT_EQ(viewer["open"], false);

    const Json opened = tools.Handle("open_window", Json{{"window", "Boot Block Viewer"}});
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    Frame();
    Frame();
    viewer = row();
    EXPECT_EQ(viewer["open"], true);
    EXPECT_EQ(viewer["exists"], true);
    EXPECT_EQ(viewer["kind"], "window");
    ImGuiWindow* window = vsl::ui::FindWindowByIdentity(viewer.value("imguiId", std::string("Boot Block Viewer")));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Active);
    EXPECT_NE(std::string(window->Name).find("Boot Block Viewer"), std::string::npos) << window->Name;

    Menu().saveWorkspace("Boot Blocks");
    ASSERT_EQ(tools.Handle("close_window", Json{{"window", "Boot Block Viewer"}})["ok"], true);
    Frame();
    Frame();
    EXPECT_EQ(row()["open"], false);
    EXPECT_FALSE(window->Active);
    Menu().requestWorkspace("Boot Blocks");
    for (int frame = 0; frame < 200 && !(row()["open"] == true && window->Active); ++frame) Frame();
    EXPECT_EQ(row()["open"], true);
    EXPECT_TRUE(window->Active) << "the workspace did not bring the viewer back";
}

// The Display window's sections fold with a click on their headers and go with the workspace: a
// section folded when a workspace is saved is folded again when the workspace is loaded, though it
// was opened in between; the others stay open.
TEST_F(HostFrameTest, DisplayWindowSectionsComeBackAsTheWorkspaceWasSaved)
{
    bool* open = m_app->GetViews().OpenFlag("Display");
    ASSERT_NE(open, nullptr);
    *open = true;
    Frame();
    Frame();
    ImGuiWindow* display = vsl::ui::FindWindowByIdentity("Display##debugger");
    ASSERT_TRUE(display != nullptr && display->Active);
    const std::string name = display->Name;
    const auto sectionOpen = [&](const char* title) {
        ImGuiWindow* window = vsl::ui::FindWindowByIdentity("Display##debugger");
        return window->StateStorage.GetInt(ImHashStr(title, 0, window->ID), -1);
    };
    EXPECT_EQ(sectionOpen("Bitplanes"), 1);
    ASSERT_TRUE(ClickLabel(name.c_str(), "Bitplanes"));
    Frame();
    EXPECT_EQ(sectionOpen("Bitplanes"), 0);
    Menu().saveWorkspace("Folded");
    const vsl::core::WorkspaceManager::Workspace* saved = Menu().workspaces->FindWorkspace("Folded");
    ASSERT_NE(saved, nullptr);
    const auto& sections = saved->layouts.at(vsl::core::ScreenProfile::Hires).sectionStates;
    ASSERT_EQ(sections.count("Display/Bitplanes"), 1u);
    EXPECT_FALSE(sections.at("Display/Bitplanes"));
    ASSERT_EQ(sections.count("Display/Overlays"), 1u);
    EXPECT_TRUE(sections.at("Display/Overlays"));

    ASSERT_TRUE(ClickLabel(name.c_str(), "Bitplanes"));
    Frame();
    ASSERT_EQ(sectionOpen("Bitplanes"), 1);
    // Loaded as the Workspaces menu loads it, through the switch and its transition.
    Menu().requestWorkspace("Folded");
    for (int frame = 0; frame < 200 && sectionOpen("Bitplanes") != 0; ++frame) Frame();
    EXPECT_EQ(sectionOpen("Bitplanes"), 0);
    EXPECT_EQ(sectionOpen("Overlays"), 1);
}

// Named workspaces: a switch asked for while a transition runs waits for it, the workspace counts
// as active only once its layout is in force, Ctrl+W steps to the next one, and a rename onto an
// existing name is refused.
TEST_F(HostFrameTest, WorkspaceSwitchesWaitForTheTransitionAndShowActiveOnlyOnceApplied)
{
    m_app->GetLogView().Open();
    Frame();
    Frame();
    PlaceLog(ImVec2(100, 100), ImVec2(300, 200));
    Menu().saveWorkspace("Alpha");
    EXPECT_EQ(Menu().activeWorkspace(), "Alpha");
    PlaceLog(ImVec2(500, 300), ImVec2(320, 240));
    m_app->GetMcpActivityView()->Open();
    Frame();
    Menu().saveWorkspace("Beta");
    ASSERT_EQ(Menu().workspaces->workspaces.size(), 2u);

    vsl::ui::WorkspaceTransitionManager* transition = m_app->GetTransitionManager();
    transition->state = vsl::ui::WorkspaceTransitionManager::kBlend;
    Menu().requestWorkspace("Alpha");
    Frame();
    Frame();
    EXPECT_EQ(Menu().activeWorkspace(), "Beta");
    EXPECT_EQ(Rect("Log").x, 500.0f);

    transition->state = vsl::ui::WorkspaceTransitionManager::kIdle;
    Frame();  // the queued switch starts and stages the layout
    EXPECT_EQ(Menu().activeWorkspace(), "Beta");
    EXPECT_FALSE(m_app->GetMcpActivityView()->IsOpen());  // open flags follow at once
    Frame();                                              // applied before this frame began
    EXPECT_EQ(Menu().activeWorkspace(), "Alpha");
    const ImVec4 alpha = Rect("Log");
    EXPECT_EQ(alpha.x, 100.0f);
    EXPECT_EQ(alpha.y, 100.0f);
    EXPECT_EQ(alpha.z, 300.0f);

    // Ctrl+W opens the switcher on the next workspace; letting go of Ctrl switches to it.
    UiInputEvent ctrlW = Key("W", true);
    ctrlW.holdFrames = 2;
    Play(ctrlW);
    Frame();
    Frame();
    EXPECT_EQ(Menu().activeWorkspace(), "Beta");
    EXPECT_EQ(Rect("Log").x, 500.0f);

    std::string error;
    EXPECT_FALSE(Menu().renameWorkspace("Alpha", "Beta", error));
    EXPECT_EQ(error, "A workspace named 'Beta' already exists");
    EXPECT_EQ(Menu().workspaces->workspaces[0].name, "Alpha");
    EXPECT_TRUE(Menu().renameWorkspace("Beta", "Gamma", error));
    EXPECT_EQ(Menu().activeWorkspace(), "Gamma");
    vsl::core::WorkspaceManager reread;
    reread.Load();
    ASSERT_EQ(reread.workspaces.size(), 2u);
    EXPECT_EQ(reread.workspaces[1].name, "Gamma");
}

// A workspace saved only under Hires is loaded under Lores scaled to the smaller window; once it
// is saved under Lores too, each profile gets its own layout back. Table columns follow the
// profile's own file.
TEST_F(HostFrameTest, WorkspaceMissingInOneProfileIsScaledFromTheOther)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 900);
    m_app->GetLogView().Open();
    Frame();
    Frame();
    PlaceLog(ImVec2(800, 450), ImVec2(400, 300));
    Menu().saveWorkspace("Wide");
    ASSERT_EQ(Menu().getScreenProfile(), vsl::core::ScreenProfile::Hires);

    io.DisplaySize = ImVec2(800, 450);
    Menu().setScreenProfile(vsl::core::ScreenProfile::Lores);
    EXPECT_EQ(vsl::ui::GlobalTableLayout().file, m_folder.path / "table_layout_lores.ini");
    EXPECT_EQ(vsl::ui::MenuBinding::ScaledWorkspaces(*Menu().workspaces, vsl::core::ScreenProfile::Lores),
              std::vector<std::string>{"Wide"});
    Frame();
    Frame();
    const ImVec4 scaled = Rect("Log");
    EXPECT_EQ(scaled.x, 400.0f);
    EXPECT_EQ(scaled.y, 225.0f);
    EXPECT_EQ(scaled.z, 200.0f);
    EXPECT_EQ(scaled.w, 150.0f);
    const auto lines = m_app->GetLogSnapshot(0, "");
    const bool logged = std::any_of(lines.entries.begin(), lines.entries.end(), [](const auto& entry) {
        return entry.message == "Workspace: 'Wide' has no Lores layout; scaling the Hires one by 0.50 x 0.50";
    });
    EXPECT_TRUE(logged);

    PlaceLog(ImVec2(10, 60), ImVec2(250, 150));
    Menu().saveWorkspace("Wide");
    EXPECT_TRUE(vsl::ui::MenuBinding::ScaledWorkspaces(*Menu().workspaces, vsl::core::ScreenProfile::Lores).empty());
    io.DisplaySize = ImVec2(1600, 900);
    Menu().setScreenProfile(vsl::core::ScreenProfile::Hires);
    EXPECT_EQ(vsl::ui::GlobalTableLayout().file, m_folder.path / "table_layout.ini");
    Frame();
    Frame();
    EXPECT_EQ(Rect("Log").x, 800.0f);
    EXPECT_EQ(Rect("Log").z, 400.0f);
    io.DisplaySize = ImVec2(800, 450);
    Menu().setScreenProfile(vsl::core::ScreenProfile::Lores);
    Frame();
    Frame();
    EXPECT_EQ(Rect("Log").x, 10.0f);
    EXPECT_EQ(Rect("Log").z, 250.0f);
}

// A panel's own menu (a right click on its empty area) takes any of the program's windows in as a
// tab, opening it.
TEST_F(HostFrameTest, PanelMenuAddsAWindowAsATab)
{
    const unsigned id = m_app->GetPanelManager().Create("Tools");
    Frame();
    Frame();
    ASSERT_FALSE(m_app->GetLogView().IsOpen());
    const ImVec4 panel = Rect(vsl::ui::PanelWindowIdentity("Tools", id).c_str());
    ASSERT_GT(panel.z, 0.0f);
    UiInputEvent rightClick = Pointer(UiInputEvent::kClick, ImVec2(panel.x + panel.z / 2, panel.y + panel.w - 20));
    rightClick.button = 1;
    Play(rightClick);
    Frame();
    const ImVector<ImGuiPopupData>& popups = ImGui::GetCurrentContext()->OpenPopupStack;
    ASSERT_EQ(popups.Size, 1);
    const std::string menu = popups[0].Window->Name;
    ASSERT_TRUE(FindItem(menu.c_str(), [](ImGuiWindow* w) { return ImHashStr("Add Window", 0, w->ID); }));
    Frame();
    ASSERT_TRUE(ClickLabel("##Menu_00", "\xef\x85\x9c Log"));
    Frame();
    EXPECT_EQ(m_app->GetPanelDocking().PanelOf("Log"), id);
    EXPECT_TRUE(m_app->GetLogView().IsOpen());
    EXPECT_FALSE(WindowDrawn("Log"));  // drawn as the panel's tab
}

}  // namespace

namespace {

// A window that exists only in this test, added through the registration alone.
class ThrowawayView : public vsl::ui::View {
public:
    ThrowawayView() : View({"Throwaway Probe", "ThrowawayProbe", "Throwaway Probe", "", "", ImVec2(300, 200)}) {}
    void DrawContents() override
    {
        ++drawn;
        ImGui::TextUnformatted("probe");
    }
    int drawn = 0;
};

TEST_F(HostFrameTest, AWindowAddedByRegistrationAloneIsListedOpenedFromItsMenuRowAndSavedAsOpen)
{
    bool setting = false;
    ThrowawayView& view = m_app->GetViews().Add<ThrowawayView>(&setting);
    const auto listed = [](const std::vector<vsl::ui::WindowState>& rows) {
        return std::find_if(rows.begin(), rows.end(),
                            [](const vsl::ui::WindowState& row) { return row.name == "Throwaway Probe"; });
    };
    const auto rows = m_app->GetWindowStates();
    const auto row = listed(rows);
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->open, view.OpenFlag());
    EXPECT_EQ(row->imguiId, "ThrowawayProbe");
    const auto menuRows = vsl::core::MenuContext::Make(*m_app).windowStates;
    EXPECT_NE(listed(menuRows), menuRows.end());

    Frame();
    Frame();
    EXPECT_FALSE(WindowDrawn("ThrowawayProbe"));
    ASSERT_TRUE(OpenMenu("View"));
    ASSERT_TRUE(ClickLabel("##Menu_00", "Throwaway Probe"));
    Frame();
    EXPECT_TRUE(view.IsOpen());
    EXPECT_TRUE(WindowDrawn("ThrowawayProbe"));
    EXPECT_GT(view.drawn, 0);

    Menu().saveWorkspace("Probe");
    const auto* workspace = Menu().workspaces->FindWorkspace("Probe");
    ASSERT_NE(workspace, nullptr);
    const auto& layout = workspace->layouts.at(Menu().getScreenProfile());
    ASSERT_TRUE(layout.windowStates.count("Throwaway Probe"));
    EXPECT_TRUE(layout.windowStates.at("Throwaway Probe"));
    m_app->StoreViewSettings();
    EXPECT_TRUE(setting);

    // A panel can hold it like any other window: its body is then drawn as the panel's tab.
    vsl::core::UiDockRequest request;
    request.window = "ThrowawayProbe";
    request.target = vsl::core::UiDockRequest::kPanel;
    request.targetName = "Documents";
    m_app->QueueDockRequest(request, {});
    Frame();
    Frame();
    EXPECT_FALSE(WindowDrawn("ThrowawayProbe"));
    const int before = view.drawn;
    Frame();
    EXPECT_GT(view.drawn, before);
}

// A two-second job runs beside the frames: none of them waits for it, and its result is taken on
// the thread that draws.
// The task lasts at least two seconds and cannot end before the interface has drawn 50 frames
// after posting it: frames that waited for the task would never get there. Its answer comes back on
// the interface thread.
TEST_F(HostFrameTest, ATwoSecondTaskLeavesFramesFastAndAnswersOnTheUiThread)
{
    Frame();
    constexpr int kFramesWhileWorking = 50;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::optional<std::thread::id> answeredOn;
    std::atomic<int> framesDrawn{0};
    std::atomic<int> framesSeenByTask{-1};
    const auto posted = std::chrono::steady_clock::now();
    m_app->GetTaskQueue().Post<int>(
        "two seconds",
        [&](vsl::core::CancelToken& token) {
            workThread = std::this_thread::get_id();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!token.Cancelled() &&
                   (std::chrono::steady_clock::now() < end || framesDrawn.load() < kFramesWhileWorking)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            framesSeenByTask = framesDrawn.load();
            return 42;
        },
        [&answeredOn](int value) {
            EXPECT_EQ(value, 42);
            answeredOn = std::this_thread::get_id();
        });

    // A generous deadline: a busy machine draws slowly, but a frame that waits for the task never ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!answeredOn && std::chrono::steady_clock::now() < deadline) {
        Frame();
        ++framesDrawn;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(answeredOn.has_value()) << "no answer after " << framesDrawn.load() << " frames; the task saw "
                                        << framesSeenByTask.load() << " (-1: still working)";
    EXPECT_EQ(*answeredOn, uiThread);
    EXPECT_NE(workThread, uiThread);
    EXPECT_GE(framesSeenByTask.load(), kFramesWhileWorking);
    EXPECT_GE(std::chrono::steady_clock::now() - posted, std::chrono::milliseconds(1900));
}

}  // namespace

// Every kind of window the user can open appears in the very frame a modal box opens: the program's
// error box raised together with it (as by the click that opened the window), and a box opened
// before the program draws anything. This ImGui stops the program on such a window unless it opens
// behind the box. Each window is drawn, behind the box, which keeps the keyboard; once the box is
// closed the window is still open.
TEST_F(HostFrameTest, EveryWindowOpenedInTheFrameAModalBoxOpensComesUpBehindIt)
{
    ASSERT_TRUE(m_app->LoadAdf(CopyOfDisk("under.adf").string()));
    Settle();
    Frame();
    bool openTestBox = false;
    bool closeTestBox = false;
    const char* kTestBox = "Question under test";
    // One frame: `inside`, the test's own box (opened when asked), then the program's frame.
    const auto frame = [&](const std::function<void()>& inside) {
        m_ui.Frame(
            [&] {
                if (inside) inside();
                if (openTestBox) ImGui::OpenPopup(kTestBox);
                openTestBox = false;
                if (ImGui::BeginPopupModal(kTestBox, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                    ImGui::TextUnformatted("A question");
                    if (closeTestBox) ImGui::CloseCurrentPopup();
                    ImGui::EndPopup();
                }
                closeTestBox = false;
                m_exitAsked |= m_host->Draw();
            },
            [&] { m_host->BeforeNewFrame(); });
    };
    struct Box {
        const char* what;
        const char* window;
        std::function<void()> open;
        std::function<void()> close;
    };
    const Box boxes[] = {
        {"the error box", "Error", [&] { m_app->ShowError("Something was refused."); },
         [&] {
             Play(Key("Escape"));
             m_app->GetErrorBox().ClearRequest();
         }},
        {"a box opened before the program draws", kTestBox, [&] { openTestBox = true; },
         [&] {
             closeTestBox = true;
             frame({});
         }},
    };
    std::vector<vsl::ui::WindowState> rows;
    for (const vsl::ui::WindowState& row : vsl::core::MenuContext::Make(*m_app).windowStates) {
        if (row.isWindow && row.open != nullptr && !row.imguiId.empty()) rows.push_back(row);
    }
    ASSERT_GE(rows.size(), 30u);
    std::vector<std::string> tested;
    std::vector<std::string> neverShown;
    for (const Box& box : boxes) {
        for (const vsl::ui::WindowState& row : rows) {
            const std::string what = std::string(box.what) + ", " + row.name;
            if (*row.open) {
                *row.open = false;
                Frame();
            }
            ASSERT_FALSE(WindowDrawn(row.imguiId.c_str())) << what;
            frame([&] {
                box.open();
                *row.open = true;
            });
            if (!WindowDrawn(row.imguiId.c_str())) {
                // A window that a panel holds, or one that needs a running machine, shows no window of its own.
                neverShown.push_back(what);
                box.close();
                *row.open = false;
                Frame();
                continue;
            }
            const ImGuiContext& g = *ImGui::GetCurrentContext();
            ImGuiWindow* modal = ImGui::FindWindowByName(box.window);
            ImGuiWindow* window = vsl::ui::FindWindowByIdentity(row.imguiId);
            ASSERT_NE(modal, nullptr) << what;
            ASSERT_TRUE(modal->Active) << what;
            EXPECT_LT(g.Windows.index_from_ptr(g.Windows.find(window)), g.Windows.index_from_ptr(g.Windows.find(modal)))
                << what << ": the window shows over the box";
            ASSERT_NE(g.NavWindow, nullptr) << what;
            EXPECT_EQ(g.NavWindow->RootWindow, modal) << what << ": the keys went to " << g.NavWindow->Name;
            box.close();
            Frame();
            EXPECT_TRUE(WindowDrawn(row.imguiId.c_str())) << what << " after the box closed";
            ASSERT_NE(g.NavWindow, nullptr) << what;
            EXPECT_EQ(g.NavWindow->RootWindow, window)
                << what << ": once the box closed the keys went to " << g.NavWindow->Name;
            EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr) << what;
            tested.push_back(what);
            *row.open = false;
            Frame();
        }
    }
    std::string unshown;
    for (const std::string& name : neverShown) unshown += "\n  " + name;
    EXPECT_EQ(tested.size(), 2 * rows.size()) << "windows that never showed:" << unshown;

    // The windows the table does not list, each under the box drawn before it: the error box comes
    // after the tools' windows and before the panels. A download waits on a server that
    // never answers, so its document's list stays in the Documents panel.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never.adf";
    std::string panelIdentity;
    struct Other {
        const char* what;
        const Box& box;
        std::string identity;
        std::function<void()> open;
    };
    const Other others[] = {
        {"Emulator Preferences", boxes[0], "Emulator Preferences",
         [&] { vsl::core::MenuContext::Make(*m_app).emulator.onShowPreferences(); }},
        {"Boot Block Viewer", boxes[0], "Boot Block Viewer",
         [&] { vsl::core::MenuContext::Make(*m_app).disk.onShowBootBlockViewer(); }},
        {"CD Drive", boxes[0], "CD Drive", [&] { *m_app->GetEmulatorView()->CdDriveWindowOpenFlag() = true; }},
        {"a download's document", boxes[1], "Documents##panel_AD001234",
         [&] { EXPECT_TRUE(m_app->StartDownload(url)); }},
        {"a new panel", boxes[1], "",
         [&] {
             const unsigned id = m_app->GetPanelManager().Create("Under a box");
             for (const auto& panel : m_app->GetPanelManager().Panels())
                 if (panel->id == id) panelIdentity = panel->WindowIdentity();
         }},
    };
    for (const Other& other : others) {
        frame([&] {
            other.box.open();
            other.open();
        });
        const std::string identity = other.identity.empty() ? panelIdentity : other.identity;
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* modal = ImGui::FindWindowByName(other.box.window);
        ImGuiWindow* window = vsl::ui::FindWindowByIdentity(identity);
        ASSERT_NE(window, nullptr) << other.what;
        ASSERT_TRUE(window->Active) << other.what;
        ASSERT_NE(modal, nullptr) << other.what;
        EXPECT_LT(g.Windows.index_from_ptr(g.Windows.find(window)), g.Windows.index_from_ptr(g.Windows.find(modal)))
            << other.what << ": the window shows over the box";
        ASSERT_NE(g.NavWindow, nullptr) << other.what;
        EXPECT_EQ(g.NavWindow->RootWindow, modal) << other.what << ": the keys went to " << g.NavWindow->Name;
        other.box.close();
        Frame();
        EXPECT_TRUE(WindowDrawn(identity.c_str())) << other.what << " after the box closed";
    }
    ::close(silent);
    EXPECT_FALSE(m_exitAsked);
}

// A large compressed hardfile is inflated whole to learn its size. The Hard Drives window hands
// that to the task queue and shows a progress line meanwhile, so the frame that shows the chosen
// hardfile does not wait for it; the partition line then gives the size of the whole image.
TEST_F(HostFrameTest, TheHardDrivesWindowReadsACompressedHardfileOnTheTaskQueue)
{
    constexpr uint64_t kImageBytes = uint64_t{96} << 20;
    const fs::path image = m_folder.path / "large.hdz";
    gzFile out = gzopen(image.c_str(), "wb1");
    ASSERT_NE(out, nullptr);
    std::vector<char> block(1 << 20, 0);
    std::memcpy(block.data(), "DOS\1", 4);
    for (uint64_t written = 0; written < kImageBytes; written += block.size()) {
        ASSERT_EQ(gzwrite(out, block.data(), static_cast<unsigned>(block.size())), static_cast<int>(block.size()));
        block[0] = 0;
    }
    ASSERT_EQ(gzclose(out), Z_OK);
    auto* window = dynamic_cast<vsl::ui::HardDrivesView*>(m_app->GetViews().FindByName("Hard Drives"));
    ASSERT_NE(window, nullptr);
    window->Open();
    Frame();
    EXPECT_EQ(window->Describe(), "dh0\tnone\ndh1\tnone\n");
    m_app->GetHardDriveSetup()->selectedHardDrive = 0;
    m_app->GetHardDriveSetup()->MountHardfile(0, image.string());
    Frame();
    EXPECT_EQ(window->Describe(), "dh0\treading\ndh1\tnone\n");
    EXPECT_TRUE(m_app->GetTaskQueue().Busy());
    Settle();
    EXPECT_EQ(window->Describe(), "dh0\tread\t" + std::to_string(kImageBytes) + "\ndh1\tnone\n");
}

// The Hard Drives window's path field has a list of recent paths beside it: for a hardfile drive the
// recent .hdf and .hdz images, for a folder drive the recent folders. A click on one puts it on the
// drive and saves it; an empty list says so and leaves the drive alone.
TEST_F(HostFrameTest, TheHardDrivesPathFieldOffersRecentImagesAndFolders)
{
    const std::string disk = (m_folder.path / "floppy.adf").string();
    const std::string work = (m_folder.path / "work.HDF").string();
    const std::string packed = (m_folder.path / "games.hdz").string();
    m_app->GetUserPreferences().prefs.recentFiles = {disk, work, packed};
    m_app->GetUserPreferences().prefs.recentDirectories.clear();
    vsl::ui::HardDriveSetup& setup = *m_app->GetHardDriveSetup();
    std::array<vsl::core::HostDirectoryMount, 2> mounts = setup.GetConfiguredHostMounts();
    mounts[0].backingType = vsl::core::HostMountBacking::Hardfile;
    mounts[1].backingType = vsl::core::HostMountBacking::Directory;
    mounts[1].path = m_folder.path / "kept";
    setup.SetConfiguredHostMounts(mounts, false);
    auto* view = dynamic_cast<vsl::ui::HardDrivesView*>(m_app->GetViews().FindByName("Hard Drives"));
    ASSERT_NE(view, nullptr);
    view->Open();
    Frame();
    Frame();
    ImGuiWindow* window = vsl::ui::FindWindowByIdentity("Hard Drives");
    ASSERT_NE(window, nullptr);
    const std::string windowName = window->Name;
    const auto inDrive = [](int drive, const char* label) {
        return [drive, label](ImGuiWindow* w) { return ImHashStr(label, 0, ImHashData(&drive, sizeof drive, w->ID)); };
    };
    const auto openPopup = [&]() -> ImGuiWindow* {
        for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack) {
            if (popup.Window != nullptr && popup.Window->Active) return popup.Window;
        }
        return nullptr;
    };

    struct Case {
        int drive;
        std::vector<std::string> offered;
        std::string chosen;  // empty: nothing to choose
    };
    const Case cases[] = {
        {0, {work, packed}, packed},
        {1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        setup.selectedHardDrive = c.drive;
        Frame();
        EXPECT_EQ(setup.RecentPaths(c.drive == 0), c.offered);
        ASSERT_TRUE(ClickItem(windowName.c_str(), inDrive(c.drive, "##HostPathRecents")));
        Frame();
        ImGuiWindow* popup = openPopup();
        ASSERT_NE(popup, nullptr) << "the recents list did not open";
        EXPECT_LE(popup->Size.y, 240.0f);
        const std::string popupName = popup->Name;
        if (c.chosen.empty()) {
            // Only the disabled "No recent directories" line: a click on it chooses nothing and
            // leaves the list open.
            Play(Pointer(UiInputEvent::kClick, ImVec2(popup->Pos.x + popup->Size.x / 2, popup->Pos.y + 12)));
            EXPECT_NE(openPopup(), nullptr);
            EXPECT_EQ(setup.GetConfiguredHostMounts()[1].path, m_folder.path / "kept") << "the drive is unchanged";
            Play(Key("Escape"));
            continue;
        }
        EXPECT_FALSE(FindItem(popupName.c_str(), [&](ImGuiWindow* w) { return ImHashStr(disk.c_str(), 0, w->ID); }))
            << "a floppy image is not offered for a hardfile drive";
        ASSERT_NE(openPopup(), nullptr);
        ASSERT_TRUE(ClickLabel(popupName.c_str(), c.chosen.c_str()));
        Frame();
        EXPECT_EQ(setup.GetConfiguredHostMounts()[0].hardfilePath, fs::path(c.chosen));
        EXPECT_EQ(openPopup(), nullptr) << "choosing closes the list";
    }
    // The choice is saved with the drives.
    std::ifstream saved(m_folder.path / "user_prefs.json");
    const nlohmann::json root = nlohmann::json::parse(saved, nullptr, false);
    ASSERT_TRUE(root.contains("hostDirectoryMounts")) << root.dump();
    EXPECT_EQ(root["hostDirectoryMounts"][0].value("hardfile", std::string()), packed);
    EXPECT_EQ(root["hostDirectoryMounts"][1].value("directory", std::string()), (m_folder.path / "kept").string());
}

namespace {

uint32_t BigLong(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

void PutBigLong(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// The AmigaDOS sum of a block's 128 longwords with the one at `skip` left out, negated: what that
// longword must hold for the block to be sound.
uint32_t NeededChecksum(const std::vector<uint8_t>& block, size_t skip)
{
    uint32_t sum = 0;
    for (size_t at = 0; at < 512; at += 4)
        if (at != skip) sum += BigLong(block, at);
    return uint32_t(0) - sum;
}

}  // namespace

// A disk with a damaged block: its banner and the validator name the fault, and the validator says
// the block editor's Fix mends it. Mended there by hand, the block is sound (its sum, read back from
// the saved file, is right), the banner goes at once, and validating again finds it sound.
TEST_F(HostFrameTest, ABlockMendedInTheBlockEditorClearsTheBannerAndTheValidatorsFinding)
{
    const std::vector<uint8_t> sound = vsl::test::ReadFile(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf");
    constexpr size_t kRoot = 880;
    const uint32_t bitmap = BigLong(sound, kRoot * 512 + 316);
    // A file of the root: the first hash-table slot that names a block.
    uint32_t header = 0;
    for (size_t slot = 0; slot < 72 && header == 0; ++slot) {
        const uint32_t block = BigLong(sound, kRoot * 512 + 24 + slot * 4);
        if (block != 0 && BigLong(sound, block * 512 + 508) == uint32_t(-3)) header = block;  // a file's header
    }
    ASSERT_NE(header, 0u);
    struct Case {
        const char* what;
        uint32_t block;
        size_t checksumAt;
        std::string banner;     // part of the banner while the block is damaged (a file: its row's mark)
        std::string validator;  // the validator's line for it
    };
    const Case cases[] = {
        {"the root block", kRoot, 20, "The root block (880) has a wrong checksum.", "Root block checksum invalid"},
        {"a bitmap page", bitmap, 0, fmt::format("Bitmap block {} has a wrong checksum", bitmap),
         fmt::format("Bitmap block {} has a wrong checksum", bitmap)},
        {"a file's header", header, 20, "", "File header checksum invalid"},
    };
    m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    auto* validator = dynamic_cast<vsl::ui::ValidationView*>(m_app->GetViews().FindByName("Validation"));
    ASSERT_NE(validator, nullptr);
    ASSERT_TRUE(validator->onValidate);
    const auto finding = [&](const std::string& message) -> const vsl::core::ValidationIssue* {
        for (const vsl::core::ValidationIssue& issue : validator->Results().issues)
            if (issue.message == message) return &issue;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = sound;
        const size_t at = size_t(c.block) * 512 + c.checksumAt;
        PutBigLong(image, at, BigLong(image, at) + 1);
        const fs::path path = m_folder.path / (std::to_string(c.block) + ".adf");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
        ASSERT_TRUE(m_app->LoadAdf(path.string()));
        vsl::core::DiskDocument* document = m_app->GetActiveDocument();
        ASSERT_NE(document, nullptr);
        vsl::ui::FileListView* list = m_app->FileListOf(document->id);
        ASSERT_NE(list, nullptr);
        Frame();
        Frame();
        EXPECT_FALSE(list->DiskNotice().empty());
        EXPECT_NE(list->DiskNotice().find(c.banner), std::string::npos) << list->DiskNotice();
        validator->onValidate();
        const vsl::core::ValidationIssue* before = finding(c.validator);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before->block, int32_t(c.block));
        EXPECT_FALSE(vsl::ui::ValidationView::RepairHint(*before).empty()) << "the validator offers the mend";

        // The mend: the block editor's Fix on that block.
        vsl::ui::BlockEditorView& editor = m_app->GetBlockEditor();
        editor.GoToBlockForce(c.block);
        ASSERT_TRUE(editor.CanFixChecksum());
        editor.FixChecksum();
        Frame();
        const std::vector<uint8_t> mended = document->adf.ReadBlock(c.block);
        ASSERT_EQ(mended.size(), 512u);
        EXPECT_EQ(BigLong(mended, c.checksumAt), NeededChecksum(mended, c.checksumAt));
        EXPECT_EQ(list->DiskNotice(), "") << "the banner still names a fault after the mend";

        std::string message;
        ASSERT_EQ(m_app->GetDocumentService().Save(document->id, message),
                  vsl::core::DocumentService::SaveOutcome::Saved)
            << message;
        const std::vector<uint8_t> saved = vsl::test::ReadFile(path);
        ASSERT_EQ(saved.size(), image.size());
        const std::vector<uint8_t> block(saved.begin() + long(c.block) * 512, saved.begin() + long(c.block + 1) * 512);
        EXPECT_EQ(BigLong(block, c.checksumAt), NeededChecksum(block, c.checksumAt)) << "the file holds the mend";
        validator->onValidate();
        EXPECT_EQ(finding(c.validator), nullptr) << "validated again, the fault is still listed";
        Frame();
        EXPECT_EQ(list->DiskNotice(), "");
        m_app->CloseDocument(document);
        Frame();
    }
}
