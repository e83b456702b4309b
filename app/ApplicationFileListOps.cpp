// The file operations behind a disk image's file list: folders, delete, scrub, and copies and
// moves of entries between disk images (a paste, a drop from another document).

#include "app/Application.h"
#include "app/HostFolderTransfer.h"
#include "app/services/Logger.h"

#include <fmt/format.h>

#include <functional>

namespace vsl::core {

namespace {

// Blocks an entry takes on the destination: a header, its data and extension blocks; a folder one
// block plus its contents.
uint32_t RequiredBlocks(const AdfHandler& destination, const FileNode& node)
{
    if (!node.isDirectory) return destination.CalculateRequiredBlocks(node.size);
    uint32_t total = 1;
    for (const FileNode& child : node.children) total += RequiredBlocks(destination, child);
    return total;
}

// A name not yet used in the folder, within the 30 bytes a name may have: "name", then "name_1"...
std::string UniqueName(const AdfHandler& destination, uint32_t folder, const std::string& name)
{
    if (destination.FindFile(folder, name) == 0) return name;
    for (int n = 1; n < 10000; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        const std::string candidate = name.substr(0, 30 - std::min<size_t>(30, suffix.size())) + suffix;
        if (destination.FindFile(folder, candidate) == 0) return candidate;
    }
    return name;
}

bool CopyNode(AdfHandler& source, const FileNode& node, AdfHandler& destination, uint32_t folder,
              const std::string& name, int depth)
{
    if (depth > 256) return false;
    if (!node.isDirectory) {
        const std::string content = source.ReadFileContent(node.headerBlock);
        if (content.size() != node.size) return false;
        if (!destination.ImportFile(folder, name, std::vector<uint8_t>(content.begin(), content.end()))) return false;
    } else {
        if (!destination.CreateDirectory(folder, name)) return false;
        const uint32_t created = destination.FindFile(folder, name);
        if (created == 0) return false;
        bool all = true;
        for (const FileNode& child : node.children) {
            if (child.isDeleted) continue;
            all = CopyNode(source, child, destination, created, child.name, depth + 1) && all;
        }
        if (!all) return false;
    }
    return true;
}

}  // namespace

void Application::CreateDirectoryIn(DiskDocument& document, uint32_t parent, const std::string& name)
{
    if (RefuseIfWriteProtected(document, "create directory")) return;
    if (!document.adf.CreateDirectory(parent, name)) {
        ShowError(fmt::format("Could not create the folder '{}'.", name));
        return;
    }
    Logger::Log(LogLevel::Info, "Created directory '{}'", name);
    UpdateDocumentViews(&document, false);
}

void Application::DeleteFilesIn(DiskDocument& document, const ui::EntryPairs& entries)
{
    if (entries.empty() || RefuseIfWriteProtected(document, "delete")) return;
    size_t deleted = 0;
    for (const auto& [parent, name] : entries) {
        if (document.adf.DeleteFile(parent, name)) ++deleted;
        else Logger::Log(LogLevel::Error, "Failed to delete '{}'", name);
    }
    if (deleted > 0) {
        Logger::Log(LogLevel::Info, "Deleted {} item(s)", deleted);
        UpdateDocumentViews(&document, false);
    }
    if (deleted < entries.size()) ShowError(fmt::format("Failed to delete {} item(s).", entries.size() - deleted));
}

void Application::ScrubFilesIn(DiskDocument& document, const ui::EntryPairs& entries)
{
    if (entries.empty() || RefuseIfWriteProtected(document, "scrub")) return;
    size_t scrubbed = 0;
    for (const auto& [key, name] : entries) {
        if (document.adf.ScrubFile(key)) ++scrubbed;
        else Logger::Log(LogLevel::Error, "Failed to scrub '{}'", name);
    }
    if (scrubbed > 0) {
        Logger::Log(LogLevel::Info, "Scrubbed {} item(s)", scrubbed);
        UpdateDocumentViews(&document, true);
    }
    if (scrubbed < entries.size()) ShowError(fmt::format("Failed to scrub {} item(s).", entries.size() - scrubbed));
}

void Application::TransferEntries(uint32_t sourceId, const std::vector<uint32_t>& keys, DiskDocument* destination,
                                  uint32_t folder, bool copy)
{
    DiskDocument* source = FindDocumentById(sourceId);
    if (source == nullptr || destination == nullptr) return;
    if (HostFolderTransfer::Handles(*source, *destination)) {
        TransferWithHostFolder(sourceId, keys, destination, folder, copy);
        return;
    }
    if (RefuseIfWriteProtected(*destination, copy ? "copy" : "move")) return;
    if (!copy && RefuseIfWriteProtected(*source, "move")) return;
    const FileNode tree = source->adf.GetFileTree();
    std::vector<const FileNode*> nodes;
    for (uint32_t key : keys) {
        const std::function<const FileNode*(const FileNode&)> find = [&](const FileNode& node) -> const FileNode* {
            if (node.headerBlock == key && &node != &tree) return &node;
            for (const FileNode& child : node.children) {
                if (const FileNode* found = find(child)) return found;
            }
            return nullptr;
        };
        if (const FileNode* node = find(tree)) nodes.push_back(node);
    }
    if (nodes.empty()) return;
    uint32_t needed = 0;
    for (const FileNode* node : nodes) needed += RequiredBlocks(destination->adf, *node);
    const uint32_t free = destination->adf.GetFreeBlocks();
    if (needed > free) {
        ShowError(AdfHandler::InsufficientSpaceMessage(copy ? "Copy" : "Move", needed, free));
        return;
    }
    std::vector<const FileNode*> copied;
    for (const FileNode* node : nodes) {
        const std::string name = UniqueName(destination->adf, folder, node->name);
        if (CopyNode(source->adf, *node, destination->adf, folder, name, 0)) copied.push_back(node);
        else Logger::Log(LogLevel::Error, "Transfer: unable to copy '{}'", node->name);
    }
    if (copied.empty()) {
        UpdateDocumentViews(destination, false);
        ShowError("Nothing could be copied.");
        return;
    }
    if (!copy && source != destination) {
        for (const FileNode* node : copied) {
            // The tree was read before the copy: an entry of the root names the root block as parent.
            if (!source->adf.DeleteFile(static_cast<uint32_t>(node->parentBlock), node->name))
                Logger::Log(LogLevel::Error, "Transfer: unable to remove '{}' from source ADF", node->name);
        }
    }
    UpdateDocumentViews(destination, false);
    if (!copy && source != destination) UpdateDocumentViews(source, false);
    Logger::Log(LogLevel::Info, "{} {} item(s) between documents", copy ? "Copied" : "Moved", copied.size());
}

}  // namespace vsl::core
