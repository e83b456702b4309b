/*
 * Reads one document at a time and reports the outcome through a callback. Start numbers the read
 * and hands the static Read to the queue, or runs it on the spot without one; both ways end in
 * Finish, which compares the number before it delivers. A non-empty m_file is what marks a read as
 * in flight, so each path that ends a read clears it.
 */
#include "zevrok/ZevrokDocumentReader.h"

#include "app/services/Logger.h"
#include "app/services/TaskQueue.h"

#include <exception>
#include <utility>

namespace vsl::core {

ZevrokDocumentReader::ZevrokDocumentReader(TaskQueue* tasks) : m_tasks(tasks)
{}

// Static, so the worker has no way to the reader's members. Failure comes back as a null pack with
// a sentence, whether Load refuses the file or an exception ends it.
ZevrokDocumentReader::Result ZevrokDocumentReader::Read(const std::string& file, const BeforeRead& beforeRead)
{
    if (beforeRead) beforeRead(file);
    try {
        auto pack = std::make_shared<ZevrokPack>();
        std::string error;
        if (!pack->Load(file, &error)) return {nullptr, error};
        return {std::move(pack), std::string()};
    } catch (const std::exception& e) {
        // Out of memory, most likely: the read ends with a sentence rather than never.
        return {nullptr, file + " could not be read: " + e.what()};
    }
}

void ZevrokDocumentReader::Start(const std::string& file, Done done)
{
    Cancel();
    const uint64_t generation = ++m_generation;
    // Name and number are set before the read runs: without a queue Finish is reached inside this
    // call, and it drops a result while m_file is empty.
    m_file = file;
    m_started = std::chrono::steady_clock::now();
    if (m_tasks == nullptr) {
        Finish(generation, Read(file, m_beforeRead), done);
        return;
    }
    const std::weak_ptr<ZevrokDocumentReader*> self = m_self;
    m_task = m_tasks->Post<Result>(
        "read " + file,
        [file, hook = m_beforeRead](CancelToken& token) {
            // A read dropped before it began reads nothing.
            return token.Cancelled() ? Result{} : Read(file, hook);
        },
        [self, generation, done = std::move(done)](Result result) {
            if (const std::shared_ptr<ZevrokDocumentReader*> reader = self.lock())
                (*reader)->Finish(generation, std::move(result), done);
        });
    if (m_task == 0) {
        // The queue is shut down: the program is ending, and nothing will hear of the read.
        m_file.clear();
    }
}

void ZevrokDocumentReader::Finish(uint64_t generation, Result result, const Done& done)
{
    // A late result is known by its number. If read 1 is replaced while in flight, Cancel moves
    // the count to 2 and Start to 3, so the result carrying 1 is dropped.
    if (generation != m_generation || m_file.empty()) return;
    m_task = 0;
    // Cleared before done is called, because done may start the next read; clearing afterwards
    // would wipe that read's state.
    m_file.clear();
    if (done) done(std::move(result.pack), result.error);
}

bool ZevrokDocumentReader::Cancel()
{
    if (m_file.empty()) return false;
    Logger::Log(LogLevel::Info, "Zevrok: stopped reading {}", m_file);
    if (m_task != 0 && m_tasks != nullptr) m_tasks->Cancel(m_task);
    m_task = 0;
    m_file.clear();
    // A result already waiting for delivery no longer matches after this.
    ++m_generation;
    return true;
}

double ZevrokDocumentReader::Seconds() const
{
    if (m_file.empty()) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

}  // namespace vsl::core
