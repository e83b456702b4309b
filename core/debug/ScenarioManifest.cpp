#include "core/debug/ScenarioManifest.h"

#include "app/services/WholeNumber.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>

namespace vsl::core {

namespace {

void ReadManifestText(const nlohmann::json& object, const char* key, std::string& out)
{
    const auto it = object.find(key);
    out = it == object.end() ? std::string() : it->get<std::string>();
}

// A count as the writer gives it: a JSON integer of at least 0. A fraction or a number beyond 64 bits
// (which the parser keeps as a floating-point number) is refused, never truncated.
bool ReadManifestCount(const nlohmann::json& value, const char* key, uint64_t& out, std::string& error)
{
    if (const std::optional<uint64_t> count = WholeNumber::Unsigned(value, 0, UINT64_MAX)) {
        out = *count;
        return true;
    }
    error = WholeNumber::Refusal(fmt::format("manifest: {}", key), uint64_t{0}, uint64_t{UINT64_MAX}, value);
    return false;
}

}  // namespace

nlohmann::json ManifestToJson(const ScenarioManifest& manifest, uint64_t frameCount)
{
    nlohmann::json out = nlohmann::json::object();
    out["created"] = manifest.created;
    out["coreVersion"] = manifest.coreVersion;
    out["appCommit"] = manifest.appCommit;
    out["model"] = manifest.model;
    out["videoStandard"] = manifest.videoStandard;
    out["videoResolution"] = manifest.videoResolution;
    out["notes"] = manifest.notes;
    nlohmann::json variables = nlohmann::json::object();
    for (const auto& [name, value] : manifest.userVariables) variables[name] = value;
    out["userVariables"] = std::move(variables);
    out["frameCount"] = frameCount;
    out["seed"] = manifest.coldboot ? "coldboot" : "savestate";
    if (!manifest.blessedCore.empty()) out["blessedCore"] = manifest.blessedCore;
    if (!manifest.blessedCoreHash.empty()) out["blessedCoreHash"] = manifest.blessedCoreHash;
    nlohmann::json media = nlohmann::json::array();
    for (const ScenarioMedia& medium : manifest.media) {
        media.push_back({{"drive", medium.drive}, {"md5", medium.md5}, {"name", medium.name}, {"size", medium.size}});
    }
    out["media"] = std::move(media);
    return out;
}

bool ReadManifestFields(const nlohmann::json& object, ScenarioManifest& manifest, std::string& error)
{
    ReadManifestText(object, "created", manifest.created);
    ReadManifestText(object, "coreVersion", manifest.coreVersion);
    ReadManifestText(object, "appCommit", manifest.appCommit);
    ReadManifestText(object, "model", manifest.model);
    ReadManifestText(object, "videoStandard", manifest.videoStandard);
    ReadManifestText(object, "videoResolution", manifest.videoResolution);
    ReadManifestText(object, "notes", manifest.notes);
    ReadManifestText(object, "blessedCore", manifest.blessedCore);
    ReadManifestText(object, "blessedCoreHash", manifest.blessedCoreHash);
    const auto count = object.find("frameCount");
    manifest.frameCount = 0;
    if (count != object.end() && !ReadManifestCount(*count, "frameCount", manifest.frameCount, error)) return false;
    std::string seed;
    ReadManifestText(object, "seed", seed);
    manifest.coldboot = seed != "savestate";

    manifest.userVariables.clear();
    if (const auto variables = object.find("userVariables"); variables != object.end() && variables->is_object()) {
        for (const auto& [name, value] : variables->items()) {
            if (value.is_string()) manifest.userVariables[name] = value.get<std::string>();
        }
    }
    manifest.media.clear();
    if (const auto media = object.find("media"); media != object.end() && media->is_array()) {
        for (const nlohmann::json& element : *media) {
            if (!element.is_object()) continue;
            ScenarioMedia medium;
            if (const auto drive = element.find("drive"); drive != element.end()) {
                uint64_t number = 0;
                if (drive->is_boolean())
                    number = drive->get<bool>() ? 1u : 0u;
                else if (!ReadManifestCount(*drive, "drive", number, error))
                    return false;
                if (number > UINT32_MAX) {
                    error = fmt::format("manifest: drive must be at most {}, not {}", UINT32_MAX, number);
                    return false;
                }
                medium.drive = static_cast<uint32_t>(number);
            }
            ReadManifestText(element, "name", medium.name);
            ReadManifestText(element, "md5", medium.md5);
            if (const auto size = element.find("size");
                size != element.end() && !ReadManifestCount(*size, "size", medium.size, error))
                return false;
            manifest.media.push_back(std::move(medium));
        }
    }
    return true;
}

bool ManifestMatchesMachine(const ScenarioManifest& recorded, const ScenarioManifest& machine, std::string& why)
{
    why.clear();
    const auto differs = [&why](const char* what, const std::string& scenario, const std::string& running) {
        if (scenario == running) return false;
        why = fmt::format("{}: scenario recorded \"{}\", machine is \"{}\"", what, scenario, running);
        return true;
    };
    if (differs("model", recorded.model, machine.model)) return false;
    if (differs("video standard", recorded.videoStandard, machine.videoStandard)) return false;
    if (differs("video resolution", recorded.videoResolution, machine.videoResolution)) return false;
    if (recorded.media.size() != machine.media.size()) {
        why = fmt::format("media count: scenario has {}, machine has {}", recorded.media.size(), machine.media.size());
        return false;
    }
    for (size_t i = 0; i < recorded.media.size(); ++i) {
        const ScenarioMedia& want = recorded.media[i];
        const ScenarioMedia& have = machine.media[i];
        if (want.drive != have.drive) {
            why = fmt::format("media {}: scenario expects DF{}, machine has DF{}", i, want.drive, have.drive);
            return false;
        }
        if (!want.md5.empty() && !have.md5.empty() && want.md5 != have.md5) {
            why = fmt::format("DF{}: scenario recorded \"{}\" ({}), machine has \"{}\" ({})", want.drive, want.name,
                              want.md5, have.name, have.md5);
            return false;
        }
    }
    return true;
}

}  // namespace vsl::core
