/*
 * Turns the debugger's snapshot structs into JSON objects, using the member names as keys.
 * nlohmann/json finds these to_json overloads by argument-dependent lookup, so they have to stay
 * in the namespace of their types. Containers are encoded element by element through the same
 * lookup: a frame timeline reaches the TimelineSpan overload and a CIA snapshot the RegisterRow
 * one.
 */
#include "core/debug/DebugSnapshots.h"

#include <nlohmann/json.hpp>

namespace vsl::core::debug {

namespace {

// Keeps the key present with null for an unknown value, so a reader can tell it from a register
// that holds 0.
nlohmann::json OptionalNumber(const std::optional<uint32_t>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

const char* TimelineKindName(uint8_t kind)
{
    // Indexed by the TimelineKind values, so the order must match that enum. Kind 3 gives
    // "copper"; 6 and above give "unknown" instead of reading past the table, and a new kind needs
    // both a name and a higher bound.
    static const char* const kNames[] = {"cpu", "dma", "idle", "copper", "blit", "break"};
    return kind < 6 ? kNames[kind] : "unknown";
}

}  // namespace

void to_json(nlohmann::json& j, const CpuRegisterSnapshot& s)
{
    j = {{"d", s.d},
         {"a", s.a},
         {"pc", s.pc},
         {"sr", s.sr},
         {"trace", s.trace},
         {"supervisor", s.supervisor},
         {"x", s.x},
         {"n", s.n},
         {"z", s.z},
         {"v", s.v},
         {"c", s.c},
         {"usp", OptionalNumber(s.usp)},
         {"ssp", OptionalNumber(s.ssp)}};
}

void to_json(nlohmann::json& j, const RegisterRow& r)
{
    j = {{"address", r.address}, {"offset", r.offset}, {"value", r.value},   {"mask", r.mask},
         {"size", r.size},       {"name", r.name},     {"access", r.access}, {"description", r.description}};
}

void to_json(nlohmann::json& j, const CopperRow& r)
{
    j = {{"lRef", r.lRef},
         {"address", r.address},
         {"word1", r.word1},
         {"word2", r.word2},
         {"list", r.list},
         {"operation", r.operation},
         {"registerOffset", r.registerOffset}};
}

void to_json(nlohmann::json& j, const TimelineSpan& s)
{
    // The kind goes out as a word, while the L-Refs stay plain numbers with the end exclusive.
    j = {{"kind", TimelineKindName(s.kind)},
         {"startLRef", s.startLRef},
         {"endLRef", s.endLRef},
         {"id", s.id},
         {"label", s.label},
         {"openStart", s.openStart},
         {"openEnd", s.openEnd}};
}

void to_json(nlohmann::json& j, const DemoTimingSnapshot& s)
{
    j = {{"available", s.available},
         {"fps", s.fps},
         {"idlePercent", s.idlePercent},
         {"totalCycles", s.totalCycles},
         {"idleCycles", s.idleCycles}};
}

void to_json(nlohmann::json& j, const FrameTimelineSnapshot& s)
{
    j = {{"frameStart", s.frameStart},
         {"frameCycles", s.frameCycles},
         {"lines", s.lines},
         {"cyclesPerLine", s.cyclesPerLine},
         {"partial", s.partial},
         {"visibleCycles", s.visibleCycles},
         {"spans", s.spans}};
}

void to_json(nlohmann::json& j, const DmaStatsSnapshot& s)
{
    // counts becomes an array of ten numbers, and scanlines an array holding one such array per
    // entry.
    j = {{"counts", s.counts},
         {"scanlines", s.scanlines},
         {"maxSlots", s.maxSlots},
         {"recordedSlots", s.recordedSlots},
         {"partial", s.partial}};
}

void to_json(nlohmann::json& j, const CiaRegisterSnapshot& s)
{
    j = {{"a", s.a}, {"b", s.b}};
}

}  // namespace vsl::core::debug
