// Reading a real floppy into a document, as a user does it in the program: Disk > Physical Disks >
// Read from Disk..., then the window's "Read from Disk" button, with the stand-in gw on PATH. The
// "[Floppy Disk]" document is there while the disk is still being read, its file list is whole (as
// unadf lists the disk served) before the read ends, and it holds the whole disk afterwards. A read
// that fails leaves no document behind.

#include "app/Application.h"
#include "app/HostFrame.h"
#include "app/MenuContext.h"
#include "core/disk/DiskDocument.h"
#include "core/interface/UiInputEvent.h"
#include "core/settings/ProfilePath.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/floppy/FakeGw.h"
#include "tests/layout/HeadlessUi.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::DiskDocument;
using vsl::core::ReadState;
using vsl::core::UiInputEvent;

namespace {

const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";

class FloppyApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("vsl_floppy_app_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        vsl::core::SetProfileFolder(m_folder);
        std::ofstream(m_folder / "user_prefs.json") << R"({"screenProfile": "hires"})";
        m_app = std::make_unique<vsl::core::Application>();
        m_host = std::make_unique<vsl::core::HostFrame>(*m_app, false);
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    }
    void TearDown() override
    {
        m_host.reset();
        m_app->Shutdown();
        m_app.reset();
        vsl::core::SetProfileFolder({});
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    void Frame()
    {
        m_ui.Frame([&] { m_host->Draw(); }, [&] { m_host->BeforeNewFrame(); });
    }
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
    std::optional<ImVec2> FindItem(const std::string& windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf,
                                   float step = 6.0f)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(windowName.c_str());
        if (window == nullptr || !window->Active) return std::nullopt;
        const ImVec2 min = window->Pos;
        const ImVec2 max(std::min(window->Pos.x + window->Size.x, 1280.0f),
                         std::min(window->Pos.y + window->Size.y, 720.0f));
        for (float y = min.y + 3; y < max.y; y += step) {
            for (float x = min.x + 6; x < max.x; x += 8.0f) {
                Play(Pointer(UiInputEvent::kMove, ImVec2(x, y)));
                window = ImGui::FindWindowByName(windowName.c_str());
                if (window == nullptr || !window->Active) return std::nullopt;
                if (ImGui::GetCurrentContext()->HoveredId == idOf(window)) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    bool ClickItem(const std::string& windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf)
    {
        const std::optional<ImVec2> at = FindItem(windowName, idOf);
        if (!at) return false;
        Play(Pointer(UiInputEvent::kClick, *at));
        return true;
    }
    // Disk > Physical Disks > the row.
    bool PhysicalDisksCommand(const char* row)
    {
        Frame();
        Frame();
        if (!ClickItem("##MainMenuBar",
                       [](ImGuiWindow* w) { return ImHashStr("Disk", 0, ImHashStr("##menubar", 0, w->ID)); })) {
            ADD_FAILURE() << "no Disk menu";
            return false;
        }
        if (!FindItem("##Menu_00", [](ImGuiWindow* w) { return ImHashStr("Physical Disks", 0, w->ID); })) {
            ADD_FAILURE() << "no Physical Disks row";
            return false;
        }
        Frame();
        if (!ClickItem("##Menu_01", [row](ImGuiWindow* w) { return ImHashStr(row, 0, w->ID); })) {
            ADD_FAILURE() << "no row " << row;
            return false;
        }
        return true;
    }
    std::string FloppyWindow() { return m_app->GetFloppyDiskView()->Title(); }
    bool ClickInTab(const char* tab, const char* label)
    {
        return ClickItem(FloppyWindow(), [tab, label](ImGuiWindow* w) {
            return ImHashStr(label, 0, ImHashStr(tab, 0, ImHashStr("FloppyDiskModeTabs", 0, w->ID)));
        });
    }
    std::vector<DiskDocument*> FloppyDocuments()
    {
        std::vector<DiskDocument*> found;
        for (const auto& document : m_app->GetDocumentService().Documents()) {
            if (document->path == "[Floppy Disk]") found.push_back(document.get());
        }
        return found;
    }

    fs::path m_folder;
    vsl::test::HeadlessUi m_ui;
    std::unique_ptr<vsl::core::Application> m_app;
    std::unique_ptr<vsl::core::HostFrame> m_host;
};

}  // namespace

TEST_F(FloppyApplicationTest, ReadFromDiskBecomesAFloppyDocumentListedBeforeTheReadEnds)
{
    vsl::test::FakeGw gw;
    const fs::path image = kAdfDir / "testffs.adf";
    gw.Set("FAKE_GW_IMAGE", image.string());
    gw.Set("FAKE_GW_DELAY", "0.03");
    const std::vector<std::string> expected = vsl::test::UnadfEntryLines({"unadf", "-r", "-l", image.string()});
    Frame();
    ASSERT_TRUE(PhysicalDisksCommand("Read from Disk..."));
    Frame();
    ASSERT_TRUE(m_app->GetFloppyDiskView()->IsOpen());
    ASSERT_TRUE(ClickInTab("Read from Disk", "Read from Disk"));
    vsl::core::GreaseweazelReader& reader = m_app->GetFloppyDiskView()->Reader();
    ASSERT_EQ(reader.state.load(), ReadState::Reading);
    ASSERT_EQ(FloppyDocuments().size(), 1u) << "the document is there as soon as the read starts";
    const uint32_t id = FloppyDocuments()[0]->id;
    EXPECT_EQ(m_app->GetActiveDocument(), FloppyDocuments()[0]);

    bool listedWhileReading = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reader.state.load() == ReadState::Reading && std::chrono::steady_clock::now() < end) {
        Frame();
        DiskDocument* document = m_app->GetDocumentService().Find(id);
        ASSERT_NE(document, nullptr);
        if (!listedWhileReading && document->adf.HasFileSystem() &&
            vsl::test::TreeInUnadfForm(document->adf) == expected && reader.state.load() == ReadState::Reading)
            listedWhileReading = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(listedWhileReading);
    Frame();
    Frame();
    ASSERT_EQ(reader.state.load(), ReadState::Done);
    ASSERT_EQ(FloppyDocuments().size(), 1u) << "the finished read fills the same document";
    DiskDocument* document = FloppyDocuments()[0];
    EXPECT_EQ(document->id, id);
    EXPECT_EQ(document->adf.GetFileContent(), vsl::test::ReadFileBytes(image));
    EXPECT_FALSE(document->HasUnsavedChanges());
    vsl::test::CompareWithUnadf(document->adf, image);
    EXPECT_EQ(document->DisplayName(), "[Floppy Disk]");
}

TEST_F(FloppyApplicationTest, AFailedReadLeavesNoDocumentAndAMissingToolIsNamed)
{
    {
        vsl::test::FakeGw gw;  // no image: the tool fails like an empty drive
        Frame();
        ASSERT_TRUE(PhysicalDisksCommand("Read from Disk..."));
        Frame();
        ASSERT_TRUE(ClickInTab("Read from Disk", "Read from Disk"));
        vsl::core::GreaseweazelReader& reader = m_app->GetFloppyDiskView()->Reader();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reader.state.load() == ReadState::Reading && std::chrono::steady_clock::now() < end) Frame();
        Frame();
        Frame();
        EXPECT_EQ(reader.state.load(), ReadState::Error);
        EXPECT_TRUE(FloppyDocuments().empty());
        EXPECT_TRUE(m_app->GetDocumentService().Documents().empty());
    }
    {
        vsl::test::FakeGw gw(false);
        ASSERT_TRUE(PhysicalDisksCommand("Write to Disk..."));
        Frame();
        // Info from the Greaseweazle submenu: the tool is missing, and the log says so.
        vsl::core::MenuContext::Make(*m_app).disk.onGreaseweazleInfo();
        vsl::core::GreaseweazelWriter& writer = m_app->GetFloppyDiskView()->Writer();
        writer.Wait();
        Frame();
        EXPECT_EQ(writer.GetProgress().status, "Command failed");
        EXPECT_NE(writer.GetOutput().find("Error: Failed to launch gw command"), std::string::npos);
    }
}
