#pragma once
// The settings both local servers share: the loopback only, a listening socket no other process
// can share, keep-alive and time-outs, a body cap answered before the body is read, and the Host
// check (plus the caller's own check) before any route. All of them look at the headers alone:
// nothing of a body is read before they passed.

#include "servers/http/PageAllocator.h"

#include <functional>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace vsl::core {

class LoopbackHttpServer;

// refuse: the caller's check of a request whose Host passed; a non-empty sentence refuses it with
// 403 {"error": sentence}. May be empty.
// authorised: whether a request carries the server's token. A request that asks to be invited to
// send its body (Expect: 100-continue) is invited only when it passed every check above and this
// one; otherwise it hears the refusal (401 {"error":"unauthorized"} for the token) instead. Empty:
// no token is asked before the invitation (the routes still check theirs).
void ConfigureLoopbackServer(LoopbackHttpServer& server, std::function<std::string(const httplib::Request&)> refuse,
                             std::function<bool(const httplib::Request&)> authorised = {});

// Reads a request's body of any framing up to kMaxRequestBodyBytes into body; false once the answer
// is set: 413 {"error":"request body too large"} at the cap, 503 while the bodies of all
// connections together are at their cap, 400 for a body that never completed.
bool ReadRequestBody(const httplib::ContentReader& reader, httplib::Response& response, RequestBody& body);

// Serves a bound server on a new thread and returns once it accepts connections, so that a stop
// right after cannot miss it, or once serving ended at once; ended(ok) runs on that thread when
// serving ends (ok false when it failed).
std::thread ServeOnThread(httplib::Server& server, std::function<void(bool ok)> ended);

}  // namespace vsl::core
