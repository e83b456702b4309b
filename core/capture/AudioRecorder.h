#pragma once
// Records one point of the sound path (a tap) into a WAV file: frames come in from one audio
// thread through a lock-free staging ring and are written on the UI thread once a frame (Drain),
// together with a log of the audio path's blocks. The WAV grows in a private staging file; Stop
// patches its header, puts it in place under its name whole and writes a JSON sidecar (the WAV
// path with ".json" appended) holding the block log.
//
// A write that fails, or a target disk without room for what is staged, ends the recording as a
// failure: nothing is left under the target's name (a file there keeps its bytes), and the
// statistics carry the sentence until the next Start.
//
// A 16-bit recording stores the 16-bit samples it is given exactly as they are; a float recording
// stores 32-bit floats.
//
// Threading: one producer thread calls Push*, which only touch the ring and atomics; Start, Drain,
// Stop and GetStats run on the UI thread. States: idle --Start--> active --Stop / maxSeconds-->
// idle (file complete, statistics readable until the next Start).

#include "core/capture/PrivateStagingFile.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vsl::core {

class AudioRecorder {
public:
    static constexpr uint64_t kStagingFrames = 262144;
    static constexpr uint64_t kBlockRing = 65536;

    struct Config {
        std::string path;
        uint32_t sampleRate = 0;
        uint32_t channels = 2;
        bool isFloat = false;
        double maxSeconds = 0.0;  // 0 or less: no limit
    };
    struct BlockInfo {
        uint64_t frame = 0;
        uint32_t frames = 0;
        uint32_t ring = 0;
        uint32_t held = 0;
        uint32_t dropped = 0;
        uint32_t cck = 0;
    };
    struct Stats {
        bool active = false;
        std::string path;
        uint32_t sampleRate = 0;
        uint32_t channels = 2;
        uint64_t framesWritten = 0;
        uint64_t stagingDropped = 0;
        uint64_t blockCount = 0;
        double seconds = 0.0;
        std::string failure;  // why the last recording was not saved; empty when it was (or runs)
    };

    AudioRecorder() = default;
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    bool Start(const Config& config, std::string& error);
    void PushInt16(const int16_t* frames, std::size_t count);
    void PushFloat(const float* frames, std::size_t count);
    void PushBlock(const BlockInfo& block);
    void Drain();
    // False when the recording was not saved (GetStats().failure says why); true when it was, or
    // when none was running.
    bool Stop();
    bool IsActive() const { return m_active.load(); }
    Stats GetStats() const;

private:
    std::size_t SampleBytes() const { return m_config.isFloat ? 4 : 2; }
    template <typename Store>
    void Push(std::size_t count, Store store);
    bool WriteSidecar() const;
    // Writes what the ring holds to the staging file; false when there is none or the recording
    // failed at it (and has ended).
    bool WriteStaged();
    // Ends the recording as a failure with that sentence; the staged file is dropped.
    void Fail(const std::string& sentence);
    // The failure of a write to the staged file, or of a target disk without room for it.
    std::string NotWritten() const;

    Config m_config;
    std::vector<uint8_t> m_staging;  // kStagingFrames frames in the file's own sample format
    std::atomic<uint64_t> m_stagingWrite{0};
    std::atomic<uint64_t> m_stagingRead{0};
    std::atomic<uint64_t> m_stagingDropped{0};
    std::atomic<bool> m_active{false};
    std::vector<BlockInfo> m_blockRing;
    std::atomic<uint64_t> m_blockTotal{0};
    std::vector<BlockInfo> m_blocks;
    uint64_t m_blocksDrained = 0;
    uint64_t m_blockCount = 0;
    PrivateStagingFile m_stage;
    std::FILE* m_file = nullptr;  // the staging file's
    uint64_t m_framesWritten = 0;
    bool m_writeFailed = false;
    std::string m_failure;
};

}  // namespace vsl::core
