#include "ui/emulator/CaptureWindowModel.h"

#include "core/capture/FfmpegRecorder.h"
#include "core/settings/UserPreferences.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vsl::ui {

using core::VideoCaptureCodec;

void CaptureWindowModel::GetGifOutputSize(int width, int height, double aspect, int& outWidth, int& outHeight)
{
    outWidth = width;
    outHeight = height;
    if (width > 0 && aspect > 0.0) {
        const int rounded = static_cast<int>(std::lround(width / aspect));
        if (rounded != 0) outHeight = rounded;
    }
}

std::string CaptureWindowModel::PlacedPath(const std::string& typed, const std::string& home)
{
    const std::filesystem::path path(typed);
    if (typed.empty() || path.is_absolute()) return typed;
    return (std::filesystem::path(home) / path).lexically_normal().generic_string();
}

std::string CaptureWindowModel::GifPathOf(const std::string& chosen)
{
    std::string extension = std::filesystem::path(chosen).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gif" ? chosen : chosen + ".gif";
}

bool CaptureWindowModel::BeginGif(const uint8_t* rgba, int width, int height, double aspect)
{
    gifFramesCaptured = 0;
    if (rgba == nullptr || width <= 0 || height <= 0) {
        gifStartPending = true;
        gifStatus = "Starting emulator...";
        return true;
    }
    gifStartPending = false;
    int w = 0;
    int h = 0;
    GetGifOutputSize(width, height, aspect, w, h);
    if (!m_gif.Begin(gifPath, w, h, 2)) {
        gifStatus = m_gif.Error().empty() ? fmt::format("Could not record '{}'.", gifPath) : m_gif.Error();
        return false;
    }
    gifStatus = "Recording...";
    return true;
}

bool CaptureWindowModel::WriteGifFrame(const uint8_t* rgba, int width, int height, int targetHeight)
{
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    m_gifFrame.resize(row * static_cast<std::size_t>(targetHeight));
    for (int i = 0; i < targetHeight; ++i) {
        const int source = std::min(static_cast<int>(static_cast<int64_t>(i) * height / targetHeight), height - 1);
        std::memcpy(m_gifFrame.data() + row * static_cast<std::size_t>(i),
                    rgba + row * static_cast<std::size_t>(source), row);
    }
    return m_gif.WriteFrame(m_gifFrame.data(), width, targetHeight);
}

bool CaptureWindowModel::StepGif(const uint8_t* rgba, int width, int height, double aspect, bool running)
{
    if (gifStartPending) {
        if (!running) {
            gifStartPending = false;
            gifStatus = "Could not start the emulator.";
            return false;
        }
        if (rgba == nullptr || width <= 0 || height <= 0) return false;
        if (!BeginGif(rgba, width, height, aspect)) return false;
    }
    if (!m_gif.IsActive() || rgba == nullptr || width <= 0 || height <= 0) return false;
    int w = 0;
    int h = 0;
    GetGifOutputSize(width, height, aspect, w, h);
    if (w != m_gif.Width() || h != m_gif.Height()) {
        gifStatus = m_gif.End() ? fmt::format("Saved {} frame(s) \u2014 stopped early (resolution changed): {}",
                                              gifFramesCaptured, gifPath)
                                : m_gif.Error();
        return false;
    }
    if (WriteGifFrame(rgba, width, height, h)) ++gifFramesCaptured;
    if (gifFramesCaptured < gifFrameCount) return false;
    FinishGif();
    return true;
}

void CaptureWindowModel::StopGif()
{
    gifStartPending = false;
    if (!m_gif.IsActive()) return;
    FinishGif();
}

void CaptureWindowModel::StopGifAsMachineStops()
{
    gifStartPending = false;
    if (!m_gif.IsActive()) return;
    gifStatus = m_gif.End()
                    ? fmt::format("Saved {} frame(s) \u2014 stopped (emulator stopped): {}", gifFramesCaptured, gifPath)
                    : m_gif.Error();
}

void CaptureWindowModel::FinishGif()
{
    gifStatus = m_gif.End() ? fmt::format("Saved {} frames to {}", gifFramesCaptured, gifPath) : m_gif.Error();
}

void CaptureWindowModel::LoadSettings(const core::UserPreferences* prefs)
{
    if (settingsLoaded) return;
    settingsLoaded = true;
    if (prefs == nullptr) return;
    const auto& saved = prefs->prefs.videoCapture;
    if (const core::VideoCaptureCodecInfo* row = core::FindVideoCaptureCodec(saved.codec.c_str())) {
        videoCodec = row->codec;
        videoCodecChosen = true;
    }
    videoQuality = saved.quality;
    video4k = saved.use4k;
    videoOutputPath = saved.path;
    ffmpegPath = saved.ffmpegPath;
}

void CaptureWindowModel::SaveSettings(core::UserPreferences* prefs) const
{
    if (prefs == nullptr) return;
    auto& saved = prefs->prefs.videoCapture;
    const std::string key = videoCodecChosen ? core::GetVideoCaptureCodecInfo(videoCodec).key : "";
    if (saved.codec != key || saved.quality != videoQuality || saved.use4k != video4k ||
        saved.path != videoOutputPath) {
        saved.codec = key;
        saved.quality = videoQuality;
        saved.use4k = video4k;
        saved.path = videoOutputPath;
        prefs->Save();
    }
    if (saved.ffmpegPath != ffmpegPath) {
        saved.ffmpegPath = ffmpegPath;
        prefs->Save();
    }
}

void CaptureWindowModel::FixOutputExtension()
{
    if (videoOutputPath.empty()) return;
    std::string text = videoOutputPath;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path path(text);
    path.replace_extension(core::GetVideoCaptureCodecInfo(videoCodec).extension);
    videoOutputPath = path.generic_string();
}

void CaptureWindowModel::StartFfmpegProbe()
{
    ffmpegProbed = false;
    if (m_probe.valid() && m_probe.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        m_reprobe = true;
        return;
    }
    m_reprobe = false;
    const std::string path = ffmpegPath;
    const int timeout = probeTimeoutMs;
    m_probe = std::async(std::launch::async, [path, timeout] { return core::FfmpegTools::Probe(path, timeout); });
}

void CaptureWindowModel::PollFfmpegProbe()
{
    if (!m_probe.valid()) {
        if (!ffmpegProbed) StartFfmpegProbe();
        return;
    }
    if (m_probe.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    if (m_reprobe) {
        m_probe.get();
        StartFfmpegProbe();
        return;
    }
    ffmpegTools = m_probe.get();
    ffmpegProbed = true;
    if (!videoCodecChosen) {
        videoCodec = ffmpegTools.UnavailableReason(VideoCaptureCodec::H264).empty() ? VideoCaptureCodec::H264
                                                                                    : VideoCaptureCodec::Zmbv;
    }
}

std::string CaptureWindowModel::CodecReason(VideoCaptureCodec codec) const
{
    if (core::GetVideoCaptureCodecInfo(codec).needsFfmpeg && !ffmpegProbed) return "Looking for FFmpeg...";
    return ffmpegTools.UnavailableReason(codec);
}

std::string CaptureWindowModel::StartReason(bool machineRunning) const
{
    std::string reason = CodecReason(videoCodec);
    if (!reason.empty()) return reason;
    if (videoOutputPath.empty()) return "Choose an output file first.";
    if (!machineRunning) return "Start the emulator first.";
    return {};
}

std::string CaptureWindowModel::Description(int outWidth, int outHeight, int sourceWidth, int sourceHeight,
                                            double aspect) const
{
    std::string codecSentence;
    switch (videoCodec) {
    case VideoCaptureCodec::Zmbv:
        codecSentence = "Lossless, usually well under a megabyte a second. Plays in VLC or mpv.";
        break;
    case VideoCaptureCodec::H264:
    case VideoCaptureCodec::H265:
        codecSentence = "Encoded by FFmpeg as it records. The sound is added when you stop, which takes a moment.";
        break;
    case VideoCaptureCodec::Ffv1:
        codecSentence = "Lossless, a few megabytes a second. Encoded by FFmpeg; the sound is added when you stop.";
        break;
    case VideoCaptureCodec::Uncompressed: {
        double perSecond = 62.0;
        double seconds = 61.935483870967744;
        if (outWidth > 0 && outHeight > 0) {
            perSecond = static_cast<double>(outWidth) * outHeight * 3 * 50 / 1048576.0;
            seconds = 3840.0 / perSecond;
        }
        codecSentence = fmt::format(
            "Uncompressed: about {:.0f} MB a second, and it stops itself at the 4 GB AVI limit, after about {:.0f} "
            "seconds.",
            perSecond, seconds);
        break;
    }
    }
    if (outWidth <= 0 || outHeight <= 0) return codecSentence;
    const bool fourK = video4k && core::GetVideoCaptureCodecInfo(videoCodec).needsFfmpeg;
    if (fourK) {
        int w = 0;
        int h = 0;
        core::FfmpegRecorder::FourKSize(outWidth, outHeight, static_cast<int>(std::lround(aspect * 10000.0)), 10000, w,
                                        h);
        return fmt::format("Records {}x{} - the machine's {}x{}, enlarged without blurring to fill 4K. Where FFmpeg "
                           "cannot keep up, the machine waits for it; the film keeps its timing. ",
                           w, h, sourceWidth, sourceHeight) +
               codecSentence;
    }
    if (outWidth == sourceWidth && outHeight == sourceHeight)
        return fmt::format("Records {}x{}. ", outWidth, outHeight) + codecSentence;
    return fmt::format("Records {}x{} - the machine's {}x{}, enlarged without blurring. ", outWidth, outHeight,
                       sourceWidth, sourceHeight) +
           codecSentence;
}

std::string CaptureWindowModel::FfmpegStatus(bool& warning) const
{
    warning = false;
    if (!ffmpegProbed) return "Looking for FFmpeg...";
    if (!ffmpegTools.found) {
        warning = true;
        return ffmpegTools.error + " H.264, H.265 and FFV1 need it; ZMBV does not.";
    }
    std::string version = ffmpegTools.version;
    if (version.size() > 7 && version[7] >= '0' && version[7] <= '9') version = version.substr(0, version.find('-'));
    return version + (ffmpegPath.empty() ? " (on PATH)" : " (chosen)");
}

}  // namespace vsl::ui
