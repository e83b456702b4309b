#pragma once
// Puts a disk image onto a real floppy through a Greaseweazle board, and runs the board's measuring
// commands (info, bandwidth, rpm). The board is driven by its host tool `gw`, run as a child process
// on a worker thread of this object; its output is turned into a state, a progress fraction, a status
// line, a per-track state table and an output log that the Floppy Disk I/O window polls once a frame.
// Formatting is a write of a blank image. One job at a time.
//
// Threading: every public call comes from the UI thread. `state` may be read at any time without the
// lock; progress and output are copies taken under the object's mutex. The worker never holds the
// mutex while the tool runs.
//
// States (WriteState):
//   Idle/Done/Error/Cancelled --Start or a measuring command--> Starting
//   Starting  --tool launched--> Running      Starting --no temporary image / board busy--> Error
//   Running   --"Verif" in a write's output--> Verifying
//   Running/Verifying --tool returned--> Done or Error
//   Starting/Running/Verifying --Cancel--> Cancelled (a cancelled measuring command ends in Error)

#include "app/services/Subprocess.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::core {

struct WriteConfig {
    std::string imagePath;                  // written when imageData is empty
    std::string drive = "A";                // after --drive, verbatim
    std::string format = "amiga.amigados";  // after --format, verbatim; "_hd" formats have 22 sectors a track
    bool verify = true;
    bool skipEmptyTracks = false;  // write only cylinders holding a non-zero block
    bool preErase = false;
    bool eraseEmpty = false;
    std::vector<bool> zeroBlocks;    // per 512-byte block: all zero
    std::vector<uint8_t> imageData;  // when not empty, written through a temporary image
};

enum class WriteState : int32_t {
    Idle = 0,
    Starting = 1,
    Running = 2,
    Verifying = 3,
    Done = 4,
    Error = 5,
    Cancelled = 6
};

enum class WriteTrackState : uint32_t {
    Pending = 0,
    Writing = 1,
    Written = 2,
    Verifying = 3,
    Verified = 4,
    Failed = 5,
    Skipped = 6
};

struct WriteProgress {
    int32_t currentTrack = 0;
    int32_t totalTracks = 160;
    float progress = 0.0f;
    std::string status;
    std::vector<uint32_t> trackStates;  // WriteTrackState per track (cylinder * 2 + head)
};

class GreaseweazelWriter {
public:
    static constexpr int kCylinders = 80;
    static constexpr int kTracks = 160;

    GreaseweazelWriter();
    ~GreaseweazelWriter();
    GreaseweazelWriter(const GreaseweazelWriter&) = delete;
    GreaseweazelWriter& operator=(const GreaseweazelWriter&) = delete;

    std::atomic<WriteState> state{WriteState::Idle};

    void Start(const WriteConfig& config);
    void RunInfo();
    void RunBandwidth();
    void RunRPM(const std::string& drive);
    void Cancel();
    bool IsBusy() const;

    WriteProgress GetProgress() const;
    std::string GetOutput() const;

    // "c=" and the runs of cylinders holding a non-zero block ("c=0-3,7,10-79"); empty when none does.
    // Blocks beyond the end of the list count as zero.
    std::string BuildTrackRanges(const std::vector<bool>& zeroBlocks, int sectorsPerTrack) const;

    int RunGwProcess(const std::vector<std::string>& args, const std::function<void(const std::string&)>& onLine);
    void CleanupTempFile();

    // Waits for the worker of the last job to end (tests and shutdown).
    void Wait();

private:
    void RunWrite(WriteConfig config);
    void RunMeasure(std::vector<std::string> args, std::string doneStatus);
    void StartMeasure(std::vector<std::string> args, const std::string& startStatus, std::string doneStatus);
    void ParseOutputLine(const std::string& line);
    void FailToStart(const std::string& message);

    mutable std::mutex m_mutex;
    WriteProgress m_progress;
    std::string m_output;
    bool m_errorDetected = false;
    std::string m_tempPath;
    std::thread m_worker;
    Subprocess m_process;
};

}  // namespace vsl::core
