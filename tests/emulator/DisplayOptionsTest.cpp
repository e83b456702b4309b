// The renderer's display options, set through the frontend and held to a chip test program whose
// picture and blitter result are known from its source (tests/amigacore/programs/displayopts.s): a
// red window on black, white from line $80, black again from line $A0 where the copper points plane 1
// at a zero row, BPLCON1 delaying the planes by 3 pixels, and a word the blitter fills every frame.

#include "tests/debugger_ui/ChipProgramMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kWhite = 0xFFFFFF, kGreen = 0x00FF00, kBlue = 0x0000FF;
constexpr int kWindowLeft = 74;  // picture column of the window's left edge (DIWSTRT $81)
constexpr uint32_t kTarget = 0x5000;

class DisplayOptionsProgram {
public:
    DisplayOptionsProgram()
    {
        emulator_ = vsl::test::StartChipProgram("displayopts", 0);
        if (!emulator_) return;
        emulator_->SetFrameCopyEnabled(true);
        Run(3);
    }
    vsl::AmigaEmulator* operator->() { return emulator_.get(); }
    explicit operator bool() const { return emulator_ != nullptr; }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) emulator_->StepOneFrame(true);
        Capture();
    }
    void Capture()
    {
        pixels_.clear();
        width_ = height_ = 0;
        ASSERT_TRUE(emulator_->CaptureFrameRGBA(pixels_, width_, height_));
    }
    // The colour at picture column x on frame line `line` (two picture rows a line from line 26).
    uint32_t At(int x, int line) const
    {
        const int row = (line - 26) * 2;
        if (x < 0 || x >= width_ || row < 0 || row >= height_) return 0xDEADBEEF;
        const uint8_t* p = &pixels_[(static_cast<size_t>(row) * width_ + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    int CountOnLine(int line, uint32_t colour) const
    {
        int n = 0;
        for (int x = 0; x < width_; ++x) n += At(x, line) == colour;
        return n;
    }
    uint16_t TargetWord() const
    {
        for (const auto& region : emulator_->GetMemoryRegions()) {
            if (region.host == nullptr || kTarget < region.base || kTarget + 2 > region.base + region.size) continue;
            const uint8_t* p = region.host + (kTarget - region.base);
            return static_cast<uint16_t>(p[0] << 8 | p[1]);
        }
        ADD_FAILURE() << "no chip RAM at the target";
        return 0;
    }
    int Width() const { return width_; }

private:
    std::unique_ptr<vsl::AmigaEmulator> emulator_;
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
};

TEST(DisplayOptionsTest, TheProgramsPictureAsItsSourceDrawsIt)
{
    DisplayOptionsProgram program;
    ASSERT_TRUE(program);
    const int inside = kWindowLeft + 40;
    EXPECT_EQ(program.At(inside, 100), kRed);
    EXPECT_EQ(program.At(inside, 140), kWhite);
    EXPECT_EQ(program.At(inside, 200), kBlack);
    // BPLCON1 delays the planes by 3 lores pixels: the window's first six columns show colour 0.
    EXPECT_EQ(program.At(kWindowLeft + 2, 100), kBlack);
    EXPECT_EQ(program.At(kWindowLeft + 6, 100), kRed);
    EXPECT_EQ(program.CountOnLine(100, kRed), 640 - 6);
    EXPECT_EQ(program.TargetWord(), 0xFFFF);
}

TEST(DisplayOptionsTest, FineScrollOffShowsTheRawFetchAlignment)
{
    DisplayOptionsProgram program;
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->HasBplcon1Scroll());
    program->SetBplcon1ScrollEnabled(false);
    program.Run(2);
    EXPECT_EQ(program.At(kWindowLeft, 100), kRed);
    EXPECT_EQ(program.CountOnLine(100, kRed), 640);
    program->SetBplcon1ScrollEnabled(true);
    program.Run(2);
    EXPECT_EQ(program.CountOnLine(100, kRed), 640 - 6);
}

TEST(DisplayOptionsTest, CopperAndPointerBlocksDropTheWritesOnTheirLines)
{
    struct Case {
        const char* what;
        vsl::AmigaEmulator::CopperBlock copper;
        vsl::AmigaEmulator::BplPtrBlock pointers;
        uint32_t at140, at200;
    };
    const Case cases[] = {
        {"no block", {false, 0, 2047}, {0, 0, 2047}, kWhite, kBlack},
        {"copper block on every line", {true, -5, 5000}, {0, 0, 2047}, kRed, kRed},
        {"copper block on line $A0 only", {true, 0xA0, 0xA0}, {0, 0, 2047}, kWhite, kWhite},
        {"copper block below the writes", {true, 0xA1, 0x12C}, {0, 0, 2047}, kWhite, kBlack},
        {"BPL1PT pinned", {false, 0, 2047}, {0x01, 52, 308}, kWhite, kWhite},
        {"BPL2PT pinned (not written)", {false, 0, 2047}, {0x02, 52, 308}, kWhite, kBlack},
        {"BPL1PT pinned above the write", {false, 0, 2047}, {0xFF, 52, 0x9F}, kWhite, kBlack},
    };
    DisplayOptionsProgram program;
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->HasDisplayBlocks());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program->SetCopperBlock(c.copper);
        program->SetBplPtrBlock(c.pointers);
        program.Run(2);
        EXPECT_EQ(program.At(kWindowLeft + 40, 100), kRed);
        EXPECT_EQ(program.At(kWindowLeft + 40, 140), c.at140);
        EXPECT_EQ(program.At(kWindowLeft + 40, 200), c.at200);
    }
    // Kept clamped and cut as the renderer takes them.
    program->SetCopperBlock({true, -5, 5000});
    EXPECT_EQ(program->GetCopperBlock().first, 0);
    EXPECT_EQ(program->GetCopperBlock().last, 2047);
    // All eight pointers are kept: BPL7PT and BPL8PT exist on the AGA chips.
    program->SetBplPtrBlock({0xFF, 1, 2});
    EXPECT_EQ(program->GetBplPtrBlock().planes, 0xFF);
}

TEST(DisplayOptionsTest, PaletteViewShowsEachLinesPensAtOnceAndOverANewMachine)
{
    DisplayOptionsProgram program;
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->HasPaletteVis());
    const uint64_t frames = program->GetTotalFrames();
    program->SetPaletteVisEnabled(true);
    program.Capture();
    EXPECT_EQ(program->GetTotalFrames(), frames) << "the machine ran to show the palette";
    // Two planes: four bars across the line, in that line's colours; outside the window only colour 0.
    const int w = program.Width();
    const uint32_t upper[4] = {kBlack, kRed, kGreen, kBlue};
    const uint32_t middle[4] = {kBlack, kWhite, kGreen, kBlue};
    for (int pen = 0; pen < 4; ++pen) {
        const int x = (2 * pen + 1) * w / 8;
        EXPECT_EQ(program.At(x, 100), upper[pen]) << "pen " << pen;
        EXPECT_EQ(program.At(x, 140), middle[pen]) << "pen " << pen;
    }
    EXPECT_EQ(program.CountOnLine(302, kBlack), w);

    // A new core and machine start with the option as it was left.
    program->UnloadCore();
    const auto core = std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath();
    ASSERT_TRUE(program->LoadCore(core.lexically_normal().string()));
    program->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/displayopts.rom");
    ASSERT_TRUE(program->StartEmpty());
    program->SetFrameCopyEnabled(true);
    program.Run(3);
    EXPECT_EQ(program.At((2 * 2 + 1) * w / 8, 100), kGreen);
    program->SetPaletteVisEnabled(false);
    program.Capture();
    EXPECT_EQ(program.At(kWindowLeft + 40, 100), kRed);
}

TEST(DisplayOptionsTest, BlitterWritesOffKeepTheDestinationAsTheCpuLeftIt)
{
    DisplayOptionsProgram program;
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->HasBlitterWrites());
    EXPECT_EQ(program.TargetWord(), 0xFFFF);
    program->SetBlitterWritesEnabled(false);
    const uint64_t before = program->GetTotalFrames();
    program.Run(3);
    // The blit still runs and ends (the program waits for it every frame and goes on).
    EXPECT_EQ(program->GetTotalFrames(), before + 3);
    EXPECT_EQ(program.TargetWord(), 0x0000);
    program->SetBlitterWritesEnabled(true);
    program.Run(2);
    EXPECT_EQ(program.TargetWord(), 0xFFFF);
}

TEST(DisplayOptionsTest, TheBlitMapTagsThePixelsTheSecondBlitWroteOnEveryLineThatShowsThem)
{
    DisplayOptionsProgram program;
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->HasBlitterVis());
    EXPECT_EQ(program->GetBlitVisSpans(nullptr, 100), 0);
    program->SetBlitterVisEnabled(true);
    ASSERT_TRUE(program->IsBlitterVisApplied());
    program.Run(2);
    // Plane 1's row is shown from line $2C to $9F; its words 2 and 3 lie 64 pixels into the window,
    // 6 more for BPLCON1's delay of 3, and 64 wide; the frame's second blit wrote them.
    std::vector<vsl::AmigaEmulator::BlitVisSpan> spans(1000);
    const int n = program->GetBlitVisSpans(spans.data(), 1000);
    ASSERT_EQ(n, 0x9F - 0x2C + 1);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spans[size_t(i)].y, (0x2C + i - 26) * 2);
        EXPECT_EQ(spans[size_t(i)].x0, kWindowLeft + 64 + 6);
        EXPECT_EQ(spans[size_t(i)].x1, kWindowLeft + 64 + 6 + 63);
        EXPECT_EQ(spans[size_t(i)].blitId, 2);
    }
    EXPECT_EQ(program->GetBlitVisSpans(nullptr, 10), 10);
    const vsl::AmigaEmulator::BlitVisStats stats = program->GetBlitVisStats();
    EXPECT_TRUE(stats.enabled);
    EXPECT_EQ(stats.counters[0], n);
    EXPECT_EQ(stats.counters[2], 2) << "blits of the frame";

    // Writes kept from chip RAM tag nothing.
    program->SetBlitterWritesEnabled(false);
    program.Run(2);
    EXPECT_EQ(program->GetBlitVisSpans(nullptr, 1000), 0);
    program->SetBlitterWritesEnabled(true);

    // The capture's switch holds the map on while the user's is off, and not beyond.
    program->SetBlitterVisForCapture(true);
    EXPECT_TRUE(program->IsBlitterVisApplied());
    program->SetBlitterVisEnabled(false);
    EXPECT_TRUE(program->IsBlitterVisApplied());
    program.Run(2);
    EXPECT_EQ(program->GetBlitVisSpans(nullptr, 1000), n);
    program->SetBlitterVisForCapture(false);
    EXPECT_FALSE(program->IsBlitterVisApplied());
    EXPECT_EQ(program->GetBlitVisSpans(nullptr, 1000), 0);
    EXPECT_FALSE(program->GetBlitVisStats().enabled);
}

}  // namespace
