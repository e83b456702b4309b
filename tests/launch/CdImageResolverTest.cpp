// Discs chosen as images or as archives of one: what a choice resolves to, the cache folder's name
// and marker, the image found in an unpacked folder, and the unpacking itself. Archives are made by
// Python's zipfile (an independent writer), including hostile ones whose names leave the folder, a
// link, and a bomb; a refused archive leaves the cache and everything around it as it was.

#include "core/launch/CdImageResolver.h"
#include "core/launch/CdArchiveExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::CdImageResolver;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CdImageResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vsl_cd_resolver_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "discs");
        cache = root / "app" / "cdcache";
        fs::create_directories(cache);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path File(const std::string& name, const std::string& bytes)
    {
        const fs::path path = root / "discs" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A ZIP written by Python: each entry "name=text" (a text of "@link:target" makes a link, of
    // "@zeros:N" N zero bytes, deflated).
    fs::path Zip(const std::string& name, const std::vector<std::string>& entries)
    {
        const fs::path path = root / "discs" / name;
        std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
        for (const std::string& entry : entries) {
            const size_t eq = entry.find('=');
            const std::string entryName = entry.substr(0, eq), text = entry.substr(eq + 1);
            if (text.rfind("@link:", 0) == 0) {
                script += "i=zipfile.ZipInfo('" + entryName + "')\ni.create_system=3\ni.external_attr=0o120777<<16\n" +
                          "z.writestr(i,'" + text.substr(6) + "')\n";
            } else if (text.rfind("@file:", 0) == 0) {
                script += "z.write('" + text.substr(6) + "','" + entryName + "')\n";
            } else if (text.rfind("@zeros:", 0) == 0) {
                script += "z.writestr('" + entryName + "',bytes(" + text.substr(7) + "))\n";
            } else {
                script += "z.writestr('" + entryName + "','" + text + "')\n";
            }
        }
        script += "z.close()\n";
        const fs::path scriptPath = root / "make_zip.py";
        std::ofstream(scriptPath) << script;
        EXPECT_EQ(std::system(("python3 '" + scriptPath.string() + "' '" + path.string() + "'").c_str()), 0);
        return path;
    }
    // A small ISO 9660 disc made by genisoimage, outside the discs folder; its path.
    fs::path MadeIso()
    {
        const fs::path tree = root / "made" / "tree";
        const fs::path iso = root / "made" / "disc.iso";
        if (fs::exists(iso)) return iso;
        fs::create_directories(tree);
        std::ofstream(tree / "readme.txt") << "a disc";
        EXPECT_EQ(
            std::system(("genisoimage -quiet -V TESTCD -o '" + iso.string() + "' '" + tree.string() + "'").c_str()), 0);
        return iso;
    }
    // Every entry under root, for "nothing changed" checks.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().filename() != "make_zip.py" && entry.path().string().find("/made") == std::string::npos)
                entries.push_back(entry.path().string());
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    fs::path root;
    fs::path cache;
};

TEST_F(CdImageResolverTest, AChoiceResolvesToAnImageOrToAnArchiveAndItsCacheFolder)
{
    const fs::path iso = File("Game.ISO", ReadAll(MadeIso()));
    File("readme.txt", "text");
    fs::create_directories(root / "discs" / "folder.iso");
    // A disc's worth of zeros up to where an ISO 9660 volume descriptor would be, and an empty file.
    File("zeros.iso", std::string(65536, '\0'));
    File("empty.cue", "");
    struct Case {
        fs::path choice;
        std::string error;
    };
    const std::vector<Case> refusals = {
        {"", "no such disc image: "},
        {root / "discs" / "missing.cue", "no such disc image: " + (root / "discs" / "missing.cue").string()},
        {root / "discs" / "folder.iso", "no such disc image: " + (root / "discs" / "folder.iso").string()},
        {root / "discs" / "readme.txt",
         "not a disc image (.cue, .ccd, .mds, .nrg, .chd, .iso) or an archive of one (.7z, .zip): " +
             (root / "discs" / "readme.txt").string()},
        {root / "discs" / "zeros.iso",
         "not a disc image: it holds nothing but zero bytes: " + (root / "discs" / "zeros.iso").string()},
        {root / "discs" / "empty.cue",
         "not a disc image: it holds nothing but zero bytes: " + (root / "discs" / "empty.cue").string()},
    };
    for (const Case& c : refusals) {
        std::string error = "before";
        EXPECT_FALSE(CdImageResolver::Resolve(c.choice, cache, error)) << c.choice;
        EXPECT_EQ(error, c.error);
    }
    std::string error = "kept";
    const auto image = CdImageResolver::Resolve(iso, cache, error);
    ASSERT_TRUE(image);
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(image->imagePath, image->sourcePath);
    EXPECT_TRUE(image->extractDirectory.empty());
    EXPECT_FALSE(image->needsExtraction);

    const fs::path archive = root / "discs" / "Game Disc (Europe) [!].7z";
    ASSERT_EQ(std::system(("7z a -bd -y '" + archive.string() + "' '" + MadeIso().string() + "' >/dev/null").c_str()),
              0);
    const auto packed = CdImageResolver::Resolve(archive, cache, error);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->extractDirectory, cache / "Game Disc _Europ_787a1be5");
    EXPECT_TRUE(packed->needsExtraction);
    EXPECT_TRUE(packed->imagePath.empty());
    EXPECT_TRUE(CdImageResolver::IsArchiveExtension("x.ZIP"));
    EXPECT_FALSE(CdImageResolver::IsArchiveExtension(".zip"));
}

TEST_F(CdImageResolverTest, AnImageInsideAZipIsUnpackedOnceAndFoundAgainFromTheCache)
{
    const fs::path zip =
        Zip("Demo Disc.zip", {"Demo/track01.bin=@file:" + MadeIso().string(),
                              "Demo/Demo.cue=FILE track01.bin BINARY\\n TRACK 01 MODE1/2048\\n  INDEX 01 00:00:00\\n",
                              "Demo/other.iso=@file:" + MadeIso().string()});
    std::string error;
    auto source = CdImageResolver::Resolve(zip, cache, error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(source->needsExtraction);
    const std::optional<fs::path> image = CdImageResolver::Extract(*source, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(*image, source->extractDirectory / "Demo" / "Demo.cue") << "the cue sheet comes before the image";
    std::ifstream marker(source->extractDirectory / ".vislanto-extracted", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, text.find('\n')), "Demo Disc.zip");
    EXPECT_FALSE(fs::exists(source->extractDirectory.string() + "~")) << "the staging folder stays behind";

    // Found again without unpacking: the cache folder is used as it is.
    const fs::file_time_type unpacked = fs::last_write_time(*image);
    const auto again = CdImageResolver::Resolve(zip, cache, error);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->needsExtraction);
    EXPECT_EQ(again->imagePath, *image);
    EXPECT_EQ(fs::last_write_time(*image), unpacked);

    // A changed archive makes the folder stale.
    Zip("Demo Disc.zip", {"Demo/other.iso=@file:" + MadeIso().string()});
    const auto stale = CdImageResolver::Resolve(zip, cache, error);
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->needsExtraction);

    // An archive without a disc image is refused as it is chosen, from its list of files; one whose
    // only image is no disc is refused once unpacked. Neither leaves anything in the cache.
    const fs::path noDisc = Zip("Notes.zip", {"readme.txt=hello"});
    EXPECT_FALSE(CdImageResolver::Resolve(noDisc, cache, error));
    EXPECT_EQ(error, "the archive holds no disc image (.cue, .ccd, .mds, .nrg, .chd, .iso)");
    const fs::path badDisc = Zip("Bad.zip", {"bad.iso=not an ISO 9660 volume"});
    source = CdImageResolver::Resolve(badDisc, cache, error);
    ASSERT_TRUE(source) << error;
    EXPECT_FALSE(CdImageResolver::Extract(*source, error));
    EXPECT_EQ(error, "the disc image bad.iso is too short for an ISO 9660 volume: it holds 22 bytes");
    EXPECT_FALSE(fs::exists(source->extractDirectory));
    EXPECT_FALSE(fs::exists(source->extractDirectory.string() + "~"));
}

// A disc image names the files of its tracks: a cue sheet in its FILE lines, a CloneCD or Alcohol
// image by its own name. Each must lie in the image's folder; one that leaves it (absolute, climbing,
// through a link) refuses the disc with its name, and nothing is read or written.
TEST_F(CdImageResolverTest, AnImageWhoseTrackFilesLeaveItsFolderIsRefused)
{
    const fs::path secret = root / "outside" / "secret.bin";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << "the user's secret";
    fs::create_directories(root / "discs" / "sub");
    File("Track 01.bin", "audio");
    File("sub/track02.bin", "data");
    fs::create_symlink(secret, root / "discs" / "link.bin");
    fs::create_symlink(root / "outside", root / "discs" / "away");
    const std::string out = secret.string();
    const struct {
        const char* name;
        std::string text;
        std::string refused;  // the name refused; empty: accepted
    } cues[] = {
        {"absolute.cue", "FILE \"" + out + "\" BINARY\n  TRACK 01 MODE1/2352\n", out},
        {"climbing.cue", "FILE \"../outside/secret.bin\" BINARY\n", "../outside/secret.bin"},
        {"backslashes.cue", "FILE \"..\\outside\\secret.bin\" BINARY\n", "..\\outside\\secret.bin"},
        {"deep.cue", "file sub/../../outside/secret.bin binary\r\n", "sub/../../outside/secret.bin"},
        {"link.cue", "FILE link.bin BINARY\n", "link.bin"},
        {"folder link.cue", "  FILE \"away/secret.bin\" BINARY\n", "away/secret.bin"},
        {"second track.cue", "FILE \"Track 01.bin\" BINARY\nFILE \"" + out + "\" WAVE\n", out},
        {"inside.cue",
         "REM FILE \"/not/a/file/line\"\nFILE \"Track 01.bin\" BINARY\n  TRACK 01 AUDIO\nFILE sub/track02.bin BINARY\n"
         "FILE \"missing.bin\" BINARY\n",
         ""},
    };
    for (const auto& c : cues) File(c.name, c.text);
    File("clone.ccd", "[CloneCD]");
    fs::create_symlink(secret, root / "discs" / "clone.img");
    File("alcohol.mds", "MEDIA DESCRIPTOR");
    fs::create_symlink(secret, root / "discs" / "alcohol.mdf");
    File("plain.ccd", "[CloneCD]");
    File("plain.img", "image");
    const std::vector<std::string> before = Tree();
    for (const auto& c : cues) {
        std::string error;
        const auto source = CdImageResolver::Resolve(root / "discs" / c.name, cache, error);
        if (c.refused.empty()) {
            // Its tracks stay inside; the sheet itself is no disc the drive reads.
            EXPECT_TRUE(CdImageResolver::TracksStayInside(root / "discs" / c.name, error)) << c.name << ": " << error;
            continue;
        }
        EXPECT_FALSE(source) << c.name;
        EXPECT_EQ(error,
                  std::string("the disc image ") + c.name + " names a track file outside its folder: " + c.refused)
            << c.name;
    }
    for (const auto& [name, companion] :
         {std::pair{"clone.ccd", "clone.img"}, std::pair{"alcohol.mds", "alcohol.mdf"}}) {
        std::string error;
        EXPECT_FALSE(CdImageResolver::Resolve(root / "discs" / name, cache, error)) << name;
        EXPECT_EQ(error,
                  std::string("the disc image ") + name + " names a track file outside its folder: " + companion);
    }
    std::string error;
    EXPECT_TRUE(CdImageResolver::TracksStayInside(root / "discs" / "plain.ccd", error)) << error;
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(ReadAll(secret), "the user's secret");
}

TEST_F(CdImageResolverTest, HostileArchivesAreRefusedAndWriteNothingAnywhere)
{
    File("outside/keep.txt", "the user's file");
    const struct {
        std::string name;
        std::vector<std::string> entries;
        std::string error;
    } cases[] = {
        {"climb.zip",
         {"disc.iso=fine", "../evil=escaped"},
         "the archive names a file outside its folder (../evil); it is refused."},
        {"deep.zip",
         {"disc.iso=fine", "a/b/../../../evil=escaped"},
         "the archive names a file outside its folder (a/b/../../../evil); it is refused."},
        {"absolute.zip",
         {"disc.iso=fine", "/tmp/evil=escaped"},
         "the archive names a file outside its folder (/tmp/evil); it is refused."},
        {"backslash.zip",
         {"disc.iso=fine", "..\\\\evil=escaped"},
         "the archive names a file outside its folder (..\\evil); it is refused."},
        {"drive.zip",
         {"disc.iso=fine", "C:/evil=escaped"},
         "the archive names a file outside its folder (C:/evil); it is refused."},
        {"link.zip",
         {"disc.iso=fine", "escape=@link:../../outside"},
         "the archive holds a link (escape); it is refused."},
        {"bomb.zip",
         {"disc.iso=@zeros:67108864"},
         "the archive unpacks to far more than its size (disc.iso); it is refused."},
        // Unpacked whole, but its cue sheet sends the drive to a file of the host.
        {"cue.zip",
         {"Disc/disc.cue=FILE \"" + (root / "discs" / "outside" / "keep.txt").string() + "\" BINARY", "Disc/t.bin=x"},
         "the disc image disc.cue names a track file outside its folder: " +
             (root / "discs" / "outside" / "keep.txt").string()},
    };
    for (const auto& c : cases) {
        const fs::path zip = Zip(c.name, c.entries);
        std::string error;
        const std::vector<std::string> before = Tree();
        // Refused as it is chosen, from the archive's list, or else when it is unpacked.
        const auto source = CdImageResolver::Resolve(zip, cache, error);
        if (source) {
            EXPECT_FALSE(CdImageResolver::Extract(*source, error)) << c.name;
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(Tree(), before) << c.name << " changed files";
        EXPECT_FALSE(fs::exists(root / "evil") || fs::exists(root / "app" / "evil") || fs::exists("/tmp/evil"));
    }
    EXPECT_EQ(ReadAll(root / "discs" / "outside" / "keep.txt"), "the user's file");
    // Not a ZIP at all, and a 7-Zip archive cut short after its signature: refused as they are chosen.
    const fs::path fake = File("fake.zip", "not a zip");
    const fs::path sevenZip = File("disc.7z", "7z\xBC\xAF\x27\x1C");
    for (const auto& [archive, refusal] : {std::pair{fake, "the archive could not be opened as a ZIP file."},
                                           std::pair{sevenZip, "the archive could not be opened as a 7-Zip file."}}) {
        std::string error;
        const std::vector<std::string> before = Tree();
        EXPECT_FALSE(CdImageResolver::Resolve(archive, cache, error)) << archive;
        EXPECT_EQ(error, refusal);
        EXPECT_EQ(Tree(), before) << archive;
    }
}

}  // namespace
