// debuginfo_dump: prints what the debugger reads from the ELF file beside an Amiga hunk executable,
// in forms that line up with the GNU tools, so a person or a test can compare the two.
//
// Usage:  debuginfo_dump [executable] prog.elf [--pc ADDR]... [--line FILE:N]... [--rows] [--frames]
//                        [--sections] [--segments START:SIZE,...]
//   --pc ADDR        function, source line, inline chain (outermost first, as addr2line -f -i prints
//                    it innermost first) and the call-frame row at a link-time address: where the
//                    ELF places the code (m68k-linux-gnu-nm prog.elf), not where the Amiga loaded it;
//                    a symbol's name (--pc main) stands for its address
//   --line FILE:N    the address stretches generated for a source line (statements first, 25 lines
//                    forward), the first address as gdb's "info line" gives it
//   --rows           every line-table row: address, line, file, is_stmt, end of sequence, sequence
//   --frames         the call-frame row at every address an FDE covers where the row changes
//   --sections       the proof that the ELF's allocated sections pair with the executable's hunks
//   --segments       relocates the map onto running segments and prints runtime addresses of --pc
// Numbers may be decimal or 0x hexadecimal. Exit status 0, or 1 with a reason on standard error.

#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"
#include "core/debug/ElfImage.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vsl::core;

bool ParseNumber(const std::string& text, uint32_t& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFull) return false;
    value = uint32_t(v);
    return true;
}

std::string RuleText(const CfiRow::RegisterRule& rule)
{
    char text[32];
    switch (rule.kind) {
    case CfiRow::Rule::Undefined: return "u";
    case CfiRow::Rule::SameValue: return "s";
    case CfiRow::Rule::Offset: std::snprintf(text, sizeof text, "c%+d", rule.offset); return text;
    case CfiRow::Rule::ValOffset: std::snprintf(text, sizeof text, "v%+d", rule.offset); return text;
    case CfiRow::Rule::Register: std::snprintf(text, sizeof text, "r%u", rule.reg); return text;
    }
    return "?";
}

// "r15+12 r2=c-12 ra=c-4": the CFA, then every column with a rule, the return address as "ra".
std::string RowText(const CfiRow& row)
{
    char cfa[32];
    std::snprintf(cfa, sizeof cfa, "r%u%+d", row.cfaRegister, row.cfaOffset);
    std::string text = cfa;
    for (uint32_t column = 0; column < CfiRow::kColumns; ++column) {
        if (row.rules[column].kind == CfiRow::Rule::Undefined) continue;
        text += column == row.returnAddressColumn ? std::string(" ra=") : " r" + std::to_string(column) + "=";
        text += RuleText(row.rules[column]);
    }
    return text;
}

const char* StatusText(LineLookup::Status status)
{
    switch (status) {
    case LineLookup::Status::Exact: return "exact";
    case LineLookup::Status::Moved: return "moved";
    case LineLookup::Status::None: return "none";
    case LineLookup::Status::FileUnknown: return "file_unknown";
    case LineLookup::Status::FileNotCovered: return "file_not_covered";
    }
    return "?";
}

struct Options {
    std::string executable;
    std::string elf;
    std::vector<std::string> pcs;  // link addresses or symbol names, as given
    std::vector<std::pair<std::string, uint32_t>> lines;
    bool rows = false;
    bool frames = false;
    bool sections = false;
    std::vector<AmigaSegment> segments;
    bool relocate = false;
};

bool ParseSegments(const std::string& text, std::vector<AmigaSegment>& segments)
{
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const std::string piece = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t colon = piece.find(':');
        AmigaSegment s;
        if (colon == std::string::npos || !ParseNumber(piece.substr(0, colon), s.start) ||
            !ParseNumber(piece.substr(colon + 1), s.size))
            return false;
        segments.push_back(s);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--pc" && hasValue) {
            o.pcs.emplace_back(argv[++i]);
        } else if (arg == "--line" && hasValue) {
            const std::string spec = argv[++i];
            const size_t colon = spec.rfind(':');
            uint32_t line = 0;
            if (colon == std::string::npos || !ParseNumber(spec.substr(colon + 1), line)) return false;
            o.lines.emplace_back(spec.substr(0, colon), line);
        } else if (arg == "--segments" && hasValue) {
            if (!ParseSegments(argv[++i], o.segments)) return false;
            o.relocate = true;
        } else if (arg == "--rows") {
            o.rows = true;
        } else if (arg == "--frames") {
            o.frames = true;
        } else if (arg == "--sections") {
            o.sections = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() == 1) {
        o.elf = files[0];
    } else if (files.size() == 2) {
        o.executable = files[0];
        o.elf = files[1];
    } else {
        return false;
    }
    return !(o.sections || o.relocate) || !o.executable.empty();
}

void PrintPc(uint32_t pc, const DebugSymbols& symbols, const DebugLines& lines, const DebugInline& inlines,
             const DebugFrame& frames, const ElfHunkMap* map)
{
    std::printf("pc 0x%08x\n", pc);
    if (const FunctionSymbol* f = symbols.ResolvePc(pc))
        std::printf("  function %s 0x%08x size %u\n", f->name.c_str(), f->address, f->size);
    else
        std::printf("  function ??\n");
    if (const auto at = lines.ResolveLine(pc))
        std::printf("  line %s:%u\n", at->path.c_str(), at->line);
    else
        std::printf("  line ??\n");
    for (const DebugInline::InlineLevel& level : inlines.ResolveInlineLevels(pc)) {
        std::printf("  inline %s", level.name.c_str());
        if (level.hasCallSite) {
            const auto file = lines.ResolveUnitFile(level.lineUnit, level.callFile);
            std::printf(" called at %s:%u", file ? file->c_str() : "??", level.callLine);
        }
        std::printf("\n");
    }
    CfiRow row;
    if (frames.ResolveRow(pc, row))
        std::printf("  cfa %s\n", RowText(row).c_str());
    else
        std::printf("  cfa ??\n");
    if (map) {
        const auto runtime = map->ToRuntime(pc);
        if (runtime)
            std::printf("  runtime 0x%08x\n", *runtime);
        else
            std::printf("  runtime ??\n");
    }
}

void PrintLine(const std::string& file, uint32_t line, const DebugLines& lines)
{
    const LineLookup lookup = lines.ResolveLineToAddresses(file, line, true, 25);
    std::printf("line %s:%u %s resolved %u\n", file.c_str(), line, StatusText(lookup.status), lookup.resolvedLine);
    for (const LineSite& site : lookup.sites)
        std::printf("  0x%08x-0x%08x%s\n", site.lo, site.hi, site.isStmt ? " stmt" : "");
    if (!lookup.nearbyLines.empty()) {
        std::printf("  nearby");
        for (const uint32_t l : lookup.nearbyLines) std::printf(" %u", l);
        std::printf("\n");
    }
}

void PrintFrames(const DebugFrame& frames)
{
    for (const DebugFrame::Fde& fde : frames.fdes()) {
        std::printf("fde 0x%08x..0x%08x\n", fde.start, fde.start + fde.range);
        std::string last;
        for (uint64_t pc = fde.start; pc < uint64_t{fde.start} + fde.range; pc += 2) {
            CfiRow row;
            const std::string text = frames.ResolveRow(uint32_t(pc), row) ? RowText(row) : "??";
            if (text != last) std::printf("  0x%08x %s\n", uint32_t(pc), text.c_str());
            last = text;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: debuginfo_dump [executable] prog.elf [--pc ADDR]... [--line FILE:N]... "
                             "[--rows] [--frames] [--sections] [--segments START:SIZE,...]\n"
                             "  ADDR: a link address, where the ELF places the code (as m68k-linux-gnu-nm "
                             "prog.elf prints it), not where the Amiga loaded it; or a symbol's name (--pc main)\n");
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ElfImage::ReadFile(o.elf, bytes, &why)) {
        std::fprintf(stderr, "debuginfo_dump: %s\n", why.c_str());
        return 1;
    }
    DebugSymbols symbols;
    DebugLines lines;
    DebugInline inlines;
    DebugFrame frames;
    const std::span<const uint8_t> elf(bytes);
    const bool haveSymbols = symbols.LoadFromElf(elf);
    const bool haveLines = lines.LoadFromElf(elf);
    const bool haveInlines = inlines.LoadFromElf(elf);
    const bool haveFrames = frames.LoadFromElf(elf);
    std::printf("symbols %zu%s\nrows %zu%s files %zu\nscopes %zu%s\nfdes %zu%s\n", symbols.symbols().size(),
                haveSymbols ? "" : " (none)", lines.rows().size(), haveLines ? "" : " (none)", lines.files().size(),
                inlines.ScopeCount(), haveInlines ? "" : " (none)", frames.fdes().size(), haveFrames ? "" : " (none)");

    ElfHunkMap map;
    bool mapped = false;
    if (o.sections || o.relocate) {
        std::string error;
        mapped = map.Build(o.elf, o.executable, error);
        if (!mapped) {
            std::printf("sections refused: %s\n", error.c_str());
        } else if (o.relocate && !map.Relocate(o.segments, error)) {
            std::printf("relocation refused: %s\n", error.c_str());
        }
        if (mapped) std::printf("%s", map.DescribeSections().c_str());
        if (map.relocated) std::printf("add-symbol-file %s\n", map.AddSymbolFileArgs().c_str());
    }
    if (o.rows) {
        for (const DebugLines::Row& r : lines.rows())
            std::printf("row 0x%08x %u %s%s%s seq %u\n", r.address, r.line,
                        r.file < lines.files().size() ? lines.files()[r.file].c_str() : "??", r.isStmt ? " stmt" : "",
                        r.endSequence ? " end" : "", r.sequence);
    }
    if (o.frames) PrintFrames(frames);
    for (const std::string& given : o.pcs) {
        uint32_t pc = 0;
        if (const FunctionSymbol* named = symbols.FindByName(given)) {
            pc = named->address;
        } else if (!ParseNumber(given, pc)) {
            std::fprintf(stderr, "debuginfo_dump: --pc %s is neither a number nor a symbol of %s\n", given.c_str(),
                         o.elf.c_str());
            return 1;
        }
        PrintPc(pc, symbols, lines, inlines, frames, map.relocated ? &map : nullptr);
    }
    for (const auto& [file, line] : o.lines) PrintLine(file, line, lines);
    return 0;
}
