#include "core/disk/DocumentEntryId.h"

#include "core/disk/HostDirectoryDocument.h"

namespace vsl::core {

DocumentEntryId DocumentEntryId::AdfBlock(uint32_t block)
{
    return DocumentEntryId("adf:" + std::to_string(block));
}

std::optional<DocumentEntryId> DocumentEntryId::RelativePath(const std::filesystem::path& relative, std::string& error)
{
    if (relative.has_root_name() || relative.has_root_directory() ||
        !HostDirectoryDocument::IsSafeRelativePath(relative)) {
        error = "document entry path must be a confined relative path";
        return std::nullopt;
    }
    error.clear();
    // On this host a path is its bytes: the generic form is the id text as it stands.
    return DocumentEntryId(relative.lexically_normal().generic_string());
}

}  // namespace vsl::core
