#pragma once
// Everything one initialised copy of the core holds between retro_init and retro_deinit: the
// frontend's interfaces obtained through the environment, the core options, the disk list and the
// running machine. The libretro entry points in CoreExports.cpp forward to the single instance.
//
// Threading: the frontend's thread only.

#include "amigacore/CoreAbi.h"
#include "amigacore/LibretroApi.h"
#include "amigacore/Machine.h"
#include "amigacore/expansion/AtaDrive.h"
#include "amigacore/expansion/DriveBoard.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::builtin {

// The callbacks the frontend installs; they are set before retro_init and survive retro_deinit.
struct FrontendCallbacks {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_t audioSample = nullptr;
    retro_audio_sample_batch_t audioBatch = nullptr;
    retro_input_poll_t inputPoll = nullptr;
    retro_input_state_t inputState = nullptr;
};

class CoreInstance {
public:
    static constexpr unsigned kSampleRate = 44100;

    CoreInstance(const FrontendCallbacks& callbacks, CustomStorageEntry* customShadow);

    bool LoadGame(const retro_game_info* info);
    void UnloadGame();
    void Reset();
    void Run();
    void SetControllerPortDevice(unsigned port, unsigned device);
    void KeyboardEvent(bool down, unsigned retroKey);

    // The machine models this core can be, by the names "puae_model" takes, joined by '|': the
    // 68000 ones with the original (OCS) or the enhanced (ECS) chips, the 68EC020 ones with the
    // AGA chips, and the A4000s (AGA with the 68030 or the 68040). The option's values and every answer below come from this one list.
    static const std::string& RunnableModels();
    // Whether the model has the enhanced chips (A500+, A600, A2000).
    static bool IsEcsModel(const std::string& model);
    // Whether the model has the AGA chips and the 68EC020 (A1200 OG, A1200).
    static bool IsAgaModel(const std::string& model);
    // Whether the model is an A4000: the AGA chips with the 68030 (A4030) or the 68040 (A4040).
    static bool IsA4000Model(const std::string& model);
    // The file name of the model's own Kickstart, which "auto" looks for in the ROM folders.
    static const char* ModelKickstart(const std::string& model);
    // Why the core cannot be the model with an RTG graphics card of rtgBoardMegabytes (0: none): what
    // it can be and, for the presets' other machines, what it lacks for them; empty when it can (an
    // empty model is the core's default).
    static std::string ModelRefusal(const std::string& model, int rtgBoardMegabytes = 0);

    Machine* GetMachine() { return machine_.get(); }
    // The model ("puae_model") the loaded machine is; empty for the core's default.
    const std::string& ModelName() const { return model_; }
    // The hard-drive board when the configuration names drives, else null.
    DriveBoard* GetDriveBoard() { return driveBoard_.get(); }
    // The configured drives the board left out, with the reasons (kept when it was left out whole).
    const std::vector<DriveBoard::Refusal>& DriveRefusals() const { return driveRefusals_; }
    // The drive at a position of the IDE port (0 or 1), or null.
    const AtaDrive* IdeDrive(unsigned position) const { return ideDrives_[position & 1].get(); }
    void Log(retro::LogLevel level, const std::string& text) const;

    // CD0, fitted when the configuration names a disc ("cdimage0="): a disc goes in in place of the
    // one there (false, with the reason logged, when the machine has no CD drive or the image is no
    // disc; the drive keeps its disc then); the image in the drive (empty: none).
    bool InsertCd(const std::string& path);
    void EjectCd();
    std::string CdImage() const;
    // Frames the CD drive's lamp stays lit after the unit last read.
    static constexpr int kCdLampFrames = 5;

    // Disk control: entry n of the image list is the disk of DFn (an empty path: none). The tray
    // that the eject state opens and closes is the one of the drive the index selects.
    struct Disks {
        std::vector<std::string> paths;
        unsigned index = 0;
        bool ejected = true;
    };
    const Disks& GetDisks() const { return disks_; }
    bool SetEjected(bool ejected);
    bool SelectImage(unsigned index);
    // An empty path takes the disk out of the entry's drive; another goes in at once unless that
    // drive's tray is open, in which case it goes in when the tray closes.
    bool ReplaceImage(unsigned index, const char* path);
    void AddImage() { disks_.paths.emplace_back(); }
    // The entry a frontend names before loading to start with.
    void SetInitialImage(unsigned index) { disks_.index = index; }

    // Tracks written by the emulated machine since the frontend last cleared them.
    struct DiskWriteEvent {
        uint8_t drive;
        uint8_t reserved[3];
        int32_t track;
    };
    static_assert(sizeof(DiskWriteEvent) == 8);
    const std::vector<DiskWriteEvent>& DiskWriteEvents() const { return diskWrites_; }
    void ClearDiskWriteEvents() { diskWrites_.clear(); }
    // The drives' records the frontend polls: motor, cylinder, writing, write protect, disk present.
    static constexpr size_t kDriveRecordBase = 36;
    static constexpr size_t kDriveRecordSize = 268;
    static constexpr size_t kDriveStatusBytes = kDriveRecordBase + 4 * kDriveRecordSize;
    void FillDriveStatus(uint8_t* out) const;
    // Write protection the frontend asks for; it holds over inserts.
    void SetWriteProtect(int drive, bool on);
    bool WriteProtect(int drive) const;
    // Off: the frames that end are not composed nor handed to the video callback (it gets no
    // picture, the frontend keeps the one it has) until a redraw or a frame with it on again.
    void SetPictureWanted(bool on) { pictureWanted_ = on; }
    // The Paula channels the frontend hears (bit n = channel n); it holds over resets and new games.
    void SetAudioChannelMask(unsigned mask);
    unsigned AudioChannelMask() const { return audioChannelMask_; }
    // The per-channel audio trace, wanted by the frontend's sound windows; it holds over resets.
    void SetAudioTraceEnabled(bool on);

private:
    MachineConfig ReadMachineConfig() const;
    // Fills the ROM images the Kickstart selection asks for and says which were taken; an empty
    // Kickstart means the built-in boot ROM.
    void SelectRoms(MachineConfig& config, std::string& description) const;
    std::vector<std::string> RomFolders() const;
    bool LoadRomFile(const std::string& path, std::vector<uint8_t>& out) const;
    void PollInput();
    void WireMachine();
    // Connects DF1-DF3 as the frontend's VSL_DRIVE<n>_ENABLED environment variables ask (DF0 is built in).
    void ConnectDrives();
    // Loads the image of the list's entry into that drive, or empties the drive.
    void LoadDrive(unsigned drive);
    void ReportLeds();
    // The low-pass filter setting ("puae_sound_filter": off, emulated, on) into the machine.
    void ApplySoundFilter();
    // "puae_cd_speed" into CD0.
    void ApplyCdSpeed();
    // Warns when the disc now in CD0 is one the CD file system of the AROS ROM cannot read.
    void CheckCdForAros();
    std::string Variable(const char* key) const;
    void SendSound();
    // A content path ending in ".uae" is configuration text: its floppies go into the disk list and
    // its hard drives onto the drive board. False when the file cannot be read.
    bool ReadConfiguration(const std::string& path);
    void AttachDriveBoard();

    const FrontendCallbacks& callbacks_;
    CustomStorageEntry* customShadow_;
    retro_log_printf_t log_ = nullptr;
    std::vector<DriveSpec> drives_;
    bool cdDrive_ = false;
    std::string cdImage_;  // the disc in CD0, kept over a reset that builds a new machine
    uint64_t cdBytesSeen_ = 0;
    int cdLamp_ = 0;                                      // frames the lamp stays lit
    bool aros_ = false;                                   // the machine runs the AROS ROM
    std::unique_ptr<DriveBoard> driveBoard_;              // outlives the machine it is attached to
    std::array<std::unique_ptr<AtaDrive>, 2> ideDrives_;  // the same
    std::vector<DriveBoard::Refusal> driveRefusals_;
    std::unique_ptr<Machine> machine_;
    std::string model_;
    Disks disks_;
    std::vector<DiskWriteEvent> diskWrites_;
    std::array<bool, 4> writeProtect_{};
    unsigned audioChannelMask_ = 15;
    std::array<bool, 4> writing_{};
    bool pictureWanted_ = true;
    retro_set_led_state_t setLed_ = nullptr;
    std::array<int, 2> ledShown_{{-1, -1}};  // power, floppy: the state last reported
    bool audioTrace_ = false;
    std::vector<unsigned> portDevices_ = std::vector<unsigned>(2, retro::kDeviceJoypad);
    std::vector<int16_t> sound_;
};

}  // namespace vsl::builtin
