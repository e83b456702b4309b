#include "amigacore/floppy/GreaseweazleDevice.h"

#include "core/disk/import/AmigaMfmDecoder.h"
#include "core/disk/import/FluxCellDecoder.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vsl::builtin {

namespace {

// Command numbers.
constexpr uint8_t kGwGetInfo = 0;
constexpr uint8_t kGwSeek = 2;
constexpr uint8_t kGwHead = 3;
constexpr uint8_t kGwMotor = 6;
constexpr uint8_t kGwReadFlux = 7;
constexpr uint8_t kGwWriteFlux = 8;
constexpr uint8_t kGwGetFluxStatus = 9;
constexpr uint8_t kGwSelect = 12;
constexpr uint8_t kGwDeselect = 13;
constexpr uint8_t kGwSetBusType = 14;
constexpr uint8_t kGwGetPin = 20;
constexpr uint8_t kGwNoClickStep = 22;

// Acknowledgement codes.
constexpr uint8_t kGwAckOkay = 0;
constexpr uint8_t kGwAckBadCommand = 1;
constexpr uint8_t kGwAckNoIndex = 2;
constexpr uint8_t kGwAckNoTrack0 = 3;
constexpr uint8_t kGwAckFluxOverflow = 4;
constexpr uint8_t kGwAckFluxUnderflow = 5;
constexpr uint8_t kGwAckWriteProtected = 6;
constexpr uint8_t kGwAckNoUnit = 7;
constexpr uint8_t kGwAckNoBus = 8;
constexpr uint8_t kGwAckBadUnit = 9;
constexpr uint8_t kGwAckBadPin = 10;
constexpr uint8_t kGwAckBadCylinder = 11;

constexpr uint8_t kGwBusIbmPc = 1;
// Floppy connector pins: write protect and disk change (both low when asserted).
constexpr uint8_t kGwPinWriteProtect = 28;
constexpr uint8_t kGwPinDiskChange = 34;

// Flux stream: 255 starts an opcode with a 28-bit argument.
constexpr uint8_t kGwFluxOpIndex = 1;
constexpr uint8_t kGwFluxOpSpace = 2;

// The oldest firmware whose command set this driver speaks, and the last command it uses.
constexpr int kGwOldestMajor = 0;
constexpr int kGwOldestMinor = 31;
constexpr uint8_t kGwNeededMaxCommand = kGwNoClickStep;

// A flux stream longer than this is not one read of a track, whatever the device says.
constexpr size_t kGwMaxStreamBytes = size_t(16) << 20;
// How long a track read lasts: two revolutions at 300 rpm and a twentieth, so a slow drive's two
// revolutions fit too.
constexpr uint32_t kGwReadMilliseconds = 420;
// How often a read that overflowed or a write that underflowed is tried.
constexpr int kGwFluxAttempts = 3;
// The cylinders a drive reaches.
constexpr int kGwLastCylinder = 83;
// Filler written past the end of a track, so the write reaches the index wherever the drive's
// speed puts it: a fiftieth of the track.
constexpr size_t kGwFillerDivisor = 50;

uint32_t GwLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t GwRead28(const uint8_t* p)
{
    return (uint32_t(p[0]) >> 1) | (uint32_t(p[1] & 0xFE) << 6) | (uint32_t(p[2] & 0xFE) << 13) |
           (uint32_t(p[3] & 0xFE) << 20);
}

void GwPush28(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(1 | (value << 1)));
    out.push_back(static_cast<uint8_t>(1 | (value >> 6)));
    out.push_back(static_cast<uint8_t>(1 | (value >> 13)));
    out.push_back(static_cast<uint8_t>(1 | (value >> 20)));
}

// MFM words as the bytes the sector decoder reads, high byte first.
std::vector<uint8_t> GwWordBytes(const std::vector<uint16_t>& words, size_t repeats)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 2 * repeats);
    for (size_t r = 0; r < repeats; ++r) {
        for (uint16_t w : words) {
            bytes.push_back(static_cast<uint8_t>(w >> 8));
            bytes.push_back(static_cast<uint8_t>(w));
        }
    }
    return bytes;
}

std::string GwModelName(uint8_t model)
{
    switch (model) {
    case 0:
    case 1: return "F1";
    case 4: return "V4";
    case 7: return "F7";
    default: return "model " + std::to_string(model);
    }
}

}  // namespace

GreaseweazleDevice::GreaseweazleDevice(int fd, std::string port, int unit, std::shared_ptr<StopSignal> stop)
    : m_fd(fd), m_port(std::move(port)), m_unit(unit), m_stop(std::move(stop))
{}

GreaseweazleDevice::~GreaseweazleDevice()
{
    Close();
}

std::unique_ptr<BridgeDevice> GreaseweazleDevice::Open(const std::string& port, int unit, std::string& error)
{
    return Open(port, unit, nullptr, error);
}

std::unique_ptr<BridgeDevice> GreaseweazleDevice::Open(const std::string& port, int unit,
                                                       const std::shared_ptr<StopSignal>& stop, std::string& error)
{
    if (unit < 0 || unit > 1) {
        error = "Drive " + std::to_string(unit) + " is not on a Greaseweazle's bus: the drive select must be 0 or 1.";
        return nullptr;
    }
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = port + " cannot be opened: " + std::strerror(errno) + ".";
        return nullptr;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        error = port + " is not a serial port, so no Greaseweazle can be on it.";
        return nullptr;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int saved = errno;
        ::close(fd);
        error = port + " cannot be set up as a serial port: " + std::strerror(saved) + ".";
        return nullptr;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int saved = errno;
        ::close(fd);
        error = port + " cannot be set up as a serial port: " + std::strerror(saved) + ".";
        return nullptr;
    }
    // Whatever an earlier program left in the line is not an answer to us.
    ::tcflush(fd, TCIOFLUSH);
    std::unique_ptr<GreaseweazleDevice> device(new GreaseweazleDevice(fd, port, unit, stop));
    if (!device->Handshake(error) || !device->Start(error)) {
        device->Close();
        return nullptr;
    }
    return device;
}

bool GreaseweazleDevice::Handshake(std::string& error)
{
    std::string linkError;
    uint8_t ack = 0;
    if (!Send({kGwGetInfo, 3, 0}, linkError)) {
        error = linkError;
        return false;
    }
    uint8_t head[2] = {};
    if (!Receive(head, 2, linkError)) {
        error = "Nothing on " + m_port + " answers within " + std::to_string(kAnswerTimeoutMs / 1000) +
                " seconds: is a Greaseweazle connected there?";
        return false;
    }
    ack = head[1];
    if (head[0] != kGwGetInfo || ack != kGwAckOkay) {
        m_broken = true;
        error = "The device on " + m_port + " answers, but not as a Greaseweazle does.";
        return false;
    }
    uint8_t info[32] = {};
    if (!Receive(info, sizeof(info), linkError)) {
        error = "The device on " + m_port + " stopped in the middle of its first answer: it is no Greaseweazle.";
        return false;
    }
    const int major = info[0];
    const int minor = info[1];
    const bool mainFirmware = info[2] != 0;
    const uint8_t maxCommand = info[3];
    m_sampleFreq = GwLe32(info + 4);
    const std::string version = "v" + std::to_string(major) + "." + std::to_string(minor);
    if (!mainFirmware) {
        error = "The Greaseweazle on " + m_port + " is running its update loader (firmware " + version +
                "), not its main firmware: finish the firmware update or restart the device.";
        return false;
    }
    if (major < kGwOldestMajor || (major == kGwOldestMajor && minor < kGwOldestMinor) ||
        maxCommand < kGwNeededMaxCommand) {
        error = "The Greaseweazle on " + m_port + " has firmware " + version +
                ", which is too old for live drives: update its firmware.";
        return false;
    }
    // A sample clock outside 1-1000 MHz is not one any model has.
    if (m_sampleFreq < 1000000u || m_sampleFreq > 1000000000u) {
        error = "The Greaseweazle on " + m_port + " reports a sample clock of " + std::to_string(m_sampleFreq) +
                " Hz, which this program cannot use.";
        return false;
    }
    m_name = "Greaseweazle " + GwModelName(info[8]) + " " + version;
    return true;
}

bool GreaseweazleDevice::Start(std::string& error)
{
    return Expect({kGwSetBusType, 3, kGwBusIbmPc}, error) && SelectAndSpin(error) && Position(0, 0, error);
}

std::string GreaseweazleDevice::Name() const
{
    return m_name;
}

bool GreaseweazleDevice::Broken(std::string& error, const std::string& sentence)
{
    m_broken = true;
    error = sentence;
    return false;
}

bool GreaseweazleDevice::Send(const std::vector<uint8_t>& bytes, std::string& error)
{
    if (m_fd < 0) {
        error = "The Greaseweazle on " + m_port + " is closed.";
        return false;
    }
    if (m_broken) {
        error = "The Greaseweazle on " + m_port + " stopped answering earlier: detach the drive and attach it again.";
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            switch (WaitForPort(POLLOUT)) {
            case Wait::Ready: continue;
            case Wait::Silent: return Broken(error, "The Greaseweazle on " + m_port + " stopped taking data.");
            case Wait::Stopped: return Broken(error, "The Greaseweazle on " + m_port + " was let go.");
            case Wait::Failed:
                return Broken(error,
                              "The Greaseweazle on " + m_port + " cannot be written to: " + std::strerror(errno) + ".");
            }
        }
        return Broken(error, "The Greaseweazle on " + m_port + " went away: " + std::strerror(errno) + ".");
    }
    return true;
}

GreaseweazleDevice::Wait GreaseweazleDevice::WaitForPort(short events)
{
    const bool stoppable = m_stop != nullptr && !m_closing;
    const int timeoutMs = m_closing ? kClosingTimeoutMs : kAnswerTimeoutMs;
    // Without a descriptor for the signal, the wait is cut into slices that look at the flag.
    const bool sliced = stoppable && m_stop->Fd() < 0;
    constexpr int kSliceMs = 50;
    int waited = 0;
    for (;;) {
        if (stoppable && m_stop->Raised()) return Wait::Stopped;
        pollfd fds[2] = {{m_fd, events, 0}, {stoppable ? m_stop->Fd() : -1, POLLIN, 0}};
        const int slice = sliced ? std::min(kSliceMs, timeoutMs - waited) : timeoutMs;
        const int ready = ::poll(fds, 2, slice);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (stoppable && (fds[1].revents != 0 || m_stop->Raised())) return Wait::Stopped;
        if (fds[0].revents != 0) return Wait::Ready;
        waited += slice;
        if (!sliced || waited >= timeoutMs) return Wait::Silent;
    }
}

bool GreaseweazleDevice::Receive(uint8_t* data, size_t count, std::string& error)
{
    if (m_fd < 0) {
        error = "The Greaseweazle on " + m_port + " is closed.";
        return false;
    }
    size_t done = 0;
    while (done < count) {
        switch (WaitForPort(POLLIN)) {
        case Wait::Ready: break;
        case Wait::Silent:
            if (m_closing)
                return Broken(error, "The Greaseweazle on " + m_port + " stopped answering as it was let go.");
            return Broken(error, "The Greaseweazle on " + m_port + " stopped answering (nothing for " +
                                     std::to_string(kAnswerTimeoutMs / 1000) + " seconds).");
        case Wait::Stopped: return Broken(error, "The Greaseweazle on " + m_port + " was let go.");
        case Wait::Failed:
            return Broken(error, "The Greaseweazle on " + m_port + " cannot be read: " + std::strerror(errno) + ".");
        }
        const ssize_t n = ::read(m_fd, data + done, count - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        return Broken(error, "The Greaseweazle on " + m_port + " went away" +
                                 (n < 0 ? std::string(": ") + std::strerror(errno) + "." : std::string(".")));
    }
    return true;
}

bool GreaseweazleDevice::Command(const std::vector<uint8_t>& command, uint8_t& ack, std::string& error)
{
    uint8_t answer[2] = {};
    if (!Send(command, error) || !Receive(answer, 2, error)) {
        return false;
    }
    if (answer[0] != command[0]) {
        return Broken(error, "The Greaseweazle on " + m_port + " answered out of step (command " +
                                 std::to_string(command[0]) + " got an answer to " + std::to_string(answer[0]) + ").");
    }
    ack = answer[1];
    return true;
}

bool GreaseweazleDevice::Expect(const std::vector<uint8_t>& command, std::string& error)
{
    uint8_t ack = 0;
    if (!Command(command, ack, error)) {
        return false;
    }
    if (ack != kGwAckOkay) {
        error = AckSentence(command[0], ack);
        return false;
    }
    return true;
}

std::string GreaseweazleDevice::AckSentence(uint8_t command, uint8_t ack) const
{
    const std::string who = "The Greaseweazle on " + m_port;
    switch (ack) {
    case kGwAckBadCommand: return who + " refused command " + std::to_string(command) + ".";
    case kGwAckNoIndex: return who + " sees no index pulse: is a disk in the drive?";
    case kGwAckNoTrack0:
        return who + ": Failed to find track 0 on drive " + std::to_string(m_unit) +
               ". Check the drive select setting and the cable.";
    case kGwAckFluxOverflow: return who + " could not keep up with the flux it read (flux overflow).";
    case kGwAckFluxUnderflow: return who + " ran out of flux to write (flux underflow).";
    case kGwAckWriteProtected: return "The disk in the drive is write-protected.";
    case kGwAckNoUnit: return who + " has no drive selected.";
    case kGwAckNoBus: return who + " has no bus type set.";
    case kGwAckBadUnit: return who + " has no drive " + std::to_string(m_unit) + ".";
    case kGwAckBadPin: return who + " has no such pin.";
    case kGwAckBadCylinder: return who + " cannot seek to that cylinder.";
    default:
        return who + " answered command " + std::to_string(command) + " with error code " + std::to_string(ack) + ".";
    }
}

bool GreaseweazleDevice::GetPin(uint8_t pin, bool& high, bool& supported, std::string& error)
{
    uint8_t ack = 0;
    if (!Command({kGwGetPin, 3, pin}, ack, error)) {
        return false;
    }
    if (ack == kGwAckBadPin) {
        supported = false;
        return true;
    }
    if (ack != kGwAckOkay) {
        error = AckSentence(kGwGetPin, ack);
        return false;
    }
    uint8_t level = 0;
    if (!Receive(&level, 1, error)) {
        return false;
    }
    supported = true;
    high = level != 0;
    return true;
}

bool GreaseweazleDevice::SelectAndSpin(std::string& error)
{
    // The device turns the motor off and deselects the drive after a while without commands, so
    // every operation selects and spins up again (at once when nothing changed).
    return Expect({kGwSelect, 3, static_cast<uint8_t>(m_unit)}, error) &&
           Expect({kGwMotor, 4, static_cast<uint8_t>(m_unit), 1}, error);
}

bool GreaseweazleDevice::Position(int cylinder, int side, std::string& error)
{
    if (cylinder < 0 || cylinder > kGwLastCylinder || side < 0 || side > 1) {
        error = "Cylinder " + std::to_string(cylinder) + ", side " + std::to_string(side) + " is not on a floppy disk.";
        return false;
    }
    return Expect({kGwSeek, 3, static_cast<uint8_t>(cylinder)}, error) &&
           Expect({kGwHead, 3, static_cast<uint8_t>(side)}, error);
}

bool GreaseweazleDevice::DiskPresent(bool& present, std::string& error)
{
    if (!SelectAndSpin(error)) {
        return false;
    }
    bool high = false;
    bool supported = false;
    if (!GetPin(kGwPinDiskChange, high, supported, error)) {
        return false;
    }
    if (supported && !high) {
        // The line stays asserted after a disk goes in until the head steps: a step outward from
        // cylinder 0, which the drive ignores, clears it when a disk is there.
        uint8_t ack = 0;
        if (!Command({kGwNoClickStep, 2}, ack, error) || !GetPin(kGwPinDiskChange, high, supported, error)) {
            return false;
        }
    }
    if (supported) {
        present = high;
        return true;
    }
    // Without the disk-change line: a spinning disk gives index pulses, half a second holds two.
    Flux flux;
    if (!ReadFlux(1, m_sampleFreq / 2, flux, error)) {
        return false;
    }
    present = !flux.indexes.empty();
    return true;
}

bool GreaseweazleDevice::WriteProtected(bool& protectedDisk, std::string& error)
{
    if (!Expect({kGwSelect, 3, static_cast<uint8_t>(m_unit)}, error)) {
        return false;
    }
    bool high = true;
    bool supported = false;
    if (!GetPin(kGwPinWriteProtect, high, supported, error)) {
        return false;
    }
    if (!supported) {
        error = "The Greaseweazle on " + m_port + " cannot tell whether the disk is write-protected.";
        return false;
    }
    protectedDisk = !high;
    return true;
}

bool GreaseweazleDevice::ReadFlux(uint16_t maxIndex, uint32_t maxTicks, Flux& flux, std::string& error)
{
    uint8_t ack = 0;
    const std::vector<uint8_t> command = {kGwReadFlux,
                                          8,
                                          static_cast<uint8_t>(maxTicks),
                                          static_cast<uint8_t>(maxTicks >> 8),
                                          static_cast<uint8_t>(maxTicks >> 16),
                                          static_cast<uint8_t>(maxTicks >> 24),
                                          static_cast<uint8_t>(maxIndex),
                                          static_cast<uint8_t>(maxIndex >> 8)};
    if (!Command(command, ack, error)) {
        return false;
    }
    if (ack != kGwAckOkay) {
        error = AckSentence(kGwReadFlux, ack);
        return false;
    }
    // The stream ends with the only NUL in it: neither tick counts nor opcode arguments hold one.
    std::vector<uint8_t> stream;
    uint8_t chunk[4096];
    while (stream.empty() || stream.back() != 0) {
        if (stream.size() > kGwMaxStreamBytes) {
            return Broken(error, "The Greaseweazle on " + m_port + " sent a flux stream with no end.");
        }
        if (m_stop != nullptr && m_stop->Raised()) {
            return Broken(error, "The Greaseweazle on " + m_port + " was let go in the middle of a track read.");
        }
        const ssize_t available = ::read(m_fd, chunk, sizeof(chunk));
        if (available > 0) {
            stream.insert(stream.end(), chunk, chunk + available);
            continue;
        }
        if (available < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return Broken(error, "The Greaseweazle on " + m_port + " went away: " + std::strerror(errno) + ".");
        }
        // Nothing waiting: block (bounded) for the next byte.
        uint8_t byte = 0;
        if (!Receive(&byte, 1, error)) {
            if (m_stop == nullptr || !m_stop->Raised()) error += " It stopped in the middle of a track read.";
            return false;
        }
        stream.push_back(byte);
    }
    uint8_t status = 0;
    if (!Command({kGwGetFluxStatus, 2}, status, error)) {
        return false;
    }
    if (status != kGwAckOkay) {
        m_lastFluxStatus = status;
        error = AckSentence(kGwReadFlux, status);
        return false;
    }
    return DecodeFluxStream(stream, flux, error);
}

bool GreaseweazleDevice::DecodeFluxStream(const std::vector<uint8_t>& stream, Flux& flux, std::string& error) const
{
    const std::string bad = "The Greaseweazle on " + m_port + " sent a flux stream this program cannot read";
    uint64_t cursor = 0;
    const size_t end = stream.size() - 1;  // the terminating NUL
    for (size_t i = 0; i < end;) {
        const uint8_t b = stream[i];
        if (b == 255) {
            if (end - i < 6) {
                error = bad + " (an opcode is cut short).";
                return false;
            }
            const uint8_t op = stream[i + 1];
            const uint32_t value = GwRead28(&stream[i + 2]);
            if (op == kGwFluxOpIndex) {
                flux.indexes.push_back(cursor + value);
            } else if (op == kGwFluxOpSpace) {
                cursor += value;
            } else {
                error = bad + " (opcode " + std::to_string(op) + ").";
                return false;
            }
            i += 6;
        } else if (b < 250) {
            cursor += b;
            flux.transitions.push_back(cursor);
            i += 1;
        } else {
            if (end - i < 2) {
                error = bad + " (a tick count is cut short).";
                return false;
            }
            cursor += 250u + uint32_t(b - 250) * 255u + stream[i + 1] - 1u;
            flux.transitions.push_back(cursor);
            i += 2;
        }
    }
    return true;
}

bool GreaseweazleDevice::ReadTrack(int cylinder, int side, bool highDensity, std::vector<uint16_t>& words,
                                   std::string& error)
{
    // A drive writes a track from wherever it starts to wherever it stops, so the seam where the
    // written track meets itself (the track gap) lies anywhere, and most tracks have a sector across
    // the index pulse. Two revolutions and a bit, read from wherever the disk is, hold every
    // revolution-long stretch of the track whole: the one served starts in the track gap.
    Flux flux;
    const uint32_t readTicks = static_cast<uint32_t>(uint64_t(m_sampleFreq) * kGwReadMilliseconds / 1000);
    if (!SelectAndSpin(error) || !Position(cylinder, side, error)) {
        return false;
    }
    // A device that could not send its flux fast enough over USB may well manage the next time.
    for (int attempt = 1;; ++attempt) {
        flux = Flux{};
        m_lastFluxStatus = kGwAckOkay;
        if (ReadFlux(0, readTicks, flux, error)) {
            break;
        }
        if (m_lastFluxStatus != kGwAckFluxOverflow || attempt == kGwFluxAttempts) {
            return false;
        }
    }
    const std::string where = "cylinder " + std::to_string(cylinder) + ", side " + std::to_string(side);
    if (flux.indexes.size() < 2) {
        error = "The Greaseweazle on " + m_port + " sees no index pulse on " + where + ": is a disk in the drive?";
        return false;
    }
    const int64_t cellNs = highDensity ? 1000 : 2000;
    core::FluxCellDecoder pll(cellNs, UINT64_MAX);
    pll.Reserve(uint64_t(kGwReadMilliseconds) * 1000000 / uint64_t(cellNs) + 1024);
    const uint64_t freq = m_sampleFreq;
    const auto toNs = [freq](uint64_t ticks) { return static_cast<int64_t>(ticks * 1000000000ull / freq); };
    // The cell each index pulse falls in: the cells so far, plus the whole cells since the last
    // transition.
    std::vector<uint64_t> indexCells;
    size_t nextIndex = 0;
    int64_t previousNs = 0;
    const auto placeIndexes = [&](int64_t untilNs) {
        while (nextIndex < flux.indexes.size() && toNs(flux.indexes[nextIndex]) < untilNs) {
            const int64_t since = std::max<int64_t>(0, toNs(flux.indexes[nextIndex]) - previousNs);
            indexCells.push_back(pll.CellCount() + uint64_t((since + cellNs / 2) / cellNs));
            ++nextIndex;
        }
    };
    for (uint64_t t : flux.transitions) {
        const int64_t ns = toNs(t);
        placeIndexes(ns);
        pll.Transition(ns - previousNs);
        previousNs = ns;
    }
    placeIndexes(INT64_MAX);
    if (pll.Overflowed()) {
        error = "The Greaseweazle on " + m_port + " read more flux on " + where + " than a floppy track holds.";
        return false;
    }
    const uint64_t revolution = indexCells[1] > indexCells[0] ? indexCells[1] - indexCells[0] : 0;
    // A revolution at 300 rpm holds 100,000 double-density cells; a quarter of that is no disk track.
    if (revolution < 25000u * (highDensity ? 2u : 1u) || revolution > (uint64_t(65535) * 16)) {
        error = "The Greaseweazle on " + m_port + " read a revolution of " + std::to_string(revolution) + " cells on " +
                where + ", which is no floppy track.";
        return false;
    }
    const uint8_t* cells = pll.Cells();
    const uint64_t available = pll.CellCount();
    const uint64_t start = GapAlignedStart(cells, available, revolution).value_or(indexCells[0]);
    words.assign(static_cast<size_t>(revolution / 16), 0);
    for (size_t w = 0; w < words.size(); ++w) {
        uint16_t value = 0;
        for (unsigned b = 0; b < 16; ++b) {
            const uint64_t n = start + w * 16 + b;
            const unsigned bit = n < available ? (cells[n >> 3] >> (7 - (n & 7))) & 1u : 0u;
            value = static_cast<uint16_t>((value << 1) | bit);
        }
        words[w] = value;
    }
    return true;
}

std::optional<uint64_t> GreaseweazleDevice::GapAlignedStart(const uint8_t* cells, uint64_t count, uint64_t revolution)
{
    using core::AmigaMfmDecoder;
    const AmigaMfmDecoder::DecodedTrack track =
        AmigaMfmDecoder::DecodeTrack(cells, static_cast<size_t>((count + 7) / 8));
    // Each AmigaDOS sector header counts the sectors left before the gap: the most is the first
    // sector after the gap, the fewest the last before it.
    const AmigaMfmDecoder::DecodedSector* first = nullptr;
    const AmigaMfmDecoder::DecodedSector* last = nullptr;
    for (const auto& sector : track.sectors) {
        if (!sector.headerOk) {
            continue;
        }
        if (first == nullptr || sector.sectorsToGap > first->sectorsToGap) first = &sector;
        if (last == nullptr || sector.sectorsToGap < last->sectorsToGap) last = &sector;
    }
    // Both ends of the gap must be there: a double-density track counts its eleven sectors down to
    // one (a high-density track's 22 sectors are more than the decoder places).
    if (first == nullptr || last == nullptr || first->sectorsToGap != AmigaMfmDecoder::kSectorsPerTrack ||
        last->sectorsToGap != 1) {
        return std::nullopt;
    }
    const auto r = static_cast<int64_t>(revolution);
    const int64_t gap = ((static_cast<int64_t>(first->syncBit) - static_cast<int64_t>(last->endBit)) % r + r) % r;
    // The middle of the gap, at a place where a whole revolution from it was read.
    int64_t start = static_cast<int64_t>(first->syncBit) - gap / 2;
    while (start < 0) start += r;
    while (start > 0 && uint64_t(start) + revolution > count) start -= r;
    if (start < 0 || uint64_t(start) + revolution > count) {
        return std::nullopt;
    }
    return uint64_t(start);
}

std::vector<uint8_t> GreaseweazleDevice::EncodeFluxStream(const std::vector<uint16_t>& words, bool highDensity) const
{
    // Filler past the track's end that keeps the MFM rule (no two 1 cells side by side) at the seam.
    std::vector<uint16_t> cells = words;
    const uint16_t filler = (words.back() & 1u) != 0 ? 0x5555 : 0xAAAA;
    cells.insert(cells.end(), words.size() / kGwFillerDivisor + 8, filler);

    const double ticksPerCell = double(m_sampleFreq) * (highDensity ? 1e-6 : 2e-6);
    std::vector<uint8_t> stream;
    stream.reserve(cells.size() * 8 * 2 / 3 + 16);
    uint64_t previous = 0;
    const auto push = [&stream](uint64_t ticks) {
        if (ticks == 0) {
            return;
        }
        if (ticks < 250) {
            stream.push_back(static_cast<uint8_t>(ticks));
        } else if (ticks < 250 + 5 * 255) {
            stream.push_back(static_cast<uint8_t>(250 + (ticks - 250) / 255));
            stream.push_back(static_cast<uint8_t>(1 + (ticks - 250) % 255));
        } else {
            stream.push_back(255);
            stream.push_back(kGwFluxOpSpace);
            GwPush28(stream, static_cast<uint32_t>(std::min<uint64_t>(ticks - 249, 0x0FFFFFFF)));
            stream.push_back(249);
        }
    };
    for (size_t n = 0; n < cells.size() * 16; ++n) {
        if (((cells[n / 16] >> (15 - n % 16)) & 1u) == 0) {
            continue;
        }
        const auto at = static_cast<uint64_t>(std::llround(double(n + 1) * ticksPerCell));
        push(at - previous);
        previous = at;
    }
    // A last, sacrificial transition: the device stops writing as it loads it, so the one before
    // gets written whole.
    push(m_sampleFreq / 10000);
    stream.push_back(0);
    return stream;
}

bool GreaseweazleDevice::VerifyTrack(int cylinder, int side, const std::vector<uint16_t>& written,
                                     const std::vector<uint16_t>& readBack, std::string& error) const
{
    using core::AmigaMfmDecoder;
    const std::vector<uint8_t> mine = GwWordBytes(written, 1);
    // Twice round, so a sector across the point where the read began is whole once.
    const std::vector<uint8_t> theirs = GwWordBytes(readBack, 2);
    const AmigaMfmDecoder::DecodedTrack wrote = AmigaMfmDecoder::DecodeTrack(mine.data(), mine.size());
    const AmigaMfmDecoder::DecodedTrack read = AmigaMfmDecoder::DecodeTrack(theirs.data(), theirs.size());
    const std::string where = "cylinder " + std::to_string(cylinder) + ", side " + std::to_string(side);
    for (const auto& sector : wrote.sectors) {
        if (!sector.valid) {
            continue;
        }
        const auto match = std::find_if(read.sectors.begin(), read.sectors.end(), [&sector](const auto& other) {
            return other.valid && other.sector == sector.sector && other.track == sector.track &&
                   other.data == sector.data;
        });
        if (match == read.sectors.end()) {
            error = "The write of " + where + " did not read back as written: sector " + std::to_string(sector.sector) +
                    " differs. The track on the disk may be damaged now.";
            return false;
        }
    }
    return true;
}

bool GreaseweazleDevice::WriteTrack(int cylinder, int side, bool highDensity, const std::vector<uint16_t>& words,
                                    std::string& error)
{
    if (words.empty()) {
        error = "There is nothing to write to cylinder " + std::to_string(cylinder) + ".";
        return false;
    }
    bool protectedDisk = true;
    if (!WriteProtected(protectedDisk, error)) {
        return false;
    }
    if (protectedDisk) {
        error = AckSentence(kGwWriteFlux, kGwAckWriteProtected);
        return false;
    }
    if (!SelectAndSpin(error) || !Position(cylinder, side, error)) {
        return false;
    }
    const std::vector<uint8_t> stream = EncodeFluxStream(words, highDensity);
    // A device that ran dry while the flux came over USB writes the whole track again next time.
    for (int attempt = 1;; ++attempt) {
        // From one index pulse to the next: the whole track, and nothing of the next revolution.
        if (!Expect({kGwWriteFlux, 4, 1, 1}, error) || !Send(stream, error)) {
            return false;
        }
        uint8_t status = 0;
        uint8_t ack = 0;
        if (!Receive(&status, 1, error) || !Command({kGwGetFluxStatus, 2}, ack, error)) {
            return false;
        }
        const uint8_t outcome = status != kGwAckOkay ? status : ack;
        if (outcome == kGwAckOkay) {
            break;
        }
        if (outcome != kGwAckFluxUnderflow || attempt == kGwFluxAttempts) {
            error = AckSentence(kGwWriteFlux, outcome);
            return false;
        }
    }
    std::vector<uint16_t> readBack;
    if (!ReadTrack(cylinder, side, highDensity, readBack, error)) {
        error = "The write of cylinder " + std::to_string(cylinder) + " could not be checked: " + error;
        return false;
    }
    return VerifyTrack(cylinder, side, words, readBack, error);
}

void GreaseweazleDevice::Close()
{
    if (m_fd < 0) {
        return;
    }
    // Only a device that answered as a Greaseweazle, and still answers, is told to stop the drive;
    // it is given little time for that, stop signal or not.
    if (!m_broken && !m_name.empty()) {
        m_closing = true;
        std::string ignored;
        uint8_t ack = 0;
        if (Command({kGwMotor, 4, static_cast<uint8_t>(m_unit), 0}, ack, ignored)) {
            Command({kGwDeselect, 2}, ack, ignored);
        }
    }
    // Whatever is still on its way either way is dropped, so the close does not wait for the line.
    ::tcflush(m_fd, TCIOFLUSH);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace vsl::builtin
