#include "core/identify/TosecDatReader.h"

#include "core/disk/content/AmigaTextCodec.h"

#include <cctype>
#include <cstdint>
#include <unordered_set>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

// The five named entities and numeric references; anything else stays as written.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        if (end == std::string_view::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        uint32_t code = 0;
        bool known = true;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            for (char c : name.substr(hex ? 2 : 1)) {
                const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                  : hex && std::isxdigit(static_cast<unsigned char>(c))
                                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                      : -1;
                if (digit < 0 || code > 0x10FFFF) {
                    known = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + uint32_t(digit);
            }
            known = known && code > 0 && code <= 0x10FFFF;
        } else {
            known = false;
        }
        if (!known) {
            out += text[i];
            continue;
        }
        AmigaTextCodec::AppendUtf8(out, code);
        i = end;
    }
    return out;
}

// The value of one attribute of a start tag's text ("game name=\"x\""); empty when it has none.
std::string Attribute(std::string_view tag, std::string_view name)
{
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (!startsWord || i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const char quote = tag[i];
        const size_t end = tag.find(quote, i + 1);
        if (end == std::string_view::npos) return {};
        return Unescape(tag.substr(i + 1, end - i - 1));
    }
    return {};
}

// The element name of a tag's text ("rom name=..." gives "rom"; "/game" gives "/game").
std::string_view ElementName(std::string_view tag)
{
    size_t end = 0;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '/') ++end;
    if (end == 0 && !tag.empty() && tag[0] == '/') {
        end = 1;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end]))) ++end;
    }
    return tag.substr(0, end);
}

}  // namespace

bool TosecDatReader::LooksLikeDat(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

std::optional<Json> TosecDatReader::Read(std::string_view text, std::string& error)
{
    Json games = Json::array();
    std::string category;
    bool datafile = false;
    bool inHeader = false;
    Json game;
    std::string* textTarget = nullptr;
    std::string headerName;
    std::string description;
    size_t pos = 0;
    while (pos < text.size() && games.size() < kMaxGames) {
        const size_t open = text.find('<', pos);
        if (open == std::string_view::npos) break;
        if (textTarget != nullptr) *textTarget += Unescape(text.substr(pos, open - pos));
        // Comments, the declaration and the DOCTYPE are skipped whole (the DOCTYPE is never followed).
        if (text.substr(open, 4) == "<!--") {
            const size_t end = text.find("-->", open + 4);
            pos = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        const size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view tag = text.substr(open + 1, close - open - 1);
        pos = close + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
        const std::string_view element = ElementName(tag);
        if (element == "datafile") {
            datafile = true;
        } else if (element == "header") {
            inHeader = true;
        } else if (element == "/header") {
            inHeader = false;
            category = headerName;
        } else if (element == "name" && inHeader) {
            headerName.clear();
            textTarget = &headerName;
        } else if (element == "/name" || element == "/description") {
            textTarget = nullptr;
        } else if ((element == "game" || element == "machine") && datafile) {
            game = Json{{"name", Attribute(tag, "name")}, {"roms", Json::array()}};
            if (!category.empty()) game["Category"] = category;
            description.clear();
        } else if (element == "description" && game.is_object()) {
            description.clear();
            textTarget = &description;
        } else if (element == "rom" && game.is_object()) {
            Json rom = Json::object();
            for (const char* field : {"name", "size", "crc", "md5", "sha1"}) {
                const std::string value = Attribute(tag, field);
                if (!value.empty()) rom[field] = value;
            }
            game["roms"].push_back(std::move(rom));
        } else if ((element == "/game" || element == "/machine") && game.is_object()) {
            if (!description.empty()) game["description"] = description;
            games.push_back(std::move(game));
            game = Json();
        }
    }
    if (!datafile) {
        error = "it is not a DAT file (no <datafile> element)";
        return std::nullopt;
    }
    return games;
}

std::optional<std::string> TosecDatReader::AddToCatalogue(std::string_view dat, std::string_view catalogue,
                                                          size_t& listed, std::string& error)
{
    listed = 0;
    std::optional<Json> games = Read(dat, error);
    if (!games) return std::nullopt;
    Json merged = Json::parse(catalogue.begin(), catalogue.end(), nullptr, false);
    if (!merged.is_array()) merged = Json::array();
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::unordered_set<std::string> known;
    for (const Json& game : merged) {
        if (!game.is_object() || !game.contains("roms") || !game["roms"].is_array()) continue;
        for (const Json& rom : game["roms"])
            if (rom.is_object() && rom.contains("md5") && rom["md5"].is_string())
                known.insert(lower(rom["md5"].get<std::string>()));
    }
    for (Json& game : *games) {
        bool fresh = false;
        for (const Json& rom : game["roms"]) {
            if (!rom.contains("md5")) continue;
            ++listed;
            if (known.insert(lower(rom["md5"].get<std::string>())).second) fresh = true;
        }
        if (fresh) merged.push_back(std::move(game));
    }
    return merged.dump(1);
}

}  // namespace vsl::core
