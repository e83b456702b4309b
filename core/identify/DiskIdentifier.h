#pragma once
// Identifies one document's disk image: its MD5 and SHA-1 and its TOSEC catalogue entry.
//
// One job at a time runs on a worker thread of the identifier's own; the UI polls State(),
// GetStatusMessage() and GetResult() (a copy). Starting a job, Reset and the destructor wait for a
// running job to end (there is no cancel): a caller that must not wait checks State() first.
//
// The bytes hashed are the document's own (SetSourceBytes) when the application handed them over,
// else the file at the path. For the MD5 the disk image inside a container is hashed (the catalogue
// lists images, not archives): the chosen entry of a ZIP, the unpacked tracks of a DMS, the
// decompressed bytes of an ADZ or HDZ (gzip). Both roads know a container by its bytes' signature, and
// a container whose image cannot be taken out gives no MD5 on either (the container's own is looked up
// in the catalogue beside it). The SHA-1 is always that of the bytes as they are. An MD5 memo keyed by
// path, file size and last-write time spares re-reading an unchanged file.
//
// Threading: the UI thread starts jobs and reads results; ComputeMD5, ComputeSHA1 and ComputeTosec
// may run on several threads at once. Each lock is held only to copy or replace what it guards,
// never while hashing or waiting for the catalogue, and never two at once.

#include "core/identify/IdentifyOnlineSettings.h"
#include "core/identify/IdentifyResult.h"
#include "core/identify/IdentifyState.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vsl::core {

class TosecManager;
struct TosecEntry;

class DiskIdentifier {
public:
    struct Md5CacheEntry {
        std::string md5;
        std::string hashedFileName;
        uint64_t fileSize = 0;
        std::filesystem::file_time_type lastWriteTime{};
    };

    // Uses the process's catalogue unless given another one (tests, tools); starts nothing.
    DiskIdentifier();
    explicit DiskIdentifier(const TosecManager& catalogue);
    ~DiskIdentifier();
    DiskIdentifier(const DiskIdentifier&) = delete;
    DiskIdentifier& operator=(const DiskIdentifier&) = delete;

    // Hashes the image at `path` and looks it up in the catalogue (waiting for it to finish loading),
    // on the worker; never touches the network. Ends Complete with "TOSEC match found" or "Not in TOSEC
    // database".
    void StartTosecOnly(const std::string& path);
    // The full identification: MD5 and catalogue, the cache (by title group, else by SHA-1), then,
    // when the online settings allow it, the game database by SHA-1 and by file name; a found answer
    // is cached. Ends Complete or Failed.
    void StartIdentify(const std::string& path);
    // The demoscene production search for `query` (keeps the current result and adds to it).
    void StartPouetIdentify(const std::string& path, const std::string& query);
    // Ends a running network request soon (the job then fails with "Identification cancelled").
    void Cancel() { m_cancel.store(true); }
    // Set before starting a job; the default allows nothing online.
    void SetOnlineSettings(const IdentifyOnlineSettings& settings);

    // The answer cache (see IdentifyCache): whether it holds an answer for the image at `path`
    // (hashing it on the calling thread), and look-ups by key.
    static std::string GetCacheDir();
    bool IsInCache(const std::string& path);
    bool TryLoadCacheBySHA1(const std::string& sha1, IdentifyResult& result);
    bool TryLoadCacheByTitleGroup(const std::string& titleGroupId, IdentifyResult& result);
    bool TryLoadCacheByMD5(const std::string& md5, IdentifyResult& result);
    // Brings cached parts of the current result's title group into the result where it lacks them.
    bool RefreshFromCache();

    // Waits for a running job, then empties result and status and goes back to Idle.
    void Reset();
    IdentifyResult GetResult() const;
    std::string GetStatusMessage() const;
    IdentifyState State() const { return m_state.load(); }

    // Bytes to hash instead of the file at the path; null: hash the file.
    void SetSourceBytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
    std::shared_ptr<const std::vector<uint8_t>> SourceBytes() const;

    // The MD5 of the disk image at `path` (inside its container), or "" when there is none; the
    // name of what was hashed goes to `hashedFileName` when given.
    std::string ComputeMD5(const std::string& path, std::string* hashedFileName);
    // The SHA-1 of the bytes at `path` as they are (archives are not opened), or "".
    std::string ComputeSHA1(const std::string& path);

    // A fresh record with the MD5, the hashed name and, on a hit, the catalogue entry. When the image
    // inside a container is not listed, the container's own MD5 is tried too (some catalogues list
    // the archives themselves). Does not wait for the catalogue, and leaves the identifier's state,
    // status and result alone.
    IdentifyResult ComputeTosec(const std::string& path);

    // Largest image taken out of an ADZ or HDZ; a bigger one gives no MD5 from a file and the packed bytes'
    // MD5 from source bytes.
    static constexpr uint64_t kMaxUnpackedBytes = 134217728;

private:
    void RunTosecOnly(std::string path);
    void RunIdentify(std::string path);
    void RunPouetIdentify(std::string path, std::string query);
    IdentifyOnlineSettings OnlineSettings() const;
    // Under the result lock: the record's hashes and catalogue entry are set again.
    static void RestoreLocalIdentity(IdentifyResult& record, const std::string& md5, const std::string& hashedFileName,
                                     const TosecEntry* entry);
    // Ends the job in `state` with the record, the status and (when not empty) the error text.
    void Finish(IdentifyResult record, const std::string& status, IdentifyState state);
    // The catalogue entry of the image at `path` whose MD5 is `md5` (see ComputeTosec), or null.
    const TosecEntry* LookUp(const std::string& path, const std::string& md5);
    // The MD5 of the container's own bytes, or "" when `path` names no container.
    std::string ContainerMD5(const std::string& path);

    const TosecManager& m_catalogue;
    mutable std::mutex m_sourceMutex;
    std::shared_ptr<const std::vector<uint8_t>> m_sourceBytes;
    std::atomic<IdentifyState> m_state{IdentifyState::Idle};
    mutable std::mutex m_resultMutex;
    IdentifyResult m_result;
    std::string m_statusMessage;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_settingsMutex;
    IdentifyOnlineSettings m_settings;
    std::mutex m_md5MemoMutex;
    std::unordered_map<std::string, Md5CacheEntry> m_md5Memo;
};

}  // namespace vsl::core
