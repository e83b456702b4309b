#pragma once
// Named snapshots of the whole emulated machine: the core's state bytes plus a small header, kept in
// memory for the run and, when asked, as one ".vlst" file each in the store's folder, where later runs
// find them again. A ".vlst" file is "VLST", the format version 1 and the header length (32-bit
// little-endian each), a compact JSON header, then the state bytes to the end of the file. A file is
// replaced whole (a temporary file renamed over it), so a failed write keeps the previous state.
//
// Threading: UI thread only; no lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class EmulatorStateStore {
public:
    struct StateInfo {
        std::string name;
        uint64_t bytes = 0;
        uint64_t frame = 0;
        bool persisted = false;
        std::string coreVersion;
        std::string document;
        std::string created;  // local time, "%Y-%m-%d %H:%M:%S"
    };
    struct Entry {
        StateInfo info;
        std::vector<uint8_t> data;
        bool loaded = false;  // data holds the bytes
    };
    static constexpr uint32_t kMaxHeaderLength = 65536;

    explicit EmulatorStateStore(std::filesystem::path directory) : m_directory(std::move(directory)) {}

    // 1 to 64 ASCII letters, digits, '-', '.' or '_'.
    static bool IsValidName(const std::string& name);
    std::filesystem::path FilePath(const std::string& name) const;

    // Keeps the state in memory in any case; with persist, false with the reason when its file could
    // not be written (the state then stays in memory, not persisted).
    bool Save(const std::string& name, std::vector<uint8_t> bytes, uint64_t frame, const std::string& coreVersion,
              const std::string& document, bool persist, std::string& error);
    bool ReadFile(const std::string& name, Entry& out) const;
    // Reads the folder's ".vlst" files once; later calls do nothing.
    void ScanDirectory();
    std::optional<StateInfo> Info(const std::string& name);
    // Newest first.
    std::vector<StateInfo> List();
    bool Remove(const std::string& name);
    std::optional<std::vector<uint8_t>> Load(const std::string& name, StateInfo& info);

    // Called with the state's name once a state of the store has been loaded into the machine, by
    // whichever command loaded it (the machine's own time line begins anew there); empty: nobody is told.
    void SetOnStateLoaded(std::function<void(const std::string& name)> onLoaded) { m_onLoaded = std::move(onLoaded); }
    void StateLoaded(const std::string& name) const
    {
        if (m_onLoaded) m_onLoaded(name);
    }

private:
    void ScanOnce();

    std::filesystem::path m_directory;
    std::map<std::string, Entry> m_entries;
    bool m_scanned = false;
    std::function<void(const std::string& name)> m_onLoaded;
};

}  // namespace vsl::core
