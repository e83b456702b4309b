#include "emulator/DriveBridge.h"

#include "app/services/Logger.h"
#include "core/launch/SerialPortTarget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vsl {
using core::Logger;
using core::LogLevel;

std::vector<std::string> DriveBridge::KnownDrivers()
{
    return {"DrawBridge aka Arduino Reader/Writer", "Greaseweazle", "SuperCard Pro", "XCopy Standalone (streaming)",
            "XCopy Standalone (buffered)"};
}

std::vector<std::string> DriveBridge::SplitList(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pieces;
}

std::string DriveBridge::BuildConfigString(const Config& config)
{
    int flags = 0;
    if (config.readAhead) flags += 1;
    if (config.driveSelect & 1) flags += 2;
    if (config.smartSpeed) flags += 8;
    if (config.driveSelect & 2) flags += 16;
    if (config.driveSelect & 4) flags += 32;
    if (config.writesAllowed) flags += 64;
    const std::string text =
        fmt::format("[{}|{}|{}|{}|{}]", config.hardwareType, flags, config.port, config.mode, config.density);
    return text.size() > kMaxConfigText ? std::string() : text;
}

std::vector<std::string> DriveBridge::DriverList(bool coreLoaded, const Exports& exports) const
{
    if (!coreLoaded) return KnownDrivers();
    if (!exports.driverList) return {};
    char buffer[1024] = {};
    if (exports.driverList(buffer, sizeof buffer - 1) < 0) return {};
    return SplitList(buffer);
}

std::vector<std::string> DriveBridge::ComPorts(const Exports& exports) const
{
    if (!exports.comPorts) {
        // The system's serial devices, then the names that stay with one controller however the
        // system numbered it.
        std::vector<std::string> ports = core::EnumerateHostSerialDevices();
        std::vector<std::string> stable;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", ec))
            stable.push_back(entry.path().string());
        std::sort(stable.begin(), stable.end());
        ports.insert(ports.end(), stable.begin(), stable.end());
        return ports;
    }
    char buffer[4096] = {};
    if (exports.comPorts(buffer, sizeof buffer - 1) < 0) return {};
    return SplitList(buffer);
}

bool DriveBridge::Attach(unsigned drive, const Config& config, const Exports& exports, bool coreLoaded)
{
    if (drive > 3 || config.port.empty()) return false;
    if (coreLoaded && !exports.setConfig) return false;
    const std::string text = BuildConfigString(config);
    if (text.empty()) return false;
    for (unsigned other = 0; other < 4; ++other) {
        if (other != drive && m_live[other] && m_configs[other].port == config.port) return false;
    }
    if (coreLoaded && exports.setConfig(drive, text.c_str()) == 0) return false;
    m_live[drive] = true;
    m_inCore[drive] = coreLoaded;
    m_configs[drive] = config;
    return true;
}

int DriveBridge::ApplyPending(const Exports& exports)
{
    int taken = 0;
    for (unsigned drive = 0; drive < 4; ++drive) {
        if (!m_live[drive] || m_inCore[drive]) continue;
        // A core that refuses leaves the slot assigned and unserved: it reads as failed, not pending.
        m_inCore[drive] = true;
        const std::string text = BuildConfigString(m_configs[drive]);
        if (exports.setConfig && exports.setConfig(drive, text.c_str()) != 0) ++taken;
    }
    return taken;
}

void DriveBridge::Detach(unsigned drive, const Exports& exports)
{
    if (drive > 3) return;
    m_live[drive] = false;
    m_inCore[drive] = false;
    if (exports.clearConfig) exports.clearConfig(drive);
}

bool DriveBridge::GetStatus(unsigned drive, Status& status, const Exports& exports) const
{
    status = Status{};
    if (drive > 3 || !exports.status) return false;
    return exports.status(drive, &status) != 0;
}

int DriveBridge::Shutdown(const Exports& exports)
{
    if (exports.shutdown) {
        const int stopped = exports.shutdown();
        if (stopped > 0) {
            Logger::Log(LogLevel::Info, "Live floppy: stopped {} live drive(s) before unloading the core", stopped);
        }
        // The core no longer serves them; the assignments wait for the next core.
        m_inCore = {};
        return stopped;
    }
    for (bool live : m_live) {
        if (!live) continue;
        Logger::Log(LogLevel::Warning,
                    "Live floppy: this core cannot stop its live drives on unload (no vsl_shutdown_drive_bridges; "
                    "rebuild the core, expect 1.81.0 or later). The drive may keep running after the machine stops.");
        break;
    }
    return -1;
}

}  // namespace vsl
