// The tracker session against the test demo running on the built-in core under AROS, with the test
// demo's kit: a pushed key changes the value the demo prints on its serial port from the next frame,
// a row breakpoint stops the machine on the row (its serial line says which row it reached), an
// injected music restarts the song at the current row, and a written disk keeps the old image as
// .bak, lists with unadf and boots to the same demo. The voice the demo plays lights its meter on the
// frame its serial line says the note starts, and key, event and cut breakpoints stop the machine on the
// frame the demo's own lines name.

#include "console/ArCommandInterpreter.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/LogSnapshots.h"
#include "core/debug/ZevrokMachineReader.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "ui/emulator/PerfOverlayRows.h"
#include "zevrok/ZevrokDiskWrite.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/ZevrokQuery.h"
#include "zevrok/ZevrokSession.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;
using namespace vsl::core;

const std::string kLiveCore = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kLivePrograms = VSL_ZEVROK_PROGRAMS;

struct FrameLine {
    uint32_t frame = 0, row = 0, level = 0;
};

class ZevrokLiveDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kLivePrograms, {"zevdemo"}); !missing.empty())
            GTEST_SKIP() << missing;
        std::filesystem::create_directories(folder / "profile");
        SetProfileFolder(folder / "profile");
        pack = vsl::testing::MakeDemoProduction(folder.Path());
        ASSERT_TRUE(pack);
        std::string error;
        image = vsl::testing::MakeProgramDisk(kLivePrograms, "zevdemo", error);
        ASSERT_FALSE(image.empty()) << error;
        disk = folder / "zevdemo.adf";
        ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    }

    void TearDown() override
    {
        session.reset();
        SetProfileFolder({});
    }

    void Boot(const std::vector<uint8_t>& bytes)
    {
        lines.clear();
        frameLines.clear();
        started = false;
        emu = std::make_unique<AmigaEmulator>();
        emu->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        emu->SetOnSerialLine([this](const std::string& line) { Read(line); });
        ASSERT_TRUE(emu->LoadCore(kLiveCore));
        emu->SetOrlimarDebugSupport(true);
        ASSERT_TRUE(emu->LoadADF(bytes, "adf"));
        for (int i = 0; i < 6000 && !started; ++i) Step();
        ASSERT_TRUE(started) << "the demo never started; last line: " << (lines.empty() ? "" : lines.back());
    }

    void Read(const std::string& line)
    {
        static const std::regex kFrame("zevdemo: F ([0-9A-F]{4}) R ([0-9A-F]{4}) X [0-9A-F]{4} G [0-9A-F]{8} "
                                       "V ([0-9A-F]{8}) .*");
        lines.push_back(line);
        started = started || line.rfind("zevdemo: block ", 0) == 0;
        std::smatch m;
        if (std::regex_match(line, m, kFrame))
            frameLines.push_back({uint32_t(std::stoul(m[1], nullptr, 16)), uint32_t(std::stoul(m[2], nullptr, 16)),
                                  uint32_t(std::stoul(m[3], nullptr, 16))});
    }

    // One emulated frame, then the application's per-frame call.
    void Step()
    {
        emu->StepOneFrame(false);
        ++frame;
        current = reader.Block(*emu);
        if (!session) return;
        session->NoteMachineRun(emu->GetFrameSession(), reader.RegisteredAddress());
        session->OnFrame(frame);
    }

    // Runs frames until the session stops the machine; false when it did not within `frames`.
    bool RunUntilStopped(int frames)
    {
        paused = false;
        stop = false;
        for (int i = 0; i < frames && !stop; ++i) Step();
        paused = true;
        return stop;
    }

    void OpenSession()
    {
        session = std::make_unique<ZevrokSession>();
        trusted = {ZevrokKitHash((folder / "kit").string(), {})};
        session->SetTrustStore(
            [this](const std::string& h) { return std::count(trusted.begin(), trusted.end(), h) > 0; },
            [](const std::string&) {});
        ZevrokSession::Hooks& hooks = session->hooks;
        hooks.getBlock = [this] { return emu ? &current : nullptr; };
        hooks.isPaused = [this] { return paused; };
        hooks.isRam = [this](uint32_t address, uint64_t count) { return Ram(address, count) != nullptr; };
        hooks.writeMemory = [this](uint32_t address, const uint8_t* bytes, uint64_t count) {
            return Ram(address, count) != nullptr && emu->WriteMemory(address, bytes, count);
        };
        hooks.breakAfter = [this](int frames) { stop = stop || frames <= 0; };
        hooks.writeDisk = [](const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
            return ZevrokReplaceDisk(path, bytes, error);
        };
        session->SetTools({"python3", ""});
        session->SetPack(pack, "", disk.string());
        ASSERT_TRUE(UpdateUntil([this] { return session->Check().ok && !session->Busy() && session->ToolsProbed(); }))
            << "no check: " << (session->CheckIssues().empty() ? "" : session->CheckIssues()[0].text);
    }

    // The machine's RAM at [address, address + count), or null when one writable region does not hold it.
    const uint8_t* Ram(uint32_t address, uint64_t count) const
    {
        for (const AmigaEmulator::MemoryRegion& r : emu->GetMemoryRegions())
            if (r.host != nullptr && r.writable && address >= r.base &&
                uint64_t(address) + count <= uint64_t(r.base) + r.size)
                return r.host + (address - r.base);
        return nullptr;
    }

    // The session's interface-frame update, with the machine paused, until the condition holds.
    bool UpdateUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            session->Update();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string LastLine() const { return lines.empty() ? std::string() : lines.back(); }
    std::string LastFrameLine() const
    {
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].rfind("zevdemo: F ", 0) == 0) return lines[i];
        return std::string();
    }

    vsl::test::TempFolder folder;
    std::shared_ptr<ZevrokPack> pack;
    std::vector<uint8_t> image;
    fs::path disk;
    std::unique_ptr<AmigaEmulator> emu;
    ZevrokMachineReader reader;
    ZevrokBlockState current;
    std::unique_ptr<ZevrokSession> session;
    std::vector<std::string> trusted;
    std::vector<std::string> lines;
    std::vector<FrameLine> frameLines;
    uint64_t frame = 0;
    bool started = false, paused = true, stop = false;
};

TEST_F(ZevrokLiveDemoTest, PushRowBreakpointAndInjectionAsTheDemoPrintsThem)
{
    Boot(image);
    for (int i = 0; i < 20; ++i) Step();
    OpenSession();
    ASSERT_TRUE(current.found) << "no block; last line: " << LastLine();

    // Push: the key is set in the document, packed by the kit and written into the paused demo.
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 0, 777, "step", &error)) << error;
    ASSERT_TRUE(session->Push()) << session->PushBlockedReason();
    ASSERT_TRUE(UpdateUntil([this] { return !session->Busy(); }));
    ASSERT_EQ(session->PushStatus().rfind("Pushed 224 bytes, generation 1", 0), 0u) << session->PushStatus();
    ASSERT_FALSE(frameLines.empty());
    EXPECT_NE(frameLines.back().level, 777u) << "the demo's own key table before the push";
    const size_t before = frameLines.size();
    for (int i = 0; i < 12; ++i) Step();
    ASSERT_GT(frameLines.size(), before) << "the demo printed nothing; last line: " << LastLine();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "zevdemo: took generation 0001"), lines.end());
    for (size_t i = before; i < frameLines.size(); ++i)
        EXPECT_EQ(frameLines[i].level, 777u) << "song frame " << frameLines[i].frame << ": every frame after the push";
    EXPECT_EQ(current.seen, 1) << "the player took generation 1";

    // A row breakpoint stops the machine on the first frame of the row, as the demo's own line says.
    ASSERT_TRUE(session->SetRowBreak(30, true));
    ASSERT_TRUE(RunUntilStopped(800)) << "never stopped; last line: " << LastLine();
    EXPECT_EQ(session->BreakKind(), "row");
    EXPECT_EQ(session->BreakRow(), 30);
    EXPECT_EQ(session->BreakName(), "00:30");
    ASSERT_FALSE(frameLines.empty());
    EXPECT_EQ(frameLines.back().row, 30u) << LastLine();
    EXPECT_EQ(frameLines.back().frame, 30u * 8) << LastLine();
    session->ClearBreaks();

    // The proofs over the frames recorded since the push. The event key on row 7 (tick 4) fired on its
    // moment, the one on row 15 lies where the demo has the group off and never fired, the one on row
    // 33 is past the record; the cut was ready 10 frames before its key and made 2 frames early.
    const std::vector<ZevrokSession::EventProof> events = session->Events();
    ASSERT_EQ(events.size(), 5u) << "four on \"flash\", one on the director";
    EXPECT_EQ(events[4].track, 4);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(events[0].firedFrame, 24);
    EXPECT_EQ(events[1].status, 1);
    EXPECT_EQ(events[1].firedFrame, 60);
    EXPECT_EQ(events[1].late, 0);
    EXPECT_EQ(events[2].status, 3) << "missed";
    EXPECT_EQ(events[3].status, 0) << "not known yet";
    const std::vector<ZevrokSession::CutProof> cuts = session->Cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].name, "opening");
    EXPECT_EQ(cuts[0].keyedFrame, 20);
    EXPECT_EQ(cuts[0].readyFrame, 10);
    EXPECT_EQ(cuts[0].margin, 10);
    EXPECT_EQ(cuts[0].late, 0);
    // The pushed track plays the host's value on every frame; "drift" plays the demo's own keys.
    const std::map<int, int> divergence = session->Divergence();
    EXPECT_EQ(divergence.count(0), 0u);
    ASSERT_EQ(divergence.count(1), 1u);
    EXPECT_GT(divergence.at(1), 100);
    std::vector<std::string> proofCodes;
    for (const ZevrokIssue& issue : session->ProofIssues()) proofCodes.push_back(issue.code);
    // Missed: "flash" on row 15 and the director's key, which this demo plays as a cut, not an event.
    EXPECT_EQ(proofCodes,
              (std::vector<std::string>{"proof.missed", "proof.missed", "proof.cut_margin", "proof.divergence"}));
    ASSERT_EQ(proofCodes.size(), 4u);
    EXPECT_EQ(session->ProofIssues()[2].text, "Its part was ready only 10 frame(s) before the key. A real drive loads "
                                              "at another speed; a thin margin is how a cut becomes late.");

    // Injection at the row the demo stands on, three frames into it: the player restarts its song at
    // the row's start with the new music.
    paused = false;
    for (int i = 0; i < 3; ++i) Step();
    paused = true;
    ASSERT_EQ(frameLines.back().frame, 30u * 8 + 3) << LastLine();
    session->Update();
    ASSERT_EQ(session->InjectBlockedReason(), "");
    ASSERT_TRUE(session->Inject(""));
    ASSERT_TRUE(UpdateUntil([this] { return !session->Busy(); }));
    EXPECT_EQ(session->InjectStatus(),
              "Injected 64 bytes of music at position 0 row 30 (played row 30): the player reseats when it runs.");
    EXPECT_TRUE(session->InjectPending());
    EXPECT_EQ(session->InjectBlockedReason(), "The last injection has not been taken up yet: unpause.");
    const size_t injected = lines.size();
    paused = false;
    for (int i = 0; i < 4; ++i) Step();
    paused = true;
    const std::vector<std::string> after(lines.begin() + long(injected), lines.end());
    ASSERT_GE(after.size(), 2u) << LastLine();
    EXPECT_EQ(after[0], "zevdemo: reseat row 001E music C0FFEE00 error 0000");
    EXPECT_EQ(after[1].rfind("zevdemo: F 00F0 R 001E ", 0), 0u)
        << "playback restarts at the row's first frame: " << after[1];
    session->Update();
    EXPECT_FALSE(session->InjectPending());
    EXPECT_EQ(session->InjectStatus(), "Reseated at played row 30.");
}

TEST_F(ZevrokLiveDemoTest, AWrittenDiskKeepsTheOldImageListsAndBootsToTheSameDemo)
{
    emu.reset();
    OpenSession();
    ASSERT_TRUE(session->WriteAdf("")) << session->WriteBlockedReason();
    ASSERT_TRUE(UpdateUntil([this] { return !session->Busy(); }));
    EXPECT_EQ(session->WriteStatus(), "Wrote zevdemo.adf (880K); the old disk is zevdemo.adf.bak.");
    EXPECT_EQ(vsl::testing::ReadFile(folder / "zevdemo.adf.bak"), image);
    const std::string listing = vsl::testing::CommandOutput("unadf -r -l " + disk.string() + " 2>&1");
    EXPECT_NE(listing.find("zevdemo"), std::string::npos) << listing;
    EXPECT_NE(listing.find("startup-sequence"), std::string::npos) << listing;
    const std::vector<uint8_t> written = vsl::testing::ReadFile(disk);
    ASSERT_EQ(written.size(), 901120u);
    Boot(written);
    for (int i = 0; i < 10; ++i) Step();
    ASSERT_FALSE(frameLines.empty()) << LastLine();
    EXPECT_TRUE(reader.Block(*emu).found);
}

// The demo's song plays voice 0 on rows 4, 8 and 12 and quiets it on row 16, and says so. The meters
// follow Paula as the console reads it: the frame a note starts, voice 0 flashes at full volume and
// its AUD0LC is the one the demo printed; the flash fades by 0.7 with each emulated frame after it,
// also where an interface frame comes only after several emulated ones (as on a late host); between
// the notes it stays lit by its volume; after the quiet it fades out; the other three voices never
// light.
TEST_F(ZevrokLiveDemoTest, TheVoiceTheDemoPlaysLightsItsMeterOnTheFrameTheNoteStarts)
{
    Boot(image);
    OpenSession();
    ASSERT_TRUE(current.found) << "no block; last line: " << LastLine();
    const auto paula = [this] {
        vsl::core::Custom custom;
        if (!emu->GetCustomRegisters(custom)) return PaulaStateSnapshot{};
        return LogSnapshots::MakePaulaState(custom, 15);
    };
    session->hooks.paulaState = paula;
    static const std::regex kPlays("zevdemo: voice 0 plays sample 1 at row ([0-9A-F]{4}) from ([0-9A-F]{8})");
    static const std::regex kQuiet("zevdemo: voice 0 quiet at row ([0-9A-F]{4})");
    size_t read = lines.size();
    // Emulated frames between two interface frames: one, then five (a host at a tenth of its rate).
    for (const int batch : {1, 5}) {
        SCOPED_TRACE(std::to_string(batch) + " emulated frame(s) an interface frame");
        int notes = 0, quiets = 0, between = 0;
        std::set<uint32_t> locations;
        // The flash as the demo's lines time it: 1 on the demo frame a note's line comes, 0.7 times
        // less with each frame line after.
        float flash = 0;
        for (int i = 0; i < 1000 && quiets < 2; ++i) {
            bool noted = false, quieted = false;
            uint32_t location = 0;
            for (int step = 0; step < batch; ++step) {
                Step();
                for (; read < lines.size(); ++read) {
                    std::smatch m;
                    if (lines[read].rfind("zevdemo: F ", 0) == 0) {
                        flash *= 0.7f;
                    } else if (std::regex_match(lines[read], m, kPlays)) {
                        noted = true;
                        ++notes;
                        flash = 1;
                        location = uint32_t(std::stoul(m[2], nullptr, 16));
                        locations.insert(location);
                    } else if (std::regex_match(lines[read], m, kQuiet)) {
                        noted = quieted = true;
                        ++quiets;
                        EXPECT_FALSE(paula().channels[0].dmaOn);
                    }
                }
            }
            session->Update();
            const std::array<ZevrokVoiceMeter, 4> meters = session->VoiceMeters();
            for (size_t v = 1; v < 4; ++v) EXPECT_EQ(meters[v].Lit(), 0.0f) << "voice " << v;
            // Within one demo frame of it: the meter reads the block when the machine's frame ends,
            // a little after or before the demo's line of that frame.
            if (notes > 0) {
                EXPECT_LE(meters[0].flash, flash / 0.7f * 1.001f) << LastFrameLine();
                EXPECT_GE(meters[0].flash, flash * 0.7f * 0.999f) << LastFrameLine();
            }
            if (location != 0) {
                EXPECT_EQ(paula().channels[0].location, location);
                EXPECT_TRUE(paula().channels[0].dmaOn);
                EXPECT_EQ(meters[0].level, 1.0f) << "volume 64: " << LastFrameLine();
            }
            if (quieted) {
                EXPECT_EQ(meters[0].level, 0.0f) << LastFrameLine();
                EXPECT_LT(meters[0].flash, 0.7f * 0.7f) << "no note starts on the quiet row";
            }
            if (noted || frameLines.empty()) continue;
            const uint32_t row = frameLines.back().row;
            if (row >= 5 && row < 16) {
                ++between;
                EXPECT_GE(meters[0].Lit(), 0.6f) << "row " << row << ": the note still plays";
            } else if (row >= 18 || row < 4) {
                EXPECT_EQ(meters[0].level, 0.0f) << "row " << row << ": the voice is quiet";
                EXPECT_LT(meters[0].Lit(), 0.02f) << "row " << row << ": the voice is quiet";
            }
        }
        EXPECT_GE(notes, 3) << LastLine();
        EXPECT_EQ(quiets, 2) << LastLine();
        EXPECT_GT(between, 50 / batch);
        EXPECT_EQ(locations.size(), 2u) << "the notes alternate between the sample's two copies";
    }
}

// Key, event and cut breakpoints on the running demo: each stops the machine on the frame the demo's
// own serial lines name (the key's row with the pushed value, the event it fired, the cut it made
// ready or made), and names itself.
TEST_F(ZevrokLiveDemoTest, KeyEventAndCutBreakpointsStopOnTheFramesTheDemoNames)
{
    Boot(image);
    OpenSession();
    ASSERT_TRUE(current.found) << "no block; last line: " << LastLine();
    ASSERT_LT(current.frame, 10) << "the cut is made once, on frames 10 and 18 of the first pass";
    const auto printed = [this](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };

    // Cut 0 ready, then made: each on the frame the demo says it wrote its entry.
    session->SetCutBreak(0, true, true);
    ASSERT_TRUE(RunUntilStopped(400)) << "never stopped; last line: " << LastLine();
    EXPECT_EQ(session->BreakKind(), "cut ready");
    EXPECT_EQ(session->BreakName(), "opening");
    EXPECT_TRUE(printed("zevdemo: cut 0000 ready at row 0002 frame 000A")) << LastLine();
    EXPECT_EQ(frameLines.back().frame, 10u) << LastLine();
    EXPECT_EQ(session->BreakRow(), 2);
    session->ClearBreaks();
    session->SetCutBreak(0, false, true);
    ASSERT_TRUE(RunUntilStopped(400)) << "never stopped; last line: " << LastLine();
    EXPECT_EQ(session->BreakKind(), "cut");
    EXPECT_TRUE(printed("zevdemo: cut 0000 made at row 0003 frame 0012")) << LastLine();
    EXPECT_EQ(frameLines.back().frame, 18u) << LastLine();
    EXPECT_EQ(session->BreakRow(), 3);
    session->ClearBreaks();

    // An event breakpoint for the value 3 of "flash": the demo fires it on row 7, tick 4 (frame 60).
    session->SetEventBreak(3, 3, true);
    ASSERT_TRUE(RunUntilStopped(800)) << "never stopped; last line: " << LastLine();
    EXPECT_EQ(session->BreakKind(), "event");
    EXPECT_EQ(session->BreakName(), "flash");
    EXPECT_EQ(session->BreakRow(), 7);
    const std::string fired = LastFrameLine();
    EXPECT_NE(fired.find(" E 0003/0007/003C"), std::string::npos) << fired;
    session->ClearBreaks();

    // A key on "level" at row 20, pushed; a key breakpoint on the track stops on the row's first frame,
    // the frame the demo first plays the key's value.
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 20, 4242, "step", &error)) << error;
    session->Update();
    ASSERT_TRUE(session->Push()) << session->PushBlockedReason();
    ASSERT_TRUE(UpdateUntil([this] { return !session->Busy(); }));
    ASSERT_EQ(session->PushStatus().rfind("Pushed ", 0), 0u) << session->PushStatus();
    session->SetKeyBreak(0, true);
    ASSERT_TRUE(RunUntilStopped(800)) << "never stopped; last line: " << LastLine();
    EXPECT_EQ(session->BreakKind(), "key");
    EXPECT_EQ(session->BreakName(), "level");
    EXPECT_EQ(session->BreakRow(), 20);
    EXPECT_EQ(frameLines.back().frame, 20u * 8) << LastLine();
    EXPECT_EQ(frameLines.back().level, 4242u) << LastLine();
    ASSERT_GE(frameLines.size(), 2u);
    EXPECT_NE(frameLines[frameLines.size() - 2].level, 4242u) << "the frame before the row played the old value";
    EXPECT_EQ(session->BreakCount(), 4u);
}

// A reset reboots the demo: a hard one finds its block at the same address again, a warm one a few
// bytes on. Either way the record of the run before (the played frames and the machine frames they
// were seen on) is gone, so the tracker holds only what the new run played, as the demo's serial
// lines count it.
TEST_F(ZevrokLiveDemoTest, AResetBeginsTheRecordAgainWhenTheDemoRestarts)
{
    Boot(image);
    OpenSession();
    for (const bool hard : {true, false, true}) {
        SCOPED_TRACE(hard ? "hard reset" : "warm reset");
        for (int i = 0; i < 250; ++i) Step();
        ASSERT_FALSE(session->FrameMap().empty()) << LastLine();
        const uint32_t reached = session->FrameMap().rbegin()->first;
        ASSERT_GT(reached, 150u) << "the song played too little before the reset to tell the runs apart";
        const uint32_t address = session->Block().address;

        if (hard)
            emu->HardReset();
        else
            ASSERT_TRUE(emu->Reset());
        const uint64_t resetAt = frame;
        started = false;
        for (int i = 0; i < 6000 && !started; ++i) Step();
        ASSERT_TRUE(started) << "the demo did not start again; last line: " << LastLine();
        const size_t printedBefore = frameLines.size();
        for (int i = 0; i < 40; ++i) Step();
        ASSERT_GT(frameLines.size(), printedBefore) << LastLine();
        ASSERT_TRUE(session->Block().found);
        if (hard) {
            EXPECT_EQ(session->Block().address, address) << "the block moved, so this run does not tell";
        }
        const uint32_t printed = frameLines.back().frame;
        ASSERT_LT(printed, reached) << "the new run reached the old one's frames";
        EXPECT_NEAR(double(session->Block().frame), double(printed), 3.0) << "the block is not the demo's";

        ASSERT_FALSE(session->FrameMap().empty());
        EXPECT_LE(session->FrameMap().rbegin()->first, session->Block().frame)
            << "a frame the new run has not played is recorded";
        for (const auto& [songFrame, machineFrame] : session->FrameMap())
            EXPECT_GT(machineFrame, resetAt) << "song frame " << songFrame << " was seen before the reset";
        ASSERT_FALSE(session->Samples().empty());
        EXPECT_LE(session->Samples().rbegin()->first, session->Block().frame);
    }
}

// The assistant's tools and the console's ZEV lines on the running demo: the status tool reads the
// value the demo prints, a key set by a tool and pushed (and then one typed in the console) is what
// the demo prints from the next frame on, and the profile tool reads the figures the demo prints when
// a measuring window completes.
TEST_F(ZevrokLiveDemoTest, ToolsAndConsoleLinesChangeWhatTheDemoPlaysAndReadItsProfile)
{
    Boot(image);
    for (int i = 0; i < 20; ++i) Step();
    OpenSession();
    ASSERT_TRUE(current.found) << "no block; last line: " << LastLine();
    const bool privateBefore = PrivateFeaturesFlag();
    PrivateFeaturesFlag() = true;
    McpHost host;
    host.getZevrokSession = [this] { return session.get(); };
    host.getZevrokSnapshot = [this] {
        ZevrokSnapshot snapshot;
        snapshot.block = current;
        snapshot.pack = pack;
        snapshot.diskPath = disk.string();
        return snapshot;
    };
    host.getDroskProfileStats = [this] { return reader.Profile(*emu); };
    host.getZevrokMemory = [this] { return reader.Memory(*emu); };
    McpToolHandler tools(std::move(host));
    using Json = nlohmann::json;

    const Json status = tools.Handle("get_zevrok", Json::object());
    ASSERT_EQ(status["block"]["present"], true) << status;
    EXPECT_EQ(status["manifestMatch"], true);
    ASSERT_FALSE(frameLines.empty());
    EXPECT_EQ(uint32_t(status["tracks"][0]["value"].get<int32_t>()), frameLines.back().level) << LastLine();
    EXPECT_EQ(status["tracks"][0]["name"], "level");
    // The memory tool reads the engine's map where the demo said it keeps it, with the demo's own entries.
    const auto printedAt = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("zevdemo: block ", 0) == 0; });
    ASSERT_NE(printedAt, lines.end());
    const Json memoryMap = tools.Handle("get_zevrok_memory", Json::object());
    ASSERT_EQ(memoryMap["present"], true) << memoryMap;
    EXPECT_EQ(memoryMap["table"]["address"], printedAt->substr(28, 8)) << *printedAt;
    EXPECT_EQ(memoryMap["table"]["count"], 3);
    std::vector<std::string> allocations;
    for (const Json& entry : memoryMap["allocations"]) allocations.push_back(entry["name"]);
    std::sort(allocations.begin(), allocations.end());
    EXPECT_EQ(allocations, (std::vector<std::string>{"key table", "tracker block", "values"}));
    EXPECT_EQ(tools.Handle("get_zevrok_memory", Json{{"region", "CHIP"}})["allocations"], Json::array());

    // A key by the tool, pushed by the tool: the demo plays it from the frame after.
    const auto pushAndRun = [&](const std::function<void()>& push) {
        push();
        EXPECT_TRUE(UpdateUntil([this] { return !session->Busy(); }));
        const size_t before = frameLines.size();
        paused = false;
        for (int i = 0; i < 10; ++i) Step();
        paused = true;
        std::vector<uint32_t> levels;
        for (size_t i = before + 1; i < frameLines.size(); ++i) levels.push_back(frameLines[i].level);
        return levels;
    };
    const Json set = tools.Handle("set_zevrok_key", Json{{"track", "level"}, {"place", "00:00"}, {"value", 4242}});
    ASSERT_EQ(set["set"], true) << set;
    std::vector<uint32_t> levels = pushAndRun([&] {
        const Json pushed = tools.Handle("push_zevrok", Json::object());
        EXPECT_EQ(pushed["started"], true) << pushed;
    });
    ASSERT_FALSE(levels.empty()) << LastLine();
    for (uint32_t level : levels) EXPECT_EQ(level, 4242u) << LastLine();

    // The same through the console's lines.
    ArMemoryAccess memory;
    ArHost consoleHost;
    consoleHost.getZevrokSession = [this] { return session.get(); };
    ArCommandInterpreter console(&memory, std::move(consoleHost));
    std::vector<std::string> printed;
    console.OnOutput = [&](const ArLine& line) { printed.push_back(line.text); };
    console.ExecuteLine("ZEV KEY level 00:00 777");
    ASSERT_EQ(printed, std::vector<std::string>{"Keyed level at played row 0 tick 0 - 1 key(s) on the track, unsaved"});
    levels = pushAndRun([&] { console.ExecuteLine("ZEV PUSH"); });
    EXPECT_EQ(printed.back(), "Push started - ZEV PROOF shows how it went");
    ASSERT_FALSE(levels.empty()) << LastLine();
    for (uint32_t level : levels) EXPECT_EQ(level, 777u) << LastLine();
    printed.clear();
    paused = false;
    console.ExecuteLine("ZEV PUSH");
    EXPECT_EQ(printed, std::vector<std::string>{"Error: Pause the machine first."}) << "the machine runs";
    EXPECT_FALSE(session->Busy());

    // The profile: right after the frame whose window completed, the block holds what the demo printed.
    static const std::regex kProfile("zevdemo: P T ([0-9A-F]{8}) F ([0-9A-F]{4}) R ([0-9A-F]{4}) L ([0-9A-F]{4}) "
                                     "N ([0-9A-F]{4}) A ([0-9A-F]{4}) X ([0-9A-F]{4}) C ([0-9A-F]{8})");
    std::smatch m;
    paused = false;
    size_t seen = lines.size();
    bool found = false;
    for (int i = 0; i < 80 && !found; ++i) {
        Step();
        for (; seen < lines.size() && !found; ++seen) found = std::regex_match(lines[seen], m, kProfile);
    }
    ASSERT_TRUE(found) << "no profile line; last line: " << LastLine();
    const auto hex = [&](int group) { return std::stoul(m[group].str(), nullptr, 16); };
    const Json profile = tools.Handle("get_drosk_profile", Json::object());
    ASSERT_EQ(profile["present"], true) << profile;
    EXPECT_EQ(profile["linesPer2Fields"], 625);
    EXPECT_EQ(profile["timingOk"], true);
    EXPECT_EQ(profile["frames"]["totalRendered"], hex(1)) << lines[seen - 1];
    EXPECT_EQ(profile["frames"]["lastFields"], hex(2));
    EXPECT_EQ(profile["frames"]["lastRendered"], hex(3));
    EXPECT_EQ(profile["frames"]["windowComplete"], true);
    ASSERT_EQ(profile["sections"].size(), 2u) << profile;
    const Json& play = profile["sections"][0];
    EXPECT_EQ(play["name"], "play");
    EXPECT_EQ(play["lastLines"], hex(4));
    EXPECT_EQ(play["lastMin"], hex(5));
    EXPECT_EQ(play["lastAvg"], hex(6));
    EXPECT_EQ(play["lastMax"], hex(7));
    EXPECT_EQ(play["lastCount"], hex(8));
    EXPECT_EQ(play["called"], true);
    EXPECT_EQ(profile["sections"][1]["name"], "idle");
    EXPECT_EQ(profile["sections"][1]["called"], false);
    // The speed panel's profile rows say the same figures in the panel's words.
    const std::vector<vsl::ui::PerfOverlayRow> rows = vsl::ui::BuildPerfOverlayRows({}, reader.Profile(*emu));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].text.rfind(fmt::format("Frames {}/{}  ", hex(3), hex(2)), 0), 0u) << rows[2].text;
    EXPECT_EQ(rows[3].text, fmt::format("play  {}  ({}-{}-{})", hex(4), hex(5), hex(6), hex(7)));
    EXPECT_EQ(rows[4].text, "idle  not called");

    // With private features off every tracker tool and the profile are unknown, whatever is wired;
    // inject_music alone stays, and answers for itself.
    PrivateFeaturesFlag() = false;
    McpHost offHost;
    offHost.getZevrokSession = [this] { return session.get(); };
    McpToolHandler off(std::move(offHost));
    for (const char* name : {"get_zevrok", "set_zevrok_key", "push_zevrok", "get_drosk_profile"})
        EXPECT_EQ(off.Handle(name, Json::object()), (Json{{"error", std::string("unknown tool: ") + name}}));
    EXPECT_EQ(off.Handle("inject_music", Json{{"bogus", 1}}),
              (Json{{"error", "unknown argument `bogus` for inject_music; it takes: module"}}));
    PrivateFeaturesFlag() = privateBefore;
}

}  // namespace
