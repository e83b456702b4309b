#include "ui/drives/HardDriveLamps.h"

#include <imgui.h>

#include <string>

namespace vsl::ui {

using core::HostDirectoryMount;
using core::HostMountActivity;
using core::HostMountBacking;

namespace {

std::string Describe(const HostDirectoryMount& mount)
{
    if (mount.backingType == HostMountBacking::Archive) return mount.volumeLabel + " (archive)";
    if (mount.backingType == HostMountBacking::Hardfile) {
        return std::string("hardfile on ") + core::HardDriveControllerName(mount.controller) + " unit " +
               std::to_string(mount.controllerUnit);
    }
    return mount.volumeLabel;
}

}  // namespace

void DrawHardDriveLamps(core::HostMountService& service)
{
    bool first = true;
    for (int drive = 0; drive < 2; ++drive) {
        const HostDirectoryMount& mount = service.effectiveMounts[static_cast<size_t>(drive)];
        if (!mount.enabled) continue;
        const auto device = static_cast<core::HostMountDevice>(drive);
        const HostMountActivity activity = service.ConsumeActivity(device);
        if (!first) ImGui::SameLine(0.0f, 2.0f * ImGui::GetStyle().ItemSpacing.x);
        first = false;
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1.0f), "DH%d:", drive);
        ImGui::SameLine();
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float radius = 6.0f;
        const ImVec2 centre(start.x + radius, start.y + ImGui::GetTextLineHeight() * 0.5f);
        const ImU32 colour = activity == HostMountActivity::Write  ? IM_COL32(255, 0, 0, 255)
                             : activity == HostMountActivity::Read ? IM_COL32(0, 255, 0, 255)
                                                                   : IM_COL32(0, 60, 0, 255);
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddCircleFilled(centre, radius, colour);
        list->AddCircle(centre, radius, IM_COL32(80, 80, 80, 255), 0, 1.0f);
        ImGui::PushID(drive);
        ImGui::InvisibleButton("##HardDriveLamp", ImVec2(16.0f, 16.0f));
        ImGui::PopID();
        if (ImGui::IsItemHovered()) {
            const core::HostMountActivityRecord& record = service.activity[static_cast<size_t>(drive)];
            const std::filesystem::path& path =
                mount.backingType == HostMountBacking::Hardfile ? mount.hardfilePath : mount.path;
            ImGui::SetTooltip("%s: %s\n%s\n%s\nReads: %llu  Writes: %llu", core::HostMountDeviceName(device),
                              Describe(mount).c_str(), path.string().c_str(),
                              mount.readOnly ? "Read-only" : "Read-write",
                              static_cast<unsigned long long>(record.bytesRead),
                              static_cast<unsigned long long>(record.bytesWritten));
        }
    }
}

}  // namespace vsl::ui
