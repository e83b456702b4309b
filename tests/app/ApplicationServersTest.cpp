// The application's wiring of its local servers, without a window: the token is made once from
// the random source and kept private in the settings, the HTTP API is always on while the tool
// server starts only when asked for, and tool calls are answered by the frames that drain them.

#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "core/disk/import/DmsConverter.h"
#include "core/settings/ProfilePath.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "servers/http/VislantoHttpServer.h"
#include "tests/app/ShellOutput.h"
#include "tests/disk_import/TestImages.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/disk/FileListView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

class ApplicationServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_profile = fs::temp_directory_path() / ("vsl_appservers_" + std::to_string(getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_profile);
        fs::create_directories(m_profile);
        vsl::core::SetProfileFolder(m_profile);
        m_saved = vsl::core::GetLaunchOptions();
        vsl::core::GetLaunchOptions().httpPort = 0;  // a free port, never the user's 7474
    }
    void TearDown() override
    {
        vsl::core::GetLaunchOptions() = m_saved;
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_profile);
    }

    fs::path m_profile;
    vsl::core::LaunchOptions m_saved;
};

}  // namespace

TEST_F(ApplicationServersTest, TheTokenIsMadeOnceAndKeptPrivateAndOnlyTheApiStartsUnasked)
{
    std::string token;
    {
        vsl::core::Application app;
        token = app.GetUserPreferences().prefs.mcpToken;
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
        ASSERT_NE(app.GetHttpServer(), nullptr);
        EXPECT_TRUE(app.GetHttpServer()->IsRunning());
        ASSERT_NE(app.GetMcpServer(), nullptr);
        EXPECT_FALSE(app.GetMcpServer()->IsRunning());
        // The catalogue exists even while the tool server is off, without the private tools.
        EXPECT_EQ(app.GetMcpToolHandler()->Manifest().size(), 187u);
        const std::string port = std::to_string(app.GetHttpServer()->BoundPort());
        EXPECT_EQ(vsl::test::Shell("curl -s http://127.0.0.1:" + port + "/api/status"),
                  R"({"application":"Vislanto","paused":false,"programLoaded":false,"running":false,)"
                  R"("sectionMap":false,"segments":0,"status":"ok"})");
        EXPECT_EQ(vsl::test::Shell("curl -s -H 'Content-Type: application/json' -H 'X-Vislanto-Token: " + token +
                                   "' -d '{\"program\":\"relative\"}' http://127.0.0.1:" + port + "/api/run"),
                  R"({"error":"program must be an absolute path"})");
    }
    struct stat info {};
    ASSERT_EQ(stat((m_profile / "user_prefs.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(m_profile / "user_prefs.json");
    EXPECT_EQ(nlohmann::json::parse(file).value("mcpToken", ""), token);
    // The next run keeps it.
    vsl::core::Application again;
    EXPECT_EQ(again.GetUserPreferences().prefs.mcpToken, token);
}

TEST_F(ApplicationServersTest, ToolCallsAreAnsweredByTheFramesThatDrainThem)
{
    vsl::core::GetLaunchOptions().mcpPort = 0;
    vsl::core::GetLaunchOptions().mcpToken = "given-on-the-command-line";
    vsl::core::Application app;
    ASSERT_TRUE(app.GetMcpServer()->IsRunning());
    // A token given on the command line is used for this run and never saved.
    EXPECT_EQ(app.GetUserPreferences().prefs.mcpToken, "");
    const std::string url = "http://127.0.0.1:" + std::to_string(app.GetMcpServer()->BoundPort()) + "/tool";
    std::string answer;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        answer = vsl::test::Shell("curl -s --max-time 30 -H 'X-Vislanto-Token: given-on-the-command-line' "
                                  "-d '{\"name\":\"list_documents\"}' " +
                                  url);
        done = true;
    });
    vsl::test::HeadlessImGui imgui;
    for (int frame = 0; frame < 3000 && !done; ++frame) {
        imgui.Frame([&] { app.RunFrame(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    caller.join();
    EXPECT_EQ(answer, R"({"documents":[]})");
    ASSERT_EQ(app.GetMcpToolHandler()->Activity().size(), 1u);
    EXPECT_EQ(app.GetMcpToolHandler()->Activity().back().tool, "list_documents");
    EXPECT_EQ(app.GetMcpActivityView()->source.entries()->size(), 1u);
    app.Shutdown();
    EXPECT_FALSE(app.GetMcpServer()->IsRunning());
}

TEST_F(ApplicationServersTest, ATokenFromTheEnvironmentStartsTheServerAndLeavesNoTrace)
{
    vsl::core::GetLaunchOptions().mcpPort = 0;  // a free port, never the user's 7475
    ::setenv("VISLANTO_MCP_TOKEN", "from-the-environment", 1);
    std::string saved;
    {
        vsl::core::Application app;
        // Child programs started from here on never see it.
        EXPECT_EQ(std::getenv("VISLANTO_MCP_TOKEN"), nullptr);
        ASSERT_TRUE(app.GetMcpServer()->IsRunning()) << "a token given for the launch asks for the server";
        const std::string url = "http://127.0.0.1:" + std::to_string(app.GetMcpServer()->BoundPort()) + "/tools";
        EXPECT_EQ(vsl::test::Shell(
                      "curl -s -o /dev/null -w '%{http_code}' -H 'X-Vislanto-Token: from-the-environment' " + url),
                  "200");
        EXPECT_EQ(vsl::test::Shell("curl -s -o /dev/null -w '%{http_code}' -H 'X-Vislanto-Token: other' " + url),
                  "401");
        saved = app.GetUserPreferences().prefs.mcpToken;
        app.Shutdown();
    }
    ::unsetenv("VISLANTO_MCP_TOKEN");
    EXPECT_EQ(saved, "") << "a token given for the launch is never saved";
    std::ifstream file(m_profile / "user_prefs.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("from-the-environment"), std::string::npos);
}

// A refused load_document says over HTTP why it was refused, in the words the error box would have
// used, and names unsaved changes only when they were the reason; the document list stays as it was.
TEST_F(ApplicationServersTest, ARefusedLoadOverHttpSaysItsRealReason)
{
    vsl::core::GetLaunchOptions().mcpPort = 0;
    vsl::core::GetLaunchOptions().mcpToken = "load-reasons";
    vsl::core::Application app;
    app.GetUserPreferences().prefs.openImagesWriteProtected = false;
    ASSERT_TRUE(app.GetMcpServer()->IsRunning());
    const std::string url = "http://127.0.0.1:" + std::to_string(app.GetMcpServer()->BoundPort()) + "/tool";
    vsl::test::HeadlessImGui imgui;
    // One tool call through curl, answered by the frames run meanwhile.
    const auto call = [&](const nlohmann::json& request) {
        const fs::path body = m_profile / "request.json";
        std::ofstream(body) << request.dump();
        std::string answer;
        std::atomic<bool> done{false};
        std::thread caller([&] {
            answer = vsl::test::Shell("curl -s --max-time 30 -H 'X-Vislanto-Token: load-reasons' --data-binary @'" +
                                      body.string() + "' " + url);
            done = true;
        });
        for (int frame = 0; frame < 6000 && !done; ++frame) {
            // As the host's frame does: finished background work first, then the frame.
            imgui.Frame([&] {
                app.RunFinishedTasks();
                app.RunFrame();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        caller.join();
        return answer.empty() ? nlohmann::json() : nlohmann::json::parse(answer, nullptr, false);
    };
    // A tool's files lie in the program's documents folder.
    const fs::path documents = m_profile / "documents";
    fs::create_directories(documents);
    const auto writeFile = [&](const std::string& name, const std::string& text) {
        std::ofstream(documents / name) << text;
        return (documents / name).string();
    };

    const fs::path kept = documents / "kept.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf", kept);
    fs::permissions(kept, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(call({{"name", "load_document"}, {"args", {{"path", kept.string()}}}}).value("ok", false), true);
    const nlohmann::json listed = call({{"name", "list_documents"}});

    struct Case {
        std::string path;
        std::string reason;  // words the answer must hold
    };
    const std::vector<Case> cases{
        {writeFile("noise.adf", "not a disk"), "holds no disk image"},
        {writeFile("disc.iso", "not a disc"),
         "Could not insert the disc: the disc image disc.iso is too short for an ISO 9660 volume"},
        {writeFile("fake.chd", std::string(4096, '\x5A')),
         "Could not insert the disc: the disc image fake.chd is not a CHD image"},
        {writeFile("game.lha", "not an archive"), "Could not launch WHDLoad"},
        {(documents / "missing.adf").string(), "missing.adf"},
        {(m_profile / "outside.adf").string(), "is outside the folders a tool may read: a tool loads a document only "
                                               "from a folder open in the program or from the program's own folders"},
    };
    fs::copy_file(kept, m_profile / "outside.adf");
    for (const Case& refused : cases) {
        const nlohmann::json answer = call({{"name", "load_document"}, {"args", {{"path", refused.path}}}});
        const std::string error = answer.value("error", std::string());
        EXPECT_EQ(error.rfind("load failed: ", 0), 0u) << refused.path << ": " << answer.dump();
        EXPECT_NE(error.find(refused.reason), std::string::npos) << refused.path << ": " << answer.dump();
        EXPECT_EQ(error.find("unsaved"), std::string::npos) << refused.path << ": " << answer.dump();
        EXPECT_EQ(call({{"name", "list_documents"}}), listed) << refused.path;
    }

    // Unsaved changes in the document a load would replace are named as the reason.
    app.GetActiveDocument()->adf.SetWriteProtected(false);
    ASSERT_TRUE(app.GetActiveDocument()->adf.CreateDirectory(0, "EDITED"));
    const fs::path other = documents / "other.adf";
    fs::copy_file(kept, other);
    const nlohmann::json answer = call({{"name", "load_document"}, {"args", {{"path", other.string()}}}});
    const std::string error = answer.value("error", std::string());
    EXPECT_NE(error.find("'kept.adf' has unsaved changes"), std::string::npos) << answer.dump();
    EXPECT_NE(error.find("force"), std::string::npos) << answer.dump();
    EXPECT_EQ(call({{"name", "list_documents"}}), listed);
    app.Shutdown();
}

// A load whose archive is still being unpacked holds up no other call: while the unpacker is held
// (a stand-in for xdms that waits for the test), get_status answers over HTTP and frames go on;
// once it is let go, load_document answers with the document open. The tracks the stand-in gives
// fail their checksums, so the answer names them, as the file list and the log do.
TEST_F(ApplicationServersTest, ALoadStillUnpackingLeavesTheOtherToolsAnswering)
{
    vsl::core::GetLaunchOptions().mcpPort = 0;
    vsl::core::GetLaunchOptions().mcpToken = "busy-load";
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool released = false;
    // Tracks 0-69 of the archive state a checksum of 0, which the stand-in's tracks of zeros have;
    // tracks 70-79 state 1, which its tracks of 0x5A bytes do not.
    vsl::core::DmsConverter::SetProcessRunner([&](const std::vector<std::string>& args) {
        std::unique_lock lock(mutex);
        started = true;
        wake.notify_all();
        wake.wait(lock, [&] { return released; });
        std::vector<uint8_t> image(80 * 11264, 0);
        std::fill(image.begin() + 70 * 11264, image.end(), uint8_t(0x5A));
        std::ofstream(args[4].substr(1), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return 0;
    });
    vsl::core::Application app;
    ASSERT_TRUE(app.GetMcpServer()->IsRunning());
    const std::string url = "http://127.0.0.1:" + std::to_string(app.GetMcpServer()->BoundPort()) + "/tool";
    vsl::test::HeadlessImGui imgui;
    const fs::path documents = m_profile / "documents";
    fs::create_directories(documents);
    const fs::path archive = documents / "held.dms";
    std::vector<uint16_t> sums(70, 0);
    vsl::test::WriteFile(archive, vsl::test::NoiseDms(6, sums));

    const auto post = [&](const nlohmann::json& request, const std::string& name) {
        const fs::path body = m_profile / (name + ".json");
        std::ofstream(body) << request.dump();
        return vsl::test::Shell("curl -s --max-time 120 -H 'X-Vislanto-Token: busy-load' --data-binary @'" +
                                body.string() + "' " + url);
    };
    std::string loaded;
    std::atomic<bool> loadAnswered{false};
    std::thread loader([&] {
        loaded = post({{"name", "load_document"}, {"args", {{"path", archive.string()}}}}, "load");
        loadAnswered = true;
    });
    const auto frame = [&] {
        imgui.Frame([&] {
            app.RunFinishedTasks();
            app.RunFrame();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // Frames until the stand-in runs: the load is then on its worker.
    for (int i = 0; i < 20000; ++i) {
        {
            std::lock_guard lock(mutex);
            if (started) break;
        }
        frame();
    }
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(started) << "the archive never reached the unpacker";
    }
    std::string status;
    std::atomic<bool> statusAnswered{false};
    std::thread asker([&] {
        status = post({{"name", "get_status"}}, "status");
        statusAnswered = true;
    });
    for (int i = 0; i < 20000 && !statusAnswered; ++i) frame();
    asker.join();
    EXPECT_TRUE(statusAnswered);
    EXPECT_FALSE(loadAnswered) << "the load answered before its unpacker was let go";
    const nlohmann::json state = nlohmann::json::parse(status, nullptr, false);
    EXPECT_TRUE(state.is_object() && !state.contains("error")) << status;
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
    for (int i = 0; i < 20000 && !loadAnswered; ++i) frame();
    loader.join();
    vsl::core::DmsConverter::SetProcessRunner(nullptr);
    const nlohmann::json answer = nlohmann::json::parse(loaded, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << loaded;
    EXPECT_EQ(answer.value("ok", false), true) << loaded;
    const std::string named = "10 tracks of the DMS archive fail their checksum and read as zeros: 70-79.";
    EXPECT_EQ(answer.value("warning", std::string()), named) << loaded;
    ASSERT_NE(app.GetActiveDocument(), nullptr);
    EXPECT_EQ(app.GetActiveDocument()->path, archive.string());
    const vsl::ui::FileListView* list = app.FileListOf(app.GetActiveDocument()->id);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ImportNotice(), named);
    app.Shutdown();
}
