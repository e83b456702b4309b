/*
 * Tag fills a file tree from the document's table and, when an entry is missing, has StartPass
 * copy the image and name its files on a worker. The finished table returns through TakePass,
 * which replaces the old one and tells the owner, who then calls Tag again. Files are matched by
 * keys from KeyOf, which filling and naming share, so both must see the same partition number. A
 * pass number ties each result to the document record that asked for it.
 */
#include "core/documents/DataTypeTags.h"

#include "app/services/TaskQueue.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/content/DataTypeManager.h"
#include "core/disk/content/HunkParser.h"

#include <algorithm>
#include <span>
#include <vector>

namespace vsl::core {

namespace {

// Descriptors look at the leading bytes only.
constexpr size_t kNamedPrefix = 2048;

}  // namespace

// The types are copied into shared ownership so that a pass still running after this object is
// gone can go on using them. m_self is a shared cell with this object's address, which pending
// results look at before calling back.
DataTypeTags::DataTypeTags(TaskQueue* tasks, const DataTypeManager& types)
    : m_tasks(tasks), m_types(std::make_shared<const DataTypeManager>(types)),
      m_self(std::make_shared<DataTypeTags*>(this))
{}

// Clearing the cell turns results that arrive later into no-ops; their callbacks hold a share of
// it, so it can still be read.
DataTypeTags::~DataTypeTags()
{
    *m_self = nullptr;
}

std::pair<std::string, std::string> DataTypeTags::Name(const DataTypeManager& types, const std::string& content)
{
    if (content.empty()) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    // Of a 5000-byte file, Identify sees the first 2048 bytes. The resident search further down
    // gets the full content.
    const DataTypeResult type = types.Identify(std::span<const uint8_t>(bytes, std::min(content.size(), kNamedPrefix)));
    if (type.name.empty()) return {};
    std::string name = type.name;
    if (type.group == "Executable") {
        switch (HunkParser::DetectResidentType(std::vector<uint8_t>(bytes, bytes + content.size()))) {
        case ResidentType::Device: name = "Amiga Device"; break;
        case ResidentType::Handler: name = "Amiga Handler"; break;
        case ResidentType::Resource: name = "Amiga Resource"; break;
        case ResidentType::Library: name = "Amiga Library"; break;
        // Other executables keep the name Identify gave them; the group stays the same in every
        // case.
        default: break;
        }
    }
    return {std::move(name), type.group};
}

DataTypeTags::Key DataTypeTags::KeyOf(int32_t partition, const FileNode& node)
{
    Key key;
    key.partition = partition;
    key.headerBlock = node.headerBlock;
    key.size = node.size;
    key.deleted = node.isDeleted;
    // Each factor is above the largest value of the part added after it, so different valid dates
    // give different numbers. 1990-01-02 03:04:05 becomes 71528324645, which is past 32 bits, so
    // the sum starts in int64_t.
    key.stamp = ((((int64_t{node.year} * 13 + node.month) * 32 + node.day) * 24 + node.hour) * 60 + node.minute) * 60 +
                node.second;
    return key;
}

bool DataTypeTags::FillFrom(const Table& table, int32_t partition, FileNode& node)
{
    bool complete = true;
    // Directories and empty files carry no tag and do not count as missing.
    if (!node.isDirectory && node.size > 0) {
        const auto found = table.find(KeyOf(partition, node));
        if (found == table.end()) {
            complete = false;
        } else {
            node.dataType = found->second.first;
            node.dataTypeGroup = found->second.second;
        }
    }
    // The recursive call stands left of && so that the remaining children are filled even after
    // one was missing.
    for (FileNode& child : node.children) complete = FillFrom(table, partition, child) && complete;
    return complete;
}

void DataTypeTags::NameAll(const AdfHandler& handler, const DataTypeManager& types, int32_t partition,
                           const FileNode& node, Table& table)
{
    // Every file gets an entry, also one that reads as nothing, so it never asks for another pass.
    if (!node.isDirectory && node.size > 0)
        table[KeyOf(partition, node)] = Name(types, handler.ReadFileContent(node.headerBlock));
    for (const FileNode& child : node.children) NameAll(handler, types, partition, child, table);
}

uint64_t DataTypeTags::Signature(int32_t partition, const FileNode& node, uint64_t seed)
{
    uint64_t hash = seed;
    if (!node.isDirectory && node.size > 0) {
        const Key key = KeyOf(partition, node);
        // FNV-1a over the key's fields.
        for (const uint64_t field : {uint64_t(uint32_t(key.partition)), uint64_t{key.headerBlock}, uint64_t{key.size},
                                     uint64_t{key.deleted}, uint64_t(key.stamp)}) {
            hash ^= field;
            hash *= 1099511628211ull;
        }
    }
    // Each child continues from the hash so far, so the order of the files counts too. A tree
    // without any non-empty file gives back the seed.
    for (const FileNode& child : node.children) hash = Signature(partition, child, hash);
    return hash;
}

bool DataTypeTags::Tag(uint32_t documentId, const AdfHandler& handler, FileNode& tree)
{
    Document& document = m_documents[documentId];
    const int32_t partition = handler.GetSelectedPartition();
    // Known tags are written into the tree even when the answer is false.
    if (FillFrom(document.tags, partition, tree)) return true;
    if (document.pass != 0) return false;
    const uint64_t signature = Signature(partition, tree, 14695981039346656037ull);
    if (signature == document.looked) return false;
    // Stored before the pass starts: without a task queue the owner is called back inside
    // StartPass and may call Tag again, which must not start the same pass anew.
    document.looked = signature;
    StartPass(documentId, handler);
    return false;
}

void DataTypeTags::StartPass(uint32_t documentId, const AdfHandler& handler)
{
    Document& document = m_documents[documentId];
    const uint64_t pass = m_nextPass++;
    document.pass = pass;
    // The pass reads a copy: the image may change on this thread while it runs.
    auto image = std::make_shared<std::vector<uint8_t>>(handler.GetImageContent());
    const int32_t partition = handler.GetSelectedPartition();
    const bool partitioned = handler.IsPartitionedDevice();
    // The image is shared because std::function needs a work object that can be copied; its bytes
    // are then moved into the mounted copy, so the work can run once.
    std::function<Table(CancelToken&)> work = [image, partition, partitioned, types = m_types](CancelToken&) {
        Table table;
        AdfHandler copy;
        // An empty table still travels back through done, which is what ends the pass.
        if (!copy.Mount(std::move(*image))) return table;
        // The fresh handler has to be switched to the partition shown, or it would name files of
        // another volume under this partition's keys.
        if (partitioned && partition >= 0 && !copy.SelectPartition(partition)) return table;
        NameAll(copy, *types, partition, copy.GetFileTree(), table);
        for (const FileNode& deleted : copy.GetDeletedFiles()) NameAll(copy, *types, partition, deleted, table);
        return table;
    };
    std::function<void(Table)> done = [self = m_self, documentId, pass](Table table) {
        if (*self != nullptr) (*self)->TakePass(documentId, pass, std::move(table));
    };
    if (m_tasks == nullptr) {
        CancelToken token;
        done(work(token));
        return;
    }
    // A result of 0 means no pass is coming, so the mark is cleared; otherwise Tag would go on
    // waiting for one.
    if (m_tasks->Post<Table>("name the files' data types", std::move(work), std::move(done)) == 0) document.pass = 0;
}

void DataTypeTags::TakePass(uint32_t documentId, uint64_t pass, Table table)
{
    const auto found = m_documents.find(documentId);
    // If pass 3 was running when the document was forgotten and a new Tag started pass 4, the tags
    // of 3 are dropped here.
    if (found == m_documents.end() || found->second.pass != pass) return;
    found->second.tags = std::move(table);
    found->second.pass = 0;
    // Called last, with the pass already cleared, because the owner may call Tag or Forget from
    // here and change the record.
    if (m_onTagged) m_onTagged(documentId);
}

void DataTypeTags::Forget(uint32_t documentId)
{
    m_documents.erase(documentId);
}

bool DataTypeTags::Running(uint32_t documentId) const
{
    const auto found = m_documents.find(documentId);
    return found != m_documents.end() && found->second.pass != 0;
}

}  // namespace vsl::core
