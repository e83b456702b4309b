#include "ui/layout/WindowLayoutFile.h"

#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"
#include "ui/layout/TableLayoutStore.h"

#include <imgui.h>

namespace vsl::ui {

std::filesystem::path WindowLayoutFile::FileFor(core::ScreenProfile profile)
{
    return core::ProfilePath(profile == core::ScreenProfile::Lores ? "window_layout_lores.ini" : "window_layout.ini");
}

std::optional<std::string> WindowLayoutFile::Read(const std::filesystem::path& path)
{
    core::FileReadResult file = core::ReadWholeFile(path, kMaxBytes);
    if (file.status != core::FileReadStatus::Ok) return std::nullopt;
    std::string text = TableLayoutStore::StripTables(file.bytes);
    if (text.find("[Window][") == std::string::npos) return std::nullopt;
    return text;
}

bool WindowLayoutFile::Save(const std::filesystem::path& path, std::string& error)
{
    if (ImGui::GetCurrentContext() == nullptr) {
        error = "The window layout could not be saved: the interface is not running.";
        return false;
    }
    const std::string text =
        std::string(kFileComment) + TableLayoutStore::StripTables(ImGui::SaveIniSettingsToMemory());
    return core::WriteFileAtomically(path, text, 0644, error);
}

}  // namespace vsl::ui
