/*
 * Hashes a disk image, looks the digest up in the catalogue and, in the full job, goes on through
 * the answer cache and the online game database until one of them answers. Each Start method joins
 * the previous worker, sets the opening status and launches a Run method, which reports through
 * m_result, m_statusMessage and m_state. Record and text change under m_resultMutex and the final
 * state is set after them, so a poller that sees the end of a job finds its record complete. Both
 * online jobs file their answers under the title group when the catalogue knows one, else under
 * the SHA-1, and must agree on that key to find each other's answers.
 */
#include "core/identify/DiskIdentifier.h"

#include "app/services/Logger.h"
#include "core/disk/Sha1.h"
#include "core/disk/import/DmsConverter.h"
#include "core/disk/import/GzipCodec.h"
#include "core/disk/import/ZipUtils.h"
#include "core/identify/GameDatabaseClient.h"
#include "core/identify/IdentifyCache.h"
#include "core/identify/IdentifyResultFields.h"
#include "core/identify/MD5.h"
#include "core/identify/ProductionSearch.h"
#include "core/identify/TosecManager.h"
#include "core/launch/HardfileInspector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

namespace vsl::core {

namespace {

// None means that the bytes are hashed as they stand; the other values each need an unpacking step
// before the MD5.
enum class Container { None, Zip, Dms, Gzip };

// Accepts both kinds of separator, so "disks/a.adf" and "disks\a.adf" both give "a.adf". A path
// that ends in a separator gives an empty name.
std::string FileNamePart(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// What packs the image, by the bytes' own signature: the document's bytes and the file they came
// from take the same answer whatever the file is called, so both hash the same image (or none).
Container ContainerOf(const std::vector<uint8_t>& head)
{
    // The size test comes first because HeadOfFile may return fewer than four bytes. This is the
    // signature of a ZIP's first local entry; an archive without entries starts with other bytes
    // and counts as None.
    if (head.size() >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 0x03 && head[3] == 0x04)
        return Container::Zip;
    if (head.size() >= 4 && head[0] == 'D' && head[1] == 'M' && head[2] == 'S' && head[3] == '!') return Container::Dms;
    // A compressed floppy or hard disk: the catalogue lists the image, not its packing.
    if (GzipCodec::LooksLikeGzip(head)) return Container::Gzip;
    // An empty head lands here too, so a file that cannot be read is treated as a plain image and
    // left to the hashing step.
    return Container::None;
}

// The first bytes of the file at `path` (fewer when it is shorter or cannot be read).
std::vector<uint8_t> HeadOfFile(const std::string& path)
{
    std::vector<uint8_t> head(4);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    // A short read puts the stream in a failed state although bytes arrived, so gcount decides: a
    // file of 3 bytes gives a head of 3, one that did not open gives an empty head.
    head.resize(in ? head.size() : size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

// Two lower-case digits for each byte, leading zero kept (0x0a becomes "0a"), so 20 bytes always
// give 40 characters. The text serves as a cache key, so a change of format would orphan saved
// answers.
std::string HexOf(const std::array<uint8_t, 20>& digest)
{
    std::string text;
    text.reserve(40);
    for (uint8_t byte : digest) text += fmt::format("{:02x}", byte);
    return text;
}

}  // namespace

DiskIdentifier::DiskIdentifier() : DiskIdentifier(TosecManager::Instance())
{}

// Keeps a reference, not a copy: the catalogue must outlive the identifier and its worker.
DiskIdentifier::DiskIdentifier(const TosecManager& catalogue) : m_catalogue(catalogue)
{}

DiskIdentifier::~DiskIdentifier()
{
    // Destroying a joinable std::thread terminates the program, and the worker still uses the
    // members through this. Cancel is not called here, so a caller that wants a short wait calls
    // it first.
    if (m_worker.joinable()) m_worker.join();
}

void DiskIdentifier::StartTosecOnly(const std::string& path)
{
    // Assigning to a joinable std::thread would terminate the program. The join also ensures that
    // the old job cannot write into the result emptied below.
    if (m_worker.joinable()) m_worker.join();
    {
        std::lock_guard lock(m_resultMutex);
        m_result = IdentifyResult();
        m_statusMessage = "Computing MD5...";
    }
    // Set before the thread exists; afterwards it could overwrite the worker's own Complete and
    // leave the job looking unfinished for good.
    m_state.exchange(IdentifyState::Hashing);
    // std::thread keeps its own copy of the path, so the caller's string may go away at once.
    m_worker = std::thread(&DiskIdentifier::RunTosecOnly, this, path);
}

void DiskIdentifier::Reset()
{
    // Joins before taking the lock: the worker needs m_resultMutex to finish, so waiting for it
    // with the lock held would deadlock.
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard lock(m_resultMutex);
    m_result = IdentifyResult();
    m_statusMessage.clear();
    m_state.exchange(IdentifyState::Idle);
}

IdentifyResult DiskIdentifier::GetResult() const
{
    std::lock_guard lock(m_resultMutex);
    return m_result;
}

std::string DiskIdentifier::GetStatusMessage() const
{
    std::lock_guard lock(m_resultMutex);
    return m_statusMessage;
}

void DiskIdentifier::RunTosecOnly(std::string path)
{
    Logger::Log(LogLevel::Info, "Identify: Computing TOSEC lookup for '{}'", FileNamePart(path));
    std::string hashedFileName;
    // Hashing comes before the wait for the catalogue, so the time spent loading is used. No lock
    // is held during either, and the UI can go on polling.
    const std::string md5 = ComputeMD5(path, &hashedFileName);
    Logger::Log(LogLevel::Info, "Identify: MD5={}", md5);
    while (!m_catalogue.IsLoaded()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Called also with an empty MD5, since the container's own digest may still be listed.
    const TosecEntry* entry = LookUp(path, md5);
    if (entry != nullptr) Logger::Log(LogLevel::Info, "Identify: Found in TOSEC: {}", entry->romName);

    std::lock_guard lock(m_resultMutex);
    m_result.md5 = md5;
    m_result.hashedFileName = hashedFileName;
    IdentifyResultFields::ApplyTosecEntry(m_result, entry);
    m_statusMessage = entry != nullptr ? "TOSEC match found" : "Not in TOSEC database";
    // Complete is the end state whatever came out, also when nothing could be hashed; the status
    // text and the record tell the outcomes apart.
    m_state.exchange(IdentifyState::Complete);
}

void DiskIdentifier::SetSourceBytes(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    std::lock_guard lock(m_sourceMutex);
    // Only the pointer is swapped. A hash already running holds its own reference and finishes on
    // the bytes it began with.
    m_sourceBytes = std::move(bytes);
}

std::shared_ptr<const std::vector<uint8_t>> DiskIdentifier::SourceBytes() const
{
    std::lock_guard lock(m_sourceMutex);
    return m_sourceBytes;
}

// Takes one of two roads: the bytes handed over, if there are any, else the file with its memo.
// The file is not consulted when source bytes are set, even if they are empty.
std::string DiskIdentifier::ComputeMD5(const std::string& path, std::string* hashedFileName)
{
    // The local shared pointer keeps the bytes alive through the hashing without holding
    // m_sourceMutex.
    const auto source = SourceBytes();
    std::string name = FileNamePart(path);

    if (source) {
        std::string md5;
        // Empty source bytes yield "", not the well-defined MD5 of zero bytes, which would look
        // like a real digest.
        if (!source->empty()) {
            // Points at the source or at the unpacked image, so a plain image is hashed without a
            // copy. The buffer it may point at is declared outside the switch because it is read
            // after it.
            const std::vector<uint8_t>* hashed = source.get();
            std::vector<uint8_t> inner;
            // An image that cannot be taken out of its container has no digest (the container's own is
            // looked up beside it), as for a file.
            bool unpacked = true;
            switch (ContainerOf(*source)) {
            case Container::Zip: {
                std::string entryName, error;
                if (ExtractFromZipBuffer(*source, ZipPayload::AnyImage, inner, entryName, error)) {
                    Logger::Log(LogLevel::Info, "DiskIdentifier: Computed MD5 from ZIP entry '{}'", entryName);
                    // The name changes only once the entry is out; after a failure the name from
                    // the path is reported.
                    name = entryName;
                    hashed = &inner;
                } else {
                    Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to extract from ZIP for MD5: {}", error);
                    unpacked = false;
                }
                break;
            }
            case Container::Dms:
                if (auto image = DmsConverter::ConvertToBuffer(*source)) {
                    inner = std::move(*image);
                    hashed = &inner;
                } else {
                    unpacked = false;
                }
                break;
            case Container::Gzip: {
                // Hashed as it is unpacked: the image itself is never held.
                std::string error;
                MD5 digest;
                // The digest is finished only when the whole stream unpacked. After an error part
                // way it has taken in some pieces and is thrown away.
                if (GzipCodec::Unpack(
                        *source, kMaxUnpackedBytes,
                        [&digest](const uint8_t* piece, size_t length) { digest.Update(piece, length); }, error)) {
                    digest.Final();
                    md5 = digest.HexDigest();
                } else {
                    Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to decompress '{}' for MD5: {}", name, error);
                    unpacked = false;
                }
                break;
            }
            default: break;
            }
            // Gzip has already filled md5 by now. After a failed unpacking the pointer still
            // refers to the packed bytes, and without the flag their digest would pass for the
            // image's.
            if (md5.empty() && unpacked) md5 = MD5::Compute(*hashed);
        }
        // Returns without touching the memo, whose entries describe files on disk, not bytes in
        // memory.
        if (hashedFileName) *hashedFileName = name;
        return md5;
    }

    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    // The error_code overload does not throw. A file whose size cannot be read skips the memo both
    // here and when storing.
    const bool sizeKnown = !ec;
    std::filesystem::file_time_type written{};
    if (sizeKnown) {
        written = std::filesystem::last_write_time(path, ec);
        if (ec) written = {};
        std::lock_guard lock(m_md5MemoMutex);
        const auto it = m_md5Memo.find(path);
        // Size and time must both match: an image of 901120 bytes rewritten at the same length
        // still misses through its new time. The lock ends with this block, so two threads may
        // both miss and hash the same file, which costs time only.
        if (it != m_md5Memo.end() && it->second.fileSize == size && it->second.lastWriteTime == written) {
            if (hashedFileName) *hashedFileName = it->second.hashedFileName;
            return it->second.md5;
        }
    }

    std::string md5;
    switch (ContainerOf(HeadOfFile(path))) {
    case Container::Zip: {
        std::vector<uint8_t> inner;
        std::string entryName, error;
        if (ExtractFromZip(path, ZipPayload::AnyImage, inner, entryName, error)) {
            Logger::Log(LogLevel::Info, "DiskIdentifier: Computed MD5 from ZIP entry '{}'", entryName);
            md5 = MD5::Compute(inner);
            name = entryName;
        } else {
            Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to extract from ZIP for MD5: {}", error);
        }
        break;
    }
    case Container::Dms:
        if (auto image = DmsConverter::ConvertToBuffer(path)) md5 = MD5::Compute(*image);
        break;
    case Container::Gzip: {
        // Hashed as it is unpacked: the image itself is never held.
        std::string error;
        MD5 digest;
        const auto take = [&digest](const uint8_t* piece, size_t length) { digest.Update(piece, length); };
        // The limit of 134217728 bytes is 128 MiB. Any result other than kGunzipOk leaves md5
        // empty, whatever pieces were already hashed.
        if (HardfileInspector::Gunzip(path, kMaxUnpackedBytes, take, error) == HardfileInspector::kGunzipOk) {
            digest.Final();
            md5 = digest.HexDigest();
        } else {
            Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to decompress '{}' for MD5: {}", name, error);
        }
        break;
    }
    case Container::None: md5 = MD5::ComputeFile(path); break;
    }

    if (hashedFileName) *hashedFileName = name;
    // Failures are not remembered, so the next call tries again. Size and time were read before
    // the hashing: if the file changes meanwhile, the entry carries the old values and the next
    // look-up misses.
    if (sizeKnown && !md5.empty()) {
        std::lock_guard lock(m_md5MemoMutex);
        // One entry for each path, replacing the older one. The values follow the field order of
        // Md5CacheEntry.
        m_md5Memo[path] = Md5CacheEntry{md5, name, size, written};
    }
    return md5;
}

// Shares the choice between source bytes and file with ComputeMD5, but unpacks nothing and has no
// memo, so each call on a file reads it whole.
std::string DiskIdentifier::ComputeSHA1(const std::string& path)
{
    const auto source = SourceBytes();
    sha1::SHA1 sha;
    if (source) {
        if (source->empty()) {
            Logger::Log(LogLevel::Error, "DiskIdentifier: No bytes to hash for '{}'", path);
            return "";
        }
        sha.Update(source->data(), source->size());
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            Logger::Log(LogLevel::Error, "DiskIdentifier: Cannot open file for hashing: {}", path);
            return "";
        }
        char chunk[8192];
        while (file) {
            file.read(chunk, sizeof chunk);
            const std::streamsize got = file.gcount();
            // The last, partial read fails the stream but still delivers bytes, so they are hashed
            // before the loop condition is tested again: 10000 bytes come as 8192 and then 1808.
            if (got <= 0) break;
            sha.Update(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(got));
        }
    }
    return HexOf(sha.Final());
}

std::string DiskIdentifier::ContainerMD5(const std::string& path)
{
    const auto source = SourceBytes();
    // A plain image gives "" because its own digest is the one ComputeMD5 already returned; LookUp
    // is spared a second hash of the same bytes.
    if (source) return ContainerOf(*source) == Container::None ? "" : MD5::Compute(*source);
    return ContainerOf(HeadOfFile(path)) == Container::None ? "" : MD5::ComputeFile(path);
}

// Tries the image's digest first and reads the container only after a miss, so a hit costs no
// second pass over the file.
const TosecEntry* DiskIdentifier::LookUp(const std::string& path, const std::string& md5)
{
    const TosecEntry* entry = md5.empty() ? nullptr : m_catalogue.FindByMD5(md5);
    if (entry == nullptr) {
        const std::string outer = ContainerMD5(path);
        if (!outer.empty() && outer != md5) entry = m_catalogue.FindByMD5(outer);
    }
    return entry;
}

IdentifyResult DiskIdentifier::ComputeTosec(const std::string& path)
{
    IdentifyResult result;
    result.md5 = ComputeMD5(path, &result.hashedFileName);
    IdentifyResultFields::ApplyTosecEntry(result, LookUp(path, result.md5));
    return result;
}

void DiskIdentifier::SetOnlineSettings(const IdentifyOnlineSettings& settings)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
}

IdentifyOnlineSettings DiskIdentifier::OnlineSettings() const
{
    std::lock_guard lock(m_settingsMutex);
    // Returns a copy, so the lock is free during the network requests; a job under way keeps the
    // settings it took.
    return m_settings;
}

void DiskIdentifier::StartIdentify(const std::string& path)
{
    if (m_worker.joinable()) m_worker.join();
    {
        std::lock_guard lock(m_resultMutex);
        m_result = IdentifyResult();
        m_statusMessage = "Starting identification...";
    }
    // Cleared before the thread starts: a leftover Cancel would end the new job at once, and
    // clearing it later could lose a Cancel meant for this one.
    m_cancel.store(false);
    m_state.exchange(IdentifyState::Hashing);
    m_worker = std::thread(&DiskIdentifier::RunIdentify, this, path);
}

void DiskIdentifier::StartPouetIdentify(const std::string& path, const std::string& query)
{
    if (m_worker.joinable()) m_worker.join();
    {
        std::lock_guard lock(m_resultMutex);
        // Unlike the other two jobs, this leaves m_result as it is, because the search adds to the
        // answer already shown.
        m_statusMessage = "Starting Pouet identification...";
    }
    m_cancel.store(false);
    m_state.exchange(IdentifyState::SearchingPouet);
    m_worker = std::thread(&DiskIdentifier::RunPouetIdentify, this, path, query);
}

// A cached answer may have been saved for another disk of the same title group, so this image's
// own hash, name and entry are laid over it. Without an entry the record's catalogue fields stay
// as they are.
void DiskIdentifier::RestoreLocalIdentity(IdentifyResult& record, const std::string& md5,
                                          const std::string& hashedFileName, const TosecEntry* entry)
{
    record.md5 = md5;
    record.hashedFileName = hashedFileName;
    if (entry != nullptr) IdentifyResultFields::ApplyTosecEntry(record, entry);
}

void DiskIdentifier::Finish(IdentifyResult record, const std::string& status, IdentifyState state)
{
    std::lock_guard lock(m_resultMutex);
    m_result = std::move(record);
    m_statusMessage = status;
    m_state.exchange(state);
}

// Goes from the cheapest source to the dearest: catalogue, title-group cache, SHA-1 cache, search
// by hash, search by file name. Every way out passes through Finish.
void DiskIdentifier::RunIdentify(std::string path)
{
    const std::string fileName = FileNamePart(path);
    // Takes m_resultMutex itself, and std::mutex is not recursive: it must not be called while
    // that lock is held.
    const auto setStatus = [this](const std::string& text) {
        std::lock_guard lock(m_resultMutex);
        m_statusMessage = text;
    };
    Logger::Log(LogLevel::Info, "Identify: Starting identification for '{}'", fileName);
    setStatus("Checking TOSEC database...");

    std::string hashedFileName;
    const std::string md5 = ComputeMD5(path, &hashedFileName);
    Logger::Log(LogLevel::Info, "Identify: MD5={}", md5);
    const TosecEntry* entry = LookUp(path, md5);
    if (entry != nullptr) Logger::Log(LogLevel::Info, "Identify: Found in TOSEC: {}", entry->romName);
    // Empty both when there is no entry and when the entry has no group; the SHA-1 then takes its
    // place as key.
    const std::string titleGroup = entry != nullptr ? entry->titleGroupId : std::string();
    IdentifyResult local;
    {
        std::lock_guard lock(m_resultMutex);
        // Publishes the local findings early, so the UI can show them while the slower steps run.
        RestoreLocalIdentity(m_result, md5, hashedFileName, entry);
        if (entry != nullptr) {
            m_result.identified = true;
            if (m_result.name.empty()) m_result.name = entry->title;
        }
        // This copy is the fallback record for the endings that bring no answer from cache or
        // database.
        local = m_result;
    }
    const auto loadedFromCache = [&](IdentifyResult cached) {
        RestoreLocalIdentity(cached, md5, hashedFileName, entry);
        Finish(std::move(cached), "Loaded from cache", IdentifyState::Complete);
    };

    // A hit here saves the SHA-1 pass over the whole file.
    if (!titleGroup.empty()) {
        setStatus("Checking local cache...");
        Logger::Log(LogLevel::Info, "Identify: Checking title-group cache (group: '{}')...", titleGroup);
        IdentifyResult cached;
        if (IdentifyCache::Load(titleGroup, cached)) {
            Logger::Log(LogLevel::Info, "Identify: Cache hit for '{}'", fileName);
            loadedFromCache(std::move(cached));
            return;
        }
    }

    setStatus("Computing SHA1 hash...");
    Logger::Log(LogLevel::Info, "Identify: Computing SHA1 hash...");
    const std::string sha1 = ComputeSHA1(path);
    if (sha1.empty()) {
        Logger::Log(LogLevel::Error, "Identify: Failed to compute SHA1 hash for '{}'", fileName);
        local.errorMessage = "Failed to compute SHA1 hash";
        Finish(std::move(local), "Error: Failed to compute SHA1 hash", IdentifyState::Failed);
        return;
    }
    Logger::Log(LogLevel::Info, "Identify: SHA1={}", sha1);
    // Look-up and save use the same key. With a group, the answer saved for disk 1 of a title is
    // found at once when disk 2 is identified.
    const std::string key = titleGroup.empty() ? sha1 : titleGroup;
    // With a title group the cache was already asked above under that very key.
    if (titleGroup.empty()) {
        setStatus("Checking local cache...");
        Logger::Log(LogLevel::Info, "Identify: Checking SHA1 cache...");
        IdentifyResult cached;
        if (IdentifyCache::Load(sha1, cached)) {
            const std::string shown = cached.identified   ? cached.name
                                      : cached.pouetFound ? cached.pouetName
                                                          : std::string("(not found)");
            Logger::Log(LogLevel::Info, "Identify: Cache hit - '{}' identified as '{}'", fileName, shown);
            loadedFromCache(std::move(cached));
            return;
        }
    }

    const IdentifyOnlineSettings settings = OnlineSettings();
    if (!settings.allowOnline || settings.gameDatabaseUrl.empty()) {
        // Nothing leaves the machine: the catalogue's answer is all there is.
        Logger::Log(LogLevel::Info, "Identify: Online look-ups are off; '{}' not sent to the game database", fileName);
        Finish(std::move(local), "Not in the cache; online look-ups are turned off in the settings",
               IdentifyState::Complete);
        return;
    }
    GameDatabaseClient client(settings, &m_cancel, setStatus);
    // Asked after each request and before its answer is used, so a cancelled request is neither
    // cached nor reported as a failed look-up. It moves local away, so the job must return when
    // this gives true.
    const auto cancelled = [&] {
        if (!m_cancel.load()) return false;
        Logger::Log(LogLevel::Info, "Identify: Identification of '{}' cancelled", fileName);
        local.errorMessage = "Identification cancelled";
        Finish(std::move(local), "Identification cancelled", IdentifyState::Failed);
        return true;
    };
    const auto found = [&](IdentifyResult answer, const std::string& raw, const char* how, const char* status) {
        Logger::Log(LogLevel::Info, "Identify: Match found by {} - '{}' identified as '{}'", how, fileName,
                    answer.name);
        answer.md5 = md5;
        // Saved before the hashed name and catalogue entry are filled in: those belong to this one
        // image, and loadedFromCache lays them over the record at each load.
        IdentifyCache::Save(key, answer, raw);
        answer.gameSearched = true;
        RestoreLocalIdentity(answer, md5, hashedFileName, entry);
        Finish(std::move(answer), status, IdentifyState::Complete);
    };

    setStatus("Searching by SHA1 hash...");
    m_state.exchange(IdentifyState::SearchingHash);
    Logger::Log(LogLevel::Info, "Identify: Searching ScreenScraper by SHA1...");
    std::string raw;
    // An error from this search does not end the job; the search by name follows, and only its
    // error is reported.
    IdentifyResult answer = client.SearchByHash(sha1, raw);
    if (cancelled()) return;
    if (answer.identified) {
        found(std::move(answer), raw, "SHA1", "Identification complete");
        return;
    }

    setStatus(fmt::format("Searching by filename '{}'...", fileName));
    m_state.exchange(IdentifyState::SearchingName);
    Logger::Log(LogLevel::Info, "Identify: No SHA1 match, searching by filename '{}'...", fileName);
    // Emptied so that the text saved with a match by name cannot be left over from the hash
    // search.
    raw.clear();
    answer = client.SearchByName(fileName, raw);
    if (cancelled()) return;
    if (answer.identified) {
        found(std::move(answer), raw, "filename", "Identification complete (by filename)");
        return;
    }
    // A failed request ends as Failed and is not cached, so a later run asks again.
    if (!answer.errorMessage.empty()) {
        Logger::Log(LogLevel::Error, "Identify: Error identifying '{}': {}", fileName, answer.errorMessage);
        const std::string status = "Error: " + answer.errorMessage;
        answer.gameSearched = true;
        RestoreLocalIdentity(answer, md5, hashedFileName, entry);
        Finish(std::move(answer), status, IdentifyState::Failed);
        return;
    }
    Logger::Log(LogLevel::Info, "Identify: No match found in database for '{}'", fileName);
    // A miss ends as Complete, with the reason in the record. It is not cached either, so the next
    // run repeats the search.
    local.errorMessage = "No match found";
    local.gameSearched = true;
    RestoreLocalIdentity(local, md5, hashedFileName, entry);
    // The catalogue's title still counts as an identification when the game database knows
    // nothing.
    if (entry != nullptr) {
        local.identified = true;
        local.name = entry->title;
    }
    Finish(std::move(local), "No match found", IdentifyState::Complete);
}

// Merges three sources into the current result: the local hashes and catalogue entry, the cached
// answer, then the online search. What an earlier job found stays unless one of them replaces it.
void DiskIdentifier::RunPouetIdentify(std::string path, std::string query)
{
    Logger::Log(LogLevel::Info, "Identify: Starting Pouet identification for '{}'", query);
    std::string hashedFileName;
    const std::string md5 = ComputeMD5(path, &hashedFileName);
    const TosecEntry* entry = LookUp(path, md5);
    std::string key = entry != nullptr ? entry->titleGroupId : std::string();
    // The SHA-1 is computed only when no title group gives the key.
    if (key.empty()) key = ComputeSHA1(path);
    if (key.empty()) {
        std::lock_guard lock(m_resultMutex);
        m_result.errorMessage = "Failed to compute SHA1 hash for cache";
        m_statusMessage = "Error: Failed to compute SHA1 hash";
        m_state.exchange(IdentifyState::Failed);
        return;
    }
    IdentifyResult cached;
    // Read from the cache before the lock is taken, so polling does not wait for it.
    const bool hit = IdentifyCache::Load(key, cached);
    {
        std::lock_guard lock(m_resultMutex);
        RestoreLocalIdentity(m_result, md5, hashedFileName, entry);
        if (entry != nullptr && m_result.name.empty()) m_result.name = entry->title;
        if (hit) {
            IdentifyResultFields::MoveScreenScraperFields(m_result, cached);
            m_result.gameSearched = true;
            // Moved only when the cache holds a production, so that blank fields do not replace
            // one found earlier.
            if (cached.pouetFound) IdentifyResultFields::MovePouetFields(m_result, cached);
        }
        m_statusMessage = "Searching Pouet database...";
    }

    const IdentifyOnlineSettings settings = OnlineSettings();
    IdentifyResult found;
    const bool online = settings.allowOnline && !settings.productionApiUrl.empty();
    if (online)
        ProductionSearch(settings, &m_cancel).Search(query, found);
    else
        Logger::Log(LogLevel::Info, "Identify: Online look-ups are off; '{}' not sent to the demoscene database",
                    query);
    {
        std::lock_guard lock(m_resultMutex);
        // Stays true once a search has run; a later job with look-ups turned off does not clear
        // it.
        m_result.pouetSearched = m_result.pouetSearched || online;
        if (found.pouetFound) {
            IdentifyResultFields::MovePouetFields(m_result, found);
            m_statusMessage = "Pouet Identification complete";
            // Saves the merged record, so the game fields brought in from the cache above are
            // written back with the new production.
            IdentifyCache::Save(key, m_result, "");
        } else {
            m_statusMessage =
                online ? "No match found on Pouet" : "Not in the cache; online look-ups are turned off in the settings";
        }
    }
    // From here the job ends as Complete for a match, a miss and look-ups turned off alike; the
    // status text says which.
    m_state.exchange(IdentifyState::Complete);
}

std::string DiskIdentifier::GetCacheDir()
{
    return IdentifyCache::Folder(true);
}

// Follows the key rule of the jobs without starting one: the title group if the catalogue gives
// one, else the SHA-1.
bool DiskIdentifier::IsInCache(const std::string& path)
{
    // Without a cache folder nothing was ever saved: the image need not be hashed here.
    const std::string folder = IdentifyCache::Folder(false);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
    const std::string md5 = ComputeMD5(path, nullptr);
    // Does not wait for the catalogue. While that is still loading the SHA-1 decides, so the
    // answer may differ once it is loaded.
    if (!md5.empty() && m_catalogue.IsLoaded()) {
        const TosecEntry* entry = m_catalogue.FindByMD5(md5);
        if (entry != nullptr && !entry->titleGroupId.empty()) return IdentifyCache::Has(entry->titleGroupId);
    }
    const std::string sha1 = ComputeSHA1(path);
    return !sha1.empty() && IdentifyCache::Has(sha1);
}

bool DiskIdentifier::TryLoadCacheBySHA1(const std::string& sha1, IdentifyResult& result)
{
    return IdentifyCache::Load(sha1, result);
}

bool DiskIdentifier::TryLoadCacheByTitleGroup(const std::string& titleGroupId, IdentifyResult& result)
{
    // An entry without a group has an empty id, which is no key and is turned away before the
    // cache is asked.
    return !titleGroupId.empty() && IdentifyCache::Load(titleGroupId, result);
}

bool DiskIdentifier::TryLoadCacheByMD5(const std::string& md5, IdentifyResult& result)
{
    return IdentifyCache::LoadByMD5(md5, result);
}

bool DiskIdentifier::RefreshFromCache()
{
    // Works on a copy, so the cache is read without the lock. The job ends early when there is no
    // title group or nothing is missing.
    const IdentifyResult current = GetResult();
    if (!current.tosecFound || current.tosecTitleGroupId.empty() || (current.identified && current.pouetFound))
        return false;
    IdentifyResult cached;
    if (!IdentifyCache::Load(current.tosecTitleGroupId, cached)) return false;
    if (!cached.identified && !cached.pouetFound) return false;
    std::lock_guard lock(m_resultMutex);
    // The flags are tested again on the live record, since it may have changed after the copy was
    // taken; parts already found are not replaced.
    if (cached.identified && !m_result.identified) IdentifyResultFields::MoveScreenScraperFields(m_result, cached);
    if (cached.pouetFound && !m_result.pouetFound) {
        IdentifyResultFields::MovePouetFields(m_result, cached);
        m_result.pouetSearched = cached.pouetSearched;
    }
    return true;
}

}  // namespace vsl::core
