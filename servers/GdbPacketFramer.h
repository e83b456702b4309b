#pragma once
// The framing of the GDB remote protocol on a byte stream: bytes go in as they arrive, and come out as
// events: the interrupt byte 0x03, a packet with a good checksum, a packet with a bad one, or an
// overflow when an unfinished packet holds more bytes than any packet may, or a refusal of a stream
// that did not begin as the GDB protocol. A GDB client's first bytes are acknowledgements, a packet or
// the interrupt byte; anything else (an HTTP request a web page sent to the port, say) ends the stream
// before any packet in it is looked at. Later acknowledgements ("+", "-") and bytes between packets
// are dropped. A plain class without threads or sockets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vsl::core {

class GdbPacketFramer {
public:
    struct Event {
        enum Kind { Interrupt, Packet, BadPacket, Overflow, Foreign };
        Kind kind = Packet;
        std::string payload;  // the bytes between "$" and "#" (Packet, BadPacket)
    };

    explicit GdbPacketFramer(size_t maxPacketBytes) : m_maxPacketBytes(maxPacketBytes) {}

    void Append(std::string_view bytes) { m_inbound.append(bytes); }
    // The next event, or none until more bytes arrive. After an Overflow the buffer is empty; after
    // Foreign (answered once) every later byte is dropped.
    std::optional<Event> Next();
    size_t Buffered() const { return m_inbound.size(); }
    void Clear() { m_inbound.clear(); }

    // "$", the payload, "#" and the two lower-case digits of its checksum.
    static std::string Frame(std::string_view payload);
    // The value of a hexadecimal digit of either case; -1 for any other character.
    static int HexDigit(char c);

private:
    size_t m_maxPacketBytes;
    std::string m_inbound;
    bool m_started = false;  // a packet or the interrupt byte began the stream
    bool m_foreign = false;
};

}  // namespace vsl::core
