#pragma once

#include "emulator/Disassembler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// The live disassembly below the Disassembly window: a contiguous run of decoded instructions around
// one address (the program counter or an address the user went to), decoded once and kept, with branch
// arcs laid out as data, the rules by which it follows the program counter, and the back/forward history
// of navigation. The window draws from it and only turns its scroll requests into scrolling.
//
// 68000 instructions have variable length, so decoding runs forwards only: a rebuild looks for the
// farthest start before the target from which decoding lands exactly on it.
//
// Threading: UI thread only. Decoding happens on events (rebuild, extension, navigation), never per frame.
class DisassemblyCache {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr int kMaxEntries = 250;
    static constexpr int kMaxDecodes = 300;
    static constexpr uint32_t kLookBack = 128;
    static constexpr int kAlignSteps = 80;
    static constexpr int kExtendAlignSteps = 200;
    static constexpr int kExtendRows = 64;

    struct Instruction {
        uint32_t address = 0;
        uint32_t nextAddress = 0;
        std::string text;
        std::string bytes;
        bool sectionEnd = false;  // RTS, RTE, BRA, JMP and the like end a run of code
        bool isBranch = false;    // a relative branch (BRA, BSR, Bcc, DBcc)
        bool conditional = false;
        uint32_t branchTarget = 0;
        int32_t targetIndex = -1;  // cache index of the branch target, -1 when not cached
        int32_t lane = 0;          // arc column lane, 0 nearest the addresses
    };

    explicit DisassemblyCache(Disassembler::Source source);

    // --- The cache
    bool DecodeAlignsTo(uint32_t from, uint32_t to, int maxSteps) const;
    void RebuildDisasmCache(uint32_t target);
    void ExtendCacheUp(int count);
    void ExtendCacheDown(int count);
    void Clear();
    const std::vector<Instruction>& Entries() const { return m_cache; }
    uint32_t AnchorAddress() const { return m_anchorAddress; }
    int32_t AnchorIndex() const { return m_anchorIndex; }
    int32_t MaxLane() const { return m_maxLane; }
    // Index of the first entry at exactly this address, -1 when none.
    int32_t IndexOf(uint32_t address) const;

    // --- Following the program counter
    // A paused frame: shows the program counter `pc`; `debugBreak` is a stop at a breakpoint or watch.
    void FollowPaused(uint32_t pc, bool debugBreak);
    // The first frame of a free run: freezes the cache around the last followed program counter.
    void LatchRun();
    // "Go to PC".
    void GoToPc(uint32_t pc);

    // --- Navigation
    int32_t NavigateToAddress(uint32_t address, bool recordHistory);
    bool CanGoBack() const { return !m_backStack.empty(); }
    bool CanGoForward() const { return !m_forwardStack.empty(); }
    void Back(uint32_t shownPc);
    void Forward(uint32_t shownPc);
    bool NavActive() const { return m_navActive; }
    // The address the view was moved to; meaningful while NavActive.
    uint32_t NavAddress() const { return m_navAddress; }
    uint32_t FollowAddress() const { return m_followAddress; }

    // --- Scroll requests for the window (each read-and-clear)
    struct ScrollRequest {
        bool toAnchor = false;       // scroll the program-counter row into place
        bool ensureVisible = false;  // only when it is near an edge
        bool center = false;         // to 0.4 of the height
        bool movedForward = true;    // else to 0.75 (forward) or 0.25 (backward)
        int32_t targetIndex = -1;    // a navigated row to scroll to 0.4, -1 none
        int32_t pendingRows = 0;     // rows inserted above the view
    };
    ScrollRequest TakeScrollRequest();

private:
    Instruction MakeInstruction(uint32_t address, Disassembler::Line& line) const;
    void AnalyzeBranches();
    uint32_t CurrentPosition() const { return m_navActive ? m_navAddress : m_followAddress; }

    Disassembler m_disassembler;
    std::vector<Instruction> m_cache;
    uint32_t m_anchorAddress = kNone;
    int32_t m_anchorIndex = -1;
    int32_t m_maxLane = -1;
    bool m_scrollToAnchor = false;
    bool m_ensureAnchorVisible = false;
    bool m_centerOnScroll = false;
    bool m_movedForward = true;
    int32_t m_pendingScrollRows = 0;
    bool m_navActive = false;
    uint32_t m_navAddress = 0;
    uint32_t m_followAddress = kNone;
    std::vector<uint32_t> m_backStack;
    std::vector<uint32_t> m_forwardStack;
    int32_t m_scrollTargetIndex = -1;
    bool m_scrollTargetPending = false;
};

}  // namespace vsl::core
