// Sprite DMA line by line against what it is asked to tell: whether the state the lines' DMA slots
// follow (each sprite's fetch state and start line) moved on in the line, as a comparison of that
// state before and after the line finds it. The sprite lists in chip RAM take every road of the
// fetch: a sprite shown and followed by another in the same list, one that starts on the first
// display line, one whose start and stop are the same line (it waits and never shows), one that
// starts above the display, a list that ends, and lines with the sprite DMA switched off; and an
// Agnus that forgets before every line which lines fetch no sprite fetches as that one does.
// Which sprites fetch on a line, all eight looked at together, against the rule for one sprite at a
// time: every state of each sprite, start lines on, beside and far from the line, and lines past
// what a start line can hold.

#include "amigacore/chips/agnus/Agnus.h"
#include "amigacore/chips/denise/Denise.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using vsl::builtin::Agnus;
using vsl::builtin::Denise;

struct SpriteEntry {
    int vstart, vstop;  // vstop == vstart: a pair that never shows
};

// Writes a sprite list at `at`: each entry's control words and its data lines, then the end pair.
uint32_t PutList(std::vector<uint8_t>& ram, uint32_t at, const std::vector<SpriteEntry>& entries)
{
    auto word = [&](uint16_t value) {
        ram[at] = static_cast<uint8_t>(value >> 8);
        ram[at + 1] = static_cast<uint8_t>(value);
        at += 2;
    };
    for (const SpriteEntry& e : entries) {
        word(static_cast<uint16_t>((e.vstart & 0xFF) << 8 | 0x40));
        word(static_cast<uint16_t>((e.vstop & 0xFF) << 8 | ((e.vstart >> 8) & 1) << 2 | ((e.vstop >> 8) & 1) << 1));
        for (int line = e.vstart; line < e.vstop; ++line) {
            word(static_cast<uint16_t>(0x8001 | line << 4));
            word(static_cast<uint16_t>(0x0FF0 ^ line));
        }
    }
    word(0);
    word(0);
    return at;
}

// Denise's sprite registers, as her fields show them.
template <typename Field>
void Keep(const std::string& name, const Field& field, Denise::SpriteLine& line)
{
    if constexpr (std::is_same_v<Field, std::array<uint16_t, 8>>) {
        if (name == "SPRPOS") line.pos = field;
        if (name == "SPRCTL") line.ctl = field;
        if (name == "SPRDATA") line.data = field;
        if (name == "SPRDATB") line.datb = field;
    } else if constexpr (std::is_same_v<Field, std::array<uint8_t, 8>>) {
        if (name == "SPRARMED") line.armed = field;
    }
}

TEST(SpriteFetch, TheFetchTellsWhetherTheStateTheSlotsFollowMovedOn)
{
    std::vector<uint8_t> ram(0x10000, 0);
    const std::vector<std::vector<SpriteEntry>> lists = {
        {{40, 50}, {60, 62}},  // shown, then another of the same list
        {{25, 30}},            // from the first display line
        {{80, 80}},            // start and stop the same: waits
        {{10, 20}, {100, 101}},
        {{299, 305}},                    // past line 255: the high bits
        {},                              // the end at once
        {{50, 51}, {51, 52}, {52, 60}},  // each starts on the line the one before stops
        {{200, 260}},
    };
    // `plain` forgets before every line which lines it found fetching no sprite (a visit of its fields
    // does, as a load's), so it looks at every sprite on every line: both must fetch alike.
    Agnus agnus, plain;
    Denise denise, plainDenise;
    for (Agnus* a : {&agnus, &plain}) {
        a->Reset();
        a->chipRam = vsl::builtin::ChipRam(ram.data(), static_cast<uint32_t>(ram.size()));
    }
    denise.Reset();
    plainDenise.Reset();
    auto point = [&](int s, uint32_t list) {
        for (Agnus* a : {&agnus, &plain}) {
            a->WriteRegister(0x120 + 4 * s, static_cast<uint16_t>(list >> 16));
            a->WriteRegister(0x122 + 4 * s, static_cast<uint16_t>(list));
        }
    };
    uint32_t at = 0x1000;
    for (int s = 0; s < 8; ++s) {
        const uint32_t list = at;
        at = PutList(ram, at, lists[static_cast<size_t>(s)]);
        point(s, list);
    }
    agnus.WriteDmacon(0x8220);  // master and sprite DMA
    plain.WriteDmacon(0x8220);
    int moved = 0, stayed = 0;
    for (int frame = 0; frame < 2; ++frame) {
        agnus.StartFrame();
        plain.StartFrame();
        for (int line = 0; line < 313; ++line) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " line " << line);
            // A stretch of the second frame without sprite DMA.
            for (Agnus* a : {&agnus, &plain}) {
                if (frame == 1 && line == 45) a->WriteDmacon(0x0020);
                if (frame == 1 && line == 55) a->WriteDmacon(0x8020);
            }
            const Agnus::SpriteFetchState before = agnus.SpriteFetchesFollow();
            const bool told = agnus.FetchSprites(line, denise);
            const bool differs = !(before == agnus.SpriteFetchesFollow());
            ASSERT_EQ(told, differs);
            ++(differs ? moved : stayed);
            plain.VisitFields([](const char*, auto&) {});
            ASSERT_EQ(plain.FetchSprites(line, plainDenise), told);
            ASSERT_TRUE(plain.SpriteFetchesFollow() == agnus.SpriteFetchesFollow());
            Denise::SpriteLine shown, plainShown;
            denise.VisitFields([&](const char* name, auto& field) { Keep(name, field, shown); });
            plainDenise.VisitFields([&](const char* name, auto& field) { Keep(name, field, plainShown); });
            ASSERT_TRUE(shown.armed == plainShown.armed && shown.pos == plainShown.pos && shown.ctl == plainShown.ctl &&
                        shown.data == plainShown.data && shown.datb == plainShown.datb)
                << "the sprites Denise was handed differ";
        }
        // Every pointer again at the frame's start, as the copper sets them.
        at = 0x1000;
        for (int s = 0; s < 8; ++s) {
            point(s, at);
            at = PutList(ram, at, lists[static_cast<size_t>(s)]);
        }
    }
    EXPECT_GT(moved, 10);
    EXPECT_GT(stayed, 500);
}

// The sprites that fetch on a line after the first display line, one sprite at a time: one fetching
// its control words or showing, or one waiting whose start is this line.
uint8_t PlainFetches(const std::array<uint8_t, 8>& state, const std::array<uint16_t, 8>& vstart, int line)
{
    uint8_t fetching = 0;
    for (int s = 0; s < 8; ++s) {
        const bool fetches = state[s] == 1 || state[s] == 3 || (state[s] == 2 && line == vstart[s]);
        if (fetches) fetching = static_cast<uint8_t>(fetching | 1u << s);
    }
    return fetching;
}

TEST(SpriteFetch, TheEightSpritesLookedAtTogetherFetchAsEachAloneWould)
{
    Agnus agnus;
    agnus.Reset();
    agnus.WriteDmacon(0x8220);
    std::array<uint8_t, 8>* state = nullptr;
    std::array<uint16_t, 8>* vstart = nullptr;
    agnus.VisitFields([&](const char* name, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::array<uint8_t, 8>>) {
            if (std::string(name) == "SPRSTATE") state = &field;
        } else if constexpr (std::is_same_v<Field, std::array<uint16_t, 8>>) {
            if (std::string(name) == "SPRVSTART") vstart = &field;
        }
    });
    ASSERT_TRUE(state && vstart);
    // Each sprite alone in each state, its start on the line, one off it either way, or far off.
    const int line = 100;
    const uint16_t starts[] = {100, 99, 101, 0, 0xFFFF, 100 + 256};
    int fetching = 0;
    for (int s = 0; s < 8; ++s) {
        for (uint8_t st = 0; st < 4; ++st) {
            for (uint16_t start : starts) {
                state->fill(0);
                vstart->fill(0);
                (*state)[s] = st;
                (*vstart)[s] = start;
                const uint8_t want = PlainFetches(*state, *vstart, line);
                ASSERT_EQ(agnus.SpriteFetches(line), want)
                    << "sprite " << s << " state " << int{st} << " start " << start;
                fetching += want != 0;
            }
        }
    }
    EXPECT_EQ(fetching, 8 * (2 * 6 + 1));
    // All eight in mixed states, on lines of the frame and beyond what VSTART holds.
    std::mt19937 random(1234);
    const int lines[] = {26, 100, 255, 256, 312, 0xFFFF, 0x10000, 0x10000 + 100, 1 << 20};
    for (int round = 0; round < 20000; ++round) {
        const int at = round % 3 == 0 ? lines[random() % std::size(lines)] : 26 + static_cast<int>(random() % 300);
        for (int s = 0; s < 8; ++s) {
            (*state)[s] = static_cast<uint8_t>(random() % 4);
            // Often the line itself (and its low 16 bits), so that waiting sprites start.
            const uint32_t pick = random() % 4;
            (*vstart)[s] = static_cast<uint16_t>(pick == 0 ? random() : pick == 1 ? at : 26 + random() % 300);
        }
        ASSERT_EQ(agnus.SpriteFetches(at), PlainFetches(*state, *vstart, at)) << "round " << round << " line " << at;
    }
}

}  // namespace
