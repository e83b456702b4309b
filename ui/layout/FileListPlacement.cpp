/*
 * Finds where a new file list should open by trying three sources in turn: panel memberships, live
 * ImGui windows, then ImGui's settings text. A match in one of the first two ends the search. The
 * answer goes into the caller's result, where a non-zero dockId names a panel and hasRect marks a
 * floating rectangle.
 */
#include "ui/layout/FileListPlacement.h"

#include "ui/layout/PanelDocking.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <charconv>
#include <string>

namespace vsl::ui {

namespace {

constexpr std::string_view kFileListMarker = "###FileListView_";
constexpr std::string_view kFileListIdentity = "FileListView_";
constexpr std::string_view kFileBrowser = "File Browser";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool ParseFloat(std::string_view text, float& value)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    // from_chars skips no blanks, hence the loop above, and stops at the first character that is
    // not part of the number, so a carriage return after "60" does no harm.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr != text.data();
}

// "Key=a,b": a then b; a stays stored when only b cannot be read.
bool ParsePair(std::string_view rest, float& a, float& b)
{
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos || !ParseFloat(rest.substr(0, comma), a)) {
        return false;
    }
    return ParseFloat(rest.substr(comma + 1), b);
}

}  // namespace

bool IsFileListWindowName(std::string_view name)
{
    return name.find(kFileListMarker) != std::string_view::npos || StartsWith(name, kFileListIdentity) ||
           name == kFileBrowser;
}

void PlacementFromIniText(std::string_view ini, FileListPlacementResult& result)
{
    bool inSection = false;
    size_t start = 0;
    while (start < ini.size()) {
        size_t end = ini.find('\n', start);
        if (end == std::string_view::npos) {
            end = ini.size();
        }
        const std::string_view line = ini.substr(start, end - start);
        start = end + 1;
        if (StartsWith(line, "[")) {
            // Each header sets the state afresh, so the lines of other windows' sections, and any
            // before the first header, are passed over.
            inSection = line.find("[Window][") != std::string_view::npos &&
                        (line.find(kFileListMarker) != std::string_view::npos ||
                         line.find(kFileBrowser) != std::string_view::npos);
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (StartsWith(line, "DockId=0x")) {
            // For "DockId=0x0000000A,1" the nine-character prefix goes first, then everything from
            // the comma on; the remaining "0000000A" is read as 10.
            std::string_view hex = line.substr(9);
            hex = hex.substr(0, hex.find(','));
            while (!hex.empty() && hex.back() == '\r') {
                hex.remove_suffix(1);
            }
            unsigned value = 0;
            const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
            if (ec != std::errc() || ptr != hex.data() + hex.size() || hex.empty()) {
                continue;
            }
            result.dockId = value;
            // A panel settles the search, while zero lets a later section still supply one. A Pos
            // read before this point stays, so hasRect can be true along with a dock id.
            if (value != 0) {
                return;
            }
        } else if (StartsWith(line, "Pos=")) {
            // Only a Pos with both numbers sets hasRect; Size just fills its fields. With several
            // matching sections the later values overwrite the earlier ones.
            if (ParsePair(line.substr(4), result.posX, result.posY)) {
                result.hasRect = true;
            }
        } else if (StartsWith(line, "Size=")) {
            ParsePair(line.substr(5), result.sizeX, result.sizeY);
        }
    }
}

void GetDefaultFileListViewPlacement(const PanelDocking* docking, FileListPlacementResult& result)
{
    result.dockId = 0;
    result.hasRect = false;
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    // A file list that belongs to a panel is drawn inside it (it may have no window of its own).
    if (docking != nullptr) {
        for (const auto& [identity, panel] : docking->Memberships()) {
            if (IsFileListWindowName(identity)) {
                result.dockId = panel;
                return;
            }
        }
    }
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows) {
        if (!IsFileListWindowName(window->Name)) {
            continue;
        }
        result.hasRect = true;
        result.posX = window->Pos.x;
        result.posY = window->Pos.y;
        result.sizeX = window->Size.x;
        result.sizeY = window->Size.y;
        return;
    }
    // Reached only when no membership and no live window matched. The text lives in ImGui's own
    // buffer, so it is parsed at once and not kept.
    const char* ini = ImGui::SaveIniSettingsToMemory();
    if (ini != nullptr && *ini != '\0') {
        PlacementFromIniText(ini, result);
    }
}

}  // namespace vsl::ui
