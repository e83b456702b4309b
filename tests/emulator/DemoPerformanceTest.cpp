// The running program's own frame rate and idle share, as the frontend works them out from the CPU's
// idle periods, held to chip test programs whose pace is known from their source: halfrate.s goes round
// once every two fields (25 fps on PAL) and stops the CPU for about half the time, eventlog.s goes round
// once a field, tworounds.s twice. The programs' own counters in chip RAM (vertical blanks, rounds) are
// the second judge.

#include "mcp_tools/McpToolHandler.h"
#include "tests/debugger_ui/ChipProgramMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A big-endian long of chip RAM, as the guest stored it.
uint32_t GuestLong(const vsl::AmigaEmulator& emulator, uint32_t address)
{
    for (const auto& region : emulator.GetMemoryRegions()) {
        if (region.host == nullptr || address < region.base || address + 4 > region.base + region.size) continue;
        const uint8_t* p = region.host + (address - region.base);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    ADD_FAILURE() << "no memory at " << address;
    return 0;
}

TEST(DemoPerformanceTest, FrameRateAndIdleShareFollowTheProgramsOwnPace)
{
    struct Case {
        const char* program;
        float fps;
        float idleLow, idleHigh;
    };
    // tworounds goes round twice a field, so two rounds close within one frame.
    for (const Case& c : {Case{"halfrate", 25.0f, 45.0f, 50.0f}, Case{"eventlog", 50.0f, 50.0f, 100.0f},
                          Case{"tworounds", 100.0f, 95.0f, 100.0f}}) {
        SCOPED_TRACE(c.program);
        auto emulator = vsl::test::StartChipProgram(c.program, 2, true);
        ASSERT_TRUE(emulator);
        emulator->SetCpuTraceEnabled(true);
        for (int i = 0; i < 120; ++i) emulator->StepOneFrame(false);
        const vsl::AmigaEmulator::PerfStats stats = emulator->GetPerfStats();
        ASSERT_TRUE(stats.demoValid);
        EXPECT_NEAR(stats.demoFps, c.fps, 0.2f) << "idle " << stats.demoIdlePercent;
        EXPECT_GE(stats.demoIdlePercent, c.idleLow);
        EXPECT_LE(stats.demoIdlePercent, c.idleHigh);
        if (std::string(c.program) != "eventlog") {
            // The guest's own count: rounds per vertical blank, give or take the round under way.
            const uint32_t blanks = GuestLong(*emulator, 0x400);
            const uint32_t rounds = GuestLong(*emulator, 0x404);
            ASSERT_GT(blanks, 100u);
            EXPECT_NEAR(stats.demoFps / emulator->GetCoreFps(), double(rounds) / blanks, 2.0 / blanks)
                << rounds << " rounds in " << blanks << " fields";
        }
    }
}

TEST(DemoPerformanceTest, KeptOnlyWithTheCpuTraceAndTheDebugSupport)
{
    // Without the debug support, or with the trace off, no figure is given; switching either off
    // forgets what was measured.
    auto plain = vsl::test::StartChipProgram("halfrate", 2, false);
    ASSERT_TRUE(plain);
    plain->SetCpuTraceEnabled(true);
    for (int i = 0; i < 30; ++i) plain->StepOneFrame(false);
    EXPECT_FALSE(plain->GetPerfStats().demoValid);

    auto armed = vsl::test::StartChipProgram("halfrate", 2, true);
    ASSERT_TRUE(armed);
    for (int i = 0; i < 30; ++i) armed->StepOneFrame(false);
    EXPECT_FALSE(armed->GetPerfStats().demoValid) << "measured without the CPU trace";
    armed->SetCpuTraceEnabled(true);
    for (int i = 0; i < 30; ++i) armed->StepOneFrame(false);
    EXPECT_TRUE(armed->GetPerfStats().demoValid);
    armed->SetCpuTraceEnabled(false);
    const vsl::AmigaEmulator::PerfStats off = armed->GetPerfStats();
    EXPECT_FALSE(off.demoValid);
    EXPECT_EQ(off.demoFps, 0.0f);
    EXPECT_EQ(off.demoIdlePercent, 0.0f);
}

TEST(DemoPerformanceTest, TheStatusToolAnswersTheFiguresOnceTheTraceToolSwitchesTheTraceOn)
{
    auto emulator = vsl::test::StartChipProgram("halfrate", 2, true);
    ASSERT_TRUE(emulator);
    vsl::core::McpHost host;
    vsl::AmigaEmulator* machine = emulator.get();
    host.getEmulator = [machine] { return machine; };
    vsl::core::McpToolHandler tools(std::move(host));
    using Json = nlohmann::json;
    const Json before = tools.Handle("get_status", Json::object());
    ASSERT_TRUE(before.contains("performance")) << before.dump(2);
    EXPECT_FALSE(before["performance"]["demoValid"].get<bool>());
    EXPECT_FALSE(before["performance"].contains("demoFps"));
    EXPECT_TRUE(before["performance"].contains("demoHint"));
    ASSERT_EQ(tools.Handle("set_cpu_trace", Json{{"enabled", true}}).value("cpuTrace", false), true);
    for (int i = 0; i < 60; ++i) emulator->StepOneFrame(false);
    const Json after = tools.Handle("get_status", Json::object())["performance"];
    ASSERT_TRUE(after.value("demoValid", false)) << after.dump(2);
    EXPECT_NEAR(after["demoFps"].get<double>(), 25.0, 0.2);
    EXPECT_GT(after["demoIdlePercent"].get<double>(), 45.0);
}

}  // namespace
