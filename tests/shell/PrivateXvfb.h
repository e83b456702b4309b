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

class PrivateXvfb {
public:
    // Empty on success, else why the server is not there (the test then skips). A server that started
    // but does not answer is also a failure of the test: a skip would hide it.
    std::string Start(const std::string& screen = "1024x768x24")
    {
        std::optional<vsl::platform::Pipe> pipe = vsl::platform::Pipe::Create();
        if (!pipe) return "cannot create a pipe for Xvfb";
        vsl::platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        vsl::platform::SpawnOptions options;
        options.stdoutFd = pipe->write.Get();
        options.stderrFd = quiet.Get();
        int error = 0;
        if (!m_server.Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                            options, error)) {
            return "Xvfb is not installed";
        }
        pipe->write.Reset();
        std::string number;
        pollfd wait{pipe->read.Get(), POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 15000) == 1 && ::read(pipe->read.Get(), &c, 1) == 1 && c != '\n') number.push_back(c);
        if (number.empty()) return "Xvfb did not report its display";
        if (std::string silent = WaitForXServer(number); !silent.empty()) {
            ADD_FAILURE() << silent;
            return silent;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return "";
    }
    ~PrivateXvfb()
    {
        if (m_server.IsAlive()) {
            m_server.Kill();
            m_server.Reap();
        }
    }

private:
    vsl::platform::ChildProcess m_server;
};

}  // namespace vsl::test
