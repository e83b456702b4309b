// The recorders' formats without outside programs: the codec table and frame conversion, the ZMBV
// packets (inflated here), the AVI layout, the FFmpeg command lines, the GIF file start and end,
// and the WAV tap's bytes.

#include "core/capture/AudioRecorder.h"
#include "core/capture/AviRecorder.h"
#include "core/capture/FfmpegRecorder.h"
#include "core/capture/GifRecorder.h"
#include "core/capture/VideoCaptureCodec.h"
#include "core/capture/ZmbvEncoder.h"

#include "tests/capture/MediaFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vsl::core;

namespace {

using vsl::testing::ReadAll;

// The name keeps the tests apart: every test that writes files passes a different one, so a
// listing or an existence check in one test can't meet files of another.
fs::path Folder(const std::string& name)
{
    return vsl::testing::FreshFolder("capture_format", name);
}

// Builds the value from four little-endian bytes, as AVI and WAV files store their sizes. The
// casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted by 24,
// would run into the sign bit. Nothing checks the range: at + 3 must lie inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The length 4 is passed because a chunk's name has no terminating zero in the file; its size
// field follows directly.
std::string Tag(const std::vector<uint8_t>& b, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// A picture in the capture input format whose every pixel differs from its neighbours.
std::vector<uint8_t> Detailed(int width, int height, int shift)
{
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The value depends on x + shift, so a larger shift is the same picture moved left:
            // pixel 0 at shift 4 equals pixel 4 at shift 0. The motion test relies on this. With
            // shift 0 the pixel at (1, 0) gets 7919, which is 0x1EEF, stored as the bytes EF 1E
            // 00.
            const unsigned v = static_cast<unsigned>((x + shift) * 7919 + y * 104729);
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
            // The fourth byte is constant and not zero, so it adds no detail to the picture but
            // would show up if a conversion copied it where a zero belongs.
            p[3] = 0xEE;
        }
    }
    return rgba;
}

// Inflates ZMBV packets as a decoder does: one stream, reset at each key frame.
class Inflater {
public:
    // The object owns zlib's state from here to the destructor. One Inflater must see the packets
    // of one encoder in the order they were made, since a packet between key frames is compressed
    // against the data before it.
    Inflater() { inflateInit(&z_); }
    ~Inflater() { inflateEnd(&z_); }
    std::vector<uint8_t> Payload(const ZmbvEncoder::Packet& packet)
    {
        // A key frame carries six more uncompressed bytes after its flag byte; any other packet
        // has the flag byte alone. The compressed data starts right behind them.
        const std::size_t header = packet.keyFrame ? 7 : 1;
        // The encoder starts a new zlib stream at a key frame, so the history is dropped here.
        // Resetting at the other packets as well would lose the window they refer back to.
        if (packet.keyFrame) inflateReset(&z_);
        // 4 MiB is far more than the largest payload of these tests, the 64 x 48 x 4 = 12288 bytes
        // of a key frame, so one call to inflate can return everything.
        std::vector<uint8_t> out(1 << 22);
        z_.next_in = const_cast<Bytef*>(packet.data + header);
        z_.avail_in = static_cast<uInt>(packet.size - header);
        z_.next_out = out.data();
        z_.avail_out = static_cast<uInt>(out.size());
        // Packets end at a flush point and not at the end of the stream, hence Z_OK. An encoder
        // that finished its stream after a picture would give Z_STREAM_END and fail here.
        EXPECT_EQ(inflate(&z_, Z_SYNC_FLUSH), Z_OK);
        // zlib counts avail_out down as it writes, so what remains of it is the unused tail of the
        // buffer.
        out.resize(out.size() - z_.avail_out);
        return out;
    }

private:
    z_stream z_{};
};

}  // namespace

TEST(CaptureCodecTest, TableLookupsAndFrameSizes)
{
    EXPECT_STREQ(GetVideoCaptureCodecInfo(VideoCaptureCodec::Zmbv).key, "zmbv");
    // The table has five rows, so 7 names none of them; the lookup then falls back to the ZMBV row
    // and doesn't read past the table.
    EXPECT_STREQ(GetVideoCaptureCodecInfo(static_cast<VideoCaptureCodec>(7)).key, "zmbv");
    EXPECT_STREQ(GetVideoCaptureCodecInfo(VideoCaptureCodec::Uncompressed).key, "uncompressed");
    // Lookup by key respects case and answers null for a key it doesn't know, so callers have to
    // test the pointer before using it.
    EXPECT_EQ(FindVideoCaptureCodec("ZMBV"), nullptr);
    EXPECT_EQ(FindVideoCaptureCodec(""), nullptr);
    ASSERT_NE(FindVideoCaptureCodec("ffv1"), nullptr);
    EXPECT_STREQ(FindVideoCaptureCodec("ffv1")->encoder, "ffv1");
    std::size_t count = 0;
    const VideoCaptureCodecInfo* rows = GetVideoCaptureCodecs(count);
    // Asserted, not just expected, because rows[4] below is read on the strength of this count.
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(rows[0].codec, VideoCaptureCodec::Zmbv);
    EXPECT_EQ(rows[4].codec, VideoCaptureCodec::Uncompressed);

    // Bottom-up 24-bit rows are padded to a multiple of 4 bytes: one pixel takes 3 and becomes 4,
    // five pixels take 15 and become 16, twice 16 being 32. The other two layouts have no padding:
    // 5 x 4 x 2 = 40 and 5 x 3 x 2 = 30.
    EXPECT_EQ(CaptureFrameBytes(CaptureLayout::BottomUpBgr24, 1, 1), 4u);
    EXPECT_EQ(CaptureFrameBytes(CaptureLayout::BottomUpBgr24, 5, 2), 32u);
    EXPECT_EQ(CaptureFrameBytes(CaptureLayout::Bgrx32, 5, 2), 40u);
    EXPECT_EQ(CaptureFrameBytes(CaptureLayout::Rgb24, 5, 2), 30u);
    // A zero or negative side gives a size of 0 in all three layouts, where a plain multiplication
    // would turn -1 into a huge unsigned number.
    for (CaptureLayout layout : {CaptureLayout::BottomUpBgr24, CaptureLayout::Bgrx32, CaptureLayout::Rgb24}) {
        EXPECT_EQ(CaptureFrameBytes(layout, 0, 5), 0u);
        EXPECT_EQ(CaptureFrameBytes(layout, 5, -1), 0u);
    }
}

TEST(CaptureCodecTest, ConversionOrdersBytesFlipsAndRepeatsRows)
{
    // Four different bytes, so that swapped colours can be told apart. The last one, 0x40, must
    // not reach any output: the 32-bit layout puts 0 in its place, and the bottom-up row has a
    // zero padding byte there.
    const uint8_t pixel[4] = {0x10, 0x20, 0x30, 0x40};
    uint8_t out[8] = {};
    ConvertCaptureFrame(pixel, 1, 1, 1, 1, CaptureLayout::BottomUpBgr24, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0}));
    ConvertCaptureFrame(pixel, 1, 1, 1, 1, CaptureLayout::Bgrx32, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0}));
    ConvertCaptureFrame(pixel, 1, 1, 1, 1, CaptureLayout::Rgb24, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0x10, 0x20, 0x30}));

    // 2 x 2: top row A B, bottom row C D; scale 2 x 1 into bottom-up rows of 12 bytes.
    const uint8_t picture[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // The 0xAA fill makes a byte the conversion forgets visible. Four pixels of 3 bytes make 12,
    // already a multiple of 4, so these rows need no padding and all 24 bytes are picture.
    std::vector<uint8_t> flipped(CaptureFrameBytes(CaptureLayout::BottomUpBgr24, 4, 2), 0xAA);
    ConvertCaptureFrame(picture, 2, 2, 2, 1, CaptureLayout::BottomUpBgr24, flipped.data());
    EXPECT_EQ(flipped,
              (std::vector<uint8_t>{9, 8, 7, 9, 8, 7, 12, 11, 10, 12, 11, 10, 3, 2, 1, 3, 2, 1, 6, 5, 4, 6, 5, 4}));
    // Scale 1 x 3 turns two rows into six of 6 bytes. This layout keeps the top row first, so rows
    // 0 to 2 repeat A B and rows 3 to 5 repeat C D.
    std::vector<uint8_t> tall(CaptureFrameBytes(CaptureLayout::Rgb24, 2, 6));
    ConvertCaptureFrame(picture, 2, 2, 1, 3, CaptureLayout::Rgb24, tall.data());
    const uint8_t top[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t bottom[6] = {7, 8, 9, 10, 11, 12};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(std::memcmp(tall.data() + row * 6, row < 3 ? top : bottom, 6), 0) << "row " << row;
    }
}

TEST(ZmbvEncoderTest, KeyFramesStillPicturesAndMotionDecodeAsTheStandardSays)
{
    ZmbvEncoder encoder;
    std::string error;
    // Both sides are tried just outside the range, at 0 and at 8193, and the message is the same
    // for either side.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {8193, 100}, {100, 8193}}) {
        EXPECT_FALSE(encoder.Begin(w, h, 300, error));
        EXPECT_EQ(error, "ZMBV needs a frame size between 1 and 8192");
    }
    // The smallest size is accepted. The encoder is not ended before the next Begin, which has to
    // start afresh on its own.
    ASSERT_TRUE(encoder.Begin(1, 1, 300, error));

    const int width = 64;
    const int height = 48;
    // With an interval of 300, the first of the three pictures below is a key frame and the other
    // two are coded against the picture before them.
    ASSERT_TRUE(encoder.Begin(width, height, 300, error));
    std::vector<uint8_t> first(static_cast<std::size_t>(width) * height * 4);
    std::vector<uint8_t> moved(first.size());
    ConvertCaptureFrame(Detailed(width, height, 0).data(), width, height, 1, 1, CaptureLayout::Bgrx32, first.data());
    // Moved left by 4: the new pixel at x is the old one at x + 4.
    ConvertCaptureFrame(Detailed(width, height, 4).data(), width, height, 1, 1, CaptureLayout::Bgrx32, moved.data());
    Inflater inflater;

    // Each packet is checked and inflated before the next call to EncodeFrame, so nothing here
    // depends on how long a packet's data pointer stays valid.
    ZmbvEncoder::Packet key = encoder.EncodeFrame(first.data());
    ASSERT_GT(key.size, 7u);
    EXPECT_TRUE(key.keyFrame);
    // The first byte has the key frame flag set, and the last two give the block size, 16 by 16,
    // from which the block counts below follow.
    EXPECT_EQ(std::vector<uint8_t>(key.data, key.data + 7), (std::vector<uint8_t>{1, 0, 1, 1, 8, 16, 16}));
    // A key frame holds the plain picture, so its payload must equal the converted input byte for
    // byte.
    EXPECT_EQ(inflater.Payload(key), first);

    // 64 / 16 = 4 blocks across and 48 / 16 = 3 down.
    const int blocks = 4 * 3;
    ZmbvEncoder::Packet same = encoder.EncodeFrame(first.data());
    ASSERT_GT(same.size, 1u);
    EXPECT_FALSE(same.keyFrame);
    EXPECT_EQ(same.data[0], 0);
    // A block has two bytes in the table, its horizontal and its vertical movement. An unchanged
    // picture is 24 zero bytes: no movement, and no difference data after the table.
    EXPECT_EQ(inflater.Payload(same), std::vector<uint8_t>(blocks * 2, 0));

    ZmbvEncoder::Packet motion = encoder.EncodeFrame(moved.data());
    const std::vector<uint8_t> table = inflater.Payload(motion);
    // Longer than the table is allowed: blocks without an exact match in the old picture append
    // their XOR data behind it.
    ASSERT_GE(table.size(), static_cast<std::size_t>(blocks * 2));
    for (int b = 0; b < blocks; ++b) {
        // A block's source lies 4 pixels to its right and must end within the old picture. Column
        // 2 reaches 32 + 4 + 16 = 52 and is checked; column 3 reaches 68, beyond 64, so it has no
        // exact source and is skipped.
        const bool inside = (b % 4) * 16 + 4 + 16 <= width;
        if (!inside) continue;
        // The movement is stored doubled because the lowest bit of this byte says whether XOR data
        // follows for the block.
        EXPECT_EQ(table[b * 2], 8) << "block " << b;  // 2 * 4, no XOR data
        EXPECT_EQ(table[b * 2 + 1], 0) << "block " << b;
    }

    // Interval 0: every picture is a key frame; after End nothing comes out.
    ASSERT_TRUE(encoder.Begin(20, 20, 0, error));
    // 20 is not a multiple of the block size, so the encoder must also accept partial blocks at
    // the edges. Both pictures are identical, yet the second is still a key frame.
    std::vector<uint8_t> small(20 * 20 * 4, 0x11);
    EXPECT_TRUE(encoder.EncodeFrame(small.data()).keyFrame);
    EXPECT_TRUE(encoder.EncodeFrame(small.data()).keyFrame);
    encoder.End();
    // An ended encoder answers with an empty packet, so a caller can recognise it by the size.
    EXPECT_EQ(encoder.EncodeFrame(small.data()).size, 0u);
}

TEST(AviRecorderTest, ScaleRefusalsAndLayoutOfTheFile)
{
    int sx = 0;
    int sy = 0;
    // The factors bring the picture nearer to the wanted aspect. 320 x 256 is 1.25 wide to 1 high,
    // close enough to 1.33 to stay. 640 x 256 is 2.5, and doubling its rows gives 1.25; 320 x 512
    // is 0.625, and doubling its columns gives 1.25. A side of 0 leaves 1 x 1.
    AviRecorder::ChooseScale(320, 256, 4.0 / 3.0, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(1, 1));
    AviRecorder::ChooseScale(640, 256, 4.0 / 3.0, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(1, 2));
    AviRecorder::ChooseScale(320, 512, 4.0 / 3.0, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(2, 1));
    AviRecorder::ChooseScale(0, 256, 4.0 / 3.0, sx, sy);
    EXPECT_EQ(std::pair(sx, sy), std::pair(1, 1));

    const fs::path folder = Folder("avi");
    struct Refusal {
        AviRecorder::Config config;
        const char* text;
    };
    AviRecorder::Config good;
    good.path = (folder / "refused.avi").string();
    good.width = 3;
    good.height = 2;
    // Three copies of a valid configuration, each then spoilt in a single setting, so that the
    // message can be traced to that setting. In the second one half of the aspect pair is given
    // without the other.
    std::vector<Refusal> refusals(3, {good, ""});
    refusals[0].config.scaleX = 9, refusals[0].text = "the scale factors must be between 1 and 8";
    refusals[1].config.aspectNum = 4, refusals[1].text = "the display aspect must be two 16-bit values, or none";
    refusals[2].config.fps = 0, refusals[2].text = "the frame rate must be positive";
    for (const Refusal& r : refusals) {
        AviRecorder recorder;
        std::string error;
        EXPECT_FALSE(recorder.Begin(r.config, error));
        EXPECT_EQ(error, r.text);
        EXPECT_FALSE(fs::exists(folder / "refused.avi"));
    }

    // Video only: movi at 220, first chunk at 224 with index offset 4; a 3 x 2 raw picture is 24 bytes.
    AviRecorder recorder;
    std::string error;
    AviRecorder::Config config = good;
    config.path = (folder / "plain.avi").string();
    ASSERT_TRUE(recorder.Begin(config, error)) << error;
    const std::vector<uint8_t> picture = Detailed(3, 2, 0);
    ASSERT_TRUE(recorder.WriteVideoFrame(picture.data(), 3, 2));
    EXPECT_TRUE(recorder.End());
    // The first End finished the file; a second one has nothing to end and says so.
    EXPECT_FALSE(recorder.End());
    std::vector<uint8_t> file = ReadAll(config.path);
    ASSERT_GT(file.size(), 260u);
    EXPECT_EQ(Tag(file, 220), "movi");
    EXPECT_EQ(Tag(file, 224), "00db");
    // Three pixels make 9 bytes, padded to 12, and there are two rows. The chunk's tag and size
    // take 224 to 231, so the picture itself starts at 232.
    EXPECT_EQ(U32(file, 228), 24u);
    // The RIFF size leaves out the file's first 8 bytes, the tag and the size field itself.
    EXPECT_EQ(U32(file, 4), file.size() - 8);
    // The index follows the picture directly. After its own 8-byte header an entry holds the
    // chunk's tag, flags, offset and size, 4 bytes each, so the flags are at idx + 12 and the
    // offset at idx + 16.
    const std::size_t idx = 232 + 24;
    EXPECT_EQ(Tag(file, idx), "idx1");
    EXPECT_EQ(U32(file, idx + 8 + 4), 0x10u);  // key frame
    // Offsets count from the word movi and not from the start of the file: 224 - 220 = 4.
    EXPECT_EQ(U32(file, idx + 8 + 8), 4u);
    // Bottom row first: its first pixel blue, green, red, then the row's padding.
    EXPECT_EQ(file[232], picture[3 * 4 + 2]);
    // The three pixels fill bytes 0 to 8 of the row, so byte 9 is the first of its three padding
    // bytes.
    EXPECT_EQ(file[232 + 9], 0);

    // With sound: movi at 322.
    config.path = (folder / "sound.avi").string();
    // A sample rate adds a sound stream, whose description makes the header 102 bytes longer: 220
    // + 102 = 322.
    config.sampleRate = 44100;
    ASSERT_TRUE(recorder.Begin(config, error));
    // 882 stereo frames, a fiftieth of a second at 44100 Hz. The vector holds two values for each
    // frame, while WriteAudio is given the number of frames.
    const std::vector<int16_t> sound(882 * 2, 7);
    recorder.WriteAudio(sound.data(), 882);
    ASSERT_TRUE(recorder.WriteVideoFrame(picture.data(), 3, 2));
    ASSERT_TRUE(recorder.End());
    file = ReadAll(config.path);
    EXPECT_EQ(Tag(file, 322), "movi");
    // Sound handed over before a picture is also stored before it, so the first chunk after movi
    // is sound.
    EXPECT_EQ(Tag(file, 326), "01wb");
}

TEST(AviRecorderTest, LimitsSizeChangesAndDroppedSoundEndInACompleteFile)
{
    const fs::path folder = Folder("avi_limits");
    AviRecorder::Config config;
    config.width = 320;
    config.height = 256;
    config.path = (folder / "full.avi").string();
    // One raw picture needs 320 x 256 x 3 = 245760 bytes, so even the first doesn't fit. A full
    // file is no failure: the write is refused, IsFull tells why, and End still completes the
    // file.
    config.maxBytes = 300;
    AviRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Begin(config, error));
    const std::vector<uint8_t> picture = Detailed(320, 256, 0);
    EXPECT_FALSE(recorder.WriteVideoFrame(picture.data(), 320, 256));
    EXPECT_TRUE(recorder.IsFull());
    EXPECT_TRUE(recorder.End());
    std::vector<uint8_t> file = ReadAll(config.path);
    // Without a single chunk the index comes straight after movi, with a length of 0.
    EXPECT_EQ(Tag(file, 224), "idx1");
    EXPECT_EQ(U32(file, 228), 0u);

    // The number is above the range of a signed 32-bit integer. It lifts the limit for the rest of
    // this test, which goes on using the same recorder and configuration.
    config.maxBytes = 4026531840ull;
    config.path = (folder / "resized.avi").string();
    config.codec = VideoCaptureCodec::Zmbv;
    ASSERT_TRUE(recorder.Begin(config, error));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(recorder.WriteVideoFrame(picture.data(), 320, 256));
    const std::vector<uint8_t> big(640 * 512 * 4);
    // A stream has one picture size from start to end, so a different one stops the recording.
    // HasFailed reports it, but the 100 pictures already taken are saved and End succeeds.
    EXPECT_FALSE(recorder.WriteVideoFrame(big.data(), 640, 512));
    EXPECT_TRUE(recorder.HasFailed());
    EXPECT_TRUE(recorder.End());
    EXPECT_EQ(recorder.ResultMessage(),
              "The picture changed size (320x256 -> 640x512). Saved 100 frames to " + config.path);

    // Three seconds of sound without a picture: two are kept and written before the next picture.
    config.path = (folder / "sound.avi").string();
    config.sampleRate = 1000;
    ASSERT_TRUE(recorder.Begin(config, error));
    // 2000 values are 1000 stereo frames, one second at the rate of 1000 set above.
    const std::vector<int16_t> second(2000, 3);
    for (int i = 0; i < 3; ++i) recorder.WriteAudio(second.data(), 1000);
    ASSERT_TRUE(recorder.WriteVideoFrame(picture.data(), 320, 256));
    ASSERT_TRUE(recorder.End());
    file = ReadAll(config.path);
    EXPECT_EQ(Tag(file, 326), "01wb");
    // Two seconds are 2000 frames of 4 bytes, 8000 in one chunk. Its size field is at 330, behind
    // the tag. All samples are equal, so this doesn't tell which second was dropped.
    EXPECT_EQ(U32(file, 330), 8000u);
}

TEST(AviRecorderTest, AWriteThatFailsLeavesAClearMessage)
{
    const fs::path folder = Folder("avi_fail");
    AviRecorder::Config config;
    config.width = 64;
    config.height = 32;
    config.path = (folder / "cut.avi").string();
    // The recorder itself pretends that the disk fails after this many bytes. A raw 64 x 32
    // picture is 6144 bytes plus 8 for the chunk header: 224 + 3 x 6152 = 18680 still fits, and a
    // fourth would reach 24832.
    config.failAfterBytes = 20000;
    AviRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Begin(config, error));
    const std::vector<uint8_t> picture = Detailed(64, 32, 0);
    int written = 0;
    while (recorder.WriteVideoFrame(picture.data(), 64, 32)) ++written;
    EXPECT_EQ(written, 3);
    EXPECT_TRUE(recorder.HasFailed());
    // A failed write and a reached size limit are separate states. After a limit End gives a
    // usable file; after a failure it returns false and the message has to explain what happened.
    EXPECT_FALSE(recorder.IsFull());
    EXPECT_FALSE(recorder.End());
    EXPECT_EQ(recorder.ResultMessage(),
              "Could not write " + config.path + " after 3 frames - is the disk full? The recording was not saved.");
    EXPECT_FALSE(fs::exists(config.path)) << "a failed recording leaves no file behind";

    // A device holds the name: it is refused at the start, and never written.
    config.path = "/dev/full";
    config.failAfterBytes = 0;
    // The refusal comes from Begin, before any picture is recorded and lost.
    EXPECT_FALSE(recorder.Begin(config, error));
    EXPECT_EQ(error, "could not open '/dev/full' for writing");
}

// The AVI reaches the user's file whole at the end: while frames are recorded a file of that name
// keeps its bytes and mode and nothing appears beside it, a new name is not created before the end,
// and a link at the name is replaced by the recording while the file it pointed at stays. ffprobe
// reads each finished file.
TEST(AviRecorderTest, TheFileIsPutInPlaceWholeAtTheEndAndALinkAtItsNameIsNotFollowed)
{
    const fs::path folder = Folder("avi_whole");
    const fs::path target = folder / "take.avi";
    const std::string previous = "the previous take";
    // The temporary stream closes at the end of the statement, so the old bytes are on disk before
    // anything reads them.
    std::ofstream(target, std::ios::binary) << previous;
    // Under the usual umask of 022 a new file would get 0644, so 0640 after the replacement shows
    // that the mode was carried over.
    fs::permissions(target, fs::perms(0640));
    const fs::path fresh = folder / "fresh.avi";
    const fs::path link = folder / "link.avi";
    const fs::path pointed = folder / "elsewhere.bin";
    std::ofstream(pointed, std::ios::binary) << "not a recording";
    // The link holds a bare file name, which the system resolves in the link's own folder.
    fs::create_symlink(pointed.filename(), link);
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted to make two listings
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case {
        fs::path path;
        VideoCaptureCodec codec;
        const char* probed;
    };
    // The link comes last on purpose: its own End turns it into a regular file, and the check in
    // the loop that it is still a link would fail for a case after it.
    for (const Case& c : {Case{target, VideoCaptureCodec::Uncompressed, "rawvideo"},
                          Case{fresh, VideoCaptureCodec::Zmbv, "zmbv"}, Case{link, VideoCaptureCodec::Zmbv, "zmbv"}}) {
        SCOPED_TRACE(c.path.filename().string());
        // Taken anew for each case, because the one before may have added its file to the folder.
        const std::vector<std::string> before = listing();
        AviRecorder recorder;
        AviRecorder::Config config;
        config.path = c.path.string();
        config.width = 64;
        config.height = 32;
        config.codec = c.codec;
        config.sampleRate = 44100;
        std::string error;
        ASSERT_TRUE(recorder.Begin(config, error)) << error;
        const std::vector<int16_t> sound(882 * 2, 100);
        for (int f = 0; f < 5; ++f) {
            recorder.WriteAudio(sound.data(), 882);
            ASSERT_TRUE(recorder.WriteVideoFrame(Detailed(64, 32, f).data(), 64, 32));
        }
        EXPECT_EQ(listing(), before) << "nothing is created or changed while recording";
        // The listing compares names alone; the old file's contents are therefore compared
        // separately, and just in the case that is about to replace it.
        const std::vector<uint8_t> old = ReadAll(target);
        if (c.path == target) {
            EXPECT_EQ(std::string(old.begin(), old.end()), previous);
        }
        EXPECT_TRUE(fs::is_symlink(link));
        ASSERT_TRUE(recorder.End()) << recorder.ResultMessage();
        EXPECT_EQ(recorder.ResultMessage(), "Saved 5 frames to " + config.path);
        // symlink_status looks at the name itself. The plain status would follow a surviving link
        // to its regular file and pass by mistake.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.path)));
        EXPECT_EQ(vsl::testing::Probe(c.path, "v:0", "codec_name"), c.probed);
        EXPECT_EQ(vsl::testing::Probe(c.path, "a:0", "codec_name"), "pcm_s16le");
        // ffprobe counts the pictures it decodes, so a wrong count in the header can't hide lost
        // frames. The expected text ends with the newline ffprobe prints.
        EXPECT_EQ(vsl::testing::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                              "stream=nb_read_frames -of csv=p=0 " +
                                              vsl::testing::Quote(c.path)),
                  "5\n");
    }
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the replaced file's mode is kept";
    const std::vector<uint8_t> kept = ReadAll(pointed);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not a recording") << "the link's file was not written";
    // No working file remains under any name once all three recordings are finished.
    EXPECT_EQ(listing(), (std::vector<std::string>{"elsewhere.bin", "fresh.avi", "link.avi", "take.avi"}));
}

TEST(FfmpegCommandLineTest, FourKSizesFiltersCodecsAndMuxing)
{
    struct Size {
        int w, h, n, d, ow, oh;
    };
    // The height is brought to 2160 and the width follows from the aspect: 2160 x 1.3333 rounds to
    // 2880. Without an aspect the picture's own shape counts: 2160 x 720 / 568 rounds to 2738. A
    // size with an empty side is handed back unchanged.
    for (const Size& s :
         {Size{720, 568, 13333, 10000, 2880, 2160}, Size{720, 568, 0, 0, 2738, 2160},
          Size{1920, 1080, 1920, 1080, 3840, 2160}, Size{3840, 2160, 16, 9, 3840, 2160}, Size{0, 500, 4, 3, 0, 500}}) {
        int ow = 0;
        int oh = 0;
        FfmpegRecorder::FourKSize(s.w, s.h, s.n, s.d, ow, oh);
        EXPECT_EQ(std::pair(ow, oh), std::pair(s.ow, s.oh)) << s.w << "x" << s.h;
    }
    const std::string colour = "out_color_matrix=bt709:out_range=tv,format=yuv420p,setparams=color_primaries=bt709:"
                               "color_trc=bt709:colorspace=bt709:range=tv";
    EXPECT_EQ(colour.size(), 124u);
    // Returns the argument after -vf, or a marker when there is no filter at all, which keeps a
    // missing filter distinct from an empty one.
    auto filterOf = [](const std::vector<std::string>& args) {
        const auto vf = std::find(args.begin(), args.end(), "-vf");
        return vf == args.end() ? std::string("(none)") : *(vf + 1);
    };
    FfmpegRecorder::Config c;
    c.ffmpegPath = "/usr/bin/ffmpeg";
    c.path = "/tmp/out.mp4";
    c.codec = VideoCaptureCodec::H264;
    c.fourK = true;
    c.aspectNum = 13333;
    c.aspectDen = 10000;
    // Enlarged in two steps: first by the whole factor 4 to 2880 x 2272 with every pixel repeated,
    // then down to 2160 rows by averaging. The aspect is now in the size itself, so the pixels are
    // declared square.
    EXPECT_EQ(filterOf(FfmpegRecorder::EncodeArgs(c, 720, 568, "/tmp/v.mkv")),
              "scale=2880:2272:flags=neighbor,scale=2880:2160:flags=area:" + colour + ",setsar=1");
    c.fourK = false;
    c.aspectNum = 4;
    c.aspectDen = 3;
    // Without enlargement the size stays and the shape goes into the pixel aspect: 4/3 divided by
    // 720/576 is 16/15.
    std::vector<std::string> args = FfmpegRecorder::EncodeArgs(c, 720, 576, "/tmp/v.mkv");
    EXPECT_EQ(filterOf(args), "setsar=16/15,scale=" + colour);
    // Raw pictures arrive on standard input, so their format, size and rate must be stated before
    // -i. This run has no sound; the muxing run adds it.
    EXPECT_EQ(
        std::vector<std::string>(args.begin(), args.begin() + 16),
        (std::vector<std::string>{"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                  "-pix_fmt", "rgb24", "-s", "720x576", "-framerate", "50", "-i", "pipe:0", "-an"}));
    // The intermediate file is Matroska even though the recording's final name ends in .mp4, so
    // the container is named and not left to the extension.
    EXPECT_EQ(std::vector<std::string>(args.end() - 3, args.end()),
              (std::vector<std::string>{"-f", "matroska", "/tmp/v.mkv"}));
    c.aspectNum = c.aspectDen = 0;
    EXPECT_EQ(filterOf(FfmpegRecorder::EncodeArgs(c, 720, 576, "/tmp/v.mkv")), "scale=" + colour);
    c.codec = VideoCaptureCodec::H265;
    // yuv420p shares colour between pairs of columns and rows, so odd sides are padded up to even:
    // 721 becomes 722, while 568 stays.
    EXPECT_EQ(filterOf(FfmpegRecorder::EncodeArgs(c, 721, 568, "/tmp/v.mkv")),
              "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=" + colour);
    c.codec = VideoCaptureCodec::Ffv1;
    // FFV1 gets no filter even at the odd width of 721: its pictures are neither padded nor
    // converted to yuv420p.
    EXPECT_EQ(filterOf(FfmpegRecorder::EncodeArgs(c, 721, 568, "/tmp/v.mkv")), "(none)");

    auto valueAfter = [](const std::vector<std::string>& a, const char* key) {
        const auto it = std::find(a.begin(), a.end(), key);
        return it == a.end() ? std::string() : *(it + 1);
    };
    c.codec = VideoCaptureCodec::H264;
    // The quality is held to 0 to 51, the range of x264's -crf: -5 becomes 0 and 60 becomes 51.
    for (auto [q, expected] : {std::pair{-5, "0"}, {60, "51"}, {9, "9"}, {10, "10"}}) {
        c.quality = q;
        EXPECT_EQ(valueAfter(FfmpegRecorder::EncodeArgs(c, 720, 576, "/tmp/v.mkv"), "-crf"), expected);
    }
    c.codec = VideoCaptureCodec::Ffv1;
    // The slice count goes by picture size: 1920 x 1080 gets 16, and a single column less gets 4.
    EXPECT_EQ(valueAfter(FfmpegRecorder::EncodeArgs(c, 1920, 1080, "/tmp/v.mkv"), "-slices"), "16");
    EXPECT_EQ(valueAfter(FfmpegRecorder::EncodeArgs(c, 1919, 1080, "/tmp/v.mkv"), "-slices"), "4");
    c.fourK = true;
    c.aspectNum = 13333;
    c.aspectDen = 10000;
    // The size that counts is the enlarged one, 2880 x 2160. The 720 x 568 input is smaller than
    // the picture that got 4 above.
    EXPECT_EQ(valueAfter(FfmpegRecorder::EncodeArgs(c, 720, 568, "/tmp/v.mkv"), "-slices"), "16");

    c.fourK = false;
    c.path = "/tmp/out.mkv";
    c.sampleRate = 44100;
    // The last argument says whether there is sound to include. The video is copied as it is,
    // without encoding it again, and the sound becomes FLAC in this .mkv.
    args = FfmpegRecorder::MuxArgs(c, "/tmp/v.mkv", "/tmp/a.pcm", true);
    EXPECT_EQ(std::vector<std::string>(args.end() - 9, args.end()),
              (std::vector<std::string>{"-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "flac", "/tmp/out.mkv"}));
    c.codec = VideoCaptureCodec::H265;
    c.path = "/tmp/out.mp4";
    // With false the sound file is left out, though a path and a sample rate are given. The two
    // MP4 options move the index to the front of the file and give the H.265 stream the tag hvc1.
    args = FfmpegRecorder::MuxArgs(c, "/tmp/v.mkv", "/tmp/a.pcm", false);
    EXPECT_EQ(std::vector<std::string>(args.end() - 9, args.end()),
              (std::vector<std::string>{"-map", "0:v", "-c:v", "copy", "-movflags", "+faststart", "-tag:v", "hvc1",
                                        "/tmp/out.mp4"}));
}

// Paths from the settings reach FFmpeg as files: never as an option, never as a protocol.
TEST(FfmpegCommandLineTest, PathsNeverStartWithADashOrNameAProtocol)
{
    FfmpegRecorder::Config c;
    c.ffmpegPath = "ffmpeg";
    c.codec = VideoCaptureCodec::H264;
    c.sampleRate = 44100;
    // All of these are relative names that FFmpeg would read as an option, as standard input or
    // output, or as a protocol. With ./ in front they can only be files.
    for (const char* path : {"-y.mp4", "-", "pipe:1.mp4", "http://x/y.mp4", "-/x.mp4"}) {
        c.path = path;
        const std::vector<std::string> mux = FfmpegRecorder::MuxArgs(c, path, path, true);
        const std::vector<std::string> encode = FfmpegRecorder::EncodeArgs(c, 320, 256, path);
        const std::string expected = std::string("./") + path;
        // The two inputs of the muxing run, its output and the encoding run's output.
        std::vector<std::string> inputs;
        // Starts at 1 to pass over the program's name. The bound i + 1 keeps the read after -i
        // inside the list.
        for (std::size_t i = 1; i + 1 < mux.size(); ++i) {
            if (mux[i] == "-i") inputs.push_back(mux[++i]);
        }
        EXPECT_EQ(inputs, (std::vector<std::string>{expected, expected}));
        EXPECT_EQ(mux.back(), expected);
        EXPECT_EQ(encode.back(), expected);
        for (const std::vector<std::string>* list : {&mux, &encode}) {
            // The bare name must not appear anywhere else in the arguments either, not just at the
            // places checked above.
            for (std::size_t i = 1; i < list->size(); ++i) EXPECT_NE((*list)[i], path) << "element " << i;
        }
    }
    // A leading slash already rules out both readings, so the path stays as it is. In the next one
    // the colon comes after a slash, where it can't end a protocol's name.
    EXPECT_EQ(FfmpegRecorder::PathArgument("/abs/-x.mp4"), "/abs/-x.mp4");
    EXPECT_EQ(FfmpegRecorder::PathArgument("dir/a:b.mp4"), "dir/a:b.mp4");
}

TEST(GifRecorderTest, FileStartLoopDelayRefusalsAndTrailer)
{
    const fs::path folder = Folder("gif");
    vsl::GifRecorder gif;
    // Ending a recorder that was not started is harmless and returns false.
    EXPECT_FALSE(gif.End());
    EXPECT_FALSE(gif.Begin((folder / "none.gif").string(), 0, 10, 2));
    EXPECT_FALSE(fs::exists(folder / "none.gif"));
    ASSERT_TRUE(gif.Begin((folder / "a.gif").string(), 32, 16, 0));
    // A delay of 0 is raised to 2, in the hundredths of a second GIF counts in; the -1 given to
    // the second recording below ends up the same.
    EXPECT_EQ(gif.Delay(), 2);
    const std::vector<uint8_t> frame = Detailed(32, 16, 0);
    EXPECT_TRUE(gif.WriteFrame(frame.data(), 32, 16));
    // A picture of the wrong size is refused, but unlike in the AVI recorder the recording goes
    // on.
    EXPECT_FALSE(gif.WriteFrame(frame.data(), 32, 10));
    EXPECT_TRUE(gif.IsActive());
    // A second Begin closes the first file with its trailer.
    ASSERT_TRUE(gif.Begin((folder / "b.gif").string(), 32, 16, -1));
    EXPECT_EQ(gif.Delay(), 2);
    EXPECT_TRUE(gif.End());
    for (const char* name : {"a.gif", "b.gif"}) {
        const std::vector<uint8_t> file = ReadAll(folder / name);
        // The shortest file possible here: 33 bytes up to the end of the loop extension's name, 5
        // for its loop data and 1 for the trailer. The second file received no picture and must
        // still be this complete.
        ASSERT_GE(file.size(), 39u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
        // Width and height are 16-bit little-endian values at 6 and 8; both are below 256, so the
        // low byte is enough.
        EXPECT_EQ(file[6], 32);
        EXPECT_EQ(file[8], 16);
        EXPECT_EQ(file[10], 0xF0);
        // The header and screen description take 13 bytes and the two-colour table announced by
        // 0xF0 takes 6. Three bytes introduce the extension, so its 11-letter name starts at 22.
        EXPECT_EQ(std::string(file.begin() + 22, file.begin() + 33), "NETSCAPE2.0");
        EXPECT_EQ(file.back(), 0x3B);
    }
}

// The GIF reaches the user's file whole or not at all. While frames are recorded, and after a
// recording process is killed mid-way, a file of that name keeps its bytes and mode; End puts the
// complete GIF in its place with the old file's mode, and ffprobe counts its frames. A name held by
// a folder is refused at Begin and the folder stays.
TEST(GifRecorderTest, TheFileIsReplacedWholeAtTheEndAndNeverHalfWritten)
{
    const fs::path folder = Folder("gif_whole");
    const fs::path target = folder / "take.gif";
    const std::string previous = "the previous take";
    std::ofstream(target, std::ios::binary) << previous;
    fs::permissions(target, fs::perms(0640));
    const auto unchanged = [&](const char* when) {
        const std::vector<uint8_t> bytes = ReadAll(target);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), previous) << when;
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << when;
    };
    const std::vector<uint8_t> frame = Detailed(32, 16, 0);

    // The child reports through this pipe that it is in the middle of a recording. Without it the
    // parent might look at the folder, or kill the child, before anything had begun.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The recording needs a process of its own because SIGKILL ends it without running destructors
    // or handlers, so the recorder gets no chance to tidy up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        vsl::GifRecorder gif;
        // Answers only after Begin and two pictures, so that the parent's checks fall within a
        // recording that has data.
        const bool started = gif.Begin(target.string(), 32, 16, 2) && gif.WriteFrame(frame.data(), 32, 16) &&
                             gif.WriteFrame(frame.data(), 32, 16);
        const char answer = started ? 'r' : 'x';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    // The parent closed its own writing end first. If the child dies without answering, the read
    // therefore returns 0 and the test fails instead of waiting for ever.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'r');
    unchanged("while another process records");
    ::kill(child, SIGKILL);
    int status = 0;
    // The child is gone for certain after this, so the state of the folder checked next is final;
    // it also leaves no zombie process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    unchanged("after the recording process was killed");
    // The killed process could not delete anything, so a working file visible in this folder would
    // still be here.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "take.gif") << "left beside the file: " << entry.path();

    vsl::GifRecorder gif;
    ASSERT_TRUE(gif.Begin(target.string(), 32, 16, 2)) << gif.Error();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gif.WriteFrame(Detailed(32, 16, i).data(), 32, 16));
    unchanged("while recording");
    ASSERT_TRUE(gif.End()) << gif.Error();
    const std::vector<uint8_t> file = ReadAll(target);
    ASSERT_GE(file.size(), 39u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file.back(), 0x3B);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(vsl::testing::Probe(target, "v:0", "codec_name"), "gif");
    EXPECT_EQ(vsl::testing::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 " +
                                          vsl::testing::Quote(target)),
              "3\n");

    const fs::path held = folder / "held.gif";
    fs::create_directory(held);
    // The recorder is used again after End. A folder can't be replaced by a file, and this is
    // found out before any picture is taken.
    EXPECT_FALSE(gif.Begin(held.string(), 32, 16, 2));
    EXPECT_EQ(gif.Error(), "Could not open '" + held.string() + "' for writing.");
    EXPECT_TRUE(fs::is_directory(held));
    // Nothing was put inside the folder in the attempt either.
    EXPECT_TRUE(fs::is_empty(held));
}

// The core tap keeps the core's 16-bit samples exactly, positive ones included; the WAV header and
// the sidecar say what was recorded.
TEST(AudioRecorderTest, SixteenBitSamplesAreStoredUnchangedWithHeaderAndSidecar)
{
    const fs::path folder = Folder("wav");
    AudioRecorder recorder;
    AudioRecorder::Config config;
    std::string error;
    // Both the path and the sample rate are still missing here; the path is the one reported, and
    // the rate comes up once a path is set.
    EXPECT_FALSE(recorder.Start(config, error));
    EXPECT_EQ(error, "no output path");
    config.path = (folder / "core.wav").string();
    EXPECT_FALSE(recorder.Start(config, error));
    EXPECT_EQ(error, "sample rate is zero (is the emulator running?)");
    config.sampleRate = 44100;
    ASSERT_TRUE(recorder.Start(config, error));
    // A second Start is refused and leaves the running recording alone; the samples pushed below
    // still reach its file.
    EXPECT_FALSE(recorder.Start(config, error));
    EXPECT_EQ(error, "already recording to " + config.path);
    std::vector<int16_t> samples;
    // Both ends of the 16-bit range are included. A detour through floats with different factors
    // for the two signs would change some of these values.
    for (int v : {1, -1, 32767, -32768, 6400, -6400, 12345, 0}) samples.push_back(static_cast<int16_t>(v));
    // The count is in stereo frames: eight values are four frames.
    recorder.PushInt16(samples.data(), samples.size() / 2);
    recorder.PushBlock({0, 4, 0, 0, 0, 0});
    // Draining between the two pushes writes the first half now and leaves the second to Stop, so
    // the file shows whether the halves join without a gap or a repeat.
    recorder.Drain();
    recorder.PushInt16(samples.data(), samples.size() / 2);
    recorder.PushBlock({4, 4, 0, 0, 0, 0});
    recorder.Stop();
    const std::vector<uint8_t> file = ReadAll(config.path);
    // A 44-byte header and 2 x 8 samples of 2 bytes.
    ASSERT_EQ(file.size(), 44u + 32u);
    // The RIFF size covers all but the first 8 bytes: 44 + 32 - 8 = 68.
    EXPECT_EQ(U32(file, 4), 32u + 36u);
    EXPECT_EQ(U32(file, 40), 32u);
    // Format 1 is integer PCM; the float recording below has 3 in the same place.
    EXPECT_EQ(file[20], 1);
    EXPECT_EQ(file[34], 16);
    // The eight samples were pushed twice, so the index wraps at 8.
    for (std::size_t i = 0; i < 16; ++i) {
        int16_t v = 0;
        std::memcpy(&v, file.data() + 44 + i * 2, 2);
        EXPECT_EQ(v, samples[i % 8]) << "sample " << i;
    }
    const std::vector<uint8_t> side = ReadAll(config.path + ".json");
    const std::string json(side.begin(), side.end());
    EXPECT_NE(json.find("  \"format\": \"s16\",\n"), std::string::npos) << json;
    EXPECT_NE(json.find("  \"framesWritten\": 8,\n"), std::string::npos) << json;
    // 8 frames at 44100 Hz last 0.00018141 s, written with six decimals.
    EXPECT_NE(json.find("  \"seconds\": 0.000181,\n"), std::string::npos) << json;
    // This is the second block, starting at frame 4. Being the last of the list, it has no comma
    // behind it.
    EXPECT_NE(json.find("    {\"frame\": 4, \"frames\": 4, \"ring\": 0, \"held\": 0, \"dropped\": 0, \"cck\": 0}\n"),
              std::string::npos)
        << json;
    // The counts can still be read after Stop.
    EXPECT_EQ(recorder.GetStats().framesWritten, 8u);
    EXPECT_EQ(recorder.GetStats().blockCount, 2u);

    // Float recordings keep their floats; maxSeconds stops the recording in Drain.
    config.path = (folder / "device.wav").string();
    config.isFloat = true;
    config.sampleRate = 100;
    // Half a second at 100 Hz is 50 frames, fewer than the 60 pushed below.
    config.maxSeconds = 0.5;
    ASSERT_TRUE(recorder.Start(config, error));
    // 120 values are 60 stereo frames. 0.25 has an exact binary form, so it can be compared for
    // equality at the end.
    const std::vector<float> floats(120, 0.25f);
    recorder.PushFloat(floats.data(), 60);
    recorder.Drain();
    // Pushing doesn't stop the recording; the limit is noticed in Drain, which then also finishes
    // the file.
    EXPECT_FALSE(recorder.IsActive());
    const std::vector<uint8_t> device = ReadAll(config.path);
    // All 60 frames are kept, at 8 bytes each: the limit ends the recording but doesn't cut what
    // was already pushed back to 50.
    ASSERT_EQ(device.size(), 44u + 60u * 8u);
    EXPECT_EQ(device[20], 3);
    float first = 0.0f;
    std::memcpy(&first, device.data() + 44, 4);
    EXPECT_EQ(first, 0.25f);
}
