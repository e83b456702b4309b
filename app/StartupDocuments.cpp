#include "app/StartupDocuments.h"

#include "app/Application.h"
#include "app/services/Logger.h"

#include <filesystem>
#include <system_error>

namespace vsl::core {

uint32_t StartupDocuments::Open(const std::vector<std::string>& paths, Application& app)
{
    uint32_t firstDocument = 0;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
            Logger::Log(LogLevel::Error, "Startup: File not found: {}", path);
            app.GetErrorBox().ShowWhenFree("File not found: " + path);
            continue;
        }
        // Waited for: the machine may boot this disk before the first frame is drawn.
        // A disc goes into the CD drive and leaves the active document as it was.
        const uint32_t before = app.GetActiveDocument() != nullptr ? app.GetActiveDocument()->id : 0;
        if (app.LoadStartupDocument(path) && firstDocument == 0 && app.GetActiveDocument() != nullptr &&
            app.GetActiveDocument()->id != before)
            firstDocument = app.GetActiveDocument()->id;
    }
    return firstDocument;
}

}  // namespace vsl::core
