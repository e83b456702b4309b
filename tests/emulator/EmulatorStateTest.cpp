// The frontend's save states, frame-start states, custom-register shadow, RAM digest, harvested event
// logs and save-state extraction, against the built-in core running a chip test program of ours
// (tests/amigacore/programs/eventlog.s: a copper list, three blits a frame, STOP between frames);
// the extraction also against hand-made chunk runs with damaged lengths.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/SaveStateExtraction.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// The core's own data exports, reached through the library the emulator loaded.
struct CoreData {
    void* handle = nullptr;
    explicit CoreData(const std::string& path) { handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); }
    ~CoreData()
    {
        if (handle) ::dlclose(handle);
    }
    uint16_t Custom(uint32_t offset) const
    {
        const auto* storage = static_cast<const uint16_t*>(::dlsym(handle, "custom_storage"));
        return storage[(offset / 2) * 4];
    }
    const uint8_t* Chip() const
    {
        const auto* bank = static_cast<const uint8_t*>(::dlsym(handle, "chipmem_bank"));
        const uint8_t* host = nullptr;
        std::memcpy(&host, bank + 64, sizeof host);
        return host;
    }
};

class EmulatorStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator_ = std::make_unique<AmigaEmulator>();
        emulator_->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        ASSERT_TRUE(emulator_->LoadCore(BuiltInCore()));
        emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/eventlog.rom");
    }
    void Start()
    {
        ASSERT_TRUE(emulator_->StartEmpty());
        for (int i = 0; i < 10; ++i) emulator_->StepOneFrame(true);
    }
    std::vector<AmigaEmulator::CopperExecEvent> Copper() const
    {
        std::vector<AmigaEmulator::CopperExecEvent> events(
            static_cast<size_t>(emulator_->GetCopperExecEvents(nullptr, 1000000)));
        events.resize(
            static_cast<size_t>(emulator_->GetCopperExecEvents(events.data(), static_cast<int>(events.size()))));
        return events;
    }
    std::unique_ptr<AmigaEmulator> emulator_;
};

TEST_F(EmulatorStateTest, StatesNeedARunningMachine)
{
    EXPECT_TRUE(emulator_->SaveState().empty());
    EXPECT_EQ(emulator_->GetStateSize(), 0u);
    EXPECT_FALSE(emulator_->LoadState({1, 2, 3}));
    Start();
    EXPECT_FALSE(emulator_->LoadState({}));
    EXPECT_GT(emulator_->GetStateSize(), 0u);
}

TEST_F(EmulatorStateTest, ALoadedStateRepeatsTheFramesAndRebuildsTheRegisterShadow)
{
    Start();
    const std::vector<uint8_t> state = emulator_->SaveState();
    ASSERT_EQ(state.size(), emulator_->GetStateSize());
    const uint64_t digest = emulator_->ComputeRamDigest();
    emulator_->StepOneFrame(true);
    const auto copper = Copper();
    ASSERT_EQ(copper.size(), 10u);
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);

    // A damaged state is refused and the machine stays where it was.
    std::vector<uint8_t> damaged = state;
    damaged.resize(damaged.size() / 2);
    const std::vector<uint8_t> now = emulator_->SaveState();
    EXPECT_FALSE(emulator_->LoadState(damaged));
    EXPECT_EQ(emulator_->SaveState(), now);

    CoreData core(BuiltInCore());
    ASSERT_NE(core.handle, nullptr);
    ASSERT_TRUE(emulator_->LoadState(state));
    EXPECT_EQ(emulator_->ComputeRamDigest(), digest);
    // The copper's writes of the list read back from the shadow the frontend rebuilt.
    EXPECT_EQ(core.Custom(0x0E0), 0x0001);
    EXPECT_EQ(core.Custom(0x0E2), 0x2000);
    EXPECT_EQ(core.Custom(0x180), 0x000F);
    emulator_->StepOneFrame(true);
    const auto again = Copper();
    ASSERT_EQ(again.size(), copper.size());
    for (size_t i = 0; i < copper.size(); ++i) {
        EXPECT_EQ(again[i].line, copper[i].line);
        EXPECT_EQ(again[i].clock, copper[i].clock);
        EXPECT_EQ(again[i].cycle, copper[i].cycle);
    }

    // The state's RAM images lie where the extraction says: chip RAM first, as the machine had it.
    const auto regions = vsl::core::ExtractRamRegions(state.data(), state.size());
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(regions[0].tag, "CRAM");
    EXPECT_EQ(regions[0].size, 512u * 1024u);
    ASSERT_TRUE(emulator_->LoadState(state));
    EXPECT_EQ(std::memcmp(state.data() + regions[0].offset, core.Chip(), regions[0].size), 0);
}

TEST_F(EmulatorStateTest, FrameStartStatesWhileCaptureIsOn)
{
    Start();
    std::vector<uint8_t> out(10 * 1024 * 1024, 0xAA);
    // Without capture the frontend falls back to an ordinary state.
    ASSERT_TRUE(emulator_->SaveStateForRestoreInto(out));
    EXPECT_EQ(out.size(), emulator_->GetStateSize());
    emulator_->SetStateCaptureEnabled(true);
    emulator_->StepOneFrame(true);
    // The state at the start of the frame that comes next.
    ASSERT_TRUE(emulator_->SaveStateForRestoreInto(out));
    emulator_->StepOneFrame(true);
    const auto copper = Copper();
    for (int i = 0; i < 3; ++i) emulator_->StepOneFrame(true);
    ASSERT_TRUE(emulator_->LoadState(out));
    emulator_->StepOneFrame(true);
    const auto again = Copper();
    ASSERT_EQ(again.size(), copper.size());
    EXPECT_EQ(again.back().cycle, copper.back().cycle) << "the captured state is not the frame's start";
    emulator_->SetStateCaptureEnabled(false);
}

// The two ways a step back puts the machine back in place, the replay point of a moment inside a
// frame and the kept start of the running frame: every custom register as last written comes back
// as the live machine had it at that moment (a volume written with its high byte, a register no
// chunk of the state names), read from the core's own record, and nothing is logged about stale
// registers.
TEST_F(EmulatorStateTest, AStepBackGivesBackEveryRegisterTheLiveMachineHadThere)
{
    std::vector<std::string> warnings;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel level, const std::string& text) {
        if (level == vsl::core::LogLevel::Warning || level == vsl::core::LogLevel::Error) warnings.push_back(text);
    });
    Start();
    CoreData core(BuiltInCore());
    ASSERT_NE(core.handle, nullptr);
    const auto registers = [&] {
        std::vector<uint16_t> all(256);
        for (uint32_t i = 0; i < 256; ++i) all[i] = core.Custom(2 * i);
        return all;
    };
    const auto write = [&](uint16_t value) {
        for (const uint32_t offset : {0x0A8u, 0x0DCu, 0x108u, 0x182u})
            ASSERT_TRUE(emulator_->WriteCustomRegister(0xDFF000 + offset, static_cast<uint16_t>(value + offset)));
    };
    emulator_->SetStateCaptureEnabled(true);
    emulator_->StepOneFrame(true);
    uint32_t frameStart = 0, cycles = 0;
    ASSERT_TRUE(emulator_->GetFramePosition(frameStart, cycles));
    ASSERT_TRUE(emulator_->HasKeptFrameStart(frameStart));
    const std::vector<uint16_t> atFrameStart = registers();

    // Part way into the frame, with registers written that the program never writes.
    write(0x0140);
    const std::vector<uint16_t> atPoint = registers();
    ASSERT_EQ(atPoint[0x0A8 / 2], 0x0140 + 0x0A8) << "the core keeps the word as written";
    ASSERT_TRUE(emulator_->KeepReplayPoint());
    write(0x0300);
    ASSERT_NE(registers(), atPoint);
    // Back to the frame's start while it is the running frame, then to the point again.
    ASSERT_TRUE(emulator_->RestoreKeptFrameStart(frameStart));
    EXPECT_EQ(registers(), atFrameStart);
    ASSERT_TRUE(emulator_->RestoreReplayPoint());
    EXPECT_EQ(registers(), atPoint);
    // And to the point from frames later, after the program and the copper wrote on.
    write(0x0500);
    for (int i = 0; i < 3; ++i) emulator_->StepOneFrame(true);
    ASSERT_NE(registers(), atPoint);
    ASSERT_TRUE(emulator_->RestoreReplayPoint());
    EXPECT_EQ(registers(), atPoint);
    vsl::core::Logger::SetCallback({});
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    emulator_->SetStateCaptureEnabled(false);
}

TEST_F(EmulatorStateTest, HarvestedLogsAndTheirGetters)
{
    Start();
    using E = AmigaEmulator;
    std::vector<E::BlitEvent> blits(8);
    ASSERT_EQ(emulator_->GetBlitEvents(blits.data(), 8), 3);
    // The program's three blits in the order it starts them, numbered from 1 for the blit profiler.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(blits[static_cast<size_t>(i)].profile, i + 1);
    EXPECT_EQ(blits[0].height, 4);
    EXPECT_EQ(blits[0].width, 3);
    EXPECT_EQ(blits[1].bltcon0 & 0x0F00, 0x0F00);
    EXPECT_EQ(emulator_->GetBlitEvents(blits.data(), 0), 0);
    EXPECT_EQ(emulator_->GetBlitEvents(blits.data(), -3), 0);
    EXPECT_EQ(emulator_->GetBlitEvents(nullptr, 2), 2);
    std::vector<E::IdleEvent> idle(4);
    ASSERT_EQ(emulator_->GetIdleEvents(idle.data(), 4), 2);
    EXPECT_FALSE(idle[0].start);
    EXPECT_TRUE(idle[1].start);
    EXPECT_EQ(emulator_->GetRegWriteEvents(nullptr, 1000000) > 10, true);
    std::vector<E::BplptEvent> bplpt(8);
    ASSERT_EQ(emulator_->GetBplptEvents(bplpt.data(), 8), 4);
    EXPECT_EQ(bplpt[1].pointer, 0x12000u);
    std::vector<E::SprptEvent> sprpt(4);
    ASSERT_EQ(emulator_->GetSprptEvents(sprpt.data(), 4), 2);
    EXPECT_EQ(sprpt[1].sprite, 2);

    EXPECT_EQ(emulator_->GetCpuTrace(nullptr, 1000000), 0);
    emulator_->SetCpuTraceEnabled(true);
    emulator_->SetBlitDataCaptureEnabled(true);
    EXPECT_TRUE(emulator_->IsBlitDataCaptureEnabled());
    emulator_->StepOneFrame(true);
    EXPECT_GT(emulator_->GetCpuTrace(nullptr, 1000000), 30);
    ASSERT_EQ(emulator_->GetBlitEvents(blits.data(), 8), 3);
    std::vector<E::BlitWord> words(blits[0].wordCount);
    ASSERT_EQ(blits[0].wordCount, 12u);
    EXPECT_EQ(emulator_->GetBlitData(blits[0].firstWord, blits[0].wordCount, words.data()), 12);
    EXPECT_EQ(words[0].address, 0x4000u);
    EXPECT_EQ(emulator_->GetBlitData(blits[0].firstWord, 0, words.data()), 0);
    emulator_->SetCpuTraceEnabled(false);
    emulator_->StepOneFrame(true);
    EXPECT_EQ(emulator_->GetCpuTrace(nullptr, 1000000), 0);
}

// The bus slot grid, the frame statistics and the Paula trace switches through the frontend.
TEST_F(EmulatorStateTest, SlotGridFrameStatisticsAndAudioGetters)
{
    Start();
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(1);
    int slots = -1, lines = -1;
    EXPECT_FALSE(emulator_->GetDmaRecord(&rows, slots, lines));
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(slots, 0);
    std::vector<vsl::AmigaEmulator::DmaSlotRecord> none(3);
    EXPECT_FALSE(emulator_->GetDmaSlots(none, slots, lines));
    EXPECT_TRUE(none.empty());
    emulator_->SetDebugDma(1);
    EXPECT_EQ(emulator_->GetDebugDma(), 1);
    emulator_->StepOneFrame(true);
    emulator_->StepOneFrame(true);
    ASSERT_TRUE(emulator_->GetDmaRecord(&rows, slots, lines));
    EXPECT_EQ(slots, 228);
    EXPECT_EQ(lines, 313);
    // The copper's first instruction at line 0, slot 2: user 3 at offset 46, an event at offset 32.
    const uint8_t* slot = rows + (0 * 228 + 2) * 80;
    EXPECT_EQ(slot[46] | slot[47] << 8, 3);
    EXPECT_NE(slot[32], 0);
    // The same grid as typed records: channel, event flag and address of every slot.
    std::vector<vsl::AmigaEmulator::DmaSlotRecord> typed;
    int typedSlots = 0, typedLines = 0;
    ASSERT_TRUE(emulator_->GetDmaSlots(typed, typedSlots, typedLines));
    ASSERT_EQ(typed.size(), size_t(228 * 313));
    EXPECT_EQ(typed[2].channel, 3);
    EXPECT_NE(typed[2].flags, 0u);
    for (size_t i = 0; i < typed.size(); ++i) {
        const uint8_t* raw = rows + i * 80;
        ASSERT_EQ(typed[i].channel, raw[46] | raw[47] << 8) << i;
        ASSERT_EQ(typed[i].address, uint32_t(raw[4] | raw[5] << 8 | raw[6] << 16 | uint32_t(raw[7]) << 24)) << i;
        ASSERT_EQ(typed[i].registerOffset, 0xFFFF) << "the core records no register offset";
    }
    emulator_->SetDebugDma(0);

    const auto stats = emulator_->GetFrameCycleStats(true);
    EXPECT_GE(stats.frames, 10u);
    EXPECT_EQ(stats.least, 313u * 227u);
    EXPECT_EQ(stats.most, 313u * 227u);
    EXPECT_EQ(emulator_->GetFrameCycleStats(false).frames, 0u);
    int count = 0, head = 0;
    const float* history = emulator_->GetPerfHistory(count, head);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(head, 12);
    EXPECT_GE(history[2 * 11], 0.0f);

    EXPECT_EQ(emulator_->GetAudioChannelMask(), 15);
    EXPECT_EQ(emulator_->GetAudioFilterState().filterModel, 0);
    EXPECT_EQ(emulator_->GetAudioTrace(4, count), nullptr);
    EXPECT_EQ(count, 0);
    emulator_->SetAudioTraceEnabled(true);
    emulator_->StepOneFrame(true);
    EXPECT_EQ(emulator_->GetAudioTrace(0, count), nullptr) << "the program plays no sound";
    EXPECT_EQ(count, 0);
    emulator_->SetAudioTraceEnabled(false);
}

// The frame digest repeats after a load; the stop-at frame limits what Update runs.
TEST_F(EmulatorStateTest, FrameDigestRepeatsAndStopAtFrameHolds)
{
    Start();
    emulator_->SetFrameDigestEnabled(true);
    const std::vector<uint8_t> state = emulator_->SaveState();
    emulator_->StepOneFrame(true);
    const vsl::core::FrameDigest first = emulator_->GetLastFrameDigest();
    EXPECT_NE(first.picture, 0u);
    EXPECT_GT(first.samples, 800u) << "a frame's sound at 44.1 kHz";
    emulator_->StepOneFrame(true);
    ASSERT_TRUE(emulator_->LoadState(state));
    emulator_->StepOneFrame(true);
    EXPECT_TRUE(emulator_->GetLastFrameDigest() == first);
    emulator_->SetFrameDigestEnabled(false);
    EXPECT_EQ(emulator_->GetLastFrameDigest().picture, 0u);

    int64_t now = 1'000'000'000;
    emulator_->SetClock([&now]() { return now; });
    emulator_->RestartPacing();
    const uint64_t total = emulator_->GetTotalFrames();
    emulator_->SetStopAtFrame(total + 3);
    now += 1'000'000'000;  // a second: more frames than the limit allows
    emulator_->Update();
    EXPECT_EQ(emulator_->GetTotalFrames(), total + 3) << "the rest of the second is not run";
    EXPECT_EQ(emulator_->GetStopAtFrame(), total + 3);
    // The next Update finds the limit reached, clears it and runs on.
    now += 100'000'000;
    emulator_->Update();
    EXPECT_EQ(emulator_->GetStopAtFrame(), 0u);
    EXPECT_GE(emulator_->GetTotalFrames(), total + 3 + 4);

    // Each advance of the counter is timed, a batch's frames one by one: what came before them saw
    // them all pass, what comes after none.
    const auto before = std::chrono::steady_clock::now();
    const uint64_t counted = emulator_->GetTotalFrames();
    emulator_->StepOneFrame(true);
    now += 210'000'000;  // ten frames' time and a bit: one batch
    emulator_->Update();
    ASSERT_GE(emulator_->GetTotalFrames(), counted + 1 + 10);
    EXPECT_EQ(emulator_->FramesCountedSince(before), int(emulator_->GetTotalFrames() - counted));
    EXPECT_EQ(emulator_->FramesCountedSince(std::chrono::steady_clock::now()), 0);
}

// ports.s sends "PORTS" without a line end once at power-on. Stopped after its first three bytes, the
// machine is put back to power-on by a state load or a power cycle and sends the word again: the
// serial line the frontend logs holds the word once, not the bytes of the run before in front of it.
TEST_F(EmulatorStateTest, ASerialLineCutOffByALoadOrAPowerCycleIsDropped)
{
    for (const bool powerCycle : {false, true}) {
        SCOPED_TRACE(powerCycle ? "power cycle" : "state load");
        emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/ports.rom");
        ASSERT_TRUE(emulator_->StartEmpty());
        const std::vector<uint8_t> atPowerOn = emulator_->SaveState();
        ASSERT_FALSE(atPowerOn.empty());
        std::vector<std::string> lines;
        emulator_->SetOnSerialLine([&lines](const std::string& line) { lines.push_back(line); });
        // The text pointer (A0, in the ROM) passes the fourth byte once "POR" is out.
        uint32_t text = 0;
        for (int step = 0; step < 100000; ++step) {
            AmigaEmulator::CpuState cpu;
            ASSERT_TRUE(emulator_->GetCpuState(cpu));
            if (text == 0 && cpu.a[0] >= 0xF80000) text = cpu.a[0];
            if (text != 0 && cpu.a[0] == text + 4) break;
            std::string output;
            ASSERT_TRUE(emulator_->ExecuteDebugCommand("t", output));
            emulator_->ArmDebugTrace();
            emulator_->RunForStep();
        }
        ASSERT_NE(text, 0u) << "the program never reached its text";
        ASSERT_TRUE(lines.empty()) << lines.front();
        if (powerCycle)
            emulator_->HardReset();
        else
            ASSERT_TRUE(emulator_->LoadState(atPowerOn));
        for (int i = 0; i < 3; ++i) emulator_->StepOneFrame(true);
        EXPECT_EQ(lines, std::vector<std::string>{"PORTS"});
        emulator_->SetOnSerialLine({});
    }
}

// --- Extraction from hand-made chunk runs ----------------------------------------------------------

struct StateBuilder {
    std::vector<uint8_t> bytes;
    void Be32(uint32_t v)
    {
        for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    StateBuilder& Chunk(const char* tag, const std::vector<uint8_t>& data, bool compressed = false)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        Be32(static_cast<uint32_t>(data.size() + 12));
        Be32(compressed ? 1 : 0);
        bytes.insert(bytes.end(), data.begin(), data.end());
        const size_t n = compressed ? data.size() - 4 : data.size();
        bytes.insert(bytes.end(), 4 - n % 4, 0);
        return *this;
    }
};

std::vector<uint8_t> ChipData(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i);
    return data;
}

TEST(SaveStateExtractionTest, RegistersAndRamImagesOfChunkRuns)
{
    StateBuilder good;
    good.Chunk("ASF ", {0, 0, 0, 1})
        .Chunk("CHIP", ChipData(356))
        .Chunk("SPR3", {0, 1, 0x20, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    good.Chunk("CRAM", std::vector<uint8_t>(64, 7)).Chunk("FRAM", std::vector<uint8_t>(16, 1), true);
    good.Chunk("BRAM", std::vector<uint8_t>(8, 2)).Chunk("BRAM", std::vector<uint8_t>(8, 3));
    const auto values = vsl::core::ExtractCustomRegisters(good.bytes.data(), good.bytes.size());
    ASSERT_EQ(values.size(), 176u + 6u);
    // The first word after the 4 skipped bytes is register $000; $020/$022 are the long's halves.
    EXPECT_EQ(values[0].offset, 0x000);
    EXPECT_EQ(values[0].value, 0x0405);
    EXPECT_EQ(values[16].offset, 0x020);
    EXPECT_EQ(values[17].offset, 0x022);
    EXPECT_EQ(values[175].offset, 0x1FE);
    EXPECT_EQ(values[176].offset, 0x120 + 12);
    EXPECT_EQ(values[176].value, 0x0001);
    EXPECT_EQ(values[177].value, 0x2000);
    EXPECT_EQ(values[181].offset, 0x140 + 24 + 6);
    const auto regions = vsl::core::ExtractRamRegions(good.bytes.data(), good.bytes.size());
    ASSERT_EQ(regions.size(), 3u) << "the compressed FRAM is not listed";
    EXPECT_EQ(regions[0].tag, "CRAM");
    EXPECT_EQ(good.bytes[regions[0].offset], 7);
    EXPECT_EQ(regions[2].tag, "BRAM");
    EXPECT_EQ(regions[2].ordinal, 1);
    EXPECT_EQ(good.bytes[regions[2].offset], 3);

    struct Case {
        const char* name;
        std::vector<uint8_t> state;
        size_t registers;
        size_t ramRegions;
    };
    StateBuilder shortChip, shortSprite, pastEnd, notAState;
    shortChip.Chunk("ASF ", {0, 0, 0, 1}).Chunk("CRAM", {1, 2, 3, 4}).Chunk("CHIP", ChipData(300));
    shortSprite.Chunk("ASF ", {0}).Chunk("CHIP", ChipData(356)).Chunk("SPR0", {1, 2, 3});
    pastEnd.Chunk("ASF ", {0}).Chunk("CRAM", {1, 2, 3, 4}).Chunk("CHIP", ChipData(356));
    pastEnd.bytes[pastEnd.bytes.size() - 356 - 12 - 4 + 4] = 0x7F;  // the CHIP chunk's length runs past the end
    notAState.Chunk("ASX ", {0}).Chunk("CHIP", ChipData(356));
    const Case cases[] = {
        {"a short CHIP chunk", shortChip.bytes, 0, 1}, {"a short sprite chunk", shortSprite.bytes, 0, 0},
        {"a chunk past the end", pastEnd.bytes, 0, 1}, {"no ASF header", notAState.bytes, 0, 0},
        {"four bytes", {'A', 'S', 'F', ' '}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vsl::core::ExtractCustomRegisters(c.state.data(), c.state.size()).size(), c.registers);
        EXPECT_EQ(vsl::core::ExtractRamRegions(c.state.data(), c.state.size()).size(), c.ramRegions);
    }
    EXPECT_TRUE(vsl::core::ExtractCustomRegisters(nullptr, 100).empty());
}

// Two emulators of the built-in core in one process each run a machine of their own: the second's
// start leaves the first's machine where it was, they run their own frames, and destroying the first
// leaves the second running its program (the copper list of the test program, ten moves a frame).
TEST(EmulatorsInOneProcess, EachHasItsOwnMachineAndOutlivesTheOther)
{
    const auto start = [](AmigaEmulator& emulator) {
        emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        EXPECT_TRUE(emulator.LoadCore(BuiltInCore()));
        emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/eventlog.rom");
        EXPECT_TRUE(emulator.StartEmpty());
    };
    const auto copperMoves = [](AmigaEmulator& emulator) {
        emulator.StepOneFrame(true);
        return emulator.GetCopperExecEvents(nullptr, 1000000);
    };
    auto first = std::make_unique<AmigaEmulator>();
    start(*first);
    for (int i = 0; i < 20; ++i) first->StepOneFrame(true);
    const std::vector<uint8_t> firstState = first->SaveState();
    ASSERT_FALSE(firstState.empty());

    auto second = std::make_unique<AmigaEmulator>();
    start(*second);
    EXPECT_EQ(first->SaveState(), firstState) << "the second start changed the first machine";
    EXPECT_NE(second->SaveState(), firstState);
    for (int i = 0; i < 5; ++i) second->StepOneFrame(true);
    EXPECT_EQ(first->SaveState(), firstState) << "the second machine's frames ran the first";
    EXPECT_EQ(copperMoves(*first), 10);

    first.reset();
    ASSERT_TRUE(second->IsRunning());
    const std::vector<uint8_t> before = second->SaveState();
    EXPECT_EQ(copperMoves(*second), 10) << "the second machine stopped with the first";
    EXPECT_NE(second->SaveState(), before);
}

}  // namespace
