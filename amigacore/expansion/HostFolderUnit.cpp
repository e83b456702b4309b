#include "amigacore/expansion/HostFolderUnit.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::builtin {

namespace {

// DOS packet types.
enum : uint32_t {
    kStartup = 0,
    kCurrentVolume = 7,
    kLocateObject = 8,
    kFreeLock = 15,
    kDeleteObject = 16,
    kRenameObject = 17,
    kCopyDir = 19,
    kSetProtect = 21,
    kCreateDir = 22,
    kExamineObject = 23,
    kExamineNext = 24,
    kDiskInfo = 25,
    kInfo = 26,
    kFlush = 27,
    kSetComment = 28,
    kParent = 29,
    kInhibit = 31,
    kSetDate = 34,
    kSameLock = 40,
    kRead = 82,
    kWrite = 87,
    kSetFileSize = 1022,
    kFhFromLock = 1026,
    kIsFileSystem = 1027,
    kCopyDirFh = 1030,
    kParentFh = 1031,
    kExamineFh = 1034,
    kFindUpdate = 1004,
    kFindInput = 1005,
    kFindOutput = 1006,
    kEnd = 1007,
    kSeek = 1008,
};

// AmigaDOS error codes.
enum : uint32_t {
    kNoFreeStore = 103,
    kObjectInUse = 202,
    kObjectExists = 203,
    kDirNotFound = 204,
    kObjectNotFound = 205,
    kBadStreamName = 206,
    kActionNotKnown = 209,
    kInvalidComponentName = 210,
    kInvalidLock = 211,
    kObjectWrongType = 212,
    kDiskWriteProtected = 214,
    kRenameAcrossDevices = 215,
    kDirectoryNotEmpty = 216,
    kSeekError = 219,
    kDiskFull = 221,
    kNoMoreEntries = 232,
};

constexpr uint32_t kTrue = 0xFFFFFFFF;
constexpr uint32_t kLockSlot = 24;
constexpr int64_t kAmigaEpoch = 252460800;  // 1978-01-01 in Unix time

uint32_t ErrnoToDos(int code)
{
    switch (code) {
    case ENOENT:
    case EXDEV:
    case ELOOP: return kObjectNotFound;
    case EEXIST: return kObjectExists;
    case ENOTEMPTY: return kDirectoryNotEmpty;
    case EROFS:
    case EACCES:
    case EPERM: return kDiskWriteProtected;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case ENOTDIR:
    case EISDIR: return kObjectWrongType;
    case ENAMETOOLONG: return kInvalidComponentName;
    case EMFILE:
    case ENFILE:
    case ENOMEM: return kNoFreeStore;
    case EBUSY: return kObjectInUse;
    default: return kObjectNotFound;
    }
}

// ISO 8859-1 to UTF-8 and back; false when the text has no form in the other.
std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool Utf8ToLatin1(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Whether an Amiga name can stand for a host entry (and the host entry for an Amiga name).
bool UsableAmigaName(const std::string& name)
{
    if (name.empty() || name.size() > 106 || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == ':' || c == '/') return false;
    }
    return true;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWithoutCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

void SetDate(const GuestMemory& memory, uint32_t address, int64_t unixSeconds)
{
    const int64_t seconds = std::max<int64_t>(unixSeconds - kAmigaEpoch, 0);
    memory.SetLong(address, static_cast<uint32_t>(seconds / 86400));
    memory.SetLong(address + 4, static_cast<uint32_t>(seconds % 86400 / 60));
    memory.SetLong(address + 8, static_cast<uint32_t>(seconds % 60 * 50));
}

}  // namespace

bool HostFolderUnit::Open(const DriveSpec& drive, std::string& error)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(drive.path, ec);
    if (ec || !root_.OpenRoot(canonical)) {
        error = drive.device + ": the host folder " + drive.path + " cannot be opened.";
        return false;
    }
    volume_ = drive.volume;
    readOnly_ = drive.readOnly;
    return true;
}

void HostFolderUnit::Reset()
{
    locks_.clear();
    files_.clear();
    freeSlots_.clear();
    pool_ = poolSlots_ = 0;
    port_ = volumeNode_ = 0;
}

std::string HostFolderUnit::Join(const Path& path)
{
    std::string text;
    for (const std::string& name : path) {
        if (!text.empty()) text.push_back('/');
        text += name;
    }
    return text;
}

bool HostFolderUnit::FindName(const Path& dir, const std::string& hostName, std::string& found) const
{
    platform::UniqueFd fd = root_.Open(Join(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd) return false;
    struct stat status {};
    if (fstatat(fd.Get(), hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        found = hostName;
        return true;
    }
    DIR* listing = fdopendir(fd.Release());
    if (!listing) return false;
    int matches = 0;
    while (const dirent* entry = readdir(listing)) {
        if (SameWithoutCase(entry->d_name, hostName)) {
            found = entry->d_name;
            ++matches;
        }
    }
    closedir(listing);
    return matches == 1;
}

bool HostFolderUnit::Resolve(Path base, const std::string& amigaPath, bool lastMayBeMissing, Path& out,
                             uint32_t& error) const
{
    std::string path = amigaPath;
    if (const size_t colon = path.rfind(':'); colon != std::string::npos) {
        base.clear();
        path = path.substr(colon + 1);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty()) {
            if (last) break;  // "dir/" is "dir"; "" is the lock itself
            if (base.empty()) {
                error = kObjectNotFound;  // the root has no parent
                return false;
            }
            base.pop_back();
            continue;
        }
        if (!UsableAmigaName(part)) {
            error = kInvalidComponentName;
            return false;
        }
        const std::string hostName = Latin1ToUtf8(part);
        std::string found;
        if (FindName(base, hostName, found)) {
            base.push_back(found);
        } else if (last && lastMayBeMissing) {
            base.push_back(hostName);
        } else {
            error = last ? kObjectNotFound : kDirNotFound;
            return false;
        }
    }
    out = std::move(base);
    return true;
}

bool HostFolderUnit::LockPath(uint32_t lock, const GuestMemory& memory, Path& out) const
{
    (void)memory;
    if (lock == 0) {
        out.clear();
        return true;
    }
    const auto it = locks_.find(lock << 2);
    if (it == locks_.end()) return false;
    out = it->second.path;
    return true;
}

uint32_t HostFolderUnit::NewLock(const Path& path, const GuestMemory& memory)
{
    if (freeSlots_.empty()) return 0;
    const uint32_t address = freeSlots_.back();
    freeSlots_.pop_back();
    memory.SetLong(address + 0, 0);
    memory.SetLong(address + 4, address);  // fl_Key
    memory.SetLong(address + 8, 0xFFFFFFFE);
    memory.SetLong(address + 12, port_);
    memory.SetLong(address + 16, volumeNode_);
    locks_[address] = Lock{path, {}};
    return address >> 2;
}

void HostFolderUnit::Answer(uint32_t block, uint32_t unit, const GuestMemory& memory)
{
    const uint32_t packet = memory.Long(block + 4);
    if (!memory.Range(packet, 48)) return;
    uint32_t args[7];
    for (uint32_t i = 0; i < 7; ++i) args[i] = memory.Long(packet + 20 + 4 * i);
    const uint32_t type = memory.Long(packet + 8);
    Reply reply;
    if (type == kStartup) {
        reply = Startup(args, block, unit, memory);
    } else {
        volumeNode_ = memory.Long(block + 16);
        reply = Dispatch(type, args, block, memory);
        // On a read-only folder every "write-protected" answer refuses a change the guest asked for.
        if (readOnly_ && reply.res2 == kDiskWriteProtected) ++refusedChanges_;
    }
    memory.SetLong(packet + 12, reply.res1);
    memory.SetLong(packet + 16, reply.res2);
}

HostFolderUnit::Reply HostFolderUnit::Startup(const uint32_t* args, uint32_t block, uint32_t unit,
                                              const GuestMemory& memory)
{
    Reset();
    port_ = memory.Long(block + 8);
    memory.SetLong(block + 0, unit);
    const uint32_t node = args[2] << 2;
    if (memory.Range(node, 44)) memory.SetLong(node + 8, port_);  // dn_Task
    pool_ = memory.Long(block + 20);
    const uint32_t poolSize = memory.Long(block + 24);
    if (pool_ && memory.Range(pool_, poolSize)) {
        poolSlots_ = poolSize / kLockSlot;
        for (uint32_t i = poolSlots_; i-- > 0;) freeSlots_.push_back(pool_ + i * kLockSlot);
    }
    std::string name;
    Utf8ToLatin1(volume_, name);
    memory.SetCString(block + 28, name.substr(0, 30), 32);
    memory.SetLong(block + 12, 1);  // the handler adds the volume next
    return {kTrue, 0};
}

HostFolderUnit::Reply HostFolderUnit::Dispatch(uint32_t type, const uint32_t* args, uint32_t block,
                                               const GuestMemory& memory)
{
    (void)block;
    const bool changes = type == kDeleteObject || type == kRenameObject || type == kCreateDir || type == kSetProtect ||
                         type == kSetComment || type == kSetDate || type == kWrite || type == kFindOutput ||
                         type == kSetFileSize;
    if (changes && readOnly_) return {0, kDiskWriteProtected};
    Path path;
    switch (type) {
    case kIsFileSystem:
    case kFlush:
    case kInhibit: return {kTrue, 0};
    case kCurrentVolume: return {volumeNode_, 0};
    case kLocateObject: return Locate(args[0], args[1], false, memory);
    case kCreateDir: return Locate(args[0], args[1], true, memory);
    case kFreeLock: {
        const auto it = locks_.find(args[0] << 2);
        if (it == locks_.end()) return {0, kInvalidLock};
        freeSlots_.push_back(it->first);
        locks_.erase(it);
        return {kTrue, 0};
    }
    case kCopyDir:
    case kParent: {
        if (!LockPath(args[0], memory, path)) return {0, kInvalidLock};
        if (type == kParent) {
            if (path.empty()) return {0, 0};
            path.pop_back();
        }
        const uint32_t lock = NewLock(path, memory);
        return lock ? Reply{lock, 0} : Reply{0, kNoFreeStore};
    }
    case kCopyDirFh:
    case kParentFh: {
        const auto it = files_.find(args[0]);
        if (it == files_.end()) return {0, kInvalidLock};
        path = it->second.path;
        if (type == kParentFh) path.pop_back();
        const uint32_t lock = NewLock(path, memory);
        return lock ? Reply{lock, 0} : Reply{0, kNoFreeStore};
    }
    case kSameLock: {
        Path other;
        if (!LockPath(args[0], memory, path) || !LockPath(args[1], memory, other)) return {0, kInvalidLock};
        return {path == other ? kTrue : 0, 0};
    }
    case kExamineObject: return Examine(args[0], args[1], false, memory);
    case kExamineNext: return Examine(args[0], args[1], true, memory);
    case kExamineFh: {
        const auto it = files_.find(args[0]);
        if (it == files_.end()) return {0, kInvalidLock};
        return FillInfoBlock(args[1] << 2, it->second.path, 0, memory) ? Reply{kTrue, 0} : Reply{0, kObjectNotFound};
    }
    case kInfo: return Info(args[1], memory);
    case kDiskInfo: return Info(args[0], memory);
    case kFindInput:
    case kFindOutput:
    case kFindUpdate: return OpenFile(type, args[0], args[1], args[2], memory);
    case kFhFromLock: {
        const auto it = locks_.find(args[1] << 2);
        if (it == locks_.end()) return {0, kInvalidLock};
        if (files_.size() >= kMaxOpenFiles) return {0, kNoFreeStore};
        File file;
        file.path = it->second.path;
        file.fd = root_.Open(Join(file.path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status {};
        if (!file.fd || fstat(file.fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {0, kObjectWrongType};
        const uint32_t id = nextFile_++;
        files_[id] = std::move(file);
        memory.SetLong((args[0] << 2) + 36, id);
        freeSlots_.push_back(it->first);
        locks_.erase(it);
        return {kTrue, 0};
    }
    case kRead: return ReadWrite(false, args[0], args[1], args[2], memory);
    case kWrite: return ReadWrite(true, args[0], args[1], args[2], memory);
    case kSeek: return Seek(args[0], static_cast<int32_t>(args[1]), static_cast<int32_t>(args[2]));
    case kEnd: {
        if (files_.erase(args[0]) == 0) return {0, kInvalidLock};
        return {kTrue, 0};
    }
    case kSetFileSize: {
        const auto it = files_.find(args[0]);
        if (it == files_.end()) return {0, kInvalidLock};
        if (!it->second.write) return {static_cast<uint32_t>(-1), kDiskWriteProtected};
        const int fd = it->second.fd.Get();
        const off_t current = lseek(fd, 0, SEEK_CUR);
        const off_t end = lseek(fd, 0, SEEK_END);
        const int32_t mode = static_cast<int32_t>(args[2]);
        const off_t base = mode < 0 ? 0 : mode == 0 ? current : end;
        const off_t size = base + static_cast<int32_t>(args[1]);
        lseek(fd, current, SEEK_SET);
        if (size < 0 || ftruncate(fd, size) != 0) return {static_cast<uint32_t>(-1), kSeekError};
        return {static_cast<uint32_t>(size), 0};
    }
    case kDeleteObject: return Delete(args[0], args[1], memory);
    case kRenameObject: return Rename(args, memory);
    case kSetProtect:
    case kSetComment:
    case kSetDate: {
        Path base;
        if (!LockPath(args[1], memory, base)) return {0, kInvalidLock};
        uint32_t error = 0;
        if (!Resolve(base, memory.BString(args[2]), false, path, error)) return {0, error};
        return {kTrue, 0};
    }
    default: return {0, kActionNotKnown};
    }
}

HostFolderUnit::Reply HostFolderUnit::Locate(uint32_t lock, uint32_t name, bool create, const GuestMemory& memory)
{
    Path base, path;
    if (!LockPath(lock, memory, base)) return {0, kInvalidLock};
    uint32_t error = 0;
    if (!Resolve(base, memory.BString(name), create, path, error)) return {0, error};
    if (create) {
        if (path.empty()) return {0, kObjectExists};
        std::string leaf;
        platform::UniqueFd parent = root_.OpenParent(Join(path), leaf);
        if (!parent) return {0, ErrnoToDos(errno)};
        if (mkdirat(parent.Get(), leaf.c_str(), 0777) != 0) return {0, ErrnoToDos(errno)};
    } else {
        platform::UniqueFd fd = root_.Open(Join(path), O_PATH | O_CLOEXEC);
        struct stat status {};
        if (!fd || fstat(fd.Get(), &status) != 0) return {0, ErrnoToDos(errno ? errno : ENOENT)};
        if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return {0, kObjectNotFound};
    }
    const uint32_t result = NewLock(path, memory);
    return result ? Reply{result, 0} : Reply{0, kNoFreeStore};
}

HostFolderUnit::Reply HostFolderUnit::OpenFile(uint32_t type, uint32_t handle, uint32_t lock, uint32_t name,
                                               const GuestMemory& memory)
{
    Path base, path;
    if (!LockPath(lock, memory, base)) return {0, kInvalidLock};
    uint32_t error = 0;
    const bool creates = type != kFindInput;
    if (!Resolve(base, memory.BString(name), creates, path, error)) return {0, error};
    if (path.empty()) return {0, kObjectWrongType};
    if (creates && readOnly_) {
        // Opening for update an existing file reads it; creating one is a change.
        if (type == kFindOutput) return {0, kDiskWriteProtected};
    }
    if (files_.size() >= kMaxOpenFiles) return {0, kNoFreeStore};
    // The entry is looked at first without opening it, so no FIFO or device is ever opened.
    {
        platform::UniqueFd probe = root_.Open(Join(path), O_PATH | O_CLOEXEC);
        struct stat status {};
        if (probe && fstat(probe.Get(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) return {0, kObjectWrongType};
            if (!S_ISREG(status.st_mode)) return {0, kObjectNotFound};
        } else if (!creates) {
            return {0, ErrnoToDos(errno ? errno : ENOENT)};
        } else if (readOnly_) {
            return {0, kDiskWriteProtected};
        }
    }
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (type == kFindInput || readOnly_) {
        flags |= O_RDONLY;
    } else if (type == kFindOutput) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        flags |= O_RDWR | O_CREAT;
    }
    File file;
    file.path = path;
    file.write = (flags & O_RDWR) != 0;
    file.fd = root_.Open(Join(path), flags, 0666);
    struct stat status {};
    if (!file.fd) return {0, ErrnoToDos(errno)};
    if (fstat(file.fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {0, kObjectWrongType};
    const uint32_t id = nextFile_++;
    files_[id] = std::move(file);
    memory.SetLong((handle << 2) + 36, id);  // fh_Arg1
    return {kTrue, 0};
}

HostFolderUnit::Reply HostFolderUnit::ReadWrite(bool write, uint32_t id, uint32_t buffer, uint32_t length,
                                                const GuestMemory& memory)
{
    const auto it = files_.find(id);
    if (it == files_.end()) return {static_cast<uint32_t>(-1), kInvalidLock};
    if (static_cast<int32_t>(length) < 0) return {static_cast<uint32_t>(-1), kSeekError};
    if (length == 0) return {0, 0};
    uint8_t* bytes = memory.Range(buffer, length);
    if (!bytes) return {static_cast<uint32_t>(-1), kSeekError};
    if (write && !it->second.write) return {static_cast<uint32_t>(-1), kDiskWriteProtected};
    const ssize_t done =
        write ? ::write(it->second.fd.Get(), bytes, length) : ::read(it->second.fd.Get(), bytes, length);
    if (done < 0) return {static_cast<uint32_t>(-1), ErrnoToDos(errno)};
    (write ? bytesWritten_ : bytesRead_) += static_cast<uint64_t>(done);
    if (write && static_cast<uint32_t>(done) < length) return {static_cast<uint32_t>(done), kDiskFull};
    return {static_cast<uint32_t>(done), 0};
}

HostFolderUnit::Reply HostFolderUnit::Seek(uint32_t id, int32_t offset, int32_t mode)
{
    const auto it = files_.find(id);
    if (it == files_.end()) return {static_cast<uint32_t>(-1), kInvalidLock};
    const int fd = it->second.fd.Get();
    const off_t old = lseek(fd, 0, SEEK_CUR);
    const off_t end = lseek(fd, 0, SEEK_END);
    const off_t base = mode < 0 ? 0 : mode == 0 ? old : end;
    const off_t target = base + offset;
    if (target < 0 || target > end || target > 0x7FFFFFFF) {
        lseek(fd, old, SEEK_SET);
        return {static_cast<uint32_t>(-1), kSeekError};
    }
    lseek(fd, target, SEEK_SET);
    return {static_cast<uint32_t>(old), 0};
}

bool HostFolderUnit::FillInfoBlock(uint32_t fib, const Path& path, uint32_t key, const GuestMemory& memory) const
{
    if (!memory.Range(fib, 260)) return false;
    platform::UniqueFd fd = root_.Open(Join(path), O_PATH | O_CLOEXEC);
    struct stat status {};
    if (!fd || fstat(fd.Get(), &status) != 0) return false;
    const bool dir = S_ISDIR(status.st_mode);
    if (!dir && !S_ISREG(status.st_mode)) return false;
    std::string name;
    if (path.empty()) {
        Utf8ToLatin1(volume_, name);
    } else if (!Utf8ToLatin1(path.back(), name) || !UsableAmigaName(name)) {
        return false;
    }
    const int32_t type = path.empty() ? 1 : dir ? 2 : -3;
    uint8_t* p = memory.Range(fib, 260);
    std::fill(p, p + 260, 0);
    memory.SetLong(fib + 0, key);
    memory.SetLong(fib + 4, static_cast<uint32_t>(type));
    memory.SetBString(fib + 8, name, 108);
    // Protection: the write and delete bits stop changes to a read-only volume or file.
    const bool locked = readOnly_ || (!dir && (status.st_mode & S_IWUSR) == 0);
    memory.SetLong(fib + 116, locked ? 0x05 : 0x00);
    memory.SetLong(fib + 120, static_cast<uint32_t>(type));
    const uint64_t size = dir ? 0 : static_cast<uint64_t>(status.st_size);
    memory.SetLong(fib + 124, static_cast<uint32_t>(std::min<uint64_t>(size, 0x7FFFFFFF)));
    memory.SetLong(fib + 128, static_cast<uint32_t>((std::min<uint64_t>(size, 0x7FFFFFFF) + 511) / 512));
    SetDate(memory, fib + 132, status.st_mtime);
    return true;
}

HostFolderUnit::Reply HostFolderUnit::Examine(uint32_t lock, uint32_t fib, bool next, const GuestMemory& memory)
{
    const uint32_t address = fib << 2;
    Path path;
    if (!LockPath(lock, memory, path)) return {0, kInvalidLock};
    if (!next) {
        if (!FillInfoBlock(address, path, 0, memory)) return {0, kObjectNotFound};
        // A folder's names are taken now; ExNext walks this list by the index in fib_DiskKey.
        if (lock != 0) {
            Lock& state = locks_[lock << 2];
            state.listing.clear();
            platform::UniqueFd fd = root_.Open(Join(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (DIR* listing = fd ? fdopendir(fd.Release()) : nullptr) {
                while (const dirent* entry = readdir(listing)) {
                    const std::string hostName = entry->d_name;
                    if (hostName == "." || hostName == "..") continue;
                    state.listing.push_back(hostName);
                }
                closedir(listing);
            }
            std::sort(state.listing.begin(), state.listing.end());
        }
        return {kTrue, 0};
    }
    if (lock == 0) return {0, kNoMoreEntries};
    Lock& state = locks_[lock << 2];
    for (uint32_t index = memory.Long(address); index < state.listing.size(); ++index) {
        Path entry = path;
        entry.push_back(state.listing[index]);
        // Entries without an Amiga name, links leaving the folder, FIFOs and devices are passed over.
        if (FillInfoBlock(address, entry, index + 1, memory)) return {kTrue, 0};
    }
    memory.SetLong(address, static_cast<uint32_t>(state.listing.size()));
    return {0, kNoMoreEntries};
}

HostFolderUnit::Reply HostFolderUnit::Info(uint32_t info, const GuestMemory& memory)
{
    const uint32_t address = info << 2;
    if (!memory.Range(address, 36)) return {0, kActionNotKnown};
    memory.SetLong(address + 0, 0);
    memory.SetLong(address + 4, 0);
    memory.SetLong(address + 8, readOnly_ ? 80 : 82);  // write protected or validated
    memory.SetLong(address + 12, 1 << 20);
    memory.SetLong(address + 16, 1 << 19);
    memory.SetLong(address + 20, 512);
    memory.SetLong(address + 24, 0x444F5300);
    memory.SetLong(address + 28, volumeNode_);
    memory.SetLong(address + 32, locks_.empty() && files_.empty() ? 0 : kTrue);
    return {kTrue, 0};
}

HostFolderUnit::Reply HostFolderUnit::Delete(uint32_t lock, uint32_t name, const GuestMemory& memory)
{
    Path base, path;
    if (!LockPath(lock, memory, base)) return {0, kInvalidLock};
    uint32_t error = 0;
    if (!Resolve(base, memory.BString(name), false, path, error)) return {0, error};
    if (path.empty()) return {0, kObjectWrongType};
    for (const auto& [address, held] : locks_) {
        if (held.path == path) return {0, kObjectInUse};
    }
    std::string leaf;
    platform::UniqueFd parent = root_.OpenParent(Join(path), leaf);
    if (!parent) return {0, ErrnoToDos(errno)};
    struct stat status {};
    if (fstatat(parent.Get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {0, ErrnoToDos(errno)};
    // Links, FIFOs and devices are not part of the volume: the guest cannot delete what it cannot see.
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return {0, kObjectNotFound};
    const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
    if (unlinkat(parent.Get(), leaf.c_str(), flags) != 0) return {0, ErrnoToDos(errno)};
    return {kTrue, 0};
}

HostFolderUnit::Reply HostFolderUnit::Rename(const uint32_t* args, const GuestMemory& memory)
{
    Path fromBase, toBase, from, to;
    if (!LockPath(args[0], memory, fromBase) || !LockPath(args[2], memory, toBase)) return {0, kInvalidLock};
    uint32_t error = 0;
    if (!Resolve(fromBase, memory.BString(args[1]), false, from, error)) return {0, error};
    if (!Resolve(toBase, memory.BString(args[3]), true, to, error)) return {0, error};
    if (from.empty() || to.empty()) return {0, kObjectWrongType};
    // A folder cannot move into itself.
    if (to.size() > from.size() && std::equal(from.begin(), from.end(), to.begin())) return {0, kObjectInUse};
    std::string fromLeaf, toLeaf;
    platform::UniqueFd fromParent = root_.OpenParent(Join(from), fromLeaf);
    platform::UniqueFd toParent = root_.OpenParent(Join(to), toLeaf);
    if (!fromParent || !toParent) return {0, ErrnoToDos(errno)};
    struct stat status {};
    if (fstatat(fromParent.Get(), fromLeaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {0, ErrnoToDos(errno)};
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return {0, kObjectNotFound};
    if (from != to &&
        renameat2(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str(), RENAME_NOREPLACE) != 0) {
        // The same entry spelt in another case renames in place.
        if (!(errno == EEXIST && SameWithoutCase(Join(from), Join(to)))) return {0, ErrnoToDos(errno)};
        if (renameat(fromParent.Get(), fromLeaf.c_str(), toParent.Get(), toLeaf.c_str()) != 0)
            return {0, ErrnoToDos(errno)};
    }
    for (auto& [address, held] : locks_) {
        if (held.path.size() >= from.size() && std::equal(from.begin(), from.end(), held.path.begin())) {
            Path moved = to;
            moved.insert(moved.end(), held.path.begin() + static_cast<std::ptrdiff_t>(from.size()), held.path.end());
            held.path = moved;
        }
    }
    return {kTrue, 0};
}

}  // namespace vsl::builtin

namespace vsl::builtin {

namespace {

// Bounds a damaged state cannot pass: the guest's pool holds far fewer locks, paths are shallow.
constexpr uint32_t kMaxSavedEntries = 1u << 16;
constexpr uint32_t kMaxPathDepth = 256;

void SavePath(ChunkWriter& out, const std::vector<std::string>& path)
{
    out.U32(static_cast<uint32_t>(path.size()));
    for (const std::string& name : path) out.Text(name);
}

bool ReadPath(ChunkReader& in, std::vector<std::string>& path, uint32_t limit)
{
    const uint32_t count = in.U32();
    if (!in.ok || count > limit) return false;
    path.clear();
    for (uint32_t i = 0; i < count && in.ok; ++i) path.push_back(in.Text());
    return in.ok;
}

}  // namespace

void HostFolderUnit::SaveState(ChunkWriter& out) const
{
    out.U32(port_);
    out.U32(volumeNode_);
    out.U32(pool_);
    out.U32(poolSlots_);
    out.U32(nextFile_);
    out.U32(static_cast<uint32_t>(freeSlots_.size()));
    for (uint32_t slot : freeSlots_) out.U32(slot);
    out.U32(static_cast<uint32_t>(locks_.size()));
    for (const auto& [address, lock] : locks_) {
        out.U32(address);
        SavePath(out, lock.path);
        SavePath(out, lock.listing);
    }
    out.U32(static_cast<uint32_t>(files_.size()));
    for (const auto& [id, file] : files_) {
        out.U32(id);
        SavePath(out, file.path);
        out.U8(file.write ? 1 : 0);
        const off_t at = file.fd ? ::lseek(file.fd.Get(), 0, SEEK_CUR) : 0;
        out.U64(at > 0 ? static_cast<uint64_t>(at) : 0);
    }
}

bool HostFolderUnit::ReadRestore(ChunkReader& in, Restore& restore)
{
    restore = Restore{};
    restore.port = in.U32();
    restore.volumeNode = in.U32();
    restore.pool = in.U32();
    restore.poolSlots = in.U32();
    restore.nextFile = in.U32();
    const uint32_t slots = in.U32();
    if (!in.ok || slots > kMaxSavedEntries) return false;
    for (uint32_t i = 0; i < slots && in.ok; ++i) restore.freeSlots.push_back(in.U32());
    const uint32_t locks = in.U32();
    if (!in.ok || locks > kMaxSavedEntries) return false;
    for (uint32_t i = 0; i < locks && in.ok; ++i) {
        const uint32_t address = in.U32();
        Lock lock;
        if (!ReadPath(in, lock.path, kMaxPathDepth) || !ReadPath(in, lock.listing, kMaxSavedEntries)) return false;
        restore.locks[address] = std::move(lock);
    }
    const uint32_t files = in.U32();
    if (!in.ok || files > kMaxOpenFiles) return false;
    for (uint32_t i = 0; i < files && in.ok; ++i) {
        const uint32_t id = in.U32();
        Restore::SavedFile file;
        if (!ReadPath(in, file.path, kMaxPathDepth)) return false;
        file.write = in.U8() != 0;
        file.offset = in.U64();
        restore.saved[id] = std::move(file);
    }
    return in.ok;
}

bool HostFolderUnit::PrepareRestore(Restore& restore, std::string& error) const
{
    restore.files.clear();
    for (const auto& [id, saved] : restore.saved) {
        const std::string where = Join(saved.path);
        if (saved.write && readOnly_) {
            error = "the guest had " + where + " open for writing, but the folder is now read-only";
            return false;
        }
        // The entry is looked at before it is opened, so that no FIFO or device is ever opened.
        struct stat status {};
        platform::UniqueFd probe = root_.Open(where, O_PATH | O_CLOEXEC);
        if (!probe || fstat(probe.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            error = "the guest had the file " + where + " open, and the folder no longer holds it as a plain file";
            return false;
        }
        File file;
        file.path = saved.path;
        file.write = saved.write;
        file.fd = root_.Open(where, (saved.write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (!file.fd || fstat(file.fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            ::lseek(file.fd.Get(), static_cast<off_t>(saved.offset), SEEK_SET) < 0) {
            error = "the guest had the file " + where + " open, and it cannot be opened again";
            return false;
        }
        restore.files[id] = std::move(file);
    }
    return true;
}

void HostFolderUnit::ApplyRestore(Restore&& restore)
{
    port_ = restore.port;
    volumeNode_ = restore.volumeNode;
    pool_ = restore.pool;
    poolSlots_ = restore.poolSlots;
    nextFile_ = restore.nextFile;
    freeSlots_ = std::move(restore.freeSlots);
    locks_ = std::move(restore.locks);
    files_ = std::move(restore.files);
}

}  // namespace vsl::builtin
