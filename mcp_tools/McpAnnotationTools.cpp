// The annotation group: labels, trailing comments and comment blocks of guest addresses, in the
// same store the debugger's windows and the console show. None of them needs a running machine.

#include "core/debug/MemoryAnnotations.h"
#include "mcp_tools/McpCatalogue.h"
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

std::optional<McpToolHandler::Json>
McpToolHandler::EditAnnotation(const Json& args,
                               const std::function<Json(MemoryAnnotations& store, uint32_t address)>& edit)
{
    MemoryAnnotations* store = m_host.annotations;
    if (store == nullptr) return Err("annotations unavailable");
    uint32_t address = 0;
    if (!mcp::GetAddrArg(args, "addr", address)) return mcp::AddrArgError(args, "addr");
    Json answer = edit(*store, address);
    if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
    return answer;
}

void McpToolHandler::DeclareAnnotationTools(mcp::McpToolTable& tools)
{
    using mcp::AddressSchema, mcp::kAnsweredBetweenFrames;
    tools
        .Add(100, "get_annotations", R"~(List user/AI annotations (label/comment/block) in an optional range.)~",
             Json::object({{"start", AddressSchema()}, {"end", AddressSchema()}}), Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> { return AnnotationsInRange(args); })
        .Traits(kAnsweredBetweenFrames);
    tools
        .Add(120, "set_label", R"~(Set the symbolic label rendered above the instruction at addr.)~",
             Json::object({{"addr", AddressSchema()}, {"text", Json{{"type", "string"}}}}),
             Json::array({"addr", "text"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return EditAnnotation(args, [&args](MemoryAnnotations& store, uint32_t address) {
                store.SetLabel(address, args.value("text", std::string()));
                return Json{{"addr", mcp::ToHex(address, 8)}, {"ok", true}};
            });
        });
    tools
        .Add(130, "set_comment", R"~(Set the trailing ';' comment on the instruction at addr.)~",
             Json::object({{"addr", AddressSchema()}, {"text", Json{{"type", "string"}}}}),
             Json::array({"addr", "text"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return EditAnnotation(args, [&args](MemoryAnnotations& store, uint32_t address) {
                store.SetComment(address, args.value("text", std::string()));
                return Json{{"addr", mcp::ToHex(address, 8)}, {"ok", true}};
            });
        });
    tools
        .Add(140, "set_block", R"~(Set the multi-line comment block (header) above the label at addr.)~",
             Json::object({{"addr", AddressSchema()}, {"text", Json{{"type", "string"}}}}),
             Json::array({"addr", "text"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return EditAnnotation(args, [&args](MemoryAnnotations& store, uint32_t address) {
                store.SetBlock(address, args.value("text", std::string()));
                return Json{{"addr", mcp::ToHex(address, 8)}, {"ok", true}};
            });
        });
    tools
        .Add(150, "remove_annotation",
             R"~(Remove annotation at addr. Optional fields=["label","comment","block"]; omit to remove all.)~",
             Json::object(
                 {{"addr", AddressSchema()}, {"fields", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}}}}),
             Json::array({"addr"}))
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            return EditAnnotation(args, [&args](MemoryAnnotations& store, uint32_t address) {
                bool removed = false;
                const auto fields = args.find("fields");
                if (fields != args.end() && fields->is_array()) {
                    for (const Json& field : *fields) {
                        if (!field.is_string()) continue;
                        if (field == "label") removed = store.RemoveLabel(address) || removed;
                        if (field == "comment") removed = store.RemoveComment(address) || removed;
                        if (field == "block") removed = store.RemoveBlock(address) || removed;
                    }
                } else {
                    removed = store.Remove(address);
                }
                return Json{{"ok", true}, {"removed", removed}};
            });
        });
}

}  // namespace vsl::core
