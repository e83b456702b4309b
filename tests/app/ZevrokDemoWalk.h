#pragma once
// The walks of the tracker over the running test demo: the program started with the demo's disk,
// its production beside it and the kit trusted in an earlier session, the tool server on a private
// port for the calls a walk makes besides its real input, and the demo's serial lines (the
// program's log) as the judge of what reached the demo.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "zevrok/ZevrokKitHash.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vsl::test {

// The cells of the first line of a file the program wrote for checking whose first cells are key.
inline std::vector<std::string> ZevrokDumpLine(const std::filesystem::path& file, const std::vector<std::string>& key)
{
    std::istringstream lines(WalkFixture::ReadText(file));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = WalkFixture::Cells(line);
        if (cells.size() >= key.size() && std::equal(key.begin(), key.end(), cells.begin())) return cells;
    }
    return {};
}

class ZevrokDemoWalk : public WalkFixture {
protected:
    using Json = nlohmann::json;
    static constexpr const char* kToken = "7c1e5a9b3d2f4e6a8b0c1d2e3f4a5b6c";

    ZevrokDemoWalk(std::string prefix) : WalkFixture(std::move(prefix), {"profile", "dump", "bodies"}) {}

    std::string DemoMissing() const
    {
        if (std::system("command -v python3 >/dev/null && command -v curl >/dev/null") != 0)
            return "python3 and curl are needed";
        return vsl::testing::ArosProgramsMissing(VSL_ZEVROK_PROGRAMS, {"zevdemo"});
    }

    // Writes the demo's disk and production into the walk's folder and starts the program on it with
    // the kit trusted and the preference members extraPrefs adds; waits for the tool server. prepare,
    // when set, changes the production before the kit's identity is taken.
    void LaunchDemo(const std::string& extraPrefs, const std::function<void()>& prepare = {})
    {
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_ZEVROK_PROGRAMS, "zevdemo", error);
        ASSERT_FALSE(image.empty()) << error;
        ASSERT_TRUE(vsl::testing::WriteImage((m_dir / "zevdemo.adf").string(), image));
        ASSERT_TRUE(vsl::testing::MakeDemoProduction(m_dir));
        if (prepare) {
            ASSERT_NO_FATAL_FAILURE(prepare());
        }
        const std::string hash = vsl::core::ZevrokKitHash((m_dir / "kit").string(), {});
        m_port = FreeLoopbackPort();
        ASSERT_GT(m_port, 0);
        const std::vector<std::string> arguments = {"/usr/bin/stdbuf",
                                                    "-oL",
                                                    Program().string(),
                                                    "--profile",
                                                    (m_dir / "profile").string(),
                                                    "--mute",
                                                    "--mcp-port",
                                                    std::to_string(m_port),
                                                    "--mcp-token",
                                                    kToken,
                                                    (m_dir / "zevdemo.adf").string()};
        // The user trusted this kit in an earlier session (its hash is in the preferences), and has the
        // machine's debug registry on, through which the demo registers its blocks.
        ASSERT_NO_FATAL_FAILURE(LaunchWithDump(
            R"(,"privateFeatures":true,"onboardingDone":true,"orlimarDebugEnabled":true,"zevrokPython":"python3",)"
            R"("zevrokTrustedKits":[")" +
                hash + R"("])" + extraPrefs,
            arguments));
        // get_status is answered by a frame of the main loop, which a starved machine starts late.
        ASSERT_TRUE(WaitFor([&] { return Tool("get_status").contains("appVersion"); }, std::chrono::seconds(180)))
            << StartLines(ReadText(m_dir / "stdout.txt")) << "--- the log ---\n"
            << ReadText(m_dir / "stdout.txt");
    }

    // Boots the demo and waits until it runs the document's build and the kit's check is in.
    void BootDemo()
    {
        ASSERT_FALSE(Tool("run_document", Json{{"index", 0}}).contains("error"));
        Json status;
        ASSERT_TRUE(WaitFor(
            [&] {
                status = Tool("get_zevrok");
                return status.value("manifestMatch", false);
            },
            std::chrono::seconds(180)))
            << status.dump() << "\nlast serial line: " << LastSerial("zevdemo");
        Json issues;
        ASSERT_TRUE(WaitFor(
            [&] {
                issues = Tool("get_zevrok_issues");
                return issues.value("checked", false) && issues.value("busy", std::string("?")).empty();
            },
            std::chrono::seconds(60)))
            << issues.dump();
    }

    // One tool call over HTTP; the answer's JSON (a discarded value when it is none).
    Json Tool(const std::string& name, const Json& args = Json::object())
    {
        const std::filesystem::path body = m_dir / "bodies" / (std::to_string(++m_bodies) + ".json");
        std::ofstream(body) << Json{{"name", name}, {"args", args}}.dump();
        return Json::parse(Shell("curl -s --max-time 30 -H 'X-Vislanto-Token: " + std::string(kToken) +
                                 "' --data-binary @'" + body.string() + "' http://127.0.0.1:" + std::to_string(m_port) +
                                 "/tool"),
                           nullptr, false);
    }
    // The console through its tool: what the line printed.
    std::string Console(const std::string& line)
    {
        return Tool("exec_console", Json{{"cmd", line}}).value("output", "");
    }

    // The demo's serial lines with their prefix, as the program logged them.
    std::vector<std::string> Serial(const std::string& prefix) const
    {
        std::vector<std::string> found;
        std::istringstream log(ReadText(m_dir / "stdout.txt"));
        const std::string marker = "KPrintF: " + prefix;
        for (std::string line; std::getline(log, line);)
            if (const size_t at = line.find(marker); at != std::string::npos) found.push_back(line.substr(at + 9));
        return found;
    }
    std::string LastSerial(const std::string& prefix) const
    {
        const std::vector<std::string> lines = Serial(prefix);
        return lines.empty() ? std::string("(none)") : lines.back();
    }
    // Whether a frame line after the first `after` of them prints level as the first value.
    bool PrintsLevel(size_t after, uint32_t level) const
    {
        char value[16];
        std::snprintf(value, sizeof value, " V %08X ", level);
        const std::vector<std::string> lines = Serial("zevdemo: F ");
        for (size_t i = after; i < lines.size(); ++i)
            if (lines[i].find(value) != std::string::npos) return true;
        return false;
    }
    // What the demo printed about the frame the paused machine shows: its sky as the picture has it
    // ("RRGGBB", the top four bits of each channel of the third value), the line it painted it from and
    // the frame's number by CIA-A's time of day. None when the demo did not paint that frame: its last
    // frame line is then of an earlier frame (the count steps as each frame ends, so the paused
    // machine's count is one past its last frame's) or painted nothing.
    struct PaintedFrame {
        std::string sky;
        int line = -1;
        uint32_t frame = 0;
    };
    std::optional<PaintedFrame> PausedFramePainted()
    {
        const Json cias = Tool("get_cia_registers");
        if (!cias.contains("ciaa")) {
            ADD_FAILURE() << cias.dump();
            return std::nullopt;
        }
        const auto byte = [&](const char* name) { return std::stoul(cias["ciaa"].value(name, "0"), nullptr, 16); };
        const uint32_t count = uint32_t(byte("todhi") << 16 | byte("todmid") << 8 | byte("todlo"));
        const std::vector<std::string> frames = Serial("zevdemo: F ");
        if (frames.empty()) return std::nullopt;
        std::istringstream words(frames.back());
        const std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
        const auto field = [&](const char* name, size_t offset) -> std::string {
            const auto at = std::find(word.begin(), word.end(), name);
            return word.end() - at > static_cast<std::ptrdiff_t>(offset) ? *(at + offset) : std::string();
        };
        const std::string value = field("V", 3), line = field("S", 1), frame = field("T", 1);
        if (value.empty() || line.empty() || frame.empty()) return std::nullopt;
        PaintedFrame painted;
        painted.frame = uint32_t(std::stoul(frame, nullptr, 16));
        if (painted.frame != ((count - 1) & 0xFFFFFF)) return std::nullopt;
        const uint32_t sky = uint32_t(std::stoul(value, nullptr, 16));
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X%02X", (sky >> 28) * 17, (sky >> 20 & 15) * 17,
                      (sky >> 12 & 15) * 17);
        painted.sky = text;
        painted.line = std::stoi(line, nullptr, 16);
        return painted;
    }
    // Pauses the machine on a frame the demo painted its sky in: from the pause, a frame the demo
    // missed is run past one emulated frame at a time until the paused frame is one it painted. (A
    // resume and a new pause would not do: the host loop answers calls on whole passes of frames, so
    // each round can run the same number of frames, a multiple of the six the system's stall comes
    // round in, and land on a missed frame every time.)
    std::optional<PaintedFrame> PauseOnAPaintedFrame()
    {
        std::string seen;
        if (!Tool("pause").contains("error") &&
            WaitFor([&] { return Tool("get_status").value("paused", false); }, std::chrono::seconds(30))) {
            for (int frames = 0; frames < 24; ++frames) {
                if (std::optional<PaintedFrame> painted = PausedFramePainted()) return painted;
                const Json status = Tool("get_status");
                const uint64_t frame = status.value("frameCount", uint64_t(0));
                seen += " " + std::to_string(frame) + ":" + LastSerial("zevdemo: F ").substr(0, 16);
                const Json ran = Tool("run_until_frame", Json{{"frame", frame + 1}, {"wait", true}});
                if (ran.contains("error") || !WaitFor(
                                                 [&] {
                                                     const Json now = Tool("get_status");
                                                     return now.value("paused", false) &&
                                                            now.value("frameCount", uint64_t(0)) > frame;
                                                 },
                                                 std::chrono::seconds(30))) {
                    seen += " run: " + ran.dump();
                    break;
                }
            }
        }
        ADD_FAILURE() << "the machine never paused on a frame the demo painted; last line: "
                      << LastSerial("zevdemo: F ") << "\npaused frames and their last lines:" << seen;
        return std::nullopt;
    }
    // Asks the demo to paint its sky: the word its switch is, found as far from its block (whose
    // address it prints) as binutils' nm finds the two apart in its symbol table, is written 1. The
    // switch's address as the tools write it; empty when it could not be written.
    std::string PaintSky()
    {
        const std::vector<std::string> started = Serial("zevdemo: block ");
        if (started.size() != 1u) {
            ADD_FAILURE() << LastSerial("zevdemo");
            return {};
        }
        const std::string symbols = Shell("m68k-linux-gnu-nm '" + std::string(VSL_ZEVROK_PROGRAMS) + "/zevdemo.elf'");
        const std::regex symbol("([0-9a-f]{8}) [bBdD] (block|paintSky)");
        std::map<std::string, long> at;
        for (std::sregex_iterator it(symbols.begin(), symbols.end(), symbol), end; it != end; ++it)
            at[(*it)[2].str()] = std::stol((*it)[1].str(), nullptr, 16);
        if (at.size() != 2u) {
            ADD_FAILURE() << symbols;
            return {};
        }
        char address[16];
        std::snprintf(address, sizeof address, "0x%08lX",
                      std::stol(started[0].substr(15, 8), nullptr, 16) + at["paintSky"] - at["block"]);
        const Json painted = Tool("write_memory", Json{{"addr", address}, {"hex", "0001"}});
        if (!painted.value("ok", false)) {
            ADD_FAILURE() << painted.dump();
            return {};
        }
        return address;
    }

    // Waits until the session runs no kit job.
    bool KitIdle()
    {
        Json issues;
        const bool idle = WaitFor(
            [&] {
                issues = Tool("get_zevrok_issues");
                return issues.value("busy", std::string("?")).empty();
            },
            std::chrono::seconds(60));
        if (!idle) ADD_FAILURE() << issues.dump();
        return idle;
    }

    // Pauses, runs the push (a tool or a console line), waits for the kit's job, and runs again.
    void PushPaused(const std::function<void()>& push)
    {
        ASSERT_FALSE(Tool("pause").contains("error"));
        ASSERT_TRUE(WaitFor([&] { return Tool("get_status").value("paused", false); }, std::chrono::seconds(30)))
            << Tool("get_status");
        push();
        ASSERT_TRUE(KitIdle());
        Tool("resume");
    }

    int m_port = 0;
    int m_bodies = 0;
};

}  // namespace vsl::test
