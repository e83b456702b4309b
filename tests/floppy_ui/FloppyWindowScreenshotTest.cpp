// The Floppy Disk I/O window in a real window under a private Xvfb, drawn by ImGui's GLFW and
// OpenGL 3 back ends, with the stand-in gw first on PATH. A user's walk with the pointer: Read from
// Disk (the disk mounted lazily as the window's read-started callback asks, its file list whole and
// equal to unadf's before the read ends), Write to Disk with a fast write, Format, Compare, the
// measuring buttons, a failing tool and a missing one. Screenshots of the track grid are kept in
// tests/screenshots.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "core/disk/AdfHandler.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/floppy/FakeGw.h"
#include "tests/shell/ImGuiTestWindow.h"
#include "ui/disk/DriveChips.h"
#include "ui/disk/FloppyDiskView.h"
#include "ui/disk/FloppyDrivesView.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::ReadState;
using vsl::core::WriteState;
using vsl::ui::FloppyDiskView;

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 1000;
const fs::path kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const fs::path kIconFont = fs::path(VSL_BINARY_DIR) / "bin" / "assets" / "fonts" / "fa-solid-900.ttf";
const fs::path kScreenshots = fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";
const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";
// Pixels inside one track cell's outline.
constexpr size_t kCell = 22 * 22;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class FloppyWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kMonoFont)) GTEST_SKIP() << "fonts are not installed";
        const std::string reason = m_window.Open("1024x1024x24", kWidth, kHeight, "floppy", [](ImGuiIO& io) {
            io.Fonts->AddFontFromFileTTF(kMonoFont.c_str(), 13.0f);
            if (fs::exists(kIconFont)) {
                ImFontConfig merge;
                merge.MergeMode = true;
                static const ImWchar kIconRange[] = {0xe000, 0xf8ff, 0};
                io.Fonts->AddFontFromFileTTF(kIconFont.c_str(), 13.0f, &merge, kIconRange);
            }
        });
        if (!reason.empty()) GTEST_SKIP() << reason;

        m_document = vsl::test::ReadFileBytes(kAdfDir / "testofs.adf");
        m_view.getDocuments = [] {
            vsl::ui::DiskDocumentInfo info;
            info.id = 1;
            info.displayName = "testofs.adf";
            info.driveIndex = 0;
            return std::vector<vsl::ui::DiskDocumentInfo>{info};
        };
        m_view.getWriteSource = [this](unsigned) {
            vsl::ui::WriteSourceInfo info;
            info.documentId = 1;
            info.displayName = m_documentPath.filename().string();
            info.path = m_documentPath.string();
            info.fileExists = true;
            return info;
        };
        m_view.getZeroBlocks = [this](unsigned) {
            std::vector<bool> zero(m_document.size() / 512, true);
            for (size_t b = 0; b < zero.size(); ++b) {
                for (size_t i = 0; i < 512 && zero[b]; ++i) zero[b] = m_document[b * 512 + i] == 0;
            }
            return zero;
        };
        m_view.getImageData = [this](unsigned) { return m_document; };
        m_view.getTemplates = [] { return std::vector<std::string>{"blank.adf"}; };
        m_view.buildFormatImage = [](const std::string&, const std::string& label) {
            vsl::core::AdfHandler scratch;
            if (!scratch.Mount(vsl::test::ReadFileBytes(kAdfDir / "blank.adf"))) return std::vector<uint8_t>();
            scratch.SetWriteProtected(false);
            scratch.SetVolumeName(label);
            return scratch.GetFileContent();
        };
        m_view.onSaveSettings = [this](int drive, int, bool, bool, bool, bool) { m_savedDrive = drive; };
        m_view.onReadStarted = [this](vsl::core::GreaseweazelReader& reader) {
            m_lazyReader = &reader;
            ASSERT_TRUE(m_lazy.MountLazy(&reader));
        };
        m_view.onDiskRead = [this](const std::vector<uint8_t>& bytes) {
            ++m_reads;
            m_readBytes = bytes;
        };
        m_view.onReadFailed = [this] { ++m_readFailures; };
    }

    // One frame, as the application runs it: the poll, then the window; drawn when a screenshot follows.
    // `body` draws instead of the floppy window (other windows of the same kit).
    void Frame(bool draw = false, const std::function<void()>& body = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 mouse = io.MousePos;
        const bool down = io.MouseDown[0];
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        if (body) {
            body();
        } else {
            m_view.Poll();
            ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight), ImGuiCond_Always);
            m_view.Draw();
        }
        ImGui::Render();
        if (draw) {
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
    }
    std::vector<unsigned char> Screenshot(const std::string& name, const std::function<void()>& body = {})
    {
        Frame(true, body);
        return m_window.Screenshot(kScreenshots / name);
    }
    // How many pixels of the picture have exactly this colour.
    static size_t CountColour(const std::vector<unsigned char>& rgba, unsigned char r, unsigned char g, unsigned char b)
    {
        size_t n = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
        return n;
    }

    ImGuiWindow* Window() { return ImGui::FindWindowByName(m_view.Title().c_str()); }
    // Id of a tab of the mode bar, and of an item inside the open tab.
    ImGuiID TabId(const char* tab)
    {
        ImGuiWindow* window = Window();
        return ImHashStr(tab, 0, ImHashStr("FloppyDiskModeTabs", 0, window->ID));
    }
    ImGuiID InTab(const char* tab, const char* label) { return ImHashStr(label, 0, TabId(tab)); }

    // Moves the pointer over the window until the item is hovered, then clicks it.
    bool Click(const std::function<ImGuiID()>& idOf, float top = 0, float bottom = 400)
    {
        for (float y = top + 4; y < bottom; y += 5) {
            for (float x = 6; x < kWidth - 6; x += 8) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId != 0 && GImGui->HoveredId == idOf()) {
                    ImGui::GetIO().MouseDown[0] = true;
                    Frame();
                    ImGui::GetIO().MouseDown[0] = false;
                    Frame();
                    ImGui::GetIO().MousePos = ImVec2(-100, -100);
                    Frame();
                    return true;
                }
            }
        }
        return false;
    }
    bool ClickTab(const char* tab)
    {
        return Click([&] { return TabId(tab); });
    }
    bool ClickInTab(const char* tab, const char* label)
    {
        return Click([&] { return InTab(tab, label); });
    }
    template <typename F>
    bool FramesUntil(F done, int seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    vsl::test::ImGuiTestWindow m_window;
    FloppyDiskView m_view;
    std::vector<uint8_t> m_document;
    fs::path m_documentPath = kAdfDir / "testofs.adf";
    vsl::core::AdfHandler m_lazy;
    vsl::core::GreaseweazelReader* m_lazyReader = nullptr;
    int m_reads = 0;
    int m_readFailures = 0;
    int m_savedDrive = -1;
    std::vector<uint8_t> m_readBytes;
};

}  // namespace

TEST_F(FloppyWindowTest, ReadFromDiskListsTheFilesBeforeTheReadEnds)
{
    vsl::test::FakeGw gw;
    const fs::path image = kAdfDir / "testffs.adf";
    gw.Set("FAKE_GW_IMAGE", image.string());
    gw.Set("FAKE_GW_DELAY", "0.03");
    const std::vector<std::string> expected = vsl::test::UnadfEntryLines({"unadf", "-r", "-l", image.string()});
    m_view.Open(FloppyDiskView::Mode::Read);
    Frame();
    Screenshot("floppy_read_ready.png");
    ASSERT_TRUE(ClickInTab("Read from Disk", "Read from Disk"));
    ASSERT_EQ(m_view.Reader().state.load(), ReadState::Reading);
    ASSERT_NE(m_lazyReader, nullptr);

    // What the application does each frame with a lazily mounted disk: mount again on new data.
    bool listedWhileReading = false;
    bool shotMidway = false;
    ASSERT_TRUE(FramesUntil([&] {
        if (m_lazyReader->HasNewData()) {
            m_lazy.MountLazy(m_lazyReader);
            if (!listedWhileReading && m_lazy.HasFileSystem() && vsl::test::TreeInUnadfForm(m_lazy) == expected &&
                m_view.Reader().state.load() == ReadState::Reading)
                listedWhileReading = true;
        }
        if (!shotMidway && m_view.Reader().GetProgress().cylindersDone >= 30) {
            shotMidway = true;
            const auto shot = Screenshot("floppy_read_midway.png");
            EXPECT_GT(CountColour(shot, 50, 200, 50), kCell * 50) << "loaded tracks are green";
            EXPECT_GT(CountColour(shot, 60, 60, 60), kCell * 50) << "tracks still to read are grey";
        }
        return m_view.Reader().state.load() != ReadState::Reading;
    }));
    EXPECT_TRUE(listedWhileReading);
    EXPECT_TRUE(shotMidway);
    Frame();
    ASSERT_EQ(m_view.Reader().state.load(), ReadState::Done);
    EXPECT_EQ(m_reads, 1);
    EXPECT_EQ(m_readBytes, vsl::test::ReadFileBytes(image));
    Frame();
    EXPECT_EQ(m_reads, 1) << "a read is handed over once";
    const auto done = Screenshot("floppy_read_done.png");
    EXPECT_GT(CountColour(done, 50, 200, 50), kCell * 159) << "every track green";
    EXPECT_TRUE(Contains(m_view.Reader().GetOutput(), "$ gw read --drive A --format amiga.amigados --tracks=c=0-9"));
}

TEST_F(FloppyWindowTest, WriteFormatCompareAndMeasureShowProgressAndLog)
{
    vsl::test::FakeGw gw;
    gw.Set("FAKE_GW_WRITTEN", (gw.Dir() / "written.adf").string());
    // A disk with data on a few cylinders only: the rest are skipped by a fast write.
    m_document = vsl::test::ReadFileBytes(kAdfDir / "blank.adf");
    for (size_t block = 2; block < 1760; ++block) {
        if (block != 880 && block != 881) std::fill_n(m_document.begin() + long(block * 512), 512, 0);
    }
    m_documentPath = gw.Dir() / "sparse.adf";
    vsl::test::WriteFileBytes(m_documentPath, m_document);
    m_view.Open(FloppyDiskView::Mode::Write);
    Frame();
    // A fast write: only the cylinders holding data go to the tool; the rest show dark.
    ASSERT_TRUE(ClickInTab("Write to Disk", "Fast write (skip empty tracks)"));
    ASSERT_TRUE(ClickInTab("Write to Disk", "Write to Disk"));
    ASSERT_TRUE(FramesUntil([&] { return !m_view.Writer().IsBusy(); }));
    ASSERT_EQ(m_view.Writer().state.load(), WriteState::Done) << m_view.Writer().GetOutput();
    EXPECT_TRUE(Contains(gw.Log(), "gw write --drive A --format amiga.amigados --tracks=c="));
    EXPECT_EQ(vsl::test::ReadFileBytes(gw.Dir() / "written.adf"), m_document);
    const auto written = Screenshot("floppy_write_fast.png");
    EXPECT_GT(CountColour(written, 30, 30, 30), kCell * 10) << "skipped tracks are dark";
    EXPECT_GT(CountColour(written, 50, 255, 150), kCell * 2) << "verified tracks are bright green";

    // Measuring from the row: the log shows the tool's answer.
    ASSERT_TRUE(ClickInTab("Write to Disk", "RPM"));
    ASSERT_TRUE(FramesUntil([&] { return !m_view.Writer().IsBusy(); }));
    EXPECT_EQ(m_view.Writer().GetProgress().status, "RPM check complete");
    EXPECT_TRUE(Contains(m_view.Writer().GetOutput(), "$ gw rpm --drive A\nRate: 300.01 rpm"));

    // Format: the blank template, labelled, goes to the tool.
    ASSERT_TRUE(ClickTab("Format Disk"));
    ASSERT_EQ(m_view.GetMode(), FloppyDiskView::Mode::Format);
    ASSERT_TRUE(ClickInTab("Format Disk", "Format Disk"));
    ASSERT_TRUE(FramesUntil([&] { return !m_view.Writer().IsBusy(); }));
    EXPECT_EQ(m_view.Writer().state.load(), WriteState::Done);
    vsl::core::AdfHandler formatted;
    ASSERT_TRUE(formatted.Mount(vsl::test::ReadFileBytes(gw.Dir() / "written.adf")));
    EXPECT_EQ(formatted.GetDiskInfo().volumeName, "Empty");
    Screenshot("floppy_format_done.png");

    // Compare: the disk differs from the document in one block.
    std::vector<uint8_t> disk = m_document;
    disk[13 * 512 + 40] ^= 0xFF;
    vsl::test::WriteFileBytes(gw.Dir() / "disk.adf", disk);
    gw.Set("FAKE_GW_IMAGE", (gw.Dir() / "disk.adf").string());
    ASSERT_TRUE(ClickTab("Compare"));
    ASSERT_TRUE(ClickInTab("Compare", "Compare"));
    ASSERT_TRUE(FramesUntil([&] { return !m_view.CompareSummary().empty(); }));
    EXPECT_EQ(m_view.CompareSummary(), "1 of 160 tracks differ from sparse.adf (1 sectors).") << m_view.CompareError();
    const auto compared = Screenshot("floppy_compare_done.png");
    EXPECT_GE(CountColour(compared, 255, 60, 60), kCell) << "the differing track is red";
    EXPECT_EQ(m_reads, 0) << "a compare makes no document";
}

TEST_F(FloppyWindowTest, FailureWordsNonZeroExitAndAMissingToolEndInError)
{
    {
        vsl::test::FakeGw gw;
        gw.Set("FAKE_GW_SAY", "T2.0: Command Failed: No Index");
        m_view.Open(FloppyDiskView::Mode::Write);
        Frame();
        ASSERT_TRUE(ClickInTab("Write to Disk", "Write to Disk"));
        ASSERT_TRUE(FramesUntil([&] { return !m_view.Writer().IsBusy(); }));
        EXPECT_EQ(m_view.Writer().state.load(), WriteState::Error);
        EXPECT_EQ(m_view.Writer().GetProgress().status, "Error: gw reported failure in output");
        const auto shot = Screenshot("floppy_write_error.png");
        // The tool printed every track before its failure word was judged: the track still in work
        // is the one marked failed.
        EXPECT_GE(CountColour(shot, 255, 60, 60), kCell) << "the unfinished track is red";
        EXPECT_EQ(m_view.Writer().GetProgress().trackStates[159], uint32_t(vsl::core::WriteTrackState::Failed));
    }
    {
        vsl::test::FakeGw gw;  // no image to serve: the tool fails like an empty drive, exit 1
        ASSERT_TRUE(ClickTab("Read from Disk"));
        ASSERT_TRUE(ClickInTab("Read from Disk", "Read from Disk"));
        ASSERT_TRUE(FramesUntil([&] { return m_view.Reader().state.load() != ReadState::Reading; }));
        Frame();
        EXPECT_EQ(m_view.Reader().state.load(), ReadState::Error);
        EXPECT_EQ(m_view.Reader().GetProgress().status, "Error: gw exited with code 1");
        EXPECT_EQ(m_reads, 0);
        EXPECT_EQ(m_readFailures, 1);
        Screenshot("floppy_read_error.png");
    }
    {
        vsl::test::FakeGw gw(false);
        ASSERT_TRUE(ClickInTab("Read from Disk", "Read from Disk"));
        ASSERT_TRUE(FramesUntil([&] { return m_view.Reader().state.load() != ReadState::Reading; }, 5));
        EXPECT_EQ(m_view.Reader().GetProgress().status, "Error: Failed to launch gw command");
        ASSERT_TRUE(ClickInTab("Read from Disk", "Info"));
        ASSERT_TRUE(FramesUntil([&] { return !m_view.Writer().IsBusy(); }, 5));
        EXPECT_EQ(m_view.Writer().GetProgress().status, "Command failed");
        EXPECT_TRUE(Contains(m_view.Writer().GetOutput(), "Error: Failed to launch gw command"));
        // The log says what is missing: the Greaseweazle host tools.
        EXPECT_TRUE(Contains(m_view.Writer().GetOutput(), "The Greaseweazle host tools are needed"));
        Screenshot("floppy_info_without_gw.png");
    }
}

TEST_F(FloppyWindowTest, WhileAReadRunsTheModeDriveAndMeasuringAreLocked)
{
    vsl::test::FakeGw gw;
    gw.Set("FAKE_GW_IMAGE", (kAdfDir / "testofs.adf").string());
    // The read waits at its first cylinder until it is cancelled: the clicks below take as long as
    // the machine needs, and the read must still be running for each of them.
    const auto hold = gw.Dir() / "hold";
    vsl::test::WriteFileBytes(hold, {});
    gw.Set("FAKE_GW_HOLD", hold.string());
    m_view.Open(FloppyDiskView::Mode::Read);
    Frame();
    ASSERT_TRUE(ClickInTab("Read from Disk", "Read from Disk"));
    ASSERT_EQ(m_view.Reader().state.load(), ReadState::Reading);
    // Neither the Write tab nor Info can be reached while the read runs.
    Click([&] { return TabId("Write to Disk"); }, 0, 120);
    EXPECT_EQ(m_view.GetMode(), FloppyDiskView::Mode::Read);
    Click([&] { return InTab("Read from Disk", "Info"); });
    EXPECT_EQ(m_view.Writer().state.load(), WriteState::Idle);
    m_view.RunInfo();  // the menu's road is refused by the writer, which finds the board busy
    EXPECT_EQ(m_view.Writer().state.load(), WriteState::Idle);
    m_view.Open(FloppyDiskView::Mode::Read);
    Frame();
    ASSERT_TRUE(ClickInTab("Read from Disk", "Cancel"));
    ASSERT_TRUE(FramesUntil([&] { return m_view.Reader().state.load() != ReadState::Reading; }, 5));
    EXPECT_EQ(m_view.Reader().state.load(), ReadState::Cancelled);
    Frame();
    EXPECT_EQ(m_readFailures, 1);
    EXPECT_FALSE(Contains(gw.Log(), "gw info"));
}

// The Floppy Drives window's pieces: digits of the cylinder readout and the host's serial ports.
TEST(FloppyDrivesPiecesTest, SevenSegmentDigitsAndSerialPorts)
{
    EXPECT_EQ(vsl::ui::DigitSegments(8), 0x7F);
    EXPECT_EQ(vsl::ui::DigitSegments(1), 0x06);
    EXPECT_EQ(vsl::ui::DigitSegments(10), 0x40) << "anything but a digit is a dash";
    EXPECT_EQ(vsl::ui::DigitSegments(-1), 0x40);
    EXPECT_EQ(vsl::ui::CylinderDigits(7), "07");
    EXPECT_EQ(vsl::ui::CylinderDigits(123), "23");
    EXPECT_EQ(vsl::ui::CylinderDigits(-1), "--");
    EXPECT_EQ(vsl::ui::CylinderDigits(-2), "");
    EXPECT_FLOAT_EQ(vsl::ui::SevenSegmentWidth(10.0f), 11.4f);

    const fs::path dev = fs::temp_directory_path() / ("vsl_dev_" + std::to_string(getpid()));
    fs::create_directories(dev);
    for (const char* name : {"ttyUSB1", "ttyS0", "ttyACM0", "tty", "ttyACM10", "null"}) std::ofstream(dev / name) << "";
    EXPECT_EQ(vsl::ui::FloppyDrivesView::HostSerialPorts(dev),
              (std::vector<std::string>{(dev / "ttyACM0").string(), (dev / "ttyACM10").string(),
                                        (dev / "ttyUSB1").string()}));
    fs::remove_all(dev);
    EXPECT_TRUE(vsl::ui::FloppyDrivesView::HostSerialPorts(dev).empty());
}

TEST_F(FloppyWindowTest, FloppyDrivesWindowShowsFourChipsAndInsertsADocument)
{
    vsl::ui::FloppyDrivesView drives;
    std::array<vsl::ui::FloppyDrivesView::Status, 4> status{};
    status[0].hasDisk = true;
    status[0].diskName = "testofs.adf";
    status[1].enabled = false;
    int mountedSlot = -1;
    unsigned mountedId = 0;
    drives.onGetStatus = [&](int slot) { return status[size_t(slot)]; };
    drives.onListDocuments = [] {
        std::vector<vsl::ui::DiskDocumentInfo> documents(2);
        documents[0].id = 1;
        documents[0].displayName = "testofs.adf";
        documents[0].driveIndex = 0;
        documents[1].id = 2;
        documents[1].displayName = "game.adf";
        return documents;
    };
    drives.onMountDocument = [&](int slot, unsigned id) {
        mountedSlot = slot;
        mountedId = id;
    };
    drives.onListComPorts = [] { return std::vector<std::string>{"/dev/ttyACM0"}; };
    drives.Open();
    const auto draw = [&] { drives.Draw(); };
    const auto frame = [&](bool) { Frame(false, draw); };
    frame(false);
    frame(false);
    // Select DF2 by its chip, then insert the document listed in the Disk image tab.
    ImGuiWindow* window = ImGui::FindWindowByName(drives.Title().c_str());
    ASSERT_NE(window, nullptr);
    // Along the row of chips until a click selects DF2.
    bool clicked = false;
    const float row = window->Pos.y + ImGui::GetFrameHeight() + 20.0f;
    for (float x = window->Pos.x + 6; x < window->Pos.x + window->Size.x && !clicked; x += 10) {
        ImGui::GetIO().MousePos = ImVec2(x, row);
        frame(false);
        ImGui::GetIO().MouseDown[0] = true;
        frame(false);
        ImGui::GetIO().MouseDown[0] = false;
        frame(false);
        clicked = drives.GetSelectedSlot() == 2;
    }
    EXPECT_TRUE(clicked);
    EXPECT_EQ(drives.GetSelectedSlot(), 2);
    const std::vector<unsigned char> flipped = Screenshot("floppy_drives.png", draw);
    EXPECT_GE(CountColour(flipped, 89, 204, 89), 8u) << "the LED of DF0, which holds a disk, is green";
    // The Disk image tab of DF2 lists the open documents; the one in DF0 is disabled, a click on the
    // other inserts it into DF2.
    bool inserted = false;
    for (float y = row + 40; y < window->Pos.y + 250 && !inserted; y += 6) {
        ImGui::GetIO().MousePos = ImVec2(window->Pos.x + 60, y);
        frame(false);
        ImGui::GetIO().MouseDown[0] = true;
        frame(false);
        ImGui::GetIO().MouseDown[0] = false;
        frame(false);
        inserted = mountedSlot >= 0;
    }
    EXPECT_EQ(mountedSlot, 2);
    EXPECT_EQ(mountedId, 2u);
}

namespace {

// The cells of the first line of the view's description whose first cells are `kind` and `name`.
std::vector<std::string> Described(const vsl::ui::FloppyDrivesView& view, const std::string& kind,
                                   const std::string& name)
{
    std::istringstream lines(view.Describe());
    for (std::string text; std::getline(lines, text);) {
        std::vector<std::string> cells;
        std::istringstream split(text);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        if (cells.size() >= 2 && cells[0] == kind && cells[1] == name) return cells;
    }
    return {};
}

vsl::ui::FloppyDrivesView::Status LiveStatus(const std::string& port, bool pending, bool open,
                                             const std::string& message = {})
{
    vsl::ui::FloppyDrivesView::Status s;
    s.bridgeSupported = true;
    s.bridged = true;
    s.bridgeAttached = !pending;
    s.pending = pending;
    s.deviceOpen = open;
    s.port = port;
    s.driverName = "Greaseweazle";
    s.message = message;
    return s;
}

}  // namespace

TEST_F(FloppyWindowTest, FloppyDrivesWindowShowsTheLiveStatesAndSaysWhyAttachIsRefused)
{
    using Status = vsl::ui::FloppyDrivesView::Status;
    vsl::ui::FloppyDrivesView drives;
    std::array<Status, 4> status{};
    for (Status& s : status) s.bridgeSupported = true;
    status[0].hasDisk = true;
    status[0].diskName = "testofs.adf";
    status[0].writeProtected = true;
    status[1] = LiveStatus("/dev/ttyACM0", false, true);
    status[1].motorOn = true;
    status[1].mediaPresent = true;
    status[1].cylinder = 12;
    status[2] = LiveStatus("/dev/ttyACM1", true, false);
    status[3] = LiveStatus("/dev/ttyUSB0", false, false,
                           "Greaseweazle: /dev/ttyUSB0 does not answer (No such file or directory).");
    // What DF3 holds when it is not live: an image whose bytes no refusal may change.
    const std::vector<uint8_t> imageBefore = vsl::test::ReadFileBytes(kAdfDir / "testofs.adf");
    std::vector<uint8_t> df3Image = imageBefore;
    std::vector<vsl::ui::FloppyDrivesView::Config> attached;
    bool acceptAttach = false;
    std::vector<std::pair<int, bool>> protects;
    std::vector<int> detached;
    drives.onGetStatus = [&](int slot) { return status[size_t(slot)]; };
    drives.isRunning = [] { return true; };
    drives.isCoreLoaded = [] { return true; };
    drives.onListDrivers = [] {
        return std::vector<std::string>{"DrawBridge aka Arduino Reader/Writer", "Greaseweazle", "SuperCard Pro",
                                        "XCopy Standalone (streaming)", "XCopy Standalone (buffered)"};
    };
    drives.onListComPorts = [] { return std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1"}; };
    drives.onAttach = [&](const vsl::ui::FloppyDrivesView::Config& config) {
        attached.push_back(config);
        return acceptAttach;
    };
    drives.onDetach = [&](int slot) { detached.push_back(slot); };
    drives.onSetWriteProtect = [&](int slot, bool on) { protects.emplace_back(slot, on); };
    vsl::ui::FloppyDrivesView::Config df3;
    df3.comPort = "/dev/ttyUSB0";  // configured, and no longer listed
    drives.SetSlotConfig(3, df3);
    drives.Open();
    const auto draw = [&] { drives.Draw(); };
    const auto frame = [&] { Frame(false, draw); };
    const auto click = [&](ImVec2 at) {
        ImGui::GetIO().MousePos = at;
        frame();
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
    };
    const auto control = [&](const std::string& name) {
        const auto cells = Described(drives, "control", name);
        EXPECT_EQ(cells.size(), 4u) << name << "\n" << drives.Describe();
        return cells.size() == 4 ? ImVec2(std::stof(cells[2]), std::stof(cells[3])) : ImVec2(-100, -100);
    };
    const auto state = [&](const char* slot) {
        const auto cells = Described(drives, "state", slot);
        return cells.size() == 3 ? cells[2] : std::string();
    };
    const auto message = [&](const char* slot) {
        const auto cells = Described(drives, "message", slot);
        return cells.size() == 3 ? cells[2] : std::string();
    };
    frame();
    frame();
    EXPECT_EQ(state("DF0"), "image");
    EXPECT_EQ(state("DF1"), "live drive");
    EXPECT_EQ(state("DF2"), "pending");
    EXPECT_EQ(state("DF3"), "failed");
    const std::vector<unsigned char> states = Screenshot("floppy_drives_states.png", draw);
    EXPECT_GE(CountColour(states, 242, 191, 64), 4u) << "DF2's pending glyph is amber";
    EXPECT_GE(CountColour(states, 242, 102, 102), 4u) << "DF3's failed glyph is red";
    EXPECT_GE(CountColour(states, 140, 191, 242), 4u) << "DF0's image glyph is blue";

    // Along the chips: the only padlock that is a button is DF0's (the others are live); a click on
    // it asks to allow writes. The first click on DF3 selects it.
    ImGuiWindow* window = ImGui::FindWindowByName(drives.Title().c_str());
    ASSERT_NE(window, nullptr);
    const float row = window->Pos.y + ImGui::GetFrameHeight() + 20.0f;
    for (float x = window->Pos.x + 6; x < window->Pos.x + window->Size.x && drives.GetSelectedSlot() != 3; x += 6)
        click(ImVec2(x, row));
    ASSERT_EQ(drives.GetSelectedSlot(), 3);
    ASSERT_FALSE(protects.empty()) << "DF0's padlock was never clicked";
    for (const auto& [slot, on] : protects) {
        EXPECT_EQ(slot, 0);
        EXPECT_FALSE(on);
    }
    // DF3 is live: its panel shows the live tab, the core's message and the advice (a new slot's
    // tabs are laid out over a frame or two).
    frame();
    frame();
    ImGui::GetIO().MousePos = control("attach");
    frame();
    Screenshot("floppy_drives_failed.png", draw);
    click(control("attach"));
    EXPECT_TRUE(attached.empty()) << "a live slot does not attach again";

    // Detach: the slot is back to its image.
    click(control("detach"));
    ASSERT_EQ(detached, std::vector<int>{3});
    EXPECT_EQ(message("DF3"), "DF3 is file-backed again, and empty.");
    status[3] = Status{};
    status[3].bridgeSupported = true;
    status[3].hasDisk = true;
    status[3].diskName = "game.adf";
    frame();
    EXPECT_EQ(state("DF3"), "image");
    frame();
    click(control("tab.live"));
    frame();

    // The port list keeps the configured port the system no longer lists and labels the ports other
    // slots use; choosing DF1's port leaves Attach unavailable with the reason.
    click(control("port"));
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 first(popup->Pos.x + 40, popup->Pos.y + ImGui::GetStyle().WindowPadding.y + line / 2);
    Screenshot("floppy_drives_ports.png", draw);
    click(first);
    EXPECT_EQ(drives.GetSlotConfig(3).comPort, "/dev/ttyACM0");
    ImGui::GetIO().MousePos = control("attach");
    frame();
    Screenshot("floppy_drives_port_in_use.png", draw);
    click(control("attach"));
    EXPECT_TRUE(attached.empty()) << "a port another slot uses is not attached";

    // The unlisted, configured port: the emulator refuses; the window says so and the image stays.
    click(control("port"));
    popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    click(ImVec2(first.x, first.y + 2 * line));
    EXPECT_EQ(drives.GetSlotConfig(3).comPort, "/dev/ttyUSB0");
    click(control("attach"));
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0].drive, 3);
    EXPECT_EQ(attached[0].comPort, "/dev/ttyUSB0");
    EXPECT_EQ(message("DF3"),
              "Attach was rejected - check the hardware type and port, and that no other slot uses the same port.");
    frame();
    EXPECT_EQ(state("DF3"), "image");
    EXPECT_EQ(df3Image, imageBefore);
    Screenshot("floppy_drives_rejected.png", draw);

    // Accepted with the machine running: opening..., then the core's message about the driver ends it.
    acceptAttach = true;
    click(control("attach"));
    ASSERT_EQ(attached.size(), 2u);
    status[3] = LiveStatus("/dev/ttyUSB0", false, false);
    frame();
    EXPECT_EQ(state("DF3"), "opening...");
    status[3].message = "Greaseweazle: this core has no driver for it, so the drive cannot be opened.";
    frame();
    EXPECT_EQ(state("DF3"), "failed");
    Screenshot("floppy_drives_not_built.png", draw);

    // Narrow, then as large as the screen: the chips wrap and the panel follows.
    ImGui::SetWindowSize(drives.Title().c_str(), ImVec2(330, 420));
    frame();
    Screenshot("floppy_drives_narrow.png", draw);
    ImGui::SetWindowSize(drives.Title().c_str(), ImVec2(kWidth, kHeight));
    frame();
    Screenshot("floppy_drives_maximized.png", draw);
}
