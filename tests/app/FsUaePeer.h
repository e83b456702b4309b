#pragma once
// fs-uae, an independent Amiga emulator, with the AROS ROM pair of our build, as the machine and with
// the media a test names in fs-uae's options (its model, memory, drives), under an X server of its
// own; the guest's serial output goes to a file, read by `ended` until it says the guest is done
// (five minutes at most, for a busy machine, where fs-uae runs behind real time). It runs on until
// the peer is destroyed, so that its screen can be read.

#include "tests/app/WalkFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::test {

class FsUaePeer {
public:
    // machine: fs-uae's options for the model and the media ("--amiga_model=A500", "--hard_drive_0=...").
    FsUaePeer(const std::filesystem::path& folder, std::vector<std::string> machine)
        : m_folder(folder), m_machine(std::move(machine))
    {}

    // What the guest sent on the serial port once `ended` accepted it; with the reason in `error`
    // when it never did.
    std::string Run(const std::function<bool(const std::string&)>& ended, std::string& error)
    {
        namespace fs = std::filesystem;
        bool installed = true;
        const std::string number = StartXvfbServer(
            m_server, {"-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, error, installed);
        if (number.empty()) return {};
        m_display = ":" + number;
        fs::create_directories(m_folder / "home");
        const fs::path serial = m_folder / "serial.txt";
        // fs-uae opens its serial port as a device: the file must be there.
        std::ofstream(serial).close();
        // The runtime folder too: with a fresh home and none given, the sound library's client leaves a
        // folder of its own in the system's temporary folder at every start.
        std::vector<std::string> environment = {"HOME=" + (m_folder / "home").string(),
                                                "XDG_RUNTIME_DIR=" + (m_folder / "home").string(),
                                                "DISPLAY=" + m_display, "SDL_AUDIODRIVER=dummy",
                                                "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
        const fs::path roms = WalkFixture::Program().parent_path() / "emulation";
        std::vector<std::string> args = {"fs-uae"};
        args.insert(args.end(), m_machine.begin(), m_machine.end());
        args.insert(args.end(), {"--kickstart_file=" + (roms / "aros-amiga-m68k-rom.bin").string(),
                                 "--kickstart_ext_file=" + (roms / "aros-amiga-m68k-ext.bin").string(),
                                 "--serial_port=" + serial.string(), "--fullscreen=0", "--window_width=720",
                                 "--window_height=576", "--floppy_drive_0_sounds=off", "--automatic_input_grab=0",
                                 "--texture_filter=nearest", "--scale_x=1.0", "--scale_y=1.0"});
        platform::SpawnOptions options;
        options.environment = &environment;
        options.ownProcessGroup = true;
        const int log = ::open((m_folder / "fs-uae.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        options.stdoutFd = log;
        options.stderrFd = log;
        int spawnError = 0;
        const bool started = m_peer.Spawn(args, options, spawnError);
        if (log >= 0) ::close(log);
        if (!started) {
            error = std::string("fs-uae did not start: ") + std::strerror(spawnError);
            return {};
        }
        std::string text;
        WalkFixture::WaitFor(
            [&] {
                text = WalkFixture::ReadText(serial);
                return ended(text) || m_peer.WaitForExitFor(0);
            },
            std::chrono::minutes(5));
        if (!ended(text))
            error = std::string(m_peer.WaitForExitFor(0) ? "fs-uae ended before its guest finished"
                                                         : "fs-uae's guest did not finish in five minutes") +
                    "; its log: " + WalkFixture::ReadText(m_folder / "fs-uae.log");
        return text;
    }

    // fs-uae's screen; empty, with the reason in `why`, when it cannot be read.
    std::optional<ScreenGrab> Screen(std::string& why) const { return ScreenGrab::OfRoot(m_display.c_str(), why); }

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_machine;
    std::string m_display;
    platform::ChildProcess m_server;
    platform::ChildProcess m_peer;
};

}  // namespace vsl::test
