#pragma once
// Whole gzip streams held in memory: compressed floppy images (".adz") are read and written through
// it, and identification unpacks them to hash the image inside.
//
// Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class GzipCodec {
public:
    GzipCodec() = delete;

    // Whether the bytes begin as a gzip stream of deflated data does.
    static bool LooksLikeGzip(const std::vector<uint8_t>& bytes);

    // Unpacks one whole gzip stream; false (bytes emptied, error set) when it is damaged, cut short or
    // unpacks to more than limit bytes, which are never taken.
    static bool Unpack(const std::vector<uint8_t>& packed, uint64_t limit, std::vector<uint8_t>& bytes,
                       std::string& error);
    // Handed each piece of an unpacked stream in order.
    using Take = std::function<void(const uint8_t* piece, size_t length)>;
    // The same without holding the image: its pieces go to take as they are unpacked. After a failure
    // take may have seen the pieces before it; none past the limit is handed on.
    static bool Unpack(const std::vector<uint8_t>& packed, uint64_t limit, const Take& take, std::string& error);

    // Packs bytes into one gzip stream at the best compression; false with error set.
    static bool Pack(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& packed, std::string& error);
};

}  // namespace vsl::core
