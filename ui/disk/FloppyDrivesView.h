#pragma once
// The "Floppy Drives" window: the emulated machine's four floppy drives DF0-DF3 as a row of drive
// chips, and the panel of the selected drive: its Enabled switch, the "Disk image" tab (insert an
// open document, eject, write protect) and the "Live drive" tab (a real drive through the core's
// floppy bridge on a serial port). It knows nothing of the emulator or the documents: everything
// comes through the callbacks below. An empty callback leaves its control disabled.
//
// UI thread only.

#include "ui/menu/DiskDocumentInfo.h"
#include "ui/shell/View.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class FloppyDrivesView : public View {
public:
    struct Config {
        int hardwareType = 1;
        std::string comPort;
        int bridgeMode = 0;
        int bridgeDensity = 0;
        int driveCable = 0;
        int drive = 0;
        bool autoCache = true;
        bool smartSpeed = true;
        bool allowWrites = false;
    };
    struct Status {
        bool bridgeSupported = false;
        bool enabled = true;
        bool hasDisk = false;
        std::string diskName;
        bool bridged = false;
        bool pending = false;
        bool bridgeAttached = false;
        bool deviceOpen = false;
        bool mediaPresent = false;
        bool writeProtected = false;
        bool motorOn = false;
        bool writing = false;
        int cylinder = -1;
        std::string driverName;
        std::string port;
        std::string message;
    };

    FloppyDrivesView();

    std::function<std::vector<std::string>()> onListDrivers;         // bridge drivers; index = hardwareType
    std::function<std::vector<std::string>()> onListComPorts;        // serial ports the bridge can use
    std::function<bool(const Config&)> onAttach;                     // make a slot a live drive
    std::function<void(int slot)> onDetach;                          // back to an image-backed, empty slot
    std::function<Status(int slot)> onGetStatus;                     // the slot's state now
    std::function<bool()> isRunning;                                 // a machine runs
    std::function<bool()> isCoreLoaded;                              // the emulator core is loaded
    std::function<void(const Config&)> onSaveSlot;                   // store a slot's configuration
    std::function<void(int slot)> onSelectSlot;                      // store the selected slot
    std::function<std::vector<DiskDocumentInfo>()> onListDocuments;  // the open documents
    std::function<void(int slot, unsigned documentId)> onMountDocument;
    std::function<void(int slot)> onMountFile;
    std::function<void(int slot)> onEject;
    std::function<void(int slot, bool on)> onSetWriteProtect;
    std::function<void(int slot, bool on)> onSetEnabled;

    void DrawContents() override;

    const Config& GetSlotConfig(int drive) const;
    void SetSlotConfig(int drive, const Config& config);
    void SetSelectedSlot(int drive);
    int GetSelectedSlot() const { return m_selected; }

    // The host's serial ports a Greaseweazle or another bridge board shows up as: /dev/ttyACM* and
    // /dev/ttyUSB*, sorted.
    static std::vector<std::string> HostSerialPorts(const std::filesystem::path& devFolder = "/dev");

private:
    void DrawImagePanel(int slot, const Status& status);
    void DrawLivePanel(int slot, const Status& status);

    std::array<Config, 4> m_slots{};
    std::array<Status, 4> m_statuses{};
    int m_selected = 0;
    std::vector<std::string> m_drivers;
    std::vector<std::string> m_ports;
    bool m_listsLoaded = false;
    std::array<std::string, 4> m_messages{};
    std::array<bool, 4> m_messageIsError{};
};

}  // namespace vsl::ui
