#include "core/disk/DiskDocument.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace vsl::core {

DiskDocument::DiskDocument() = default;
DiskDocument::~DiskDocument() = default;

bool DiskDocument::HasUnsavedChanges() const
{
    if (kind == DocumentKind::HostDirectory) return false;
    return adf.HasUnsavedChanges() || forceUnsaved;
}

std::string DiskDocument::DisplayName() const
{
    if (path.empty()) return "Untitled";
    return std::filesystem::path(path).filename().string();
}

bool DiskDocument::HasConvertedSource() const
{
    return !hdzPath.empty() || !adzPath.empty() || !dmsPath.empty() || !ipfPath.empty() || !extAdfPath.empty() ||
           !scpPath.empty() || !sourceUrl.empty() || !executablePath.empty();
}

DiskDocument::DriveImage DiskDocument::ImageForDrive() const
{
    const auto startsWith = [this](std::string_view magic) {
        return sourceImageBytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), sourceImageBytes.begin());
    };
    if (startsWith("CAPS")) return {&sourceImageBytes, "ipf"};
    if (startsWith("SCP")) return {&sourceImageBytes, "scp"};
    return {&adf.GetImageContent(), "adf"};
}

}  // namespace vsl::core
