/*
 * Inspection and unpacking share the gzip helpers at the top but run as separate paths. Inspect
 * loads the head of an image, inflating it through ReadCompressed for ".hdz", and hands it with
 * the full size to InspectBytes, which looks for the RDSK block and follows its two chains of
 * block numbers. Both Gunzip overloads go through OpenGzip and ReadGzip and differ only in where
 * the pieces end up. Big-endian fields are read with Long, and a chained block is taken with Block
 * only after Inside has accepted its number.
 */
#include "core/launch/HardfileInspector.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

// Ends a chain of block numbers, as a zero does in the walks below.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Reads four bytes as a big-endian number whatever the host's byte order: 44 4F 53 01 gives
// 0x444F5301. A field that doesn't fit whole reads as 0, so callers can't tell a missing field
// from a stored zero.
uint32_t Long(std::span<const uint8_t> bytes, size_t offset)
{
    if (offset + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// The range is fixed to ASCII, so the result doesn't depend on the locale as isprint would.
bool Printable(uint8_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

// At most `length` bytes from `offset`, up to a zero byte; other unprintable bytes become "?";
// trailing blanks dropped.
std::string Text(std::span<const uint8_t> bytes, size_t offset, size_t length)
{
    std::string text;
    for (size_t i = offset; i < offset + length && i < bytes.size() && bytes[i] != 0; ++i) {
        text.push_back(Printable(bytes[i]) ? static_cast<char>(bytes[i]) : '?');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Requires that Inside accepted the same number and size, since subspan doesn't check its range.
std::span<const uint8_t> Block(std::span<const uint8_t> bytes, uint64_t number, uint32_t size)
{
    return bytes.subspan(static_cast<size_t>(number * size), size);
}

// The product is formed in 64 bits, so even the largest block number can't wrap round to a small
// offset. With 524288 bytes and blocks of 512, number 1023 is the last one inside: 1024 would need
// 1025 * 512 = 524800 bytes.
bool Inside(std::span<const uint8_t> bytes, uint32_t number, uint32_t size)
{
    return size != 0 && (static_cast<uint64_t>(number) + 1) * size <= bytes.size();
}

std::string LowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// Reads the first bytes of a compressed image and counts the rest by inflating it in pieces.
bool ReadCompressed(const fs::path& path, std::vector<uint8_t>& head, uint64_t& size, std::string& note,
                    const HardfileInspector::Progress& progress, bool& stopped)
{
    // O_NONBLOCK keeps the open from hanging if the path names a FIFO without a writer; reads of a
    // regular file are unaffected.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // On success the gzFile owns the descriptor and gzclose closes it; on failure it is still ours
    // to close.
    gzFile file = gzdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    // zlib accepts a new buffer size only before the first read.
    gzbuffer(file, 1 << 17);
    head.resize(HardfileInspector::kInspectedBytes);
    const int first = gzread(file, head.data(), static_cast<unsigned>(head.size()));
    // An error on the first read leaves head empty and size 0, which Inspect then turns down as
    // smaller than one block.
    head.resize(first > 0 ? static_cast<size_t>(first) : 0);
    size = head.size();
    // A first read that comes back short has already met the end of the data or an error, so only
    // a full one is followed by more.
    if (first == static_cast<int>(HardfileInspector::kInspectedBytes)) {
        std::vector<uint8_t> piece(1 << 20);
        for (;;) {
            const int got = gzread(file, piece.data(), static_cast<unsigned>(piece.size()));
            if (got < 0) {
                // Damage past the head isn't a failure: the head can still be examined, and size
                // keeps the count reached by the last good piece.
                note = fmt::format("the compressed image is damaged after {} bytes", size);
                break;
            }
            if (got == 0) break;
            size += static_cast<uint64_t>(got);
            if (progress && !progress(size)) {
                stopped = true;
                break;
            }
        }
    }
    gzclose(file);
    return true;
}

// The unpacked size a gzip file's last four bytes state (modulo 4 GiB), or none when the descriptor
// is no regular file long enough to hold a member.
std::optional<uint64_t> StatedGzipSize(int fd)
{
    struct stat info {};
    uint8_t tail[4] = {};
    // A gzip member has at least a 10-byte header and an 8-byte trailer, hence 18. pread leaves
    // the file offset where it was.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 18 ||
        ::pread(fd, tail, sizeof tail, info.st_size - 4) != static_cast<ssize_t>(sizeof tail))
        return std::nullopt;
    // The trailer is little-endian, unlike the fields read by Long: 00 00 10 00 means 0x00100000,
    // one mebibyte.
    return uint64_t{tail[0]} | uint64_t{tail[1]} << 8 | uint64_t{tail[2]} << 16 | uint64_t{tail[3]} << 24;
}

// Opens a gzip file by path, or from the start of a descriptor opened already (which stays open), with
// the unpacked size its trailer states; null with error set when it cannot be opened.
gzFile OpenGzip(const std::string& path, int openedFd, std::optional<uint64_t>& stated, std::string& error)
{
    error.clear();
    gzFile file = nullptr;
    if (openedFd < 0) {
        if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
            stated = StatedGzipSize(fd);
            ::close(fd);
        }
        file = gzopen(path.c_str(), "rb");
    } else if (const int own = ::fcntl(openedFd, F_DUPFD_CLOEXEC, 0); own >= 0) {
        // The duplicate shares its file offset with the caller's descriptor, so the rewind and the
        // reads below move the caller's position too.
        stated = StatedGzipSize(own);
        // zlib closes the copy; the caller's descriptor stays open.
        if (::lseek(own, 0, SEEK_SET) == 0) file = gzdopen(own, "rb");
        if (file == nullptr) ::close(own);
    }
    if (file == nullptr) {
        error = "the file cannot be opened";
        return nullptr;
    }
    gzbuffer(file, 1 << 17);
    return file;
}

// Reads the whole stream in pieces of up to a mebibyte, each handed to take, and closes the file; a
// piece that would take the total past limit is not handed on.
int ReadGzip(gzFile file, uint64_t limit, std::string& error, const HardfileInspector::Take& take,
             const std::atomic<bool>* stop = nullptr)
{
    constexpr size_t kChunk = 1 << 20;
    std::vector<uint8_t> piece(kChunk);
    uint64_t total = 0;
    int result = HardfileInspector::kGunzipOk;
    for (;;) {
        // Checked once per piece, so a stop takes effect after at most one more mebibyte has been
        // inflated.
        if (stop != nullptr && stop->load()) {
            error = "the unpacking was stopped";
            result = HardfileInspector::kGunzipStopped;
            break;
        }
        const int got = gzread(file, piece.data(), static_cast<unsigned>(kChunk));
        if (got < 0) {
            int code = 0;
            // The text belongs to the gzFile, so it has to be copied into error before gzclose.
            const char* text = gzerror(file, &code);
            error = text != nullptr && *text != '\0' ? text : "the compressed data cannot be read";
            result = HardfileInspector::kGunzipDamaged;
            break;
        }
        // The total is tested before the piece is passed on, so take never receives more than
        // limit bytes altogether. Reaching the limit exactly is still fine.
        total += static_cast<uint64_t>(got);
        if (total > limit) {
            // A limit of whole mebibytes is named in MiB, others in bytes: 4 << 20 reads as "4
            // MiB", 1500 as "1500 bytes".
            error = limit % (1u << 20) == 0 ? "it unpacks to more than " + std::to_string(limit >> 20) + " MiB"
                                            : "it unpacks to more than " + std::to_string(limit) + " bytes";
            result = HardfileInspector::kGunzipTooLarge;
            break;
        }
        if (got == 0) {
            // A stream that ends before its trailer reads as a short file; zlib says so here.
            int code = 0;
            const char* text = gzerror(file, &code);
            if (code != Z_OK && code != Z_STREAM_END) {
                error = text != nullptr ? text : "unexpected end of the compressed data";
                result = HardfileInspector::kGunzipDamaged;
            }
            break;
        }
        take(piece.data(), static_cast<size_t>(got));
    }
    gzclose(file);
    return result;
}

}  // namespace

// The second long says how many longs the sum covers, itself included, and they must add up to
// zero modulo 2^32. The three longs 5, 3, 0xFFFFFFF8 pass, since 5 + 3 - 8 is 0. A count below 2
// or beyond the given bytes fails, so the loop doesn't meet the zeros Long returns for missing
// data.
bool HardfileInspector::ChecksumValid(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 8) return false;
    const uint32_t count = Long(bytes, 4);
    if (count < 2 || count > bytes.size() / 4) return false;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += Long(bytes, static_cast<size_t>(i) * 4);
    return sum == 0;
}

HardfileInfo HardfileInspector::InspectBytes(std::span<const uint8_t> bytes, uint64_t totalBytes)
{
    HardfileInfo info;
    info.size = totalBytes;
    // The automatic geometry has one surface below 1 GiB and 16 from exactly 1 GiB up.
    info.autoSurfaces = totalBytes < (1ull << 30) ? 1 : 16;
    std::optional<uint32_t> rdb;
    // The RDSK block may sit in any of the first 16 blocks of 512 bytes; the first match wins, and
    // a block that isn't wholly present isn't looked at.
    for (uint32_t i = 0; i < 16 && bytes.size() >= 512ull * (i + 1); ++i) {
        if (std::equal(bytes.begin() + 512 * i, bytes.begin() + 512 * i + 4, "RDSK")) {
            rdb = i;
            break;
        }
    }
    if (!rdb) {
        info.dosType = Long(bytes, 0);
        return info;
    }
    const std::span<const uint8_t> rdsk = bytes.subspan(512ull * *rdb, 512);
    info.hasRdb = true;
    info.rdbBlock = *rdb;
    info.rdbChecksumOk = ChecksumValid(rdsk);
    if (!info.rdbChecksumOk) info.notes.push_back(fmt::format("RDSK block {} has a bad checksum", *rdb));
    const uint32_t declared = Long(rdsk, 16);
    // Block numbers in both chains are scaled by this size, so a value out of range, such as 0,
    // falls back to 512. The lower bound of 256 also guarantees that the fixed PART offsets below,
    // the furthest ending at byte 196, lie within a block.
    info.blockSize = declared >= 256 && declared <= 32768 ? declared : 512;
    info.cylinders = Long(rdsk, 64);
    info.sectors = Long(rdsk, 68);
    info.heads = Long(rdsk, 72);
    info.diskVendor = Text(rdsk, 160, 8);
    info.diskProduct = Text(rdsk, 168, 16);

    const uint32_t size = info.blockSize;
    // Remembers the blocks already seen, so a chain that points back into itself ends instead of
    // looping forever.
    std::set<uint32_t> visited;
    for (uint32_t b = Long(rdsk, 28); b != 0 && b != kNone;) {
        if (!visited.insert(b).second) break;
        if (!Inside(bytes, b, size)) {
            info.notes.push_back(fmt::format("PART block {} lies outside the inspected area", b));
            break;
        }
        const std::span<const uint8_t> part = Block(bytes, b, size);
        if (!std::equal(part.begin(), part.begin() + 4, "PART")) {
            info.notes.push_back(fmt::format("block {} in the partition list is not PART", b));
            break;
        }
        HardfilePartition entry;
        entry.block = b;
        entry.checksumOk = ChecksumValid(part);
        // A bad checksum only adds a note: the partition is still listed and its link to the next
        // block still followed.
        if (!entry.checksumOk) info.notes.push_back(fmt::format("PART block {} has a bad checksum", b));
        const uint32_t flags = Long(part, 20);
        entry.bootable = (flags & 1) != 0;
        entry.noMount = (flags & 2) != 0;
        // The name is stored as a length byte at 36 followed by its characters; the length is
        // capped at 31 so that a wild value can't draw later fields into the name.
        entry.name = Text(part, 37, std::min<size_t>(part[36], 31));
        entry.sizeBlock = Long(part, 132);
        entry.surfaces = Long(part, 140);
        entry.blocksPerTrack = Long(part, 148);
        entry.reserved = Long(part, 152);
        entry.lowCylinder = Long(part, 164);
        entry.highCylinder = Long(part, 168);
        // The stored long is signed: 0xFFFFFFFB is priority -5.
        entry.bootPriority = static_cast<int32_t>(Long(part, 188));
        entry.dosType = Long(part, 192);
        // The high cylinder is included in the count. One surface of 32 blocks with cylinders 2 to
        // 101 gives a track of 32, a first block of 64 and 100 * 32 = 3200 blocks. A high cylinder
        // below the low one gives a count of 0 rather than a wrapped difference.
        const uint64_t track = static_cast<uint64_t>(entry.surfaces) * entry.blocksPerTrack;
        entry.firstBlock = entry.lowCylinder * track;
        entry.blockCount =
            entry.highCylinder < entry.lowCylinder ? 0 : track * (entry.highCylinder - entry.lowCylinder + 1ull);
        // Overflow-safe: a block count past 2^55 cannot fit any image.
        const bool past =
            entry.firstBlock > (totalBytes / 512) || entry.blockCount > (totalBytes / 512) - entry.firstBlock;
        // A total of 0 turns this check off.
        if (totalBytes != 0 && past) {
            info.notes.push_back(fmt::format("partition {} extends past the end of the image", entry.name));
        }
        info.partitions.push_back(entry);
        b = Long(part, 16);
    }

    visited.clear();
    // The second chain lists the file-system headers. Unlike the partition walk it ends without a
    // note at the first block that is repeated, outside the head or not FSHD.
    for (uint32_t b = Long(rdsk, 32); b != 0 && b != kNone;) {
        if (!visited.insert(b).second || !Inside(bytes, b, size)) break;
        const std::span<const uint8_t> header = Block(bytes, b, size);
        if (!std::equal(header.begin(), header.begin() + 4, "FSHD")) break;
        info.fileSystems.push_back({b, Long(header, 32), Long(header, 36)});
        b = Long(header, 16);
    }
    return info;
}

std::optional<HardfileInfo> HardfileInspector::Inspect(const fs::path& path, std::string& error,
                                                       const Progress& progress)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "not a regular file";
        return std::nullopt;
    }
    std::vector<uint8_t> head;
    uint64_t size = 0;
    std::string damage;
    // The extension alone decides, in either case of letters, so ".HDZ" is inflated as well.
    const bool compressed = LowerExtension(path) == ".hdz";
    if (compressed) {
        bool stopped = false;
        if (!ReadCompressed(path, head, size, damage, progress, stopped)) {
            error = "cannot open the compressed hardfile";
            return std::nullopt;
        }
        if (stopped) {
            error = "stopped before the end of the compressed hardfile";
            return std::nullopt;
        }
    } else {
        size = fs::file_size(path, ec);
        std::ifstream in(path, std::ios::binary);
        // ec is tested before size is used, because a failed file_size returns the largest
        // possible value.
        if (ec || !in) {
            error = "cannot open the hardfile";
            return std::nullopt;
        }
        head.resize(static_cast<size_t>(std::min<uint64_t>(size, kInspectedBytes)));
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // Drops the part of the buffer that wasn't filled, so InspectBytes sees only bytes that
        // were really read.
        head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    if (size < 512) {
        error = "the image is smaller than one block";
        return std::nullopt;
    }
    HardfileInfo info = InspectBytes(head, size);
    info.compressed = compressed;
    if (!damage.empty()) info.notes.push_back(damage);
    // For example, 1000000 bytes are 1953 blocks with 64 bytes left over; the image is still
    // reported.
    if (size % 512 != 0) info.notes.push_back("the image size is not a whole number of 512-byte blocks");
    return info;
}

// Three printable bytes are followed by either a small number, shown as a digit, or another
// printable character. 0x444F5301 and 0x444F5331 therefore both give "DOS1", and the text can't be
// turned back into the type.
std::string HardfileInspector::DosTypeText(uint32_t dosType)
{
    const auto b0 = static_cast<uint8_t>(dosType >> 24);
    const auto b1 = static_cast<uint8_t>(dosType >> 16);
    const auto b2 = static_cast<uint8_t>(dosType >> 8);
    const auto b3 = static_cast<uint8_t>(dosType);
    if (Printable(b0) && Printable(b1) && Printable(b2) && (b3 < 10 || Printable(b3))) {
        std::string text{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)};
        text.push_back(b3 < 10 ? static_cast<char>('0' + b3) : static_cast<char>(b3));
        return text;
    }
    return fmt::format("0x{:08X}", dosType);
}

std::string HardfileInspector::DosTypeDescription(uint32_t dosType)
{
    // Matches whole values, so 0x444F5308 has no description although DosTypeText shows it as
    // "DOS8".
    switch (dosType) {
    case 0x444F5300: return "OFS";
    case 0x444F5301: return "FFS";
    case 0x444F5302: return "OFS International";
    case 0x444F5303: return "FFS International";
    case 0x444F5304: return "OFS DirCache";
    case 0x444F5305: return "FFS DirCache";
    case 0x444F5306: return "OFS Long Names";
    case 0x444F5307: return "FFS Long Names";
    case 0x50465301:
    case 0x50465302:
    case 0x50465303: return "Professional File System";
    case 0x53465300:
    case 0x53465302: return "Smart File System";
    default: return {};
    }
}

int HardfileInspector::Gunzip(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error,
                              int openedFd)
{
    bytes.clear();
    std::optional<uint64_t> stated;
    gzFile file = OpenGzip(path, openedFd, stated, error);
    if (file == nullptr) return kGunzipCannotOpen;
    // A single-member file unpacks to the size its trailer states and no further: a stream that runs
    // on past it is damaged, and is stopped there rather than unpacked to the limit first. Room for
    // that size is reserved at once, so a whole image is never copied to grow.
    const uint64_t cap = stated ? std::min(*stated, limit) : limit;
    bytes.reserve(static_cast<size_t>(cap));
    int result = ReadGzip(file, cap, error, [&bytes, cap](const uint8_t* piece, size_t length) {
        if (bytes.capacity() < bytes.size() + length)
            bytes.reserve(static_cast<size_t>(std::max<uint64_t>(cap, bytes.size() + length)));
        bytes.insert(bytes.end(), piece, piece + length);
    });
    // ReadGzip knows only the one bound it was given. If that was the trailer's size and not the
    // caller's limit, running past it means damage: with 1000 bytes stated and a limit of 4096,
    // the 1001st byte ends up here.
    if (result == kGunzipTooLarge && cap < limit) {
        result = kGunzipDamaged;
        error = "it unpacks to more than the " + std::to_string(cap) + " bytes its gzip trailer states";
    }
    if (result != kGunzipOk) {
        bytes.clear();
        // clear alone would keep the reserved memory, which can be as large as the cap.
        bytes.shrink_to_fit();
    }
    return result;
}

std::optional<uint64_t> HardfileInspector::StatedGzipSize(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // The qualified name reaches the descriptor helper above; the plain name would find this
    // class's own member.
    const std::optional<uint64_t> stated = vsl::core::StatedGzipSize(fd);
    ::close(fd);
    return stated;
}

int HardfileInspector::Gunzip(const std::string& path, uint64_t limit, const Take& take, std::string& error,
                              const std::atomic<bool>* stop)
{
    std::optional<uint64_t> stated;
    // The -1 makes OpenGzip open the path itself.
    gzFile file = OpenGzip(path, -1, stated, error);
    if (file == nullptr) return kGunzipCannotOpen;
    const uint64_t cap = stated ? std::min(*stated, limit) : limit;
    int result = ReadGzip(file, cap, error, take, stop);
    // The same translation as in the overload above; the two have to stay in step for callers to
    // get the same codes.
    if (result == kGunzipTooLarge && cap < limit) {
        result = kGunzipDamaged;
        error = "it unpacks to more than the " + std::to_string(cap) + " bytes its gzip trailer states";
    }
    return result;
}

}  // namespace vsl::core
