#pragma once
// Writes a VislSession as a ".visl" archive (a ZIP with "manifest.json", "snapshot.bin",
// "framehistory.bin", "breakpoints.json", "view_state.json", "notes.txt" and one "documents/N/"
// folder per document) and reads one back.
//
// The writer is strict: the archive is built in memory and written with the program's safe writer,
// so a failure anywhere leaves a file already at the path as it was. The reader is layered: a file
// that is no session, a session of a newer program, a member of the wrong JSON type and an archive
// beyond the reading limits are refused whole; a damaged side entry or one document's unreadable
// JSON text costs only that piece, with a warning in the log.
//
// Archives come from anywhere: every entry's size is checked before it is read, the bytes read in
// all are counted against a budget, and the number of documents is bounded, all before anything is
// handed to the caller.
//
// Stateless; any thread, each call on its own session.

#include "core/documents/VislSession.h"
#include "core/launch/HostDirectoryMount.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

class SessionSerializer {
public:
    static constexpr int32_t kFormatVersion = 2;
    static constexpr const char* kDefaultAppVersion = "0.9.3";

    struct Limits {
        uint64_t entryBytes = 134217728;          // one entry; larger ones count as missing
        uint64_t totalBytes = uint64_t{1} << 30;  // every entry read, together
        size_t documents = 1024;                  // documents/N/doc.json entries
    };

    static bool Write(const std::string& path, const VislSession& session, std::string& error);
    static bool Read(const std::string& path, VislSession& session, std::string& error);
    // With openedFd (a file opened and checked already) the archive is read through that descriptor,
    // which stays open, and path only names it.
    static bool Read(const std::string& path, VislSession& session, std::string& error, const Limits& limits,
                     int openedFd = -1);
};

// Whether a hardfile mount read from a session may stay writable: only when the user's own mount of
// that drive is an enabled, writable hardfile mount of the same file.
bool RestoredHardfileMayWrite(const HostDirectoryMount& restored, const HostDirectoryMount& configured);

// Whether a host folder read from a session may be opened writable: only when it is the folder of one
// of the user's own enabled, writable folder mounts (the same folder on the host).
bool RestoredFolderMayWrite(const std::filesystem::path& folder, const HostDirectoryMount* configured, size_t count);

// The drives and host folders that a restore of `session` opens read-only by the rules above although
// the session could write to them when it was saved, in words: "DH0 (host folder /work)", "DH1
// (hardfile /a.hdf)", "host folder /notes" for a folder window that no drive shows. What is no longer
// on this computer, and a compressed hardfile (never written), are left out. Empty: nothing to ask.
std::vector<std::string> RestoredWritesToAsk(const VislSession& session, const HostDirectoryMount* configured,
                                             size_t count);

// The host path that UTF-8 text read from an archive names.
std::filesystem::path MountPathFromUtf8(std::string_view text);

}  // namespace vsl::core
