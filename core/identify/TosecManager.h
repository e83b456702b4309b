#pragma once
// The process's TOSEC catalogue: every ROM listed in "tosec/tosec.json", indexed by MD5 and SHA-1.
//
// Loaded once on a background thread (Initialize) and then only read. Look-ups lock the catalogue;
// while a load runs they wait for it to end, so the UI thread asks IsLoaded (lock-free) first.
// Returned pointers stay valid for the catalogue's life (entries never move nor go away).
//
// The catalogue is looked for in the working folder ("tosec/tosec.json"), else in its parent. When
// none is there, or it cannot be read, the catalogue ends loaded and empty; LoadStatus says why.
// A catalogue checked elsewhere (Parse, then Replace) can take the loaded one's place later: the
// entries of the one before stay in memory, so pointers handed out earlier never dangle.

#include "core/identify/TosecEntry.h"
#include "core/identify/TosecFilenameInfo.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vsl::core {

class TosecManager {
public:
    // How the load attempt ended.
    enum class LoadOutcome { NotLoaded, Loaded, Missing, Unreadable, Malformed, NotArray };

    // A catalogue read from JSON text and not yet in use: what Parse found, for Replace.
    struct Parsed {
        LoadOutcome outcome = LoadOutcome::NotLoaded;
        std::string status;      // the sentence LoadStatus gives once it is in use
        std::string parseError;  // Malformed: what the JSON parser found
        std::deque<TosecEntry> entries;
    };

    // A catalogue of its own, for tests and tools; the program uses Instance().
    TosecManager() = default;
    ~TosecManager();
    TosecManager(const TosecManager&) = delete;
    TosecManager& operator=(const TosecManager&) = delete;

    static TosecManager& Instance();

    // Starts the loader over the working folder, unless one has been started and not joined.
    void Initialize();
    // The same, looking in `baseFolder` (and its parent) instead of the working folder.
    void InitializeFrom(const std::filesystem::path& baseFolder);
    // Waits for a running load to finish.
    void Shutdown();

    bool IsLoaded() const { return m_loaded.load(); }
    // Counts the catalogues that finished loading or were put in place (0 before the first): a
    // reader that built something from the entries builds it again when this changes. Any thread.
    uint64_t Generation() const { return m_generation.load(); }
    LoadOutcome Outcome() const;
    // One sentence for the user about the load ("" while it runs): the entry count, or why the
    // catalogue is empty.
    std::string LoadStatus() const;

    const TosecEntry* FindByMD5(const std::string& md5) const;
    const TosecEntry* FindBySHA1(const std::string& sha1) const;
    // One pointer per distinct MD5, in no particular order.
    std::vector<const TosecEntry*> GetAllEntries() const;
    size_t GetEntryCount() const;

    // The catalogue in JSON text: Loaded with its entries, or why it is not one (Malformed, NotArray).
    // Any thread; touches no catalogue.
    static Parsed Parse(std::string_view text);
    // Puts a Loaded catalogue in place of this one (waiting for a load that runs); the look-ups answer
    // from it at once. Returns false, changing nothing, for a catalogue that did not load.
    bool Replace(Parsed parsed);

    // Reads title, year, publisher and tags out of a bare file name; no catalogue needed.
    static TosecFilenameInfo ParseFilename(const std::string& fileName);

private:
    void LoadTosecJson(std::filesystem::path baseFolder);
    void Finish(LoadOutcome outcome, std::string status);
    // Indexes the entries from `first` on (the lock held).
    void Index(size_t first);

    std::atomic<bool> m_loaded{false};
    std::atomic<uint64_t> m_generation{0};
    std::thread m_loaderThread;
    mutable std::mutex m_mutex;
    LoadOutcome m_outcome = LoadOutcome::NotLoaded;
    std::string m_status;
    std::deque<TosecEntry> m_entries;
    std::unordered_map<std::string, const TosecEntry*> m_md5Index;
    std::unordered_map<std::string, const TosecEntry*> m_sha1Index;
};

}  // namespace vsl::core
