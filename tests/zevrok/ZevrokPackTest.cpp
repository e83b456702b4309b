// The production document: a document written by zevrok_fixtures.py in the program's fixed text
// form (every kind of track, bookmark and song, members the program does not know) loads and saves
// back to the same bytes; refused loads (not JSON, a wrong or missing "zevrok", a member twice in one
// object, a document beyond the depth, size and count caps) leave the pack and the file exactly as
// they were; the index, paths and sibling lookup.

#include "zevrok/ZevrokPack.h"
#include "tests/zevrok/ZevrokFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;
namespace fs = std::filesystem;
using vsl::test::ReadText;
using vsl::test::WriteText;

// Builds the very large inputs of the cap tests. Reserving the full size first avoids regrowing
// the string over millions of appended characters.
std::string Repeated(const std::string& text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// "\"t0\": value, \"t1\": value, ...": count members of an object.
std::string Members(size_t count, const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i == 0 ? "\"t" : ", \"t") + std::to_string(i) + "\": " + value;
    return out;
}

// Each test gets a new folder and a newly written document, so a test may overwrite, save or
// redirect it without touching another.
class ZevrokPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script writes demo.zevrok into the folder, and RunFixture returns an empty string
        // when there is nothing to report. A fatal failure here also keeps the test body from
        // running, so no test goes on without its document.
        ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "document " + folder.Path().string()), "");
        document = (folder / "demo.zevrok").string();
    }
    vsl::test::TempFolder folder;
    std::string document;
};

TEST_F(ZevrokPackTest, LoadAndSaveGiveTheSameBytes)
{
    const std::string original = ReadText(document);
    ZevrokPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load(document, &error)) << error;
    // Dump is compared before anything is saved, so a difference here comes from loading or
    // formatting and not from writing the file.
    EXPECT_EQ(pack.Dump(), original);
    ASSERT_TRUE(pack.Save(&error)) << error;
    EXPECT_EQ(ReadText(document), original);
    const std::string copy = (folder / "copy.zevrok").string();
    ASSERT_TRUE(pack.WriteTo(copy, &error)) << error;
    EXPECT_EQ(ReadText(copy), original);
    // an edit and its undo give the original bytes again
    ASSERT_TRUE(pack.SetKey("count", 0, 0, 1, 0, 5, "", &error, "", 0)) << error;
    EXPECT_NE(pack.Dump(), original);
    ASSERT_TRUE(pack.Undo());
    EXPECT_EQ(pack.Dump(), original);
    // The pack was saved above, so undoing the only later edit brings it back to the saved state.
    EXPECT_FALSE(pack.dirty);
}

// The expected numbers come from the document that the fixture script writes; a change to the
// script has to be matched here.
TEST_F(ZevrokPackTest, IndexAndQueries)
{
    ZevrokPack pack;
    ASSERT_TRUE(pack.Load(document, nullptr));
    EXPECT_EQ(pack.director, "cut");
    ASSERT_EQ(pack.groups.size(), 2u);
    ASSERT_EQ(pack.tracks.size(), 7u);
    EXPECT_EQ(pack.tracks[6].name, "sky");
    // A track's number is its index in tracks.
    EXPECT_EQ(pack.tracks[6].number, 6);
    EXPECT_EQ(pack.tracks[0].max, 4.5);
    EXPECT_EQ(pack.tracks[0].defaultValue, 1);
    EXPECT_EQ(pack.tracks[2].min, 0);
    EXPECT_EQ(pack.tracks[4].entries, (std::vector<std::pair<int, std::string>>{{1, "white"}, {2, "red"}}));
    EXPECT_EQ(pack.KeyCount(), 11u);
    // Eight names have keys while only seven tracks are declared: keys of a track missing from the
    // manifest are kept and counted.
    EXPECT_EQ(pack.KeyedTracks(),
              (std::vector<std::string>{"zoom", "count", "pic", "table", "flash", "cut", "sky", "gone"}));
    const std::vector<ZevrokKeyInfo> sky = pack.Keys("sky");
    ASSERT_EQ(sky.size(), 2u);
    // 4286578943 is 0xFF8000FF, the colour as one number in the order red, green, blue, alpha.
    EXPECT_EQ(sky[0].value, 4286578943.0);
    EXPECT_EQ(sky[0].interp, "linear");
    // The last argument is the tick. A key is found only at its exact place: the same row with
    // tick 0 gives null below.
    const ZevrokKeyInfo* key = pack.FindKey("zoom", 0, 0, 4, 0, 3);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->value, 2);
    EXPECT_EQ(pack.FindKey("zoom", 0, 0, 4, 0, 0), nullptr);
    EXPECT_EQ(pack.SongCount(), 2);
    EXPECT_EQ(pack.SongOrder(0), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(pack.SongDigest(0), 0x0badf00du);
    EXPECT_EQ(pack.ManifestHash(), 0x1234abcdu);
    EXPECT_EQ(pack.Production(), "Zev test \xC3\xA9t\xC3\xA9 \"84\"");
    EXPECT_EQ(pack.SampleSetting(3), "4bit");
    EXPECT_EQ(pack.SampleSetting(4), "auto");
    EXPECT_EQ(pack.AutoDb(), 27.5);
    EXPECT_EQ(pack.MusicText(), R"({"samples":{"3":"4bit","12":"8bit"},"auto_db":27.5})");
    // Paths in the document are relative to the folder it is in, and come back joined to that
    // folder.
    EXPECT_EQ(pack.KitPath(), (folder / "kit/kit.json").string());
    EXPECT_EQ(pack.ModulePaths(),
              (std::vector<std::string>{(folder / "mods/tune.mod").string(), (folder / "mods/resident.mod").string()}));
    ASSERT_EQ(pack.Bookmarks().size(), 3u);
    EXPECT_EQ(pack.Bookmarks()[1].name, "loop\tback");
    EXPECT_EQ(pack.Bookmarks()[2].slot, 9);
}

// How loosely written keys and tracks are read: elements that are not objects are skipped, missing
// members get defaults, and odd values are replaced rather than refused.
TEST_F(ZevrokPackTest, KeyReadingRules)
{
    WriteText(folder / "keys.zevrok", R"({"zevrok": 1, "manifest": {"tracks": [1, {"name": "a"}, null, {"name": "b",
        "entries": [{"value": 2.9, "name": "x"}, {"value": -2.9}, 3]}]},
        "keys": {"a": [{"row": 16.0, "value": "#FF000080", "interp": ""}, {"value": "#ff8000"},
                       {"value": "red", "interp": "wobble"}, 5, {"pos": 1, "row": 2}, {"pos": 1, "row": 2, "value": 9}]}})");
    ZevrokPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load((folder / "keys.zevrok").string(), &error)) << error;
    ASSERT_EQ(pack.tracks.size(), 2u);
    // Numbers count the tracks kept, not the places in the array: b is the fourth element but
    // track 1, because 1 and null are skipped.
    EXPECT_EQ(pack.tracks[1].number, 1);
    // Entry values are cut towards zero, so 2.9 becomes 2 and -2.9 becomes -2.
    EXPECT_EQ(pack.tracks[1].entries, (std::vector<std::pair<int, std::string>>{{2, "x"}, {-2, ""}}));
    const std::vector<ZevrokKeyInfo> keys = pack.Keys("a");
    ASSERT_EQ(keys.size(), 5u);
    // 16.0 is a whole number written with a fraction and is taken as row 16; a row of 2.5 makes
    // the whole load fail, as the refused cases show.
    EXPECT_EQ(keys[0].row, 16);
    EXPECT_EQ(keys[0].value, double(0xFF000080u));
    EXPECT_EQ(keys[0].interp, "step");
    // A colour of six digits gets FF as its alpha.
    EXPECT_EQ(keys[1].value, double(0xFF8000FFu));
    EXPECT_EQ(keys[2].value, 0);
    // An unknown interpolation is kept as written; only an empty one turns into "step".
    EXPECT_EQ(keys[2].interp, "wobble");
    EXPECT_EQ(pack.FindKey("a", 0, 1, 2, 0, 0)->value, 0) << "the first of two keys on one place";
    // KeyCount counts the elements of the list, including the bare 5 that Keys leaves out, so it
    // gives 6 where Keys gives 5.
    EXPECT_EQ(pack.KeyCount(), 6u);
}

// One pack is loaded, edited and then offered every bad document. A load has to check the whole
// text before it replaces anything, or a late refusal would leave the pack half changed.
TEST_F(ZevrokPackTest, RefusedLoadsChangeNothing)
{
    ZevrokPack pack;
    ASSERT_TRUE(pack.Load(document, nullptr));
    // An unsaved edit gives the pack something to lose: an undo step, a newer revision and the
    // dirty flag.
    ASSERT_TRUE(pack.SetKey("count", 0, 0, 2, 0, 9, "", nullptr, "", 0));
    const ZevrokJson docBefore = pack.doc;
    const uint64_t revisionBefore = pack.revision;
    const size_t undoBefore = pack.undo.size();
    const std::string path = pack.path;
    // Each large case goes over one cap and stays under those that could refuse it first. Nine
    // arrays of 250,000 values pass the 262,144 items allowed in one array but exceed 2,097,152 in
    // all. 5,000 key tracks fit in an object of 8,192 members but not in 4,096 tracks. The 131,073
    // keys are split as 65,537 and 65,536. The size case is 16,777,216 bytes of padding plus 24
    // around it.
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // after the path
    } cases[] = {
        {"an empty file", "", " is not JSON"},
        {"an array", "[1]", " is not JSON"},
        {"a number", "5", " is not JSON"},
        {"a syntax error", "{\"zevrok\": 1,}", " is not JSON"},
        {"a comment", "{\"zevrok\": 1} // note", " is not JSON"},
        {"text after the object", "{\"zevrok\": 1} {}", " is not JSON"},
        {"no version", "{\"manifest\": {}}", " is not an .zevrok file this reads (\"zevrok\": 1)"},
        {"version 1.0", "{\"zevrok\": 1.0}", " is not an .zevrok file this reads (\"zevrok\": 1)"},
        {"version \"1\"", "{\"zevrok\": \"1\"}", " is not an .zevrok file this reads (\"zevrok\": 1)"},
        {"version 2", "{\"zevrok\": 2}", " is not an .zevrok file this reads (\"zevrok\": 1)"},
        {"a member twice at the top", "{\"zevrok\": 1, \"kit\": \"a\", \"kit\": \"b\"}",
         ": the member \"kit\" appears twice in one object"},
        {"a key field twice", "{\"zevrok\": 1, \"keys\": {\"a\": [{\"row\": 1, \"row\": 2}]}}",
         ": the member \"row\" appears twice in one object"},
        // A key or bookmark place that is no whole number is at no place, not at the one it would be cut to.
        {"a key at row 2.5", "{\"zevrok\": 1, \"keys\": {\"bass\": [{\"row\": 1}, {\"row\": 2.5}]}}",
         ": key 1 of track \"bass\": row must be a whole number from -2147483648 to 2147483647, not 2.5"},
        {"a key at row 2^32 + 2", "{\"zevrok\": 1, \"keys\": {\"bass\": [{\"row\": 4294967298}]}}",
         ": key 0 of track \"bass\": row must be a whole number from -2147483648 to 2147483647, not 4294967298"},
        {"a key at a 40-digit tick",
         "{\"zevrok\": 1, \"keys\": {\"a\": [{\"tick\": 1234567890123456789012345678901234567890}]}}",
         ": key 0 of track \"a\": tick must be a whole number from -2147483648 to 2147483647, not "
         "1.2345678901234568e+39"},
        {"a bookmark in slot 1.5", "{\"zevrok\": 1, \"bookmarks\": [{\"pos\": 1, \"slot\": 1.5}]}",
         ": bookmark 0: slot must be a whole number from -2147483648 to 2147483647, not 1.5"},
        // Beyond the caps: refused before a value is built, saying the cap.
        {"nested 100,000 deep", "{\"zevrok\": 1, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         ": arrays and objects nested more than 64 deep"},
        {"more than 16 MiB", "{\"zevrok\": 1, \"pad\": \"" + std::string(16u << 20, 'x') + "\"}",
         " is 16777240 bytes; a document holds at most 16 MiB"},
        {"an array of 1,000,000 items", "{\"zevrok\": 1, \"x\": [0" + Repeated(",0", 999999) + "]}",
         " has an array of more than 262144 items; a document holds at most 262144 in one"},
        {"2,250,000 values",
         "{\"zevrok\": 1, \"x\": [" + Repeated("[0" + Repeated(",0", 249999) + "],", 8) + "[0" +
             Repeated(",0", 249999) + "]]}",
         " holds more than 2097152 values; a document holds at most 2097152"},
        {"200,000 key tracks", "{\"zevrok\": 1, \"keys\": {" + Members(200000, "[]") + "}}",
         " has an object of more than 8192 members; a document holds at most 8192 in one"},
        {"5,000 key tracks", "{\"zevrok\": 1, \"keys\": {" + Members(5000, "[]") + "}}",
         " holds keys of 5000 tracks; a document holds at most 4096"},
        {"4,097 declared tracks", "{\"zevrok\": 1, \"manifest\": {\"tracks\": [{}" + Repeated(",{}", 4096) + "]}}",
         " declares 4097 tracks; a document holds at most 4096"},
        {"131,073 keys",
         "{\"zevrok\": 1, \"keys\": {\"a\": [{}" + Repeated(",{}", 65536) + "], \"b\": [{}" + Repeated(",{}", 65535) +
             "]}}",
         " holds 131073 keys; a document holds at most 131072"},
    };
    for (const Case& c : cases) {
        const fs::path file = folder / "bad.zevrok";
        WriteText(file, c.text);
        std::string error;
        EXPECT_FALSE(pack.Load(file.string(), &error)) << c.what;
        EXPECT_EQ(error, file.string() + c.message) << c.what;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts on a failure and
        // some of them are 16 MiB long.
        EXPECT_TRUE(ReadText(file) == c.text) << c.what << ": the refused file changed";
        EXPECT_EQ(pack.doc, docBefore) << c.what;
        EXPECT_EQ(pack.path, path) << c.what;
        EXPECT_EQ(pack.revision, revisionBefore) << c.what;
        EXPECT_EQ(pack.undo.size(), undoBefore) << c.what;
        EXPECT_TRUE(pack.dirty) << c.what;
    }
    std::string error;
    EXPECT_FALSE(pack.Load((folder / "missing.zevrok").string(), &error));
    EXPECT_EQ(error, "cannot open " + (folder / "missing.zevrok").string());
    // Only the refusal is checked for a folder, not the wording of the error.
    EXPECT_FALSE(pack.Load(folder.Path().string(), &error)) << "a folder";
    EXPECT_EQ(pack.doc, docBefore);
    // the same nested members in different objects are not duplicates; a BOM is skipped
    WriteText(folder / "ok.zevrok", "\xEF\xBB\xBF{\"zevrok\": 1, \"a\": {\"x\": 1}, \"b\": {\"x\": 2}}");
    EXPECT_TRUE(pack.Load((folder / "ok.zevrok").string(), &error)) << error;
    // A successful load moves the revision on by one instead of starting again, so anyone who
    // remembers the old number sees a change. Undo steps, tracks and director of the previous
    // document must all be gone.
    EXPECT_EQ(pack.revision, revisionBefore + 1);
    EXPECT_TRUE(pack.undo.empty());
    EXPECT_TRUE(pack.tracks.empty());
    EXPECT_TRUE(pack.director.empty());
}

// The counterpart of the refused cases: exactly the permitted number of declared tracks, keyed
// tracks and keys must load, which catches a limit that is off by one.
TEST_F(ZevrokPackTest, ADocumentAtEveryCapLoads)
{
    // 4096 declared tracks, each holding 32 keys: 131072 keys in all.
    std::string tracks, keys;
    for (size_t t = 0; t < ZevrokPack::kMaxTracks; ++t) {
        const std::string name = "\"t" + std::to_string(t) + "\"";
        // The separator goes before every element but the first, since a trailing comma is refused
        // as a syntax error.
        tracks += (t == 0 ? "{\"name\": " : ", {\"name\": ") + name + ", \"type\": \"float\"}";
        keys += (t == 0 ? "" : ", ") + name + ": [";
        for (int row = 0; row < 32; ++row)
            keys += (row == 0 ? "{\"row\": " : ", {\"row\": ") + std::to_string(row) + ", \"value\": 1.5}";
        keys += "]";
    }
    const fs::path file = folder / "full.zevrok";
    WriteText(file, "{\"zevrok\": 1, \"manifest\": {\"tracks\": [" + tracks + "]}, \"keys\": {" + keys + "}}");
    ZevrokPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load(file.string(), &error)) << error;
    EXPECT_EQ(pack.tracks.size(), ZevrokPack::kMaxTracks);
    EXPECT_EQ(pack.KeyCount(), ZevrokPack::kMaxKeys);
}

// A failed save has to leave the pack marked as changed, so that the edit can still be saved
// later, and must leave no temporary file behind.
TEST_F(ZevrokPackTest, SaveFailuresKeepTheDocumentChanged)
{
    ZevrokPack empty;
    std::string error;
    // A pack that never loaded anything has no file to save to.
    EXPECT_FALSE(empty.Save(&error));
    EXPECT_EQ(error, "nothing loaded");
    ZevrokPack pack;
    ASSERT_TRUE(pack.Load(document, nullptr));
    const std::string before = ReadText(document);
    ASSERT_TRUE(pack.SetKey("count", 0, 0, 2, 0, 9, "", nullptr, "", 0));
    // A folder that is a file cannot take the temporary file, whoever runs the test.
    WriteText(folder / "plain", "x");
    // Only the pack's path is redirected; the document it came from stays where it was and is
    // compared with its old text below.
    pack.path = (folder / "plain" / "demo.zevrok").string();
    EXPECT_FALSE(pack.Save(&error));
    // rfind with position 0 tests for a prefix, so whatever follows the path in the message is
    // left open.
    EXPECT_EQ(error.rfind("cannot write " + pack.path, 0), 0u) << error;
    EXPECT_TRUE(pack.dirty);
    EXPECT_NE(pack.savedRevision, pack.revision);
    EXPECT_NE(pack.saved, pack.doc);
    EXPECT_EQ(ReadText(document), before);
    EXPECT_EQ(ReadText(folder / "plain"), "x");
    // a folder where the document should be is never replaced
    fs::create_directories(folder / "dir.zevrok");
    pack.path = (folder / "dir.zevrok").string();
    EXPECT_FALSE(pack.Save(&error));
    EXPECT_TRUE(fs::is_directory(folder / "dir.zevrok"));
    // Looks at the top level of the folder, where a temporary file written beside dir.zevrok would
    // remain.
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << "left " << entry.path();
}

// KitPath resolves the path and gives back an empty string when the result is outside the
// document's folder. The files need not exist: kit2 is never created, and its path is still
// returned.
TEST_F(ZevrokPackTest, PathsStayInsideTheDocumentsFolder)
{
    fs::create_directories(folder / "inner");
    // With this link "inner/out/passwd" has no ".." and does not start at the root, yet it leads
    // out of the folder. Comparing the text alone would let it through, so links have to be
    // followed.
    fs::create_symlink("/etc", folder / "inner" / "out");
    struct Case {
        std::string kit;
        std::string path;  // empty: refused
    } cases[] = {
        {"kit/../kit2/kit.json", (folder / "kit2/kit.json").string()},
        {"./k.json", (folder / "k.json").string()},
        {"../mods/tune.mod", ""},
        {"/etc/passwd", ""},
        {"inner/out/passwd", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The path goes through the JSON library's dump so that it is quoted and escaped
        // correctly.
        WriteText(folder / "p.zevrok", "{\"zevrok\": 1, \"kit\": " + nlohmann::json(c.kit).dump() + "}");
        ZevrokPack pack;
        // Loading accepts any of these paths; the refusal comes only when the kit's path is asked
        // for.
        ASSERT_TRUE(pack.Load((folder / "p.zevrok").string(), nullptr));
        std::string error;
        EXPECT_EQ(pack.KitPath(&error), c.path) << c.kit;
        // A refused path is named in the error. For an empty kit only the empty result is checked.
        if (c.path.empty() && !c.kit.empty()) {
            EXPECT_NE(error.find(c.kit), std::string::npos) << error;
        }
    }
}

// FindSibling looks in the folder of the given file. A document with the same stem wins; otherwise
// the only document there is taken, and with several none is chosen.
TEST_F(ZevrokPackTest, SiblingDocuments)
{
    const fs::path one = folder / "one";
    fs::create_directories(one);
    WriteText(one / "intro.adf", "");
    // "{}" is not a document that Load accepts, but the lookup goes by names and does not read the
    // contents.
    WriteText(one / "intro.zevrok", "{}");
    WriteText(one / "notes.zevrok", "{}");
    EXPECT_EQ(ZevrokPack::FindSibling((one / "intro.adf").string()), (one / "intro.zevrok").string());
    EXPECT_EQ(ZevrokPack::FindSibling((one / "other.adf").string()), std::nullopt) << "two and none named so";
    const fs::path two = folder / "two";
    // A folder with the right extension does not count, so Music.ZEVROK is the only candidate. Its
    // extension matches in any case.
    fs::create_directories(two / "x.zevrok");
    WriteText(two / "Music.ZEVROK", "{}");
    EXPECT_EQ(ZevrokPack::FindSibling((two / "demo.adf").string()), (two / "Music.ZEVROK").string());
    // A second candidate makes the choice ambiguous, and the answer changes from a path to none.
    WriteText(two / "b.Zevrok", "{}");
    EXPECT_EQ(ZevrokPack::FindSibling((two / "demo.adf").string()), std::nullopt);
    EXPECT_EQ(ZevrokPack::FindSibling((folder / "nowhere" / "demo.adf").string()), std::nullopt);
    const fs::path here = fs::current_path();
    // A bare file name has no folder part, so the search has to use the current folder and return
    // a bare name too. The current folder belongs to the whole process, so it is put back
    // afterwards for the tests that follow.
    fs::current_path(one);
    EXPECT_EQ(ZevrokPack::FindSibling("intro.adf"), std::string("intro.zevrok"));
    fs::current_path(here);
}

}  // namespace
