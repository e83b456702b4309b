// The emulator picture filter: its presets without GL, and its program on a real GL 3.3 core
// context (Mesa under a private Xvfb). Filtered test cards are kept as PNGs in the test folder.

#include "ui/gfx/EmulatorFilter.h"
#include "tests/gfx/GlTestContext.h"
#include "tests/gfx/LevelLogCapture.h"
#include "ui/gfx/EmulatorFilterPresets.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>

using namespace vsl::ui;
using namespace vsl::test;
using vsl::core::LogLevel;

// Pins the shipped preset values, so a changed strength has to be changed here as well. The order
// matters too, since other tests pick presets by index, such as 1 for one with all four groups on.
TEST(EmulatorFilterPresets, ListAndValues)
{
    const auto& presets = EmulatorFilterPresets();
    ASSERT_EQ(presets.size(), 4u);
    // Two calls must yield the same object, not equal copies.
    EXPECT_EQ(&presets, &EmulatorFilterPresets());
    EXPECT_EQ(presets[0].name, "Off");
    // The first entry equals default-constructed parameters, which means every group switch
    // defaults to false.
    EXPECT_EQ(presets[0].params, EmulatorFilterParams{});
    EXPECT_FALSE(presets[0].params.AnyOn());

    EXPECT_EQ(presets[1].name, "CRT Monitor");
    // This preset is only the four switches on top of the default strengths. Changing a default in
    // EmulatorFilterParams therefore changes the expected value here along with it.
    EmulatorFilterParams crt;
    crt.scanlinesOn = crt.crtOn = crt.curveOn = crt.gradeOn = true;
    EXPECT_EQ(presets[1].params, crt);

    // Arcade and Composite leave the curvature off at its default strengths.
    EXPECT_EQ(presets[2].name, "Arcade");
    EXPECT_EQ(presets[2].params, (EmulatorFilterParams{.scanlinesOn = true,
                                                       .scanline = 0.45f,
                                                       .crtOn = true,
                                                       .mask = 0.4f,
                                                       .glow = 0.2f,
                                                       .curveOn = false,
                                                       .curve = 1.0f,
                                                       .vignette = 1.0f,
                                                       .gradeOn = true,
                                                       .gamma = 1.1f,
                                                       .contrast = 1.15f,
                                                       .saturation = 1.25f,
                                                       .warmth = 0.0f}));
    EXPECT_EQ(presets[3].name, "Composite");
    EXPECT_EQ(presets[3].params, (EmulatorFilterParams{.scanlinesOn = true,
                                                       .scanline = 0.15f,
                                                       .crtOn = true,
                                                       .mask = 0.0f,
                                                       .glow = 0.3f,
                                                       .curveOn = false,
                                                       .curve = 1.0f,
                                                       .vignette = 1.0f,
                                                       .gradeOn = true,
                                                       .gamma = 1.15f,
                                                       .contrast = 1.05f,
                                                       .saturation = 0.95f,
                                                       .warmth = 0.07f}));
}

// Strengths are set while their switches stay off, and the resulting uniforms must equal the
// defaults. Turning on one group then lets only that group's strengths through.
TEST(EmulatorFilterPresets, GroupsThatAreOffSendNeutralValues)
{
    EmulatorFilterParams params;
    params.scanline = 0.9f;
    params.mask = 0.9f;
    params.gamma = 2.0f;
    EXPECT_EQ(FilterUniformValues(params), EmulatorFilterUniformValues{});
    params.crtOn = true;
    const EmulatorFilterUniformValues values = FilterUniformValues(params);
    EXPECT_FLOAT_EQ(values.mask, 0.9f);
    // glow was never set above, so 0.15 is its default strength, passed on now that crtOn is true.
    EXPECT_FLOAT_EQ(values.glow, 0.15f);
    EXPECT_FLOAT_EQ(values.scanline, 0.0f);
    // Neutral is not zero for every value: gamma falls back to 1, while scanline and curve fall
    // back to 0.
    EXPECT_FLOAT_EQ(values.gamma, 1.0f);
    EXPECT_FLOAT_EQ(values.curve, 0.0f);
}

namespace {

constexpr int kSourceWidth = 160;
constexpr int kSourceHeight = 128;

// GoogleTest builds a new fixture for each test, so every test starts with its own m_filter and no
// output from an earlier one.
class EmulatorFilterGl : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the card is uploaded. TearDown still runs after a skip, with m_source at 0.
        if (IsSkipped()) return;
        m_card = TestCard(kSourceWidth, kSourceHeight);
        m_source = UploadTexture(m_card);
    }
    void TearDown() override
    {
        DeleteTexture(m_source);
        m_source = 0;
    }

    // Filters the test card and reads the result back. ASSERT_NE can't be used in a function that
    // returns a value, so a failure is recorded and an empty Picture returned. Tests that index
    // pixels of the result assert its width first.
    Picture Run(const EmulatorFilterParams& params, int width, int height)
    {
        const unsigned output = m_filter.Apply(m_source, kSourceWidth, kSourceHeight, width, height, params);
        EXPECT_NE(output, 0u);
        if (output == 0) return {};
        return ReadTexture(output, width, height);
    }

    // Switches the grade group on with values that change nothing, so its uniforms come from these
    // strengths and not from the fallback for a group that is off.
    static EmulatorFilterParams NeutralGrade()
    {
        EmulatorFilterParams params;
        params.gradeOn = true;
        params.gamma = params.contrast = params.saturation = 1.0f;
        params.warmth = 0.0f;
        return params;
    }

    Picture m_card;
    unsigned m_source = 0;
    EmulatorFilter m_filter;
};

int Brightest(const uint8_t* pixel)
{
    // Alpha is left out, so 0 means a fully black pixel even when it is opaque.
    return std::max({pixel[0], pixel[1], pixel[2]});
}

}  // namespace

TEST_F(EmulatorFilterGl, NeutralGradeIsAnIdentity)
{
    const Picture output = Run(NeutralGrade(), kSourceWidth, kSourceHeight);
    EXPECT_LE(MaxDifference(output, m_card), 2);  // row order kept as well
    SavePng(m_card, "filter-source.png");
    // A group that is off sends its neutral values, whatever its strengths say.
    EXPECT_LE(MaxDifference(Run(EmulatorFilterPresets()[0].params, kSourceWidth, kSourceHeight), m_card), 2);
}

TEST_F(EmulatorFilterGl, StrongCurvatureBlackensTheCorners)
{
    EmulatorFilterParams params;
    params.curveOn = true;
    params.curve = 2.0f;
    // Without the vignette, black corners can only come from the curvature.
    params.vignette = 0.0f;
    const int width = kSourceWidth * 2;
    const int height = kSourceHeight * 2;
    const Picture output = Run(params, width, height);
    ASSERT_EQ(output.width, width);
    // Top-left pixel of each 6x6 block. With a 320x256 output the last one starts at 314,250 and
    // ends exactly at the picture's edge.
    const std::array<std::array<int, 2>, 4> corners = {
        {{0, 0}, {width - 6, 0}, {0, height - 6}, {width - 6, height - 6}}};
    for (const auto& corner : corners) {
        for (int y = corner[1]; y < corner[1] + 6; ++y)
            for (int x = corner[0]; x < corner[0] + 6; ++x) ASSERT_EQ(Brightest(output.At(x, y)), 0) << x << "," << y;
    }
    // The middle of the picture is still there (the source's gradient half is not black).
    EXPECT_GT(Brightest(output.At(width / 2, height / 4)), 40);
    SavePng(output, "filter-curvature.png");
}

TEST_F(EmulatorFilterGl, EveryPresetRenders)
{
    const int width = kSourceWidth * 3;
    const int height = kSourceHeight * 3;
    // One filter renders all presets in turn, so this also covers changing parameters between
    // calls.
    for (const EmulatorFilterPreset& preset : EmulatorFilterPresets()) {
        SCOPED_TRACE(preset.name);
        const Picture output = Run(preset.params, width, height);
        ASSERT_EQ(output.width, width);
        const std::string name = "filter-" + preset.name + ".png";
        EXPECT_FALSE(SavePng(output, name).empty());
        long long sum = 0;
        // Steps over RGBA pixels and skips alpha, since an opaque black picture would otherwise
        // give a positive sum.
        for (size_t i = 0; i < output.rgba.size(); i += 4)
            sum += output.rgba[i] + output.rgba[i + 1] + output.rgba[i + 2];
        EXPECT_GT(sum, 0);
    }
    // GL keeps an error flag until it is read, so one check after the loop covers every preset.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// At full strength column x keeps only channel x % 3, raised by half. Column 4 has 4 % 3 = 1, so
// grey 128 becomes 0, 192, 0. The grey level leaves room for the gain without clipping at 255.
TEST_F(EmulatorFilterGl, FullMaskKeepsOnePrimaryPerColumnAndBrightens)
{
    const Picture grey = Flat(30, 20, 128, 128, 128);
    const unsigned source = UploadTexture(grey);
    EmulatorFilterParams params;
    params.crtOn = true;
    params.mask = 1.0f;
    // The default glow of 0.15 would otherwise be part of the result.
    params.glow = 0.0f;
    const unsigned output = m_filter.Apply(source, 30, 20, 30, 20, params);
    ASSERT_NE(output, 0u);
    const Picture picture = ReadTexture(output, 30, 20);
    const int lit = static_cast<int>(128 * 1.5);
    for (int x = 0; x < 6; ++x) {
        const uint8_t* p = picture.At(x, 10);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(p[channel], channel == x % 3 ? lit : 0, 2) << "column " << x << " channel " << channel;
    }
    DeleteTexture(source);
}

// On white the output is the scanline weight times 255: sin^2(pi/8) is about 0.146 and gives 37,
// sin^2(3pi/8) is about 0.854 and gives 218. Rows 8 to 11 cover one source line, with the dark
// rows first and last.
TEST_F(EmulatorFilterGl, ScanlinesDarkenBetweenSourceLines)
{
    const Picture white = Flat(8, 16, 255, 255, 255);
    const unsigned source = UploadTexture(white);
    EmulatorFilterParams params;
    params.scanlinesOn = true;
    params.scanline = 1.0f;
    // Four output rows per source line: sin^2 at 1/8, 3/8, 5/8, 7/8 of a line.
    const unsigned output = m_filter.Apply(source, 8, 16, 8, 64, params);
    ASSERT_NE(output, 0u);
    const Picture picture = ReadTexture(output, 8, 64);
    for (int y = 8; y < 12; ++y) {
        const bool edge = y % 4 == 0 || y % 4 == 3;
        EXPECT_NEAR(picture.At(3, y)[1], edge ? 37 : 218, 4) << "row " << y;
    }
    DeleteTexture(source);
}

TEST_F(EmulatorFilterGl, OutputIsReallocatedOnlyWhenTheSizeChanges)
{
    Run(NeutralGrade(), 100, 80);
    const unsigned texture = m_filter.outputTexture;
    EXPECT_EQ(m_filter.outputWidth, 100);
    EXPECT_EQ(m_filter.outputHeight, 80);
    Run(NeutralGrade(), 101, 80);
    EXPECT_EQ(m_filter.outputWidth, 101);
    // The texture name must survive a resize, so an id obtained earlier stays valid.
    EXPECT_EQ(m_filter.outputTexture, texture);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Asks GL for the real storage width, as outputWidth is only the filter's own record of it.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 101);
}

TEST_F(EmulatorFilterGl, LeavesTheCallersStateAsItWas)
{
    // Two different targets are needed: restoring through GL_FRAMEBUFFER would set both bindings
    // to one of them and fail below.
    OffscreenTarget draw(50, 40);
    OffscreenTarget read(50, 40);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw.Framebuffer());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read.Framebuffer());
    // Four distinct numbers, unrelated to the 64x48 output, so a viewport left over from the
    // filter or restored in the wrong order shows up.
    glViewport(3, 4, 20, 30);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    EXPECT_NE(m_filter.Apply(m_source, kSourceWidth, kSourceHeight, 64, 48, EmulatorFilterPresets()[1].params), 0u);

    GLint drawBinding = 0;
    GLint readBinding = 0;
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(static_cast<unsigned>(drawBinding), draw.Framebuffer());
    EXPECT_EQ(static_cast<unsigned>(readBinding), read.Framebuffer());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{3, 4, 20, 30}));
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    // Unbinds both the draw and the read target before the two objects go out of scope.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Each call has one bad argument and the rest valid. Arguments must be rejected before
// initialisation, which is why ready and framebuffer are still untouched at the end.
TEST_F(EmulatorFilterGl, BadArgumentsTouchNothing)
{
    EmulatorFilter fresh;
    const EmulatorFilterParams params = EmulatorFilterPresets()[1].params;
    EXPECT_EQ(fresh.Apply(m_source, kSourceWidth, kSourceHeight, 0, 100, params), 0u);
    EXPECT_EQ(fresh.Apply(m_source, kSourceWidth, kSourceHeight, 100, -1, params), 0u);
    EXPECT_EQ(fresh.Apply(0, kSourceWidth, kSourceHeight, 100, 100, params), 0u);
    EXPECT_EQ(fresh.Apply(m_source, 0, kSourceHeight, 100, 100, params), 0u);
    EXPECT_FALSE(fresh.ready);  // not even initialised
    EXPECT_EQ(fresh.framebuffer, 0u);
}

TEST_F(EmulatorFilterGl, BrokenProgramIsReportedAndFailureIsFinal)
{
    LevelLogCapture log;
    EXPECT_EQ(
        m_filter.CompileProgram("#version 330 core\nvoid main() { broken }\n", "#version 330 core\nvoid main() {}\n"),
        0u);
    EXPECT_TRUE(log.Has(LogLevel::Error, "EmulatorFilter shader compile error: "));

    // A failed CompileProgram call only returns 0 and logs; it does not stop the same filter from
    // initialising afterwards.
    EXPECT_TRUE(m_filter.EnsureInit());
    EXPECT_TRUE(log.Has(LogLevel::Info, "EmulatorFilter: GL resources initialized"));
    EmulatorFilter failed;
    // Set by hand because initialisation succeeds in this context. Once the flag is set,
    // EnsureInit must not try again, and Apply returns 0 even for valid arguments.
    failed.initFailed = true;
    EXPECT_FALSE(failed.EnsureInit());
    EXPECT_EQ(failed.Apply(m_source, kSourceWidth, kSourceHeight, 10, 10, EmulatorFilterParams{}), 0u);
}
