// The bridge script that an assistant's desktop application starts, driven by the official MCP SDK
// client from npm and started from the Preferences snippet, in front of the real MCP transport server
// on 127.0.0.1 and the real tool handler drained on a stand-in UI thread: the handshake, the whole
// catalogue, tool answers as text, PNGs as images (checked with ImageMagick), tool errors, a tool that
// needs later frames; and what it answers when the token is wrong, when the program is not running,
// to malformed lines and unknown methods. The token never reaches the bridge's log.

#include "mcp_tools/Base64Encode.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::core::McpServer;

namespace {

constexpr const char* kToken = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

std::string Text(const Json& result)
{
    for (const Json& item : result.value("content", Json::array()))
        if (item.value("type", "") == "text") return item.value("text", "");
    return {};
}

class McpBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = vsl::test::BridgeClientMissing();
        ASSERT_TRUE(missing.empty()) << missing;
        m_dir = fs::temp_directory_path() / ("vsl_mcp_bridge_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // A 3x2 picture made by ImageMagick, as a tool answer carries it.
        const std::string png = vsl::testing::CommandOutput("convert -size 3x2 xc:'#ff8000' png:-");
        ASSERT_EQ(png.rfind("\x89PNG", 0), 0u) << "ImageMagick made no PNG";
        m_pngBase64 = vsl::core::Base64Encode(std::vector<uint8_t>(png.begin(), png.end()));

        // The program's list, and one tool more once a test has "restarted it with other flags".
        m_server.SetCatalogueProvider([this] {
            Json tools = m_handler.Manifest();
            if (m_moreTools)
                tools.push_back(Json{{"name", "test_extra"},
                                     {"description", "A tool served once the list changed."},
                                     {"inputSchema", Json{{"type", "object"}, {"properties", Json::object()}}}});
            return tools;
        });
        m_server.Start(0, kToken);
        ASSERT_TRUE(m_server.IsRunning());
        // The UI thread's frames: the tool handler answers, beside two tools of the test's own.
        m_drainer = std::thread([this] {
            while (m_draining) {
                m_server.DrainPending([this](const std::string& name, const Json& args) -> Json {
                    if (name == "test_picture")
                        return Json{{"image_png_base64", m_pngBase64}, {"width", 3}, {"height", 2}};
                    // Answers on its third frame, as a tool waiting for emulated frames does.
                    if (name == "test_later") {
                        if (++m_laterRuns < 3) return Json{{McpServer::kRetryKey, true}};
                        return Json{{"frames", m_laterRuns.load()}};
                    }
                    // Waits until released, saying by a file that the program has the call.
                    if (name == "test_hold") {
                        if (!fs::exists(m_dir / "held")) std::ofstream(m_dir / "held") << "held\n";
                        if (!m_released) return Json{{McpServer::kRetryKey, true}};
                        m_holdAnswered = true;
                        return Json{{"held", true}};
                    }
                    if (name == "test_release") {
                        m_released = true;
                        return Json{{"released", true}};
                    }
                    // A few frames after the release, so that a held call still queued would have run.
                    if (name == "test_hold_done")
                        return ++m_doneRuns > 3 ? Json{{"done", true}} : Json{{McpServer::kRetryKey, true}};
                    if (name == "test_switch") {
                        m_moreTools = true;
                        return Json{{"switched", true}};
                    }
                    return m_handler.Handle(name, args);
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void TearDown() override
    {
        m_draining = false;
        if (m_drainer.joinable()) m_drainer.join();
        m_server.Stop();
        fs::remove_all(m_dir);
    }

    std::string Snippet(int port, const std::string& token) const
    {
        return vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(), port, token);
    }
    Json Session(const std::string& name, const std::string& snippet, const Json& plan)
    {
        Json report = vsl::test::RunBridgeSession(m_dir / name, snippet, plan);
        EXPECT_FALSE(report.contains("fatal")) << report.value("fatal", "");
        // Whatever happened, the bridge's log never shows the secret.
        EXPECT_EQ(report.value("stderr", "").find(kToken), std::string::npos) << report.value("stderr", "");
        return report;
    }

    fs::path m_dir;
    std::string m_pngBase64;
    vsl::core::McpToolHandler m_handler{vsl::core::McpHost{}};
    McpServer m_server;
    std::atomic<bool> m_draining{true};
    std::atomic<int> m_laterRuns{0};
    std::atomic<bool> m_moreTools{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_holdAnswered{false};
    std::atomic<int> m_doneRuns{0};
    std::thread m_drainer;
};

}  // namespace

TEST_F(McpBridgeTest, TheSdkClientListsEveryToolAndCallsThemThroughTheBridge)
{
    const Json plan{
        {"steps",
         Json::array({Json{{"do", "list"}}, Json{{"do", "call"}, {"name", "get_status"}},
                      Json{{"do", "call"}, {"name", "test_picture"}, {"images", (m_dir / "picture").string()}},
                      Json{{"do", "call"}, {"name", "no_such_tool"}},
                      Json{{"do", "call"}, {"name", "read_memory"}, {"args", Json{{"addr", 0}, {"length", 4}}}},
                      Json{{"do", "call"}, {"name", "test_later"}}, Json{{"do", "ping"}},
                      Json{{"do", "call"}, {"name", "get_status"}}})}};
    const Json report = Session("good", Snippet(m_server.BoundPort(), kToken), plan);
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump();
    for (size_t i = 0; i < report["steps"].size(); ++i) {
        if (i != 3) {
            ASSERT_TRUE(report["steps"][i].contains("ok")) << report["steps"][i].dump();
        }
    }

    const Json& init = report["initialize"];
    EXPECT_EQ(init["serverVersion"].value("name", ""), "vislanto") << init.dump();
    EXPECT_TRUE(init["capabilities"].contains("tools")) << init.dump();

    // Every entry of the catalogue, in its order, with the same text and schema.
    const Json& tools = report["steps"][0]["ok"]["tools"];
    const Json& catalogue = m_handler.Manifest();
    ASSERT_EQ(tools.size(), catalogue.size());
    for (size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(tools[i]["name"], catalogue[i]["name"]) << i;
        EXPECT_EQ(tools[i]["description"], catalogue[i]["description"]) << catalogue[i]["name"];
        EXPECT_EQ(tools[i]["inputSchema"], catalogue[i]["inputSchema"]) << catalogue[i]["name"];
        EXPECT_EQ(tools[i]["inputSchema"].value("type", ""), "object") << catalogue[i]["name"];
    }

    // get_status: the handler's own answer, as JSON text.
    const Json& status = report["steps"][1]["ok"];
    EXPECT_FALSE(status.value("isError", true)) << status.dump();
    EXPECT_EQ(Json::parse(Text(status), nullptr, false), m_handler.Handle("get_status", Json::object()));

    // A PNG in the answer is image content, the rest of the answer text beside it.
    const Json& picture = report["steps"][2]["ok"];
    EXPECT_FALSE(picture.value("isError", true)) << picture.dump();
    EXPECT_EQ(Json::parse(Text(picture), nullptr, false), (Json{{"height", 2}, {"width", 3}})) << picture.dump();
    ASSERT_EQ(picture["content"].size(), 2u) << picture.dump();
    EXPECT_EQ(picture["content"][1].value("mimeType", ""), "image/png");
    EXPECT_EQ(
        vsl::testing::CommandOutput("identify -format '%m %wx%h' '" + picture["content"][1].value("data", "") + "'"),
        "PNG 3x2");

    // A tool the program does not serve is a protocol error; a tool's own refusal an error result, and
    // the session goes on.
    EXPECT_EQ(report["steps"][3].value("code", 0), -32602) << report["steps"][3].dump();
    EXPECT_NE(report["steps"][3].value("thrown", "").find("no_such_tool"), std::string::npos)
        << report["steps"][3].dump();
    const Json& badArgument = report["steps"][4]["ok"];
    EXPECT_TRUE(badArgument.value("isError", false)) << badArgument.dump();
    EXPECT_NE(Text(badArgument).find("unknown argument `length` for read_memory"), std::string::npos);
    // A tool that needs three frames is answered once it has its result.
    EXPECT_EQ(Text(report["steps"][5]["ok"]), R"({"frames":3})");
    EXPECT_FALSE(report["steps"][7]["ok"].value("isError", true));
}

TEST_F(McpBridgeTest, ACancelledCallIsNotAnsweredAndAChangedToolListIsAnnounced)
{
    const Json plan{
        {"steps",
         Json::array({Json{{"do", "list"}},
                      // Cancelled by the client once the program has it; released only afterwards.
                      Json{{"do", "call"}, {"name", "test_hold"}, {"abortWhenFile", (m_dir / "held").string()}},
                      Json{{"do", "call"}, {"name", "test_release"}}, Json{{"do", "call"}, {"name", "test_hold_done"}},
                      Json{{"do", "ping"}}, Json{{"do", "call"}, {"name", "get_status"}},
                      // The program now serves another list.
                      Json{{"do", "call"}, {"name", "test_switch"}}, Json{{"do", "waitListChanged"}},
                      Json{{"do", "list"}}})}};
    const Json report = Session("cancel_and_list", Snippet(m_server.BoundPort(), kToken), plan);
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump();
    EXPECT_TRUE(report["initialize"]["capabilities"]["tools"].value("listChanged", false)) << report.dump();

    EXPECT_TRUE(report["steps"][1].contains("thrown")) << report["steps"][1].dump();
    for (size_t i : {2u, 3u, 4u, 5u, 6u, 7u, 8u}) ASSERT_TRUE(report["steps"][i].contains("ok")) << i << report.dump();
    // The program let the cancelled call go: released after the cancel, it never ran to an answer; and
    // the client saw no answer to a request it had given up.
    EXPECT_FALSE(m_holdAnswered.load());
    EXPECT_EQ(report["errors"], Json::array()) << report.dump();

    const auto names = [](const Json& listing) {
        std::vector<std::string> out;
        for (const Json& tool : listing["ok"]["tools"]) out.push_back(tool.value("name", ""));
        return out;
    };
    const std::vector<std::string> before = names(report["steps"][0]);
    const std::vector<std::string> after = names(report["steps"][8]);
    EXPECT_EQ(std::count(before.begin(), before.end(), "test_extra"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "test_extra"), 1);
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_GE(report.value("listChanged", 0), 1) << report.dump();
}

TEST_F(McpBridgeTest, AWrongTokenAStoppedProgramAndBadLinesGetPlainAnswers)
{
    const Json calls{{"steps", Json::array({Json{{"do", "call"}, {"name", "get_status"}}, Json{{"do", "list"}},
                                            Json{{"do", "ping"}}})}};
    std::string wrong = kToken;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const int closed = vsl::test::FreeLoopbackPort();
    const struct {
        const char* name;
        std::string snippet;
        const char* says;  // in the call's error result and in the listing's error
    } roads[] = {
        {"wrong_token", Snippet(m_server.BoundPort(), wrong), "Vislanto refused the token"},
        {"no_token", Snippet(m_server.BoundPort(), ""), "VISLANTO_MCP_TOKEN is not set"},
        {"not_running", Snippet(closed, kToken), "Vislanto is not running, or its MCP server is off"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        const Json report = Session(road.name, road.snippet, calls);
        ASSERT_EQ(report["steps"].size(), 3u) << report.dump();
        const Json& call = report["steps"][0]["ok"];
        EXPECT_TRUE(call.value("isError", false)) << report.dump();
        EXPECT_NE(Text(call).find(road.says), std::string::npos) << Text(call);
        EXPECT_NE(report["steps"][1].value("thrown", "").find(road.says), std::string::npos) << report.dump();
        // The bridge itself still answers.
        EXPECT_TRUE(report["steps"][2].contains("ok")) << report.dump();
    }
    EXPECT_EQ(m_handler.Activity().size(), 0u) << "a refused bridge reached a tool";

    // Lines no SDK would send, to a bridge of its own; each gets its JSON-RPC answer (or none, for a
    // notification) and the bridge goes on to the last line.
    const Json empty = Json::object();
    const struct {
        std::string line;
        Json id;      // of the answer; discarded: no answer at all
        int code;     // of the error; 0: a result
        Json result;  // the result's protocol version, or the whole result
    } lines[] = {
        {"this is not json", nullptr, -32700, empty},
        // Nested deeper than Python's parser recurses: refused, and the lines after it are answered.
        {std::string(100000, '[') + std::string(100000, ']'), nullptr, -32700, empty},
        {R"({"jsonrpc":"2.0","id":0,"method":"tools/call","params":{"name":"get_status","arguments":{"a":)" +
             std::string(100000, '[') + std::string(100000, ']') + "}}}",
         nullptr, -32700, empty},
        {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", 1, -32601, empty},
        {R"({"jsonrpc":"2.0","method":"notifications/no_such_thing"})", Json(Json::value_t::discarded), 0, empty},
        {R"({"id":2,"method":"ping"})", 2, -32600, empty},
        {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"arguments":{}}})", 3, -32602, empty},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"get_status","arguments":[1]}})", 4, -32602,
         empty},
        {R"([1])", nullptr, -32600, empty},
        // A version the bridge knows is the one it answers; another gets its newest.
        {R"({"jsonrpc":"2.0","id":5,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})", 5, 0,
         "2024-11-05"},
        {R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})", 6, 0,
         "2025-11-25"},
        {R"({"jsonrpc":"2.0","id":"seven","method":"ping"})", "seven", 0, empty},
    };
    Json plan{{"steps", Json::array()}, {"raw", Json::array()}};
    size_t answered = 0;
    for (const auto& line : lines) {
        plan["raw"].push_back(line.line);
        answered += line.id.is_discarded() ? 0 : 1;
    }
    const Json report = Session("raw", Snippet(m_server.BoundPort(), kToken), plan);
    ASSERT_EQ(report["raw"].size(), answered) << report.dump();
    size_t next = 0;
    for (const auto& line : lines) {
        if (line.id.is_discarded()) continue;
        SCOPED_TRACE(line.line);
        const Json& answer = report["raw"][next++];
        EXPECT_EQ(answer.value("jsonrpc", ""), "2.0") << answer.dump();
        EXPECT_EQ(answer["id"], line.id) << answer.dump();
        if (line.code == 0 && line.result.is_string())
            EXPECT_EQ(answer["result"].value("protocolVersion", ""), line.result) << answer.dump();
        else if (line.code == 0)
            EXPECT_EQ(answer["result"], line.result) << answer.dump();
        else
            EXPECT_EQ(answer["error"].value("code", 0), line.code) << answer.dump();
    }
    EXPECT_EQ(report.value("rawExit", -1), 0) << report.dump();
}
