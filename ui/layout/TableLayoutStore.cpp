/*
 * Splits ImGui settings text into table sections and the rest, and moves the table part between
 * ImGui, the store's text and a file. One line filter serves both halves, so a line lands in
 * exactly one of them. SwitchFile ties the steps together: it captures the live columns, saves
 * them to the old file, then loads the new one. ImGui itself is read in Capture and changed in
 * ResetAll, and both cope with a missing context.
 */
#include "ui/layout/TableLayoutStore.h"

#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"

#include <imgui_internal.h>

#include <system_error>

namespace vsl::ui {

namespace {

using core::Logger;
using core::LogLevel;

constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

// Calls visit(line, isTableHeader, isOtherHeader) for each line-feed separated line; a last line
// without a line feed counts, a carriage return stays part of its line.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        const bool header = !line.empty() && line.front() == '[';
        // Compares just the first seven characters, since the table's own id follows in the same
        // line.
        const bool table = header && line.size() >= 7 && line.substr(0, 7) == "[Table]";
        visit(line, table, header && !table);
        // After a last line without a line feed this is one past the size, which ends the loop.
        start = end + 1;
    }
}

std::string SelectLines(std::string_view text, bool keepTables)
{
    std::string out;
    // Lines ahead of the first header count as not belonging to a table, so StripTables keeps them
    // and ExtractTables drops them.
    bool inTable = false;
    ForEachLine(text, [&](std::string_view line, bool tableHeader, bool otherHeader) {
        if (tableHeader) {
            inTable = true;
        } else if (otherHeader) {
            inTable = false;
        }
        if (inTable == keepTables) {
            out.append(line);
            out.push_back('\n');
        }
    });
    return out;
}

}  // namespace

std::string TableLayoutStore::ExtractTables(std::string_view text)
{
    return SelectLines(text, true);
}

std::string TableLayoutStore::StripTables(std::string_view text)
{
    return SelectLines(text, false);
}

std::filesystem::path TableLayoutStore::FileFor(core::ScreenProfile profile)
{
    return core::ProfilePath(core::TableLayoutFileName(profile));
}

void TableLayoutStore::Capture()
{
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    const char* ini = ImGui::SaveIniSettingsToMemory();
    if (ini == nullptr || *ini == '\0') {
        return;
    }
    std::string tables = ExtractTables(ini);
    if (!tables.empty()) {
        text = std::move(tables);
    }
}

std::string TableLayoutStore::ApplyTo(std::string_view ini) const
{
    if (text.empty()) {
        return std::string(ini);
    }
    // The stripped text is empty or ends with a line feed, so the first stored header starts on a
    // line of its own.
    return StripTables(ini) + text;
}

void TableLayoutStore::ResetAll()
{
    text.clear();
    // The error_code overload keeps a missing or locked file from throwing.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    if (ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler("Table");
        handler != nullptr && handler->ClearAllFn != nullptr) {
        handler->ClearAllFn(ImGui::GetCurrentContext(), handler);
    }
    // Clearing the saved settings leaves the columns of live tables as they are. The request makes
    // ImGui reset each of them when that table next begins; free pool slots give null.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        if (ImGuiTable* table = g.Tables.TryGetMapData(i)) {
            table->IsResetAllRequest = true;
        }
    }
}

void TableLayoutStore::Load(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) {
        return;
    }
    core::FileReadResult read = core::ReadWholeFile(path, kMaxFileBytes);
    if (read.status != core::FileReadStatus::Ok) {
        Logger::Log(LogLevel::Warning, "Table layout: cannot read {}", path.string());
        return;
    }
    // The comment that Save puts at the top lies outside any table section and is dropped here, so
    // it doesn't pile up over repeated saves.
    text = ExtractTables(read.bytes);
}

void TableLayoutStore::Save(const std::filesystem::path& path) const
{
    if (text.empty()) {
        return;
    }
    std::string error;
    if (!core::WriteFileAtomically(path, std::string(kFileComment) + text, 0644, error)) {
        Logger::Log(LogLevel::Warning, "Table layout: cannot write {}", path.string());
    }
}

bool TableLayoutStore::SwitchFile(const std::filesystem::path& path)
{
    // The order matters: live columns are captured first and written while file still names the
    // old profile's path.
    Capture();
    Save(file);
    file = path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) {
        return false;
    }
    // Load leaves text alone when reading fails. Without this clear, the old profile's tables
    // would stay and be reported as loaded.
    text.clear();
    Load(path);
    return !text.empty();
}

TableLayoutStore& GlobalTableLayout()
{
    // Built on the first call, which is when the profile folder is asked for.
    static TableLayoutStore store = [] {
        TableLayoutStore s;
        s.file = core::ProfilePath("table_layout.ini");
        return s;
    }();
    return store;
}

ImGuiID StableTableId(const char* text)
{
    // Length 0 makes ImGui hash up to the terminating null, and seed 0 replaces the id stack.
    return ImHashStr(text, 0, 0);
}

}  // namespace vsl::ui
