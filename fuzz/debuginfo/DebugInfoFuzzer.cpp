// The ELF file beside a hunk executable comes from wherever the executable came from; each reader of
// it must refuse any file without reading outside it, looping without end or reserving memory a
// count asks for. One harness per reader (VSL_FUZZ_READER), each asking its questions of what loaded.
#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

using namespace vsl::core;

// A few addresses from the input's own bytes and the ends of the address space.
template <class Ask>
void AskAround(std::span<const uint8_t> bytes, Ask ask)
{
    for (const uint32_t pc : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) ask(pc);
    for (size_t i = 0; i + 4 <= bytes.size() && i < 64; i += 4)
        ask((uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) | (uint32_t{bytes[i + 2]} << 8) | bytes[i + 3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
#if VSL_FUZZ_READER == 1
    DebugSymbols symbols;
    if (symbols.LoadFromElf(bytes) == symbols.symbols().empty()) __builtin_trap();
    AskAround(bytes, [&](uint32_t pc) { (void)symbols.ResolvePc(pc); });
#elif VSL_FUZZ_READER == 2
    DebugLines lines;
    if (lines.LoadFromElf(bytes) == lines.rows().empty()) __builtin_trap();
    AskAround(bytes, [&](uint32_t pc) {
        (void)lines.ResolveLine(pc);
        (void)lines.RowEnd(pc % (lines.rows().size() + 1));
    });
    for (size_t i = 0; i < lines.files().size() && i < 4; ++i) {
        (void)lines.ResolveLineToAddresses(lines.files()[i], 1, true, 25);
        (void)lines.LinesWithCode(lines.files()[i]);
    }
#elif VSL_FUZZ_READER == 3
    DebugFrame frames;
    if (frames.LoadFromElf(bytes) == frames.fdes().empty()) __builtin_trap();
    for (size_t i = 0; i < frames.fdes().size() && i < 8; ++i) {
        CfiRow row;
        (void)frames.ResolveRow(frames.fdes()[i].start + frames.fdes()[i].range / 2, row);
    }
    AskAround(bytes, [&](uint32_t pc) {
        CfiRow row;
        (void)frames.ResolveRow(pc, row);
    });
#elif VSL_FUZZ_READER == 4
    DebugInline inlines;
    if (inlines.LoadFromElf(bytes) == inlines.depths().empty()) __builtin_trap();
    if (!inlines.depths().empty() && !inlines.depths()[0].empty())
        (void)inlines.ResolveInlineLevels(inlines.depths()[0][0].low);
    AskAround(bytes, [&](uint32_t pc) { (void)inlines.ResolveInlineStack(pc); });
#elif VSL_FUZZ_READER == 5
    // The first four bytes give the ELF's length; the executable follows it.
    if (size < 4) return 0;
    const size_t elfSize = std::min<size_t>(size - 4, (size_t{data[0]} << 24) | (size_t{data[1]} << 16) |
                                                          (size_t{data[2]} << 8) | data[3]);
    ElfHunkMap map;
    std::string error;
    const bool built = map.BuildFromBytes(bytes.subspan(4, elfSize), bytes.subspan(4 + elfSize), error);
    if (built == map.sections.empty() || (!built && error.empty())) __builtin_trap();
    std::vector<AmigaSegment> segments;
    for (size_t k = 0; k < map.sections.size(); ++k) segments.push_back({uint32_t(0x1000 * (k + 1)), 0});
    (void)map.Relocate(segments, error);
    AskAround(bytes, [&](uint32_t pc) {
        (void)map.ToRuntime(pc);
        (void)map.ToLink(pc);
    });
    (void)map.DescribeSections();
    (void)map.AddSymbolFileArgs();
    (void)map.QOffsetsReply();
#endif
    return 0;
}
