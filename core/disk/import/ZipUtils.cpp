/*
 * Extraction from a file or from memory goes the same way once the archive is open: FindEntry
 * picks an index, then ReadEntryAndClose checks the declared size, reads the entry and closes the
 * archive. The helpers report failure as one sentence in error and leave no archive open behind
 * them. Writing takes another route: the host file is loaded into a memory source, libzip changes
 * and closes it there, the result is read back, and the safe writer puts it on the host. No state
 * is kept between calls.
 */
#include "core/disk/import/ZipUtils.h"

#include "core/settings/AtomicFile.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vsl {

namespace {

// An archive is read whole to be changed; none a disk image comes in is near this size.
constexpr uint64_t kMaxArchiveBytes = uint64_t{1} << 30;

// The order is the preference, so a position in this list is a rank and lower is better. AdfOnly
// works by looking at the first row alone, so ".adf" has to stay in front. Entries need the dot
// and lower case, because they are compared with what LowerExtension returns.
constexpr std::array<std::string_view, 5> kImageExts = {".adf", ".ipf", ".dms", ".scp", ".exe"};

// FindEntry gives this sentence both for an archive without entries and for one in which nothing
// matched.
std::string NotFoundSentence(ZipPayload payload)
{
    return payload == ZipPayload::AdfOnly ? "No ADF file found in ZIP archive"
                                          : "No Amiga disk image or executable found in ZIP archive";
}

// Extension of the last path component from its last "." onward, lower-cased; empty when that
// component has no "." or only a leading one.
std::string LowerExtension(std::string_view name)
{
    // The folder part is cut off first so that a dot in a folder name is not taken for an
    // extension: "v1.2/readme" gives "", while "disks/Game.ADF" gives ".adf".
    const size_t slash = name.find_last_of('/');
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = leaf.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    std::string ext(leaf.substr(dot));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

// The text belongs to the error object, so it is copied before the object is finalised. The caller
// must not finalise the same error again.
std::string ErrorText(zip_error_t* error)
{
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Returns the index of the chosen entry and fills entryName, or returns -1 with error set. The
// archive stays open either way; closing it is left to the caller.
zip_int64_t FindEntry(zip_t* archive, ZipPayload payload, std::string& entryName, std::string& error)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 1) {
        error = NotFoundSentence(payload);
        return -1;
    }
    // limit is the number of ranks still worth having. A match at some row lowers it to that row,
    // so later entries can win with a better extension but not with an equal one. With AnyImage, a
    // ".dms" (row 2) leaves ".adf" and ".ipf" in play; a following ".adf" brings limit to 0 and
    // ends the loop.
    size_t limit = payload == ZipPayload::AdfOnly ? 1 : kImageExts.size();
    zip_int64_t chosen = -1;
    zip_int64_t lastFile = -1;
    zip_int64_t fileCount = 0;
    for (zip_int64_t i = 0; i < count && limit > 0; ++i) {
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (raw == nullptr) {
            continue;
        }
        const std::string_view name(raw);
        // A name ending in a slash is a folder. Skipping it before the count lets an archive with
        // one folder and one file still pass as a one-file archive.
        if (name.empty() || name.back() == '/') {
            continue;
        }
        ++fileCount;
        lastFile = i;
        const std::string ext = LowerExtension(name);
        for (size_t row = 0; row < limit; ++row) {
            if (ext == kImageExts[row]) {
                chosen = i;
                limit = row;
                break;
            }
        }
    }
    // fileCount is complete here, because the loop stops early just when an entry was chosen. The
    // single file is taken whatever its extension; the later steps find out whether it can be
    // used.
    if (chosen < 0 && payload == ZipPayload::AnyImage && fileCount == 1) {
        chosen = lastFile;
    }
    if (chosen < 0) {
        error = NotFoundSentence(payload);
        return -1;
    }
    entryName = zip_get_name(archive, static_cast<zip_uint64_t>(chosen), 0);
    return chosen;
}

// Takes over the archive and closes it on every path, so the caller must not touch it afterwards.
// On failure bytes may hold a part of the entry, so the return value decides whether it can be
// used.
bool ReadEntryAndClose(zip_t* archive, zip_int64_t index, const std::string& entryName, std::vector<uint8_t>& bytes,
                       std::string& error)
{
    const auto fail = [&](std::string sentence) {
        zip_close(archive);
        error = std::move(sentence);
        return false;
    };
    zip_stat_t st;
    zip_stat_init(&st);
    // A size is meaningful only when libzip marks it as valid, and both the limit and the read
    // below depend on it.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        return fail("Failed to stat ZIP entry: " + entryName);
    }
    // This comes before the read because ReadZipFileWhole reserves the declared size up front.
    if (st.size > kMaxZipEntryBytes) {
        return fail("ZIP entry '" + entryName + "' is too large (" + std::to_string(st.size) +
                    " bytes) \xE2\x80\x94 refusing to extract");
    }
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return fail("Failed to open entry in ZIP: " + entryName);
    }
    const ZipEntryRead read = ReadZipFileWhole(file, st.size, bytes);
    zip_fclose(file);
    // The entry is closed before its archive. The messages below use entryName and st, which are
    // our own copies and outlive the archive.
    zip_close(archive);
    if (read == ZipEntryRead::Longer) {
        error = "ZIP entry '" + entryName + "' holds more data than the " + std::to_string(st.size) +
                " bytes it declares \xE2\x80\x94 refusing to extract";
        return false;
    }
    if (read != ZipEntryRead::Whole) {
        error = "Failed to read full entry from ZIP";
        return false;
    }
    return true;
}

bool ExtractFromArchive(zip_t* archive, ZipPayload payload, std::vector<uint8_t>& bytes, std::string& entryName,
                        std::string& error)
{
    const zip_int64_t index = FindEntry(archive, payload, entryName, error);
    if (index < 0) {
        zip_close(archive);
        return false;
    }
    // Ownership of the archive passes on here; the branch above closes it because FindEntry does
    // not.
    return ReadEntryAndClose(archive, index, entryName, bytes, error);
}

}  // namespace

bool ExtractFromZip(const std::string& zipPath, ZipPayload payload, std::vector<uint8_t>& bytes, std::string& entryName,
                    std::string& error)
{
    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), 0, &code);
    if (archive == nullptr) {
        error = "Failed to open ZIP archive: " + ZipErrorText(code);
        return false;
    }
    return ExtractFromArchive(archive, payload, bytes, entryName, error);
}

bool ExtractFromZipBuffer(const std::vector<uint8_t>& zipBytes, ZipPayload payload, std::vector<uint8_t>& bytes,
                          std::string& entryName, std::string& error)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    // The 0 tells libzip not to free the buffer. The source points into zipBytes without copying,
    // which holds because the archive is closed before this function returns.
    zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &zerror);
    if (source == nullptr) {
        error = "Failed to create ZIP source: " + ErrorText(&zerror);
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerror);
    if (archive == nullptr) {
        error = "Failed to open ZIP from buffer: " + ErrorText(&zerror);
        // The archive takes over the source only when it opens; after a failed open the source is
        // still ours to free.
        zip_source_free(source);
        return false;
    }
    zip_error_fini(&zerror);
    return ExtractFromArchive(archive, payload, bytes, entryName, error);
}

// The caller has to bound size first, since that much is reserved at once. Whatever the result,
// bytes ends up holding what was read within the declared size. A size of 0 skips the loop and
// goes straight to the check for the end.
ZipEntryRead ReadZipFileWhole(zip_file_t* file, uint64_t size, std::vector<uint8_t>& bytes)
{
    // Room for the declared size is reserved, not touched: a few hundred hostile bytes that claim
    // 100 MB cost only what arrives, and an entry that does arrive whole is never copied to grow.
    constexpr zip_uint64_t kPiece = 65536;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(size));
    zip_uint64_t total = 0;
    zip_int64_t read = 0;
    while (total < size) {
        // An entry of 100000 bytes is asked for as 65536 and then 34464. A read may bring less
        // than it was asked for; total grows by what came, and the next piece starts there.
        const zip_uint64_t want = std::min<zip_uint64_t>(kPiece, size - total);
        bytes.resize(static_cast<size_t>(total + want));
        read = zip_fread(file, bytes.data() + total, want);
        if (read <= 0) break;
        total += static_cast<zip_uint64_t>(read);
    }
    // Cuts off the part of the last piece that was not filled.
    bytes.resize(static_cast<size_t>(total));
    if (read < 0 || total != size) return ZipEntryRead::Short;
    // The entry must end here: one byte more means its data unpacks past what it declares.
    uint8_t more = 0;
    read = zip_fread(file, &more, 1);
    if (read > 0) return ZipEntryRead::Longer;
    return read == 0 ? ZipEntryRead::Whole : ZipEntryRead::Short;
}

// For calls such as zip_open that report a bare number: a temporary error object is built around
// the code to get its text.
std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The caller needs a reference of its own to the source, as closing the archive gives up the
// archive's reference.
bool ReadZipSourceBytes(zip_source_t* source, std::vector<uint8_t>& bytes)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Opening comes last in the chain, so a failure of any of the three leaves nothing open to
    // close.
    if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || zip_source_open(source) != 0)
        return false;
    bytes.resize(static_cast<size_t>(stat.size));
    const bool whole = zip_source_read(source, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
    zip_source_close(source);
    return whole;
}

ZipEntryWrite WriteZipEntry(const std::string& zipPath, const std::string& entryName, const std::vector<uint8_t>& bytes,
                            std::string& detail)
{
    detail.clear();
    // The archive is changed in memory and written back as every host file is written: beside it
    // under a name of our own, through a link into the archive it names, with its mode, never over
    // a write-protected archive or one changed since it was read here.
    std::vector<uint8_t> original;
    core::HostFileInfo read;
    // read.identity records which file was loaded; it is handed to the safe writer below so that a
    // file changed in the meantime is noticed.
    if (!core::ReadRegularFile(zipPath, kMaxArchiveBytes, original, &read, detail)) return ZipEntryWrite::OpenFailed;
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* memory = zip_source_buffer_create(original.data(), original.size(), 0, &zerror);
    if (memory == nullptr) {
        detail = zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        return ZipEntryWrite::SourceFailed;
    }
    zip_source_keep(memory);  // it holds the new archive after the close below
    zip_t* archive = zip_open_from_source(memory, 0, &zerror);
    if (archive == nullptr) {
        detail = zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        zip_source_free(memory);
        return ZipEntryWrite::OpenFailed;
    }
    zip_error_fini(&zerror);
    // The message is taken first because zip_discard destroys the archive that holds it. entry is
    // passed only while libzip has not accepted it; after a successful add or replace the archive
    // owns it, so the close failure below passes nullptr.
    const auto fail = [&](ZipEntryWrite result, zip_source_t* entry) {
        detail = zip_strerror(archive);
        if (entry != nullptr) zip_source_free(entry);
        zip_discard(archive);
        zip_source_free(memory);
        return result;
    };
    // The buffer is neither copied nor freed by libzip; it outlives the archive's close below.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr) return fail(ZipEntryWrite::SourceFailed, nullptr);
    const zip_int64_t index = zip_name_locate(archive, entryName.c_str(), 0);
    if (index < 0) {
        if (zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
            return fail(ZipEntryWrite::AddFailed, source);
    } else if (zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, ZIP_FL_ENC_UTF_8) < 0) {
        return fail(ZipEntryWrite::ReplaceFailed, source);
    }
    // This writes the new archive into memory, not to the host. After success the archive pointer
    // is gone, so the steps below cannot use fail and release memory themselves.
    if (zip_close(archive) != 0) return fail(ZipEntryWrite::CloseFailed, nullptr);

    std::vector<uint8_t> changed;
    if (!ReadZipSourceBytes(memory, changed)) {
        detail = zip_error_strerror(zip_source_error(memory));
        zip_source_free(memory);
        return ZipEntryWrite::CloseFailed;
    }
    // changed is a separate copy, so the source can go before the host write.
    zip_source_free(memory);

    core::SafeWriteOptions options;
    options.followLink = true;
    options.refuseWriteProtected = true;
    options.expected = read.identity;
    // The host file is first touched here; each earlier return leaves it as it was.
    switch (core::WriteFileSafely(zipPath, core::FillWith(changed.data(), changed.size()), options, detail)) {
    case core::SafeWriteStatus::Written: return ZipEntryWrite::Written;
    case core::SafeWriteStatus::Failed: return ZipEntryWrite::CloseFailed;
    default: return ZipEntryWrite::Refused;
    }
}

}  // namespace vsl
