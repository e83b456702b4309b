// Launches from a generated UAE configuration and the hard drives' lamps.

#include "amigacore/CoreAbi.h"
#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"

#include <array>
#include <cstring>

namespace vsl {

using core::Logger;
using core::LogLevel;

bool AmigaEmulator::StartFromConfiguration(const std::filesystem::path& configuration)
{
    if (!m_coreLoaded) return false;
    ScopedInstance scope(this);
    const std::string path = configuration.string();
    m_launchConfiguration = path;
    const bool started = ContentStart(path.c_str(), true);
    if (!started) {
        m_launchConfiguration.clear();
        Logger::Log(LogLevel::Error, "Emulator: the core did not start from the configuration {}", path);
        return false;
    }
    m_driveTrack.fill(0);
    Logger::Log(LogLevel::Info, "Emulator: started from the configuration {}", path);
    return true;
}

std::vector<AmigaEmulator::HardDriveLamp> AmigaEmulator::PollHardDriveLamps()
{
    if (!m_coreLoaded || !m_gameLoaded || !m_fn->vsl_get_hard_drive_activity) return {};
    ScopedInstance scope(this);
    std::array<builtin::HardDriveActivity, 8> records{};
    const int count = m_fn->vsl_get_hard_drive_activity(records.data(), static_cast<int>(records.size()));
    std::vector<HardDriveLamp> lamps;
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i) {
        const builtin::HardDriveActivity& record = records[static_cast<size_t>(i)];
        HardDriveLamp lamp;
        lamp.device.assign(record.device, strnlen(record.device, sizeof record.device));
        lamp.folder = (record.flags & builtin::kHardDriveFolder) != 0;
        lamp.bytesRead = record.bytesRead;
        lamp.bytesWritten = record.bytesWritten;
        const size_t index = static_cast<size_t>(i);
        const HardDriveLamp* previous = index < m_hardDriveLamps.size() ? &m_hardDriveLamps[index] : nullptr;
        lamp.reading = lamp.bytesRead > (previous ? previous->bytesRead : 0);
        lamp.writing = lamp.bytesWritten > (previous ? previous->bytesWritten : 0);
        lamps.push_back(lamp);
    }
    m_hardDriveLamps = lamps;
    return lamps;
}

}  // namespace vsl
