#include "core/debug/StackUnwinder.h"

namespace vsl::core {

namespace {

constexpr uint32_t kStackPointer = 15;
constexpr uint32_t kLastRegister = 15;
constexpr uint32_t kReturnColumn = 24;

// The function, file and line of a physical frame at a link-time address, with the frames of the
// inlined calls active there placed before it, innermost first.
void AppendFrames(const UnwindInputs& inputs, uint32_t link, UnwoundFrame physical, std::vector<UnwoundFrame>& frames)
{
    if (inputs.symbols != nullptr)
        if (const FunctionSymbol* symbol = inputs.symbols->ResolvePc(link)) physical.function = symbol->name;
    if (inputs.lines != nullptr)
        if (const std::optional<SourceLocation> location = inputs.lines->ResolveLine(link)) {
            physical.file = location->path;
            physical.line = location->line;
        }
    const std::vector<DebugInline::InlineLevel> levels =
        inputs.inlines != nullptr ? inputs.inlines->ResolveInlineLevels(link) : std::vector<DebugInline::InlineLevel>();
    if (levels.size() < 2) {
        frames.push_back(std::move(physical));
        return;
    }
    // The frame at level i is where level i + 1 was called from, when that call site is recorded.
    const auto callSite = [&](size_t level, UnwoundFrame& frame) {
        const DebugInline::InlineLevel& inner = levels[level + 1];
        if (!inner.hasCallSite || inputs.lines == nullptr) return;
        if (const std::optional<std::string> path = inputs.lines->ResolveUnitFile(inner.lineUnit, inner.callFile)) {
            frame.file = *path;
            frame.line = inner.callLine;
        }
    };
    for (size_t level = levels.size() - 1; level >= 1; --level) {
        UnwoundFrame frame = physical;
        frame.function = levels[level].name;
        frame.inlined = true;
        if (level + 1 < levels.size()) callSite(level, frame);
        frames.push_back(std::move(frame));
    }
    physical.function = levels[0].name;
    callSite(0, physical);
    frames.push_back(std::move(physical));
}

}  // namespace

UnwindResult StackUnwinder::Unwind(const UnwindInputs& inputs)
{
    UnwindResult result;
    result.stopAddress = inputs.pc;
    if (inputs.frames == nullptr || inputs.frames->fdes().empty() || !inputs.readLong || !inputs.toLink) {
        result.stop = UnwindStop::NoDebugInfo;
        return result;
    }
    std::array<uint32_t, 16> registers = inputs.registers;
    if (inputs.frameLimit == 0) {
        result.stop = UnwindStop::FrameLimit;
        return result;
    }
    uint32_t pc = inputs.pc;
    uint32_t lookup = inputs.pcIsReturn ? inputs.pc - 2 : inputs.pc;
    for (;;) {
        const std::optional<uint32_t> link = inputs.toLink(lookup);
        CfiRow row;
        if (!link || !inputs.frames->ResolveRow(*link, row) || row.cfaRegister > kLastRegister) {
            // A caller in the program whose code has no call-frame information (the start-up code)
            // is still a frame: its symbol and line name it, and the walk ends there.
            if (link && (!result.frames.empty() || inputs.pcIsReturn)) {
                UnwoundFrame outermost;
                outermost.pc = pc;
                outermost.sp = registers[kStackPointer];
                AppendFrames(inputs, *link, std::move(outermost), result.frames);
            }
            result.stop = UnwindStop::NoCallFrameInfo;
            return result;
        }
        const uint32_t cfa = registers[row.cfaRegister] + uint32_t(row.cfaOffset);
        UnwoundFrame physical;
        physical.pc = pc;
        physical.sp = registers[kStackPointer];
        physical.cfa = cfa;
        physical.callFrameInfo = true;
        AppendFrames(inputs, *link, std::move(physical), result.frames);

        std::array<uint32_t, 16> caller = registers;
        bool lost = false;
        for (uint32_t column = 0; column <= kLastRegister; ++column) {
            const CfiRow::RegisterRule& rule = row.rules[column];
            switch (rule.kind) {
            case CfiRow::Rule::ValOffset: caller[column] = cfa + uint32_t(rule.offset); break;
            case CfiRow::Rule::Register:
                if (rule.reg <= kLastRegister) caller[column] = registers[rule.reg];
                break;
            case CfiRow::Rule::Offset: {
                uint32_t value = 0;
                if (inputs.readLong(cfa + uint32_t(rule.offset), value))
                    caller[column] = value;
                else
                    lost = true;
                break;
            }
            default: break;
            }
        }
        if (lost) {
            result.stop = UnwindStop::TrailLost;
            return result;
        }
        const CfiRow::RegisterRule& returnRule = row.rules[std::min(row.returnAddressColumn, kReturnColumn)];
        if (returnRule.kind != CfiRow::Rule::Offset) {
            result.stop = UnwindStop::EndOfStack;
            return result;
        }
        uint32_t returnAddress = 0;
        if (!inputs.readLong(cfa + uint32_t(returnRule.offset), returnAddress)) {
            result.stop = UnwindStop::TrailLost;
            return result;
        }
        if (returnAddress == 0) {
            result.stop = UnwindStop::EndOfStack;
            result.stopAddress = 0;
            return result;
        }
        if ((returnAddress & 1) != 0) {
            result.stop = UnwindStop::TrailLost;
            result.stopAddress = returnAddress;
            return result;
        }
        caller[kStackPointer] = cfa;
        if (!(registers[kStackPointer] < cfa)) {
            result.stop = UnwindStop::StackNotRising;
            return result;
        }
        registers = caller;
        if (result.frames.size() >= inputs.frameLimit) {
            result.stop = UnwindStop::FrameLimit;
            result.stopAddress = returnAddress;
            return result;
        }
        result.stopAddress = returnAddress;
        pc = returnAddress;
        // A call's return address may be the first byte of the next function or line: the call
        // itself is looked up.
        lookup = returnAddress - 2;
    }
}

}  // namespace vsl::core
