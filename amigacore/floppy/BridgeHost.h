#pragma once
// The core's side of live floppy drives: per drive DF0-DF3, the bridge configuration the frontend
// sent ("[type|flags|port|mode|density]"), opened at the next vertical blank, and the status record
// the frontend reads back. The drivers are listed in the order the type counts them; each has an
// opener when this core carries it. A driver this core does not carry leaves its drive assigned and
// unopened, with a status message that says so. A carried one opens its device on a worker thread of
// the drive's own (a `LiveTrackSource`), which then serves the emulated drive's tracks; the emulated
// drive keeps whatever image it holds aside until the device is released.
//
// Emulation thread (the frontend's UI thread). A released device finishes closing on its worker; the
// host collects it at a later vertical blank. `Shutdown` first waits for the guest's writes still on
// their way, for as long as each device answers them (every answer, taken or refused, starts the
// wait again); a device silent for kWriteAnswerMs about a write is given up, and the tracks whose
// writes no device confirmed are named in `Unconfirmed`. It then waits for the closes a moment only:
// a worker that has not ended by then (its device still sends, or the system holds it in a call) is
// left to end by itself, and the code it runs stays loaded until the process ends. A port is opened
// once: a drive configured for a port that a released device still holds opens at the first vertical
// blank after that device is closed.

#include "amigacore/floppy/BridgeDevice.h"
#include "amigacore/floppy/LiveTrackSource.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vsl::builtin {

class BridgeHost {
public:
    // The frontend's 340-byte status record.
    struct Status {
        int32_t states[4];  // attached, device open, disk in the drive, disk write-protected
        int32_t cylinder;
        char name[64];
        char message[256];
    };
    static_assert(sizeof(Status) == 340);

    struct Settings {
        int type = 0;
        int flags = 0;
        std::string port;
        int mode = 0;
        int density = 0;
    };

    // Opens a driver's device on a port for one drive on its cable (0-5); null and a sentence when
    // the device does not answer.
    // `stop` is raised when the drive is let go: the opener's waits for the device end then.
    using Opener = std::function<std::unique_ptr<BridgeDevice>(
        const std::string& port, int unit, const std::shared_ptr<StopSignal>& stop, std::string& error)>;

    // How long `Shutdown` waits in all for the released devices to close once their writes are out.
    static constexpr int kShutdownWaitMs = 250;
    // How long a device may leave a write unanswered before `Shutdown` gives its writes up: longer
    // than a driver's own wait for an answer (a Greaseweazle's is ten seconds a step).
    static constexpr int kWriteAnswerMs = 60000;

    static const std::vector<std::string>& Drivers();
    // The driver entry that writes to the disk only with the "allow writes" flag (64); the others
    // follow the disk's write-protect tab.
    static constexpr int kBufferedXCopy = 4;
    // Per driver, its opener; an empty one for a driver this core does not carry.
    static std::vector<Opener> BuiltInOpeners();
    // The flags' drive-select bits (2, 16 and 32) as the drive on the cable, 0-5.
    static int UnitOf(int flags);
    static LiveTrackSource::Options OptionsOf(const Settings& settings);

    BridgeHost();
    ~BridgeHost();
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    // Replaces a driver's opener (a test's device, say); an empty one makes the driver not carried.
    void SetOpener(int type, Opener opener);
    // Parses the configuration text; false for anything else.
    static bool ParseConfig(const std::string& text, Settings& settings);
    // This computer's serial devices a floppy controller shows up as (ttyACM*, ttyUSB*), sorted, then
    // their names by the device's identity under serial/by-id, sorted.
    static std::vector<std::string> HostPorts(const std::string& devFolder = "/dev");

    // Newline-separated into `buffer` (NUL-terminated); -1 when it does not fit.
    static int FillList(const std::vector<std::string>& items, char* buffer, int capacity);

    // False for a drive above 3, a text that does not parse, an unknown driver or a port another
    // drive of this core uses.
    bool Configure(unsigned drive, const std::string& text);
    void Clear(unsigned drive);
    bool GetStatus(unsigned drive, Status& status) const;
    // Stops every assigned drive; the number stopped. Returns once the guest's writes are answered
    // (or a device stayed silent about one for the write wait), and within kShutdownWaitMs more
    // whatever the devices do as they close.
    int Shutdown();
    // One sentence per drive whose device did not confirm every write the guest made, not yet taken:
    // from `Shutdown`, from a drive released or reassigned once its device has finished, and from a
    // drive whose disk left it with writes still waiting (empty when every write was confirmed).
    const std::vector<std::string>& Unconfirmed() const { return m_unconfirmed; }
    std::vector<std::string> TakeUnconfirmed() { return std::exchange(m_unconfirmed, {}); }
    // The write wait of `Shutdown` (kWriteAnswerMs unless a test shortens it).
    void SetWriteAnswerWait(int ms) { m_writeAnswerMs = ms; }
    // Released devices whose workers have not ended yet (those left to end by themselves included).
    int Closing() const;
    // Waits at most `timeoutMs` for the released devices to finish closing (their writes out); the
    // number still closing then.
    int WaitClosed(int timeoutMs) const;
    // Starts opening the devices configured since the last vertical blank and collects released ones,
    // naming in `Unconfirmed` those whose devices did not confirm the guest's writes.
    void VerticalBlank();
    // The opened device serving a drive, or null (none assigned, not open yet, or it failed).
    LiveTrackSource* Source(unsigned drive) const;

private:
    struct Drive {
        bool assigned = false;
        bool openRequested = false;
        Settings settings;
        std::string message;
        std::unique_ptr<LiveTrackSource> source;
    };
    struct Released {
        std::string port;
        std::unique_ptr<LiveTrackSource> source;
        unsigned drive = 0;
    };
    // A worker left to end by itself: never destroyed, since it may still run.
    struct Abandoned {
        std::string port;
        LiveTrackSource* source = nullptr;
    };
    void Release(Drive& drive);
    // A released device still holds the port.
    bool PortHeld(const std::string& port) const;

    std::array<Drive, 4> m_drives{};
    std::vector<Opener> m_openers;
    std::vector<Released> m_released;
    std::vector<Abandoned> m_abandoned;
    std::vector<std::string> m_unconfirmed;
    int m_writeAnswerMs = kWriteAnswerMs;
};

}  // namespace vsl::builtin
