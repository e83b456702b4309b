#include "core/disk/import/GzipCodec.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace vsl::core {

namespace {

// zlib counts in uInt: a stream is fed and drained in pieces no larger than this.
constexpr size_t kPiece = 1u << 20;

// Gives the stream its next piece of input once it has taken the last one; fed counts what it was given.
void Feed(z_stream& stream, const std::vector<uint8_t>& input, size_t& fed)
{
    if (stream.avail_in != 0 || fed >= input.size()) return;
    const size_t piece = std::min(kPiece, input.size() - fed);
    stream.next_in = const_cast<Bytef*>(input.data() + fed);
    stream.avail_in = static_cast<uInt>(piece);
    fed += piece;
}

}  // namespace

bool GzipCodec::LooksLikeGzip(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 0x08;
}

bool GzipCodec::Unpack(const std::vector<uint8_t>& packed, uint64_t limit, std::vector<uint8_t>& bytes,
                       std::string& error)
{
    bytes.clear();
    // The stream's last four bytes give its unpacked size (modulo 4 GiB): room for that much, up to
    // the limit, is reserved untouched, so a whole image is never copied to grow and a stream that
    // lies about it costs no more than what it unpacks to.
    if (packed.size() >= 18) {
        const uint8_t* tail = packed.data() + packed.size() - 4;
        const uint64_t stated =
            uint64_t(tail[0]) | uint64_t(tail[1]) << 8 | uint64_t(tail[2]) << 16 | uint64_t(tail[3]) << 24;
        bytes.reserve(static_cast<size_t>(std::min(stated, limit)));
    }
    const bool whole = Unpack(
        packed, limit,
        [&bytes](const uint8_t* piece, size_t length) { bytes.insert(bytes.end(), piece, piece + length); }, error);
    if (!whole) bytes.clear();
    return whole;
}

bool GzipCodec::Unpack(const std::vector<uint8_t>& packed, uint64_t limit, const Take& take, std::string& error)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    size_t fed = 0;
    uint64_t total = 0;
    int status = Z_OK;
    uint8_t chunk[65536];
    while (status == Z_OK) {
        Feed(stream, packed, fed);
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t got = sizeof chunk - stream.avail_out;
        if (total + got > limit) {
            error = limit % (1u << 20) == 0 ? "it unpacks to more than " + std::to_string(limit >> 20) + " MiB"
                                            : "it unpacks to more than " + std::to_string(limit) + " bytes";
            status = Z_MEM_ERROR;
            break;
        }
        total += got;
        if (got != 0) take(chunk, got);
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && fed == packed.size()) {
            error = "the compressed data ends early";
            break;
        }
        if (status == Z_BUF_ERROR) status = Z_OK;  // more input to feed
    }
    if (status != Z_STREAM_END && error.empty()) error = stream.msg != nullptr ? stream.msg : "damaged compressed data";
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

bool GzipCodec::Pack(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& packed, std::string& error)
{
    packed.clear();
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    size_t fed = 0;
    int status = Z_OK;
    uint8_t chunk[65536];
    while (status != Z_STREAM_END) {
        Feed(stream, bytes, fed);
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = deflate(&stream, fed == bytes.size() && stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) {
            error = "zlib could not compress the image";
            deflateEnd(&stream);
            packed.clear();
            return false;
        }
        packed.insert(packed.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    }
    deflateEnd(&stream);
    return true;
}

}  // namespace vsl::core
