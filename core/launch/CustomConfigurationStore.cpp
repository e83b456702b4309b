#include "core/launch/CustomConfigurationStore.h"

#include "app/services/JsonRead.h"
#include "app/services/JsonText.h"
#include "core/launch/EmulatorLaunchProfile.h"
#include "core/launch/PathText.h"
#include "core/launch/UaeConfigBuilder.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/HardfileFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Disk images larger than this are no floppy and are not read back.
constexpr uint64_t kMaxMediaBytes = uint64_t{64} << 20;

// Both made absolute and lexically normal, then compared component by component.
bool IsPathWithin(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec).lexically_normal();
    const fs::path f = fs::absolute(folder, ec).lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool IsPlainExtension(const std::string& extension)
{
    if (extension.size() > 8) return false;
    for (const char c : extension) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::string Serialise(const json& document)
{
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void RemoveTree(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Parses a document and checks its version; throws with the reason.
json ParseDocument(std::istream& in)
{
    json document = ParseJsonOrThrow(in);
    if (!document.is_object()) throw std::runtime_error("the document is not a JSON object");
    if (document.value("version", 0) != 1) throw std::runtime_error("unsupported configuration version");
    return document;
}

std::optional<json> ReadDocument(const fs::path& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Unable to open the custom configuration.";
        return std::nullopt;
    }
    try {
        return ParseDocument(in);
    } catch (const std::exception& e) {
        error = std::string("Unable to read the custom configuration: ") + e.what();
        return std::nullopt;
    }
}

HostDirectoryMount DefaultMount(int index)
{
    HostDirectoryMount mount;
    mount.device = index == 0 ? HostMountDevice::DH0 : HostMountDevice::DH1;
    mount.volumeLabel = HostMountDeviceName(mount.device);
    return mount;
}

// Settings of older versions: the floppy sound of an empty drive, and the cycle-exactness switches
// the machine presets own.
void MigrateUserVariables(std::map<std::string, std::string>& variables)
{
    if (const auto it = variables.find("puae_floppy_sound_empty_drive"); it != variables.end()) {
        variables["puae_floppy_sound_empty_mute"] = it->second == "false" ? "enabled" : "disabled";
        variables.erase(it);
        const auto sound = variables.find("puae_floppy_sound");
        const bool zero = sound != variables.end() && sound->second == "0";
        variables["puae_floppy_sound"] = zero ? "100" : "80";
        variables["puae_floppy_sound_type"] = "internal";
    }
    for (const char* key :
         {"puae_cpu_compatible", "puae_cpu_cycle_exact", "puae_cpu_memory_cycle_exact", "puae_blitter_cycle_exact"}) {
        variables.erase(key);
    }
}

}  // namespace

CustomConfigurationStore::CustomConfigurationStore(fs::path folder) : m_folder(std::move(folder))
{}

bool CustomConfigurationStore::IsValidName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    if (name.back() == ' ' || name.back() == '.') return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
    }
    return true;
}

const char* CustomConfigurationStore::InvalidNameMessage()
{
    return "Use a non-empty filename without < > : \" / \\ | ? * characters.";
}

fs::path CustomConfigurationStore::DocumentOf(const std::string& name) const
{
    return m_folder / pathtext::FromUtf8(name + ".json");
}

std::optional<fs::path> CustomConfigurationStore::DocumentPath(const std::string& pathUtf8, bool strict,
                                                               std::string& error) const
{
    const fs::path path = pathtext::FromUtf8(pathUtf8);
    const bool inside = IsPathWithin(path, m_folder);
    const bool direct = !strict || path.parent_path().lexically_normal() == m_folder.lexically_normal();
    if (!inside || !direct || path.extension() != ".json") {
        error = "The selected custom configuration path is invalid.";
        return std::nullopt;
    }
    return path;
}

bool CustomConfigurationStore::Save(const std::string& name, const MachineSetup& setup, bool overwrite,
                                    std::string& error) const
{
    error.clear();
    if (!IsValidName(name)) {
        error = InvalidNameMessage();
        return false;
    }
    const fs::path jsonPath = DocumentOf(name);
    const fs::path assetsPath = m_folder / pathtext::FromUtf8(name + ".assets");
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    if (ec) {
        error = "Unable to create the custom configuration directory: " + ec.message();
        return false;
    }
    const bool documentExists = Exists(jsonPath);
    const bool assetsExisted = Exists(assetsPath);
    if (!overwrite && (documentExists || assetsExisted)) {
        error = "A custom configuration with that name already exists.";
        return false;
    }
    if (overwrite && !documentExists) {
        error = "That custom configuration no longer exists.";
        return false;
    }
    const fs::path stagingPath = m_folder / pathtext::FromUtf8(name + ".assets.staging");
    RemoveTree(stagingPath);
    fs::create_directory(stagingPath, ec);
    if (ec) {
        error = "Unable to create configuration assets: " + ec.message();
        return false;
    }
    const auto fail = [&](const std::string& message) {
        RemoveTree(stagingPath);
        error = message;
        return false;
    };

    json document = json::object();
    document["version"] = 1;
    document["name"] = name;
    document["modelId"] = setup.modelId;
    json variables = json::object();
    for (const auto& [key, value] : setup.userVariables) variables[key] = value;
    document["userVariables"] = variables;
    if (setup.baseConfig) {
        EmulatorLaunchProfile base;
        base.baseConfig = setup.baseConfig;
        std::string why;
        const std::optional<std::string> text = UaeConfigBuilder::Build(base, why);
        if (!text) return fail(why);
        if (!UaeConfigBuilder::WriteAtomic(stagingPath / "base.uae", *text, why)) return fail(why);
        document["baseConfig"] = pathtext::GenericUtf8(pathtext::FromUtf8(name + ".assets") / "base.uae");
    }
    json mounts = json::array();
    for (const HostDirectoryMount& mount : setup.mounts) {
        json object = json::object();
        object["enabled"] = mount.enabled;
        object["path"] = pathtext::GenericUtf8(mount.path);
        object["volumeLabel"] = mount.volumeLabel;
        object["readOnly"] = mount.readOnly;
        object["bootPriority"] = mount.bootPriority;
        WriteHardfileFields(object, mount);
        mounts.push_back(object);
    }
    document["hostMounts"] = mounts;
    document["hardDriveControllerRoms"] = ControllerRomsJson(setup.controllerRoms);
    json drives = json::array();
    for (size_t n = 0; n < setup.drives.size(); ++n) {
        const MachineSetupDrive& drive = setup.drives[n];
        json object = json::object();
        object["enabled"] = drive.enabled;
        object["hasDisk"] = drive.hasDisk;
        object["diskName"] = drive.diskName;
        object["sourcePath"] = drive.sourcePath;
        object["fileExt"] = drive.extension;
        if (drive.hasDisk && !drive.image.empty()) {
            const std::string file =
                "df" + std::to_string(n) + "." + (drive.extension.empty() ? "adf" : drive.extension);
            std::string why;
            const std::string bytes(drive.image.begin(), drive.image.end());
            // The extension names a file in the media folder: letters and digits only.
            if (!IsPlainExtension(drive.extension) ||
                !UaeConfigBuilder::WriteAtomic(stagingPath / pathtext::FromUtf8(file), bytes, why)) {
                return fail("Unable to save drive media: " + file);
            }
            object["media"] = pathtext::GenericUtf8(pathtext::FromUtf8(name + ".assets") / pathtext::FromUtf8(file));
        }
        drives.push_back(object);
    }
    document["drives"] = drives;

    const fs::path retiredPath = m_folder / pathtext::FromUtf8(name + ".assets.retired");
    RemoveTree(retiredPath);
    if (assetsExisted) {
        fs::rename(assetsPath, retiredPath, ec);
        if (ec) return fail("Unable to replace the existing configuration assets: " + ec.message());
    }
    const auto restoreOld = [&] {
        RemoveTree(assetsPath);
        std::error_code ignored;
        if (assetsExisted) fs::rename(retiredPath, assetsPath, ignored);
    };
    fs::rename(stagingPath, assetsPath, ec);
    if (ec) {
        const std::string message = "Unable to store the configuration assets: " + ec.message();
        restoreOld();
        return fail(message);
    }
    std::string why;
    if (!UaeConfigBuilder::WriteAtomic(jsonPath, Serialise(document), why)) {
        restoreOld();
        error = why;
        return false;
    }
    RemoveTree(retiredPath);
    return true;
}

bool CustomConfigurationStore::Update(const std::string& pathUtf8, const MachineSetup& setup, std::string& error) const
{
    error.clear();
    const std::optional<fs::path> path = DocumentPath(pathUtf8, true, error);
    if (!path) return false;
    return Save(pathtext::Utf8(path->stem()), setup, true, error);
}

std::optional<StoredConfiguration> CustomConfigurationStore::Read(const std::string& pathUtf8,
                                                                  const std::vector<std::string>& knownModels,
                                                                  std::string& error) const
{
    error.clear();
    const std::optional<fs::path> path = DocumentPath(pathUtf8, false, error);
    if (!path) return std::nullopt;
    const std::optional<json> document = ReadDocument(*path, error);
    if (!document) return std::nullopt;
    using jsonread::ReadIf;

    StoredConfiguration stored;
    stored.document = *path;
    stored.name = pathtext::Utf8(path->stem());
    ReadIf(*document, "name", stored.name);
    MachineSetup& setup = stored.setup;
    ReadIf(*document, "modelId", setup.modelId);
    if (std::find(knownModels.begin(), knownModels.end(), setup.modelId) == knownModels.end()) {
        error = "The custom configuration refers to an unknown Amiga model.";
        return std::nullopt;
    }
    if (const auto it = document->find("userVariables"); it != document->end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            if (value.is_string()) setup.userVariables[key] = value.get<std::string>();
        }
    }
    MigrateUserVariables(setup.userVariables);

    for (int i = 0; i < 2; ++i) setup.mounts[static_cast<size_t>(i)] = DefaultMount(i);
    if (const auto it = document->find("hostMounts"); it != document->end() && it->is_array()) {
        for (size_t i = 0; i < 2 && i < it->size(); ++i) {
            const json& object = (*it)[i];
            HostDirectoryMount& mount = setup.mounts[i];
            ReadIf(object, "enabled", mount.enabled);
            std::string text;
            if (ReadIf(object, "path", text)) mount.path = pathtext::FromUtf8(text);
            ReadIf(object, "volumeLabel", mount.volumeLabel);
            ReadIf(object, "readOnly", mount.readOnly);
            int priority = mount.bootPriority;
            if (ReadIf(object, "bootPriority", priority)) mount.bootPriority = priority;
            ReadHardfileFields(object, mount);
        }
    }
    setup.hasControllerRoms = document->contains("hardDriveControllerRoms");
    if (setup.hasControllerRoms) {
        const json& roms = (*document)["hardDriveControllerRoms"];
        setup.controllerRoms = roms.is_object() ? ControllerRomsFromJson(roms) : HardDriveControllerRoms{};
    }

    const fs::path& folder = m_folder;
    const auto drives = document->find("drives");
    for (size_t n = 0; n < setup.drives.size(); ++n) {
        MachineSetupDrive& drive = setup.drives[n];
        drive = MachineSetupDrive{};
        drive.enabled = n < 2;
        if (drives == document->end() || !drives->is_array() || n >= drives->size()) continue;
        const json& object = (*drives)[n];
        ReadIf(object, "enabled", drive.enabled);
        ReadIf(object, "diskName", drive.diskName);
        ReadIf(object, "sourcePath", drive.sourcePath);
        ReadIf(object, "fileExt", drive.extension);
        bool hasDisk = false;
        std::string media;
        ReadIf(object, "hasDisk", hasDisk);
        ReadIf(object, "media", media);
        if (!hasDisk || media.empty()) continue;
        const fs::path file = folder / pathtext::FromUtf8(media);
        if (!IsPathWithin(file, folder)) {
            error = "The custom configuration contains an invalid media path.";
            return std::nullopt;
        }
        std::string why;
        if (!ReadRegularFile(file, kMaxMediaBytes, drive.image, nullptr, why)) {
            error = "Unable to open saved media for DF" + std::to_string(n) + ".";
            return std::nullopt;
        }
        drive.hasDisk = true;
        drive.mediaPath = file;
    }
    std::string base;
    ReadIf(*document, "baseConfig", base);
    if (!base.empty()) {
        const fs::path file = folder / pathtext::FromUtf8(base);
        if (!IsPathWithin(file, folder)) {
            error = "The custom configuration contains an invalid base configuration path.";
            return std::nullopt;
        }
        setup.baseConfig = file;
    }
    return stored;
}

std::vector<fs::path> CustomConfigurationStore::List() const
{
    std::vector<fs::path> documents;
    std::error_code ec;
    if (!fs::is_directory(m_folder, ec)) return documents;
    fs::directory_iterator it(m_folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == ".json") documents.push_back(it->path());
    }
    std::sort(documents.begin(), documents.end(),
              [](const fs::path& a, const fs::path& b) { return a.stem().u8string() < b.stem().u8string(); });
    return documents;
}

bool CustomConfigurationStore::Delete(const std::string& pathUtf8, const std::string& currentName,
                                      std::string& error) const
{
    error.clear();
    const std::optional<fs::path> path = DocumentPath(pathUtf8, true, error);
    if (!path) return false;
    const std::string stem = pathtext::Utf8(path->stem());
    if (stem == currentName) {
        error = "Switch to another configuration before deleting the active one.";
        return false;
    }
    std::error_code ec;
    if (!fs::remove(*path, ec) || ec) {
        error = "Unable to delete the custom configuration";
        if (ec) error += ": " + ec.message();
        return false;
    }
    fs::remove_all(m_folder / pathtext::FromUtf8(stem + ".assets"), ec);
    if (ec) {
        error = "The configuration was deleted, but its saved media could not be removed: " + ec.message();
        return false;
    }
    return true;
}

bool CustomConfigurationStore::Rename(const std::string& pathUtf8, const std::string& newName, fs::path& renamed,
                                      std::string& error) const
{
    error.clear();
    const std::optional<fs::path> path = DocumentPath(pathUtf8, true, error);
    if (!path) return false;
    if (!IsValidName(newName)) {
        error = InvalidNameMessage();
        return false;
    }
    const std::string oldName = pathtext::Utf8(path->stem());
    renamed = *path;
    if (newName == oldName) return true;
    const fs::path newJson = DocumentOf(newName);
    const fs::path oldAssets = m_folder / pathtext::FromUtf8(oldName + ".assets");
    const fs::path newAssets = m_folder / pathtext::FromUtf8(newName + ".assets");
    if (Exists(newJson) || Exists(newAssets)) {
        error = "A custom configuration with that name already exists.";
        return false;
    }
    std::optional<json> document = ReadDocument(*path, error);
    if (!document) return false;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(oldAssets, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = "Unable to inspect the configuration assets: " + ec.message();
        return false;
    }
    bool moved = false;
    if (fs::exists(status)) {
        fs::rename(oldAssets, newAssets, ec);
        if (ec) {
            error = "Unable to rename the configuration assets: " + ec.message();
            return false;
        }
        moved = true;
    }
    const auto moveBack = [&] {
        std::error_code ignored;
        if (moved) fs::rename(newAssets, oldAssets, ignored);
    };
    const auto reroot = [&newName](json& value) {
        if (!value.is_string() || value.get<std::string>().empty()) return;
        value = pathtext::GenericUtf8(pathtext::FromUtf8(newName + ".assets") /
                                      pathtext::FromUtf8(value.get<std::string>()).filename());
    };
    (*document)["name"] = newName;
    if (document->contains("baseConfig")) reroot((*document)["baseConfig"]);
    if (auto drives = document->find("drives"); drives != document->end() && drives->is_array()) {
        for (json& drive : *drives) {
            if (drive.is_object() && drive.contains("media")) reroot(drive["media"]);
        }
    }
    std::string why;
    if (!UaeConfigBuilder::WriteAtomic(newJson, Serialise(*document), why)) {
        moveBack();
        error = why;
        return false;
    }
    if (!fs::remove(*path, ec) || ec) {
        std::error_code ignored;
        fs::remove(newJson, ignored);
        moveBack();
        error = "Unable to replace the old configuration";
        if (ec) error += ": " + ec.message();
        return false;
    }
    renamed = newJson;
    return true;
}

}  // namespace vsl::core
