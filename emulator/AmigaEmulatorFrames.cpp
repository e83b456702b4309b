// Frame execution with real-time pacing, and the picture: texture, thumbnails and screenshots.

#include "app/services/Logger.h"
#include "app/services/TextureChanges.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCaptureState.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/AmigaEmulatorStateCore.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vsl {

namespace {

bool g_graphicsAvailable = false;

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 128;

template <typename T>
void AtomicMax(std::atomic<T>& target, T value)
{
    T current = target.load();
    while (value > current && !target.compare_exchange_weak(current, value)) {}
}

// One source pixel as 8-bit R, G, B.
void ExpandPixel(const uint8_t* row, unsigned x, int format, uint8_t* rgb)
{
    if (format == 1) {
        const uint8_t* p = row + x * 4;
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
        return;
    }
    const uint16_t v = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    if (format == 2) {
        const unsigned r = (v >> 11) & 31;
        const unsigned g = (v >> 5) & 63;
        const unsigned b = v & 31;
        rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
        rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
        rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
        return;
    }
    const unsigned r = (v >> 10) & 31;
    const unsigned g = (v >> 5) & 31;
    const unsigned b = v & 31;
    rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<uint8_t>(g << 3 | g >> 2);
    rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

}  // namespace

void AmigaEmulator::SetGraphicsAvailable(bool available)
{
    g_graphicsAvailable = available;
}

void AmigaEmulator::RestartPacing()
{
    m_lastUpdateTime = NowNs();
    m_emulatedDebt = 0.0;
}

double AmigaEmulator::SecondsToNextFrame() const
{
    if (!m_coreLoaded || !m_gameLoaded) return -1.0;
    const double rate = m_speedFactor * m_rateFactor;
    if (rate <= 0.0) return -1.0;
    const double period = 1.0 / (m_coreFps > 0.0 ? m_coreFps : 50.0);
    if (m_lastUpdateTime == 0) return 0.0;
    const double elapsed = static_cast<double>(NowNs() - m_lastUpdateTime) / 1e9;
    const double missing = period - (m_emulatedDebt + elapsed * rate);
    return missing > 0.0 ? missing / rate : 0.0;
}

void AmigaEmulator::Update()
{
    if (!m_coreLoaded || !m_gameLoaded) return;
    m_endBatch = false;
    const int64_t start = NowNs();
    const int64_t now = start;
    const double period = 1.0 / (m_coreFps > 0.0 ? m_coreFps : 50.0);
    const double cap = 12.0 * period;
    double dt = m_lastUpdateTime == 0 ? period : static_cast<double>(now - m_lastUpdateTime) / 1e9;
    m_lastUpdateTime = now;
    if (dt < 0.0) dt = 0.0;
    if (dt > cap) {
        RecordDiscardedEmulatedTime(dt - cap, 0);
        dt = cap;
    }
    m_rateFactor = 1.0;
    if (m_speedFactor == 1.0) m_rateFactor = m_audio.PacingFactor();
    m_audio.CheckDevice();
    m_emulatedDebt += dt * m_speedFactor * m_rateFactor;
    if (m_speedFactor <= 1.0 && m_emulatedDebt > cap) {
        RecordDiscardedEmulatedTime(m_emulatedDebt - cap, 1);
        m_emulatedDebt = cap;
    }
    uint64_t frames = static_cast<uint64_t>(m_emulatedDebt / period);
    bool discardRest = false;
    if (m_stopAtFrame != 0 && m_totalFrames >= m_stopAtFrame) m_stopAtFrame = 0;
    if (m_stopAtFrame != 0 && frames > m_stopAtFrame - m_totalFrames) {
        frames = m_stopAtFrame - m_totalFrames;
        discardRest = true;
    }
    if (m_runUntilFrame != 0 && m_runUntilFrame > m_totalFrames) {
        const uint64_t limit = m_runUntilFrame - m_totalFrames;
        if (frames > limit) {
            frames = limit;
            discardRest = true;
        }
    }
    // The CPU trace of a batch's earlier frames is never taken out of the core (only the last frame's
    // logs are), and the trace history is made of every frame's: while the trace records, a late host
    // runs one frame a call and the rest of the debt in the calls after it.
    if (m_cpuTraceEnabled && m_speedFactor <= 1.0 && frames > 1) {
        frames = 1;
        discardRest = false;
    }
    const bool hasRedraw = m_fn->vsl_redraw_frame != nullptr;
    for (uint64_t i = 1; i <= frames; ++i) {
        bool last = i == frames;
        bool render = last || !hasRedraw;
        if (!last && m_speedFactor > 1.0 && NowNs() - start >= 32000000) {
            last = true;
            render = true;
        }
        const bool completed = RunOneRetroFrame(true, render, last);
        m_emulatedDebt -= period;
        if (last) break;
        if (!completed) break;
        if (m_fn->vsl_get_debug_break_pending && m_fn->vsl_get_debug_break_pending()) {
            m_debugBreakSeen = true;
            if (m_fn->vsl_redraw_frame) m_fn->vsl_redraw_frame();
            break;
        }
        // A requested break ends the batch too; the break poll takes the request.
        if (m_breakRequested) {
            if (m_fn->vsl_redraw_frame) m_fn->vsl_redraw_frame();
            break;
        }
        if (m_betweenBatchFrames) m_betweenBatchFrames();
        if (m_endBatch) {
            if (m_fn->vsl_redraw_frame) m_fn->vsl_redraw_frame();
            discardRest = true;
            break;
        }
    }
    m_endBatch = false;
    if (discardRest) {
        RecordDiscardedEmulatedTime(m_emulatedDebt, 2);
        m_emulatedDebt = 0.0;
    }
    const double elapsedMs = static_cast<double>(NowNs() - start) / 1e6;
    const auto micros = static_cast<uint64_t>(std::max(0.0, elapsedMs * 1000.0));
    AtomicMax(m_updateMaxMicros, static_cast<uint32_t>(std::min<uint64_t>(micros, 0xFFFFFFFFu)));
    m_updateTotalMicros.fetch_add(micros);
    m_updateCalls.fetch_add(1);
    if (elapsedMs > 40.0) m_updateSlow.fetch_add(1);
}

bool AmigaEmulator::RunOneRetroFrame(bool advance, bool render, bool last)
{
    ++m_retroRunCalls;
    ScopedInstance scope(this);
    m_prevFrameStart = m_frameStart;
    int beforeClock = 0;
    int line = 0;
    int position = 0;
    const bool haveBeam = m_fn->vsl_get_beampos != nullptr;
    if (haveBeam) m_fn->vsl_get_beampos(&beforeClock, &line, &position);
    if (m_fn->vsl_set_floppy_write_protect) {
        for (int drive = 0; drive < 4; ++drive) m_fn->vsl_set_floppy_write_protect(drive, m_driveWriteProtect[drive]);
    }
    if (m_forceSilent.load() && m_fn->vsl_get_audio_channel_mask && m_fn->vsl_set_audio_channel_mask &&
        m_fn->vsl_get_audio_channel_mask() != 0) {
        m_fn->vsl_set_audio_channel_mask(0);
    }
    m_renderFrame = render;
    // A frame whose picture no one uses (not shown, hashed, recorded) is not composed.
    const bool pictureWanted =
        render || m_frameDigestEnabled || (m_capture->videoSink && m_capture->videoSink->IsActive());
    if (m_fn->vsl_set_picture_wanted) m_fn->vsl_set_picture_wanted(pictureWanted ? 1 : 0);
    const uint32_t frameStartBefore = m_fn->vsl_get_frame_start_cycles ? m_fn->vsl_get_frame_start_cycles() : 0;
    const int64_t runStart = NowNs();
    RunCoreWithLineStops();
    const int64_t runEnd = NowNs();
    m_renderFrame = true;
    m_lastRunMs = static_cast<float>(static_cast<double>(runEnd - runStart) / 1e6);

    m_frameStart = m_fn->vsl_get_frame_start_cycles ? m_fn->vsl_get_frame_start_cycles() : 0;
    bool completed = false;
    int afterClock = 0;
    if (haveBeam) {
        m_fn->vsl_get_beampos(&afterClock, &line, &position);
        // A run that stopped inside the frame leaves the frame's start where it was.
        completed = m_frameStart != frameStartBefore;
    } else {
        completed = m_frameStart != m_prevFrameStart;
    }
    m_runCalls.fetch_add(1);
    if (completed) m_completedFrames.fetch_add(1);
    if (completed && !pictureWanted && m_fn->vsl_set_picture_wanted) m_pictureBehind = true;
    // The first frame after a start has no known beginning.
    if (completed && m_prevFrameStart != 0) UpdateDemoPerformance(m_prevFrameStart, m_frameStart);
    if (completed && m_prevFrameStart != 0 && m_prevFrameStart < m_frameStart) {
        const uint32_t cycles = m_frameStart - m_prevFrameStart;
        m_frameCycles.least = m_frameCycles.frames == 0 ? cycles : std::min(m_frameCycles.least, cycles);
        m_frameCycles.most = std::max(m_frameCycles.most, cycles);
        m_frameCycles.sum += cycles;
        ++m_frameCycles.frames;
    }
    // A run that stopped inside the frame (a break, an instruction step) does not end a pending line.
    m_serialRunInsideFrame = !completed;
    DrainSerialOutput();
    m_serialRunInsideFrame = false;
    DrainParallelOutput();

    // A frame is counted when it ends, or when a run that advances stops inside it (the machine then
    // shows the number of the frame it stands in); such a frame is not counted again when it ends, so
    // the frame numbers count the frames that ran, one by one.
    const bool counted = completed || advance;
    if (counted && !m_frameCountedEarly) {
        ++m_totalFrames;
        m_frameCountTimes.Record(std::chrono::steady_clock::now());
    }
    if (completed) {
        m_frameCountedEarly = false;
    } else if (counted) {
        m_frameCountedEarly = true;
    }
    if (counted) WriteCapturedFrame();
    if (counted && m_frameDigestEnabled) {
        m_lastFrameDigest = m_frameDigest;
        m_frameDigest = core::FrameDigest{};
    }

    if (m_injectedMouseLeft && m_injectedLeftUntil <= m_totalFrames) {
        m_injectedMouseLeft = false;
        m_injectedLeftUntil = 0;
    }
    if (m_injectedMouseRight && m_injectedRightUntil <= m_totalFrames) {
        m_injectedMouseRight = false;
        m_injectedRightUntil = 0;
    }
    ClearExpiredInjectedKeys();

    if (advance) {
        ++m_fpsWindowFrames;
        const int64_t windowNs = runEnd - m_fpsWindowStart;
        if (windowNs >= 1000000000) {
            m_emulatorFps = static_cast<float>(m_fpsWindowFrames / (static_cast<double>(windowNs) / 1e9));
            m_fpsWindowFrames = 0;
            m_fpsWindowStart = runEnd;
        }
        m_perfHistory[static_cast<size_t>(m_perfHistoryHead) * 2] = m_lastRunMs;
        m_perfHistory[static_cast<size_t>(m_perfHistoryHead) * 2 + 1] = m_emulatorFps;
        m_perfHistoryHead = (m_perfHistoryHead + 1) % 300;
        m_perfHistoryCount = std::min(m_perfHistoryCount + 1, 300);
    }

    m_partialFrame = false;
    if (!completed && !render && m_fn->vsl_redraw_frame) m_fn->vsl_redraw_frame();
    if (!completed && m_frameStart != 0 && haveBeam && static_cast<uint32_t>(afterClock) != m_frameStart) {
        m_partialFrame = true;
        m_partialFrameLine = line;
    }
    // Disk writes are taken from every emulated frame, shown or not, so none is lost when one
    // displayed frame runs several emulated ones.
    HarvestDiskEventsAndState();
    // Only the batch's last frame is looked at, so the frames before it skip the logs; a composed
    // recording draws every frame from them, and a capture that needs the channels takes the audio
    // trace of each.
    const bool composing = m_capture->compose && IsVideoRecording();
    // The disk log and the CPU trace keep every frame, also in turbo, which skips the other logs.
    if (completed) HarvestDiskDmaEvents();
    const bool allLogs = completed && !m_harvestSuppressed && (last || composing);
    if (allLogs && composing) {
        HarvestFrameLogs();
    } else if (allLogs) {
        // The event logs wait in the core for whoever asks for them; the rest is taken now.
        m_eventLogsPending = true;
        HarvestAudioTrace(true, m_prevFrameStart, m_frameStart);
        HarvestBlitVisSpans();
        HarvestCpuTrace();
    }
    if (completed && !allLogs) HarvestCpuTrace();
    if (completed && !m_harvestSuppressed && !allLogs && m_audioTraceForCapture && IsVideoRecording())
        HarvestAudioTrace(true, m_prevFrameStart, m_frameStart);
    if (!last && completed) {
        if (m_onFrameCompleted) m_onFrameCompleted(m_totalFrames);
        return true;
    }
    if (counted && !m_partialFrame && m_onFrameCompleted) m_onFrameCompleted(m_totalFrames);
    return completed;
}

void AmigaEmulator::RunCoreWithLineStops()
{
    // With text traps set, the core stops at the end of each debug output line, so that a trap stops
    // the machine at the line's call and not at the end of the frame; a line no trap matches lets the
    // frame go on at once.
    const bool wanted = m_fn->vsl_set_serial_line_stop && m_fn->vsl_take_serial_line_stop &&
                        std::any_of(m_kprintfBreakpoints.Rules().begin(), m_kprintfBreakpoints.Rules().end(),
                                    [](const core::KprintfBreakpoint& rule) { return rule.enabled; });
    // A printer stands on the parallel port while a file takes what it prints.
    if (m_fn->vsl_set_parallel_capture) m_fn->vsl_set_parallel_capture(m_parallelFile.IsOpen() ? 1 : 0);
    if (m_fn->vsl_set_serial_line_stop && wanted != m_serialLineStopApplied) {
        m_fn->vsl_set_serial_line_stop(wanted ? 1 : 0);
        m_serialLineStopApplied = wanted;
    }
    m_fn->retro_run();
    // Bounded: a program that prints a line every few instructions still ends its frame.
    for (int line = 0; wanted && line < 10000 && m_fn->vsl_take_serial_line_stop(); ++line) {
        const uint64_t hits = m_kprintfHitCount;
        m_serialRunInsideFrame = true;
        DrainSerialOutput();
        m_serialRunInsideFrame = false;
        if (m_kprintfHitCount != hits) return;
        if (m_fn->vsl_get_debug_break_pending && m_fn->vsl_get_debug_break_pending()) {
            m_debugBreakSeen = true;
            return;
        }
        m_fn->retro_run();
    }
}

void AmigaEmulator::StepOneFrame(bool render)
{
    if (!m_coreLoaded || !m_gameLoaded) return;
    RunOneRetroFrame(true, render, true);
    RestartPacing();
}

void AmigaEmulator::RunForStep()
{
    if (!m_coreLoaded || !m_gameLoaded) return;
    RunOneRetroFrame(false, true, true);
}

void AmigaEmulator::RunToFrameEnd()
{
    if (!m_coreLoaded || !m_gameLoaded) return;
    for (int i = 0; i < 600; ++i) {
        if (m_fn->vsl_arm_debug) m_fn->vsl_arm_debug();
        if (RunOneRetroFrame(false, true, true)) break;
    }
    if (m_fn->vsl_get_debug_break_pending) m_fn->vsl_get_debug_break_pending();
    m_debugBreakSeen = false;
    RestartPacing();
}

void AmigaEmulator::DropReplayedBreak()
{
    if (!m_coreLoaded || !m_gameLoaded) return;
    ScopedInstance scope(this);
    if (m_fn->vsl_get_debug_break_pending) m_fn->vsl_get_debug_break_pending();
    m_debugBreakSeen = false;
}

void AmigaEmulator::RecordDiscardedEmulatedTime(double seconds, int reason)
{
    if (seconds <= 0.0) return;
    m_discardEvents.fetch_add(1);
    m_discardedFrames.fetch_add(static_cast<uint64_t>(seconds * m_coreSampleRate));
    if (reason >= 0 && reason <= 2) m_discardReasons[static_cast<size_t>(reason)].fetch_add(1);
}

AmigaEmulator::PerfStats AmigaEmulator::GetPerfStats() const
{
    PerfStats stats;
    stats.emulatorFps = m_emulatorFps;
    stats.lastRunMs = m_lastRunMs;
    const DemoPerformance::Figures& demo = m_demoPerformance.Result();
    stats.demoFps = demo.frameRate;
    stats.demoIdlePercent = demo.idlePercent;
    stats.demoValid = demo.valid;
    return stats;
}

void AmigaEmulator::UpdateDemoPerformance(uint32_t frameStart, uint32_t frameEnd)
{
    if (!m_cpuTraceEnabled || !m_orlimarSupport || !m_stateFn || !m_stateFn->vsl_get_idle_events ||
        frameEnd == frameStart)
        return;
    constexpr int kMaxMarks = 256;
    constexpr size_t kMarkSize = 12;
    std::array<uint8_t, kMaxMarks * kMarkSize> bytes{};
    const int n = std::clamp(m_stateFn->vsl_get_idle_events(bytes.data(), kMaxMarks), 0, kMaxMarks);
    m_demoIdleMarks.clear();
    for (int i = 0; i < n; ++i) {
        const uint8_t* record = bytes.data() + static_cast<size_t>(i) * kMarkSize;
        uint32_t cycle = 0;
        std::memcpy(&cycle, record, sizeof cycle);
        m_demoIdleMarks.push_back({cycle, record[8] != 0});
    }
    m_demoPerformance.AddFrame(frameStart, frameEnd, m_demoIdleMarks, m_coreFps);
}

void AmigaEmulator::SetTotalFrameCount(uint64_t frames)
{
    m_totalFrames = frames;
    m_frameCountedEarly = false;
    m_scheduledKeys.clear();
    m_injectedKeys.clear();
    m_injectedMouseLeft = false;
    m_injectedMouseRight = false;
    m_injectedLeftUntil = 0;
    m_injectedRightUntil = 0;
}

// --- Picture -----------------------------------------------------------------------------------------

void AmigaEmulator::VideoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch)
{
    AmigaEmulator* self = s_instance;
    if (self == nullptr || data == nullptr || width == 0 || height == 0) return;
    self->m_pictureBehind = false;
    ++self->m_picturesDelivered;
    if (self->m_frameDigestEnabled) {
        self->m_frameDigest.FoldPicture(core::HashFramebuffer(
            data, width, height, pitch, self->m_pixelFormat == 1 ? 4 : 2, static_cast<uint32_t>(self->m_pixelFormat)));
    }
    self->m_frameWidth = static_cast<int>(width);
    self->m_frameHeight = static_cast<int>(height);
    if (self->m_capture->CopyingFrames()) self->CopyFrameForCapture(data, width, height, pitch);
    if (!self->m_renderFrame) return;
    ++self->m_shownFrames;
    if (self->m_thumbnailsEnabled) {
        if (--self->m_thumbnailCountdown <= 0) {
            self->m_thumbnailCountdown = self->m_thumbnailInterval;
            self->TakeThumbnail(data, width, height, pitch);
        }
    }
    if (g_graphicsAvailable && !self->TextureHolds(data, width, height, pitch)) {
        self->UploadTexture(data, width, height, pitch);
        ++self->m_pictureUploads;
    }
}

bool AmigaEmulator::TextureHolds(const void* data, unsigned width, unsigned height, size_t pitch)
{
    const size_t rowBytes = static_cast<size_t>(width) * (m_pixelFormat == 1 ? 4 : 2);
    const auto* bytes = static_cast<const uint8_t*>(data);
    unsigned row = 0;
    if (m_videoTexture != 0 && m_textureWidth == static_cast<int>(width) &&
        m_textureHeight == static_cast<int>(height) && m_texturePixelFormat == m_pixelFormat &&
        m_texturePixels.size() == rowBytes * height) {
        while (row < height && std::memcmp(&m_texturePixels[row * rowBytes], bytes + row * pitch, rowBytes) == 0) {
            ++row;
        }
        if (row == height) return true;
    } else {
        m_texturePixels.resize(rowBytes * height);
        m_texturePixelFormat = m_pixelFormat;
        row = 0;
    }
    for (; row < height; ++row) std::memcpy(&m_texturePixels[row * rowBytes], bytes + row * pitch, rowBytes);
    return false;
}

void AmigaEmulator::CopyFrameForCapture(const void* data, unsigned width, unsigned height, size_t pitch)
{
    CaptureState& c = *m_capture;
    c.frame.resize(static_cast<size_t>(width) * height * 4);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint8_t* out = c.frame.data();
    for (unsigned y = 0; y < height; ++y) {
        const uint8_t* row = bytes + y * pitch;
        for (unsigned x = 0; x < width; ++x, out += 4) {
            ExpandPixel(row, x, m_pixelFormat, out);
            out[3] = 0xFF;
        }
    }
    c.frameWidth = static_cast<int>(width);
    c.frameHeight = static_cast<int>(height);
    c.framePending = true;
}

void AmigaEmulator::TakeThumbnail(const void* data, unsigned width, unsigned height, size_t pitch)
{
    m_thumbnailPixels.resize(static_cast<size_t>(kThumbWidth) * kThumbHeight * 3);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int j = 0; j < kThumbHeight; ++j) {
        const unsigned sy = static_cast<unsigned>(static_cast<uint64_t>(j) * height / kThumbHeight);
        const uint8_t* row = bytes + sy * pitch;
        for (int i = 0; i < kThumbWidth; ++i) {
            const unsigned sx = static_cast<unsigned>(static_cast<uint64_t>(i) * width / kThumbWidth);
            ExpandPixel(row, sx, m_pixelFormat, &m_thumbnailPixels[(static_cast<size_t>(j) * kThumbWidth + i) * 3]);
        }
    }
    m_thumbnailWidth = kThumbWidth;
    m_thumbnailHeight = kThumbHeight;
    ++m_thumbnailSerial;
}

void AmigaEmulator::UploadTexture(const void* data, unsigned width, unsigned height, size_t pitch)
{
    if (m_videoTexture == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        m_videoTexture = texture;
        core::NoteTextureMadeOrDeleted();
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_textureWidth = m_textureHeight = m_textureFormat = m_textureType = 0;
    }
    glBindTexture(GL_TEXTURE_2D, m_videoTexture);
    GLenum format = GL_BGRA;
    GLenum type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
    int bytesPerPixel = 2;
    if (m_pixelFormat == 1) {
        type = GL_UNSIGNED_BYTE;
        bytesPerPixel = 4;
    } else if (m_pixelFormat == 2) {
        format = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / static_cast<size_t>(bytesPerPixel)));
    if (m_textureWidth == static_cast<int>(width) && m_textureHeight == static_cast<int>(height) &&
        m_textureFormat == static_cast<int>(format) && m_textureType == static_cast<int>(type)) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, type,
                        data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, format,
                     type, data);
        m_textureWidth = static_cast<int>(width);
        m_textureHeight = static_cast<int>(height);
        m_textureFormat = static_cast<int>(format);
        m_textureType = static_cast<int>(type);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void AmigaEmulator::DeleteTexture()
{
    if (m_videoTexture != 0 && g_graphicsAvailable) {
        GLuint texture = m_videoTexture;
        glDeleteTextures(1, &texture);
    }
    m_videoTexture = 0;
    m_textureWidth = m_textureHeight = m_textureFormat = m_textureType = 0;
    m_texturePixelFormat = -1;
}

void AmigaEmulator::SetThumbnailCapture(bool enabled, int everyFrames)
{
    m_thumbnailInterval = everyFrames > 0 ? everyFrames : 1;
    if (enabled == m_thumbnailsEnabled) return;
    m_thumbnailsEnabled = enabled;
    if (enabled) {
        m_thumbnailCountdown = 1;
    } else {
        m_thumbnailCountdown = 0;
        m_thumbnailPixels.clear();
        m_thumbnailPixels.shrink_to_fit();
        m_thumbnailWidth = m_thumbnailHeight = 0;
    }
}

bool AmigaEmulator::CopyThumbnail(std::vector<uint8_t>& pixels, int& width, int& height) const
{
    if (m_thumbnailPixels.empty() || m_thumbnailWidth <= 0 || m_thumbnailHeight <= 0) return false;
    pixels = m_thumbnailPixels;
    width = m_thumbnailWidth;
    height = m_thumbnailHeight;
    return true;
}

bool AmigaEmulator::CaptureFrameRGBA(std::vector<uint8_t>& rgba, int& width, int& height) const
{
    width = 0;
    height = 0;
    rgba.clear();
    // A frame that ran without its picture has it composed now: the copy and the texture then hold it.
    if (m_pictureBehind && m_fn->vsl_redraw_frame) const_cast<AmigaEmulator*>(this)->RequestRedraw();
    const CaptureState& c = *m_capture;
    if (c.CopyingFrames() && !c.frame.empty()) {
        rgba = c.frame;
        width = c.frameWidth;
        height = c.frameHeight;
        return true;
    }
    const int w = m_textureWidth > 0 ? m_textureWidth : m_frameWidth;
    const int h = m_textureHeight > 0 ? m_textureHeight : m_frameHeight;
    if (m_videoTexture == 0 || w <= 0 || h <= 0 || !g_graphicsAvailable) return false;
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    glBindTexture(GL_TEXTURE_2D, m_videoTexture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    width = w;
    height = h;
    return true;
}

uint64_t AmigaEmulator::GetBusResets() const
{
    if (!IsRunning() || !m_fn->vsl_get_bus_resets) return 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    return m_fn->vsl_get_bus_resets();
}

uint64_t AmigaEmulator::GetCpuFaults() const
{
    if (!IsRunning() || !m_fn->vsl_get_cpu_faults) return 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    return m_fn->vsl_get_cpu_faults();
}

void AmigaEmulator::DrainSerialOutput()
{
    m_serialHost.Poll();
    const core::KprintfStream::Tail tail = m_kprintfStream.TakeSummary();
    if (!tail.summary.empty()) core::Logger::LogMessage(core::LogLevel::Debug, tail.summary);
    if (!tail.lastLine.empty()) core::Logger::Log(core::LogLevel::Debug, "KPrintF: {}", tail.lastLine);
    if (!m_fn->vsl_drain_serial_output) return;
    uint8_t buffer[4096];
    std::vector<uint8_t> drained;
    // Bounded: a core that keeps answering full buffers is read again on the next frame.
    for (int read = 0; read < 64; ++read) {
        const int count = m_fn->vsl_drain_serial_output(buffer, sizeof buffer);
        if (count <= 0) break;
        drained.insert(drained.end(), buffer, buffer + std::min<int>(count, sizeof buffer));
        if (count < static_cast<int>(sizeof buffer)) break;
    }
    if (drained.empty()) {
        // A frame without output ends the line it left pending.
        if (!m_serialRunInsideFrame && !m_outputHeld) m_serialLines.Flush();
        return;
    }
    if (m_outputHeld) return;
    size_t from = 0;
    if (m_fn->vsl_get_serial_sent) {
        // What the machine sent before the newest moment it reached was said when it first ran there:
        // running again over that time (after a step back or a seek) says none of it a second time.
        const uint64_t sent = m_fn->vsl_get_serial_sent();
        const uint64_t first = sent >= drained.size() ? sent - drained.size() : 0;
        if (first < m_serialSaidThrough) from = size_t(std::min<uint64_t>(m_serialSaidThrough - first, drained.size()));
        m_serialSaidThrough = std::max(m_serialSaidThrough, sent);
    }
    if (from > 0) m_serialLinesAgain.Feed(drained.data(), from);
    if (from == drained.size()) return;
    m_serialLines.Feed(drained.data() + from, drained.size() - from);
    m_serialHost.Write(drained.data() + from, drained.size() - from);
}

void AmigaEmulator::DrainParallelOutput()
{
    if (!m_fn->vsl_drain_parallel_output) return;
    uint8_t buffer[4096];
    // Bounded like the serial port: what is left is read on the next frame.
    for (int read = 0; read < 64; ++read) {
        const int count = m_fn->vsl_drain_parallel_output(buffer, sizeof buffer);
        if (count <= 0) return;
        if (!m_outputHeld) m_parallelFile.Write(buffer, static_cast<size_t>(std::min<int>(count, sizeof buffer)));
        if (count < static_cast<int>(sizeof buffer)) return;
    }
}

bool AmigaEmulator::SetParallelOutput(const std::string& path, std::string& error)
{
    if (!m_parallelFile.Open(path, error)) return false;
    if (!path.empty() && m_coreLoaded && !m_fn->vsl_set_parallel_capture) {
        std::string closed;
        m_parallelFile.Open("", closed);
        error = "the loaded core has no parallel port";
        return false;
    }
    return true;
}

core::HostPortsStatus AmigaEmulator::GetHostPortsStatus() const
{
    core::HostPortsStatus status = m_serialHost.Status();
    status.parallelOpen = m_parallelFile.IsOpen();
    status.parallelBytesWritten = m_parallelFile.BytesWritten();
    status.parallelTarget = m_parallelFile.Path();
    status.parallelError = m_parallelFile.Error();
    return status;
}

}  // namespace vsl
