// Recordings of the running machine: video through the capture sinks, sound through the two taps,
// and screenshots.

#include "app/services/Logger.h"
#include "core/capture/AviRecorder.h"
#include "core/capture/FfmpegRecorder.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCaptureState.h"

#include <algorithm>
#include <cmath>

namespace vsl {

using core::Logger;
using core::LogLevel;

namespace {

constexpr uint64_t kAviSizeLimit = 0xF0000000ull;

}  // namespace

void AmigaEmulator::SetFrameCopyEnabled(bool on)
{
    m_capture->copyRequested = on;
}

bool AmigaEmulator::IsVideoRecording() const
{
    return m_capture->videoSink && m_capture->videoSink->IsActive();
}

bool AmigaEmulator::StartVideoRecording(const std::string& path, const VideoCaptureOptions& options, std::string& error)
{
    error.clear();
    CaptureState& c = *m_capture;
    if (!m_coreLoaded || !m_gameLoaded) {
        error = "the emulator is not running";
        return false;
    }
    if (c.videoSink && c.videoSink->IsActive()) {
        error = "a recording is already running";
        return false;
    }
    if (m_frameWidth <= 0 || m_frameHeight <= 0 || m_shownFrames == 0) {
        error = "no frame has been rendered yet";
        return false;
    }
    const double aspect = m_displayAspect > 0.0f ? m_displayAspect : 4.0 / 3.0;
    int scaleX = 1;
    int scaleY = 1;
    core::AviRecorder::ChooseScale(m_frameWidth, m_frameHeight, aspect, scaleX, scaleY);
    int sourceWidth = m_frameWidth;
    int sourceHeight = m_frameHeight;
    int aspectNum = static_cast<int>(std::lround(aspect * 10000.0));
    int aspectDen = 10000;
    double shownAspect = aspect;
    if (options.compose) {
        if (options.composeWidth < 1 || options.composeHeight < 1) {
            error = "the composed picture has no size";
            return false;
        }
        sourceWidth = options.composeWidth;
        sourceHeight = options.composeHeight;
        scaleX = scaleY = 1;
        aspectNum = options.composeWidth;
        aspectDen = options.composeHeight;
        shownAspect = static_cast<double>(options.composeWidth) / options.composeHeight;
    }
    const core::VideoCaptureCodecInfo& row = core::GetVideoCaptureCodecInfo(options.codec);
    if (options.fourK && !row.needsFfmpeg) {
        error = "4K needs one of FFmpeg's codecs: H.264, H.265 or FFV1";
        return false;
    }
    const int fps = static_cast<int>(m_coreFps + 0.5);
    const int rate = static_cast<int>(m_coreSampleRate);
    std::unique_ptr<core::VideoCaptureSink> sink;
    // The fields both recorders' settings share.
    auto fill = [&](auto& config) {
        config.path = path;
        config.codec = options.codec;
        config.width = sourceWidth;
        config.height = sourceHeight;
        config.scaleX = scaleX;
        config.scaleY = scaleY;
        config.aspectNum = aspectNum;
        config.aspectDen = aspectDen;
        config.fps = fps;
        config.sampleRate = rate;
    };
    if (row.needsFfmpeg) {
        core::FfmpegRecorder::Config config;
        fill(config);
        config.ffmpegPath = options.ffmpegPath;
        config.quality = options.crf < 0 ? row.defaultCrf : options.crf;
        config.fourK = options.fourK;
        auto recorder = std::make_unique<core::FfmpegRecorder>();
        if (!recorder->Begin(config, error)) return false;
        sink = std::move(recorder);
    } else {
        core::AviRecorder::Config config;
        fill(config);
        config.maxBytes = kAviSizeLimit;
        auto recorder = std::make_unique<core::AviRecorder>();
        if (!recorder->Begin(config, error)) return false;
        sink = std::move(recorder);
    }
    c.videoResultMessage.clear();
    c.framePending = false;
    c.frame.clear();
    c.repeatedFrames = 0;
    c.videoSink = std::move(sink);
    c.compose = options.compose;
    c.composedPicture.clear();
    c.sourceWidth = sourceWidth;
    // A composer draws from Paula's channel record, so the trace runs for as long as the capture does,
    // whatever the user's own setting.
    if (options.compose) SetAudioTraceForCapture(true);
    c.sourceHeight = sourceHeight;
    Logger::Log(LogLevel::Info,
                "Capture: recording {} {}x{} (from {}x{}, shown at {:.4f}){} at {} fps, {} Hz audio to '{}'", row.label,
                c.videoSink->OutputWidth(), c.videoSink->OutputHeight(), sourceWidth, sourceHeight, shownAspect,
                options.compose ? ", composed" : "", fps, rate, c.videoSink->Path());
    return true;
}

void AmigaEmulator::WriteCapturedFrame()
{
    CaptureState& c = *m_capture;
    if (!c.videoSink || !c.videoSink->IsActive()) return;
    if (!c.framePending) {
        if (c.frame.empty()) return;
        ++c.repeatedFrames;
    }
    c.framePending = false;
    bool written = false;
    if (c.compose) {
        VideoCaptureOptions::ComposeSource source;
        source.pixels = c.frame.data();
        source.width = c.frameWidth;
        source.height = c.frameHeight;
        core::AviRecorder::ChooseScale(c.frameWidth, c.frameHeight, GetDisplayAspect(), source.scaleX, source.scaleY);
        if (!c.compose(source, c.composedPicture)) {
            EndVideoCapture("The picture could not be composed.");
            return;
        }
        written = c.videoSink->WriteVideoFrame(c.composedPicture.data(), c.videoSink->OutputWidth(),
                                               c.videoSink->OutputHeight());
    } else {
        if (c.frameWidth != c.sourceWidth || c.frameHeight != c.sourceHeight) {
            EndVideoCapture(fmt::format("The picture changed size ({}x{} -> {}x{}); recording stopped.", c.sourceWidth,
                                        c.sourceHeight, c.frameWidth, c.frameHeight));
            return;
        }
        written = c.videoSink->WriteVideoFrame(c.frame.data(), c.frameWidth, c.frameHeight);
    }
    if (written) return;
    if (c.videoSink->IsFull()) {
        const uint32_t frames = c.videoSink->FramesWritten();
        EndVideoCapture(fmt::format("Stopped at the 4 GB AVI limit after {} frames ({:.1f} s).", frames,
                                    m_coreFps > 0.0 ? frames / m_coreFps : 0.0));
    } else if (c.videoSink->HasFailed()) {
        EndVideoCapture("The recording stopped.");
    }
}

void AmigaEmulator::EndVideoCapture(const std::string& prefix)
{
    CaptureState& c = *m_capture;
    if (!c.videoSink) return;
    c.videoSink->End();
    c.framePending = false;
    if (c.repeatedFrames > 0) {
        Logger::Log(LogLevel::Info, "Capture: {} of {} frames repeat one the core did not draw again", c.repeatedFrames,
                    c.videoSink->FramesWritten());
    }
    c.compose = nullptr;
    c.composedPicture.clear();
    c.composedPicture.shrink_to_fit();
    // The capture-only switch goes; the trace follows the user's own setting again.
    if (m_audioTraceForCapture) SetAudioTraceForCapture(false);
    if (m_blitterVisCapture) SetBlitterVisForCapture(false);
    if (m_debugDmaForCapture) {
        SetDebugDma(0);
        m_debugDmaForCapture = false;
    }
    if (c.videoSink->IsFinishing()) {
        c.videoResultMessage.clear();
        c.finishingSinks.push_back({std::move(c.videoSink), prefix});
        return;
    }
    const std::string message = c.videoSink->ResultMessage();
    c.videoResultMessage = prefix.empty() ? message : prefix + " " + message;
    c.lastVideoSink = std::move(c.videoSink);
}

bool AmigaEmulator::StopVideoRecording()
{
    if (!m_capture->videoSink) return false;
    EndVideoCapture("");
    return true;
}

void AmigaEmulator::PollVideoCapture()
{
    CaptureState& c = *m_capture;
    for (std::size_t i = 0; i < c.finishingSinks.size();) {
        if (c.finishingSinks[i].sink->IsFinishing()) {
            ++i;
            continue;
        }
        const std::string message = c.finishingSinks[i].sink->ResultMessage();
        const std::string& prefix = c.finishingSinks[i].messagePrefix;
        c.videoResultMessage = prefix.empty() ? message : prefix + " " + message;
        c.lastVideoSink = std::move(c.finishingSinks[i].sink);
        c.finishingSinks.erase(c.finishingSinks.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool AmigaEmulator::IsVideoFinishing() const
{
    for (const CaptureState::Finishing& f : m_capture->finishingSinks) {
        if (f.sink->IsFinishing()) return true;
    }
    return false;
}

const core::VideoCaptureSink* AmigaEmulator::LatestVideoCapture() const
{
    const CaptureState& c = *m_capture;
    if (c.videoSink) return c.videoSink.get();
    if (!c.finishingSinks.empty()) return c.finishingSinks.back().sink.get();
    return c.lastVideoSink.get();
}

uint64_t AmigaEmulator::GetVideoFramesRecorded() const
{
    const core::VideoCaptureSink* sink = LatestVideoCapture();
    return sink ? sink->FramesWritten() : 0;
}

uint64_t AmigaEmulator::GetVideoBytesWritten() const
{
    const core::VideoCaptureSink* sink = LatestVideoCapture();
    return sink ? sink->BytesWritten() : 0;
}

std::string AmigaEmulator::GetVideoPath() const
{
    const core::VideoCaptureSink* sink = LatestVideoCapture();
    return sink ? sink->Path() : std::string();
}

const std::string& AmigaEmulator::GetVideoResultMessage() const
{
    return m_capture->videoResultMessage;
}

bool AmigaEmulator::GetVideoCaptureSize(int& outWidth, int& outHeight, int& sourceWidth, int& sourceHeight,
                                        double* aspect) const
{
    outWidth = outHeight = sourceWidth = sourceHeight = 0;
    if (!m_coreLoaded || !m_gameLoaded || m_frameWidth <= 0 || m_frameHeight <= 0) return false;
    const double shown = m_displayAspect > 0.0f ? m_displayAspect : 4.0 / 3.0;
    int scaleX = 1;
    int scaleY = 1;
    core::AviRecorder::ChooseScale(m_frameWidth, m_frameHeight, shown, scaleX, scaleY);
    outWidth = m_frameWidth * scaleX;
    outHeight = m_frameHeight * scaleY;
    sourceWidth = m_frameWidth;
    sourceHeight = m_frameHeight;
    if (aspect != nullptr) *aspect = shown;
    return true;
}

// --- Sound taps -----------------------------------------------------------------------------------

bool AmigaEmulator::StartAudioRecording(AudioTap tap, const std::string& path, double maxSeconds, std::string& error)
{
    core::AudioRecorder::Config config;
    config.path = path;
    config.channels = 2;
    config.maxSeconds = maxSeconds;
    if (tap == AudioTap::Core) {
        config.sampleRate = static_cast<uint32_t>(m_coreSampleRate);
        config.isFloat = false;
        return m_capture->coreTap.Start(config, error);
    }
    const uint32_t rate = m_audio.TapSampleRate();
    if (rate == 0) {
        error = "no host audio device — the device tap has nothing to capture";
        return false;
    }
    config.sampleRate = rate;
    config.isFloat = true;
    return m_capture->deviceTap.Start(config, error);
}

void AmigaEmulator::StopAudioRecording(AudioTap tap)
{
    (tap == AudioTap::Core ? m_capture->coreTap : m_capture->deviceTap).Stop();
}

void AmigaEmulator::StopAllAudioRecording()
{
    m_capture->coreTap.Stop();
    m_capture->deviceTap.Stop();
}

bool AmigaEmulator::IsAudioRecording(AudioTap tap) const
{
    return (tap == AudioTap::Core ? m_capture->coreTap : m_capture->deviceTap).IsActive();
}

core::AudioRecorder::Stats AmigaEmulator::GetAudioRecordingStats(AudioTap tap) const
{
    return (tap == AudioTap::Core ? m_capture->coreTap : m_capture->deviceTap).GetStats();
}

void AmigaEmulator::DrainAudioRecorders()
{
    m_capture->coreTap.Drain();
    m_capture->deviceTap.Drain();
}

core::AudioRecorder& AmigaEmulator::DeviceTapRecorder()
{
    return m_capture->deviceTap;
}

// --- Screenshots -----------------------------------------------------------------------------------

bool AmigaEmulator::CaptureFrameRGB(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) const
{
    rgb.clear();
    width = height = 0;
    if (!m_coreLoaded || !m_gameLoaded) {
        error = "the emulator is not running";
        return false;
    }
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    if (!CaptureFrameRGBA(rgba, w, h) || rgba.empty()) {
        error = "no frame has been rendered yet";
        return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    width = w;
    height = h;
    return true;
}

bool AmigaEmulator::CaptureScreenshotRGB(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) const
{
    std::vector<uint8_t> frame;
    int w = 0;
    int h = 0;
    rgb.clear();
    width = height = 0;
    if (!CaptureFrameRGB(frame, w, h, error)) return false;
    const double aspect = GetDisplayAspect();
    int target = h;
    if (aspect > 0.0) {
        const int rounded = static_cast<int>(std::lround(w / aspect));
        if (rounded != 0) target = rounded;
    }
    if (target == h) {
        rgb = std::move(frame);
    } else {
        const std::size_t row = static_cast<std::size_t>(w) * 3;
        rgb.resize(row * target);
        for (int out = 0; out < target; ++out) {
            const int source = std::min(static_cast<int>(static_cast<int64_t>(out) * h / target), h - 1);
            std::copy_n(frame.data() + static_cast<std::size_t>(source) * row, row,
                        rgb.data() + static_cast<std::size_t>(out) * row);
        }
    }
    width = w;
    height = target;
    return true;
}

}  // namespace vsl
