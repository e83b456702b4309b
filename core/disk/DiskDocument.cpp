#include "core/disk/DiskDocument.h"

#include <filesystem>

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

}  // namespace vsl::core
