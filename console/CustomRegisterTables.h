#pragma once
// The console's names, descriptions and bit fields of the custom-chip registers ($DFF000-$DFF1FE),
// read once from the register description file and its documentation file. Every lookup is keyed by
// address & $1FE, so $DFF180, $180 and $DFF181 name the same register. Bit fields come from the first
// Markdown table of a register's documentation whose header row begins with the cell "Bit", worked
// out on first use and cached.
//
// UI thread only.

#include "console/ArHost.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::core {

class CustomRegisterTables {
public:
    // Reads "<folder>/custom_registers.json" and "<folder>/custom_registers_docs.json". A missing file
    // leaves the tables empty; a file that does not parse logs a warning.
    void Load(const std::string& folder);

    std::string Name(uint32_t address) const;
    std::string Description(uint32_t address) const;
    const std::vector<ArHost::RegBitField>& BitFields(uint32_t address);
    // The whole parsed names file (null when it was missing or did not parse).
    const nlohmann::json& Json() const { return m_registerJson; }

    // A key of the names file as an address: hex digits with an optional "$" or "0x".
    static std::optional<uint32_t> ParseKey(const std::string& key);
    // The fields of the first "Bit" table of a Markdown text.
    static std::vector<ArHost::RegBitField> ParseBitTable(const std::string& markdown);

private:
    nlohmann::json m_registerJson;
    std::unordered_map<uint32_t, std::string> m_names;
    std::unordered_map<uint32_t, std::string> m_descriptions;
    std::unordered_map<uint32_t, std::string> m_docNames;
    nlohmann::json m_docs;
    std::unordered_map<uint32_t, std::vector<ArHost::RegBitField>> m_bitFieldCache;
};

}  // namespace vsl::core
