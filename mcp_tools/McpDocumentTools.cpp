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

std::optional<McpToolHandler::Json> McpToolHandler::DispatchDocumentTools(const std::string& name, const Json& args,
                                                                          AmigaEmulator*)
{
    if (name == "load_document" || name == "load_document_bytes") {
        const auto waiting = m_documentLoads.find(m_currentCallId);
        if (m_currentCallId != 0 && waiting != m_documentLoads.end()) {
            if (!*waiting->second.result) return LoadRetry();
            Json answer = waiting->second.answer(**waiting->second.result);
            m_documentLoads.erase(waiting);
            return answer;
        }
    }
    if (name == "load_document") {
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
    }
    if (name == "load_document_bytes") {
        if (!m_host.loadDocument) return mcp::Err("load_document_bytes unavailable");
        const std::string file = args.value("name", std::string());
        if (!IsPlainDocumentName(file))
            return mcp::Err("name required: a plain file name with an extension (letters, digits, . - _), which says "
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
    }
    if (name == "list_documents") {
        if (!m_host.listDocuments) return mcp::Err("list_documents unavailable");
        Json documents = Json::array();
        int index = 0;
        for (const std::string& path : m_host.listDocuments())
            documents.push_back(Json{{"index", index++}, {"name", path}});
        return Json{{"documents", documents}};
    }
    if (name == "run_document") {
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
    }
    if (name == "close_document") {
        if (!m_host.closeDocument) return mcp::Err("close_document unavailable");
        std::string refusal;
        const std::optional<int32_t> index = IndexArgument(args, "close_document", refusal);
        if (!index) return mcp::Err(refusal);
        if (const std::optional<std::string> wrong = IndexOutOfRange(m_host, *index)) return mcp::Err(*wrong);
        if (!m_host.closeDocument(*index, args.value("force", false)))
            return mcp::Err("close refused (document has unsaved changes; pass force:true)");
        if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
        return Json{{"closed", *index}, {"ok", true}};
    }
    return std::nullopt;
}

}  // namespace vsl::core
