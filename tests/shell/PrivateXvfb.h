#pragma once
// A private X server for one GUI test program, started with -displayfd so no display number is
// guessed; DISPLAY points at it while it lives.
//
// Every X server a test or benchmark starts takes -noreset. Without it the server starts over each time
// its last client leaves (a screen read, an xdotool call), and a server that starts over after its
// socket file in /tmp/.X11-unix has gone no longer answers: the next client hangs or cannot open the
// display. On a busy machine, with many servers starting and ending side by side, a program under
// test now and then could not open its display that way.

#include "platform/ChildProcess.h"
#include "platform/Pipe.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vsl::test {

// Waits until the X server of display number `number` answers a connection setup, as any client's
// first request, for up to `seconds`. Empty when it did, else what the last try saw. A program under
// test that then cannot open its display failed on its own, not for want of a server.
inline std::string WaitForXServer(const std::string& number, int seconds = 30)
{
    const std::string path = "/tmp/.X11-unix/X" + number;
    std::string last = "no try";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        // The server's abstract socket first, as Xlib does on Linux, then its socket file.
        for (bool abstract : {true, false}) {
            vsl::platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            const std::string where = abstract ? "abstract socket @" + path : "socket file " + path;
            if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
                last = where + ": " + std::strerror(errno);
                continue;
            }
            // Setup request: little-endian, protocol 11.0, no authorization.
            const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            unsigned char reply = 0;
            pollfd answer{fd.Get(), POLLIN, 0};
            if (::send(fd.Get(), setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup)) {
                last = where + ": setup not sent: " + std::strerror(errno);
            } else if (::poll(&answer, 1, 5000) != 1 || ::read(fd.Get(), &reply, 1) != 1) {
                last = where + ": connected, no answer to the setup request within 5 s";
            } else if (reply != 1) {
                last = where + ": the server refused the connection (setup status " + std::to_string(reply) + ")";
            } else {
                return "";
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return "display :" + number + " does not answer: " + last;
}

// The end of what a server wrote to the in-memory file given as its standard error.
inline std::string ServerWords(int fd)
{
    std::string words(2048, '\0');
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t from = size > static_cast<off_t>(words.size()) ? size - static_cast<off_t>(words.size()) : 0;
    const ssize_t got = size > 0 ? ::pread(fd, words.data(), words.size(), from) : 0;
    words.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return words.empty() ? "(nothing on its standard error)" : words;
}

// Starts Xvfb as `server` with -displayfd (the server picks a free display number and reports it) and
// `arguments` after it, and returns the number once the server answers a client (WaitForXServer).
// A server that ends before it reports, or reports nothing within `seconds`, is started again, three
// tries in all: on a busy machine many servers start and end side by side. Empty when no try worked,
// with why in `error` (the server's own last words included); `installed` is false when Xvfb could not
// be run at all.
inline std::string StartXvfbServer(vsl::platform::ChildProcess& server, const std::vector<std::string>& arguments,
                                   std::string& error, bool& installed, int seconds = 60)
{
    installed = true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::optional<vsl::platform::Pipe> pipe = vsl::platform::Pipe::Create();
        vsl::platform::UniqueFd words(::memfd_create("xvfb-stderr", MFD_CLOEXEC));
        if (!pipe || !words.IsValid()) {
            error = std::string("cannot make the pipe or the file Xvfb writes to: ") + std::strerror(errno);
            return "";
        }
        vsl::platform::SpawnOptions options;
        options.stdoutFd = pipe->write.Get();
        options.stderrFd = words.Get();
        std::vector<std::string> args{"Xvfb", "-displayfd", "1"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        int spawnError = 0;
        if (!server.Spawn(args, options, spawnError)) {
            installed = false;
            error = std::string("Xvfb could not be run: ") + std::strerror(spawnError);
            return "";
        }
        pipe->write.Reset();
        std::string number;
        bool reported = false;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!reported && !ended) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{pipe->read.Get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) != 1) break;
            char c = 0;
            if (::read(pipe->read.Get(), &c, 1) != 1) {
                ended = true;
            } else if (c == '\n') {
                reported = !number.empty();
                ended = !reported;
            } else {
                number.push_back(c);
            }
        }
        if (reported) {
            const std::string silent = WaitForXServer(number);
            if (silent.empty()) return number;
            error = silent + "\nXvfb: " + ServerWords(words.Get());
            server.Kill();
            server.Reap();
            return "";
        }
        server.Kill();
        const int status = server.Reap();
        error = "try " + std::to_string(attempt) + ": " +
                (ended ? "Xvfb ended (status " + std::to_string(status) + ") before it reported a display"
                       : "Xvfb reported no display within " + std::to_string(seconds) + " s") +
                "\nXvfb: " + ServerWords(words.Get());
        std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    }
    return "";
}

class PrivateXvfb {
public:
    // Empty on success, else why the server is not there. Only a missing Xvfb makes the test skip: a
    // server that would not start or does not answer is a failure of the test, which a skip would hide.
    std::string Start(const std::string& screen = "1024x768x24")
    {
        std::string error;
        bool installed = true;
        // -r: no auto-repeat. A key the walk holds down (xdotool keydown, then keyup from a second
        // xdotool) would otherwise be typed again and again once the server has seen it held for
        // 660 ms, which a starved machine's fork of the second xdotool alone can take.
        const std::string number =
            StartXvfbServer(m_server, {"-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-r"}, error, installed);
        if (number.empty()) {
            if (!installed) return "Xvfb is not installed (" + error + ")";
            ADD_FAILURE() << error;
            return error;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return "";
    }
    // Ends the server, when one runs; DISPLAY is left as it is.
    void Stop()
    {
        if (m_server.IsAlive()) {
            m_server.Kill();
            m_server.Reap();
        }
    }
    ~PrivateXvfb() { Stop(); }

private:
    vsl::platform::ChildProcess m_server;
};

}  // namespace vsl::test
