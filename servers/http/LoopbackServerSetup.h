#pragma once
// The settings both local servers share: the loopback only, a listening socket no other process
// can share, keep-alive and time-outs, a body cap answered before the body is read, and the Host
// check (plus the caller's own check) before any route.

#include <functional>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace vsl::core {

// refuse: the caller's check of a request whose Host passed; a non-empty sentence refuses it with
// 403 {"error": sentence}. May be empty.
void ConfigureLoopbackServer(httplib::Server& server, std::function<std::string(const httplib::Request&)> refuse);

// Serves a bound server on a new thread and returns once it accepts connections, so that a stop
// right after cannot miss it, or once serving ended at once; ended(ok) runs on that thread when
// serving ends (ok false when it failed).
std::thread ServeOnThread(httplib::Server& server, std::function<void(bool ok)> ended);

// Binds 127.0.0.1:port (0: a free port the system picks); the bound port, or -1.
int BindLoopback(httplib::Server& server, int port);

}  // namespace vsl::core
