// The machine's picture is sent to its texture only when it changed: a still picture costs no upload
// and no redraw (the window's damage follows GetPictureUploads), and the texture, read back from GL,
// always holds the last picture. The built-in core runs a chip test program of ours drawing still bands
// (programs/bitplanes.s); hiding its planes changes the picture, showing them gives the first back.

#include "emulator/AmigaEmulator.h"
#include "tests/gfx/GlTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

class EmulatorPictureUploadTest : public vsl::test::GlTest {
protected:
    void SetUp() override
    {
        vsl::test::GlTest::SetUp();
        if (IsSkipped()) return;
        AmigaEmulator::SetGraphicsAvailable(true);
        emulator_ = std::make_unique<AmigaEmulator>();
        emulator_->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        const std::string core =
            (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
        ASSERT_TRUE(emulator_->LoadCore(core));
        emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/bitplanes.rom");
        ASSERT_TRUE(emulator_->StartEmpty());
    }
    void TearDown() override
    {
        emulator_.reset();
        AmigaEmulator::SetGraphicsAvailable(false);
    }
    std::vector<uint8_t> Texture() const
    {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_TRUE(emulator_->CaptureFrameRGBA(rgba, width, height));
        EXPECT_GT(width * height, 0);
        return rgba;
    }
    std::unique_ptr<AmigaEmulator> emulator_;
};

TEST_F(EmulatorPictureUploadTest, AStillPictureIsUploadedOnceAndAChangedOneEachTime)
{
    // The program draws its bands within a few frames, then nothing moves.
    for (int i = 0; i < 10; ++i) emulator_->StepOneFrame(true);
    const std::vector<uint8_t> still = Texture();
    const uint64_t uploads = emulator_->GetPictureUploads();
    const uint64_t shown = emulator_->GetShownFrames();
    ASSERT_GT(uploads, 0u);
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    EXPECT_EQ(emulator_->GetShownFrames(), shown + 5);
    EXPECT_EQ(emulator_->GetPictureUploads(), uploads) << "a picture equal to the texture's was sent again";
    EXPECT_TRUE(Texture() == still);

    // Hidden planes: a different picture, sent once, then still again.
    emulator_->SetBitplaneMask(0x00);
    for (int i = 0; i < 3; ++i) emulator_->StepOneFrame(true);
    const std::vector<uint8_t> hidden = Texture();
    EXPECT_FALSE(hidden == still) << "the texture kept the picture with planes shown";
    EXPECT_EQ(emulator_->GetPictureUploads(), uploads + 1);

    // Shown again: the first picture, to the byte.
    emulator_->SetBitplaneMask(0xFF);
    for (int i = 0; i < 3; ++i) emulator_->StepOneFrame(true);
    EXPECT_TRUE(Texture() == still);
    EXPECT_EQ(emulator_->GetPictureUploads(), uploads + 2);
}

}  // namespace
