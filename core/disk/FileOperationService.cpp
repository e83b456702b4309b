#include "core/disk/FileOperationService.h"

#include "app/services/Logger.h"
#include "core/disk/FileOperations.h"
#include "core/disk/content/AmigaTextCodec.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// Host files a disk image can take at most; nothing larger fits on any floppy and a stray pick of a
// huge file must not be read into memory.
constexpr uintmax_t kMaxHostFileBytes = AdfHandler::kMaxImportBytes;
// Host folders deeper than any AmigaDOS path are refused instead of recursed into without bound.
constexpr int kMaxImportDepth = 64;

std::string ExportErrorText(const AdfHandler::ExportResult& result)
{
    std::string text = fmt::format("Export completed with {} error(s):\n\n", result.errors);
    const size_t shown = std::min<size_t>(result.messages.size(), 5);
    for (size_t i = 0; i < shown; ++i) text += result.messages[i] + "\n";
    if (result.messages.size() > 5) text += fmt::format("\n... and {} more errors.", result.errors - 5);
    return text;
}

// An Amiga name in quotes, for a window: its ISO 8859-1 bytes are the first 256 code points, which
// UTF-8 writes as one byte below 0x80 and two above.
std::string Shown(const std::string& amigaName)
{
    return AmigaTextCodec::NameToUtf8(amigaName);
}

std::string Quoted(const std::string& amigaName)
{
    return "'" + Shown(amigaName) + "'";
}

std::string Counted(int32_t count, const char* one, const char* many)
{
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// What an export wrote, for the document's window: the entries chosen (the first three by name),
// how many files and folders that made on the host, the folder, and what could not be written.
std::string ExportReportText(const AdfHandler::ExportResult& result, const std::vector<FileNode>& nodes,
                             const std::string& hostFolder)
{
    constexpr size_t kNamed = 3;
    std::string names;
    for (size_t i = 0; i < nodes.size() && i < kNamed; ++i) {
        const bool last = i + 1 == nodes.size() || i + 1 == kNamed;
        names += (i == 0 ? "" : last && nodes.size() <= kNamed ? " and " : ", ") + Quoted(nodes[i].name);
    }
    if (nodes.size() > kNamed) names += fmt::format(" and {} more", nodes.size() - kNamed);
    std::string text;
    if (nodes.size() == 1 && !nodes.front().isDirectory && result.filesExported == 1)
        text = fmt::format("Exported {} to {}.", names, hostFolder);
    else if (result.directoriesCreated == 0)
        text =
            fmt::format("Exported {} ({}) to {}.", names, Counted(result.filesExported, "file", "files"), hostFolder);
    else
        text = fmt::format("Exported {} ({} in {}) to {}.", names, Counted(result.filesExported, "file", "files"),
                           Counted(result.directoriesCreated, "folder", "folders"), hostFolder);
    if (result.errors > 0) text += fmt::format(" {} could not be written.", Counted(result.errors, "entry", "entries"));
    return text;
}

// One host path of an import, resolved before anything is written: a file with its size from the
// host's listing (its bytes are read only once the whole import is known to fit), or a folder with
// its entries.
struct ImportItem {
    std::string name;
    fs::path source;
    bool isDirectory = false;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    std::vector<ImportItem> children;
};

std::string AmigaNameProblem(const std::string& name)
{
    if (name.empty()) return "an empty name";
    if (name.size() > 30) return "a name longer than 30 characters";
    if (name.find_first_of(":/") != std::string::npos) return "a name holding ':' or '/'";
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 32 || c == 127; }))
        return "a name holding control characters";
    return {};
}

// Lists a host path (a file, or a folder with everything below it) with the sizes the host gives,
// reading no file. Symbolic links are skipped (they could loop or point anywhere), and so are pipes,
// devices and sockets. False with a sentence on the first problem.
bool LoadImportItem(const fs::path& path, int depth, std::vector<ImportItem>& out, std::string& error)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) {
        error = fmt::format("Cannot read '{}': {}.", path.string(), ec.message());
        return false;
    }
    if (fs::is_symlink(status)) return true;
    ImportItem item;
    // A host name is UTF-8, an Amiga name ISO 8859-1: the name is converted, and one that the Amiga
    // cannot spell is refused rather than stored as the bytes of its UTF-8 form.
    const std::optional<std::string> amigaName = AmigaTextCodec::NameFromUtf8(path.filename().string());
    if (!amigaName) {
        error = fmt::format("'{}' has a name with a character that Amiga names cannot hold (they are ISO 8859-1); "
                            "rename it on the host first.",
                            path.string());
        return false;
    }
    item.name = *amigaName;
    item.source = path;
    if (const std::string problem = AmigaNameProblem(item.name); !problem.empty()) {
        error = fmt::format("'{}' has {}, which AmigaDOS cannot hold.", path.string(), problem);
        return false;
    }
    if (fs::is_directory(status)) {
        if (depth >= kMaxImportDepth) {
            error = fmt::format("'{}' lies more than {} folders deep.", path.string(), kMaxImportDepth);
            return false;
        }
        item.isDirectory = true;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        if (ec) {
            error = fmt::format("Cannot list '{}': {}.", path.string(), ec.message());
            return false;
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            if (!LoadImportItem(entry, depth + 1, item.children, error)) return false;
        }
    } else if (fs::is_regular_file(status)) {
        item.size = fs::file_size(path, ec);
        if (ec) {
            error = fmt::format("Cannot read the size of '{}': {}.", path.string(), ec.message());
            return false;
        }
        if (item.size > kMaxHostFileBytes) {
            error = fmt::format("'{}' is {} bytes, more than a disk image can hold ({} bytes).", path.string(),
                                item.size, kMaxHostFileBytes);
            return false;
        }
    } else {
        return true;  // devices, sockets, pipes
    }
    out.push_back(std::move(item));
    return true;
}

// Reads the bytes of every file of an item, each only up to the size it was listed with.
bool ReadImportBytes(ImportItem& item, std::string& error)
{
    if (!item.isDirectory) {
        if (ReadRegularFile(item.source, item.size, item.bytes, nullptr, error)) return true;
        error = fmt::format("Cannot read '{}': {}", item.source.string(), error);
        return false;
    }
    for (ImportItem& child : item.children) {
        if (!ReadImportBytes(child, error)) return false;
    }
    return true;
}

uint32_t ItemBlocks(const AdfHandler& handler, const ImportItem& item)
{
    if (!item.isDirectory) return handler.CalculateRequiredBlocks(item.size);
    uint64_t total = 1;
    for (const ImportItem& child : item.children) total += ItemBlocks(handler, child);
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

bool WriteImportItem(AdfHandler& handler, uint32_t directory, const ImportItem& item)
{
    if (!item.isDirectory) return handler.ImportFile(directory, item.name, item.bytes);
    if (!handler.CreateDirectory(directory, item.name)) return false;
    const uint32_t created = handler.FindFile(directory, item.name);
    if (created == 0) return false;
    for (const ImportItem& child : item.children) {
        if (!WriteImportItem(handler, created, child)) return false;
    }
    return true;
}

}  // namespace

FileOperationService::FileOperationService(AdfHandler& handler) : handler(handler), alive(std::make_shared<bool>(true))
{}

FileOperationService::~FileOperationService()
{
    *alive = false;
}

void FileOperationService::Report(const std::string& message) const
{
    if (onReport) onReport(message);
}

void FileOperationService::ReportError(const std::string& message) const
{
    if (onError) onError(message);
}

void FileOperationService::Changed(bool keepBlock) const
{
    if (onChanged) onChanged(keepBlock);
}

void FileOperationService::Ask(const HostPathRequest& request, const char* word,
                               std::function<void(const HostPathAnswer&)> then)
{
    if (!chooser) {
        Logger::Log(LogLevel::Info, "{} cancelled.", word);
        return;
    }
    std::weak_ptr<bool> weak = alive;
    const std::string what = word;
    chooser(request, [weak, what, then = std::move(then)](const HostPathAnswer& answer) {
        const auto living = weak.lock();
        if (!living || !*living) return;
        if (answer.status == HostPathAnswer::Status::Chosen && !answer.paths.empty()) {
            then(answer);
            return;
        }
        if (answer.status == HostPathAnswer::Status::Failed)
            Logger::Log(LogLevel::Error, "File chooser error: {}", answer.error);
        else
            Logger::Log(LogLevel::Info, "{} cancelled.", what);
    });
}

bool FileOperationService::StillTheSameEntry(uint32_t block, const std::string& name, bool isDirectory) const
{
    if (block == 0) return handler.HasFileSystem();
    const FileNode tree = handler.GetFileTree();
    const FileNode* node = FileOperations::FindNode(tree, block);
    return node != nullptr && node->name == name && node->isDirectory == isDirectory;
}

bool FileOperationService::CreateDirectory(uint32_t parentBlock, const std::string& name)
{
    std::string reason;
    if (!handler.CreateDirectory(parentBlock, name, &reason)) {
        Logger::Log(LogLevel::Error, "Failed to create directory: {}", Shown(name));
        if (onError) onError("The folder was not made. " + reason);
        return false;
    }
    Logger::Log(LogLevel::Info, "Created directory: {}", Shown(name));
    Changed(false);
    return true;
}

int FileOperationService::DeleteFiles(const EntryList& entries)
{
    int deleted = 0;
    std::vector<std::string> refusals;
    for (const auto& [parent, name] : entries) {
        std::string reason;
        if (handler.DeleteFile(parent, name, &reason)) {
            Logger::Log(LogLevel::Info, "Deleted: {}", Shown(name));
            ++deleted;
        } else {
            Logger::Log(LogLevel::Error, "Failed to delete: {}", Shown(name));
            refusals.push_back(std::move(reason));
        }
    }
    if (deleted > 0) Changed(false);
    if (!refusals.empty()) ReportError(RefusalsText(refusals));
    return deleted;
}

int FileOperationService::ScrubFiles(const EntryList& entries)
{
    int scrubbed = 0;
    std::vector<std::string> refusals;
    for (const auto& [header, name] : entries) {
        std::string reason;
        if (handler.ScrubFile(header, &reason)) {
            Logger::Log(LogLevel::Info, "Scrubbed: {}", Shown(name));
            ++scrubbed;
        } else {
            Logger::Log(LogLevel::Error, "Failed to scrub: {}", Shown(name));
            refusals.push_back(std::move(reason));
        }
    }
    if (scrubbed > 0) Changed(true);
    if (!refusals.empty()) ReportError(RefusalsText(refusals));
    return scrubbed;
}

std::string FileOperationService::RefusalsText(const std::vector<std::string>& refusals)
{
    // A long list is cut: the first few say what went wrong, the count says how much.
    constexpr size_t kShown = 5;
    std::string text;
    for (size_t i = 0; i < refusals.size() && i < kShown; ++i) text += (i == 0 ? "" : "\n") + refusals[i];
    if (refusals.size() > kShown) text += fmt::format("\n... and {} more.", refusals.size() - kShown);
    return text;
}

void FileOperationService::ExportFiles(const std::vector<FileNode>& nodes)
{
    if (nodes.empty()) return;
    Ask({HostPathRequest::Kind::PickFolder, {}}, "Export", [this, nodes](const HostPathAnswer& answer) {
        // The list may have been rebuilt while the chooser was up: export only what is still there.
        std::vector<FileNode> current;
        for (const FileNode& node : nodes) {
            if (StillTheSameEntry(node.headerBlock, node.name, node.isDirectory))
                current.push_back(node);
            else
                Logger::Log(LogLevel::Warning, "'{}' changed on the disk while the folder was chosen; not exported.",
                            Shown(node.name));
        }
        if (!current.empty()) ExportFilesTo(current, answer.paths.front());
    });
}

AdfHandler::ExportResult FileOperationService::ExportFilesTo(const std::vector<FileNode>& nodes,
                                                             const std::string& hostFolder)
{
    // Folders are exported from the volume as it is now, not from the caller's (possibly older) copy.
    const FileNode tree = handler.GetFileTree();
    std::vector<FileNode> fresh;
    for (const FileNode& node : nodes) {
        const FileNode* found = node.headerBlock == 0 ? &tree : FileOperations::FindNode(tree, node.headerBlock);
        fresh.push_back(found != nullptr ? *found : node);
    }
    AdfHandler::ExportResult result = handler.ExportNodes(fresh, hostFolder, true);
    if (result.filesExported > 0 || result.directoriesCreated > 0) Report(ExportReportText(result, fresh, hostFolder));
    if (result.errors == 0) {
        if (result.filesExported == 1 && result.directoriesCreated == 0)
            Logger::Log(LogLevel::Info, "Exported 1 file to: {}", hostFolder);
        else
            Logger::Log(LogLevel::Info, "Exported {} files and {} directories to: {}", result.filesExported,
                        result.directoriesCreated, hostFolder);
        return result;
    }
    Logger::Log(LogLevel::Warning, "Export completed with {} errors. {} files exported.", result.errors,
                result.filesExported);
    ReportError(ExportErrorText(result));
    return result;
}

void FileOperationService::ImportFiles(uint32_t parentBlock)
{
    AskToImport(parentBlock, HostPathRequest::Kind::OpenFiles);
}

void FileOperationService::ImportFolder(uint32_t parentBlock)
{
    AskToImport(parentBlock, HostPathRequest::Kind::PickFolder);
}

void FileOperationService::AskToImport(uint32_t parentBlock, HostPathRequest::Kind kind)
{
    const FileNode tree = handler.GetFileTree();
    const FileNode* parent = FileOperations::FindNode(tree, parentBlock);
    const std::string parentName = parent != nullptr ? parent->name : std::string();
    Ask({kind, {}}, "Import", [this, parentBlock, parentName](const HostPathAnswer& answer) {
        // The folder may have been deleted (and its block reused) while the chooser was up.
        if (!StillTheSameEntry(parentBlock, parentName, true)) {
            Logger::Log(LogLevel::Error, "Import cancelled: the folder '{}' changed while the files were chosen.",
                        parentName);
            return;
        }
        ImportPaths(parentBlock, answer.paths);
    });
}

bool FileOperationService::ImportPaths(uint32_t parentBlock, const std::vector<std::string>& hostPaths)
{
    if (hostPaths.empty()) return false;
    if (!handler.RequireWritable("import") || !handler.HasFileSystem()) {
        Logger::Log(LogLevel::Error, "Import cancelled: the disk image cannot be changed.");
        ReportError(handler.HasFileSystem() ? "This image is write-protected.\nClear the protection before importing."
                                            : "No AmigaDOS volume is mounted.");
        return false;
    }
    // Everything is listed and checked first, then read, so nothing is written for an import that
    // cannot complete and nothing is read for one that does not fit.
    std::vector<ImportItem> items;
    std::string error;
    for (const std::string& path : hostPaths) {
        if (!LoadImportItem(path, 0, items, error)) {
            Logger::Log(LogLevel::Error, "Failed to import: {}", path);
            ReportError(fmt::format("Import failed:\n{}\n\nNothing was imported.", error));
            return false;
        }
    }
    uint64_t required = 0;
    for (const ImportItem& item : items) required += ItemBlocks(handler, item);
    const uint32_t free = handler.GetFreeBlocks();
    if (required > free) {
        const std::string text = AdfHandler::InsufficientSpaceMessage(
            "Import", static_cast<uint32_t>(std::min<uint64_t>(required, UINT32_MAX)), free);
        Logger::Log(LogLevel::Error, "Import cancelled: {}", text);
        ReportError(text);
        return false;
    }
    for (ImportItem& item : items) {
        if (!ReadImportBytes(item, error)) {
            Logger::Log(LogLevel::Error, "Failed to import: {}", item.source.string());
            ReportError(fmt::format("Import failed:\n{}\n\nNothing was imported.", error));
            return false;
        }
    }
    {
        amigafs::Volume::Change change(*handler.GetVolume());
        for (size_t i = 0; i < items.size(); ++i) {
            if (!WriteImportItem(handler, parentBlock, items[i])) {
                // The change ends uncommitted: every block written by this import is put back.
                Logger::Log(LogLevel::Error, "Failed to import: {}", Shown(items[i].name));
                handler.InvalidateBlockTypesCache();
                ReportError(fmt::format("Import failed for '{}'.\n\nNothing was imported; the disk is unchanged.",
                                        Shown(items[i].name)));
                return false;
            }
        }
        change.Commit();
    }
    handler.InvalidateBlockTypesCache();
    for (const std::string& path : hostPaths) Logger::Log(LogLevel::Info, "Imported: {}", path);
    Changed(true);
    return true;
}

bool FileOperationService::ClearBlock(uint32_t block)
{
    if (!handler.ClearBlock(block)) {
        Logger::Log(LogLevel::Error, "Failed to clear block {}.", block);
        return false;
    }
    Logger::Log(LogLevel::Info, "Block {} cleared (zeroed).", block);
    Changed(true);
    return true;
}

void FileOperationService::SaveBlocks(const std::set<uint32_t>& blocks)
{
    if (blocks.empty()) return;
    Ask({HostPathRequest::Kind::SaveFile, "blocks.bin"}, "Save",
        [this, blocks](const HostPathAnswer& answer) { SaveBlocksTo(blocks, answer.paths.front()); });
}

bool FileOperationService::SaveBlocksTo(const std::set<uint32_t>& blocks, const std::string& hostPath)
{
    if (blocks.empty()) return false;
    std::string bytes;
    bytes.reserve(blocks.size() * 512);
    for (uint32_t block : blocks) {
        const std::vector<uint8_t> data = handler.ReadBlock(block);
        bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    std::string error;
    if (!WriteFileAtomically(hostPath, bytes, 0644, error)) {
        Logger::Log(LogLevel::Error, "Failed to write to file: {}", hostPath);
        ReportError(error);
        return false;
    }
    Logger::Log(LogLevel::Info, "Saved {} blocks ({} bytes) to: {}", blocks.size(), bytes.size(), hostPath);
    return true;
}

void FileOperationService::InsertBinary(uint32_t startBlock)
{
    Ask({HostPathRequest::Kind::OpenFile, {}}, "Insert",
        [this, startBlock](const HostPathAnswer& answer) { InsertBinaryFrom(startBlock, answer.paths.front()); });
}

bool FileOperationService::InsertBinaryFrom(uint32_t startBlock, const std::string& hostPath)
{
    // The type is checked before anything is opened: a pipe or device is never opened (it could
    // block the interface until another program writes to it).
    std::error_code ec;
    const fs::file_status status = fs::status(hostPath, ec);
    if (ec || !fs::is_regular_file(status)) {
        Logger::Log(LogLevel::Error, "Failed to open file: {}", hostPath);
        if (!ec && fs::exists(status))
            ReportError(fmt::format("'{}' is not a plain file; only plain files can be inserted.", hostPath));
        return false;
    }
    const uintmax_t size = fs::file_size(hostPath, ec);
    if (ec || size == 0) {
        ReportError("The selected file is empty \xe2\x80\x94 nothing to insert.");
        Logger::Log(LogLevel::Error, "Insert aborted: file is empty or unreadable: {}", hostPath);
        return false;
    }
    const uint64_t blocks = (size + 511) / 512;
    const uint32_t total = handler.GetTotalBlocks();
    const uint64_t available = startBlock < total ? total - startBlock : 0;
    if (blocks > available) {
        ReportError(fmt::format("File too large!\n\nThe file needs {} blocks ({} bytes),\nbut only {} blocks are "
                                "available\nstarting from block {}.",
                                blocks, size, available, startBlock));
        Logger::Log(LogLevel::Error, "File too large: needs {} blocks, but only {} blocks available from block {}",
                    blocks, available, startBlock);
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(hostPath, blocks * 512, bytes, nullptr, error)) {
        Logger::Log(LogLevel::Error, "Failed to read file: {}", hostPath);
        ReportError(error);
        return false;
    }
    // Earlier contents of every block written, to put back when a later write fails.
    std::vector<std::vector<uint8_t>> previous;
    bool failed = false;
    for (uint64_t j = 0; j < blocks; ++j) {
        std::vector<uint8_t> buffer(512, 0);
        const uint64_t offset = j * 512;
        if (offset < bytes.size())
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        std::min<uint64_t>(512, bytes.size() - offset), buffer.begin());
        const uint32_t block = startBlock + static_cast<uint32_t>(j);
        previous.push_back(handler.ReadBlock(block));
        if (previous.back().size() != 512 || !handler.WriteBlock(block, buffer)) {
            Logger::Log(LogLevel::Error, "Failed to write block {}", block);
            previous.pop_back();
            failed = true;
            break;
        }
    }
    if (failed) {
        for (size_t j = previous.size(); j-- > 0;)
            handler.WriteBlock(startBlock + static_cast<uint32_t>(j), previous[j]);
        ReportError(fmt::format("Could not write '{}' into the disk image; the blocks are as they were.", hostPath));
        if (!previous.empty()) Changed(true);
        return false;
    }
    Logger::Log(LogLevel::Info, "Inserted {} bytes ({} blocks) starting at block {}", size, blocks, startBlock);
    Changed(true);
    return true;
}

void FileOperationService::SaveFile(uint32_t headerBlock, const std::string& name)
{
    Ask({HostPathRequest::Kind::SaveFile, HostFileName(name)}, "Save",
        [this, headerBlock, name](const HostPathAnswer& answer) {
            if (!StillTheSameEntry(headerBlock, name, false)) {
                Logger::Log(LogLevel::Error, "'{}' changed on the disk while the file name was chosen; not saved.",
                            Shown(name));
                return;
            }
            SaveFileTo(headerBlock, answer.paths.front());
        });
}

bool FileOperationService::SaveFileTo(uint32_t headerBlock, const std::string& hostPath)
{
    const FileNode tree = handler.GetFileTree();
    const FileNode* node = headerBlock == 0 ? nullptr : FileOperations::FindNode(tree, headerBlock);
    const std::string content = node != nullptr ? handler.ReadFileContent(headerBlock) : std::string();
    if (node == nullptr || node->isDirectory || (node->size > 0 && content.empty())) {
        Logger::Log(LogLevel::Error, "Failed to write to file: {}", hostPath);
        ReportError(
            fmt::format("The file at block {} could not be read, so '{}' was not written.", headerBlock, hostPath));
        return false;
    }
    std::string error;
    if (!WriteFileAtomically(hostPath, content, 0644, error)) {
        Logger::Log(LogLevel::Error, "Write failed (disk full?): {}", hostPath);
        ReportError(error);
        return false;
    }
    Logger::Log(LogLevel::Info, "File saved to: {}", hostPath);
    Report(fmt::format("Saved {} to {}.", Quoted(node->name), hostPath));
    return true;
}

}  // namespace vsl::core
