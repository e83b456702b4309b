// The Identification page's settings without a frame: saved at once into the private settings file,
// refused addresses leave the file as it was, and the password is write-only and never logged.

#include "RomFiles.h"

#include "core/settings/UserPreferences.h"
#include "tests/gfx/LevelLogCapture.h"
#include "ui/prefs/OnlineIdentifyPrefs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using vsl::ui::OnlineIdentifyPrefs;

namespace {

// The file as it is on disk (RomFiles' reader), as text.
std::string PrefsFileText(const fs::path& file)
{
    // The bytes are copied unchanged, so two texts compare equal only when the files are
    // identical.
    const std::vector<uint8_t> bytes = vsl::test::ReadBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// The member order matters: the file path is built from the folder, and the preferences from the
// path. The callback captures this object's address, so a page has to stay where it was made and
// must not be copied or moved.
struct Page {
    vsl::test::RomTempFolder temp;
    fs::path file = temp.Path() / "user_prefs.json";
    vsl::core::UserPreferences preferences{file};
    OnlineIdentifyPrefs online;
    int changes = 0;

    Page()
    {
        // Writes the file before a test looks at it, so there is something to parse and to compare
        // with.
        preferences.Save();
        online.preferences = &preferences;
        online.onChanged = [this] { ++changes; };
        // Load needs the preferences pointer set above. It does not count as a change.
        online.Load();
    }
    // What the next run of the program reads.
    nlohmann::json Saved() const { return nlohmann::json::parse(PrefsFileText(file)); }
};

}  // namespace

TEST(OnlineIdentifyPrefsTest, SettingsAreSavedAtOnceIntoThePrivateFile)
{
    Page page;
    page.online.SetOnline(true);
    page.online.addresses[OnlineIdentifyPrefs::GameDatabase] = "  https://games.example/  ";
    ASSERT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::GameDatabase));
    page.online.addresses[OnlineIdentifyPrefs::DemoDatabase] = "http://127.0.0.1:8080";
    ASSERT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::DemoDatabase));
    page.online.addresses[OnlineIdentifyPrefs::DemoSite] = "https://demos.example";
    ASSERT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::DemoSite));
    page.online.user = " dev ";
    page.online.CommitUser();
    // One for the switch, three for the addresses, one for the user name.
    EXPECT_EQ(page.changes, 5);
    const nlohmann::json saved = page.Saved();
    EXPECT_TRUE(saved.value("identifyOnline", false));
    EXPECT_EQ(saved.value("gameDatabaseUrl", ""), "https://games.example/") << "trimmed";
    EXPECT_EQ(saved.value("demoDatabaseUrl", ""), "http://127.0.0.1:8080");
    EXPECT_EQ(saved.value("demoSiteUrl", ""), "https://demos.example");
    EXPECT_EQ(saved.value("gameDatabaseUser", ""), "dev");
    // The mask leaves the nine permission bits, which must be exactly 0600: nothing for the group
    // or others.
    EXPECT_EQ(fs::status(page.file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The same text again saves nothing; an empty address is allowed (the service is not asked).
    ASSERT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::DemoSite));
    EXPECT_EQ(page.changes, 5);
    page.online.addresses[OnlineIdentifyPrefs::DemoSite] = "";
    ASSERT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::DemoSite));
    // The fallback "?" tells a saved empty address from a missing key, which would come back as
    // "?".
    EXPECT_EQ(page.Saved().value("demoSiteUrl", "?"), "");

    // A new page (the window opened again) shows what was saved.
    OnlineIdentifyPrefs again;
    // This page shares the preferences object of the first, so the check covers Load copying from
    // memory, not a read from disk. It has no change callback, and Load works without one.
    again.preferences = &page.preferences;
    again.Load();
    EXPECT_EQ(again.addresses[OnlineIdentifyPrefs::GameDatabase], "https://games.example/");
    EXPECT_EQ(again.user, "dev");
    EXPECT_TRUE(again.Online());
}

TEST(OnlineIdentifyPrefsTest, AnAddressThatIsNoWebAddressIsRefusedAndTheFileStaysAsItWas)
{
    Page page;
    page.online.addresses[OnlineIdentifyPrefs::GameDatabase] = "https://games.example";
    ASSERT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::GameDatabase));
    // Taken after one good address is saved, so a refusal that cleared the old value would show as
    // well as one that stored the new text.
    const std::string before = PrefsFileText(page.file);
    const int changes = page.changes;
    // The cases are other schemes, no scheme, no host after the slashes, a space or tab inside the
    // address, and a scheme without its colon.
    for (const char* refused : {"ftp://games.example", "file:///etc/passwd", "javascript:alert(1)", "games.example",
                                "http://", "https:///path", "http://a b.example", "http://a\tb", "HTTP//x"}) {
        SCOPED_TRACE(refused);
        page.online.addresses[OnlineIdentifyPrefs::GameDatabase] = refused;
        EXPECT_FALSE(page.online.CommitAddress(OnlineIdentifyPrefs::GameDatabase));
        EXPECT_EQ(page.online.error, "The game database address must begin with http:// or https://.");
        // Holds the index of the field that was refused, so the page can tell which one the
        // sentence is about; -1 stands for none.
        EXPECT_EQ(page.online.refused, OnlineIdentifyPrefs::GameDatabase);
        EXPECT_EQ(PrefsFileText(page.file), before);
        EXPECT_EQ(page.changes, changes);
        // The value in memory must stay too, or the next save of some other setting would write
        // the refused text.
        EXPECT_EQ(page.preferences.prefs.gameDatabaseUrl, "https://games.example");
    }
    page.online.addresses[OnlineIdentifyPrefs::GameDatabase] = "https://other.example";
    EXPECT_TRUE(page.online.CommitAddress(OnlineIdentifyPrefs::GameDatabase));
    EXPECT_TRUE(page.online.error.empty()) << "a saved change clears the sentence";
    EXPECT_EQ(page.online.refused, -1);
}

TEST(OnlineIdentifyPrefsTest, ThePasswordIsWriteOnlyAndNeverLogged)
{
    const std::string secret = "pa55-w0rd-never-shown";
    // Declared before the page, so that it also captures what is logged while the page is built.
    vsl::test::LevelLogCapture log;
    Page page;
    EXPECT_FALSE(page.online.HasPassword());
    page.online.password = secret;
    page.online.CommitPassword();
    EXPECT_TRUE(page.online.password.empty()) << "the field is emptied once saved";
    EXPECT_TRUE(page.online.HasPassword());
    EXPECT_EQ(page.Saved().value("gameDatabasePassword", ""), secret);
    EXPECT_EQ(fs::status(page.file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Opened again, the page does not hold the saved password; an empty field keeps it.
    page.online.Load();
    EXPECT_TRUE(page.online.password.empty());
    const int changes = page.changes;
    // An empty field means "no new password", not "remove it". Removing takes the separate call to
    // ForgetPassword below.
    page.online.CommitPassword();
    EXPECT_EQ(page.changes, changes);
    EXPECT_EQ(page.Saved().value("gameDatabasePassword", ""), secret);

    page.online.ForgetPassword();
    EXPECT_FALSE(page.online.HasPassword());
    EXPECT_EQ(page.Saved().value("gameDatabasePassword", "?"), "");
    EXPECT_EQ(log.Text().find(secret), std::string::npos) << log.Text();
    // Shows that the capture was working; with an empty log the search for the password above
    // would pass without proving anything.
    EXPECT_NE(log.Text().find("Preferences: game database password saved"), std::string::npos) << log.Text();
}
