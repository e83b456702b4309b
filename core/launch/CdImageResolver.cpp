#include "core/launch/CdImageResolver.h"

#include "core/launch/CdArchiveExtractor.h"
#include "core/launch/DiscImage.h"
#include "core/launch/PathText.h"
#include "platform/ChildProcess.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 6> kPreference = {".cue", ".ccd", ".mds", ".nrg", ".chd", ".iso"};
constexpr const char* kMarkerName = ".vislanto-extracted";

std::string MarkerText(const fs::path& archive)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(archive, ec);
    const fs::file_time_type time = fs::last_write_time(archive, ec);
    return fmt::format("{}\n{}\n{}\n", pathtext::Utf8(archive.filename()), size,
                       static_cast<int64_t>(time.time_since_epoch().count()));
}

uint32_t Fnv1a(const std::string& bytes)
{
    uint32_t hash = 0x811C9DC5u;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string SanitisedStem(const std::string& stem)
{
    std::string out;
    for (const char c : stem) {
        if (out.size() >= 16) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == ' ';
        out.push_back(keep ? c : '_');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Whether the file's first 64 KiB are all zero bytes (or it is empty). Every disc image format
// starts with something within that span: a cue sheet's text, an image format's header, an ISO 9660
// volume descriptor at sector 16.
bool HoldsOnlyZeros(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(65536);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto got = static_cast<size_t>(in.gcount());
    return std::all_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(got), [](char c) { return c == 0; });
}

// The names a cue sheet's FILE lines give, in order: FILE "name" TYPE, or FILE name TYPE.
std::vector<std::string> CueFileNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t at = 0;
        while (at < line.size() && blank(line[at])) ++at;
        std::string keyword = line.substr(at, 4);
        for (char& c : keyword) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (keyword != "FILE" || at + 4 >= line.size() || !blank(line[at + 4])) continue;
        std::string rest = line.substr(at + 5);
        while (!rest.empty() && blank(rest.front())) rest.erase(rest.begin());
        while (!rest.empty() && blank(rest.back())) rest.pop_back();
        if (!rest.empty() && rest.front() == '"') {
            const size_t close = rest.find('"', 1);
            names.push_back(rest.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        // Unquoted: the name is all but the last word (the track file's type).
        const size_t last = rest.find_last_of(" \t");
        std::string name = last == std::string::npos ? rest : rest.substr(0, last);
        while (!name.empty() && blank(name.back())) name.pop_back();
        names.push_back(name);
    }
    return names;
}

// Whether the name, taken in folder, stays in folder's tree: not absolute, not climbing out, and
// no link on the way (the file itself included) that leads out.
bool StaysInside(const fs::path& folder, const std::string& name)
{
    // A sheet written elsewhere may part folders with "\\", which a reader may take as "/".
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path named = pathtext::FromUtf8(slashed);
    if (name.empty() || named.is_absolute() || named.has_root_name()) return false;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(root / named, ec);
    if (ec) return false;
    const fs::path relative = resolved.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

constexpr const char* kNoDiscInArchive = "the archive holds no disc image (.cue, .ccd, .mds, .nrg, .chd, .iso)";

bool IsChd(const fs::path& path)
{
    return pathtext::LowerExtension(path) == ".chd";
}

// Whether the file starts as a CHD does: its magic "MComprHD", a header length and a version.
bool LooksLikeChd(const fs::path& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::array<char, 16> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto version =
        static_cast<uint32_t>((static_cast<uint8_t>(head[12]) << 24) | (static_cast<uint8_t>(head[13]) << 16) |
                              (static_cast<uint8_t>(head[14]) << 8) | static_cast<uint8_t>(head[15]));
    if (in.gcount() == 16 && std::string(head.data(), 8) == "MComprHD" && version >= 1 && version <= 5) return true;
    error =
        fmt::format("the disc image {} is not a CHD image: it does not start as one", pathtext::Utf8(path.filename()));
    return false;
}

// Opens the image as the drive will read it, so that a file that is no disc of its kind is refused now.
bool ReadsAsDisc(const fs::path& image, std::string& error)
{
    return DiscImage::Open(image, error) != nullptr;
}

// Turns a CHD into a cue sheet and its track file in the folder with chdman (Debian's mame-tools),
// as a child process; false with a sentence in error.
bool ConvertChd(const fs::path& chd, const fs::path& folder, std::string& error)
{
    const std::string stem = pathtext::Utf8(chd.stem());
    const fs::path log = folder / ".chdman.log";
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    platform::SpawnOptions options;
    options.stdoutFd = logFd;
    options.stderrFd = logFd;
    platform::ChildProcess process;
    int code = 0;
    const bool started =
        process.Spawn({"chdman", "extractcd", "-i", chd.string(), "-o", (folder / (stem + ".cue")).string(), "-ob",
                       (folder / (stem + ".bin")).string()},
                      options, code);
    if (logFd >= 0) ::close(logFd);
    if (!started) {
        error = code == ENOENT
                    ? "the CHD image cannot be converted: chdman (from mame-tools) is not installed"
                    : fmt::format("the CHD image cannot be converted: chdman did not start ({})", std::strerror(code));
        return false;
    }
    const int status = process.Reap();
    std::ifstream in(log, std::ios::binary);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove(log, ec);
    if (status == 0) return true;
    // chdman's last line says why ("Error opening CHD file (x.chd): Invalid file").
    std::string reason;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error", 0) == 0) reason = line;
    }
    error = fmt::format("the disc image {} could not be converted by chdman{}", pathtext::Utf8(chd.filename()),
                        reason.empty() ? std::string() : ": " + reason);
    return false;
}

// Whether an archive holds a disc image at all (by its files' names), checked before it is unpacked.
bool ArchiveHoldsImage(const fs::path& archive, std::string& error)
{
    std::vector<std::string> files;
    if (!CdArchiveExtractor::List(archive, files, error)) return false;
    for (const std::string& file : files) {
        if (CdImageResolver::IsImageExtension(pathtext::FromUtf8(file))) return true;
    }
    error = kNoDiscInArchive;
    return false;
}

}  // namespace

std::vector<std::string> CdImageResolver::TrackFileNames(const std::string& imageName, const std::string& cueText)
{
    const std::string extension = pathtext::LowerExtension(pathtext::FromUtf8(imageName));
    if (extension == ".cue") return CueFileNames(cueText);
    const std::string stem = pathtext::Utf8(pathtext::FromUtf8(imageName).stem());
    if (extension == ".ccd") return {stem + ".img", stem + ".sub"};
    if (extension == ".mds") return {stem + ".mdf"};
    return {};
}

bool CdImageResolver::TracksStayInside(const fs::path& image, std::string& error)
{
    const std::string extension = pathtext::LowerExtension(image);
    const fs::path folder = image.parent_path().empty() ? fs::path(".") : image.parent_path();
    std::vector<std::string> names;
    if (extension == ".cue") {
        std::error_code ec;
        const uintmax_t size = fs::file_size(image, ec);
        if (ec || size > kMaxCueSheetBytes) {
            error = ec ? fmt::format("the cue sheet {} cannot be read: {}", pathtext::Utf8(image), ec.message())
                       : fmt::format("not a cue sheet: {} holds more than {} bytes", pathtext::Utf8(image),
                                     kMaxCueSheetBytes);
            return false;
        }
        std::ifstream in(image, std::ios::binary);
        names = CueFileNames(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    } else if (extension == ".ccd" || extension == ".mds") {
        // The data files share the image's name; only those that are there are read.
        const std::string stem = pathtext::Utf8(image.stem());
        for (const char* companion :
             extension == ".ccd" ? std::vector<const char*>{".img", ".sub"} : std::vector<const char*>{".mdf"}) {
            std::error_code ec;
            if (fs::symlink_status(folder / pathtext::FromUtf8(stem + companion), ec).type() !=
                fs::file_type::not_found)
                names.push_back(stem + companion);
        }
    }
    for (const std::string& name : names) {
        if (!StaysInside(folder, name)) {
            error = fmt::format("the disc image {} names a track file outside its folder: {}",
                                pathtext::Utf8(image.filename()), name);
            return false;
        }
    }
    return true;
}

bool CdImageResolver::IsImageExtension(const fs::path& path)
{
    const std::string extension = pathtext::LowerExtension(path);
    for (const char* known : kPreference) {
        if (extension == known) return true;
    }
    return false;
}

bool CdImageResolver::IsArchiveExtension(const fs::path& path)
{
    const std::string extension = pathtext::LowerExtension(path);
    return extension == ".7z" || extension == ".zip";
}

std::optional<fs::path> CdImageResolver::FindImage(const fs::path& folder)
{
    std::vector<fs::path> images;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsImageExtension(it->path())) images.push_back(it->path());
    }
    for (const char* extension : kPreference) {
        std::optional<fs::path> best;
        uintmax_t bestSize = 0;
        for (const fs::path& image : images) {
            if (pathtext::LowerExtension(image) != extension) continue;
            std::error_code sizeError;
            const uintmax_t size = fs::file_size(image, sizeError);
            if (!best || (!sizeError && size > bestSize)) {
                best = image;
                bestSize = sizeError ? 0 : size;
            }
        }
        if (best) return best;
    }
    return std::nullopt;
}

bool CdImageResolver::WriteExtractionMarker(const fs::path& archive, const fs::path& folder)
{
    std::ofstream out(folder / kMarkerName, std::ios::binary | std::ios::trunc);
    out << MarkerText(archive);
    out.close();
    return static_cast<bool>(out);
}

bool CdImageResolver::HasValidExtractionMarker(const fs::path& archive, const fs::path& folder)
{
    std::ifstream in(folder / kMarkerName, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text == MarkerText(archive);
}

std::optional<CdImageSource> CdImageResolver::Resolve(const fs::path& choice, const fs::path& cacheFolder,
                                                      std::string& error)
{
    std::error_code ec;
    if (choice.empty() || !fs::is_regular_file(choice, ec)) {
        error = "no such disc image: " + pathtext::Utf8(choice);
        return std::nullopt;
    }
    CdImageSource source;
    source.sourcePath = fs::weakly_canonical(choice, ec);
    if (ec) source.sourcePath = choice;
    const bool chd = IsChd(choice);
    if (IsImageExtension(choice)) {
        if (HoldsOnlyZeros(choice)) {
            error = "not a disc image: it holds nothing but zero bytes: " + pathtext::Utf8(choice);
            return std::nullopt;
        }
        if (chd ? !LooksLikeChd(choice, error) : !TracksStayInside(choice, error) || !ReadsAsDisc(choice, error))
            return std::nullopt;
        if (!chd) {
            source.imagePath = source.sourcePath;
            return source;
        }
    } else if (!IsArchiveExtension(choice)) {
        error = "not a disc image (.cue, .ccd, .mds, .nrg, .chd, .iso) or an archive of one (.7z, .zip): " +
                pathtext::Utf8(choice);
        return std::nullopt;
    }
    // An archive, or a CHD: read from its unpacked or converted copy in the cache.
    const std::string name = pathtext::Utf8(choice.filename());
    source.extractDirectory =
        cacheFolder / (SanitisedStem(pathtext::Utf8(choice.stem())) + fmt::format("_{:08x}", Fnv1a(name)));
    if (HasValidExtractionMarker(source.sourcePath, source.extractDirectory)) {
        if (const std::optional<fs::path> image = FindImage(source.extractDirectory)) {
            if (!TracksStayInside(*image, error) || !ReadsAsDisc(*image, error)) return std::nullopt;
            source.imagePath = *image;
            return source;
        }
    }
    if (!chd && !ArchiveHoldsImage(source.sourcePath, error)) return std::nullopt;
    source.needsExtraction = true;
    return source;
}

std::optional<fs::path> CdImageResolver::Extract(const CdImageSource& source, std::string& error)
{
    fs::path staging = source.extractDirectory;
    staging += "~";
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec) {
        error = "the disc cache folder could not be made: " + ec.message();
        return std::nullopt;
    }
    const auto refuse = [&]() -> std::optional<fs::path> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return std::nullopt;
    };
    const bool unpacked = IsChd(source.sourcePath) ? ConvertChd(source.sourcePath, staging, error)
                                                   : CdArchiveExtractor::Extract(source.sourcePath, staging, error);
    if (!unpacked) return refuse();
    std::optional<fs::path> staged = FindImage(staging);
    // A CHD inside an archive is converted beside itself, and its cue sheet found instead.
    if (staged && IsChd(*staged)) {
        if (!LooksLikeChd(*staged, error) || !ConvertChd(*staged, staged->parent_path(), error)) return refuse();
        fs::remove(*staged, ec);
        staged = FindImage(staging);
    }
    if (!staged) {
        error = kNoDiscInArchive;
        return refuse();
    }
    // Checked before the folder takes its place in the cache, so a refused disc leaves none there.
    if (!TracksStayInside(*staged, error) || !ReadsAsDisc(*staged, error)) return refuse();
    fs::remove_all(source.extractDirectory, ec);
    fs::rename(staging, source.extractDirectory, ec);
    if (ec) {
        error = "could not move the extracted disc into the cache: " + ec.message();
        return std::nullopt;
    }
    WriteExtractionMarker(source.sourcePath, source.extractDirectory);
    std::optional<fs::path> image = FindImage(source.extractDirectory);
    if (!image) error = kNoDiscInArchive;
    return image;
}

}  // namespace vsl::core
