#include "zevrok/ZevrokDocumentSlot.h"

#include "app/services/Logger.h"

namespace vsl::core {

void ZevrokDocumentSlot::Open(const std::string& imagePath)
{
    Close();
    diskPath = imagePath;
    const std::optional<std::string> sibling = ZevrokPack::FindSibling(imagePath);
    if (!sibling) return;
    auto loaded = std::make_shared<ZevrokPack>();
    if (!loaded->Load(*sibling, &error)) {
        Logger::Log(LogLevel::Warning, "Zevrok: {}", error);
        return;
    }
    Logger::Log(LogLevel::Info, "Zevrok: loaded {} tracks, {} keys from {}", loaded->tracks.size(), loaded->KeyCount(),
                *sibling);
    pack = std::move(loaded);
}

void ZevrokDocumentSlot::Close()
{
    pack.reset();
    error.clear();
    diskPath.clear();
}

}  // namespace vsl::core
