#include "app/services/Subprocess.h"

#include "platform/Pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <map>

extern char** environ;

namespace vsl::core {
namespace {

constexpr std::size_t kChunkSize = 4096;

// Appends a chunk to the pending text and hands on every complete line, and pieces of maxLine bytes
// of a longer one (maxLine 0: none). The pending text never holds a terminator between calls, so
// only the new part needs searching.
void TakeLines(std::string& pending, const char* data, std::size_t size, const Subprocess::LineCallback& onLine,
               std::size_t maxLine)
{
    std::size_t searchFrom = pending.size();
    pending.append(data, size);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = pending.find_first_of("\r\n", searchFrom);
        if (end == std::string::npos) break;
        // Pieces of a long line start at multiples of maxLine from its start, as they do below.
        while (maxLine > 0 && end - start > maxLine) {
            onLine(pending.substr(start, maxLine));
            start += maxLine;
        }
        if (end > start) onLine(pending.substr(start, end - start));
        start = end + 1;
        searchFrom = start;
    }
    while (maxLine > 0 && pending.size() - start >= maxLine) {
        onLine(pending.substr(start, maxLine));
        start += maxLine;
    }
    pending.erase(0, start);
}

// One stream the run reads: its pipe end, the text since its last line break, where its lines go.
struct Stream {
    platform::UniqueFd fd;
    std::string pending;
    const Subprocess::LineCallback* onLine = nullptr;
};

}  // namespace

Subprocess::~Subprocess()
{
    Cancel();
}

std::optional<std::vector<std::string>>
Subprocess::BuildEnvironment(const std::vector<std::pair<std::string, std::optional<std::string>>>& overrides,
                             const std::optional<std::vector<std::string>>& inherit)
{
    std::map<std::string, std::string> vars;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t eq = text.find('=', 1);
        if (eq == std::string::npos) continue;
        std::string name = text.substr(0, eq);
        if (inherit && std::find(inherit->begin(), inherit->end(), name) == inherit->end()) continue;
        vars.insert_or_assign(std::move(name), text.substr(eq + 1));
    }
    for (const auto& [name, value] : overrides) {
        // A name with "=" would set a different variable than the one asked for.
        if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
        if (value)
            vars.insert_or_assign(name, *value);
        else
            vars.erase(name);
    }
    std::vector<std::string> block;
    block.reserve(vars.size());
    for (const auto& [name, value] : vars) block.push_back(name + "=" + value);
    return block;
}

int Subprocess::Run(const std::vector<std::string>& args, const LineCallback& onLine)
{
    return Run(args, onLine, SubprocessOptions{});
}

int Subprocess::Run(const std::vector<std::string>& args, const LineCallback& onLine, const SubprocessOptions& options)
{
    if (args.empty()) return -1;
    {
        // Under the lock, so that a Cancel that set the flag before this point cannot kill the
        // child of this run a moment later.
        std::lock_guard<std::mutex> lock(m_childMutex);
        m_cancel.store(false);
    }

    std::optional<std::vector<std::string>> environment;
    if (!options.env.empty() || options.inherit) {
        environment = BuildEnvironment(options.env, options.inherit);
        if (!environment) return -1;
    }
    std::optional<platform::Pipe> pipe = platform::Pipe::Create();
    if (!pipe) return -1;
    std::optional<platform::Pipe> errors;
    if (options.onErrorLine) {
        errors = platform::Pipe::Create();
        if (!errors) return -1;
    }

    platform::SpawnOptions spawn;
    spawn.workdir = options.workdir;
    spawn.environment = environment ? &*environment : nullptr;
    spawn.stdoutFd = pipe->write.Get();
    spawn.stderrFd = errors ? errors->write.Get() : pipe->write.Get();
    spawn.ownProcessGroup = true;
    spawn.reapDescendants = options.reapDescendants;
    platform::UniqueFd nullInput;
    if (options.nullInput) {
        nullInput.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!nullInput) return -1;
        spawn.stdinFd = nullInput.Get();
    }
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_childMutex);
        int errorCode = 0;
        started = m_child.Spawn(args, spawn, errorCode);
        // A Cancel between clearing the flag and now found no child to kill.
        if (started && m_cancel.load()) m_child.Kill();
    }
    // Only the child may hold the write end now, so the pipe ends when the group has gone.
    pipe->write.Reset();
    if (errors) errors->write.Reset();
    if (!started) return -1;

    std::vector<Stream> streams(errors ? 2 : 1);
    streams[0].fd = std::move(pipe->read);
    streams[0].onLine = &onLine;
    if (errors) {
        streams[1].fd = std::move(errors->read);
        streams[1].onLine = &options.onErrorLine;
    }
    try {
        char chunk[kChunkSize];
        bool cancelled = false;
        while (!cancelled) {
            std::vector<pollfd> watch;
            std::vector<Stream*> open;
            for (Stream& stream : streams) {
                if (!stream.fd) continue;
                watch.push_back({stream.fd.Get(), POLLIN, 0});
                open.push_back(&stream);
            }
            if (watch.empty()) break;
            if (::poll(watch.data(), watch.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (size_t i = 0; i < watch.size() && !cancelled; ++i) {
                if (watch[i].revents == 0) continue;
                Stream& stream = *open[i];
                const ssize_t got = ::read(stream.fd.Get(), chunk, sizeof chunk);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    if (!stream.pending.empty()) (*stream.onLine)(stream.pending);
                    stream.pending.clear();
                    stream.fd.Reset();
                    continue;
                }
                if (m_cancel.load()) {
                    KillLocked();
                    cancelled = true;
                    break;
                }
                TakeLines(stream.pending, chunk, static_cast<std::size_t>(got), *stream.onLine, options.maxLineBytes);
            }
        }
        // A cancel stops the reading with a last line still unfinished: it is the child's output too.
        for (Stream& stream : streams) {
            if (!stream.pending.empty()) (*stream.onLine)(stream.pending);
            stream.pending.clear();
        }
    } catch (...) {
        KillLocked();
        std::lock_guard<std::mutex> lock(m_childMutex);
        m_child.Reap();
        throw;
    }
    streams.clear();

    // Wait outside the lock so that Cancel is never held up; the child stays unreaped meanwhile.
    m_child.WaitForExit();
    int code = 1;
    {
        std::lock_guard<std::mutex> lock(m_childMutex);
        code = m_child.Reap();
    }
    return m_cancel.load() ? 1 : code;
}

void Subprocess::Cancel()
{
    std::lock_guard<std::mutex> lock(m_childMutex);
    m_cancel.store(true);
    m_child.Kill();
}

void Subprocess::KillLocked()
{
    std::lock_guard<std::mutex> lock(m_childMutex);
    m_child.Kill();
}

}  // namespace vsl::core
