/*
 * Carries out changes to a document's host folder: entry numbers are turned into ids through
 * hostEntryPaths, the change goes through hostDirectory, and Finish then applies the document's
 * own changes and calls the rebuild callback. Delete and Move resolve their whole list before they
 * change anything. Import instead works on a detached directory object inside a job, and a second
 * step hands the touched paths back to the document.
 */
#include "app/HostFolderActions.h"

#include "app/services/Logger.h"
#include "core/documents/SessionSerializer.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>

namespace vsl::core {

namespace {

// The result points into hostEntryPaths, so it lasts only as long as that map entry; null means
// the number is unknown.
const DocumentEntryId* Lookup(const DiskDocument& document, uint32_t number)
{
    const auto found = document.hostEntryPaths.find(number);
    return found == document.hostEntryPaths.end() ? nullptr : &found->second;
}

}  // namespace

// Matches the exact name among the direct children of `folder`. The result points into the current
// listing, so callers copy the id out before they change the directory.
const HostDirectoryEntry* HostFolderActions::FindChild(const DiskDocument& document, const DocumentEntryId& folder,
                                                       const std::string& name)
{
    if (!document.hostDirectory) return nullptr;
    for (const HostDirectoryEntry& entry : document.hostDirectory->Current().entries) {
        if (entry.parentId == folder && entry.name == name) return &entry;
    }
    return nullptr;
}

// Needs a non-null hostDirectory, which callers check first. It runs after failed changes too,
// since earlier items of the same list may have succeeded.
void HostFolderActions::Finish(DiskDocument& document, const Rebuild& rebuild)
{
    std::string error;
    document.hostDirectory->ApplyOwnChanges(error);  // the next scan confirms it and finds a folder gone
    if (rebuild) rebuild(document);
}

// An empty result means there is nothing to tell the user: the folder was made, or the number is
// unknown or the document has no host directory, and then neither Finish nor the rebuild runs.
std::string HostFolderActions::CreateFolder(DiskDocument& document, uint32_t folder, const std::string& name,
                                            const Rebuild& rebuild)
{
    const DocumentEntryId* folderId = Lookup(document, folder);
    if (folderId == nullptr || !document.hostDirectory) return {};
    std::string error;
    const bool made = document.hostDirectory->CreateDirectory(*folderId, name, error);
    if (!made) Logger::Log(LogLevel::Error, "Host directory: {}", error);
    Finish(document, rebuild);
    return made ? std::string() : "The folder '" + name + "' was not created: " + error + ".";
}

std::string HostFolderActions::Rename(DiskDocument& document, uint32_t number, const std::string& newName,
                                      const Rebuild& rebuild)
{
    const DocumentEntryId* id = Lookup(document, number);
    if (id == nullptr || !document.hostDirectory) return {};
    std::string error;
    const bool renamed = document.hostDirectory->Rename(*id, newName, error);
    if (!renamed) Logger::Log(LogLevel::Error, "Host directory: {}", error);
    // Finish keeps an error string of its own, so the reason set by Rename is still intact for the
    // reply below.
    Finish(document, rebuild);
    return renamed ? std::string() : "Not renamed to '" + newName + "': " + error + ".";
}

void HostFolderActions::Delete(DiskDocument& document, const std::vector<DeleteItem>& items, const Rebuild& rebuild)
{
    if (!document.hostDirectory) return;
    // Every pair is found in the listing installed before the first removal.
    std::vector<DocumentEntryId> targets;
    for (const auto& [parent, name] : items) {
        const DocumentEntryId* folderId = Lookup(document, parent);
        // An unknown parent or name drops only this item; the others are still deleted.
        if (folderId == nullptr) continue;
        if (const HostDirectoryEntry* entry = FindChild(document, *folderId, name)) targets.push_back(entry->id);
    }
    for (const DocumentEntryId& id : targets) {
        std::string error;
        if (!document.hostDirectory->Remove(id, error)) Logger::Log(LogLevel::Error, "Host directory: {}", error);
    }
    Finish(document, rebuild);
}

void HostFolderActions::Move(DiskDocument& document, const std::vector<MoveItem>& items, const Rebuild& rebuild)
{
    if (!document.hostDirectory) return;
    // Holds copies of the ids, resolved before the first move. With the items (1, "a", 2) and (2,
    // "a", 3), the second means the "a" listed in folder 2 beforehand, not the one just moved
    // there.
    std::vector<std::pair<DocumentEntryId, DocumentEntryId>> moves;
    for (const auto& [from, name, to] : items) {
        const DocumentEntryId* source = Lookup(document, from);
        const DocumentEntryId* target = Lookup(document, to);
        if (source == nullptr || target == nullptr) continue;
        if (const HostDirectoryEntry* entry = FindChild(document, *source, name))
            moves.emplace_back(entry->id, *target);
    }
    for (const auto& [id, target] : moves) {
        std::string error;
        if (!document.hostDirectory->Move(id, target, error))
            Logger::Log(LogLevel::Error, "Host directory move: {}", error);
    }
    Finish(document, rebuild);
}

void HostFolderActions::Import(DiskDocument& document, uint32_t folder, const std::vector<std::string>& paths,
                               const Rebuild& rebuild, HostFolderJobs* jobs,
                               const std::function<DiskDocument*(uint32_t id)>& findDocument)
{
    const DocumentEntryId* folderId = Lookup(document, folder);
    if (folderId == nullptr || !document.hostDirectory || paths.empty()) return;
    std::string error;
    // A read-only or missing folder refuses here, as it always did, before a job is made.
    if (!document.hostDirectory->RequireWritable(error)) {
        // Logs the same reason once per path, so three paths give three lines.
        for (size_t i = 0; i < paths.size(); ++i) Logger::Log(LogLevel::Error, "Host directory import: {}", error);
        Finish(document, rebuild);
        return;
    }
    std::shared_ptr<HostDirectoryDocument> into(document.hostDirectory->DetachForJob());
    if (!into) {
        Logger::Log(LogLevel::Error, "Host directory import: host directory is unavailable");
        return;
    }
    // Copied because folderId points into the document's map, which may change before the job
    // runs.
    const DocumentEntryId target = *folderId;
    const uint32_t id = document.id;
    DiskDocument* const inside = &document;
    // A queued job needs findDocument as well: its second half looks the document up again by id,
    // since the document may be closed by then.
    const bool queued = jobs != nullptr && findDocument;
    HostFolderJobs::Work work = [=](CancelToken& token, HostFolderJobs::Progress& progress) -> HostFolderJobs::UiHalf {
        for (const std::string& path : paths) {
            // Cancelling takes effect between paths and leaves only the loop, so what was imported
            // so far is still collected by TakeTouched.
            if (token.Cancelled()) break;
            progress.Begin(std::filesystem::path(path).filename().string());
            std::string why;
            if (!into->Import(target, path, why)) Logger::Log(LogLevel::Error, "Host directory import: {}", why);
        }
        // The closure's captures are const, but the vector behind the shared pointer is not, so
        // its contents can be moved out below. That empties it, so the second half is good for one
        // run.
        auto touched = std::make_shared<std::vector<std::string>>(into->TakeTouched());
        return [=] {
            DiskDocument* now = queued ? findDocument(id) : inside;
            if (now == nullptr || !now->hostDirectory) return;
            now->hostDirectory->AdoptTouched(std::move(*touched));
            Finish(*now, rebuild);
        };
    };
    // Takes the work when it is not queued; the second half then uses `inside`, the caller's
    // document, without a lookup.
    HostFolderJobs immediate(nullptr);
    (queued ? *jobs : immediate)
        .Run("Import into " + document.hostDirectory->CanonicalPath().string(), {id}, "Importing",
             static_cast<int>(paths.size()), std::move(work));
}

std::string HostFolderActions::Locate(DiskDocument& document, const std::string& path)
{
    if (!document.hostDirectory) return "This document is no host folder.";
    std::string error;
    // An empty path is refused before the directory is asked, which leaves `error` empty and
    // selects the "no folder was picked" text. document.path changes only on success.
    if (path.empty() || !document.hostDirectory->Locate(MountPathFromUtf8(path), error)) {
        const std::string refusal = fmt::format("Session restore: unable to locate directory: {}",
                                                error.empty() ? std::string("no folder was picked") : error);
        // The text goes in as an argument because braces in a path would otherwise be read as
        // format fields.
        Logger::Log(LogLevel::Error, "{}", refusal);
        return refusal;
    }
    document.path = path;
    Logger::Log(LogLevel::Info, "Host directory located at '{}'", path);
    return {};
}

// Answers false when there is nothing to compare, that is without a saved fingerprint or while the
// directory is unavailable, so false does not prove that the contents are the same.
bool HostFolderActions::ChangedSinceSession(const DiskDocument& document)
{
    if (!document.sessionFingerprint || !document.hostDirectory || !document.hostDirectory->IsAvailable()) return false;
    return document.hostDirectory->Current().fingerprint != *document.sessionFingerprint;
}

}  // namespace vsl::core
