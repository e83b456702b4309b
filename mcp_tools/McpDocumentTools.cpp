// The document group: open, list, boot and close documents as the user does from the menus.

#include "core/disk/import/PrivateTempDir.h"
#include "core/settings/AtomicFile.h"
#include "mcp_tools/Base64Encode.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"

#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace {

// The index argument of tool, a whole number of 32 bits; none with the refusal in error ("index
// required" for anything that is no JSON integer; the range for one beyond 32 bits, which would
// otherwise wrap to another document's index).
std::optional<int32_t> IndexArgument(const nlohmann::json& args, const std::string& tool, std::string& error)
{
    if (!args.is_object() || !args.contains("index") || !args["index"].is_number_integer()) {
        error = "index required";
        return std::nullopt;
    }
    const std::optional<int64_t> index = mcp::IntegerArg(args, tool, "index", INT32_MIN, INT32_MAX, 0, error);
    if (!index) return std::nullopt;
    return static_cast<int32_t>(*index);
}

// Why index names no open document among count, or nothing when it names one; empty without a
// list to check against (the host then decides).
std::optional<std::string> IndexOutOfRange(const McpHost& host, int32_t index)
{
    if (!host.listDocuments) return std::nullopt;
    const size_t count = host.listDocuments().size();
    if (count == 0) return std::string("no open documents");
    if (index < 0 || static_cast<size_t>(index) >= count)
        return "index out of range (0-" + std::to_string(count - 1) + ")";
    return std::nullopt;
}

// 1-64 letters, digits, "-", "." and "_", with a "." that is not the first character.
bool IsPlainDocumentName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.' || name.find('.') == std::string::npos) return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

// What a refused load answers: the program's own sentence when it gave one.
McpToolHandler::Json LoadDocumentFailure(const std::string& failure)
{
    if (failure.empty())
        return mcp::Err("load failed (the open document may have unsaved changes; pass force:true to replace it)");
    return mcp::Err("load failed: " + failure);
}

// A load still reading its file: the call comes back next frame, and may wait as long as a large
// archive takes to unpack.
McpToolHandler::Json LoadRetry()
{
    return McpToolHandler::Json{{McpServer::kRetryKey, true}, {McpServer::kRetryBudgetKey, 300000}};
}

}  // namespace

McpToolHandler::Json McpToolHandler::StartDocumentLoad(const std::string& path, bool force, bool reload,
                                                       std::function<Json(const McpDocumentLoad&)> answer)
{
    auto result = std::make_shared<std::optional<McpDocumentLoad>>();
    const uint64_t callId = m_currentCallId;
    // A caller without a call number cannot be asked back: it waits for the load.
    m_host.loadDocument(path, force, reload, callId == 0, [result](const McpDocumentLoad& load) { *result = load; });
    if (*result) return answer(**result);
    m_documentLoads[callId] = DocumentLoadWait{result, std::move(answer)};
    return LoadRetry();
}

std::optional<McpToolHandler::Json> McpToolHandler::PendingDocumentLoad()
{
    const auto waiting = m_documentLoads.find(m_currentCallId);
    if (m_currentCallId == 0 || waiting == m_documentLoads.end()) return std::nullopt;
    if (!*waiting->second.result) return LoadRetry();
    Json answer = waiting->second.answer(**waiting->second.result);
    m_documentLoads.erase(waiting);
    return answer;
}

void McpToolHandler::DeclareDocumentTools(mcp::McpToolTable& tools)
{
    tools
        .Add(
            470, "load_document",
            R"~(Load an ADF/EXE/DMS/etc. document by file path, ALWAYS re-reading it from disk. Replaces the currently open document; if that one has unsaved changes the load is refused unless force is true. `force` is about discarding unsaved edits - it has nothing to do with re-reading, which now happens unconditionally. Re-loading a path that is already open used to focus the existing tab and return ok:true WITHOUT touching the file, so an edit-build-test loop silently kept testing the previous build; that is fixed, and close_document is no longer needed in between. Loading a document that is currently in a drive performs a DISK SWAP: the new image is ejected and re-inserted into every drive that held the old copy, immediately, without stopping the machine. So the loop for a rebuilt image is load_document then reset_emulator (a warm reset keeps the disk in the drive and reboots off it). A full stop/start also works but is not required. The path must lie below a folder open in the program (a host folder document) or below one of Vislanto's own folders; a plain file name is read from the profile's documents folder, as a tool's console LOAD is. Any other path, a link leading out of those folders, or anything but a regular file is refused with a sentence naming this rule.)~",
            Json::object(
                {{"path", Json{{"type", "string"}}},
                 {"force", Json{{"type", "boolean"},
                                {"default", false},
                                {"description", "replace the open document even if it has unsaved changes"}}},
                 {"reload", Json{{"type", "boolean"},
                                 {"default", true},
                                 {"description", "re-read the file when this path is already open (default true). "
                                                 "Only set false to deliberately keep in-memory edits."}}}}),
            Json::array({"path"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (std::optional<Json> pending = PendingDocumentLoad()) return pending;

            if (!m_host.loadDocument) return mcp::Err("load_document unavailable");
            const std::string path = args.value("path", std::string());
            if (path.empty()) return mcp::Err("path required");
            const bool force = args.value("force", false);
            const bool reload = args.value("reload", true);
            return StartDocumentLoad(path, force, reload, [path, reload](const McpDocumentLoad& load) {
                if (!load.ok) return LoadDocumentFailure(load.failure);
                Json answer{{"ok", true}, {"path", path}, {"reloadedFromDisk", reload}};
                if (!reload)
                    answer["note"] = "reload:false - if this path was already open, the in-memory copy was reused and "
                                     "any on-disk changes are NOT loaded";
                if (!load.notice.empty()) answer["warning"] = load.notice;
                return answer;
            });
        });
    tools
        .Add(
            480, "load_document_bytes",
            R"~(Load an image sent as bytes rather than a path - for a caller with no file to point at, such as a page in a browser (which cannot write one). The bytes are written to `name` in Vislanto's temp folder (vislanto-documents) and loaded as load_document loads a path, so sending the same name again re-reads it and swaps it into any drive that holds it: load_document_bytes then reset_emulator reboots off the new image. The reply gives the path it was written to.)~",
            Json::object(
                {{"name", Json{{"type", "string"},
                               {"description", "a plain file name whose extension says what it is: sync.adf, "
                                               "demo.exe (letters, digits, . - _; 64 at most)"}}},
                 {"data", Json{{"type", "string"}, {"description", "the image, base64"}}},
                 {"force", Json{{"type", "boolean"},
                                {"default", false},
                                {"description", "replace the open document even if it has unsaved changes"}}}}),
            Json::array({"name", "data"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (std::optional<Json> pending = PendingDocumentLoad()) return pending;

            if (!m_host.loadDocument) return mcp::Err("load_document_bytes unavailable");
            const std::string file = args.value("name", std::string());
            if (!IsPlainDocumentName(file))
                return mcp::Err(
                    "name required: a plain file name with an extension (letters, digits, . - _), which says "
                    "what the image is - game.adf, demo.exe");
            std::vector<uint8_t> bytes;
            if (!Base64Decode(args.value("data", std::string()), bytes) || bytes.empty())
                return mcp::Err("data required: the image, base64");
            // The folder lies in this run's private temporary folder, never in one a name in the shared
            // temporary folder could have been planted as.
            std::string error;
            const std::optional<std::filesystem::path> base = PrivateTempDir::Folder(error);
            const std::filesystem::path folder = base ? *base / "vislanto-documents" : std::filesystem::path();
            std::error_code made;
            if (!base || (std::filesystem::create_directory(folder, made), made))
                return mcp::Err("cannot make the temp folder: " + (base ? made.message() : error));
            const std::filesystem::path path = folder / file;
            if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     0600, error))
                return mcp::Err("cannot write " + path.string());
            const size_t sent = bytes.size();
            return StartDocumentLoad(path.string(), args.value("force", false), true,
                                     [sent, path](const McpDocumentLoad& load) {
                                         if (!load.ok) return LoadDocumentFailure(load.failure);
                                         Json answer{{"bytes", sent}, {"ok", true}, {"path", path.string()}};
                                         if (!load.notice.empty()) answer["warning"] = load.notice;
                                         return answer;
                                     });
        });
    tools
        .Add(490, "list_documents", R"~(List currently open documents (with indices).)~", Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.listDocuments) return mcp::Err("list_documents unavailable");
            Json documents = Json::array();
            int index = 0;
            for (const std::string& path : m_host.listDocuments())
                documents.push_back(Json{{"index", index++}, {"name", path}});
            return Json{{"documents", documents}};
        });
    tools
        .Add(500, "run_document", R"~(Boot the open document at the given index in the emulator.)~",
             Json::object({{"index", Json{{"type", "integer"}}}}), Json::array({"index"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.runDocument) return mcp::Err("run_document unavailable");
            std::string refusal;
            const std::optional<int32_t> index = IndexArgument(args, "run_document", refusal);
            if (!index) return mcp::Err(refusal);
            // A run of nothing starts no machine and says why.
            if (const std::optional<std::string> wrong = IndexOutOfRange(m_host, *index))
                return mcp::Err("nothing to run: " + *wrong + "; list_documents shows what is open");
            std::string why;
            if (!m_host.runDocument(*index, why))
                return mcp::Err(why.empty() ? std::string("the document could not be run") : why);
            return Json{{"ok", true}};
        });
    tools
        .Add(
            510, "close_document",
            R"~(Close the open document at the given 0-based index (see list_documents). If it has unsaved changes the close is refused unless force is true.)~",
            Json::object({{"index", Json{{"type", "integer"}}},
                          {"force", Json{{"type", "boolean"},
                                         {"description", "close even if the document has unsaved changes"}}}}),
            Json::array({"index"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.closeDocument) return mcp::Err("close_document unavailable");
            std::string refusal;
            const std::optional<int32_t> index = IndexArgument(args, "close_document", refusal);
            if (!index) return mcp::Err(refusal);
            if (const std::optional<std::string> wrong = IndexOutOfRange(m_host, *index)) return mcp::Err(*wrong);
            if (!m_host.closeDocument(*index, args.value("force", false)))
                return mcp::Err("close refused (document has unsaved changes; pass force:true)");
            if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
            return Json{{"closed", *index}, {"ok", true}};
        });
}

}  // namespace vsl::core
