/*
 * Keeps the table of host folders held by a running job and carries each job through its two
 * halves. Run enters the documents under one shared Progress, the work reports into it, and
 * Refusal and ProgressLine look the documents up by id. The UI half clears the entries through
 * Release before it calls the half the work returned.
 */
#include "app/HostFolderJobs.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

void HostFolderJobs::Progress::Begin(const std::string& name)
{
    // The name and its count change under one lock, so Line cannot pair a new number with an old
    // name.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_current = name;
    m_begun.fetch_add(1, std::memory_order_relaxed);
}

std::string HostFolderJobs::Progress::Line() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int begun = std::min(m_begun.load(std::memory_order_relaxed), m_total);
    if (begun == 0) return fmt::format("{} {} entries...", m_verb, m_total);
    return fmt::format("{} {} of {}: {}", m_verb, begun, m_total, m_current);
}

std::string HostFolderJobs::Refusal(uint32_t documentId, const std::string& shownName) const
{
    if (!IsBusy(documentId)) return {};
    return "'" + shownName + "' is busy with a copy that is still running; try again when it has finished.";
}

std::string HostFolderJobs::ProgressLine(uint32_t documentId) const
{
    const auto found = m_busy.find(documentId);
    return found == m_busy.end() ? std::string() : found->second->Line();
}

void HostFolderJobs::Release(const std::vector<uint32_t>& documents, const std::shared_ptr<Progress>& progress)
{
    for (const uint32_t id : documents) {
        const auto found = m_busy.find(id);
        // Only entries still pointing to this job's Progress go; one that another job has taken
        // over stays busy.
        if (found != m_busy.end() && found->second == progress) m_busy.erase(found);
    }
}

void HostFolderJobs::Run(const std::string& name, const std::vector<uint32_t>& documents, const std::string& verb,
                         int total, Work work)
{
    auto progress = std::make_shared<Progress>(verb, total);
    if (m_tasks == nullptr) {
        CancelToken token;
        if (UiHalf done = work(token, *progress)) done();
        return;
    }
    // Marked before posting, so the documents are already busy when Post returns.
    for (const uint32_t id : documents) m_busy[id] = progress;
    const TaskQueue::TaskId task = m_tasks->Post(
        name, [this, documents, progress, work = std::move(work)](CancelToken& token) -> TaskQueue::UiHalf {
            UiHalf done = work(token, *progress);
            return [this, documents, progress, done = std::move(done)] {
                Release(documents, progress);
                if (done) done();
            };
        });
    if (task == 0) Release(documents, progress);  // the queue is shutting down: nothing runs
}

}  // namespace vsl::core
