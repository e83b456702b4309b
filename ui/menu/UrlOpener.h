#pragma once
// Opens web addresses and the program's own HTML pages in the user's browser with xdg-open, off
// the calling thread, so the interface never waits for the desktop. Only http and https addresses
// and file addresses of HTML pages are passed on: an address is handed to another program, which
// would otherwise also open other files or run handlers.
//
// xdg-open may return at once (a desktop's opener hands the page on) or only when the browser it
// started is closed. A launch has its chance to fail for kLaunchChanceMs of host time (or the
// chance given to the constructor): an exit status other than 0 within it, or a launch that could
// not be started at all, is a failure the interface takes with TakeFailure and shows; a launch
// still running after it is taken to have opened the page and is left to run. No other outcome is
// guessed from time.
//
// One launch:
//   asked  --Open-->                                running (on a thread of its own)
//   running --status 0, or still running at the end of its chance-->  opened
//   running --another status, or not started-->     failed (a Failure waits for TakeFailure)
//
// Threading: every method may be called from any thread; the lock guards the launch threads, the
// failures, the failure callback and the count of launches not settled. The destructor joins
// every launch thread, each of which ends within its chance.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vsl::ui {

class UrlOpener {
public:
    // How long a launch has to fail before it counts as opened.
    static constexpr int kLaunchChanceMs = 10000;
    // A runner's answer for a command still running at the end of its chance.
    static constexpr int kStillRunning = -2;

    // Starts one command line and waits for it to end at most a launch's chance; returns its exit
    // status (128 + signal number when a signal ended it), kStillRunning when it had not ended by
    // then (it is left running), -1 when it could not be started.
    using Runner = std::function<int(const std::vector<std::string>& args)>;

    // A page that could not be opened.
    struct Failure {
        std::string url;
        std::string reason;  // why, a whole sentence
    };

    // runner empty: the child-process runner, giving each launch launchChanceMs to fail.
    explicit UrlOpener(Runner runner = {}, int launchChanceMs = kLaunchChanceMs);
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
    // The command that opens url: xdg-open in a session of its own, so that a browser started by it
    // outlives the program and its terminal, waited for so that its exit status is xdg-open's.
    static std::vector<std::string> CommandFor(const std::string& url);
    // Why a launch that ended with status did not open the page (a whole sentence); empty for a
    // launch that opened it (0 or kStillRunning).
    static std::string FailureReason(int status);

    // Starts opening url; false (nothing started) when it is neither an openable address nor an
    // openable page.
    bool Open(const std::string& url);
    // Starts showing a folder of the program's own (an absolute path to a folder, not a link) in the
    // desktop's file manager; false (nothing started) for anything else.
    bool OpenFolder(const std::string& absolutePath);

    // Called on a launch's thread each time a failure is kept (wakes an idle interface loop).
    void SetOnFailure(std::function<void()> onFailure);

    // The oldest failure not taken yet, if any.
    std::optional<Failure> TakeFailure();
    // Blocks until every launch started so far has settled (opened or failed).
    void WaitUntilSettled();

    // The opener of the process.
    static UrlOpener& Global();

private:
    // Starts a launch of url on a thread of its own.
    void Start(const std::string& url);
    void Launch(const std::string& url);
    // Joins the launch threads that have finished; m_mutex held.
    void JoinFinishedLocked();

    Runner m_runner;
    std::mutex m_mutex;  // guards everything below
    std::function<void()> m_onFailure;
    std::condition_variable m_settled;
    std::list<std::thread> m_launches;
    std::vector<std::thread::id> m_finished;  // launch threads that are done, not joined yet
    std::vector<Failure> m_failures;          // oldest first
    std::size_t m_unsettled = 0;
};

}  // namespace vsl::ui
