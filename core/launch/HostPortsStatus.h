#pragma once
// The state of the emulated machine's host ports as the status block reports it (the serial port's
// connection and traffic, the parallel capture, MIDI), decoded, and the serial port's one-line status.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vsl::core {

struct HostPortsStatus {
    int serialMode = 0;
    bool serialOpen = false;
    bool serialConnected = false;
    uint32_t serialBytesOut = 0;
    uint32_t serialBytesIn = 0;
    uint32_t serialBytesDropped = 0;
    int serialBaud = 0;
    std::string serialTarget;
    std::string serialPeer;
    std::string serialError;
    bool parallelOpen = false;
    uint32_t parallelBytesWritten = 0;
    std::string parallelTarget;
    std::string parallelError;
    bool hasMidi = false;
    int midiOutDevice = -2;
    int midiInDevice = -1;
    bool midiActive = false;
    uint32_t midiMessagesOut = 0;
    uint32_t midiBytesIn = 0;
    std::string midiError;
};

// The block's size without and with its MIDI section.
inline constexpr size_t kHostPortsStatusSize = 1188;
inline constexpr size_t kHostPortsStatusMidiSize = 1368;

// Empty for no bytes or fewer than 1,188; the MIDI section is read from 1,368 bytes on.
std::optional<HostPortsStatus> ParseHostPortsStatus(const uint8_t* bytes, size_t length);

// "listening on 127.0.0.1:1234, no client - 0 out, 0 in", "client 10.0.0.2:5000 connected - ...", "off".
std::string DescribeSerialStatus(const HostPortsStatus& status);

}  // namespace vsl::core
