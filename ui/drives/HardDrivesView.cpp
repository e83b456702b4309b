#include "ui/drives/HardDrivesView.h"

#include "app/services/Logger.h"
#include "core/launch/PathText.h"
#include "core/launch/UaeConfigBuilder.h"
#include "ui/disk/DriveChips.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace vsl::ui {

using core::HardDriveController;
using core::HostDirectoryMount;
using core::HostMountBacking;
using core::HostMountDevice;
using core::HostMountRuntimeState;

namespace {

const ImVec4 kOrange(1.0f, 0.65f, 0.15f, 1.0f);
const ImVec4 kRed(1.0f, 0.35f, 0.35f, 1.0f);
const ImVec4 kBlue(0.45f, 0.75f, 1.0f, 1.0f);
const ImVec4 kGreen(0.35f, 0.9f, 0.35f, 1.0f);
const ImVec4 kGrey(0.65f, 0.65f, 0.65f, 1.0f);

constexpr const char* kGlyphHardDisk = "\xef\x82\xa0";  // U+F0A0
constexpr const char* kGlyphFolder = "\xef\x81\xbb";    // U+F07B
constexpr const char* kGlyphLock = "\xef\x80\xa3";      // U+F023
constexpr const char* kGlyphWarning = "\xef\x81\xb1";   // U+F071

struct StateLook {
    const char* chip;
    ImVec4 colour;
};

StateLook LookOf(HostMountRuntimeState state)
{
    switch (state) {
    case HostMountRuntimeState::Disabled: return {"off", kGrey};
    case HostMountRuntimeState::Configured: return {"saved", kGrey};
    case HostMountRuntimeState::PendingRestart: return {"pending", kOrange};
    case HostMountRuntimeState::EffectiveAwaitingGuest: return {"live", kBlue};
    case HostMountRuntimeState::MountedByGuest: return {"mounted", kGreen};
    case HostMountRuntimeState::Failed: return {"failed", kRed};
    case HostMountRuntimeState::Unpacking: return {"unpacking", kOrange};
    }
    return {"", ImVec4(1, 1, 1, 1)};
}

HostMountDevice DeviceOf(int drive)
{
    return drive == 1 ? HostMountDevice::DH1 : HostMountDevice::DH0;
}

const std::filesystem::path& BackingPath(const HostDirectoryMount& mount)
{
    return mount.backingType == HostMountBacking::Hardfile ? mount.hardfilePath : mount.path;
}

// A label at the row's start and the control at the common column.
void RowLabel(const char* label, float column)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(column);
}

void Tooltip(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

bool IntField(const char* id, float width, int& value, int step)
{
    ImGui::SetNextItemWidth(width);
    return ImGui::InputInt(id, &value, step, step * 100);
}

}  // namespace

HardDrivesView::HardDrivesView(HardDriveSetup& setup, core::TaskQueue* tasks)
    : View(Info{"Hard Drives", "Hard Drives", std::string(kGlyphHardDisk) + " Hard Drives", "Disk", kGlyphHardDisk,
                ImVec2(720.0f, 640.0f)}),
      m_setup(setup), m_tasks(tasks)
{}

std::string HardDrivesView::Describe() const
{
    std::string text;
    for (int drive = 0; drive < 2; ++drive) {
        const Inspection& cache = m_inspections[drive];
        text += "dh" + std::to_string(drive) + "\t";
        if (cache.path.empty())
            text += "none";
        else if (cache.reading)
            text += "reading";
        else if (cache.info)
            text += "read\t" + std::to_string(cache.info->size);
        else
            text += "error\t" + cache.error;
        text += "\n";
    }
    return text;
}

void HardDrivesView::StartInspection(int drive, Inspection& cache)
{
    const uint64_t generation = ++cache.generation;
    if (cache.task != 0 && m_tasks != nullptr) m_tasks->Cancel(cache.task);
    cache.task = 0;
    cache.info.reset();
    cache.error.clear();
    if (m_tasks == nullptr) {
        cache.info = core::HardfileInspector::Inspect(cache.path, cache.error);
        return;
    }
    cache.reading = true;
    cache.inflated = std::make_shared<std::atomic<uint64_t>>(0);
    struct Read {
        std::optional<core::HardfileInfo> info;
        std::string error;
    };
    const std::filesystem::path path = cache.path;
    const std::shared_ptr<std::atomic<uint64_t>> inflated = cache.inflated;
    cache.task = m_tasks->Post<Read>(
        "Hard Drives: read " + path.filename().string(),
        [path, inflated](core::CancelToken& token) {
            Read read;
            read.info = core::HardfileInspector::Inspect(path, read.error, [&](uint64_t bytes) {
                inflated->store(bytes, std::memory_order_relaxed);
                return !token.Cancelled();
            });
            return read;
        },
        [this, drive, generation](Read read) {
            Inspection& now = m_inspections[drive];
            if (now.generation != generation) return;
            now.info = std::move(read.info);
            now.error = std::move(read.error);
            now.reading = false;
            now.task = 0;
        });
    if (cache.task == 0) cache.reading = false;
}

void HardDrivesView::DrawContents()
{
    core::HostMountService& service = m_setup.Service();
    std::array<HostDirectoryMount, 2> mounts = service.configuredMounts;

    if (service.transientActive) {
        const HostDirectoryMount& dh0 = service.effectiveMounts[0];
        if (dh0.enabled && dh0.source == core::HostMountSource::WhdloadOverride) {
            ImGui::TextColored(kOrange,
                               "WHDLoad is running '%s' on DH0. Saved settings are unchanged; Apply and Restart "
                               "returns to them.",
                               dh0.volumeLabel.c_str());
        } else if (dh0.enabled && dh0.source == core::HostMountSource::HardfileDocumentOverride) {
            ImGui::TextColored(kOrange,
                               "'%s' is booted from DH0 for this run. Saved settings are unchanged; Apply and Restart "
                               "returns to them.",
                               dh0.hardfilePath.filename().string().c_str());
        } else {
            ImGui::TextColored(kOrange, "Orlimar currently overrides DH0/DH1. Saved settings are unchanged.");
        }
    }
    if (!service.lastError.empty()) ImGui::TextColored(kRed, "%s", service.lastError.c_str());
    for (const std::string& refusal : service.coreRefusals)
        if (!refusal.empty()) ImGui::TextColored(kRed, "%s", refusal.c_str());
    // A launch waiting for a compressed image says how far its unpacking is.
    for (const HostMountDevice device : {HostMountDevice::DH0, HostMountDevice::DH1}) {
        const std::string progress = service.UnpackProgress(device);
        if (!progress.empty())
            ImGui::TextColored(kOrange, "%s: %s; the machine starts when it is done.",
                               core::HostMountDeviceName(device), progress.c_str());
    }

    std::vector<DriveChip> chips(2);
    for (int drive = 0; drive < 2; ++drive) {
        const HostDirectoryMount& mount = mounts[static_cast<size_t>(drive)];
        const HostMountRuntimeState state = service.GetRuntimeState(DeviceOf(drive));
        const StateLook look = LookOf(state);
        DriveChip& chip = chips[static_cast<size_t>(drive)];
        chip.label = drive == 0 ? "DH0" : "DH1";
        chip.lit = mount.enabled;
        chip.status = mount.backingType == HostMountBacking::Hardfile ? kGlyphHardDisk : kGlyphFolder;
        chip.statusColor = mount.enabled ? ImVec4(0.85f, 0.85f, 0.85f, 1.0f) : ImVec4(0.45f, 0.45f, 0.45f, 1.0f);
        ChipIndicator lock;
        lock.label = kGlyphLock;
        lock.active = mount.readOnly;
        lock.color = ImVec4(0.35f, 0.8f, 0.35f, 1.0f);
        chip.indicators.push_back(lock);
        const std::string path = BackingPath(mount).empty() ? "nothing chosen" : BackingPath(mount).generic_string();
        char where[96];
        if (mount.backingType == HostMountBacking::Hardfile) {
            std::snprintf(where, sizeof where, "Hardfile on %s unit %d",
                          core::HardDriveControllerName(mount.controller), mount.controllerUnit);
        } else {
            std::snprintf(where, sizeof where, "Host directory");
        }
        chip.tooltip = std::string(chip.label) + " - " + path + "\n" + where + "\n" +
                       (mount.readOnly ? "Read-only" : "Read-write (guest changes hit the host)") + "\n" +
                       core::HostMountRuntimeStateName(state);
        chip.caption = look.chip;
        chip.captionColor = look.colour;
    }
    const int clicked = DrawDriveChips("HardDriveChips", chips, m_setup.selectedHardDrive, nullptr);
    if (clicked >= 0) m_setup.selectedHardDrive = clicked;
    ImGui::Separator();
    ImGui::Spacing();

    const int drive = m_setup.selectedHardDrive == 1 ? 1 : 0;
    HostDirectoryMount& mount = mounts[static_cast<size_t>(drive)];
    ImGui::PushID(drive);
    const bool changed = DrawDriveEditor(drive, mount);
    ImGui::PopID();
    if (changed) m_setup.SetConfiguredHostMounts(mounts, true);

    DrawReadWriteQuestion();
    DrawApply();
}

bool HardDrivesView::DrawDriveEditor(int drive, HostDirectoryMount& mount)
{
    core::HostMountService& service = m_setup.Service();
    const float column = ImGui::CalcTextSize("Controller ROM").x + 24.0f;
    bool changed = false;
    const bool hardfile = mount.backingType == HostMountBacking::Hardfile;

    RowLabel("Enable", column);
    changed |= ImGui::Checkbox("##Enable", &mount.enabled);
    ImGui::SameLine();
    const HostMountRuntimeState state = service.GetRuntimeState(DeviceOf(drive));
    if (state == HostMountRuntimeState::EffectiveAwaitingGuest && !core::HostMountService::IsGuestConfirmable(mount)) {
        ImGui::TextColored(kBlue, "In the machine");
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("A drive on %s is attached to the emulated controller; the guest is not asked to confirm "
                              "it.",
                              core::HardDriveControllerName(mount.controller));
        }
    } else {
        ImGui::TextColored(LookOf(state).colour, "%s", core::HostMountRuntimeStateName(state));
    }

    RowLabel("Backing", column);
    int backing = hardfile ? 1 : 0;
    const char* backings[] = {"Host directory", "Hardfile image (.hdf, .hdz)"};
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::Combo("##Backing", &backing, backings, 2)) {
        mount.backingType = backing == 1 ? HostMountBacking::Hardfile : HostMountBacking::Directory;
        changed = true;
    }

    // The path field keeps what is being typed until the saved path changes underneath it.
    std::filesystem::path& path = hardfile ? mount.hardfilePath : mount.path;
    const std::string saved = path.string();
    const size_t slot = static_cast<size_t>(drive);
    if (saved != m_shownPath[slot]) {
        m_shownPath[slot] = saved;
        m_pathText[slot] = saved;
    }
    RowLabel(hardfile ? "Hardfile" : "Directory", column);
    const float browseWidth = ImGui::CalcTextSize("Browse...").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    const float frame = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(
        std::max(ImGui::GetContentRegionAvail().x - browseWidth - ImGui::GetStyle().ItemSpacing.x, 2.0f * frame) -
        frame);
    const float fieldLeft = ImGui::GetCursorScreenPos().x;
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", m_pathText[slot].c_str());
    const auto setPath = [&](const std::string& text) {
        m_pathText[slot] = text;
        path = core::pathtext::FromUtf8(text);
        m_shownPath[slot] = path.string();
        changed = true;
    };
    if (ImGui::InputText("##HostPath", buffer, sizeof buffer)) setPath(buffer);
    ImGui::SameLine(0.0f, 0.0f);
    if (ImGui::ArrowButton("##HostPathRecents", ImGuiDir_Down)) ImGui::OpenPopup("##HostPathRecentsPopup");
    Tooltip(hardfile ? "Recent hardfiles" : "Recent directories");
    const float popupWidth = ImGui::GetItemRectMax().x - fieldLeft;
    ImGui::SetNextWindowPos(ImVec2(fieldLeft, ImGui::GetItemRectMax().y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(popupWidth, 0.0f), ImVec2(popupWidth, 240.0f));
    if (ImGui::BeginPopup("##HostPathRecentsPopup")) {
        const std::vector<std::string> recents = m_setup.RecentPaths(hardfile);
        for (const std::string& recent : recents) {
            if (ImGui::Selectable(recent.c_str())) setPath(recent);
        }
        if (recents.empty()) ImGui::TextDisabled(hardfile ? "No recent hardfiles" : "No recent directories");
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Browse...")) {
        if (hardfile && chooseFile) {
            chooseFile([this, drive](const std::string& chosen) { m_setup.MountHardfile(drive, chosen); });
        } else if (!hardfile && chooseFolder) {
            chooseFolder([this, drive](const std::string& chosen) { m_setup.MountHostDirectory(drive, chosen); });
        }
    }

    RowLabel("Volume label", column);
    char label[108];
    std::snprintf(label, sizeof label, "%s", mount.volumeLabel.c_str());
    ImGui::BeginDisabled(hardfile);
    ImGui::SetNextItemWidth(220.0f);
    if (ImGui::InputText("##VolumeLabel", label, sizeof label)) {
        mount.volumeLabel = label;
        changed = true;
    }
    ImGui::EndDisabled();
    if (hardfile) Tooltip("A hardfile's volumes are named by its own filesystems.");

    RowLabel("Access", column);
    const bool compressed = HardDriveSetup::IsCompressedHardfile(mount);
    int access = HardDriveSetup::ShowsReadOnly(mount) ? 0 : 1;
    const char* accesses[] = {"Read-only", "Read-write"};
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::Combo("##Access", &access, accesses, 2)) {
        if (access == 0 && !mount.readOnly) {
            mount.readOnly = true;
            changed = true;
        } else if (access == 1 && mount.readOnly) {
            m_setup.RequestReadWrite(drive);
        }
    }
    if (compressed)
        Tooltip("A .hdz is unpacked for the machine: what it writes goes back into the file, packed, when the drive "
                "leaves the machine.");

    RowLabel("Boot", column);
    bool bootable = mount.bootPriority >= -127;
    if (ImGui::Checkbox("Bootable", &bootable)) {
        HardDriveSetup::SetBootable(mount, bootable);
        changed = true;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Priority");
    ImGui::SameLine();
    int priority = mount.bootPriority;
    if (IntField("##Priority", 100.0f, priority, 1)) {
        HardDriveSetup::SetPriority(mount, priority);
        changed = true;
    }

    ImGui::Separator();
    ImGui::TextDisabled("Hardfile");
    ImGui::BeginDisabled(!hardfile);
    changed |= DrawHardfileFields(mount);
    DrawHardfilePartitionTable(drive, mount);
    ImGui::EndDisabled();

    ImGui::Spacing();
    const bool canOpen = mount.enabled && !BackingPath(mount).empty() && static_cast<bool>(openDocument);
    ImGui::BeginDisabled(!canOpen);
    if (ImGui::Button("Open Document")) openDocument(mount);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        mount = HardDriveSetup::ClearedMount(drive);
        changed = true;
    }
    return changed;
}

bool HardDrivesView::DrawHardfileFields(HostDirectoryMount& mount)
{
    const float column = ImGui::CalcTextSize("Controller ROM").x + 24.0f;
    const std::string model = modelId ? modelId() : std::string("A500");
    bool changed = false;

    RowLabel("Controller", column);
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##Controller", core::HardDriveControllerName(mount.controller))) {
        for (int index = 0; index < 4; ++index) {
            const auto controller = static_cast<HardDriveController>(index);
            const std::string reason = core::UaeConfigBuilder::ControllerUnavailableReason(controller, model);
            ImGui::BeginDisabled(!reason.empty());
            if (ImGui::Selectable(core::HardDriveControllerName(controller), mount.controller == controller)) {
                HardDriveSetup::SetController(mount, controller);
                changed = true;
            }
            ImGui::EndDisabled();
            if (!reason.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                ImGui::SetTooltip("Not available on this machine: %s.", reason.c_str());
            }
        }
        ImGui::EndCombo();
    }
    const std::string unavailable = core::UaeConfigBuilder::ControllerUnavailableReason(mount.controller, model);
    if (!unavailable.empty() && mount.backingType == HostMountBacking::Hardfile) {
        ImGui::SameLine();
        ImGui::TextColored(kOrange, "%s", kGlyphWarning);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("The selected machine cannot take this controller: %s. The drive will not appear.",
                              unavailable.c_str());
        }
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(mount.controller == HardDriveController::Ide ? "Unit (0 master, 1 slave)"
                                                                        : "Unit / SCSI ID");
    ImGui::SameLine();
    int unit = mount.controllerUnit;
    ImGui::BeginDisabled(core::UaeConfigBuilder::MaxControllerUnit(mount.controller) == 0);
    if (IntField("##Unit", 90.0f, unit, 1)) {
        HardDriveSetup::SetUnit(mount, unit);
        changed = true;
    }
    ImGui::EndDisabled();

    RowLabel("Controller ROM", column);
    core::HardDriveControllerRoms roms = m_setup.Service().configuredRoms;
    const bool scsi = mount.controller == HardDriveController::A2091 || mount.controller == HardDriveController::A4091;
    std::filesystem::path* rom = mount.controller == HardDriveController::A4091   ? &roms.a4091
                                 : mount.controller == HardDriveController::A2091 ? &roms.a590A2091
                                                                                  : nullptr;
    char romText[1024];
    std::snprintf(romText, sizeof romText, "%s", rom ? rom->string().c_str() : "");
    ImGui::BeginDisabled(!scsi);
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("Browse...").x -
                                         2.0f * ImGui::GetStyle().FramePadding.x - ImGui::GetStyle().ItemSpacing.x,
                                     2.0f * ImGui::GetFrameHeight()));
    if (ImGui::InputTextWithHint(
            "##ControllerRom", scsi ? "boot ROM file, e.g. amiga-boot-a590.rom" : "only the SCSI cards need a boot ROM",
            romText, sizeof romText) &&
        rom) {
        *rom = std::filesystem::path(romText);
        m_setup.SetHardDriveControllerRoms(roms, true);
    }
    if (!scsi) Tooltip("UAE and built-in IDE need no ROM.");
    ImGui::SameLine();
    if (ImGui::Button("Browse...##Rom") && rom && chooseFile) {
        const HardDriveController controller = mount.controller;
        chooseFile([this, controller](const std::string& chosen) {
            core::HardDriveControllerRoms next = m_setup.Service().configuredRoms;
            (controller == HardDriveController::A4091 ? next.a4091 : next.a590A2091) = std::filesystem::path(chosen);
            m_setup.SetHardDriveControllerRoms(next, true);
        });
    }
    ImGui::EndDisabled();

    RowLabel("Geometry", column);
    int mode = static_cast<int>(mount.geometryMode);
    const char* modes[] = {"Automatic", "Read from RDB", "Manual"};
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::Combo("##GeometryMode", &mode, modes, 3)) {
        mount.geometryMode = static_cast<core::HardfileGeometryMode>(mode);
        changed = true;
    }
    Tooltip("Automatic uses the RDB when the image has one, otherwise 32 sectors / 1 surface / 2 reserved / "
            "512-byte blocks.");
    ImGui::BeginDisabled(mount.geometryMode != core::HardfileGeometryMode::Manual);
    using Field = HardDriveSetup::GeometryField;
    const struct {
        const char* label;
        const char* id;
        Field field;
        int value;
    } fields[] = {{"Sectors", "##Sectors", Field::Sectors, mount.sectors},
                  {"Surfaces", "##Surfaces", Field::Surfaces, mount.surfaces},
                  {"Reserved", "##Reserved", Field::Reserved, mount.reserved},
                  {"Block", "##Block", Field::Block, mount.blockSize}};
    ImGui::SetCursorPosX(column);
    for (const auto& field : fields) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(field.label);
        ImGui::SameLine();
        int value = field.value;
        ImGui::SetNextItemWidth(70.0f);
        if (ImGui::InputInt(field.id, &value, 0, 0)) {
            HardDriveSetup::SetGeometry(mount, field.field, value);
            changed = true;
        }
        ImGui::SameLine();
    }
    ImGui::NewLine();
    ImGui::EndDisabled();
    return changed;
}

void HardDrivesView::DrawHardfilePartitionTable(int drive, const HostDirectoryMount& mount)
{
    if (drive != 0 && drive != 1) return;
    Inspection& cache = m_inspections[drive];
    const bool hardfile = mount.backingType == HostMountBacking::Hardfile && !mount.hardfilePath.empty();
    if (hardfile) {
        std::error_code ec;
        const auto time = std::filesystem::last_write_time(mount.hardfilePath, ec);
        const uint64_t size = ec ? 0 : std::filesystem::file_size(mount.hardfilePath, ec);
        if (cache.path != mount.hardfilePath || cache.time != time || cache.size != (ec ? 0 : size)) {
            cache.path = mount.hardfilePath;
            cache.time = time;
            cache.size = ec ? 0 : size;
            StartInspection(drive, cache);
        }
    } else if (!cache.path.empty() || cache.info || cache.reading) {
        if (cache.task != 0 && m_tasks != nullptr) m_tasks->Cancel(cache.task);
        const uint64_t generation = cache.generation + 1;
        cache = Inspection{};
        cache.generation = generation;
    }
    if (!hardfile) {
        ImGui::TextDisabled("Partitions: no hardfile chosen");
    } else if (cache.reading) {
        const uint64_t bytes = cache.inflated ? cache.inflated->load(std::memory_order_relaxed) : 0;
        ImGui::TextDisabled("Reading the hardfile for its partitions... %.1f MB inflated",
                            static_cast<double>(bytes) / 1048576.0);
    } else if (!cache.info) {
        ImGui::TextColored(kRed, "Cannot read the hardfile: %s", cache.error.c_str());
    } else if (cache.info->hasRdb) {
        const core::HardfileInfo& info = *cache.info;
        ImGui::Text("RDB at block %u: %u cylinders x %u heads x %u sectors, %.1f MB%s%s%s%s", info.rdbBlock,
                    info.cylinders, info.heads, info.sectors, static_cast<double>(info.size) / 1048576.0,
                    info.diskVendor.empty() ? "" : "  ", info.diskVendor.c_str(), info.diskProduct.empty() ? "" : " ",
                    info.diskProduct.c_str());
    } else {
        const core::HardfileInfo& info = *cache.info;
        ImGui::Text("No RDB: a single %s volume, %.1f MB. Automatic geometry %u/%u/%u/%u.",
                    core::HardfileInspector::DosTypeText(info.dosType).c_str(),
                    static_cast<double>(info.size) / 1048576.0, info.autoSectors, info.autoSurfaces, info.autoReserved,
                    info.autoBlockSize);
    }
    if (cache.info) {
        for (const std::string& note : cache.info->notes)
            ImGui::TextColored(kOrange, "%s %s", kGlyphWarning, note.c_str());
    }
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    const float height = 6.5f * ImGui::GetTextLineHeightWithSpacing();
    if (!ImGui::BeginTable("##RdbPartitions", 6, flags, ImVec2(0.0f, height))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const char* column : {"Partition", "Filesystem", "Cylinders", "Size", "Boot", "Flags"})
        ImGui::TableSetupColumn(column);
    ImGui::TableHeadersRow();
    if (hardfile && cache.info) {
        for (const core::HardfilePartition& part : cache.info->partitions) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(part.name.c_str());
            ImGui::TableNextColumn();
            const std::string description = core::HardfileInspector::DosTypeDescription(part.dosType);
            ImGui::Text("%s%s%s", core::HardfileInspector::DosTypeText(part.dosType).c_str(),
                        description.empty() ? "" : "  ", description.c_str());
            ImGui::TableNextColumn();
            ImGui::Text("%u - %u", part.lowCylinder, part.highCylinder);
            ImGui::TableNextColumn();
            ImGui::Text("%.1f MB", static_cast<double>(part.blockCount) * 512.0 / 1048576.0);
            ImGui::TableNextColumn();
            if (part.bootable) {
                ImGui::Text("%d", part.bootPriority);
            } else {
                ImGui::TextDisabled("no");
            }
            ImGui::TableNextColumn();
            ImGui::Text("%s%s", part.noMount ? "no-mount " : "", part.checksumOk ? "" : "bad checksum");
        }
    }
    ImGui::EndTable();
}

void HardDrivesView::DrawReadWriteQuestion()
{
    const int drive = m_setup.pendingReadWriteDrive;
    if (drive >= 0 && !ImGui::IsPopupOpen("Enable read-write host access?")) {
        ImGui::OpenPopup("Enable read-write host access?");
    }
    if (!ImGui::BeginPopupModal("Enable read-write host access?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const bool hardfile = drive >= 0 && m_setup.Service().configuredMounts[static_cast<size_t>(drive)].backingType ==
                                            HostMountBacking::Hardfile;
    ImGui::TextUnformatted(hardfile ? "Guest writes go straight into the hardfile. Continue?"
                                    : "Guest changes affect the real host directory immediately. Continue?");
    if (ImGui::Button("Enable Read-write", ImVec2(150.0f, 0.0f))) {
        m_setup.ConfirmReadWrite();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(90.0f, 0.0f))) {
        m_setup.CancelReadWrite();
        ImGui::CloseCurrentPopup();
    }
    if (m_setup.pendingReadWriteDrive < 0 && ImGui::IsPopupOpen("Enable read-write host access?")) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void HardDrivesView::DrawApply()
{
    ImGui::Separator();
    const bool pending = m_setup.HasPendingRestart();
    ImGui::BeginDisabled(!pending);
    if (ImGui::Button("Apply and Restart")) {
        if (!m_setup.ApplyHostMountsAndRestart(m_setup.hardDriveMessage)) {
            core::Logger::Log(core::LogLevel::Error, "Emulator: {}", m_setup.hardDriveMessage);
        }
    }
    ImGui::EndDisabled();
    if (!pending) Tooltip("Nothing to apply - the running machine already matches these settings.");
    ImGui::SameLine();
    if (pending) {
        ImGui::TextColored(kOrange, "Mount changes require a cold restart.");
    } else {
        ImGui::TextDisabled("Applied.");
    }
    if (!m_setup.hardDriveMessage.empty()) {
        // A sentence may be long (a drive turned off names its folder): it wraps at the window's edge.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(kRed, "%s", m_setup.hardDriveMessage.c_str());
        ImGui::PopTextWrapPos();
        // A new sentence is what the window has to say (it may have opened for it): a window too short
        // to show it whole scrolls down to it once; the user's own scrolling is left alone after that.
        if (m_setup.hardDriveMessage != m_scrolledToMessage) {
            const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y;
            if (ImGui::GetItemRectMax().y > bottom + 0.5f)
                ImGui::SetScrollHereY(1.0f);
            else
                m_scrolledToMessage = m_setup.hardDriveMessage;
        }
    } else {
        m_scrolledToMessage.clear();
    }
}

}  // namespace vsl::ui
