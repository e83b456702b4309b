#include "ui/disk/FloppyDrivesView.h"

#include "ui/disk/DriveChips.h"
#include "ui/menu/IconsFontAwesome6.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace vsl::ui {

namespace {

constexpr const char* kDriveCables[] = {"Drive A (IBM PC, cable with twist)",
                                        "Drive B (IBM PC, before the twist)",
                                        "Shugart drive 0",
                                        "Shugart drive 1",
                                        "Shugart drive 2",
                                        "Shugart drive 3"};
constexpr const char* kDensities[] = {"Auto-detect", "DD only", "HD only"};
constexpr const char* kBridgeModes[] = {"Fast", "Compatible", "Turbo AmigaDOS", "Stalling"};
constexpr const char* kBridgeModeHelp[] = {
    "Reads a whole track as fast as the drive allows. Right for most disks and games.",
    "Streams in real time, matching the physical rotation. Slower, but copes with\ncopy protection and anything "
    "that measures disk timing.",
    "Ignores rotation entirely and serves data on demand. Fastest, and wrong for\nanything that reads raw MFM or "
    "checks timing.",
    "Stalls the emulation while a track is fetched. Most compatible of all, at the\ncost of the machine visibly "
    "hitching on every seek."};

constexpr const char* kLiveTabHelp =
    "Backed by a real, spinning floppy over FloppyBridge.\n\nDisk browsing and the block views need a file, and a live "
    "drive has none - use Floppy Disk I/O to image the disk first.\n\nSeveral slots can be live at once, one device "
    "per serial port. DF0 is the slot the machine boots from.\n\nAttach with the emulator stopped and the slot reads "
    "\"pending\": the device opens when the machine starts, and the assignment survives stop/start until you detach "
    "it.\n\nSave states, rewind and warp are unreliable while a drive is live. A platter cannot be rewound, a "
    "restored state cannot put the head back where it was, and the bridge has to be serviced in real time to stay "
    "in step with the disk's rotation.";
constexpr const char* kDriveSelectHelp =
    "Which drive on the floppy cable to talk to.\n\nIf the device opens and then fails with \"Failed to find track "
    "0\", this is almost always the setting that is wrong - try Drive B next, then the Shugart entries. The wrong "
    "choice costs about a second before it reports the failure.";
constexpr const char* kReadAheadHelp =
    "Cache tracks while the drive is otherwise idle, so the next track a trackloader asks for is already in "
    "memory.\n\nWithout this every seek costs a full revolution before any data can be served - measured at about "
    "2.5 revolutions per cylinder step against a real trackloading demo. The cost is that the motor keeps spinning "
    "and the head moves between loads, so the drive is audibly busier.\n\nOff by default for XCopy Standalone "
    "(buffered): its per-track read is the measured-best configuration without read-ahead.";
constexpr const char* kSmartSpeedHelp =
    "Serve an already-captured track ten times faster than the platter turns.\n\nApplied per track, and only to "
    "tracks whose measured bitcell timing is even: cylinders 0-3 and anything with variable timing are always served "
    "at real speed, so timing-based copy protection still sees a real drive. Turn it off if a disk that used to load "
    "stops loading.";
constexpr const char* kAllowWritesHelp =
    "Let the emulated Amiga write to the disk in the drive. OFF by default.\n\nWith this off the machine sees a "
    "write-protected drive however the disk's own tab is set, and nothing it does can change the platter. With it "
    "on, the disk's tab decides - and a stray Format or Delete in Workbench is as permanent as it would be on real "
    "hardware.\n\nTakes effect when the device opens, so set it before Attach. XCopy Standalone (buffered) only: the "
    "other drivers have always followed the tab.";
constexpr const char* kMountFileHelp =
    "An ADF, extended ADF, DMS, IPF or SCP image, or a ZIP holding one. The file opens as a document and is inserted "
    "here, so it can be browsed while the machine reads it.";
constexpr const char* kWriteProtectHelp =
    "Refuses writes from both the application and the emulated Amiga, which sees a disk with its tab open. The same "
    "switch as the padlock on the chip above and in the document window.";
constexpr const char* kDocumentsHelp =
    "Disk images open in the application. Mounting one here inserts the document's current in-memory contents; "
    "edits you make to it are what the machine sees on the next reset.";

const ImVec4 kRedText(0.95f, 0.40f, 0.40f, 1.00f);
const ImVec4 kAmberText(0.95f, 0.75f, 0.25f, 1.00f);
const ImVec4 kGreyText(0.65f, 0.65f, 0.65f, 1.00f);
const ImVec4 kImageText(0.55f, 0.75f, 0.95f, 1.00f);

ImVec4 ToImVec4(const FloppyDrivesModel::Colour& c)
{
    return ImVec4(c.r, c.g, c.b, c.a);
}

void WrappedTooltip(const char* text)
{
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// A "(?)" marker whose hover shows `text`, wrapped.
void HelpMarker(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) WrappedTooltip(text);
}

bool HoveredEvenDisabled()
{
    return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
}

template <size_t N>
const char* TableEntry(const char* const (&table)[N], int index)
{
    return index >= 0 && size_t(index) < N ? table[index] : "?";
}

}  // namespace

FloppyDrivesView::FloppyDrivesView()
    : View({"Floppy Drives", "FloppyDrives", std::string(icons::kIconFloppyDisk) + " Floppy Drives", "Disk",
            icons::kIconFloppyDisk, ImVec2(680.0f, 600.0f)})
{}

const FloppyDrivesView::Config& FloppyDrivesView::GetSlotConfig(int drive) const
{
    return m_model.slots[drive >= 0 && drive <= 3 ? size_t(drive) : 0];
}

void FloppyDrivesView::SetSlotConfig(int drive, const Config& config)
{
    if (drive < 0 || drive > 3) return;
    m_model.slots[size_t(drive)] = config;
    m_model.slots[size_t(drive)].drive = drive;
}

void FloppyDrivesView::SetSelectedSlot(int drive)
{
    if (drive >= 0 && drive <= 3) m_selected = drive;
}

void FloppyDrivesView::RefreshComPorts()
{
    m_model.SetComPorts(onListComPorts ? onListComPorts() : m_model.comPorts);
}

void FloppyDrivesView::SaveSettings(int slot)
{
    if (onSaveSlot && slot >= 0 && slot <= 3) onSaveSlot(m_model.slots[size_t(slot)]);
}

std::string FloppyDrivesView::BackingLabel(int slot, bool* busy, bool* failed) const
{
    return m_model.BackingLabel(slot, ImGui::GetTime(), busy, failed);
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

void FloppyDrivesView::Note(const char* name)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    if (max.x <= min.x) return;  // not laid out yet (a new tab bar's first frame)
    m_drawn += fmt::format("control\t{}\t{}\t{}\n", name, int((min.x + max.x) / 2), int((min.y + max.y) / 2));
}

void FloppyDrivesView::DrawContents()
{
    m_drawn.clear();
    // A window shown again (opened, or no longer hidden) fetches fresh lists.
    const int frame = ImGui::GetFrameCount();
    if (frame - m_lastFrame > 1) m_listsLoaded = false;
    m_lastFrame = frame;
    const bool coreLoaded = isCoreLoaded && isCoreLoaded();
    if (coreLoaded != m_coreLoaded) {
        m_coreLoaded = coreLoaded;
        m_listsLoaded = false;
    }
    if (!m_listsLoaded) {
        if (onListDrivers) m_drivers = onListDrivers();
        RefreshComPorts();
        m_listsLoaded = true;
    }
    const double now = ImGui::GetTime();
    for (int i = 0; i < 4; ++i) m_model.UpdateStatus(i, onGetStatus ? onGetStatus(i) : Status(), now);
    DrawDriveList();
    ImGui::Separator();
    ImGui::Spacing();
    DrawSlotPanel(m_selected);
    for (int i = 0; i < 4; ++i) {
        m_drawn += fmt::format("state\t{}\t{}\n", FloppyDrivesModel::SlotName(i), BackingLabel(i, nullptr, nullptr));
        m_drawn += fmt::format("port\t{}\t{}\n", FloppyDrivesModel::SlotName(i), m_model.slots[size_t(i)].comPort);
        if (m_model.statuses[size_t(i)].hasDisk)
            m_drawn +=
                fmt::format("disk\t{}\t{}\n", FloppyDrivesModel::SlotName(i), m_model.statuses[size_t(i)].diskName);
        if (!m_model.messages[size_t(i)].empty())
            m_drawn += fmt::format("message\t{}\t{}\n", FloppyDrivesModel::SlotName(i), m_model.messages[size_t(i)]);
        if (!m_model.statuses[size_t(i)].message.empty()) {
            m_drawn +=
                fmt::format("core\t{}\t{}\n", FloppyDrivesModel::SlotName(i), m_model.statuses[size_t(i)].message);
        }
    }
    m_lastDrawn = m_drawn;
}

void FloppyDrivesView::DrawDriveList()
{
    const double now = ImGui::GetTime();
    std::vector<DriveChip> chips;
    chips.reserve(4);
    for (int i = 0; i < 4; ++i) {
        const FloppyDrivesModel::Chip c = m_model.ChipFor(i, now);
        DriveChip chip;
        chip.label = c.label;
        chip.lit = c.lit;
        chip.status = c.status;
        chip.statusColor = ToImVec4(c.statusColor);
        chip.cylinder = c.cylinder;
        chip.digitColor = ToImVec4(c.digitColor);
        for (const FloppyDrivesModel::Indicator& in : c.indicators)
            chip.indicators.push_back({in.glyph, in.active, in.clickable, in.tooltip, ToImVec4(in.color)});
        chip.tooltip = c.tooltip;
        chips.push_back(std::move(chip));
    }
    ChipIndicatorClick click;
    const ImVec2 rowStart = ImGui::GetCursorScreenPos();
    const int clicked = DrawDriveChips("FloppyDriveChips", chips, m_selected, &click);
    // The last item is the last chip; with the four on one row the others follow from it.
    const ImVec2 lastMin = ImGui::GetItemRectMin(), lastMax = ImGui::GetItemRectMax();
    const float chipWidth = lastMax.x - lastMin.x;
    if (lastMin.y == rowStart.y && chipWidth > 0) {
        const float step = (lastMin.x - rowStart.x) / 3.0f;
        for (int i = 0; i < 4; ++i) {
            m_drawn += fmt::format("control\tchip.{}\t{}\t{}\n", FloppyDrivesModel::SlotName(i),
                                   int(rowStart.x + float(i) * step + chipWidth / 2), int((lastMin.y + lastMax.y) / 2));
        }
    }
    if (clicked >= 0) {
        m_selected = clicked;
        if (onSelectSlot) onSelectSlot(clicked);
    }
    if (click.chip >= 0 && click.indicator == FloppyDrivesModel::kPadlockIndicator && onSetWriteProtect)
        onSetWriteProtect(click.chip, !m_model.statuses[size_t(click.chip)].writeProtected);
}

void FloppyDrivesView::DrawSlotPanel(int slot)
{
    if (slot < 0 || slot > 3) return;
    const Status& status = m_model.statuses[size_t(slot)];
    const bool live = status.bridged;
    ImGui::PushID(slot);
    bool enabled = status.enabled;
    ImGui::BeginDisabled(slot == 0 || live || !onSetEnabled);
    if (ImGui::Checkbox("Enabled", &enabled) && onSetEnabled) onSetEnabled(slot, enabled);
    Note("enabled");
    ImGui::EndDisabled();
    if (HoveredEvenDisabled()) {
        if (slot == 0)
            ImGui::SetTooltip("DF0 is always enabled.");
        else if (live)
            ImGui::SetTooltip("A live drive keeps its slot enabled.");
    }
    if (ImGui::BeginTabBar("Source")) {
        ImGui::BeginDisabled(live);
        const bool imageTab = ImGui::BeginTabItem("Disk image");
        ImGui::EndDisabled();
        Note("tab.image");
        if (live && HoveredEvenDisabled()) ImGui::SetTooltip("Detach the live drive to put an image in this slot.");
        if (imageTab) {
            m_drawn += fmt::format("selected\t{}\timage\n", FloppyDrivesModel::SlotName(slot));
            if (!live) {
                ImGui::Spacing();
                DrawImagePanel(slot);
            }
            ImGui::EndTabItem();
        }
        const std::string liveLabel = std::string("Live drive ") + icons::kIconCircleInfo;
        const bool liveTab = ImGui::BeginTabItem(liveLabel.c_str(), nullptr,
                                                 live ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None);
        Note("tab.live");
        if (HoveredEvenDisabled()) WrappedTooltip(kLiveTabHelp);
        if (liveTab) {
            m_drawn += fmt::format("selected\t{}\tlive\n", FloppyDrivesModel::SlotName(slot));
            ImGui::Spacing();
            DrawLivePanel(slot);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::PopID();
}

void FloppyDrivesView::DrawImagePanel(int slot)
{
    const Status& status = m_model.statuses[size_t(slot)];
    ImGui::TextUnformatted("Mounted:");
    ImGui::SameLine();
    if (status.hasDisk)
        ImGui::TextColored(kImageText, "%s", status.diskName.empty() ? "(image)" : status.diskName.c_str());
    else
        ImGui::TextColored(kGreyText, "nothing - the drive is empty");

    const std::string mountLabel = std::string(icons::kIconFolderOpen) + " Mount file...";
    ImGui::BeginDisabled(!status.enabled);
    if (ImGui::Button(mountLabel.c_str(), ImVec2(150, 0)) && onMountFile) onMountFile(slot);
    Note("mount");
    ImGui::EndDisabled();
    if (HoveredEvenDisabled()) ImGui::SetTooltip("%s", status.enabled ? kMountFileHelp : "Enable the drive first.");
    ImGui::SameLine();
    const std::string ejectLabel = std::string(icons::kIconEject) + " Eject";
    ImGui::BeginDisabled(!status.hasDisk);
    if (ImGui::Button(ejectLabel.c_str(), ImVec2(120, 0)) && onEject) onEject(slot);
    Note("eject");
    ImGui::EndDisabled();

    bool protect = status.writeProtected;
    ImGui::BeginDisabled(!status.enabled);
    if (ImGui::Checkbox("Write protect", &protect) && onSetWriteProtect) onSetWriteProtect(slot, protect);
    Note("writeprotect");
    ImGui::EndDisabled();
    if (HoveredEvenDisabled()) ImGui::SetTooltip("%s", kWriteProtectHelp);

    if (!onListDocuments) return;
    ImGui::TextUnformatted("Open documents");
    HelpMarker(kDocumentsHelp);
    const std::vector<DiskDocumentInfo> documents = onListDocuments();
    ImGui::BeginDisabled(!status.enabled);
    if (ImGui::BeginListBox("##OpenDocs", ImVec2(-FLT_MIN, 6 * ImGui::GetTextLineHeightWithSpacing()))) {
        for (const DiskDocumentInfo& document : documents) {
            const FloppyDrivesModel::DocumentRow row =
                FloppyDrivesModel::DocumentRowFor(document.displayName, document.driveIndex, slot);
            ImGui::PushID(int(document.id));
            ImGui::BeginDisabled(row.disabled);
            const bool chosen = ImGui::Selectable(row.label.c_str(), row.selected);
            Note(fmt::format("doc.{}", document.id).c_str());
            if (chosen && !row.disabled && onMountDocument) onMountDocument(slot, document.id);
            ImGui::EndDisabled();
            if (!row.tooltip.empty() && HoveredEvenDisabled()) ImGui::SetTooltip("%s", row.tooltip.c_str());
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    ImGui::EndDisabled();
    ImGui::TextColored(kGreyText, "Click a document to mount it in %s.", FloppyDrivesModel::SlotName(slot));
}

void FloppyDrivesView::DrawLivePanel(int slot)
{
    const bool running = isRunning && isRunning();
    const Status& status = m_model.statuses[size_t(slot)];
    const bool live = status.bridged;
    Config& config = m_model.slots[size_t(slot)];
    if (m_coreLoaded && !status.bridgeSupported) {
        ImGui::TextColored(kRedText, "%s This PuAE core has no FloppyBridge support.", icons::kIconTriangleExclamation);
        ImGui::TextWrapped(
            "Live drives need a core built with FloppyBridge support (PuAE 1.36.0 or newer); images still "
            "go into this drive from the list.");
        return;
    }
    if (!live && status.hasDisk) {
        ImGui::TextColored(kAmberText, "%s Attaching replaces the mounted image: one slot cannot hold both.",
                           icons::kIconCircleInfo);
    }

    ImGui::BeginDisabled(live);
    const float comboWidth = 220.0f;
    ImGui::SetNextItemWidth(comboWidth);
    const char* driver = config.hardwareType >= 0 && size_t(config.hardwareType) < m_drivers.size()
                             ? m_drivers[size_t(config.hardwareType)].c_str()
                             : "(none)";
    const bool hardwareOpen = ImGui::BeginCombo("Hardware", driver);
    Note("hardware");
    if (hardwareOpen) {
        for (size_t i = 0; i < m_drivers.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(m_drivers[i].c_str(), int(i) == config.hardwareType)) {
                m_model.ChooseHardware(slot, int(i));
                SaveSettings(slot);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }

    ImGui::SetNextItemWidth(comboWidth);
    const bool portOpen =
        ImGui::BeginCombo("Serial port", config.comPort.empty() ? "(select a port)" : config.comPort.c_str());
    Note("port");
    if (portOpen) {
        if (m_model.comPorts.empty()) ImGui::TextDisabled("no serial ports found");
        for (size_t i = 0; i < m_model.comPorts.size(); ++i) {
            const std::string& port = m_model.comPorts[i];
            const int other = m_model.PortUsedByOtherSlot(slot, port);
            const std::string label =
                other >= 0 ? fmt::format("{}  (live on {})", port, FloppyDrivesModel::SlotName(other)) : port;
            ImGui::PushID(int(i));
            const bool chosen = ImGui::Selectable(label.c_str(), port == config.comPort);
            Note(("portitem." + port).c_str());
            if (chosen) {
                config.comPort = port;
                SaveSettings(slot);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button((std::string(icons::kIconRotateRight) + " Refresh").c_str())) RefreshComPorts();
    Note("refresh");
    // Any other device path, typed: a port the system does not list, or a name of one's own.
    ImGui::SetNextItemWidth(comboWidth);
    char typed[256] = {};
    std::snprintf(typed, sizeof typed, "%s", config.comPort.c_str());
    if (ImGui::InputTextWithHint("Port path", "/dev/serial/by-id/...", typed, sizeof typed,
                                 ImGuiInputTextFlags_EnterReturnsTrue)) {
        std::string path = typed;
        path.erase(0, path.find_first_not_of(" \t"));
        path.erase(path.find_last_not_of(" \t") + 1);
        config.comPort = path;
        SaveSettings(slot);
    }
    Note("portpath");

    ImGui::SetNextItemWidth(comboWidth);
    const bool driveselectOpen = ImGui::BeginCombo("Drive select", TableEntry(kDriveCables, config.driveCable));
    Note("driveselect");
    if (driveselectOpen) {
        for (int i = 0; i < 6; ++i) {
            if (ImGui::Selectable(kDriveCables[i], i == config.driveCable)) {
                config.driveCable = i;
                SaveSettings(slot);
            }
        }
        ImGui::EndCombo();
    }
    HelpMarker(kDriveSelectHelp);

    ImGui::SetNextItemWidth(comboWidth);
    const bool bridgemodeOpen = ImGui::BeginCombo("Bridge mode", TableEntry(kBridgeModes, config.bridgeMode));
    Note("bridgemode");
    if (bridgemodeOpen) {
        for (int i = 0; i < 4; ++i) {
            if (ImGui::Selectable(kBridgeModes[i], i == config.bridgeMode)) {
                config.bridgeMode = i;
                SaveSettings(slot);
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kBridgeModeHelp[i]);
        }
        ImGui::EndCombo();
    }
    HelpMarker(TableEntry(kBridgeModeHelp, config.bridgeMode));

    ImGui::SetNextItemWidth(comboWidth);
    const bool densityOpen = ImGui::BeginCombo("Density", TableEntry(kDensities, config.bridgeDensity));
    Note("density");
    if (densityOpen) {
        for (int i = 0; i < 3; ++i) {
            if (ImGui::Selectable(kDensities[i], i == config.bridgeDensity)) {
                config.bridgeDensity = i;
                SaveSettings(slot);
            }
        }
        ImGui::EndCombo();
    }

    if (ImGui::Checkbox("Background read-ahead", &config.autoCache)) SaveSettings(slot);
    Note("readahead");
    HelpMarker(kReadAheadHelp);
    if (ImGui::Checkbox("Smart speed", &config.smartSpeed)) SaveSettings(slot);
    Note("smartspeed");
    HelpMarker(kSmartSpeedHelp);
    ImGui::BeginDisabled(!m_model.AllowWritesAvailable(slot));
    if (ImGui::Checkbox("Allow writes to physical disk", &config.allowWrites)) SaveSettings(slot);
    Note("allowwrites");
    ImGui::EndDisabled();
    if (HoveredEvenDisabled()) WrappedTooltip(kAllowWritesHelp);
    ImGui::EndDisabled();

    ImGui::Spacing();
    const std::string attachTip = m_model.AttachTooltip(slot, running);
    ImGui::BeginDisabled(!m_model.CanAttach(slot));
    const bool attachClicked = ImGui::Button((std::string(icons::kIconPowerOff) + " Attach").c_str(), ImVec2(120, 0));
    Note("attach");
    if (attachClicked) {
        m_model.messages[size_t(slot)].clear();
        const bool accepted = onAttach && onAttach(config);
        m_model.AttachAnswered(slot, accepted, running, ImGui::GetTime());
    }
    ImGui::EndDisabled();
    if (!attachTip.empty() && HoveredEvenDisabled()) WrappedTooltip(attachTip.c_str());
    ImGui::SameLine();
    ImGui::BeginDisabled(!live);
    const bool detachClicked = ImGui::Button((std::string(icons::kIconEject) + " Detach").c_str(), ImVec2(120, 0));
    Note("detach");
    if (detachClicked) {
        if (onDetach) onDetach(slot);
        // The message says what the slot holds now, not what the live drive showed.
        if (onGetStatus) m_model.UpdateStatus(slot, onGetStatus(slot), ImGui::GetTime());
        m_model.Detached(slot);
    }
    ImGui::EndDisabled();

    // Long texts wrap at the window's edge rather than run past it.
    ImGui::PushTextWrapPos(0.0f);
    const std::string& message = m_model.messages[size_t(slot)];
    if (!message.empty())
        ImGui::TextColored(m_model.messageIsError[size_t(slot)] ? kRedText : kGreyText, "%s", message.c_str());

    if (!live) {
        ImGui::PopTextWrapPos();
        return;
    }
    if (status.deviceOpen) {
        if (!status.message.empty())
            ImGui::TextColored(kAmberText, "%s %s", icons::kIconCircleInfo, status.message.c_str());
        else if (!status.mediaPresent)
            ImGui::TextColored(kGreyText, "Drive is live and empty. Insert a disk - the guest will see it.");
    } else if (!status.pending && !status.message.empty()) {
        ImGui::TextColored(kRedText, "%s %s", icons::kIconTriangleExclamation, status.message.c_str());
        ImGui::TextWrapped("The slot stays assigned but the emulated drive is dead. Detach, fix the setting, and "
                           "attach again.");
    }
    ImGui::PopTextWrapPos();
}

}  // namespace vsl::ui
