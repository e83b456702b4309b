// The annotation group: labels, trailing comments and comment blocks of guest addresses, in the
// same store the debugger's windows and the console show. None of them needs a running machine.

#include "core/debug/MemoryAnnotations.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;

// An optional address member: true with out set (or left at its default when absent or null).
bool OptionalAddress(const Json& args, const char* name, uint32_t& out)
{
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return true;
    return mcp::ParseAddr(args[name], out);
}

}  // namespace

Json McpToolHandler::AnnotationsInRange(const Json& args) const
{
    if (m_host.annotations == nullptr) return Err("annotations unavailable");
    uint32_t start = 0;
    uint32_t end = 0xFFFFFFFFu;
    if (!OptionalAddress(args, "start", start)) return mcp::AddrArgError(args, "start");
    if (!OptionalAddress(args, "end", end)) return mcp::AddrArgError(args, "end");
    Json list = Json::array();
    for (auto it = m_host.annotations->Entries().lower_bound(start);
         start <= end && it != m_host.annotations->Entries().end() && it->first <= end; ++it) {
        Json entry{{"addr", mcp::ToHex(it->first, 8)}};
        if (!it->second.label.empty()) entry["label"] = it->second.label;
        if (!it->second.comment.empty()) entry["comment"] = it->second.comment;
        if (!it->second.block.empty()) entry["block"] = it->second.block;
        list.push_back(std::move(entry));
    }
    return Json{{"annotations", std::move(list)}};
}

std::optional<McpToolHandler::Json> McpToolHandler::DispatchAnnotationTools(const std::string& name, const Json& args,
                                                                            AmigaEmulator*)
{
    const bool setter = name == "set_label" || name == "set_comment" || name == "set_block";
    if (!setter && name != "remove_annotation") return std::nullopt;
    MemoryAnnotations* store = m_host.annotations;
    if (store == nullptr) return Err("annotations unavailable");
    uint32_t address = 0;
    if (!mcp::GetAddrArg(args, "addr", address)) return mcp::AddrArgError(args, "addr");
    Json answer;
    if (setter) {
        const std::string text = args.value("text", std::string());
        if (name == "set_label") store->SetLabel(address, text);
        if (name == "set_comment") store->SetComment(address, text);
        if (name == "set_block") store->SetBlock(address, text);
        answer = Json{{"addr", mcp::ToHex(address, 8)}, {"ok", true}};
    } else {
        bool removed = false;
        const auto fields = args.find("fields");
        if (fields != args.end() && fields->is_array()) {
            for (const Json& field : *fields) {
                if (!field.is_string()) continue;
                if (field == "label") removed = store->RemoveLabel(address) || removed;
                if (field == "comment") removed = store->RemoveComment(address) || removed;
                if (field == "block") removed = store->RemoveBlock(address) || removed;
            }
        } else {
            removed = store->Remove(address);
        }
        answer = Json{{"ok", true}, {"removed", removed}};
    }
    if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
    return answer;
}

}  // namespace vsl::core
