// The local load/run API over a real socket: the status answer, each refusal of a load or run
// request with its exact text (and nothing parked, no wake-up of the UI loop), and what an accepted
// request parks (with one wake-up each).

#include "servers/http/VislantoHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using vsl::core::VislantoHttpServer;
using vsl::core::VislantoRunState;
namespace fs = std::filesystem;

namespace {

// The one token the fixture both configures on the server and sends from Post, so a request is
// authorised unless a test leaves it out on purpose.
constexpr const char* kToken = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

// Shared ground for the socket tests: one server, one existing program file and a count of
// wake-ups, all fresh for each test. SetUp does not start the server. Each test calls Start
// itself, so it can choose the availability flags and install a run check first.
class VislantoHttpServerTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time from sharing, and
    // deleting, one another's file.
    void SetUp() override
    {
        m_program = fs::temp_directory_path() / ("vsl_http_api_" + std::to_string(getpid()) + ".exe");
        // The temporary stream is destroyed at the end of this statement, so the bytes are written
        // and the file closed before a request names it.
        std::ofstream(m_program) << "hunk";
    }
    void TearDown() override
    {
        // Stopping comes first because the wake-up callback captures the fixture and touches
        // m_wakeUps, which is declared after m_server and therefore destroyed before it.
        m_server.Stop();
        fs::remove(m_program);
    }
    // Token, availability flags and wake-up hook are all in place before the socket opens, so no
    // request can meet a half-configured server. The assertion ends only this helper on failure,
    // not the calling test.
    void Start(bool available)
    {
        m_server.SetToken(kToken);
        m_server.SetLoadAvailable(available);
        m_server.SetRunAvailable(available);
        m_server.SetWakeUp([this] { ++m_wakeUps; });
        m_server.Start();
        ASSERT_TRUE(m_server.IsRunning());
    }
    // Sends one request through a new client, so no connection or header carries over between
    // calls. The headers are taken by value, which lets the token be added without changing a
    // caller's case table.
    httplib::Result Post(const std::string& path, const std::string& body, httplib::Headers headers = {},
                         const char* type = "application/json", bool token = true)
    {
        // Headers is a multimap, so emplace adds a second entry rather than replacing one. A case
        // that brings its own X-Vislanto-Token must therefore pass token as false.
        if (token) headers.emplace("X-Vislanto-Token", kToken);
        return httplib::Client("127.0.0.1", m_server.BoundPort()).Post(path.c_str(), headers, body, type);
    }
    // Joins status and body, as in "202 {...}", so a single comparison checks both. A request that
    // got no response yields "no answer" instead of dereferencing an empty result, and the test
    // fails with readable text.
    std::string Answer(const httplib::Result& result) const
    {
        return result ? std::to_string(result->status) + " " + result->body : "no answer";
    }

    // Port 0 lets the system pick a free port, which is why every client asks BoundPort after the
    // start.
    VislantoHttpServer m_server{0};
    fs::path m_program;
    // Atomic because the callback can run on a server thread while the test thread reads the
    // count.
    std::atomic<int> m_wakeUps{0};
};

}  // namespace

TEST_F(VislantoHttpServerTest, StatusAnswersFromThePublishedStateAndForgetsAnOlderRun)
{
    Start(true);
    httplib::Client client("127.0.0.1", m_server.BoundPort());
    httplib::Result first = client.Get("/api/status");
    // The whole text can be compared because nlohmann::json writes object keys in sorted order. A
    // new status field changes these strings at its alphabetical place.
    EXPECT_EQ(Answer(first), R"(200 {"application":"Vislanto","paused":false,"programLoaded":false,"running":false,)"
                             R"("sectionMap":false,"segments":0,"status":"ok"})");
    EXPECT_EQ(first->get_header_value("Content-Type"), "application/json");
    // A run request is accepted (number 1) and the target publishes its state for it.
    ASSERT_EQ(Answer(Post("/api/run", nlohmann::json{{"program", m_program.string()}}.dump())),
              R"(202 {"status":"accepted"})");
    VislantoRunState state;
    state.programLoaded = true;
    state.segments = 3;
    state.running = true;
    // This number ties the state to the first accepted run. With any other number the state would
    // not belong to the latest request.
    state.requestId = 1;
    // Addresses are printed as a dollar sign and eight upper-case hex digits, so 0x42 must come
    // out as $00000042.
    state.droppedBreakpoints = {0x00C01234, 0x42};
    m_server.PublishRunState(state);
    EXPECT_EQ(Answer(client.Get("/api/status")),
              R"(200 {"application":"Vislanto","droppedBreakpoints":["$00C01234","$00000042"],)"
              R"("droppedBreakpointsNote":"PC breakpoints in the previous build's code, removed because the program )"
              R"(changed: at the same addresses the new build has different instructions","paused":false,)"
              R"("programLoaded":true,"running":true,"sectionMap":false,"segments":3,"status":"ok"})");
    // A newer request makes that state an older run's.
    ASSERT_EQ(Post("/api/run", nlohmann::json{{"program", m_program.string()}}.dump())->status, 202);
    // Request 2 is now the latest while the published state still says 1. The segments, the loaded
    // flag and the dropped breakpoints with their note fall back or vanish, but running stays
    // true.
    EXPECT_EQ(Answer(client.Get("/api/status")), R"(200 {"application":"Vislanto","paused":false,)"
                                                 R"("programLoaded":false,"running":true,"sectionMap":false,)"
                                                 R"("segments":0,"status":"ok"})");
    // Neither run was taken until now, and there is one slot: request 2 has replaced request 1,
    // and the next pop finds nothing.
    EXPECT_EQ(m_server.PopPendingRun()->requestId, 2u);
    EXPECT_FALSE(m_server.PopPendingRun());
}

TEST_F(VislantoHttpServerTest, RefusedLoadsParkNothing)
{
    // Loads are available here, so each refusal below comes from the request itself and not from a
    // missing feature.
    Start(true);
    // Each row is an otherwise acceptable request with one flaw, so its answer names the check
    // that caught it. Among the ids, 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits;
    // 2147483648 is one past the limit. The 40-digit id exceeds 64 bits, so the parser holds it as
    // a double and the message shows an exponent. The fractional demozooId is refused even though
    // a valid pouetId stands beside it.
    const struct {
        const char* what;
        std::string body;
        httplib::Headers headers;
        const char* type;
        bool token;
        std::string answer;
    } cases[] = {
        {"other page",
         R"({"fileUrl":"http://x/a.adf"})",
         {{"Origin", "https://evil.example"}},
         "application/json",
         true,
         R"(403 {"error":"origin not allowed"})"},
        {"no token",
         R"({"fileUrl":"http://x/a.adf"})",
         {},
         "application/json",
         false,
         R"(401 {"error":"unauthorized"})"},
        {"wrong token",
         R"({"fileUrl":"http://x/a.adf"})",
         {{"X-Vislanto-Token", "nope"}},
         "application/json",
         false,
         R"(401 {"error":"unauthorized"})"},
        {"text body",
         R"({"fileUrl":"http://x/a.adf"})",
         {},
         "text/plain",
         true,
         R"(415 {"error":"Content-Type must be application/json"})"},
        {"bad JSON", R"({"fileUrl":)", {}, "application/json", true, R"(400 {"error":"invalid JSON"})"},
        {"not an object", R"(["http://x/a.adf"])", {}, "application/json", true, R"(400 {"error":"fileUrl required"})"},
        {"no URL", R"({"releaseName":"x"})", {}, "application/json", true, R"(400 {"error":"fileUrl required"})"},
        {"URL of another type",
         R"({"fileUrl":5})",
         {},
         "application/json",
         true,
         R"(400 {"error":"fileUrl must be a string"})"},
        {"file URL",
         R"({"fileUrl":"file:///etc/passwd"})",
         {},
         "application/json",
         true,
         R"(400 {"error":"fileUrl must be an http or https URL"})"},
        {"host",
         R"({"fileUrl":"http://x/a.adf"})",
         {{"Host", "evil.example"}},
         "application/json",
         true,
         R"(403 {"error":"host not allowed"})"},
        // A production id that is a number is a whole one from 0 to 2^31 - 1, never cut to 32 bits.
        {"id past 32 bits",
         R"({"fileUrl":"http://x/a.adf","demozooId":4294967297})",
         {},
         "application/json",
         true,
         R"(400 {"error":"demozooId must be a whole number from 0 to 2147483647, not 4294967297"})"},
        {"id of 40 digits",
         R"({"fileUrl":"http://x/a.adf","pouetId":1234567890123456789012345678901234567890})",
         {},
         "application/json",
         true,
         R"(400 {"error":"pouetId must be a whole number from 0 to 2147483647, not 1.2345678901234568e+39"})"},
        {"negative id",
         R"({"fileUrl":"http://x/a.adf","janewayId":-1})",
         {},
         "application/json",
         true,
         R"(400 {"error":"janewayId must be a whole number from 0 to 2147483647, not -1"})"},
        {"fractional id",
         R"({"fileUrl":"http://x/a.adf","demozooId":12.5,"pouetId":3})",
         {},
         "application/json",
         true,
         R"(400 {"error":"demozooId must be a whole number from 0 to 2147483647, not 12.5"})"},
        {"id 2^31",
         R"({"fileUrl":"http://x/a.adf","demozooId":2147483648})",
         {},
         "application/json",
         true,
         R"(400 {"error":"demozooId must be a whole number from 0 to 2147483647, not 2147483648"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Answer(Post("/api/load", c.body, c.headers, c.type, c.token)), c.answer) << c.what;
        // Popping after each row blames a wrongly parked load on the row that caused it, not on a
        // later one.
        EXPECT_FALSE(m_server.PopPendingLoad()) << c.what;
    }
    EXPECT_EQ(m_wakeUps.load(), 0);
}

TEST_F(VislantoHttpServerTest, AnAcceptedLoadParksItsEventAndALaterOneReplacesIt)
{
    Start(true);
    // This origin is accepted for loads and echoed back in the allow header, which lets a page
    // there read the answer. The extension origin in the next request is accepted too.
    httplib::Result accepted =
        Post("/api/load",
             R"({"fileUrl":"https://files.example/dl/demo%20disk.adf?mirror=2","releaseName":"Demo",)"
             R"("groupName":"Group","pouetId":1234,"demozooId":"77","janewayId":9})",
             {{"Origin", "https://demozoo.org"}});
    EXPECT_EQ(Answer(accepted), R"(200 {"status":"ok"})");
    EXPECT_EQ(accepted->get_header_value("Access-Control-Allow-Origin"), "https://demozoo.org");
    EXPECT_EQ(Answer(Post("/api/load", R"({"fileUrl":"http://127.0.0.1:1/disk.adf"})",
                          {{"Origin", "chrome-extension://abcdef"}})),
              R"(200 {"status":"ok"})");
    // Each parked load woke the UI loop before its answer went out.
    EXPECT_EQ(m_wakeUps.load(), 2);
    std::optional<vsl::core::VislantoLoadEvent> event = m_server.PopPendingLoad();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->fileUrl, "http://127.0.0.1:1/disk.adf");
    EXPECT_EQ(event->fileName, "disk.adf");
    EXPECT_EQ(event->fileType, "diskImage");
    // The second request carries no ids, so 0 shows that nothing of the replaced load, such as its
    // pouetId 1234, survives in the slot.
    EXPECT_EQ(event->releaseId, 0);
    EXPECT_FALSE(m_server.PopPendingLoad());

    // The text id "77" does not cause a refusal: the whole-number range applies to ids sent as
    // JSON numbers. The file name is what follows the last slash, without the query, so
    // "a.adf?x=1" gives "a.adf".
    Post("/api/load", R"({"fileUrl":"https://files.example/dl/a.adf?x=1","pouetId":1234,"demozooId":"77"})");
    event = m_server.PopPendingLoad();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->fileName, "a.adf");
    EXPECT_EQ(event->releaseId, 1234);  // demozooId is no integer, so pouetId decides
    EXPECT_EQ(event->source, "pouet");
    // Without a slash the name starts at the beginning of the text, and the query is still cut
    // off.
    EXPECT_EQ(VislantoHttpServer::FileNameOfUrl("noslash?x"), "noslash");

    // A preflight carries no token and is answered even for a foreign origin. What stops the
    // browser is the absent Access-Control-Allow-Origin header, not the status.
    httplib::Result preflight =
        httplib::Client("127.0.0.1", m_server.BoundPort()).Options("/api/load", {{"Origin", "https://evil.example"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "POST, OPTIONS");
}

TEST_F(VislantoHttpServerTest, RefusedRunsParkNothingAndCountNoRequest)
{
    Start(true);
    const std::string program = m_program.string();
    // The origin that may send loads is refused for runs, and before the path is looked at, since
    // "/x" gets 403 rather than 404. Flags are not converted: "yes" and 1 are both errors. An
    // existing folder gets the same 404 as a missing file.
    const struct {
        const char* what;
        std::string body;
        httplib::Headers headers;
        bool token;
        std::string answer;
    } cases[] = {
        {"browser page",
         R"({"program":"/x"})",
         {{"Origin", "https://demozoo.org"}},
         true,
         R"(403 {"error":"browser origins are not allowed"})"},
        {"no token", nlohmann::json{{"program", program}}.dump(), {}, false, R"(401 {"error":"unauthorized"})"},
        {"bad JSON", "{", {}, true, R"(400 {"error":"invalid JSON"})"},
        {"no program", "{}", {}, true, R"(400 {"error":"program required"})"},
        {"program of another type", R"({"program":1})", {}, true, R"(400 {"error":"program required"})"},
        {"stopOnEntry text",
         nlohmann::json{{"program", program}, {"stopOnEntry", "yes"}}.dump(),
         {},
         true,
         R"(400 {"error":"stopOnEntry must be a boolean"})"},
        {"focus number",
         nlohmann::json{{"program", program}, {"focus", 1}}.dump(),
         {},
         true,
         R"(400 {"error":"focus must be a boolean"})"},
        {"relative path",
         R"({"program":"build/a.exe"})",
         {},
         true,
         R"(400 {"error":"program must be an absolute path"})"},
        {"empty path", R"({"program":""})", {}, true, R"(400 {"error":"program must be an absolute path"})"},
        {"missing file", R"({"program":"/no/such/file.exe"})", {}, true, R"(404 {"error":"program does not exist"})"},
        {"a folder",
         nlohmann::json{{"program", m_program.parent_path().string()}}.dump(),
         {},
         true,
         R"(404 {"error":"program does not exist"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Answer(Post("/api/run", c.body, c.headers, "application/json", c.token)), c.answer) << c.what;
        EXPECT_FALSE(m_server.PopPendingRun()) << c.what;
    }
    EXPECT_EQ(m_wakeUps.load(), 0);
    ASSERT_EQ(Post("/api/run", nlohmann::json{{"program", program}, {"stopOnEntry", true}}.dump())->status, 202);
    EXPECT_EQ(m_wakeUps.load(), 1);
    std::optional<vsl::core::VislantoRunRequest> run = m_server.PopPendingRun();
    ASSERT_TRUE(run);
    // Number 1 after eleven refusals proves that none of them used up a request number.
    EXPECT_EQ(run->requestId, 1u);
    EXPECT_EQ(run->program, program);
    EXPECT_TRUE(run->stopOnEntry);
    // The request left focus out, so this pins its default of true.
    EXPECT_TRUE(run->focus);
}

// A program the run check refuses (its ELF does not pair with its hunks, it is no hunk file) is
// refused in the answer with the check's sentence; nothing is parked and no request is counted.
TEST_F(VislantoHttpServerTest, AProgramTheRunCheckRefusesIsRefusedInTheAnswer)
{
    std::vector<std::string> checked;
    // Stands in for the real check: it records every path it is asked about and refuses those
    // containing "refused", handing its sentence back through error.
    m_server.SetRunCheck([&checked](const std::string& program, std::string& error) {
        checked.push_back(program);
        if (program.find("refused") == std::string::npos) return true;
        error = "the ELF beside the program does not pair with its hunks (refused.elf): hunk 0 is missing";
        return false;
    });
    Start(true);
    const fs::path refused = m_program.parent_path() / ("refused_" + m_program.filename().string());
    std::ofstream(refused) << "hunk";
    EXPECT_EQ(Answer(Post("/api/run", nlohmann::json{{"program", refused.string()}}.dump())),
              R"(422 {"error":"the ELF beside the program does not pair with its hunks (refused.elf): hunk 0 is )"
              R"(missing"})");
    EXPECT_FALSE(m_server.PopPendingRun());
    EXPECT_EQ(m_wakeUps.load(), 0);
    ASSERT_EQ(Post("/api/run", nlohmann::json{{"program", m_program.string()}}.dump())->status, 202);
    const std::optional<vsl::core::VislantoRunRequest> run = m_server.PopPendingRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->requestId, 1u);
    // The check ran exactly once per request, in order, for the refused program as well as the
    // accepted one.
    EXPECT_EQ(checked, (std::vector<std::string>{refused.string(), m_program.string()}));
    // TearDown deletes only m_program, so this extra file is removed here.
    fs::remove(refused);

    // What the launch finds later reaches the status while that request is the latest.
    const auto status = [this] {
        return nlohmann::json::parse(httplib::Client("127.0.0.1", m_server.BoundPort()).Get("/api/status")->body);
    };
    EXPECT_FALSE(status().contains("runError"));
    // The failure is reported under number 1, the latest accepted request, so the status shows it.
    // The next accepted run becomes number 2 and the error disappears without anyone clearing it.
    m_server.ReportRunFailure(1, "compiled executable is not a regular file");
    EXPECT_EQ(status().value("runError", ""), "compiled executable is not a regular file");
    ASSERT_EQ(Post("/api/run", nlohmann::json{{"program", m_program.string()}}.dump())->status, 202);
    EXPECT_FALSE(status().contains("runError"));
}

// Both requests would be accepted with the features on: token, JSON and an existing program are
// all in order. The 501 therefore comes from the availability flags alone, and nothing may be
// parked.
TEST_F(VislantoHttpServerTest, WithoutDownloadsOrLaunchesValidRequestsAreRefusedWithASentence)
{
    Start(false);
    EXPECT_EQ(Answer(Post("/api/load", R"({"fileUrl":"http://127.0.0.1:1/disk.adf"})")),
              R"(501 {"error":"this build cannot download into a document yet; open the file from the File menu )"
              R"(instead"})");
    EXPECT_EQ(Answer(Post("/api/run", nlohmann::json{{"program", m_program.string()}}.dump())),
              R"(501 {"error":"this build cannot boot a program it is sent yet; put it on a disk and run that disk )"
              R"(instead"})");
    EXPECT_FALSE(m_server.PopPendingLoad());
    EXPECT_FALSE(m_server.PopPendingRun());
}

// Needs neither the fixture's file nor its token, so it is a plain TEST. Start and Stop follow
// each other with no request between them, which exercises a stop that arrives while the server
// may still be coming up. That depends on thread timing, hence fifty rounds with a new server
// each.
TEST(VislantoHttpServerStop, StopRightAfterStartEndsTheServerEveryTime)
{
    for (int round = 0; round < 50; ++round) {
        VislantoHttpServer server(0);
        server.Start();
        ASSERT_TRUE(server.IsRunning()) << round;
        server.Stop();
        EXPECT_FALSE(server.IsRunning()) << round;
    }
}
