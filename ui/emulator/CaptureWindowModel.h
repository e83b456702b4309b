#pragma once
// What the "GIF & Video Capture" window shows and does, without drawing: the GIF of the next N
// frames (resampled to the display aspect), the video settings (codec, quality, file, 4K, FFmpeg),
// the FFmpeg probe on a worker, and the texts the window shows. The window only draws this.
//
// Threading: the UI thread; the probe runs on one std::async worker at a time, which touches
// nothing of this object (it gets a copy of the path and returns a value).

#include "core/capture/FfmpegTools.h"
#include "core/capture/GifRecorder.h"
#include "core/capture/VideoCaptureCodec.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace vsl::core {
class UserPreferences;
}

namespace vsl::ui {

class CaptureWindowModel {
public:
    // --- GIF ----------------------------------------------------------------------------------------
    // The GIF's size for a width x height picture: rows resampled to the display aspect.
    static void GetGifOutputSize(int width, int height, double aspect, int& outWidth, int& outHeight);
    // Begins a GIF of the picture's (resampled) size; false with gifStatus set when the file does
    // not open. No picture yet: the start waits for the first one (gifStartPending).
    bool BeginGif(const uint8_t* rgba, int width, int height, double aspect);
    // Where a typed output name writes: an absolute path as it is, a relative one inside `home`
    // (never the program's own folder, which is the working folder).
    static std::string PlacedPath(const std::string& typed, const std::string& home);
    // A GIF path chosen in a dialog, with ".gif" added when it has another extension or none.
    static std::string GifPathOf(const std::string& chosen);
    // One emulated step with the picture now shown. True when the GIF reached its frame count in
    // this step (the caller pauses the machine).
    bool StepGif(const uint8_t* rgba, int width, int height, double aspect, bool running);
    // The Stop button: the GIF ends with the frames it has ("Saved N frames to ...").
    void StopGif();
    // The machine stops under a running GIF: it ends with the frames it has, and the status line
    // says the machine's stop ended it.
    void StopGifAsMachineStops();
    bool IsGifRecording() const { return m_gif.IsActive(); }

    std::string gifPath;
    int gifFrameCount = 50;
    int gifFramesCaptured = 0;
    std::string gifStatus;
    bool gifStartPending = false;

    // --- Video settings -----------------------------------------------------------------------------
    void LoadSettings(const core::UserPreferences* prefs);
    void SaveSettings(core::UserPreferences* prefs) const;
    // Gives the output path the current codec's extension (generic form, "/" separators).
    void FixOutputExtension();
    // Starts a probe of ffmpegPath, or marks one to follow the probe that runs.
    void StartFfmpegProbe();
    // Takes over a finished probe (never waits); picks H.264 or ZMBV when no codec was chosen.
    void PollFfmpegProbe();
    // Why a codec cannot be chosen now; empty when it can.
    std::string CodecReason(core::VideoCaptureCodec codec) const;
    // Why Record is not possible; empty when it is.
    std::string StartReason(bool machineRunning) const;
    // The description under the controls for a picture of the given sizes (0: none).
    std::string Description(int outWidth, int outHeight, int sourceWidth, int sourceHeight, double aspect) const;
    // FFmpeg's status line and whether it is a warning.
    std::string FfmpegStatus(bool& warning) const;

    core::VideoCaptureCodec videoCodec = core::VideoCaptureCodec::Zmbv;
    bool videoCodecChosen = false;
    int videoQuality = -1;
    bool video4k = false;
    std::string videoOutputPath;
    std::string videoMessage;
    std::string ffmpegPath;
    core::FfmpegTools ffmpegTools;
    bool ffmpegProbed = false;
    bool settingsLoaded = false;
    // Test seam: the probe's time limit.
    int probeTimeoutMs = 5000;

private:
    bool WriteGifFrame(const uint8_t* rgba, int width, int height, int targetHeight);
    // Ends the recording and says in the status line whether the GIF is in place.
    void FinishGif();

    GifRecorder m_gif;
    std::vector<uint8_t> m_gifFrame;
    std::future<core::FfmpegTools> m_probe;
    bool m_reprobe = false;
};

}  // namespace vsl::ui
