// Session archives: a full session written and read back member by member, the archive as Debian's
// zipinfo, unzip and jq see it, damaged and hostile archives refused or cut down with a message
// (the archive untouched, the session read left empty), and the documents of a session made again
// through the document service: a ZIP-sourced image saves into its entry (unzip and unadf read it),
// sources without a file of their own go to Save As, and host folders open writable only when the
// user's own mounts say so.

#include "core/documents/DocumentService.h"
#include "core/documents/SessionDocuments.h"
#include "core/documents/SessionSerializer.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/VolumeChecker.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vsl::core::DiskDocument;
using vsl::core::DocumentService;
using vsl::core::HostMountBacking;
using vsl::core::HostMountDevice;
using vsl::core::SessionDocuments;
using vsl::core::SessionSerializer;
using vsl::core::VislDocument;
using vsl::core::VislDocumentKind;
using vsl::core::VislSession;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<uint8_t> Floppy()
{
    return vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
}

std::string Shell(const std::string& command, int* status = nullptr)
{
    return vsl::test::RunProgram({"sh", "-c", command}, status);
}

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class SessionArchiveTest : public ::testing::Test {
protected:
    fs::path Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        vsl::test::WriteFileBytes(m_dir.Path() / name, bytes);
        return m_dir.Path() / name;
    }
    // An archive of hand-made entries: a manifest (JSON text) first, then the others.
    fs::path Archive(const std::string& name, const std::string& manifest,
                     std::vector<std::pair<std::string, std::vector<uint8_t>>> entries = {})
    {
        entries.insert(entries.begin(), {"manifest.json", Bytes(manifest)});
        return Put(name, vsl::test::MakeZip(entries));
    }

    vsl::test::TempDir m_dir;
    vsl::test::LogCapture m_log;
};

}  // namespace

// Every member of the session comes back; the archive is an ordinary ZIP whose manifest jq reads.
TEST_F(SessionArchiveTest, AFullSessionRoundTripsAndDebianToolsReadTheArchive)
{
    const fs::path folder = m_dir.Path() / "shared";
    fs::create_directories(folder);
    VislSession session;
    session.version = 2;
    session.appVersion = "0.9.3";
    session.coreVersion = "core 1.2";
    session.model = "A500";
    session.activeDocumentId = 10;
    session.snapshot = Bytes("machine state bytes");
    session.hasSnapshot = true;
    session.df0DocumentId = 10;
    session.ownerDocumentId = 10;
    session.wasPaused = false;
    session.breakpoints = json::array({json{{"address", 0xFC0000}, {"enabled", true}}});
    session.viewState = json{{"activeDocumentId", 10}, {"imguiLayout", "[Window][X]\nPos=1,2\n"}};
    session.notes = "notes with \xC3\xA4 and a second\nline";
    session.cdImage = "/discs/game.cue";
    session.hardDriveControllerRoms.a4091 = "/roms/a4091.rom";
    session.bridgedSlots.push_back({1, 2, "/dev/ttyACM0", 3, 1, 4, false, true, true, "Greaseweazle"});

    VislDocument floppy;
    floppy.id = 10;
    floppy.name = "work.zip";
    floppy.originalPath = "/disks/work.zip";
    floppy.zipEntryName = "work.adf";
    floppy.sourceKind = "zip";
    floppy.forceUnsaved = true;
    floppy.writeProtected = false;
    floppy.lastHexViewBlock = 880;
    floppy.diskBytes = Floppy();
    floppy.windowState = json{{"x", 10.5}, {"y", 20.0}, {"width", 300.0}, {"height", 200.0}, {"dockId", 0}};
    VislDocument preserved;
    preserved.id = 0;
    preserved.name = "game.ipf";
    preserved.sourceKind = "ipf";
    preserved.isIpf = true;
    preserved.diskBytes = std::vector<uint8_t>(901120, 0xA5);
    preserved.ipfBytes = Bytes("CAPS preservation bytes");
    VislDocument hard;
    hard.id = 3;
    hard.name = "system.hdf";
    hard.originalPath = "/hd/system.hdf";
    hard.sourceKind = "hardfile";
    hard.partition = 2;
    VislDocument host;
    host.id = 4;
    host.kind = VislDocumentKind::HostDirectory;
    host.name = "shared";
    host.canonicalPath = folder.string();
    host.assignedDevice = HostMountDevice::DH1;
    host.volumeLabel = "Shared";
    host.readOnly = false;
    host.effectiveMount = true;
    host.fingerprint = *vsl::core::DirectoryFingerprint::Parse("3:100:42:77");
    session.documents = {floppy, preserved, hard, host};

    vsl::core::VislMountReference dh0;
    dh0.mount.device = HostMountDevice::DH0;
    dh0.mount.enabled = true;
    dh0.mount.path = folder;
    dh0.mount.volumeLabel = "Work";
    dh0.mount.readOnly = false;
    dh0.mount.bootPriority = 5;
    dh0.documentId = 4;
    dh0.originalPath = folder.string();
    dh0.fingerprint = host.fingerprint;
    vsl::core::VislMountReference dh1;
    dh1.mount.device = HostMountDevice::DH1;
    dh1.mount.backingType = HostMountBacking::Hardfile;
    dh1.mount.enabled = true;
    dh1.mount.hardfilePath = "/hd/system.hdf";
    dh1.mount.controller = vsl::core::HardDriveController::A2091;
    dh1.mount.controllerUnit = 2;
    session.hostMounts = {dh0, dh1};

    const fs::path path = m_dir.Path() / "s.visl";
    std::string error;
    ASSERT_TRUE(SessionSerializer::Write(path.string(), session, error)) << error;

    // zipinfo lists the entries in the order written.
    const std::string listing = Shell("zipinfo -1 '" + path.string() + "'");
    EXPECT_EQ(listing, "manifest.json\nsnapshot.bin\nbreakpoints.json\nview_state.json\nnotes.txt\n"
                       "documents/10/doc.json\ndocuments/10/disk.adf\ndocuments/0/doc.json\ndocuments/0/disk.adf\n"
                       "documents/0/disk.ipf\ndocuments/3/doc.json\ndocuments/4/doc.json\n");
    // The manifest as jq reads it from unzip's output.
    const std::string p = "'" + path.string() + "'";
    EXPECT_EQ(Trim(Shell("unzip -p " + p + " manifest.json | jq -r .format")), "vsl.visl");
    EXPECT_EQ(Trim(Shell("unzip -p " + p + " manifest.json | jq -c '[.version, .model, .activeDocumentId]'")),
              "[2,\"A500\",10]");
    EXPECT_EQ(Trim(Shell("unzip -p " + p + " manifest.json | jq -c .snapshot")),
              "{\"df0DocumentId\":10,\"file\":\"snapshot.bin\",\"fileExt\":\"adf\",\"ownerDocumentId\":10,"
              "\"present\":true,\"size\":19,\"wasPaused\":false}");
    EXPECT_EQ(Trim(Shell("unzip -p " + p +
                         " manifest.json | jq -c '[.frameHistory.present, (.hostMounts|length), "
                         ".hostMounts[0].device, .hostMounts[1].backingType, .hostMounts[1].controller, .cdImage]'")),
              "[false,2,\"DH0\",\"hardfile\",\"a2091\",\"/discs/game.cue\"]");
    EXPECT_EQ(Trim(Shell("unzip -p " + p + " documents/10/doc.json | jq -c '[.sourceKind, .zipEntryName, .kind]'")),
              "[\"zip\",\"work.adf\",\"diskImage\"]");
    EXPECT_EQ(Shell("unzip -p " + p + " documents/10/disk.adf | cmp - '" +
                    (vsl::test::AdfDir() / "testffs.adf").string() + "' && echo same"),
              "same\n");
    EXPECT_EQ(Shell("unzip -p " + p + " notes.txt"), session.notes);

    VislSession read;
    ASSERT_TRUE(SessionSerializer::Read(path.string(), read, error)) << error;
    EXPECT_EQ(read.version, 2);
    EXPECT_EQ(read.coreVersion, "core 1.2");
    EXPECT_EQ(read.model, "A500");
    EXPECT_EQ(read.activeDocumentId, 10u);
    EXPECT_TRUE(read.hasSnapshot);
    EXPECT_EQ(read.snapshot, session.snapshot);
    EXPECT_FALSE(read.wasPaused);
    EXPECT_EQ(read.df0DocumentId, 10u);
    EXPECT_FALSE(read.hasFrameHistory);
    EXPECT_EQ(read.breakpoints, session.breakpoints);
    EXPECT_EQ(read.viewState, session.viewState);
    EXPECT_EQ(read.notes, session.notes);
    EXPECT_EQ(read.cdImage, session.cdImage);
    EXPECT_EQ(read.hardDriveControllerRoms, session.hardDriveControllerRoms);
    ASSERT_EQ(read.bridgedSlots.size(), 1u);
    EXPECT_EQ(read.bridgedSlots[0].comPort, "/dev/ttyACM0");
    EXPECT_EQ(read.bridgedSlots[0].driveCable, 4);
    EXPECT_FALSE(read.bridgedSlots[0].autoCache);
    ASSERT_EQ(read.documents.size(), 4u);
    const VislDocument& f = read.documents[0];
    EXPECT_EQ(f.id, 10u);
    EXPECT_EQ(f.zipEntryName, "work.adf");
    EXPECT_EQ(f.sourceKind, "zip");
    EXPECT_TRUE(f.forceUnsaved);
    EXPECT_FALSE(f.writeProtected);
    EXPECT_EQ(f.lastHexViewBlock, 880u);
    EXPECT_EQ(f.diskBytes, floppy.diskBytes);
    EXPECT_EQ(f.windowState, floppy.windowState);
    EXPECT_EQ(read.documents[1].id, 0u);
    EXPECT_EQ(read.documents[1].ipfBytes, preserved.ipfBytes);
    EXPECT_EQ(read.documents[1].diskBytes, preserved.diskBytes);
    EXPECT_EQ(read.documents[2].sourceKind, "hardfile");
    EXPECT_TRUE(read.documents[2].diskBytes.empty());
    EXPECT_EQ(read.documents[2].partition, 2);
    const VislDocument& h = read.documents[3];
    EXPECT_EQ(h.kind, VislDocumentKind::HostDirectory);
    EXPECT_EQ(h.assignedDevice, HostMountDevice::DH1);
    EXPECT_EQ(h.volumeLabel, "Shared");
    EXPECT_FALSE(h.readOnly);
    EXPECT_TRUE(h.effectiveMount);
    EXPECT_FALSE(h.folderMissing);
    EXPECT_EQ(h.fingerprint, host.fingerprint);
    ASSERT_TRUE(read.hostMounts[0].has_value());
    ASSERT_TRUE(read.hostMounts[1].has_value());
    EXPECT_EQ(read.hostMounts[0]->mount.path, folder);
    EXPECT_EQ(read.hostMounts[0]->mount.bootPriority, 5);
    EXPECT_EQ(read.hostMounts[0]->mount.source, vsl::core::HostMountSource::RestoredSession);
    EXPECT_EQ(read.hostMounts[0]->documentId, 4u);
    EXPECT_EQ(read.hostMounts[0]->fingerprint, host.fingerprint);
    EXPECT_EQ(read.hostMounts[1]->mount.backingType, HostMountBacking::Hardfile);
    EXPECT_EQ(read.hostMounts[1]->mount.hardfilePath, fs::path("/hd/system.hdf"));
    EXPECT_EQ(read.hostMounts[1]->mount.controllerUnit, 2);

    // The folder removed: the document reads back as missing.
    fs::remove_all(folder);
    ASSERT_TRUE(SessionSerializer::Read(path.string(), read, error)) << error;
    EXPECT_TRUE(read.documents[3].folderMissing);

    // An empty session: four entries and nothing else; version 1 writes no mounts.
    VislSession empty;
    empty.hostMounts = session.hostMounts;
    const fs::path emptyPath = m_dir.Path() / "empty.visl";
    ASSERT_TRUE(SessionSerializer::Write(emptyPath.string(), empty, error)) << error;
    EXPECT_EQ(Shell("zipinfo -1 '" + emptyPath.string() + "'"),
              "manifest.json\nbreakpoints.json\nview_state.json\nnotes.txt\n");
    EXPECT_EQ(Trim(Shell("unzip -p '" + emptyPath.string() + "' manifest.json | jq -c '[.version, .hostMounts]'")),
              "[1,null]");
    ASSERT_TRUE(SessionSerializer::Read(emptyPath.string(), read, error)) << error;
    EXPECT_TRUE(read.documents.empty());
    EXPECT_FALSE(read.hostMounts[0].has_value());
}

// A write that cannot finish leaves the session file that was there as it was.
TEST_F(SessionArchiveTest, AFailedWriteLeavesTheOldFile)
{
    const fs::path path = Put("kept.visl", Bytes("an older session"));
    VislSession session;
    std::string error;
    EXPECT_FALSE(SessionSerializer::Write((m_dir.Path() / "missing" / "s.visl").string(), session, error));
    EXPECT_FALSE(error.empty());
    // A folder in the way of the file: refused, the folder untouched.
    fs::create_directories(m_dir.Path() / "dir.visl");
    EXPECT_FALSE(SessionSerializer::Write((m_dir.Path() / "dir.visl").string(), session, error));
    EXPECT_NE(error.find("Failed to write .visl archive"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "dir.visl"));
    EXPECT_EQ(vsl::test::ReadFileBytes(path), Bytes("an older session"));
}

// A session opened and checked already is read through its descriptor: the name swapped for a link
// to another session, or for a pipe, after the open gives the checked session.
TEST_F(SessionArchiveTest, AnOpenedSessionIsReadFromItsDescriptorNotItsName)
{
    VislSession plain, other;
    plain.notes = "the session that was checked";
    other.notes = "a session outside";
    std::string error;
    const fs::path path = m_dir.Path() / "s.visl", outside = m_dir.Path() / "outside.visl";
    ASSERT_TRUE(SessionSerializer::Write(path.string(), plain, error)) << error;
    ASSERT_TRUE(SessionSerializer::Write(outside.string(), other, error)) << error;
    for (const bool pipe : {false, true}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const fs::path swap = m_dir.Path() / "swap.tmp";
        ASSERT_EQ(pipe ? ::mkfifo(swap.c_str(), 0600) : ::symlink(outside.c_str(), swap.c_str()), 0);
        ASSERT_EQ(::rename(swap.c_str(), path.c_str()), 0);
        VislSession read;
        EXPECT_TRUE(SessionSerializer::Read(path.string(), read, error, SessionSerializer::Limits{}, fd)) << error;
        EXPECT_EQ(read.notes, plain.notes) << (pipe ? "pipe" : "link");
        // The descriptor stays the caller's: it still reads the checked file.
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
        ::close(fd);
        ::unlink(path.c_str());
        ASSERT_TRUE(SessionSerializer::Write(path.string(), plain, error)) << error;
    }
}

// Damaged and hostile archives: each refused with its sentence or cut down with a warning; a refusal
// leaves the session read empty, and no archive is changed by reading it.
TEST_F(SessionArchiveTest, CorruptArchivesAreRefusedOrCutDownWithAMessage)
{
    const std::string good = R"({"format": "vsl.visl", "version": 2, "activeDocumentId": 1})";
    const std::vector<uint8_t> floppy = Floppy();
    const auto doc = [](uint32_t id, const std::string& extra = "") {
        return Bytes("{\"id\": " + std::to_string(id) + ", \"name\": \"d" + std::to_string(id) + "\"" + extra + "}");
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> manyDocs;
    for (int i = 0; i < 10000; ++i) manyDocs.push_back({"documents/" + std::to_string(i) + "/doc.json", doc(i)});
    std::vector<std::pair<std::string, std::vector<uint8_t>>> heavy;
    for (uint32_t i = 1; i <= 5; ++i) {
        heavy.push_back({"documents/" + std::to_string(i) + "/doc.json", doc(i)});
        heavy.push_back({"documents/" + std::to_string(i) + "/disk.adf", floppy});
    }

    struct Case {
        std::string name;
        fs::path archive;
        bool readOk;
        std::string error;    // part of the refusal's sentence
        std::string warning;  // part of a log line of a cut-down read
        size_t documents;
        SessionSerializer::Limits limits;
    };
    SessionSerializer::Limits small;
    small.totalBytes = 4u << 20;  // four floppies and a little more
    const std::vector<Case> cases = {
        {"not a zip",
         Put("noise.visl", Bytes("PK but not really a zip archive")),
         false,
         "Failed to open .visl archive",
         "",
         0,
         {}},
        {"no manifest",
         Put("nomanifest.visl", vsl::test::MakeZip({{"notes.txt", Bytes("x")}})),
         false,
         "missing manifest.json",
         "",
         0,
         {}},
        {"manifest not json", Archive("badjson.visl", "{\"format\": "), false, "Corrupt .visl manifest", "", 0, {}},
        {"wrong format",
         Archive("format.visl", R"({"format": "other", "version": 2})"),
         false,
         "Not a VISLanto session file",
         "",
         0,
         {}},
        {"format of the wrong type",
         Archive("formattype.visl", R"({"format": 7})"),
         false,
         "Not a VISLanto session file",
         "",
         0,
         {}},
        {"newer version",
         Archive("v3.visl", R"({"format": "vsl.visl", "version": 3})"),
         false,
         "This .visl was made by a newer version of VISLanto (format v3).",
         "",
         0,
         {}},
        // A number that is no whole number of its member's type refuses the session, where it used to
        // be brought into range (a version of 1e300 read as the newest, an id of 1e30 as 4294967295).
        {"a version far out of range",
         Archive("vhuge.visl", R"({"format": "vsl.visl", "version": 1e300})"),
         false,
         "Corrupt .visl session: version must be a whole number from -2147483648 to 2147483647, not 1e+300",
         "",
         0,
         {}},
        {"a fractional version",
         Archive("vfrac.visl", R"({"format": "vsl.visl", "version": 1.5})"),
         false,
         "Corrupt .visl session: version must be a whole number from -2147483648 to 2147483647, not 1.5",
         "",
         0,
         {}},
        {"an active document past 32 bits",
         Archive("active.visl", R"({"format": "vsl.visl", "version": 2, "activeDocumentId": 4294967297})"),
         false,
         "Corrupt .visl session: activeDocumentId must be a whole number from 0 to 4294967295, not 4294967297",
         "",
         0,
         {}},
        {"a document id out of range",
         Archive("numbers.visl", good,
                 {{"documents/1/doc.json", Bytes(R"({"id": 1e30, "partition": -1e300, "lastHexViewBlock": -3})")}}),
         false,
         "Corrupt .visl session: id must be a whole number from 0 to 4294967295, not 1e+30",
         "",
         0,
         {}},
        {"a negative block",
         Archive("block.visl", good, {{"documents/1/doc.json", Bytes(R"({"id": 1, "lastHexViewBlock": -3})")}}),
         false,
         "Corrupt .visl session: lastHexViewBlock must be a whole number from 0 to 4294967295, not -3",
         "",
         0,
         {}},
        {"a mount's priority past 32 bits",
         Archive("priority.visl",
                 R"({"format": "vsl.visl", "version": 2, "hostMounts": [
                       {"device": "DH0", "canonicalPath": "/a", "bootPriority": 4294967296}]})"),
         false,
         "Corrupt .visl session: bootPriority must be a whole number from -2147483648 to 2147483647, not 4294967296",
         "",
         0,
         {}},
        {"version of the wrong type",
         Archive("vtype.visl", R"({"format": "vsl.visl", "version": "two"})"),
         false,
         "Corrupt .visl session: ",
         "",
         0,
         {}},
        {"member of the wrong type",
         Archive("mtype.visl", R"({"format": "vsl.visl", "activeDocumentId": "one"})"),
         false,
         "Corrupt .visl session: ",
         "",
         0,
         {}},
        {"doc name of the wrong type",
         Archive("nametype.visl", good,
                 {{"documents/1/doc.json", Bytes(R"({"id": 1, "name": 5})")}, {"documents/1/disk.adf", floppy}}),
         false,
         "Corrupt .visl session: ",
         "",
         0,
         {}},
        {"doc.json not json",
         Archive("docjson.visl", good,
                 {{"documents/1/doc.json", Bytes("{not json")},
                  {"documents/2/doc.json", doc(2)},
                  {"documents/2/disk.adf", floppy}}),
         true,
         "",
         "Ignoring corrupt documents/1/doc.json",
         1,
         {}},
        {"missing disk.adf",
         Archive(
             "nodisk.visl", good,
             {{"documents/1/doc.json", doc(1)}, {"documents/2/doc.json", doc(2)}, {"documents/2/disk.adf", floppy}}),
         true,
         "",
         "Skipping document 1",
         1,
         {}},
        {"entry over 128 MiB",
         Archive("big.visl", R"({"format": "vsl.visl", "version": 2, "snapshot": {"present": true}})",
                 {{"snapshot.bin", std::vector<uint8_t>(134217728 + 1, 0)}}),
         true,
         "",
         "snapshot.bin is larger than",
         0,
         {}},
        {"total over the budget", Archive("heavy.visl", good, heavy), false, "more than 4 MiB", "", 0, small},
        {"10,000 documents", Archive("many.visl", good, manyDocs), false, "more than 1024 documents", "", 0, {}},
        {"three mounts and a foreign device",
         Archive("mounts.visl",
                 R"({"format": "vsl.visl", "version": 2, "hostMounts": [
                       {"device": "DH1", "canonicalPath": "/a", "enabled": true},
                       {"device": 1, "canonicalPath": "/b", "backingType": "directory"},
                       {"device": "DH0", "canonicalPath": "/c"}],
                     "bridgedSlots": [{"drive": 4}, {"drive": 1, "bridgeMode": 9}, 5]})"),
         true,
         "",
         "",
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = vsl::test::ReadFileBytes(c.archive);
        m_log.lines.clear();
        VislSession session;
        session.notes = "left from before";
        std::string error;
        const bool ok = SessionSerializer::Read(c.archive.string(), session, error, c.limits);
        EXPECT_EQ(ok, c.readOk) << error;
        if (!c.readOk) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_TRUE(session.documents.empty());
            EXPECT_TRUE(session.notes.empty());
            EXPECT_FALSE(session.hasSnapshot);
        } else {
            EXPECT_EQ(session.documents.size(), c.documents);
            if (!c.warning.empty()) {
                EXPECT_TRUE(m_log.Contains(c.warning)) << c.warning;
            }
        }
        EXPECT_EQ(vsl::test::ReadFileBytes(c.archive), before);
        if (c.name == "entry over 128 MiB") {
            EXPECT_FALSE(session.hasSnapshot);
            EXPECT_TRUE(session.snapshot.empty());
        }
        if (c.name == "three mounts and a foreign device") {
            EXPECT_FALSE(session.hostMounts[0].has_value());
            ASSERT_TRUE(session.hostMounts[1].has_value());
            EXPECT_EQ(session.hostMounts[1]->mount.path, fs::path("/b"));
            EXPECT_EQ(session.hostMounts[1]->mount.volumeLabel, "DH1");
            EXPECT_TRUE(session.hostMounts[1]->mount.readOnly);
            ASSERT_EQ(session.bridgedSlots.size(), 1u);
            EXPECT_EQ(session.bridgedSlots[0].bridgeMode, 3);
        }
    }
}

// The documents of a session made again: the bytes with their changes, a ZIP image saved into its
// entry, sources without a file of their own sent to Save As, folders writable only by the user's word.
TEST_F(SessionArchiveTest, RestoredDocumentsSaveWhereTheyBelong)
{
    const std::vector<uint8_t> floppy = Floppy();
    const fs::path zip = Put("work.zip", vsl::test::MakeZip({{"readme.txt", Bytes("keep me")}, {"work.adf", floppy}}));
    const fs::path folder = m_dir.Path() / "shared";
    fs::create_directories(folder);
    vsl::test::WriteFileBytes(folder / "a.txt", Bytes("alpha"));

    DocumentService before;
    std::string error;
    DiskDocument* zipped = before.Open(zip.string(), error);
    ASSERT_NE(zipped, nullptr) << error;
    zipped->adf.SetWriteProtected(false);
    const std::vector<uint8_t> note = Bytes("session note\n");
    ASSERT_TRUE(zipped->adf.ImportFile(0, "Note", note));
    DiskDocument* fresh = before.CreateInMemory(floppy, error);
    ASSERT_NE(fresh, nullptr) << error;
    std::unique_ptr<DiskDocument> hostDoc =
        before.MakeHostFolder(folder.string(), false, HostMountDevice::DH0, "Work", error);
    ASSERT_NE(hostDoc, nullptr) << error;
    before.Add(std::move(hostDoc));

    VislSession session;
    session.version = 2;
    for (const auto& document : before.Documents()) session.documents.push_back(SessionDocuments::Capture(*document));
    // An image from a preservation file whose bytes did not come along, and a download.
    VislDocument preserved;
    preserved.id = 40;
    preserved.name = "game.ipf";
    preserved.originalPath = (m_dir.Path() / "game.ipf").string();
    preserved.sourceKind = "ipf";
    preserved.isIpf = true;
    preserved.writeProtected = false;
    preserved.diskBytes = floppy;
    VislDocument download;
    download.id = 41;
    download.name = "demo.adf";
    download.writeProtected = false;
    download.diskBytes = floppy;
    session.documents.push_back(preserved);
    session.documents.push_back(download);
    EXPECT_EQ(session.documents[0].sourceKind, "zip");
    EXPECT_TRUE(session.documents[0].forceUnsaved);
    EXPECT_EQ(session.documents[1].name, "Untitled");
    EXPECT_EQ(session.documents[2].kind, VislDocumentKind::HostDirectory);
    EXPECT_FALSE(session.documents[2].readOnly);

    const fs::path path = m_dir.Path() / "s.visl";
    ASSERT_TRUE(SessionSerializer::Write(path.string(), session, error)) << error;
    VislSession read;
    ASSERT_TRUE(SessionSerializer::Read(path.string(), read, error)) << error;
    ASSERT_EQ(read.documents.size(), 5u);

    for (bool userMountsFolder : {false, true}) {
        SCOPED_TRACE(userMountsFolder ? "the user mounts the folder writable" : "the folder is no mount of the user");
        DocumentService after;
        std::vector<uint32_t> ids;
        bool madeReadOnly = false;
        for (const VislDocument& saved : read.documents) {
            SessionDocuments::Restored restored = SessionDocuments::Recreate(
                after, saved, [&](const fs::path& f) { return userMountsFolder && fs::equivalent(f, folder); });
            ASSERT_NE(restored.document, nullptr) << saved.name;
            madeReadOnly |= restored.madeReadOnly;
            ids.push_back(after.Add(std::move(restored.document))->id);
        }
        EXPECT_EQ(ids[0], zipped->id);
        EXPECT_GT(after.NextId(), 41u);
        EXPECT_EQ(madeReadOnly, !userMountsFolder);
        DiskDocument* folderDoc = after.Find(ids[2]);
        ASSERT_NE(folderDoc->hostDirectory, nullptr);
        EXPECT_EQ(folderDoc->hostDirectory->IsReadOnly(), !userMountsFolder);
        EXPECT_EQ(folderDoc->hostDirectory->Device(), HostMountDevice::DH0);
        if (userMountsFolder) continue;
        EXPECT_TRUE(folderDoc->hostDirectory->CreateHostFile({}, "b.txt", Bytes("beta"), error) == false);
        EXPECT_FALSE(fs::exists(folder / "b.txt"));

        // The changed ZIP image: unsaved, and Save writes into the archive's entry.
        DiskDocument* image = after.Find(ids[0]);
        EXPECT_TRUE(after.IsDirty(image->id));
        EXPECT_EQ(image->adf.GetImageContent(), zipped->adf.GetImageContent());
        std::string message;
        ASSERT_EQ(after.Save(image->id, message), DocumentService::SaveOutcome::Saved) << message;
        EXPECT_FALSE(after.IsDirty(image->id));
        EXPECT_EQ(vsl::test::RunProgram({"unzip", "-p", zip.string(), "readme.txt"}), "keep me");
        const fs::path extracted = m_dir.Path() / "extracted.adf";
        vsl::test::WriteFileBytes(extracted, [&] {
            const std::string bytes = vsl::test::RunProgram({"unzip", "-p", zip.string(), "work.adf"});
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        }());
        EXPECT_EQ(vsl::test::RunProgram({"unadf", "-p", extracted.string(), "Note"}), "session note\n");
        EXPECT_TRUE(vsl::test::CheckVolume(vsl::test::ReadFileBytes(extracted)).findings.empty());

        // No file of its own, or a preservation file: Save asks for a new file and writes nothing.
        for (size_t k : {size_t{1}, size_t{3}, size_t{4}}) {
            SCOPED_TRACE(read.documents[k].name);
            EXPECT_EQ(after.Save(ids[k], message), DocumentService::SaveOutcome::NeedsNewFile) << message;
        }
        EXPECT_FALSE(fs::exists(m_dir.Path() / "game.ipf"));
        EXPECT_FALSE(fs::exists("demo.adf"));
        EXPECT_FALSE(fs::exists("Untitled"));
    }
}
