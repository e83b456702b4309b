#pragma once
// The data type of every file of the open disk images, named on a worker and kept per document, so
// a file list shows the types of its files without reading one on the interface thread.
//
// An entry is known by its header block, size, date, whether it is deleted and the partition
// shown: an entry met again keeps its tag at once. A tree with entries none is known for starts
// a pass over a copy of the image on a worker; the pass names every file of the volume (deleted
// ones too), its tags replace the document's when it is back at the start of a frame, and the
// owner hears of it (SetOnTagged) so its list can take them.
//
// Threading: UI thread only; passes run on the task queue's workers over their own copies.
//
// A tree the last pass already looked at starts no other, so an entry no pass can name (a file
// the copy does not hold) stays untyped instead of asking again and again.
//
// States of a document's pass:
//   idle     --Tag finds an unknown entry in a tree no pass looked at-->  running
//   running  --Tag finds an unknown entry-->     running (the owner tags again when told)
//   running  --the pass is back-->               idle (tags replaced, owner told)
//   running  --Forget-->                         idle (what the pass brings is dropped)

#include "core/disk/FileNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace vsl::core {

class AdfHandler;
class DataTypeManager;
class TaskQueue;

class DataTypeTags {
public:
    // Without a task queue the pass runs at once (tools and tests without frames).
    DataTypeTags(TaskQueue* tasks, const DataTypeManager& types);
    ~DataTypeTags();
    DataTypeTags(const DataTypeTags&) = delete;
    DataTypeTags& operator=(const DataTypeTags&) = delete;

    // Gives tree's files the tags known for them; when some file has none yet, a pass over
    // handler's image starts unless one runs already. True when every file had one.
    bool Tag(uint32_t documentId, const AdfHandler& handler, FileNode& tree);
    // The document is gone: its tags and what a running pass brings are dropped.
    void Forget(uint32_t documentId);
    // Whether a pass over the document's image is running.
    bool Running(uint32_t documentId) const;
    // Called on the UI thread when a pass's tags have replaced the document's.
    void SetOnTagged(std::function<void(uint32_t documentId)> onTagged) { m_onTagged = std::move(onTagged); }

    // Names one file from its whole content: its data type and group ("Executable" programs say
    // whether they are a device, a handler, a resource or a library). Any thread.
    static std::pair<std::string, std::string> Name(const DataTypeManager& types, const std::string& content);

private:
    struct Key {
        int32_t partition = 0;
        uint32_t headerBlock = 0;
        uint32_t size = 0;
        bool deleted = false;
        int64_t stamp = 0;  // the date, as one number
        bool operator<(const Key& other) const
        {
            return std::tie(partition, headerBlock, size, deleted, stamp) <
                   std::tie(other.partition, other.headerBlock, other.size, other.deleted, other.stamp);
        }
    };
    using Table = std::map<Key, std::pair<std::string, std::string>>;
    struct Document {
        Table tags;
        uint64_t pass = 0;    // the running pass's number, 0 when none runs
        uint64_t looked = 0;  // the signature of the tree the last pass was started for
    };

    static Key KeyOf(int32_t partition, const FileNode& node);
    // The entries of a tree as one number: another tree (an entry added, gone or changed) gives
    // another number.
    static uint64_t Signature(int32_t partition, const FileNode& node, uint64_t seed);
    // Names the files below node from table; false when one has no entry.
    static bool FillFrom(const Table& table, int32_t partition, FileNode& node);
    // Walks every file of a volume, adding its tag to table.
    static void NameAll(const AdfHandler& handler, const DataTypeManager& types, int32_t partition,
                        const FileNode& node, Table& table);
    void StartPass(uint32_t documentId, const AdfHandler& handler);
    void TakePass(uint32_t documentId, uint64_t pass, Table table);

    TaskQueue* m_tasks = nullptr;
    std::shared_ptr<const DataTypeManager> m_types;
    std::map<uint32_t, Document> m_documents;
    uint64_t m_nextPass = 1;
    std::function<void(uint32_t)> m_onTagged;
    // Lets a pass's UI half see that this object is gone.
    std::shared_ptr<DataTypeTags*> m_self;
};

}  // namespace vsl::core
