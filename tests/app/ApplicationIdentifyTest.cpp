// Opening disk images identifies them against the TOSEC catalogue the program finds in its working
// folder: a catalogue of our own listing a test image's real digests (from md5sum/sha1sum) names
// it, also inside a ZIP made by zip; without a catalogue the program says so plainly. A finished
// identification is handed on once, and its digest finds the trainer named after md5sum's.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "app/services/Logger.h"
#include "app/services/TaskQueue.h"
#include "core/debug/TrainerDiscovery.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "tests/app/ShellOutput.h"
#include "tests/documents/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DocumentIdentity;

namespace {

const fs::path kIdentifyAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";

std::string FirstWord(const std::string& text)
{
    return text.substr(0, text.find_first_of(" \t\n"));
}

class ApplicationIdentifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalogue is looked for in the working folder and its parent: both are ours.
        m_root = fs::temp_directory_path() / ("vsl_identify_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_dir = m_root / "program";
        fs::remove_all(m_root);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
    }

    void TearDown() override
    {
        m_app.reset();
        if (m_savedHome)
            setenv("HOME", m_savedHome->c_str(), 1);
        else if (m_homeChanged)
            unsetenv("HOME");
        vsl::core::Logger::SetCallback({});
        vsl::core::SetProfileFolder({});
        fs::current_path(m_oldCwd);
        fs::remove_all(m_root);
    }

    void StartApplication()
    {
        m_app = std::make_unique<Application>();
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(text);
        });
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    }

    fs::path Copy(const std::string& name)
    {
        const fs::path target = m_dir / name;
        fs::copy_file(kIdentifyAdfDir / name, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // Opens the file and waits for its identification to end.
    DocumentIdentity OpenAndIdentify(const fs::path& path)
    {
        EXPECT_TRUE(m_app->LoadAdf(path.string())) << path;
        return WaitIdentified(m_app->GetActiveDocument()->id);
    }

    // Waits for the document's identification to end.
    DocumentIdentity WaitIdentified(uint32_t id)
    {
        DocumentIdentity identity;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (true) {
            EXPECT_TRUE(m_app->GetIdentities().Describe(id, identity)) << "the document has no identifier";
            if (!identity.running || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(identity.running) << "still identifying after 60 s; last said: " << identity.text;
        return identity;
    }

    bool Logged(const std::string& text)
    {
        std::lock_guard lock(m_logMutex);
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // The answer cache lives under HOME: the test's own.
    fs::path UseOwnHome()
    {
        if (const char* home = std::getenv("HOME")) m_savedHome = home;
        m_homeChanged = true;
        const fs::path home = m_root / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        return home / ".vislanto" / "cache";
    }

    std::optional<std::string> m_savedHome;
    bool m_homeChanged = false;
    fs::path m_root;
    fs::path m_dir;
    fs::path m_oldCwd;
    std::unique_ptr<Application> m_app;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST_F(ApplicationIdentifyTest, CatalogueInTheProgramsFolderNamesOpenedImages)
{
    const fs::path listed = Copy("testffs.adf");
    const std::string md5 = FirstWord(vsl::test::Shell("md5sum '" + listed.string() + "'"));
    const std::string sha1 = FirstWord(vsl::test::Shell("sha1sum '" + listed.string() + "'"));
    ASSERT_EQ(md5.size(), 32u);
    ASSERT_EQ(sha1.size(), 40u);
    fs::create_directories(m_dir / "tosec");
    std::ofstream(m_dir / "tosec" / "tosec.json")
        << R"j([{"name": "Test Volume (1993)(Vislanto)", "Title": "Test Volume",)j"
        << R"j( "roms": [{"name": "Test Volume (1993)(Vislanto).adf", "size": "901120", "md5": ")j" << md5
        << R"j(", "sha1": ")j" << sha1 << R"j("}]}])j";

    StartApplication();

    const DocumentIdentity named = OpenAndIdentify(listed);
    EXPECT_TRUE(named.matched);
    EXPECT_EQ(named.name, "Test Volume (1993)(Vislanto).adf");
    EXPECT_EQ(named.text, named.name);
    EXPECT_EQ(named.md5, md5);
    EXPECT_TRUE(Logged("Identify: Found in TOSEC: Test Volume (1993)(Vislanto).adf"));
    const std::string summary = vsl::core::MenuContext::Make(*m_app).disk.identificationSummary;
    EXPECT_NE(summary.find("TOSEC catalogue: 1 games, 1 disk images."), std::string::npos) << summary;
    EXPECT_NE(summary.find("This disk: Test Volume (1993)(Vislanto).adf"), std::string::npos) << summary;

    // The same image inside a ZIP made by zip: the image inside is what is looked up.
    const fs::path zipped = m_dir / "packed.zip";
    vsl::test::Shell("cd '" + m_dir.string() + "' && zip -q packed.zip testffs.adf");
    ASSERT_TRUE(fs::exists(zipped));
    fs::remove(listed);
    const DocumentIdentity inZip = OpenAndIdentify(zipped);
    EXPECT_TRUE(inZip.matched) << inZip.text;
    EXPECT_EQ(inZip.name, "Test Volume (1993)(Vislanto).adf");
    EXPECT_EQ(inZip.md5, md5);

    // An image the catalogue does not list.
    const DocumentIdentity other = OpenAndIdentify(Copy("blank.adf"));
    EXPECT_FALSE(other.matched);
    EXPECT_TRUE(other.name.empty());
    EXPECT_EQ(other.text, "Not in TOSEC database");
    EXPECT_EQ(other.md5, FirstWord(vsl::test::Shell("md5sum '" + (m_dir / "blank.adf").string() + "'")));
}

TEST_F(ApplicationIdentifyTest, WithoutACatalogueTheProgramSaysSoPlainly)
{
    StartApplication();

    const DocumentIdentity identity = OpenAndIdentify(Copy("testffs.adf"));
    // Both places the program looks in, as whole paths the user can make.
    const std::string kNoCatalogue = "No TOSEC catalogue is loaded, so no disk can be found in it. Put the catalogue "
                                     "file at \"" +
                                     (m_dir / "profile" / "tosec" / "tosec.json").string() + "\" (or at \"" +
                                     (m_dir / "tosec" / "tosec.json").string() +
                                     "\"), or choose \"Load catalogue…\" to copy it there. TOSEC publishes its "
                                     "catalogue as DAT files (tosecdev.org, the Amiga's among them): \"Load "
                                     "catalogue…\" reads those as they come, one after another, and adds each to the "
                                     "catalogue.";
    EXPECT_FALSE(identity.matched);
    EXPECT_EQ(identity.text, kNoCatalogue);
    EXPECT_EQ(identity.md5, FirstWord(vsl::test::Shell("md5sum '" + (m_dir / "testffs.adf").string() + "'")));
    EXPECT_NE(vsl::core::MenuContext::Make(*m_app).disk.identificationSummary.find(kNoCatalogue), std::string::npos);
    EXPECT_EQ(m_app->GetIdentities().Catalogue().Outcome(), vsl::core::TosecManager::LoadOutcome::Missing);
}

TEST_F(ApplicationIdentifyTest, ADamagedCatalogueIsNamedInsteadOfAMissingMatch)
{
    fs::create_directories(m_dir / "tosec");
    std::ofstream(m_dir / "tosec" / "tosec.json") << R"([{"name": "cut short", "roms": [)";
    StartApplication();

    const DocumentIdentity identity = OpenAndIdentify(Copy("testffs.adf"));
    EXPECT_FALSE(identity.matched);
    EXPECT_EQ(identity.text.rfind("The TOSEC catalogue is damaged and was not loaded: ", 0), 0u) << identity.text;
}

// An image whose answer the cache already holds starts the full identification at open, which
// answers from the cache; any other image starts the TOSEC-only job. The identify command refuses
// without a disk, and runs the full identification on the active one (online look-ups off: no
// request leaves the machine) in the Disk Identifier window.
TEST_F(ApplicationIdentifyTest, CachedAnswersAreLoadedAtOpenAndIdentifyRunsFully)
{
    const fs::path cache = UseOwnHome();
    const fs::path listed = Copy("testffs.adf");
    const std::string md5 = FirstWord(vsl::test::Shell("md5sum '" + listed.string() + "'"));
    fs::create_directories(m_dir / "tosec");
    std::ofstream(m_dir / "tosec" / "tosec.json")
        << R"j([{"name": "Test Volume (1993)(Vislanto)", "Title": "Test Volume", "TitleGroupId": "tv93",)j"
        << R"j( "roms": [{"name": "Test Volume (1993)(Vislanto).adf", "md5": ")j" << md5 << R"j("}]}])j";
    fs::create_directories(cache);
    std::ofstream(cache / "tv93_response.json")
        << R"({"response": {"jeu": {"id": "77", "noms": [{"region": "wor", "text": "Cached Game"}]}}})";

    StartApplication();
    vsl::core::MenuContext::Make(*m_app).disk.onIdentifyDisk();
    EXPECT_TRUE(m_app->GetErrorBox().IsRequested());
    EXPECT_EQ(m_app->GetErrorBox().Message(), "No disk is currently loaded.");
    m_app->GetErrorBox().ClearRequest();

    // The catalogue must be loaded for the title group to be the key.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m_app->GetIdentities().Catalogue().IsLoaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const DocumentIdentity cached = OpenAndIdentify(listed);
    EXPECT_TRUE(Logged("Disk already identified in cache, loading in background: " + listed.string()));
    EXPECT_TRUE(Logged("Identify: Cache hit for 'testffs.adf'"));
    EXPECT_TRUE(cached.matched);

    const DocumentIdentity other = OpenAndIdentify(Copy("blank.adf"));
    EXPECT_FALSE(Logged("Disk already identified in cache, loading in background: " + (m_dir / "blank.adf").string()));
    EXPECT_EQ(other.text, "Not in TOSEC database");

    // The identify command on the unlisted disk: full identification, nothing online, no error.
    vsl::core::MenuContext::Make(*m_app).disk.onIdentifyDisk();
    EXPECT_FALSE(m_app->GetErrorBox().IsRequested()) << m_app->GetErrorBox().Message();
    const DocumentIdentity full = WaitIdentified(m_app->GetActiveDocument()->id);
    EXPECT_TRUE(Logged("Identify: Starting identification for 'blank.adf'"));
    EXPECT_TRUE(Logged("Identify: Online look-ups are off; 'blank.adf' not sent to the game database"));
    EXPECT_EQ(full.text, "Not in the cache; online look-ups are turned off in the settings");
    EXPECT_FALSE(fs::exists(cache / "tv93_sha1.dat")) << "nothing was saved";
}

// A document closed while its identification waits on the game database: the identifier is kept,
// the log says so, and the request stays open until the identifiers are shut down.
TEST_F(ApplicationIdentifyTest, AnIdentificationOfAClosedDocumentGoesOnInTheBackground)
{
    UseOwnHome();
    vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(text);
    });
    vsl::test::LocalHttpServer server(std::vector<uint8_t>(65536, 0));
    const fs::path image = Copy("testffs.adf");
    vsl::core::DocumentIdentities identities;
    identities.StartCatalogue();
    vsl::core::IdentifyOnlineSettings online;
    online.allowOnline = true;
    online.gameDatabaseUrl = server.Url("/slow");
    identities.SetOnlineSettings(online);
    ASSERT_TRUE(identities.IdentifyFully(7, image.string(), [] { return nullptr; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (identities.IdentifierOf(7)->State() != vsl::core::IdentifyState::SearchingHash &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(identities.IdentifierOf(7)->State(), vsl::core::IdentifyState::SearchingHash);
    // The state is set before the request goes out: the server is asked until it has it.
    while (!server.slowClientCame && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(server.slowClientCame) << "the game database was never asked";

    identities.Forget(7);
    EXPECT_EQ(identities.IdentifierOf(7), nullptr);
    EXPECT_TRUE(Logged("Identification running for closed document 'testffs.adf', keeping in background"));
    identities.Poll();
    EXPECT_FALSE(server.slowClientLeft) << "the parked job's request was given up";

    // Identifying a document afresh drops its old identifier without that line.
    ASSERT_TRUE(identities.IdentifyFully(8, image.string(), [] { return nullptr; }));
    identities.Identify(8, "", nullptr);
    {
        std::lock_guard lock(m_logMutex);
        EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(),
                                [](const std::string& line) { return line.starts_with("Identification running"); }),
                  1);
    }
    identities.Shutdown();
    const auto left = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!server.slowClientLeft && std::chrono::steady_clock::now() < left)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.slowClientLeft);
}

// Each finished identification is handed on once with its digest; the trainer file named after the digest
// md5sum gives is what the program's trainer look-up then finds and loads, switched off.
TEST_F(ApplicationIdentifyTest, AFinishedIdentificationIsHandedOnOnceAndFindsItsTrainer)
{
    const fs::path image = Copy("testffs.adf");
    const std::string md5 = FirstWord(vsl::test::Shell("md5sum '" + image.string() + "'"));
    ASSERT_EQ(md5.size(), 32u);
    fs::create_directories(m_dir / "trainers");
    std::ofstream(m_dir / "trainers" / (md5 + ".json"))
        << R"({"entries":[{"enabled":true,"mode":"set","anchor":{"kind":"absolute","addr":"0x00001234"},"value":5}]})";

    vsl::core::DocumentIdentities identities;
    identities.StartCatalogue();
    std::vector<std::pair<uint32_t, std::string>> handed;
    vsl::core::MemoryLocks locks((m_dir / "profile" / "memory_locks.json").string());
    vsl::core::TrainerDiscovery discovery;  // "trainers" in the working folder, as the program has it
    vsl::core::TrainerDiscovery::Report report;
    identities.onIdentified = [&](uint32_t id, const vsl::core::IdentifyResult& result) {
        handed.emplace_back(id, result.md5);
        report = discovery.DiskIdentified(id, result.md5, result.tosecTitleGroupId, locks);
    };
    identities.Identify(7, image.string(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (handed.empty() && std::chrono::steady_clock::now() < deadline) {
        identities.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    identities.Poll();
    EXPECT_EQ(handed, (std::vector<std::pair<uint32_t, std::string>>{{7, md5}}));
    EXPECT_TRUE(report.loaded) << report.line;
    EXPECT_EQ(report.line, "Trainer: loaded trainers/" + md5 + ".json (exact md5 match) - 1 entry, all disabled.");
    ASSERT_EQ(locks.Entries().size(), 1u);
    EXPECT_FALSE(locks.Entries()[0].enabled);
    EXPECT_EQ(locks.Entries()[0].value, 5u);
    identities.Shutdown();
}

// Runs the finished work of the queue and the identifications until done holds (at most two minutes).
bool Settle(vsl::core::TaskQueue& tasks, vsl::core::DocumentIdentities& identities, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        tasks.RunDone();
        identities.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// "Load catalogue…" on a program that found no catalogue: the chosen file is copied byte for byte
// (cmp) to the profile's place, the open disk that had no answer is named by it at once (its MD5
// from md5sum), and the next start loads the copy.
TEST_F(ApplicationIdentifyTest, ALoadedCatalogueNamesTheOpenDiskAtOnceAndIsKeptForTheNextStart)
{
    const fs::path image = Copy("testffs.adf");
    const std::string md5 = FirstWord(vsl::test::Shell("md5sum '" + image.string() + "'"));
    const fs::path chosen = m_root / "downloads" / "Commodore Amiga - Games.json";
    fs::create_directories(chosen.parent_path());
    std::ofstream(chosen) << R"j([{"name": "Test Volume (1993)(Vislanto)", "Title": "Test Volume",)j"
                          << R"j( "roms": [{"name": "Test Volume (1993)(Vislanto).adf", "md5": ")j" << md5
                          << R"j("}]}, {"name": "Other", "roms": [{"name": "o.adf", "md5": "00"}]}])j";
    const fs::path target = m_dir / "profile" / "tosec" / "tosec.json";

    vsl::core::TaskQueue tasks;
    vsl::core::DocumentIdentities identities;
    identities.StartCatalogue();
    EXPECT_EQ(identities.CatalogueTarget(), target);
    identities.Identify(3, image.string(), nullptr);
    const auto identity = [&] {
        DocumentIdentity out;
        EXPECT_TRUE(identities.Describe(3, out));
        return out;
    };
    const auto settle = [&](const std::function<bool()>& done) { return Settle(tasks, identities, done); };
    ASSERT_TRUE(settle([&] { return !identity().running; }));
    EXPECT_NE(identity().text.find("\"Load catalogue…\""), std::string::npos) << identity().text;

    std::optional<std::string> answer;
    identities.LoadCatalogue(chosen.string(), tasks, [&](const std::string& error) { answer = error; });
    EXPECT_TRUE(identities.IsLoadingCatalogue());
    ASSERT_TRUE(settle([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "");
    EXPECT_FALSE(identities.IsLoadingCatalogue());
    EXPECT_EQ(vsl::test::Shell("cmp '" + chosen.string() + "' '" + target.string() + "' && echo same"), "same\n");
    EXPECT_EQ(identities.CatalogueProblem(), "");
    EXPECT_EQ(identities.Catalogue().LoadStatus(), "TOSEC catalogue: 2 games, 2 disk images.");
    ASSERT_TRUE(settle([&] { return identity().matched; })) << identity().text;
    EXPECT_EQ(identity().name, "Test Volume (1993)(Vislanto).adf");
    EXPECT_EQ(identity().md5, md5);
    identities.Shutdown();

    vsl::core::DocumentIdentities nextStart;
    nextStart.StartCatalogue();
    nextStart.Identify(4, image.string(), nullptr);
    DocumentIdentity again;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((!nextStart.Describe(4, again) || again.running) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(again.matched) << again.text;
    nextStart.Shutdown();
}

// A DAT as TOSEC publishes it (ours in tests/data/tosec) loads with "Load catalogue…": the open disk is
// named by it (its MD5 from md5sum, the name's "&amp;" read as "&"), the profile keeps catalogue JSON
// that the next start loads, the same DAT again adds nothing, and a second DAT adds its games.
TEST_F(ApplicationIdentifyTest, ATosecDatLoadsBesideTheCatalogueAndDatsAddUp)
{
    const fs::path image = Copy("testffs.adf");
    const std::string md5 = FirstWord(vsl::test::Shell("md5sum '" + image.string() + "'"));
    const fs::path dat =
        fs::path(VSL_TESTDATA_DIR) / "tosec" / "Commodore Amiga - Test Disks (TOSEC-v2027-01-03_Vislanto).dat";
    const fs::path target = m_dir / "profile" / "tosec" / "tosec.json";
    vsl::core::TaskQueue tasks;
    vsl::core::DocumentIdentities identities;
    identities.StartCatalogue();
    const auto settle = [&](const std::function<bool()>& done) { return Settle(tasks, identities, done); };
    const auto load = [&](const fs::path& file) {
        std::optional<std::string> answer;
        identities.LoadCatalogue(file.string(), tasks, [&](const std::string& error) { answer = error; });
        EXPECT_TRUE(settle([&] { return answer.has_value(); }));
        return answer.value_or("no answer");
    };
    identities.Identify(5, image.string(), nullptr);
    DocumentIdentity identity;
    ASSERT_TRUE(settle([&] { return identities.Describe(5, identity) && !identity.running; }));
    EXPECT_FALSE(identity.matched);

    EXPECT_EQ(load(dat), "");
    EXPECT_EQ(identities.Catalogue().LoadStatus(), "TOSEC catalogue: 3 games, 3 disk images.");
    ASSERT_TRUE(settle([&] { return identities.Describe(5, identity) && identity.matched; })) << identity.text;
    EXPECT_EQ(identity.name, "Test FFS Disk (2027)(Vislanto Tests & Friends).adf");
    EXPECT_EQ(identity.md5, md5);
    const vsl::core::TosecEntry* other = identities.Catalogue().FindByMD5("72348597e806905fb5e7741cf3a9109e");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->description, "Test OFS Disk (2027)(Vislanto Tests)[a] \u2013 alternate");
    EXPECT_EQ(other->category, "Commodore Amiga - Test Disks");
    EXPECT_EQ(other->sha1, "f876b1f50b37a7c98e2684f565cc04c2dd9e9ebc");
    EXPECT_EQ(vsl::test::Shell("head -c 1 '" + target.string() + "'"), "[") << "the profile keeps catalogue JSON";

    EXPECT_EQ(load(dat), "");
    EXPECT_EQ(identities.Catalogue().LoadStatus(), "TOSEC catalogue: 3 games, 3 disk images.");
    const fs::path second = m_root / "second.dat";
    std::ofstream(second) << "<?xml version=\"1.0\"?>\n<datafile><header><name>More</name></header>\n"
                             "<game name=\"Another (2027)(Us)\"><description>Another</description>"
                             "<rom name=\"Another (2027)(Us).adf\" size=\"901120\" crc=\"01020304\" "
                             "md5=\"0123456789abcdef0123456789abcdef\"/></game></datafile>\n";
    EXPECT_EQ(load(second), "");
    EXPECT_EQ(identities.Catalogue().LoadStatus(), "TOSEC catalogue: 4 games, 4 disk images.");
    identities.Shutdown();

    vsl::core::DocumentIdentities nextStart;
    nextStart.StartCatalogue();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!nextStart.Catalogue().IsLoaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(nextStart.Catalogue().LoadStatus(), "TOSEC catalogue: 4 games, 4 disk images.");
    EXPECT_NE(nextStart.Catalogue().FindByMD5(md5), nullptr);
    nextStart.Shutdown();
}

// A file that is not a catalogue with disk images is refused with its reason, and the catalogue in
// place (file bytes, by cmp against a copy taken before; no temporary left beside it) and in use stay
// as they were.
TEST_F(ApplicationIdentifyTest, ARefusedCatalogueLeavesTheOneInPlaceByteForByte)
{
    const fs::path target = m_dir / "profile" / "tosec" / "tosec.json";
    fs::create_directories(target.parent_path());
    const std::string kept =
        R"([{"name": "Kept", "roms": [{"name": "k.adf", "md5": "0123456789abcdef0123456789abcdef"}]}])";
    std::ofstream(target) << kept;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::ofstream(m_root / "before.json") << kept;
    const fs::path chosen = m_root / "chosen";
    fs::create_directories(chosen);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(chosen / name) << text;
        return chosen / name;
    };
    ASSERT_EQ(mkfifo((chosen / "pipe.json").c_str(), 0600), 0);
    fs::create_directories(chosen / "folder.json");
    struct Case {
        const char* what;
        fs::path file;
        std::string said;  // a part of the refusal
    };
    const std::vector<Case> cases = {
        {"cut short", write("short.json", R"([{"name": "cut", "roms": [)"),
         "'short.json' is not a TOSEC catalogue, so it was not loaded: its JSON does not parse ("},
        {"not an array", write("object.json", R"({"name": "x"})"),
         "'object.json' is not a TOSEC catalogue, so it was not loaded: its JSON is not an array of games."},
        {"no disk images", write("empty.json", R"([{"name": "x", "roms": [{"name": "a.adf"}]}, 3])"),
         "'empty.json' lists no disk images"},
        {"not JSON at all", write("disk.adf", std::string(1024, '\0')),
         "'disk.adf' is not a TOSEC catalogue, so it was not loaded: its JSON does not parse ("},
        {"missing", chosen / "gone.json", "The catalogue was not loaded: "},
        {"a pipe", chosen / "pipe.json", "The catalogue was not loaded: "},
        {"a folder", chosen / "folder.json", "The catalogue was not loaded: "},
        {"a web page, not a DAT", write("page.dat", "<html><body>Not found</body></html>"),
         "'page.dat' is not a TOSEC catalogue, so it was not loaded: it is not a DAT file (no <datafile> element)."},
        {"a DAT without disk images",
         write("none.dat", "<datafile><game name=\"x\"><rom name=\"a\"/></game></datafile>"),
         "'none.dat' lists no disk images"},
    };

    vsl::core::TaskQueue tasks;
    vsl::core::DocumentIdentities identities;
    identities.StartCatalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::string> answer;
        identities.LoadCatalogue(c.file.string(), tasks, [&](const std::string& error) { answer = error; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!answer && std::chrono::steady_clock::now() < deadline) {
            tasks.RunDone();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_NE(answer->find(c.said), std::string::npos) << *answer;
        EXPECT_EQ(
            vsl::test::Shell("cmp '" + (m_root / "before.json").string() + "' '" + target.string() + "' && echo same"),
            "same\n");
        EXPECT_EQ(vsl::test::Shell("ls -A '" + target.parent_path().string() + "'"), "tosec.json\n");
        EXPECT_EQ(identities.Catalogue().LoadStatus(), "TOSEC catalogue: 1 games, 1 disk images.");
        EXPECT_NE(identities.Catalogue().FindByMD5("0123456789ABCDEF0123456789ABCDEF"), nullptr);
    }
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    identities.Shutdown();
}

}  // namespace
