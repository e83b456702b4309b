/*
 * Decodes a fixed-layout block of bytes describing the serial, parallel and MIDI ports, and turns
 * its serial part into one line of text. The parser reads numbers and text at fixed offsets
 * through two small helpers that do no bounds checks of their own, so its length tests must come
 * before the reads. The describing function works only on the parsed struct and keeps no state.
 */
#include "core/launch/HostPortsStatus.h"

#include "core/launch/SerialPortTarget.h"

#include <fmt/format.h>

#include <cstring>

namespace vsl::core {

namespace {

uint32_t Word(const uint8_t* bytes, size_t offset)
{
    // Lowest byte first whatever the host's byte order: 10 27 00 00 (hex) gives 10000. Each byte
    // is widened before its shift, since a top byte of 0x80 or more would otherwise be shifted
    // into the sign bit of an int.
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Up to the first zero byte or the end of the field.
std::string Text(const uint8_t* bytes, size_t offset, size_t size)
{
    const char* start = reinterpret_cast<const char*>(bytes + offset);
    // The search stops at the field's end, so a completely filled field without a zero yields all
    // its characters.
    const void* zero = std::memchr(start, 0, size);
    return std::string(start, zero ? static_cast<const char*>(zero) - start : size);
}

}  // namespace

std::optional<HostPortsStatus> ParseHostPortsStatus(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < kHostPortsStatusSize) return std::nullopt;
    HostPortsStatus status;
    const uint32_t mode = Word(bytes, 0);
    // Modes of 4 and above become 0; 3 stays 3.
    status.serialMode = mode >= 4 ? 0 : static_cast<int>(mode);
    status.serialOpen = Word(bytes, 4) != 0;
    status.serialConnected = Word(bytes, 8) != 0;
    status.serialBytesOut = Word(bytes, 12);
    status.serialBytesIn = Word(bytes, 16);
    status.serialBytesDropped = Word(bytes, 20);
    status.serialBaud = static_cast<int32_t>(Word(bytes, 24));
    status.serialTarget = Text(bytes, 28, 256);
    status.serialPeer = Text(bytes, 284, 64);
    status.serialError = Text(bytes, 348, 160);
    status.parallelOpen = Word(bytes, 508) != 0;
    status.parallelBytesWritten = Word(bytes, 512);
    status.parallelTarget = Text(bytes, 516, 512);
    status.parallelError = Text(bytes, 1028, 160);
    // A shorter block still parses, with the MIDI fields left as the struct initialises them.
    if (length >= kHostPortsStatusMidiSize) {
        status.hasMidi = true;
        // The cast restores the sign: 0xFFFFFFFF becomes -1.
        status.midiOutDevice = static_cast<int32_t>(Word(bytes, 1188));
        status.midiInDevice = static_cast<int32_t>(Word(bytes, 1192));
        status.midiActive = Word(bytes, 1196) != 0;
        status.midiMessagesOut = Word(bytes, 1200);
        status.midiBytesIn = Word(bytes, 1204);
        status.midiError = Text(bytes, 1208, 160);
    }
    return status;
}

std::string DescribeSerialStatus(const HostPortsStatus& status)
{
    std::string label = status.serialTarget;
    // A target that does not parse, or names a device, keeps its raw text as label.
    if (const auto target = SerialPortTarget::Parse(status.serialTarget);
        target && target->mode != SerialPortTarget::Device) {
        label = fmt::format("{}:{}", target->host, target->port);
    }
    const std::string traffic =
        fmt::format("{} out, {} in{}", status.serialBytesOut, status.serialBytesIn,
                    status.serialBytesDropped ? fmt::format(", {} dropped", status.serialBytesDropped) : "");
    // An error on a port that is open does not count as failed; it replaces the traffic figures
    // while an outgoing connection is pending.
    if (!status.serialError.empty() && !status.serialOpen) return "failed: " + status.serialError;
    switch (status.serialMode) {
    case SerialPortTarget::TcpListen:
        return status.serialConnected ? fmt::format("client {} connected - {}", status.serialPeer, traffic)
                                      : fmt::format("listening on {}, no client - {}", label, traffic);
    case SerialPortTarget::TcpConnect:
        if (status.serialConnected) return fmt::format("connected to {} - {}", status.serialPeer, traffic);
        return fmt::format("connecting to {} - {}", label, status.serialError.empty() ? traffic : status.serialError);
    case SerialPortTarget::Device:
        return fmt::format("{} open at {} baud - {}", status.serialTarget, status.serialBaud, traffic);
    default: return "off";
    }
}

}  // namespace vsl::core
