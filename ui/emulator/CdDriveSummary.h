#pragma once
// What the CD Drive window, the CD0 submenu of the Drives menu and the CD0 lamp say about the drive,
// worked out from its status without drawing anything: the status word and its tone, the drive
// chip, the machine line and whether "Restart with Disc" can help.
//
// Plain values: build one per frame from the status.

#include <filesystem>
#include <string>

namespace vsl::ui {

// The CD drive as the emulator window knows it.
struct CdDriveStatus {
    std::filesystem::path sourcePath;  // the disc chosen (image or archive)
    std::filesystem::path imagePath;   // the image the drive uses
    bool extracting = false;
    bool driveAvailable = false;   // the running machine has a CD drive
    std::string insertedImage;     // what the core reports in the drive; empty while not running
    bool waitsForPowerOn = false;  // running without a drive, with a disc chosen
    std::string message;           // the last error or result
    int led = 0;                   // 1 while the drive's lamp is lit
    bool coreHasDrive = true;      // the loaded core can fit a CD drive (false: it has none, so none is fitted)
};

class CdDriveSummary {
public:
    // running: a machine runs now; cdModel: the selected model has a CD drive of its own.
    CdDriveSummary(const CdDriveStatus& status, bool running, bool cdModel);

    // How a text is coloured.
    enum class Tone { Error, Busy, Ready, Waiting, Idle };
    enum class Icon { Extracting, Archive, Disc, None };

    bool DiscChosen() const;
    // The disc came out of an archive: source and image differ.
    bool FromArchive() const;

    // "error", "extracting", "in drive", "at power-on" or "empty".
    const char* StatusWord() const;
    Tone StatusTone() const;

    // The drive chip.
    bool ChipLampLit() const;
    Icon ChipIcon() const;
    bool DiscIndicatorLit() const;
    std::string ChipTooltip() const;

    // The name after "CD0: " in the Drives menu, and its machine line.
    std::string MenuName() const;
    const char* MenuMachineText() const;
    // The window's "Machine" row after the model's name: how the model gets its drive.
    const char* MachineDriveText() const;
    // The window's "In the machine" row.
    std::string InTheMachineText() const;
    Tone InTheMachineTone() const;
    // The stem shown as the disc's name.
    std::string DiscName() const;
    // The activity lamp's tooltip.
    std::string LampTooltip() const;

    bool CanRestartWithDisc() const { return m_status.waitsForPowerOn; }
    const char* RestartTooltip() const;

    // Whether a recent file is a disc the drive can take (its extension in any letter case).
    static bool IsDiscFile(const std::string& path);

private:
    CdDriveStatus m_status;
    bool m_running;
    bool m_cdModel;
};

}  // namespace vsl::ui
