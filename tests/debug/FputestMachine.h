#pragma once
// AROS booting a floppy with a build of disk_programs/fputest.c on a chosen model: the program's
// serial lines kept by name, and gdb-multiarch sessions on the machine through the GDB server with
// the frame history recording.

#include "app/GdbTargetWiring.h"
#include "bench/gdb/BenchTimeline.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/GdbServer.h"
#include "servers/http/McpServer.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "tests/mcp_client/BridgeSession.h"
#include "tests/servers/GdbBatchRun.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace vsl::testing {

class FputestMachine {
public:
    // Empty when `program` (fputest040, say) runs and has said where it stands; else why not ("skip: "
    // first when the build cannot run it). cpu, when given, is the "puae_cpu_model" choice.
    std::string Start(const std::string& name, AmigaModel model, const std::string& cpu = "")
    {
        program = name;
        if (const std::string missing = ArosProgramsMissing(VSL_DISK_PROGRAMS, {program}); !missing.empty())
            return "skip: " + missing;
        std::string error;
        const std::vector<uint8_t> image = MakeProgramDisk(VSL_DISK_PROGRAMS, program, error);
        if (image.empty()) return error;
        view.SetCorePath(
            (std::filesystem::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
        AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(EmulatorAudio::Output::Null);
        emu.SetOnSerialLine([this](const std::string& line) {
            if (line.rfind("fputest: ", 0) != 0) return;
            const std::string rest = line.substr(9);
            const size_t space = rest.find(' ');
            said[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
        });
        view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
        view.MountDisk(0, image, program + ".adf", 1, "adf", false);
        if (!emu.SelectModelPreset(model)) return "the core refused the model";
        if (!cpu.empty()) emu.SetUserVariable("puae_cpu_model", cpu);
        if (!view.PowerOn()) return "the machine did not start";
        view.TogglePause();
        if (!RunUntil("go")) return "the program never said where fputestGo is";
        return "";
    }
    // Runs frames until the program has said `what`; false when it does not within 4000 frames.
    bool RunUntil(const std::string& what)
    {
        for (int i = 0; i < 4000 && !said.count(what); ++i) view.StepFrame();
        return said.count(what) != 0;
    }
    uint32_t Place(const std::string& name) const { return uint32_t(std::stoul(said.at(name), nullptr, 16)); }
    uint64_t Bits(const std::string& name) const { return std::stoull(said.at(name), nullptr, 16); }
    // Lets the program put its values into the FPU.
    bool Go()
    {
        core::ArMemoryAccess access;
        BuildEmulatorMemoryAccess(access, &view.GetEmulator());
        const uint8_t one[4] = {0, 0, 0, 1};
        std::string error;
        return access.Write(Place("go"), one, 4, error);
    }
    std::string Elf() const { return std::string(VSL_DISK_PROGRAMS) + "/" + program + ".elf"; }

    // gdb-multiarch on `commands` after it connected, the frame history recording the frames the
    // machine runs meanwhile; what it printed.
    std::string Gdb(const std::string& commands)
    {
        prefs.prefs.frameHistoryEnabled = true;
        bench::InitBenchTimeline(view, timeline, prefs);
        view.SetOnBeforeResume([this] { timeline.ReleaseMachine(); });
        view.GetEmulator().SetOnFrameCompleted([this](uint64_t frame) { timeline.RecordFrame(frame); });
        core::GdbTargetWiring wiring(&view, &registry);
        wiring.SetFrameTimeline(&timeline);
        core::GdbServer server;
        server.SetTargetOps(wiring.MakeOps(&server));
        wiring.WireStops(server);
        if (!server.Start(0)) {
            ADD_FAILURE() << server.LastError();
            return {};
        }
        const std::filesystem::path script = dir.Path() / "session.gdb", output = dir.Path() / "session.out";
        std::ofstream(script) << "set pagination off\nset confirm off\nset endian big\n"
                              << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                              << commands << "disconnect\n";
        const GdbBatchResult run = RunGdbBatch(script, output, std::chrono::minutes(10), [&] {
            wiring.CloseReads();
            wiring.BeforeMachineFrame(server, std::chrono::microseconds(6000));
            timeline.UpdateSettings();
            view.StepEmulator();
            wiring.OpenReads();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        server.Stop();
        view.GetEmulator().SetOnFrameCompleted(nullptr);
        if (!run.ended) ADD_FAILURE() << "gdb did not finish; it said:\n" << run.said;
        return run.said;
    }
    // The text gdb printed after a line "==tag" up to the next such line.
    static std::string Part(const std::string& said, const std::string& tag)
    {
        const size_t start = said.find("==" + tag + "\n");
        if (start == std::string::npos) return {};
        const size_t from = start + tag.size() + 3;
        return said.substr(from, said.find("==", from) - from);
    }

    // The official MCP SDK client's run of `plan` on the tools of `host` (whose emulator is this
    // machine's), through an MCP server on 127.0.0.1; its report.
    nlohmann::json SdkSession(core::McpHost host, const nlohmann::json& plan)
    {
        static constexpr const char* kToken = "5a4b3c2d1e0f99887766554433221100";
        core::McpToolHandler handler(std::move(host));
        core::McpServer server;
        server.SetCatalogueProvider([&handler] { return handler.Manifest(); });
        server.Start(0, kToken);
        if (!server.IsRunning()) return nlohmann::json{{"fatal", "the MCP server did not start"}};
        std::atomic<bool> draining{true};
        std::thread drainer([&] {
            while (draining) {
                server.DrainPending(
                    [&](const std::string& name, const nlohmann::json& args) { return handler.Handle(name, args); });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const std::filesystem::path folder = dir.Path() / "sdk";
        std::filesystem::remove_all(folder);
        const std::string snippet =
            ui::PreferencesModel::McpConfigSnippet(test::BuiltBridgeScript().string(), server.BoundPort(), kToken);
        const nlohmann::json report = test::RunBridgeSession(folder, snippet, plan);
        draining = false;
        drainer.join();
        server.Stop();
        std::filesystem::remove_all(folder);
        return report;
    }
    // The JSON a step of such a report answered (null when it has none).
    static nlohmann::json SdkAnswer(const nlohmann::json& report, size_t step)
    {
        for (const nlohmann::json& item : report["steps"][step]["ok"].value("content", nlohmann::json::array()))
            if (item.value("type", "") == "text") return nlohmann::json::parse(item.value("text", ""), nullptr, false);
        return nlohmann::json();
    }

    ui::EmulatorView view;
    std::string program;
    std::map<std::string, std::string> said;
    test::TempDir dir;
    core::UserPreferences prefs{dir.Path() / "settings.json"};
    core::FrameTimeline timeline;
    core::BreakpointRegistry registry{
        MakeBreakpointMachine([this]() -> AmigaEmulator* { return &view.GetEmulator(); })};
};

}  // namespace vsl::testing
