#include "core/debug/LibraryCallTracer.h"

#include "app/services/JsonText.h"
#include "core/debug/CpuTraceHistory.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <unordered_map>

namespace vsl::core {

namespace {

// Where the call at records[i] returns to. The instruction traced just before the entry is the call
// itself when it is a JSR or BSR: the return address is the instruction after it, known from the trace
// alone. Otherwise (the trace begins at the entry, or an interrupt came between) the long at the
// entry's A7 is read, which holds the return address only as long as the stack was not used again.
uint32_t ReturnAddress(const std::vector<CpuTraceMatch>& records, size_t i, const exec::Readers& readers)
{
    const CpuTraceRecord& entry = records[i].record;
    if (i > 0) {
        const CpuTraceRecord& call = records[i - 1].record;
        const uint16_t op = static_cast<uint16_t>(call.bytes[0] << 8 | call.bytes[1]);
        const bool jsr = (op & 0xFFC0) == 0x4E80;
        const bool bsr = (op & 0xFF00) == 0x6100;
        if (call.seq + 1 == entry.seq && call.length > 0 && (jsr || bsr)) return call.pc + call.length;
    }
    return readers.Long(entry.a[7]);
}

// Leading blanks, an optional sign, then digits up to the first other character; the sign is dropped.
uint32_t ParseLvo(const std::string& key)
{
    size_t i = 0;
    while (i < key.size() && (key[i] == ' ' || key[i] == '\t')) ++i;
    if (i < key.size() && (key[i] == '-' || key[i] == '+')) ++i;
    uint64_t value = 0;
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i)
        value = std::min<uint64_t>(value * 10 + uint64_t(key[i] - '0'), 0xFFFFFFFFu);
    return uint32_t(value);
}

// Parses `path` and visits each library object in key order; false when it is not an object file.
template <typename Visit>
bool ForEachLibrary(const std::string& path, Visit visit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const nlohmann::json document = ParseJsonOrDiscarded(in);
    if (!document.is_object()) return false;
    // nlohmann's object keeps its keys sorted by byte order.
    for (const auto& [key, library] : document.items()) {
        if (key.empty() || key[0] == '_' || !library.is_object()) continue;
        visit(key, library);
    }
    return true;
}

std::string OptionalString(const nlohmann::json& object, const char* member)
{
    const auto it = object.find(member);
    if (it == object.end()) return {};
    return it->get<std::string>();  // throws for a mistyped member, which fails the whole load
}

bool ReadArgument(const nlohmann::json& value, bool registerRequired, LvoArgSpec& out)
{
    if (!value.is_object()) return false;
    out.reg = OptionalString(value, "reg");
    out.name = OptionalString(value, "name");
    if (registerRequired && out.reg.empty()) return false;
    out.type = LvoArgType::ULong;
    if (value.contains("type")) LibraryCallTracer::ParseArgType(OptionalString(value, "type"), out.type);
    return true;
}

struct Watch {
    std::string library, function;
    uint32_t lvo = 0;
    const LvoSpec* spec = nullptr;
};

}  // namespace

bool LibraryCallTracer::LoadNameTables(const std::string& path)
{
    m_nameTables.clear();
    try {
        const bool read = ForEachLibrary(path, [&](const std::string& name, const nlohmann::json& library) {
            auto& table = m_nameTables[name];
            for (const auto& [key, function] : library.items())
                if (function.is_string()) table[ParseLvo(key)] = function.get<std::string>();
        });
        if (!read) m_nameTables.clear();
    } catch (const std::exception&) {
        m_nameTables.clear();
    }
    return !m_nameTables.empty();
}

bool LibraryCallTracer::LoadArgTables(const std::string& path)
{
    m_argTables.clear();
    try {
        const bool read = ForEachLibrary(path, [&](const std::string& name, const nlohmann::json& library) {
            auto& table = m_argTables[name];
            for (const auto& [key, function] : library.items()) {
                if (!function.is_object()) continue;
                LvoSpec spec;
                spec.name = OptionalString(function, "name");
                const auto args = function.find("args");
                if (args != function.end() && args->is_array()) {
                    for (const nlohmann::json& element : *args) {
                        LvoArgSpec arg;
                        if (ReadArgument(element, true, arg)) spec.args.push_back(std::move(arg));
                    }
                }
                const auto result = function.find("result");
                if (result != function.end() && ReadArgument(*result, false, spec.result)) {
                    spec.hasResult = true;
                    spec.result.reg = "d0";
                }
                table[ParseLvo(key)] = std::move(spec);
            }
        });
        if (!read) m_argTables.clear();
    } catch (const std::exception&) {
        m_argTables.clear();
    }
    return !m_argTables.empty();
}

std::string LibraryCallTracer::LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return text;
}

bool LibraryCallTracer::ParseArgType(const std::string& text, LvoArgType& type)
{
    static const std::pair<const char*, LvoArgType> kTypes[] = {
        {"long", LvoArgType::Long}, {"ulong", LvoArgType::ULong}, {"ptr", LvoArgType::Ptr},
        {"cstr", LvoArgType::CStr}, {"bstr", LvoArgType::BStr},   {"bptr", LvoArgType::BPtr}};
    const std::string lower = LowerAscii(text);
    for (const auto& [name, value] : kTypes) {
        if (lower == name) {
            type = value;
            return true;
        }
    }
    return false;
}

const LvoSpec* LibraryCallTracer::FindSpec(const std::string& library, uint32_t lvo) const
{
    const auto table = m_argTables.find(library);
    if (table == m_argTables.end()) return nullptr;
    const auto spec = table->second.find(lvo);
    return spec == table->second.end() ? nullptr : &spec->second;
}

std::optional<uint32_t> LibraryCallTracer::ResolveEntry(const exec::Readers& readers, uint32_t execBase,
                                                        const std::string& library, const std::string& function,
                                                        uint32_t* lvoOut) const
{
    if (execBase == 0) return std::nullopt;
    const std::string wanted = LibraryCallTracer::LowerAscii(function);
    std::optional<uint32_t> lvo;
    if (const auto names = m_nameTables.find(library); names != m_nameTables.end()) {
        for (const auto& [offset, name] : names->second) {
            if (LibraryCallTracer::LowerAscii(name) == wanted) {
                lvo = offset;
                break;
            }
        }
    }
    if (!lvo) {
        if (const auto specs = m_argTables.find(library); specs != m_argTables.end()) {
            for (const auto& [offset, spec] : specs->second) {
                if (LibraryCallTracer::LowerAscii(spec.name) == wanted) {
                    lvo = offset;
                    break;
                }
            }
        }
    }
    if (!lvo) return std::nullopt;
    for (const uint32_t list : {exec::kLibList, exec::kDeviceList, exec::kResourceList}) {
        for (const exec::LibraryNode& node : exec::ListLibraryNodes(readers, execBase + list)) {
            if (node.name != library) continue;
            if (lvoOut != nullptr) *lvoOut = *lvo;
            return node.address - *lvo;
        }
    }
    return std::nullopt;
}

LibraryCallValue LibraryCallTracer::DecodeValue(const LvoArgSpec& spec, uint32_t value, const exec::Readers& readers)
{
    LibraryCallValue decoded{spec.name, spec.reg, value, {}};
    switch (spec.type) {
    case LvoArgType::Long: decoded.text = std::to_string(int32_t(value)); break;
    case LvoArgType::ULong: break;
    case LvoArgType::Ptr: decoded.text = value == 0 ? "NULL" : fmt::format("${:08X}", value); break;
    case LvoArgType::CStr: decoded.text = exec::ReadCString(readers, value, 80); break;
    case LvoArgType::BStr: decoded.text = exec::ReadBString(readers, uint32_t(value * 4), 255); break;
    case LvoArgType::BPtr: decoded.text = value == 0 ? "NULL" : fmt::format("${:08X}", uint32_t(value * 4)); break;
    }
    return decoded;
}

LibraryCallTraceResult LibraryCallTracer::Trace(const CpuTraceHistory& history, const exec::Readers& readers,
                                                uint32_t execBase, const LibraryCallQuery& query) const
{
    LibraryCallTraceResult result;
    if (execBase == 0) {
        result.message = "ExecBase unavailable — no AmigaOS is booted, so there are no library jump tables to watch.";
        return result;
    }
    std::vector<std::string> filter;
    for (const std::string& name : query.functions) filter.push_back(LibraryCallTracer::LowerAscii(name));
    const auto wanted = [&](const std::string& name) {
        return filter.empty() ||
               std::find(filter.begin(), filter.end(), LibraryCallTracer::LowerAscii(name)) != filter.end();
    };

    std::unordered_map<uint32_t, Watch> watches;
    for (const uint32_t list : {exec::kLibList, exec::kDeviceList, exec::kResourceList}) {
        for (const exec::LibraryNode& node : exec::ListLibraryNodes(readers, execBase + list)) {
            if (!query.library.empty() && node.name != query.library) continue;
            ++result.librariesScanned;
            // Offsets past the library's own table would watch whatever lies below it.
            const uint32_t tableBytes = exec::JumpTableBytes(node);
            const auto inRange = [&](uint32_t lvo) { return lvo >= 1 && lvo <= tableBytes && lvo <= node.address; };
            const auto specs = m_argTables.find(node.name);
            if (const auto names = m_nameTables.find(node.name); names != m_nameTables.end()) {
                for (const auto& [lvo, name] : names->second) {
                    if (!inRange(lvo) || !wanted(name)) continue;
                    const LvoSpec* spec = nullptr;
                    if (specs != m_argTables.end()) {
                        const auto found = specs->second.find(lvo);
                        if (found != specs->second.end()) spec = &found->second;
                    }
                    watches[node.address - lvo] = {node.name, name, lvo, spec};
                }
            }
            if (specs != m_argTables.end()) {
                for (const auto& [lvo, spec] : specs->second) {
                    if (watches.count(node.address - lvo) != 0) continue;
                    const std::string name = spec.name.empty() ? fmt::format("LVO-{}", lvo) : spec.name;
                    if (!inRange(lvo) || !wanted(name)) continue;
                    watches[node.address - lvo] = {node.name, name, lvo, &spec};
                }
            }
        }
    }
    if (watches.empty()) {
        result.message = query.library.empty()
                             ? "No open library matched a known LVO table."
                             : fmt::format("'{}' is not open, or no LVO table covers it.", query.library);
        return result;
    }

    CpuTraceQuery traceQuery;
    traceQuery.limit = 0;
    // One record more than asked for: the call instruction of a first entry (ReturnAddress).
    traceQuery.startSeq = query.sinceSeq > 0 ? query.sinceSeq - 1 : 0;
    const CpuTraceSnapshot snapshot = history.Query(traceQuery);
    if (!snapshot.available) {
        result.message = snapshot.note;
        return result;
    }
    result.available = true;
    const size_t limit = query.limit > 0 ? size_t(query.limit) : SIZE_MAX;
    const std::vector<CpuTraceMatch>& records = snapshot.matches;
    for (size_t i = 0; i < records.size(); ++i) {
        const CpuTraceRecord& record = records[i].record;
        const auto watch = watches.find(record.pc);
        if (watch == watches.end() || record.seq < query.sinceSeq) continue;
        ++result.totalCalls;
        if (result.calls.size() >= limit) {
            result.truncated = true;
            continue;
        }
        LibraryCallEntry entry;
        entry.seq = record.seq;
        entry.frame = record.frame;
        entry.cycle = record.cycle;
        entry.lRef = record.lRef;
        entry.entryPc = record.pc;
        entry.returnsTo = ReturnAddress(records, i, readers);
        entry.library = watch->second.library;
        entry.function = watch->second.function;
        entry.lvo = watch->second.lvo;
        if (const LvoSpec* spec = watch->second.spec) {
            for (const LvoArgSpec& arg : spec->args) {
                uint32_t value = 0;
                if (CpuTraceHistory::ReadRegister(record, arg.reg, value))
                    entry.args.push_back(DecodeValue(arg, value, readers));
            }
            if (spec->hasResult && entry.returnsTo != 0) {
                for (size_t j = i + 1; j < records.size(); ++j) {
                    if (records[j].record.pc != entry.returnsTo) continue;
                    entry.result = DecodeValue(spec->result, records[j].record.d[0], readers);
                    entry.hasResult = true;
                    break;
                }
            }
        }
        result.calls.push_back(std::move(entry));
    }
    if (result.calls.empty() && result.totalCalls == 0)
        result.message = "No matching library calls in the recorded trace. Enable the CPU trace and history, then "
                         "run the frames you care about.";
    return result;
}

}  // namespace vsl::core
