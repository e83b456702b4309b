#include "core/disk/import/DmsConverter.h"

#include "app/services/CancelToken.h"
#include "app/services/Logger.h"
#include "app/services/Subprocess.h"
#include "core/disk/import/DmsArchive.h"
#include "core/disk/import/DmsParser.h"
#include "core/disk/import/PrivateTempDir.h"
#include "core/settings/AtomicFile.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace vsl::core {

namespace {

constexpr size_t kMaxDmsFileBytes = 16 * 1024 * 1024;
constexpr size_t kDdTrackBytes = 11264;  // both sides of one cylinder
constexpr size_t kHdTrackBytes = 22528;
constexpr uint16_t kTracksPerDisk = 80;
// Shorter tracks carry no disk data (xdms leaves them out of its output as well).
constexpr uint16_t kMinImageTrackBytes = 2049;

std::mutex g_runnerMutex;
DmsConverter::ProcessRunner g_runner;
std::chrono::milliseconds g_timeLimit = DmsConverter::kDefaultTimeLimit;

enum class RunEnd { Finished, TimedOut, Cancelled };

// Runs xdms as a Subprocess while a watcher ends it (and its process group) at the time limit or when
// the caller cancels.
int RunWatched(const std::vector<std::string>& args, std::chrono::milliseconds limit, CancelToken* cancel, RunEnd& end)
{
    Subprocess process;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    end = RunEnd::Finished;
    std::thread watcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        while (!done) {
            if (cancel != nullptr && cancel->Cancelled()) {
                end = RunEnd::Cancelled;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                end = RunEnd::TimedOut;
            }
            // Cancel again on every round: one that lands before the child has started has no effect.
            if (end != RunEnd::Finished) {
                process.Cancel();
            }
            wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    });
    const int code = process.Run(args, [](const std::string&) {});
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    watcher.join();
    return code;
}

bool IsImageTrack(const DmsRawTrack& t)
{
    return t.number < kTracksPerDisk && t.unpackedLength >= kMinImageTrackBytes;
}

// Stored and run-length tracks, read from the packed bytes alone (never past them).
bool UnpackOwnTrack(const DmsRawTrack& t, uint8_t* out)
{
    if (t.mode == 0) {
        if (t.packedLength < t.unpackedLength) {
            return false;
        }
        std::copy_n(t.data, t.unpackedLength, out);
        return true;
    }
    return t.mode == 1 && UnpackDmsRle(t.data, t.packedLength, out, t.unpackedLength);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(limit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || static_cast<size_t>(in.gcount()) > limit) {
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

struct TempFiles {
    std::filesystem::path input;
    std::filesystem::path output;
    ~TempFiles()
    {
        std::error_code ec;
        if (!input.empty()) {
            std::filesystem::remove(input, ec);
        }
        if (!output.empty()) {
            std::filesystem::remove(output, ec);
        }
    }
};

// Unpacks the whole archive with xdms; its output holds the disk tracks back to back in file order.
// With overrideErrors xdms goes on past a track that fails its checksum and keeps what it unpacked
// (a track it cannot unpack at all is then left out, which the output's length shows).
std::optional<std::vector<uint8_t>> RunXdms(const std::vector<uint8_t>& dmsBytes, int& error, std::string& reason,
                                            CancelToken* cancel, bool overrideErrors)
{
    DmsConverter::ProcessRunner runner;
    std::chrono::milliseconds limit;
    {
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
        limit = g_timeLimit;
    }
    RunEnd end = RunEnd::Finished;
    if (!runner) {
        runner = [limit, cancel, &end](const std::vector<std::string>& args) {
            return RunWatched(args, limit, cancel, end);
        };
    }
    if (cancel != nullptr && cancel->Cancelled()) {
        error = DmsConverter::kCancelled;
        reason = "the conversion was cancelled";
        return std::nullopt;
    }
    TempFiles files;
    auto input = PrivateTempDir::UniquePath("vsl_dms_in", ".dms", reason);
    auto output = PrivateTempDir::UniquePath("vsl_dms_temp", ".adf", reason);
    if (!input || !output) {
        error = DmsConverter::kTempFiles;
        return std::nullopt;
    }
    files.input = *input;
    if (!PrivateTempDir::WriteExclusive(files.input, dmsBytes.data(), dmsBytes.size(), reason)) {
        error = DmsConverter::kTempFiles;
        return std::nullopt;
    }
    files.output = *output;
    std::vector<std::string> args = {"xdms", "-q", "u", files.input.string(), "+" + files.output.string()};
    if (overrideErrors) args.insert(args.begin() + 2, "-f");
    const int code = runner(args);
    if (end == RunEnd::TimedOut) {
        error = DmsConverter::kTimedOut;
        reason =
            "xdms ran longer than " + std::to_string(limit.count() / 1000.0).substr(0, 4) + " seconds and was stopped";
        return std::nullopt;
    }
    if (end == RunEnd::Cancelled || (cancel != nullptr && cancel->Cancelled())) {
        error = DmsConverter::kCancelled;
        reason = "the conversion was cancelled";
        return std::nullopt;
    }
    if (code != 0) {
        error = DmsConverter::kXdmsFailed;
        reason = code < 0 ? "the xdms program could not be started"
                          : "xdms could not unpack the archive (exit code " + std::to_string(code) + ")";
        return std::nullopt;
    }
    auto bytes = ReadWholeFile(files.output.string(), kTracksPerDisk * kHdTrackBytes);
    if (!bytes) {
        error = DmsConverter::kTempFiles;
        reason = "the image that xdms wrote could not be read";
    }
    return bytes;
}

}  // namespace

void DmsConverter::SetProcessRunner(ProcessRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    g_runner = std::move(runner);
}

void DmsConverter::SetTimeLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(g_runnerMutex);
    g_timeLimit = limit.count() > 0 ? limit : kDefaultTimeLimit;
}

std::optional<std::vector<uint8_t>> DmsConverter::Convert(const std::vector<uint8_t>& dmsBytes, int& error,
                                                          std::string& reason)
{
    return Convert(dmsBytes, error, reason, nullptr);
}

std::string DmsConverter::TrackList(const std::vector<uint16_t>& tracks)
{
    std::vector<uint16_t> sorted = tracks;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    for (size_t i = 0; i < sorted.size();) {
        size_t end = i;
        while (end + 1 < sorted.size() && sorted[end + 1] == sorted[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(sorted[i]);
        if (end > i) text += "-" + std::to_string(sorted[end]);
        i = end + 1;
    }
    return text;
}

std::optional<std::vector<uint8_t>> DmsConverter::Convert(const std::vector<uint8_t>& dmsBytes, int& error,
                                                          std::string& reason, CancelToken* cancel,
                                                          std::vector<uint16_t>* badTracks,
                                                          std::vector<uint16_t>* missingTracks)
{
    std::vector<uint16_t> failed;
    if (dmsBytes.size() < kDmsHeaderBytes || !DmsArchive::HasMagic(dmsBytes)) {
        error = kNotDms;
        reason = "not a DMS archive or its header is cut short";
        return std::nullopt;
    }
    const uint16_t headerCrc = DmsArchive::Be16(dmsBytes.data() + 54);
    if (DmsArchive::Crc16(dmsBytes.data() + 4, 50) != headerCrc) {
        Logger::Log(LogLevel::Warning, "DMS: archive header CRC does not match; reading the tracks anyway");
    }

    std::vector<DmsRawTrack> tracks;
    const size_t stop = DmsArchive::ForEachTrack(dmsBytes, [&tracks](const DmsRawTrack& t) {
        if (IsImageTrack(t)) {
            tracks.push_back(t);
        }
    });
    const bool cutShort = DmsArchive::IsCutShort(dmsBytes, stop);
    if (tracks.empty()) {
        error = kNoTracks;
        reason = cutShort ? "the file ends before the archive's first disk track" : "the archive holds no disk tracks";
        return std::nullopt;
    }
    std::vector<uint16_t> missing;
    if (cutShort) {
        const uint16_t lowest = DmsArchive::Be16(dmsBytes.data() + 16);
        const uint16_t highest = std::min<uint16_t>(DmsArchive::Be16(dmsBytes.data() + 18), kTracksPerDisk - 1);
        for (uint16_t n = lowest; n <= highest; ++n) {
            if (std::none_of(tracks.begin(), tracks.end(), [n](const DmsRawTrack& t) { return t.number == n; })) {
                missing.push_back(n);
            }
        }
        Logger::Log(LogLevel::Warning, "DMS: the file ends at byte {} inside the archive; tracks {} are missing",
                    dmsBytes.size(), missing.empty() ? std::string("(none)") : TrackList(missing));
    }
    if (missingTracks != nullptr) *missingTracks = missing;
    const bool highDensity = std::any_of(tracks.begin(), tracks.end(),
                                         [](const DmsRawTrack& t) { return t.unpackedLength > kDdTrackBytes; });
    const size_t trackBytes = highDensity ? kHdTrackBytes : kDdTrackBytes;
    // A floppy image always has all its tracks, whatever the archive stores.
    std::vector<uint8_t> image(kTracksPerDisk * trackBytes, 0);
    const auto place = [&image, trackBytes](uint16_t number, const uint8_t* data, size_t length) {
        std::copy_n(data, std::min(length, trackBytes),
                    image.begin() + static_cast<std::ptrdiff_t>(size_t(number) * trackBytes));
    };

    size_t good = 0;
    bool needXdms = false;
    std::vector<uint8_t> out(kDmsMaxTrackBytes);
    for (const DmsRawTrack& t : tracks) {
        if (t.mode >= 2 && t.mode <= 6) {
            needXdms = true;
            continue;
        }
        if (!UnpackOwnTrack(t, out.data())) {
            Logger::Log(LogLevel::Error, "DMS: track {} cannot be unpacked (mode {}); left empty", t.number, t.mode);
            failed.push_back(t.number);
        } else if (DmsArchive::Checksum(out.data(), t.unpackedLength) != t.unpackedChecksum) {
            Logger::Log(LogLevel::Error, "DMS: track {} fails its checksum; left empty", t.number);
            failed.push_back(t.number);
        } else {
            place(t.number, out.data(), t.unpackedLength);
            ++good;
        }
    }

    if (needXdms) {
        size_t expected = 0;
        for (const auto& t : tracks) {
            expected += t.unpackedLength;
        }
        auto unpacked = RunXdms(dmsBytes, error, reason, cancel, false);
        if (!unpacked && error == kXdmsFailed && reason.find("exit code") != std::string::npos) {
            // xdms stops at the first track failing its checksum. Asked to go on, it gives every
            // track it could unpack, and those that fail are named below; an archive in which some
            // track cannot be unpacked at all keeps xdms's first answer.
            int overrideError = 0;
            std::string overrideReason;
            auto salvaged = RunXdms(dmsBytes, overrideError, overrideReason, cancel, true);
            if (salvaged && salvaged->size() == expected) {
                unpacked = std::move(salvaged);
            } else if (overrideError == kCancelled || overrideError == kTimedOut) {
                error = overrideError;
                reason = overrideReason;
            }
        }
        if (!unpacked) {
            return std::nullopt;
        }
        if (unpacked->size() != expected) {
            Logger::Log(LogLevel::Warning,
                        "DMS: xdms wrote {} bytes where the tracks add up to {}; using its output as it is",
                        unpacked->size(), expected);
            if (badTracks != nullptr) *badTracks = failed;
            return unpacked;
        }
        // The bytes xdms wrote are held to each track's stored checksum, as the tracks unpacked
        // above are: a track it was told to go on past is named and left empty.
        size_t offset = 0;
        for (const auto& t : tracks) {
            if (t.mode >= 2 && t.mode <= 6) {
                const uint8_t* bytes = unpacked->data() + offset;
                if (DmsArchive::Checksum(bytes, t.unpackedLength) != t.unpackedChecksum) {
                    Logger::Log(LogLevel::Error, "DMS: track {} fails its checksum; left empty", t.number);
                    failed.push_back(t.number);
                } else {
                    place(t.number, bytes, t.unpackedLength);
                    ++good;
                }
            }
            offset += t.unpackedLength;
        }
    }
    if (badTracks != nullptr) *badTracks = failed;
    if (good == 0) {
        error = kNoTracks;
        reason = failed.empty() ? std::string("no track of the archive could be unpacked")
                                : "no track of the archive unpacked right: all " + std::to_string(failed.size()) +
                                      " fail their checksum or cannot be unpacked";
        return std::nullopt;
    }
    return image;
}

std::optional<std::string> DmsConverter::UnpackTextRecord(const DmsRawTrack& record, std::string& reason)
{
    if (record.header == nullptr || record.data == nullptr || record.unpackedLength == 0) {
        reason = "the record holds no text";
        return std::nullopt;
    }
    // xdms writes out only tracks of disk size, and the decoders work from the start of the packed
    // bytes, so the text is the head of the record unpacked as a whole track.
    const uint16_t asked = std::max<uint16_t>(record.unpackedLength, uint16_t(kDdTrackBytes));
    std::vector<uint8_t> archive(kDmsHeaderBytes, 0);
    std::copy_n("DMS!", 4, archive.begin());
    std::vector<uint8_t> header(record.header, record.header + kDmsTrackHeaderBytes);
    header[2] = header[3] = 0;  // track 0
    header[10] = uint8_t(asked >> 8);
    header[11] = uint8_t(asked);
    const uint16_t headerCrc = DmsArchive::Crc16(header.data(), 18);
    header[18] = uint8_t(headerCrc >> 8);
    header[19] = uint8_t(headerCrc);
    const auto be32 = [&archive](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) archive[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    };
    be32(20, uint32_t(kDmsTrackHeaderBytes + record.packedLength));
    be32(24, asked);
    archive[47] = 111;  // archiver version 1.11
    archive[51] = 1;    // disk type
    archive[53] = record.mode;
    const uint16_t archiveCrc = DmsArchive::Crc16(archive.data() + 4, 50);
    archive[54] = uint8_t(archiveCrc >> 8);
    archive[55] = uint8_t(archiveCrc);
    archive.insert(archive.end(), header.begin(), header.end());
    archive.insert(archive.end(), record.data, record.data + record.packedLength);

    int error = 0;
    auto unpacked = RunXdms(archive, error, reason, nullptr, asked != record.unpackedLength);
    if (!unpacked) return std::nullopt;
    if (unpacked->size() < record.unpackedLength ||
        DmsArchive::Checksum(unpacked->data(), record.unpackedLength) != record.unpackedChecksum) {
        reason = "xdms did not unpack it to the bytes its checksum names";
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(unpacked->data()), record.unpackedLength);
}

bool DmsConverter::ConvertToAdf(const std::string& dmsPath, const std::string& adfPath)
{
    Logger::Log(LogLevel::Info, "Converting DMS '{}' to ADF '{}'", dmsPath, adfPath);
    int error = kUnreadable;
    std::string reason = "the archive file cannot be read";
    std::optional<std::vector<uint8_t>> image;
    if (auto bytes = ReadWholeFile(dmsPath, kMaxDmsFileBytes)) {
        image = Convert(*bytes, error, reason);
    }
    if (image) {
        // Written through a temporary file beside the target, so a failed write never leaves half
        // an image behind and a link planted there is never written through.
        std::string writeError;
        if (WriteFileSafely(adfPath, FillWith(image->data(), image->size()), SafeWriteOptions{}, writeError) ==
            SafeWriteStatus::Written) {
            return true;
        }
        Logger::Log(LogLevel::Error, "{}", writeError);
        error = kUnreadable;
        reason = "the image file cannot be written";
    }
    Logger::Log(LogLevel::Error, "DMS conversion failed with error code: {} ({})", error, reason);
    return false;
}

std::optional<std::vector<uint8_t>> DmsConverter::ConvertToBuffer(const std::string& dmsPath)
{
    Logger::Log(LogLevel::Info, "Decompressing DMS '{}' to memory buffer", dmsPath);
    auto bytes = ReadWholeFile(dmsPath, kMaxDmsFileBytes);
    if (!bytes) {
        Logger::Log(LogLevel::Error, "DMS decompression failed with error code: {} ({})", int(kUnreadable),
                    "the archive file cannot be read");
        return std::nullopt;
    }
    return ConvertToBuffer(*bytes);
}

std::optional<std::vector<uint8_t>> DmsConverter::ConvertToBuffer(const std::vector<uint8_t>& dmsBytes)
{
    Logger::Log(LogLevel::Info, "Decompressing DMS data buffer ({} bytes) to memory buffer", dmsBytes.size());
    int error = 0;
    std::string reason;
    auto image = Convert(dmsBytes, error, reason);
    if (!image) {
        Logger::Log(LogLevel::Error, "DMS decompression failed with error code: {} ({})", error, reason);
        return std::nullopt;
    }
    Logger::Log(LogLevel::Info, "DMS decompressed to {} byte buffer", image->size());
    return image;
}

}  // namespace vsl::core
