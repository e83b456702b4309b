#include "core/identify/ProductionSearch.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "app/services/LowerText.h"
#include "core/identify/GameDatabaseClient.h"
#include "core/identify/HttpFetch.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <utility>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

bool HasAmigaPlatform(const Json& production)
{
    if (!production.is_object() || !production.contains("platforms") || !production["platforms"].is_object())
        return false;
    for (const auto& [id, platform] : production["platforms"].items()) {
        if (!platform.is_object()) throw std::runtime_error("a platform is not an object");
        const std::string name = platform.contains("name") ? platform["name"].get<std::string>() : "";
        if (LowerText(name).find("amiga") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

ProductionSearch::ProductionSearch(IdentifyOnlineSettings settings, const std::atomic<bool>* cancel)
    : m_settings(std::move(settings)), m_cancel(cancel)
{}

std::string ProductionSearch::FieldAsText(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key)) return "";
    const Json& value = object[key];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(static_cast<int32_t>(value.get<int64_t>()));
    if (value.is_number_float()) return fmt::format("{:.6f}", value.get<double>());
    return "";
}

std::string ProductionSearch::Normalised(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text)
        if (c < 0x80 && std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

void ProductionSearch::Search(const std::string& query, IdentifyResult& result) const
{
    const std::string url = HttpFetch::WithQuery(m_settings.productionApiUrl + "/v1/search/prod/", {{"q", query}});
    const HttpAnswer answer = HttpFetch::Get(url, kTimeoutMs, kMaxAnswerBytes, m_cancel);
    Logger::Log(LogLevel::Info, "DiskIdentifier: GET {}", GameDatabaseClient::RedactCredentials(url));
    if (!answer.transferred) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: Pouet API error: {}", answer.error);
        return;
    }
    if (answer.status != 200) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: Pouet API error: {}", answer.status);
        return;
    }
    try {
        const Json root = ParseJsonOrThrow(answer.body);
        if (!root.is_object() || !root.contains("success") || !root["success"].get<bool>() ||
            !root.contains("results") || !root["results"].is_object())
            return;
        const std::string wanted = Normalised(query);
        const Json* chosen = nullptr;
        std::string chosenId;
        // nlohmann keeps object members sorted by name, compared as byte texts.
        for (const auto& [id, production] : root["results"].items()) {
            const std::string name = Normalised(FieldAsText(production, "name"));
            if (name.find(wanted) == std::string::npos && wanted.find(name) == std::string::npos) continue;
            if (!HasAmigaPlatform(production)) continue;
            chosen = &production;
            chosenId = id;
            if (name == wanted) break;
        }
        if (chosen == nullptr) {
            Logger::Log(LogLevel::Info, "DiskIdentifier: No obvious Amiga match found on Pouet for '{}'", query);
            return;
        }
        const Json& v = *chosen;
        result.pouetFound = true;
        result.pouetName = FieldAsText(v, "name");
        result.pouetProdId = chosenId;
        result.pouetDownloadUrl = m_settings.productionSiteUrl + "/prod.php?which=" + chosenId;
        result.pouetDate = FieldAsText(v, "releaseDate");
        result.pouetVoteUp = FieldAsText(v, "voteup");
        result.pouetVotePig = FieldAsText(v, "votepig");
        result.pouetVoteDown = FieldAsText(v, "votedown");
        result.pouetVoteAvg = FieldAsText(v, "voteavg");
        if (v.contains("groups") && v["groups"].is_array()) {
            std::string groups;
            for (const Json& group : v["groups"]) {
                if (!groups.empty()) groups += ", ";
                groups += FieldAsText(group, "name");
                if (result.pouetGroupId.empty() && group.is_object() && group.contains("id"))
                    result.pouetGroupId = FieldAsText(group, "id");
            }
            result.pouetGroups = groups;
        }
        result.pouetPartyName = FieldAsText(v, "party_name");
        if (result.pouetPartyName.empty() && v.contains("party") && v["party"].is_object())
            result.pouetPartyName = FieldAsText(v["party"], "name");
        result.pouetPartyYear = FieldAsText(v, "party_year");
        result.pouetPartyCompo = FieldAsText(v, "party_compo");
        result.pouetPartyPlace = FieldAsText(v, "party_place");
        if (v.contains("types") && v["types"].is_array()) {
            std::string types;
            for (const Json& type : v["types"]) {
                std::string text;
                if (type.is_string())
                    text = type.get<std::string>();
                else if (type.is_object() && type.contains("name") && type["name"].is_string())
                    text = type["name"].get<std::string>();
                if (text.empty()) continue;
                if (!types.empty()) types += ", ";
                types += text;
            }
            result.pouetTypes = types;
        }
        Logger::Log(LogLevel::Info, "DiskIdentifier: Pouet match found: {} (ID: {})", result.pouetName, chosenId);
    } catch (const std::exception& error) {
        Logger::Log(LogLevel::Error, "DiskIdentifier: Pouet JSON parse error: {}", error.what());
    }
}

}  // namespace vsl::core
