#pragma once
// A web server of the test's own on 127.0.0.1 (a free port), answering with handlers the test sets,
// and counting the requests it was sent.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsl::test {

class FakeWebServer {
public:
    FakeWebServer()
    {
        server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request.path + (request.params.empty() ? "" : "?" + Query(request)));
        });
        m_port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { server.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeWebServer() { Stop(); }
    FakeWebServer(const FakeWebServer&) = delete;
    FakeWebServer& operator=(const FakeWebServer&) = delete;

    void Stop()
    {
        if (!m_thread.joinable()) return;
        server.stop();
        m_thread.join();
    }
    int Port() const { return m_port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The paths (with decoded query) answered so far, in order.
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    httplib::Server server;

private:
    static std::string Query(const httplib::Request& request)
    {
        std::string text;
        for (const auto& [name, value] : request.params) text += (text.empty() ? "" : "&") + name + "=" + value;
        return text;
    }

    int m_port = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

}  // namespace vsl::test
