#include "core/disk/GreaseweazelWriter.h"

#include "app/services/Logger.h"
#include "core/disk/GreaseweazelDevice.h"
#include "core/disk/import/PrivateTempDir.h"

#include <algorithm>
#include <filesystem>

namespace vsl::core {

namespace {

constexpr size_t kBlockSize = 512;

bool IsActive(WriteState s)
{
    return s == WriteState::Starting || s == WriteState::Running || s == WriteState::Verifying;
}

std::string CommandText(const std::vector<std::string>& args)
{
    std::string text = "gw";
    for (size_t i = 1; i < args.size(); ++i) text += " " + args[i];
    return text;
}

}  // namespace

GreaseweazelWriter::GreaseweazelWriter() = default;

GreaseweazelWriter::~GreaseweazelWriter()
{
    if (m_worker.joinable()) {
        if (IsActive(state.load())) {
            state.exchange(WriteState::Cancelled);
            m_process.Cancel();
        }
        m_worker.join();
    }
    CleanupTempFile();
    GreaseweazelDevice::Release(this);
}

bool GreaseweazelWriter::IsBusy() const
{
    return IsActive(state.load());
}

WriteProgress GreaseweazelWriter::GetProgress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::string GreaseweazelWriter::GetOutput() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

void GreaseweazelWriter::Wait()
{
    if (m_worker.joinable()) m_worker.join();
}

void GreaseweazelWriter::FailToStart(const std::string& message)
{
    {
        std::lock_guard lock(m_mutex);
        m_progress.status = message;
        m_output += message + "\n";
    }
    state.exchange(WriteState::Error);
}

void GreaseweazelWriter::Start(const WriteConfig& config)
{
    Wait();
    if (!m_tempPath.empty()) CleanupTempFile();
    {
        std::lock_guard lock(m_mutex);
        m_progress.currentTrack = 0;
        m_progress.totalTracks = kTracks;
        m_progress.progress = 0.0f;
        m_progress.trackStates.assign(kTracks, static_cast<uint32_t>(WriteTrackState::Pending));
        m_output.clear();
        m_errorDetected = false;
        m_progress.status = "Starting write...";
    }
    std::string holder;
    if (!GreaseweazelDevice::Claim(this, "writing a disk", holder)) {
        FailToStart("Error: the Greaseweazle is busy " + holder + "; write again when it has finished.");
        return;
    }
    state.exchange(WriteState::Starting);
    m_worker = std::thread([this, config] { RunWrite(config); });
}

void GreaseweazelWriter::RunWrite(WriteConfig config)
{
    std::string imagePath = config.imagePath;
    if (!config.imageData.empty()) {
        std::string reason;
        const auto path = PrivateTempDir::UniquePath("vsl_gw_write", ".adf", reason);
        if (!path || !PrivateTempDir::WriteExclusive(*path, config.imageData.data(), config.imageData.size(), reason)) {
            Logger::Log(LogLevel::Error, "GreaseweazelWriter: {}", reason);
            FailToStart("Error: Failed to create temp ADF file");
            GreaseweazelDevice::Release(this);
            return;
        }
        imagePath = path->string();
        m_tempPath = imagePath;
        Logger::Log(LogLevel::Info, "GreaseweazelWriter: Wrote temp ADF ({} bytes) to {}", config.imageData.size(),
                    imagePath);
    }

    // A high-density image has 22 sectors a track: judging its cylinders by 22 blocks would skip the
    // upper half of the disk.
    uint64_t imageBlocks = config.imageData.size() / kBlockSize;
    if (config.imageData.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(imagePath, ec);
        if (!ec) imageBlocks = size / kBlockSize;
    }
    const int ddBlocks = kTracks * 11;
    const int sectors = (GreaseweazelDevice::SectorsPerTrack(config.format) == 22 ||
                         config.zeroBlocks.size() > static_cast<size_t>(ddBlocks) || imageBlocks > uint64_t(ddBlocks))
                            ? 22
                            : 11;

    std::vector<std::string> args = {"gw", "write", "--drive", config.drive, "--format", config.format};
    if (!config.verify) args.emplace_back("--no-verify");
    if (config.preErase) args.emplace_back("--pre-erase");
    if (config.eraseEmpty) args.emplace_back("--erase-empty");
    if (config.skipEmptyTracks && !config.zeroBlocks.empty()) {
        const std::string ranges = BuildTrackRanges(config.zeroBlocks, sectors);
        if (!ranges.empty()) {
            args.push_back("--tracks=" + ranges);
            std::lock_guard lock(m_mutex);
            const size_t perCylinder = size_t(sectors) * 2;
            for (int c = 0; c < kCylinders; ++c) {
                bool empty = true;
                for (size_t b = size_t(c) * perCylinder; b < size_t(c + 1) * perCylinder; ++b) {
                    if (b < config.zeroBlocks.size() && !config.zeroBlocks[b]) empty = false;
                }
                if (empty) {
                    m_progress.trackStates[size_t(c) * 2] = static_cast<uint32_t>(WriteTrackState::Skipped);
                    m_progress.trackStates[size_t(c) * 2 + 1] = static_cast<uint32_t>(WriteTrackState::Skipped);
                }
            }
        }
    }
    args.push_back(imagePath);

    const std::string command = CommandText(args);
    Logger::Log(LogLevel::Info, "GreaseweazelWriter: Executing: {}", command);
    {
        std::lock_guard lock(m_mutex);
        m_output += "$ " + command + "\n";
        m_progress.status = "Starting gw write...";
    }

    int result = 1;
    WriteState expected = WriteState::Starting;
    if (state.compare_exchange_strong(expected, WriteState::Running)) {
        result = RunGwProcess(args, [this](const std::string& line) {
            if (line.find("Verif") != std::string::npos) {
                WriteState running = WriteState::Running;
                state.compare_exchange_strong(running, WriteState::Verifying);
            }
            ParseOutputLine(line);
        });
    }

    if (result < 0 && state.load() != WriteState::Cancelled) {
        std::lock_guard lock(m_mutex);
        m_progress.status = "Error: Failed to launch gw command";
        m_output += "Error: Failed to launch gw command\n";
        m_output += std::string(GreaseweazelDevice::kMissingToolHint) + "\n";
        state.exchange(WriteState::Error);
    } else if (state.load() == WriteState::Cancelled) {
        std::lock_guard lock(m_mutex);
        m_progress.status = "Write cancelled by user";
        m_output += "\nWrite cancelled by user.\n";
    } else {
        {
            std::lock_guard lock(m_mutex);
            const bool verifying = state.load() == WriteState::Verifying;
            if (result == 0 && !m_errorDetected) {
                m_progress.status = "Write complete!";
                m_progress.progress = 1.0f;
                for (uint32_t& track : m_progress.trackStates) {
                    const auto s = static_cast<WriteTrackState>(track);
                    if (s == WriteTrackState::Pending || s == WriteTrackState::Writing ||
                        s == WriteTrackState::Verifying)
                        track = static_cast<uint32_t>(verifying ? WriteTrackState::Verified : WriteTrackState::Written);
                }
                state.exchange(WriteState::Done);
            } else {
                m_progress.status = result != 0 ? fmt::format("Error: gw exited with code {}", result)
                                                : std::string("Error: gw reported failure in output");
                m_output += fmt::format("\ngw exited with code {} (error detected: {})\n", result,
                                        m_errorDetected ? "yes" : "no");
                for (uint32_t& track : m_progress.trackStates) {
                    const auto s = static_cast<WriteTrackState>(track);
                    if (s == WriteTrackState::Pending || s == WriteTrackState::Writing ||
                        s == WriteTrackState::Verifying)
                        track = static_cast<uint32_t>(WriteTrackState::Failed);
                }
                state.exchange(WriteState::Error);
            }
        }
        Logger::Log(LogLevel::Info, "GreaseweazelWriter: Finished with exit code {}", result);
    }
    GreaseweazelDevice::Release(this);
}

void GreaseweazelWriter::ParseOutputLine(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    m_output += line + "\n";
    m_progress.status = line;
    for (const char* word : {"Command Failed", "command failed", "Error:", "error:", "No Index", "FluxStatus"}) {
        if (line.find(word) != std::string::npos) m_errorDetected = true;
    }
    int cylinder = 0;
    int head = 0;
    if (!GreaseweazelDevice::ParseTrackLine(line, cylinder, head)) return;
    if (cylinder >= kCylinders || head > 1) return;
    const int track = cylinder * 2 + head;
    if (track < 0 || static_cast<size_t>(track) >= m_progress.trackStates.size()) return;
    m_progress.currentTrack = track;
    const bool verifying = state.load() == WriteState::Verifying;
    const auto from = verifying ? WriteTrackState::Verifying : WriteTrackState::Writing;
    const auto to = verifying ? WriteTrackState::Verified : WriteTrackState::Written;
    for (uint32_t& s : m_progress.trackStates) {
        if (s == static_cast<uint32_t>(from)) s = static_cast<uint32_t>(to);
    }
    m_progress.trackStates[static_cast<size_t>(track)] = static_cast<uint32_t>(from);
    m_progress.progress = std::min(1.0f, static_cast<float>(track + 1) / static_cast<float>(m_progress.totalTracks));
}

std::string GreaseweazelWriter::BuildTrackRanges(const std::vector<bool>& zeroBlocks, int sectorsPerTrack) const
{
    if (sectorsPerTrack <= 0) return {};
    const size_t s = static_cast<size_t>(sectorsPerTrack);
    const auto holdsData = [&](size_t first) {
        for (size_t b = first; b < first + s; ++b) {
            if (b < zeroBlocks.size() && !zeroBlocks[b]) return true;
        }
        return false;
    };
    std::string runs;
    int runStart = -1;
    const auto closeRun = [&](int last) {
        if (runStart < 0) return;
        if (!runs.empty()) runs += ",";
        runs += runStart == last ? fmt::format("{}", last) : fmt::format("{}-{}", runStart, last);
        runStart = -1;
    };
    for (int c = 0; c < kCylinders; ++c) {
        const size_t first = static_cast<size_t>(c) * 2 * s;
        if (holdsData(first) || holdsData(first + s)) {
            if (runStart < 0) runStart = c;
        } else {
            closeRun(c - 1);
        }
    }
    closeRun(kCylinders - 1);
    return runs.empty() ? std::string() : "c=" + runs;
}

int GreaseweazelWriter::RunGwProcess(const std::vector<std::string>& args,
                                     const std::function<void(const std::string&)>& onLine)
{
    return m_process.Run(args, onLine);
}

void GreaseweazelWriter::CleanupTempFile()
{
    if (m_tempPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove(m_tempPath, ec);
    m_tempPath.clear();
}

void GreaseweazelWriter::StartMeasure(std::vector<std::string> args, const std::string& startStatus,
                                      std::string doneStatus)
{
    if (IsActive(state.load())) {
        Logger::Log(LogLevel::Warning, "Greaseweazle is busy (State: {})", static_cast<int>(state.load()));
        return;
    }
    std::string holder;
    if (!GreaseweazelDevice::Claim(this, "measuring the drive", holder)) {
        // A measuring run in the middle of a read or write would spoil that disk: refuse, and say why
        // where the user is looking.
        const std::string message = "Greaseweazle is busy " + holder + "; measure when it has finished.";
        Logger::Log(LogLevel::Warning, "{}", message);
        std::lock_guard lock(m_mutex);
        m_progress.status = message;
        m_output += message + "\n";
        return;
    }
    Wait();
    {
        std::lock_guard lock(m_mutex);
        m_progress.currentTrack = 0;
        m_progress.totalTracks = kTracks;
        m_progress.progress = 0.0f;
        m_progress.trackStates.clear();
        m_output.clear();
        m_errorDetected = false;
        m_progress.status = startStatus;
    }
    state.exchange(WriteState::Starting);
    m_worker = std::thread(
        [this, args = std::move(args), doneStatus = std::move(doneStatus)] { RunMeasure(args, doneStatus); });
}

void GreaseweazelWriter::RunMeasure(std::vector<std::string> args, std::string doneStatus)
{
    const std::string command = CommandText(args);
    Logger::Log(LogLevel::Info, "Executing: {}", command);
    {
        std::lock_guard lock(m_mutex);
        m_output += "$ " + command + "\n";
    }
    int result = 1;
    WriteState expected = WriteState::Starting;
    if (state.compare_exchange_strong(expected, WriteState::Running)) {
        result = RunGwProcess(args, [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_output += line + "\n";
        });
    }
    if (result < 0) {
        std::lock_guard lock(m_mutex);
        m_output += "Error: Failed to launch gw command\n";
        m_output += std::string(GreaseweazelDevice::kMissingToolHint) + "\n";
    }
    state.exchange(result == 0 && state.load() != WriteState::Cancelled ? WriteState::Done : WriteState::Error);
    {
        std::lock_guard lock(m_mutex);
        m_progress.status = state.load() == WriteState::Done ? doneStatus : std::string("Command failed");
    }
    GreaseweazelDevice::Release(this);
}

void GreaseweazelWriter::RunInfo()
{
    StartMeasure({"gw", "info"}, "Getting info...", "Info complete");
}

void GreaseweazelWriter::RunBandwidth()
{
    StartMeasure({"gw", "bandwidth"}, "Measuring bandwidth...", "Bandwidth check complete");
}

void GreaseweazelWriter::RunRPM(const std::string& drive)
{
    StartMeasure({"gw", "rpm", "--drive", drive}, "Measuring RPM...", "RPM check complete");
}

void GreaseweazelWriter::Cancel()
{
    WriteState current = state.load();
    while (IsActive(current)) {
        if (state.compare_exchange_weak(current, WriteState::Cancelled)) {
            m_process.Cancel();
            return;
        }
    }
}

}  // namespace vsl::core
