// One open for every face: a disk named on the command line, opened from the File menu, loaded by
// the tool server's load_document and by the console's LOAD goes through the document service's
// one open (its "Loading" line, once per face), and each shows the list unadf reads from the file.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "app/StartupDocuments.h"
#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/TestDiscImage.h"
#include "tests/app/WorkerLogCapture.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/disk_import/TestImages.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::FileNode;

namespace {

// The names unadf lists ("dir/name", no trailing slash, no comment), sorted.
std::vector<std::string> UnadfNames(const fs::path& image)
{
    std::vector<std::string> names;
    for (const std::string& line : vsl::test::UnadfEntryLines({"unadf", "-r", "-l", image.string()})) {
        std::string name = line.substr(31);
        const size_t folderComment = name.find("/, ");
        if (folderComment != std::string::npos) {
            name.resize(folderComment);
        } else if (const size_t comment = name.find(", "); comment != std::string::npos) {
            name.resize(comment);
        }
        if (!name.empty() && name.back() == '/') name.pop_back();
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ListNames(const FileNode& node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const FileNode& child : node.children) {
        // unadf lists neither deleted entries nor links.
        if (child.isDeleted || child.link != vsl::core::LinkKind::None) continue;
        out.push_back(prefix + child.name);
        ListNames(child, prefix + child.name + "/", out);
    }
}

class ApplicationOpenFacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_faces_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        m_app = std::make_unique<Application>();
        m_log.Start();
    }
    void TearDown() override
    {
        m_app.reset();
        m_log.Stop();
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }

    fs::path Copy(const std::string& as)
    {
        const fs::path target = m_dir / as;
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", target);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target;
    }
    size_t LoadingLines(const fs::path& path) const { return m_log.Count("Loading " + path.string() + "..."); }
    // Frames' worth of finished background work until the active document is path.
    bool WaitUntilActive(const fs::path& path)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            m_app->RunFinishedTasks();
            const vsl::core::DiskDocument* active = m_app->GetActiveDocument();
            if (active != nullptr && active->path == path.string()) return true;
            usleep(2000);
        }
        return false;
    }
    // The active document is path, opened once, and its file list shows what unadf lists.
    void ExpectShown(const fs::path& path, const std::string& face)
    {
        EXPECT_EQ(LoadingLines(path), 1u) << face << ": not one open of the document service";
        const vsl::core::DiskDocument* active = m_app->GetActiveDocument();
        ASSERT_NE(active, nullptr) << face;
        ASSERT_EQ(active->path, path.string()) << face;
        const vsl::ui::FileListView* list = m_app->FileListOf(active->id);
        ASSERT_NE(list, nullptr) << face;
        std::vector<std::string> shown;
        ListNames(list->Root(), "", shown);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, UnadfNames(path)) << face;
    }

    fs::path m_dir;
    std::unique_ptr<Application> m_app;
    vsl::test::WorkerLogCapture m_log;
};

}  // namespace

TEST_F(ApplicationOpenFacesTest, CommandLineMenuToolAndConsoleOpenByTheSameOpen)
{
    const fs::path commandLine = Copy("cli.adf");
    EXPECT_NE(vsl::core::StartupDocuments::Open({commandLine.string()}, *m_app), 0u);
    ExpectShown(commandLine, "command line");

    // The File menu's open reads in the background; the document arrives with a frame.
    const fs::path menu = Copy("menu.adf");
    vsl::core::MenuContext::Make(*m_app).file.onOpenFile(menu.string());
    ASSERT_TRUE(WaitUntilActive(menu)) << "the menu's open never arrived";
    ExpectShown(menu, "menu");

    // A tool names a file of the program's documents folder (or of a folder open in the program).
    fs::create_directories(m_dir / "profile" / "documents");
    const fs::path tool = Copy("profile/documents/tool.adf");
    const nlohmann::json answer = m_app->GetMcpToolHandler()->Handle("load_document", {{"path", tool.string()}});
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
    ExpectShown(tool, "load_document");

    // A console line a tool runs loads by name from the profile's documents folder.
    const fs::path console = Copy("profile/documents/console.adf");
    const nlohmann::json printed = m_app->GetMcpToolHandler()->Handle("exec_console", {{"cmd", "LOAD console.adf"}});
    EXPECT_EQ(printed.value("output", std::string()).find("Error"), std::string::npos) << printed.dump();
    ExpectShown(console, "console");
}

// A tool's load_document reads only from a folder the user opened in the program or from the
// program's own folders: a disk elsewhere is refused with a sentence naming the rule and the documents
// stay as they were; the same disk in an opened folder opens (the folder stays open for the next load),
// and so does a disk sent as bytes, which the program writes to its own private folder.
TEST_F(ApplicationOpenFacesTest, AToolLoadsOnlyFromOpenFoldersAndTheProgramsOwn)
{
    vsl::core::McpToolHandler& tools = *m_app->GetMcpToolHandler();
    const auto paths = [&] { return tools.Handle("list_documents", nlohmann::json::object()).dump(); };
    const fs::path outside = Copy("outside.adf");
    const std::string before = paths();
    const nlohmann::json refused = tools.Handle("load_document", {{"path", outside.string()}});
    EXPECT_NE(refused.value("error", std::string())
                  .find("is outside the folders a tool may read: a tool loads a document only from a folder open in "
                        "the program or from the program's own folders"),
              std::string::npos)
        << refused.dump();
    EXPECT_EQ(paths(), before);
    EXPECT_EQ(LoadingLines(outside), 0u) << "the refused file was read";

    fs::create_directories(m_dir / "user" / "games");
    const fs::path first = Copy("user/first.adf");
    const fs::path second = Copy("user/games/second.adf");
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument((m_dir / "user").string(), true, std::nullopt, std::string()));
    for (const fs::path& disk : {first, second}) {
        const nlohmann::json answer = tools.Handle("load_document", {{"path", disk.string()}});
        EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
        ExpectShown(disk, "load_document in an opened folder");
    }
    const auto& documents = m_app->GetDocumentService().Documents();
    EXPECT_EQ(
        std::count_if(documents.begin(), documents.end(),
                      [](const auto& document) { return document->kind == vsl::core::DocumentKind::HostDirectory; }),
        1)
        << "the opened folder was closed by a load";

    // Sent as bytes: written to the program's private folder and opened from there.
    const std::vector<uint8_t> image = [] {
        std::FILE* file = std::fopen((std::string(VSL_TESTDATA_DIR) + "/adf/testffs.adf").c_str(), "rb");
        std::vector<uint8_t> bytes(901120);
        bytes.resize(file != nullptr ? std::fread(bytes.data(), 1, bytes.size(), file) : 0);
        if (file != nullptr) std::fclose(file);
        return bytes;
    }();
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < image.size(); i += 3) {
        const uint32_t n = uint32_t(image[i]) << 16 | (i + 1 < image.size() ? uint32_t(image[i + 1]) << 8 : 0) |
                           (i + 2 < image.size() ? uint32_t(image[i + 2]) : 0);
        base64 += kAlphabet[n >> 18 & 63];
        base64 += kAlphabet[n >> 12 & 63];
        base64 += i + 1 < image.size() ? kAlphabet[n >> 6 & 63] : '=';
        base64 += i + 2 < image.size() ? kAlphabet[n & 63] : '=';
    }
    const nlohmann::json sent = tools.Handle("load_document_bytes", {{"name", "sent.adf"}, {"data", base64}});
    ASSERT_EQ(sent.value("ok", false), true) << sent.dump();
    ExpectShown(sent.value("path", std::string()), "load_document_bytes");
}

// A tool's load over unsaved work is refused with the reason and the force it may pass; the changed
// document stays open and unchanged, and its file stays as it was on disk.
TEST_F(ApplicationOpenFacesTest, AToolsLoadOverUnsavedWorkSaysWhyAndKeepsTheWork)
{
    const fs::path kept = Copy("kept.adf");
    ASSERT_TRUE(m_app->LoadAdf(kept.string()));
    vsl::core::DiskDocument* document = m_app->GetActiveDocument();
    document->adf.SetWriteProtected(false);
    ASSERT_TRUE(document->adf.CreateDirectory(0, "MINE"));
    ASSERT_TRUE(document->HasUnsavedChanges());
    const std::vector<std::string> onDisk = UnadfNames(kept);

    fs::create_directories(m_dir / "profile" / "documents");
    const fs::path other = Copy("profile/documents/other.adf");
    const nlohmann::json answer = m_app->GetMcpToolHandler()->Handle("load_document", {{"path", other.string()}});
    EXPECT_NE(answer.value("error", std::string())
                  .find("'kept.adf' has unsaved changes the load would throw away (pass force to replace it)"),
              std::string::npos)
        << answer.dump();
    ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(m_app->GetActiveDocument(), document);
    EXPECT_TRUE(document->HasUnsavedChanges());
    EXPECT_NE(document->adf.FindFile(0, "MINE"), 0u);
    EXPECT_EQ(UnadfNames(kept), onDisk);
}

// What no face may open is refused by the same open with the same sentence, and nothing changes.
TEST_F(ApplicationOpenFacesTest, RefusalsOfEveryFaceLeaveTheDocumentsAsTheyWere)
{
    const fs::path kept = Copy("kept.adf");
    ASSERT_TRUE(m_app->LoadAdf(kept.string()));
    const uint32_t keptId = m_app->GetActiveDocument()->id;
    // In the documents folder, where a console line a tool runs may name them.
    fs::create_directories(m_dir / "profile" / "documents");
    for (const std::string name : {"disc.iso", "game.lha", "noise.adf"}) {
        const fs::path refused = m_dir / "profile" / "documents" / name;
        std::FILE* file = std::fopen(refused.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a disk", file);
        std::fclose(file);
        vsl::core::MenuContext::Make(*m_app).file.onOpenFile(refused.string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_app->GetTaskQueue().Busy() && std::chrono::steady_clock::now() < deadline) {
            m_app->RunFinishedTasks();
            usleep(2000);
        }
        EXPECT_TRUE(m_app->GetErrorBox().IsRequested()) << name;
        EXPECT_FALSE(m_app->GetErrorBox().Message().empty()) << name;
        // A WHDLoad title is refused on every face for one reason: the one the Emulator menu gives
        // first, else the launch's own.
        const std::string whdload = m_app->GetErrorBox().Message();
        const bool title = name == "game.lha";
        if (title) {
            const std::string menu = m_app->GetEmulatorView()->WhdloadUnavailableReason();
            EXPECT_EQ(whdload.rfind("Could not launch WHDLoad: ", 0), 0u) << whdload;
            if (!menu.empty()) {
                EXPECT_EQ(whdload, "Could not launch WHDLoad: " + menu);
            }
        }
        m_app->GetErrorBox().ClearRequest();
        const nlohmann::json answer = m_app->GetMcpToolHandler()->Handle("load_document", {{"path", refused.string()}});
        EXPECT_TRUE(answer.contains("error")) << name << answer.dump();
        if (title) {
            EXPECT_NE(answer.value("error", std::string()).find(whdload), std::string::npos) << answer.dump();
        }
        const nlohmann::json printed = m_app->GetMcpToolHandler()->Handle("exec_console", {{"cmd", "LOAD " + name}});
        EXPECT_NE(printed.value("output", std::string()).find("Error"), std::string::npos) << name << printed.dump();
        if (title) {
            EXPECT_NE(printed.value("output", std::string()).find(whdload), std::string::npos) << printed.dump();
        }
        ASSERT_EQ(m_app->GetDocumentService().Documents().size(), 1u) << name;
        EXPECT_EQ(m_app->GetActiveDocument()->id, keptId) << name;
    }
    // The document left open is the file as it was.
    std::vector<std::string> shown;
    ListNames(m_app->FileListOf(keptId)->Root(), "", shown);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, UnadfNames(kept));
}

// A file that is no disc of its kind, chosen on any road, is refused with the reason where that road
// shows it (the error box for a person, also from the command line; the answer for a tool; an
// "Error" line in the console), and nothing is lost: the open document, the disc chosen before,
// the saved choice and the machine stay as they were.
TEST_F(ApplicationOpenFacesTest, ADiscThatIsNoDiscIsRefusedOnEveryRoadAndNothingIsLost)
{
    const fs::path kept = Copy("kept.adf");
    ASSERT_TRUE(m_app->LoadAdf(kept.string()));
    const uint32_t keptId = m_app->GetActiveDocument()->id;
    vsl::ui::EmulatorView* view = m_app->GetEmulatorView();
    ASSERT_NE(view, nullptr);
    const fs::path documents = m_dir / "profile" / "documents";
    fs::create_directories(documents);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(documents / name, std::ios::binary) << bytes;
        return documents / name;
    };
    vsl::test::WriteTestIso(documents / "good.iso");
    std::string error;
    ASSERT_TRUE(view->InsertCd(documents / "good.iso", error)) << error;
    const fs::path chosen = view->GetCdStatus().sourcePath;
    const std::string savedChoice = m_app->GetUserPreferences().prefs.cdImagePath;
    const bool running = view->IsRunning();

    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 9);
    fs::create_directories(m_dir / "profile" / "elsewhere");
    std::ofstream(m_dir / "profile" / "elsewhere" / "outside.bin", std::ios::binary) << vsl::test::TestIsoBytes();
    write("readme.txt", "no disc in here");
    ASSERT_EQ(std::system(("cd '" + documents.string() + "' && 7z a -bd -y notes.7z readme.txt >/dev/null").c_str()),
              0);
    const struct {
        fs::path disc;
        std::string reason;
    } cases[] = {
        {write("short.iso", "not a disc"), "the disc image short.iso is too short for an ISO 9660 volume"},
        {write("fake.chd", random), "the disc image fake.chd is not a CHD image"},
        {write("missing.cue", "FILE \"gone.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"),
         "the cue sheet missing.cue names a track file that cannot be used"},
        {write("outside.cue", "FILE \"../elsewhere/outside.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"),
         "the disc image outside.cue names a track file outside its folder: ../elsewhere/outside.bin"},
        {documents / "notes.7z", "the archive holds no disc image"},
    };
    const auto nothingLost = [&](const std::string& road) {
        EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u) << road;
        ASSERT_NE(m_app->GetActiveDocument(), nullptr) << road;
        EXPECT_EQ(m_app->GetActiveDocument()->id, keptId) << road;
        EXPECT_EQ(view->GetCdStatus().sourcePath, chosen) << road;
        EXPECT_EQ(m_app->GetUserPreferences().prefs.cdImagePath, savedChoice) << road;
        EXPECT_EQ(view->IsRunning(), running) << road;
    };
    for (const auto& c : cases) {
        const std::string name = c.disc.filename().string();
        const std::string sentence = "Could not insert the disc: " + c.reason;
        // The command line: the refusal waits for the window to be free, then shows in its box.
        EXPECT_EQ(vsl::core::StartupDocuments::Open({c.disc.string()}, *m_app), 0u) << name;
        const std::vector<std::string>& pending = m_app->GetErrorBox().Pending();
        ASSERT_FALSE(pending.empty()) << name;
        EXPECT_EQ(pending.back().rfind(sentence, 0), 0u) << pending.back();
        nothingLost(name + " from the command line");
        // File > Open.
        vsl::core::MenuContext::Make(*m_app).file.onOpenFile(c.disc.string());
        EXPECT_TRUE(m_app->GetErrorBox().IsRequested()) << name;
        EXPECT_EQ(m_app->GetErrorBox().Message().rfind(sentence, 0), 0u) << m_app->GetErrorBox().Message();
        m_app->GetErrorBox().ClearRequest();
        nothingLost(name + " from File > Open");
        // A tool's load_document, and a console line.
        const nlohmann::json answer = m_app->GetMcpToolHandler()->Handle("load_document", {{"path", c.disc.string()}});
        EXPECT_NE(answer.value("error", std::string()).find(sentence), std::string::npos) << answer.dump();
        nothingLost(name + " from load_document");
        const nlohmann::json printed =
            m_app->GetMcpToolHandler()->Handle("exec_console", {{"cmd", "LOAD " + c.disc.filename().string()}});
        const std::string output = printed.value("output", std::string());
        EXPECT_NE(output.find("Error"), std::string::npos) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        nothingLost(name + " from the console");
    }
}

// Archives and flux images that read only in part open with what could not be read named in the
// tool's answer, the file list's line and the log; those of which nothing reads are refused with
// the reason, the document list as it was. xdms unpacks the noise archives as it does (it says
// nothing of the checksums); the SCP images lack the tracks the fixture leaves out.
TEST_F(ApplicationOpenFacesTest, ImagesThatReadInPartSayWhatIsMissingAndThoseThatDoNotAreRefused)
{
    m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    const fs::path documents = m_dir / "profile" / "documents";
    fs::create_directories(documents);
    vsl::core::McpToolHandler& tools = *m_app->GetMcpToolHandler();
    const std::vector<uint8_t> adf = vsl::test::LoadTestAdf();
    const std::vector<std::vector<uint8_t>> cells = vsl::test::DiskCells(adf);
    vsl::test::ScpOptions partial;
    partial.absentTracks = {4, 9, 100};
    vsl::test::ScpOptions nothing;
    nothing.lastTrack = 19;
    for (unsigned t = 0; t <= 19; ++t) nothing.absentTracks.push_back(t);

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string said;  // the warning of an answer ok, else its error
        bool opens;
    };
    const std::vector<Case> cases = {
        {"noise.dms", vsl::test::NoiseDms(6),
         "load failed: Could not open the DMS archive 'noise.dms': no track of the archive unpacked right: all 80 "
         "fail their checksum or cannot be unpacked.",
         false},
        // Heavy noise unpacks to zeros, whose checksum of 0 is right: an empty disk.
        {"zeros.dms", vsl::test::NoiseDms(6, std::vector<uint16_t>(80, 0)), "", true},
        {"quick.dms", vsl::test::NoiseDms(2),
         "load failed: Could not open the DMS archive 'quick.dms': no track of the archive unpacked right: all 80 "
         "fail their checksum or cannot be unpacked.",
         false},
        {"nothing.scp", vsl::test::MakeScp(cells, nothing),
         "load failed: Could not open the SuperCard Pro image 'nothing.scp': not one of its 20 tracks could be read.",
         false},
        {"partial.scp", vsl::test::MakeScp(cells, partial),
         "3 of the image's 160 tracks could not be read and read as zeros.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = documents / c.name;
        vsl::test::WriteFile(path, c.bytes);
        const size_t before = m_app->GetDocumentService().Documents().size();
        const nlohmann::json answer = tools.Handle("load_document", {{"path", path.string()}});
        if (!c.opens) {
            EXPECT_EQ(answer.value("error", std::string()), c.said) << answer.dump();
            EXPECT_EQ(m_app->GetDocumentService().Documents().size(), before);
            continue;
        }
        EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
        EXPECT_EQ(answer.value("warning", std::string()), c.said) << answer.dump();
        const vsl::core::DiskDocument* active = m_app->GetActiveDocument();
        ASSERT_NE(active, nullptr);
        ASSERT_EQ(active->path, path.string());
        ASSERT_NE(m_app->FileListOf(active->id), nullptr);
        EXPECT_EQ(m_app->FileListOf(active->id)->ImportNotice(), c.said);
        if (!c.said.empty()) {
            EXPECT_EQ(m_log.Count("'" + c.name + "': " + c.said), 1u);
        }
    }
}
