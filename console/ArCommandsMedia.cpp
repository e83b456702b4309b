// LOAD / L (open a path, a recent file or an open document by number, or what the file dialog gives),
// LIST (the recent files in the form LOAD takes), DOCS and CLOSE (the open documents), CD (the disc in
// CD0) and WHD (a WHDLoad game on DH0, and its launch settings).

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/launch/CdImageResolver.h"
#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <cctype>
#include <filesystem>

namespace vsl::core {

namespace {

std::string TrimRight(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// The name a document is shown and found by: the file-name part of its path.
std::string DocumentDisplayName(const std::string& path)
{
    return path.empty() ? std::string("(untitled)") : std::filesystem::path(path).filename().string();
}

const char* const kPrefsModeNames[] = {"NONE", "CONFIG", "SPLASH", "BOTH"};

}  // namespace

bool ArCommandInterpreter::RunDocumentNumber(uint64_t number, const std::vector<std::string>& documents)
{
    if (number == 0 || number > documents.size()) {
        Error(fmt::format("Error: bad doc number (1-{})", documents.size()));
        return false;
    }
    if (!m_host.runDocument) {
        Error("Error: run document not available");
        return false;
    }
    std::string refusal;
    if (!m_host.runDocument(size_t(number - 1), refusal)) {
        Error("Error: " + (refusal.empty() ? std::string("the document could not be run") : refusal));
        return false;
    }
    Info(fmt::format("Loading {} into emulator...", DocumentDisplayName(documents[size_t(number - 1)])));
    if (m_host.notifyStateChanged) m_host.notifyStateChanged();
    return true;
}

void ArCommandInterpreter::CmdLoad(const std::string& args)
{
    std::string text = TrimRight(args);
    bool force = false;
    if (!text.empty() && text.back() == '!') {
        text = TrimRight(text.substr(0, text.size() - 1));
        force = true;
    } else {
        const size_t blank = text.find_last_of(" \t");
        const std::string last = blank == std::string::npos ? text : text.substr(blank + 1);
        if (ar::ToUpper(last) == "FORCE") {
            text = blank == std::string::npos ? std::string() : TrimRight(text.substr(0, blank));
            force = true;
        }
    }
    std::string path;
    // A file named on the line, rather than a number of the recent list or an open document.
    bool named = false;
    if (text.size() > 5 && text.rfind("file:", 0) == 0) {
        path = text.substr(5);
        named = true;
    } else if (text.size() > 4 && text.rfind("doc:", 0) == 0) {
        if (!m_host.getOpenDocuments) {
            Error("Error: docs not available");
            return;
        }
        const std::string name = text.substr(4);
        const std::vector<std::string> documents = m_host.getOpenDocuments();
        for (size_t i = 0; i < documents.size(); ++i) {
            if (DocumentDisplayName(documents[i]) != name) continue;
            RunDocumentNumber(i + 1, documents);
            return;
        }
        Error(fmt::format("Error: doc not found: {}", name));
        return;
    } else if (text.size() >= 2 && (text[0] == 'f' || text[0] == 'F' || text[0] == 'd' || text[0] == 'D') &&
               std::isdigit(static_cast<unsigned char>(text[1]))) {
        size_t end = 1;
        uint64_t number = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && number <= 0xFFFFFFFFull)
            number = number * 10 + uint64_t(text[end++] - '0');
        if (number > 0xFFFFFFFFull) {
            path = text;
            named = true;
        } else if (text[0] == 'd' || text[0] == 'D') {
            if (!m_host.getOpenDocuments) {
                Error("Error: docs not available");
                return;
            }
            RunDocumentNumber(number, m_host.getOpenDocuments());
            return;
        } else {
            if (!m_host.GetRecentFiles) {
                Error("Error: recent files not available");
                return;
            }
            const std::vector<std::string> recent = m_host.GetRecentFiles();
            if (number == 0 || number > recent.size()) {
                Error(fmt::format("Error: bad file number (1-{})", recent.size()));
                return;
            }
            path = recent[size_t(number - 1)];
        }
    } else if (!text.empty()) {
        path = text;
        named = true;
    } else {
        // A tool's line never opens a dialog on the user's screen.
        if (RefuseForTool("a tool names the file to load")) return;
        if (!m_host.PickOpenFile) {
            Error("Error: no file dialog available");
            return;
        }
        const std::optional<std::string> chosen = m_host.PickOpenFile();
        if (!chosen) {
            Info("Load cancelled.");
            return;
        }
        path = *chosen;
    }
    // A tool's line names a file of the documents folder, whichever way it is written; the loader
    // reads the file opened and checked here, whatever the name stands for by then.
    std::shared_ptr<const platform::UniqueFd> opened;
    if (named && m_toolFolders != nullptr) {
        std::string error;
        std::optional<ToolOutputFolders::OpenedFile> file =
            m_toolFolders->OpenForReading(ToolOutput::Documents, ar::Trim(path), error);
        if (!file) {
            Error("Error: " + error);
            return;
        }
        path = file->path.string();
        opened = std::move(file->fd);
    }
    // A disc goes into the CD drive, as CD INSERT puts it there, and its refusal says why.
    const std::filesystem::path file(path);
    if (m_host.insertCd && (CdImageResolver::IsImageExtension(file) || pathtext::LowerExtension(file) == ".7z")) {
        std::string error;
        if (!m_host.insertCd(path, error)) {
            Error("Error: could not insert the disc: " + error);
            return;
        }
        Info("Disc chosen for CD0 (CD shows where it is).");
        if (m_host.notifyStateChanged) m_host.notifyStateChanged();
        return;
    }
    if (!m_host.LoadDocument) {
        Error("Error: load not available");
        return;
    }
    Info(fmt::format("Loading {}...", path));
    std::string failure;
    if (m_host.LoadDocument(path, force, std::move(opened), failure)) return;
    if (!failure.empty())
        Error("Error: " + failure);
    else
        Error(fmt::format("Error: failed to open {} (unsaved changes? add FORCE or ! to replace)",
                          std::filesystem::path(path).filename().string()));
}

void ArCommandInterpreter::CmdList(const std::string&)
{
    if (!m_host.GetRecentFiles) {
        Error("Error: recent files not available");
        return;
    }
    const std::vector<std::string> recent = m_host.GetRecentFiles();
    if (recent.empty()) {
        Info("No recent files.");
        return;
    }
    EmitTableHead("Recent files");
    for (size_t i = 0; i < recent.size(); ++i)
        Emit(fmt::format("  {:<4} file:{}", fmt::format("f{}:", i + 1), recent[i]), ArColor::Default);
}

std::optional<std::vector<std::string>> ArCommandInterpreter::OpenDocumentsOrError()
{
    if (!m_host.getOpenDocuments) {
        Error("Error: docs not available");
        return std::nullopt;
    }
    std::vector<std::string> documents = m_host.getOpenDocuments();
    if (documents.empty()) {
        Info("No open documents.");
        return std::nullopt;
    }
    return documents;
}

void ArCommandInterpreter::CmdDocs(const std::string& args)
{
    const std::optional<std::vector<std::string>> open = OpenDocumentsOrError();
    if (!open) return;
    const std::vector<std::string>& documents = *open;
    const std::vector<ArHost::DocumentInfo> records =
        m_host.getOpenDocumentInfo ? m_host.getOpenDocumentInfo() : std::vector<ArHost::DocumentInfo>();
    const std::vector<std::string> words = Tokenize(args);
    if (!words.empty()) {
        const std::optional<uint32_t> number = ParseNumber(words[0]);
        if (!number) {
            Error(fmt::format("Error: bad doc number (1-{})", documents.size()));
            return;
        }
        RunDocumentNumber(*number, documents);
        return;
    }
    EmitTableHead("Open documents");
    for (size_t i = 0; i < documents.size(); ++i) {
        const std::string number = fmt::format("d{}:", i + 1);
        const std::string name = documents[i].empty() ? std::string("(untitled)") : documents[i];
        if (i < records.size()) {
            const ArHost::DocumentInfo& record = records[i];
            Emit(fmt::format("  {:<4} {:<14} {:<3} doc:{}", number, record.kind,
                             record.mounted ? HostMountDeviceName(record.hardDrive) : "-", name),
                 ArColor::Default);
        } else {
            Emit(fmt::format("  {:<4} doc:{}", number, name), ArColor::Default);
        }
    }
}

void ArCommandInterpreter::CmdCloseDoc(const std::string& args)
{
    const std::optional<std::vector<std::string>> open = OpenDocumentsOrError();
    if (!open) return;
    const std::vector<std::string>& documents = *open;
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        Error("Error: usage CLOSE dN (see DOCS)");
        return;
    }
    std::string token = words[0];
    if (!token.empty() && (token[0] == 'd' || token[0] == 'D')) token.erase(0, 1);
    if (!token.empty() && token.back() == ':') token.pop_back();
    const std::optional<uint32_t> number = ParseNumber(token);
    if (!number || *number == 0 || *number > documents.size()) {
        Error(fmt::format("Error: bad doc number (1-{})", documents.size()));
        return;
    }
    if (!m_host.closeDocument) {
        Error("Error: close document not available");
        return;
    }
    Info(fmt::format("Closing {}...", DocumentDisplayName(documents[*number - 1])));
    m_host.closeDocument(*number - 1);
    if (m_host.notifyStateChanged) m_host.notifyStateChanged();
}

void ArCommandInterpreter::CmdCd(const std::string& args)
{
    if (!m_host.getCdStatus || !m_host.insertCd || !m_host.ejectCd) {
        Error("Error: CD drive unavailable");
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    const std::string verb = words.empty() ? std::string() : ar::ToUpper(words[0]);
    if (words.empty()) {
        const ArHost::CdStatus status = m_host.getCdStatus();
        EmitTableHead("CD0");
        Emit("  Disc      " + (status.disc.empty() ? std::string("-") : status.disc), ArColor::Default);
        Emit("  Image     " + (status.image.empty() ? std::string("-") : status.image), ArColor::Default);
        std::string machine = "powered off";
        if (!status.coreHasDrive)
            machine = "no CD drive (the built-in core has none in this build)";
        else if (status.powered && status.hasDrive)
            machine = "has " + (status.inserted.empty() ? std::string("drive empty") : status.inserted);
        else if (status.powered)
            machine = "no CD drive (started without one)";
        Emit("  Machine   " + machine, ArColor::Default);
        if (status.extracting) Emit("  Busy      extracting the archive into the disc cache", ArColor::Default);
        if (status.pendingPowerOn && status.coreHasDrive)
            Emit("  !         the disc goes in at the next power-on (START or RESET)", ArColor::Default);
        if (!status.message.empty()) Emit("  !         " + status.message, ArColor::Default);
        return;
    }
    if (verb == "EJECT" && words.size() == 1) {
        m_host.ejectCd();
        Info("CD0 ejected.");
        if (m_host.notifyStateChanged) m_host.notifyStateChanged();
        return;
    }
    if (verb == "INSERT" && words.size() == 2) {
        std::string image = words[1];
        std::string error;
        // A tool's disc is a file of the CD images folder; the drive (and an unpacker) opens what it is
        // given again and again, so it gets the files checked here, pinned under names of their own.
        if (m_toolFolders != nullptr) {
            const std::optional<std::filesystem::path> pinned = PinToolDisc(ar::Trim(image), error);
            if (!pinned) {
                Error("Error: " + error);
                return;
            }
            image = pinned->string();
        }
        if (!m_host.insertCd(image, error)) {
            Error("Error: " + (error.empty() ? std::string("could not insert the disc") : error));
            return;
        }
        const ArHost::CdStatus status = m_host.getCdStatus();
        if (!status.coreHasDrive)
            Info("Disc chosen, but the built-in core has no CD drive in this build: it cannot go into the machine.");
        else if (status.extracting)
            Info("Extracting the archive; the disc goes in when it finishes (CD shows progress).");
        else if (status.pendingPowerOn || !status.powered)
            Info("Disc chosen; it goes in at the next power-on.");
        else
            Info("Disc inserted in CD0.");
        if (m_host.notifyStateChanged) m_host.notifyStateChanged();
        return;
    }
    Error("Usage: CD | CD INSERT <image.cue|ccd|mds|nrg|chd|iso|7z|zip> | CD EJECT");
}

std::optional<std::filesystem::path> ArCommandInterpreter::PinToolDisc(const std::string& name, std::string& error)
{
    std::optional<ToolOutputFolders::OpenedFile> file =
        m_toolFolders->OpenForReading(ToolOutput::CdImages, name, error);
    if (!file) return std::nullopt;
    // The track files a cue sheet names are read from the sheet that was checked.
    std::vector<uint8_t> sheet;
    if (ar::ToUpper(file->path.extension().string()) == ".CUE" &&
        !ReadOpenRegularFile(file->fd->Get(), file->path, CdImageResolver::kMaxCueSheetBytes, sheet, nullptr, error))
        return std::nullopt;
    const std::vector<std::string> tracks =
        CdImageResolver::TrackFileNames(file->path.filename().string(), std::string(sheet.begin(), sheet.end()));
    return m_toolFolders->Pin(ToolOutput::CdImages, *file, tracks, error);
}

void ArCommandInterpreter::CmdWhdload(const std::string& args)
{
    if (!m_host.launchWhdload || !m_host.getWhdloadSettings) {
        Error("Error: WHDLoad unavailable");
        return;
    }
    ArHost::WhdloadSettings settings = m_host.getWhdloadSettings();
    const std::vector<std::string> words = Tokenize(args);
    // A core without WHDLoad (the built-in one) refuses every launch: the status says so rather than
    // offering one, and a launch is refused before its path is looked at.
    const std::string unavailable = m_host.whdloadUnavailableReason ? m_host.whdloadUnavailableReason() : "";
    if (words.empty()) {
        EmitTableHead("WHDLoad");
        const std::optional<ArHost::WhdloadStatus> running =
            m_host.getWhdloadStatus ? m_host.getWhdloadStatus() : std::nullopt;
        if (running)
            Emit(fmt::format("  Running    '{}' on DH0 ({}) {}", running->name,
                             running->archive ? "archive" : "directory", running->path),
                 ArColor::Default);
        else if (unavailable.empty())
            Emit("  Running    - (WHD <archive> to launch)", ArColor::Default);
        else
            Emit("  Running    - (cannot launch WHDLoad archives: " + unavailable + ")", ArColor::Default);
        const int mode = settings.prefsMode >= 0 && settings.prefsMode <= 3 ? settings.prefsMode : 0;
        Emit(fmt::format("  BUTTONWAIT {}   NOWRITECACHE {}   PREFS {}   THEME {}", settings.buttonWait ? "ON" : "OFF",
                         settings.noWriteCache ? "ON" : "OFF", kPrefsModeNames[mode],
                         settings.theme == 1 ? "NATIVE" : "DEFAULT"),
             ArColor::Default);
        if (m_host.getWhdloadSavesDirectory)
            Emit("  WHDSaves:  " + m_host.getWhdloadSavesDirectory(), ArColor::Default);
        return;
    }
    const std::string verb = ar::ToUpper(words[0]);
    if (verb == "SET") {
        if (words.size() != 3 || !m_host.setWhdloadSettings) {
            Error("Usage: WHD SET BUTTONWAIT|NOWRITECACHE ON|OFF | WHD SET PREFS NONE|CONFIG|SPLASH|BOTH | WHD SET "
                  "THEME DEFAULT|NATIVE");
            return;
        }
        const std::string key = ar::ToUpper(words[1]);
        const std::string value = ar::ToUpper(words[2]);
        bool known = false;
        if ((key == "BUTTONWAIT" || key == "NOWRITECACHE") && (value == "ON" || value == "OFF")) {
            (key == "BUTTONWAIT" ? settings.buttonWait : settings.noWriteCache) = value == "ON";
            known = true;
        } else if (key == "PREFS") {
            for (int mode = 0; mode < 4; ++mode) {
                if (value != kPrefsModeNames[mode]) continue;
                settings.prefsMode = mode;
                known = true;
            }
        } else if (key == "THEME" && (value == "DEFAULT" || value == "NATIVE")) {
            settings.theme = value == "NATIVE" ? 1 : 0;
            known = true;
        }
        if (!known) {
            Error("Error: expected BUTTONWAIT|NOWRITECACHE ON|OFF, PREFS NONE|CONFIG|SPLASH|BOTH or THEME "
                  "DEFAULT|NATIVE");
            return;
        }
        m_host.setWhdloadSettings(settings);
        Info("WHDLoad settings updated; they apply at the next launch.");
        return;
    }
    if (words.size() != 1) {
        Error("Usage: WHD (<archive|directory|slave>) | WHD OFF | WHD SET <key> <value>");
        return;
    }
    std::string error;
    if (verb == "OFF") {
        if (!m_host.endWhdload || !m_host.endWhdload(error)) {
            Error("Error: " + (error.empty() ? std::string("could not restart") : error));
            return;
        }
        Info("WHDLoad launch ended; restarted with the saved drives.");
        if (m_host.notifyStateChanged) m_host.notifyStateChanged();
        return;
    }
    if (!unavailable.empty()) {
        Error("Error: cannot launch WHDLoad archives: " + unavailable);
        return;
    }
    std::string game = words[0];
    // The game goes on DH0, where the Amiga writes: a tool launches only one of the hard-drives folder.
    if (m_toolFolders != nullptr) {
        const std::optional<std::filesystem::path> confined = m_toolFolders->ForMounting(game, error);
        if (!confined) {
            Error("Error: " + error);
            return;
        }
        game = confined->string();
    }
    if (!m_host.launchWhdload(game, error)) {
        Error("Error: " + (error.empty() ? std::string("launch failed") : error));
        return;
    }
    Info("WHDLoad launched; DH0 holds the game until WHD OFF or Apply and Restart.");
    if (m_host.notifyStateChanged) m_host.notifyStateChanged();
}

}  // namespace vsl::core
