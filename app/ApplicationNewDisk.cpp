// New disks from the templates beside the program, and formatting the active document.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/bootblock/BootBlockActions.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/DiskTemplates.h"
#include "core/disk/NewDiskBuilder.h"
#include "ui/disk/FileListView.h"

#include <fmt/format.h>

namespace vsl::core {
namespace {

bool IsMountedImage(const DiskDocument* document)
{
    return document != nullptr && document->kind == DocumentKind::DiskImage && document->adf.IsMounted();
}

}  // namespace

void Application::ScanDiskTemplates()
{
    m_diskTemplates.clear();
    std::optional<std::vector<std::string>> names = DiskTemplates::Scan(m_diskTemplateFolder);
    if (!names) {
        Logger::Log(LogLevel::Error, "Images directory not found.");
        return;
    }
    m_diskTemplates = std::move(*names);
}

std::optional<std::vector<uint8_t>> Application::ReadDiskTemplate(const std::string& name)
{
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = DiskTemplates::Read(m_diskTemplateFolder, name, error);
    if (!bytes) {
        Logger::Log(LogLevel::Error, "Template not found: {}",
                    (std::filesystem::path(m_diskTemplateFolder) / name).string());
        ShowError(error);
    }
    return bytes;
}

std::vector<std::string> Application::GetBootBlockNames() const
{
    // The standard boot block comes first: it is the one that makes a new disk boot.
    std::vector<std::string> names{kStandardBootBlockName};
    for (const BootBlockEntry& entry : m_bootBlockLibrary.entries) names.push_back(entry.name);
    return names;
}

DiskDocument* Application::CreateInMemoryDiskDocument(std::vector<uint8_t> bytes, const std::string& fileName)
{
    std::unique_ptr<DiskDocument> document = m_documentService.Make();
    if (bytes.size() < 512 || !document->adf.Mount(std::move(bytes))) {
        Logger::Log(LogLevel::Error, "New disk: failed to mount in-memory ADF");
        return nullptr;
    }
    document->forceUnsaved = true;
    DiskDocument* added = AddDocument(std::move(document));
    if (ui::FileListView* list = FileListOf(added->id)) list->SetFilename(fileName);
    // A disk just made is meant to be written to, whatever the preference for opened images says.
    added->adf.SetWriteProtected(false);
    ApplyDocumentWriteProtection(added);
    return added;
}

void Application::OnNewDiskRequested(const std::string& templateName)
{
    std::optional<std::vector<uint8_t>> bytes = ReadDiskTemplate(templateName);
    if (!bytes) return;
    if (CreateInMemoryDiskDocument(std::move(*bytes), "Untitled.adf") == nullptr) {
        ShowError("Failed to create new disk.");
        return;
    }
    Logger::Log(LogLevel::Info, "Created new in-memory disk from template: {}", templateName);
}

void Application::OnNewDiskAdvanced(const std::string& templateName, const std::string& volumeName,
                                    bool installBootBlock, const std::string& bootBlockName, bool createStartupSequence)
{
    NewDiskOptions options;
    options.volumeName = volumeName;
    options.createStartupSequence = createStartupSequence;
    if (installBootBlock && bootBlockName == kStandardBootBlockName) {
        options.installBootBlock = [](AdfHandler& handler, std::string& error) {
            return BootBlockActions::InstallStandard(&handler, error);
        };
    } else if (installBootBlock) {
        std::vector<uint8_t> bootBlock = m_bootBlockLibrary.Read(bootBlockName);
        if (bootBlock.size() < 1024) {
            ShowError(fmt::format("Boot block '{}' could not be read from the library.", bootBlockName));
            return;
        }
        bootBlock.resize(1024);
        options.installBootBlock = [bootBlock](AdfHandler& handler, std::string& error) {
            const std::vector<uint8_t> sector0(bootBlock.begin(), bootBlock.begin() + 512);
            const std::vector<uint8_t> sector1(bootBlock.begin() + 512, bootBlock.end());
            return BootBlockActions::Install(&handler, sector0, sector1, error);
        };
    }
    std::optional<std::vector<uint8_t>> bytes = ReadDiskTemplate(templateName);
    if (!bytes) return;
    // Label, startup-sequence and boot block are made on a scratch copy: a step that fails makes no disk.
    std::vector<uint8_t> image;
    std::string error;
    if (!NewDiskBuilder::Build(*bytes, options, image, error)) {
        Logger::Log(LogLevel::Error, "New disk: {}", error);
        ShowError(fmt::format("Failed to create new disk.\n{}", error));
        return;
    }
    const std::string fileName = volumeName.empty() ? std::string("Untitled.adf") : volumeName + ".adf";
    if (CreateInMemoryDiskDocument(std::move(image), fileName) == nullptr) {
        ShowError("Failed to create new disk.");
        return;
    }
    Logger::Log(LogLevel::Info, "Created new in-memory disk from template: {}", templateName);
}

std::vector<uint8_t> Application::MakeFormatImage(const std::string& templateName, const std::string& label)
{
    std::optional<std::vector<uint8_t>> bytes = ReadDiskTemplate(templateName);
    if (!bytes) return {};
    std::string error;
    std::string warning;
    std::vector<uint8_t> image = NewDiskBuilder::FormatImage(*bytes, templateName, label, error, warning);
    if (image.empty() && !error.empty()) ShowError(error);
    return image;
}

void Application::OnFormatDisk(const std::string& label, bool ofs)
{
    DiskDocument* document = m_activeDocument;
    if (!IsMountedImage(document)) {
        ShowError("No disk image is currently loaded.");
        return;
    }
    if (document->adf.IsPartitionedDevice()) {
        ShowError("Hard-disk images cannot be formatted here.\nFormat a partition from inside the emulated Amiga "
                  "instead.");
        return;
    }
    if (document->adf.IsWriteProtected()) {
        ShowError("This image is write-protected.\nClear the protection before formatting it.");
        return;
    }
    if (!document->adf.Format(label, ofs)) {
        ShowError("Failed to format the disk image.");
        return;
    }
    UpdateDocumentViews(document, false);
    Logger::Log(LogLevel::Info, "Formatted '{}' as {} with label '{}'", document->path, ofs ? "OFS" : "FFS", label);
}

bool Application::CanFormatDisk() const
{
    return *GetFormatDiskUnavailableReason() == '\0';
}

const char* Application::GetFormatDiskUnavailableReason() const
{
    const DiskDocument* document = m_activeDocument;
    if (!IsMountedImage(document)) return "Open a disk image to format it.";
    if (document->adf.IsPartitionedDevice())
        return "Hard-disk images cannot be formatted here. Format a partition from inside the emulated Amiga instead.";
    if (document->adf.IsWriteProtected()) return "This image is write-protected.";
    return "";
}

std::string Application::GetActiveVolumeLabel() const
{
    if (!IsMountedImage(m_activeDocument)) return {};
    return m_activeDocument->adf.GetDiskInfo().volumeName;
}

bool Application::IsActiveVolumeOFS() const
{
    if (!IsMountedImage(m_activeDocument)) return true;
    return m_activeDocument->adf.GetDiskInfo().fileSystem == "OFS";
}

}  // namespace vsl::core
