// The reverse-engineering tools as an assistant reaches them: the official MCP SDK client from npm
// talks to the bridge script in front of the real transport server on 127.0.0.1, whose tool handler
// is drained on a stand-in UI thread. Two snapshots around one poked byte differ in one run of one
// byte, a snapshot past the cap is an error result, $DFF180 is COLOR00 by the shipped register file,
// and a FIFO named as the executable is refused.

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/MemorySnapshotStore.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::core::McpServer;

constexpr const char* kSdkToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The answer of one step as the tool wrote it, and whether the SDK saw an error result.
Json StepAnswer(const Json& step, bool& isError)
{
    // value() returns a copy, and binding it to a const reference keeps that temporary alive to
    // the end of the function. A step without "ok" yields an empty object, so isError becomes
    // false and the answer is null.
    const Json& result = step.value("ok", Json::object());
    isError = result.value("isError", false);
    // Only the first text item is parsed. With exceptions switched off, text that is not JSON
    // comes back as a discarded value instead of throwing through the test.
    for (const Json& item : result.value("content", Json::array()))
        if (item.value("type", "") == "text") return Json::parse(item.value("text", ""), nullptr, false);
    return nullptr;
}

}  // namespace

TEST(McpReToolsSdk, TheSdkClientSnapshotsDiffsAndDescribesThroughTheBridge)
{
    const std::string missing = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(missing.empty()) << missing;
    // The process id keeps test processes running at the same time out of each other's folder.
    // Leftovers under a reused id are cleared first, since mkfifo fails on an existing path.
    const fs::path folder = fs::temp_directory_path() / ("vsl-re-sdk-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // A tool that opened it would stall the drainer thread, so the refusal has to come before the
    // open.
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::vector<uint8_t> chip(4096, 0);
    // One byte short of three full snapshots: two take 8192 bytes and fit, a third would bring the
    // total to 12288 against a cap of 12287.
    vsl::core::MemorySnapshotStore store{3 * 4096 - 1};
    const Json registers = vsl::core::RegisterDescriptionDocument::ReadFile(
        std::string(VSL_SOURCE_DIR) + "/" + vsl::core::ChipsetRegisterDescriptions::kCustomRegistersPath);
    // The callbacks hold chip and registers by reference and the store by pointer, so all three
    // are declared before the handler and outlive it.
    vsl::core::McpHost host;
    host.memorySnapshots = &store;
    host.liveMemoryRegions = [&chip] {
        return std::vector<vsl::core::LiveMemoryRegion>{{0, uint32_t(chip.size()), chip.data(), "Chip RAM", true}};
    };
    host.addressRegions = [] { return std::vector<vsl::core::AddressRegion>{{0, 4096, "Chip RAM", true}}; };
    host.execReaders = [] { return vsl::core::exec::Readers{}; };
    // The callback gets an offset from the custom register base, so 0x180 is looked up as
    // 0xDFF180.
    host.customRegisterName = [&registers](uint32_t offset) {
        return vsl::core::ChipsetRegisterDescriptions::LookupCustom(registers, 0xDFF000u + offset).name;
    };
    vsl::core::McpToolHandler handler(std::move(host));
    McpServer server;
    server.SetCatalogueProvider([&handler] { return handler.Manifest(); });
    // Port 0 lets the system choose a free port; BoundPort() supplies the real one for the
    // client's configuration below.
    server.Start(0, kSdkToken);
    ASSERT_TRUE(server.IsRunning());
    std::atomic<bool> draining{true};
    // From here to the join no ASSERT may be used: a fatal failure returns from the test, and
    // destroying a joinable thread ends the process.
    std::thread drainer([&] {
        while (draining) {
            server.DrainPending([&](const std::string& name, const Json& args) -> Json {
                // The program writing one byte between the snapshots.
                if (name == "test_poke") {
                    // The poke runs on the same thread as the handler calls, so it cannot overlap
                    // a snapshot being taken.
                    chip[0x345] = 0xA5;
                    return Json{{"ok", true}};
                }
                return handler.Handle(name, args);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto call = [](const std::string& name, const Json& args = Json::object()) {
        return Json{{"do", "call"}, {"name", name}, {"args", args}};
    };
    // The checks below pick steps by index, so reordering this list means renumbering them.
    // Listing follows the third snapshot to show what a rejected one leaves behind.
    const Json plan{
        {"steps", Json::array({call("snapshot_memory", Json{{"name", "before"}}), call("test_poke"),
                               call("snapshot_memory", Json{{"name", "after"}}),
                               call("diff_snapshots", Json{{"a", "before"}, {"b", "after"}}),
                               call("snapshot_memory", Json{{"name", "third"}}), call("list_memory_snapshots"),
                               call("describe_address", Json{{"addr", "$DFF180"}}),
                               call("map_file_to_memory", Json{{"path", fifo.string()}})})}};
    const std::string snippet = vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(),
                                                                            server.BoundPort(), kSdkToken);
    const Json report = vsl::test::RunBridgeSession(folder / "session", snippet, plan);
    // The drainer has to keep running until the session returns, because the client's calls are
    // answered from it. It is joined before the server it uses is stopped.
    draining = false;
    drainer.join();
    server.Stop();
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    // Guards the indexed reads that follow.
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump();

    bool isError = false;
    EXPECT_EQ(StepAnswer(report["steps"][0], isError)["bytes"], 4096);
    EXPECT_FALSE(isError);
    const Json diff = StepAnswer(report["steps"][3], isError);
    EXPECT_FALSE(isError) << diff;
    EXPECT_EQ(diff["totalRuns"], 1) << diff;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(diff["runs"],
              (Json::array({Json{{"addr", "$00000345"}, {"after", "A5"}, {"before", "00"}, {"len", 1}}})));
    const Json third = StepAnswer(report["steps"][4], isError);
    EXPECT_TRUE(isError) << third;
    EXPECT_NE(third.value("error", "").find("12287-byte cap"), std::string::npos) << third;
    // Still two: the rejected snapshot was not stored and pushed neither earlier one out.
    EXPECT_EQ(StepAnswer(report["steps"][5], isError)["count"], 2);
    const Json color = StepAnswer(report["steps"][6], isError);
    // The address lies far above the 4096 bytes of Chip RAM, so the register is the only layer.
    ASSERT_EQ(color["layers"].size(), 1u) << color;
    EXPECT_EQ(
        color["layers"][0],
        (Json{{"base", "$00DFF180"}, {"kind", "customRegister"}, {"name", "COLOR00"}, {"offset", 0}, {"size", 2}}));
    const Json pipe = StepAnswer(report["steps"][7], isError);
    EXPECT_TRUE(isError) << pipe;
    EXPECT_NE(pipe.value("error", "").find("not a file"), std::string::npos) << pipe;
    fs::remove_all(folder);
}
