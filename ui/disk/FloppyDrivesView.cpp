#include "ui/disk/FloppyDrivesView.h"

#include "ui/disk/DriveChips.h"
#include "ui/menu/IconsFontAwesome6.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

constexpr const char* kDriveSlots[] = {"DF0", "DF1", "DF2", "DF3"};
const ImVec4 kRedText(1.0f, 0.4f, 0.4f, 1.0f);
const ImVec4 kGreenText(0.3f, 1.0f, 0.3f, 1.0f);

}  // namespace

FloppyDrivesView::FloppyDrivesView()
    : View({"Floppy Drives", "FloppyDrives", std::string(icons::kIconFloppyDisk) + " Floppy Drives", "Disk",
            icons::kIconFloppyDisk, ImVec2(560.0f, 420.0f)})
{
    for (int i = 0; i < 4; ++i) m_slots[size_t(i)].drive = i;
}

const FloppyDrivesView::Config& FloppyDrivesView::GetSlotConfig(int drive) const
{
    return m_slots[size_t(std::clamp(drive, 0, 3))];
}

void FloppyDrivesView::SetSlotConfig(int drive, const Config& config)
{
    if (drive < 0 || drive > 3) return;
    m_slots[size_t(drive)] = config;
    m_slots[size_t(drive)].drive = drive;
}

void FloppyDrivesView::SetSelectedSlot(int drive)
{
    if (drive >= 0 && drive <= 3) m_selected = drive;
}

std::vector<std::string> FloppyDrivesView::HostSerialPorts(const std::filesystem::path& devFolder)
{
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyACM", 0) == 0 || name.rfind("ttyUSB", 0) == 0) ports.push_back(entry.path().string());
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

void FloppyDrivesView::DrawContents()
{
    if (!m_listsLoaded) {
        m_drivers = onListDrivers ? onListDrivers() : std::vector<std::string>();
        m_ports = onListComPorts ? onListComPorts() : std::vector<std::string>();
        m_listsLoaded = true;
    }
    std::vector<DriveChip> chips(4);
    for (int i = 0; i < 4; ++i) {
        Status& status = m_statuses[size_t(i)];
        if (onGetStatus) status = onGetStatus(i);
        DriveChip& chip = chips[size_t(i)];
        chip.label = kDriveSlots[i];
        chip.lit = status.enabled && (status.hasDisk || status.mediaPresent);
        chip.cylinder = status.motorOn || status.bridged ? status.cylinder : -1;
        chip.indicators.push_back({icons::kIconFloppyDisk, status.hasDisk || status.mediaPresent, false,
                                   status.hasDisk ? status.diskName : std::string("No disk"),
                                   ImVec4(0.4f, 0.8f, 1, 1)});
        chip.tooltip = !status.enabled ? fmt::format("{}: disabled", kDriveSlots[i])
                       : status.bridged
                           ? fmt::format("{}: live drive {} on {}", kDriveSlots[i], status.driverName, status.port)
                       : status.hasDisk ? fmt::format("{}: {}", kDriveSlots[i], status.diskName)
                                        : fmt::format("{}: empty", kDriveSlots[i]);
        chip.caption = status.bridged ? std::string("live") : status.hasDisk ? status.diskName : std::string("empty");
    }
    const int clicked = DrawDriveChips("FloppyDriveChips", chips, m_selected, nullptr);
    if (clicked >= 0) {
        m_selected = clicked;
        if (onSelectSlot) onSelectSlot(clicked);
    }
    ImGui::Separator();
    const int slot = m_selected;
    const Status& status = m_statuses[size_t(slot)];
    bool enabled = status.enabled;
    ImGui::BeginDisabled(!onSetEnabled);
    if (ImGui::Checkbox(fmt::format("Enabled##{}", slot).c_str(), &enabled)) onSetEnabled(slot, enabled);
    ImGui::EndDisabled();
    if (ImGui::BeginTabBar("FloppyDriveSource")) {
        if (ImGui::BeginTabItem("Disk image")) {
            DrawImagePanel(slot, status);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Live drive")) {
            DrawLivePanel(slot, status);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
}

void FloppyDrivesView::DrawImagePanel(int slot, const Status& status)
{
    if (status.hasDisk)
        ImGui::Text("%s holds %s", kDriveSlots[slot], status.diskName.c_str());
    else
        ImGui::Text("%s is empty.", kDriveSlots[slot]);
    const std::vector<DiskDocumentInfo> documents =
        onListDocuments ? onListDocuments() : std::vector<DiskDocumentInfo>();
    ImGui::TextUnformatted("Insert an open document:");
    if (documents.empty()) ImGui::TextDisabled("No disk images open");
    ImGui::BeginDisabled(!onMountDocument || status.bridged);
    for (const DiskDocumentInfo& document : documents) {
        std::string label = document.displayName;
        if (document.driveIndex >= 0) label += fmt::format("  (DF{})", document.driveIndex);
        if (ImGui::Selectable(fmt::format("{}##doc{}", label, document.id).c_str(), document.driveIndex == slot))
            onMountDocument(slot, document.id);
    }
    ImGui::EndDisabled();
    ImGui::BeginDisabled(!onMountFile || status.bridged);
    if (ImGui::Button("Mount file...")) onMountFile(slot);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!onEject || !status.hasDisk);
    if (ImGui::Button("Eject")) onEject(slot);
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool protect = status.writeProtected;
    ImGui::BeginDisabled(!onSetWriteProtect || status.bridged);
    if (ImGui::Checkbox("Write protect", &protect)) onSetWriteProtect(slot, protect);
    ImGui::EndDisabled();
}

void FloppyDrivesView::DrawLivePanel(int slot, const Status& status)
{
    Config& config = m_slots[size_t(slot)];
    const bool bridge = !m_drivers.empty() && onAttach;
    if (!bridge)
        ImGui::TextWrapped("This emulator core has no floppy bridge: a real drive cannot back %s. Reading and writing "
                           "real floppies works through Disk > Physical Disks.",
                           kDriveSlots[slot]);
    ImGui::BeginDisabled(!bridge || status.bridged);
    const char* driver = config.hardwareType >= 0 && size_t(config.hardwareType) < m_drivers.size()
                             ? m_drivers[size_t(config.hardwareType)].c_str()
                             : "";
    if (ImGui::BeginCombo("Hardware", driver)) {
        for (size_t i = 0; i < m_drivers.size(); ++i) {
            if (ImGui::Selectable(m_drivers[i].c_str(), int(i) == config.hardwareType)) {
                config.hardwareType = int(i);
                if (onSaveSlot) onSaveSlot(config);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    ImGui::BeginDisabled(status.bridged);
    if (ImGui::BeginCombo("Port", config.comPort.empty() ? "(none)" : config.comPort.c_str())) {
        for (const std::string& port : m_ports) {
            if (ImGui::Selectable(port.c_str(), port == config.comPort)) {
                config.comPort = port;
                if (onSaveSlot) onSaveSlot(config);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button("Refresh")) m_ports = onListComPorts ? onListComPorts() : std::vector<std::string>();
    ImGui::EndDisabled();
    if (m_ports.empty()) ImGui::TextDisabled("No serial ports found (/dev/ttyACM*, /dev/ttyUSB*).");
    ImGui::BeginDisabled(!bridge || status.bridged || config.comPort.empty());
    if (ImGui::Button("Attach")) {
        const bool ok = onAttach(config);
        m_messages[size_t(slot)] =
            ok ? fmt::format("{} is a live drive on {}.", kDriveSlots[slot], config.comPort)
               : fmt::format("{} could not be attached to {}.", kDriveSlots[slot], config.comPort);
        m_messageIsError[size_t(slot)] = !ok;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!onDetach || !status.bridged);
    if (ImGui::Button("Detach")) {
        onDetach(slot);
        m_messages[size_t(slot)] = fmt::format("{} is back to a disk image.", kDriveSlots[slot]);
        m_messageIsError[size_t(slot)] = false;
    }
    ImGui::EndDisabled();
    if (!m_messages[size_t(slot)].empty())
        ImGui::TextColored(m_messageIsError[size_t(slot)] ? kRedText : kGreenText, "%s",
                           m_messages[size_t(slot)].c_str());
    if (!status.message.empty()) ImGui::TextWrapped("%s", status.message.c_str());
}

}  // namespace vsl::ui
