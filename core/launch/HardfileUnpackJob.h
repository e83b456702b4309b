#pragma once
// One compressed hard-disk image (".hdz") unpacked for the machine on a worker thread of its own, into
// a file of the launch's private folder: written through an exclusive temporary (0600) and renamed, no
// further than the size its gzip trailer states and never past 4 GiB. The interface thread starts it,
// asks whether it has ended and takes its result; a job stopped or destroyed before its end waits for
// its worker and leaves neither the file nor a temporary behind, unless the launch kept the file.
//
// Threading: the worker writes only the file, the result and the atomics; every call is the starting
// thread's.

#include "core/launch/HostDirectoryMount.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace vsl::core {

class HardfileUnpackJob {
public:
    // While this variable names a file that does not exist, a worker waits before it unpacks: a gate
    // the program's own walks hold to see the drive while it is being unpacked.
    static constexpr const char* kGateVariable = "VSL_UNPACK_GATE";

    // Starts the worker for `mount`'s image, to be unpacked into `target`.
    HardfileUnpackJob(const HostDirectoryMount& mount, std::filesystem::path target);
    ~HardfileUnpackJob();
    HardfileUnpackJob(const HardfileUnpackJob&) = delete;
    HardfileUnpackJob& operator=(const HardfileUnpackJob&) = delete;

    bool Done() const;
    // Waits for the worker's end.
    void Wait();
    // Stops the worker, waits for it and removes what it wrote.
    void Stop();
    // The unpacked image is the launch's now: the job's end leaves it in place.
    void Keep() { m_kept = true; }
    // After the end: whether `Target` holds the image, else why not (a sentence naming the drive).
    bool Succeeded() const;
    const std::string& Error() const;
    const HostDirectoryMount& Mount() const { return m_mount; }
    const std::filesystem::path& Target() const { return m_target; }
    // What the drive is doing, for the windows: "unpacking work.hdz: 12 of 40 MiB".
    std::string Progress() const;

    // Unpacks in the calling thread; false with the sentence when it cannot (or `stop` turned true).
    static bool Unpack(const HostDirectoryMount& mount, const std::filesystem::path& target,
                       const std::atomic<bool>* stop, std::atomic<uint64_t>* unpacked, std::string& error);

private:
    void Run();

    HostDirectoryMount m_mount;
    std::filesystem::path m_target;
    uint64_t m_stated = 0;  // the unpacked size the trailer states, 0 when unknown
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<uint64_t> m_unpacked{0};
    bool m_succeeded = false;
    bool m_kept = false;
    std::string m_error;
    std::thread m_thread;
};

}  // namespace vsl::core
