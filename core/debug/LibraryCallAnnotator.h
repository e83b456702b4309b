#pragma once
// Names the system-library call on a line of disassembly: AmigaOS code calls a library through a
// negative offset (its LVO) from the library's base in an address register, "JSR (A6,-$0228)". The
// annotator reads that register and the library's name from its node in guest memory, and answers
// "  ; exec/OpenLibrary()" from its tables of offsets.
//
// Threading: the tables are loaded once and then only read; Annotate may run on any thread that owns
// its context's hooks.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class LibraryCallAnnotator {
public:
    // How the annotator reads the machine; an empty hook reads nothing.
    struct Context {
        std::function<bool(int index, uint32_t& value)> addressRegister;  // A0-A7
        std::function<bool(uint32_t address, uint8_t& value)> byte;
        // The address lines the processor drives: 24 on a 68000 or 68EC020 (a base variable's address
        // may carry anything above them), all 32 on a 68030 or 68040.
        uint32_t addressMask = 0xFFFFFF;
    };

    // Library node name -> offset (the positive magnitude) -> function name.
    using Tables = std::map<std::string, std::map<uint32_t, std::string>>;

    // Replaces the tables with those of a JSON file: library node name -> LVO as decimal text (the sign
    // is ignored) -> function name. Members whose name is empty or starts with "_" are notes, not
    // libraries. False, with no tables, when the file cannot be read or parsed or names no library.
    bool LoadTables(const std::string& path);
    bool LoadTablesFromJson(const nlohmann::ordered_json& document);
    bool HasTables() const { return !m_tables.empty(); }
    const Tables& GetTables() const { return m_tables; }

    // The function at `offset` (either sign) of `library` ("exec.library"); none when not in the tables.
    std::optional<std::string> FunctionName(const std::string& library, int64_t offset) const;
    // The offset (positive) of a function of `library`, by its exact name; none when not in the tables.
    std::optional<uint32_t> FindOffset(const std::string& library, const std::string& function) const;
    // "exec" for "exec.library", "trackdisk" for "trackdisk.device"; the whole name otherwise.
    static std::string ShortName(const std::string& library);

    // Whether a line is a JSR or JMP through a negative offset from an address register, in either
    // operand form ("-$C6(A6)", "-198(a6)", "(A6,-$00C6)"); fills the register and the offset.
    static bool ParseLibCall(const std::string& text, int& reg, uint32_t& offset);

    // "  ; {library}/{function}()" for a JSR or JMP through a negative offset from an address register
    // whose library and offset the tables know; none otherwise. Without a readable register or name the
    // library is taken to be exec.library.
    std::optional<std::string> Annotate(const std::string& text, const Context& context) const;

    // The note for a row of a listing, naming the call only where the row shows which library it
    // calls: at the PC (`atPc`, the registers are the ones the call will use), or where the base
    // register was loaded from a variable holding a library's base earlier in the same run of
    // straight-line code (`before`: the listing's rows above this one, nearest last). A register the
    // row cannot vouch for gives no note: the value at the pause is some other call's base.
    std::optional<std::string> AnnotateRow(const std::string& text, bool atPc, const std::vector<std::string>& before,
                                           const Context& context) const;

    // The library's name read from its node at `base` (the name pointer at base + 10, then at most 40
    // printable characters); none when it cannot be read.
    static std::optional<std::string> ReadLibraryName(uint32_t base, const Context& context);

private:
    Tables m_tables;
};

}  // namespace vsl::core
