/*
 * Loads a matching trainer into the memory locks when a disk is identified, at most once per
 * document and only while the lock list is empty, and reports the outcome.
 */
#include "core/debug/TrainerDiscovery.h"

#include <fmt/format.h>

namespace vsl::core {

TrainerDiscovery::Report TrainerDiscovery::DiskIdentified(uint32_t documentId, const std::string& md5,
                                                          const std::string& titleGroupId, MemoryLocks& locks)
{
    Report report;
    // The hash is tested first, so a document without one is not marked as checked and can be
    // tried again; a marked one is not, even when its load failed.
    if (md5.empty() || !m_checked.insert(documentId).second) return report;
    report.path = TrainerFile::FindForMedia(m_folder, md5, titleGroupId, report.match);
    if (report.path.empty()) return report;
    report.found = true;
    if (!locks.Entries().empty()) {
        report.line = fmt::format("Trainer: {} matches this disk ({}), but memory locks are already set - open it "
                                  "from the Trainer window to replace them.",
                                  report.path, ToString(report.match));
        return report;
    }
    std::string error;
    std::optional<TrainerDoc> doc = TrainerFile::Load(report.path, error);
    if (!doc) {
        report.failed = true;
        report.line = fmt::format("Trainer: found {} for this disk but could not load it: {}", report.path, error);
        return report;
    }
    // Resets the state each entry came with, so that loading a trainer enables no lock by itself.
    for (LockEntry& entry : doc->entries) {
        entry.enabled = false;
        entry.applied = false;
        entry.original.clear();
        entry.id.clear();
    }
    locks.ReplaceAll(std::move(doc->entries));
    report.loaded = true;
    // Counted from locks, since doc->entries has been moved from.
    const size_t count = locks.Entries().size();
    report.line = fmt::format("Trainer: loaded {} ({} match) - {} entr{}, all disabled.", report.path,
                              ToString(report.match), count, count == 1 ? "y" : "ies");
    return report;
}

}  // namespace vsl::core
