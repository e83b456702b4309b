#include "app/services/TaskQueue.h"

#include "app/services/Logger.h"

#include <algorithm>
#include <exception>

namespace vsl::core {

TaskQueue::TaskQueue(std::size_t workers)
{
    const std::size_t count = std::max<std::size_t>(1, workers);
    m_workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
}

TaskQueue::~TaskQueue()
{
    Shutdown();
}

TaskQueue::TaskId TaskQueue::Post(std::string name, Work work)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || !work) return 0;
    const TaskId id = m_nextId++;
    m_waiting.push_back({id, std::move(name), std::move(work), std::make_shared<CancelToken>()});
    m_wake.notify_one();
    return id;
}

bool TaskQueue::Cancel(TaskId id)
{
    std::shared_ptr<CancelToken> token;
    Job dropped;
    Finished droppedResult;
    {
        std::lock_guard lock(m_mutex);
        const auto waiting =
            std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Job& j) { return j.id == id; });
        if (waiting != m_waiting.end()) {
            dropped = std::move(*waiting);
            m_waiting.erase(waiting);
            m_settled.notify_all();
            return true;
        }
        const auto done =
            std::find_if(m_finished.begin(), m_finished.end(), [id](const Finished& f) { return f.id == id; });
        if (done != m_finished.end()) {
            droppedResult = std::move(*done);
            m_finished.erase(done);
            return true;
        }
        const auto running =
            std::find_if(m_running.begin(), m_running.end(), [id](const Job& j) { return j.id == id; });
        if (running == m_running.end()) return false;
        token = running->token;
    }
    // Outside the lock: a hook may take a while to signal its child.
    token->Cancel();
    return true;
}

std::size_t TaskQueue::RunDone(std::size_t limit)
{
    std::size_t ran = 0;
    while (ran < limit) {
        UiHalf ui;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished.empty()) break;
            ui = std::move(m_finished.front().ui);
            m_finished.pop_front();
        }
        if (ui) ui();
        ++ran;
    }
    return ran;
}

bool TaskQueue::Await(TaskId id)
{
    UiHalf ui;
    {
        std::unique_lock lock(m_mutex);
        const auto waiting =
            std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Job& j) { return j.id == id; });
        if (waiting != m_waiting.end()) {
            // No worker has it yet: it runs here, so that the caller waits for this job's work only,
            // never for the jobs ahead of it or for those holding the workers.
            Job job = std::move(*waiting);
            m_waiting.erase(waiting);
            m_running.push_back({job.id, {}, {}, job.token});
            lock.unlock();
            ui = RunWork(job);
            job.work = nullptr;
            lock.lock();
            m_running.erase(
                std::find_if(m_running.begin(), m_running.end(), [id](const Job& j) { return j.id == id; }));
            m_settled.notify_all();
            if (m_stopping || job.token->Cancelled()) return false;
        } else {
            for (;;) {
                const auto done =
                    std::find_if(m_finished.begin(), m_finished.end(), [id](const Finished& f) { return f.id == id; });
                if (done != m_finished.end()) {
                    ui = std::move(done->ui);
                    m_finished.erase(done);
                    break;
                }
                const bool running =
                    std::any_of(m_running.begin(), m_running.end(), [id](const Job& j) { return j.id == id; });
                if (!running) return false;
                m_settled.wait(lock);
            }
        }
    }
    if (ui) ui();
    return true;
}

void TaskQueue::Shutdown()
{
    std::vector<std::shared_ptr<CancelToken>> running;
    // Dropped jobs' captures are destroyed outside the lock.
    std::deque<Job> waiting;
    std::deque<Finished> finished;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && m_workers.empty()) return;
        m_stopping = true;
        waiting.swap(m_waiting);
        finished.swap(m_finished);
        for (const Job& job : m_running) running.push_back(job.token);
    }
    m_wake.notify_all();
    m_settled.notify_all();
    for (const auto& token : running) token->Cancel();
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) worker.join();
    }
    m_workers.clear();
}

std::size_t TaskQueue::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size() + m_running.size() + m_finished.size();
}

std::size_t TaskQueue::FinishedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_finished.size();
}

TaskQueue::UiHalf TaskQueue::RunWork(Job& job)
{
    try {
        return job.work(*job.token);
    } catch (const std::exception& e) {
        Logger::Log(LogLevel::Error, "Background task '{}' failed: {}", job.name, e.what());
    } catch (...) {
        Logger::Log(LogLevel::Error, "Background task '{}' failed", job.name);
    }
    return {};
}

void TaskQueue::WorkerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping) return;
            job = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_running.push_back({job.id, {}, {}, job.token});
        }
        UiHalf ui = RunWork(job);
        // The work's captures go here, on the worker, not under the lock.
        job.work = nullptr;
        std::lock_guard lock(m_mutex);
        m_running.erase(std::find_if(m_running.begin(), m_running.end(), [&](const Job& j) { return j.id == job.id; }));
        if (!m_stopping && !job.token->Cancelled()) m_finished.push_back({job.id, std::move(ui)});
        m_settled.notify_all();
    }
}

}  // namespace vsl::core
