#pragma once
// Opens web addresses and the program's own HTML pages in the user's browser with xdg-open, on a
// worker thread of its own so the interface never waits for the desktop. Only http and https
// addresses and file addresses of HTML pages are passed on: an address is handed to another
// program, which would otherwise also open other files or run handlers.
//
// Threading: Open may be called from any thread; the queue is guarded by a lock. The worker starts
// with the first request and is joined by the destructor after the queued requests ran.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::ui {

class UrlOpener {
public:
    // Runs one command line to completion; returns its exit status (-1: not started).
    using Runner = std::function<int(const std::vector<std::string>& args)>;

    // runner empty: the child-process runner.
    explicit UrlOpener(Runner runner = {});
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // An absolute http or https address without blanks or control characters.
    static bool IsOpenableUrl(const std::string& url);
    // A file address ("file:///...") of an HTML page (its name ends in ".html"), without blanks,
    // control characters, query or fragment.
    static bool IsOpenablePage(const std::string& url);
    // The file address of an absolute path, its bytes other than letters, digits and "/-._~"
    // written as %XX; empty for a relative path.
    static std::string PageAddress(const std::string& absolutePath);
    // The command that opens url; detached into a session of its own so that a browser started by
    // it outlives the opener's process group.
    static std::vector<std::string> CommandFor(const std::string& url);

    // Queues url; false (nothing queued) when it is neither an openable address nor an openable page.
    bool Open(const std::string& url);

    // The opener of the process.
    static UrlOpener& Global();

private:
    void Work();

    Runner m_runner;
    std::mutex m_mutex;  // guards m_queue, m_stop, m_worker
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_stop = false;
    std::thread m_worker;
};

}  // namespace vsl::ui
