#pragma once
// MD5 digest of a byte stream, incremental, with hex output; for identifying disk images and files,
// not for security.
//
// Threading: one object per message, not shared; the static helpers keep no state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class MD5 {
public:
    MD5();

    // Appends bytes to the message; any number of calls, of any length (0 included).
    void Update(const void* data, uint64_t length);
    // Pads the message and stores the digest; a second call without Update in between does nothing.
    void Final();
    // The stored digest as 32 lower-case hexadecimal digits (call Final first).
    std::string HexDigest() const;

    static std::string Compute(const std::string& data);
    static std::string Compute(const std::vector<uint8_t>& data);
    // The digest of a file's bytes, read in 4096-byte pieces; "" when it cannot be opened.
    static std::string ComputeFile(const std::string& path);

private:
    void Transform(const uint8_t block[64]);
    static void Encode(const uint32_t* input, uint8_t* output, size_t length);
    static void Decode(const uint8_t* input, uint32_t* output, size_t length);

    uint32_t m_state[4];
    uint32_t m_count[2];  // bits fed, low word first
    uint8_t m_buffer[64];
    uint8_t m_digest[16];
    bool m_finished = false;
};

}  // namespace vsl::core
