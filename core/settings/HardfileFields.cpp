#include "core/settings/HardfileFields.h"

#include "app/services/JsonRead.h"
#include "core/settings/SettingsJson.h"

namespace vsl::core {

using nlohmann::json;

std::string PathToJsonText(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path PathFromJsonText(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

namespace {

const char* BackingTypeId(HostMountBacking backing)
{
    switch (backing) {
    case HostMountBacking::Hardfile: return "hardfile";
    case HostMountBacking::Archive: return "archive";
    case HostMountBacking::Directory: break;
    }
    return "directory";
}

}  // namespace

void WriteHardfileFields(json& object, const HostDirectoryMount& mount)
{
    object["backingType"] = BackingTypeId(mount.backingType);
    object["hardfile"] = PathToJsonText(mount.hardfilePath);
    object["controller"] = HardDriveControllerId(mount.controller);
    object["controllerUnit"] = mount.controllerUnit;
    object["geometry"] = json{
        {"mode", HardfileGeometryModeId(mount.geometryMode)},
        {"sectors", mount.sectors},
        {"surfaces", mount.surfaces},
        {"reserved", mount.reserved},
        {"blockSize", mount.blockSize},
    };
}

void ReadHardfileFields(const json& object, HostDirectoryMount& mount)
{
    if (!object.is_object()) {
        return;
    }
    std::string text;
    if (jsonread::ReadIf(object, "backingType", text)) {
        // Compared exactly, unlike the controller and mode ids.
        mount.backingType = text == "hardfile"  ? HostMountBacking::Hardfile
                            : text == "archive" ? HostMountBacking::Archive
                                                : HostMountBacking::Directory;
    }
    if (jsonread::ReadIf(object, "hardfile", text)) {
        mount.hardfilePath = PathFromJsonText(text);
    }
    if (jsonread::ReadIf(object, "controller", text)) {
        if (const auto controller = ParseHardDriveController(text)) {
            mount.controller = *controller;
        }
    }
    settingsjson::ReadAnyInt(object, "controllerUnit", mount.controllerUnit);
    if (const nlohmann::json* geometry = settingsjson::ObjectMember(object, "geometry")) {
        if (jsonread::ReadIf(*geometry, "mode", text)) {
            if (const auto mode = ParseHardfileGeometryMode(text)) {
                mount.geometryMode = *mode;
            }
        }
        jsonread::ReadIf(*geometry, "sectors", mount.sectors);
        jsonread::ReadIf(*geometry, "surfaces", mount.surfaces);
        jsonread::ReadIf(*geometry, "reserved", mount.reserved);
        jsonread::ReadIf(*geometry, "blockSize", mount.blockSize);
    }
}

json ControllerRomsJson(const HardDriveControllerRoms& roms)
{
    return json{{"a590A2091", PathToJsonText(roms.a590A2091)}, {"a4091", PathToJsonText(roms.a4091)}};
}

HardDriveControllerRoms ControllerRomsFromJson(const json& object)
{
    HardDriveControllerRoms roms;
    std::string text;
    if (jsonread::ReadIf(object, "a590A2091", text)) {
        roms.a590A2091 = PathFromJsonText(text);
    }
    if (jsonread::ReadIf(object, "a4091", text)) {
        roms.a4091 = PathFromJsonText(text);
    }
    return roms;
}

}  // namespace vsl::core
