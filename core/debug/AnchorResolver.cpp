#include "core/debug/AnchorResolver.h"

#include <fmt/format.h>

namespace vsl::core {

const char* ToString(ResolveState state)
{
    switch (state) {
    case ResolveState::Unresolved: return "unresolved";
    case ResolveState::Resolved: return "resolved";
    case ResolveState::NotFound: return "not found";
    case ResolveState::Ambiguous: return "ambiguous";
    case ResolveState::VerifyMismatch: return "verify mismatch";
    case ResolveState::Invalid: return "invalid";
    }
    return "?";
}

std::vector<uint32_t> AnchorResolver::FindPattern(const BytePattern& pattern, const ArMemoryAccess& memory,
                                                  uint64_t maxHits)
{
    std::vector<uint32_t> hits;
    if (pattern.Empty() || maxHits == 0) return hits;
    size_t fixed = 0;
    while (fixed < pattern.Size() && pattern.mask[fixed] == 0) ++fixed;
    const bool hasFixed = fixed < pattern.Size();
    for (const ArMemoryAccess::Region& region : memory.Regions()) {
        if (region.data == nullptr || region.size < pattern.Size()) continue;
        const uint64_t last = uint64_t(region.size) - pattern.Size();
        for (uint64_t at = 0; at <= last; ++at) {
            if (hasFixed && region.data[at + fixed] != pattern.bytes[fixed]) continue;
            if (!pattern.MatchesAt(region.data + at)) continue;
            hits.push_back(uint32_t(region.base + at));
            if (hits.size() >= maxHits) return hits;
        }
    }
    return hits;
}

ResolveResult AnchorResolver::Resolve(const Anchor& anchor, const ArMemoryAccess& memory,
                                      const std::vector<AmigaSegment>& segments, const BytePattern& verify)
{
    ResolveResult result;
    const auto fail = [&result](ResolveState state, std::string message) {
        result.state = state;
        result.address = 0;
        result.message = std::move(message);
        return result;
    };
    uint32_t address = 0;
    uint32_t check = 0;
    switch (anchor.kind) {
    case AnchorKind::Absolute: address = check = anchor.addr; break;
    case AnchorKind::Seglist: {
        if (anchor.seg < 0 || size_t(anchor.seg) >= segments.size()) {
            if (segments.empty())
                return fail(ResolveState::NotFound, "no AmigaDOS process running (seglist unavailable)");
            return fail(ResolveState::NotFound,
                        fmt::format("segment {} of {} does not exist", anchor.seg, segments.size()));
        }
        const AmigaSegment& segment = segments[size_t(anchor.seg)];
        if (anchor.offset >= segment.size)
            return fail(ResolveState::NotFound, fmt::format("offset ${:X} is past the end of segment {} (${:X})",
                                                            anchor.offset, anchor.seg, segment.size));
        address = check = segment.start + anchor.offset;
        break;
    }
    case AnchorKind::Signature:
    case AnchorKind::Operand: {
        if (anchor.pattern.Empty()) return fail(ResolveState::Invalid, "anchor has no pattern");
        if (anchor.kind == AnchorKind::Operand) {
            if (anchor.operandSize != 2 && anchor.operandSize != 4)
                return fail(ResolveState::Invalid, "operand size must be 2 or 4");
            if (anchor.operandAt < 0 ||
                uint64_t(anchor.operandAt) + uint64_t(anchor.operandSize) > anchor.pattern.Size())
                return fail(ResolveState::Invalid, "operand lies outside the pattern");
        }
        const std::vector<uint32_t> hits = FindPattern(anchor.pattern, memory, 2);
        if (hits.empty()) return fail(ResolveState::NotFound, "pattern not found in memory");
        if (hits.size() > 1)
            return fail(
                ResolveState::Ambiguous,
                fmt::format("pattern matches at ${:08X} and ${:08X} (at least) - lengthen it", hits[0], hits[1]));
        check = hits[0];
        if (anchor.kind == AnchorKind::Signature) {
            address = uint32_t(hits[0] + uint32_t(anchor.targetOffset));
        } else {
            const uint32_t at = uint32_t(hits[0] + uint32_t(anchor.operandAt));
            bool readable = false;
            if (anchor.operandSize == 4) {
                address = memory.ReadLong(at, &readable);
            } else {
                address = uint32_t(int32_t(int16_t(memory.ReadWord(at, &readable))));
            }
            if (!readable) return fail(ResolveState::NotFound, fmt::format("operand at ${:08X} is unmapped", at));
        }
        break;
    }
    default: return fail(ResolveState::Invalid, "anchor has no pattern");
    }
    result.address = address;
    if (!verify.Empty()) {
        std::vector<uint8_t> found(verify.Size());
        if (memory.Read(check, found.data(), found.size(), nullptr) != found.size()) {
            result.state = ResolveState::VerifyMismatch;
            result.message = fmt::format("cannot read the {} verify byte(s) at ${:08X}", verify.Size(), check);
            return result;
        }
        if (!verify.MatchesAt(found.data())) {
            std::string text;
            for (uint8_t b : found) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", b);
            result.state = ResolveState::VerifyMismatch;
            result.message = fmt::format("expected [{}] at ${:08X}, found [{}]", verify.ToString(), check, text);
            return result;
        }
    }
    result.state = ResolveState::Resolved;
    return result;
}

}  // namespace vsl::core
