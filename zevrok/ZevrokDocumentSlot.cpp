/*
 * Keeps a document, its error and its image's path in step with the image that is open. Open finds
 * the sibling file and lets the reader fetch it, and the reader's callback swaps all three values
 * at once. Until then readingFor alone names the new image, which lets CloseFor treat the held
 * document and the running read separately.
 */
#include "zevrok/ZevrokDocumentSlot.h"

#include "app/services/Logger.h"

namespace vsl::core {

void ZevrokDocumentSlot::Open(const std::string& imagePath)
{
    const std::optional<std::string> sibling = ZevrokPack::FindSibling(imagePath);
    if (!sibling) {
        Close();
        // Set after Close, which clears it: an image without a document is still the one the slot
        // stands for.
        diskPath = imagePath;
        return;
    }
    // Set before Start, since without a task queue the callback runs inside Start and clears it
    // again.
    readingFor = imagePath;
    reader.Start(*sibling,
                 [this, imagePath, file = *sibling](std::shared_ptr<ZevrokPack> loaded, const std::string& why) {
                     readingFor.clear();
                     // Dropped for a failed read too, or the old document would stand under the
                     // new image's path.
                     pack.reset();
                     error = why;
                     diskPath = imagePath;
                     if (!loaded) {
                         Logger::Log(LogLevel::Warning, "Zevrok: {}", error);
                         return;
                     }
                     // Logged before the move below, which leaves loaded null.
                     Logger::Log(LogLevel::Info, "Zevrok: loaded {} tracks, {} keys from {}", loaded->tracks.size(),
                                 loaded->KeyCount(), file);
                     pack = std::move(loaded);
                 });
}

void ZevrokDocumentSlot::Close()
{
    reader.Cancel();
    readingFor.clear();
    pack.reset();
    error.clear();
    diskPath.clear();
}

void ZevrokDocumentSlot::CloseFor(const std::string& imagePath)
{
    if (reader.Reading() && readingFor == imagePath) {
        reader.Cancel();
        readingFor.clear();
    }
    if (diskPath != imagePath) return;
    pack.reset();
    error.clear();
    diskPath.clear();
}

void ZevrokDocumentSlot::Follow(const std::string& from, const std::string& to)
{
    if (diskPath == from) diskPath = to;
}

}  // namespace vsl::core
