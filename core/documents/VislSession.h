#pragma once
// Everything the user had open, as one value: the documents with their bytes and window state, the
// machine's state, the hard-drive mounts and the free-text notes. SessionSerializer stores it as a
// ".visl" archive and reads it back; SessionDocuments and the application fill it and apply it.
//
// A plain value: it owns everything in it and is moved, not shared. UI thread only.

#include "core/disk/DirectoryFingerprint.h"
#include "core/launch/HostDirectoryMount.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// A floppy drive that was backed by real hardware through the core's drive bridge.
struct VislBridgedSlot {
    int32_t drive = 0;  // DF0..DF3
    int32_t hardwareType = 1;
    std::string comPort;
    int32_t bridgeMode = 0;     // 0 Fast, 1 Compatible, 2 TurboAmigaDOS, 3 Stalling
    int32_t bridgeDensity = 0;  // 0..2
    int32_t driveCable = 0;     // 0..5
    bool autoCache = true;
    bool smartSpeed = true;
    bool allowWrites = false;
    std::string hardwareName;
};

enum class VislDocumentKind : int32_t { DiskImage = 0, HostDirectory = 1 };

// One open document.
struct VislDocument {
    uint32_t id = 0;
    std::string name;
    std::string originalPath;
    std::string zipEntryName;
    // "adf", "ipf", "dms", "zip", "executable" or "hardfile".
    std::string sourceKind = "adf";
    bool forceUnsaved = false;
    bool writeProtected = true;
    bool isIpf = false;
    uint32_t lastHexViewBlock = 0;
    int32_t partition = 0;
    std::vector<uint8_t> diskBytes;
    std::vector<uint8_t> ipfBytes;
    VislDocumentKind kind = VislDocumentKind::DiskImage;
    // Host folders only.
    std::string canonicalPath;
    std::optional<HostMountDevice> assignedDevice;
    std::string volumeLabel;
    bool readOnly = true;
    bool effectiveMount = false;
    bool folderMissing = false;  // set by the reader; never stored
    DirectoryFingerprint fingerprint;
    nlohmann::json windowState;
};

// One hard-drive mount as stored.
struct VislMountReference {
    HostDirectoryMount mount;
    std::string originalPath;
    uint32_t documentId = 0;
    DirectoryFingerprint fingerprint;
};

struct VislSession {
    int32_t version = 1;
    std::string appVersion;
    std::string coreVersion;
    std::string model;
    uint32_t activeDocumentId = 0;
    std::vector<uint8_t> snapshot;
    bool hasSnapshot = false;
    uint32_t ownerDocumentId = 0;
    uint32_t df0DocumentId = 0;
    std::string fileExt = "adf";
    bool wasPaused = true;
    // Frame history: not recorded by this program yet; written and read empty unless present.
    std::vector<uint8_t> frameHistory;
    bool hasFrameHistory = false;
    nlohmann::json breakpoints;
    nlohmann::json viewState;
    std::string notes;
    std::vector<VislBridgedSlot> bridgedSlots;
    std::vector<VislDocument> documents;
    std::array<std::optional<VislMountReference>, 2> hostMounts;  // DH0, DH1
    HardDriveControllerRoms hardDriveControllerRoms;
    std::string cdImage;
    // Read only: a sentence for each entry the reader left out for its size (larger than an entry may
    // be, or holding more than it declares), for the user.
    std::vector<std::string> leftOut;
};

}  // namespace vsl::core
