#pragma once
// libcurl, loaded the first time a transfer needs it rather than with the program: the library and
// the TLS, Kerberos, LDAP and SSH libraries it brings stay out of memory until something is fetched.
// The entry points keep curl's own names without their "curl_" prefix (curl.easy_init() for
// curl_easy_init()), so a call site reads as curl's documentation does.
//
// Shared loads the library once for the process, with curl_global_init done, and keeps it loaded
// until the process ends. Load is the same step on a library of the caller's choosing, for tests.
//
// Threading: Shared may be called from any thread; the first call loads, the others wait for it.

#include "platform/SharedLibrary.h"

#include <curl/curl.h>

#include <string>

namespace vsl::platform {

class CurlLibrary {
public:
    // The soname the program loads.
    static constexpr const char* kSoname = "libcurl.so.4";

    // The process's libcurl, loaded on the first call; null with a sentence in `error` when it cannot
    // be loaded (then every later call answers the same).
    static const CurlLibrary* Shared(std::string& error);

    // Loads the library at `path` (a soname or a file) and finds every entry point below; false with a
    // sentence in `error` naming the path and what is missing, and nothing held.
    bool Load(const std::string& path, std::string& error);
    bool IsLoaded() const { return m_library.IsOpen(); }

    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

private:
    SharedLibrary m_library;
};

}  // namespace vsl::platform
