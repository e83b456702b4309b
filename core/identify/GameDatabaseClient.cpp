/*
 * Turns a SHA-1 or a file name into a filled IdentifyResult by way of one GET and one JSON parse.
 * Both searches share a routine that joins the developer credentials with their own parameters,
 * fetches the address through HttpFetch and passes a 200 body to the parser. The parser chooses
 * texts by region or language, decides whether the game counts as identified, and then fetches
 * pictures if asked. It can also run alone on a stored answer, which is how IdentifyCache reloads
 * one without the network. Standard exceptions raised while parsing are turned into errorMessage,
 * so callers look at the result instead of catching.
 */
#include "core/identify/GameDatabaseClient.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/identify/HttpFetch.h"
#include "core/settings/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <utility>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

// Backslashes before characters JSON does not escape are dropped ("\'" becomes "'").
std::string RepairEscapes(const std::string& text)
{
    // Walks the text in pairs: a backslash and the character after it are consumed together. An
    // escaped backslash followed by an apostrophe therefore keeps both its backslashes, because
    // the second is never seen as the start of another escape.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has no partner to judge, so it is copied and left for the
        // JSON parser to reject.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (std::string_view("\"\\/bfnrtu").find(next) != std::string_view::npos) out += '\\';
        out += next;
        ++i;
    }
    return out;
}

// The "text" of an object that has one; "" for any other shape.
std::string TextOf(const Json& object)
{
    if (!object.is_object() || !object.contains("text")) return "";
    // get throws when "text" holds something other than a JSON string. Within ParseResponse that
    // ends the parse in its catch block; other callers of FindLocalizedText meet the exception
    // themselves.
    return object["text"].get<std::string>();
}

// The order of the list carries no preference: an element matches if its region equals any entry.
// Callers that stop at the first match thus follow the order of the answer, not of the list.
bool RegionIs(const Json& element, std::initializer_list<const char*> regions)
{
    if (!element.is_object() || !element.contains("region")) return false;
    const std::string region = element["region"].get<std::string>();
    for (const char* wanted : regions)
        if (region == wanted) return true;
    return false;
}

}  // namespace

// The cancel flag is kept as a bare pointer and handed to every fetch, so it must outlive the
// client's calls. Null means that transfers cannot be cancelled, and an empty status sink is
// skipped.
GameDatabaseClient::GameDatabaseClient(IdentifyOnlineSettings settings, const std::atomic<bool>* cancel,
                                       StatusSink status)
    : m_settings(std::move(settings)), m_cancel(cancel), m_status(std::move(status))
{}

std::string GameDatabaseClient::RedactCredentials(const std::string& address)
{
    // Works on a copy and swaps only the values, so "devid=me&devpassword=pw&output=json" becomes
    // "devid=<redacted>&devpassword=<redacted>&output=json". A value ends at the next '&' or at
    // the end of the text; WithQuery encodes an '&' inside a value as "%26", so it cannot end the
    // value early.
    std::string out = address;
    for (const char* key : {"devid=", "devpassword="}) {
        const size_t at = out.find(key);
        if (at == std::string::npos) continue;
        const size_t start = at + std::char_traits<char>::length(key);
        const size_t end = out.find('&', start);
        out.replace(start, (end == std::string::npos ? out.size() : end) - start, "<redacted>");
    }
    return out;
}

std::string GameDatabaseClient::FindLocalizedText(const Json& array, const std::string& language)
{
    // The emptiness test also guards the front() call below, which is undefined on an empty array.
    // An entry in the right language wins even if its text is empty; the first entry is used only
    // when no entry matches.
    if (!array.is_array() || array.empty()) return "";
    for (const Json& element : array) {
        if (element.is_object() && element.contains("langue") && element.contains("text") &&
            element["langue"].get<std::string>() == language)
            return element["text"].get<std::string>();
    }
    return TextOf(array.front());
}

IdentifyResult GameDatabaseClient::SearchByHash(const std::string& sha1, std::string& rawAnswer) const
{
    return Search({{"sha1", sha1}}, "hash", "Hash", rawAnswer);
}

IdentifyResult GameDatabaseClient::SearchByName(const std::string& fileName, std::string& rawAnswer) const
{
    return Search({{"systemeid", "64"}, {"romnom", fileName}}, "name", "Name", rawAnswer);
}

IdentifyResult GameDatabaseClient::Search(const std::vector<std::pair<std::string, std::string>>& extra,
                                          const char* what, const char* whatCapital, std::string& rawAnswer) const
{
    // The credentials travel in the query string, so the finished url must go through
    // RedactCredentials wherever it is logged.
    std::vector<std::pair<std::string, std::string>> parameters = {{"devid", m_settings.developerId},
                                                                   {"devpassword", m_settings.developerPassword},
                                                                   {"softname", "TP_JHPFPQK"},
                                                                   {"output", "json"}};
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    const std::string url = HttpFetch::WithQuery(m_settings.gameDatabaseUrl + "/api2/jeuInfos.php", parameters);
    const HttpAnswer answer = HttpFetch::Get(url, kTimeoutMs, kMaxAnswerBytes, m_cancel);
    // Logged once the blocking fetch has returned, whatever its outcome.
    Logger::Log(LogLevel::Info, "DiskIdentifier: GET {}", RedactCredentials(url));

    IdentifyResult result;
    if (!answer.transferred) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: HTTP error ({} search): {}", what, answer.error);
        result.errorMessage = "Network error: " + answer.error;
        return result;
    }
    if (answer.status != 200) {
        Logger::Log(LogLevel::Info, "DiskIdentifier: {} search returned status {}", whatCapital, answer.status);
        return result;
    }
    // Stored before parsing, so the caller has the raw text even when the parser rejects it.
    rawAnswer = answer.body;
    return ParseResponse(answer.body, true);
}

IdentifyResult GameDatabaseClient::ParseResponse(const std::string& answerText, bool downloadMedia) const
{
    IdentifyResult result;
    try {
        const Json root = ParseJsonOrThrow(RepairEscapes(answerText));
        // An answer without "jeu" is an ordinary miss and sets no errorMessage, whereas a "jeu" of
        // the wrong shape is thrown as an error below. The contains checks here and further down
        // must precede each lookup, because operator[] on a const nlohmann object is undefined for
        // an absent key.
        if (!root.is_object() || !root.contains("response") || !root["response"].is_object() ||
            !root["response"].contains("jeu"))
            return result;
        const Json& game = root["response"]["jeu"];
        if (!game.is_object()) throw std::runtime_error("\"jeu\" is not an object");

        if (game.contains("id")) result.gameId = game["id"].get<std::string>();
        if (game.contains("noms") && game["noms"].is_array()) {
            // The name is sought in three steps: the first entry from "us", "wor" or "eu", then
            // the first from "ss", then the first entry of all. With the regions ss, eu, us in
            // that order, the eu name is taken, since it is the first in the array to match the
            // first step.
            const Json& names = game["noms"];
            for (const Json& element : names)
                if (RegionIs(element, {"us", "wor", "eu"})) {
                    result.name = TextOf(element);
                    break;
                }
            // Tests the name rather than whether an entry matched, so a matching entry with an
            // empty text also moves on to the next step.
            if (result.name.empty())
                for (const Json& element : names)
                    if (RegionIs(element, {"ss"})) {
                        result.name = TextOf(element);
                        break;
                    }
            if (result.name.empty() && !names.empty()) result.name = TextOf(names.front());
        }
        if (game.contains("developpeur")) result.developer = TextOf(game["developpeur"]);
        if (game.contains("editeur")) result.publisher = TextOf(game["editeur"]);
        if (game.contains("synopsis")) result.synopsis = FindLocalizedText(game["synopsis"], "en");
        if (game.contains("dates") && game["dates"].is_array()) {
            const Json& dates = game["dates"];
            // Unlike the names, a date entry must have a "text" to match, so a regional entry
            // without one does not stop the search.
            for (const Json& element : dates)
                if (element.is_object() && element.contains("text") && RegionIs(element, {"wor", "eu", "us"})) {
                    result.releaseDate = TextOf(element);
                    break;
                }
            if (result.releaseDate.empty() && !dates.empty()) result.releaseDate = TextOf(dates.front());
        }
        if (game.contains("genres") && game["genres"].is_array() && !game["genres"].empty() &&
            game["genres"].front().is_object() && game["genres"].front().contains("noms"))
            result.genre = FindLocalizedText(game["genres"].front()["noms"], "en");
        if (game.contains("joueurs")) result.players = TextOf(game["joueurs"]);
        if (game.contains("note")) result.rating = TextOf(game["note"]);
        if (game.contains("familles") && game["familles"].is_array() && !game["familles"].empty() &&
            game["familles"].front().is_object() && game["familles"].front().contains("noms")) {
            const Json& names = game["familles"].front()["noms"];
            // FindLocalizedText already falls back to the first entry, so French is tried only if
            // that gave nothing. For example, a first entry without "text" followed by a French
            // one gives "" here and the French text on the second call.
            result.family = FindLocalizedText(names, "en");
            if (result.family.empty()) result.family = FindLocalizedText(names, "fr");
        }
        if (game.contains("systeme")) result.system = TextOf(game["systeme"]);

        // The name alone decides. An answer with an id and a developer but no name comes back with
        // those fields filled and identified false, and its pictures are not fetched.
        result.identified = !result.name.empty();
        if (!result.identified) return result;
        Logger::Log(LogLevel::Info, "DiskIdentifier: Found - {} (Dev: {}, Pub: {})", result.name, result.developer,
                    result.publisher);
        if (!downloadMedia || !game.contains("medias") || !game["medias"].is_array()) return result;

        // One row per picture: which media entry suits it, which result field receives the bytes
        // and what to announce. The two "pictocouleur" rows differ only in parent, so both values
        // must be compared. A null status means the download is not announced.
        struct Wanted {
            const char* parent;
            const char* type;
            std::vector<uint8_t> IdentifyResult::*field;
            const char* status;
            std::string url;
        };
        Wanted wanted[] = {
            {"jeu", "ss", &IdentifyResult::screenshotImage, "Downloading screenshot...", {}},
            {"jeu", "box-2D", &IdentifyResult::boxArtImage, "Downloading box art...", {}},
            {"jeu", "wheel", &IdentifyResult::wheelImage, "Downloading logo...", {}},
            {"developpeur", "pictocouleur", &IdentifyResult::developerLogoImage, nullptr, {}},
            {"editeur", "pictocouleur", &IdentifyResult::publisherLogoImage, nullptr, {}},
        };
        // Addresses are gathered first and fetched afterwards, so downloads and status messages
        // follow the table's order, not the answer's.
        for (const Json& media : game["medias"]) {
            if (!media.is_object() || !media.contains("type") || !media.contains("url")) continue;
            const std::string type = media["type"].get<std::string>();
            const std::string url = media["url"].get<std::string>();
            const std::string parent = media.contains("parent") ? media["parent"].get<std::string>() : "";
            // The first non-empty address for a row is kept and later duplicates are ignored; an
            // entry with an empty address leaves the row open for the next match.
            for (Wanted& slot : wanted)
                if (slot.url.empty() && parent == slot.parent && type == slot.type) {
                    slot.url = url;
                    break;
                }
        }
        for (Wanted& slot : wanted) {
            if (slot.url.empty()) continue;
            if (slot.status != nullptr && m_status) m_status(slot.status);
            // A failed download yields an empty vector and the loop goes on, so one missing
            // picture does not cost the others or the texts.
            result.*slot.field = DownloadImage(slot.url);
        }
    } catch (const std::exception& error) {
        // Fields read before the exception stay in the result, so an error in the media list
        // leaves identified true beside the errorMessage.
        Logger::Log(LogLevel::Error, "DiskIdentifier: JSON parse error: {}", error.what());
        result.errorMessage = "Failed to parse API response";
    }
    return result;
}

std::vector<uint8_t> GameDatabaseClient::DownloadImage(const std::string& url) const
{
    if (url.empty()) return {};
    const HttpAnswer answer = HttpFetch::Get(url, kTimeoutMs, kMaxPictureBytes, m_cancel);
    // A completed transfer can still carry an error page, so the status is checked too; otherwise
    // its body would be kept as picture bytes.
    if (!answer.transferred || answer.status != 200) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to download image: {}", RedactCredentials(url));
        return {};
    }
    return std::vector<uint8_t>(answer.body.begin(), answer.body.end());
}

void GameDatabaseClient::WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Returning here leaves an existing file alone, so saving a result whose download failed does
    // not wipe the picture stored earlier.
    if (bytes.empty()) return;
    std::string error;
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644, error);
}

std::vector<uint8_t> GameDatabaseClient::ReadBinaryFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // Clears whatever a failed read may have left, so callers get the whole file or nothing. The
    // limit equals the download limit, so any picture that could be fetched can be read back.
    if (!ReadRegularFile(path, kMaxPictureBytes, bytes, nullptr, error)) bytes.clear();
    return bytes;
}

}  // namespace vsl::core
