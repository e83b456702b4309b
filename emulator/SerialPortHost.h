#pragma once
// This computer's side of the emulated Amiga's serial port: the bytes the machine sends go to a TCP
// client of a server socket (one client at a time), to a server the port dials (redialling when the
// link drops), or to a serial device; what arrives is counted. A server listens on 127.0.0.1 unless
// its target names another address.
//
// UI thread only: the frontend polls it and writes into it between emulated frames. Nothing blocks.

#include "core/launch/HostPortsStatus.h"
#include "core/launch/SerialPortTarget.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vsl {

class SerialPortHost {
public:
    SerialPortHost() = default;
    ~SerialPortHost();
    SerialPortHost(const SerialPortHost&) = delete;
    SerialPortHost& operator=(const SerialPortHost&) = delete;

    // Closes what was open and opens what the target names; false with a sentence in error (kept
    // for the status too) when it cannot. Off closes and succeeds. Port 0 listens on a free port.
    bool Open(const core::SerialPortTarget& target, std::string& error);
    void Close();
    // Takes a waiting client, completes or redials a connection, counts what arrived.
    void Poll();
    // Sends bytes to the peer; what cannot be sent now (no peer, a full socket) is dropped and counted.
    void Write(const uint8_t* bytes, size_t count);

    core::HostPortsStatus Status() const;
    const core::SerialPortTarget& Target() const { return m_target; }
    // The port a server listens on (the free port picked for port 0); 0 when none.
    int ListeningPort() const { return m_listeningPort; }

private:
    void DropPeer();
    void Dial();

    core::SerialPortTarget m_target;
    int m_listen = -1;
    int m_peer = -1;
    bool m_connecting = false;
    int m_device = -1;
    int m_listeningPort = 0;
    std::string m_peerText;
    std::string m_error;
    uint32_t m_bytesOut = 0;
    uint32_t m_bytesIn = 0;
    uint32_t m_bytesDropped = 0;
    std::chrono::steady_clock::time_point m_nextDial{};
};

}  // namespace vsl
