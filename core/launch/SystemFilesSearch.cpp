#include "core/launch/SystemFilesSearch.h"

#include "app/services/Logger.h"

#include <chrono>

namespace vsl::core {

SystemFilesSearch::~SystemFilesSearch()
{
    if (m_running.valid()) m_running.wait();
}

void SystemFilesSearch::Start(std::vector<std::filesystem::path> folders, RomIdentifier identify)
{
    if (m_running.valid()) return;
    m_running = std::async(std::launch::async, [folders = std::move(folders), identify = std::move(identify)] {
        SystemFileScan total;
        for (const std::filesystem::path& folder : folders) {
            MergeScan(total, ScanForSystemFiles(folder, identify, ScanLimits{}));
        }
        return total;
    });
}

bool SystemFilesSearch::Poll()
{
    if (!m_running.valid() || m_running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    m_result = m_running.get();
    const SystemFileScan& scan = *m_result;
    Logger::Log(LogLevel::Info,
                "System files: found {} ROMs, {} rom.key, {} AmigaOS disks, {} hardfiles ({} entries{})",
                scan.roms.size(), scan.keyFiles.size(), scan.disks.size(), scan.hardfiles.size(), scan.entries,
                scan.stopped ? ", stopped at the limit" : "");
    return true;
}

}  // namespace vsl::core
