// The scrubber's flame frames from a shadow stack kept on the traced A7, and the tooltip of a band,
// over made-up spans with the figures of their worked cases; then over the debug information fixture
// built by Debian's 68000 cross compiler: the inline levels a traced PC opens are the chain
// addr2line -f -i prints for it, and the tooltip's source line is addr2line's file and line.
#include "core/debug/ShadowStackFlame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/FunctionBandTooltip.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vsl::core::CallFrame;
using vsl::core::FrameActivity;
using vsl::core::FunctionBandTooltip;
using vsl::core::ShadowStackFlame;

// One traced instruction: its span is [index x 10, index x 10 + 10).
struct Step {
    uint32_t pc;
    uint32_t a7;
};

std::vector<FrameActivity::CpuSpan> Spans(const std::vector<Step>& steps)
{
    std::vector<FrameActivity::CpuSpan> spans;
    for (size_t i = 0; i < steps.size(); ++i) {
        FrameActivity::CpuSpan span;
        span.start = static_cast<uint32_t>(i * 10);
        span.end = span.start + 10;
        span.pc = steps[i].pc;
        span.a7 = steps[i].a7;
        span.index = static_cast<int32_t>(i);
        spans.push_back(span);
    }
    return spans;
}

using Frame = std::tuple<uint32_t, std::string, uint32_t, uint32_t>;  // depth, name, start, end

std::vector<Frame> Frames(const ShadowStackFlame& flame)
{
    std::vector<Frame> frames;
    for (const CallFrame& f : flame.Frames()) {
        EXPECT_EQ(f.address, 0u);
        frames.emplace_back(f.depth, f.name, f.startLRef, f.endLRef);
    }
    return frames;
}

// PCs by the function (and its inline chain) they lie in; 0x9000 lies in none.
ShadowStackFlame::ScopesAt MadeUpScopes()
{
    return [](uint32_t pc) -> std::vector<std::string> {
        switch (pc & 0xFF00) {
        case 0x1000: return {"F"};
        case 0x2000: return {"G"};
        case 0x3000: return {"F", "H"};
        case 0x3100: return {"F", "H", "K"};
        default: return {};
        }
    };
}

TEST(ShadowStackFlameTest, FramesFollowTheStackPointer)
{
    constexpr uint32_t F = 0x1000, G = 0x2000, FH = 0x3000, FHK = 0x3100, Out = 0x9000;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Frame> frames;
        uint32_t maxDepth;
    } cases[] = {
        {"same A7 throughout: G replaces F at depth 0",
         {{F, 0x1000}, {F, 0x1000}, {G, 0x1000}, {F, 0x1000}},
         {{0, "F", 0, 20}, {0, "G", 20, 30}, {0, "F", 30, 40}},
         0},
        {"a call to G four bytes down and its return",
         {{F, 0x1000}, {G, 0x0FFC}, {G, 0x0FF0}, {F, 0x1000}},
         {{0, "F", 0, 40}, {1, "G", 10, 30}},
         1},
        {"code outside every function splits F",
         {{F, 0x1000}, {Out, 0x1000}, {F, 0x1000}},
         {{0, "F", 0, 10}, {0, "F", 20, 30}},
         0},
        {"F recursing into itself stays one frame",
         {{F, 0x1000}, {F, 0x0FFC}, {F, 0x0FF8}, {F, 0x1000}},
         {{0, "F", 0, 40}},
         0},
        {"inlined H and K open below F; back in F's own code closes them",
         {{F, 0x1000}, {FH, 0x1000}, {FHK, 0x1000}, {F, 0x1000}},
         {{0, "F", 0, 40}, {1, "H", 10, 30}, {2, "K", 20, 30}},
         2},
        {"a call from inlined code sits below the function, not below the inline level",
         {{FH, 0x1000}, {G, 0x0FFC}, {FH, 0x1000}},
         {{0, "F", 0, 30}, {1, "H", 0, 10}, {1, "G", 10, 20}, {1, "H", 20, 30}},
         1},
        {"G left and entered again gets a new frame",
         {{F, 0x1000}, {G, 0x0FFC}, {F, 0x1000}, {G, 0x0FFC}},
         {{0, "F", 0, 40}, {1, "G", 10, 20}, {1, "G", 30, 40}},
         1},
    };
    for (const Case& c : cases) {
        ShadowStackFlame flame;
        flame.Build(Spans(c.steps), MadeUpScopes());
        EXPECT_EQ(Frames(flame), c.frames) << c.what;
        EXPECT_EQ(flame.MaxDepth(), c.maxDepth) << c.what;
    }
    // No way to name a PC, or no spans: no frames.
    ShadowStackFlame flame;
    flame.Build(Spans({{F, 0x1000}}), nullptr);
    EXPECT_TRUE(flame.Frames().empty());
    flame.Build({}, MadeUpScopes());
    EXPECT_TRUE(flame.Frames().empty());
    EXPECT_EQ(flame.MaxDepth(), 0u);
}

TEST(ShadowStackFlameTest, TwelveNestedCallsReachDepthEleven)
{
    std::vector<Step> steps;
    for (uint32_t d = 0; d < 12; ++d) steps.push_back({0x100u * d, 0x1000 - 4 * d});
    ShadowStackFlame flame;
    flame.Build(Spans(steps), [](uint32_t pc) { return std::vector<std::string>{"f" + std::to_string(pc >> 8)}; });
    ASSERT_EQ(flame.Frames().size(), 12u);
    EXPECT_EQ(flame.MaxDepth(), 11u);
    EXPECT_EQ(flame.Frames().back().depth, 11u);
    EXPECT_EQ(flame.Frames().front().endLRef, 120u);
}

TEST(FunctionBandTooltipTest, SaysDepthSpanAndHiddenLevels)
{
    const CallFrame band{0x1234, 0x1300, 3, 0x00C0FFEE, "draw"};
    struct Case {
        int hidden, rows, total;
        const char* hiddenLine;
    } cases[] = {
        {0, 4, 4, ""},
        {2, 10, 12, "showing depths 2-11 of 12 \xe2\x80\x94 2 outer frames hidden"},
        {1, 10, 11, "showing depths 1-10 of 11 \xe2\x80\x94 1 outer frame hidden"},
    };
    for (const Case& c : cases) {
        const FunctionBandTooltip tip = FunctionBandTooltip::For(band, "main.c:12", c.hidden, c.rows, c.total);
        EXPECT_EQ(tip.name, "draw");
        EXPECT_EQ(tip.source, "main.c:12");
        EXPECT_EQ(tip.detail, "depth 3  |  $00C0FFEE  |  204 CCK  |  L0001234-L0001300");
        EXPECT_EQ(tip.hidden, c.hiddenLine);
    }
    EXPECT_EQ(FunctionBandTooltip::For({0, 0, 0, 0, ""}, "", 0, 1, 1).name, "<unresolved>");
    // Without a line table, or a PC the program's placement does not reach, no source line.
    EXPECT_EQ(FunctionBandTooltip::FromLineTable(nullptr, [](uint32_t pc) { return pc; })(0x10), "");
    vsl::core::DebugLines lines;
    EXPECT_EQ(FunctionBandTooltip::FromLineTable(&lines, [](uint32_t) { return std::optional<uint32_t>(); })(0x10), "");
}

// The fixture programs, linked with their code at address 0 (so a PC is its own link-time address).
const std::string kPrograms = VSL_DEBUGINFO_PROGRAMS;

std::string Basename(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The instruction addresses objdump disassembles in one function.
std::vector<uint32_t> InstructionsOf(const std::string& elf, const std::string& function)
{
    std::istringstream nm(vsl::testing::CommandOutput("m68k-linux-gnu-nm -S " + elf));
    uint32_t start = 0, size = 0;
    for (std::string line; std::getline(nm, line);) {
        std::istringstream cells(line);
        std::string address, length, type, name;
        if (cells >> address >> length >> type >> name && name == function) {
            start = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
            size = static_cast<uint32_t>(std::stoul(length, nullptr, 16));
        }
    }
    std::vector<uint32_t> pcs;
    if (size == 0) return pcs;
    char range[96];
    std::snprintf(range, sizeof range, " --start-address=0x%x --stop-address=0x%x ", start, start + size);
    std::istringstream dump(vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d" + std::string(range) + elf));
    static const std::regex kRow(R"(^\s*([0-9a-f]+):\t)");
    for (std::string line; std::getline(dump, line);) {
        std::smatch m;
        if (std::regex_search(line, m, kRow)) pcs.push_back(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
    }
    return pcs;
}

struct Peer {
    std::vector<std::string> functions;  // outermost first
    std::string location;                // "file:line" of the address itself, "" when unknown
};

// addr2line -a -f -i: per address its frames innermost first, each a function and a location.
std::map<uint32_t, Peer> Addr2line(const std::string& elf, const std::vector<uint32_t>& pcs)
{
    std::string command = "m68k-linux-gnu-addr2line -a -f -i -e " + elf;
    for (const uint32_t pc : pcs) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%x", pc);
        command += hex;
    }
    std::istringstream out(vsl::testing::CommandOutput(command));
    static const std::regex kLocation(R"(^(.*):(\d+)( \(discriminator \d+\))?$)");
    std::map<uint32_t, Peer> peers;
    uint32_t current = 0;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("0x", 0) == 0) {
            current = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
            peers[current];
            continue;
        }
        std::string location;
        std::getline(out, location);
        Peer& peer = peers[current];
        peer.functions.insert(peer.functions.begin(), line);
        std::smatch m;
        // The first frame printed is the innermost: where the address itself lies.
        if (peer.functions.size() == 1 && std::regex_match(location, m, kLocation) && m[2] != "0")
            peer.location = Basename(m[1]) + ":" + std::string(m[2]);
    }
    return peers;
}

TEST(ShadowStackFlamePeerTest, InlineLevelsAndSourceLinesAreAddr2linesOnes)
{
    if (!std::filesystem::exists(kPrograms + "/o2.elf")) GTEST_SKIP() << "no 68000 cross compiler";
    for (const char* build : {"o0", "o2"}) {
        const std::string elf = kPrograms + "/" + build + ".elf";
        vsl::core::DebugSymbols symbols;
        vsl::core::DebugLines lines;
        vsl::core::DebugInline inlines;
        ASSERT_TRUE(symbols.LoadFromElf(elf)) << elf;
        ASSERT_TRUE(lines.LoadFromElf(elf)) << elf;
        ASSERT_TRUE(inlines.LoadFromElf(elf)) << elf;
        const auto identity = [](uint32_t pc) { return std::optional<uint32_t>(pc); };
        const auto functionAt = [&](uint32_t pc) -> std::optional<std::pair<uint32_t, std::string>> {
            const vsl::core::FunctionSymbol* f = symbols.ResolvePc(pc);
            if (f == nullptr) return std::nullopt;
            return std::make_pair(f->address, f->name);
        };
        // main's instructions in order, all at one A7: the inlined calls are its only levels.
        const std::vector<uint32_t> pcs = InstructionsOf(elf, "main");
        ASSERT_GT(pcs.size(), 4u) << elf;
        std::vector<Step> steps;
        for (uint32_t pc : pcs) steps.push_back({pc, 0x8000});
        ShadowStackFlame flame;
        flame.Build(Spans(steps), ShadowStackFlame::FromDebugInfo(&inlines, identity, functionAt));
        const FunctionBandTooltip::SourceAt sourceAt = FunctionBandTooltip::FromLineTable(&lines, identity);
        const std::map<uint32_t, Peer> peers = Addr2line(elf, pcs);
        size_t deepest = 0;
        for (size_t i = 0; i < pcs.size(); ++i) {
            const Peer& peer = peers.at(pcs[i]);
            std::vector<std::string> ours;
            for (const CallFrame& f : flame.Frames())
                if (f.startLRef <= i * 10 && i * 10 < f.endLRef) ours.resize(f.depth + 1), ours[f.depth] = f.name;
            EXPECT_EQ(ours, peer.functions) << build << " at 0x" << std::hex << pcs[i];
            EXPECT_EQ(sourceAt(pcs[i]), peer.location) << build << " at 0x" << std::hex << pcs[i];
            deepest = std::max(deepest, peer.functions.size());
        }
        // The -O2 build inlines square_plus and wrap into main: three levels somewhere.
        if (std::string(build) == "o2") {
            EXPECT_EQ(deepest, 3u);
            EXPECT_EQ(flame.MaxDepth(), 2u);
        }
        // A call from main into fact, four bytes down, opens fact one level below main.
        const std::vector<uint32_t> fact = InstructionsOf(elf, "fact");
        ASSERT_FALSE(fact.empty());
        flame.Build(Spans({{pcs.front(), 0x8000}, {fact.front(), 0x7FFC}, {pcs.back(), 0x8000}}),
                    ShadowStackFlame::FromDebugInfo(&inlines, identity, functionAt));
        ASSERT_GE(flame.Frames().size(), 2u);
        EXPECT_EQ(flame.Frames()[0].name, "main");
        EXPECT_EQ(flame.Frames()[0].endLRef, 30u);
        EXPECT_EQ(flame.Frames()[1].name, "fact");
        EXPECT_EQ(flame.Frames()[1].depth, 1u);
    }
}

}  // namespace
