#include "mcp_tools/McpDiskFileTools.h"

#include "core/disk/AdfHandler.h"
#include "core/disk/DiskSearcher.h"
#include "mcp_tools/Base64Encode.h"
#include "mcp_tools/DiskFileIndex.h"
#include "mcp_tools/McpCatalogue.h"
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
              {"kind", entry.kind},
              {"depth", entry.depth},
              {"protection", entry.protection}};
    if (entry.kind == "hardlink" || entry.kind == "softlink") {
        json["linkTarget"] = entry.linkTarget;
        json["linkToDirectory"] = entry.linkToDirectory;
    }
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
    std::string refusal;
    const std::optional<int64_t> asked =
        mcp::IntegerArg(args, "list_disk_files", "limit", INT64_MIN, INT64_MAX, 500, refusal);
    if (!asked) return mcp::Err(refusal);
    const int64_t limit = *asked;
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
    return Json{{"available", true},         {"volume", DiskFileIndex::Utf8Of(access.volumeName)},
                {"image", access.imagePath}, {"totalFiles", total},
                {"truncated", truncated},    {"files", std::move(files)}};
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
    std::string refusal;
    const std::optional<int64_t> from = mcp::IntegerArg(args, "read_disk_file", "offset", 0, INT64_MAX, 0, refusal);
    const std::optional<int64_t> most =
        from ? mcp::IntegerArg(args, "read_disk_file", "length", 0, INT64_MAX, 0, refusal) : std::nullopt;
    if (!from || !most) return mcp::Err(refusal);
    const auto offset = static_cast<uint64_t>(*from);
    const auto length = static_cast<uint64_t>(*most);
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

// The owner a block's analysis names; a block that names none and is no data block owns itself.
uint32_t OwnerOf(const BlockDetails& details, uint32_t block)
{
    return details.ownerHeaderBlock != 0 || details.isDataBlock ? details.ownerHeaderBlock : block;
}

Json FindDiskBytes(const Json& args, const McpHost& host)
{
    if (!host.diskDocumentAccess) return Unavailable("No disk document is open.");
    const DiskDocumentAccess access = host.diskDocumentAccess();
    if (access.handler == nullptr || !access.handler->IsMounted())
        return Unavailable("No disk document is open. Load one with load_document first.");
    std::vector<uint8_t> pattern;
    if (args.is_object() && args.contains("text") && args["text"].is_string()) {
        const std::string text = args["text"].get<std::string>();
        if (text.empty()) return mcp::Err("text is empty: there is nothing to search for");
        pattern.assign(text.begin(), text.end());
    } else if (args.is_object() && args.contains("pattern") && args["pattern"].is_string()) {
        pattern = DiskSearcher::ParseHex(args["pattern"].get<std::string>());
        if (pattern.empty()) return mcp::Err(R"(pattern must be hex digit pairs, e.g. "4E75")");
    } else {
        return mcp::Err("pass either text (an ASCII string) or pattern (hex digit pairs)");
    }
    const bool caseSensitive = args.value("caseSensitive", true);
    std::string refusal;
    const std::optional<int64_t> asked =
        mcp::IntegerArg(args, "find_disk_bytes", "limit", INT64_MIN, INT64_MAX, 100, refusal);
    if (!asked) return mcp::Err(refusal);
    const int64_t limit = *asked;
    const bool resolveOwners = args.value("resolveOwners", true) && access.handler->HasFileSystem();
    AdfHandler& handler = *access.handler;
    DiskFileIndex index;
    if (resolveOwners) {
        index = DiskFileIndex::Build(handler.GetFileTree(), handler.GetDeletedFiles());
        handler.GetAllBlockKinds();  // builds the handler's map of data blocks to their files
    }
    DiskSearcher searcher;
    searcher.Configure(handler);
    const std::vector<SearchResult> found = searcher.FindAll(pattern, caseSensitive, DiskSearcher::SearchType::Ascii);
    Json matches = Json::array();
    bool truncated = false;
    for (const SearchResult& hit : found) {
        if (limit > 0 && matches.size() >= static_cast<uint64_t>(limit)) {
            truncated = true;
            break;
        }
        Json match{{"block", hit.block},
                   {"offset", hit.offset},
                   {"length", hit.length},
                   {"imageOffset", uint64_t{hit.block} * DiskSearcher::kBlockSize + hit.offset}};
        if (!hit.text.empty()) match["context"] = hit.text;
        if (resolveOwners) {
            const std::vector<uint8_t> bytes = handler.ReadBlock(hit.block);
            const BlockDetails details = handler.AnalyzeBlock(hit.block, bytes);
            const uint32_t owner = OwnerOf(details, hit.block);
            const DiskFileEntry* entry = index.FindByHeader(owner);
            match["blockType"] = details.primaryTypeLabel;
            match["blockFree"] = handler.IsBlockFree(hit.block);
            match["ownerHeaderBlock"] = owner;
            match["ownerPath"] = entry != nullptr ? Json(entry->path) : Json(nullptr);
        }
        matches.push_back(std::move(match));
    }
    return Json{{"available", true},
                {"volume", DiskFileIndex::Utf8Of(access.volumeName)},
                {"totalMatches", found.size()},
                {"truncated", truncated},
                {"matches", std::move(matches)}};
}

Json WhichFileOwns(const Json& args, const McpHost& host)
{
    OpenedDisk disk;
    if (Json refusal; !OpenDisk(host, disk, refusal)) return refusal;
    AdfHandler& handler = *disk.access.handler;
    uint32_t block = 0;
    if (uint32_t offset = 0; !mcp::GetAddrArg(args, "block", block)) {
        if (!mcp::GetAddrArg(args, "offset", offset))
            return mcp::Err("pass either block (a 512-byte block number) or offset (a byte offset into the image)");
        block = offset / DiskSearcher::kBlockSize;
    }
    if (block >= handler.GetTotalBlocks())
        return mcp::Err(
            fmt::format("block {} is past the end of the image ({} blocks)", block, handler.GetTotalBlocks()));
    handler.GetAllBlockKinds();  // builds the handler's map of data blocks to their files
    const BlockDetails details = handler.AnalyzeBlock(block, handler.ReadBlock(block));
    Json answer{{"available", true},
                {"block", block},
                {"imageOffset", uint64_t{block} * DiskSearcher::kBlockSize},
                {"blockType", details.primaryTypeLabel},
                {"free", handler.IsBlockFree(block)},
                {"isDataBlock", details.isDataBlock},
                {"isBootBlock", details.isBootBlock},
                {"isBitmapBlock", details.isBitmapBlock}};
    if (details.ownerHeaderBlock != 0) {
        answer["ownerHeaderBlock"] = details.ownerHeaderBlock;
        if (const DiskFileEntry* entry = disk.index.FindByHeader(details.ownerHeaderBlock)) {
            answer["ownerPath"] = entry->path;
            answer["ownerSize"] = entry->size;
            answer["ownerDeleted"] = entry->deleted;
        }
    } else if (const DiskFileEntry* entry = disk.index.FindByHeader(block)) {
        answer["ownerHeaderBlock"] = block;
        answer["ownerPath"] = entry->path;
        answer["ownerSize"] = entry->size;
    } else {
        answer["ownerPath"] = nullptr;
        answer["note"] = "No file claims this block — it is free space, filesystem metadata, or a spare sector "
                         "something wrote to directly.";
    }
    return answer;
}

}  // namespace

void AppendMcpDiskFileTools(mcp::McpToolTable& tools, const McpHost& host)
{
    using mcp::AddrSchema, mcp::IntSchema, mcp::BoolSchema, mcp::StrSchema, mcp::EnumSchema;
    tools
        .Add(
            1040, "list_disk_files",
            R"~(The AmigaDOS directory tree of the mounted disk image, with each entry's full path, header block, size, protection bits, comment and date. This reads the image through its filesystem, unlike read_disk_sectors which reads the emulated drive's raw tracks. Pull s/startup-sequence and the loader out statically, before booting and again afterwards, to test whether anything on disk was rewritten.)~",
            Json::object(
                {{"path", StrSchema(R"~(only list entries under this directory (default: the whole disk))~")},
                 {"recursive", BoolSchema(R"~(descend into subdirectories (default true))~")},
                 {"includeDeleted",
                  BoolSchema(R"~(also list deleted files still recoverable from the bitmap (default false))~")},
                 {"limit", IntSchema(R"~(max entries returned (default 500, 0 = all))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return ListDiskFiles(args, host); });
    tools
        .Add(
            1050, "read_disk_file",
            R"~(Read a file out of the mounted disk image by path or header block. Returns the content plus the list of blocks it occupies, so a later find_disk_bytes hit can be tied back to it. encoding:"text" escapes non-printable bytes, which is what you want for a startup-sequence; use hex or base64 for binaries.)~",
            Json::object(
                {{"path", StrSchema(R"~(volume-relative path, e.g. "s/startup-sequence")~")},
                 {"headerBlock", AddrSchema(R"~(file header block, as reported by list_disk_files)~")},
                 {"offset", IntSchema(R"~(byte offset to start at (default 0))~")},
                 {"length", IntSchema(R"~(max bytes to return (default 0 = the whole file))~")},
                 {"encoding", EnumSchema(R"~(how to render the bytes (default text))~", {"text", "hex", "base64"})}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return ReadDiskFile(args, host); });
    tools
        .Add(
            1060, "find_disk_bytes",
            R"~(Search the whole disk image, byte by byte and across block boundaries, and report which file owns each hit. A match in a block no file claims is the interesting case: that is a stash written into a spare or free sector. Searches the image directly, so it works without booting.)~",
            Json::object({{"text", StrSchema(R"~(ASCII string to look for)~")},
                          {"pattern", StrSchema(R"~(hex digit pairs to look for, e.g. "4E75")~")},
                          {"caseSensitive", BoolSchema(R"~(default true; only affects text searches)~")},
                          {"resolveOwners", BoolSchema(R"~(resolve the owning file for each hit (default true))~")},
                          {"limit", IntSchema(R"~(max matches returned (default 100, 0 = all))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return FindDiskBytes(args, host); });
    tools
        .Add(
            1070, "which_file_owns",
            R"~(Name the file that owns a block of the mounted image, or say plainly that nothing does. Reports the block's type, whether the bitmap has it marked free, and the owning file's path and size. Accepts a block number or a byte offset into the image.)~",
            Json::object({{"block", AddrSchema(R"~(512-byte block number)~")},
                          {"offset", AddrSchema(R"~(byte offset into the image (converted to a block))~")}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return WhichFileOwns(args, host); });
}

}  // namespace vsl::core
