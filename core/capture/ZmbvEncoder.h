#pragma once
// Encodes pictures as ZMBV (Zip Motion Blocks Video, 32-bit pixels, 16 x 16 blocks, zlib), the
// lossless screen-capture codec that ffmpeg and other players decode, for the AVI recorder.
//
// Pictures are 4 bytes a pixel, blue, green, red, 0, rows top to bottom without padding. Each block
// either points at an exactly equal block of the previous picture (a motion vector, possibly 0, 0)
// or carries the XOR against the closest of up to three references. Candidate vectors per frame come
// from a cheap global estimate on a sparse grid.
//
// Threading: one owner thread. States: idle --Begin--> ready --End / failed compression--> idle.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {

class ZmbvEncoder {
public:
    struct Vector {
        int x = 0;
        int y = 0;
        bool operator==(const Vector& other) const { return x == other.x && y == other.y; }
        bool operator!=(const Vector& other) const { return !(*this == other); }
    };
    struct Packet {
        const uint8_t* data = nullptr;  // valid until the next call on the encoder
        uint64_t size = 0;              // 0: no packet
        bool keyFrame = false;
    };

    ZmbvEncoder();
    ~ZmbvEncoder();
    ZmbvEncoder(const ZmbvEncoder&) = delete;
    ZmbvEncoder& operator=(const ZmbvEncoder&) = delete;

    // Sizes 1 to 8192; an interval of 0 or less makes every picture a key frame.
    bool Begin(int width, int height, int keyFrameInterval, std::string& error);
    Packet EncodeFrame(const uint8_t* picture);
    int MaxPacketSize() const { return m_maxPacket; }
    void End();

private:
    struct Stream;

    bool Fits(int bx, int by, int bw, int bh, Vector v) const;
    bool Exact(const uint8_t* picture, int bx, int by, int bw, int bh, Vector v) const;
    int Differences(const uint8_t* picture, int bx, int by, int bw, int bh, Vector v) const;
    int ShiftScore(const uint8_t* picture, int dx, int dy) const;
    void BuildCandidates(const uint8_t* picture);

    std::unique_ptr<Stream> m_stream;
    int m_width = 0;
    int m_height = 0;
    int m_interval = 300;
    int m_counter = 0;
    bool m_ready = false;
    int m_blocksX = 0;
    int m_blocksY = 0;
    std::size_t m_tableBytes = 0;
    int m_maxPacket = 0;
    std::vector<uint8_t> m_previous;
    std::vector<uint8_t> m_payload;
    std::vector<uint8_t> m_output;
    std::vector<Vector> m_candidates;
    std::vector<Vector> m_remembered;
};

}  // namespace vsl::core
