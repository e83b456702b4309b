#pragma once
// The production document that belongs to the disk image the user opened: a ".zevrok" beside it,
// read strictly on a worker when the image is opened (ZevrokDocumentReader). The tracker session
// takes the document (or the reason it did not load) from here; the slot is only filled while
// private features are on.
//
// While a read lasts the slot keeps what it held before, and takes the new document (or its error)
// with the new image's path only when the read ends; a read cancelled leaves it as it was. The slot
// knows from the start which image it reads for, so closing the image it held before (as when the
// new image replaces it) drops what it held and lets the new read go on.
//
// Threading: the UI thread.

#include "zevrok/ZevrokDocumentReader.h"
#include "zevrok/ZevrokPack.h"

#include <memory>
#include <string>

namespace vsl::core {

class TaskQueue;

class ZevrokDocumentSlot {
public:
    // Without a task queue a document is read at once, inside Open.
    explicit ZevrokDocumentSlot(TaskQueue* tasks = nullptr) : reader(tasks) {}

    // Looks for the document beside the image and starts reading it; when the read ends it logs
    // "Zevrok: loaded {} tracks, {} keys from {}" or "Zevrok: " and why it did not load. An image
    // without a document empties the slot at once (and drops a read in flight).
    void Open(const std::string& diskPath);
    // Drops what the slot holds and any read in flight.
    void Close();
    // Drops only what belongs to the image closed: the document held for it, and the read for it.
    void CloseFor(const std::string& diskPath);
    // The image held was saved under another name: what the slot holds for it is now the new file's.
    void Follow(const std::string& from, const std::string& to);

    const std::shared_ptr<ZevrokPack>& Pack() const { return pack; }
    // Why the document beside the image did not load; empty when it loaded or there is none.
    const std::string& Error() const { return error; }
    const std::string& DiskPath() const { return diskPath; }
    // The image the read in flight is for; empty when none is read.
    std::string ReadingFor() const { return reader.Reading() ? readingFor : std::string(); }

    // The read in flight, with its file, elapsed time and Cancel.
    ZevrokDocumentReader& Reader() { return reader; }
    const ZevrokDocumentReader& Reader() const { return reader; }

private:
    std::shared_ptr<ZevrokPack> pack;
    std::string error;
    std::string diskPath;
    std::string readingFor;
    ZevrokDocumentReader reader;
};

}  // namespace vsl::core
