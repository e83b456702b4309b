#include "core/debug/StackScanUnwinder.h"

#include "core/debug/ExecReaders.h"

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

std::optional<M68kExceptionFrame> StackScanUnwinder::ExceptionAt(const StackScanInputs& inputs, uint32_t address,
                                                                 uint32_t pc)
{
    const std::optional<M68kExceptionFrame> frame =
        M68kExceptionFrame::Read(address, inputs.formatWords, inputs.readWord);
    // Code the interrupted flow ran: readable, and not the vector table.
    constexpr uint32_t kVectorTableBytes = 256 * 4;
    uint16_t code = 0;
    if (!frame || frame->pc - inputs.vectorBase < kVectorTableBytes || !inputs.readWord(frame->pc, code))
        return std::nullopt;
    const auto function = inputs.functionAt ? inputs.functionAt(pc) : std::nullopt;
    const auto handles = [&](int vector) {
        uint32_t handler = 0;
        if (!ReadStackLong(inputs, M68kExceptionFrame::VectorAddress(inputs.vectorBase, vector), handler) ||
            (handler & 1) != 0)
            return false;
        if (function) return function->first == handler;
        // Unknown code: a 68020's frame names its vector, which is enough (a handler's entry often
        // only pushes an address and jumps); the 68000's is taken in the first bytes of a handler.
        return frame->vector >= 0 || (pc >= handler && pc - handler < StackScanInputs::kHandlerReach);
    };
    constexpr int kFirstVector = 2, kLastVector = 47, kFirstReserved = 12, kLastReserved = 23;
    if (frame->vector >= 0) return frame->vector >= kFirstVector && handles(frame->vector) ? frame : std::nullopt;
    // The 68000's frame names no vector: any of the exceptions and interrupts may have built it.
    for (int vector = kFirstVector; vector <= kLastVector; ++vector) {
        if ((vector < kFirstReserved || vector > kLastReserved) && handles(vector)) return frame;
    }
    return std::nullopt;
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
    // Exception frames lie on the supervisor stacks only.
    bool onUserStack = !inputs.userStack.has_value();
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
        if (!onUserStack) {
            if (const std::optional<M68kExceptionFrame> exception = ExceptionAt(inputs, at, result.frames.back().pc)) {
                const M68kExceptionFrame& frame = *exception;
                onUserStack = frame.fromUser();
                const uint32_t flowSp = onUserStack ? *inputs.userStack : frame.end();
                result.frames.back().cfa = frame.end();
                result.frames.push_back(Frame(inputs, frame.pc, flowSp, flowSp));
                result.frames.back().interrupted = true;
                result.frames.back().vector = frame.vector;
                at = flowSp & ~1u;
                lastFrameAt = at;
                continue;
            }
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

std::string DescribeInterruption(const UnwoundFrame& frame)
{
    if (!frame.interrupted) return {};
    if (frame.vector < 0) return "interrupted by an exception";
    return fmt::format("interrupted by {} ({})", exec::VectorName(frame.vector), frame.vector);
}

}  // namespace vsl::core
