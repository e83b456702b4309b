/*
 * Cuts a buffered byte stream into GDB packets and wraps outgoing payloads the same way. Next()
 * first decides from the opening bytes whether the stream is accepted at all, then takes at most
 * one event from the front of the shared buffer, so callers repeat it until it returns none. An
 * incomplete packet stays buffered for the next call.
 */
#include "servers/GdbPacketFramer.h"

#include <cstdio>

namespace vsl::core {

namespace {

unsigned Checksum(std::string_view payload)
{
    // Unsigned bytes keep values from 0x80 up from being added as negatives. "OK" gives 79 + 75 =
    // 154, framed as "$OK#9a".
    unsigned sum = 0;
    for (unsigned char c : payload) sum += c;
    return sum % 256;
}

}  // namespace

int GdbPacketFramer::HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<GdbPacketFramer::Event> GdbPacketFramer::Next()
{
    if (m_foreign) {
        m_inbound.clear();
        return std::nullopt;
    }
    // Until the first packet only acknowledgements may come: a browser's request line or headers never
    // start with "$" or 0x03, so the bytes of a page's POST body are never taken for packets.
    while (!m_started && !m_inbound.empty()) {
        const char first = m_inbound[0];
        if (first == '+' || first == '-') {
            m_inbound.erase(0, 1);
            continue;
        }
        if (first != '$' && first != '\x03') {
            m_inbound.clear();
            m_foreign = true;
            return Event{Event::Foreign, {}};
        }
        m_started = true;
    }
    while (!m_inbound.empty()) {
        const size_t dollar = m_inbound.find('$');
        const size_t interrupt = m_inbound.find('\x03');
        // With no "$" buffered, dollar is npos, the largest size_t, so a lone 0x03 still passes.
        // One after the "$" is left as part of the packet.
        if (interrupt != std::string::npos && interrupt < dollar) {
            m_inbound.erase(interrupt, 1);
            return Event{Event::Interrupt, {}};
        }
        if (m_inbound[0] == '+' || m_inbound[0] == '-') {
            m_inbound.erase(0, 1);
            continue;
        }
        if (dollar == std::string::npos) {
            m_inbound.clear();
            return std::nullopt;
        }
        const size_t hash = m_inbound.find('#', dollar + 1);
        // Both checksum digits must have arrived: "$OK#9" has hash 3 and size 5, so it waits.
        if (hash == std::string::npos || hash + 2 >= m_inbound.size()) {
            if (m_inbound.size() - dollar > m_maxPacketBytes) {
                m_inbound.clear();
                return Event{Event::Overflow, {}};
            }
            // Bytes before the "$" can no longer matter.
            m_inbound.erase(0, dollar);
            return std::nullopt;
        }
        Event event;
        event.payload = m_inbound.substr(dollar + 1, hash - dollar - 1);
        const int high = HexDigit(m_inbound[hash + 1]), low = HexDigit(m_inbound[hash + 2]);
        // Bad packets are removed too, so the next call starts after them.
        m_inbound.erase(0, hash + 3);
        const bool valid = high >= 0 && low >= 0 && unsigned(high * 16 + low) == Checksum(event.payload);
        event.kind = valid ? Event::Packet : Event::BadPacket;
        return event;
    }
    return std::nullopt;
}

std::string GdbPacketFramer::Frame(std::string_view payload)
{
    // Two digits and the terminator fit, as the sum is below 256.
    char checksum[4];
    std::snprintf(checksum, sizeof checksum, "%02x", Checksum(payload));
    std::string framed;
    framed.reserve(payload.size() + 4);
    framed += '$';
    framed += payload;
    framed += '#';
    framed += checksum;
    return framed;
}

}  // namespace vsl::core
