#pragma once
// Video recorder for the codecs FFmpeg encodes (H.264 and H.265 into MP4, FFV1 into MKV). FFmpeg runs
// as a child process fed raw rgb24 frames through its standard input by a writer thread of this
// object; the sound goes into a raw side file. End starts a finishing thread that closes the encoder
// and runs FFmpeg a second time to copy the video and add the sound into the chosen file.
//
// The temporary files lie beside the output: <stem>.capture-video.tmp.mkv,
// <stem>.capture-audio.tmp.pcm and <stem>.capture-ffmpeg.log.
//
// Every wait is bounded: a frame write that makes no progress for kStallMs, while FFmpeg uses no
// processor time either (nor waits for a processor), fails the recording ("FFmpeg stopped taking
// frames"; a busy FFmpeg is waited for up to PipeProcess::kBusyWaits times as long), the encoder gets
// kFinishMs to end after its input closed and the muxing run kMuxMs. If only the sound side file
// fails, the recording goes on without sound and keeps its video.
//
// Threading: public calls on the emulator's (UI) thread. The writer thread owns the pipe while
// recording; the finishing thread owns the child and the sound file after End. The mutex guards the
// frame queue, the spare buffers, the stop flag and the message.
//
// States:
//   idle      --Begin-->            recording
//   recording --End-->              finishing
//   finishing --muxing done-->      done (a new Begin is accepted)
// Failed is a flag of its own, set while recording; the owner then calls End.

#include "app/services/PipeProcess.h"
#include "core/capture/VideoCaptureCodec.h"
#include "core/capture/VideoCaptureSink.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::core {

class FfmpegRecorder : public VideoCaptureSink {
public:
    struct Config {
        std::string path;
        std::string ffmpegPath;
        VideoCaptureCodec codec = VideoCaptureCodec::H264;
        int quality = 18;
        int width = 0;
        int height = 0;
        int scaleX = 1;
        int scaleY = 1;
        int aspectNum = 0;
        int aspectDen = 0;
        bool fourK = false;
        int fps = 50;
        int sampleRate = 0;
        int channels = 2;
    };

    static constexpr int kStallMs = 15000;
    static constexpr int kFinishMs = 120000;
    static constexpr int kMuxMs = 300000;

    FfmpegRecorder() = default;
    ~FfmpegRecorder() override;
    FfmpegRecorder(const FfmpegRecorder&) = delete;
    FfmpegRecorder& operator=(const FfmpegRecorder&) = delete;

    bool Begin(const Config& config, std::string& error);

    bool WriteVideoFrame(const uint8_t* pixels, int width, int height) override;
    void WriteAudio(const int16_t* samples, uint64_t frames) override;
    bool End() override;
    bool IsActive() const override { return m_active.load(); }
    bool IsFinishing() const override { return m_finishing.load(); }
    bool HasFailed() const override { return m_failed.load(); }
    std::string ResultMessage() const override;
    uint32_t FramesWritten() const override { return m_frames.load(); }
    uint64_t BytesWritten() const override;
    const std::string& Path() const override { return m_config.path; }
    int OutputWidth() const override { return m_outWidth; }
    int OutputHeight() const override { return m_outHeight; }

    // The 4K output size of a picture (see the command lines); unchanged when it is already as big.
    static void FourKSize(int width, int height, int aspectNum, int aspectDen, int& outWidth, int& outHeight);
    static std::vector<std::string> EncodeArgs(const Config& config, int width, int height,
                                               const std::filesystem::path& videoPath);
    static std::vector<std::string> MuxArgs(const Config& config, const std::filesystem::path& videoPath,
                                            const std::filesystem::path& audioPath, bool withAudio);
    // A path as FFmpeg must see it to take it for a file: never an option ("-..."), never a
    // protocol ("name:...").
    static std::string PathArgument(const std::filesystem::path& path);

    // Test seam: bounds of the waits in milliseconds (stall, finish, mux).
    void SetWaitLimits(int stallMs, int finishMs, int muxMs);

private:
    void Fail(const std::string& text);
    void WriterLoop();
    void FinishLoop();
    std::string LogTail() const;

    Config m_config;
    int m_encodedWidth = 0;
    int m_encodedHeight = 0;
    int m_outWidth = 0;
    int m_outHeight = 0;
    uint64_t m_frameBytes = 0;
    std::size_t m_queueLimit = 4;
    std::filesystem::path m_videoPath;
    std::filesystem::path m_audioPath;
    std::filesystem::path m_logPath;
    PipeProcess m_ffmpeg;
    std::FILE* m_audioFile = nullptr;
    uint64_t m_audioFrames = 0;
    std::string m_audioFailure;  // the sound side file's failure; the video goes on without sound
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_finishing{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_writing{false};  // the writer thread is inside a write to FFmpeg
    std::atomic<uint32_t> m_frames{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_frameReady;
    std::condition_variable m_spaceFree;
    std::deque<std::vector<uint8_t>> m_queue;
    std::vector<std::vector<uint8_t>> m_spare;
    bool m_stopWriter = false;
    std::string m_message;
    std::thread m_writer;
    std::thread m_finisher;
    mutable int64_t m_lastSizeCheck = 0;
    mutable uint64_t m_lastSize = 0;
    int m_stallMs = kStallMs;
    int m_finishMs = kFinishMs;
    int m_muxMs = kMuxMs;
};

}  // namespace vsl::core
