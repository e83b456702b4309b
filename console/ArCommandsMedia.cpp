// LOAD / L (open a path, a recent file by number, or what the file dialog gives, as a document) and
// LIST (the recent files in the form LOAD takes). Open documents are not listed here: the d<n> and
// doc: forms answer that documents are not available.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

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

}  // namespace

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
    if (text.size() > 5 && text.rfind("file:", 0) == 0) {
        path = text.substr(5);
    } else if (text.size() > 4 && text.rfind("doc:", 0) == 0) {
        Error("Error: docs not available");
        return;
    } else if (text.size() >= 2 && (text[0] == 'f' || text[0] == 'F' || text[0] == 'd' || text[0] == 'D') &&
               std::isdigit(static_cast<unsigned char>(text[1]))) {
        size_t end = 1;
        uint64_t number = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && number <= 0xFFFFFFFFull)
            number = number * 10 + uint64_t(text[end++] - '0');
        if (number > 0xFFFFFFFFull) {
            path = text;
        } else if (text[0] == 'd' || text[0] == 'D') {
            Error("Error: docs not available");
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
    } else {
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
    if (!m_host.LoadDocument) {
        Error("Error: load not available");
        return;
    }
    Info(fmt::format("Loading {}...", path));
    if (!m_host.LoadDocument(path, force))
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

}  // namespace vsl::core
