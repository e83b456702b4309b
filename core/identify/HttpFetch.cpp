/*
 * Runs one libcurl transfer from start to finish and reports it as an HttpAnswer. Get checks the
 * scheme, obtains the shared library, and points curl's two callbacks at a Transfer on its own
 * stack: Collect gathers the body under the size limit, and Progress watches the cancel flag. Both
 * stop a transfer through their return value, and Get then turns curl's code into an error text. A
 * fresh handle is made and released per call.
 */
#include "core/identify/HttpFetch.h"

#include "platform/CurlLibrary.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

namespace {

// The state both callbacks receive through curl's user pointer. It borrows the answer's body and
// the caller's flag, so both must live until easy_perform returns.
struct Transfer {
    std::string* body;
    uint64_t maxBytes;
    bool tooLarge = false;
    const std::atomic<bool>* cancel;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t got = size * count;
    // Tested before appending, so the body never exceeds the limit: with a limit of 10 and 8 bytes
    // held, 2 more fit and 3 are refused. Returning less than was offered makes curl abort with a
    // general write error, and tooLarge records the real reason.
    if (transfer->body->size() + got > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body->append(data, got);
    return got;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<Transfer*>(user);
    // A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK.
    return transfer->cancel != nullptr && transfer->cancel->load() ? 1 : 0;
}

std::string Encode(const std::string& text)
{
    std::string out;
    // Iterates as unsigned char because std::isalnum is undefined for negative values, which UTF-8
    // bytes can be as plain char. "a b&" becomes "a%20b%26".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

}  // namespace

bool HttpFetch::IsWebAddress(const std::string& address)
{
    std::string start = address.substr(0, 8);
    for (char& c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return start.starts_with("http://") || start.starts_with("https://");
}

std::string HttpFetch::WithQuery(const std::string& address,
                                 const std::vector<std::pair<std::string, std::string>>& parameters)
{
    std::string url = address;
    char separator = address.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : parameters) {
        url += separator;
        url += Encode(name) + "=" + Encode(value);
        separator = '&';
    }
    return url;
}

HttpAnswer HttpFetch::Get(const std::string& address, long timeoutMs, uint64_t maxBytes,
                          const std::atomic<bool>* cancel)
{
    HttpAnswer answer;
    if (!IsWebAddress(address)) {
        answer.error = "only http and https addresses are fetched";
        return answer;
    }
    std::string loadError;
    const platform::CurlLibrary* lib = platform::CurlLibrary::Shared(loadError);
    if (lib == nullptr) {
        answer.error = loadError;
        return answer;
    }
    CURL* curl = lib->easy_init();
    if (curl == nullptr) {
        answer.error = "libcurl could not start";
        return answer;
    }
    Transfer transfer{&answer.body, maxBytes, false, cancel};
    char message[CURL_ERROR_SIZE] = {};
    lib->easy_setopt(curl, CURLOPT_URL, address.c_str());
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Keeps curl from using signals for time-outs, which matters when transfers run on several
    // threads.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Refuses a body whose announced size is too large before reading it; Collect covers answers
    // that announce no size.
    lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    lib->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Curl leaves progress reporting off by default, and without this line Progress would not run
    // and the cancel flag would go unnoticed.
    lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = lib->easy_perform(curl);
    // Any completed exchange counts as transferred, a 404 included, so callers must check status
    // themselves.
    if (code == CURLE_OK) {
        answer.transferred = true;
        lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        answer.error = fmt::format("the answer is larger than {} bytes", maxBytes);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        answer.error = "cancelled";
    } else {
        // Curl does not fill the message buffer for every failure, hence the generic text for the
        // code.
        answer.error = message[0] != 0 ? message : lib->easy_strerror(code);
    }
    // Drops a partial body, so a failed transfer cannot be mistaken for a short answer.
    if (!answer.transferred) answer.body.clear();
    lib->easy_cleanup(curl);
    return answer;
}

}  // namespace vsl::core
