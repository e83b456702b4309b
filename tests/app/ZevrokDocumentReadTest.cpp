// A tracker document of several megabytes, just under the document's caps, beside a disk the tool
// load_document opens with private features on: the document is read on a worker while the tools go
// on answering (the test holds the worker and asks them meanwhile); a Cancel leaves the document
// open before exactly as it was; and a read left to finish gives what a direct load of the file
// gives, with the keys the test wrote. Disks loaded one after another, each in the place of the one
// before, each show their own keys; and a disk saved beside a document takes it at once.

#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "app/services/Logger.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/app/ZevrokReadWait.h"
#include "tests/settings/TempFolder.h"
#include "ui/menu/FileDialog.h"
#include "zevrok/ZevrokPack.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vsl::core;

namespace {

constexpr int kTracks = 4;
constexpr int kKeysPerTrack = 30000;  // 120,000 keys of the 131,072 a document may hold

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value the test writes for a key; the loaded document must give it back.
double KeyValue(int track, int key)
{
    return track * 1000.0 + key * 0.25;
}

// Tracks t0.. with kKeysPerTrack keys each, written as text by the test, not by the program.
std::string BigDocument()
{
    std::string text = R"({"zevrok": 1, "manifest": {"director": "big", "tracks": [)";
    for (int t = 0; t < kTracks; ++t)
        text += fmt::format(R"({}{{"name": "t{}", "group": "g", "type": "float", "min": 0, "max": 100000}})",
                            t == 0 ? "" : ", ", t);
    text += R"(], "groups": [{"name": "g"}]}, "keys": {)";
    for (int t = 0; t < kTracks; ++t) {
        text += fmt::format(R"({}"t{}": [)", t == 0 ? "" : ", ", t);
        for (int k = 0; k < kKeysPerTrack; ++k)
            text += fmt::format(R"({}{{"song": 0, "pos": {}, "row": {}, "pass": 0, "value": {}, "interp": "linear"}})",
                                k == 0 ? "" : ", ", k / 64, k % 64, KeyValue(t, k));
        text += "]";
    }
    return text + "}}";
}

// Holds the reads on their worker until released, and says which thread each ran on.
class ReadGate {
public:
    void Enter(const std::string& file)
    {
        std::unique_lock lock(m_mutex);
        m_entered.push_back(file);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
        // A read on the test's own thread would wait for itself: it is recorded and let through.
        if (std::this_thread::get_id() == m_testThread) return;
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool WaitEntered(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_entered.size() >= count; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entered;
    std::vector<std::thread::id> m_threads;
    bool m_open = false;
    const std::thread::id m_testThread = std::this_thread::get_id();
};

// Delivers finished work until the read and the worker the test held are done with.
bool FinishReading(Application& app)
{
    if (!vsl::test::FinishZevrokRead(app)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.GetTaskQueue().Busy()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app.RunFinishedTasks();
        std::this_thread::yield();
    }
    return true;
}

class ZevrokDocumentReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProfileFolder(m_folder / "profile");
        fs::create_directories(m_folder / "profile");
        GetLaunchOptions().privateFeatures = true;
        Logger::SetCallback([this](LogLevel, const std::string& text) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(text);
        });
    }
    void TearDown() override
    {
        Logger::SetCallback({});
        GetLaunchOptions() = LaunchOptions{};
        PrivateFeaturesFlag() = false;
        SetProfileFolder({});
    }
    // A copy of the test disk in a folder of its own, with document beside it.
    fs::path DiskWith(const std::string& name, const std::string& document)
    {
        fs::create_directories(m_folder / name);
        const fs::path disk = m_folder / name / (name + ".adf");
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", disk);
        std::ofstream(m_folder / name / (name + ".zevrok"), std::ios::binary) << document;
        return disk;
    }
    size_t Count(const std::string& line)
    {
        std::lock_guard lock(m_logMutex);
        return size_t(std::count(m_log.begin(), m_log.end(), line));
    }

    vsl::test::TempFolder m_folder;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// A document of one track whose keys the test chose for disk number n.
std::string SeriesDocument(int n)
{
    return fmt::format(R"({{"zevrok": 1, "manifest": {{"director": "disk{0}", "tracks": [{{"name": "a"}}]}},)"
                       R"( "keys": {{"a": [{{"row": {1}, "value": {2}}}, {{"row": {3}, "value": {4}}}]}}}})",
                       n, n + 1, n * 10 + 1, n + 20, n * 10 + 2);
}

// Lets the frame loop's work happen: finished reads and opens delivered, queued closes done, the
// tracker told which document is the active disk's.
bool SettleFrame(Application& app)
{
    if (!FinishReading(app)) return false;
    app.ProcessPendingCloses();
    if (!FinishReading(app)) return false;
    app.UpdateZevrok();
    return true;
}

TEST_F(ZevrokDocumentReadTest, DisksLoadedOneAfterAnotherEachShowTheirOwnKeys)
{
    std::vector<fs::path> disks;
    for (int n = 0; n < 4; ++n) disks.push_back(DiskWith(fmt::format("series{}", n), SeriesDocument(n)));
    // A disk with no document between them empties the tracker, and the next one fills it again.
    fs::create_directories(m_folder / "plain");
    const fs::path plain = m_folder / "plain" / "plain.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", plain);

    Application app;
    Logger::SetCallback([this](LogLevel, const std::string& text) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(text);
    });
    McpToolHandler& tools = *app.GetMcpToolHandler();
    // The user opened the folder the disks lie in; the tool names them there.
    ASSERT_TRUE(app.OpenHostDirectoryDocument(m_folder.Path().string(), true, std::nullopt, std::string()));
    const std::vector<fs::path> order = {disks[0], disks[1], disks[2], plain, disks[3], disks[0]};
    for (size_t step = 0; step < order.size(); ++step) {
        SCOPED_TRACE("load " + order[step].string());
        // The frame loop closes the replaced disk while the new one's document is still read: the
        // test holds the read until that close is done.
        const auto gate = std::make_shared<ReadGate>();
        const std::unique_ptr<ReadGate, void (*)(ReadGate*)> release(gate.get(), [](ReadGate* g) { g->Open(); });
        app.GetZevrokDocument().Reader().SetBeforeRead([gate](const std::string& file) { gate->Enter(file); });
        const nlohmann::json loaded = tools.Handle("load_document", {{"path", order[step].string()}});
        ASSERT_FALSE(loaded.contains("error")) << loaded.dump();
        if (order[step] != plain) {
            ASSERT_TRUE(gate->WaitEntered(1));
        }
        app.ProcessPendingCloses();
        gate->Open();
        ASSERT_TRUE(SettleFrame(app));
        app.GetZevrokDocument().Reader().SetBeforeRead({});
        // Beside the folder the disks lie in, one disk: each load takes the place of the disk before.
        EXPECT_EQ(app.GetDocumentService().Documents().size(), 2u) << "each load takes the place of the disk before";
        const nlohmann::json keys = tools.Handle("get_zevrok_keys", {{"track", "a"}});
        if (order[step] == plain) {
            EXPECT_EQ(keys.value("error", ""), "no .zevrok beside the active document") << keys.dump();
            continue;
        }
        const int n = int(std::find(disks.begin(), disks.end(), order[step]) - disks.begin());
        ASSERT_FALSE(keys.contains("error")) << keys.dump();
        ASSERT_EQ(keys["keys"]["a"].size(), 2u) << keys.dump();
        EXPECT_EQ(keys["keys"]["a"][0]["row"], n + 1);
        EXPECT_EQ(keys["keys"]["a"][0]["value"], n * 10 + 1);
        EXPECT_EQ(keys["keys"]["a"][1]["row"], n + 20);
        EXPECT_EQ(keys["keys"]["a"][1]["value"], n * 10 + 2);
        const nlohmann::json status = tools.Handle("get_zevrok", nlohmann::json::object());
        const fs::path document = order[step].parent_path() / (order[step].stem().string() + ".zevrok");
        EXPECT_EQ(status["pack"].value("path", ""), document.string()) << status.dump();
        EXPECT_EQ(Count(fmt::format("Zevrok: loaded 1 tracks, 2 keys from {}", document.string())),
                  step == 5 ? 2u : 1u);
    }
    for (const fs::path& disk : disks) {
        const fs::path document = disk.parent_path() / (disk.stem().string() + ".zevrok");
        EXPECT_EQ(Count("Zevrok: stopped reading " + document.string()), 0u);
    }
}

TEST_F(ZevrokDocumentReadTest, ADiskSavedBesideADocumentTakesItAtOnce)
{
    fs::create_directories(m_folder / "plain");
    const fs::path plain = m_folder / "plain" / "plain.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", plain);
    // The folder the disk is saved into holds a document under the name the disk gets there.
    fs::create_directories(m_folder / "production");
    const fs::path saved = m_folder / "production" / "demo.adf";
    std::ofstream(m_folder / "production" / "demo.zevrok", std::ios::binary) << SeriesDocument(7);
    // And one more whose document the test cannot read, for the road where the saved disk's
    // document does not load.
    fs::create_directories(m_folder / "broken");
    const fs::path broken = m_folder / "broken" / "demo.adf";
    std::ofstream(m_folder / "broken" / "demo.zevrok", std::ios::binary) << "{\"zevrok\": 1, ";

    Application app;
    Logger::SetCallback([this](LogLevel, const std::string& text) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(text);
    });
    McpToolHandler& tools = *app.GetMcpToolHandler();
    ASSERT_TRUE(app.OpenHostDirectoryDocument(m_folder.Path().string(), true, std::nullopt, std::string()));
    ASSERT_FALSE(tools.Handle("load_document", {{"path", plain.string()}}).contains("error"));
    ASSERT_TRUE(SettleFrame(app));
    EXPECT_EQ(tools.Handle("get_zevrok_keys", {{"track", "a"}}).value("error", ""),
              "no .zevrok beside the active document");

    std::string answer = saved.string();
    vsl::ui::FileDialog::SetHook([&answer](vsl::ui::FileDialog::Kind) {
        return vsl::ui::FileDialogResult{vsl::ui::FileDialogResult::Status::Chosen, answer, {}};
    });
    const std::unique_ptr<void, void (*)(void*)> unhook(&answer, [](void*) { vsl::ui::FileDialog::SetHook({}); });
    ASSERT_TRUE(app.SaveAdfAs());
    ASSERT_TRUE(SettleFrame(app));
    ASSERT_TRUE(fs::exists(saved));
    const nlohmann::json keys = tools.Handle("get_zevrok_keys", {{"track", "a"}});
    ASSERT_FALSE(keys.contains("error")) << keys.dump();
    ASSERT_EQ(keys["keys"]["a"].size(), 2u) << keys.dump();
    EXPECT_EQ(keys["keys"]["a"][0]["value"], 71);
    EXPECT_EQ(keys["keys"]["a"][1]["row"], 27);
    EXPECT_EQ(app.GetZevrokDocument().DiskPath(), saved.string());

    // Saved on into a folder whose document does not load: the tracker says why, of the new file.
    answer = broken.string();
    ASSERT_TRUE(app.SaveAdfAs());
    ASSERT_TRUE(SettleFrame(app));
    EXPECT_EQ(app.GetZevrokDocument().Pack(), nullptr);
    EXPECT_EQ(app.GetZevrokDocument().DiskPath(), broken.string());
    EXPECT_FALSE(app.GetZevrokDocument().Error().empty());
    const nlohmann::json status = tools.Handle("get_zevrok", nlohmann::json::object());
    EXPECT_EQ(status["pack"].value("present", true), false) << status.dump();
}

TEST_F(ZevrokDocumentReadTest, ABigDocumentIsReadOnAWorkerWhileToolsAnswerAndACancelKeepsTheOneBefore)
{
    const std::string small = R"({"zevrok": 1, "manifest": {"tracks": [{"name": "a"}]}, "keys": {"a": [{"row": 1}]}})";
    const fs::path smallDisk = DiskWith("small", small);
    const std::string big = BigDocument();
    ASSERT_GT(big.size(), 8u << 20) << "several megabytes";
    ASSERT_LT(big.size(), ZevrokPack::kMaxFileBytes);
    const fs::path bigDisk = DiskWith("big", big);
    const fs::path bigDocument = m_folder / "big" / "big.zevrok";
    const std::string smallDiskBytes = Bytes(smallDisk);
    const std::string bigDiskBytes = Bytes(bigDisk);

    Application app;
    Logger::SetCallback([this](LogLevel, const std::string& text) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(text);
    });
    McpToolHandler& tools = *app.GetMcpToolHandler();
    // The user opened the folder the disks lie in; the tool names them there.
    ASSERT_TRUE(app.OpenHostDirectoryDocument(m_folder.Path().string(), true, std::nullopt, std::string()));

    // The small document first, open before the big one is asked for.
    ASSERT_FALSE(tools.Handle("load_document", {{"path", smallDisk.string()}}).contains("error"));
    ASSERT_TRUE(FinishReading(app));
    const std::shared_ptr<ZevrokPack> before = app.GetZevrokDocument().Pack();
    ASSERT_NE(before, nullptr);
    const std::string beforeDump = before->Dump();
    const uint64_t beforeRevision = before->revision;
    EXPECT_EQ(app.GetZevrokDocument().DiskPath(), smallDisk.string());

    // (a) The big document's read is held on its worker; the tools answer meanwhile.
    const auto gate = std::make_shared<ReadGate>();
    // A failed check lets the worker go, so that the application's end does not wait for it.
    const std::unique_ptr<ReadGate, void (*)(ReadGate*)> release(gate.get(), [](ReadGate* g) { g->Open(); });
    app.GetZevrokDocument().Reader().SetBeforeRead([gate](const std::string& file) { gate->Enter(file); });
    const nlohmann::json opened = tools.Handle("load_document", {{"path", bigDisk.string()}});
    EXPECT_FALSE(opened.contains("error")) << opened.dump();
    ASSERT_TRUE(gate->WaitEntered(1));
    ASSERT_NE(gate->Threads().at(0), std::this_thread::get_id()) << "the document was read on the UI thread";
    EXPECT_TRUE(app.GetZevrokDocument().Reader().Reading());
    EXPECT_EQ(app.GetZevrokDocument().Reader().File(), bigDocument.string());
    const nlohmann::json status = tools.Handle("get_status", nlohmann::json::object());
    EXPECT_TRUE(status.contains("appVersion")) << status.dump();
    const nlohmann::json zevrok = tools.Handle("get_zevrok", nlohmann::json::object());
    EXPECT_EQ(zevrok["pack"].value("reading", ""), bigDocument.string()) << zevrok.dump();
    app.RunFinishedTasks();
    EXPECT_TRUE(app.GetZevrokDocument().Reader().Reading()) << "the read ended while its worker was held";

    // (b) Cancel, then let the worker go: the small document stays as it was.
    EXPECT_TRUE(app.GetZevrokDocument().Reader().Cancel());
    gate->Open();
    ASSERT_TRUE(FinishReading(app));
    EXPECT_EQ(app.GetZevrokDocument().Pack(), before);
    EXPECT_EQ(before->Dump(), beforeDump);
    EXPECT_EQ(before->revision, beforeRevision);
    EXPECT_FALSE(before->dirty);
    EXPECT_EQ(app.GetZevrokDocument().DiskPath(), smallDisk.string());
    EXPECT_EQ(app.GetZevrokDocument().Error(), "");
    EXPECT_EQ(Count("Zevrok: stopped reading " + bigDocument.string()), 1u);
    EXPECT_EQ(Count(fmt::format("Zevrok: loaded {} tracks, {} keys from {}", kTracks, kTracks * kKeysPerTrack,
                                bigDocument.string())),
              0u);
    EXPECT_EQ(Bytes(m_folder / "small" / "small.zevrok"), small);
    EXPECT_EQ(Bytes(bigDocument), big);

    // (c) The same read left to finish equals a direct load, and holds the keys written.
    ASSERT_FALSE(tools.Handle("load_document", {{"path", bigDisk.string()}}).contains("error"));
    ASSERT_TRUE(FinishReading(app));
    ASSERT_EQ(gate->Threads().size(), 2u);
    EXPECT_NE(gate->Threads()[1], std::this_thread::get_id());
    const std::shared_ptr<ZevrokPack> loaded = app.GetZevrokDocument().Pack();
    ASSERT_NE(loaded, nullptr) << app.GetZevrokDocument().Error();
    EXPECT_EQ(app.GetZevrokDocument().DiskPath(), bigDisk.string());
    ZevrokPack direct;
    std::string error;
    ASSERT_TRUE(direct.Load(bigDocument.string(), &error)) << error;
    EXPECT_EQ(loaded->doc, direct.doc);
    EXPECT_EQ(loaded->Dump(), direct.Dump());
    EXPECT_EQ(loaded->path, direct.path);
    EXPECT_EQ(loaded->director, "big");
    ASSERT_EQ(loaded->tracks.size(), size_t(kTracks));
    EXPECT_EQ(loaded->KeyCount(), uint64_t(kTracks * kKeysPerTrack));
    for (int t = 0; t < kTracks; ++t) {
        const std::vector<ZevrokKeyInfo> keys = loaded->Keys(fmt::format("t{}", t));
        ASSERT_EQ(keys.size(), size_t(kKeysPerTrack));
        for (int k = 0; k < kKeysPerTrack; k += 997) {
            EXPECT_EQ(keys[size_t(k)].pos, k / 64);
            EXPECT_EQ(keys[size_t(k)].row, k % 64);
            EXPECT_EQ(keys[size_t(k)].value, KeyValue(t, k));
            EXPECT_EQ(keys[size_t(k)].interp, "linear");
        }
    }
    EXPECT_EQ(Count(fmt::format("Zevrok: loaded {} tracks, {} keys from {}", kTracks, kTracks * kKeysPerTrack,
                                bigDocument.string())),
              1u);
    EXPECT_EQ(Bytes(bigDocument), big);
    EXPECT_EQ(Bytes(bigDisk), bigDiskBytes);
    EXPECT_EQ(Bytes(smallDisk), smallDiskBytes);
    app.GetZevrokDocument().Reader().SetBeforeRead({});
}

}  // namespace
