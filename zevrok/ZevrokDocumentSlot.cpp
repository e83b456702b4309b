#include "zevrok/ZevrokDocumentSlot.h"

#include "app/services/Logger.h"

namespace vsl::core {

void ZevrokDocumentSlot::Open(const std::string& imagePath)
{
    const std::optional<std::string> sibling = ZevrokPack::FindSibling(imagePath);
    if (!sibling) {
        Close();
        diskPath = imagePath;
        return;
    }
    reader.Start(*sibling,
                 [this, imagePath, file = *sibling](std::shared_ptr<ZevrokPack> loaded, const std::string& why) {
                     pack.reset();
                     error = why;
                     diskPath = imagePath;
                     if (!loaded) {
                         Logger::Log(LogLevel::Warning, "Zevrok: {}", error);
                         return;
                     }
                     Logger::Log(LogLevel::Info, "Zevrok: loaded {} tracks, {} keys from {}", loaded->tracks.size(),
                                 loaded->KeyCount(), file);
                     pack = std::move(loaded);
                 });
}

void ZevrokDocumentSlot::Close()
{
    reader.Cancel();
    pack.reset();
    error.clear();
    diskPath.clear();
}

}  // namespace vsl::core
