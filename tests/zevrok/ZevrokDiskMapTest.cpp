// The demo disk's map: a disk that zevrok_fixtures.py wrote, with its own directory and blocks in
// the slice format, read with the map of the document beside it. Every number the map reports is
// read back from the image with dd and xxd at the offsets the map names, and each block's packer is
// the one the script packed it with. The layout's faults are a table of messages.

#include "zevrok/ZevrokDiskMap.h"
#include "tests/zevrok/ZevrokFixtures.h"
#include "zevrok/ZevrokPack.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace vsl::core;
using Json = ZevrokJson;

// The big-endian number of `bytes` bytes at `offset` of the image, as dd and xxd show it.
uint64_t DdNumber(const std::string& image, uint64_t offset, uint64_t bytes)
{
    // With bs=1 both skip and count are in bytes, so an odd offset needs no rounding to sectors.
    // status=none keeps dd's transfer report out of the way, and xxd -p prints bare hex digits in
    // the order of the bytes.
    const std::string hex = vsl::testing::CommandOutput("dd if=" + image + " bs=1 skip=" + std::to_string(offset) +
                                                        " count=" + std::to_string(bytes) + " status=none | xxd -p");
    // File order is big-endian order, so the digits can be read as one number: the bytes 00 06
    // print as "0006" and give 6. The result holds at most 8 bytes. An empty read leaves no
    // digits, and stoull then throws, which fails the test instead of giving 0.
    return std::stoull(hex, nullptr, 16);
}

// The same read without xxd: the bytes come back as they lie on the disk, which suits a text field
// such as the directory's magic.
std::string DdText(const std::string& image, uint64_t offset, uint64_t bytes)
{
    return vsl::testing::CommandOutput("dd if=" + image + " bs=1 skip=" + std::to_string(offset) +
                                       " count=" + std::to_string(bytes) + " status=none");
}

// Compares whole strings, so a warning has to match to the last full stop; part of one does not
// count.
bool Has(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Checks one good load field by field, against two witnesses that do not use the map's own reader:
// the image's bytes through dd, and the JSON the script wrote about what it packed.
TEST(ZevrokDiskMapTest, TheMapEqualsTheImageReadWithDd)
{
    vsl::test::TempFolder folder;
    // RunFixture gives an empty string on success and the script's output otherwise, so comparing
    // with "" puts the Python error into the failure message.
    ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "disk " + folder.Path().string()), "");
    const std::string image = (folder / "disk.adf").string();
    const nlohmann::json written = vsl::testing::JsonFile(folder / "disk.json");
    ZevrokPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load((folder / "disk.zevrok").string(), &error)) << error;
    const ZevrokDiskMapLoad load = LoadZevrokDiskMap(&pack, "", image);
    ASSERT_TRUE(load.specParsed);
    ASSERT_EQ(load.error, "");
    const ZevrokDiskMap& map = load.map;
    ASSERT_TRUE(map.ok);

    // The sector number is widened before the multiplication so that the product is made in 64
    // bits. Here sector 2 of 512 bytes gives 1024.
    const uint64_t directory = uint64_t(load.spec.directorySector) * load.spec.sectorBytes;
    // The header is a four-byte text, then two 16-bit numbers at offsets 4 and 6. The size is
    // asserted because the next lines index the fields directly.
    ASSERT_EQ(map.header.size(), 3u);
    EXPECT_EQ(map.header[0].text, DdText(image, directory, 4));
    EXPECT_EQ(map.header[1].value, DdNumber(image, directory + 4, 2));
    EXPECT_EQ(map.header[2].value, DdNumber(image, directory + 6, 2));
    // The third header field is the entry count. Both counts are asserted, since the loop below
    // uses each entry's index to look into the script's list of blocks.
    ASSERT_EQ(map.entries.size(), map.header[2].value);
    ASSERT_EQ(map.entries.size(), written["blocks"].size());
    // The running total of unpacked bytes for each kind. A kind seen for the first time starts at
    // 0 through operator[].
    std::map<int32_t, uint32_t> stream;
    for (const ZevrokDiskEntry& e : map.entries) {
        SCOPED_TRACE("entry " + std::to_string(e.index));
        // Entries follow the header without a gap, each entryBytes long. Within one, the sector is
        // at 0, the packed size at 2, the unpacked size at 6 and the kind at 10.
        const uint64_t at = directory + load.spec.headerBytes + e.index * load.spec.entryBytes;
        EXPECT_EQ(e.sector, DdNumber(image, at, 2));
        EXPECT_EQ(e.packed, DdNumber(image, at + 2, 4));
        EXPECT_EQ(e.unpacked, DdNumber(image, at + 6, 4));
        EXPECT_EQ(uint64_t(e.kind), DdNumber(image, at + 10, 1));
        // A block takes whole sectors, rounded up: 512 packed bytes give 1023 / 512 = 1, and 513
        // give 1024 / 512 = 2.
        EXPECT_EQ(e.sectors, (e.packed + 511) / 512);
        const nlohmann::json& block = written["blocks"][e.index];
        EXPECT_EQ(e.packer, block["packer"].get<std::string>());
        // A block's place in its kind's stream is the sum of the unpacked sizes of the earlier
        // entries of that kind. The total must therefore be compared before this entry is added to
        // it.
        EXPECT_EQ(e.streamOffset, stream[e.kind]);
        stream[e.kind] += e.unpacked;
        // the block's first bytes on the disk are the ones the script stored there
        EXPECT_EQ(DdNumber(image, uint64_t(e.sector) * 512, 4), DdNumber(image, uint64_t(block["sector"]) * 512, 4));
    }
    // A count of 2 also shows that the block was followed slice by slice to its end, because the
    // detector reports 0 slices when it cannot do that.
    EXPECT_EQ(map.entries[1].slices, 2);
    EXPECT_EQ(map.entries[3].slices, 2);
    EXPECT_FALSE(map.entries[3].packerOk);
    // Six entries make five runs: the first two are neighbours of the same kind and join into one.
    ASSERT_EQ(map.runs.size(), 5u) << "code 4-6, code 6, music 7, code 10, raw 11, music 16";
    EXPECT_EQ(map.runs[0].entries, 2u);
    // The end is exclusive. The run covers sectors 4 to 6, and 7 is where the music begins.
    EXPECT_EQ(map.runs[0].endSector, 7u);
    ASSERT_EQ(map.kinds.size(), 3u);
    EXPECT_EQ(map.kinds[0].label, "code");
    EXPECT_EQ(map.kinds[0].foundPacker, "mixed");
    EXPECT_EQ(map.kinds[2].text, "stored");
    // Exclusive too: the last block lies in sector 16. The regions below agree, with blocks at 4 +
    // 13 = 17 and unused sectors 17 + 1743 = 1760, the whole disk.
    EXPECT_EQ(map.usedEnd, 17u);
    EXPECT_TRUE(
        Has(map.warnings, "The disk's directory is version 2; the map is for version 1: fields may have moved."));
    EXPECT_TRUE(Has(map.warnings, "code: 1 of its 3 blocks are mixed on the disk; the map says zx0."));
    EXPECT_TRUE(Has(map.warnings, "music: 1 of its 2 blocks are mixed on the disk; the map says lz4."));
    std::vector<std::string> regions;
    // Each region is flattened to "name first+count", so a single comparison covers names, places,
    // sizes and order, and a failure prints the whole list.
    for (const ZevrokDiskRegion& r : map.regions)
        regions.push_back(r.name + " " + std::to_string(r.first) + "+" + std::to_string(r.count));
    EXPECT_EQ(regions,
              (std::vector<std::string>{"boot 0+2", "directory 2+2", "data 4+6", "blocks 4+13", "unused 17+1743"}));
    // The data region covers sectors 4 to 9 and the blocks 4 to 16; the message names the first
    // sector they share. An overlap is a warning and leaves the map ok.
    EXPECT_TRUE(Has(map.warnings, "Regions data and blocks overlap at sector 4."));
}

// Starts from the layout and image that load well and spoils one thing at a time on a copy, so
// each error can be put down to that change. The second half covers the stops that come before the
// image is read.
TEST(ZevrokDiskMapTest, StopsAndWarnings)
{
    vsl::test::TempFolder folder;
    ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "disk " + folder.Path().string()), "");
    ZevrokPack pack;
    ASSERT_TRUE(pack.Load((folder / "disk.zevrok").string(), nullptr));
    ZevrokDiskLayout spec;
    ASSERT_TRUE(ParseZevrokDiskLayout(pack.doc["disk"], &spec, nullptr));
    const std::vector<uint8_t> image = vsl::testing::FileBytes(folder / "disk.adf");

    // The size must match exactly: 1760 * 512 = 901120, and a single byte more is refused.
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    EXPECT_EQ(ReadZevrokDiskMap(spec, longer).error,
              "The image is 901121 bytes; the map is for 1760 sectors of 512 (901120 bytes).");
    ZevrokDiskLayout badMagic = spec;
    badMagic.directoryMagic = "ZD\x01";
    std::vector<uint8_t> withZero = image;
    withZero[1024 + 2] = 1;
    badMagic.header.erase(badMagic.header.begin());  // no "magic" field: the first bytes count
    // The parser works headerBytes out from the fields, but here a field was removed by hand, so
    // the size has to follow by hand: the two 16-bit fields left take 4 bytes.
    badMagic.headerBytes = 4;
    EXPECT_EQ(ReadZevrokDiskMap(badMagic, image).error,
              "Not a zevdemo disk: the directory at sector 2 starts \"ZDI\", not \"ZD\x01\".");
    // One sector of 512 bytes less the 8-byte header leaves 504, and 504 / 200 is room for 2 whole
    // entries, fewer than the 6 the header claims.
    ZevrokDiskLayout full = spec;
    full.directorySectors = 1;
    full.entryBytes = 200;
    EXPECT_EQ(ReadZevrokDiskMap(full, image).error, "The header says 6 entries; the directory has room for 2.");
    // The directory is two sectors long, so starting in the last sector, 1759, it would end one
    // sector past the disk.
    ZevrokDiskLayout outside = spec;
    outside.directorySector = 1759;
    EXPECT_EQ(ReadZevrokDiskMap(outside, image).error, "The directory is not inside the disk.");

    // A disk of zeros with just the magic in place: it passes the magic check and its entry count
    // reads 0. An empty directory is a valid map, not an error.
    std::vector<uint8_t> none(901120);
    none[1024] = 'Z';
    none[1025] = 'D';
    none[1026] = 'I';
    none[1027] = 'R';
    const ZevrokDiskMap empty = ReadZevrokDiskMap(spec, none);
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.entries.empty());
    const auto unused = std::find_if(empty.regions.begin(), empty.regions.end(),
                                     [](const ZevrokDiskRegion& r) { return r.name == "unused"; });
    // Guards the dereferences below, as find_if returns end() when no region has the name.
    ASSERT_NE(unused, empty.regions.end());
    // Unused space is counted from the end of the last block, not from the named regions. With no
    // blocks it starts at 0 and takes in the directory's own sectors as well.
    EXPECT_EQ(unused->first, 0u);
    EXPECT_EQ(unused->count, 1760u);
    EXPECT_TRUE(std::none_of(empty.regions.begin(), empty.regions.end(),
                             [](const ZevrokDiskRegion& r) { return r.name == "blocks"; }));

    // Without a pack, the caller's own load error is passed on, and the standard text stands in
    // when that is empty. The image path "x" is not complained about in these cases, so the pack
    // and its map are judged first.
    EXPECT_EQ(LoadZevrokDiskMap(nullptr, "", "x").error, "No .zevrok beside the disk.");
    EXPECT_EQ(LoadZevrokDiskMap(nullptr, "bad.zevrok is not JSON", "x").error, "bad.zevrok is not JSON");
    EXPECT_EQ(LoadZevrokDiskMap(&pack, "", "").error, "No disk image.");
    EXPECT_EQ(LoadZevrokDiskMap(&pack, "", (folder / "none.adf").string()).error,
              "Cannot read " + (folder / "none.adf").string());
    ZevrokPack noDisk;
    noDisk.doc = Json::object({{"zevrok", 1}});
    EXPECT_EQ(LoadZevrokDiskMap(&noDisk, "", "x").error, "The .zevrok has no \"disk\" map.");
    // noMap sets a document that has no "disk" member apart from the real faults. It stays false
    // for a malformed map, a pack that did not load and a missing image, as the checks below show.
    EXPECT_TRUE(LoadZevrokDiskMap(&noDisk, "", "x").noMap) << "a production without a map is not at fault";
    noDisk.doc["disk"] = 5;
    EXPECT_EQ(LoadZevrokDiskMap(&noDisk, "", "x").error, "The .zevrok's disk map: \"disk\" is not an object");
    EXPECT_FALSE(LoadZevrokDiskMap(&noDisk, "", "x").noMap);
    EXPECT_FALSE(LoadZevrokDiskMap(nullptr, "", "x").noMap);
    EXPECT_FALSE(LoadZevrokDiskMap(&pack, "", "").noMap);
}

// Feeds hand-made bytes to the detector with a default layout, so the slice rules are tested
// without a disk or a document.
TEST(ZevrokDiskMapTest, Packers)
{
    ZevrokDiskLayout spec;
    spec.slices = true;
    // The first word, 0x8003, is the zx0 flag 0x8000 plus a packed length of 3; the second,
    // 0x0010, is 16 unpacked bytes. The 4-byte head, 3 bytes of data and 1 pad byte make the 8
    // bytes passed below, and 16 is the unpacked size passed with them.
    const std::vector<uint8_t> one = {0x80, 0x03, 0x00, 0x10, 1, 2, 3, 0};  // zx0, 3 bytes, pad
    // Starts at a value the detector does not return here, so a count that was left unwritten
    // would show.
    int slices = -1;
    EXPECT_EQ(ZevrokDetectPacker(spec, one.data(), 8, 16, &slices), "zx0");
    EXPECT_EQ(slices, 1);
    EXPECT_EQ(ZevrokDetectPacker(spec, one.data(), 7, 16, &slices), "?") << "one byte short of its slice";
    EXPECT_EQ(slices, 0);
    // Equal packed and unpacked sizes mean the block is stored, even though these bytes also look
    // like a slice. The slice count may be null.
    EXPECT_EQ(ZevrokDetectPacker(spec, one.data(), 8, 8, nullptr), "none");
    const std::vector<uint8_t> zero = {0x80, 0x00, 0x00, 0x10};
    EXPECT_EQ(ZevrokDetectPacker(spec, zero.data(), 4, 4, nullptr), "none");
    // Without the slice format the bytes are not interpreted, so the block that read as zx0 above
    // has no known packer.
    spec.slices = false;
    EXPECT_EQ(ZevrokDetectPacker(spec, one.data(), 8, 16, nullptr), "?");
}

// Each fault must give its exact message and leave the output layout alone. Valid layouts at the
// end pin the defaults and the derived offsets.
TEST(ZevrokDiskMapTest, LayoutFaults)
{
    // A small entry that parses, with the sector and packed roles the directory needs; its fields
    // add up to 2 + 4 + 1 = 7 bytes, checked near the end.
    const std::string entry =
        R"("entry": [{"name": "s", "type": "u16", "role": "sector"}, {"name": "p", "type": "u32", "role": "packed"},
        {"name": "k", "type": "u8", "role": "kind"}])";
    // Builds a valid document around the part under test: `top` goes beside "directory" and
    // `directory` inside it. A comma is written just where the part is not empty, since JSON
    // allows no stray ones.
    auto disk = [&entry](const std::string& top, const std::string& directory) {
        return Json::parse("{" + top + (top.empty() ? "" : ", ") +
                           R"("directory": {"count": "n", "header": [{"name": "n", "type": "u16"}], )" + entry +
                           (directory.empty() ? "" : ", ") + directory + "}}");
    };
    // A number's type counts as well as its value: 512.0 is refused as not whole. Large numbers
    // are there to catch narrowing before the range check, as 4294967297 cut to 32 bits would pass
    // as 1.
    struct Case {
        Json disk;
        std::string error;
    } cases[] = {
        {Json::array(), "\"disk\" is not an object"},
        {Json::object(), "no \"directory\""},
        {disk(R"("sector_bytes": 512.0)", ""),
         "sector_bytes, sectors and sectors_per_track must be whole numbers above 0"},
        {disk(R"("sector_bytes": -1)", ""),
         "sector_bytes, sectors and sectors_per_track must be whole numbers above 0"},
        {disk(R"("sectors": "1760")", ""), "sector_bytes, sectors and sectors_per_track must be whole numbers above 0"},
        {disk(R"("sectors_per_track": 0)", ""),
         "sector_bytes, sectors and sectors_per_track must be whole numbers above 0"},
        {disk(R"("regions": {})", ""), "\"regions\" is not a list"},
        {disk(R"("regions": [3])", ""), "a region is not an object"},
        {disk(R"("regions": [{"name": "r", "first": 0, "count": 1, "end": 2}])", ""),
         "region \"r\" needs a name, a first, and a count or an end"},
        {disk(R"("regions": [{"name": "r", "first": 0}])", ""),
         "region \"r\" needs a name, a first, and a count or an end"},
        {disk(R"("regions": [{"name": "r", "first": null, "count": 1}])", ""),
         "region \"r\" needs a name, a first, and a count or an end"},
        {disk("", R"("sectors": 0)"), "the directory's sector and sectors must be whole numbers"},
        {disk("", R"("sector": 1.5)"), "the directory's sector and sectors must be whole numbers"},
        {disk("", R"("version": "1")"), "the directory's version is not a number"},
        {disk("", R"("version": 4294967297)"),
         "the directory's version must be a whole number from -2147483648 to 2147483647, not 4294967297"},
        {disk("", R"("sector": 4294967296)"), "the directory's sector and sectors must be whole numbers"},
        {disk("", R"("sector": 1234567890123456789012345678901234567890)"),
         "the directory's sector and sectors must be whole numbers"},
        {disk(R"("kinds": [{"value": 2147483648}])", ""),
         "a kind's value must be a whole number from -2147483648 to 2147483647, not 2147483648"},
        {disk(R"("kinds": [{"value": -2147483649}])", ""),
         "a kind's value must be a whole number from -2147483648 to 2147483647, not -2147483649"},
        {disk(R"("slices": 1)", ""), "\"slices\" is not an object"},
        {disk(R"("slices": {"zx0_flag": 0})", ""), "the slices' zx0_flag must be one bit of a word"},
        {disk(R"("slices": {"zx0_flag": 3})", ""), "the slices' zx0_flag must be one bit of a word"},
        {disk(R"("slices": {"zx0_flag": 65536})", ""), "the slices' zx0_flag must be one bit of a word"},
        {disk(R"("kinds": {})", ""), "\"kinds\" is not a list"},
        {disk(R"("kinds": [{"value": 1.0}])", ""), "a kind needs a whole-number value"},
        {disk(R"("kinds": [7])", ""), "a kind needs a whole-number value"},
        {disk(R"("kinds": [{"value": 1, "name": "k", "packer": "ZX0"}])", ""),
         "kind k: packer \"ZX0\" is not zx0, lz4 or none"},
        {Json::parse(R"({"directory": {}})"), "the directory's header lists no fields"},
        {Json::parse(R"({"directory": {"header": [{"name": "n", "type": "u16"}]}})"),
         "the directory's entry lists no fields"},
        {Json::parse(R"({"directory": {"header": [5]}})"), "a header field is not an object"},
        {Json::parse(R"({"directory": {"header": [{"type": "u8"}]}})"), "a header field has no name"},
        {Json::parse(R"({"directory": {"header": [{"name": "m", "type": "char0"}]}})"),
         "header field m: type \"char0\" is not u8, u16, u32 or charN"},
        {Json::parse(R"({"directory": {"header": [{"name": "m", "type": "char"}]}})"),
         "header field m: type \"char\" is not u8, u16, u32 or charN"},
        {Json::parse(R"({"directory": {"header": [{"name": "m", "type": "char1234"}]}})"),
         "header field m: type char1234"},
        {Json::parse(R"({"directory": {"header": [{"name": "m", "type": "char1a"}]}})"), "header field m: type char1a"},
        {Json::parse(R"({"directory": {"header": [{"name": "m", "type": "i16"}]}})"),
         "header field m: type \"i16\" is not u8, u16, u32 or charN"},
        {Json::parse(R"({"directory": {"count": "n", "header": [{"name": "n", "type": "char2"}], )" + entry + "}}"),
         "the directory's \"count\" must name a number field of the header"},
        {Json::parse(R"({"directory": {"count": "n", "header": [{"name": "n", "type": "u8"}], "entry": [
            {"name": "s", "type": "char2", "role": "sector"}, {"name": "p", "type": "u32", "role": "packed"}]}})"),
         "no entry field has the role \"sector\""},
    };
    ZevrokDiskLayout out;
    // A marker that a failed parse must not touch. The same object goes through all the cases, so
    // a half-written result from one would be noticed there.
    out.name = "kept";
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseZevrokDiskLayout(c.disk, &out, &error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out.name, "kept") << "the layout changed on a fault";
    }
    std::string error;
    ASSERT_TRUE(
        ParseZevrokDiskLayout(disk(R"("name": "d", "slices": {}, "kinds": [{"value": 2, "name": "a", "packer": ""},
        {"value": 2, "name": "b"}])",
                                   ""),
                              &out, &error))
        << error;
    // An empty "slices" object is enough to turn the format on, with the flag bit at its default.
    // The sector count was not given either and falls back to 1760.
    EXPECT_TRUE(out.slices);
    EXPECT_EQ(out.zx0Flag, 0x8000);
    EXPECT_EQ(out.sectors, 1760u);
    // Two kinds share the value 2, which the parser accepts; the lookup returns the first one
    // listed.
    EXPECT_EQ(out.FindKind(2)->name, "a");
    EXPECT_EQ(out.FindKind(3), nullptr);
    EXPECT_EQ(out.entryBytes, 7u);
    ASSERT_TRUE(
        ParseZevrokDiskLayout(Json::parse(R"({"directory": {"count": "n", "header": [{"name": "a", "type": "u32"},
        {"name": "b", "type": "char4"}, {"name": "n", "type": "u16"}, {"name": "c", "type": "char1"}], )" +
                                          entry + "}}"),
                              &out, &error))
        << error;
    // Offsets are the running sum of the sizes before each field: 4 for a, 4 for b, 2 for n and 1
    // for c put them at 0, 4, 8 and 10, and the header ends at 11 with no padding.
    EXPECT_EQ(out.header[1].offset, 4u);
    EXPECT_EQ(out.header[2].offset, 8u);
    EXPECT_EQ(out.header[3].size, 1u);
    EXPECT_EQ(out.headerBytes, 11u);
}

}  // namespace
