/*
 * Checks how settings reach and leave a real file in a temporary folder. A test puts text on disk
 * or saves one object, then builds another on the same path and compares fields, JSON or raw
 * bytes. Reading happens in the constructor and writing in Save(), so a later change to the file
 * shows only in a newly built object. Text that does not parse is copied to the ".bad" file, while
 * valid JSON of the wrong shape or type falls back to defaults without a copy.
 */
#include "core/settings/UserPreferences.h"
#include "core/settings/ProfilePath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vsl::core {
namespace {

using nlohmann::json;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

class UserPreferencesTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir / "user_prefs.json"; }
    std::filesystem::path BadCopy() const { return dir / "user_prefs.json.bad"; }
    // Loads a settings object from the given file text.
    UserPreferences::Preferences LoadText(const std::string& text)
    {
        WriteText(File(), text);
        // The constructor does the reading, so the text must be on disk by now. The prefs are
        // returned by value and outlive the temporary object.
        return UserPreferences(File()).prefs;
    }
    TempFolder dir;
};

TEST_F(UserPreferencesTest, NoFileGivesDefaultsAndFirstSaveWritesEveryKeySorted)
{
    UserPreferences settings(File());
    EXPECT_EQ(settings.prefs.windowWidth, 1280);
    EXPECT_EQ(settings.prefs.windowX, -1);
    // Building the object must not create the file; the first Save() does.
    EXPECT_FALSE(std::filesystem::exists(File()));

    settings.prefs.windowWidth = 1600;
    settings.Save();
    const std::string text = ReadText(File());
    const json saved = json::parse(text);
    EXPECT_EQ(saved.at("windowWidth"), 1600);
    EXPECT_EQ(saved.at("windowX"), -1);
    EXPECT_EQ(saved, settings.ToJson());
    EXPECT_EQ(text.substr(0, 6), "{\n    ");
    EXPECT_NE(text.back(), '\n');

    // The empty string sorts before any non-empty key, so the first comparison holds and every
    // later one demands a strictly greater key.
    std::string previousKey;
    for (const auto& [key, value] : saved.items()) {
        EXPECT_LT(previousKey, key);
        previousKey = key;
    }
}

TEST_F(UserPreferencesTest, SavedFileIsPrivate)
{
    UserPreferences settings(File());
    settings.Save();
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the nine permission bits; 0600 leaves read and
    // write to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(UserPreferencesTest, UnparsableFileIsCopiedAsideAndDefaultsAreUsed)
{
    // In turn: a cut-off object, an empty file, text after a complete object, and a trailing
    // comma. The last two name a width of 1000, yet 1280 is expected: nothing is salvaged from a
    // file that fails to parse.
    for (const std::string text : {"{", "", "{\"windowWidth\": 1000} trailing", "{\"windowWidth\": 1000,}"}) {
        // Without this, a copy left by the previous round could hide a load that made none.
        std::filesystem::remove(BadCopy());
        const auto prefs = LoadText(text);
        EXPECT_EQ(prefs.windowWidth, 1280) << text;
        EXPECT_EQ(ReadText(BadCopy()), text);
        EXPECT_EQ(ReadText(File()), text) << "the broken file stays until the next save";
    }
    // The file still holds the last text of the loop. Save() replaces it with valid JSON, and the
    // copy must survive that save.
    UserPreferences settings(File());
    settings.Save();
    EXPECT_TRUE(json::accept(ReadText(File())));
    EXPECT_EQ(ReadText(BadCopy()), "{\"windowWidth\": 1000,}");
}

TEST_F(UserPreferencesTest, ValidJsonThatIsNotAnObjectGivesDefaultsWithoutCopy)
{
    for (const std::string text : {"[]", "42", "\"text\"", "null"}) {
        EXPECT_EQ(LoadText(text).windowWidth, 1280) << text;
        EXPECT_FALSE(std::filesystem::exists(BadCopy())) << text;
    }
}

TEST_F(UserPreferencesTest, FolderInPlaceOfTheFileGivesDefaultsWithoutCopy)
{
    // The path exists but holds no text to parse, so this must end in defaults rather than in the
    // copy-aside path.
    std::filesystem::create_directory(File());
    UserPreferences settings(File());
    EXPECT_EQ(settings.prefs.windowWidth, 1280);
    EXPECT_FALSE(std::filesystem::exists(BadCopy()));
}

TEST_F(UserPreferencesTest, SaveIsByteStableWhenNothingChanged)
{
    UserPreferences first(File());
    first.prefs.windowX = 40;
    first.prefs.activeWorkspace = "Debug \xc3\xa9";
    first.Save();
    const std::string once = ReadText(File());
    // The second object gets its values only from the file, so equal bytes show that loading and
    // saving again loses and reorders nothing.
    UserPreferences second(File());
    second.Save();
    EXPECT_EQ(ReadText(File()), once);
    EXPECT_NE(once.find("Debug \xc3\xa9"), std::string::npos) << "UTF-8 is written unescaped";
}

TEST_F(UserPreferencesTest, TextThatIsNotUtf8DoesNotStopTheSave)
{
    UserPreferences settings(File());
    // The bytes ff and fe never occur in UTF-8, and the JSON library's dump() throws on such text
    // by default. Each bad byte comes back as one U+FFFD (ef bf bd), hence two of them below.
    settings.prefs.activeWorkspace = "bad \xff\xfe end";
    settings.prefs.hostDirectoryMounts[0].path = "/mnt/\xe9t\xe9";
    settings.prefs.windowWidth = 999;
    settings.Save();
    UserPreferences loaded(File());
    EXPECT_EQ(loaded.prefs.windowWidth, 999);
    EXPECT_EQ(loaded.prefs.activeWorkspace, "bad \xef\xbf\xbd\xef\xbf\xbd end");  // replacement characters
    EXPECT_FALSE(std::filesystem::exists(BadCopy()));
}

TEST_F(UserPreferencesTest, DefaultConstructorUsesTheProfileFolder)
{
    // The profile folder is shared by the whole process. It must be set before the default
    // constructor runs and reset afterwards, or later tests would inherit this folder.
    SetProfileFolder(dir.Path());
    {
        UserPreferences settings;
        EXPECT_EQ(settings.filePath, File().string());
        settings.Save();
    }
    SetProfileFolder({});
    EXPECT_TRUE(std::filesystem::exists(File()));
}

struct IntCase {
    const char* json;
    int expected;
};

TEST_F(UserPreferencesTest, IntRuleAcceptsOnlyIntegersInRange)
{
    // A number must be stored as a JSON integer and fit an int. 1024.0 is refused although it is
    // whole, and 2147483648, one above the int maximum, gives the default 1280 instead of wrapping
    // to a negative width.
    const IntCase cases[] = {
        {"1024", 1024},
        {"1024.0", 1280},
        {"3000000000", 1280},
        {"\"1024\"", 1280},
        {"-2147483648", -2147483648LL},
        {"2147483647", 2147483647},
        {"2147483648", 1280},
        {"true", 1280},
        {"null", 1280},
    };
    for (const auto& c : cases) {
        const auto prefs = LoadText(std::string("{\"windowWidth\": ") + c.json + "}");
        EXPECT_EQ(prefs.windowWidth, c.expected) << c.json;
    }
}

TEST_F(UserPreferencesTest, WrongTypeKeepsDefaultWhileTheRestIsRead)
{
    // Each key is judged alone: the text in windowX does not stop windowY from being read, and the
    // number 1 does not count as true for maximized.
    const auto prefs = LoadText(R"({"windowX": "left", "windowY": 33, "maximized": 1, "activeWorkspace": 5})");
    EXPECT_EQ(prefs.windowX, -1);
    EXPECT_EQ(prefs.windowY, 33);
    EXPECT_FALSE(prefs.maximized);
    EXPECT_EQ(prefs.activeWorkspace, "");
}

// The open windows of a settings file that lacks their keys (an older file, one written by hand, one
// that could not be read) are a fresh profile's: the documents and the Amiga Emulator, no block tool.
// Saved, they are written out and read back as they were; keys that are there still win.
TEST_F(UserPreferencesTest, AFileWithoutTheWindowKeysOpensTheWindowsOfAFreshProfile)
{
    const std::vector<const char*> blockTools = {"showBlock",        "showBlockDetails", "showDiskBitmap",
                                                 "showBlockTypeMap", "showNdosMap",      "showBlockChangeMap"};
    // Taken while no file exists, which is what makes IsFirstStart() true. Nothing is saved here,
    // so the snapshot holds pure defaults.
    const json fresh = [&] {
        UserPreferences settings(File());
        EXPECT_TRUE(settings.IsFirstStart());
        return settings.ToJson();
    }();
    for (const char* key : blockTools) EXPECT_EQ(fresh.at(key), false) << key;
    EXPECT_EQ(fresh.at("showEmulator"), true);

    struct Case {
        const char* what;
        std::string text;
    };
    for (const Case& c :
         {Case{"an empty object", "{}"}, Case{"other keys only", R"({"screenProfile": "hires", "windowWidth": 1000})"},
          Case{"the keys of the wrong type", R"({"showBlock": 1, "showEmulator": "yes"})"},
          Case{"a file that is not JSON", "{\"showBlock\": tru"}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(File());
        std::filesystem::remove(File().string() + ".bad");
        WriteText(File(), c.text);
        UserPreferences settings(File());
        // A file that exists ends the first start, even when it cannot be parsed as in the last
        // case.
        EXPECT_FALSE(settings.IsFirstStart());
        const json loaded = settings.ToJson();
        for (const auto& [key, value] : fresh.items()) {
            // rfind with position 0 tests for the prefix "show". The other keys are left out
            // because the second case sets windowWidth and screenProfile itself.
            if (key.rfind("show", 0) == 0) {
                EXPECT_EQ(loaded.at(key), value) << key;
            }
        }
        settings.Save();
        const json written = json::parse(ReadText(File()));
        for (const char* key : blockTools) EXPECT_EQ(written.at(key), false) << key;
        EXPECT_EQ(written.at("showEmulator"), true);
        EXPECT_EQ(UserPreferences(File()).ToJson(), loaded);
    }

    // Keys that are there keep what they say.
    json named = json::object();
    // Every value is the opposite of a fresh profile's, so a default that overrode the file would
    // show up.
    for (const char* key : blockTools) named[key] = true;
    named["showEmulator"] = false;
    WriteText(File(), named.dump());
    const json kept = UserPreferences(File()).ToJson();
    for (const char* key : blockTools) EXPECT_EQ(kept.at(key), true) << key;
    EXPECT_EQ(kept.at("showEmulator"), false);
}

}  // namespace
}  // namespace vsl::core
