#pragma once
// One mounted disk image: the image bytes (MemoryDevice), the Amiga device over them, the AmigaDOS
// volume when there is one, the RDB partitions of a hard-disk image, write protection and a few caches.
//
// States: empty (no device) -> raw device (device, no volume) or volume mounted; a partitioned device
// can also show the whole image raw (selectedPartition -1). Every mount starts from volume 0. Block
// numbers given to the handler are relative to the mounted volume, or device blocks without one.
// A handler is write-protected from construction until its owner calls SetWriteProtected(false);
// changes stay in memory (with a record of modified blocks) until Save or SaveAs.
//
// Threading: no locks; one thread at a time.

#include "core/disk/BlockDetails.h"
#include "core/disk/BlockKind.h"
#include "core/disk/DiskInfo.h"
#include "core/disk/FileNode.h"
#include "core/disk/MemoryDevice.h"
#include "core/disk/RootBlockInfo.h"
#include "core/disk/amigafs/Volume.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

class GreaseweazelReader;
struct DirEntry;

// AmigaDOS refuses empty names, names over 30 bytes, ':' and '/'; control characters are refused too.
// Logs the reason and returns false.
bool ValidateAmigaName(const std::string& name);

// A host-safe file name for an Amiga name: never empty, never "." or "..", no separators, no
// characters Windows refuses, no reserved device names.
std::string SanitizeFilename(const std::string& amigaName);
// The host file name an Amiga name is written as: sanitised, then its ISO 8859-1 letters in UTF-8.
std::string HostFileName(const std::string& amigaName);

// Every block a file or directory tree occupies: headers, data and extension blocks, depth first.
void CollectAllBlocksInTree(const amigafs::Volume* volume, uint32_t block, std::vector<uint32_t>& blocks,
                            std::set<uint32_t>& visited);

class AdfHandler {
public:
    struct PartitionInfo {
        int32_t index = 0;
        std::string name;
        uint32_t firstBlock = 0;
        uint32_t lastBlock = 0;
        std::string dosType;
        bool isDos = false;
    };

    struct ExportResult {
        int32_t filesExported = 0;
        int32_t directoriesCreated = 0;
        int32_t errors = 0;
        std::vector<std::string> messages;
    };

    AdfHandler();
    ~AdfHandler();
    AdfHandler(AdfHandler&& other) noexcept;
    AdfHandler& operator=(AdfHandler&& other) noexcept;
    AdfHandler(const AdfHandler&) = delete;
    AdfHandler& operator=(const AdfHandler&) = delete;

    // Mounting. A device without a file system that can be mounted still mounts, in raw block mode.
    bool Mount(std::vector<uint8_t> bytes);
    bool Mount(const std::string& path);
    // Mounts bytes the caller keeps unchanged for as long as they are mounted, without copying them
    // until the first change (see MemoryDevice::OpenBorrowed): the caller's bytes are never written.
    bool MountBorrowed(std::span<const uint8_t> bytes);
    // Mounts a floppy that `reader` is still reading (it must outlive the mount); see MemoryDevice::OpenLazy.
    bool MountLazy(GreaseweazelReader* reader);
    void Unmount();
    bool IsMounted() const { return device != nullptr; }
    bool HasFileSystem() const { return volume != nullptr; }
    bool IsPartitionedDevice() const;

    // A floppy image cut short: fewer whole blocks than a double-density floppy holds and no RDB,
    // which the device can only take as a hardfile of what is there. Such an image is no hard disk:
    // the sentence says how long it is against a whole floppy; empty for every other image.
    std::string ShortImageNotice() const;

    // Partitions of a hard-disk image or hardfile.
    std::vector<PartitionInfo> GetPartitions() const;
    bool SelectPartition(int index);
    int32_t GetSelectedPartition() const { return selectedPartition; }
    uint32_t GetPartitionOffset() const;
    uint32_t GetTotalBlocks() const;

    // Write protection.
    void SetWriteProtected(bool value) { writeProtected = value; }
    bool IsWriteProtected() const { return writeProtected; }
    bool RequireWritable(const char* operation) const;
    // RequireWritable, and a volume to change; false with the sentence in reason when given.
    bool RequireChangeable(const char* operation, std::string* reason) const;

    // Creating and formatting (a double-density floppy; ofs false gives the Fast File System).
    static bool CreateBlank(const std::string& path, const std::string& volumeName, bool ofs);
    bool Format(const std::string& volumeName, bool ofs);

    // Saving (see MemoryDevice::WriteImage): false with a sentence in LastSaveError; a save in place
    // over a file another program changed since it was read fails with SafeWriteStatus::Changed,
    // and SaveOverwritingChanges then writes over it on the user's word.
    bool Save();
    bool SaveAs(const std::string& path);
    bool SaveOverwritingChanges(const std::string& path);
    SafeWriteStatus LastSaveStatus() const;
    std::string LastSaveError() const;
    // The host file the mounted bytes were read from, for saving in place and for write protection.
    void AttachHostFile(const std::string& path, const HostFileInfo& host);
    bool IsHostFileWriteProtected() const { return memoryDevice && memoryDevice->IsHostFileWriteProtected(); }
    bool HasUnsavedChanges() const;
    void ClearModifiedState();
    const std::vector<uint8_t>& GetImageContent() const;
    const std::vector<uint8_t>& GetFileContent() const;
    const std::string& GetFilePath() const;

    // Blocks and files.
    std::vector<uint8_t> ReadBlock(uint32_t block) const;
    std::vector<uint8_t> ReadBlockFromDisk(uint32_t block) const;
    std::string ReadFileContent(uint32_t headerBlock) const;
    std::vector<uint32_t> GetFileBlocks(uint32_t headerBlock) const;
    FileNode GetFileTree() const;

    bool WriteBlock(uint32_t block, const std::vector<uint8_t>& data);
    bool ClearBlock(uint32_t block);
    bool RevertBlock(uint32_t block);

    // The modified-block overlay, renumbered relative to the selected partition.
    bool IsBlockModified(uint32_t block) const;
    // Moves whenever the image's blocks may have changed (any write, revert, mount): what was read
    // from the volume before a change in this number may be out of date.
    uint64_t ContentGeneration() const { return contentGeneration; }
    const std::set<uint32_t>& GetModifiedBlocks();
    std::vector<bool> GetBlockModificationStatus() const;

    // Block state and type.
    bool IsBlockCached(uint32_t block) const;
    bool IsBlockFree(uint32_t block) const;
    uint32_t GetFreeBlocks();
    std::vector<bool> GetBlockUsage() const;
    std::vector<bool> GetZeroFilledBlocks() const;
    // Every block's label, kept until the next change (the reference holds until then).
    const std::vector<std::string>& GetAllBlockTypes();
    // Every block's kind, the same map without its labels; kept likewise. Builds the map of data blocks
    // to their files that AnalyzeBlock reads.
    const std::vector<BlockKind>& GetAllBlockKinds();
    void InvalidateBlockTypesCache();
    BlockDetails AnalyzeBlock(uint32_t block, std::span<const uint8_t> data) const;

    // Files of the mounted volume. A directory given as 0 is the root. Failures are logged, and a
    // change that is refused leaves the volume as it was and puts the sentence to show in reason
    // when one is given.
    bool SetVolumeName(const std::string& name, std::string* reason = nullptr);
    bool RenameFile(uint32_t parent, uint32_t entryBlock, const std::string& oldName, const std::string& newName);
    // The same; a refusal's reason goes into error as a sentence ("'X' already exists.").
    bool RenameFile(uint32_t parent, uint32_t entryBlock, const std::string& oldName, const std::string& newName,
                    std::string& error);
    // reason, when given, gets the volume's sentence for a refusal ("'x' already exists.").
    bool CreateDirectory(uint32_t parent, const std::string& name, std::string* reason = nullptr);
    // Header block of the entry named exactly `name` (byte for byte), 0 when none.
    uint32_t FindFile(uint32_t parent, const std::string& name) const;
    bool MoveFile(uint32_t sourceParent, const std::string& name, uint32_t destinationParent,
                  const std::string& newName, std::string* reason = nullptr);
    bool SetPermissions(uint32_t entryBlock, int32_t protection, std::string* reason = nullptr);
    // Removes a file, a link, or a directory with everything in it.
    bool DeleteFile(uint32_t parent, const std::string& name, std::string* reason = nullptr);
    // Creates a file; an existing entry of the same name is refused, never overwritten.
    bool ImportFile(uint32_t parent, const std::string& name, const std::vector<uint8_t>& data,
                    std::string* reason = nullptr);
    bool ImportFile(uint32_t parent, const std::string& hostPath);
    uint32_t CalculateRequiredBlocks(uint64_t size) const;
    uint32_t CalculateRequiredBlocks(const std::vector<std::string>& hostPaths) const;
    static std::string InsufficientSpaceMessage(const std::string& operation, uint32_t required, uint32_t free);

    static constexpr uint64_t kMaxImportBytes = 2097152;

    // Export to host folders. Existing host files are never overwritten by ExportNode(s): a clash gets
    // a numbered name; an existing host folder is merged into.
    bool ExportFile(uint32_t headerBlock, const std::string& hostFilePath) const;
    ExportResult ExportNode(const FileNode& node, const std::string& hostFolder, bool createSubfolders) const;
    ExportResult ExportNodes(const std::vector<FileNode>& nodes, const std::string& hostFolder,
                             bool createSubfolders) const;

    // Deleted files: free blocks holding a valid file header, restored into their directory or
    // scrubbed so nothing can be restored.
    std::vector<FileNode> GetDeletedFiles() const;
    bool RestoreDeletedFile(uint32_t headerBlock, std::string* reason = nullptr);
    bool ScrubFile(uint32_t headerBlock, std::string* reason = nullptr);

    // Summaries.
    DiskInfo GetDiskInfo();
    RootBlockInfo GetRootBlockInfo() const;

    // The library objects, for the file operations built on this handler.
    amigafs::Volume* GetVolume() const { return volume.get(); }
    amigafs::Device* GetDevice() const { return device; }

private:
    bool MountOpened(amigafs::Device* opened, const std::string& path);
    // Unmounts, opens the in-memory device with `open` and mounts what it opened (unnamed).
    bool MountFromMemory(const std::function<amigafs::Device*(MemoryDevice&)>& open);
    bool MountVolume(size_t index);
    void ClearBlockTypeCache();
    void InvalidateCaches();
    // The volume keeps the root and bitmap in memory; a raw block change may have replaced either.
    void RefreshVolumeState();
    uint32_t BlocksInView() const;
    uint32_t ResolveDir(uint32_t dir) const;
    // A directory reachable from the root through live blocks; otherwise the reason, for a log line.
    bool IsLiveDirectory(uint32_t dirBlock, std::string& why) const;
    // why: what kept the entry (or one inside it) from going, as the end of a sentence.
    bool DeleteEntry(uint32_t parent, const std::string& name, int depth, std::string& why);
    bool DeleteListedEntry(uint32_t parent, const DirEntry& entry, int depth, std::string& why);
    uint32_t HostPathBlocks(const std::string& path, int depth) const;
    // The content of a file for export; failures are logged.
    bool ReadExportContent(uint32_t headerBlock, std::string& content) const;
    void ExportNodeAt(const FileNode& node, int folderFd, const std::string& shownFolder, bool createSubfolders,
                      int depth, ExportResult& result) const;

    bool writeProtected = true;
    std::unique_ptr<MemoryDevice> memoryDevice;
    amigafs::Device* device = nullptr;  // owned by memoryDevice
    std::unique_ptr<amigafs::Volume> volume;
    std::map<uint32_t, uint32_t> blockOwners;
    std::vector<BlockKind> blockKindsCache;
    std::vector<std::string> blockTypesCache;
    bool blockKindsValid = false;
    bool blockTypesValid = false;  // blockTypesCache labels blockKindsCache
    uint64_t contentGeneration = 0;
    int64_t freeBlocksCache = -1;
    int32_t selectedPartition = 0;
    std::set<uint32_t> modifiedBlocksView;
};

}  // namespace vsl::core
