#include "core/identify/DiskIdentifier.h"
#include "core/identify/GameDatabaseClient.h"
#include "core/identify/IdentifyCache.h"
#include "core/identify/ProductionSearch.h"
#include "core/identify/TosecBrowserModel.h"
#include "core/identify/TosecManager.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/disk_import/TestImages.h"
#include "tests/gfx/LevelLogCapture.h"
#include "tests/identify/FakeWebServer.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace vsl::core {
namespace {

// The catalogue built in SetUp holds the digests of this image and not those of the next one.
const std::filesystem::path kListedAdf = std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf";
const std::filesystem::path kUnlistedAdf = std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf";
// A text that would not turn up in a log by chance, so finding it there means that the password
// was written out.
constexpr const char* kPassword = "s3cret-Pa55";
// A whole 1x1 PNG, as a game database serves its pictures.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDATx\x9c"
                "c\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xae\x42\x60\x82",
                69);

// Takes the digest from a command-line tool, so the expected value does not come from the code
// under test. The tool reads the file from standard input and prints the digest, spaces and a
// dash; the part before the first space is kept.
std::string DigestOf(const std::string& program, const std::filesystem::path& file)
{
    const std::string output = testing::CommandOutput(program + " < '" + file.string() + "'");
    return output.substr(0, output.find(' '));
}

// The files of a folder, by name.
std::set<std::string> Listing(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    // With an error code a folder that does not exist gives an empty set instead of an exception.
    // The failure test deletes the cache folder before each job and lists it afterwards, whether
    // or not the job made it again.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.insert(entry.path().filename());
    return names;
}

// Looks at the state every 10 ms for up to 60 seconds. A timeout is recorded as a failure together
// with the last status, and false is returned so that the caller's ASSERT_TRUE stops the test
// before it reads an unfinished result.
bool WaitForJobEnd(const DiskIdentifier& identifier)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const IdentifyState state = identifier.State();
        if (state == IdentifyState::Complete || state == IdentifyState::Failed) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the job did not end; last status: " << identifier.GetStatusMessage();
    return false;
}

// The game database's answer for a game, pointing its pictures at the fake server.
std::string GameAnswer(const std::string& base, const std::string& name)
{
    // Doubled braces are how fmt writes a single one; {0} is the name and {1} the server's
    // address. The "ss" name stands before "eu" and the French text before the English, so taking
    // the first entry would give the wrong answer. For the pictures it is the first "ss" that
    // counts. The server has no handler for other.png or missing.png, so fetching either of them
    // fails.
    return fmt::format(
        R"j({{"header": {{}}, "response": {{"jeu": {{"id": "4711",
             "noms": [{{"region": "ss", "text": "SS {0}"}}, {{"region": "eu", "text": "{0}"}}],
             "developpeur": {{"text": "Dev House"}}, "editeur": {{"text": "Pub House"}},
             "synopsis": [{{"langue": "fr", "text": "Un jeu"}}, {{"langue": "en", "text": "A game"}}],
             "dates": [{{"region": "wor", "text": "1990"}}],
             "medias": [{{"type": "ss", "parent": "jeu", "url": "{1}/media/ss.png"}},
                        {{"type": "ss", "parent": "jeu", "url": "{1}/media/other.png"}},
                        {{"type": "box-2D", "parent": "jeu", "url": "{1}/media/missing.png"}},
                        {{"type": "wheel", "parent": "jeu", "url": "{1}/media/wheel.png"}}]}}}}}})j",
        name, base);
}

// A scratch home (the cache lives under it), a catalogue listing one of two test images, and a fake
// game database and demoscene database on 127.0.0.1.
class OnlineIdentify : public ::testing::Test {
public:
    // HOME is changed before the rest, so that cache paths worked out from here on lie in the
    // scratch folder.
    void SetUp() override
    {
        root = dir.Path();
        const char* home = std::getenv("HOME");
        // The text is copied because the setenv below may invalidate the pointer from getenv. If
        // HOME was not set, the optional stays empty and TearDown can tell that apart from an
        // empty value.
        if (home != nullptr) savedHome = home;
        std::filesystem::create_directories(root / "home");
        setenv("HOME", (root / "home").c_str(), 1);
        cacheFolder = root / "home" / ".vislanto" / "cache";

        listed = (root / "Game (1990)(Maker).adf").string();
        unlisted = (root / "Other Disk.adf").string();
        std::filesystem::copy_file(kListedAdf, listed);
        std::filesystem::copy_file(kUnlistedAdf, unlisted);
        listedMd5 = DigestOf("md5sum", kListedAdf);
        listedSha1 = DigestOf("sha1sum", kListedAdf);
        unlistedSha1 = DigestOf("sha1sum", kUnlistedAdf);
        unlistedMd5 = DigestOf("md5sum", kUnlistedAdf);
        std::filesystem::create_directories(root / "tosec");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when the catalogue reads it. The entry's group id "t42" is the name under which
        // the tests later expect cached answers for the listed image.
        std::ofstream(root / "tosec" / "tosec.json") << fmt::format(
            R"j([{{"name": "Game (1990)(Maker)", "Title": "Game", "TitleGroupId": "t42",
                 "roms": [{{"name": "Game (1990)(Maker).adf", "md5": "{}", "sha1": "{}"}}]}}])j",
            listedMd5, listedSha1);
        catalogue.InitializeFrom(root);
        catalogue.Shutdown();
        // After a fatal failure in SetUp gtest does not run the test body, so no test goes on with
        // a catalogue that failed to load.
        ASSERT_EQ(catalogue.GetEntryCount(), 1u) << catalogue.LoadStatus();

        // Turns each search into a key for answers. A request with a "sha1" parameter is looked up
        // by digest, and any other by the file name in "romnom".
        web.server.Get("/api2/jeuInfos.php", [this](const httplib::Request& request, httplib::Response& response) {
            std::string key = request.has_param("sha1") ? "sha1:" + request.get_param_value("sha1")
                                                        : "name:" + request.get_param_value("romnom");
            std::unique_lock lock(mutex);
            // Counted and announced before the hold below, so a test that waits for the count to
            // reach 1 knows that the request has arrived while its answer is still outstanding.
            ++searches;
            changed.notify_all();
            // Returns at once unless holdSearches is set. While it waits the mutex is released, so
            // the test can still read the counter or lift the hold. The time limit keeps a
            // forgotten hold from blocking the server for good.
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return !holdSearches; });
            const auto it = answers.find(key);
            // A search for which no answer was prepared gets a 404, and the job takes that as "no
            // match" and not as a network failure.
            if (it == answers.end()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
            } else {
                response.set_content(it->second, "application/json");
            }
        });
        web.server.Get("/media/ss.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPng, "image/png");
        });
        web.server.Get("/media/wheel.png", [](const httplib::Request&, httplib::Response& response) {
            // The extra bytes after the PNG make this picture differ from the screenshot, so the
            // two cannot be mixed up unnoticed.
            response.set_content(kPng + "wheel", "image/png");
        });
        settings.allowOnline = true;
        settings.gameDatabaseUrl = web.Base();
        settings.developerId = "vsl-dev";
        settings.developerPassword = kPassword;
        settings.productionApiUrl = web.Base();
        // Differs from the address the searches go to, so a link built from the wrong one of the
        // two would show.
        settings.productionSiteUrl = "https://demos.example";
    }

    void TearDown() override
    {
        {
            // Lifts the hold for a handler that may still be waiting; otherwise it would sit out
            // its 60 seconds. The flag is changed under the mutex so that the handler cannot miss
            // the change between checking it and going to sleep.
            std::lock_guard lock(mutex);
            holdSearches = false;
        }
        changed.notify_all();
        // The environment belongs to the whole process, so HOME is put back, or removed if it was
        // not set, for the tests that run after this one.
        if (savedHome)
            setenv("HOME", savedHome->c_str(), 1);
        else
            unsetenv("HOME");
    }

    // Each call stands for another run of the program: the new object has in common with earlier
    // ones just the catalogue, the settings and the cache folder. The settings are handed over
    // here, so a test has to change them before calling this.
    std::unique_ptr<DiskIdentifier> MakeIdentifier() const
    {
        auto identifier = std::make_unique<DiskIdentifier>(catalogue);
        identifier->SetOnlineSettings(settings);
        return identifier;
    }

    int Searches()
    {
        // The counter is raised on the server's thread, so it is read under the same mutex.
        std::lock_guard lock(mutex);
        return searches;
    }

    test::ScratchDir dir;
    std::filesystem::path root;
    std::filesystem::path cacheFolder;
    std::optional<std::string> savedHome;
    std::string listed, unlisted, listedMd5, listedSha1, unlistedMd5, unlistedSha1;
    TosecManager catalogue;
    test::FakeWebServer web;
    IdentifyOnlineSettings settings;
    // The handler holds this while it looks at answers, searches and holdSearches.
    std::mutex mutex;
    // Used in both directions: the handler signals that a search has arrived, and TearDown signals
    // that the hold is over.
    std::condition_variable changed;
    std::map<std::string, std::string> answers;  // "sha1:<digest>" or "name:<file name>" to answer body
    int searches = 0;
    // While true, the handler keeps a search open instead of answering it.
    bool holdSearches = false;
};

TEST_F(OnlineIdentify, MatchBySha1IsCachedAndASecondIdentifyAsksNobody)
{
    // Filled in before the job starts, when no request can be running yet.
    answers["sha1:" + unlistedSha1] = GameAnswer(web.Base(), "Other Game");
    test::LevelLogCapture log;
    auto identifier = MakeIdentifier();
    EXPECT_FALSE(identifier->IsInCache(unlisted));
    identifier->StartIdentify(unlisted);
    ASSERT_TRUE(WaitForJobEnd(*identifier));

    IdentifyResult result = identifier->GetResult();
    EXPECT_EQ(identifier->State(), IdentifyState::Complete);
    EXPECT_EQ(identifier->GetStatusMessage(), "Identification complete");
    EXPECT_TRUE(result.identified);
    EXPECT_TRUE(result.gameSearched);
    EXPECT_EQ(result.name, "Other Game");  // "eu" wins over an earlier "ss"
    EXPECT_EQ(result.developer, "Dev House");
    EXPECT_EQ(result.synopsis, "A game");
    EXPECT_EQ(result.gameId, "4711");
    EXPECT_EQ(result.md5, unlistedMd5);
    EXPECT_EQ(std::string(result.screenshotImage.begin(), result.screenshotImage.end()), kPng);
    EXPECT_TRUE(result.boxArtImage.empty()) << "a failing picture address leaves that picture empty";
    EXPECT_EQ(std::string(result.wheelImage.begin(), result.wheelImage.end()), kPng + "wheel");
    EXPECT_EQ(Searches(), 1);

    // What went to the server, and what the log shows of it.
    bool sawSearch = false;
    for (const std::string& request : web.Requests()) {
        // The server also records the picture requests, which carry no search fields.
        if (!request.starts_with("/api2/jeuInfos.php")) continue;
        sawSearch = true;
        // The password has to reach the server and yet be absent from the log below. Without this
        // check a job that never sent it would pass the log check too.
        EXPECT_NE(request.find("devpassword=" + std::string(kPassword)), std::string::npos) << request;
        EXPECT_NE(request.find("sha1=" + unlistedSha1), std::string::npos) << request;
    }
    // Without this flag an empty list of requests would pass the loop unnoticed.
    EXPECT_TRUE(sawSearch);
    const std::string logText = log.Text();
    EXPECT_EQ(logText.find(kPassword), std::string::npos) << logText;
    EXPECT_EQ(logText.find("vsl-dev"), std::string::npos) << logText;
    EXPECT_NE(logText.find("devid=<redacted>&devpassword=<redacted>&softname=TP_JHPFPQK"), std::string::npos);
    EXPECT_TRUE(log.Has(LogLevel::Error, "DiskIdentifier: Failed to download image: " + web.Base() + "/media/missing"));

    // The cache holds the answer under the SHA-1, and the MD5's mapping names it.
    const std::set<std::string> files = Listing(cacheFolder);
    // One file for the answer and one for each picture that arrived, all named by SHA-1, and a
    // mapping file named by MD5.
    for (const std::string& name : {unlistedSha1 + "_response.json", unlistedSha1 + "_ss.bin",
                                    unlistedSha1 + "_whl.bin", unlistedMd5 + "_sha1.dat"})
        EXPECT_TRUE(files.contains(name)) << name;
    EXPECT_FALSE(files.contains(unlistedSha1 + "_box.bin"));
    // The mapping is the plain SHA-1 text and nothing else, without even a line end.
    EXPECT_EQ(test::ReadFile(cacheFolder / (unlistedMd5 + "_sha1.dat")),
              std::vector<uint8_t>(unlistedSha1.begin(), unlistedSha1.end()));

    // A second identifier (another run) answers from the cache without any request.
    auto again = MakeIdentifier();
    EXPECT_TRUE(again->IsInCache(unlisted));
    again->StartIdentify(unlisted);
    ASSERT_TRUE(WaitForJobEnd(*again));
    EXPECT_EQ(again->GetStatusMessage(), "Loaded from cache");
    const IdentifyResult cached = again->GetResult();
    EXPECT_EQ(cached.name, "Other Game");
    EXPECT_EQ(cached.screenshotImage, result.screenshotImage);
    EXPECT_EQ(cached.md5, unlistedMd5);
    // Still the one search of the first job, so the second was answered without the server.
    EXPECT_EQ(Searches(), 1);
    IdentifyResult byMd5;
    // The answer's files are not named by MD5, so this goes through the mapping: MD5 to SHA-1,
    // then SHA-1 to the stored answer.
    EXPECT_TRUE(again->TryLoadCacheByMD5(unlistedMd5, byMd5));
    EXPECT_EQ(byMd5.name, "Other Game");
}

TEST_F(OnlineIdentify, MatchByNameIsCachedUnderTheTitleGroupNeverTheName)
{
    // Only the name has an answer. The search by SHA-1 comes first, gets a 404, and the job goes
    // on to the name.
    answers["name:Game (1990)(Maker).adf"] = GameAnswer(web.Base(), "The Game");
    auto identifier = MakeIdentifier();
    identifier->StartIdentify(listed);
    ASSERT_TRUE(WaitForJobEnd(*identifier));
    EXPECT_EQ(identifier->GetStatusMessage(), "Identification complete (by filename)");
    const IdentifyResult result = identifier->GetResult();
    EXPECT_EQ(result.name, "The Game");
    EXPECT_TRUE(result.tosecFound);
    EXPECT_EQ(result.tosecTitleGroupId, "t42");
    EXPECT_EQ(Searches(), 2);  // by SHA-1 (not found), then by name
    const std::vector<std::string> requests = web.Requests();
    // The fake server records its queries decoded, so the spaces and brackets of the name can be
    // compared as they are.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& request) {
        return request.find("romnom=Game (1990)(Maker).adf") != std::string::npos &&
               request.find("systemeid=64") != std::string::npos;
    }));

    const std::set<std::string> files = Listing(cacheFolder);
    EXPECT_TRUE(files.contains("t42_response.json"));
    // The match was made by name and not by this dump's digest, so it is filed under the
    // catalogue's title group, where other dumps of the title find it as well.
    EXPECT_FALSE(files.contains(listedSha1 + "_response.json"));
    for (const std::string& name : files) EXPECT_EQ(name.find("Game"), std::string::npos) << name;

    // Another dump of the same title (the same MD5 here) is answered from the title group's files.
    auto again = MakeIdentifier();
    EXPECT_TRUE(again->IsInCache(listed));
    again->StartIdentify(listed);
    ASSERT_TRUE(WaitForJobEnd(*again));
    EXPECT_EQ(again->GetStatusMessage(), "Loaded from cache");
    EXPECT_TRUE(again->GetResult().tosecFound);
    EXPECT_EQ(again->GetResult().name, "The Game");
    // The count has not moved since the first job, so the cached answer needed neither search.
    EXPECT_EQ(Searches(), 2);

    // A TOSEC-only identifier for the same title picks the saved answer up.
    auto tosecOnly = MakeIdentifier();
    tosecOnly->StartTosecOnly(listed);
    ASSERT_TRUE(WaitForJobEnd(*tosecOnly));
    // The TOSEC-only job ends without the online answer although it is already in the cache.
    // RefreshFromCache then adds it to the finished result.
    EXPECT_FALSE(tosecOnly->GetResult().identified);
    EXPECT_TRUE(tosecOnly->RefreshFromCache());
    EXPECT_EQ(tosecOnly->GetResult().name, "The Game");
}

// Roads where nothing is found or the network fails: how the job ends, and that nothing is cached.
TEST_F(OnlineIdentify, FailuresEndTheJobPlainlyAndCacheNothing)
{
    struct Case {
        const char* what;
        bool listedImage;
        // Changes the fixture before the identifier is made, because MakeIdentifier hands over the
        // settings as they are at that moment.
        std::function<void(OnlineIdentify&)> arrange;
        IdentifyState state;
        // Compared as a prefix, since some messages go on with details such as the reason for a
        // network error.
        std::string statusStart;
        // The searches that reached the handler in this case: 2 stands for one by SHA-1 and one by
        // name.
        int searches;
    };
    // The order matters: the last case stops the server, and the loop does not start it again. In
    // the "not JSON" case both answers are unreadable and the count is still 2, so a bad answer to
    // the first search does not keep the second from being made. A refused address or a stopped
    // server leaves the count at 0.
    const Case cases[] = {
        {"no match for a catalogued image", true, [](OnlineIdentify&) {}, IdentifyState::Complete, "No match found", 2},
        {"no match for an unknown image", false, [](OnlineIdentify&) {}, IdentifyState::Complete, "No match found", 2},
        {"online look-ups off", false, [](OnlineIdentify& t) { t.settings.allowOnline = false; },
         IdentifyState::Complete, "Not in the cache; online look-ups are turned off", 0},
        {"not a web address", false, [](OnlineIdentify& t) { t.settings.gameDatabaseUrl = "file:///etc"; },
         IdentifyState::Failed, "Error: Network error: only http and https addresses are fetched", 0},
        {"answer not JSON", false,
         [](OnlineIdentify& t) {
             t.answers["sha1:" + t.unlistedSha1] = "{\"response\": ";
             t.answers["name:Other Disk.adf"] = "<html>busy</html>";
         },
         IdentifyState::Failed, "Error: Failed to parse API response", 2},
        {"answer larger than the limit", false,
         [](OnlineIdentify& t) {
             // Ten bytes above the limit. The SHA-1 search has no answer in this case, so it is
             // the reply to the name search that is too large.
             t.answers["name:Other Disk.adf"] = std::string(GameDatabaseClient::kMaxAnswerBytes + 10, ' ');
         },
         IdentifyState::Failed, "Error: Network error: the answer is larger than", 2},
        {"network down", true, [](OnlineIdentify& t) { t.web.Stop(); }, IdentifyState::Failed,
         "Error: Network error: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a case could find files left by the one before it.
        std::filesystem::remove_all(cacheFolder);
        // The counter runs on through the whole test, so a case is judged by the difference.
        const int before = Searches();
        c.arrange(*this);
        test::LevelLogCapture log;
        auto identifier = MakeIdentifier();
        identifier->StartIdentify(c.listedImage ? listed : unlisted);
        ASSERT_TRUE(WaitForJobEnd(*identifier));
        EXPECT_EQ(identifier->State(), c.state);
        EXPECT_TRUE(identifier->GetStatusMessage().starts_with(c.statusStart)) << identifier->GetStatusMessage();
        EXPECT_EQ(Searches() - before, c.searches);
        const IdentifyResult result = identifier->GetResult();
        EXPECT_EQ(result.md5, c.listedImage ? listedMd5 : unlistedMd5) << "the local identity is kept";
        EXPECT_EQ(result.tosecFound, c.listedImage);
        // Finding nothing online does not undo the catalogue match: the disk still counts as
        // identified and takes the catalogue's title, "Game", as its name.
        if (c.listedImage && c.state == IdentifyState::Complete) {
            EXPECT_TRUE(result.identified);
            EXPECT_EQ(result.name, "Game");
        }
        if (c.state == IdentifyState::Failed) {
            EXPECT_FALSE(result.errorMessage.empty());
        }
        std::set<std::string> cached;
        // A mapping from MD5 to SHA-1 comes from the image itself and not from an online answer,
        // so it may stay. Any other file would mean that a failure had been stored.
        for (const std::string& name : Listing(cacheFolder))
            if (!name.ends_with("_sha1.dat")) cached.insert(name);
        // gtest evaluates the message only when the check fails, and then the set has a first name
        // to show.
        EXPECT_TRUE(cached.empty()) << *cached.begin();
        EXPECT_EQ(log.Text().find(kPassword), std::string::npos);
        // Takes back what arrange may have changed, so that the next case begins with online
        // look-ups on, the right address and no answers.
        settings.allowOnline = true;
        settings.gameDatabaseUrl = web.Base();
        answers.clear();
    }
}

TEST_F(OnlineIdentify, ASlowServerCanBeCancelledWhileTheCallerKeepsReading)
{
    {
        std::lock_guard lock(mutex);
        // Set before the job starts, so that its very first search is held.
        holdSearches = true;
    }
    auto identifier = MakeIdentifier();
    identifier->StartIdentify(unlisted);
    {
        std::unique_lock lock(mutex);
        // Waiting gives up the mutex, which lets the handler in to count the search. Once the
        // count is 1 the job is in the middle of a request.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return searches == 1; }))
            << "the search never reached the server; status: " << identifier->GetStatusMessage();
    }
    // The server holds the answer: the job waits on the network, the caller's reads do not.
    EXPECT_EQ(identifier->State(), IdentifyState::SearchingHash);
    EXPECT_EQ(identifier->GetStatusMessage(), "Searching by SHA1 hash...");
    // The MD5 can be read before the job has ended, because the image is hashed before the search
    // is sent.
    EXPECT_EQ(identifier->GetResult().md5, unlistedMd5);
    // The hold is still on, so there is no answer that could finish the job. It is the cancel that
    // has to break off the waiting request.
    identifier->Cancel();
    ASSERT_TRUE(WaitForJobEnd(*identifier));
    EXPECT_EQ(identifier->State(), IdentifyState::Failed);
    EXPECT_EQ(identifier->GetStatusMessage(), "Identification cancelled");
    EXPECT_EQ(identifier->GetResult().errorMessage, "Identification cancelled");
    EXPECT_EQ(Searches(), 1) << "no name search after a cancel";
}

TEST_F(OnlineIdentify, UnsafeCacheKeysAreRefused)
{
    // Covers steps to the parent folder, both kinds of slash, an absolute path, the empty key, a
    // leading dot, two dots inside a name, a space and a line end.
    const char* refused[] = {"../evil", "a/b", "..", "", ".hidden", "x\\y", "ok..no", "/abs", "sp ace", "t42\n"};
    IdentifyResult production;
    production.pouetFound = true;
    production.pouetName = "Demo";
    // The MD5 names a file too, that of the mapping, so it is given the shape of a path as well.
    production.md5 = "../../mapped";
    production.screenshotImage = {1, 2, 3};
    std::filesystem::create_directories(cacheFolder);
    // Here the mapping's file name is in order, and it is the content that leads out of the
    // folder.
    std::ofstream(cacheFolder / (listedMd5 + "_sha1.dat")) << "../t42";
    // Names are listed at three levels, the cache, the folder above it and the scratch root, so
    // that a file written beside the cache is noticed as well as one inside it.
    const std::set<std::string> homeBefore = Listing(root / "home" / ".vislanto");
    const std::set<std::string> rootBefore = Listing(root);
    const std::set<std::string> cacheBefore = Listing(cacheFolder);
    for (const char* key : refused) {
        SCOPED_TRACE(key);
        test::LevelLogCapture log;
        EXPECT_FALSE(IdentifyCache::IsSafeKey(key));
        IdentifyCache::Save(key, production, "{}");
        IdentifyResult loaded;
        EXPECT_FALSE(IdentifyCache::Load(key, loaded));
        EXPECT_FALSE(IdentifyCache::Has(key));
        EXPECT_FALSE(loaded.pouetFound);
        EXPECT_TRUE(log.Has(LogLevel::Error, "DiskIdentifier: Refused cache key"));
    }
    IdentifyResult viaMapping;
    EXPECT_FALSE(IdentifyCache::LoadByMD5(listedMd5, viaMapping)) << "a mapping naming another folder is refused";
    EXPECT_FALSE(IdentifyCache::LoadByMD5("../" + listedMd5, viaMapping));
    EXPECT_EQ(Listing(root / "home" / ".vislanto"), homeBefore);
    EXPECT_EQ(Listing(root), rootBefore);
    EXPECT_EQ(Listing(cacheFolder), cacheBefore);

    // Digits, letters, dashes, underscores and a single dot inside the key are accepted.
    for (const std::string& key : {std::string("t42"), listedSha1, std::string("group-7_b.v2")})
        EXPECT_TRUE(IdentifyCache::IsSafeKey(key)) << key;
}

TEST_F(OnlineIdentify, CacheFilesRoundTripAndDamagedProductionsAreLogged)
{
    IdentifyResult saved;
    saved.pouetFound = true;
    saved.pouetName = "Demo";
    saved.pouetProdId = "123";
    saved.pouetVoteAvg = "0.500000";
    saved.md5 = listedMd5;
    // The empty text stands for "no game answer", so of the two kinds of answer just the
    // production is written.
    IdentifyCache::Save("t42", saved, "");
    const nlohmann::json file = nlohmann::json::parse(test::ReadFile(cacheFolder / "t42_pouet.json"));
    // Just three production texts were set, but the file has 15 entries: empty fields are written
    // too, as pouetGroups shows.
    EXPECT_EQ(file.size(), 15u);
    EXPECT_EQ(file["pouetName"], "Demo");
    EXPECT_EQ(file["pouetGroups"], "");
    EXPECT_FALSE(std::filesystem::exists(cacheFolder / "t42_response.json")) << "no answer text, no answer file";

    IdentifyResult loaded;
    EXPECT_TRUE(IdentifyCache::Load("t42", loaded));
    // pouetSearched was not set in the saved result. Loading a stored production sets it, so the
    // search counts as done.
    EXPECT_TRUE(loaded.pouetFound && loaded.pouetSearched);
    EXPECT_EQ(loaded.pouetVoteAvg, "0.500000");
    EXPECT_FALSE(loaded.identified);

    // The vote count is a number where Save writes a text. Loading stops there with an error, but
    // the name read before it stays in the result, so a caller has to go by the returned false and
    // not by pouetFound.
    std::ofstream(cacheFolder / "bad_pouet.json") << R"({"pouetName": "Half", "pouetVoteUp": 12})";
    test::LevelLogCapture log;
    IdentifyResult damaged;
    EXPECT_FALSE(IdentifyCache::Load("bad", damaged));
    EXPECT_TRUE(damaged.pouetFound);
    EXPECT_EQ(damaged.pouetName, "Half");
    EXPECT_TRUE(log.Has(LogLevel::Error, "DiskIdentifier: Failed to load Pouet cache: "));

    // An answer without a name sets gameSearched only.
    std::ofstream(cacheFolder / "nameless_response.json") << R"({"response": {"jeu": {"id": "9"}}})";
    std::ofstream(cacheFolder / "nameless_ss.bin") << "png";
    IdentifyResult nameless;
    // The stored answer has an id and there is a picture file beside it, but without a name it
    // does not count as a find and neither is taken over.
    EXPECT_FALSE(IdentifyCache::Load("nameless", nameless));
    EXPECT_TRUE(nameless.gameSearched);
    EXPECT_TRUE(nameless.gameId.empty() && nameless.screenshotImage.empty());

    // Without a home there is no cache at all.
    unsetenv("HOME");
    // USERPROFILE is asked when HOME is missing, so both have to be gone.
    unsetenv("USERPROFILE");
    EXPECT_EQ(DiskIdentifier::GetCacheDir(), "");
    IdentifyResult none;
    EXPECT_FALSE(IdentifyCache::Load("t42", none));
    setenv("USERPROFILE", (root / "profile").c_str(), 1);
    EXPECT_EQ(DiskIdentifier::GetCacheDir(), (root / "profile" / ".vislanto" / "cache").string());
    // Nothing in the test made this folder; GetCacheDir creates it when it is asked for the path.
    EXPECT_TRUE(std::filesystem::is_directory(root / "profile" / ".vislanto" / "cache"));
    unsetenv("USERPROFILE");
}

TEST_F(OnlineIdentify, ProductionSearchPicksTheBestAmigaProduction)
{
    std::string body;
    // The handler refers to the local body, so the test can change the answer between searches.
    // Both sides take the mutex, because the handler runs on the server's thread.
    web.server.Get("/v1/search/prod/", [&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        response.set_content(body, "application/json");
    });
    const std::string amiga = R"("platforms": {"1": {"name": "Commodore Amiga OCS/ECS"}})";
    const std::string pc = R"("platforms": {"1": {"name": "Windows"}})";
    struct Case {
        const char* what;
        std::string query;
        std::string results;
        const char* chosenId;  // "" when none
    };
    // Names are compared without regard to case, spaces and punctuation, so "state-of-the-art!" is
    // an exact match for "State of the Art". Partial matches are weaker, and among them the last
    // one wins. The ids are sorted as texts, where "10" comes before "9", so 9 is chosen. "!!!"
    // has no letters left after the comparison drops its signs, and it matches any query as a
    // partial.
    const Case cases[] = {
        {"exact beats a partial before it", "State of the Art",
         fmt::format(R"({{"10": {{"name": "State of the Art 2", {0}}}, "20": {{"name": "state-of-the-art!", {0}}}}})",
                     amiga),
         "20"},
        {"exact beats a partial after it", "State of the Art",
         fmt::format(R"({{"10": {{"name": "STATE OF THE ART", {0}}}, "20": {{"name": "State of the Art 2", {0}}}}})",
                     amiga),
         "10"},
        {"the later id as a text wins among partials", "Art",
         fmt::format(R"({{"9": {{"name": "Art One", {0}}}, "10": {{"name": "Art Two", {0}}}}})", amiga), "9"},
        {"not on the Amiga", "Demo", fmt::format(R"({{"5": {{"name": "Demo", {0}}}}})", pc), ""},
        {"no letters match every query", "Anything", fmt::format(R"({{"7": {{"name": "!!!", {0}}}}})", amiga), "7"},
        {"unrelated names", "Demo", fmt::format(R"({{"5": {{"name": "Other", {0}}}}})", amiga), ""},
    };
    ProductionSearch search(settings, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(mutex);
            body = R"({"success": true, "results": )" + c.results + "}";
        }
        IdentifyResult result;
        search.Search(c.query, result);
        EXPECT_EQ(result.pouetFound, std::string(c.chosenId) != "");
        // When nothing fits, the id stays empty, which is also how the table writes "none".
        EXPECT_EQ(result.pouetProdId, c.chosenId);
        if (result.pouetFound) {
            EXPECT_EQ(result.pouetDownloadUrl, std::string("https://demos.example/prod.php?which=") + c.chosenId);
        }
    }
    const std::vector<std::string> requests = web.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/v1/search/prod/?q=State of the Art"), requests.end())
        << "the query is sent as given";

    // The fields of a chosen production.
    {
        std::lock_guard lock(mutex);
        // The values come in mixed types on purpose. Numbers are turned into texts, so 0.5 becomes
        // "0.500000" with six decimals, while "3" is kept. "Red" has no id, so the group id is
        // taken from "Blue". A type may be a text or an object with a name, and the bare 3 is left
        // out.
        body = fmt::format(R"({{"success": true, "results": {{"42": {{"name": "Mega Demo", {},
            "voteup": 12, "voteavg": 0.5, "votepig": "3", "releaseDate": "1991-05-01",
            "groups": [{{"name": "Red"}}, {{"name": "Blue", "id": 77}}], "party": {{"name": "The Party"}},
            "party_year": 1991, "types": ["demo", {{"name": "trackmo"}}, 3]}}}}}})",
                           amiga);
    }
    IdentifyResult production;
    search.Search("mega demo", production);
    EXPECT_EQ(production.pouetName, "Mega Demo");
    EXPECT_EQ(production.pouetVoteUp, "12");
    EXPECT_EQ(production.pouetVoteAvg, "0.500000");
    EXPECT_EQ(production.pouetVotePig, "3");
    EXPECT_EQ(production.pouetGroups, "Red, Blue");
    EXPECT_EQ(production.pouetGroupId, "77");
    EXPECT_EQ(production.pouetPartyName, "The Party");
    EXPECT_EQ(production.pouetPartyYear, "1991");
    EXPECT_EQ(production.pouetTypes, "demo, trackmo");

    // The job: a found production is cached under the title group; "success" false finds nothing
    // and writes nothing, but keeps what the cache held.
    auto identifier = MakeIdentifier();
    // The server still answers with the production above, so the job has something to find and to
    // store.
    identifier->StartPouetIdentify(listed, "Mega Demo");
    ASSERT_TRUE(WaitForJobEnd(*identifier));
    EXPECT_EQ(identifier->GetStatusMessage(), "Pouet Identification complete");
    EXPECT_TRUE(identifier->GetResult().tosecFound);
    EXPECT_EQ(identifier->GetResult().name, "Game");
    EXPECT_TRUE(std::filesystem::exists(cacheFolder / "t42_pouet.json"));
    {
        std::lock_guard lock(mutex);
        body = R"({"success": false})";
    }
    auto unlucky = MakeIdentifier();
    // This image is not in the catalogue and has no title group, so an answer would have been
    // filed under its SHA-1. That is the file checked for below.
    unlucky->StartPouetIdentify(unlisted, "Mega Demo");
    ASSERT_TRUE(WaitForJobEnd(*unlucky));
    EXPECT_EQ(unlucky->State(), IdentifyState::Complete);
    EXPECT_EQ(unlucky->GetStatusMessage(), "No match found on Pouet");
    EXPECT_FALSE(std::filesystem::exists(cacheFolder / (unlistedSha1 + "_pouet.json")));
    auto cachedOne = MakeIdentifier();
    // The same image as in the first job, so "t42" already has a stored production. The new search
    // finds nothing, as the status says, but it does not wipe what was loaded.
    cachedOne->StartPouetIdentify(listed, "Mega Demo");
    ASSERT_TRUE(WaitForJobEnd(*cachedOne));
    EXPECT_EQ(cachedOne->GetStatusMessage(), "No match found on Pouet");
    EXPECT_EQ(cachedOne->GetResult().pouetName, "Mega Demo") << "the cached production stays";

    // An image that cannot be read gives no cache key.
    auto unreadable = MakeIdentifier();
    unreadable->StartPouetIdentify((root / "missing.adf").string(), "x");
    ASSERT_TRUE(WaitForJobEnd(*unreadable));
    EXPECT_EQ(unreadable->State(), IdentifyState::Failed);
    EXPECT_EQ(unreadable->GetResult().errorMessage, "Failed to compute SHA1 hash for cache");
}

TEST(GameDatabaseTexts, CredentialsAreRedactedInLoggedAddresses)
{
    // The two fields are covered in the middle of the address and at its end, where no "&" follows
    // the value. An empty value is replaced as well, and an address without the fields stays as it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"https://db/api?devid=me&devpassword=pw&softname=x&sha1=ab",
         "https://db/api?devid=<redacted>&devpassword=<redacted>&softname=x&sha1=ab"},
        {"https://db/api?sha1=ab&devid=me&devpassword=pw",
         "https://db/api?sha1=ab&devid=<redacted>&devpassword=<redacted>"},
        {"https://db/api?sha1=ab", "https://db/api?sha1=ab"},
        {"https://db/api?devid=&devpassword=", "https://db/api?devid=<redacted>&devpassword=<redacted>"},
    };
    for (const auto& [address, shown] : cases) EXPECT_EQ(GameDatabaseClient::RedactCredentials(address), shown);
}

TEST(GameDatabaseTexts, AnswersAreReadByTheRegionAndLanguageRules)
{
    struct Case {
        const char* jeu;  // the "jeu" object, or a whole answer when it starts with '!'
        const char* name;
        const char* date;
        const char* synopsis;
        // Set for a text that is not JSON and for a field of the wrong type, such as a name given
        // as the number 5. A readable answer without a game is no error: it gives an empty result
        // and no message.
        bool parseError;
    };
    const Case cases[] = {
        {R"({"noms": [{"region": "ss", "text": "S"}, {"region": "eu", "text": "E"}]})", "E", "", "", false},
        {R"({"noms": [{"region": "jp", "text": "J"}, {"region": "br", "text": "B"}]})", "J", "", "", false},
        {R"({"noms": [{"region": "ss", "text": "S"}]})", "S", "", "", false},
        {R"({"noms": [{"region": "wor", "text": "W"}], "dates": [{"region": "jp", "text": "1991"}, {"region": "wor"}]})",
         "W", "1991", "", false},
        {R"({"noms": [{"region": "us", "text": "U"}], "dates": [{"region": "ss", "text": "1"}, {"region": "eu", "text": "2"}]})",
         "U", "2", "", false},
        {R"({"noms": [{"region": "eu", "text": "It\'s"}], "synopsis": [{"langue": "fr", "text": "Seul"}]})", "It's", "",
         "Seul", false},
        {R"({"noms": [{"region": "eu", "text": "Say \"hi\" C:\\Games"}]})", "Say \"hi\" C:\\Games", "", "", false},
        {R"({"noms": [{"region": "eu", "text": 5}]})", "", "", "", true},
        {"!{}", "", "", "", false},
        {R"(!{"response": {"other": 1}})", "", "", "", false},
        {"!not json", "", "", "", true},
    };
    const GameDatabaseClient client({}, nullptr, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jeu);
        // A leading "!" is cut off and the rest is parsed as the whole answer; otherwise the
        // object is wrapped in the "response" and "jeu" levels around it.
        const std::string text =
            c.jeu[0] == '!' ? std::string(c.jeu + 1) : std::string(R"({"response": {"jeu": )") + c.jeu + "}}";
        const IdentifyResult result = client.ParseResponse(text, false);
        EXPECT_EQ(result.name, c.name);
        EXPECT_EQ(result.identified, std::string(c.name) != "");
        EXPECT_EQ(result.releaseDate, c.date);
        EXPECT_EQ(result.synopsis, c.synopsis);
        EXPECT_EQ(result.errorMessage, c.parseError ? "Failed to parse API response" : "");
    }
}

// The browser's detail panel shows what earlier identifications stored: by the entry's title
// group first, else by its SHA-1; a key that may not name a file finds nothing.
TEST_F(OnlineIdentify, TheBrowserFindsCachedAnswersByTitleGroupElseSha1)
{
    IdentifyResult byGroup;
    byGroup.pouetFound = true;
    byGroup.pouetName = "Filed by title group";
    IdentifyCache::Save("t42", byGroup, "");
    // The two stored results differ in the name alone, which tells the test which of them was
    // loaded.
    IdentifyResult bySha1 = byGroup;
    bySha1.pouetName = "Filed by SHA-1";
    IdentifyCache::Save(unlistedSha1, bySha1, "");
    struct Case {
        const char* what;
        std::string group, sha1;
        const char* found;  // "" for nothing
    };
    // A title group that is not stored does not end the search, and the SHA-1 is tried next. In
    // the "../home" case there is no SHA-1 to fall back on, so nothing is found.
    const Case cases[] = {
        {"title group before SHA-1", "t42", unlistedSha1, "Filed by title group"},
        {"no title group: the SHA-1", "", unlistedSha1, "Filed by SHA-1"},
        {"an unknown title group falls back to the SHA-1", "t43", unlistedSha1, "Filed by SHA-1"},
        {"nothing stored", "t43", listedSha1, ""},
        {"a key leading out of the cache", "../home", "", ""},
        {"neither key", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TosecEntry entry;
        entry.titleGroupId = c.group;
        entry.sha1 = c.sha1;
        IdentifyResult shown;
        shown.name = "untouched";
        // The first character of an empty text is its terminating zero, so this expects true
        // exactly when the table names an answer.
        EXPECT_EQ(TosecBrowserModel::CachedAnswer(entry, shown), *c.found != 0);
        EXPECT_EQ(shown.pouetName, c.found);
        if (*c.found == 0) {
            // A look-up that finds nothing must leave the caller's result as it was, so the name
            // set above is still there.
            EXPECT_EQ(shown.name, "untouched");
        }
    }
}

}  // namespace
}  // namespace vsl::core
