// The real program under its own Xvfb running a test program on AROS, reached by an assistant as a
// desktop application reaches it: the official MCP SDK client starts the bridge script beside the
// program from the Preferences snippet, lists every tool (the same list curl reads from the server)
// and calls them; the bytes read_memory reads from the running Amiga are the bytes gdb-multiarch
// reads through the GDB server; an unknown tool is an error result and the session goes on.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr const char* kBridgeToken = "7c1d9e4b2a6f80359e1c7b2d4a6f8e01";

std::string Text(const Json& step)
{
    for (const Json& item : step["ok"].value("content", Json::array()))
        if (item.value("type", "") == "text") return item.value("text", "");
    return {};
}

// The bytes gdb printed for "x/Nxb" as one lower-case hex string.
std::string GdbBytes(const std::string& said, const std::string& marker)
{
    const size_t from = said.find("==" + marker + "\n");
    if (from == std::string::npos) return {};
    const size_t to = said.find("==", from + marker.size() + 3);
    const std::string block = said.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::string hex;
    const std::regex byte(R"(\s0x([0-9a-f]{2})\b)");
    for (std::sregex_iterator it(block.begin(), block.end(), byte), end; it != end; ++it) hex += (*it)[1].str();
    return hex;
}

class McpBridgeProgramTest : public vsl::test::WalkFixture {
protected:
    McpBridgeProgramTest() : WalkFixture("vsl_mcp_bridge_prog", {"profile", "dump", "session"}) {}
};

}  // namespace

TEST_F(McpBridgeProgramTest, AnAssistantReachesTheRunningAmigaThroughTheBridge)
{
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    const std::string aros = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"gdbtest"});
    ASSERT_TRUE(aros.empty()) << aros;
    ASSERT_FALSE(vsl::testing::CommandOutput("command -v gdb-multiarch").empty()) << "gdb-multiarch is needed";
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "gdbtest", error);
    ASSERT_FALSE(image.empty()) << error;
    ASSERT_TRUE(vsl::testing::WriteImage((m_dir / "gdbtest.adf").string(), image));

    const int mcpPort = vsl::test::FreeLoopbackPort(), gdbPort = vsl::test::FreeLoopbackPort(),
              httpPort = vsl::test::FreeLoopbackPort();
    LaunchWithDump("", {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=gdbtest.adf", "--run",
                        "--mute", "--mcp-port", std::to_string(mcpPort), "--mcp-token", kBridgeToken, "--gdb-port",
                        std::to_string(gdbPort), "--http-port", std::to_string(httpPort)});
    const auto log = [this] { return ReadText(m_dir / "stdout.txt"); };
    std::smatch places;
    const std::regex kPlaces("gdbtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8}) bytes ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = log();
            return std::regex_search(text, places, kPlaces) && text.find("gdbtest: round") != std::string::npos;
        },
        180s))
        << "the program did not run; the log ends:\n"
        << log().substr(log().size() > 3000 ? log().size() - 3000 : 0);
    const std::string base = places[1], bytes = places[3];

    // The catalogue as the server itself lists it, read with curl and jq.
    const std::string served =
        vsl::test::Shell("curl -s --max-time 30 -H 'X-Vislanto-Token: " + std::string(kBridgeToken) +
                         "' http://127.0.0.1:" + std::to_string(mcpPort) + "/tools | jq -c '[.[].name]'");
    const Json servedNames = Json::parse(served, nullptr, false);
    ASSERT_TRUE(servedNames.is_array() && servedNames.size() > 100) << served;

    const Json plan{
        {"steps",
         Json::array({Json{{"do", "list"}}, Json{{"do", "call"}, {"name", "get_status"}},
                      Json{{"do", "call"}, {"name", "read_memory"}, {"args", {{"addr", "$" + base}, {"len", 64}}}},
                      Json{{"do", "call"}, {"name", "read_memory"}, {"args", {{"addr", "$" + bytes}, {"len", 8}}}},
                      Json{{"do", "call"}, {"name", "no_such_tool"}}, Json{{"do", "call"}, {"name", "get_status"}}})}};
    // The snippet Preferences copies, pointing at the bridge the build put beside the program.
    const Json report = vsl::test::RunBridgeSession(
        m_dir / "session",
        vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(), mcpPort, kBridgeToken),
        plan);
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump().substr(0, 4000);
    for (size_t i = 0; i < report["steps"].size(); ++i) {
        if (i != 4) {
            ASSERT_TRUE(report["steps"][i].contains("ok")) << report["steps"][i].dump();
        }
    }
    EXPECT_EQ(report["stderr"].get<std::string>().find(kBridgeToken), std::string::npos) << report["stderr"];

    // Every tool the server lists, each with an object schema.
    const Json& tools = report["steps"][0]["ok"]["tools"];
    Json names = Json::array();
    for (const Json& tool : tools) {
        names.push_back(tool["name"]);
        EXPECT_EQ(tool["inputSchema"].value("type", ""), "object") << tool["name"];
        EXPECT_FALSE(tool.value("description", "").empty()) << tool["name"];
    }
    EXPECT_EQ(names, servedNames);

    const Json status = Json::parse(Text(report["steps"][1]), nullptr, false);
    EXPECT_FALSE(report["steps"][1]["ok"].value("isError", true));
    EXPECT_EQ(status.value("appVersion", ""), "0.9.3") << status.dump();
    EXPECT_TRUE(status.value("running", false)) << status.dump();

    const Json code = Json::parse(Text(report["steps"][2]), nullptr, false);
    const Json data = Json::parse(Text(report["steps"][3]), nullptr, false);
    ASSERT_EQ(code.value("hex", "").size(), 128u) << code.dump();
    ASSERT_EQ(data.value("hex", "").size(), 16u) << data.dump();

    // The unknown tool is a protocol error; the next call is answered.
    EXPECT_EQ(report["steps"][4].value("code", 0), -32602) << report["steps"][4].dump();
    EXPECT_FALSE(report["steps"][5]["ok"].value("isError", true)) << report["steps"][5].dump();

    // gdb-multiarch reads the same bytes through the GDB server.
    std::ofstream(m_dir / "session.gdb") << "set pagination off\nset confirm off\nset architecture m68k\n"
                                         << "set endian big\ntarget remote 127.0.0.1:" << gdbPort << "\n"
                                         << "echo ==code\\n\nx/64xb 0x" << base << "\n"
                                         << "echo ==data\\n\nx/8xb 0x" << bytes << "\n"
                                         << "echo ==end\\n\ndetach\n";
    const std::string said =
        vsl::test::Shell("timeout 120 gdb-multiarch -batch -nx -x '" + (m_dir / "session.gdb").string() + "' 2>&1");
    std::string hexCode = code.value("hex", ""), hexData = data.value("hex", "");
    for (std::string* hex : {&hexCode, &hexData})
        std::transform(hex->begin(), hex->end(), hex->begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(GdbBytes(said, "code"), hexCode) << said;
    EXPECT_EQ(GdbBytes(said, "data"), hexData) << said;
    EXPECT_EQ(hexData, "1122334455667788");

    // Run control and console failures as the machine answers them: a step of the running machine is
    // refused, a step of the paused one answers the PC the registers then show, and a console line
    // that fails is an error result with the console's own text.
    const Json control{
        {"steps",
         Json::array({Json{{"do", "call"}, {"name", "step"}}, Json{{"do", "call"}, {"name", "step_over"}},
                      Json{{"do", "call"}, {"name", "pause"}}, Json{{"do", "call"}, {"name", "step"}},
                      Json{{"do", "call"}, {"name", "get_registers"}}, Json{{"do", "call"}, {"name", "step_over"}},
                      Json{{"do", "call"}, {"name", "get_registers"}},
                      Json{{"do", "call"}, {"name", "exec_console"}, {"args", {{"cmd", "NOSUCHWORD 1"}}}},
                      Json{{"do", "call"}, {"name", "calculate"}, {"args", {{"arguments", "2+3"}}}},
                      Json{{"do", "call"}, {"name", "checksum_memory"}, {"args", {{"arguments", "zz"}}}},
                      Json{{"do", "call"}, {"name", "resume"}}})}};
    const Json run = vsl::test::RunBridgeSession(
        m_dir / "control",
        vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(), mcpPort, kBridgeToken),
        control);
    ASSERT_FALSE(run.contains("fatal")) << run.value("fatal", "");
    ASSERT_EQ(run["steps"].size(), control["steps"].size()) << run.dump().substr(0, 4000);
    for (const Json& step : run["steps"]) ASSERT_TRUE(step.contains("ok")) << step.dump();
    const auto answer = [&run](size_t i) { return Json::parse(Text(run["steps"][i]), nullptr, false); };
    const auto isError = [&run](size_t i) { return run["steps"][i]["ok"].value("isError", false); };
    for (size_t i : {0u, 1u}) {
        EXPECT_TRUE(isError(i)) << run["steps"][i].dump();
        EXPECT_EQ(answer(i).value("error", ""), "emulator not paused (pause first)") << run["steps"][i].dump();
    }
    EXPECT_FALSE(isError(2));
    EXPECT_TRUE(answer(2).value("paused", false)) << answer(2).dump();
    ASSERT_FALSE(isError(3)) << answer(3).dump();
    EXPECT_EQ(answer(3).value("stepped", 0), 1);
    EXPECT_EQ(answer(3).value("pc", "step"), answer(4).value("pc", "registers")) << answer(3) << answer(4);
    ASSERT_FALSE(isError(5)) << answer(5).dump();
    EXPECT_TRUE(answer(5).value("ok", false)) << answer(5).dump();
    if (!answer(5).value("overCall", true))
        EXPECT_EQ(answer(5).value("pc", "step_over"), answer(6).value("pc", "registers")) << answer(5) << answer(6);
    else
        EXPECT_TRUE(answer(5).value("running", false)) << answer(5).dump();
    EXPECT_TRUE(isError(7)) << answer(7).dump();
    EXPECT_EQ(answer(7).value("error", ""), "Error: unknown command (type help)") << answer(7).dump();
    EXPECT_NE(answer(7).value("output", "").find("unknown command"), std::string::npos) << answer(7).dump();
    EXPECT_FALSE(isError(8)) << answer(8).dump();
    EXPECT_NE(answer(8).value("output", "").find("$5"), std::string::npos) << answer(8).dump();
    EXPECT_TRUE(isError(9)) << answer(9).dump();
    EXPECT_FALSE(answer(9).value("error", "").empty()) << answer(9).dump();
    EXPECT_FALSE(isError(10)) << answer(10).dump();
}

TEST_F(McpBridgeProgramTest, TheInterfaceToolsOpenListCaptureAndTypeIntoTheProgram)
{
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    const int mcpPort = vsl::test::FreeLoopbackPort(), httpPort = vsl::test::FreeLoopbackPort();
    // The token from a file only this user reads, kept out of the process list.
    const fs::path tokenFile = m_dir / "token";
    std::ofstream(tokenFile) << kBridgeToken << "\n";
    fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    LaunchWithDump(R"(,"onboardingDone":true)", {Program().string(), "--profile", (m_dir / "profile").string(),
                                                 "--mcp-port", std::to_string(mcpPort), "--mcp-token-file",
                                                 tokenFile.string(), "--http-port", std::to_string(httpPort)});
    const std::string snippet =
        vsl::ui::PreferencesModel::McpConfigSnippet(vsl::test::BuiltBridgeScript().string(), mcpPort, kBridgeToken);
    const auto session = [&](const std::string& name, const Json& steps) {
        Json report = vsl::test::RunBridgeSession(m_dir / "session" / name, snippet, Json{{"steps", steps}});
        EXPECT_FALSE(report.contains("fatal")) << report.value("fatal", "");
        for (const Json& step : report.value("steps", Json::array()))
            EXPECT_TRUE(step.contains("ok") && !step["ok"].value("isError", true)) << step.dump().substr(0, 2000);
        return report;
    };
    // The tool server answers once the program is up.
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = vsl::test::RunBridgeSession(
                m_dir / "session" / "up", snippet,
                Json{{"steps", Json::array({Json{{"do", "call"}, {"name", "get_status"}}})}});
            return status.contains("steps") && !status["steps"][0]["ok"].value("isError", true);
        },
        60s))
        << status.dump();

    // The Log window opened by name is listed among the open windows of the next frame.
    const Json opened =
        session("open", Json::array({Json{{"do", "call"}, {"name", "open_window"}, {"args", {{"window", "Log"}}}},
                                     Json{{"do", "call"}, {"name", "list_windows"}, {"args", {{"openOnly", true}}}}}));
    const Json listed = Json::parse(Text(opened["steps"][1]), nullptr, false);
    Json logRow;
    for (const Json& row : listed.value("windows", Json::array()))
        if (row.value("name", "") == "Log" && row.value("open", false)) logRow = row;
    ASSERT_TRUE(logRow.is_object()) << listed.dump().substr(0, 3000);
    EXPECT_EQ(listed.value("count", -1), static_cast<int>(listed["windows"].size()));

    // The whole window at 640 wide, against what the X server shows of the same window.
    const Json captured = session("capture", Json::array({Json{{"do", "call"},
                                                               {"name", "screenshot_app"},
                                                               {"args", {{"maxWidth", 640}}},
                                                               {"images", (m_dir / "app").string()}}}));
    const fs::path app = m_dir / "app_0.png";
    const fs::path root = m_dir / "root.png";
    ASSERT_EQ(std::system(("import -window root '" + root.string() + "'").c_str()), 0);
    EXPECT_EQ(vsl::testing::CommandOutput("identify -format '%m %w' '" + app.string() + "'"), "PNG 640")
        << Text(captured["steps"][0]);
    const Json shape = Json::parse(Text(captured["steps"][0]), nullptr, false);
    EXPECT_EQ(shape.value("sourceWidth", 0), 1500) << shape.dump();
    EXPECT_EQ(shape.value("downscaled", false), true) << shape.dump();
    // The screen's picture of the window, scaled the same way; RMSE as a fraction of full scale. The
    // Log window is left out of both, by one box drawn on both scaled pictures (a box scaled with
    // the picture would blur at its edges, and more so over a light part of the window): it shows
    // the capture's own log line a frame after the capture.
    ASSERT_TRUE(logRow.contains("rect")) << logRow.dump();
    const double scale = 640.0 / shape.value("sourceWidth", 1);
    const Json& rect = logRow["rect"];
    const auto box = [&](double factor) {
        return "-fill black -draw 'rectangle " + std::to_string(int(rect["x"].get<double>() * factor) - 2) + "," +
               std::to_string(int(rect["y"].get<double>() * factor) - 2) + " " +
               std::to_string(int((rect["x"].get<double>() + rect["w"].get<double>()) * factor) + 2) + "," +
               std::to_string(int((rect["y"].get<double>() + rect["h"].get<double>()) * factor) + 2) + "'";
    };
    const fs::path screen = Screenshots() / "mcp_screenshot_app_screen.png";
    ASSERT_EQ(
        std::system(("convert '" + root.string() + "' -crop " + std::to_string(shape.value("sourceWidth", 0)) + "x" +
                     std::to_string(shape.value("sourceHeight", 0)) + "+" + std::to_string(vsl::test::kWindowX) + "+" +
                     std::to_string(vsl::test::kWindowY) + " +repage -filter Box -resize 640x" +
                     std::to_string(shape.value("height", 0)) + "! " + box(scale) + " '" + screen.string() + "'")
                        .c_str()),
        0);
    const std::string rmse =
        vsl::testing::CommandOutput("convert '" + app.string() + "' " + box(scale) +
                                    " png:- | compare -metric RMSE png:- '" + screen.string() + "' null: 2>&1");
    const size_t open = rmse.find('(');
    ASSERT_NE(open, std::string::npos) << rmse;
    EXPECT_LT(std::stod(rmse.substr(open + 1)), 0.03) << rmse;
    std::filesystem::copy_file(app, Screenshots() / "mcp_screenshot_app.png",
                               std::filesystem::copy_options::overwrite_existing);

    // Text typed into the Debugger Console is in its input line and in a picture of the window.
    const Json typed = session(
        "type", Json::array({Json{{"do", "call"}, {"name", "open_window"}, {"args", {{"window", "Debugger Console"}}}},
                             Json{{"do", "call"},
                                  {"name", "screenshot_window"},
                                  {"args", {{"window", "Debugger Console"}, {"maxWidth", 0}}},
                                  {"images", (m_dir / "before").string()}},
                             Json{{"do", "call"}, {"name", "ui_type_text"}, {"args", {{"text", "? $1234+1"}}}},
                             Json{{"do", "call"},
                                  {"name", "screenshot_window"},
                                  {"args", {{"window", "Debugger Console"}, {"maxWidth", 0}}},
                                  {"images", (m_dir / "after").string()}}}));
    EXPECT_TRUE(WaitFor([&] {
        return ReadText(m_dir / "dump" / "console.txt").find("? $1234+1") != std::string::npos;
    })) << ReadText(m_dir / "dump" / "console.txt");
    const std::string differs = vsl::testing::CommandOutput("compare -metric AE '" + (m_dir / "before_0.png").string() +
                                                            "' '" + (m_dir / "after_0.png").string() + "' null: 2>&1");
    EXPECT_GT(std::atoi(differs.c_str()), 50) << differs;
    std::filesystem::copy_file(m_dir / "after_0.png", Screenshots() / "mcp_screenshot_console_typed.png",
                               std::filesystem::copy_options::overwrite_existing);
}
