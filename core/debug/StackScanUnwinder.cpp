#include "core/debug/StackScanUnwinder.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

bool ReadStackLong(const StackScanInputs& inputs, uint32_t address, uint32_t& value)
{
    uint16_t high = 0, low = 0;
    if (!inputs.readWord(address, high) || !inputs.readWord(address + 2, low)) return false;
    value = uint32_t(high) << 16 | low;
    return true;
}

UnwoundFrame Frame(const StackScanInputs& inputs, uint32_t pc, uint32_t sp, uint32_t cfa)
{
    UnwoundFrame frame;
    frame.pc = pc;
    frame.sp = sp;
    frame.cfa = cfa;
    if (inputs.functionAt) {
        if (const auto function = inputs.functionAt(pc)) frame.function = function->second;
    }
    return frame;
}

}  // namespace

bool StackScanUnwinder::CallBefore(const StackScanInputs& inputs, uint32_t returnAddress,
                                   std::optional<uint32_t>& target)
{
    target.reset();
    if ((returnAddress & 1) != 0 || returnAddress < 6) return false;
    uint16_t word = 0;
    // Two bytes: BSR.B, JSR (An).
    if (inputs.readWord(returnAddress - 2, word)) {
        const uint8_t displacement = word & 0xFF;
        if ((word & 0xFF00) == 0x6100 && displacement != 0 && displacement != 0xFF) {
            target = returnAddress + static_cast<uint32_t>(static_cast<int8_t>(displacement));
            return true;
        }
        if ((word & 0xFFF8) == 0x4E90) return true;
    }
    // Four bytes: BSR.W, JSR d16(An), d8(An,Xn), abs.W, d16(PC), d8(PC,Xn).
    uint16_t extension = 0;
    if (inputs.readWord(returnAddress - 4, word) && inputs.readWord(returnAddress - 2, extension)) {
        const auto displacement = static_cast<uint32_t>(static_cast<int16_t>(extension));
        if (word == 0x6100) {
            target = returnAddress - 2 + displacement;
            return true;
        }
        if ((word & 0xFFF0) == 0x4EA0 && (word & 0xF) >= 8) return true;  // d16(An), d8(An,Xn)
        if (word == 0x4EB8) {
            target = displacement;
            return true;
        }
        if (word == 0x4EBA) {
            target = returnAddress - 2 + displacement;
            return true;
        }
        if (word == 0x4EBB) return true;
    }
    // Six bytes: JSR abs.L.
    uint32_t absolute = 0;
    if (inputs.readWord(returnAddress - 6, word) && word == 0x4EB9 &&
        ReadStackLong(inputs, returnAddress - 4, absolute)) {
        target = absolute;
        return true;
    }
    return false;
}

UnwindResult StackScanUnwinder::Unwind(const StackScanInputs& inputs)
{
    UnwindResult result;
    if (!inputs.readWord) {
        result.stop = UnwindStop::NoDebugInfo;
        result.stopAddress = inputs.pc;
        return result;
    }
    const uint32_t sp = inputs.registers[15];
    result.frames.push_back(Frame(inputs, inputs.pc, sp, sp));
    uint32_t at = sp & ~1u;
    uint32_t lastFrameAt = at;
    while (true) {
        if (static_cast<int>(result.frames.size()) >= inputs.maxFrames) {
            result.stop = UnwindStop::FrameLimit;
            result.stopAddress = result.frames.back().pc;
            return result;
        }
        if (at - lastFrameAt > inputs.maxGap || at < lastFrameAt) {
            result.stop = UnwindStop::TrailLost;
            result.stopAddress = lastFrameAt;
            return result;
        }
        uint32_t candidate = 0;
        if (!ReadStackLong(inputs, at, candidate)) {
            result.stop = UnwindStop::EndOfStack;
            result.stopAddress = at;
            return result;
        }
        std::optional<uint32_t> target;
        bool accepted = CallBefore(inputs, candidate, target);
        if (accepted && target && inputs.functionAt) {
            // A call that names its target must have entered the function the frame below runs in.
            const auto callee = inputs.functionAt(result.frames.back().pc);
            if (callee) accepted = *target == callee->first;
        }
        if (accepted) {
            result.frames.back().cfa = at + 4;
            result.frames.push_back(Frame(inputs, candidate, at + 4, at + 4));
            lastFrameAt = at + 4;
            at += 4;
        } else {
            at += 2;
        }
    }
}

std::string DescribeUnwindStop(const UnwindResult& result, const std::string& regionName)
{
    const std::string place = regionName.empty() ? fmt::format("${:08X}", result.stopAddress)
                                                 : fmt::format("${:08X} ({})", result.stopAddress, regionName);
    switch (result.stop) {
    case UnwindStop::EndOfStack: return "end of stack";
    case UnwindStop::NoCallFrameInfo: return "no CFI beyond " + place;
    case UnwindStop::NoDebugInfo: return "no debug info: load a program with a sibling .elf";
    case UnwindStop::TrailLost: return "stack trail lost at " + place;
    case UnwindStop::FrameLimit: return "frame limit reached at " + place;
    case UnwindStop::StackNotRising: return "stack pointer stopped rising at " + place;
    }
    return {};
}

}  // namespace vsl::core
