#include "platform/CurlLibrary.h"

#include <utility>

namespace vsl::platform {

const CurlLibrary* CurlLibrary::Shared(std::string& error)
{
    struct Loaded {
        CurlLibrary* library = nullptr;
        std::string error;
    };
    // Never unloaded: transfers on other threads may outlive any owner, and the process's end frees it.
    static const Loaded loaded = [] {
        Loaded result;
        auto* library = new CurlLibrary;
        if (!library->Load(kSoname, result.error)) {
            delete library;
            return result;
        }
        const CURLcode code = library->global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) {
            result.error = std::string("libcurl could not start: ") + library->easy_strerror(code);
            delete library;
            return result;
        }
        result.library = library;
        return result;
    }();
    if (loaded.library == nullptr) error = loaded.error;
    return loaded.library;
}

bool CurlLibrary::Load(const std::string& path, std::string& error)
{
    SharedLibrary library;
    if (!library.Open(path, error)) return false;
    std::string missing;
    // Each is looked for, so that the sentence names every missing one.
    bool all = library.Find("curl_global_init", global_init, missing);
    all = library.Find("curl_easy_init", easy_init, missing) && all;
    all = library.Find("curl_easy_setopt", easy_setopt, missing) && all;
    all = library.Find("curl_easy_perform", easy_perform, missing) && all;
    all = library.Find("curl_easy_getinfo", easy_getinfo, missing) && all;
    all = library.Find("curl_easy_cleanup", easy_cleanup, missing) && all;
    all = library.Find("curl_easy_strerror", easy_strerror, missing) && all;
    all = library.Find("curl_multi_init", multi_init, missing) && all;
    all = library.Find("curl_multi_add_handle", multi_add_handle, missing) && all;
    all = library.Find("curl_multi_remove_handle", multi_remove_handle, missing) && all;
    all = library.Find("curl_multi_perform", multi_perform, missing) && all;
    all = library.Find("curl_multi_info_read", multi_info_read, missing) && all;
    all = library.Find("curl_multi_poll", multi_poll, missing) && all;
    all = library.Find("curl_multi_wakeup", multi_wakeup, missing) && all;
    all = library.Find("curl_multi_cleanup", multi_cleanup, missing) && all;
    all = library.Find("curl_slist_append", slist_append, missing) && all;
    all = library.Find("curl_slist_free_all", slist_free_all, missing) && all;
    if (!all) {
        error = "Cannot use the library " + path + " as libcurl: it lacks " + missing + ".";
        *this = CurlLibrary();
        return false;
    }
    m_library = std::move(library);
    return true;
}

}  // namespace vsl::platform
