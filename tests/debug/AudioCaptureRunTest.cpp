// The summary logged when the host loop of a run that recorded audio ends: the loop's rate, the
// realtime ratio and the machine's pacing, each figure worked out by hand from the inputs.

#include "core/debug/AudioCaptureRun.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::AudioCaptureRun;

TEST(AudioCaptureRun, TheLoopEndSummarySaysHowTheLoopAndTheMachineKeptTime)
{
    vsl::core::AudioLogSnapshot snapshot;
    snapshot.coreSampleRate = 44100.0;
    snapshot.framesProduced = 88200;  // two seconds of sound
    snapshot.targetFps = 50.0;
    snapshot.meanBlockFrames = 873.18;  // 99 % of the 882 a frame owes
    AudioCaptureRun::LoopFigures loop{100, 4.0, 1.5, 0.5};
    AudioCaptureRun::MachineFigures machine;
    machine.runs = 210;
    machine.boundaries = 200;
    machine.meanCck = 70937.0;
    machine.minCck = 70936;
    machine.maxCck = 71163;
    machine.width = 720;
    machine.height = 576;
    machine.yAdjust = -2;
    machine.registers = std::array<uint16_t, 7>{0x0020, 0x2C81, 0x2CC1, 0x0038, 0x00D0, 0x9200, 0x03F0};

    const std::vector<std::string> lines = AudioCaptureRun::LoopEndLines(loop, snapshot, &machine);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "AudioDiag: host loop 100 iters in 4.00s = 25.0 fps | work 15.0 ms/iter, swap-wait 5.0 ms/iter");
    EXPECT_EQ(lines[1], "AudioDiag: REALTIME RATIO 50.0% - produced 2.00s of audio in 4.00s of wall time. Below 100% "
                        "the sound card always outruns the emulator and underruns are unavoidable.");
    EXPECT_EQ(lines[2], "AudioDiag: pacing targetFps=50.0000 expects 882 frames/emulated-frame, core delivers 873.2 "
                        "(99.0%). Implied real frame rate 50.5 Hz. Display 720x576 (yAdjust -2).");
    EXPECT_EQ(lines[3], "AudioDiag: frames retro_run=210 boundaries=200 | CCK/frame mean=70937 min=70936 max=71163 "
                        "(PAL = 70824, i.e. 312.5 lines of 227)");
    EXPECT_EQ(lines[4], "AudioDiag: audio thinks 50.51 Hz, chipset says 50.00 Hz -> core owes 882 samples/frame but "
                        "emits 873.2 (short by 1.0%)");
    EXPECT_EQ(lines[5], "AudioDiag: BEAMCON0=$0020 DIWSTRT=$2C81 DIWSTOP=$2CC1 DDFSTRT=$0038 DDFSTOP=$00D0 "
                        "BPLCON0=$9200 DMACON=$03F0");

    // Without registers the last line is left out; without a machine only the loop's two lines, and
    // figures that would divide by nothing are 0.
    machine.registers.reset();
    EXPECT_EQ(AudioCaptureRun::LoopEndLines(loop, snapshot, &machine).size(), 5u);
    const std::vector<std::string> alone =
        AudioCaptureRun::LoopEndLines(AudioCaptureRun::LoopFigures{}, vsl::core::AudioLogSnapshot{}, nullptr);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0], "AudioDiag: host loop 0 iters in 0.00s = 0.0 fps | work 0.0 ms/iter, swap-wait 0.0 ms/iter");
    EXPECT_EQ(alone[1].rfind("AudioDiag: REALTIME RATIO 0.0% - produced 0.00s of audio in 0.00s", 0), 0u) << alone[1];
}

}  // namespace
