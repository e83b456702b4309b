// The definition files the program ships, read over real blocks of the shared test images: their
// layouts add up, their offsets land on the fields AmigaDOS puts there, and the values they decode
// agree with unadf's listing.

#include "core/disk/AdfHandler.h"
#include "core/disk/BlockDefinition.h"
#include "core/disk/BlockFieldDecoder.h"
#include "core/disk/DefinitionManager.h"
#include "ui/shell/ColorManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace vsl::core;
using nlohmann::json;

namespace {

// Uses the program's own loader and a path from the source tree, so the result does not depend on
// the working folder. The file is parsed anew on each call.
json Shipped(const std::string& file)
{
    return DefinitionManager::Load(std::string(VSL_SOURCE_DIR) + "/definitions/" + file);
}

// Structure offset of every top-level field by name (the first of a name wins).
std::map<std::string, uint32_t> Offsets(const json& definition)
{
    std::map<std::string, uint32_t> offsets;
    uint32_t at = 0;
    BlockDefinition::ForEachField(definition["fields"], [&](const json& field) {
        // The offset is stored before the field's size is added, so it marks where the field
        // begins. emplace() leaves an existing name alone, which is how the first of a name wins.
        // Returning true keeps the walk going.
        offsets.emplace(BlockDefinition::Text(field, "name", ""), at);
        at += BlockDefinition::FieldSize(field);
        return true;
    });
    return offsets;
}

// The same walk as in Offsets(), ending at the offset just past the last field. A wrong size
// anywhere in a definition shows up here as a total that differs from the block.
uint32_t TotalSize(const json& definition)
{
    uint32_t total = 0;
    BlockDefinition::ForEachField(definition["fields"], [&](const json& field) {
        total += BlockDefinition::FieldSize(field);
        return true;
    });
    return total;
}

// The boot block spans two blocks of 512 bytes, hence 1024. A bitmap block starts with its
// checksum, while an FFS data block is pure data and has none.
TEST(ShippedDefinitions, LayoutsCoverTheirBlockAndCarryTheChecksumPlace)
{
    struct Case {
        const char* file;
        uint32_t size;
        int64_t checksumOffset;  // -1: none
    } cases[] = {
        {"bootblock.json", 1024, -1},    {"rootblock.json", 512, 20},     {"fileheader.json", 512, 20},
        {"userdirectory.json", 512, 20}, {"fileextension.json", 512, 20}, {"datablock_ofs.json", 512, 20},
        {"datablock_ffs.json", 512, -1}, {"bitmap.json", 512, 0},         {"dircache.json", 512, 20},
    };
    vsl::ui::ColorManager colours(VSL_SOURCE_DIR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const json definition = Shipped(c.file);
        // Failing here ends the whole test, not just this case, because the checks below index
        // into the definition as an object.
        ASSERT_TRUE(definition.is_object());
        EXPECT_EQ(TotalSize(definition), c.size);
        const auto checksum = BlockDefinition::ChecksumOffset(definition);
        EXPECT_EQ(checksum.value_or(-1), c.checksumOffset);
        // Every lookup a field names exists, and every colour is a theme colour.
        BlockDefinition::ForEachField(definition["fields"], [&](const json& field) {
            const std::string lookup = BlockDefinition::Text(field, "lookup", "");
            // A field without a lookup reads as an empty name and is skipped.
            if (!lookup.empty()) {
                EXPECT_TRUE(definition["lookups"].contains(lookup)) << lookup;
            }
            if (field.contains("color")) {
                const std::string name = BlockDefinition::Text(field["color"], "background", "");
                EXPECT_TRUE(colours.HasColor(name)) << name;
            }
            return true;
        });
    }
}

// Offsets come from adding up the sizes before a field, so one wrong size shifts whatever follows
// it. In the root block, hash_table starts at 24 and holds 72 longs, which puts bm_flag at 24 +
// 288 = 312. Names sit at the odd offset 433 because their length byte is at 432. A missing field
// makes at() throw, which also fails the test.
TEST(ShippedDefinitions, FieldsSitWhereAmigaDosPutsThem)
{
    struct Case {
        const char* file;
        const char* field;
        uint32_t offset;
    } cases[] = {
        {"rootblock.json", "hash_table", 24},     {"rootblock.json", "bm_flag", 312},
        {"rootblock.json", "bm_pages", 316},      {"rootblock.json", "name", 433},
        {"rootblock.json", "extension", 504},     {"rootblock.json", "sec_type", 508},
        {"fileheader.json", "data_blocks", 24},   {"fileheader.json", "protect", 320},
        {"fileheader.json", "byte_size", 324},    {"fileheader.json", "comment", 329},
        {"fileheader.json", "date", 420},         {"fileheader.json", "name", 433},
        {"fileheader.json", "hash_chain", 496},   {"fileheader.json", "parent", 500},
        {"fileheader.json", "extension", 504},    {"userdirectory.json", "protect", 320},
        {"userdirectory.json", "parent", 500},    {"fileextension.json", "parent", 500},
        {"fileextension.json", "extension", 504}, {"datablock_ofs.json", "data", 24},
        {"bootblock.json", "rootblock", 8},       {"bootblock.json", "boot_code_2", 512},
    };
    for (const auto& c : cases) EXPECT_EQ(Offsets(Shipped(c.file)).at(c.field), c.offset) << c.file << " " << c.field;
}

TEST(ShippedDefinitions, RealBlocksDecodeAsUnadfListsThem)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount((fs::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf").string()));
    const uint32_t header = handler.FindFile(0, "MOON.GIF");
    // FindFile() answers 0 when there is no such file; going on would decode the boot block as a
    // file header.
    ASSERT_NE(header, 0u);
    const auto bytes = handler.ReadBlock(header);
    const json definition = Shipped("fileheader.json");
    // The decoder is given a pointer to these details, so they must stay alive as long as it is
    // used.
    const auto details = handler.AnalyzeBlock(header, bytes);
    BlockFieldDecoder decoder(definition, bytes, 0, &details);
    const auto offsets = Offsets(definition);
    const json fields = definition["fields"];
    // Gives a null value for an unknown name, and the first match when a name occurs twice, in
    // step with Offsets().
    auto fieldNamed = [&](const std::string& name) {
        for (const auto& f : fields)
            if (f["name"] == name) return f;
        return json();
    };
    // unadf -l: "173847  1991/12/11   9:52:00  MOON.GIF, comment of MOON.GIF".
    EXPECT_EQ(decoder.RawText(fieldNamed("byte_size"), "ulong", 4, offsets.at("byte_size")), "173847");
    // The text opens with a quote, so nine characters cover the quote and the eight of MOON.GIF.
    // What follows in the 30-byte field is not compared.
    EXPECT_EQ(decoder.RawText(fieldNamed("name"), "char", 30, offsets.at("name")).value().substr(0, 9), "\"MOON.GIF");
    // AmigaDOS stores days since 1 January 1978, minutes and ticks. This date is day 5092 and
    // minute 592, which is 9 * 60 + 52.
    EXPECT_EQ(decoder.DateText(fieldNamed("date"), offsets.at("date")), "1991-12-11 09:52:00");
    const auto checksum = decoder.Decode(fieldNamed("checksum"), "ulong", 4, offsets.at("checksum"));
    ASSERT_TRUE(checksum);
    EXPECT_EQ(checksum->kind, BlockFieldDecoder::ValueKind::ChecksumOk);
    // Read as a signed long because ST_FILE is a negative number, -3.
    const auto type = decoder.Decode(fieldNamed("sec_type"), "long", 4, offsets.at("sec_type"));
    EXPECT_EQ(type->text, "ST_FILE");
    const auto parent = decoder.Decode(fieldNamed("parent"), "ulong", 4, offsets.at("parent"));
    EXPECT_EQ(parent->kind, BlockFieldDecoder::ValueKind::Link);
    // The file lies in the top directory, so its parent is the root block, 880.
    EXPECT_EQ(parent->block, 880u);
}

}  // namespace
