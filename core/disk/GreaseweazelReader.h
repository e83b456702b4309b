#pragma once
// Reads a real floppy through a Greaseweazle board into a disk image that fills up batch by batch.
// Each batch is one run of the host tool `gw read` over a set of cylinders; the tool writes a
// temporary image that the reader loads and deletes, and an optional second run verifies the first.
// The geometry follows the format text: a double-density Amiga disk (11 sectors a track, 901,120
// bytes) or a high-density one ("..._hd": 22 sectors a track, 1,802,240 bytes); 80 cylinders of 2
// heads either way.
//
// The in-memory block device can sit on a reader whose read is still running (a lazy mount): it
// takes single blocks from tracks already loaded and asks for the cylinders it lacks, which go to the
// front of the queue. The sweep over the disk runs in batches of a few cylinders so that such a
// request is served while the rest of the disk is still being read.
//
// Threading: Start and Cancel from the UI thread; RequestCylinder, IsTrackLoaded, IsBlockLoaded,
// CopyBlockIfLoaded, ReadSector, CopyBuffer, GetProgress, GetOutput and HasNewData from any thread.
// The mutex guards the buffer, the loaded bits, the queue, the progress record and the log; the worker
// never holds it while the tool runs or while the tracks-loaded callback runs.
//
// States (ReadState):
//   Idle/Done/Error/Cancelled --Start--> Reading
//   Reading --all tracks loaded--> Done     Reading --a batch failed / board busy--> Error
//   Reading --Cancel--> Cancelled

#include "app/services/Subprocess.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::core {

struct ReadConfig {
    std::string drive = "A";
    std::string format = "amiga.amigados";
    bool verify = false;
};

enum class ReadState : int32_t { Idle = 0, Reading = 1, Done = 2, Error = 3, Cancelled = 4 };

enum class ReadTrackState : uint32_t {
    Pending = 0,
    Queued = 1,
    Reading = 2,
    Loaded = 3,
    Verifying = 4,
    Verified = 5,
    Failed = 6
};

struct ReadProgress {
    int32_t currentCylinder = 0;
    int32_t totalCylinders = 80;
    float progress = 0.0f;  // never above 1
    std::string status;
    int32_t cylindersDone = 0;          // cylinders with both tracks loaded
    std::vector<uint32_t> trackStates;  // ReadTrackState per track (cylinder * 2 + head)
};

class GreaseweazelReader {
public:
    static constexpr int kCylinders = 80;
    static constexpr int kTracks = 160;
    static constexpr uint32_t kBlockSize = 512;
    // Cylinders one run of the tool reads while sweeping the disk.
    static constexpr size_t kSweepBatch = 10;

    GreaseweazelReader();
    ~GreaseweazelReader();
    GreaseweazelReader(const GreaseweazelReader&) = delete;
    GreaseweazelReader& operator=(const GreaseweazelReader&) = delete;

    std::atomic<ReadState> state{ReadState::Idle};

    void Start(const ReadConfig& config);
    void Cancel();
    void RequestCylinder(int cylinder);

    bool IsTrackLoaded(int track) const;
    bool IsBlockLoaded(unsigned block) const;
    bool CopyBlockIfLoaded(unsigned block, uint8_t* out) const;
    bool ReadSector(unsigned first, unsigned count, uint8_t* out) const;
    std::vector<uint8_t> CopyBuffer() const;
    ReadProgress GetProgress() const;
    std::string GetOutput() const;
    bool HasNewData();
    void SetOnTracksLoaded(std::function<void()> callback);

    // Geometry of the current (or last) read.
    uint32_t SectorsPerTrack() const { return m_sectorsPerTrack.load(); }
    uint32_t TotalBlocks() const { return SectorsPerTrack() * kTracks; }
    size_t ImageBytes() const { return size_t{TotalBlocks()} * kBlockSize; }

    // Waits for the worker to end (tests and shutdown).
    void Wait();

private:
    void RunReader();
    bool ReadCylinders(const std::vector<int>& batch);
    bool RunGwReadPass(const std::vector<int>& batch, std::vector<uint8_t>& image, const char* phase);
    void ParseOutputLine(const std::string& line, bool firstPass);
    void CleanupTempFile();
    void StopWorker();
    bool AllLoadedLocked() const;
    void Fail(const std::string& status, const std::string& logText);

    std::string m_drive = "A";
    std::string m_format = "amiga.amigados";
    bool m_verify = false;
    std::atomic<uint32_t> m_sectorsPerTrack{11};
    std::vector<uint8_t> m_buffer;
    std::vector<bool> m_loaded = std::vector<bool>(kTracks, false);
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<int> m_queue;
    std::vector<bool> m_queued = std::vector<bool>(kCylinders, false);
    std::atomic<bool> m_hasNewData{false};
    std::atomic<bool> m_stopRequested{false};
    std::thread m_worker;
    Subprocess m_process;
    ReadProgress m_progress;
    std::vector<bool> m_seenInPass = std::vector<bool>(kCylinders, false);  // live position of the running pass
    std::string m_output;
    std::string m_tempPath;
    std::function<void()> m_onTracksLoaded;
};

}  // namespace vsl::core
