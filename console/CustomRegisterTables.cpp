#include "console/CustomRegisterTables.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "console/ArText.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace vsl::core {

namespace {

std::string TrimBlanks(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// A leading-blank-tolerant decimal number that stops at the first non-digit; none without a digit.
std::optional<int> LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1000) return value;  // far outside 0..15 already
    }
    return value;
}

bool ReadJson(const std::string& path, nlohmann::json& out, bool& opened)
{
    std::ifstream in(path, std::ios::binary);
    opened = bool(in);
    if (!opened) return false;
    std::stringstream text;
    text << in.rdbuf();
    out = ParseJsonOrDiscarded(text.str());
    if (out.is_discarded()) {
        out = nullptr;
        return false;
    }
    return true;
}

}  // namespace

std::optional<uint32_t> CustomRegisterTables::ParseKey(const std::string& key)
{
    std::string text = TrimBlanks(ar::Trim(key));
    if (!text.empty() && text[0] == '$')
        text.erase(0, 1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    // Only the low bits name the register, so a key of more digits than an address holds still reads.
    if (text.empty()) return std::nullopt;
    return ar::ParseHexAt(text, 0, text.size());
}

void CustomRegisterTables::Load(const std::string& folder)
{
    bool opened = false;
    const std::string namesPath = folder + "/custom_registers.json";
    if (!ReadJson(namesPath, m_registerJson, opened)) {
        if (!opened) return;
        Logger::Log(LogLevel::Warning,
                    "ARConsole: failed to parse assets/custom_registers.json \u2014 register names unavailable");
    }
    if (m_registerJson.is_object()) {
        for (const auto& [key, value] : m_registerJson.items()) {
            if (!value.is_object() || !value.contains("name") || !value["name"].is_string()) continue;
            const std::optional<uint32_t> address = ParseKey(key);
            if (!address) continue;
            const uint32_t reg = *address & 0x1FE;
            m_names[reg] = value["name"].get<std::string>();
            if (value.contains("full_name") && value["full_name"].is_string())
                m_descriptions[reg] = value["full_name"].get<std::string>();
            else if (value.contains("description") && value["description"].is_string())
                m_descriptions[reg] = value["description"].get<std::string>();
            if (value.contains("doc_name") && value["doc_name"].is_string())
                m_docNames[reg] = value["doc_name"].get<std::string>();
        }
    }
    nlohmann::json docs;
    if (!ReadJson(folder + "/custom_registers_docs.json", docs, opened)) {
        if (opened)
            Logger::Log(
                LogLevel::Warning,
                "ARConsole: failed to parse assets/custom_registers_docs.json \u2014 register docs unavailable");
        return;
    }
    if (docs.is_object()) m_docs = std::move(docs);
}

std::string CustomRegisterTables::Name(uint32_t address) const
{
    const auto it = m_names.find(address & 0x1FE);
    return it == m_names.end() ? std::string() : it->second;
}

std::string CustomRegisterTables::Description(uint32_t address) const
{
    const auto it = m_descriptions.find(address & 0x1FE);
    return it == m_descriptions.end() ? std::string() : it->second;
}

const std::vector<ArHost::RegBitField>& CustomRegisterTables::BitFields(uint32_t address)
{
    const uint32_t key = address & 0x1FE;
    if (const auto cached = m_bitFieldCache.find(key); cached != m_bitFieldCache.end()) return cached->second;
    std::vector<ArHost::RegBitField> fields;
    const auto doc = m_docNames.find(key);
    if (doc != m_docNames.end() && m_docs.is_object() && m_docs.contains(doc->second) &&
        m_docs[doc->second].is_string())
        fields = ParseBitTable(m_docs[doc->second].get<std::string>());
    return m_bitFieldCache.emplace(key, std::move(fields)).first->second;
}

std::vector<ArHost::RegBitField> CustomRegisterTables::ParseBitTable(const std::string& markdown)
{
    std::vector<ArHost::RegBitField> fields;
    std::istringstream lines(markdown);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] != '|') {
            if (inTable) break;
            continue;
        }
        std::vector<std::string> cells;
        size_t start = 0;
        while (true) {
            const size_t bar = line.find('|', start);
            cells.push_back(TrimBlanks(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
        if (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (cells.size() < 2) continue;
        const std::string& first = cells[0];
        if (first == "Bit") {
            inTable = true;
            continue;
        }
        if (!inTable || first.find("---") != std::string::npos) continue;
        ArHost::RegBitField field;
        const size_t dash = first.find('-');
        if (dash != std::string::npos) {
            const std::optional<int> a = LeadingNumber(first.substr(0, dash));
            const std::optional<int> b = LeadingNumber(first.substr(dash + 1));
            if (!a || !b || *a > 15 || *b > 15) continue;
            field.highBit = std::max(*a, *b);
            field.lowBit = std::min(*a, *b);
        } else {
            const std::optional<int> bit = LeadingNumber(first);
            if (!bit || *bit > 15) continue;
            field.highBit = field.lowBit = *bit;
        }
        field.name = cells[1];
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace vsl::core
