// The tracker session with the test demo's kit and a machine of the test's own (a block and a
// stretch of RAM in a vector): the kit runs only after the user's trust, a push writes every byte
// or none, a disk write keeps the old image and holds edits while it runs.

#include "zevrok/ZevrokSession.h"
#include "app/services/Logger.h"
#include "core/settings/ProfilePath.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/zevrok/ZevrokFixtures.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "tests/zevrok/ZevrokSessionFixture.h"
#include "zevrok/ZevrokActivity.h"
#include "zevrok/ZevrokBin.h"
#include "zevrok/ZevrokDiskWrite.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/ZevrokQuery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;
using vsl::test::ReadText;
using vsl::test::TempFolder;
using vsl::test::WriteText;

using vsl::testing::FakeMachine;
using vsl::testing::UpdateUntil;

const fs::path kAdfs = fs::path(VSL_TESTDATA_DIR) / "adf";

class ZevrokSessionTest : public vsl::testing::DemoProductionTest {
protected:
    std::unique_ptr<ZevrokSession> Open() { return vsl::testing::OpenDemoSession(pack, disk.string(), trusted); }
};

TEST_F(ZevrokSessionTest, AnUntrustedKitRunsNothingUntilTheUserTrustsIt)
{
    // Nothing the document says about trust counts.
    pack->doc["trusted"] = true;
    pack->doc["kitHash"] = ZevrokKitHash((folder / "kit").string(), {});
    auto session = Open();
    EXPECT_EQ(session->GetKitState(), ZevrokSession::KitState::Untrusted);
    EXPECT_EQ(session->KitHash(), ZevrokKitHash((folder / "kit").string(), {}));
    EXPECT_TRUE(session->KitIssues().empty()) << session->KitIssues().front().text;
    session->RequestCheck();
    EXPECT_FALSE(UpdateUntil(
        *session, [&] { return session->Busy() || session->Check().ok; }, 1));
    EXPECT_FALSE(fs::exists(fs::path(session->ScratchDir()) / "check.zevrok")) << "nothing was handed to the kit";
    EXPECT_EQ(session->PushBlockedReason(), "No Zevrok block: the running program has no Zevrok timeline, or has not "
                                            "started it yet.");
    EXPECT_EQ(session->WriteBlockedReason(), "Trust the kit first: it writes the disk.");
    EXPECT_FALSE(session->WriteAdf(""));
    EXPECT_TRUE(trusted.empty());

    session->TrustKit();
    EXPECT_EQ(trusted, std::vector<std::string>{session->KitHash()});
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok; }))
        << "the check never came back: " << (session->CheckIssues().empty() ? "" : session->CheckIssues()[0].text);
    EXPECT_EQ(session->Check().rows.size(), 48u);
    EXPECT_EQ(session->Check().digest, 0x0BADF00Du);

    // Trust is kept by identity: the same kit is ready at once, a changed one is a stranger.
    auto again = Open();
    EXPECT_EQ(again->GetKitState(), ZevrokSession::KitState::Ready);
    WriteText(folder / "kit" / "zevkit.py", ReadText(folder / "kit" / "zevkit.py") + "# changed\n");
    again->LoadKit();
    EXPECT_EQ(again->GetKitState(), ZevrokSession::KitState::Untrusted);
}

// The identity is taken again before every job: a script edited after the trust, while the session
// runs, is never run under the old trust; the banner asks again and only the user's next trust runs it.
TEST_F(ZevrokSessionTest, AKitChangedAfterItsTrustRunsNothingUntilTheUserTrustsItAgain)
{
    auto session = Open();
    session->TrustKit();
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    const std::string first = session->KitHash();
    const uint64_t generation = session->CheckGeneration();

    // The changed script would leave its mark beside the kit if it ran.
    const fs::path mark = folder / "changed_ran";
    WriteText(folder / "kit" / "check.py",
              ReadText(folder / "kit" / "check.py") + "open(" + nlohmann::json(mark.string()).dump() + ", 'w')\n");
    session->RequestCheck();
    EXPECT_TRUE(UpdateUntil(
        *session, [&] { return session->GetKitState() != ZevrokSession::KitState::Ready; }, 20))
        << "the changed kit is still trusted";
    EXPECT_EQ(session->GetKitState(), ZevrokSession::KitState::Untrusted);
    EXPECT_NE(session->KitHash(), first);
    EXPECT_EQ(session->KitHash(), ZevrokKitHash((folder / "kit").string(), {}));
    EXPECT_FALSE(UpdateUntil(
        *session, [&] { return session->Busy(); }, 1))
        << "a job started for the changed kit";
    EXPECT_FALSE(fs::exists(mark)) << "the changed script ran under the old trust";
    EXPECT_EQ(session->CheckGeneration(), generation);
    EXPECT_EQ(session->WriteBlockedReason(), "Trust the kit first: it writes the disk.");
    EXPECT_EQ(trusted, std::vector<std::string>{first});

    // An unchanged kit is not hashed in vain, and its trust holds from job to job.
    session->TrustKit();
    EXPECT_EQ(trusted, (std::vector<std::string>{first, session->KitHash()}));
    ASSERT_TRUE(UpdateUntil(*session, [&] { return fs::exists(mark) && !session->Busy(); }))
        << "the kit trusted again did not run";
    EXPECT_EQ(session->GetKitState(), ZevrokSession::KitState::Ready);
    session->RequestCheck();
    EXPECT_TRUE(UpdateUntil(*session, [&] { return session->CheckGeneration() > generation + 1; }));
    EXPECT_EQ(session->GetKitState(), ZevrokSession::KitState::Ready);
}

// The banner is the kit as it is now, with no job needed to notice: an edit of a trusted kit brings it
// back, the edit put back to the trusted bytes takes it away again. Trust trusts the kit the banner
// shows, taken again at the click: the identity of an edit the banner never showed, or of one undone,
// never reaches the trusted list, and nothing of either edit runs.
TEST_F(ZevrokSessionTest, TheTrustBannerFollowsTheKitAsItIsNowAndTrustAddsOnlyWhatItShows)
{
    auto session = Open();
    session->TrustKit();
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    const std::string first = session->KitHash();
    const fs::path script = folder / "kit" / "check.py";
    const std::string original = ReadText(script);
    // Each edit would leave its own mark beside the kit if it ran.
    const auto edit = [&](const fs::path& mark) {
        WriteText(script, original + "open(" + nlohmann::json(mark.string()).dump() + ", 'w')\n");
        return ZevrokKitHash((folder / "kit").string(), {});
    };
    const fs::path undoneMark = folder / "undone_ran";
    const fs::path unseenMark = folder / "unseen_ran";
    const fs::path shownMark = folder / "shown_ran";
    const auto state = [&] { return session->GetKitState(); };

    const std::string undone = edit(undoneMark);
    ASSERT_TRUE(UpdateUntil(
        *session, [&] { return state() == ZevrokSession::KitState::Untrusted; }, 20))
        << "the edited kit shows no banner";
    EXPECT_EQ(session->KitHash(), undone);
    const uint64_t generation = session->CheckGeneration();
    WriteText(script, original);
    ASSERT_TRUE(UpdateUntil(
        *session, [&] { return state() == ZevrokSession::KitState::Ready; }, 20))
        << "the kit put back to its trusted bytes still shows the banner";
    EXPECT_EQ(session->KitHash(), first);
    EXPECT_EQ(trusted, std::vector<std::string>{first});
    // Trusted again, it checks the song again; the next edit waits for that check to end.
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->CheckGeneration() > generation && !session->Busy(); }));

    // The banner shows one edit; before a frame has looked again, the kit is edited once more. The
    // click trusts nothing and the banner shows the kit as it now is.
    const std::string shown = edit(shownMark);
    ASSERT_TRUE(UpdateUntil(
        *session, [&] { return state() == ZevrokSession::KitState::Untrusted; }, 20));
    EXPECT_EQ(session->KitHash(), shown);
    const std::string unseen = edit(unseenMark);
    ASSERT_NE(unseen, shown);
    session->TrustKit();
    EXPECT_EQ(trusted, std::vector<std::string>{first});
    EXPECT_EQ(state(), ZevrokSession::KitState::Untrusted);
    EXPECT_EQ(session->KitHash(), unseen);
    EXPECT_FALSE(UpdateUntil(
        *session, [&] { return session->Busy(); }, 1))
        << "a job started for a kit nobody trusted";

    // The next click trusts that kit alone, and it runs.
    session->TrustKit();
    EXPECT_EQ(trusted, (std::vector<std::string>{first, unseen}));
    ASSERT_TRUE(UpdateUntil(*session, [&] { return fs::exists(unseenMark) && !session->Busy(); }))
        << "the kit trusted by the click did not run";
    EXPECT_FALSE(fs::exists(undoneMark));
    EXPECT_FALSE(fs::exists(shownMark));
    EXPECT_EQ(state(), ZevrokSession::KitState::Ready);
}

// A job belongs to its document: closing the document ends the job at once with everything its
// command started, also a child in a session of its own (looked up by process id), and a check
// that hangs can be stopped by the user the same way.
TEST_F(ZevrokSessionTest, AJobEndsWithItsDocumentOrTheUsersCancel)
{
    const fs::path pids = folder / "pids";
    WriteText(folder / "kit" / "check.py", "import os, time\n"
                                           "child = os.fork()\n"
                                           "if child == 0:\n"
                                           "    os.setsid()\n"
                                           "    time.sleep(300)\n"
                                           "    os._exit(0)\n"
                                           "open(" +
                                               nlohmann::json(pids.string() + ".tmp").dump() +
                                               ", 'w').write('%d %d' % (os.getpid(), child))\n"
                                               "os.rename(" +
                                               nlohmann::json(pids.string() + ".tmp").dump() + ", " +
                                               nlohmann::json(pids.string()).dump() +
                                               ")\n"
                                               "time.sleep(300)\n");
    const auto gone = [](const std::string& text) {
        const pid_t main = pid_t(std::atol(text.c_str()));
        const pid_t child = pid_t(std::atol(text.c_str() + text.find(' ')));
        return main > 1 && child > 1 && ::kill(main, 0) != 0 && ::kill(child, 0) != 0;
    };
    for (const bool closeDocument : {true, false}) {
        SCOPED_TRACE(closeDocument ? "the document closed" : "Cancel");
        fs::remove(pids);
        auto session = Open();
        session->TrustKit();
        ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Busy() && fs::exists(pids); }));
        EXPECT_GE(session->BusySeconds(), 0.0);
        const std::string started = ReadText(pids);
        EXPECT_FALSE(gone(started));
        if (closeDocument)
            session->SetPack(nullptr, "", "");
        else
            session->CancelJob();
        EXPECT_TRUE(UpdateUntil(
            *session, [&] { return !session->Busy(); }, 30))
            << "the job outlived its end";
        EXPECT_TRUE(gone(started)) << "left running: " << started;
        if (!closeDocument) {
            ASSERT_FALSE(session->CheckIssues().empty());
            EXPECT_EQ(session->CheckIssues()[0].code, "kit.cancelled");
            EXPECT_EQ(session->BusySeconds(), 0.0);
            // The user's Cancel is no failure: nothing blocks, and the check says it was cancelled.
            EXPECT_EQ(session->CheckIssues()[0].level, "info");
            EXPECT_TRUE(session->CheckIssues()[0].blocks.empty());
            EXPECT_TRUE(session->CheckCancelled());
            EXPECT_EQ(session->CheckFailedAt(), "");
        }
    }
}

// A push whose kit hangs ends at its time limit, counted in seconds while it runs; it says so, and
// holds back neither a disk write nor the next push.
TEST_F(ZevrokSessionTest, AJobPastItsTimeLimitHoldsBackNoOtherJob)
{
    WriteText(folder / "kit" / "pack.py", "import time\ntime.sleep(300)\n");
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    auto session = Open();
    FakeMachine machine;
    machine.Attach(*session);
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    EXPECT_EQ(session->WriteBlockedReason(), "");
    session->SetJobTimeoutForTest(1500);
    ASSERT_TRUE(session->Push()) << session->PushBlockedReason();
    EXPECT_TRUE(UpdateUntil(
        *session, [&] { return session->BusySeconds() >= 1.0; }, 30));
    ASSERT_TRUE(UpdateUntil(
        *session, [&] { return !session->Busy(); }, 60));
    EXPECT_EQ(session->PushStatus(), "Push failed: The kit's pack took too long - Stopped after 1 s.");
    const std::vector<ZevrokIssue> issues = session->Issues();
    EXPECT_TRUE(
        std::any_of(issues.begin(), issues.end(), [](const ZevrokIssue& i) { return i.code == "kit.timeout"; }));
    EXPECT_EQ(session->WriteBlockedReason(), "") << "the timed-out push holds back a disk write";
    EXPECT_EQ(session->PushBlockedReason(), "");
    EXPECT_EQ(session->BusySeconds(), 0.0);

    // The next push, cancelled by the user, is neither a failure nor a block.
    session->SetJobTimeoutForTest(120000);
    ASSERT_TRUE(session->Push()) << session->PushBlockedReason();
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Busy(); }));
    session->CancelJob();
    ASSERT_TRUE(UpdateUntil(
        *session, [&] { return !session->Busy(); }, 30));
    EXPECT_EQ(session->PushStatus(), "Push cancelled");
    for (const ZevrokIssue& issue : session->Issues())
        if (issue.code == "kit.cancelled") {
            EXPECT_EQ(issue.level, "info");
        }
    EXPECT_EQ(session->PushBlockedReason(), "");
    EXPECT_EQ(session->WriteBlockedReason(), "");
}

TEST_F(ZevrokSessionTest, APushWritesTheWholeTableAndGenerationOrNothing)
{
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    auto session = Open();
    FakeMachine machine;
    machine.Attach(*session);
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    auto codes = [&] {
        std::vector<std::string> out;
        for (const ZevrokIssue& issue : session->Issues()) out.push_back(issue.code);
        return out;
    };
    EXPECT_EQ(codes(), std::vector<std::string>{"zevrok.song"});
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 0, 777, "step", &error)) << error;
    EXPECT_TRUE(codes().empty()) << "the kit's finding about the document went stale with the edit";
    // Stale, it is still there to be shown as such, until the next check replaces it.
    ASSERT_EQ(session->StaleIssues().size(), 1u);
    EXPECT_EQ(session->StaleIssues()[0].code, "zevrok.song");

    // The generation word lies past the end of RAM: nothing may be written, the arena included.
    machine.block.address = machine.ramEnd - 20;
    const std::vector<uint8_t> before = machine.ram;
    machine.paused = false;
    EXPECT_EQ(session->PushBlockedReason(), "Pause the machine first.");
    machine.paused = true;
    ASSERT_TRUE(session->Push()) << session->PushBlockedReason();
    EXPECT_EQ(session->PushBlockedReason(), "The kit is busy (push).");
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    EXPECT_EQ(session->PushStatus(), "Push refused: The arena could not be written");
    EXPECT_EQ(codes(), std::vector<std::string>{"push.refused"}) << "the program's own refusal stays";
    EXPECT_EQ(machine.writes, 0);
    EXPECT_EQ(machine.ram, before);
    EXPECT_EQ(session->PushBlockedReason(), "") << "a refused push does not block the next";

    machine.block.address = FakeMachine::kBase;
    ASSERT_TRUE(session->Push());
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    EXPECT_EQ(session->PushStatus(), "Pushed 224 bytes, generation 0: the demo takes it up on its next field.");
    EXPECT_EQ(machine.ram[24], 0);
    EXPECT_EQ(machine.ram[25], 0);
    ZevrokBin table;
    ASSERT_TRUE(table.Parse(machine.ram.data() + 0x100, 224, &error)) << error;
    ASSERT_FALSE(table.tracks.empty());
    ASSERT_EQ(table.tracks[0].keys.size(), 1u);
    EXPECT_EQ(table.tracks[0].keys[0].value, 777u);
    EXPECT_EQ(session->PushCount(), 1u);

    // A table one byte longer than the arena is refused with both sizes.
    machine.block.arenaBytes = 223;
    ASSERT_TRUE(session->Push());
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    EXPECT_EQ(session->PushStatus(), "Push refused: The keys do not fit the arena");
    EXPECT_EQ(session->Issues().back().text, "224 bytes; the running disk has room for 223.");

    // Part runs: shown on song frames 10, 11, 13 and 18 in one part and phase are two runs.
    machine.block.version = 4;
    for (uint16_t frame : {10, 11, 13, 18}) {
        machine.block.frame = frame;
        machine.block.shownPart = 0x0201;
        session->OnFrame(frame);
    }
    EXPECT_EQ(session->ShownRuns(), (std::vector<ZevrokSession::PartRun>{{10, 14, 2, 1}, {18, 19, 2, 1}}));
    EXPECT_EQ(session->Fps(), 50);

    // A disk of another build: the proofs say so, and it blocks the push.
    machine.block.manifest = 0x99;
    session->Update();
    const std::vector<ZevrokIssue> proofs = session->ProofIssues();
    ASSERT_EQ(proofs.size(), 1u);
    EXPECT_EQ(proofs[0].code, "proof.stale");
    EXPECT_EQ(proofs[0].text, "The running disk was built from other declarations (manifest 0x00000099) than the "
                              ".zevrok (0x1234ABCD): rebuild the disk, or open the one built with it.");
    EXPECT_EQ(session->PushBlockedReason(), "The running disk and the .zevrok are from different builds.");
}

TEST_F(ZevrokSessionTest, ADiskWriteKeepsTheFirstImageAndHoldsEditsWhileItRuns)
{
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    auto session = Open();
    std::vector<std::string> replaced;
    session->hooks.writeDisk = [&](const std::string& path, const std::vector<uint8_t>& image, std::string& error) {
        replaced.push_back(path);
        return ZevrokReplaceDisk(path, image, error);
    };
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    // A real floppy, since the kit's rebuild (a copy of it) must be one to replace it.
    fs::copy_file(kAdfs / "testffs.adf", disk, fs::copy_options::overwrite_existing);
    const std::string original = ReadText(disk);
    std::string error;
    ASSERT_TRUE(session->SetSampleSetting(2, "8bit", &error)) << error;
    ASSERT_TRUE(session->Save(&error)) << error;
    const std::string saved = ReadText(pack->path);
    EXPECT_FALSE(session->WriteAdf((folder / "other.adf").string())) << "only the open image is replaced";
    ASSERT_TRUE(session->WriteAdf("")) << session->WriteBlockedReason();
    const uint64_t revision = pack->revision;
    const size_t undoDepth = pack->undo.size();
    // Keys, a sample's packing and the auto bar are all held: the new disk is built from what the document keeps.
    const std::string held = "The disk is being written: edits wait until it is done.";
    EXPECT_FALSE(session->SetKey("level", 3, 1, "step", &error));
    EXPECT_EQ(error, held);
    error.clear();
    EXPECT_FALSE(session->SetSampleSetting(3, "4bit", &error));
    EXPECT_EQ(error, held);
    error.clear();
    EXPECT_FALSE(session->SetSampleSetting(2, "auto", &error));
    EXPECT_EQ(error, held);
    error.clear();
    EXPECT_FALSE(session->SetAutoDb(42, "autodb", &error));
    EXPECT_EQ(error, held);
    EXPECT_EQ(pack->revision, revision) << "a held edit changes nothing";
    EXPECT_EQ(pack->undo.size(), undoDepth);
    EXPECT_FALSE(pack->dirty);
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    // Saved again, the file is byte for byte the one before the write, and Python reads the settings of then.
    ASSERT_TRUE(session->Save(&error)) << error;
    EXPECT_EQ(ReadText(pack->path), saved);
    EXPECT_EQ(vsl::testing::CommandOutput("python3 -c 'import json, sys\n"
                                          "m = json.load(open(sys.argv[1])).get(\"music\", {})\n"
                                          "print(m.get(\"samples\"), m.get(\"auto_db\", 30))' " +
                                          pack->path),
              "{'2': '8bit'} 30\n");
    EXPECT_EQ(session->WriteStatus(), "Wrote zevdemo.adf (880K); the old disk is zevdemo.adf.bak.");
    EXPECT_EQ(replaced, std::vector<std::string>{disk.string()});
    EXPECT_EQ(ReadText(folder / "zevdemo.adf.bak"), original);
    EXPECT_TRUE(session->SetKey("level", 3, 1, "step", &error)) << error;

    // The next write keeps the first backup: the image the production had before any rebuild.
    fs::copy_file(kAdfs / "testofs.adf", disk, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(session->WriteAdf(""));
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    EXPECT_EQ(ReadText(disk), ReadText(kAdfs / "testofs.adf")) << session->WriteStatus();
    EXPECT_EQ(ReadText(folder / "zevdemo.adf.bak"), original);

    // A disk name that is a link is not written through.
    fs::create_symlink(folder / "elsewhere.adf", folder / "linked.adf");
    EXPECT_FALSE(ZevrokReplaceDisk((folder / "linked.adf").string(), {1, 2, 3}, error));
    EXPECT_FALSE(fs::exists(folder / "elsewhere.adf"));
}

// The kit's rebuild is taken only when it is a disk of the document's own: one that is not leaves
// the image, the unsaved document and the first backup exactly as they were, and says why.
TEST_F(ZevrokSessionTest, ARebuildThatIsNoDiskOfTheDocumentsOwnReplacesNothing)
{
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    auto session = Open();
    session->hooks.writeDisk = [](const std::string& path, const std::vector<uint8_t>& image, std::string& error) {
        return ZevrokReplaceDisk(path, image, error);
    };
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    fs::copy_file(kAdfs / "testffs.adf", disk, fs::copy_options::overwrite_existing);
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 5, 4242, "step", &error)) << error;
    const std::string image = ReadText(disk), document = ReadText(pack->path);
    const fs::path next = disk.string() + ".next";
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"twelve bytes", "rebuilt-adf!", "the kit's disk is 12 bytes, not a floppy of the 901120 bytes of zevdemo.adf"},
        {"a high-density floppy", ReadText(kAdfs / "testhd.adf"),
         "the kit's disk is 1802240 bytes, not a floppy of the 901120 bytes of zevdemo.adf"},
        {"a floppy of zeros", std::string(901120, '\0'),
         "the kit's disk has no AmigaDOS boot and root block our file system reads"},
        {"a floppy whose root block is gone",
         [&] {
             std::string bytes = image;
             std::fill_n(bytes.begin() + 880 * 512, 512, '\0');
             return bytes;
         }(),
         "the kit's disk has no AmigaDOS boot and root block our file system reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(next, c.bytes);
        ASSERT_TRUE(session->WriteAdf("")) << session->WriteBlockedReason();
        ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
        EXPECT_EQ(session->WriteStatus(),
                  "Write ADF refused: " + c.reason + ". zevdemo.adf was not replaced and the keys were not saved.");
        EXPECT_TRUE(ReadText(disk) == image) << "the image changed";
        EXPECT_EQ(ReadText(pack->path), document) << "the document was saved";
        EXPECT_FALSE(fs::exists(folder / "zevdemo.adf.bak")) << "a refused rebuild made a backup";
        EXPECT_TRUE(pack->dirty) << "the unsaved key must still be asked about";
        bool listed = false;
        for (const ZevrokIssue& issue : session->Issues())
            listed = listed || (issue.code == "kit.rebuild" && issue.text == session->WriteStatus());
        EXPECT_TRUE(listed) << "the refusal is not in the issue list";
    }

    // A disk the file system reads, of the image's own size, is taken, and unadf lists what it holds.
    fs::copy_file(kAdfs / "testofs.adf", next, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(session->WriteAdf(""));
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    EXPECT_EQ(session->WriteStatus(), "Wrote zevdemo.adf (880K); the old disk is zevdemo.adf.bak.");
    EXPECT_TRUE(ReadText(disk) == ReadText(kAdfs / "testofs.adf"));
    EXPECT_TRUE(ReadText(folder / "zevdemo.adf.bak") == image);
    EXPECT_FALSE(pack->dirty);
    if (std::system("command -v unadf >/dev/null") == 0) {
        EXPECT_EQ(vsl::testing::CommandOutput("unadf -l " + disk.string() + " >/dev/null 2>&1; echo $?"), "0\n");
    }
}

// A check that ends well but leaves a report without the played rows is a failed check whose reason
// the issue list gives, never an empty song.
TEST_F(ZevrokSessionTest, ACheckWhoseReportDoesNotReadIsAFailureWithItsReason)
{
    struct Case {
        const char* report;
        const char* reason;
    };
    const Case cases[] = {
        {"{\"issues\": [], \"rows\": [", "The check wrote no report.json, or one that is not JSON."},
        {"[1, 2, 3]", "The check's report.json is not a JSON object."},
        {"{\"issues\": []}", "The check's report.json has no \"rows\" list."},
        {"{\"issues\": [], \"rows\": 48}", "The check's report.json has \"rows\" that is not a list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        WriteText(folder / "kit" / "check.py",
                  std::string("import sys\nopen(sys.argv[-1], 'w').write(") + nlohmann::json(c.report).dump() + ")\n");
        trusted = {ZevrokKitHash((folder / "kit").string(), {})};
        auto session = Open();
        ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->CheckIssues().empty() && !session->Busy(); }));
        EXPECT_FALSE(session->Check().ok);
        EXPECT_EQ(session->CheckFailedAt().size(), 8u) << "no HH:MM:SS of the failure: " << session->CheckFailedAt();
        ASSERT_EQ(session->CheckIssues().size(), 1u);
        const ZevrokIssue& issue = session->CheckIssues()[0];
        EXPECT_EQ(issue.level, "block");
        EXPECT_EQ(issue.code, "kit.report");
        EXPECT_EQ(issue.title, "The kit's check report could not be read");
        EXPECT_EQ(issue.text, c.reason);
        const nlohmann::json listed = ZevrokIssuesJson(*session);
        EXPECT_NE(listed.dump().find(nlohmann::json(c.reason).dump()), std::string::npos) << listed.dump();
    }
}

TEST_F(ZevrokSessionTest, AnAuditionPlaysWhatTheKitMadeAndListeningPlaysTheModuleAsItIs)
{
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    auto session = Open();
    std::vector<std::pair<std::vector<uint8_t>, std::string>> played;
    session->hooks.playModule = [&](const std::vector<uint8_t>& bytes, const std::string& title) {
        played.emplace_back(bytes, title);
    };
    EXPECT_EQ(session->AuditionBlockedReason(), "The .zevrok names no module.");
    std::string module(64, 'm');
    WriteText(folder / "tune.mod", module);
    pack->doc["songs"][0]["module"] = "tune.mod";
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    ASSERT_TRUE(session->Audition(0, -1)) << session->AuditionBlockedReason();
    EXPECT_EQ(session->AuditionStatus(), "Making it...");
    EXPECT_FALSE(session->Audition(5, 0));
    EXPECT_EQ(session->AuditionBlockedReason(), "The kit is busy (audition).");
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    ASSERT_EQ(played.size(), 1u) << session->AuditionStatus();
    EXPECT_EQ(played[0].second, "tune.mod, as the Amiga will play it");
    EXPECT_EQ(std::string(played[0].first.begin(), played[0].first.end()),
              std::string("audition 0 song") + std::string(5, '\0') + module.substr(20));
    ASSERT_TRUE(session->Audition(5, 0));
    ASSERT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].second, "Sample 5 \"\": 8-bit, then 4-bit");
    ASSERT_TRUE(session->ListenOriginal(-1));
    EXPECT_EQ(played.back().first, std::vector<uint8_t>(module.begin(), module.end()));
    EXPECT_EQ(session->AuditionStatus(), "tune.mod, as it is");
    fs::remove(folder / "tune.mod");
    EXPECT_FALSE(session->ListenOriginal(-1));
    EXPECT_EQ(session->AuditionStatus(), "Could not read the module.");

    // A changed packing setting makes the kit check the song again; a key edit does not.
    std::string error;
    const uint64_t checked = session->CheckGeneration();
    ASSERT_TRUE(session->SetKey("level", 2, 5, "step", &error)) << error;
    EXPECT_FALSE(UpdateUntil(
        *session, [&] { return session->Busy(); }, 1))
        << "a key edit started a check";
    EXPECT_FALSE(session->SetSampleSetting(40, "4bit", &error));
    EXPECT_EQ(error, "a module's samples are 1 to 31");
    ASSERT_TRUE(session->SetSampleSetting(3, "4bit", &error)) << error;
    EXPECT_TRUE(UpdateUntil(*session, [&] { return session->CheckGeneration() > checked; }));
}

TEST_F(ZevrokSessionTest, ProbingTheToolsNeverHoldsTheInterface)
{
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    WriteText(folder / "slow", "#!/bin/sh\nsleep 2\n");
    fs::permissions(folder / "slow", fs::perms::owner_all);
    ZevrokSession session;
    session.SetTrustStore(
        [this](const std::string& hash) { return std::count(trusted.begin(), trusted.end(), hash) > 0; },
        [](const std::string&) {});
    const auto start = std::chrono::steady_clock::now();
    session.SetTools({(folder / "slow").string(), ""});
    session.SetPack(pack, "", disk.string());
    session.Update();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(session.ToolsProbed());
    EXPECT_EQ(session.GetKitState(), ZevrokSession::KitState::Ready);
    EXPECT_EQ(session.WriteBlockedReason(), "Vislanto is still asking which Python and tools this computer has.");
    ASSERT_TRUE(UpdateUntil(session, [&] { return session.ToolsProbed(); }));
    ASSERT_EQ(session.KitIssues().size(), 1u);
    EXPECT_EQ(session.KitIssues()[0].title, "Python could not be run");
    ASSERT_TRUE(UpdateUntil(session, [&] { return !session.Busy(); })) << "the check with that Python";
    EXPECT_EQ(session.WriteBlockedReason(), "Python could not be run");
}

TEST_F(ZevrokSessionTest, KeysAndBookmarksGoOnPlayedRowsWithUndo)
{
    auto session = Open();
    std::string error;
    EXPECT_FALSE(session->SetKey("level", 0, 1, "step", &error));
    EXPECT_EQ(error, "Trust the kit to see the song's rows.");
    EXPECT_FALSE(session->CanUndo());
    session->TrustKit();
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    const uint64_t revision = pack->revision;
    for (int tick : {-1, 8}) {
        EXPECT_FALSE(session->SetKey("level", 1, 1, "step", &error, "", tick));
        EXPECT_EQ(error, "the row has 8 ticks");
    }
    EXPECT_FALSE(session->SetKey("level", 48, 1, "step", &error));
    EXPECT_EQ(error, "not a played row");
    EXPECT_EQ(pack->revision, revision) << "a refused edit changes nothing";

    // Keys on the hit at row 4 of sample 1 (rows 4, 8, 12), at distances 0 and 3, go on every other hit.
    ASSERT_TRUE(session->SetKey("level", 4, 10, "linear", &error, "", 7)) << error;
    ASSERT_TRUE(session->SetKey("level", 7, 20, "step", &error)) << error;
    EXPECT_EQ(session->KeyEveryHit("level", 1, 5, &error), 0);
    EXPECT_EQ(error, "Select a key on a row that triggers the sample: it is the pattern.");
    EXPECT_EQ(session->KeyEveryHit("level", 1, 4, &error), 4) << "rows 8, 11, 12 and 15";
    std::vector<int> rows;
    for (const ZevrokKey& key : session->HostKeys(0)) rows.push_back(key.row);
    EXPECT_EQ(rows, (std::vector<int>{4, 7, 8, 11, 12, 15}));
    EXPECT_EQ(session->HostKeys(0).front().frac, 7 * 256 / 8) << "tick 7 of 8";
    EXPECT_TRUE(session->Undo());
    EXPECT_TRUE(session->Redo());

    for (int slot : {1, 2, 4}) ASSERT_TRUE(session->SetBookmark(slot * 3, slot, "b", &error)) << error;
    EXPECT_EQ(session->FreeBookmarkSlot(), 3);
    ASSERT_TRUE(session->ToggleBookmark(20, &error)) << error;
    EXPECT_EQ(session->BookmarkSlotRow(3), 20);
    EXPECT_EQ(session->BookmarkSlotRow(0), -1);
    EXPECT_EQ(session->BookmarkSlotRow(10), -1);
    ASSERT_TRUE(session->ToggleBookmark(20, &error));
    EXPECT_EQ(session->BookmarkAt(20), nullptr);
    // Since the last save (the document as loaded): six keys added on "level", nothing else.
    EXPECT_EQ(session->ChangeCounts(), (std::array<int, 3>{6, 0, 0}));
    EXPECT_EQ(session->Changes(0).count({4, 224}), 1u) << "tick 7 of 8 is place 224";
    EXPECT_TRUE(session->Save(&error)) << error;
    EXPECT_EQ(session->ChangeCounts(), (std::array<int, 3>{0, 0, 0}));
    ASSERT_TRUE(session->SetKey("level", 7, 21, "step", &error)) << error;
    ASSERT_TRUE(session->DeleteKey("level", 8, 7, "", &error)) << "the copy of the tick-7 key";
    EXPECT_EQ(session->ChangeCounts(), (std::array<int, 3>{0, 1, 1}));
    EXPECT_EQ(session->Changes(0).at({7, 0}).oldValue, 20);
    ASSERT_TRUE(session->SetKey("level", 7, 20, "step", &error)) << error;
    EXPECT_EQ(session->ChangeCounts(), (std::array<int, 3>{0, 0, 1})) << "changed back, not a change";
}

TEST(ZevrokActivityTest, MarksRowsAndGroupsOnceAndReadsBackOnlyItsOwnSong)
{
    ZevrokActivity activity;
    activity.SetSong(0x0BADF00D, 40);
    const uint64_t start = activity.revision;
    activity.Mark(5, 0b101 | 1u << 31, {"a", "b", "c"});
    EXPECT_EQ(activity.revision, start + 1);
    activity.Mark(5, 0b101, {"a", "b", "c"});
    activity.Mark(40, 1, {"a"});
    EXPECT_EQ(activity.revision, start + 1) << "nothing new";
    EXPECT_EQ(activity.GroupNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(activity.At("a", 5), ZevrokActivity::Enabled);
    EXPECT_EQ(activity.At("b", 5), ZevrokActivity::NotEnabled);
    EXPECT_EQ(activity.At("a", 6), ZevrokActivity::NotSeen);
    EXPECT_EQ(ZevrokActivity::SpansOf({1, 1, 0, 1}), (std::vector<ZevrokActivity::Span>{{0, 1}, {3, 3}}));

    const nlohmann::json good = nlohmann::json::parse(
        R"({"song": "0x0badf00d", "rows": 40, "seen": [[0, 4], [3, 6]], "groups": {"g": [[1, 2]]}})");
    struct Case {
        const char* change;
        bool loads;
    };
    for (const Case& c :
         {Case{R"({"song": "0x0BADF00D"})", false}, Case{R"({"rows": 39})", false},
          Case{R"({"seen": [[3, 2]]})", false}, Case{R"({"seen": [[0, 40]]})", false},
          Case{R"({"groups": {"g": "x"}})", false}, Case{R"({"groups": null})", true}, Case{"{}", true}}) {
        nlohmann::json entry = good;
        entry.merge_patch(nlohmann::json::parse(c.change));
        ZevrokActivity read = activity;
        EXPECT_EQ(read.FromJson(entry, 0x0BADF00D, 40), c.loads) << c.change;
        if (!c.loads) {
            EXPECT_EQ(read.ToJson(), activity.ToJson()) << "a refused entry changes nothing: " << c.change;
        }
    }
    ASSERT_TRUE(activity.FromJson(good, 0x0BADF00D, 40));
    EXPECT_EQ(activity.seenCount, 7) << "overlapping spans count each row once";
    activity.SetSong(0x0BADF00D, -3);
    activity.Mark(0, 1, {"a"});
    EXPECT_EQ(activity.seenCount, 0);
}

TEST_F(ZevrokSessionTest, TheActivityFileKeepsEveryDocumentsLineAndIsNotReplacedWhenUnreadable)
{
    const fs::path profile = folder / "profile";
    const fs::path file = profile / "zevrok_activity.json";
    WriteText(file, "{\"/other.zevrok\": {\"rows\": 3, \"song\": \"0x00000001\", \"seen\": [[0, 2]], \"groups\": {}}}");
    trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
    auto session = Open();
    EXPECT_EQ(session->ActivityPath(), file.string());
    FakeMachine machine;
    machine.Attach(*session);
    ASSERT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    for (int row = 0; row < 10; ++row) {
        machine.block.row = uint16_t(row);
        machine.block.enabledGroups = 1;
        session->OnFrame(uint64_t(row));
    }
    machine.block.row = 20;
    machine.block.enabledGroups = 3;
    session->OnFrame(20);
    session->SaveActivity();
    // The file as its description has it, written by Python from the rows the demo showed.
    const std::string expected = vsl::testing::CommandOutput(
        "python3 -c 'import json, sys\n"
        "e = {\"/other.zevrok\": {\"rows\": 3, \"song\": \"0x00000001\", \"seen\": [[0, 2]], \"groups\": {}},\n"
        "     sys.argv[1]: {\"song\": \"0x0badf00d\", \"rows\": 48, \"seen\": [[0, 9], [20, 20]],\n"
        "                  \"groups\": {\"g0\": [[0, 9], [20, 20]], \"g1\": [[20, 20]]}}}\n"
        "print(\"{\" + \",\".join(\"\\n  \" + json.dumps(k) + \": \" + json.dumps(e[k], separators=(\",\", \":\"), "
        "sort_keys=True) for k in sorted(e)) + \"\\n}\")' " +
        pack->path);
    EXPECT_EQ(ReadText(file), expected);

    // Something that does not read as the activity file stays as it is, whatever is marked since.
    WriteText(file, "kept by hand");
    std::vector<std::string> warnings;
    Logger::SetCallback([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Warning) warnings.push_back(text);
    });
    machine.block.row = 30;
    session->OnFrame(30);
    session->SaveActivity();
    Logger::SetCallback({});
    EXPECT_EQ(ReadText(file), "kept by hand");
    EXPECT_EQ(warnings, std::vector<std::string>{"Zevrok: " + file.string() +
                                                 " could not be read, so the activity is not saved over it"});

    // A later session finds the rows that were saved.
    WriteText(file, expected);
    session.reset();
    auto again = Open();
    ASSERT_TRUE(UpdateUntil(*again, [&] { return again->Check().ok && !again->Busy(); }));
    EXPECT_EQ(again->Activity().seenCount, 11);
    EXPECT_EQ(again->Activity().At("g1", 20), ZevrokActivity::Enabled);
}

}  // namespace
