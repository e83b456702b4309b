#include "ui/viewers/DmsView.h"

#include "app/services/Logger.h"

#include <fmt/format.h>
#include <imgui.h>

#include <ctime>

namespace vsl::ui {

void DmsView::SetData(const std::string& archivePath)
{
    path = archivePath;
    info = core::DmsParser::Parse(archivePath);
    if (!info.valid) core::Logger::Log(core::LogLevel::Error, "Failed to parse DMS file: {}", archivePath);
}

std::string DmsView::ModeName(unsigned mode)
{
    static const char* const kModes[] = {"NOCOMP", "SIMPLE", "QUICK ", "MEDIUM", "DEEP  ", "HEAVY1", "HEAVY2"};
    return mode <= 6 ? kModes[mode] : "Unknown";
}

std::string DmsView::DiskTypeName(unsigned type)
{
    static const char* const kTypes[] = {"AmigaOS 1.0 OFS",
                                         "AmigaOS 1.0 OFS",
                                         "AmigaOS 2.0 FFS",
                                         "AmigaOS 3.0 OFS / International",
                                         "AmigaOS 3.0 FFS / International",
                                         "AmigaOS 3.0 OFS / Dir Cache",
                                         "AmigaOS 3.0 FFS / Dir Cache",
                                         "FMS Amiga System File"};
    return type <= 7 ? kTypes[type] : "Unknown";
}

std::string DmsView::GeneralInfoText(uint16_t flags)
{
    if ((flags & ~0x0080u) == 0) return "None";
    static const std::pair<uint16_t, const char*> kNames[] = {
        {0x0001, "NoZero "}, {0x0002, "Encrypted "}, {0x0004, "Appends "},       {0x0008, "Banner "},
        {0x0010, "HD "},     {0x0020, "MS-DOS "},    {0x0040, "DMS_DEV_Fixed "}, {0x0100, "FILEID.DIZ"},
    };
    std::string text;
    for (const auto& [bit, name] : kNames) {
        if (flags & bit) text += name;
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> DmsView::GeneralRows(const core::DmsInfo& dms)
{
    std::string date;
    const std::time_t when = dms.creationDate;
    char buffer[64];
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr &&
        std::strftime(buffer, sizeof(buffer), "%a %b %e %H:%M:%S %Y", &local)) {
        date = buffer;
    }
    return {
        {"File", dms.name},
        {"Created with DMS version", fmt::format("{}.{:02d} {}", dms.creatorVersion / 100, dms.creatorVersion % 100,
                                                 dms.registered ? "Registered" : "Evaluation")},
        {"Creation date", date},
        {"Lowest track in archive", std::to_string(dms.lowestTrack)},
        {"Highest track in archive", std::to_string(dms.highestTrack)},
        {"Packed data size", std::to_string(dms.packedSize)},
        {"Unpacked data size", std::to_string(dms.unpackedSize)},
        {"Disk type of archive", DiskTypeName(dms.diskType)},
        {"Compression mode used", ModeName(dms.compressionMode)},
        {"General info", GeneralInfoText(dms.generalInfo)},
        {"Info Header CRC", fmt::format("{:04X}", dms.headerCrc)},
    };
}

std::vector<std::string> DmsView::TrackRow(const core::DmsTrackInfo& track)
{
    return {std::to_string(track.number),
            std::to_string(track.packedLength),
            std::to_string(track.unpackedLength),
            ModeName(track.mode),
            fmt::format("{:04X}", track.unpackedChecksum),
            fmt::format("{:04X}", track.headerCrc),
            fmt::format("{:04X}", track.dataCrc),
            std::to_string(track.flags)};
}

void DmsView::DrawTabItems()
{
    if (!info.valid) return;
    if (ImGui::BeginTabItem("General")) {
        DrawGeneralTab();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Track Information")) {
        DrawTrackInfoTab();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Banner")) {
        DrawText("##banner", info.banner,
                 info.bannerFailure.empty() ? "No Banner present."
                                            : "The archive's banner cannot be shown. " + info.bannerFailure);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("FILEID.DIZ")) {
        DrawText("##fileid", info.fileIdDiz,
                 info.fileIdFailure.empty() ? "No FILEID.DIZ present."
                                            : "The archive's FILEID.DIZ cannot be shown. " + info.fileIdFailure);
        ImGui::EndTabItem();
    }
}

void DmsView::DrawGeneralTab()
{
    if (!ImGui::BeginTable("Details", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) return;
    ImGui::TableSetupColumn("Property", ImGuiTableColumnFlags_WidthFixed, 300.0f * ImGui::GetFontSize() / 16.0f);
    ImGui::TableSetupColumn("Value");
    for (const auto& [property, value] : GeneralRows(info)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(property.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(value.c_str());
    }
    ImGui::EndTable();
}

void DmsView::DrawTrackInfoTab()
{
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("Tracks", 8, flags)) return;
    for (const char* name : {"Track", "Plength", "Ulength", "Cmode", "USUM", "HCRC", "DCRC", "Cflag"}) {
        ImGui::TableSetupColumn(name);
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(int(info.tracks.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::TableNextRow();
            for (const std::string& cell : TrackRow(info.tracks[size_t(i)])) {
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(cell.c_str());
            }
        }
    }
    clipper.End();
    ImGui::EndTable();
}

void DmsView::DrawText(const char* id, const std::string& text, const std::string& empty)
{
    if (text.empty()) {
        ImGui::TextWrapped("%s", empty.c_str());
        return;
    }
    // The box shows the text; edits would only change this copy, so it is read-only.
    std::string copy = text;
    ImGui::InputTextMultiline(id, copy.data(), copy.size() + 1, ImVec2(-1, -1), ImGuiInputTextFlags_ReadOnly);
}

}  // namespace vsl::ui
