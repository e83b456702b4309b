// MODEL and MACHINE over a recording host: the listings, what each line selects or stores (in the
// table's spelling), and every refusal storing nothing.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vsl::core::ArHost;

class MachineCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.listModels = [] {
            return std::vector<ArHost::ModelInfo>{{"A500", "Amiga 500 (OCS, 512K chip + 512K slow)", true, ""},
                                                  {"A1200OG", "Amiga 1200 (AGA, 2MB chip)", true, ""},
                                                  {"CD32", "Amiga CD32", false, "no CD32 extended ROM"}};
        };
        host.getCurrentModelId = [] { return std::string("A500"); };
        host.selectModel = [this](const std::string& name, std::string&) {
            selected.push_back(name);
            return true;
        };
        host.getMachineStatus = [this] { return status; };
        host.setMachineSetting = [this](const std::string& key, const std::string& value) {
            stored.push_back(key + "=" + value);
        };
        host.restartMachine = [this](std::string& error) {
            error = restartError;
            return restartError.empty();
        };
        host.NotifyDebuggerChanged = [this] { ++notices; };
        console.Start(&memory, std::move(host));
        status.hasChipsetOptions = true;
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::MachineStatus status;
    std::vector<std::string> selected;
    std::vector<std::string> stored;
    std::string restartError;
    int notices = 0;
};

TEST_F(MachineCommandsTest, ModelListsMarksAndSelectsByTheListedName)
{
    const std::vector<std::string> rows = console.Run("MODEL");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Machines (MODEL <id> selects one; a running machine restarts)");
    EXPECT_EQ(rows[2], "  * A500     Amiga 500 (OCS, 512K chip + 512K slow)");
    EXPECT_EQ(rows[3], "    A1200OG  Amiga 1200 (AGA, 2MB chip)");
    EXPECT_EQ(rows[4], "    CD32     Amiga CD32  [unavailable: no CD32 extended ROM]");
    EXPECT_EQ(console.One("model a1200og"), "Machine set to Amiga 1200 (AGA, 2MB chip).");
    EXPECT_EQ(selected, std::vector<std::string>{"A1200OG"});
    EXPECT_EQ(notices, 1);
    const struct {
        const char* line;
        const char* error;
    } refusals[] = {
        {"MODEL A500 A600", "Usage: MODEL (<id>)"},
        {"MODEL A9000", "Error: unknown machine 'A9000' (type MODEL for the list)"},
        {"MODEL cd32", "Error: CD32 is unavailable: no CD32 extended ROM"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_EQ(notices, 1);
}

TEST_F(MachineCommandsTest, MachineStoresTheTableSpellingAndRefusesTheRest)
{
    std::vector<std::string> rows = console.Run("MACHINE");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[2], "  Setting        Keyword    Configured     Running");
    EXPECT_EQ(rows[3], "  Chipset        CHIPSET    auto           -");
    EXPECT_EQ(rows[9], "  Running is filled in once the machine is powered on.");
    status.running.valid = true;
    status.running.cpuModel = 68000;
    status.running.address24 = true;
    status.configured["puae_mmu_model"] = "none";
    rows = console.Run("MACHINE");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[8].substr(0, 40), "  MMU            MMU        none        ");
    EXPECT_EQ(rows[9].rfind("  CPU                                      68000 (FPU none, MMU ", 0), 0u) << rows[9];
    EXPECT_NE(rows[9].find(", 24-bit addressing)"), std::string::npos) << rows[9];
    status.running.valid = false;
    status.configured.clear();
    EXPECT_EQ(console.One("MACHINE MMU"), "  MMU is auto (running: -). Values: AUTO|FULL|EC|NONE");

    EXPECT_EQ(console.One("machine chipset ECS_AGNUS"),
              "Chipset set to ECS Agnus + OCS Denise; it takes effect at the next power-on (MACHINE APPLY restarts "
              "now).");
    EXPECT_EQ(console.One("MACHINE EXTRA a500+").rfind("Chipset extra set to A500+;", 0), 0u);
    EXPECT_EQ(stored, (std::vector<std::string>{"puae_chipset=ecs_agnus", "puae_chipset_compatible=A500+"}));
    stored.clear();
    EXPECT_EQ(console.One("MACHINE DEFAULTS").rfind("Every setting follows the model again", 0), 0u);
    EXPECT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[5], "puae_mmu_model=auto");
    EXPECT_EQ(console.One("MACHINE APPLY"), "Machine restarted with the configured settings.");

    stored.clear();
    const int noticesBefore = notices;
    const std::string usage = "Usage: MACHINE | MACHINE CHIPSET|EXTRA|AGNUS|AGNUSSIZE|DENISE|MMU (<value>) | MACHINE "
                              "APPLY | MACHINE DEFAULTS";
    restartError = "the machine is not running; the settings apply when it is powered on";
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"MACHINE APPLY NOW", usage},
        {"MACHINE DEFAULTS ALL", usage},
        {"MACHINE CPU 68020", usage},
        {"MACHINE CHIPSET OCS AGA", usage},
        {"MACHINE AGNUSSIZE 4m", "Error: AGNUSSIZE takes AUTO|512K|1M|2M"},
        {"MACHINE APPLY", "Error: the machine is not running; the settings apply when it is powered on"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(notices, noticesBefore);

    status.hasChipsetOptions = false;
    EXPECT_EQ(console.One("MACHINE"), "Error: this PuAE core has no chipset options (core 1.86.0 or later)");
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("MACHINE"), "Error: machine configuration unavailable");
    EXPECT_EQ(bare.One("MODEL"), "Error: machine selection unavailable");
}

}  // namespace
