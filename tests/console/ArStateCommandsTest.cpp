// STATE over a real named-state store in a scratch folder, the machine's bytes made up: what each word
// prints and in which colour, which snapshots end up in memory or on disk, and every refusal leaving
// the store and its folder exactly as they were. Then SCEN: the request each line hands the recorder.

#include "console/ArCommandInterpreter.h"
#include "core/debug/EmulatorStateStore.h"
#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::EmulatorStateStore;
namespace fs = std::filesystem;

ArColor ColorOf(const vsl::core::ArLine& line)
{
    return line.spans.empty() ? ArColor::Default : line.spans[0].color;
}

class StateCommandsTest : public vsl::test::ScratchFolderTest {
protected:
    StateCommandsTest() : ScratchFolderTest("vsl_console_states", {"states"}) {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        store = std::make_unique<EmulatorStateStore>(m_dir / "states");
        ArHost host;
        host.listStates = [this] {
            std::vector<ArHost::StateEntry> entries;
            for (const EmulatorStateStore::StateInfo& info : store->List())
                entries.push_back({info.name, info.bytes, info.frame, info.persisted, info.created});
            return entries;
        };
        host.saveState = [this](const std::string& name, bool persist, std::string& warning) {
            if (!EmulatorStateStore::IsValidName(name)) return std::string("bad name");
            std::string reason;
            if (!store->Save(name, std::vector<uint8_t>(nextSize, 0x5A), frame, "core", "", persist, reason))
                warning = "kept in memory only: " + reason;
            return std::string();
        };
        host.loadState = [this](const std::string& name) {
            EmulatorStateStore::StateInfo info;
            if (!store->Load(name, info)) return "no snapshot named '" + name + "'";
            frame = info.frame;
            return std::string();
        };
        host.deleteState = [this](const std::string& name) { return store->Remove(name); };
        host.getFrameCount = [this] { return frame; };
        host.notifyStateChanged = [this] { ++notices; };
        console.Start(&memory, std::move(host));
    }
    // Names and frames in the store by name, and the files in its folder.
    std::string Snapshot()
    {
        std::set<std::string> states;
        for (const EmulatorStateStore::StateInfo& info : store->List())
            states.insert(info.name + "@" + std::to_string(info.frame) + (info.persisted ? "+disk " : " "));
        std::string text;
        for (const std::string& state : states) text += state;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir / "states"))
            text += "[" + entry.path().filename().string() + "]";
        return text;
    }

    std::unique_ptr<EmulatorStateStore> store;
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    uint64_t frame = 100;
    size_t nextSize = 300;
    int notices = 0;
};

TEST_F(StateCommandsTest, SavesListsRestoresAndDeletesWithTheirConfirmations)
{
    EXPECT_EQ(console.One("STATE"), "No snapshots. STATE SAVE <name> takes one.");
    EXPECT_EQ(ColorOf(console.out.at(0)), ArColor::Info);

    EXPECT_EQ(console.One("STATE SAVE a"), "Saved snapshot 'a'.");
    EXPECT_EQ(ColorOf(console.out.at(0)), ArColor::Info);
    EXPECT_EQ(Snapshot(), "a@100 ");
    frame = 250;
    nextSize = 1048576;
    EXPECT_EQ(console.One("states save big p"), "Saved snapshot 'big' to disk.");
    EXPECT_EQ(Snapshot(), "a@100 big@250+disk [big.vlst]");
    nextSize = 1048575;
    EXPECT_EQ(console.One("STATE SAVE edge PERSIST P"), "Saved snapshot 'edge' to disk.");
    EXPECT_EQ(notices, 3);

    const std::vector<std::string> rows = console.Run("STATE LIST");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Name                       Frame     Size  Where   Created");
    for (const vsl::core::ArLine& line : console.out) EXPECT_EQ(ColorOf(line), ArColor::Default) << line.text;
    const std::vector<EmulatorStateStore::StateInfo> listed = store->List();
    for (size_t i = 0; i < listed.size(); ++i) {
        const char* size = listed[i].name == "big" ? "1.0M" : listed[i].name == "edge" ? "1024K" : "0K";
        EXPECT_EQ(rows[i + 1], fmt::format("  {:<24} {:>6}  {:>7}  {:<6}  {}", listed[i].name, listed[i].frame, size,
                                           listed[i].persisted ? "disk" : "memory", listed[i].created));
    }

    frame = 999;
    EXPECT_EQ(console.Run("STATE LOAD a ignored"), (std::vector<std::string>{"Restored snapshot 'a'.", "Frame: 100"}));
    EXPECT_EQ(console.One("STATE DEL big"), "Deleted snapshot 'big'.");
    EXPECT_FALSE(fs::exists(m_dir / "states" / "big.vlst"));
    EXPECT_EQ(notices, 5);
}

TEST_F(StateCommandsTest, UsageAndRefusalsChangeNothing)
{
    ASSERT_EQ(console.One("STATE SAVE kept P"), "Saved snapshot 'kept' to disk.");
    const std::string before = Snapshot();
    const int noticesBefore = notices;
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"STATE LIST extra", "Usage: STATE LIST"},
        {"STATE SAVE", "Usage: STATE SAVE <name>"},
        {"state load", "Usage: STATE LOAD <name>"},
        {"STATE DELETE", "Usage: STATE DELETE <name>"},
        {"STATE del", "Usage: STATE DEL <name>"},
        {"STATE SAVE other forever", "Error: unknown option 'forever' (expected PERSIST)"},
        {"STATE SAVE other P FOREVER", "Error: unknown option 'FOREVER' (expected PERSIST)"},
        {"STATE SAVE bad/name", "Error: bad name"},
        {"STATE LOAD missing", "Error: no snapshot named 'missing'"},
        {"STATE DEL missing", "Error: no snapshot named 'missing'"},
        {"STATE PICK a", "Usage: STATE (LIST)   |   STATE SAVE <name> (PERSIST)   |   STATE LOAD|DELETE <name>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console.One(c.line), c.answer) << c.line;
        EXPECT_EQ(ColorOf(console.out.at(0)), ArColor::Error) << c.line;
        EXPECT_EQ(Snapshot(), before) << c.line;
    }
    EXPECT_EQ(notices, noticesBefore);
    EXPECT_EQ(frame, 100u);

    // Without the store's hooks nothing is called.
    vsl::test::RecordingConsole bare;
    vsl::core::ArMemoryAccess none;
    ArHost host;
    host.listStates = [] { return std::vector<ArHost::StateEntry>{}; };
    bare.Start(&none, std::move(host));
    EXPECT_EQ(bare.One("STATE"), "Error: state snapshots unavailable");
}

TEST(ScenarioCommands, EachLineHandsTheRecorderItsRequestAndUsageErrorsCallNothing)
{
    std::vector<vsl::core::ScenarioRequest> requests;
    vsl::core::ScenarioResult answer{true, "Recording."};
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost host;
    host.runScenario = [&](const vsl::core::ScenarioRequest& request) {
        requests.push_back(request);
        return answer;
    };
    console.Start(&memory, std::move(host));
    const auto text = [](const vsl::core::ScenarioRequest& r) {
        return fmt::format("{}|{}|{}|{}", r.verb, r.path, r.cold, r.notes);
    };
    const struct {
        const char* line;
        const char* request;
    } cases[] = {
        {"SCEN", "0||false|"},
        {"scenario status", "0||false|"},
        {"SCEN rec file.vlscn cold first run", "1|file.vlscn|true|first run"},
        {"SCEN RECORD file.vlscn COLDBOOT and more", "1|file.vlscn|false|COLDBOOT and more"},
        {"SCEN REC \"my file.vlscn\"", "1|my file.vlscn|false|"},
        {"SCEN STOP now", "2||false|"},
        {"SCEN PLAY file.vlscn", "3|file.vlscn|false|"},
        {"scen bless file.vlscn", "4|file.vlscn|false|"},
    };
    for (const auto& c : cases) {
        requests.clear();
        EXPECT_EQ(console.One(c.line), "Recording.") << c.line;
        EXPECT_EQ(ColorOf(console.out.at(0)), ArColor::Info) << c.line;
        ASSERT_EQ(requests.size(), 1u) << c.line;
        EXPECT_EQ(text(requests[0]), c.request) << c.line;
    }

    requests.clear();
    const struct {
        const char* line;
        const char* answer;
    } refused[] = {
        {"SCEN REC", "Error: usage SCEN REC <file.vlscn> [COLD] [notes...]"},
        {"SCEN PLAY", "Error: usage SCEN PLAY <file.vlscn>"},
        {"SCEN BLESS", "Error: usage SCEN BLESS <file.vlscn>"},
        {"SCEN REWIND", "Error: usage SCEN [REC <file> [COLD] [notes] | STOP | PLAY <file> | BLESS <file> | STATUS]"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(console.One(c.line), c.answer) << c.line;
        EXPECT_EQ(ColorOf(console.out.at(0)), ArColor::Error) << c.line;
    }
    EXPECT_TRUE(requests.empty());

    // The recorder's refusal is printed as it is, or a general line when it gives none.
    answer = {false, "a recording is already running"};
    EXPECT_EQ(console.One("SCEN PLAY x.vlscn"), "a recording is already running");
    EXPECT_EQ(ColorOf(console.out.at(0)), ArColor::Error);
    answer = {false, ""};
    EXPECT_EQ(console.One("SCEN STOP"), "Error: scenario command failed");

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("SCEN PLAY x.vlscn"), "Error: scenario recording unavailable");
}

}  // namespace
