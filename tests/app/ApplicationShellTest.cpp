// The application's share of the interface shell in real ImGui frames without a window: the log
// observer, the error box, the virus alert, the About box, font settings applied between frames,
// the exit questions and the window table.

#include "app/Application.h"
#include "app/ExitQuestions.h"
#include "app/LaunchOptions.h"
#include "app/MenuContext.h"
#include "app/StartupLog.h"
#include "app/WindowRegistry.h"
#include "app/services/Logger.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/debugger/DebuggerMemoryView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/shell/FontRoles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::Logger;
using vsl::core::LogLevel;
using vsl::test::HeadlessImGui;

namespace {

class ApplicationShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_profile = fs::temp_directory_path() / ("vsl_appshell_" + std::to_string(getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_profile);
        fs::create_directories(m_profile);
        vsl::core::SetProfileFolder(m_profile);
        // Every test starts without fonts or steps of an earlier test's atlas.
        vsl::ui::GlobalFontRoles() = vsl::ui::FontRoles{};
    }
    void TearDown() override
    {
        Logger::SetCallback({});
        vsl::core::SetProfileFolder({});
        vsl::core::PrivateFeaturesFlag() = false;
        fs::remove_all(m_profile);
    }
    static bool PopupShown(const char* name)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        return window && window->Active;
    }

    fs::path m_profile;
};

TEST_F(ApplicationShellTest, EveryLogLineOfTheSessionReachesTheLogWindowUntilShutdown)
{
    vsl::core::StartupLog::Install();
    Logger::Log(LogLevel::Info, "Startup: before the application");
    vsl::core::Application app;
    Logger::Log(LogLevel::Warning, "Test: after construction");
    // Start-up itself may log errors of its own (a folder missing beside the test program).
    const int errorsBefore = app.GetLogSnapshot(0, "Error").total;
    std::thread([] { Logger::Log(LogLevel::Error, "Worker: from another thread"); }).join();

    const auto snapshot = app.GetLogSnapshot(0, "");
    ASSERT_GE(snapshot.entries.size(), 3u);
    EXPECT_EQ(snapshot.entries.front().message, "Startup: before the application");
    // In the order they were logged; the application's own workers (the catalogue loader) may log
    // between them at any moment.
    std::vector<std::string> ours;
    for (const auto& entry : snapshot.entries)
        if (entry.message.rfind("Test: ", 0) == 0 || entry.message.rfind("Worker: ", 0) == 0)
            ours.push_back(entry.message);
    EXPECT_EQ(ours, (std::vector<std::string>{"Test: after construction", "Worker: from another thread"}));
    EXPECT_EQ(app.GetLogSnapshot(0, "Error").total, errorsBefore + 1);

    app.Shutdown();
    Logger::Log(LogLevel::Info, "Test: after shutdown");  // console only; the window is gone
    EXPECT_FALSE(app.GetLogSnapshot(0, "").available);
}

TEST_F(ApplicationShellTest, ErrorBoxShowsTheLastMessageOnceAndVirusAlertOnRequest)
{
    HeadlessImGui imgui;
    vsl::core::Application app;
    auto frame = [&] { imgui.Frame([&] { app.RunFrame(); }); };
    frame();
    EXPECT_FALSE(PopupShown("Error"));

    app.ShowError("first");
    app.ShowError("second");
    frame();
    ASSERT_TRUE(PopupShown("Error"));
    EXPECT_EQ(ImGui::GetTopMostPopupModal(), ImGui::FindWindowByName("Error"));
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);

    ImGui::GetCurrentContext()->OpenPopupStack.resize(0);  // as if OK was pressed
    app.ShowVirusAlert();
    frame();
    EXPECT_TRUE(PopupShown("Virus Detected!"));
    app.Shutdown();
}

// The About box asks the core beside the program for its version each time it opens, and leaves
// the line out when there is no core or it names no version.
TEST_F(ApplicationShellTest, AboutBoxCarriesTheCoreVersionOrNone)
{
    const fs::path startFolder = fs::current_path();
    fs::current_path(m_profile);  // the core is looked for beside the program's working folder
    HeadlessImGui imgui;
    vsl::core::Application app;
    vsl::core::MenuContext::Make(app).help.onShowAbout();
    imgui.Frame([&] { app.RunFrame(); });
    imgui.Frame([&] { app.RunFrame(); });
    EXPECT_TRUE(PopupShown("About"));
    EXPECT_EQ(app.GetAboutView()->coreVersion, "");

    fs::create_directories(m_profile / "emulation");
    for (const auto& [core, version] :
         {std::pair{"test_core_no_version.so", ""}, {"test_core_full.so", "test core 1.2"}}) {
        fs::copy_file(fs::path(VSL_TEST_CORE_DIR) / core, m_profile / "emulation" / "puae_libretro.so",
                      fs::copy_options::overwrite_existing);
        vsl::core::MenuContext::Make(app).help.onShowAbout();
        imgui.Frame([&] { app.RunFrame(); });
        EXPECT_TRUE(PopupShown("About"));
        EXPECT_EQ(app.GetAboutView()->coreVersion, version) << core;
    }
    app.Shutdown();
    fs::current_path(startFolder);
}

TEST_F(ApplicationShellTest, WheelStepsRebuildTheAtlasAtMostEveryHundredMilliseconds)
{
    HeadlessImGui imgui;
    vsl::core::Application app;
    auto now = std::chrono::steady_clock::now();
    app.SetClock([&now] { return now; });
    ImGuiIO& io = ImGui::GetIO();
    app.LoadFonts(io, 1.0f);
    EXPECT_FALSE(app.ApplyPendingFontSettings());  // first application: style only, atlas is current
    EXPECT_FALSE(app.ApplyPendingFontSettings());  // nothing changed

    vsl::ui::FontRoles& roles = vsl::ui::GlobalFontRoles();
    roles.pendingSteps = {0, 3, 0, 0};
    EXPECT_TRUE(app.ApplyPendingFontSettings());
    EXPECT_NEAR(app.GetUserPreferences().prefs.fonts.roles[1].scale, 1.15f, 1e-5);
    EXPECT_FLOAT_EQ(roles.scales[1], app.GetUserPreferences().prefs.fonts.roles[1].scale);
    EXPECT_FLOAT_EQ(roles.fonts[1]->FontSize, 16.0f * app.GetUserPreferences().prefs.fonts.roles[1].scale);

    roles.pendingSteps = {0, 0, 0, -1};
    now += std::chrono::milliseconds(99);
    EXPECT_FALSE(app.ApplyPendingFontSettings());  // too soon: the step waits
    EXPECT_EQ(roles.pendingSteps[3], -1);
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(app.ApplyPendingFontSettings());
    EXPECT_NEAR(app.GetUserPreferences().prefs.fonts.roles[3].scale, 0.95f, 1e-5);

    // Saved at once.
    std::ifstream file(m_profile / "user_prefs.json");
    const nlohmann::json saved = nlohmann::json::parse(file, nullptr, false);
    EXPECT_NEAR(saved["fonts"]["roles"][3]["scale"].get<float>(), 0.95f, 1e-5);

    now += vsl::core::Application::kWheelRebuildInterval;
    roles.pendingSteps = {4, 0, 0, 0};  // the interface role never steps
    EXPECT_FALSE(app.ApplyPendingFontSettings());
    EXPECT_FLOAT_EQ(app.GetUserPreferences().prefs.fonts.roles[0].scale, 1.0f);
    EXPECT_EQ(io.FontGlobalScale, 1.0f);
    app.Shutdown();
}

// The text roles point into the atlas an application built: once it has ended they are gone, so a
// later application in the same process (a next ImGui context, as the next test has) never draws
// with fonts of an atlas that no longer exists.
TEST_F(ApplicationShellTest, AnEndedApplicationLeavesNoFontsToTheNextOne)
{
    {
        HeadlessImGui imgui;
        vsl::core::Application app;
        app.LoadFonts(ImGui::GetIO(), 1.0f);
        ASSERT_NE(vsl::ui::GlobalFontRoles().fonts[1], nullptr);
        app.Shutdown();
    }
    for (ImFont* font : vsl::ui::GlobalFontRoles().fonts) EXPECT_EQ(font, nullptr);
    HeadlessImGui imgui;
    vsl::core::Application next;
    next.GetLogView().Open();
    imgui.Frame([&] { next.RunFrame(); });
    imgui.Frame([&] { next.RunFrame(); });
    ImGuiWindow* log = vsl::ui::FindWindowByIdentity("Log");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->Active);
    next.Shutdown();
}

TEST_F(ApplicationShellTest, InterfaceScaleRescalesTheStyleAndRebakesTheFonts)
{
    HeadlessImGui imgui;
    vsl::core::Application app;
    ImGuiIO& io = ImGui::GetIO();
    const float basePadding = ImGui::GetStyle().WindowPadding.x;
    app.LoadFonts(io, 1.0f);
    app.ApplyPendingFontSettings();
    vsl::core::MenuContext::Make(app).view.onStepTextSize(1);
    vsl::core::MenuContext::Make(app).view.onStepTextSize(1);
    EXPECT_FLOAT_EQ(app.GetUserPreferences().prefs.fonts.uiScale, 1.25f);
    EXPECT_TRUE(app.ApplyPendingFontSettings());
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, std::floor(basePadding * 1.25f));
    EXPECT_FLOAT_EQ(vsl::ui::GlobalFontRoles().fonts[0]->FontSize, 20.0f);  // baked, not stretched
    EXPECT_EQ(io.FontGlobalScale, 1.0f);
    vsl::core::MenuContext::Make(app).view.onStepTextSize(0);
    EXPECT_TRUE(app.ApplyPendingFontSettings());
    EXPECT_FLOAT_EQ(vsl::ui::GlobalFontRoles().fonts[0]->FontSize, 16.0f);
    app.Shutdown();
}

TEST_F(ApplicationShellTest, TheLogAndMcpActivityRowsOfTheWindowTableAreTheWindowsOwnFlags)
{
    vsl::core::Application app;
    auto rows = app.GetWindowStates();
    // The two floppy windows and the Hard Drives window are the table's own rows too; the rest is
    // checked below.
    for (const char* floppy : {"Floppy Disk I/O", "Floppy Drives", "Hard Drives"}) {
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.name == floppy; });
        ASSERT_NE(at, rows.end()) << floppy;
        EXPECT_NE(at->open, nullptr);
        rows.erase(at);
    }
    // So are the debugger's windows, known to ImGui by their identities.
    for (const char* debugger : {"CPU", "Disassembly", "Memory", "Breakpoints", "Debugger Console", "Profile"}) {
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.name == debugger; });
        ASSERT_NE(at, rows.end()) << debugger;
        EXPECT_NE(at->open, nullptr);
        EXPECT_EQ(at->imguiId, std::string(debugger) + "##debugger");
        rows.erase(at);
    }
    // The Call Stack window is known to ImGui by its title.
    {
        const auto at =
            std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.name == "Call Stack"; });
        ASSERT_NE(at, rows.end());
        EXPECT_NE(at->open, nullptr);
        EXPECT_EQ(at->imguiId, "Call Stack");
        rows.erase(at);
    }
    // And the chipset windows.
    for (const char* chipset : {"Custom Registers", "Copper", "CIA", "Display", "Sprites", "Bitplanes", "Audio",
                                "Memory Map", "Orlimar Bitmaps", "Blitter Operations", "Blitter Minterm", "Disk I/O",
                                "Register Operations", "Frame Scrubber", "DMA Stats"}) {
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.name == chipset; });
        ASSERT_NE(at, rows.end()) << chipset;
        EXPECT_NE(at->open, nullptr);
        rows.erase(at);
    }
    // And the annotations, trainer, disk identifier, TOSEC browser and boot block windows, by their
    // identities.
    for (const auto& [name, identity] : std::vector<std::pair<std::string, std::string>>{
             {"Annotations", "Annotations##memory"},
             {"Trainer", "Trainer##debugger"},
             {"Identify Disk Results", "Identify Disk"},
             {"TOSEC Browser", "TOSEC Browser"},
             {"Boot Block Viewer", "\xef\x80\x91 Boot Block Viewer###Boot Block Viewer"}}) {
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.name == name; });
        ASSERT_NE(at, rows.end()) << name;
        EXPECT_NE(at->open, nullptr);
        EXPECT_EQ(at->imguiId, identity);
        rows.erase(at);
    }
    // The windows the program has, in the table's order: the emulator window first.
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Amiga Emulator", "Block", "Block Details", "Block Type Map",
                                               "Disk Bitmap", "Block Change Map", "NDOS Map", "Validation",
                                               "Perf Overlay", "Perf Graph", "Display Filters", "GIF & Video Capture",
                                               "Advanced Find", "Log", "MCP Activity"}));
    // The block maps are known to ImGui by their own titles, the validator by its identity.
    EXPECT_EQ(rows[5].imguiId, "Change Map");
    EXPECT_EQ(rows[6].imguiId, "NDOS Map");
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[7].imguiId, "Disk Validation Results");
    EXPECT_NE(rows[7].open, nullptr);
    // The performance overlay, its graph and the capture window have flags of their own.
    for (std::size_t i = 8; i <= 11; ++i) EXPECT_NE(rows[i].open, nullptr) << rows[i].name;
    // Validation, the two performance rows, Display Filters, the capture window, Advanced Find.
    rows.erase(rows.begin() + 7, rows.begin() + 13);
    rows.erase(rows.begin() + 3, rows.begin() + 7);  // the block maps
    rows.erase(rows.begin());
    EXPECT_EQ(rows[0].name, "Block");
    EXPECT_EQ(rows[0].imguiId, "Block");
    EXPECT_EQ(rows[1].name, "Block Details");
    EXPECT_EQ(rows[1].imguiId, "Block Details");
    EXPECT_EQ(rows[2].name, "Log");
    EXPECT_EQ(rows[2].imguiId, "Log");
    EXPECT_EQ(rows[3].name, "MCP Activity");
    EXPECT_EQ(rows[3].imguiId, "McpActivity");
    EXPECT_EQ(rows[3].group, "Debugger");
    *rows[2].open = true;
    *rows[3].open = true;
    EXPECT_TRUE(app.GetLogView().IsOpen());
    EXPECT_TRUE(app.GetMcpActivityView()->IsOpen());
    const auto all = app.GetWindowStates();
    const auto log = std::find_if(all.begin(), all.end(), [](const auto& row) { return row.name == "Log"; });
    ASSERT_NE(log, all.end());
    EXPECT_EQ(log->open, rows[2].open);
    *rows[0].open = false;
    *rows[1].open = true;
    app.StoreViewSettings();
    EXPECT_TRUE(app.GetUserPreferences().prefs.showLog);
    EXPECT_TRUE(app.GetUserPreferences().prefs.showMcpActivity);
    EXPECT_FALSE(app.GetUserPreferences().prefs.showBlock);
    EXPECT_TRUE(app.GetUserPreferences().prefs.showBlockDetails);
}

// Exit questions: one per changed document; only the last answer ends the program.
class ExitQuestionsTest : public ::testing::Test {
protected:
    std::vector<vsl::core::UnsavedDocument> Documents(std::initializer_list<std::pair<const char*, bool>> docs)
    {
        std::vector<vsl::core::UnsavedDocument> list;
        for (const auto& [name, saves] : docs) {
            list.push_back({name, [this, n = std::string(name), ok = saves] {
                                saved.push_back(n);
                                return ok;
                            }});
        }
        return list;
    }
    vsl::ui::UnsavedChangesDialog dialog;
    std::vector<std::string> saved;
    bool confirmed = false;
    std::function<void()> confirm = [this] { confirmed = true; };
};

TEST_F(ExitQuestionsTest, NothingChangedConfirmsAtOnce)
{
    EXPECT_EQ(vsl::core::QueueExitQuestions(dialog, {}, confirm), 0u);
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(dialog.Queue().Empty());
}

TEST_F(ExitQuestionsTest, EveryChangedDocumentIsAskedAboutBeforeTheExit)
{
    EXPECT_EQ(vsl::core::QueueExitQuestions(dialog, Documents({{"a.adf", true}, {"b.adf", true}}), confirm), 2u);
    auto& queue = const_cast<vsl::ui::ConfirmationQueue&>(dialog.Queue());
    EXPECT_EQ(queue.FrontMessage(), "'a.adf' has unsaved changes.");
    queue.AnswerDontSave();
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(queue.FrontMessage(), "'b.adf' has unsaved changes.");
    queue.AnswerSave();
    EXPECT_EQ(saved, std::vector<std::string>{"b.adf"});
    EXPECT_TRUE(confirmed);
}

TEST_F(ExitQuestionsTest, CancelOrAFailedSaveKeepsTheProgramRunning)
{
    vsl::core::QueueExitQuestions(dialog, Documents({{"a.adf", false}, {"b.adf", true}}), confirm);
    auto& queue = const_cast<vsl::ui::ConfirmationQueue&>(dialog.Queue());
    queue.AnswerSave();
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(queue.Empty());

    vsl::core::QueueExitQuestions(dialog, Documents({{"a.adf", true}, {"b.adf", true}}), confirm);
    queue.AnswerSave();
    queue.AnswerCancel();
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(queue.Empty());
}

// The exit questions in the application's own frame, answered from the keyboard through ImGui's
// input: Enter saves the document asked about (it never discards), each changed document gets its
// question, and the exit follows the last answer. Enter discards only after the user has moved the
// focus to "Don't Save".
TEST_F(ApplicationShellTest, ExitQuestionsAnsweredWithEnterInTheApplicationsFrame)
{
    HeadlessImGui imgui;
    vsl::core::Application app;
    app.GetLogView().Open();  // another window that could hold the keyboard focus
    auto body = [&] { app.RunFrame(); };
    imgui.Frame(body);

    std::vector<std::string> saved;
    bool confirmed = false;
    std::vector<vsl::core::UnsavedDocument> documents;
    for (std::string name : {"a.adf", "b.adf", "c.adf"}) {
        documents.push_back({name, [&saved, name] {
                                 saved.push_back(name);
                                 return true;
                             }});
    }
    vsl::core::QueueExitQuestions(app.GetUnsavedChangesDialog(), documents, [&] { confirmed = true; });
    auto nextQuestion = [&] {
        imgui.Frame(body);  // the modal opens
        imgui.Frame(body);  // and puts the keyboard focus on its safe answer
        EXPECT_TRUE(PopupShown(vsl::ui::UnsavedChangesDialog::kPopupName));
    };

    nextQuestion();
    imgui.PressKey(HeadlessImGui::kEnter, body);
    EXPECT_EQ(saved, std::vector<std::string>{"a.adf"});
    EXPECT_FALSE(confirmed);

    nextQuestion();
    imgui.PressKey(HeadlessImGui::kLeft, body);  // Save -> Don't Save
    imgui.PressKey(HeadlessImGui::kEnter, body);
    EXPECT_EQ(saved, std::vector<std::string>{"a.adf"});
    EXPECT_FALSE(confirmed);

    nextQuestion();
    imgui.PressKey(HeadlessImGui::kKeypadEnter, body);
    EXPECT_EQ(saved, (std::vector<std::string>{"a.adf", "c.adf"}));
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(app.GetUnsavedChangesDialog().Queue().Empty());
    app.Shutdown();
}

// The window table with every view present.
TEST(WindowRegistryTest, RowsFollowTheMenuOrderAndThePrivateFeatures)
{
    std::map<std::string, bool> flags;
    auto flagOf = [&](std::string_view name) { return &flags[std::string(name)]; };
    const auto rows = vsl::core::WindowRegistry::Build(flagOf, false, {});
    ASSERT_EQ(rows.size(), 45u);
    EXPECT_EQ(rows[0].name, "Amiga Emulator");
    EXPECT_TRUE(rows[0].separatorAfter);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].separatorAfter) << rows[i].name;
    for (const auto& row : rows) {
        EXPECT_NE(row.group, "Zevrok");
        EXPECT_EQ(row.isWindow, row.group != "Performance") << row.name;
        EXPECT_EQ(row.imguiId.empty(), row.group == "Performance") << row.name;
    }
    EXPECT_EQ(rows[40].name, "Disk I/O");
    EXPECT_EQ(rows[41].name, "Blitter Minterm");
    EXPECT_EQ(rows.back().name, "Log");
    EXPECT_EQ(rows.back().icon, "\xef\x85\x9c");
    EXPECT_EQ(rows[17].imguiId, "\xef\x81\xae Display Filters");

    bool mcp = false;
    const std::vector<vsl::ui::WindowState> extra{{"MCP Activity", &mcp, "Debugger", "", "McpActivity", true, false}};
    const auto all = vsl::core::WindowRegistry::Build(flagOf, true, extra);
    ASSERT_EQ(all.size(), 51u);
    EXPECT_EQ(all.back().name, "MCP Activity");
    EXPECT_EQ(all.back().open, &mcp);

    *all[2].open = true;
    EXPECT_TRUE(flags["Block Details"]);
    EXPECT_EQ(vsl::core::WindowRegistry::Build(flagOf, true, extra)[2].open, all[2].open);
}

TEST(WindowRegistryTest, ViewsNotInTheProgramHaveNoRow)
{
    bool log = false;
    const std::vector<vsl::ui::WindowState> flagless{
        {"MCP Activity", nullptr, "Debugger", "", "McpActivity", true, false}};
    const auto rows = vsl::core::WindowRegistry::Build(
        [&](std::string_view name) { return name == "Log" ? &log : nullptr; }, true, flagless);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].open, &log);

    // The menu's table keeps them, flagless, so their rows show disabled; Zevrok still follows the
    // private features.
    const auto menu =
        vsl::core::WindowRegistry::Build([&](std::string_view name) { return name == "Log" ? &log : nullptr; }, false,
                                         flagless, vsl::core::WindowRegistry::Missing::Keep);
    ASSERT_EQ(menu.size(), 46u);
    for (const auto& row : menu) {
        EXPECT_NE(row.group, "Zevrok");
        EXPECT_EQ(row.open, row.name == "Log" ? &log : nullptr) << row.name;
    }
    EXPECT_EQ(menu.back().name, "MCP Activity");
}

}  // namespace

// The Memory window's bytes per line come from the settings at start and go back to them with the
// other view settings; the settings file then holds the last choice.
TEST_F(ApplicationShellTest, TheMemoryWindowsBytesPerLineIsKeptInTheSettings)
{
    std::ofstream(m_profile / "user_prefs.json") << R"({"screenProfile": "hires", "memoryBytesPerLine": 32})";
    vsl::core::Application app;
    ASSERT_NE(app.GetMemoryView(), nullptr);
    EXPECT_EQ(app.GetMemoryView()->BytesPerLine(), 32);
    app.GetMemoryView()->SetBytesPerLine(8);
    app.StoreViewSettings();
    app.GetUserPreferences().Save();
    std::ifstream file(m_profile / "user_prefs.json");
    const nlohmann::json saved = nlohmann::json::parse(file);
    EXPECT_EQ(saved.value("memoryBytesPerLine", 0), 8) << saved.dump();
    app.Shutdown();
}
