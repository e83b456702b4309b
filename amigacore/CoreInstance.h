#pragma once
// Everything one initialised copy of the core holds between retro_init and retro_deinit: the
// frontend's interfaces obtained through the environment, the core options, the disk list and the
// running machine. The libretro entry points in CoreExports.cpp forward to the single instance.
//
// Threading: the frontend's thread only.

#include "amigacore/CoreAbi.h"
#include "amigacore/LibretroApi.h"
#include "amigacore/Machine.h"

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

    // The machine models this core can be: the 68000/OCS ones.
    static bool ModelAvailable(const std::string& model);

    Machine* GetMachine() { return machine_.get(); }
    void Log(retro::LogLevel level, const std::string& text) const;

    // Disk control: the list of images and the eject state, kept for the floppy drives.
    struct Disks {
        std::vector<std::string> paths;
        unsigned index = 0;
        bool ejected = true;
    };
    Disks& GetDisks() { return disks_; }

private:
    MachineConfig ReadMachineConfig() const;
    // Fills the ROM images the Kickstart selection asks for and says which were taken; an empty
    // Kickstart means the built-in boot ROM.
    void SelectRoms(MachineConfig& config, std::string& description) const;
    std::vector<std::string> RomFolders() const;
    bool LoadRomFile(const std::string& path, std::vector<uint8_t>& out) const;
    void PollInput();
    std::string Variable(const char* key) const;
    void SendSilence();

    const FrontendCallbacks& callbacks_;
    CustomStorageEntry* customShadow_;
    retro_log_printf_t log_ = nullptr;
    std::unique_ptr<Machine> machine_;
    Disks disks_;
    std::vector<unsigned> portDevices_ = std::vector<unsigned>(2, retro::kDeviceJoypad);
    double sampleDebt_ = 0.0;
    std::vector<int16_t> silence_;
};

}  // namespace vsl::builtin
