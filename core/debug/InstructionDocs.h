#pragma once
// The reference texts of the 68000's instructions the Disassembly window shows under its code: one
// Markdown text per documentation key, read once from the program's data file, and the rule that
// turns a disassembled line into its key (the mnemonic in lower case, with the instruction families
// that share one text folded: every Bcc is "bcc", every DBcc "dbcc", every Scc "scc", DIVS/DIVU
// "divs_divu" and so on).
//
// UI thread only (the file is read on first use).

#include <map>
#include <string>

namespace vsl::core {

class InstructionDocs {
public:
    static constexpr const char* kDefaultPath = "assets/m68k_instruction_docs.json";

    // Reads the file the first time only; later calls do nothing, whatever the first one found. A file
    // that cannot be opened or parsed, or an entry that is not a string, logs one warning; the
    // entries read before a bad one are kept. False when the file could not be read whole.
    bool LoadOnce(const std::string& path = kDefaultPath);
    bool Tried() const { return m_tried; }

    // The documentation key of a line of disassembly; empty when the line has no mnemonic.
    static std::string KeyFromDisasm(const std::string& text);

    // The Markdown text of a key; null when there is none.
    const std::string* Find(const std::string& key) const;
    size_t Size() const { return m_docs.size(); }

private:
    bool m_tried = false;
    std::map<std::string, std::string> m_docs;
};

}  // namespace vsl::core
