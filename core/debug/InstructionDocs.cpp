/*
 * Holds a table of instruction texts read from a JSON file and reduces a line of disassembly to
 * the key that finds its text. LoadOnce fills the table on its first call, KeyFromDisasm computes
 * a key without touching the table, and Find looks it up. Until a load has succeeded at least in
 * part, Find answers null for every key.
 */
#include "core/debug/InstructionDocs.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "emulator/Disassembler.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>

namespace vsl::core {

namespace {

constexpr std::string_view kWho = "DebuggerDisassemblyView";

template <size_t N>
bool OneOf(const std::string& word, const std::array<const char*, N>& names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return word == name; });
}

}  // namespace

bool InstructionDocs::LoadOnce(const std::string& path)
{
    if (m_tried) return false;
    // Set before the file is opened, so a missing file is tried and warned about once rather than
    // on each call.
    m_tried = true;
    std::ifstream in(path);
    if (!in) {
        Logger::Log(LogLevel::Warning, "{}: could not open {}", kWho, path);
        return false;
    }
    nlohmann::json document;
    try {
        document = ParseJsonOrThrow(in);
    } catch (const nlohmann::json::exception& e) {
        Logger::Log(LogLevel::Warning, "{}: failed to load instruction docs: {}", kWho, e.what());
        return false;
    }
    if (!document.is_object()) return false;
    for (const auto& [key, value] : document.items()) {
        // The parsed object iterates in sorted key order, so the entries kept before a bad one are
        // those whose keys sort ahead of it, whatever their order in the file.
        if (!value.is_string()) {
            Logger::Log(LogLevel::Warning, "{}: failed to load instruction docs: the entry '{}' is not a text", kWho,
                        key);
            return false;
        }
        m_docs[key] = value.get<std::string>();
    }
    return true;
}

std::string InstructionDocs::KeyFromDisasm(const std::string& text)
{
    std::string word = Disassembler::LeadingOpcode(text).mnemonic;
    if (!word.empty() && word.back() == ':') word.pop_back();
    if (word.empty()) return {};
    for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<const char*, 16> kBranches = {"bhi", "bls", "bcc", "bcs", "bne", "beq", "bvc", "bvs",
                                                              "bpl", "bmi", "bge", "blt", "bgt", "ble", "bhs", "blo"};
    static constexpr std::array<const char*, 16> kSets = {"st",  "sf",  "shi", "sls", "scc", "scs", "sne", "seq",
                                                          "svc", "svs", "spl", "smi", "sge", "slt", "sgt", "sle"};
    static constexpr std::array<std::array<const char*, 3>, 6> kPairs = {{{"divs", "divu", "divs_divu"},
                                                                          {"muls", "mulu", "muls_mulu"},
                                                                          {"roxl", "roxr", "roxl_roxr"},
                                                                          {"asl", "asr", "asl_asr"},
                                                                          {"lsl", "lsr", "lsl_lsr"},
                                                                          {"rol", "ror", "rol_ror"}}};
    // Both directions or signs share one key: "asl" and "asr" both give "asl_asr".
    for (const auto& pair : kPairs) {
        if (word == pair[0] || word == pair[1]) return pair[2];
    }
    // Whole words are compared, so "bra" and "bsr", which are not in the list, keep keys of their
    // own.
    if (OneOf(word, kBranches)) return "bcc";
    // The prefix test also takes in "dbra" and "dbf", which need no list of conditions.
    if (word.rfind("db", 0) == 0) return "dbcc";
    // An exact match matters here too: "st" becomes "scc" while "stop" and "sub" pass through
    // unchanged.
    if (OneOf(word, kSets)) return "scc";
    return word;
}

const std::string* InstructionDocs::Find(const std::string& key) const
{
    const auto found = m_docs.find(key);
    return found == m_docs.end() ? nullptr : &found->second;
}

}  // namespace vsl::core
