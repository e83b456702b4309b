/*
 * Turns the workspace list into JSON and back, and moves it between memory and one file. Load
 * passes the file's bytes through the parser and FromJson and then replaces the public list; Save
 * goes the other way through ToJson and an atomic write. Reading is lenient inside the list: a
 * malformed entry is dropped or keeps its defaults while its neighbours survive, and a failure of
 * the whole file ends in Load's catch block. ReadLayout and WriteLayout are a pair that both
 * screen profiles share, so a key added to one must be added to the other.
 */
#include "core/settings/WorkspaceManager.h"

#include "app/services/JsonRead.h"
#include "app/services/JsonText.h"
#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"
#include "core/settings/SettingsJson.h"

#include <algorithm>
#include <utility>

namespace vsl::core {
namespace {

using nlohmann::json;

// 64 * 1,048,576 = 67,108,864 bytes. The braces make the shift run in size_t.
constexpr size_t kMaxFileBytes = size_t{64} << 20;

// Values that are not booleans are skipped one by one: {"a": true, "b": 1} gives a map holding
// just a. A null from ObjectMember gives an empty map, the same as an empty object.
std::map<std::string, bool> ReadBoolMap(const json& object, const char* key)
{
    std::map<std::string, bool> result;
    const json* map = settingsjson::ObjectMember(object, key);
    if (map == nullptr) {
        return result;
    }
    for (const auto& [name, value] : map->items()) {
        if (value.is_boolean()) {
            result[name] = value.get<bool>();
        }
    }
    return result;
}

// Keeps the file's order and drops entries without a usable name or id, which is how PanelState's
// "never empty" and "never 0" hold for a loaded list.
std::vector<WorkspaceManager::PanelState> ReadPanels(const json& object)
{
    std::vector<WorkspaceManager::PanelState> panels;
    const json* list = settingsjson::ArrayMember(object, "panels");
    if (list == nullptr) {
        return panels;
    }
    for (const auto& element : *list) {
        if (!element.is_object()) {
            continue;
        }
        WorkspaceManager::PanelState panel;
        jsonread::ReadIf(element, "name", panel.name);
        settingsjson::ReadUnsigned(element, "id", panel.id);
        // Read into a local of its own so that an entry without "open" leaves panel.open at -1;
        // WriteLayout then leaves the key out again, and the third state survives a save and a
        // load.
        bool open = false;
        if (jsonread::ReadIf(element, "open", open)) {
            panel.open = open ? 1 : 0;
        }
        if (!panel.name.empty() && panel.id != 0) {
            panels.push_back(std::move(panel));
        }
    }
    return panels;
}

}  // namespace

WorkspaceManager::WorkspaceManager() : WorkspaceManager(ProfilePath("workspaces.json"))
{}

WorkspaceManager::WorkspaceManager(std::filesystem::path file) : m_file(std::move(file))
{}

void WorkspaceManager::Load()
{
    const FileReadResult file = ReadWholeFile(m_file, kMaxFileBytes);
    // A missing file is no error: the list stays as it is and nothing is logged.
    if (file.status == FileReadStatus::Missing) {
        return;
    }
    if (file.status == FileReadStatus::Unreadable) {
        Logger::Log(LogLevel::Warning, "Workspace: cannot read {}", m_file.string());
        return;
    }
    try {
        // Thrown inside the try so that an oversized file takes the same way out as one that does
        // not parse: list emptied, copy kept, warning logged.
        if (file.status == FileReadStatus::TooLarge) {
            throw std::length_error("workspaces file too large");
        }
        workspaces = FromJson(ParseJsonOrThrow(file.bytes));
    } catch (const std::exception&) {
        // Kept aside before anything can save over it: the user's layouts are not lost.
        workspaces.clear();
        KeepBadCopy(m_file);
        Logger::Log(LogLevel::Warning, "Workspace: {} could not be read; the file is kept as {}.bad", m_file.string(),
                    m_file.string());
    }
}

bool WorkspaceManager::Save() const
{
    std::string error;
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8; with the default
    // handler dump would throw on such a name and nothing would be saved. The false argument
    // leaves non-ASCII characters unescaped.
    const std::string text = ToJson(workspaces).dump(4, ' ', false, json::error_handler_t::replace);
    if (!WriteFileAtomically(m_file, text, 0644, error)) {
        Logger::Log(LogLevel::Warning, "Workspace: not saved: {}", error);
        return false;
    }
    return true;
}

// The pointer goes into the public vector, so adding or removing workspaces, or another Load, can
// leave it dangling.
const WorkspaceManager::Workspace* WorkspaceManager::FindWorkspace(const std::string& name) const
{
    const auto it = std::find_if(workspaces.begin(), workspaces.end(),
                                 [&](const Workspace& workspace) { return workspace.name == name; });
    return it == workspaces.end() ? nullptr : &*it;
}

std::vector<std::string> WorkspaceManager::Names() const
{
    std::vector<std::string> names;
    names.reserve(workspaces.size());
    for (const Workspace& workspace : workspaces) names.push_back(workspace.name);
    return names;
}

bool WorkspaceManager::HasLayout(const std::string& name, ScreenProfile profile) const
{
    const Workspace* workspace = FindWorkspace(name);
    return workspace != nullptr && workspace->layouts.count(profile) != 0;
}

// A profile the workspace does not have writes no keys at all, so FromJson does not invent a
// layout for it on the next load.
json WorkspaceManager::ToJson(const std::vector<Workspace>& list)
{
    json array = json::array();
    for (const auto& workspace : list) {
        json object = {{"name", workspace.name}};
        if (const auto hires = workspace.layouts.find(ScreenProfile::Hires); hires != workspace.layouts.end()) {
            WriteLayout(object, hires->second);
        }
        if (const auto lores = workspace.layouts.find(ScreenProfile::Lores); lores != workspace.layouts.end()) {
            json nested = json::object();
            WriteLayout(nested, lores->second);
            object["lores"] = std::move(nested);
        }
        array.push_back(std::move(object));
    }
    return array;
}

std::vector<WorkspaceManager::Workspace> WorkspaceManager::FromJson(const json& value)
{
    std::vector<Workspace> list;
    if (!value.is_array()) {
        return list;
    }
    for (const auto& element : value) {
        if (!element.is_object()) {
            continue;
        }
        Workspace workspace;
        if (!jsonread::ReadIf(element, "name", workspace.name) || workspace.name.empty()) {
            continue;
        }
        // The flat layout shares its object with "name" and "lores", so this one key marks that it
        // exists. WriteLayout writes it even when the text is empty, which makes an empty layout
        // survive the round trip.
        if (element.contains("imguiLayout")) {
            workspace.layouts[ScreenProfile::Hires] = ReadLayout(element);
        }
        // The nested object is its own marker: even an empty {} gives a Lores layout, with default
        // values.
        if (const json* lores = settingsjson::ObjectMember(element, "lores")) {
            workspace.layouts[ScreenProfile::Lores] = ReadLayout(*lores);
        }
        list.push_back(std::move(workspace));
    }
    return list;
}

WorkspaceManager::Layout WorkspaceManager::ReadLayout(const json& value)
{
    Layout layout;
    if (!value.is_object()) {
        return layout;
    }
    layout.windowStates = ReadBoolMap(value, "windowStates");
    layout.sectionStates = ReadBoolMap(value, "sectionStates");
    jsonread::ReadIf(value, "imguiLayout", layout.imguiLayout);
    settingsjson::ReadAnyInt(value, "blockBytesPerLine", layout.blockBytesPerLine);
    layout.panels = ReadPanels(value);
    return layout;
}

void WorkspaceManager::WriteLayout(json& object, const Layout& layout)
{
    object["windowStates"] = layout.windowStates;
    object["sectionStates"] = layout.sectionStates;
    object["imguiLayout"] = layout.imguiLayout;
    object["blockBytesPerLine"] = layout.blockBytesPerLine;
    // Made as an array from the start, so a layout without panels is written as [] and not as
    // null.
    json panels = json::array();
    for (const auto& panel : layout.panels) {
        json entry = {{"name", panel.name}, {"id", panel.id}};
        if (panel.open >= 0) {
            entry["open"] = panel.open != 0;
        }
        panels.push_back(std::move(entry));
    }
    object["panels"] = std::move(panels);
}

}  // namespace vsl::core
