// Labels, comments and comment blocks on addresses: TM, TL and TB set them, TMD and TBD remove them,
// TMS lists them. They live in the debugger's one annotation store, which keeps its own file, so the
// disassembly and the windows show the same names.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/debug/MemoryAnnotations.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

// "\n" becomes a line break and "\\" one backslash; any other backslash stays.
std::string UnescapeBlock(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool ArCommandInterpreter::ParseTagArgs(const std::string& args, const char* word, const char* name, uint32_t& address,
                                        std::string& text)
{
    const std::string trimmed = ar::Trim(args);
    const size_t split = trimmed.find_first_of(" \t");
    if (split == std::string::npos) {
        Error(fmt::format("Usage: {} <addr> \"<{}>\"", word, name));
        return false;
    }
    const std::optional<uint32_t> number = ParseNumber(trimmed.substr(0, split));
    if (!number) {
        Error("Error: invalid address");
        return false;
    }
    const std::string quoted = ar::Trim(trimmed.substr(split + 1));
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        Error(fmt::format("Error: {} must be in double quotes", name));
        return false;
    }
    text = quoted.substr(1, quoted.size() - 2);
    if (text.empty()) {
        Error(fmt::format("Error: empty {}", name));
        return false;
    }
    address = *number;
    return true;
}

void ArCommandInterpreter::CmdTag(const std::string& args, TagKind kind)
{
    MemoryAnnotations* store = m_host.memoryAnnotations;
    if (store == nullptr) {
        Error("Error: annotations unavailable");
        return;
    }
    uint32_t address = 0;
    std::string text;
    switch (kind) {
    case TagKind::Comment:
        if (!ParseTagArgs(args, "TM", "comment", address, text)) return;
        store->SetComment(address, text);
        Info(fmt::format("Tagged ${:08X}: {}", address, text));
        break;
    case TagKind::Label:
        if (!ParseTagArgs(args, "TL", "label", address, text)) return;
        store->SetLabel(address, text);
        Info(fmt::format("Labelled ${:08X}: {}", address, text));
        break;
    case TagKind::Block:
        if (!ParseTagArgs(args, "TB", "block", address, text)) return;
        store->SetBlock(address, UnescapeBlock(text));
        Info(fmt::format("Block set at ${:08X}", address));
        break;
    }
    StateChanged();
}

void ArCommandInterpreter::CmdTagDelete(const std::string& args, bool blockOnly)
{
    MemoryAnnotations* store = m_host.memoryAnnotations;
    if (store == nullptr) {
        Error("Error: annotations unavailable");
        return;
    }
    const std::optional<uint32_t> address = ParseNumber(ar::Trim(args));
    if (!address) {
        Error("Error: invalid address");
        return;
    }
    if (!(blockOnly ? store->RemoveBlock(*address) : store->Remove(*address))) return;
    Info(fmt::format("Removed {} at ${:08X}", blockOnly ? "comment block" : "annotation", *address));
    StateChanged();
}

void ArCommandInterpreter::CmdTagMemShow(const std::string&)
{
    const MemoryAnnotations* store = m_host.memoryAnnotations;
    if (store == nullptr) {
        Error("Error: annotations unavailable");
        return;
    }
    if (store->Entries().empty()) {
        Info("No annotations defined.");
        return;
    }
    EmitTableHead("Address    Label            Comment");
    for (const auto& [address, entry] : store->Entries()) {
        const std::string label = store->GetLabel(address).value_or("");
        ArLine line;
        line.text = fmt::format("${:08X}  {:<15}  {}", address, label, store->GetComment(address).value_or(""));
        line.spans.push_back({0, 9, ArColor::Address, 0});
        if (!label.empty()) line.spans.push_back({11, 15, ArColor::AsmLabel, 0});
        Emit(line);
        if (const std::optional<std::string> block = store->GetBlock(address))
            for (const std::string& row : MemoryAnnotations::BuildCommentBlockLines(*block, 60))
                Emit("  " + row, ArColor::AsmComment);
    }
}

}  // namespace vsl::core
