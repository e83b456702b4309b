#pragma once
// Picks one disk image out of a ZIP archive (file or memory) and reads it whole into memory.
//
// Entry names are only compared and reported, never used as paths. Stateless: calls may run on any
// thread at once, each on its own archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zip_file;
struct zip_source;

namespace vsl {

enum class ZipPayload { AdfOnly = 0, AnyImage = 1 };

// Entries larger than this are refused; an entry of exactly this size is read.
inline constexpr uint64_t kMaxZipEntryBytes = 134217728;

// Chooses the entry with the most preferred extension (".adf", then ".ipf", ".dms", ".scp", ".exe";
// AdfOnly accepts ".adf" only), first in archive order among equals; AnyImage also takes the only
// file of a one-file archive. True when the entry was read whole into `bytes`; otherwise `error`
// holds one sentence.
bool ExtractFromZip(const std::string& zipPath, ZipPayload payload, std::vector<uint8_t>& bytes, std::string& entryName,
                    std::string& error);

// The same for an archive in memory; `zipBytes` must stay unchanged during the call.
bool ExtractFromZipBuffer(const std::vector<uint8_t>& zipBytes, ZipPayload payload, std::vector<uint8_t>& bytes,
                          std::string& entryName, std::string& error);

// How the read of an entry ended: exactly its declared size and then its end (its checksum checked
// there); fewer bytes or a read error (a checksum that does not match among them); or more data
// than it declares, of which nothing past the declared size was unpacked.
enum class ZipEntryRead { Whole, Short, Longer };

// Reads an open entry whose declared size is `size` into bytes, in pieces (the declared size is only
// the archive's claim: a short entry never makes this touch the whole size at once, and a stream
// that runs on past it is never unpacked further than one byte).
ZipEntryRead ReadZipFileWhole(zip_file* file, uint64_t size, std::vector<uint8_t>& bytes);

// libzip's text for one of its error codes.
std::string ZipErrorText(int code);

// The whole content of a libzip source (an archive built in memory and closed); false when it
// cannot be read back.
bool ReadZipSourceBytes(zip_source* source, std::vector<uint8_t>& bytes);

// Outcome of writing one entry into an existing archive.
enum class ZipEntryWrite { Written, OpenFailed, SourceFailed, AddFailed, ReplaceFailed, CloseFailed, Refused };

// Replaces the entry of that name (or adds it when the archive has none) with `bytes`, keeping every
// other entry. The archive is changed in memory and written with the program's safe writer: a new
// file beside it renamed over it when complete, through a link into the archive the link names,
// with the archive's mode. Refused (nothing written): the archive is write-protected on the host,
// is no plain file, or changed between its reading and the write. `detail` says why it failed.
ZipEntryWrite WriteZipEntry(const std::string& zipPath, const std::string& entryName, const std::vector<uint8_t>& bytes,
                            std::string& detail);

}  // namespace vsl
