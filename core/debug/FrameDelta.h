#pragma once
// The byte-difference codec of the frame history and the thumbnails: a state is kept as the records
// that turn the previous state into it. Both sides know the buffers' size; the stream carries no size,
// header or checksum. Each record is LEB128 skip, LEB128 length, then that many literal bytes; up to
// seven equal bytes ride inside a literal, eight end it, and equal bytes at the end get no record.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::core {

// Appends to out (not cleared: callers clear it and keep its capacity) the delta that turns the size
// bytes of base into those of target.
void EncodeDelta(const uint8_t* base, const uint8_t* target, size_t size, std::vector<uint8_t>& out);

// The same delta as EncodeDelta, taken in the same pass that brings base up to target: only the bytes
// that differ are written into base, so a history keeps its newest state without copying it whole.
void EncodeDeltaUpdating(uint8_t* base, const uint8_t* target, size_t size, std::vector<uint8_t>& out);

// The same delta as EncodeDeltaUpdating for buffers known to be equal outside `ranges` (count pairs of
// offset and length, in rising order, not overlapping): only the bytes inside them are compared, and
// the delta comes out byte for byte as the whole comparison's would.
void EncodeDeltaUpdatingRanges(uint8_t* base, const uint8_t* target, size_t size, const uint64_t* ranges, size_t count,
                               std::vector<uint8_t>& out);

// Applies a delta in place: buffer holds the base on entry and the target on success. False for a
// cut-off or over-long number, or a record reaching past bufferSize or past the input; the records
// applied before the failure stay, so a caller treats the buffer as lost.
bool DecodeDelta(const uint8_t* delta, size_t deltaSize, uint8_t* buffer, size_t bufferSize);

}  // namespace vsl::core
