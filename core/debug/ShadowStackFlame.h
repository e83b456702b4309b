#pragma once
// The flame presentation of one traced frame: the functions the CPU ran, each at its call depth, from
// the stack pointer A7 recorded with every instruction rather than from the call instructions. A
// shadow stack of (function, A7 at entry) follows the trace: a different function running with A7
// below the top entry's is a call one level deeper; an instruction whose A7 is back at or above an
// entry's returns out of every deeper one. The same function at any A7 (recursion included) continues
// its frame. Functions inlined into the one running open further levels below it. An instruction that
// names no function (outside the program, or between its symbols) empties the stack.
//
// Owned by whoever shows the bands; rebuilt once per new trace. UI thread only; no lock.

#include "core/debug/FrameActivity.h"
#include "core/debug/TraceCallBands.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

class DebugInline;

class ShadowStackFlame {
public:
    // The scopes active at a runtime PC, outermost first: the function holding it, then the calls
    // inlined into it; empty when no function does.
    using ScopesAt = std::function<std::vector<std::string>(uint32_t pc)>;
    using FunctionAt = std::function<std::optional<std::pair<uint32_t, std::string>>(uint32_t pc)>;
    using ToLink = std::function<std::optional<uint32_t>(uint32_t runtime)>;

    // The scopes of a PC as the program's debug information gives them: the inline scopes at its
    // link-time address when there are any (the function as the debug information names it, then its
    // inlined calls), else the function symbol holding it alone. inlines may be null; a PC toLink
    // places nowhere has no inline scopes.
    static ScopesAt FromDebugInfo(const DebugInline* inlines, ToLink toLink, FunctionAt functionAt);

    void Build(const std::vector<FrameActivity::CpuSpan>& spans, const ScopesAt& scopesAt);
    void Clear();
    // Depth 0 is the outermost; address is always 0; frames in order of creation; end exclusive.
    const std::vector<CallFrame>& Frames() const { return m_frames; }
    // The greatest depth of any frame (0 when there are none).
    uint32_t MaxDepth() const { return m_maxDepth; }

private:
    std::vector<CallFrame> m_frames;
    uint32_t m_maxDepth = 0;
};

}  // namespace vsl::core
