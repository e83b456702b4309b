// Files whose JSON nests 100,000 deep, each read by the reader the program uses for it: a tracker
// document, a kit description, a scenario's manifest, the preferences, the workspaces (the saved
// layouts), the trainer and TOSEC catalogues. Each is refused with its reader's refusal (the tracker
// document's names the depth limit), none runs the program out of stack, and every file is left
// byte for byte as it was. Then the same document beside a disk loaded by the tool load_document
// with private features on.

#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "app/services/Logger.h"
#include "core/debug/ScenarioFile.h"
#include "core/debug/TrainerFile.h"
#include "core/identify/TosecManager.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "core/settings/UserPreferences.h"
#include "core/settings/WorkspaceManager.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/app/ZevrokReadWait.h"
#include "tests/settings/TempFolder.h"
#include "zevrok/ZevrokKitInfo.h"
#include "zevrok/ZevrokPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vsl::core;

namespace {

constexpr size_t kDepth = 100000;

// An object the reader takes at its top, with an array nested kDepth deep in it.
std::string Deep(const std::string& head)
{
    return head + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
}

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A scenario file of the program's own making whose manifest chunk is replaced by text.
std::string ScenarioWithManifest(const std::string& text)
{
    ScenarioFile scenario;
    scenario.inputs.resize(1);
    const std::vector<uint8_t> made = scenario.Serialize();
    uint64_t length = 0;
    std::memcpy(&length, made.data() + 12, 8);  // little-endian, as the host
    std::string out(made.begin(), made.begin() + 12);
    const uint64_t newLength = text.size();
    out.append(reinterpret_cast<const char*>(&newLength), 8);
    out += text;
    out.append(made.begin() + 20 + static_cast<std::ptrdiff_t>(length), made.end());
    return out;
}

TEST(DeepJsonFilesTest, EveryReaderRefusesAFileNestedTooDeepAndLeavesItAsItWas)
{
    vsl::test::TempFolder folder;
    const std::string depthLimit = "arrays and objects nested more than 64 deep";
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        // Reads the file; a sentence that must be in the refusal, or empty when the reader gives none
        // and its refusal is shown by what it kept.
        std::function<void(const fs::path&)> read;
    };
    const Case cases[] = {
        {"a tracker document", "demo.zevrok", Deep(R"({"zevrok": 1, "deep": )"),
         [&](const fs::path& path) {
             ZevrokPack pack;
             std::string error;
             EXPECT_FALSE(pack.Load(path.string(), &error));
             EXPECT_EQ(error, path.string() + ": " + depthLimit);
             EXPECT_TRUE(pack.path.empty());
         }},
        {"a kit description", "kit.json", Deep(R"({"kit": 1, "deep": )"),
         [&](const fs::path& path) {
             ZevrokKitInfo kit;
             std::string error;
             EXPECT_FALSE(kit.Load(path.string(), &error));
             EXPECT_EQ(error, path.string() + " is not a kit.json this reads (\"kit\": 1)");
         }},
        {"a scenario", "run.vlscn", ScenarioWithManifest(Deep(R"({"frameCount": 1, "deep": )")),
         [&](const fs::path& path) {
             ScenarioFile scenario;
             std::string error;
             EXPECT_FALSE(scenario.Load(path, error));
             EXPECT_NE(error.find("manifest is not valid JSON"), std::string::npos) << error;
         }},
        {"the preferences", "user_prefs.json", Deep(R"({"windowWidth": 900, "deep": )"),
         [&](const fs::path& path) {
             UserPreferences prefs(path);
             EXPECT_EQ(prefs.prefs.windowWidth, UserPreferences::Preferences{}.windowWidth);
         }},
        {"the workspaces", "workspaces.json", Deep(R"({"workspaces": )"),
         [&](const fs::path& path) {
             WorkspaceManager workspaces(path);
             workspaces.Load();
             EXPECT_TRUE(workspaces.Names().empty());
         }},
        {"a trainer", "game.trainer.json", Deep(R"({"version": 1, "deep": )"),
         [&](const fs::path& path) {
             std::string error;
             EXPECT_FALSE(TrainerFile::Load(path.string(), error).has_value());
             EXPECT_NE(error.find(depthLimit), std::string::npos) << error;
         }},
        {"the TOSEC catalogue", "tosec/tosec.json", "[" + Deep(R"({"name": "Game", "deep": )") + "]",
         [&](const fs::path& path) {
             TosecManager catalogue;
             catalogue.InitializeFrom(path.parent_path().parent_path());
             catalogue.Shutdown();
             EXPECT_EQ(catalogue.Outcome(), TosecManager::LoadOutcome::Malformed) << catalogue.LoadStatus();
             EXPECT_EQ(catalogue.GetEntryCount(), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / c.file;
        fs::create_directories(path.parent_path());
        Write(path, c.bytes);
        c.read(path);
        EXPECT_EQ(Bytes(path), c.bytes) << "the refused file changed";
    }
}

// The tracker document beside a disk that the tool server's load_document opens: the disk opens,
// the document is refused with the depth limit in the log, and both files stay as they were.
TEST(DeepJsonFilesTest, TheToolsLoadDocumentRefusesADeepTrackerDocumentBesideTheDisk)
{
    vsl::test::TempFolder folder;
    SetProfileFolder(folder / "profile");
    fs::create_directories(folder / "profile");
    GetLaunchOptions().privateFeatures = true;
    const fs::path disk = folder / "demo.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
    const fs::path document = folder / "demo.zevrok";
    const std::string deep = Deep(R"({"zevrok": 1, "manifest": )");
    Write(document, deep);
    const std::string diskBytes = Bytes(disk);
    std::vector<std::string> log;
    {
        Application app;
        Logger::SetCallback([&log](LogLevel, const std::string& text) { log.push_back(text); });
        // The user opened the folder; the tool names a disk in it.
        ASSERT_TRUE(app.OpenHostDirectoryDocument(folder.Path().string(), true, std::nullopt, std::string()));
        const nlohmann::json answer = app.GetMcpToolHandler()->Handle("load_document", {{"path", disk.string()}});
        EXPECT_FALSE(answer.contains("error")) << answer.dump();
        ASSERT_TRUE(vsl::test::FinishZevrokRead(app));
        EXPECT_EQ(app.GetZevrokDocument().Pack(), nullptr);
        EXPECT_EQ(app.GetZevrokDocument().Error(), document.string() + ": arrays and objects nested more than 64 deep");
        Logger::SetCallback({});
    }
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Zevrok: " + document.string() + ": arrays and objects nested more than 64 deep"),
              log.end());
    EXPECT_EQ(Bytes(document), deep);
    EXPECT_EQ(Bytes(disk), diskBytes);
    GetLaunchOptions() = LaunchOptions{};
    PrivateFeaturesFlag() = false;
    SetProfileFolder({});
}

}  // namespace
