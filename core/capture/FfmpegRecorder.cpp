/*
 * Records by piping raw pictures to an FFmpeg process and joining the sound to them in a second
 * FFmpeg run. WriteVideoFrame converts each picture and queues it, WriterLoop feeds the queue to
 * the pipe on its own thread, and WriteAudio appends raw samples to a temporary file. End starts
 * FinishLoop on another thread, which drains the queue, waits for the encoder, muxes both files
 * into the output and sets the result message. m_mutex guards the queue, the spare buffers, the
 * stop flag and the message.
 */
#include "core/capture/FfmpegRecorder.h"

#include "app/services/Logger.h"
#include "app/services/Subprocess.h"
#include "core/capture/ChildRunLimit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numeric>

namespace vsl::core {
namespace {

// The text starts with options of the scale filter and goes on with further filters, so it has to
// follow an opened scale=. It converts to BT.709 limited range and then marks the frames as such.
constexpr const char* kColour = "out_color_matrix=bt709:out_range=tv,format=yuv420p,setparams=color_primaries=bt709:"
                                "color_trc=bt709:colorspace=bt709:range=tv";

// Whether the folder's file system has (almost) no room left: FFmpeg's own complaint cannot be read
// then, since its log lies on the same disk.
bool DiskFull(const std::filesystem::path& folder)
{
    std::error_code ec;
    // A bare file name has an empty parent path, which stands for the current folder. If the query
    // fails, the disk counts as not full.
    const std::filesystem::space_info space = std::filesystem::space(folder.empty() ? "." : folder, ec);
    return !ec && space.available < 256 * 1024;
}

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Join(const std::vector<std::string>& parts, const std::string& glue)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? glue : "") + parts[i];
    return out;
}

// The 4K target; false when the picture is already at least that big (or has no size).
bool FourKTarget(int width, int height, int aspectNum, int aspectDen, int& targetWidth, int& targetHeight)
{
    if (width <= 0 || height <= 0) return false;
    const double a = aspectNum > 0 && aspectDen > 0 ? static_cast<double>(aspectNum) / aspectDen
                                                    : static_cast<double>(width) / height;
    // Pictures of 16:9 or wider fill the width of 3840, narrower ones the height of 2160. At 4:3
    // the width is 2160 * 1.333 = 2880. Rounding half the value and doubling it keeps the side
    // even, as yuv420p needs.
    if (a >= 1.7777777777777777) {
        targetWidth = 3840;
        targetHeight = std::max(2, 2 * static_cast<int>(std::lround(3840.0 / a * 0.5)));
    } else {
        targetHeight = 2160;
        targetWidth = std::max(2, 2 * static_cast<int>(std::lround(a * 2160.0 * 0.5)));
    }
    return !(width >= targetWidth && height >= targetHeight);
}

bool IsH26x(VideoCaptureCodec codec)
{
    return codec == VideoCaptureCodec::H264 || codec == VideoCaptureCodec::H265;
}

}  // namespace

// Finishes a running recording and waits for it, which can take as long as the finish and mux
// limits allow. Each thread has to be joined, since destroying a joinable std::thread ends the
// program.
FfmpegRecorder::~FfmpegRecorder()
{
    End();
    if (m_finisher.joinable()) m_finisher.join();
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopWriter = true;
        }
        m_frameReady.notify_all();
        m_writer.join();
    }
    if (m_audioFile != nullptr) std::fclose(m_audioFile);
}

// stallMs bounds the wait for queue space and, from the next Begin on, each write to the pipe;
// finishMs bounds the encoder's end and muxMs the second run.
void FfmpegRecorder::SetWaitLimits(int stallMs, int finishMs, int muxMs)
{
    m_stallMs = stallMs;
    m_finishMs = finishMs;
    m_muxMs = muxMs;
}

std::string FfmpegRecorder::PathArgument(const std::filesystem::path& path)
{
    const std::string text = path.string();
    if (path.is_absolute()) return text;
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    const bool protocolLike = colon != std::string::npos && (slash == std::string::npos || colon < slash);
    if (text.empty() || text[0] == '-' || protocolLike) return "./" + text;
    return text;
}

void FfmpegRecorder::FourKSize(int width, int height, int aspectNum, int aspectDen, int& outWidth, int& outHeight)
{
    outWidth = width;
    outHeight = height;
    int tw = 0;
    int th = 0;
    if (FourKTarget(width, height, aspectNum, aspectDen, tw, th)) {
        outWidth = tw;
        outHeight = th;
    }
}

// Arguments of the first run, which reads rgb24 pictures from standard input and writes video
// without sound. Raw video has no header, so size and rate must be given ahead of -i.
std::vector<std::string> FfmpegRecorder::EncodeArgs(const Config& config, int width, int height,
                                                    const std::filesystem::path& videoPath)
{
    std::vector<std::string> args = {config.ffmpegPath,
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgb24",
                                     "-s",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate",
                                     std::to_string(config.fps),
                                     "-i",
                                     "pipe:0",
                                     "-an"};
    const bool h26x = IsH26x(config.codec);
    std::vector<std::string> filters;
    int tw = 0;
    int th = 0;
    const bool enlarge = config.fourK && FourKTarget(width, height, config.aspectNum, config.aspectDen, tw, th);
    int outWidth = width;
    int outHeight = height;
    if (enlarge) {
        // Rounds the target up to a whole multiple of the source. For width 768 and target 2880,
        // 3647 - 3647 % 768 is 3072, four times the source. Enlarging by whole steps keeps all
        // pixels equally wide, and the area filter then shrinks the result to the target.
        const int nx = (tw + width - 1) - ((tw + width - 1) % width);
        const int ny = (th + height - 1) - ((th + height - 1) % height);
        filters.push_back("scale=" + std::to_string(nx) + ":" + std::to_string(ny) + ":flags=neighbor");
        filters.push_back("scale=" + std::to_string(tw) + ":" + std::to_string(th) + ":flags=area" +
                          (h26x ? std::string(":") + kColour : std::string()));
        // The target size already has the display aspect, so its pixels are square.
        filters.push_back("setsar=1");
        outWidth = tw;
        outHeight = th;
    } else {
        if (config.aspectNum > 0 && config.aspectDen > 0) {
            // Pixel aspect is display aspect times height over width. For 4:3 at 640x512 that is
            // 2048 / 1920, reduced by 128 to 16/15. The products are 64-bit because they can pass
            // the range of int.
            int64_t n = static_cast<int64_t>(config.aspectNum) * height;
            int64_t d = static_cast<int64_t>(config.aspectDen) * width;
            const int64_t g = std::gcd(n, d);
            if (g > 0) n /= g, d /= g;
            filters.push_back("setsar=" + std::to_string(n) + "/" + std::to_string(d));
        }
        // yuv420p halves the colour planes in both directions, so odd sides are padded by one: 321
        // becomes 322.
        if (h26x && (width % 2 != 0 || height % 2 != 0)) filters.emplace_back("pad=ceil(iw/2)*2:ceil(ih/2)*2");
        if (h26x) filters.push_back(std::string("scale=") + kColour);
    }
    if (!filters.empty()) {
        args.emplace_back("-vf");
        args.push_back(Join(filters, ","));
    }
    const std::string q = std::to_string(std::clamp(config.quality, 0, 51));
    if (config.codec == VideoCaptureCodec::H264) {
        for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-crf"}) args.emplace_back(a);
        args.push_back(q);
        for (const char* a : {"-pix_fmt", "yuv420p"}) args.emplace_back(a);
    } else if (config.codec == VideoCaptureCodec::H265) {
        for (const char* a : {"-c:v", "libx265", "-preset", "veryfast", "-crf"}) args.emplace_back(a);
        args.push_back(q);
        for (const char* a : {"-pix_fmt", "yuv420p", "-x265-params", "log-level=error"}) args.emplace_back(a);
    } else {
        // True from 1920x1080 on, which has 2073600 pixels.
        const bool big = static_cast<int64_t>(outWidth) * outHeight > 2073599;
        for (const char* a : {"-c:v", "ffv1", "-level", "3", "-slices"}) args.emplace_back(a);
        args.emplace_back(big ? "16" : "4");
        // With -g 1 each frame stands alone, and bgr0 keeps full RGB without colour subsampling.
        for (const char* a : {"-slicecrc", "1", "-g", "1", "-pix_fmt", "bgr0"}) args.emplace_back(a);
    }
    args.emplace_back("-f");
    args.emplace_back("matroska");
    args.push_back(PathArgument(videoPath));
    return args;
}

// Arguments of the second run, which copies the encoded video unchanged and encodes the sound, if
// there is any. The PCM file has no header, so its format, rate and channel count must stand
// before its own -i. The order of the inputs matters to -map: video is 0, sound is 1.
std::vector<std::string> FfmpegRecorder::MuxArgs(const Config& config, const std::filesystem::path& videoPath,
                                                 const std::filesystem::path& audioPath, bool withAudio)
{
    std::vector<std::string> args = {config.ffmpegPath, "-hide_banner", "-loglevel", "error",
                                     "-nostdin",        "-y",           "-i",        PathArgument(videoPath)};
    if (withAudio) {
        for (const char* a : {"-f", "s16le", "-ar"}) args.emplace_back(a);
        args.push_back(std::to_string(config.sampleRate));
        args.emplace_back("-ac");
        args.push_back(std::to_string(config.channels));
        args.emplace_back("-i");
        args.push_back(PathArgument(audioPath));
    }
    args.emplace_back("-map");
    args.emplace_back("0:v");
    if (withAudio) {
        args.emplace_back("-map");
        args.emplace_back("1:a");
    }
    args.emplace_back("-c:v");
    args.emplace_back("copy");
    if (IsH26x(config.codec)) {
        if (withAudio)
            for (const char* a : {"-c:a", "aac", "-b:a", "192k"}) args.emplace_back(a);
        args.emplace_back("-movflags");
        args.emplace_back("+faststart");
        if (config.codec == VideoCaptureCodec::H265) {
            // Some players refuse H.265 in MP4 under the tag FFmpeg would choose by itself.
            args.emplace_back("-tag:v");
            args.emplace_back("hvc1");
        }
    } else if (withAudio) {
        args.emplace_back("-c:a");
        args.emplace_back("flac");
    }
    // No container is named, so FFmpeg takes it from the extension that Begin has set.
    args.push_back(PathArgument(config.path));
    return args;
}

bool FfmpegRecorder::Begin(const Config& config, std::string& error)
{
    error.clear();
    if (m_active.load() || m_finishing.load()) {
        error = "a recording is already in progress";
        return false;
    }
    if (!GetVideoCaptureCodecInfo(config.codec).needsFfmpeg) {
        error = "that codec is not encoded by FFmpeg";
        return false;
    }
    if (config.width < 1 || config.height < 1 || config.fps < 1 || config.scaleX < 1 || config.scaleY < 1) {
        error = "the frame size is not known yet";
        return false;
    }
    if (config.ffmpegPath.empty()) {
        error = "FFmpeg was not found";
        return false;
    }
    // The last finisher has cleared m_finishing as its final step but may not be joined yet; its
    // thread object is reused by End.
    if (m_finisher.joinable()) m_finisher.join();
    Config copy = config;
    std::filesystem::path output = std::filesystem::path(config.path);
    // The codec decides the extension, so the path in use can differ from the one asked for.
    output.replace_extension(GetVideoCaptureCodecInfo(config.codec).extension);
    copy.path = output.string();
    m_encodedWidth = config.width * config.scaleX;
    m_encodedHeight = config.height * config.scaleY;
    m_outWidth = m_encodedWidth;
    m_outHeight = m_encodedHeight;
    if (config.fourK)
        FourKSize(m_encodedWidth, m_encodedHeight, config.aspectNum, config.aspectDen, m_outWidth, m_outHeight);
    m_frameBytes = CaptureFrameBytes(CaptureLayout::Rgb24, m_encodedWidth, m_encodedHeight);
    // About 256 MiB of pictures, but at least 4 and at most 50. A 640x512 picture takes 983040
    // bytes, so 273 would fit and 50 is used; at 3840x2160 it is 10.
    m_queueLimit =
        static_cast<std::size_t>(std::clamp<uint64_t>(268435456ull / std::max<uint64_t>(m_frameBytes, 1), 4, 50));
    const std::filesystem::path folder = output.parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    const std::string stem = output.stem().string();
    m_videoPath = folder / std::filesystem::path(stem + ".capture-video.tmp.mkv");
    m_audioPath = folder / std::filesystem::path(stem + ".capture-audio.tmp.pcm");
    m_logPath = folder / std::filesystem::path(stem + ".capture-ffmpeg.log");
    m_config = copy;
    const std::vector<std::string> args = EncodeArgs(copy, m_encodedWidth, m_encodedHeight, m_videoPath);
    m_ffmpeg.SetWriteTimeout(m_stallMs);
    if (!m_ffmpeg.Start(args, m_logPath, error)) return false;
    if (m_audioFile != nullptr) std::fclose(m_audioFile);
    m_audioFile = std::fopen(m_audioPath.c_str(), "wb");
    if (m_audioFile == nullptr) {
        // FFmpeg is already running here, and no writer thread exists yet to feed it.
        m_ffmpeg.Kill();
        error = "could not create " + m_audioPath.string();
        return false;
    }
    m_audioFrames = 0;
    m_audioFailure.clear();
    m_frames = 0;
    m_failed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_message.clear();
        // FinishLoop leaves this true. It must be false before the writer starts, or the thread
        // would return at the first empty queue.
        m_stopWriter = false;
        m_queue.clear();
    }
    m_lastSize = 0;
    m_lastSizeCheck = 0;
    m_active = true;
    m_writer = std::thread([this] { WriterLoop(); });
    Logger::Log(LogLevel::Info, "Capture: {}", Join(args, " "));
    return true;
}

// Queues a converted copy of the picture. When the queue is full it blocks until the writer frees
// a place, and fails the recording if none comes within m_stallMs while no write is under way. A
// picture of another size is refused without ending the recording.
bool FfmpegRecorder::WriteVideoFrame(const uint8_t* pixels, int width, int height)
{
    if (!m_active.load() || pixels == nullptr || m_failed.load() || width != m_config.width ||
        height != m_config.height)
        return false;
    std::vector<uint8_t> buffer;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stallMs);
        while (m_queue.size() >= m_queueLimit && !m_failed.load()) {
            if (m_spaceFree.wait_until(lock, deadline) == std::cv_status::timeout && m_queue.size() >= m_queueLimit &&
                !m_failed.load()) {
                // The writer is still handing a frame to FFmpeg, which its own bound watches (FFmpeg
                // may be at work on the frames it has on a busy machine): wait with it.
                if (m_writing.load()) {
                    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stallMs);
                    continue;
                }
                // Fail locks m_mutex itself, so holding it here would deadlock.
                lock.unlock();
                Fail("FFmpeg stopped taking frames");
                return false;
            }
        }
        if (m_failed.load()) return false;
        if (!m_spare.empty()) {
            buffer = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    // A spare buffer can come from an earlier recording with another picture size.
    buffer.resize(static_cast<std::size_t>(m_frameBytes));
    // Converted without the lock, so the writer can go on taking frames meanwhile.
    ConvertCaptureFrame(pixels, width, height, m_config.scaleX, m_config.scaleY, CaptureLayout::Rgb24, buffer.data());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(buffer));
    }
    m_frameReady.notify_one();
    ++m_frames;
    return true;
}

// Appends the samples to the temporary sound file on the calling thread, without a queue. After
// one failed write the rest is ignored, since sound after a gap would be out of step with the
// picture.
void FfmpegRecorder::WriteAudio(const int16_t* samples, uint64_t frames)
{
    if (!m_active.load() || samples == nullptr || frames == 0 || m_config.sampleRate == 0 || m_failed.load() ||
        !m_audioFailure.empty() || m_audioFile == nullptr)
        return;
    const std::size_t bytes = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_config.channels) * 2;
    if (std::fwrite(samples, 1, bytes, m_audioFile) != bytes || std::ferror(m_audioFile) != 0) {
        // The picture is still good: the recording goes on, and is saved without sound.
        m_audioFailure = "could not write the sound to " + m_audioPath.string() + " (is the disk full?)";
        Logger::Log(LogLevel::Error, "Capture: {}; the video is kept without sound", m_audioFailure);
        return;
    }
    m_audioFrames += frames;
}

// Passes queued frames to FFmpeg in order. The stop flag is looked at when the queue is empty, so
// frames queued before End are still written. After a failure the frames are taken and discarded,
// which empties the queue for a waiting caller.
void FfmpegRecorder::WriterLoop()
{
    for (;;) {
        std::vector<uint8_t> buffer;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (m_queue.empty()) {
                if (m_stopWriter) return;
                m_frameReady.wait(lock);
            }
            buffer = std::move(m_queue.front());
            m_queue.pop_front();
        }
        bool ok = true;
        if (!m_failed.load()) {
            // Tells WriteVideoFrame that the pipe is busy, so it extends its wait instead of
            // giving up.
            m_writing = true;
            ok = m_ffmpeg.Write(buffer.data(), buffer.size());
            m_writing = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spare.push_back(std::move(buffer));
        }
        m_spaceFree.notify_one();
        if (!ok && !m_failed.load()) Fail("FFmpeg stopped taking frames");
    }
}

// Marks the recording as failed and wakes a caller waiting for queue space. The first message is
// kept, because later failures tend to follow from it. Must be called without m_mutex held.
void FfmpegRecorder::Fail(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_message.empty()) m_message = text;
    }
    m_failed = true;
    m_spaceFree.notify_all();
    Logger::Log(LogLevel::Error, "Capture: {}", text);
}

bool FfmpegRecorder::End()
{
    // The exchange lets a single call start the finisher. True means that finishing has begun, not
    // that the file is saved; ResultMessage tells that later.
    if (!m_active.exchange(false)) return false;
    m_finishing = true;
    if (m_finisher.joinable()) m_finisher.join();
    m_finisher = std::thread([this] { FinishLoop(); });
    return true;
}

void FfmpegRecorder::FinishLoop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so the writer cannot miss it between testing the flag and going to
        // sleep.
        m_stopWriter = true;
    }
    m_frameReady.notify_all();
    // The writer must have handed over its last frame before FFmpeg is told to finish. After this
    // join the writer no longer touches the pipe.
    if (m_writer.joinable()) m_writer.join();
    const int code = m_ffmpeg.Finish(m_finishMs);
    bool soundOk = m_audioFailure.empty();
    if (m_audioFile != nullptr) {
        // Buffered samples may reach the disk only now, so a full disk can first show here.
        if (std::fclose(m_audioFile) != 0 && soundOk) {
            m_audioFailure = "could not write the sound to " + m_audioPath.string() + " (is the disk full?)";
            soundOk = false;
        }
        m_audioFile = nullptr;
    }
    const uint32_t frames = m_frames.load();
    std::error_code ignored;
    std::string result;
    if (m_failed.load() || code != 0) {
        std::string message;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            message = m_message;
        }
        if (message.empty()) message = fmt::format("FFmpeg failed (exit code {})", code);
        const std::string tail = LogTail();
        result = tail.empty() ? message + "." : message + ": " + tail;
        if (DiskFull(m_videoPath.parent_path()))
            result += " The disk holding " + m_videoPath.parent_path().string() + " is full.";
        // Both temporary files go, but the log stays for a closer look.
        std::filesystem::remove(m_videoPath, ignored);
        std::filesystem::remove(m_audioPath, ignored);
    } else {
        // Without any samples the second run gets no sound input at all.
        const bool withSound = soundOk && m_audioFrames > 0;
        std::string output;
        Subprocess mux;
        bool timedOut = false;
        const int muxCode = RunWithTimeout(
            mux, MuxArgs(m_config, m_videoPath, m_audioPath, withSound),
            [&output](const std::string& line) { output += (output.empty() ? "" : " / ") + line; }, m_muxMs, timedOut);
        if (timedOut && output.empty()) output = fmt::format("it did not finish within {} s", m_muxMs / 1000);
        if (muxCode != 0) {
            // The encoding itself succeeded, so the temporary files are left in place and the
            // message names the video.
            result = fmt::format("FFmpeg could not write {} ({}). The encoded video was kept as {}.", m_config.path,
                                 output.empty() ? "no message" : output, m_videoPath.string());
        } else {
            result = fmt::format("Saved {} frames to {}", frames, m_config.path);
            if (!soundOk) result += fmt::format(" without sound: {}.", m_audioFailure);
            std::filesystem::remove(m_videoPath, ignored);
            std::filesystem::remove(m_audioPath, ignored);
            std::filesystem::remove(m_logPath, ignored);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_message = result;
    }
    Logger::Log(LogLevel::Info, "Capture: {}", result);
    // Last of all: until this is cleared ResultMessage returns nothing and Begin refuses, so the
    // message must be in place before it.
    m_finishing = false;
}

// Returns up to three of the last non-blank lines of FFmpeg's log, trimmed and joined with
// slashes. It reads at most the final 1500 bytes, so the first line found may be cut at its start.
std::string FfmpegRecorder::LogTail() const
{
    std::ifstream in(m_logPath, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(std::max<std::streamoff>(0, size - 1500));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        const char* blanks = " \t\r\n";
        const std::size_t first = line.find_first_not_of(blanks);
        if (first != std::string::npos) lines.push_back(line.substr(first, line.find_last_not_of(blanks) - first + 1));
        start = end + 1;
    }
    if (lines.size() > 3) lines.erase(lines.begin(), lines.end() - 3);
    return Join(lines, " / ");
}

std::string FfmpegRecorder::ResultMessage() const
{
    if (m_active.load() || m_finishing.load()) return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_message;
}

// Looks at the disk at most twice a second and returns the last value in between, so the size can
// lag by half a second. During a recording it adds the temporary video and the sound bytes;
// afterwards it is the size of the finished file, or 0 if there is none.
uint64_t FfmpegRecorder::BytesWritten() const
{
    const int64_t now = SteadyNs();
    if (m_lastSizeCheck != 0 && now - m_lastSizeCheck <= 500000000) return m_lastSize;
    m_lastSizeCheck = now;
    std::error_code ec;
    if (m_active.load() || m_finishing.load()) {
        const auto size = std::filesystem::file_size(m_videoPath, ec);
        m_lastSize = (ec ? 0 : size) + m_audioFrames * static_cast<uint64_t>(m_config.channels) * 2;
    } else {
        const auto size = std::filesystem::file_size(std::filesystem::path(m_config.path), ec);
        m_lastSize = ec ? 0 : size;
    }
    return m_lastSize;
}

}  // namespace vsl::core
