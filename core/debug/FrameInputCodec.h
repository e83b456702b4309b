#pragma once
// The stored form of one frame's input, shared by the frame history's byte form and the scenario
// file: joypad0, joypad1, mouseDx, mouseDy (2 bytes each), mouseButtons (1), then a 32-bit count of
// held keys and 2 bytes a key, then a 32-bit count of key events and 3 bytes an event (key, down);
// little-endian, records back to back with no length in front.

#include "core/debug/ByteReader.h"
#include "emulator/FrameInput.h"

#include <vector>

namespace vsl::core {

void WriteFrameInput(std::vector<uint8_t>& out, const FrameInput& input);

// Reads one record at the reader's cursor, replacing input's lists; false (input then unspecified)
// when the record is incomplete, a count promises more than the bytes left, or the reader had failed.
bool ReadFrameInput(ByteReader& reader, FrameInput& input);

}  // namespace vsl::core
