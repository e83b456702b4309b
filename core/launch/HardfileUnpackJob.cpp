/*
 * A compressed hard-disk image is unpacked to a target file on a worker thread, while the owner
 * polls or waits. The constructor starts Run, which calls Unpack; that streams the pieces from
 * HardfileInspector::Gunzip straight into the file being written. The stop flag and the byte
 * counter are shared atomics, and the outcome is published by setting m_done last. Unless the job
 * is marked as kept, destroying it stops the worker and deletes the target.
 */
#include "core/launch/HardfileUnpackJob.h"

#include "core/launch/HardfileInspector.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

// The largest hard-disk image a compressed one is unpacked to for the machine.
constexpr uint64_t kMostUnpackedBytes = 4ull << 30;
// The smallest file the core reads as a hard-disk image.
constexpr uint64_t kLeastImageBytes = 2048;

// Holds the worker while the gate variable names a file that is not there yet, or until it is stopped.
void WaitAtGate(const std::atomic<bool>& stop)
{
    const char* gate = std::getenv(HardfileUnpackJob::kGateVariable);
    if (gate == nullptr || *gate == '\0') return;
    // With ec passed, a failed lookup doesn't throw and counts as the file not being there yet.
    std::error_code ec;
    while (!stop.load() && !fs::exists(fs::path(gate), ec)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

// The stated size is read on the calling thread, and 0 stands for unknown. The thread starts in
// the body, once every member is constructed; it holds this, so the job must stay at its address.
HardfileUnpackJob::HardfileUnpackJob(const HostDirectoryMount& mount, fs::path target)
    : m_mount(mount), m_target(std::move(target)),
      m_stated(HardfileInspector::StatedGzipSize(mount.hardfilePath).value_or(0))
{
    m_thread = std::thread([this] { Run(); });
}

// Both branches join the thread, since destroying a joinable std::thread ends the program.
HardfileUnpackJob::~HardfileUnpackJob()
{
    if (m_kept) {
        Wait();
        return;
    }
    Stop();
}

void HardfileUnpackJob::Run()
{
    WaitAtGate(m_stop);
    std::string error;
    const bool succeeded = Unpack(m_mount, m_target, &m_stop, &m_unpacked, error);
    // A stop that arrives after the last piece still counts as failure, because Stop deletes the
    // file.
    m_succeeded = succeeded && !m_stop.load();
    m_error = error;
    // Stored last, so whoever sees it true can read m_succeeded and m_error without a race.
    m_done.store(true);
}

bool HardfileUnpackJob::Done() const
{
    return m_done.load();
}

// Can be called again after the join, when the thread is no longer joinable.
void HardfileUnpackJob::Wait()
{
    if (m_thread.joinable()) m_thread.join();
}

// The file is removed only after the join, when the worker can't write any more. Stopping a
// finished job discards its result as well.
void HardfileUnpackJob::Stop()
{
    m_stop.store(true);
    Wait();
    m_succeeded = false;
    std::error_code ec;
    fs::remove(m_target, ec);
}

bool HardfileUnpackJob::Succeeded() const
{
    // m_done is tested first, so m_succeeded isn't read while the worker may be writing it.
    return m_done.load() && m_succeeded;
}

// Read it only after Done is true or Wait has returned; until then the worker may be assigning it.
const std::string& HardfileUnpackJob::Error() const
{
    return m_error;
}

std::string HardfileUnpackJob::Progress() const
{
    const std::string name = m_mount.hardfilePath.filename().string();
    const uint64_t mib = 1 << 20;
    if (m_stated == 0) return fmt::format("unpacking {}: {} MiB", name, m_unpacked.load() / mib);
    // The stated size is rounded up and the progress down: 1500000 stated bytes show as 2 MiB.
    return fmt::format("unpacking {}: {} of {} MiB", name, m_unpacked.load() / mib, (m_stated + mib - 1) / mib);
}

bool HardfileUnpackJob::Unpack(const HostDirectoryMount& mount, const fs::path& target, const std::atomic<bool>* stop,
                               std::atomic<uint64_t>* progress, std::string& error)
{
    const std::string device = HostMountDeviceName(mount.device);
    const std::string shown = mount.hardfilePath.filename().string();
    uint64_t unpacked = 0;
    std::string why;
    // Kept outside the filler, so the messages below can tell why the unpacking failed.
    int result = HardfileInspector::kGunzipOk;
    const FileFiller fill = [&](int fd, std::string& fillError) {
        bool written = true;
        result = HardfileInspector::Gunzip(
            mount.hardfilePath.string(), kMostUnpackedBytes,
            [&](const uint8_t* piece, size_t length) {
                for (size_t done = 0; written && done < length;) {
                    // write may accept only part of a piece, so the loop goes on from there: after
                    // 400000 of 1048576 bytes, 648576 remain.
                    const ssize_t n = ::write(fd, piece + done, length - done);
                    if (n < 0 && errno == EINTR) continue;
                    written = n > 0;
                    if (written) done += size_t(n);
                }
                unpacked += length;
                if (progress != nullptr) progress->store(unpacked);
            },
            why, stop);
        if (!written) fillError = "the unpacked image could not be written: " + std::string(std::strerror(errno));
        return written && result == HardfileInspector::kGunzipOk;
    };
    SafeWriteOptions options;
    options.mode = 0600;
    options.forceMode = true;
    std::string writeError;
    // A stream of 1000 bytes can be written in full and still fail here; the file is then removed
    // below.
    if (WriteFileSafely(target, fill, options, writeError) == SafeWriteStatus::Written && unpacked >= kLeastImageBytes)
        return true;
    if (result == HardfileInspector::kGunzipStopped)
        error = fmt::format("{}: the unpacking of {} was stopped", device, shown);
    else if (result == HardfileInspector::kGunzipCannotOpen)
        error = fmt::format("{}: the compressed hard-disk image {} cannot be opened", device, shown);
    else if (result == HardfileInspector::kGunzipTooLarge)
        error = fmt::format("{}: {} unpacks to more than {} GiB", device, shown, kMostUnpackedBytes >> 30);
    else if (result == HardfileInspector::kGunzipDamaged)
        error = fmt::format("{}: the compressed hard-disk image {} is damaged: {}", device, shown, why);
    else if (!writeError.empty())
        error = fmt::format("{}: {} could not be unpacked: {}", device, shown, writeError);
    else
        error = fmt::format("{}: {} unpacks to {} bytes, which is no hard-disk image (at least 2 KiB)", device, shown,
                            unpacked);
    // A failed removal is ignored, so the caller gets the error composed above.
    std::error_code ec;
    fs::remove(target, ec);
    return false;
}

}  // namespace vsl::core
