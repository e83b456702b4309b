#include "core/identify/DiskIdentifier.h"
#include "core/identify/TosecManager.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/disk_import/TestImages.h"
#include "tests/gfx/LevelLogCapture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace vsl::core {
namespace {

const std::filesystem::path kAdf = std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf";
const std::filesystem::path kOtherAdf = std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf";

// The digest a Debian program prints for a file (its first word), or for a shell pipeline's output.
std::string Digest(const std::string& program, const std::filesystem::path& file)
{
    const std::string output = testing::CommandOutput(program + " < '" + file.string() + "'");
    return output.substr(0, output.find(' '));
}

// A scratch folder with the test image packed the ways users keep it, made by Debian's programs.
class PackedImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.Path();
        std::filesystem::copy_file(kAdf, root / "Game (1990)(Maker).adf");
        std::filesystem::copy_file(kOtherAdf, root / "readme.txt");
        const std::string cd = "cd '" + root.string() + "' && ";
        ASSERT_EQ(test::RunQuiet({"sh", "-c", cd + "zip -q -X game.zip readme.txt 'Game (1990)(Maker).adf'"}), 0);
        ASSERT_EQ(
            test::RunQuiet(
                {"sh", "-c",
                 cd + "cp game.zip GAME.ZiP && gzip -c 'Game (1990)(Maker).adf' > game.adz && cp game.adz game.hdz"}),
            0);
        test::DmsOptions options;
        options.mode = 1;
        test::WriteFile(root / "game.dms", test::MakeDms(test::ReadFile(kAdf), options));
        imageMd5 = Digest("md5sum", kAdf);
        imageSha1 = Digest("sha1sum", kAdf);
        ASSERT_EQ(imageMd5.size(), 32u);
    }

    std::string Path(const char* name) const { return (root / name).string(); }

    test::ScratchDir dir;
    std::filesystem::path root;
    std::string imageMd5;
    std::string imageSha1;
};

TEST_F(PackedImages, Md5IsOfTheImageInsideAndSha1OfTheBytesAsTheyAre)
{
    // What the independent unpackers make of each container.
    const std::string unzipped =
        testing::CommandOutput("unzip -p '" + Path("game.zip") + "' 'Game (1990)(Maker).adf' | md5sum");
    const std::string gunzipped = testing::CommandOutput("gunzip -c '" + Path("game.adz") + "' | md5sum");
    ASSERT_EQ(test::RunQuiet({"xdms", "-q", "u", Path("game.dms"), "+" + Path("xdms.adf")}), 0);
    const std::string undms = Digest("md5sum", root / "xdms.adf");
    ASSERT_EQ(unzipped.substr(0, 32), imageMd5);
    ASSERT_EQ(gunzipped.substr(0, 32), imageMd5);
    ASSERT_EQ(undms, imageMd5);

    struct Case {
        const char* file;
        const char* hashedName;
    };
    const Case cases[] = {
        {"Game (1990)(Maker).adf", "Game (1990)(Maker).adf"},
        {"game.zip", "Game (1990)(Maker).adf"},
        {"GAME.ZiP", "Game (1990)(Maker).adf"},
        {"game.adz", "game.adz"},
        {"game.hdz", "game.hdz"},
        {"game.dms", "game.dms"},
    };
    test::LevelLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DiskIdentifier identifier;
        std::string name;
        EXPECT_EQ(identifier.ComputeMD5(Path(c.file), &name), imageMd5);
        EXPECT_EQ(name, c.hashedName);
        // The SHA-1 is the file's own: the archive's for an archive.
        EXPECT_EQ(identifier.ComputeSHA1(Path(c.file)), Digest("sha1sum", root / c.file));
    }
    EXPECT_TRUE(log.Has(LogLevel::Info, "DiskIdentifier: Computed MD5 from ZIP entry 'Game (1990)(Maker).adf'"));
}

TEST_F(PackedImages, SourceBytesAreHashedInsteadOfTheFile)
{
    DiskIdentifier identifier;
    const std::string missing = Path("gone/never-there.zip");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string md5;
        std::string name;
    };
    const std::vector<uint8_t> zip = test::ReadFile(root / "game.zip");
    const std::vector<uint8_t> notZip = {'P', 'K', 0x05, 0x06, 1, 2, 3};
    std::vector<uint8_t> cutAdz = test::ReadFile(root / "game.adz");
    cutAdz.resize(cutAdz.size() / 2);
    const Case cases[] = {
        {"zip bytes", zip, imageMd5, "Game (1990)(Maker).adf"},
        {"dms bytes", test::ReadFile(root / "game.dms"), imageMd5, "never-there.zip"},
        {"PK but no zip", notZip, MD5::Compute(notZip), "never-there.zip"},
        {"adz bytes", test::ReadFile(root / "game.adz"), imageMd5, "never-there.zip"},
        {"adz cut short", cutAdz, "", "never-there.zip"},
        {"plain image", test::ReadFile(kAdf), imageMd5, "never-there.zip"},
        {"empty", {}, "", "never-there.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        identifier.SetSourceBytes(std::make_shared<const std::vector<uint8_t>>(c.bytes));
        std::string name;
        EXPECT_EQ(identifier.ComputeMD5(missing, &name), c.md5);
        EXPECT_EQ(name, c.name);
    }
    identifier.SetSourceBytes(std::make_shared<const std::vector<uint8_t>>(zip));
    EXPECT_EQ(identifier.ComputeSHA1(missing), Digest("sha1sum", root / "game.zip"));
    {
        test::LevelLogCapture log;
        identifier.SetSourceBytes(std::make_shared<const std::vector<uint8_t>>());
        EXPECT_EQ(identifier.ComputeSHA1(missing), "");
        EXPECT_TRUE(log.Has(LogLevel::Error, "DiskIdentifier: No bytes to hash for '" + missing + "'"));
    }
    identifier.SetSourceBytes(nullptr);
    EXPECT_EQ(identifier.SourceBytes(), nullptr);
    test::LevelLogCapture log;
    EXPECT_EQ(identifier.ComputeSHA1(missing), "");
    EXPECT_TRUE(log.Has(LogLevel::Error, "DiskIdentifier: Cannot open file for hashing: " + missing));
}

TEST_F(PackedImages, BrokenArchivesGiveNoDigestAndEmptyFilesTheEmptyOne)
{
    test::WriteFile(root / "broken.zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
    std::vector<uint8_t> adz = test::ReadFile(root / "game.adz");
    adz.resize(adz.size() / 2);
    test::WriteFile(root / "cut.adz", adz);
    std::ofstream(root / "empty.adf").flush();
    ASSERT_EQ(test::RunQuiet(
                  {"sh", "-c",
                   "cd '" + root.string() + "' && printf x > a.txt && printf y > b.txt && zip -q two.zip a.txt b.txt"}),
              0);
    DiskIdentifier identifier;
    test::LevelLogCapture log;
    for (const char* file : {"two.zip", "cut.adz"}) {
        std::string name;
        EXPECT_EQ(identifier.ComputeMD5(Path(file), &name), "") << file;
        EXPECT_EQ(name, file);
    }
    // A file called .zip that is no archive is hashed as it is, as its bytes would be.
    EXPECT_EQ(identifier.ComputeMD5(Path("broken.zip"), nullptr), Digest("md5sum", root / "broken.zip"));
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "DiskIdentifier: Failed to extract from ZIP for MD5: No Amiga disk image or executable found"));
    EXPECT_TRUE(log.Has(LogLevel::Error, "DiskIdentifier: Failed to decompress 'cut.adz' for MD5: "));
    EXPECT_EQ(identifier.ComputeMD5(Path("empty.adf"), nullptr), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(identifier.ComputeSHA1(Path("empty.adf")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(identifier.ComputeMD5(Path("missing.adf"), nullptr), "");
}

TEST_F(PackedImages, HashingWhileTheBytesAreReplacedGivesOneWholeDigest)
{
    const auto image = std::make_shared<const std::vector<uint8_t>>(test::ReadFile(kAdf));
    const auto zip = std::make_shared<const std::vector<uint8_t>>(test::ReadFile(root / "game.zip"));
    const std::string zipSha1 = Digest("sha1sum", root / "game.zip");
    DiskIdentifier identifier;
    identifier.SetSourceBytes(image);
    std::vector<std::string> md5s(8), sha1s(8);
    std::vector<std::thread> hashers;
    for (size_t i = 0; i < md5s.size(); ++i)
        hashers.emplace_back([&, i] {
            md5s[i] = identifier.ComputeMD5("x.adf", nullptr);
            sha1s[i] = identifier.ComputeSHA1("x.adf");
        });
    for (int swap = 0; swap < 50; ++swap) identifier.SetSourceBytes(swap % 2 ? image : zip);
    for (std::thread& hasher : hashers) hasher.join();
    // Both kinds of bytes hold the same image; the SHA-1 tells which bytes were hashed.
    for (size_t i = 0; i < md5s.size(); ++i) {
        EXPECT_EQ(md5s[i], imageMd5);
        EXPECT_TRUE(sha1s[i] == imageSha1 || sha1s[i] == zipSha1) << sha1s[i];
    }
}

TEST_F(PackedImages, UnchangedFilesAreNotReadAgain)
{
    const std::filesystem::path image = root / "Game (1990)(Maker).adf";
    DiskIdentifier identifier;
    EXPECT_EQ(identifier.ComputeMD5(image.string(), nullptr), imageMd5);
    // Another image of the same size with the same time: the memo answers without reading it.
    const auto written = std::filesystem::last_write_time(image);
    std::filesystem::remove(image);
    std::filesystem::copy_file(kOtherAdf, image);
    std::filesystem::last_write_time(image, written);
    EXPECT_EQ(identifier.ComputeMD5(image.string(), nullptr), imageMd5);
    // A new time is a change: read again.
    std::filesystem::last_write_time(image, written + std::chrono::seconds(5));
    EXPECT_EQ(identifier.ComputeMD5(image.string(), nullptr), Digest("md5sum", kOtherAdf));
    // A fresh identifier has no memo.
    DiskIdentifier fresh;
    std::filesystem::last_write_time(image, written);
    EXPECT_EQ(fresh.ComputeMD5(image.string(), nullptr), Digest("md5sum", kOtherAdf));
}

TEST_F(PackedImages, CatalogueNamesTheImageInsideItsArchive)
{
    const std::string dmsOwnMd5 = Digest("md5sum", root / "game.dms");
    std::filesystem::create_directories(root / "tosec");
    std::ofstream(root / "tosec" / "tosec.json") << fmt::format(
        R"j([{{"name": "Game (1990)(Maker)", "Title": "Game", "Year": "1990", "Publisher": "Maker",
             "TitleGroupId": "t42", "Verified": true,
             "roms": [{{"name": "Game (1990)(Maker).adf", "size": "901120", "md5": "{}", "sha1": "{}"}}]}},
            {{"name": "Packed Demo (1991)(Group)", "roms": [{{"name": "Packed Demo.dms", "md5": "{}"}}]}}])j",
        imageMd5, imageSha1, dmsOwnMd5);
    TosecManager catalogue;
    catalogue.InitializeFrom(root);
    catalogue.Shutdown();
    ASSERT_EQ(catalogue.GetEntryCount(), 2u) << catalogue.LoadStatus();

    DiskIdentifier identifier(catalogue);
    for (const char* file : {"game.zip", "game.adz", "Game (1990)(Maker).adf", "game.dms"}) {
        SCOPED_TRACE(file);
        const IdentifyResult result = identifier.ComputeTosec(Path(file));
        EXPECT_EQ(result.md5, imageMd5);
        EXPECT_TRUE(result.tosecFound);
        EXPECT_EQ(result.tosecTitle, "Game");
        EXPECT_EQ(result.tosecRomName, "Game (1990)(Maker).adf");
        EXPECT_EQ(result.tosecTitleGroupId, "t42");
        EXPECT_TRUE(result.tosecVerified);
        EXPECT_FALSE(result.identified) << "naming the disk is left to the full identification";
    }
    EXPECT_EQ(catalogue.FindBySHA1(imageSha1)->title, "Game");
    // The computation leaves the identifier's job state alone.
    EXPECT_EQ(identifier.State(), IdentifyState::Idle);
    EXPECT_EQ(identifier.GetStatusMessage(), "");
    EXPECT_TRUE(identifier.GetResult().md5.empty());

    // Not listed: no entry, but the digest is still there.
    test::WriteFile(root / "other.dms", test::MakeDms(test::ReadFile(kOtherAdf), {}));
    const IdentifyResult unknown = identifier.ComputeTosec(Path("other.dms"));
    EXPECT_FALSE(unknown.tosecFound);
    EXPECT_EQ(unknown.md5, Digest("md5sum", kOtherAdf));

    // A catalogue never started finds nothing.
    TosecManager idle;
    EXPECT_FALSE(DiskIdentifier(idle).ComputeTosec(Path("game.zip")).tosecFound);
}

// Waits (generously) for the identifier's job to end; says what it last saw.
void WaitForEnd(const DiskIdentifier& identifier)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (identifier.State() != IdentifyState::Complete && identifier.State() != IdentifyState::Failed) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "state " << int(identifier.State()) << ", status '" << identifier.GetStatusMessage() << "'";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(PackedImages, TosecOnlyJobWaitsForTheCatalogueThenReports)
{
    std::filesystem::create_directories(root / "tosec");
    std::ofstream(root / "tosec" / "tosec.json") << fmt::format(
        R"j([{{"name": "Game (1990)(Maker)", "TitleGroupId": "t42",
             "roms": [{{"name": "Game (1990)(Maker).adf", "md5": "{}"}}]}}])j",
        imageMd5);
    TosecManager catalogue;
    DiskIdentifier identifier(catalogue);
    // However the test ends, the catalogue loads, so the waiting job ends and can be joined.
    struct LoadOnExit {
        TosecManager& catalogue;
        std::filesystem::path folder;
        ~LoadOnExit() { catalogue.InitializeFrom(folder); }
    } loadOnExit{catalogue, root};
    EXPECT_EQ(identifier.State(), IdentifyState::Idle);
    {
        test::LevelLogCapture log;
        identifier.StartTosecOnly(Path("game.zip"));
        EXPECT_EQ(identifier.GetStatusMessage(), "Computing MD5...");
        // Hashed, then held until the catalogue has loaded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!log.Has(LogLevel::Info, "Identify: MD5=" + imageMd5)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no MD5 line";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(identifier.State(), IdentifyState::Hashing);
        catalogue.InitializeFrom(root);
        WaitForEnd(identifier);
        EXPECT_TRUE(log.Has(LogLevel::Info, "Identify: Computing TOSEC lookup for 'game.zip'"));
        EXPECT_TRUE(log.Has(LogLevel::Info, "Identify: Found in TOSEC: Game (1990)(Maker).adf"));
    }
    EXPECT_EQ(identifier.State(), IdentifyState::Complete);
    EXPECT_EQ(identifier.GetStatusMessage(), "TOSEC match found");
    IdentifyResult result = identifier.GetResult();
    EXPECT_TRUE(result.tosecFound);
    EXPECT_EQ(result.tosecTitleGroupId, "t42");
    EXPECT_EQ(result.md5, imageMd5);
    EXPECT_EQ(result.hashedFileName, "Game (1990)(Maker).adf");
    EXPECT_FALSE(result.identified);
    EXPECT_TRUE(result.name.empty());

    // An image that cannot be hashed still ends, not found, with its file name.
    identifier.StartTosecOnly(Path("gone/missing.adf"));
    WaitForEnd(identifier);
    EXPECT_EQ(identifier.State(), IdentifyState::Complete);
    EXPECT_EQ(identifier.GetStatusMessage(), "Not in TOSEC database");
    result = identifier.GetResult();
    EXPECT_FALSE(result.tosecFound);
    EXPECT_EQ(result.md5, "");
    EXPECT_EQ(result.hashedFileName, "missing.adf");

    identifier.Reset();
    EXPECT_EQ(identifier.State(), IdentifyState::Idle);
    EXPECT_EQ(identifier.GetStatusMessage(), "");
    EXPECT_TRUE(identifier.GetResult().hashedFileName.empty());

    // A second start right away waits for the first job; both end.
    identifier.StartTosecOnly(Path("game.adz"));
    identifier.StartTosecOnly(Path("game.dms"));
    WaitForEnd(identifier);
    EXPECT_EQ(identifier.GetResult().hashedFileName, "game.dms");
    EXPECT_EQ(identifier.GetStatusMessage(), "TOSEC match found");
}

// The document's bytes and the file they came from give one digest: the image inside a container
// that unpacks (whatever the file is called), none for one that does not, the bytes' own for what is
// no container (whatever it is called); and on both roads a catalogue entry listed by the file's own
// digest is found.
TEST_F(PackedImages, TheDocumentsBytesAndItsFileGiveOneDigest)
{
    std::vector<uint8_t> cutAdz = test::ReadFile(root / "game.adz");
    cutAdz.resize(cutAdz.size() / 2);
    test::WriteFile(root / "cut.adz", cutAdz);
    test::WriteFile(root / "no-tracks.dms", {'D', 'M', 'S', '!', 0, 0, 0, 0, 0, 0, 0, 0});
    test::WriteFile(root / "not a zip.zip", {'P', 'K', 0x05, 0x06, 1, 2, 3});
    std::filesystem::copy_file(root / "game.dms", root / "dms named.adf");
    enum Expected { Image, None, Own };
    const struct {
        const char* file;
        Expected digest;
    } cases[] = {{"game.zip", Image}, {"game.dms", Image},     {"game.adz", Image},   {"dms named.adf", Image},
                 {"cut.adz", None},   {"no-tracks.dms", None}, {"not a zip.zip", Own}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string ownMd5 = Digest("md5sum", root / c.file);
        std::filesystem::remove_all(root / "tosec");
        std::filesystem::create_directories(root / "tosec");
        std::ofstream(root / "tosec" / "tosec.json") << fmt::format(
            R"j([{{"name": "Packed (1991)(Group)", "roms": [{{"name": "Packed", "md5": "{}"}}]}}])j", ownMd5);
        TosecManager catalogue;
        catalogue.InitializeFrom(root);
        catalogue.Shutdown();
        DiskIdentifier fromFile(catalogue);
        DiskIdentifier fromBytes(catalogue);
        fromBytes.SetSourceBytes(std::make_shared<const std::vector<uint8_t>>(test::ReadFile(root / c.file)));
        std::string fileName, bytesName;
        const std::string fileMd5 = fromFile.ComputeMD5(Path(c.file), &fileName);
        EXPECT_EQ(fileMd5, c.digest == Image ? imageMd5 : c.digest == Own ? ownMd5 : "");
        EXPECT_EQ(fromBytes.ComputeMD5(Path(c.file), &bytesName), fileMd5);
        EXPECT_EQ(bytesName, fileName);
        for (DiskIdentifier* identifier : {&fromFile, &fromBytes}) {
            const IdentifyResult result = identifier->ComputeTosec(Path(c.file));
            EXPECT_TRUE(result.tosecFound) << (identifier == &fromFile ? "file" : "bytes");
            EXPECT_EQ(result.md5, fileMd5);
        }
    }
}

TEST_F(PackedImages, ArchiveListedByItsOwnDigestIsFound)
{
    const std::string dmsOwnMd5 = Digest("md5sum", root / "game.dms");
    std::filesystem::create_directories(root / "tosec");
    std::ofstream(root / "tosec" / "tosec.json") << fmt::format(
        R"j([{{"name": "Packed (1991)(Group)", "roms": [{{"name": "Packed.dms", "md5": "{}"}}]}}])j", dmsOwnMd5);
    TosecManager catalogue;
    catalogue.InitializeFrom(root);
    catalogue.Shutdown();
    DiskIdentifier identifier(catalogue);
    const IdentifyResult result = identifier.ComputeTosec(Path("game.dms"));
    EXPECT_TRUE(result.tosecFound);
    EXPECT_EQ(result.tosecTitle, "Packed (1991)(Group)");
    EXPECT_EQ(result.md5, imageMd5) << "the digest shown stays the image's";
}

}  // namespace
}  // namespace vsl::core
