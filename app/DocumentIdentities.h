#pragma once

// What the TOSEC catalogue says about each open disk image. Owns the run's catalogue (loaded in the
// background from "tosec/tosec.json" under the profile folder, the working folder or its parent) and one identifier
// per document; a document closed while its identifier still works is parked until the job ends.
// Everything here runs on the UI thread; the jobs run on the identifiers' own threads.

#include "core/identify/DiskIdentifier.h"
#include "core/identify/TosecManager.h"

#include "app/services/TaskQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vsl::core {

// One document's identification as the interface shows it.
struct DocumentIdentity {
    bool running = false;  // hashing or waiting for the catalogue
    bool matched = false;  // the catalogue lists the image
    std::string name;      // the catalogue's name for the image, when matched
    std::string md5;
    std::string text;  // one plain line: the name, a step, or why there is no match
};

class DocumentIdentities {
public:
    DocumentIdentities() = default;
    ~DocumentIdentities();
    DocumentIdentities(const DocumentIdentities&) = delete;
    DocumentIdentities& operator=(const DocumentIdentities&) = delete;

    // Starts loading the catalogue from "tosec/tosec.json" in the profile folder when there is one
    // there, else from the working folder (or its parent); a second call starts nothing.
    void StartCatalogue();
    // Waits for the identifiers' jobs and the catalogue's loader to end.
    void Shutdown();
    const TosecManager& Catalogue() const { return m_catalogue; }
    // Why the catalogue answers nothing, for the windows: empty while it loads and once it loaded;
    // with no catalogue file, where the file goes.
    std::string CatalogueProblem() const;

    // Where a catalogue the user loads is kept: "tosec/tosec.json" in the profile folder (in the
    // working folder when there is no profile folder); the next start loads it from there.
    std::filesystem::path CatalogueTarget() const;
    // Reads the catalogue file at source and, when it is a catalogue with disk images, copies it to
    // target (a safe write, its folder made when missing). The checked catalogue, or none with a
    // sentence in error: the file at target is then as it was. Any thread.
    static std::optional<TosecManager::Parsed> ImportCatalogue(const std::filesystem::path& source,
                                                               const std::filesystem::path& target, std::string& error);
    // The user's "Load catalogue…": the file is checked and copied on a worker of tasks, then put in
    // use at once, and every open document the catalogue had no answer for is looked up in it again.
    // done (on the UI thread) gets "" or why the file was refused. Ignored while a load runs.
    void LoadCatalogue(const std::string& source, TaskQueue& tasks, std::function<void(const std::string& error)> done);
    bool IsLoadingCatalogue() const { return m_loadingCatalogue; }

    // A fresh identifier for the document (its previous one is dropped), given the bytes to hash
    // (null: the file at path) and, when path is not empty, a job: the full identification when the
    // answer cache already knows the image (it answers without a request), else TOSEC-only.
    void Identify(uint32_t documentId, const std::string& path, std::shared_ptr<const std::vector<uint8_t>> bytes);
    // The identify command on a document: makes its identifier when it has none, then starts the
    // full identification unless one is hashing or searching. False when none was started.
    bool IdentifyFully(uint32_t documentId, const std::string& path,
                       const std::function<std::shared_ptr<const std::vector<uint8_t>>()>& bytes);
    // Where identifiers may look online (given to every identifier, present and future).
    void SetOnlineSettings(const IdentifyOnlineSettings& settings);
    // Another document became active: its identifier takes what the cache holds for its title.
    void ActiveDocumentChanged(uint32_t documentId);
    // The document closed: its identifier goes, or is parked while its job runs.
    void Forget(uint32_t documentId);
    // Once a frame: logs each finished job once (and tells onIdentified) and drops parked identifiers
    // whose job ended.
    void Poll();
    // Called from Poll once for each finished job, with the document and what was found.
    std::function<void(uint32_t documentId, const IdentifyResult& result)> onIdentified;

    // False when the document has no identifier.
    bool Describe(uint32_t documentId, DocumentIdentity& out) const;
    DiskIdentifier* IdentifierOf(uint32_t documentId) const;
    // The catalogue's state and, when a document is active (not 0), its result: the Disk menu's text.
    std::string Summary(uint32_t activeDocumentId) const;

private:
    DocumentIdentity DescribeIdentifier(const DiskIdentifier& identifier) const;
    // Looks every finished document without an answer up in the catalogue again.
    void IdentifyAgainstNewCatalogue();
    // The document's identifier goes, or is parked while its job runs (logged when the document
    // closed, rather than being identified afresh).
    void Drop(uint32_t documentId, bool documentClosed);

    TosecManager m_catalogue;
    std::map<uint32_t, std::unique_ptr<DiskIdentifier>> m_identifiers;
    std::map<uint32_t, std::string> m_paths;
    std::set<uint32_t> m_reported;
    std::vector<std::unique_ptr<DiskIdentifier>> m_parked;
    IdentifyOnlineSettings m_online;
    bool m_loadingCatalogue = false;
};

}  // namespace vsl::core
