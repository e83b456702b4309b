// Loads the built core library the way a frontend does (dlopen, the callbacks, retro_init,
// retro_load_game, retro_run) and checks what crosses the boundary: the environment handshake,
// frames with picture and sound, the boot ROM's serial banner and ExecBase, CPU state, disassembly,
// the bank records, the one-shot breakpoint and the isolation of two loaded copies.

#include "amigacore/CoreAbi.h"
#include "amigacore/LibretroApi.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/MachineConfigDecoding.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::builtin::CoreMemoryBank;

// Both paths hang off VSL_BINARY_DIR, a string literal supplied by the build, so the tests run
// against what that build tree holds and need the core library to be built first.
const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
// Holds copies of the core that each lack some exports, used by the CoreCheck test at the end.
const std::string kVariantDir = std::string(VSL_BINARY_DIR) + "/tests/cores/";

// What the core told the fake frontend, and what the frontend answers.
struct FakeFrontend {
    // A key that is missing here makes the core's query return false, so a test lists only the
    // options it wants to set.
    std::map<std::string, std::string> answers;  // core variables
    std::map<std::string, std::string> declared;
    std::vector<std::string> controllerNames;
    // Starts outside the 0 to 2 that Environment accepts, so a core that never sets a format
    // cannot pass the format check by accident.
    unsigned pixelFormat = 99;
    bool diskControlExt = false;
    bool keyboard = false;
    int videoFrames = 0;
    unsigned width = 0, height = 0;
    size_t pitch = 0;
    uint32_t firstPixel = 0;
    size_t audioFrames = 0;
    // Backs the pointer handed to the core for a variable. The next answered query overwrites it,
    // so that pointer is only good until then.
    std::string variableValue;
};
// The libretro callbacks carry no user pointer, so they reach the test's state through this
// global. It is set only between the fixture's SetUp and TearDown, and two cores loaded in one
// test report into the same frontend.
FakeFrontend* g_frontend = nullptr;

void LogCallback(int, const char*, ...)
{}

bool Environment(unsigned command, void* data)
{
    // Every command handled below returns true unless it refuses a value or knows no answer. In
    // libretro, false tells the core that the request is not supported or has no result.
    FakeFrontend& f = *g_frontend;
    // libretro flags experimental and private commands with bits from 16 up. Masking them off
    // leaves the plain command number for the cases.
    switch (command & 0xFFFF) {
    case vsl::builtin::retro::kEnvSetPixelFormat:
        // The format is recorded even when it is refused, so a test can still see what the core
        // asked for.
        f.pixelFormat = *static_cast<unsigned*>(data);
        return f.pixelFormat <= 2;
    case vsl::builtin::retro::kEnvSetVariables:
        // The array has no count: libretro ends it with an entry whose key and value are null.
        for (auto* v = static_cast<const retro_variable*>(data); v->key && v->value; ++v) f.declared[v->key] = v->value;
        return true;
    case vsl::builtin::retro::kEnvGetVariable: {
        auto* v = static_cast<retro_variable*>(data);
        const auto it = f.answers.find(v->key);
        // The core's struct is left as it was when nothing is configured for the key.
        if (it == f.answers.end()) return false;
        f.variableValue = it->second;
        v->value = f.variableValue.c_str();
        return true;
    }
    // Always reports that no option has changed, so a new answer has to reach the core by another
    // route, such as the reset in ResetRebootsAndTakesNewMemorySizes.
    case vsl::builtin::retro::kEnvGetVariableUpdate: *static_cast<bool*>(data) = false; return true;
    case vsl::builtin::retro::kEnvSetControllerInfo: {
        // libretro passes an array with one entry per port. Only the first entry is read, so the
        // names are those offered for port 0.
        const auto* port = static_cast<const retro_controller_info*>(data);
        for (unsigned i = 0; i < port->num_types; ++i) f.controllerNames.push_back(port->types[i].desc);
        return true;
    }
    // Version 1 tells the core that the extended disk control interface exists, which is what
    // leads it to make the next call.
    case vsl::builtin::retro::kEnvGetDiskControlInterfaceVersion: *static_cast<unsigned*>(data) = 1; return true;
    case vsl::builtin::retro::kEnvSetDiskControlExtInterface: f.diskControlExt = data != nullptr; return true;
    case vsl::builtin::retro::kEnvSetKeyboardCallback: f.keyboard = data != nullptr; return true;
    case vsl::builtin::retro::kEnvGetLogInterface:
        static_cast<retro_log_callback*>(data)->log = &LogCallback;
        return true;
    default: return false;
    }
}

void Video(const void* data, unsigned width, unsigned height, size_t pitch)
{
    FakeFrontend& f = *g_frontend;
    ++f.videoFrames;
    f.width = width;
    f.height = height;
    f.pitch = pitch;
    // libretro allows null data for a repeated frame. Such a frame still counts and updates the
    // size, but the last seen pixel is kept.
    if (data) f.firstPixel = *static_cast<const uint32_t*>(data);
}
void AudioSample(int16_t, int16_t)
{
    ++g_frontend->audioFrames;
}
size_t AudioBatch(const int16_t* samples, size_t frames)
{
    // Samples are interleaved left and right, so there are two per frame. The check applies to
    // every test that runs frames through this callback: none of them may produce a sound.
    for (size_t i = 0; i < frames * 2; ++i) EXPECT_EQ(samples[i], 0);
    g_frontend->audioFrames += frames;
    // Reports the whole batch as consumed, so the core has nothing left over to send again.
    return frames;
}
void InputPoll()
{}
int16_t InputState(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

// One dlopen'ed copy of the core with its entry points.
class CoreLibrary {
public:
    // RTLD_NOW makes an unresolved symbol fail here, where Loaded() shows it, and not at some
    // later call. RTLD_LOCAL keeps one copy's exports from satisfying another library's
    // references, which the test with two copies depends on.
    explicit CoreLibrary(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~CoreLibrary()
    {
        // This only drops the library handle. Shutting the core down is a separate step, which the
        // tests take by calling retro_deinit first.
        if (handle_) ::dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }

    // T is the full pointer type of the export, either a function pointer or a pointer to an
    // exported object such as a bank record. Nothing checks it against the library, so it must
    // match the core's declaration exactly. The symbol is looked up again on each call.
    template <typename T>
    T Get(const char* name) const
    {
        void* symbol = ::dlsym(handle_, name);
        // An ASSERT would not compile in a function that returns a value, so a missing name is
        // recorded as a failure here and the null still goes back to the caller.
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<T>(symbol);
    }
    void Call(const char* name) const { Get<void (*)()>(name)(); }

    // Installs the callbacks and initialises, as the frontend's LoadCore does.
    void Start() const
    {
        // libretro requires the environment callback before retro_init, and the other callbacks
        // before the first retro_run, so this order has to stay.
        Get<void (*)(retro_environment_t)>("retro_set_environment")(&Environment);
        Get<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(&Video);
        Get<void (*)(retro_audio_sample_t)>("retro_set_audio_sample")(&AudioSample);
        Get<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(&AudioBatch);
        Get<void (*)(retro_input_poll_t)>("retro_set_input_poll")(&InputPoll);
        Get<void (*)(retro_input_state_t)>("retro_set_input_state")(&InputState);
        Call("retro_init");
        // Port 0 gets device 1, libretro's standard joypad.
        Get<void (*)(unsigned, unsigned)>("retro_set_controller_port_device")(0, 1);
    }
    // Null means no content: the machine starts without a disk or other file.
    bool LoadGame() const { return Get<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr); }
    void RunFrames(int count) const
    {
        for (int i = 0; i < count; ++i) Call("retro_run");
    }
    std::string DrainSerial() const
    {
        std::string text;
        uint8_t buffer[64];
        // Reads up to 64 bytes at a time until the core returns nothing more, so 150 waiting bytes
        // need at least three reads. Draining consumes the output, and tests call this to discard
        // old text before checking what comes next.
        for (int n; (n = Get<int (*)(uint8_t*, int)>("vsl_drain_serial_output")(buffer, sizeof buffer)) > 0;) {
            text.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        return text;
    }
    // The reference points at the record inside the loaded library, so it must not be used after
    // the CoreLibrary is gone.
    const CoreMemoryBank& Bank(const char* name) const { return *Get<const CoreMemoryBank*>(name); }
    uint32_t FrameStart() const { return Get<uint32_t (*)()>("vsl_get_frame_start_cycles")(); }
    std::string Disassemble(uint32_t address, uint32_t& next, std::string* hex = nullptr) const
    {
        char text[128] = {};
        char bytes[64] = {};
        // The return value is the address of the following instruction. Both buffers start zeroed,
        // so the strings come out empty if the core writes nothing.
        next = Get<uint32_t (*)(uint32_t, char*, int, char*, int)>("vsl_disasm_one")(address, text, sizeof text, bytes,
                                                                                     sizeof bytes);
        if (hex) *hex = bytes;
        return text;
    }
    // Taking the array by reference fixes its size at 16, the number of registers the export
    // fills. Index 15 is the stack pointer, as the boot test checks.
    void CpuState(uint32_t (&regs)[16], uint32_t& pc, uint16_t& sr) const
    {
        Get<int (*)(uint32_t*, uint32_t*, uint16_t*)>("vsl_get_cpu_state")(regs, &pc, &sr);
    }

private:
    void* handle_;
};

// Big-endian reads from a bank's host storage.
uint32_t Long(const CoreMemoryBank& bank, uint32_t address)
{
    // The address is an Amiga address, and subtracting the bank's start turns it into an offset:
    // $F80010 in a ROM at $F80000 is byte $10. There is no range check, so the caller must stay
    // inside the bank's allocated size.
    const uint8_t* p = bank.hostBase + (address - bank.start);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Word(const CoreMemoryBank& bank, uint32_t address)
{
    const uint8_t* p = bank.hostBase + (address - bank.start);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

class CoreLibraryTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so every test begins with an empty frontend.
    void SetUp() override { g_frontend = &frontend_; }
    void TearDown() override { g_frontend = nullptr; }

    // A started core with a machine, the given variables answered; it boots the core's own boot ROM
    // unless the answers choose a Kickstart.
    void Boot(const CoreLibrary& core, std::map<std::string, std::string> answers = {})
    {
        // emplace does nothing when the key is already there, so a test's own Kickstart choice
        // wins over this default.
        answers.emplace("puae_kickstart", "bootrom");
        // The answers must be in place before Start and LoadGame, where the core can ask for its
        // variables.
        frontend_.answers = std::move(answers);
        ASSERT_TRUE(core.Loaded()) << ::dlerror();
        core.Start();
        ASSERT_TRUE(core.LoadGame());
    }

    FakeFrontend frontend_;
};

TEST_F(CoreLibraryTest, HandshakeDeclaresOptionsControllersDisksAndPixelFormat)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    EXPECT_EQ(frontend_.pixelFormat, vsl::builtin::retro::kPixelFormatXrgb8888);
    ASSERT_TRUE(frontend_.declared.count("puae_chip_memory"));
    // libretro declares an option as a description, "; " and the choices, with the first one as
    // default. Including the "; " in the search therefore also pins 512 KiB as the default chip
    // memory.
    EXPECT_NE(frontend_.declared["puae_chip_memory"].find("; 512|1024|2048"), std::string::npos);
    EXPECT_TRUE(frontend_.diskControlExt);
    EXPECT_TRUE(frontend_.keyboard);
    bool cd32 = false;
    for (const auto& name : frontend_.controllerNames) cd32 = cd32 || name.find("CD32") != std::string::npos;
    EXPECT_TRUE(cd32);
    EXPECT_STREQ(core.Get<const char* (*)()>("vsl_get_version")(),
                 "Vislanto built-in core 0.4, 68000/OCS, 68000/ECS, 68EC020/AGA");

    retro_system_av_info av{};
    core.Get<void (*)(retro_system_av_info*)>("retro_get_system_av_info")(&av);
    // A frame is 313 lines of 227 colour clocks, 71051 in all. At the PAL clock of 3546895 Hz that
    // gives about 49.92 frames a second.
    EXPECT_NEAR(av.timing.fps, 3546895.0 / (313 * 227), 1e-9);
    EXPECT_EQ(av.timing.sample_rate, 44100.0);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, FramesAdvanceTheClockWithPictureAndSilence)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    EXPECT_EQ(core.FrameStart(), 0u);
    core.RunFrames(100);
    // The frame start counts colour clocks since power-on: 100 frames of 71051 make 7105100.
    EXPECT_EQ(core.FrameStart(), 100u * 313 * 227);
    EXPECT_EQ(frontend_.videoFrames, 100);
    EXPECT_EQ(frontend_.width, 720u);
    EXPECT_EQ(frontend_.height, 576u);
    // Each 4-bit colour digit is doubled to fill 8 bits, so $1, $3 and $5 become 11, 33 and 55.
    EXPECT_EQ(frontend_.pitch, 720u * 4);
    // The boot ROM sets the background to $135.
    EXPECT_EQ(frontend_.firstPixel, 0x113355u);
    // 100 frames at 49.92 Hz are 2.0032 s of sound.
    const double expected = 100 * 44100.0 / (3546895.0 / (313 * 227));
    // That is about 88340.6 samples, or 883.4 a frame. A core that dropped the fraction each frame
    // would end some 40 short, so a tolerance of one sample proves that it is carried over.
    EXPECT_NEAR(static_cast<double>(frontend_.audioFrames), expected, 1.0);

    int first = -1, line = -1, cycle = -1;
    core.Get<int (*)(int*, int*, int*)>("vsl_get_beampos")(&first, &line, &cycle);
    EXPECT_EQ(static_cast<uint32_t>(first), core.FrameStart());
    EXPECT_EQ(line, 0);
    EXPECT_EQ(cycle, 0);
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, BootRomPrintsBannerAndBuildsExecBase)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    core.RunFrames(5);
    const std::string serial = core.DrainSerial();
    EXPECT_NE(serial.find("Vislanto boot ROM 0.1 (68000/OCS)\r\n"), std::string::npos) << serial;
    EXPECT_NE(serial.find("Chip RAM: $00080000\r\n"), std::string::npos) << serial;
    EXPECT_NE(serial.find("Slow RAM: $00080000\r\n"), std::string::npos) << serial;
    EXPECT_NE(serial.find("Fast RAM: $00000000\r\n"), std::string::npos) << serial;
    EXPECT_NE(serial.find("ExecBase: $00000800\r\n"), std::string::npos) << serial;
    EXPECT_EQ(serial.find("Unexpected exception"), std::string::npos) << serial;
    // The first drain took everything and no frame has run since.
    EXPECT_EQ(core.DrainSerial(), "");

    const CoreMemoryBank& chip = core.Bank("chipmem_bank");
    const CoreMemoryBank& rom = core.Bank("kickmem_bank");
    ASSERT_NE(chip.hostBase, nullptr);
    EXPECT_EQ(chip.start, 0u);
    EXPECT_EQ(chip.allocated, 0x80000u);
    EXPECT_EQ(rom.start, 0xF80000u);
    EXPECT_EQ(rom.allocated, 0x80000u);
    EXPECT_STREQ(chip.label, "chip");

    // Address 4 is where an Amiga keeps the pointer to ExecBase. The offsets below are fields of
    // that structure.
    const uint32_t exec = Long(chip, 4);
    ASSERT_EQ(exec, 0x800u);
    EXPECT_EQ(chip.hostBase[exec + 8], 9);    // NT_LIBRARY
    EXPECT_EQ(Word(chip, exec + 20), 34);     // version
    // The check field is the complement of the base address: for $00000800 it must hold $FFFFF7FF.
    EXPECT_EQ(Long(chip, exec + 38), ~exec);  // ChkBase
    // The name pointer is an Amiga address inside the ROM, so it is turned into a host pointer
    // before the string is compared.
    EXPECT_STREQ(reinterpret_cast<const char*>(rom.hostBase + (Long(chip, exec + 10) - rom.start)), "exec.library");
    EXPECT_EQ(chip.hostBase[exec + 530], 50);  // VBlankFrequency
    // The 25 words from offset 34 to 82 must add up to $FFFF modulo 65536. The sum is cut back to
    // 16 bits at each step to get that wrap-around.
    uint16_t checksum = 0;
    for (uint32_t offset = 34; offset <= 82; offset += 2)
        checksum = static_cast<uint16_t>(checksum + Word(chip, exec + offset));
    EXPECT_EQ(checksum, 0xFFFF);

    // LibList holds exec itself; MemList holds slow memory first, then chip memory.
    EXPECT_EQ(Long(chip, exec + 378), exec);
    const uint32_t slowHeader = Long(chip, exec + 322);
    EXPECT_EQ(Long(chip, slowHeader + 20), 0xC00000u);  // mh_Lower
    EXPECT_EQ(Long(chip, slowHeader + 24), 0xC80000u);  // mh_Upper
    // The first long of a node is its successor, so reading at the slow memory header leads to the
    // chip memory header.
    const uint32_t chipHeader = Long(chip, slowHeader);
    EXPECT_EQ(Word(chip, chipHeader + 14), 3);  // MEMF_PUBLIC | MEMF_CHIP
    EXPECT_EQ(Long(chip, chipHeader + 24), 0x80000u);
    // The last node's successor is the address of the list header's second long. With exec at $800
    // the header is at $942, so the expected value is $946.
    EXPECT_EQ(Long(chip, chipHeader), exec + 322 + 4);  // the list's tail: nothing follows

    // The boot ROM counts vertical blanks while it waits in STOP.
    const uint32_t counted = Long(chip, 0xAE0);
    core.RunFrames(10);
    // The count grows by exactly one a frame, so a lost or doubled interrupt would show here.
    EXPECT_EQ(Long(chip, 0xAE0), counted + 10);

    uint32_t regs[16] = {};
    uint32_t pc = 0;
    uint16_t sr = 0;
    core.CpuState(regs, pc, sr);
    EXPECT_GE(pc, 0xF80000u);
    EXPECT_EQ(sr & 0x2000, 0x2000);
    // The stack pointer is back at its initial value, so no exception frame is left on the stack.
    EXPECT_EQ(regs[15], 0x2000u);
    // The CPU sleeps in the idle loop: STOP, then a branch back to it.
    uint32_t next = 0;
    // STOP with its operand takes four bytes. The PC may therefore stand on it or on the branch
    // right behind it, and in the second case STOP is found at pc - 4.
    const bool atStop = core.Disassemble(pc, next) == "STOP #$2000";
    const bool afterStop = core.Disassemble(pc - 4, next) == "STOP #$2000";
    EXPECT_TRUE(atStop || afterStop) << std::hex << pc;

    vsl::builtin::CiaState cia{};
    core.Get<int (*)(vsl::builtin::CiaState*)>("vsl_get_cia_state")(&cia);
    // Bits 0 and 1 of port A are outputs: the overlay and the power LED.
    EXPECT_EQ(cia.ciaa.dra, 3);
    EXPECT_EQ(cia.ciaa.pra & 1, 0);  // overlay off
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, MemoryOptionsShapeTheMachine)
{
    CoreLibrary core(kCorePath);
    // The options are in KiB: 1024 must show up as $100000 bytes and 2048 as $200000.
    Boot(core, {{"puae_chip_memory", "1024"}, {"puae_slow_memory", "0"}, {"puae_fast_memory", "2048"}});
    core.RunFrames(3);
    const std::string serial = core.DrainSerial();
    EXPECT_NE(serial.find("Chip RAM: $00100000"), std::string::npos) << serial;
    EXPECT_NE(serial.find("Slow RAM: $00000000"), std::string::npos) << serial;
    EXPECT_NE(serial.find("Fast RAM: $00200000"), std::string::npos) << serial;
    EXPECT_EQ(core.Bank("chipmem_bank").allocated, 0x100000u);
    EXPECT_EQ(core.Bank("bogomem_bank").allocated, 0u);
    // This export is an array of banks, so its address is kept to reach the second entry, which
    // must be empty.
    const CoreMemoryBank* fast = &core.Bank("fastmem_bank");
    EXPECT_EQ(fast[0].start, 0x200000u);
    EXPECT_EQ(fast[0].allocated, 0x200000u);
    EXPECT_EQ(fast[1].allocated, 0u);
    // Hooks: translate and check agree with the storage.
    EXPECT_EQ(fast[0].translate(0x200010), fast[0].hostBase + 0x10);
    // The bank ends just before $400000. Sixteen bytes from $3FFFF0 reach exactly that end and are
    // accepted, while a seventeenth would cross it.
    EXPECT_NE(fast[0].check(0x3FFFF0, 16), 0);
    EXPECT_EQ(fast[0].check(0x3FFFF0, 17), 0);
    EXPECT_EQ(fast[0].translate(0x400000), nullptr);
    core.Call("retro_deinit");
}

// Each model's chips and CPU in the machine configuration the frontend decodes, against what fs-uae
// writes in its own configuration for the same model (chipset, chipset_compatible, cpu_model,
// cpu_24bit_addressing), and the memory a model has when the frontend names none: an A1200 has 2 MiB
// of chip RAM and no slow RAM; the others the core's default half and half.
TEST_F(CoreLibraryTest, EachModelNamesItsChipsAndCpuInTheMachineConfiguration)
{
    const struct {
        const char* model;
        const char* chipset;     // fs-uae's "chipset"
        const char* compatible;  // its "chipset_compatible"
        int cpu;                 // its "cpu_model"
        int fpu;                 // its "fpu_model"
        int bits;                // address bits
        uint32_t chip, slow;
    } cases[] = {
        {"A500", "OCS", "A500", 68000, 0, 24, 0x80000, 0x80000},
        {"A600", "ECS", "A600", 68000, 0, 24, 0x80000, 0x80000},
        {"A1200OG", "AGA", "A1200", 68020, 0, 24, 0x200000, 0},
        {"A1200", "AGA", "A1200", 68020, 0, 24, 0x200000, 0},
        // fs-uae's A4000 and A4000/040 log cpu_model 68030, fpu_model 68882 and 68040, 68040.
        {"A4030", "AGA", "A4000", 68030, 68882, 32, 0x200000, 0},
        {"A4040", "AGA", "A4000", 68040, 68040, 32, 0x200000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        CoreLibrary core(kCorePath);
        // Only the model is given, so the memory sizes checked below are the ones the core picks
        // for that model.
        Boot(core, {{"puae_model", c.model}});
        core.RunFrames(1);
        int32_t values[vsl::builtin::kMachineConfigValues] = {};
        // The core gets the array's capacity and returns a count, which the frontend's own decoder
        // then takes. Both sides of the format are tested together this way.
        const int count = core.Get<int (*)(int32_t*, int)>("vsl_get_machine_config")(values, int(std::size(values)));
        const vsl::core::MachineConfig config = vsl::core::ParseMachineConfig(values, count);
        ASSERT_TRUE(config.valid);
        EXPECT_EQ(vsl::core::ChipsetName(config.chipset), c.chipset);
        EXPECT_STREQ(vsl::core::ChipsetCompatibleName(config.chipsetExtra), c.compatible);
        EXPECT_STREQ(vsl::core::AgnusModelName(config.agnusModel), c.chipset);
        EXPECT_EQ(config.cpuModel, c.cpu);
        EXPECT_EQ(config.fpuModel, c.fpu);
        EXPECT_EQ(config.mmuModel, 0);
        EXPECT_EQ(vsl::core::AddressBits(config), c.bits);
        EXPECT_EQ(core.Bank("chipmem_bank").allocated, c.chip);
        EXPECT_EQ(core.Bank("bogomem_bank").allocated, c.slow);
        core.Call("retro_deinit");
    }
}

TEST_F(CoreLibraryTest, ResetRebootsAndTakesNewMemorySizes)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    core.RunFrames(3);
    core.DrainSerial();
    // Same sizes: the machine restarts in place (the storage stays where it is).
    const uint8_t* chipBefore = core.Bank("chipmem_bank").hostBase;
    core.Call("retro_reset");
    // The same host address shows that the storage was kept and not allocated afresh.
    EXPECT_EQ(core.Bank("chipmem_bank").hostBase, chipBefore);
    core.RunFrames(2);
    EXPECT_NE(core.DrainSerial().find("Chip RAM: $00080000"), std::string::npos);

    // The core has to ask for its variables again during the reset, since nothing else tells it
    // about the new answer.
    frontend_.answers["puae_chip_memory"] = "2048";
    core.Call("retro_reset");
    EXPECT_EQ(core.Bank("chipmem_bank").allocated, 0x200000u);
    core.RunFrames(2);
    EXPECT_NE(core.DrainSerial().find("Chip RAM: $00200000"), std::string::npos);
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, DisassemblesTheRomThroughTheExport)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    uint32_t next = 0;
    std::string hex;
    // No frame has run yet, so the overlay is still on, which the read at address $10 below needs.
    // The instruction is two words long, hence the next address four bytes on.
    EXPECT_EQ(core.Disassemble(0xF80010, next, &hex), "MOVE.W #$2700,SR");
    EXPECT_EQ(next, 0xF80014u);
    EXPECT_EQ(hex, "46FC 2700");
    // During the overlay the ROM also answers at 0.
    EXPECT_EQ(core.Disassemble(0x10, next), "MOVE.W #$2700,SR");
    core.Call("retro_deinit");
    // Without a machine nothing is decoded and the address comes back.
    EXPECT_EQ(core.Disassemble(0xF80010, next), "");
    EXPECT_EQ(next, 0xF80010u);
}

TEST_F(CoreLibraryTest, OneShotBreakpointStopsInsideTheFrameAndResumes)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    auto arm = core.Get<int (*)(uint32_t, uint32_t)>("vsl_arm_oneshot_breakpoint");
    auto status = core.Get<int (*)(uint32_t*, uint32_t*)>("vsl_get_oneshot_breakpoint_status");
    // The second argument is a budget of instructions, after which the core gives up looking for
    // the address.
    ASSERT_EQ(arm(0xF80048, 1000), 1);  // "lea 0x2000,sp", a few instructions after reset
    EXPECT_EQ(status(nullptr, nullptr), vsl::builtin::kOneShotArmed);
    core.RunFrames(1);
    uint32_t stop = 0, progress = 0;
    EXPECT_EQ(status(&stop, &progress), vsl::builtin::kOneShotHit);
    EXPECT_EQ(stop, 0xF80048u);
    EXPECT_GT(progress, 0u);
    EXPECT_EQ(frontend_.videoFrames, 0);  // returned inside the frame
    uint32_t regs[16];
    uint32_t pc = 0;
    uint16_t sr = 0;
    core.CpuState(regs, pc, sr);
    EXPECT_EQ(pc, 0xF80048u);
    int first = 0, line = -1, cycle = -1;
    core.Get<int (*)(int*, int*, int*)>("vsl_get_beampos")(&first, &line, &cycle);
    EXPECT_EQ(line, 0);
    EXPECT_GT(cycle, 0);

    core.RunFrames(1);  // finishes the frame from where it stopped
    EXPECT_EQ(frontend_.videoFrames, 1);
    // The two calls together make exactly one frame, so stopping and resuming neither lost nor
    // repeated any clocks.
    EXPECT_EQ(core.FrameStart(), 313u * 227);

    // An address that is never reached: the budget runs out. The idle ROM runs a dozen
    // instructions a frame (one interrupt), so this takes several frames.
    ASSERT_EQ(arm(0x123456, 100), 1);
    // At about a dozen instructions a frame, 100 take some nine frames. The limit of 50 keeps the
    // loop finite if the status never changes.
    for (int frame = 0; frame < 50 && status(nullptr, nullptr) == vsl::builtin::kOneShotArmed; ++frame) {
        core.RunFrames(1);
    }
    EXPECT_EQ(status(&stop, &progress), vsl::builtin::kOneShotBudgetSpent);
    EXPECT_EQ(progress, 100u);
    core.Get<void (*)()>("vsl_cancel_oneshot_breakpoint")();
    EXPECT_EQ(status(nullptr, nullptr), vsl::builtin::kOneShotIdle);
    EXPECT_EQ(arm(0x123456, 0), 0);  // a zero budget arms nothing
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, DeinitThenInitStartsClean)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    core.RunFrames(20);
    core.Call("retro_unload_game");
    // After unloading, the bank record can still be read but no longer points at any storage.
    EXPECT_EQ(core.Bank("chipmem_bank").hostBase, nullptr);
    core.Call("retro_deinit");
    EXPECT_EQ(core.FrameStart(), 0u);
    EXPECT_EQ(core.DrainSerial(), "");

    // The library stays loaded here, so its static data is not renewed by the loader. A clean
    // second start depends on retro_deinit having reset it.
    core.Start();
    ASSERT_TRUE(core.LoadGame());
    EXPECT_EQ(core.FrameStart(), 0u);
    core.RunFrames(2);
    const std::string serial = core.DrainSerial();
    // Searching backwards from position 0 matches only at the very start, so text left over from
    // the first run would make this fail.
    EXPECT_EQ(serial.rfind("\r\nVislanto boot ROM", 0), 0u) << serial;
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, TwoLoadedCopiesShareNothing)
{
    // Opening the same file twice would give the same library with shared state, so a second file
    // is needed. The process ID keeps parallel test runs from using one name.
    const fs::path copy = fs::temp_directory_path() / ("vsl_core_copy_" + std::to_string(::getpid()) + ".so");
    fs::copy_file(kCorePath, copy, fs::copy_options::overwrite_existing);
    {
        // The inner scope closes both libraries before the copy is deleted.
        CoreLibrary first(kCorePath);
        CoreLibrary second(copy.string());
        Boot(first);
        Boot(second);
        first.RunFrames(10);
        EXPECT_EQ(first.FrameStart(), 10u * 313 * 227);
        EXPECT_EQ(second.FrameStart(), 0u);
        EXPECT_EQ(second.DrainSerial(), "");
        EXPECT_NE(first.DrainSerial(), "");
        EXPECT_NE(first.Bank("chipmem_bank").hostBase, second.Bank("chipmem_bank").hostBase);
        first.Call("retro_deinit");
        // The second core must go on running after the first has been shut down.
        second.RunFrames(1);
        EXPECT_EQ(second.FrameStart(), 313u * 227);
        second.Call("retro_deinit");
    }
    fs::remove(copy);
}

TEST_F(CoreLibraryTest, ChipRegistersAndOverlayThroughTheBankHooks)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    core.RunFrames(3);
    const CoreMemoryBank& custom = core.Bank("custom_bank");
    const CoreMemoryBank& cia = core.Bank("cia_bank");
    const auto* storage = core.Get<const vsl::builtin::CustomStorageEntry*>("custom_storage");

    // A write through the hook acts like a CPU write: stored, and the next picture shows it.
    custom.writeWord(0xDFF180, 0x0F00);
    // The storage has one entry per 16-bit register, so the offset $180 is halved to get the
    // index.
    EXPECT_EQ(storage[0x180 / 2].value, 0x0F00);
    core.RunFrames(1);
    EXPECT_EQ(frontend_.firstPixel, 0xFF0000u);
    // Read-only registers are read live: the beam at the start of a frame, the serial port idle.
    EXPECT_EQ(custom.readWord(0xDFF006), 0u);
    // Bits 13 and 12 say that the transmit buffer and the shift register are empty.
    EXPECT_EQ(custom.readWord(0xDFF018) & 0x3000, 0x3000u);
    // The boot ROM switched on the vertical blank interrupt (and the master bit).
    EXPECT_EQ(custom.readWord(0xDFF01C), 0x4020u);

    // CIA-A port A bit 0 drives the overlay: with it set the ROM answers at 0, cleared chip RAM does.
    const CoreMemoryBank& chip = core.Bank("chipmem_bank");
    uint32_t next = 0;
    cia.writeByte(0xBFE001, 1);
    EXPECT_EQ(core.Disassemble(0x10, next), "MOVE.W #$2700,SR");
    cia.writeByte(0xBFE001, 0);
    // Long reads the bank's storage directly and so ignores the overlay. The disassembler goes
    // through the machine's memory map, which is why it shows the switch.
    EXPECT_EQ(Long(chip, 4), 0x800u);
    EXPECT_NE(core.Disassemble(0x10, next), "MOVE.W #$2700,SR");
    core.Call("retro_deinit");
}

TEST_F(CoreLibraryTest, UnhandledExceptionIsNamedOnTheSerialPort)
{
    CoreLibrary core(kCorePath);
    Boot(core);
    core.RunFrames(2);
    core.DrainSerial();
    // Point the level 3 autovector at an ILLEGAL instruction in chip RAM: the next vertical blank
    // takes the interrupt, then the illegal-instruction exception, which the ROM reports.
    const CoreMemoryBank& chip = core.Bank("chipmem_bank");
    chip.writeWord(0x3000, 0x4AFC);
    // The level 3 autovector is number 27, and vectors are four bytes each, so its address is $6C.
    chip.writeLong(27 * 4, 0x3000);
    core.RunFrames(2);
    EXPECT_NE(core.DrainSerial().find("Unexpected exception, vector $00000004\r\n"), std::string::npos);
    core.Call("retro_deinit");
}

TEST(CoreExports, OnlyLibretroAndExtensionNamesAreVisible)
{
    // Lists only the symbols that the library itself defines in its dynamic table, which are the
    // ones another program can link to.
    const std::string command = "nm -D --defined-only '" + kCorePath + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    int names = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        std::string name = line;
        // nm prints the name last on the line, so everything after the final space is the name
        // plus its line ending.
        name = name.substr(name.find_last_of(' ') + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        ++names;
        // rfind at position 0 tests for a prefix. The length check comes before the suffix test
        // because the subtraction would wrap around for names shorter than five characters.
        const bool allowed = name.rfind("retro_", 0) == 0 || name.rfind("vsl_", 0) == 0 || name == "custom_storage" ||
                             name == "gui_data" || (name.size() > 5 && name.substr(name.size() - 5) == "_bank");
        EXPECT_TRUE(allowed) << name;
    }
    ::pclose(pipe);
    // The lower limit of 32 names keeps the test from passing when nm prints nothing and the loop
    // never checks a name.
    EXPECT_GE(names, 21 + 19 - 8);
}

TEST(CoreCheck, AcceptsTheBuiltCoreAndNamesWhatACopyLacks)
{
    // The marker text shows that a successful check leaves the caller's error string alone.
    std::string error = "untouched";
    EXPECT_TRUE(vsl::AmigaEmulator::VerifyCore(kCorePath, error)) << error;
    EXPECT_EQ(error, "untouched");

    const std::string oneMissing = kVariantDir + "puae_libretro_without_blit_data.so";
    EXPECT_FALSE(vsl::AmigaEmulator::VerifyCore(oneMissing, error));
    // The closing bracket is part of the match, so the list must hold this one name and no other.
    EXPECT_NE(error.find("(missing symbols: vsl_get_blit_data)"), std::string::npos) << error;

    const std::string threeMissing = kVariantDir + "puae_libretro_without_three.so";
    EXPECT_FALSE(vsl::AmigaEmulator::VerifyCore(threeMissing, error));
    EXPECT_NE(error.find("(missing symbols: vsl_get_version, vsl_get_copper_events, "
                         "vsl_get_oneshot_breakpoint_status)"),
              std::string::npos)
        << error;
    // This copy has no version export to call, and the result is then an empty string.
    EXPECT_EQ(vsl::AmigaEmulator::ProbeVersion(threeMissing), "");
    EXPECT_EQ(vsl::AmigaEmulator::ProbeVersion(kCorePath),
              "Vislanto built-in core 0.4, 68000/OCS, 68000/ECS, 68EC020/AGA");
}

}  // namespace
