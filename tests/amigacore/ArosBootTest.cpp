// The AROS ROM pair booted by our core headless: it reaches its insert-disk screen (AROS's own debug
// output on the serial port names the boot steps), and keys pressed through the libretro keyboard
// callback reach AROS: its keyboard interrupt takes each byte from CIA-A and answers with the
// handshake, so twenty bytes arrive within twenty frames, where a keyboard left without handshakes
// waits eight frames before each next byte.

#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using vsl::testing::CorePicture;
using vsl::testing::HeadlessCore;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";

class ArosBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(); !missing.empty()) GTEST_SKIP() << missing;
    }
};

// Pixels of the picture that are neither black nor the red pointer.
int ContentPixels(const CorePicture& picture)
{
    int count = 0;
    for (uint32_t p : picture.pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (std::max({r, g, b}) > 40 && !(g * 2 < r && b * 2 < r)) ++count;
    }
    return count;
}

TEST_F(ArosBootTest, AutoBootsArosToTheInsertDiskScreenAndKeysReachIt)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    // No Kickstart of the model's own lies anywhere the core looks, so "auto" takes AROS.
    core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
    ASSERT_TRUE(core.Start());
    core.RunFrames(1500);
    const std::string serial = core.DrainSerial();
    EXPECT_NE(serial.find("AROS ROM Operating System and Libraries"), std::string::npos);
    EXPECT_NE(serial.find("\"trackdisk.device\""), std::string::npos);
    EXPECT_NE(serial.find("calling InitResident (-50 01 \"dosboot.resource\")"), std::string::npos);
    EXPECT_EQ(serial.find("Guru"), std::string::npos) << serial;
    const CorePicture screen = core.Picture();
    // The eyes, the logo and the line "Waiting for bootable media".
    EXPECT_GT(ContentPixels(screen), 5000);

    auto ciaState = core.Get<int (*)(vsl::builtin::CiaState*)>("vsl_get_cia_state");
    ASSERT_NE(ciaState, nullptr);
    const unsigned keys[] = {'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p'};
    for (unsigned key : keys) {
        ASSERT_TRUE(core.Key(key, true));
        ASSERT_TRUE(core.Key(key, false));
    }
    const uint8_t last = 0x19 | 0x80;  // P released
    const uint8_t lastByte = static_cast<uint8_t>(~((last << 1) | (last >> 7)));
    int frames = 0;
    vsl::builtin::CiaState state{};
    for (; frames < 20; ++frames) {
        core.RunFrames(1);
        ciaState(&state);
        if (state.ciaa.sdr == lastByte) break;
    }
    EXPECT_LT(frames, 20) << "the last key byte did not arrive; AROS did not answer the keyboard";
    // AROS took the byte: the serial-port interrupt it raised is no longer pending.
    core.RunFrames(2);
    ciaState(&state);
    EXPECT_EQ(state.ciaa.icr & 0x08, 0);
    // And it is still at its insert-disk screen.
    EXPECT_GT(ContentPixels(core.Picture()), 5000);
}

// The A4000s (AGA with the 68030 or the 68040 and 8 MiB of fast RAM on the motherboard) boot the
// same AROS pair to its insert-disk screen.
TEST_F(ArosBootTest, TheA4000sBootArosToTheInsertDiskScreen)
{
    for (const char* model : {"A4030", "A4040"}) {
        SCOPED_TRACE(model);
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Loaded());
        core.Variables()["puae_model"] = model;
        core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
        ASSERT_TRUE(core.Start());
        // A save state in the middle of the boot (AROS's code and data in the fast RAM at
        // $07800000), the boot run on from it, then again from the state loaded: the same picture
        // and the same serial output, so the state holds the fast RAM above 16 MiB.
        core.RunFrames(300);
        const std::vector<uint8_t> state = core.SaveState();
        ASSERT_FALSE(state.empty());
        std::string serial = core.DrainSerial();
        core.RunFrames(1200);
        const std::string rest = core.DrainSerial();
        serial += rest;
        const uint64_t booted = core.Picture().Hash();
        ASSERT_TRUE(core.LoadState(state));
        core.RunFrames(1200);
        EXPECT_EQ(core.Picture().Hash(), booted);
        EXPECT_EQ(core.DrainSerial(), rest);
        if (const char* keep = std::getenv("VSL_KEEP_PICTURES")) {
            core.Picture().SavePng(std::string(keep) + "/" + model + ".png");
            std::ofstream(std::string(keep) + "/" + model + ".serial") << serial;
        }
        EXPECT_NE(serial.find("AROS ROM Operating System and Libraries"), std::string::npos);
        // AROS finds the fast RAM where the A4000 has it.
        EXPECT_NE(serial.find("MBRAM @07800000, size 00800000"), std::string::npos) << serial;
        EXPECT_NE(serial.find("calling InitResident (-50 01 \"dosboot.resource\")"), std::string::npos);
        EXPECT_EQ(serial.find("Guru"), std::string::npos) << serial;
        EXPECT_GT(ContentPixels(core.Picture()), 5000);
    }
}

TEST_F(ArosBootTest, CtrlAmigaAmigaRebootsAros)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start());
    // An Amiga 500 (fs-uae alike) finishes fading the screen in about 30 seconds after reset.
    core.RunFrames(1600);
    ASSERT_GT(ContentPixels(core.Picture()), 5000);
    core.DrainSerial();
    // Ctrl, left Amiga, right Amiga (libretro codes), held together.
    for (unsigned key : {306u, 310u, 309u}) ASSERT_TRUE(core.Key(key, true));
    for (unsigned key : {306u, 310u, 309u}) ASSERT_TRUE(core.Key(key, false));
    core.RunFrames(100);
    // AROS starts again from its ROM: its banner once more, and the screen is dark while it boots.
    EXPECT_NE(core.DrainSerial().find("AROS ROM Operating System and Libraries"), std::string::npos);
    EXPECT_LT(ContentPixels(core.Picture()), 1000);
    core.RunFrames(1600);
    EXPECT_GT(ContentPixels(core.Picture()), 5000);
}

TEST_F(ArosBootTest, UnavailableModelIsRefusedAndUnknownKickstartFallsBackToAros)
{
    {
        HeadlessCore core(kCorePath);
        core.Variables()["puae_model"] = "CDTV";
        EXPECT_FALSE(core.Start());
    }
    HeadlessCore core(kCorePath);
    core.Variables()["puae_kickstart"] = "kick40068.A1200";
    ASSERT_TRUE(core.Start());
    core.RunFrames(60);
    EXPECT_NE(core.DrainSerial().find("AROS ROM Operating System and Libraries"), std::string::npos);
}

TEST_F(ArosBootTest, IdentifiesTheArosPairAndReportsUnknownImages)
{
    HeadlessCore core(kCorePath);
    auto identify = core.Get<int (*)(const char*, const char*, char*, int, char*, int, int32_t*, int32_t*, int32_t*,
                                     int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)>("vsl_identify_rom");
    ASSERT_NE(identify, nullptr);
    char name[256] = {}, model[128] = {};
    int32_t numbers[8] = {};
    auto call = [&](const std::string& path) {
        std::fill(std::begin(name), std::end(name), 0);
        std::fill(std::begin(numbers), std::end(numbers), 0);
        return identify(path.c_str(), nullptr, name, sizeof name, model, sizeof model, &numbers[0], &numbers[1],
                        &numbers[2], &numbers[3], &numbers[4], &numbers[5], &numbers[6], &numbers[7]);
    };
    EXPECT_EQ(call(kEmulationDir + "/aros-amiga-m68k-rom.bin"), 1);
    EXPECT_STREQ(name, "AROS Kickstart ROM (m68k)");
    EXPECT_EQ(static_cast<uint32_t>(numbers[4]), 0x3AD2601Fu);
    EXPECT_EQ(numbers[5], 524288);
    EXPECT_EQ(numbers[6] & 0x100, 0x100);
    EXPECT_EQ(call(kEmulationDir + "/aros-amiga-m68k-ext.bin"), 1);
    EXPECT_EQ(static_cast<uint32_t>(numbers[4]), 0xA63586E4u);
    // A file the database does not know: read, sized and summed, not identified.
    const std::string unknown = std::string(VSL_BINARY_DIR) + "/tests/aros_unknown.rom";
    {
        std::ofstream file(unknown, std::ios::binary | std::ios::trunc);
        const std::vector<char> zeros(262144, 0);
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    EXPECT_EQ(call(unknown), 0);
    std::filesystem::remove(unknown);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(numbers[5], 262144);
    EXPECT_EQ(static_cast<uint32_t>(numbers[4]), 0xE20EEA22u) << std::hex << numbers[4];
    EXPECT_EQ(call(kEmulationDir + "/no such file"), -1);
}

}  // namespace
