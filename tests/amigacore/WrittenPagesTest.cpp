// The frame-start state built from the pages written since the frame before, run headless on real
// workloads: AROS booting a disk of ours and running a program from its shell (trackdisk reading the
// disk by DMA), a chip program that blits every frame and reads DF0 without a pause, the blitter
// program, Lisa's picture on the AGA chips (its 256 colours and wide sprites in the picture's part),
// and AROS booting from a host folder whose program lists it and writes a file (and both AROS boots
// on the A4040, whose fast RAM lies above 16 MiB). After every frame the state the core kept is compared with a whole state serialised the
// ordinary way at the same moment, and the frame history's delta taken from the core's list of
// changed ranges with the delta of the whole comparison; they must be the same byte for byte, also
// across a write from the frontend, a state load and a reset. A write the core is not told of is
// caught by the core's own check, which names where it lies. The loads of the kept states that copy
// only the pages written since (the running frame's start, the replay point) bring the whole machine
// back byte for byte, also when the first point is built on a base taken for it beforehand.

#include "core/debug/FrameDelta.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/TestDisks.h"

#include "amigacore/CoreAbi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::HeadlessCore;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kDiskPrograms = VSL_DISK_PROGRAMS;
const std::string kChipPrograms = VSL_CHIP_PROGRAMS;

// Follows the core's frame-start states frame by frame and checks each against the whole state.
class CaptureFollower {
public:
    // With `check`, the core compares each capture with a whole state itself (and repairs it).
    CaptureFollower(HeadlessCore& core, bool check) : core_(core)
    {
        core_.Get<void (*)(int)>("vsl_set_state_capture")(1);
        core_.Get<void (*)(int)>("vsl_set_state_capture_check")(check ? 1 : 0);
    }

    // Runs one frame and compares; false (with a failure reported) at the first difference.
    bool Frame(int frame)
    {
        core_.RunFrames(1);
        size_t size = 0;
        uint64_t tag = 0;
        const auto* kept = static_cast<const uint8_t*>(
            core_.Get<const void* (*)(size_t*, uint64_t*)>("vsl_peek_frame_start_state")(&size, &tag));
        if (kept == nullptr) {
            ADD_FAILURE() << "frame " << frame << ": no frame-start state";
            return false;
        }
        uint64_t serial = 0, base = 0;
        const uint64_t* ranges = nullptr;
        size_t count = 0;
        const int listed = core_.Get<int (*)(uint64_t*, uint64_t*, const uint64_t**, size_t*)>(
            "vsl_get_frame_start_changes")(&serial, &base, &ranges, &count);
        const size_t wholeSize = core_.Get<size_t (*)()>("retro_serialize_size")();
        whole_.assign(wholeSize, 0xEE);
        if (!core_.Get<bool (*)(void*, size_t)>("retro_serialize")(whole_.data(), wholeSize)) {
            ADD_FAILURE() << "frame " << frame << ": no whole state";
            return false;
        }
        if (wholeSize != size || std::memcmp(kept, whole_.data(), size) != 0) {
            size_t at = 0;
            while (at < std::min(size, wholeSize) && kept[at] == whole_[at]) ++at;
            ADD_FAILURE() << "frame " << frame << ": the kept state differs from the whole one at byte " << at
                          << " (sizes " << size << " and " << wholeSize << ")";
            return false;
        }
        if (listed != 0 && base == previousSerial_ && previous_.size() == size) {
            ++inPlace_;
            for (size_t i = 0; i < count; ++i) listedBytes_ += ranges[2 * i + 1];
            full_.clear();
            vsl::core::EncodeDelta(previous_.data(), whole_.data(), size, full_);
            tracked_.clear();
            vsl::core::EncodeDeltaUpdatingRanges(previous_.data(), kept, size, ranges, count, tracked_);
            if (tracked_ != full_) {
                ADD_FAILURE() << "frame " << frame << ": the delta from the " << count << " listed ranges is "
                              << tracked_.size() << " bytes, the whole comparison's " << full_.size();
                return false;
            }
            // The delta brought the copy of the frame before up to this frame.
            if (previous_ != whole_) {
                ADD_FAILURE() << "frame " << frame << ": the ranges missed bytes that changed";
                return false;
            }
        } else {
            ++wholeCaptures_;
        }
        previous_ = whole_;
        previousSerial_ = serial;
        ++frames_;
        return true;
    }
    bool Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (!Frame(frames_)) return false;
        }
        return true;
    }

    int Frames() const { return frames_; }
    int InPlace() const { return inPlace_; }
    int WholeCaptures() const { return wholeCaptures_; }
    uint64_t ListedBytes() const { return listedBytes_; }
    uint64_t CheckFailures(std::string* first = nullptr) const
    {
        uint64_t captures = 0, failures = 0;
        char text[512] = {};
        core_.Get<int (*)(uint64_t*, uint64_t*, char*, int)>("vsl_get_state_capture_check")(&captures, &failures, text,
                                                                                            sizeof text);
        if (first) *first = text;
        return failures;
    }

private:
    HeadlessCore& core_;
    std::vector<uint8_t> whole_, previous_, full_, tracked_;
    uint64_t previousSerial_ = 0;
    int frames_ = 0, inPlace_ = 0, wholeCaptures_ = 0;
    uint64_t listedBytes_ = 0;
};

// Empty when the two states are the same byte for byte (the zero padding a kept state is handed out
// with aside; the header of each gives its length), else where they part.
std::string Parting(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t aEnd = a.size(), bEnd = b.size();
    while (aEnd > 0 && a[aEnd - 1] == 0) --aEnd;
    while (bEnd > 0 && b[bEnd - 1] == 0) --bEnd;
    if (aEnd == bEnd && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(aEnd), b.begin())) return {};
    size_t at = 0;
    while (at < aEnd && at < bEnd && a[at] == b[at]) ++at;
    return "the states (" + std::to_string(aEnd) + " and " + std::to_string(bEnd) + " bytes) part at byte " +
           std::to_string(at);
}

uint8_t* ChipRam(HeadlessCore& core)
{
    return core.Get<vsl::builtin::CoreMemoryBank*>("chipmem_bank")->hostBase;
}

class WrittenPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kDiskPrograms, {"memtest", "drivetest"});
            !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = fs::temp_directory_path() / ("vsl_written_pages_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kDiskPrograms, "memtest", error);
        ASSERT_EQ(image.size(), 901120u) << error;
        disk_ = (folder_ / "memtest.adf").string();
        ASSERT_TRUE(vsl::testing::WriteImage(disk_, image));
        // A host folder as DH0 whose startup-sequence runs drivetest: it lists the folder and writes a
        // file, each request's data carried between the folder and guest memory by the expansion board.
        const fs::path dh0 = folder_ / "dh0";
        fs::create_directories(dh0 / "S");
        ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "S" / "startup-sequence").string(),
                                             vsl::testing::Bytes("DH0:drivetest\n")));
        ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(),
                                             vsl::testing::ReadFile(kDiskPrograms + "/drivetest")));
        config_ = (folder_ / "launch.uae").string();
        ASSERT_TRUE(vsl::testing::WriteImage(
            config_, vsl::testing::Bytes("filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\n")));
        made_ = dh0 / "Made";
    }
    void TearDown() override
    {
        if (folder_.empty()) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Starts the core on `content`: AROS when `kickstart` is empty, else that ROM on an A500; with the
    // chips `chipset` names (none: the core's own), as `model` (none: the core's default).
    static void Start(HeadlessCore& core, const std::string& kickstart, const std::string& content,
                      const char* chipset = nullptr, const char* model = nullptr)
    {
        ASSERT_TRUE(core.Loaded());
        if (!kickstart.empty()) {
            core.Variables()["puae_kickstart"] = kickstart;
            core.Variables()["puae_model"] = "A500";
        }
        if (chipset) core.Variables()["vsl_chipset"] = chipset;
        if (model) core.Variables()["puae_model"] = model;
        ASSERT_TRUE(core.Start(content));
    }

    fs::path folder_;
    std::string disk_;
    std::string config_;
    fs::path made_;
};

// Each workload, frame after frame from power-on: the kept state is the whole state, and the deltas
// are those of the whole comparison. Most frames build on the one before (else nothing is tested).
TEST_F(WrittenPagesTest, KeptStateAndDeltaMatchTheWholeStateEveryFrame)
{
    struct Workload {
        const char* name;
        std::string kickstart;  // empty: AROS
        std::string content;    // the disk or the configuration the core starts with
        int frames;
        const char* printed;  // what the program prints on the serial port by then (null: nothing)
        // Done between frames at some frame numbers (writes of the frontend, loads, resets).
        std::function<void(HeadlessCore&, CaptureFollower&, int)> between;
        const char* chipset = nullptr;  // "vsl_chipset", when not the model's
        const char* model = nullptr;    // "puae_model", when not the core's default
    };
    std::vector<uint8_t> saved;
    const Workload workloads[] = {
        {"AROS boots the disk and runs memtest from its shell", "", disk_, 1500, "memtest: base",
         [&saved](HeadlessCore& core, CaptureFollower&, int frame) {
             if (frame == 600) saved = core.SaveState();
             if (frame == 900) {
                 // The frontend writes through the bank's host pointer and says so.
                 uint8_t* chip = ChipRam(core);
                 for (uint32_t at = 0x7E000; at < 0x7E010; ++at) chip[at] = static_cast<uint8_t>(at * 7);
                 core.Get<void (*)(uint32_t, uint32_t)>("vsl_note_memory_written")(0x7E000, 0x10);
             }
             if (frame == 1000) {
                 ASSERT_TRUE(core.LoadState(saved)) << core.StateError();
             }
             if (frame == 1300) core.Get<void (*)()>("retro_reset")();
         }},
        {"the chip windows program blits every frame and reads DF0",
         kChipPrograms + "/film.rom",
         disk_,
         400,
         nullptr,
         {}},
        {"the blitter program", kChipPrograms + "/blitter.rom", "", 200, nullptr, {}},
        {"Lisa's picture with wide sprites on the AGA chips",
         kChipPrograms + "/agawide.rom",
         "",
         300,
         "END",
         {},
         "aga"},
        {"AROS boots from a host folder and runs drivetest", "", config_, 1500, "drive test: done", {}},
        // The A4040's fast RAM lies above 16 MiB, its writes counted in the blocks of their low 24 bits.
        {"the A4040 boots the disk and runs memtest", "", disk_, 1500, "memtest: base", {}, nullptr, "A4040"},
        {"the A4040 boots from a host folder and runs drivetest",
         "",
         config_,
         1500,
         "drive test: done",
         {},
         nullptr,
         "A4040"},
    };
    for (const Workload& workload : workloads) {
        SCOPED_TRACE(workload.name);
        HeadlessCore core(kCorePath);
        ASSERT_NO_FATAL_FAILURE(Start(core, workload.kickstart, workload.content, workload.chipset, workload.model));
        // The core's own check stays off: it would repair what this test is to find.
        CaptureFollower follower(core, false);
        std::string serial;
        for (int frame = 0; frame < workload.frames; ++frame) {
            if (workload.between) workload.between(core, follower, frame);
            ASSERT_TRUE(follower.Frame(frame));
            serial += core.DrainSerial();
        }
        if (workload.printed) {
            EXPECT_NE(serial.find(workload.printed), std::string::npos) << serial;
        }
        EXPECT_GT(follower.InPlace(), workload.frames * 9 / 10)
            << follower.WholeCaptures() << " of " << workload.frames << " frames were taken whole";
        EXPECT_GT(follower.ListedBytes(), 0u);
    }
    // The host folder's program ran: its file came through guest memory.
    EXPECT_EQ(vsl::testing::ReadFile(made_).size(), 3000u);
}

// The loads that copy only what was written since: the start of the running frame brought back from
// the state the core kept of it, and the replay point kept part-way through a frame and gone back to
// after the machine ran on (over frame ends, whose captures clear their own record of written pages,
// a state load, a reset and a write of the frontend). After each the machine's whole state is the
// one kept byte for byte: RAM, the disk, the chips and the picture being built. A restore asked for
// another frame's start, or with no point kept, changes nothing.
TEST_F(WrittenPagesTest, KeptStatesComeBackCopyingOnlyWhatWasWrittenAndBringTheWholeMachine)
{
    struct Workload {
        const char* name;
        std::string kickstart;  // empty: AROS
        std::string content;
        int frames;  // run before the rounds
        // Where its bitplanes lie, which the frontend writes after each point is kept, so that the
        // picture the frames after it draw is another (0: none written).
        uint32_t planes;
        // With the core's own check on: every point and every such load is compared with a whole
        // state by the core too, and none may differ (the check would repair it).
        bool check = false;
    };
    const Workload workloads[] = {
        {"the chip windows program blits every frame and reads DF0", kChipPrograms + "/film.rom", disk_, 120, 0x10000},
        {"AROS boots the disk and runs memtest from its shell", "", disk_, 900, 0},
        {"the chip windows program, checked by the core", kChipPrograms + "/film.rom", disk_, 120, 0x10000, true},
    };
    for (const Workload& workload : workloads) {
        SCOPED_TRACE(workload.name);
        HeadlessCore core(kCorePath);
        ASSERT_NO_FATAL_FAILURE(Start(core, workload.kickstart, workload.content));
        core.Get<void (*)(int)>("vsl_set_state_capture")(1);
        core.Get<void (*)(int)>("vsl_set_state_capture_check")(workload.check ? 1 : 0);
        const auto command = core.Get<int (*)(const char*, char*, int)>("vsl_debug_command");
        const auto arm = core.Get<void (*)()>("vsl_arm_debug");
        const auto keepPoint = core.Get<int (*)()>("vsl_keep_replay_point");
        const auto restorePoint = core.Get<int (*)()>("vsl_restore_replay_point");
        const auto peekPoint = core.Get<const void* (*)(size_t*)>("vsl_peek_replay_point");
        const auto preparePoint = core.Get<int (*)()>("vsl_prepare_replay_point");
        const auto restoreStart = core.Get<int (*)(uint32_t)>("vsl_restore_frame_start");
        const auto peekStart = core.Get<const void* (*)(size_t*, uint64_t*)>("vsl_peek_frame_start_state");
        // Runs `count` instructions from where the machine stands: it stops part-way through a frame.
        const auto step = [&](uint32_t count) {
            char out[128] = {};
            ASSERT_GE(command(("t " + std::to_string(count)).c_str(), out, sizeof out), 0) << out;
            arm();
            core.RunFrames(1);
        };
        EXPECT_EQ(restorePoint(), 0) << "a point came back before one was kept";
        EXPECT_EQ(preparePoint(), 0) << "a base was taken with no frame-start state kept";
        core.RunFrames(workload.frames);
        const std::vector<uint8_t> earlier = core.SaveState();
        // The base the first point is built on (the first round keeps it on this base, 30 frames on) is
        // no point, and leaves the machine as it stood.
        ASSERT_EQ(preparePoint(), 1);
        size_t baseSize = 1;
        EXPECT_EQ(peekPoint(&baseSize), nullptr);
        EXPECT_EQ(baseSize, 0u);
        EXPECT_EQ(restorePoint(), 0) << "the base came back as a point";
        EXPECT_EQ(Parting(core.SaveState(), earlier), "") << "taking the base changed the machine";
        core.RunFrames(30);

        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // The start of the running frame, part-way through it.
            size_t size = 0;
            uint64_t tag = 0;
            const auto* kept = static_cast<const uint8_t*>(peekStart(&size, &tag));
            ASSERT_NE(kept, nullptr);
            const std::vector<uint8_t> frameStart(kept, kept + size);
            ASSERT_NO_FATAL_FAILURE(step(1000 + 500 * static_cast<uint32_t>(round)));
            uint64_t now = 0;
            ASSERT_NE(peekStart(&size, &now), nullptr);
            ASSERT_EQ(now, tag) << "the steps ran past the frame's end";
            const std::vector<uint8_t> standing = core.SaveState();
            ASSERT_NE(standing, frameStart) << "the machine did not move";
            EXPECT_EQ(restoreStart(static_cast<uint32_t>(tag) + 1), 0);
            EXPECT_EQ(Parting(core.SaveState(), standing), "") << "a refused restore changed the machine";
            ASSERT_EQ(restoreStart(static_cast<uint32_t>(tag)), 1);
            EXPECT_EQ(Parting(core.SaveState(), frameStart), "") << "the frame's start did not come back whole";

            // A point part-way through the frame is the whole state there.
            core.RunFrames(1);
            ASSERT_NO_FATAL_FAILURE(step(1500 + 500 * static_cast<uint32_t>(round)));
            ASSERT_EQ(keepPoint(), 1);
            const std::vector<uint8_t> there = core.SaveState();
            size_t pointSize = 0;
            const auto* point = static_cast<const uint8_t*>(peekPoint(&pointSize));
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(Parting(std::vector<uint8_t>(point, point + pointSize), there), "")
                << "the point is not the state";
            // A base asked for while a point is kept leaves the point as it is.
            ASSERT_EQ(preparePoint(), 1);
            point = static_cast<const uint8_t*>(peekPoint(&pointSize));
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(Parting(std::vector<uint8_t>(point, point + pointSize), there), "")
                << "a base replaced the kept point";
            // The machine runs on, over frame ends, and comes back to the point.
            if (workload.planes != 0) {
                const uint32_t from = workload.planes + 40 * 40 * static_cast<uint32_t>(round);
                uint8_t* chip = ChipRam(core);
                for (uint32_t at = from; at < from + 40 * 40; ++at) chip[at] = static_cast<uint8_t>(~chip[at]);
                core.Get<void (*)(uint32_t, uint32_t)>("vsl_note_memory_written")(from, 40 * 40);
            }
            ASSERT_NO_FATAL_FAILURE(step(5000));
            core.RunFrames(1 + round % 3);
            if (round == 2) {
                ASSERT_TRUE(core.LoadState(earlier)) << core.StateError();
                core.RunFrames(1);
            }
            if (round == 3) {
                uint8_t* chip = ChipRam(core);
                for (uint32_t at = 0x7D000; at < 0x7D020; ++at) chip[at] = static_cast<uint8_t>(chip[at] ^ 0xA5);
                core.Get<void (*)(uint32_t, uint32_t)>("vsl_note_memory_written")(0x7D000, 0x20);
            }
            if (round == 4) {
                core.Get<void (*)()>("retro_reset")();
                core.RunFrames(2);
            }
            ASSERT_NE(core.SaveState(), there);
            ASSERT_EQ(restorePoint(), 1);
            EXPECT_EQ(Parting(core.SaveState(), there), "") << "the point did not come back whole";
            // And runs on from there as it did the first time.
            ASSERT_NO_FATAL_FAILURE(step(4000));
            const std::vector<uint8_t> onFromThere = core.SaveState();
            ASSERT_EQ(restorePoint(), 1);
            ASSERT_NO_FATAL_FAILURE(step(4000));
            EXPECT_EQ(Parting(core.SaveState(), onFromThere), "") << "the run from the point went otherwise";
            core.RunFrames(1);
        }
        if (workload.check) {
            uint64_t compared = 0, differed = 0;
            char first[512] = {};
            core.Get<int (*)(uint64_t*, uint64_t*, char*, int)>("vsl_get_state_capture_check")(&compared, &differed,
                                                                                               first, sizeof first);
            EXPECT_GT(compared, 24u);
            EXPECT_EQ(differed, 0u) << first;
        }
    }
}

// The picture shown (the frame that last ended) is left in place by a load of a kept state, and not
// compared again by a point kept over it, while the machine has not replaced it since that state: each
// road, with and without a frame's end or a whole load in between, brings back the whole machine byte
// for byte, its picture with it. The frontend turns the bitplanes over before each move, so that the
// frames after it show another picture.
TEST_F(WrittenPagesTest, TheShownPictureIsLeftInPlaceOnlyWhileItIsTheKeptStatesOwn)
{
    enum class Between { Steps, FrameEnd, WholeLoad };
    struct Road {
        const char* name;
        bool fromFrameStart;  // the point is kept after a return to the running frame's start
        bool keepAgain;       // a second point is kept after `between`, and is the one come back to
        Between between;
    };
    const Road roads[] = {
        {"back to a point within its frame", false, false, Between::Steps},
        {"back to a point over a frame's end", false, false, Between::FrameEnd},
        {"back to a point over a whole load", false, false, Between::WholeLoad},
        {"a point kept again within its frame", false, true, Between::Steps},
        {"a point kept again over a frame's end", false, true, Between::FrameEnd},
        {"a point kept again over a whole load", false, true, Between::WholeLoad},
        {"a point kept after the frame's start came back, within the frame", true, true, Between::Steps},
        {"a point kept after the frame's start came back, over a whole load", true, false, Between::WholeLoad},
    };
    HeadlessCore core(kCorePath);
    ASSERT_NO_FATAL_FAILURE(Start(core, kChipPrograms + "/film.rom", disk_));
    core.Get<void (*)(int)>("vsl_set_state_capture")(1);
    const auto command = core.Get<int (*)(const char*, char*, int)>("vsl_debug_command");
    const auto arm = core.Get<void (*)()>("vsl_arm_debug");
    const auto keepPoint = core.Get<int (*)()>("vsl_keep_replay_point");
    const auto restorePoint = core.Get<int (*)()>("vsl_restore_replay_point");
    const auto peekPoint = core.Get<const void* (*)(size_t*)>("vsl_peek_replay_point");
    const auto restoreStart = core.Get<int (*)(uint32_t)>("vsl_restore_frame_start");
    const auto peekStart = core.Get<const void* (*)(size_t*, uint64_t*)>("vsl_peek_frame_start_state");
    const auto frameTag = [&] {
        size_t size = 0;
        uint64_t tag = 0;
        return peekStart(&size, &tag) != nullptr ? tag : 0;
    };
    const auto step = [&](uint32_t count) {
        char out[128] = {};
        ASSERT_GE(command(("t " + std::to_string(count)).c_str(), out, sizeof out), 0) << out;
        arm();
        core.RunFrames(1);
    };
    uint32_t turn = 0;
    const auto turnPlanes = [&] {
        const uint32_t from = 0x10000 + 40 * 40 * (turn++ % 8);
        uint8_t* chip = ChipRam(core);
        for (uint32_t at = from; at < from + 40 * 40; ++at) chip[at] = static_cast<uint8_t>(~chip[at]);
        core.Get<void (*)(uint32_t, uint32_t)>("vsl_note_memory_written")(from, 40 * 40);
    };
    const auto pointIsState = [&] {
        size_t size = 0;
        const auto* point = static_cast<const uint8_t*>(peekPoint(&size));
        return point != nullptr ? Parting(std::vector<uint8_t>(point, point + size), core.SaveState()) : "no point";
    };
    core.RunFrames(120);
    const std::vector<uint8_t> earlier = core.SaveState();
    core.RunFrames(3);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (pass == 0 ? "" : ", again"));
            turnPlanes();
            core.RunFrames(2);
            const uint64_t tag = frameTag();
            ASSERT_NO_FATAL_FAILURE(step(800));
            ASSERT_EQ(frameTag(), tag) << "the steps ran past the frame's end";
            if (road.fromFrameStart) {
                ASSERT_EQ(restoreStart(static_cast<uint32_t>(tag)), 1);
                ASSERT_NO_FATAL_FAILURE(step(400));
            }
            ASSERT_EQ(keepPoint(), 1);
            EXPECT_EQ(pointIsState(), "") << "the point is not the state";
            std::vector<uint8_t> there = core.SaveState();
            turnPlanes();
            switch (road.between) {
            case Between::Steps:
                ASSERT_NO_FATAL_FAILURE(step(600));
                ASSERT_EQ(frameTag(), tag) << "the steps ran past the frame's end";
                break;
            case Between::FrameEnd:
                core.RunFrames(1);
                ASSERT_NO_FATAL_FAILURE(step(600));
                break;
            case Between::WholeLoad: ASSERT_TRUE(core.LoadState(earlier)) << core.StateError(); break;
            }
            if (road.keepAgain) {
                ASSERT_EQ(keepPoint(), 1);
                EXPECT_EQ(pointIsState(), "") << "the point kept again is not the state";
                there = core.SaveState();
                ASSERT_NO_FATAL_FAILURE(step(500));
            }
            ASSERT_NE(core.SaveState(), there) << "the machine did not move";
            ASSERT_EQ(restorePoint(), 1);
            EXPECT_EQ(Parting(core.SaveState(), there), "") << "the point did not come back whole";
        }
    }
}

// A byte of chip RAM changed behind the core's back: the check finds the capture that missed it, says
// where, and repairs it (the kept state is the whole state again, and that capture lists no ranges).
// Told of the write, the next capture is right.
TEST_F(WrittenPagesTest, CheckNamesAWriteTheCoreWasNotToldOf)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.Variables()["puae_kickstart"] = kChipPrograms + "/blitter.rom";
    core.Variables()["puae_model"] = "A500";
    ASSERT_TRUE(core.Start());
    CaptureFollower follower(core, true);
    ASSERT_TRUE(follower.Run(60));
    ASSERT_EQ(follower.CheckFailures(), 0u);

    uint8_t* chip = ChipRam(core);
    const uint32_t address = 0x7F123;
    chip[address] = static_cast<uint8_t>(chip[address] ^ 0x5A);
    ASSERT_TRUE(follower.Run(1));  // the repaired state is the whole one
    std::string first;
    EXPECT_EQ(follower.CheckFailures(&first), 1u);
    EXPECT_NE(first.find("chip RAM at $07F123"), std::string::npos) << first;

    chip[address] = static_cast<uint8_t>(chip[address] ^ 0x11);
    core.Get<void (*)(uint32_t, uint32_t)>("vsl_note_memory_written")(address, 1);
    ASSERT_TRUE(follower.Run(5));
    EXPECT_EQ(follower.CheckFailures(), 1u);
}

}  // namespace
