#pragma once
// Host-folder writes that wait on the disk run on the task queue instead of inside a frame: each
// file copied into a folder is flushed before it is renamed into place, some 100 ms apiece. While
// a job runs, the host folders it writes or reads are busy: their own actions and further copies are
// refused with a sentence the user sees, and their file lists show the job's progress line. The job
// works on copies of the folders made for it (HostDirectoryDocument::DetachForJob), so the
// documents themselves are only ever touched on the UI thread: the job's UI half finds them again
// by id (a folder closed meanwhile is passed over) and hands back what the job touched.
//
// Without a task queue a job runs at once, work and UI half, inside the call.
//
// Threading: UI thread, except Progress, whose counters and current name the work sets.
// States of a document: free --Run--> busy --UI half ran (or the job was dropped at shutdown)--> free.

#include "app/services/CancelToken.h"
#include "app/services/TaskQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::core {

struct DiskDocument;

class HostFolderJobs {
public:
    // What the work has done so far, read by the progress line.
    class Progress {
    public:
        Progress(std::string verb, int total) : m_verb(std::move(verb)), m_total(total) {}
        // The entry the work goes on with, counted as begun.
        void Begin(const std::string& name);
        std::string Line() const;

    private:
        const std::string m_verb;
        const int m_total;
        std::atomic<int> m_begun{0};
        mutable std::mutex m_mutex;
        std::string m_current;
    };

    using UiHalf = std::function<void()>;
    using Work = std::function<UiHalf(CancelToken& token, Progress& progress)>;

    explicit HostFolderJobs(TaskQueue* tasks) : m_tasks(tasks) {}

    bool IsBusy(uint32_t documentId) const { return m_busy.count(documentId) != 0; }
    // The sentence refusing an action on a busy document (named by its root's name); empty when
    // the document is free.
    std::string Refusal(uint32_t documentId, const std::string& shownName) const;
    // "Copying 2 of 5: Readme.txt" while a job holds the document; empty otherwise.
    std::string ProgressLine(uint32_t documentId) const;

    // Marks the documents busy and runs the work on the queue; the UI half it returns runs on the
    // UI thread, after which the documents are free again. verb and total start the progress line.
    void Run(const std::string& name, const std::vector<uint32_t>& documents, const std::string& verb, int total,
             Work work);

private:
    void Release(const std::vector<uint32_t>& documents, const std::shared_ptr<Progress>& progress);

    TaskQueue* m_tasks;
    // The job holding each busy document (a document is held by one job at a time).
    std::map<uint32_t, std::shared_ptr<Progress>> m_busy;
};

}  // namespace vsl::core
