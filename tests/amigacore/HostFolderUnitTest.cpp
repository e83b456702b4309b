// The host side of a host folder mounted in the machine, driven with DOS packets in a RAM of its own
// the way the board ROM's handler hands them over. Attacks from the guest ("..", "/" past the root, a
// link leading out of the folder, a FIFO, an over-long name, a huge folder) and a read-only folder's
// refusals are checked against the host's file system: nothing outside the root is touched, nothing
// blocks, the guest gets an AmigaDOS error code, and a refused change leaves the folder as it was.

#include "amigacore/expansion/HostFolderUnit.h"
#include "amigacore/expansion/GuestMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::builtin::DriveSpec;
using vsl::builtin::GuestMemory;
using vsl::builtin::HostFolderUnit;

// Guest addresses of the structures the tests use.
constexpr uint32_t kBlock = 0x1000, kPacket = 0x1100, kNode = 0x1200, kName = 0x1300, kName2 = 0x1400;
constexpr uint32_t kInfoBlock = 0x2000, kHandle = 0x2200, kBuffer = 0x8000, kPool = 0x10000;
constexpr uint32_t kPoolSize = 240;  // ten locks

// DOS packet types and error codes the tests use.
enum : uint32_t {
    kLocate = 8,
    kFreeLock = 15,
    kDelete = 16,
    kRename = 17,
    kCreateDir = 22,
    kExamine = 23,
    kExamineNext = 24,
    kRead = 82,
    kWrite = 87,
    kFindInput = 1005,
    kFindOutput = 1006,
    kEnd = 1007,
    kSeek = 1008,
};
constexpr uint32_t kNoFreeStore = 103, kDirNotFound = 204, kNotFound = 205, kBadName = 210;
constexpr uint32_t kWriteProtected = 214, kNoMoreEntries = 232;

// The folder's entries (relative paths) with each file's bytes, to show a refused change did nothing.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string bytes = "<dir>";
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (entry.is_symlink() || !entry.is_directory()) {
            bytes = "<other>";
        }
        out[fs::relative(entry.path(), root).string()] = bytes;
    }
    return out;
}

class HostFolderUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = fs::temp_directory_path() / ("vsl_host_folder_unit_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "root" / "S");
        fs::create_directories(base_ / "outside");
        Write(base_ / "root" / "S" / "startup-sequence", "DH0:prog\n");
        Write(base_ / "root" / "Readme", "inside\n");
        Write(base_ / "outside" / "secret", "outside\n");
        fs::create_directory_symlink(base_ / "outside", base_ / "root" / "out");
        fs::create_symlink(base_ / "outside" / "secret", base_ / "root" / "secretlink");
        ASSERT_EQ(::mkfifo((base_ / "root" / "pipe").c_str(), 0600), 0);
        ram_.assign(0x40000, 0);
    }
    void TearDown() override { fs::remove_all(base_); }

    static void Write(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    GuestMemory Memory()
    {
        return GuestMemory([this](uint32_t address) { return address < ram_.size() ? &ram_[address] : nullptr; });
    }

    void Mount(bool readOnly)
    {
        DriveSpec spec;
        spec.kind = DriveSpec::Kind::Folder;
        spec.device = "DH0";
        spec.volume = "Work";
        spec.path = (base_ / "root").string();
        spec.readOnly = readOnly;
        std::string error;
        ASSERT_TRUE(unit_.Open(spec, error)) << error;
        const GuestMemory memory = Memory();
        memory.SetLong(kBlock + 0, 0xFFFFFFFF);
        memory.SetLong(kBlock + 8, 0x3000);  // the handler's port
        memory.SetLong(kBlock + 20, kPool);
        memory.SetLong(kBlock + 24, kPoolSize);
        EXPECT_EQ(Send(0, {0, 0, kNode >> 2}), 0xFFFFFFFFu);
        EXPECT_EQ(memory.Long(kNode + 8), 0x3000u) << "the device node's task is the handler's port";
        EXPECT_EQ(memory.CString(kBlock + 28, 32), "Work");
    }

    // Sends one packet; its first result (the second one is left in res2_).
    uint32_t Send(uint32_t type, std::vector<uint32_t> args)
    {
        const GuestMemory memory = Memory();
        memory.SetLong(kBlock + 4, kPacket);
        memory.SetLong(kPacket + 8, type);
        args.resize(7, 0);
        for (uint32_t i = 0; i < 7; ++i) memory.SetLong(kPacket + 20 + 4 * i, args[i]);
        memory.SetLong(kPacket + 12, 0x12345678);
        unit_.Answer(kBlock, 0, memory);
        res2_ = memory.Long(kPacket + 16);
        return memory.Long(kPacket + 12);
    }

    uint32_t BName(uint32_t address, const std::string& text)
    {
        Memory().SetBString(address, text, 256);
        return address >> 2;
    }

    uint32_t Locate(uint32_t lock, const std::string& name)
    {
        return Send(kLocate, {lock, BName(kName, name), 0xFFFFFFFE});
    }

    // Opens, writes and closes a file; the AmigaDOS error, or 0.
    uint32_t WriteFile(const std::string& name, const std::string& text)
    {
        if (Send(kFindOutput, {kHandle >> 2, 0, BName(kName, name)}) == 0) return res2_;
        const uint32_t id = Memory().Long(kHandle + 36);
        Memory().SetCString(kBuffer, text, 4096);
        const uint32_t written = Send(kWrite, {id, kBuffer, static_cast<uint32_t>(text.size())});
        const uint32_t error = written == text.size() ? 0 : res2_;
        Send(kEnd, {id});
        return error;
    }

    std::vector<std::string> List(uint32_t lock)
    {
        std::vector<std::string> names;
        if (Send(kExamine, {lock, kInfoBlock >> 2}) == 0) return names;
        for (int guard = 0; guard < 20000 && Send(kExamineNext, {lock, kInfoBlock >> 2}) != 0; ++guard) {
            const uint8_t length = ram_[kInfoBlock + 8];
            names.emplace_back(reinterpret_cast<const char*>(&ram_[kInfoBlock + 9]), length);
        }
        EXPECT_EQ(res2_, kNoMoreEntries);
        return names;
    }

    fs::path base_;
    std::vector<uint8_t> ram_;
    HostFolderUnit unit_;
    uint32_t res2_ = 0;
};

TEST_F(HostFolderUnitTest, NamesThatWouldLeaveTheFolderAreRefusedAndNothingOutsideIsTouched)
{
    Mount(false);
    const auto outside = Snapshot(base_ / "outside");
    const uint32_t sub = Locate(0, "S");
    ASSERT_NE(sub, 0u);
    struct Case {
        uint32_t lock;
        const char* name;
        uint32_t error;
    };
    const std::string tooLong(255, 'a');  // outlives the table that points at it
    const Case cases[] = {
        {0, "/x", kNotFound},  // the root has no parent
        {0, "//x", kNotFound},
        {sub, "/../x", kBadName},  // ".." is no Amiga name here
        {0, "..", kBadName},
        {0, "S/../../outside/secret", kBadName},
        {0, "out/secret", kNotFound},  // a link leading out of the folder is not there
        {0, "out", kNotFound},
        {0, "Nowhere/x", kDirNotFound},
        {0, "secretlink", kNotFound},
        {0, "pipe", kNotFound},  // FIFOs are never opened
        {0, tooLong.c_str(), kBadName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name).substr(0, 40));
        EXPECT_EQ(Locate(c.lock, c.name), 0u);
        EXPECT_EQ(res2_, c.error);
        EXPECT_EQ(Send(kFindInput, {kHandle >> 2, c.lock, BName(kName, c.name)}), 0u);
        EXPECT_EQ(Send(kFindOutput, {kHandle >> 2, c.lock, BName(kName, c.name)}), 0u);
        EXPECT_EQ(Send(kDelete, {c.lock, BName(kName, c.name)}), 0u);
        EXPECT_EQ(Send(kCreateDir, {c.lock, BName(kName, c.name)}), 0u);
        EXPECT_EQ(Send(kRename, {0, BName(kName, "Readme"), c.lock, BName(kName2, c.name)}), 0u);
    }
    EXPECT_EQ(Snapshot(base_ / "outside"), outside);
    EXPECT_TRUE(fs::exists(base_ / "root" / "Readme"));
    // The listing leaves out the links that lead outside and the FIFO.
    const uint32_t root = Locate(0, "");
    std::vector<std::string> names = List(root);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Readme", "S"}));
}

TEST_F(HostFolderUnitTest, NamesAreFoundWithoutRegardToCaseAndKeepTheirHostSpelling)
{
    Mount(false);
    const uint32_t lock = Locate(0, "s/STARTUP-SEQUENCE");
    ASSERT_NE(lock, 0u) << res2_;
    ASSERT_NE(Send(kFindInput, {kHandle >> 2, 0, BName(kName, "DH0:s/Startup-Sequence")}), 0u);
    const uint32_t id = Memory().Long(kHandle + 36);
    EXPECT_EQ(Send(kRead, {id, kBuffer, 100}), 9u);
    EXPECT_EQ(Memory().CString(kBuffer, 9), "DH0:prog\n");
    Send(kEnd, {id});
    EXPECT_EQ(WriteFile("readme", "changed"), 0u);  // the existing Readme, not a second file
    EXPECT_FALSE(fs::exists(base_ / "root" / "readme"));
    std::ifstream in(base_ / "root" / "Readme");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "changed");
}

TEST_F(HostFolderUnitTest, ReadOnlyFolderRefusesEveryChangeWithTheWriteProtectError)
{
    Mount(true);
    const auto before = Snapshot(base_ / "root");
    EXPECT_EQ(WriteFile("New", "x"), kWriteProtected);
    EXPECT_EQ(WriteFile("Readme", "x"), kWriteProtected);
    EXPECT_EQ(Send(kDelete, {0, BName(kName, "Readme")}), 0u);
    EXPECT_EQ(res2_, kWriteProtected);
    EXPECT_EQ(Send(kCreateDir, {0, BName(kName, "Dir")}), 0u);
    EXPECT_EQ(res2_, kWriteProtected);
    EXPECT_EQ(Send(kRename, {0, BName(kName, "Readme"), 0, BName(kName2, "Other")}), 0u);
    EXPECT_EQ(res2_, kWriteProtected);
    EXPECT_EQ(Snapshot(base_ / "root"), before);
    EXPECT_NE(Locate(0, "Readme"), 0u) << "reading stays possible";
}

TEST_F(HostFolderUnitTest, TenThousandFilesAreListedAndTheLockPoolRunsOutWithAnError)
{
    fs::create_directories(base_ / "root" / "Many");
    for (int i = 0; i < 10000; ++i) Write(base_ / "root" / "Many" / ("f" + std::to_string(i)), "");
    Mount(false);
    const uint32_t many = Locate(0, "Many");
    ASSERT_NE(many, 0u);
    EXPECT_EQ(List(many).size(), 10000u);
    // Ten lock slots: the first one holds Many, nine more fit, then the guest is told no memory is left.
    std::vector<uint32_t> locks;
    for (int i = 0; i < 12; ++i) {
        const uint32_t lock = Locate(0, "Readme");
        if (lock == 0) break;
        locks.push_back(lock);
    }
    EXPECT_EQ(locks.size(), 9u);
    EXPECT_EQ(Locate(0, "Readme"), 0u);
    EXPECT_EQ(res2_, kNoFreeStore);
    EXPECT_NE(Send(kFreeLock, {locks.back()}), 0u);
    EXPECT_NE(Locate(0, "Readme"), 0u);
}

// A unit's state as a save state holds it, taken over by the unit of a new machine on the same
// folder: the guest's lock and its open files go on where they were (a read continues at its position,
// a write lands in the host file). Where the folder no longer holds an open file as a plain file, or
// the folder became read-only under a file open for writing, the restore is refused with a sentence
// and the unit keeps what it had.
TEST_F(HostFolderUnitTest, ASavedUnitGoesOnInANewMachineOrRefusesAndStaysAsItWas)
{
    Mount(false);
    const uint32_t lock = Locate(0, "S");
    ASSERT_NE(lock, 0u);
    ASSERT_NE(Send(kFindInput, {kHandle >> 2, 0, BName(kName, "Readme")}), 0u);
    const uint32_t reading = Memory().Long(kHandle + 36);
    ASSERT_EQ(Send(kRead, {reading, kBuffer, 3}), 3u);
    ASSERT_NE(Send(kFindOutput, {kHandle >> 2, 0, BName(kName, "Written")}), 0u) << res2_;
    const uint32_t writing = Memory().Long(kHandle + 36);
    std::vector<uint8_t> bytes;
    vsl::builtin::ChunkWriter writer(bytes);
    unit_.SaveState(writer);

    const auto restoreInto = [&](bool readOnly, std::string& error) {
        HostFolderUnit fresh;
        DriveSpec spec;
        spec.kind = DriveSpec::Kind::Folder;
        spec.device = "DH0";
        spec.path = (base_ / "root").string();
        spec.readOnly = readOnly;
        EXPECT_TRUE(fresh.Open(spec, error)) << error;
        vsl::builtin::ChunkReader reader(bytes.data(), bytes.size());
        HostFolderUnit::Restore restore;
        EXPECT_TRUE(HostFolderUnit::ReadRestore(reader, restore));
        if (!fresh.PrepareRestore(restore, error)) return false;
        unit_ = HostFolderUnit();
        EXPECT_TRUE(unit_.Open(spec, error)) << error;
        unit_.ApplyRestore(std::move(restore));
        return true;
    };

    struct Refusal {
        const char* name;
        std::function<void()> change;
        bool readOnly;
        const char* sentence;
    };
    const Refusal refusals[] = {
        {"the file was removed", [&] { fs::rename(base_ / "root" / "Readme", base_ / "Readme.away"); }, false,
         "the file Readme open"},
        {"a FIFO stands in its place",
         [&] {
             fs::rename(base_ / "root" / "Readme", base_ / "Readme.away");
             EXPECT_EQ(::mkfifo((base_ / "root" / "Readme").c_str(), 0600), 0);
         },
         false, "no longer holds it"},
        {"the folder is read-only now", [] {}, true, "Written open for writing"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        r.change();
        std::string error;
        EXPECT_FALSE(restoreInto(r.readOnly, error));
        EXPECT_NE(error.find(r.sentence), std::string::npos) << error;
        // The unit that was asked still reads its file where it was.
        EXPECT_EQ(Send(kRead, {reading, kBuffer, 1}), 1u);
        EXPECT_EQ(ram_[kBuffer], 'i');
        ASSERT_EQ(Send(kSeek, {reading, static_cast<uint32_t>(-1), 0}), 4u);  // back to where it was
        if (fs::exists(base_ / "Readme.away")) {
            fs::remove(base_ / "root" / "Readme");
            fs::rename(base_ / "Readme.away", base_ / "root" / "Readme");
        }
    }

    std::string error;
    ASSERT_TRUE(restoreInto(false, error)) << error;
    EXPECT_EQ(Send(kRead, {reading, kBuffer, 100}), 4u);
    EXPECT_EQ(Memory().CString(kBuffer, 4), "ide\n");
    Memory().SetCString(kBuffer, "written after the load", 64);
    EXPECT_EQ(Send(kWrite, {writing, kBuffer, 22}), 22u);
    Send(kEnd, {writing});
    std::ifstream in(base_ / "root" / "Written");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "written after the load");
    EXPECT_EQ(List(lock), (std::vector<std::string>{"startup-sequence"}));
}

}  // namespace
