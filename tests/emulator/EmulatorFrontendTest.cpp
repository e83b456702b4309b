// Core variables, machine presets, the environment callback, input and the ROM helpers, without
// running a machine.

#include "amigacore/LibretroApi.h"
#include "core/launch/MachineRoms.h"
#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool Env(unsigned cmd, void* data)
{
    return vsl::AmigaEmulator::EnvironmentCallback(cmd, data);
}

std::string GetVariable(const char* key, bool* answered = nullptr)
{
    retro_variable variable{key, nullptr};
    const bool ok = Env(15, &variable);
    if (answered) *answered = ok;
    return ok && variable.value ? variable.value : "";
}

TEST(EmulatorFrontendTest, VariablesResolveFromSessionUserPresetProgramAndCoreInThatOrder)
{
    vsl::AmigaEmulator emulator;
    ASSERT_EQ(vsl::AmigaEmulator::s_instance, &emulator);
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_model"), "A500");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_slow_memory"), "512");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_cd32pad_options"), "disabled");

    emulator.SetUserVariable("puae_model", "A1200");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_model"), "A1200");
    emulator.SetSessionVariable("puae_model", "CD32");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_model"), "CD32");
    emulator.SetSessionVariable("puae_model", "");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_model"), "A1200");

    // The core's declarations: the first value is the default, leading blanks are not part of it,
    // a trailing bar declares an empty last value; entries without ";" are skipped.
    const retro_variable declared[] = {
        {"puae_test_option", "Test option;  first|second|"},
        {"puae_broken", "no semicolon"},
        {nullptr, nullptr},
    };
    EXPECT_TRUE(Env(16, const_cast<retro_variable*>(declared)));
    const auto& declarations = emulator.GetOptionDeclarations();
    ASSERT_EQ(declarations.count("puae_test_option"), 1u);
    EXPECT_EQ(declarations.at("puae_test_option").defaultValue, "first");
    EXPECT_EQ(declarations.at("puae_test_option").values, (std::vector<std::string>{"first", "second", ""}));
    EXPECT_EQ(declarations.count("puae_broken"), 0u);
    EXPECT_EQ(GetVariable("puae_test_option"), "first");
    // The program's own default wins over the core's.
    EXPECT_EQ(GetVariable("puae_kickstart"), "auto");
    // An empty user value hides every lower source, and the answer is false.
    emulator.SetUserVariable("puae_test_option", "");
    bool answered = true;
    EXPECT_EQ(GetVariable("puae_test_option", &answered), "");
    EXPECT_FALSE(answered);
    EXPECT_EQ(GetVariable("puae_unknown_key", &answered), "");
    EXPECT_FALSE(answered);

    // GET_VARIABLE_UPDATE hands out the changed flag once.
    bool changed = false;
    EXPECT_TRUE(Env(17, &changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(Env(17, &changed));
    EXPECT_FALSE(changed);

    // Pixel formats above 2 are refused; the experimental bit is ignored on the LED interface.
    unsigned format = 3;
    EXPECT_FALSE(Env(10, &format));
    retro_led_interface led{};
    EXPECT_TRUE(Env(46 | 0x10000, &led));
    EXPECT_NE(led.set_led_state, nullptr);
    EXPECT_FALSE(Env(999, nullptr));
}

// The drives' sound lives in the core's attenuation variable; silencing keeps the audible level, so
// the toolbar's Disk Sound tick brings it back.
TEST(EmulatorFrontendTest, TheDiskSoundIsTheCoresAttenuationAndSilencingKeepsTheLevel)
{
    vsl::AmigaEmulator emulator;
    emulator.SetFloppySoundVolume(35);
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_floppy_sound"), "65");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_floppy_sound_type"), "internal");
    EXPECT_TRUE(emulator.VariablesChanged());
    EXPECT_EQ(emulator.GetFloppySoundVolume(), 35);
    emulator.SetFloppySound(false);
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_floppy_sound"), "100");
    EXPECT_EQ(emulator.GetFloppySoundVolume(), 0);
    emulator.SetFloppySound(true);
    EXPECT_EQ(emulator.GetFloppySoundVolume(), 35);
    emulator.SetFloppySoundVolume(0);
    emulator.SetFloppySound(true);
    EXPECT_EQ(emulator.GetFloppySoundVolume(), 35);
    // A sound type the user chose stays; out-of-range core values read as silent and full.
    emulator.SetUserVariable("puae_floppy_sound_type", "sampled");
    emulator.SetFloppySoundVolume(150);
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_floppy_sound"), "0");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_floppy_sound_type"), "sampled");
    emulator.SetUserVariable("puae_floppy_sound", "150");
    EXPECT_EQ(emulator.GetFloppySoundVolume(), 0);
    emulator.SetUserVariable("puae_floppy_sound", "-20");
    EXPECT_EQ(emulator.GetFloppySoundVolume(), 100);
}

TEST(EmulatorFrontendTest, ModelPresetsRewriteTheMachineVariables)
{
    vsl::AmigaEmulator emulator;
    EXPECT_EQ(vsl::GetAmigaModelInfo(static_cast<vsl::AmigaModel>(14)).name, std::string("A500"));
    EXPECT_EQ(vsl::GetAmigaModelInfo(static_cast<vsl::AmigaModel>(-1)).name, std::string("A500"));
    EXPECT_EQ(vsl::GetAllAmigaModels().size(), 14u);

    emulator.SetUserVariable("puae_chip_memory", "1024");
    EXPECT_TRUE(emulator.SelectModelPreset(vsl::AmigaModel::A1200));
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_chip_memory"), "2048");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_kickstart"), "kick40068.A1200");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_gfxcard_size"), "0");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_gfxcard_type"), "ZorroIII");
    EXPECT_TRUE(emulator.SelectModelPreset(vsl::AmigaModel::A4040RTG));
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_gfxcard_size"), "8");
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_model"), "A4040");

    emulator.SetUserVariable("puae_video_resolution", "superhires");
    EXPECT_EQ(emulator.GetVideoResolution(), vsl::AmigaEmulator::VideoResolution::Superhires);
    emulator.SetVideoResolution(vsl::AmigaEmulator::VideoResolution::Hires);
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_video_vresolution"), "double");
}

// A model is named by its listed name everywhere: typed in any case or by the core's own name it is
// found, the core's refusals read with the listed names, and the description of what runs puts the
// models the core refuses apart.
TEST(EmulatorFrontendTest, ModelsGoByTheirListedNamesWhateverTheCoreCallsThem)
{
    const std::pair<const char*, int> typed[] = {
        {"A500+", int(vsl::AmigaModel::A500Plus)},
        {"a500+", int(vsl::AmigaModel::A500Plus)},
        {"A500PLUS", int(vsl::AmigaModel::A500Plus)},
        {"a500plus", int(vsl::AmigaModel::A500Plus)},
        {"a1200", int(vsl::AmigaModel::A1200)},
        {"A1200", int(vsl::AmigaModel::A1200)},
        {"a4040rtg", int(vsl::AmigaModel::A4040RTG)},
        {"A4040", int(vsl::AmigaModel::A4040)},
        {"", -1},
        {"A1220", -1},
        {"A500+ ", -1},
        {" A500", -1},
        {"A50", -1},
        {"A5000", -1},
    };
    for (const auto& [text, expected] : typed) {
        vsl::AmigaModel model = vsl::AmigaModel::CD32;
        const bool found = vsl::FindAmigaModelAnyCase(text, model);
        EXPECT_EQ(found ? int(model) : -1, expected) << "'" << text << "'";
    }
    EXPECT_EQ(vsl::WithListedModelNames("(A500, A500OG, A500PLUS, A600); A500PLUSX A4040 A500+"),
              "(A500, A500OG, A500+, A600); A500PLUSX A4040 A500+");
    EXPECT_EQ(vsl::DescribeRunnableModels([](vsl::AmigaModel m) { return m < vsl::AmigaModel::A4030; }),
              "The models that run are A500OG, A500, A500+, A600, A1200OG, A1200, A2000OG, A2000; A4030, A4040, "
              "A4040RTG, CDTV, CD32, CD32FR are listed but do not run here.");
    EXPECT_EQ(vsl::DescribeRunnableModels([](vsl::AmigaModel) { return true; }).find("listed"), std::string::npos);

    // The built-in core's own refusal, as the menus, the wizard and the command line show it.
    const std::string core = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
    if (!std::filesystem::exists(core)) GTEST_SKIP() << "the built-in core is not built";
    const std::string refusal = vsl::AmigaEmulator::ProbeModelRefusal(core, vsl::AmigaModel::A4040RTG);
    EXPECT_NE(refusal.find("A500+"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("PLUS"), std::string::npos) << refusal;
    EXPECT_EQ(vsl::AmigaEmulator::ProbeModelRefusal(core, vsl::AmigaModel::A500Plus), "");
}

TEST(EmulatorFrontendTest, InputStateAnswersLiveAndInjectedInputPerPort)
{
    vsl::AmigaEmulator emulator;
    auto state = &vsl::AmigaEmulator::InputStateCallback;
    emulator.SetMouseState(5, -3, false, true, false);
    EXPECT_EQ(state(0, 2, 0, 0), 5);
    EXPECT_EQ(state(0, 2, 0, 0), 0) << "the second read of a frame answers 0";
    EXPECT_EQ(state(0, 2, 0, 1), -3);
    EXPECT_EQ(state(0, 2, 0, 3), 1);
    EXPECT_EQ(state(1, 2, 0, 3), 0);

    emulator.SetKeyState(97, true);
    EXPECT_EQ(state(0, 3, 0, 97), 1);
    emulator.SetKeyState(97, false);
    EXPECT_EQ(state(0, 3, 0, 97), 0);

    emulator.SetInjectedJoypadButton(1, 8, true);
    EXPECT_EQ(state(1, 1, 0, 8), 1);
    EXPECT_EQ(state(0, 1, 0, 8), 0);
    EXPECT_EQ(emulator.GetInjectedJoypadMask(1), 1u << 8);
    emulator.SetInjectedJoypadButton(2, 1, true);
    EXPECT_EQ(emulator.GetInjectedJoypadMask(2), 0u);

    // Injected key presses: a second press of a held key queues after the first.
    const auto first = emulator.PressKey(50, 2, {});
    EXPECT_FALSE(first.queued);
    const auto second = emulator.PressKey(50, 2, {});
    EXPECT_TRUE(second.queued);
    EXPECT_EQ(second.pressFrame, first.releaseFrame + 1);
    EXPECT_TRUE(emulator.IsInjectedKeyHeld(50));
    EXPECT_EQ(state(0, 3, 0, 50), 1);
    emulator.ClearInjectedMouseButtons();
    EXPECT_FALSE(emulator.IsInjectedKeyHeld(50));
    EXPECT_EQ(emulator.GetInjectedJoypadMask(1), 0u);
}

TEST(EmulatorFrontendTest, PresetRomsAreFoundUnderTheirAliasesAndCdMachinesNameWhatIsMissing)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_roms_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "kick34005.A500");  // a folder never counts as the ROM
    EXPECT_EQ(vsl::core::PresetRomNames("A4040RTG"), (std::vector<std::string>{"kick40068.A4000"}));
    EXPECT_TRUE(vsl::core::PresetRomNames("a500").empty());
    EXPECT_FALSE(vsl::core::FindPresetRom(folder, "kick34005.A500", {}));
    std::ofstream(folder / "amiga-os-130.rom") << "rom";
    const auto found = vsl::core::FindPresetRom(folder, "kick34005.A500", {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "amiga-os-130.rom");

    EXPECT_EQ(vsl::core::MachineRoms::MissingRoms("A1200", folder), "");
    EXPECT_EQ(vsl::core::MachineRoms::MissingRoms("CDTV", folder),
              "needs extended ROM kick34005.CDTV (or amiga-os-130-cdtv-ext.rom) in " + folder.string());
    {
        std::ofstream big(folder / "kick40060.CD32", std::ios::binary);
        big << std::string(1048576, '\0');
    }
    EXPECT_EQ(vsl::core::MachineRoms::MissingRoms("CD32FR", folder), "") << "the combined image holds both";
    fs::remove_all(folder);

    vsl::core::RomIdentity rom;
    rom.identified = true;
    rom.kind = 0x100;
    rom.version = 40;
    rom.revision = 68;
    rom.model = "A1200";
    EXPECT_EQ(vsl::core::CanonicalRomName(rom), "kick40068.A1200");
    rom.crc32 = 0x0ABC;
    rom.model.clear();
    EXPECT_EQ(rom.DetailLine(), "CRC 00000ABC");
    rom.identified = false;
    rom.size = 524288;
    EXPECT_EQ(rom.DetailLine(), "512 KB, not in the ROM database");
    EXPECT_EQ(rom.VersionLabel(), "");
}

}  // namespace
