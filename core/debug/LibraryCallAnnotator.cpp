#include "core/debug/LibraryCallAnnotator.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace vsl::core {

bool LibraryCallAnnotator::LoadTables(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        m_tables.clear();
        return false;
    }
    return LoadTablesFromJson(nlohmann::json::parse(in, nullptr, false));
}

bool LibraryCallAnnotator::LoadTablesFromJson(const nlohmann::json& document)
{
    m_tables.clear();
    if (!document.is_object()) return false;
    for (const auto& [library, functions] : document.items()) {
        if (!functions.is_object()) continue;
        auto& table = m_tables[library];
        for (const auto& [offset, name] : functions.items()) {
            if (!name.is_string()) continue;
            char* end = nullptr;
            const long value = std::strtol(offset.c_str(), &end, 10);
            if (end == offset.c_str() || *end != '\0' || value == 0) continue;
            table[uint32_t(std::labs(value))] = name.get<std::string>();
        }
    }
    return !m_tables.empty();
}

std::optional<std::string> LibraryCallAnnotator::ReadLibraryName(uint32_t base, const Context& context)
{
    if (!context.byte) return std::nullopt;
    uint32_t pointer = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (!context.byte(base + 10 + i, b)) return std::nullopt;
        pointer = (pointer << 8) | b;
    }
    std::string name;
    for (uint32_t i = 0; i < 40; ++i) {
        uint8_t c = 0;
        if (!context.byte(pointer + i, c)) return std::nullopt;
        if (c == 0) break;
        if (!std::isprint(c)) return std::nullopt;
        name += char(c);
    }
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> LibraryCallAnnotator::Annotate(const std::string& text, const Context& context) const
{
    // The opcode, with any size suffix, must be JSR or JMP.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    std::string opcode = text.substr(start, text.find_first_of(" .\t", start) - start);
    for (char& c : opcode) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (opcode != "JSR" && opcode != "JMP") return std::nullopt;

    static const std::regex indexed(R"(\(\s*[aA]([0-7])\s*,\s*-\$([0-9A-Fa-f]+)\s*\))");
    static const std::regex displaced(R"(-\$([0-9A-Fa-f]+)\(\s*[aA]([0-7])\s*\))");
    std::smatch m;
    int reg = 0;
    uint32_t offset = 0;
    if (std::regex_search(text, m, indexed)) {
        reg = std::stoi(m[1]);
        offset = uint32_t(std::stoul(m[2], nullptr, 16));
    } else if (std::regex_search(text, m, displaced)) {
        reg = std::stoi(m[2]);
        offset = uint32_t(std::stoul(m[1], nullptr, 16));
    } else {
        return std::nullopt;
    }

    std::string library = "exec.library";
    uint32_t base = 0;
    if (context.addressRegister && context.addressRegister(reg, base)) {
        if (const std::optional<std::string> name = ReadLibraryName(base, context)) library = *name;
    }
    const auto table = m_tables.find(library);
    if (table == m_tables.end()) return std::nullopt;
    const auto function = table->second.find(offset);
    if (function == table->second.end()) return std::nullopt;
    std::string shortName = library;
    for (const char* suffix : {".library", ".device", ".resource"}) {
        const std::string s(suffix);
        if (shortName.size() > s.size() && shortName.compare(shortName.size() - s.size(), s.size(), s) == 0) {
            shortName.erase(shortName.size() - s.size());
            break;
        }
    }
    return "  ; " + shortName + "/" + function->second + "()";
}

}  // namespace vsl::core
