/*
 * Puts one frame's input into bytes at the end of a buffer and takes it back through a ByteReader.
 * Nothing in the bytes names a field, so both functions must keep the same order and widths.
 */
#include "core/debug/FrameInputCodec.h"

namespace vsl::core {

void WriteFrameInput(std::vector<uint8_t>& out, const FrameInput& input)
{
    // The fixed part is 17 bytes: four 2-byte fields, one button byte and two 4-byte counts. Two
    // held keys and one event make it 17 + 4 + 3 = 24.
    out.reserve(out.size() + 17 + 2 * input.heldKeys.size() + 3 * input.keyEvents.size());
    AppendLittle(out, input.joypad0, 2);
    AppendLittle(out, input.joypad1, 2);
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFF and the reader's cast to int16_t
    // gives -1 again.
    AppendLittle(out, static_cast<uint16_t>(input.mouseDx), 2);
    AppendLittle(out, static_cast<uint16_t>(input.mouseDy), 2);
    AppendLittle(out, input.mouseButtons, 1);
    AppendLittle(out, input.heldKeys.size(), 4);
    for (uint16_t key : input.heldKeys) AppendLittle(out, key, 2);
    AppendLittle(out, input.keyEvents.size(), 4);
    for (const KeyEvent& event : input.keyEvents) {
        AppendLittle(out, event.key, 2);
        AppendLittle(out, event.down ? 1 : 0, 1);
    }
}

bool ReadFrameInput(ByteReader& reader, FrameInput& input)
{
    input.joypad0 = reader.U16();
    input.joypad1 = reader.U16();
    input.mouseDx = static_cast<int16_t>(reader.U16());
    input.mouseDy = static_cast<int16_t>(reader.U16());
    input.mouseButtons = reader.U8();
    if (reader.Left() < 4) {
        reader.Fail();
        return false;
    }
    const uint32_t held = reader.U32();
    if (!reader.Ok()) return false;
    // Counts are checked against the bytes present before anything is sized by them.
    if (held > reader.Left() / 2) return false;
    input.heldKeys.clear();
    input.heldKeys.reserve(held);
    for (uint32_t i = 0; i < held; ++i) input.heldKeys.push_back(reader.U16());
    if (reader.Left() < 4) {
        reader.Fail();
        return false;
    }
    const uint32_t events = reader.U32();
    if (!reader.Ok()) return false;
    // Dividing the bytes left, not multiplying the count, cannot overflow; 10 bytes left admit 3
    // events.
    if (events > reader.Left() / 3) return false;
    input.keyEvents.clear();
    input.keyEvents.reserve(events);
    for (uint32_t i = 0; i < events; ++i) {
        KeyEvent event;
        event.key = reader.U16();
        event.down = reader.U8() != 0 ? 1 : 0;
        input.keyEvents.push_back(event);
    }
    return reader.Ok();
}

}  // namespace vsl::core
