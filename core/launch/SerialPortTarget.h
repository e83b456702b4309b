#pragma once
// Where the emulated Amiga's serial port goes on this computer: nowhere, a TCP server waiting for one
// client, a TCP client dialling a server, or a serial device of the host; with the texts it is typed,
// saved and handed over in ("TCP://127.0.0.1:1234", "TCP://h:23/connect", "/dev/ttyUSB0").

#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct SerialPortTarget {
    enum Mode : int { Off = 0, TcpListen = 1, TcpConnect = 2, Device = 3 };

    int mode = Off;
    std::string host;  // the address to listen on or dial; empty means 127.0.0.1
    int port = 1234;
    std::string device;

    // A typed or saved text; empty for a malformed TCP form. Any other text is off or a device.
    static std::optional<SerialPortTarget> Parse(const std::string& text);
    // "TCP://host:port", "TCP://host:port/connect", the device, or empty when off.
    std::string ToCoreName() const;
    // A server that other machines on the network can reach (its host is not this computer).
    bool ListensBeyondThisComputer() const;

    bool operator==(const SerialPortTarget& other) const
    {
        return mode == other.mode && host == other.host && port == other.port && device == other.device;
    }
};

// "off", "tcp-listen", "tcp-connect" or "device"; "off" for any other number.
const char* SerialPortModeName(int mode);

// The serial devices of this computer (/dev/ttyS..., /dev/ttyUSB..., /dev/ttyACM... that the kernel
// backs with a device), sorted; devFolder and sysFolder are for tests.
std::vector<std::string> EnumerateHostSerialDevices(const std::string& devFolder = "/dev",
                                                    const std::string& sysFolder = "/sys/class/tty");

}  // namespace vsl::core
