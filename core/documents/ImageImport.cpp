// Conversion of whole files into plain ADF bytes.

#include "core/documents/ImageImport.h"

#include "app/services/Logger.h"
#include "core/bootblock/BootableDiskBuilder.h"
#include "core/disk/import/CapsImageLoader.h"
#include "core/disk/import/DmsConverter.h"
#include "core/disk/import/ExtAdfConverter.h"
#include "core/disk/import/GzipCodec.h"
#include "core/disk/import/ImportCommon.h"
#include "core/disk/import/IpfConverter.h"
#include "core/disk/import/ScpConverter.h"
#include "core/disk/import/ZipUtils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace vsl::core {

namespace {

namespace fs = std::filesystem;

std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool BeginsWith(const std::vector<uint8_t>& data, std::initializer_list<uint8_t> magic, size_t minimum)
{
    if (data.size() < minimum || data.size() < magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), data.begin());
}

}  // namespace

std::string ImageImport::LowerExtension(const std::string& path)
{
    return Lowered(fs::path(path).extension().string());
}

std::string ImageImport::FileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

bool ImageImport::ReadDocumentFile(const std::string& path, std::vector<uint8_t>& bytes, HostFileInfo* host,
                                   std::string* why, int openedFd)
{
    std::string error;
    if (openedFd >= 0 ? ReadOpenRegularFile(openedFd, fs::path(path), kMaxDocumentFileBytes, bytes, host, error)
                      : ReadRegularFile(fs::path(path), kMaxDocumentFileBytes, bytes, host, error))
        return true;
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec))
        Logger::Log(LogLevel::Error, "Failed to open file: {}", path);
    else
        Logger::Log(LogLevel::Error, "Failed to read file: {}", error);
    if (why != nullptr) *why = error;
    return false;
}

bool ImageImport::IsBackgroundImage(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    return ext != ".visl" && ext != ".cue" && ext != ".ccd" && ext != ".mds" && ext != ".nrg" && ext != ".chd" &&
           ext != ".iso" && ext != ".7z" && ext != ".lha" && ext != ".lzh" && ext != ".lzx" && ext != ".slave" &&
           ext != ".hdf" && ext != ".hdz";
}

PreparedImage ImageImport::Prepare(const std::string& path, CancelToken* cancel, int openedFd)
{
    PreparedImage prepared;
    prepared.path = path;
    std::vector<uint8_t> data;
    if (!ReadDocumentFile(path, data, &prepared.host, &prepared.readError, openedFd)) {
        prepared.readFailed = true;
        return prepared;
    }
    prepared.bytes = ConvertToAdfBytes(std::move(data), std::filesystem::path(path).filename().string(), "",
                                       prepared.isExecutable, &prepared.decode, 0, cancel);
    return prepared;
}

std::optional<std::vector<uint8_t>>
ImageImport::ConvertToAdfBytes(std::vector<uint8_t> data, const std::string& fileName, const std::string& kindHint,
                               bool& isExecutable, ImageDecodeInfo* info, int depth, CancelToken* cancel)
{
    isExecutable = false;
    ImageDecodeInfo scratch;
    ImageDecodeInfo& decode = info != nullptr ? *info : scratch;
    if (depth == 0 || info == nullptr)
        decode = ImageDecodeInfo{};
    else
        decode.format = ImageFormat::PlainAdf;
    const std::string name = Lowered(fileName);

    if (kindHint == "executable" || BeginsWith(data, {0x00, 0x00, 0x03, 0xF3}, 4)) {
        decode.format = ImageFormat::Executable;
        // The program on a floppy of its own whose startup-sequence runs it.
        const std::vector<uint8_t> disk = BootableDiskBuilder::Create(data, fileName);
        if (disk.empty()) {
            Logger::Log(LogLevel::Error, "Download: failed to create bootable ADF from executable '{}'", fileName);
            return std::nullopt;
        }
        isExecutable = true;
        return disk;
    }
    if (name.ends_with(".dms") || BeginsWith(data, {'D', 'M', 'S', '!'}, 5)) {
        decode.format = ImageFormat::Dms;
        Logger::Log(LogLevel::Info, "Decompressing DMS data buffer ({} bytes) to memory buffer", data.size());
        int code = 0;
        std::string reason;
        std::vector<uint16_t> badTracks;
        std::vector<uint16_t> missingTracks;
        auto disk = DmsConverter::Convert(data, code, reason, cancel, &badTracks, &missingTracks);
        if (!disk) {
            Logger::Log(LogLevel::Error, "DMS decompression failed with error code: {} ({})", code, reason);
            Logger::Log(LogLevel::Error, "Download: failed to decompress DMS file '{}'", fileName);
            // A file that is no archive at all is left to the sentence for an unknown format.
            if (code != DmsConverter::kNotDms)
                decode.failure = fmt::format("Could not open the DMS archive '{}': {}.", fileName, reason);
            return disk;
        }
        Logger::Log(LogLevel::Info, "DMS decompressed to {} byte buffer", disk->size());
        const auto one = [](const std::vector<uint16_t>& tracks) { return tracks.size() == 1; };
        if (!missingTracks.empty()) {
            decode.notice = fmt::format("The DMS file ends early: {} {} of the archive {} missing and {} as zeros: {}.",
                                        missingTracks.size(), one(missingTracks) ? "track" : "tracks",
                                        one(missingTracks) ? "is" : "are", one(missingTracks) ? "reads" : "read",
                                        DmsConverter::TrackList(missingTracks));
        }
        if (!badTracks.empty()) {
            if (!decode.notice.empty()) decode.notice += " ";
            decode.notice += fmt::format("{} {} of the DMS archive {} {} checksum and {} as zeros: {}.",
                                         badTracks.size(), one(badTracks) ? "track" : "tracks",
                                         one(badTracks) ? "fails" : "fail", one(badTracks) ? "its" : "their",
                                         one(badTracks) ? "reads" : "read", DmsConverter::TrackList(badTracks));
        }
        if (!decode.notice.empty()) Logger::Log(LogLevel::Warning, "'{}': {}", fileName, decode.notice);
        return disk;
    }
    if (name.ends_with(".ipf") || BeginsWith(data, {'C', 'A', 'P', 'S'}, 5)) {
        decode.format = ImageFormat::Ipf;
        decode.sourceBytes = data;
        std::vector<IpfTrackInfo> tracks;
        // The plug-in loader is one object for the whole process and takes one caller at a time.
        static std::mutex ipfLock;
        std::unique_lock<std::mutex> lock(ipfLock);
        auto disk = IpfConverter::ConvertToBuffer(data, &tracks);
        if (!disk) {
            const std::string& why = CapsImageLoader::Instance().LastError();
            Logger::Log(LogLevel::Error, "Failed to decode IPF file '{}': {}", fileName, why);
            decode.failure = fmt::format("Could not open the IPF image '{}': {}", fileName, why);
            return std::nullopt;
        }
        decode.tracks = std::move(tracks);
        return disk;
    }
    if (ScpConverter::IsScp(data)) {
        decode.format = ImageFormat::Scp;
        decode.sourceBytes = data;
        std::vector<IpfTrackInfo> tracks;
        auto disk = ScpConverter::ConvertToBuffer(data, &tracks);
        if (!disk) {
            Logger::Log(LogLevel::Error, "Failed to decode SuperCard Pro image '{}'", fileName);
            return std::nullopt;
        }
        const size_t unreadable = static_cast<size_t>(std::count_if(
            tracks.begin(), tracks.end(), [](const IpfTrackInfo& track) { return track.format == kFormatMissing; }));
        if (unreadable == tracks.size()) {
            decode.failure =
                fmt::format("Could not open the SuperCard Pro image '{}': not one of its {} tracks could be read.",
                            fileName, tracks.size());
            Logger::Log(LogLevel::Error, "{}", decode.failure);
            return std::nullopt;
        }
        if (unreadable > 0) {
            decode.notice = fmt::format("{} of the image's {} tracks could not be read and read as zeros.", unreadable,
                                        tracks.size());
            Logger::Log(LogLevel::Warning, "'{}': {}", fileName, decode.notice);
        }
        decode.tracks = std::move(tracks);
        return disk;
    }
    if (name.ends_with(".zip") || BeginsWith(data, {'P', 'K', 0x03, 0x04}, 4)) {
        decode.format = ImageFormat::Zip;
        if (depth > 0) {
            Logger::Log(LogLevel::Error, "Refusing to open a ZIP nested inside '{}'", fileName);
            return std::nullopt;
        }
        std::vector<uint8_t> inner;
        std::string entryName;
        std::string error;
        if (!ExtractFromZipBuffer(data, ZipPayload::AnyImage, inner, entryName, error)) {
            Logger::Log(LogLevel::Error, "Failed to extract a disk image from ZIP '{}': {}", fileName, error);
            // An entry refused for its size (declared, or unpacking past what it declares) is named
            // as such; an archive without a disk image is just not one.
            if (error.rfind("ZIP entry '", 0) == 0)
                decode.failure = fmt::format("Could not open '{}': {}.", fileName, error);
            return std::nullopt;
        }
        Logger::Log(LogLevel::Info, "Extracted {} from ZIP", entryName);
        data.clear();
        data.shrink_to_fit();
        auto disk = ConvertToAdfBytes(std::move(inner), entryName, "", isExecutable, &decode, 1, cancel);
        if (decode.format == ImageFormat::PlainAdf) decode.format = ImageFormat::Zip;
        decode.zipEntryName = entryName;
        return disk;
    }
    if (depth == 0 && (name.ends_with(".adz") || GzipCodec::LooksLikeGzip(data))) {
        // A compressed floppy (".adz"): the image inside, which a save packs again.
        std::vector<uint8_t> inner;
        std::string error;
        if (!GzipCodec::Unpack(data, kMaxCompressedImageBytes, inner, error)) {
            Logger::Log(LogLevel::Error, "Failed to unpack the compressed disk image '{}': {}", fileName, error);
            decode.failure = fmt::format("Could not open the compressed disk image '{}': {}.", fileName, error);
            return std::nullopt;
        }
        data.clear();
        data.shrink_to_fit();
        const std::string innerName = name.ends_with(".adz") ? fileName.substr(0, fileName.size() - 4) + ".adf" : "";
        auto disk = ConvertToAdfBytes(std::move(inner), innerName, "", isExecutable, &decode, 1, cancel);
        if (decode.format == ImageFormat::PlainAdf) decode.format = ImageFormat::Gzip;
        return disk;
    }
    if (ExtAdfConverter::IsExtAdf(data)) {
        decode.format = ImageFormat::ExtendedAdf;
        decode.sourceBytes = data;
        std::vector<IpfTrackInfo> tracks;
        auto disk = ExtAdfConverter::ConvertToBuffer(data, &tracks);
        if (!disk) {
            Logger::Log(LogLevel::Error, "Failed to decode extended ADF (UAE-1ADF) '{}'", fileName);
            return std::nullopt;
        }
        decode.tracks = std::move(tracks);
        return disk;
    }
    return data;
}

// ---------------------------------------------------------------------------------------------

}  // namespace vsl::core
