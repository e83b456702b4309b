/*
 * Decides which source lines stand above which instruction and produces their text. Map takes
 * addresses in display order and compares each one's line with the last one shown; Rows turns a
 * resulting run into text, and Map calls it as well to count what it has used of the row limit.
 * File text comes from the cache, and lexer states are kept beside it, tied to the generation of
 * the load they were made from.
 */
#include "core/debug/SourceInterleave.h"

#include <algorithm>

namespace vsl::core {

namespace {

std::string DisplayName(const std::string& path)
{
    // Both separators count, since the path may have been recorded on another system.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* MissingReason(SourceFileStatus status)
{
    switch (status) {
    case SourceFileStatus::NotFound: return "source not found";
    case SourceFileStatus::Unreadable: return "source could not be read";
    case SourceFileStatus::TooLarge: return "source file too large";
    case SourceFileStatus::NotText: return "not a text file";
    default: return "source not shown";
    }
}

}  // namespace

void SourceInterleave::SetDebugInfo(const DebugLines* lines, ToLink toLink, ToLink toRuntime,
                                    const std::string& elfPath)
{
    m_lines = lines;
    m_toLink = std::move(toLink);
    m_toRuntime = std::move(toRuntime);
    // Without a line table the ELF path is cleared too. An unchanged path leaves the cached files
    // alone, so this can be called repeatedly at little cost.
    m_cache.SetElfPath(lines != nullptr ? elfPath : std::string());
}

std::optional<SourceLocation> SourceInterleave::LineAt(uint32_t runtime) const
{
    if (!HasLines() || !m_toLink) return std::nullopt;
    const std::optional<uint32_t> link = m_toLink(runtime);
    if (!link) return std::nullopt;
    std::optional<SourceLocation> location = m_lines->ResolveLine(*link);
    if (!location || location->line == 0 || SourceFileCache::IsPseudoPath(location->path)) return std::nullopt;
    return location;
}

const SourceInterleave::LexEntry& SourceInterleave::LexStatesFor(const SourceFile& file)
{
    LexEntry& entry = m_lexStates[file.path];
    // Generations start at 1, so a fresh entry with 0 does not match. A reload brings a new number
    // and a new scan of the whole file, as a block comment can reach across many lines.
    if (entry.generation == file.generation && !entry.states.empty()) return entry;
    entry.generation = file.generation;
    entry.states = ScanCLineStates(file.lines);
    entry.commentOrBlank.assign(file.lines.size(), false);
    for (size_t i = 0; i < file.lines.size(); ++i)
        entry.commentOrBlank[i] = IsCommentOrBlankLine(file.lines[i], entry.states[i]);
    return entry;
}

bool SourceInterleave::IsCommentOrBlank(const std::string& path, uint32_t line)
{
    const SourceFile& file = m_cache.Get(path);
    if (file.status != SourceFileStatus::Loaded || line == 0 || line > file.lines.size()) return false;
    return LexStatesFor(file).commentOrBlank[line - 1];
}

std::vector<CToken> SourceInterleave::Tokens(const std::string& path, uint32_t line)
{
    const SourceFile& file = m_cache.Get(path);
    if (file.status != SourceFileStatus::Loaded || line == 0 || line > file.lines.size()) return {};
    // A copy, so that tokenizing cannot alter the state stored for this line.
    CLexState state = LexStatesFor(file).states[line - 1];
    return TokenizeCLine(file.lines[line - 1], state);
}

std::vector<SourceRun> SourceInterleave::Map(const std::vector<uint32_t>& addresses,
                                             const SourceDisplaySettings& settings)
{
    std::vector<SourceRun> runs(addresses.size());
    if (!settings.on || !HasLines()) return runs;
    uint32_t rows = 0;
    std::string previousPath;
    uint32_t previousLine = 0;
    // At least 1, since a negative setting would turn into a huge unsigned gap.
    const uint32_t gap = uint32_t(std::max(settings.maxGapLines, 1));
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::optional<SourceLocation> location = LineAt(addresses[i]);
        // The previous line is kept, so a return to the same line after an address without source
        // does not show it again.
        if (!location) continue;
        SourceRun& run = runs[i];
        run.path = location->path;
        run.line = location->line;
        const uint32_t line = location->line;
        // Past the limit a run still carries its path and line, but last stays 0 and nothing is
        // drawn for it.
        if (rows >= kMostRows) continue;
        // The first located address comes this way too, as the previous path starts empty. The
        // stretch before the line is not shown, since the previous line belongs to another file.
        if (location->path != previousPath) {
            run.first = run.last = line;
            run.header = settings.showFileHeaders;
            rows += 1 + (run.header ? 1 : 0);
            previousPath = location->path;
        } else if (line == previousLine) {
            continue;
        } else if (line > previousLine && settings.detail >= 1) {
            if (line - previousLine > gap) {
                run.first = line - gap + 1;
                run.gapSkipped = true;
                run.skipped = run.first - previousLine - 1;
                ++rows;
            } else {
                run.first = previousLine + 1;
            }
            run.last = line;
            // Counted from the real rows, because comment lines may be left out and the file may
            // end early.
            rows += uint32_t(Rows(run, settings).size());
        } else {
            // A step backwards, as at the end of a loop, or statement-only detail: just the line
            // itself.
            run.first = run.last = line;
            ++rows;
        }
        previousLine = line;
    }
    return runs;
}

std::vector<SourceRow> SourceInterleave::Rows(const SourceRun& run, const SourceDisplaySettings& settings)
{
    std::vector<SourceRow> rows;
    if (run.last == 0 || run.path.empty()) return rows;
    const SourceFile& file = m_cache.Get(run.path);
    const std::string name = DisplayName(run.path);
    if (run.header) rows.push_back({SourceRow::Kind::Header, 0, "; ---- " + name + " ----"});
    if (file.status != SourceFileStatus::Loaded) {
        rows.push_back({SourceRow::Kind::Missing, run.last,
                        "; " + name + ":" + std::to_string(run.last) + "  (" + MissingReason(file.status) + ")"});
        return rows;
    }
    const uint32_t first = std::max(run.first, 1u);
    // The file found may be shorter than the line table expects; a run wholly beyond its end then
    // gives no Line rows.
    const uint32_t last = std::min<uint32_t>(run.last, uint32_t(file.lines.size()));
    if (run.gapSkipped && run.first > 1) {
        rows.push_back({SourceRow::Kind::Skipped, 0, "; ... " + std::to_string(run.skipped) + " lines skipped"});
    }
    for (uint32_t line = first; line <= last; ++line) {
        // The last line is kept even if it looks like a comment, so that the run does not end up
        // empty.
        if (settings.detail == 1 && line != last && IsCommentOrBlank(run.path, line)) continue;
        rows.push_back({SourceRow::Kind::Line, line, std::string(file.Line(line))});
    }
    return rows;
}

}  // namespace vsl::core
