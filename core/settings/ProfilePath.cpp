#include "core/settings/ProfilePath.h"

#include <mutex>

namespace vsl::core {
namespace {

std::mutex& FolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

void SetProfileFolder(const std::filesystem::path& folder)
{
    const std::lock_guard lock(FolderMutex());
    Folder() = folder;
}

std::filesystem::path GetProfileFolder()
{
    const std::lock_guard lock(FolderMutex());
    return Folder();
}

std::filesystem::path ProfilePath(const std::filesystem::path& name)
{
    const std::filesystem::path folder = GetProfileFolder();
    return folder.empty() ? name : folder / name;
}

}  // namespace vsl::core
