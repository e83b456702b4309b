#pragma once
// Live floppy drives: a slot DF0-DF3 backed by a real drive on a USB floppy controller through a
// core that carries a floppy bridge. The frontend only configures it: the drivers and ports the core
// knows, a slot's settings as the core's one-line text, attach, detach, status and stopping every
// live drive before the core goes away. A core without the bridge exports answers every attach with
// false. An attach while no core is loaded is kept as an assignment, pending until a core loads (and
// again after each unload): only Detach ends it.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl {

class DriveBridge {
public:
    // The driver entry that writes to the disk only when the attach allows it; the other drivers
    // follow the disk's write-protect tab.
    static constexpr int32_t kBufferedXCopy = 4;

    struct Config {
        int32_t hardwareType = 1;  // index into the driver list
        std::string port;          // the controller's serial port, such as /dev/ttyACM0
        int32_t mode = 0;
        int32_t density = 0;
        bool readAhead = true;
        bool smartSpeed = true;
        int32_t driveSelect = 0;  // bits 0-2: the drive on the cable
        bool writesAllowed = false;
    };
    struct Status {
        int32_t states[4] = {};
        int32_t cylinder = 0;
        char name[64] = {};
        char message[256] = {};
    };
    static_assert(sizeof(Status) == 340);

    // The core's bridge exports; an unset one is missing.
    struct Exports {
        std::function<int(char*, int)> driverList;
        std::function<int(char*, int)> comPorts;
        std::function<int(unsigned, const char*)> setConfig;
        std::function<void(unsigned)> clearConfig;
        std::function<int(unsigned, Status*)> status;
        std::function<int()> shutdown;
    };

    // The bridge's own drivers, in the order the hardware type counts them.
    static std::vector<std::string> KnownDrivers();
    // A newline-separated list; empty pieces dropped, nothing trimmed.
    static std::vector<std::string> SplitList(const std::string& text);
    // "[type|flags|port|mode|density]"; empty when longer than kMaxConfigText. Linux port names are
    // longer than COM ports, so the text may be up to 255 characters.
    static std::string BuildConfigString(const Config& config);
    static constexpr size_t kMaxConfigText = 255;

    // Without a core the bridge's own list, with one the core's (empty when it has none).
    std::vector<std::string> DriverList(bool coreLoaded, const Exports& exports) const;
    // The core's ports when it lists them, else this computer's serial devices.
    std::vector<std::string> ComPorts(const Exports& exports) const;
    // False for a drive above 3, an empty port, a text that cannot be built, a port another live
    // slot uses, or (with a core) the core refusing. Without a core the assignment waits.
    bool Attach(unsigned drive, const Config& config, const Exports& exports, bool coreLoaded = true);
    void Detach(unsigned drive, const Exports& exports);
    bool IsLive(unsigned drive) const { return drive < 4 && m_live[drive]; }
    // Assigned, waiting for a core to take it.
    bool IsPending(unsigned drive) const { return drive < 4 && m_live[drive] && !m_inCore[drive]; }
    const Config& AssignedConfig(unsigned drive) const { return m_configs[drive < 4 ? drive : 0]; }
    // A core was loaded: the waiting assignments go to it. The number it took.
    int ApplyPending(const Exports& exports);
    bool GetStatus(unsigned drive, Status& status, const Exports& exports) const;
    // Stops every live drive before the core goes; the number stopped, or -1 without the export.
    int Shutdown(const Exports& exports);
    // The core went away: its slots wait for the next core.
    void Forget() { m_inCore = {}; }

private:
    std::array<bool, 4> m_live{};
    std::array<bool, 4> m_inCore{};
    std::array<Config, 4> m_configs{};
};

}  // namespace vsl
