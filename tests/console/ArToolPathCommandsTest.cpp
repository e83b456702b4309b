// Console lines an assistant's tool runs: host files go only by plain name into the profile's output
// folders (made 0700), an existing file is replaced only when the line asks with "!" and the program
// wrote it, and every refusal leaves the disk and the machine exactly as they were. Ports and drives
// stay on this computer and in their folder; the user's own lines keep the console's file folder.

#include "core/documents/DocumentService.h"
#include "core/launch/CdImageResolver.h"
#include "core/settings/ToolOutputFolders.h"
#include "tests/TestDiscImage.h"
#include "tests/console/RecordingConsole.h"
#include "tests/disk/TestImages.h"
#include "tests/settings/FolderTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::ArHost;
using vsl::core::ArMemoryAccess;
using vsl::core::DocumentService;
using vsl::core::ToolOutputFolders;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ToolConsole : vsl::test::RecordingConsole {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    ArMemoryAccess memory;
    ArHost::HostPortsInfo ports;
    std::vector<std::string> routed;    // serial targets handed over
    std::vector<std::string> settings;  // network settings stored
    std::vector<std::string> mounts;    // drive backings stored
    std::vector<std::string> handed;    // paths handed to the parallel port, recorder and scenarios
    // The document loader behind LOAD; empty: a load only counts as handed on.
    std::function<bool(const std::string&, bool, std::shared_ptr<const vsl::platform::UniqueFd>)> loader;
    vsl::core::MemoryLocks locks;

    explicit ToolConsole(const fs::path& userFolder) : locks((userFolder.parent_path() / "locks.json").string())
    {
        memory.SetBufferRegions({{ram.data(), 0, uint32_t(ram.size()), "chip", true}});
        ArHost host;
        host.isRunning = [] { return true; };
        host.getFileFolder = [userFolder] { return userFolder; };
        host.PickSaveFile = [] { return std::optional<std::string>("/tmp/picked-by-a-dialog"); };
        host.PickOpenFile = host.PickSaveFile;
        host.LoadDocument = [this](const std::string& path, bool force,
                                   std::shared_ptr<const vsl::platform::UniqueFd> opened, std::string&) {
            mounts.push_back(path);
            return loader ? loader(path, force, std::move(opened)) : true;
        };
        host.insertCd = [this](const std::string& path, std::string&) {
            mounts.push_back(path);
            return true;
        };
        host.getCdStatus = [] { return ArHost::CdStatus{}; };
        host.ejectCd = [] {};
        host.getHostPortsInfo = [this] { return ports; };
        host.setSerialTarget = [this](const vsl::core::SerialPortTarget& target) {
            routed.push_back(target.ToCoreName());
        };
        host.getNetworkInfo = [] {
            ArHost::NetworkInfo info;
            info.bsdsocketAvailable = info.a2065Available = true;
            return info;
        };
        host.setNetworkSetting = [this](const std::string& key, const std::string& value) {
            settings.push_back(key + "=" + value);
        };
        host.restartMachine = [](std::string&) { return true; };
        host.getConfiguredHostMounts = [] { return std::array<vsl::core::HostDirectoryMount, 2>{}; };
        host.getEffectiveHostMounts = host.getConfiguredHostMounts;
        host.setConfiguredHostMount = [this](const vsl::core::HostDirectoryMount& mount, std::string&) {
            mounts.push_back(mount.hardfilePath.empty() ? mount.path.string() : mount.hardfilePath.string());
            return true;
        };
        host.memoryLocks = &locks;
        host.setParallelOutput = [this](const std::string& path) { handed.push_back(path); };
        host.recordAudio = [this](const vsl::core::AudioRecordRequest& request) {
            handed.push_back(request.path);
            return vsl::core::AudioRecordResult{true, "recording"};
        };
        host.runScenario = [this](const vsl::core::ScenarioRequest& request) {
            handed.push_back(request.path);
            return vsl::core::ScenarioResult{true, "scenario"};
        };
        host.getWhdloadSettings = [] { return ArHost::WhdloadSettings{}; };
        host.launchWhdload = [this](const std::string& path, std::string&) {
            mounts.push_back(path);
            return true;
        };
        Start(&memory, std::move(host));
        ports.available = true;
    }
};

class ToolPathCommands : public vsl::test::ScratchFolderTest {
protected:
    ToolPathCommands() : ScratchFolderTest("vsl_tool_paths", {"outside", "profile", "exports"}) {}
};

TEST_F(ToolPathCommands, MemoryFilesGoByNameIntoTheDumpsFolderAndRefusalsWriteNothing)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    for (int i = 0; i < 256; ++i) c.ram[size_t(0x2000 + i)] = uint8_t(i ^ 0x5A);

    EXPECT_EQ(c.One("SM dump.bin,2000 20FF"), "256 bytes saved.");
    const fs::path dumps = m_dir / "profile" / "memory-dumps";
    struct stat info {};
    ASSERT_EQ(::lstat(dumps.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Read(dumps / "dump.bin"), std::string(c.ram.begin() + 0x2000, c.ram.begin() + 0x2100));
    EXPECT_EQ(c.One("LM dump.bin,9000"), "256 bytes loaded to $00009000");
    EXPECT_TRUE(std::equal(c.ram.begin() + 0x9000, c.ram.begin() + 0x9100, c.ram.begin() + 0x2000));

    std::ofstream(m_dir / "outside" / "secret") << "keep";
    std::ofstream(dumps / "user.bin") << "the user's own";
    fs::create_symlink(m_dir / "outside" / "secret", dumps / "link");
    fs::create_symlink(m_dir / "outside", dumps / "away");
    const std::map<std::string, std::string> disk = vsl::testing::FolderTree(m_dir);
    const std::vector<uint8_t> ram = c.ram;
    const std::string outsideNew = (m_dir / "outside" / "new").string();
    for (const std::string& row : std::vector<std::string>{
             "SM ../../x,0 3", "SM ../outside/new,0 3", "SM " + outsideNew + ",0 3", "SM link,0 3", "SM link!,0 3",
             "SM away/new,0 3", "SM user.bin,0 3", "SM user.bin!,0 3", "SM dump.bin,0 3", "SM .,0 3", "SM ..!,0 3",
             "SM ,0 3", "LM ../../outside/secret,0", "LM link,0", "LM away/secret,0",
             "LM " + (m_dir / "outside" / "secret").string() + ",0", "LM missing.bin,0"}) {
        const std::vector<std::string> lines = c.Run(row);
        ASSERT_EQ(lines.size(), 1u) << row;
        EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << row << ": " << lines[0];
        EXPECT_EQ(vsl::testing::FolderTree(m_dir), disk) << row;
        EXPECT_EQ(c.ram, ram) << row;
    }
    // A file this program wrote is replaced when the line asks.
    EXPECT_EQ(c.One("SM dump.bin!,2000 2003"), "4 bytes saved.");
    EXPECT_EQ(Read(dumps / "dump.bin"), std::string(c.ram.begin() + 0x2000, c.ram.begin() + 0x2004));
    EXPECT_EQ(Read(dumps / "user.bin"), "the user's own");

    // The user's own line keeps the console's folder and its rules.
    c.interpreter->SetToolFolders(nullptr);
    EXPECT_EQ(c.One("SM mine.bin,2000 2003"), "4 bytes saved.");
    EXPECT_TRUE(fs::is_regular_file(m_dir / "exports" / "mine.bin"));
}

TEST_F(ToolPathCommands, AFolderAStrangerPutInPlaceOfTheDumpsFolderIsNotWrittenThrough)
{
    ToolConsole c(m_dir / "exports");
    fs::create_symlink(m_dir / "outside", m_dir / "profile" / "memory-dumps");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    const std::string line = c.One("SM x.bin,0 3");
    EXPECT_EQ(line.rfind("Error: ", 0), 0u) << line;
    EXPECT_TRUE(fs::is_empty(m_dir / "outside"));
}

TEST_F(ToolPathCommands, PortsNetworkAndDrivesStayOnThisComputerAndInTheirFolder)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    fs::create_directories(m_dir / "profile" / "hard-drives" / "work");
    const struct {
        std::string line;
        bool refused;
    } cases[] = {
        {"SERIAL CONNECT 10.1.2.3:23", true},
        {"SERIAL CONNECT bbs.example:23", true},
        {"SERIAL TCP://192.168.0.9:23/connect", true},
        {"SERIAL CONNECT 127.0.0.1:2323", false},
        {"SERIAL LISTEN 5555", false},
        {"NETWORK A2065 OPEN", true},
        {"NETWORK A2065 NAT", false},
        {"HD MOUNT DH0 " + (m_dir / "outside").string(), true},
        {"HD MOUNT DH0 ../outside", true},
        {"HD MOUNT DH0 missing", true},
        {"HD MOUNT DH0 work RO", false},
        {"WHD " + (m_dir / "outside").string(), true},
        {"WHD work", false},
        {"LOAD", true},
    };
    for (const auto& row : cases) {
        const size_t routed = c.routed.size(), settings = c.settings.size(), mounts = c.mounts.size();
        const std::vector<std::string> lines = c.Run(row.line);
        ASSERT_FALSE(lines.empty()) << row.line;
        const bool refused = lines[0].rfind("Error: ", 0) == 0;
        EXPECT_EQ(refused, row.refused) << row.line << ": " << lines[0];
        if (row.refused) {
            EXPECT_EQ(c.routed.size() + c.settings.size() + c.mounts.size(), routed + settings + mounts) << row.line;
        }
    }
    ASSERT_FALSE(c.mounts.empty());
    EXPECT_EQ(c.mounts.back(), (m_dir / "profile" / "hard-drives" / "work").string());
    // The same lines typed by the user: the open ports and another machine's server are the user's call.
    c.interpreter->SetToolFolders(nullptr);
    EXPECT_EQ(c.Run("NETWORK A2065 OPEN")[0].rfind("Error: ", 0), std::string::npos);
    EXPECT_EQ(c.Run("SERIAL CONNECT 10.1.2.3:23")[0].rfind("Error: ", 0), std::string::npos);
}

// Trainer files, the parallel port's capture, recordings and scenarios: each kind by name in its own
// folder, and every climbing or absolute name refused with nothing handed on and nothing written.
TEST_F(ToolPathCommands, EachKindOfFileHasItsOwnFolder)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    const fs::path profile = m_dir / "profile";
    EXPECT_EQ(c.One("PR SAVE cheat.json"), "Saved 0 lock(s) to cheat.json.");
    EXPECT_TRUE(fs::is_regular_file(profile / "trainers" / "cheat.json"));
    EXPECT_NE(c.Run("PR LOAD cheat.json")[0].find("Loaded 0 entries"), std::string::npos);
    const struct {
        std::string line;
        std::string handed;  // empty: refused
    } cases[] = {
        {"PARALLEL print.txt", (profile / "parallel-port" / "print.txt").string()},
        {"AUDREC CORE take.wav", (profile / "recordings" / "take.wav").string()},
        {"SCEN REC run.vlscn", (profile / "scenarios" / "run.vlscn").string()},
        {"PARALLEL ../print.txt", ""},
        {"PARALLEL " + (m_dir / "outside" / "print.txt").string(), ""},
        {"AUDREC BOTH ../../take.wav", ""},
        {"AUDREC CORE /tmp/take.wav", ""},
        {"SCEN REC ../run.vlscn", ""},
        {"SCEN PLAY " + (m_dir / "outside" / "run.vlscn").string(), ""},
        {"SCEN BLESS " + (m_dir / "outside" / "run.vlscn").string(), ""},
        {"SCEN BLESS mine.vlscn", ""},
        {"SCEN BLESS mine.vlscn!", ""},
        {"PR SAVE ../cheat.json", ""},
        {"PR LOAD ../../outside/cheat.json", ""},
    };
    // A scenario the user put in the folder, which blessing through a tool would rewrite.
    fs::create_directories(profile / "scenarios");
    fs::permissions(profile / "scenarios", fs::perms::owner_all);
    std::ofstream(profile / "scenarios" / "mine.vlscn") << "the user's";
    const std::map<std::string, std::string> before = vsl::testing::FolderTree(m_dir / "outside");
    for (const auto& row : cases) {
        c.handed.clear();
        const std::vector<std::string> lines = c.Run(row.line);
        ASSERT_FALSE(lines.empty()) << row.line;
        if (row.handed.empty()) {
            EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << row.line << ": " << lines[0];
            EXPECT_TRUE(c.handed.empty()) << row.line;
        } else {
            EXPECT_EQ(c.handed, std::vector<std::string>{row.handed}) << row.line << ": " << lines[0];
        }
    }
    EXPECT_EQ(vsl::testing::FolderTree(m_dir / "outside"), before);
    EXPECT_FALSE(fs::exists(m_dir / "profile" / "cheat.json"));
    for (const char* folder : {"trainers", "parallel-port", "recordings", "scenarios"}) {
        struct stat info {};
        ASSERT_EQ(::lstat((profile / folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

// LOAD and CD INSERT from a tool take a plain file of the documents and CD images folders; an absolute
// or climbing name, a link or a pipe is refused and nothing is handed on. The user's own line loads
// what it names.
TEST_F(ToolPathCommands, DocumentsAndDiscsComeOnlyFromTheirOwnFolders)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    const fs::path documents = m_dir / "profile" / "documents", discs = m_dir / "profile" / "cd-images";
    fs::create_directories(documents);
    fs::create_directories(discs);
    const fs::path secret = m_dir / "outside" / "secret.adf";
    std::ofstream(secret) << "the user's secret";
    std::ofstream(documents / "game.adf") << "a game";
    // Named as the recent list's numbers are, but too long to be one.
    std::ofstream(documents / "F99999999999.adf") << "a game with a number";
    std::ofstream(discs / "disc.iso") << "a disc";
    fs::create_symlink(secret, documents / "link.adf");
    fs::create_symlink(secret, discs / "link.iso");
    fs::create_symlink(m_dir / "outside", documents / "away");
    ASSERT_EQ(::mkfifo((documents / "pipe.adf").c_str(), 0600), 0);
    const struct {
        std::string line;
        std::string handed;  // empty: refused
    } cases[] = {
        {"LOAD game.adf", (documents / "game.adf").string()},
        {"LOAD game.adf FORCE", (documents / "game.adf").string()},
        {"CD INSERT disc.iso", (discs / "disc.iso").string()},
        {"LOAD file:game.adf", (documents / "game.adf").string()},
        {"LOAD F99999999999.adf", (documents / "F99999999999.adf").string()},
        {"LOAD file:" + secret.string(), ""},
        {"LOAD file:../../outside/secret.adf", ""},
        {"LOAD F99999999999/../../../outside/secret.adf", ""},
        {"LOAD d99999999999", ""},
        {"LOAD " + secret.string(), ""},
        {"LOAD ../../outside/secret.adf", ""},
        {"LOAD link.adf", ""},
        {"LOAD away/secret.adf", ""},
        {"LOAD pipe.adf", ""},
        {"LOAD missing.adf", ""},
        {"CD INSERT " + secret.string(), ""},
        {"CD INSERT link.iso", ""},
        {"CD INSERT ../documents/game.adf", ""},
    };
    for (const auto& row : cases) {
        c.mounts.clear();
        const std::vector<std::string> lines = c.Run(row.line);
        ASSERT_FALSE(lines.empty()) << row.line;
        if (row.handed.empty()) {
            EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << row.line << ": " << lines[0];
            EXPECT_TRUE(c.mounts.empty()) << row.line << " handed " << c.mounts.front();
        } else {
            // A disc is handed on pinned under a name of its own: the same file.
            ASSERT_EQ(c.mounts.size(), 1u) << row.line << ": " << lines[0];
            EXPECT_TRUE(fs::equivalent(c.mounts[0], row.handed)) << row.line << ": " << c.mounts[0];
        }
    }
    EXPECT_EQ(Read(secret), "the user's secret");
    struct stat info {};
    ASSERT_EQ(::lstat(documents.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    c.interpreter->SetToolFolders(nullptr);
    c.mounts.clear();
    c.Run("LOAD " + secret.string());
    EXPECT_EQ(c.mounts, std::vector<std::string>{secret.string()});
}

// LM from a tool reads the file it checked: while another process keeps swapping the name between
// a plain file and a link to a file outside, every load gets the plain file's bytes or a refusal.
TEST_F(ToolPathCommands, LmNeverReadsThroughALinkSwappedInAfterItsCheck)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    std::string error;
    const std::optional<fs::path> dumps = folders.Folder(vsl::core::ToolOutput::MemoryDumps, error);
    ASSERT_TRUE(dumps) << error;
    const fs::path secret = m_dir / "outside" / "secret.bin";
    std::ofstream(secret) << std::string(16, 'S');
    const fs::path name = *dumps / "swapped.bin", plain = *dumps / "plain.tmp", link = *dumps / "link.tmp";
    std::ofstream(name) << std::string(16, 'P');
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        while (swapping) {
            std::ofstream(plain) << std::string(16, 'P');
            ::rename(plain.c_str(), name.c_str());
            ::symlink(secret.c_str(), link.c_str());
            ::rename(link.c_str(), name.c_str());
        }
    });
    int loaded = 0, refused = 0, leaked = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((loaded < 2000 || refused < 2000) && std::chrono::steady_clock::now() < end) {
        std::fill(c.ram.begin() + 0x9000, c.ram.begin() + 0x9010, uint8_t(0));
        const std::string line = c.One("LM swapped.bin,9000");
        if (line.rfind("Error: ", 0) == 0) {
            ++refused;
        } else if (std::string(c.ram.begin() + 0x9000, c.ram.begin() + 0x9010) == std::string(16, 'P')) {
            ++loaded;
        } else {
            ++leaked;
        }
        if (leaked > 0) break;
    }
    swapping = false;
    swapper.join();
    EXPECT_EQ(leaked, 0) << "the file outside was read through the link (" << loaded << " plain loads)";
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(Read(secret), std::string(16, 'S'));
}

// LOAD from a tool reads the file it checked: a name swapped for a link to a disk outside, or for
// a pipe, right after the check gives the document the checked file's bytes, and the disk behind
// the link never reaches the document. Floppies, hardfiles and gzip-compressed hardfiles alike.
TEST_F(ToolPathCommands, LoadNeverReadsThroughANameSwappedInAfterItsCheck)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    vsl::core::DocumentService documents;
    std::vector<std::vector<uint8_t>> loaded;
    c.loader = [&](const std::string& path, bool force, std::shared_ptr<const vsl::platform::UniqueFd> opened) {
        DocumentService::OpenOptions options;
        options.force = force;
        options.opened = std::move(opened);
        const DocumentService::OpenOutcome outcome = documents.Open(path, options);
        const vsl::core::DiskDocument* document = documents.Find(outcome.id);
        if (outcome.kind != DocumentService::OpenOutcome::Kind::Opened || document == nullptr) return false;
        loaded.push_back(document->adf.GetImageContent());
        return true;
    };
    std::string error;
    const std::optional<fs::path> folder = folders.Folder(vsl::core::ToolOutput::Documents, error);
    ASSERT_TRUE(folder) << error;
    // Two disks of each kind told apart by bytes that only this test wrote.
    const auto floppy = [](char mark) {
        std::vector<uint8_t> bytes(901120, 0);
        std::fill(bytes.begin() + 12, bytes.begin() + 512, uint8_t(mark));
        return bytes;
    };
    const auto hardfile = [](char mark) {
        std::vector<uint8_t> bytes = vsl::test::HardDiskImage();
        std::fill(bytes.end() - 512, bytes.end(), uint8_t(mark));
        return bytes;
    };
    const auto gzipped = [this](const std::vector<uint8_t>& bytes) {
        const fs::path scratch = m_dir / "scratch.bin";
        vsl::test::WriteFileBytes(scratch, bytes);
        const std::string packed = vsl::test::RunProgram({"gzip", "-c", "-n", scratch.string()});
        fs::remove(scratch);
        return std::vector<uint8_t>(packed.begin(), packed.end());
    };
    const struct {
        std::string name;
        std::vector<uint8_t> plain, secret;  // the file's bytes as written
        std::vector<uint8_t> disk;           // the disk the document must hold
    } disks[] = {
        {"game.adf", floppy('P'), floppy('S'), floppy('P')},
        {"work.hdf", hardfile('P'), hardfile('S'), hardfile('P')},
        {"work.hdz", gzipped(hardfile('P')), gzipped(hardfile('S')), hardfile('P')},
    };
    for (const auto& disk : disks) {
        const fs::path secret = m_dir / "outside" / ("secret" + fs::path(disk.name).extension().string());
        vsl::test::WriteFileBytes(secret, disk.secret);
        const fs::path named = *folder / disk.name, swap = *folder / "swap.tmp";
        for (const bool pipe : {false, true}) {
            const std::string what = disk.name + (pipe ? ", swapped for a pipe" : ", swapped for a link outside");
            vsl::test::WriteFileBytes(named, disk.plain);
            loaded.clear();
            int swaps = 0;
            folders.SetAfterCheckForTest([&](const fs::path& checked) {
                if (checked != named) return;
                ASSERT_EQ(pipe ? ::mkfifo(swap.c_str(), 0600) : ::symlink(secret.c_str(), swap.c_str()), 0);
                ASSERT_EQ(::rename(swap.c_str(), named.c_str()), 0);
                ++swaps;
            });
            const std::vector<std::string> lines = c.Run("LOAD " + disk.name + " FORCE");
            folders.SetAfterCheckForTest({});
            ASSERT_EQ(swaps, 1) << what;
            EXPECT_EQ(loaded.size(), 1u) << what << ": " << (lines.empty() ? "" : lines.back());
            EXPECT_TRUE(loaded.size() == 1 && loaded[0] == disk.disk)
                << what << ": the document does not hold the checked file's disk";
            ::unlink(named.c_str());
        }
        EXPECT_EQ(vsl::test::ReadFileBytes(secret), disk.secret);
    }
}

// CD INSERT from a tool hands the drive the files it checked, pinned under names of their own: an
// image swapped for a link outside or a pipe right after its check (the checked file then gone)
// is refused, a track file its cue sheet names that is a link never reaches the drive, and a new
// disc's pin takes the place of the last.
TEST_F(ToolPathCommands, CdInsertNeverHandsOnANameSwappedInAfterItsCheck)
{
    ToolConsole c(m_dir / "exports");
    ToolOutputFolders folders(m_dir / "profile");
    c.interpreter->SetToolFolders(&folders);
    std::string error;
    const std::optional<fs::path> folder = folders.Folder(vsl::core::ToolOutput::CdImages, error);
    ASSERT_TRUE(folder) << error;
    const fs::path outside = m_dir / "outside";
    std::ofstream(outside / "secret.iso") << std::string(4096, 'S');
    std::ofstream(outside / "secret.bin") << std::string(4096, 's');
    const std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    const std::string disc = vsl::test::TestIsoBytes();
    std::vector<std::string> pins;
    for (const bool pipe : {false, true}) {
        for (const std::string name : {"disc.iso", "disc.cue"}) {
            const std::string what = name + (pipe ? ", swapped for a pipe" : ", swapped for a link outside");
            const bool cue = name == "disc.cue";
            const fs::path named = *folder / name, swap = *folder / "swap.tmp";
            std::ofstream(named) << (cue ? sheet : disc);
            if (cue) std::ofstream(*folder / "disc.bin") << disc;
            folders.SetAfterCheckForTest([&](const fs::path& checked) {
                if (checked != named) return;
                const fs::path target = outside / (cue ? "secret.bin" : "secret.iso");
                ASSERT_EQ(pipe ? ::mkfifo(swap.c_str(), 0600) : ::symlink(target.c_str(), swap.c_str()), 0);
                ASSERT_EQ(::rename(swap.c_str(), named.c_str()), 0);
            });
            c.mounts.clear();
            const std::vector<std::string> lines = c.Run("CD INSERT " + name);
            folders.SetAfterCheckForTest({});
            ASSERT_FALSE(lines.empty()) << what;
            EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << what << ": " << lines[0];
            // What was handed on (nothing, here) is a plain file with the checked bytes, never the pipe or link.
            for (const std::string& handed : c.mounts) {
                struct stat info {};
                EXPECT_TRUE(::lstat(handed.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                    << what << " handed " << handed;
                if (S_ISREG(info.st_mode)) {
                    EXPECT_EQ(Read(handed), cue ? sheet : disc) << what << " handed " << handed;
                }
            }
            ::unlink(named.c_str());
        }
    }
    // An earlier run's last pin (left for its saved choice) and a link named like a pin.
    const fs::path earlier = *folder / ".pinned-Earlier";
    fs::create_directories(earlier);
    std::ofstream(earlier / "old.iso") << "old";
    fs::create_directories(outside / "kept");
    std::ofstream(outside / "kept" / "old.iso") << "kept";
    fs::create_directory_symlink(outside / "kept", *folder / ".pinned-Link");
    // Unchanged after the check, a disc and its track file go in pinned, each pin in place of the last.
    for (const std::string name : {"disc.iso", "disc.cue", "disc.cue"}) {
        const bool cue = name == "disc.cue";
        std::ofstream(*folder / name) << (cue ? sheet : disc);
        if (cue) std::ofstream(*folder / "disc.bin") << disc;
        c.mounts.clear();
        const std::vector<std::string> lines = c.Run("CD INSERT " + name);
        ASSERT_EQ(c.mounts.size(), 1u) << name << ": " << (lines.empty() ? "" : lines[0]);
        const fs::path handed = c.mounts[0];
        EXPECT_TRUE(fs::equivalent(handed, *folder / name)) << handed;
        EXPECT_EQ(Read(handed), cue ? sheet : disc);
        if (cue) {
            EXPECT_TRUE(fs::equivalent(handed.parent_path() / "disc.bin", *folder / "disc.bin"));
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(handed))) << handed;
        // The drive's resolver takes the pinned disc as it is, tracks and all.
        std::string why;
        const std::optional<vsl::core::CdImageSource> source =
            vsl::core::CdImageResolver::Resolve(handed, m_dir / "cache", why);
        ASSERT_TRUE(source) << why;
        EXPECT_EQ(source->imagePath, handed);
        pins.push_back(handed.parent_path().string());
    }
    // Only the last disc's pin is left; the earlier run's went with the first new one, and the link
    // named like a pin is left as it is, what it points at untouched.
    for (size_t i = 0; i + 1 < pins.size(); ++i) EXPECT_FALSE(fs::exists(pins[i])) << pins[i];
    EXPECT_TRUE(fs::exists(pins.back()));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::is_symlink(*folder / ".pinned-Link"));
    EXPECT_EQ(Read(outside / "kept" / "old.iso"), "kept");

    // A track file that is a link, or that climbs out: nothing is handed on.
    fs::remove(*folder / "disc.bin");
    fs::create_symlink(outside / "secret.bin", *folder / "disc.bin");
    std::ofstream(*folder / "linked.cue") << sheet;
    std::ofstream(*folder / "climbing.cue") << "FILE \"../../outside/secret.bin\" BINARY\n";
    for (const char* line : {"CD INSERT linked.cue", "CD INSERT climbing.cue"}) {
        c.mounts.clear();
        const std::vector<std::string> lines = c.Run(line);
        ASSERT_FALSE(lines.empty()) << line;
        EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << line << ": " << lines[0];
        EXPECT_TRUE(c.mounts.empty()) << line;
    }
    EXPECT_EQ(Read(outside / "secret.iso"), std::string(4096, 'S'));
    EXPECT_EQ(Read(outside / "secret.bin"), std::string(4096, 's'));
}

}  // namespace
