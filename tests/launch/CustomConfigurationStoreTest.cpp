// Named machine configurations on disk: what a save writes (document and media folder), what a read
// gives back and refuses, and how delete and rename keep the pair together. Every refusal is checked
// against a snapshot of the whole folder (names and bytes): a refused change leaves it exactly as it
// was.

#include "core/launch/CustomConfigurationStore.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::CustomConfigurationStore;
using vsl::core::MachineSetup;

namespace {

vsl::core::MachineSetupDrive Drive(const std::string& name, const std::string& source, const std::string& extension,
                                   const std::vector<uint8_t>& image)
{
    vsl::core::MachineSetupDrive drive;
    drive.enabled = true;
    drive.hasDisk = true;
    drive.diskName = name;
    drive.sourcePath = source;
    drive.extension = extension;
    drive.image = image;
    return drive;
}

const std::vector<std::string> kModels = {"A500", "A500+", "A600", "A1200", "CD32"};

class CustomConfigurationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vsl_custom_configs_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "host folder");
        ::chdir(root.c_str());
    }
    void TearDown() override
    {
        ::chdir(fs::temp_directory_path().c_str());
        fs::remove_all(root);
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every entry of the configuration folder with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> entries;
        if (!fs::exists(store.Folder())) return entries;
        for (const auto& entry : fs::recursive_directory_iterator(store.Folder())) {
            // The size and a hash of the bytes keep a failure's message short.
            const std::string bytes = entry.is_regular_file() ? Read(entry.path()) : "<folder>";
            entries[entry.path().string()] =
                std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
        }
        return entries;
    }
    MachineSetup TwoDisksAndAFolder() const
    {
        MachineSetup setup;
        setup.modelId = "A1200";
        setup.userVariables = {{"puae_video_standard", "PAL"}, {"puae_floppy_speed", "400"}};
        setup.mounts[0].enabled = true;
        setup.mounts[0].path = root / "host folder";
        setup.mounts[0].volumeLabel = "Work";
        setup.mounts[0].readOnly = false;
        setup.mounts[0].bootPriority = 0;
        setup.mounts[1].device = vsl::core::HostMountDevice::DH1;
        setup.mounts[1].volumeLabel = "DH1";
        setup.drives[0] = Drive("Game.adf", "/disks/Game.adf", "adf", std::vector<uint8_t>(901120, 0x41));
        setup.drives[1] = Drive("Data", "", "", std::vector<uint8_t>(901120, 0x42));
        setup.drives[2].enabled = false;
        setup.drives[3].enabled = false;
        return setup;
    }
    std::string Path(const std::string& name) const { return store.DocumentOf(name).generic_string(); }

    fs::path root;
    CustomConfigurationStore store;
};

TEST_F(CustomConfigurationStoreTest, ASavedConfigurationReadsBackWithItsDisksAndHostFolder)
{
    std::ofstream(root / "base.uae") << "chipmem_size=2\nfloppy0=disks/a.adf\n";
    MachineSetup setup = TwoDisksAndAFolder();
    setup.baseConfig = root / "base.uae";
    std::string error;
    ASSERT_TRUE(store.Save("Demo", setup, false, error)) << error;

    const fs::path folder = "uae/configs/custom";
    EXPECT_EQ(Read(folder / "Demo.assets" / "df0.adf"), std::string(901120, 'A'));
    EXPECT_EQ(Read(folder / "Demo.assets" / "df1.adf"), std::string(901120, 'B'));
    EXPECT_TRUE(fs::exists(folder / "Demo.assets" / "base.uae"));
    EXPECT_FALSE(fs::exists(folder / "Demo.assets.staging") || fs::exists(folder / "Demo.assets.retired"));
    const std::string text = Read(folder / "Demo.json");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const nlohmann::json document = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : document.items()) keys.push_back(item.key());
    const std::vector<std::string> expectedKeys = {"baseConfig", "drives", "hardDriveControllerRoms", "hostMounts",
                                                   "modelId",    "name",   "userVariables",           "version"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_LT(text.find("\"baseConfig\""), text.find("\"drives\"")) << "members are written in key order";
    EXPECT_EQ(document["drives"][0]["media"], "Demo.assets/df0.adf");
    EXPECT_EQ(document["drives"][1]["media"], "Demo.assets/df1.adf");
    EXPECT_FALSE(document["drives"][2].contains("media"));
    EXPECT_EQ(document["hostMounts"][0]["path"], (root / "host folder").generic_string());

    // "The program restarted": a fresh store reads it back.
    const CustomConfigurationStore again;
    const auto stored = again.Read(Path("Demo"), kModels, error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->name, "Demo");
    EXPECT_EQ(stored->setup.modelId, "A1200");
    EXPECT_EQ(stored->setup.userVariables, setup.userVariables);
    EXPECT_EQ(stored->setup.mounts[0], setup.mounts[0]);
    EXPECT_FALSE(stored->setup.mounts[1].enabled);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(stored->setup.drives[n].hasDisk, setup.drives[n].hasDisk) << n;
        EXPECT_EQ(stored->setup.drives[n].image, setup.drives[n].image) << n;
        EXPECT_EQ(stored->setup.drives[n].enabled, setup.drives[n].enabled) << n;
        EXPECT_EQ(stored->setup.drives[n].diskName, setup.drives[n].diskName) << n;
    }
    ASSERT_TRUE(stored->setup.baseConfig);
    EXPECT_EQ(fs::weakly_canonical(*stored->setup.baseConfig),
              fs::weakly_canonical(folder / "Demo.assets" / "base.uae"));
    EXPECT_TRUE(stored->setup.hasControllerRoms);

    // Overwriting replaces the media: DF1 emptied, its image gone from the folder.
    setup.drives[1] = {};
    setup.drives[1].enabled = true;
    ASSERT_TRUE(store.Update(Path("Demo"), setup, error)) << error;
    EXPECT_FALSE(fs::exists(folder / "Demo.assets" / "df1.adf"));
    EXPECT_TRUE(fs::exists(folder / "Demo.assets" / "df0.adf"));
}

TEST_F(CustomConfigurationStoreTest, RefusedSavesLeaveTheFolderExactlyAsItWas)
{
    std::string error;
    ASSERT_TRUE(store.Save("Demo", TwoDisksAndAFolder(), false, error)) << error;
    fs::create_directories(store.Folder() / "Left.assets");
    const std::map<std::string, std::string> before = Snapshot();

    const std::vector<std::string> badNames = {"",   ".",     "..",  "ends.", "ends ", "a/b",     "a\\b",     "x:y",
                                               "q?", "star*", "p|q", "<lt",   "gt>",   "quote\"", "tab\there"};
    for (const std::string& name : badNames) {
        EXPECT_FALSE(store.Save(name, TwoDisksAndAFolder(), false, error)) << name;
        EXPECT_EQ(error, "Use a non-empty filename without < > : \" / \\ | ? * characters.") << name;
    }
    EXPECT_TRUE(CustomConfigurationStore::IsValidName(" leading"));
    EXPECT_TRUE(CustomConfigurationStore::IsValidName(".hidden"));
    EXPECT_TRUE(CustomConfigurationStore::IsValidName("caf\xC3\xA9"));
    EXPECT_FALSE(store.Save("Demo", TwoDisksAndAFolder(), false, error));
    EXPECT_EQ(error, "A custom configuration with that name already exists.");
    EXPECT_FALSE(store.Save("Left", TwoDisksAndAFolder(), false, error));
    EXPECT_EQ(error, "A custom configuration with that name already exists.");
    EXPECT_FALSE(store.Update(Path("Gone"), TwoDisksAndAFolder(), error));
    EXPECT_EQ(error, "That custom configuration no longer exists.");
    EXPECT_FALSE(store.Update((store.Folder() / "sub" / "Demo.json").string(), TwoDisksAndAFolder(), error));
    EXPECT_EQ(error, "The selected custom configuration path is invalid.");
    EXPECT_FALSE(store.Update(fs::absolute(store.DocumentOf("Demo")).string(), TwoDisksAndAFolder(), error));
    EXPECT_EQ(error, "The selected custom configuration path is invalid.");

    // An overwrite whose media cannot be written keeps the old document and media.
    MachineSetup broken = TwoDisksAndAFolder();
    broken.drives[2] = Drive("x", "", "../../escape", {1, 2, 3});
    EXPECT_FALSE(store.Update(Path("Demo"), broken, error));
    EXPECT_EQ(error, "Unable to save drive media: df2.../../escape");
    EXPECT_FALSE(fs::exists(root / "uae" / "escape"));
    // A base configuration that is gone.
    broken = TwoDisksAndAFolder();
    broken.baseConfig = root / "missing.uae";
    EXPECT_FALSE(store.Update(Path("Demo"), broken, error));
    EXPECT_EQ(error, "base UAE configuration is missing or is not a regular file");
    EXPECT_EQ(Snapshot(), before);
}

// Refusals that come from the file system itself: a folder that cannot be made (a file stands in
// its way), and names the file system cannot hold beside their media folder. Each says why, and
// the stored configurations stay as they were.
TEST_F(CustomConfigurationStoreTest, FileSystemRefusalsSayWhyAndKeepTheStoredConfigurations)
{
    std::string error;
    std::ofstream(root / "blocker") << "a file";
    const CustomConfigurationStore blocked(root / "blocker" / "configs");
    EXPECT_FALSE(blocked.Save("Demo", TwoDisksAndAFolder(), false, error));
    EXPECT_EQ(error, "Unable to create the custom configuration directory: Not a directory");

    ASSERT_TRUE(store.Save("Demo", TwoDisksAndAFolder(), false, error)) << error;
    // A document whose name fits but whose media folder's name ("<name>.assets") does not.
    const std::string longName(250, 'L');
    {
        nlohmann::json json = nlohmann::json::parse(Read(store.Folder() / "Demo.json"));
        json["name"] = longName;
        std::ofstream(store.Folder() / (longName + ".json")) << json.dump(2);
    }
    const std::map<std::string, std::string> before = Snapshot();
    fs::path renamed;
    const struct {
        std::function<bool()> act;
        std::string error;
    } cases[] = {
        {[&] { return store.Save(std::string(252, 'S'), TwoDisksAndAFolder(), false, error); },
         "Unable to create configuration assets: File name too long"},
        {[&] { return store.Rename(Path("Demo"), std::string(251, 'R'), renamed, error); },
         "Unable to rename the configuration assets: File name too long"},
        {[&] { return store.Rename(Path(longName), "Short", renamed, error); },
         "Unable to inspect the configuration assets: File name too long"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(c.act()) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Snapshot(), before) << c.error;
    }
    // The document goes, but its media folder's name cannot even be looked at.
    EXPECT_FALSE(store.Delete(Path(longName), "", error));
    EXPECT_EQ(error, "The configuration was deleted, but its saved media could not be removed: File name too long");
    EXPECT_FALSE(fs::exists(store.Folder() / (longName + ".json")));
    EXPECT_TRUE(store.Read(Path("Demo"), kModels, error)) << error;
}

TEST_F(CustomConfigurationStoreTest, AReadRefusesBadDocumentsBeforeHandingAnythingBack)
{
    std::string error;
    ASSERT_TRUE(store.Save("Demo", TwoDisksAndAFolder(), false, error)) << error;
    const fs::path folder = store.Folder();
    const auto document = [&](const std::string& name, const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json json = nlohmann::json::parse(Read(folder / "Demo.json"));
        change(json);
        std::ofstream(folder / (name + ".json")) << json.dump(2);
        return (folder / (name + ".json")).string();
    };
    std::ofstream(folder / "Broken.json") << "{ not json";
    std::ofstream(root / "outside.json") << "{}";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {document("V2", [](nlohmann::json& j) { j["version"] = 2; }),
         "Unable to read the custom configuration: unsupported configuration version"},
        {document("NoVersion", [](nlohmann::json& j) { j.erase("version"); }),
         "Unable to read the custom configuration: unsupported configuration version"},
        {document("Lower", [](nlohmann::json& j) { j["modelId"] = "a1200"; }),
         "The custom configuration refers to an unknown Amiga model."},
        {document("Climb", [](nlohmann::json& j) { j["drives"][0]["media"] = "../../../../etc/passwd"; }),
         "The custom configuration contains an invalid media path."},
        {document("Gone", [](nlohmann::json& j) { j["drives"][1]["media"] = "Demo.assets/df3.adf"; }),
         "Unable to open saved media for DF1."},
        {document("Base", [](nlohmann::json& j) { j["baseConfig"] = "../base.uae"; }),
         "The custom configuration contains an invalid base configuration path."},
        {(folder / "Broken.json").string(), "Unable to read the custom configuration: "},
        {(folder / "Missing.json").string(), "Unable to open the custom configuration."},
        {(root / "outside.json").string(), "The selected custom configuration path is invalid."},
        {(folder / "Demo.JSON").string(), "The selected custom configuration path is invalid."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(store.Read(c.path, kModels, error)) << c.path;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path;
    }
    // An absolute media path inside the folder is taken; a subfolder's document may be read.
    const std::string absolute = document("Absolute", [&](nlohmann::json& j) {
        j["drives"][0]["media"] = fs::absolute(folder / "Demo.assets" / "df0.adf").string();
    });
    EXPECT_TRUE(store.Read(absolute, kModels, error)) << error;
    fs::create_directories(folder / "sub");
    fs::copy_file(folder / "Demo.json", folder / "sub" / "Copy.json");
    EXPECT_TRUE(store.Read((folder / "sub" / "Copy.json").string(), kModels, error)) << error;
    // Defaults: one mount entry, no controller ROMs key, no user variables, an old floppy-sound key.
    const std::string sparse = document("Sparse", [](nlohmann::json& j) {
        j["hostMounts"].erase(1);
        j.erase("hardDriveControllerRoms");
        j["userVariables"] = {{"puae_floppy_sound_empty_drive", "false"}, {"puae_cpu_compatible", "true"}};
    });
    const auto stored = store.Read(sparse, kModels, error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->name, "Demo") << "the document's own name";
    EXPECT_FALSE(stored->setup.hasControllerRoms);
    EXPECT_FALSE(stored->setup.mounts[1].enabled);
    EXPECT_EQ(stored->setup.mounts[1].volumeLabel, "DH1");
    EXPECT_EQ(stored->setup.mounts[1].bootPriority, -128);
    const std::map<std::string, std::string> migrated = {{"puae_floppy_sound", "80"},
                                                         {"puae_floppy_sound_empty_mute", "enabled"},
                                                         {"puae_floppy_sound_type", "internal"}};
    EXPECT_EQ(stored->setup.userVariables, migrated);
}

TEST_F(CustomConfigurationStoreTest, DeleteAndRenameKeepTheDocumentAndItsMediaTogether)
{
    std::string error;
    ASSERT_TRUE(store.Save("Demo", TwoDisksAndAFolder(), false, error)) << error;
    ASSERT_TRUE(store.Save("Other", TwoDisksAndAFolder(), false, error)) << error;
    const fs::path folder = store.Folder();
    // A stored media path elsewhere, and an empty one, in Demo.
    nlohmann::json json = nlohmann::json::parse(Read(folder / "Demo.json"));
    json["drives"][1]["media"] = "elsewhere/df1.adf";
    json["drives"][2]["media"] = "";
    std::ofstream(folder / "Demo.json") << json.dump(2);
    fs::path renamed;

    std::map<std::string, std::string> before = Snapshot();
    EXPECT_FALSE(store.Rename(Path("Demo"), "Other", renamed, error));
    EXPECT_EQ(error, "A custom configuration with that name already exists.");
    EXPECT_FALSE(store.Rename(Path("Demo"), "bad/name", renamed, error));
    EXPECT_EQ(error, "Use a non-empty filename without < > : \" / \\ | ? * characters.");
    EXPECT_FALSE(store.Delete(Path("Demo"), "Demo", error));
    EXPECT_EQ(error, "Switch to another configuration before deleting the active one.");
    EXPECT_FALSE(store.Delete(Path("Nothing"), "", error));
    EXPECT_EQ(error, "Unable to delete the custom configuration");
    EXPECT_TRUE(store.Rename(Path("Demo"), "Demo", renamed, error));
    EXPECT_EQ(Snapshot(), before);

    ASSERT_TRUE(store.Rename(Path("Demo"), "Intro", renamed, error)) << error;
    EXPECT_EQ(renamed, store.DocumentOf("Intro"));
    EXPECT_FALSE(fs::exists(folder / "Demo.json") || fs::exists(folder / "Demo.assets"));
    const nlohmann::json moved = nlohmann::json::parse(Read(folder / "Intro.json"));
    EXPECT_EQ(moved["name"], "Intro");
    EXPECT_EQ(moved["drives"][0]["media"], "Intro.assets/df0.adf");
    EXPECT_EQ(moved["drives"][1]["media"], "Intro.assets/df1.adf");
    EXPECT_EQ(moved["drives"][2]["media"], "");
    EXPECT_TRUE(store.Read(Path("Intro"), kModels, error)) << error;

    // The listing: by name, byte order, ".json" exactly, no subfolders.
    for (const char* name : {"b.json", "A.json", "a.json", "c.JSON"}) std::ofstream(folder / name) << "{}";
    fs::create_directories(folder / "d.json");
    std::vector<std::string> listed;
    for (const fs::path& path : store.List()) listed.push_back(path.filename().string());
    const std::vector<std::string> expected = {"A.json", "Intro.json", "Other.json", "a.json", "b.json"};
    EXPECT_EQ(listed, expected);

    ASSERT_TRUE(store.Delete(Path("Intro"), "Other", error)) << error;
    EXPECT_FALSE(fs::exists(folder / "Intro.json") || fs::exists(folder / "Intro.assets"));
    EXPECT_TRUE(fs::exists(folder / "Other.assets" / "df0.adf"));
}

}  // namespace
