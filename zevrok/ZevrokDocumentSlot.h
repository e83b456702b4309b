#pragma once
// The production document that belongs to the disk image the user opened: a ".zevrok" beside it,
// loaded strictly when the image is opened. The tracker session takes the document (or the reason
// it did not load) from here; the slot is only filled while private features are on.
//
// Threading: the UI thread.

#include "zevrok/ZevrokPack.h"

#include <memory>
#include <string>

namespace vsl::core {

class ZevrokDocumentSlot {
public:
    // Looks for the document beside the image and loads it, logging "Zevrok: loaded {} tracks, {} keys
    // from {}" or "Zevrok: " and why it did not load. An image without a document empties the slot.
    void Open(const std::string& diskPath);
    void Close();

    const std::shared_ptr<ZevrokPack>& Pack() const { return pack; }
    // Why the document beside the image did not load; empty when it loaded or there is none.
    const std::string& Error() const { return error; }
    const std::string& DiskPath() const { return diskPath; }

private:
    std::shared_ptr<ZevrokPack> pack;
    std::string error;
    std::string diskPath;
};

}  // namespace vsl::core
