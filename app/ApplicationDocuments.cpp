// The application's documents: opening files as documents (with their conversion to ADF bytes and
// the hard-disk road), finalising, switching and refreshing them, saving and closing them.

#include "app/Application.h"

#include "app/services/Logger.h"
#include "core/disk/content/HunkParser.h"
#include "core/disk/import/CapsImageLoader.h"
#include "core/disk/import/DmsConverter.h"
#include "core/disk/import/ExtAdfConverter.h"
#include "core/disk/import/HardfileInspector.h"
#include "core/disk/import/IpfConverter.h"
#include "core/disk/import/ScpConverter.h"
#include "core/disk/import/ZipUtils.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/FileDialog.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace vsl::core {

namespace {

namespace fs = std::filesystem;

// Whole files are read into memory; nothing a disk document can hold is larger than this.
constexpr uint64_t kMaxDocumentFileBytes = 0x40000000;  // 1 GiB

std::string LowerExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

bool BeginsWith(const std::vector<uint8_t>& data, std::initializer_list<uint8_t> magic, size_t minimum)
{
    if (data.size() < minimum || data.size() < magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), data.begin());
}

std::string FileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

// Reads a whole file; false with the reason logged in the program's words.
bool ReadDocumentFile(const std::string& path, std::vector<uint8_t>& bytes, HostFileInfo* host = nullptr,
                      std::string* why = nullptr)
{
    std::string error;
    if (ReadRegularFile(fs::path(path), kMaxDocumentFileBytes, bytes, host, error)) return true;
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec))
        Logger::Log(LogLevel::Error, "Failed to open file: {}", path);
    else
        Logger::Log(LogLevel::Error, "Failed to read file: {}", error);
    if (why != nullptr) *why = error;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversion

Application::BootableDiskBuilder& Application::BootableAdfBuilder()
{
    static BootableDiskBuilder builder;
    return builder;
}

std::optional<std::vector<uint8_t>> Application::ConvertToAdfBytes(std::vector<uint8_t> data,
                                                                   const std::string& fileName, std::string kindHint,
                                                                   bool& isExecutable, AdfDecodeInfo* info, int depth,
                                                                   CancelToken* cancel)
{
    isExecutable = false;
    AdfDecodeInfo scratch;
    AdfDecodeInfo& decode = info != nullptr ? *info : scratch;
    if (depth == 0 || info == nullptr)
        decode = AdfDecodeInfo{};
    else
        decode.kind = 0;
    const std::string name = Lowered(fileName);

    if (kindHint == "executable" || BeginsWith(data, {0x00, 0x00, 0x03, 0xF3}, 4)) {
        decode.kind = 3;
        std::vector<uint8_t> disk;
        if (BootableAdfBuilder()) disk = BootableAdfBuilder()(data, fileName);
        if (disk.empty()) {
            Logger::Log(LogLevel::Error, "Download: failed to create bootable ADF from executable '{}'", fileName);
            return std::nullopt;
        }
        isExecutable = true;
        return disk;
    }
    if (EndsWith(name, ".dms") || BeginsWith(data, {'D', 'M', 'S', '!'}, 5)) {
        decode.kind = 1;
        Logger::Log(LogLevel::Info, "Decompressing DMS data buffer ({} bytes) to memory buffer", data.size());
        int code = 0;
        std::string reason;
        auto disk = DmsConverter::Convert(data, code, reason, cancel);
        if (!disk) {
            Logger::Log(LogLevel::Error, "DMS decompression failed with error code: {} ({})", code, reason);
            Logger::Log(LogLevel::Error, "Download: failed to decompress DMS file '{}'", fileName);
        }
        return disk;
    }
    if (EndsWith(name, ".ipf") || BeginsWith(data, {'C', 'A', 'P', 'S'}, 5)) {
        decode.kind = 4;
        decode.sourceBytes = data;
        std::vector<IpfTrackInfo> tracks;
        // The plug-in loader is one object for the whole process and takes one caller at a time.
        static std::mutex ipfLock;
        std::unique_lock<std::mutex> lock(ipfLock);
        auto disk = IpfConverter::ConvertToBuffer(data, &tracks);
        if (!disk) {
            Logger::Log(LogLevel::Error, "Failed to decode IPF file '{}': {}", fileName,
                        CapsImageLoader::Instance().LastError());
            return std::nullopt;
        }
        decode.tracks = std::move(tracks);
        return disk;
    }
    if (ScpConverter::IsScp(data)) {
        decode.kind = 6;
        decode.sourceBytes = data;
        std::vector<IpfTrackInfo> tracks;
        auto disk = ScpConverter::ConvertToBuffer(data, &tracks);
        if (!disk) {
            Logger::Log(LogLevel::Error, "Failed to decode SuperCard Pro image '{}'", fileName);
            return std::nullopt;
        }
        decode.tracks = std::move(tracks);
        return disk;
    }
    if (EndsWith(name, ".zip") || BeginsWith(data, {'P', 'K', 0x03, 0x04}, 4)) {
        decode.kind = 2;
        if (depth > 0) {
            Logger::Log(LogLevel::Error, "Refusing to open a ZIP nested inside '{}'", fileName);
            return std::nullopt;
        }
        std::vector<uint8_t> inner;
        std::string entryName;
        std::string error;
        if (!ExtractFromZipBuffer(data, ZipPayload::AnyImage, inner, entryName, error)) {
            Logger::Log(LogLevel::Error, "Failed to extract a disk image from ZIP '{}': {}", fileName, error);
            return std::nullopt;
        }
        Logger::Log(LogLevel::Info, "Extracted {} from ZIP", entryName);
        data.clear();
        data.shrink_to_fit();
        auto disk = ConvertToAdfBytes(std::move(inner), entryName, "", isExecutable, &decode, 1, cancel);
        if (decode.kind == 0) decode.kind = 2;
        decode.zipEntryName = entryName;
        return disk;
    }
    if (ExtAdfConverter::IsExtAdf(data)) {
        decode.kind = 5;
        decode.sourceBytes = data;
        std::vector<IpfTrackInfo> tracks;
        auto disk = ExtAdfConverter::ConvertToBuffer(data, &tracks);
        if (!disk) {
            Logger::Log(LogLevel::Error, "Failed to decode extended ADF (UAE-1ADF) '{}'", fileName);
            return std::nullopt;
        }
        decode.tracks = std::move(tracks);
        return disk;
    }
    return data;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool Application::LoadAdf(const std::string& path)
{
    return LoadAdfImpl(path, false, true, true);
}

Application::PreparedImage Application::PrepareImage(const std::string& path, CancelToken* cancel)
{
    PreparedImage prepared;
    prepared.path = path;
    std::vector<uint8_t> data;
    if (!ReadDocumentFile(path, data, &prepared.host, &prepared.readError)) {
        prepared.readFailed = true;
        return prepared;
    }
    prepared.bytes =
        ConvertToAdfBytes(std::move(data), FileNameOf(path), "", prepared.isExecutable, &prepared.decode, 0, cancel);
    return prepared;
}

void Application::OpenImage(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    // Only floppy-sized images are read in the background; the other roads decide at once.
    const bool diskImage = ext != ".visl" && ext != ".cue" && ext != ".ccd" && ext != ".mds" && ext != ".nrg" &&
                           ext != ".chd" && ext != ".iso" && ext != ".7z" && ext != ".lha" && ext != ".lzh" &&
                           ext != ".lzx" && ext != ".slave" && ext != ".hdf" && ext != ".hdz";
    std::error_code ec;
    if (!diskImage || fs::is_directory(fs::path(path), ec)) {
        LoadAdf(path);
        return;
    }
    m_tasks.Post<PreparedImage>(
        "open " + path, [path](CancelToken& token) { return PrepareImage(path, &token); },
        [this](PreparedImage prepared) {
            const std::string preparedPath = prepared.path;
            m_preparedImage = std::move(prepared);
            LoadAdf(preparedPath);
            m_preparedImage.reset();
        });
}

bool Application::LoadDocumentExternal(const std::string& path, bool force, bool reloadIfOpen)
{
    std::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) return OpenHostDirectoryDocument(path, true, std::nullopt, std::string());
    return LoadAdfImpl(path, force, false, reloadIfOpen);
}

bool Application::LoadAdfImpl(const std::string& path, bool force, bool interactive, bool reloadIfOpen)
{
    std::error_code folderError;
    if (fs::is_directory(fs::path(path), folderError)) return OpenHostDirectoryDocument(path, true, std::nullopt, "");
    const std::string ext = LowerExtension(path);
    if (ext == ".visl") {
        Logger::Log(LogLevel::Error, "Session: {}", "sessions cannot be opened in this build");
        if (interactive) ShowError("Could not open the session: sessions cannot be opened in this build.");
        return false;
    }
    if (ext == ".cue" || ext == ".ccd" || ext == ".mds" || ext == ".nrg" || ext == ".chd" || ext == ".iso" ||
        ext == ".7z") {
        const std::string error = "there is no emulated machine with a CD drive in this build";
        Logger::Log(LogLevel::Error, "CD: {}", error);
        if (interactive) ShowError("Could not insert the disc: " + error);
        return false;
    }
    if (ext == ".lha" || ext == ".lzh" || ext == ".lzx" || ext == ".slave") {
        const std::string error = "there is no emulated machine in this build";
        Logger::Log(LogLevel::Error, "WHDLoad: {}", error);
        if (interactive) ShowError("Could not launch WHDLoad: " + error);
        return false;
    }

    DiskDocument* found = nullptr;
    for (const auto& document : m_documents) {
        if (document->path == path) {
            found = document.get();
            break;
        }
    }
    if (found != nullptr && !reloadIfOpen) {
        Logger::Log(LogLevel::Info, "Document already open: {}", path);
        SwitchActiveDocument(found);
        if (found->fileList) found->fileList->m_focusRequested = true;
        return true;
    }

    DiskDocument* target = found != nullptr ? found : (interactive ? nullptr : m_activeDocument);
    if (target != nullptr && target->kind == DocumentKind::DiskImage && target->HasUnsavedChanges() && !force) {
        if (!interactive) {
            Logger::Log(LogLevel::Info,
                        "Load refused: active document '{}' has unsaved changes (pass force to replace)", target->path);
            return false;
        }
        const std::string name = target->path.empty() ? std::string() : FileNameOf(target->path);
        const uint32_t targetId = target->id;
        m_unsavedChangesDialog.Enqueue(
            name, [this, targetId] { return SaveDocument(targetId); },
            [this, path, targetId] {
                if (LoadAdfInternal(path)) QueueCloseDocument(FindDocumentById(targetId));
            },
            [this, name] {
                ShowError(name.empty()
                              ? "Load failed: the current document has unsaved changes that were not saved."
                              : fmt::format("Load failed: '{}' has unsaved changes that were not saved.", name));
            });
        return true;
    }

    const bool ok = LoadAdfInternal(path);
    if (target != nullptr && ok) QueueCloseDocument(target);
    return ok;
}

std::unique_ptr<DiskDocument> Application::MakeDocument()
{
    auto document = std::make_unique<DiskDocument>();
    document->id = m_nextDocumentId++;
    // Every new file list joins the Documents panel, which always exists.
    document->dockId = ui::PanelDocking::kDocumentsPanelId;
    document->fileList = std::make_unique<ui::FileListView>();
    document->fileList->m_documentId = document->id;
    document->fileList->m_requestedDockId = document->dockId;
    return document;
}

bool Application::LoadAdfInternal(const std::string& path)
{
    Logger::Log(LogLevel::Info, "Loading {}...", path);

    std::unique_ptr<DiskDocument> document = MakeDocument();

    const std::string ext = LowerExtension(path);
    if (ext == ".hdf" || ext == ".hdz") return LoadHardfileDocument(std::move(document), path, ext == ".hdz");

    // A background read of this path hands its result over; otherwise the file is read now.
    PreparedImage prepared;
    if (m_preparedImage && m_preparedImage->path == path) {
        prepared = std::move(*m_preparedImage);
        m_preparedImage.reset();
    } else {
        prepared = PrepareImage(path, nullptr);
    }
    if (prepared.readFailed) {
        ShowError(prepared.readError);
        return false;
    }
    AdfDecodeInfo& decode = prepared.decode;
    std::optional<std::vector<uint8_t>>& bytes = prepared.bytes;
    if (!bytes) {
        Logger::Log(LogLevel::Error, "Not a recognized Amiga file format: {}", path);
        ShowError("Not a recognized Amiga file format (expected HUNK executable or ADF/extended-ADF/DMS/IPF/SCP/ZIP "
                  "disk image).");
        return false;
    }
    // Less than one block is no disk, whatever the device layer would make of it.
    if (bytes->size() < 512 || !document->adf.Mount(std::move(*bytes))) {
        Logger::Log(LogLevel::Error, "Failed to mount ADF: {}", path);
        ShowError(fmt::format("Could not open '{}': it holds no disk image this program can read.", FileNameOf(path)));
        return false;
    }

    document->path = path;
    if (decode.kind == 0 && decode.zipEntryName.empty()) document->adf.AttachHostFile(path, prepared.host);
    if (!decode.zipEntryName.empty()) {
        document->zipPath = path;
        document->zipEntryName = decode.zipEntryName;
    }
    switch (decode.kind) {
    case 1:
        document->dmsPath = path;
        Logger::Log(LogLevel::Info, "Loaded disk from DMS: {}", path);
        break;
    case 2: Logger::Log(LogLevel::Info, "Loaded disk from ZIP: {} [{}]", path, decode.zipEntryName); break;
    case 3: document->executablePath = path; break;
    case 4:
    case 5:
    case 6:
        (decode.kind == 4 ? document->ipfPath : decode.kind == 5 ? document->extAdfPath : document->scpPath) = path;
        document->trackInfo = std::move(decode.tracks);
        document->sourceImageBytes = std::move(decode.sourceBytes);
        if (decode.kind == 4)
            Logger::Log(LogLevel::Info, "Loaded disk from IPF: {}", path);
        else if (decode.kind == 5)
            Logger::Log(LogLevel::Info, "Loaded disk from extended ADF (UAE-1ADF): {}", path);
        else
            Logger::Log(LogLevel::Info, "Loaded disk from SuperCard Pro flux image: {}", path);
        break;
    default: break;
    }

    m_userPreferences.AddRecentFile(path);
    DiskDocument* added = document.get();
    FinalizeMountedDocument(added);
    m_documents.push_back(std::move(document));
    m_panelDocking.Join(added->fileList->Identity(), added->dockId);
    SwitchActiveDocument(added);
    UpdateDocumentViews(added, false);
    return true;
}

bool Application::LoadHardfileDocument(std::unique_ptr<DiskDocument> document, const std::string& path, bool compressed)
{
    std::vector<uint8_t> bytes;
    HostFileInfo host;
    if (compressed) {
        std::string error;
        const int result = HardfileInspector::Gunzip(path, kMaxDocumentFileBytes, bytes, error);
        if (result == HardfileInspector::kGunzipTooLarge) {
            ShowError("This hardfile decompresses to more than 1 GB, too large to open as a document. It can still be "
                      "mounted on DH0/DH1.");
            return false;
        }
        if (result == HardfileInspector::kGunzipDamaged) {
            ShowError(fmt::format("The compressed hardfile is damaged: {}", error));
            return false;
        }
        if (result == HardfileInspector::kGunzipCannotOpen) {
            ShowError(fmt::format("Cannot open the compressed hardfile '{}'.", path));
            return false;
        }
    } else {
        std::error_code ec;
        const uintmax_t size = fs::file_size(fs::path(path), ec);
        if (ec) {
            Logger::Log(LogLevel::Error, "Failed to open file: {}", path);
            return false;
        }
        if (size > kMaxDocumentFileBytes) {
            ShowError(fmt::format("'{}' is {:.0f} MB, too large to open as a document (the limit is 1024 MB). It can "
                                  "still be mounted on DH0/DH1 in the Hard Drives window.",
                                  FileNameOf(path), static_cast<double>(size) / 1048576.0));
            return false;
        }
        if (!ReadDocumentFile(path, bytes, &host)) return false;
    }
    if (bytes.size() < 512) {
        ShowError("The hardfile is smaller than one block.");
        return false;
    }
    if (!document->adf.Mount(std::move(bytes))) {
        Logger::Log(LogLevel::Error, "Failed to mount hardfile: {}", path);
        return false;
    }
    document->path = path;
    if (compressed)
        document->hdzPath = path;
    else
        document->adf.AttachHostFile(path, host);
    Logger::Log(LogLevel::Info, "Loaded hardfile {} ({} partition(s))", path, document->adf.GetPartitions().size());
    m_userPreferences.AddRecentFile(path);
    DiskDocument* added = document.get();
    FinalizeMountedDocument(added);
    if (compressed) {
        // A compressed image cannot be written back; Save goes to Save As.
        added->adf.SetWriteProtected(true);
        ApplyDocumentWriteProtection(added);
    }
    RefreshPartitionChoices(added);
    m_documents.push_back(std::move(document));
    m_panelDocking.Join(added->fileList->Identity(), added->dockId);
    SwitchActiveDocument(added);
    UpdateDocumentViews(added, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Partitions and the hard-disk lock

void Application::RefreshPartitionChoices(DiskDocument* document)
{
    if (document == nullptr || !document->fileList) return;
    ui::FileListView& list = *document->fileList;
    list.m_partitionChoices.clear();
    if (document->kind != DocumentKind::DiskImage || !document->adf.IsPartitionedDevice()) {
        list.m_currentPartition = 0;
        return;
    }
    list.m_partitionChoices.push_back(
        {fmt::format("Whole image ({} blocks, raw)", document->adf.GetImageContent().size() / 512), true});
    for (const AdfHandler::PartitionInfo& partition : document->adf.GetPartitions()) {
        const double megabytes =
            static_cast<double>(uint64_t{partition.lastBlock} - partition.firstBlock + 1) * 512.0 / 1048576.0;
        list.m_partitionChoices.push_back(
            {fmt::format("{}  {}  {:.1f} MB  (blocks {}-{})", partition.name, partition.dosType, megabytes,
                         partition.firstBlock, partition.lastBlock),
             partition.isDos});
    }
    list.m_currentPartition = document->adf.GetSelectedPartition();
}

void Application::SelectDocumentPartition(DiskDocument* document, int index)
{
    if (document == nullptr || document->kind != DocumentKind::DiskImage || !document->adf.IsPartitionedDevice()) {
        return;
    }
    if (!document->adf.SelectPartition(index) && index >= 0) {
        const auto partitions = document->adf.GetPartitions();
        const std::string name = static_cast<size_t>(index) < partitions.size()
                                     ? partitions[static_cast<size_t>(index)].name
                                     : std::to_string(index);
        ShowError(fmt::format("Partition {} has no filesystem the disk manager can read. Showing the whole image as "
                              "raw blocks instead.",
                              name));
    }
    document->lastHexViewBlock = 0;
    RefreshPartitionChoices(document);
    UpdateDocumentViews(document, false);
}

void Application::UpdateHardfileDocumentRuntime(DiskDocument* document, DiskInfo& info)
{
    if (document == nullptr) return;
    const HardDriveMounts mounts = hardDriveMounts ? hardDriveMounts() : HardDriveMounts{};
    if (mounts.generation != document->seenLaunchKey || mounts.running != document->seenRunning ||
        document->path != document->seenPath) {
        document->seenLaunchKey = mounts.generation;
        document->seenRunning = mounts.running;
        document->seenPath = document->path;
        document->inEmulator = false;
        document->emulatorReadWrite = false;
        document->runtimeStatus.clear();
        document->lockMessage.clear();
        if (mounts.running && !document->path.empty()) {
            for (int unit = 0; unit < 2; ++unit) {
                const HardDriveUnitState& state = mounts.units[unit];
                std::error_code ec;
                if (!state.present || !state.hardfile ||
                    !fs::equivalent(fs::path(state.hostPath), fs::path(document->path), ec) || ec) {
                    continue;
                }
                const std::string device = unit == 0 ? "DH0" : "DH1";
                document->inEmulator = true;
                document->hardDrive = unit;
                document->emulatorReadWrite = !state.readOnly;
                document->runtimeStatus =
                    fmt::format("{}: in the emulator, {}", device, state.readOnly ? "read-only" : "read-write");
                if (!state.readOnly) {
                    document->lockMessage = fmt::format(
                        "Locked while the emulator has this hardfile read-write on {}. Stop the machine or mount it "
                        "read-only to edit it here; reopen the document to see the guest's changes.",
                        device);
                }
                break;
            }
        }
        if (document->fileList) document->fileList->m_writeProtectLockReason = document->lockMessage;
    }
    if (document->inEmulator) {
        const HardDriveUnitState& state = mounts.units[document->hardDrive == 0 ? 0 : 1];
        info.readCount = state.reads;
        info.writeCount = state.writes;
        info.activity = state.activity;
        info.runtimeStatus = document->runtimeStatus;
    }
    if (document->inEmulator && document->emulatorReadWrite) {
        if (!document->emulatorLockApplied) {
            document->savedWriteProtect = document->adf.IsWriteProtected();
            document->emulatorLockApplied = true;
            document->adf.SetWriteProtected(true);
            ApplyDocumentWriteProtection(document);
            Logger::Log(LogLevel::Info, "'{}' is locked while the emulator has it read-write on {}", document->path,
                        document->hardDrive == 0 ? "DH0" : "DH1");
        }
        return;
    }
    if (document->emulatorLockApplied) {
        document->adf.SetWriteProtected(document->savedWriteProtect);
        document->emulatorLockApplied = false;
        // The guest may have written the file: this copy is older than the file from now on.
        document->guestMayHaveWritten = true;
        ApplyDocumentWriteProtection(document);
    }
}

// ---------------------------------------------------------------------------------------------
// Finalising, switching, refreshing

void Application::FinalizeMountedDocument(DiskDocument* document)
{
    if (document == nullptr) return;
    // A file the host lets us read but not write opens write-protected; Save refuses it with a sentence.
    document->adf.SetWriteProtected(m_userPreferences.prefs.openImagesWriteProtected ||
                                    document->adf.IsHostFileWriteProtected());
    AttachFileOperations(document);
    SetupDocumentCallbacks(document);
    ApplyDocumentWriteProtection(document);
}

void Application::SetupDocumentCallbacks(DiskDocument* document)
{
    if (document == nullptr || !document->fileList) return;
    ui::FileListView& list = *document->fileList;
    const uint32_t id = document->id;
    list.SetOnClose([this, id](uint32_t) { RequestCloseDocument(id); });
    list.SetOnToggleWriteProtect([this](uint32_t documentId, bool on) { SetDocumentWriteProtected(documentId, on); });
    list.m_onPartitionSelected = [this, id](uint32_t, int partition) {
        SelectDocumentPartition(FindDocumentById(id), partition);
    };
    m_documentViewers.Attach(*document, [this, id] {
        if (DiskDocument* saved = FindDocumentById(id)) UpdateDocumentViews(saved, true);
    });
    SetupFileListActions(document);
}

void Application::RequestCloseDocument(uint32_t id)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return;
    if (document != m_activeDocument) SwitchActiveDocument(document);
    if (document->kind == DocumentKind::DiskImage && document->HasUnsavedChanges()) {
        m_unsavedChangesDialog.Enqueue(
            FileNameOf(document->path), [this, id] { return SaveDocument(id); },
            [this, id] { QueueCloseDocument(FindDocumentById(id)); }, nullptr);
        return;
    }
    QueueCloseDocument(document);
}

AdfHandler* Application::ActiveAdfHandler()
{
    if (m_activeDocument == nullptr || m_activeDocument->kind != DocumentKind::DiskImage) return nullptr;
    return &m_activeDocument->adf;
}

void Application::SwitchActiveDocument(DiskDocument* document)
{
    if (document == m_activeDocument) return;
    if (m_activeDocument != nullptr) m_activeDocument->lastHexViewBlock = m_blockEditor.GetCurrentBlock();
    m_activeDocument = document;
    ShowActiveDocumentInMaps();
    ui::BlockEditorWiring::ShowDocument(m_blockEditor, ActiveAdfHandler(),
                                        document != nullptr ? document->lastHexViewBlock : 0);
    if (document != nullptr && document->fileList) {
        const std::string identity = document->fileList->Identity();
        const uint32_t panel = m_panelDocking.PanelOf(identity);
        if (panel != 0) m_panelDocking.Select(panel, identity);
    }
}

void Application::SwitchActiveDocumentById(uint32_t id)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return;
    SwitchActiveDocument(document);
    if (document->fileList) document->fileList->m_focusRequested = true;
}

void Application::UpdateDocumentViews(DiskDocument* document, bool keepBlock)
{
    if (document == nullptr) return;
    if (document == m_activeDocument) ShowActiveDocumentInMaps();
    if (document == m_activeDocument && ActiveAdfHandler() != nullptr && document->adf.IsMounted())
        ui::BlockEditorWiring::ReloadDocument(m_blockEditor, document->adf, keepBlock, document->lastHexViewBlock);
    if (!document->fileList) return;
    ui::FileListView& list = *document->fileList;
    if (!document->path.empty()) list.SetFilename(FileNameOf(document->path));
    FileNode tree = document->adf.GetFileTree();
    PopulateDataTypes(document, tree);
    std::vector<FileNode> deleted = document->adf.GetDeletedFiles();
    for (FileNode& entry : deleted) PopulateDataTypes(document, entry);
    if (!deleted.empty()) {
        FileNode folder;
        folder.name = ui::kDeletedFilesName;
        folder.isDirectory = true;
        folder.isDeleted = true;
        folder.headerBlock = ui::kDeletedFilesKey;
        folder.parentBlock = 0;
        folder.children = std::move(deleted);
        tree.children.push_back(std::move(folder));
    }
    list.SetRoot(tree);
}

void Application::PopulateDataTypes(DiskDocument* document, FileNode& node)
{
    if (!node.isDirectory && node.size > 0) {
        const std::string content = document->adf.ReadFileContent(node.headerBlock);
        if (!content.empty()) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
            const DataTypeResult type =
                m_dataTypes.Identify(std::span<const uint8_t>(bytes, std::min<size_t>(content.size(), 2048)));
            if (!type.name.empty()) {
                node.dataType = type.name;
                node.dataTypeGroup = type.group;
                if (type.group == "Executable") {
                    switch (HunkParser::DetectResidentType(std::vector<uint8_t>(bytes, bytes + content.size()))) {
                    case ResidentType::Device: node.dataType = "Amiga Device"; break;
                    case ResidentType::Handler: node.dataType = "Amiga Handler"; break;
                    case ResidentType::Resource: node.dataType = "Amiga Resource"; break;
                    case ResidentType::Library: node.dataType = "Amiga Library"; break;
                    default: break;
                    }
                }
            }
        }
    }
    for (FileNode& child : node.children) PopulateDataTypes(document, child);
}

void Application::ApplyDocumentWriteProtection(DiskDocument* document)
{
    if (document == nullptr || document->kind == DocumentKind::HostDirectory) return;
    const bool wp = document->adf.IsWriteProtected();
    if (document == m_activeDocument) m_blockEditor.SetReadOnly(wp);
    if (document->fileList) {
        DocumentCapabilities& caps = document->fileList->m_capabilities;
        caps.canRead = true;
        caps.canImport = !wp;
        caps.canCreateFolder = !wp;
        caps.canRename = !wp;
        caps.canDelete = !wp;
        caps.amigaMetadata = true;
        caps.canExportEntries = true;
        caps.canViewEntries = true;
        caps.canEditOutsideMachine = !(document->inEmulator && document->emulatorReadWrite);
        caps.canWrite = !wp;
        document->fileList->m_writeProtected = wp;
    }
}

void Application::SetDocumentWriteProtected(uint32_t id, bool writeProtected)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr || document->kind != DocumentKind::DiskImage) return;
    document->adf.SetWriteProtected(writeProtected);
    ApplyDocumentWriteProtection(document);
    // One document in two drives stays protected alike in both.
    if (m_emulatorView) {
        for (int drive = 0; drive < 4; ++drive) {
            const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
            if (state.hasDisk && state.documentId == id && state.writeProtected != writeProtected)
                m_emulatorView->SetDriveWriteProtect(drive, writeProtected);
        }
    }
    Logger::Log(LogLevel::Info, "Image '{}' is now {}", document->path.empty() ? "Untitled" : document->path,
                writeProtected ? "write-protected" : "writable");
}

// ---------------------------------------------------------------------------------------------
// Saving

bool Application::SaveDocument(uint32_t id)
{
    DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return true;  // closed meanwhile: nothing left to save
    DiskDocument* previous = m_activeDocument;
    m_activeDocument = document;
    const bool saved = SaveAdf();
    // The previous document may have been closed by the save's own prompts; only put back a live one.
    bool previousAlive = false;
    for (const auto& d : m_documents) previousAlive = previousAlive || d.get() == previous;
    m_activeDocument = previousAlive ? previous : m_activeDocument;
    return saved;
}

bool Application::SaveAdf()
{
    DiskDocument* document = m_activeDocument;
    if (document == nullptr) return false;
    if (document->kind == DocumentKind::HostDirectory) {
        Logger::Log(LogLevel::Info, "Save is not applicable to host-directory documents; changes are immediate");
        return false;
    }
    if (document->inEmulator && document->emulatorReadWrite) {
        Logger::Log(LogLevel::Warning, "Save refused: the emulator has '{}' read-write", document->path);
        ShowError(document->lockMessage);
        return false;
    }
    const char* redirect = nullptr;
    if (!document->hdzPath.empty())
        redirect = "Vislanto: document came from a .hdz - redirecting to Save As";
    else if (!document->dmsPath.empty())
        redirect = "DMS files are read-only. Redirecting to Save As ADF...";
    else if (!document->ipfPath.empty() || !document->extAdfPath.empty() || !document->scpPath.empty())
        redirect = "Preservation images are read-only. Redirecting to Save As ADF...";
    else if (!document->sourceUrl.empty())
        redirect = "Vislanto: file loaded from URL, save not possible \u2014 redirecting to Save As";
    else if (!document->executablePath.empty())
        redirect = "Executable-backed document: redirecting to Save As ADF...";
    else if (document->guestMayHaveWritten)
        redirect = "The emulated machine may have written '{}' since it was opened here - redirecting to Save As";
    if (redirect != nullptr) {
        Logger::Log(LogLevel::Info, fmt::runtime(redirect), document->path);
        return SaveAdfAs();
    }

    if (!document->zipPath.empty() && !document->zipEntryName.empty()) {
        std::string detail;
        const ZipEntryWrite result =
            WriteZipEntry(document->zipPath, document->zipEntryName, document->adf.GetFileContent(), detail);
        switch (result) {
        case ZipEntryWrite::OpenFailed:
            Logger::Log(LogLevel::Error, "Failed to open ZIP archive for saving: {} ({})", document->zipPath, detail);
            ShowError("Failed to open ZIP archive for saving.");
            return false;
        case ZipEntryWrite::SourceFailed:
            Logger::Log(LogLevel::Error, "Failed to create ZIP source buffer");
            return false;
        case ZipEntryWrite::AddFailed:
            Logger::Log(LogLevel::Error, "Failed to add file to ZIP: {}", detail);
            return false;
        case ZipEntryWrite::ReplaceFailed:
            Logger::Log(LogLevel::Error, "Failed to replace file in ZIP: {}", detail);
            return false;
        case ZipEntryWrite::CloseFailed:
            Logger::Log(LogLevel::Error, "Failed to close/write ZIP archive");
            return false;
        case ZipEntryWrite::Refused:
            Logger::Log(LogLevel::Error, "ZIP archive not saved: {}", detail);
            ShowError(detail);
            return false;
        case ZipEntryWrite::Written: break;
        }
        Logger::Log(LogLevel::Info, "Updated {} in {}", document->zipEntryName, document->zipPath);
        document->adf.ClearModifiedState();
        RefreshChangeMapOf(document);
        return true;
    }

    // A name that is not a file this document was read from (a floppy read, a name from memory) is
    // never written relative to the working folder, which is the program's own folder.
    const bool realFile =
        !document->path.empty() && fs::path(document->path).is_absolute() && document->zipPath.empty();
    if (realFile) {
        if (document->adf.SaveAs(document->path)) {
            Logger::Log(LogLevel::Info, "ADF saved successfully");
            document->adf.ClearModifiedState();
            RefreshChangeMapOf(document);
            return true;
        }
        Logger::Log(LogLevel::Error, "Failed to save ADF");
        if (document->adf.LastSaveStatus() == SafeWriteStatus::Changed) {
            AskAboutChangedFile(document->id, document->path);
            return false;
        }
        ShowError(document->adf.LastSaveError());
        return false;
    }
    Logger::Log(LogLevel::Info, "Document has no backing file \u2014 redirecting to Save As");
    return SaveAdfAs();
}

void Application::AskAboutChangedFile(uint32_t id, const std::string& path)
{
    m_fileChangedDialog.Ask(path, [this, id, path](ui::FileChangedDialog::Choice choice) {
        DiskDocument* document = FindDocumentById(id);
        if (document == nullptr || document->path != path) return;
        switch (choice) {
        case ui::FileChangedDialog::Choice::Overwrite:
            if (document->adf.SaveOverwritingChanges(path)) {
                Logger::Log(LogLevel::Info, "ADF saved successfully over the changed file {}", path);
                document->adf.ClearModifiedState();
                RefreshChangeMapOf(document);
            } else {
                ShowError(document->adf.LastSaveError());
            }
            break;
        case ui::FileChangedDialog::Choice::SaveAs: {
            DiskDocument* previous = m_activeDocument;
            m_activeDocument = document;
            SaveAdfAs();
            if (FindDocumentById(previous != nullptr ? previous->id : 0) == previous) m_activeDocument = previous;
            break;
        }
        case ui::FileChangedDialog::Choice::Cancel: Logger::Log(LogLevel::Info, "Save cancelled: {}", path); break;
        }
    });
}

bool Application::SaveAdfAs()
{
    DiskDocument* document = m_activeDocument;
    if (document == nullptr) return false;
    if (document->kind == DocumentKind::HostDirectory) {
        Logger::Log(LogLevel::Info, "Save As is not applicable to host-directory documents; changes are immediate");
        return false;
    }
    const ui::FileDialogResult result = ui::FileDialog::Run(ui::FileDialog::Kind::SaveAdf, nullptr, document->path);
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
    switch (result.status) {
    case ui::FileDialogResult::Status::Chosen: break;
    case ui::FileDialogResult::Status::Cancelled: Logger::Log(LogLevel::Info, "Save As cancelled."); return false;
    case ui::FileDialogResult::Status::Failed:
    case ui::FileDialogResult::Status::Unavailable:
        Logger::Log(LogLevel::Error, "NFD Error: {}", result.error);
        return false;
    }
    const std::string chosen = result.path;
    if (!document->adf.SaveAs(chosen)) {
        Logger::Log(LogLevel::Error, "Failed to save ADF as: {}", chosen);
        ShowError(fmt::format("Failed to save ADF file to:\n{}", chosen));
        return false;
    }
    Logger::Log(LogLevel::Info, "ADF saved as: {}", chosen);
    document->adf.ClearModifiedState();
    RefreshChangeMapOf(document);
    document->path = chosen;
    document->zipPath.clear();
    document->zipEntryName.clear();
    document->dmsPath.clear();
    document->sourceUrl.clear();
    document->forceUnsaved = false;
    document->guestMayHaveWritten = false;
    if (document->fileList) document->fileList->SetFilename(FileNameOf(chosen));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing

void Application::QueueCloseDocument(DiskDocument* document)
{
    if (document == nullptr) return;
    if (std::find(m_pendingClose.begin(), m_pendingClose.end(), document) == m_pendingClose.end()) {
        m_pendingClose.push_back(document);
    }
}

void Application::CloseDocument(DiskDocument* document)
{
    if (document == nullptr) return;
    // Its viewers may hold its volume for saving: they go first.
    m_documentViewers.Detach(*document);
    // A drive must not go on writing into a document that no longer exists.
    EjectDocumentFromDrives(document->id);
    document->adf.Unmount();
    auto it =
        std::find_if(m_documents.begin(), m_documents.end(), [document](const auto& d) { return d.get() == document; });
    if (it != m_documents.end()) {
        if (m_activeDocument == document) {
            DiskDocument* next = nullptr;
            if (m_documents.size() > 1) {
                next = m_documents.back().get() != document ? m_documents.back().get() : m_documents.front().get();
            }
            SwitchActiveDocument(next);
        }
        if (document->fileList) m_panelDocking.Leave(document->fileList->Identity());
        // A close queued twice by different roads must not reach a destroyed document.
        m_pendingClose.erase(std::remove(m_pendingClose.begin(), m_pendingClose.end(), document), m_pendingClose.end());
        m_documents.erase(it);
    }
    Logger::Log(LogLevel::Info, "ADF file closed");
}

void Application::CloseAdf()
{
    DiskDocument* document = m_activeDocument;
    if (document == nullptr) return;
    if (document->kind == DocumentKind::HostDirectory || !document->HasUnsavedChanges()) {
        CloseDocument(document);
        return;
    }
    const uint32_t id = document->id;
    m_unsavedChangesDialog.Enqueue(
        FileNameOf(document->path), [this, id] { return SaveDocument(id); },
        [this, id] { QueueCloseDocument(FindDocumentById(id)); }, nullptr);
}

void Application::CloseAllAdf()
{
    for (const auto& owned : m_documents) {
        DiskDocument* document = owned.get();
        if (document->kind == DocumentKind::HostDirectory || !document->HasUnsavedChanges()) {
            QueueCloseDocument(document);
            continue;
        }
        const uint32_t id = document->id;
        m_unsavedChangesDialog.Enqueue(
            FileNameOf(document->path), [this, id] { return SaveDocument(id); },
            [this, id] { QueueCloseDocument(FindDocumentById(id)); }, nullptr);
    }
}

void Application::ProcessPendingCloses()
{
    std::vector<DiskDocument*> queue;
    queue.swap(m_pendingClose);
    for (DiskDocument* document : queue) {
        // Only documents still in the list: an earlier entry's close may have taken a later one.
        const bool alive = std::any_of(m_documents.begin(), m_documents.end(),
                                       [document](const auto& d) { return d.get() == document; });
        if (alive) CloseDocument(document);
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

DiskDocument* Application::FindDocumentById(uint32_t id) const
{
    for (const auto& document : m_documents) {
        if (document->id == id) return document.get();
    }
    return nullptr;
}

DiskDocument* Application::FindWriteDocument(uint32_t id) const
{
    return id == 0 ? m_activeDocument : FindDocumentById(id);
}

DiskDocument* Application::FindDocumentByIdentity(const std::string& identity) const
{
    for (const auto& document : m_documents) {
        if (document->fileList && document->fileList->Identity() == identity) return document.get();
    }
    return nullptr;
}

std::vector<ui::DiskDocumentInfo> Application::GetDiskDocumentInfos() const
{
    std::vector<ui::DiskDocumentInfo> infos;
    for (const auto& document : m_documents) {
        ui::DiskDocumentInfo info;
        info.id = document->id;
        info.displayName = document->DisplayName();
        info.isActive = document.get() == m_activeDocument;
        info.loadedInEmulator = false;
        info.driveIndex = -1;
        info.isPartitioned = document->kind == DocumentKind::DiskImage && document->adf.IsPartitionedDevice();
        infos.push_back(std::move(info));
    }
    return infos;
}

std::string Application::GetActiveDocumentDisplayName() const
{
    if (m_activeDocument == nullptr) return {};
    return m_activeDocument->DisplayName();
}

// ---------------------------------------------------------------------------------------------
// Once a frame

void Application::RunFrameDrawDocuments()
{
    for (const auto& owned : m_documents) {
        DiskDocument* document = owned.get();
        if (!document->fileList) continue;
        ui::FileListView& list = *document->fileList;
        list.m_focused = false;
        DiskInfo info = document->adf.GetDiskInfo();
        if (document->kind == DocumentKind::DiskImage && document->adf.IsPartitionedDevice()) {
            UpdateHardfileDocumentRuntime(document, info);
        }
        list.m_writeProtected = document->adf.IsWriteProtected();
        const bool unsaved = document->HasUnsavedChanges();
        const std::string identity = list.Identity();
        if (m_panelDocking.IsDocked(identity)) {
            // The panel draws the body when its tab is selected; a tab's close button comes back here.
            list.SetFrameState(info, unsaved, m_toolbarScale);
            if (list.m_focusRequested) {
                m_panelDocking.Select(m_panelDocking.PanelOf(identity), identity);
                list.m_focusRequested = false;
            }
            if (list.TakeCloseRequest()) RequestCloseDocument(document->id);
        } else {
            list.Draw(info, unsaved, m_toolbarScale);
        }
    }
}

}  // namespace vsl::core
