#include "core/disk/Sha1.h"

#include <cstring>

namespace vsl::core::sha1 {

namespace {

uint32_t Sha1Rotate(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

void SHA1::Block(const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Sha1Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f = 0, k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t t = Sha1Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Sha1Rotate(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void SHA1::Update(const uint8_t* data, size_t length)
{
    m_length += length;
    while (length > 0) {
        const size_t take = std::min(length, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, take);
        m_buffered += take;
        data += take;
        length -= take;
        if (m_buffered == m_buffer.size()) {
            Block(m_buffer.data());
            m_buffered = 0;
        }
    }
}

std::array<uint8_t, 20> SHA1::Final()
{
    const uint64_t bits = m_length * 8;
    const uint8_t one = 0x80, zero = 0;
    Update(&one, 1);
    while (m_buffered != 56) Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (56 - 8 * i));
    Update(length, 8);
    std::array<uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i) digest[size_t(i)] = uint8_t(m_state[size_t(i / 4)] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string SHA1::Hex(const uint8_t* data, size_t length)
{
    SHA1 digest;
    digest.Update(data, length);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest.Final()) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

}  // namespace vsl::core::sha1
