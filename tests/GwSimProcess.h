#pragma once
// The simulated Greaseweazle (tests/tools/gw-sim) serving one disk for a test: started with its
// standard input and output on pipes, ready once it has named its pseudo-terminal (the constructor
// waits for that line, or for its end when it fails); ended by SIGTERM to its own PID, after which it
// has written its --save file. Should the test die, the end of its standard input ends it too.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace vsl::test {

class GwSimProcess {
public:
    GwSimProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all = {program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        FILE* lines = ::fdopen(out[0], "r");
        char line[256];
        // Waits for its first line (or its end, when it fails).
        while (lines && std::fgets(line, sizeof line, lines)) {
            const std::string text(line);
            const std::string ready = "gw-sim: ready on ";
            if (text.rfind(ready, 0) == 0) {
                port_ = text.substr(ready.size());
                while (!port_.empty() && (port_.back() == '\n' || port_.back() == '\r')) port_.pop_back();
                break;
            }
        }
        out_ = lines;
    }
    ~GwSimProcess()
    {
        Stop();
        if (stdin_ >= 0) ::close(stdin_);
        if (out_) std::fclose(out_);
    }
    const std::string& Port() const { return port_; }
    // Reads its output up to the next line that starts with `prefix` and gives that line (without its
    // newline); empty when it ended first.
    std::string WaitForLine(const std::string& prefix)
    {
        char line[256];
        while (out_ && std::fgets(line, sizeof line, out_)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.rfind(prefix, 0) == 0) return text;
        }
        return {};
    }
    // It has not ended.
    bool Running()
    {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // Ends it and waits for it; its exit status (-1 when it did not end normally).
    int Stop()
    {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* out_ = nullptr;
    std::string port_;
    int status_ = -1;
};

}  // namespace vsl::test
