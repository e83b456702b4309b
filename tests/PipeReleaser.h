#pragma once
// Keeps a test from hanging on a pipe: should the code under test still wait on the pipe after a
// generous deadline, a writer opens the pipe and closes it again, so the waiting read ends and the
// test fails with a message instead of never ending.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vsl::test {

class PipeReleaser {
public:
    explicit PipeReleaser(std::filesystem::path fifo, std::chrono::seconds deadline = std::chrono::seconds(60))
        : m_fifo(std::move(fifo)), m_thread([this, deadline] {
              const auto until = std::chrono::steady_clock::now() + deadline;
              while (!m_done && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              if (m_done) return;
              m_released = true;
              const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) ::close(fd);
          })
    {}
    ~PipeReleaser() { Finish(); }
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

    // Ends the watch; true when the code under test had to be let go (it waited on the pipe).
    bool Finish()
    {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
        return m_released;
    }

private:
    std::filesystem::path m_fifo;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

}  // namespace vsl::test
