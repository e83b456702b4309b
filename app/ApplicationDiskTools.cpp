// The disk tools of the Disk menu on the active document: the Disk Validator and the Boot Block
// Viewer windows, and installing the standard boot block. The work is BootBlockWiring's; this file
// builds the windows, hands the wiring the active document and draws the viewer once a frame.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/bootblock/BootBlockActions.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/VolumeDamage.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"
#include "emulator/BootBlockPreview.h"
#include "ui/bootblock/BootBlockView.h"
#include "ui/bootblock/BootBlockWiring.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/validation/ValidationView.h"

#include <GLFW/glfw3.h>

namespace vsl::core {

// Wires the disk tools up once, then keeps them in step with the active document frame by frame.
// The callbacks set in WireDiskTools read m_activeDocument when they are called, so a switch of
// documents needs no new wiring. DrawDiskTools tells the wiring of a changed document, feeds it,
// validates again where needed, sets the disk notices, draws the viewer and last runs or stops the
// preview machine. Installing the boot block first asks StandardBootBlockUnavailableReason, then
// renews the identification, the views and the drives of a running machine that hold the disk.
void Application::WireDiskTools()
{
    m_validationView = &m_views.Add<ui::ValidationView>(nullptr);
    m_bootBlockView = std::make_unique<ui::BootBlockView>();
    const std::filesystem::path database = m_bootBlockLibrary.Folder() / "brainfile.json";
    std::error_code ec;
    // The error_code form keeps exists() from throwing; without a database file the load is
    // skipped and the wiring goes on.
    if (std::filesystem::exists(database, ec)) m_brainFile.LoadDatabase(database.string());
    ui::BootBlockHost host;
    host.activeHandler = [this] { return ActiveAdfHandler(); };
    host.activeBootBlock = [this]() -> BootBlockInfo* {
        return m_activeDocument != nullptr ? &m_activeDocument->bootBlock : nullptr;
    };
    host.showError = [this](const std::string& message) { ShowError(message); };
    host.refreshBlockMaps = [this] { UpdateDocumentViews(m_activeDocument, true); };
    m_bootBlockWiring = std::make_unique<ui::BootBlockWiring>(m_brainFile, m_bootBlockLibrary, m_bootBlockView.get(),
                                                              &m_blockEditor, m_validationView, std::move(host));
    m_bootBlockWiring->Wire();

    // The pane callbacks below use m_bootBlockPreview without a null test, so it has to exist
    // before the pane can call one of them.
    m_bootBlockPreview = std::make_unique<BootBlockPreview>();
    ui::BootBlockPreviewPane& pane = m_bootBlockView->preview;
    pane.startPreview = [this](const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1) {
        StartBootBlockPreview(block0, block1);
    };
    pane.stopPreview = [this] { StopBootBlockPreview(); };
    pane.setPreviewModel = [this](int32_t index) { m_bootBlockPreview->SetModelIndex(index); };
    pane.sendPreviewKey = [this](bool pressed, int32_t key) { m_bootBlockPreview->SendKey(pressed, key); };
    pane.setPreviewMouse = [this](int16_t dx, int16_t dy, bool left, bool right, bool middle) {
        m_bootBlockPreview->SetMouseState(dx, dy, left, right, middle);
    };
    pane.getPreviewFrame = [this] {
        ui::BootBlockPreviewPane::Frame frame;
        // A stopped machine gives the default frame. A running one whose texture id is still 0
        // reports its aspect ratio with hasPicture false.
        if (!m_bootBlockPreview->IsRunning()) return frame;
        frame.texture = m_bootBlockPreview->TextureId();
        frame.aspect = m_bootBlockPreview->AspectRatio();
        frame.hasPicture = frame.texture != 0;
        return frame;
    };
    pane.setHostCursorCaptured = [this](bool captured) {
        // GLFW's disabled mode hides the pointer and locks it to the window, so mouse movement is
        // reported without stopping at the screen's edge.
        if (m_window != nullptr)
            glfwSetInputMode(m_window, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    };
    for (const AmigaModelInfo& model : GetAllAmigaModels()) pane.previewModelNames.emplace_back(model.description);
}

bool Application::StartBootBlockPreview(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    if (!m_bootBlockPreview) return false;
    // The ROM folder and the audio output are borrowed from the main emulator view, and are handed
    // over before Start so that the machine comes up with them.
    if (m_emulatorView) {
        m_bootBlockPreview->SetSystemDirectory(m_emulatorView->GetRomDirectory());
        m_bootBlockPreview->SetAudioOutput(m_emulatorView->GetEmulator().GetAudioOutput());
    }
    const bool started = m_bootBlockPreview->Start(block0, block1);
    // The pane was activated in the hope of a machine; after a failed start it is put back, or
    // UpdateBootBlockPreview would go on ticking for it.
    if (!started && m_bootBlockView) m_bootBlockView->preview.Deactivate();
    return started;
}

void Application::StopBootBlockPreview()
{
    if (m_bootBlockPreview) m_bootBlockPreview->Stop();
}

void Application::DestroyBootBlockPreview()
{
    if (m_bootBlockPreview) m_bootBlockPreview->Destroy();
}

bool Application::IsBootBlockPreviewShown() const
{
    return m_bootBlockPreview && m_bootBlockPreview->IsRunning() && m_bootBlockView && m_bootBlockView->IsOpen() &&
           m_bootBlockView->PreviewTabShown();
}

// While the window is open and the pane active, Tick is called even when another tab is in front,
// with run false; focus counts only together with run. Otherwise the mouse is released, a running
// machine stopped and the pane deactivated.
void Application::UpdateBootBlockPreview()
{
    if (!m_bootBlockPreview || !m_bootBlockPreview->HasEmulator() || !m_bootBlockView) return;
    ui::BootBlockView& view = *m_bootBlockView;
    if (view.IsOpen() && view.preview.IsActive()) {
        const bool run = view.PreviewTabShown();
        m_bootBlockPreview->Tick(run, run && view.PreviewFocused());
        return;
    }
    view.ReleasePreviewMouse();
    // Closing the window stops the machine; the reopened tab offers Run again.
    if (m_bootBlockPreview->IsRunning()) StopBootBlockPreview();
    view.preview.Deactivate();
}

void Application::DrawDiskTools()
{
    if (!m_bootBlockWiring) return;
    // Id 0 stands for no active document, both here and in m_validatedDocument.
    const uint32_t active = m_activeDocument != nullptr ? m_activeDocument->id : 0;
    if (active != m_diskToolsDocument) {
        m_diskToolsDocument = active;
        m_bootBlockWiring->ActiveDocumentChanged();
    }
    m_bootBlockWiring->Feed();
    // The validator shows the active disk's findings: opened over another disk's, it validates again.
    if (m_validationView->IsOpen() && m_validatedDocument != active && ActiveAdfHandler() != nullptr) {
        m_validatedDocument = active;
        m_bootBlockWiring->ValidateDisk();
    }
    // Forgetting the id on close makes the next opening validate again. With disk 5 active, the
    // first open frame sees 0 != 5, validates and stores 5; later frames see 5 == 5 and leave the
    // findings alone.
    if (!m_validationView->IsOpen()) m_validatedDocument = 0;
    UpdateDiskNotices();
    m_bootBlockView->Draw();
    UpdateBootBlockPreview();
}

void Application::UpdateDiskNotices()
{
    for (const auto& document : m_documentService.Documents()) {
        ui::FileListView* list = FileListOf(document->id);
        if (document->kind != DocumentKind::DiskImage || list == nullptr || !document->adf.GetVolume()) continue;
        // Made again when the rows change, and when the image changed under them (a block mended by
        // hand, a revert): the volume's own faults are read from its blocks as they are now.
        const std::pair<uint64_t, uint64_t> generation{list->RowsGeneration(), document->adf.ContentGeneration()};
        // try_emplace leaves an existing entry untouched, so seen holds either the old pair or the
        // one just added. A new document passes straight on; a known one is skipped while both
        // numbers are unchanged.
        auto [seen, added] = m_noticeGenerations.try_emplace(document->id, generation);
        if (!added && seen->second == generation) continue;
        seen->second = generation;
        const uint32_t id = document->id;
        std::string text = VolumeDamage::Summary(*document->adf.GetVolume(), list->Root());
        if (!text.empty() && m_guestWrittenDocuments.count(id)) {
            const std::string note = VolumeDamage::MachineWriteNote(*document->adf.GetVolume(), list->Root());
            if (!note.empty()) {
                text += " " + note;
                // The log line is written only when the text differs from the notice now shown, so
                // working it out again with the same result does not repeat the warning.
                if (text != list->DiskNotice())
                    Logger::Log(LogLevel::Warning, "'{}': {}", document->DisplayName(), note);
            }
        }
        // The action keeps the id, not the pointer: the document may be closed by the time the
        // notice is clicked, and the lookup then gives null.
        list->SetDiskNotice(std::move(text), [this, id] {
            if (DiskDocument* target = FindDocumentById(id)) SwitchActiveDocument(target);
            if (m_validationView) m_validationView->Open();
        });
    }
}

void Application::ShowBootBlockViewer()
{
    if (!m_bootBlockWiring) return;
    m_bootBlockWiring->ShowViewer();
    const std::string name = m_activeDocument != nullptr ? m_activeDocument->DisplayName() : std::string();
    const BootBlockInfo* info = m_activeDocument != nullptr ? &m_activeDocument->bootBlock : nullptr;
    Logger::Log(LogLevel::Info, "Boot Block Viewer opened on '{}': {}", name,
                info != nullptr && !info->name.empty() ? info->name : std::string("unknown boot block"));
}

// An empty string means the boot block can be installed. The checks run from the outside in: the
// handler and its mount are tested before blocks are counted or read.
std::string Application::StandardBootBlockUnavailableReason()
{
    AdfHandler* handler = ActiveAdfHandler();
    if (handler == nullptr || !handler->IsMounted()) return "No disk is currently loaded.";
    if (handler->IsPartitionedDevice() || handler->GetTotalBlocks() > 3520)
        return "Only floppy images have a boot block.";
    if (handler->IsWriteProtected()) return "The image is write-protected: unlock it (the lock beside its files).";
    const std::vector<uint8_t> block0 = handler->ReadBlock(0);
    // Half the block count is where AmigaDOS keeps a floppy's root block: 1760 blocks give 880. An
    // empty result means no standard boot block fits what block 0 holds.
    if (StandardBootBlockFor(block0, handler->GetTotalBlocks() / 2).empty())
        return "The disk is not formatted for AmigaDOS, so it cannot be made bootable.";
    return {};
}

void Application::InstallStandardBootBlock()
{
    const std::string reason = StandardBootBlockUnavailableReason();
    if (!reason.empty()) {
        ShowError(reason);
        return;
    }
    std::string error;
    if (!BootBlockActions::InstallStandard(ActiveAdfHandler(), error)) {
        ShowError(error);
        return;
    }
    if (m_bootBlockWiring) m_bootBlockWiring->IdentifyActiveDocument();
    UpdateDocumentViews(m_activeDocument, true);
    Logger::Log(LogLevel::Info, "Standard boot block installed onto the active disk.");
    // A running machine's drive holding the disk takes it again with its new boot block, so that the
    // next reset boots it (the drive would otherwise keep the disk as it went in).
    if (!m_emulatorView || !m_emulatorView->IsRunning() || m_activeDocument == nullptr) return;
    const uint32_t id = m_activeDocument->id;
    for (int drive = 0; drive < 4; ++drive) {
        const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
        // The loop goes on after a match, so each of the four drives that holds the document gets
        // it again.
        if (!state.hasDisk || state.documentId != id) continue;
        MountDocumentToDrive(drive, id);
        Logger::Log(LogLevel::Info, "DF{} takes the disk again with its new boot block; a reset boots it.", drive);
    }
}

}  // namespace vsl::core
