#include "core/disk/GreaseweazelReader.h"

#include "app/services/Logger.h"
#include "core/disk/GreaseweazelDevice.h"
#include "core/disk/import/PrivateTempDir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace vsl::core {

namespace {

std::string RangesText(const std::vector<int>& batch)
{
    std::string text;
    size_t i = 0;
    while (i < batch.size()) {
        size_t j = i;
        while (j + 1 < batch.size() && batch[j + 1] == batch[j] + 1) ++j;
        if (!text.empty()) text += ",";
        text += i == j ? fmt::format("{}", batch[i]) : fmt::format("{}-{}", batch[i], batch[j]);
        i = j + 1;
    }
    return text;
}

constexpr uint32_t Track(ReadTrackState s)
{
    return static_cast<uint32_t>(s);
}

}  // namespace

GreaseweazelReader::GreaseweazelReader() = default;

GreaseweazelReader::~GreaseweazelReader()
{
    Cancel();
    StopWorker();
    CleanupTempFile();
    GreaseweazelDevice::Release(this);
    m_onTracksLoaded = nullptr;
}

void GreaseweazelReader::StopWorker()
{
    if (!m_worker.joinable()) return;
    m_stopRequested.exchange(true);
    m_wake.notify_all();
    m_worker.join();
}

void GreaseweazelReader::Wait()
{
    if (m_worker.joinable()) m_worker.join();
}

void GreaseweazelReader::Start(const ReadConfig& config)
{
    StopWorker();
    if (!m_tempPath.empty()) CleanupTempFile();
    m_drive = config.drive;
    m_format = config.format;
    m_verify = config.verify;
    m_sectorsPerTrack.store(static_cast<uint32_t>(GreaseweazelDevice::SectorsPerTrack(config.format)));
    m_stopRequested.exchange(false);
    m_hasNewData.exchange(false);
    {
        std::lock_guard lock(m_mutex);
        m_buffer.assign(ImageBytes(), 0);
        m_loaded.assign(kTracks, false);
        m_queue.clear();
        m_queued.assign(kCylinders, false);
        m_seenInPass.assign(kCylinders, false);
        m_progress = ReadProgress{};
        m_progress.trackStates.assign(kTracks, Track(ReadTrackState::Pending));
        m_progress.status = "Starting floppy read...";
        m_output.clear();
        for (int c = 0; c < kCylinders; ++c) {
            m_queue.push_back(c);
            m_queued[static_cast<size_t>(c)] = true;
        }
    }
    std::string holder;
    if (!GreaseweazelDevice::Claim(this, "reading a disk", holder)) {
        const std::string message = "Error: the Greaseweazle is busy " + holder + "; read again when it has finished.";
        {
            std::lock_guard lock(m_mutex);
            m_progress.status = message;
            m_output += message + "\n";
        }
        state.exchange(ReadState::Error);
        return;
    }
    state.exchange(ReadState::Reading);
    m_worker = std::thread([this] { RunReader(); });
}

void GreaseweazelReader::Cancel()
{
    ReadState expected = ReadState::Reading;
    if (!state.compare_exchange_strong(expected, ReadState::Cancelled)) return;
    m_process.Cancel();
    m_wake.notify_all();
}

void GreaseweazelReader::RequestCylinder(int cylinder)
{
    if (cylinder < 0 || cylinder >= kCylinders) return;
    {
        std::lock_guard lock(m_mutex);
        const size_t c = static_cast<size_t>(cylinder);
        if (m_loaded[c * 2] && m_loaded[c * 2 + 1]) return;
        // Ahead of the sweep: whoever asked is waiting for this cylinder. One already waiting in
        // the sweep moves to the front; one asked for already stays where it is.
        if (m_queued[c]) {
            if (!m_queue.empty() && m_queue.front() == cylinder) return;
            const auto at = std::find(m_queue.begin(), m_queue.end(), cylinder);
            if (at != m_queue.end()) m_queue.erase(at);
        }
        m_queued[c] = true;
        m_queue.push_front(cylinder);
    }
    m_wake.notify_one();
}

bool GreaseweazelReader::AllLoadedLocked() const
{
    return std::all_of(m_loaded.begin(), m_loaded.end(), [](bool b) { return b; });
}

bool GreaseweazelReader::IsTrackLoaded(int track) const
{
    if (track < 0 || track >= kTracks) return false;
    std::lock_guard lock(m_mutex);
    return m_loaded[static_cast<size_t>(track)];
}

bool GreaseweazelReader::IsBlockLoaded(unsigned block) const
{
    if (block >= TotalBlocks()) return false;
    std::lock_guard lock(m_mutex);
    return m_loaded[block / SectorsPerTrack()];
}

bool GreaseweazelReader::CopyBlockIfLoaded(unsigned block, uint8_t* out) const
{
    if (block >= TotalBlocks()) return false;
    std::lock_guard lock(m_mutex);
    const size_t offset = size_t{block} * kBlockSize;
    if (!m_loaded[block / SectorsPerTrack()] || offset + kBlockSize > m_buffer.size()) return false;
    std::memcpy(out, m_buffer.data() + offset, kBlockSize);
    return true;
}

bool GreaseweazelReader::ReadSector(unsigned first, unsigned count, uint8_t* out) const
{
    std::lock_guard lock(m_mutex);
    const uint64_t end = (uint64_t{first} + count) * kBlockSize;
    if (end > m_buffer.size()) return false;
    std::memcpy(out, m_buffer.data() + uint64_t{first} * kBlockSize, size_t{count} * kBlockSize);
    return true;
}

std::vector<uint8_t> GreaseweazelReader::CopyBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer;
}

ReadProgress GreaseweazelReader::GetProgress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::string GreaseweazelReader::GetOutput() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

bool GreaseweazelReader::HasNewData()
{
    return m_hasNewData.exchange(false);
}

void GreaseweazelReader::SetOnTracksLoaded(std::function<void()> callback)
{
    m_onTracksLoaded = std::move(callback);
}

void GreaseweazelReader::RunReader()
{
    while (!m_stopRequested.load()) {
        std::vector<int> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] {
                return !m_queue.empty() || m_stopRequested.load() || state.load() == ReadState::Cancelled;
            });
            if (m_stopRequested.load() || state.load() == ReadState::Cancelled) break;
            std::set<int> chosen;
            while (!m_queue.empty() && chosen.size() < kSweepBatch) {
                const int c = m_queue.front();
                m_queue.pop_front();
                const size_t index = static_cast<size_t>(c);
                m_queued[index] = false;
                if (!(m_loaded[index * 2] && m_loaded[index * 2 + 1])) chosen.insert(c);
            }
            batch.assign(chosen.begin(), chosen.end());
            for (int c : batch) {
                m_progress.trackStates[static_cast<size_t>(c) * 2] = Track(ReadTrackState::Queued);
                m_progress.trackStates[static_cast<size_t>(c) * 2 + 1] = Track(ReadTrackState::Queued);
            }
        }
        if (!batch.empty() && !ReadCylinders(batch)) {
            std::lock_guard lock(m_mutex);
            for (int c : batch) {
                for (size_t t = static_cast<size_t>(c) * 2; t < static_cast<size_t>(c) * 2 + 2; ++t) {
                    if (m_progress.trackStates[t] != Track(ReadTrackState::Loaded))
                        m_progress.trackStates[t] = Track(ReadTrackState::Failed);
                }
            }
            ReadState reading = ReadState::Reading;
            state.compare_exchange_strong(reading, ReadState::Error);
            break;
        }
        std::lock_guard lock(m_mutex);
        if (AllLoadedLocked() && m_queue.empty()) {
            const auto failed =
                std::count(m_progress.trackStates.begin(), m_progress.trackStates.end(), Track(ReadTrackState::Failed));
            m_progress.status = failed > 0 ? fmt::format("All tracks loaded ({} failed verification)", failed)
                                           : std::string("All tracks loaded");
            m_progress.progress = 1.0f;
            m_progress.cylindersDone = kCylinders;
            ReadState reading = ReadState::Reading;
            state.compare_exchange_strong(reading, ReadState::Done);
            break;
        }
    }
    CleanupTempFile();
    GreaseweazelDevice::Release(this);
}

bool GreaseweazelReader::ReadCylinders(const std::vector<int>& batch)
{
    if (batch.empty()) return true;
    const size_t trackBytes = size_t{SectorsPerTrack()} * kBlockSize;
    std::vector<uint8_t> first;
    if (!RunGwReadPass(batch, first, "Reading")) return false;
    {
        std::lock_guard lock(m_mutex);
        for (int c : batch) {
            for (size_t t = static_cast<size_t>(c) * 2; t < static_cast<size_t>(c) * 2 + 2; ++t) {
                std::memcpy(m_buffer.data() + t * trackBytes, first.data() + t * trackBytes, trackBytes);
                m_loaded[t] = true;
                m_progress.trackStates[t] = Track(ReadTrackState::Loaded);
            }
        }
        // The count of loaded cylinders is kept apart from the live position of the tool, so a pass
        // is never counted twice and the bar never runs past the whole disk.
        int done = 0;
        for (size_t c = 0; c < static_cast<size_t>(kCylinders); ++c) done += m_loaded[c * 2] && m_loaded[c * 2 + 1];
        m_progress.cylindersDone = done;
        m_seenInPass.assign(kCylinders, false);
        m_progress.progress = std::min(1.0f, static_cast<float>(done) / kCylinders);
    }
    if (m_verify) {
        {
            std::lock_guard lock(m_mutex);
            for (int c : batch) {
                m_progress.trackStates[static_cast<size_t>(c) * 2] = Track(ReadTrackState::Verifying);
                m_progress.trackStates[static_cast<size_t>(c) * 2 + 1] = Track(ReadTrackState::Verifying);
            }
        }
        std::vector<uint8_t> second;
        const bool verified = RunGwReadPass(batch, second, "Verifying");
        if (state.load() == ReadState::Cancelled || m_stopRequested.load()) return false;
        std::lock_guard lock(m_mutex);
        for (int c : batch) {
            for (size_t t = static_cast<size_t>(c) * 2; t < static_cast<size_t>(c) * 2 + 2; ++t) {
                if (!verified) {
                    m_progress.trackStates[t] = Track(ReadTrackState::Loaded);
                } else if (std::memcmp(first.data() + t * trackBytes, second.data() + t * trackBytes, trackBytes) ==
                           0) {
                    m_progress.trackStates[t] = Track(ReadTrackState::Verified);
                } else {
                    m_progress.trackStates[t] = Track(ReadTrackState::Failed);
                    m_output += fmt::format("Verify mismatch on cylinder {} head {} (track {}) - re-read differs from "
                                            "the first read.\n",
                                            t / 2, t % 2, t);
                }
            }
        }
        if (!verified) m_output += "Warning: verify pass failed to run; keeping the initial read unverified.\n";
    }
    m_hasNewData.exchange(true);
    if (m_onTracksLoaded) m_onTracksLoaded();
    Logger::Log(LogLevel::Info, "GreaseweazelReader: Loaded {} cylinder(s), total {}/{}", batch.size(),
                GetProgress().cylindersDone, kCylinders);
    return true;
}

void GreaseweazelReader::Fail(const std::string& status, const std::string& logText)
{
    std::lock_guard lock(m_mutex);
    m_progress.status = status;
    m_output += logText;
}

bool GreaseweazelReader::RunGwReadPass(const std::vector<int>& batch, std::vector<uint8_t>& image, const char* phase)
{
    const std::string ranges = RangesText(batch);
    std::string reason;
    const auto path = PrivateTempDir::UniquePath("vsl_gw_read", ".adf", reason);
    if (!path) {
        Logger::Log(LogLevel::Error, "GreaseweazelReader: {}", reason);
        Fail("Error: Failed to read output ADF", "Error: " + reason + "\n");
        return false;
    }
    m_tempPath = path->string();
    const std::string tracks = "--tracks=c=" + ranges;
    const std::vector<std::string> args = {"gw", "read", "--drive", m_drive, "--format", m_format, tracks, m_tempPath};
    Logger::Log(LogLevel::Info, "GreaseweazelReader: Executing ({}): gw read --drive {} --format {} {} {}", phase,
                m_drive, m_format, tracks, m_tempPath);
    const bool firstPass = std::strcmp(phase, "Reading") == 0;
    {
        std::lock_guard lock(m_mutex);
        m_output += fmt::format("$ gw read --drive {} --format {} {} {}\n", m_drive, m_format, tracks, m_tempPath);
        m_progress.status = fmt::format("{} cylinder(s) {}...", phase, ranges);
    }
    const int result =
        m_process.Run(args, [this, firstPass](const std::string& line) { ParseOutputLine(line, firstPass); });

    if (state.load() == ReadState::Cancelled || m_stopRequested.load()) return false;
    if (result < 0) {
        Fail("Error: Failed to launch gw command",
             std::string("Error: Failed to launch gw command\n") + GreaseweazelDevice::kMissingToolHint + "\n");
        return false;
    }
    if (result != 0) {
        Fail(fmt::format("Error: gw exited with code {}", result),
             fmt::format("\ngw read exited with code {}\n", result));
        CleanupTempFile();
        return false;
    }
    std::ifstream in(m_tempPath, std::ios::binary | std::ios::ate);
    if (!in) {
        Fail("Error: Failed to read output ADF", "Error: Failed to open output ADF file\n");
        return false;
    }
    const std::streamoff size = in.tellg();
    const size_t expected = ImageBytes();
    if (size < 0 || static_cast<uint64_t>(size) > expected) {
        // Keeping only the first part of a larger disk and calling it loaded would lose every block
        // beyond it without a word.
        const bool dd = SectorsPerTrack() == 11;
        Fail("Error: the disk holds more than the chosen format",
             fmt::format("Error: gw wrote {} bytes, more than the {} bytes of a {} disk; choose the {} format for "
                         "this disk.\n",
                         static_cast<long long>(size), expected, dd ? "double-density" : "high-density",
                         dd ? "amiga.amigados_hd" : "matching"));
        in.close();
        CleanupTempFile();
        return false;
    }
    image.assign(expected, 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(image.data()), size);
    in.close();
    CleanupTempFile();
    return true;
}

void GreaseweazelReader::ParseOutputLine(const std::string& line, bool firstPass)
{
    std::lock_guard lock(m_mutex);
    m_output += line + "\n";
    m_progress.status = line;
    int cylinder = 0;
    int head = 0;
    if (!GreaseweazelDevice::ParseTrackLine(line, cylinder, head)) return;
    if (cylinder >= kCylinders || head > 1) return;
    m_progress.currentCylinder = cylinder;
    const size_t c = static_cast<size_t>(cylinder);
    if (firstPass && !m_seenInPass[c] && !(m_loaded[c * 2] && m_loaded[c * 2 + 1])) {
        m_seenInPass[c] = true;
        const auto seen = std::count(m_seenInPass.begin(), m_seenInPass.end(), true);
        m_progress.progress =
            std::min(1.0f, static_cast<float>(m_progress.cylindersDone + seen) / static_cast<float>(kCylinders));
    }
    const size_t t = c * 2 + static_cast<size_t>(head);
    if (m_progress.trackStates[t] != Track(ReadTrackState::Loaded) &&
        m_progress.trackStates[t] != Track(ReadTrackState::Verifying))
        m_progress.trackStates[t] = Track(ReadTrackState::Reading);
}

void GreaseweazelReader::CleanupTempFile()
{
    if (m_tempPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove(m_tempPath, ec);
    m_tempPath.clear();
}

}  // namespace vsl::core
