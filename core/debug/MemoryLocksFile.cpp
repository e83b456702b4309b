// The memory locks' file: one JSON array of lock entries, each written with the keys its mode and
// anchor kind use, read back with every key checked.

#include "core/debug/MemoryLocks.h"

#include "app/services/JsonText.h"
#include "app/services/WholeNumber.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdint>
#include <string_view>

namespace vsl::core {

namespace {

constexpr size_t kMaxLocksFileBytes = 64u << 20;
constexpr size_t kMaxEntries = 100000;

std::string BytesToHex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes) text += fmt::format("{:02X}", b);
    return text;
}

// An address: a JSON integer from 0 to $FFFFFFFF, or a string in C notation ("0x" hex, leading "0"
// octal, decimal) that is the whole text but for blanks around it.
std::optional<uint32_t> ParseAddr(const nlohmann::json& value, std::string& error)
{
    error = "address is not a number or a hex string";
    if (value.is_number_integer()) {
        const std::optional<uint64_t> number = WholeNumber::Unsigned(value, 0, UINT32_MAX);
        if (!number) {
            error = WholeNumber::Refusal("address", uint64_t(0), uint64_t(UINT32_MAX), value);
            return std::nullopt;
        }
        error.clear();
        return uint32_t(*number);
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const char* blanks = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::nullopt;
    const std::string_view digits = std::string_view(text).substr(first, text.find_last_not_of(blanks) - first + 1);
    const std::optional<uint64_t> number = WholeNumber::CNotationText(digits, 0, UINT32_MAX);
    if (!number) return std::nullopt;
    error.clear();
    return uint32_t(*number);
}

// An optional unsigned member: absent or null keeps the default; anything else must read as a
// number from 0 to $FFFFFFFF (an integer, or a string in C notation), else false with the sentence.
bool ReadUInt(const nlohmann::json& object, const char* key, uint32_t& out, std::string& error)
{
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) return true;
    std::string ignored;
    if (const std::optional<uint32_t> value = ParseAddr(*member, ignored)) {
        out = *value;
        return true;
    }
    error = WholeNumber::Refusal(key, uint64_t(0), uint64_t(UINT32_MAX), *member);
    return false;
}

// An optional signed 32-bit member: absent or null keeps the default; anything else must be a JSON
// integer in that range, else false with the sentence.
bool ReadInt32(const nlohmann::json& object, const char* key, int32_t& out, std::string& error)
{
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) return true;
    const std::optional<int64_t> value = WholeNumber::Signed(*member, INT32_MIN, INT32_MAX);
    if (!value) {
        error = WholeNumber::Refusal(key, int64_t(INT32_MIN), int64_t(INT32_MAX), *member);
        return false;
    }
    out = int32_t(*value);
    return true;
}

template <typename T>
void ReadIf(const nlohmann::json& object, const char* key, T& out)
{
    const auto member = object.find(key);
    if (member == object.end()) return;
    if constexpr (std::is_same_v<T, bool>) {
        if (member->is_boolean()) out = member->get<bool>();
    } else {
        static_assert(std::is_same_v<T, std::string>, "numbers are read by ReadUInt and ReadInt32");
        if (member->is_string()) out = member->get<std::string>();
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> MemoryLocks::ParseHexBytes(const std::string& text, std::string& error)
{
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2 != 0) {
        error = "hex byte string has an odd number of digits";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const std::string pair = digits.substr(i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
            error = fmt::format("'{}' is not a hex byte", pair);
            return std::nullopt;
        }
        bytes.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

nlohmann::json MemoryLocks::EntryToJson(const LockEntry& entry)
{
    nlohmann::json json = nlohmann::json::object();
    json["id"] = entry.id;
    json["desc"] = entry.desc;
    if (!entry.group.empty()) json["group"] = entry.group;
    json["enabled"] = entry.enabled;
    json["mode"] = ToString(entry.mode);
    nlohmann::json anchor = {{"kind", ToString(entry.anchor.kind)}};
    switch (entry.anchor.kind) {
    case AnchorKind::Absolute: anchor["addr"] = fmt::format("0x{:08X}", entry.anchor.addr); break;
    case AnchorKind::Seglist:
        anchor["seg"] = entry.anchor.seg;
        anchor["offset"] = fmt::format("0x{:X}", entry.anchor.offset);
        break;
    case AnchorKind::Signature:
        anchor["pattern"] = entry.anchor.pattern.ToString();
        anchor["target_offset"] = entry.anchor.targetOffset;
        break;
    case AnchorKind::Operand:
        anchor["pattern"] = entry.anchor.pattern.ToString();
        anchor["operand_at"] = entry.anchor.operandAt;
        anchor["operand_size"] = entry.anchor.operandSize;
        break;
    }
    json["anchor"] = std::move(anchor);
    if (!entry.verify.Empty()) json["verify"] = entry.verify.ToString();
    if (entry.mode == LockMode::Set) {
        json["size"] = entry.size;
        json["value"] = entry.value;
    } else if (entry.mode == LockMode::Patch) {
        json["bytes"] = BytesToHex(entry.bytes);
        if (entry.applied && !entry.original.empty()) {
            json["original"] = BytesToHex(entry.original);
            json["applied"] = true;
        }
    } else {
        json["len"] = entry.len;
    }
    return json;
}

std::optional<LockEntry> MemoryLocks::EntryFromJson(const nlohmann::json& json, std::string& error)
{
    if (!json.is_object()) {
        error = "entry is not an object";
        return std::nullopt;
    }
    LockEntry entry;
    ReadIf(json, "id", entry.id);
    ReadIf(json, "desc", entry.desc);
    ReadIf(json, "group", entry.group);
    ReadIf(json, "enabled", entry.enabled);
    if (const auto mode = json.find("mode"); mode != json.end() && mode->is_string()) {
        const std::optional<LockMode> parsed = LockModeFromString(mode->get<std::string>());
        if (!parsed) {
            error = fmt::format("unknown mode '{}'", mode->get<std::string>());
            return std::nullopt;
        }
        entry.mode = *parsed;
    }
    const auto anchor = json.find("anchor");
    if (anchor != json.end() && anchor->is_object()) {
        std::string kindText = "absolute";
        ReadIf(*anchor, "kind", kindText);
        const std::optional<AnchorKind> kind = AnchorKindFromString(kindText);
        if (!kind) {
            error = fmt::format("unknown anchor kind '{}'", kindText);
            return std::nullopt;
        }
        entry.anchor.kind = *kind;
        if (*kind == AnchorKind::Absolute) {
            const auto addr = anchor->find("addr");
            if (addr == anchor->end()) {
                error = "absolute anchor has no addr";
                return std::nullopt;
            }
            const std::optional<uint32_t> value = ParseAddr(*addr, error);
            if (!value) return std::nullopt;
            entry.anchor.addr = *value;
        } else if (*kind == AnchorKind::Seglist) {
            if (!ReadInt32(*anchor, "seg", entry.anchor.seg, error)) return std::nullopt;
            if (const auto offset = anchor->find("offset"); offset != anchor->end()) {
                const std::optional<uint32_t> value = ParseAddr(*offset, error);
                if (!value) return std::nullopt;
                entry.anchor.offset = *value;
            }
        } else {
            const auto pattern = anchor->find("pattern");
            if (pattern == anchor->end() || !pattern->is_string()) {
                error = "signature/operand anchor has no pattern";
                return std::nullopt;
            }
            const std::optional<BytePattern> parsed = BytePattern::Parse(pattern->get<std::string>(), error);
            if (!parsed) return std::nullopt;
            entry.anchor.pattern = *parsed;
            if (!ReadInt32(*anchor, "target_offset", entry.anchor.targetOffset, error) ||
                !ReadInt32(*anchor, "operand_at", entry.anchor.operandAt, error) ||
                !ReadInt32(*anchor, "operand_size", entry.anchor.operandSize, error))
                return std::nullopt;
        }
    } else if (const auto addr = json.find("addr"); addr != json.end()) {
        const std::optional<uint32_t> value = ParseAddr(*addr, error);
        if (!value) return std::nullopt;
        entry.anchor.addr = *value;
    } else {
        error = "entry has no anchor";
        return std::nullopt;
    }
    if (const auto verify = json.find("verify"); verify != json.end() && verify->is_string()) {
        const std::optional<BytePattern> parsed = BytePattern::Parse(verify->get<std::string>(), error);
        if (!parsed) return std::nullopt;
        entry.verify = *parsed;
    }
    uint32_t size = entry.size;
    if (!ReadUInt(json, "len", entry.len, error) || !ReadUInt(json, "size", size, error)) return std::nullopt;
    if (size > 255) {
        error = fmt::format("size {} is out of range", size);
        return std::nullopt;
    }
    entry.size = uint8_t(size);
    if (!ReadUInt(json, "value", entry.value, error)) return std::nullopt;
    for (const auto& [key, target] :
         {std::pair<const char*, std::vector<uint8_t>*>{"bytes", &entry.bytes}, {"original", &entry.original}}) {
        const auto member = json.find(key);
        if (member == json.end() || !member->is_string()) continue;
        const std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(member->get<std::string>(), error);
        if (!bytes) return std::nullopt;
        *target = *bytes;
    }
    ReadIf(json, "applied", entry.applied);
    if (entry.mode == LockMode::Set && entry.size != 1 && entry.size != 2 && entry.size != 4) {
        error = fmt::format("set size must be 1, 2 or 4 (got {})", entry.size);
        return std::nullopt;
    }
    if (entry.mode == LockMode::Patch && entry.bytes.empty()) {
        error = "patch has no bytes";
        return std::nullopt;
    }
    if (entry.mode == LockMode::Block && entry.len == 0) {
        error = "block length must be at least 1";
        return std::nullopt;
    }
    return entry;
}

std::string MemoryLocks::ToJsonText() const
{
    nlohmann::json document = nlohmann::json::array();
    for (const LockEntry& entry : m_entries) document.push_back(EntryToJson(entry));
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool MemoryLocks::Save(std::string* error) const
{
    std::string why;
    const std::string text = ToJsonText();
    if (WriteFileSafely(m_path, FillWith(text.data(), text.size()), SafeWriteOptions{}, why) !=
        SafeWriteStatus::Written) {
        m_lastSaveError = "The memory locks could not be saved: " + why;
        if (error) *error = m_lastSaveError;
        return false;
    }
    m_lastSaveError.clear();
    return true;
}

bool MemoryLocks::Load(std::string& error, int* skipped)
{
    m_entries.clear();
    if (skipped) *skipped = 0;
    const FileReadResult file = ReadWholeFile(m_path, kMaxLocksFileBytes);
    if (file.status == FileReadStatus::Missing) return true;
    std::string why;
    const nlohmann::json* list = nullptr;
    nlohmann::json document;
    if (file.status == FileReadStatus::Unreadable) {
        why = "it could not be read";
    } else if (file.status == FileReadStatus::TooLarge) {
        why = "it is larger than 64 MiB";
    } else {
        document = ParseJsonOrDiscarded(file.bytes);
        if (document.is_discarded()) {
            why = "it is not valid JSON";
        } else if (document.is_array()) {
            list = &document;
        } else if (document.is_object() && document.contains("entries") && document["entries"].is_array()) {
            list = &document["entries"];
        } else {
            why = "it does not hold a list of locks";
        }
    }
    if (list == nullptr) {
        KeepBadCopy(m_path);
        error = "The memory locks file " + m_path + " was not loaded because " + why + "; a copy was kept as " +
                m_path + ".bad.";
        return false;
    }
    for (const nlohmann::json& element : *list) {
        if (m_entries.size() >= kMaxEntries) break;
        std::string ignored;
        std::optional<LockEntry> entry = EntryFromJson(element, ignored);
        if (!entry) {
            if (skipped) ++*skipped;
            continue;
        }
        if (entry->id.empty()) entry->id = MakeId();
        m_entries.push_back(std::move(*entry));
    }
    return true;
}

}  // namespace vsl::core
