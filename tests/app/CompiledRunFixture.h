#pragma once
// The real program under its own Xvfb with its local HTTP API, tool server and GDB server on free
// loopback ports, driven as a build script, an assistant and gdb-multiarch drive it: curl for the
// API and the tools, gdb-multiarch in batch mode for GDB. Shared by the compile-and-run and the
// source-level walks.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vsl::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

inline constexpr const char* kToken = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
inline const std::string kPrograms = VSL_DISK_PROGRAMS;

inline std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The text after `marker` of each serial line that has it, a line each ("\n" ended): from our
// program's log of the serial port or from the file fs-uae writes it to. Another task's debug output
// can stand before the marker on its line, never after it: each of the guest's lines is sent with
// task switches held off.
inline std::string LinesAfter(const std::string& serial, const std::string& marker)
{
    std::string lines;
    std::istringstream in(serial);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(marker);
        if (at != std::string::npos) lines += line.substr(at + marker.size()) + "\n";
    }
    return lines;
}

class CompiledRunFixture : public vsl::test::WalkFixture {
protected:
    explicit CompiledRunFixture(std::string prefix)
        : WalkFixture(std::move(prefix), {"profile", "build", "rebuilt", "bad", "bodies", "dump"})
    {}

    std::string Missing() const override
    {
        if (!fs::exists(Program().parent_path() / "emulation" / "aros-amiga-m68k-rom.bin") ||
            !fs::exists(fs::path(kPrograms) / "gdbtest.elf") || !fs::exists(fs::path(kPrograms) / "memtest.elf"))
            return "no AROS ROM or no disk test programs in the build";
        if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty()) return "gdb-multiarch is not installed";
        if (vsl::testing::CommandOutput("command -v curl").empty()) return "curl is not installed";
        return {};
    }

    // extraPrefs: preference members (",\"name\":value"...); the arguments follow the program's own.
    // The drawn windows are dumped to m_dir/dump.
    // turbo: whether the machine runs as fast as it can (without it the core records the CPU trace);
    // launchMode: the preference's road for a sent program.
    void Start(const std::string& extraPrefs = "", const std::vector<std::string>& arguments = {}, bool turbo = true,
               const std::string& launchMode = "bootable_adf")
    {
        m_mcpPort = vsl::test::FreeLoopbackPort();
        m_httpPort = vsl::test::FreeLoopbackPort();
        m_gdbPort = vsl::test::FreeLoopbackPort();
        ASSERT_TRUE(m_mcpPort > 0 && m_httpPort > 0 && m_gdbPort > 0) << "no free loopback ports";
        std::ofstream(m_dir / "profile" / "user_prefs.json")
            << R"({"windowWidth":1200,"windowHeight":800,"windowX":50,"windowY":50,"screenProfile":"hires",)"
               R"("onboardingDone":true,"showBlock":false,"showBlockDetails":false,"showDebugDisassembly":true,)"
            << R"("vislantoLaunchMode":")" << launchMode << R"(")" << extraPrefs << "}";
        std::vector<std::string> environment = Environment({"VSL_FILE_LIST_DUMP", "PATH"});
        const char* path = std::getenv("PATH");
        environment.push_back("PATH=" + m_pathPrefix + (path != nullptr ? path : ""));
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.workdir = m_dir.string();
        const int out = ::open((m_dir / "program.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        options.stdoutFd = out;
        options.stderrFd = out;
        int error = 0;
        std::vector<std::string> command{Program().string(),
                                         "--profile",
                                         (m_dir / "profile").string(),
                                         "--turbo",
                                         "--mute",
                                         "--mcp-port",
                                         std::to_string(m_mcpPort),
                                         "--http-port",
                                         std::to_string(m_httpPort),
                                         "--gdb-port",
                                         std::to_string(m_gdbPort),
                                         "--mcp-token",
                                         kToken};
        if (!turbo) command.erase(std::find(command.begin(), command.end(), "--turbo"));
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(m_program.Spawn(command, options, error)) << error;
        ::close(out);
        // The HTTP API answers from its own thread as soon as the program has made its servers, before
        // the window; the tool server's get_status waits for a frame of the main loop, which comes
        // only once the window, its fonts and the machine are set up: on a starved machine that can
        // take minutes. Each state is waited for on its own, so a failure says which never came.
        std::string last;
        const auto ended = [&] { return m_program.WaitForExitFor(0); };
        ASSERT_TRUE(WaitFor(
            [&] {
                last = Curl(Api("/api/status"), 10);
                return last.find(R"("status":"ok")") != std::string::npos || ended();
            },
            120s))
            << "the HTTP API on port " << m_httpPort << " never answered /api/status; last: " << last << "\n"
            << Tail();
        ASSERT_FALSE(ended()) << "the program ended\n" << Tail();
        ASSERT_TRUE(
            WaitFor([&] { return Log().find("Startup: Starting main loop") != std::string::npos || ended(); }, 300s))
            << "the program never started its main loop\n"
            << Tail();
        ASSERT_TRUE(WaitFor(
            [&] {
                last = Tool("get_status", Json::object(), 15);
                return last.find("appVersion") != std::string::npos || ended();
            },
            120s))
            << "the tool server on port " << m_mcpPort << " never answered get_status; last: " << last << "\n"
            << Tail();
        ASSERT_FALSE(ended()) << "the program ended\n" << Tail();
    }

    std::string Log() const { return ReadText(m_dir / "program.out"); }
    // A drawn window's dump ("disassembly.txt", "profile.txt").
    std::string Dump(const char* name) const { return ReadText(m_dir / "dump" / name); }
    // The log's start lines (servers, errors), then its last 3000 bytes.
    std::string Tail() const
    {
        const std::string log = Log();
        return StartLines(log) + "--- the log's end ---\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }
    // The log lines of the compile-and-run road, for failure messages.
    std::string RunLines() const
    {
        std::istringstream log(Log());
        std::string line, lines;
        while (std::getline(log, line))
            if (line.find("Debugger:") != std::string::npos || line.find("Vislanto run") != std::string::npos ||
                line.find("HTTP API") != std::string::npos)
                lines += line + "\n";
        return lines;
    }
    std::string Api(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_httpPort) + path; }
    std::string Body(const Json& body)
    {
        const fs::path file = m_dir / "bodies" / (std::to_string(++m_bodies) + ".json");
        std::ofstream(file, std::ios::binary) << body.dump();
        return "--data-binary @'" + file.string() + "'";
    }
    // seconds: how long curl may take, connection and answer.
    static std::string Curl(const std::string& arguments, int seconds = 30)
    {
        return vsl::test::Shell("curl -s --max-time " + std::to_string(seconds) + " " + arguments + " 2>/dev/null");
    }
    std::string Run(const fs::path& program, bool stopOnEntry)
    {
        return Curl(
            "-w ' %{http_code}' -H 'Content-Type: application/json' -H 'X-Vislanto-Token: " + std::string(kToken) +
            "' " + Body(Json{{"program", program.string()}, {"stopOnEntry", stopOnEntry}}) + " " + Api("/api/run"));
    }
    std::string Tool(const std::string& name, const Json& args = Json::object(), int seconds = 30)
    {
        return Curl("-H 'X-Vislanto-Token: " + std::string(kToken) + "' " + Body(Json{{"name", name}, {"args", args}}) +
                        " http://127.0.0.1:" + std::to_string(m_mcpPort) + "/tool",
                    seconds);
    }
    Json Status() { return Json::parse(Curl(Api("/api/status")), nullptr, false); }
    // The entry the log says the machine stopped at; 0 until it does.
    uint32_t StoppedAt(size_t from) const
    {
        static const std::regex kStopped(R"(Debugger: stopped at entry \$([0-9A-F]{8}), (\d+) sections relocated)");
        const std::string log = Log().substr(std::min(from, Log().size()));
        std::smatch match;
        return std::regex_search(log, match, kStopped) ? uint32_t(std::stoul(match[1], nullptr, 16)) : 0;
    }
    // The gdb line that places an ELF where the program was loaded (the server's "monitor offsets").
    static std::string PlaceElf(const fs::path& elf)
    {
        return "python gdb.execute('add-symbol-file " + elf.string() +
               " ' + gdb.execute('monitor offsets', to_string=True).strip())\n";
    }
    std::string Gdb(const std::string& script)
    {
        std::ofstream(m_dir / "session.gdb") << "set pagination off\nset confirm off\nset architecture m68k\n"
                                             << "set endian big\ntarget remote 127.0.0.1:" << m_gdbPort << "\n"
                                             << script;
        vsl::platform::ChildProcess gdb;
        const int out = ::open((m_dir / "gdb.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        vsl::platform::SpawnOptions options;
        options.stdoutFd = out;
        options.stderrFd = out;
        int error = 0;
        EXPECT_TRUE(
            gdb.Spawn({"gdb-multiarch", "-batch", "-nx", "-x", (m_dir / "session.gdb").string()}, options, error));
        ::close(out);
        gdb.WaitForExit();
        EXPECT_EQ(gdb.Reap(), 0);
        return ReadText(m_dir / "gdb.out");
    }

    int m_mcpPort = 0, m_httpPort = 0, m_gdbPort = 0, m_bodies = 0;
    // Folders put first on the program's PATH ("/a:/b:"), empty for none.
    std::string m_pathPrefix;
};

}  // namespace vsl::test
