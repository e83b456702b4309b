#include "core/disk/DocumentTransfer.h"

#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/FileOperations.h"
#include "core/disk/amigafs/Entry.h"
#include "core/disk/amigafs/NameHash.h"
#include "core/disk/amigafs/Volume.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {
namespace {

constexpr size_t kMaxAmigaName = 30;
// Folder trees deeper than any AmigaDOS path are refused rather than recursed into without bound.
constexpr int kMaxCopyDepth = 256;

bool NameTaken(const AdfHandler& handler, uint32_t directory, const std::string& name)
{
    const amigafs::Volume* volume = handler.GetVolume();
    if (volume == nullptr) return true;
    const uint32_t dir = directory == 0 ? volume->RootBlock() : directory;
    return volume->FindEntry(dir, name).has_value();
}

// The copy keeps what its source entry holds besides its bytes: protection bits, comment and date.
// Set last, after a folder's children went in (linking them stamps the folder).
bool KeepAttributes(const AdfHandler& source, uint32_t sourceHeader, AdfHandler& destination, uint32_t directory,
                    const std::string& name)
{
    const amigafs::Volume* from = source.GetVolume();
    amigafs::Volume* to = destination.GetVolume();
    const uint32_t copy = destination.FindFile(directory, name);
    amigafs::Entry entry;
    if (from == nullptr || to == nullptr || copy == 0 || !from->ReadEntry(sourceHeader, entry)) return false;
    std::string error;
    amigafs::VolumeEditor editor(*to);
    if (editor.SetAttributes(copy, entry.protection, entry.comment, entry.date, error)) return true;
    Logger::Log(LogLevel::Error, "Paste: could not keep the attributes of '{}': {}", AmigaTextCodec::NameToUtf8(name),
                error);
    return false;
}

bool CopyInto(const AdfHandler& source, const FileNode& node, AdfHandler& destination, uint32_t directory,
              const std::string& name, int depth)
{
    if (node.isDirectory) {
        if (depth >= kMaxCopyDepth) return false;
        if (!destination.CreateDirectory(directory, name)) {
            Logger::Log(LogLevel::Error, "Paste: failed to create directory '{}'", AmigaTextCodec::NameToUtf8(name));
            return false;
        }
        const uint32_t created = destination.FindFile(directory, name);
        if (created == 0) {
            Logger::Log(LogLevel::Error, "Paste: created directory '{}' but could not locate it",
                        AmigaTextCodec::NameToUtf8(name));
            return false;
        }
        for (const FileNode& child : node.children) {
            if (!CopyInto(source, child, destination, created, child.name, depth + 1)) return false;
        }
        return KeepAttributes(source, node.headerBlock, destination, directory, name);
    }
    const std::string content = source.ReadFileContent(node.headerBlock);
    if (content.empty() && node.size > 0) {
        Logger::Log(LogLevel::Error, "Paste: failed to read '{}' from source", AmigaTextCodec::NameToUtf8(node.name));
        return false;
    }
    if (!destination.ImportFile(directory, name, std::vector<uint8_t>(content.begin(), content.end()))) {
        Logger::Log(LogLevel::Error, "Paste: failed to write '{}' to destination", AmigaTextCodec::NameToUtf8(name));
        return false;
    }
    return KeepAttributes(source, node.headerBlock, destination, directory, name);
}

std::vector<FileNode> CollectNodes(const FileNode& tree, const std::vector<uint32_t>& blocks,
                                   std::vector<uint32_t>* missing)
{
    std::vector<FileNode> nodes;
    for (uint32_t block : blocks) {
        // The root and the deleted-files folder are not entries that can be copied.
        const FileNode* node = block == 0 ? nullptr : FileOperations::FindNode(tree, block);
        if (node != nullptr && !node->isDeleted)
            nodes.push_back(*node);
        else if (missing != nullptr)
            missing->push_back(block);
    }
    return nodes;
}

uint64_t TotalBlocks(const AdfHandler& destination, const std::vector<FileNode>& nodes)
{
    uint64_t total = 0;
    for (const FileNode& node : nodes) total += DocumentTransfer::RequiredBlocksForNode(destination, node);
    return total;
}

uint32_t Clamp32(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

// Why an entry could not be copied under name into directory.
std::string CopyFailure(const AdfHandler& destination, uint32_t directory, const std::string& sourceName,
                        const std::string& name)
{
    if (NameTaken(destination, directory, name))
        return fmt::format("'{}': the name is in use there and no free name is left for the copy.", sourceName);
    return fmt::format("'{}' could not be copied (the log says why).", sourceName);
}

bool IsDiskImage(const DiskDocument* document)
{
    return document != nullptr && document->kind == DocumentKind::DiskImage && document->adf.HasFileSystem();
}

}  // namespace

void DocumentTransfer::Init(DocumentTransferOps hooks)
{
    ops = std::move(hooks);
}

uint32_t DocumentTransfer::RequiredBlocksForNode(const AdfHandler& destination, const FileNode& node)
{
    if (!node.isDirectory) return destination.CalculateRequiredBlocks(node.size);
    uint64_t total = 1;
    for (const FileNode& child : node.children) total += RequiredBlocksForNode(destination, child);
    return Clamp32(total);
}

std::string DocumentTransfer::FailureText(const std::string& operation, const std::vector<std::string>& reasons)
{
    constexpr size_t kShown = 5;
    std::string text = fmt::format("{} failed for {} item(s):\n", operation, reasons.size());
    for (size_t i = 0; i < reasons.size() && i < kShown; ++i) text += "\n" + reasons[i];
    if (reasons.size() > kShown) text += fmt::format("\n... and {} more.", reasons.size() - kShown);
    return text;
}

std::string DocumentTransfer::MakeUniqueChildName(const AdfHandler& destination, uint32_t directory,
                                                  const std::string& name)
{
    if (!NameTaken(destination, directory, name)) return name;
    const size_t dot = name.rfind('.');
    const bool split = dot != std::string::npos && dot != 0;
    const std::string stem = split ? name.substr(0, dot) : name;
    const std::string extension = split ? name.substr(dot) : std::string();
    for (int n = 1; n < 100000; ++n) {
        const std::string suffix = fmt::format(" ({})", n);
        const size_t fixed = extension.size() + suffix.size();
        std::string cut = stem;
        if (fixed < kMaxAmigaName)
            cut = stem.substr(0, std::min(stem.size(), kMaxAmigaName - fixed));
        else
            cut.clear();
        std::string candidate = cut + suffix + extension;
        // An extension too long to leave room for the suffix cannot make a valid name at all.
        if (candidate.size() > kMaxAmigaName) return name;
        if (!NameTaken(destination, directory, candidate)) return candidate;
    }
    return name;
}

bool DocumentTransfer::CopyNodeRecursive(const AdfHandler& source, const FileNode& node, AdfHandler& destination,
                                         uint32_t directory, const std::string& name)
{
    amigafs::Volume* volume = destination.GetVolume();
    if (volume == nullptr || !destination.RequireWritable("copy")) return false;
    // A folder whose copy fails part-way leaves nothing of itself behind.
    amigafs::Volume::Change change(*volume);
    if (!CopyInto(source, node, destination, directory, name, 0)) {
        destination.InvalidateBlockTypesCache();
        return false;
    }
    change.Commit();
    return true;
}

int DocumentTransfer::TransferEntries(uint32_t sourceDocumentId, const std::vector<uint32_t>& headerBlocks,
                                      DiskDocument* destination, uint32_t destinationDirectory, bool copy)
{
    DiskDocument* source = ops.findDocument ? ops.findDocument(sourceDocumentId) : nullptr;
    if (source == nullptr || destination == nullptr) return 0;
    if (destination == source && destination->kind == DocumentKind::DiskImage && copy)
        return PasteFiles(sourceDocumentId, headerBlocks, destination, destinationDirectory);
    if (source->kind == DocumentKind::HostDirectory || destination->kind == DocumentKind::HostDirectory) {
        if (ops.hostTransfer) return ops.hostTransfer(source, headerBlocks, destination, destinationDirectory, copy);
        Logger::Log(LogLevel::Warning, "Transfer: entries can only be copied between disk images here");
        return 0;
    }
    if (!IsDiskImage(source) || !IsDiskImage(destination)) return 0;
    if (source == destination) return MoveWithinImage(*destination, headerBlocks, destinationDirectory);
    const FileNode tree = source->adf.GetFileTree();
    const std::vector<FileNode> nodes = CollectNodes(tree, headerBlocks, nullptr);
    if (nodes.empty()) return 0;
    AdfHandler& target = destination->adf;
    if (!target.RequireWritable(copy ? "copy" : "move")) return 0;
    if (!copy && !source->adf.RequireWritable("move")) return 0;
    const uint64_t needed = TotalBlocks(target, nodes);
    const uint32_t free = target.GetFreeBlocks();
    if (needed > free) {
        const std::string text = AdfHandler::InsufficientSpaceMessage(copy ? "Copy" : "Move", Clamp32(needed), free);
        if (ops.showError)
            ops.showError(text);
        else
            Logger::Log(LogLevel::Error, "{}", text);
        return 0;
    }
    std::vector<const FileNode*> copied;
    std::vector<std::string> failures;
    for (const FileNode& node : nodes) {
        const std::string name = MakeUniqueChildName(target, destinationDirectory, node.name);
        if (CopyNodeRecursive(source->adf, node, target, destinationDirectory, name))
            copied.push_back(&node);
        else
            failures.push_back(CopyFailure(target, destinationDirectory, node.name, name));
    }
    if (!failures.empty() && ops.showError) ops.showError(FailureText(copy ? "Copy" : "Move", failures));
    if (copied.empty()) return 0;
    if (!copy) {
        for (const FileNode* node : copied) {
            const uint32_t parent = node->parentBlock < 0 ? 0 : static_cast<uint32_t>(node->parentBlock);
            const uint32_t rootBlock = source->adf.GetVolume() ? source->adf.GetVolume()->RootBlock() : 0;
            if (!source->adf.DeleteFile(parent == rootBlock ? 0 : parent, node->name))
                Logger::Log(LogLevel::Error, "Transfer: unable to remove '{}' from source ADF",
                            AmigaTextCodec::NameToUtf8(node->name));
        }
    }
    if (ops.refreshDocument) {
        ops.refreshDocument(destination, false);
        if (!copy) ops.refreshDocument(source, false);
    }
    Logger::Log(LogLevel::Info, "{} {} item(s) between documents", copy ? "Copied" : "Moved", copied.size());
    return static_cast<int>(copied.size());
}

int DocumentTransfer::MoveWithinImage(DiskDocument& document, const std::vector<uint32_t>& headerBlocks,
                                      uint32_t destinationDirectory)
{
    // A real move, never copy-then-delete: deleting a folder after copying it into one of its own
    // subfolders would delete the copy with it. The handler refuses a folder into itself.
    AdfHandler& image = document.adf;
    if (!image.RequireWritable("move")) return 0;
    const FileNode tree = image.GetFileTree();
    const std::vector<FileNode> nodes = CollectNodes(tree, headerBlocks, nullptr);
    int moved = 0;
    std::vector<std::string> failures;
    for (const FileNode& node : nodes) {
        const uint32_t parent = node.parentBlock < 0 ? 0 : static_cast<uint32_t>(node.parentBlock);
        const uint32_t rootBlock = image.GetVolume() != nullptr ? image.GetVolume()->RootBlock() : 0;
        const uint32_t from = parent == rootBlock ? 0 : parent;
        const uint32_t to = destinationDirectory == rootBlock ? 0 : destinationDirectory;
        if (from == to) continue;
        const std::string name = MakeUniqueChildName(image, to, node.name);
        if (image.MoveFile(from, node.name, to, name))
            ++moved;
        else if (NameTaken(image, to, name))
            failures.push_back(fmt::format("'{}': the name is in use there and no free name is left.", node.name));
        else
            failures.push_back(fmt::format("'{}' cannot be moved there (a folder cannot go into itself).", node.name));
    }
    if (!failures.empty() && ops.showError) ops.showError(FailureText("Move", failures));
    if (moved > 0) {
        if (ops.refreshDocument) ops.refreshDocument(&document, false);
        Logger::Log(LogLevel::Info, "Moved {} item(s) between documents", moved);
    }
    return moved;
}

int DocumentTransfer::PasteFiles(uint32_t sourceDocumentId, const std::vector<uint32_t>& headerBlocks,
                                 DiskDocument* destination, uint32_t destinationDirectory)
{
    if (destination == nullptr || headerBlocks.empty()) return 0;
    DiskDocument* source = ops.findDocument ? ops.findDocument(sourceDocumentId) : nullptr;
    if (source == nullptr) {
        Logger::Log(LogLevel::Error, "Paste: source document {} not found (was it closed?)", sourceDocumentId);
        if (ops.showError) ops.showError("Nothing was pasted: the disk the items were copied from was closed.");
        return 0;
    }
    if (!IsDiskImage(source) || !IsDiskImage(destination)) {
        Logger::Log(LogLevel::Warning, "Transfer: entries can only be copied between disk images here");
        return 0;
    }
    const FileNode tree = source->adf.GetFileTree();
    std::vector<uint32_t> missing;
    const std::vector<FileNode> nodes = CollectNodes(tree, headerBlocks, &missing);
    std::vector<std::string> reasons;
    for (uint32_t block : missing) {
        Logger::Log(LogLevel::Error, "Paste: source item for sector {} not found", block);
        reasons.push_back("An item copied earlier is no longer on its disk.");
    }
    int failures = static_cast<int>(missing.size());
    int successes = 0;
    AdfHandler& target = destination->adf;
    if (!nodes.empty()) {
        if (!target.RequireWritable("paste")) return 0;
        const uint64_t needed = TotalBlocks(target, nodes);
        const uint32_t free = target.GetFreeBlocks();
        if (needed > free) {
            if (ops.showError) ops.showError(AdfHandler::InsufficientSpaceMessage("Paste", Clamp32(needed), free));
            Logger::Log(LogLevel::Error, "Paste cancelled: required {} blocks, only {} free", needed, free);
            return 0;
        }
        for (const FileNode& node : nodes) {
            const std::string name = MakeUniqueChildName(target, destinationDirectory, node.name);
            if (CopyNodeRecursive(source->adf, node, target, destinationDirectory, name)) {
                ++successes;
            } else {
                ++failures;
                reasons.push_back(CopyFailure(target, destinationDirectory, node.name, name));
            }
        }
    }
    if (!reasons.empty() && ops.showError) ops.showError(FailureText("Paste", reasons));
    if (successes > 0) {
        Logger::Log(LogLevel::Info, "Pasted {} item(s)", successes);
        if (ops.refreshDocument) ops.refreshDocument(destination, false);
    }
    if (failures > 0) Logger::Log(LogLevel::Warning, "Paste: {} item(s) failed", failures);
    return successes;
}

}  // namespace vsl::core
