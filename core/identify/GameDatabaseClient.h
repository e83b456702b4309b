#pragma once
// Asks the game database about one disk image, by SHA-1 or by file name, reads its JSON answer into
// an IdentifyResult and fetches the pictures the answer points to.
//
// Every request is a GET bounded by a 15-second time-out; answers are capped at kMaxAnswerBytes and
// pictures at kMaxPictureBytes. Logged addresses pass through RedactCredentials, so the developer
// id and password never reach the log in clear.
//
// Threading: keeps no state between calls; runs on an identifier's worker (searches, pictures) or
// any thread (ParseResponse without pictures, the file routines).

#include "core/identify/IdentifyOnlineSettings.h"
#include "core/identify/IdentifyResult.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class GameDatabaseClient {
public:
    // Told the step in progress while pictures are fetched.
    using StatusSink = std::function<void(const std::string&)>;

    static constexpr long kTimeoutMs = 15000;
    static constexpr uint64_t kMaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr uint64_t kMaxPictureBytes = 16 * 1024 * 1024;

    GameDatabaseClient(IdentifyOnlineSettings settings, const std::atomic<bool>* cancel, StatusSink status);

    // A 200 answer's body goes to rawAnswer as received; otherwise rawAnswer is left alone. A
    // transport failure gives errorMessage "Network error: ..."; another status an empty result.
    IdentifyResult SearchByHash(const std::string& sha1, std::string& rawAnswer) const;
    IdentifyResult SearchByName(const std::string& fileName, std::string& rawAnswer) const;
    // Reads an answer; pictures are fetched only when downloadMedia is set.
    IdentifyResult ParseResponse(const std::string& answerText, bool downloadMedia) const;
    // The bytes at the address, or none.
    std::vector<uint8_t> DownloadImage(const std::string& url) const;

    // The address with the values of "devid=" and "devpassword=" replaced by "<redacted>".
    static std::string RedactCredentials(const std::string& address);
    // The "text" of the first entry whose "langue" is the language, else of the first entry.
    static std::string FindLocalizedText(const nlohmann::json& array, const std::string& language);
    // Whole-file write (nothing for no bytes) and read (empty for a missing or empty file).
    static void WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> ReadBinaryFile(const std::string& path);

private:
    IdentifyResult Search(const std::vector<std::pair<std::string, std::string>>& extra, const char* what,
                          const char* whatCapital, std::string& rawAnswer) const;

    IdentifyOnlineSettings m_settings;
    const std::atomic<bool>* m_cancel;
    StatusSink m_status;
};

}  // namespace vsl::core
