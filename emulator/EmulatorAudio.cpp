#include "emulator/EmulatorAudio.h"

#include "core/capture/AudioRecorder.h"

#include "app/services/Logger.h"

#include <algorithm>
#include <cstring>

namespace vsl {
namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr uint32_t kFadeFrames = 64;

template <typename T>
void AtomicMin(std::atomic<T>& target, T value)
{
    T current = target.load();
    while (value < current && !target.compare_exchange_weak(current, value)) {}
}

template <typename T>
void AtomicMax(std::atomic<T>& target, T value)
{
    T current = target.load();
    while (value > current && !target.compare_exchange_weak(current, value)) {}
}

}  // namespace

EmulatorAudio::EmulatorAudio() : m_ring(new float[static_cast<size_t>(kRingFrames) * 2]())
{
    for (auto& bucket : m_gapHistogram) bucket = 0;
}

EmulatorAudio::~EmulatorAudio()
{
    Shutdown();
}

void EmulatorAudio::SetupPacing(int rate, double fps)
{
    uint32_t frameSpan0 = 882;
    m_targetFill = 2048;
    if (fps > 1.0) {
        frameSpan0 = static_cast<uint32_t>(rate / fps);
        m_targetFill = std::clamp(static_cast<uint32_t>(2.0 * rate / fps), 2048u, 8192u);
    }
    m_target = m_targetFill;
    m_frameSpan = std::min(frameSpan0, m_targetFill);
    m_periodSpan = std::min(m_frameSpan, m_periodFrames);
    m_windowLength = m_deviceRate;
    m_windowMinFill = kUnset;
    m_windowFrames = 0;
    m_write = 0;
    m_read = 0;
    std::memset(m_ring.get(), 0, sizeof(float) * kRingFrames * 2);
    m_primed = false;
    m_lastLeft = 0.0f;
    m_lastRight = 0.0f;
}

void EmulatorAudio::Init(int coreRate, double fps)
{
    if (m_ready.load() && m_pushMode && m_openedRate == coreRate && m_push && m_push->IsOpen()) {
        // Same rate: keep the device, start again from an empty queue.
        m_push->Flush();
        m_pushPlaying = false;
        m_haveLastPush = false;
        ConfigurePushCushion(coreRate, fps);
        return;
    }
    if (m_ready.load() && m_openedRate == coreRate && m_output && m_output->IsOpen()) {
        // Same rate: keep the device, start again from an empty ring.
        m_output->Close();
        m_write = 0;
        m_read = 0;
        std::memset(m_ring.get(), 0, sizeof(float) * kRingFrames * 2);
        m_primed = false;
        m_lastLeft = 0.0f;
        m_lastRight = 0.0f;
        std::string error;
        if (!m_output->Open(
                static_cast<uint32_t>(coreRate), 10, [this](float* out, uint32_t n) { DeviceCallback(out, n); },
                error)) {
            core::Logger::Log(core::LogLevel::Error, "Emulator: Failed to restart emulator audio device after flush");
            Shutdown();
        }
        return;
    }
    Shutdown();
    m_noDevice = false;
    if (m_outputChoice == Output::Device && OpenPushOutput(coreRate, fps)) return;
    auto output = std::make_unique<AudioOutput>();
    // The output runs at the core's own rate, so no conversion is needed between ring and device.
    m_deviceRate = coreRate > 0 ? static_cast<uint32_t>(coreRate) : AudioOutput::kDefaultRate;
    m_periodFrames = std::max<uint32_t>(1, m_deviceRate / 100);
    m_bufferFrames = m_periodFrames * AudioOutput::kPeriods;
    SetupPacing(coreRate > 0 ? coreRate : static_cast<int>(m_deviceRate), fps);
    output->SetGain(VolumeGain());
    std::string error;
    if (!output->Open(
            m_deviceRate, 10, [this](float* out, uint32_t n) { DeviceCallback(out, n); }, error)) {
        core::Logger::Log(core::LogLevel::Error, "Emulator: Failed to initialize emulator audio device");
        return;
    }
    m_periodFrames = output->PeriodFrames();
    m_bufferFrames = output->BufferFrames();
    m_periodSpan = std::min(m_frameSpan, m_periodFrames);
    m_output = std::move(output);
    m_openedRate = coreRate;
    m_ready = true;
}

void EmulatorAudio::OpenWithoutDevice(int coreRate, double fps, uint32_t deviceRate, uint32_t periodFrames)
{
    Shutdown();
    m_deviceRate = deviceRate;
    m_periodFrames = periodFrames;
    m_bufferFrames = periodFrames * AudioOutput::kPeriods;
    SetupPacing(coreRate, fps);
    m_openedRate = coreRate;
    m_ready = true;
}

void EmulatorAudio::Shutdown()
{
    if (!m_ready.load() && !m_output && !m_push && !m_pushMode) return;
    if (m_output) m_output->Close();
    m_output.reset();
    if (m_push) m_push->Close();
    m_push.reset();
    m_pushQueued = nullptr;
    m_pushWrite = nullptr;
    m_pushMode = false;
    m_pushPlaying = false;
    m_haveLastPush = false;
    m_ready = false;
}

std::string EmulatorAudio::BackendName() const
{
    if (!m_ready.load()) return "";
    if (!m_pushMode) return "null";
    if (m_push) return "SDL " + m_push->DriverName();
    return "stand-in";
}

void EmulatorAudio::SetVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    if (m_output) m_output->SetGain(VolumeGain());
}

float EmulatorAudio::VolumeGain() const
{
    const float v = static_cast<float>(m_volume) / 100.0f;
    return v * v;
}

uint32_t EmulatorAudio::Fill() const
{
    return static_cast<uint32_t>((m_write.load() - m_read.load() + kRingFrames) % kRingFrames);
}

double EmulatorAudio::PacingFactor() const
{
    if (!m_ready.load() || hostMuted.load() || m_frameSpan == 0) return 1.0;
    if (m_pushMode) {
        if (!PushPlaying(std::chrono::steady_clock::now())) return 1.0;
        const double f = (m_smoothedQueue - (m_target - 0.5 * m_frameSpan)) * -0.005 / m_frameSpan;
        return 1.0 + std::clamp(f, -0.006, 0.006);
    }
    if (!m_primed.load()) return 1.0;
    const double aim = m_target - 0.5 * (static_cast<double>(m_frameSpan) - m_periodSpan);
    const double f = (m_smoothedFill.load() - aim) * -0.005 / m_frameSpan;
    return 1.0 + std::clamp(f, -0.006, 0.006);
}

void EmulatorAudio::CountBlock(size_t frames)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_haveLastBlock) {
        const double gapMs = std::chrono::duration<double, std::milli>(now - m_lastBlockTime).count();
        const auto micros = static_cast<uint64_t>(gapMs * 1000.0);
        m_gapCount.fetch_add(1);
        m_gapSumMicros.fetch_add(micros);
        AtomicMax(m_gapMaxMicros, static_cast<uint32_t>(std::min<uint64_t>(micros, kUnset)));
        if (gapMs > 40.0) m_stalls.fetch_add(1);
        static constexpr double kEdges[] = {8, 16, 24, 32, 40, 60, 100};
        size_t bucket = 0;
        while (bucket < 7 && gapMs >= kEdges[bucket]) ++bucket;
        m_gapHistogram[bucket].fetch_add(1);
    }
    m_lastBlockTime = now;
    m_haveLastBlock = true;
    const auto count = static_cast<uint32_t>(std::min<size_t>(frames, kUnset));
    m_lastBlockFrames = count;
    m_blockCount.fetch_add(1);
    m_coreFramesTotal.fetch_add(frames);
    AtomicMin(m_minBlockFrames, count);
    AtomicMax(m_maxBlockFrames, count);
}

void EmulatorAudio::Write(const int16_t* data, size_t frames)
{
    if (data == nullptr || frames == 0) return;
    m_streamLive = true;
    CountBlock(frames);
    if (!m_ready.load()) return;
    if (m_pushMode) {
        // Blocks are a frame of sound or less; a larger one is pushed in pieces the queue can take.
        while (frames > 0) {
            const auto piece = static_cast<uint32_t>(std::min<size_t>(frames, kRingFrames));
            PushAudio(data, piece);
            data += static_cast<size_t>(piece) * 2;
            frames -= piece;
        }
        return;
    }
    uint64_t write = m_write.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    size_t stored = 0;
    for (; stored < frames; ++stored) {
        const uint64_t next = (write + 1) % kRingFrames;
        if (next == read) break;
        m_ring[write * 2] = data[stored * 2] * kSampleScale;
        m_ring[write * 2 + 1] = data[stored * 2 + 1] * kSampleScale;
        write = next;
    }
    m_write.store(write, std::memory_order_release);
    m_framesProduced.fetch_add(stored);
    m_framesDroppedOverrun.fetch_add(frames - stored);
}

uint32_t EmulatorAudio::FillUnderrun(float* output, uint32_t from, uint32_t frames)
{
    float startLeft = m_lastLeft.load();
    float startRight = m_lastRight.load();
    if (from > 0) {
        startLeft = output[(from - 1) * 2];
        startRight = output[(from - 1) * 2 + 1];
    }
    const uint32_t k = frames - from;
    const uint32_t fade = std::min(k, kFadeFrames);
    for (uint32_t i = 1; i <= fade; ++i) {
        const float scale = 1.0f - static_cast<float>(i) / static_cast<float>(fade + 1);
        output[(from + i - 1) * 2] = startLeft * scale;
        output[(from + i - 1) * 2 + 1] = startRight * scale;
    }
    for (uint32_t i = from + fade; i < frames; ++i) {
        output[i * 2] = 0.0f;
        output[i * 2 + 1] = 0.0f;
    }
    m_primed = false;
    m_lastLeft = 0.0f;
    m_lastRight = 0.0f;
    return k;
}

uint64_t EmulatorAudio::DropOldest(uint64_t readIndex, uint64_t fill, uint64_t count)
{
    const uint64_t drop = std::min(count, fill);
    const uint64_t newRead = (readIndex + drop) % kRingFrames;
    const uint64_t fadeLength = std::min<uint64_t>({kFadeFrames, drop, fill - drop});
    for (uint64_t i = 0; i < fadeLength; ++i) {
        const float t = static_cast<float>(i + 1) / static_cast<float>(fadeLength + 1);
        const uint64_t kept = (newRead + i) % kRingFrames;
        const uint64_t dropped = (readIndex + i) % kRingFrames;
        for (int c = 0; c < 2; ++c) {
            m_ring[kept * 2 + c] = m_ring[dropped * 2 + c] * (1.0f - t) + m_ring[kept * 2 + c] * t;
        }
    }
    m_framesTrimmed.fetch_add(drop);
    m_trimEvents.fetch_add(1);
    return newRead;
}

void EmulatorAudio::DeviceCallback(float* output, uint32_t n)
{
    const uint32_t fromRing = FillDevice(output, n);
    if (m_tap != nullptr && m_tap->IsActive() && (m_streamLive.load() || fromRing > 0)) {
        core::AudioRecorder::BlockInfo block;
        block.frame = m_tapBlocks++;
        block.frames = n;
        block.ring = Fill();
        m_tap->PushFloat(output, n);
        m_tap->PushBlock(block);
    }
}

uint32_t EmulatorAudio::TapSampleRate() const
{
    if (!m_ready.load()) return 0;
    return m_pushMode ? static_cast<uint32_t>(m_openedRate) : m_deviceRate;
}

void EmulatorAudio::TapInt16(const int16_t* frames, uint32_t count)
{
    if (m_tap == nullptr || !m_tap->IsActive()) return;
    core::AudioRecorder::BlockInfo block;
    block.frame = m_tapBlocks++;
    block.frames = count;
    block.ring = m_level;
    m_tap->PushInt16(frames, count);
    m_tap->PushBlock(block);
}

uint32_t EmulatorAudio::FillDevice(float* output, uint32_t n)
{
    if (!m_ready.load() || hostMuted.load()) {
        std::memset(output, 0, sizeof(float) * n * 2);
        if (hostMuted.load()) m_read.store(m_write.load());
        return 0;
    }
    uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t write = m_write.load(std::memory_order_acquire);
    uint64_t fill = (write - read + kRingFrames) % kRingFrames;
    m_deviceCallbacks.fetch_add(1);
    m_level = static_cast<uint32_t>(fill);
    AtomicMin(m_levelMin, static_cast<uint32_t>(fill));
    AtomicMax(m_levelMax, static_cast<uint32_t>(fill));

    uint64_t trim = 0;
    if (!m_primed.load()) {
        if (fill < m_targetFill) {
            std::memset(output, 0, sizeof(float) * n * 2);
            m_lastLeft = 0.0f;
            m_lastRight = 0.0f;
            return 0;
        }
        m_primed = true;
        m_windowMinFill = kUnset;
        m_windowFrames = 0;
        m_smoothedFill = static_cast<float>(m_target - (static_cast<double>(m_frameSpan) - m_periodSpan) * 0.5);
        trim = fill >= m_target ? fill - m_target : 0;
    } else {
        m_windowMinFill = std::min(m_windowMinFill, static_cast<uint32_t>(fill));
        if (m_windowFrames + n < m_windowLength) {
            m_windowFrames += n;
        } else {
            if (m_windowMinFill > m_target) trim = m_windowMinFill - m_target + m_frameSpan / 2;
            m_windowMinFill = kUnset;
            m_windowFrames = 0;
        }
    }
    if (trim > 0) {
        read = DropOldest(read, fill, trim);
        fill -= std::min(trim, fill);
        m_read.store(read, std::memory_order_release);
    }
    m_levelSum.fetch_add(fill);
    m_levelSamples.fetch_add(1);
    AtomicMin(m_levelMinPlaying, static_cast<uint32_t>(fill));
    const float step = std::min(static_cast<float>(n) / (static_cast<float>(m_deviceRate) * 0.5f), 1.0f);
    const float smoothed = m_smoothedFill.load();
    m_smoothedFill = smoothed + (static_cast<float>(fill) - smoothed) * step;

    const uint32_t used = static_cast<uint32_t>(std::min<uint64_t>(n, fill));
    const float gain = 1.0f;  // the device applies the master gain
    for (uint32_t i = 0; i < used; ++i) {
        const uint64_t index = (read + i) % kRingFrames;
        output[i * 2] = m_ring[index * 2] * gain;
        output[i * 2 + 1] = m_ring[index * 2 + 1] * gain;
    }
    m_read.store((read + used) % kRingFrames, std::memory_order_release);
    uint32_t madeUp = 0;
    if (used < n) madeUp = FillUnderrun(output, used, n);
    if (used > 0 && madeUp < n) {
        m_lastLeft = output[(n - madeUp - 1) * 2];
        m_lastRight = output[(n - madeUp - 1) * 2 + 1];
    }
    m_framesConsumed.fetch_add(used);
    if (madeUp > 0) {
        m_framesHeld.fetch_add(madeUp);
        m_underrunCallbacks.fetch_add(1);
    }
    return used;
}

// --- Push road ---------------------------------------------------------------------------------

bool EmulatorAudio::QueuedFrames(uint32_t& frames) const
{
    if (m_pushQueued) return m_pushQueued(frames);
    frames = 0;
    return m_push && m_push->Queued(frames);
}

bool EmulatorAudio::WriteFrames(const int16_t* frames, uint32_t count, uint32_t& written)
{
    if (m_pushWrite) return m_pushWrite(frames, count, written);
    written = 0;
    return m_push && m_push->Write(frames, count, written);
}

bool EmulatorAudio::PushDeviceOpen() const
{
    if (m_pushQueued) return true;
    return m_push && m_push->IsOpen();
}

bool EmulatorAudio::OpenPushOutput(int coreRate, double fps)
{
    const uint32_t rate = coreRate > 0 ? static_cast<uint32_t>(coreRate) : AudioOutput::kDefaultRate;
    auto push = std::make_unique<AudioPushOutput>();
    std::string error;
    if (!push->Open(rate, 200, error)) {
        core::Logger::Log(core::LogLevel::Warning, "Emulator: sound device unavailable ({}); the machine runs silent",
                          error);
        m_noDevice = true;
        return false;
    }
    m_push = std::move(push);
    m_pushMode = true;
    m_deviceRate = m_push->DeviceSampleRate() != 0 ? m_push->DeviceSampleRate() : rate;
    m_bufferFrames = m_push->BufferFrames();
    m_periodFrames = m_push->EnginePeriodFrames();
    ConfigurePushCushion(static_cast<int>(rate), fps);
    m_openedRate = coreRate;
    m_ready = true;
    core::Logger::Log(core::LogLevel::Info,
                      "Emulator: audio via SDL ({}) push - buffer {} frames, device period {}, cushion {} frames",
                      m_push->DriverName(), m_bufferFrames, m_periodFrames, m_targetFill);
    return true;
}

void EmulatorAudio::OpenPushWithoutDevice(int coreRate, double fps, uint32_t periodFrames, PushQueued queued,
                                          PushWrite write)
{
    Shutdown();
    m_pushQueued = std::move(queued);
    m_pushWrite = std::move(write);
    m_pushMode = true;
    m_deviceRate = static_cast<uint32_t>(coreRate);
    m_periodFrames = periodFrames;
    m_bufferFrames = static_cast<uint32_t>(coreRate) / 5;
    ConfigurePushCushion(coreRate, fps);
    m_openedRate = coreRate;
    m_ready = true;
}

void EmulatorAudio::ConfigurePushCushion(int coreRate, double fps)
{
    m_fps = fps;
    const uint32_t rate = coreRate > 0 ? static_cast<uint32_t>(coreRate) : AudioOutput::kDefaultRate;
    const uint32_t span = fps > 1.0 ? static_cast<uint32_t>(rate / fps) : 882;
    const uint32_t period = m_periodFrames != 0 ? m_periodFrames : rate / 100;
    const uint32_t cushion = span + period;
    m_targetFill = cushion;
    m_target = cushion;
    m_cushionFloor = cushion;
    m_cushionCeiling = 2 * cushion;
    m_frameSpan = std::min(span, cushion);
    m_periodSpan = std::min(period, m_frameSpan);
    m_windowLength = rate;
    m_windowMinFill = kUnset;
    m_windowFrames = 0;
    m_shrinkInterval = 30 * rate;
    m_framesSinceGrow = 0;
    m_pendingDrop = 0;
    m_pushPlaying = false;
    m_smoothedQueue = cushion - m_frameSpan * 0.5;
}

void EmulatorAudio::ReopenPushOutput()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_lastReopenAttempt.time_since_epoch().count() != 0 && now - m_lastReopenAttempt < std::chrono::seconds(1))
        return;
    m_lastReopenAttempt = now;
    if (!m_push) return;  // a stand-in device cannot be reopened
    std::string error;
    if (!m_push->Open(static_cast<uint32_t>(m_openedRate > 0 ? m_openedRate : AudioOutput::kDefaultRate), 200, error)) {
        core::Logger::Log(core::LogLevel::Warning, "Emulator: sound device lost ({}), retrying", error);
        return;
    }
    m_deviceRate = m_push->DeviceSampleRate() != 0 ? m_push->DeviceSampleRate() : static_cast<uint32_t>(m_openedRate);
    m_bufferFrames = m_push->BufferFrames();
    m_periodFrames = m_push->EnginePeriodFrames();
    ConfigurePushCushion(m_openedRate, m_fps);
    core::Logger::Log(core::LogLevel::Info, "Emulator: sound device reopened on the default device");
}

void EmulatorAudio::CheckDevice()
{
    if (!m_pushMode || !m_push) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDeviceCheck <= std::chrono::seconds(1)) return;
    m_lastDeviceCheck = now;
    if (!m_push->IsOpen()) ReopenPushOutput();
}

bool EmulatorAudio::PushPlaying(std::chrono::steady_clock::time_point now) const
{
    return m_pushPlaying && now - m_pushPlayingSince <= std::chrono::nanoseconds(199999999);
}

void EmulatorAudio::PushAudio(const int16_t* frames, uint32_t count)
{
    if (hostMuted.load() || count == 0) return;
    if (!PushDeviceOpen()) {
        ReopenPushOutput();
        return;
    }
    const int16_t* block = frames;
    const float gain = VolumeGain();
    if (gain < 1.0f) {
        m_pushGainScratch.resize(static_cast<size_t>(count) * 2);
        for (size_t i = 0; i < m_pushGainScratch.size(); ++i) {
            m_pushGainScratch[i] = static_cast<int16_t>(static_cast<float>(frames[i]) * gain);
        }
        block = m_pushGainScratch.data();
    }
    TapInt16(block, count);
    uint32_t queued = 0;
    if (!QueuedFrames(queued)) {
        ReopenPushOutput();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool playing = PushPlaying(now);
    m_pushPlaying = true;
    m_pushPlayingSince = now;
    m_level = queued;

    uint32_t drop = 0;
    uint32_t silence = 0;
    bool starve = false;
    bool empty = false;
    if (!playing) {
        // First block, or the stream was idle: the queue estimate starts over, no starve counted.
        m_smoothedQueue = m_target - m_frameSpan * 0.5;
        if (queued == 0) {
            empty = true;
        } else {
            drop = std::min(count / 2, m_pendingDrop);
        }
    } else {
        AtomicMin(m_levelMin, queued);
        AtomicMax(m_levelMax, queued);
        AtomicMin(m_levelMinPlaying, queued);
        m_levelSum.fetch_add(queued);
        m_levelSamples.fetch_add(1);
        m_smoothedQueue += (queued - m_smoothedQueue) * 0.05;
        if (queued == 0) {
            starve = true;
            empty = true;
            m_framesSinceGrow = 0;
            m_target = std::min(m_target + m_periodSpan, m_cushionCeiling);
        } else {
            m_framesSinceGrow += count;
            if (m_framesSinceGrow >= m_shrinkInterval) {
                m_framesSinceGrow = 0;
                m_target = std::max(m_target - std::min(m_target, m_periodSpan / 2), m_cushionFloor);
            }
            m_windowMinFill = std::min(m_windowMinFill, queued);
            if (m_windowFrames + count >= m_windowLength) {
                if (m_windowMinFill > m_target) m_pendingDrop = m_windowMinFill - m_target + m_frameSpan;
                m_windowMinFill = kUnset;
                m_windowFrames = 0;
            } else {
                m_windowFrames += count;
            }
            drop = std::min(count / 2, m_pendingDrop);
        }
    }
    if (empty) {
        silence = count < m_target ? m_target - count : 0;
        m_windowMinFill = kUnset;
        m_windowFrames = 0;
        drop = 0;
    }
    // A block that would overfill the queue far beyond the cushion loses its excess at once.
    const uint64_t after = static_cast<uint64_t>(queued) + silence + count - drop;
    const uint64_t limit = static_cast<uint64_t>(m_target) + 2ull * m_frameSpan;
    if (after > limit) {
        const uint64_t excess = after - limit;
        drop = excess >= count - drop ? count : drop + static_cast<uint32_t>(excess);
    }
    m_pendingDrop = m_pendingDrop > drop ? m_pendingDrop - drop : 0;

    if (silence > 0) {
        uint32_t written = 0;
        if (!WriteFrames(nullptr, silence, written)) {
            ReopenPushOutput();
            return;
        }
        if (starve) {
            m_underrunCallbacks.fetch_add(1);
            m_framesHeld.fetch_add(written);
        }
    }
    const uint32_t keep = count - drop;
    if (drop > 0) {
        // The oldest frames go; the first kept ones fade in from the dropped ones so no click
        // marks the cut.
        m_pushKeepScratch.assign(block + static_cast<size_t>(drop) * 2, block + static_cast<size_t>(count) * 2);
        const uint32_t fade = std::min({kFadeFrames, drop, keep});
        for (uint32_t i = 0; i < fade; ++i) {
            const float t = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
            for (int c = 0; c < 2; ++c) {
                const float dropped = block[i * 2 + c];
                const float kept = m_pushKeepScratch[i * 2 + c];
                m_pushKeepScratch[i * 2 + c] = static_cast<int16_t>(dropped * (1.0f - t) + kept * t);
            }
        }
        m_framesTrimmed.fetch_add(drop);
        m_trimEvents.fetch_add(1);
        block = m_pushKeepScratch.data();
    }
    uint32_t written = 0;
    if (keep > 0) {
        if (!WriteFrames(block, keep, written)) {
            ReopenPushOutput();
            return;
        }
        if (written > 0) {
            m_lastPushLeft = block[(written - 1) * 2];
            m_lastPushRight = block[(written - 1) * 2 + 1];
            m_haveLastPush = true;
        }
    }
    m_deviceCallbacks.fetch_add(1);
    m_framesProduced.fetch_add(written);
    m_framesConsumed.fetch_add(written);
    m_framesDroppedOverrun.fetch_add(keep - written);
}

void EmulatorAudio::EndPushStream()
{
    m_streamLive = false;
    m_pushPlaying = false;
    if (!m_pushMode || !m_haveLastPush || hostMuted.load() || !PushDeviceOpen()) {
        m_haveLastPush = false;
        return;
    }
    m_haveLastPush = false;
    int16_t ramp[kFadeFrames * 2];
    for (uint32_t k = 0; k < kFadeFrames; ++k) {
        ramp[k * 2] = static_cast<int16_t>(m_lastPushLeft * static_cast<int>(kFadeFrames - k) /
                                           static_cast<int>(kFadeFrames + 1));
        ramp[k * 2 + 1] = static_cast<int16_t>(m_lastPushRight * static_cast<int>(kFadeFrames - k) /
                                               static_cast<int>(kFadeFrames + 1));
    }
    uint32_t written = 0;
    WriteFrames(ramp, kFadeFrames, written);
}

EmulatorAudio::Counters EmulatorAudio::Snapshot() const
{
    auto unsetToZero = [](uint32_t v) { return v == kUnset ? 0u : v; };
    Counters c;
    c.initialized = m_ready.load();
    c.muted = hostMuted.load();
    c.deviceSampleRate = m_deviceRate;
    c.framesProduced = m_framesProduced.load();
    c.framesDroppedOverrun = m_framesDroppedOverrun.load();
    c.framesConsumed = m_framesConsumed.load();
    c.framesHeld = m_framesHeld.load();
    c.deviceCallbacks = m_deviceCallbacks.load();
    c.underrunCallbacks = m_underrunCallbacks.load();
    c.level = m_level.load();
    c.levelMin = unsetToZero(m_levelMin.load());
    c.levelMax = m_levelMax.load();
    c.ringTarget = m_targetFill;
    const uint64_t samples = m_levelSamples.load();
    c.levelMean = samples ? static_cast<double>(m_levelSum.load()) / static_cast<double>(samples) : 0.0;
    c.framesTrimmed = m_framesTrimmed.load();
    c.trimEvents = m_trimEvents.load();
    c.levelMinPlaying = unsetToZero(m_levelMinPlaying.load());
    c.periodFrames = m_periodFrames;
    c.bufferFrames = m_bufferFrames;
    c.lastBlockFrames = m_lastBlockFrames.load();
    c.minBlockFrames = unsetToZero(m_minBlockFrames.load());
    c.maxBlockFrames = m_maxBlockFrames.load();
    c.blockCount = m_blockCount.load();
    c.coreFramesTotal = m_coreFramesTotal.load();
    c.gapCount = m_gapCount.load();
    c.gapSumMicros = m_gapSumMicros.load();
    c.gapMaxMicros = m_gapMaxMicros.load();
    c.stalls = m_stalls.load();
    for (size_t i = 0; i < c.gapHistogram.size(); ++i) c.gapHistogram[i] = m_gapHistogram[i].load();
    return c;
}

void EmulatorAudio::ResetCounters()
{
    m_framesProduced = 0;
    m_framesDroppedOverrun = 0;
    m_framesConsumed = 0;
    m_framesHeld = 0;
    m_deviceCallbacks = 0;
    m_underrunCallbacks = 0;
    m_level = 0;
    m_levelMin = kUnset;
    m_levelMax = 0;
    m_levelSum = 0;
    m_levelSamples = 0;
    m_framesTrimmed = 0;
    m_trimEvents = 0;
    m_levelMinPlaying = kUnset;
    m_lastBlockFrames = 0;
    m_minBlockFrames = kUnset;
    m_maxBlockFrames = 0;
    m_blockCount = 0;
    m_coreFramesTotal = 0;
    m_gapCount = 0;
    m_gapSumMicros = 0;
    m_gapMaxMicros = 0;
    m_stalls = 0;
    for (auto& bucket : m_gapHistogram) bucket = 0;
}

}  // namespace vsl
