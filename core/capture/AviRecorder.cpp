/*
 * Builds an AVI in a staged temporary file and moves it to its final name when the recording ends.
 * Begin checks the settings, opens the staged file and writes headers with zero sizes and counts.
 * WriteAudio gathers samples in memory, and WriteVideoFrame writes them ahead of its picture as
 * chunks noted in m_index. End appends that index, writes the headers again with the final counts
 * and patches the two sizes. CheckStream latches write errors in m_failed, after which End
 * discards the staged file instead of committing it.
 */
#include "core/capture/AviRecorder.h"

#include "app/services/Logger.h"
#include "core/capture/ZmbvEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vsl::core {
namespace {

// Flag of an idx1 entry for a frame that can be decoded without the ones before it.
constexpr uint32_t kKeyFrameFlag = 0x10;
constexpr int kZmbvKeyInterval = 300;

// Little-endian byte builder for the headers.
struct Bytes {
    std::vector<uint8_t> data;
    void Tag(const char* tag) { data.insert(data.end(), tag, tag + 4); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
};

}  // namespace

AviRecorder::AviRecorder() = default;

AviRecorder::~AviRecorder()
{
    if (m_active) End();
    CloseFile();
}

// Picks the height factor first, then the width factor that best fits the enlarged height, each
// from 1 to 4. For 640x256 at 4:3, 640 / 1.333 / 256 is 1.875, so scaleY is 2; then 512 * 1.333 /
// 640 is 1.07, so scaleX is 1.
void AviRecorder::ChooseScale(int width, int height, double aspect, int& scaleX, int& scaleY)
{
    scaleX = 1;
    scaleY = 1;
    // The negated test also turns away a NaN aspect, which aspect <= 0.0 would let through.
    if (width <= 0 || height <= 0 || !(aspect > 0.0)) return;
    scaleY = static_cast<int>(std::clamp<long>(std::lround(width / aspect / height), 1, 4));
    const auto product = static_cast<double>(static_cast<long long>(height) * scaleY);
    scaleX = static_cast<int>(std::clamp<long>(std::lround(product * aspect / width), 1, 4));
}

void AviRecorder::CloseFile()
{
    // m_file belongs to m_stage, so it is dropped here and not closed with fclose.
    m_stage.Discard();
    m_file = nullptr;
}

bool AviRecorder::Begin(const Config& config, std::string& error)
{
    // A running recording is finished while its own m_config is still in place, since End needs
    // the path and the limits.
    if (m_active) End();
    error.clear();
    if (config.width < 1 || config.height < 1) {
        error = "the frame size is not known yet";
        return false;
    }
    if (config.fps <= 0) {
        error = "the frame rate must be positive";
        return false;
    }
    if (config.scaleX < 1 || config.scaleX > 8 || config.scaleY < 1 || config.scaleY > 8) {
        error = "the scale factors must be between 1 and 8";
        return false;
    }
    // Both parts share one 32-bit vprp field, 16 bits each, so 65535 is the most either can hold.
    if (config.aspectNum < 0 || config.aspectNum > 65535 || config.aspectDen < 0 || config.aspectDen > 65535 ||
        ((config.aspectNum == 0) != (config.aspectDen == 0))) {
        error = "the display aspect must be two 16-bit values, or none";
        return false;
    }
    m_config = config;
    m_outWidth = config.width * config.scaleX;
    m_outHeight = config.height * config.scaleY;
    m_zmbv.reset();
    if (config.codec == VideoCaptureCodec::Zmbv) {
        // The encoder is set up before the file is opened, so a size it refuses leaves nothing on
        // disk to undo.
        m_zmbv = std::make_unique<ZmbvEncoder>();
        if (!m_zmbv->Begin(m_outWidth, m_outHeight, kZmbvKeyInterval, error)) {
            m_zmbv.reset();
            return false;
        }
        m_pictureBytes = CaptureFrameBytes(CaptureLayout::Bgrx32, m_outWidth, m_outHeight);
        m_suggestedBuffer = static_cast<uint32_t>(m_zmbv->MaxPacketSize());
    } else {
        m_pictureBytes = CaptureFrameBytes(CaptureLayout::BottomUpBgr24, m_outWidth, m_outHeight);
        m_suggestedBuffer = static_cast<uint32_t>(m_pictureBytes);
    }
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(config.path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    CloseFile();
    std::string why;
    if (m_stage.Open(config.path, "vsl_avi", ".avi", why) != PrivateStagingFile::OpenResult::Opened) {
        Logger::Log(LogLevel::Error, "AVI: cannot record to '{}': {}", config.path, why);
        error = "could not open '" + config.path + "' for writing";
        m_zmbv.reset();
        return false;
    }
    m_file = m_stage.File();
    m_videoFrames = 0;
    m_soundFrames = 0;
    m_bytesWritten = 0;
    m_full = false;
    m_failed = false;
    m_errorText.clear();
    m_resultMessage.clear();
    m_index.clear();
    m_pendingSound.clear();
    m_soundDropWarned = false;
    m_picture.assign(static_cast<std::size_t>(m_pictureBytes), 0);
    m_active = true;
    WriteHeader();
    if (!CheckStream("the headers")) {
        error = "could not write '" + config.path + "'";
        // Cleared here so that neither End nor the destructor tries to finish a file without
        // headers.
        m_active = false;
        CloseFile();
        m_zmbv.reset();
        return false;
    }
    return true;
}

// Writes everything from the RIFF tag to the movi tag at the file's start. Begin calls it with
// zero frame counts and End with the final ones, so both calls must produce the same number of
// bytes, or the second would run into the first chunk. That holds while m_config and m_zmbv stay
// as they were.
void AviRecorder::WriteHeader()
{
    const bool aspect = m_config.aspectNum > 0 && m_config.aspectDen > 0;
    const bool sound = HasSound();
    const uint32_t blockAlign = static_cast<uint32_t>(m_config.channels) * 2;
    const uint32_t fps = static_cast<uint32_t>(m_config.fps);
    const auto width = static_cast<uint32_t>(m_outWidth);
    const auto height = static_cast<uint32_t>(m_outHeight);
    Bytes b;
    b.Tag("RIFF");
    b.U32(0);
    b.Tag("AVI ");
    b.Tag("LIST");
    // Size of hdrl without its 8-byte heading: 4 for the tag, 64 for avih and 124 for the video
    // strl make 192. The vprp chunk adds 8 + 68 and the sound strl 8 + 94, so a field added below
    // must be counted here too.
    b.U32(192 + (aspect ? 76 : 0) + (sound ? 102 : 0));
    b.Tag("hdrl");
    b.Tag("avih");
    b.U32(56);
    // Microseconds per frame, rounded down: 60 frames a second gives 16666. The stream header
    // holds the exact rate.
    b.U32(1000000 / fps);
    b.U32(static_cast<uint32_t>(m_pictureBytes * fps));
    b.U32(0);
    b.U32(16);
    b.U32(m_videoFrames);
    b.U32(0);
    b.U32(sound ? 2 : 1);
    b.U32(m_suggestedBuffer);
    b.U32(width);
    b.U32(height);
    for (int i = 0; i < 4; ++i) b.U32(0);

    b.Tag("LIST");
    b.U32(aspect ? 192 : 116);
    b.Tag("strl");
    b.Tag("strh");
    b.U32(56);
    b.Tag("vids");
    b.Tag(m_zmbv ? "ZMBV" : "DIB ");
    b.U32(0);
    b.U16(0);
    b.U16(0);
    b.U32(0);
    b.U32(1);
    b.U32(fps);
    b.U32(0);
    b.U32(m_videoFrames);
    b.U32(m_suggestedBuffer);
    b.U32(0xFFFFFFFFu);
    b.U32(0);
    b.U16(0);
    b.U16(0);
    b.U16(static_cast<uint16_t>(width));
    b.U16(static_cast<uint16_t>(height));
    b.Tag("strf");
    b.U32(40);
    b.U32(40);
    b.U32(width);
    // A positive height means rows from bottom to top, as in the BottomUpBgr24 layout.
    b.U32(height);
    b.U16(1);
    b.U16(m_zmbv ? 32 : 24);
    if (m_zmbv)
        b.Tag("ZMBV");
    else
        b.U32(0);
    b.U32(static_cast<uint32_t>(m_pictureBytes));
    for (int i = 0; i < 4; ++i) b.U32(0);
    if (aspect) {
        b.Tag("vprp");
        b.U32(68);
        b.U32(0);
        b.U32(fps == 50 ? 1 : fps == 60 ? 2 : 0);
        b.U32(fps);
        b.U32(width);
        b.U32(height);
        b.U32(static_cast<uint32_t>(m_config.aspectNum) << 16 | static_cast<uint32_t>(m_config.aspectDen));
        b.U32(width);
        b.U32(height);
        b.U32(1);
        b.U32(height);
        b.U32(width);
        b.U32(height);
        b.U32(width);
        for (int i = 0; i < 4; ++i) b.U32(0);
    }
    if (sound) {
        const uint32_t rate = static_cast<uint32_t>(m_config.sampleRate);
        b.Tag("LIST");
        b.U32(94);
        b.Tag("strl");
        b.Tag("strh");
        b.U32(56);
        b.Tag("auds");
        b.U32(0);
        b.U32(0);
        b.U16(0);
        b.U16(0);
        b.U32(0);
        // Rate over scale gives sample frames a second: for stereo at 44100 Hz, 176400 / 4 is
        // 44100. The stream length below therefore counts sample frames, not bytes.
        b.U32(blockAlign);
        b.U32(rate * blockAlign);
        b.U32(0);
        b.U32(m_soundFrames);
        b.U32(rate * blockAlign);
        b.U32(0xFFFFFFFFu);
        b.U32(blockAlign);
        for (int i = 0; i < 4; ++i) b.U16(0);
        b.Tag("strf");
        b.U32(18);
        b.U16(1);
        b.U16(static_cast<uint16_t>(m_config.channels));
        b.U32(rate);
        b.U32(blockAlign * rate);
        b.U16(static_cast<uint16_t>(blockAlign));
        b.U16(16);
        b.U16(0);
    }
    b.Tag("LIST");
    // The header starts at file offset 0, so a position in this buffer is also the position in the
    // file.
    m_moviSizePos = static_cast<long>(b.data.size());
    b.U32(0);
    m_moviTagPos = static_cast<long>(b.data.size());
    b.Tag("movi");
    std::fwrite(b.data.data(), 1, b.data.size(), m_file);
}

// Reports whether the recording can go on. A failure is latched in m_failed, so later calls return
// false at once and do not log it again.
bool AviRecorder::CheckStream(const char* what)
{
    if (m_config.failAfterBytes != 0 && m_bytesWritten >= m_config.failAfterBytes) m_streamBroken = true;
    if (m_failed) return false;
    // Flushed at every check, so that a full disk shows at the chunk that met it.
    // The file grows in the private folder; the disk that is to hold it must have room for it too.
    const long position = m_file != nullptr ? std::ftell(m_file) : -1;
    if (m_streamBroken || m_file == nullptr || std::fflush(m_file) != 0 || std::ferror(m_file) != 0 || position < 0 ||
        !m_stage.TargetHasRoomFor(static_cast<uint64_t>(position))) {
        m_failed = true;
        Logger::Log(LogLevel::Error, "AVI: could not write {} to '{}' after {} frames (is the disk full?)", what,
                    m_config.path, m_videoFrames);
    }
    return !m_failed;
}

// Appends one chunk at the current position and notes it for the index. The length leaves out the
// pad byte. Offsets count from the movi tag, so the first chunk of the file gets 4.
void AviRecorder::WriteChunk(const char* tag, const uint8_t* data, uint32_t length, uint32_t flags)
{
    const long position = std::ftell(m_file);
    Bytes head;
    head.Tag(tag);
    head.U32(length);
    std::fwrite(head.data.data(), 1, head.data.size(), m_file);
    if (length > 0) std::fwrite(data, 1, length, m_file);
    // RIFF chunks start at even offsets, so an odd length is followed by one zero byte.
    if (length % 2 != 0) std::fputc(0, m_file);
    IndexEntry entry{};
    std::memcpy(entry.tag, tag, 4);
    entry.flags = flags;
    entry.offset = static_cast<uint32_t>(position - m_moviTagPos);
    entry.length = length;
    m_index.push_back(entry);
}

void AviRecorder::WritePendingSound()
{
    if (m_pendingSound.empty()) return;
    const auto length = static_cast<uint32_t>(m_pendingSound.size() * sizeof(int16_t));
    WriteChunk("01wb", reinterpret_cast<const uint8_t*>(m_pendingSound.data()), length, 0);
    m_soundFrames += static_cast<uint32_t>(m_pendingSound.size() / static_cast<std::size_t>(m_config.channels));
    // Samples are two bytes, so the length is even and there is no pad byte to count; 8 is the
    // chunk heading.
    m_bytesWritten += length + 8;
    m_pendingSound.clear();
}

// Writes one picture, preceded by the sound gathered since the last one. After a size change, an
// encoder error, the size limit or a write error, later pictures are refused too, but m_active
// stays set until End.
bool AviRecorder::WriteVideoFrame(const uint8_t* pixels, int width, int height)
{
    if (!m_active || pixels == nullptr || m_full || m_failed || !m_errorText.empty()) return false;
    if (width != m_config.width || height != m_config.height) {
        // m_errorText stops further pictures but not the saving: m_failed stays clear, so End
        // still commits the frames written so far.
        m_errorText =
            fmt::format("The picture changed size ({}x{} -> {}x{}).", m_config.width, m_config.height, width, height);
        Logger::Log(LogLevel::Warning, "AVI: {} Stopping after {} frames.", m_errorText, m_videoFrames);
        return false;
    }
    const uint8_t* data = m_picture.data();
    uint32_t length = 0;
    bool key = true;
    if (m_zmbv) {
        ConvertCaptureFrame(pixels, width, height, m_config.scaleX, m_config.scaleY, CaptureLayout::Bgrx32,
                            m_picture.data());
        const ZmbvEncoder::Packet packet = m_zmbv->EncodeFrame(m_picture.data());
        if (packet.size == 0) {
            m_errorText = fmt::format("The ZMBV encoder failed on frame {}.", m_videoFrames);
            Logger::Log(LogLevel::Error, "AVI: {}", m_errorText);
            return false;
        }
        data = packet.data;
        length = static_cast<uint32_t>(packet.size);
        key = packet.keyFrame;
    } else {
        ConvertCaptureFrame(pixels, width, height, m_config.scaleX, m_config.scaleY, CaptureLayout::BottomUpBgr24,
                            m_picture.data());
        length = static_cast<uint32_t>(m_pictureBytes);
    }
    const long position = std::ftell(m_file);
    // Room for about two frames' worth of sound: stereo at 44100 Hz and 50 frames a second gives 2
    // * (176400 / 50) + 9 = 7065 bytes.
    const uint64_t soundAllowance =
        HasSound() ? 2 * ((static_cast<uint64_t>(m_config.channels) * 2 * static_cast<uint64_t>(m_config.sampleRate)) /
                          static_cast<uint64_t>(m_config.fps)) +
                         9
                   : 0;
    // What the finished file would take: the bytes written, the waiting sound, 16 index bytes per
    // chunk so far, this picture with its pad and heading, and the reserves. It is worked out
    // before this picture is written, so reaching the limit leaves whole chunks and room for the
    // index.
    const uint64_t needed = static_cast<uint64_t>(std::max(position, 0L)) + m_pendingSound.size() * 2 +
                            16 * m_index.size() + length + (length % 2) + 8 + soundAllowance + 65;
    if (needed > m_config.maxBytes) {
        m_full = true;
        Logger::Log(LogLevel::Warning, "AVI: '{}' reached the {} MB limit after {} frames; stopping", m_config.path,
                    m_config.maxBytes / 1048576, m_videoFrames);
        return false;
    }
    WritePendingSound();
    if (!CheckStream("the sound")) return false;
    WriteChunk(m_zmbv ? "00dc" : "00db", data, length, key ? kKeyFrameFlag : 0);
    m_bytesWritten += length + (length % 2) + 8;
    if (!CheckStream("a frame")) return false;
    ++m_videoFrames;
    return true;
}

// Keeps samples until the next picture, at most 2 seconds of them: for stereo at 44100 Hz the
// limit is 176400 samples. What does not fit is cut from the end of the new block in whole sample
// frames, which keeps the channels in step.
void AviRecorder::WriteAudio(const int16_t* samples, uint64_t frames)
{
    if (!m_active || samples == nullptr || frames == 0 || m_config.sampleRate == 0 || m_config.channels == 0) return;
    const auto channels = static_cast<std::size_t>(m_config.channels);
    const std::size_t limit = static_cast<std::size_t>(m_config.sampleRate) * channels * 2;
    const std::size_t room = limit > m_pendingSound.size() ? (limit - m_pendingSound.size()) / channels : 0;
    const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(frames, room));
    m_pendingSound.insert(m_pendingSound.end(), samples, samples + take * channels);
    if (take < frames && !m_soundDropWarned) {
        m_soundDropWarned = true;
        Logger::Log(LogLevel::Warning, "AVI: no picture for 2 s of sound; dropping sound until one comes");
    }
}

// Completes the file and commits it. m_active is cleared first, so a second call returns false
// without touching the file.
bool AviRecorder::End()
{
    if (!m_active) return false;
    m_active = false;
    if (m_failed) {
        CloseFile();
        m_zmbv.reset();
        m_resultMessage =
            fmt::format("Could not write {} after {} frames - is the disk full? The recording was not saved.",
                        m_config.path, m_videoFrames);
        return false;
    }
    const long position = std::ftell(m_file);
    // Bytes left for the last sound, signed because it can fall below zero. The 33 covers the
    // sound chunk's heading, its index entry and the heading of the index, 8 + 16 + 8.
    const int64_t room = static_cast<int64_t>(m_config.maxBytes) -
                         (static_cast<int64_t>(16 * m_index.size()) + static_cast<int64_t>(position) + 33);
    const auto channels = static_cast<std::size_t>(std::max(1, m_config.channels));
    // Bytes to samples, then down to whole sample frames: 1003 bytes in stereo are 501 samples, of
    // which 500 are kept.
    const std::size_t keep = room > 0 ? static_cast<std::size_t>(room) / 2 / channels * channels : 0;
    if (m_pendingSound.size() > keep) m_pendingSound.resize(keep);
    WritePendingSound();

    Bytes index;
    index.Tag("idx1");
    index.U32(static_cast<uint32_t>(16 * m_index.size()));
    for (const IndexEntry& entry : m_index) {
        index.data.insert(index.data.end(), entry.tag, entry.tag + 4);
        index.U32(entry.flags);
        index.U32(entry.offset);
        index.U32(entry.length);
    }
    const long indexPos = std::ftell(m_file);
    std::fwrite(index.data.data(), 1, index.data.size(), m_file);
    const long endPos = std::ftell(m_file);
    std::rewind(m_file);
    // This puts 0 into both size fields again, so they are patched after it. It also looks at
    // m_zmbv for the codec tags, so the encoder must not be released earlier.
    WriteHeader();
    Bytes sizes;
    sizes.U32(static_cast<uint32_t>(indexPos - m_moviTagPos));
    std::fseek(m_file, m_moviSizePos, SEEK_SET);
    std::fwrite(sizes.data.data(), 1, 4, m_file);
    Bytes riff;
    riff.U32(static_cast<uint32_t>(endPos - 8));
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(riff.data.data(), 1, 4, m_file);
    // CheckStream takes the stream position as the file's size when it asks for room on the target
    // disk, so the position must be at the end.
    std::fseek(m_file, endPos, SEEK_SET);
    const bool checked = CheckStream("the index") && indexPos >= 0 && endPos >= 0;
    std::string committed;
    if (checked && !m_stage.Commit(committed))
        Logger::Log(LogLevel::Error, "AVI: could not put '{}' in place: {}", m_config.path, committed);
    const bool saved = checked && committed.empty();
    CloseFile();
    m_zmbv.reset();
    if (!saved) {
        m_failed = true;
        m_resultMessage =
            checked
                ? fmt::format("Could not finish {}: {} The recording was not saved.", m_config.path, committed)
                : fmt::format("Could not finish {} - is the disk full? The recording was not saved.", m_config.path);
        return false;
    }
    m_resultMessage = fmt::format("{}Saved {} frames to {}", m_errorText.empty() ? "" : m_errorText + " ",
                                  m_videoFrames, m_config.path);
    Logger::Log(LogLevel::Info, "AVI: wrote '{}' - {} frames, {} audio frames, {} bytes", m_config.path, m_videoFrames,
                m_soundFrames, endPos);
    return true;
}

}  // namespace vsl::core
