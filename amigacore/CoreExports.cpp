// The library's exported names: the libretro entry points, the vsl_ extension functions and the
// data records the frontend reads in place. Everything else in the library is hidden.
//
// The only state at namespace scope is the frontend's callbacks (set before retro_init), the one
// CoreInstance that retro_init creates and retro_deinit destroys, and the exported records that
// mirror it. Each loaded copy of the library has its own.

#include "amigacore/CoreAbi.h"
#include "amigacore/CoreInstance.h"
#include "amigacore/LibretroApi.h"
#include "amigacore/Machine.h"
#include "amigacore/debug/CpuExtStateBlock.h"
#include "amigacore/disasm/M68kAssembler.h"
#include "amigacore/disasm/M68kDisassembler.h"
#include "amigacore/events/EventLog.h"
#include "amigacore/floppy/BridgeHost.h"
#include "amigacore/rom/RomDatabase.h"
#include "amigacore/state/MachineState.h"
#include "amigacore/state/StateStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#define VSL_EXPORT extern "C" __attribute__((visibility("default")))

using vsl::builtin::CoreInstance;
using vsl::builtin::CoreMemoryBank;
using vsl::builtin::CustomStorageEntry;
using vsl::builtin::Machine;
namespace retro = vsl::builtin::retro;

#define VSL_EXPORT_DATA __attribute__((visibility("default")))

extern "C" {
VSL_EXPORT_DATA CoreMemoryBank chipmem_bank;
VSL_EXPORT_DATA CoreMemoryBank bogomem_bank;
VSL_EXPORT_DATA CoreMemoryBank fastmem_bank[vsl::builtin::kFastMemBoards];
VSL_EXPORT_DATA CoreMemoryBank kickmem_bank;
VSL_EXPORT_DATA CoreMemoryBank extendedkickmem_bank;
VSL_EXPORT_DATA CoreMemoryBank custom_bank;
VSL_EXPORT_DATA CoreMemoryBank cia_bank;
VSL_EXPORT_DATA CustomStorageEntry custom_storage[vsl::builtin::kCustomRegisterCount];
// The drives' status records, refreshed after every frame.
VSL_EXPORT_DATA uint8_t gui_data[vsl::builtin::CoreInstance::kDriveStatusBytes];
}

namespace {

constexpr const char* kVersionText = "Vislanto built-in core 0.4, 68000/OCS, 68000/ECS, 68EC020/AGA";

vsl::builtin::FrontendCallbacks g_callbacks;
std::unique_ptr<CoreInstance> g_core;
// Live floppy drives the frontend assigned; they outlive a machine's restart, not the library's deinit.
vsl::builtin::BridgeHost g_bridge;
vsl::builtin::StateStore g_states{kVersionText};
vsl::builtin::EventLog g_events;
bool g_eventsEnabled = true;

Machine* CurrentMachine()
{
    return g_core ? g_core->GetMachine() : nullptr;
}

uint8_t g_planeMask = 0xFF;
uint8_t g_spriteMask = 0xFF;
vsl::builtin::DisplayOptions g_displayOptions;
bool g_blitVis = false;
bool g_debugBootRom = false;     // set by the frontend, also before retro_init
bool g_serialLineStop = false;   // likewise
bool g_parallelCapture = false;  // likewise

// Serves each drive of the machine from its opened live device, or from its own image again.
void BindLiveDrives()
{
    Machine* machine = CurrentMachine();
    if (!machine) return;
    for (unsigned i = 0; i < 4; ++i) {
        vsl::builtin::FloppyDrive& drive = machine->Drive(static_cast<int>(i));
        drive.SetLive(g_bridge.Source(i));
        drive.RefreshLive();
    }
}

// Gives every drive its image back before the devices go.
void UnbindLiveDrives()
{
    if (Machine* machine = CurrentMachine()) {
        for (int i = 0; i < 4; ++i) machine->Drive(i).SetLive(nullptr);
    }
}

// Names in the log the drives whose devices did not confirm the guest's writes.
void LogUnconfirmedWrites()
{
    for (const std::string& sentence : g_bridge.TakeUnconfirmed()) g_core->Log(retro::kLogWarn, sentence);
}

// Stops the live drives once the guest's writes are answered; a drive whose device did not confirm
// them is named in the log.
int ShutdownLiveDrives()
{
    UnbindLiveDrives();
    const int stopped = g_bridge.Shutdown();
    if (g_core) LogUnconfirmedWrites();
    return stopped;
}

// Hands a new machine (a reset may build one) the event log when logging is on, the display masks and
// the debug ROM switch.
void AttachEvents()
{
    if (Machine* machine = CurrentMachine()) {
        machine->SetEventLog(g_eventsEnabled ? &g_events : nullptr);
        machine->SetDisplayMasks(g_planeMask, g_spriteMask);
        machine->SetDisplayOptions(g_displayOptions);
        machine->SetBlitVis(g_blitVis);
        machine->SetDebugBootRom(g_debugBootRom);
        machine->SetSerialLineStop(g_serialLineStop);
        machine->SetParallelCapture(g_parallelCapture);
    }
}

// --- Memory bank hooks ------------------------------------------------------------------------
// The hooks carry no context, so each RAM/ROM bank gets its own instantiation.

enum BankId { kChipBank, kSlowBank, kFastBank, kRangerBank, kRomBank, kExtendedBank };

Machine::Bank BankOf(Machine& machine, BankId id)
{
    switch (id) {
    case kChipBank: return machine.ChipBank();
    case kSlowBank: return machine.SlowBank();
    case kFastBank: return machine.FastBank();
    case kRangerBank: return machine.RangerBank();
    case kExtendedBank: return machine.ExtendedBank();
    default: return machine.RomBank();
    }
}

template <BankId Id>
uint8_t* BankTranslate(uint32_t address)
{
    Machine* machine = CurrentMachine();
    if (!machine) return nullptr;
    const Machine::Bank bank = BankOf(*machine, Id);
    if (!machine->A4000()) address &= 0xFFFFFF;  // the A4000's fast RAM lies above 16 MiB
    if (!bank.host || address < bank.start || address - bank.start >= bank.size) return nullptr;
    return bank.host + (address - bank.start);
}

template <BankId Id>
int BankCheck(uint32_t address, uint32_t length)
{
    Machine* machine = CurrentMachine();
    if (!machine) return 0;
    const Machine::Bank bank = BankOf(*machine, Id);
    if (!machine->A4000()) address &= 0xFFFFFF;  // the A4000's fast RAM lies above 16 MiB
    if (!bank.host || address < bank.start) return 0;
    const uint64_t end = static_cast<uint64_t>(address) + length;
    return end <= static_cast<uint64_t>(bank.start) + bank.size ? 1 : 0;
}

template <BankId Id>
uint32_t BankReadByte(uint32_t address)
{
    const uint8_t* p = BankTranslate<Id>(address);
    return p ? *p : 0;
}

template <BankId Id>
uint32_t BankReadWord(uint32_t address)
{
    return (BankReadByte<Id>(address) << 8) | BankReadByte<Id>(address + 1);
}

template <BankId Id>
uint32_t BankReadLong(uint32_t address)
{
    return (BankReadWord<Id>(address) << 16) | BankReadWord<Id>(address + 2);
}

template <BankId Id>
void BankWriteByte(uint32_t address, uint32_t value)
{
    if (Id == kRomBank || Id == kExtendedBank) return;
    if (uint8_t* p = BankTranslate<Id>(address)) {
        *p = static_cast<uint8_t>(value);
        CurrentMachine()->NoteWritten(address & 0xFFFFFF, 1);
    }
}

template <BankId Id>
void BankWriteWord(uint32_t address, uint32_t value)
{
    BankWriteByte<Id>(address, value >> 8);
    BankWriteByte<Id>(address + 1, value);
}

template <BankId Id>
void BankWriteLong(uint32_t address, uint32_t value)
{
    BankWriteWord<Id>(address, value >> 16);
    BankWriteWord<Id>(address + 2, value);
}

template <BankId Id>
void FillMemoryBank(CoreMemoryBank& record, const char* label, const char* name)
{
    record = {};
    record.readLong = &BankReadLong<Id>;
    record.readWord = &BankReadWord<Id>;
    record.readByte = &BankReadByte<Id>;
    record.writeLong = &BankWriteLong<Id>;
    record.writeWord = &BankWriteWord<Id>;
    record.writeByte = &BankWriteByte<Id>;
    record.translate = &BankTranslate<Id>;
    record.check = &BankCheck<Id>;
    record.label = label;
    record.name = name;
    if (Machine* machine = CurrentMachine()) {
        const Machine::Bank bank = BankOf(*machine, Id);
        if (bank.host && bank.size > 0) {
            record.hostBase = bank.host;
            record.start = bank.start;
            record.allocated = bank.size;
        }
    }
}

// Chip registers: writes as a CPU write would reach them; reads look without side effects, so a
// memory view never clears a collision or strobes the copper.
uint32_t CustomReadWord(uint32_t address)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->PeekCustom(address & ~1u) : 0;
}
uint32_t CustomReadByte(uint32_t address)
{
    const uint32_t word = CustomReadWord(address);
    return (address & 1) ? (word & 0xFF) : (word >> 8);
}
uint32_t CustomReadLong(uint32_t address)
{
    return (CustomReadWord(address) << 16) | CustomReadWord(address + 2);
}
void CustomWriteWord(uint32_t address, uint32_t value)
{
    if (Machine* machine = CurrentMachine()) machine->WriteCustom(address & ~1u, static_cast<uint16_t>(value));
}
void CustomWriteByte(uint32_t address, uint32_t value)
{
    const uint32_t byte = value & 0xFF;
    CustomWriteWord(address, (byte << 8) | byte);
}
void CustomWriteLong(uint32_t address, uint32_t value)
{
    CustomWriteWord(address, value >> 16);
    CustomWriteWord(address + 2, value);
}

uint32_t CiaReadByte(uint32_t address)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->PeekCia(address) : 0xFF;
}
uint32_t CiaReadWord(uint32_t address)
{
    return (CiaReadByte(address & ~1u) << 8) | CiaReadByte(address | 1);
}
uint32_t CiaReadLong(uint32_t address)
{
    return (CiaReadWord(address) << 16) | CiaReadWord(address + 2);
}
void CiaWriteByte(uint32_t address, uint32_t value)
{
    if (Machine* machine = CurrentMachine()) machine->WriteCia(address, static_cast<uint8_t>(value));
}
void CiaWriteWord(uint32_t address, uint32_t value)
{
    CiaWriteByte(address & ~1u, value >> 8);
    CiaWriteByte(address | 1, value);
}
void CiaWriteLong(uint32_t address, uint32_t value)
{
    CiaWriteWord(address, value >> 16);
    CiaWriteWord(address + 2, value);
}

// Chip register banks: no storage, only the hooks that reach the registers.
struct RegisterHooks {
    uint32_t (*readLong)(uint32_t);
    uint32_t (*readWord)(uint32_t);
    uint32_t (*readByte)(uint32_t);
    void (*writeLong)(uint32_t, uint32_t);
    void (*writeWord)(uint32_t, uint32_t);
    void (*writeByte)(uint32_t, uint32_t);
};
constexpr RegisterHooks kCustomHooks = {CustomReadLong,  CustomReadWord,  CustomReadByte,
                                        CustomWriteLong, CustomWriteWord, CustomWriteByte};
constexpr RegisterHooks kCiaHooks = {CiaReadLong, CiaReadWord, CiaReadByte, CiaWriteLong, CiaWriteWord, CiaWriteByte};

void FillRegisterBank(CoreMemoryBank& record, const RegisterHooks& hooks, const char* label, const char* name,
                      uint32_t start, uint32_t size)
{
    record = {};
    record.readLong = hooks.readLong;
    record.readWord = hooks.readWord;
    record.readByte = hooks.readByte;
    record.writeLong = hooks.writeLong;
    record.writeWord = hooks.writeWord;
    record.writeByte = hooks.writeByte;
    record.label = label;
    record.name = name;
    record.start = start;
    record.allocated = size;
}

// Brings the exported bank records in line with the current machine (or clears them).
void PublishBanks()
{
    FillMemoryBank<kChipBank>(chipmem_bank, "chip", "Chip memory");
    FillMemoryBank<kSlowBank>(bogomem_bank, "slow", "Slow memory");
    FillMemoryBank<kFastBank>(fastmem_bank[0], "fast", "Fast memory");
    // The RAM AROS finds at $A80000 by probing, as a second board.
    FillMemoryBank<kRangerBank>(fastmem_bank[1], "Ranger RAM", "Ranger memory");
    for (int board = 2; board < vsl::builtin::kFastMemBoards; ++board) fastmem_bank[board] = {};
    Machine* machine = CurrentMachine();
    FillMemoryBank<kRomBank>(kickmem_bank, "kick", machine && machine->HasKickstart() ? "Kickstart ROM" : "Boot ROM");
    FillMemoryBank<kExtendedBank>(extendedkickmem_bank, "rom_e0", "Extended ROM");

    FillRegisterBank(custom_bank, kCustomHooks, "custom", "Custom chips", Machine::kCustomBase, 0x1000);
    FillRegisterBank(cia_bank, kCiaHooks, "cia", "CIA", 0xBF0000, 0x10000);
}

// --- Environment handshake --------------------------------------------------------------------

// The drive status block the frontend reads: filled after every frame, and again whenever a disk goes in
// or out or its protection changes, so that a question asked before the next frame has the answer.
void PublishDriveStatus()
{
    if (g_core) g_core->FillDriveStatus(gui_data);
}

bool DiskSetEject(bool ejected)
{
    const bool done = g_core && g_core->SetEjected(ejected);
    PublishDriveStatus();
    return done;
}
bool DiskGetEject()
{
    return g_core ? g_core->GetDisks().ejected : true;
}
unsigned DiskGetIndex()
{
    return g_core ? g_core->GetDisks().index : 0;
}
bool DiskSetIndex(unsigned index)
{
    return g_core && g_core->SelectImage(index);
}
unsigned DiskCount()
{
    return g_core ? static_cast<unsigned>(g_core->GetDisks().paths.size()) : 0;
}
bool DiskReplace(unsigned index, const retro_game_info* info)
{
    const bool done = g_core && g_core->ReplaceImage(index, info ? info->path : nullptr);
    PublishDriveStatus();
    return done;
}
bool DiskAdd()
{
    if (!g_core) return false;
    g_core->AddImage();
    return true;
}
bool DiskSetInitial(unsigned index, const char* path)
{
    if (!g_core || !path) return false;
    g_core->SetInitialImage(index);
    return true;
}
bool DiskGetPath(unsigned index, char* path, size_t length)
{
    if (!g_core || !path || length == 0) return false;
    const CoreInstance::Disks& disks = g_core->GetDisks();
    if (index >= disks.paths.size() || disks.paths[index].empty()) return false;
    std::snprintf(path, length, "%s", disks.paths[index].c_str());
    return true;
}
bool DiskGetLabel(unsigned index, char* label, size_t length)
{
    if (!DiskGetPath(index, label, length)) return false;
    const char* slash = std::strrchr(label, '/');
    if (slash) std::memmove(label, slash + 1, std::strlen(slash + 1) + 1);
    return true;
}

void KeyboardEvent(bool down, unsigned keycode, uint32_t, uint16_t)
{
    if (g_core) g_core->KeyboardEvent(down, keycode);
}

void Announce(retro_environment_t environment)
{
    static const std::string kModelOption = "Machine model; " + CoreInstance::RunnableModels();
    static const retro_variable kVariables[] = {
        {"puae_model", kModelOption.c_str()},
        {"puae_kickstart", "Kickstart ROM; auto|aros|bootrom|kick34005.A500"},
        {"puae_chip_memory", "Chip RAM (KiB); 512|1024|2048"},
        {"puae_slow_memory", "Slow RAM (KiB); 512|0|1024|1536"},
        {"puae_fast_memory", "Fast RAM (KiB); 0|1024|2048|4096|8192"},
        {"puae_cd_speed", "CD drive speed (100: a real double-speed drive, 0: no delay); 100|0"},
        {nullptr, nullptr},
    };
    environment(retro::kEnvSetVariables, const_cast<retro_variable*>(kVariables));

    static const retro_controller_description kPortTypes[] = {
        {"Joystick", retro::kDeviceJoypad},
        {"CD32 Pad", retro::kDeviceCd32Pad},
        {"Mouse", retro::kDeviceMouse},
    };
    static const retro_controller_info kPorts[] = {
        {kPortTypes, 3},
        {kPortTypes, 3},
        {nullptr, 0},
    };
    environment(retro::kEnvSetControllerInfo, const_cast<retro_controller_info*>(kPorts));

    static const retro_disk_control_callback kDiskControl = {
        DiskSetEject, DiskGetEject, DiskGetIndex, DiskSetIndex, DiskCount, DiskReplace, DiskAdd,
    };
    unsigned diskVersion = 0;
    if (environment(retro::kEnvGetDiskControlInterfaceVersion, &diskVersion) && diskVersion >= 1) {
        static retro_disk_control_ext_callback extended = {kDiskControl, DiskSetInitial, DiskGetPath, DiskGetLabel};
        environment(retro::kEnvSetDiskControlExtInterface, &extended);
    } else {
        environment(retro::kEnvSetDiskControlInterface, const_cast<retro_disk_control_callback*>(&kDiskControl));
    }

    static retro_keyboard_callback keyboard = {KeyboardEvent};
    environment(retro::kEnvSetKeyboardCallback, &keyboard);

    bool noGame = true;
    environment(retro::kEnvSetSupportNoGame, &noGame);
}

void CopyText(char* out, int capacity, const std::string& text)
{
    if (!out || capacity <= 0) return;
    std::snprintf(out, static_cast<size_t>(capacity), "%s", text.c_str());
}

}  // namespace

// --- libretro entry points --------------------------------------------------------------------

VSL_EXPORT unsigned retro_api_version(void)
{
    return retro::kApiVersion;
}

VSL_EXPORT void retro_set_environment(retro_environment_t callback)
{
    g_callbacks.environment = callback;
    if (callback) Announce(callback);
}
VSL_EXPORT void retro_set_video_refresh(retro_video_refresh_t callback)
{
    g_callbacks.video = callback;
}
VSL_EXPORT void retro_set_audio_sample(retro_audio_sample_t callback)
{
    g_callbacks.audioSample = callback;
}
VSL_EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback)
{
    g_callbacks.audioBatch = callback;
}
VSL_EXPORT void retro_set_input_poll(retro_input_poll_t callback)
{
    g_callbacks.inputPoll = callback;
}
VSL_EXPORT void retro_set_input_state(retro_input_state_t callback)
{
    g_callbacks.inputState = callback;
}

VSL_EXPORT void retro_init(void)
{
    g_core = std::make_unique<CoreInstance>(g_callbacks, custom_storage);
    PublishBanks();
}

VSL_EXPORT void retro_deinit(void)
{
    ShutdownLiveDrives();
    g_core.reset();
    g_states.Forget();
    g_events.Reset();
    PublishBanks();
    std::memset(custom_storage, 0, sizeof custom_storage);
}

VSL_EXPORT void retro_get_system_info(retro_system_info* info)
{
    if (!info) return;
    *info = {};
    info->library_name = "Vislanto built-in core";
    info->library_version = "0.2";
    info->valid_extensions = "adf";
    info->need_fullpath = true;
    info->block_extract = false;
}

VSL_EXPORT void retro_get_system_av_info(retro_system_av_info* info)
{
    if (!info) return;
    *info = {};
    info->geometry.base_width = Machine::kPictureWidth;
    info->geometry.base_height = Machine::kPictureHeight;
    info->geometry.max_width = Machine::kPictureWidth;
    info->geometry.max_height = Machine::kPictureHeight;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = Machine::kFramesPerSecond;
    info->timing.sample_rate = CoreInstance::kSampleRate;
}

VSL_EXPORT void retro_set_controller_port_device(unsigned port, unsigned device)
{
    if (g_core) g_core->SetControllerPortDevice(port, device);
}

VSL_EXPORT void retro_reset(void)
{
    if (!g_core) return;
    g_core->Reset();
    AttachEvents();
    PublishBanks();
}

VSL_EXPORT void retro_run(void)
{
    if (!g_core) return;
    BindLiveDrives();  // a reset or a loaded game may have built a new machine
    g_core->Run();
    g_bridge.VerticalBlank();
    LogUnconfirmedWrites();
    BindLiveDrives();
    if (Machine* machine = CurrentMachine()) g_states.AfterFrame(machine, machine->FrameStartClock());
    PublishDriveStatus();
}

VSL_EXPORT size_t retro_serialize_size(void)
{
    return g_states.Size(CurrentMachine());
}
VSL_EXPORT bool retro_serialize(void* data, size_t size)
{
    return g_states.Serialize(CurrentMachine(), static_cast<uint8_t*>(data), size);
}
// A refused state leaves the machine as it was; the sentence goes to the log and vsl_get_state_error.
VSL_EXPORT bool retro_unserialize(const void* data, size_t size)
{
    const bool loaded = g_states.Unserialize(CurrentMachine(), static_cast<const uint8_t*>(data), size);
    if (!loaded && g_core) g_core->Log(retro::kLogWarn, g_states.LastError());
    return loaded;
}
// As retro_unserialize, for a state made in another run: its host folders may stand elsewhere now.
VSL_EXPORT bool vsl_unserialize_moved_folders(const void* data, size_t size)
{
    const bool loaded = g_states.Unserialize(CurrentMachine(), static_cast<const uint8_t*>(data), size, true);
    if (!loaded && g_core) g_core->Log(retro::kLogWarn, g_states.LastError());
    return loaded;
}
VSL_EXPORT void retro_cheat_reset(void)
{}
VSL_EXPORT void retro_cheat_set(unsigned, bool, const char*)
{}

VSL_EXPORT bool retro_load_game(const retro_game_info* game)
{
    if (!g_core) return false;
    const bool loaded = g_core->LoadGame(game);
    g_states.Forget();
    AttachEvents();
    PublishBanks();
    PublishDriveStatus();
    return loaded;
}

VSL_EXPORT bool retro_load_game_special(unsigned, const retro_game_info*, size_t)
{
    return false;
}

VSL_EXPORT void retro_unload_game(void)
{
    if (!g_core) return;
    g_core->UnloadGame();
    PublishBanks();
}

VSL_EXPORT unsigned retro_get_region(void)
{
    return retro::kRegionPal;
}

VSL_EXPORT void* retro_get_memory_data(unsigned id)
{
    Machine* machine = CurrentMachine();
    // RETRO_MEMORY_SYSTEM_RAM (2): chip RAM.
    return machine && id == 2 ? machine->ChipBank().host : nullptr;
}

VSL_EXPORT size_t retro_get_memory_size(unsigned id)
{
    Machine* machine = CurrentMachine();
    return machine && id == 2 ? machine->ChipBank().size : 0;
}

// --- Extension exports ------------------------------------------------------------------------

VSL_EXPORT const char* vsl_get_version(void)
{
    return kVersionText;
}

// Why the core cannot be the model ("puae_model"'s value): the sentence in text (cut to capacity, with
// its terminator), its full length answered; 0 when the core can be that model. Needs no game loaded.
VSL_EXPORT int vsl_get_model_refusal(const char* model, char* text, int capacity)
{
    const std::string refusal = CoreInstance::ModelRefusal(model != nullptr ? model : "");
    if (text != nullptr && capacity > 0) std::snprintf(text, size_t(capacity), "%s", refusal.c_str());
    return int(refusal.size());
}

// The same for the model fitted with an RTG graphics card of rtgMegabytes ("puae_gfxcard_size"; 0: none),
// as a machine preset asks for it.
VSL_EXPORT int vsl_get_machine_refusal(const char* model, int rtgMegabytes, char* text, int capacity)
{
    const std::string refusal = CoreInstance::ModelRefusal(model != nullptr ? model : "", rtgMegabytes);
    if (text != nullptr && capacity > 0) std::snprintf(text, size_t(capacity), "%s", refusal.c_str());
    return int(refusal.size());
}

VSL_EXPORT uint32_t vsl_get_frame_start_cycles(void)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->FrameStartClock() : 0;
}

// first: the running colour-clock counter; line and cycle: the beam in the frame in progress.
VSL_EXPORT int vsl_get_beampos(int* first, int* line, int* cycle)
{
    Machine* machine = CurrentMachine();
    if (first) *first = machine ? static_cast<int>(machine->Clock()) : 0;
    if (line) *line = machine ? machine->Line() : 0;
    if (cycle) *cycle = machine ? machine->LinePosition() : 0;
    return machine ? 1 : 0;
}

VSL_EXPORT int vsl_get_cpu_state(uint32_t* regs16, uint32_t* pc, uint16_t* sr)
{
    Machine* machine = CurrentMachine();
    if (!machine) return 0;
    const vsl::builtin::M68000Registers regs = machine->Cpu().Registers();
    if (regs16) {
        std::copy(regs.d.begin(), regs.d.end(), regs16);
        std::copy(regs.a.begin(), regs.a.end(), regs16 + 8);
    }
    if (pc) *pc = regs.pc;
    if (sr) *sr = regs.sr;
    return 1;
}

// Writes the instruction's text, annotated with the live values of its memory operands, and its
// words in hex; returns the address after it (the address itself when no machine runs).
VSL_EXPORT uint32_t vsl_disasm_one(uint32_t address, char* text, int textCapacity, char* hex, int hexCapacity)
{
    Machine* machine = CurrentMachine();
    if (!machine) {
        CopyText(text, textCapacity, "");
        CopyText(hex, hexCapacity, "");
        return address;
    }
    const vsl::builtin::M68kDisassembler::WordReader read = [machine](uint32_t at) { return machine->PeekWord(at); };
    const vsl::builtin::M68000Registers regs = machine->Cpu().Registers();
    vsl::builtin::M68kDisassembler::Registers live{};
    std::copy(regs.d.begin(), regs.d.end(), live.d);
    std::copy(regs.a.begin(), regs.a.end(), live.a);
    const auto result = vsl::builtin::M68kDisassembler::Disassemble(
        address, read, &live, vsl::builtin::M68kDisassembler::CpuOf(machine->Cpu().Model()));
    CopyText(text, textCapacity, result.text);
    CopyText(hex, hexCapacity, vsl::builtin::M68kDisassembler::HexWords(address, result.length, read));
    return address + result.length;
}

VSL_EXPORT int vsl_drain_serial_output(uint8_t* buffer, int capacity)
{
    Machine* machine = CurrentMachine();
    if (!machine || !buffer || capacity <= 0) return 0;
    return static_cast<int>(machine->DrainSerial(buffer, static_cast<size_t>(capacity)));
}

// The bytes the serial port has sent since the machine was made, those still to be drained included;
// a restored state brings back its moment's count.
VSL_EXPORT uint64_t vsl_get_serial_sent(void)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->SerialSent() : 0;
}

// The RESET instructions the machine's CPU has run since it was made.
VSL_EXPORT uint64_t vsl_get_bus_resets(void)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->BusResets() : 0;
}

// The address errors and illegal instructions the machine's CPU has taken in user mode since it was made.
VSL_EXPORT uint64_t vsl_get_cpu_faults(void)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->CpuFaults() : 0;
}

// The parallel port's printer (Machine::SetParallelCapture): the switch holds over new machines.
VSL_EXPORT void vsl_set_parallel_capture(int on)
{
    g_parallelCapture = on != 0;
    if (Machine* machine = CurrentMachine()) machine->SetParallelCapture(g_parallelCapture);
}

VSL_EXPORT int vsl_drain_parallel_output(uint8_t* buffer, int capacity)
{
    Machine* machine = CurrentMachine();
    if (!machine || !buffer || capacity <= 0) return 0;
    return static_cast<int>(machine->DrainParallel(buffer, static_cast<size_t>(capacity)));
}

VSL_EXPORT void vsl_set_audio_channel_mask(int mask)
{
    if (g_core) g_core->SetAudioChannelMask(static_cast<unsigned>(mask) & 15);
}

VSL_EXPORT int vsl_get_audio_channel_mask(void)
{
    return g_core ? static_cast<int>(g_core->AudioChannelMask()) : 15;
}

VSL_EXPORT void vsl_set_audio_trace_enabled(bool on)
{
    if (g_core) g_core->SetAudioTraceEnabled(on);
}

// Up to `capacity` records of the channel's output changes since the last call, oldest first; -1
// for a channel that does not exist.
VSL_EXPORT int vsl_get_audio_trace(int channel, vsl::builtin::AudioTraceRecord* records, int capacity)
{
    Machine* machine = CurrentMachine();
    if (channel < 0 || channel > 3) return -1;
    if (!machine || !records || capacity <= 0) return 0;
    return static_cast<int>(machine->TakeAudioTrace(channel, records, static_cast<size_t>(capacity)));
}

VSL_EXPORT void vsl_clear_audio_trace(void)
{
    if (Machine* machine = CurrentMachine()) machine->ClearAudioTrace();
}

// Bit 0: the LED filter is on; the filter model above it (0: the Amiga 500's).
VSL_EXPORT int vsl_get_audio_filter_state(void)
{
    Machine* machine = CurrentMachine();
    return machine && machine->AudioLedFilter() ? 1 : 0;
}

VSL_EXPORT int vsl_get_disk_write_events(void* out, int max)
{
    if (!g_core || !out || max <= 0) return 0;
    const auto& events = g_core->DiskWriteEvents();
    const size_t count = std::min(events.size(), static_cast<size_t>(max));
    std::memcpy(out, events.data(), count * sizeof(CoreInstance::DiskWriteEvent));
    return static_cast<int>(count);
}

VSL_EXPORT void vsl_clear_disk_write_events(void)
{
    if (g_core) g_core->ClearDiskWriteEvents();
}

// The decoded bytes of one track (cylinder * 2 + side) of a drive's image; 0 when there is none.
VSL_EXPORT int vsl_read_disk_track(int drive, int track, uint8_t* out, int capacity)
{
    Machine* machine = CurrentMachine();
    if (!machine || !out || drive < 0 || drive > 3 || track < 0 || capacity <= 0) return 0;
    const vsl::builtin::FloppyDrive& floppy = machine->Drive(drive);
    if (!floppy.HasDisk()) return 0;
    const size_t bytes = static_cast<size_t>(floppy.SectorsPerTrack()) * vsl::builtin::FloppyDrive::kSectorBytes;
    const size_t offset = static_cast<size_t>(track) * bytes;
    if (offset + bytes > floppy.Image().size()) return 0;
    const size_t copied = std::min(bytes, static_cast<size_t>(capacity));
    std::memcpy(out, floppy.Image().data() + offset, copied);
    return static_cast<int>(copied);
}

// Set before every run of the machine, each replay run of a reverse move too: the status block is filled
// again only when the drive's protection as it shows there changed (every frame's end fills it anyway).
VSL_EXPORT void vsl_set_floppy_write_protect(int drive, int on)
{
    if (!g_core) return;
    const bool before = g_core->WriteProtect(drive);
    g_core->SetWriteProtect(drive, on != 0);
    if (g_core->WriteProtect(drive) != before) PublishDriveStatus();
}

VSL_EXPORT int vsl_get_floppy_write_protect(int drive)
{
    return g_core && g_core->WriteProtect(drive) ? 1 : 0;
}

// Live floppy drives (see BridgeHost).
VSL_EXPORT int vsl_get_bridge_driver_list(char* buffer, int capacity)
{
    return vsl::builtin::BridgeHost::FillList(vsl::builtin::BridgeHost::Drivers(), buffer, capacity);
}

VSL_EXPORT int vsl_enum_bridge_com_ports(char* buffer, int capacity)
{
    return vsl::builtin::BridgeHost::FillList(vsl::builtin::BridgeHost::HostPorts(), buffer, capacity);
}

VSL_EXPORT int vsl_set_drive_bridge_config(unsigned drive, const char* text)
{
    // A new configuration releases the drive's device first.
    Machine* machine = CurrentMachine();
    if (machine && drive <= 3 && text != nullptr) machine->Drive(static_cast<int>(drive)).SetLive(nullptr);
    return text != nullptr && g_bridge.Configure(drive, text) ? 1 : 0;
}

VSL_EXPORT void vsl_clear_drive_bridge_config(unsigned drive)
{
    Machine* machine = CurrentMachine();
    if (machine && drive <= 3) machine->Drive(static_cast<int>(drive)).SetLive(nullptr);
    g_bridge.Clear(drive);
}

VSL_EXPORT int vsl_get_drive_bridge_status(unsigned drive, vsl::builtin::BridgeHost::Status* status)
{
    if (status == nullptr) return 0;
    return g_bridge.GetStatus(drive, *status) ? 1 : 0;
}

// Waits at most `timeoutMs` for the track the drive asked for and its device has still to read: -1
// when no read is outstanding (nothing is waited for), 1 when the track came, 0 when it has not yet.
VSL_EXPORT int vsl_wait_drive_bridge_read(unsigned drive, int timeoutMs)
{
    vsl::builtin::LiveTrackSource* source = g_bridge.Source(drive);
    const int track = source ? source->OutstandingRead() : -1;
    if (track < 0) return -1;
    return source->WaitForTrack(track, std::max(0, timeoutMs)) ? 1 : 0;
}

VSL_EXPORT int vsl_shutdown_drive_bridges(void)
{
    return ShutdownLiveDrives();
}

// Waits at most `timeoutMs` for the devices let go to finish closing: the number still closing.
VSL_EXPORT int vsl_wait_drive_bridges_closed(int timeoutMs)
{
    return g_bridge.WaitClosed(timeoutMs);
}

VSL_EXPORT int vsl_get_cia_state(vsl::builtin::CiaState* out)
{
    Machine* machine = CurrentMachine();
    if (!machine || !out) return 0;
    *out = machine->CiaSnapshot();
    return 1;
}

VSL_EXPORT int vsl_arm_oneshot_breakpoint(uint32_t address, uint32_t budget)
{
    Machine* machine = CurrentMachine();
    return machine && machine->ArmOneShot(address, budget) ? 1 : 0;
}

VSL_EXPORT void vsl_cancel_oneshot_breakpoint(void)
{
    if (Machine* machine = CurrentMachine()) machine->CancelOneShot();
}

VSL_EXPORT int vsl_get_oneshot_breakpoint_status(uint32_t* stopAddress, uint32_t* progress)
{
    Machine* machine = CurrentMachine();
    if (!machine) {
        if (stopAddress) *stopAddress = 0;
        if (progress) *progress = 0;
        return vsl::builtin::kOneShotIdle;
    }
    return machine->OneShotStatus(stopAddress, progress);
}

// Identifies a ROM file by its CRC-32: -1 when it cannot be read, 0 when the database does not know
// it (size and CRC still filled), 1 when it does. Encrypted images are reported by their raw bytes;
// the key folder is not used.
VSL_EXPORT int vsl_identify_rom(const char* path, const char* /*keyFolder*/, char* name, int nameCapacity, char* model,
                                int modelCapacity, int32_t* releaseMajor, int32_t* releaseMinor, int32_t* version,
                                int32_t* revision, int32_t* crc, int32_t* size, int32_t* kind, int32_t* /*unused*/)
{
    if (!path) return -1;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vsl::builtin::RomDatabase::ReadImage(path, bytes, error)) return -1;
    const uint32_t checksum = vsl::builtin::RomDatabase::Crc32(bytes.data(), bytes.size());
    if (crc) *crc = static_cast<int32_t>(checksum);
    if (size) *size = static_cast<int32_t>(bytes.size());
    const auto* entry = vsl::builtin::RomDatabase::Find(checksum, bytes.size());
    if (!entry) return 0;
    CopyText(name, nameCapacity, entry->name);
    CopyText(model, modelCapacity, entry->model);
    if (releaseMajor) *releaseMajor = entry->releaseMajor;
    if (releaseMinor) *releaseMinor = entry->releaseMinor;
    if (version) *version = entry->version;
    if (revision) *revision = entry->revision;
    if (kind) *kind = static_cast<int32_t>(entry->kind);
    return 1;
}

// --- Hard drives ------------------------------------------------------------------------------------

VSL_EXPORT int vsl_get_hard_drive_activity(vsl::builtin::HardDriveActivity* out, int max)
{
    vsl::builtin::DriveBoard* board = g_core ? g_core->GetDriveBoard() : nullptr;
    if (!g_core || !out || max <= 0) return 0;
    int count = 0;
    // The IDE port's drives first (they were left off the board), then the board's.
    for (unsigned position = 0; position < 2; ++position) {
        const vsl::builtin::AtaDrive* drive = g_core->IdeDrive(position);
        if (!drive || count == max) continue;
        vsl::builtin::HardDriveActivity& record = out[count++];
        record = {};
        CopyText(record.device, static_cast<int>(sizeof record.device), drive->Spec().device);
        record.bytesRead = drive->BytesRead();
        record.bytesWritten = drive->BytesWritten();
    }
    if (!board) return count;
    for (const vsl::builtin::DriveBoard::Activity& drive : board->DriveActivity()) {
        if (count == max) break;
        vsl::builtin::HardDriveActivity& record = out[count++];
        record = {};
        CopyText(record.device, static_cast<int>(sizeof record.device), drive.device);
        record.flags = (drive.folder ? static_cast<uint32_t>(vsl::builtin::kHardDriveFolder) : 0u) |
                       (drive.mounted ? static_cast<uint32_t>(vsl::builtin::kHardDriveMounted) : 0u);
        record.bytesRead = drive.bytesRead;
        record.bytesWritten = drive.bytesWritten;
        record.refusedChanges = drive.refusedChanges;
    }
    return count;
}

VSL_EXPORT int vsl_get_hard_drive_refusal(int index, char* device, int deviceCapacity, char* reason, int reasonCapacity)
{
    if (!g_core || index < 0 || static_cast<size_t>(index) >= g_core->DriveRefusals().size()) return 0;
    const vsl::builtin::DriveBoard::Refusal& refusal = g_core->DriveRefusals()[static_cast<size_t>(index)];
    if (device) CopyText(device, deviceCapacity, refusal.device);
    if (reason) CopyText(reason, reasonCapacity, refusal.reason);
    return 1;
}

// --- CD drive --------------------------------------------------------------------------------------
//   int  vsl_cd_insert(const char* path)        puts the disc image into CD0; 0 when the machine has no
//                                               CD drive or the image is no disc (CD0 keeps its disc)
//   void vsl_cd_eject(void)                     empties CD0
//   void vsl_cd_get_image(char* buffer, int capacity)
//                                               the image in CD0, NUL-terminated (empty: none)

VSL_EXPORT int vsl_cd_insert(const char* path)
{
    if (!g_core || !path || !*path) return 0;
    const bool done = g_core->InsertCd(path);
    PublishDriveStatus();
    return done ? 1 : 0;
}

VSL_EXPORT void vsl_cd_eject(void)
{
    if (g_core) g_core->EjectCd();
    PublishDriveStatus();
}

VSL_EXPORT void vsl_cd_get_image(char* buffer, int capacity)
{
    if (!buffer || capacity <= 0) return;
    CopyText(buffer, capacity, g_core ? g_core->CdImage() : std::string());
}

// --- Save states ---------------------------------------------------------------------------------
//   void vsl_set_state_capture(int on)          keep the state at the start of every frame
//   size_t vsl_get_frame_start_state(void* buffer, size_t size, uint64_t* tag)
//                                               the state's size; copies it when buffer holds it
//   const void* vsl_peek_frame_start_state(size_t* size, uint64_t* tag)
//                                               the same state where the core keeps it (null when there
//                                               is none), valid until the next libretro call
//   int  vsl_get_frame_start_changes(uint64_t* serial, uint64_t* base, const uint64_t** ranges,
//                                    size_t* count)
//                                               the number of the last frame-start state and, answering
//                                               1, the capture it was built on and its ranges (offset,
//                                               length pairs) that may differ from that one; 0 when it
//                                               was taken whole. Valid until the next libretro call
//   void vsl_note_memory_written(uint32_t address, uint32_t length)
//                                               the frontend wrote guest RAM through a bank's host
//                                               pointer; length 0xFFFFFFFF: anywhere. Between two
//                                               frames the frame-start state is taken again with it
//   int  vsl_restore_frame_start(uint32_t start_clock)
//                                               1: the machine is back at the start of the running frame,
//                                               from the kept frame-start state, which is that of the frame
//                                               that began at start_clock (the clock's low 32 bits); of
//                                               RAM and disks only what was written since is copied. 0:
//                                               no such state is kept, nothing changed
//   int  vsl_keep_replay_point(void)            keeps the machine's state of this moment (with the
//                                               debugger's interrupt flows and the frame's event logs so
//                                               far) as the replay point, copying only what was written
//                                               since the last point was kept or restored; 1 when kept
//   int  vsl_restore_replay_point(void)         puts the machine back at the replay point, copying only
//                                               what was written since; 0: none kept, nothing changed
//   int  vsl_prepare_replay_point(void)         while no replay point of the machine is kept, takes its
//                                               state of this moment whole (a frame-start state's size,
//                                               resident from then on) as the base the first point is
//                                               built on, copying only what was written since; it is no
//                                               point (none is restored or peeked); 0: no frame-start
//                                               state is kept
//   const void* vsl_peek_replay_point(size_t* size)
//                                               the replay point's state (null when none), valid until the
//                                               next libretro call
//   void vsl_set_state_capture_check(int on)    compare every capture and replay point built in place, and
//                                               the machine after every load of them, with a whole state
//   int  vsl_get_state_capture_check(uint64_t* captures, uint64_t* failures, char* text, int capacity)
//                                               whether the check is on; the captures, points and loads
//                                               compared, those that differed, the sentence on the first
//                                               difference
//   int  vsl_get_state_error(char* text, int capacity)   the last refusal's sentence, its length
//   bool vsl_unserialize_moved_folders(data, size)       a load whose host folders may have moved
//   uint64_t vsl_get_ram_digest(void)          FNV-1a 64 over all RAM with base and size of each region

VSL_EXPORT void vsl_set_state_capture(int on)
{
    g_states.SetCapture(on != 0);
}

VSL_EXPORT size_t vsl_get_frame_start_state(void* buffer, size_t size, uint64_t* tag)
{
    return g_states.FrameStartState(buffer, size, tag);
}

VSL_EXPORT const void* vsl_peek_frame_start_state(size_t* size, uint64_t* tag)
{
    return g_states.PeekFrameStartState(size, tag);
}

VSL_EXPORT int vsl_get_frame_start_changes(uint64_t* serial, uint64_t* base, const uint64_t** ranges, size_t* count)
{
    static_assert(sizeof(vsl::builtin::FrameStartCapture::Range) == 2 * sizeof(uint64_t));
    const vsl::builtin::FrameStartCapture::Range* list = nullptr;
    const bool listed = g_states.FrameStartChanges(serial, base, &list, count);
    if (ranges) *ranges = reinterpret_cast<const uint64_t*>(list);
    return listed ? 1 : 0;
}

VSL_EXPORT void vsl_note_memory_written(uint32_t address, uint32_t length)
{
    Machine* machine = CurrentMachine();
    if (!machine) return;
    if (length == 0xFFFFFFFFu)
        machine->NoteAllWritten();
    else
        machine->NoteWritten(address, length);
    // A write over the instruction about to run takes effect at once: the CPU fetches again the two
    // words it had already fetched there (a debugger writes while the CPU is between instructions).
    const uint64_t pc = machine->Cpu().Pc();
    if (length == 0xFFFFFFFFu || (uint64_t{address} < pc + 4 && pc < uint64_t{address} + length))
        machine->Cpu().RefillPrefetch();
    g_states.ChangedAtFrameStart(machine);
}

namespace {

// What the replay point holds beside the machine's state: the debugger's interrupt flows, and the
// frame's event logs up to the point (a load begins the frame's logs again; going back to the point,
// they are those of the frame up to it, as a run from the frame's start to it would leave them).
std::vector<vsl::builtin::DebugMonitor::RawFlow> g_pointFlows;
vsl::builtin::EventLog::Frame g_pointEvents;
bool g_pointHasEvents = false;

}  // namespace

VSL_EXPORT int vsl_restore_frame_start(uint32_t startClock)
{
    Machine* machine = CurrentMachine();
    if (!machine || !g_states.RestoreFrameStart(machine, startClock)) return 0;
    return 1;
}

VSL_EXPORT int vsl_keep_replay_point(void)
{
    Machine* machine = CurrentMachine();
    if (!machine || !g_states.KeepPoint(machine)) return 0;
    g_pointFlows = machine->Debug().RawFlows();
    g_pointHasEvents = machine->Events() != nullptr;
    if (g_pointHasEvents) g_pointEvents = machine->Events()->Current();
    return 1;
}

VSL_EXPORT int vsl_restore_replay_point(void)
{
    Machine* machine = CurrentMachine();
    if (!machine || !g_states.RestorePoint(machine)) return 0;
    machine->Debug().SetRawFlows(g_pointFlows);
    if (g_pointHasEvents && machine->Events() != nullptr) machine->Events()->Current() = g_pointEvents;
    return 1;
}

VSL_EXPORT int vsl_prepare_replay_point(void)
{
    Machine* machine = CurrentMachine();
    return machine && g_states.PreparePoint(machine) ? 1 : 0;
}

VSL_EXPORT const void* vsl_peek_replay_point(size_t* size)
{
    const std::vector<uint8_t>& state = g_states.PointState();
    if (size) *size = state.size();
    return state.empty() ? nullptr : state.data();
}

VSL_EXPORT void vsl_set_state_capture_check(int on)
{
    g_states.SetCaptureCheck(on != 0);
}

VSL_EXPORT int vsl_get_state_capture_check(uint64_t* captures, uint64_t* failures, char* text, int capacity)
{
    uint64_t compared = 0, differed = 0;
    std::string first;
    for (const vsl::builtin::FrameStartCapture::CheckReport* report :
         {&g_states.CaptureCheck(), &g_states.PointCheck(), &g_states.LoadCheck()}) {
        compared += report->captures;
        differed += report->failures;
        if (first.empty()) first = report->first;
    }
    if (captures) *captures = compared;
    if (failures) *failures = differed;
    CopyText(text, capacity, first);
    return g_states.CaptureCheckOn() ? 1 : 0;
}

VSL_EXPORT int vsl_get_state_error(char* text, int capacity)
{
    CopyText(text, capacity, g_states.LastError());
    return static_cast<int>(g_states.LastError().size());
}

VSL_EXPORT uint64_t vsl_get_ram_digest(void)
{
    Machine* machine = CurrentMachine();
    return machine ? vsl::builtin::MachineState::RamDigest(*machine) : 0;
}

// --- Per-frame event logs ------------------------------------------------------------------------
// The getters copy records of the last completed frame: n = min(count, max) records when max > 0
// (none copied when out is null, so a null out asks for the count); max <= 0 answers 0. The clear
// calls empty that frame's log. Record layouts: amigacore/events/EventRecords.h.
//   vsl_get_bplpt_events, vsl_get_sprpt_events, vsl_get_sprpt_color_snaps (one 32-byte colour record
//   per sprite pointer record), vsl_get_blit_events, vsl_get_idle_events, vsl_get_copper_events,
//   vsl_get_reg_write_events, vsl_get_cpu_trace, vsl_get_disk_dma_events: int (void* out, int max)
//   int  vsl_get_blit_data(uint32_t first, uint32_t count, void* out)   words copied
//   int  vsl_get_disk_dma_payload(uint32_t handle, uint32_t size, uint8_t* out)   bytes, -1 when gone
//   int  vsl_get_dma_record(DmaSlotRecord** rows, int* slotsPerLine, int* lines)   1 with a grid
//   int  vsl_get_dma_users(const uint8_t** users, int* slotsPerLine, int* lines)   the same grid's
//        users alone, a byte a slot (at most 255)
//   vsl_set_cpu_trace_enabled(bool), vsl_set_blit_data_enabled(bool), vsl_set_debug_dma(int mode)
//   vsl_set_event_log_enabled(int): logging as a whole (on by default)
//   vsl_set_event_log_running(int on): while on, the getters answer the frame in progress from its
//        start to now instead (the clear calls keep emptying the completed frame); off by default

namespace {

template <typename Record>
int CopyRecords(const std::vector<Record>& records, void* out, int max)
{
    if (max <= 0) return 0;
    const size_t count = std::min(records.size(), static_cast<size_t>(max));
    if (out && count > 0) std::memcpy(out, records.data(), count * sizeof(Record));
    return static_cast<int>(count);
}

// Whether the getters read the frame in progress: a machine stopped inside a frame has that frame's
// records up to the stop there, beside the last whole frame's.
bool g_readRunning = false;

const vsl::builtin::EventLog::Frame& Completed()
{
    return g_readRunning ? g_events.Current() : g_events.Completed();
}

vsl::builtin::EventLog::Frame& Clearable()
{
    return g_events.CompletedForClearing();
}

}  // namespace

VSL_EXPORT int vsl_get_bplpt_events(void* out, int max)
{
    return CopyRecords(Completed().bplpt, out, max);
}
VSL_EXPORT void vsl_clear_bplpt_events(void)
{
    Clearable().bplpt.clear();
}
VSL_EXPORT int vsl_get_sprpt_events(void* out, int max)
{
    return CopyRecords(Completed().sprpt, out, max);
}
VSL_EXPORT int vsl_get_sprpt_color_snaps(void* out, int max)
{
    return CopyRecords(Completed().spriteColours, out, max);
}
VSL_EXPORT void vsl_clear_sprpt_events(void)
{
    Clearable().sprpt.clear();
    Clearable().spriteColours.clear();
}
VSL_EXPORT int vsl_get_blit_events(void* out, int max)
{
    return CopyRecords(Completed().blits, out, max);
}
VSL_EXPORT void vsl_clear_blit_events(void)
{
    Clearable().blits.clear();
    Clearable().blitWords.clear();
}
VSL_EXPORT void vsl_set_blit_data_enabled(bool on)
{
    g_events.blitData = on;
}
VSL_EXPORT int vsl_get_blit_data_enabled(void)
{
    return g_events.blitData ? 1 : 0;
}
VSL_EXPORT int vsl_get_blit_data(uint32_t first, uint32_t count, void* out)
{
    const auto& words = Completed().blitWords;
    if (!out || count == 0 || first >= words.size()) return 0;
    const size_t n = std::min<size_t>(count, words.size() - first);
    std::memcpy(out, words.data() + first, n * sizeof(words[0]));
    return static_cast<int>(n);
}
// The per-pixel blit map (amigacore/events/BlitVisMap.h), held over new machines:
//   void vsl_set_blitter_vis_enabled(int on)   on starts an empty map (again, when it was on)
//   int vsl_get_blitter_vis_spans(void* out, int max)   the completed frame's 12-byte spans; with out
//                                                        null, how many there are
//   void vsl_get_blitter_vis_stats(int* enabled, int* spans, int* words, int* blits)   of that frame
VSL_EXPORT void vsl_set_blitter_vis_enabled(int on)
{
    g_blitVis = on != 0;
    if (Machine* machine = CurrentMachine()) {
        machine->SetBlitVis(g_blitVis);
        machine->RestartBlitVis();
    }
}
VSL_EXPORT int vsl_get_blitter_vis_spans(void* out, int max)
{
    Machine* machine = CurrentMachine();
    if (!machine || max <= 0) return 0;
    const auto& spans = machine->BlitVis().Completed();
    const int n = static_cast<int>(std::min<size_t>(spans.size(), static_cast<size_t>(max)));
    if (out && n > 0) std::memcpy(out, spans.data(), static_cast<size_t>(n) * sizeof(spans[0]));
    return n;
}
VSL_EXPORT void vsl_get_blitter_vis_stats(int* enabled, int* spans, int* words, int* blits)
{
    Machine* machine = CurrentMachine();
    const bool on = machine && machine->BlitVis().On();
    if (enabled) *enabled = on ? 1 : 0;
    if (spans) *spans = on ? static_cast<int>(machine->BlitVis().Completed().size()) : 0;
    if (words) *words = on ? machine->BlitVis().CompletedTaggedWords() : 0;
    if (blits) *blits = on ? machine->BlitVis().CompletedBlits() : 0;
}
VSL_EXPORT int vsl_get_idle_events(void* out, int max)
{
    return CopyRecords(Completed().idle, out, max);
}
VSL_EXPORT void vsl_clear_idle_events(void)
{
    Clearable().idle.clear();
}
VSL_EXPORT int vsl_get_copper_events(void* out, int max)
{
    return CopyRecords(Completed().copper, out, max);
}
VSL_EXPORT void vsl_clear_copper_events(void)
{
    Clearable().copper.clear();
}
VSL_EXPORT int vsl_get_reg_write_events(void* out, int max)
{
    return CopyRecords(Completed().regWrites, out, max);
}
VSL_EXPORT void vsl_clear_reg_write_events(void)
{
    Clearable().regWrites.clear();
}
VSL_EXPORT void vsl_set_cpu_trace_enabled(bool on)
{
    g_events.cpuTrace = on;
    if (Machine* machine = CurrentMachine()) machine->SetCpuTrace(on && g_eventsEnabled);
}
VSL_EXPORT int vsl_get_cpu_trace(void* out, int max)
{
    return CopyRecords(Completed().cpuTrace, out, max);
}
VSL_EXPORT void vsl_clear_cpu_trace(void)
{
    Clearable().cpuTrace.clear();
}
VSL_EXPORT int vsl_get_disk_dma_events(void* out, int max)
{
    return CopyRecords(Completed().diskDma, out, max);
}
VSL_EXPORT void vsl_clear_disk_dma_events(void)
{
    Clearable().diskDma.clear();
}
VSL_EXPORT int vsl_get_disk_dma_payload(uint32_t handle, uint32_t size, uint8_t* out)
{
    if (!out || size == 0) return 0;
    return g_events.DiskPayload(handle, out, size);
}
VSL_EXPORT void vsl_set_debug_dma(int mode)
{
    g_events.SetSlotRecord(mode);
}
VSL_EXPORT int vsl_get_debug_dma(void)
{
    return g_events.slotRecord;
}
namespace {
int DmaRecord(const vsl::builtin::EventLog::Frame& frame, vsl::builtin::DmaSlotRecord** rows, int* slotsPerLine,
              int* lines)
{
    const bool present = frame.HasSlotGrid();
    if (rows) *rows = present ? const_cast<vsl::builtin::DmaSlotRecord*>(frame.SlotRecords()) : nullptr;
    if (slotsPerLine) *slotsPerLine = present ? vsl::builtin::EventLog::kSlotsPerLine : 0;
    if (lines) *lines = present ? vsl::builtin::EventLog::kLines : 0;
    return present ? 1 : 0;
}
}  // namespace
VSL_EXPORT int vsl_get_dma_record(vsl::builtin::DmaSlotRecord** rows, int* slotsPerLine, int* lines)
{
    return DmaRecord(Completed(), rows, slotsPerLine, lines);
}
VSL_EXPORT int vsl_get_dma_users(const uint8_t** users, int* slotsPerLine, int* lines)
{
    const auto& frame = Completed();
    const bool present =
        !frame.users.empty() && frame.users.size() == static_cast<size_t>(vsl::builtin::EventLog::kSlotsPerLine) *
                                                          static_cast<size_t>(vsl::builtin::EventLog::kLines);
    if (users) *users = present ? frame.users.data() : nullptr;
    if (slotsPerLine) *slotsPerLine = present ? vsl::builtin::EventLog::kSlotsPerLine : 0;
    if (lines) *lines = present ? vsl::builtin::EventLog::kLines : 0;
    return present ? 1 : 0;
}
VSL_EXPORT int vsl_get_dma_record_live(vsl::builtin::DmaSlotRecord** rows, int* slotsPerLine, int* lines)
{
    return DmaRecord(g_events.Current(), rows, slotsPerLine, lines);
}
VSL_EXPORT void vsl_set_event_log_enabled(int on)
{
    g_eventsEnabled = on != 0;
    AttachEvents();
}
VSL_EXPORT void vsl_set_event_log_running(int on)
{
    g_readRunning = on != 0;
}
VSL_EXPORT int vsl_get_event_log_enabled(void)
{
    return g_eventsEnabled ? 1 : 0;
}

// --- Display masks ---------------------------------------------------------------------------------
//   void vsl_set_bitplane_mask(uint8_t mask)   bit n: bitplane n + 1 shown
//   void vsl_set_sprite_mask(uint8_t mask)     bit n: sprite n shown
//   void vsl_redraw_frame(void)                composes the last frame again and hands it to the
//                                              frontend's video callback; the machine does not run
//   void vsl_set_picture_wanted(int on)        0: the frames that end skip their compose (turbo)
// The masks hold over new machines; they take effect at the next compose.

VSL_EXPORT void vsl_set_bitplane_mask(uint8_t mask)
{
    g_planeMask = mask;
    AttachEvents();
}

VSL_EXPORT void vsl_set_sprite_mask(uint8_t mask)
{
    g_spriteMask = mask;
    AttachEvents();
}

// Display options (amigacore/DisplayOptions.h), held over new machines like the masks:
//   void vsl_set_palette_vis(bool on)                    the palette in place of the picture
//   void vsl_set_bplcon1_scroll(bool on)                 off: bitplanes shifted as if BPLCON1 were 0
//   void vsl_set_copper_block(bool on, int first, int last)   copper writes dropped on those lines
//   void vsl_set_bplptr_block(uint8_t planes, int first, int last)  copper writes to those BPLxPT
//   void vsl_set_blitter_writes(bool on)                 off: blitter D writes kept from chip RAM
// Lines are frame lines, inclusive, clamped to 0..2047.

namespace {

int ClampOptionLine(int line)
{
    return std::clamp(line, 0, 2047);
}

}  // namespace

VSL_EXPORT void vsl_set_palette_vis(bool on)
{
    g_displayOptions.paletteVis = on;
    AttachEvents();
}

VSL_EXPORT void vsl_set_bplcon1_scroll(bool on)
{
    g_displayOptions.fineScroll = on;
    AttachEvents();
}

VSL_EXPORT void vsl_set_copper_block(bool on, int first, int last)
{
    g_displayOptions.copperBlock = on;
    g_displayOptions.copperFirst = ClampOptionLine(first);
    g_displayOptions.copperLast = ClampOptionLine(last);
    AttachEvents();
}

VSL_EXPORT void vsl_set_bplptr_block(uint8_t planes, int first, int last)
{
    g_displayOptions.bplptrPlanes = planes;
    g_displayOptions.bplptrFirst = ClampOptionLine(first);
    g_displayOptions.bplptrLast = ClampOptionLine(last);
    AttachEvents();
}

VSL_EXPORT void vsl_set_blitter_writes(bool on)
{
    g_displayOptions.blitterWrites = on;
    AttachEvents();
}

// Off: the frames run from now on skip their compose and hand the video callback no picture; a
// redraw (vsl_redraw_frame) composes the last completed frame whenever its picture is wanted.
VSL_EXPORT void vsl_set_picture_wanted(int on)
{
    if (g_core) g_core->SetPictureWanted(on != 0);
}

VSL_EXPORT void vsl_redraw_frame(void)
{
    Machine* machine = CurrentMachine();
    if (!machine) return;
    machine->Redraw();
    if (g_callbacks.video) {
        g_callbacks.video(machine->Picture(), Machine::kPictureWidth, Machine::kPictureHeight,
                          Machine::kPictureWidth * sizeof(uint32_t));
    }
}

// --- Debugger ---------------------------------------------------------------------------------------
// The core's own debugger (amigacore/debug/DebugMonitor.h) and the records the frontend's debugger
// reads. Without a running machine every call answers nothing (0, -1 for a command).

namespace {

vsl::builtin::DebugMonitor* CurrentDebugger()
{
    Machine* machine = CurrentMachine();
    return machine ? &machine->Debug() : nullptr;
}

}  // namespace

// Runs one debugger command; the output (NUL-terminated, cut to the capacity) goes to out. Answers the
// output's whole length, or -1 when the command is refused (out then holds the reason).
VSL_EXPORT int vsl_debug_command(const char* text, char* out, int capacity)
{
    Machine* machine = CurrentMachine();
    if (!machine || !text) return -1;
    std::string output;
    const bool ok = machine->DebugCommand(text, output);
    CopyText(out, capacity, output);
    return ok ? static_cast<int>(std::min<size_t>(output.size(), 0x7FFFFFFF)) : -1;
}

// Serial line stops (Machine::SetSerialLineStop): the switch holds over new machines;
// vsl_take_serial_line_stop answers 1 once when the last retro_run stopped at the end of a line.
VSL_EXPORT void vsl_set_serial_line_stop(int on)
{
    g_serialLineStop = on != 0;
    if (Machine* machine = CurrentMachine()) machine->SetSerialLineStop(g_serialLineStop);
}
VSL_EXPORT int vsl_take_serial_line_stop(void)
{
    Machine* machine = CurrentMachine();
    return machine && machine->TakeSerialLineStop() ? 1 : 0;
}

// Non-zero once for each stop of the debugger (the call consumes it).
VSL_EXPORT int vsl_get_debug_break_pending(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug && debug->TakeBreakPending() ? 1 : 0;
}

VSL_EXPORT void vsl_arm_debug(void)
{
    if (vsl::builtin::DebugMonitor* debug = CurrentDebugger()) debug->Arm();
}

// The places the steps of the debugger's "tr" kept, oldest first: three words each (colour clocks into
// the frame, PC, interrupt handler depth), at most max of them moved to out; answers how many. A place
// of FFFFFFFF clocks says the steps reached the frame's end (the machine stands there, the end not run).
VSL_EXPORT int vsl_take_step_places(uint32_t* out, int max)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    if (!debug || !out || max <= 0) return 0;
    return static_cast<int>(debug->TakeStepPlaces(out, static_cast<size_t>(max)));
}

VSL_EXPORT int vsl_get_last_memwatch2(uint32_t* pc, uint32_t* address, uint32_t* value, uint32_t* access,
                                      uint32_t* size, uint32_t* sourceMask, uint32_t* reserved)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    vsl::builtin::MemwatchHitRecord hit{};
    if (!debug || !debug->LastWatchHit(hit)) return 0;
    const uint32_t values[7] = {hit.pc, hit.address, hit.value, hit.access, hit.size, hit.sourceMask, hit.reserved};
    uint32_t* outs[7] = {pc, address, value, access, size, sourceMask, reserved};
    for (int i = 0; i < 7; ++i) {
        if (outs[i]) *outs[i] = values[i];
    }
    return 1;
}

VSL_EXPORT int vsl_get_last_memwatch(uint32_t* pc, uint32_t* address, uint32_t* value, uint32_t* access, uint32_t* size)
{
    return vsl_get_last_memwatch2(pc, address, value, access, size, nullptr, nullptr);
}

// Bit n of (high:low) stops at the handler of exception vector n; 0 disarms.
VSL_EXPORT void vsl_arm_exception(uint32_t low, uint32_t high)
{
    Machine* machine = CurrentMachine();
    if (!machine) return;
    machine->Debug().ArmExceptions((static_cast<uint64_t>(high) << 32) | low);
    machine->RefreshCpuHooks();
}

VSL_EXPORT int vsl_get_exception_hit(int* vector)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    int hit = -1;
    if (!debug || !debug->TakeExceptionHit(hit)) return 0;
    if (vector) *vector = hit;
    return 1;
}

// Stops each frame when the beam reaches (line, colour clock); a clock of -1 is the line's start, and a
// position outside the frame disarms.
VSL_EXPORT void vsl_arm_beam_break(int line, int cycle)
{
    if (vsl::builtin::DebugMonitor* debug = CurrentDebugger()) debug->ArmBeam(line, cycle);
}

// While held (1), the beam, copper and disk breaks do not stop the machine: a recorded frame run again
// instruction by instruction ends its instructions where the frame did.
VSL_EXPORT void vsl_hold_chip_breaks(int held)
{
    if (vsl::builtin::DebugMonitor* debug = CurrentDebugger()) debug->HoldChipBreaks(held != 0);
}

VSL_EXPORT int vsl_get_beam_hit(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug && debug->TakeBeamHit() ? 1 : 0;
}

// Stops once when a boot block is entered.
VSL_EXPORT void vsl_arm_fb(int on)
{
    Machine* machine = CurrentMachine();
    if (!machine) return;
    machine->Debug().ArmBootblock(on != 0);
    machine->RefreshCpuHooks();
}

VSL_EXPORT int vsl_is_fb_armed(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug && debug->BootblockArmed() ? 1 : 0;
}

VSL_EXPORT uint32_t vsl_get_fb_entry(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug ? debug->BootblockEntry() : 0;
}

VSL_EXPORT int vsl_get_fb_hit(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug && debug->TakeBootblockHit() ? 1 : 0;
}

// access: 0 any, 1 read, 2 write, -1 disarms; -1 for any cylinder or side; addresses 0 for any buffer.
VSL_EXPORT void vsl_arm_disk_break(int access, int cylinder, int side, int sector, uint32_t low, uint32_t high)
{
    if (vsl::builtin::DebugMonitor* debug = CurrentDebugger())
        debug->ArmDisk(access, cylinder, side, sector, low, high);
}

VSL_EXPORT int vsl_is_disk_break_armed(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug && debug->DiskArmed() ? 1 : 0;
}

VSL_EXPORT int vsl_get_disk_break_hit(vsl::builtin::DiskDmaRecord* transfer)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    vsl::builtin::DiskDmaRecord hit{};
    if (!debug || !debug->TakeDiskHit(hit)) return 0;
    if (transfer) *transfer = hit;
    return 1;
}

// Replaces the CPU's write-protected ranges; 0 (nothing changed) for a malformed list.
VSL_EXPORT int vsl_protect_set(const vsl::builtin::ProtectRecord* entries, int count)
{
    Machine* machine = CurrentMachine();
    if (!machine || !machine->Debug().SetProtections(entries, count)) return 0;
    machine->RefreshCpuHooks();
    return 1;
}

VSL_EXPORT int vsl_protect_clear(void)
{
    return vsl_protect_set(nullptr, 0);
}

VSL_EXPORT int vsl_protect_count(void)
{
    vsl::builtin::DebugMonitor* debug = CurrentDebugger();
    return debug ? debug->ProtectionCount() : 0;
}

// Assembles one line placed at address for the machine's CPU: the number of words written, -1 for a
// line too long (or an instruction longer than maxWords), 0 for a line that is not an instruction, -4
// for an instruction only a 68020 has on a 68000, -5 for an FPU instruction on a CPU without one, -6
// for the 68030's MMU instructions on another, -7 for an instruction only the 68040 has (nothing
// written).
VSL_EXPORT int vsl_asm_one(const char* line, uint32_t address, uint16_t* words, int maxWords)
{
    if (!line || (!words && maxWords > 0)) return vsl::builtin::M68kAssembler::kSyntaxError;
    Machine* machine = CurrentMachine();
    const auto cpu = machine ? vsl::builtin::M68kDisassembler::CpuOf(machine->Cpu().Model())
                             : vsl::builtin::M68kDisassembler::Cpu::MC68000;
    const uint32_t mask = machine ? machine->AddressMask() : 0xFFFFFFu;
    return vsl::builtin::M68kAssembler::Assemble(line, address & mask, words, std::max(maxWords, 0), cpu);
}

// The 592-byte extended state block (CpuExtStateBlock says what it holds for each processor).
VSL_EXPORT int vsl_get_cpu_ext_state(void* block, int capacity)
{
    Machine* machine = CurrentMachine();
    if (!machine || !block || capacity < vsl::builtin::kCpuExtStateBytes) return 0;
    return vsl::builtin::CpuExtStateBlock::Write(machine->Cpu(), static_cast<uint8_t*>(block));
}

// Chipset flags (bit 0 ECS Agnus, bit 1 ECS Denise, bit 2 AGA), chipset-compatible index (A500,
// A500+, A600, A1200, A2000), Agnus model (OCS, ECS, AGA), Agnus size (512K; 1M or 2M for the
// enhanced Agnus, after its chip RAM; 2M for Alice), Denise model (OCS, ECS, AGA), CPU (68000, the
// A1200's 68020 with its 24-bit bus, or a 68030 or 68040), FPU, MMU, MMU-is-EC, 24-bit address bus.
VSL_EXPORT int vsl_get_machine_config(int32_t* values, int count)
{
    Machine* machine = CurrentMachine();
    if (!machine || !values || count <= 0) return 0;
    int32_t config[vsl::builtin::kMachineConfigValues] = {0, 5, 3, 1, 4, 68000, 0, 0, 0, 1};
    if (machine->Aga()) {
        config[0] = 7;
        config[1] = 9;
        config[2] = 5;
        config[3] = 3;
        config[4] = 6;
    } else if (machine->Ecs()) {
        const std::string model = g_core ? g_core->ModelName() : std::string();
        config[0] = 3;
        config[1] = model == "A600" ? 7 : model == "A2000" ? 10 : 6;
        config[2] = 4;
        config[3] = machine->Config().chipBytes >= 0x200000 ? 3 : 2;
        config[4] = 5;
    }
    // The processor and its FPU as fs-uae's configuration names them (an A4000's MMU translates
    // nothing: model 0, as fs-uae's A4000s have it), and whether the bus has 24 address bits.
    switch (machine->Cpu().Model()) {
    case vsl::builtin::M68000Model::MC68000: break;
    case vsl::builtin::M68000Model::MC68EC020: config[5] = 68020; break;
    case vsl::builtin::M68000Model::MC68030:
        config[5] = 68030;
        config[6] = 68882;
        break;
    case vsl::builtin::M68000Model::MC68040:
        config[5] = 68040;
        config[6] = 68040;
        break;
    }
    if (machine->Cpu().Wide()) config[9] = 0;
    if (machine->A4000()) config[1] = 13;  // "A4000"
    const int n = std::min(count, vsl::builtin::kMachineConfigValues);
    std::copy(config, config + n, values);
    return n;
}

// Lisa's colour registers as they stand, 0x00RRGGBB each, up to `max`: how many were written (256 on
// the AGA chips, 0 on the others, whose 32 colours are the custom registers').
VSL_EXPORT int vsl_get_palette24(uint32_t* out, int max)
{
    Machine* machine = CurrentMachine();
    if (!machine || !machine->Aga() || !out || max <= 0) return 0;
    const auto& colours = machine->AgaColours();
    const int n = std::min(max, static_cast<int>(colours.size()));
    std::copy(colours.begin(), colours.begin() + n, out);
    return n;
}

// --- Debug resources and the debug gate ---------------------------------------------------------
// The registry programs fill through the debug gate (amigacore/debug/DebugResources.h). The switch
// holds over new machines; the gate is there while it is on.

VSL_EXPORT int vsl_get_debug_resources(vsl::builtin::DebugResourceRecord* out, int maximum)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->Resources().Copy(out, maximum) : 0;
}

VSL_EXPORT uint32_t vsl_get_debug_resource_generation(void)
{
    Machine* machine = CurrentMachine();
    return machine ? machine->Resources().Generation() : 0;
}

VSL_EXPORT void vsl_clear_debug_resources(void)
{
    if (Machine* machine = CurrentMachine()) machine->Resources().Clear();
}

VSL_EXPORT void vsl_set_force_boot_rom(int on)
{
    g_debugBootRom = on != 0;
    AttachEvents();
}

// The gate's address, the word found there, whether the debug ROM is mapped, and 0.
VSL_EXPORT int vsl_get_debug_gate_info(uint32_t* address, uint32_t* opcode, uint32_t* bootRomActive, uint32_t* reserved)
{
    Machine* machine = CurrentMachine();
    if (!machine) return 0;
    const uint32_t values[4] = {vsl::builtin::DebugResources::kGateAddress,
                                machine->PeekWord(vsl::builtin::DebugResources::kGateAddress),
                                machine->DebugBootRom() ? 1u : 0u, 0};
    uint32_t* outs[4] = {address, opcode, bootRomActive, reserved};
    for (int i = 0; i < 4; ++i) {
        if (outs[i]) *outs[i] = values[i];
    }
    return 1;
}

// --- Display geometry ----------------------------------------------------------------------------
// Which part of the beam the picture shows, for overlays that draw over it: the output's full width and
// height, the crop's left and top edge and the visible left border (horizontal values in hires pixels,
// vertical in picture rows, two a line), and a line adjustment. The picture starts at lores position
// Denise::kLeftLores and at line Compositor::kFirstLine.
VSL_EXPORT int vsl_get_display_geometry(int32_t* values, int count)
{
    if (!CurrentMachine() || !values || count <= 0) return 0;
    const int32_t geometry[6] = {Machine::kPictureWidth,
                                 Machine::kPictureHeight,
                                 vsl::builtin::Denise::kLeftLores * 2,
                                 vsl::builtin::Compositor::kFirstLine * 2,
                                 0,
                                 0};
    const int n = std::min(count, 6);
    std::copy(geometry, geometry + n, values);
    return n;
}
