#pragma once
// Reads and checks one production document on a worker of the task queue, so that a document of
// many megabytes holds neither the window nor the tool server: the strict load of ZevrokPack (the
// size caps, repeated names, counts and the index) runs on the worker, and the loaded pack, or the
// sentence why it did not load, is handed back on the UI thread when the queue is drained. Cancel
// drops the read: its caller hears nothing of it.
//
// Without a task queue the read runs at once, inside Start.
//
// Threading:
//   - The UI thread calls every method and hears `done`, from TaskQueue::RunDone.
//   - The worker touches only the file, a pack of its own and the before-read hook's copy.
//   - The reader may go with a read in flight, also after its task queue: the destructor never
//     touches the queue, and a result that finds the reader gone is dropped.
//
// States:
//   idle    --Start-->            reading
//   reading --Start-->            reading (the earlier read dropped, its done never called)
//   reading --Cancel-->           idle (done never called)
//   reading --result delivered--> idle (done called once)

#include "zevrok/ZevrokPack.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vsl::core {

class TaskQueue;

class ZevrokDocumentReader {
public:
    // The loaded document, or null with the sentence why it did not load.
    using Done = std::function<void(std::shared_ptr<ZevrokPack> pack, const std::string& error)>;
    // Called on the worker with the file's path before the file is read.
    using BeforeRead = std::function<void(const std::string& file)>;

    explicit ZevrokDocumentReader(TaskQueue* tasks = nullptr);

    // Starts reading file; a read in flight is dropped first.
    void Start(const std::string& file, Done done);
    // Drops the read in flight; false when there is none.
    bool Cancel();

    bool Reading() const { return !m_file.empty(); }
    // The file being read; empty when idle.
    const std::string& File() const { return m_file; }
    // Seconds since the read in flight started; 0 when idle.
    double Seconds() const;

    // Runs on the worker before every later read: tests hold a read there to see what the program
    // does meanwhile. Set while no read is in flight; empty: nothing runs.
    void SetBeforeRead(BeforeRead hook) { m_beforeRead = std::move(hook); }

private:
    struct Result {
        std::shared_ptr<ZevrokPack> pack;
        std::string error;
    };
    static Result Read(const std::string& file, const BeforeRead& beforeRead);
    void Finish(uint64_t generation, Result result, const Done& done);

    TaskQueue* m_tasks = nullptr;
    uint64_t m_task = 0;
    // Counts reads started; a result delivers only when no read started after it.
    uint64_t m_generation = 0;
    std::string m_file;
    std::chrono::steady_clock::time_point m_started;
    BeforeRead m_beforeRead;
    // Results hold it weakly, so one delivered after the reader went finds it gone.
    std::shared_ptr<ZevrokDocumentReader*> m_self = std::make_shared<ZevrokDocumentReader*>(this);
};

}  // namespace vsl::core
