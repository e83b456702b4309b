/*
 * Both translations choose the same way, a relocated map first and the first segment otherwise, so
 * an address goes there and back by one rule. The two name lookups build on them and come out
 * empty when an address has no counterpart.
 */
#include "core/debug/SourceDebugContext.h"

#include "core/debug/DebugFrame.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"

namespace vsl::core {

bool SourceDebugContext::CanUnwind() const
{
    return frames != nullptr && !frames->fdes().empty() && (hunkMap != nullptr || !segments.empty());
}

std::optional<uint32_t> SourceDebugContext::ToLink(uint32_t runtime) const
{
    if (hunkMap != nullptr && hunkMap->relocated) return hunkMap->ToLink(runtime);
    if (segments.empty()) return std::nullopt;
    const AmigaSegment& first = segments.front();
    // Unsigned: an address below the segment wraps far beyond its size.
    const uint32_t offset = runtime - first.start;
    // With a segment at 0x20000 of size 0x1000, 0x20010 gives 0x10, while 0x1FFFC gives 0xFFFFFFFC
    // and is refused.
    if (offset >= first.size) return std::nullopt;
    return offset;
}

std::optional<uint32_t> SourceDebugContext::ToRuntime(uint32_t link) const
{
    if (hunkMap != nullptr && hunkMap->relocated) return hunkMap->ToRuntime(link);
    // The size itself is refused too, so the address one past the segment has no running
    // counterpart on this route.
    if (segments.empty() || link >= segments.front().size) return std::nullopt;
    return link + segments.front().start;
}

std::string SourceDebugContext::DataNameAt(uint32_t runtime) const
{
    if (symbols == nullptr) return {};
    const std::optional<uint32_t> link = ToLink(runtime);
    return link ? symbols->DataNameAt(*link) : std::string();
}

std::optional<uint32_t> SourceDebugContext::AddressOfName(const std::string& name) const
{
    const FunctionSymbol* symbol = symbols != nullptr ? symbols->FindByName(name) : nullptr;
    return symbol != nullptr ? ToRuntime(symbol->address) : std::nullopt;
}

}  // namespace vsl::core
