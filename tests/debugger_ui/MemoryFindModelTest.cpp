// The Memory window's find without a frame: repeated Find Next walks every occurrence across regions
// and wraps, Find Previous walks back, a cursor moved by hand starts the next search there, and each
// refusal says why, over made-up memory.

#include "ui/debugger/MemoryFindModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using vsl::core::MemorySearcher;
using vsl::ui::MemoryFindModel;

class MemoryFindModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.assign(0x40, '.');
        std::memcpy(chip.data() + 0x03, "HELLO", 5);
        std::memcpy(chip.data() + 0x20, "hello", 5);
        slow.assign(0x10, '-');
        std::memcpy(slow.data() + 0x08, "HeLLo", 5);
        // Given out of order: the searcher sorts them.
        searcher.SetRegions({{slow.data(), 0xC00000, uint32_t(slow.size()), "slow"},
                             {chip.data(), 0x1000, uint32_t(chip.size()), "chip"}});
    }
    // The addresses of `steps` steps, each from the previous hit (the window puts its cursor there).
    std::vector<uint32_t> Walk(bool backward, std::optional<uint32_t> cursor, int steps)
    {
        std::vector<uint32_t> hits;
        for (int i = 0; i < steps; ++i) {
            const std::optional<MemoryFindModel::Hit> hit = find.Step(searcher, backward, cursor);
            if (!hit) break;
            EXPECT_EQ(hit->length, find.Pattern().size());
            hits.push_back(hit->address);
            cursor = hit->address;
        }
        return hits;
    }

    std::vector<uint8_t> chip, slow;
    MemorySearcher searcher;
    MemoryFindModel find;
};

TEST_F(MemoryFindModelTest, StepsWalkEveryOccurrenceAndWrap)
{
    const struct {
        const char* text;
        MemoryFindModel::Kind kind;
        bool caseSensitive, backward;
        std::optional<uint32_t> cursor;
        std::vector<uint32_t> hits;
    } cases[] = {
        {"hello", MemoryFindModel::Kind::Text, false, false, std::nullopt, {0x1003, 0x1020, 0xC00008, 0x1003}},
        {"hello", MemoryFindModel::Kind::Text, false, true, 0x1020, {0x1003, 0xC00008, 0x1020, 0x1003}},
        {"hello", MemoryFindModel::Kind::Text, true, false, std::nullopt, {0x1020, 0x1020}},
        {"HeLLo", MemoryFindModel::Kind::Text, true, false, 0x1021, {0xC00008, 0xC00008}},
        // A cursor put between hits by hand: the next hit at or after it.
        {"hello", MemoryFindModel::Kind::Text, false, false, 0x1004, {0x1020, 0xC00008}},
        // Hex always matches exactly, whatever the case switch says; blanks between bytes are fine.
        {"48 45 4c 4C 4f", MemoryFindModel::Kind::Hex, false, false, std::nullopt, {0x1003, 0x1003}},
        {"6c6c", MemoryFindModel::Kind::Hex, false, false, 0x1000, {0x1022, 0x1022}},
    };
    for (const auto& c : cases) {
        find = MemoryFindModel();
        find.text = c.text;
        find.kind = c.kind;
        find.caseSensitive = c.caseSensitive;
        EXPECT_EQ(Walk(c.backward, c.cursor, int(c.hits.size())), c.hits) << c.text << " back " << c.backward;
        EXPECT_FALSE(find.StatusIsError()) << c.text;
    }
}

TEST_F(MemoryFindModelTest, RefusalsSayWhyAndFindNothing)
{
    const struct {
        const char* text;
        MemoryFindModel::Kind kind;
        bool emptyMemory;
        const char* status;
    } cases[] = {
        {"", MemoryFindModel::Kind::Text, false, "Type the text to find."},
        {" ", MemoryFindModel::Kind::Hex, false, "Type the hex bytes to find."},
        {"absent", MemoryFindModel::Kind::Text, false, "Not found: 6 bytes searched for."},
        {"ff", MemoryFindModel::Kind::Hex, false, "Not found: 1 byte searched for."},
        {"hello", MemoryFindModel::Kind::Text, true, "No memory to search: the machine is not running."},
    };
    for (const auto& c : cases) {
        if (c.emptyMemory) searcher.SetRegions({});
        find = MemoryFindModel();
        find.text = c.text;
        find.kind = c.kind;
        EXPECT_FALSE(find.Step(searcher, false, 0x1000).has_value()) << c.text;
        EXPECT_EQ(find.Status(), c.status);
        EXPECT_TRUE(find.StatusIsError()) << c.text;
    }
    // After a miss nothing counts as the last hit: Find Next from an address searches from it.
    SetUp();
    find.text = "hello";
    ASSERT_TRUE(find.Step(searcher, false, 0x1003).has_value());
    find.text = "zzz";
    EXPECT_FALSE(find.Step(searcher, false, 0x1003).has_value());
    find.text = "hello";
    EXPECT_EQ(find.Step(searcher, false, 0x1003)->address, 0x1003u);
    EXPECT_EQ(find.Status(), "Found at $00001003");
}

}  // namespace
