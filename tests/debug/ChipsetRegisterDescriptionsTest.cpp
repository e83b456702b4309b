// The chipset register description files shipped in assets/, and how they are read: the shipped files
// are checked against the machine's register map, the readers against damaged and odd files.

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;
using vsl::core::ChipsetRegisterDescriptions;
using vsl::core::RegisterDescriptionDocument;
using Descriptions = ChipsetRegisterDescriptions;

// Joins the path onto the source directory fixed at build time, so the tests read the files of the
// source tree whatever the working directory is.
std::string Asset(const char* relative)
{
    return std::string(VSL_SOURCE_DIR) + "/" + relative;
}

// Reads in binary mode, so the text reaches the parser byte for byte. A path that can't be opened
// gives an empty string and no error here; json::parse then throws on it, which fails the calling
// test.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every member name of the top-level object, duplicates kept (a JSON object parser keeps only the last).
std::multiset<std::string> TopLevelKeys(const std::string& text)
{
    std::multiset<std::string> keys;
    // The parser reports a key of the outermost object at depth 1 and keys of nested objects
    // deeper, so the "name" inside an entry is not counted. Returning true keeps each value in the
    // parsed result.
    json::parser_callback_t callback = [&keys](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1) keys.insert(parsed.get<std::string>());
        return true;
    };
    // The last two arguments let a syntax error throw and refuse comments in the file.
    const json whole = json::parse(text, callback, true, false);
    // A file whose top level is an array would give no keys, and the callers' loops over them
    // would check nothing. ASSERT macros can't be used in a function that returns a value, so this
    // one records the failure and goes on.
    EXPECT_TRUE(whole.is_object());
    return keys;
}

// The custom registers of the original chip set, by offset from $DFF000.
std::set<int> OcsCustomOffsets()
{
    std::set<int> offsets;
    // Both ends are included and the step is one 16-bit register: range(0x060, 0x066) adds 060,
    // 062, 064 and 066.
    const auto range = [&offsets](int first, int last) {
        for (int offset = first; offset <= last; offset += 2) offsets.insert(offset);
    };
    range(0x000, 0x058);  // read registers, disk, serial, pots, strobes, blitter control and pointers
    range(0x060, 0x066);  // blitter modulos
    range(0x070, 0x074);  // blitter data
    range(0x07E, 0x09E);  // DSKSYNC, copper, display window, DMA and interrupt control
    // The audio channels lie 16 bytes apart with six registers each; channel 1 gives 0B0 to 0BA.
    // The last two words of each block stay out of the set.
    for (int channel = 0; channel < 4; ++channel) range(0x0A0 + 16 * channel, 0x0AA + 16 * channel);
    range(0x0E0, 0x0F6);  // six bitplane pointers
    range(0x100, 0x104);
    range(0x108, 0x10A);
    range(0x110, 0x11A);   // six bitplane data registers
    range(0x120, 0x1BE);   // sprites and colours
    offsets.erase(0x05A);  // BLTCON0L, BLTSIZV and BLTSIZH came with ECS
    offsets.erase(0x05C);
    offsets.erase(0x05E);
    return offsets;
}

// Works in both directions: each key in the file must be well formed and lead to a complete entry,
// and each register expected by the chip set or by the register window must have a key. The raw
// text is needed as well as the parsed object, because parsing would silently merge duplicate
// keys.
TEST(ChipsetRegisterFiles, EveryCustomRegisterIsDescribedOnceUnderItsOffset)
{
    const std::string text = ReadWhole(Asset(Descriptions::kCustomRegistersPath));
    const auto keys = TopLevelKeys(text);
    const json registers = json::parse(text);
    const json docs = json::parse(ReadWhole(Asset(Descriptions::kCustomDocsPath)));

    // regex_match has to cover the whole key, so "0a0", "$0A0" and "00A0" all fail. The form
    // matters because lookups compare keys exactly.
    const std::regex keyForm("[0-9A-F]{3}");
    std::set<int> described;
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        ASSERT_EQ(keys.count(key), 1u) << "described more than once";
        // Fatal, because std::stoi below would throw on a key without hexadecimal digits.
        ASSERT_TRUE(std::regex_match(key, keyForm)) << "not three upper-case hexadecimal digits";
        const int offset = std::stoi(key, nullptr, 16);
        ASSERT_EQ(offset % 2, 0);
        ASSERT_LE(offset, 0x1FE);
        described.insert(offset);

        // The lookup gets the bare offset here and full $DFFxxx addresses further down; both forms
        // must reach the same entry.
        const auto entry = Descriptions::LookupCustom(registers, static_cast<uint32_t>(offset));
        EXPECT_FALSE(entry.name.empty());
        EXPECT_FALSE(entry.rw.empty());
        EXPECT_FALSE(entry.description.empty());
        EXPECT_TRUE(entry.chipset == "OCS" || entry.chipset == "ECS" || entry.chipset == "AGA") << entry.chipset;
        char address[16];
        std::snprintf(address, sizeof address, "$DFF%03X", offset);
        EXPECT_EQ(entry.address, address);
        // The entry names its documentation text by key, so a misspelt or missing key in the other
        // file shows up here.
        EXPECT_TRUE(Descriptions::LookupDoc(docs, entry.docName).has_value()) << entry.docName;
        // Checked both ways: the 32 words from 180 to 1BE must be flagged as colours, and no other
        // register may be.
        EXPECT_EQ(entry.isColor, offset >= 0x180 && offset <= 0x1BE);
    }
    for (const int offset : OcsCustomOffsets())
        EXPECT_TRUE(described.count(offset)) << "no description of $DFF" << std::hex << offset;
    // Every row the register window lists has its entry.
    for (const auto& slot : Descriptions::CustomRegisterList()) EXPECT_TRUE(described.count(slot.offset)) << slot.name;

    // Well-known addresses carry their names (a table shifted by one register would fail here).
    const std::map<uint32_t, std::string> known = {
        {0xDFF002, "DMACONR"},  {0xDFF00A, "JOY0DAT"},  {0xDFF01E, "INTREQR"}, {0xDFF040, "BLTCON0"},
        {0xDFF058, "BLTSIZE"},  {0xDFF07E, "DSKSYNC"},  {0xDFF080, "COP1LCH"}, {0xDFF08E, "DIWSTRT"},
        {0xDFF096, "DMACON"},   {0xDFF09A, "INTENA"},   {0xDFF0A8, "AUD0VOL"}, {0xDFF0D6, "AUD3PER"},
        {0xDFF0E2, "BPL1PTL"},  {0xDFF100, "BPLCON0"},  {0xDFF10A, "BPL2MOD"}, {0xDFF11A, "BPL6DAT"},
        {0xDFF13E, "SPR7PTL"},  {0xDFF17E, "SPR7DATB"}, {0xDFF180, "COLOR00"}, {0xDFF1BE, "COLOR31"},
        {0xDFF1DC, "BEAMCON0"}, {0xDFF1FC, "FMODE"},
    };
    for (const auto& [address, name] : known)
        EXPECT_EQ(Descriptions::LookupCustom(registers, address).name, name) << std::hex << address;
}

// Together the total of 32 and the count of one per expected key leave no room for extra or
// duplicate entries.
TEST(ChipsetRegisterFiles, BothCiasHaveSixteenRegistersEachDescribedOnce)
{
    const std::string text = ReadWhole(Asset(Descriptions::kCiaRegistersPath));
    const auto keys = TopLevelKeys(text);
    const json registers = json::parse(text);
    const json docs = json::parse(ReadWhole(Asset(Descriptions::kCiaDocsPath)));
    ASSERT_EQ(keys.size(), 32u);

    const char* names[16] = {"PRA",   "PRB",    "DDRA",  "DDRB",   "TALO", "TAHI", "TBLO", "TBHI",
                             "TODLO", "TODMID", "TODHI", "UNUSED", "SDR",  "ICR",  "CRA",  "CRB"};
    for (int chip = 0; chip < 2; ++chip) {
        for (unsigned reg = 0; reg < 16; ++reg) {
            char key[8];
            // Registers are $100 apart, with the first chip on odd addresses and the second on
            // even ones: register 13 gives BFED01 on the first and BFDD00 on the second.
            std::snprintf(key, sizeof key, "%06X", (chip == 0 ? 0xBFE001u : 0xBFD000u) + reg * 0x100u);
            SCOPED_TRACE(key);
            EXPECT_EQ(keys.count(key), 1u);
            const auto entry = Descriptions::LookupCia(registers, key);
            EXPECT_EQ(entry.name, names[reg]);
            EXPECT_EQ(entry.chip, chip == 0 ? "ciaa" : "ciab");
            EXPECT_EQ(entry.address, std::string("$") + key);
            EXPECT_FALSE(entry.rw.empty());
            EXPECT_FALSE(entry.description.empty());
            EXPECT_TRUE(Descriptions::LookupDoc(docs, entry.docName).has_value()) << entry.docName;
        }
    }
    // Thirty rows are the 32 registers without register 11 of each chip, so from there on the row
    // index trails the register number by one: row 13 is register 14. The snapshot byte is a
    // separate number again, since row 11 is register 12 but reads byte 11. The second chip's
    // bytes start at 16.
    const auto& slots = Descriptions::CiaRegisterList();
    ASSERT_EQ(slots.size(), 30u);
    EXPECT_EQ(slots[0].key, "BFE001");
    EXPECT_EQ(slots[11].key, "BFEC01");  // register 11 has no row
    EXPECT_EQ(slots[11].snapshotByte, 11);
    EXPECT_EQ(slots[13].snapshotByte, 14);  // CRA: byte 13 of the snapshot is not shown
    EXPECT_EQ(slots[15].key, "BFD000");
    EXPECT_EQ(slots[15].snapshotByte, 16);
    EXPECT_EQ(slots[29].key, "BFDF00");
    EXPECT_EQ(slots[29].snapshotByte, 31);
}

// The "| Bit | Name |" tables of a documentation text, as rows of (hi, lo, name).
std::vector<std::tuple<int, int, std::string>> BitTableRows(const std::string& markdown)
{
    std::vector<std::tuple<int, int, std::string>> rows;
    std::istringstream lines(markdown);
    std::string line;
    // "| 15-12 | ASH | shift |" gives (15, 12, "ASH"). The heading and separator rows have no
    // number in the first column and are passed over.
    const std::regex row(R"(\| (\d+)(?:-(\d+))? \| ([^|]+) \|.*)");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, row)) {
            const int hi = std::stoi(match[1]);
            // A single bit has no second number, so "| 7 | ..." becomes the range 7 to 7, the same
            // form the layout file gives for one-bit fields.
            const int lo = match[2].matched ? std::stoi(match[2]) : hi;
            rows.emplace_back(hi, lo, match[3]);
        }
    }
    return rows;
}

// The comparison runs one way: each field in the layout file must have a row with the same bits
// and name in the documentation, while additional rows there are accepted.
TEST(ChipsetRegisterFiles, BitFieldLayoutsAreSoundAndTheDocumentationTablesAgreeWithThem)
{
    const json registers = json::parse(ReadWhole(Asset(Descriptions::kCustomRegistersPath)));
    const json docs = json::parse(ReadWhole(Asset(Descriptions::kCustomDocsPath)));
    const json bitfields = json::parse(ReadWhole(Asset(Descriptions::kCustomBitfieldsPath)));
    int withFields = 0;
    for (const auto& slot : Descriptions::CustomRegisterList()) {
        SCOPED_TRACE(slot.name);
        const auto entry = Descriptions::LookupCustom(registers, static_cast<uint32_t>(slot.offset));
        const auto variants = Descriptions::ResolveBitFields(bitfields, slot.name, entry.docName);
        // Not every register has a layout. The minimum count after the loop keeps the test from
        // passing when hardly any layout resolves.
        if (variants.empty()) continue;
        ++withFields;
        std::vector<std::tuple<int, int, std::string>> all;
        for (const auto& variant : variants) {
            ASSERT_FALSE(variant.fields.empty());
            // Starts at the register width and is reset for each variant, as variants are
            // alternative readings of the same bits. Fields must run from high to low: after 15-12
            // the next one may start at bit 11 at most. Gaps between fields are allowed.
            int previousLo = slot.width;
            for (const auto& field : variant.fields) {
                EXPECT_GE(field.hi, field.lo);
                EXPECT_LT(field.hi, slot.width);
                EXPECT_LT(field.hi, previousLo) << field.name << " overlaps or is out of order";
                previousLo = field.lo;
                EXPECT_FALSE(field.name.empty());
                EXPECT_FALSE(field.desc.empty());
                all.emplace_back(field.hi, field.lo, field.name);
            }
        }
        // The documentation lists the same fields (other readers take them from its tables).
        const auto rows = BitTableRows(Descriptions::LookupDoc(docs, entry.docName).value_or(""));
        // If the documentation text is missing, the row list is empty and each field is reported
        // by name.
        for (const auto& field : all)
            EXPECT_NE(std::find(rows.begin(), rows.end(), field), rows.end()) << std::get<2>(field);
    }
    EXPECT_GE(withFields, 80);
    // Registers whose layout everyone looks up.
    for (const char* name : {"DMACON", "INTENA", "INTREQ", "BPLCON0", "BPLCON1", "DIWSTRT", "COLOR00", "BLTCON0"}) {
        const auto& list = Descriptions::CustomRegisterList();
        const auto slot = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.name == name; });
        // Fatal, because the iterator is dereferenced on the next line.
        ASSERT_NE(slot, list.end());
        const auto entry = Descriptions::LookupCustom(registers, static_cast<uint32_t>(slot->offset));
        EXPECT_FALSE(Descriptions::ResolveBitFields(bitfields, name, entry.docName).empty()) << name;
    }
}

TEST(ChipsetRegisterLists, TheCustomListHasItsRowsAndNoneInTheGaps)
{
    const auto& list = Descriptions::CustomRegisterList();
    ASSERT_EQ(list.size(), 201u);
    std::set<int> offsets;
    for (const auto& slot : list) {
        // insert reports false for an offset already present, which catches two rows at the same
        // address.
        EXPECT_TRUE(offsets.insert(slot.offset).second) << slot.name;
        if (slot.width == 32) {
            EXPECT_FALSE(offsets.count(slot.offset + 2)) << slot.name;
        }
    }
    // 0E2 is in this list although the file describes a register there: it is the low word of a
    // bitplane pointer, which the list shows as one 32-bit row.
    for (const int gap :
         {0x068, 0x06A, 0x06C, 0x06E, 0x076, 0x078, 0x07A, 0x0AC, 0x0AE, 0x0DC, 0x0DE, 0x0E2, 0x1E6, 0x1FA, 0x1FE})
        EXPECT_FALSE(offsets.count(gap)) << std::hex << gap;
    const std::map<std::string, std::pair<int, int>> sample = {
        {"VPOS32", {0x004, 32}},  {"AUD2PER", {0x0C6, 16}}, {"BPL8PT", {0x0FC, 32}},   {"SPR3DATB", {0x15E, 16}},
        {"COLOR07", {0x18E, 16}}, {"FMODE", {0x1FC, 16}},   {"BLTCON0L", {0x05A, 16}},
    };
    for (const auto& [name, expected] : sample) {
        const auto slot = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.name == name; });
        ASSERT_NE(slot, list.end()) << name;
        EXPECT_EQ(std::make_pair(slot->offset, slot->width), expected) << name;
    }
}

TEST(RegisterDescriptionDocument, DamagedFilesBecomeEmptyAndAFailedLoadIsNotRetried)
{
    vsl::test::TempFolder folder;
    struct Case {
        const char* what;
        const char* text;  // null: no file
        bool empty;
    };
    // The array case is valid JSON, so it is kept as parsed and not replaced by an empty object;
    // lookups in it must still find nothing.
    const Case cases[] = {
        {"missing", nullptr, true},
        {"empty", "", true},
        {"comment line", "// registers\n{\"180\": {\"name\": \"COLOR00\"}}", true},
        {"truncated", "{\"180\": {\"name\": \"COL", true},
        {"trailing text", "{\"180\": {}} x", true},
        {"array", "[1, 2]", false},
        {"valid", "{\"180\": {\"name\": \"COLOR00\"}}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder / (std::string(c.what) + ".json");
        if (c.text) vsl::test::WriteText(path, c.text);
        RegisterDescriptionDocument document(path.string());
        // Null means not loaded yet, whereas a failed load leaves an empty object.
        EXPECT_TRUE(document.Document().is_null());
        document.Load();
        EXPECT_TRUE(document.IsLoaded());
        if (c.empty) {
            EXPECT_EQ(document.Document(), json::object());
        }
        // A later repair of the file is not seen by this holder.
        vsl::test::WriteText(path, "{\"180\": {\"name\": \"LATER\"}}");
        // The file now holds valid text in every case, including the one that had no file, so only
        // a second read could bring up "LATER".
        document.Load();
        EXPECT_NE(Descriptions::LookupCustom(document.Document(), 0x180).name, "LATER");
        const bool found = Descriptions::LookupCustom(document.Document(), 0x180).name == "COLOR00";
        EXPECT_EQ(found, std::string(c.what) == "valid");
    }
}

TEST(ChipsetRegisterLookups, MembersAreFoundByExactKeyAndReadWithTheirTypes)
{
    const json registers = json::parse(R"({
        "0A0": {"name": "AUD0LC", "rw": "W"},
        "a0": {"name": "lower"}, "0a0": {"name": "lower"}, "$0A0": {"name": "dollar"},
        "180": {"name": "COLOR00", "rw": 7, "description": "Background", "is_color": "yes", "is_address": true},
        "182": "not an object",
        "184": {"name": 5, "doc_name": ["x"], "is_color": true}
    })");
    struct Case {
        uint32_t address;
        std::string name, rw, description, docName;
        bool isColor, isAddress;
    };
    // Members are judged one by one: a number as "rw" reads as empty without spoiling the name
    // beside it, and entry 184 keeps its colour flag although its name is unusable.
    const Case cases[] = {
        {0xDFF0A0, "AUD0LC", "W", "", "", false, false},
        {0x0A0, "AUD0LC", "W", "", "", false, false},
        {0xDFF0A1, "AUD0LC", "W", "", "", false, false},  // the odd byte belongs to the even register
        {0xDFF180, "COLOR00", "", "Background", "", false, true},
        {0xDFF182, "", "", "", "", false, false},
        {0xDFF184, "", "", "", "", true, false},
        {0xDFF186, "", "", "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto entry = Descriptions::LookupCustom(registers, c.address);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.rw, c.rw);
        EXPECT_EQ(entry.description, c.description);
        EXPECT_EQ(entry.docName, c.docName);
        EXPECT_EQ(entry.isColor, c.isColor);
        EXPECT_EQ(entry.isAddress, c.isAddress);
    }
    for (const json& notObject : {json(), json::array({1}), json("text")})
        EXPECT_EQ(Descriptions::LookupCustom(notObject, 0x180).name, "");

    const json cia = json::parse(R"({"BFE001": {"name": "PRA", "chip": "ciaa", "rw": 1}, "BFD000": 3})");
    EXPECT_EQ(Descriptions::LookupCia(cia, "BFE001").name, "PRA");
    EXPECT_EQ(Descriptions::LookupCia(cia, "BFE001").rw, "");
    // present tells that the key exists, even if its value is not an object and yields no name.
    EXPECT_TRUE(Descriptions::LookupCia(cia, "BFD000").present);
    EXPECT_EQ(Descriptions::LookupCia(cia, "BFD000").name, "");
    EXPECT_FALSE(Descriptions::LookupCia(cia, "BFD100").present);
    EXPECT_FALSE(Descriptions::LookupCia(cia, "bfe001").present);

    const json docs = json::parse(R"({"dmacon": "## DMA", "broken": 12})");
    EXPECT_EQ(Descriptions::LookupDoc(docs, "dmacon").value_or("-"), "## DMA");
    // A text of the wrong type counts as no documentation, and keys are case-sensitive here too.
    EXPECT_FALSE(Descriptions::LookupDoc(docs, "broken").has_value());
    EXPECT_FALSE(Descriptions::LookupDoc(docs, "DMACON").has_value());
    EXPECT_FALSE(Descriptions::LookupDoc(docs, "").has_value());
}

TEST(ChipsetRegisterLookups, BitFieldDefinitionsResolveByNameThenDocNameInEitherForm)
{
    const json bitfields = json::parse(R"({
        "TWO": {"variants": [{"mode": "Area", "fields": [{"hi": 15, "lo": 12, "name": "ASH", "desc": "shift"}]},
                             {"mode": "Line"}],
                "fields": [{"hi": 1, "lo": 1, "name": "IGNORED"}]},
        "OBJ": {"variants": {}, "fields": [{"hi": 5, "lo": 5, "name": "FLAG"}, {"name": "BITZERO"}]},
        "shared": {"fields": [{"hi": 11, "lo": 8, "name": "R"}]},
        "OWN": {"fields": [{"hi": 3, "lo": 0, "name": "OWNFIELD"}]},
        "BAD": {"fields": [7, {"hi": "x", "lo": 2, "name": 4, "desc": "d"}, null]},
        "NOFIELDS": {"fields": {}},
        "NEITHER": {"other": 1},
        "STRING": "fields",
        "UNNAMED": {"variants": [{"fields": [{"hi": 2, "lo": 1, "name": "A"}]}, 3]}
    })");
    using Fields = std::vector<std::tuple<int, int, std::string>>;
    struct Case {
        std::string name, docName;
        std::vector<std::pair<std::string, Fields>> expected;
    };
    // "variants" wins over "fields" unless it is not an array, as in OBJ. A definition found by
    // name ends the search even when it holds nothing usable, so NEITHER does not fall back to
    // "shared". In BAD the elements that are not objects are dropped, the unreadable hi counts as
    // 0, and with lo 2 the pair comes back in order as 2 to 0. A variant without fields stays in
    // the list, empty.
    const std::vector<Case> cases = {
        {"TWO", "", {{"Area", {{15, 12, "ASH"}}}, {"Line", {}}}},
        {"OBJ", "", {{"", {{5, 5, "FLAG"}, {0, 0, "BITZERO"}}}}},
        {"COLOR07", "shared", {{"", {{11, 8, "R"}}}}},
        {"OWN", "shared", {{"", {{3, 0, "OWNFIELD"}}}}},
        {"", "shared", {{"", {{11, 8, "R"}}}}},
        {"BAD", "", {{"", {{2, 0, ""}}}}},
        {"NOFIELDS", "", {}},
        {"NEITHER", "shared", {}},
        {"STRING", "", {}},
        {"UNNAMED", "", {{"", {{2, 1, "A"}}}}},
        {"MISSING", "missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.docName);
        const auto variants = Descriptions::ResolveBitFields(bitfields, c.name, c.docName);
        // Fatal, since the loop indexes the expected list by the position in the result.
        ASSERT_EQ(variants.size(), c.expected.size());
        for (size_t v = 0; v < variants.size(); ++v) {
            EXPECT_EQ(variants[v].label, c.expected[v].first);
            Fields got;
            for (const auto& field : variants[v].fields) got.emplace_back(field.hi, field.lo, field.name);
            EXPECT_EQ(got, c.expected[v].second);
        }
    }
    EXPECT_EQ(Descriptions::ResolveBitFields(bitfields, "TWO", "")[0].fields[0].desc, "shift");
    EXPECT_TRUE(Descriptions::ResolveBitFields(json::array(), "TWO", "").empty());
}

}  // namespace
