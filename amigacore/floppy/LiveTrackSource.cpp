/*
 * Serves an Amiga disk track by track from a drive that one worker thread owns, so callers holding
 * mutex_ touch just the cache and queues and never wait on the hardware. A fetch that misses
 * records the wanted track and wakes the worker, which reads it, turns it to the sync word and
 * caches it. Written tracks go into the cache at once and into a queue the worker empties before
 * it reads anything. Between jobs the worker polls for the disk, and a change of disk empties
 * cache and queue. wake_ signals the worker; arrived_ signals those waiting for its results.
 */
#include "amigacore/floppy/LiveTrackSource.h"

#include <algorithm>
#include <chrono>

namespace vsl::builtin {

namespace {

// How often an idle device is asked whether a disk is in it and whether its tab is set.
constexpr auto kPollInterval = std::chrono::milliseconds(400);

// A revolution read from a device starts at any bit, while the disk controller finds the sync word
// only on word boundaries (the hardware finds it at any bit): the words are turned, as the ring of
// bits they are, so that the first sync word falls on a boundary. The sectors of a track are written
// in one go, so the others fall on boundaries too.
void AlignToSync(std::vector<uint16_t>& words)
{
    const size_t bits = words.size() * 16;
    // Below two words there is nothing to align; this also keeps the modulo in bit() from dividing
    // by zero on an empty track.
    if (bits < 32) return;
    auto bit = [&](size_t at) { return (words[(at / 16) % words.size()] >> (15 - at % 16)) & 1; };
    uint32_t window = 0;
    // The scan runs 16 bits past the end, wrapping to the start, so a sync word split across the
    // end of the buffer is found too.
    for (size_t at = 0; at < bits + 16; ++at) {
        window = ((window << 1) | bit(at)) & 0xFFFF;
        if (at < 15 || window != 0x4489) continue;
        // The window ends at bit `at`, so the sync word began 15 bits earlier. Found at 36, it
        // began at bit 21, start is 5 and every new word takes its first bit 5 bits later than
        // before; the last word wraps round to bits 0 to 4 of the first.
        const size_t start = (at - 15) % 16;
        if (start == 0) return;
        std::vector<uint16_t> turned(words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            uint16_t w = 0;
            for (size_t b = 0; b < 16; ++b) w = static_cast<uint16_t>((w << 1) | bit(start + i * 16 + b));
            turned[i] = w;
        }
        words = std::move(turned);
        return;
    }
}

}  // namespace

LiveTrackSource::LiveTrackSource(Opener opener, const Options& options, std::string driver)
    : options_(options), driver_(std::move(driver)), opener_(std::move(opener))
{
    // Started in the body, not in the initialiser list, because Run uses the other members and
    // they are all constructed by now.
    worker_ = std::thread([this] { Run(); });
}

LiveTrackSource::~LiveTrackSource()
{
    // Without Abandon, the join lasts until the queued writes have been tried and the device is
    // closed.
    Stop();
    if (worker_.joinable()) worker_.join();
}

void LiveTrackSource::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Raising the signal now would cut short a write still owed to the disk. With writes
        // queued or under way it stays down, and Run raises it after the last one.
        if (writes_.empty() && !writing_) signal_->Raise();
    }
    wake_.notify_all();
    arrived_.notify_all();
}

bool LiveTrackSource::WaitUntilFinished(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_.load(); });
}

void LiveTrackSource::Abandon()
{
    // The worker goes on using this object's members once detached, so the object must stay alive
    // until Run has returned.
    if (worker_.joinable()) worker_.detach();
}

bool LiveTrackSource::WritesOutstanding() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writing_ || !writes_.empty();
}

uint64_t LiveTrackSource::WritesAnswered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writesAnswered_;
}

bool LiveTrackSource::WaitForWriteAnswer(uint64_t answered, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The caller takes `answered` from WritesAnswered() beforehand, so an answer that arrives
    // between the two calls still ends the wait. It ends as well when no write is left that could
    // be answered.
    return arrived_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] {
        return writesAnswered_ != answered || (!writing_ && writes_.empty()) || finished_.load();
    });
}

std::vector<int> LiveTrackSource::UnconfirmedWrites() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A track can be refused, dropped, queued and on its way to the device at once; the set lists
    // it a single time, in ascending order.
    std::set<int> tracks = refused_;
    tracks.insert(dropped_.begin(), dropped_.end());
    for (const auto& write : writes_) tracks.insert(write.first);
    if (writing_) tracks.insert(writingTrack_);
    return {tracks.begin(), tracks.end()};
}

std::vector<int> LiveTrackSource::TakeDroppedWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> tracks(dropped_.begin(), dropped_.end());
    dropped_.clear();
    return tracks;
}

bool LiveTrackSource::DiskPresent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // present_ keeps its last value after the device is closed, so opened_ has to be checked with
    // it.
    return opened_.load() && present_;
}

bool LiveTrackSource::GuestWriteProtected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !options_.allowWrites || protected_;
}

std::string LiveTrackSource::Name() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

std::string LiveTrackSource::Message() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return message_;
}

uint32_t LiveTrackSource::DiskChanges() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return diskChanges_;
}

bool LiveTrackSource::Fetch(int track, std::vector<uint16_t>& words)
{
    if (track < 0 || track >= kTracks) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const Track& t = tracks_[size_t(track)];
    // A hit also covers data the guest has written that the device has not confirmed yet.
    if (t.cached) {
        words = t.words;
        if (wanted_ != track) {
            wanted_ = track;  // the read-ahead follows the head
            wake_.notify_all();
        }
        return true;
    }
    if (wanted_ != track) {
        wanted_ = track;
    }
    wake_.notify_all();
    return false;
}

bool LiveTrackSource::WaitForTrack(int track, int timeoutMs)
{
    if (track < 0 || track >= kTracks) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = track;
    wake_.notify_all();
    // A failure from an earlier round does not end the wait, since the worker will try that track
    // again. With round_ at 7, a failedAt of 6 means a retry is due, while 7 means the track has
    // failed in this round and the wait returns at once.
    const uint64_t round = round_;
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        const Track& t = tracks_[size_t(track)];
        return stop_ || finished_.load() || t.cached || (t.failedAt != 0 && t.failedAt >= round) || !present_;
    });
    return tracks_[size_t(track)].cached;
}

int LiveTrackSource::OutstandingRead() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || finished_.load() || !opened_.load() || !present_ || wanted_ < 0) return -1;
    const Track& t = tracks_[size_t(wanted_)];
    // A track that failed in the current round counts as not outstanding until the next poll makes
    // it readable again.
    return !t.cached && (t.failedAt == 0 || t.failedAt < round_) ? wanted_ : -1;
}

void LiveTrackSource::Write(int track, std::vector<uint16_t> words)
{
    if (track < 0 || track >= kTracks || words.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!options_.allowWrites || protected_ || !present_) return;
        Track& t = tracks_[size_t(track)];
        if (!t.writing) {
            t.before = t.words;
            t.beforeCached = t.cached;
        }
        t.words = words;
        t.cached = true;
        t.writing = true;
        // One entry per track: a newer write replaces one still queued, so just the latest
        // contents go to the device.
        writes_[track] = std::move(words);
    }
    ++generation_;
    wake_.notify_all();
}

// Callers hold mutex_, which guards message_.
void LiveTrackSource::Fail(const std::string& error)
{
    message_ = driver_ + ": " + error;
}

// Called with mutex_ held. A failed track is skipped until Poll raises round_, so a bad track is
// retried at most once per poll instead of in a tight loop.
int LiveTrackSource::NextRead() const
{
    if (!present_ || wanted_ < 0) return -1;
    auto readable = [&](int track) {
        if (track < 0 || track >= kTracks) return false;
        const Track& t = tracks_[size_t(track)];
        return !t.cached && (t.failedAt == 0 || t.failedAt < round_);
    };
    if (readable(wanted_)) return wanted_;
    if (!options_.readAhead) return -1;
    // The other side of the cylinder, then the cylinders beside it, inwards first (where loaders go).
    const int cylinder = wanted_ / 2;
    const int side = wanted_ & 1;
    // For wanted track 50 (cylinder 25, side 0) the order is 51, 52, 53, 48, 49, 54, 55. At
    // cylinder 0 the outer neighbours come out negative and readable() turns them down.
    const int around[] = {cylinder * 2 + (side ^ 1), (cylinder + 1) * 2, (cylinder + 1) * 2 + 1, (cylinder - 1) * 2,
                          (cylinder - 1) * 2 + 1,    (cylinder + 2) * 2, (cylinder + 2) * 2 + 1};
    for (int track : around) {
        if (track / 2 >= 80) continue;  // the cylinders past the disk's last are read only when asked for
        if (readable(track)) return track;
    }
    return -1;
}

void LiveTrackSource::Poll(BridgeDevice& device)
{
    // The device is asked before the mutex is taken, so callers are not held up by a slow drive.
    // With no disk in it the tab is not asked about.
    bool present = false, protectedDisk = true;
    std::string error;
    const bool answered =
        device.DiskPresent(present, error) && (!present || device.WriteProtected(protectedDisk, error));
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised even when the device did not answer, which makes failed tracks eligible for another
    // read.
    ++round_;
    if (!answered) {
        Fail(error);
        arrived_.notify_all();
        return;
    }
    // Resetting the tracks also clears their failure marks and pending-write state, so the new
    // disk starts with nothing carried over.
    if (present != present_) {
        // A disk taken out or put in: nothing read before belongs to the disk now in the drive.
        for (Track& t : tracks_) t = Track{};
        // The guest's writes still waiting belong to the disk that left: never written to another.
        dropped_.insert(refused_.begin(), refused_.end());
        refused_.clear();
        for (const auto& write : writes_) dropped_.insert(write.first);
        if (!writes_.empty()) Fail("the disk left the drive before the guest's writes were on it.");
        writes_.clear();
        ++diskChanges_;
        ++generation_;
    }
    present_ = present;
    protected_ = present ? protectedDisk : true;
    arrived_.notify_all();
}

void LiveTrackSource::Run()
{
    std::string error;
    std::unique_ptr<BridgeDevice> device;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) {
            finished_ = true;
            arrived_.notify_all();
            return;
        }
    }
    // The opener gets the stop signal too, so that Stop can reach an open still in progress.
    device = opener_ ? opener_(signal_, error) : nullptr;
    if (!device) {
        std::lock_guard<std::mutex> lock(mutex_);
        Fail(error.empty() ? "the device cannot be opened." : error);
        ++generation_;
        finished_ = true;
        arrived_.notify_all();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = device->Name();
    }
    // The first poll comes before opened_ is set, so whoever sees the device open already finds
    // the disk state filled in.
    Poll(*device);
    opened_ = true;
    ++generation_;
    auto lastPoll = std::chrono::steady_clock::now();

    for (;;) {
        int write = -1, read = -1;
        std::vector<uint16_t> words;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto work = [&] { return stop_ || !writes_.empty() || NextRead() >= 0; };
            // The deadline counts from the last poll, not from now, so frequent wake-ups cannot
            // push the next poll back. On a timeout without work, neither write nor read is chosen
            // and the loop goes straight to the poll.
            wake_.wait_until(lock, lastPoll + kPollInterval, work);
            // What the guest wrote reaches the disk before the device is let go.
            if (stop_ && writes_.empty()) break;
            if (!writes_.empty()) {
                write = writes_.begin()->first;
                words = std::move(writes_.begin()->second);
                writes_.erase(writes_.begin());
                // Set under the same lock that takes the entry off the queue, so WritesOutstanding
                // never sees a moment when the write is in neither place.
                writing_ = true;
                writingTrack_ = write;
            } else if (!stop_) {
                read = NextRead();
            }
        }
        if (write >= 0) {
            const bool written = device->WriteTrack(write / 2, write & 1, options_.highDensity, words, error);
            std::lock_guard<std::mutex> lock(mutex_);
            writing_ = false;
            ++writesAnswered_;
            if (written)
                refused_.erase(write);
            else
                refused_.insert(write);
            // Stopped while writing: once the last write is out, nothing more is waited for.
            if (stop_ && writes_.empty()) signal_->Raise();
            Track& t = tracks_[size_t(write)];
            // If the guest wrote this track again while the device was busy, a newer entry is
            // queued; the track then stays marked as writing and that later answer settles it.
            if (writes_.count(write) == 0 && t.writing) {
                t.writing = false;
                if (!written) {
                    // The platter keeps what the device last read, and so does the cache.
                    Fail(error);
                    t.words = std::move(t.before);
                    t.cached = t.beforeCached;
                }
                t.before.clear();
                ++generation_;
            }
            arrived_.notify_all();
        } else if (read >= 0) {
            std::vector<uint16_t> got;
            const bool ok = device->ReadTrack(read / 2, read & 1, options_.highDensity, got, error) && !got.empty();
            if (ok) AlignToSync(got);
            std::lock_guard<std::mutex> lock(mutex_);
            Track& t = tracks_[size_t(read)];
            // The guest may have written this track during the read, which ran without the lock.
            // The cache then holds the newer data, and what was read is discarded.
            if (!t.cached) {
                if (ok) {
                    t.words = std::move(got);
                    t.cached = true;
                    t.failedAt = 0;
                } else {
                    Fail(error.empty() ? "the device read no data from the track." : error);
                    t.failedAt = round_;
                }
                ++generation_;
            }
            arrived_.notify_all();
        }
        // Checked after every job as well, so a long run of reads or writes does not keep a disk
        // change from being noticed.
        if (std::chrono::steady_clock::now() >= lastPoll + kPollInterval) {
            Poll(*device);
            lastPoll = std::chrono::steady_clock::now();
        }
    }
    // Closed before finished_ is set, so a successful WaitUntilFinished means the device has
    // already been let go, if one was opened.
    device->Close();
    opened_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    arrived_.notify_all();
}

}  // namespace vsl::builtin
