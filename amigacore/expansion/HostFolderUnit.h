#pragma once
// A host folder seen by the emulated machine as an AmigaDOS volume: the host side of the board ROM's
// handler, answering its DOS packets from the folder.
//
// Every host path is reached through HostRootAccess below the folder's descriptor, so no name, ".."
// element or link can reach outside it (a link whose target leaves the folder is not found). Amiga
// names are ISO 8859-1 and become UTF-8 on the host; "." and ".." are refused as names, and a host
// entry whose name has no Amiga form (not UTF-8 of ISO 8859-1, too long, a control character) is not
// listed rather than shown under another name. A name is looked up exactly first, then without regard
// to ASCII case as AmigaDOS does, the host spelling being kept. Only folders and regular files are
// used: FIFOs, devices and sockets are neither listed nor opened. A read-only folder refuses every
// change with the write-protect error.
//
// The guest side keeps its FileLocks in a pool the handler allocates; the locks the host hands out are
// slots of that pool, and when it is full the guest gets "no free store". Open files are host
// descriptors, at most kMaxOpenFiles at once.
//
// Threading: the emulation thread only.

#include "amigacore/expansion/GuestMemory.h"
#include "amigacore/expansion/UaeConfigText.h"
#include "amigacore/state/StateChunks.h"
#include "core/disk/HostRootAccess.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsl::builtin {

class HostFolderUnit {
public:
    static constexpr uint32_t kRequestSize = 64;
    static constexpr size_t kMaxOpenFiles = 200;

    bool Open(const DriveSpec& drive, std::string& error);
    // Forgets the guest's locks and files (the machine was reset).
    void Reset();
    // Answers the DOS packet of the handler's request block at `block`.
    void Answer(uint32_t block, uint32_t unit, const GuestMemory& memory);

    // The guest's handler for the folder has started and mounted its volume (its first packet came),
    // whether or not it has read a byte since.
    bool MountedByGuest() const { return port_ != 0; }
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }
    // The changes (writes, new files, deletions, renames ...) refused because the folder is read-only.
    uint32_t RefusedChanges() const { return refusedChanges_; }

    // Save states: what the guest's handler holds of this unit (its port, volume node, lock pool, the
    // locks by address with their paths and listings, the open files by id with their paths, modes and
    // positions). A restore is taken in two steps so that a load can still refuse after the first: the
    // files are opened again below the folder (never created), and a file that is gone or is no longer
    // a plain file refuses the restore with a sentence, leaving the unit as it was.
    struct Restore;
    void SaveState(ChunkWriter& out) const;
    static bool ReadRestore(ChunkReader& in, Restore& restore);
    bool PrepareRestore(Restore& restore, std::string& error) const;
    void ApplyRestore(Restore&& restore);

private:
    using Path = std::vector<std::string>;  // host names below the root
    struct Lock {
        Path path;
        std::vector<std::string> listing;  // host names, taken when the folder is examined
    };
    struct File {
        platform::UniqueFd fd;
        Path path;
        bool write = false;
    };
    struct Reply {
        uint32_t res1 = 0;
        uint32_t res2 = 0;
    };

    Reply Dispatch(uint32_t type, const uint32_t* args, uint32_t block, const GuestMemory& memory);
    Reply Startup(const uint32_t* args, uint32_t block, uint32_t unit, const GuestMemory& memory);
    Reply Locate(uint32_t lock, uint32_t name, bool create, const GuestMemory& memory);
    Reply OpenFile(uint32_t type, uint32_t handle, uint32_t lock, uint32_t name, const GuestMemory& memory);
    Reply Examine(uint32_t lock, uint32_t fib, bool next, const GuestMemory& memory);
    Reply Delete(uint32_t lock, uint32_t name, const GuestMemory& memory);
    Reply Rename(const uint32_t* args, const GuestMemory& memory);
    Reply Info(uint32_t info, const GuestMemory& memory);
    Reply ReadWrite(bool write, uint32_t id, uint32_t buffer, uint32_t length, const GuestMemory& memory);
    Reply Seek(uint32_t id, int32_t offset, int32_t mode);

    // The lock's path (0: the root); false when the lock is not one of ours.
    bool LockPath(uint32_t lock, const GuestMemory& memory, Path& out) const;
    // Resolves an Amiga path from `base`; `lastMayBeMissing` lets the last name not exist yet.
    bool Resolve(Path base, const std::string& amigaPath, bool lastMayBeMissing, Path& out, uint32_t& error) const;
    // The host name of `amigaName` in the folder `dir`: exact, else the one entry equal without case.
    bool FindName(const Path& dir, const std::string& hostName, std::string& found) const;
    uint32_t NewLock(const Path& path, const GuestMemory& memory);
    static std::string Join(const Path& path);
    bool FillInfoBlock(uint32_t fib, const Path& path, uint32_t key, const GuestMemory& memory) const;

    core::HostRootAccess root_;
    std::string volume_;
    bool readOnly_ = true;
    uint32_t port_ = 0;
    uint32_t volumeNode_ = 0;
    uint32_t pool_ = 0;
    uint32_t poolSlots_ = 0;
    std::vector<uint32_t> freeSlots_;
    std::map<uint32_t, Lock> locks_;  // by the guest FileLock's address
    std::map<uint32_t, File> files_;  // by the id in the guest FileHandle
    uint32_t nextFile_ = 1;
    uint64_t bytesRead_ = 0;
    uint64_t bytesWritten_ = 0;
    uint32_t refusedChanges_ = 0;

public:
    struct Restore {
        uint32_t port = 0, volumeNode = 0, pool = 0, poolSlots = 0, nextFile = 1;
        std::vector<uint32_t> freeSlots;
        std::map<uint32_t, Lock> locks;
        struct SavedFile {
            Path path;
            bool write = false;
            uint64_t offset = 0;
        };
        std::map<uint32_t, SavedFile> saved;
        std::map<uint32_t, File> files;  // filled by PrepareRestore
    };
};

}  // namespace vsl::builtin
