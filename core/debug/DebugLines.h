#pragma once
// The DWARF line table (.debug_line, versions 2 to 5, 32-bit DWARF) of the big-endian ELF32 file
// beside a cross-compiled Amiga program: rows mapping link-time addresses to source files and lines,
// with the lookups the debugger asks of them (PC to line, line to address stretches, path matching).
//
// Owned by whoever loads the program's debug information; UI thread. Loads replace the table; the
// queries are const. Nothing throws or logs for bad input: a failed load keeps the rows read before
// the fault, and a query answers an empty optional, an empty list or -1.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vsl::core {

struct SourceLocation {
    std::string path;  // empty when the row's file id is outside the table
    uint32_t line = 0;
};

// One address stretch generated for a source line, hi exclusive.
struct LineSite {
    uint32_t lo = 0;
    uint32_t hi = 0;
    uint32_t line = 0;
    uint32_t file = 0;
    bool isStmt = false;
};

struct LineLookup {
    enum class Status { Exact = 0, Moved = 1, None = 2, FileUnknown = 3, FileNotCovered = 4 };
    Status status = Status::None;
    uint32_t requestedLine = 0;
    uint32_t resolvedLine = 0;
    std::vector<LineSite> sites;        // ascending by lo
    std::vector<uint32_t> nearbyLines;  // lines with code within 40 of the requested one
};

// "exact", "moved", "none", "file_unknown", "file_not_covered".
const char* LineLookupStatusName(LineLookup::Status status);

class DebugLines {
public:
    struct Row {
        uint32_t address = 0;
        uint32_t line = 0;  // 0 when the register was outside 1 to 0xFFFFFF
        uint32_t file = 0;  // index into files()
        bool endSequence = false;
        bool isStmt = false;
        uint32_t sequence = 0;
    };

    bool LoadFromElf(std::span<const uint8_t> bytes);
    bool LoadFromElf(const std::string& path);
    void Clear();
    // Parses the unit at `offset` of .debug_line; returns where the next unit begins and clears `ok`
    // when loading must stop.
    size_t ParseUnit(std::span<const uint8_t> line, std::span<const uint8_t> str, std::span<const uint8_t> lineStr,
                     size_t offset, bool& ok);
    uint32_t InternFile(const std::string& path);

    std::optional<SourceLocation> ResolveLine(uint32_t pc) const;
    LineLookup ResolveLineToAddresses(std::string_view path, uint32_t line, bool statementsFirst,
                                      uint32_t window) const;
    static int PathScore(std::string_view a, std::string_view b);
    std::optional<uint32_t> MatchFile(std::string_view path, bool* ambiguous = nullptr) const;
    std::vector<uint32_t> LinesWithCode(std::string_view path) const;
    uint32_t RowEnd(size_t rowIndex) const;
    std::optional<std::string> ResolveUnitFile(uint64_t unitOffset, uint64_t fileNumber) const;

    const std::vector<Row>& rows() const { return m_rows; }
    const std::vector<std::string>& files() const { return m_files; }
    const std::map<uint64_t, std::vector<uint32_t>>& unitFiles() const { return m_unitFiles; }

private:
    std::vector<LineSite> CollectSites(uint32_t file, uint32_t line, bool statementsOnly) const;
    // For each row the index of the first later row of its sequence at a greater address, or the
    // table's size for none.
    void IndexSequences();

    std::vector<Row> m_rows;
    std::vector<std::string> m_files;
    std::unordered_map<std::string, uint32_t> m_fileIds;
    std::map<uint64_t, std::vector<uint32_t>> m_unitFiles;
    std::map<uint64_t, std::string> m_compileFolders;  // by line program offset, while loading
    uint32_t m_nextSequence = 0;
    std::vector<size_t> m_nextInSequence;
};

}  // namespace vsl::core
