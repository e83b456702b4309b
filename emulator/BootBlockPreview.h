#pragma once
// One boot block running live on an Amiga of its own, for the boot block viewer: intros, boot
// menus, viruses and other self-contained boot code show what they do when a machine boots from
// them.
//
// The preview owns a second AmigaEmulator. Its core is loaded as a separate copy of the library
// (AmigaEmulator::LoadCore opens a core file another emulator already holds in a namespace of its
// own), so the preview and the emulator window never share the core's global state. It boots a
// floppy whose first two blocks are the boot block, runs fast through the Kickstart start-up until
// the drive light first comes on (or 600 frames have run), then in real time, heard only while the
// viewer's picture has the focus.
//
// States: empty (no emulator) -> Start -> warming up (speed 20) -> Tick -> running (speed 1);
// Stop -> stopped (the core stays loaded for the next Start); Destroy -> empty. A failed core load
// ends empty, a failed boot stopped.
//
// Threading: UI thread only. The emulator's audio path reads the mute flag on its own thread.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::core {

class BootBlockPreview {
public:
    BootBlockPreview() = default;
    ~BootBlockPreview();
    BootBlockPreview(const BootBlockPreview&) = delete;
    BootBlockPreview& operator=(const BootBlockPreview&) = delete;

    // Boots the two blocks; false when either is empty and on every failure (logged).
    bool Start(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    // Once per displayed frame: sets the mute flag and, when `run` and running, advances the machine.
    void Tick(bool run, bool focused);
    void Stop();
    void Destroy();
    // An index into GetAllAmigaModels(); others are ignored.
    void SetModelIndex(int index);
    int ModelIndex() const { return m_modelIndex; }
    void SendKey(bool pressed, AmigaEmulator::RetroKey key);
    void SetMouseState(int16_t dx, int16_t dy, bool left, bool right, bool middle);
    // Where the ROMs are; empty: "./emulation" beside the working folder.
    void SetSystemDirectory(const std::string& directory) { m_systemDirectory = directory; }
    // The core file Start loads; empty: AmigaEmulator::GetDefaultCorePath().
    void SetCorePath(const std::string& path) { m_corePath = path; }
    // The sound road of the machine the next Start makes (the null output plays nothing, in real time).
    void SetAudioOutput(EmulatorAudio::Output output) { m_audioOutput = output; }

    bool HasEmulator() const { return m_emulator != nullptr; }
    bool IsRunning() const { return m_running; }
    bool IsWarmingUp() const { return m_warmingUp; }
    unsigned TextureId() const;
    float AspectRatio() const;
    // The preview's machine, for tests and for reading its serial output; null while empty.
    AmigaEmulator* Emulator() { return m_emulator.get(); }

private:
    // Frames of fast start-up at most, when the boot block never lights the drive.
    static constexpr uint64_t kWarmUpFrames = 600;
    static constexpr double kWarmUpSpeed = 20.0;

    std::unique_ptr<AmigaEmulator> m_emulator;
    bool m_running = false;
    int m_modelIndex = 1;
    std::string m_systemDirectory;
    std::string m_corePath;
    bool m_warmingUp = false;
    EmulatorAudio::Output m_audioOutput = EmulatorAudio::Output::Device;
};

}  // namespace vsl::core
