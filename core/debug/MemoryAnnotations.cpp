#include "core/debug/MemoryAnnotations.h"

#include "app/services/JsonText.h"
#include "app/services/WholeNumber.h"
#include "core/settings/AtomicFile.h"
#include "emulator/Disassembler.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

namespace vsl::core {

namespace {

constexpr size_t kMaxAnnotationsFileBytes = 64u << 20;

template <typename Entry>
auto& FieldOf(Entry& entry, int field)
{
    return field == 0 ? entry.comment : field == 1 ? entry.label : entry.block;
}

bool IsHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::string> MemoryAnnotations::GetField(uint32_t address, Field field) const
{
    const auto found = m_entries.find(address);
    if (found == m_entries.end()) return std::nullopt;
    const std::string& text = FieldOf(found->second, int(field));
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> MemoryAnnotations::GetComment(uint32_t address) const
{
    return GetField(address, Field::Comment);
}
std::optional<std::string> MemoryAnnotations::GetLabel(uint32_t address) const
{
    return GetField(address, Field::Label);
}
std::optional<std::string> MemoryAnnotations::GetBlock(uint32_t address) const
{
    return GetField(address, Field::Block);
}

std::optional<uint32_t> MemoryAnnotations::FindLabel(const std::string& label) const
{
    for (const auto& [address, annotation] : m_entries)
        if (!label.empty() && annotation.label == label) return address;
    return std::nullopt;
}

std::optional<std::string> MemoryAnnotations::ShownLabel(uint32_t address) const
{
    if (std::optional<std::string> label = GetLabel(address)) return label;
    if (!m_programNames.nameAt) return std::nullopt;
    std::optional<std::string> name = m_programNames.nameAt(address);
    if (name && name->empty()) return std::nullopt;
    return name;
}

void MemoryAnnotations::SetField(uint32_t address, Field field, const std::string& text)
{
    if (text.empty()) {
        RemoveField(address, field);
        return;
    }
    FieldOf(m_entries[address], int(field)) = text;
    Changed();
}

bool MemoryAnnotations::RemoveField(uint32_t address, Field field)
{
    const auto found = m_entries.find(address);
    if (found == m_entries.end()) return false;
    std::string& text = FieldOf(found->second, int(field));
    if (text.empty()) return false;
    text.clear();
    const Annotation& entry = found->second;
    if (entry.comment.empty() && entry.label.empty() && entry.block.empty()) m_entries.erase(found);
    Changed();
    return true;
}

void MemoryAnnotations::SetComment(uint32_t address, const std::string& text)
{
    SetField(address, Field::Comment, text);
}
void MemoryAnnotations::SetLabel(uint32_t address, const std::string& text)
{
    SetField(address, Field::Label, text);
}
void MemoryAnnotations::SetBlock(uint32_t address, const std::string& text)
{
    SetField(address, Field::Block, text);
}
bool MemoryAnnotations::RemoveComment(uint32_t address)
{
    return RemoveField(address, Field::Comment);
}
bool MemoryAnnotations::RemoveLabel(uint32_t address)
{
    return RemoveField(address, Field::Label);
}
bool MemoryAnnotations::RemoveBlock(uint32_t address)
{
    return RemoveField(address, Field::Block);
}

bool MemoryAnnotations::Remove(uint32_t address)
{
    if (m_entries.erase(address) == 0) return false;
    Changed();
    return true;
}

void MemoryAnnotations::Clear()
{
    m_entries.clear();
    Changed();
}

void MemoryAnnotations::Changed()
{
    Save();
}

std::string MemoryAnnotations::ToJsonText() const
{
    nlohmann::json document = nlohmann::json::array();
    for (const auto& [address, entry] : m_entries) {
        nlohmann::json object = {{"address", address}};
        if (!entry.block.empty()) object["block"] = entry.block;
        if (!entry.comment.empty()) object["comment"] = entry.comment;
        if (!entry.label.empty()) object["label"] = entry.label;
        document.push_back(std::move(object));
    }
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool MemoryAnnotations::Save(std::string* error) const
{
    std::string why;
    const std::string text = ToJsonText();
    if (WriteFileSafely(m_path, FillWith(text.data(), text.size()), SafeWriteOptions{}, why) !=
        SafeWriteStatus::Written) {
        m_lastSaveError = "The annotations could not be saved: " + why;
        if (error) *error = m_lastSaveError;
        return false;
    }
    m_lastSaveError.clear();
    return true;
}

bool MemoryAnnotations::ParseDocument(const std::string& text, std::map<uint32_t, Annotation>& entries,
                                      std::string& error)
{
    const nlohmann::json document = ParseJsonOrDiscarded(text);
    if (document.is_discarded()) {
        error = "it is not valid JSON";
        return false;
    }
    if (!document.is_array()) {
        error = "it does not hold a list of annotations";
        return false;
    }
    for (const nlohmann::json& element : document) {
        if (!element.is_object()) continue;
        // An element whose address is no whole number from 0 to $FFFFFFFF is passed over like one
        // without an address, never cut onto another address.
        const auto found = element.find("address");
        const std::optional<uint64_t> address =
            found != element.end() ? WholeNumber::Unsigned(*found, 0, UINT32_MAX) : std::nullopt;
        if (!address) continue;
        const auto textOf = [&element](const char* key) {
            const auto member = element.find(key);
            return member != element.end() && member->is_string() ? member->get<std::string>() : std::string();
        };
        Annotation entry;
        entry.comment = textOf("comment");
        if (entry.comment.empty()) entry.comment = textOf("remark");
        entry.label = textOf("label");
        entry.block = textOf("block");
        if (entry.comment.empty() && entry.label.empty() && entry.block.empty()) continue;
        entries[uint32_t(*address)] = std::move(entry);
    }
    return true;
}

bool MemoryAnnotations::Load(std::string& error)
{
    FileReadResult file = ReadWholeFile(m_path, kMaxAnnotationsFileBytes);
    if (file.status == FileReadStatus::Missing) return true;
    std::string why;
    if (file.status == FileReadStatus::Unreadable) {
        why = "it could not be read";
    } else if (file.status == FileReadStatus::TooLarge) {
        why = "it is larger than 64 MiB";
    } else {
        std::map<uint32_t, Annotation> read = m_entries;
        if (ParseDocument(file.bytes, read, why)) {
            m_entries = std::move(read);
            return true;
        }
    }
    KeepBadCopy(m_path);
    error = "The annotations file " + m_path + " was not loaded because " + why + "; a copy was kept as " + m_path +
            ".bad.";
    return false;
}

std::vector<uint32_t> MemoryAnnotations::ExtractOperandAddresses(const std::string& text)
{
    std::vector<uint32_t> addresses;
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        } else if (c == '$' && depth == 0 && (i == 0 || text[i - 1] != '#')) {
            size_t end = i + 1;
            while (end < text.size() && IsHexDigit(text[end])) ++end;
            if (end == i + 1) {
                ++i;
                continue;
            }
            if (end < text.size() && text[end] == '(') {
                i = end;  // a displacement: the "(" is read next and opens the addressing mode
                continue;
            }
            const std::string digits = text.substr(i + 1, end - i - 1);
            const size_t significant = digits.find_first_not_of('0');
            if (significant == std::string::npos || digits.size() - significant <= 8)
                addresses.push_back(
                    uint32_t(std::stoull(digits.substr(std::min(significant, digits.size() - 1)), nullptr, 16)));
            i = end;
            continue;
        }
        ++i;
    }
    return addresses;
}

std::string MemoryAnnotations::BuildAnnotationSuffix(uint32_t address, const std::string& text) const
{
    if (m_entries.empty()) return {};
    std::vector<uint32_t> candidates = {address};
    for (uint32_t operand : ExtractOperandAddresses(text)) candidates.push_back(operand);
    std::set<uint32_t> handled;
    std::string suffix;
    for (uint32_t candidate : candidates) {
        if (!handled.insert(candidate).second) continue;
        if (const std::optional<std::string> comment = GetComment(candidate)) suffix += "  ; " + *comment;
    }
    return suffix;
}

std::string MemoryAnnotations::BuildBranchLabelSuffix(uint32_t address, const std::string& text) const
{
    if (m_entries.empty() && !m_programNames.nameAt && !m_programNames.dataAt) return {};
    std::vector<uint32_t> candidates;
    uint32_t target = 0;
    bool conditional = false;
    const bool branch = Disassembler::ParseRelativeBranch(text, address, target, conditional);
    if (branch) candidates.push_back(target);
    for (uint32_t operand : ExtractOperandAddresses(text)) candidates.push_back(operand);
    std::set<uint32_t> handled = {address};
    std::string suffix;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const uint32_t candidate = candidates[i];
        if (!handled.insert(candidate).second) continue;
        if (const std::optional<std::string> label = ShownLabel(candidate)) {
            suffix += "  <" + *label + ">";
            continue;
        }
        // A branch goes to code; an operand's address may be a variable.
        if ((branch && i == 0) || !m_programNames.dataAt) continue;
        if (const std::string data = m_programNames.dataAt(candidate); !data.empty()) suffix += "  <" + data + ">";
    }
    return suffix;
}

std::vector<std::string> MemoryAnnotations::BuildCommentBlockLines(const std::string& text, int width)
{
    if (text.empty()) return {};
    const std::string rule = ";" + std::string(size_t(std::max(width, 1)), '=');
    std::vector<std::string> lines = {rule};
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back("; " + text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    lines.push_back(rule);
    return lines;
}

}  // namespace vsl::core
