#pragma once
// The background search for system files: the usual emulators' folders and the ROM folder walked on
// a worker thread, the result taken over on the UI thread by Poll.
//
// Threading: Start, Poll and the accessors on the UI thread; the walk and the identify callback on
// the worker. The destructor waits for a running walk.

#include "core/launch/SystemFileScan.h"

#include <future>
#include <optional>

namespace vsl::core {

class SystemFilesSearch {
public:
    SystemFilesSearch() = default;
    ~SystemFilesSearch();
    SystemFilesSearch(const SystemFilesSearch&) = delete;
    SystemFilesSearch& operator=(const SystemFilesSearch&) = delete;

    // Starts a walk of the folders unless one runs; the identifier must allow calls off the UI thread.
    void Start(std::vector<std::filesystem::path> folders, RomIdentifier identify);
    // Takes over a finished walk; true when it did.
    bool Poll();
    bool Searching() const { return m_running.valid(); }
    const std::optional<SystemFileScan>& Result() const { return m_result; }

private:
    std::future<SystemFileScan> m_running;
    std::optional<SystemFileScan> m_result;
};

}  // namespace vsl::core
