// AROS on an A1200 whose CPU is set to a 68030 or a 68040 (the "puae_cpu_model" choice) running
// disk_programs/fputest.c built by the README's recipe for that processor: the program prints its
// double results over the serial port, and once the test lets it go it leaves them, with other
// known values, in the FPU's registers.

#include "app/GdbTargetWiring.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "emulator/ProgramCpuCheck.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/GdbServer.h"
#include "servers/http/McpServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "tests/mcp_client/BridgeSession.h"
#include "tests/servers/GdbBatchRun.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class FpuMachine {
public:
    // Empty when the program runs and has printed its results; else why not ("skip: " first when the
    // build cannot run it).
    std::string Start(const std::string& cpu)
    {
        program = "fputest" + cpu.substr(2);
        if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {program});
            !missing.empty())
            return "skip: " + missing;
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, program, error);
        if (image.empty()) return error;
        view.SetCorePath(
            (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
        vsl::AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        emu.SetOnSerialLine([this](const std::string& line) {
            if (line.rfind("fputest: ", 0) != 0) return;
            const std::string rest = line.substr(9);
            const size_t space = rest.find(' ');
            said[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
        });
        view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
        view.MountDisk(0, image, program + ".adf", 1, "adf", false);
        if (!emu.SelectModelPreset(vsl::AmigaModel::A1200)) return "the core refused the A1200";
        emu.SetUserVariable("puae_cpu_model", cpu);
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
        vsl::core::ArMemoryAccess access;
        vsl::BuildEmulatorMemoryAccess(access, &view.GetEmulator());
        const uint8_t one[4] = {0, 0, 0, 1};
        std::string error;
        return access.Write(Place("go"), one, 4, error);
    }

    vsl::ui::EmulatorView view;
    std::string program;
    std::map<std::string, std::string> said;
};

class DebuggerFpuMachineTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string failure = machine.Start(GetParam());
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
    }
    int Model() const { return std::stoi(GetParam()); }

    FpuMachine machine;
};

TEST_P(DebuggerFpuMachineTest, TheChosenProcessorRunsTheProgramAndTheProgramCheckFollowsIt)
{
    // AROS booted from the floppy on the accelerated A1200 and the program printed what it computed.
    for (const char* line : {"sum", "third", "product", "ready"}) EXPECT_EQ(machine.said.count(line), 1u) << line;
    EXPECT_EQ(machine.said.at("third"), "3FD5555555555555");
    const vsl::ProgramCpu expected = Model() == 68030 ? vsl::ProgramCpu::M68030 : vsl::ProgramCpu::M68040;
    EXPECT_EQ(vsl::ProgramCpuCheck::MachineCpu(vsl::AmigaModel::A1200, GetParam()), expected);
    EXPECT_EQ(vsl::ProgramCpuCheck::MachineCpu(vsl::AmigaModel::A500, GetParam()), expected);
    EXPECT_EQ(vsl::ProgramCpuCheck::MachineCpu(vsl::AmigaModel::A1200, "auto"), vsl::ProgramCpu::M68020);
    ASSERT_TRUE(machine.Go());
    ASSERT_TRUE(machine.RunUntil("done"));
}

INSTANTIATE_TEST_SUITE_P(Cpus, DebuggerFpuMachineTest, ::testing::Values("68030", "68040"),
                         [](const ::testing::TestParamInfo<const char*>& cpu) { return std::string("M") + cpu.param; });

}  // namespace
