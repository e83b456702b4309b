// The real program's local servers under its own Xvfb, driven with curl as an assistant's bridge
// and a build script would: who is refused and with which text, the catalogue, tool calls, the
// load and run requests (a hunk program sent by a build script runs on the Amiga), 200 calls from eight clients at once, and the MCP
// Activity window listing the calls (screenshots kept; its Clear button pressed with the pointer); a
// sector the console wrote kept in the profile when the program is ended from outside.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/documents/LocalHttpServer.h"
#include "tests/mcp_client/BridgeSession.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr const char* kToken = "5e1f0c2a9b8d7e6f5a4b3c2d1e0f9a8b";
// The program's window on the screen, and the MCP Activity window's Clear button from that window's
// top left corner.
constexpr int kProgramX = 20;
constexpr int kProgramY = 20;
constexpr int kClearX = 42;
constexpr int kClearY = 41;

struct Reply {
    int status = 0;  // 0 when curl got no answer
    std::string body;
};

class McpProgramTest : public vsl::test::WalkFixture {
protected:
    McpProgramTest() : WalkFixture("vsl_mcpprog", {"profile", "bodies", "dump"}) {}

    std::string Missing() const override
    {
        return std::system("command -v curl >/dev/null && command -v jq >/dev/null") == 0 ? ""
                                                                                          : "curl and jq are needed";
    }

    // The settings members in `extra` are added to the walk's own.
    void StartProgram(const Json& extra = Json::object())
    {
        m_mcpPort = vsl::test::FreeLoopbackPort();
        m_httpPort = vsl::test::FreeLoopbackPort();
        ASSERT_GT(m_mcpPort, 0);
        ASSERT_GT(m_httpPort, 0);
        Json prefs{{"windowWidth", 1200},      {"windowHeight", 760},    {"windowX", 20},          {"windowY", 20},
                   {"screenProfile", "hires"}, {"onboardingDone", true}, {"showMcpActivity", true}};
        prefs.update(extra);
        for (const char* window : {"showBlock", "showBlockDetails", "showDiskBitmap", "showBlockTypeMap", "showNdosMap",
                                   "showBlockChangeMap"})
            prefs[window] = false;
        std::ofstream(m_dir / "profile" / "user_prefs.json") << prefs.dump();
        std::vector<std::string> environment = Environment();
        // The program writes what its windows showed (here the MCP Activity window) for the checks.
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.workdir = m_dir.string();
        const std::vector<std::string> args{Program().string(),
                                            "--profile",
                                            (m_dir / "profile").string(),
                                            "--mcp-port",
                                            std::to_string(m_mcpPort),
                                            "--http-port",
                                            std::to_string(m_httpPort),
                                            "--mcp-token",
                                            kToken};
        int error = 0;
        ASSERT_TRUE(m_program.Spawn(args, options, error)) << error;
        WatchPointer();
        Reply last;
        ASSERT_TRUE(WaitFor(
            [&] {
                last = Curl("-H 'X-Vislanto-Token: " + std::string(kToken) + "' " + Mcp("/tools"));
                return last.status == 200;
            },
            60s))
            << "the tool server never answered; last: " << last.status << " " << last.body;
    }

    std::string Mcp(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_mcpPort) + path; }
    std::string Api(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_httpPort) + path; }
    // A body written to a file, so that no shell quoting touches it.
    std::string Body(const std::string& text)
    {
        const fs::path file = m_dir / "bodies" / (std::to_string(++m_bodies) + ".json");
        std::ofstream(file, std::ios::binary) << text;
        return "--data-binary @'" + file.string() + "'";
    }
    static Reply Curl(const std::string& arguments)
    {
        const std::string out =
            vsl::test::Shell("curl -s --max-time 30 -w '\\n%{http_code}' " + arguments + " 2>/dev/null");
        Reply reply;
        const size_t split = out.rfind('\n');
        if (split == std::string::npos) return reply;
        reply.body = out.substr(0, split);
        reply.status = std::atoi(out.c_str() + split + 1);
        return reply;
    }
    Reply Tool(const std::string& call, const std::string& token = kToken)
    {
        return Curl("-H 'X-Vislanto-Token: " + token + "' " + Body(call) + " " + Mcp("/tool"));
    }

    // The MCP Activity window's rows and last tool as its last frame drew them.
    std::pair<int, std::string> Activity() const
    {
        std::pair<int, std::string> shown{-1, ""};
        for (const std::string& line : {std::string("rows"), std::string("last")}) {
            const std::string text = ReadText(m_dir / "dump" / "mcp_activity.txt");
            const size_t at = text.find(line + "\t");
            if (at == std::string::npos) return shown;
            const std::string value = text.substr(at + line.size() + 1, text.find('\n', at) - at - line.size() - 1);
            if (line == "rows")
                shown.first = std::atoi(value.c_str());
            else
                shown.second = value;
        }
        return shown;
    }
    bool WaitForActivity(const std::function<bool(int rows, const std::string& last)>& shown)
    {
        return WaitFor([&] {
            const auto [rows, last] = Activity();
            return shown(rows, last);
        });
    }

    int m_mcpPort = 0;
    int m_httpPort = 0;
    int m_bodies = 0;
};

}  // namespace

TEST_F(McpProgramTest, ClientsAreCheckedCallsAnsweredAndTheActivityWindowListsThem)
{
    StartProgram();
    std::string nearMiss = kToken;
    nearMiss.back() = 'c';

    // Who gets in.
    EXPECT_EQ(Curl(Mcp("/tools")).status, 401);
    EXPECT_EQ(Curl("-H 'X-Vislanto-Token: wrong' " + Mcp("/tools")).status, 401);
    const Reply nearly = Tool(R"({"name":"get_status"})", nearMiss);
    EXPECT_EQ(nearly.status, 401);
    EXPECT_EQ(nearly.body, R"({"error":"unauthorized"})");
    EXPECT_EQ(Curl("'" + Mcp("/tools?token=") + kToken + "'").status, 401);
    const Reply rebound = Curl("-H 'Host: evil.example' -H 'X-Vislanto-Token: " + std::string(kToken) + "' " +
                               Body(R"({"name":"get_status"})") + " " + Mcp("/tool"));
    EXPECT_EQ(rebound.status, 403);
    EXPECT_EQ(rebound.body, R"({"error":"host not allowed"})");
    EXPECT_EQ(
        Curl("-H 'Origin: https://evil.example' -H 'X-Vislanto-Token: " + std::string(kToken) + "' " + Mcp("/tools"))
            .status,
        403);

    // The catalogue, as jq counts it: every tool but the private ones.
    EXPECT_EQ(vsl::test::Shell("curl -s -H 'X-Vislanto-Token: " + std::string(kToken) + "' " + Mcp("/tools") +
                               " | jq length"),
              "187\n");

    // Calls and their texts.
    const Reply status = Tool(R"({"name":"get_status"})");
    ASSERT_EQ(status.status, 200) << status.body;
    const Json statusJson = Json::parse(status.body, nullptr, false);
    EXPECT_EQ(statusJson.value("appVersion", ""), "0.9.3") << status.body;
    EXPECT_EQ(statusJson.value("consoleVersion", ""), "0.3") << status.body;
    EXPECT_TRUE(statusJson.contains("frameCount")) << status.body;
    EXPECT_EQ(Tool(R"({"name":"no_such_tool"})").body, R"({"error":"unknown tool: no_such_tool"})");
    EXPECT_EQ(Tool(R"({"name":"read_memory","args":{"addr":0,"length":4}})").body,
              R"({"error":"unknown argument `length` for read_memory; it takes: addr, len"})");
    const Reply badJson = Tool(R"({"name":)");
    EXPECT_EQ(badJson.status, 400);
    EXPECT_EQ(badJson.body.rfind(R"({"error":"invalid JSON: )", 0), 0u) << badJson.body;
    // The console answers through the tool server as it answers the user; what it refuses is an error.
    EXPECT_EQ(Tool(R"({"name":"exec_console","args":{"cmd":"r"}})").body,
              R"({"error":"Error: emulator not running","output":"Error: emulator not running"})");
    EXPECT_EQ(Tool(R"({"name":"list_documents"})").body, R"({"documents":[]})");
    // A breakpoint set without a machine is the debugger's own, held until a machine starts.
    const Reply added = Tool(R"({"name":"add_breakpoint","args":{"addr":"$fc0000"}})");
    EXPECT_NE(added.body.find(R"("note":"the emulator is not running; the breakpoint is held by the host)"),
              std::string::npos)
        << added.body;
    EXPECT_NE(Tool(R"({"name":"list_breakpoints"})").body.find(R"("addr":"00FC0000")"), std::string::npos);
    // A label set by the assistant is the debugger's: kept in the profile's annotation file.
    EXPECT_EQ(Tool(R"({"name":"set_label","args":{"addr":"$fc00d2","text":"rom_entry"}})").body,
              R"({"addr":"00FC00D2","ok":true})");
    EXPECT_EQ(Tool(R"({"name":"get_annotations"})").body,
              R"({"annotations":[{"addr":"00FC00D2","label":"rom_entry"}]})");
    EXPECT_EQ(vsl::test::Shell("jq -c '.[0].label' '" + (m_dir / "profile" / "memory_annotations.json").string() + "'"),
              "\"rom_entry\"\n");
    // So is a label typed in the console (checked again after a restart at the end).
    EXPECT_EQ(Tool(R"({"name":"exec_console","args":{"cmd":"TL 1000 \"main\""}})").body,
              R"({"output":"Labelled $00001000: main"})");
    // Named states live in the profile; without a running machine there is nothing to save.
    EXPECT_EQ(Tool(R"({"name":"list_states"})").body,
              Json({{"directory", (m_dir / "profile" / "states").string()}, {"states", Json::array()}}).dump());
    EXPECT_EQ(Tool(R"({"name":"save_state","args":{"name":"boot"}})").body, R"({"error":"emulator not running"})");

    // 10 MiB is refused before it is read, and the server goes on answering.
    const fs::path big = m_dir / "bodies" / "big.json";
    std::ofstream(big, std::ios::binary) << R"({"name":"get_status","args":{"pad":")" << std::string(10u << 20, 'a')
                                         << "\"}}";
    const Reply huge = Curl("-H 'X-Vislanto-Token: " + std::string(kToken) + "' --data-binary @'" + big.string() +
                            "' " + Mcp("/tool"));
    EXPECT_TRUE(huge.status == 413 || huge.status == 0) << huge.status << " " << huge.body.substr(0, 200);
    EXPECT_EQ(Tool(R"({"name":"get_status"})").status, 200);

    // The load and run requests: the status answers; without the token both are refused first, and
    // a run of a program that is not there is refused (loads are downloaded at the end of the walk).
    const Reply api = Curl(Api("/api/status"));
    EXPECT_EQ(api.status, 200);
    EXPECT_EQ(api.body, R"({"application":"Vislanto","paused":false,"programLoaded":false,"running":false,)"
                        R"("sectionMap":false,"segments":0,"status":"ok"})");
    const std::string json = "-H 'Content-Type: application/json' ";
    const std::string load = Body(R"({"fileUrl":"http://127.0.0.1:)" + std::to_string(m_mcpPort) + R"(/disk.adf"})");
    EXPECT_EQ(Curl(json + load + " " + Api("/api/load")).body, R"({"error":"unauthorized"})");
    const Reply refusedRun =
        Curl(json + "-H 'X-Vislanto-Token: " + kToken + "' " +
             Body(Json{{"program", (m_dir / "no-such-program").string()}}.dump()) + " " + Api("/api/run"));
    EXPECT_EQ(refusedRun.status, 404) << refusedRun.body;
    EXPECT_EQ(refusedRun.body, R"({"error":"program does not exist"})");
    EXPECT_EQ(Tool(R"({"name":"list_documents"})").body, R"({"documents":[]})");

    // 200 calls from 8 clients at once, 25 each over one kept-alive connection: every one answered.
    const std::string listCall = Body(R"({"name":"list_documents"})");
    std::vector<int> answered(8, 0);
    std::vector<std::thread> clients;
    for (int client = 0; client < 8; ++client) {
        clients.emplace_back([&, client] {
            std::string urls;
            for (int call = 0; call < 25; ++call) urls += " " + Mcp("/tool");
            const std::string out = vsl::test::Shell(
                "curl -s --max-time 60 -H 'X-Vislanto-Token: " + std::string(kToken) + "' " + listCall + urls);
            for (size_t at = out.find(R"({"documents":[]})"); at != std::string::npos;
                 at = out.find(R"({"documents":[]})", at + 1))
                ++answered[client];
        });
    }
    for (std::thread& client : clients) client.join();
    int total = 0;
    for (int client = 0; client < 8; ++client) {
        EXPECT_EQ(answered[client], 25) << "client " << client;
        total += answered[client];
    }
    EXPECT_EQ(total, 200);

    // The window lists the calls; Clear empties it, and the next call is its one row.
    EXPECT_TRUE(WaitForActivity([](int rows, const std::string& last) {
        return rows >= 200 && last == "list_documents";
    })) << Activity().first
        << " " << Activity().second;
    EXPECT_TRUE(Screenshot("mcp_activity_calls.png"));
    const DrawnWindow activity = WindowDrawn(m_dir / "dump", "McpActivity");
    ASSERT_GT(activity.width, 0) << ReadText(m_dir / "dump" / "windows.txt");
    // The Amiga's window opens beside the Documents panel in front of the windows that came back: a
    // click on the part of this one's title bar that shows brings it forward first.
    ASSERT_TRUE(ClickInWindow(m_dir / "dump", "McpActivity", kProgramX + activity.x + kClearX,
                              kProgramY + activity.y + kClearY, kProgramX, kProgramY))
        << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_TRUE(WaitForActivity([](int rows, const std::string&) { return rows == 0; })) << Activity().first;
    EXPECT_EQ(Tool(R"({"name":"get_status"})").status, 200);
    EXPECT_TRUE(WaitForActivity([](int rows, const std::string& last) { return rows == 1 && last == "get_status"; }))
        << Activity().first << " " << Activity().second;
    EXPECT_TRUE(Screenshot("mcp_activity_cleared.png"));

    // A web page's load request of a disk image on a local web server becomes a document of its
    // own, whose file list names the release and links to its page (looked at in the screenshot).
    std::ifstream in(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", std::ios::binary);
    vsl::test::LocalHttpServer web(
        std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    const Json release = {
        {"fileUrl", web.Url("/disk.adf")}, {"releaseName", "Enigma"}, {"groupName", "Phenomena"}, {"demozooId", 3180}};
    const Reply loaded =
        Curl(json + "-H 'X-Vislanto-Token: " + kToken + "' " + Body(release.dump()) + " " + Api("/api/load"));
    EXPECT_EQ(loaded.status, 200) << loaded.body;
    std::string documents;
    EXPECT_TRUE(WaitFor([&] {
        documents = Tool(R"({"name":"list_documents"})").body;
        return documents.find("disk.adf") != std::string::npos;
    })) << documents;
    // The assistant reads the downloaded disk's files from the image itself.
    std::string listing;
    EXPECT_TRUE(WaitFor([&] {
        listing = Tool(R"({"name":"list_disk_files","args":{"path":"dir_2"}})").body;
        return listing.find(R"("path":"dir_2/blue2c.gif")") != std::string::npos;
    })) << listing;
    EXPECT_NE(listing.find(R"("volume":"ffs_cache")"), std::string::npos) << listing;
    // Every name it lists reads back by that name, "français" (Latin-1 on the disk) among them.
    const Json everything = Json::parse(Tool(R"({"name":"list_disk_files","args":{"limit":0}})").body, nullptr, false);
    ASSERT_TRUE(everything.contains("files")) << everything.dump().substr(0, 300);
    int read = 0;
    bool french = false;
    for (const Json& file : everything["files"]) {
        if (file.value("isDir", true) || file.value("kind", "") != "file") continue;
        const std::string path = file.value("path", "");
        french = french || path.find("fran\u00e7ais") != std::string::npos;
        const Json got =
            Json::parse(Tool(Json{{"name", "read_disk_file"}, {"args", {{"path", path}}}}.dump()).body, nullptr, false);
        EXPECT_EQ(got.value("fileSize", -1), file.value("size", -2)) << path << ": " << got.dump().substr(0, 300);
        EXPECT_EQ(got.value("path", ""), path);
        ++read;
    }
    EXPECT_GE(read, 9);
    EXPECT_TRUE(french) << everything.dump().substr(0, 2000);
    EXPECT_TRUE(Screenshot("load_request_release.png"));

    // The labels outlive the program: killed and started again on the same profile, the console lists
    // the label it was given and the assistant's.
    m_program.Kill();
    m_program.WaitForExit();
    m_program.Reap();
    StartProgram();
    const std::string tags = Tool(R"({"name":"exec_console","args":{"cmd":"TMS"}})").body;
    EXPECT_NE(tags.find("$00001000  main "), std::string::npos) << tags;
    EXPECT_NE(tags.find("$00FC00D2  rom_entry "), std::string::npos) << tags;
}

TEST_F(McpProgramTest, ARunRequestRunsTheHunkProgramOnTheAmiga)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"gdbtest"}); !missing.empty())
        GTEST_SKIP() << missing;
    StartProgram();
    // The program says "gdbtest: round N" through KPrintF once it runs; a rule stops the machine there.
    ASSERT_NE(Tool(R"({"name":"add_kprintf_breakpoint","args":{"text":"gdbtest: round","match":"prefix"}})")
                  .body.find(R"("ok":true)"),
              std::string::npos);
    const std::string json = "-H 'Content-Type: application/json' ";
    const Reply run =
        Curl(json + "-H 'X-Vislanto-Token: " + kToken + "' " +
             Body(Json{{"program", std::string(VSL_DISK_PROGRAMS) + "/gdbtest"}}.dump()) + " " + Api("/api/run"));
    ASSERT_EQ(run.status, 202) << run.body;
    EXPECT_EQ(run.body, R"({"status":"accepted"})");
    Json status;
    EXPECT_TRUE(WaitFor(
        [&] {
            status = Json::parse(Tool(R"({"name":"get_status"})").body, nullptr, false);
            return status.is_object() && status.contains("lastKprintfMatch") &&
                   status["lastKprintfMatch"].value("text", "") == "gdbtest: round";
        },
        180s))
        << "the program never said its round; last status: " << status.dump();
    EXPECT_EQ(status["lastKprintfMatch"].value("line", "").rfind("gdbtest: round ", 0), 0u) << status.dump();
    const Reply api = Curl(Api("/api/status"));
    EXPECT_NE(api.body.find(R"("running":true)"), std::string::npos) << api.body;
    EXPECT_TRUE(Screenshot("api_run_program.png"));

    // With the CPU trace on, one more frame run from the break: the profile tool and the console's
    // PROFILE answer from the same traced frame (the machine stays paused between the two), and the
    // live call stack of both starts at the halted PC. The trap stopped the machine at the line's call,
    // inside its frame; without the rule, the step runs that frame to its end rather than stopping at the
    // program's next round.
    EXPECT_NE(Tool(R"({"name":"clear_kprintf_breakpoints"})").body.find(R"("ok":true)"), std::string::npos);
    EXPECT_NE(Tool(R"({"name":"set_cpu_trace","args":{"enabled":true}})").body.find(R"("cpuTrace":true)"),
              std::string::npos);
    EXPECT_NE(Tool(R"({"name":"step_frame"})").body.find(R"("ok":true)"), std::string::npos);
    Json profile;
    ASSERT_TRUE(WaitFor(
        [&] {
            profile =
                Json::parse(Tool(R"({"name":"get_profile","args":{"view":"instr","limit":3}})").body, nullptr, false);
            return profile.is_object() && profile.value("available", false);
        },
        60s))
        << "no traced frame; last answer: " << profile.dump();
    ASSERT_EQ(profile["instructions"].size(), 3u) << profile.dump();
    EXPECT_EQ(profile["truncated"], true) << profile.dump();
    const Json console = Json::parse(Tool(R"({"name":"exec_console","args":{"cmd":"PROFILE INSTR 3"}})").body);
    const std::string printed = console.value("output", "");
    EXPECT_NE(printed.find("Instruction profile - top 3 by cycles (" +
                           std::to_string(profile["totalCycles"].get<uint32_t>()) + " CCK total)"),
              std::string::npos)
        << printed << "\n"
        << profile.dump();
    for (const Json& row : profile["instructions"])
        EXPECT_NE(printed.find("$" + row["pc"].get<std::string>() + "  "), std::string::npos) << printed;

    const Json stack = Json::parse(Tool(R"({"name":"get_profile","args":{"view":"callstack"}})").body);
    ASSERT_EQ(stack.value("liveAvailable", false), true) << stack.dump();
    ASSERT_FALSE(stack["liveStack"].empty()) << stack.dump();
    const std::string pc = stack["liveStack"][0]["pc"].get<std::string>();
    const Json registers = Json::parse(Tool(R"({"name":"get_registers"})").body, nullptr, false);
    EXPECT_EQ(registers.value("pc", ""), pc) << registers.dump();
    const std::string consoleStack =
        Json::parse(Tool(R"({"name":"exec_console","args":{"cmd":"CS LIVE"}})").body).value("output", "");
    EXPECT_NE(consoleStack.find("  0  $" + pc + "  "), std::string::npos) << consoleStack << "\n" << stack.dump();

    // STACK lists the longwords read_memory reads at A7.
    const std::string sp = registers["a"][7].get<std::string>();
    const Json words =
        Json::parse(Tool(R"({"name":"read_memory","args":{"addr":"$)" + sp + R"(","len":8}})").body, nullptr, false);
    const std::string hex = words.value("hex", "");
    ASSERT_EQ(hex.size(), 16u) << words.dump();
    const std::string dumped =
        Json::parse(Tool(R"({"name":"exec_console","args":{"cmd":"STACK 2"}})").body).value("output", "");
    EXPECT_NE(dumped.find("A7+000  $" + sp + "  $" + hex.substr(0, 8) + "  "), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("A7+004  $"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("  $" + hex.substr(8, 8) + "  "), std::string::npos) << dumped;

    // A memory dump through a tool lands by name in the profile's dumps folder, holding what read_memory
    // read; a name that climbs out of it is refused and writes nothing.
    const uint32_t top = uint32_t(std::stoul(sp, nullptr, 16));
    const auto save = [&](const std::string& name) {
        const Json args{{"arguments", name + fmt::format(",{:X} {:X}", top, top + 7)}};
        return Json::parse(Tool(Json{{"name", "save_memory_file"}, {"args", args}}.dump()).body, nullptr, false);
    };
    EXPECT_EQ(save("stack.bin").value("output", ""), "8 bytes saved.");
    EXPECT_EQ(vsl::test::Shell("xxd -p -u '" + (m_dir / "profile" / "memory-dumps" / "stack.bin").string() + "'"),
              hex + "\n");
    EXPECT_EQ(save("../../escaped.bin").value("output", "").rfind("Error: ", 0), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "escaped.bin"));
    EXPECT_FALSE(fs::exists(m_dir / "profile" / "escaped.bin"));

    // The sound tools answer from the running machine; a recording goes by name into the recordings folder.
    EXPECT_EQ(Json::parse(Tool(R"({"name":"get_paula_state"})").body, nullptr, false).contains("channels"), true);
    // The built-in core has the Paula tap, though the Audio window is closed and nothing was recorded.
    EXPECT_EQ(Json::parse(Tool(R"({"name":"get_paula_state"})").body, nullptr, false).value("traceAvailable", false),
              true);
    const std::string paula = Tool(R"({"name":"exec_console","args":{"cmd":"PAULA"}})").body;
    EXPECT_EQ(paula.find("Core has no Paula tap"), std::string::npos) << paula;
    EXPECT_NE(paula.find("No samples recorded this frame"), std::string::npos) << paula;
    EXPECT_EQ(Json::parse(Tool(R"({"name":"get_audio_stats"})").body, nullptr, false).contains("taps"), true);
    EXPECT_NE(Tool(R"({"name":"start_audio_record","args":{"path":"../walk.wav"}})").body.find("error"),
              std::string::npos);
    EXPECT_NE(
        Tool(R"({"name":"start_audio_record","args":{"path":"walk.wav","tap":"core"}})").body.find(R"("ok":true)"),
        std::string::npos);
    EXPECT_NE(Tool(R"({"name":"step_frame"})").body.find(R"("ok":true)"), std::string::npos);
    EXPECT_NE(Tool(R"({"name":"stop_audio_record"})").body.find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(vsl::test::Shell("sox --i -c '" + (m_dir / "profile" / "recordings" / "walk.wav").string() + "'"), "2\n");
    EXPECT_FALSE(fs::exists(m_dir / "profile" / "walk.wav"));
    // The disk break reaches the program's breakpoint registry, and leaves it.
    EXPECT_EQ(Tool(R"({"name":"add_disk_breakpoint","args":{"track":81,"access":"read"}})").body,
              R"({"access":"read","cyl":40,"ok":true,"side":1})");
    EXPECT_EQ(Tool(R"({"name":"remove_disk_breakpoint"})").body, R"({"ok":true})");

    // A reset starts a new machine: the trace history and the DOS-call rules of the one before are
    // gone, and so is the breakpoint a rule had on its library entry.
    const auto call = [&](const std::string& body) { return Json::parse(Tool(body).body, nullptr, false); };
    EXPECT_EQ(call(R"({"name":"configure_cpu_trace_history","args":{"enabled":true}})").value("enabled", false), true);
    EXPECT_NE(Tool(R"({"name":"step_frame"})").body.find(R"("ok":true)"), std::string::npos);
    const Json traced = call(R"({"name":"get_cpu_trace","args":{"limit":1,"newestFirst":true}})");
    ASSERT_TRUE(traced.contains("matches") && traced["matches"].size() == 1u) << traced.dump();
    const Json rule =
        call(R"({"name":"add_dos_breakpoint","args":{"function":"Open","nameMatch":"nothing-opens-me"}})");
    ASSERT_EQ(rule.value("ok", false), true) << rule.dump();
    const std::string entry = rule.value("entryPc", "$").substr(1);
    ASSERT_NE(Tool(R"({"name":"list_breakpoints"})").body.find(R"("addr":")" + entry + R"(")"), std::string::npos);
    const Json reset = call(R"({"name":"reset_emulator"})");
    EXPECT_NE(reset.dump().find("Resetting"), std::string::npos) << reset.dump();
    // The new machine runs on: whatever the history holds now is from its frames (its oldest record
    // after the newest of the machine before), none from before.
    const Json after = call(R"({"name":"get_cpu_trace","args":{"limit":1}})");
    if (after.value("available", false)) {
        ASSERT_EQ(after["matches"].size(), 1u) << after.dump();
        EXPECT_GT(after["matches"][0].value("frame", 0), traced["matches"][0].value("frame", 0)) << after.dump();
    }
    EXPECT_EQ(call(R"({"name":"list_dos_breakpoints"})").value("count", -1), 0);
    const std::string left = Tool(R"({"name":"list_breakpoints"})").body;
    EXPECT_EQ(left.find(R"("addr":")" + entry + R"(")"), std::string::npos) << left;
}

namespace {

// The arguments a tool of the table is called with: a value its service acts on, so that the answer
// comes from the service and not from an argument check. Tools not named here get their required
// arguments from their schema (see TableArguments).
const std::map<std::string, Json>& TableOverrides()
{
    static const std::map<std::string, Json> overrides = [] {
        std::map<std::string, Json> table;
        table["read_memory"] = Json{{"addr", "$FC0000"}, {"len", 16}};
        table["disassemble"] = Json{{"addr", "$FC00D2"}, {"count", 2}};
        table["disassemble_copper"] = Json{{"source", "COP1"}, {"count", 4}};
        table["write_memory"] = Json{{"addr", "$7FF00"}, {"hex", "00"}};
        table["write_custom_register"] = Json{{"reg", "COLOR00"}, {"value", "$0000"}};
        table["run_until_frame"] = Json{{"frame", 1}};
        table["set_cpu_trace"] = Json{{"enabled", true}};
        table["configure_cpu_trace_history"] = Json{{"enabled", true}};
        table["find_in_trace"] = Json{{"mode", "filter"}, {"limit", 1}};
        table["get_cpu_trace"] = Json{{"limit", 1}};
        table["snapshot_memory"] = Json{{"name", "table_a"}};
        table["diff_snapshots"] = Json{{"a", "table_a"}, {"b", "table_a"}};
        table["delete_memory_snapshot"] = Json{{"name", "table_a"}};
        table["save_state"] = Json{{"name", "table"}};
        table["load_state"] = Json{{"name", "table"}};
        table["delete_state"] = Json{{"name", "table"}};
        table["start_audio_record"] = Json{{"path", "table.wav"}};
        table["add_disk_breakpoint"] = Json{{"access", "any"}, {"track", 0}};
        table["add_watchpoint"] = Json{{"addr", "$7FF00"}};
        table["add_breakpoint"] = Json{{"addr", "$FC00D2"}};
        table["remove_breakpoint"] = Json{{"addr", "$FC00D2"}};
        table["add_kprintf_breakpoint"] = Json{{"text", "never said"}};
        table["set_label"] = Json{{"addr", "$FC00D2"}, {"text", "table"}};
        table["set_comment"] = Json{{"addr", "$FC00D2"}, {"text", "table"}};
        table["set_block"] = Json{{"addr", "$FC00D2"}, {"text", "table"}};
        table["remove_annotation"] = Json{{"addr", "$FC00D2"}};
        table["describe_address"] = Json{{"addr", "$FC00D2"}};
        table["type_text"] = Json{{"text", "a"}};
        table["press_key"] = Json{{"key", "space"}};
        table["click_mouse"] = Json{{"button", "left"}};
        table["set_joystick"] = Json{{"port", 1}};
        table["add_dos_breakpoint"] = Json{{"function", "Open"}};
        table["trace_library_calls"] = Json{{"limit", 1}};
        table["exec_console"] = Json{{"cmd", "R"}};
        table["get_profile"] = Json{{"view", "instr"}, {"limit", 1}};
        table["focus_window"] = Json{{"window", "MCP Activity"}};
        table["set_window_open"] = Json{{"window", "MCP Activity"}, {"open", true}};
        table["capture_window"] = Json{{"window", "MCP Activity"}};
        table["ui_input"] = Json{{"type", "mouse_move"}, {"x", 5}, {"y", 5}};
        table["save_workspace"] = Json{{"name", "table"}};
        table["load_workspace"] = Json{{"name", "table"}};
        table["set_screen_profile"] = Json{{"name", "hires"}};
        table["set_core_option"] = Json{{"key", "puae_floppy_speed"}, {"value", "100"}};
        return table;
    }();
    return overrides;
}

// Tools that change what the machine runs go last, in this order, so that every other tool meets AROS
// running.
const std::vector<std::string>& TableLastTools()
{
    static const std::vector<std::string> last{"load_state", "run_document", "close_document", "start", "stop"};
    return last;
}

// The tools of the table whose answer may still say that their service is missing, each with its reason.
const std::map<std::string, std::string>& TableAllowList()
{
    static const std::map<std::string, std::string> allowed = [] {
        std::map<std::string, std::string> table;
        return table;
    }();
    return allowed;
}

// A value of a schema property's type for a required argument the table does not name.
Json TableValue(const std::string& name, const Json& property)
{
    const Json type = property.value("type", Json("string"));
    const std::string first = type.is_array() ? type[0].get<std::string>() : type.get<std::string>();
    if (property.contains("enum") && !property["enum"].empty()) return property["enum"][0];
    if (first == "boolean") return false;
    if (first == "array") return Json::array();
    if (first == "object") return Json::object();
    if (first == "integer" || first == "number") return name == "frame" ? 1 : 0;
    if (name.find("addr") != std::string::npos) return "$FC00D2";
    if (name == "path") return "table";
    return "table";
}

// The refusal of a tool whose service is missing: its error, its "unavailable" hint or a console
// tool's "Error:" line says so. A listing that merely names something unavailable is an answer.
bool SaysServiceMissing(const Json& answer)
{
    if (!answer.is_object()) return false;
    std::string refusal = answer.value("error", std::string()) + "\n" + answer.value("hint", std::string());
    const std::string output = answer.value("output", std::string());
    if (output.rfind("Error:", 0) == 0) refusal += "\n" + output.substr(0, output.find('\n'));
    std::transform(refusal.begin(), refusal.end(), refusal.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* words : {"unavailable", "not wired up", "needs a running emulator", "need a running emulator",
                              "not available in this build", "no debug registry", "has no orlimar debug registry"})
        if (refusal.find(words) != std::string::npos) return true;
    return false;
}

Json TableArguments(const Json& tool)
{
    const std::string name = tool.value("name", "");
    if (const auto given = TableOverrides().find(name); given != TableOverrides().end()) return given->second;
    Json args = Json::object();
    const Json schema = tool.value("inputSchema", Json::object());
    for (const Json& required : schema.value("required", Json::array())) {
        const std::string key = required.get<std::string>();
        args[key] = TableValue(key, schema["properties"].value(key, Json::object()));
    }
    return args;
}

}  // namespace

// Every tool of the catalogue, called with AROS running: none answers that its service is missing
// ("unavailable", "not wired up", "needs a running emulator" and their kin), unless the allow-list names
// why; and an allowed tool that reaches its service fails the test until it leaves the list.
TEST_F(McpProgramTest, EveryCatalogueToolReachesItsServiceWhileAmigaRuns)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"gdbtest"}); !missing.empty())
        GTEST_SKIP() << missing;
    StartProgram();
    // The program says its round through KPrintF once AROS has booted and runs it.
    ASSERT_NE(Tool(R"({"name":"add_kprintf_breakpoint","args":{"text":"gdbtest: round","match":"prefix"}})")
                  .body.find(R"("ok":true)"),
              std::string::npos);
    const Reply run =
        Curl("-H 'Content-Type: application/json' -H 'X-Vislanto-Token: " + std::string(kToken) + "' " +
             Body(Json{{"program", std::string(VSL_DISK_PROGRAMS) + "/gdbtest"}}.dump()) + " " + Api("/api/run"));
    ASSERT_EQ(run.status, 202) << run.body;
    Json status;
    ASSERT_TRUE(WaitFor(
        [&] {
            status = Json::parse(Tool(R"({"name":"get_status"})").body, nullptr, false);
            return status.is_object() && status.contains("lastKprintfMatch");
        },
        180s))
        << "AROS never ran the program; last status: " << status.dump();
    Tool(R"({"name":"clear_kprintf_breakpoints"})");
    Tool(R"({"name":"resume"})");
    // A document for the document and disk tools, named as a file of the program's documents folder.
    fs::create_directories(m_dir / "profile" / "documents");
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", m_dir / "profile" / "documents" / "testffs.adf");
    ASSERT_NE(Tool(Json{{"name", "load_document"}, {"args", {{"path", "testffs.adf"}}}}.dump()).body.find("ok"),
              std::string::npos);

    const Json catalogue =
        Json::parse(vsl::test::Shell("curl -s -H 'X-Vislanto-Token: " + std::string(kToken) + "' " + Mcp("/tools")),
                    nullptr, false);
    ASSERT_TRUE(catalogue.is_array()) << catalogue.dump().substr(0, 300);
    std::vector<Json> order, last(TableLastTools().size());
    for (const Json& tool : catalogue) {
        const auto at = std::find(TableLastTools().begin(), TableLastTools().end(), tool.value("name", ""));
        if (at == TableLastTools().end())
            order.push_back(tool);
        else
            last[size_t(at - TableLastTools().begin())] = tool;
    }
    for (const Json& tool : last)
        if (tool.is_object()) order.push_back(tool);

    std::set<std::string> called;
    for (const Json& tool : order) {
        const std::string name = tool.value("name", "");
        called.insert(name);
        const Reply reply = Tool(Json{{"name", name}, {"args", TableArguments(tool)}}.dump());
        const bool missingService = SaysServiceMissing(Json::parse(reply.body, nullptr, false));
        // An allowed tool that now reaches its service leaves the list, so that the list stays current.
        if (TableAllowList().count(name) != 0) {
            EXPECT_TRUE(missingService) << name << " now reaches its service; take it off the allow-list: "
                                        << reply.body.substr(0, 300);
            continue;
        }
        EXPECT_EQ(reply.status, 200) << name << ": " << reply.body.substr(0, 300);
        EXPECT_FALSE(missingService) << name << " " << TableArguments(tool).dump() << ": " << reply.body.substr(0, 400);
    }
    // The allow-list names only tools of the catalogue, so that it shrinks as their services land.
    for (const auto& [name, reason] : TableAllowList()) {
        EXPECT_FALSE(reason.empty()) << name;
        EXPECT_EQ(called.count(name), 1u) << name;
    }
    EXPECT_GE(called.size(), 150u);
}

// Calls that fail with no machine or with arguments their tool does not take: each answers an error
// (what the bridge turns into isError) whose sentence names the cause, and the refused ones change
// nothing the program lists afterwards.
TEST_F(McpProgramTest, FailingCallsAnswerErrorsThatNameTheirCause)
{
    StartProgram();
    const std::string elf = std::string(VSL_DISK_PROGRAMS) + "/gdbtest.elf";
    const struct {
        Json call;
        std::string error;
    } cases[] = {
        // No machine.
        {{{"name", "add_dos_breakpoint"}, {"args", {{"function", "Open"}}}},
         "emulator not running: DOS breakpoints need a running machine"},
        {{{"name", "read_memory"}, {"args", {{"addr", 0}, {"len", 16}}}}, "emulator not running"},
        {{{"name", "disassemble"}, {"args", {{"addr", "$FC00D2"}, {"count", 2}}}}, "emulator not running"},
        {{{"name", "write_memory"}, {"args", {{"addr", "$100"}, {"hex", "00"}}}}, "emulator not running"},
        {{{"name", "snapshot_memory"}, {"args", {{"name", "none"}}}},
         "emulator not running: there is no memory to snapshot"},
        {{{"name", "rewind"}}, "emulator not running: frames are recorded while a machine runs"},
        {{{"name", "loop_frames"}, {"args", {{"start", 1}, {"end", 5}}}},
         "emulator not running: frames are recorded while a machine runs"},
        {{{"name", "diff_frames"}, {"args", {{"frameA", 1}, {"frameB", 2}}}},
         "emulator not running: frames are recorded while a machine runs"},
        // A program none of whose sections could be placed.
        {{{"name", "attach_symbols"}, {"args", {{"elf", elf}}}},
         "no section was placed: pass text (and data/bss) addresses, or run the program first so its bytes are in "
         "memory"},
        // Arguments out of range, missing or of the wrong type.
        {{{"name", "read_memory"}, {"args", {{"addr", 0}, {"len", -5}}}},
         "`len` of read_memory must be a whole number from 0 to 4294967295, not -5"},
        {{{"name", "read_memory"}, {"args", {{"addr", 0}, {"len", "16"}}}},
         "`len` of read_memory must be a whole number from 0 to 4294967295, not \"16\""},
        {{{"name", "disassemble"}, {"args", {{"addr", 0}, {"count", -1}}}},
         "`count` of disassemble must be a whole number from 0 to 4294967295, not -1"},
        {{{"name", "add_disk_breakpoint"}, {"args", {{"track", 3}}}}, "access is required: read, write or any"},
        {{{"name", "step"}, {"args", {{"count", "2"}}}}, "count must be an integer"},
        {{{"name", "get_cpu_trace"}, {"args", {{"limit", "x"}}}}, "limit must be an integer"},
        {{{"name", "find_in_trace"}, {"args", {{"limit", true}}}}, "limit must be an integer"},
        {{{"name", "trace_library_calls"}, {"args", {{"limit", "x"}}}}, "limit must be an integer"},
        {{{"name", "get_profile"}, {"args", {{"limit", "many"}}}},
         "`limit` of get_profile must be a whole number from -9223372036854775808 to 9223372036854775807, not "
         "\"many\""},
        // Console commands that take nothing, or one count, given something else.
        {{{"name", "set_bootblock_break"}, {"args", {{"arguments", "garbage"}}}},
         "set_bootblock_break takes no arguments; \"garbage\" was given"},
        {{{"name", "list_exec_tasks"}, {"args", {{"arguments", "x"}}}},
         "list_exec_tasks takes no arguments; \"x\" was given"},
        {{{"name", "get_kickstart_version"}, {"args", {{"arguments", "1 2"}}}},
         "get_kickstart_version takes no arguments; \"1 2\" was given"},
        {{{"name", "inspect_stack"}, {"args", {{"arguments", "zz"}}}},
         "inspect_stack takes at most one number (a count), not \"zz\""},
        {{{"name", "inspect_call_chain"}, {"args", {{"arguments", "4 5"}}}},
         "inspect_call_chain takes at most one number (a count), not \"4 5\""},
        // Calls that used to answer a success for what did not happen.
        {{{"name", "loop_frames"}, {"args", {{"playing", true}}}},
         "emulator not running: frames are recorded while a machine runs"},
        {{{"name", "screenshot"}}, "emulator not running: there is no picture to capture"},
        {{{"name", "deep_trainer"}, {"args", {{"arguments", "garbage"}}}}, "Error: TDS takes no arguments"},
        {{{"name", "deep_trainer"}, {"args", {{"variant", "TDC"}, {"arguments", "1 2"}}}},
         "Error: TDC takes no arguments"},
        {{{"name", "deep_trainer"}, {"args", {{"variant", "TDX"}, {"arguments", "now"}}}},
         "Error: TDX takes no arguments"},
    };
    for (const auto& c : cases) {
        const Reply reply = Tool(c.call.dump());
        EXPECT_EQ(reply.status, 200) << c.call.dump();
        const Json answer = Json::parse(reply.body, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << c.call.dump() << ": " << reply.body;
        EXPECT_EQ(answer.value("error", ""), c.error) << c.call.dump() << ": " << reply.body.substr(0, 400);
    }
    // Without a machine or a document the reverse-engineering tools answer that they cannot run yet.
    const struct {
        Json call;
        std::string hint;
    } unavailable[] = {
        {{{"name", "list_segments"}},
         "No AmigaDOS process is running, or its segment list is unreadable. Run a program from a booted disk and "
         "try again."},
        {{{"name", "list_disk_files"}}, "No disk document is open. Load one with load_document first."},
        {{{"name", "read_disk_file"}, {"args", {{"path", "s/startup-sequence"}}}},
         "No disk document is open. Load one with load_document first."},
        {{{"name", "find_disk_bytes"}, {"args", {{"text", "DOS"}}}},
         "No disk document is open. Load one with load_document first."},
    };
    for (const auto& c : unavailable) {
        const Json answer = Json::parse(Tool(c.call.dump()).body, nullptr, false);
        EXPECT_EQ(answer, (Json{{"available", false}, {"hint", c.hint}})) << c.call.dump();
    }
    // The refusals armed and recorded nothing: no breakpoint, no snapshot, no DOS rule.
    EXPECT_EQ(Tool(R"({"name":"list_breakpoints"})").body.find(R"("addr")"), std::string::npos);
    EXPECT_EQ(Json::parse(Tool(R"({"name":"list_memory_snapshots"})").body, nullptr, false).value("count", -1), 0);
    EXPECT_EQ(Json::parse(Tool(R"({"name":"list_dos_breakpoints"})").body, nullptr, false).value("count", -1), 0);
    // The same commands without arguments are taken.
    EXPECT_EQ(Json::parse(Tool(R"({"name":"get_kickstart_version"})").body, nullptr, false).contains("command"), true);
    EXPECT_EQ(Json::parse(Tool(R"({"name":"inspect_stack","args":{"arguments":"!4"}})").body, nullptr, false)
                  .value("command", ""),
              "STACK !4");
}

// A sector written with the console's WDS into an unlocked disk is a change of its document as any
// other is: the close tool refuses it without force, and the program ended from outside (its window
// destroyed by another X client, or SIGTERM from a desktop) ends by itself with status 0, asking
// nobody, and keeps the disk with the sector in the profile's "unsaved" folder. The copy differs from
// the user's file in that sector alone, unadf lists it as it lists the file, and the file is as it
// was. Before anything is open, a run of nothing is refused with its reason and starts no machine.
TEST_F(McpProgramTest, ASectorTheConsoleWroteIsAnUnsavedChangeThatAnEndingFromOutsideKeeps)
{
    if (std::system("command -v unadf >/dev/null && command -v cmp >/dev/null") != 0)
        GTEST_SKIP() << "unadf and cmp are needed";
    const fs::path original = fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf";
    const std::string bytes = ReadText(original);
    ASSERT_EQ(bytes.size(), 901120u);
    ASSERT_EQ(bytes.substr(1024, 512), std::string(512, '\0')) << "sector 2 is not empty in " << original;
    std::string sector;
    for (int i = 0; i < 512; ++i) sector += static_cast<char>(1 + i * 13 % 255);  // no byte 0
    std::string hex;
    for (const char c : sector) hex += fmt::format("{:02x}", static_cast<uint8_t>(c));
    const auto call = [&](const std::string& name, const Json& args) {
        const Reply reply = Tool(Json{{"name", name}, {"args", args}}.dump());
        return Json::parse(reply.body, nullptr, false);
    };
    const auto console = [&](const std::string& line) {
        return call("exec_console", Json{{"cmd", line}}).value("output", std::string());
    };
    const auto unadfList = [](const fs::path& image) {
        const std::string listed = vsl::test::Shell("unadf -r -l '" + image.string() + "' 2>&1");
        return listed.substr(std::min(listed.find("\n\n"), listed.size()));
    };

    for (const char* ending : {"windowclose", "SIGTERM"}) {
        SCOPED_TRACE(ending);
        fs::remove_all(m_dir / "profile");
        fs::create_directories(m_dir / "profile" / "documents");
        const fs::path disk = m_dir / "profile" / "documents" / "work.adf";
        fs::copy_file(original, disk);
        fs::permissions(disk, fs::perms::owner_write, fs::perm_options::add);
        ASSERT_NO_FATAL_FAILURE(StartProgram(Json{{"openImagesWriteProtected", false}}));

        EXPECT_EQ(call("list_documents", Json::object()), Json::parse(R"({"documents":[]})"));
        EXPECT_EQ(call("run_document", Json{{"index", 0}}),
                  Json({{"error", "nothing to run: no open documents; list_documents shows what is open"}}));
        EXPECT_EQ(call("get_status", Json::object()).value("running", true), false) << "a run of nothing started";

        ASSERT_EQ(call("load_document", Json{{"path", disk.string()}}).value("ok", false), true);
        EXPECT_EQ(call("run_document", Json{{"index", 1}}),
                  Json({{"error", "nothing to run: index out of range (0-0); list_documents shows what is open"}}));
        EXPECT_EQ(call("get_status", Json::object()).value("running", true), false) << "a run of no document started";
        ASSERT_EQ(call("run_document", Json{{"index", 0}}), Json({{"ok", true}}));
        // The console's buffer once the disk reads in DF0, the sector put there, and written.
        std::string read;
        ASSERT_TRUE(WaitFor([&] { return (read = console("RS 2")).find("Sector 2-2") != std::string::npos; }, 120s))
            << read;
        const size_t dollar = read.find('$');
        ASSERT_NE(dollar, std::string::npos) << read;
        const std::string buffer = read.substr(dollar, 9);
        ASSERT_FALSE(call("write_memory", Json{{"addr", buffer}, {"hex", hex}}).contains("error"));
        EXPECT_NE(console("WDS 2 1 " + buffer.substr(1)).find("Wrote 1 sector(s)"), std::string::npos);
        // Read back from the disk in the drive into other memory: the sector as written.
        const Json again = call("read_disk_sectors", Json{{"arguments", "2"}});
        std::string shown = call("read_memory", Json{{"addr", buffer}, {"len", 512}}).value("hex", "");
        for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(shown, hex) << again.dump();

        EXPECT_EQ(call("close_document", Json{{"index", 0}}),
                  Json({{"error", "close refused (document has unsaved changes; pass force:true)"}}));
        EXPECT_EQ(call("list_documents", Json::object())["documents"].size(), 1u);

        if (std::string(ending) == "windowclose")
            Input("search --name VISLanto windowclose");
        else
            ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
        ASSERT_TRUE(m_program.WaitForExitFor(120000)) << "still running two minutes after the ending";
        EXPECT_EQ(m_program.Reap(), 0);

        EXPECT_TRUE(ReadText(disk) == bytes) << "the user's file changed";
        std::vector<fs::path> kept;
        if (fs::is_directory(m_dir / "profile" / "unsaved"))
            for (const auto& entry : fs::directory_iterator(m_dir / "profile" / "unsaved"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << "nothing, or more than the disk, kept";
        EXPECT_EQ(kept[0].extension(), ".adf");
        const std::string copy = ReadText(kept[0]);
        ASSERT_EQ(copy.size(), bytes.size());
        EXPECT_TRUE(copy.substr(1024, 512) == sector) << "the copy lacks the sector";
        EXPECT_TRUE(copy.substr(0, 1024) == bytes.substr(0, 1024) && copy.substr(1536) == bytes.substr(1536))
            << "the copy differs from the file beyond the sector";
        EXPECT_EQ(vsl::test::Shell("cmp -l '" + disk.string() + "' '" + kept[0].string() + "' | wc -l"), "512\n");
        EXPECT_EQ(unadfList(kept[0]), unadfList(disk));
    }
}

// start is the Run button: the active document goes into DF0 and the machine boots from it, which the
// console's sector read shows (the first sector is the image's); get_status then reports the CD
// drive, the CPU trace and the machine as the console's MACHINE lists it.
TEST_F(McpProgramTest, StartBootsTheActiveDocumentAndTheStatusSaysWhatRuns)
{
    StartProgram();
    const fs::path documents = m_dir / "profile" / "documents";
    fs::create_directories(documents);
    const fs::path disk = documents / "boot.adf";
    fs::copy_file(fs::path(VSL_SOURCE_DIR) / "tests" / "data" / "adf" / "testofs.adf", disk,
                  fs::copy_options::overwrite_existing);
    fs::permissions(disk, fs::perms::owner_write, fs::perm_options::add);
    const Json loaded = Json::parse(
        Tool(Json{{"name", "load_document"}, {"args", {{"path", disk.string()}}}}.dump()).body, nullptr, false);
    ASSERT_EQ(loaded.value("ok", false), true) << loaded.dump();
    const Json started = Json::parse(Tool(R"({"name":"start"})").body, nullptr, false);
    ASSERT_EQ(started.value("ok", false), true) << started.dump();
    EXPECT_EQ(started.value("df0", ""), "boot.adf") << started.dump();
    // A few of the machine's frames, so that its drive has reported the disk, then held.
    Json status;
    ASSERT_TRUE(WaitFor([&] {
        status = Json::parse(Tool(R"({"name":"get_status"})").body, nullptr, false);
        return status.is_object() && status.value("frameCount", 0) >= 10;
    })) << status.dump();
    ASSERT_EQ(Json::parse(Tool(R"({"name":"pause"})").body, nullptr, false).value("paused", false), true);
    const Json read =
        Json::parse(Tool(R"({"name":"exec_console","args":{"cmd":"RS 0 1 40000"}})").body, nullptr, false);
    ASSERT_FALSE(read.contains("error")) << read.dump();
    const Json sector = Json::parse(Tool(R"({"name":"read_memory","args":{"addr":"$40000","len":512}})").body);
    std::ifstream image(disk, std::ios::binary);
    std::string first(512, '\0');
    image.read(first.data(), 512);
    std::string hex;
    for (const char byte : first) hex += fmt::format("{:02X}", uint8_t(byte));
    EXPECT_EQ(sector.value("hex", ""), hex);

    status = Json::parse(Tool(R"({"name":"get_status"})").body, nullptr, false);
    EXPECT_EQ(status["cd"], (Json{{"hasDrive", false}, {"image", ""}, {"inMachine", ""}, {"lamp", false}}))
        << status.dump();
    EXPECT_EQ(status["cpuTrace"], false);
    ASSERT_TRUE(status.contains("machine")) << status.dump();
    const Json& machine = status["machine"];
    const std::string listed =
        Json::parse(Tool(R"({"name":"exec_console","args":{"cmd":"MACHINE"}})").body).value("output", "");
    // Each row of MACHINE: its keyword, the configured value and the running one.
    const std::map<std::string, std::string> running{{"CHIPSET", "chipset"},    {"EXTRA", "chipsetExtra"},
                                                     {"AGNUS", "agnusModel"},   {"AGNUSSIZE", "agnusSize"},
                                                     {"DENISE", "deniseModel"}, {"MMU", "mmu"}};
    for (const auto& [keyword, member] : running) {
        const std::string configured = machine["configured"].value(keyword, "?");
        const std::string now = machine["running"].value(member, "?");
        const std::regex row("  " + keyword + " +" + configured + " +" + now + "\n");
        EXPECT_TRUE(std::regex_search(listed + "\n", row)) << keyword << " " << configured << " " << now << "\n"
                                                           << listed;
    }
    EXPECT_NE(listed.find(std::to_string(machine["running"].value("cpu", 0)) + " (FPU none"), std::string::npos)
        << listed << "\n"
        << machine.dump();
    EXPECT_NE(listed.find(std::to_string(machine["running"].value("addressBits", 0)) + "-bit addressing"),
              std::string::npos)
        << listed;
}

// A run request for a program that cannot run is refused in its answer, with the sentence that says
// why, and nothing is launched: an executable whose ELF beside it is another program's, and a file
// that is no hunk executable.
TEST_F(McpProgramTest, ARunRequestForAProgramThatCannotRunIsRefusedInItsAnswer)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"gdbtest", "beamctr"});
        !missing.empty())
        GTEST_SKIP() << missing;
    StartProgram();
    const fs::path folder = m_dir / "unpaired";
    fs::create_directories(folder);
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "gdbtest", folder / "gdbtest", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "beamctr.elf", folder / "gdbtest.elf",
                  fs::copy_options::overwrite_existing);
    std::ofstream(folder / "notes.txt") << "not a program\n";
    const struct {
        fs::path program;
        std::string refusal;  // how the answer's sentence begins
    } cases[] = {
        {folder / "gdbtest",
         "the ELF beside the program does not pair with its hunks (" + (folder / "gdbtest.elf").string() + "): "},
        {folder / "notes.txt", "compiled executable does not begin with HUNK_HEADER"},
    };
    for (const auto& c : cases) {
        const Reply run = Curl("-H 'Content-Type: application/json' -H 'X-Vislanto-Token: " + std::string(kToken) +
                               "' " + Body(Json{{"program", c.program.string()}}.dump()) + " " + Api("/api/run"));
        EXPECT_EQ(run.status, 422) << c.program << ": " << run.body;
        const Json answer = Json::parse(run.body, nullptr, false);
        EXPECT_EQ(answer.value("error", "").rfind(c.refusal, 0), 0u) << run.body;
    }
    // Nothing was taken up: no program loaded, no machine started.
    const Json api = Json::parse(Curl(Api("/api/status")).body, nullptr, false);
    EXPECT_EQ(api.value("programLoaded", true), false) << api.dump();
    EXPECT_EQ(api.value("running", true), false) << api.dump();
    EXPECT_EQ(Json::parse(Tool(R"({"name":"get_status"})").body).value("running", true), false);
}
