#pragma once
// The Disk menu's view of the program: the open disk images, formatting the active one, the boot
// block viewer and the physical disk operations. An empty callback draws its row disabled.

#include "ui/menu/DiskDocumentInfo.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct DiskMenuState {
    struct FormatDiskInfo {
        std::string displayName;  // the active document's name
        std::string volumeLabel;  // the active volume's label
        bool isOfs = true;        // the volume is OFS (else FFS)
    };

    std::vector<DiskDocumentInfo> diskDocuments;
    std::function<void(unsigned documentId)> onSelectDocument;
    bool canFormatDisk = false;
    const char* formatDiskUnavailableReason = "";  // tooltip of the disabled format item
    std::function<FormatDiskInfo()> getFormatDiskInfo;
    std::function<void(const std::string& volumeLabel, bool ofs)> onFormatDisk;
    std::function<void()> onShowBootBlockViewer;
    // Writes the standard boot block onto the active floppy image; the reason it cannot (shown on the
    // disabled row) when the callback is empty.
    std::function<void()> onInstallStandardBootBlock;
    std::string installBootBlockUnavailableReason;
    std::function<void()> onWriteToDisk;
    std::function<void()> onReadFromDisk;
    std::function<void()> onFormatPhysicalDisk;
    std::function<void()> onCompareWithDisk;
    std::function<void()> onGreaseweazleInfo;
    std::function<void()> onGreaseweazleBandwidth;
    std::function<void()> onGreaseweazleRpm;
    // The identification row's tooltip: the catalogue's state and the active disk's identification.
    std::string identificationSummary;
    // The identify command on the active disk (opens the Disk Identifier window).
    std::function<void()> onIdentifyDisk;
};

}  // namespace vsl::ui
