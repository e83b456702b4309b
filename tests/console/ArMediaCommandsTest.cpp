// LOAD and LIST over a recording host: which path and force flag each line hands the loader, the
// recent-file numbers, the dialog, and the refusals that load nothing. DOCS, CLOSE and the d<n> and
// doc: forms of LOAD over a list of open documents; CD, WHD and LIVE: what each line hands the drive,
// the launcher or the floppy bridge, their listings, and the refusals that hand nothing over.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using vsl::core::ArHost;
using vsl::core::HostMountDevice;

class MediaCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.GetRecentFiles = [] { return std::vector<std::string>{"/games/one.adf", "/games/two words.adf"}; };
        host.LoadDocument = [this](const std::string& path, bool force, const auto&, std::string&) {
            loads.push_back(path + (force ? " !" : ""));
            return path.find("modified") == std::string::npos || force;
        };
        host.PickOpenFile = [this] { return picked; };
        console.Start(&memory, std::move(host));
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    std::vector<std::string> loads;
    std::optional<std::string> picked;
};

TEST_F(MediaCommandsTest, LoadHandsOverThePathAndTheForceFlag)
{
    const struct {
        const char* line;
        const char* load;  // what the loader got
    } cases[] = {
        {"LOAD /games/demo.adf", "/games/demo.adf"},
        {"L /games/a b.adf  ", "/games/a b.adf"},
        {"LOAD /games/x.adf FORCE", "/games/x.adf !"},
        {"LOAD /games/x.adf force", "/games/x.adf !"},
        {"LOAD /games/x.adf!", "/games/x.adf !"},
        {"LOAD /games/x.adf !", "/games/x.adf !"},
        {"LOAD file:/games/f1.adf", "/games/f1.adf"},
        {"LOAD f2", "/games/two words.adf"},
        {"load F1x", "/games/one.adf"},
        {"LOAD f99999999999", "f99999999999"},
    };
    for (const auto& c : cases) {
        loads.clear();
        const std::vector<std::string> rows = console.Run(c.line);
        ASSERT_EQ(loads.size(), 1u) << c.line;
        EXPECT_EQ(loads[0], c.load) << c.line;
        ASSERT_EQ(rows.size(), 1u) << c.line;
        EXPECT_EQ(rows[0].rfind("Loading ", 0), 0u) << rows[0];
    }
    EXPECT_EQ(console.Run("LOAD /work/modified.adf").back(),
              "Error: failed to open modified.adf (unsaved changes? add FORCE or ! to replace)");

    loads.clear();
    const struct {
        const char* line;
        const char* error;
    } refusals[] = {
        {"LOAD f3", "Error: bad file number (1-2)"},
        {"LOAD f0", "Error: bad file number (1-2)"},
        {"LOAD d1", "Error: docs not available"},
        {"LOAD doc:one.adf", "Error: docs not available"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_EQ(console.One("LOAD"), "Load cancelled.");
    EXPECT_TRUE(loads.empty());
    picked = "/games/picked.adf";
    EXPECT_EQ(console.One("LOAD FORCE"), "Loading /games/picked.adf...");
    EXPECT_EQ(loads, std::vector<std::string>{"/games/picked.adf !"});

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("LOAD"), "Error: no file dialog available");
    EXPECT_EQ(bare.One("LOAD x.adf"), "Error: load not available");
    EXPECT_EQ(bare.One("LOAD f1"), "Error: recent files not available");
    EXPECT_EQ(bare.One("LIST"), "Error: recent files not available");
}

TEST_F(MediaCommandsTest, ListShowsRecentFilesInTheFormLoadTakes)
{
    const std::vector<std::string> rows = console.Run("LIST");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Recent files");
    EXPECT_EQ(rows[2], "  f1:  file:/games/one.adf");
    EXPECT_EQ(rows[3], "  f2:  file:/games/two words.adf");
}

class DocumentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.getOpenDocuments = [this] { return documents; };
        host.getOpenDocumentInfo = [this] { return records; };
        host.runDocument = [this](size_t index, std::string&) {
            done.push_back("run " + std::to_string(index));
            return true;
        };
        host.closeDocument = [this](size_t index) { done.push_back("close " + std::to_string(index)); };
        host.notifyStateChanged = [this] { ++notices; };
        console.Start(&memory, std::move(host));
        records = {{"ADF", HostMountDevice::DH0, false}, {"HostDirectory", HostMountDevice::DH1, true}};
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    std::vector<std::string> documents{"/games/Game.adf", "", "/hd/work.hdf"};
    std::vector<ArHost::DocumentInfo> records;
    std::vector<std::string> done;
    int notices = 0;
};

TEST_F(DocumentCommandsTest, DocumentsAreRunAndClosedByNumberOrNameAndBadNumbersReachNothing)
{
    const struct {
        const char* line;
        const char* answer;
        const char* action;  // what reached the host
    } cases[] = {
        {"LOAD d1", "Loading Game.adf into emulator...", "run 0"},
        {"LOAD d2 FORCE", "Loading (untitled) into emulator...", "run 1"},
        {"L D3x", "Loading work.hdf into emulator...", "run 2"},
        {"LOAD doc:Game.adf", "Loading Game.adf into emulator...", "run 0"},
        {"DOCS 2", "Loading (untitled) into emulator...", "run 1"},
        {"DOCS $3", "Loading work.hdf into emulator...", "run 2"},
        {"CLOSE 2:", "Closing (untitled)...", "close 1"},
        {"close D3", "Closing work.hdf...", "close 2"},
        {"CLOSE d1:", "Closing Game.adf...", "close 0"},
    };
    for (const auto& c : cases) {
        done.clear();
        const std::vector<std::string> rows = console.Run(c.line);
        ASSERT_EQ(rows.size(), 1u) << c.line;
        EXPECT_EQ(rows[0], c.answer) << c.line;
        EXPECT_EQ(vsl::test::LineColor(console.out[0]), vsl::core::ArColor::Info) << c.line;
        EXPECT_EQ(done, std::vector<std::string>{c.action}) << c.line;
    }
    EXPECT_EQ(notices, 9);

    done.clear();
    const struct {
        const char* line;
        const char* error;
    } refusals[] = {
        {"LOAD d4", "Error: bad doc number (1-3)"},
        {"LOAD d0", "Error: bad doc number (1-3)"},
        {"LOAD doc:game.adf", "Error: doc not found: game.adf"},
        {"DOCS d2", "Error: bad doc number (1-3)"},  // read as hexadecimal D2
        {"DOCS 10", "Error: bad doc number (1-3)"},  // hexadecimal: document 16
        {"DOCS x", "Error: bad doc number (1-3)"},
        {"CLOSE", "Error: usage CLOSE dN (see DOCS)"},
        {"CLOSE d10", "Error: bad doc number (1-3)"},
        {"CLOSE 0", "Error: bad doc number (1-3)"},
        {"CLOSE dx", "Error: bad doc number (1-3)"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(notices, 9);

    documents.clear();
    EXPECT_EQ(console.One("DOCS"), "No open documents.");
    EXPECT_EQ(console.One("CLOSE d1"), "No open documents.");
    EXPECT_EQ(console.One("LOAD d1"), "Error: bad doc number (1-0)");

    ArHost listOnly;
    listOnly.getOpenDocuments = [] { return std::vector<std::string>{"/a.adf"}; };
    vsl::test::RecordingConsole partial;
    partial.Start(&memory, std::move(listOnly));
    EXPECT_EQ(partial.One("LOAD d1"), "Error: run document not available");
    EXPECT_EQ(partial.One("CLOSE 1"), "Error: close document not available");
    EXPECT_EQ(partial.Run("DOCS").back(), "  d1:  doc:/a.adf");
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    for (const char* line : {"DOCS", "CLOSE d1", "LOAD d1", "LOAD doc:a.adf"})
        EXPECT_EQ(bare.One(line), "Error: docs not available") << line;
}

TEST_F(DocumentCommandsTest, DocsListsKindDriveAndTheFullPath)
{
    const std::vector<std::string> rows = console.Run("DOCS");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Open documents");
    EXPECT_EQ(rows[2], "  d1:  ADF            -   doc:/games/Game.adf");
    EXPECT_EQ(rows[3], "  d2:  HostDirectory  DH1 doc:(untitled)");
    EXPECT_EQ(rows[4], "  d3:  doc:/hd/work.hdf");  // no record for it
    EXPECT_TRUE(done.empty());
}

TEST(CdCommand, TheDriveIsShownChangedOrTheLineRefused)
{
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::CdStatus status;
    ArHost::CdStatus afterInsert;
    std::vector<std::string> done;
    std::string insertError;
    ArHost host;
    host.getCdStatus = [&] { return status; };
    host.insertCd = [&](const std::string& path, std::string& error) {
        done.push_back("insert " + path);
        error = insertError;
        if (!insertError.empty() || path == "silent.iso") return false;
        status = afterInsert;
        return true;
    };
    host.ejectCd = [&] { done.push_back("eject"); };
    console.Start(&memory, std::move(host));

    const struct {
        ArHost::CdStatus status;
        std::vector<std::string> rows;  // after the head and its dashes
    } listings[] = {
        {{}, {"  Disc      -", "  Image     -", "  Machine   powered off"}},
        {{"/cd/x.7z", "/cache/x.iso", "/cache/x.iso", true, true, false, false, ""},
         {"  Disc      /cd/x.7z", "  Image     /cache/x.iso", "  Machine   has /cache/x.iso"}},
        {{"/cd/y.iso", "/cd/y.iso", "", true, true, false, false, ""},
         {"  Disc      /cd/y.iso", "  Image     /cd/y.iso", "  Machine   has drive empty"}},
        {{"/cd/z.zip", "", "", true, false, true, true, "CRC error"},
         {"  Disc      /cd/z.zip", "  Image     -", "  Machine   no CD drive (started without one)",
          "  Busy      extracting the archive into the disc cache",
          "  !         the disc goes in at the next power-on (START or RESET)", "  !         CRC error"}},
    };
    for (const auto& listing : listings) {
        status = listing.status;
        std::vector<std::string> rows = console.Run("CD");
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "CD0");
        rows.erase(rows.begin(), rows.begin() + 2);
        EXPECT_EQ(rows, listing.rows);
    }

    const struct {
        ArHost::CdStatus after;
        const char* answer;
    } inserts[] = {
        {{"a.zip", "", "", true, true, false, true, ""},
         "Extracting the archive; the disc goes in when it finishes (CD shows progress)."},
        {{"a.iso", "a.iso", "", true, false, true, false, ""}, "Disc chosen; it goes in at the next power-on."},
        {{"a.iso", "a.iso", "", false, false, false, false, ""}, "Disc chosen; it goes in at the next power-on."},
        {{"a.iso", "a.iso", "a.iso", true, true, false, false, ""}, "Disc inserted in CD0."},
    };
    for (const auto& insert : inserts) {
        afterInsert = insert.after;
        done.clear();
        EXPECT_EQ(console.One("CD INSERT \"my disc.iso\""), insert.answer);
        EXPECT_EQ(done, std::vector<std::string>{"insert my disc.iso"});
    }
    done.clear();
    EXPECT_EQ(console.One("cd eject"), "CD0 ejected.");
    EXPECT_EQ(done, std::vector<std::string>{"eject"});

    done.clear();
    const std::string usage = "Usage: CD | CD INSERT <image.cue|ccd|mds|nrg|chd|iso|7z|zip> | CD EJECT";
    for (const char* line : {"CD INSERT a.iso b.iso", "CD INSERT", "CD EJECT now", "CD SPIN"})
        EXPECT_EQ(console.One(line), usage) << line;
    EXPECT_TRUE(done.empty());
    insertError = "no such file";
    EXPECT_EQ(console.One("CD INSERT gone.iso"), "Error: no such file");
    insertError.clear();
    EXPECT_EQ(console.One("CD INSERT silent.iso"), "Error: could not insert the disc");

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("CD"), "Error: CD drive unavailable");
}

TEST(WhdloadCommand, GamesLaunchAndEndAndSettingsChangeOneAtATime)
{
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::WhdloadSettings settings;
    std::optional<ArHost::WhdloadStatus> running;
    std::vector<std::string> done;
    int notices = 0;
    ArHost host;
    host.getWhdloadSettings = [&] { return settings; };
    host.setWhdloadSettings = [&](const ArHost::WhdloadSettings& changed) {
        settings = changed;
        done.push_back("set");
    };
    host.launchWhdload = [&](const std::string& path, std::string& error) {
        done.push_back("launch " + path);
        if (path == "bad.lha") error = "bad.lha is no WHDLoad game";
        return path != "bad.lha" && path != "quiet.lha";
    };
    host.endWhdload = [&](std::string&) {
        done.push_back("end");
        return true;
    };
    host.getWhdloadStatus = [&] { return running; };
    host.getWhdloadSavesDirectory = [] { return std::string("/work/whdsaves"); };
    host.notifyStateChanged = [&] { ++notices; };
    console.Start(&memory, std::move(host));

    std::vector<std::string> rows = console.Run("WHD");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "WHDLoad");
    EXPECT_EQ(rows[2], "  Running    - (WHD <archive> to launch)");
    EXPECT_EQ(rows[3], "  BUTTONWAIT ON   NOWRITECACHE ON   PREFS NONE   THEME DEFAULT");
    EXPECT_EQ(rows[4], "  WHDSaves:  /work/whdsaves");

    const struct {
        const char* line;
        bool buttonWait, noWriteCache;
        int prefsMode, theme;
    } sets[] = {
        {"WHD SET THEME native", true, true, 0, 1},    {"whdload set prefs Splash", true, true, 2, 1},
        {"WHD SET BUTTONWAIT OFF", false, true, 2, 1}, {"WHD SET NOWRITECACHE off", false, false, 2, 1},
        {"WHD SET PREFS BOTH", false, false, 3, 1},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(console.One(c.line), "WHDLoad settings updated; they apply at the next launch.") << c.line;
        EXPECT_EQ(settings.buttonWait, c.buttonWait) << c.line;
        EXPECT_EQ(settings.noWriteCache, c.noWriteCache) << c.line;
        EXPECT_EQ(settings.prefsMode, c.prefsMode) << c.line;
        EXPECT_EQ(settings.theme, c.theme) << c.line;
    }
    running = ArHost::WhdloadStatus{"Turrican", true, "/games/Turrican.lha"};
    rows = console.Run("WHD");
    EXPECT_EQ(rows[2], "  Running    'Turrican' on DH0 (archive) /games/Turrican.lha");
    EXPECT_EQ(rows[3], "  BUTTONWAIT OFF   NOWRITECACHE OFF   PREFS BOTH   THEME NATIVE");

    done.clear();
    EXPECT_EQ(console.One("WHD \"/games/Turrican 2.lha\""),
              "WHDLoad launched; DH0 holds the game until WHD OFF or Apply and Restart.");
    EXPECT_EQ(console.One("WHD off"), "WHDLoad launch ended; restarted with the saved drives.");
    EXPECT_EQ(console.One("WHD bad.lha"), "Error: bad.lha is no WHDLoad game");
    EXPECT_EQ(console.One("WHD quiet.lha"), "Error: launch failed");
    EXPECT_EQ(done,
              (std::vector<std::string>{"launch /games/Turrican 2.lha", "end", "launch bad.lha", "launch quiet.lha"}));
    EXPECT_EQ(notices, 2);

    done.clear();
    const ArHost::WhdloadSettings before = settings;
    const std::string setUsage =
        "Usage: WHD SET BUTTONWAIT|NOWRITECACHE ON|OFF | WHD SET PREFS NONE|CONFIG|SPLASH|BOTH "
        "| WHD SET THEME DEFAULT|NATIVE";
    const std::string expected =
        "Error: expected BUTTONWAIT|NOWRITECACHE ON|OFF, PREFS NONE|CONFIG|SPLASH|BOTH or THEME DEFAULT|NATIVE";
    const std::string usage = "Usage: WHD (<archive|directory|slave>) | WHD OFF | WHD SET <key> <value>";
    const struct {
        const char* line;
        const std::string& error;
    } refusals[] = {
        {"WHD SET THEME BLUE", expected}, {"WHD SET PREFS 1", expected},
        {"WHD SET SPEED ON", expected},   {"WHD SET BUTTONWAIT YES", expected},
        {"WHD SET THEME", setUsage},      {"WHD SET THEME NATIVE X", setUsage},
        {"WHD OFF now", usage},           {"WHD a.lha b.lha", usage},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(settings.theme, before.theme);
    EXPECT_EQ(settings.prefsMode, before.prefsMode);
    EXPECT_EQ(settings.buttonWait, before.buttonWait);

    // A core without WHDLoad: the status offers no launch, a launch is refused before the host is
    // asked, the settings still change for a core that has one; HELP says the built-in core cannot.
    ArHost without;
    without.launchWhdload = [&](const std::string& path, std::string&) {
        done.push_back("launch " + path);
        return true;
    };
    without.getWhdloadSettings = [&] { return settings; };
    without.setWhdloadSettings = [&](const ArHost::WhdloadSettings& changed) { settings = changed; };
    without.whdloadUnavailableReason = [] { return std::string("no WHDLoad here"); };
    vsl::test::RecordingConsole refusing;
    refusing.Start(&memory, std::move(without));
    done.clear();
    EXPECT_EQ(refusing.Run("WHD").at(2), "  Running    - (cannot launch WHDLoad archives: no WHDLoad here)");
    EXPECT_EQ(refusing.One("WHD game.lha"), "Error: cannot launch WHDLoad archives: no WHDLoad here");
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(refusing.One("WHD SET THEME DEFAULT"), "WHDLoad settings updated; they apply at the next launch.");
    EXPECT_EQ(settings.theme, 0);
    const std::vector<std::string> help = refusing.Run("HELP WHD");
    ASSERT_GE(help.size(), 2u);
    EXPECT_NE(help[1].find("the built-in core cannot run WHDLoad archives"), std::string::npos) << help[1];

    ArHost launchOnly;
    launchOnly.launchWhdload = [](const std::string&, std::string&) { return true; };
    launchOnly.getWhdloadSettings = [] { return ArHost::WhdloadSettings{}; };
    vsl::test::RecordingConsole partial;
    partial.Start(&memory, std::move(launchOnly));
    EXPECT_EQ(partial.One("WHD OFF"), "Error: could not restart");
    EXPECT_EQ(partial.One("WHD SET THEME NATIVE"), setUsage);
    EXPECT_EQ(partial.Run("WHD").size(), 4u) << "no saves folder line without its hook";
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("WHD"), "Error: WHDLoad unavailable");
}

TEST(LiveFloppyCommand, SlotsAttachWithTheirOptionsOrAreRefusedWithNothingAttached)
{
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    std::vector<std::string> done;
    std::array<ArHost::FloppyBridgeStatus, 4> slots{};
    slots[3].pending = true;
    ArHost host;
    host.listBridgeTypes = [] {
        return std::vector<std::string>{"DrawBridge", "Greaseweazle", "SuperCard Pro", "KryoFlux", "XCopy buffered"};
    };
    host.listBridgePorts = [] { return std::vector<std::string>{"COM3", "/dev/ttyACM0"}; };
    host.attachBridgeDrive = [&](const ArHost::FloppyBridgeAttach& r) {
        done.push_back(fmt::format("DF{} type {} {} mode {} cable {} cache {} smart {} write {}", r.drive, r.type,
                                   r.port, r.mode, r.cable, r.cache, r.smart, r.write));
        return r.port != "/dev/ttyACM0";
    };
    host.detachBridgeDrive = [&](int drive) { done.push_back(fmt::format("detach DF{}", drive)); };
    host.getBridgeDriveStatus = [&](int drive) { return slots[size_t(drive)]; };
    console.Start(&memory, std::move(host));

    const std::string tail = "on the next emulated vertical blank; check the core log if the drive stays silent.";
    const struct {
        const char* line;
        std::vector<std::string> rows;
        const char* attached;
    } cases[] = {
        {"LIVE 0 1 COM3",
         {"DF0: attach queued - type 1 on COM3, mode 0, cable 0, cache on, smart on, write off. The hardware opens",
          tail},
         "DF0 type 1 COM3 mode 0 cable 0 cache true smart true write false"},
        {"LIVE 0 10 COM3",
         {"DF0: attach queued - type 16 on COM3, mode 0, cable 0, cache on, smart on, write off. The hardware opens",
          tail},
         "DF0 type 16 COM3 mode 0 cable 0 cache true smart true write false"},
        {"LIVE 0 4 COM3",
         {"DF0: attach queued - type 4 on COM3, mode 0, cable 0, cache off, smart off, write off. The hardware opens",
          tail},
         "DF0 type 4 COM3 mode 0 cable 0 cache false smart false write false"},
        {"LIVE 1 4 COM3 0 0 1 1",
         {"DF1: attach queued - type 4 on COM3, mode 0, cable 0, cache on, smart on, write off. The hardware opens",
          tail},
         "DF1 type 4 COM3 mode 0 cable 0 cache true smart true write false"},
        {"floppybridge 2 1 COM3 3 5 0 0 1 99",
         {"DF2: attach queued - type 1 on COM3, mode 3, cable 5, cache off, smart off, write ALLOWED. The hardware "
          "opens",
          "Writes are ALLOWED: the emulated machine can change the physical disk.", tail},
         "DF2 type 1 COM3 mode 3 cable 5 cache false smart false write true"},
        {"LIVE 3 1 COM3",
         {"DF3: attach recorded - type 1 on COM3, mode 0, cable 0, cache on, smart on, write off. The hardware opens",
          "when the emulator starts; check the core log if the drive stays silent."},
         "DF3 type 1 COM3 mode 0 cable 0 cache true smart true write false"},
        {"LIVE 1 off", {"DF1: detached - back to a file-backed drive, slot empty."}, "detach DF1"},
        {"LIVE 1 Detach", {"DF1: detached - back to a file-backed drive, slot empty."}, "detach DF1"},
        {"LIVE 2 OFF now", {"DF2: detached - back to a file-backed drive, slot empty."}, "detach DF2"},
    };
    for (const auto& c : cases) {
        done.clear();
        EXPECT_EQ(console.Run(c.line), c.rows) << c.line;
        EXPECT_EQ(done, std::vector<std::string>{c.attached}) << c.line;
    }

    done.clear();
    const std::string longUsage =
        "Error: usage LIVE <df 0-3> <type> <port> [mode] [cable] [cache] [smart] [write]   (LIVE alone lists types)";
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"LIVE 4", "Error: usage LIVE <df 0-3> (<type> <port> [mode] | OFF)"},
        {"LIVE X 1 COM3", "Error: usage LIVE <df 0-3> (<type> <port> [mode] | OFF)"},
        {"LIVE 0", longUsage},
        {"LIVE 0 1", longUsage},
        {"LIVE 0 Z COM3", "Error: <type> must be an index from the LIVE list"},
        {"LIVE 0 1 COM3 4", "Error: mode must be 0-3"},
        {"LIVE 0 1 COM3 0 6", "Error: cable must be 0-5 (0 = drive A / IBM PC, 1 = drive B, 2-5 = Shugart)"},
        {"LIVE 0 1 COM3 0 0 2", "Error: cache must be 0 (off) or 1 (on)"},
        {"LIVE 0 1 COM3 0 0 1 x", "Error: smart must be 0 (off) or 1 (on)"},
        {"LIVE 0 1 COM3 0 0 1 1 2",
         "Error: write must be 0 (the machine sees a protected drive) or 1 (it may write to the physical disk)"},
        {"LIVE 0 1 /etc/passwd", "Error: /etc/passwd is not a serial port of this computer (LIVE lists them)"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(console.One("LIVE 1 1 /dev/ttyACM0"),
              "Error: DF1: attach rejected (bad slot, type, port name too long, or the port is already used by "
              "another live slot)");
}

TEST(LiveFloppyCommand, TheListingShowsTypesPortsAndTheFourSlots)
{
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    std::vector<std::string> ports{"COM3", "COM4"};
    std::vector<std::string> types{"DrawBridge", "Greaseweazle"};
    ArHost host;
    host.listBridgeTypes = [&] { return types; };
    host.listBridgePorts = [&] { return ports; };
    host.attachBridgeDrive = [](const ArHost::FloppyBridgeAttach&) { return true; };
    host.getBridgeDriveStatus = [](int drive) {
        ArHost::FloppyBridgeStatus status;
        if (drive == 1) status = {true, false, true, 40, true, true, false, 3, true, true};
        if (drive == 2) status = {true, true, false, -1, false, false, true, 0, true, false};
        if (drive == 3) status = {true, false, false, 0, true, false, false, 0, false, false};
        return status;
    };
    console.Start(&memory, std::move(host));
    std::vector<std::string> rows = console.Run("LIVE");
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[0], "Type  Hardware");
    EXPECT_EQ(rows[2], "0     DrawBridge");
    EXPECT_EQ(rows[3], "1     Greaseweazle");
    EXPECT_EQ(rows[5], "Ports: COM3, COM4");
    EXPECT_EQ(vsl::test::LineColor(console.out[5]), vsl::core::ArColor::Heading);
    EXPECT_EQ(rows[7], "Drive  Backing     Motor  Cyl  Media  Prot  Core  Drift  Write");
    EXPECT_EQ(rows[9], "DF0    file        off    -    no     off   off   0      -");
    EXPECT_EQ(rows[10], "DF1    live drive  on     40   yes    on    off   3      wp");
    EXPECT_EQ(rows[11], "DF2    pending     off    -    no     off   on    0      on");
    EXPECT_EQ(rows[12], "DF3    live drive  off    0    yes    off   off   0      off");
    EXPECT_EQ(rows[14], "Prot = requested, Core = what the emulated machine sees, Drift = frames they");
    EXPECT_EQ(rows[27], "       Wrong cable select fails with \"Failed to find track 0\" after ~0.8 s.");
    EXPECT_EQ(rows[31], "       raw per-track configuration. Turn smart off if a protected disk stops loading.");

    ports.clear();
    rows = console.Run("LIVE");
    EXPECT_EQ(rows[5], "No serial ports found - is the Greaseweazle plugged in?");
    types.clear();
    EXPECT_EQ(console.One("LIVE"), "No FloppyBridge drivers - the loaded core reports no bridge support.");
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("LIVE"), "Error: FloppyBridge unavailable (core older than PuAE 1.36.0?)");
    EXPECT_EQ(bare.One("FLOPPYBRIDGE 0 1 COM3"), "Error: FloppyBridge unavailable (core older than PuAE 1.36.0?)");
}

}  // namespace
