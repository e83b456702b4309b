// The register panels' decoder (fields, Sync, typed values) and the store of held register values.

#include "core/debug/RegisterDecoder.h"
#include "core/debug/RegisterHolds.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using vsl::core::RegisterDecoder;
using vsl::core::RegisterHolds;

// Both hi and lo are inclusive bit numbers. The samples cover bits that no field owns (11 to 4 of
// BPLCON0), fields that overlap (WIDE), and a variant with no field list (C).
const json kBitfields = json::parse(R"({
    "BPLCON0": {"fields": [{"hi": 15, "lo": 15, "name": "HIRES"}, {"hi": 14, "lo": 12, "name": "BPU"},
                           {"hi": 3, "lo": 0, "name": "LOW"}]},
    "WIDE": {"fields": [{"hi": 31, "lo": 0, "name": "ALL"}, {"hi": 31, "lo": 16, "name": "HIGH"}]},
    "THREE": {"variants": [{"mode": "A", "fields": [{"hi": 1, "lo": 0, "name": "A0"}]},
                           {"mode": "B", "fields": [{"hi": 7, "lo": 4, "name": "B0"}]},
                           {"mode": "C"}]}
})");

TEST(RegisterDecoder, FieldsReadAndWriteOnlyTheirOwnBits)
{
    RegisterDecoder decoder;
    // $9201 puts 1 in each of the three fields; its $0200 bit belongs to none and must survive the
    // writes below.
    decoder.Update(kBitfields, "", "BPLCON0", 0x9201, 16, true);
    const auto& fields = decoder.ActiveFields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(decoder.FieldValue(fields[0]), 1u);
    EXPECT_EQ(decoder.FieldValue(fields[1]), 1u);
    EXPECT_EQ(decoder.FieldValue(fields[2]), 1u);
    struct Case {
        int field;
        uint32_t set;
        uint32_t value;  // the whole value afterwards
    };
    const Case cases[] = {
        {1, 6, 0xE201},    // BPU 6
        {1, 0xF, 0xF201},  // bits above the field are dropped: 7
        {0, 0, 0x7201},    // HIRES off
        {2, 0x1F, 0x720F}, {2, 0, 0x7200},
    };
    // The cases build on each other, each starting from the value the last one left: $9201 with
    // BPU 6 becomes $E201, then BPU 7 makes it $F201. Their order matters.
    for (const Case& c : cases) {
        decoder.SetFieldValue(fields[static_cast<size_t>(c.field)], c.set);
        EXPECT_EQ(decoder.Value(), c.value) << c.field << " <- " << c.set;
    }
    EXPECT_EQ(RegisterDecoder::FieldMaximum(fields[1]), 7u);
    EXPECT_EQ(RegisterDecoder::FieldMaximum(fields[2]), 15u);

    decoder.Update(kBitfields, "", "WIDE", 0x12345678, 32, true);
    // The list is fetched again because Update has chosen another register.
    const auto& wide = decoder.ActiveFields();
    EXPECT_EQ(decoder.FieldValue(wide[0]), 0x12345678u);
    EXPECT_EQ(decoder.FieldValue(wide[1]), 0x1234u);
    // A field of all 32 bits reports the largest signed 32-bit number as its maximum. That does
    // not limit writes: the field takes $FFFFFFFF below.
    EXPECT_EQ(RegisterDecoder::FieldMaximum(wide[0]), 0x7FFFFFFFu);
    // Only the low 16 bits, $CDEF, fit the field; the register's lower half $5678 stays.
    decoder.SetFieldValue(wide[1], 0xABCDEF);
    EXPECT_EQ(decoder.Value(), 0xCDEF5678u);
    decoder.SetFieldValue(wide[0], 0xFFFFFFFF);
    EXPECT_EQ(decoder.Value(), 0xFFFFFFFFu);
}

TEST(RegisterDecoder, SyncFollowsTheLiveValueUntilAValueIsTyped)
{
    RegisterDecoder decoder;
    // No machine: the first register keeps the zero value; a live value then arrives.
    decoder.Update(kBitfields, "", "BPLCON0", 0x1234, 16, false);
    // The last argument says whether a live value exists; with false the $1234 passed in is
    // ignored.
    EXPECT_EQ(decoder.Value(), 0u);
    decoder.Update(kBitfields, "", "BPLCON0", 0x1200, 16, true);
    EXPECT_EQ(decoder.Value(), 0x1200u);
    // Typed text: eight digits into a 16-bit register keep the low word and turn Sync off.
    decoder.SetTypedText("FFFF1234");
    EXPECT_EQ(decoder.Value(), 0x1234u);
    EXPECT_FALSE(decoder.Sync());
    // With Sync off a new live value is passed over and the typed one stays.
    decoder.Update(kBitfields, "", "BPLCON0", 0x4200, 16, true);
    EXPECT_EQ(decoder.Value(), 0x1234u);
    // Sync on again: the value follows only when the live value differs from the last one taken over.
    decoder.SetSync(true);
    // $1200 was the last live value taken over, before the typing, so it is no news and the typed
    // $1234 stays. The $4200 seen while Sync was off does not count as taken over.
    decoder.Update(kBitfields, "", "BPLCON0", 0x1200, 16, true);
    EXPECT_EQ(decoder.Value(), 0x1234u);
    decoder.Update(kBitfields, "", "BPLCON0", 0x5200, 16, true);
    EXPECT_EQ(decoder.Value(), 0x5200u);
    // Typed texts of every kind.
    const std::pair<const char*, uint32_t> typed[] = {
        {"", 0}, {"12g4", 0x12}, {"fffffffff", 0xFFFFFFFF}, {"0F00", 0x0F00}, {"xyz", 0}};
    decoder.Update(kBitfields, "", "WIDE", 0, 32, true);
    // Reading stops at the first character that is no hex digit, so "12g4" gives $12 and "xyz"
    // gives 0. Nine digits give $FFFFFFFF; WIDE is used so that its 32 bits cut nothing off.
    for (const auto& [text, value] : typed) {
        decoder.SetTypedText(text);
        EXPECT_EQ(decoder.Value(), value) << text;
    }
}

TEST(RegisterDecoder, VariantsResetWhenAnotherRegisterIsChosen)
{
    RegisterDecoder decoder;
    decoder.Update(kBitfields, "", "THREE", 0xF3, 16, true);
    ASSERT_EQ(decoder.VariantLabels(), (std::vector<std::string>{"A", "B", "C"}));
    decoder.SetActiveVariant(1);
    ASSERT_EQ(decoder.ActiveFields().size(), 1u);
    EXPECT_EQ(decoder.ActiveFields()[0].name, "B0");
    // Bits 7 to 4 of $F3 are $F; variant A would show the 3 in the lowest bits.
    EXPECT_EQ(decoder.FieldValue(decoder.ActiveFields()[0]), 0xFu);
    decoder.SetActiveVariant(2);
    // A variant without a field list can still be chosen and simply has no fields.
    EXPECT_TRUE(decoder.ActiveFields().empty());
    decoder.SetActiveVariant(7);  // out of range: unchanged
    EXPECT_EQ(decoder.ActiveVariant(), 2);
    // The detour over another register is what resets the variant: coming back to THREE starts at
    // 0, not at the 2 chosen before.
    decoder.Update(kBitfields, "", "BPLCON0", 0, 16, true);
    decoder.Update(kBitfields, "", "THREE", 0, 16, true);
    EXPECT_EQ(decoder.ActiveVariant(), 0);
    // A name missing from the descriptions gives empty lists, not an error.
    decoder.Update(kBitfields, "", "NOTHING", 0, 16, true);
    EXPECT_TRUE(decoder.ActiveFields().empty());
    EXPECT_TRUE(decoder.VariantLabels().empty());
}

TEST(RegisterHolds, HoldsAreAddedChangedAndLiftedAndEveryChangeReachesTheCore)
{
    // Keeps a copy of the list from each call, so both the number of sends and their contents can
    // be checked.
    std::vector<std::vector<RegisterHolds::CoreRange>> sent;
    // The callback captures this by reference, so changing it later makes the core refuse.
    bool accept = true;
    RegisterHolds holds([&](const std::vector<RegisterHolds::CoreRange>& ranges) {
        sent.push_back(ranges);
        return accept;
    });
    std::string error;
    const auto colour = holds.AddSet(0xDFF180, 2, 0x10F00, "COLOR00 = $0F00", error);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(*colour, "L001");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent.back().size(), 1u);
    EXPECT_EQ(sent.back()[0].value, 0x0F00u);  // masked to two bytes
    const auto pointer = holds.AddSet(0xDFF080, 4, 0x00012345, "", error);
    ASSERT_TRUE(pointer.has_value());
    EXPECT_EQ(*pointer, "L002");
    // A change sends the complete list of enabled holds, not just the new one.
    EXPECT_EQ(sent.back().size(), 2u);

    // A hold covers its address and the size - 1 bytes after it: L001 covers $DFF180 and $DFF181,
    // L002 $DFF080 to $DFF083. The bytes on either side belong to neither.
    EXPECT_EQ(holds.FindCovering(0xDFF181)->id, "L001");
    EXPECT_EQ(holds.FindCovering(0xDFF083)->id, "L002");
    EXPECT_FALSE(holds.FindCovering(0xDFF182).has_value());
    EXPECT_FALSE(holds.FindCovering(0xDFF07F).has_value());

    ASSERT_TRUE(holds.SetValue("L001", 0x000F, 2, error));
    EXPECT_EQ(sent.back()[0].value, 0x000Fu);
    // A disabled hold leaves the list sent to the core but stays in the store.
    ASSERT_TRUE(holds.SetEnabled("L002", false, error));
    EXPECT_EQ(sent.back().size(), 1u);
    EXPECT_TRUE(holds.FindCovering(0xDFF080).has_value());  // a disabled hold still covers

    // Refusals change nothing and send nothing.
    const size_t sends = sent.size();
    const auto before = holds.Holds().size();
    struct Refusal {
        const char* what;
        std::function<bool()> act;
    };
    // $FFFFFF is itself a 24-bit address, but two bytes from there would reach $1000000. A new
    // value must also come with the size the hold was made with.
    const Refusal refusals[] = {
        {"size 3", [&] { return holds.AddSet(0xDFF100, 3, 0, "", error).has_value(); }},
        {"past 24 bits", [&] { return holds.AddSet(0xFFFFFF, 2, 0, "", error).has_value(); }},
        {"unknown id", [&] { return holds.SetValue("L009", 1, 2, error); }},
        {"other size", [&] { return holds.SetValue("L001", 1, 4, error); }},
        {"unknown id enabled", [&] { return holds.SetEnabled("L777", true, error); }},
    };
    for (const auto& r : refusals) {
        // Cleared each time, so that a message left by the previous refusal cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(r.act()) << r.what;
        EXPECT_FALSE(error.empty()) << r.what;
    }
    EXPECT_EQ(holds.Holds().size(), before);
    EXPECT_EQ(sent.size(), sends);
    EXPECT_EQ(holds.FindCovering(0xDFF180)->value, 0x000Fu);

    // With nothing removed there is no change, and so no send.
    EXPECT_EQ(holds.RemoveCovering(0xDFF300), 0);
    EXPECT_EQ(sent.size(), sends);
    // This is $DFF181, the second byte of L001; hitting one covered byte removes the whole hold.
    EXPECT_EQ(holds.RemoveCovering(0xDFF182 - 1), 1);
    EXPECT_TRUE(sent.back().empty());  // L002 is disabled
    accept = false;
    // The core's refusal is passed on as the result; a store made without a callback answers false
    // too.
    EXPECT_FALSE(holds.Resend());
    EXPECT_EQ(RegisterHolds().Resend(), false);
}

// A hold's bytes lie in the machine's address space: on a 68030's or 68040's 32 bits (the A4000's
// fast RAM at $07800000) up to $FFFFFFFF, on a 24-bit machine (or one that does not say) up to
// $FFFFFF, with the sentence that names the width; a refused hold sends nothing.
TEST(RegisterHolds, AHoldTakesTheWholeAddressOfA32BitMachineAndOnly24BitsElsewhere)
{
    struct Case {
        int bits;  // 0: the machine does not say
        uint32_t address;
        uint8_t size;
        bool taken;
    };
    // The edge is the last byte, not the first: four bytes at $FFFFFFFC end exactly at $FFFFFFFF,
    // while at $FFFFFFFE they would run past it. In 32 bits address + size wraps to 0 for the
    // first and 2 for the second, so a plain comparison of that sum cannot tell them apart.
    const Case cases[] = {
        {32, 0x07800000, 4, true},  {32, 0xFFFFFFFC, 4, true},  {32, 0xFFFFFFFE, 4, false},
        {32, 0x00DFF180, 2, true},  {24, 0x07800000, 4, false}, {24, 0x00FFFFFE, 2, true},
        {24, 0x00FFFFFE, 4, false}, {0, 0x07800000, 2, false},  {0, 0x00DFF180, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, $" << std::hex << c.address << " size " << int(c.size));
        // Declared before the store, whose callback counts through a reference to it.
        int sends = 0;
        RegisterHolds::AddressBits bits;
        // For 0 the function stays empty, which the store treats as a 24-bit machine.
        if (c.bits != 0) bits = [&c] { return c.bits; };
        RegisterHolds holds(
            [&sends](const std::vector<RegisterHolds::CoreRange>&) {
                ++sends;
                return true;
            },
            bits);
        std::string error;
        const auto id = holds.AddSet(c.address, c.size, 0x12345678, "", error);
        EXPECT_EQ(id.has_value(), c.taken) << error;
        EXPECT_EQ(sends, c.taken ? 1 : 0);
        EXPECT_EQ(holds.Holds().size(), c.taken ? 1u : 0u);
        if (c.taken) {
            // The address is kept at full width: $07800000 must not come back cut to 24 bits.
            EXPECT_EQ(holds.FindCovering(c.address)->address, c.address);
        } else {
            EXPECT_EQ(error, c.bits == 32 ? "The address lies outside the machine's 32-bit address space."
                                          : "The address lies outside the machine's 24-bit address space.");
        }
    }
}

}  // namespace
