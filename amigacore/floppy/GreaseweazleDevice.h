#pragma once
// A Greaseweazle USB floppy controller on a serial port, opened as the live device of one drive.
//
// The controller speaks a command protocol over its raw serial line: a command is its number, its
// length and its arguments; the answer is the command number and an acknowledgement code, then the
// result, if any. Flux comes and goes as a byte stream of sample-clock tick counts ended by a NUL.
// Reads of tracks take two revolutions and serve one, from the middle of the track gap, as MFM cells
// made by the shared flux decoder;
// writes go out at the nominal cell width from one index to the next and are read back and checked.
//
// Every wait for the device is bounded (kAnswerTimeoutMs without a byte) and ends at once when the
// stop signal it was opened with is raised, whatever the device is sending. A device that stops
// answering, answers out of step or is let go in the middle of an answer leaves the line in an
// unknown state: from then on every call refuses with a sentence instead of talking to it again.
//
// Threading: one thread at a time (the bridge host's worker); the calls block for as long as the
// drive takes (a revolution is 200 ms, a spin-up most of a second). The stop signal is raised from
// any thread.

#include "amigacore/floppy/BridgeDevice.h"
#include "amigacore/floppy/StopSignal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::builtin {

class GreaseweazleDevice final : public BridgeDevice {
public:
    // How long the device may stay silent while this side waits for an answer; a seek across the
    // disk with the motor spinning up takes under two seconds.
    static constexpr int kAnswerTimeoutMs = 10000;
    // How long the device may stay silent while it is told to stop its motor as it is let go.
    static constexpr int kClosingTimeoutMs = 500;

    // Opens the controller on `port` and its drive `unit` (0 or 1 on the IBM PC bus), spins the motor
    // up and finds track 0. Null and a sentence when the port is not there or not a serial port, when
    // nothing answers, when what answers is not a Greaseweazle, or when its firmware cannot be used.
    // `stop`, when given, ends every wait for the device at once once raised (the open included).
    static std::unique_ptr<BridgeDevice> Open(const std::string& port, int unit,
                                              const std::shared_ptr<StopSignal>& stop, std::string& error);
    static std::unique_ptr<BridgeDevice> Open(const std::string& port, int unit, std::string& error);

    ~GreaseweazleDevice() override;

    std::string Name() const override;
    bool DiskPresent(bool& present, std::string& error) override;
    bool WriteProtected(bool& protectedDisk, std::string& error) override;
    bool ReadTrack(int cylinder, int side, bool highDensity, std::vector<uint16_t>& words, std::string& error) override;
    bool WriteTrack(int cylinder, int side, bool highDensity, const std::vector<uint16_t>& words,
                    std::string& error) override;
    void Close() override;

private:
    // A read's flux in sample ticks from the start of the read: every transition, every index pulse.
    struct Flux {
        std::vector<uint64_t> transitions;
        std::vector<uint64_t> indexes;
    };

    GreaseweazleDevice(int fd, std::string port, int unit, std::shared_ptr<StopSignal> stop);

    enum class Wait { Ready, Silent, Stopped, Failed };
    // Waits for the port to be ready for `events`, the stop signal or the timeout, whichever first.
    Wait WaitForPort(short events);

    bool Handshake(std::string& error);
    bool Start(std::string& error);
    // The link: false and a sentence when the device is silent, gone or out of step.
    bool Send(const std::vector<uint8_t>& bytes, std::string& error);
    bool Receive(uint8_t* data, size_t count, std::string& error);
    // Sends a command and takes its acknowledgement code; false only when the link failed.
    bool Command(const std::vector<uint8_t>& command, uint8_t& ack, std::string& error);
    // The same, with any code but "okay" turned into a sentence.
    bool Expect(const std::vector<uint8_t>& command, std::string& error);
    // A pin's level; `supported` false when this model has no such pin.
    bool GetPin(uint8_t pin, bool& high, bool& supported, std::string& error);
    bool SelectAndSpin(std::string& error);
    bool Position(int cylinder, int side, std::string& error);
    bool ReadFlux(uint16_t maxIndex, uint32_t maxTicks, Flux& flux, std::string& error);
    bool DecodeFluxStream(const std::vector<uint8_t>& stream, Flux& flux, std::string& error) const;
    std::vector<uint8_t> EncodeFluxStream(const std::vector<uint16_t>& words, bool highDensity) const;
    // Where in the cells a revolution starting in the middle of the AmigaDOS track gap lies whole;
    // nothing when the cells hold no AmigaDOS sectors to place the gap by.
    static std::optional<uint64_t> GapAlignedStart(const uint8_t* cells, uint64_t count, uint64_t revolution);
    bool VerifyTrack(int cylinder, int side, const std::vector<uint16_t>& written,
                     const std::vector<uint16_t>& readBack, std::string& error) const;
    std::string AckSentence(uint8_t command, uint8_t ack) const;
    bool Broken(std::string& error, const std::string& sentence);

    int m_fd = -1;
    std::string m_port;
    int m_unit = 0;
    std::shared_ptr<StopSignal> m_stop;
    // Set while the motor is stopped as the device is let go: the stop signal no longer cuts waits
    // short, and they are short.
    bool m_closing = false;
    uint32_t m_sampleFreq = 0;
    std::string m_name;
    bool m_broken = false;
    // The status of the last flux read that the device reported as failed.
    uint8_t m_lastFluxStatus = 0;
};

}  // namespace vsl::builtin
