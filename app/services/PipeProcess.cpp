#include "app/services/PipeProcess.h"

#include "platform/Pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vsl::core {
namespace {

constexpr std::uint64_t kMaxWriteChunk = 1ull << 30;
// How long a write waits before it looks at what the child does.
constexpr int kGlanceMs = 20;

}  // namespace

PipeProcess::~PipeProcess()
{
    if (m_running) Kill();
}

bool PipeProcess::Start(const std::vector<std::string>& args, const std::filesystem::path& logPath, std::string& error)
{
    error.clear();
    if (m_running) {
        error = "already running";
        return false;
    }
    if (args.empty()) {
        error = "nothing to run";
        return false;
    }
    platform::Pipe::IgnoreBrokenPipeSignal();
    std::optional<platform::Pipe> pipe = platform::Pipe::Create(kInputBufferSize);
    if (!pipe) {
        error = "could not create a pipe";
        return false;
    }
    platform::UniqueFd log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644));
    if (!log) {
        error = "could not create the log file " + logPath.string();
        return false;
    }

    platform::SpawnOptions spawn;
    spawn.stdinFd = pipe->read.Get();
    spawn.stdoutFd = log.Get();
    spawn.stderrFd = log.Get();
    int errorCode = 0;
    if (!m_child.Spawn(args, spawn, errorCode)) {
        error = "could not start " + args[0] + " (error " + std::to_string(errorCode) + ": " +
                std::strerror(errorCode) + ")";
        return false;
    }
    // The child holds its own copies; ours of the read end must go so that writes fail once the
    // child has ended.
    m_input = std::move(pipe->write);
    m_running = true;
    return true;
}

bool PipeProcess::Write(const void* data, std::uint64_t size)
{
    if (!m_running || !m_input) return false;
    if (m_writeTimeoutMs > 0) {
        const int flags = ::fcntl(m_input.Get(), F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(m_input.Get(), F_SETFL, flags | O_NONBLOCK);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    int busyWaits = 0;
    while (size > 0) {
        const std::size_t part = static_cast<std::size_t>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
        const ssize_t written = ::write(m_input.Get(), bytes, part);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd watch{m_input.Get(), POLLOUT, 0};
            // Most waits end within moments, as the child takes the next part: only one that lasts
            // is judged, from a look at the child's work once it has lasted that moment.
            const int glance = m_writeTimeoutMs > kGlanceMs ? kGlanceMs : 0;
            int ready = ::poll(&watch, 1, glance);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                const platform::ChildWork before = m_child.WorkSoFar();
                ready = ::poll(&watch, 1, m_writeTimeoutMs - glance);
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0 && busyWaits < m_busyWaits && m_child.AtWorkSince(before)) {
                    ++busyWaits;
                    continue;
                }
            }
            if (ready <= 0 || (watch.revents & (POLLERR | POLLHUP)) != 0) return false;
            continue;
        }
        if (written <= 0) return false;
        busyWaits = 0;
        bytes += written;
        size -= static_cast<std::uint64_t>(written);
    }
    return true;
}

int PipeProcess::Finish()
{
    if (!m_child.IsAlive()) return -1;
    m_input.Reset();
    const int code = m_child.Reap();
    m_running = false;
    return code;
}

int PipeProcess::Finish(int timeoutMs)
{
    if (!m_child.IsAlive()) return -1;
    m_input.Reset();
    if (!m_child.WaitForExitFor(timeoutMs)) m_child.Kill();
    const int code = m_child.Reap();
    m_running = false;
    return code;
}

void PipeProcess::Kill()
{
    if (!m_child.IsAlive()) return;
    m_child.Kill();
    m_input.Reset();
    m_child.Reap();
    m_running = false;
}

}  // namespace vsl::core
