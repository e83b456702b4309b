#pragma once
// The source lines the Disassembly window shows above the instructions of a program built with
// debug information: above each instruction whose line differs from the previous one's, that line
// (or, by setting, the stretch of source since the previous statement), with a file header where
// the file changes, and a note in place of a file that cannot be shown. Addresses go to the line
// table through the caller's translation (runtime to link-time), so code that is not placed gets
// no source.
//
// UI thread only. The line table is borrowed and must outlive its use (SetDebugInfo replaces it).

#include "core/debug/CSourceLexer.h"
#include "core/debug/DebugLines.h"
#include "core/debug/SourceFileCache.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::core {

struct SourceDisplaySettings {
    bool on = false;
    int detail = 0;  // 0 statement only, 1 code only, 2 full
    int maxGapLines = 24;
    bool showFileHeaders = true;
    bool showLineNumbers = true;

    bool operator==(const SourceDisplaySettings&) const = default;
};

// The source shown above one instruction; none while last is 0.
struct SourceRun {
    std::string path;   // as the line table names it
    uint32_t line = 0;  // the instruction's own line
    uint32_t first = 0, last = 0;
    bool header = false;
    bool gapSkipped = false;
    uint32_t skipped = 0;  // source lines left out before first
};

struct SourceRow {
    enum class Kind : uint8_t { Header, Line, Missing, Skipped };
    Kind kind = Kind::Line;
    uint32_t line = 0;  // the source line, for Line rows
    std::string text;
};

class SourceInterleave {
public:
    using ToLink = std::function<std::optional<uint32_t>(uint32_t runtime)>;
    static constexpr uint32_t kMostRows = 600;

    void SetDebugInfo(const DebugLines* lines, ToLink toLink, ToLink toRuntime, const std::string& elfPath);
    // A link-time address where the program runs; none while it is not placed.
    std::optional<uint32_t> ToRuntime(uint32_t link) const { return m_toRuntime ? m_toRuntime(link) : std::nullopt; }
    bool HasLines() const { return m_lines != nullptr && !m_lines->rows().empty(); }
    const DebugLines* Lines() const { return m_lines; }
    // The line an address's instruction was generated for; none outside the table or placed code.
    std::optional<SourceLocation> LineAt(uint32_t runtime) const;

    // The runs above the instructions at these addresses, in order, one per address.
    std::vector<SourceRun> Map(const std::vector<uint32_t>& addresses, const SourceDisplaySettings& settings);
    // The rows a run is drawn as.
    std::vector<SourceRow> Rows(const SourceRun& run, const SourceDisplaySettings& settings);

    // The coloured tokens of a source line, lexed from the state its file leaves at the line's start.
    std::vector<CToken> Tokens(const std::string& path, uint32_t line);
    // Lexer states are kept per file load; this drops them (settings changed, a file reloaded).
    void ForgetLexStates() { m_lexStates.clear(); }

    SourceFileCache& Cache() { return m_cache; }

private:
    bool IsCommentOrBlank(const std::string& path, uint32_t line);
    struct LexEntry {
        uint32_t generation = 0;
        std::vector<CLexState> states;  // at the start of every line, one more than lines
        std::vector<bool> commentOrBlank;
    };
    const LexEntry& LexStatesFor(const SourceFile& file);

    const DebugLines* m_lines = nullptr;
    ToLink m_toLink;
    ToLink m_toRuntime;
    SourceFileCache m_cache;
    std::unordered_map<std::string, LexEntry> m_lexStates;
};

}  // namespace vsl::core
