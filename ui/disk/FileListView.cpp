#include "ui/disk/FileListView.h"
#include "ui/shell/RootWindow.h"

#include "core/disk/DiskDocument.h"
#include "core/disk/FileOperations.h"
#include "core/disk/content/AmigaTextCodec.h"
#include "core/documents/DocumentNotice.h"
#include "core/documents/DocumentService.h"
#include "core/documents/DownloadManager.h"
#include "core/documents/ImageImport.h"
#include "ui/layout/TableLayoutStore.h"
#include "ui/shell/KeyboardOwner.h"
#include "ui/shell/ModalDialog.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace vsl::ui {

namespace {

// Icon font glyphs (Font Awesome 6 free) as UTF-8.
constexpr const char* kGlyphLock = "\xef\x80\xa3";        // U+F023
constexpr const char* kGlyphLockOpen = "\xef\x8f\x81";    // U+F3C1
constexpr const char* kGlyphUpload = "\xef\x82\x93";      // U+F093
constexpr const char* kGlyphFolderPlus = "\xef\x99\x9e";  // U+F65E
constexpr const char* kGlyphTrash = "\xef\x87\xb8";       // U+F1F8
constexpr const char* kGlyphEraser = "\xef\x84\xad";      // U+F12D
constexpr const char* kGlyphPen = "\xef\x8c\x84";         // U+F304
constexpr const char* kGlyphKey = "\xef\x82\x84";         // U+F084
constexpr const char* kGlyphRotateLeft = "\xef\x8b\xaa";  // U+F2EA
constexpr const char* kGlyphFileExport = "\xef\x95\xae";  // U+F56E
constexpr const char* kGlyphDamaged = "\xef\x81\xb1";     // U+F071
constexpr const char* kGlyphLink = "\xef\x83\x81";        // U+F0C1
constexpr const char* kGlyphXmark = "\xef\x80\x8d";       // U+F00D

constexpr ImU32 kHighlightColour = IM_COL32(50, 220, 50, 255);
constexpr ImU32 kDeletedColour = IM_COL32(255, 80, 80, 255);
constexpr ImU32 kDamagedColour = IM_COL32(255, 170, 40, 255);

bool RowTextClicked()
{
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

}  // namespace

namespace {

View::Info FileListInfo(uint32_t documentId)
{
    View::Info info;
    info.name = "File List";
    info.identity = documentId != 0 ? "FileListView_" + std::to_string(documentId) : std::string("File Browser");
    info.label = "File Browser";
    return info;
}

// The choices of a partitioned image's selector: the whole image first, then each partition.
std::vector<PartitionChoice> PartitionChoicesOf(const core::AdfHandler& adf)
{
    std::vector<PartitionChoice> choices;
    choices.push_back({fmt::format("Whole image ({} blocks, raw)", adf.GetImageContent().size() / 512), true});
    for (const core::AdfHandler::PartitionInfo& partition : adf.GetPartitions()) {
        const double megabytes =
            static_cast<double>(uint64_t{partition.lastBlock} - partition.firstBlock + 1) * 512.0 / 1048576.0;
        choices.push_back({fmt::format("{}  {}  {:.1f} MB  (blocks {}-{})", partition.name, partition.dosType,
                                       megabytes, partition.firstBlock, partition.lastBlock),
                           partition.isDos});
    }
    return choices;
}

}  // namespace

FileListView::FileListView(uint32_t documentId, uint32_t dockId)
    : View(FileListInfo(documentId)), m_documentId(documentId), m_requestedDockId(dockId),
      m_renameDialog({"Rename File", "New Name", "Rename"}, 107,
                     [this](const std::string& name) { return RenameHeld(name); }),
      m_newFolderDialog({"New Folder", "Name", "Create"}, 31,
                        [this](const std::string& name) { return CreateFolderHeld(name); }),
      m_deleteDialog({"Delete File(s)?", "Delete"}, 0.0f, [this] { return DeleteHeld(); }),
      m_permissionsDialog([this](int protection) { return SetPermissionsHeld(protection); }),
      m_scrubDialog({"Scrub File(s)?", "Scrub"}, 584.0f, [this] { return ScrubHeld(); })
{
    Open();
}

FileListView::~FileListView()
{
    StopObserving();
}

void FileListView::Observe(core::DocumentService& documents)
{
    StopObserving();
    m_documents = &documents;
    m_observer = documents.AddObserver([this](const core::DocumentNotice& notice) { OnDocumentNotice(notice); });
    if (const core::DiskDocument* document = documents.Find(m_documentId)) ShowDocument(*document);
}

void FileListView::StopObserving()
{
    if (m_documents != nullptr) m_documents->RemoveObserver(m_observer);
    m_documents = nullptr;
    m_observer = 0;
}

void FileListView::OnDocumentNotice(const core::DocumentNotice& notice)
{
    if (notice.id != m_documentId) return;
    if (notice.kind == core::DocumentNotice::Kind::Removed) {
        StopObserving();
        return;
    }
    const core::DiskDocument* document = m_documents->Find(m_documentId);
    if (document == nullptr) return;
    // A save may have given the document a new file.
    if (notice.cause == core::DocumentNotice::Cause::Saved && !document->path.empty())
        SetFilename(core::ImageImport::FileNameOf(document->path));
    ShowDocument(*document);
}

void FileListView::ShowDocument(const core::DiskDocument& document)
{
    m_writeProtectLockReason = document.lockMessage;
    if (document.kind == core::DocumentKind::HostDirectory) {
        if (document.hostDirectory) {
            m_capabilities = document.hostDirectory->GetCapabilities();
            m_writeProtected = document.hostDirectory->IsReadOnly();
        }
        m_partitionChoices.clear();
        m_currentPartition = 0;
        m_shortImageNotice.clear();
        m_importNotice.clear();
        return;
    }
    const bool writeProtected = document.adf.IsWriteProtected();
    m_writeProtected = writeProtected;
    m_capabilities.canRead = true;
    m_capabilities.canImport = !writeProtected;
    m_capabilities.canCreateFolder = !writeProtected;
    m_capabilities.canRename = !writeProtected;
    m_capabilities.canDelete = !writeProtected;
    m_capabilities.amigaMetadata = true;
    m_capabilities.canExportEntries = true;
    m_capabilities.canViewEntries = true;
    m_capabilities.canEditOutsideMachine = !(document.inEmulator && document.emulatorReadWrite);
    m_capabilities.canWrite = !writeProtected;
    // A floppy image cut short reads as a hardfile of what is left; it is said to be short, not
    // offered as a hard disk's partition. A file named as a hardfile is one, however small.
    const std::string extension = core::ImageImport::LowerExtension(document.path);
    m_shortImageNotice = extension == ".hdf" || extension == ".hdz" ? std::string() : document.adf.ShortImageNotice();
    m_importNotice = document.importNotice;
    if (document.adf.IsPartitionedDevice() && m_shortImageNotice.empty()) {
        m_partitionChoices = PartitionChoicesOf(document.adf);
        m_currentPartition = document.adf.GetSelectedPartition();
    } else {
        m_partitionChoices.clear();
        m_currentPartition = 0;
    }
}

void FileListView::SetFilename(const std::string& name)
{
    m_filename = name;
    SetLabel(name.empty() ? std::string("File Browser") : name);
}

void FileListView::SetFrameState(const core::DiskInfo& info, bool unsaved, float scale)
{
    m_info = info;
    m_unsaved = unsaved;
    m_scale = scale;
    // Until a drawing of the body says otherwise (a panel's tab not shown is not drawn at all).
    m_focused = false;
    // The protection can change from many places (a drive, a session, the machine's lock): it is
    // followed every frame rather than announced.
    if (m_documents != nullptr) {
        if (const core::DiskDocument* document = m_documents->Find(m_documentId)) {
            // A host folder's protection is the folder's (read-only, or gone), not a disk image's.
            if (document->kind == core::DocumentKind::HostDirectory)
                m_writeProtected = !document->hostDirectory || document->hostDirectory->IsReadOnly();
            else
                m_writeProtected = document->adf.IsWriteProtected();
        }
    }
}

void FileListView::SetRoot(const core::FileNode& root)
{
    SetRoot(core::FileNode(root));
}

void FileListView::SetRoot(core::FileNode&& root)
{
    m_model.SetRoot(std::move(root));
    ++m_rowsGeneration;
    m_sortDirty = true;
    PruneClipboard();
}

void FileListView::RetagEntries(const std::function<void(core::FileNode& root)>& retag)
{
    retag(m_model.MutableRoot());
    ++m_rowsGeneration;
    m_sortDirty = true;
}

bool FileListView::TakeCloseRequest()
{
    if (IsOpen()) return false;
    Open();
    return true;
}

void FileListView::Draw(const core::DiskInfo& info, bool unsaved, float scale)
{
    SetFrameState(info, unsaved, scale);
    const std::string title = Title();
    if (m_focusRequested) {
        ImGui::SetNextWindowFocus();
        m_focusRequested = false;
    }
    if (m_undockRequested) {
        ImGui::SetNextWindowPos(m_requestedPos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(m_requestedSize, ImGuiCond_Always);
        m_undockRequested = false;
    } else if (m_requestedDockId != 0) {
        // Panels take their members in through the owner; here the request is only used up.
        m_requestedDockId = 0;
        m_dockAlways = false;
    } else if (m_placementPending) {
        ImGui::SetNextWindowPos(m_requestedPos, ImGuiCond_Appearing);
        ImGui::SetNextWindowSize(m_requestedSize, ImGuiCond_Appearing);
        m_placementPending = false;
    }
    bool open = true;
    const ImGuiWindowFlags flags = m_unsaved ? ImGuiWindowFlags_UnsavedDocument : ImGuiWindowFlags_None;
    const bool visible = ui::BeginRootWindow(title.c_str(), m_documentId != 0 ? &open : nullptr, flags);
    m_lastPos = ImGui::GetWindowPos();
    m_lastSize = ImGui::GetWindowSize();
    m_lastDockId = 0;
    m_geometryKnown = true;
    if (visible)
        DrawContents();
    else
        m_focused = false;
    ImGui::End();
    if (!open && m_onClose) m_onClose(m_documentId);
}

void FileListView::DrawContents()
{
    m_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    m_dropHoverActive =
        payload != nullptr && payload->IsDataType(kEntryDragPayload) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (m_dropHoverActive) {
        s_dragHoverDocId = static_cast<int32_t>(m_documentId);
        s_dragHoverFrame = ImGui::GetFrameCount();
    }
    m_bannerButtons.clear();
    if (m_downloadStatus) {
        DrawDownloadBanner();
        // A download has nothing to list yet; a missing folder keeps its last listing under the banner.
        if (!m_downloadStatus->canLocate) return;
    }
    HandleShortcuts();
    // With the track or DMS tabs, the disk's own controls and its table are the first tab's.
    const bool tabs = m_hasExtraTabs && m_drawExtraTabs && m_hasExtraTabs();
    if (tabs) {
        if (ImGui::BeginTabBar("##DocTabs")) {
            if (ImGui::BeginTabItem("Disk Info")) {
                DrawDiskInfo();
                ImGui::EndTabItem();
            }
            m_drawExtraTabs();
            ImGui::EndTabBar();
        }
    } else {
        DrawDiskInfo();
    }
    // A link followed while the rows were drawn is shown on the next frame, as a fresh hit is.
    if (!m_followedThisFrame) m_lastHighlightedHeader = m_highlightedHeader;
    m_followedThisFrame = false;
}

void FileListView::DrawDiskInfo()
{
    DrawWriteProtectButton();
    DrawPartitionSelector();
    if (!m_info.volumeName.empty()) DrawVolumeHeader();
    if (m_writeProtected && !m_readOnlyReason.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95f, 0.72f, 0.25f, 1.0f));
        ImGui::TextWrapped("%s %s", kGlyphLock, m_readOnlyReason.c_str());
        ImGui::PopStyleColor();
    }
    if (!m_sourceNotice.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kDamagedColour);
        ImGui::TextWrapped("%s %s", kGlyphDamaged, m_sourceNotice.c_str());
        ImGui::PopStyleColor();
    }
    for (const std::string* notice : {&m_shortImageNotice, &m_importNotice}) {
        if (notice->empty()) continue;
        ImGui::PushStyleColor(ImGuiCol_Text, kDamagedColour);
        ImGui::TextWrapped("%s %s", kGlyphDamaged, notice->c_str());
        ImGui::PopStyleColor();
    }
    if (!m_progressLine.empty()) ImGui::TextWrapped("%s", m_progressLine.c_str());
    if (!m_diskNotice.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kDamagedColour);
        ImGui::TextWrapped("%s %s", kGlyphDamaged, m_diskNotice.c_str());
        ImGui::PopStyleColor();
        if (m_onOpenValidator && ImGui::SmallButton("Open Disk Validator")) m_onOpenValidator();
    }
    DrawFileRegion();
}

void FileListView::DrawFileRegion()
{
    if (ImGui::BeginChild("##FileTableRegion", ImVec2(0, 0), false)) {
        const core::FileNode& root = m_model.Root();
        if (root.children.empty() && root.name.empty()) {
            ImGui::TextDisabled("No disk loaded or empty directory.");
        } else {
            DrawTable();
        }
    }
    ImGui::EndChild();
}

void FileListView::DrawWriteProtectButton()
{
    const ImVec2 saved = ImGui::GetCursorPos();
    const float height = ImGui::GetFrameHeight();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - height);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text,
                          m_writeProtected ? ImVec4(0.95f, 0.72f, 0.25f, 1.0f) : ImVec4(0.55f, 0.55f, 0.55f, 1.0f));
    const std::string label = std::string(m_writeProtected ? kGlyphLock : kGlyphLockOpen) + "##WriteProtect";
    const bool locked = !m_writeProtectLockReason.empty();
    const bool disabled = locked || !m_onToggleWriteProtect;
    ImGui::BeginDisabled(disabled);
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(height, height));
    ImGui::EndDisabled();
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (locked)
            ImGui::SetTooltip("%s", m_writeProtectLockReason.c_str());
        else if (m_writeProtected && !m_readOnlyReason.empty())
            ImGui::SetTooltip("%s", m_readOnlyReason.c_str());
        else if (m_writeProtected)
            ImGui::SetTooltip("Write-protected - click to allow changes to this image");
        else
            ImGui::SetTooltip("Writable - click to write-protect this image");
    }
    if (clicked && !disabled) m_onToggleWriteProtect(m_documentId, !m_writeProtected);
    ImGui::SetCursorPos(saved);
}

void FileListView::DrawPartitionSelector()
{
    if (m_partitionChoices.empty()) return;
    const float height = ImGui::GetFrameHeight();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Partition");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - 1.5f * height));
    const int current = m_currentPartition + 1;
    const bool inRange = current >= 0 && current < static_cast<int>(m_partitionChoices.size());
    const char* preview = inRange ? m_partitionChoices[static_cast<size_t>(current)].label.c_str() : "";
    if (ImGui::BeginCombo("##Partition", preview)) {
        for (int i = 0; i < static_cast<int>(m_partitionChoices.size()); ++i) {
            const PartitionChoice& choice = m_partitionChoices[static_cast<size_t>(i)];
            if (!choice.readable) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::PushID(i);
            const bool picked = ImGui::Selectable(choice.label.c_str(), i == current);
            ImGui::PopID();
            if (!choice.readable) {
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered()) {
                    ImGui::SetTooltip(
                        "No filesystem the disk manager can read - it opens as raw blocks of the whole image.");
                }
            }
            if (picked && i != current && m_onPartitionSelected) m_onPartitionSelected(m_documentId, i - 1);
        }
        ImGui::EndCombo();
    } else if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Which partition of this hard-disk image the file list, block map and hex views show. "
                          "Block numbers are counted from the partition's start.");
    }
}

std::string FileListView::DemosceneSourceLine() const
{
    const std::string label = m_demosceneSource.Label();
    if (label.empty()) return {};
    if (m_demosceneSource.Link().empty()) return "(source: " + label + ")";
    return "(source: " + label + " - #" + std::to_string(m_demosceneSource.id) + ")";
}

std::string FileListView::DemosceneReleaseLine() const
{
    // The catalogue's release name is only the file name the list is titled with already.
    if (m_demosceneSource.Link().empty() || m_demosceneSource.releaseName.empty()) return {};
    std::string line = "Release: " + m_demosceneSource.releaseName;
    if (!m_demosceneSource.groupName.empty()) line += " by " + m_demosceneSource.groupName;
    return line;
}

void FileListView::DrawDemosceneSource()
{
    const std::string label = m_demosceneSource.Label();
    if (label.empty()) return;
    const std::string link = m_demosceneSource.Link();
    ImGui::SameLine();
    if (link.empty()) {
        ImGui::TextUnformatted(DemosceneSourceLine().c_str());
        return;
    }
    ImGui::Text("(source: %s -", label.c_str());
    ImGui::SameLine();
    const std::string number = "#" + std::to_string(m_demosceneSource.id);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.40f, 0.70f, 1.0f, 1.0f));
    ImGui::TextUnformatted(number.c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", link.c_str());
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && m_onOpenSourceLink) m_onOpenSourceLink(link);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(")");
}

bool FileListView::BannerButton(const char* label)
{
    const bool pressed = ImGui::Button(label);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    m_bannerButtons += fmt::format("{}\t{}\t{}\n", label, static_cast<int>((min.x + max.x) * 0.5f - origin.x),
                                   static_cast<int>((min.y + max.y) * 0.5f - origin.y));
    return pressed;
}

void FileListView::DrawDownloadSource(const DownloadStatus& status, const char* label)
{
    if (status.sourceText.empty()) return;
    ImGui::TextDisabled("%s", label);
    ImGui::SameLine();
    if (status.sourceUrl.empty()) {
        ImGui::TextDisabled("%s", status.sourceText.c_str());
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.40f, 0.70f, 1.0f, 1.0f));
    ImGui::TextUnformatted(status.sourceText.c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", status.sourceUrl.c_str());
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && m_onOpenSourceLink) m_onOpenSourceLink(status.sourceUrl);
}

void FileListView::DrawDownloadBanner()
{
    const DownloadStatus& status = *m_downloadStatus;
    // The buttons close or restart the document: what they do runs after the banner is drawn.
    std::function<void(uint32_t)>* action = nullptr;
    if (status.canLocate) {
        // A host folder that went away: its banner stands above the listing it kept.
        const std::string& title = status.failureTitle.empty() ? std::string("Download failed") : status.failureTitle;
        ImGui::PushStyleColor(ImGuiCol_Text, kDamagedColour);
        ImGui::TextWrapped("%s %s", kGlyphDamaged, title.c_str());
        ImGui::PopStyleColor();
        if (!status.errorDetail.empty()) ImGui::TextWrapped("%s", status.errorDetail.c_str());
        DrawDownloadSource(status, "From:");
        if (status.failed) {
            // Looked for again where it was (Retry) or where the user says (Locate).
            if (BannerButton("Locate...")) action = &m_onLocate;
            ImGui::SameLine();
            if (BannerButton("Retry")) action = &m_onRetry;
            ImGui::SameLine();
            if (BannerButton("Close")) action = &m_onClose;
        }
        ImGui::Separator();
        if (action != nullptr && *action) (*action)(m_documentId);
        return;
    }
    // A download: its name and source, then what went wrong or how far it is.
    ImGui::Spacing();
    ImGui::TextWrapped("%s", m_filename.empty() ? "Downloading..." : m_filename.c_str());
    DrawDownloadSource(status, "Source:");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (status.failed) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.4f, 1.0f));
        ImGui::TextWrapped("%s", status.failureTitle.empty() ? "Download failed" : status.failureTitle.c_str());
        ImGui::PopStyleColor();
        if (!status.errorDetail.empty()) ImGui::TextWrapped("%s", status.errorDetail.c_str());
        ImGui::Spacing();
        if (BannerButton("Retry")) action = &m_onRetry;
        ImGui::SameLine();
        if (BannerButton("Close")) action = &m_onClose;
    } else {
        // A download of unknown size sweeps the bar instead of filling it.
        const bool known = status.progress >= 0.0f;
        const float fraction = known ? status.progress : 0.5f + 0.5f * std::sin(2.0f * float(ImGui::GetTime()));
        const std::string label = known ? fmt::format("{:.0f}%", status.progress * 100.0f) : "Downloading...";
        ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), label.c_str());
        ImGui::Spacing();
        const std::string received = core::DownloadTask::FormatBytes(static_cast<int64_t>(status.bytesReceived));
        if (status.bytesTotal > 0)
            ImGui::Text("%s / %s", received.c_str(), core::DownloadTask::FormatBytes(status.bytesTotal).c_str());
        else
            ImGui::Text("%s received", received.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("   %s/s",
                            core::DownloadTask::FormatBytes(static_cast<int64_t>(status.bytesPerSecond)).c_str());
        if (!status.statusText.empty()) {
            ImGui::Spacing();
            ImGui::TextDisabled("%s", status.statusText.c_str());
        }
        ImGui::Spacing();
        if (BannerButton("Cancel")) action = &m_onClose;
    }
    if (action != nullptr && *action) (*action)(m_documentId);
}

void FileListView::DrawVolumeHeader()
{
    ImGui::Text("Volume: %s", m_info.volumeName.c_str());
    DrawDemosceneSource();
    // The release line links to the page too: in a narrow list the number after the volume is cut off.
    if (const std::string release = DemosceneReleaseLine(); !release.empty()) {
        ImGui::TextWrapped("%s", release.c_str());
        if (ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("%s", m_demosceneSource.Link().c_str());
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && m_onOpenSourceLink)
            m_onOpenSourceLink(m_demosceneSource.Link());
    }
    ImGui::Text("File System: %s", m_info.fileSystem.c_str());
    if (!m_info.runtimeStatus.empty()) {
        ImVec4 colour(0.65f, 0.65f, 0.65f, 1.0f);
        if (m_info.activity == 2)
            colour = ImVec4(1.0f, 0.3f, 0.3f, 1.0f);
        else if (m_info.activity == 1)
            colour = ImVec4(0.3f, 1.0f, 0.45f, 1.0f);
        ImGui::TextColored(colour, "%s", m_info.runtimeStatus.c_str());
        if (m_info.countersShown) {
            ImGui::SameLine();
            ImGui::TextDisabled("R: %llu  W: %llu", static_cast<unsigned long long>(m_info.readCount),
                                static_cast<unsigned long long>(m_info.writeCount));
        }
    }
    if (!m_info.lockNotice.empty())
        ImGui::TextColored(ImVec4(1.0f, 0.65f, 0.15f, 1.0f), "%s", m_info.lockNotice.c_str());
    if (!m_info.contentNotice.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.65f, 0.15f, 1.0f));
        ImGui::TextWrapped("%s", m_info.contentNotice.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Text("Size: %.2f KB  Free: %.2f KB", m_info.totalBytes / 1024.0, m_info.freeBytes / 1024.0);
    char used[32];
    std::snprintf(used, sizeof used, "%.1f%% Used", static_cast<double>(m_info.usage) * 100.0);
    ImGui::ProgressBar(m_info.usage, ImVec2(-1.0f, 0.0f), used);
    if (m_info.readOnly) ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.0f, 1.0f), "Read Only");
    ImGui::Separator();
    DrawToolbar();
    DrawReport();
    ImGui::Spacing();
    ImGui::Separator();
}

std::string FileListView::WriteProtectedReason() const
{
    if (!m_readOnlyReason.empty()) return m_readOnlyReason;
    if (!m_writeProtectLockReason.empty()) return m_writeProtectLockReason;
    return m_onToggleWriteProtect ? "Write-protected: the lock at the top right allows changes." : "Read-only.";
}

void FileListView::DrawToolbar()
{
    struct Button {
        const char* glyph;
        const char* id;
        const char* tooltip;
        bool changes;  // changes the document: greyed by its protection
        bool enabled;
        std::function<void()> action;
    };
    const Button buttons[] = {
        {kGlyphUpload, "##Import", "Import Files...", true,
         m_capabilities.canImport && static_cast<bool>(m_onImportFile),
         [this] { m_onImportFile(ImportTargetOfSelection()); }},
        {kGlyphFolderPlus, "##NewFolder", "New Folder...", true,
         CanCreateNewFolder() && static_cast<bool>(m_onCreateDir), [this] { TriggerNewFolder(); }},
        {kGlyphTrash, "##Delete", "Delete", true, CanDelete() && static_cast<bool>(m_onDeleteFiles),
         [this] { TriggerDelete(); }},
        {kGlyphEraser, "##Scrub", "Scrub", true, CanScrub() && static_cast<bool>(m_onScrubFiles),
         [this] { TriggerScrub(); }},
        {kGlyphPen, "##Rename", "Rename", true, CanRename() && static_cast<bool>(m_onRenameFile),
         [this] { TriggerRename(); }},
        {kGlyphKey, "##Permissions", "Permissions", true, CanSetPermissions() && static_cast<bool>(m_onSetPermissions),
         [this] { TriggerPermissions(); }},
        {kGlyphRotateLeft, "##Restore", "Restore", true, CanRestore() && static_cast<bool>(m_onRestoreFile),
         [this] { TriggerRestore(); }},
        {kGlyphFileExport, "##Export", "Export...", false, CanExport() && static_cast<bool>(m_onExportFiles),
         [this] { TriggerExport(); }},
    };
    const float side = 32.0f * m_scale;
    bool first = true;
    m_toolbarButtons.clear();
    for (const Button& button : buttons) {
        if (!first) ImGui::SameLine();
        first = false;
        const std::string label = std::string(button.glyph) + button.id;
        ImGui::BeginDisabled(!button.enabled);
        const bool clicked = ImGui::Button(label.c_str(), ImVec2(side, side));
        ImGui::EndDisabled();
        NoteToolbarButton(button.id + 2, button.enabled);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            // A greyed button says why when the reason is the document's protection.
            if (!button.enabled && button.changes && m_writeProtected)
                ImGui::SetTooltip("%s\n%s", button.tooltip, WriteProtectedReason().c_str());
            else
                ImGui::SetTooltip("%s", button.tooltip);
        }
        if (clicked && button.enabled) button.action();
    }
}

void FileListView::NoteToolbarButton(const char* name, bool enabled)
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    // A button the list's edge cuts off at its centre cannot be clicked there: it is left out.
    if (!ImGui::IsRectVisible(centre, centre)) return;
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    m_toolbarButtons += fmt::format("{}\t{}\t{}\t{}\n", name, static_cast<int>(centre.x - origin.x),
                                    static_cast<int>(centre.y - origin.y), enabled ? 1 : 0);
}

void FileListView::DrawReport()
{
    if (m_report.empty()) return;
    const std::string dismiss = std::string(kGlyphXmark) + "##DismissReport";
    if (ImGui::SmallButton(dismiss.c_str())) m_report.clear();
    NoteToolbarButton("DismissReport", true);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Dismiss");
    ImGui::SameLine();
    ImGui::TextWrapped("%s", m_report.c_str());
}

std::vector<FileListSortKey> FileListView::OrderForNewTrees() const
{
    return m_lastSortSpecs.empty() ? InitialOrder() : m_lastSortSpecs;
}

std::vector<FileListSortKey> FileListView::InitialOrder()
{
    // The name column sorts first and prefers its descending direction, which reads A to Z.
    return {{static_cast<int>(FileListColumn::Name), false}};
}

void FileListView::ApplySort()
{
    ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
    if (specs == nullptr) return;
    std::vector<FileListSortKey> keys;
    for (int i = 0; i < specs->SpecsCount; ++i) {
        keys.push_back({specs->Specs[i].ColumnIndex, specs->Specs[i].SortDirection == ImGuiSortDirection_Ascending});
    }
    if (!keys.empty()) {
        if (m_sortDirty || keys != m_lastSortSpecs) {
            // A tree that already stands in this order (one made and sorted on a worker) is only
            // checked: checking costs a fraction of a sort.
            if (!FileNodesSorted(m_model.Root().children, keys)) SortFileNodes(m_model.MutableRoot().children, keys);
            m_lastSortSpecs = keys;
            ++m_rowsGeneration;
        }
    } else if (m_sortDirty || !m_lastSortSpecs.empty()) {
        SortFileNodes(m_model.MutableRoot().children, {});
        m_lastSortSpecs.clear();
        ++m_rowsGeneration;
    }
    specs->SpecsDirty = false;
    m_sortDirty = false;
}

void FileListView::CollectRows(const core::FileNode& node, int depth, bool changed, std::vector<Row>& rows)
{
    rows.push_back({&node, depth});
    if (!node.isDirectory) return;
    bool open = m_openDirectories.count(node.headerBlock) != 0;
    if (!open && changed && m_highlightedHeader != 0 && m_highlightedHeader != node.headerBlock &&
        ContainsBlock(node, m_highlightedHeader)) {
        m_openDirectories.insert(node.headerBlock);
        open = true;
    }
    if (!open) return;
    for (const core::FileNode& child : node.children) CollectRows(child, depth + 1, changed, rows);
}

void FileListView::DrawTable()
{
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                       ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg |
                                       ImGuiTableFlags_Borders | ImGuiTableFlags_NoBordersInBody |
                                       ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    static const ImGuiID kTableId = StableTableId("vsl.FileListView.FileTree");
    if (!ImGui::BeginTableEx("FileTree", kTableId, 6, kFlags, ImVec2(0, 0))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    const float s = m_scale;
    ImGui::TableSetupColumn("Name",
                            ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort |
                                ImGuiTableColumnFlags_NoReorder | ImGuiTableColumnFlags_NoHide |
                                ImGuiTableColumnFlags_PreferSortDescending,
                            300 * s);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 100 * s);
    ImGui::TableSetupColumn("DataType", ImGuiTableColumnFlags_WidthFixed, 200 * s);
    ImGui::TableSetupColumn(
        "Flags",
        ImGuiTableColumnFlags_WidthFixed |
            (m_capabilities.amigaMetadata ? ImGuiTableColumnFlags_None : ImGuiTableColumnFlags_DefaultHide),
        110 * s);
    ImGui::TableSetupColumn("Date", ImGuiTableColumnFlags_WidthFixed, 175 * s);
    ImGui::TableSetupColumn("Comment", ImGuiTableColumnFlags_WidthFixed, 300 * s);
    ImGui::TableHeadersRow();
    ApplySort();
    const core::FileNode& root = m_model.Root();

    const bool changed = m_highlightedHeader != m_lastHighlightedHeader;
    m_rows.clear();
    if (root.name == "Root") {
        for (const core::FileNode& child : root.children) CollectRows(child, 0, changed, m_rows);
    } else if (!root.children.empty()) {
        CollectRows(root, 0, changed, m_rows);
    }
    std::vector<int> order;
    order.reserve(m_rows.size());
    int highlightedRow = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        order.push_back(static_cast<int>(m_rows[i].node->headerBlock));
        if (m_highlightedHeader != 0 && m_rows[i].node->headerBlock == m_highlightedHeader) {
            highlightedRow = static_cast<int>(i);
        }
    }

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(m_rows.size()));
    if (changed && highlightedRow >= 0) clipper.ForceDisplayRangeByIndices(highlightedRow, highlightedRow + 1);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            DrawRow(m_rows[static_cast<size_t>(i)], changed);
        }
    }
    clipper.End();
    m_model.SetVisibleOrder(std::move(order));
    DrawBackgroundContextMenu();
    const ImRect region = ImGui::GetCurrentWindow()->InnerRect;
    ImGui::EndTable();
    if (m_dropHoverActive && ImGui::BeginDragDropTargetCustom(region, ImGui::GetID("##RootDropBg"))) {
        AcceptDrop(0, false);
        ImGui::EndDragDropTarget();
    }
    RunDeferred();
}

void FileListView::DrawRow(const Row& row, bool changed)
{
    const core::FileNode& node = *row.node;
    const int key = static_cast<int>(node.headerBlock);
    const bool deletedFolder = FileListModel::IsDeletedFolder(node);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(key);

    bool selected = m_model.IsSelected(key);
    if (ImGui::Checkbox("##select", &selected)) HandleItemSelection(key, true, false);
    const bool overCheckbox = ImGui::IsItemHovered();
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(row.depth) * ImGui::GetStyle().IndentSpacing);

    const bool highlighted = m_highlightedHeader != 0 && m_highlightedHeader == node.headerBlock;
    int colours = 0;
    if (highlighted) {
        ImGui::PushStyleColor(ImGuiCol_Text, kHighlightColour);
        ++colours;
        if (changed) ImGui::SetScrollHereY(0.5f);
    } else if (node.isDeleted) {
        ImGui::PushStyleColor(ImGuiCol_Text, kDeletedColour);
        ++colours;
    } else if (!node.damage.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kDamagedColour);
        ++colours;
    }

    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanFullWidth | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (selected) flags |= ImGuiTreeNodeFlags_Selected;
    if (node.isDirectory) {
        const bool wasOpen = m_openDirectories.count(node.headerBlock) != 0;
        flags |= ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick;
        ImGui::SetNextItemOpen(wasOpen, ImGuiCond_Always);
        const bool open = ImGui::TreeNodeEx("##node", flags, "%s", Shown(node.name).c_str());
        if (open != wasOpen) {
            if (open)
                m_openDirectories.insert(node.headerBlock);
            else
                m_openDirectories.erase(node.headerBlock);
        }
    } else if (node.link != core::LinkKind::None) {
        flags |= ImGuiTreeNodeFlags_Leaf;
        ImGui::TreeNodeEx("##node", flags, "%s %s -> %s", node.damage.empty() ? kGlyphLink : kGlyphDamaged,
                          Shown(node.name).c_str(), Shown(LinkShownTarget(node)).c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", LinkDescription(node).c_str());
    } else {
        flags |= ImGuiTreeNodeFlags_Leaf;
        if (node.damage.empty())
            ImGui::TreeNodeEx("##node", flags, "%s", Shown(node.name).c_str());
        else
            ImGui::TreeNodeEx("##node", flags, "%s %s", kGlyphDamaged, Shown(node.name).c_str());
        if (!node.damage.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("Damaged: %s", node.damage.c_str());
    }
    bool clicked = RowTextClicked() && !ImGui::IsItemToggledOpen() && !overCheckbox;
    const bool doubleClicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0);
    // A link other than a hard link to a file is followed to what it names instead.
    const bool followed =
        doubleClicked && !node.isDeleted && node.link != core::LinkKind::None && node.link != core::LinkKind::HardFile;
    const bool opened = doubleClicked && !followed && !node.isDirectory && !node.isDeleted && !deletedFolder;
    if (!node.isDeleted && !deletedFolder) DrawDragDropSource(node);
    if (m_dropHoverActive) {
        if (node.isDirectory && !node.isDeleted && !deletedFolder)
            DrawDropTarget(node.headerBlock, true);
        else if (!node.isDirectory && !node.isDeleted)
            DrawDropTarget(m_model.ParentKey(node), true);
    }
    if (ImGui::BeginPopupContextItem("##RowContextMenu")) {
        m_model.EnsureSelectedForContext(key);
        if (node.isDirectory)
            DrawDirectoryContextMenu(node);
        else
            DrawFileContextMenu(node);
        ImGui::EndPopup();
    }

    if (deletedFolder) {
        for (int column = 1; column < 6; ++column) ImGui::TableSetColumnIndex(column);
    } else {
        ImGui::TableSetColumnIndex(1);
        if (node.isDirectory || (node.link != core::LinkKind::None && node.link != core::LinkKind::HardFile))
            ImGui::TextUnformatted("-");
        else
            ImGui::Text("%u B", node.size);
        clicked = clicked || RowTextClicked();
        ImGui::TableSetColumnIndex(2);
        if (node.link == core::LinkKind::Soft || node.link == core::LinkKind::HardDirectory) {
            ImGui::TextUnformatted(Shown(ShownDataType(node)).c_str());
            clicked = clicked || RowTextClicked();
        } else if (!node.isDirectory) {
            if (node.dataType.empty())
                ImGui::TextDisabled("-");
            else
                ImGui::TextUnformatted(node.dataType.c_str());
            clicked = clicked || RowTextClicked();
        }
        ImGui::TableSetColumnIndex(3);
        ImGui::TextUnformatted(FormatFlags(static_cast<int>(node.protection)).c_str());
        clicked = clicked || RowTextClicked();
        ImGui::TableSetColumnIndex(4);
        ImGui::Text("%04d-%02d-%02d %02d:%02d:%02d", node.year, node.month, node.day, node.hour, node.minute,
                    node.second);
        clicked = clicked || RowTextClicked();
        ImGui::TableSetColumnIndex(5);
        ImGui::TextUnformatted(Shown(node.comment).c_str());
        clicked = clicked || RowTextClicked();
    }
    if (clicked) HandleItemSelection(key, false, false);
    ImGui::PopStyleColor(colours);
    ImGui::PopID();
    if (doubleClicked && m_onFileDoubleClicked) {
        const uint32_t block = node.headerBlock;
        Defer([this, block] { m_onFileDoubleClicked(block); });
    }
    if (followed) {
        const uint32_t link = node.headerBlock;
        Defer([this, link] { FollowLink(link); });
    }
    if (opened) {
        // A copy: opening may replace the tree this row belongs to.
        Defer([this, file = node] { this->OpenFile(file); });
    }
}

std::string FileListView::LinkDescription(const core::FileNode& node)
{
    std::string text = std::string(LinkKindText(node)) + " to " + LinkShownTarget(node);
    if (node.link == core::LinkKind::Soft && node.linkTarget != 0)
        text += " (on this disk: block " + std::to_string(node.linkTarget) + ")";
    if (!node.damage.empty()) text += "\nDamaged: " + node.damage;
    if (node.linkTarget != 0)
        text += node.linkToDirectory ? "\nDouble-click to go to the folder." : "\nDouble-click to open the file.";
    return text;
}

bool FileListView::FollowLink(uint32_t linkKey)
{
    const core::FileNode* link = core::FileOperations::FindNode(m_model.Root(), linkKey);
    if (link == nullptr || link->link == core::LinkKind::None || link->linkTarget == 0) return false;
    const core::FileNode* target = core::FileOperations::FindNode(m_model.Root(), link->linkTarget);
    if (target == nullptr) return false;
    // The target is shown as a search hit is: its folders opened, scrolled to and marked.
    m_highlightedHeader = target->headerBlock;
    m_followedThisFrame = true;
    if (target->isDirectory) {
        m_openDirectories.insert(target->headerBlock);
    } else if (link->link == core::LinkKind::Soft) {
        OpenFile(*target);
    }
    return true;
}

void FileListView::HandleItemSelection(int key, bool checkboxToggle, bool suppress)
{
    const ImGuiIO& io = ImGui::GetIO();
    m_model.HandleItemSelection(key, checkboxToggle, suppress, {io.KeyCtrl, io.KeyShift, io.KeySuper});
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

int32_t FileListView::s_dragHoverDocId = -1;
int32_t FileListView::s_dragHoverFrame = -1;

const char* FileListView::DragActionVerb() const
{
    return FileListModel::DragActionVerb(s_dragHoverDocId, s_dragHoverFrame, ImGui::GetFrameCount(), m_documentId,
                                         ImGui::GetIO().KeyShift);
}

void FileListView::DrawDragDropSource(const core::FileNode& node)
{
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) return;
    const int key = static_cast<int>(node.headerBlock);
    if (!m_model.IsSelected(key)) {
        m_model.ClearSelection();
        m_model.Select(key);
    }
    const std::vector<uint8_t> payload = m_model.DragPayload(m_documentId);
    ImGui::SetDragDropPayload(kEntryDragPayload, payload.data(), payload.size(), ImGuiCond_Always);
    const size_t count = m_model.Selection().size();
    if (count == 1)
        ImGui::Text("%s: %s", DragActionVerb(), Shown(node.name).c_str());
    else
        ImGui::Text("%s %zu items", DragActionVerb(), count);
    ImGui::EndDragDropSource();
}

void FileListView::DrawDropTarget(uint32_t targetKey, bool rowTarget)
{
    if (!ImGui::BeginDragDropTarget()) return;
    AcceptDrop(targetKey, rowTarget);
    ImGui::EndDragDropTarget();
}

void FileListView::AcceptDrop(uint32_t targetKey, bool rowTarget)
{
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kEntryDragPayload);
    if (payload == nullptr) return;
    const auto parsed = FileListModel::ParsePayload(payload->Data, static_cast<size_t>(payload->DataSize));
    if (!parsed) return;
    const auto& [source, keys] = *parsed;
    if (source != m_documentId) {
        if (!m_onCrossDocumentDrop) return;
        const bool copy = !ImGui::GetIO().KeyShift;
        Defer([this, source = source, keys = keys, targetKey, copy] {
            m_onCrossDocumentDrop(source, keys, targetKey, copy);
        });
        return;
    }
    const MoveList moves = m_model.BuildMoveList(keys, targetKey, rowTarget);
    if (moves.empty()) return;
    if (m_onMoveFiles) {
        Defer([this, moves] { m_onMoveFiles(moves); });
    } else if (m_onMoveFile) {
        Defer([this, moves] {
            for (const auto& [parent, name, target] : moves) m_onMoveFile(parent, name, target);
        });
    }
    m_model.ClearSelection();
}

void FileListView::RunDeferred()
{
    std::vector<std::function<void()>> actions;
    actions.swap(m_deferred);
    for (const std::function<void()>& action : actions) action();
}

// ---------------------------------------------------------------------------------------------
// Context menus

void FileListView::DrawViewerItems(const core::FileNode& node)
{
    const uint32_t key = node.headerBlock;
    const std::string name = node.name;
    // A group's own viewer when the owner set one, else the viewer the file's type picks.
    const auto viewer = [this, key, name, file = node](const EntryCallback& callback) {
        if (callback)
            Defer([callback, key, name] { callback(key, name); });
        else
            Defer([this, file] { this->OpenFile(file); });
    };
    const std::string& group = node.dataTypeGroup;
    if (group == "Image" && ImGui::MenuItem("View")) viewer(m_onViewImage);
    if ((group == "Audio" || group == "Tracker Music") && ImGui::MenuItem("Listen")) viewer(m_onListenAudio);
    if (group == "Executable") {
        if (ImGui::MenuItem("Run", nullptr, false, static_cast<bool>(m_onRunFile))) {
            Defer([this, key, name] { m_onRunFile(key, name); });
        }
        if (ImGui::MenuItem("View Hunks")) viewer(m_onViewHunks);
    }
}

void FileListView::DrawFileContextMenu(const core::FileNode& node)
{
    const uint32_t key = node.headerBlock;
    const uint32_t parent = m_model.ParentKey(node);
    const std::string name = node.name;
    const HeldEntry entry{parent, key, name};
    const bool live = !node.isDeleted;
    if (node.isDeleted) {
        if (ImGui::MenuItem("Restore", nullptr, false, static_cast<bool>(m_onRestoreFile))) TriggerRestore();
        ImGui::Separator();
    }
    if (ImGui::MenuItem("Open File")) Defer([this, file = node] { this->OpenFile(file); });
    DrawViewerItems(node);
    if (ImGui::MenuItem("Save File As...", nullptr, false, static_cast<bool>(m_onSaveFile))) {
        Defer([this, key, name] { m_onSaveFile(key, name); });
    }
    if (ImGui::MenuItem("Export to Folder...", nullptr, false, static_cast<bool>(m_onExportFiles))) TriggerExport();
    ImGui::Separator();
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, CanCopy())) TriggerCopy();
    if (ImGui::MenuItem("Cut", "Ctrl+X", false, CanCut())) TriggerCut();
    if (ImGui::MenuItem("Paste", "Ctrl+V", false, CanPaste())) Defer([this, parent] { TriggerPaste(parent); });
    ImGui::Separator();
    const bool renameOk = live && m_capabilities.canRename && m_model.Selection().size() == 1 && m_onRenameFile;
    if (ImGui::MenuItem("Rename", "F2", false, renameOk)) RequestRename(entry);
    const bool deleteOk = live && CanDelete() && m_onDeleteFiles;
    if (ImGui::MenuItem("Delete", "Del", false, deleteOk)) TriggerDelete();
    ImGui::Separator();
    if (ImGui::MenuItem("Scrub", nullptr, false, CanScrub() && static_cast<bool>(m_onScrubFiles))) TriggerScrub();
    ImGui::Separator();
    if (ImGui::MenuItem("Set Permissions...", nullptr, false,
                        CanSetPermissions() && static_cast<bool>(m_onSetPermissions)))
        TriggerPermissions();
    ImGui::Separator();
    if (ImGui::MenuItem("Import Files Here", nullptr, false,
                        m_capabilities.canImport && static_cast<bool>(m_onImportFile)))
        Defer([this, parent] { m_onImportFile(parent); });
    if (ImGui::MenuItem("New Folder Here", nullptr, false,
                        m_capabilities.canCreateFolder && static_cast<bool>(m_onCreateDir)))
        RequestNewFolder(parent);
}

void FileListView::DrawDirectoryContextMenu(const core::FileNode& node)
{
    const uint32_t key = node.headerBlock;
    const HeldEntry entry{m_model.ParentKey(node), key, node.name};
    const bool deletedFolder = FileListModel::IsDeletedFolder(node);
    if (ImGui::MenuItem("Import Files Here", nullptr, false,
                        !deletedFolder && m_capabilities.canImport && static_cast<bool>(m_onImportFile)))
        Defer([this, key] { m_onImportFile(key); });
    if (ImGui::MenuItem("New Folder Here", nullptr, false,
                        !deletedFolder && m_capabilities.canCreateFolder && static_cast<bool>(m_onCreateDir)))
        RequestNewFolder(key);
    if (ImGui::MenuItem("Export to Folder...", nullptr, false, static_cast<bool>(m_onExportFiles))) TriggerExport();
    ImGui::Separator();
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, CanCopy())) TriggerCopy();
    if (ImGui::MenuItem("Cut", "Ctrl+X", false, CanCut())) TriggerCut();
    const bool pasteOk = CanPaste() && static_cast<int32_t>(key) >= 0 && !node.isDeleted;
    if (ImGui::MenuItem("Paste", "Ctrl+V", false, pasteOk)) Defer([this, key] { TriggerPaste(key); });
    ImGui::Separator();
    const bool renameOk =
        !node.isDeleted && m_capabilities.canRename && m_model.Selection().size() == 1 && m_onRenameFile;
    if (ImGui::MenuItem("Rename", "F2", false, renameOk)) RequestRename(entry);
    if (ImGui::MenuItem("Delete", "Del", false, CanDelete() && static_cast<bool>(m_onDeleteFiles))) TriggerDelete();
    ImGui::Separator();
    if (ImGui::MenuItem("Scrub", nullptr, false, CanScrub() && static_cast<bool>(m_onScrubFiles))) TriggerScrub();
    ImGui::Separator();
    if (ImGui::MenuItem("Set Permissions...", nullptr, false,
                        CanSetPermissions() && static_cast<bool>(m_onSetPermissions)))
        TriggerPermissions();
}

void FileListView::DrawBackgroundContextMenu()
{
    if (!ImGui::BeginPopupContextWindow("##BackgroundContextMenu",
                                        ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems))
        return;
    const core::FileNode* single = nullptr;
    if (m_model.Selection().size() == 1) single = m_model.FindNode(static_cast<uint32_t>(*m_model.Selection().begin()));
    const bool singleFile = single != nullptr && !single->isDirectory;
    if (CanRestore()) {
        if (ImGui::MenuItem("Restore", nullptr, false, static_cast<bool>(m_onRestoreFile))) TriggerRestore();
        ImGui::Separator();
    }
    if (ImGui::MenuItem("Open File", nullptr, false, singleFile))
        Defer([this, file = *single] { this->OpenFile(file); });
    if (singleFile) DrawViewerItems(*single);
    if (ImGui::MenuItem("Save File As...", nullptr, false, singleFile && static_cast<bool>(m_onSaveFile))) {
        Defer([this, key = single->headerBlock, name = single->name] { m_onSaveFile(key, name); });
    }
    if (ImGui::MenuItem("Export to Folder...", nullptr, false, CanExport() && static_cast<bool>(m_onExportFiles)))
        TriggerExport();
    ImGui::Separator();
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, CanCopy())) TriggerCopy();
    if (ImGui::MenuItem("Cut", "Ctrl+X", false, CanCut())) TriggerCut();
    if (ImGui::MenuItem("Paste", "Ctrl+V", false, CanPaste())) Defer([this] { TriggerPaste(0); });
    ImGui::Separator();
    if (ImGui::MenuItem("Rename", "F2", false, CanRename() && static_cast<bool>(m_onRenameFile))) TriggerRename();
    if (ImGui::MenuItem("Delete", "Del", false, CanDelete() && static_cast<bool>(m_onDeleteFiles))) TriggerDelete();
    ImGui::Separator();
    if (ImGui::MenuItem("Scrub", nullptr, false, CanScrub() && static_cast<bool>(m_onScrubFiles))) TriggerScrub();
    ImGui::Separator();
    if (ImGui::MenuItem("Set Permissions...", nullptr, false,
                        CanSetPermissions() && static_cast<bool>(m_onSetPermissions)))
        TriggerPermissions();
    ImGui::Separator();
    if (ImGui::MenuItem("Import Files Here", nullptr, false,
                        m_capabilities.canImport && static_cast<bool>(m_onImportFile)))
        Defer([this] { m_onImportFile(0); });
    if (ImGui::MenuItem("New Folder Here", nullptr, false,
                        m_capabilities.canCreateFolder && static_cast<bool>(m_onCreateDir)))
        RequestNewFolder(0);
    ImGui::EndPopup();
}

// ---------------------------------------------------------------------------------------------
// Triggers

void FileListView::HandleShortcuts()
{
    if (!m_focused || KeyboardTakenByTextOrModal() || DialogOpen()) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (!(io.KeyCtrl || io.KeySuper)) return;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false))
        TriggerCopy();
    else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_X), false))
        TriggerCut();
    else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_V), false) && CanPaste())
        TriggerPaste(PasteTargetOfSelection());
}

void FileListView::TriggerCut()
{
    if (!CanCut()) return;
    m_model.Copy(m_documentId, true);
}

uint32_t FileListView::ImportTargetOfSelection() const
{
    const uint32_t folder = PasteTargetOfSelection();
    return folder == kDeletedFilesKey ? 0 : folder;
}

uint32_t FileListView::PasteTargetOfSelection() const
{
    if (m_model.Selection().size() != 1) return 0;
    const core::FileNode* node = m_model.FindNode(static_cast<uint32_t>(*m_model.Selection().begin()));
    if (node == nullptr || node->isDeleted || node == &m_model.Root()) return 0;
    return node->isDirectory ? node->headerBlock : m_model.ParentKey(*node);
}

void FileListView::TriggerPaste(uint32_t targetKey)
{
    EntryClipboard& clipboard = FileListModel::Clipboard();
    if (clipboard.keys.empty()) return;
    if (!clipboard.cut) {
        if (m_onPasteFiles) m_onPasteFiles(clipboard.sourceDocumentId, clipboard.keys, targetKey);
        return;
    }
    // A cut pastes once, as a move: within this document through the move road, from another
    // document as a drop without the copy flag.
    const EntryClipboard taken = clipboard;
    if (taken.sourceDocumentId == m_documentId) {
        if (!m_onMoveFiles && !m_onMoveFile) return;
        clipboard = {};
        const MoveList moves = m_model.BuildMoveList(taken.keys, targetKey, true);
        if (moves.empty()) return;
        m_model.ClearSelection();
        if (m_onMoveFiles) {
            m_onMoveFiles(moves);
        } else {
            for (const auto& [parent, name, target] : moves) m_onMoveFile(parent, name, target);
        }
        return;
    }
    if (!m_onCrossDocumentDrop) return;
    clipboard = {};
    m_onCrossDocumentDrop(taken.sourceDocumentId, taken.keys, targetKey, false);
}

void FileListView::PruneClipboard()
{
    EntryClipboard& clipboard = FileListModel::Clipboard();
    if (clipboard.keys.empty() || clipboard.sourceDocumentId != m_documentId) return;
    // Keys name entries of the tree they were taken from; after a rebuild a key may belong to
    // another entry, so the clipboard keeps only those that still have their name and place.
    std::vector<uint32_t> kept;
    std::vector<HeldEntry> held;
    for (size_t i = 0; i < clipboard.keys.size(); ++i) {
        if (i < clipboard.entries.size() && m_model.StillHolds(clipboard.entries[i])) {
            kept.push_back(clipboard.keys[i]);
            held.push_back(clipboard.entries[i]);
        }
    }
    clipboard.keys = std::move(kept);
    clipboard.entries = std::move(held);
}

void FileListView::RequestNewFolder(uint32_t parent)
{
    m_newFolderParent = parent;
    m_newFolderDialog.Open("Enter name for new directory:", std::string());
}

void FileListView::RequestRename(const HeldEntry& entry)
{
    m_renameEntry = entry;
    const std::string shown = Shown(entry.name);
    m_renameDialog.Open("Enter new name for: " + shown, shown);
}

void FileListView::TriggerRename()
{
    if (const std::optional<HeldEntry> target = m_model.RenameTarget()) RequestRename(*target);
}

void FileListView::TriggerDelete()
{
    m_deleteList.clear();
    m_model.CollectSelectedEntries(m_model.Root(), m_deleteList);
    if (m_deleteList.empty()) return;
    EntryPairs pairs;
    for (const HeldEntry& entry : m_deleteList) pairs.emplace_back(entry.parent, Shown(entry.name));
    m_deleteDialog.Open(FileListModel::DeleteMessage(pairs), m_deleteList.size());
}

void FileListView::TriggerScrub()
{
    m_scrubList = m_model.ScrubEntries();
    if (m_scrubList.empty()) return;
    std::vector<HeldEntry> shown = m_scrubList;
    for (HeldEntry& entry : shown) entry.name = Shown(entry.name);
    m_scrubDialog.Open(FileListModel::ScrubMessage(shown), m_scrubList.size());
}

void FileListView::TriggerPermissions()
{
    m_permissionTargets.clear();
    for (int key : m_model.Selection()) {
        const core::FileNode* node = m_model.FindNode(static_cast<uint32_t>(key));
        if (node != nullptr) m_permissionTargets.push_back({m_model.ParentKey(*node), node->headerBlock, node->name});
    }
    if (m_permissionTargets.empty()) return;
    const core::FileNode* first = m_model.FindNode(m_permissionTargets.front().key);
    m_permissionsDialog.Open(m_permissionTargets.size() == 1 ? Shown(first->name)
                                                             : std::to_string(m_permissionTargets.size()) + " items",
                             FileListModel::PermissionBoxes(first->protection));
}

void FileListView::TriggerRestore()
{
    const std::set<int> keys = m_model.Selection();
    m_model.ClearSelection();
    if (!m_onRestoreFile) return;
    for (int key : keys) m_onRestoreFile(static_cast<uint32_t>(key));
}

void FileListView::TriggerExport()
{
    std::vector<core::FileNode> nodes = m_model.ExportNodes();
    if (!nodes.empty() && m_onExportFiles) m_onExportFiles(nodes);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

// The confirmations act only on entries that still stand as the dialog saw them: the tree may have
// been rebuilt while it was open, and a key may then name another entry.
std::string FileListView::Shown(const std::string& name) const
{
    return m_capabilities.amigaMetadata ? DisplayText(name) : name;
}

std::string FileListView::Stored(const std::string& amigaName) const
{
    return m_capabilities.amigaMetadata ? amigaName : core::AmigaTextCodec::NameToUtf8(amigaName);
}

bool FileListView::RenameHeld(const std::string& name)
{
    const std::string stored = Stored(name);
    if (!m_onRenameFile || !m_model.StillHolds(m_renameEntry) || stored == m_renameEntry.name) return false;
    m_onRenameFile(m_renameEntry.parent, m_renameEntry.key, m_renameEntry.name, stored);
    return true;
}

bool FileListView::CreateFolderHeld(const std::string& name)
{
    if (!m_onCreateDir) return false;
    m_onCreateDir(m_newFolderParent, Stored(name));
    return true;
}

bool FileListView::DeleteHeld()
{
    EntryPairs pairs;
    for (const HeldEntry& entry : m_deleteList) {
        if (m_model.StillHolds(entry)) pairs.emplace_back(entry.parent, entry.name);
    }
    m_model.ClearSelection();
    if (!m_onDeleteFiles || pairs.empty()) return false;
    m_onDeleteFiles(pairs);
    return true;
}

bool FileListView::SetPermissionsHeld(int protection)
{
    std::vector<uint32_t> keys;
    for (const HeldEntry& entry : m_permissionTargets) {
        if (m_model.StillHolds(entry)) keys.push_back(entry.key);
    }
    if (!m_onSetPermissions || keys.empty()) return false;
    m_onSetPermissions(keys, protection);
    return true;
}

bool FileListView::ScrubHeld()
{
    EntryPairs pairs;
    for (const HeldEntry& entry : m_scrubList) {
        if (m_model.StillHolds(entry)) pairs.emplace_back(entry.key, entry.name);
    }
    m_model.ClearSelection();
    if (!m_onScrubFiles || pairs.empty()) return false;
    m_onScrubFiles(pairs);
    return true;
}

void FileListView::SetTypedName(const std::string& utf8)
{
    m_renameDialog.SetTypedName(utf8);
    m_newFolderDialog.SetTypedName(utf8);
}

bool FileListView::DialogOpen() const
{
    return m_renameDialog.IsOpen() || m_newFolderDialog.IsOpen() || m_deleteDialog.IsOpen() ||
           m_permissionsDialog.IsOpen() || m_scrubDialog.IsOpen();
}

void FileListView::DrawDialogs()
{
    ImGui::PushID(Identity().c_str());
    m_shownDialog.clear();
    for (ModalDialog* dialog : std::initializer_list<ModalDialog*>{&m_renameDialog, &m_newFolderDialog, &m_deleteDialog,
                                                                   &m_permissionsDialog, &m_scrubDialog}) {
        dialog->Draw();
        // After its Draw a dialog is open only while it is shown.
        if (dialog->IsOpen()) m_shownDialog = dialog->Title();
    }
    ImGui::PopID();
}

namespace {

// amigaNames: the names are an image's (ISO 8859-1), not a host folder's (UTF-8).
void DescribeNode(const core::FileNode& node, const std::string& prefix, std::string& out, bool amigaNames)
{
    const auto shown = [amigaNames](const std::string& text) { return amigaNames ? DisplayText(text) : text; };
    const bool deletedFolder = node.headerBlock == kDeletedFilesKey && node.name == kDeletedFilesName;
    const std::string path = prefix + shown(node.name) + (node.isDirectory ? "/" : "");
    out += std::to_string(node.headerBlock) + "\t" + path + "\t";
    if (!deletedFolder) {
        char date[48];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", node.year, node.month, node.day, node.hour,
                      node.minute, node.second);
        const bool sized =
            !node.isDirectory && (node.link == core::LinkKind::None || node.link == core::LinkKind::HardFile);
        out += (sized ? std::to_string(node.size) + " B" : std::string("-")) + "\t" + ShownDataType(node) + "\t" +
               FormatFlags(static_cast<int>(node.protection)) + "\t" + date + "\t" + shown(node.comment);
    } else {
        out += "\t\t\t\t";
    }
    out += "\n";
    for (const core::FileNode& child : node.children) DescribeNode(child, path, out, amigaNames);
}

}  // namespace

std::string FileListView::DescribeRows() const
{
    const core::FileNode& root = m_model.Root();
    std::string out;
    const int current = m_currentPartition + 1;
    if (current >= 0 && current < static_cast<int>(m_partitionChoices.size())) {
        out += "partition:\t" + m_partitionChoices[static_cast<size_t>(current)].label + "\n";
    }
    if (root.name == "Root") {
        for (const core::FileNode& child : root.children) DescribeNode(child, "", out, m_capabilities.amigaMetadata);
    } else if (!root.children.empty()) {
        DescribeNode(root, "", out, m_capabilities.amigaMetadata);
    }
    return out;
}

namespace {

void CollectPaths(const core::FileNode& node, const std::string& prefix, std::map<uint32_t, std::string>& paths)
{
    const std::string path = prefix + DisplayText(node.name) + (node.isDirectory ? "/" : "");
    paths.emplace(node.headerBlock, path);
    for (const core::FileNode& child : node.children) CollectPaths(child, path, paths);
}

}  // namespace

void FileListView::ReplaceRootKeepingSelection(const core::FileNode& root)
{
    ReplaceRootKeepingSelection(core::FileNode(root));
}

namespace {

constexpr unsigned kKeptSelected = 1;
constexpr unsigned kKeptOpen = 2;
constexpr unsigned kKeptAnchor = 4;

// What each selected, opened or anchoring entry of the tree is, by id.
void CollectMarks(const core::FileNode& node, const std::set<int>& selection, const std::set<uint32_t>& open,
                  int anchor, std::unordered_map<std::string, unsigned>& marks)
{
    const int key = static_cast<int>(node.headerBlock);
    const unsigned mark = (selection.count(key) != 0 ? kKeptSelected : 0u) |
                          (open.count(node.headerBlock) != 0 ? kKeptOpen : 0u) | (anchor == key ? kKeptAnchor : 0u);
    if (mark != 0) marks[node.id.Text()] |= mark;
    for (const core::FileNode& child : node.children) CollectMarks(child, selection, open, anchor, marks);
}

}  // namespace

void FileListView::ReplaceRootKeepingSelection(core::FileNode&& root)
{
    std::unordered_map<std::string, unsigned> marks;
    if (!m_model.Selection().empty() || !m_openDirectories.empty() || m_model.Anchor() >= 0)
        CollectMarks(m_model.Root(), m_model.Selection(), m_openDirectories, m_model.Anchor(), marks);
    SetRoot(std::move(root));
    m_openDirectories.clear();
    if (marks.empty()) return;
    std::vector<const core::FileNode*> pending{&m_model.Root()};
    while (!pending.empty()) {
        const core::FileNode* node = pending.back();
        pending.pop_back();
        const auto found = marks.find(node->id.Text());
        if (found != marks.end()) {
            const int key = static_cast<int>(node->headerBlock);
            if (found->second & kKeptSelected) m_model.Select(key);
            if (found->second & kKeptOpen) m_openDirectories.insert(node->headerBlock);
            if (found->second & kKeptAnchor) m_model.SetAnchor(key);
        }
        for (const core::FileNode& child : node->children) pending.push_back(&child);
    }
}

void FileListView::ApplyChanges(const core::FileTreeChanges& changes)
{
    if (changes.Empty()) return;
    const std::vector<uint32_t> gone = m_model.ApplyChanges(changes, m_lastSortSpecs, !m_sortDirty);
    for (const uint32_t key : gone) m_openDirectories.erase(key);
    ++m_rowsGeneration;
    PruneClipboard();
}

std::string FileListView::DescribeSelection() const
{
    std::map<uint32_t, std::string> paths;
    CollectPaths(m_model.Root(), "", paths);
    std::string out;
    for (const int key : m_model.Selection()) {
        const auto found = paths.find(static_cast<uint32_t>(key));
        if (found != paths.end()) out += std::to_string(key) + "\t" + found->second + "\n";
    }
    return out;
}

}  // namespace vsl::ui
