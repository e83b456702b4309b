#include "mcp_tools/McpDiskFileTools.h"

#include "core/disk/AdfHandler.h"
#include "mcp_tools/Base64Encode.h"
#include "mcp_tools/DiskFileIndex.h"
#include "mcp_tools/McpToolArgs.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Unavailable;

struct OpenedDisk {
    DiskDocumentAccess access;
    DiskFileIndex index;
};

// The active document's volume and its index; the unavailable answer in answer when there is none.
bool OpenDisk(const McpHost& host, OpenedDisk& disk, Json& answer)
{
    DiskDocumentAccess& access = disk.access;
    if (!host.diskDocumentAccess) {
        answer = Unavailable("No disk document is open.");
        return false;
    }
    access = host.diskDocumentAccess();
    if (access.handler == nullptr || !access.handler->IsMounted()) {
        answer = Unavailable("No disk document is open. Load one with load_document first.");
        return false;
    }
    if (!access.handler->HasFileSystem()) {
        answer = Unavailable(
            "The mounted disk has no AmigaDOS filesystem (it is NDOS or a custom format). Use read_disk_sectors / "
            "find_disk_bytes instead.");
        return false;
    }
    disk.index = DiskFileIndex::Build(access.handler->GetFileTree(), access.handler->GetDeletedFiles());
    return true;
}

Json EntryJson(const DiskFileEntry& entry)
{
    Json json{{"name", entry.name},
              {"path", entry.path},
              {"headerBlock", entry.headerBlock},
              {"parentSector", entry.parentBlock},
              {"size", entry.size},
              {"isDir", entry.isDir},
              {"depth", entry.depth},
              {"protection", entry.protection}};
    if (entry.deleted) json["deleted"] = true;
    if (!entry.comment.empty()) json["comment"] = entry.comment;
    if (!entry.modified.empty()) json["modified"] = entry.modified;
    if (!entry.dataType.empty()) {
        json["dataType"] = entry.dataType;
        json["dataTypeGroup"] = entry.dataTypeGroup;
    }
    return json;
}

Json ListDiskFiles(const Json& args, const McpHost& host)
{
    OpenedDisk disk;
    if (Json refusal; !OpenDisk(host, disk, refusal)) return refusal;
    const DiskDocumentAccess& access = disk.access;
    const DiskFileIndex& index = disk.index;
    const std::string filter = DiskFileIndex::NormalisePath(args.value("path", std::string()));
    const bool recursive = args.value("recursive", true);
    const bool includeDeleted = args.value("includeDeleted", false);
    const int64_t limit = args.value("limit", int64_t{500});
    const auto slashes = static_cast<int>(std::count(filter.begin(), filter.end(), '/'));
    Json files = Json::array();
    uint64_t total = 0;
    bool truncated = false;
    for (const DiskFileEntry& entry : index.Entries()) {
        if (entry.deleted && !includeDeleted) continue;
        if (!filter.empty() && (entry.path.size() <= filter.size() ||
                                entry.path.compare(0, filter.size(), filter) != 0 || entry.path[filter.size()] != '/'))
            continue;
        if (!recursive && entry.depth != (filter.empty() ? 0 : slashes + 1)) continue;
        ++total;
        if (limit > 0 && files.size() >= static_cast<uint64_t>(limit)) {
            truncated = true;
            continue;
        }
        files.push_back(EntryJson(entry));
    }
    return Json{{"available", true},   {"volume", access.volumeName}, {"image", access.imagePath},
                {"totalFiles", total}, {"truncated", truncated},      {"files", std::move(files)}};
}

// Printable ASCII, tab, line feed and carriage return as they are; every other byte as \xHH.
std::string TextOf(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if ((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r') {
            text += static_cast<char>(c);
        } else {
            text += fmt::format("\\x{:02X}", c);
        }
    }
    return text;
}

Json ReadDiskFile(const Json& args, const McpHost& host)
{
    OpenedDisk disk;
    if (Json refusal; !OpenDisk(host, disk, refusal)) return refusal;
    const DiskDocumentAccess& access = disk.access;
    const DiskFileIndex& index = disk.index;
    const DiskFileEntry* entry = nullptr;
    if (uint32_t header = 0; mcp::GetAddrArg(args, "headerBlock", header)) {
        entry = index.FindByHeader(header);
    } else if (!args.is_object() || !args.contains("path")) {
        return mcp::Err("pass either path or headerBlock");
    } else {
        entry = index.FindByPath(args["path"].get<std::string>());
    }
    if (entry == nullptr) return mcp::Err("no such file on the mounted disk");
    if (entry->isDir) return mcp::Err("'" + entry->path + "' is a directory");
    const std::string content = access.handler->ReadFileContent(entry->headerBlock);
    const uint64_t offset = args.value("offset", uint64_t{0});
    const uint64_t length = args.value("length", uint64_t{0});
    std::string slice = offset < content.size() ? content.substr(offset) : std::string();
    bool truncated = false;
    if (length != 0 && length < slice.size()) {
        slice.resize(length);
        truncated = true;
    }
    const std::string encoding = args.value("encoding", std::string("text"));
    std::string data;
    if (encoding == "hex") {
        for (unsigned char c : slice) data += fmt::format("{:02X}", c);
    } else if (encoding == "base64") {
        data = Base64Encode(std::vector<uint8_t>(slice.begin(), slice.end()));
    } else if (encoding == "text") {
        data = TextOf(slice);
    } else {
        return mcp::Err("encoding must be text, hex or base64");
    }
    return Json{{"available", true},
                {"path", entry->path},
                {"headerBlock", entry->headerBlock},
                {"fileSize", content.size()},
                {"offset", offset},
                {"returnedBytes", slice.size()},
                {"truncated", truncated},
                {"encoding", encoding},
                {"data", std::move(data)},
                {"blocks", access.handler->GetFileBlocks(entry->headerBlock)}};
}

}  // namespace

std::optional<Json> DispatchMcpDiskFileTool(const std::string& name, const Json& args, const McpHost& host)
{
    if (name == "list_disk_files") return ListDiskFiles(args, host);
    if (name == "read_disk_file") return ReadDiskFile(args, host);
    return std::nullopt;
}

}  // namespace vsl::core
