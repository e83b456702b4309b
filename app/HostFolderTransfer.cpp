/*
 * Copies or moves entries between two documents of which at least one is a host folder. Transfer
 * turns the numbers into nodes and makes the checks, then takes one of two ways. Into an image,
 * CopyNode writes each node at once, inside the call. Into a host folder, TransferIntoHost first
 * reads all it needs from the documents, then hands a job to HostFolderJobs: CopyIntoHost works on
 * detached folders, and the UI half finds the documents again by id, removes moved image entries
 * and refreshes what is shown. A move removes a source entry only when everything below it was
 * copied.
 */
#include "app/HostFolderTransfer.h"

#include "app/services/Logger.h"
#include "core/disk/DocumentTransfer.h"
#include "core/disk/HostFolderTree.h"
#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/Entry.h"
#include "core/disk/amigafs/Volume.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <unordered_map>

namespace vsl::core {

namespace {

// When every suffix up to this one is taken, MakeUniqueChildName gives back the wanted name
// itself.
constexpr int kMaxUniqueSuffix = 99999;
// In bytes, which for ISO 8859-1 names are characters. It bounds the names made with a suffix for
// an image.
constexpr size_t kAmigaNameLength = 30;
// Bounds the recursion of the helpers that take a depth, so a very deep tree cannot exhaust the
// stack; what lies deeper is left out.
constexpr int kMaxDepth = 1024;

// Searches depth first and tests the node before its children. The result points into the given
// tree and is good only as long as that tree lives unchanged; null when the number is not there.
const FileNode* FindNumber(const FileNode& node, uint32_t number, int depth = 0)
{
    if (node.headerBlock == number) return &node;
    if (depth >= kMaxDepth) return nullptr;
    for (const FileNode& child : node.children) {
        if (const FileNode* found = FindNumber(child, number, depth + 1)) return found;
    }
    return nullptr;
}

std::string Lowered(std::string text)
{
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 may be.
    // One byte becomes one byte, so the length stays the same and the stem comparison below can go
    // by index.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsHost(const DiskDocument& document)
{
    return document.kind == DocumentKind::HostDirectory;
}

// The date a copy keeps: an image entry's own stamp, or a host entry's modification time as its list
// shows it. None for a host entry without a time.
std::optional<amigafs::DateStamp> HostNodeDate(const FileNode& node)
{
    // Year 0 marks an entry without a time; no date is then set on the copy.
    if (node.year == 0) return std::nullopt;
    amigafs::DateStamp stamp;
    stamp.days = amigafs::DateToDays(node.year, node.month, node.day);
    // Amiga stamps count minutes since midnight and fiftieths of a second within the minute:
    // 14:30:20 gives 14 * 60 + 30 = 870 minutes and 20 * 50 = 1000 ticks.
    stamp.minutes = static_cast<uint32_t>(node.hour * 60 + node.minute);
    stamp.ticks = static_cast<uint32_t>(node.second * 50);
    return stamp;
}

std::optional<amigafs::DateStamp> SourceDate(const DiskDocument& source, const FileNode& node)
{
    if (IsHost(source)) return HostNodeDate(node);
    // The tree node is not used for an image's date; the entry itself is read from the volume, and
    // an unreadable one yields no date.
    const amigafs::Volume* volume = source.adf.GetVolume();
    amigafs::Entry entry;
    if (volume == nullptr || !volume->ReadEntry(node.headerBlock, entry)) return std::nullopt;
    return entry.date;
}

// A host file or folder keeps the date as its modification time. Protection bits and comments have no
// place on the host and are not kept.
void KeepDateOnHost(HostDirectoryDocument& host, const DocumentEntryId& folder, const std::string& name,
                    const std::optional<amigafs::DateStamp>& date)
{
    std::string error;
    // A date that cannot be set is only a warning: the copy stands and still counts as done, so a
    // move goes on to remove the source.
    if (date && !host.SetModificationTime(folder, name, amigafs::TimeFromStamp(*date), error))
        Logger::Log(LogLevel::Warning, "Transfer: '{}' keeps the time of the copy: {}", name, error);
}

// An image entry copied from the host gets the host entry's time as its date.
void KeepDateOnImage(AdfHandler& image, uint32_t folder, const std::string& name,
                     const std::optional<amigafs::DateStamp>& date)
{
    amigafs::Volume* volume = image.GetVolume();
    // The new entry is looked up by name to learn its block, which the attributes are set by; 0
    // means it was not found.
    const uint32_t copy = image.FindFile(folder, name);
    amigafs::Entry entry;
    if (!date || volume == nullptr || copy == 0 || !volume->ReadEntry(copy, entry)) return;
    std::string error;
    amigafs::VolumeEditor editor(*volume);
    // SetAttributes takes protection, comment and date together, so the first two are passed back
    // as just read to leave them unchanged.
    if (!editor.SetAttributes(copy, entry.protection, entry.comment, *date, error))
        Logger::Log(LogLevel::Warning, "Transfer: '{}' keeps the date of the copy: {}", name, error);
}

std::optional<DocumentEntryId> FolderIdOf(const DiskDocument& host, uint32_t folder)
{
    const auto found = host.hostEntryPaths.find(folder);
    // A number without a path is an expected case, such as a folder gone since the tree was built;
    // callers must test the result.
    if (found == host.hostEntryPaths.end()) return std::nullopt;
    return found->second;
}

// What a copy into a host folder takes from an image, read on the UI thread (the image is the UI
// thread's): each entry's date and each file's bytes, by header block. A file that could not be
// read has no bytes.
struct ImageEntry {
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<amigafs::DateStamp> date;
};
using ImageEntries = std::unordered_map<uint32_t, ImageEntry>;

void ReadImageEntries(const DiskDocument& source, const FileNode& node, ImageEntries& entries, int depth = 0)
{
    ImageEntry entry;
    entry.date = SourceDate(source, node);
    if (!node.isDirectory) {
        const std::string content = source.adf.ReadFileContent(node.headerBlock);
        // An empty string from a file whose size is not 0 is a failed read and leaves bytes unset.
        // A file of size 0 gets an empty vector instead, so CopyIntoHost can tell an empty file
        // from an unreadable one.
        if (!content.empty() || node.size == 0) entry.bytes = std::vector<uint8_t>(content.begin(), content.end());
    }
    // Folders are entered too, with a date only.
    entries[node.headerBlock] = std::move(entry);
    if (depth >= kMaxDepth) return;
    for (const FileNode& child : node.children) ReadImageEntries(source, child, entries, depth + 1);
}

// A name as the destination spells it: an image's names are ISO 8859-1, a host folder's UTF-8.
// Nothing when the image cannot spell the host's name.
std::optional<std::string> NameInto(const DiskDocument& source, const DiskDocument& destination,
                                    const std::string& name)
{
    // Two documents of the same kind share an encoding, so the name passes unchanged.
    if (IsHost(source) == IsHost(destination)) return name;
    if (IsHost(destination)) return AmigaTextCodec::NameToUtf8(name);
    return AmigaTextCodec::NameFromUtf8(name);
}

std::string UnspelledText(const std::string& hostName)
{
    return fmt::format("'{}' has a character that Amiga names cannot hold (they are ISO 8859-1); rename it first.",
                       hostName);
}

// The node itself counts as well: a folder with three files makes 4. CopyIntoHost calls Begin once
// for each entry it reaches, so this sum is the total the progress line runs up to.
int CountEntries(const FileNode& node, int depth = 0)
{
    int count = 1;
    if (depth < kMaxDepth)
        for (const FileNode& child : node.children) count += CountEntries(child, depth + 1);
    return count;
}

// Writes the node (a folder with everything below it) as the new entry `name` of `directory` in
// the host folder; the bytes come from another host folder (hostSource) or from the image entries
// read before. Runs on the job's thread, on the job's copies of the folders.
bool CopyIntoHost(const HostDirectoryDocument* hostSource, const ImageEntries& image, const FileNode& node,
                  HostDirectoryDocument& host, const DocumentEntryId& directory, const std::string& name,
                  HostFolderJobs::Progress& progress, CancelToken& token)
{
    // A cancelled entry reports failure like any other, so the folders above it count as
    // incomplete and a move keeps their sources. Entries already written stay.
    if (token.Cancelled()) return false;
    progress.Begin(name);
    const auto imageEntry = image.find(node.headerBlock);
    // A host source has no image entries, so its date comes from the node; for an image it was
    // read beforehand, because the volume must not be touched on this thread.
    const std::optional<amigafs::DateStamp> date =
        hostSource != nullptr ? HostNodeDate(node)
                              : (imageEntry != image.end() ? imageEntry->second.date : std::nullopt);
    std::string error;
    if (node.isDirectory) {
        if (!host.CreateDirectory(directory, name, error)) {
            Logger::Log(LogLevel::Error, "Transfer: failed to create host directory '{}': {}", name, error);
            return false;
        }
        // The children need the id of the folder just made, which is built from the parent's
        // relative path and the new name.
        const std::filesystem::path joined = std::filesystem::path(directory.Text()) / name;
        const std::optional<DocumentEntryId> created = DocumentEntryId::RelativePath(joined, error);
        if (!created) return false;
        bool all = true;
        for (const FileNode& child : node.children) {
            const std::string childName = hostSource != nullptr ? child.name : AmigaTextCodec::NameToUtf8(child.name);
            // The call stands left of the &&, so the remaining children are still copied after one
            // has failed. Turned round, the first failure would skip them all.
            all = CopyIntoHost(hostSource, image, child, host, *created, childName, progress, token) && all;
        }
        // Set after the children are written, because creating entries in a folder changes the
        // folder's modification time.
        KeepDateOnHost(host, directory, name, date);
        return all;
    }
    // Between host folders the bytes go file to file in bounded pieces, whatever the size.
    if (hostSource != nullptr) {
        if (!host.CopyFileFrom(*hostSource, node.id, directory, name, error)) {
            Logger::Log(LogLevel::Error, "Transfer: failed to create host file '{}': {}", name, error);
            return false;
        }
        return true;
    }
    // A file that could not be read fails here before anything is created, so no empty file
    // appears in its place.
    if (imageEntry == image.end() || !imageEntry->second.bytes) return false;
    // The name was chosen from the last listing; an entry made since keeps its place.
    if (!host.CreateHostFile(directory, name, *imageEntry->second.bytes, error, false)) {
        Logger::Log(LogLevel::Error, "Transfer: failed to create host file '{}': {}", name, error);
        return false;
    }
    KeepDateOnHost(host, directory, name, date);
    return true;
}

}  // namespace

bool HostFolderTransfer::Handles(const DiskDocument& source, const DiskDocument& destination)
{
    // Two images are not handled here; the code below relies on at least one side being a host
    // folder.
    return IsHost(source) || IsHost(destination);
}

// A folder counts one block for itself plus everything below it: with two files needing 3 and 5
// blocks it comes to 9. The sum has 64 bits so that a large host tree cannot wrap round and seem
// to fit.
uint64_t HostFolderTransfer::RequiredBlocks(const AdfHandler& image, const FileNode& node)
{
    if (!node.isDirectory) return image.CalculateRequiredBlocks(node.size);
    uint64_t total = 1;
    for (const FileNode& child : node.children) total += RequiredBlocks(image, child);
    return total;
}

// Gives back the name unchanged when it is free, otherwise puts a number before the extension:
// with "Readme.txt" taken it tries "Readme (1).txt", then "Readme (2).txt". The name must already
// be in the destination's spelling. Without a host folder or a known folder id there is nothing to
// compare with, and the name is returned as it came.
std::string HostFolderTransfer::MakeUniqueChildName(DiskDocument& destination, uint32_t folder, const std::string& name)
{
    std::optional<DocumentEntryId> folderId;
    if (IsHost(destination)) {
        if (!destination.hostDirectory) return name;
        folderId = FolderIdOf(destination, folder);
        if (!folderId) return name;
    }
    // The image's file system finds names without regard to case, so a name differing only in case
    // is taken there too.
    std::set<std::string> names;
    if (folderId) {
        // Every name tried begins with the name's stem: only the entries that do are kept, so a
        // folder of many thousand entries costs one pass without copies.
        const size_t dot = name.rfind('.');
        // A dot in first place does not begin an extension: ".profile" is all stem, while
        // "a.tar.gz" has the stem "a.tar".
        const std::string stem = Lowered(dot != std::string::npos && dot != 0 ? name.substr(0, dot) : name);
        for (const HostDirectoryEntry& entry : destination.hostDirectory->Current().entries) {
            // The length test comes first, because the loop below reads as many bytes of the
            // entry's name as the stem has.
            if (entry.name.size() < stem.size() || entry.parentId != *folderId) continue;
            bool begins = true;
            // The stem is already lowered, so only the entry's byte needs it.
            for (size_t i = 0; begins && i < stem.size(); ++i)
                begins = std::tolower(static_cast<unsigned char>(entry.name[i])) == static_cast<unsigned char>(stem[i]);
            if (begins) names.insert(Lowered(entry.name));
        }
    } else {
        const FileNode tree = destination.adf.GetFileTree();
        // Folder 0 stands for the root of the image. The pointer leads into the local tree, which
        // has to outlive the loop below.
        const FileNode* directory = folder == 0 ? &tree : FindNumber(tree, folder);
        if (directory != nullptr) {
            for (const FileNode& child : directory->children) names.insert(Lowered(child.name));
        }
    }
    // Candidates are lowered just like the stored names, so on a host folder too a name differing
    // only in the case of plain letters counts as taken.
    const auto taken = [&](const std::string& candidate) { return names.count(Lowered(candidate)) != 0; };
    if (!taken(name)) return name;

    const size_t dot = name.rfind('.');
    const bool split = dot != std::string::npos && dot != 0;
    const std::string stem = split ? name.substr(0, dot) : name;
    const std::string extension = split ? name.substr(dot) : std::string();
    for (int n = 1; n <= kMaxUniqueSuffix; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        std::string cut = stem;
        // Only image names are shortened, and only the stem gives way. With ".txt" and " (1)" 8
        // bytes are fixed, so a stem of 25 is cut to 22 and the name is 30 long.
        if (!folderId) {
            const size_t fixed = extension.size() + suffix.size();
            // This test keeps the subtraction below from wrapping round, as the sizes are
            // unsigned.
            if (fixed >= kAmigaNameLength)
                cut.clear();
            else if (cut.size() > kAmigaNameLength - fixed)
                cut.resize(kAmigaNameLength - fixed);
        }
        const std::string candidate = cut + suffix + extension;
        if (!taken(candidate)) return candidate;
    }
    return name;
}

// Writes the node, with everything below it, into the destination image under a name already
// spelled for it. Returns true only when every part was written; what succeeded before a failure
// stays in the image, and the caller must then keep the source.
bool HostFolderTransfer::CopyNode(DiskDocument& source, const FileNode& node, DiskDocument& destination,
                                  uint32_t folder, const std::string& name)
{
    // The bytes of a file, from whichever kind of document holds it; nullopt when unreadable.
    const auto readSource = [&](bool& logged) -> std::optional<std::vector<uint8_t>> {
        // Tells the caller whether the reason is already in the log, so that a failed read is not
        // logged twice.
        logged = false;
        if (IsHost(source)) {
            std::vector<uint8_t> bytes;
            std::string error;
            // No image takes more than its free blocks hold, so nothing larger is read into memory.
            const uint64_t limit = std::min<uint64_t>(HostDirectoryDocument::kMaxReadBytes,
                                                      uint64_t{destination.adf.GetFreeBlocks()} * 512);
            // The limit follows the free space at this moment: with 100 free blocks a file over
            // 51200 bytes is refused by the read. It shrinks as earlier files of the same copy
            // fill the image.
            if (!source.hostDirectory || !source.hostDirectory->ReadFile(node.id, bytes, error, limit)) {
                Logger::Log(LogLevel::Error, "Transfer: failed to read host file '{}': {}", node.name, error);
                logged = true;
                return std::nullopt;
            }
            return bytes;
        }
        const std::string content = source.adf.ReadFileContent(node.headerBlock);
        // Empty content with a size above 0 is a failed read; a truly empty file passes and is
        // created empty.
        if (content.empty() && node.size > 0) return std::nullopt;
        return std::vector<uint8_t>(content.begin(), content.end());
    };

    AdfHandler& image = destination.adf;
    if (node.isDirectory) {
        if (!image.CreateDirectory(folder, name)) {
            Logger::Log(LogLevel::Error, "Paste: failed to create directory '{}'", name);
            return false;
        }
        // The children are written by parent block number, which CreateDirectory does not return
        // here, so the new folder is looked up by name.
        const uint32_t created = image.FindFile(folder, name);
        if (created == 0) {
            Logger::Log(LogLevel::Error, "Paste: created directory '{}' but could not locate it", name);
            return false;
        }
        bool all = true;
        for (const FileNode& child : node.children) {
            const std::optional<std::string> childName = NameInto(source, destination, child.name);
            if (!childName) {
                // One name that cannot be spelled costs only that child and what is below it. The
                // folder then counts as incomplete, so a move leaves the whole of it in the
                // source.
                Logger::Log(LogLevel::Error, "Paste: {}", UnspelledText(child.name));
                all = false;
                continue;
            }
            // The recursive call comes first so that a failed sibling does not stop this one.
            all = CopyNode(source, child, destination, created, *childName) && all;
        }
        // The folder gets its date last, so that filling it cannot replace the date afterwards.
        KeepDateOnImage(image, folder, name, SourceDate(source, node));
        return all;
    }
    bool logged = false;
    const std::optional<std::vector<uint8_t>> bytes = readSource(logged);
    if (!bytes) {
        if (!logged) Logger::Log(LogLevel::Error, "Paste: failed to read '{}' from source", node.name);
        return false;
    }
    if (!image.ImportFile(folder, name, *bytes)) {
        Logger::Log(LogLevel::Error, "Paste: failed to write '{}' to destination", name);
        return false;
    }
    KeepDateOnImage(image, folder, name, SourceDate(source, node));
    return true;
}

// Into an image, returns how many of the chosen entries were copied whole. Into a host folder,
// returns how many were handed to the job, since the outcome may not be known yet. 0 means that
// nothing was started or nothing was copied.
int HostFolderTransfer::Transfer(DiskDocument& source, const std::vector<uint32_t>& numbers, DiskDocument& destination,
                                 uint32_t destinationFolder, bool copy, const Hooks& hooks)
{
    if (IsHost(destination) && (!destination.hostDirectory || destination.hostDirectory->IsReadOnly())) {
        Logger::Log(LogLevel::Warning, "Transfer blocked: destination host directory is read-only");
        if (hooks.showError) hooks.showError("Nothing was copied: the destination folder is read-only.");
        return 0;
    }
    for (DiskDocument* document : {&source, &destination}) {
        if (hooks.jobs == nullptr || !IsHost(*document) || !document->hostDirectory) continue;
        // Either side being held by a job refuses the whole transfer, before anything is listed or
        // written.
        const std::string refused =
            hooks.jobs->Refusal(document->id, HostFolderTree::RootName(*document->hostDirectory));
        if (refused.empty()) continue;
        if (hooks.showError) hooks.showError(refused);
        return 0;
    }
    // Names are made unique from a folder's listing: a folder whose first listing is still being made
    // on a worker is listed now.
    for (DiskDocument* document : {&source, &destination}) {
        if (!IsHost(*document) || !document->hostDirectory || document->hostDirectory->IsListed()) continue;
        std::string error;
        document->hostDirectory->RefreshNow(error);
        if (hooks.hostChanged) hooks.hostChanged(document);
    }
    // A host folder's tree is looked at where the list keeps it: it may hold many thousand entries.
    FileNode imageTree;
    const FileNode* shownTree = IsHost(source) && hooks.hostTree ? hooks.hostTree(&source) : nullptr;
    // A host source for which the hook gives no tree leaves this one empty; no number is then
    // found and the call ends with 0.
    if (!IsHost(source)) imageTree = source.adf.GetFileTree();
    const FileNode& tree = shownTree != nullptr ? *shownTree : imageTree;
    // The nodes are copied out of the tree, so they stay good when a hook rebuilds it or the job
    // outlives this call.
    std::vector<FileNode> nodes;
    for (const uint32_t number : numbers) {
        // A number no longer in the tree is passed over silently.
        if (const FileNode* node = FindNumber(tree, number)) nodes.push_back(*node);
    }
    if (nodes.empty()) return 0;

    if (IsHost(destination))
        return TransferIntoHost(source, std::move(nodes), destination, destinationFolder, copy, hooks);

    uint64_t needed = 0;
    // The whole selection is measured before the first write, so a lack of space leaves the image
    // untouched instead of half filled.
    for (const FileNode& node : nodes) needed += RequiredBlocks(destination.adf, node);
    const uint32_t free = destination.adf.GetFreeBlocks();
    if (needed > free) {
        // The message takes 32 bits, so a larger need is capped; a plain cast could show a small
        // number that seems to fit.
        const uint32_t shown = static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
        if (hooks.showError) hooks.showError(AdfHandler::InsufficientSpaceMessage(copy ? "Copy" : "Move", shown, free));
        return 0;
    }

    // Points into nodes, which must therefore not grow or shrink from here on.
    std::vector<const FileNode*> copied;
    std::vector<std::string> failures;
    for (const FileNode& node : nodes) {
        const std::optional<std::string> spelled = NameInto(source, destination, node.name);
        if (!spelled) {
            failures.push_back(UnspelledText(node.name));
            continue;
        }
        // The name is chosen inside the loop, from the image as it stands after the previous copy,
        // so two chosen entries with the same name get different ones.
        const std::string name = MakeUniqueChildName(destination, destinationFolder, *spelled);
        if (CopyNode(source, node, destination, destinationFolder, name))
            copied.push_back(&node);
        else
            failures.push_back(fmt::format("'{}' could not be copied (the log says why).", node.name));
    }
    if (!failures.empty() && hooks.showError)
        hooks.showError(DocumentTransfer::FailureText(copy ? "Copy" : "Move", failures));
    if (copied.empty()) return 0;

    if (!copy) {
        // The source is a host folder here, as the destination is an image. Entries that failed in
        // part are not in copied and stay where they are.
        for (const FileNode* node : copied) {
            std::string error;
            if (!source.hostDirectory || !source.hostDirectory->Remove(node->id, error))
                Logger::Log(LogLevel::Error, "Transfer: unable to remove '{}': {}", node->name, error);
        }
    }
    if (hooks.imageChanged) hooks.imageChanged(&destination);
    if (!copy) {
        std::string error;
        // Brings the listing in line with the removals before the hook rebuilds the tree from it.
        if (source.hostDirectory) source.hostDirectory->ApplyOwnChanges(error);
        if (hooks.hostChanged) hooks.hostChanged(&source);
    }
    Logger::Log(LogLevel::Info, "{} {} item(s) between documents", copy ? "Copied" : "Moved", copied.size());
    return static_cast<int>(copied.size());
}

// Works in three stages: the preparation here on the UI thread, the work on detached folders, and
// the UI half that applies the outcome to the documents. The lambdas hold their own nodes, names
// and bytes, since this call may return before they run.
int HostFolderTransfer::TransferIntoHost(DiskDocument& source, std::vector<FileNode> nodes, DiskDocument& destination,
                                         uint32_t destinationFolder, bool copy, const Hooks& hooks)
{
    // Everything that needs the documents is settled here, on the UI thread: the names, the
    // folder's id, the bytes of image files, and the copies of the folders the job works on.
    std::vector<std::string> names;
    for (const FileNode& node : nodes)
        names.push_back(MakeUniqueChildName(destination, destinationFolder,
                                            NameInto(source, destination, node.name).value_or(node.name)));
    const std::optional<DocumentEntryId> directory = FolderIdOf(destination, destinationFolder);
    const bool fromHost = IsHost(source);
    const bool sameFolder = &source == &destination;
    ImageEntries image;
    // All files of the selection are held in memory until the job ends; a host source is instead
    // read file by file during the work.
    if (!fromHost)
        for (const FileNode& node : nodes) ReadImageEntries(source, node, image);
    std::shared_ptr<HostDirectoryDocument> into(destination.hostDirectory->DetachForJob());
    std::shared_ptr<HostDirectoryDocument> from;
    // Within one folder both sides share a single detached copy, so the copying and the removing
    // are recorded together and handed back once.
    if (fromHost && source.hostDirectory)
        from = sameFolder ? into : std::shared_ptr(source.hostDirectory->DetachForJob());
    // The job is still started: its loop breaks at once, every entry stays marked as not copied,
    // and the user is told through the usual failure message.
    if (!into || (fromHost && !from))
        Logger::Log(LogLevel::Error, "Transfer: a host folder of the copy is not available");
    int total = 0;
    for (const FileNode& node : nodes) total += CountEntries(node);

    // The ids are kept rather than references, because a document can be closed while the job
    // runs.
    const uint32_t sourceId = source.id;
    const uint32_t destinationId = destination.id;
    // Without a task queue the job runs inside this call, where the documents are still these.
    const auto find = [hooks, sourcePointer = &source, destinationPointer = &destination,
                       inside = hooks.jobs == nullptr || !hooks.findDocument](uint32_t id) -> DiskDocument* {
        // Gives null for a document closed meanwhile, and both uses below allow for that.
        if (!inside) return hooks.findDocument(id);
        return id == sourcePointer->id ? sourcePointer : id == destinationPointer->id ? destinationPointer : nullptr;
    };
    // Counted now, because nodes is moved into the work below and is empty afterwards.
    const int given = static_cast<int>(nodes.size());
    HostFolderJobs::Work work = [=, nodes = std::move(nodes), names = std::move(names), image = std::move(image)](
                                    CancelToken& token, HostFolderJobs::Progress& progress) -> HostFolderJobs::UiHalf {
        // Runs parallel to nodes and names; an index stays false unless that entry was copied with
        // everything below it.
        std::vector<bool> done(nodes.size(), false);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!directory || !into || (fromHost && !from)) break;
            done[i] = CopyIntoHost(from.get(), image, nodes[i], *into, *directory, names[i], progress, token);
        }
        // Host sources are removed within the job, after all the copying. An image source has no
        // detached folder, so its removal waits for the UI half.
        if (!copy && from) {
            for (size_t i = 0; i < nodes.size(); ++i) {
                std::string error;
                if (done[i] && !from->Remove(nodes[i].id, error))
                    Logger::Log(LogLevel::Error, "Transfer: unable to remove '{}': {}", nodes[i].name, error);
            }
        }
        // The list is shared because the UI half is a const lambda: a vector captured by value
        // could not be moved from when it is adopted.
        auto intoTouched =
            std::make_shared<std::vector<std::string>>(into ? into->TakeTouched() : std::vector<std::string>());
        // For a move within one folder the list taken above already holds both sides.
        auto fromTouched = std::make_shared<std::vector<std::string>>(from && !sameFolder ? from->TakeTouched()
                                                                                          : std::vector<std::string>());
        return [=] {
            std::vector<std::string> failures;
            size_t copied = 0;
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (done[i])
                    ++copied;
                else
                    failures.push_back(fmt::format("'{}' could not be copied (the log says why).", names[i]));
            }
            if (!failures.empty() && hooks.showError)
                hooks.showError(DocumentTransfer::FailureText(copy ? "Copy" : "Move", failures));
            DiskDocument* sourceNow = find(sourceId);
            // A move out of an image removes each entry copied whole, unless it was changed meanwhile.
            if (!copy && !fromHost && sourceNow != nullptr) {
                for (size_t i = 0; i < nodes.size(); ++i) {
                    const FileNode& node = nodes[i];
                    const uint32_t parent = static_cast<uint32_t>(node.parentBlock);
                    if (!done[i]) continue;
                    // The same name must still lead to the same header block. If the entry was at
                    // block 882 and the name now leads to 900, it is another entry and is left
                    // alone.
                    if (sourceNow->adf.FindFile(parent, node.name) != node.headerBlock)
                        Logger::Log(LogLevel::Warning, "Transfer: '{}' changed in the image meanwhile; it stays there",
                                    node.name);
                    else if (!sourceNow->adf.DeleteFile(parent, node.name))
                        Logger::Log(LogLevel::Error, "Transfer: unable to remove '{}' from source ADF", node.name);
                }
            }
            const auto refresh = [&](DiskDocument* document, std::vector<std::string>& touched) {
                if (document == nullptr) return;
                if (IsHost(*document)) {
                    std::string error;
                    if (document->hostDirectory) {
                        // What the job touched is adopted before ApplyOwnChanges runs, because the
                        // document's own object took no part in the writing.
                        document->hostDirectory->AdoptTouched(std::move(touched));
                        document->hostDirectory->ApplyOwnChanges(error);
                    }
                    if (hooks.hostChanged) hooks.hostChanged(document);
                } else if (hooks.imageChanged) {
                    hooks.imageChanged(document);
                }
            };
            refresh(find(destinationId), *intoTouched);
            // A copy changes nothing in the source, and a single folder has just been refreshed,
            // so only a move between two documents comes here.
            if (!copy && !sameFolder) refresh(sourceNow, *fromTouched);
            if (copied > 0)
                Logger::Log(LogLevel::Info, "{} {} item(s) between documents", copy ? "Copied" : "Moved", copied);
        };
    };
    // An image source is not held: its bytes were read above, and the header block check covers
    // changes made to it while the job runs.
    std::vector<uint32_t> held = {destinationId};
    if (fromHost && !sameFolder) held.push_back(sourceId);
    HostFolderJobs inside(nullptr);
    // Without findDocument a queued job could not reach its documents later, so it then runs at
    // once through the local object, even when jobs were given.
    HostFolderJobs& jobs = hooks.jobs != nullptr && hooks.findDocument ? *hooks.jobs : inside;
    jobs.Run(std::string(copy ? "Copy" : "Move") + " into " + destination.hostDirectory->CanonicalPath().string(), held,
             copy ? "Copying" : "Moving", total, std::move(work));
    // The number of entries handed over, not of those copied; failures are reported by the UI
    // half.
    return given;
}

}  // namespace vsl::core
