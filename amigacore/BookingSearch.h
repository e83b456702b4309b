#pragma once
// The search through the chip bus's booking ring for a stretch of clocks one of whose slots is booked
// to a given user. The ring holds, for each clock in its place, the clock's number shifted left by 4
// with the user in the low 4 bits: a stretch's entries for one user are `first`, `first` + 16, ...

#include <cstdint>

namespace vsl::builtin {

// Whether any of the `count` entries from `entry` on is the one its place would hold for the user:
// entry[i] == first + 16 * i. On processors with AVX2 sixteen entries are looked at a step.
bool HoldsBooking(const uint64_t* entry, uint64_t count, uint64_t first);

// The same, one entry at a time, as processors without AVX2 look (and as the vector version ends).
bool HoldsBookingPortable(const uint64_t* entry, uint64_t count, uint64_t first);

}  // namespace vsl::builtin
