// The kit: its kit.json, the tool versions it needs against the ones this computer has, its
// identity (checked against Python's own hashlib over the folder), and the runner, checked by what
// the test demo's kit scripts record of how they were started, by ps after a time-out, and by the
// file system after every run.

#include "tests/zevrok/ZevrokFixtures.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/ZevrokKitInfo.h"
#include "zevrok/ZevrokKitRunner.h"
#include "zevrok/ZevrokOutputTail.h"
#include "zevrok/ZevrokTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;
using vsl::test::ReadText;
using vsl::test::TempFolder;
using vsl::test::WriteText;
using vsl::testing::CommandOutput;

const ZevrokTools kPython3{"python3", ""};

ZevrokKitInfo DemoKit(const TempFolder& folder)
{
    fs::copy(std::string(VSL_ZEVROK_TEST_DIR) + "/demokit", folder / "kit", fs::copy_options::recursive);
    WriteText(folder / "outside.py", ReadText(std::string(VSL_ZEVROK_TEST_DIR) + "/outside.py"));
    ZevrokKitInfo kit;
    std::string error;
    EXPECT_TRUE(kit.Load((folder / "kit" / "kit.json").string(), &error)) << error;
    return kit;
}

size_t Entries(const fs::path& folder)
{
    std::error_code ec;
    size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

TEST(ZevrokKitTest, KitJsonReadsItsMembersAndRefusesAnythingButKitOne)
{
    TempFolder folder;
    const std::string path = (folder / "kit.json").string();
    for (const char* kit : {"1.0", "\"1\"", "2", "true", "4294967297"}) {
        WriteText(path, std::string("{\"kit\": ") + kit + ", \"production\": \"x\"}");
        ZevrokKitInfo info;
        info.production = "stale";
        std::string error;
        EXPECT_FALSE(info.Load(path, &error)) << kit;
        EXPECT_EQ(error, path + " is not a kit.json this reads (\"kit\": 1)") << kit;
        EXPECT_TRUE(info.production.empty() && info.dir.empty());
    }
    for (const char* text : {"", "{\"production\": \"x\"}", "[1]", "{\"kit\": 1, /* c */ \"a\": 2}"}) {
        WriteText(path, text);
        ZevrokKitInfo info;
        EXPECT_FALSE(info.Load(path, nullptr)) << text;
    }
    WriteText(path, R"({"kit": 1, "production": "Zev", "params": "../shared/./p.json",
        "requires": {"salvador": "1.4.2", "python": ">=3.10", "n": 3},
        "commands": {"check": [], "pack": [7, "pack.py", "-v"], "export": "x.py", "audition": [1, 2]}})");
    ZevrokKitInfo info;
    ASSERT_TRUE(info.Load(path, nullptr));
    EXPECT_EQ(info.dir, folder.Path().string());
    EXPECT_EQ(info.production, "Zev");
    EXPECT_EQ(info.params, (folder.Path().parent_path() / "shared" / "p.json").string());
    EXPECT_EQ(info.requirements, (std::map<std::string, std::string>{{"python", ">=3.10"}, {"salvador", "1.4.2"}}));
    EXPECT_EQ(info.commands, (std::map<std::string, std::vector<std::string>>{{"pack", {"pack.py", "-v"}}}));

    EXPECT_EQ(ZevrokVersion("3.11.4"), (std::vector<int32_t>{3, 11, 4}));
    EXPECT_EQ(ZevrokVersion("3.12.0rc1"), (std::vector<int32_t>{3, 12, 0}));
    EXPECT_EQ(ZevrokVersion("3."), (std::vector<int32_t>{3}));
    EXPECT_EQ(ZevrokVersion("3..1"), (std::vector<int32_t>{3, 0, 1}));
    EXPECT_TRUE(ZevrokVersion("v3").empty());
}

TEST(ZevrokKitTest, RequirementsRaiseOneBlockingIssueEachInNameOrder)
{
    ZevrokKitInfo kit;
    kit.requirements = {{"python", ">=3.10"}, {"python-lz4", "4.3.2"}, {"salvador", "1.4.2"}, {"zz", "?"}};
    ZevrokToolVersions old;
    old.ok = true;
    old.python = "3.9.18";
    old.salvador = "1.4.2";
    const std::vector<ZevrokIssue> issues = ZevrokCheckRequires(kit, old);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].code, "tool.python");
    EXPECT_EQ(issues[0].text, "The kit needs Python >=3.10; Vislanto runs 3.9.18.");
    EXPECT_EQ(issues[1].code, "tool.lz4");
    EXPECT_EQ(issues[1].text, "The kit packs with python-lz4 4.3.2; Vislanto has none. A disk packed with another "
                              "version would not be the one the build writes.");
    for (const ZevrokIssue& issue : issues) {
        EXPECT_EQ(issue.level, "block");
        EXPECT_TRUE(issue.Blocks("push") && issue.Blocks("inject") && issue.Blocks("write"));
    }
    struct Case {
        const char* need;
        const char* have;
        bool raises;
    };
    for (const Case& c : {Case{">=3.10", "3.10", false}, Case{">=3.10", "3.10.2", false},
                          Case{">=3.10.0", "3.10", true}, Case{"3.99", "3.9", false}}) {
        ZevrokKitInfo one;
        one.requirements = {{"python", c.need}};
        ZevrokToolVersions have;
        have.ok = true;
        have.python = c.have;
        EXPECT_EQ(ZevrokCheckRequires(one, have).size(), c.raises ? 1u : 0u) << c.need << " against " << c.have;
    }
    ZevrokToolVersions none;
    none.error = "could not run python";
    const auto failed = ZevrokCheckRequires(ZevrokKitInfo(), none);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].title, "Python could not be run");
    EXPECT_EQ(failed[0].text, "The kit is Python; could not run python. Set Zevrok's Python in Preferences.");
}

TEST(ZevrokKitTest, IdentityIsSha256OfEveryFileNameAndContentAsPythonComputesIt)
{
    TempFolder folder;
    const fs::path kit = folder / "kit";
    fs::create_directories(kit / "lib" / "__pycache__");
    WriteText(kit / "kit.json", "{\"kit\": 1}\n");
    WriteText(kit / "Zed.py", "print(1)\r\n");
    WriteText(kit / "lib" / "a.py", "x = 1\n");
    WriteText(kit / "lib" / "__pycache__" / "a.cpython-311.pyc", "compiled");
    fs::create_symlink(folder / "gone", kit / "dangling");
    // The folder's identity as its description says, computed by Python's own hashlib.
    const std::string script =
        "import hashlib, os, sys\n"
        "root = sys.argv[1]; files = []\n"
        "for d, dirs, names in os.walk(root):\n"
        "    for n in names:\n"
        "        p = os.path.join(d, n)\n"
        "        if os.path.isfile(p): files.append((os.path.relpath(p, root).replace(os.sep, '/'), p))\n"
        "h = hashlib.sha256()\n"
        "for rel, p in sorted(files, key=lambda f: f[0].encode()):\n"
        "    h.update(rel.encode() + b'\\0' + open(p, 'rb').read())\n"
        "print(h.hexdigest())\n";
    WriteText(folder / "hash.py", script);
    const std::string expected = CommandOutput("python3 " + (folder / "hash.py").string() + " " + kit.string());
    const std::string identity = ZevrokKitHash(kit.string(), {});
    ASSERT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity + "\n", expected);

    fs::copy(kit, folder / "elsewhere", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    EXPECT_EQ(ZevrokKitHash((folder / "elsewhere").string(), {}), identity) << "the same kit in another place";
    WriteText(kit / "lib" / "__pycache__" / "a.cpython-311.pyc", "compiles");
    const std::string changed = ZevrokKitHash(kit.string(), {});
    EXPECT_NE(changed, identity) << "Python may load what is in __pycache__";
    EXPECT_EQ(ZevrokKitHash(kit.string(), {"lib/__pycache__/a.cpython-311.pyc"}),
              ZevrokKitHash((folder / "elsewhere").string(), {"lib/__pycache__/a.cpython-311.pyc"}));
    EXPECT_NE(ZevrokKitHash(kit.string(), {"lib\\__pycache__\\a.cpython-311.pyc"}),
              ZevrokKitHash((folder / "elsewhere").string(), {"lib\\__pycache__\\a.cpython-311.pyc"}));
    WriteText(kit / "Zed.py", "print(1)\n");
    EXPECT_NE(ZevrokKitHash(kit.string(), {}), changed) << "line ends count";
    EXPECT_EQ(ZevrokKitHash((folder / "missing").string(), {}), "");
    fs::create_directory(folder / "empty");
    EXPECT_EQ(ZevrokKitHash((folder / "empty").string(), {}), "");

    EXPECT_EQ(ZevrokScratchDir("/a/b/demo.zevrok"), "/a/b/zevrok_temp");
    EXPECT_EQ(ZevrokScratchDir("demo.zevrok"), "zevrok_temp");
    EXPECT_EQ(fs::path(ZevrokScratchDir("")).filename().string(), "vislanto-zevrok-" + std::to_string(::getuid()));
    // A scratch name taken by a link is not used.
    fs::create_symlink(folder / "elsewhere", folder / "taken");
    std::string error;
    EXPECT_FALSE(ZevrokMakePrivateFolder((folder / "taken").string(), &error));
    EXPECT_NE(error.find("is not a folder of this user"), std::string::npos) << error;
}

TEST(ZevrokKitTest, ACommandRunsInAPrivateRunFolderWithTheKitsEnvironment)
{
    TempFolder folder;
    const ZevrokKitInfo kit = DemoKit(folder);
    const fs::path scratch = folder / "scratch";
    ::setenv("PYTHONPATH", "/nowhere", 1);
    ::setenv("ZEVROK_TOOLS", "/host/tools", 1);
    ::setenv("VISLANTO_MCP_TOKEN", "secret-token", 1);
    const ZevrokKitResult first =
        ZevrokRunKit(kit, {"python3", "/opt/tools"}, "record", {"a b", "c"}, 20000, nullptr, scratch.string());
    const ZevrokKitResult second = ZevrokRunKit(kit, kPython3, "record", {}, 20000, nullptr, scratch.string());
    ::unsetenv("PYTHONPATH");
    ::unsetenv("ZEVROK_TOOLS");
    ::unsetenv("VISLANTO_MCP_TOKEN");
    ASSERT_TRUE(first.Ok()) << first.output;
    ASSERT_TRUE(second.Ok()) << second.output;
    EXPECT_EQ(first.output, "recorded\n");
    const nlohmann::json& record = first.report["record"];
    const std::vector<std::string> argv = record["argv"];
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[0], (folder / "kit" / "record.py").string());
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end() - 1),
              (std::vector<std::string>{"fixed", "a b", "c"}));
    const fs::path report = argv.back();
    EXPECT_EQ(report.filename(), "report.json");
    EXPECT_EQ(fs::path(record["cwd"].get<std::string>()), report.parent_path());
    EXPECT_EQ(report.parent_path().parent_path(), scratch);
    EXPECT_EQ(report.parent_path().filename().string().rfind("record-", 0), 0u);
    EXPECT_EQ(record["cwd_mode"], 0700);
    EXPECT_TRUE(record["stdin_null"].get<bool>());
    EXPECT_TRUE(record["dont_write_bytecode"].get<bool>());
    EXPECT_EQ(record["pid"], record["pgid"]) << "the kit leads a process group of its own";
    const nlohmann::json& env = record["env"];
    EXPECT_FALSE(env.contains("PYTHONPATH"));
    EXPECT_FALSE(env.contains("VISLANTO_MCP_TOKEN")) << "the program's secrets stay with it";
    EXPECT_EQ(env["PYTHONDONTWRITEBYTECODE"], "1");
    EXPECT_EQ(env["PYTHONIOENCODING"], "utf-8");
    EXPECT_EQ(env["ZEVROK_TOOLS"], "/opt/tools");
    EXPECT_TRUE(env.contains("PATH"));
    EXPECT_FALSE(second.report["record"]["env"].contains("ZEVROK_TOOLS")) << "no tools folder, no ZEVROK_TOOLS";
    EXPECT_NE(second.report["record"]["cwd"], record["cwd"]);
    EXPECT_EQ(Entries(scratch), 0u) << "every run folder is gone";
    EXPECT_FALSE(fs::exists(folder / "kit" / "__pycache__")) << "no byte code written into the kit";
}

TEST(ZevrokKitTest, ACommandPastItsTimeLimitIsEndedWithEverythingItStarted)
{
    TempFolder folder;
    const ZevrokKitInfo kit = DemoKit(folder);
    const fs::path scratch = folder / "scratch";
    // The limit leaves a busy machine time to start Python and its child before it ends them.
    const ZevrokKitResult result =
        ZevrokRunKit(kit, kPython3, "sleep", {folder.Path().string()}, 8000, nullptr, scratch.string());
    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.Ok());
    EXPECT_LT(result.seconds, 50.0);
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0].code, "kit.timeout");
    EXPECT_EQ(result.issues[0].title, "The kit's sleep took too long");
    EXPECT_EQ(result.issues[0].text, "Stopped after 8 s.");
    const std::string pids = ReadText(folder / "pids");
    ASSERT_FALSE(pids.empty()) << "the kit never started its child; output: " << result.output;
    std::string left;
    // Killed and reaped: nothing of the group may linger, not even a moment later.
    for (int i = 0; i < 100; ++i) {
        left = CommandOutput("ps -o pid=,stat=,args= -p " + pids.substr(0, pids.find(' ')) + " -p " +
                             pids.substr(pids.find(' ') + 1));
        if (left.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(left, "") << "processes of the kit left running";
    EXPECT_EQ(Entries(scratch), 0u) << "the run folder is gone";
}

// A figure of this process's memory in KiB from /proc/self/status ("VmRSS", "VmHWM").
long MemoryKib(const std::string& name)
{
    const std::string status = ReadText("/proc/self/status");
    const size_t at = status.find(name + ":");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + name.size() + 1);
}

// A command that prints 200 MiB of lines on standard output and as much without a line break on
// standard error: what is kept is a tail of each, within its bounds, that says how much was dropped,
// and the program's memory (the kernel's own figures) stays within a few MiB of where it was.
TEST(ZevrokKitTest, AFloodingCommandKeepsABoundedTailOfEachStream)
{
    TempFolder folder;
    const ZevrokKitInfo kit = DemoKit(folder);
    const long rssBefore = MemoryKib("VmRSS");
    const long peakBefore = MemoryKib("VmHWM");
    ASSERT_GT(rssBefore, 0);
    const ZevrokKitResult result =
        ZevrokRunKit(kit, kPython3, "flood", {"200"}, 110000, nullptr, (folder / "scratch").string());
    const long peakAfter = MemoryKib("VmHWM");
    ASSERT_TRUE(result.ran);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_LE(peakAfter, std::max(peakBefore, rssBefore + 48 * 1024))
        << "the peak grew from " << peakBefore << " KiB (resident " << rssBefore << " KiB) to " << peakAfter << " KiB";

    // Standard output's lines are kept as they came; standard error's one long line in pieces, each
    // counted with the line break it is kept with.
    const struct {
        const std::string& text;
        const char* last;
        uint64_t printed;
    } streams[] = {{result.output, "last line out\n", (200ull << 20) + 14},
                   {result.errors, "last line err\n", (200ull << 20) + (200ull << 20) / 4096 + 14}};
    for (const auto& stream : streams) {
        EXPECT_LE(stream.text.size(), ZevrokOutputTail::kMaxBytes + 200);
        ASSERT_GE(stream.text.size(), std::strlen(stream.last));
        EXPECT_EQ(stream.text.substr(stream.text.size() - std::strlen(stream.last)), stream.last);
        // "[N earlier lines (B bytes) dropped]": together with what is kept, everything printed.
        unsigned long long lines = 0, bytes = 0;
        ASSERT_EQ(std::sscanf(stream.text.c_str(), "[%llu earlier lines (%llu bytes) dropped]", &lines, &bytes), 2)
            << stream.text.substr(0, 80);
        const size_t kept = stream.text.size() - (stream.text.find('\n') + 1);
        EXPECT_GT(lines, 1000u);
        EXPECT_EQ(bytes + kept, stream.printed) << "dropped and kept do not add up to what was printed";
        EXPECT_LE(std::count(stream.text.begin(), stream.text.end(), '\n'), long(ZevrokOutputTail::kMaxLines) + 1);
    }
}

// A command whose child moves to a session of its own and keeps the output pipe open: the command is
// done when its own process ends, and the child is gone with it (looked up by its process id).
TEST(ZevrokKitTest, ACommandIsDoneWhenItEndsAndWhatItLeftBehindIsEnded)
{
    TempFolder folder;
    const ZevrokKitInfo kit = DemoKit(folder);
    const ZevrokKitResult result =
        ZevrokRunKit(kit, kPython3, "escape", {folder.Path().string()}, 90000, nullptr, (folder / "scratch").string());
    EXPECT_TRUE(result.ran);
    EXPECT_FALSE(result.timedOut) << "the command was held up by its child";
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_LT(result.seconds, 60.0);
    EXPECT_EQ(result.output, "left a child behind\n");
    const std::string escaped = ReadText(folder / "escaped");
    ASSERT_FALSE(escaped.empty()) << "the command never started its child";
    const pid_t child = pid_t(std::atol(escaped.c_str()));
    ASSERT_GT(child, 1);
    // Collected by the time the run returned: no process of that id, not even a zombie.
    EXPECT_TRUE(::kill(child, 0) != 0 && errno == ESRCH)
        << "the child in its own session outlived the command: "
        << CommandOutput("ps -o pid=,stat=,sess=,args= -p " + std::to_string(child));
}

TEST(ZevrokKitTest, FailuresAndRefusalsAreIssuesAndRunNothingOutsideTheKit)
{
    TempFolder folder;
    const ZevrokKitInfo kit = DemoKit(folder);
    const fs::path scratch = folder / "scratch";
    const ZevrokKitResult reported =
        ZevrokRunKit(kit, kPython3, "fail", {"2", "issue"}, 20000, nullptr, scratch.string());
    EXPECT_EQ(reported.exitCode, 2);
    ASSERT_EQ(reported.issues.size(), 1u);
    EXPECT_EQ(reported.issues[0].code, "demo.bad");
    const ZevrokKitResult bare = ZevrokRunKit(kit, kPython3, "fail", {"3"}, 20000, nullptr, scratch.string());
    ASSERT_EQ(bare.issues.size(), 1u);
    EXPECT_EQ(bare.issues[0].code, "kit.fail");
    EXPECT_EQ(bare.issues[0].title, "The kit's fail failed");
    EXPECT_EQ(bare.issues[0].text, "Exit 3: ..." + bare.output.substr(bare.output.size() - 600));
    EXPECT_EQ(bare.output.size(), 704u) << "the output itself is kept whole";

    const ZevrokKitResult unknown = ZevrokRunKit(kit, kPython3, "listen", {}, 20000, nullptr, scratch.string());
    EXPECT_FALSE(unknown.ran);
    ASSERT_EQ(unknown.issues.size(), 1u);
    EXPECT_EQ(unknown.issues[0].code, "kit.role");
    EXPECT_EQ(unknown.issues[0].text, kit.path + " names no \"listen\" command.");

    const ZevrokKitResult outside = ZevrokRunKit(kit, kPython3, "outside", {}, 20000, nullptr, scratch.string());
    EXPECT_FALSE(outside.ran);
    ASSERT_EQ(outside.issues.size(), 1u);
    EXPECT_EQ(outside.issues[0].code, "kit.script");
    // Through a link the script is outside all the same.
    fs::create_symlink(folder / "outside.py", folder / "kit" / "linked.py");
    ZevrokKitInfo linked = kit;
    linked.commands["linked"] = {"linked.py"};
    EXPECT_EQ(ZevrokRunKit(linked, kPython3, "linked", {}, 20000, nullptr, scratch.string()).issues.at(0).code,
              "kit.script");

    const ZevrokKitResult missing =
        ZevrokRunKit(kit, {"/nonexistent/python", ""}, "record", {}, 20000, nullptr, scratch.string());
    EXPECT_FALSE(missing.ran);
    ASSERT_EQ(missing.issues.size(), 1u);
    EXPECT_EQ(missing.issues[0].text, "Could not start /nonexistent/python.");
    EXPECT_EQ(Entries(scratch), 0u);
}

TEST(ZevrokKitTest, TheProbeAsksPythonAndSalvadorAndEndsAToolThatHangs)
{
    TempFolder folder;
    const ZevrokToolVersions found = ZevrokProbeTools(kPython3);
    EXPECT_TRUE(found.ok) << found.error;
    EXPECT_EQ(found.python + "\n", CommandOutput("python3 -c 'import platform; print(platform.python_version())'"));
    const std::string lz4 = CommandOutput("python3 -c 'import lz4; print(lz4.__version__)' 2>/dev/null");
    EXPECT_EQ(found.lz4.empty() ? std::string() : found.lz4 + "\n", lz4);

    const ZevrokToolVersions none = ZevrokProbeTools({"/nonexistent/python", ""});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "could not run /nonexistent/python");

    const fs::path tools = folder / "tools";
    fs::create_directories(tools / "salvador.exe");
    WriteText(tools / "salvador", "#!/bin/sh\necho 'salvador v1.4.2-beta, usage: ...'\n");
    fs::permissions(tools / "salvador", fs::perms::owner_all);
    EXPECT_EQ(ZevrokProbeTools({"/nonexistent/python", tools.string()}).salvador, "1.4.2")
        << "a folder named salvador.exe is passed over, and Python's failure does not stop the probe";

    WriteText(folder / "hang", "#!/bin/sh\nsleep 60\n");
    fs::permissions(folder / "hang", fs::perms::owner_all);
    const auto start = std::chrono::steady_clock::now();
    const ZevrokToolVersions hung = ZevrokProbeTools({(folder / "hang").string(), ""}, 500);
    EXPECT_FALSE(hung.ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
