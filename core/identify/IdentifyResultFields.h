#pragma once
// Moves groups of fields into an identification result: a catalogue entry, the game database's
// answer, the demoscene production.
//
// Threading: plain functions over the records given; callers lock shared records themselves.

#include "core/identify/IdentifyResult.h"
#include "core/identify/TosecEntry.h"

namespace vsl::core {

class IdentifyResultFields {
public:
    IdentifyResultFields() = delete;

    // Writes every catalogue field (replacing what was there); a null entry changes nothing.
    // Leaves `identified`, `name` and the hashes to the caller.
    static void ApplyTosecEntry(IdentifyResult& result, const TosecEntry* entry);
    // Moves the game database's texts and pictures, and copies `identified` and `gameSearched`; the
    // source's moved fields are left empty.
    static void MoveScreenScraperFields(IdentifyResult& destination, IdentifyResult& source);
    // Moves the production's texts and sets the destination's `pouetFound`.
    static void MovePouetFields(IdentifyResult& destination, IdentifyResult& source);
};

}  // namespace vsl::core
