#include "ui/emulator/CdDriveSummary.h"

#include "core/launch/CdImageResolver.h"
#include "core/launch/PathText.h"

namespace vsl::ui {

using core::pathtext::FromUtf8;
using core::pathtext::Utf8;

CdDriveSummary::CdDriveSummary(const CdDriveStatus& status, bool running, bool cdModel)
    : m_status(status), m_running(running), m_cdModel(cdModel)
{}

bool CdDriveSummary::DiscChosen() const
{
    return !m_status.sourcePath.empty() || !m_status.imagePath.empty();
}

bool CdDriveSummary::FromArchive() const
{
    return !m_status.sourcePath.empty() && !m_status.imagePath.empty() &&
           m_status.sourcePath.lexically_normal() != m_status.imagePath.lexically_normal();
}

const char* CdDriveSummary::StatusWord() const
{
    switch (StatusTone()) {
    case Tone::Error: return "error";
    case Tone::Busy: return "extracting";
    case Tone::Ready: return "in drive";
    case Tone::Waiting: return "at power-on";
    case Tone::Idle: break;
    }
    return "empty";
}

CdDriveSummary::Tone CdDriveSummary::StatusTone() const
{
    if (!m_status.message.empty()) return Tone::Error;
    if (m_status.extracting) return Tone::Busy;
    if (m_running && !m_status.insertedImage.empty()) return Tone::Ready;
    if (DiscChosen()) return Tone::Waiting;
    return Tone::Idle;
}

bool CdDriveSummary::ChipLampLit() const
{
    if (!m_status.coreHasDrive) return false;
    return m_running ? m_status.driveAvailable : (DiscChosen() || m_cdModel);
}

CdDriveSummary::Icon CdDriveSummary::ChipIcon() const
{
    if (m_status.extracting) return Icon::Extracting;
    if (FromArchive()) return Icon::Archive;
    if (DiscChosen()) return Icon::Disc;
    return Icon::None;
}

bool CdDriveSummary::DiscIndicatorLit() const
{
    return m_running ? !m_status.insertedImage.empty() : DiscChosen();
}

std::string CdDriveSummary::ChipTooltip() const
{
    const std::string source = m_status.sourcePath.empty() ? "no disc" : Utf8(m_status.sourcePath);
    const char* machine = !m_status.coreHasDrive           ? "The built-in core has no CD drive in this build"
                          : !m_running                     ? "Machine powered off"
                          : !m_status.driveAvailable       ? "This machine has no CD drive until it restarts"
                          : m_status.insertedImage.empty() ? "Drive empty"
                                                           : "Disc in the drive";
    return "CD0 - " + source + "\n" + (m_status.led ? "Reading" : "Idle") + "\n" + machine;
}

std::string CdDriveSummary::MenuName() const
{
    std::string name = m_status.sourcePath.empty() ? "[Empty]" : Utf8(m_status.sourcePath.filename());
    return m_status.extracting ? "[extracting] " + name : name;
}

const char* CdDriveSummary::MenuMachineText() const
{
    if (!m_status.coreHasDrive) return "no CD drive in the built-in core";
    if (!m_running) return "powered off";
    if (!m_status.driveAvailable) return "no CD drive until restart";
    return m_status.insertedImage.empty() ? "drive empty" : "disc in drive";
}

const char* CdDriveSummary::MachineDriveText() const
{
    if (!m_status.coreHasDrive) return "the built-in core fits no CD drive";
    return m_cdModel ? "CD drive built in" : "a CD drive is fitted when it powers on with a disc";
}

std::string CdDriveSummary::InTheMachineText() const
{
    if (!m_status.coreHasDrive) return "No CD drive - the built-in core has none in this build";
    if (!m_running) return DiscChosen() ? "Powered off - the disc goes in at power-on" : "Powered off";
    if (m_status.driveAvailable) {
        return m_status.insertedImage.empty() ? "Drive empty" : Utf8(FromUtf8(m_status.insertedImage).filename());
    }
    return DiscChosen() ? "No CD drive - the disc goes in at the next power-on" : "No CD drive";
}

CdDriveSummary::Tone CdDriveSummary::InTheMachineTone() const
{
    if (!m_running) return Tone::Idle;
    // A disc chosen that this core can never take is a warning.
    if (!m_status.coreHasDrive) return DiscChosen() ? Tone::Waiting : Tone::Idle;
    if (m_status.driveAvailable) return m_status.insertedImage.empty() ? Tone::Idle : Tone::Ready;
    return DiscChosen() ? Tone::Waiting : Tone::Idle;
}

std::string CdDriveSummary::DiscName() const
{
    return Utf8((m_status.sourcePath.empty() ? m_status.imagePath : m_status.sourcePath).stem());
}

std::string CdDriveSummary::LampTooltip() const
{
    return "CD0: " + (m_status.insertedImage.empty() ? std::string("empty") : m_status.insertedImage) + "\n" +
           Utf8(m_status.sourcePath) + "\nClick for the CD Drive window.";
}

const char* CdDriveSummary::RestartTooltip() const
{
    if (!m_status.coreHasDrive) return "The built-in core has no CD drive in this build.";
    return CanRestartWithDisc() ? "Cold-starts this machine with a CD drive and the disc, and the saved hard drives "
                                  "(a WHDLoad launch ends)."
                                : "Only needed when a disc is chosen for a machine that started without a CD drive.";
}

bool CdDriveSummary::IsDiscFile(const std::string& path)
{
    const std::filesystem::path file = FromUtf8(path);
    return core::CdImageResolver::IsImageExtension(file) || core::CdImageResolver::IsArchiveExtension(file);
}

}  // namespace vsl::ui
