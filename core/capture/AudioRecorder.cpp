/*
 * Moves sound from an audio thread to a WAV file without making that thread wait. The push methods
 * convert frames to the file's sample format and put them into a ring, or drop and count what does
 * not fit; Drain, called regularly on the UI thread, empties the ring into the staging file. Block
 * records travel through a second ring that overwrites its oldest entries instead. Start must
 * finish its setup before it raises the active flag, and Stop lowers that flag before the last
 * drain, the header patch and the commit.
 */
#include "core/capture/AudioRecorder.h"

#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace vsl::core {
namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    // Little-endian, as RIFF requires: 44100 (0xAC44) becomes 44 AC 00 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

AudioRecorder::~AudioRecorder()
{
    // Destroying the object during a recording therefore finishes and saves it.
    Stop();
}

bool AudioRecorder::Start(const Config& config, std::string& error)
{
    if (m_active.load()) {
        error = "already recording to " + m_config.path;
        return false;
    }
    if (config.path.empty()) {
        error = "no output path";
        return false;
    }
    if (config.sampleRate == 0) {
        error = "sample rate is zero (is the emulator running?)";
        return false;
    }
    if (config.channels == 0) {
        error = "channel count is zero";
        return false;
    }
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(config.path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // A link at the name is replaced at the end, never written through; a pipe or device is refused.
    std::string why;
    if (m_stage.Open(config.path, "vsl_wav", ".wav", why) != PrivateStagingFile::OpenResult::Opened) {
        error = "cannot open " + config.path + " for writing" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    m_file = m_stage.File();
    m_config = config;
    m_failure.clear();
    m_framesWritten = 0;
    m_blockCount = 0;
    m_blocks.clear();
    m_blocksDrained = 0;
    m_stagingDropped = 0;
    m_writeFailed = false;
    // At 48000 Hz the ring holds about 5.4 seconds, the longest gap between two drains that loses
    // nothing. For 16-bit stereo it takes 1 MiB.
    m_staging.assign(kStagingFrames * config.channels * SampleBytes(), 0);
    m_blockRing.assign(kBlockRing, BlockInfo{});
    m_stagingWrite = 0;
    m_stagingRead = 0;
    m_blockTotal = 0;

    const uint32_t bytes = static_cast<uint32_t>(SampleBytes());
    const uint32_t blockAlign = config.channels * bytes;
    // The size fields at offsets 4 and 40 stay zero until Stop knows the length.
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    // WAV format tag: 3 is IEEE float, 1 is integer PCM.
    PutU16(header + 20, config.isFloat ? 3 : 1);
    PutU16(header + 22, static_cast<uint16_t>(config.channels));
    PutU32(header + 24, config.sampleRate);
    PutU32(header + 28, config.sampleRate * blockAlign);
    PutU16(header + 32, static_cast<uint16_t>(blockAlign));
    PutU16(header + 34, static_cast<uint16_t>(bytes * 8));
    std::memcpy(header + 36, "data", 4);
    // A failed header write does not fail Start; the flag makes the first drain that has frames,
    // or Stop, end the recording as a failure.
    if (std::fwrite(header, 1, sizeof(header), m_file) != sizeof(header)) m_writeFailed = true;
    // Raised last: a producer that sees the flag set also sees the configuration, the sized rings
    // and the zeroed indices.
    m_active = true;
    return true;
}

// The producer's half of the ring. Only this side moves the write index and only the drain moves
// the read index while recording, so no lock is needed. It stops at the first frame without room
// and counts the rest as dropped.
template <typename Store>
void AudioRecorder::Push(std::size_t count, Store store)
{
    const std::size_t frameBytes = m_config.channels * SampleBytes();
    uint64_t write = m_stagingWrite.load(std::memory_order_relaxed);
    const uint64_t read = m_stagingRead.load(std::memory_order_acquire);
    std::size_t stored = 0;
    for (; stored < count; ++stored) {
        const uint64_t next = (write + 1) % kStagingFrames;
        // One slot always stays free, so equal indices mean empty, not full. With write at 262143
        // and read at 0, next wraps to 0 and the ring is full.
        if (next == read) break;
        store(stored, m_staging.data() + write * frameBytes);
        write = next;
    }
    // The release makes the sample bytes visible before the new index; it pairs with the acquire
    // load in WriteStaged.
    m_stagingWrite.store(write, std::memory_order_release);
    if (stored < count) m_stagingDropped.fetch_add(count - stored);
}

void AudioRecorder::PushInt16(const int16_t* frames, std::size_t count)
{
    // count is in frames, not samples: 512 stereo frames read 1024 values.
    if (!m_active.load() || frames == nullptr || count == 0) return;
    const uint32_t channels = m_config.channels;
    if (!m_config.isFloat) {
        Push(count, [&](std::size_t i, uint8_t* out) { std::memcpy(out, frames + i * channels, channels * 2); });
        return;
    }
    Push(count, [&](std::size_t i, uint8_t* out) {
        for (uint32_t c = 0; c < channels; ++c) {
            // Maps -32768 to -1.0 and 32767 to just under 1.0.
            const float v = static_cast<float>(frames[i * channels + c]) / 32768.0f;
            std::memcpy(out + c * 4, &v, 4);
        }
    });
}

void AudioRecorder::PushFloat(const float* frames, std::size_t count)
{
    if (!m_active.load() || frames == nullptr || count == 0) return;
    const uint32_t channels = m_config.channels;
    if (m_config.isFloat) {
        Push(count, [&](std::size_t i, uint8_t* out) { std::memcpy(out, frames + i * channels, channels * 4); });
        return;
    }
    Push(count, [&](std::size_t i, uint8_t* out) {
        for (uint32_t c = 0; c < channels; ++c) {
            // Samples beyond full scale are clipped, as the cast could not hold them. 1.0 becomes
            // 32767, -1.0 becomes -32767, and 0.5 is truncated to 16383.
            const float x = std::clamp(frames[i * channels + c], -1.0f, 1.0f);
            const auto v = static_cast<int16_t>(x * 32767.0f);
            std::memcpy(out + c * 2, &v, 2);
        }
    });
}

void AudioRecorder::PushBlock(const BlockInfo& block)
{
    if (!m_active.load()) return;
    // The total only grows and the slot is its remainder, so a late drain costs the oldest records
    // and never blocks the producer.
    const uint64_t total = m_blockTotal.load(std::memory_order_relaxed);
    m_blockRing[total % kBlockRing] = block;
    m_blockTotal.store(total + 1, std::memory_order_release);
}

bool AudioRecorder::WriteStaged()
{
    // The file is null before the first Start and after a recording has ended, which makes Drain
    // harmless when idle.
    if (m_file == nullptr) return false;
    const std::size_t frameBytes = m_config.channels * SampleBytes();
    const uint64_t write = m_stagingWrite.load(std::memory_order_acquire);
    uint64_t read = m_stagingRead.load(std::memory_order_relaxed);
    // Adding the ring size keeps the difference positive across the wrap: write 10 and read 262140
    // give 14 frames, written as 4 from the end and 10 from the start.
    const uint64_t staged = (write + kStagingFrames - read) % kStagingFrames;
    if (staged > 0) {
        const uint64_t first = std::min(staged, kStagingFrames - read);
        if (std::fwrite(m_staging.data() + read * frameBytes, 1, first * frameBytes, m_file) != first * frameBytes)
            m_writeFailed = true;
        if (staged > first &&
            std::fwrite(m_staging.data(), 1, (staged - first) * frameBytes, m_file) != (staged - first) * frameBytes)
            m_writeFailed = true;
        read = (read + staged) % kStagingFrames;
        // Only now may the producer reuse these slots; moving the index before the writes would
        // let it overwrite frames not yet on file.
        m_stagingRead.store(read, std::memory_order_release);
        m_framesWritten += staged;
        // The file grows in the private folder; the disk that is to hold it must have room too.
        const uint64_t bytes = 44 + m_framesWritten * frameBytes;
        // Flushing on each drain brings a full disk to light now, not at the end of a long
        // recording.
        if (m_writeFailed || std::fflush(m_file) != 0 || !m_stage.TargetHasRoomFor(bytes)) {
            Fail(NotWritten());
            return false;
        }
    }
    const uint64_t total = m_blockTotal.load(std::memory_order_acquire);
    if (total > m_blocksDrained) {
        const uint64_t fresh = total - m_blocksDrained;
        // If 70000 records arrived since the last drain, only the newest 65536 can be copied,
        // starting at 4464. m_blockCount still grows by 70000, so the sidecar's blockCount can
        // exceed blocksLogged.
        const uint64_t copy = std::min(fresh, kBlockRing);
        for (uint64_t i = total - copy; i < total; ++i) m_blocks.push_back(m_blockRing[i % kBlockRing]);
        m_blockCount += fresh;
        m_blocksDrained = total;
    }
    return true;
}

void AudioRecorder::Drain()
{
    if (!WriteStaged()) return;
    // Tested after writing, so a recording can run past maxSeconds by what the last drain brought
    // in.
    if (m_config.maxSeconds > 0.0 && m_active.load() && m_config.sampleRate > 0 &&
        static_cast<double>(m_framesWritten) / m_config.sampleRate >= m_config.maxSeconds)
        Stop();
}

std::string AudioRecorder::NotWritten() const
{
    return fmt::format("could not write {} after {:.2f}s (is the disk full?); the recording was not saved",
                       m_config.path, static_cast<double>(m_framesWritten) / m_config.sampleRate);
}

void AudioRecorder::Fail(const std::string& sentence)
{
    // The flag falls first so that new pushes are turned away; the file pointer is cleared because
    // the stage owns that file.
    m_active = false;
    m_stage.Discard();
    m_file = nullptr;
    m_failure = sentence;
    Logger::Log(LogLevel::Error, "AudioRecorder: {}", sentence);
}

bool AudioRecorder::Stop()
{
    // The exchange lets one call do the finishing. Later calls only repeat the outcome, which is
    // still false after a failure.
    if (!m_active.exchange(false)) return m_failure.empty();
    if (!WriteStaged()) return false;
    const uint64_t dataBytes = m_framesWritten * m_config.channels * SampleBytes();
    uint8_t sizes[4];
    bool patched = std::fflush(m_file) == 0 && !m_writeFailed;
    // The RIFF size is the file less its first 8 bytes. One second of 16-bit stereo at 48000 Hz
    // has 192000 data bytes, so offset 4 gets 192036 and offset 40 gets 192000.
    PutU32(sizes, static_cast<uint32_t>(dataBytes + 36));
    patched = patched && std::fseek(m_file, 4, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, m_file) == 4;
    PutU32(sizes, static_cast<uint32_t>(dataBytes));
    patched = patched && std::fseek(m_file, 40, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, m_file) == 4;
    patched = patched && std::fseek(m_file, 0, SEEK_END) == 0 && std::fflush(m_file) == 0;
    if (!patched) {
        Fail(NotWritten());
        return false;
    }
    std::string error;
    // Dropped before the commit, so that nothing here writes to the file once the stage puts it in
    // place.
    m_file = nullptr;
    if (!m_stage.Commit(error)) {
        Fail(fmt::format("could not save {} ({:.2f}s): {}", m_config.path,
                         static_cast<double>(m_framesWritten) / m_config.sampleRate, error));
        return false;
    }
    // The WAV is already in place here, so a failed sidecar leaves it there, yet Stop returns
    // false and the statistics carry the reason.
    if (!WriteSidecar()) {
        m_failure = fmt::format("saved {} but could not write its block log {}.json (is the disk full?)", m_config.path,
                                m_config.path);
        Logger::Log(LogLevel::Error, "AudioRecorder: {}", m_failure);
    }
    // Lost frames only cause a warning. No silence is put in their place, so the file is shorter
    // than the time it covers.
    if (m_stagingDropped.load() > 0)
        Logger::Log(LogLevel::Warning,
                    "AudioRecorder: {} frames were lost in the capture staging ring for {} — treat this recording as "
                    "unreliable",
                    m_stagingDropped.load(), m_config.path);
    return m_failure.empty();
}

bool AudioRecorder::WriteSidecar() const
{
    std::ostringstream out;
    const double seconds = m_config.sampleRate ? static_cast<double>(m_framesWritten) / m_config.sampleRate : 0.0;
    out << "{\n";
    out << "  \"wav\": " << JsonString(m_config.path) << ",\n";
    out << "  \"sampleRate\": " << m_config.sampleRate << ",\n";
    out << "  \"channels\": " << m_config.channels << ",\n";
    out << "  \"format\": \"" << (m_config.isFloat ? "f32" : "s16") << "\",\n";
    out << "  \"framesWritten\": " << m_framesWritten << ",\n";
    out << "  \"seconds\": " << fmt::format("{:.6f}", seconds) << ",\n";
    out << "  \"stagingDropped\": " << m_stagingDropped.load() << ",\n";
    out << "  \"blockCount\": " << m_blockCount << ",\n";
    out << "  \"blocksLogged\": " << m_blocks.size() << ",\n";
    out << "  \"blocks\": [\n";
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const BlockInfo& b = m_blocks[i];
        // Doubled braces are fmt's escape for the literal braces of the JSON object.
        out << fmt::format(
                   "    {{\"frame\": {}, \"frames\": {}, \"ring\": {}, \"held\": {}, \"dropped\": {}, \"cck\": {}}}",
                   b.frame, b.frames, b.ring, b.held, b.dropped, b.cck)
            << (i + 1 < m_blocks.size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    std::string error;
    return WriteFileAtomically(m_config.path + ".json", out.str(), 0644, error);
}

AudioRecorder::Stats AudioRecorder::GetStats() const
{
    Stats stats;
    stats.active = m_active.load();
    stats.path = m_config.path;
    stats.failure = m_failure;
    stats.sampleRate = m_config.sampleRate;
    stats.channels = m_config.channels;
    // Counts frames already written to the file; those still waiting in the ring are not included.
    stats.framesWritten = m_framesWritten;
    stats.stagingDropped = m_stagingDropped.load();
    stats.blockCount = m_blockCount;
    // The rate is zero until the first Start, hence the guard against dividing by it.
    stats.seconds = m_config.sampleRate ? static_cast<double>(m_framesWritten) / m_config.sampleRate : 0.0;
    return stats;
}

}  // namespace vsl::core
