// The DOS-call breakpoint rules: match modes, refusals on adding, and the decision at a stop.

#include "core/debug/DosBreakpoints.h"
#include "tests/debug/GuestMemoryFixture.h"

#include <gtest/gtest.h>

using vsl::core::DosBreakpoints;
using vsl::core::DosBreakResult;
using vsl::core::DosBreakRule;
using vsl::core::DosNameMatch;
using vsl::testing::GuestMemory;

TEST(DosBreakpoints, MatchModesAndPatterns)
{
    const std::pair<const char*, DosNameMatch> modes[] = {{"", DosNameMatch::Contains},
                                                          {"Suffix", DosNameMatch::Suffix},
                                                          {"EndsWith", DosNameMatch::Suffix},
                                                          {"STARTSWITH", DosNameMatch::Prefix},
                                                          {"exact", DosNameMatch::Equals}};
    for (const auto& [text, expected] : modes) {
        DosNameMatch mode = DosNameMatch::Equals;
        EXPECT_TRUE(DosBreakpoints::ParseMatchMode(text, mode)) << text;
        EXPECT_EQ(mode, expected) << text;
    }
    for (const char* text : {"starts", "regex"}) {
        DosNameMatch mode = DosNameMatch::Equals;
        EXPECT_FALSE(DosBreakpoints::ParseMatchMode(text, mode));
        EXPECT_EQ(mode, DosNameMatch::Equals);
    }
    struct Case {
        const char* value;
        const char* pattern;
        DosNameMatch mode;
        bool caseSensitive, matches;
    } cases[] = {
        {"df0:c/loader", "LOADER", DosNameMatch::Contains, false, true},
        {"df0:c/loader", "LOADER", DosNameMatch::Contains, true, false},
        {"disk.info", ".info", DosNameMatch::Suffix, false, true},
        {"info", ".info", DosNameMatch::Suffix, false, false},
        {"", "df0:", DosNameMatch::Prefix, false, false},
        {"DF0:x", "df0:", DosNameMatch::Prefix, false, true},
        {"anything", "", DosNameMatch::Equals, true, true},
        {"Loader", "loader", DosNameMatch::Equals, false, true},
        {"Loader2", "loader", DosNameMatch::Equals, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosBreakpoints::Matches(c.value, c.pattern, c.mode, c.caseSensitive), c.matches)
            << c.value << " / " << c.pattern;
}

TEST(DosBreakpoints, AddRefusesUnresolvedUntestableAndDuplicateRules)
{
    DosBreakpoints store;
    std::string error = "untouched";
    EXPECT_EQ(store.Add({}, error), 0);
    EXPECT_EQ(error, "no entry address resolved for that function");
    DosBreakRule rule;
    rule.library = "dos.library";
    rule.function = "Open";
    rule.entryPc = 0x7000 - 30;
    rule.nameMatch = "loader";
    EXPECT_EQ(store.Add(rule, error), 0);
    EXPECT_EQ(error, "nameMatch needs a string argument to test, but Open has no known string parameter");
    EXPECT_TRUE(store.Rules().empty());

    rule.argReg = "d1";
    error = "untouched";
    EXPECT_EQ(store.Add(rule, error), 1);
    EXPECT_EQ(error, "untouched");
    rule.nameMatch = "intro";
    EXPECT_EQ(store.Add(rule, error), 2);
    rule.nameMatch = "loader";
    rule.function = "Other";
    rule.oneShot = true;
    EXPECT_EQ(store.Add(rule, error), 0);
    EXPECT_EQ(error, "an identical rule is already set on dos.library/Open");
    EXPECT_EQ(store.Rules().size(), 2u);
    EXPECT_TRUE(store.Remove(1));
    EXPECT_FALSE(store.Remove(1));
    store.Clear();
    EXPECT_EQ(store.Add(rule, error), 3) << "ids are never reused";
}

TEST(DosBreakpoints, StopsCountOrAreSwallowedByTheDecodedArgument)
{
    GuestMemory memory;
    memory.Text(0x9000, "DF0:c/Loader");
    const vsl::core::exec::Readers readers = memory.Readers();
    uint32_t d1 = 0x9000;
    const DosBreakpoints::RegisterReader registers = [&](const std::string& name, uint32_t& value) {
        if (name != "d1") return false;
        value = d1;
        return true;
    };
    DosBreakpoints store;
    std::string error;
    DosBreakRule open;
    open.library = "dos.library";
    open.function = "Open";
    open.entryPc = 0x1000;
    open.argReg = "d1";
    open.nameMatch = "intro";
    open.oneShot = true;
    ASSERT_EQ(store.Add(open, error), 1);

    DosBreakResult result = store.OnBreak(0x2000, registers, readers);
    EXPECT_FALSE(result.matched);
    EXPECT_EQ(store.Rules()[0].hits, 0u);

    result = store.OnBreak(0x1000, registers, readers);
    EXPECT_TRUE(result.matched);
    EXPECT_TRUE(result.filteredOut);
    EXPECT_EQ(result.value, "DF0:c/Loader");
    EXPECT_EQ(result.ruleId, 1);
    ASSERT_EQ(store.Rules().size(), 1u) << "a one-shot rule stays until a call counts";
    EXPECT_EQ(store.Rules()[0].hits, 1u);
    EXPECT_EQ(store.Rules()[0].breaks, 0u);
    EXPECT_EQ(store.Rules()[0].lastValue, "DF0:c/Loader");

    // A second rule on the same entry that accepts the name decides; the one-shot one stays.
    open.nameMatch = "loader";
    open.oneShot = false;
    ASSERT_EQ(store.Add(open, error), 2);
    result = store.OnBreak(0x1000, registers, readers);
    EXPECT_FALSE(result.filteredOut);
    EXPECT_EQ(result.ruleId, 2);
    EXPECT_EQ(store.Rules()[1].breaks, 1u);
    EXPECT_EQ(store.Rules()[0].breaks, 0u);

    // An unreadable register: the stop stands without a value.
    result = store.OnBreak(0x1000, nullptr, readers);
    EXPECT_FALSE(result.filteredOut);
    EXPECT_TRUE(result.value.empty());
    EXPECT_EQ(store.Rules()[0].breaks, 1u);
    EXPECT_EQ(store.Rules().size(), 2u);

    // Without a pattern every stop counts, and a one-shot rule goes after its first.
    DosBreakRule close;
    close.entryPc = 0x3000;
    close.oneShot = true;
    ASSERT_EQ(store.Add(close, error), 3);
    result = store.OnBreak(0x3000, registers, readers);
    EXPECT_TRUE(result.matched);
    EXPECT_FALSE(result.filteredOut);
    EXPECT_EQ(result.ruleId, 3);
    EXPECT_EQ(store.Rules().size(), 2u);
}
