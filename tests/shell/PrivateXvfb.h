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

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vsl::test {

class PrivateXvfb {
public:
    // Empty on success, else why the server is not there (the test then skips).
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
