#pragma once
// The built-in video recorder: an AVI 1.0 file with one video stream (uncompressed 24-bit or ZMBV)
// and one 16-bit PCM sound stream, the sound of each emulated frame written just before its
// picture. It stops itself before the 32-bit RIFF limit and always leaves a complete file with an
// index, unless the disk refuses a write.
//
// The file is built in a private temporary file while the recording runs and reaches the user's
// file whole at End (see PrivateStagingFile): until then a file of that name keeps its bytes, a
// recording that fails leaves it as it was, and a link at the name is replaced, not written through.
//
// Threading: every call on the emulator's (UI) thread.
// States: idle --Begin--> active (may turn full or failed) --End--> idle (file complete).

#include "core/capture/PrivateStagingFile.h"
#include "core/capture/VideoCaptureCodec.h"
#include "core/capture/VideoCaptureSink.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {

class ZmbvEncoder;

class AviRecorder : public VideoCaptureSink {
public:
    struct Config {
        std::string path;
        int width = 0;
        int height = 0;
        int scaleX = 1;
        int scaleY = 1;
        int aspectNum = 0;
        int aspectDen = 0;
        VideoCaptureCodec codec = VideoCaptureCodec::Uncompressed;
        int fps = 50;
        int sampleRate = 0;  // 0: no sound stream
        int channels = 2;
        uint64_t maxBytes = 4026531840ull;
        uint64_t failAfterBytes = 0;  // test seam: fail as a full disk would once this many bytes went out
    };

    AviRecorder();
    ~AviRecorder() override;
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    bool Begin(const Config& config, std::string& error);
    // Whole-number enlargement that shows a width x height picture at the display aspect.
    static void ChooseScale(int width, int height, double aspect, int& scaleX, int& scaleY);

    bool WriteVideoFrame(const uint8_t* pixels, int width, int height) override;
    void WriteAudio(const int16_t* samples, uint64_t frames) override;
    bool End() override;
    bool IsActive() const override { return m_active; }
    bool IsFull() const override { return m_full; }
    bool HasFailed() const override { return m_failed || !m_errorText.empty(); }
    std::string ResultMessage() const override { return m_resultMessage; }
    uint32_t FramesWritten() const override { return m_videoFrames; }
    uint64_t BytesWritten() const override { return m_bytesWritten; }
    const std::string& Path() const override { return m_config.path; }
    int OutputWidth() const override { return m_outWidth; }
    int OutputHeight() const override { return m_outHeight; }

private:
    struct IndexEntry {
        char tag[4];
        uint32_t flags;
        uint32_t offset;
        uint32_t length;
    };

    void WriteHeader();
    void WriteChunk(const char* tag, const uint8_t* data, uint32_t length, uint32_t flags);
    void WritePendingSound();
    bool CheckStream(const char* what);
    bool HasSound() const { return m_config.sampleRate != 0 && m_config.channels != 0; }
    void CloseFile();

    Config m_config;
    PrivateStagingFile m_stage;
    std::FILE* m_file = nullptr;  // the staged file while a recording is open
    int m_outWidth = 0;
    int m_outHeight = 0;
    bool m_active = false;
    bool m_full = false;
    bool m_failed = false;
    bool m_streamBroken = false;
    std::string m_errorText;
    std::string m_resultMessage;
    uint32_t m_videoFrames = 0;
    uint32_t m_soundFrames = 0;
    uint64_t m_bytesWritten = 0;
    uint64_t m_pictureBytes = 0;
    uint32_t m_suggestedBuffer = 0;
    long m_moviSizePos = 0;
    long m_moviTagPos = 0;
    std::vector<IndexEntry> m_index;
    std::vector<uint8_t> m_picture;
    std::vector<int16_t> m_pendingSound;
    std::unique_ptr<ZmbvEncoder> m_zmbv;
    bool m_soundDropWarned = false;
};

}  // namespace vsl::core
