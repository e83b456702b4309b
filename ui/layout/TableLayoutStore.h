#pragma once
// Table column layouts (order, widths, visibility, sorting) kept apart from every other window
// setting: ImGui writes them as "[Table]" sections of its settings text; this store holds those
// sections, keeps them in a file of their own per screen profile, strips them from workspace
// layouts and puts them back when a layout is applied. So columns survive workspace switches and
// each screen profile keeps its own.
//
// UI thread only; no lock.

#include "core/settings/ScreenProfile.h"

#include <imgui.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vsl::ui {

class TableLayoutStore {
public:
    static constexpr const char* kFileComment =
        "; Vislanto table column layout (order, width, visibility). Delete to reset.\n";

    // Only the "[Table]" sections of text, each line followed by a line feed.
    static std::string ExtractTables(std::string_view text);
    // Everything but the "[Table]" sections, each line followed by a line feed.
    static std::string StripTables(std::string_view text);

    // The table-layout file of a screen profile inside the profile folder.
    static std::filesystem::path FileFor(core::ScreenProfile profile);

    // Takes the table sections of ImGui's live settings; keeps the stored ones when there are none.
    void Capture();
    // ini with its own table sections replaced by the stored ones (unchanged when none are stored).
    std::string ApplyTo(std::string_view ini) const;
    // Forgets every table layout: the store, the file, ImGui's table settings and live columns.
    void ResetAll();

    // Replaces the stored sections by the file's; a missing file changes nothing.
    void Load(const std::filesystem::path& path);
    // Writes the stored sections; writes nothing (and keeps any file) while the store is empty.
    void Save(const std::filesystem::path& path) const;
    // Saves to the current file and makes path current. True when path held table layouts, which
    // then replace the stored ones; a missing file keeps the current columns for the new profile.
    bool SwitchFile(const std::filesystem::path& path);

    std::string text;
    std::filesystem::path file;
};

// The one store of the process; its file starts as "table_layout.ini" in the profile folder.
TableLayoutStore& GlobalTableLayout();

// A table id that does not depend on the window it is drawn in: the label hash without the id
// stack, so every window drawing the same table shares one saved layout.
ImGuiID StableTableId(const char* text);

}  // namespace vsl::ui
