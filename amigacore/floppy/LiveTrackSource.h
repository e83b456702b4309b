#pragma once
// The tracks of one live floppy device, as an emulated drive takes them: the device is opened, read
// and written on a worker thread of this object's own (a device answers in tens to hundreds of
// milliseconds), and every track it has read is kept whole in a cache the drive copies from. A track
// the drive asks for and does not find is read first; with read-ahead the neighbouring tracks follow
// while the device is otherwise idle. A write the guest makes is served from at once and sent to the
// device; when the device refuses it the track goes back to what the device last read.
//
// Threads: the emulation thread calls everything but the worker's own loop; the mutex guards the
// cache, the pending requests, the disk state and the texts. `Generation` is an atomic counter the
// drive compares without the lock to see whether anything changed.
//
// States of the worker:
//   opening --(device opens)--> serving --(Stop)--> closing --> finished
//   opening --(device refuses)--> finished (Opened() false, Message() says why)
//   opening --(Stop)--> finished
// Stop raises the device's stop signal, which cuts short whatever the device is doing (a track read
// that trickles in, an open that waits for an answer), unless the guest's writes are still on their
// way: those are written first, and the signal is raised once they are.

#include "amigacore/floppy/BridgeDevice.h"
#include "amigacore/floppy/StopSignal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vsl::builtin {

class LiveTrackSource {
public:
    static constexpr int kTracks = 2 * 84;

    enum class Mode : int { Fast = 0, Compatible = 1, TurboAmigaDos = 2, Stalling = 3 };

    struct Options {
        Mode mode = Mode::Fast;
        bool readAhead = true;
        bool smartSpeed = true;
        bool allowWrites = false;
        bool highDensity = false;
    };

    // Opens the device (on the worker thread) with the signal that Stop raises; null and a sentence
    // when it cannot.
    using Opener =
        std::function<std::unique_ptr<BridgeDevice>(const std::shared_ptr<StopSignal>& stop, std::string& error)>;

    // Starts the worker, which opens the device at once. `driver` names the driver in messages.
    LiveTrackSource(Opener opener, const Options& options, std::string driver);
    // Stops the worker and waits for it (the device is closed), unless it was abandoned.
    ~LiveTrackSource();
    LiveTrackSource(const LiveTrackSource&) = delete;
    LiveTrackSource& operator=(const LiveTrackSource&) = delete;

    // Asks the worker to close the device and end, without waiting; the guest's writes still on
    // their way are written first.
    void Stop();
    // The worker has ended.
    bool Finished() const { return finished_.load(); }
    // Waits at most `timeoutMs` for the worker to end; true when it has.
    bool WaitUntilFinished(int timeoutMs);
    // Lets the worker end by itself: the object must then be left alone, never destroyed, since the
    // worker may still use it.
    void Abandon();
    // The guest's writes not yet answered by the device (waiting or being written).
    bool WritesOutstanding() const;
    // Counts the device's answers to writes, taken or refused.
    uint64_t WritesAnswered() const;
    // Waits at most `timeoutMs` for the device to answer a write after the `answered`-th, or for the
    // writes to be out; false when it stayed silent all that time.
    bool WaitForWriteAnswer(uint64_t answered, int timeoutMs);
    // The tracks whose last write the device has not confirmed: refused, still on their way, or
    // dropped when the disk left the drive.
    std::vector<int> UnconfirmedWrites() const;
    // The tracks whose writes were dropped because the disk left the drive before they were out (or
    // whose last write its device had refused), since the last call.
    std::vector<int> TakeDroppedWrites();

    const Options& Settings() const { return options_; }
    bool Opened() const { return opened_.load(); }
    bool DiskPresent() const;
    // The write-protect line the guest sees: on while writes are not allowed, else the disk's tab.
    bool GuestWriteProtected() const;
    // The device's own name once open (empty before), and the latest message (empty when none).
    std::string Name() const;
    std::string Message() const;
    // Counts every change of the cache or the disk; `DiskChanges` counts disks taken out or put in.
    uint32_t Generation() const { return generation_.load(); }
    uint32_t DiskChanges() const;

    // Copies a track (0 to kTracks - 1, cylinder * 2 + side) that the cache holds and answers true;
    // otherwise asks the worker for it first and answers false.
    bool Fetch(int track, std::vector<uint16_t>& words);
    // Waits at most `timeoutMs` for the track to be in the cache (a device that fails does not keep the
    // caller longer). True when it is.
    bool WaitForTrack(int track, int timeoutMs);
    // The track the drive asked for and the device has still to read (not failed since the last
    // poll, a disk in the drive, the worker serving); -1 when none. Tracks read ahead do not count.
    int OutstandingRead() const;
    // The guest wrote a revolution to a track: served from now on, and written to the device.
    void Write(int track, std::vector<uint16_t> words);

    // Where the emulated head is (for the status).
    void SetCylinder(int cylinder) { cylinder_.store(cylinder); }
    int Cylinder() const { return cylinder_.load(); }

private:
    struct Track {
        bool cached = false;
        std::vector<uint16_t> words;
        bool writing = false;  // `words` is what the guest wrote, on its way to the device
        std::vector<uint16_t> before;
        bool beforeCached = false;
        uint64_t failedAt = 0;  // the poll round of the last failed read; 0 when none
    };

    void Run();
    // The next track to read: the one asked for, else a neighbour of it when reading ahead; -1 for none.
    int NextRead() const;
    void Poll(BridgeDevice& device);
    void Fail(const std::string& error);

    const Options options_;
    const std::string driver_;
    Opener opener_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable arrived_;
    bool stop_ = false;
    bool writing_ = false;  // the worker is writing a track
    int writingTrack_ = -1;
    uint64_t writesAnswered_ = 0;
    std::set<int> refused_;  // tracks whose last write the device refused
    std::set<int> dropped_;  // tracks unconfirmed when the disk left the drive, not yet taken
    const std::shared_ptr<StopSignal> signal_ = std::make_shared<StopSignal>();
    std::vector<Track> tracks_ = std::vector<Track>(kTracks);
    int wanted_ = -1;
    std::map<int, std::vector<uint16_t>> writes_;
    bool present_ = false;
    bool protected_ = true;
    uint32_t diskChanges_ = 0;
    uint64_t round_ = 1;
    std::string name_;
    std::string message_;

    std::atomic<bool> opened_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint32_t> generation_{0};
    std::atomic<int> cylinder_{0};
    std::thread worker_;
};

}  // namespace vsl::builtin
