// The core option table: its rows, the exact lookups over it, and how the frontend answers the core
// with its defaults and turns the memory choices into the sizes the core reads.

#include "core/launch/EmulatorOptions.h"
#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vsl::core;

namespace {

std::string Label(const char* key, const char* value)
{
    const EmulatorOptionInfo* row = FindEmulatorOption(key);
    if (!row) return "(no row)";
    for (size_t i = 0; i < row->choiceCount; ++i) {
        if (std::string(row->choices[i].value) == value) return row->choices[i].label;
    }
    return "(no value)";
}

}  // namespace

TEST(EmulatorOptionsTest, TheTableHasFortyThreeRowsWithUniqueKeysAndDefaultsAmongTheirChoices)
{
    const auto& options = GetEmulatorOptions();
    ASSERT_EQ(options.size(), 43u);
    EXPECT_EQ(&options, &GetEmulatorOptions()) << "the same list on every call";
    EXPECT_STREQ(options.front().key, "puae_cpu_model");
    EXPECT_STREQ(options.back().key, "puae_sound_volume_cd");
    std::set<std::string> keys;
    int withoutChoices = 0;
    for (const EmulatorOptionInfo& row : options) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(std::string(row.key).rfind("puae_", 0), 0u);
        EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key";
        EXPECT_EQ(FindEmulatorOption(row.key), &row);
        EXPECT_TRUE(IsEmulatorOptionValue(row.key, row.defaultValue)) << "the default is one of its values";
        if (row.choices == nullptr) ++withoutChoices;
        std::set<std::string> values;
        for (size_t i = 0; i < row.choiceCount; ++i) EXPECT_TRUE(values.insert(row.choices[i].value).second);
    }
    EXPECT_EQ(withoutChoices, 1) << "only the CPU speed takes any value";
    EXPECT_EQ(FindEmulatorOption("puae_sound_stereo_separation")->choiceCount, 11u);
    EXPECT_EQ(FindEmulatorOption("puae_floppy_sound")->choiceCount, 21u);
    EXPECT_EQ(FindEmulatorOption("puae_sound_volume_cd")->choiceCount, 21u);
    EXPECT_EQ(FindEmulatorOption("puae_z3mem_size")->choiceCount, 12u);
    EXPECT_EQ(Label("puae_sound_stereo_separation", "0%"), "0% (Mono)");
    EXPECT_EQ(Label("puae_sound_stereo_separation", "100%"), "100% (Full Stereo)");
    EXPECT_EQ(Label("puae_sound_stereo_separation", "40%"), "40%");
    EXPECT_EQ(Label("puae_floppy_sound", "100"), "Off");
    EXPECT_EQ(Label("puae_floppy_sound", "80"), "20%");
    EXPECT_EQ(Label("puae_floppy_sound", "0"), "100%");
    EXPECT_EQ(Label("puae_a2065", "slirp_inbound"), "NAT, open ports");
    EXPECT_EQ(Label("puae_chipset_compatible", "Velvet"), "A1000 Prototype (Velvet)");
}

TEST(EmulatorOptionsTest, LookupsCompareWholeKeysAndValuesByteForByte)
{
    EXPECT_EQ(FindEmulatorOption("puae_cpu_model"), &GetEmulatorOptions().front());
    for (const char* other : {"PUAE_CPU_MODEL", " puae_cpu_model", "puae_cpu_model ", "puae_model", "", "puae_"}) {
        EXPECT_EQ(FindEmulatorOption(other), nullptr) << "'" << other << "'";
        EXPECT_TRUE(EmulatorOptionDefault(other).empty()) << "'" << other << "'";
    }
    EXPECT_EQ(EmulatorOptionDefault("puae_cpu_compatibility"), "exact");
    EXPECT_EQ(EmulatorOptionDefault("puae_sound_stereo_separation"), "70%");

    struct Case {
        const char* key;
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"puae_cpu_throttle", "", true},
        {"puae_cpu_throttle", "anything at all", true},
        {"puae_video_standard", "PAL auto", true},
        {"puae_video_standard", "Auto", false},
        {"puae_video_standard", "pal", false},
        {"puae_video_standard", "PAL", true},
        {"puae_floppy_sound", "80", true},
        {"puae_floppy_sound", "20%", false},
        {"puae_floppy_sound", "81", false},
        {"puae_gfx_flickerfixer", "enabled", true},
        {"puae_gfx_flickerfixer", "On", false},
        {"puae_gfx_flickerfixer", "true", false},
        {"puae_model", "A500", false},
        {"puae_chipmem_size", " 1", false},
        {"puae_chipmem_size", "4", true},
        {"puae_a2065", "NAT", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsEmulatorOptionValue(c.key, c.value), c.accepted) << c.key << " = '" << c.value << "'";
    }
}

TEST(EmulatorOptionsTest, TheFrontendAnswersWithTableDefaultsAndTurnsMemoryChoicesIntoSizes)
{
    vsl::AmigaEmulator emulator;
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_cpu_compatibility"), "exact");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_floppy_sound"), "80");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_kickstart"), "auto");
    // The A500: 512 KiB chip and 512 KiB slow RAM until the user chooses otherwise.
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_slow_memory"), "512");

    struct Case {
        const char* option;
        const char* choice;
        const char* coreKey;
        const char* kilobytes;
    };
    const Case cases[] = {
        {"puae_bogomem_size", "0", "puae_slow_memory", "0"},
        {"puae_bogomem_size", "6", "puae_slow_memory", "1536"},
        {"puae_bogomem_size", "auto", "puae_slow_memory", "512"},
        {"puae_bogomem_size", "junk", "puae_slow_memory", "512"},
        {"puae_chipmem_size", "2", "puae_chip_memory", "1024"},
        {"puae_chipmem_size", "auto", "puae_chip_memory", "512"},
        {"puae_fastmem_size", "4", "puae_fast_memory", "4096"},
        {"puae_fastmem_size", "0", "puae_fast_memory", "0"},
    };
    for (const Case& c : cases) {
        emulator.SetUserVariable(c.option, c.choice);
        EXPECT_EQ(emulator.ResolveCoreVariable(c.coreKey), c.kilobytes) << c.option << " = " << c.choice;
    }
    // A size set directly (a session, a tool) still wins over the choice.
    emulator.SetUserVariable("puae_bogomem_size", "0");
    emulator.SetSessionVariable("puae_slow_memory", "1024");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_slow_memory"), "1024");
}
