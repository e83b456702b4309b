#include "core/debug/ShadowStackFlame.h"

#include "core/debug/DebugInline.h"

#include <algorithm>

namespace vsl::core {

ShadowStackFlame::ScopesAt ShadowStackFlame::FromDebugInfo(const DebugInline* inlines, ToLink toLink,
                                                           FunctionAt functionAt)
{
    const bool haveInlines = inlines != nullptr && inlines->ScopeCount() > 0;
    return [inlines, haveInlines, toLink = std::move(toLink), functionAt = std::move(functionAt)](uint32_t pc) {
        std::vector<std::string> scopes;
        if (haveInlines && toLink) {
            if (const std::optional<uint32_t> link = toLink(pc)) scopes = inlines->ResolveInlineStack(*link);
        }
        if (scopes.empty() && functionAt) {
            if (const auto function = functionAt(pc)) scopes.push_back(function->second);
        }
        return scopes;
    };
}

void ShadowStackFlame::Clear()
{
    m_frames.clear();
    m_maxDepth = 0;
}

void ShadowStackFlame::Build(const std::vector<FrameActivity::CpuSpan>& spans, const ScopesAt& scopesAt)
{
    Clear();
    if (!scopesAt) return;
    struct Entry {
        std::string name;
        uint32_t a7 = 0;
    };
    std::vector<Entry> stack;
    // Per depth, the frame still being extended there (-1: none).
    std::vector<int> open;
    for (const FrameActivity::CpuSpan& span : spans) {
        const std::vector<std::string> scopes = scopesAt(span.pc);
        if (scopes.empty() || scopes.front().empty()) {
            stack.clear();
            open.assign(open.size(), -1);
            continue;
        }
        const std::string& name = scopes.front();
        // Returns: A7 back at or above the entry of a deeper function.
        while (!stack.empty() && span.a7 >= stack.back().a7 && stack.back().name != name) stack.pop_back();
        if (stack.empty() || stack.back().name != name) stack.push_back({name, span.a7});
        const auto openOrExtend = [&](size_t depth, const std::string& level) {
            if (open.size() <= depth) open.resize(depth + 1, -1);
            const int at = open[depth];
            if (at >= 0 && m_frames[static_cast<size_t>(at)].name == level) {
                m_frames[static_cast<size_t>(at)].endLRef = span.end;
                return;
            }
            m_frames.push_back({span.start, span.end, static_cast<uint32_t>(depth), 0, level});
            open[depth] = static_cast<int>(m_frames.size() - 1);
            m_maxDepth = std::max(m_maxDepth, static_cast<uint32_t>(depth));
        };
        for (size_t d = 0; d < stack.size(); ++d) openOrExtend(d, stack[d].name);
        for (size_t j = 1; j < scopes.size(); ++j) openOrExtend(stack.size() - 1 + j, scopes[j]);
        // A function left and entered again later gets a frame of its own.
        for (size_t d = stack.size() + scopes.size() - 1; d < open.size(); ++d) open[d] = -1;
    }
}

}  // namespace vsl::core
