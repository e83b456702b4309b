// Display masks of the built-in core: hidden bitplanes and sprites are left out when the last frame
// is composed again, without the machine running; showing them again gives back the exact picture.
// Chip test programs of ours draw the pictures (programs/bitplanes.s, programs/sprites.s).

#include "tests/amigacore/HeadlessCore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vsl::testing::CorePicture;
using vsl::testing::HeadlessCore;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_CHIP_PROGRAMS;

class MaskedProgram {
public:
    explicit MaskedProgram(const std::string& name) : core_(kCorePath)
    {
        core_.Variables()["puae_kickstart"] = kPrograms + "/" + name + ".rom";
        core_.Variables()["puae_model"] = "A500";
        started_ = core_.Start();
        if (started_) core_.RunFrames(10);  // the programs draw their picture within a few frames
    }
    bool Started() const { return started_; }
    HeadlessCore& Core() { return core_; }
    const CorePicture& Picture() const { return core_.Picture(); }
    uint32_t FrameStart() { return core_.Get<uint32_t (*)()>("vsl_get_frame_start_cycles")(); }
    // Sets the masks and composes the last frame again.
    void Mask(uint8_t planes, uint8_t sprites)
    {
        core_.Get<void (*)(uint8_t)>("vsl_set_bitplane_mask")(planes);
        core_.Get<void (*)(uint8_t)>("vsl_set_sprite_mask")(sprites);
        core_.Get<void (*)()>("vsl_redraw_frame")();
    }
    int Count(uint32_t colour) const
    {
        int n = 0;
        for (uint32_t p : core_.Picture().pixels) n += (p & 0xFFFFFF) == colour ? 1 : 0;
        return n;
    }

private:
    HeadlessCore core_;
    bool started_ = false;
};

TEST(DisplayMaskTest, HidingAPlaneChangesTheFrameAndShowingItRestoresIt)
{
    MaskedProgram program("bitplanes");
    ASSERT_TRUE(program.Started());
    const uint64_t shown = program.Picture().Hash();
    const uint32_t frameStart = program.FrameStart();
    const CorePicture before = program.Picture();

    program.Mask(0xFE, 0xFF);
    EXPECT_EQ(program.FrameStart(), frameStart) << "the machine ran to redraw";
    EXPECT_NE(program.Picture().Hash(), shown);
    // Only pixels where plane 1 was set change: the picture's left column of each band (colour
    // column 0, x < 8 in lores) has no plane bit and stays as it was.
    int changed = 0;
    for (size_t i = 0; i < before.pixels.size(); ++i) changed += before.pixels[i] != program.Picture().pixels[i];
    EXPECT_GT(changed, 0);

    program.Mask(0xFF, 0xFF);
    EXPECT_EQ(program.Picture().Hash(), shown);
    EXPECT_EQ(program.FrameStart(), frameStart);

    // A mask holds for the frames that follow, until it is lifted.
    program.Mask(0xFE, 0xFF);
    const uint64_t masked = program.Picture().Hash();
    program.Core().RunFrames(2);
    EXPECT_EQ(program.Picture().Hash(), masked);
    program.Mask(0xFF, 0xFF);
    EXPECT_EQ(program.Picture().Hash(), shown);
}

// Sprite 0 (red) lies over sprite 2, which is behind the grey playfield; sprites 4 and 5 are an
// attached pair drawn in blue.
TEST(DisplayMaskTest, HiddenSpritesLeaveThePictureAndShowWhatLayBehind)
{
    MaskedProgram program("sprites");
    ASSERT_TRUE(program.Started());
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
    auto at = [&](int loresPosition, int line) {
        return program.Picture().At(static_cast<unsigned>((loresPosition - 0x5C) * 2),
                                    static_cast<unsigned>((line - 26) * 2)) &
               0xFFFFFF;
    };
    const uint64_t shown = program.Picture().Hash();
    const int red = program.Count(kRed), blue = program.Count(kBlue);
    ASSERT_GT(red, 0);
    ASSERT_GT(blue, 0);
    ASSERT_EQ(at(0xD9 + 2, 0x5A), kRed) << "sprite 0 over sprite 2";
    const CorePicture before = program.Picture();

    program.Mask(0xFF, 0x00);
    EXPECT_EQ(program.Count(kRed) + program.Count(kGreen) + program.Count(kBlue), 0);
    // Nothing but the sprites' pixels changed.
    for (size_t i = 0; i < before.pixels.size(); ++i) {
        const uint32_t p = before.pixels[i] & 0xFFFFFF;
        if (p != kRed && p != kGreen && p != kBlue) {
            ASSERT_EQ(program.Picture().pixels[i] & 0xFFFFFF, p) << "pixel " << i;
        }
    }

    struct Case {
        uint8_t sprites;
        int red, blue;
    };
    // Sprite 0 alone hidden; one half of the attached pair (it still shows); the whole pair.
    const Case cases[] = {{0xFE, 0, blue}, {0xEF, red, blue}, {0xCF, red, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sprites));
        program.Mask(0xFF, c.sprites);
        EXPECT_EQ(program.Count(kRed), c.red);
        EXPECT_EQ(program.Count(kBlue), c.blue);
    }
    program.Mask(0xFF, 0xFE);
    EXPECT_NE(at(0xD9 + 2, 0x5A), kRed) << "what sprite 0 covered does not show";

    program.Mask(0xFF, 0xFF);
    EXPECT_EQ(program.Picture().Hash(), shown);
}

}  // namespace
