#include "core/launch/HostDirectoryMount.h"

#include <fmt/format.h>

#include <string>

namespace vsl::core {
namespace {

// Blanks and tabs only: a stray CR or LF makes an id unknown rather than silently accepted.
std::string TrimLower(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    std::string result(text.substr(begin, end - begin));
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

}  // namespace

const char* HostMountDeviceName(HostMountDevice device)
{
    return device == HostMountDevice::DH0 ? "DH0" : "DH1";
}

const char* HardDriveControllerName(HardDriveController controller)
{
    switch (controller) {
    case HardDriveController::Uae: return "UAE hardfile";
    case HardDriveController::Ide: return "Built-in IDE";
    case HardDriveController::A2091: return "A590/A2091 SCSI";
    case HardDriveController::A4091: return "A4091 SCSI";
    }
    return "unknown";
}

const char* HardDriveControllerId(HardDriveController controller)
{
    switch (controller) {
    case HardDriveController::Ide: return "ide";
    case HardDriveController::A2091: return "a2091";
    case HardDriveController::A4091: return "a4091";
    case HardDriveController::Uae: break;
    }
    return "uae";
}

std::optional<HardDriveController> ParseHardDriveController(std::string_view text)
{
    const std::string id = TrimLower(text);
    if (id == "uae") {
        return HardDriveController::Uae;
    }
    if (id == "ide") {
        return HardDriveController::Ide;
    }
    if (id == "a590" || id == "a2091" || id == "a590/a2091") {
        return HardDriveController::A2091;
    }
    if (id == "a4091") {
        return HardDriveController::A4091;
    }
    return std::nullopt;
}

const char* HardfileGeometryModeId(HardfileGeometryMode mode)
{
    switch (mode) {
    case HardfileGeometryMode::Rdb: return "rdb";
    case HardfileGeometryMode::Manual: return "manual";
    case HardfileGeometryMode::Auto: break;
    }
    return "auto";
}

std::optional<HardfileGeometryMode> ParseHardfileGeometryMode(std::string_view text)
{
    const std::string id = TrimLower(text);
    if (id == "auto") {
        return HardfileGeometryMode::Auto;
    }
    if (id == "rdb") {
        return HardfileGeometryMode::Rdb;
    }
    if (id == "manual") {
        return HardfileGeometryMode::Manual;
    }
    return std::nullopt;
}

bool SameDriveInMachine(const HostDirectoryMount& a, const HostDirectoryMount& b)
{
    return (!a.enabled && !b.enabled) || a == b;
}

std::string DescribeHardDrive(const HostDirectoryMount& mount)
{
    if (!mount.enabled) return "off";
    const char* access = mount.readOnly ? "RO" : "RW";
    if (mount.backingType == HostMountBacking::Hardfile) {
        const std::string geometry =
            mount.geometryMode == HardfileGeometryMode::Manual
                ? fmt::format("{}/{}/{}/{}", mount.sectors, mount.surfaces, mount.reserved, mount.blockSize)
                : HardfileGeometryModeId(mount.geometryMode);
        return fmt::format("HDF {} {} unit {} GEOM {} PRI {} {}", access, HardDriveControllerId(mount.controller),
                           mount.controllerUnit, geometry, mount.bootPriority, mount.hardfilePath.string());
    }
    return fmt::format("DIR {} '{}' PRI {} {}", access, mount.volumeLabel, mount.bootPriority, mount.path.string());
}

}  // namespace vsl::core
